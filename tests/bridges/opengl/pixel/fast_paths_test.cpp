// The fast paths: where each selector takes over (literal routine lists),
// that its short list gives the bytes the general chain gives on
// randomised spans (fixed seed), and the byte lookup tables it reads.
#include <cmath>
#include <random>

#include "framebuffer_test_support.h"
#include "pipeline_test_support.h"
#include "pixel/span_drivers.h"

namespace zticd {
namespace {

// Checks pixel transfers in two steps: a selector builds a routine list whose names are compared
// with a literal list, and the same input then goes through the general chains so that the bytes
// can be compared. The fixture's transfer t holds the list (fetch, stages, store) and the span
// buffers, while gc holds the transfer state and visual the selectors look at. The draw, upload
// and build helpers fill the list, runStages executes its middle part, and buildGeneral replaces
// it in the same t. A fast result therefore has to be copied out before the general one is made.
// Changes to gc persist within a test, so later cases depend on what earlier ones restored.
class FastPaths : public PipelineFixture {
 protected:
  // The fixture is constructed anew for each test, so each one starts the same random sequence
  // whichever tests ran before it.
  FastPaths() : rng(39) {}

  // Runs a list's stages over one span from in; the last output (or in,
  // for an empty list).
  const uint8_t* runStages(const void* in) {
    // Stage i writes buffers[i & 1] and reads what stage i - 1 wrote to the other one, so from the
    // second stage on input and output differ. Three stages write A, B, A and the result is in
    // spanBufferA.
    const void* cur = in;
    uint8_t* buffers[2] = {t->spanBufferA, t->spanBufferB};
    for (int32_t i = 0; i < t->stageCount; ++i) {
      t->stages[i](gc.get(), t.get(), cur, buffers[i & 1]);
      cur = buffers[i & 1];
    }
    // The pointer refers to a span buffer that the next run writes again, so a caller that needs
    // two results must copy the first.
    return static_cast<const uint8_t*>(cur);
  }
  // The general list of the same transfer and flags: the chains alone.
  void buildGeneral() {
    // The list left by the selector is dropped first; otherwise its fast stages or its store could
    // remain beside the general ones.
    t->stageCount = 0;
    t->fetch = nullptr, t->store = nullptr;
    // The builders get a pointer to a local copy, so the fixture's setup keeps its values whatever
    // they write to it.
    PixelPathSetup s = setup;
    // Operation 2 takes the framebuffer fetch whatever the source kind, and operation 1 below
    // takes the framebuffer store whatever the target kind. A draw thus unpacks memory and stores
    // to the framebuffer, and a read fetches and then packs.
    if (s.sourceKind == 1 || s.operation == 2)
      pxSelectFramebufferFetch(t.get(), &s, gc.get());
    else
      pxBuildUnpackChain(t.get(), &s);
    if (s.targetKind == 1 || s.operation == 1)
      pxSelectFramebufferStore(t.get(), &s);
    else
      pxBuildPackChain(t.get(), &s);
  }
  // One generator call is spent per byte, of which the low eight bits are kept. Changing a size n
  // therefore shifts the random data of the cases that follow in the same test.
  void randomBytes(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
  }

  std::mt19937 rng;
};

// The rows show how the zoom splits the lists: a magnitude below 1 puts a picking stage before the
// unzoomed store, and one above 1 uses the Zoom variant of the store. The sign does not matter
// here, as -0.5 picks just as 0.5 does and -3 takes the same kind of routine as 2.
TEST_F(FastPaths, DrawSelectorTakesEightBitColourAndPlainDepth) {
  struct Row {
    const char* what;
    int32_t format, type;
    float zoomX;
    // Goes into the visual before the list is built. RGBA bytes fall back to the general list at 5
    // bits, whereas the row "index8 zoom 4" also has 5 bits and still expects its fast routine, so
    // index draws do not depend on it.
    uint32_t redBits;
    // The names stand in execution order: a fetch if there is one, then the stages, then the
    // store. That is why the last name tells which store was chosen.
    Names want;
  } rows[] = {
      {"RGBA8", GL_RGBA, GL_UNSIGNED_BYTE, 1.0f, 8, {"pxDrawSpanRgba8"}},
      {"RGB8", GL_RGB, GL_UNSIGNED_BYTE, 1.0f, 8, {"pxDrawSpanRgb8"}},
      {"RGB8 zoom 0.5 picks, unzoomed store", GL_RGB, GL_UNSIGNED_BYTE, 0.5f, 8, {"pxPickRgb8", "pxDrawSpanRgb8"}},
      {"RGBA8 zoom 0.5", GL_RGBA, GL_UNSIGNED_BYTE, -0.5f, 8, {"pxPickRgba8", "pxDrawSpanRgba8"}},
      {"RGBA8 zoom 2", GL_RGBA, GL_UNSIGNED_BYTE, 2.0f, 8, {"pxDrawSpanRgba8Zoom"}},
      {"RGB8 zoom -3", GL_RGB, GL_UNSIGNED_BYTE, -3.0f, 8, {"pxDrawSpanRgb8Zoom"}},
      {"index8", GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1.0f, 8, {"pxDrawSpanIndex8"}},
      {"index8 zoom 0.25", GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0.25f, 8, {"pxPickBytes", "pxDrawSpanIndex8"}},
      {"index8 zoom 4", GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 4.0f, 5, {"pxDrawSpanIndex8Zoom"}},
      // A 5-6-5 visual takes the general path.
      {"RGBA8 on 565", GL_RGBA, GL_UNSIGNED_BYTE, 1.0f, 5, {"pxUnpackUbyte", "pxWriteSpanRgba"}},
      {"BGRA8 has none", GL_BGRA, GL_UNSIGNED_BYTE, 1.0f, 8, {"pxUnpackUbyte", "pxSwapRedBlue", "pxWriteSpanRgba"}},
      {"RGBA16 has none", GL_RGBA, GL_UNSIGNED_SHORT, 1.0f, 8, {"pxUnpackUshort", "pxWriteSpanRgba"}},
      {"depth words", GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 1.0f, 8, {"pxDrawSpanDepth"}},
      {"depth words zoom 2", GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 2.0f, 8, {"pxDrawSpanDepthZoom"}},
      {"depth shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1.0f, 8, {"pxUnpackUshort", "pxWriteSpanDepth"}},
  };
  SwDrawableBuffers buffers{};
  uint32_t depth[4] = {};
  pxTestDepthOverSurface(&buffers.depth, depth, 16, 24);
  // The record is a local, so the context's pointer to it is good only while this test body runs.
  gc->drawBufferRecord = &buffers;
  for (const Row& r : rows) {
    gc->visual.redBits = r.redBits;
    gc->pixel.transfer.zoomX = r.zoomX;
    EXPECT_EQ(draw(r.format, r.type), r.want) << r.what;
  }
  gc->visual.redBits = 8;
  gc->pixel.transfer.zoomX = 1.0f;
  // Depth needs a field and a fragment range that are all ones.
  buffers.depth.mask = 0xFFFFFE00u;
  // In the mask 0xFFFFFE00 the low nine bits are clear, so it is not a run of ones from bit 0 and
  // the depth words are unpacked and written by the general routines.
  EXPECT_EQ(draw(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), (Names{"pxUnpackUint", "pxWriteSpanDepth"}));
  // Set up again so that the narrowed mask does not carry over and zMax is the one thing that
  // differs in the next case.
  pxTestDepthOverSurface(&buffers.depth, depth, 16, 24);
  buffers.depth.zMax = 0xFFFFFE00u;
  EXPECT_EQ(draw(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), (Names{"pxUnpackUint", "pxWriteSpanDepth"}));
  pxTestDepthOverSurface(&buffers.depth, depth, 16, 16);
  // A field of 16 bits qualifies as well as one of 24: what counts is that the field is all ones,
  // not how wide it is.
  EXPECT_EQ(draw(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), (Names{"pxDrawSpanDepth"}));
  // A depth scale is a colour transfer of a depth source.
  gc->pixel.transfer.scale[kPixelDepth] = 0.5f;
  EXPECT_EQ(draw(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT), (Names{"pxUnpackUint", "pxLookupDepth", "pxWriteSpanDepth"}));
  gc->pixel.transfer.scale[kPixelDepth] = 1.0f;
  // Imaging or a locked target surface: no fast path.
  gc->pixel.transfer.postColorMatrixBias[2] = 0.5f;
  // A single post colour matrix bias of 0.5 is enough to bring in a stage between unpacking and
  // storing, which the one-routine list has no place for.
  EXPECT_EQ(draw(GL_RGBA, GL_UNSIGNED_BYTE), (Names{"pxUnpackUbyte", "pxPostMatrixScaleBiasStage", "pxWriteSpanRgba"}));
  gc->pixel.transfer.postColorMatrixBias[2] = 0.0f;
  uint8_t surface[16];
  memorySource(GL_RGBA, GL_UNSIGNED_BYTE);
  t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->clampAllowed = 1;
  t->targetSurface = surface, t->targetSurfaceFormat = GL_BGRA, t->targetSurfaceType = GL_UNSIGNED_BYTE;
  // With a target surface set, the store is the surface's own routine instead of the software span
  // store, although the visual is back at 8 bits and the zoom at 1.
  EXPECT_EQ(build(2, 2, 1), (Names{"pxUnpackUbyte", "pxStoreSpanBgra8"}));
  // A misaligned or strided source is not direct: it is picked even at zoom 1.
  memorySource(GL_RGBA, GL_UNSIGNED_BYTE, 16);
  t->srcSkipPixels = 1;
  // The skip of one pixel takes effect through this call, which derives the source address and
  // srcPlain again from the changed fields.
  pxComputeSourceAddressing(t.get());
  t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->clampAllowed = 1;
  // The list is compared only where the addressing has cleared srcPlain. The picking stage then
  // gathers the pixels into a span the unzoomed store can read.
  if (!t->srcPlain) EXPECT_EQ(build(2, 1, 1), (Names{"pxPickRgba8", "pxDrawSpanRgba8"}));
}

TEST_F(FastPaths, DrawTablesFollowTheTransferState) {
  gc->pixel.transfer.scale[kPixelGreen] = 0.5f;
  draw(GL_RGB, GL_UNSIGNED_BYTE);
  // A reference, so the checks below see the state that the latest draw left in the context.
  PxLookupTables& lt = gc->pixel.lookupTables;
  ASSERT_EQ(lt.transferValid, 1);
  // Compares addresses, not contents: the draw must have pointed current at the transfer tables.
  // The contents follow, with green at 255 x 0.5 = 127.5 and red, whose scale is 1, still at 255.
  EXPECT_EQ(lt.current[1], lt.transfer[1]);
  EXPECT_EQ(lt.current[1][255], 127.5f);
  EXPECT_EQ(lt.current[0][255], 255.0f);
  // Without a transfer the plain tables are current.
  gc->pixel.transfer.scale[kPixelGreen] = 1.0f;
  draw(GL_RGBA, GL_UNSIGNED_BYTE);
  // Once green is back at 1 the pointers must return to the buffer tables; a stale pointer would
  // go on halving green.
  EXPECT_EQ(lt.current[0], gc->pixel.lookup[0]);
  EXPECT_EQ(lt.transferValid, 0);  // cleared by the summary
  draw(GL_COLOR_INDEX, GL_UNSIGNED_BYTE);
  EXPECT_EQ(lt.indexToColorValid, 1);
  // An index draw redirects current once more, this time to the tables that map an index to a
  // colour. Channel 3 is checked to show that alpha is redirected too.
  EXPECT_EQ(lt.current[3], lt.indexToColor[3]);
}

TEST_F(FastPaths, LookupTablesHoldTheLiteralEntries) {
  PxLookupTables& lt = gc->pixel.lookupTables;
  ASSERT_TRUE(pxFillTransferLookupTables(&lt, gc.get()));
  // Under an identity transfer entry i is i again, but dividing by 255 and multiplying back may
  // round, hence the tolerance. The two ends are checked for exact equality below.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(lt.transfer[0][i], i, 2e-5) << i;
  EXPECT_EQ(lt.transfer[3][0], 0.0f);
  EXPECT_EQ(lt.transfer[3][255], 255.0f);
  // Scale and bias clamp to [0, 1] without maps.
  PixelTransferState& x = gc->pixel.transfer;
  // Worked entries: red 128 gives 128/255 x 2 = 1.004, clamped to 1 and stored as 255. Blue 100
  // gives 0.392 - 0.5, below 0 and stored as 0, and blue 255 gives 0.5, stored as 127.5.
  x.scale[kPixelRed] = 2.0f, x.bias[kPixelBlue] = -0.5f;
  pxFillTransferLookupTables(&lt, gc.get());
  EXPECT_EQ(lt.transfer[0][128], 255.0f);
  EXPECT_EQ(lt.transfer[0][0], 0.0f);
  EXPECT_EQ(lt.transfer[2][100], 0.0f);
  EXPECT_EQ(lt.transfer[2][255], 127.5f);
  // With GL_MAP_COLOR: the nearest map entry, ties to even.
  float rmap[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  // Red and blue go back to identity, so that the entries checked next come from the maps alone.
  x.scale[kPixelRed] = 1.0f, x.bias[kPixelBlue] = 0.0f, x.mapColor = 1;
  gc->pixel.maps[6] = PixelMap{4, rmap};  // R_TO_R
  float one[1] = {0.75f};
  // A map of one entry sends every input to entry 0, so green, blue and alpha are 0.75 x 255 =
  // 191.25 throughout; green entry 9 stands for them.
  for (int c = 7; c < 10; ++c) gc->pixel.maps[c] = PixelMap{1, one};
  pxFillTransferLookupTables(&lt, gc.get());
  EXPECT_EQ(lt.transfer[0][0], 0.0f);
  EXPECT_EQ(lt.transfer[0][42], 0.0f);     // 42/255 x 3 = 0.494 -> 0
  EXPECT_EQ(lt.transfer[0][43], 63.75f);   // 0.506 -> 1
  EXPECT_EQ(lt.transfer[0][170], 127.5f);  // exactly 2
  EXPECT_EQ(lt.transfer[0][255], 255.0f);
  EXPECT_EQ(lt.transfer[1][9], 191.25f);
  // Index shift 1 and an I_TO_R map of 256 entries: entry 200 reads map
  // entry 400 & 255 = 144.
  float imap[256];
  // Every i / 256 is exact in a float and differs from the others, so equality with imap[n] proves
  // that entry n was read.
  for (int i = 0; i < 256; ++i) imap[i] = i / 256.0f;
  gc->pixel.maps[2] = PixelMap{256, imap};
  x.indexShift = 1;
  ASSERT_TRUE(pxFillIndexLookupTables(gc.get(), &lt));
  // The index tables hold the map's value as it is, between 0 and 1, unlike the transfer tables,
  // whose entries are scaled to 255.
  EXPECT_EQ(lt.indexToColor[0][200], imap[144]);
  EXPECT_EQ(lt.indexToColor[0][3], imap[6]);
  // A negative shift divides, an offset adds before rounding (ties to even).
  x.indexShift = -1, x.indexOffset = 3;
  pxFillIndexLookupTables(gc.get(), &lt);
  EXPECT_EQ(lt.indexToColor[0][5], imap[6]);  // 2.5 + 3 = 5.5 -> 6
  EXPECT_EQ(lt.indexToColor[0][3], imap[4]);  // 1.5 + 3 = 4.5 -> 4
  // The shift is taken modulo 32: 33 acts as 1.
  x.indexShift = 33, x.indexOffset = 0;
  pxFillIndexLookupTables(gc.get(), &lt);
  EXPECT_EQ(lt.indexToColor[0][200], imap[144]);

  // Buffer tables: i x (maximum / 255), and the index mask.
  SwColorBufferAccess access{};
  // Three different maxima and a zero let a swapped channel show up. Blue at 255 makes the factor
  // 1, so entry 17 stays 17, and alpha at 0 makes its table zero.
  access.redMax = 31.0f, access.greenMax = 63.0f, access.blueMax = 255.0f, access.alphaMax = 0.0f;
  pxTestSoftware(gc.get())->drawColorAccess = &access;
  float tables[5][256];
  // The fill writes through these pointers, so all five must point at storage of 256 floats before
  // it is called. Here that storage is on the stack and lasts until the test ends.
  for (int k = 0; k < 5; ++k) gc->pixel.lookup[k] = tables[k];
  // Four colour bits give the index mask 15: 0x37 & 15 = 7 and 0x1F & 15 = 15.
  gc->visual.colorBits = 4;
  pxFillBufferLookupTables(gc.get());
  // The factor is rounded to float first and then multiplied in double, as the exact comparisons
  // require. Computing 100 x 31 / 255 in one step could differ in the last bit.
  const float r = static_cast<float>(31.0 / 255.0);
  EXPECT_EQ(tables[0][255], static_cast<float>(255.0 * r));
  EXPECT_EQ(tables[0][100], static_cast<float>(100.0 * r));
  EXPECT_EQ(tables[1][255], static_cast<float>(255.0 * static_cast<float>(63.0 / 255.0)));
  EXPECT_EQ(tables[2][17], 17.0f);
  EXPECT_EQ(tables[3][200], 0.0f);
  EXPECT_EQ(tables[4][0x37], 7.0f);
  EXPECT_EQ(tables[4][0x1F], 15.0f);
}

// Draws the same random row twice, once through the fast list and once through the general one,
// into two separate surfaces that must come out identical.
TEST_F(FastPaths, FastDrawsGiveTheGeneralPathsPixels) {
  struct Row {
    int32_t format;
    float zoomX;
    int32_t bytes;
  } rows[] = {{GL_RGBA, 1.0f, 4}, {GL_RGB, 1.0f, 3}, {GL_RGBA, 0.5f, 4}, {GL_RGB, 0.5f, 3}, {GL_COLOR_INDEX, 1.0f, 1}};
  // 8 x 8 BGRA8 surface through the stand-in's fragment store.
  uint8_t surface[2][8][8][4];
  SwColorBufferAccess access;
  float tables[5][256];
  for (int k = 0; k < 5; ++k) gc->pixel.lookup[k] = tables[k];
  float imap[4][16];
  for (int c = 0; c < 4; ++c) {
    // The multipliers 3 to 6 give the four channels different orders of values, so a mixed-up
    // channel changes the pixel. For i = 7, channel 0 holds 21 % 16 = 5, that is 5/15. The
    // remainder keeps all entries within 0 to 1.
    for (int i = 0; i < 16; ++i) imap[c][i] = static_cast<float>((i * (c + 3)) % 16) / 15.0f;
    gc->pixel.maps[2 + c] = PixelMap{16, imap[c]};
  }
  // Pass 0 runs with an identity transfer and pass 1 with a green scale and a blue bias, so the
  // fast draws are checked with both the plain and the transfer tables.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Row& r : rows) {
      // At zoom 0.5, four runs of two source pixels use up the 8-pixel span and leave 4 pixels to
      // store.
      for (int i = 0; i < (r.zoomX < 1.0f ? 4 : 8); ++i) t->zoomRuns[i] = 2;
      uint8_t* image = source;
      // Filled outside the loop over k, because both paths must read the same bytes for the
      // comparison to mean anything.
      randomBytes(image, 64);
      for (int k = 0; k < 2; ++k) {
        // k = 0 the fast path, k = 1 the general path (no 8-bit visual).
        std::memset(surface[k], 0, sizeof surface[k]);
        pxTestColorOverSurface(&access, surface[k], 32);
        pxTestSoftware(gc.get())->drawColorAccess = &access;
        pxTestSoftware(gc.get())->shadeRasterFragment = pxTestStoreFragment;
        // The tables are scaled by the maxima of the access record, so they have to be filled
        // after the record has been attached to the context.
        pxFillBufferLookupTables(gc.get());
        // Changing the visual's red bits steers the selector and nothing else here: the surface
        // and its maxima are the same for both values of k.
        gc->visual.redBits = k == 0 ? 8 : 5;
        gc->pixel.transfer.zoomX = r.zoomX;
        gc->pixel.transfer.scale[kPixelGreen] = pass == 1 ? 0.75f : 1.0f;
        gc->pixel.transfer.bias[kPixelBlue] = pass == 1 ? 0.125f : 0.0f;
        const Names names = draw(r.format, GL_UNSIGNED_BYTE);
        // Index draws are left out because they take the fast routine even at 5 bits; their
        // general list is put together by hand further down.
        if (r.format != GL_COLOR_INDEX)
          EXPECT_EQ(names.back().rfind("pxDrawSpan", 0) == 0, k == 0) << names.back();
        t->width = r.zoomX < 1.0f ? 4 : 8;
        // One row of t->width pixels goes to surface row 1, starting at column 0, with unit steps
        // in both directions.
        t->targetFirstColumn = 0, t->targetEndColumn = t->width, t->targetRow = 1, t->targetRowsLeft = 1;
        t->targetY = 1.0f, t->zoomY = 1.0f, t->targetColumnStep = t->targetRowStep = 1;
        if (r.format == GL_COLOR_INDEX && k == 1) {
          // The general index path: the same stages without the tables.
          t->stageCount = 0, t->store = nullptr;
          pxAppendStage(t.get(), pxUnpackUbyteRaw);
          pxAppendStage(t.get(), pxLookupColorIndex);
          t->store = pxWriteSpanRgba;
          t->targetFormat = GL_RGBA;
        }
        // This counts source pixels, so it is 8 even at zoom 0.5, where t->width counts the 4 that
        // remain after picking.
        t->spanPixels = 8;
        const uint8_t* span = runStages(image);
        t->store(gc.get(), t.get(), span);
      }
      // The whole surface is compared, not just the drawn row, so a write beyond the row or its
      // width by one of the paths is caught as well.
      EXPECT_EQ(std::memcmp(surface[0], surface[1], sizeof surface[0]), 0)
          << "format " << std::hex << r.format << " zoom " << r.zoomX << " pass " << pass;
      // Two surfaces still full of zeros would compare equal. The alpha bytes of the first three
      // pixels of row 1 show that something was stored.
      EXPECT_NE(surface[0][1][0][3] + surface[0][1][1][3] + surface[0][1][2][3], 0) << "nothing drawn";
    }
  }
}

// A fast read is a single fetch that writes the client's bytes directly, with no stage after it.
// The order of rows matters: the byte comparison at the end uses the first three, which all read a
// BGRA byte surface.
TEST_F(FastPaths, ReadSelectorAndItsBytes) {
  struct Row {
    const char* what;
    int32_t surfaceFormat, surfaceType, format, type;
    Names fast;
  } rows[] = {
      {"BGRA8 to RGBA8", GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, {"pxFetchSpanBgra8ToRgba8"}},
      {"BGRA8 to RGB8", GL_BGRA, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_BYTE, {"pxFetchSpanBgrx8ToRgb8"}},
      {"BGRA8 to BGRA 8888 rev", GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
       {"pxFetchSpanRgba8ToRgba8"}},
      {"stencil floats", GL_STENCIL_INDEX, GL_FLOAT, GL_STENCIL_INDEX, GL_FLOAT, {"pxFetchFloatScaledToBufferMax"}},
      {"depth floats", GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, GL_FLOAT, {"pxFetchFloatComponents"}},
      // Not fast: another surface, type or format.
      {"RGBA8 surface", GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, {"pxFetchSpanRgba8", "pxClampUnit", "pxPackUbyte"}},
      {"BGRA target", GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE,
       {"pxFetchSpanBgra8", "pxSwapRedBlue", "pxClampUnit", "pxPackUbyte"}},
      {"depth words surface", GL_DEPTH_COMPONENT, 0x2FFFF, GL_DEPTH_COMPONENT, GL_FLOAT, {"pxFetchSpanDepth", "pxClampUnit"}},
  };
  SwDrawableBuffers buffers{};
  buffers.hasAlpha = 1;
  // Attached for the stencil row, whose fetch scales by a maximum of the stencil buffer.
  pxTestStencilOverSurface(&buffers.stencil, nullptr, 0);
  gc->readBufferRecord = &buffers;
  alignas(8) uint8_t surface[64];
  for (const Row& r : rows) {
    framebufferSource(r.format);
    memoryTarget(r.format, r.type);
    t->applyTransfer = 1;
    t->srcSurface = surface, t->srcSurfaceFormat = r.surfaceFormat, t->srcSurfaceType = r.surfaceType;
    EXPECT_EQ(build(2, 2, 2), r.fast) << r.what;
  }
  // No fast path under a colour transfer.
  gc->pixel.transfer.bias[kPixelRed] = 0.25f;
  framebufferSource(GL_RGBA);
  memoryTarget(GL_RGBA, GL_UNSIGNED_BYTE);
  t->applyTransfer = 1, t->srcSurface = surface, t->srcSurfaceFormat = GL_BGRA, t->srcSurfaceType = GL_UNSIGNED_BYTE;
  // The red bias needs the lookup stage between fetch and pack, so the read falls back to four
  // routines although surface and target are those of the first row.
  EXPECT_EQ(build(2, 2, 2), (Names{"pxFetchSpanBgra8", "pxLookupRgba", "pxClampUnit", "pxPackUbyte"}));
  gc->pixel.transfer.bias[kPixelRed] = 0.0f;
  // The raw depth read needs no surface and an all-ones depth field.
  pxTestDepthOverSurface(&buffers.depth, nullptr, 0, 24);
  framebufferSource(GL_DEPTH_COMPONENT);
  memoryTarget(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  t->applyTransfer = 1;
  EXPECT_EQ(build(1, 2, 2), (Names{"pxReadSpanDepthRaw"}));
  // The low nine bits of this mask are clear, so the stored words cannot be handed over raw and
  // pass through clamping and packing instead.
  buffers.depth.mask = 0x00FFFE00u;
  EXPECT_EQ(build(1, 2, 2), (Names{"pxReadSpanDepth", "pxClampUnit", "pxPackUint"}));

  // Same bytes as the general chain, with and without alpha.
  for (int alpha = 0; alpha < 2; ++alpha) {
    // Only the record changes between the two rounds; without an alpha buffer both paths have to
    // supply the same alpha.
    buffers.hasAlpha = static_cast<uint8_t>(alpha);
    for (int i = 0; i < 3; ++i) {
      const Row& r = rows[i];
      randomBytes(surface, sizeof surface);
      framebufferSource(r.format);
      memoryTarget(r.format, r.type);
      t->applyTransfer = 1, t->srcSurface = surface, t->srcSurfaceFormat = GL_BGRA, t->srcSurfaceType = GL_UNSIGNED_BYTE;
      // 13 pixels: whole vectors of the widened loops and a remainder.
      t->srcRowStride = 64, t->spanPixels = t->width = 13;
      build(2, 2, 2);
      uint8_t fast[64];
      // The fetch output already is the final result for these rows, as their expected lists have
      // no stages to run.
      t->fetch(gc.get(), t.get(), fast);
      buildGeneral();
      t->spanPixels = 13;
      // Fetched into the third buffer because runStages writes to A and B, so the input of the
      // first stage is not overwritten while it is read.
      t->fetch(gc.get(), t.get(), t->spanBufferC);
      const uint8_t* general = runStages(t->spanBufferC);
      // That is 39 bytes for RGB and 52 for RGBA. What lies beyond is not compared, as neither
      // path has to produce it.
      const size_t bytes = static_cast<size_t>(13 * (r.format == GL_RGB ? 3 : 4));
      EXPECT_EQ(std::vector<uint8_t>(fast, fast + bytes), std::vector<uint8_t>(general, general + bytes))
          << r.what << " alpha " << alpha;
    }
  }
}

// A read of a B, G, R, A byte surface as GL_BGRA / GL_UNSIGNED_BYTE keeps
// the general chain's routine list and gives its bytes, which are the
// surface's (alpha 255 without an alpha buffer): each channel over all 256
// values (pixel i holds i, 255 - i, i + 85, 3i + 7), at edge widths and
// offsets, under pack alignments, row lengths and skips, with and without
// alpha; and literal bytes of two pixels.
TEST_F(FastPaths, BgraBytesReadsGiveTheGeneralChainsBytes) {
  // Entry 255 must be exactly 1, or full bytes would not survive the way through floats and back.
  ASSERT_EQ(icdUbyteToFloatTable[255], 1.0f);  // the process tables are built
  // The stride is 4 x 260 + 8 = 1048 bytes, so a reader that assumed tightly packed rows would
  // drift by two pixels per row.
  constexpr int32_t kSurfaceWidth = 260, kSurfaceRows = 3, kStride = 4 * kSurfaceWidth + 8;
  std::vector<uint8_t> surface(static_cast<size_t>(kStride) * kSurfaceRows);
  for (int32_t y = 0; y < kSurfaceRows; ++y)
    for (int32_t x = 0; x < kSurfaceWidth; ++x) {
      // The offset of 91 makes the rows differ, so reading the wrong one is noticed. Pixel 0 of
      // row 1 has i = 91 and holds 91, 164, 176 and 280 & 255 = 24.
      const int32_t i = (x + 91 * y) & 255;
      uint8_t* p = surface.data() + y * kStride + 4 * x;
      p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(255 - i), p[2] = static_cast<uint8_t>(i + 85);
      p[3] = static_cast<uint8_t>(3 * i + 7);
    }
  SwDrawableBuffers buffers{};
  pxTestStencilOverSurface(&buffers.stencil, nullptr, 0);
  gc->readBufferRecord = &buffers;
  struct Row {
    const char* what;
    int32_t x, y, width, height, alignment, rowLength, skipPixels, skipRows;
  } rows[] = {
      {"all 256 values of each channel", 0, 0, 256, 1, 4, 0, 0, 0},
      {"the whole surface, three rows", 0, 0, 260, 3, 4, 0, 0, 0},
      {"one pixel", 259, 2, 1, 1, 1, 0, 0, 0},
      {"odd width from an odd column, alignment 8", 3, 1, 13, 2, 8, 0, 0, 0},
      {"row length 300, skips 5 and 1", 1, 0, 255, 2, 4, 300, 5, 1},
      {"width 7, row length 9, alignment 2", 250, 0, 7, 3, 2, 9, 2, 0},
  };
  for (int alpha = 0; alpha < 2; ++alpha) {
    buffers.hasAlpha = static_cast<uint8_t>(alpha);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (alpha ? ", alpha" : ", no alpha"));
      // The space is 5120 bytes. The largest case needs less: one skipped row and two read rows of
      // 300 pixels make 3600 bytes. The filler 0xEE makes bytes outside the image recognisable.
      std::vector<uint8_t> read(4 * 320 * 4, 0xEE), general(read.size(), 0xEE);
      // Sets the transfer up from nothing for each of the two runs, because moving the rows
      // advances its addresses and source row. The target addressing must come last, since it
      // depends on the alignment, row length and skips set just before it.
      auto prepare = [&](std::vector<uint8_t>* out) {
        pxClearTransfer(t.get());
        pxInitFramebufferSource(t.get(), gc.get(), r.x, r.y, r.width, r.height, GL_BGRA);
        t->srcY = static_cast<float>(r.y), t->srcYStep = 1;
        t->srcSurface = surface.data(), t->srcSurfaceFormat = GL_BGRA, t->srcSurfaceType = GL_UNSIGNED_BYTE;
        t->srcRowStride = kStride;
        pxSetTargetMemory(t.get(), GL_BGRA, GL_UNSIGNED_BYTE, out->data());
        // A row length of 0 in the table means the image width.
        t->targetAlignment = r.alignment, t->targetRowLength = r.rowLength ? r.rowLength : r.width;
        t->targetSkipPixels = r.skipPixels, t->targetSkipRows = r.skipRows;
        t->targetBaseFormat = GL_BGRA;
        pxComputeTargetAddressing(t.get());
      };
      prepare(&read);
      pxReadPixels(2, t.get(), gc.get());
      // The routine list is the full chain even if the read moves the bytes in some shorter way,
      // so names alone cannot tell the two apart and the bytes are compared below.
      EXPECT_EQ(pxRoutineList(*t), (Names{"pxFetchSpanBgra8", "pxSwapRedBlue", "pxClampUnit", "pxPackUbyte"}));
      // The general chain, row by row.
      prepare(&general);
      t->applyTransfer = 1;
      build(2, 2, 2);
      // Does by hand what the read does for an image: fetch one row, run the stages, copy the last
      // output to the client row, then step the target address and the source row.
      for (int32_t i = 0; i < r.height; ++i) {
        t->fetch(gc.get(), t.get(), t->spanBufferA);
        const uint8_t* span = runStages(t->spanBufferA);
        std::memcpy(t->targetAddress, span, static_cast<size_t>(4 * r.width));
        t->targetAddress += t->targetRowStride;
        t->srcY += 1.0f;
      }
      // Whole buffers are compared, so the skipped rows and pixels and the padding must still hold
      // the same filler in both.
      ASSERT_EQ(read, general);
      // What the chain gives is the surface's bytes.
      const uint8_t* first = surface.data() + r.y * kStride + 4 * r.x;
      const int32_t stride = 4 * (r.rowLength ? r.rowLength : r.width);
      // Rounds the client row up to the alignment. At 13 pixels and alignment 8, 52 bytes become
      // (52 + 7) / 8 * 8 = 56. With row length 300 and skips 5 and 1, the image starts at 1200 +
      // 20 = 1220.
      const int32_t padded = (stride + r.alignment - 1) / r.alignment * r.alignment;
      const uint8_t* placed = read.data() + r.skipRows * padded + 4 * r.skipPixels;
      for (int32_t k = 0; k < r.height; ++k)
        for (int32_t i = 0; i < r.width; ++i) {
          const uint8_t* got = placed + k * padded + 4 * i;
          const uint8_t* stored = first + k * kStride + 4 * i;
          // Blue, green and red are compared with the surface itself, which rules out both paths
          // being wrong in the same way. Alpha is handled separately because it is 255 when there
          // is no alpha buffer.
          ASSERT_EQ(std::memcmp(got, stored, 3), 0) << k << "," << i;
          ASSERT_EQ(got[3], alpha ? stored[3] : 0xFF) << k << "," << i;
        }
    }
  }
  // Two pixels as literal bytes.
  const uint8_t two[8] = {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01};
  for (int alpha = 0; alpha < 2; ++alpha) {
    buffers.hasAlpha = static_cast<uint8_t>(alpha);
    pxClearTransfer(t.get());
    pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 2, 1, GL_BGRA);
    t->srcY = 0.0f, t->srcYStep = 1;
    t->srcSurface = two, t->srcSurfaceFormat = GL_BGRA, t->srcSurfaceType = GL_UNSIGNED_BYTE, t->srcRowStride = 8;
    // Eight bytes are written and nine compared, so the last 0xEE shows that nothing was stored
    // past the second pixel.
    std::memset(target, 0xEE, 12);
    memoryTarget(GL_BGRA, GL_UNSIGNED_BYTE);
    pxReadPixels(2, t.get(), gc.get());
    const std::vector<uint8_t> want =
        alpha ? std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01, 0xEE}
              : std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(target, target + 9), want) << "alpha " << alpha;
  }
  // Another chain of three stages (as GL_RGBA under a red bias of 0.25) is
  // not taken for a copy: red gains 63.75.
  gc->pixel.transfer.bias[kPixelRed] = 0.25f;
  pxClearTransfer(t.get());
  pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 2, 1, GL_RGBA);
  t->srcY = 0.0f, t->srcYStep = 1;
  t->srcSurface = two, t->srcSurfaceFormat = GL_BGRA, t->srcSurfaceType = GL_UNSIGNED_BYTE, t->srcRowStride = 8;
  std::memset(target, 0xEE, 12);
  memoryTarget(GL_RGBA, GL_UNSIGNED_BYTE);
  pxReadPixels(2, t.get(), gc.get());
  EXPECT_EQ(pxRoutineList(*t), (Names{"pxFetchSpanBgra8", "pxLookupRgba", "pxClampUnit", "pxPackUbyte"}));
  // Red is 48 + 63.75 = 111.75 in the first pixel and 128 + 63.75 = 191.75 in the second, rounded
  // to 0x70 and 0xC0. The other channels only change places, from B, G, R to R, G, B. Alpha is the
  // stored one because the loop above ended with hasAlpha set.
  EXPECT_EQ(std::vector<uint8_t>(target, target + 9),
            (std::vector<uint8_t>{0x70, 0x20, 0x10, 0x40, 0xC0, 0x00, 0xFF, 0x01, 0xEE}));
  gc->pixel.transfer.bias[kPixelRed] = 0.0f;
  // The record is a local about to go out of scope, while the context lives on in the fixture.
  gc->readBufferRecord = nullptr;
}

// Float depth of a float depth surface read as GL_DEPTH_COMPONENT floats
// is the stored floats, one pixel and three, the floats past them
// untouched.
TEST_F(FastPaths, FloatDepthReadsCopyTheStoredFloats) {
  // Negative zero and 1.5 are there to expose a conversion: clamping to the unit range would
  // change 1.5. The fourth value lies past both widths and must not appear in the result.
  const float stored[4] = {0.625f, -0.0f, 1.5f, 0.25f};
  SwDrawableBuffers buffers{};
  pxTestDepthOverSurface(&buffers.depth, nullptr, 0, 24);
  gc->readBufferRecord = &buffers;
  for (int32_t width : {1, 3}) {
    SCOPED_TRACE(width);
    pxClearTransfer(t.get());
    pxInitFramebufferSource(t.get(), gc.get(), 0, 0, width, 1, GL_DEPTH_COMPONENT);
    t->srcY = 0.0f, t->srcYStep = 1;
    t->srcSurface = stored, t->srcSurfaceFormat = GL_DEPTH_COMPONENT, t->srcSurfaceType = GL_FLOAT;
    t->srcRowStride = sizeof stored;
    std::memset(target, 0xEE, 16);
    memoryTarget(GL_DEPTH_COMPONENT, GL_FLOAT);
    pxReadPixels(2, t.get(), gc.get());
    EXPECT_EQ(pxRoutineList(*t), (Names{"pxFetchFloatComponents"}));
    // Compared as bit patterns, since as floats -0.0 equals 0.0 and a lost sign would go
    // unnoticed.
    uint32_t words[4];
    std::memcpy(words, target, sizeof words);
    const uint32_t want[2][4] = {{0x3F200000u, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu},
                                 {0x3F200000u, 0x80000000u, 0x3FC00000u, 0xEEEEEEEEu}};
    // The comparison yields 0 or 1 and picks the expected row: one stored float and three fillers,
    // or three and one.
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), std::vector<uint32_t>(want[width == 3], want[width == 3] + 4));
  }
  gc->readBufferRecord = nullptr;
}

// One upload case: the client's format and type, the storage format and type, and the base format
// of the texture, which decides what colour or alpha values are filled in. The routine list is
// checked for every row, the bytes only where sameAsGeneral is set.
struct TextureRow {
  int32_t srcFormat, srcType, format, type, base;
  Names fast;
  bool sameAsGeneral;  // the narrowing ones keep top bits where the general path rounds
};

// Where a list has two routines, the first applies the base format in the source's own channel
// order and the second reorders to the storage order. Swapping red and blue is its own inverse, so
// pxBytesBgraFromRgba8 also serves BGRA sources going into RGBA storage.
const TextureRow kTextureRows[] = {
    {GL_RGB, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesRgbxFromRgb8"}, true},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, {"pxBytesBgrxFromRgb8"}, true},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesLuminanceFromRgb8", "pxBytesRgbxFromRgb8"}, true},
    // The RGB8 family gives an intensity image alpha 255 where the general
    // path stores the intensity; an intensity texel reads one channel.
    {GL_RGB, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesLuminanceFromRgb8", "pxBytesBgrxFromRgb8"}, false},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_ALPHA, {"pxBytesRgbxFromRgb8"}, false},
    {GL_RGB, GL_UNSIGNED_BYTE, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB, {"pxBytes565FromRgb8"}, false},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesBgrFromRgb8"}, true},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgrxFromRgb8"}, true},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesLuminanceFromBgr8", "pxBytesRgbxFromRgb8"}, true},
    {GL_BGR, GL_UNSIGNED_BYTE, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB, {"pxBytes565FromBgr8"}, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesRgbFromRgba8Drop"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGB, {"pxBytesRgbFromRgba8Drop"}, false},
    // The upload into RGBA byte storage of a GL_RGB texture.
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesRgbFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_ALPHA, {"pxBytesAlphaFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_LUMINANCE, {"pxBytesLuminanceFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, {"pxBytesLuminanceAlphaFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesIntensityFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgraFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, {"pxBytesLuminanceAlphaFromRgba8", "pxBytesBgraFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, {"pxBytes4444FromBgra8"}, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, {"pxBytes1555FromBgra8"}, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, {"pxBytes4444FromRgba8"}, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, {"pxBytes1555FromRgba8"}, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesRedFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesRedFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x3FFFFF, GL_RGBA, {"pxEncodeDxt3Rows"}, false},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgraFromRgba8"}, true},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesLuminanceFromBgra8"}, true},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesIntensityFromBgra8"}, true},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, {"pxBytesLuminanceAlphaFromBgra8", "pxBytesBgraFromRgba8"}, true},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesRgbFromRgba8"}, true},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, {"pxBytes4444FromRgba8"}, false},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, {"pxBytes1555FromBgra8"}, false},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgraFromRgba8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, {"pxBytesBgraFromRgba8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, GL_UNSIGNED_BYTE, GL_ALPHA, {"pxBytesAlphaFromRgba8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgraFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesRgbaFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesLuminanceFromArgb8", "pxBytesBgraFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, {"pxBytesLuminanceAlphaFromArgb8", "pxBytesBgraFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesIntensityFromArgb8", "pxBytesRgbaFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesRgbFromArgb8", "pxBytesBgraFromArgb8"}, true},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_ALPHA, {"pxBytesAlphaFromArgb8", "pxBytesBgraFromArgb8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesRgbaFromArgb8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesBgraFromArgb8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE, {"pxBytesLuminanceFromArgb8Rev", "pxBytesRgbaFromArgb8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, {"pxBytesLuminanceAlphaFromArgb8Rev", "pxBytesBgraFromArgb8"}, true},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, GL_UNSIGNED_BYTE, GL_INTENSITY, {"pxBytesIntensityFromArgb8Rev", "pxBytesRgbaFromArgb8"}, true},
    {GL_RGB, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, {"pxBytesRgbxFromRgb16"}, false},
    {GL_RGB, GL_UNSIGNED_SHORT, GL_BGRA, GL_UNSIGNED_BYTE, GL_ALPHA, {"pxBytesBgrxFromRgb16"}, false},
    {GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, {"pxBytesRgbaFromRgba16"}, false},
    {GL_RGBA, GL_UNSIGNED_SHORT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, {"pxBytesBgraFromRgba16"}, false},
    {GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, 0x5FFFFF, GL_LUMINANCE, {"pxEncodeOneChannelRows"}, false},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, 0x7FFFFF, GL_LUMINANCE_ALPHA, {"pxEncodeTwoChannelRows"}, false},
    {GL_LUMINANCE, GL_BYTE, GL_LUMINANCE, 0x6FFFFF, GL_LUMINANCE, {"pxEncodeSignedOneChannelRows"}, false},
    {GL_LUMINANCE_ALPHA, GL_BYTE, GL_LUMINANCE_ALPHA, 0x8FFFFF, GL_LUMINANCE_ALPHA, {"pxEncodeSignedTwoChannelRows"}, false},
};

TEST_F(FastPaths, TextureSelectorRowsAndTheirBytes) {
  for (const TextureRow& r : kTextureRows) {
    randomBytes(source, 256);
    EXPECT_EQ(upload(r.srcFormat, r.srcType, r.format, r.type, r.base), r.fast)
        << std::hex << r.srcFormat << "/" << r.srcType << " -> " << r.format << "/" << r.type << " base " << r.base;
    // Client rows wider than the image: only the block targets gather.
    Names wide = r.fast;
    // A block encoder is preceded by a stage that gathers four rows as soon as the client's rows
    // are longer than the image; the other targets must give the same list as before.
    if (pxIsBlockType(r.type)) wide.insert(wide.begin(), "pxGatherFourRows");
    EXPECT_EQ(upload(r.srcFormat, r.srcType, r.format, r.type, r.base, 12), wide)
        << std::hex << r.srcFormat << "/" << r.srcType << " -> " << r.format << "/" << r.type << " rows of 12";
    // The previous call left the transfer set up for rows of 12, so it is built again before any
    // bytes are produced.
    upload(r.srcFormat, r.srcType, r.format, r.type, r.base);
    if (!r.sameAsGeneral) continue;
    const int32_t outBytes = 8 * t->targetGroupBytes;
    // Both calls run the same list and return the same buffer, so the two pointers form a valid
    // range. The copy is needed because the general run below reuses the span buffers.
    std::vector<uint8_t> fast(runStages(source), runStages(source) + outBytes);
    buildGeneral();
    const uint8_t* general = runStages(source);
    EXPECT_EQ(fast, std::vector<uint8_t>(general, general + outBytes))
        << std::hex << r.srcFormat << "/" << r.srcType << " -> " << r.format << "/" << r.type << " base " << r.base;
  }
}

TEST_F(FastPaths, TextureSelectorDeclines) {
  // A plain copy: same types and formats, nothing to do.
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_SHORT), Names{});
  // An empty list means that no stage has to touch the pixels, and this holds for float groups as
  // well as for shorts.
  EXPECT_EQ(upload(GL_RGB, GL_FLOAT, GL_RGB, GL_FLOAT), Names{});
  // RGBA16 into RGBA byte storage of a GL_LUMINANCE_ALPHA texture.
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA),
            (Names{"pxUnpackUshort", "pxForceBaseLuminanceAlpha", "pxPackUbyte"}));
  // RGB16 has no luminance fill.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_SHORT, GL_RGBA, GL_UNSIGNED_BYTE, GL_LUMINANCE),
            (Names{"pxUnpackUshort", "pxExpandRgb", "pxForceBaseLuminance", "pxPackUbyte"}));
  // A row that is not in the table.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_BYTE, GL_BGR, GL_UNSIGNED_BYTE),
            (Names{"pxUnpackUbyte", "pxExpandRgb", "pxSelectBgr", "pxPackUbyte"}));
  // Misaligned storage.
  upload(GL_RGBA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE);
  // Moves the source by one byte directly in the transfer. The reordering that took one routine a
  // moment ago must now go through the general stages.
  t->srcData = source + 1, t->srcAlignment = 4;
  EXPECT_EQ(build(2, 2, 5), (Names{"pxUnpackUbyte", "pxSwapRedBlue", "pxPackUbyte"}));
  // Gathering of block rows when the client's rows are wider.
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x4FFFFF, GL_RGBA, 12), (Names{"pxGatherFourRows", "pxEncodeDxt5Rows"}));
  // The order matters: rows are gathered first, then reordered from BGR to RGB, and the encoder
  // comes last because it expects RGB.
  EXPECT_EQ(upload(GL_BGR, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, GL_RGB, 12),
            (Names{"pxGatherFourRows", "pxBytesBgrFromRgb8", "pxEncodeDxt1RgbRows"}));
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, GL_RGB, 8), (Names{"pxBytesRgbFromRgba8Drop", "pxEncodeDxt1RgbRows"}));
  // Together with the case before it this marks the boundary: client rows of 8 need no gathering,
  // rows of 9 do.
  EXPECT_EQ(upload(GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 0x1FFFFF, GL_RGB, 9), (Names{"pxGatherFourRows", "pxEncodeDxt1RgbRows"}));
  EXPECT_EQ(upload(GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 0x2FFFFF), (Names{"pxEncodeDxt1RgbaRows"}));
}

// A luminance upload whose transfer does nothing but scale red runs as one integer stage, one for
// each pairing of 8-bit and 16-bit source and target.
TEST_F(FastPaths, LuminanceRedScaleShortcutAndItsBytes) {
  struct Row {
    int32_t srcType, type;
    const char* stage;
  } rows[] = {{GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT, "pxScaleLuminance16"},
              {GL_UNSIGNED_SHORT, GL_UNSIGNED_BYTE, "pxScaleLuminance16To8"},
              {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, "pxScaleLuminance8To16"},
              {GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, "pxScaleLuminance8"}};
  PixelTransferState& x = gc->pixel.transfer;
  // 2, 1.5 and 3 drive large inputs past the maximum, 0.5 leaves fractions to round, and -1 sends
  // every non-zero input below zero. In all of them the shortcut must clamp and round as the
  // general chain does.
  for (float scale : {2.0f, 0.5f, 1.5f, 3.0f, -1.0f}) {
    for (const Row& r : rows) {
      x.scale[kPixelRed] = scale;
      randomBytes(source, 64);
      ASSERT_EQ(upload(GL_LUMINANCE, r.srcType, GL_LUMINANCE, r.type), (Names{r.stage})) << scale;
      const int32_t outBytes = 8 * t->targetGroupBytes;
      // Copied before buildGeneral, whose run writes to the same span buffers.
      std::vector<uint8_t> fast(runStages(source), runStages(source) + outBytes);
      buildGeneral();
      const uint8_t* general = runStages(source);
      EXPECT_EQ(fast, std::vector<uint8_t>(general, general + outBytes)) << r.stage << " scale " << scale;
    }
  }
  // A bias, a map, another channel's scale, a NaN or another format: the
  // general path.
  struct Decline {
    const char* what;
    // Changes the transfer state through the captured reference when it is called, so it has to
    // run after the reset.
    std::function<void()> set;
  } declines[] = {
      {"red bias 0.1", [&] { x.bias[kPixelRed] = 0.1f; }},
      {"alpha bias", [&] { x.bias[kPixelAlpha] = -0.5f; }},
      {"green scale", [&] { x.scale[kPixelGreen] = 2.0f; }},
      {"alpha scale NaN", [&] { x.scale[kPixelAlpha] = std::nanf(""); }},
      {"map colour", [&] { x.mapColor = 1; }},
  };
  // Clears whatever earlier cases left behind. The scales are then put back to 1 by hand,
  // including those after convolution and the colour matrix, as a scale of 0 would count as a
  // transfer of its own.
  auto reset = [&] {
    x = PixelTransferState{};
    for (float& s : x.scale) s = 1.0f;
    for (int c = 0; c < 4; ++c) x.postConvolutionScale[c] = x.postColorMatrixScale[c] = 1.0f;
  };
  for (const Decline& d : declines) {
    reset();
    x.zoomX = x.zoomY = 1.0f;
    // Alone, this scale would take the shortcut, so the one change made by d.set() is what must
    // turn it down.
    x.scale[kPixelRed] = 2.0f;
    d.set();
    const Names got = upload(GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_UNSIGNED_BYTE);
    EXPECT_NE(got, (Names{"pxScaleLuminance8"})) << d.what;
    // Starting with the general unpack shows that the list really is the general path and not
    // merely some other shortcut.
    EXPECT_EQ(got.front(), "pxUnpackUbyte") << d.what;
  }
  reset();
  x.scale[kPixelRed] = 2.0f;
  // The transfer qualifies here, but the storage is GL_INTENSITY instead of GL_LUMINANCE, and that
  // alone is enough to decline.
  EXPECT_EQ(upload(GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_INTENSITY, GL_UNSIGNED_BYTE).front(), "pxUnpackUbyte");
  x.bias[kPixelRed] = 0.1f;
  EXPECT_EQ(upload(GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_UNSIGNED_BYTE),
            (Names{"pxUnpackUbyte", "pxLookupLuminance", "pxSelectRed", "pxClampUnit", "pxPackUbyte"}));
}

TEST_F(FastPaths, PickingStagesCopyOnePixelPerRun) {
  // Each byte holds its own position, so the output tells directly which source bytes were copied.
  const uint8_t in[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  struct Row {
    PxStageFn stage;
    int32_t spanPixels;
    // Each run copies its first pixel and skips the rest: {3, 1, 3} over bytes starts at 0, 3 and
    // 4. With three-byte pixels, {2, 4} takes pixels 0 and 2, which are bytes 0 to 2 and 6 to 8.
    std::vector<int16_t> runs;
    std::vector<uint8_t> want;
  } rows[] = {
      {pxPickBytes, 6, {2, 2, 2}, {0, 2, 4}},
      {pxPickBytes, 7, {3, 1, 3}, {0, 3, 4}},
      {pxPickRgb8, 6, {2, 4}, {0, 1, 2, 6, 7, 8}},
      {pxPickRgba8, 5, {1, 3, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19}},
      // A run of 0 advances by one pixel.
      {pxPickBytes, 2, {0, 0}, {0, 1}},
  };
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.runs.size(); ++i) t->zoomRuns[i] = r.runs[i];
    // One byte more than expected is requested. It must still hold the fill value 0xCD afterwards,
    // which shows that picking stopped once the span's pixels were used up.
    std::vector<uint8_t> got = run(r.stage, in, r.spanPixels, 1, r.want.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), r.want);
    EXPECT_EQ(got.back(), 0xCD);
  }
}

}  // namespace
}  // namespace zticd
