// The instruction-word routines of the patch emitters, on literal words.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/encode/sc_code_words.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {
namespace {

TEST(ScCodeWords, FixedWordsAreTheLiteralTemplates) {
  struct Case {
    ScCodeWord word;
    uint64_t expected;
    uint32_t field;
  } cases[] = {
      {scEndWord(), 0x003E004800000000, 0x1F90},
      {scWaitWord(3), 0x003E007800000003, 0x1FF0},
      {scOtherWaitWord(), 0x003E007C00000005, 0x1FF8},
      {scFlaggedWaitWord(), 0x007E007800000005, 0x1FF0},
      {scJumpWord(5), 0x00300002F0080200, 0x1805},
      {scJumpWord(0x3FFFF), 0x0031FFFFF0080200, 0x18FF},
      {scLiteralWord(9, 0x3F800000), 0x003F04C03F800000, 0x1F80},
      {scMoveWord(2, 7), 0x0027011500000207, 0x132A},
      {scAddWord(5, 3, 4), 0x0011028000081203, 0x0800},
      {scMultiplyWord(5, 3, 4), 0x0011028080081203, 0x0801},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.word, c.expected);
    EXPECT_EQ(scWordOperation(c.word), c.field);
  }
}

TEST(ScCodeWords, OperationClassesFollowTheirFieldRanges) {
  struct Case {
    uint32_t field;
    bool sample, alu, source0, source1, source2;
  } cases[] = {
      {0x0000, false, true, true, true, true},     {0x0300, false, true, true, true, true},
      {0x0301, false, true, true, true, false},    {0x0FFF, false, true, true, true, false},
      {0x1000, false, false, false, false, false}, {0x1002, false, false, false, false, false},
      {0x1003, false, true, true, false, false},   {0x102C, false, true, true, false, false},
      {0x102D, false, false, false, false, false}, {0x102E, false, false, false, false, false},
      {0x102F, false, true, true, false, false},   {0x1034, true, true, true, false, false},
      {0x1035, false, true, true, false, false},   {0x1036, false, false, true, false, false},
      {0x1038, false, false, true, false, false},  {0x1039, false, true, true, false, false},
      {0x103B, false, true, true, false, false},   {0x103C, false, false, true, false, false},
      {0x103D, false, true, true, false, false},   {0x132B, false, true, true, false, false},
      {0x132C, false, false, true, false, false},  {0x1800, false, false, true, true, false},
      {0x1BFF, false, false, true, true, false},   {0x1C00, false, false, true, false, false},
      {0x1EFF, false, false, true, false, false},  {0x1F00, true, true, true, false, false},
      {0x1F7F, true, true, true, false, false},    {0x1F80, false, true, false, false, false},
      {0x1F8F, false, true, false, false, false},  {0x1F90, false, false, false, false, false},
      {0x1F9F, false, false, false, false, false}, {0x1FA0, false, false, true, false, false},
      {0x1FC0, false, false, true, false, false},  {0x1FC1, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(scIsSampleClassOp(c.field), c.sample);
    EXPECT_EQ(scIsAluClassOp(c.field), c.alu);
    EXPECT_EQ(scHasSource0(c.field), c.source0);
    EXPECT_EQ(scHasSource1(c.field), c.source1);
    EXPECT_EQ(scHasSource2(c.field), c.source2);
  }
}

std::vector<uint64_t> relocated(std::vector<uint64_t> words, uint32_t low, uint32_t high, uint32_t shift,
                                uint32_t narrow) {
  scRelocateRegisters(words.data(), words.data() + words.size(), low, high, shift, narrow);
  return words;
}

TEST(ScCodeWords, RelocationMovesTemporariesInsideTheInclusiveRange) {
  // add r5 <- r3 + r4
  const uint64_t add = 0x0011028000081203;
  struct Case {
    uint32_t low, high, shift, narrow;
    uint64_t expected;
  } cases[] = {
      {3, 5, 2, 0, 0x0011038000081A05},    // all three move
      {4, 4, 2, 0, 0x0011028000081A03},    // only source 1: its neighbours lie outside
      {6, 9, 2, 0, 0x0011028000081203},    // nothing in range
      {0, 0xFF, 0xFE, 0, 0x0011018000080A01},  // 8-bit fields wrap: 5 -> 3, 3 -> 1, 4 -> 2
      {3, 5, 2, 1, 0x0011038000081A05},    // 6-bit form, the same registers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(relocated({add}, c.low, c.high, c.shift, c.narrow)[0], c.expected);
  }
  // The 6-bit form wraps inside six bits: result 0xBF is register 63 there,
  // and its bits 6-7 stay.
  EXPECT_EQ(relocated({0x00115F8000081203}, 63, 63, 2, 1)[0], 0x0011408000081203u);
  // The third source of a word of field 0x300 or below: r1 <- r0, r1, r6.
  EXPECT_EQ(relocated({0x0005008340080600}, 6, 6, 1, 0)[0], 0x00050083C0080600u);
  EXPECT_EQ(relocated({0x0005008340080600}, 0, 1, 1, 1)[0], 0x0005010340080A01u);
  // A constant read and a result of another kind are not temporaries.
  EXPECT_EQ(relocated({0x0010828000081303}, 0, 10, 1, 0)[0], 0x0010828000081703u);
}

TEST(ScCodeWords, IndexedReadsKeepTheirNumberUntilAnIndexLoadSetsTheBase) {
  const uint64_t indexedAdd = 0x0011028010081203;   // add r5 <- r3 + r4, bit 28
  const uint64_t indexLoad = 0x0020001E04000800;    // field 0x103C, bit 26, vector register 2
  const uint64_t plainLoad = 0x0020001E00000800;    // field 0x103C, bit 26 clear
  std::vector<uint64_t> out = relocated({indexedAdd, indexLoad, indexedAdd, plainLoad, indexedAdd}, 0, 10, 4, 0);
  EXPECT_EQ(out[0], 0x0011028010082203u) << "result and source 0 stay, source 1 moves";
  EXPECT_EQ(out[1], 0x0020001E04000C00u) << "the index load's vector register moves by shift / 4";
  EXPECT_EQ(out[2], 0x0011048010082207u) << "after the base is set everything moves";
  EXPECT_EQ(out[3], 0x0020001E00000C00u);
  EXPECT_EQ(out[4], 0x0011028010082203u) << "a load without bit 26 clears the base again";
  // The 6-bit form leaves the index load's register alone.
  EXPECT_EQ(relocated({indexLoad}, 0, 10, 4, 1)[0], indexLoad);
  // Jumps and three-source words move an indexed source 0 all the same.
  const uint64_t indexedJump = 0x0030000070080203;  // field 0x1800, source 0 r3, bit 28
  EXPECT_EQ(relocated({indexedJump}, 0, 10, 4, 0)[0], 0x0030000070081207u) << "source 1 r0 moves too";
}

// A literal load's low half is its value, whose bit 28 is no indexed read:
// the result moves whatever the value, in both forms (a pixel program's
// stipple prologue moves the registers above the window position it adds,
// and an output written by a literal load of 1.0 stayed behind).
TEST(ScCodeWords, LiteralLoadsMoveTheirResultWhateverTheirValue) {
  struct Case {
    uint64_t word;
    uint32_t narrow;
    uint64_t expected;
  } cases[] = {
      {0x003F05C03F800000, 0, 0x003F07C03F800000},  // r11 = 1.0 (bit 28 set) -> r15
      {0x003F05C0BF800000, 0, 0x003F07C0BF800000},  // r11 = -1.0: field 0x1F81 -> r15
      {0x003F05C040000000, 0, 0x003F07C040000000},  // r11 = 2.0 (bit 28 clear) -> r15
      {0x003F05C03F800000, 1, 0x003F07C03F800000},  // the 6-bit form
      {0x003F01C03F800000, 0, 0x003F01C03F800000},  // r3 lies below the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(relocated({c.word}, 4, 16, 4, c.narrow)[0], c.expected);
  }
  // After an index load that sets the base, a literal still moves alone
  // (its value's low bits are no sources).
  const uint64_t indexLoad = 0x0020001E04000800;
  EXPECT_EQ(relocated({indexLoad, 0x003F05C000000A05}, 4, 16, 4, 0)[1], 0x003F07C000000A05u);
}

TEST(ScCodeWords, SampleResultsMoveInTheWideFormWhateverTheirKind) {
  // field 0x1F00, result r6 of kind 0, source 0 r1 of kind 2
  const uint64_t sample = 0x003E030000000201;
  EXPECT_EQ(relocated({sample}, 0, 8, 2, 0)[0], 0x003E040000000203u);
  EXPECT_EQ(relocated({sample}, 0, 8, 2, 1)[0], 0x003E030000000203u);
}

TEST(ScCodeWords, RangesRenumberEachRegisterOnceIncludingTheThirdSource) {
  // field 0x206: r1 <- r0, r1, r6 (source 2 in bits 31-38)
  std::vector<uint64_t> words = {0x0005008340080600, 0x0020001E00001800, 0x0020001E00000800};
  const uint32_t lows[] = {0, 6, 10}, highs[] = {1, 7, 20}, offsets[] = {10, 1, 100};
  scRenumberByRanges(words.data(), words.data() + words.size(), lows, highs, offsets, 3);
  EXPECT_EQ(words[0], 0x00050583C0082E0Au) << "0 -> 10, 1 -> 11, 6 -> 7; none moves again by [10, 20]";
  EXPECT_EQ(words[1], 0x0020001E00001C00u) << "the index load's vector register 6 moves whatever its kind";
  EXPECT_EQ(words[2], 0x0020001E00000800u) << "register 2 lies in no range";
}

TEST(ScCodeWords, InlinedConstantBecomesALiteralLoadOfItsResult) {
  // add r9 <- c5.z + r2, and the same reading c5.y
  std::vector<uint64_t> words = {0x0011048000080B05, 0x0011048000080705, 0x0011048000080B06};
  scInlineConstant(words.data(), words.data() + words.size(), 5, 2, 0x3F800000);
  EXPECT_EQ(words[0], 0x003F04C03F800000u);
  EXPECT_EQ(words[1], 0x0011048000080705u) << "another component stays a constant read";
  EXPECT_EQ(words[2], 0x0011048000080B06u) << "another register too";
  // c5.w, and a temporary r5 in component place 3.
  words = {0x0011048000080F05, 0x0011048000080E05};
  scInlineConstant(words.data(), words.data() + words.size(), 5, 3, 0x40000000);
  EXPECT_EQ(words[0], 0x003F04C040000000u);
  EXPECT_EQ(words[1], 0x0011048000080E05u);
}

TEST(ScCodeWords, OpcodeWordLookupWidensTheTableWordsThenFallsBackByRange) {
  struct Case {
    uint32_t field, word;
  } cases[] = {
      {0x132A, 0xD003132A}, {0x0800, 0xC0070800}, {0x1F40, 0x80131F40}, {0x1F90, 0x80201F90},
      {0x1FF0, 0x80201FF0}, {0x0300, 0x82070300}, {0x1038, 0x82435039},  // 0x1039 under mask 0x1FFC
      {0x1000, 0x80001000}, {0x0005, 0x80070000}, {0x0105, 0x80070100}, {0x0250, 0x80070200},
      {0x0305, 0x00000000}, {0x1F38, 0x00000000}, {0x1310, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(scOpcodeWordForField(c.field), c.word);
  }
}

TEST(ScCodeWords, EveryTableWordIsFoundByItsOwnField) {
  const uint32_t table[] = {
      0x80070000, 0x80070100, 0x80070200, 0x82070300, 0xC0070800, 0xD0070801, 0xF0070802, 0xC0070803, 0xC0070804,
      0xC0070805, 0xC0070806, 0xC0070807, 0xC0070808, 0xC0070818, 0x80070900, 0x80070901, 0x80070902, 0x80070903,
      0x92870904, 0x92070905, 0x92870906, 0x92070907, 0x80070908, 0x80070909, 0x8287090A, 0x8287090B, 0x8287090C,
      0x8287090D, 0x8287090E, 0xB28F0910, 0xB28F0918, 0x82870920, 0x868F0A00, 0x8E8F0A40, 0x868F0A80, 0x8E8F0AC0,
      0x828F0B00, 0x828F0B40, 0x828F0B80, 0x828F0BC0, 0x80001000, 0x80001001, 0x80001002, 0x82031003, 0x82031004,
      0x82431005, 0x82431006, 0x824B1010, 0x824B1018, 0x82431020, 0x82031028, 0x82431029, 0x8243102A, 0x8243102B,
      0x8043102C, 0x8100102D, 0x8140102E, 0x8003102F, 0x82021030, 0x80031031, 0x82431032, 0x82431033, 0x82531034,
      0x82431035, 0x82435039, 0x8243503A, 0x8242903B, 0x8242103C, 0x8243503D, 0x8243503E, 0x8243503F, 0x82435040,
      0x82435041, 0x82429042, 0x82429043, 0x82429044, 0x82429045, 0x82429046, 0x864B1100, 0x8E4B1140, 0x864B1180,
      0x8E4B11C0, 0x824B1200, 0x824B1240, 0x824B1280, 0x824B12C0, 0xC0031300, 0xC0031301, 0xC0031302, 0xC0031303,
      0xC0031320, 0xC0031324, 0xC0031325, 0xC0031326, 0xC0031327, 0xC2031328, 0xC0031329, 0xD003132A, 0xC003132B,
      0x81061800, 0x81061900, 0x83061A00, 0x83061B00, 0x81021C00, 0x81021D00, 0x80131F00, 0x80131F10, 0x80131F20,
      0x80131F30, 0x80131F40, 0x80131F50, 0x80131F60, 0x80211F80, 0x80201F90, 0x80201FF0,
  };
  for (uint32_t word : table) {
    SCOPED_TRACE(word);
    EXPECT_EQ(scOpcodeWordForField(word & 0x1FFF), word);
  }
}

TEST(ScCodeWords, OutputShiftMovesRegistersAtOrAboveTheBound) {
  ScCompileState s{};
  ScMapEntry colour{}, extra{}, high{};
  auto set = [](ScMapEntry& e, uint32_t usage, int32_t first) {
    for (uint32_t c = 0; c < 4; ++c) e.component[c] = {kScComponentUsed, 0, usage, -1, -1, first + int32_t(c)};
  };
  set(colour, 10, 4);   // entry 0: registers 4-7
  set(extra, 34, 8);    // entry 1: the usage-34 output, registers 8-11
  set(high, 10, 40);    // entry 9: past the render-target outputs
  colour.component[1].link = 2;  // below the bound
  s.outputMap.entries[0] = &colour;
  s.outputMap.entries[1] = &extra;
  s.outputMap.entries[9] = &high;
  ScMapEntry absent{};
  set(absent, 10, 20);
  s.outputMap.entries[2] = &absent;  // a record without its presence bit
  s.outputMap.header.presence = 0x203;
  s.special.outputs[2] = {1, 1};  // usage 34 at entry 1
  scShiftOutputRegisters(&s, 4, 8);
  EXPECT_EQ(colour.component[0].link, 12);
  EXPECT_EQ(colour.component[1].link, 2);
  EXPECT_EQ(colour.component[3].link, 15);
  EXPECT_EQ(extra.component[0].link, 16) << "the usage-34 output moves by its first component only";
  EXPECT_EQ(extra.component[1].link, 9);
  EXPECT_EQ(high.component[0].link, 40) << "entries above 8 are not outputs of this kind";
  EXPECT_EQ(absent.component[0].link, 20);
}

}  // namespace
}  // namespace zticd
