// The adapter's 2D engine and scan-out: ROP3s of pattern, source and target,
// the plane mask, the source colour key, 8-, 16- and 32-bit pixels, tiled
// surfaces, the operands a wide command keeps from the last one, overlapping
// copies; the flip packet and the start addresses latched at the vertical
// blank, and the picture a controller shows.
#include <gtest/gtest.h>

#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kSrc = 0x500000;
constexpr uint32_t kDst = 0x600000;
constexpr uint32_t kDesc32 = 0x510100;  // format 81, pitch 256
constexpr uint32_t kSentinel = 0xEEEEEEEE;

class Engine2D : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
    put(kRing, {128, 64, 0x1000});
  }
  void TearDown() override { adapterDestroy(a_); }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(a_) + offset); }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      *local(offset) = w;
      offset += 4;
    }
  }
  void fill(uint32_t offset, uint32_t bytes, uint32_t value) {
    for (uint32_t i = 0; i < bytes; i += 4) *local(offset + i) = value;
  }
  // Runs `words` as a buffer called from the ring.
  void run(const std::vector<uint32_t>& words) {
    adapterResetEngine(a_);
    for (uint32_t at = 0x10000; uint32_t w : {0x2C000000u, kRing, 0u, 0u}) {
      adapterRegWrite(a_, kAdapterMmio, at, 4, w);
      at += 4;
    }
    uint32_t at = kBuffer;
    for (uint32_t w : words) {
      *local(at) = w;
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(words.size()) - 1) << 2), kBuffer});
    for (uint32_t off = 0x10000; uint32_t w : {0x240000C8u, 136u, 0u, 0u}) {
      adapterRegWrite(a_, kAdapterMmio, off, 4, w);
      off += 4;
    }
    adapterRunCommands(a_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
  }
  ZtAdapter* a_ = nullptr;
};

TEST_F(Engine2D, Rop3sOfPatternSourceAndTarget) {
  constexpr uint32_t P = 0x3333CCCC, S = 0x00FF00FF, D = 0x0F0F0F0F;
  struct Row {
    uint32_t rop;
    uint32_t result;
  } rows[] = {
      {0xCC, S},          {0xF0, P},          {0x66, S ^ D},          {0x88, S & D},       {0xEE, S | D},
      {0x5A, P ^ D},      {0x55, ~D},         {0x00, 0},              {0xFF, 0xFFFFFFFF}, {0x33, ~S},
      {0xA0, P & D},      {0xFA, P | D},      {0xA5, ~(P ^ D)},       {0xB8, (P & ~S) | (D & S)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rop);
    fill(kSrc, 256, S);
    fill(kDst, 512, D);
    *local(kDst + 256 + 8) = kSentinel;
    run({0x25006810, P, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFFFFFFFF,
         0x59000000u | r.rop << 16 | 0xB100, kDst, kDesc32, kSrc, kDesc32, 0, 0, (1u << 16) | 2});
    EXPECT_EQ(*local(kDst), r.result);
    EXPECT_EQ(*local(kDst + 4), r.result);
    EXPECT_EQ(*local(kDst + 8), D);  // two pixels wide
    EXPECT_EQ(*local(kDst + 256 + 8), kSentinel);
  }
}

TEST_F(Engine2D, PlaneMaskPatternAndColourKey) {
  // Only the plane mask's bits change.
  fill(kDst, 256, 0x11111111);
  run({0x25006810, 0xAAAAAAAA, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFF00FF00, 0x11F0A780, kDst, kDesc32,
       0, (1u << 13) | 4});
  EXPECT_EQ(*local(kDst), 0xAA11AA11u);
  EXPECT_EQ(*local(kDst + 12), 0xAA11AA11u);
  EXPECT_EQ(*local(kDst + 16), 0x11111111u);
  // A set pattern bit takes the foreground, a clear one 0: row 0 is byte 0
  // from bit 7 down.
  fill(kDst, 256, 0x11111111);
  run({0x25006810, 0xAAAAAAAA, 0x25016808, 0x000000A0, 0, 0x25006804, 0xFFFFFFFF, 0x11F0A780, kDst, kDesc32, 0,
       (1u << 13) | 4});
  EXPECT_EQ(*local(kDst), 0xAAAAAAAAu);
  EXPECT_EQ(*local(kDst + 4), 0u);
  EXPECT_EQ(*local(kDst + 8), 0xAAAAAAAAu);
  EXPECT_EQ(*local(kDst + 12), 0u);
  // Source pixels equal to the key under its mask are left out.
  put(kSrc, {0xFF123456, 0x00654321, 0x01123456, 0x00123457});
  fill(kDst, 256, kSentinel);
  run({0x25006804, 0xFFFFFFFF, 0x25006820, 0x00FFFFFF, 0x25006824, 0x00123456, 0x11CCB110, kDst, kDesc32, kSrc,
       kDesc32, 0, 0, (1u << 13) | 4});
  EXPECT_EQ(*local(kDst), kSentinel);
  EXPECT_EQ(*local(kDst + 4), 0x00654321u);
  EXPECT_EQ(*local(kDst + 8), kSentinel);
  EXPECT_EQ(*local(kDst + 12), 0x00123457u);
}

TEST_F(Engine2D, PixelSizesTilesAndKeptOperands) {
  // 16-bit byte-lane fill: one 16-bit pixel at x = 1, upper lane only.
  fill(kDst, 256, 0);
  run({0x25006810, 0x0707, 0x25006804, 0xFF00FF00, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x11F0A780, kDst, 0x550100,
       (0u << 13) | 1, (1u << 13) | 1});
  EXPECT_EQ(*local(kDst), 0x07000000u);
  // 8-bit copy of three bytes.
  put(kSrc, {0x44332211});
  fill(kDst, 256, 0);
  run({0x25006804, 0xFFFFFFFF, 0x11CCB100, kDst, 0x7E0100, kSrc, 0x7E0100, 0, 1, (1u << 13) | 3});
  EXPECT_EQ(*local(kDst), 0x33221100u);
  // Tiled 32-bit target, two tiles across (pitch 512): pixel (65, 1) is in
  // the second tile, second row.
  fill(kDst, 0x8000, 0);
  run({0x25006810, 0xABCDEF, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFFFFFFFF, 0x59F0A780, kDst, 0x1510200,
       (1u << 16) | 65, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 16384 + 256 + 4), 0xABCDEFu);
  EXPECT_EQ(*local(kDst + 256 + 4), 0u);
  // A wide fill without operands draws into the target named before.
  run({0x59F02780, (2u << 16) | 3, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 2 * 256 + 12), 0xABCDEFu);
  // A later wide copy keeps both surfaces and takes its source point.
  put(kSrc, {1, 2, 3, 4});
  fill(kDst, 0x1000, 0);
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, kDesc32, kSrc, kDesc32, 0, 0, (1u << 16) | 1, 0x59CC2100, 2, 5,
       (1u << 16) | 2});
  EXPECT_EQ(*local(kDst), 1u);
  EXPECT_EQ(*local(kDst + 20), 3u);
  EXPECT_EQ(*local(kDst + 24), 4u);
  // Overlapping copy within one surface, downwards by one row.
  for (uint32_t y = 0; y < 4; ++y) *local(kDst + y * 256) = y + 10;
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, kDesc32, kDst, kDesc32, 0, 1u << 16, (3u << 16) | 1});
  EXPECT_EQ(*local(kDst), 10u);
  EXPECT_EQ(*local(kDst + 256), 10u);
  EXPECT_EQ(*local(kDst + 2 * 256), 11u);
  EXPECT_EQ(*local(kDst + 3 * 256), 12u);
}

TEST_F(Engine2D, StartAddressesLatchAtTheVerticalBlank) {
  // Immediate: at once.
  adapterRegWrite(a_, kAdapterMmio, 0x81C0, 4, 0x400000 >> 2);
  EXPECT_EQ(adapterScanoutAddress(a_, 0), 0x400000u);
  // Bit 31: at the next blank of a 16 ms period.
  ntosAdvanceClock(5);
  adapterRegWrite(a_, kAdapterMmio, 0x81C0, 4, (0x800000 >> 2) | 0x80000000u);
  EXPECT_EQ(adapterScanoutAddress(a_, 0), 0x400000u);
  ntosAdvanceClock(16);
  EXPECT_EQ(adapterScanoutAddress(a_, 0), 0x800000u);
  // The flip packet writes the start address of IGA2 (register 0x6C).
  run({0x616C0021, (0x900000 >> 2) | 0x80000000u, 0x18000020});
  EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x81B0, 4), (0x900000u >> 2) | 0x80000000u);
  bool flipped = false;
  for (const AdapterCommand& c : adapterExecutedCommands(a_)) flipped |= c.kind == kCmdFlip && c.a == 1;
  EXPECT_TRUE(flipped);
  EXPECT_EQ(adapterScanoutAddress(a_, 1), 0u);
  ntosAdvanceClock(16);
  EXPECT_EQ(adapterScanoutAddress(a_, 1), 0x900000u);
  EXPECT_EQ(adapterScanoutAddress(a_, 0), 0x800000u);
  // The picture: linear rows at the stride register's pitch, or tiles.
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) *local(0x800000 + y * 128 + x * 4) = y * 16 + x;
  adapterRegWrite(a_, kAdapterMmio, 0x81C8, 4, 128);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(adapterReadScanout(a_, 0, 4, 2, 32, &pixels));
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 1, 2, 3, 16, 17, 18, 19}));
  *local(0x800000 + 16384 + 256) = 0x77;  // tile 1, row 1, x 64
  adapterRegWrite(a_, kAdapterMmio, 0x81C8, 4, 0xC0000000u | 2u << 5);
  ASSERT_TRUE(adapterReadScanout(a_, 0, 128, 2, 32, &pixels));
  EXPECT_EQ(pixels[128 + 64], 0x77u);
  EXPECT_FALSE(adapterReadScanout(a_, 0, 4, 2, 24, &pixels));
  EXPECT_FALSE(adapterReadScanout(a_, 2, 4, 2, 32, &pixels));
}

}  // namespace
