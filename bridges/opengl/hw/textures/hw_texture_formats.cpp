// The texture format choice and the adapter's format table.
#include "hw/textures/hw_texture_formats.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "chip/cil_views.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

// Turns a GL internal format into a TextureFormatInfo id, and an id into the chip's format code.
// hwChooseTextureFormat does the first step by scanning kChoices, except for GL_DEPTH_COMPONENT,
// which follows the depth view the context has at that moment. The second step indexes this table
// by id, either directly or through an adapter's pointer. For example, GL_LUMINANCE8 without
// mipmap generation gives id 11, and entry 11 is code 89. Position is the key, so inserting or
// removing an entry shifts the codes of the ids after it. Ids can share a code (55 and 56 both
// hold 70), so a code does not lead back to one id.
const uint32_t hwTextureFormatTable[kHwFormatTableEntries] = {
    65, 0,   0,   121, 0,   0,   0,   122,  // 0-7
    0,  0,   123, 89,  0,   0,   91,  0,    // 8-15
    0,  0,   124, 0,   0,   125, 126, 0,    // 16-23
    0,  127, 0,   0,   0,   123, 0,   0,    // 24-31
    53, 92,  117, 0,   0,   120, 0,   0,    // 32-39
    0,  0,   0,   0,   82,  85,  84,  80,   // 40-47
    11, 81,  88,  55,  45,  144, 40,  70,   // 48-55
    70, 72,  74,  0,   149, 1,   5,   9,    // 56-63
    15, 76,  77,  78,  79,  28,  31,  3,    // 64-71
    4,  12,  14,  30,  32,  7,   8,   10,   // 72-79
    2,  29,  71,  71,  73,  75,  67,  6,    // 80-87
    26, 24,  132, 61,  56,  54,  41,  64,   // 88-95
    62, 59,  57,  43,  42,  49,  35,  34,   // 96-103
    16, 52,  50,  38,  36,  18,  17,  20,   // 104-111
};

// A result of 0 covers both an id out of range and an id whose entry is 0, so callers cannot tell
// the two apart.
uint32_t hwFormatTableEntry(uint32_t formatId) {
  return formatId < kHwFormatTableEntries ? hwTextureFormatTable[formatId] : 0;
}

// A null adapter or a null table gives 0. The bound checked is kHwFormatTableEntries, not a length
// kept with the table, so a table attached to an adapter must hold at least 112 entries.
uint32_t hwAdapterFormatEntry(const AdapterInfo* info, uint32_t formatId) {
  const auto* table = info ? static_cast<const uint32_t*>(info->textureFormatTable) : nullptr;
  if (!table || formatId >= kHwFormatTableEntries) return 0;
  return table[formatId];
}

// Null for other classes fits hwAdapterFormatEntry, which answers 0 for each id when the adapter's
// table is null.
const uint32_t* hwFormatTableOfChipClass(uint32_t chipClass) {
  return chipClass == 13 || chipClass == 14 || chipClass == 16 ? hwTextureFormatTable : nullptr;
}

namespace {

// Compressed formats named by value.
constexpr uint32_t kDxt1Rgb = 0x83F0;
// Stored under the same chip code as kDxt1Rgb (70), but kept as a separate id. With mipmap
// generation on, this one becomes id 46 and the RGB one id 44.
constexpr uint32_t kDxt1Rgba = 0x83F1;
constexpr uint32_t kDxt3 = 0x83F2;
constexpr uint32_t kDxt5 = 0x83F3;
constexpr uint32_t kSrgbDxt1 = 0x8C4C;
constexpr uint32_t kSrgbAlphaDxt1 = 0x8C4D;
constexpr uint32_t kSrgbAlphaDxt3 = 0x8C4E;
constexpr uint32_t kSrgbAlphaDxt5 = 0x8C4F;
constexpr uint32_t kLatc1 = 0x8C70;
// The signed compressed formats switch to id 70 when mipmaps are generated, where the unsigned
// kLatc1 and kLatc2 switch to 69.
constexpr uint32_t kSignedLatc1 = 0x8C71;
constexpr uint32_t kLatc2 = 0x8C72;
constexpr uint32_t kSignedLatc2 = 0x8C73;
constexpr uint32_t kWindowColor = 0xAFFFF;

// Entry 69 of the chip table is code 28.
constexpr uint32_t kIdRgba8 = 69;

// One internal format: its id, and its id with GL_GENERATE_MIPMAP on.
struct Choice {
  // Compared for exact equality. Besides GL enums it holds the plain component counts 1 and 2.
  uint32_t internalFormat;
  // A byte is enough because valid ids stop at 111.
  uint8_t id;
  // Equal to id where generation needs no other storage. Compressed rows always differ: kDxt5 is
  // stored as 58, but as 69 with generation on, so the texture is then not held in the compressed
  // format requested.
  uint8_t mipmapId;
};

// The first matching row wins, so a format should appear once; otherwise row order is free.
// Formats with no row, such as GL_RGBA8 or the component count 4, get kIdRgba8.
constexpr Choice kChoices[] = {
    {1, 11, 69}, {GL_LUMINANCE, 11, 69}, {GL_LUMINANCE4, 11, 69}, {GL_LUMINANCE8, 11, 69},
    {2, 34, 69}, {GL_LUMINANCE_ALPHA, 34, 69}, {GL_LUMINANCE6_ALPHA2, 34, 69}, {GL_LUMINANCE8_ALPHA8, 34, 69},
    {GL_STENCIL_INDEX, 90, 90}, {GL_STENCIL_INDEX1, 90, 90}, {GL_STENCIL_INDEX4, 90, 90},
    {GL_STENCIL_INDEX8, 90, 90}, {GL_STENCIL_INDEX16, 90, 90},
    {GL_DEPTH_COMPONENT24, 52, 52},
    {GL_ALPHA, 0, 0}, {GL_ALPHA4, 0, 0}, {GL_ALPHA8, 0, 0},
    {GL_R3_G3_B2, 44, 44}, {GL_RGB4, 44, 44}, {GL_RGB5, 44, 44}, {GL_RGB565, 44, 44},
    {GL_ALPHA12, 3, 3}, {GL_ALPHA16, 3, 3},
    {GL_LUMINANCE12, 14, 69}, {GL_LUMINANCE16, 14, 69},
    {GL_LUMINANCE4_ALPHA4, 33, 69},
    {GL_LUMINANCE12_ALPHA4, 37, 69}, {GL_LUMINANCE12_ALPHA12, 37, 69}, {GL_LUMINANCE16_ALPHA16, 37, 69},
    {GL_INTENSITY, 22, 69}, {GL_INTENSITY4, 22, 69}, {GL_INTENSITY8, 22, 69},
    {GL_INTENSITY12, 25, 48}, {GL_INTENSITY16, 25, 48},
    {GL_RGBA2, 45, 45}, {GL_RGBA4, 45, 45},
    {GL_RGB5_A1, 46, 46},
    {GL_RGB10_A2, 89, 89},
    {GL_RGBA12, 48, 48}, {GL_RGBA16, 48, 48},
    {GL_DEPTH_COMPONENT16, 51, 51},
    {GL_DEPTH_COMPONENT32, 54, 54}, {GL_DEPTH_COMPONENT32F, 54, 54},
    {GL_R8, 91, 91}, {GL_R16, 92, 92}, {GL_RG8, 101, 101}, {GL_RG16, 102, 102},
    {GL_R16F, 93, 93}, {GL_R32F, 94, 94}, {GL_RG16F, 103, 103}, {GL_RG32F, 104, 104},
    {GL_R8I, 95, 95}, {GL_R8UI, 96, 96}, {GL_R16I, 97, 97}, {GL_R16UI, 98, 98},
    {GL_R32I, 99, 99}, {GL_R32UI, 100, 100},
    {GL_RG8I, 105, 105}, {GL_RG8UI, 106, 106}, {GL_RG16I, 107, 107}, {GL_RG16UI, 108, 108},
    {GL_RG32I, 109, 109}, {GL_RG32UI, 110, 110},
    {0x83A0, 55, 44}, {0x83A1, 55, 44}, {kDxt1Rgb, 55, 44},
    {0x83A2, 58, 69}, {0x83A5, 58, 69}, {kDxt5, 58, 69},
    {0x83A3, 61, 69}, {kLatc1, 61, 69},
    {0x83A4, 63, 69}, {kLatc2, 63, 69},
    {0x83A6, 57, 46}, {kDxt3, 57, 46},
    {kDxt1Rgba, 56, 46},
    {GL_DEPTH_STENCIL, 60, 60}, {GL_DEPTH24_STENCIL8, 60, 60},
    {GL_RGBA32F, 80, 80}, {GL_LUMINANCE_ALPHA32F_ARB, 80, 80},
    {GL_RGB32F, 87, 87},
    {GL_ALPHA32F_ARB, 10, 80}, {GL_INTENSITY32F_ARB, 32, 80}, {GL_LUMINANCE32F_ARB, 21, 80},
    {GL_RGBA16F, 79, 79}, {GL_RGB16F, 79, 79}, {GL_LUMINANCE_ALPHA16F_ARB, 79, 79},
    {GL_ALPHA16F_ARB, 10, 79}, {GL_INTENSITY16F_ARB, 32, 79}, {GL_LUMINANCE16F_ARB, 21, 79},
    {GL_R11F_G11F_B10F, 88, 88},
    {GL_RGB9_E5, 86, 69},
    {GL_SRGB, 81, 69}, {GL_SRGB8, 81, 69}, {GL_SRGB_ALPHA, 81, 69}, {GL_SRGB8_ALPHA8, 81, 69},
    {GL_SLUMINANCE_ALPHA, 81, 69}, {GL_SLUMINANCE8_ALPHA8, 81, 69}, {GL_SLUMINANCE, 81, 69},
    {GL_SLUMINANCE8, 81, 69},
    {kSrgbDxt1, 82, 44}, {kSrgbAlphaDxt1, 83, 46}, {kSrgbAlphaDxt3, 84, 46}, {kSrgbAlphaDxt5, 85, 69},
    {kSignedLatc1, 62, 70}, {kSignedLatc2, 64, 70},
    {GL_DEPTH32F_STENCIL8, 111, 111},
    {GL_RGBA32UI, 71, 71}, {GL_ALPHA32UI_EXT, 71, 71}, {GL_INTENSITY32UI_EXT, 71, 71},
    {GL_LUMINANCE32UI_EXT, 71, 71}, {GL_LUMINANCE_ALPHA32UI_EXT, 71, 71},
    {GL_RGB32UI, 77, 77},
    {GL_RGBA16UI, 73, 73}, {GL_RGB16UI, 73, 73}, {GL_ALPHA16UI_EXT, 73, 73}, {GL_INTENSITY16UI_EXT, 73, 73},
    {GL_LUMINANCE16UI_EXT, 73, 73}, {GL_LUMINANCE_ALPHA16UI_EXT, 73, 73},
    {GL_RGBA8UI, 75, 75}, {GL_RGB8UI, 75, 75}, {GL_ALPHA8UI_EXT, 75, 75}, {GL_INTENSITY8UI_EXT, 75, 75},
    {GL_LUMINANCE8UI_EXT, 75, 75}, {GL_LUMINANCE_ALPHA8UI_EXT, 75, 75},
    {GL_RGBA32I, 72, 72}, {GL_ALPHA32I_EXT, 72, 72}, {GL_INTENSITY32I_EXT, 72, 72},
    {GL_LUMINANCE32I_EXT, 72, 72}, {GL_LUMINANCE_ALPHA32I_EXT, 72, 72},
    {GL_RGB32I, 78, 78},
    {GL_RGBA16I, 74, 74}, {GL_RGB16I, 74, 74}, {GL_ALPHA16I_EXT, 74, 74}, {GL_INTENSITY16I_EXT, 74, 74},
    {GL_LUMINANCE16I_EXT, 74, 74}, {GL_LUMINANCE_ALPHA16I_EXT, 74, 74},
    {GL_RGBA8I, 76, 76}, {GL_RGB8I, 76, 76}, {GL_ALPHA8I_EXT, 76, 76}, {GL_INTENSITY8I_EXT, 76, 76},
    {GL_LUMINANCE8I_EXT, 76, 76}, {GL_LUMINANCE_ALPHA8I_EXT, 76, 76},
    {GL_COMPRESSED_RED_RGTC1, 65, 69}, {GL_COMPRESSED_SIGNED_RED_RGTC1, 66, 70},
    {GL_COMPRESSED_RG_RGTC2, 67, 69}, {GL_COMPRESSED_SIGNED_RG_RGTC2, 68, 70},
    {kWindowColor, 47, 47},
};

// GL_DEPTH_COMPONENT takes the layout of the depth buffer the context
// renders into.
uint32_t depthComponentId(GlContext* gc) {
  // A null context, a missing hardware context and an unbound depth view all end at the same
  // default, id 52.
  const HwContext* hw = gc ? gc->hw.device.hwContext : nullptr;
  const CilViewDesc* depth = hw ? hw->depthStencilView : nullptr;
  if (!depth) return 52;
  // These cases are chip codes, not ids, and invert the format table: code 40 gives id 54, whose
  // entry is 40 again. If those table entries change, this switch must change with them.
  switch (depth->format) {
    case 40: return 54;
    case 55: return 51;
    default: return 52;  // 45, 149 and any other depth layout: D24
  }
}

}  // namespace

// The id for GL_DEPTH_COMPONENT can differ between calls as the bound depth view changes; other
// formats depend only on the arguments.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t generateMipmap, uint32_t) {
  // Has to run before the scan: kChoices has no row for this format, so it would otherwise come
  // out as a colour id. generateMipmap plays no part here.
  if (internalFormat == GL_DEPTH_COMPONENT) return depthComponentId(gc);
  for (const Choice& c : kChoices)
    if (c.internalFormat == internalFormat) return generateMipmap ? c.mipmapId : c.id;
  // An unknown format is not reported: the result is a usable id, never kHwNoFormat.
  return kIdRgba8;
}

}  // namespace zticd
