// The frame-buffer aperture's unswizzling ranges: the CPU's linear view of
// a tiled surface, read and written through the adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kBase = 0x100000;  // a 16 KB tile of 32-bit elements, 64 x 64

class ApertureRanges : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
  }
  void TearDown() override { adapterDestroy(a_); }
  // Range `id`: start, end and control words.
  void range(uint32_t id, uint32_t start, uint32_t end, uint32_t control) {
    adapterRegWrite(a_, kAdapterMmio, 0x48C00 + 8 * id, 4, start);
    adapterRegWrite(a_, kAdapterMmio, 0x48C04 + 8 * id, 4, end);
    adapterRegWrite(a_, kAdapterMmio, 0x48C80 + 4 * id, 4, control);
  }
  uint8_t* memory() { return adapterVideoMemory(a_); }
  ZtAdapter* a_ = nullptr;
};

// A tiled range over one tile at 1 MB: 64 elements a row, 64 rows, one tile
// across, 32-bit elements. Each stored element appears at its row and
// column in the linear view; bytes outside the range appear as stored.
TEST_F(ApertureRanges, ATiledRangeShowsItsElementsInLinearRows) {
  range(3, 0x800008, 0x820008, 0x01800007);
  struct Case {
    uint32_t x, y, stored;  // element, and its byte offset in the tile
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 4}, {2, 0, 8}, {4, 0, 64}, {0, 1, 16}, {5, 3, 116}, {63, 63, 16380}};
  for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const uint32_t word = 0xA1B2C300u + i;
    std::memcpy(memory() + kBase + cases[i].stored, &word, 4);
  }
  std::memcpy(memory() + kBase - 4, "\x11\x22\x33\x44", 4);
  std::memcpy(memory() + kBase + 16384, "\x55\x66\x77\x88", 4);
  std::vector<uint8_t> view(16384 + 8, 0xEE);
  ASSERT_TRUE(adapterApertureRead(a_, kBase - 4, view.data(), view.size()));
  EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.begin() + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(std::vector<uint8_t>(view.end() - 4, view.end()), (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}));
  for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    uint32_t got = 0;
    std::memcpy(&got, view.data() + 4 + 256 * cases[i].y + 4 * cases[i].x, 4);
    EXPECT_EQ(got, 0xA1B2C300u + i) << "x " << cases[i].x << " y " << cases[i].y;
  }

  // A write through the view lands at the tiled places; a write of part of
  // an element changes only its bytes.
  const uint8_t row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(adapterApertureWrite(a_, kBase + 256 * 3 + 4 * 4, row, sizeof row));  // x 4-6 of row 3
  ASSERT_TRUE(adapterApertureWrite(a_, kBase + 1, row, 2));                         // bytes 1-2 of x 0, y 0
  const auto stored = [&](uint32_t offset) { return std::vector<uint8_t>(memory() + kBase + offset, memory() + kBase + offset + 4); };
  EXPECT_EQ(stored(112), (std::vector<uint8_t>{1, 2, 3, 4}));     // x 4, y 3
  EXPECT_EQ(stored(116), (std::vector<uint8_t>{5, 6, 7, 8}));     // x 5, y 3
  EXPECT_EQ(stored(120), (std::vector<uint8_t>{9, 10, 11, 12}));  // x 6, y 3
  EXPECT_EQ(stored(0), (std::vector<uint8_t>{0x00, 1, 2, 0xA1}));
}

// A range that is off shows memory as stored; a linear range too; a
// rotated one and an element size without a tile shape cannot be shown;
// nothing past local memory is reached.
TEST_F(ApertureRanges, RangesThatShowMemoryAsStoredOrCannotShowIt) {
  const uint32_t word = 0x01020304, byteTiled = 0x0A0B0C0D;
  std::memcpy(memory() + kBase + 16, &word, 4);
  // 8-bit elements 16-19 of row 0 are stored at bytes 256-259 of the tile,
  // 16-bit elements 8 and 9 at bytes 128-131; the 64-bit element 2 at 16.
  const uint32_t halfTiled = 0x1A2B3C4D;
  std::memcpy(memory() + kBase + 256, &byteTiled, 4);
  std::memcpy(memory() + kBase + 128, &halfTiled, 4);
  struct Case {
    const char* name;
    uint32_t control;
    bool shown;
    uint32_t atSixteen;  // the word the view shows at byte 16 of the range
  };
  const Case cases[] = {
      {"off", 0, true, word},
      {"linear", 0x01000007, true, word},
      {"tiled 8-bit elements", 0x01800009, true, byteTiled},
      {"tiled 16-bit elements", 0x01800008, true, halfTiled},
      {"tiled 64-bit elements", 0x01800006, true, word},
      {"rotated 90 degrees", 0x01800017, false, 0},
      {"tiled 1-bit elements", 0x0180000C, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    range(0, 0x800008, 0x820008, c.control);
    std::vector<uint8_t> view(64, 0xEE);
    ASSERT_EQ(adapterApertureRead(a_, kBase, view.data(), view.size()), c.shown);
    const uint8_t before[4] = {memory()[kBase], memory()[kBase + 1], memory()[kBase + 2], memory()[kBase + 3]};
    EXPECT_EQ(adapterApertureWrite(a_, kBase, "\xAA\xBB", 2), c.shown);
    if (c.shown) {
      uint32_t got = 0;
      std::memcpy(&got, view.data() + 16, 4);
      EXPECT_EQ(got, c.atSixteen);
      EXPECT_EQ(memory()[kBase], 0xAA);
    } else {
      EXPECT_EQ(std::memcmp(before, memory() + kBase, 4), 0) << "a range it cannot show writes nothing";
    }
    memory()[kBase] = before[0];
    memory()[kBase + 1] = before[1];
  }
  const uint64_t size = adapterVideoMemorySize(a_);
  uint8_t byte = 0;
  EXPECT_FALSE(adapterApertureRead(a_, size - 1, &byte, 2));
  EXPECT_FALSE(adapterApertureWrite(a_, size, &byte, 1));
  EXPECT_TRUE(adapterApertureRead(a_, size - 1, &byte, 1));
  EXPECT_FALSE(adapterApertureRead(nullptr, 0, &byte, 1));
  EXPECT_FALSE(adapterApertureRead(a_, 0, nullptr, 1));
  EXPECT_FALSE(adapterApertureWrite(a_, 0, nullptr, 1));
}

}  // namespace
