// Layout changes inside a batch: a new layout before the open primitive's
// first vertex restarts the batch; in the middle of a primitive one missing
// attribute is appended to every vertex, or the layout is rebuilt once into
// a fixed layout of every attribute the primitive must carry; and the
// completion of a vertex in that fixed layout.
#include <GL/gl.h>

#include <cstring>

#include "glcore/split_primitive.h"
#include "glcore/state_neighbours.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vc_layout_changes.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }

bool deferredMode(const GlContext* gc) {
  const GlProc* table = gc->batch.currentTableHeader;
  return table && table[kGlSlotEnd] == reinterpret_cast<GlProc>(&gcEndAfterBatchFlush);
}

// Moves the record cursor back onto the last glBegin or glEnd record; returns
// that record (opcode 0 when there is none).
VcStreamRecord cutRecords(VertexBatch& b) {
  VcStreamRecord saved = {};
  if (!b.recordCursor || !b.recordStart) return saved;
  VcStreamRecord* r = b.recordCursor;
  while (r > b.recordStart) {
    --r;
    if (r->opcode == kVcOpcodeEnd || vcBeginRecordMode(r->opcode) >= 0) {
      saved = *r;
      b.recordCursor = r;
      return saved;
    }
  }
  b.recordCursor = b.recordStart;
  return saved;
}

void appendRecord(VertexBatch& b, uint32_t opcode, uint32_t offset) {
  vcAppendRecord(b, opcode, offset, nullptr);
}

// The lowest bit of `mask` that belongs to attribute a, or -1.
int attributeBit(uint64_t mask, int a) {
  const uint64_t bits = mask & kVcAttributeBits[a];
  return bits ? __builtin_ctzll(bits) : -1;
}

// The words of one value, widened to `to` words: a packed colour expanded
// through the byte table, anything else over (0, 0, 0, 1).
void convertValue(const uint32_t* from, uint32_t fromWords, bool packed, uint32_t* to, uint32_t toWords) {
  float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (packed) {
    for (int i = 0; i < 4; ++i) value[i] = gcUnitFloat255[(*from >> (8 * i)) & 0xFF];
  } else {
    std::memcpy(value, from, (fromWords < 4 ? fromWords : 4) * 4);
  }
  std::memcpy(to, value, toWords * 4);
}

void currentWords(const GlContext* gc, int a, uint32_t words, bool packed, uint32_t* out) {
  float value[4];
  vcReadCurrent(gc, a, value);
  if (packed) {
    *out = vcPackColor(value);
  } else {
    std::memcpy(out, value, words * 4);
  }
}

// The open primitive as a layout change found it.
struct OpenPrimitive {
  uint32_t* copy;  // its complete vertices and the one being built, in the old stride
  uint32_t complete;
  uint32_t stride;
  uint32_t attributeMask;
  uint64_t pending;
  uint64_t signature;
  uint8_t pendingFlag;
  bool hasPendingFlag;
  AttributeStream streams[kVcAttributeCount];
};

// Draws what precedes the open primitive and restarts the batch around it.
// With `deferred` the primitive's gathered vertices are drawn by the
// primitive flush and only the vertex being built is kept. When the
// primitive re-packed at `newStride` words would not fit in the vertex data,
// its gathered vertices are drawn first as a full batch would draw them and
// only those the primitive still needs are kept. False when no copy could be
// made: the batch is then restarted before the open primitive, whose
// gathered vertices are given up.
bool takeOpenPrimitive(GlContext* gc, bool deferred, uint32_t newStride, OpenPrimitive& p) {
  VertexBatch& b = gc->batch;
  cutRecords(b);
  b.layoutMask = b.primitiveLayout;
  vcUpdateAttributeMask(gc);
  const uint32_t count = vcVertexCount(b);
  const uint32_t first = b.primitiveFirst;
  const uint32_t gathered = count - first;
  const uint32_t mode = b.primitiveMode;
  const bool split = !deferred && (uint64_t{gathered} + 1) * newStride > kVcVertexDataBytes / 4;
  const VcCarryPlan plan = split ? vcPlanCarry(mode, first, gathered) : VcCarryPlan{gathered, 0, {}};
  p.complete = deferred ? 0 : split ? plan.carried : gathered;
  p.stride = b.stride;
  p.attributeMask = b.attributeMask;
  p.pending = b.pendingLayout;
  p.signature = b.signature;
  std::memcpy(p.streams, b.streams, sizeof p.streams);
  const uint32_t words = (p.complete + 1) * p.stride;
  p.copy = static_cast<uint32_t*>(gc->services.alloc(gc, words * 4));
  if (!p.copy) {
    b.streams[kVcAttrPosition].count = first;
    vcRestartWithNewLayout(gc);
    return false;
  }
  const uint32_t* building = b.layoutBase + gathered * p.stride;
  uint8_t* flags = vcEdgeFlags(b);
  const bool keepsFlags = flags && (p.attributeMask & (1u << kVcAttrEdgeFlag));
  uint8_t keptFlags[4] = {};
  if (split) {
    for (uint32_t i = 0; i < plan.carried; ++i) {
      std::memcpy(p.copy + i * p.stride, b.vertexStart + plan.vertex[i] * p.stride, p.stride * 4);
      if (keepsFlags) keptFlags[i] = flags[plan.vertex[i]];
    }
    std::memcpy(p.copy + plan.carried * p.stride, building, p.stride * 4);
  } else {
    std::memcpy(p.copy, deferred ? building : b.layoutBase, words * 4);
  }
  p.hasPendingFlag = (p.pending & bit64(kVcBitEdgeFlag)) != 0;
  p.pendingFlag = p.hasPendingFlag && flags ? flags[count] : 0;
  const uint32_t firstFlag = deferred ? count : first;
  if (deferred) {
    gcFlushPrimitiveBatch(gc, false);
  } else {
    b.streams[kVcAttrPosition].count = split ? first + plan.drawn : first;
    const bool loopPiece = mode == GL_LINE_LOOP && plan.drawn != 0;
    if (split && b.indexed && plan.drawn >= kVcModeMinimum[mode])
      vcBuildIndices(gc, mode, first, plan.drawn, !loopPiece);
    if (split) {
      const uint32_t batchMode = b.batchMode;
      if (loopPiece && !b.indexed) b.batchMode = GL_LINE_STRIP;
      if (vcVertexCount(b) != 0) vcDrawImmediateBatch(gc);
      b.batchMode = batchMode;
    } else if (first != 0) {
      vcDrawImmediateBatch(gc);
    }
    vcCopyLastVertexToCurrent(gc);
  }
  vcStartBatch(gc, 0);
  if (split) {
    if (keepsFlags) std::memcpy(flags, keptFlags, plan.carried);
    b.carriedMode = mode;
    b.carriedCount = plan.carried;
    std::memcpy(b.carriedVertex, plan.vertex, sizeof plan.vertex);
    if (mode == GL_LINE_LOOP && plan.carried == 2) b.indexed = 1;
  } else if (keepsFlags && firstFlag != 0) {
    std::memmove(flags, flags + firstFlag, p.complete + 1);
  }
  b.layoutBase = b.vertexBuffer;
  return true;
}

// Words per vertex of the fixed layout: every attribute the primitive must
// carry (the position always) at its default width.
uint32_t fixedLayoutCarried(const VertexBatch& b) {
  return (b.completeMask | (1u << kVcAttrPosition)) & ~(1u << kVcAttrEdgeFlag);
}
uint32_t fixedLayoutStride(const VertexBatch& b) {
  uint32_t stride = 0;
  const uint32_t carried = fixedLayoutCarried(b);
  for (int a = 0; a < kVcAttributeCount; ++a)
    if (carried & (1u << a)) stride += kVcDefaultWidth[a];
  return stride;
}

// Lays stream a out at `offset` words of every vertex.
void layStream(VertexBatch& b, int a, uint32_t offset, uint32_t words) {
  AttributeStream& s = b.streams[a];
  s.offset = offset;
  s.components = words;
  s.first = b.vertexBuffer + offset;
  s.last = s.first;
  s.count = 0;
}

}  // namespace

void vcRestartWithNewLayout(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const VcStreamRecord saved = cutRecords(b);
  // The values given for the coming vertex, before the restart reuses the
  // storage they lie in.
  uint32_t values[kVcAttributeCount][4];
  const uint64_t pending = b.pendingLayout;
  uint8_t* flags = vcEdgeFlags(b);
  const uint32_t count = vcVertexCount(b);
  const uint8_t pendingFlag = flags ? flags[count] : 0;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrPosition || a == kVcAttrEdgeFlag || attributeBit(pending, a) < 0) continue;
    std::memcpy(values[a], b.streams[a].last, b.streams[a].components * 4);
  }
  vcUpdateAttributeMask(gc);
  if (count != 0) vcDrawImmediateBatch(gc);
  vcCopyLastVertexToCurrent(gc);
  vcStartBatch(gc, 0);
  if (b.recordBuffer && saved.opcode != 0) appendRecord(b, saved.opcode, 0);
  b.layoutBase = b.vertexWrite;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrPosition || a == kVcAttrEdgeFlag) continue;
    const int layoutBit = attributeBit(pending, a);
    if (layoutBit < 0) continue;
    AttributeStream& s = b.streams[a];
    const uint32_t offset = static_cast<uint32_t>(b.vertexWrite - b.layoutBase);
    s.first = s.last = b.vertexWrite;
    s.offset = offset;
    std::memcpy(b.vertexWrite, values[a], s.components * 4);
    b.vertexWrite += s.components;
    b.signature = (b.signature << 6) | static_cast<uint64_t>(layoutBit);
    if (b.recordBuffer) appendRecord(b, kVcOpcodeAttributeBase + static_cast<uint32_t>(layoutBit), offset);
  }
  if ((pending & bit64(kVcBitEdgeFlag)) && flags) flags[0] = pendingFlag;
  b.primitiveLayout = pending;
}

bool vcAddAttributeMidPrimitiveChecked(GlContext* gc, int layoutBit) {
  VertexBatch& b = gc->batch;
  const bool deferred = deferredMode(gc);
  OpenPrimitive p;
  if (!takeOpenPrimitive(gc, deferred, b.stride + kVcBitWords[layoutBit], p)) return false;
  const int a = kVcBitAttribute[layoutBit];
  const uint32_t w = kVcBitWords[layoutBit];
  const uint32_t n = p.complete;
  // The old layout, then attribute a at the end of the vertex.
  for (int s = 0; s < kVcAttributeCount; ++s) {
    if (s == kVcAttrEdgeFlag || !(p.attributeMask & (1u << s))) continue;
    layStream(b, s, p.streams[s].offset, p.streams[s].components);
  }
  layStream(b, a, p.stride, w);
  b.stride = p.stride + w;
  b.attributeMask = p.attributeMask | (1u << a);
  b.signature = (p.signature << 6) | static_cast<uint64_t>(layoutBit);
  b.layoutMask |= bit64(layoutBit);
  b.primitiveLayout = b.layoutMask;
  uint32_t fill[4];
  currentWords(gc, a, w, layoutBit == kVcBitColorPacked, fill);
  for (uint32_t v = 0; v <= n; ++v) {
    uint32_t* to = b.vertexBuffer + v * b.stride;
    std::memcpy(to, p.copy + v * p.stride, p.stride * 4);
    if (v < n) std::memcpy(to + p.stride, fill, w * 4);
  }
  for (int s = 0; s < kVcAttributeCount; ++s) {
    if (s == kVcAttrEdgeFlag || !(b.attributeMask & (1u << s))) continue;
    AttributeStream& st = b.streams[s];
    st.count = n;
    const bool pendingValue = s != a && attributeBit(p.pending, s) >= 0;
    st.last = st.first + (static_cast<int64_t>(n) - (pendingValue ? 0 : 1)) * b.stride;
  }
  if (p.attributeMask & (1u << kVcAttrEdgeFlag) || p.hasPendingFlag) {
    b.streams[kVcAttrEdgeFlag].count = n;
    if (p.hasPendingFlag && vcEdgeFlags(b)) vcEdgeFlags(b)[n] = p.pendingFlag;
  }
  b.vertexWrite = b.vertexBuffer + n * b.stride;
  gc->services.free(gc, p.copy);
  b.recording = 0;
  return true;
}

void vcAddAttributeMidPrimitive(GlContext* gc, int layoutBit) { vcAddAttributeMidPrimitiveChecked(gc, layoutBit); }
void vcAddAttributeDeferred(GlContext* gc, int layoutBit) { vcAddAttributeMidPrimitiveChecked(gc, layoutBit); }

bool vcRebuildLayoutMidPrimitiveChecked(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const bool deferred = deferredMode(gc);
  OpenPrimitive p;
  if (!takeOpenPrimitive(gc, deferred, fixedLayoutStride(b), p)) return false;
  const uint32_t n = p.complete;
  // Every attribute the primitive must carry, in attribute order at its
  // default width.
  const uint32_t carried = fixedLayoutCarried(b);
  uint32_t offset = 0;
  uint64_t layout = 0;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (!(carried & (1u << a)) || kVcDefaultWidth[a] == 0) continue;
    layStream(b, a, offset, kVcDefaultWidth[a]);
    offset += kVcDefaultWidth[a];
    b.signature = (b.signature << 6) | static_cast<uint64_t>(kVcWidestBit[a]);
    layout |= bit64(kVcWidestBit[a]);
  }
  b.stride = offset;
  b.attributeMask = carried | (b.completeMask & (1u << kVcAttrEdgeFlag));
  if (b.completeMask & (1u << kVcAttrEdgeFlag)) layout |= bit64(kVcBitEdgeFlag);
  // The old values, widened into the new layout.
  uint64_t pending = 0;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(carried & (1u << a))) continue;
    const bool old = (p.attributeMask & (1u << a)) != 0;
    const int pendingBit = attributeBit(p.pending, a);
    if (a == kVcAttrPosition) {
      if (pendingBit >= 0) pending |= bit64(kVcWidestBit[a]);
      if (!old) continue;
    }
    AttributeStream& s = b.streams[a];
    const AttributeStream& o = p.streams[a];
    const bool packed = a == kVcAttrColor && o.components == 1;
    if (old) {
      for (uint32_t v = 0; v < n; ++v)
        convertValue(p.copy + v * p.stride + o.offset, o.components, packed, s.first + v * b.stride, s.components);
      s.count = n;
    }
    s.last = s.first + (static_cast<int64_t>(s.count) - 1) * b.stride;
  }
  b.streams[kVcAttrPosition].count = n;
  b.streams[kVcAttrPosition].last = b.streams[kVcAttrPosition].first + (static_cast<int64_t>(n) - 1) * b.stride;
  AttributeStream& edge = b.streams[kVcAttrEdgeFlag];
  edge.count = (p.attributeMask & (1u << kVcAttrEdgeFlag)) ? n : 0;
  if (p.hasPendingFlag) {
    if (vcEdgeFlags(b)) vcEdgeFlags(b)[n] = p.pendingFlag;
    pending |= bit64(kVcBitEdgeFlag);
  }
  b.streams[kVcAttrPosition].count = n;
  vcPadStreamsToVertexCount(gc);
  if (p.hasPendingFlag) edge.count = n + 1;
  // The values given for the vertex being built go to vertex n.
  for (int a = 1; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(carried & (1u << a)) || attributeBit(p.pending, a) < 0) continue;
    AttributeStream& s = b.streams[a];
    const AttributeStream& o = p.streams[a];
    const bool packed = a == kVcAttrColor && o.components == 1;
    convertValue(p.copy + n * p.stride + o.offset, o.components, packed, s.first + n * b.stride, s.components);
    s.count = n + 1;
    s.last = s.first + n * b.stride;
    pending |= bit64(kVcWidestBit[a]);
  }
  b.pendingLayout = pending;
  b.vertexWrite = b.vertexBuffer + n * b.stride;
  gc->services.free(gc, p.copy);
  b.primitiveLayout = 0;
  b.layoutMask = layout;
  b.layoutFixed = 1;
  b.recording = 0;
  return true;
}

void vcRebuildLayoutMidPrimitive(GlContext* gc) { vcRebuildLayoutMidPrimitiveChecked(gc); }
void vcWidenLayoutDeferred(GlContext* gc) { vcRebuildLayoutMidPrimitiveChecked(gc); }

void vcPadStreamsToVertexCount(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint32_t n = vcVertexCount(b);
  for (int a = 1; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(b.completeMask & (1u << a)) || !b.streams[a].first) continue;
    AttributeStream& s = b.streams[a];
    uint32_t value[4];
    if (s.count == 0) {
      currentWords(gc, a, s.components, false, value);
    } else {
      std::memcpy(value, s.first + (s.count - 1) * b.stride, s.components * 4);
    }
    // The value for the vertex being built (already given) stays last.
    const bool hasNext = s.count > n;
    if (hasNext) continue;
    while (s.count < n) {
      std::memcpy(s.first + s.count * b.stride, value, s.components * 4);
      ++s.count;
    }
    s.last = s.first + (static_cast<int64_t>(s.count) - 1) * b.stride;
  }
  if ((b.completeMask & (1u << kVcAttrEdgeFlag)) && vcEdgeFlags(b)) {
    AttributeStream& e = b.streams[kVcAttrEdgeFlag];
    uint8_t* flags = vcEdgeFlags(b);
    const uint8_t value = e.count ? flags[e.count - 1] : gc->currentEdgeFlag;
    while (e.count < n) flags[e.count++] = value;
  }
}

void vcFillMissingAttributes(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint32_t n = vcVertexCount(b);
  for (int a = 1; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(b.completeMask & (1u << a)) || !b.streams[a].first) continue;
    AttributeStream& s = b.streams[a];
    if (s.count > n) continue;
    uint32_t* to = s.first + s.count * b.stride;
    if (s.count == 0) {
      currentWords(gc, a, s.components, false, to);
    } else {
      std::memcpy(to, to - b.stride, s.components * 4);
    }
    s.last = to;
    ++s.count;
  }
  if ((b.completeMask & (1u << kVcAttrEdgeFlag)) && vcEdgeFlags(b)) {
    AttributeStream& e = b.streams[kVcAttrEdgeFlag];
    if (e.count <= n) {
      uint8_t* flags = vcEdgeFlags(b);
      flags[e.count] = e.count ? flags[e.count - 1] : gc->currentEdgeFlag;
      ++e.count;
    }
  }
}

}  // namespace zticd
