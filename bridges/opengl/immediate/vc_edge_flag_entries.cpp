// glEdgeFlag and glEdgeFlagv in their immediate variant (also installed
// while the vertex cache records: the flag is never recorded), their
// comparing variant, which always ends a replay, and their current-value
// variant. Flags are not part of the interleaved vertex: they go to the
// batch's byte array, one byte per vertex, exactly as the application gave
// them.
#include <GL/gl.h>

#include "immediate/vc_layout_changes.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t kEdgeBit = uint64_t{1} << kVcBitEdgeFlag;
constexpr uint32_t kEdgeAttribute = 1u << kVcAttrEdgeFlag;
constexpr uint32_t kEdgeOpcode = kVcOpcodeAttributeBase + kVcBitEdgeFlag;  // 1055

// The flag of the open primitive's first vertex: bit 31 joins the layout and
// code 31 the signature; the vertex itself does not grow.
void startLayoutWithFlag(GlContext* gc, GLboolean e) {
  VertexBatch& b = gc->batch;
  if (b.primitiveFirst != 0) vcRestartWithNewLayout(gc);
  if (uint8_t* flags = vcEdgeFlags(b)) flags[vcVertexCount(b)] = e;
  b.primitiveLayout |= kEdgeBit;
  b.pendingLayout |= kEdgeBit;
  b.signature = (b.signature << 6) | kVcBitEdgeFlag;
}

void storeEdgeFlag(GLboolean e) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  uint8_t* flags = vcEdgeFlags(b);
  // 1. The layout carries flags: the vertex under construction's byte.
  if (b.primitiveLayout & kEdgeBit) {
    if (flags) flags[vcVertexCount(b)] = e;
    b.pendingLayout |= kEdgeBit;
    return;
  }
  // 2. The primitive's mode does not keep flags: the current flag only.
  if (!(b.completeMask & kEdgeAttribute)) {
    gc->currentEdgeFlag = e;
    return;
  }
  // 3. Before the primitive's first vertex.
  if (vcVertexCount(b) == b.primitiveFirst) {
    startLayoutWithFlag(gc, e);
    return;
  }
  // 4. In the middle of a primitive: the same flag as the current one
  // changes nothing; another one moves the primitive to separate streams.
  if (!b.layoutFixed) {
    if (e == gc->currentEdgeFlag) return;
    if (!vcRebuildLayoutMidPrimitiveChecked(gc)) {
      startLayoutWithFlag(gc, e);
      return;
    }
    flags = vcEdgeFlags(b);
  }
  AttributeStream& s = b.streams[kVcAttrEdgeFlag];
  if (flags) {
    if (!(b.pendingLayout & kEdgeBit)) {
      flags[s.count] = e;
      ++s.count;
    } else if (s.count) {
      flags[s.count - 1] = e;
    }
  }
  b.pendingLayout |= kEdgeBit;
}

// Every call ends the comparison: the flag is never in a recorded batch.
void compareEdgeFlag(const GLboolean* e) {
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  vcHandleCacheMiss(gc, kEdgeOpcode);
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
  reinterpret_cast<void (*)(GLboolean)>(table[kGlSlotEdgeFlag])(*e);
}

void setCurrentEdgeFlag(GLboolean e) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if ((b.consumedMask & kEdgeAttribute) && b.DeferredMode == kDeferredImmediateOpen) {
    if (!(b.previousAttributeMask & kEdgeAttribute) && e == gc->currentEdgeFlag) return;
    vcFlushBatch(gc);
  }
  gc->currentEdgeFlag = e;
}

}  // namespace

void imEdgeFlag(GLboolean flag) { storeEdgeFlag(flag); }
void imEdgeFlagv(const GLboolean* flag) { storeEdgeFlag(*flag); }
void cmpEdgeFlag(GLboolean flag) { compareEdgeFlag(&flag); }
void cmpEdgeFlagv(const GLboolean* flag) { compareEdgeFlag(flag); }
void curEdgeFlag(GLboolean flag) { setCurrentEdgeFlag(flag); }
void curEdgeFlagv(const GLboolean* flag) { setCurrentEdgeFlag(*flag); }

}  // namespace zticd
