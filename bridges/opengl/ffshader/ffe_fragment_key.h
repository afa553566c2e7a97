// The fixed-function fragment key: the compact description of the texture
// environments, colour sum, fog and colour clamp from which the pixel
// program generator builds a program and by which the pixel program cache
// finds one already built. The builders here rewrite fields of the key as
// GL state changes and raise the key-changed flag; they never write code.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;
struct TextureObject;

// 20 words, hashed and compared as one 80-byte block.
struct FfeFragmentKey {
  uint32_t control;      // 3-bit targets of units 0-7, colour sum, fog mode, clamp
  uint32_t coordinates;  // 3-bit coordinate counts of units 0-7
  uint32_t units[8][2];  // colour word, alpha word per unit
  uint32_t reserved[2];
};
static_assert(sizeof(FfeFragmentKey) == 80);

// Control word.
constexpr uint32_t kFfeKeyColorSum = 1u << 24;
constexpr uint32_t kFfeKeyFogShift = 25;
constexpr uint32_t kFfeKeyFogMask = 3u << kFfeKeyFogShift;
constexpr uint32_t kFfeKeyClamp = 1u << 27;
// Colour word: scales in bits 0-2 and 3-5, operation in 6-10, arguments at
// 11, 18 and 25. Alpha word: operation in 0-4, arguments at 5, 12 and 19,
// depth compare in bit 26.
constexpr uint32_t kFfeKeyDepthCompare = 1u << 26;
// Argument bits: source in 0-4, complement, alpha replicate.
constexpr uint32_t kFfeArgComplement = 0x20;
constexpr uint32_t kFfeArgAlphaReplicate = 0x40;

// Combiner operations (the Direct3D-9 texture-operation numbering where
// one exists).
enum FfeCombineOp : uint32_t {
  kFfeOpNone = 0,
  kFfeOpReplace = 2,
  kFfeOpModulate = 4,
  kFfeOpAdd = 7,
  kFfeOpAddSigned = 8,
  kFfeOpSubtract = 10,
  kFfeOpDecal = 13,
  kFfeOpDot3Rgb = 24,
  kFfeOpModulateAdd = 25,
  kFfeOpInterpolate = 26,
  kFfeOpModulateSignedAdd = 27,
  kFfeOpModulateSubtract = 28,
  kFfeOpDot3Rgba = 29,
  kFfeOpDot3RgbExt = 30,
  kFfeOpDot3RgbaExt = 31,
};

// Combiner sources.
enum FfeCombineSource : uint32_t {
  kFfeSrcPrimary = 0,
  kFfeSrcPrevious = 1,
  kFfeSrcTexture = 2,
  kFfeSrcConstant = 6,
  kFfeSrcTexture0 = 7,  // 7 to 14: GL_TEXTURE0 to GL_TEXTURE7
  kFfeSrcZero = 15,
  kFfeSrcOne = 16,
};

// Field access of a unit's words.
constexpr uint32_t ffeColorArg(uint32_t colorWord, uint32_t i) { return colorWord >> (11 + 7 * i) & 0x7F; }
constexpr uint32_t ffeAlphaArg(uint32_t alphaWord, uint32_t i) { return alphaWord >> (5 + 7 * i) & 0x7F; }
constexpr uint32_t ffeColorOp(uint32_t colorWord) { return colorWord >> 6 & 0x1F; }
constexpr uint32_t ffeAlphaOp(uint32_t alphaWord) { return alphaWord & 0x1F; }
constexpr uint32_t ffeRgbScale(uint32_t colorWord) { return colorWord & 7; }
constexpr uint32_t ffeAlphaScale(uint32_t colorWord) { return colorWord >> 3 & 7; }
constexpr uint32_t ffeUnitTarget(uint32_t control, uint32_t unit) { return control >> (3 * unit) & 7; }
constexpr uint32_t ffeUnitCoordinates(uint32_t coordinates, uint32_t unit) { return coordinates >> (3 * unit) & 7; }

// A texture-format handler: rewrites the unit's fields that its table names
// for a classic environment mode, keeping every other field.
using FfeTexEnvHandler = void (*)(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);

// The unit's change-word bits that ffeUpdateTexEnvKey reads.
constexpr uint32_t kFfeEnvFull = 1u << 13;
constexpr uint32_t kFfeEnvAlphaOp = 1u << 15;
constexpr uint32_t kFfeEnvColorOp = 1u << 16;
constexpr uint32_t kFfeEnvColorSource0 = 1u << 17;  // 17-19
constexpr uint32_t kFfeEnvAlphaSource0 = 1u << 20;  // 20-22
constexpr uint32_t kFfeEnvColorOperand0 = 1u << 23;  // 23-25
constexpr uint32_t kFfeEnvAlphaOperand0 = 1u << 26;  // 26-28
constexpr uint32_t kFfeEnvRgbScale = 1u << 29;
constexpr uint32_t kFfeEnvAlphaScale = 1u << 30;

// Refreshes unit 0-7 from its effective target and texture environment.
void ffeUpdateTextureUnitKey(uint32_t unit, HwContext* hw, GlContext* gc);
// Rewrites the unit's colour and alpha words for the change bits in `mask`;
// `texture` is the object on the unit's effective target (its handler serves
// the classic modes).
void ffeUpdateTexEnvKey(uint32_t unit, HwContext* hw, GlContext* gc, TextureObject* texture, uint32_t mask);
// Stores the handler for the base format of the texture's base level in its
// hardware part; a depth texture's by its depth-texture mode.
void ffeSetTextureFormatHandler(TextureObject* texture);
// Forgets the texture's handler (its format or depth mode may have changed).
void ffeResetTextureFormatHandler(TextureObject* texture);
// Sets the unit's depth-compare bit from the texture's compare mode.
void ffeUpdateDepthCompareKey(uint32_t unit, HwContext* hw, const TextureObject* texture);
// The colour-sum bit, the fog bits and the clamp bit.
void ffeUpdateSpecularKey(HwContext* hw, GlContext* gc);
void ffeUpdateFogKey(HwContext* hw, GlContext* gc);
void ffeUpdateClampKey(HwContext* hw, GlContext* gc);

void ffeTexEnvHandlerRgb(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);
void ffeTexEnvHandlerRgba(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);
void ffeTexEnvHandlerAlpha(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);
void ffeTexEnvHandlerLuminance(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);
void ffeTexEnvHandlerLuminanceAlpha(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);
void ffeTexEnvHandlerIntensity(FfeFragmentKey* key, uint32_t envMode, uint32_t unit);

}  // namespace zticd
