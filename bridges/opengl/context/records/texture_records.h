// Records of the GL-side textures: the texture object with its per-face,
// per-level images, the sampler parameter block, and the per-unit state and
// bindings a context keeps for its 48 texture units.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct BufferObject;
struct TextureFormatInfo;  // the texture-format table's record (pixel path)

// Index of a texture target everywhere (bindings, working slots, defaults).
enum TextureTargetKind : int32_t {
  kTexture1D = 0,
  kTexture2D = 1,
  kTexture3D = 2,
  kTextureCubeMap = 3,
  kTextureRectangle = 4,
  kTexture1DArray = 5,
  kTexture2DArray = 6,
  kTextureBuffer = 7,
};
constexpr int kTextureKinds = 8;
constexpr int kTextureUnits = 48;
constexpr int kCubeMapFaces = 6;

struct TextureLevel;
struct TextureObject;

// Reads one texel at (z, y, x) of a level and writes it as four bytes red,
// green, blue, alpha; a level takes it from its format record.
using TexelFetchFn = void (*)(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y,
                              int32_t x, uint8_t* texel);

// The sampler state of an object; copied whole between an object and a
// unit's working slot.
struct TextureParams {
  uint32_t wrapS;
  uint32_t wrapT;
  uint32_t wrapR;
  uint32_t minFilter;
  uint32_t magFilter;
  float borderColor[4];
  float priority;
  float minLod;
  float maxLod;
  int32_t baseLevel;
  int32_t maxLevel;
  float maxAnisotropy;
  uint8_t generateMipmap;
  uint32_t depthTextureMode;
  uint32_t compareMode;
  uint32_t compareFunc;
  float compareFailValue;
  float lodBias;
};
static_assert(sizeof(TextureParams) == 21 * 4);

// One image of one face or layer at one level.
struct TextureLevel {
  uint8_t* storage;
  int32_t storageSize;
  uint8_t storageFromBackEnd;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t sliceTexels;
  int32_t innerWidth;
  int32_t innerHeight;
  int32_t innerDepth;
  float innerWidthF;
  float innerHeightF;
  float innerDepthF;
  int32_t log2Width;
  int32_t log2Height;
  int32_t log2Depth;
  int32_t updateBox[6];  // x0, x1, y0, y1, z0, z1
  int32_t border;
  int32_t layerCount;
  uint8_t compressed;
  int32_t compressedSize;
  uint32_t internalFormat;
  uint32_t baseFormat;
  uint32_t pendingFormat;
  uint32_t pendingType;
  const TextureFormatInfo* formatInfo;
  TexelFetchFn fetch;
  uint32_t generation;
};

struct GlContext;

// A user of a texture: a unit index or a framebuffer object. notify, when
// set, is called with (context, item) when the texture is freed.
struct TextureUserNode {
  uintptr_t item;
  void (*notify)(GlContext* gc, uintptr_t item);
  TextureUserNode* next;
};

// Bits of TextureObject::flags.
constexpr uint32_t kTextureDeletedWhileReferenced = 0x1;
constexpr uint32_t kTextureCompletenessKnown = 0x100;
constexpr uint32_t kTextureComplete = 0x200;

struct TextureObject {
  int32_t refCount;              // unit bindings and attachment points (named objects only)
  TextureUserNode* attachments;  // framebuffer objects the texture is attached to
  TextureUserNode* units;        // units the object has ever been bound on
  uint32_t changeStamp;
  uint32_t flags;
  void* hwTexture;
  void* swTexture;
  uint32_t name;
  int32_t targetKind;
  TextureParams params;
  TextureLevel** levels;  // faceCount arrays of levelCount records
  uint32_t storedLevels;
  int32_t effectiveMaxLevel;
  uint8_t baseLevelOnly;
  int32_t pbufferLevels;
  int32_t pbufferBuffer;  // -1 when none
  HANDLE pbufferDrawable;
  uint32_t pendingUnpackBuffer;
  uint32_t pendingUnpackOffset;
  int32_t imageFaces;
  int32_t faceCount;
  int32_t levelCount;
  BufferObject* buffer;
};

// Coordinate generation of one coordinate (S, T, R or Q).
struct TexGenCoord {
  uint32_t mode;
  float eyePlane[4];  // in eye space
  float objectPlane[4];
};

// A unit's working slot for one target: the bound name and the unit's copy
// of the bound object's parameters.
struct TextureUnitSlot {
  uint32_t boundName;
  TextureParams params;
};

struct TextureUnitState {
  TexGenCoord texGen[4];
  TextureUnitSlot slots[kTextureKinds];
  uint32_t envMode;
  float envColor[4];
  uint32_t combineRgb;
  uint32_t combineAlpha;
  uint32_t sources[6];   // 0 RGB, 0 alpha, 1 RGB, 1 alpha, 2 RGB, 2 alpha
  uint32_t operands[6];  // the same order
  float rgbScale;
  float alphaScale;
  uint8_t coordReplace;
  float lodBias;            // GL_TEXTURE_FILTER_CONTROL
  uint32_t effectiveTarget;  // kind + 1 chosen by state validation, 0 for none
};

struct TextureUnitBindings {
  TextureObject* objects[kTextureKinds];
  TextureObject* effectiveTexture;  // chosen by state validation
};

}  // namespace zticd
