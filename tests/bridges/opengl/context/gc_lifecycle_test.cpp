// Creation and destruction of GL contexts: every allocation may fail without
// leaking, the vertex-cache decision and its budget, the error latch, and the
// back end's refusal to destroy.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gc_test_support.h"
#include "glcore/dirty_state.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST_F(GlContextTest, FailureAtEachAllocationLeavesNothingAllocated) {
  // Fail the 1st, 2nd, ... heap allocation of a creation until one succeeds.
  int allocations = 0;
  for (uint32_t n = 1; n < 1600; ++n) {
    ztplat::win32FailHeapAlloc(n);
    GlContext* gc = gcCreate(&template_, &visual_);
    ztplat::win32FailHeapAlloc(0);
    if (!gc) {
      EXPECT_EQ(gLiveBlocks, 0) << "failure at allocation " << n;
      continue;
    }
    // The context buffer and the two attribute stacks are the allocations
    // whose failure does not fail creation: the context records
    // GL_OUT_OF_MEMORY instead.
    if (!gc->contextBuffer || !gc->attribStack.base || !gc->clientAttribStack.base) {
      EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
      EXPECT_EQ(gc->procs.destroy(gc), 1);
      EXPECT_EQ(gLiveBlocks, 0);
      continue;
    }
    EXPECT_GT(gLiveBlocks, 0);
    EXPECT_EQ(gc->procs.destroy(gc), 1);
    EXPECT_EQ(gLiveBlocks, 0);
    allocations = static_cast<int>(n) - 1;
    break;
  }
  // The record, feedback/selection, 12 name tables with the direct arrays
  // of 9, 27 matrix stacks, the 18 evaluator control-point arrays, attribute
  // stack, context buffer, the 10 pixel maps and 5 pixel lookup tables, client
  // attribute stack, work
  // area, software context with its two work buffers and span mask, and
  // extension string: 92; the texture module's
  // embedded objects: 8 default and 8 proxy face arrays, their 2 x 523 level
  // arrays (1D, 2D, 3D, rectangle and buffer 1 each, cube map 6, the two
  // array kinds 256 each) and the 8 x 48 unit nodes of the default objects.
  EXPECT_EQ(allocations, 92 + 16 + 2 * 523 + 8 * 48);
}

TEST_F(GlContextTest, NewContextHasItsDefaultsAndAllStateDirty) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->flags & kGcFlagNoMakeCurrentYet, kGcFlagNoMakeCurrentYet);
  EXPECT_EQ(gc->lastOwnerSlot[0], -1);
  EXPECT_EQ(gc->lastOwnerSlot[1], -1);
  EXPECT_EQ(gc->renderMode, static_cast<uint32_t>(GL_RENDER));
  EXPECT_EQ(gc->currentColor[3], 1.0f);
  EXPECT_EQ(gc->depthFunc, static_cast<uint32_t>(GL_LESS));
  EXPECT_EQ(gc->fogCoordSource, 0x8452u);
  EXPECT_EQ(gc->lineStipplePattern, 0xFFFF);
  EXPECT_EQ(gc->hints[6], static_cast<uint32_t>(GL_DONT_CARE));
  EXPECT_EQ(gc->batch.frameNumber, 1u);
  EXPECT_EQ(gc->dirty.gl.words[1], 0xFFFFFFFFu);
  EXPECT_EQ(gc->dirty.gl.words[6], 0x3Fu | (0x3Fu << 16));  // six clip planes
  EXPECT_TRUE(gcDirtySummaryConsistent(gc->dirty));
  EXPECT_EQ(gc->deviceProcs, &gc->hw.device);
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  EXPECT_EQ(gc->procs.makeCurrent, &gcMakeCurrent);
  EXPECT_EQ(gc->procs.lookupSharedRenderbuffer, &gcLookupSharedRenderbuffer);
}

TEST_F(GlContextTest, ExtensionStringCountsItsNames) {
  gcExtensionTable[kExt_GL_ARB_multitexture].enabled = 1;
  gcExtensionTable[kExt_GL_ARB_point_sprite].enabled = 1;
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  std::string text = gc->limits.extensionString;
  uint32_t names = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++names;
  EXPECT_EQ(gc->limits.extensionCount, names);
  EXPECT_NE(text.find("GL_ARB_multitexture "), std::string::npos);
  EXPECT_EQ(text.back(), ' ');
  gcExtensionTable[kExt_GL_ARB_multitexture].enabled = 0;
  gcExtensionTable[kExt_GL_ARB_point_sprite].enabled = 0;
}

TEST_F(GlContextTest, VertexCacheDecisionAndBudget) {
  struct Case {
    uint32_t videoMemory;
    uint32_t doubleBuffer;
    uint32_t disableSetting;
    uint8_t cacheOn;
    uint32_t budget;  // 0xDEAD: left as it was
  };
  const Case cases[] = {
      {0x8000000, 1, 0, 1, 0x3C00000},    // 128 MB
      {0x10000000, 1, 0, 1, 0x20000000},  // 256 MB
      {0x7FFFFFF, 1, 0, 0, 0xDEAD},       // below 128 MB
      {0x10000000, 0, 0, 0, 0xDEAD},      // single-buffered
      {0x10000000, 1, 1, 0, 0xDEAD},      // the setting turns it off
      {0x80000000, 1, 0, 1, 0xFFFFFFFF},  // 2 GB: held at the largest word
  };
  for (const Case& c : cases) {
    adapter_.videoMemorySize = c.videoMemory;
    adapter_.vertexCacheBudget = 0xDEAD;
    visual_.doubleBuffer = c.doubleBuffer;
    hwDisableVertexCaching = c.disableSetting;
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    SCOPED_TRACE(c.videoMemory);
    EXPECT_EQ(gc->batch.vertexCacheOn, c.cacheOn);
    EXPECT_EQ(gc->batch.vertexCacheAllowed, c.cacheOn);
    EXPECT_EQ(gc->batch.vertexCacheReplay, c.cacheOn);
    EXPECT_EQ(adapter_.vertexCacheBudget, c.budget);
  }
}

uint32_t gAdapterInfo;
void reportAdapterInfo(GlContext*, uint32_t* info) { info[0] = gAdapterInfo; }
int32_t installInfo(GlContext* gc) {
  gc->hw.getAdapterInfo = reportAdapterInfo;
  return 1;
}

TEST_F(GlContextTest, AdapterInformationTurnsCacheOrReplayOff) {
  adapter_.contextOps.createContext = installInfo;
  gAdapterInfo = kHwInfoCacheOff;
  GlContext* off = create();
  EXPECT_EQ(off->batch.vertexCacheOn, 0);
  EXPECT_EQ(off->batch.vertexCacheAllowed, 0);
  EXPECT_EQ(off->batch.vertexCacheReplay, 1);
  EXPECT_EQ(off->dispatch[kDispatchA].slots[kGlSlotBegin], reinterpret_cast<GlProc>(&imBegin));
  gAdapterInfo = kHwInfoNoCacheReplay;
  GlContext* noReplay = create();
  EXPECT_EQ(noReplay->batch.vertexCacheOn, 1);
  EXPECT_EQ(noReplay->batch.vertexCacheReplay, 0);
}

TEST_F(GlContextTest, ErrorLatchKeepsTheFirstError) {
  GlContext* gc = create();
  ztCurrentTeb.glContext = gc;
  gcSetError(GL_INVALID_ENUM);
  gcSetError(GL_INVALID_VALUE);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_ENUM));
  gc->errorLatch = 0;  // what glGetError does when it reads the latch
  gcSetError(GL_INVALID_OPERATION);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The entry pattern: inside glBegin/glEnd a setter records the error and
  // flushes nothing.
  gc->errorLatch = 0;
  gc->batch.DeferredMode = kDeferredInBegin;
  EXPECT_FALSE(gcOutsideBegin(gc));
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc->batch.DeferredMode = kDeferredListBatch;
  EXPECT_TRUE(gcOutsideBegin(gc));
  gcFlushDeferred(gc);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, 1);
  EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);
}

std::vector<std::string> gWarnings;
void captureWarning(GlContext*, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gWarnings.push_back(text);
}

// While the driver's error log is on, every error a call raises goes to the
// context's warning service by name, also one the latch does not keep; with
// the log off nothing is written, and the latch behaves the same either way.
TEST_F(GlContextTest, RaisedErrorsAreWrittenToTheLogByNameWhileItIsOn) {
  template_.warning = captureWarning;
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ztCurrentTeb.glContext = gc;
  gWarnings.clear();
  struct Case {
    uint32_t code;
    const char* line;
  } const cases[] = {
      {0x0500, "GL_INVALID_ENUM (0x0500) raised\n"},
      {0x0501, "GL_INVALID_VALUE (0x0501) raised\n"},
      {0x0502, "GL_INVALID_OPERATION (0x0502) raised\n"},
      {0x0503, "GL_STACK_OVERFLOW (0x0503) raised\n"},
      {0x0504, "GL_STACK_UNDERFLOW (0x0504) raised\n"},
      {0x0505, "GL_OUT_OF_MEMORY (0x0505) raised\n"},
      {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION (0x0506) raised\n"},
      {0x8031, "GL_TABLE_TOO_LARGE (0x8031) raised\n"},
      {0x0507, "GL error (0x0507) raised\n"},
  };
  struct LogOn {
    LogOn() { gcDiagnosticsToLog = true; }
    ~LogOn() { gcDiagnosticsToLog = false; }
  } logOn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gWarnings.clear();
    gc->errorLatch = 0;
    gcSetError(c.code);
    EXPECT_EQ(gc->errorLatch, c.code);
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0], c.line);
  }
  // A second error while the first is unread: written, not latched.
  gWarnings.clear();
  gcSetContextError(gc, GL_INVALID_VALUE);
  EXPECT_EQ(gc->errorLatch, 0x0507u);
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_EQ(gWarnings[0], "GL_INVALID_VALUE (0x0501) raised; an earlier error is still unread\n");
  // A context without the service only latches.
  gWarnings.clear();
  gc->services.warning = nullptr;
  gc->errorLatch = 0;
  gcSetError(GL_INVALID_ENUM);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_TRUE(gWarnings.empty());
  gc->services.warning = captureWarning;
  gcDiagnosticsToLog = false;
  gc->errorLatch = 0;
  gcSetError(GL_INVALID_ENUM);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_TRUE(gWarnings.empty());
}

int32_t gDestroyAnswer;
int32_t gDestroyCalls;
int32_t answerDestroy(GlContext*) {
  ++gDestroyCalls;
  return gDestroyAnswer;
}
int32_t installDestroy(GlContext* gc) {
  gc->hw.device.destroyContext = answerDestroy;
  return 1;
}

TEST_F(GlContextTest, RefusedDestructionKeepsTheRecordAndCanBeRetried) {
  adapter_.contextOps.createContext = installDestroy;
  gDestroyAnswer = 0;
  gDestroyCalls = 0;
  GlContext* gc = gcCreate(&template_, &visual_);
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->procs.destroy(gc), 0);
  EXPECT_EQ(gc->limits.extensionString, nullptr);
  EXPECT_GT(gLiveBlocks, 0);  // the record and the software context stay
  gDestroyAnswer = 1;
  EXPECT_EQ(gc->procs.destroy(gc), 1);  // nothing is freed twice
  EXPECT_EQ(gDestroyCalls, 2);
}

TEST_F(GlContextTest, DummyContextHasNoGlState) {
  IcdServiceTable dummyTemplate = template_;
  dummyTemplate.icdContext = nullptr;
  GlContext* gc = gcCreate(&dummyTemplate, &visual_);
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gLiveBlocks, 1);
  EXPECT_EQ(gc->procs.destroy, &gcDestroy);
  EXPECT_EQ(gc->hw.device.makeCurrent, nullptr);
  EXPECT_EQ(gc->procs.destroy(gc), 1);
}

TEST(GlContextProcessTables, UnitFloatTablesRoundEachProduct) {
  gcInitProcessTables();
  const float f255 = 1.0f / 255.0f;
  EXPECT_EQ(gcUnitFloat255[0], 0.0f);
  EXPECT_EQ(gcUnitFloat255[128], 128.0f * f255);
  EXPECT_EQ(gcUnitFloat255[255], 255.0f * f255);
  EXPECT_EQ(gcUnitFloat1023[1023], 1023.0f * (1.0f / 1023.0f));
  EXPECT_EQ(gcThirds[1], 1.0f / 3.0f);
  EXPECT_EQ(gcThirds[3], 1.0f);
}

// The pixel path's byte-to-float conversions read the table the first
// context creation fills: entry i = i x 0x3B808081 (1/255 in single
// precision), each product rounded to single precision.
TEST(GlContextProcessTables, PixelPathByteTableIsTheProcessTable) {
  gcInitProcessTables();
  EXPECT_EQ(&icdUbyteToFloatTable[0], &gcUnitFloat255[0]);
  const struct {
    int index;
    uint32_t bits;
  } cases[] = {{0, 0x00000000}, {1, 0x3B808081}, {2, 0x3C008081}, {127, 0x3EFEFF00},
               {128, 0x3F008081}, {254, 0x3F7EFF00}, {255, 0x3F800000}};
  for (const auto& c : cases) {
    uint32_t bits;
    std::memcpy(&bits, &icdUbyteToFloatTable[c.index], sizeof bits);
    EXPECT_EQ(bits, c.bits) << "entry " << c.index;
  }
}

}  // namespace
}  // namespace zticd_test
