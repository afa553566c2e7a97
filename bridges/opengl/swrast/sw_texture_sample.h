// Texture sampling of the software rasteriser: the per-unit routines chosen
// at validation, the level-of-detail record kept in each texture object,
// the filters with mipmap level selection, the texel routines with the wrap
// modes, and the texture environments that apply a texel to a fragment.
#pragma once

#include <cstdint>

#include "swrast/sw_context.h"

namespace zticd {

struct GlContext;
struct TextureObject;
struct TextureLevel;

// The sampler's record in a texture object (its software-record pointer).
struct TexLodRecord {
  float maxUsableLevel;
  float minRhoSquared;
  float maxRhoSquared;
  int32_t maxLevelNumber;
  float magMinBoundary;
};
static_assert(sizeof(TexLodRecord) == 20);

// b x (1/255 as a float), for every texel byte b.
extern const float byteToUnitTable[256];

// Fills the per-unit routine slots for units 0 to 7 and refreshes each bound
// texture's level-of-detail record.
void swChooseTextureRoutines(GlContext* gc);
// Frees the sampler's record of a texture object that goes.
void swReleaseTextureCopy(GlContext* gc, TextureObject* texture);

// Unit routines.
void swTexSampleSingleFilter(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                             int32_t unit);
void swTexSampleMinMag(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                       int32_t unit);
void swTexSampleMipmap(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                       int32_t unit);

// The level of detail of a minified fragment (rhoSquared above 1), before
// the bias.
float swTexLambda(float rhoSquared);

// Filters.
void swTexFilterNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel, int32_t unit);
void swTexFilterLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel, int32_t unit);
void swTexFilterNearestMipmapNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                     int32_t unit);
void swTexFilterLinearMipmapNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                    int32_t unit);
void swTexFilterNearestMipmapLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                    int32_t unit);
void swTexFilterLinearMipmapLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                   int32_t unit);

// Texel routines.
void swTexFetchNearest1D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);
void swTexFetchNearest2D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);
void swTexFetchNearest3D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);
void swTexFetchLinear1D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);
void swTexFetchLinear2D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);
void swTexFetchLinear3D(const TextureObject* t, const TextureLevel* level, const float* str, uint8_t* texel);

// The texel index of coordinate c (texel units) on an axis of n texels.
int32_t swTexNearestIndex(uint32_t wrap, float c, int32_t n);
// The two texel indices of a linear sample and the weight of the second.
void swTexLinearPair(uint32_t wrap, float c, int32_t n, int32_t* i0, int32_t* i1, float* weight);

// Level-of-detail routines.
float swTexRhoSquaredPolygon(GlContext* gc, const SwTexGradient* g, const float* strq, int32_t unit);
float swTexRhoSquaredLine(GlContext* gc, const SwVertex* a, const SwVertex* b, const float* strq, int32_t unit);
float swTexRhoSquaredZeroPolygon(GlContext* gc, const SwTexGradient* g, const float* strq, int32_t unit);
float swTexRhoSquaredZeroLine(GlContext* gc, const SwVertex* a, const SwVertex* b, const float* strq, int32_t unit);

// Textures one fragment of a point: projects every enabled unit's
// coordinates of the vertex, then runs each unit's routine on the colour
// with the primary colour and rhoSquared.
void swTexturePointFragment(GlContext* gc, const SwVertex* v, float* color, float rhoSquared);

// The same for one set of coordinates per unit (the raster position's, for
// the fragments of a pixel rectangle) and a table of unit routines.
void swTextureFragment(GlContext* gc, const float (*coords)[4], const SwTexUnitFn* routines, float* color,
                       float rhoSquared);

// The bytes of a texel the base format carries (bit k: byte k).
uint32_t swTexChannelsOf(uint32_t baseFormat);

// The texture environment routine of a mode and base format (the no-op body
// for pairs without one).
SwTexEnvFn swTexEnvFor(uint32_t mode, uint32_t baseFormat);
void swTexEnvCombine(GlContext* gc, float* color, const float* primary, const uint8_t* texel, int32_t unit);
// The texel of unit n for the current fragment, sampled by its
// magnification filter at its projected coordinates once per fragment.
const uint8_t* swTexCrossbarTexel(GlContext* gc, int32_t n);

}  // namespace zticd
