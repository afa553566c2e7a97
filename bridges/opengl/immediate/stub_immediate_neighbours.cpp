// Stand-ins for the draw paths and the vertex cache as the vertex batch
// calls them.
#include "immediate/stub_immediate_neighbours.h"

#include <cstring>

#include "immediate/vertex_batch.h"

namespace zticd {

VcDrawLog vcDrawLog = {};

void vcDrawImmediateBatch(GlContext* gc) {
  const VertexBatch& b = gc->batch;
  VcDrawRecord& r = vcDrawLog.records[vcDrawLog.draws % kVcDrawLogDraws];
  ++vcDrawLog.draws;
  r.batchMode = b.batchMode;
  r.indexed = b.indexed;
  r.mode = b.indexed && b.batchMode < kVcModeCount ? kVcModeIndexedDraw[b.batchMode] : b.batchMode;
  r.vertexCount = vcVertexCount(b);
  r.indexCount = b.indexCount;
  r.stride = b.stride;
  r.attributeMask = b.attributeMask;
  r.layoutMask = b.layoutMask;
  r.signature = b.signature;
  uint64_t words = uint64_t{r.vertexCount} * r.stride;
  if (words > sizeof r.words / 4) words = sizeof r.words / 4;
  if (b.vertexStart) std::memcpy(r.words, b.vertexStart, words * 4);
  uint32_t indices = r.indexCount < sizeof r.indices / 2 ? r.indexCount : sizeof r.indices / 2;
  if (b.indexList) std::memcpy(r.indices, b.indexList, indices * 2);
}

int32_t vcStartReplay(GlContext*) { return 0; }
int32_t vcFinishComparedBatch(GlContext*) { return 0; }

void vcHandleCacheMiss(GlContext* gc, uint32_t) {
  gc->batch.comparing = 0;
  gc->batch.missed = 1;
  if (gc->batch.DeferredMode == kDeferredInBegin) {
    vcPutBeginTargetInForce(gc);
  } else {
    vcPutOutsideCopyInForce(gc);
  }
}

void vcFinishReplay(GlContext* gc, uint32_t opcode) { vcHandleCacheMiss(gc, opcode); }

void vcBeginReplay(GLenum mode) { curBegin(mode); }

EvsVariantTable evsVariantTableStandIn = {};
GlContext* evsVariantTableAskedFor = nullptr;

const EvsVariantTable* evsVariantTable(GlContext* gc) {
  evsVariantTableAskedFor = gc;
  return &evsVariantTableStandIn;
}

// No fused entry exists yet: the plain glVertex3fv entries stay.
void vcInstallNormalVertexPairing(GlContext*) {}
void vcInstallComparingNormalVertexPairing(GlContext*) {}

}  // namespace zticd
