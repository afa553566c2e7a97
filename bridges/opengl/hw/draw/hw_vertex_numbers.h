// The vertex-number stream of a vertex program that reads gl_VertexID: a
// buffer the driver keeps of the numbers 0, 1, 2, ... as floats, bound as
// one more vertex stream so that the chip fetches each vertex's number into
// the program's input register like an attribute. A program that reads
// gl_InstanceID takes the same buffer as a stream that does not advance
// (stride 0), placed at the number of the instance being drawn.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// The input register (the vertex element) the GLSL vertex program in use
// reads gl_VertexID in; -1 when none is in use or it reads none.
int32_t hwVertexNumberElement(const GlContext* gc, const HwContext* hw);
// The input register it reads gl_InstanceID in; -1 when none.
int32_t hwInstanceNumberElement(const GlContext* gc, const HwContext* hw);
// True when the GLSL program in use has a vertex shader that reads
// gl_InstanceID in one of the 16 input registers: the draw paths then draw
// each instance on its own, and hwInstanceNumberElement gives that register
// once the GLSL vertex pipeline is chosen.
bool hwProgramReadsInstanceNumber(const GlContext* gc);
// Binds the numbers to stream `stream` and feeds element `element` from
// it: without indices the draw's k-th vertex reads first + k, with indices
// it reads its index value. The kept buffer grows to the draw's vertex
// range. False (nothing bound) when the range is beyond the numbers a float
// holds exactly or no buffer could be made.
bool hwBindVertexNumbers(GlContext* gc, HwContext* hw, int32_t element, uint32_t stream);
// Binds the number of the instance being drawn (GlContext::instanceNumber)
// to stream `stream`, read by every vertex, and feeds element `element`
// from it. False (nothing bound) as above.
bool hwBindInstanceNumber(GlContext* gc, HwContext* hw, int32_t element, uint32_t stream);
void hwReleaseVertexNumbers(HwContext* hw);

}  // namespace zticd
