// Register maps: the walkers over used and written entries, the numbering
// of inputs in map order and of pixel inputs by usage, contiguous spans,
// and outputs after the span of written inputs.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// A pixel sample input record with its flags, slot (usage index), usage and map entry.
ScSampleInputRecord record(uint32_t flags, uint32_t slot, uint32_t usage, uint32_t entry) {
  ScSampleInputRecord r{};
  r.flags = flags;
  r.slot = slot;
  r.usage = usage;
  r.mapEntry = entry;
  return r;
}

class ScRegisterMapTest : public ::testing::Test {
 protected:
  void open(uint32_t version) {
    if (opened) closeTestState(host, &state);
    ASSERT_EQ(openTestState(host, &state, version), 0);
    opened = true;
    // -1 marks a component no number was given.
    for (ScMapEntry* e : state.inputMap.entries)
      for (ScMapComponent& c : e->component) c.link = -1;
    for (ScMapEntry* e : state.outputMap.entries)
      for (ScMapComponent& c : e->component) c.link = -1;
  }
  void TearDown() override {
    if (opened) closeTestState(host, &state);
  }
  // Component c of an input (or output) entry: flags and usage.
  void set(bool input, uint32_t entry, uint32_t c, uint16_t flags, uint32_t usage = kScUsageNone) {
    ScMapComponent& m = (input ? state.inputMap.entries[entry] : state.outputMap.entries[entry])->component[c];
    m.flags = flags;
    m.usage = usage;
  }
  // The first component's number of each listed entry (-1 none).
  std::vector<int32_t> numbers(bool input, const std::vector<uint32_t>& entries) {
    std::vector<int32_t> out;
    for (uint32_t e : entries) {
      const ScMapEntry* m = input ? state.inputMap.entries[e] : state.outputMap.entries[e];
      out.push_back(m->component[0].link);
    }
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  bool opened = false;
};

TEST_F(ScRegisterMapTest, WalkersFindUsedAndWrittenEntriesThatExist) {
  open(0xFFFE0300);
  set(true, 2, 3, 0x1);
  set(true, 5, 0, 0x11);
  set(true, 7, 1, 0x11);
  state.inputMap.header.presence &= ~(uint64_t{1} << 7);  // entry 7 not in the map
  std::vector<uint32_t> used, written;
  for (uint32_t p = 0; scNextRegister(&state.inputMap.header, state.inputMap.entries, &p); ++p) used.push_back(p);
  for (uint32_t p = 0; scNextWrittenRegister(&state.inputMap.header, state.inputMap.entries, &p); ++p)
    written.push_back(p);
  EXPECT_EQ(used, (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(written, (std::vector<uint32_t>{5}));
  uint32_t p = 6;
  EXPECT_EQ(scNextRegister(&state.inputMap.header, state.inputMap.entries, &p), 0u);
}

TEST_F(ScRegisterMapTest, ContiguousInputsFillTheSpanAndOutputsFollowIt) {
  open(0xFFFE0300);
  state.programFlags |= 0x40;  // the input map is complete
  set(true, 0, 0, 0x11);
  set(true, 3, 2, 0x11);
  set(false, 0, 0, 0x11);
  set(false, 2, 1, 0x11);
  set(false, 5, 3, 0x01);  // used, not written: outside the span but numbered
  ASSERT_EQ(scAssignMapRegisters(&state), 0);
  EXPECT_EQ(numbers(true, {0, 1, 2, 3, 4}), (std::vector<int32_t>{0, 4, 8, 12, -1}));
  EXPECT_EQ(state.inputMap.entries[2]->component[3].link, 11);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(state.inputMap.entries[1]->component[c].flags & 1, 1u) << c;
  EXPECT_EQ(state.inputMap.header.componentCount, 16u);
  EXPECT_EQ(state.inputMap.header.roundedComponentCount, 16u);
  EXPECT_EQ(state.programFlags & 0x4000, 0u);
  scAssignOutputRegisters(&state);
  EXPECT_EQ(numbers(false, {0, 1, 2, 3, 5}), (std::vector<int32_t>{16, 20, 24, -1, 28}));
  EXPECT_EQ(state.outputMap.header.componentCount, 32u);
  EXPECT_EQ(state.outputMap.header.roundedComponentCount, 32u);
}

TEST_F(ScRegisterMapTest, WithoutTheCompleteFlagOnlyUsedEntriesAreNumbered) {
  open(0xFFFE0300);
  set(true, 1, 0, 0x11);
  set(true, 4, 2, 0x01);
  ASSERT_EQ(scAssignMapRegisters(&state), 0);
  EXPECT_EQ(numbers(true, {0, 1, 2, 4}), (std::vector<int32_t>{-1, 0, -1, 4}));
  EXPECT_EQ(state.inputMap.header.componentCount, 8u);
  // Outputs start after 4 x (the written span) + 4 = 4.
  set(false, 1, 0, 0x11);
  scAssignOutputRegisters(&state);
  EXPECT_EQ(numbers(false, {0, 1}), (std::vector<int32_t>{-1, 4}));
  EXPECT_EQ(state.outputMap.header.componentCount, 8u);
}

TEST_F(ScRegisterMapTest, AProgramWithoutInputsGetsTheEmptyInputFlag) {
  open(0xFFFE0300);
  ASSERT_EQ(scAssignMapRegisters(&state), 0);
  EXPECT_EQ(state.inputMap.header.componentCount, 0u);
  EXPECT_EQ(state.inputMap.header.roundedComponentCount, 0u);
  EXPECT_EQ(state.programFlags & 0x4000, 0x4000u);
}

TEST_F(ScRegisterMapTest, GeometryProgramsNumberOneRegisterPerEntry) {
  open(0x00020040);
  state.inputMultiplier = 3;  // vertices of a primitive
  set(true, 0, 0, 0x11);
  set(true, 2, 0, 0x11);
  ASSERT_EQ(scAssignMapRegisters(&state), 0);
  EXPECT_EQ(numbers(true, {0, 2}), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(state.inputMap.header.componentCount, 2u);
  EXPECT_EQ(state.inputMap.header.roundedComponentCount, 4u);
  set(false, 1, 0, 0x11);
  scAssignOutputRegisters(&state);
  EXPECT_EQ(numbers(false, {1}), (std::vector<int32_t>{12}));  // 3 x 4
}

TEST_F(ScRegisterMapTest, PixelInputsAreNumberedByUsage) {
  struct Entry {
    uint32_t entry, component;
    uint16_t flags;  // 0x01 used, 0x20 marked
    uint32_t usage;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<int32_t> numbers;  // of entries 0, 1, 2, 3, 48
  } cases[] = {
      {"marked inputs, then the position; usage 32 not with a position",
       {{0, 0, 0x21, 10}, {1, 0, 0x21, 5}, {2, 0, 0x01, 0}, {3, 0, 0x01, 32}},
       {0, 4, 8, -1, -1}},
      {"without a position usage 32 is numbered",
       {{0, 0, 0x21, 10}, {3, 0, 0x01, 32}},
       {0, -1, -1, 4, -1}},
      {"entry 48 before usage 32, which it then excludes",
       {{1, 0, 0x01, 22}, {3, 0, 0x01, 32}, {48, 2, 0x01, 56}},
       {-1, 4, -1, -1, 0}},
      {"usage 20 marked first, then the unmarked usages in their order",
       {{0, 0, 0x01, 29}, {1, 0, 0x01, 23}, {2, 0, 0x21, 20}, {3, 0, 0x01, 22}},
       {12, 8, 0, 4, -1}},
      {"an unmarked usage 21 keeps a marked entry out of the marked pass",
       {{0, 0, 0x21, 5}, {1, 0, 0x01, 21}, {2, 0, 0x21, 5}, {2, 1, 0x01, 21}},
       {0, 4, 8, -1, -1}},
      {"entry 48 only for its first three components",
       {{48, 3, 0x01, 56}, {3, 0, 0x01, 32}},
       {-1, -1, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(0xFFFF0300);
    for (const Entry& e : c.entries) set(true, e.entry, e.component, e.flags, e.usage);
    ASSERT_EQ(scAssignMapRegisters(&state), 0);
    EXPECT_EQ(numbers(true, {0, 1, 2, 3, 48}), c.numbers);
  }
}

TEST_F(ScRegisterMapTest, PixelInputRecordsAreSortedByReadMarkAndIndex) {
  open(0xFFFF0300);
  // Records: colour 0, coordinate 1 (read), coordinate 0, colour 1.
  ScSampleInputRecord* r = scSampleInputRecords(&state);
  const uint32_t usage[4] = {10, 5, 5, 10}, index[4] = {0, 1, 0, 1}, entry[4] = {0, 1, 2, 3};
  for (uint32_t i = 0; i < 4; ++i) r[i] = record(0x1, index[i], usage[i], entry[i]);
  state.inputRecordCount = 4;
  set(true, 1, 0, 0x01, 5);   // coordinate 1 is read
  set(true, 0, 0, 0x01, 10);  // and colour 0
  ASSERT_EQ(scAssignMapRegisters(&state), 0);
  // Unread records first, then the read ones; by index, coordinate before colour.
  const uint32_t wantUsage[4] = {5, 10, 10, 5}, wantIndex[4] = {0, 1, 0, 1}, wantRead[4] = {0, 0, 0x20, 0x20};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].usage, wantUsage[i]) << i;
    EXPECT_EQ(r[i].slot, wantIndex[i]) << i;
    EXPECT_EQ(r[i].flags & 0x20, wantRead[i]) << i;
  }
}

// The read mark follows the first record of a coordinate's index, which a
// record with the state-variant mark (0x80) is whatever its usage: its
// entry read marks the coordinates of its index; from version 0xFFFF0400
// every record of the index.
TEST_F(ScRegisterMapTest, TheFirstRecordOfAnIndexDecidesItsReadMark) {
  struct Case {
    uint32_t version, firstFlags, firstUsage;
    bool firstEntryRead;
    uint32_t coordinateMark, firstMark;
  } const cases[] = {
      {0xFFFF0300, 0x80, 10, true, 0x20, 0},   // the marked colour is found first
      {0xFFFF0300, 0x80, 10, false, 0, 0},     // and its entry is not read
      {0xFFFF0300, 0x00, 10, true, 0, 0},      // an unmarked colour is passed over
      {0xFFFF0400, 0x00, 10, true, 0x20, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + c.firstFlags + c.firstEntryRead);
    open(c.version);
    ScSampleInputRecord* r = scSampleInputRecords(&state);
    r[0] = record(c.firstFlags, 13, c.firstUsage, 2);
    r[1] = record(0, 13, 5, 3);
    state.inputRecordCount = 2;
    set(true, 2, 0, c.firstEntryRead ? 0x01 : 0x00, c.firstUsage);
    set(true, 3, 0, 0x00, 5);
    ASSERT_EQ(scAssignMapRegisters(&state), 0);
    for (uint32_t i = 0; i < 2; ++i)
      EXPECT_EQ(r[i].flags & 0x20, r[i].usage == 5 ? c.coordinateMark : c.firstMark) << i;
  }
}

TEST_F(ScRegisterMapTest, PixelNumberingFailsBeforeNumberingWhenTheSortCannotHaveItsRecords) {
  open(0xFFFF0300);
  set(true, 0, 0, 0x21, 10);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scAssignMapRegisters(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(state.inputMap.header.componentCount, 0u);
  EXPECT_EQ(state.inputMap.entries[0]->component[0].link, -1);
  host.failAt = 0;
}

TEST_F(ScRegisterMapTest, PixelInputsFrom32NumberTheEntryTheirRecordNames) {
  struct Case {
    uint32_t recordFlags;
    int32_t number;       // of map entry 5, which input record 1 names
    uint32_t count;
  } cases[] = {
      {0x21, 4, 8},  // read record: numbered in the second pass and again in the last
      {0x01, 0, 4},  // unread record: numbered once, in the pass before the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordFlags);
    open(0xFFFF0300);
    ScSampleInputRecord* r = scSampleInputRecords(&state);
    r[0] = record(0x1, 0, 31, 9);
    r[1] = record(c.recordFlags, 1, 31, 5);
    state.inputRecordCount = 2;
    set(true, 33, 0, 0x21, 31);  // entry 32 + 1: a marked usage-31 component
    ASSERT_EQ(scAssignMapRegisters(&state), 0);
    EXPECT_EQ(state.inputMap.entries[5]->component[0].link, c.number);
    EXPECT_EQ(state.inputMap.entries[33]->component[0].link, -1);
    EXPECT_EQ(state.inputMap.header.componentCount, c.count);
  }
}

}  // namespace
}  // namespace zticd
