// Client images copied into tightly packed buffers under the unpack state,
// and the polygon stipple written under the pack state, on literal bytes.
#include <initializer_list>

#include "pixel/client_images.h"
#include "pixel/framebuffer_access.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

class ClientImages : public PixelFixture {
 protected:
  ClientImages() {
    for (int i = 0; i < 256; ++i) source[i] = static_cast<uint8_t>(i);
    gc->pixel.store.unpack = PixelStoreRecord{4, 0, 0, 0, 0, 0, 0, 0};
    gc->pixel.store.pack = PixelStoreRecord{4, 0, 0, 0, 0, 0, 0, 0};
  }
  ~ClientImages() override { gc->dl.executing = nullptr; }
  std::vector<uint8_t> copy(int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type, size_t n) {
    std::vector<uint8_t> out(n + 1, 0xCD);
    pxCopyClientImage(gc.get(), width, height, depth, format, type, source, out.data());
    return out;
  }
  uint8_t source[256];
  DisplayList running = {};
};

TEST_F(ClientImages, RowsLoseTheirPaddingAndSkips) {
  // RGB bytes, width 5, alignment 4: source rows of 16 bytes, packed rows of 15.
  std::vector<uint8_t> want;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 15; ++k) want.push_back(static_cast<uint8_t>(16 * r + k));
  want.push_back(0xCD);
  EXPECT_EQ(copy(5, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, 30), want);
  // Alignment 1: the rows are adjacent already.
  gc->pixel.store.unpack.alignment = 1;
  want.clear();
  for (int k = 0; k < 30; ++k) want.push_back(static_cast<uint8_t>(k));
  want.push_back(0xCD);
  EXPECT_EQ(copy(5, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, 30), want);
  // Row length, skip pixels and skip rows: 2 x 2 luminance from rows of 8
  // bytes, starting at row 1, pixel 3.
  gc->pixel.store.unpack = PixelStoreRecord{1, 0, 0, 8, 1, 3, 0, 0};
  EXPECT_EQ(copy(2, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4), bytes({11, 12, 19, 20, 0xCD}));
  // Two images follow each other.
  gc->pixel.store.unpack = PixelStoreRecord{4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(copy(3, 1, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, 6), bytes({0, 1, 2, 4, 5, 6, 0xCD}));
  // A display list's packed images ignore the unpack state.
  gc->pixel.store.unpack = PixelStoreRecord{8, 1, 1, 8, 1, 3, 0, 0};
  gc->dl.executing = &running;
  EXPECT_EQ(copy(3, 2, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, 12), bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xCD}));
}

TEST_F(ClientImages, SwapBytesCountsForWideElementsOnly) {
  gc->pixel.store.unpack.swapBytes = 1;
  EXPECT_EQ(copy(2, 1, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 8), bytes({1, 0, 3, 2, 5, 4, 7, 6, 0xCD}));
  EXPECT_EQ(copy(1, 1, 1, GL_RGB, GL_FLOAT, 12), bytes({3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 0xCD}));
  EXPECT_EQ(copy(4, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4), bytes({0, 1, 2, 3, 0xCD}));
  // With row padding: alignment 4, 3 shorts a row (6 bytes of 8).
  EXPECT_EQ(copy(3, 2, 1, GL_LUMINANCE, GL_SHORT, 12), bytes({1, 0, 3, 2, 5, 4, 9, 8, 11, 10, 13, 12, 0xCD}));
  // The float-and-stencil pair: 8 bytes a pixel, each 4-byte word swapped.
  EXPECT_EQ(copy(2, 1, 1, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 16),
            bytes({3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 0xCD}));
  gc->pixel.store.unpack.swapBytes = 0;
  EXPECT_EQ(copy(2, 1, 1, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 16),
            bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xCD}));
}

TEST_F(ClientImages, BitmapsArePackedTopBitFirst) {
  // 10 pixels with skip pixels 3: 2 bytes a row, the second with 2 valid
  // bits at its top and zeros below.
  source[0] = 0b10110111, source[1] = 0b01101101, source[2] = 0xFF, source[3] = 0xFF;
  source[4] = 0b00011111, source[5] = 0b11111111;
  gc->pixel.store.unpack = PixelStoreRecord{4, 0, 0, 0, 0, 3, 0, 0};
  // Row 0 bits from bit 3: 10111 01101101 -> 10111011 01......
  EXPECT_EQ(copy(10, 2, 1, GL_COLOR_INDEX, GL_BITMAP, 4), bytes({0b10111011, 0b01000000, 0b11111111, 0b11000000, 0xCD}));
  // LSB first: a first byte of 0x01 is the first pixel set.
  source[0] = 0x01, source[1] = 0x80;
  gc->pixel.store.unpack = PixelStoreRecord{1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(copy(8, 1, 1, GL_COLOR_INDEX, GL_BITMAP, 1), bytes({0x80, 0xCD}));
  EXPECT_EQ(copy(16, 1, 1, GL_STENCIL_INDEX, GL_BITMAP, 2), bytes({0x80, 0x01, 0xCD}));
  // Rows of a 3-pixel bitmap keep only their 3 top bits; skip rows with
  // rows of 4 bytes (alignment 4).
  source[4] = 0xFF, source[8] = 0xA5;
  gc->pixel.store.unpack = PixelStoreRecord{4, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(copy(3, 2, 1, GL_COLOR_INDEX, GL_BITMAP, 2), bytes({0xE0, 0xA0, 0xCD}));
}

TEST_F(ClientImages, PolygonStippleUnderThePackState) {
  uint8_t stipple[128];
  for (int i = 0; i < 128; ++i) stipple[i] = static_cast<uint8_t>(i * 37 + 1);
  // Default pack state: the 128 bytes as they are.
  std::vector<uint8_t> client(256, 0xCD);
  pxPackPolygonStipple(gc.get(), stipple, client.data());
  EXPECT_EQ(std::vector<uint8_t>(client.begin(), client.begin() + 128), std::vector<uint8_t>(stipple, stipple + 128));
  EXPECT_EQ(client[128], 0xCD);
  // Skip pixels 3 with rows of 8 bytes: each row across 5 bytes; the first
  // keeps its top 3 bits, the fifth takes the row's last 3 bits in its top
  // 3 and keeps its low 5 (also when those bits are 0).
  std::memset(stipple, 0, sizeof stipple);
  stipple[0] = 0xFF, stipple[1] = 0x00, stipple[2] = 0xFF, stipple[3] = 0x05;  // row 0
  stipple[4] = 0x80, stipple[7] = 0x00;                                      // row 1
  gc->pixel.store.pack = PixelStoreRecord{8, 0, 0, 40, 0, 3, 0, 0};
  std::vector<uint8_t> out(32 * 8, 0xAA);
  pxPackPolygonStipple(gc.get(), stipple, out.data());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), bytes({0xBF, 0xE0, 0x1F, 0xE0, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 16), bytes({0xB0, 0x00, 0x00, 0x00, 0x0A, 0xAA, 0xAA, 0xAA}));
  // LSB first reverses the merged bytes: the first pixel is bit 0.
  gc->pixel.store.pack = PixelStoreRecord{4, 0, 1, 0, 1, 0, 0, 0};
  std::memset(stipple, 0, sizeof stipple);
  stipple[0] = 0x80;
  std::vector<uint8_t> lsb(33 * 4, 0x00);
  pxPackPolygonStipple(gc.get(), stipple, lsb.data());
  EXPECT_EQ(lsb[0], 0x00);  // skip rows 1
  EXPECT_EQ(lsb[4], 0x01);
}

}  // namespace
}  // namespace zticd
