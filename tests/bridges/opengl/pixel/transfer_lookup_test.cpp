// glPixelTransfer and glPixelMap on literal spans: colour scale, bias and
// maps, depth, stencil and colour-index arithmetic, the index maps, and the
// GL_BITMAP unpackers and packer.
#include "context/drawable_device.h"
#include "pixel/span_stages.h"
#include "pixel/transfer_summary.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Drives the span stages directly on small literal spans: a test writes transfer state and maps
// into the context, runs one stage over the pixels and compares the resulting floats bit for bit.
// The colour tests call pxComputeTransferState after changing state, because channels a format
// lacks are filled from the default colour derived there. The depth, stencil and index tests skip
// that call and their changes still show in the results. The setters keep the map storage alive in
// the fixture, since the context holds bare pointers to it.
class PixelLookup : public PixelFixture {
 protected:
  // The slot is the enum's distance from GL_PIXEL_MAP_I_TO_I, so GL_PIXEL_MAP_R_TO_R lands in slot
  // 6. The size and pointer are read from the stored vector because the parameter no longer owns
  // the entries after the move.
  void setMap(GLenum map, std::vector<float> entries) {
    floatMaps_.push_back(std::move(entries));
    gc->pixel.maps[map - GL_PIXEL_MAP_I_TO_I] = {static_cast<int32_t>(floatMaps_.back().size()),
                                                 floatMaps_.back().data()};
  }
  void setIndexMap(GLenum map, std::vector<int32_t> entries) {
    intMaps_.push_back(std::move(entries));
    gc->pixel.maps[map - GL_PIXEL_MAP_I_TO_I] = {static_cast<int32_t>(intMaps_.back().size()),
                                                 intMaps_.back().data()};
  }
  // Growing the outer vector moves the inner ones, and a moved vector keeps its heap buffer, so
  // pointers given to the context by earlier calls stay valid.
  std::vector<std::vector<float>> floatMaps_;
  std::vector<std::vector<int32_t>> intMaps_;
};

struct ColorCase {
  const char* what;
  PxStageFn stage;
  std::vector<float> in;  // one pixel in the stage's order
  // Both are RGBA: plain under identity transfer, transferred under red scale 2, green bias 0.25
  // and alpha scale 0.5. Luminance 0.25 gives (0.5, 0.5, 0.25, 0.5): it is copied to three
  // channels, each then transferred on its own, and the absent alpha is 1 x 0.5.
  std::vector<float> plain, transferred;
};

TEST_F(PixelLookup, ColourStagesTransferEachChannelAndFillTheDefaultColour) {
  const ColorCase cases[] = {
      {"RGBA", pxLookupRgba, {0.25f, 0.5f, 0.75f, 0.125f}, {0.25f, 0.5f, 0.75f, 0.125f}, {0.5f, 0.75f, 0.75f, 0.0625f}},
      {"ABGR", pxLookupAbgr, {0.125f, 0.75f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.75f, 0.125f}, {0.5f, 0.75f, 0.75f, 0.0625f}},
      {"BGRA", pxLookupBgra, {0.75f, 0.5f, 0.25f, 0.125f}, {0.25f, 0.5f, 0.75f, 0.125f}, {0.5f, 0.75f, 0.75f, 0.0625f}},
      {"RGB", pxLookupRgb, {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.75f, 0.75f, 0.5f}},
      {"BGR", pxLookupBgr, {0.75f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.75f, 0.75f, 0.5f}},
      {"RG", pxLookupRg, {0.25f, 0.5f}, {0.25f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.75f, 0.0f, 0.5f}},
      {"red", pxLookupRed, {0.25f}, {0.25f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.25f, 0.0f, 0.5f}},
      {"green", pxLookupGreen, {0.5f}, {0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.75f, 0.0f, 0.5f}},
      {"blue", pxLookupBlue, {0.75f}, {0.0f, 0.0f, 0.75f, 1.0f}, {0.0f, 0.25f, 0.75f, 0.5f}},
      {"alpha", pxLookupAlpha, {0.125f}, {0.0f, 0.0f, 0.0f, 0.125f}, {0.0f, 0.25f, 0.0f, 0.0625f}},
      {"luminance", pxLookupLuminance, {0.25f}, {0.25f, 0.25f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.25f, 0.5f}},
      {"luminance alpha", pxLookupLuminanceAlpha, {0.25f, 0.125f}, {0.25f, 0.25f, 0.25f, 0.125f},
       {0.5f, 0.5f, 0.25f, 0.0625f}},
  };
  for (bool transferred : {false, true}) {
    PixelTransferState& x = gc->pixel.transfer;
    x.scale[kPixelRed] = transferred ? 2.0f : 1.0f;
    x.bias[kPixelGreen] = transferred ? 0.25f : 0.0f;
    x.scale[kPixelAlpha] = transferred ? 0.5f : 1.0f;
    // Must follow the state changes and precede the stages. In the second pass the default colour
    // becomes (0, 0.25, 0, 0.5), which is where the red-only case gets its green of 0.25.
    pxComputeTransferState(gc.get());
    for (const ColorCase& c : cases) {
      std::vector<float> in = c.in;
      for (size_t i = 0; i < c.in.size(); ++i) in.push_back(c.in[i]);  // two equal pixels
      std::vector<float> want = transferred ? c.transferred : c.plain;
      want.insert(want.end(), want.begin(), want.end());
      expectBits(runFloats(c.stage, in.data(), 2, 1, 8), want, c.what);
    }
  }
}

TEST_F(PixelLookup, ColourMapsRoundTiesToEvenAndClampTheIndex) {
  std::vector<float> red(256);
  // Entry i holds i / 1000, so an output value tells which entry was read.
  for (int i = 0; i < 256; ++i) red[i] = static_cast<float>(i) / 1000.0f;
  setMap(GL_PIXEL_MAP_R_TO_R, red);
  setMap(GL_PIXEL_MAP_G_TO_G, {0.3f, 0.6f});
  setMap(GL_PIXEL_MAP_B_TO_B, {0.4f, 0.8f});
  setMap(GL_PIXEL_MAP_A_TO_A, {0.1f, 0.9f});
  gc->pixel.transfer.mapColor = 1;
  pxComputeTransferState(gc.get());
  // Defaults through the maps: (0, 0, 0, 1) -> entries 0, 0, 0 and the last.
  const float in[4] = {0.5f, -0.2f, 1.7f, 0.75f};
  expectBits(runFloats(pxLookupRed, in, 4, 1, 16),
             {0.128f, 0.3f, 0.4f, 0.9f, 0.0f, 0.3f, 0.4f, 0.9f, 0.255f, 0.3f, 0.4f, 0.9f, 0.191f, 0.3f, 0.4f, 0.9f},
             "127.5 rounds to 128, -0.2 to entry 0, 1.7 to the last, 191.25 to 191");
  // The index is value x (size - 1), here value x 1: 0.5 is a tie and goes to even entry 0, while
  // 0.51 goes to entry 1. Scaling by the size itself would send 0.5 to entry 1.
  const float green[2] = {0.5f, 0.51f};
  expectBits(runFloats(pxLookupGreen, green, 2, 1, 8), {0.0f, 0.3f, 0.4f, 0.9f, 0.0f, 0.6f, 0.4f, 0.9f},
             "0.5 of a two-entry map rounds to even entry 0");
  gc->pixel.transfer.mapColor = 0;
  pxComputeTransferState(gc.get());
  expectBits(runFloats(pxLookupRed, in, 4, 1, 16),
             {0.5f, 0.0f, 0.0f, 1.0f, -0.2f, 0.0f, 0.0f, 1.0f, 1.7f, 0.0f, 0.0f, 1.0f, 0.75f, 0.0f, 0.0f, 1.0f},
             "without the maps values pass unclamped");
}

TEST_F(PixelLookup, DepthIsScaledBiasedAndClamped) {
  struct Case {
    float scale, bias, in, out;
  } cases[] = {{2.0f, 0.0f, 0.75f, 1.0f}, {1.0f, -0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.3f, 0.3f}};
  // The clamp to 0..1 comes after both scale and bias: 2 x 0.75 = 1.5 ends at 1, and 0.25 - 0.5 =
  // -0.25 ends at 0.
  for (const Case& c : cases) {
    gc->pixel.transfer.scale[kPixelDepth] = c.scale;
    gc->pixel.transfer.bias[kPixelDepth] = c.bias;
    const float in[2] = {c.in, c.in};
    expectBits(runFloats(pxLookupDepth, in, 2, 1, 2), {c.out, c.out}, "depth");
  }
}

// The index is rounded to even, shifted, offset and then, if mapping is on, wrapped into the map.
// The shift count is taken mod 32 first and limited to the stencil bits second: 36 becomes 4, then
// 2 for a 2-bit buffer. A negative shift goes right and rounds down, so -5 shifted by -1 is -3.
TEST_F(PixelLookup, StencilShiftOffsetAndMap) {
  // Stays installed for the whole table, but takes part only where the case sets mapStencil. With
  // four entries, index 3 + 1 = 4 wraps to entry 0 and index -1 to entry 3.
  setIndexMap(GL_PIXEL_MAP_S_TO_S, {10, 11, 12, 13});
  struct Case {
    const char* what;
    int32_t shift, offset, bits;
    uint8_t map;
    float in, out;
  } cases[] = {
      {"shift 3", 3, 0, 8, 0, 5.0f, 40.0f},
      {"shift 40 is 8", 40, 0, 8, 0, 5.0f, 1280.0f},
      {"shift 12 beyond 8 bits is 8", 12, 0, 8, 0, 5.0f, 1280.0f},
      {"shift 8 is allowed", 8, 0, 8, 0, 1.0f, 256.0f},
      {"shift 36 with 2 bits is 2", 36, 0, 2, 0, 1.0f, 4.0f},
      {"shift -1", -1, 0, 8, 0, 5.0f, 2.0f},
      {"shift -1 of a negative index", -1, 0, 8, 0, -5.0f, -3.0f},
      {"shift -40 keeps the sign", -40, 0, 8, 0, -5.0f, -1.0f},
      {"offset", 0, -7, 8, 0, 5.0f, -2.0f},
      {"ties to even", 0, 0, 8, 0, 2.5f, 2.0f},
      {"ties to even, up", 0, 0, 8, 0, 3.5f, 4.0f},
      {"offset 1 wraps into a map of 4", 0, 1, 8, 1, 3.0f, 10.0f},
      {"map entry", 1, 0, 8, 1, 3.0f, 12.0f},
      {"negative index into the map", 0, 0, 8, 1, -1.0f, 13.0f},
  };
  for (const Case& c : cases) {
    gc->pixel.transfer.indexShift = c.shift;
    gc->pixel.transfer.indexOffset = c.offset;
    gc->pixel.transfer.mapStencil = c.map;
    gc->visual.stencilBits = static_cast<uint32_t>(c.bits);
    const float in[1] = {c.in};
    expectBits(runFloats(pxLookupStencil, in, 1, 1, 1), {c.out}, c.what);
  }
}

// With a draw drawable attached, its own stencil bit count limits the shift.
TEST_F(PixelLookup, TheDrawDrawablesStencilBitsLimitTheShift) {
  DrawableDevice device{};
  device.visual.stencilBits = 2;
  // Deliberately differs from the drawable's 2 bits: a limit taken from the context would allow a
  // shift of 4 and give 16 instead of 4.
  gc->visual.stencilBits = 8;
  gc->drawDevice = &device;
  gc->pixel.transfer.indexShift = 36;
  const float in[1] = {1.0f};
  expectBits(runFloats(pxLookupStencil, in, 1, 1, 1), {4.0f}, "shift 36 with a 2-bit drawable is 2");
  // The device is a local, so it is detached before it goes out of scope and leaves the context
  // with a dangling pointer.
  gc->drawDevice = nullptr;
}

TEST_F(PixelLookup, PairsTransferTheirOwnHalf) {
  gc->pixel.transfer.scale[kPixelDepth] = 2.0f;
  gc->pixel.transfer.indexShift = 3;
  gc->visual.stencilBits = 8;
  // Two (depth, stencil) pairs. A stage for one half must copy the other half through unchanged:
  // the depth stage turns (0.75, 5) into (1, 5), the stencil stage into (0.75, 40).
  const float in[4] = {0.75f, 5.0f, 0.25f, 1.0f};
  expectBits(runFloats(pxLookupDepthOfPair, in, 2, 2, 4), {1.0f, 5.0f, 0.5f, 1.0f}, "depth of pair");
  expectBits(runFloats(pxLookupStencilOfPair, in, 2, 2, 4), {0.75f, 40.0f, 0.25f, 8.0f}, "stencil of pair");
  expectBits(runFloats(pxLookupDepthStencil, in, 2, 2, 4), {1.0f, 40.0f, 0.5f, 8.0f}, "both");
}

// The target format picks the path: an index target yields one float per pixel and obeys mapColor,
// an RGBA target yields four and ignores it.
TEST_F(PixelLookup, ColourIndicesToIndicesOrThroughTheColourMaps) {
  setIndexMap(GL_PIXEL_MAP_I_TO_I, {100, 101, 102, 103, 104, 105, 106, 107});
  // The four colour maps differ in size on purpose, as the index wraps by each map's own size.
  // Index 3 shifted by 1 is 6, which reads entry 2 of four (0.5), 0 of two (0.1), 0 of one (0.9)
  // and 6 of eight (0.75).
  setMap(GL_PIXEL_MAP_I_TO_R, {0.0f, 0.25f, 0.5f, 0.75f});
  setMap(GL_PIXEL_MAP_I_TO_G, {0.1f, 0.2f});
  setMap(GL_PIXEL_MAP_I_TO_B, {0.9f});
  setMap(GL_PIXEL_MAP_I_TO_A, {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f});
  gc->visual.colorBits = 8;
  gc->pixel.transfer.indexShift = 1;
  const float in[2] = {3.0f, 2.0f};
  t->targetFormat = GL_COLOR_INDEX;
  expectBits(runFloats(pxLookupColorIndex, in, 2, 1, 2), {6.0f, 4.0f}, "index, map off");
  gc->pixel.transfer.mapColor = 1;
  expectBits(runFloats(pxLookupColorIndex, in, 2, 1, 2), {106.0f, 104.0f}, "index through I_TO_I");
  t->targetFormat = GL_RGBA;
  for (uint8_t map : {0, 1}) {
    gc->pixel.transfer.mapColor = map;
    expectBits(runFloats(pxLookupColorIndex, in, 2, 1, 8), {0.5f, 0.1f, 0.9f, 0.75f, 0.0f, 0.1f, 0.9f, 0.5f},
               "RGBA through the index-to-colour maps whatever GL_MAP_COLOR says");
  }
  gc->visual.colorBits = 0;
  gc->pixel.transfer.indexShift = 33;  // 33 mod 32 = 1 still exceeds 0 bits: no shift
  gc->pixel.transfer.mapColor = 0;
  t->targetFormat = GL_COLOR_INDEX;
  expectBits(runFloats(pxLookupColorIndex, in, 2, 1, 2), {3.0f, 2.0f}, "shift limited to the index bits");
}

// A set bit becomes 1.0 and a clear bit 0.0. The offset counts pixels in the chosen bit order, so
// offset 5 into 0xA5 starts at the sixth bit from the top when MSB first and from the bottom when
// LSB first.
TEST_F(PixelLookup, BitmapRowsUnpackInEitherBitOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    int32_t offset, lsbFirst, pixels;
    std::vector<float> out;
  } cases[] = {
      {"0x80, MSB first", {0x80}, 0, 0, 8, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"0x80, LSB first", {0x80}, 0, 1, 8, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"offset 3 starts at bit 4", {0x10}, 3, 0, 2, {1, 0}},
      {"across bytes, MSB first", {0xA5, 0x0F}, 5, 0, 8, {1, 0, 1, 0, 0, 0, 0, 1}},
      {"across bytes, LSB first", {0xA5, 0x0F}, 5, 1, 8, {1, 0, 1, 1, 1, 1, 1, 0}},
      {"whole bytes", {0xF0, 0x0F, 0x81}, 0, 0, 20, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    t->srcBitOffset = c.offset;
    t->srcLsbFirst = c.lsbFirst;
    expectBits(runFloats(pxUnpackBitmap, c.row.data(), c.pixels, 1, c.out.size()), c.out, c.what);
  }
}

TEST_F(PixelLookup, PickedBitmapWritesTheBitsAtTheRunStarts) {
  const uint8_t row[1] = {0xB4};  // 1 0 1 1 0 1 0 0
  // Run lengths add up to source positions 0, 2, 5 and 6. The last run reaches 11, past the
  // 8-pixel span, so four values come out and the fifth float keeps its fill pattern.
  const int16_t runs[4] = {2, 3, 1, 5};
  for (int i = 0; i < 4; ++i) t->zoomRuns[i] = runs[i];
  t->srcLsbFirst = 0;
  std::vector<float> out = runFloats(pxUnpackBitmapPicked, row, 8, 1, 5);
  expectBits(out, {1.0f, 1.0f, 1.0f, 0.0f, floatOf(0xCDCDCDCDu)}, "positions 0, 2, 5 and 6");
}

// Bits outside the span must survive: 0xAA keeps its top three bits 101 and gains five ones,
// giving 0xBF, and 0x15 takes the last two ones on top, giving 0xD5. The 0.9, 3.0, 2.0 case packs
// as 0, 1, 0, which is the lowest bit of the truncated value, not a test for non-zero.
TEST_F(PixelLookup, BitmapPackingKeepsTheBitsAroundTheSpan) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before;
    int32_t offset, lsbFirst;
    std::vector<float> pixels;
    std::vector<uint8_t> after;
  } cases[] = {
      {"offset 3, MSB first, 7 ones", {0xAA, 0x15}, 3, 0, {1, 1, 1, 1, 1, 1, 1}, {0xBF, 0xD5}},
      {"offset 3, LSB first", {0x00}, 3, 1, {1, 0, 1, 1}, {0x68}},
      {"zeros clear; ends inside the first byte", {0xFF}, 0, 0, {0.9f, 3.0f, 2.0f}, {0x5F}},
      {"whole byte then a partial one", {0x00, 0x00, 0xFF}, 0, 0, {1, 0, 1, 0, 1, 0, 1, 0, 1, 1}, {0xAA, 0xC0, 0xFF}},
      {"partial last byte, LSB first", {0x00, 0xF0}, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0x00, 0xF3}},
  };
  for (const Case& c : cases) {
    t->targetBitOffset = c.offset;
    t->targetLsbFirst = c.lsbFirst;
    t->spanPixels = static_cast<int32_t>(c.pixels.size());
    // Starts as a copy of the old bytes and is compared whole, so a write beyond the span's last
    // byte shows up too.
    std::vector<uint8_t> out = c.before;
    pxPackBitmap(gc.get(), t.get(), c.pixels.data(), out.data());
    EXPECT_EQ(out, c.after) << c.what;
  }
}

}  // namespace
}  // namespace zticd
