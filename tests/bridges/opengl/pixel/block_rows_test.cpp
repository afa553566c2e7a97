// The band stages around block-compressed rows: gathering and scattering
// four rows, and the byte texels of a band to and from the working form.
#include <initializer_list>

#include "pixel/block_codec.h"
#include "pixel/block_rows.h"
#include "pixel/framebuffer_access.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

using BlockRows = PixelFixture;

// Gathering packs the used bytes of four strided rows tightly together, and scattering spreads
// them out again. The transform fields persist from one step to the next within the test, so later
// steps set only what changes.
TEST_F(BlockRows, GatherAndScatterFourRows) {
  uint8_t rows[4][8];
  // The tens tell the row and the units the byte within it: 23 is row 2, byte 3. A misplaced byte
  // in the band therefore shows where it came from.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 8; ++k) rows[r][k] = static_cast<uint8_t>(10 * r + k);
  // 2 pixels of 3 bytes from rows 8 bytes apart.
  t->width = 2, t->srcComponents = 3, t->srcElementBytes = 1, t->srcRowStride = 8;
  // 4 rows of 2 pixels at 3 bytes make 24 bytes; the 25th is a guard that must keep 0xCD. Bytes 6
  // and 7 of each source row are padding, so the band goes from 5 straight to 10.
  std::vector<uint8_t> band(25, 0xCD);
  pxGatherFourRows(gc.get(), t.get(), rows, band.data());
  EXPECT_EQ(band, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                        33, 34, 35, 0xCD}));
  // And back over rows 8 bytes apart.
  t->targetComponents = 3, t->targetElementBytes = 1, t->targetRowStride = 8;
  uint8_t back[4][8];
  // The fill makes writes into the gap between the 6 used bytes and the 8-byte stride visible.
  std::memset(back, 0xEE, sizeof back);
  pxScatterFourRows(gc.get(), t.get(), band.data(), back);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back[r][k], rows[r][k]) << r << " " << k;
    EXPECT_EQ(back[r][6], 0xEE) << r;
  }
  // One pixel of one byte: one byte a row.
  t->width = 1, t->targetComponents = 1;
  // Refilled because the previous scatter wrote byte 1 of each row, which must now stay untouched.
  // The stride is still 8 and the element size still 1.
  std::memset(back, 0xEE, sizeof back);
  const uint8_t one[4] = {1, 2, 3, 4};
  pxScatterFourRows(gc.get(), t.get(), one, back);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(back[r][0], r + 1);
    EXPECT_EQ(back[r][1], 0xEE);
  }
  // The source stride of 8 from the first step still applies, so the four bytes come from 0, 8, 16
  // and 24 bytes into rows.
  t->width = 1, t->srcComponents = 1;
  uint8_t gathered[5] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
  pxGatherFourRows(gc.get(), t.get(), rows, gathered);
  EXPECT_EQ(std::vector<uint8_t>(gathered, gathered + 5), (std::vector<uint8_t>{0, 10, 20, 30, 0xCD}));
}

// Expected results come from the single-block functions, so these checks cover how a band is cut
// into blocks and put back together, not how well a block fits its texels.
TEST_F(BlockRows, RowsOfBlocksToBandsAndBack) {
  // Width 5 of DXT1 RGB: two blocks; the second gives one texel a row.
  uint8_t tile[48];
  // i % 4 is the column: columns 0 and 1 are black, 2 and 3 white. Both lie exactly on the colour
  // grid, so the decoded texels can be compared for equality.
  for (int i = 0; i < 16; ++i) tile[3 * i] = tile[3 * i + 1] = tile[3 * i + 2] = (i % 4) < 2 ? 0 : 255;
  uint8_t blocks[16];
  dxtEncodeDxt1RgbBlock(tile, 4, blocks);
  uint8_t black[48] = {};
  // The second block is all black, so the fifth texel of a row differs from the white fourth one
  // and must come from column 0 of this block.
  dxtEncodeDxt1RgbBlock(black, 4, blocks + 8);
  t->width = 5;
  std::vector<uint8_t> band(4 * 5 * 3 + 1, 0xCD);
  pxDecodeDxt1RgbRows(gc.get(), t.get(), blocks, band.data());
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = band.data() + r * 15;
    EXPECT_EQ(std::vector<uint8_t>(row, row + 15),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}))
        << r;
  }
  EXPECT_EQ(band.back(), 0xCD);
  // Width 1: one texel a row.
  t->width = 1;
  // 4 rows of one 3-byte texel, plus a guard. Column 0 of the first block is black, so the 12
  // written bytes are zero and cannot be mistaken for the 0xCD fill.
  std::vector<uint8_t> one(13, 0xCD);
  pxDecodeDxt1RgbRows(gc.get(), t.get(), blocks, one.data());
  EXPECT_EQ(one, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD}));

  // Encoding width 2 of DXT5: the tile's columns are 0, 1, 0, 1 of the band
  // with a valid width of 2.
  uint8_t band2[4 * 2 * 4];
  // The product wraps at 256, but 37 is odd, so all 32 bytes differ and a swapped column or row
  // changes the tile.
  for (int i = 0; i < 32; ++i) band2[i] = static_cast<uint8_t>(37 * i);
  uint8_t expectTile[64];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) std::memcpy(expectTile + 16 * r + 4 * k, band2 + 8 * r + 4 * (k % 2), 4);
  uint8_t want[16], got[17];
  dxtEncodeDxt5Block(expectTile, 2, want);
  got[16] = 0xCD;
  t->width = 2;
  pxEncodeDxt5Rows(gc.get(), t.get(), band2, got);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 16), std::vector<uint8_t>(want, want + 16));
  EXPECT_EQ(got[16], 0xCD);
  // Width 6 of a one-channel layout: one full block, then columns 4, 5, 4, 5.
  uint8_t levels[24];
  for (int i = 0; i < 24; ++i) levels[i] = static_cast<uint8_t>(10 * i);
  uint8_t full[16], part[16];
  // The tile for the partial block repeats its two real columns: in row 1, k = 0 to 3 reads levels
  // 10, 11, 10, 11. The encoder is given a valid width of 2 to match.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) full[4 * r + k] = levels[6 * r + k], part[4 * r + k] = levels[6 * r + 4 + k % 2];
  uint8_t wantRow[16];
  dxtEncodeOneChannelBlock(full, 4, wantRow);
  dxtEncodeOneChannelBlock(part, 2, wantRow + 8);
  uint8_t gotRow[16];
  t->width = 6;
  pxEncodeOneChannelRows(gc.get(), t.get(), levels, gotRow);
  EXPECT_EQ(std::vector<uint8_t>(gotRow, gotRow + 16), std::vector<uint8_t>(wantRow, wantRow + 16));
  // And the row decodes back to the band (levels a fit reproduces exactly
  // are not needed: compare with the decoder's own tiles).
  uint8_t decoded[24];
  // The width is still 6, so the second block gives only its first two columns to each row.
  pxDecodeOneChannelRows(gc.get(), t.get(), gotRow, decoded);
  uint8_t t0[16], t1[16];
  dxtDecodeOneChannelBlock(gotRow, t0);
  dxtDecodeOneChannelBlock(gotRow + 8, t1);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(decoded[6 * r + k], t0[4 * r + k]);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(decoded[6 * r + 4 + k], t1[4 * r + k]);
  }
}

TEST_F(BlockRows, EveryFamilyRoundTripsAFlatBand) {
  struct Row {
    const char* what;
    PxStageFn decode, encode;
    int32_t texelBytes, blockBytes;
    // Fills the whole band. Block coding is lossy, so equality after a round trip needs a value
    // the layout holds exactly: 255 is on the 5- and 6-bit colour grids, and 200 can be an 8-bit
    // endpoint itself. In the signed rows 0xFF is -1 and 0x7F is 127.
    uint8_t value;
  } rows[] = {
      {"DXT1 RGB", pxDecodeDxt1RgbRows, pxEncodeDxt1RgbRows, 3, 8, 255},
      {"DXT1 RGBA", pxDecodeDxt1RgbaRows, pxEncodeDxt1RgbaRows, 4, 8, 255},
      {"DXT3", pxDecodeDxt3Rows, pxEncodeDxt3Rows, 4, 16, 255},
      {"DXT5", pxDecodeDxt5Rows, pxEncodeDxt5Rows, 4, 16, 0},
      {"one channel", pxDecodeOneChannelRows, pxEncodeOneChannelRows, 1, 8, 200},
      {"signed one channel", pxDecodeSignedOneChannelRows, pxEncodeSignedOneChannelRows, 1, 8, 0xFF},
      {"two channels", pxDecodeTwoChannelRows, pxEncodeTwoChannelRows, 2, 16, 17},
      {"signed two channels", pxDecodeSignedTwoChannelRows, pxEncodeSignedTwoChannelRows, 2, 16, 0x7F},
  };
  for (const Row& r : rows) {
    t->width = 7;  // one full block and one of three columns
    std::vector<uint8_t> band(4 * 7 * static_cast<size_t>(r.texelBytes), r.value);
    // Width 7 rounds up to two blocks, and the extra byte guards the end of the encoded row.
    std::vector<uint8_t> blocks(2 * static_cast<size_t>(r.blockBytes) + 1, 0xCD);
    r.encode(gc.get(), t.get(), band.data(), blocks.data());
    EXPECT_EQ(blocks.back(), 0xCD) << r.what;
    std::vector<uint8_t> back(band.size() + 1, 0xCD);
    r.decode(gc.get(), t.get(), blocks.data(), back.data());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end() - 1), band) << r.what;
    EXPECT_EQ(back.back(), 0xCD) << r.what;
  }
}

TEST_F(BlockRows, BandTexelsToTheWorkingForm) {
  const uint8_t unsignedBytes[8] = {0, 255, 128, 1, 255, 0, 1, 128};
  const uint8_t signedBytes[5] = {0x80, 0x81, 0x7F, 0x00, 0xFF};  // -128, -127, 127, 0, -1
  const float u128 = 0.501960814f, u1 = 0.00392156886f;
  // Divided in double and then narrowed, since the results are compared bit for bit and the last
  // bit of the float matters.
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
    // The type sets how many components a pixel has, and so how many floats are due: two pixels
    // give 6 for 0x1FFFFF but 8 for 0x2FFFFF.
    t->srcType = r.type;
    const size_t n = r.want.size();
    // One float more than expected is requested, so the last one shows whether the stage stopped
    // at the end of the band.
    const std::vector<float> got = runFloats(r.stage, r.in, r.pixels, 1, n + 1);
    expectBits(std::vector<float>(got.begin(), got.begin() + static_cast<long>(n)), r.want, r.what);
    EXPECT_EQ(bitsOf(got[n]), 0xCDCDCDCDu) << r.what << " wrote past the band";
  }
}

// The unsigned bytes agree with v * 255 + 0.5 truncated toward zero: 0.5 gives 128 and 0.25 gives
// 64. The signed ones agree with v * 127.5 - 0.5 truncated: 0.5 gives 63.25, so 63.
TEST_F(BlockRows, WorkingFormToBandTexels) {
  // Each row reads a prefix of these, pixels times components long: two pixels of three components
  // use all six, one pixel of four stops after 0.5.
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
