// The band stages around block-compressed rows: gathering and scattering
// four rows, and the byte texels of a band to and from the working form.
#include <initializer_list>

#include "pixel/block_rows.h"
#include "pixel/stub_pixel_neighbours.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

using BlockRows = PixelFixture;

TEST_F(BlockRows, GatherAndScatterFourRows) {
  uint8_t rows[4][8];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 8; ++k) rows[r][k] = static_cast<uint8_t>(10 * r + k);
  // 2 pixels of 3 bytes from rows 8 bytes apart.
  t->width = 2, t->srcComponents = 3, t->srcElementBytes = 1, t->srcRowStride = 8;
  std::vector<uint8_t> band(25, 0xCD);
  pxGatherFourRows(gc.get(), t.get(), rows, band.data());
  EXPECT_EQ(band, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                        33, 34, 35, 0xCD}));
  // And back over rows 8 bytes apart.
  t->targetComponents = 3, t->targetElementBytes = 1, t->targetRowStride = 8;
  uint8_t back[4][8];
  std::memset(back, 0xEE, sizeof back);
  pxScatterFourRows(gc.get(), t.get(), band.data(), back);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back[r][k], rows[r][k]) << r << " " << k;
    EXPECT_EQ(back[r][6], 0xEE) << r;
  }
  // One pixel of one byte: one byte a row.
  t->width = 1, t->targetComponents = 1;
  std::memset(back, 0xEE, sizeof back);
  const uint8_t one[4] = {1, 2, 3, 4};
  pxScatterFourRows(gc.get(), t.get(), one, back);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(back[r][0], r + 1);
    EXPECT_EQ(back[r][1], 0xEE);
  }
  t->width = 1, t->srcComponents = 1;
  uint8_t gathered[5] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
  pxGatherFourRows(gc.get(), t.get(), rows, gathered);
  EXPECT_EQ(std::vector<uint8_t>(gathered, gathered + 5), (std::vector<uint8_t>{0, 10, 20, 30, 0xCD}));
}

TEST_F(BlockRows, BandTexelsToTheWorkingForm) {
  const uint8_t unsignedBytes[8] = {0, 255, 128, 1, 255, 0, 1, 128};
  const uint8_t signedBytes[5] = {0x80, 0x81, 0x7F, 0x00, 0xFF};  // -128, -127, 127, 0, -1
  const float u128 = 0.501960814f, u1 = 0.00392156886f;
  const float m1 = static_cast<float>(-1 / 127.0);
  struct Row {
    const char* what;
    PxStageFn stage;
    int32_t type, pixels;
    const uint8_t* in;
    std::vector<float> want;
  } rows[] = {
      // DXT1 RGB texels have three components, the other DXT types four.
      {"DXT1 RGB", pxUnpackDxtBytes, 0x1FFFFF, 2, unsignedBytes, {0.0f, 1.0f, u128, u1, 1.0f, 0.0f}},
      {"DXT1 RGBA", pxUnpackDxtBytes, 0x2FFFFF, 2, unsignedBytes, {0.0f, 1.0f, u128, u1, 1.0f, 0.0f, u1, u128}},
      {"DXT3", pxUnpackDxtBytes, 0x3FFFFF, 1, unsignedBytes, {0.0f, 1.0f, u128, u1}},
      {"LATC1", pxUnpackLatcBytes, 0x5FFFFF, 2, unsignedBytes, {0.0f, 1.0f}},
      {"RGTC2", pxUnpackRgtcBytes, 0xBFFFFF, 1, unsignedBytes, {0.0f, 1.0f}},
      // -128 and -127 both give -1.0; 127 gives 1.0.
      {"signed RGTC1", pxUnpackSignedRgtcBytes, 0xAFFFFF, 5, signedBytes, {-1.0f, -1.0f, 1.0f, 0.0f, m1}},
      {"signed LATC2", pxUnpackSignedLatcBytes, 0x8FFFFF, 2, signedBytes, {-1.0f, -1.0f, 1.0f, 0.0f}},
  };
  for (const Row& r : rows) {
    t->srcType = r.type;
    const size_t n = r.want.size();
    const std::vector<float> got = runFloats(r.stage, r.in, r.pixels, 1, n + 1);
    expectBits(std::vector<float>(got.begin(), got.begin() + static_cast<long>(n)), r.want, r.what);
    EXPECT_EQ(bitsOf(got[n]), 0xCDCDCDCDu) << r.what << " wrote past the band";
  }
}

TEST_F(BlockRows, WorkingFormToBandTexels) {
  const float values[6] = {1.0f, 0.0f, -1.0f, 0.5f, 2.0f, 0.25f};
  struct Row {
    PxStageFn stage;
    int32_t type, pixels;
    std::vector<uint8_t> want;
  } rows[] = {
      {pxPackDxtBytes, 0x1FFFFF, 2, {255, 0, 2, 128, 254, 64}},  // low 8 bits of -254 and 510
      {pxPackDxtBytes, 0x4FFFFF, 1, {255, 0, 2, 128}},
      {pxPackDxtBytes, 0x2FFFFF, 1, {255, 0, 2, 128}},
      {pxPackOneChannelBytes, 0x9FFFFF, 2, {255, 0}},
      {pxPackTwoChannelBytes, 0x7FFFFF, 2, {255, 0, 2, 128}},
      // -1.0 gives -128, 1.0 gives 127, 0.0 gives 0 (truncated toward zero).
      {pxPackSignedOneChannelBytes, 0x6FFFFF, 3, {127, 0, 0x80}},
      {pxPackSignedTwoChannelBytes, 0xCFFFFF, 2, {127, 0, 0x80, 63}},
  };
  for (const Row& r : rows) {
    t->targetType = r.type;
    const std::vector<uint8_t> got = run(r.stage, values, r.pixels, 1, r.want.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), r.want) << std::hex << r.type;
    EXPECT_EQ(got.back(), 0xCD) << std::hex << r.type;
  }
}

}  // namespace
}  // namespace zticd
