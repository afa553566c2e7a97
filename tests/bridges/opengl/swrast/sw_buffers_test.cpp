// The access objects over the drawable's surfaces: pixels written and read
// at literal bytes for every colour format, the 16-bit rounding, dither and
// span stores, masks and logic operations, the half-float conversions, the
// depth kernels and tests, the stencil accessors, the locks through the
// back end, and the choice of the draw buffer and the colour writer.
#include <cmath>

#include "sw_test_support.h"

namespace zticd {
namespace {

// Copies the representation so that floats can be compared bit for bit. An ordinary comparison
// would take -0 for 0 and would find a NaN unequal even to itself.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The usual course of a test here is to describe a visual, install() the access objects for it,
// set state and let the object or the choosers take it up, then lock, call through the object's
// function pointers, unlock, and compare the bytes of the surface.
class SwBuffers : public SwFixture {};

TEST_F(SwBuffers, EveryColourFormatWritesAndReadsItsPixelAtLiteralBytesThroughTheLockSlots) {
  // in and out hold R, G, B, A in the units of the buffer: up to the channel maximum for integer
  // formats, plain values for float ones. A format without alpha reads back full alpha, 255 or
  // 1.0, whatever the fragment carried.
  struct Row {
    const char* what;
    uint32_t bits, red, green, blue, alpha, floating;
    float in[4];
    // Bytes in memory order, low byte first. For 5-6-5 the input 30.5, 62.2, 3 rounds to 31, 62,
    // 3, which packs as 31 << 11 | 62 << 5 | 3 = 0xFFC3 and is stored as C3 FF.
    std::vector<uint8_t> bytes;
    float out[4];
  };
  const Row rows[] = {
      {"16-bit 5-6-5", 16, 0xF800, 0x07E0, 0x001F, 0, 0, {30.5f, 62.2f, 3.0f, 0.0f}, {0xC3, 0xFF}, {31, 62, 3, 255}},
      {"32-bit with alpha", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, {255.0f, 128.4f, 1.6f, 200.5f},
       {0x02, 0x80, 0xFF, 0xC9}, {255, 128, 2, 201}},
      {"32-bit without alpha", 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, {16.0f, 32.0f, 48.0f, 99.0f},
       {0x30, 0x20, 0x10, 0x00}, {16, 32, 48, 255}},
      {"64-bit half floats", 64, 0xFFFF, 0xFFFF0000, 0xFFFF, 0xFFFF0000, 1, {1.0f, 0.5f, -2.0f, 0.25f},
       {0x00, 0x3C, 0x00, 0x38, 0x00, 0xC0, 0x00, 0x34}, {1.0f, 0.5f, -2.0f, 0.25f}},
      {"64-bit half floats without alpha", 64, 0xFFFF, 0xFFFF0000, 0xFFFF, 0, 1, {1.0f, 0.5f, -2.0f, 0.25f},
       {0x00, 0x3C, 0x00, 0x38, 0x00, 0xC0, 0x00, 0x00}, {1.0f, 0.5f, -2.0f, 1.0f}},
      {"96-bit floats", 96, 0, 0, 0, 0, 1, {1.0f, 0.5f, 0.25f, 0.75f},
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E}, {1.0f, 0.5f, 0.25f, 1.0f}},
      {"128-bit floats", 128, 0, 0, 0, 0, 1, {1.0f, 0.5f, 0.25f, -3.0f},
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x40, 0xC0}, {1.0f, 0.5f, 0.25f, -3.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The access objects take their format from the visual, so those of the previous row must go
    // before the visual changes.
    uninstall();
    events.clear();
    colorVisual(row.bits, row.red, row.green, row.blue, row.alpha, row.floating);
    install();
    SwColorBuffer* b = sw->drawBuffer;
    // Object 0 is the front left buffer, the draw buffer after install() here.
    ASSERT_EQ(b, swColorObject(device.get(), 0));
    // Takes up the masks and raster flags for the stores that follow, so it has to run before the
    // first write.
    b->updateWriteMask(gc.get(), b);
    swLockBuffer(GL_RGBA, gc.get(), false);
    // The pitch is 8 pixels although the surface is only 4 wide; addressing by width would land in
    // the wrong row for y = 1.
    EXPECT_EQ(b->pitchPixels, 8);
    // The initialiser order is x, y, depth, then red, green, blue, alpha.
    const SwFragment f = {1, 1, 0, row.in[0], row.in[1], row.in[2], row.in[3]};
    b->writePixel(gc.get(), b, &f);
    float out[4] = {};
    b->readPixel[0](gc.get(), b, 1, 1, out);
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    EXPECT_EQ(pixel(kSurfFrontLeft, 1, 1), row.bytes);
    EXPECT_EQ(pixel(kSurfFrontLeft, 0, 1), std::vector<uint8_t>(row.bytes.size(), 0)) << "only (1, 1) is written";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], row.out[i]) << "channel " << i;
    // One lock and one unlock of record 0 are wanted. The back end sees GL_COLOR_INDEX as the kind
    // of a colour lock although the caller passed GL_RGBA, and an unlock is recorded with kind 0.
    const std::vector<SwLockEvent> want = {{true, 0, GL_COLOR_INDEX}, {false, 0, 0}};
    EXPECT_EQ(events, want);
  }
}

TEST_F(SwBuffers, DitherTablesHoldTheOrderedMatrix) {
  const uint8_t bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(swBayerMatrix[i / 4][i % 4], bayer[i]);
    // Centres the 16 thresholds on zero, from -15/32 for entry 0 to 15/32 for entry 15. Entry 8 is
    // the first positive one, 17/32 - 1/2 = 1/32.
    EXPECT_EQ(swDitherOffsets[i], (2.0f * bayer[i] + 1.0f) / 32.0f - 0.5f);
    // 17 spreads the entries 0 .. 15 evenly over 0 .. 255, as 17 x 15 = 255.
    EXPECT_EQ(swDitherMatrix[i], 17u * bayer[i]);
  }
  // The first row written out as fractions, so that the table is also checked without the formula
  // above.
  const float firstRow[4] = {-15.0f / 32, 1.0f / 32, -11.0f / 32, 5.0f / 32};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(swDitherOffsets[i], firstRow[i]);
}

TEST_F(SwBuffers, HalfFloatsConvertAsTheFormatDemands) {
  struct Row {
    float in;
    uint16_t half;
  };
  // A finite value beyond the half range stops at 65504 (0x7BFF), while an infinity stays
  // infinite. Results below 2^-14 become subnormal, so 2^-15 is 0x0200 and 2^-24 is the last step,
  // 0x0001; 1e-10 goes to a zero that keeps its sign. 1.00048828125 lies exactly halfway between
  // 0x3C00 and 0x3C01 and goes to the lower.
  const Row rows[] = {
      {1.0f, 0x3C00},         {-2.0f, 0xC000},        {65504.0f, 0x7BFF},  {70000.0f, 0x7BFF},
      {-70000.0f, 0xFBFF},    {1e-10f, 0x0000},       {-1e-10f, 0x8000},   {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.0f, -15), 0x0200},                {std::ldexp(1.0f, -14), 0x0400},
      {1.0009765625f, 0x3C01}, {1.00048828125f, 0x3C00}, {INFINITY, 0x7C00}, {-INFINITY, 0xFC00},
  };
  for (const Row& row : rows) EXPECT_EQ(swFloatToHalf(row.in), row.half) << row.in;
  const uint16_t nan = swFloatToHalf(NAN);
  // A NaN is known by an exponent of all ones and a mantissa that is not zero; which mantissa bits
  // are set is left open.
  EXPECT_EQ(nan & 0x7C00, 0x7C00);
  EXPECT_NE(nan & 0x3FF, 0);

  struct Back {
    uint16_t half;
    uint32_t bits;
  };
  // Covers the smallest and largest subnormals, which need renormalising: 0x0001 is 2^-24, or
  // 0x33800000. Both NaN patterns come back as the same 0x7F800001, so the payload is not carried
  // over.
  const Back backs[] = {{0x3C00, 0x3F800000}, {0x8000, 0x80000000}, {0x0001, 0x33800000}, {0x03FF, 0x387FC000},
                        {0x7BFF, 0x477FE000}, {0xFC00, 0xFF800000}, {0x7C01, 0x7F800001}, {0xFE00, 0x7F800001}};
  for (const Back& b : backs) EXPECT_EQ(bitsOf(swHalfToFloat(b.half)), b.bits) << std::hex << b.half;
}

TEST_F(SwBuffers, UnclampedHalfFloatsKeepTheLargestFiniteValueAndFlushTinyOnesToZero) {
  colorVisual(64, 0xFFFF, 0xFFFF0000, 0xFFFF, 0xFFFF0000, 1);
  install();
  SwColorBuffer* b = sw->drawBuffer;
  struct Row {
    uint8_t clamp;
    std::vector<uint8_t> bytes;
  };
  // Four halves, low byte first, in the order R, G, B, A. Unclamped, 70000 becomes 0x7BFF and
  // alpha -1 stays 0xBC00; clamped to 0 .. 1 they become 0x3C00 and 0. The green of 1e-10 is zero
  // in both.
  const Row rows[] = {{0, {0xFF, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC}},
                      {1, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}};
  for (const Row& row : rows) {
    sw->clampColors = row.clamp;
    b->updateWriteMask(gc.get(), b);
    swLockBuffer(GL_RGBA, gc.get(), false);
    const SwFragment f = {0, 0, 0, 70000.0f, 1e-10f, 0.0f, -1.0f};
    b->writePixel(gc.get(), b, &f);
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    EXPECT_EQ(pixel(kSurfFrontLeft, 0, 0), row.bytes) << "clamp " << int(row.clamp);
  }
}

// Red 30.5 and 30.49 on a 5-6-5 buffer, by pixel and by span, with and
// without dither: the red field of every pixel of a 4 x 2 span.
TEST_F(SwBuffers, SixteenBitPixelsRoundAndDitherByWriterAndByFastSpan) {
  colorVisual(16, 0xF800, 0x07E0, 0x001F, 0, 0);
  install();
  SwColorBuffer* b = sw->drawBuffer;
  // want is indexed by y, then x, and holds only the 5-bit red field.
  struct Row {
    const char* what;
    bool span, dither;
    float red;
    int32_t want[2][4];
  };
  // The two paths treat a tie differently without dither: the pixel writer takes 30.5 up to 31,
  // the span store rounds it to the even 30. With dither they agree, since no offset leaves a tie:
  // entry 8 adds 1/32 and gives 31, entry 6 takes off 3/32 and gives 30.
  const Row rows[] = {
      {"pixel 30.5", false, false, 30.5f, {{31, 31, 31, 31}, {31, 31, 31, 31}}},
      {"pixel 30.49", false, false, 30.49f, {{30, 30, 30, 30}, {30, 30, 30, 30}}},
      {"span 30.5, ties to even", true, false, 30.5f, {{30, 30, 30, 30}, {30, 30, 30, 30}}},
      // Bayer rows 0 and 1: 0 8 2 10 / 12 4 14 6; 31 where the entry is 8 or more.
      {"pixel dithered", false, true, 30.5f, {{30, 31, 30, 31}, {31, 30, 31, 30}}},
      {"span dithered", true, true, 30.5f, {{30, 31, 30, 31}, {31, 30, 31, 30}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The flag must be in place before updateWriteMask, which settles how the buffer stores.
    sw->rasterFlags = row.dither ? RF_DITHER : 0;
    b->updateWriteMask(gc.get(), b);
    swLockBuffer(GL_RGBA, gc.get(), false);
    for (int32_t y = 0; y < 2; ++y) {
      if (row.span) {
        for (int i = 0; i < 4; ++i) {
          // The work buffer holds four floats a pixel, so pixel i of the span starts at 4 * i.
          float* c = sw->workBuffer[0] + 4 * i;
          c[0] = row.red, c[1] = c[2] = c[3] = 0.0f;
        }
        // storeSpan receives nothing but the context, so position, length and target buffer travel
        // in these fields and must all be set before the call.
        sw->spanX = 0, sw->spanY = y, sw->spanLength = 4;
        sw->spanColorBuffer = b;
        b->storeSpan(gc.get());
      } else {
        for (int32_t x = 0; x < 4; ++x) {
          const SwFragment f = {x, y, 0, row.red, 0.0f, 0.0f, 0.0f};
          b->writePixel(gc.get(), b, &f);
        }
      }
    }
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const std::vector<uint8_t> p = pixel(kSurfFrontLeft, x, y);
        // Joins the two bytes low first and drops the 11 bits of green and blue.
        EXPECT_EQ((p[0] | p[1] << 8) >> 11, row.want[y][x]) << x << "," << y;
      }
  }
}

// The fast store and the general one round 30.5 differently, so the bytes reveal which of them
// updateWriteMask picked. A masked channel or a logic operation calls for the general one, even
// when the operation is a plain copy.
TEST_F(SwBuffers, SixteenBitStoreChoiceFollowsMasksBlendLogicOpAndDither) {
  colorVisual(16, 0xF800, 0x07E0, 0x001F, 0, 0);
  install();
  SwColorBuffer* b = sw->drawBuffer;
  // Each row writes red 30.5 at span pixel 1 (Bayer entry 8) over 0xFFFF.
  struct Row {
    const char* what;
    uint32_t flags;
    uint8_t greenMask;
    std::vector<uint8_t> bytes;
  };
  // Red 30 is 0xF000 and red 31 is 0xF800. With green masked, the stored 0x07E0 survives beside
  // red 31, which makes 0xFFE0, or E0 FF in memory.
  const Row rows[] = {
      {"fast, no dither: ties to even", 0, 1, {0x00, 0xF0}},
      {"fast, dither", RF_DITHER, 1, {0x00, 0xF8}},
      {"general (green masked): truncates after + 0.5", 0, 0, {0xE0, 0xFF}},
      {"general (logic op copy)", RF_LOGIC_OP, 1, {0x00, 0xF8}},
  };
  // GL_COPY leaves the value alone, so the last row differs from the first only by the path taken.
  gc->fragment.logicOp = GL_COPY;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sw->rasterFlags = row.flags;
    gc->fragment.colorMasks[0][1] = row.greenMask;
    b->updateWriteMask(gc.get(), b);
    // Starts from all ones so that bits kept by a mask can be told from bits written as zero.
    setPixel(kSurfFrontLeft, 1, 0, {0xFF, 0xFF});
    swLockBuffer(GL_RGBA, gc.get(), false);
    float* c = sw->workBuffer[0];
    for (int i = 0; i < 8; ++i) c[i] = 0.0f;
    // Element 4 is the red of the second pixel; everything else in the two-pixel span is zero.
    c[4] = 30.5f;
    sw->spanX = 0, sw->spanY = 0, sw->spanLength = 2;
    sw->spanColorBuffer = b;
    b->storeSpan(gc.get());
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    EXPECT_EQ(pixel(kSurfFrontLeft, 1, 0), row.bytes);
  }
}

// Stored bits and fragment meet byte by byte in B, G, R, A order. For GL_XOR blue gives 0x20 ^
// 0x44 = 0x64; for GL_AND_REVERSE alpha gives 0x10 & ~0x11 = 0; a masked channel keeps its stored
// byte. The width limits a write only while RF_PRIMITIVE is set.
TEST_F(SwBuffers, ThirtyTwoBitWritesApplyWriteMaskLogicOpAndPrimitiveBounds) {
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0);
  install();
  SwColorBuffer* b = sw->drawBuffer;
  struct Row {
    const char* what;
    uint32_t flags, op;
    uint8_t masks[4];
    // The column written. Column 5 is still inside the memory of the row, so a write there can be
    // seen instead of running into the next row.
    int32_t x;
    std::vector<uint8_t> bytes;
  };
  // Stored 0x11223344 (bytes 44 33 22 11); the fragment is 0x80, 0x40, 0x20, alpha 0x10.
  const Row rows[] = {
      {"plain", 0, GL_COPY, {1, 1, 1, 1}, 1, {0x20, 0x40, 0x80, 0x10}},
      {"green and alpha masked", 0, GL_COPY, {1, 0, 1, 0}, 1, {0x20, 0x33, 0x80, 0x11}},
      {"xor", RF_LOGIC_OP, GL_XOR, {1, 1, 1, 1}, 1, {0x64, 0x73, 0xA2, 0x01}},
      {"and reverse", RF_LOGIC_OP, GL_AND_REVERSE, {1, 1, 1, 1}, 1, {0x20, 0x40, 0x80, 0x00}},
      {"nor", RF_LOGIC_OP, GL_NOR, {1, 1, 1, 1}, 1, {0x9B, 0x8C, 0x5D, 0xEE}},
      {"set", RF_LOGIC_OP, GL_SET, {1, 1, 1, 1}, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"noop", RF_LOGIC_OP, GL_NOOP, {1, 1, 1, 1}, 1, {0x44, 0x33, 0x22, 0x11}},
      // x 5 lies in the 8-pixel pitch but outside the 4-pixel width.
      {"outside the width, primitive", RF_PRIMITIVE, GL_COPY, {1, 1, 1, 1}, 5, {0x44, 0x33, 0x22, 0x11}},
      {"outside the width, pixel rectangle", 0, GL_COPY, {1, 1, 1, 1}, 5, {0x20, 0x40, 0x80, 0x10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sw->rasterFlags = row.flags;
    gc->fragment.logicOp = row.op;
    for (int i = 0; i < 4; ++i) gc->fragment.colorMasks[0][i] = row.masks[i];
    b->updateWriteMask(gc.get(), b);
    // Every row writes its stored value anew, because the previous one may have changed it.
    setPixel(kSurfFrontLeft, row.x, 0, {0x44, 0x33, 0x22, 0x11});
    swLockBuffer(GL_RGBA, gc.get(), false);
    const SwFragment f = {row.x, 0, 0, 128.0f, 64.0f, 32.0f, 16.0f};
    b->writePixel(gc.get(), b, &f);
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    EXPECT_EQ(pixel(kSurfFrontLeft, row.x, 0), row.bytes);
  }
}

// Shift and maximum follow from each channel mask: 0x07E0 starts at bit 5 and is six bits wide,
// giving 63. Float formats have a maximum of 1 whatever their masks say, and an integer format
// without alpha bits takes 255 as its alpha maximum.
TEST_F(SwBuffers, ColourObjectsTakeTheirChannelsFromThePixelFormat) {
  struct Row {
    uint32_t bits, red, green, blue, alpha, floating;
    int32_t redMax, greenMax, blueMax, redShift, greenShift, blueShift, alphaShift;
    float alphaMax;
  };
  // In the 1-5-5-5 row the single alpha bit gives a maximum of 1 at shift 15. In the 10-bit row
  // red sits in the low bits, and the two alpha bits give 3 at shift 30.
  const Row rows[] = {
      {16, 0xF800, 0x07E0, 0x001F, 0, 0, 31, 63, 31, 11, 5, 0, 0, 255.0f},
      {16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 31, 31, 31, 10, 5, 0, 15, 1.0f},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 255, 255, 255, 16, 8, 0, 24, 255.0f},
      {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 1023, 1023, 1023, 0, 10, 20, 30, 3.0f},
      {64, 0xFFFF, 0xFFFF0000, 0xFFFF, 0xFFFF0000, 1, 1, 1, 1, 0, 16, 0, 16, 1.0f},
      {128, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1.0f},
  };
  for (const Row& row : rows) {
    colorVisual(row.bits, row.red, row.green, row.blue, row.alpha, row.floating);
    SwColorBuffer b = {};
    // Works on a zeroed local object and the device alone, with no install and no lock.
    swInitColorBuffer(&b, device.get());
    SCOPED_TRACE(row.bits);
    EXPECT_EQ(b.bitsPerPixel, static_cast<int32_t>(row.bits));
    // A placeholder until the first lock, which fills in the real size from the surface record.
    EXPECT_EQ(b.bytesPerPixel, 1);
    EXPECT_EQ(b.redMax, row.redMax);
    EXPECT_EQ(b.greenMax, row.greenMax);
    EXPECT_EQ(b.blueMax, row.blueMax);
    EXPECT_EQ(b.redShift, row.redShift);
    EXPECT_EQ(b.greenShift, row.greenShift);
    EXPECT_EQ(b.blueShift, row.blueShift);
    EXPECT_EQ(b.alphaShift, row.alphaShift);
    EXPECT_EQ(b.alphaMaxF, row.alphaMax);
    EXPECT_EQ(b.redScaleInv, 1.0f / static_cast<float>(row.redMax));
    // A new object writes every channel its format has, until updateWriteMask narrows this.
    EXPECT_EQ(b.writeMask, row.red | row.green | row.blue | row.alpha);
    EXPECT_NE(b.readPixel[0], nullptr);
  }
  colorVisual(24, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  SwColorBuffer b = {};
  swInitColorBuffer(&b, device.get());
  // An unsupported size leaves the slot null, so whoever calls readPixel depends on a format from
  // the list above.
  EXPECT_EQ(b.readPixel[0], nullptr) << "no reader for a 24-bit pixel";
}

TEST_F(SwBuffers, DepthKernelsCompareShiftedDepthsAndKeepTheUpperByte) {
  // stored and after are the buffer's bytes, low first; z is the fixed-point depth before the
  // shift to buffer units.
  struct Row {
    const char* what;
    uint32_t depthBits, func;
    uint8_t writes;
    std::vector<uint8_t> stored;
    uint32_t z;
    bool pass;
    std::vector<uint8_t> after;
    // Position in the depth test table: the function counted from GL_NEVER, plus 8 without depth
    // writes, plus 16 for the 24 and 32-bit buffers. GL_LEQUAL on 24 bits without writes is 3 + 8
    // + 16 = 27.
    int32_t index;
  };
  // In the first row 0x80 is less than the stored 0x0100, so it passes and is stored; against 0x40
  // it fails and the buffer stays. A test that passes with writes off leaves the buffer alone as
  // well.
  const Row rows[] = {
      // 16-bit: z >> 15; 0x00400000 -> 0x80.
      {"16 less, passes", 16, GL_LESS, 1, {0x00, 0x01}, 0x00400000, true, {0x80, 0x00}, 1},
      {"16 less, fails", 16, GL_LESS, 1, {0x40, 0x00}, 0x00400000, false, {0x40, 0x00}, 1},
      {"16 greater, no writes", 16, GL_GREATER, 0, {0x40, 0x00}, 0x00400000, true, {0x40, 0x00}, 12},
      {"16 always, writes", 16, GL_ALWAYS, 1, {0x40, 0x00}, 0x00400000, true, {0x80, 0x00}, 7},
      {"16 never", 16, GL_NEVER, 1, {0x40, 0x00}, 0x00400000, false, {0x40, 0x00}, 0},
      // 24-bit: z >> 8; 0x00008000 -> 0x80; the upper byte 0xAB stays.
      {"24 less, keeps the upper byte", 24, GL_LESS, 1, {0x00, 0x01, 0x00, 0xAB}, 0x00008000, true,
       {0x80, 0x00, 0x00, 0xAB}, 17},
      {"24 lequal, no writes", 24, GL_LEQUAL, 0, {0x80, 0x00, 0x00, 0xAB}, 0x00008000, true,
       {0x80, 0x00, 0x00, 0xAB}, 27},
      {"32 equal fails", 32, GL_EQUAL, 1, {0x81, 0x00, 0x00, 0xAB}, 0x00008000, false, {0x81, 0x00, 0x00, 0xAB}, 18},
      {"24 notequal", 24, GL_NOTEQUAL, 1, {0x81, 0x00, 0x00, 0xAB}, 0x00008000, true, {0x80, 0x00, 0x00, 0xAB}, 21},
      {"24 gequal, fails", 24, GL_GEQUAL, 1, {0x81, 0x00, 0x00, 0x00}, 0x00008000, false, {0x81, 0x00, 0x00, 0x00},
       22},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    device->visual.haveDepth = 1;
    device->visual.depthBits = row.depthBits;
    colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
    // A 24-bit depth lives in a 32-bit word, so only the 16-bit format gets a 16-bit surface.
    surface(kSurfDepth, row.depthBits == 16 ? 16 : 32);
    install();
    gc->depthFunc = row.func;
    gc->depthWriteMask = row.writes;
    // The chooser does two things: it returns the table index and it hands the function to the
    // depth object. Function and write mask must therefore be set before it.
    EXPECT_EQ(swChooseDepthTest(gc.get()), row.index);
    SwDepthBuffer* z = swDepthObject(device.get());
    EXPECT_EQ(z->depthFunc, row.func);
    setPixel(kSurfDepth, 2, 1, row.stored);
    swLockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    // The kernel tests and, when allowed, stores in one call, and its result says whether the
    // fragment goes on.
    EXPECT_EQ(z->depthKernel(z, 2, 1, row.z), row.pass);
    swUnlockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    EXPECT_EQ(pixel(kSurfDepth, 2, 1), row.after);
    // The next row changes the depth size, and the object made for this one would keep the old
    // shift and mask.
    uninstall();
  }
}

TEST_F(SwBuffers, DepthObjectsByDepthSizeAndTheirReaders) {
  struct Row {
    uint32_t bits;
    int32_t bytes, bitsPerPixel;
    uint32_t maxFixed;
    int32_t shift;
    uint32_t mask;
    std::vector<uint8_t> stored;
    uint32_t read;
  };
  // The fixed-point maximum shifted down fills the buffer exactly: 0x7FFFFFFF >> 15 = 0xFFFF and
  // 0xFFFFFF00 >> 8 = 0xFFFFFF. A 32-bit depth buffer is handled just as a 24-bit one, so the top
  // byte 0xAB is missing from the value read.
  const Row rows[] = {
      {16, 2, 16, 0x7FFFFFFF, 15, 0xFFFF, {0x34, 0x12}, 0x1234},
      {24, 4, 32, 0xFFFFFF00, 8, 0xFFFFFF, {0x56, 0x34, 0x12, 0xAB}, 0x123456},
      {32, 4, 32, 0xFFFFFF00, 8, 0xFFFFFF, {0x56, 0x34, 0x12, 0xAB}, 0x123456},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    device->visual.haveDepth = 1;
    device->visual.depthBits = row.bits;
    colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
    surface(kSurfDepth, row.bytes * 8);
    install();
    SwDepthBuffer* z = swDepthObject(device.get());
    EXPECT_EQ(z->bytesPerPixel, row.bytes);
    EXPECT_EQ(z->bitsPerPixel, row.bitsPerPixel);
    EXPECT_EQ(z->depthMaxFixed, row.maxFixed);
    EXPECT_EQ(z->depthShift, row.shift);
    EXPECT_EQ(z->depthMask, row.mask);
    // The state of a new object, before any depth function has been chosen.
    EXPECT_EQ(z->depthFunc, static_cast<uint32_t>(GL_LESS));
    // The maximum is not exact as a float, 0x7FFFFFFF for instance rounding to 2^31, so the wanted
    // value goes through the same conversion.
    EXPECT_EQ(z->depthMaxF, static_cast<float>(row.maxFixed));
    EXPECT_EQ(sw->depthScale, static_cast<float>(row.maxFixed));
    setPixel(kSurfDepth, 3, 0, row.stored);
    swLockBuffer(GL_DEPTH_COMPONENT, gc.get(), true);
    EXPECT_EQ(z->readDepth(z, 3, 0), row.read);
    // The always-pass writer stores 0x00010000 >> shift.
    EXPECT_TRUE(z->writeDepth(z, 3, 0, 0x00010000));
    // 0x00010000 comes back as 2 from a 16-bit buffer and as 0x100 from the others.
    EXPECT_EQ(z->readDepth(z, 3, 0), 0x00010000u >> row.shift);
    swUnlockBuffer(GL_DEPTH_COMPONENT, gc.get(), true);
    uninstall();
  }
}

// These table entries take the depth already in buffer units together with the address of the
// pixel. They neither shift the value nor mask it, so the caller has to do both.
TEST_F(SwBuffers, DepthTestPixelComparesBufferUnitsAtTheAddress) {
  struct Row {
    int32_t index;
    std::vector<uint8_t> stored;
    uint32_t v;
    bool pass;
    std::vector<uint8_t> after;
  };
  // Index 9 is index 1 without writes, and 25 is 17 without writes. In the GL_ALWAYS row the stray
  // top byte of v is merged with the kept one, 0xAB | 0xCD = 0xEF, which is why v must not carry
  // bits above the 24.
  const Row rows[] = {
      {1, {0x00, 0x02}, 0x0100, true, {0x00, 0x01}},                 // 16 less, writes
      {9, {0x00, 0x02}, 0x0100, true, {0x00, 0x02}},                 // 16 less, no writes
      {4, {0x00, 0x02}, 0x0100, false, {0x00, 0x02}},                // 16 greater
      {17, {0x00, 0x00, 0x02, 0xAB}, 0x010000, true, {0x00, 0x00, 0x01, 0xAB}},  // 24 less
      {23, {0x00, 0x00, 0x02, 0xAB}, 0xCD010000, true, {0x00, 0x00, 0x01, 0xEF}},  // 24 always: v unmasked
      {25, {0x00, 0x00, 0x02, 0xAB}, 0x010000, true, {0x00, 0x00, 0x02, 0xAB}},  // 24 less, no writes
  };
  for (const Row& row : rows) {
    // The test may store through the pointer, so it gets a copy and the row stays as written.
    std::vector<uint8_t> p = row.stored;
    EXPECT_EQ(swDepthTestTable[row.index](gc.get(), row.v, p.data()), row.pass) << row.index;
    EXPECT_EQ(p, row.after) << row.index;
  }
}

TEST_F(SwBuffers, StencilAccessorsReadWriteTestAndApplyTheirTables) {
  device->visual.haveStencil = 1;
  device->visual.stencilBits = 8;
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  surface(kSurfStencil, 8);
  install();
  SwStencilBuffer* s = swStencilObject(device.get());
  EXPECT_EQ(s->bitsPerPixel, 8);
  EXPECT_EQ(s->stencilMax, 255);
  StencilFaceState& f = gc->fragment.effectiveStencil[0];
  // Function, reference and compare mask, then the operations for stencil fail, depth fail and
  // depth pass, and the write mask 0x0F. Three different operations make a mix-up of the tables
  // visible.
  f = {GL_LESS, 0x10, 0xFF, GL_ZERO, GL_INVERT, GL_INCR, 0x0F};
  // The accessors work from tables derived from the face state, so they must be rebuilt after each
  // change to it and before the first test or operation.
  swBuildStencilTables(gc.get());
  swLockBuffer(GL_STENCIL_INDEX, gc.get(), false);
  setPixel(kSurfStencil, 1, 1, {0xA5});
  EXPECT_EQ(s->readStencil(s, 1, 1), 0xA5u);
  // Only the low four bits are taken over: 0xA5 & 0xF0 | 0x3C & 0x0F = 0xAC.
  s->writeStencil(gc.get(), s, 1, 1, 0x3C);
  EXPECT_EQ(pixel(kSurfStencil, 1, 1), std::vector<uint8_t>{0xAC}) << "write mask 0x0F keeps the upper bits";
  EXPECT_TRUE(s->testStencil(gc.get(), s, 1, 1)) << "0x10 < 0xAC";
  setPixel(kSurfStencil, 1, 1, {0x10});
  // The reference is the left operand, and GL_LESS is strict, so 0x10 against a stored 0x10 fails.
  EXPECT_FALSE(s->testStencil(gc.get(), s, 1, 1));
  setPixel(kSurfStencil, 2, 0, {0xA5});
  s->applyStencilFail(s, 2, 0);
  EXPECT_EQ(pixel(kSurfStencil, 2, 0), std::vector<uint8_t>{0xA0});  // zero under mask 0x0F
  // Each operation starts again from 0xA5. Inverting that gives 0x5A, of which the mask lets
  // through the low A, so 0xAA results.
  setPixel(kSurfStencil, 2, 0, {0xA5});
  s->applyDepthFail(s, 2, 0);
  EXPECT_EQ(pixel(kSurfStencil, 2, 0), std::vector<uint8_t>{0xAA});  // invert under mask 0x0F
  setPixel(kSurfStencil, 2, 0, {0xA5});
  s->applyDepthPass(s, 2, 0);
  EXPECT_EQ(pixel(kSurfStencil, 2, 0), std::vector<uint8_t>{0xA6});  // incr
  swUnlockBuffer(GL_STENCIL_INDEX, gc.get(), false);
  // All accesses above ran under one lock of record 10; the accessors take none of their own.
  const std::vector<SwLockEvent> want = {{true, 10, GL_STENCIL_INDEX}, {false, 10, 0}};
  EXPECT_EQ(events, want);
}

TEST_F(SwBuffers, LocksChooseTheirRecordsAndComeInPairs) {
  windowVisual(24, true, 4);
  install();
  struct Row {
    // The wanted events name the record: 0 front, 2 back, 9 depth, 10 stencil. Unlocks come in the
    // same order as the locks.
    const char* what;
    uint32_t drawBuffer, readBuffer, kind;
    bool reading;
    std::vector<SwLockEvent> want;
  };
  // GL_LEFT draws into the back buffer and the front one, so a lock for drawing adds the front
  // record, even when only depth was asked for. A lock for reading needs one source and leaves it
  // out.
  const Row rows[] = {
      {"draw front colour", GL_FRONT, GL_FRONT, GL_RGBA, false, {{true, 0, GL_COLOR_INDEX}, {false, 0, 0}}},
      {"draw back colour", GL_BACK, GL_FRONT, GL_RGBA, false, {{true, 2, GL_COLOR_INDEX}, {false, 2, 0}}},
      {"read back colour", GL_FRONT, GL_BACK, GL_RGBA, true, {{true, 2, GL_COLOR_INDEX}, {false, 2, 0}}},
      {"depth and stencil", GL_FRONT, GL_FRONT, GL_DEPTH_STENCIL, false,
       {{true, 9, GL_DEPTH_COMPONENT}, {true, 10, GL_STENCIL_INDEX}, {false, 9, 0}, {false, 10, 0}}},
      {"GL_LEFT: the front as well", GL_LEFT, GL_FRONT, GL_RGBA, false,
       {{true, 2, GL_COLOR_INDEX}, {true, 0, GL_COLOR_INDEX}, {false, 2, 0}, {false, 0, 0}}},
      {"GL_LEFT: the front with depth too", GL_LEFT, GL_FRONT, GL_DEPTH_COMPONENT, false,
       {{true, 9, GL_DEPTH_COMPONENT}, {true, 0, GL_COLOR_INDEX}, {false, 9, 0}, {false, 0, 0}}},
      {"GL_LEFT, reading: no front", GL_LEFT, GL_BACK, GL_RGBA, true, {{true, 2, GL_COLOR_INDEX}, {false, 2, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    events.clear();
    gc->drawBuffer = row.drawBuffer;
    gc->readBuffer = row.readBuffer;
    // Locks go by the buffers last chosen, not by the GL state, so both choosers run again after
    // the state changes.
    swChooseDrawBuffer(gc.get());
    swChooseReadBuffer(gc.get());
    swLockBuffer(row.kind, gc.get(), row.reading);
    swUnlockBuffer(row.kind, gc.get(), row.reading);
    EXPECT_EQ(events, row.want);
  }
  // A lock refreshes the geometry from the record.
  SwColorBuffer* back = swColorObject(device.get(), 2);
  // Changed behind the object's back, as a resize would do; the object learns of it at its next
  // lock.
  device->surfaceBuffers[kSurfBackLeft].width = 3;
  gc->drawBuffer = GL_BACK;
  swChooseDrawBuffer(gc.get());
  swLockBuffer(GL_RGBA, gc.get(), false);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->bytesPerPixel, 4);
  // 32 bytes at 4 bytes a pixel make the pitch of 8 pixels, which stays the same although the
  // width shrank to 3.
  EXPECT_EQ(back->pitchBytes, 32);
  EXPECT_EQ(back->pitchPixels, 8);
  EXPECT_EQ(back->base, memory[kSurfBackLeft].data());
  EXPECT_EQ(back->lockedAddress, back->base);
  swUnlockBuffer(GL_RGBA, gc.get(), false);
}

TEST_F(SwBuffers, DrawAndReadBufferChoiceByBufferStateAndDrawableKind) {
  device->visual.doubleBuffer = 1;
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  struct Row {
    uint32_t state;
    int32_t kind;
    int drawNumber;  // -1: unchanged
    int readNumber;
  };
  // A request for both buffers draws through the back object, while reading leaves the choice as
  // it was. GL_FRONT_RIGHT falls back to the left front, and the front of a pbuffer is object 8.
  // GL_NONE changes neither pointer.
  const Row rows[] = {
      {GL_FRONT, kDrawableWindow, 0, 0},         {GL_FRONT_LEFT, kDrawableWindow, 0, 0},
      {GL_FRONT_RIGHT, kDrawableWindow, 0, 0},   {GL_FRONT, kDrawablePbuffer, 8, 8},
      {GL_BACK, kDrawableWindow, 2, 2},          {GL_BACK_LEFT, kDrawableWindow, 2, 2},
      {GL_LEFT, kDrawableWindow, 2, 2},          {GL_FRONT_AND_BACK, kDrawableWindow, 2, -1},
      {GL_NONE, kDrawableWindow, -1, -1},        {GL_AUX0, kDrawableWindow, 2, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    device->kind = row.kind;
    // Cleared so that a chooser that leaves the pointer unchanged shows as null and not as the
    // choice of the previous row.
    sw->drawBuffer = sw->readBuffer = nullptr;
    gc->drawBuffer = gc->readBuffer = row.state;
    swChooseDrawBuffer(gc.get());
    swChooseReadBuffer(gc.get());
    EXPECT_EQ(sw->drawBuffer, row.drawNumber < 0 ? nullptr : swColorObject(device.get(), row.drawNumber));
    EXPECT_EQ(sw->readBuffer, row.readNumber < 0 ? nullptr : swColorObject(device.get(), row.readNumber));
  }
}

// The writer index is a sum of tests: alpha 1, stencil 2, depth 4, so depth with alpha is 5. With
// no tests and a single buffer the table is bypassed and the buffer's own writer is called
// directly.
TEST_F(SwBuffers, ColourWriterChoiceByTestsAndDrawBuffer) {
  device->visual.doubleBuffer = 1;
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  surface(kSurfBackLeft, 32);
  install();
  // Where a surviving fragment goes: nowhere, to front and back, or to the chosen buffer alone.
  enum Store { kNone, kBoth, kOwn };
  struct Row {
    uint32_t drawBuffer, flags;
    int index;  // -1: the buffer's own writer
    Store store;
    // Extra buffers to lock for the tests: 0x20 for depth and 0x40 for stencil, 0x60 for both.
    uint32_t lockMask;
  };
  const Row rows[] = {
      {GL_FRONT, 0, -1, kOwn, 0},
      {GL_FRONT, RF_ALPHA_TEST, 1, kOwn, 0},
      {GL_BACK, RF_STENCIL_TEST, 2, kOwn, 0x40},
      {GL_BACK, RF_DEPTH_TEST | RF_ALPHA_TEST, 5, kOwn, 0x20},
      {GL_FRONT, RF_DEPTH_TEST | RF_STENCIL_TEST | RF_ALPHA_TEST, 7, kOwn, 0x60},
      {GL_NONE, 0, 0, kNone, 0},
      {GL_NONE, RF_DEPTH_TEST, 4, kNone, 0x20},
      {GL_FRONT_AND_BACK, 0, 0, kBoth, 0},
      {GL_LEFT, RF_STENCIL_TEST, 2, kBoth, 0x40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.drawBuffer);
    gc->drawBuffer = row.drawBuffer;
    sw->rasterFlags = row.flags;
    // The order matters: the writer choice looks at the current draw buffer and its writePixel, so
    // buffer and masks must be settled first.
    swChooseDrawBuffer(gc.get());
    swUpdateWriteMasks(gc.get());
    swChooseColorWriter(gc.get());
    // Safe to follow for GL_NONE too, since that leaves sw->drawBuffer at the object an earlier
    // row chose.
    const SwWritePixelFn own = sw->drawBuffer->writePixel;
    EXPECT_EQ(sw->colorSpanWriter, row.index < 0 ? own : swColorSpanWriterTable[row.index]);
    EXPECT_EQ(sw->colorStore, row.store == kNone ? nopArgBytes12 : row.store == kBoth ? swStoreFrontAndBack : own);
    EXPECT_EQ(sw->lockMask, row.lockMask);
  }
}

// Fragments through the chosen writer: GL_NONE keeps the colour while
// depth updates; both buffers of a double-buffered window (GL_LEFT, as the
// GL core keeps GL_FRONT_AND_BACK) receive the fragment; the window clip
// rectangle and the alpha, stencil and depth tests discard.
TEST_F(SwBuffers, ChosenWritersTestAndStoreFragments) {
  windowVisual(16, false, 1);
  install();
  struct Row {
    const char* what;
    uint32_t drawBuffer, flags;
    int32_t x, y;
    float alpha;
    std::vector<uint8_t> front, back, depth, stencil;
  };
  // Before each row: colours 0, depth 0x0100, stencil 0x05; the fragment is
  // colour (1, 2, 3), depth 0x00400000 (0x80 stored); the stencil passes
  // (GL_EQUAL 5) and its depth-pass operation inverts.
  const std::vector<uint8_t> c0 = {0, 0, 0, 0}, c = {3, 2, 1, 0};
  // A test that is off leaves its buffer untouched, so depth and stencil change only in rows that
  // set their flag. Fragments outside the clip leave depth alone although 0x80 would pass against
  // 0x0100, so the clip is decided before the depth test.
  const Row rows[] = {
      {"none: depth and stencil update", GL_NONE, RF_DEPTH_TEST | RF_STENCIL_TEST, 1, 0, 1.0f, c0, c0, {0x80, 0x00},
       {0xFA}},
      {"front and back (GL_LEFT)", GL_LEFT, 0, 1, 0, 1.0f, c, c, {0x00, 0x01}, {0x05}},
      {"front, depth passes", GL_FRONT, RF_DEPTH_TEST, 1, 0, 1.0f, c, c0, {0x80, 0x00}, {0x05}},
      {"outside the window clip", GL_FRONT, RF_DEPTH_TEST, 3, 0, 1.0f, c0, c0, {0x00, 0x01}, {0x05}},
      {"alpha test fails", GL_FRONT, RF_ALPHA_TEST, 1, 0, 100.0f, c0, c0, {0x00, 0x01}, {0x05}},
      {"below the window clip", GL_FRONT, RF_DEPTH_TEST, 1, 1, 1.0f, c0, c0, {0x00, 0x01}, {0x05}},
      {"alpha test passes", GL_FRONT, RF_ALPHA_TEST, 1, 0, 200.0f, c, c0, {0x00, 0x01}, {0x05}},
  };
  gc->fragment.alphaFunc = GL_GREATER;
  // The reference is a fraction while fragment alpha is in 0 .. 255: 100 / 255 is about 0.39 and
  // fails GL_GREATER, 200 / 255 is about 0.78 and passes.
  sw->alphaRef = 0.5f;
  swBuildAlphaTestTable(gc.get());
  // The stored 5 equals the reference, so the stencil passes, and inverting 0x05 on depth pass
  // gives 0xFA.
  gc->fragment.effectiveStencil[0] = {GL_EQUAL, 5, 0xFF, GL_ZERO, GL_INCR, GL_INVERT, 0xFF};
  swBuildStencilTables(gc.get());
  gc->enables.scissorTest = 1;
  // Three columns and one row: x 0 to 2 and y 0 are inside, so the rows at x 3 and at y 1 are
  // clipped.
  gc->scissor = {0, 0, 3, 1};
  gcUpdateScissorRect(gc.get());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    gc->drawBuffer = row.drawBuffer;
    sw->rasterFlags = row.flags;
    swChooseDrawBuffer(gc.get());
    swUpdateWriteMasks(gc.get());
    swChooseDepthTest(gc.get());
    swChooseColorWriter(gc.get());
    // Both colour surfaces are cleared at the pixel, so a stray write to the buffer that was not
    // chosen is noticed.
    for (int s : {kSurfFrontLeft, kSurfBackLeft}) setPixel(s, row.x, row.y, c0);
    setPixel(kSurfDepth, row.x, row.y, {0x00, 0x01});
    setPixel(kSurfStencil, row.x, row.y, {0x05});
    // All three kinds are locked whatever the flags say, because the writer reaches depth and
    // stencil without locking them itself.
    swLockBuffer(GL_RGBA, gc.get(), false);
    swLockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    swLockBuffer(GL_STENCIL_INDEX, gc.get(), false);
    const SwFragment f = {row.x, row.y, 0x00400000, 1.0f, 2.0f, 3.0f, row.alpha};
    sw->colorSpanWriter(gc.get(), sw->drawBuffer, &f);
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    swUnlockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    swUnlockBuffer(GL_STENCIL_INDEX, gc.get(), false);
    EXPECT_EQ(pixel(kSurfFrontLeft, row.x, row.y), row.front);
    EXPECT_EQ(pixel(kSurfBackLeft, row.x, row.y), row.back);
    EXPECT_EQ(pixel(kSurfDepth, row.x, row.y), row.depth);
    EXPECT_EQ(pixel(kSurfStencil, row.x, row.y), row.stencil);
  }
}

// The objects belong to the drawable and not to the context: making the context current again
// finds them there, and the release hooks left on the device tear them down.
TEST_F(SwBuffers, AccessObjectsAreMadeOncePerDrawableAndFreedWithIt) {
  device->visual.doubleBuffer = 1;
  device->visual.haveDepth = 1;
  device->visual.depthBits = 24;
  device->visual.extraColorBuffer = 1;
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  const void* front = device->swObjects[0];
  // Objects are made only for buffers the visual has. Slots 0 and 2 are front and back; the empty
  // slots below must stay null, since null is how a missing buffer is told.
  for (int n : {0, 2, 8, 11, 13}) EXPECT_NE(device->swObjects[n], nullptr) << n;
  for (int n : {1, 3, 12}) EXPECT_EQ(device->swObjects[n], nullptr) << n;
  EXPECT_NE(device->swMarker, nullptr);
  // The drawable is given the routines to call when its buffers or the drawable itself go away, so
  // no context is needed to free the objects.
  EXPECT_EQ(device->ops.buffersReleased2, swFreeBufferObjects);
  EXPECT_EQ(device->swRelease, swReleaseDrawable);
  ASSERT_EQ(swMakeCurrent(gc.get()), 1);
  EXPECT_EQ(device->swObjects[0], front) << "made once";
  // Frees the objects but not the marker, which goes with swReleaseDrawable afterwards.
  swFreeBufferObjects(device.get());
  for (void* o : device->swObjects) EXPECT_EQ(o, nullptr);
  swReleaseDrawable(device.get());
  EXPECT_EQ(device->swMarker, nullptr);
  // Reports success even for a drawable whose objects and marker are already gone.
  EXPECT_TRUE(swDrawableMoved(device.get()));
}

}  // namespace
}  // namespace zticd
