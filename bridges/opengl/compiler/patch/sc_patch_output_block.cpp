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
#include "compiler/patch/sc_patch_output_block.h"

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_patch_rebuild.h"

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

// The series form, for chips without the logarithm word: the same fade,
// with log2 x taken as e + ln m / ln 2 after the powers-of-two table has
// brought x = m * 2^e into [0.75, 1.5):
//   ln m = 2z (1 + z^2 0.33333 + z^4 0.2),  z = (m - 1) / (m + 1),
//   ln 2 = 0.66667 + 0.66667 w^3 + 0.4 w^5,  w = 0.33333,
// within about 1e-4 of log2 x (ln 2 comes out 0.693004). A pixel whose B.x
// is the block's 1.0 keeps its colour. Template registers 8-27 hold the
// constants (reads of constant registers 0-4, inlined), 28-44 the work.
constexpr uint32_t kScOutputBlockSeriesWords = 233;
constexpr uint32_t kLastSeriesTemporary = 48;
constexpr uint32_t kSeriesTemporaryVectors = 12;
constexpr uint32_t kSeriesInputFadeWord = 95;  // 95-98: colour inputs 0-3
constexpr uint32_t kSeriesFinalWord = 99;
constexpr uint32_t kSeriesUncountedWords = kScOutputBlockSeriesWords - kScOutputBlockShortWords;
constexpr uint32_t kSpecialValue14 = 14;

// Template registers.
enum : uint32_t {
  kAx = 0, kAy = 1, kBx = 4,
  kTwo = 8, kFour = 9, kEight = 10, kOne = 11, kHalf = 12, kQuarter = 13, kEighth = 14, kZero = 15,
  kFifth = 16, kTwoThirds = 17, kTwoFifths = 18, kThreeQuarters = 19, kThird = 20,
  kX = 28, kE = 29, kY = 30, kNum = 31, kDen = 32, kRcp = 33, kZ = 34, kZ2 = 35, kLn = 36,
  kW2 = 37, kW3 = 38, kW5 = 39, kLn2 = 40, kT = 41, kFade = 42, kInputPlaceholder = 43, kAlphaPlaceholder = 44,
};

// Branch conditions: taken when source 0 compares so with source 1.
enum : uint32_t { kEqual = 2, kGreaterEqual = 3, kLess = 4, kAlways = 7 };
// A branch of `offset` words (from the branch) on two temporaries.
constexpr ScCodeWord branchWord(uint32_t s0, uint32_t s1, uint32_t condition, int32_t offset) {
  const uint32_t o = static_cast<uint32_t>(offset) & 0x3FFFF;
  return scMakeWord(s0 | 0x200 | s1 << 10 | 0x80000 | condition << 28 | (o & 1) << 31, 0x00300000 | o >> 1);
}
// result = source0 - source1 (source 1 negated).
constexpr ScCodeWord subtractWord(uint32_t result, uint32_t source0, uint32_t source1) {
  return scAddWord(result, source0, source1) | 1u << 26;
}
constexpr ScCodeWord reciprocalWord(uint32_t result, uint32_t source) {
  return scMakeWord(0x200 + source, 0x00270000 + result * 128);
}

struct SeriesBlock {
  ScCodeWord w[kScOutputBlockSeriesWords];
};
constexpr SeriesBlock makeSeriesBlock() {
  SeriesBlock b{};
  for (ScCodeWord& w : b.w) w = scWaitWord(0);
  uint32_t i = 0;
  for (; i < 20; ++i) b.w[i] = constantMove(kTwo + i, i / 4, i % 4);
  b.w[i++] = scWaitWord(4);
  b.w[i++] = branchWord(kBx, kOne, kEqual, static_cast<int32_t>(kScOutputBlockSeriesWords - 21));  // word 21
  b.w[i++] = scMoveWord(kX, kAx);
  b.w[i++] = scMoveWord(kE, kZero);
  // x >= 8: x *= 0.125, e += 3, until x is below 8 (or stays put: infinity).
  // x < 0.125: x *= 8, e -= 3, likewise (zero stays put). Words 24-39.
  const uint32_t loops[2][4] = {{kGreaterEqual, kEight, kEighth, 0}, {kLess, kEighth, kEight, 1}};
  for (const auto& l : loops) {
    b.w[i++] = branchWord(kX, l[1], l[0], 2);
    b.w[i++] = branchWord(kX, kX, kAlways, 7);
    b.w[i++] = scMultiplyWord(kY, kX, l[2]);
    b.w[i++] = branchWord(kY, kX, kEqual, 5);
    b.w[i++] = scMoveWord(kX, kY);
    b.w[i++] = l[3] ? subtractWord(kE, kE, kTwo) : scAddWord(kE, kE, kTwo);
    b.w[i++] = l[3] ? subtractWord(kE, kE, kOne) : scAddWord(kE, kE, kOne);
    b.w[i++] = branchWord(kX, kX, kAlways, -7);
  }
  // Into [0.5, 2): by 4 and 2 from above, by 0.25 and 0.5 from below. Words 40-51.
  const uint32_t steps[4][5] = {{kLess, kFour, kQuarter, kTwo, 0},
                                {kLess, kTwo, kHalf, kOne, 0},
                                {kGreaterEqual, kQuarter, kFour, kTwo, 1},
                                {kGreaterEqual, kHalf, kTwo, kOne, 1}};
  for (const auto& st : steps) {
    b.w[i++] = branchWord(kX, st[1], st[0], 3);
    b.w[i++] = scMultiplyWord(kX, kX, st[2]);
    b.w[i++] = st[4] ? subtractWord(kE, kE, st[3]) : scAddWord(kE, kE, st[3]);
  }
  // Into [0.75, 1.5): halve from 1.5 up, double below 0.75. Words 52-58.
  b.w[i++] = scMultiplyWord(kY, kX, kHalf);
  b.w[i++] = branchWord(kY, kThreeQuarters, kLess, 3);
  b.w[i++] = scMoveWord(kX, kY);
  b.w[i++] = scAddWord(kE, kE, kOne);
  b.w[i++] = branchWord(kX, kThreeQuarters, kGreaterEqual, 3);
  b.w[i++] = scMultiplyWord(kX, kX, kTwo);
  b.w[i++] = subtractWord(kE, kE, kOne);
  // ln m by the series. Words 59-69.
  b.w[i++] = subtractWord(kNum, kX, kOne);
  b.w[i++] = scAddWord(kDen, kX, kOne);
  b.w[i++] = reciprocalWord(kRcp, kDen);
  b.w[i++] = scMultiplyWord(kZ, kNum, kRcp);
  b.w[i++] = scMultiplyWord(kZ2, kZ, kZ);
  b.w[i++] = scMultiplyWord(kLn, kZ2, kFifth);
  b.w[i++] = scAddWord(kLn, kLn, kThird);
  b.w[i++] = scMultiplyWord(kLn, kLn, kZ2);
  b.w[i++] = scAddWord(kLn, kLn, kOne);
  b.w[i++] = scMultiplyWord(kLn, kLn, kZ);
  b.w[i++] = scMultiplyWord(kLn, kLn, kTwo);
  // ln 2 by the same series at w = 1/3. Words 70-76.
  b.w[i++] = scMultiplyWord(kW2, kThird, kThird);
  b.w[i++] = scMultiplyWord(kW3, kW2, kThird);
  b.w[i++] = scMultiplyWord(kW5, kW3, kW2);
  b.w[i++] = scMultiplyWord(kLn2, kW3, kTwoThirds);
  b.w[i++] = scAddWord(kLn2, kLn2, kTwoThirds);
  b.w[i++] = scMultiplyWord(kT, kW5, kTwoFifths);
  b.w[i++] = scAddWord(kLn2, kLn2, kT);
  // log2 x = e + ln m / ln 2; the fade saturate(1 + A.y log2 x). Words 77-82.
  b.w[i++] = reciprocalWord(kT, kLn2);
  b.w[i++] = scMultiplyWord(kLn, kLn, kT);
  b.w[i++] = scAddWord(kLn, kLn, kE);
  b.w[i++] = scMultiplyWord(kFade, kLn, kAy);
  b.w[i++] = saturated(scAddWord(kFade, kFade, kOne));
  b.w[i++] = scWaitWord(5);
  // The colour inputs' and the colour output's alphas (patched in).
  for (uint32_t k = 0; k < 4; ++k)
    b.w[kSeriesInputFadeWord + k] = scMultiplyWord(kInputPlaceholder, kInputPlaceholder, kFade);
  b.w[kSeriesFinalWord] = scMultiplyWord(kAlphaPlaceholder, kAlphaPlaceholder, kFade);
  // The rest of the form is not run: a jump to its end.
  b.w[kSeriesFinalWord + 1] = scJumpWord(kScOutputBlockSeriesWords - kSeriesFinalWord - 1);
  return b;
}
constexpr SeriesBlock kSeries = makeSeriesBlock();

// Constant registers 0-4, components 0-3.
constexpr uint32_t kSeriesConstants[20] = {0x40000000, 0x40800000, 0x41000000, 0x3F800000, 0x3F000000,
                                           0x3E800000, 0x3E000000, 0,          0x3E4CCCCD, 0x3F2AAAE3,
                                           0x3ECCCCCD, 0x3F400000, 0x3EAAAA3B, 0,          0,
                                           0,          0,          0,          0,          0};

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

namespace {

// The colour inputs whose alphas words 95-98 fade as well: colour input k
// (usage 10, index k; 2 and 3 the back colours) in word 95 + k. Below shader
// model 2 every colour input; otherwise, with key flag bit 2, bit 3 names
// the primary colours (0 and 2) and bit 4 the secondary ones (1 and 3).
uint32_t fadedColourInputs(const ScCompileState* s) {
  const uint32_t flags = s->result ? s->result->key[0] : 0;
  if ((s->version >> 8 & 0xFF) < 2) return 0xF;
  if (!(flags & 1u << 2)) return 0;
  return ((flags >> 3 & 1) ? 0x5u : 0u) | ((flags >> 4 & 1) ? 0xAu : 0u);
}

}  // namespace

int32_t scEmitPixelOutputBlockSeries(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScMapEntry* colour = colourOutput(s);
  if (!colour) return 0;
  const uint32_t alpha = static_cast<uint32_t>(colour->component[0].link) + kAlphaOffset;
  const uint32_t oldTemps = p->tempCount * 4;
  ScCodeWord* code = scPatchCode(p);
  const uint32_t start = p->words;
  ScPatchWriter out = scPatchWriterAt(p, start);
  // Below shader model 4 the budget counts the short form; the rest of the
  // block lies in the scratch ring's margin behind the code area.
  if ((s->version >> 8 & 0xFF) < 4) out.limit += kSeriesUncountedWords;
  for (ScCodeWord w : kSeries.w) out.put(w);
  if (out.overrun) return kScPatchOverrun;
  scRelocateRegisters(code, code + start, 0, oldTemps, kBlockShift, 0);
  scShiftOutputRegisters(s, 0, kBlockShift);
  ScCodeWord* block = code + start;
  scRelocateRegisters(block, block + kScOutputBlockSeriesWords, kFirstBlockTemporary, kLastSeriesTemporary, oldTemps,
                      0);
  for (uint32_t i = 0; i < 20; ++i)
    scInlineConstant(block, block + kScOutputBlockSeriesWords, i / 4, i % 4, kSeriesConstants[i]);
  const uint32_t inputs = fadedColourInputs(s);
  for (uint32_t k = 0; k < 4; ++k) {
    ScCodeWord& w = block[kSeriesInputFadeWord + k];
    int32_t link = -1;
    for (uint32_t e = 0; e < kScInputMapEntries && (inputs >> k & 1); ++e) {
      const ScMapEntry* entry = s->inputMap.entries[e];
      if (!entry || !(s->inputMap.header.presence >> e & 1)) continue;
      const ScMapComponent& c0 = entry->component[0];
      if (c0.usage == kUsageColour && (c0.flags >> 10) == k && c0.link >= 0) link = c0.link;
    }
    if (link < 0) {
      w = scWaitWord(0);
      continue;
    }
    const uint32_t r = static_cast<uint32_t>(link) + kAlphaOffset;
    w = scSetWordBits(scSetWordBits(w, kScWordSource0, 8, r), kScWordResult, 8, r);
  }
  ScCodeWord& last = block[kSeriesFinalWord];
  last = scSetWordBits(scSetWordBits(last, kScWordSource0, 8, alpha), kScWordResult, 8, alpha);
  p->words = out.at;
  p->registerShift = kBlockShift;
  p->shiftBase = 0;
  p->inputCount += kBlockInputs;
  p->tempCount += kSeriesTemporaryVectors;
  if (s->options->programOrigin != kSpecialValue14) p->inputRegisterOffset += kBlockShift;
  p->trackedIndex = start + kSeriesFinalWord + 1;
  p->trackedRegister = alpha;
  return 0;
}

}  // namespace zticd
