// GLSL programs whose values reach the pixels exactly, drawn and read
// through opengl32 on the installed machine with the chip doing its part:
// varyings every vertex gives the same value, loops tested with ==, returns
// inside loops that do not run, the scope of a do-while body, out
// arguments converted after the call, local and constant arrays larger
// than an indexable copy, user clip planes against the position. Each case
// compares pixels read back with literal ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "scene_window.h"

namespace {

constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFF0000FFu, kYellow = 0xFF00FFFFu;

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

class GlslDrawnValues : public SceneWindow {
 protected:
  // The program of a vertex and a fragment shader's texts; 0 when it does
  // not link (its logs then in `log_`).
  GLuint linkedProgram(const char* vertex, const char* fragment) { return linkVertexFragment(vertex, fragment, &log_); }
  void use(GLuint program) { proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(program); }
  void release(GLuint program) {
    use(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
  // Integer uniforms of the program in use, by name.
  void setInt(GLuint program, const char* name, int value) {
    const GLint at = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, name);
    ASSERT_GE(at, 0) << name;
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(at, value);
  }
  // A 64 x 64 quad drawn with the program in use; the pixel at (x, y).
  uint32_t drawnAt(int x, int y) {
    pixelSpace64();
    quad(0, 0, 64, 64);
    glFinish();
    return rgbaAt(x, y);
  }
  std::string log_;
};

const char kPlainVertex[] = "void main() { gl_Position = ftransform(); }\n";
const char kColourFragment[] = "void main() { gl_FragColor = gl_Color; }\n";

// A varying every vertex gives the same value reaches every pixel as that
// value, so that == of it with the literal holds across the quad; equal()
// and notEqual() of a product with it (the values 2, 13, 38.2 and 0.1 of
// the vertices, times 1) give GL's lanes.
TEST_F(GlslDrawnValues, AVaryingTheVerticesShareReachesEveryPixelExactly) {
  const char* vertex = "varying vec4 c;\nvoid main() { c = vec4(2.0, 13.0, 38.2, 0.1); gl_Position = ftransform(); }\n";
  const struct {
    const char* name;
    const char* fragment;
    uint32_t rgba;
  } kCases[] = {
      {"== of each lane",
       "varying vec4 c;\nvoid main() { gl_FragColor = vec4(c.x == 2.0, c.y == 13.0, c.z == 38.2, c.w == 0.1); }\n",
       0xFFFFFFFFu},
      {"equal() of a product",
       "varying vec4 c;\nvoid main() { gl_FragColor = vec4(equal(vec4(1.0) * c, vec4(38.2, 13.0, 0.0, 0.1))); }\n",
       0xFF00FF00u},
      {"notEqual() of a product",
       "varying vec4 c;\nvoid main() { gl_FragColor = vec4(notEqual(vec4(1.0) * c, vec4(2.0, 12.0, 38.2, 0.0))); }\n",
       0xFF00FF00u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    use(program);
    pixelSpace64();
    quad(0, 0, 64, 64);
    glFinish();
    for (const int x : {0, 1, 27, 40, 63})
      for (const int y : {0, 13, 32, 63})
        EXPECT_EQ(rgbaAt(x, y), c.rgba) << std::hex << rgbaAt(x, y) << " at " << std::dec << x << ", " << y;
    release(program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Loops over a counter whose test is == (counter first or bound first,
// counting up or down) take the turns the test gives: the sum of the
// counter's values is the red byte.
TEST_F(GlslDrawnValues, LoopsTestedWithEqualityTakeTheirTurns) {
  const struct {
    const char* loop;
    uint32_t sum;
  } kCases[] = {
      {"for (i = 10; i == 10; i++)", 10}, {"for (i = 10; 10 == i; i++)", 10}, {"for (i = 13; i == 13; i--)", 13},
      {"for (i = 10; i == 11; i++)", 0},  {"for (i = 10; i != 14; i++)", 46}, {"for (i = 13; i >= 10; i--)", 46},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.loop);
    const std::string fragment = std::string("void main() { int sum = 0; int i;\n ") + c.loop +
                                 " sum += i;\n gl_FragColor = vec4(float(sum) / 255.0, 0.0, 0.0, 1.0); }\n";
    const GLuint program = linkedProgram(kPlainVertex, fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    use(program);
    EXPECT_EQ(drawnAt(20, 20), 0xFF000000u | c.sum) << std::hex << drawnAt(20, 20);
    release(program);
  }
}

// A return inside a loop of a branch, the loop beside another one: where
// the loop that returns does not run, or runs and returns, the colour
// written after it or inside it holds. Uniforms a, b, c as in
//   if (a == 1) { do { colour = green; } while (b == 2);
//                 while (c == 1) { gl_FrontColor = yellow; return; } }
//   gl_FrontColor = colour;   (colour red before the branch)
// and with the loop that returns first; and a return from the inner of
// two loops.
TEST_F(GlslDrawnValues, AReturnInsideALoopThatDoesNotRunLeavesTheRestRunning) {
  const char* kShapes[] = {
      "uniform int a;\nuniform int b;\nuniform int c;\n"
      "void main() { gl_Position = ftransform(); vec4 colour = vec4(1.0, 0.0, 0.0, 1.0);\n"
      " if (a == 1) { int i = 0; do { colour = vec4(float(i), 1.0, 0.0, 1.0); i++; } while (b == 2);\n"
      "  while (c == 1) { gl_FrontColor = vec4(1.0, 1.0, 0.0, 1.0); return; } }\n"
      " gl_FrontColor = colour; }\n",
      "uniform int a;\nuniform int b;\nuniform int c;\n"
      "void main() { gl_Position = ftransform(); vec4 colour = vec4(1.0, 0.0, 0.0, 1.0);\n"
      " if (a == 1) { while (c == 1) { gl_FrontColor = vec4(1.0, 1.0, 0.0, 1.0); return; }\n"
      "  int i = 0; do { colour = vec4(float(i), 1.0, 0.0, 1.0); i++; } while (b == 2); }\n"
      " gl_FrontColor = colour; }\n",
  };
  const struct {
    int a, b, c;
    uint32_t rgba;
  } kCases[] = {{1, 1, 1, kYellow}, {1, 1, 0, kGreen}, {0, 1, 1, kRed}, {0, 1, 0, kRed}};
  for (const char* vertex : kShapes) {
    const GLuint program = linkedProgram(vertex, kColourFragment);
    ASSERT_NE(program, 0u) << log_;
    use(program);
    for (const auto& c : kCases) {
      SCOPED_TRACE(::testing::Message() << "a " << c.a << ", b " << c.b << ", c " << c.c);
      setInt(program, "a", c.a);
      setInt(program, "b", c.b);
      setInt(program, "c", c.c);
      EXPECT_EQ(drawnAt(30, 30), c.rgba) << std::hex << drawnAt(30, 30);
    }
    release(program);
  }
  // A return from the inner of two loops of a function: what the function
  // writes after the loops is left alone (val stays 0.5).
  const GLuint nested = linkedProgram(
      kPlainVertex,
      "float val = 0.0;\n"
      "void sub() { for (int i = 0; i < 3; ++i) { for (int j = 0; j < 3; ++j) { if (i == 1 && j == 1) return;\n"
      " val = 0.5; } }\n val = 1.0; }\n"
      "void main() { sub(); gl_FragColor = vec4(val); }\n");
  ASSERT_NE(nested, 0u) << log_;
  use(nested);
  EXPECT_PRED2(nearRgba, drawnAt(30, 30), 0x80808080u) << std::hex << drawnAt(30, 30);
  release(nested);
}

// The body of a do-while loop is a scope its test is not in: with a body
// of one declaration of i, the test's i is the one declared before the
// loop (17), so the loop runs once and j, stepped once from -2, is -1
// (red byte j + 2 = 1); a compound body the same. A test that does read
// the variable the loop steps counts its turns (j from -2 to 3: 5).
TEST_F(GlslDrawnValues, ADoWhileTestReadsTheVariablesOutsideItsBody) {
  const struct {
    const char* name;
    const char* body;
    uint32_t red;
  } kCases[] = {
      {"a body of one declaration", "int i = 17; int j = -2;\n do int i = (j++, 0); while (i <= 0 && j < 3);", 1},
      {"a compound body", "int i = 17; int j = -2;\n do { int i = 0; j++; } while (i <= 0 && j < 3);", 1},
      {"a test of the outer variable stepped", "int i = 0; int j = -2;\n do { j++; } while (i <= 0 && j < 3);", 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string fragment = std::string("#version 120\nvoid main() { ") + c.body +
                                 "\n gl_FragColor = vec4(float(j + 2) / 255.0, 0.0, 0.0, 1.0); }\n";
    const GLuint program = linkedProgram(kPlainVertex, fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    use(program);
    EXPECT_EQ(drawnAt(10, 50), 0xFF000000u | c.red) << std::hex << drawnAt(10, 50);
    release(program);
  }
}

// An out int argument into a float element, f(i, value[i]), converts into
// the element i named at the call, though f sets i to 0 first: element u
// holds 4 (the colour 4 / 8 = 0x80 in that lane), the others 0.
TEST_F(GlslDrawnValues, AConvertedOutArgumentWritesTheElementNamedAtTheCall) {
  const char* vertex =
      "#version 120\nuniform int u;\n"
      "void f(inout int i, out int x) { x = 4; i = 0; }\n"
      "void main() { gl_Position = ftransform(); vec4 value = vec4(0.0);\n"
      " int i = u;\n f(i, value[i]);\n gl_FrontColor = value / 8.0; }\n";
  const GLuint program = linkedProgram(vertex, kColourFragment);
  ASSERT_NE(program, 0u) << log_;
  use(program);
  const uint32_t kWant[4] = {0x00000080u, 0x00008000u, 0x00800000u, 0x80000000u};
  for (int u = 0; u < 4; ++u) {
    setInt(program, "u", u);
    EXPECT_PRED2(nearRgba, drawnAt(32, 32), kWant[u]) << "u " << u << std::hex << " 0x" << drawnAt(32, 32);
  }
  release(program);
}

// A local int array[512], written at uniform i and read at uniform j:
// the element written holds value, element 0 its 0, an index past the
// array writes nothing. Green where array[j] == check, red elsewhere.
// Such an array used whole fails the link with the construct in the log.
TEST_F(GlslDrawnValues, ALocalArrayLargerThanACopyIsReadAndWrittenAtRunTimeIndices) {
  const char* fragment =
      "uniform int value;\nuniform int i;\nuniform int j;\nuniform int check;\n"
      "void main() { int array[512]; array[0] = 0; array[i] = value;\n"
      " gl_FragColor = array[j] == check ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n";
  const GLuint program = linkedProgram(kPlainVertex, fragment);
  ASSERT_NE(program, 0u) << log_;
  use(program);
  const struct {
    int i, j, value, check;
    uint32_t rgba;
  } kCases[] = {
      {0, 0, 1025342, 1025342, kGreen}, {128, 128, 30462, 30462, kGreen}, {511, 511, -7, -7, kGreen},
      {300, 0, 5, 0, kGreen},           {300, 300, 5, 6, kRed},           {600, 0, 5, 0, kGreen},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "i " << c.i << ", j " << c.j);
    setInt(program, "i", c.i);
    setInt(program, "j", c.j);
    setInt(program, "value", c.value);
    setInt(program, "check", c.check);
    EXPECT_EQ(drawnAt(5, 60), c.rgba) << std::hex << drawnAt(5, 60);
  }
  release(program);
  const GLuint whole = linkedProgram(
      kPlainVertex,
      "#version 120\nuniform int i;\nvoid main() { float a[512]; float b[512]; a[i] = 1.0; b = a;\n"
      " gl_FragColor = vec4(b[i]); }\n");
  EXPECT_EQ(whole, 0u);
  EXPECT_NE(log_.find("a local array of more than 64 registers"), std::string::npos) << log_;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A constant array of 100 vec4 read at a uniform index: element k is
// (k / 255, 0.5, 0.25, 1), so the red byte is the index. Its first read
// is inside a loop that runs n = 0 turns: the values are there for the
// read after the loop all the same.
TEST_F(GlslDrawnValues, ALargeConstantArrayIsReadAtARunTimeIndex) {
  std::string fragment = "#version 120\nuniform int index;\nuniform int n;\nconst vec4 colours[100] = vec4[](";
  for (int k = 0; k < 100; ++k) {
    char element[64];
    std::snprintf(element, sizeof element, "%svec4(%d.0 / 255.0, 0.5, 0.25, 1.0)", k ? ", " : "", k);
    fragment += element;
  }
  fragment += ");\nvoid main() { vec4 r = vec4(0.0);\n for (int k = 0; k < n; k++) r += colours[k] * 0.0;\n"
              " gl_FragColor = colours[index] + r; }\n";
  const GLuint program = linkedProgram(kPlainVertex, fragment.c_str());
  ASSERT_NE(program, 0u) << log_;
  use(program);
  setInt(program, "n", 0);
  for (const int index : {0, 1, 77, 99}) {
    setInt(program, "index", index);
    EXPECT_PRED2(nearRgba, drawnAt(40, 8), 0xFF408000u | static_cast<uint32_t>(index))
        << "index " << index << std::hex << " 0x" << drawnAt(40, 8);
  }
  release(program);
}

// A GLSL vertex stage that writes neither a clip vertex nor distances has
// its gl_Position compared with each enabled user plane's equation as
// given: under glOrtho(0, 1, 0, 1) the planes (0, 1, 0, 0.5), (-1, 1, 0,
// 0.8), (-1, -1, 0, 0.8), (0, -1, 0, 0.5), (1, -1, 0, 0.8), (1, 1, 0, 0.8)
// cut the quad over the 64 x 64 window to a hexagon of clip space: its
// middle and a point inside each edge drawn white, a point past each edge
// left black. One plane alone, (0, -1, 0, 0.5), keeps window rows up to
// 0.75 of the height (row 47 drawn, row 49 not).
TEST_F(GlslDrawnValues, UserPlanesOfAGlslStageMeasureItsPosition) {
  const char* vertex = "#version 130\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  const char* fragment = "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  const GLuint program = linkedProgram(vertex, fragment);
  ASSERT_NE(program, 0u) << log_;
  static const GLdouble kPlanes[6][4] = {{0, 1, 0, 0.5},  {-1, 1, 0, 0.8}, {-1, -1, 0, 0.8},
                                         {0, -1, 0, 0.5}, {1, -1, 0, 0.8}, {1, 1, 0, 0.8}};
  auto draw = [&](uint32_t planes) {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int k = 0; k < 6; ++k) {
      glClipPlane(GL_CLIP_PLANE0 + k, kPlanes[k]);
      if (planes >> k & 1) glEnable(GL_CLIP_PLANE0 + k);
      else glDisable(GL_CLIP_PLANE0 + k);
    }
    use(program);
    quad(0.1f, 0.1f, 0.9f, 0.9f);
    glFinish();
  };
  draw(0x3F);
  // Window pixels of the fractions (0.5, 0.5), (0.3, 0.4), (0.5, 0.3),
  // (0.7, 0.4), (0.7, 0.6), (0.5, 0.7), (0.3, 0.6).
  const int kInside[][2] = {{32, 32}, {19, 25}, {32, 19}, {44, 25}, {44, 38}, {32, 44}, {19, 38}};
  for (const auto& at : kInside) EXPECT_EQ(rgbaAt(at[0], at[1]), 0xFFFFFFFFu) << at[0] << ", " << at[1];
  // Past plane 0 (0.5, 0.2), 1 (0.8, 0.3), 2 (0.8, 0.7), 3 (0.5, 0.8),
  // 4 (0.2, 0.7) and 5 (0.2, 0.3).
  const int kOutside[][2] = {{32, 12}, {51, 19}, {51, 44}, {32, 51}, {12, 44}, {12, 19}};
  for (const auto& at : kOutside) EXPECT_EQ(rgbaAt(at[0], at[1]), 0u) << at[0] << ", " << at[1];
  draw(1u << 3);
  EXPECT_EQ(rgbaAt(32, 47), 0xFFFFFFFFu);
  EXPECT_EQ(rgbaAt(32, 49), 0u);
  EXPECT_EQ(rgbaAt(12, 19), 0xFFFFFFFFu);  // past plane 5, which is off
  use(0);
  for (int k = 0; k < 6; ++k) glDisable(GL_CLIP_PLANE0 + k);
  release(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
