// Stream output of the adapter stand-in: no vertex stage runs; a sequential
// draw list passes each position of stream 0 through unchanged (three
// floats get w = 1) into buffer 0, 16 bytes per vertex, continuing where the
// last draw ended while the buffer's base stays, and stopping at its end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kOut = 0x340000;
constexpr uint32_t kOut2 = 0x360000;
constexpr uint32_t kData = 0x380000;

uint32_t regWrite(uint32_t group, uint32_t index) { return 0x25000000u | group << 10 | index << 2; }
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class StreamOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
    put(kRing, {128, 64, 0x1000});
  }
  // The front end's decode read no register outside the kept decode's
  // ranges (debug builds count them).
  void TearDown() override {
    uint32_t first = 0;
    EXPECT_EQ(adapterFrontStrayReads(a_, &first), 0u) << "first " << (first >> 8) << ":" << (first & 0xFF);
    adapterDestroy(a_);
  }
  uint8_t* local(uint32_t offset) { return adapterVideoMemory(a_) + offset; }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(local(offset), &w, 4);
      offset += 4;
    }
  }
  void fifo(std::initializer_list<uint32_t> words) {
    uint32_t at = 0x10000;
    for (uint32_t w : words) {
      adapterRegWrite(a_, kAdapterMmio, at, 4, w);
      at += 4;
    }
  }
  void run(const std::vector<uint32_t>& words) {
    uint32_t at = kBuffer;
    for (uint32_t w : words) {
      std::memcpy(local(at), &w, 4);
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(words.size()) - 1) << 2), kBuffer});
    fifo({0x2C000000, kRing, 0, 0});
    fifo({0x240000C8, 136, 0, 0});
    adapterRunCommands(a_);
  }
  // Stream 0 at kData with `stride` in its control half and element 0 of
  // format `format` at offset 0 in it; buffer 0 from `base` to `end`; then a
  // sequential points list of `count` from `first`.
  std::vector<uint32_t> draw(uint32_t base, uint32_t end, uint32_t format, uint32_t stride, uint32_t first,
                             uint32_t count) {
    return {regWrite(11, 1), base,     regWrite(11, 5),  end,    regWrite(23, 48), kData,
            regWrite(23, 64), 0,       regWrite(23, 16), 0,      regWrite(23, 80), 0x8000 | stride,
            regWrite(23, 8), format,   0x8800000C,       first,  count};
  }
  std::vector<float> out(uint32_t at, uint32_t floats) {
    std::vector<float> v(floats);
    std::memcpy(v.data(), local(at), 4 * floats);
    return v;
  }
  ZtAdapter* a_ = nullptr;
};

TEST_F(StreamOutput, PositionsPassThroughAndFollowTheLastDrawUntilTheBufferEnds) {
  const float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 12; ++i) put(kData + 4 * i, {bits(data[i])});
  std::vector<uint32_t> words = draw(kOut, kOut + 64, 0x06, 12, 0, 3);  // three floats, w = 1
  const std::vector<uint32_t> second = draw(kOut, kOut + 64, 0x02, 16, 1, 2);  // four floats from vertex 1: room for one
  const std::vector<uint32_t> third = draw(kOut2, kOut2 + 16, 0x06, 12, 3, 2);  // new base: from 0, room for 1
  const std::vector<uint32_t> fourth = draw(kOut2, kOut2 + 16, 0x10, 8, 0, 1);   // a format it cannot pass
  words.insert(words.end(), second.begin(), second.end());
  words.insert(words.end(), third.begin(), third.end());
  words.insert(words.end(), fourth.begin(), fourth.end());
  const std::vector<uint32_t> fifth = draw(kOut2, kOut2, 0x06, 12, 0, 1);  // an empty range: no stream output
  words.insert(words.end(), fifth.begin(), fifth.end());
  run(words);
  std::string text;
  ASSERT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
  const std::vector<AdapterStreamOutWrite> writes = adapterStreamOutWrites(a_);
  struct Row {
    uint32_t base, offset, vertices;
  };
  const Row rows[] = {{kOut, 0, 3}, {kOut, 48, 1}, {kOut2, 0, 1}};
  ASSERT_EQ(writes.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(writes[i].base, rows[i].base) << i;
    EXPECT_EQ(writes[i].offset, rows[i].offset) << i;
    EXPECT_EQ(writes[i].vertices, rows[i].vertices) << i;
  }
  EXPECT_EQ(out(kOut, 20), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1, 5, 6, 7, 8, 0, 0, 0, 0}));
  EXPECT_EQ(out(kOut2, 8), (std::vector<float>{10, 11, 12, 1, 0, 0, 0, 0}));
}

TEST_F(StreamOutput, ThePassedPositionIsElementZeroAtItsOffsetInItsStream) {
  const float data[10] = {9, 9, 1, 2, 3, 9, 9, 4, 5, 6};  // 20-byte vertices, the position at byte 8
  for (int i = 0; i < 10; ++i) put(kData + 4 * i, {bits(data[i])});
  // Element 0: three floats from stream 1 (bits 12-15) at offset 8; stream
  // 1's stride 20 in the high control half; stream 0 points elsewhere.
  run({regWrite(11, 1), kOut, regWrite(11, 5), kOut + 64, regWrite(23, 48), kOut2, regWrite(23, 49), kData,
       regWrite(23, 65), 0, regWrite(23, 16), 8, regWrite(23, 80), 0x80148010, regWrite(23, 8), 0x1006,
       0x8800000C, 0, 2});
  std::string text;
  ASSERT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
  EXPECT_EQ(out(kOut, 8), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1}));
}

TEST_F(StreamOutput, AStoredPositionLoadedBackIntoTheBaseContinuesTheNextDraw) {
  constexpr uint32_t kBlock = 0x3A0000;
  const float data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 9; ++i) put(kData + 4 * i, {bits(data[i])});
  put(kBlock, {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA});
  std::vector<uint32_t> words = draw(kOut, kOut + 64, 0x06, 12, 0, 2);
  // Buffer 0's position (register 11:81) into the block; buffer 1's (11:82)
  // is not modelled and stores 0; a store of another group stores nothing.
  const std::vector<uint32_t> stores = {0x4D012D44, kBlock, 0x4D012D48, kBlock + 4, 0x4D010190, kBlock + 8};
  words.insert(words.end(), stores.begin(), stores.end());
  // The counter arithmetic of a reload (bit 15) writes nothing; then the
  // base is loaded from the block (header bit 1) and one more vertex drawn.
  const std::vector<uint32_t> reload = {0x51408000, kBlock, 0x51008000, 0, 0x25002C06, kBlock,
                                        regWrite(23, 48), kData, 0x8800000C, 2, 1};
  words.insert(words.end(), reload.begin(), reload.end());
  run(words);
  std::string text;
  ASSERT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
  uint32_t block[3] = {};
  std::memcpy(block, local(kBlock), sizeof(block));
  EXPECT_EQ(block[0], kOut + 32);
  EXPECT_EQ(block[1], 0u);
  EXPECT_EQ(block[2], 0xAAAAAAAAu);
  const std::vector<AdapterStreamOutWrite> writes = adapterStreamOutWrites(a_);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].base, kOut + 32);
  EXPECT_EQ(writes[1].offset, 0u);
  EXPECT_EQ(writes[1].vertices, 1u);
  EXPECT_EQ(out(kOut, 12), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1}));
}

}  // namespace
