// Stand-in of stub_sw_context.h.
#include "swrast/stub_sw_context.h"

#include "context/gl_context.h"

namespace zticd {

float swDepthScale(const GlContext* gc) {
  const uint32_t bits = gc->visual.depthBits;
  if (bits == 0) return 0.0f;
  // 24 bits give 16777215 exactly; from 32 bits up the float constant rounds to 4294967296.
  return bits >= 32 ? 4294967295.0f : static_cast<float>((uint64_t{1} << bits) - 1);
}

}  // namespace zticd
