// The unpack and pack chains on their own: the stage of every source and
// target type, the component counts they rewrite, the block and band
// stages, and the expansion and selection by format.
#include <string>
#include <vector>

#include "pixel/pixel_pipeline.h"
#include "pixel_test_support.h"
#include "routine_names.h"

namespace zticd {
namespace {

using Names = std::vector<std::string>;

// Builds a chain from a few chosen fields and returns the names of its stages in order, so a test
// compares lists of strings and no pixel is converted. Both helpers clear the transfer first,
// which means settings that must survive into the build are passed as arguments or kept in the raw
// and keepStencil members. Tests that need any other field set write out the clear, the fields and
// the build themselves.
class ChainFixture : public PixelFixture {
 protected:
  // The setup is taken by value and the builder gets the address of that copy, so a loop can hand
  // the same setup to many cases whatever the builder does with it.
  Names unpack(int32_t format, int32_t type, PixelPathSetup s) {
    pxClearTransfer(t.get());
    // A row length equal to the width and a target band of 1 row keep the four-row gathering stage
    // out of the list; the tests of that stage set other values.
    t->srcFormat = format, t->srcType = type, t->width = 8, t->srcRowLength = 8, t->targetBlockRows = 1;
    // Starting at 1 lets a test see whether the builder rewrote the count: a type that leaves it
    // alone still shows 1.
    t->srcComponents = 1, t->srcElementBytes = 4;
    t->rawValues = raw;
    pxBuildUnpackChain(t.get(), &s);
    return pxRoutineList(*t);
  }
  // The source format matters for depth and stencil targets, where it picks between stages for the
  // same target type; elsewhere the RGBA default serves.
  Names pack(int32_t format, int32_t type, PixelPathSetup s, int32_t srcFormat = GL_RGBA) {
    pxClearTransfer(t.get());
    t->targetFormat = format, t->targetType = type, t->srcFormat = srcFormat, t->width = 8, t->targetRowLength = 8;
    // One source block row is the counterpart of the target band in unpack: it keeps the
    // scattering stage out.
    t->srcBlockRows = 1, t->targetComponents = 1;
    t->rawValues = raw;
    t->targetKeepsStencil = keepStencil;
    pxBuildPackChain(t.get(), &s);
    return pxRoutineList(*t);
  }
  // Conversion to and from float is on, with a zoom of exactly 1, expressed as both at least one
  // and at most one. The remaining flags are zero, so no expansion, selection, clamp or swap joins
  // the conversion stage.
  static PixelPathSetup toFloat() {
    PixelPathSetup s{};
    s.srcToFloat = s.targetFromFloat = 1;
    s.zoomAtLeastOne = s.zoomAtMostOne = 1;
    return s;
  }
  // Copied into the transfer after the clear. It stays set for later calls within a test, so a
  // test that goes on to ordinary conversions must put it back to 0; a new test starts with a new
  // fixture.
  uint8_t raw = 0;
  // Asks pack to preserve the stencil already in the target texels; unpack does not use it.
  uint8_t keepStencil = 0;
};

// The depth format is neither an index nor an integer format, and expansion is off, so the list
// holds just the stage chosen by the type. Types that split into channels also rewrite the
// component count: 5_6_5 turns the starting 1 into 3, and 4_4_4_4 turns it into 4.
TEST_F(ChainFixture, UnpackStageAndComponentsOfEveryType) {
  struct Row {
    int32_t type;
    const char* stage;
    // The shared-exponent and 10F_11F_11F types belong to the unchanged group, although their
    // stages have names like the other packed types.
    int32_t components;  // 1: unchanged
  } rows[] = {
      {GL_BYTE, "pxUnpackByte", 1},
      {GL_UNSIGNED_BYTE, "pxUnpackUbyte", 1},
      {GL_SHORT, "pxUnpackShort", 1},
      {GL_UNSIGNED_SHORT, "pxUnpackUshort", 1},
      {GL_INT, "pxUnpackInt", 1},
      {GL_UNSIGNED_INT, "pxUnpackUint", 1},
      {GL_HALF_FLOAT, "pxUnpackHalf", 1},
      {GL_UNSIGNED_BYTE_3_3_2, "pxUnpack332", 3},
      {GL_UNSIGNED_SHORT_4_4_4_4, "pxUnpack4444", 4},
      {GL_UNSIGNED_SHORT_5_5_5_1, "pxUnpack5551", 4},
      {GL_UNSIGNED_INT_8_8_8_8, "pxUnpack8888", 4},
      {GL_UNSIGNED_INT_10_10_10_2, "pxUnpack1010102", 4},
      {GL_UNSIGNED_BYTE_2_3_3_REV, "pxUnpack233Rev", 3},
      {GL_UNSIGNED_SHORT_5_6_5, "pxUnpack565", 3},
      {GL_UNSIGNED_SHORT_5_6_5_REV, "pxUnpack565Rev", 3},
      {GL_UNSIGNED_SHORT_4_4_4_4_REV, "pxUnpack4444Rev", 4},
      {GL_UNSIGNED_SHORT_1_5_5_5_REV, "pxUnpack1555Rev", 4},
      {GL_UNSIGNED_INT_8_8_8_8_REV, "pxUnpack8888Rev", 4},
      {GL_UNSIGNED_INT_2_10_10_10_REV, "pxUnpack2101010Rev", 4},
      {GL_UNSIGNED_INT_24_8, "pxUnpackUint248", 1},
      {GL_UNSIGNED_INT_10F_11F_11F_REV, "pxUnpack10F11F11FRev", 1},
      {GL_UNSIGNED_INT_5_9_9_9_REV, "pxUnpack5999Rev", 1},
      {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, "pxUnpackFloat32Uint248Rev", 1},
      {0x1FFFF, "pxUnpackLuminance4Alpha4", 2},
      {0x2FFFF, "pxUnpackUint32Unorm", 1},
      {0x4FFFF, "pxUnpackUintDepth24High", 1},
  };
  // The count is read after the build in the same iteration, as the next call clears the transfer
  // again.
  for (const Row& r : rows) {
    EXPECT_EQ(unpack(GL_DEPTH_COMPONENT, r.type, toFloat()), (Names{r.stage})) << std::hex << r.type;
    EXPECT_EQ(t->srcComponents, r.components) << std::hex << r.type;
  }
  // GL_FLOAT, 0x3FFFF and unknown types get no stage.
  for (int32_t type : {GL_FLOAT, 0x3FFFF, 0x1234}) EXPECT_EQ(unpack(GL_RGBA, type, toFloat()), Names{}) << type;
}

// Index and integer formats take the raw variants of the unpack stages instead of the normalising
// ones. Expansion then follows the format: GL_RG_INTEGER adds pxExpandRg, GL_RGBA_INTEGER already
// has four channels and adds nothing. Color indices go through a lookup even without any transfer
// flag, stencil indices do not.
TEST_F(ChainFixture, IndicesAndIntegersUnpackAsPlainNumbers) {
  struct Row {
    int32_t format, type;
    Names want;
  } rows[] = {
      {GL_COLOR_INDEX, GL_BYTE, {"pxUnpackByteRaw", "pxLookupColorIndex"}},
      {GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, {"pxUnpackUbyteRaw"}},
      {GL_RED_INTEGER, GL_SHORT, {"pxUnpackShortRaw", "pxExpandRed"}},
      {GL_GREEN_INTEGER, GL_UNSIGNED_SHORT, {"pxUnpackUshortRaw", "pxExpandGreen"}},
      {GL_BLUE_INTEGER, GL_INT, {"pxUnpackIntRaw", "pxExpandBlue"}},
      {GL_ALPHA_INTEGER, GL_UNSIGNED_INT, {"pxUnpackUintRaw", "pxExpandAlpha"}},
      {GL_RG_INTEGER, GL_INT, {"pxUnpackIntRaw", "pxExpandRg"}},
      {GL_RGB_INTEGER, GL_INT, {"pxUnpackIntRaw", "pxExpandRgb"}},
      {GL_BGR_INTEGER, GL_INT, {"pxUnpackIntRaw", "pxExpandBgr"}},
      {GL_RGBA_INTEGER, GL_INT, {"pxUnpackIntRaw"}},
      {GL_LUMINANCE_INTEGER_EXT, GL_INT, {"pxUnpackIntRaw", "pxExpandLuminance"}},
      {GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_INT, {"pxUnpackIntRaw", "pxExpandLuminanceAlpha"}},
      {0xBFFFF, GL_INT, {"pxUnpackIntRaw", "pxExpandIntensity"}},
      // An integer format of a float-encoded type has no raw stage.
      {GL_RGBA_INTEGER, GL_HALF_FLOAT, {}},
  };
  PixelPathSetup s = toFloat();
  // Without this flag the lists would end after the raw stage.
  s.expandSource = 1;
  for (const Row& r : rows) EXPECT_EQ(unpack(r.format, r.type, s), r.want) << std::hex << r.format;
  // Bitmaps: every bit, or the picked ones below zoom 1.
  EXPECT_EQ(unpack(GL_COLOR_INDEX, GL_BITMAP, toFloat()), (Names{"pxUnpackBitmap"}));
  s = toFloat();
  // Zoom below 1 drops pixels, so the bitmap stage that reads picked bits is chosen in place of
  // the one that reads them all.
  s.zoomAtLeastOne = 0;
  EXPECT_EQ(unpack(GL_STENCIL_INDEX, GL_BITMAP, s), (Names{"pxUnpackBitmapPicked"}));
  // Raw values without conversion.
  raw = 1;
  // The setup is all zero, so conversion to float is off and the stage is there because of the raw
  // flag alone.
  EXPECT_EQ(unpack(GL_RGBA, GL_UNSIGNED_INT, PixelPathSetup{}), (Names{"pxUnpackUintRawNoTransfer"}));
}

// Builds the chain three times per format to show what the transfer flags and the texture flag
// change. With transfer on, a lookup stage takes the place of the plain expansion instead of being
// added to it: GL_BGR gives pxLookupBgr, not pxExpandBgr followed by a lookup. GL_INTENSITY is the
// exception and expands the same way in both runs.
TEST_F(ChainFixture, ExpansionWithAndWithoutTransferAndTextureKeeps) {
  struct Row {
    int32_t format;
    // The texture column is built without transfer. It differs from the middle one for luminance,
    // luminance-alpha and intensity, which get an extra stage keeping red, or red and alpha.
    Names with, without, texture;
  } rows[] = {
      {GL_RED, {"pxLookupRed"}, {"pxExpandRed"}, {"pxExpandRed"}},
      {GL_GREEN, {"pxLookupGreen"}, {"pxExpandGreen"}, {"pxExpandGreen"}},
      {GL_BLUE, {"pxLookupBlue"}, {"pxExpandBlue"}, {"pxExpandBlue"}},
      {GL_ALPHA, {"pxLookupAlpha"}, {"pxExpandAlpha"}, {"pxExpandAlpha"}},
      {GL_RGB, {"pxLookupRgb"}, {"pxExpandRgb"}, {"pxExpandRgb"}},
      {GL_RGBA, {"pxLookupRgba"}, {}, {}},
      {GL_LUMINANCE, {"pxLookupLuminance"}, {"pxExpandLuminance"}, {"pxExpandLuminance", "pxKeepRedOnly"}},
      {GL_LUMINANCE_ALPHA, {"pxLookupLuminanceAlpha"}, {"pxExpandLuminanceAlpha"},
       {"pxExpandLuminanceAlpha", "pxKeepRedAlpha"}},
      {GL_INTENSITY, {"pxExpandIntensity"}, {"pxExpandIntensity"}, {"pxExpandIntensity", "pxKeepRedOnly"}},
      {GL_ABGR_EXT, {"pxLookupAbgr"}, {"pxReverseRgba"}, {"pxReverseRgba"}},
      {GL_BGR, {"pxLookupBgr"}, {"pxExpandBgr"}, {"pxExpandBgr"}},
      {GL_BGRA, {"pxLookupBgra"}, {"pxSwapRedBlue"}, {"pxSwapRedBlue"}},
      {GL_RG, {"pxLookupRg"}, {"pxExpandRg"}, {"pxExpandRg"}},
      {GL_COLOR_INDEX, {"pxLookupColorIndex"}, {"pxLookupColorIndex"}, {"pxLookupColorIndex"}},
      {GL_STENCIL_INDEX, {"pxLookupStencil"}, {}, {}},
      {GL_DEPTH_COMPONENT, {"pxLookupDepth"}, {}, {}},
      {GL_DEPTH_STENCIL, {"pxLookupDepthStencil"}, {}, {}},
  };
  for (const Row& r : rows) {
    // GL_FLOAT sources need no conversion stage, so whatever appears in the list comes from the
    // expansion step.
    PixelPathSetup s{};
    s.expandSource = 1;
    EXPECT_EQ(unpack(r.format, GL_FLOAT, s), r.without) << std::hex << r.format;
    s.colorTransfer = s.indexTransfer = 1;
    EXPECT_EQ(unpack(r.format, GL_FLOAT, s), r.with) << std::hex << r.format;
    // The same setup object is reused, so the flags have to be switched off again before the
    // texture run.
    s.colorTransfer = s.indexTransfer = 0;
    // The helper cannot be used here because it clears the transfer itself and would wipe the
    // texture flag.
    pxClearTransfer(t.get());
    // The comma operators run from left to right: the fields are set, the chain is built, and the
    // last operand, the list of names, becomes the compared value.
    EXPECT_EQ((t->srcIsTextureImage = 1, t->srcFormat = r.format, t->srcType = GL_FLOAT, t->targetBlockRows = 1,
               pxBuildUnpackChain(t.get(), &s), pxRoutineList(*t)),
              r.texture)
        << std::hex << r.format;
  }
  // The pairs by which flag is set.
  PixelPathSetup s{};
  // Color transfer acts on the depth half of the pair and index transfer on the stencil half. With
  // both set, as in the loop above, a single stage handles the two together.
  s.expandSource = 1, s.colorTransfer = 1;
  EXPECT_EQ(unpack(GL_DEPTH_STENCIL, GL_FLOAT, s), (Names{"pxLookupDepthOfPair"}));
  s.colorTransfer = 0, s.indexTransfer = 1;
  EXPECT_EQ(unpack(GL_DEPTH_STENCIL, GL_FLOAT, s), (Names{"pxLookupStencilOfPair"}));
  // No expansion without expandSource.
  EXPECT_EQ(unpack(GL_RGB, GL_FLOAT, PixelPathSetup{}), Names{});
}

// A compressed source gets a decoder followed by one unpack stage for the decoded bytes. The one-
// and two-channel types share decoders between the 0x5 to 0x8 and 0x9 to 0xC groups and differ in
// the unpack stage, so a mix-up of the groups shows only in the second name. The component count
// becomes that of the decoded pixels, for example 3 for 0x1FFFFF.
TEST_F(ChainFixture, BlockSourcesDecodeOnceWithTheirComponents) {
  struct Row {
    int32_t type;
    const char* decoder;
    const char* unpack;
    int32_t components;
  } rows[] = {
      {0x1FFFFF, "pxDecodeDxt1RgbRows", "pxUnpackDxtBytes", 3},
      {0x2FFFFF, "pxDecodeDxt1RgbaRows", "pxUnpackDxtBytes", 4},
      {0x3FFFFF, "pxDecodeDxt3Rows", "pxUnpackDxtBytes", 4},
      {0x4FFFFF, "pxDecodeDxt5Rows", "pxUnpackDxtBytes", 4},
      {0x5FFFFF, "pxDecodeOneChannelRows", "pxUnpackLatcBytes", 1},
      {0x9FFFFF, "pxDecodeOneChannelRows", "pxUnpackRgtcBytes", 1},
      {0x6FFFFF, "pxDecodeSignedOneChannelRows", "pxUnpackSignedLatcBytes", 1},
      {0xAFFFFF, "pxDecodeSignedOneChannelRows", "pxUnpackSignedRgtcBytes", 1},
      {0x7FFFFF, "pxDecodeTwoChannelRows", "pxUnpackLatcBytes", 2},
      {0xBFFFFF, "pxDecodeTwoChannelRows", "pxUnpackRgtcBytes", 2},
      {0x8FFFFF, "pxDecodeSignedTwoChannelRows", "pxUnpackSignedLatcBytes", 2},
      {0xCFFFFF, "pxDecodeSignedTwoChannelRows", "pxUnpackSignedRgtcBytes", 2},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(unpack(GL_RGBA, r.type, toFloat()), (Names{r.decoder, r.unpack})) << std::hex << r.type;
    EXPECT_EQ(t->srcComponents, r.components) << std::hex << r.type;
  }
  // A block target with rows narrower than the client's gathers four rows;
  // an odd band count is normalised to 1.
  pxClearTransfer(t.get());
  // Row length 16 against width 8 is what triggers the gathering; the helper's equal values would
  // give an empty list, so the fields are set by hand.
  t->srcFormat = GL_RGBA, t->srcType = GL_FLOAT, t->width = 8, t->srcRowLength = 16, t->targetBlockRows = 4;
  PixelPathSetup s{};
  pxBuildUnpackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxGatherFourRows"}));
  pxClearTransfer(t.get());
  // Same wide rows, but a band of 3 is neither 1 nor 4 rows, so nothing is gathered and the
  // builder writes the corrected band back into the transfer.
  t->srcFormat = GL_RGBA, t->srcType = GL_FLOAT, t->width = 8, t->srcRowLength = 16, t->targetBlockRows = 3;
  pxBuildUnpackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), Names{});
  EXPECT_EQ(t->targetBlockRows, 1);
}

// Swapping and picking together become one combined stage, not two. An element size of 2 selects
// the two-byte variant and the other sizes tried here the four-byte one: 8-byte elements are
// handled by pxSwapBytes4, and picking single bytes uses pxPickGroups4.
TEST_F(ChainFixture, SwapAndPickingStagesByElementSize) {
  struct Row {
    uint8_t swap, pick;
    int32_t elementBytes;
    const char* stage;
  } rows[] = {
      {1, 1, 2, "pxSwapBytes2Picked"}, {1, 1, 4, "pxSwapBytes4Picked"}, {1, 0, 2, "pxSwapBytes2"},
      {1, 0, 8, "pxSwapBytes4"},       {0, 1, 2, "pxPickGroups2"},      {0, 1, 1, "pxPickGroups4"},
  };
  for (const Row& r : rows) {
    PixelPathSetup s{};
    s.swapSource = r.swap, s.pickSource = r.pick;
    pxClearTransfer(t.get());
    // No conversion and a float source, so the list can hold nothing but the swap or pick stage.
    t->srcFormat = GL_RGBA, t->srcType = GL_FLOAT, t->srcElementBytes = r.elementBytes, t->targetBlockRows = 1;
    pxBuildUnpackChain(t.get(), &s);
    EXPECT_EQ(pxRoutineList(*t), (Names{r.stage})) << r.stage;
  }
}

// Mirror of the unpack table for the target side. The builder again starts from 1 component and
// raises it for types that merge several channels, so 5_6_5 asks for 3 values per pixel and
// 8_8_8_8 for 4.
TEST_F(ChainFixture, PackStageAndComponentsOfEveryType) {
  struct Row {
    int32_t type;
    const char* stage;
    int32_t components;
  } rows[] = {
      {GL_BYTE, "pxPackByte", 1},
      {GL_UNSIGNED_BYTE, "pxPackUbyte", 1},
      {GL_SHORT, "pxPackShort", 1},
      {GL_UNSIGNED_SHORT, "pxPackUshort", 1},
      {GL_INT, "pxPackInt", 1},
      {GL_UNSIGNED_INT, "pxPackUint", 1},
      {GL_HALF_FLOAT, "pxPackHalf", 1},
      {GL_UNSIGNED_BYTE_3_3_2, "pxPack332", 3},
      {GL_UNSIGNED_SHORT_4_4_4_4, "pxPack4444", 4},
      {GL_UNSIGNED_SHORT_5_5_5_1, "pxPack5551", 4},
      {GL_UNSIGNED_INT_8_8_8_8, "pxPack8888", 4},
      {GL_UNSIGNED_INT_10_10_10_2, "pxPack1010102", 4},
      {GL_UNSIGNED_BYTE_2_3_3_REV, "pxPack233Rev", 3},
      {GL_UNSIGNED_SHORT_5_6_5, "pxPack565", 3},
      {GL_UNSIGNED_SHORT_5_6_5_REV, "pxPack565Rev", 3},
      {GL_UNSIGNED_SHORT_4_4_4_4_REV, "pxPack4444Rev", 4},
      {GL_UNSIGNED_SHORT_1_5_5_5_REV, "pxPack1555Rev", 4},
      {GL_UNSIGNED_INT_8_8_8_8_REV, "pxPack8888Rev", 4},
      {GL_UNSIGNED_INT_2_10_10_10_REV, "pxPack2101010Rev", 4},
      {GL_UNSIGNED_INT_5_9_9_9_REV, "pxPack5999Rev", 1},
      {GL_UNSIGNED_INT_10F_11F_11F_REV, "pxPack10F11F11FRev", 1},
      {0x1FFFF, "pxPackLuminance4Alpha4", 2},
      {0x4FFFF, "pxPackDepth24High", 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pack(GL_DEPTH_COMPONENT, r.type, toFloat()), (Names{r.stage})) << std::hex << r.type;
    EXPECT_EQ(t->targetComponents, r.components) << std::hex << r.type;
  }
  // Types whose stage depends on the operation or the source format.
  PixelPathSetup s = toFloat();
  // With operation 5 the 24_8 type depends on the target format: a depth target gets the
  // depth-only stage, a depth-stencil target the one that packs the pair.
  s.operation = 5;
  EXPECT_EQ(pack(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8, s, GL_DEPTH_COMPONENT), (Names{"pxPackDepth24High"}));
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, s, GL_DEPTH_STENCIL), (Names{"pxPackUint248"}));
  // Depth into the texels of a sub-image keeps their stencil.
  keepStencil = 1;
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, s, GL_DEPTH_COMPONENT),
            (Names{"pxPackDepth24HighOverStencil"}));
  // The keep-stencil flag is still set, but a depth-stencil source brings its own stencil, so the
  // pair is packed as usual. The flag has no effect on 0x4FFFF either, as the next case shows.
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, s, GL_DEPTH_STENCIL), (Names{"pxPackUint248"}));
  EXPECT_EQ(pack(GL_DEPTH_COMPONENT, 0x4FFFF, s, GL_DEPTH_COMPONENT), (Names{"pxPackDepth24High"}));
  keepStencil = 0;
  // Under operation 2 the 24_8 type takes the pair stage even for a plain depth target, unlike
  // under operation 5 above.
  s.operation = 2;
  EXPECT_EQ(pack(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8, s, GL_DEPTH_COMPONENT), (Names{"pxPackUint248"}));
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, s, GL_DEPTH_STENCIL), (Names{"pxPackFloat32Uint248Rev"}));
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, s, GL_DEPTH_COMPONENT), (Names{"pxPackFloat32Uint248Rev"}));
  // A stencil-only source gets no stage for the float and stencil pair, whereas depth alone or the
  // full pair does.
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, s, GL_STENCIL_INDEX), Names{});
  // For 0x2FFFF the source format decides whether the stage reads depth out of pairs or takes
  // single values.
  EXPECT_EQ(pack(GL_DEPTH_STENCIL, 0x2FFFF, s, GL_DEPTH_STENCIL), (Names{"pxPackUint32UnormFromDepthStencil"}));
  EXPECT_EQ(pack(GL_DEPTH_COMPONENT, 0x2FFFF, s, GL_DEPTH_COMPONENT), (Names{"pxPackUint32Unorm"}));
  // GL_FLOAT and unknown types get nothing.
  EXPECT_EQ(pack(GL_RGBA, GL_FLOAT, toFloat()), Names{});
  EXPECT_EQ(pack(GL_RGBA, 0x3FFFF, toFloat()), Names{});
}

// Index and integer targets use separate stages from the normalised ones: signed types get the
// Index variants and unsigned types the Raw ones. When raw values are requested, signed and
// unsigned bytes share a stage, as do the two short types, while the 32-bit types keep one each.
TEST_F(ChainFixture, IndexAndIntegerTargetsAndRawValues) {
  struct Row {
    int32_t type;
    const char* stage;
    const char* rawStage;
  } rows[] = {
      {GL_BYTE, "pxPackByteIndex", "pxPackBytesRawNoTransfer"},
      {GL_UNSIGNED_BYTE, "pxPackUbyteRaw", "pxPackBytesRawNoTransfer"},
      {GL_SHORT, "pxPackShortIndex", "pxPackShortsRawNoTransfer"},
      {GL_UNSIGNED_SHORT, "pxPackUshortRaw", "pxPackShortsRawNoTransfer"},
      {GL_INT, "pxPackIntIndex", "pxPackIntRawNoTransfer"},
      {GL_UNSIGNED_INT, "pxPackUintRaw", "pxPackUintRawNoTransfer"},
  };
  for (const Row& r : rows) {
    // The previous iteration left raw at 1, which would pull these two calls onto the raw stages.
    raw = 0;
    EXPECT_EQ(pack(GL_COLOR_INDEX, r.type, toFloat()), (Names{r.stage})) << r.stage;
    EXPECT_EQ(pack(GL_RGBA_INTEGER, r.type, toFloat()), (Names{r.stage})) << r.stage;
    raw = 1;
    // GL_RGBA is not an integer format and conversion from float is off, so the raw flag alone
    // leads to this stage.
    EXPECT_EQ(pack(GL_RGBA, r.type, PixelPathSetup{}), (Names{r.rawStage})) << r.rawStage;
  }
  raw = 0;
  EXPECT_EQ(pack(GL_STENCIL_INDEX, GL_BITMAP, toFloat()), (Names{"pxPackBitmap"}));
}

// Takes the optional steps of the pack chain one at a time and then all together. Selection
// depends on the format and, for luminance, on the operation: operation 2 averages red, green and
// blue, while operation 5 takes red. The integer luminance-alpha format takes red and alpha even
// under operation 2.
TEST_F(ChainFixture, FillSelectClampSwapEncodeAndScatterInOrder) {
  struct Select {
    int32_t format, operation;
    Names want;
  } selects[] = {
      {GL_RED, 5, {"pxSelectRed"}},
      {GL_INTENSITY, 5, {"pxSelectRed"}},
      {GL_RED_INTEGER, 5, {"pxSelectRed"}},
      {GL_LUMINANCE_INTEGER_EXT, 5, {"pxSelectRed"}},
      {0xBFFFF, 5, {"pxSelectRed"}},
      {GL_GREEN, 5, {"pxSelectGreen"}},
      {GL_GREEN_INTEGER, 5, {"pxSelectGreen"}},
      {GL_BLUE_INTEGER, 5, {"pxSelectBlue"}},
      {GL_ALPHA_INTEGER, 5, {"pxSelectAlpha"}},
      {GL_RGB_INTEGER, 5, {"pxSelectRgb"}},
      {GL_BGR, 5, {"pxSelectBgr"}},
      {GL_BGR_INTEGER, 5, {"pxSelectBgr"}},
      {GL_RGBA, 5, {}},
      {GL_RGBA_INTEGER, 5, {}},
      {GL_BGRA, 5, {"pxSwapRedBlue"}},
      {GL_BGRA_INTEGER, 5, {"pxSwapRedBlue"}},
      {GL_ABGR_EXT, 5, {"pxReverseRgba"}},
      {GL_RG, 5, {"pxSelectRg"}},
      {GL_RG_INTEGER, 5, {"pxSelectRg"}},
      {GL_LUMINANCE, 2, {"pxLuminanceFromRgbAverage"}},
      {GL_LUMINANCE, 5, {"pxSelectRed"}},
      {GL_LUMINANCE_ALPHA, 2, {"pxLuminanceAlphaFromRgbAverage"}},
      {GL_LUMINANCE_ALPHA, 4, {"pxSelectRedAlpha"}},
      {GL_LUMINANCE_ALPHA_INTEGER_EXT, 2, {"pxSelectRedAlpha"}},
  };
  for (const Select& r : selects) {
    PixelPathSetup s{};
    // GL_FLOAT targets add no conversion stage, so the list shows the selection alone, and it is
    // empty for GL_RGBA, which already has the right order.
    s.selectTarget = 1, s.operation = r.operation;
    EXPECT_EQ(pack(r.format, GL_FLOAT, s), r.want) << std::hex << r.format << " op " << r.operation;
  }
  // A depth-stencil source: a depth or a stencil target takes one value of
  // each pair; the pair itself, and a colour target, nothing.
  struct PairSelect {
    int32_t format, operation;
    Names want;
  } pairSelects[] = {
      {GL_DEPTH_COMPONENT, 5, {"pxSelectDepthOfPair"}},
      {GL_DEPTH_COMPONENT, 2, {"pxSelectDepthOfPair"}},
      {GL_STENCIL_INDEX, 5, {"pxSelectStencilOfPair"}},
      {GL_DEPTH_STENCIL, 5, {}},
      {GL_RED, 5, {}},
  };
  for (const PairSelect& r : pairSelects) {
    PixelPathSetup s{};
    // The operation makes no difference for a depth target here: 5 and 2 both pick the depth of
    // the pair.
    s.selectTarget = 1, s.operation = r.operation;
    EXPECT_EQ(pack(r.format, GL_FLOAT, s, GL_DEPTH_STENCIL), r.want) << std::hex << r.format << " op " << r.operation;
  }
  struct Fill {
    int32_t base;
    Names want;
  } fills[] = {{GL_ALPHA, {"pxForceBaseAlpha"}},         {GL_RGB, {"pxForceBaseRgb"}},
               {GL_LUMINANCE, {"pxForceBaseLuminance"}}, {GL_LUMINANCE_ALPHA, {"pxForceBaseLuminanceAlpha"}},
               {GL_INTENSITY, {"pxForceBaseIntensity"}}, {GL_RGBA, {}}};
  for (const Fill& f : fills) {
    PixelPathSetup s{};
    s.fillBase = 1;
    // Written out because the helper has no argument for the base format. A GL_RGBA base has no
    // missing channel to fill, so its list is empty.
    pxClearTransfer(t.get());
    t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->targetBaseFormat = f.base, t->srcBlockRows = 1;
    pxBuildPackChain(t.get(), &s);
    EXPECT_EQ(pxRoutineList(*t), f.want) << std::hex << f.base;
  }
  // Signed clamps for the signed compressed formats and 0x1400.
  for (int32_t format : {0x8C71, 0x8C73, 0x8DBC, 0x8DBE, 0x1400}) {
    // Selection stays off, so these formats affect just the choice between the signed and the
    // unsigned clamp.
    PixelPathSetup s{};
    s.clamp = 1;
    EXPECT_EQ(pack(format, GL_FLOAT, s), (Names{"pxClampSignedUnit"})) << std::hex << format;
  }
  PixelPathSetup s{};
  s.clamp = 1;
  // 0x8C70 lies directly beside the signed 0x8C71, so a test by range instead of by value would
  // fail here.
  EXPECT_EQ(pack(0x8C70, GL_FLOAT, s), (Names{"pxClampUnit"}));
  // Every step at once: fill, select, clamp, convert, swap, encode.
  s = toFloat();
  // Lists are compared in order, so a builder that appends the right stages in the wrong sequence
  // fails. The clamp has to act before the values become bytes, and the encoder comes last because
  // it needs the finished bytes of the rows.
  s.fillBase = s.selectTarget = s.clamp = s.swapTarget = 1;
  pxClearTransfer(t.get());
  t->targetFormat = GL_RGB, t->targetType = 0x1FFFFF, t->targetBaseFormat = GL_LUMINANCE, t->srcBlockRows = 1;
  // Chooses the four-byte swap stage; the case after this one uses 2 and expects pxSwapBytes2Pack.
  t->targetElementBytes = 4;
  pxBuildPackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxForceBaseLuminance", "pxSelectRgb", "pxClampUnit", "pxPackDxtBytes",
                                      "pxSwapBytes4Pack", "pxEncodeDxt1RgbRows"}));
  EXPECT_EQ(t->targetComponents, 3);
  s = PixelPathSetup{};
  s.swapTarget = 1;
  pxClearTransfer(t.get());
  // The type is GL_SHORT but conversion from float is off, so the swap stands alone in the list.
  t->targetFormat = GL_RGBA, t->targetType = GL_SHORT, t->targetElementBytes = 2, t->srcBlockRows = 1;
  pxBuildPackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxSwapBytes2Pack"}));
  // A decoded band spreads over four target rows when they are wider.
  s = PixelPathSetup{};
  pxClearTransfer(t.get());
  // Target rows of 12 pixels are wider than the 8 being written, and a decoded band holds 4 rows,
  // so the two conditions for scattering are met.
  t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->srcBlockRows = 4, t->width = 8, t->targetRowLength = 12;
  pxBuildPackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxScatterFourRows"}));
  // Resetting the count is enough to build again on the same transfer, since the other fields
  // should carry over. With row length equal to the width, the four-row band no longer needs
  // spreading.
  t->stageCount = 0, t->targetRowLength = 8;
  pxBuildPackChain(t.get(), &s);
  EXPECT_EQ(pxRoutineList(*t), Names{});
}

// A compressed target packs values into bytes and then encodes the rows of blocks. Unlike on the
// unpack side, the 0x5 to 0x8 and 0x9 to 0xC groups share both of their stages here; signed and
// unsigned types still differ in the two names. The count is set to the channels the encoder
// takes, so 0x7FFFFF gives 2.
TEST_F(ChainFixture, BlockTargetsPackAndEncode) {
  struct Row {
    int32_t type;
    const char* pack;
    const char* encode;
    int32_t components;
  } rows[] = {
      {0x1FFFFF, "pxPackDxtBytes", "pxEncodeDxt1RgbRows", 3},
      {0x2FFFFF, "pxPackDxtBytes", "pxEncodeDxt1RgbaRows", 4},
      {0x3FFFFF, "pxPackDxtBytes", "pxEncodeDxt3Rows", 4},
      {0x4FFFFF, "pxPackDxtBytes", "pxEncodeDxt5Rows", 4},
      {0x5FFFFF, "pxPackOneChannelBytes", "pxEncodeOneChannelRows", 1},
      {0x9FFFFF, "pxPackOneChannelBytes", "pxEncodeOneChannelRows", 1},
      {0x6FFFFF, "pxPackSignedOneChannelBytes", "pxEncodeSignedOneChannelRows", 1},
      {0xAFFFFF, "pxPackSignedOneChannelBytes", "pxEncodeSignedOneChannelRows", 1},
      {0x7FFFFF, "pxPackTwoChannelBytes", "pxEncodeTwoChannelRows", 2},
      {0xBFFFFF, "pxPackTwoChannelBytes", "pxEncodeTwoChannelRows", 2},
      {0x8FFFFF, "pxPackSignedTwoChannelBytes", "pxEncodeSignedTwoChannelRows", 2},
      {0xCFFFFF, "pxPackSignedTwoChannelBytes", "pxEncodeSignedTwoChannelRows", 2},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pack(GL_RGBA, r.type, toFloat()), (Names{r.pack, r.encode})) << std::hex << r.type;
    EXPECT_EQ(t->targetComponents, r.components) << std::hex << r.type;
  }
}

}  // namespace
}  // namespace zticd
