// Memory-to-memory transfers: rows copied unchanged when no stage is
// built, converted through one, two or a chain of stages, images of a 3D
// transfer at their image strides, and the sizes of packed images.
#include <string>
#include <vector>

#include "pixel/memory_transfer.h"
#include "pixel/block_codec.h"
#include "pipeline_test_support.h"

namespace zticd {
namespace {

class MemoryTransfer : public PipelineFixture {
 protected:
  // A width x height image of the given format and type with source rows
  // of rowLength pixels, into a tightly packed target.
  void prepare(int32_t srcFormat, int32_t srcType, int32_t format, int32_t type, int32_t width, int32_t height,
               int32_t rowLength, int32_t depth = 1) {
    pxClearTransfer(t.get());
    pxSetSourceMemory(t.get(), width, height, srcFormat, srcType, source);
    t->srcAlignment = 1, t->srcRowLength = rowLength ? rowLength : width, t->depth = depth;
    t->srcImageHeight = t->targetImageHeight = height;
    pxComputeSourceAddressing(t.get());
    pxSetTargetMemory(t.get(), format, type, target);
    t->targetAlignment = 1, t->targetBaseFormat = format, t->targetRowLength = width;
    pxComputeTargetAddressing(t.get());
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<uint8_t>(i);
    std::memset(target, 0xEE, sizeof target);
  }
  std::vector<uint8_t> out(size_t n) const { return std::vector<uint8_t>(target, target + n); }
};

TEST_F(MemoryTransfer, RowsWithoutStagesAreCopiedUnchanged) {
  // 3 x 2 RGB bytes from rows of 5 pixels into rows of 3.
  prepare(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_BYTE, 3, 2, 5);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxCopySpan"}));
  EXPECT_EQ(out(19), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0xEE}));
  // The addresses come back to where they started.
  EXPECT_EQ(t->srcAddress, source);
  EXPECT_EQ(t->targetAddress, target);
}

TEST_F(MemoryTransfer, OneTwoAndChainedStages) {
  // One stage: RGBA to BGRA bytes.
  prepare(GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, 2, 1, 0);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(out(9), (std::vector<uint8_t>{2, 1, 0, 3, 6, 5, 4, 7, 0xEE}));
  // Two stages: unsigned shorts to floats and back to bytes.
  prepare(GL_LUMINANCE, GL_UNSIGNED_SHORT, GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, 1, 0);
  std::memcpy(source, "\x00\x00\xFF\xFF", 4);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxUnpackUshort", "pxPackUbyte"}));
  EXPECT_EQ(out(3), (std::vector<uint8_t>{0, 255, 0xEE}));
  // A chain: RGB floats expanded, clamped and packed as RGBA bytes.
  prepare(GL_RGB, GL_FLOAT, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 0);
  const float rgb[12] = {1.0f, 0.5f, 0.0f, 2.0f, -1.0f, 0.2f, 0.0f, 0.0f, 1.0f, 0.25f, 0.75f, 1.0f};
  std::memcpy(source, rgb, sizeof rgb);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxExpandRgb", "pxClampUnit", "pxPackUbyte"}));
  EXPECT_EQ(out(17), (std::vector<uint8_t>{255, 128, 0, 255, 255, 0, 51, 255, 0, 0, 255, 255, 64, 191, 255, 255, 0xEE}));
}

TEST_F(MemoryTransfer, ImagesOfADepthStepByTheirStrides) {
  prepare(GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, 2, 4, 2);
  t->srcImageStride = 100, t->targetImageStride = 4;
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(out(9), (std::vector<uint8_t>{0, 1, 4, 5, 100, 101, 104, 105, 0xEE}));
}

TEST_F(MemoryTransfer, PlainCopiesOfGaplessRowsMoveEveryByteOnceAndNothingPast) {
  struct Row {
    const char* what;
    int32_t format, type, width, height, depth;
    size_t bytes;  // the image's bytes, 0 to that count, then the untouched 0xEE
  } rows[] = {
      {"RGBA bytes", GL_RGBA, GL_UNSIGNED_BYTE, 3, 2, 1, 24},
      {"one row", GL_RGB, GL_UNSIGNED_BYTE, 5, 1, 1, 15},
      {"one column", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 7, 1, 7},
      {"float and stencil pairs", GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 2, 2, 1, 32},
      {"images of a depth", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 2, 3, 24},
  };
  for (const Row& r : rows) {
    prepare(r.format, r.type, r.format, r.type, r.width, r.height, 0, r.depth);
    pxTransferImage(t.get(), gc.get(), 0);
    EXPECT_EQ(pxRoutineList(*t), (Names{"pxCopySpan"})) << r.what;
    std::vector<uint8_t> want(r.bytes + 1, 0xEE);
    for (size_t i = 0; i < r.bytes; ++i) want[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(out(r.bytes + 1), want) << r.what;
    EXPECT_EQ(t->srcAddress, source) << r.what;
    EXPECT_EQ(t->targetAddress, target) << r.what;
  }
}

TEST_F(MemoryTransfer, OverlappingSidesOfAPlainCopyStillGoRowByRow) {
  // 1 x 4 RGBA rows into the same memory one row further on: each row reads
  // the row the one before it has just written, so row 0 repeats.
  prepare(GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 0);
  pxSetTargetMemory(t.get(), GL_RGBA, GL_UNSIGNED_BYTE, source + 4);
  t->targetAlignment = 1, t->targetBaseFormat = GL_RGBA, t->targetRowLength = 1;
  pxComputeTargetAddressing(t.get());
  pxTransferImage(t.get(), gc.get(), 0);
  EXPECT_EQ(std::vector<uint8_t>(source, source + 24),
            (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 20, 21, 22, 23}));

  // Two images of 1 x 2 RGBA: the first moves to bytes 8-15 whole; the
  // second, from bytes 16-23 to 20-27, overlaps itself and goes row by row.
  prepare(GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, 1, 2, 0, 2);
  pxSetTargetMemory(t.get(), GL_RGBA, GL_UNSIGNED_BYTE, source + 8);
  t->targetAlignment = 1, t->targetBaseFormat = GL_RGBA, t->targetRowLength = 1;
  pxComputeTargetAddressing(t.get());
  t->srcImageStride = 16, t->targetImageStride = 12;
  pxTransferImage(t.get(), gc.get(), 0);
  EXPECT_EQ(std::vector<uint8_t>(source, source + 32),
            (std::vector<uint8_t>{0,  1,  2,  3,  4,  5,  6,  7,  0,  1,  2,  3,  4,  5,  6,  7,
                                  16, 17, 18, 19, 16, 17, 18, 19, 16, 17, 18, 19, 28, 29, 30, 31}));
}

TEST_F(MemoryTransfer, BlockSidesArePaddedToWholeBands) {
  // A 4 x 6 RGB upload into DXT1 RGB: two bands; the second band's rows 6
  // and 7 repeat row 5. Rows 0-4 black, row 5 white.
  prepare(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, 4, 6, 4);
  std::memset(source, 0, 5 * 12);
  std::memset(source + 5 * 12, 255, 12);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxEncodeDxt1RgbRows"}));
  EXPECT_EQ(t->srcAddress, source);
  uint8_t tile[48];
  dxtDecodeDxt1RgbBlock(target + 8, tile);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(tile[12 * r], r == 0 ? 0 : 255) << "band row " << r;
  EXPECT_EQ(target[16], 0xEE);  // two blocks of 8 bytes
  // A one-row upload: its band repeats the only row three times, whatever
  // follows it in memory.
  prepare(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, 4, 1, 4);
  std::memset(source, 255, 12);
  pxTransferImage(t.get(), gc.get(), 1);
  EXPECT_EQ(t->srcAddress, source);
  dxtDecodeDxt1RgbBlock(target, tile);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(tile[i], 255) << "band byte " << i;
  EXPECT_EQ(target[8], 0xEE);  // one block of 8 bytes

  // A 6-row download of a DXT5 image decodes two bands into an 8-row
  // buffer and copies back 6 rows, not a byte more.
  uint8_t white[64];
  std::memset(white, 255, sizeof white);
  uint8_t block[16];
  dxtEncodeDxt5Block(white, 4, block);
  prepare(GL_RGBA, 0x4FFFFF, GL_RGBA, GL_UNSIGNED_BYTE, 4, 6, 4);
  std::memcpy(source, block, 16);
  std::memcpy(source + 16, block, 16);
  t->srcRowStride = 16;
  pxTransferImage(t.get(), gc.get(), 0);
  EXPECT_EQ(t->srcBlockRows, 4);
  for (int i = 0; i < 6 * 16; ++i) ASSERT_EQ(target[i], 255) << i;
  EXPECT_EQ(target[6 * 16], 0xEE);
  EXPECT_EQ(t->targetAddress, target);
  // One row of a one-row image: the band's other three rows stay in the
  // padding buffer.
  prepare(GL_RGBA, 0x4FFFFF, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 4);
  std::memcpy(source, block, 16);
  t->srcRowStride = 16;
  pxTransferImage(t.get(), gc.get(), 0);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(target[i], 255) << i;
  EXPECT_EQ(target[16], 0xEE);
}

TEST_F(MemoryTransfer, SizesOfPackedImages) {
  struct Row {
    int32_t format, type, width, height, depth, size2D, size3D;
  } rows[] = {
      {GL_COLOR_INDEX, GL_BITMAP, 17, 3, 2, 9, 18},
      {GL_STENCIL_INDEX, GL_BITMAP, 8, 2, 1, 2, 2},
      {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 3, 16, 48},
      {GL_RGB, GL_SHORT, 3, 1, 1, 18, 18},
      {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, 2, 1, 16, 16},
      {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 2, 2, 2, 16, 32},
      // The float-and-stencil pair takes 8 bytes a pixel.
      {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 2, 2, 2, 32, 64},
      {GL_RGBA, 0x1234, 2, 2, 2, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pxImageSize2D(r.format, r.type, r.width, r.height), r.size2D) << std::hex << r.type;
    EXPECT_EQ(pxImageSize3D(r.format, r.type, r.width, r.height, r.depth), r.size3D) << std::hex << r.type;
  }
}

}  // namespace
}  // namespace zticd
