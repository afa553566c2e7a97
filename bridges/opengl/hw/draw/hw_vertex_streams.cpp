// The vertex streams of a draw. Streams of buffers are bound directly;
// client data go into the per-thread-slot upload ring (whole vertices by
// copy, unfetchable formats converted to floats element by element), or
// into a buffer of their own kept in the group's slot. Sizes derived from
// application values are computed in 64 bits and refused when too large.
#include "hw/draw/hw_vertex_streams.h"

#include <cstring>

#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/draw/hw_vertex_input.h"
#include "hw/draw/hw_vertex_numbers.h"

namespace zticd {

// Builds the vertex streams and the index binding of a draw from gc->drawDescription.
// hwSetupVertexStreams picks a builder, which assigns elements and binds buffers at once but only
// queues data that must be copied or converted; upload then reserves ring space for the whole
// queue, fills it and binds those streams. setElement and bindStream compare with the context's
// state and mark only changes in the dirty masks that hwEmitVertexInput later writes out. The
// index buffer comes last, and a failed upload or index setup sets gc->noDraw.
HwVertexFormat hwVertexFormatTable[kHwVertexFormatEntries];
bool hwVertexFormatTableBuilt = false;

namespace {

constexpr uint32_t kGlByte = 0x1400;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlShort = 0x1402;
constexpr uint32_t kGlUnsignedShort = 0x1403;
constexpr uint32_t kGlInt = 0x1404;
constexpr uint32_t kGlUnsignedInt = 0x1405;
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlDouble = 0x140A;
constexpr uint32_t kGlHalfFloat = 0x140B;
constexpr uint32_t kGlFixed = 0x140C;
constexpr uint32_t kGlPacked1010 = 0x140D;
constexpr uint32_t kGlPacked1010102 = 0x140E;
constexpr uint32_t kTypes = kGlPacked1010102 - kGlByte + 1;
constexpr uint32_t kStaticPlacement = 0;
constexpr int kStreams = 16;
constexpr uint32_t kMaxUploadBytes = 0x7FFFFFFF;

// Indexed by component count minus one. In the byte and short rows of the normalized and integer
// columns, sizes 3 and 4 share a code and are told apart by the fixup.
struct Column {
  uint32_t code[4];
  uint16_t fixup[4];
};
struct Row {
  uint32_t type;
  Column normalized, plain, integer;
};

// The chip's fetch formats by type, size 1-4.
constexpr Row kRows[] = {
    {kGlByte, {{63, 51, 31, 31}, {0, 0, 0x4000, 0}}, {{110, 110, 110, 110}, {0xC004, 0x8004, 0x4004, 0x0004}},
     {{64, 52, 32, 32}, {0, 0, 0x6000, 0}}},
    {kGlUnsignedByte, {{61, 49, 28, 28}, {0, 0, 0x4000, 0}}, {{110, 110, 110, 110}, {0xC000, 0x8000, 0x4000, 0}},
     {{62, 50, 30, 30}, {0, 0, 0x6000, 0}}},
    {kGlShort, {{58, 37, 13, 13}, {0, 0, 0x4000, 0}}, {{108, 109, 108, 108}, {0xC000, 0, 0x4000, 0}},
     {{59, 38, 14, 14}, {0, 0, 0x6000, 0}}},
    {kGlUnsignedShort, {{56, 35, 11, 11}, {0, 0, 0x4000, 0}},
     {{108, 109, 108, 108}, {0xC008, 0x0008, 0x4008, 0x0008}}, {{57, 36, 12, 12}, {0, 0, 0x6000, 0}}},
    {kGlInt, {{43, 18, 8, 4}, {0x4011, 0x4011, 0x4011, 0x0011}}, {{43, 18, 8, 4}, {1, 1, 1, 1}},
     {{43, 18, 8, 4}, {0, 0, 0, 0}}},
    {kGlUnsignedInt, {{42, 17, 7, 3}, {0x4022, 0x4022, 0x4022, 0x0022}}, {{42, 17, 7, 3}, {2, 2, 2, 2}},
     {{42, 17, 7, 3}, {0, 0, 0, 0}}},
    {kGlFloat, {{41, 16, 6, 2}, {0, 0, 0, 0}}, {{41, 16, 6, 2}, {0, 0, 0, 0}}, {{41, 16, 6, 2}, {0, 0, 0, 0}}},
    {kGlHalfFloat, {{54, 34, 10, 10}, {0, 0, 0x4000, 0}}, {{54, 34, 10, 10}, {0, 0, 0x4000, 0}},
     {{54, 34, 10, 10}, {0, 0, 0x4000, 0}}},
    {kGlFixed, {{43, 18, 8, 4}, {0xC040, 0x8040, 0x4040, 0x0040}}, {{43, 18, 8, 4}, {0xC040, 0x8040, 0x4040, 0x0040}},
     {{43, 18, 8, 4}, {0xC040, 0x8040, 0x4040, 0x0040}}},
};
// Stands in for the types without a row, such as doubles and the packed types: generalBuilder has
// their values rewritten on the CPU as 4-byte components.
constexpr Column kConverted = {{41, 16, 6, 2}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
constexpr uint32_t kFloatFormats[4] = {41, 16, 6, 2};
constexpr uint32_t kIntFormats[4] = {43, 18, 8, 4};

uint32_t typeBytes(uint32_t type) {
  switch (type) {
    case kGlByte:
    case kGlUnsignedByte:
      return 1;
    case kGlShort:
    case kGlUnsignedShort:
    case kGlHalfFloat:
      return 2;
    case kGlDouble:
      return 8;
    default:
      return 4;
  }
}

// Bytes of one attribute value: packed types hold all components in a word.
uint32_t attributeBytes(const StreamDescriptor& a) {
  if (a.type == kGlPacked1010 || a.type == kGlPacked1010102) return 4;
  return typeBytes(a.type) * a.components;
}

// Moves the field's sign bit to bit 31 and shifts back down, which copies the sign: 0x200 gives
// -512 and 0x3FF gives -1.
int32_t signExtend10(uint32_t v) { return static_cast<int32_t>(v << 22) >> 22; }
int32_t signExtend2(uint32_t v) { return static_cast<int32_t>(v << 30) >> 30; }

// One component c of an attribute value at p as a float.
float componentAsFloat(const uint8_t* p, const StreamDescriptor& a, uint32_t c) {
  // The argument only carries the type. The bytes are copied out because an application's array
  // need not be aligned for that type.
  auto read = [&](auto v) {
    std::memcpy(&v, p + c * sizeof(v), sizeof(v));
    return v;
  };
  const bool n = a.normalized != 0;
  switch (a.type) {
    case kGlByte: {
      const double v = read(int8_t{});
      // Signed normalized values use (2v + 1) / (2^bits - 1), which reaches both ends exactly:
      // -128 gives -1 and 127 gives 1, while 0 gives 1/255. The arithmetic is in double so that
      // 32-bit integers keep all their bits until the final rounding.
      return static_cast<float>(n ? (2 * v + 1) / 255.0 : v);
    }
    case kGlUnsignedByte: {
      const double v = read(uint8_t{});
      return static_cast<float>(n ? v / 255.0 : v);
    }
    case kGlShort: {
      const double v = read(int16_t{});
      return static_cast<float>(n ? (2 * v + 1) / 65535.0 : v);
    }
    case kGlUnsignedShort: {
      const double v = read(uint16_t{});
      return static_cast<float>(n ? v / 65535.0 : v);
    }
    case kGlInt: {
      const double v = read(int32_t{});
      return static_cast<float>(n ? (2 * v + 1) / 4294967295.0 : v);
    }
    case kGlUnsignedInt: {
      const double v = read(uint32_t{});
      return static_cast<float>(n ? v / 4294967295.0 : v);
    }
    case kGlFloat:
      return read(float{});
    case kGlDouble:
      return static_cast<float>(read(double{}));
    case kGlFixed:
      return static_cast<float>(read(int32_t{}) / 65536.0);
    case kGlPacked1010: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return c < 3 ? gcUnitFloat1023[(w >> (10 * c)) & 0x3FF] : 1.0f;
    }
    case kGlPacked1010102: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      // The signed packed type is scaled whatever the normalized flag says: -512 gives -1 and 511
      // gives 1, and in the two top bits -2 gives -1 and 1 gives 1.
      if (c < 3) return static_cast<float>((2.0 * signExtend10((w >> (10 * c)) & 0x3FF) + 1) / 1023.0);
      return static_cast<float>((2.0 * signExtend2(w >> 30) + 1) / 3.0);
    }
    default:
      return 0.0f;
  }
}

int32_t componentAsInt(const uint8_t* p, const StreamDescriptor& a, uint32_t c) {
  auto read = [&](auto v) {
    std::memcpy(&v, p + c * sizeof(v), sizeof(v));
    return v;
  };
  switch (a.type) {
    case kGlDouble:
      return static_cast<int32_t>(read(double{}));
    case kGlPacked1010: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return static_cast<int32_t>((w >> (10 * c)) & 0x3FF);
    }
    case kGlPacked1010102: {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return c < 3 ? signExtend10((w >> (10 * c)) & 0x3FF) : signExtend2(w >> 30);
    }
    default:
      return static_cast<int32_t>(componentAsFloat(p, a, c));
  }
}

enum class Upload : uint8_t { kCopy, kConvert, kCurrentValues };

// One stream that has to be filled in the upload ring. group and attribute are borrowed from the
// draw description, so an entry is good only for the draw that queued it; a whole-vertex copy has
// no attribute, and the current values have neither.
struct Queued {
  Upload kind;
  uint32_t stream;
  const DrawBufferRecord* group;
  const StreamDescriptor* attribute;
  uint32_t stride;      // in the ring
  uint64_t bytes;       // reserved
  uint32_t at;          // offset inside the reservation
};

struct Builder {
  GlContext* gc;
  HwContext* hw;
  const DrawDescription* d;
  bool indexed;
  Queued queue[2 * kStreams + 1];
  uint32_t queued;
  uint32_t streams;
  int32_t instanceStream;  // the stream of the instance's number; -1 none
};

int32_t elementOf(const HwContext* hw, uint32_t attribute) {
  if (attribute < 16) return hw->attributeElements[attribute];
  // Attribute 16 is generic attribute 0, which shares the position's element unless the program
  // reads 16 on its own.
  if (attribute == 16) return hw->attributeElements[16] >= 0 ? hw->attributeElements[16] : hw->attributeElements[0];
  if (attribute < 32) return hw->attributeElements[attribute];
  // extraInputElements holds the element plus one, with 0 for none, so the subtraction turns an
  // unread input into -1.
  return attribute < 35 ? static_cast<int32_t>(hw->extraInputElements[attribute - 32]) - 1 : -1;
}

void setElement(HwContext* hw, int32_t e, uint32_t code, uint32_t stream, uint32_t offset) {
  if (e < 0 || e >= 16) return;
  const uint32_t word = code << 16 | stream;
  if (hw->streamFormats[e].format != word || hw->elementOffsets[e] != offset) {
    hw->streamFormats[e].format = word;
    // The element's word beside its format is its byte offset in the
    // stream's vertex; the stream's stride lives in its control field.
    hw->streamFormats[e].stride = offset;
    hw->elementOffsets[e] = offset;
    // The format mask is indexed by element, unlike the other three masks, which are indexed by
    // stream.
    hw->dirty.vertexStreamDirty[0] |= static_cast<uint16_t>(1u << e);
  }
}

void bindStream(HwContext* hw, uint32_t s, HwBufferBinding* buffer, uint32_t offset, uint32_t stride) {
  StreamBinding& b = hw->streamBindings[s];
  const uint16_t bit = static_cast<uint16_t>(1u << s);
  // Each of the three properties has its own dirty mask, so a draw that only moves its first
  // vertex re-emits an offset and not the buffer range with its references.
  if (b.buffer != buffer) {
    b.buffer = buffer;
    b.pending = 1;
    hw->dirty.vertexStreamDirty[1] |= bit;
    hwSetBufferBindingEntries(hw, kHwSlotStreamBase, kHwSlotStreamLimit, s, buffer);
  }
  if (b.offset != offset) {
    b.offset = offset;
    hw->dirty.vertexStreamDirty[2] |= bit;
  }
  // The chip takes the stride from the stream's 12-bit control field.
  const uint32_t control = stride & 0xFFF;
  if (b.control != control) {
    b.control = control;
    hw->dirty.vertexStreamDirty[3] |= bit;
  }
}

void unbindAbove(HwContext* hw, uint32_t first) {
  // Streams left from an earlier draw that used more of them are unbound here. Their offset and
  // control are kept, and a later bindStream compares with those values.
  for (uint32_t s = first; s < kStreams; ++s)
    if (hw->streamBindings[s].buffer) {
      hw->streamBindings[s].buffer = nullptr;
      hw->dirty.vertexStreamDirty[1] |= static_cast<uint16_t>(1u << s);
      hwSetBufferBindingEntries(hw, kHwSlotStreamBase, kHwSlotStreamLimit, s, nullptr);
    }
}

// The record points to a slot that holds the buffer pointer. No slot and an empty slot both give
// null here, but generalBuilder can fill an empty slot.
HwBuffer* groupBuffer(const DrawBufferRecord& g) { return g.vertexBuffer ? *g.vertexBuffer : nullptr; }

uint32_t firstOffset(const Builder& b, const DrawBufferRecord& g) {
  // Without indices the first vertex is reached by moving the stream: stride 12 and first vertex
  // 100 give 1200. Index values already count from the start of the stream, so indexed draws stay
  // at 0.
  const uint64_t v = (b.d->kind == kDrawKindClientArrays && !b.indexed)
                         ? uint64_t{g.stride} * b.d->firstVertex
                         : 0;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// The end of the group's last attribute (its offset plus its bytes).
uint32_t lastAttributeEnd(const DrawBufferRecord& g) {
  uint32_t end = 0;
  for (uint32_t k = 0; k < g.streamCount && k < kDrawMaxStreams; ++k) {
    const uint32_t e = g.streams[k].offset + attributeBytes(g.streams[k]);
    if (e > end) end = e;
  }
  return end;
}

// Vertices the upload covers: n, from the start of the stream.
uint64_t vertexCount(const Builder& b) {
  // For array draws vertexCount is one past the last vertex, so without indices a range of 10 to
  // 40 uploads 30. An indexed draw keeps the full 40, because its indices address the stream from
  // vertex 0.
  const DrawDescription* d = b.d;
  if (d->kind == kDrawKindClientArrays && !b.indexed)
    return d->vertexCount > d->firstVertex ? d->vertexCount - d->firstVertex : 0;
  return d->vertexCount;
}

uint64_t uploadBytes(const Builder& b, uint64_t stride, uint32_t lastEnd) {
  const uint64_t n = vertexCount(b);
  if (n == 0) return 0;
  // The last vertex stops at its last attribute, as an application's array may end there: stride
  // 32, 10 vertices and a last end of 20 give 308 bytes, not 320. The test for zero above keeps n
  // - 1 from wrapping.
  if (b.d->kind == kDrawKindClientArrays) return stride * (n - 1) + lastEnd;
  return stride * n;
}

void queue(Builder& b, Upload kind, uint32_t s, const DrawBufferRecord* g, const StreamDescriptor* a, uint32_t stride,
           uint64_t bytes) {
  if (b.queued >= sizeof(b.queue) / sizeof(b.queue[0])) return;
  b.queue[b.queued++] = {kind, s, g, a, stride, bytes, 0};
}

// Every attribute the draw reads is fetched by the chip as it lies in its
// buffer; one that must be converted takes the general builder, which
// reads the buffer through a lock.
bool allFetched(const DrawDescription* d) {
  for (uint32_t s = 0; s < d->bufferCount && s < kStreams; ++s)
    for (uint32_t k = 0; k < d->buffers[s].streamCount && k < kDrawMaxStreams; ++k) {
      const StreamDescriptor& a = d->buffers[s].streams[k];
      if (!hwVertexFormatFetched(hwVertexFormatOf(a.type, a.components, a.normalized, a.integer))) return false;
    }
  return true;
}

void bufferBuilder(Builder& b) {
  HwContext* hw = b.hw;
  const DrawDescription* d = b.d;
  uint32_t s = 0;
  for (; s < d->bufferCount && s < kStreams; ++s) {
    // Stream numbers equal group numbers here, which is what lets shortcut() rebind the same
    // streams later without touching the elements.
    const DrawBufferRecord& g = d->buffers[s];
    for (uint32_t k = 0; k < g.streamCount && k < kDrawMaxStreams; ++k) {
      const StreamDescriptor& a = g.streams[k];
      const int32_t e = elementOf(hw, a.attribute);
      if (e < 0) continue;
      const HwVertexFormat* f = hwVertexFormatOf(a.type, a.components, a.normalized, a.integer);
      setElement(hw, e, f ? f->code : kHwDefaultElementFormat, s, a.offset);
    }
    HwBuffer* buffer = groupBuffer(g);
    bindStream(hw, s, buffer ? &buffer->binding : nullptr, firstOffset(b, g), g.stride);
  }
  b.streams = s;
}

void generalBuilder(Builder& b) {
  HwContext* hw = b.hw;
  const DrawDescription* d = b.d;
  uint32_t s = 0;
  // A group takes one stream for all its fetchable attributes and one more for each attribute to
  // be converted. A float position with a double texture coordinate, for example, gives stream 0
  // as copied or bound and stream 1 as packed floats.
  for (uint32_t gi = 0; gi < d->bufferCount && gi < kDrawMaxBuffers && s < kStreams; ++gi) {
    const DrawBufferRecord& g = d->buffers[gi];
    bool fetchable = false;
    for (uint32_t k = 0; k < g.streamCount && k < kDrawMaxStreams; ++k) {
      const StreamDescriptor& a = g.streams[k];
      const HwVertexFormat* f = hwVertexFormatOf(a.type, a.components, a.normalized, a.integer);
      if (!hwVertexFormatFetched(f)) continue;
      fetchable = true;
      const int32_t e = elementOf(hw, a.attribute);
      if (e < 0) continue;
      setElement(hw, e, f->code, s, a.offset);
    }
    if (fetchable) {
      HwBuffer* buffer = groupBuffer(g);
      // An empty slot means the client data may be kept in a buffer of its own. When making that
      // buffer fails, the data go through the ring for this draw.
      if (!buffer && g.vertexBuffer && hwCreateArrayBuffer(b.gc, hw, &g, b.indexed)) buffer = groupBuffer(g);
      if (buffer) {
        bindStream(hw, s, &buffer->binding, firstOffset(b, g), g.stride);
      } else {
        // Only queued: the ring offset is not known until upload() has reserved the space, and
        // upload() does the binding.
        queue(b, Upload::kCopy, s, &g, nullptr, g.stride, uploadBytes(b, g.stride, lastAttributeEnd(g)));
      }
      ++s;
    }
    for (uint32_t k = 0; k < g.streamCount && k < kDrawMaxStreams && s < kStreams; ++k) {
      const StreamDescriptor& a = g.streams[k];
      const HwVertexFormat* f = hwVertexFormatOf(a.type, a.components, a.normalized, a.integer);
      if (hwVertexFormatFetched(f)) continue;
      const int32_t e = elementOf(hw, a.attribute);
      if (e < 0) continue;
      const uint32_t size = a.components >= 1 && a.components <= 4 ? a.components : 4;
      // A converted stream holds this one attribute, tightly packed, so its element offset is 0
      // and its stride is the size of the value: three components take 12 bytes.
      setElement(hw, e, a.integer ? kIntFormats[size - 1] : kFloatFormats[size - 1], s, 0);
      const uint32_t stride = 4 * size;
      queue(b, Upload::kConvert, s, &g, &a, stride, uploadBytes(b, stride, stride));
      ++s;
    }
  }
  b.streams = s;
}

// The current-value stream, or the fixed-function constants.
void currentValues(Builder& b) {
  HwContext* hw = b.hw;
  const uint32_t mask = b.d->constantMask;
  if (!mask) return;
  // A fixed-function draw can take the current values as constants, but only when the mask stays
  // within kHwFixedCurrentValueBits and the feature flag does not ask for the stream.
  const bool stream = (hw->appFeatures && (hw->appFeatures->flags & kHwFeatureCurrentValueStream)) ||
                      hw->vertexPipelineMode != kHwPipelineFixed || (mask & ~kHwFixedCurrentValueBits) != 0;
  if (!stream) {
    ffeApplyDirtyStateGroups(b.gc);
    return;
  }
  if (b.streams >= kStreams) return;
  const uint32_t s = b.streams++;
  for (uint32_t m = mask; m; m &= m - 1) {
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(m));
    // Each attribute number selects one four-float row that fillCurrentValues writes, so attribute
    // 3 reads at byte 48. The stride of 0 queued below makes every vertex read the same row.
    setElement(hw, elementOf(hw, bit), kHwDefaultElementFormat, s, 16 * bit);
  }
  queue(b, Upload::kCurrentValues, s, nullptr, nullptr, 0, kHwCurrentValueStreamBytes);
}

// The vertex numbers and the instance's number in the streams after the
// others, each when the program reads it.
bool numberStreams(Builder& b, int32_t vertex, int32_t instance) {
  // These streams are bound at once, not queued, because their data sit in the context's own
  // number buffer. Failure makes hwSetupVertexStreams drop the draw.
  if (vertex >= 0) {
    if (b.streams >= kStreams || !hwBindVertexNumbers(b.gc, b.hw, vertex, b.streams)) return false;
    ++b.streams;
  }
  if (instance >= 0) {
    if (b.streams >= kStreams || !hwBindInstanceNumber(b.gc, b.hw, instance, b.streams)) return false;
    // Remembered so that hwRebindInstanceNumber can move just this stream for the later instances.
    b.instanceStream = static_cast<int32_t>(b.streams++);
  }
  return true;
}

void fillCurrentValues(GlContext* gc, float (*v)[4]) {
  // Rows follow the attribute numbers, up to 31 for the last generic attribute, so the caller's
  // array needs 32 rows. Rows that are not filled below stay zero, apart from the 1 in the last
  // component of row 0.
  std::memset(v, 0, kHwCurrentValueStreamBytes);
  v[0][3] = 1.0f;
  std::memcpy(v[2], gc->currentNormal, sizeof(gc->currentNormal));
  v[2][3] = 1.0f;
  std::memcpy(v[3], gc->currentColor, sizeof(gc->currentColor));
  std::memcpy(v[4], gc->currentSecondaryColor, sizeof(gc->currentSecondaryColor));
  v[5][0] = gc->currentFogCoord;
  v[5][3] = 1.0f;
  for (int u = 0; u < 8 && u < kGcEnableTextureUnits; ++u) std::memcpy(v[8 + u], gc->currentTexCoords[u], 16);
  for (int j = 0; j < 16 && j < kGcGenericAttribs; ++j) std::memcpy(v[16 + j], gc->currentGenericAttribs[j], 16);
}

// The bytes of a group's data: client memory, or its buffer through a
// read-only lock (unlocked by the caller through `locked`).
const uint8_t* groupData(HwContext* hw, const DrawBufferRecord& g, HwBuffer** locked) {
  HwBuffer* buffer = groupBuffer(g);
  if (!buffer) return static_cast<const uint8_t*>(g.data);
  HwBufferLock lock = {buffer, kCilLockReadOnly, nullptr, 0};
  // A failed lock leaves locked null, so the caller has nothing to unlock.
  if (!hwLockBuffer(hw, &lock)) return nullptr;
  *locked = buffer;
  return static_cast<const uint8_t*>(lock.address) + reinterpret_cast<uintptr_t>(g.data);
}

void copyQueued(Builder& b, const Queued& q, uint8_t* base, const float (*current)[4]) {
  const DrawDescription* d = b.d;
  if (q.kind == Upload::kCurrentValues) {
    std::memcpy(base + q.at, current, kHwCurrentValueStreamBytes);
    return;
  }
  HwBuffer* locked = nullptr;
  const uint8_t* src = groupData(b.hw, *q.group, &locked);
  // For array draws without indices an empty range has zero bytes, so the copy is skipped and
  // count - 1 below cannot wrap.
  if (src && q.bytes) {
    const uint64_t first = d->firstVertex;
    const uint64_t count = d->vertexCount > d->firstVertex ? d->vertexCount - d->firstVertex : 0;
    const uint64_t srcStride = q.group->stride;
    // An indexed draw reserves room from vertex 0 but fills only the range its indices use. With
    // indices 100 to 199, 200 vertices are reserved and the copy starts 100 strides in, so index
    // values need no adjustment.
    uint8_t* dst = base + q.at + (b.indexed ? first * q.stride : 0);
    if (q.kind == Upload::kCopy) {
      const uint64_t bytes = d->kind == kDrawKindClientArrays
                                 ? srcStride * (count - 1) + lastAttributeEnd(*q.group)
                                 : srcStride * count;
      std::memcpy(dst, src + first * srcStride, static_cast<size_t>(bytes));
    } else {
      const StreamDescriptor& a = *q.attribute;
      // Must give the same size as in generalBuilder, which derived the stride and the element
      // format from it.
      const uint32_t size = a.components >= 1 && a.components <= 4 ? a.components : 4;
      for (uint64_t v = 0; v < count; ++v) {
        const uint8_t* p = src + (first + v) * srcStride + a.offset;
        uint8_t* out = dst + v * q.stride;
        for (uint32_t c = 0; c < size; ++c) {
          if (a.integer) {
            const int32_t i = componentAsInt(p, a, c);
            std::memcpy(out + 4 * c, &i, 4);
          } else {
            const float f = componentAsFloat(p, a, c);
            std::memcpy(out + 4 * c, &f, 4);
          }
        }
      }
    }
  }
  if (locked) {
    HwBufferUnlock unlock = {locked, 0};
    hwUnlockBuffer(b.hw, &unlock);
  }
}

// Reserves, copies and binds the queued streams; false when the ring
// refuses the reservation.
bool upload(Builder& b) {
  if (!b.queued) return true;
  uint64_t total = 0;
  for (uint32_t k = 0; k < b.queued; ++k) {
    b.queue[k].at = static_cast<uint32_t>(total);
    // Each entry starts on a 4-byte boundary: 13 bytes advance the total by 16. The sum is in 64
    // bits and checked at each step, so narrowing the entry offsets and the request's size loses
    // nothing.
    total += (b.queue[k].bytes + 3) & ~uint64_t{3};
    if (total > kMaxUploadBytes) return false;
  }
  HwStreamBufferPair* pair = hwStreamBuffersOf(b.gc, b.hw);
  if (!pair || !pair->vertexBuffer) return false;
  HwBufferAllocRequest request = {&pair->vertexBuffer, static_cast<uint32_t>(total), 0, nullptr};
  if (!hwAllocFromBuffer(b.hw, &request) || !request.address) return false;
  float current[32][4];
  bool haveCurrent = false;
  for (uint32_t k = 0; k < b.queued; ++k)
    if (b.queue[k].kind == Upload::kCurrentValues && !haveCurrent) {
      fillCurrentValues(b.gc, current);
      haveCurrent = true;
    }
  auto* base = static_cast<uint8_t*>(request.address);
  // Read after the reservation, which gets the address of this pointer and so may put another
  // buffer there.
  HwBuffer* ring = pair->vertexBuffer;
  for (uint32_t k = 0; k < b.queued; ++k) {
    const Queued& q = b.queue[k];
    copyQueued(b, q, base, current);
    bindStream(b.hw, q.stream, &ring->binding, request.offset + q.at, q.stride);
  }
  hwFinishBufferWrites(b.hw, &pair->vertexBuffer);
  // The ring space holds this draw's data, so the next draw may not take the shortcut with these
  // streams.
  b.hw->streamShortcut = 0;
  return true;
}

bool shortcut(GlContext* gc, HwContext* hw) {
  const DrawDescription* d = &gc->drawDescription;
  // The elements of the last draw are kept as they are, so the shortcut holds only when that draw
  // went through bufferBuilder with no current values or number streams, which is what
  // streamShortcut records. Only buffers, first offsets and strides are then set again.
  if (!gc->arrayStreamsReusable || d->kind != kDrawKindClientArrays || !hw->streamShortcut ||
      d->constantMask)
    return false;
  Builder b = {};
  b.gc = gc;
  b.hw = hw;
  b.d = d;
  b.indexed = d->indexCount != 0;
  for (uint32_t s = 0; s < d->bufferCount && s < kStreams; ++s) {
    const DrawBufferRecord& g = d->buffers[s];
    HwBuffer* buffer = groupBuffer(g);
    bindStream(hw, s, buffer ? &buffer->binding : nullptr, firstOffset(b, g), g.stride);
  }
  hw->streamShortcut = 1;
  return true;
}

uint32_t indexBytesOf(uint32_t type) { return type == kGlUnsignedByte ? 1 : type == kGlUnsignedShort ? 2 : 4; }

void bindIndexBuffer(HwContext* hw, HwBufferBinding* buffer, uint32_t offset, uint32_t elementSize) {
  if (hw->indexBuffer != buffer) {
    hw->indexBuffer = buffer;
    hw->indexBufferPending = 1;
    hw->dirty.vertexInputDirty |= kHwInputIndexBuffer;
    hwSetBufferBindingEntries(hw, kHwSlotIndexBase, kHwSlotIndexLimit, 0, buffer);
  }
  if (hw->indexBase != offset) {
    hw->indexBase = offset;
    hw->dirty.vertexInputDirty |= kHwInputIndexBase;
  }
  hw->indexElementSize = elementSize;
}

// The indices of the draw: client memory or their buffer through a
// read-only lock at indexOffset.
const uint8_t* indexData(HwContext* hw, const DrawDescription* d, HwBuffer** locked) {
  if (d->indexPointer) return static_cast<const uint8_t*>(d->indexPointer);
  HwBuffer* buffer = d->indexBuffer ? *d->indexBuffer : nullptr;
  if (!buffer) return nullptr;
  HwBufferLock lock = {buffer, kCilLockReadOnly, nullptr, 0};
  if (!hwLockBuffer(hw, &lock)) return nullptr;
  *locked = buffer;
  return static_cast<const uint8_t*>(lock.address) + d->indexOffset;
}

void unlockIfLocked(HwContext* hw, HwBuffer* locked) {
  if (!locked) return;
  HwBufferUnlock unlock = {locked, 0};
  hwUnlockBuffer(hw, &unlock);
}

// Copies (or widens) the indices into the index ring and binds them there.
bool indicesThroughRing(GlContext* gc, HwContext* hw, const DrawDescription* d, bool widen) {
  const uint32_t size = indexBytesOf(d->indexType);
  const uint64_t bytes = uint64_t{d->indexCount} * (widen ? 2 : size);
  if (bytes > kMaxUploadBytes) return false;
  HwStreamBufferPair* pair = hwStreamBuffersOf(gc, hw);
  if (!pair || !pair->indexBuffer) return false;
  HwBuffer* locked = nullptr;
  const uint8_t* src = indexData(hw, d, &locked);
  if (!src) return false;
  HwBufferAllocRequest request = {&pair->indexBuffer, static_cast<uint32_t>(bytes), 0, nullptr};
  if (!hwAllocFromBuffer(hw, &request) || !request.address) {
    unlockIfLocked(hw, locked);
    return false;
  }
  if (widen) {
    auto* out = static_cast<uint16_t*>(request.address);
    for (uint32_t k = 0; k < d->indexCount; ++k) out[k] = src[k];
  } else {
    std::memcpy(request.address, src, static_cast<size_t>(bytes));
  }
  unlockIfLocked(hw, locked);
  hwFinishBufferWrites(hw, &pair->indexBuffer);
  bindIndexBuffer(hw, &pair->indexBuffer->binding, request.offset, widen ? 2 : size);
  return true;
}

}  // namespace

uint32_t hwVertexFormatIndex(uint32_t type, uint32_t size, bool normalized, bool integer) {
  // Each type has 32 slots: size 1-4 gives 4 to 16 and the two flags add up to 3, so 19 is the
  // highest used. A plain three-component float is 6 * 32 + 12 = 204.
  return (type - kGlByte) * 32 + size * 4 + (normalized ? 2 : 0) + (integer ? 1 : 0);
}

const HwVertexFormat* hwVertexFormatOf(uint32_t type, uint32_t size, bool normalized, bool integer) {
  // Types outside the table's range and sizes other than 1-4 get null and never index the table,
  // which is built at the first valid lookup if it was not built before.
  if (type < kGlByte || type > kGlPacked1010102 || size < 1 || size > 4) return nullptr;
  if (!hwVertexFormatTableBuilt) hwInitVertexFormatTable();
  return &hwVertexFormatTable[hwVertexFormatIndex(type, size, normalized, integer)];
}

void hwInitVertexFormatTable() {
  if (hwVertexFormatTableBuilt) return;
  for (uint32_t t = 0; t < kTypes; ++t) {
    const uint32_t type = kGlByte + t;
    const Row* row = nullptr;
    for (const Row& r : kRows)
      if (r.type == type) row = &r;
    for (uint32_t size = 1; size <= 4; ++size)
      for (uint32_t n = 0; n < 2; ++n)
        for (uint32_t i = 0; i < 2; ++i) {
          const Column& c = !row ? kConverted : i ? row->integer : n ? row->normalized : row->plain;
          HwVertexFormat& e = hwVertexFormatTable[hwVertexFormatIndex(type, size, n, i)];
          e.code = c.code[size - 1];
          e.fixup = c.fixup[size - 1];
        }
  }
  hwVertexFormatTableBuilt = true;
}

void hwSetupVertexStreams(GlContext* gc, HwContext* hw) {
  const DrawDescription* d = &gc->drawDescription;
  // A program that reads gl_VertexID or gl_InstanceID takes the numbers as
  // one more stream each, bound afresh at every draw.
  const int32_t numbers = hwVertexNumberElement(gc, hw);
  const int32_t instance = hwInstanceNumberElement(gc, hw);
  // These streams depend on the draw's own vertex range or instance, so a draw that needs them may
  // neither take the shortcut nor leave one behind.
  const bool numbered = numbers >= 0 || instance >= 0;
  // Cleared first, so a draw that takes the shortcut or is dropped leaves no stream number for
  // hwRebindInstanceNumber.
  hw->instanceNumberStream = -1;
  if (numbered || !shortcut(gc, hw)) {
    uint32_t saved[8];
    std::memcpy(saved, hw->fixupWords, sizeof(saved));
    std::memset(hw->fixupWords, 0, sizeof(hw->fixupWords));
    Builder b = {};
    b.gc = gc;
    b.hw = hw;
    b.d = d;
    b.indexed = d->indexCount != 0;
    b.instanceStream = -1;
    bool uploaded = false;
    if (d->allInBuffers && allFetched(d)) {
      bufferBuilder(b);
      currentValues(b);
      const bool fed = numberStreams(b, numbers, instance);
      // Comes after the number streams, so that these count among the streams in use.
      unbindAbove(hw, b.streams);
      uploaded = fed && upload(b);
      if (uploaded) hw->streamShortcut = d->constantMask == 0 && !numbered;
    } else {
      // Client data of an indexed draw without a known vertex range: the
      // indices give the vertices to upload.
      if (d->indexCount != 0) hwComputeIndexRange(gc, hw);
      // The builder sizes its uploads from vertexCount, which the scan above sets for an indexed
      // draw that came without a range.
      generalBuilder(b);
      currentValues(b);
      const bool fed = numberStreams(b, numbers, instance);
      unbindAbove(hw, b.streams);
      uploaded = fed && upload(b);
      if (uploaded) hw->streamShortcut = 0;
    }
    // The fixups are in place whether or not the ring took the data: a
    // change not signalled now would never be, as the next draw starts from
    // these words.
    if (std::memcmp(saved, hw->fixupWords, sizeof(saved)) != 0) hw->dirty.vertexInputDirty |= kHwInputFixupsChanged;
    if (!uploaded) {
      gc->noDraw = 1;
      return;
    }
    hw->instanceNumberStream = b.instanceStream;
  }
  // Runs on the shortcut path too, since the shortcut covers only the vertex streams.
  hwSetupIndexBuffer(gc, hw);
  if (gc->noDraw) hw->instanceNumberStream = -1;
}

bool hwRebindInstanceNumber(GlContext* gc, HwContext* hw) {
  const int32_t element = hwInstanceNumberElement(gc, hw);
  const int32_t stream = hw->instanceNumberStream;
  // Fails unless the last hwSetupVertexStreams gave the instance number a stream.
  if (element < 0 || stream < 0 || stream >= kStreams) return false;
  // Instance 5 moves the stream to byte 20. The other streams stay as the first instance set them.
  return hwBindInstanceNumber(gc, hw, element, static_cast<uint32_t>(stream));
}

void hwSetupIndexBuffer(GlContext* gc, HwContext* hw) {
  const DrawDescription* d = &gc->drawDescription;
  if (d->indexCount == 0) {
    if (hw->indexBuffer) {
      hw->indexBuffer = nullptr;
      hw->dirty.vertexInputDirty |= kHwInputIndexBuffer;
      hwSetBufferBindingEntries(hw, kHwSlotIndexBase, kHwSlotIndexLimit, 0, nullptr);
    }
    return;
  }
  // Byte indices always go through the ring as 16-bit ones, even when they already sit in a
  // buffer.
  if (d->indexType == kGlUnsignedByte) {
    if (!indicesThroughRing(gc, hw, d, true)) gc->noDraw = 1;
    return;
  }
  const uint32_t size = indexBytesOf(d->indexType);
  HwBuffer* buffer = d->indexBuffer ? *d->indexBuffer : nullptr;
  if (buffer) {
    bindIndexBuffer(hw, &buffer->binding, d->indexOffset, size);
    return;
  }
  // A slot with client indices but no buffer yet: the new buffer starts with the first index,
  // hence offset 0. On failure the ring takes the indices.
  if (d->indexBuffer && d->indexPointer && hwCreateIndexBuffer(gc, hw, d)) {
    bindIndexBuffer(hw, &(*d->indexBuffer)->binding, 0, size);
    return;
  }
  if (!indicesThroughRing(gc, hw, d, false)) gc->noDraw = 1;
}

void hwComputeIndexRange(GlContext* gc, HwContext* hw) {
  DrawDescription* d = &gc->drawDescription;
  // A range already given is kept. A computed one is stored in the draw description with a count
  // of at least 1, so later calls for the same draw return here without another scan.
  if (d->firstVertex != 0 || d->vertexCount != 0) return;
  if (d->indexCount == 0) return;  // nothing to scan: the range stays empty
  HwBuffer* locked = nullptr;
  const uint8_t* p = indexData(hw, d, &locked);
  if (!p) return;
  // lo starts at the type's largest value and hi at 0, so the first index replaces both. Indices
  // 7, 3 and 9 give first vertex 3 and count 10, which is an end, not a number of vertices.
  uint32_t lo, hi = 0;
  switch (d->indexType) {
    case kGlUnsignedByte:
      lo = 255;
      for (uint32_t k = 0; k < d->indexCount; ++k) {
        lo = p[k] < lo ? p[k] : lo;
        hi = p[k] > hi ? p[k] : hi;
      }
      break;
    case kGlUnsignedShort:
      lo = 0xFFFF;
      for (uint32_t k = 0; k < d->indexCount; ++k) {
        uint16_t v;
        std::memcpy(&v, p + 2 * k, 2);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
      break;
    default:
      lo = 0xFFFFFFFF;
      for (uint32_t k = 0; k < d->indexCount; ++k) {
        uint32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
      break;
  }
  unlockIfLocked(hw, locked);
  d->firstVertex = lo;
  // One past the largest index; 0xFFFFFFFF cannot be followed in 32 bits,
  // so the range then ends there (an upload that large is refused anyway).
  d->vertexCount = hi == 0xFFFFFFFFu ? 0xFFFFFFFFu : hi + 1;
}

// Buffers kept in a group's or an index slot.
bool hwCreateArrayBuffer(GlContext* gc, HwContext* hw, const DrawBufferRecord* g, bool indexed) {
  const DrawDescription* d = &gc->drawDescription;
  // The buffer is laid out from vertex 0, not from firstVertex, which is why generalBuilder binds
  // it at firstOffset like an application's buffer.
  const uint64_t bytes = uint64_t{g->stride} * d->vertexCount;
  if (!g->vertexBuffer || bytes == 0 || bytes > kMaxUploadBytes || !g->data) return false;
  // Client arrays end with the last vertex's last attribute: read no further.
  uint64_t data = bytes;
  if (d->kind == kDrawKindClientArrays) data = uint64_t{g->stride} * (d->vertexCount - 1) + lastAttributeEnd(*g);
  if (data > bytes) data = bytes;
  (void)indexed;
  return hwFillNewBuffer(hw, g->vertexBuffer, kHwBindVertexData, static_cast<uint32_t>(bytes), g->data,
                         static_cast<uint32_t>(data));
}

bool hwCreateIndexBuffer(GlContext*, HwContext* hw, const DrawDescription* d) {
  const uint64_t bytes = uint64_t{d->indexCount} * indexBytesOf(d->indexType);
  if (!d->indexBuffer || bytes == 0 || bytes > kMaxUploadBytes) return false;
  return hwFillNewBuffer(hw, d->indexBuffer, kHwBindIndexData, static_cast<uint32_t>(bytes), d->indexPointer,
                         static_cast<uint32_t>(bytes));
}

// Makes a buffer, fills it and stores it in the slot as the last step, so a failure leaves the
// slot as it was. A buffer already in the slot is not released: the setup code above comes here
// with an empty one. dataBytes may be less than bytes, and the rest is then left unwritten.
bool hwFillNewBuffer(HwContext* hw, HwBuffer** slot, uint16_t bindKind, uint32_t bytes, const void* data,
                     uint32_t dataBytes) {
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return false;
  auto* b = static_cast<HwBuffer*>(block);
  std::memset(b, 0, sizeof(HwBuffer));
  b->storageSize = bytes;
  b->bindKind = bindKind;
  b->placementCode = kStaticPlacement;
  if (!hwCreateBufferResource(hw, &b)) {
    osFreeMem(b);
    return false;
  }
  HwBufferLock lock = {b, kCilLockWriteOnly | kCilLockDiscard, nullptr, 0};
  if (!hwLockBuffer(hw, &lock)) {
    hwDestroyBuffer(hw, &b);
    return false;
  }
  std::memcpy(lock.address, data, dataBytes);
  HwBufferUnlock unlock = {b, 0};
  hwUnlockBuffer(hw, &unlock);
  *slot = b;
  return true;
}

int32_t hwElementOfAttribute(const HwContext* hw, uint32_t attribute) { return elementOf(hw, attribute); }

void hwSetStreamElement(HwContext* hw, int32_t element, uint32_t code, uint32_t stream, uint32_t offset) {
  setElement(hw, element, code, stream, offset);
}

void hwBindVertexStream(HwContext* hw, uint32_t stream, HwBufferBinding* buffer, uint32_t offset, uint32_t stride) {
  // Streams beyond the 16 are ignored here, because bindStream itself indexes without a check.
  if (stream < kStreams) bindStream(hw, stream, buffer, offset, stride);
}

void hwUnbindStreamsFrom(HwContext* hw, uint32_t first) { unbindAbove(hw, first); }

void hwFillCurrentValues(GlContext* gc, float (*values)[4]) { fillCurrentValues(gc, values); }

}  // namespace zticd
