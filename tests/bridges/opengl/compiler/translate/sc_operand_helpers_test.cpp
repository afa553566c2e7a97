// Operand helpers: register windows and codes, masks and selectors, the
// components a source reads, the texture opcodes, the hardware opcode
// classes, the class chain table and the copy-tracking table with their
// growth through the host.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// The shared operand m names its array by record id, not by table index. Record 7 sits at index 1
// with slot 2 and base 9, so a lookup that mixed up the id and the index would give a different
// code.
class ScRegisterWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    auto* arrays = static_cast<ScIndexableArray*>(state.workspace->tables[0].items);
    arrays[0] = {};
    arrays[0].id = 3;
    arrays[0].slot = 1;
    arrays[0].base = 5;
    arrays[1] = {};
    arrays[1].id = 7;
    arrays[1].slot = 2;
    arrays[1].base = 9;
    state.workspace->tables[0].count = 2;
    // Bit 0 marks a map component as used. It is cleared throughout both maps so that a test sees
    // just the entries it marks itself.
    for (ScMapEntry* e : state.inputMap.entries)
      if (e)
        for (ScMapComponent& c : e->component) c.flags &= ~1;
    for (ScMapEntry* e : state.outputMap.entries)
      if (e)
        for (ScMapComponent& c : e->component) c.flags &= ~1;
    m.arrayRecordId = 7;
  }
  void TearDown() override { closeTestState(host, &state); }
  ScTestHost host;
  ScCompileState state{};
  ScMachineInstr m{};
};

// With flags2 bit 0x80 the window is a register map of 0x1000 codes: from 0x3F3A00 when flags has
// 0x400000, from 0x3F2A00 otherwise. Without that bit it is the slot of the operand's array,
// counted from 0x3F4A00. Slot 2 starts at 0x3F4A00 + 2 * 0x100 = 0x3F4C00 in the scalar form, and
// at 0x3F4A00 + 2 * 0x40 = 0x3F4A80 in the vector form. The rows test the first and last code of a
// window and its neighbours on both sides.
TEST_F(ScRegisterWindows, AnOperandsWindowIsItsMapOrItsArray) {
  struct Case {
    uint32_t flags, flags2, vector, code, inside;
  } cases[] = {
      {0x400000, 0x80, 0, 0x3F3A00, 1}, {0x400000, 0x80, 0, 0x3F49FF, 1}, {0x400000, 0x80, 0, 0x3F4A00, 0},
      {0x400000, 0x80, 0, 0x3F39FF, 0}, {0, 0x80, 0, 0x3F2A00, 1},        {0, 0x80, 0, 0x3F39FF, 1},
      {0, 0x80, 0, 0x3F29FF, 0},        {0, 0x80, 0, 0x3F3A00, 0},        {0, 0, 0, 0x3F49FF, 0},
      {0, 0, 0, 0x3F4C00, 1},           {0, 0, 0, 0x3F4CFF, 1},           {0, 0, 0, 0x3F4D00, 0},
      {0, 0, 0, 0x3F4BFF, 0},           {0, 0, 1, 0x3F4A80, 1},           {0, 0, 1, 0x3F4ABF, 1},
      {0, 0, 1, 0x3F4AC0, 0},           {0, 0, 1, 0x3F4A7F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.flags << " " << c.flags2 << " " << c.vector);
    m.flags = c.flags;
    m.flags2 = c.flags2;
    state.modeFlags = c.vector;
    EXPECT_EQ(scIsConstantOperand(&m, &state, c.code), c.inside);
  }
  m.flags2 = 0;
  m.arrayRecordId = 8;  // no such array
  // 0x3F4C00 was inside for record 7, so the 0 here comes from the failed id lookup and not from
  // the code.
  EXPECT_EQ(scIsConstantOperand(&m, &state, 0x3F4C00), 0u);
}

// A map code is the window start plus 4 * entry + component, and an array code in the scalar form
// is built the same way from the slot start and the base. If no entry has the asked component
// marked as used, the result is 0.
TEST_F(ScRegisterWindows, TheOperandsCodeIsTheFirstUsedMapEntryOrTheArrayBase) {
  state.outputMap.entries[3]->component[1].flags |= 1;
  state.outputMap.entries[5]->component[1].flags |= 1;
  state.inputMap.entries[10]->component[0].flags |= 1;
  m.flags2 = 0x80;
  m.flags = 0x400000;
  // Entries 3 and 5 both use y and the lower one wins: 0x3F3A00 + 3 * 4 + 1 = 0x3F3A0D. Entry 5
  // would have given 0x3F3A15.
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 1), 0x3F3A0Du);
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 2), 0u);
  m.flags = 0;
  // Input entry 10, component x: 0x3F2A00 + 10 * 4 = 0x3F2A28.
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 0), 0x3F2A28u);
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 1), 0u);
  m.flags2 = 0;
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 3), 0x3F4C27u);  // slot 2, base 9, w
  state.modeFlags = 1;
  // The vector form has one code per register, so component 3 adds nothing: 0x3F4A80 + 9 =
  // 0x3F4A89.
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 3), 0x3F4A89u);
  m.arrayRecordId = 3;
  // Record 3 has slot 1 and base 5: 0x3F4A00 + 0x40 + 5 = 0x3F4A45.
  EXPECT_EQ(scOutputRegisterCode(&m, &state, 0), 0x3F4A45u);
}

// A packed swizzle holds two bits per component with x lowest. The set components are listed in
// order and the last one fills the remaining places: mask 0x5 gives x, z, z, z, which is 0xA8, and
// mask 0xB gives x, y, w, w, which is 0xF4.
TEST(ScSwizzles, MasksAndSelectorsConvertBothWays) {
  struct Case {
    uint32_t mask, packed;
  } cases[] = {
      {0x0, 0x00}, {0x1, 0x00}, {0x5, 0xA8}, {0x8, 0xFF}, {0xF, 0xE4}, {0x6, 0xA9}, {0xB, 0xF4}, {0x2, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(scMaskToSwizzle(c.mask), c.packed);
    // An empty mask does not survive the round trip. It packs to 0x00, which is also the packing
    // of x alone, so it reads back as 1.
    EXPECT_EQ(scPackedSwizzleMask(c.packed), c.mask ? c.mask : 1u);
  }
  const uint8_t bytes[4] = {1, 5, 1, 7};  // taken mod 4: y, y, y, w
  EXPECT_EQ(scSwizzleToMask(bytes), 0xAu);
  ScOperand o{};
  o.selector[0] = 2;
  o.selector[1] = 2;
  o.selector[2] = 0;
  o.selector[3] = 2;
  EXPECT_EQ(scOperandSwizzleMask(o), 0x5u);
  // The mask picks which selector places count, and the result is the set of components they name.
  // The selector is z, z, x, z, so place 2 alone reads x (0x1), while places 0, 1 and 3 all read z
  // (0x4).
  EXPECT_EQ(scMaskedSwizzleMask(o.selector, 0x4), 0x1u);
  EXPECT_EQ(scMaskedSwizzleMask(o.selector, 0xB), 0x4u);
  EXPECT_EQ(scMaskedSwizzleMask(o.selector, 0), 0u);
}

// The selector is reversed so that the width shows in the result. Three components read w, z, y
// (0xE), four read everything (0xF) and two read w, z (0xC), although the write mask is x alone.
// Ids 2 and 4 follow the write mask and read just what place x selects, which is w (0x8).
TEST(ScSwizzles, DotProductsReadTheirWidthWhateverTheMask) {
  ScInstr in{};
  in.result[0].writeMask = 0x1;
  for (uint32_t c = 0; c < 4; ++c) in.operands[1].selector[c] = 3 - c;  // wzyx
  struct Case {
    uint32_t id, mask;
  } cases[] = {{8, 0xE}, {144, 0xE}, {9, 0xF}, {145, 0xF}, {90, 0xC}, {143, 0xC}, {2, 0x8}, {4, 0x8}};
  for (const Case& c : cases) {
    in.opcodeId = c.id;
    EXPECT_EQ(scSourceReadMask(1, in), c.mask) << c.id;
  }
}

TEST(ScTexOpcodes, TheTextureIdsAreKnown) {
  const uint32_t tex[] = {66, 67, 68, 69, 70, 72, 74, 76, 77, 82, 83, 93, 95, 173, 174, 197, 198, 199, 200, 201, 202,
                          236, 237};
  uint32_t count = 0;
  // The sweep counts every accepted id below 700. Together with the check of each listed id, an
  // equal count shows that no other id in that range is accepted.
  for (uint32_t id = 0; id < 700; ++id) count += scIsTexOpcode(id);
  EXPECT_EQ(count, sizeof tex / sizeof tex[0]);
  for (uint32_t id : tex) EXPECT_EQ(scIsTexOpcode(id), 1u) << id;
  for (uint32_t id : {65u, 71u, 73u, 75u, 84u, 94u, 175u, 203u, 238u}) EXPECT_EQ(scIsTexOpcode(id), 0u) << id;
}

TEST(ScHwOpClasses, WordsAreNumberedInTheirOrder) {
  struct Case {
    uint32_t word;
    int32_t cls;
  } cases[] = {{0x80070100, 1}, {0xc0070800, 4}, {0xc0070818, 13}, {0x868f0a00, 32}, {0x8043102c, 51},
               {0xd003132a, 78}, {0xc003132b, 79}, {0x83061a00, 82}, {0x82072000, 92}, {0x7fffffff, 93},
               {0x80070000, -1}, {0, -1},          {0xffffffff, -1}};
  // A word that is not listed gives -1. 0x7fffffff has a class of its own, 93, while 0xffffffff
  // has none.
  for (const Case& c : cases) EXPECT_EQ(scHwOpClass(c.word), c.cls) << c.word;
}

TEST(ScHwOpClasses, EveryListedWordHasItsClass) {
  const uint32_t words[92] = {
      0x80070100, 0x80070200, 0x82070300, 0xc0070800, 0xd0070801, 0xf0070802, 0xc0070803, 0xc0070804, 0xc0070805,
      0xc0070806, 0xc0070807, 0xc0070808, 0xc0070818, 0x80070900, 0x80070901, 0x80070902, 0x80070903, 0x92870904,
      0x92070905, 0x92870906, 0x92070907, 0x80070908, 0x80070909, 0x8287090a, 0x8287090b, 0x8287090c, 0x8287090d,
      0x8287090e, 0xb28f0910, 0xb28f0918, 0x82870920, 0x868f0a00, 0x8e8f0a40, 0x868f0a80, 0x8e8f0ac0, 0x828f0b00,
      0x828f0b40, 0x828f0b80, 0x828f0bc0, 0x82031003, 0x82031004, 0x82431005, 0x82431006, 0x824b1010, 0x824b1018,
      0x82431020, 0x82031028, 0x82431029, 0x8243102a, 0x8243102b, 0x8043102c, 0x8003102f, 0x82021030, 0x80031031,
      0x82431032, 0x82431033, 0x82431035, 0x8242103c, 0x864b1100, 0x8e4b1140, 0x864b1180, 0x8e4b11c0, 0x824b1200,
      0x824b1240, 0x824b1280, 0x824b12c0, 0xc0031300, 0xc0031301, 0xc0031302, 0xc0031303, 0xc0031320, 0xc0031324,
      0xc0031325, 0xc0031326, 0xc0031327, 0xc2031328, 0xc0031329, 0xd003132a, 0xc003132b, 0x81061800, 0x81061900,
      0x83061a00, 0x83061b00, 0x81021c00, 0x81021d00, 0x80131f68, 0x80131f70, 0x80211f80, 0x80021fa0, 0x80021fb0,
      0x80021fc0, 0x82072000};
  // The list ascends by the low 16 bits, not by the whole word, and the class is the position
  // counted from 1. A word inserted in the middle would therefore shift the class of all the words
  // after it.
  for (int32_t i = 0; i < 92; ++i) EXPECT_EQ(scHwOpClass(words[i]), i + 1) << std::hex << words[i];
}

TEST(ScHwOpClasses, AFieldIsFoundExactlyBeforeAnyCoarserMask) {
  struct Case {
    uint32_t field, word;
  } cases[] = {
      {0x0800, 0xc0070800}, {0x0801, 0xd0070801}, {0x2800, 0xc0070800},  // bit 13 is outside the field
      {0x0a40, 0x8e8f0a40}, {0x0a41, 0x8e8f0a40},                        // 0x1ffc
      {0x1f6c, 0x80131f68}, {0x1f74, 0x80131f70},                        // 0x1ff8
      {0x1fa8, 0x80021fa0}, {0x1fe0, 0x80021fc0},                        // 0x1ff0, 0x1fc0
      {0x0e00, 0}, {0x0400, 0},
  };
  // The exact field has to be tried first: 0x0801 under the mask 0x1ffc would become 0x0800 and
  // find the wrong word. The coarser masks then serve fields with extra low bits, such as 0x1f6c &
  // 0x1ff8 = 0x1f68. A field that matches under none of them gives 0.
  for (const Case& c : cases) EXPECT_EQ(scFindOpcodeWordByField(c.field), c.word) << c.field;
}

TEST(ScClassChains, ValuesChainNewestFirstAndTheTableGrows) {
  ScTestHost host;
  ScCompileState state{};
  state.options = &host.options;
  ScClassChainTable table{};
  ASSERT_EQ(scAllocFoldTables(&table, &state), 0);
  EXPECT_EQ(table.count, 93u);
  EXPECT_EQ(table.capacity, 93u);
  // 93 entries of 8 bytes each, a value and the index of the next entry.
  EXPECT_EQ(host.bytesOf(table.entries), 744u);
  for (uint32_t i = 0; i < 93; ++i) EXPECT_EQ(table.entries[i].value, -1);
  EXPECT_EQ(scAddToClassChain(&state, 5, &table, 10), 0);
  EXPECT_EQ(table.count, 93u);  // an empty head takes the value
  // The table is full at 93 entries, so this call grows it by 32 to 125. The newest value stays in
  // head 5 and the older one moves to an appended entry, which keeps the class number usable as
  // the start index of its chain.
  EXPECT_EQ(scAddToClassChain(&state, 5, &table, 11), 0);
  EXPECT_EQ(table.capacity, 125u);
  EXPECT_EQ(scAddToClassChain(&state, 5, &table, 12), 0);
  EXPECT_EQ(table.count, 95u);
  std::vector<int32_t> chain;
  for (int32_t i = 5; i != -1; i = table.entries[i].next) chain.push_back(table.entries[i].value);
  EXPECT_EQ(chain, (std::vector<int32_t>{12, 11, 10}));
  EXPECT_EQ(scAddToClassChain(&state, -1, &table, 1), 1);
  // -1 marks an empty head, so it cannot be stored as a value.
  EXPECT_EQ(scAddToClassChain(&state, 5, &table, -1), 1);
  EXPECT_EQ(scAddToClassChain(&state, 5, nullptr, 1), 1);
  EXPECT_EQ(scAddToClassChain(&state, 93, &table, 1), 1);  // past the heads
  EXPECT_EQ(table.count, 95u);
  // A growth the host refuses leaves the table as it was.
  table.count = table.capacity;
  const ScClassChainEntry head = table.entries[5];
  // The next request to the host is the one that fails. With the count equal to the capacity, the
  // add has to make that request before it touches the head. 0x8007000E is E_OUTOFMEMORY.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scAddToClassChain(&state, 5, &table, 13), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(table.capacity, 125u);
  EXPECT_EQ(table.entries[5].value, head.value);
  EXPECT_EQ(table.entries[5].next, head.next);
  void* block = table.entries;
  scFreeMemory(&block, &host.options);
  // No table when the host has no memory.
  host.failAt = host.requests + 1;
  ScClassChainTable none{};
  EXPECT_EQ(scAllocFoldTables(&none, &state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(none.entries, nullptr);
}

// Register codes are 4 * register + component, so r10.y is 41 and c5.y is 21. The reader's source
// 1 is c5.z (22), the second component of the copy, and constantPosition holds the index of the
// source that reads a constant.
class ScCopyTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    state.options = &host.options;
    scInitCopyTable(&table);
    // mov r10.yz, c5.yz as the scalar record of component y (two written).
    copy.opcodeWord = 0xD003132A;
    copy.result.kind = 0;
    copy.result.registerCode = 41;
    copy.sources[0].kind = 3;
    copy.sources[0].registerCode = 21;
    copy.scalarComponent = 1;
    copy.blockIndex = 2;
    reader.opcodeWord = 0xC0070800;  // two sources
    reader.blockIndex = 2;
    reader.sources[0].kind = 0;
    reader.sources[0].registerCode = 8;
    reader.sources[1].kind = 3;
    reader.sources[1].registerCode = 22;
    reader.constantPosition = 1;
  }
  void TearDown() override { scFreeCopyTable(&table, &state); }
  ScTestHost host;
  ScCompileState state{};
  ScCopyTable table{};
  ScMachineInstr copy{};
  ScMachineInstr reader{};
};

TEST_F(ScCopyTracking, AReadOfACopiedConstantReadsTheCopy) {
  // One record becomes one entry for each written component, 41 from 21 and 42 from 22. The heads
  // are looked up by source code because a later read knows the constant and asks for the
  // temporary that holds it.
  ASSERT_EQ(scTrackDestWrites(&table, &copy, &state), 0);
  ASSERT_EQ(table.count, 2u);
  EXPECT_EQ(table.entries[0].resultCode, 41u);
  EXPECT_EQ(table.entries[0].sourceCode, 21u);
  EXPECT_EQ(table.entries[1].resultCode, 42u);
  EXPECT_EQ(table.entries[1].sourceCode, 22u);
  EXPECT_EQ(table.entries[1].value, 1u);
  EXPECT_EQ(table.entries[1].instr, &copy);
  EXPECT_EQ(table.heads[21], 0);
  EXPECT_EQ(table.heads[22], 1);
  EXPECT_EQ(table.entries[1].next, -1);
  // Another block does not see the copy.
  reader.blockIndex = 3;
  // The return value is 0 when an operand was rewritten, 1 when nothing matched and 87
  // (ERROR_INVALID_PARAMETER) for arguments it refuses.
  EXPECT_EQ(scTrackSourceReads(&state, &table, &reader), 1);
  EXPECT_EQ(reader.sources[1].registerCode, 22u);
  reader.blockIndex = 2;
  EXPECT_EQ(scTrackSourceReads(&state, &table, &reader), 0);
  EXPECT_EQ(reader.sources[1].registerCode, 42u);
  EXPECT_EQ(reader.sources[1].kind, 0u);
  EXPECT_EQ(reader.constantPosition, 0xFFFFFFFFu);  // no constant left
  // The position moves to the first source still reading a constant.
  reader.sources[0] = {};
  reader.sources[0].kind = 3;
  reader.sources[0].registerCode = 99;
  reader.sources[1].kind = 3;
  reader.sources[1].registerCode = 21;
  reader.constantPosition = 1;
  // Constant 99 was never copied, so source 0 keeps it and constantPosition goes from 1 to 0.
  EXPECT_EQ(scTrackSourceReads(&state, &table, &reader), 0);
  EXPECT_EQ(reader.sources[1].registerCode, 41u);
  EXPECT_EQ(reader.sources[0].registerCode, 99u);
  EXPECT_EQ(reader.constantPosition, 0u);
  // A constant result is rewritten when no source is.
  ScMachineInstr writer{};
  writer.opcodeWord = 0xC0070800;
  writer.blockIndex = 2;
  writer.result.kind = 3;
  writer.result.registerCode = 21;
  EXPECT_EQ(scTrackSourceReads(&state, &table, &writer), 0);
  EXPECT_EQ(writer.result.registerCode, 41u);
  EXPECT_EQ(writer.result.kind, 0u);
  EXPECT_EQ(scTrackSourceReads(&state, &table, nullptr), 87);
  writer.scalarComponent = 1;
  EXPECT_EQ(scTrackSourceReads(&state, &table, &writer), 87);
  EXPECT_EQ(scTrackDestWrites(&table, nullptr, &state), 87);
}

// The tracked constant is in source 1, so 0 means that the word counts at least two sources and 1
// that source 1 was not looked at. With field 0x800 both bits 17 and 18 must be set; with field
// 0x300 bit 17 is enough.
TEST_F(ScCopyTracking, TheSourceCountFollowsTheWordsBits) {
  ASSERT_EQ(scTrackDestWrites(&table, &copy, &state), 0);
  struct Case {
    uint32_t word;
    int32_t rc;
  } cases[] = {{0x80020800, 1}, {0x80040800, 1}, {0x80400800, 1}, {0x80060800, 0}, {0x80000300, 1},
               {0x80020300, 0}, {0x80000301, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    reader.opcodeWord = c.word;
    // A hit rewrites the source to the temporary, so the constant is put back for each word.
    reader.sources[1].kind = 3;
    reader.sources[1].registerCode = 22;
    EXPECT_EQ(scTrackSourceReads(&state, &table, &reader), c.rc);
  }
}

TEST_F(ScCopyTracking, LiteralsStayAndTheTableGrowsThroughTheHost) {
  copy.sources[0].kind = 4;
  copy.sources[0].registerCode = 0x3F800000;
  ASSERT_EQ(scTrackDestWrites(&table, &copy, &state), 0);
  EXPECT_EQ(table.entries[0].sourceCode, 0x3F800000u);
  // A literal's code is its value, here the bits of 1.0f, so it does not advance with the
  // component as a register code does.
  EXPECT_EQ(table.entries[1].sourceCode, 0x3F800000u);
  EXPECT_EQ(table.entries[1].next, 0);  // one chain, newest first
  EXPECT_EQ(table.capacity, 32u);
  // Fifteen more calls of two entries bring the count to 32. The growth comes as soon as the table
  // is full, not at the next insertion.
  for (uint32_t i = 1; i < 16; ++i) ASSERT_EQ(scTrackDestWrites(&table, &copy, &state), 0);
  EXPECT_EQ(table.count, 32u);
  EXPECT_EQ(table.capacity, 64u);  // grown as the count reached it
  state.modeFlags = kScModeVector;
  copy.scalarComponent = 0;
  ASSERT_EQ(scTrackDestWrites(&table, &copy, &state), 0);
  EXPECT_EQ(table.entries[32].components[3], 3u);
  // One entry below the capacity, the next insertion fills the table and so asks for the growth
  // that the host refuses.
  table.count = table.capacity - 1;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scTrackDestWrites(&table, &copy, &state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(table.capacity, 64u);
}

}  // namespace
}  // namespace zticd
