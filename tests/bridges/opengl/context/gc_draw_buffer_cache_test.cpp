// Where a new context draws (the single-buffered flag, the first draw
// buffer, the raster position), when the vertex cache may serve the draw
// buffer chosen, and the end of a split primitive.
#include <functional>

#include "gc_test_support.h"
#include "glcore/split_primitive.h"
#include "glcore/state_neighbours.h"

namespace zticd_test {
namespace {

using namespace zticd;

class DrawBufferCacheTest : public GlContextTest {
 protected:
  GlContext* currentContext(uint32_t doubleBuffer, uint32_t aux = 0) {
    visual_.doubleBuffer = doubleBuffer;
    visual_.auxBuffers = aux;
    draw_.visual = visual_;
    GlContext* gc = create();
    EXPECT_NE(gc, nullptr);
    if (gc) EXPECT_EQ(bindAndMakeCurrent(gc), 1);
    return gc;
  }
};

TEST_F(DrawBufferCacheTest, NewContextDrawsWhereItsVisualSays) {
  const struct {
    uint32_t doubleBuffer;
    uint32_t flags;         // bit 0x80: single-buffered
    uint32_t drawBuffer;    // the glDrawBuffer value
    uint32_t effective;     // effective draw buffer 0
    uint8_t cacheUse;
  } cases[] = {
      {1, 0x00, 0x0405, 0x0402, 1},
      {0, 0x80, 0x0404, 0x0400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doubleBuffer);
    GlContext* gc = currentContext(c.doubleBuffer);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->flags & 0x80u, c.flags);
    EXPECT_EQ(gc->drawBuffer, c.drawBuffer);
    EXPECT_EQ(gc->fragment.drawBuffers[0], c.effective);
    EXPECT_EQ(gc->batch.vertexCacheUse[0], c.cacheUse);
    EXPECT_EQ(gc->batch.vertexCacheUse[1], c.cacheUse);
    const RasterPosition& r = gc->rasterPos;
    const float origin[4] = {0, 0, 0, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(std::memcmp(r.clipPosition, origin, 16), 0);
    // Window y 0 is stored from the top of the 480-pixel y-inverted drawable.
    const float storedOrigin[4] = {0, 480.0f, 0, 1.0f};
    EXPECT_EQ(std::memcmp(r.windowPosition, storedOrigin, 16), 0);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.distance, 1.0f);
    EXPECT_EQ(std::memcmp(r.color, white, 16), 0);
    EXPECT_EQ(std::memcmp(r.secondaryColor, origin, 16), 0);
    for (int set = 0; set < 8; ++set) EXPECT_EQ(std::memcmp(r.texCoords[set], origin, 16), 0) << set;
  }
}

TEST_F(DrawBufferCacheTest, CacheServesOnlyBackAndAuxiliaryBuffersOfTheWindow) {
  GlContext* gc = currentContext(1, 1);
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(gc->batch.vertexCacheAllowed, 1);
  const GLenum backAndAux[2] = {GL_BACK_LEFT, GL_AUX0};
  const GLenum frontLeft[1] = {GL_FRONT_LEFT};
  const struct {
    const char* what;
    std::function<void()> call;
    uint8_t use;
  } cases[] = {
      {"front", [] { imDrawBuffer(GL_FRONT); }, 0},
      {"back", [] { imDrawBuffer(GL_BACK); }, 1},
      {"front left", [] { imDrawBuffer(GL_FRONT_LEFT); }, 0},
      {"auxiliary", [] { imDrawBuffer(GL_AUX0); }, 1},
      {"list of front left", [&frontLeft] { imDrawBuffers(1, frontLeft); }, 0},
      {"list of back left and aux", [&backAndAux] { imDrawBuffers(2, backAndAux); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gc->batch.vertexCacheUse[0] = gc->batch.vertexCacheUse[1] = 0x55;
    c.call();
    EXPECT_EQ(gc->errorLatch, 0u);
    EXPECT_EQ(gc->batch.vertexCacheUse[0], c.use);
    EXPECT_EQ(gc->batch.vertexCacheUse[1], c.use);
  }
  // Back buffer, but a list compiled or executed, an application read
  // framebuffer, or a cache no longer allowed: not used.
  const struct {
    const char* what;
    uint32_t GlContext::*word;
  } blockers[] = {
      {"list compiled", &GlContext::listMode},
      {"list executed", &GlContext::listCallDepth},
      {"read framebuffer", &GlContext::readFramebufferName},
  };
  for (const auto& b : blockers) {
    SCOPED_TRACE(b.what);
    imDrawBuffer(GL_FRONT);
    gc->*b.word = 1;
    imDrawBuffer(GL_BACK);
    EXPECT_EQ(gc->batch.vertexCacheUse[0], 0);
    gc->*b.word = 0;
  }
  imDrawBuffer(GL_FRONT);
  gc->batch.vertexCacheAllowed = 0;
  imDrawBuffer(GL_BACK);
  EXPECT_EQ(gc->batch.vertexCacheUse[0], 0);
  EXPECT_EQ(gc->batch.vertexCacheUse[1], 0);
  // A refused change leaves the flags alone.
  gc->batch.vertexCacheAllowed = 1;
  gc->batch.vertexCacheUse[0] = 0x55;
  imDrawBuffer(GL_BACK_RIGHT);  // mono visual
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->batch.vertexCacheUse[0], 0x55);
  gc->errorLatch = 0;
}

int gSavedEndCalls = 0;
void savedEnd() { ++gSavedEndCalls; }

TEST_F(DrawBufferCacheTest, SplitPrimitiveEndPutsGlEndBackAndLeavesBegin) {
  GlContext* gc = currentContext(1);
  ASSERT_NE(gc, nullptr);
  struct Case {
    const char* what;
    uint8_t layoutFixed;
    uint32_t listMode;
    uint64_t layoutAfter;
    uint32_t attributesAfter;
    uint32_t offsetAfter;
  };
  // Layout bits 0, 2 and 4 hold attributes 0 and 3; a fixed layout holds the
  // attributes the primitive must carry.
  const Case cases[] = {
      {"plain", 0, 0, 0x15, 0x9, gcDispatchOffset(kDispatchA)},
      {"fixed layout", 1, 0, 0x3, 0x1234, gcDispatchOffset(kDispatchA)},
      {"compiling", 0, 1, 0x15, 0x9, gcDispatchOffset(kDispatchCompile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Inside glBegin/glEnd with a split primitive: the End slot of the
    // in-Begin copy holds the split end, the replaced entry is saved.
    gc->batch.DeferredMode = kDeferredInBegin;
    gc->listMode = c.listMode;
    gcSetActiveDispatch(gc, c.listMode ? kDispatchCompile : kDispatchB);
    gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchB);
    gc->dispatch[kDispatchB].slots[kGlSlotEnd] = reinterpret_cast<GlProc>(&gcEndAfterBatchFlush);
    gc->savedEndEntry = &savedEnd;
    gc->batch.layoutFixed = c.layoutFixed;
    gc->batch.layoutMask = 0x3;
    gc->batch.primitiveLayout = 0x15;
    gc->batch.completeMask = 0x1234;
    gc->batch.primitiveFirst = 7;  // a batch start sets it back to 0
    // A latched colour that the last-vertex copy makes current.
    gc->batch.pendingStateFlags = kGcPendingCurrentColor;
    const float latched[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    std::memcpy(gc->batch.pendingColor, latched, sizeof latched);
    gc->currentColor[0] = 0.0f;
    const int32_t flushes = gcStateNeighbourCalls.flushPrimitiveBatch;

    gcEndAfterBatchFlush();

    EXPECT_EQ(gcStateNeighbourCalls.flushPrimitiveBatch, flushes + 1);
    EXPECT_EQ(gc->batch.attributeMask, c.attributesAfter);
    EXPECT_EQ(std::memcmp(gc->currentColor, latched, sizeof latched), 0);
    EXPECT_EQ(gc->batch.pendingStateFlags, 0u);
    EXPECT_EQ(gc->batch.primitiveFirst, 0u);
    EXPECT_EQ(gc->batch.layoutMask, c.layoutAfter);
    EXPECT_EQ(gc->dispatch[kDispatchB].slots[kGlSlotEnd], reinterpret_cast<GlProc>(&savedEnd));
    EXPECT_EQ(gc->savedEndEntry, nullptr);
    EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);
    EXPECT_EQ(gc->activeDispatchOffset, c.offsetAfter);
    EXPECT_EQ(gSavedEndCalls, 0) << "the saved entry is put back, not called";
  }
  gc->listMode = 0;
  gcSetActiveDispatch(gc, kDispatchA);
}

}  // namespace
}  // namespace zticd_test
