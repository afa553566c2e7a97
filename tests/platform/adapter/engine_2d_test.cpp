// The adapter's 2D engine and scan-out: ROP3s of pattern, source and target,
// the plane mask, the source colour key, 8-, 16- and 32-bit pixels, tiled
// surfaces, the operands a wide command keeps from the last one, overlapping
// copies; the flip packet and the start addresses latched at the vertical
// blank, and the picture a controller shows.
#include <gtest/gtest.h>

#include <cstring>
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
  // the second tile at in-tile (1, 1), whose address bits above the two byte
  // bits are x0, x1, then y0: byte 20. Row-major it would have been byte 260.
  fill(kDst, 0x8000, 0);
  run({0x25006810, 0xABCDEF, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFFFFFFFF, 0x59F0A780, kDst, 0x1510200,
       (1u << 16) | 65, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 16384 + 20), 0xABCDEFu);
  EXPECT_EQ(*local(kDst + 256 + 4), 0u);
  EXPECT_EQ(*local(kDst + 16384 + 256 + 4), 0u);
  // A wide fill without operands draws into the target named before:
  // (3, 2) sets x0 (byte bit 2), x1 (bit 3) and y1 (bit 5).
  run({0x59F02780, (2u << 16) | 3, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 44), 0xABCDEFu);
  // Tiled 16-bit target of one tile across (pitch 256): pixel (70, 5) sets
  // x1, x2, y0, y2 and x6, address bits 2, 3, 4, 6 and 12: byte 4188.
  fill(kDst, 0x4000, 0);
  run({0x25006810, 0xABCD, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFFFFFFFF, 0x59F0A780, kDst, 0x1520100,
       (5u << 16) | 70, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 4188), 0xABCDu);
  EXPECT_EQ(*local(kDst + 5 * 256 + 140), 0u);
  // Tiled 8-bit target (pitch 128): pixel (35, 40) sets x0, x1, x5, y3 and
  // y5, address bits 0, 1, 10, 7 and 11: byte 3203, the top byte of word 3200.
  fill(kDst, 0x4000, 0);
  run({0x25006810, 0x5A, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x25006804, 0xFFFFFFFF, 0x59F0A780, kDst, 0x17E0080,
       (40u << 16) | 35, (1u << 16) | 1});
  EXPECT_EQ(*local(kDst + 3200), 0x5A000000u);
  // A later wide copy keeps both surfaces and takes its source point.
  put(kSrc, {1, 2, 3, 4});
  fill(kDst, 0x1000, 0);
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, kDesc32, kSrc, kDesc32, 0, 0, (1u << 16) | 1, 0x59CC2100, 2, 5,
       (1u << 16) | 2});
  EXPECT_EQ(*local(kDst), 1u);
  EXPECT_EQ(*local(kDst + 20), 3u);
  EXPECT_EQ(*local(kDst + 24), 4u);
  // A copy of 32-bit pixels into a 16-bit target keeps their low halves.
  put(kSrc, {0x11112222, 0x33334444});
  fill(kDst, 0x1000, 0);
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, 0x550100, kSrc, kDesc32, 0, 0, (1u << 16) | 2});
  EXPECT_EQ(*local(kDst), 0x44442222u);
  EXPECT_EQ(*local(kDst + 4), 0u);
  // Overlapping copy within one surface, downwards by one row.
  for (uint32_t y = 0; y < 4; ++y) *local(kDst + y * 256) = y + 10;
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, kDesc32, kDst, kDesc32, 0, 1u << 16, (3u << 16) | 1});
  EXPECT_EQ(*local(kDst), 10u);
  EXPECT_EQ(*local(kDst + 256), 10u);
  EXPECT_EQ(*local(kDst + 2 * 256), 11u);
  EXPECT_EQ(*local(kDst + 3 * 256), 12u);
}

// A plain copy from a linear 32-bit source into a tiled 32-bit target three
// tiles across (pitch 768): two rows of 70 pixels from (60, 3) cross from the
// first tile into the third; each pixel lands at its tile's base plus the
// interleaved x0 x1 y0 y1 x2 y2 ... bits above the two byte bits (as the 3D
// engine and the texture unit address the same surface), its neighbours
// outside the rectangle untouched.
TEST_F(Engine2D, APlainCopyIntoATiledTargetPlacesEveryPixelOfItsRows) {
  for (uint32_t i = 0; i < 70; ++i) {
    *local(kSrc + 4 * i) = 0x1000 + i;
    *local(kSrc + 512 + 4 * i) = 0x2000 + i;
  }
  fill(kDst, 3 * 16384, 0);
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, 0x1510300, kSrc, 0x510200, 0, (3u << 16) | 60, (2u << 16) | 70});
  const struct {
    uint32_t byte, value;
  } cases[] = {
      {5488, 0x1000},          // (60, 3): x2 x3 x4 x5 y0 y1
      {5568, 0x2000},          // (60, 4): x2 x3 x4 x5 y2
      {5436, 0},               // (59, 3): left of the rectangle
      {5492, 0x1001},          // (61, 3): x0 more
      {16384 + 48, 0x1004},    // (64, 3): second tile, in-tile (0, 3)
      {16384 + 128, 0x2004},   // (64, 4)
      {32768 + 52, 0x1045},    // (129, 3): third tile, in-tile (1, 3)
      {32768 + 132, 0x2045},   // (129, 4)
      {32768 + 56, 0},         // (130, 3): right of the rectangle
      {32768 + 4, 0},          // (129, 0): above it
  };
  for (const auto& c : cases) EXPECT_EQ(*local(kDst + c.byte), c.value) << "byte " << c.byte;
  uint32_t written = 0;
  for (uint32_t i = 0; i < 3 * 16384; i += 4) written += *local(kDst + i) != 0;
  EXPECT_EQ(written, 140u);
}

// The same copy of six rows of 6 pixels to (62, 2): in each row two pixels
// before the next multiple of four, in the first tile, then four in the
// second; rows 2 and 3 alone, rows 4 to 7 as one band of four.
TEST_F(Engine2D, APlainCopyIntoATiledTargetFromAnOddColumnAndRow) {
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t i = 0; i < 6; ++i) *local(kSrc + 512 * r + 4 * i) = 0x3000 + 16 * r + i;
  fill(kDst, 3 * 16384, 0);
  run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, 0x1510300, kSrc, 0x510200, 0, (2u << 16) | 62, (6u << 16) | 6});
  const struct {
    uint32_t byte, value;
  } cases[] = {
      {5480, 0x3000},   // (62, 2): x1 x2 x3 x4 x5, y1
      {5484, 0x3001},   // (63, 2)
      {16436, 0x3013},  // (65, 3): second tile, x0, y0 y1
      {5596, 0x3031},   // (63, 5): x0 x1 x2 x3 x4 x5, y0 y2
      {16512, 0x3022},  // (64, 4): y2
      {16572, 0x3055},  // (67, 7): x0 x1, y0 y1 y2
      {5476, 0},        // (61, 2): left of the rectangle
      {16576, 0},       // (68, 4): right of it
  };
  for (const auto& c : cases) EXPECT_EQ(*local(kDst + c.byte), c.value) << "byte " << c.byte;
  uint32_t written = 0;
  for (uint32_t i = 0; i < 3 * 16384; i += 4) written += *local(kDst + i) != 0;
  EXPECT_EQ(written, 36u);
}

// Copies out of tiled sources into linear targets read each source pixel at
// its tiled address: two rows of 70 32-bit pixels from (60, 3) of a source
// three tiles across (pitch 768) into (0, 0) of a target of pitch 512, the
// pixels crossing into the second and third tiles; one 16-bit pixel (70, 5)
// of a source one tile across (byte 4188). Every other source pixel is 0.
TEST_F(Engine2D, CopiesOutOfATiledSourceReadEachPixelAtItsTiledAddress) {
  struct Place {
    uint32_t sourceByte, targetByte, value;
  };
  struct Row {
    const char* name;
    uint32_t sourceDescriptor, targetDescriptor, from, size;
    std::vector<Place> places;
  };
  const Row rows[] = {
      {"32-bit, three tiles across",
       0x1510300,
       0x510200,
       (3u << 16) | 60,
       (2u << 16) | 70,
       {{5488, 0, 0x1000},
        {5492, 4, 0x1001},
        {16384 + 48, 16, 0x1004},
        {32768 + 52, 276, 0x1045},
        {5568, 512, 0x2000},
        {16384 + 128, 528, 0x2004},
        {32768 + 132, 788, 0x2045}}},
      {"16-bit, one tile across", 0x1520100, 0x520100, (5u << 16) | 70, (1u << 16) | 1, {{4188, 0, 0xABCD}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fill(kSrc, 3 * 16384, 0);
    for (const Place& p : r.places) *local(kSrc + p.sourceByte) = p.value;
    fill(kDst, 0x1000, 0);
    run({0x25006804, 0xFFFFFFFF, 0x59CCB100, kDst, r.targetDescriptor, kSrc, r.sourceDescriptor, r.from, 0, r.size});
    for (const Place& p : r.places) EXPECT_EQ(*local(kDst + p.targetByte), p.value) << "byte " << p.targetByte;
    uint32_t written = 0;
    for (uint32_t i = 0; i < 0x1000; i += 4) written += *local(kDst + i) != 0;
    EXPECT_EQ(written, r.places.size());
  }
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
  *local(0x800000 + 16384 + 16) = 0x77;  // tile 1, in-tile (0, 1): y0 is address bit 4
  adapterRegWrite(a_, kAdapterMmio, 0x81C8, 4, 0xC0000000u | 2u << 5);
  ASSERT_TRUE(adapterReadScanout(a_, 0, 128, 2, 32, &pixels));
  EXPECT_EQ(pixels[128 + 64], 0x77u);
  EXPECT_FALSE(adapterReadScanout(a_, 0, 4, 2, 24, &pixels));
  EXPECT_FALSE(adapterReadScanout(a_, 2, 4, 2, 32, &pixels));
  // The second-channel address registers and the window words are stored
  // only: neither controller's picture follows them.
  for (uint32_t reg : {0x81D0u, 0x81BCu, 0x81DCu, 0x81A8u})
    adapterRegWrite(a_, kAdapterMmio, reg, 4, (0xA00000 >> 2) | 0x80000000u);
  ntosAdvanceClock(16);
  EXPECT_EQ(adapterScanoutAddress(a_, 0), 0x800000u);
  EXPECT_EQ(adapterScanoutAddress(a_, 1), 0x900000u);
  EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x81D0, 4), (0xA00000u >> 2) | 0x80000000u);
}

// The controller's colour table between its scan-out and the screen: each
// channel of a 32-bit pixel is looked up in the controller's own table
// while one of its enable bits is set, at half the value in a split table;
// the top byte passes unchanged.
TEST_F(Engine2D, ScanoutPassesThroughTheControllersColourTable) {
  auto seq = [&](uint8_t index, uint8_t v) { adapterRegWrite(a_, kAdapterVgaPort, 0x3C4, 2, uint32_t(v) << 8 | index); };
  // IGA1's table: entry i = (255 - i, i / 2, 7); IGA2's: entry i = (i, i, 255).
  auto load = [&](uint8_t select, auto entry) {
    seq(0x47, select);
    adapterRegWrite(a_, kAdapterVgaPort, 0x3C8, 1, 0);
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t ch = 0; ch < 3; ++ch) adapterRegWrite(a_, kAdapterVgaPort, 0x3C9, 1, entry(i, ch));
  };
  load(0x01, [](uint32_t i, uint32_t ch) { return ch == 0 ? 255 - i : ch == 1 ? i / 2 : 7; });
  load(0x02, [](uint32_t i, uint32_t ch) { return ch == 2 ? 255 : i; });
  seq(0x47, 0x00);
  adapterRegWrite(a_, kAdapterMmio, 0x81C0, 4, 0x400000 >> 2);
  adapterRegWrite(a_, kAdapterMmio, 0x81C8, 4, 0);
  *local(0x400000) = 0xFF102030u;
  *local(0x400004) = 0x00FFFFFFu;
  struct Row {
    uint8_t sr19, sr1a, sr1b, sr1c, sr47;
    uint32_t controller;
    uint32_t first, second;
  };
  const Row rows[] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0, 0xFF102030u, 0x00FFFFFFu},  // every table off
      {0x00, 0x00, 0x08, 0x00, 0x00, 0, 0xFFEF1007u, 0x00007F07u},  // IGA1, CRT-class enable
      {0x00, 0x00, 0x10, 0x00, 0x00, 0, 0xFFEF1007u, 0x00007F07u},
      {0x40, 0x00, 0x00, 0x00, 0x00, 0, 0xFFEF1007u, 0x00007F07u},  // IGA1, other outputs
      {0x80, 0x00, 0x00, 0x00, 0x00, 0, 0xFFEF1007u, 0x00007F07u},
      {0x40, 0x80, 0x00, 0x00, 0x00, 0, 0xFFF70807u, 0x00803F07u},  // IGA1 split: entry v / 2
      {0x00, 0x00, 0x00, 0x00, 0xD8, 0, 0xFF102030u, 0x00FFFFFFu},  // IGA2's bits leave IGA1 alone
      {0x00, 0x00, 0x00, 0x00, 0x08, 1, 0xFF1020FFu, 0x00FFFFFFu},  // IGA2, CRT-class enable
      {0x00, 0x00, 0x00, 0x00, 0x80, 1, 0xFF1020FFu, 0x00FFFFFFu},  // IGA2, other outputs
      {0x00, 0x00, 0x00, 0x10, 0x40, 1, 0xFF0810FFu, 0x007F7FFFu},  // IGA2 split
      {0x00, 0x00, 0x00, 0x01, 0x40, 1, 0xFF1020FFu, 0x00FFFFFFu},  // IGA2's 10-bit bit: no split
      {0x00, 0x00, 0x00, 0x00, 0x27, 1, 0xFF102030u, 0x00FFFFFFu},  // SR47's other bits: IGA2 off
      {0x04, 0x00, 0x08, 0x00, 0x00, 0, 0xFFEF1007u, 0x00007F07u},  // IGA1's 10-bit bit: no split
      {0xC0, 0x80, 0x18, 0x00, 0x00, 1, 0xFF102030u, 0x00FFFFFFu},  // IGA1's bits leave IGA2 alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    seq(0x19, r.sr19), seq(0x1A, r.sr1a), seq(0x1B, r.sr1b), seq(0x1C, r.sr1c), seq(0x47, r.sr47);
    if (r.controller == 1) adapterRegWrite(a_, kAdapterMmio, 0x81B0, 4, 0x400000 >> 2);
    ntosAdvanceClock(16);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(adapterReadScanout(a_, r.controller, 2, 1, 32, &pixels));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{r.first, r.second}));
  }
  // A 16-bit read passes the words as stored.
  seq(0x47, 0x00), seq(0x1B, 0x08), seq(0x1A, 0x00);
  std::vector<uint32_t> words;
  ASSERT_TRUE(adapterReadScanout(a_, 0, 2, 1, 16, &words));
  EXPECT_EQ(words, (std::vector<uint32_t>{0x2030u, 0xFF10u}));
}

// Host data in the stream: the narrow and wide commands with source format
// 12 (32-bit) or 11 (16-bit) take their pixels from the dwords after their
// count word, row after row, into the target of registers 0x6830 and 0x6834,
// under the byte mask of 0x6804 and the clip words; the command behind the
// data runs next.
TEST_F(Engine2D, InlineHostDataLandsInTheTarget) {
  constexpr uint32_t E = kSentinel;
  struct Pixel {
    uint32_t offset, bytes, value;
  };
  struct Row {
    const char* name;
    std::vector<uint32_t> words;  // after the target registers
    uint32_t descriptor;
    uint32_t dataAt;              // dword index of the first data word in `words`
    std::vector<Pixel> expected;
  };
  const Row rows[] = {
      {"narrow, one line of 8 dwords at dword 8",
       {0x25006804, 0xFFFFFFFF, 0x11CC2600, 8, 0x2008, 0x14000008, 1, 2, 3, 4, 5, 6, 7, 8},
       0x00503FC0, 6,
       {{28, 4, E}, {32, 4, 1}, {36, 4, 2}, {56, 4, 7}, {60, 4, 8}, {64, 4, E}}},
      {"narrow, byte mask",
       {0x25006804, 0x0000FFFF, 0x11CC2600, 1, 0x2001, 0x14000001, 0xAABBCCDD},
       0x00503FC0, 6,
       {{0, 4, E}, {4, 4, 0xEEEECCDD}, {8, 4, E}}},
      {"narrow, two rows",
       {0x25006804, 0xFFFFFFFF, 0x11CC2600, 0, 0x4002, 0x14000004, 0xA, 0xB, 0xC, 0xD},
       0x00500100, 6,
       {{0, 4, 0xA}, {4, 4, 0xB}, {8, 4, E}, {256, 4, 0xC}, {260, 4, 0xD}, {264, 4, E}}},
      {"wide, 32-bit at (2, 1)",
       {0x25006804, 0xFFFFFFFF, 0x59CC2600, 0x00010002, 0x00020002, 0x14000004, 0x11, 0x22, 0x33, 0x44},
       0x00500100, 6,
       {{256 + 4, 4, E}, {256 + 8, 4, 0x11}, {256 + 12, 4, 0x22}, {256 + 16, 4, E}, {512 + 8, 4, 0x33},
        {512 + 12, 4, 0x44}, {8, 4, E}}},
      {"wide, 16-bit, odd width padded and clipped",
       {0x25006804, 0xFFFFFFFF, 0x59CC25E0, 0x00000001, 0x00010003, 0x00000001, 0x00020004, 0x14000004,
        0x22221111, 0x00003333, 0x55554444, 0x00006666},
       0x00520100, 8,
       {{0, 2, 0xEEEE}, {2, 2, 0x1111}, {4, 2, 0x2222}, {6, 2, 0x3333}, {8, 2, 0xEEEE}, {256, 2, 0xEEEE},
        {258, 2, 0x4444}, {260, 2, 0x5555}, {262, 2, 0x6666}, {264, 2, 0xEEEE}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fill(kDst, 1024, kSentinel);
    std::vector<uint32_t> words = {0x25000424, 0, 0x25016830, kDst, r.descriptor};
    words.insert(words.end(), r.words.begin(), r.words.end());
    words.push_back(0x54005803);
    adapterClearExecutedCommands(a_);
    run(words);
    for (const Pixel& px : r.expected) {
      uint32_t v = 0;
      std::memcpy(&v, adapterVideoMemory(a_) + kDst + px.offset, px.bytes);
      EXPECT_EQ(v, px.value) << "offset " << px.offset;
    }
    std::vector<AdapterCommand> buffer;
    for (const AdapterCommand& c : adapterExecutedCommands(a_))
      if (c.source == kFromBuffer) buffer.push_back(c);
    ASSERT_EQ(buffer.size(), 6u) << "three register writes, the mask, the blit, the command word";
    EXPECT_EQ(buffer[4].kind, kCmdBlit);
    EXPECT_EQ(buffer[4].a, kDst);
    EXPECT_EQ(buffer[4].b, kBuffer + 4 * (5 + r.dataAt)) << "the data's GPU address";
    EXPECT_EQ(buffer[5].kind, kCmdCommandWord) << "the data dwords are not run";
    EXPECT_EQ(buffer[5].position, kBuffer + 4 * (words.size() - 1));
  }
}

// A count short of the rectangle stops the engine before a pixel is written;
// a count past the buffer stops it as any packet that runs past. Through the
// command FIFO the data dwords are not taken for packets either.
TEST_F(Engine2D, InlineHostDataShortOrPastTheBufferStops) {
  struct Row {
    std::vector<uint32_t> words;
    const char* text;
  };
  const Row rows[] = {
      {{0x25016830, kDst, 0x00500100, 0x11CC2600, 0, 0x2004, 0x14000002, 1, 2}, "2D host data of 2 dwords"},
      {{0x25016830, kDst, 0x00500100, 0x11CC2600, 0, 0x2004, 0x14000008, 1, 2, 3, 4}, "runs past the buffer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    fill(kDst, 64, kSentinel);
    adapterResetEngine(a_);
    uint32_t at = kBuffer;
    for (uint32_t w : r.words) {
      *local(at) = w;
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(r.words.size()) - 1) << 2), kBuffer});
    for (uint32_t off = 0x10000; uint32_t w : {0x2C000000u, kRing, 0u, 0u, 0x240000C8u, 136u, 0u, 0u}) {
      adapterRegWrite(a_, kAdapterMmio, off, 4, w);
      off += 4;
    }
    adapterRunCommands(a_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineLengthPastBuffer);
    EXPECT_NE(text.find(r.text), std::string::npos) << text;
    EXPECT_EQ(*local(kDst), kSentinel);
  }

  adapterResetEngine(a_);
  for (uint32_t off = 0x10000; uint32_t w : {0x11CC2600u, 0u, 0x2002u, 0x14000002u, 0x24010040u, 7u, 0x24000040u, 9u}) {
    adapterRegWrite(a_, kAdapterMmio, off, 4, w);
    off += 4;
  }
  EXPECT_EQ(adapterEngineRegister(a_, 0, 16), 9u) << "the data word 0x24010040 wrote nothing";
  EXPECT_EQ(adapterEngineRegister(a_, 0, 17), 0u);
}

}  // namespace
