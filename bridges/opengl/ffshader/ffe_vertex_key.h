// The key of the generated fixed-function vertex program: the builders that
// turn GL state values into the bits of the seven key words, and the light
// bookkeeping they share with the constant upload.
#pragma once

#include <cstdint>

#include "ffshader/ffe_shader_cache.h"

namespace zticd {

// The context's fixed-function vertex record: the cache (which holds the
// current key) and the per-light bookkeeping.
struct FfeVertexState {
  FfeShaderCache cache;
  uint8_t keyChanged;
  uint32_t specularLightMask;  // bit i: light i has a non-zero specular colour
  uint32_t lightKind[32];      // bit 0 positional, bit 1 spot, bit 2 specular
  int32_t lightSlot[32];       // constant slot light i last received; -1 none
  uint32_t activeLightMask;    // bit i: light i is enabled and contributes
};

// One light's GL values as the light builders read them.
struct FfeLightValues {
  uint8_t enabled;
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float position[4];
  float spotCutoff;  // degrees; 180 = no spot
};

// Colour-material and light-model values (GL enums as GL defines them).
struct FfeLightModelValues {
  uint8_t localViewer;
  uint8_t twoSided;
  uint8_t cullEnable;
  uint32_t cullMode;      // GL_FRONT, GL_BACK, GL_FRONT_AND_BACK
  uint32_t colorControl;  // GL_SINGLE_COLOR or GL_SEPARATE_SPECULAR_COLOR
  uint8_t colorMaterialEnable;
  uint32_t colorMaterialFace;
  uint32_t colorMaterialMode;
};

// Clears the key and the light bookkeeping to the state of a new context
// (light 0 is white and directional: kind 4).
void ffeResetVertexKeyState(FfeVertexState* s);

// W0 bits 28-29: 1 for GL_FOG_COORDINATE, 2 otherwise.
void ffeUpdateFogSourceKey(FfeVertexState* s, uint32_t fogSource);
// Light kinds, masks and the per-kind counts (W1/W2 bits 0-15) of lights 0-7.
void ffeBuildLightKinds(FfeVertexState* s, const FfeLightValues lights[8]);
// W0 bits 18-27 from the light model and colour material.
void ffeUpdateColorMaterialKey(FfeVertexState* s, const FfeLightModelValues* m);
// Clears the lighting part of the key; W2 bit 25 takes the colour-sum enable.
void ffeResetLightingKey(FfeVertexState* s, bool colorSum);
// Lighting on: colour material, light kinds, W0 bit 31; off: the reset.
void ffeUpdateLightingKey(FfeVertexState* s, bool lighting, bool colorSum,
                          const FfeLightModelValues* m, const FfeLightValues lights[8]);
// W1 bit 30: the draw's primitive is GL_POINTS or the polygon mode GL_POINT.
void ffeUpdatePointModeKey(FfeVertexState* s, uint32_t primitive, uint32_t polygonMode);
// The eleven-bit generation field of a unit. changeFlags 0x20-0x100: the
// enable of S, T, R, Q changed; 0x200-0x1000: their mode changed.
void ffeUpdateTexGenKey(FfeVertexState* s, uint32_t unit, uint32_t changeFlags,
                        const uint8_t enables[4], const uint32_t modes[4]);
uint32_t ffeTexGenField(const FfeVertexKey* key, uint32_t unit);
// W1 bit 27+unit (units 0-2) or W2 bit 26+unit-3 (units 3-7).
void ffeUpdateTextureMatrixKey(FfeVertexState* s, uint32_t unit, bool identity);
// W5 bits 13-20 and the size fields from the units the fragment stage reads.
void ffeUpdateTexCoordOutputs(FfeVertexState* s, uint32_t unitMask);

}  // namespace zticd
