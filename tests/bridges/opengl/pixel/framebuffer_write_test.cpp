// The write stages: the shared row loop under vertical zoom, the columns of
// zoomed and unzoomed rows, the fragment each stage forms, the stencil and
// depth stores through the access objects, and the direct stores into a
// locked target surface.
#include <cmath>

#include "pixel/pixel_pipeline.h"
#include "framebuffer_test_support.h"

namespace zticd {
namespace {

using FramebufferWrite = FramebufferFixture;

// Collapses neighbouring fragments of the same row into one entry and keeps the drawing order. A
// row that is left and entered again is listed twice, so a repeated row does not go unnoticed.
std::vector<int32_t> rowsOf(const std::vector<SwFragment>& f) {
  std::vector<int32_t> rows;
  for (const SwFragment& x : f)
    if (rows.empty() || rows.back() != x.y) rows.push_back(x.y);
  return rows;
}
// Keeps every fragment, duplicates included, so a column drawn twice appears twice.
std::vector<int32_t> columnsOf(const std::vector<SwFragment>& f) {
  std::vector<int32_t> cols;
  for (const SwFragment& x : f) cols.push_back(x.x);
  return cols;
}

// A span fills the rows from targetRow up to, but not including, targetY + zoomY truncated. With
// 10 + 2.5 = 12.5 it draws 10 and 11; the next span, 12.5 + 2.5 = 15, draws 12, 13 and 14.
// Truncating the running sum is what spreads a fractional zoom over the rows.
TEST_F(FramebufferWrite, RowLoopFollowsTheVerticalZoom) {
  // The fields row and rowsLeft are the loop state before the span, endRow and leftAfter the state
  // after it. The count drops only by rows drawn, while the row moves to the span's end even if
  // the count runs out: with one row left of three, row 2 is drawn and the state ends at row 5.
  struct Row {
    const char* what;
    float targetY, zoomY;
    int32_t row, rowsLeft, step;
    std::vector<int32_t> drawn;
    int32_t endRow, leftAfter;
  } rows[] = {
      {"zoom 2.5 first span", 10.0f, 2.5f, 10, 100, 1, {10, 11}, 12, 98},
      {"zoom 2.5 next span", 12.5f, 2.5f, 12, 98, 1, {12, 13, 14}, 15, 95},
      {"zoom -2 walks down", 5.0f, -2.0f, 5, 100, -1, {5, 4}, 3, 98},
      {"one row left of three", 2.0f, 3.0f, 2, 1, 1, {2}, 5, 0},
      {"zoom 0.5 gives no row", 3.0f, 0.5f, 3, 100, 1, {}, 3, 100},
      {"zoom 1", 3.0f, 1.0f, 3, 100, 1, {3}, 4, 99},
      {"no rows left", 3.0f, 2.0f, 3, 0, 1, {}, 5, 0},
  };
  const float span[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  for (const Row& r : rows) {
    // The log is shared by all cases, so each one starts by emptying it.
    gFragments.clear();
    t->width = 1, t->targetFirstColumn = 0;
    t->targetY = r.targetY, t->zoomY = r.zoomY, t->targetRow = r.row, t->targetRowsLeft = r.rowsLeft;
    t->targetRowStep = r.step;
    pxWriteSpanRgba(gc.get(), t.get(), span);
    EXPECT_EQ(rowsOf(gFragments), r.drawn) << r.what;
    EXPECT_EQ(t->targetRow, r.endRow) << r.what;
    EXPECT_EQ(t->targetRowsLeft, r.leftAfter) << r.what;
  }
}

TEST_F(FramebufferWrite, ColumnsOfZoomedAndUnzoomedRows) {
  const float span[12] = {};
  // The rows left are set once and not per case. Ten are enough for the nine cases below, each at
  // most one row high; a longer table needs a larger number, or its last cases would draw nothing.
  t->targetY = 0.0f, t->zoomY = 1.0f, t->targetRowsLeft = 10;
  // A run is the number of columns one source pixel covers, and step gives the direction. The
  // unzoomed case has its end column at 0 but stops after 4, 3, 2, which shows that it counts the
  // width; the fast draws stop at whichever of end column and width comes first.
  struct Row {
    const char* what;
    PxStoreFn store;
    int32_t width, first, end, step;
    std::vector<int16_t> runs;
    std::vector<int32_t> columns;
  } rows[] = {
      {"zoom 2", pxWriteSpanRgbaZoom, 3, 1, 0, 1, {2, 2, 2}, {1, 2, 3, 4, 5, 6}},
      {"zoom -2", pxWriteSpanRgbaZoom, 3, 6, 0, -1, {-2, -2, -2}, {6, 5, 4, 3, 2, 1}},
      {"zoom 1.5 runs", pxWriteSpanRgbaZoom, 3, 0, 0, 1, {1, 2, 1}, {0, 1, 2, 3}},
      {"unzoomed walks width", pxWriteSpanRgba, 3, 4, 0, -1, {}, {4, 3, 2}},
      // The fast draws walk to the clip's end column, never past the span.
      {"fast draw to end column", pxDrawSpanRgba8, 3, 2, 4, 1, {}, {2, 3}},
      {"fast draw end beyond span", pxDrawSpanRgba8, 3, 0, 7, 1, {}, {0, 1, 2}},
      {"fast draw end behind", pxDrawSpanRgba8, 3, 5, 6, -1, {}, {}},
      // A run of the wrong sign or 0 cannot walk off the row.
      {"zero run", pxWriteSpanRgbaZoom, 2, 0, 0, 1, {0, 1}, {0}},
      {"wrong sign", pxWriteSpanRgbaZoom, 1, 3, 0, 1, {-2}, {3, 4}},
  };
  for (const Row& r : rows) {
    gFragments.clear();
    t->width = r.width, t->targetFirstColumn = r.first, t->targetEndColumn = r.end, t->targetColumnStep = r.step;
    for (size_t i = 0; i < r.runs.size(); ++i) t->zoomRuns[i] = r.runs[i];
    // The row loop moves targetRow on, so it is put back to 0 for the next one-row span.
    t->targetRow = 0, t->targetY = 0.0f;
    r.store(gc.get(), t.get(), span);
    EXPECT_EQ(columnsOf(gFragments), r.columns) << r.what;
  }
}

TEST_F(FramebufferWrite, FragmentOfEachStage) {
  float red[256], green[256], blue[256], alpha[256];
  // Each table has its own slope, so a swapped channel changes the result: entries 10, 20, 30 and
  // 40 give 10, 40, 90 and 160. The context is given pointers to these arrays, which must stay
  // alive for the stores below.
  for (int i = 0; i < 256; ++i) red[i] = i * 1.0f, green[i] = i * 2.0f, blue[i] = i * 3.0f, alpha[i] = i * 4.0f;
  PxLookupTables& lt = gc->pixel.lookupTables;
  lt.current[0] = red, lt.current[1] = green, lt.current[2] = blue, lt.current[3] = alpha;
  // Unequal maxima show which channel was scaled by which: the raster colour 0.5, 0.25, 1 becomes
  // 15.5, 15.75, 31.
  colorAccess.redMax = 31.0f, colorAccess.greenMax = 63.0f, colorAccess.blueMax = 31.0f, colorAccess.alphaMax = 1.0f;
  gc->rasterPos.color[0] = 0.5f, gc->rasterPos.color[1] = 0.25f, gc->rasterPos.color[2] = 1.0f, gc->rasterPos.color[3] = 0.0f;
  t->targetZ = 0x1234;
  t->width = 1, t->targetFirstColumn = 0, t->targetEndColumn = 1, t->targetY = 0.0f, t->zoomY = 1.0f;
  // Replaces the fixture's routine with one that only logs, since this test looks at the fragments
  // and not at the surface.
  pxTestSoftware(gc.get())->shadeRasterFragment = [](GlContext*, SwColorBufferAccess*, const SwFragment* f) { gFragments.push_back(*f); };
  const uint8_t rgb[3] = {10, 20, 30};
  const uint8_t rgba[4] = {10, 20, 30, 40};
  const uint8_t index[1] = {7};
  const uint32_t depthWord[1] = {0xABCDEF00u};
  const float rgbaF[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  const float depthF[1] = {0.5f};
  // Index 7 selects 7, 14, 21 and 28, which the maxima turn into 217, 882, 651 and 28; the rgb8
  // and rgba8 draws pass their table values on unscaled. A depth word becomes z unchanged, a depth
  // float is scaled by 0xFFFFFF00, so 0.5 gives 0x7FFFFF80. Colour stages take z from targetZ.
  struct Row {
    const char* what;
    PxStoreFn store;
    const void* in;
    SwFragment want;  // x, y as written at column 0, row 0
  } rows[] = {
      // An RGB source takes alpha from entry 255.
      {"rgb8", pxDrawSpanRgb8, rgb, {0, 0, 0x1234, 10.0f, 40.0f, 90.0f, 1020.0f}},
      {"rgba8", pxDrawSpanRgba8, rgba, {0, 0, 0x1234, 10.0f, 40.0f, 90.0f, 160.0f}},
      {"index8 scaled by the maxima", pxDrawSpanIndex8, index, {0, 0, 0x1234, 217.0f, 882.0f, 651.0f, 28.0f}},
      {"depth word with the raster colour", pxDrawSpanDepth, depthWord, {0, 0, 0xABCDEF00u, 15.5f, 15.75f, 31.0f, 0.0f}},
      {"rgba floats", pxWriteSpanRgba, rgbaF, {0, 0, 0x1234, 31.0f, 31.5f, 0.0f, 0.25f}},
      {"depth float", pxWriteSpanDepth, depthF, {0, 0, 0x7FFFFF80u, 15.5f, 15.75f, 31.0f, 0.0f}},
  };
  for (const Row& r : rows) {
    gFragments.clear();
    // Every store uses up the one row it is given, so both values are renewed before each call.
    t->targetRow = 0, t->targetRowsLeft = 1;
    r.store(gc.get(), t.get(), r.in);
    // An assertion that stops the test, because the next line reads the first fragment.
    ASSERT_EQ(gFragments.size(), 1u) << r.what;
    const SwFragment& f = gFragments[0];
    EXPECT_EQ(f.x, 0) << r.what;
    EXPECT_EQ(f.y, 0) << r.what;
    EXPECT_EQ(f.z, r.want.z) << r.what;
    EXPECT_EQ(f.red, r.want.red) << r.what;
    EXPECT_EQ(f.green, r.want.green) << r.what;
    EXPECT_EQ(f.blue, r.want.blue) << r.what;
    EXPECT_EQ(f.alpha, r.want.alpha) << r.what;
  }
}

TEST_F(FramebufferWrite, StencilAndDepthGoToTheAccessObjects) {
  t->targetY = 1.0f, t->zoomY = 1.0f, t->targetRow = 1, t->targetRowsLeft = 4;
  t->width = 3, t->targetFirstColumn = 2;
  const float values[3] = {300.7f, 255.0f, -1.0f};
  pxWriteSpanStencil(gc.get(), t.get(), values);
  // 300 & 255 = 44; -1 keeps its low 8 bits.
  EXPECT_EQ(stencil[1][2], 44);
  EXPECT_EQ(stencil[1][3], 255);
  EXPECT_EQ(stencil[1][4], 255);
  EXPECT_EQ(stencil[1][5], 0);
  // Zoom 2 in both directions: each pair writes a 2 x 2 block.
  t->targetY = 2.0f, t->zoomY = 2.0f, t->targetRow = 2, t->targetRowsLeft = 4;
  t->width = 2, t->targetFirstColumn = 0;
  t->zoomRuns[0] = t->zoomRuns[1] = 2;
  // Depth comes first in each pair: (1.0, 9) and (0.5, 3).
  const float pairs[4] = {1.0f, 9.0f, 0.5f, 3.0f};
  pxWriteSpanDepthStencilZoom(gc.get(), t.get(), pairs);
  for (int y : {2, 3}) {
    EXPECT_EQ(depthWords[y][0], 0xFFFFFF00u) << y;
    EXPECT_EQ(depthWords[y][1], 0xFFFFFF00u) << y;
    EXPECT_EQ(depthWords[y][2], 0x7FFFFF00u) << y;  // truncate(0.5 x 0xFFFFFF00) >> 8 << 8
    EXPECT_EQ(stencil[y][0], 9) << y;
    EXPECT_EQ(stencil[y][3], 3) << y;
  }
  // Four rows were available, but the zoom covers only rows 2 and 3, so row 4 stays clear.
  EXPECT_EQ(stencil[4][0], 0);
  EXPECT_EQ(t->targetRow, 4);
  // A 4-bit stencil masks to 4 bits.
  buffers.stencilBits = 4;
  t->targetY = 6.0f, t->zoomY = 1.0f, t->targetRow = 6, t->targetRowsLeft = 1, t->width = 1, t->targetFirstColumn = 0;
  // Only the record's stencilBits was lowered, not the access object, so the mask follows the
  // record: 0x1F & 0x0F = 0x0F.
  const float big[1] = {0x1F};
  pxWriteSpanStencilZoom(gc.get(), t.get(), big);
  EXPECT_EQ(stencil[6][0], 0x0F);
}

TEST_F(FramebufferWrite, DirectStoresIntoALockedSurface) {
  alignas(8) uint8_t surface[4][32];
  // The length of want is also the pixel size in bytes, which the checks below use to find column
  // 1. Depth 0.5 rounds up here, 8388607.5 to 0x800000, unlike the store through the access
  // object, which truncates to 0x7FFFFF. Red 31 and green 31 in 565 make 0xFBE0, low byte first.
  struct Row {
    const char* what;
    PxStoreFn store;
    std::vector<float> in;
    std::vector<uint8_t> want;  // row 1 from column 1
  } rows[] = {
      {"BGRA8", pxStoreSpanBgra8, {1.0f, 0.5f, 0.0f, 0.2f}, {0, 128, 255, 51}},
      // No 0.5 added: 0.5 x 63 = 31.5 gives 31.
      {"565", pxStoreSpan565, {1.0f, 0.5f, 0.0f, 1.0f}, {0xE0, 0xFB}},
      {"depth 16", pxStoreSpanDepth16, {0.5f}, {0x00, 0x80}},
      // A depth of 1.0 stores the largest 24-bit value above the shift.
      {"depth 32", pxStoreSpanDepth32, {1.0f}, {0x00, 0xFF, 0xFF, 0xFF}},
      {"depth 32 half", pxStoreSpanDepth32, {0.5f}, {0x00, 0x00, 0x00, 0x80}},
      {"float", pxStoreSpanFloat, {0.75f}, {0x00, 0x00, 0x40, 0x3F}},
      {"stencil", pxStoreSpanStencil, {300.0f}, {44, 0, 0, 0}},
      {"depth-stencil", pxStoreSpanDepthStencil, {1.0f, 7.0f}, {0x00, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}},
      {"float depth-stencil", pxStoreSpanFloatDepthStencil, {0.75f, 258.0f}, {0x00, 0x00, 0x40, 0x3F, 2, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    // The fill value lets the checks below notice a write to column 0, to the byte after the pixel
    // or to the row above.
    std::memset(surface, 0xCD, sizeof surface);
    t->targetSurface = surface, t->targetRowStride = 32, t->targetX = 1.0f, t->targetY = 1.0f, t->width = 1;
    r.store(gc.get(), t.get(), r.in.data());
    const uint8_t* at = &surface[1][r.want.size()];
    EXPECT_EQ(std::vector<uint8_t>(at, at + r.want.size()), r.want) << r.what;
    EXPECT_EQ(surface[1][0], 0xCD) << r.what << " wrote before the column";
    EXPECT_EQ(at[r.want.size()], 0xCD) << r.what << " wrote past the pixel";
    EXPECT_EQ(surface[0][r.want.size()], 0xCD) << r.what << " wrote the wrong row";
  }
}

// The draw and the read stages together on the 8 x 8 surface: a 2 x 2
// image (red 0.2, 0.4 / 0.6, 0.8) drawn at zoom (1, 1), (-1, 1), (2, 2) and
// (2, -1), and read back picking every other pixel (zoom 0.5).
TEST_F(FramebufferWrite, DrawAndReadASmallSurfaceUnderZoom) {
  // Each pixel is four floats. The reds are stored as 51, 102, 153 and 204, which the grid prints
  // as A, B, C and D.
  const float image[2][8] = {{0.2f, 0, 0, 1, 0.4f, 0, 0, 1}, {0.6f, 0, 0, 1, 0.8f, 0, 0, 1}};
  // Sets up the span state for one image and feeds it row by row. For negative zooms x0 and y0
  // name the first column and row drawn, and the image grows left or down in index from there.
  auto draw = [&](float zoomX, float zoomY, int32_t x0, float y0) {
    std::memset(color, 0, sizeof color);
    // The cast keeps whole zooms and their sign only, so this helper does not suit a fractional
    // zoomX.
    const int32_t run = static_cast<int32_t>(zoomX);
    t->width = 2;
    t->targetFirstColumn = x0, t->targetColumnStep = zoomX < 0 ? -1 : 1;
    t->targetRowStep = zoomY < 0 ? -1 : 1;
    t->zoomRuns[0] = t->zoomRuns[1] = static_cast<int16_t>(run);
    t->targetY = y0, t->zoomY = zoomY, t->targetRow = static_cast<int32_t>(y0), t->targetRowsLeft = 8;
    // The unzoomed store draws one column per pixel and gets its direction from the step alone, so
    // it also serves zoom -1.
    const PxStoreFn store = (zoomX >= -1.0f && zoomX <= 1.0f) ? pxWriteSpanRgba : pxWriteSpanRgbaZoom;
    for (int r = 0; r < 2; ++r) {
      store(gc.get(), t.get(), image[r]);
      // The store advances targetRow but leaves targetY to its caller. At zoom 2 the first span
      // ends at row 2; without this step the second would also end there and draw nothing.
      t->targetY += zoomY;
    }
    return redGrid(4, 6);
  };
  EXPECT_EQ(draw(1.0f, 1.0f, 1, 0.0f), ".AB...\n.CD...\n......\n......\n");
  EXPECT_EQ(draw(-1.0f, 1.0f, 3, 0.0f), "..BA..\n..DC..\n......\n......\n");
  EXPECT_EQ(draw(2.0f, 2.0f, 0, 0.0f), "AABB..\nAABB..\nCCDD..\nCCDD..\n");
  // The first image row lands on row 3 and the second on row 2, each pixel two columns wide from
  // column 1.
  EXPECT_EQ(draw(2.0f, -1.0f, 1, 3.0f), "......\n......\n.CCDD.\n.AABB.\n");

  // Reading the 2x-zoomed image back at zoom 0.5 picks every other pixel
  // of every other row: the original image.
  draw(2.0f, 2.0f, 0, 0.0f);
  float out[2][8];
  t->width = 2, t->zoomRuns[0] = t->zoomRuns[1] = 2;
  for (int r = 0; r < 2; ++r) {
    // A source row step of 2 reads rows 0 and 2, the first of each doubled pair.
    t->srcX = 0.0f, t->srcY = 2.0f * r;
    pxReadSpanRgbaPicked(gc.get(), t.get(), out[r]);
    // The read returns buffer values such as 51; the read scale brings them back to the image's
    // 0.2.
    pxScaleSpanRgbaByReadScale(gc.get(), t.get(), out[r], out[r]);
  }
  // The values went through bytes and a scale, so the comparison allows a few units in the last
  // place.
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(out[r][k], image[r][k]) << r << " " << k;
  // Read at zoom 1 from column 1: B, B, then the row's empty pixels.
  t->width = 3, t->srcX = 1.0f, t->srcY = 0.0f;
  float row[12];
  pxReadSpanRgba(gc.get(), t.get(), row);
  // Row 0 is A, A, B, B, so columns 1 to 3 give A, B, B. Indices 0, 4 and 8 are the reds of the
  // three pixels, in buffer range because no read scale is applied.
  EXPECT_EQ(row[0], 51.0f);
  EXPECT_EQ(row[4], 102.0f);
  EXPECT_EQ(row[8], 102.0f);
}

}  // namespace
}  // namespace zticd
