// The back end's draw slots: the two preparation and completion pairs of
// the three-call draw protocol (normal draws; cached batches whose data
// already lie in video memory), flush and finish, and the release hooks of
// cached batches.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwBuffer;

// drawPath values (slot 25).
constexpr uintptr_t kHwDrawPathNormal = 0;
constexpr uintptr_t kHwDrawPathCached = 1;
// The per-draw timestamp flag of the adapter.
constexpr uint32_t kHwFeatureDrawTimestamps = 0x400000;

// The two buffers a cached batch keeps in video memory.
struct HwBatchBuffers {
  HwBuffer* vertexBuffer;
  HwBuffer* indexBuffer;
};

void hwPrepareDraw(GlContext* gc, uint32_t mode);
void hwSelectDrawEncoder(GlContext* gc, uint32_t mode);
void hwFinishDraws(GlContext* gc);
void hwSubmitDraws(GlContext* gc);
void hwFlush(GlContext* gc);
void hwReleaseVertexArrayResource(GlContext* gc, void* holder);
void hwCallArrayHook(void* record, uintptr_t argument);
int32_t hwReleaseArrayObject(GlContext* gc, void* record, int32_t kind);

}  // namespace zticd
