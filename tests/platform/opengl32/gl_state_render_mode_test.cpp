// Render modes through the runtime: selection hit records and overflow,
// feedback buffer contents written the way the rasteriser writes them (its
// writer and depth-report entries), the name stack and the mode errors.
#include "gl_state_support.h"

#include <array>
#include <functional>
#include <vector>

namespace {

using FeedbackWriteFn = void (*)(zticd::GlContext*, float);
using HitDepthFn = void (*)(zticd::GlContext*, float);

class RenderModeTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    write_ = reinterpret_cast<FeedbackWriteFn>(driverSymbol("_ZN5zticd15gcFeedbackWriteEPNS_9GlContextEf"));
    hit_ = reinterpret_cast<HitDepthFn>(driverSymbol("_ZN5zticd22gcSelectUpdateHitDepthEPNS_9GlContextEf"));
    ASSERT_NE(write_, nullptr);
    ASSERT_NE(hit_, nullptr);
  }
  // A point as the rasteriser reports it in feedback mode: the token, then the vertex words.
  void feedbackPoint(const std::vector<float>& words) {
    write_(gc_, 1793.0f);
    for (float w : words) write_(gc_, w);
  }

  FeedbackWriteFn write_ = nullptr;
  HitDepthFn hit_ = nullptr;
};

TEST_F(RenderModeTest, HitRecordsHoldTheNamesAndDepths) {
  GLuint buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), 0xAAAAAAAAu);
  glSelectBuffer(32, buffer);
  EXPECT_EQ(glRenderMode(GL_SELECT), 0);
  glInitNames();
  glPushName(11);
  glPushName(22);
  hit_(gc_, 0.5f);
  hit_(gc_, 1.0f);
  hit_(gc_, 0.75f);
  glLoadName(33);  // writes the pending record under 11, 22
  hit_(gc_, 0.0f);
  glPopName();  // writes the record under 11, 33
  // A second GL_SELECT reports the hits so far and resets nothing.
  EXPECT_EQ(glRenderMode(GL_SELECT), 2);
  hit_(gc_, 0.25f);
  EXPECT_EQ(glRenderMode(GL_RENDER), 3);  // the pending hit under 11 is written first
  const GLuint expected[] = {2, 0x80000000u, 0xFFFFFFFFu, 11, 22,  //
                             2, 0, 0, 11, 33,                      //
                             1, 0x40000000u, 0x40000000u, 11, 0xAAAAAAAAu};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
  EXPECT_EQ(takeError(), 0u);
  // Entering selection again starts a new count at word 0; no hit gives 0.
  EXPECT_EQ(glRenderMode(GL_SELECT), 0);
  EXPECT_EQ(glRenderMode(GL_RENDER), 0);
}

TEST_F(RenderModeTest, SelectionOverflowReturnsMinusOne) {
  // Size 2, one hit under no names: the count and the minimum fit.
  GLuint small[4] = {9, 9, 9, 9};
  glSelectBuffer(2, small);
  glRenderMode(GL_SELECT);
  glInitNames();
  hit_(gc_, 0.5f);
  hit_(gc_, 0.25f);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(small[0], 0u);
  EXPECT_EQ(small[1], 0x40000000u);
  EXPECT_EQ(small[2], 9u);
  // A full name stack overflows selection even when every record fits. The
  // stack holds the back end's GL_MAX_NAME_STACK_DEPTH, 128 names.
  GLuint big[512];
  glSelectBuffer(512, big);
  glRenderMode(GL_SELECT);
  for (GLuint n = 0; n < 128; ++n) glPushName(n);
  EXPECT_EQ(takeError(), 0u);
  glPushName(128);
  EXPECT_EQ(takeError(), 0x0503u);  // GL_STACK_OVERFLOW
  EXPECT_EQ(gc_->selection.nameStackTop - gc_->selection.nameStackBase, 128);
  hit_(gc_, 0.5f);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(big[0], 128u);
  EXPECT_EQ(big[3 + 127], 127u);
}

TEST_F(RenderModeTest, RefusedCallsRecordTheirError) {
  GLfloat fb[8];
  GLuint sb[8];
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"mode enum", [] { EXPECT_EQ(glRenderMode(0x1C03), 0); }, 0x0500},
      {"feedback without buffer", [] { EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0); }, 0x0502},
      {"select without buffer", [] { EXPECT_EQ(glRenderMode(GL_SELECT), 0); }, 0x0502},
      {"feedback type below", [&] { glFeedbackBuffer(8, 0x05FF, fb); }, 0x0500},
      {"feedback type above", [&] { glFeedbackBuffer(8, 0x0605, fb); }, 0x0500},
      {"feedback size", [&] { glFeedbackBuffer(-1, 0x0600, fb); }, 0x0501},
      {"select size", [&] { glSelectBuffer(-1, sb); }, 0x0501},
      {"load name outside select", [] { glLoadName(3); }, 0},
      {"pop name outside select", [] { glPopName(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(gc_->renderMode, 0x1C00u);
    EXPECT_EQ(gc_->feedback.start, nullptr);
    EXPECT_EQ(gc_->selection.buffer, nullptr);
  }
  // In selection mode: the empty-stack errors, and its own buffer is refused.
  glSelectBuffer(8, sb);
  glRenderMode(GL_SELECT);
  glLoadName(3);
  EXPECT_EQ(takeError(), 0x0502u);
  glPopName();
  EXPECT_EQ(takeError(), 0x0504u);  // GL_STACK_UNDERFLOW
  glSelectBuffer(4, sb);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(gc_->selection.size, 8u);
  glRenderMode(GL_RENDER);
  // Inside glBegin/glEnd a bad type still gives GL_INVALID_OPERATION.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glFeedbackBuffer(8, 0x0999, fb);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(glRenderMode(GL_RENDER), 0);
  EXPECT_EQ(takeError(), 0x0502u);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  // Entering a mode marks the render-mode dirty bit.
  glFeedbackBuffer(8, 0x0600, fb);
  clearDirty();
  glRenderMode(GL_FEEDBACK);
  EXPECT_EQ(glWords()[3] & 0x1u, 0x1u);
  EXPECT_EQ(glWords()[0] & 0x8u, 0x8u);
  glRenderMode(GL_RENDER);
}

TEST_F(RenderModeTest, FeedbackHoldsTheVertexWordsOfEachType) {
  const struct {
    GLenum type;
    std::vector<float> vertex;
  } cases[] = {
      {0x0600, {10, 20}},
      {0x0601, {10, 20, 0.5f}},
      {0x0602, {10, 20, 0.5f, 1, 0, 0, 1}},
      {0x0603, {10, 20, 0.5f, 1, 0, 0, 1, 0.25f, 0.75f, 0, 1}},
      {0x0604, {10, 20, 0.5f, 1, 0, 1, 0, 1, 0.25f, 0.75f, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const int words = 1 + static_cast<int>(c.vertex.size());
    std::vector<GLfloat> fb(words + 4, -7.0f);
    glFeedbackBuffer(words + 2, c.type, fb.data());
    glRenderMode(GL_FEEDBACK);
    feedbackPoint(c.vertex);
    // A second GL_FEEDBACK reports the words so far and keeps writing after them.
    EXPECT_EQ(glRenderMode(GL_FEEDBACK), words);
    glPassThrough(5.0f);
    EXPECT_EQ(glRenderMode(GL_RENDER), words + 2);
    EXPECT_EQ(fb[0], 1793.0f);
    for (size_t i = 0; i < c.vertex.size(); ++i) EXPECT_EQ(fb[1 + i], c.vertex[i]) << i;
    EXPECT_EQ(fb[words], 1792.0f);
    EXPECT_EQ(fb[words + 1], 5.0f);
    EXPECT_EQ(fb[words + 2], -7.0f);
    // One float short: the vertex is cut and the mode reports the overflow.
    std::fill(fb.begin(), fb.end(), -7.0f);
    glFeedbackBuffer(words - 1, c.type, fb.data());
    glRenderMode(GL_FEEDBACK);
    feedbackPoint(c.vertex);
    EXPECT_EQ(glRenderMode(GL_RENDER), -1);
    EXPECT_EQ(fb[words - 2], c.vertex[c.vertex.size() - 2]);
    EXPECT_EQ(fb[words - 1], -7.0f);
  }
  // A pass-through with one free float writes only the token.
  GLfloat fb[3] = {-7, -7, -7};
  glFeedbackBuffer(1, 0x0600, fb);
  glRenderMode(GL_FEEDBACK);
  glPassThrough(5.0f);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(fb[0], 1792.0f);
  EXPECT_EQ(fb[1], -7.0f);
  // Outside feedback mode a pass-through writes nothing.
  glPassThrough(6.0f);
  EXPECT_EQ(fb[1], -7.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(RenderModeTest, BuffersOfSizeZeroAndTheFeedbackBufferInFeedbackMode) {
  // Size 0 is a buffer that holds nothing: accepted, and the first word overflows.
  GLfloat fb[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  glFeedbackBuffer(0, GL_2D, fb);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->feedback.start, fb);
  EXPECT_EQ(gc_->feedback.size, 0);
  EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
  glPassThrough(5.0f);
  EXPECT_EQ(fb[0], -1.0f);
  EXPECT_EQ(gc_->feedback.overflow, 1);
  // In feedback mode the feedback buffer is refused and stays as it was.
  GLfloat other[4];
  glFeedbackBuffer(4, GL_3D, other);
  EXPECT_EQ(takeError(), 0x0502u);
  EXPECT_EQ(gc_->feedback.start, fb);
  EXPECT_EQ(gc_->feedback.size, 0);
  EXPECT_EQ(gc_->feedback.type, 0x0600u);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  // The selection buffer in feedback mode is another matter: accepted.
  GLuint sb[4] = {7, 7, 7, 7};
  glSelectBuffer(0, sb);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->selection.buffer, sb);
  EXPECT_EQ(gc_->selection.size, 0u);
  // A hit into a selection buffer of size 0 writes nothing and overflows.
  EXPECT_EQ(glRenderMode(GL_SELECT), 0);
  hit_(gc_, 0.5f);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(sb[0], 7u);
  // One word: the name count fits, the rest overflows.
  glSelectBuffer(1, sb);
  glRenderMode(GL_SELECT);
  hit_(gc_, 0.5f);
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(sb[0], 0u);
  EXPECT_EQ(sb[1], 7u);
  // The name-stack depth is the back end's limit.
  GLint depth = 0;
  glGetIntegerv(GL_MAX_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 128);
}

// One triangle drawn in feedback or selection mode, through glBegin/glEnd and
// through a client-array glDrawArrays: the chip's fixed-function vertex
// stage transforms it (here with a modelview translation), the capture hands
// its outputs to the software set, which writes the records and hits GL
// defines. The viewport is 300 x 200: window x = 150 (x + 1), y = 100 (y + 1),
// z = (z + 1) / 2 of the vertex moved by (0.25, 0.25, 0).
TEST_F(RenderModeTest, ATriangleInFeedbackOrSelectionGivesTheRecordsGlDefines) {
  static const GLfloat kTriangle[9] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.5f};
  auto draw = [](bool arrays) {
    if (arrays) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, kTriangle);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisableClientState(GL_VERTEX_ARRAY);
    } else {
      glBegin(GL_TRIANGLES);
      for (int v = 0; v < 3; ++v) glVertex3fv(kTriangle + 3 * v);
      glEnd();
    }
  };
  glViewport(0, 0, 300, 200);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.25f, 0.25f, 0.0f);
  struct Case {
    GLenum type;
    std::vector<float> want;
  };
  const Case cases[] = {
      {GL_3D, {1795, 3, 112.5f, 75, 0.25f, 262.5f, 75, 0.5f, 187.5f, 175, 0.75f}},
      {GL_3D_COLOR,
       {1795, 3, 112.5f, 75, 0.25f, 0.25f, 0.5f, 0.75f, 1, 262.5f, 75, 0.5f, 0.25f, 0.5f, 0.75f, 1, 187.5f, 175, 0.75f,
        0.25f, 0.5f, 0.75f, 1}},
  };
  for (bool arrays : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.type << (arrays ? " glDrawArrays" : " glBegin"));
      GLfloat fb[64];
      std::fill(std::begin(fb), std::end(fb), -7.0f);
      glFeedbackBuffer(64, c.type, fb);
      EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
      draw(arrays);
      EXPECT_EQ(glRenderMode(GL_RENDER), static_cast<GLint>(c.want.size()));
      for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(fb[i], c.want[i]) << i;
      EXPECT_EQ(fb[c.want.size()], -7.0f);
      EXPECT_EQ(takeError(), 0u);
    }
    // Selection: the hit under 5, then the same triangle under 7; depths
    // are the window z scaled to 2^32 - 1.
    SCOPED_TRACE(arrays ? "selection, glDrawArrays" : "selection, glBegin");
    GLuint sb[64];
    std::fill(std::begin(sb), std::end(sb), 0xAAAAAAAAu);
    glSelectBuffer(64, sb);
    EXPECT_EQ(glRenderMode(GL_SELECT), 0);
    glInitNames();
    glPushName(5);
    draw(arrays);
    glLoadName(7);
    draw(arrays);
    EXPECT_EQ(glRenderMode(GL_RENDER), 2);
    const GLuint hits[] = {1, 0x40000000u, 0xBFFFFFFFu, 5, 1, 0x40000000u, 0xBFFFFFFFu, 7, 0xAAAAAAAAu};
    for (size_t i = 0; i < std::size(hits); ++i) EXPECT_EQ(sb[i], hits[i]) << i;
    EXPECT_EQ(takeError(), 0u);
  }
}


// A triangle that crosses the right clip plane, in GL_3D feedback: moved by
// (1, 0.25, 0), its vertices are (0.5, -0.25, -0.5) inside, (1.5, -0.25, 0)
// outside and (1, 0.75, 0.5) on the plane. The clipped polygon is cut at
// window x = 300: the edge from the first vertex meets the plane halfway, at
// (300, 75, 0.375), the edge into the third vertex meets it at that vertex.
// The four corners (the third vertex twice) are written as a fan of two
// triangles from the third vertex.
TEST_F(RenderModeTest, ATriangleAcrossAClipPlaneIsWrittenAsTheClippedPolygonsTriangles) {
  glViewport(0, 0, 300, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1.0f, 0.25f, 0.0f);
  GLfloat fb[64];
  std::fill(std::begin(fb), std::end(fb), -7.0f);
  glFeedbackBuffer(64, GL_3D, fb);
  EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
  glBegin(GL_TRIANGLES);
  glVertex3f(-0.5f, -0.5f, -0.5f);
  glVertex3f(0.5f, -0.5f, 0.0f);
  glVertex3f(0.0f, 0.5f, 0.5f);
  glEnd();
  EXPECT_EQ(glRenderMode(GL_RENDER), 22);
  const float want[22] = {1795, 3, 300, 175, 0.75f, 225, 75, 0.25f, 300, 75, 0.375f,
                          1795, 3, 300, 175, 0.75f, 300, 75, 0.375f, 300, 175, 0.75f};
  for (int i = 0; i < 22; ++i) EXPECT_FLOAT_EQ(fb[i], want[i]) << i;
  EXPECT_EQ(fb[22], -7.0f);
  EXPECT_EQ(takeError(), 0u);
}

// A line loop whose second vertex lies outside the viewport's right plane,
// in GL_2D feedback on a 200 x 100 viewport with window coordinates as
// vertices: the two lines through it are cut at x = 200 ((200, 50) and
// (200, 60)), and the loop's closing line from the last vertex back to the
// first is written last, whole.
TEST_F(RenderModeTest, ALineLoopWithAVertexOutsideEndsWithItsClosingLine) {
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 200, 0, 100, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLfloat fb[64];
  std::fill(std::begin(fb), std::end(fb), -7.0f);
  glFeedbackBuffer(64, GL_2D, fb);
  EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
  glBegin(GL_LINE_LOOP);
  glVertex2f(50, 50);
  glVertex2f(250, 50);
  glVertex2f(50, 90);
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 15);
  // Each record: a line token (GL_LINE_RESET_TOKEN 0x707 for the loop's
  // first line, GL_LINE_TOKEN 0x702 after it), then the two ends.
  const float ends[3][4] = {{50, 50, 200, 50}, {200, 60, 50, 90}, {50, 90, 50, 50}};
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(fb[5 * line], line == 0 ? 0x707 : 0x702);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(fb[5 * line + 1 + i], ends[line][i]) << i;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(takeError(), 0u);
}

// The line token of each record in GL_2D feedback on a 200 x 100 viewport:
// a strip or a loop starts the stipple once, so only its first line carries
// GL_LINE_RESET_TOKEN (0x707) and the others GL_LINE_TOKEN (0x702), also
// where a line is cut at x = 200; independent lines each start it again,
// and a strip drawn right after them (which a batch could join to them)
// starts it once more. The same with the stipple enabled (its pattern
// 0xFFFF leaves every pixel).
TEST_F(RenderModeTest, OnlyTheFirstLineOfAStripOrLoopCarriesTheResetToken) {
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 200, 0, 100, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  struct Primitive {
    GLenum mode;
    std::vector<std::array<float, 2>> vertices;
  };
  const struct {
    const char* what;
    std::vector<Primitive> primitives;
    std::vector<float> tokens;
  } rows[] = {
      {"strip of three", {{GL_LINE_STRIP, {{10, 10}, {60, 10}, {60, 40}}}}, {0x707, 0x702}},
      {"loop of three", {{GL_LINE_LOOP, {{10, 10}, {60, 10}, {60, 40}}}}, {0x707, 0x702, 0x702}},
      {"loop cut at x = 200", {{GL_LINE_LOOP, {{50, 50}, {250, 50}, {50, 90}}}}, {0x707, 0x702, 0x702}},
      {"strip cut at x = 200", {{GL_LINE_STRIP, {{50, 50}, {250, 50}, {50, 90}, {20, 90}}}}, {0x707, 0x702, 0x702}},
      {"two independent lines", {{GL_LINES, {{10, 10}, {60, 10}, {60, 40}, {10, 40}}}}, {0x707, 0x707}},
      {"a line, then a strip of three",
       {{GL_LINES, {{10, 10}, {60, 10}}}, {GL_LINE_STRIP, {{10, 20}, {60, 20}, {60, 50}}}},
       {0x707, 0x707, 0x702}},
      {"a strip, then a loop",
       {{GL_LINE_STRIP, {{10, 10}, {60, 10}, {60, 40}}}, {GL_LINE_LOOP, {{10, 60}, {60, 60}, {60, 90}}}},
       {0x707, 0x702, 0x707, 0x702, 0x702}},
  };
  for (bool stipple : {false, true}) {
    if (stipple) glEnable(GL_LINE_STIPPLE);
    for (const auto& r : rows) {
      SCOPED_TRACE(r.what);
      SCOPED_TRACE(stipple ? "stipple enabled" : "stipple disabled");
      GLfloat fb[64];
      std::fill(std::begin(fb), std::end(fb), -7.0f);
      glFeedbackBuffer(64, GL_2D, fb);
      EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
      for (const Primitive& p : r.primitives) {
        glBegin(p.mode);
        for (const auto& v : p.vertices) glVertex2f(v[0], v[1]);
        glEnd();
      }
      const int words = static_cast<int>(5 * r.tokens.size());
      ASSERT_EQ(glRenderMode(GL_RENDER), words);
      for (size_t line = 0; line < r.tokens.size(); ++line) EXPECT_EQ(fb[5 * line], r.tokens[line]) << line;
    }
  }
  glDisable(GL_LINE_STIPPLE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(takeError(), 0u);
}

// Outlines (GL_LINE on both faces) in GL_2D feedback: each triangle of
// GL_TRIANGLES and each quad of GL_QUADS starts the stipple again, so its
// first edge carries GL_LINE_RESET_TOKEN (0x707); a triangle strip or a fan
// starts it once for all its triangles, and writes the edge two of its
// triangles share once (5 lines for two triangles). A quad's diagonal is
// not written.
TEST_F(RenderModeTest, OutlinesStartTheStippleAtEachIndependentTriangleOrQuad) {
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 200, 0, 100, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const float R = 0x707, L = 0x702;
  const struct {
    const char* what;
    GLenum mode;
    std::vector<std::array<float, 2>> vertices;
    std::vector<float> tokens;
  } rows[] = {
      {"two triangles", GL_TRIANGLES, {{10, 10}, {60, 10}, {10, 60}, {100, 10}, {150, 10}, {100, 60}},
       {R, L, L, R, L, L}},
      {"a strip of two triangles", GL_TRIANGLE_STRIP, {{10, 10}, {60, 10}, {10, 60}, {60, 60}}, {R, L, L, L, L}},
      {"a fan of two triangles", GL_TRIANGLE_FAN, {{10, 10}, {60, 10}, {60, 60}, {10, 60}}, {R, L, L, L, L}},
      {"two quads", GL_QUADS, {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {100, 10}, {150, 10}, {150, 60}, {100, 60}},
       {R, L, L, L, R, L, L, L}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    GLfloat fb[96];
    std::fill(std::begin(fb), std::end(fb), -7.0f);
    glFeedbackBuffer(96, GL_2D, fb);
    EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
    glBegin(r.mode);
    for (const auto& v : r.vertices) glVertex2f(v[0], v[1]);
    glEnd();
    const int words = static_cast<int>(5 * r.tokens.size());
    ASSERT_EQ(glRenderMode(GL_RENDER), words);
    for (size_t line = 0; line < r.tokens.size(); ++line) EXPECT_EQ(fb[5 * line], r.tokens[line]) << line;
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(takeError(), 0u);
}

// A six-vertex polygon outlined (GL_LINE) in GL_2D feedback on a 200 x 100
// viewport, its third vertex (250, 50) right of the viewport: the outline is
// the polygon's own edges, the two through the outside vertex cut at
// x = 200 ((200, 38.4615) and (200, 61.5385)); neither the cut along the
// plane nor an inner edge of the fan the polygon is drawn as (V2 to V0 and
// V3 to V0, cut as well, and V4 to V0 of the inside triangle V0 V3 V4) is
// written. An edge flag of GL_FALSE at V3 leaves out the edge V3 to V4 too.
TEST_F(RenderModeTest, AnOutlinedPolygonAcrossAClipPlaneWritesOnlyItsOwnEdges) {
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 200, 0, 100, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  using Line = std::array<float, 4>;
  const Line e01 = {50, 20, 120, 20}, e12 = {120, 20, 200, 38.4615383f}, e23 = {200, 61.5384636f, 120, 80},
             e34 = {120, 80, 80, 90}, e45 = {80, 90, 50, 80}, e50 = {50, 80, 50, 20};
  const struct {
    const char* what;
    bool flagAtV3;
    std::vector<Line> lines;
  } rows[] = {
      {"every edge flag set", true, {e01, e12, e23, e34, e45, e50}},
      {"edge flag off at V3", false, {e01, e12, e23, e45, e50}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    GLfloat fb[64];
    std::fill(std::begin(fb), std::end(fb), -7.0f);
    glFeedbackBuffer(64, GL_2D, fb);
    EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
    glBegin(GL_POLYGON);
    glVertex2f(50, 20);
    glVertex2f(120, 20);
    glVertex2f(250, 50);
    glEdgeFlag(r.flagAtV3 ? GL_TRUE : GL_FALSE);
    glVertex2f(120, 80);
    glEdgeFlag(GL_TRUE);
    glVertex2f(80, 90);
    glVertex2f(50, 80);
    glEnd();
    const int words = static_cast<int>(5 * r.lines.size());
    ASSERT_EQ(glRenderMode(GL_RENDER), words);
    for (size_t line = 0; line < r.lines.size(); ++line) {
      SCOPED_TRACE(line);
      // GL_LINE_RESET_TOKEN (0x707) first, then GL_LINE_TOKEN (0x702).
      EXPECT_EQ(fb[5 * line], line == 0 ? 0x707 : 0x702);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(fb[5 * line + 1 + i], r.lines[line][i]) << i;
    }
    EXPECT_EQ(fb[words], -7.0f);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
