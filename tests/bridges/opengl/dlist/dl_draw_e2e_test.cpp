// Display lists on a GL context of the adapter the process opened over the
// built kernel driver: a list that draws a quad, called directly and from
// another list, reaches the chip as the same draw the quad makes when it is
// drawn outside a list, with its vertices where the chip fetches them. On a
// window, read back with glReadPixels: the list leaves the pixels the quad
// drawn outside a list leaves; lists of state commands leave the pixels of
// the immediate commands in the draw after them; glBegin/glEnd runs folded
// into vertex batches leave the pixels of the same runs drawn outside a list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

class DlDrawE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // The batches are built by the immediate variants, as with the cache off.
    gc_->procs.notify(gc_, kGcChangeSwap, 0);
    gcApplyPendingChanges(gc_);
    ASSERT_EQ(gc_->batch.vertexCacheOn, 0u);
  }
  void flushAndRun() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // Vertex v of the last draw's stream 0, as the chip fetches it.
  std::vector<float> fetched(uint32_t v) {
    HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
    const uint64_t base = addressOf(pair->vertexBuffer);
    const uint64_t at = base + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) +
                        hw_->elementOffsets[0];
    std::vector<float> out(3);
    EXPECT_TRUE(probeChipRead(at, out.data(), 12));
    return out;
  }
  static void quad() {
    zticd::glBegin(GL_QUADS);
    for (const float* v : kQuad) zticd::glVertex3f(v[0], v[1], v[2]);
    zticd::glEnd();
  }
  static constexpr float kQuad[4][3] = {
      {-0.5f, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f}};
};

TEST_F(DlDrawE2eTest, AQuadListDrawsAsTheQuadDoesWhenCalledAndFromAnotherList) {
  // The quad outside a list, for the draw it makes.
  quad();
  flushAndRun();
  const std::vector<ProbeDraw> direct = probeDraws();
  ASSERT_EQ(direct.size(), 1u);
  probeClearChipLogs();

  zticd::glNewList(1, GL_COMPILE);
  quad();
  zticd::glEndList();
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u);
  zticd::glFlush();
  probeRunChip();
  EXPECT_TRUE(probeDraws().empty()) << "compiling draws nothing";

  for (GLuint list : {1u, 2u}) {
    SCOPED_TRACE(list);
    probeClearChipLogs();
    zticd::glCallList(list);
    flushAndRun();
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].word, direct[0].word);
    EXPECT_EQ(draws[0].start, direct[0].start);
    EXPECT_EQ(draws[0].count, direct[0].count);
    EXPECT_EQ(draws[0].indices, direct[0].indices);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(fetched(v), std::vector<float>(kQuad[v], kQuad[v] + 3)) << v;
  }
  EXPECT_EQ(gc_->errorLatch, 0u);
}

// The same quad on the 16 x 8 window, in the colour (0.2, 0.4, 0.8, 1) the
// list sets itself, read back after each draw.
class DlPixelsE2eTest : public HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    HwWindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    zticd::glFinish();
    runChip();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The window cleared to green, `draw` run, the pixels read back (RGBA
  // bytes, row 0 at the bottom).
  std::vector<uint32_t> drawOnGreen(void (*draw)()) {
    zticd::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    draw();
    zticd::glFinish();
    runChip();
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    zticd::glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static void colouredQuad() {
    zticd::glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
    zticd::glBegin(GL_QUADS);
    zticd::glVertex3f(-0.5f, -0.5f, 0.25f);
    zticd::glVertex3f(0.5f, -0.5f, 0.25f);
    zticd::glVertex3f(0.5f, 0.5f, 0.25f);
    zticd::glVertex3f(-0.5f, 0.5f, 0.25f);
    zticd::glEnd();
  }
};

// The quad covers window x 4 to 12 and y 2 to 6: pixels (4..11, 2..5) are
// (51, 102, 204, 255), the others keep the green clear. The list calls come
// after the current colour was set to white, so a list that lost its own
// colour command shows white.
TEST_F(DlPixelsE2eTest, AQuadListLeavesTheQuadsPixelsWhenCalledAndFromAnotherList) {
  std::vector<uint32_t> want(16 * 8, 0xFF00FF00u);
  for (int y = 2; y < 6; ++y)
    for (int x = 4; x < 12; ++x) want[16 * y + x] = 0xFFCC6633u;
  EXPECT_EQ(drawOnGreen(colouredQuad), want) << "the quad outside a list";

  zticd::glNewList(1, GL_COMPILE);
  colouredQuad();
  zticd::glEndList();
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<uint32_t> green(16 * 8, 0xFF00FF00u);
  EXPECT_EQ(drawOnGreen([] {}), green) << "compiling drew nothing";

  const struct {
    const char* what;
    void (*draw)();
  } cases[] = {
      {"list 1 called", [] { zticd::glCallList(1); }},
      {"list 2 calling list 1", [] { zticd::glCallList(2); }},
      {"both through glCallLists", [] {
         const GLubyte names[2] = {1, 2};
         zticd::glCallLists(2, GL_UNSIGNED_BYTE, names);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(drawOnGreen(c.draw), want);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// State commands and the draw after them on the 16 x 8 window: a list of the
// commands, called, leaves the pixels the immediate commands leave, and so
// does the list compiled and executed at once. Each case draws the lower left
// half of the window in the current colour unless it names its own draw; the
// clear before it uses the current clear colour (green until a case sets it).
struct PixelCase {
  const char* name;
  void (*state)();
  void (*draw)();
};

void lowerLeft() {
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex2f(-1.0f, -1.0f);
  zticd::glVertex2f(1.0f, -1.0f);
  zticd::glVertex2f(-1.0f, 1.0f);
  zticd::glEnd();
}
void redGreenBlue() {
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(1, 0, 0);
  zticd::glVertex2f(-1, -1);
  zticd::glColor3f(0, 1, 0);
  zticd::glVertex2f(1, -1);
  zticd::glColor3f(0, 0, 1);
  zticd::glVertex2f(-1, 1);
  zticd::glEnd();
}
void oneLight() {
  const GLfloat direction[4] = {0.0f, 0.6f, 0.8f, 0.0f};
  const GLfloat diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
  zticd::glEnable(GL_LIGHTING);
  zticd::glEnable(GL_LIGHT0);
  zticd::glLightfv(GL_LIGHT0, GL_POSITION, direction);
  zticd::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  zticd::glNormal3f(0, 0, 1);
}

const PixelCase kPixelCases[] = {
    {"Color4f", [] { zticd::glColor4f(0.2f, 0.4f, 0.8f, 1.0f); }, lowerLeft},
    {"Color3ub", [] { zticd::glColor3ub(255, 128, 0); }, lowerLeft},
    {"Color4ubv", [] { const GLubyte c[4] = {10, 20, 200, 255}; zticd::glColor4ubv(c); }, lowerLeft},
    {"ShadeModelFlat", [] { zticd::glShadeModel(GL_FLAT); }, redGreenBlue},
    {"Lighting", oneLight, lowerLeft},
    {"LightModelAmbient",
     [] {
       oneLight();
       const GLfloat ambient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
       zticd::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
     },
     lowerLeft},
    {"ColorMaterial",
     [] {
       oneLight();
       zticd::glEnable(GL_COLOR_MATERIAL);
       zticd::glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
       zticd::glColor3f(1.0f, 0.5f, 0.0f);
     },
     lowerLeft},
    {"Translatef", [] { zticd::glTranslatef(0.5f, 0.25f, 0.0f); }, lowerLeft},
    {"Rotatef", [] { zticd::glRotatef(90.0f, 0, 0, 1); }, lowerLeft},
    {"Scaled", [] { zticd::glScaled(0.5, 0.75, 1.0); }, lowerLeft},
    {"ProjectionOrtho",
     [] {
       zticd::glMatrixMode(GL_PROJECTION);
       zticd::glOrtho(-2, 2, -2, 2, -1, 1);
     },
     lowerLeft},
    {"LoadMatrixf",
     [] {
       const GLfloat m[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, 0, 1};
       zticd::glLoadMatrixf(m);
     },
     lowerLeft},
    {"PushMatrixLoadIdentityPop",
     [] {
       zticd::glTranslatef(-0.5f, 0, 0);
       zticd::glPushMatrix();
       zticd::glLoadIdentity();
       zticd::glPopMatrix();
     },
     lowerLeft},
    {"Viewport", [] { zticd::glViewport(2, 1, 8, 4); }, lowerLeft},
    {"Scissor",
     [] {
       zticd::glScissor(3, 1, 6, 4);
       zticd::glEnable(GL_SCISSOR_TEST);
     },
     lowerLeft},
    {"ColorMask", [] { zticd::glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); }, lowerLeft},
    {"ClearColor", [] { zticd::glClearColor(0.5f, 0.25f, 0.0f, 1.0f); }, lowerLeft},
    {"CullFront",
     [] {
       zticd::glEnable(GL_CULL_FACE);
       zticd::glCullFace(GL_FRONT);
     },
     lowerLeft},
    {"FrontFaceCw",
     [] {
       zticd::glFrontFace(GL_CW);
       zticd::glEnable(GL_CULL_FACE);
     },
     lowerLeft},
    {"BlendOneOne",
     [] {
       zticd::glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
       zticd::glEnable(GL_BLEND);
       zticd::glBlendFunc(GL_ONE, GL_ONE);
     },
     lowerLeft},
    {"AlphaTest",
     [] {
       zticd::glColor4f(0.2f, 0.4f, 0.8f, 0.25f);
       zticd::glAlphaFunc(GL_GREATER, 0.5f);
       zticd::glEnable(GL_ALPHA_TEST);
     },
     lowerLeft},
    {"FogLinear",
     [] {
       const GLfloat colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
       zticd::glEnable(GL_FOG);
       zticd::glFogi(GL_FOG_MODE, GL_LINEAR);
       zticd::glFogf(GL_FOG_START, -1.0f);
       zticd::glFogf(GL_FOG_END, 1.0f);
       zticd::glFogfv(GL_FOG_COLOR, colour);
     },
     lowerLeft},
    {"PushPopAttrib",
     [] {
       zticd::glColor3f(0.0f, 0.0f, 1.0f);
       zticd::glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
       zticd::glColor3f(1.0f, 0.0f, 0.0f);
       zticd::glEnable(GL_CULL_FACE);
       zticd::glCullFace(GL_FRONT);
       zticd::glPopAttrib();
     },
     lowerLeft},
    {"DisableAfterEnable",
     [] {
       zticd::glColor3f(1.0f, 1.0f, 0.0f);
       zticd::glEnable(GL_CULL_FACE);
       zticd::glCullFace(GL_FRONT);
       zticd::glDisable(GL_CULL_FACE);
     },
     lowerLeft},
};

// Each case on contexts made afresh on the window.
class DlFreshContextTest : public DlPixelsE2eTest {
 protected:
  // The context deleted and a new one made current on the window.
  void freshContext() {
    zticd::icdDrvReleaseContext(0);
    zticd::icdDeleteContext(handle_);
    handle_ = zticd::icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    ASSERT_NE(gc_, nullptr);
    // Black where a scissored clear leaves the window as it was.
    zticd::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    zticd::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  }
  // The window cleared with the current clear colour and the case drawn.
  std::vector<uint32_t> drawCase(void (*draw)()) {
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    draw();
    zticd::glFinish();
    runChip();
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    zticd::glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
};

class DlStatePixelsE2eTest : public DlFreshContextTest, public ::testing::WithParamInterface<PixelCase> {};

// Each draw is the first of a context of its own: the back end sends a
// changed current colour or matrix to the chip for a context's first draw
// only (a fault of the fixed-function constants, not of the lists).
TEST_P(DlStatePixelsE2eTest, ACalledListOfStateCommandsLeavesThePixelsOfTheImmediateCommands) {
  const PixelCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(freshContext());
  const std::vector<uint32_t> before = drawCase(c.draw);
  ASSERT_NO_FATAL_FAILURE(freshContext());
  c.state();
  const std::vector<uint32_t> immediate = drawCase(c.draw);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_NE(immediate, before) << "the case's commands change no pixel";

  // GL_COMPILE: compiling changes no pixel; the called list leaves the
  // immediate commands' pixels.
  ASSERT_NO_FATAL_FAILURE(freshContext());
  zticd::glNewList(1, GL_COMPILE);
  c.state();
  zticd::glEndList();
  EXPECT_EQ(drawCase(c.draw), before) << "compiling changed the pixels";
  ASSERT_NO_FATAL_FAILURE(freshContext());
  zticd::glNewList(1, GL_COMPILE);
  c.state();
  zticd::glEndList();
  zticd::glCallList(1);
  EXPECT_EQ(drawCase(c.draw), immediate) << "the called list";
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));

  // GL_COMPILE_AND_EXECUTE: the commands ran while they were compiled.
  ASSERT_NO_FATAL_FAILURE(freshContext());
  zticd::glNewList(1, GL_COMPILE_AND_EXECUTE);
  c.state();
  zticd::glEndList();
  EXPECT_EQ(drawCase(c.draw), immediate) << "compiled and executed";
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Commands, DlStatePixelsE2eTest, ::testing::ValuesIn(kPixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// glBegin/glEnd runs a list folds into vertex batches, adjacent runs merged:
// called, the batches leave the pixels of the same runs drawn outside a list.
// Each draw is the first of its context (see above). Quads and triangles
// draw without index lists; strips, fans and polygons, whose batches draw
// through an index list, are left out: an indexed draw of the back end leaves
// too few fragments on the chip whether or not a list makes it (a second
// glDrawElements of the same two triangles in a frame writes 32 of their 128).
struct BatchCase {
  const char* name;
  void (*runs)();
};

void square(float x0, float y0, float x1, float y1) {
  zticd::glVertex2f(x0, y0);
  zticd::glVertex2f(x1, y0);
  zticd::glVertex2f(x1, y1);
  zticd::glVertex2f(x0, y1);
}

const BatchCase kBatchCases[] = {
    {"TwoQuadRunsMerged",
     [] {
       zticd::glBegin(GL_QUADS);
       zticd::glColor3f(1, 0, 0);
       square(-1, -1, 0, 1);
       zticd::glEnd();
       zticd::glBegin(GL_QUADS);
       zticd::glColor3f(0, 0, 1);
       square(0, -1, 1, 0);
       zticd::glEnd();
     }},
    {"SmoothTriangleRunsMerged",
     [] {
       for (float x : {-1.0f, 0.0f}) {
         zticd::glBegin(GL_TRIANGLES);
         zticd::glColor3f(1, 0, 0);
         zticd::glVertex2f(x, -1);
         zticd::glColor3f(0, 1, 0);
         zticd::glVertex2f(x + 1, -1);
         zticd::glColor3f(0, 0, 1);
         zticd::glVertex2f(x, 1);
         zticd::glEnd();
       }
     }},
    {"LitWithNormals",
     [] {
       zticd::glBegin(GL_QUADS);
       zticd::glNormal3f(0, 0, 1);
       zticd::glVertex2f(-1, -1);
       zticd::glVertex2f(0, -1);
       zticd::glNormal3f(0.6f, 0, 0.8f);
       zticd::glVertex2f(0, 1);
       zticd::glVertex2f(-1, 1);
       zticd::glNormal3f(0, 0.8f, 0.6f);
       square(0, -1, 1, 1);
       zticd::glEnd();
     }},
};

class DlBatchPixelsE2eTest : public DlFreshContextTest {
 protected:
  // Light 0 from (0, 0.6, 0.8) on a diffuse material, for the lit case.
  void stateFor(const char* name) {
    if (std::string(name) == "LitWithNormals") oneLight();
  }
  // Whether list `name`'s code starts with a vertex batch (a skipped word
  // may come before it).
  bool startsWithBatch(GLuint name) {
    const zticd::DisplayList* l = zticd::dlLookupList(gc_->names[zticd::kNamesLists], name);
    if (!l || !l->code) return false;
    const uint8_t* p = l->code;
    for (int i = 0; i < 2; ++i, p += sizeof(void*) + 4) {
      zticd::DlExecuteProc fn;
      std::memcpy(&fn, p, sizeof fn);
      if (fn == zticd::dlExecuteTable[5]) return true;
    }
    return false;
  }
};

class DlBatchCaseTest : public DlBatchPixelsE2eTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(DlBatchCaseTest, CalledBatchesLeaveThePixelsOfTheRunsDrawnOutsideAList) {
  const BatchCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(freshContext());
  stateFor(c.name);
  const std::vector<uint32_t> immediate = drawCase(c.runs);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_NE(immediate, std::vector<uint32_t>(16 * 8, 0xFF00FF00u)) << "the runs drew nothing";

  ASSERT_NO_FATAL_FAILURE(freshContext());
  stateFor(c.name);
  zticd::glNewList(1, GL_COMPILE);
  c.runs();
  zticd::glEndList();
  EXPECT_TRUE(startsWithBatch(1)) << "the runs were not folded";
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(drawCase([] { zticd::glCallList(2); }), immediate);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Runs, DlBatchCaseTest, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// The two merged quad runs as literal pixels: red over x 0 to 7, blue over
// x 8 to 15 and y 0 to 3, the green clear above the blue.
TEST_F(DlBatchPixelsE2eTest, TwoMergedQuadRunsLeaveTheirLiteralPixels) {
  ASSERT_NO_FATAL_FAILURE(freshContext());
  zticd::glNewList(1, GL_COMPILE);
  kBatchCases[0].runs();
  zticd::glEndList();
  ASSERT_TRUE(startsWithBatch(1));
  std::vector<uint32_t> want(16 * 8, 0xFF00FF00u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      if (x < 8) want[16 * y + x] = 0xFF0000FFu;
      else if (y < 4) want[16 * y + x] = 0xFFFF0000u;
  EXPECT_EQ(drawCase([] { zticd::glCallList(1); }), want);
  // The current colour is the last vertex's: a quad drawn after the call
  // without a colour of its own is blue.
  EXPECT_EQ(drawCase([] {
              zticd::glCallList(1);
              zticd::glBegin(GL_QUADS);
              square(0, 0, 1, 1);
              zticd::glEnd();
            })[16 * 6 + 12],
            0xFFFF0000u);
}

}  // namespace
}  // namespace zticd_test
