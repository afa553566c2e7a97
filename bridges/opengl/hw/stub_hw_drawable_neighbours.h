// Stand-ins for the drawable operations of present and swap, which the
// drawable code installs in every drawable before that code lands: each
// does nothing and answers 0 (no full-screen modes, no ownership, no flip,
// nothing presented). The present code replaces them by deleting them here.
#pragma once

#include <cstdint>

namespace zticd {

struct DrawableDevice;
struct GlContext;

uint8_t hwQueryFullScreenModes(DrawableDevice* drawable);
uint8_t hwSetExclusiveOwnership(DrawableDevice* drawable, uint32_t take);
void hwUpdateFullScreenState(DrawableDevice* drawable);
uint8_t hwSwapBuffers(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers,
                      uint32_t primarySource, uint32_t toPrimary, uint32_t intervalLow, uint32_t intervalHigh);
uint8_t hwPresentToWindow(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers);
uint8_t hwPresentThroughDrawable(GlContext* gc, DrawableDevice* source, DrawableDevice* target,
                                 const int32_t* rectangles, uint32_t toPrimary);
uint8_t hwCanFlip(DrawableDevice* drawable);
uint8_t hwPresentExclusive(DrawableDevice* drawable);

}  // namespace zticd
