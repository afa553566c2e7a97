// The dirty-state mapping: the last step of state validation before every
// draw, clear or pixel operation that reaches the chip. It reads the GL
// dirty words and turns them into hardware dirty words, derived state (the
// output-state key, the emulated features, the pixel-shader variant key, the
// stage control words, sampler records and texture views, user clip planes)
// and texture validation. It writes no register and clears no GL dirty word.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Runs the mapping for the context's HwContext (slot 18).
void hwMapDirtyState(GlContext* gc);
// The primitive that the draw rasterises: the output primitive of the last
// link of the GLSL program in use when it has a geometry stage, else the GL
// primitive.
uint32_t hwDrawnPrimitive(const GlContext* gc);

// The steps of the mapping, in the order hwMapDirtyState runs them.
void hwMapFragmentState(GlContext* gc, HwContext* hw, uint32_t dirtyFragment);
void hwMapRasterState(GlContext* gc, HwContext* hw, uint32_t dirtyRaster);
void hwMapTransformState(GlContext* gc, HwContext* hw, uint32_t dirtyTransform);
void hwMapLightingState(GlContext* gc, HwContext* hw, uint32_t dirtyLighting);
void hwMapClipPlaneState(GlContext* gc, HwContext* hw, uint32_t dirtyClipPlanes);
void hwMapTextureUnits(GlContext* gc, HwContext* hw);
void hwMapProgramState(GlContext* gc, HwContext* hw, uint32_t dirtyProgram);
void hwTransformClipPlanes(GlContext* gc, HwContext* hw);

// The depth/stencil word of the output-state key from the GL state, for the
// device's chip class (bits 16-20 exist on class 14 only).
uint32_t hwDepthStencilKeyWord(const GlContext* gc, uint32_t chipClass);
// The chip's primitive code of a GL primitive (0xFFFFFFFF: not a primitive).
uint32_t hwPrimitiveCodeOf(uint32_t glMode);
// Whether a GL primitive is of the polygon, the line class.
bool hwIsPolygonPrimitive(uint32_t glMode);
bool hwIsLinePrimitive(uint32_t glMode);

// Conversions of one GL enum each.
uint32_t hwWrapModeCode(uint32_t wrap);
bool hwMinFilterIsLinear(uint32_t filter);
uint32_t hwMipFilterCode(uint32_t filter);
// The argument when it is 1-7, else 0 (a compare function minus GL_NEVER).
uint32_t hwIdentityCode8(uint32_t value);
// GL_NEVER .. GL_ALWAYS as 0-7; any other value gives 7.
uint32_t hwCompareFunctionCode(uint32_t func);
// GL_KEEP 0, GL_ZERO 1, GL_REPLACE 2, GL_INCR 3, GL_DECR 4, GL_INVERT 5,
// GL_INCR_WRAP 6, GL_DECR_WRAP 7; any other value 0.
uint32_t hwStencilOpCode(uint32_t op);

// The adapter's texture clamp setting: GL_CLAMP is wrapped as code 5 while
// it is 2 (also before any adapter is opened), else as code 2.
extern uint32_t hwTextureClampSetting;

}  // namespace zticd
