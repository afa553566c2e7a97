// The GL state values final assembly and the draw-time fixups of a reused
// variant read: the finalisation record's state pointers, kept pointing at
// the context's current values before a stage is finalised.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Points the record at the point size and the fog start, end and density of
// the GL context, at the constant file of the stage (0 vertex, 1 geometry,
// 2 pixel: the pixel stage reads the pixel constants), and at the user clip
// planes in the space the bound vertex program's clip-plane patch measures
// (eye space against a clip-vertex output, else clip space).
void hwKeepFinalizeState(HwContext* hw, GlContext* gc, uint32_t stage);

}  // namespace zticd
