// What the back end does when a GL context becomes current on a thread and
// when it stops being current: binding the hardware context to the thread
// slot's command context, and on the first make-current the chip's initial
// state for the context.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Raster bits a new binding of drawables sets.
constexpr uint32_t kHwRasterDirtyDrawables = 0x880000;

// The engine whose pending wait lose-current writes.
constexpr uint32_t kHwLoseCurrentWaitEngine = 5;
// Tag word of the feature buffer.
constexpr uint32_t kHwFeatureBufferTag = 0x510C2400;

// Slot makeCurrent: TRUE, or FALSE when the thread slot has no command
// context or its stream buffers cannot be created.
int32_t hwMakeCurrent(GlContext* gc);
// Slot loseCurrent: always TRUE.
int32_t hwLoseCurrent(GlContext* gc, int32_t flush);
// The register writes of a context new on the chip, then its feature buffer.
void hwEmitInitialState(HwContext* hw);
// Forgets every cached hardware value, so the next emission writes all state.
void hwInvalidateStateCache(HwContext* hw);

}  // namespace zticd
