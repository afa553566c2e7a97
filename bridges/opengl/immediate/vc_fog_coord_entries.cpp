// The four glFogCoord forms in their four variants: the immediate one, which
// writes the one float of the vertex being built; the recording one, which
// does the same and records every value stored in the fog coordinate's own
// stream for the vertex cache; the comparing one, which only checks a
// replayed call against its record; and the current-value one, which sets
// the current fog coordinate outside glBegin/glEnd. The double forms round
// to the nearest float first.
#include <GL/gl.h>
#include <GL/glext.h>

#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_value_records.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kConsumed = 1u << kVcAttrFogCoord;
constexpr uint32_t kOpcode = kVcOpcodeAttributeBase + kVcBitFogCoord;


// The immediate and recording variants. f points at the value: the caller's
// float of glFogCoordfv (`client` then names it), the call's own float
// otherwise.
void immediateFog(const float* f, const GLfloat* client) {
  vcStoreFloatValue<1, false>(gcCurrent(), kVcAttrFogCoord, kVcBitFogCoord, f, client);
}
void recordFog(const float* f, const GLfloat* client) {
  vcStoreFloatValue<1, true>(gcCurrent(), kVcAttrFogCoord, kVcBitFogCoord, f, client);
}

// The comparing variant: a match only moves the cursor; off the record the
// value is current while the pipeline does not read it, else the replay ends
// and the call is re-issued as glFogCoordfv with the same float.
void compareFog(const float* f, const GLfloat* client) {
  const VcStreamRecord* r = vcReplayCursor;
  if (vcRecordMatches<1>(r, vcRecordedVertexData, kOpcode, f, client)) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, kOpcode);
  } else if (gc->batch.consumedMask & kConsumed) {
    vcHandleCacheMiss(gc, kOpcode);
  } else {
    gc->currentFogCoord = *f;
    return;
  }
  reinterpret_cast<void (*)(const GLfloat*)>(vcTableInForce(gc)[kGlSlotFogCoordfv])(f);
}

// The current-value variant: a kept-open batch that reads the fog coordinate
// is flushed first unless the value is unchanged (compared as a float) and
// the batch did not start with a fog coordinate of its own.
void setCurrentFog(const float* f, const GLfloat*) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if ((b.consumedMask & kConsumed) && b.DeferredMode == kDeferredImmediateOpen) {
    if (!(b.previousAttributeMask & kConsumed) && *f == gc->currentFogCoord) return;
    vcFlushBatch(gc);
  }
  gc->currentFogCoord = *f;
}

}  // namespace

#define ZT_FOG_VARIANT(prefix, body)                                      \
  void prefix##FogCoordf(GLfloat coord) { body(&coord, nullptr); }        \
  void prefix##FogCoordfv(const GLfloat* coord) { body(coord, coord); }   \
  void prefix##FogCoordd(GLdouble coord) {                                \
    const float f = static_cast<float>(coord);                            \
    body(&f, nullptr);                                                    \
  }                                                                       \
  void prefix##FogCoorddv(const GLdouble* coord) {                        \
    const float f = static_cast<float>(coord[0]);                         \
    body(&f, nullptr);                                                    \
  }

ZT_FOG_VARIANT(im, immediateFog)
ZT_FOG_VARIANT(rec, recordFog)
ZT_FOG_VARIANT(cmp, compareFog)
ZT_FOG_VARIANT(cur, setCurrentFog)

}  // namespace zticd
