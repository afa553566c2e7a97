// Chip classes: device-id classification, the per-class records, the
// refusal of chip class 2, the chip-class fixes of the device profile and
// the register-default layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cil/cil_chip_classes.h"
#include "chip/cil_register_defaults.h"
#include "cil/profile_lookup.h"

using namespace zticd;

namespace {

// The ids probe the edges: 0x6100 and 0x61FF both give class 14, while the neighbours 0x900F and
// 0x9010 fall into classes 2 and 13.
TEST(CilChipClassesTest, DeviceIdsClassify) {
  const struct {
    uint32_t deviceId;
    uint32_t chipClass;
  } cases[] = {
      {0x6122, 14}, {0x6100, 14}, {0x61FF, 14}, {0x9040, 13}, {0x9070, 16}, {0x9060, 16}, {0x9005, 2},
      {0x900F, 2},  {0x9010, 13}, {0x9080, 13}, {0x90F0, 13}, {0x6022, 13}, {0x6205, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(cilClassifyChip(c.deviceId), c.chipClass) << std::hex << c.deviceId;
}

// unitSize is a base for the class shifted left by shift: class 13 turns 0x100 into 0x400 with
// shift 2, and class 16 turns 0x10000 into 0x20000 with shift 1. The alternative flag changes the
// first two sizes for classes 13 and 16 but none for class 14.
TEST(CilChipClassesTest, RecordsCarryTheClassData) {
  const struct {
    uint32_t chipClass;
    uint8_t shift;
    bool alternative;
    uint32_t unitSize;
    uint16_t sizes[3];
  } cases[] = {
      {13, 0, false, 0x100, {0x32C, 0x8E8, 0x3000}},
      {13, 2, true, 0x400, {0x340, 0x878, 0x3000}},
      {16, 1, false, 0x20000, {0x32C, 0x8E8, 0x3000}},
      {16, 0, true, 0x10000, {0x340, 0x878, 0x3000}},
      {14, 0, false, 0x1000000, {0x34C, 0x894, 0x4200}},
      {14, 3, true, 0x8000000, {0x34C, 0x894, 0x4200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chipClass);
    CilChipClassRecord record{};
    ASSERT_EQ(cilInitChipClassRecord(&record, c.chipClass, c.shift, c.alternative), 0);
    EXPECT_EQ(record.chipClass, c.chipClass);
    EXPECT_EQ(record.two, 2u);
    EXPECT_EQ(record.unitSize, c.unitSize);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record.contextStateSizes[i], c.sizes[i]) << i;
  }
  CilChipClassRecord untouched{};
  // The marker shows that a refused class leaves the record alone. 0x80070032 is the HRESULT form
  // of the Win32 error for an unsupported request.
  untouched.chipClass = 99;
  EXPECT_EQ(cilInitChipClassRecord(&untouched, 2, 0, false), static_cast<HRESULT>(0x80070032));
  EXPECT_EQ(untouched.chipClass, 99u);
  EXPECT_EQ(untouched.two, 0u);
}

TEST(CilChipClassesTest, DevicesShareTheRecordsOfTheirClassAndClass2IsRefused) {
  CilChipClassRecord records[3]{};
  CilChipCaps caps[3]{};
  const struct {
    uint32_t chipClass;
    int record;
    int caps;
  } cases[] = {{13, 0, 0}, {14, 1, 2}, {16, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chipClass);
    CilDevice first{};
    CilDevice second{};
    ASSERT_EQ(cilSelectChipClass(&first, records, caps, c.chipClass), 0);
    ASSERT_EQ(cilSelectChipClass(&second, records, caps, c.chipClass), 0);
    EXPECT_EQ(first.chipClass, &records[c.record]);
    EXPECT_EQ(first.caps, &caps[c.caps]);
    EXPECT_EQ(first.samplerDefaults, records[c.record].samplerDefaults);
    EXPECT_EQ(second.chipClass, first.chipClass);
    EXPECT_EQ(second.caps, first.caps);
  }
  // Refusal must come before any pointer is stored: all three stay null for class 2 and for
  // numbers that are no class.
  for (uint32_t refused : {2u, 0u, 15u}) {
    SCOPED_TRACE(refused);
    CilDevice device{};
    EXPECT_EQ(cilSelectChipClass(&device, records, caps, refused), static_cast<HRESULT>(0x80070032));
    EXPECT_EQ(device.chipClass, nullptr);
    EXPECT_EQ(device.caps, nullptr);
    EXPECT_EQ(device.samplerDefaults, nullptr);
  }
  CilDevice device{};
  EXPECT_EQ(cilSelectChipClass(&device, nullptr, caps, 13), static_cast<HRESULT>(0x80070032));
  EXPECT_EQ(device.chipClass, nullptr);
}

// A device profile with the given value bytes after the head.
struct ProfileBlock {
  // The room is fixed at 48 value bytes, while valueBytes is only what the record claims to hold.
  // With a smaller claim, a write past it still lands in owned, zeroed memory, where the test can
  // look for it.
  explicit ProfileBlock(uint32_t valueBytes) {
    record = static_cast<ProfileRecord*>(std::calloc(1, kProfileRecordHeadSize + 48));
    record->valueByteCount = valueBytes;
  }
  ~ProfileBlock() { std::free(record); }
  // Words count from 1 and start after a 4-byte lead: word 1 is at 4 and word 5 ends at 44. They
  // are not aligned to 8 bytes, so they are copied out instead of read in place.
  uint64_t word(int n) const {
    uint64_t w = 0;
    std::memcpy(&w, profileRecordValues(record) + 4 + 8 * (n - 1), 8);
    return w;
  }
  void setWord(int n, uint64_t w) { std::memcpy(profileRecordValues(record) + 4 + 8 * (n - 1), &w, 8); }
  ProfileRecord* record;
};

TEST(CilChipClassesTest, ProfileKeepsOnlyTheSwitchWordOfItsClass) {
  const struct {
    uint32_t chipClass;
    uint32_t ruleIn, ruleOut;
    // Index 0 is a filler so that the index equals the word number. Words 2, 3 and 4 belong to
    // classes 13, 16 and 14; a class keeps its own and clears the other two, and words 1 and 5
    // stay.
    uint64_t words[6];  // [1] to [5] after the fixes
  } cases[] = {
      {13, 341, 342, {0, 0x11, 0x22, 0, 0, 0x55}},
      {16, 340, 340, {0, 0x11, 0, 0x33, 0, 0x55}},
      {14, 342, 342, {0, 0x11, 0, 0, 0x44, 0x55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chipClass);
    ProfileBlock p(44);
    p.record->ruleId = c.ruleIn;
    // Gives each word its own value, 0x11 to 0x55, so that a cleared or misplaced word can be told
    // apart.
    for (int n = 1; n <= 5; ++n) p.setWord(n, 0x11ull * n);
    ASSERT_EQ(cilApplyChipClassFixes(p.record, c.chipClass), 0);
    EXPECT_EQ(p.record->ruleId, c.ruleOut);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(p.word(n), c.words[n]) << "word " << n;
  }

  // Class 2 and a missing profile are refused and nothing changes.
  ProfileBlock p(44);
  p.record->ruleId = 341;
  p.setWord(3, 0x33);
  EXPECT_EQ(cilApplyChipClassFixes(p.record, 2), static_cast<HRESULT>(0x80070032));
  EXPECT_EQ(p.record->ruleId, 341u);
  EXPECT_EQ(p.word(3), 0x33u);
  EXPECT_EQ(cilApplyChipClassFixes(nullptr, 13), static_cast<HRESULT>(0x80004003));

  // A value area of 20 bytes holds words 1 and 2 only: nothing past it is
  // written.
  ProfileBlock shortArea(20);
  // Word 3 begins at byte 20, just past the claimed area. Class 14 would clear both 2 and 3, so
  // word 2 must become 0 while this one survives.
  shortArea.setWord(3, 0x33);
  shortArea.setWord(2, 0x22);
  ASSERT_EQ(cilApplyChipClassFixes(shortArea.record, 14), 0);
  EXPECT_EQ(shortArea.word(2), 0u);
  EXPECT_EQ(shortArea.word(3), 0x33u);
}

TEST(CilChipClassesTest, RegisterDefaultBlocksFitTheDefaultStateBuffer) {
  struct Block {
    uint32_t offset, size, flags;
  };
  const std::vector<Block> class14 = {{512, 24, 0x10D},   {1280, 48, 0x10D},  {12800, 56, 0x10D}, {12544, 88, 0x10D},
                                      {768, 280, 0x10D},  {13056, 48, 0x10D}, {13312, 240, 0x10D},
                                      {2048, 416, 0x10D}, {10752, 384, 0x10D}, {256, 16, 0x10A},
                                      {4608, 160, 0x10A}};
  const std::vector<Block> others = {{512, 16, 0x10D},    {12800, 48, 0x10D}, {12544, 80, 0x10D}, {768, 272, 0x10D},
                                     {13056, 32, 0x10D},  {13312, 232, 0x10D}, {2048, 416, 0x10D},
                                     {10752, 384, 0x10D}, {256, 16, 0x10A},    {4608, 160, 0x10A}};
  for (uint32_t chipClass : {13u, 14u, 16u}) {
    SCOPED_TRACE(chipClass);
    const std::vector<Block>& expected = chipClass == 14 ? class14 : others;
    uint32_t count = 0;
    const CilRegisterDefaultBlock* blocks = cilRegisterDefaultBlocks(chipClass, &count);
    // Stops the test on a wrong count, since the loop below indexes the expected list by the same
    // number. Order matters as well: block i is compared with entry i.
    ASSERT_EQ(count, expected.size());
    std::vector<uint8_t> used(20480, 0);
    for (uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(blocks[i].offset, expected[i].offset);
      EXPECT_EQ(blocks[i].size, expected[i].size);
      EXPECT_EQ(blocks[i].updateFlags, expected[i].flags);
      ASSERT_NE(blocks[i].source, nullptr);
      // Must stop the test on failure, because the overlap check below uses these offsets as
      // indexes into the 20480-byte map.
      ASSERT_LE(blocks[i].offset + blocks[i].size, 20480u);
      // No two blocks write the same bytes.
      uint32_t overlap = 0;
      // The post-increment adds the earlier count of each byte, which is 0 on its first use, so
      // overlap stays 0 until a byte is covered twice.
      for (uint32_t b = blocks[i].offset; b < blocks[i].offset + blocks[i].size; ++b) overlap += used[b]++;
      EXPECT_EQ(overlap, 0u);
    }
  }
  EXPECT_EQ(sizeof(kCilPlaceholderConstantBlock), 65536u);
}

}  // namespace
