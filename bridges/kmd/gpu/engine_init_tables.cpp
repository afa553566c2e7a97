// Constant content of the engine initialisation: state-block sizes, the
// 3D default-state values, the chip-16 fix-up, and the built-in shader
// programs and constant tables of the shader area.
//
// The shader programs and most constant tables are placeholders: each has
// its final size and its known leading words; the rest is zero until the
// chip's shader instruction words are filled in. The names say so. The
// programs that are filled in are compiled from token programs under
// tools/shadergen/kernel (kernel_programs.inc).
#include <array>
#include <cstring>
#include <initializer_list>

#include "adapter/adapter_context.h"
#include "gpu/engine_init.h"

namespace {

// A table of N dwords that starts with the given words, zero after them.
template <size_t N>
constexpr std::array<uint32_t, N> leading(std::initializer_list<uint32_t> first) {
  std::array<uint32_t, N> t{};
  size_t i = 0;
  for (uint32_t w : first) t[i++] = w;
  return t;
}

constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kFloat60 = 0x42700000;
constexpr uint32_t kFloat255 = 0x437F0000;
constexpr uint32_t kFloatHalf = 0x3F000000;
constexpr uint32_t kFloatInverse255 = 0x3B808081;  // 1 / 255

// Chip 14's plain copy: its blit has no input fetch, so its copy must
// sample the source itself; the compiler's shortest sampling copy (16
// dwords) does not fit the 4-dword block, and it is not filled in yet.
constexpr auto kPlaceholderChip14Copy = leading<4>({});
constexpr auto kPlaceholderConstants512 = leading<104>({512, 410, 17, 14, 32, 32, 0, 0, kFloat60});
// No user of 1024 and 4672 is known.
constexpr auto kPlaceholderProgram1024 = leading<44>({});
constexpr auto kPlaceholderConstants2688 = leading<96>({512, 410, 17, 14, 32, 32, 2, 3});
// The 3D GDI operations' constants: words 0-3 take the blit's colour (the
// colour key, the constant alpha or the ClearType colour) and words 28-31
// the ClearType blend colour; between them the byte masks, shifts and
// factors the ClearType blend through a gamma table reads (see
// tools/shadergen/kernel/3648_cleartype_gamma_blend.txt).
constexpr auto kConstants3328 = leading<32>({0, 0, 0, 0,                          // colour
                                             0xFF, 0, 4, 0,                       // byte 0
                                             0xFF00, 8, 8, 4,                     // byte 1
                                             0xFF0000, 16, 3, 0,                  // byte 2
                                             0xFF000000, 24, 0, 0,                // byte 3
                                             kFloat255, kFloatHalf, kFloatInverse255, kFloatOne,
                                             0, 0, 0, 0,
                                             0, 0, 0, 0});                        // blend colour
constexpr auto kConstants3392 =
    leading<12>({0, 0, 0, 0, kFloat255, kFloatOne, 0, 255, 1, 0x7FFFFF, 0, 0xFFFFFFFF});
constexpr auto kPlaceholderProgram4672 = leading<248>({});
constexpr auto kPlaceholderConstants4992 = leading<104>({1, 0, 1, 2, 3, 4, 8, 16, 24, kFloat255});


#define ZT_TABLE(offset, array) {offset, static_cast<uint32_t>(array.size()), array.data()}
#define ZT_WORDS(offset, words) {offset, static_cast<uint32_t>(sizeof(words) / 4), words}

// The programs compiled from their token programs by ztshadergen: the
// blits' vertex program (dword 64), the present's plain copy (128), its
// colour-keyed copy (dword 192; a keyed blit writes its key's literal loads
// over dwords 0-7, 26-29 and 38-39, two dwords later on Korvu, whose
// program has its words one word later) and its linear-to-sRGB copy (384),
// the packed-pixel present's passes for two-part grey monitors (640) and
// for monitors of one part (832), through a float table (1088), with four
// outputs (1280) and interleaving neighbouring pixels (2816), the software
// cursor's blend over the screen (1152), and of the 3D GDI operations the colour-keyed copy that
// honours alpha (3136), the alpha blend (3264) and the two ClearType
// blends, without a gamma table (3456) and through one (3648).
#include "gpu/kernel_programs.inc"

}  // namespace

const uint16_t kStateBlockSizesFirst[kStateBlockCount] = {32, 16, 210, 189, 12, 16, 14, 22, 35, 18, 253,
                                                          85, 129, 158, 256, 1, 40, 228, 132, 128, 8, 5,
                                                          142, 224, 1, 1, 92, 2, 256, 38, 20, 1};
const uint16_t kStateBlockSizesFinal[kStateBlockCount] = {32, 16, 192, 189, 12, 16, 14, 22, 35, 18, 253,
                                                          85, 129, 158, 256, 133, 40, 228, 132, 128, 8, 5,
                                                          142, 224, 1, 1, 92, 2, 256, 38, 20, 1};
const uint16_t kStateBlockSizesChip14[kStateBlockCount] = {16, 16, 240, 189, 12, 16, 14, 22, 35, 1, 253,
                                                           85, 129, 158, 256, 1, 40, 228, 132, 128, 8, 5,
                                                           142, 224, 1, 1, 92, 1, 256, 33, 20, 1};

const uint32_t kChip16Rev0Fixup[16] = {0x25016830, 0, 0x503FC0, 0x25006804, 0xFFFFFFFF, 0x11CC2600, 0, 0x2004,
                                       0x14000004, 0, 0, 0, 0, 0, 0, 0};

// Placeholder beyond its first five words.
const uint32_t kBlock19Defaults[128] = {0x080000C0, 0x080000C0, 0x080000C0, 0x080000C0, 0x100000C0};

const ZtgmBuiltinTable kBuiltinTables[kBuiltinTableCount] = {
    ZT_WORDS(64, kBlitVertexProgram),             ZT_WORDS(128, kPlainCopyProgram),
    ZT_WORDS(192, kColourKeyProgram),             ZT_WORDS(384, kSrgbEncodeProgram),
    ZT_TABLE(512, kPlaceholderConstants512),      ZT_WORDS(640, kPackedGreyPairProgram),
    ZT_WORDS(832, kPackedSingleProgram),          ZT_TABLE(1024, kPlaceholderProgram1024),
    ZT_WORDS(1088, kPackedRotatedFloatProgram),   ZT_WORDS(1152, kCursorBlendProgram),
    ZT_WORDS(1280, kPackedFourPartsProgram),      ZT_TABLE(2688, kPlaceholderConstants2688),
    ZT_WORDS(2816, kPackedInterleaveProgram),      ZT_WORDS(3136, kColourKeyAlphaProgram),
    ZT_WORDS(3264, kAlphaBlendProgram),           ZT_TABLE(3328, kConstants3328),
    ZT_TABLE(3392, kConstants3392),               ZT_WORDS(3456, kClearTypeBlendProgram),
    ZT_WORDS(3648, kClearTypeGammaBlendProgram),  ZT_TABLE(4672, kPlaceholderProgram4672),
    ZT_TABLE(4992, kPlaceholderConstants4992),
};

// Chip 14 has the same layout with program words of its own: its own
// colour-keyed copy and ClearType blend (which samples both textures, chip
// 14's blit fetching none); the rest it shares with the tables above until
// those are filled in.
const ZtgmBuiltinTable kBuiltinTablesChip14[kBuiltinTableCount] = {
    ZT_WORDS(64, kBlitVertexProgram),             ZT_TABLE(128, kPlaceholderChip14Copy),
    ZT_WORDS(192, kColourKeyProgramChip14),       ZT_WORDS(384, kSrgbEncodeProgram),
    ZT_TABLE(512, kPlaceholderConstants512),      ZT_WORDS(640, kPackedGreyPairProgram),
    ZT_WORDS(832, kPackedSingleProgram),          ZT_TABLE(1024, kPlaceholderProgram1024),
    ZT_WORDS(1088, kPackedRotatedFloatProgram),   ZT_WORDS(1152, kCursorBlendProgram),
    ZT_WORDS(1280, kPackedFourPartsProgram),      ZT_TABLE(2688, kPlaceholderConstants2688),
    ZT_WORDS(2816, kPackedInterleaveProgram),      ZT_WORDS(3136, kColourKeyAlphaProgram),
    ZT_WORDS(3264, kAlphaBlendProgram),           ZT_TABLE(3328, kConstants3328),
    ZT_TABLE(3392, kConstants3392),               ZT_WORDS(3456, kClearTypeBlendProgramChip14),
    ZT_WORDS(3648, kClearTypeGammaBlendProgram),  ZT_TABLE(4672, kPlaceholderProgram4672),
    ZT_TABLE(4992, kPlaceholderConstants4992),
};

// The 3D default state: the values known so far, every other register 0.
void ZtgmBuildDefaultStateSlot(AdapterContext* adapter, uint32_t* slot, uint32_t a) {
  const uint16_t* table = adapter->engineInit.stateBlockTable;
  auto block = [&](uint32_t k) { return ZtgmGetStateBlock(slot, table, k); };
  const ZtgmGartBufferSet& buffers = adapter->gartBuffers;

  uint32_t* b0 = block(0);
  b0[0] = 0x3C;
  b0[3] = static_cast<uint32_t>(buffers.fencePage3Physical);

  uint32_t* b3 = block(3);
  for (uint32_t i = 64; i < 80; ++i) b3[i] = 0;
  for (uint32_t i = 80; i < 96; ++i) b3[i] = kFloatOne;
  b3[162] = 0x7F000000;
  b3[188] = 0x1FFF1FFF;

  uint32_t* b10 = block(10);
  for (uint32_t i = 185; i <= 191; ++i) b10[i] = 0xE4E4E4E4;
  b10[193] = 0xE4E4E4E4;
  b10[233] = buffers.shaderBase;
  // Per nibble k of a: word 224 holds (nibble - 1), or 1, 0, 2, 2 for a
  // zero nibble; word 226 holds 1 for a non-zero nibble, else 2.
  static const uint32_t kZeroNibble[4] = {1, 0, 2, 2};
  uint32_t w224 = 0, w226 = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t nibble = (a >> (4 * k)) & 0xF;
    w224 |= ((nibble ? nibble - 1 : kZeroNibble[k]) & 3) << (2 * k);
    w226 |= (nibble ? 1u : 2u) << (2 * k);
  }
  b10[224] = w224;
  b10[226] = w226;

  uint32_t* b17 = block(17);
  b17[0] = 0;
  b17[1] = 0x08140401;

  std::memcpy(block(19), kBlock19Defaults, sizeof(kBlock19Defaults));

  uint32_t* b22 = block(22);
  b22[130] &= ~0xFu;
  b22[131] = 0x2E415C82;

  block(26)[1] = 0xFFFFFFFF;
}
