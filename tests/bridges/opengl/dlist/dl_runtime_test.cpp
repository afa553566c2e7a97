// Display lists through the OpenGL runtime on the adapter the process opened
// over the built kernel driver: the list commands a program calls, two
// contexts that share lists (wglShareLists) seeing one table of names, and
// the driver's records read through its own declarations.
#include "gl_state_support.h"

#include "glcore/name_table.h"

#include <vector>

namespace {

class DlRuntimeTest : public GlStateTest {
 protected:
  // A second context on the same window, sharing the first one's lists.
  HGLRC sharingContext() {
    HGLRC other = wglCreateContext(hdc_);
    EXPECT_NE(other, nullptr);
    EXPECT_TRUE(wglShareLists(context_, other));
    others_.push_back(other);
    return other;
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC c : others_) wglDeleteContext(c);
    GlStateTest::TearDown();
  }
  std::vector<HGLRC> others_;
};

TEST_F(DlRuntimeTest, ContextsSharingListsGenerateCallAndDeleteInOneTable) {
  HGLRC other = sharingContext();
  zticd::GlContext* gcOther = glContextOf(other);
  ASSERT_NE(gcOther, nullptr);
  EXPECT_EQ(gcOther->names[zticd::kNamesLists], gc_->names[zticd::kNamesLists]);

  EXPECT_EQ(glGenLists(3), 1u);
  // List 2 records an error node: every call raises GL_INVALID_VALUE.
  glNewList(2, GL_COMPILE);
  glCallList(0);
  glEndList();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(glIsList(2), GL_TRUE);

  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  EXPECT_EQ(glIsList(2), GL_TRUE);
  EXPECT_EQ(glIsList(1), GL_FALSE);
  EXPECT_EQ(glGenLists(1), 4u);
  glCallList(2);
  EXPECT_EQ(gcOther->errorLatch, uint32_t{GL_INVALID_VALUE});
  gcOther->errorLatch = 0;
  // Called from a list of the other context, through the base.
  const GLubyte one[] = {1};
  glListBase(1);
  glNewList(4, GL_COMPILE);
  glCallLists(1, GL_UNSIGNED_BYTE, one);
  glEndList();
  glListBase(0);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  glCallList(4);
  EXPECT_EQ(takeError(), 0u) << "this context's list base is 0: list 1 holds nothing";
  glListBase(1);
  glCallList(4);
  EXPECT_EQ(takeError(), uint32_t{GL_INVALID_VALUE});

  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  glDeleteLists(2, 1);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  EXPECT_EQ(glIsList(2), GL_FALSE);
  glCallList(4);
  EXPECT_EQ(takeError(), 0u);
  // Destroying one context leaves the table to the other.
  ASSERT_TRUE(wglDeleteContext(other));
  others_.clear();
  EXPECT_EQ(glIsList(4), GL_TRUE);
  EXPECT_EQ(gc_->names[zticd::kNamesLists]->refCount, 1);
}

TEST_F(DlRuntimeTest, CompilingSwitchesTheContextsDispatchAndEndListSwitchesBack) {
  const uint32_t outside = gc_->activeDispatchOffset;
  glNewList(7, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(gc_->activeDispatchOffset, zticd::gcDispatchOffset(zticd::kDispatchCompile));
  GLint v[3] = {};
  glGetIntegerv(GL_LIST_INDEX, &v[0]);
  glGetIntegerv(GL_LIST_MODE, &v[1]);
  glGetIntegerv(GL_MAX_LIST_NESTING, &v[2]);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(v[2], 64);
  // Executed as well as recorded: the primitive is open until glEnd.
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->batch.DeferredMode, uint32_t{zticd::kDeferredInBegin});
  glEndList();
  EXPECT_EQ(takeError(), uint32_t{GL_INVALID_OPERATION}) << "glEndList inside glBegin/glEnd";
  glEnd();
  glEndList();
  EXPECT_EQ(gc_->activeDispatchOffset, outside);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(glIsList(7), GL_TRUE);
  glGetIntegerv(GL_LIST_MODE, &v[1]);
  EXPECT_EQ(v[1], 0);
  glEndList();
  EXPECT_EQ(takeError(), uint32_t{GL_INVALID_OPERATION});
}

}  // namespace
