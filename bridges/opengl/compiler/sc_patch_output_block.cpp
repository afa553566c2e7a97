// Pixel output block. The block is this system's alpha fade: the program's
// registers move up two vectors and the two vectors below them become new
// inputs, A (registers 0-3) and B (4-7). A pixel whose B.x equals register
// 11 (the fourth component of the program's first vector, once moved) keeps
// its colour: the pixel test of word 7 jumps past the block. Any other pixel
// gets its colour alpha multiplied by
//   saturate(1 + A.y * log2(A.x)),
// A.x being the fade's distance-like argument and A.y its (usually
// negative) slope per doubling. The constant registers 0-2 hold the table of
// powers of two (2, 4, 8, 1, 0.5, 0.25, 0.125) and zeros; their reads become
// literal loads, the 1.0 of the saturated add among them. The block's
// temporaries (template registers 8-32) go above the program's; the last
// word reads and writes the colour alpha, which the tracked register then
// names.
#include "compiler/sc_patch_output_block.h"

#include "compiler/sc_code_words.h"
#include "compiler/sc_patch_rebuild.h"
#include "compiler/stub_patch_emitters.h"

namespace zticd {

namespace {

constexpr uint32_t kScOutputBlockShortWords = 161;
constexpr uint32_t kUsageColour = 10;
constexpr uint32_t kChipWithLogarithm = 0x40000;
constexpr uint32_t kBlockShift = 8;          // two vectors of new inputs
constexpr uint32_t kFirstBlockTemporary = 8;
constexpr uint32_t kLastBlockTemporary = 32;
constexpr uint32_t kPixelTestWord = 7;
// B.x == r11: jump 154 words, to the end of the block.
constexpr ScCodeWord kPixelTest = scMakeWord(0x20082E04, 0x0030004D);
constexpr uint32_t kAlphaOffset = 11;  // the colour's alpha, once the outputs moved up two vectors
constexpr uint32_t kBlockTemporaryVectors = 8;
constexpr uint32_t kBlockInputs = 2;

// A move of constant register.component into register result.
constexpr ScCodeWord constantMove(uint32_t result, uint32_t reg, uint32_t component) {
  return scMakeWord(0x300 + reg + component * 1024, 0x00270015 + result * 128);
}
constexpr ScCodeWord log2Word(uint32_t result, uint32_t source) {
  return scMakeWord(0x200 + source, 0x00270001 + result * 128);
}
constexpr ScCodeWord saturated(ScCodeWord w) { return w | 0x40000000u; }

struct ShortBlock {
  ScCodeWord w[kScOutputBlockShortWords];
};
constexpr ShortBlock makeShortBlock() {
  ShortBlock b{};
  for (ScCodeWord& w : b.w) w = scWaitWord(0);
  for (uint32_t c = 0; c < 4; ++c) b.w[c] = constantMove(8 + c, 0, c);       // 2, 4, 8, 1
  for (uint32_t c = 0; c < 3; ++c) b.w[4 + c] = constantMove(12 + c, 1, c);  // 0.5, 0.25, 0.125
  // Word 7 stays a wait here: the pixel test is patched in.
  b.w[8] = constantMove(15, 1, 3);
  for (uint32_t c = 0; c < 4; ++c) b.w[9 + c] = constantMove(16 + c, 2, c);  // zeros
  b.w[13] = scWaitWord(4);
  b.w[14] = log2Word(20, 0);               // r20 = log2(A.x)
  b.w[16] = scMultiplyWord(21, 20, 1);     // r21 = r20 * A.y
  b.w[18] = saturated(scAddWord(21, 21, 11));  // r21 = sat(r21 + 1)
  b.w[20] = scWaitWord(5);
  b.w[160] = scMultiplyWord(22, 22, 21);   // alpha = alpha * r21 (alpha patched in)
  return b;
}
constexpr ShortBlock kShort = makeShortBlock();

// The powers-of-two table of constant registers 0-2, components 0-3.
constexpr uint32_t kShortConstants[12] = {0x40000000, 0x40800000, 0x41000000, 0x3F800000, 0x3F000000, 0x3E800000,
                                          0x3E000000, 0, 0, 0, 0, 0};

const ScMapEntry* colourOutput(const ScCompileState* s) {
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e)
    if ((s->outputMap.header.presence >> e & 1) && s->outputMap.entries[e] &&
        s->outputMap.entries[e]->component[0].usage == kUsageColour && s->outputMap.entries[e]->component[0].link >= 0)
      return s->outputMap.entries[e];
  return nullptr;
}

}  // namespace

int32_t scEmitPixelOutputBlock(ScFinalizeContext* context, ScCompileState* s, ScPatchContext* p, uint32_t slot) {
  if (s->options->chipType != kChipWithLogarithm) return scEmitPixelOutputBlockSeries(context, s, p, slot);
  const ScMapEntry* colour = colourOutput(s);
  // Without a colour output there is no alpha to fade.
  if (!colour) return 0;
  const uint32_t alpha = static_cast<uint32_t>(colour->component[0].link) + kAlphaOffset;
  const uint32_t oldTemps = p->tempCount * 4;
  ScCodeWord* code = scPatchCode(p);
  const uint32_t start = p->words;
  ScPatchWriter out = scPatchWriterAt(p, start);
  for (ScCodeWord w : kShort.w) out.put(w);
  if (out.overrun) return kScPatchOverrun;
  scRelocateRegisters(code, code + start, 0, oldTemps, kBlockShift, 0);
  scShiftOutputRegisters(s, 0, kBlockShift);
  ScCodeWord* block = code + start;
  // Relocated before the constants become literals: a literal's value
  // fills the low half, where bit 28 would read as an indexed access.
  scRelocateRegisters(block, block + kScOutputBlockShortWords, kFirstBlockTemporary, kLastBlockTemporary, oldTemps, 0);
  for (uint32_t i = 0; i < 12; ++i)
    scInlineConstant(block, block + kScOutputBlockShortWords, i / 4, i % 4, kShortConstants[i]);
  block[kPixelTestWord] = kPixelTest;
  ScCodeWord& last = block[kScOutputBlockShortWords - 1];
  last = scSetWordBits(scSetWordBits(last, kScWordSource0, 8, alpha), kScWordResult, 8, alpha);
  p->words = out.at;
  p->registerShift = kBlockShift;
  p->shiftBase = 0;
  p->inputCount += kBlockInputs;
  p->tempCount += kBlockTemporaryVectors;
  p->trackedIndex = start + kScOutputBlockShortWords;
  p->trackedRegister = alpha;
  return 0;
}

}  // namespace zticd
