// Stand-ins for what the framebuffer objects tell the state queries, until
// the framebuffer-object module lands: no attachment resolves (0 bits), the
// colour buffers are fixed-point, and the object is not sRGB-capable.
#include "glcore/state_queries.h"

namespace zticd {

int32_t gcFramebufferChannelBits(GlContext*, GLenum) { return 0; }

void gcFramebufferColorKinds(const GlContext*, bool* integer, bool* floating) {
  *integer = false;
  *floating = false;
}

int32_t gcFramebufferSrgbCapable(GlContext*) { return 0; }

}  // namespace zticd
