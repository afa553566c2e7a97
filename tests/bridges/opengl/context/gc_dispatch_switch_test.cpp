// Which copy is active around glBegin/glEnd and display-list compilation,
// driven through the active copy's own entries as the client stubs call them.
#include "gc_test_support.h"
#include "context/gc_vertex_families.h"

namespace zticd_test {
namespace {

using namespace zticd;

using BeginFn = void (*)(GLenum);
using VoidFn = void (*)();
using NewListFn = void (*)(GLuint, GLenum);

class DispatchSwitchTest : public GlContextTest {
 protected:
  GlContext* current() {
    GlContext* gc = create();
    EXPECT_EQ(bindAndMakeCurrent(gc), 1);
    return gc;
  }
  static void callBegin(GlContext* gc, GLenum mode) {
    reinterpret_cast<BeginFn>(gcActiveEntry(gc, kGlSlotBegin))(mode);
  }
  static void callEnd(GlContext* gc) { reinterpret_cast<VoidFn>(gcActiveEntry(gc, kGlSlotEnd))(); }
  static void callNewList(GlContext* gc, GLuint list, GLenum mode) {
    reinterpret_cast<NewListFn>(gcActiveEntry(gc, kGlSlotNewList))(list, mode);
  }
  static void callEndList(GlContext* gc) { reinterpret_cast<VoidFn>(gcActiveEntry(gc, kGlSlotEndList))(); }
  static void expectActive(const GlContext* gc, int copy) {
    EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(copy));
    EXPECT_EQ(gc->activeDispatch, gc->dispatch[copy].slots);
  }
};

TEST_F(DispatchSwitchTest, BeginEndOutsideListModeSwitchesAndRestores) {
  struct Case {
    const char* name;
    bool singleBuffered;  // the vertex cache is off
    GlProc begin, end;     // copy A's Begin entry, the in-Begin copy's End entry
  };
  const Case cases[] = {
      {"cache on", false, reinterpret_cast<GlProc>(&curBegin), reinterpret_cast<GlProc>(&recEnd)},
      {"cache off", true, reinterpret_cast<GlProc>(&imBegin), reinterpret_cast<GlProc>(&imEnd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    visual_.doubleBuffer = c.singleBuffered ? 0 : 1;
    GlContext* gc = current();
    expectActive(gc, kDispatchA);
    EXPECT_EQ(gcActiveEntry(gc, kGlSlotBegin), c.begin);
    callBegin(gc, GL_TRIANGLES);
    expectActive(gc, kDispatchB);
    EXPECT_EQ(gc->batch.DeferredMode, kDeferredInBegin);
    EXPECT_EQ(gcActiveEntry(gc, kGlSlotEnd), c.end);
    callEnd(gc);
    expectActive(gc, kDispatchA);
    EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);
    EXPECT_EQ(gc->listMode, 0u);
  }
}

TEST_F(DispatchSwitchTest, BeginFollowsTheInBeginCopyTheVertexCacheChose) {
  GlContext* gc = current();
  gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchC);
  callBegin(gc, GL_QUADS);
  expectActive(gc, kDispatchC);
}

TEST_F(DispatchSwitchTest, BeginInsideNewListStaysInTheCompileCopy) {
  for (GLenum mode : {GLenum(GL_COMPILE), GLenum(GL_COMPILE_AND_EXECUTE)}) {
    SCOPED_TRACE(mode);
    GlContext* gc = current();
    callNewList(gc, 5, mode);
    expectActive(gc, kDispatchCompile);
    EXPECT_EQ(gc->listMode, mode);
    EXPECT_EQ(gc->savedDispatchOffset, gcDispatchOffset(kDispatchA));
    // The executing half of a compile-and-execute list runs the immediate
    // entries; neither they nor the vertex cache leave the compile copy.
    imBegin(GL_LINES);
    expectActive(gc, kDispatchCompile);
    vcStartBatch(gc, 1);
    expectActive(gc, kDispatchCompile);
    imEnd();
    expectActive(gc, kDispatchCompile);
    vcStartBatch(gc, 1);
    expectActive(gc, kDispatchCompile);
    callEndList(gc);
    expectActive(gc, kDispatchA);
    EXPECT_EQ(gc->listMode, 0u);
    EXPECT_EQ(gc->errorLatch, 0u);
  }
}

TEST_F(DispatchSwitchTest, EndListRestoresTheCopyActiveAtNewList) {
  GlContext* gc = current();
  // The comparing copy stays active between the primitives of a recorded
  // batch; a list opened there gives it back at glEndList.
  gcSetActiveDispatch(gc, kDispatchC);
  callNewList(gc, 1, GL_COMPILE);
  expectActive(gc, kDispatchCompile);
  callEndList(gc);
  expectActive(gc, kDispatchC);
}

TEST_F(DispatchSwitchTest, RefusedListCallsLeaveTheOffsetsAlone) {
  GlContext* gc = current();
  // glNewList inside glBegin/glEnd.
  callBegin(gc, GL_POINTS);
  callNewList(gc, 1, GL_COMPILE);
  EXPECT_EQ(gc->errorLatch, uint32_t(GL_INVALID_OPERATION));
  expectActive(gc, kDispatchB);
  EXPECT_EQ(gc->listMode, 0u);
  callEnd(gc);
  gc->errorLatch = 0;

  struct Case {
    GLuint list;
    GLenum mode;
    uint32_t error;
  };
  const Case refused[] = {{1, GL_RENDER, GL_INVALID_ENUM}, {0, GL_COMPILE, GL_INVALID_VALUE}};
  for (const Case& c : refused) {
    callNewList(gc, c.list, c.mode);
    EXPECT_EQ(gc->errorLatch, c.error);
    expectActive(gc, kDispatchA);
    EXPECT_EQ(gc->listMode, 0u);
    gc->errorLatch = 0;
  }
  // glEndList with no list open.
  callEndList(gc);
  EXPECT_EQ(gc->errorLatch, uint32_t(GL_INVALID_OPERATION));
  expectActive(gc, kDispatchA);
  gc->errorLatch = 0;

  // A second glNewList while one is open keeps the first one's saved offset.
  gcSetActiveDispatch(gc, kDispatchC);
  callNewList(gc, 1, GL_COMPILE);
  imNewList(2, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(gc->errorLatch, uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->listMode, uint32_t(GL_COMPILE));
  callEndList(gc);
  expectActive(gc, kDispatchC);
}

}  // namespace
}  // namespace zticd_test
