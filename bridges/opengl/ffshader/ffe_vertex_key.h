// The key of the generated fixed-function vertex program: the builders that
// turn the GL state of a context into the bits of the seven key words, and
// the light bookkeeping they share with the constant upload.
#pragma once

#include <cstdint>

#include "ffshader/ffe_shader_cache.h"

namespace zticd {

struct GlContext;

// Clears the key and the light bookkeeping to the state of a new context
// (light 0 is white and directional: kind 4) and sets keyChanged.
void ffeResetVertexKeyState(FfeVertexState* s);

// The number of lights of a kind the key counts (W1/W2 bits 2k..2k+1).
uint32_t ffeKeyLightCount(const FfeVertexKey* key, uint32_t kind);

// W0 bits 28-29: 1 for a GL_FOG_COORDINATE source, 2 otherwise.
void ffeUpdateFogSourceKey(GlContext* gc, FfeVertexState* s);
// Light kinds, masks and the per-kind counts (W1/W2 bits 0-15) of lights 0-7.
void ffeBuildLightKinds(GlContext* gc, FfeVertexState* s);
// The lights of the GL changed-lights mask, added, removed or re-kinded;
// keyChanged only when the counts changed.
void ffeUpdateLightTypeKey(GlContext* gc, FfeVertexState* s);
// W0 bits 18-27 from the light model, face culling and colour material. The
// back end names the GL changes that call it in `parts`; every part is
// rebuilt from the current state whatever it names.
void ffeUpdateColorMaterialKey(GlContext* gc, FfeVertexState* s, uint32_t parts);
// Clears the lighting part of the key; W2 bit 25 takes the colour-sum enable.
void ffeResetLightingKey(GlContext* gc, FfeVertexState* s);
// With lighting off, W2 bit 25 follows the colour-sum enable (the program
// passes the vertex's secondary colour through); with lighting on the
// lighting code writes the secondary colour and the bit stays clear.
void ffeUpdateColorSumKey(GlContext* gc, FfeVertexState* s);
// Lighting on: colour material, light kinds, W0 bit 31, the GL changed-lights
// mask cleared; off: the reset.
void ffeUpdateLightingKey(GlContext* gc, FfeVertexState* s);
// W5 bit 13+unit: the unit has an enabled texture target (unit 0 also in
// feedback mode with a textured feedback type).
void ffeUpdateTexCoordKey(GlContext* gc, FfeVertexState* s, uint32_t unit);
// W5 bits 13-20 and the size fields from the units with an enabled texture
// target (an ATI fragment shader in force).
void ffeUpdateTexCoordOutputsFixed(GlContext* gc, FfeVertexState* s);
// The same from a mask of units (bit u: unit u), an ARB fragment program's
// texture-coordinate inputs: W5 bit 13+u set and size field 4 for each unit
// in the mask, bit cleared and field 0 for the others.
void ffeUpdateTexCoordOutputsProgram(GlContext* gc, FfeVertexState* s, uint32_t unitMask);
// The same from the texture-coordinate sets the GLSL program in use reads in
// its fragment stage.
void ffeUpdateTexCoordOutputsGlsl(GlContext* gc, FfeVertexState* s);
// From the fragment inputs of the GLSL program in use: W2 bit 25 (the
// secondary colour is passed through) and W0 bit 30 (the fog coordinate is
// written).
void ffeUpdateFragmentInputKey(GlContext* gc, FfeVertexState* s);
// The size fields of units 0-7 from the component counts of the draw's
// texture-coordinate elements (attributes 8-15); keyChanged when one changed.
void ffeUpdateAttributeMapKey(GlContext* gc, FfeVertexState* s);
// W1 bit 30: the draw's primitive is GL_POINTS or the polygon mode GL_POINT.
void ffeUpdatePointModeKey(GlContext* gc, FfeVertexState* s);
// The eleven-bit generation field of a unit. changeFlags 0x20-0x100: the
// enable of S, T, R, Q changed; 0x200-0x1000: their mode changed.
void ffeUpdateTexGenKey(GlContext* gc, FfeVertexState* s, uint32_t unit, uint32_t changeFlags);
uint32_t ffeTexGenField(const FfeVertexKey* key, uint32_t unit);
// W1 bit 27+unit (units 0-2) or W2 bit 26+unit-3 (units 3-7): the unit's
// texture matrix is not the identity.
void ffeUpdateTextureMatrixKey(GlContext* gc, FfeVertexState* s, uint32_t unit);
// The units of the mask hand on the coordinate sets a draw gives as they
// are (output on with four components, no generation, the identity texture
// matrix); the other units output none.
void ffeSetPassThroughCoordinates(FfeVertexState* s, uint32_t unitMask);
// W1 bit 31 (with flag bit 28: the distance attenuation is not (1, 0, 0)).
void ffeUpdatePointSizeKey(GlContext* gc, FfeVertexState* s, uint32_t flags);
// W6 bit 0 follows GL_POLYGON_OFFSET_LINE when the adapter's profile
// applies the depth offset in the vertex program (feature bit 24).
void ffeUpdateDepthOffsetKey(GlContext* gc, FfeVertexState* s);

}  // namespace zticd
