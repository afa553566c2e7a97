// The vertex constants the generated fixed-function programs read: the
// register map, the routines that copy and derive them from the GL state,
// and their dirty bookkeeping (one bit per register, and the groups of
// derived registers recomputed before a draw).
#pragma once

#include <cstdint>

#include "ffshader/ffe_shader_cache.h"

namespace zticd {

struct GlContext;

// Register bases (s = light slot 0-7, u = texture unit 0-7).
enum : uint32_t {
  kFfeRegModelView = 4,
  kFfeRegModelViewProjection = 8,
  kFfeRegNormalMatrix = 12,
  kFfeRegPointSize = 16,
  kFfeRegPointAttenuation = 17,
  kFfeRegLiterals = 18,
  kFfeRegFrontMaterial = 19,  // diffuse, specular, emission, ambient, shininess
  kFfeRegFrontAmbientProduct = 24,
  kFfeRegFrontBaseColor = 25,
  kFfeRegBackMaterial = 26,
  kFfeRegBackAmbientProduct = 31,
  kFfeRegBackBaseColor = 32,
  kFfeRegLightModelAmbient = 33,
  kFfeRegLightPosition = 34,
  kFfeRegLightAttenuation = 42,
  kFfeRegSpotDirection = 50,
  kFfeRegHalfVector = 58,
  kFfeRegLightProducts = 66,  // six groups of eight: 66, 74, 82, 90, 98, 106
  kFfeRegLightAmbient = 114,
  kFfeRegLightDiffuse = 122,
  kFfeRegLightSpecular = 130,
  kFfeRegEyePlanes = 138,     // S, T, R, Q at 138, 146, 154, 162
  kFfeRegObjectPlanes = 170,  // 170, 178, 186, 194
  kFfeRegTextureMatrices = 204,
  kFfeRegFog = 236,
  kFfeRegCurrentNormal = 237,
  kFfeRegCurrentColor = 238,
  kFfeRegCurrentSecondaryColor = 239,
  kFfeRegCurrentTexCoords = 240,
  kFfeRegDepthScale = 244,
};

// Bits of groupDirty.
enum : uint32_t {
  kFfeGroupModelViewProjection = 0x1,
  kFfeGroupFrontAmbientProduct = 0x2,
  kFfeGroupFrontBaseColor = 0x4,
  kFfeGroupBackAmbientProduct = 0x8,
  kFfeGroupBackBaseColor = 0x10,
  kFfeGroupLightProducts = 0x20,
  kFfeGroupNormalMatrix = 0x40,
};

void ffeUploadModelViewMatrix(GlContext* gc, FfeVertexState* s);
void ffeUploadPointParams(GlContext* gc, FfeVertexState* s, uint32_t flags);
void ffeUploadMaterialConstants(GlContext* gc, FfeVertexState* s, uint32_t flags);
void ffeUploadBackMaterialConstants(GlContext* gc, FfeVertexState* s, uint32_t flags);
void ffeUploadC33Vector(GlContext* gc, FfeVertexState* s);
// Light slots by kind and the per-light constants of the active lights.
void ffeUploadLightConstants(GlContext* gc, FfeVertexState* s);
void ffeUploadTexGenPlanes(GlContext* gc, FfeVertexState* s, uint32_t unit, uint32_t flags);
void ffeUploadTextureMatrix(GlContext* gc, FfeVertexState* s, uint32_t unit);
void ffeUploadFogLinearConstants(GlContext* gc, FfeVertexState* s);
void ffeUploadDepthScaleConstant(GlContext* gc, FfeVertexState* s);
void ffeUploadCurrentAttributes(GlContext* gc, FfeVertexState* s);
// The same for the constant-attribute bits 22-31 given in the layout of key word 5.
void ffeUploadCurrentAttributeBits(GlContext* gc, FfeVertexState* s, uint32_t keyWord5);
void ffeUploadDirtyConstants(GlContext* gc, FfeVertexState* s);
void ffeUploadAllConstants(GlContext* gc, FfeVertexState* s);

// The normalised direction and the half vector (with the viewer at
// infinity) of a light at eye-space position p.
void ffeComputeHalfVector(const float p[4], float direction[3], float half[3]);
// 1 / sqrt(x) from the bit-level estimate refined in single precision.
float ffeReciprocalSqrt(float x);

}  // namespace zticd
