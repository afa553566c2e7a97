// What the GL context's lifecycle calls in neighbouring modules (vertex path,
// display lists, software rasteriser, GL objects, back end, extension table).
// Until those modules land, gc_neighbours_stub.cpp stands in for them: each
// stand-in does the least the context needs and counts its calls in
// gcNeighbourCalls, which tests read.
#pragma once

#include <atomic>

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;
struct NameTable;

// Vertex path (immediate/vertex_batch.h has the batch's own routines).
int32_t vcAllocSlotBuffers(int32_t threadSlot, GlContext* gc);
int32_t vcBindSlotBuffers(int32_t threadSlot, GlContext* gc);
void vcUnbindSlotBuffers(GlContext* gc);
void vcStartBatch(GlContext* gc, uint8_t useCache);
void vcFlushBatch(GlContext* gc);
// The vertex cache (immediate/vc_vertex_cache.cpp).
void vcDetachCache(GlContext* gc);
void gcResetVertexCache(GlContext* gc);
// The draw paths' write-back of held-back current values and the state
// validation (immediate/vc_draw_paths.cpp, immediate/vc_validate_state.cpp).
void vcApplyPendingCurrentValues(GlContext* gc);
void gcValidateState(GlContext* gc);

// Display lists.
void dlFlushPendingBatch(GlContext* gc);
void dlLoseCurrentBatchCleanup(GlContext* gc);

// Software rasteriser: its context and hook table, and the work area.
int32_t swInstallHooks(GlContext* gc);
void swDestroyContext(GlContext* gc);
int32_t swCreateWorkArea(GlContext* gc);
void swFreeWorkArea(GlContext* gc);

// GL objects and viewport.
void gcSetInitialViewport(GlContext* gc, int32_t width, int32_t height);
void gcUpdateScissorRect(GlContext* gc);
void gcShareFramebufferNames(GlContext* gc, GlContext* source);
void gcBumpFramebufferChanges(GlContext* gc);
void gcSetDepthTextureModeDefaults(GlContext* gc, uint32_t mode);
void gcInitTextureParamDefaults(GlContext* gc);
void gcInitBufferParamDefaults(GlContext* gc);

// A word the stand-ins update from any thread (contexts are made current
// and released on many threads at once); it reads as a plain number.
template <typename T>
struct GcNeighbourWord {
  std::atomic<T> value{0};
  GcNeighbourWord() = default;
  GcNeighbourWord(T v) : value(v) {}
  GcNeighbourWord(const GcNeighbourWord& other) : value(other.value.load(std::memory_order_relaxed)) {}
  GcNeighbourWord& operator=(const GcNeighbourWord& other) {
    value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  GcNeighbourWord& operator=(T v) {
    value.store(v, std::memory_order_relaxed);
    return *this;
  }
  GcNeighbourWord& operator++() {
    value.fetch_add(1, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return value.load(std::memory_order_relaxed); }
};

// Call counts of the stand-ins above.
struct GcNeighbourCalls {
  GcNeighbourWord<int32_t> flushPendingListBatch;
  GcNeighbourWord<int32_t> batchCleanup;
  GcNeighbourWord<int32_t> updateScissorRect;
  GcNeighbourWord<int32_t> shareFramebufferNames;
  GcNeighbourWord<int32_t> bumpFramebufferChanges;
  GcNeighbourWord<int32_t> validateArraysDraw;  // no longer a stand-in; kept for the record layout
};
extern GcNeighbourCalls gcNeighbourCalls;

}  // namespace zticd
