// Two contexts that share their texture names, each current on a thread of
// its own, bind, change and delete the same names at once. The shared-object
// lock keeps the name table, the references, the deleted marks and the
// parameter blocks consistent: nothing is freed while bound, nothing leaks,
// and every object left is unbound or bound where a context says it is.
#include <thread>

#include "hw/device/hw_function_table.h"
#include "texture_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr int kRounds = 300;
constexpr GLuint kNames = 8;
constexpr GLuint kFirstName = 100;  // above the names glGenTextures hands out here

void work(GlContext* gc, int seed) {
  ztCurrentTeb.glContext = gc;
  for (int r = 0; r < kRounds; ++r) {
    const GLuint a = kFirstName + static_cast<GLuint>((r + seed) % kNames);
    const GLuint b = kFirstName + static_cast<GLuint>((r * 3 + seed) % kNames);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(r % 4));
    glBindTexture(GL_TEXTURE_2D, a);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (r & 1) ? GL_LINEAR : GL_NEAREST);
    const GLfloat priority = 0.5f;
    glPrioritizeTextures(1, &b, &priority);
    if (r % 3 == seed) glDeleteTextures(1, &b);
    if (r % 5 == 0) glBindTexture(GL_TEXTURE_2D, 0);
    GLuint fresh = 0;
    glGenTextures(1, &fresh);
    glBindTexture(GL_TEXTURE_3D, fresh);
    glDeleteTextures(1, &fresh);
  }
  ztCurrentTeb.glContext = dummyGlContext;
}

TEST_F(TextureTest, TwoThreadsBindingAndDeletingSharedNamesKeepTheReferencesRight) {
  // The default back-end slots: the recording ones count from one thread.
  gcInitHwFunctionTable(&gc_->hw);
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->procs.shareLists(other, gc_), 1);
  ztCurrentTeb.glContext = dummyGlContext;
  std::thread first(work, gc_, 0);
  std::thread second(work, other, 1);
  first.join();
  second.join();
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(other->errorLatch, 0u);

  // Every object's count is the number of units of both contexts binding it.
  NameTable* table = gc_->names[kNamesTextures];
  ASSERT_EQ(table, other->names[kNamesTextures]);
  for (GLuint n = 1; n < kFirstName + kNames; ++n) {
    auto* t = static_cast<TextureObject*>(gcNameTableLookup(table, n));
    if (!t) continue;
    int bindings = 0;
    for (GlContext* gc : {gc_, other})
      for (uint32_t u = 0; u < kTextureUnits; ++u) bindings += gc->textureBindings[u].objects[t->targetKind] == t;
    EXPECT_EQ(t->refCount, bindings) << n;
    // A marked object is still bound somewhere; an unmarked one is in use.
    if (t->flags & kTextureDeletedWhileReferenced) EXPECT_GT(bindings, 0) << n;
    EXPECT_TRUE(gcNameTableIsUsed(table, n)) << n;
  }
  ztCurrentTeb.glContext = gc_;
}

}  // namespace
}  // namespace zticd_test
