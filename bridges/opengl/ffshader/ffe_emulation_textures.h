// The textures through which a hardware context emulates polygon stipple,
// line stipple and round points: their images, their creation at the first
// make-current, the stipple refreshes when the GL pattern changes and their
// release with the context.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;
struct HwContext;
struct HwResource;

constexpr uint32_t kFfePolygonStippleSize = 32;   // 32 x 32 texels
constexpr uint32_t kFfeLineStippleSize = 16;      // 16 x 1 texels
constexpr uint32_t kFfePointDiscSize = 64;        // 64 x 64 texels, 7 levels
constexpr uint32_t kFfePointDiscLevels = 7;
constexpr uint32_t kFfeStippleFormat = 89;        // chip format of both stipple textures
constexpr uint32_t kFfePointDiscFormat = 61;

// A stipple texture's copies, which its uploads take in turn: a new pattern
// goes into the next copy, never into one that draws still waiting for the
// chip sample. Copy 0 is the texture the first make-current created; the
// others are made when first taken. Before the turn comes round to copy 0
// again the chip is waited for. Each copy's last upload keeps its image and
// staging resource until the copy is written again (a blit the chip runs
// later still reads them).
constexpr uint32_t kFfeStippleCopies = 4;
struct FfeStippleCopies {
  HwResource* resource[kFfeStippleCopies];  // null until taken
  CilViewDesc* view[kFfeStippleCopies];
  uint8_t* image[kFfeStippleCopies];        // the last upload's texels, from the context's allocator
  void* stagingBlock[kFfeStippleCopies];    // its staging resource's record, null when none
  CilResource* staging[kFfeStippleCopies];
  uint32_t current;  // the copy the texture slot holds
  uint32_t pad;
};
static_assert(sizeof(FfeStippleCopies) == 168);

struct FfeEmulationTextureState {
  uint32_t stippleRows[32];  // the polygon-stipple rows last compared
  uint8_t texturesExist;     // the first make-current created them
  uint8_t pad[7];
  FfeStippleCopies polygonStippleCopies;
  FfeStippleCopies lineStippleCopies;
};
static_assert(sizeof(FfeEmulationTextureState) == 472);

// The images: one byte per texel, 0xFF inside the pattern or disc, 0 outside.
// The polygon stipple's 128 bytes in order, bit 7 of byte k at texel 8k;
// answers whether every bit is set.
bool ffeExpandPolygonStipple(const uint8_t pattern[128], uint8_t image[1024]);
// Bit i of the line pattern at texel i.
void ffeExpandLineStipple(uint16_t pattern, uint8_t image[16]);
// The disc of radius 31.5 around the centre of the 64 x 64 image.
void ffeBuildPointDiscImage(uint8_t image[4096]);

// First make-current, in this order; each false leaves its slot empty.
bool hwCreatePolygonStippleTexture(GlContext* gc, HwContext* hw);
bool hwCreateLineStippleTexture(GlContext* gc, HwContext* hw);
bool hwCreatePointDiscTexture(GlContext* gc, HwContext* hw);
// The three above once per context (the exists-flag set afterwards).
void hwCreateContextTextures(GlContext* gc, HwContext* hw);
// Draw validation, when the GL pattern's change bit is set. The polygon
// texture is uploaded only when a row changed; the solid-stipple flag of the
// HwContext follows the pattern.
void hwUpdatePolygonStippleTexture(GlContext* gc, HwContext* hw);
void hwUpdateLineStippleTexture(GlContext* gc, HwContext* hw);
// Context destruction: the three textures, then the glBitmap texture cache.
void hwFreeContextTextures(GlContext* gc, HwContext* hw);

}  // namespace zticd
