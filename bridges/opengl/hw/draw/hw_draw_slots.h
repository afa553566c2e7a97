// The back end's draw slots: the two preparation and completion pairs of
// the three-call draw protocol (normal draws; cached batches whose data
// already lie in video memory), flush and finish, and the release hooks of
// cached batches.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwBuffer;
struct HwBufferBinding;
struct HwContext;

// drawPath values (slot 25).
constexpr uintptr_t kHwDrawPathNormal = 0;
constexpr uintptr_t kHwDrawPathCached = 1;
// The per-draw timestamp flag of the adapter.
constexpr uint32_t kHwFeatureDrawTimestamps = 0x400000;

// The draw object the back end keeps for a cached batch once its vertices
// lie in video memory: a filled-handle word, then what its release hook
// (fourth word, called through hwCallArrayHook) needs to free it.
struct HwDrawObjectRecord {
  uintptr_t filled;  // 1
  void (*free)(GlContext* gc, void* block);
  GlContext* gc;
  void (*release)(void* record, uintptr_t argument);
};
static_assert(sizeof(HwDrawObjectRecord) == 4 * sizeof(void*));

// The draw's binding table (HwContext::drawBindingTable): one entry per
// reference slot, from which the chip layer writes every address register
// again when a new command buffer starts. Made at the first draw; false
// when it cannot be made.
bool hwEnsureDrawBindingTable(GlContext* gc, HwContext* hw);
void hwFreeDrawBindingTable(GlContext* gc, HwContext* hw);
// The base and limit entries of a buffer bound at `index` of the two slot
// kinds (null: unbound).
void hwSetBufferBindingEntries(HwContext* hw, uint32_t baseKind, uint32_t limitKind, uint32_t index,
                               const HwBufferBinding* buffer);

void hwPrepareDraw(GlContext* gc, uint32_t mode);
// The next instance of a draw drawn instance by instance: its number bound
// to the stream the first instance's preparation gave it, everything else
// kept; the whole preparation when that cannot serve.
void hwPrepareInstance(GlContext* gc, uint32_t mode);
void hwSelectDrawEncoder(GlContext* gc, uint32_t mode);
void hwFinishDraws(GlContext* gc);
void hwSubmitDraws(GlContext* gc);
void hwFlush(GlContext* gc);
void hwReleaseVertexArrayResource(GlContext* gc, void* holder);
void hwCallArrayHook(void* record, uintptr_t argument);
int32_t hwReleaseArrayObject(GlContext* gc, void* record, int32_t kind);

}  // namespace zticd
