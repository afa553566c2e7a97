// STAND-INS for the present and swap operations of a drawable; see the header.
#include "hw/stub_hw_drawable_neighbours.h"

namespace zticd {

uint8_t hwQueryFullScreenModes(DrawableDevice*) { return 0; }
uint8_t hwSetExclusiveOwnership(DrawableDevice*, uint32_t) { return 0; }
void hwUpdateFullScreenState(DrawableDevice*) {}
uint8_t hwSwapBuffers(GlContext*, DrawableDevice*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return 0;
}
uint8_t hwPresentToWindow(GlContext*, DrawableDevice*, uint32_t, uint32_t) { return 0; }
uint8_t hwPresentThroughDrawable(GlContext*, DrawableDevice*, DrawableDevice*, const int32_t*, uint32_t) { return 0; }
uint8_t hwCanFlip(DrawableDevice*) { return 0; }
uint8_t hwPresentExclusive(DrawableDevice*) { return 0; }

}  // namespace zticd
