// The texture-format table: one constant record per storage layout of a
// texture level, renderbuffer or drawable buffer (ids 0-111), the all-zero
// record of levels without storage, the internal formats that select each
// layout, and the texel fetch functions the records point at.
#pragma once

#include <cstdint>

#include "context/records/texture_records.h"

namespace zticd {

// The do-nothing entry of three-pointer-and-three-word slots: the bordered
// fetch of the block-compressed layouts (they have no border). Returns at
// once and touches nothing.
void nopArgBytes24(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
                   uint8_t* texel);

// Channel slots of channelMask and channelBits; componentType has the first
// eight.
enum TextureChannel : int32_t {
  kTexRed = 0,
  kTexGreen,
  kTexBlue,
  kTexAlpha,
  kTexDepth,
  kTexStencil,
  kTexLuminance,
  kTexIntensity,
  kTexSharedExponent,
};

struct TextureFormatInfo {
  uint32_t id;
  uint32_t needsDecode;       // 1: block-compressed or shared-exponent texels
  uint32_t channelMask[9];    // descriptive only
  uint32_t channelBits[9];
  uint32_t componentType[8];  // GL_UNSIGNED_NORMALIZED, GL_FLOAT, GL_INT, GL_UNSIGNED_INT; 0 signed-normalised or absent
  uint32_t bitsPerTexel;      // per 4x4 block for the block layouts
  uint32_t baseFormat;
  uint32_t pixelType;
  uint32_t elementBytes;      // also the row alignment of the level's storage
  TexelFetchFn fetch2D;
  TexelFetchFn fetch2DBorder;
  TexelFetchFn fetch3D;
  TexelFetchFn fetch3DBorder;
};
static_assert(sizeof(TextureFormatInfo) == 32 * 4 + 4 * sizeof(void*), "32 words and four fetch pointers");

constexpr int32_t kTextureFormatCount = 112;
extern const TextureFormatInfo textureFormatTable[];  // kTextureFormatCount records
extern const TextureFormatInfo emptyTextureFormat;

// The internal format of the window pixel format's 32-bit colour buffer.
constexpr uint32_t kTexInternalWindowColor = 0xAFFFF;

// The id that stores images of an internal format, with the substitute flag
// clear or set; every internal format the table does not name gives 69.
// GL_DEPTH_COMPONENT gives 52 here: the back end's chooser picks its id by
// the drawable's depth buffer.
int32_t pxTextureFormatId(uint32_t internalFormat, bool substitute);

// The internal formats the mapping names, with their two ids.
struct TextureFormatChoice {
  uint32_t internalFormat;
  uint8_t id;
  uint8_t substituteId;
};
extern const TextureFormatChoice textureFormatChoices[];
extern const int32_t textureFormatChoiceCount;

// Fetch pointer of a level: 3D variants for 3D textures, bordered ones for
// levels with a border.
TexelFetchFn pxChooseTexelFetch(const TextureFormatInfo* info, int32_t targetKind, int32_t border);

// entry c = floor(255 x sRGB-decode(c / 255)).
extern const uint8_t srgbDecodeTable[256];

#define PX_TEXEL_FETCH(name)                                                                              \
  void name(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x, \
            uint8_t* texel)
#define PX_TEXEL_FAMILY(f) \
  PX_TEXEL_FETCH(pxTexel##f##_2D); PX_TEXEL_FETCH(pxTexel##f##_2DB); PX_TEXEL_FETCH(pxTexel##f##_3D); \
  PX_TEXEL_FETCH(pxTexel##f##_3DB)

PX_TEXEL_FAMILY(A8);
PX_TEXEL_FAMILY(L8);
PX_TEXEL_FAMILY(I8);
PX_TEXEL_FAMILY(A16);
PX_TEXEL_FAMILY(L16);
PX_TEXEL_FAMILY(I16);
PX_TEXEL_FAMILY(L4A4);
PX_TEXEL_FAMILY(L8A8);
PX_TEXEL_FAMILY(L16A16);
PX_TEXEL_FAMILY(RGB565);
PX_TEXEL_FAMILY(ARGB4444);
PX_TEXEL_FAMILY(ARGB1555);
PX_TEXEL_FAMILY(BGRA8);
PX_TEXEL_FAMILY(BGRX8);
PX_TEXEL_FAMILY(A2RGB10);
PX_TEXEL_FAMILY(RGBA8);
PX_TEXEL_FAMILY(SRGBA8);
PX_TEXEL_FAMILY(RGB9E5);
// The signed layout shares the bordered pair of RGBA8 (bytes copied as
// they are).
PX_TEXEL_FETCH(pxTexelRGBA8S_2D);
PX_TEXEL_FETCH(pxTexelRGBA8S_3D);

// Block layouts: plain 2D only.
PX_TEXEL_FETCH(pxTexelDXT1_2D);
PX_TEXEL_FETCH(pxTexelDXT1A_2D);
PX_TEXEL_FETCH(pxTexelDXT3_2D);
PX_TEXEL_FETCH(pxTexelDXT5_2D);
PX_TEXEL_FETCH(pxTexelLATC1_2D);
PX_TEXEL_FETCH(pxTexelLATC1S_2D);
PX_TEXEL_FETCH(pxTexelLATC2_2D);
PX_TEXEL_FETCH(pxTexelLATC2S_2D);
PX_TEXEL_FETCH(pxTexelRGTC1_2D);
PX_TEXEL_FETCH(pxTexelRGTC1S_2D);
PX_TEXEL_FETCH(pxTexelRGTC2_2D);
PX_TEXEL_FETCH(pxTexelRGTC2S_2D);
PX_TEXEL_FETCH(pxTexelSrgbDXT1_2D);
PX_TEXEL_FETCH(pxTexelSrgbDXT1A_2D);
PX_TEXEL_FETCH(pxTexelSrgbDXT3_2D);
PX_TEXEL_FETCH(pxTexelSrgbDXT5_2D);

#undef PX_TEXEL_FAMILY
#undef PX_TEXEL_FETCH

}  // namespace zticd
