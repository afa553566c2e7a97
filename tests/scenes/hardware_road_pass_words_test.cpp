// The scenes on the hardware road under more of the optimiser's passes:
// each scene is drawn in a context that compiles with the back end's option
// words and again in one whose words are every pass the compiler's tests
// turn on. A pass that keeps every value keeps every pixel: the two frames
// are equal, and the second has no pixel beyond the scene's tolerance
// against the reference software GL that the first has not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scene_compare_fixture.h"
#include "scene_pass_words.h"
#include "scene_table.h"
#include "scene_window.h"

namespace {

using CompiledObserver = void (*)(const uint32_t*, uint32_t, uint32_t, uint32_t);

uint32_t compiles = 0;
void countCompile(const uint32_t*, uint32_t, uint32_t, uint32_t) { ++compiles; }

class PassWordsSceneTest : public SceneWindow, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    SceneWindow::SetUp();
    if (HasFatalFailure()) return;
    observer_ = static_cast<CompiledObserver*>(driverSymbol("_ZN5zticd26hwpCompiledProgramObserverE"));
    ASSERT_NE(observer_, nullptr);
    saved_ = *observer_;
    *observer_ = countCompile;
  }
  void TearDown() override {
    if (observer_) *observer_ = saved_;
    SceneWindow::TearDown();
  }
  // A context of its own on the window, made current: nothing compiled for
  // it yet, its option words the driver's own.
  void freshContext() {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context_);
    context_ = wglCreateContext(hdc_);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    gc_ = glContextOf(context_);
    ASSERT_NE(gc_, nullptr);
    compiles = 0;
  }
  // The scene drawn and read in a fresh context; `a`, `b` its words, or the
  // driver's own when `set` is false. Counts the programs compiled for it.
  std::vector<unsigned char> draw(const zttest::Scene& scene, bool set, uint32_t a, uint32_t b, uint32_t* compiled) {
    static const zttest::SceneGl gl = ZT_SCENE_GL(gl);
    std::vector<unsigned char> frame(zttest::sceneFrameBytes(scene), 0xEE);
    freshContext();
    if (HasFatalFailure()) return frame;
    zticd::ScCompileOptions* o = zttest::compileOptionsOf(gc_);
    EXPECT_NE(o, nullptr);
    if (!o) return frame;
    if (set) {
      zttest::setPassWords(gc_, a, b);
    } else {
      EXPECT_EQ(o->optionsA, 0x20D0u) << "the back end's words";
      EXPECT_EQ(o->optionsB, 0x200u);
    }
    zttest::renderScene(gl, scene, frame.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The compile driver clears the bits it does not know from the words it
    // is given: of every tested pass, re-association (A 0x8000), the call
    // targets (A 0x200000), the if rewrites (A 0x1000000), multiply-add
    // folding (B 0x10000) and the loop ends of geometry programs (B 0x20)
    // never run.
    EXPECT_EQ(o->optionsA, set ? 0x9C2FFCu : 0x20D0u);
    EXPECT_EQ(o->optionsB, set ? 0x10C48B00u : 0x200u);
    *compiled = compiles;
    return frame;
  }
  CompiledObserver* observer_ = nullptr;
  CompiledObserver saved_ = nullptr;
};

// The first pixel where two frames differ, with both values; empty when
// they are equal.
std::string firstDifference(const zttest::Scene& scene, const std::vector<unsigned char>& a,
                            const std::vector<unsigned char>& b, size_t* pixels) {
  const size_t bytes = zttest::sceneComponents(scene) * zttest::sceneComponentBytes(scene);
  std::string first;
  *pixels = 0;
  for (size_t p = 0; p < a.size() / bytes; ++p) {
    if (std::equal(a.begin() + p * bytes, a.begin() + (p + 1) * bytes, b.begin() + p * bytes)) continue;
    if (!(*pixels)++) {
      char text[160];
      int n = std::snprintf(text, sizeof text, "(%zu, %zu):", p % zttest::kSceneSize, p / zttest::kSceneSize);
      for (size_t k = 0; k < bytes && n < 120; ++k) n += std::snprintf(text + n, sizeof text - n, " %02X", a[p * bytes + k]);
      n += std::snprintf(text + n, sizeof text - n, " /");
      for (size_t k = 0; k < bytes && n < 150; ++k) n += std::snprintf(text + n, sizeof text - n, " %02X", b[p * bytes + k]);
      first = text;
    }
  }
  return first;
}

TEST_P(PassWordsSceneTest, EveryTestedPassKeepsTheFrameOfTheBackEndsWords) {
  const zttest::Scene& scene = zttest::kScenes[GetParam()];
  const std::vector<unsigned char> reference = zttest::referenceFrame(scene);
  ASSERT_FALSE(reference.empty()) << "the reference program drew no frame";
  uint32_t backEndCompiles = 0, everyCompiles = 0;
  const std::vector<unsigned char> backEnd = draw(scene, false, 0, 0, &backEndCompiles);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<unsigned char> every =
      draw(scene, true, zttest::kEveryTestedPassA, zttest::kEveryTestedPassB, &everyCompiles);
  ASSERT_FALSE(HasFatalFailure());
  // Every program the scene draws with is compiled again for the second
  // context, under its words.
  EXPECT_GE(backEndCompiles, 1u);
  EXPECT_EQ(everyCompiles, backEndCompiles);
  size_t differing = 0;
  const std::string first = firstDifference(scene, backEnd, every, &differing);
  const zttest::SceneDifference a = zttest::compareFrames(scene, scene.tolerance, backEnd, reference);
  const zttest::SceneDifference b = zttest::compareFrames(scene, scene.tolerance, every, reference);
  std::printf("scene %s: %u programs; %zu pixels differ between the words; beyond the tolerance of the reference: "
              "%zu with the back end's words, %zu with every tested pass\n",
              scene.name, everyCompiles, differing, a.beyond, b.beyond);
  if (differing) zttest::writeScenePictures(scene, "every-tested-pass", 0, every, backEnd);
  EXPECT_EQ(differing, 0u) << "first (back end's / every tested pass): " << first;
  EXPECT_LE(b.beyond, a.beyond) << "first: " << b.firstBeyond;
}

INSTANTIATE_TEST_SUITE_P(Scenes, PassWordsSceneTest, ::testing::Range<size_t>(0, zttest::kSceneCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(zttest::kScenes[info.param].name);
                         });

}  // namespace
