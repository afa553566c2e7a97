// The normal-and-vertex pairing: after a normal latched between primitives
// while the pipeline consumes normals, glVertex3fv of the in-Begin copy
// (recording) and of the comparing copy writes, or compares, the latched
// normal together with the position, one fused record per vertex, so that
// flat-shaded primitives with one normal each stay one batch and one cache
// entry. The other glNormal3 and glVertex3 slots of a paired copy hold
// guards that end the pairing and pass the call on to the plain entry.
#include <cstring>

#include "context/gc_vertex_families.h"
#include "immediate/vc_layout_changes.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }
constexpr uint64_t kFusedBits = bit64(kVcBitPosition3) | bit64(kVcBitNormal);
constexpr int kFastNormal3fv = 51;
constexpr int kFastVertex3fv = 99;

template <typename F>
GlProc proc(F* f) {
  return reinterpret_cast<GlProc>(f);
}

struct PairedSlot {
  int slot;
  GlProc inBegin;
  GlProc comparing;
};

#define ZT_PAIRED_SLOT(Name, params, args) \
  {kGlSlot##Name, reinterpret_cast<GlProc>(&recGuard##Name), reinterpret_cast<GlProc>(&cmpGuard##Name)},
const PairedSlot kPairedSlots[] = {
    {kGlSlotVertex3fv, reinterpret_cast<GlProc>(&vcRecNormalVertex3fv),
     reinterpret_cast<GlProc>(&vcCmpNormalVertex3fv)},
    ZT_PAIRING_GUARDS(ZT_PAIRED_SLOT)};
#undef ZT_PAIRED_SLOT
static_assert(sizeof kPairedSlots / sizeof kPairedSlots[0] == 18, "the fused slot and 17 guards");

// True when the vertex after the last one would not fit in the slot's vertex
// data. The limit test alone leaves 512 bytes, too little for a wide stride,
// so every path tests where the next vertex would end before it is written.
inline bool nextVertexPassesEnd(const VertexBatch& b) {
  const AttributeStream& pos = b.streams[kVcAttrPosition];
  return pos.last - pos.offset + 2 * b.stride > b.vertexEnd;
}

inline void appendFusedRecord(VertexBatch& b, const GLfloat* p) {
  vcAppendRecord(b, kVcOpcodeFusedNormalVertex,
                 static_cast<uint32_t>(b.streams[kVcAttrNormal].last - b.vertexStart), p);
}

}  // namespace

void vcInstallNormalVertexPairing(GlContext* gc) {
  GlProc* s = gc->dispatch[kDispatchB].slots;
  if (s[kGlSlotVertex3fv] != proc(&recVertex3fv)) return;
  for (const PairedSlot& e : kPairedSlots) s[e.slot] = e.inBegin;
}

void vcInstallComparingNormalVertexPairing(GlContext* gc) {
  GlProc* s = gc->dispatch[kDispatchC].slots;
  if (s[kGlSlotVertex3fv] != proc(&cmpVertex3fv)) return;
  for (const PairedSlot& e : kPairedSlots) s[e.slot] = e.comparing;
}

void vcRecNormalVertex3fv(const GLfloat* p) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  AttributeStream& normal = b.streams[kVcAttrNormal];
  AttributeStream& pos = b.streams[kVcAttrPosition];
  const float* n = b.pendingNormal;
  b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~kGcPendingCurrentNormal);
  const uint64_t wanted = b.pendingLayout | kFusedBits;
  bool recorded = true;
  if (b.primitiveLayout == wanted) {
    normal.last += b.stride;
    std::memcpy(normal.last, n, 12);
    pos.last += b.stride;
    std::memcpy(pos.last, p, 12);
    ++pos.count;
  } else if (pos.count != 0 && (wanted & ~b.primitiveLayout) == 0 &&
             !(b.pendingStateFlags & (kGcPendingCurrentNormal | kGcPendingCurrentColor))) {
    // The layout holds the normal and the three-float position: the other
    // attributes come from the previous vertex.
    b.pendingLayout = wanted;
    vcCompleteFromPrevious(gc, b.primitiveLayout & ~b.pendingLayout);
    normal.last += b.stride;
    std::memcpy(normal.last, n, 12);
    pos.last += b.stride;
    std::memcpy(pos.last, p, 12);
    ++pos.count;
  } else {
    // The primitive's first vertex lays the layout out anew; a later one
    // needs the fixed layout, which a rebuild makes unless it is in force.
    bool fixed = b.primitiveFirst != pos.count;
    if (fixed && !b.layoutFixed) fixed = vcRebuildLayoutMidPrimitiveChecked(gc);
    if (!fixed) {
      // The primitive's first vertex: normal, then position, laid out anew.
      if (b.primitiveFirst != 0) vcRestartWithNewLayout(gc);
      normal.first = normal.last = b.vertexWrite;
      normal.offset = static_cast<uint32_t>(b.vertexWrite - b.layoutBase);
      normal.components = 3;
      std::memcpy(normal.first, n, 12);
      b.vertexWrite += 3;
      pos.first = pos.last = b.vertexWrite;
      pos.offset = static_cast<uint32_t>(b.vertexWrite - b.layoutBase);
      pos.components = 3;
      std::memcpy(pos.first, p, 12);
      b.vertexWrite += 3;
      b.stride = pos.offset + 3;
      b.primitiveLayout = b.pendingLayout | kFusedBits;
      b.signature = (((b.signature << 6) | kVcBitNormal) << 6) | kVcBitPosition3;
      ++pos.count;
    } else {
      // The fixed layout of a rebuilt primitive: addressed by number.
      recorded = false;
      b.pendingLayout |= bit64(kVcBitPosition4) | bit64(kVcBitNormal);
      normal.last = normal.first + normal.count * b.stride;
      std::memcpy(normal.last, n, 12);
      ++normal.count;
      if (b.pendingLayout != b.layoutMask) vcFillMissingAttributes(gc);
      pos.last = pos.first + pos.count * b.stride;
      const float full[4] = {p[0], p[1], p[2], 1.0f};
      std::memcpy(pos.last, full, sizeof full);
      ++pos.count;
    }
  }
  b.pendingLayout = 0;
  if (recorded) {
    appendFusedRecord(b, p);
    if (pos.count > kVcMaxVertices || static_cast<uint32_t>(normal.last - b.vertexStart) > kVcMaxRecordOffset ||
        vcRecordsNearlyFull(b) || nextVertexPassesEnd(b))
      vcFlushAndCarryOver(gc);
    return;
  }
  if (pos.count > kVcMaxVertices || pos.last > b.vertexLimit || nextVertexPassesEnd(b)) vcFlushAndCarryOver(gc);
}

void vcCmpNormalVertex3fv(const GLfloat* p) {
  const VcStreamRecord* r = vcReplayCursor;
  const uint32_t* base = vcRecordedVertexData;
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  VertexBatch& b = gc->batch;
  if (r && base && r->opcode == kVcOpcodeFusedNormalVertex) {
    const uint32_t* d = base + r->offset;
    bool same = true;
    if (b.pendingStateFlags & kGcPendingCurrentNormal) {
      same = std::memcmp(b.pendingNormal, d, 12) == 0;
      if (same) b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~kGcPendingCurrentNormal);
    }
    if (same && std::memcmp(p, d + 3, 12) == 0) {
      vcReplayCursor = r + 1;
      return;
    }
  }
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, kVcOpcodeFusedNormalVertex);
  } else {
    vcHandleCacheMiss(gc, kVcOpcodeFusedNormalVertex);
  }
  const GlProc* table = b.currentTableHeader ? b.currentTableHeader : gc->activeDispatch;
  reinterpret_cast<void (*)(const GLfloat*)>(table[kGlSlotVertex3fv])(p);
}

// Recording guards: the plain glVertex3fv back; a normal guard also puts its
// own plain entry back into its slot.
#define ZT_REC_NORMAL_GUARD(Name, params, args)                 \
  void recGuard##Name params {                                  \
    GlProc* s = gcCurrent()->dispatch[kDispatchB].slots;        \
    s[kGlSlotVertex3fv] = proc(&recVertex3fv);                  \
    s[kGlSlot##Name] = proc(&rec##Name);                        \
    rec##Name args;                                             \
  }
#define ZT_REC_VERTEX_GUARD(Name, params, args)                 \
  void recGuard##Name params {                                  \
    gcCurrent()->dispatch[kDispatchB].slots[kGlSlotVertex3fv] = proc(&recVertex3fv); \
    rec##Name args;                                             \
  }
// Comparing guards: the same on the comparing copy, and the thread's fast
// entries back at the plain comparing entries.
inline GlProc* unpairComparing() {
  GlContext* gc = gcCurrentContext();
  GlProc* s = gc->dispatch[kDispatchC].slots;
  s[kGlSlotVertex3fv] = proc(&cmpVertex3fv);
  if (gcFastEntryAllowance) {
    ztCurrentTeb.glDispatchTable[kFastNormal3fv] = reinterpret_cast<void*>(proc(&cmpNormal3fv));
    ztCurrentTeb.glDispatchTable[kFastVertex3fv] = reinterpret_cast<void*>(proc(&cmpVertex3fv));
  }
  return s;
}
#define ZT_CMP_NORMAL_GUARD(Name, params, args) \
  void cmpGuard##Name params {                  \
    unpairComparing()[kGlSlot##Name] = proc(&cmp##Name); \
    cmp##Name args;                             \
  }
#define ZT_CMP_VERTEX_GUARD(Name, params, args) \
  void cmpGuard##Name params {                  \
    unpairComparing();                          \
    cmp##Name args;                             \
  }

#define ZT_GUARD_PAIR(Name, params, args) ZT_GUARD_PAIR_##Name(Name, params, args)
#define ZT_NORMAL_PAIR(Name, params, args) \
  ZT_REC_NORMAL_GUARD(Name, params, args)  \
  ZT_CMP_NORMAL_GUARD(Name, params, args)
#define ZT_VERTEX_PAIR(Name, params, args) \
  ZT_REC_VERTEX_GUARD(Name, params, args)  \
  ZT_CMP_VERTEX_GUARD(Name, params, args)
#define ZT_GUARD_PAIR_Normal3b ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3bv ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3d ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3dv ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3f ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3fv ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3i ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3iv ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3s ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Normal3sv ZT_NORMAL_PAIR
#define ZT_GUARD_PAIR_Vertex3d ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3dv ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3f ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3i ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3iv ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3s ZT_VERTEX_PAIR
#define ZT_GUARD_PAIR_Vertex3sv ZT_VERTEX_PAIR
ZT_PAIRING_GUARDS(ZT_GUARD_PAIR)

}  // namespace zticd
