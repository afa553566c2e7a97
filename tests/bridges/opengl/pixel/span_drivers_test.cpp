// The span drivers: the run table of zoomed rows, which source rows the
// loops run and where, the delayed loop's priming and flushing rows, and
// draws, reads and copies (an overlapping one too) on a small surface.
#include <string>
#include <vector>

#include "cil/os/os_memory.h"
#include "framebuffer_test_support.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/span_drivers.h"

namespace zticd {
namespace {

struct Call {
  std::string what;
  int64_t offset;  // source or target address from its base, or the row
  float y;
};
std::vector<Call> gCalls;
const uint8_t* gBase = nullptr;

void recordStore(GlContext*, PixelTransfer* t, const void*) {
  gCalls.push_back({"store", t->srcAddress - gBase, t->targetY});
}
void recordFetch(GlContext*, PixelTransfer* t, void* out) {
  gCalls.push_back({"fetch", static_cast<const uint8_t*>(out) == t->spanBufferA ? -1 : t->targetAddress - gBase, t->srcY});
}
void recordStage(GlContext*, PixelTransfer* t, const void*, void* out) {
  gCalls.push_back({"stage", out == t->targetAddress ? t->targetAddress - gBase : -1, static_cast<float>(t->delayRow)});
}

class SpanDrivers : public FramebufferFixture {
 protected:
  SpanDrivers() {
    if (!osDllHeap) {
      OsHeapRequest request = {1, 0x40000, 0, nullptr};
      createdHeap = osCreateHeap(&request) == kOsMemOk;
    }
    gCalls.clear();
    gBase = memory;
    Visual& v = gc->visual;
    v.rgbaMode = 1;
    v.redBits = v.greenBits = v.blueBits = 5;  // keeps the draw fast path away
    gc->fragment.readClamp = GL_FIXED_ONLY;
    gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
  }
  ~SpanDrivers() override {
    pxFreeLookupTables(gc.get());
    if (createdHeap) osDestroyHeap();
  }
  bool createdHeap = false;
  alignas(16) uint8_t memory[4096] = {};
};

TEST_F(SpanDrivers, RunTablesOfShrinkingAndEnlargingZooms) {
  struct Row {
    float zoomX, targetX;
    int32_t width, first, count, step;
    std::vector<int16_t> runs;
  } rows[] = {
      {0.5f, 0.0f, 4, 0, 0, 1, {1, 2, 1}},
      {2.0f, 10.0f, 3, 10, 6, 1, {2, 2, 2}},
      {-2.0f, 10.0f, 3, 10, 6, -1, {-2, -2, -2}},
      // A clipped first column: the first run covers what is left of it.
      {2.0f, 10.0f, 3, 11, 5, 1, {1, 2, 2}},
      {1.0f, 0.0f, 3, 0, 3, 1, {7, 7, 7}},
      {-1.0f, 0.0f, 3, 0, 3, -1, {7, 7, 7}},
  };
  for (const Row& r : rows) {
    for (int16_t& e : t->zoomRuns) e = 7;
    t->zoomX = r.zoomX, t->targetX = r.targetX, t->width = r.width;
    t->targetFirstColumn = r.first, t->targetColumnCount = r.count, t->targetColumnStep = r.step;
    pxComputeZoomRuns(t.get());
    EXPECT_EQ(std::vector<int16_t>(t->zoomRuns, t->zoomRuns + r.runs.size()), r.runs) << r.zoomX;
  }
  // The table never grows past its 2,048 entries.
  t->zoomX = 0.0f, t->targetX = 0.0f, t->width = 5000;
  pxComputeZoomRuns(t.get());
  EXPECT_EQ(t->zoomRuns[0], 5000 - 0);
}

TEST_F(SpanDrivers, DrawLoopsSkipRowsThatAddNoFramebufferRow) {
  struct Row {
    float zoomY;
    int32_t height;
    std::vector<int64_t> sources;  // source row offsets of the rows run
    std::vector<float> ys;
  } rows[] = {
      {0.5f, 4, {100, 300}, {0.5f, 1.5f}},
      {0.25f, 3, {200}, {0.5f}},
      {1.0f, 3, {0, 100, 200}, {0.0f, 1.0f, 2.0f}},
      {2.0f, 2, {0, 100}, {0.0f, 2.0f}},
      // Downward: rows are counted rounded down, so 0 and -0.5 lie in
      // different rows and -0.5 and -1.0 in the same one.
      {-0.5f, 3, {0, 200}, {0.0f, -1.0f}},
  };
  for (const Row& r : rows) {
    gCalls.clear();
    t->store = recordStore, t->stageCount = 0, t->targetSurface = nullptr;
    t->srcAddress = memory, t->srcRowStride = 100, t->height = r.height, t->width = 1;
    t->targetY = 0.0f, t->zoomY = r.zoomY, t->zoomX = 1.0f;
    pxDrawSpans0(gc.get(), t.get());
    std::vector<int64_t> sources;
    std::vector<float> ys;
    for (const Call& c : gCalls) sources.push_back(c.offset), ys.push_back(c.y);
    EXPECT_EQ(sources, r.sources) << r.zoomY;
    EXPECT_EQ(ys, r.ys) << r.zoomY;
    EXPECT_EQ(t->srcAddress - memory, 100 * r.height) << r.zoomY;
  }
  // Into a locked surface every row runs, moving by the row step.
  gCalls.clear();
  uint8_t surface[4];
  t->targetSurface = surface, t->srcAddress = memory, t->height = 3, t->targetY = 5.0f, t->targetRowStep = -1;
  t->zoomY = 0.25f;
  pxDrawSpans0(gc.get(), t.get());
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[2].y, 3.0f);
  EXPECT_EQ(t->targetY, 2.0f);
}

TEST_F(SpanDrivers, ReadLoopsMoveBothSidesAndCountBands) {
  t->fetch = recordFetch, t->stageCount = 0;
  t->targetAddress = memory, t->targetRowStride = 64, t->srcY = 10.0f, t->srcYStep = -1, t->height = 3;
  pxReadSpans0(gc.get(), t.get());
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].offset, 0);
  EXPECT_EQ(gCalls[1].offset, 64);
  EXPECT_EQ(gCalls[2].offset, 128);
  EXPECT_EQ(gCalls[2].y, 8.0f);
  EXPECT_EQ(t->srcY, 7.0f);
  // With stages the fetch writes the span buffer and the last stage the
  // target; a block target of 6 rows runs two bands.
  gCalls.clear();
  t->stages[0] = t->stages[1] = t->stages[2] = recordStage;
  t->stageCount = 3, t->targetBlockRows = 4, t->height = 6;
  t->targetAddress = memory;
  pxReadSpansN(gc.get(), t.get());
  std::vector<std::string> order;
  for (const Call& c : gCalls) order.push_back(c.what + (c.offset >= 0 ? "@" + std::to_string(c.offset) : ""));
  EXPECT_EQ(order, (std::vector<std::string>{"fetch", "stage", "stage", "stage@0", "fetch", "stage", "stage", "stage@64"}));
}

TEST_F(SpanDrivers, DelayedReadPrimesAndFlushes) {
  // A 3 x 3 filter in a border mode: one priming and one flushing row.
  t->fetch = recordFetch, t->stages[0] = recordStage, t->stages[1] = recordStage, t->stageCount = 2;
  t->delayStage = 1, t->primeRows = 1, t->flushRows = 1;
  int marker;
  t->hasDelayStage = &marker;
  t->targetAddress = memory, t->targetRowStride = 16, t->srcY = 0.0f, t->srcYStep = 1, t->height = 5;
  pxReadSpansDelayed(gc.get(), t.get());
  int fetches = 0, writes = 0;
  std::vector<int> stagesPerRow(6, 0);
  for (const Call& c : gCalls) {
    if (c.what == "fetch") ++fetches;
    if (c.what == "stage") ++stagesPerRow[static_cast<int>(c.y)];
    if (c.what == "stage" && c.offset >= 0) ++writes;
  }
  EXPECT_EQ(fetches, 5);  // row 5 reads no source
  EXPECT_EQ(writes, 5);   // rows 1-5 each write one target row
  EXPECT_EQ(stagesPerRow, (std::vector<int>{2, 2, 2, 2, 2, 1}));  // the last row starts at the delay stage
  EXPECT_EQ(t->targetAddress - memory, 5 * 16);
  EXPECT_EQ(t->srcY, 6.0f);
  EXPECT_EQ(t->rowRing, nullptr);
}

TEST_F(SpanDrivers, DelayedDrawStoresOncePerFramebufferRow) {
  t->stages[0] = recordStage, t->stageCount = 1, t->delayStage = 0, t->primeRows = 1, t->flushRows = 1;
  int marker;
  t->hasDelayStage = &marker;
  t->store = recordStore;
  t->srcAddress = memory, t->srcRowStride = 10, t->height = 3, t->width = 1;
  t->targetY = 0.0f, t->zoomY = 1.0f, t->zoomX = 1.0f;
  pxDrawSpansDelayed(gc.get(), t.get());
  std::vector<float> ys;
  for (const Call& c : gCalls)
    if (c.what == "store") ys.push_back(c.y);
  // Rows 1-3 (the last a flushing row) each add a framebuffer row.
  EXPECT_EQ(ys, (std::vector<float>{0.0f, 1.0f, 2.0f}));
  EXPECT_EQ(t->srcAddress - memory, 40);  // the trailing row advances too
  // At zoom 0.5 only every other emitted row reaches a new framebuffer row.
  gCalls.clear();
  t->srcAddress = memory, t->targetY = 0.0f, t->zoomY = 0.5f, t->height = 4;
  pxDrawSpansDelayed(gc.get(), t.get());
  ys.clear();
  for (const Call& c : gCalls)
    if (c.what == "store") ys.push_back(c.y);
  EXPECT_EQ(ys, (std::vector<float>{0.5f, 1.5f}));
}

TEST_F(SpanDrivers, SpansWiderThanTheBuffersRunNothing) {
  std::memset(memory, 0xEE, sizeof memory);
  pxClearTransfer(t.get());
  pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 8193, 1, GL_RGBA);
  pxSetTargetMemory(t.get(), GL_RGBA, GL_UNSIGNED_BYTE, memory);
  t->targetAlignment = 1;
  pxComputeTargetAddressing(t.get());
  int reads = 0;
  static int* counter;
  counter = &reads;
  colorAccess.readSpan = [](GlContext*, SwColorBufferAccess*, int32_t, int32_t, void*, int32_t) { ++*counter; };
  pxReadPixels(1, t.get(), gc.get());
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(memory[0], 0xEE);
  // Nor a copy into a texture.
  pxClearTransfer(t.get());
  pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 8193, 1, GL_RGBA);
  pxSetTargetMemory(t.get(), GL_RGBA, GL_UNSIGNED_BYTE, memory);
  t->targetBaseFormat = GL_RGBA, t->targetAlignment = 1;
  pxComputeTargetAddressing(t.get());
  pxCopyPixelsToTexture(t.get(), gc.get());
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(memory[0], 0xEE);
}

// A 2 x 2 image drawn at zoom 2 through the whole draw path, then read back
// through the read path at zoom 1 as RGB bytes.
TEST_F(SpanDrivers, DrawThenReadASmallSurface) {
  const uint8_t image[16] = {51, 0, 0, 255, 102, 0, 0, 255, 153, 0, 0, 255, 204, 0, 0, 255};
  std::memcpy(memory, image, sizeof image);
  pxClearTransfer(t.get());
  pxSetSourceMemory(t.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, memory);
  t->srcAlignment = 1;
  pxComputeSourceAddressing(t.get());
  t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->clampAllowed = 1;
  gc->pixel.transfer.zoomX = 2.0f;
  t->zoomX = 2.0f, t->zoomY = 2.0f, t->targetX = 1.0f, t->targetY = 1.0f;
  t->targetFirstColumn = 1, t->targetColumnCount = 4, t->targetColumnStep = 1, t->targetRowStep = 1;
  t->targetRow = 1, t->targetRowsLeft = 4;
  pxDrawPixels(1, t.get(), gc.get());
  EXPECT_EQ(redGrid(6, 6), "......\n.AABB.\n.AABB.\n.CCDD.\n.CCDD.\n......\n");

  // Read rows 2 and 3 from column 1, four pixels wide, packed as RGB bytes.
  gc->pixel.transfer.zoomX = 1.0f;
  std::memset(memory, 0xEE, 64);
  pxClearTransfer(t.get());
  t->srcX = 1.0f, t->srcY = 2.0f, t->srcYStep = 1, t->width = 4, t->height = 2;
  t->srcFormat = GL_RGBA, t->srcType = GL_FLOAT, t->srcElementBytes = 4;
  pxSetTargetMemory(t.get(), GL_RGB, GL_UNSIGNED_BYTE, memory);
  t->targetAlignment = 1;
  pxComputeTargetAddressing(t.get());
  pxReadPixels(1, t.get(), gc.get());
  const std::vector<uint8_t> want = {51, 0, 0, 51, 0, 0, 102, 0, 0, 102, 0, 0,
                                     153, 0, 0, 153, 0, 0, 204, 0, 0, 204, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(memory, memory + 24), want);
  EXPECT_EQ(memory[24], 0xEE);
}

// glCopyPixels of rows 0-3 onto rows 1-4: copied upward row by row the
// first row would overwrite the second before it is read. The rasteriser's
// overlap set-up gives all rows to the second pass, which runs downward
// from the top row.
TEST_F(SpanDrivers, OverlappingCopyRunsTheOtherWay) {
  for (int y = 0; y < 4; ++y) color[y][0][2] = static_cast<uint8_t>(51 * (y + 1));
  EXPECT_EQ(redGrid(6, 1), "A\nB\nC\nD\n.\n.\n");
  auto setUp = [&] {
    pxClearTransfer(t.get());
    pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 1, 4, GL_RGBA);
    t->targetFormat = GL_RGBA, t->targetType = GL_FLOAT, t->clampAllowed = 1;
    t->zoomX = 1.0f, t->zoomY = 1.0f, t->targetX = 0.0f, t->targetY = 1.0f;
    t->targetFirstColumn = 0, t->targetColumnCount = 1, t->targetColumnStep = 1, t->targetRowStep = 1;
    t->targetRow = 1, t->targetRowsLeft = 4;
  };
  setUp();
  t->overlapping = 1;
  t->firstPassRows = 0, t->secondPassRows = 4;
  t->secondPassTargetY = 4.0f, t->secondPassSrcY = 3;
  // Count the rows read: exactly the four source rows.
  static int reads;
  reads = 0;
  colorAccess.readSpan = [](GlContext* g, SwColorBufferAccess* a, int32_t x, int32_t y, void* out, int32_t n) {
    ++reads;
    for (int32_t i = 0; i < n; ++i) a->readPixel(g, a, x + i, y, static_cast<float*>(out) + 4 * i);
  };
  pxCopyPixels(t.get(), gc.get());
  EXPECT_EQ(redGrid(6, 1), "A\nA\nB\nC\nD\n.\n");
  EXPECT_EQ(reads, 4);
  // The same split given to the first pass, which runs upward, smears.
  std::memset(color, 0, sizeof color);
  for (int y = 0; y < 4; ++y) color[y][0][2] = static_cast<uint8_t>(51 * (y + 1));
  setUp();
  t->overlapping = 1;
  t->firstPassRows = 4, t->secondPassRows = 0, t->firstPassTargetY = 1.0f, t->firstPassSrcY = 0;
  reads = 0;
  pxCopyPixels(t.get(), gc.get());
  EXPECT_EQ(redGrid(6, 1), "A\nA\nA\nA\nA\n.\n");
  EXPECT_EQ(reads, 4);
  // The same copy without the two passes smears the first row.
  std::memset(color, 0, sizeof color);
  for (int y = 0; y < 4; ++y) color[y][0][2] = static_cast<uint8_t>(51 * (y + 1));
  setUp();
  pxCopyPixels(t.get(), gc.get());
  EXPECT_EQ(redGrid(6, 1), "A\nA\nA\nA\nA\n.\n");
}

TEST_F(SpanDrivers, ListsWithoutTheirEndRunNothingAndTextureCopiesLock) {
  // GL_COLOR_INDEX has no fetch row: nothing is read or written.
  pxClearTransfer(t.get());
  pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 2, 2, GL_COLOR_INDEX);
  std::memset(memory, 0xEE, 16);
  pxSetTargetMemory(t.get(), GL_COLOR_INDEX, GL_UNSIGNED_BYTE, memory);
  pxComputeTargetAddressing(t.get());
  pxReadPixels(1, t.get(), gc.get());
  EXPECT_EQ(memory[0], 0xEE);
  // A copy into a texture reads the bound read colour buffer (the locks
  // are the rasteriser's; the texture-copy tests see them).
  pxClearTransfer(t.get());
  pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 2, 1, GL_RGBA);
  pxSetTargetMemory(t.get(), GL_RGBA, GL_UNSIGNED_BYTE, memory);
  t->targetBaseFormat = GL_RGBA, t->targetAlignment = 1;
  pxComputeTargetAddressing(t.get());
  color[0][0][2] = 255;
  pxCopyPixelsToTexture(t.get(), gc.get());
  EXPECT_EQ(memory[0], 255);
  EXPECT_EQ(memory[3], 0);  // the surface's alpha byte is 0
}

}  // namespace
}  // namespace zticd
