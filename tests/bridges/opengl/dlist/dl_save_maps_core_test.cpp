// Evaluator maps compiled into display lists through the driver's GL entry
// stubs: the control points are copied packed and as floats when the list
// is compiled, a called list sets the map it recorded, and argument errors
// become error nodes raised when the list runs.
#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/dlist/dl_code_words.h"
#include "bridges/opengl/immediate/immediate_test_support.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr size_t kPtr = sizeof(void*);

class DlSaveMapsTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
  }
  const uint8_t* code(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name)->code; }
  static std::vector<float> floats(const uint8_t* at, int n) {
    std::vector<float> v(static_cast<size_t>(n));
    std::memcpy(v.data(), at, 4u * static_cast<uint32_t>(n));
    return v;
  }
  static std::vector<float> map(GLenum target, GLenum query, int n) {
    std::vector<float> v(static_cast<size_t>(n), -7.0f);
    zticd::glGetMapfv(target, query, v.data());
    return v;
  }
  GlContext* gc_ = nullptr;
};

TEST_F(DlSaveMapsTest, AOneDimensionalMapKeepsItsPointsPackedFromCompileTime) {
  float points[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  zticd::glNewList(1, GL_COMPILE);
  zticd::glMap1f(GL_MAP1_VERTEX_3, 0.5f, 2.0f, 4, 2, points);
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u);
  const uint8_t* p = code(1);
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[79]);
  EXPECT_EQ(dlCodeWord(p + kPtr), static_cast<uint32_t>(GL_MAP1_VERTEX_3));
  EXPECT_EQ(floats(p + kPtr + 4, 2), (std::vector<float>{0.5f, 2.0f}));
  EXPECT_EQ(dlCodeWord(p + kPtr + 12), 2u);
  EXPECT_EQ(floats(p + kPtr + 16, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(dlCodePointer(p + kPtr + 40), dlTerminator());

  points[0] = -1;
  const float other[3] = {7, 8, 9};
  zticd::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 1, other);
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(map(GL_MAP1_VERTEX_3, GL_COEFF, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map(GL_MAP1_VERTEX_3, GL_DOMAIN, 2), (std::vector<float>{0.5f, 2.0f}));
}

TEST_F(DlSaveMapsTest, ATwoDimensionalDoubleMapIsStoredAsFloatsUMajor) {
  // u stride 8, v stride 4 of colour points (4 components), 2 x 2 points.
  std::vector<double> points(16);
  for (int i = 0; i < 16; ++i) points[static_cast<size_t>(i)] = 0.25 * i;
  zticd::glNewList(1, GL_COMPILE);
  zticd::glMap2d(GL_MAP2_COLOR_4, 0, 1, 8, 2, 2, 4, 4, 2, points.data());
  zticd::glMap1d(GL_MAP1_INDEX, 1, 3, 1, 2, points.data() + 4);
  zticd::glEndList();
  const uint8_t* p = code(1);
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[80]);
  EXPECT_EQ(dlCodeWord(p + kPtr + 12), 2u);
  EXPECT_EQ(floats(p + kPtr + 16, 2), (std::vector<float>{2, 4}));
  EXPECT_EQ(dlCodeWord(p + kPtr + 24), 2u);
  std::vector<float> want(16);
  for (int i = 0; i < 16; ++i) want[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i);
  EXPECT_EQ(floats(p + kPtr + 28, 16), want);
  p += kPtr + 28 + 64;
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[78]);
  EXPECT_EQ(floats(p + kPtr + 16, 2), (std::vector<float>{1.0f, 1.25f}));

  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(map(GL_MAP2_COLOR_4, GL_COEFF, 16), want);
  EXPECT_EQ(map(GL_MAP2_COLOR_4, GL_DOMAIN, 4), (std::vector<float>{0, 1, 2, 4}));
  EXPECT_EQ(map(GL_MAP1_INDEX, GL_COEFF, 2), (std::vector<float>{1.0f, 1.25f}));
}

TEST_F(DlSaveMapsTest, BadArgumentsBecomeErrorNodes) {
  const float points[64 * 4] = {};
  struct Case {
    const char* what;
    void (*record)(const float*);
    GLenum error;
  };
  const Case cases[] = {
      {"not a map", [](const float* v) { zticd::glMap1f(GL_TEXTURE_2D, 0, 1, 3, 2, v); }, GL_INVALID_ENUM},
      {"order 0", [](const float* v) { zticd::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 0, v); }, GL_INVALID_VALUE},
      {"order 31", [](const float* v) { zticd::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 31, v); }, GL_INVALID_VALUE},
      {"stride below k", [](const float* v) { zticd::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 2, 2, v); }, GL_INVALID_VALUE},
      {"empty domain", [](const float* v) { zticd::glMap1f(GL_MAP1_VERTEX_3, 1, 1, 3, 2, v); }, GL_INVALID_VALUE},
      {"2D not a map", [](const float* v) { zticd::glMap2f(GL_MAP1_VERTEX_3 + 0x1000, 0, 1, 3, 2, 0, 1, 6, 2, v); },
       GL_INVALID_ENUM},
      {"2D u stride", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 2, 2, 0, 1, 6, 2, v); },
       GL_INVALID_VALUE},
      {"2D v stride", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 2, 2, v); },
       GL_INVALID_VALUE},
      {"2D v order 31", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 31, v); },
       GL_INVALID_VALUE},
      {"2D u order 0", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 0, 0, 1, 6, 2, v); },
       GL_INVALID_VALUE},
      {"2D empty v domain", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 1, 1, 6, 2, v); },
       GL_INVALID_VALUE},
      {"2D empty u domain", [](const float* v) { zticd::glMap2f(GL_MAP2_VERTEX_3, 1, 1, 3, 2, 0, 1, 6, 2, v); },
       GL_INVALID_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::glNewList(1, GL_COMPILE);
    c.record(points);
    zticd::glEndList();
    EXPECT_EQ(gc_->errorLatch, 0u);
    EXPECT_EQ(dlCodePointer(code(1)), dlExecuteTable[c.error == GL_INVALID_ENUM ? 2 : 1]);
    EXPECT_EQ(dlCodePointer(code(1) + kPtr), dlTerminator()) << "the error node stands in for the command";
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, c.error);
    gc_->errorLatch = 0;
  }
}

TEST_F(DlSaveMapsTest, CompileAndExecuteSetsTheMapAtOnce) {
  const float points[6] = {1, 2, 3, 4, 5, 6};
  zticd::glNewList(1, GL_COMPILE_AND_EXECUTE);
  zticd::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, points);
  zticd::glEndList();
  EXPECT_EQ(map(GL_MAP1_VERTEX_3, GL_COEFF, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(dlCodePointer(code(1)), dlExecuteTable[79]);
}

}  // namespace
}  // namespace zticd_test
