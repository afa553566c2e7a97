// The routine list the builder makes for each kind of pixel operation
// under representative states, as literal routine names in order, and the
// setup flags it derives on the way.
#include <functional>
#include <string>
#include <vector>

#include "pixel/pixel_pipeline.h"
#include "pixel/framebuffer_access.h"
#include "pixel_test_support.h"
#include "pipeline_test_support.h"
#include "routine_names.h"

namespace zticd {
namespace {

// Each row runs draw(), which builds source kind 2 (memory), target kind 1 (drawable), operation
// 1. The expected order is pick, unpack, expansion or swap, store. Only the size of the zoom
// counts, not its sign: below 1 a pick stage goes in front, above 1 the store is the Zoom variant,
// and at exactly 1 or -1 neither happens. The number in pxPickGroups follows the element and not
// the pixel: an RGB short pixel is 6 bytes but picks with pxPickGroups2.
TEST_F(PipelineFixture, DrawsIntoTheDrawableByZoomAndType) {
  struct Row {
    const char* what;
    int32_t format, type;
    float zoomX;
    Names want;
  } rows[] = {
      // Already float and RGBA: no unpack and no expansion stage; no clamp
      // for a framebuffer target.
      {"RGBA float", GL_RGBA, GL_FLOAT, 1.0f, {"pxWriteSpanRgba"}},
      {"RGB short zoom 0.5 picks", GL_RGB, GL_SHORT, 0.5f, {"pxPickGroups2", "pxUnpackShort", "pxExpandRgb", "pxWriteSpanRgba"}},
      {"RGB short zoom -1", GL_RGB, GL_SHORT, -1.0f, {"pxUnpackShort", "pxExpandRgb", "pxWriteSpanRgba"}},
      {"RGB short zoom 2", GL_RGB, GL_SHORT, 2.0f, {"pxUnpackShort", "pxExpandRgb", "pxWriteSpanRgbaZoom"}},
      {"RGBA float zoom -2", GL_RGBA, GL_FLOAT, -2.0f, {"pxWriteSpanRgbaZoom"}},
      {"4-byte picking", GL_LUMINANCE, GL_UNSIGNED_INT, 0.5f, {"pxPickGroups4", "pxUnpackUint", "pxExpandLuminance", "pxWriteSpanRgba"}},
      {"565 packed", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 1.0f, {"pxUnpack565", "pxExpandRgb", "pxWriteSpanRgba"}},
      {"BGRA ubyte", GL_BGRA, GL_UNSIGNED_BYTE, 1.0f, {"pxUnpackUbyte", "pxSwapRedBlue", "pxWriteSpanRgba"}},
      {"depth float", GL_DEPTH_COMPONENT, GL_FLOAT, 1.0f, {"pxWriteSpanDepth"}},
      {"stencil ubyte", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 3.0f, {"pxUnpackUbyteRaw", "pxWriteSpanStencilZoom"}},
      {"depth-stencil 24_8", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 1.0f, {"pxUnpackUint248", "pxWriteSpanDepthStencil"}},
      // GL_COLOR_INDEX has no store row of its own.
      {"colour index", GL_COLOR_INDEX, GL_UNSIGNED_SHORT, 1.0f, {"pxUnpackUshortRaw", "pxLookupColorIndex"}},
      // A format no store row covers gets no store.
      {"RG has no drawable store", GL_RG, GL_FLOAT, 1.0f, {"pxExpandRg"}},
  };
  for (const Row& r : rows) {
    // The builder reads the zoom from the context, so it has to be set before draw(). zoomY stays
    // at the fixture's 1.
    gc->pixel.transfer.zoomX = r.zoomX;
    EXPECT_EQ(draw(r.format, r.type), r.want) << r.what;
    // build() resets setup before each run, so this is the clamp flag of the draw just above and
    // not one left by an earlier row.
    EXPECT_EQ(setup.clamp, 0) << r.what;
  }
}

// Both flags compare the size of the zoom with 1, so 1 and -1 set both, 0.5 sets only
// zoomAtMostOne and 2 sets only zoomAtLeastOne. Picking needs a size below 1 and a type other than
// GL_BITMAP: -0.5 with GL_FLOAT gives 1, 0, 1, while 0.5 with GL_BITMAP gives 1, 0, 0.
TEST_F(PipelineFixture, DrawFlagsFollowTheZoomAndTheBitmapTarget) {
  struct Row {
    float zoomX;
    int32_t type;
    uint8_t atMostOne, atLeastOne, pick;
  } rows[] = {
      {1.0f, GL_FLOAT, 1, 1, 0},  {-1.0f, GL_FLOAT, 1, 1, 0}, {0.5f, GL_FLOAT, 1, 0, 1}, {-0.5f, GL_FLOAT, 1, 0, 1},
      {2.0f, GL_FLOAT, 0, 1, 0},  {-2.0f, GL_FLOAT, 0, 1, 0}, {0.5f, GL_BITMAP, 1, 0, 0},
  };
  for (const Row& r : rows) {
    gc->pixel.transfer.zoomX = r.zoomX;
    // The returned list is dropped on purpose; this test looks only at what the builder left in
    // setup.
    draw(GL_COLOR_INDEX, r.type);
    EXPECT_EQ(setup.zoomAtMostOne, r.atMostOne) << r.zoomX;
    EXPECT_EQ(setup.zoomAtLeastOne, r.atLeastOne) << r.zoomX;
    EXPECT_EQ(setup.pickSource, r.pick) << r.zoomX << " type " << r.type;
  }
  // A memory target: the zoom does not count.
  gc->pixel.transfer.zoomX = 0.5f;
  // upload() passes target kind 2. With the same 0.5 zoom a float draw gives 1, 0, 1, but here
  // both zoom flags are 1 and no picking is asked for.
  upload(GL_RGBA, GL_FLOAT, GL_RGBA, GL_UNSIGNED_SHORT);
  EXPECT_EQ(setup.zoomAtMostOne, 1);
  EXPECT_EQ(setup.zoomAtLeastOne, 1);
  EXPECT_EQ(setup.pickSource, 0);
}

// read() builds source kind 1, target kind 2, operation 2. Colour goes through read, read scale,
// optional lookup, reduction to the target's components, clamp and pack; a GL_FLOAT target needs
// no pack stage. The transfer settings live in the context and carry over from one read to the
// next, so each one is put back before a case that must not see it.
TEST_F(PipelineFixture, ReadsThroughTheDrawableIntoMemory) {
  EXPECT_EQ(read(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE),
            (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxSelectRgb", "pxClampUnit", "pxPackUbyte"}));
  EXPECT_EQ(setup.clamp, 1);
  // GL_MAP_COLOR puts the colour lookup right after the read scale.
  gc->pixel.transfer.mapColor = 1;
  EXPECT_EQ(read(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE),
            (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxLookupRgba", "pxSelectRgb", "pxClampUnit",
                   "pxPackUbyte"}));
  // Left on, this would put pxLookupRgba into the luminance lists below.
  gc->pixel.transfer.mapColor = 0;
  // glReadPixels into GL_LUMINANCE averages red, green and blue.
  EXPECT_EQ(read(GL_LUMINANCE, GL_LUMINANCE, GL_FLOAT),
            (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxLuminanceFromRgbAverage", "pxClampUnit"}));
  EXPECT_EQ(read(GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_FLOAT),
            (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxLuminanceAlphaFromRgbAverage", "pxClampUnit"}));
  // A float source clamps a depth target; the read-colour clamp does not
  // apply to it.
  EXPECT_EQ(read(GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT),
            (Names{"pxReadSpanDepth", "pxClampUnit", "pxPackUshort"}));
  // A depth scale other than 1 brings in pxLookupDepth. The clamp has to follow it, since scaling
  // can leave the unit range: 0.75 * 2 = 1.5.
  gc->pixel.transfer.scale[kPixelDepth] = 2.0f;
  EXPECT_EQ(read(GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT),
            (Names{"pxReadSpanDepth", "pxLookupDepth", "pxClampUnit", "pxPackUshort"}));
  // Back to the neutral scale before the depth-stencil read below; with both halves active the
  // builder would choose the combined lookup instead of pxLookupStencilOfPair.
  gc->pixel.transfer.scale[kPixelDepth] = 1.0f;
  // A non-zero shift alone is enough to need the stencil lookup. Stencil values are indices, so no
  // unit clamp appears in these lists, and in the pair only the stencil half is looked up.
  gc->pixel.transfer.indexShift = 1;
  EXPECT_EQ(read(GL_STENCIL_INDEX, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE),
            (Names{"pxReadSpanStencil", "pxLookupStencil", "pxPackUbyteRaw"}));
  EXPECT_EQ(read(GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8),
            (Names{"pxReadSpanDepthStencil", "pxLookupStencilOfPair", "pxPackUint248"}));
  gc->pixel.transfer.indexShift = 0;
  // A colour-index visual reads values and always looks them up.
  gc->visual.rgbaMode = 0;
  // The value read takes neither the read scale nor a component selection: the lookup yields RGBA,
  // which is already the target's format. The clamp still applies.
  EXPECT_EQ(read(GL_RGBA, GL_RGBA, GL_FLOAT), (Names{"pxReadSpanValue", "pxLookupColorIndex", "pxClampUnit"}));
}

// For colour, GL_FIXED_ONLY clamps unless the buffer is float, GL_TRUE clamps even a float buffer,
// and GL_FALSE does not clamp. Depth and stencil ignore the setting: depth is clamped under
// GL_FALSE and stencil is left alone under GL_TRUE.
TEST_F(PipelineFixture, ReadColourClampFollowsTheContextSetting) {
  struct Row {
    uint32_t setting, floatBuffer;
    int32_t format;
    uint8_t clamp;
  } rows[] = {
      {GL_FIXED_ONLY, 0, GL_RGBA, 1}, {GL_FIXED_ONLY, 1, GL_RGBA, 0}, {GL_TRUE, 1, GL_RGBA, 1},
      {GL_FALSE, 0, GL_RGBA, 0},      {GL_FALSE, 0, GL_DEPTH_COMPONENT, 1}, {GL_TRUE, 0, GL_STENCIL_INDEX, 0},
  };
  for (const Row& r : rows) {
    gc->fragment.readClamp = r.setting;
    gc->visual.floatMode = r.floatBuffer;
    read(r.format, r.format, GL_FLOAT);
    EXPECT_EQ(setup.clamp, r.clamp) << std::hex << r.setting << " float " << r.floatBuffer;
  }
}

// The surface's format and type choose the fetch routine, which takes the place of both the
// drawable read and the read scale. After it come the same selection, clamp and pack stages as in
// a plain read. Stencil and depth-stencil rows have no clamp.
TEST_F(PipelineFixture, ReadsALockedSurfaceByItsFormatAndType) {
  struct Row {
    const char* what;
    int32_t surfaceFormat, surfaceType, format, type;
    Names want;
  } rows[] = {
      {"BGRA8 to RGBA float", GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_FLOAT, {"pxFetchSpanBgra8", "pxClampUnit"}},
      {"RGBA8 to RGB ubyte", GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_SHORT,
       {"pxFetchSpanRgba8", "pxSelectRgb", "pxClampUnit", "pxPackUshort"}},
      {"RGBA16", GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, {"pxFetchSpanUshort4", "pxClampUnit", "pxPackUbyte"}},
      {"565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB, GL_UNSIGNED_BYTE,
       {"pxFetchSpan565", "pxSelectRgb", "pxClampUnit", "pxPackUbyte"}},
      // Working layout: the fetch gives the target's components.
      {"4444 working layout", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_BGRA, GL_UNSIGNED_BYTE,
       {"pxFetchSpan4444", "pxClampUnit", "pxPackUbyte"}},
      {"RG8 working layout", GL_RG, GL_UNSIGNED_BYTE, GL_RG, GL_UNSIGNED_BYTE, {"pxFetchSpanUbyte2", "pxClampUnit", "pxPackUbyte"}},
      {"R16 working layout", GL_RED, GL_UNSIGNED_SHORT, GL_RED, GL_UNSIGNED_SHORT,
       {"pxFetchUshortComponents", "pxClampUnit", "pxPackUshort"}},
      {"1555", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA, GL_FLOAT, {"pxFetchSpan1555", "pxClampUnit"}},
      {"2101010", GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, GL_RGBA, GL_FLOAT, {"pxFetchSpan2101010", "pxClampUnit"}},
      {"R8", GL_RED, GL_UNSIGNED_BYTE, GL_RED, GL_FLOAT, {"pxFetchSpanUbyte", "pxClampUnit"}},
      {"RG16", GL_RG, GL_UNSIGNED_SHORT, GL_RG, GL_FLOAT, {"pxFetchSpanUshort2", "pxClampUnit"}},
      {"depth 24 in 32", GL_DEPTH_COMPONENT, 0x4FFFF, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {"pxFetchSpanDepth", "pxClampUnit", "pxPackUshort"}},
      {"depth 24 low", GL_DEPTH_COMPONENT, 0x2FFFF, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
       {"pxFetchSpanDepth", "pxClampUnit", "pxPackUshort"}},
      {"depth 16", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
       {"pxFetchUshortComponents", "pxClampUnit", "pxPackUbyte"}},
      {"stencil word", GL_STENCIL_INDEX, 0x3FFFF, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, {"pxFetchSpanStencil", "pxPackUshortRaw"}},
      {"stencil bytes", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, {"pxFetchSpanUbyteRaw", "pxPackUshortRaw"}},
      {"stencil float", GL_STENCIL_INDEX, GL_FLOAT, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, {"pxFetchFloatScaledToBufferMax", "pxPackUshortRaw"}},
      {"depth-stencil 24_8", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
       {"pxFetchSpanDepthStencil", "pxPackUint248"}},
      {"depth-stencil float", GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
       {"pxFetchSpanFloatDepthStencil", "pxPackUint248"}},
      {"separate stencil", GL_DEPTH_STENCIL, 0x2FFFF, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
       {"pxFetchSpanDepthSeparateStencil", "pxPackUint248"}},
      // No fetch row: no fetch routine.
      {"BGRA 16-bit", GL_BGRA, GL_UNSIGNED_SHORT, GL_RGBA, GL_FLOAT, {"pxClampUnit"}},
      {"colour index", GL_BGRA, GL_UNSIGNED_BYTE, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, {"pxClampUnit", "pxPackUbyteRaw"}},
  };
  const uint8_t surface[64] = {};
  for (const Row& r : rows) {
    // This has to come first: it clears the whole transfer, so target and surface fields set
    // earlier would be lost.
    framebufferSource(r.format);
    memoryTarget(r.format, r.type);
    t->applyTransfer = 1;
    t->srcSurface = surface, t->srcSurfaceFormat = r.surfaceFormat, t->srcSurfaceType = r.surfaceType;
    t->fetch = nullptr;
    // Source kind 2 has the locked surface handled as memory although the source was set up as a
    // framebuffer. Operation 2 still marks a read, so the read-colour clamp stays in the colour
    // lists, even for GL_FLOAT targets.
    EXPECT_EQ(build(2, 2, 2), r.want) << r.what;
  }
}

TEST_F(PipelineFixture, CopiesBetweenFramebuffersAndIntoTextures) {
  // Both sides get the same format, so no expansion or selection is expected. The target fields
  // are filled after framebufferSource(), which clears the transfer. The zoom stays in the context
  // after the call.
  auto copy = [&](int32_t format, float zoomX) {
    gc->pixel.transfer.zoomX = zoomX;
    framebufferSource(format);
    t->targetFormat = format, t->targetType = GL_FLOAT, t->clampAllowed = 1, t->applyTransfer = 1;
    t->fetch = nullptr, t->store = nullptr;
    return build(1, 1, 3);
  };
  EXPECT_EQ(copy(GL_RGBA, 1.0f), (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxWriteSpanRgba"}));
  // Shrinking a framebuffer source picks pixels while reading, through the Picked variant of the
  // read routine, where a memory source gets a separate pxPickGroups stage. Enlarging is left to
  // the Zoom store, as in a draw.
  EXPECT_EQ(copy(GL_RGBA, 0.5f), (Names{"pxReadSpanRgbaPicked", "pxScaleSpanRgbaByReadScale", "pxWriteSpanRgba"}));
  EXPECT_EQ(copy(GL_RGBA, 2.0f), (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxWriteSpanRgbaZoom"}));
  EXPECT_EQ(copy(GL_DEPTH_COMPONENT, 1.0f), (Names{"pxReadSpanDepth", "pxWriteSpanDepth"}));
  // Checks the flag left by the unzoomed depth copy above: equal formats need no expansion.
  EXPECT_EQ(setup.expandSource, 0);
  EXPECT_EQ(copy(GL_DEPTH_COMPONENT, 0.5f), (Names{"pxReadSpanDepthPicked", "pxWriteSpanDepth"}));
  EXPECT_EQ(copy(GL_STENCIL_INDEX, -0.5f), (Names{"pxReadSpanStencilPicked", "pxWriteSpanStencil"}));
  EXPECT_EQ(copy(GL_DEPTH_STENCIL, 2.0f), (Names{"pxReadSpanDepthStencil", "pxWriteSpanDepthStencilZoom"}));
  gc->pixel.transfer.bias[kPixelDepth] = 0.25f;
  // With a depth bias and the stencil map both active, one combined routine handles the pair.
  // Turning the map off below leaves only the depth half, and the routine changes to
  // pxLookupDepthOfPair.
  gc->pixel.transfer.mapStencil = 1;
  EXPECT_EQ(copy(GL_DEPTH_STENCIL, 1.0f),
            (Names{"pxReadSpanDepthStencil", "pxLookupDepthStencil", "pxWriteSpanDepthStencil"}));
  gc->pixel.transfer.mapStencil = 0;
  EXPECT_EQ(copy(GL_DEPTH_STENCIL, 1.0f),
            (Names{"pxReadSpanDepthStencil", "pxLookupDepthOfPair", "pxWriteSpanDepthStencil"}));
  gc->pixel.transfer.bias[kPixelDepth] = 0.0f;

  // Into a texture level: the pack chain ends the list.
  gc->pixel.transfer.zoomX = 1.0f;
  // Source kind 1, target kind 2 and operation 4 describe a copy into a texture. Unlike a copy to
  // a drawable, it reduces the pixels to the texture's components, clamps and packs them.
  framebufferSource(GL_RGB);
  memoryTarget(GL_RGB, GL_UNSIGNED_BYTE);
  t->applyTransfer = 1, t->store = nullptr;
  EXPECT_EQ(build(1, 2, 4),
            (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxSelectRgb", "pxClampUnit", "pxPackUbyte"}));
  // A float texture is not clamped.
  framebufferSource(GL_RGBA);
  memoryTarget(GL_RGBA, GL_HALF_FLOAT);
  t->applyTransfer = 1;
  // The same drawable read into a GL_FLOAT memory image with operation 2 is clamped; here the
  // texture's float type decides and the values keep their range.
  EXPECT_EQ(build(1, 2, 4), (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxPackHalf"}));
}

// Target kind 2 with operation 1 is a draw into a locked surface. Colour and depth are clamped
// here, although the same draw into the drawable is not; stencil and depth-stencil are not
// clamped. Sources are GL_FLOAT, so no unpack stage appears, and RGB is still expanded to RGBA
// before the store.
TEST_F(PipelineFixture, DrawsIntoALockedSurfaceByItsFormatAndType) {
  struct Row {
    int32_t format, type, surfaceFormat, surfaceType;
    Names want;
  } rows[] = {
      {GL_RGBA, GL_FLOAT, GL_BGRA, GL_UNSIGNED_BYTE, {"pxClampUnit", "pxStoreSpanBgra8"}},
      {GL_RGB, GL_FLOAT, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {"pxExpandRgb", "pxClampUnit", "pxStoreSpan565"}},
      {GL_RGBA, GL_FLOAT, GL_RGBA, GL_UNSIGNED_BYTE, {"pxClampUnit"}},
      {GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, 0x2FFFF, {"pxClampUnit", "pxStoreSpanDepth32"}},
      {GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, 0x4FFFF, {"pxClampUnit", "pxStoreSpanDepth32"}},
      {GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {"pxClampUnit", "pxStoreSpanDepth16"}},
      {GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, GL_FLOAT, {"pxClampUnit", "pxStoreSpanFloat"}},
      {GL_STENCIL_INDEX, GL_FLOAT, GL_STENCIL_INDEX, GL_FLOAT, {}},
      {GL_STENCIL_INDEX, GL_FLOAT, GL_STENCIL_INDEX, -1, {"pxStoreSpanStencil"}},
      {GL_DEPTH_STENCIL, GL_FLOAT, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {"pxStoreSpanDepthStencil"}},
      {GL_DEPTH_STENCIL, GL_FLOAT, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, {"pxStoreSpanFloatDepthStencil"}},
  };
  uint8_t surface[64] = {};
  for (const Row& r : rows) {
    // memorySource() clears the transfer, so it must run before the target and surface fields are
    // filled.
    memorySource(r.format, r.type);
    t->targetFormat = r.format, t->targetType = GL_FLOAT, t->clampAllowed = 1;
    t->targetSurface = surface, t->targetSurfaceFormat = r.surfaceFormat, t->targetSurfaceType = r.surfaceType;
    t->store = nullptr;
    // A surface pair without a store row ends the list early: RGBA with GL_UNSIGNED_BYTE leaves
    // only the clamp, and stencil with GL_FLOAT leaves nothing at all.
    EXPECT_EQ(build(2, 2, 1), r.want) << std::hex << r.surfaceFormat << "/" << r.surfaceType;
  }
}

TEST_F(PipelineFixture, UploadsAndDownloadsTextureImages) {
  // GL_RED_SCALE 2 keeps the fast paths away.
  gc->pixel.transfer.scale[kPixelRed] = 2.0f;
  // Source rows are 16 pixels apart but the image is 8 wide, so the rows of a block do not lie
  // back to back and pxGatherFourRows has to join them before unpacking.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, GL_RGB, 16),
            (Names{"pxGatherFourRows", "pxUnpackUbyte", "pxLookupRgb", "pxSelectRgb", "pxClampUnit", "pxPackDxtBytes",
                   "pxEncodeDxt1RgbRows"}));
  EXPECT_EQ(t->targetBlockRows, 4);
  // One span covers a whole row of blocks: 8 pixels across times 4 block rows is 32, even though
  // the image is only 2 rows high.
  EXPECT_EQ(t->spanPixels, 32);
  EXPECT_EQ(t->targetComponents, 3);
  // Rows as wide as the image need no gathering.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, GL_RGB, 8),
            (Names{"pxUnpackUbyte", "pxLookupRgb", "pxSelectRgb", "pxClampUnit", "pxPackDxtBytes", "pxEncodeDxt1RgbRows"}));
  // The signed one-channel formats clamp to [-1, 1].
  EXPECT_EQ(upload(GL_LUMINANCE, GL_FLOAT, 0x8C71, 0x6FFFFF, GL_LUMINANCE),
            (Names{"pxLookupLuminance", "pxClampSignedUnit", "pxPackSignedOneChannelBytes",
                   "pxEncodeSignedOneChannelRows"}));
  // Without this reset the red scale would add a lookup to the lists that follow.
  gc->pixel.transfer.scale[kPixelRed] = 1.0f;

  // GL_LUMINANCE into GL_RED needs no conversion.
  upload(GL_LUMINANCE, GL_FLOAT, GL_RED, GL_UNSIGNED_SHORT);
  EXPECT_EQ(setup.expandSource, 0);
  EXPECT_EQ(setup.selectTarget, 0);
  // upload() was called above without keeping its result, so the list is read from the transfer,
  // which still holds that build.
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxClampUnit", "pxPackUshort"}));
  upload(GL_RED, GL_FLOAT, GL_LUMINANCE, GL_UNSIGNED_SHORT);
  EXPECT_EQ(setup.expandSource, 0);
  upload(GL_RED, GL_FLOAT, GL_GREEN, GL_UNSIGNED_SHORT);
  // Red and luminance both keep their one value in the first component, so they can stand in for
  // each other. Green cannot be taken from a one-component red pixel, so the source has to be
  // expanded first.
  EXPECT_EQ(setup.expandSource, 1);

  // Reading back a texture stored as GL_LUMINANCE into GL_RGBA: green and
  // blue read as 0.
  memorySource(GL_LUMINANCE, GL_UNSIGNED_BYTE);
  // Set after memorySource(), which clears the transfer and turns applyTransfer on for non-integer
  // formats. srcBaseFormat names the components the texture really has, and the trim stages follow
  // it.
  t->srcIsTextureImage = 1, t->srcBaseFormat = GL_LUMINANCE, t->applyTransfer = 0;
  memoryTarget(GL_RGBA, GL_FLOAT);
  EXPECT_EQ(build(2, 2, 5), (Names{"pxUnpackUbyte", "pxExpandLuminance", "pxKeepRedOnly"}));
  // A texture download into GL_LUMINANCE takes red alone.
  memorySource(GL_RGBA, GL_UNSIGNED_SHORT);
  t->srcIsTextureImage = 1, t->srcBaseFormat = GL_LUMINANCE_ALPHA, t->applyTransfer = 0;
  memoryTarget(GL_LUMINANCE, GL_FLOAT);
  // Unlike glReadPixels, which averages red, green and blue for GL_LUMINANCE, the download selects
  // red. The trim to the base format comes before the selection.
  EXPECT_EQ(build(2, 2, 5), (Names{"pxUnpackUshort", "pxKeepRedAlpha", "pxSelectRed"}));
  EXPECT_EQ(setup.trimToSourceBase, 1);
  // A stored RGBA image of a GL_LUMINANCE texture read as GL_LUMINANCE_ALPHA
  // keeps red and alpha, then the trim keeps red.
  memorySource(GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
  t->srcIsTextureImage = 1, t->srcBaseFormat = GL_LUMINANCE, t->applyTransfer = 0;
  memoryTarget(GL_RGBA, GL_FLOAT);
  EXPECT_EQ(build(2, 2, 5), (Names{"pxUnpackUbyte", "pxExpandLuminanceAlpha", "pxKeepRedAlpha", "pxKeepRedOnly"}));

  // Base-format fill of an upload that the fast path does not take.
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA),
            (Names{"pxUnpackUshort", "pxForceBaseLuminanceAlpha", "pxPackUbyte"}));
  EXPECT_EQ(setup.fillBase, 1);
  // A fill between equal formats still expands to RGBA first, so the fill
  // reads red where red is (not blue, not past a 3-component pixel).
  EXPECT_EQ(upload(GL_BGRA, GL_UNSIGNED_SHORT, GL_BGRA, GL_UNSIGNED_SHORT, GL_LUMINANCE),
            (Names{"pxUnpackUshort", "pxSwapRedBlue", "pxForceBaseLuminance", "pxSwapRedBlue", "pxPackUshort"}));
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_SHORT, GL_RGB, GL_UNSIGNED_SHORT, GL_LUMINANCE),
            (Names{"pxUnpackUshort", "pxExpandRgb", "pxForceBaseLuminance", "pxSelectRgb", "pxPackUshort"}));
  // A depth target of a normalised source clamps only under a depth
  // transfer.
  EXPECT_EQ(upload(GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT),
            (Names{"pxUnpackUshort", "pxPackUint"}));
  // The bias can push a depth above 1, for example 0.75 + 0.5 = 1.25, so the clamp appears
  // together with the lookup and sits after it, before packing.
  gc->pixel.transfer.bias[kPixelDepth] = 0.5f;
  EXPECT_EQ(upload(GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT),
            (Names{"pxUnpackUshort", "pxLookupDepth", "pxClampUnit", "pxPackUint"}));
  gc->pixel.transfer.bias[kPixelDepth] = 0.0f;
  // Integer images: no transfer flag and no clamp.
  gc->pixel.transfer.scale[kPixelRed] = 2.0f;
  // The red scale of 2 is active but must leave integers untouched, so no lookup appears. Swapping
  // red and blue is its own inverse, so the same routine serves BGRA to RGBA here and RGBA to BGRA
  // below.
  EXPECT_EQ(upload(GL_BGRA_INTEGER, GL_SHORT, GL_RGBA_INTEGER, GL_INT), (Names{"pxUnpackShortRaw", "pxSwapRedBlue", "pxPackIntIndex"}));
  EXPECT_EQ(setup.colorTransfer, 0);
  EXPECT_EQ(setup.clamp, 0);
  EXPECT_EQ(upload(GL_RGBA_INTEGER, GL_SHORT, GL_BGRA_INTEGER, GL_INT), (Names{"pxUnpackShortRaw", "pxSwapRedBlue", "pxPackIntIndex"}));
  // Float-encoded targets of a texture are not clamped.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV),
            (Names{"pxUnpackUbyte", "pxLookupRgb", "pxSelectRgb", "pxPack10F11F11FRev"}));
  gc->pixel.transfer.scale[kPixelRed] = 1.0f;
}

// Colour indices and depth count as colour transfer, stencil as index transfer, and depth-stencil
// as both. The imaging flag is raised only for the non-integer colour formats, and integer formats
// raise none.
TEST_F(PipelineFixture, TransferFlagsBySourceFormat) {
  struct Row {
    int32_t format;
    uint8_t color, index, imaging;
  } rows[] = {
      {GL_COLOR_INDEX, 1, 0, 0},     {GL_STENCIL_INDEX, 0, 1, 0}, {GL_DEPTH_COMPONENT, 1, 0, 0},
      {GL_RGBA, 1, 0, 1},            {GL_BGR, 1, 0, 1},           {GL_INTENSITY, 1, 0, 1},
      {GL_RG, 1, 0, 1},              {GL_DEPTH_STENCIL, 1, 1, 0}, {GL_RGBA_INTEGER, 0, 0, 0},
  };
  // Every transfer active, and a colour matrix that is not the identity.
  PixelTransferState& x = gc->pixel.transfer;
  x.scale[kPixelRed] = 2.0f, x.scale[kPixelDepth] = 2.0f, x.indexOffset = 1;
  for (const Row& r : rows) {
    upload(r.format, GL_FLOAT, r.format, GL_FLOAT);
    // upload() has already built once with the default for the format, which is off for integer
    // formats. Forcing it on and building again shows that the integer format itself keeps the
    // flags at 0.
    t->applyTransfer = 1;
    x.postColorMatrixBias[0] = 0.5f;  // imaging bit 0x800
    build(2, 2, 5);
    EXPECT_EQ(setup.colorTransfer, r.color) << std::hex << r.format;
    EXPECT_EQ(setup.indexTransfer, r.index) << std::hex << r.format;
    EXPECT_EQ(setup.imaging, r.imaging) << std::hex << r.format;
    // Cleared so that the build inside the next row's upload() runs without the imaging stage.
    x.postColorMatrixBias[0] = 0.0f;
  }
  // Without applyTransfer nothing is set.
  upload(GL_RGBA, GL_FLOAT, GL_RGBA, GL_FLOAT);
  t->applyTransfer = 0;
  build(2, 2, 5);
  // The sum is 0 only when all three flags are, although the red scale, depth scale and index
  // offset are still set.
  EXPECT_EQ(setup.colorTransfer + setup.indexTransfer + setup.imaging, 0);
}

// Imaging stages work on unpacked values and so come after the unpack, and before the clamp and
// pack that fit the result to the target. State is added step by step and never reset, so each
// list keeps the stages of the one before.
TEST_F(PipelineFixture, ImagingStagesSitBetweenTheSides) {
  gc->pixel.transfer.postColorMatrixScale[1] = 0.5f;
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE),
            (Names{"pxUnpackUshort", "pxPostMatrixScaleBiasStage", "pxClampUnit", "pxPackUbyte"}));
  // A colour table (flag 0x40) goes first.
  gc->enables.colorTable = 1;
  // The enable is paired with a non-zero width here, as it is for the histogram below.
  gc->pixel.colorTables[0].width = 4;
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE),
            (Names{"pxUnpackUshort", "pxColorTableStage", "pxPostMatrixScaleBiasStage", "pxClampUnit", "pxPackUbyte"}));
  // A sink ends the list with the store that writes nothing.
  gc->enables.histogram = 1;
  gc->pixel.histogram.width = 8;
  gc->pixel.histogram.sink = 1;
  gc->pixel.histogram.readFormat = GL_RGBA;
  framebufferSource(GL_RGBA);
  t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->clampAllowed = 1, t->applyTransfer = 1;
  // A plain copy of this kind ends in pxWriteSpanRgba. With the sink on, the histogram stage takes
  // the pixels last and pxStoreNothing replaces the drawable store.
  EXPECT_EQ(build(1, 1, 3), (Names{"pxReadSpanRgba", "pxScaleSpanRgbaByReadScale", "pxColorTableStage",
                                   "pxPostMatrixScaleBiasStage", "pxHistogramSinkRgbaStage", "pxStoreNothing"}));
}

// The block is aligned to 8 bytes, so an offset is also the address's remainder for each alignment
// used. An address is misaligned when it is not a multiple of the declared alignment: 4 with
// alignment 8 is, 2 with alignment 2 is not. The element size does not matter, as GL_FLOAT at
// offset 3 with alignment 1 passes, and GL_BITMAP is exempt.
TEST_F(PipelineFixture, MisalignmentLooksAtTheAddressesAndAlignments) {
  alignas(8) uint8_t block[16] = {};
  struct Row {
    int offset, alignment, type;
    uint8_t misaligned;
  } rows[] = {{0, 4, GL_UNSIGNED_BYTE, 0}, {2, 4, GL_UNSIGNED_BYTE, 1}, {2, 2, GL_UNSIGNED_BYTE, 0},
              {1, 8, GL_BITMAP, 0},        {4, 8, GL_FLOAT, 1},         {3, 1, GL_FLOAT, 0}};
  for (const Row& r : rows) {
    upload(GL_RGBA, r.type, GL_RGBA, r.type);
    // upload() points the transfer at the fixture's own buffers with alignment 1, so the addresses
    // under test are put in afterwards and the list is built again. Both sides use the same
    // address and alignment, which lets one expected value serve for both flags.
    t->srcData = block + r.offset, t->srcAlignment = r.alignment;
    t->targetData = block + r.offset, t->targetAlignment = r.alignment;
    build(2, 2, 5);
    EXPECT_EQ(setup.srcMisaligned, r.misaligned) << r.offset << " " << r.alignment;
    EXPECT_EQ(setup.targetMisaligned, r.misaligned) << r.offset << " " << r.alignment;
  }
}

}  // namespace
}  // namespace zticd
