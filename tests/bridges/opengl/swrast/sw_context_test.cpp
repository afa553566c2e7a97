// The software rasteriser's context and hook table: the slots, the context
// and work area it makes, the draw road through the hook table while the
// active procedures point at it (locks, validation, the primitive choice),
// the lifecycle hooks and a make-current whose allocations fail.
#include <string>

#include "glcore/dirty_state.h"
#include "glcore/pixel_ops.h"
#include "sw_test_support.h"
#include "swrast/sw_line.h"
#include "swrast/sw_pixel_rect.h"
#include "swrast/sw_primitives.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {
namespace {

class SwHooks : public SwFixture {};

TEST_F(SwHooks, TheHookTableHoldsItsRoutinesInSlotOrder) {
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  struct Row {
    int slot;
    const void* routine;
  };
  const Row rows[] = {
      {0, reinterpret_cast<const void*>(swMakeCurrent)},
      {1, reinterpret_cast<const void*>(swLoseCurrent)},
      {2, reinterpret_cast<const void*>(swDestroyHook)},
      {3, nullptr},
      {4, nullptr},
      {5, reinterpret_cast<const void*>(swDrawPending)},
      {6, nullptr},
      {7, reinterpret_cast<const void*>(swDrawPixels)},
      {8, reinterpret_cast<const void*>(swReadPixels)},
      {9, reinterpret_cast<const void*>(swCopyPixels)},
      {10, reinterpret_cast<const void*>(swBitmap)},
      {11, reinterpret_cast<const void*>(swRasterPos)},
      {12, reinterpret_cast<const void*>(swUpdateDrawableBuffers)},
      {13, nullptr},
      {14, nullptr},
      {15, nullptr},
      {16, nullptr},
      {17, reinterpret_cast<const void*>(swVisualChanged)},
      {18, nullptr},
      {19, reinterpret_cast<const void*>(swDraw)},
      {20, nullptr},
  };
  void* slots[21];
  static_assert(sizeof slots == sizeof(SwHookTable));
  std::memcpy(slots, &gc->swHooks, sizeof slots);
  for (const Row& row : rows) EXPECT_EQ(slots[row.slot], row.routine) << "slot " << row.slot;
  EXPECT_EQ(gc->swHooks.loseCurrent(gc.get(), 1), 1);
}

TEST_F(SwHooks, CreationMakesTheContextAndWorkAreaItsHooksUse) {
  colorVisual(16, 0xF800, 0x07E0, 0x001F, 0, 0);
  device->visual.haveDepth = 1;
  device->visual.depthBits = 24;
  install();
  SwWorkArea* wa = gc->swWorkArea;
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(sw->workArea, wa);
  EXPECT_EQ(wa->clipOutputVertices, wa->vertexArea);
  EXPECT_EQ(wa->clipOutputIndices, wa->indexArea);
  EXPECT_EQ(wa->clipOutputEdgeFlags, wa->edgeFlagArea);
  EXPECT_EQ(sizeof wa->vertexArea, 262144u);
  EXPECT_EQ(sizeof wa->indexArea, 3276u * 4);
  EXPECT_EQ(sizeof wa->edgeFlagArea, 3276u);
  EXPECT_NE(sw->workBuffer[0], nullptr);
  EXPECT_NE(sw->workBuffer[1], nullptr);
  EXPECT_NE(sw->spanMask, nullptr);
  sw->workBuffer[0][32768 / 4 - 1] = sw->workBuffer[1][32768 / 4 - 1] = 1.0f;  // the last float of each
  sw->spanMask[256 / 4 - 1] = 1;
  EXPECT_EQ(sw->alphaTableSize, 256);
  EXPECT_EQ(sw->pixelBias0, 0.0f);
  EXPECT_EQ(sw->pixelBiasHalf, 0.5f);
  EXPECT_EQ(sw->shadeRasterFragment, swShadeRasterFragment);
  // Scales from the 5-6-5 front buffer without alpha and the 24-bit depth.
  EXPECT_EQ(sw->alphaTableScale, 1.0f);
  EXPECT_EQ(sw->redScale, 31.0f);
  EXPECT_EQ(sw->greenScale, 63.0f);
  EXPECT_EQ(sw->blueScale, 31.0f);
  EXPECT_EQ(sw->alphaScale, 255.0f);
  EXPECT_EQ(sw->depthScale, 4294967040.0f);
  EXPECT_EQ(sw->drawBuffer, swColorObject(device.get(), 0));
  EXPECT_EQ(sw->readBuffer, swColorObject(device.get(), 0));

  EXPECT_EQ(gc->swHooks.destroyContext(gc.get()), 1);
  EXPECT_EQ(gc->swContext, nullptr);
  EXPECT_EQ(gc->swHooks.destroyContext(gc.get()), 1) << "a second destroy finds nothing to free";
}

// The back end's part of a software draw: switch the active procedures to
// the hook table, call the draw slot, then the pending-draw slot through
// them, and switch back.
TEST_F(SwHooks, ADrawThroughTheActiveProceduresValidatesLocksAndUnlocksInPairs) {
  windowVisual(24, false, 1);
  install();
  using Events = std::vector<SwLockEvent>;
  struct Row {
    const char* what;
    uint32_t renderMode, drawBuffer;
    uint8_t depth, stencil;
    uint32_t framebuffer;
    uint32_t allClipped;  // the clip code of the batch's one vertex
    bool bound;
    Events events;
  };
  const Row rows[] = {
      {"colour only", GL_RENDER, GL_BACK, 0, 0, 0, 0, true,
       {{true, 2, GL_COLOR_INDEX}, {false, 2, 0}}},
      {"depth and stencil", GL_RENDER, GL_BACK, 1, 1, 0, 0, true,
       {{true, 2, GL_COLOR_INDEX},
        {true, 9, GL_DEPTH_COMPONENT},
        {true, 10, GL_STENCIL_INDEX},
        {false, 2, 0},
        {false, 9, 0},
        {false, 10, 0}}},
      {"GL_LEFT with depth and stencil: the front each time", GL_RENDER, GL_LEFT, 1, 1, 0, 0,
       true,
       {{true, 2, GL_COLOR_INDEX},
        {true, 0, GL_COLOR_INDEX},
        {true, 9, GL_DEPTH_COMPONENT},
        {true, 0, GL_COLOR_INDEX},
        {true, 10, GL_STENCIL_INDEX},
        {true, 0, GL_COLOR_INDEX},
        {false, 2, 0},
        {false, 0, 0},
        {false, 9, 0},
        {false, 0, 0},
        {false, 10, 0},
        {false, 0, 0}}},
      {"selection locks nothing", GL_SELECT, GL_BACK, 1, 1, 0, 0, true, {}},
      {"feedback locks nothing", GL_FEEDBACK, GL_BACK, 0, 0, 0, 0, true, {}},
      {"wholly clipped out", GL_RENDER, GL_BACK, 1, 0, 0, 1, true, {}},
      // No validation: the lock mask of the row before (depth) stays.
      {"a framebuffer object bound", GL_RENDER, GL_BACK, 0, 0, 5, 0, false,
       {{true, 2, GL_COLOR_INDEX}, {true, 9, GL_DEPTH_COMPONENT}, {false, 2, 0}, {false, 9, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    gc->renderMode = row.renderMode;
    gc->drawBuffer = row.drawBuffer;
    gc->enables.depthTest = row.depth;
    gc->enables.stencilTest = row.stencil;
    gc->drawFramebufferName = row.framebuffer;
    // The back end's batch: one vertex, which draws no triangle.
    static const float kVertex[4] = {1, 1, 0.5f, 1};
    const uint32_t code = row.allClipped;
    gc->swInput = {};
    gc->swInput.vertices = reinterpret_cast<uint8_t*>(const_cast<float*>(kVertex));
    gc->swInput.clipCodes = const_cast<uint32_t*>(&code);
    gc->swInput.count = 1, gc->swInput.stride = 16, gc->swInput.layoutFlags = 0x4;
    gc->swInput.clipAnd = gc->swInput.clipOr = code;
    gc->swInput.ready = 1;
    sw->vertexCount = 0;
    sw->allClippedOut = 0;
    gcDirtyMark(gc->dirty.sw, 1, 0x8000 | 0x800000);
    gcDirtyMark(gc->dirty.sw, 7, 0x1);
    gc->deviceProcs = &gc->hw.device;

    gc->deviceProcs = &gc->swHooks;
    swStubCalls = {};
    events.clear();
    gc->deviceProcs->prepareDraw(gc.get(), GL_TRIANGLES);
    // What the validation did shows in the lock mask; a bound framebuffer
    // object skips it, so the record stays set.
    EXPECT_EQ(sw->vertexCount == 1 || sw->allClippedOut != 0, row.bound) << "the batch was bound";
    EXPECT_EQ(gc->dirty.sw.words[0] != 0, row.framebuffer != 0);
    gc->deviceProcs->drawEncoder(gc.get());
    gc->deviceProcs = &gc->hw.device;
    if (row.framebuffer) EXPECT_EQ(sw->drawPrimitive, nopArgBytes0) << "nothing is drawn into the object";
    else if (row.allClipped) EXPECT_EQ(sw->drawPrimitive, nopArgBytes4) << "wholly outside a plane";
    else EXPECT_EQ(sw->drawPrimitive, swPrimitiveTable[4]);
    EXPECT_EQ(events, row.events);
    gcClearDirty(gc->dirty);
  }
}

TEST_F(SwHooks, ADrawNeedingClippingStartsTheClipOutputAgain) {
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  SwWorkArea* wa = sw->workArea;
  wa->clipOutputVertices += 64;
  wa->clipOutputIndices += 3;
  wa->clipOutputEdgeFlags += 3;
  sw->anyClipped = 0;
  swDrawPending(gc.get());
  EXPECT_EQ(wa->clipOutputIndices, wa->indexArea + 3) << "no clipping: left alone";
  sw->anyClipped = 1;
  swDrawPending(gc.get());
  EXPECT_EQ(wa->clipOutputVertices, wa->vertexArea);
  EXPECT_EQ(wa->clipOutputIndices, wa->indexArea);
  EXPECT_EQ(wa->clipOutputEdgeFlags, wa->edgeFlagArea);
}

TEST_F(SwHooks, TheRasterPositionValidatesFirstAndSetsThePositionFromTheBatch) {
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  gcDirtyMark(gc->dirty.sw, 2, 0x1);  // fog colour: everything is chosen again
  swStubCalls = {};
  // The texture chooser clears the slot of a unit without a texture.
  gc->swContext->texUnitRoutine[0] = swTexSampleMipmap;
  gc->swHooks.spare1(gc.get(), 0);
  std::vector<const char*> calls = stubCalls();
  EXPECT_EQ(gc->swContext->texUnitRoutine[0], nullptr) << "validated";
  EXPECT_TRUE(calls.empty()) << "no batch: no raster position";
  EXPECT_EQ(gc->swContext->lineRoutine, &swLine);
  EXPECT_EQ(gc->dirty.sw.words[0], 0u);
  // With the back end's vertex bound, the position is set from it.
  static const float kVertex[4] = {1, 1, 0.5f, 1};
  static uint32_t code = 0;
  gc->swInput.vertices = reinterpret_cast<uint8_t*>(const_cast<float*>(kVertex));
  gc->swInput.clipCodes = &code;
  gc->swInput.count = 1, gc->swInput.stride = 16, gc->swInput.layoutFlags = 0x4;
  gc->swInput.ready = 1;
  gc->swInput.clipAnd = gc->swInput.clipOr = 0;
  swStubCalls = {};
  gc->rasterPos.valid = 0;
  gc->swHooks.spare1(gc.get(), 0);
  EXPECT_TRUE(stubCalls().empty());
  EXPECT_EQ(sw->vertexCount, 1u);
  EXPECT_EQ(gc->rasterPos.valid, 1);
  EXPECT_EQ(gc->rasterPos.windowPosition[0], 1.0f);
  EXPECT_EQ(gc->rasterPos.windowPosition[2], 0.5f);
  EXPECT_EQ(gc->rasterPos.clipW, 1.0f);
  // A vertex outside a clip plane leaves the position invalid.
  code = 0x4;
  gc->swInput.clipAnd = gc->swInput.clipOr = 0x4;
  gc->swHooks.spare1(gc.get(), 0);
  EXPECT_EQ(gc->rasterPos.valid, 0);
  EXPECT_EQ(gc->rasterPos.windowPosition[0], 1.0f) << "nothing else changes";
}

TEST_F(SwHooks, DrawableChangesRefreshTheAccessObjects) {
  device->visual.doubleBuffer = 1;
  device->visual.haveDepth = 1;
  device->visual.depthBits = 16;
  colorVisual(16, 0xF800, 0x07E0, 0x001F, 0, 0);
  surface(kSurfBackLeft, 16);
  surface(kSurfDepth, 16);
  install();
  // The back end resizes its surfaces; the attach hook copies the records.
  device->surfaceBuffers[kSurfFrontLeft].width = 7;
  device->surfaceBuffers[kSurfBackLeft].height = 5;
  device->surfaceBuffers[kSurfDepth].width = 9;
  device->surfaceBuffers[kSurfPbufferFront].width = 6;
  gc->swHooks.attachDrawable(gc.get());
  EXPECT_EQ(swColorObject(device.get(), 8)->width, 6) << "the offscreen colour buffer always";
  EXPECT_EQ(swColorObject(device.get(), 0)->width, 7);
  EXPECT_EQ(swColorObject(device.get(), 0)->bytesPerPixel, 2);
  EXPECT_EQ(swColorObject(device.get(), 0)->bitsPerPixel, 16);
  EXPECT_EQ(swColorObject(device.get(), 2)->height, 5);
  EXPECT_EQ(swDepthObject(device.get())->width, 9);
  // A new pixel format: every object again from the visual, new scales and
  // the pixel path's index tables.
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0);
  swStubCalls = {};
  gc->swHooks.enumWindowMonitors(gc.get());
  EXPECT_EQ(swColorObject(device.get(), 0)->redMax, 255);
  EXPECT_EQ(swColorObject(device.get(), 2)->alphaShift, 24);
  EXPECT_EQ(sw->alphaScale, 255.0f);
  EXPECT_EQ(sw->greenScale, 255.0f);
  ASSERT_EQ(swStubCalls.count, 1);
  EXPECT_EQ(std::string(swStubCalls.names[0]), "pxRebuildIndexTables");
  // The pixel path's records lie in the software context: its destruction
  // leaves the GL context pointing at none of them.
  EXPECT_EQ(gc->drawBufferRecord, &sw->drawBuffersRecord);
  EXPECT_EQ(gc->readBufferRecord, &sw->readBuffersRecord);
  EXPECT_EQ(gc->swHooks.destroyContext(gc.get()), 1);
  EXPECT_EQ(gc->drawBufferRecord, nullptr);
  EXPECT_EQ(gc->readBufferRecord, nullptr);
}

TEST_F(SwHooks, AccessObjectsAreMadeOncePerDrawableAcrossMakeCurrents) {
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  install();
  auto second = std::make_unique<DrawableDevice>();
  second->services = device->services;
  second->visual = device->visual;
  gc->drawDevice = gc->readDevice = second.get();
  ASSERT_EQ(gc->swHooks.makeCurrent(gc.get()), 1);
  void* secondFront = second->swObjects[0];
  EXPECT_NE(secondFront, nullptr);
  EXPECT_EQ(sw->drawBuffer, secondFront);
  void* firstFront = device->swObjects[0];
  gc->drawDevice = gc->readDevice = device.get();
  ASSERT_EQ(gc->swHooks.makeCurrent(gc.get()), 1);
  EXPECT_EQ(device->swObjects[0], firstFront);
  EXPECT_EQ(sw->drawBuffer, firstFront);
  swFreeBufferObjects(second.get());
  swReleaseDrawable(second.get());
}

// A drawable without colour bits (the stand-in drawable of a context made
// current without one) or without an allocator gets no access objects; the
// make-current succeeds and software operations find no buffer.
TEST_F(SwHooks, DrawablesWithoutColourBitsOrAllocatorGetNoAccessObjects) {
  struct Row {
    const char* what;
    uint32_t colorBits;
    bool allocator;
  };
  const Row rows[] = {{"no colour bits", 0, true}, {"no allocator", 32, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
    device->visual.colorBits = row.colorBits;
    if (!row.allocator) device->services = DrawableServices{};
    install();
    EXPECT_EQ(device->swMarker, nullptr);
    EXPECT_EQ(sw->drawBuffer, nullptr);
    events.clear();
    swDrawPending(gc.get());
    EXPECT_TRUE(events.empty());
    uninstall();
  }
}

// The context's allocator fails at its n-th call: creation reports the
// failure and frees what it made (the sanitiser sees any block left).
int32_t gcFailAt = 0;
int32_t gcAllocCalls = 0;

TEST_F(SwHooks, ContextCreationReportsFailedAllocations) {
  gc->services.alloc = [](GlContext*, uint32_t bytes) {
    return ++gcAllocCalls == gcFailAt ? nullptr : std::calloc(1, bytes);
  };
  gc->services.calloc = [](GlContext*, uint32_t count, uint32_t size) {
    return ++gcAllocCalls == gcFailAt ? nullptr : std::calloc(count, size);
  };
  gcFailAt = 1, gcAllocCalls = 0;
  EXPECT_EQ(swCreateWorkArea(gc.get()), 0);
  EXPECT_EQ(gc->swWorkArea, nullptr);
  gcFailAt = 0;
  ASSERT_EQ(swCreateWorkArea(gc.get()), 1);
  // The context, then its two work buffers and the span mask.
  for (int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    gcFailAt = n, gcAllocCalls = 0;
    EXPECT_EQ(swInstallHooks(gc.get()), 0);
    EXPECT_EQ(gc->swContext, nullptr);
  }
  gcFailAt = 0, gcAllocCalls = 0;
  EXPECT_EQ(swInstallHooks(gc.get()), 1);
  EXPECT_EQ(gcAllocCalls, 4);
}

// The drawable's allocator fails at its n-th call: the make-current fails,
// nothing stays allocated, and a later make-current tries again.
int32_t failAt = 0;
int32_t allocCalls = 0;
void* failingAlloc(uint32_t bytes) { return ++allocCalls == failAt ? nullptr : std::calloc(1, bytes); }
void* failingCalloc(uint32_t count, uint32_t size) {
  return ++allocCalls == failAt ? nullptr : std::calloc(count, size);
}

TEST_F(SwHooks, AMakeCurrentWhoseAllocationsFailFailsAndLeavesNothingBehind) {
  device->visual.doubleBuffer = 1;
  device->visual.haveDepth = 1;
  device->visual.depthBits = 24;
  device->visual.haveStencil = 1;
  device->visual.extraColorBuffer = 1;
  colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
  ASSERT_EQ(swCreateWorkArea(gc.get()), 1);
  ASSERT_EQ(swInstallHooks(gc.get()), 1);
  gc->drawDevice = gc->readDevice = device.get();
  device->services.alloc = failingAlloc;
  device->services.calloc = failingCalloc;
  // Calls: the marker, front, offscreen, back, depth, stencil, extra colour.
  for (int32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    failAt = n, allocCalls = 0;
    EXPECT_EQ(gc->swHooks.makeCurrent(gc.get()), 0);
    EXPECT_EQ(device->swMarker, nullptr);
    for (void* o : device->swObjects) EXPECT_EQ(o, nullptr);
  }
  failAt = 0, allocCalls = 0;
  EXPECT_EQ(gc->swHooks.makeCurrent(gc.get()), 1);
  EXPECT_EQ(allocCalls, 7);
  EXPECT_NE(gc->swContext->drawBuffer, nullptr);
}

}  // namespace
}  // namespace zticd
