// Display lists through the OpenGL runtime on the adapter the process opened
// over the built kernel driver: the list commands a program calls, two
// contexts that share lists (wglShareLists) seeing one table of names, and
// the driver's records read through its own declarations.
#include "gl_state_support.h"

#include "glcore/name_table.h"
#include "hw/buffers/hw_buffers.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_playback.h"

#include <cstring>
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
  // The vertex batch that list `name`'s code starts with (a skipped word may
  // come before it), found by the driver's own batch opcode.
  zticd::DlVertexBatch* firstBatch(GLuint name) {
    const zticd::NameTable* table = gc_->names[zticd::kNamesLists];
    const zticd::DisplayList* l = nullptr;
    if (table->directObjects && name < table->directSize)
      l = static_cast<const zticd::DisplayList*>(table->directObjects[name]);
    if (!l || !l->code) return nullptr;
    const auto* opcodes = static_cast<const zticd::DlExecuteProc*>(driverSymbol("_ZN5zticd14dlExecuteTableE"));
    if (!opcodes) return nullptr;
    uint8_t* p = l->code;
    for (int i = 0; i < 2; ++i, p += zticd::kDlCodePointerBytes + 4) {
      zticd::DlExecuteProc fn;
      std::memcpy(&fn, p, sizeof fn);
      if (fn == opcodes[5]) return reinterpret_cast<zticd::DlVertexBatch*>(p + zticd::kDlCodePointerBytes);
    }
    return nullptr;
  }
};

// A context on a double-buffered window keeps the vertices of a list batch
// in back-end buffers at its first call and draws later calls from them;
// destroying the context frees the list, and with it the buffers, their
// holders and the draw object, through the back end's own release hooks.
TEST_F(DlRuntimeTest, ListBatchesKeptInBackEndBuffersAreReleasedWithTheContext) {
  ASSERT_EQ(gc_->batch.vertexCacheReplay, 1u);
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  glVertex3f(-0.5f, -0.5f, 0.0f);
  glVertex3f(0.5f, -0.5f, 0.0f);
  glVertex3f(0.0f, 0.5f, 0.0f);
  glEnd();
  glEndList();
  zticd::DlVertexBatch* batch = firstBatch(1);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->vertexCount, 3u);
  EXPECT_EQ(batch->vertexBuffer, nullptr);
  EXPECT_EQ(batch->drawObject, nullptr);
  for (int call = 0; call < 3; ++call) glCallList(1);
  glFinish();
  EXPECT_EQ(takeError(), 0u);
  // Three positions of three floats: 36 bytes in the kept vertex buffer; a
  // non-indexed batch has no index holder; the draw record's first word
  // marks it filled.
  ASSERT_NE(batch->vertexBuffer, nullptr);
  ASSERT_NE(*batch->vertexBuffer, nullptr);
  EXPECT_EQ((*batch->vertexBuffer)->storageSize, 36u);
  EXPECT_EQ(batch->indexBuffer, nullptr);
  ASSERT_NE(batch->drawObject, nullptr);
  EXPECT_EQ(*static_cast<const uintptr_t*>(batch->drawObject), 1u);
  // Losing current destroys the kept buffer and keeps its holder; the next
  // call uploads the batch again.
  zticd::HwBuffer** holder = batch->vertexBuffer;
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(batch->vertexBuffer, holder);
  EXPECT_EQ(*holder, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  for (int call = 0; call < 2; ++call) glCallList(1);
  glFinish();
  ASSERT_NE(*holder, nullptr);
  EXPECT_EQ((*holder)->storageSize, 36u);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  ASSERT_TRUE(wglDeleteContext(context_));
  context_ = nullptr;
}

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
