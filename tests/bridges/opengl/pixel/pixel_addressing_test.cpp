/*
 * Checks the arithmetic that turns pixel-store parameters into addresses, strides and component
 * counts before a pixel is moved. A test fills the input fields of a PixelTransfer, calls a pixel
 * function and compares the derived fields with literal numbers. Client and memory images start at
 * invented integer addresses, so the functions under test may add offsets to them but must not
 * read through them. Further tests cover the setters that fill a side from pixel-store state,
 * packed memory or the read framebuffer, and the bounds of the stage list, the span and the zoom
 * run table.
 */
#include <memory>

#include "context/drawable_device.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/client_images.h"
#include "pixel/imaging.h"
#include "pixel/framebuffer_access.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Two counts are told apart here. pxComponentCount looks at type and format and gives the elements
// stored per pixel, while pxFormatComponents looks at the format alone and gives its channels.
// GL_RGB as 5_6_5 is therefore 1 and 3, but as unsigned bytes 3 and 3. GL_DEPTH_STENCIL counts 1
// even with GL_FLOAT, which is not a packed type.
TEST(PixelComponents, CountsByTypeAndFormat) {
  struct Case {
    int32_t type, format, count, formatComponents;
  } cases[] = {
      {GL_UNSIGNED_BYTE, GL_RGB, 3, 3},           {GL_UNSIGNED_BYTE, GL_BGR, 3, 3},
      {GL_INT, GL_RGB_INTEGER, 3, 3},             {GL_INT, GL_BGR_INTEGER, 3, 3},
      {GL_FLOAT, GL_RGBA, 4, 4},                  {GL_FLOAT, GL_BGRA, 4, 4},
      {GL_UNSIGNED_BYTE, GL_ABGR_EXT, 4, 4},      {GL_INT, GL_RGBA_INTEGER, 4, 4},
      {GL_INT, GL_BGRA_INTEGER, 4, 4},            {GL_SHORT, GL_LUMINANCE_ALPHA, 2, 2},
      {GL_INT, GL_LUMINANCE_ALPHA_INTEGER_EXT, 2, 2}, {GL_BYTE, GL_RG, 2, 2},
      {GL_INT, GL_RG_INTEGER, 2, 2},              {GL_INT, GL_RED_INTEGER, 1, 1},
      {GL_INT, GL_ALPHA_INTEGER, 1, 1},           {GL_INT, GL_LUMINANCE_INTEGER_EXT, 1, 1},
      {GL_INT, 0xBFFFF, 1, 1},                    {GL_UNSIGNED_SHORT, GL_COLOR_INDEX, 1, 1},
      {GL_UNSIGNED_BYTE, GL_STENCIL_INDEX, 1, 1}, {GL_FLOAT, GL_DEPTH_COMPONENT, 1, 1},
      {GL_FLOAT, GL_DEPTH_STENCIL, 1, 2},         {GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, 1, 2},
      // Packed types count one component whatever the format.
      {GL_UNSIGNED_SHORT_5_6_5, GL_RGB, 1, 3},    {GL_UNSIGNED_BYTE_3_3_2, GL_RGB, 1, 3},
      {GL_UNSIGNED_INT_10_10_10_2, GL_RGBA, 1, 4}, {GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB, 1, 3},
      {GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, 1, 4}, {GL_UNSIGNED_INT_10F_11F_11F_REV, GL_RGB, 1, 3},
      {GL_UNSIGNED_INT_5_9_9_9_REV, GL_RGB, 1, 3}, {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_DEPTH_STENCIL, 1, 2},
      {0x1FFFF, GL_LUMINANCE_ALPHA, 1, 2},        {0x2FFFF, GL_DEPTH_COMPONENT, 1, 1},
      {0x3FFFF, GL_RGBA, 1, 4},                   {0x4FFFF, GL_DEPTH_COMPONENT, 1, 1},
      {0x1FFFFF, GL_RGB, 1, 3},                   {0xCFFFFF, GL_RG, 1, 2},
      // Neighbours of the packed ranges are plain.
      {0x8031, GL_RGBA, 4, 4},                    {0x8037, GL_RGBA, 4, 4},
      {0x8361, GL_RGB, 3, 3},                     {0x8369, GL_RGB, 3, 3},
      {0x1FFFFE, GL_RGB, 3, 3},                   {0xD00000, GL_RGB, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pxComponentCount(c.type, c.format), c.count) << std::hex << c.type << " " << c.format;
    EXPECT_EQ(pxFormatComponents(c.format), c.formatComponents) << std::hex << c.format;
  }
}

// The integer formats are a closed run from 0x8D94 to 0x8D9D plus two single values, 0x8228 and
// 0xBFFFF. Testing the values just outside the run catches a range check that is off by one.
TEST(PixelComponents, IntegerFormatsAndElementBytes) {
  for (int32_t f : {0x8D94, 0x8D95, 0x8D96, 0x8D97, 0x8D98, 0x8D99, 0x8D9A, 0x8D9B, 0x8D9C, 0x8D9D, 0x8228, 0xBFFFF})
    EXPECT_TRUE(pxIsIntegerFormat(f)) << std::hex << f;
  for (int32_t f : {0x8D93, 0x8D9E, 0x8227, 0x1908, 0xBFFFE, 0xC0000}) EXPECT_FALSE(pxIsIntegerFormat(f)) << std::hex << f;
  struct Case {
    // For block types the size is that of a whole block, 8 or 16 bytes, and an unknown type gives
    // 0. GL_FLOAT_32_UNSIGNED_INT_24_8_REV is 8 here, whereas the addressing table below expects
    // an element size of 4 and a group size of 8 for it.
    int32_t type, bytes;
  } cases[] = {{GL_BITMAP, 1}, {GL_BYTE, 1}, {GL_UNSIGNED_BYTE_2_3_3_REV, 1}, {0x1FFFF, 1}, {GL_HALF_FLOAT, 2},
               {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2}, {GL_FLOAT, 4}, {GL_UNSIGNED_INT_5_9_9_9_REV, 4}, {0x2FFFF, 4},
               {0x3FFFF, 4}, {0x4FFFF, 4}, {0x1FFFFF, 8}, {0x2FFFFF, 8}, {0x3FFFFF, 16}, {0x4FFFFF, 16},
               {0x5FFFFF, 8}, {0x6FFFFF, 8}, {0x7FFFFF, 16}, {0x8FFFFF, 16}, {0x9FFFFF, 8}, {0xAFFFFF, 8},
               {0xBFFFFF, 16}, {0xCFFFFF, 16}, {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8}, {0x1234, 0}};
  for (const Case& c : cases) EXPECT_EQ(mtqPixelTypeBytes(c.type), c.bytes) << std::hex << c.type;
}

// One side's pixel-store parameters and the literal addressing they give.
struct AddressCase {
  const char* what;
  // Inputs, in the order the pixel store is described by the tables. For block types the row
  // length and image height are still in pixels and are rounded up to blocks of four.
  int32_t type, format, rowLength, imageHeight, alignment, skipPixels, skipRows, skipImages, swap;
  // Distance in bytes from the image's base pointer to the first pixel, with the skips applied.
  int64_t offset;
  // The group is one pixel, or one block for block types. The plain flag drops to 0 when bytes
  // must be swapped in elements wider than one byte, or when a bitmap starts inside a byte;
  // bitOffset then holds the remaining 0 to 7 bits.
  int32_t rowStride, groupBytes, imageStride, components, elementBytes, plain, bitOffset;
};

// Row stride is row length times group bytes, rounded up to the alignment: 5 RGB pixels are 15
// bytes, so 16 at alignment 4 and 15 at alignment 1. Image stride is row stride times image
// height. A bitmap packs eight pixels per byte, so a skip of 13 is 1 byte and 5 bits. DXT1 at 10
// by 8 pixels has 3 blocks of 8 bytes per row and 2 block rows, which gives 24 and 48.
const AddressCase kSourceCases[] = {
    {"RGB bytes, row 5, alignment 4", GL_UNSIGNED_BYTE, GL_RGB, 5, 2, 4, 0, 0, 0, 0, 0, 16, 3, 32, 3, 1, 1, 0},
    {"alignment 1", GL_UNSIGNED_BYTE, GL_RGB, 5, 2, 1, 0, 0, 0, 0, 0, 15, 3, 30, 3, 1, 1, 0},
    {"alignment 2", GL_UNSIGNED_BYTE, GL_RGB, 5, 2, 2, 0, 0, 0, 0, 0, 16, 3, 32, 3, 1, 1, 0},
    {"alignment 8", GL_SHORT, GL_RGB, 3, 1, 8, 0, 0, 0, 0, 0, 24, 6, 24, 3, 2, 1, 0},
    {"alignment 8 already met", GL_SHORT, GL_RGBA, 3, 1, 8, 0, 0, 0, 0, 0, 24, 8, 24, 4, 2, 1, 0},
    {"skip pixels", GL_UNSIGNED_BYTE, GL_RGB, 5, 2, 4, 2, 0, 0, 0, 6, 16, 3, 32, 3, 1, 1, 0},
    {"skip rows", GL_UNSIGNED_BYTE, GL_RGB, 5, 2, 4, 0, 3, 0, 0, 48, 16, 3, 32, 3, 1, 1, 0},
    {"skip images", GL_UNSIGNED_BYTE, GL_RGB, 5, 7, 4, 0, 0, 2, 0, 224, 16, 3, 112, 3, 1, 1, 0},
    {"all skips", GL_FLOAT, GL_RGBA, 4, 3, 4, 1, 2, 1, 0, 16 + 2 * 64 + 192, 64, 16, 192, 4, 4, 1, 0},
    {"row length wider than the rectangle", GL_UNSIGNED_SHORT, GL_LUMINANCE, 9, 1, 4, 0, 1, 0, 0, 20, 20, 2, 20, 1, 2,
     1, 0},
    {"bitmap 17 pixels, alignment 4", GL_BITMAP, GL_COLOR_INDEX, 17, 1, 4, 0, 0, 0, 0, 0, 4, 1, 4, 1, 1, 1, 0},
    {"bitmap skip 13 pixels", GL_BITMAP, GL_COLOR_INDEX, 17, 1, 4, 13, 0, 0, 0, 1, 4, 1, 4, 1, 1, 0, 5},
    {"bitmap skip 16 pixels stays plain", GL_BITMAP, GL_COLOR_INDEX, 17, 1, 1, 16, 0, 0, 0, 2, 3, 1, 3, 1, 1, 1, 0},
    {"bitmap skip rows; images ignored", GL_BITMAP, GL_STENCIL_INDEX, 17, 4, 1, 0, 2, 3, 0, 6, 3, 1, 12, 1, 1, 1, 0},
    {"packed 5_6_5: one component", GL_UNSIGNED_SHORT_5_6_5, GL_RGB, 3, 1, 4, 1, 0, 0, 0, 2, 8, 2, 8, 1, 2, 1, 0},
    {"swap bytes with bytes stays plain", GL_UNSIGNED_BYTE, GL_RGBA, 1, 1, 4, 0, 0, 0, 1, 0, 4, 4, 4, 4, 1, 1, 0},
    {"swap bytes with shorts", GL_UNSIGNED_SHORT, GL_RGBA, 1, 1, 4, 0, 0, 0, 1, 0, 8, 8, 8, 4, 2, 0, 0},
    {"swap bytes with floats", GL_FLOAT, GL_RED, 1, 1, 4, 0, 0, 0, 1, 0, 4, 4, 4, 1, 4, 0, 0},
    {"swap bytes with a packed byte", GL_UNSIGNED_BYTE_3_3_2, GL_RGB, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0},
    {"float and stencil pair: 8 bytes a pixel", GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_DEPTH_STENCIL, 3, 1, 4, 1, 1, 0,
     0, 24 + 8, 24, 8, 24, 1, 4, 1, 0},
    {"DXT1 source skips count blocks", 0x1FFFFF, GL_RGB, 10, 8, 8, 2, 0, 0, 0, 16, 24, 8, 48, 1, 8, 1, 0},
    {"DXT5 source block rows and images", 0x4FFFFF, GL_RGBA, 10, 8, 16, 0, 1, 1, 0, 48 + 96, 48, 16, 96, 1, 16, 1,
     0},
    {"cleared alignment rounds nothing", GL_UNSIGNED_BYTE, GL_RGB, 5, 1, 0, 0, 1, 0, 0, 15, 15, 3, 15, 3, 1, 1, 0},
};

TEST(PixelAddressing, SourceUnderEveryPixelStoreParameter) {
  auto t = std::make_unique<PixelTransfer>();
  // Just a number to measure from; no memory lies behind it as far as the test is concerned, so
  // computing an address must not touch the pixels.
  const auto* base = reinterpret_cast<const uint8_t*>(uintptr_t{0x100000});
  for (const AddressCase& c : kSourceCases) {
    *t = {};
    // The transfer was emptied just before, so no derived value of the previous case can make this
    // one pass.
    t->srcType = c.type;
    t->srcFormat = c.format;
    t->srcRowLength = c.rowLength;
    t->srcImageHeight = c.imageHeight;
    t->srcAlignment = c.alignment;
    t->srcSkipPixels = c.skipPixels;
    t->srcSkipRows = c.skipRows;
    t->srcSkipImages = c.skipImages;
    t->srcSwapBytes = c.swap;
    t->srcData = base;
    // Needs the type, format, store parameters and base pointer in place, since the results are
    // derived from them in this one call.
    pxComputeSourceAddressing(t.get());
    EXPECT_EQ(t->srcAddress - base, c.offset) << c.what;
    EXPECT_EQ(t->srcRowStride, c.rowStride) << c.what;
    EXPECT_EQ(t->srcGroupBytes, c.groupBytes) << c.what;
    EXPECT_EQ(t->srcImageStride, c.imageStride) << c.what;
    EXPECT_EQ(t->srcComponents, c.components) << c.what;
    EXPECT_EQ(t->srcElementBytes, c.elementBytes) << c.what;
    EXPECT_EQ(t->srcPlain, c.plain) << c.what;
    EXPECT_EQ(t->srcBitOffset, c.bitOffset) << c.what;
  }
}

// Uncompressed targets follow the same sums as sources: 3 GL_RG shorts are 12 bytes, 16 at
// alignment 8, and two skipped images of 5 rows give 160. Block targets differ in their skips.
// Skipping 5 pixels and 2 rows of DXT1 rounds up to 2 blocks and 1 block row, so 16 + 24 bytes,
// while a source skip of 2 already means 2 blocks.
const AddressCase kTargetCases[] = {
    {"RGBA bytes, skip pixels and rows", GL_UNSIGNED_BYTE, GL_RGBA, 6, 2, 4, 1, 1, 0, 0, 24 + 4, 24, 4, 48, 4, 1, 1,
     0},
    {"skip images", GL_UNSIGNED_SHORT, GL_RG, 3, 5, 8, 0, 0, 2, 0, 2 * 16 * 5, 16, 4, 80, 2, 2, 1, 0},
    {"swap bytes with ints", GL_INT, GL_RGB, 2, 1, 4, 0, 0, 0, 1, 0, 24, 12, 24, 3, 4, 0, 0},
    {"bitmap, skip 3 pixels", GL_BITMAP, GL_COLOR_INDEX, 20, 1, 2, 3, 1, 0, 0, 4, 4, 1, 4, 1, 1, 0, 3},
    // Target skips count pixels and rows, rounded up to whole blocks.
    {"DXT1 target skips round up to blocks", 0x1FFFFF, GL_RGB, 10, 8, 8, 5, 2, 0, 0, 24 + 16, 24, 8, 48, 1, 8, 1, 0},
    {"DXT3 target skip of 4 rows is one block row", 0x3FFFFF, GL_RGBA, 8, 8, 16, 4, 4, 0, 0, 32 + 16, 32, 16, 64, 1,
     16, 1, 0},
};

TEST(PixelAddressing, TargetUnderEveryPixelStoreParameter) {
  auto t = std::make_unique<PixelTransfer>();
  auto* base = reinterpret_cast<uint8_t*>(uintptr_t{0x200000});
  for (const AddressCase& c : kTargetCases) {
    *t = {};
    t->targetType = c.type;
    t->targetFormat = c.format;
    t->targetRowLength = c.rowLength;
    t->targetImageHeight = c.imageHeight;
    t->targetAlignment = c.alignment;
    t->targetSkipPixels = c.skipPixels;
    t->targetSkipRows = c.skipRows;
    t->targetSkipImages = c.skipImages;
    t->targetSwapBytes = c.swap;
    t->targetData = base;
    // Both flags start at the opposite of what is expected afterwards, so the checks at the end of
    // the loop prove that the addressing call resets them.
    t->clampAllowed = 0;
    t->rawValues = 1;
    pxComputeTargetAddressing(t.get());
    EXPECT_EQ(t->targetAddress - base, c.offset) << c.what;
    EXPECT_EQ(t->targetRowStride, c.rowStride) << c.what;
    EXPECT_EQ(t->targetGroupBytes, c.groupBytes) << c.what;
    EXPECT_EQ(t->targetImageStride, c.imageStride) << c.what;
    EXPECT_EQ(t->targetComponents, c.components) << c.what;
    EXPECT_EQ(t->targetElementBytes, c.elementBytes) << c.what;
    EXPECT_EQ(t->targetPlain, c.plain) << c.what;
    EXPECT_EQ(t->targetBitOffset, c.bitOffset) << c.what;
    EXPECT_EQ(t->clampAllowed, 1) << c.what;
    EXPECT_EQ(t->rawValues, 0) << c.what;
  }
}

// Gives the two store blocks different, mostly distinct values, so that a field copied from the
// wrong block or the wrong slot shows up. The transfer gets its width and height first because
// zero row lengths and image heights fall back to them.
class PixelStoreSides : public PixelFixture {
 protected:
  void SetUp() override {
    // The slots are alignment, swap bytes, lsb first, row length, skip rows, skip pixels, skip
    // images, image height. Rows come before pixels among the skips.
    gc->pixel.store.unpack = {8, 1, 1, 0, 2, 3, 4, 0};  // row length and image height 0
    gc->pixel.store.pack = {2, 1, 0, 11, 5, 6, 7, 13};
    t->width = 5;
    t->height = 9;
  }
  // The context keeps a plain pointer to the list below, which is a member of this derived fixture
  // and is destroyed before the base fixture's members. Clearing it avoids leaving the context
  // with a dangling pointer.
  void TearDown() override { gc->dl.executing = nullptr; }
  DisplayList running = {};
};

TEST_F(PixelStoreSides, UnpackAndPackBlocksFillTheirSides) {
  pxInitUnpackState(t.get(), gc.get());
  EXPECT_EQ(t->srcAlignment, 8);
  EXPECT_EQ(t->srcSwapBytes, 1);
  EXPECT_EQ(t->srcLsbFirst, 1);
  EXPECT_EQ(t->srcRowLength, 5) << "row length 0 reads as the width";
  EXPECT_EQ(t->srcSkipRows, 2);
  EXPECT_EQ(t->srcSkipPixels, 3);
  EXPECT_EQ(t->srcSkipImages, 4);
  EXPECT_EQ(t->srcImageHeight, 9) << "image height 0 reads as the height";
  // Runs on the same transfer as the unpack call. Pack has a non-zero row length and image height,
  // so 11 and 13 are taken as they are instead of the width 5 and height 9.
  pxInitPackState(t.get(), gc.get());
  EXPECT_EQ(t->targetAlignment, 2);
  EXPECT_EQ(t->targetSwapBytes, 1);
  EXPECT_EQ(t->targetLsbFirst, 0);
  EXPECT_EQ(t->targetRowLength, 11);
  EXPECT_EQ(t->targetSkipRows, 5);
  EXPECT_EQ(t->targetSkipPixels, 6);
  EXPECT_EQ(t->targetSkipImages, 7);
  EXPECT_EQ(t->targetImageHeight, 13);
}

TEST_F(PixelStoreSides, DisplayListImagesAreTightlyPacked) {
  gc->dl.executing = &running;  // a list runs: its images were stored packed
  for (bool pack : {false, true}) {
    if (pack) {
      pxInitPackState(t.get(), gc.get());
    } else {
      pxInitUnpackState(t.get(), gc.get());
    }
    // Collected in the slot order of the store block, so a failing index can be looked up there
    // directly.
    const int32_t got[8] = {pack ? t->targetAlignment : t->srcAlignment,   pack ? t->targetSwapBytes : t->srcSwapBytes,
                            pack ? t->targetLsbFirst : t->srcLsbFirst,     pack ? t->targetRowLength : t->srcRowLength,
                            pack ? t->targetSkipRows : t->srcSkipRows,     pack ? t->targetSkipPixels : t->srcSkipPixels,
                            pack ? t->targetSkipImages : t->srcSkipImages, pack ? t->targetImageHeight : t->srcImageHeight};
    // Alignment 1, no swap, no skips, and the transfer's own 5 by 9 size. The non-zero store
    // values from SetUp, such as the pack row length 11, must not come through while a list is
    // executing.
    const int32_t want[8] = {1, 0, 0, 5, 0, 0, 0, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << (pack ? "pack " : "unpack ") << i;
  }
}

TEST_F(PixelStoreSides, ClientImagesComputeTheirAddressing) {
  gc->pixel.store.unpack = {4, 0, 0, 7, 1, 2, 0, 0};
  const auto* src = reinterpret_cast<const uint8_t*>(uintptr_t{0x300000});
  pxSetSourceClientImage(t.get(), gc.get(), 3, 2, GL_RGB, GL_UNSIGNED_BYTE, src);
  EXPECT_EQ(t->width, 3);
  EXPECT_EQ(t->height, 2);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->srcRowStride, 24);  // 7 x 3 rounded up to 4
  // One skipped row of 24 bytes plus two skipped RGB pixels of 3 bytes.
  EXPECT_EQ(t->srcAddress - src, 24 + 6);
  gc->pixel.store.pack = {1, 1, 0, 0, 0, 1, 0, 0};
  auto* dst = reinterpret_cast<uint8_t*>(uintptr_t{0x400000});
  // Set to values the target setter must overwrite: it puts the target position back to 0 and the
  // zoom to 1.
  t->targetX = 7.0f;
  t->zoomX = 3.0f;
  pxSetTargetClientImage(t.get(), gc.get(), GL_RGBA, GL_UNSIGNED_SHORT, dst);
  // The pack row length is 0, so the width 3 left by the source call is used: 3 pixels of 4 shorts
  // are 24 bytes. The source therefore has to be set before the target.
  EXPECT_EQ(t->targetRowStride, 24);
  EXPECT_EQ(t->targetAddress - dst, 8);
  EXPECT_EQ(t->targetPlain, 0) << "pack swap bytes is honoured";
  EXPECT_EQ(t->targetX, 0.0f);
  EXPECT_EQ(t->zoomX, 1.0f);
}

TEST(PixelMemorySides, TightlyPackedMemoryImages) {
  auto t = std::make_unique<PixelTransfer>();
  // Leftovers from an earlier use; the memory setter has to ignore them and address the image from
  // its first byte.
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = t->srcSwapBytes = 9;
  t->imageDimensions = 2;
  t->depth = 4;
  const auto* src = reinterpret_cast<const uint8_t*>(uintptr_t{0x500000});
  pxSetSourceMemory(t.get(), 3, 2, GL_RGB, GL_UNSIGNED_SHORT, src);
  EXPECT_EQ(t->srcAddress, src);
  EXPECT_EQ(t->srcRowLength, 3);
  EXPECT_EQ(t->srcImageHeight, 2);
  EXPECT_EQ(t->srcAlignment, 2);
  EXPECT_EQ(t->srcLsbFirst, 1);
  EXPECT_EQ(t->srcSwapBytes, 0);
  // 3 pixels of 3 shorts are 18 bytes. The alignment equals the element size, so no padding is
  // added; rounding to 4 would have given 20.
  EXPECT_EQ(t->srcRowStride, 18);
  EXPECT_EQ(t->srcImageStride, 36);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->imageDimensions, 0);

  auto* dst = reinterpret_cast<uint8_t*>(uintptr_t{0x600000});
  t->imageDimensions = 3;
  // The fourth argument is a first pixel, not a byte offset: 4 RGBA float pixels of 16 bytes move
  // the address by 64. The row stride of 48 comes from the width 3 that the source setter stored.
  pxSetTargetMemoryAt(t.get(), GL_RGBA, GL_FLOAT, 4, dst);
  EXPECT_EQ(t->targetAddress - dst, 64);
  EXPECT_EQ(t->targetRowStride, 48);
  EXPECT_EQ(t->targetAlignment, 4);
  EXPECT_EQ(t->targetLsbFirst, 1);
  EXPECT_EQ(t->imageDimensions, 3) << "the variant with a first pixel keeps the dimensions";
  pxSetTargetMemory(t.get(), GL_RGBA, 0x1FFFFF, dst);
  EXPECT_EQ(t->targetAddress, dst);
  EXPECT_EQ(t->targetAlignment, 8);
  // A width of 3 pixels still occupies one whole DXT1 block of 8 bytes.
  EXPECT_EQ(t->targetRowStride, 8);
  EXPECT_EQ(t->imageDimensions, 0);
}

// With framebuffer 0 and an inverted drawable, rows are read from the other end: y 100 of 480
// becomes 480 - 1 - 100 = 379 with step -1. A named framebuffer, 5 here, keeps y and step 1 even
// though the drawable is inverted.
TEST_F(PixelFixture, FramebufferSourceFollowsTheReadDrawablesRowOrder) {
  auto device = std::make_unique<DrawableDevice>();
  device->lastHeight = 480;
  device->yInverted = 1;
  gc->readDevice = device.get();
  struct Case {
    uint32_t framebuffer;
    int32_t inverted, y;
    float srcY;
    int32_t step;
  } cases[] = {{0, 1, 0, 479.0f, -1}, {0, 1, 100, 379.0f, -1}, {0, 0, 100, 100.0f, 1}, {5, 1, 100, 100.0f, 1}};
  for (const Case& c : cases) {
    *t = {};
    // Stale store parameters and a non-null data pointer must be cleared, because a framebuffer
    // source has no client memory to address.
    t->srcSkipPixels = t->srcSwapBytes = t->srcLsbFirst = 3;
    t->srcData = t.get();
    gc->readFramebufferName = c.framebuffer;
    device->yInverted = c.inverted;
    pxInitFramebufferSource(t.get(), gc.get(), 7, c.y, 20, 10, GL_RGBA);
    EXPECT_EQ(t->srcY, c.srcY) << c.y;
    EXPECT_EQ(t->srcYStep, c.step) << c.y;
    EXPECT_EQ(t->srcX, 7.0f);
    EXPECT_EQ(t->width, 20);
    EXPECT_EQ(t->srcRowLength, 20);
    EXPECT_EQ(t->height, 10);
    EXPECT_EQ(t->srcImageHeight, 10);
    EXPECT_EQ(t->srcFormat, GL_RGBA);
    EXPECT_EQ(t->srcType, GL_FLOAT);
    EXPECT_EQ(t->srcAlignment, 1);
    EXPECT_EQ(t->srcSkipPixels, 0);
    EXPECT_EQ(t->srcSwapBytes, 0);
    EXPECT_EQ(t->srcLsbFirst, 0);
    EXPECT_EQ(t->srcData, nullptr);
    EXPECT_EQ(t->srcElementBytes, 4);
    EXPECT_EQ(t->srcPlain, 0);
  }
}

TEST(PixelTransferLimits, StageListSpanAndRunTableAreBounded) {
  auto t = std::make_unique<PixelTransfer>();
  // The list has 14 slots. Appending reports failure instead of writing beyond them, and the count
  // stays at 14.
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(pxAppendStage(t.get(), pxColorTableStage)) << i;
  EXPECT_FALSE(pxAppendStage(t.get(), pxPostConvColorTableStage)) << "a 15th stage does not fit";
  EXPECT_EQ(t->stageCount, 14);
  EXPECT_EQ(t->stages[13], pxColorTableStage);
  // A negative count is refused too, since it would index before the array.
  t->stageCount = -1;
  EXPECT_FALSE(pxAppendStage(t.get(), pxColorTableStage));

  // The limit is in bytes: 8192 pixels of 16 bytes are 131072 and just fit, 8193 do not. The same
  // 8193 pixels at 12 bytes need only 98316.
  t->spanPixels = 8192;
  EXPECT_TRUE(pxSpanFits(t.get(), 16));
  t->spanPixels = 8193;
  EXPECT_FALSE(pxSpanFits(t.get(), 16));
  EXPECT_TRUE(pxSpanFits(t.get(), 12));
  // In 32 bits this product with 4 would wrap around to -4 and look small enough.
  t->spanPixels = 0x7FFFFFFF;
  EXPECT_FALSE(pxSpanFits(t.get(), 4)) << "no overflow of the product";
  t->spanPixels = -1;
  EXPECT_FALSE(pxSpanFits(t.get(), 4));

  // First and last of the 2048 entries. An index outside the table reads as a run of 1 rather than
  // reaching past it.
  t->zoomRuns[0] = 3;
  t->zoomRuns[2047] = 5;
  EXPECT_EQ(pxZoomRun(t.get(), 0), 3);
  EXPECT_EQ(pxZoomRun(t.get(), 2047), 5);
  EXPECT_EQ(pxZoomRun(t.get(), 2048), 1);
  EXPECT_EQ(pxZoomRun(t.get(), -1), 1);
}

TEST(PixelTransferLimits, ClearingKeepsTheScratchBuffers) {
  auto t = std::make_unique<PixelTransfer>();
  t->srcType = GL_FLOAT;
  // Besides an ordinary source field, two more fields are set so that a clear that stops too early
  // is noticed.
  t->secondPassSrcY = 4;
  t->targetSurfaceType = 7;
  t->spanBufferA[0] = 0x11;
  t->zoomRuns[0] = 9;
  pxClearTransfer(t.get());
  EXPECT_EQ(t->srcType, 0);
  EXPECT_EQ(t->secondPassSrcY, 0);
  EXPECT_EQ(t->targetSurfaceType, 0);
  // The buffers keep their contents through a clear, so a stage must not assume they start out as
  // zero.
  EXPECT_EQ(t->spanBufferA[0], 0x11);
  EXPECT_EQ(t->zoomRuns[0], 9);
}

}  // namespace
}  // namespace zticd
