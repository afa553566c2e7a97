// Stand-in for the software rasteriser's context, not built yet: the depth
// scale it keeps from the draw drawable. It goes when that context lands.
#pragma once

namespace zticd {

struct GlContext;

// The depth buffer's maximum as a float (0 without depth): from the
// visual's depth bits.
float swDepthScale(const GlContext* gc);

}  // namespace zticd
