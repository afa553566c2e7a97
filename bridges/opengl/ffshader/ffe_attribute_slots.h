// The vertex attributes of the GLSL program in use bound to the draw's
// vertex elements.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// The attribute-to-element map of the program in use: attribute slot s
// (0-15 the conventional attributes, 16-31 the generic ones, generic 0
// sharing the position's slot) feeds the element of the vertex input
// register the program reads it in; every other slot gets -1. Nothing
// changes unless a GLSL vertex stage is in use.
void ffeBindAttributeSlots(GlContext* gc, HwContext* hw, void* program);
// The same map from a table of input registers per slot (32 entries, -1
// where the program reads none).
void ffeMapAttributeSlots(HwContext* hw, const int32_t* slots);

}  // namespace zticd
