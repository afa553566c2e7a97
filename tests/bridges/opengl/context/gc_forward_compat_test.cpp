// Forward-compatible contexts: the decision rule, the refusing entries and
// the checking wrappers, reached through the client entry stubs.
#include "gc_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Builds contexts from chosen version and flag attributes, then checks which entries their
// dispatch copies hold and how those entries answer. The attributes go in through
// setContextAttributes right after create() and before the context is made current, so the copies
// are already settled when the zticd::gl stubs reach them. Errors collect in gc->errorLatch;
// takeError reads and clears it, which lets each check start from a zero latch.
class ForwardCompatTest : public GlContextTest {
 protected:
  GlContext* createCurrent(GcContextAttributes attributes) {
    GlContext* gc = create();
    gc->procs.setContextAttributes(gc, &attributes);
    EXPECT_EQ(bindAndMakeCurrent(gc), 1);
    return gc;
  }
  // The latched error, cleared as glGetError would.
  uint32_t takeError(GlContext* gc) {
    uint32_t e = gc->errorLatch;
    gc->errorLatch = 0;
    return e;
  }
};

TEST_F(ForwardCompatTest, DecisionRule) {
  // Three conditions must hold together: version 3.0 or 3.1, bit 2 in the flags, and the
  // compatibility extension off. Flags 3 is 2 | 1, so the extra bit does no harm. 3.2, 3.-1 and
  // 2.1 all carry the bit and are still expected to give 0.
  const struct {
    GcContextAttributes attributes;
    uint8_t compatibilityEnabled;
    uint8_t forwardCompatible;
  } cases[] = {
      {{3, 0, 2, 0}, 0, 1}, {{3, 1, 2, 0}, 0, 1}, {{3, 1, 3, 0}, 0, 1},  // flag with the debug bit
      {{3, 0, 0, 0}, 0, 0},                                              // no flag
      {{3, 1, 2, 0}, 1, 0},                                              // GL_ARB_compatibility on
      {{3, 2, 2, 0}, 0, 0}, {{3, -1, 2, 0}, 0, 0}, {{2, 1, 2, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    // The extension table is shared by all contexts rather than kept in one, so the value is
    // written before create() in every round. Leaving the 1 of the fifth row in place would change
    // what the later rows test.
    gcExtensionTable[kExt_GL_ARB_compatibility].enabled = c.compatibilityEnabled;
    GlContext* gc = create();
    gc->procs.setContextAttributes(gc, &c.attributes);
    SCOPED_TRACE(testing::Message() << c.attributes.majorVersion << "." << c.attributes.minorVersion << " flags "
                                    << c.attributes.contextFlags);
    EXPECT_EQ(gc->forwardCompatible, c.forwardCompatible);
    EXPECT_EQ(gc->attributes.minorVersion, c.attributes.minorVersion);
    EXPECT_EQ(gc->enables.pointSprite, c.forwardCompatible);
    EXPECT_EQ(gc->batch.vertexCacheOn, c.forwardCompatible ? 0 : 1);
    EXPECT_EQ(gc->newTextureDepthMode, c.forwardCompatible ? static_cast<uint32_t>(GL_RED)
                                                           : static_cast<uint32_t>(GL_LUMINANCE));
    // One slot is enough to tell the two layouts apart: an ordinary context has different Color3f
    // entries in copies A and B, while a forward-compatible one has the same entry in both.
    bool fullDispatch = gc->dispatch[kDispatchA].slots[kGlSlotColor3f] != gc->dispatch[kDispatchB].slots[kGlSlotColor3f];
    EXPECT_EQ(fullDispatch, !c.forwardCompatible);
  }
  gcExtensionTable[kExt_GL_ARB_compatibility].enabled = 0;
}

TEST_F(ForwardCompatTest, RemovedFunctionsRecordInvalidOperation) {
  GlContext* gc = createCurrent({3, 0, 2, 0});
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  zticd::glBegin(GL_TRIANGLES);
  zticd::glBegin(GL_POINTS);  // a second error is dropped
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(takeError(gc), 0u);
  // Refused functions that return a value must answer zero as well as latch the error, so a caller
  // never receives a usable list name.
  EXPECT_EQ(zticd::glGenLists(4), 0u);
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(zticd::glIsList(1), GL_FALSE);
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The map arguments are valid, so an error can only come from the refusal. Order 2 by 2 with
  // strides 3 and 6 reaches index 6 + 3 + 2 = 11, well inside the 56 doubles.
  const GLdouble points[56] = {};
  zticd::glMap2d(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, points);
  // The null vector would be read by an entry that really loaded a normal; a refusing entry must
  // return without touching it.
  zticd::glNormal3sv(nullptr);  // refused like every other immediate normal
  zticd::glWindowPos3s(1, 2, 3);
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Functions that stay keep the immediate implementation.
  for (int k : {kGlSlotClear, kGlSlotViewport, kGlSlotGetError, kGlSlotUseProgram})
    EXPECT_EQ(gc->dispatch[kDispatchA].slots[k], immediateSlot(k)) << GlNameTable[k];
  int replaced = 0;
  for (int k = 0; k < kGlSlotCount; ++k) replaced += gc->dispatch[kDispatchA].slots[k] != immediateSlot(k);
  // The sum is 378 slots. Replacing one more slot of copy A, or putting one back to its immediate
  // entry, fails here even when no call in this test goes through that slot.
  EXPECT_EQ(replaced, 361 + 17);
  // Compares the whole tables, so the entry called is the same whichever of the two copies is
  // active.
  EXPECT_EQ(memcmp(&gc->dispatch[kDispatchA], &gc->dispatch[kDispatchB], sizeof(GlDispatchTable)), 0);
}

TEST_F(ForwardCompatTest, CheckingWrappers) {
  GlContext* gc = createCurrent({3, 1, 2, 0});
  // Only texture names are generated, and directly in the name table. In the rows below texture 2
  // therefore counts as generated and 7 does not, and no buffer or vertex array name does.
  gcNameTableGenNames(gc->names[kNamesTextures], gc, 3);  // what glGenTextures(3) leaves
  // The rows share one context and run in order. Rows with error 0 matter as much as the others:
  // they show that a wrapper lets good arguments through instead of refusing everything.
  const struct {
    const char* what;
    void (*call)();
    uint32_t error;
  } cases[] = {
      {"DrawArrays TRIANGLES", [] { zticd::glDrawArrays(GL_TRIANGLES, 0, 3); }, 0},
      {"DrawArrays QUADS", [] { zticd::glDrawArrays(GL_QUADS, 0, 4); }, GL_INVALID_OPERATION},
      {"DrawElements POLYGON", [] { zticd::glDrawElements(GL_POLYGON, 3, GL_UNSIGNED_INT, nullptr); },
       GL_INVALID_OPERATION},
      {"DrawRangeElements QUAD_STRIP",
       [] { zticd::glDrawRangeElements(GL_QUAD_STRIP, 0, 3, 4, GL_UNSIGNED_INT, nullptr); }, GL_INVALID_OPERATION},
      {"BindTexture never generated", [] { zticd::glBindTexture(GL_TEXTURE_2D, 7); }, GL_INVALID_OPERATION},
      {"BindTexture 0", [] { zticd::glBindTexture(GL_TEXTURE_2D, 0); }, 0},
      {"BindTexture generated", [] { zticd::glBindTexture(GL_TEXTURE_2D, 2); }, 0},
      {"BindBuffer never generated", [] { zticd::glBindBuffer(GL_ARRAY_BUFFER, 2); }, GL_INVALID_OPERATION},
      {"BindBufferRange never generated", [] { zticd::glBindBufferRange(GL_UNIFORM_BUFFER, 0, 5, 0, 16); },
       GL_INVALID_OPERATION},
      {"BindVertexArray never generated", [] { zticd::glBindVertexArray(1); }, GL_INVALID_OPERATION},
      {"VertexAttribPointer without ARRAY_BUFFER",
       [] { zticd::glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_INVALID_OPERATION},
      {"Enable LIGHTING", [] { zticd::glEnable(GL_LIGHTING); }, GL_INVALID_OPERATION},
      {"Disable POINT_SPRITE", [] { zticd::glDisable(0x8861); }, GL_INVALID_OPERATION},
      {"Enable LIGHT7", [] { zticd::glEnable(GL_LIGHT7); }, GL_INVALID_OPERATION},
      {"Enable DEPTH_TEST", [] { zticd::glEnable(GL_DEPTH_TEST); }, 0},
  };
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(takeError(gc), c.error) << c.what;
  }
  // The refused glDisable above must also have had no effect, so the flag still has the value the
  // context started with.
  EXPECT_EQ(gc->enables.pointSprite, 1);
  // The binding is written straight into the context because glBindBuffer would refuse name 1,
  // which was never generated. With a nonzero binding the same pointer call that failed in the
  // table is accepted.
  gc->arrayBufferBinding = 1;
  zticd::glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  EXPECT_EQ(takeError(gc), 0u);
  // Inside glBegin/glEnd the binds and draws refuse even good arguments.
  gc->batch.DeferredMode = kDeferredInBegin;
  // Texture 0 and the TRIANGLES draw both passed in the table above, so the only thing that can
  // refuse them now is the mode set just before.
  zticd::glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(takeError(gc), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc->batch.DeferredMode = kDeferredNone;
}

TEST_F(ForwardCompatTest, CacheOffPathsKeepTheForwardCompatibleCopies) {
  GlContext* gc = createCurrent({3, 0, 2, 0});
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  // The entries are saved before the second make-current and the cache-off request, so the checks
  // at the end compare against what the attributes installed.
  GlProc begin = gc->dispatch[kDispatchA].slots[kGlSlotBegin];
  GlProc draw = gc->dispatch[kDispatchA].slots[kGlSlotDrawArrays];
  icdMakeCurrentCount = 2;
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  gc->procs.setMultithreadState(gc, 1);
  // The request is only recorded here; gcApplyPendingChanges acts on pending bits. The checks come
  // after it, so they cover the combined result of the make-current, the multithread switch, the
  // notification and the request.
  gc->pendingChanges |= kGcChangeCacheOffRequest;
  gc->procs.notify(gc, kGcChangeSwap, 1);
  gcApplyPendingChanges(gc);
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotBegin], begin);
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotDrawArrays], draw);
  // Copy B is compared with the entry saved from copy A, since the two copies are equal in a
  // forward-compatible context and must remain so.
  EXPECT_EQ(gc->dispatch[kDispatchB].slots[kGlSlotBegin], begin);
  // The thread block is not part of the context and outlives this test, so its entries are cleared
  // to leave none behind for the next one.
  for (void*& entry : ztCurrentTeb.glDispatchTable) entry = nullptr;
}

}  // namespace
}  // namespace zticd_test
