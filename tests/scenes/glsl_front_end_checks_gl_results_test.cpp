// What GLSL compiles and links take and refuse through opengl32 on the
// installed machine: global initializers shared by the objects of a stage,
// the vertex position, outputs written outside main's calls, gl_TexCoord of
// two sizes, calls where constant conditions never go, continued lines, consts from built-in calls, float literals,
// and the derivative hint. Drawn cases compare pixels with literal ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "scene_window.h"

namespace {

// Builds small GLSL programs from literal texts and checks three results: how many objects
// compiled, whether the program linked, and what the logs say. Tables of cases drive the link and
// compile tests. Each case goes through build, and a program that must give a colour goes on to
// drawnPixel, which draws it, reads one pixel and deletes it. build resets log_ and compiled_, so
// both describe the latest build only and must be read before the next one. A nonzero program
// belongs to the caller, who hands it to drawnPixel or deletes it. The hint test at the end uses
// no shader, only GL state.
struct Source {
  GLenum stage;
  const char* text;
};

class GlslFrontEndChecks : public SceneWindow {
 protected:
  // Compiles each text, attaches the ones that compile and links them.
  // compiled_: how many compiled; log_: the compile logs of the others and
  // the link log. Returns the program when it links, else 0 (deleted).
  GLuint build(const std::vector<Source>& sources) {
    // opengl32 itself exports only the GL 1.1 functions, so each shader function is looked up by
    // name before use.
    const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto getShaderiv = proc<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    const auto getShaderInfoLog = proc<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    const auto deleteShader = proc<PFNGLDELETESHADERPROC>("glDeleteShader");
    const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto getProgramInfoLog = proc<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    // Reset before the entry point check, so a build that returns early does not leave the
    // previous case's log and count for the test to read.
    log_.clear();
    compiled_ = 0;
    // Calling a null pointer would end the whole test run, so a lookup that failed becomes an
    // ordinary test failure here. ASSERT macros return without a value and cannot be used in a
    // function returning GLuint, hence ADD_FAILURE and the explicit return of 0.
    if (!createShader || !shaderSource || !compileShader || !getShaderiv || !getShaderInfoLog || !createProgram ||
        !attachShader || !linkProgram || !getProgramiv || !getProgramInfoLog || !deleteProgram || !deleteShader) {
      ADD_FAILURE() << "no GLSL entry points";
      return 0;
    }
    const GLuint program = createProgram();
    // Shared by the compile logs and the link log. GL cuts a longer log to 2047 characters and a
    // terminator, so a text that a case searches for has to lie within that much of its log.
    char text[2048];
    for (const Source& s : sources) {
      const GLuint shader = createShader(s.stage);
      // The null length array tells GL that the one string ends at its zero byte.
      shaderSource(shader, 1, &s.text, nullptr);
      compileShader(shader);
      GLint ok = 0;
      getShaderiv(shader, GL_COMPILE_STATUS, &ok);
      // A shader that fails is left out, but the loop and the link go on. A good vertex text with
      // a bad fragment text therefore gives compiled_ = 1 and a program of the vertex shader
      // alone, and whether that links is up to GL.
      if (ok == 1) {
        ++compiled_;
        attachShader(program, shader);
      } else {
        // Makes the buffer an empty string first, so a query that writes nothing does not add the
        // previous log a second time.
        text[0] = 0;
        getShaderInfoLog(shader, sizeof text, nullptr, text);
        log_ += text;
      }
      // GL only marks an attached shader for deletion and frees it when the program goes, so
      // callers have just the program to delete. A shader that was not attached is freed at once.
      deleteShader(shader);  // goes with the program
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    text[0] = 0;
    getProgramInfoLog(program, sizeof text, nullptr, text);
    // The link log is added after a successful link too, so log_ may hold text even when nothing
    // was refused.
    log_ += text;
    // A refused compile or link is reported through the status and the log, not as a GL error. An
    // error here means a wrong call, or one left over from earlier code.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (linked == 1) return program;
    deleteProgram(program);
    return 0;
  }
  // The colour a 64 x 64 quad drawn with the program leaves at pixel
  // (20, 30), as a little-endian RGBA word; the program is deleted.
  uint32_t drawnPixel(GLuint program) {
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    pixelSpace64();
    // Blue is the sign of a quad that did not draw: it would read back as 0xFFFF0000, far from
    // each colour the cases expect.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    // A start value that no case expects, so a read that stores nothing shows up. GL writes the
    // bytes in the order red, green, blue, alpha, which puts red in the low byte: (0, 1, 0, 1)
    // gives 00 FF 00 FF, read as 0xFF00FF00.
    uint32_t pixel = 0xEEEEEEEEu;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(20, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    // Has to come before the deletion: GL keeps a program that is still in use and only marks it
    // for deletion.
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    // Puts back GL's initial clear colour, so that the blue does not reach later clears in the
    // same context.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixel;
  }
  std::string log_;
  int compiled_ = 0;
};

// Without a #version line this is GLSL 1.10, and writing gl_Position meets that version's link
// rule. The compile test pairs it with fragment texts of 1.10, 1.20 and 1.30, so a failure there
// points to the fragment text.
const char kPositionVertex[] = "void main() { gl_Position = ftransform(); }\n";
const char kGreenFragment[] = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
const char kEmptyVertexObject[] = "void helper() {}\n";

// Links that GL refuses and those it takes, each with the log line it must
// or must not hold.
TEST_F(GlslFrontEndChecks, LinkRefusesWhatGlForbidsAndTakesTheRest) {
  const struct {
    const char* name;
    // Each entry becomes a shader object of its own, and a stage may have several. That is how the
    // global initializer rows work: g = 1.0 in one vertex object and 2.0 in another must be
    // refused, while 1.5 in two objects and a plain declaration in a third must link.
    std::vector<Source> sources;
    bool links;
    // Must be a real string in each row that does not link, because it is passed to
    // std::string::find. Rows that link never read it, so "" and nullptr do equally well there.
    const char* logHolds;  // when it does not link
    // 0 means link only, so a row cannot ask for transparent black. The one drawn row first writes
    // red. Its calls to missing() sit behind false, behind sqrt(4.0) != 2.0, which is false too,
    // and in the else of a true condition. The else if (true) branch then writes green,
    // 0xFF00FF00.
    uint32_t rgba = 0;     // drawn when it links and this is not 0
  } kCases[] = {
      {"GLSL 1.10 vertex shader without gl_Position",
       {{GL_VERTEX_SHADER, "void main() { gl_FrontColor = vec4(0.3); }\n"},
        {GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color; }\n"}},
       false,
       "the vertex shader does not write gl_Position (GLSL 1.10 requires it)"},
      {"GLSL 1.10 vertex shader that only reads gl_Position",
       {{GL_VERTEX_SHADER, "void main() { gl_FrontColor = -gl_Position + abs(gl_Position); }\n"},
        {GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color; }\n"}},
       false,
       "the vertex shader does not write gl_Position"},
      {"GLSL 1.10 vertex shader that hands gl_Position to an in parameter only",
       {{GL_VERTEX_SHADER, "vec4 twice(in vec4 v) { return v + v; }\n"
                           "void main() { gl_FrontColor = twice(gl_Position); }\n"},
        {GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color; }\n"}},
       false,
       "the vertex shader does not write gl_Position"},
      {"GLSL 1.10 vertex shader that writes gl_Position through an out parameter",
       {{GL_VERTEX_SHADER, "void place(out vec4 p) { p = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
                           "void main() { place(gl_Position); gl_FrontColor = gl_Color; }\n"},
        {GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color; }\n"}},
       true,
       ""},
      {"GLSL 1.30 vertex shader without gl_Position",
       {{GL_VERTEX_SHADER, "#version 130\nout vec4 c;\nvoid main() { c = vec4(0.3); }\n"},
        {GL_FRAGMENT_SHADER, "#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n"}},
       false,
       "the vertex shader does not write gl_Position (GLSL 1.30 requires it)"},
      {"GLSL 1.40 vertex shader without gl_Position",
       {{GL_VERTEX_SHADER, "#version 140\nout vec4 c;\nvoid main() { c = vec4(0.3); }\n"},
        {GL_FRAGMENT_SHADER, "#version 140\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n"}},
       true,
       nullptr},
      {"gl_Position written through an out parameter in another object",
       {{GL_VERTEX_SHADER, "void place(out vec4 p) { p = gl_Vertex; }\n"},
        {GL_VERTEX_SHADER, "void place(out vec4 p);\nvoid main() { place(gl_Position); }\n"},
        {GL_FRAGMENT_SHADER, kGreenFragment}},
       true,
       nullptr},
      {"gl_Position written by swizzle and increment",
       {{GL_VERTEX_SHADER, "void main() { gl_Position.xy = gl_Vertex.xy; gl_Position.zw = vec2(0.0, 1.0);\n"
                           " gl_Position.w++; }\n"},
        {GL_FRAGMENT_SHADER, kGreenFragment}},
       true,
       nullptr},
      {"a global of two constant values in two vertex objects",
       {{GL_VERTEX_SHADER, "float g = 1.0;\nvoid helper() {}\n"},
        {GL_VERTEX_SHADER, "float g = 2.0;\nvoid main() { gl_Position = gl_Vertex * g; }\n"},
        {GL_FRAGMENT_SHADER, kGreenFragment}},
       false,
       "the vertex shader's global 'g' has initializers of different values"},
      {"a global of one constant value in two objects, a third without initializer",
       {{GL_VERTEX_SHADER, "float g;\nvoid main() { gl_Position = gl_Vertex * g; }\n"},
        {GL_VERTEX_SHADER, "float g = 1.5;\nvoid helper() {}\n"},
        {GL_VERTEX_SHADER, "float g = 1.5;\nvoid helper2() {}\n"},
        {GL_FRAGMENT_SHADER, kGreenFragment}},
       true,
       nullptr},
      {"one of two initializers an expression of uniforms (the same in both)",
       {{GL_VERTEX_SHADER, "uniform float a;\nfloat g = sin(a) * 2.0;\nvoid helper() {}\n"},
        {GL_VERTEX_SHADER, "uniform float a;\nfloat g = sin(a) * 2.0;\nvoid main() { gl_Position = gl_Vertex * g; }\n"},
        {GL_FRAGMENT_SHADER, kGreenFragment}},
       false,
       "the vertex shader's global 'g' is initialised in 2 objects and not all initializers are constant "
       "expressions"},
      {"fragment globals of two values, several declarators",
       {{GL_VERTEX_SHADER, kPositionVertex},
        {GL_FRAGMENT_SHADER, "float f = 0.5, h = 0.25;\nvoid helper() {}\n"},
        {GL_FRAGMENT_SHADER, "float f = 0.5, h = 0.75;\nvoid main() { gl_FragColor = vec4(f, h, 0.0, 1.0); }\n"}},
       false,
       "the fragment shader's global 'h' has initializers of different values"},
      {"gl_TexCoord of 2 in the vertex shader and 3 in the fragment shader",
       {{GL_VERTEX_SHADER, "varying vec4 gl_TexCoord[2];\nvoid main() { gl_TexCoord[1] = vec4(1.0);\n"
                           " gl_Position = ftransform(); }\n"},
        {GL_FRAGMENT_SHADER, "varying vec4 gl_TexCoord[3];\nvoid main() { gl_FragColor = gl_TexCoord[1]; }\n"}},
       true,
       nullptr},
      {"gl_TexCoord sizes differ and a varying's type differs",
       {{GL_VERTEX_SHADER, "varying vec4 gl_TexCoord[2];\nvarying vec3 c;\nvoid main() { c = vec3(1.0);\n"
                           " gl_TexCoord[0] = vec4(1.0); gl_Position = ftransform(); }\n"},
        {GL_FRAGMENT_SHADER,
         "varying vec4 gl_TexCoord[1];\nvarying vec4 c;\nvoid main() { gl_FragColor = c + gl_TexCoord[0]; }\n"}},
       false,
       "Types must match"},
      {"an output written only in a function main never calls, in another object",
       {{GL_VERTEX_SHADER, "#version 130\nout vec4 foo;\nvoid unused() { foo = vec4(1.0); }\n"},
        {GL_VERTEX_SHADER, "#version 130\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n"},
        {GL_FRAGMENT_SHADER, "#version 130\nin vec4 foo;\nvoid main() { gl_FragColor = foo; }\n"}},
       true,
       nullptr},
      {"an output declared and never written",
       {{GL_VERTEX_SHADER, "varying vec4 foo;\nvoid main() { gl_Position = ftransform(); }\n"},
        {GL_FRAGMENT_SHADER, "varying vec4 foo;\nvoid main() { gl_FragColor = foo; }\n"}},
       false,
       "fragment input 'foo' is not written by the vertex shader"},
      {"a function without a body called only where constant conditions never go",
       {{GL_VERTEX_SHADER, kPositionVertex},
        {GL_FRAGMENT_SHADER, "#version 120\nvoid missing();\nvoid main() {\n gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
                             " if (false) missing();\n else if (sqrt(4.0) != 2.0) { missing(); }\n"
                             " if (false) gl_FragColor = vec4(0.0);\n"
                             " else if (true) gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n else missing(); }\n"}},
       true,
       nullptr,
       0xFF00FF00u},
      {"a function without a body called under a uniform's condition",
       {{GL_VERTEX_SHADER, kPositionVertex},
        {GL_FRAGMENT_SHADER, "uniform bool u;\nvoid missing();\nvoid main() { gl_FragColor = vec4(1.0);\n"
                             " if (false) missing();\n if (u) missing(); }\n"}},
       false,
       "No function definition (body) found"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = build(c.sources);
    // Holds for refused rows as well: all their objects must compile, which proves that the
    // refusal comes from the link and not from a compile.
    EXPECT_EQ(compiled_, static_cast<int>(c.sources.size())) << log_;
    EXPECT_EQ(program != 0, c.links) << log_;
    if (!c.links) {
      // Searches for a part of the log, since compile logs and other link messages may surround
      // the expected line.
      EXPECT_NE(log_.find(c.logHolds), std::string::npos) << log_;
    } else if (program && c.rgba) {
      const uint32_t pixel = drawnPixel(program);
      // gtest prints both words in decimal, so the pixel is added in hex to make its channels
      // readable.
      EXPECT_PRED2(nearRgba, pixel, c.rgba) << std::hex << pixel;
    } else if (program) {
      // Rows without a colour skip drawnPixel, which would have deleted the program.
      proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    }
  }
}

// Texts GLSL compilers take although the front end refuses them, drawn;
// and near ones they refuse, with the line the log names.
TEST_F(GlslFrontEndChecks, CompileTakesContinuedLinesConstBuiltinsAndSuffixesOnly) {
  const struct {
    const char* name;
    const char* fragment;
    // Channels are the shader's values times 255, with red in the low byte. In the macro row
    // TWICE(0.25) = 0.5 gives 80 and TWICE(0.125) = 0.25 gives 40, so (0.5, 0, 0.25, 1) is
    // 0xFF400080.
    uint32_t rgba;         // drawn, when it compiles
    const char* logHolds;  // else
  } kCases[] = {
      {"a macro continued on the next line",
       "#define TWICE(x) \\\n  ((x) + (x))\nvoid main() { gl_FragColor = vec4(TWICE(0.25), 0.0, TWICE(0.125), 1.0); }\n",
       0xFF400080u, nullptr},
      {"a continued line keeps the numbers of the lines after it",
       "#define ONE \\\n 1.0\n\nvoid main() { gl_FragColor = vec4(ONE) + missing; }\n", 0,
       "0:4: 'missing' : undeclared identifier"},
      // b: columns (0.25, 0.25) and (0.5, 0.5); t, its transpose, has them
      // as rows: (t[0][0], t[0][1], t[1][0]) = (0.25, 0.5, 0.25).
      {"const matrices of matrixCompMult and transpose (1.20)",
       "#version 120\nvoid main() {\n const mat2 a = mat2(1.0, 2.0, 4.0, 8.0);\n"
       " const mat2 b = matrixCompMult(a, mat2(0.25, 0.125, 0.125, 0.0625));\n"
       " const mat2 t = transpose(b);\n"
       " gl_FragColor = vec4(t[0][0], t[0][1], t[1][0], 1.0); }\n",
       0xFF408040u, nullptr},
      // cosh(1) - 1 = 0.5431, cosh(2) - 3 = 0.7622, cosh(-3) - 10 = 0.0677.
      {"const floats of cosh (1.30)",
       "#version 130\nvoid main() {\n const float a = cosh(1.0), b = cosh(2.0);\n const float c = cosh(-3.0) - 10.0;\n"
       " gl_FragColor = vec4(a - 1.0, b - 3.0, c, 1.0); }\n",
       0xFF11C28Au, nullptr},
      {"a const from a uniform (1.20)",
       "#version 120\nuniform float u;\nvoid main() {\n const float a = u * 2.0;\n gl_FragColor = vec4(a); }\n", 0,
       "0:4: 'a' : the initializer of a const is not a constant expression"},
      {"a const from a function of the shader (1.20)",
       "#version 120\nfloat half_of(float x) { return x * 0.5; }\nvoid main() {\n const float a = half_of(1.0);\n"
       " gl_FragColor = vec4(a); }\n",
       0, "0:4: 'a' : the initializer of a const is not a constant expression"},
      {"a const of matrixCompMult in GLSL 1.10",
       "void main() {\n const mat2 b = matrixCompMult(mat2(1.0), mat2(2.0));\n gl_FragColor = vec4(b[0], b[1]); }\n",
       0, "'non-constant initializer' : not supported"},
      {"a const of transpose beside an initializer list (1.20)",
       "#version 120\nvoid main() {\n const mat2 a = transpose(mat2(1.0));\n float b[2] = {1.0, 2.0};\n"
       " gl_FragColor = vec4(a[0], b[0], 1.0); }\n",
       0, "0:4:"},
      {"float literals with f suffixes in GLSL 1.10, not in a comment",
       "// 2.0f stays here\nvoid main() { gl_FragColor = vec4(0.5f, 1.0F, 1e0f * 0.25, 1.0); }\n", 0xFF40FF80u,
       nullptr},
      // 3.1415926535 read as a float is 3.14159274; folded in double from
      // the longer value it would give 179.99999998 and 179.
      {"int(degrees()) of a literal folds at single precision",
       "#version 120\nvoid main() {\n const int x = int(degrees(3.1415926535));\n"
       " gl_FragColor = x == 180 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n",
       0xFF00FF00u, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = build({{GL_VERTEX_SHADER, kPositionVertex}, {GL_FRAGMENT_SHADER, c.fragment}});
    if (!c.logHolds) {
      // Stops the whole test, later rows included, because drawing with program 0 would use the
      // fixed-function pipeline and report a colour that says nothing about the shader.
      ASSERT_NE(program, 0u) << log_;
      const uint32_t pixel = drawnPixel(program);
      EXPECT_PRED2(nearRgba, pixel, c.rgba) << std::hex << pixel;
    } else {
      EXPECT_EQ(compiled_, 1);  // the vertex shader only
      // The link was still tried with the vertex shader alone and may have succeeded. Either
      // outcome is accepted, and a program that exists only has to be deleted.
      if (program) proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
      EXPECT_NE(log_.find(c.logHolds), std::string::npos) << log_;
    }
  }
}

// gl_TexCoord declared to a size of its own in each stage: the coordinate
// sets the vertex shader writes reach the fragment shader.
TEST_F(GlslFrontEndChecks, TexCoordSetsOfTwoSizesReachTheFragmentShader) {
  // The sum is 0.5 x (0, 1, 0, 1) + (0, 0, 0.5, 1) + 0.25 x (1, 0, 0, 1) = (0.25, 0.5, 0.5, 1.75),
  // with alpha clamped to 1. Each set adds to a channel of its own, red or green, so a lost or
  // swapped set changes the pixel. The fragment shader does not read set 2, which the vertex
  // shader does not declare.
  const GLuint program =
      build({{GL_VERTEX_SHADER, "varying vec4 gl_TexCoord[2];\nvarying vec4 color;\nvoid main() {\n"
                                " gl_TexCoord[0] = vec4(0.0, 1.0, 0.0, 1.0); gl_TexCoord[1] = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                " color = vec4(0.0, 0.0, 0.5, 1.0); gl_Position = ftransform(); }\n"},
             {GL_FRAGMENT_SHADER, "varying vec4 gl_TexCoord[3];\nvarying vec4 color;\n"
                                  "void main() { gl_FragColor = gl_TexCoord[0] * 0.5 + color + gl_TexCoord[1] * 0.25; }\n"}});
  ASSERT_NE(program, 0u) << log_;
  // (0.25, 0.5, 0.5, 1)
  EXPECT_PRED2(nearRgba, drawnPixel(program), 0xFF808040u);
}

// GL_FRAGMENT_SHADER_DERIVATIVE_HINT (0x8B8B) is a hint like the others:
// GL_DONT_CARE (0x1100) at first, the mode set read back, saved and
// restored by the hint attribute group, a bad mode refused.
TEST_F(GlslFrontEndChecks, DerivativeHintIsKeptAndReadBack) {
  // Not a hint mode, so a query that is refused and writes nothing fails the first check.
  GLint value = -1;
  glGetIntegerv(0x8B8B, &value);
  EXPECT_EQ(value, 0x1100);
  // Moves away from the initial mode before the push. Otherwise a pop that merely reset the hint
  // to 0x1100 would look the same as one that restored it.
  glHint(0x8B8B, 0x1102);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glGetIntegerv(0x8B8B, &value);
  EXPECT_EQ(value, 0x1102);
  glPushAttrib(0x8000);
  // A third mode inside the pushed group, so the 0x1102 read after the pop can only come from the
  // saved state.
  glHint(0x8B8B, 0x1101);
  glGetIntegerv(0x8B8B, &value);
  EXPECT_EQ(value, 0x1101);
  glPopAttrib();
  glGetIntegerv(0x8B8B, &value);
  EXPECT_EQ(value, 0x1102);
  glHint(0x8B8B, 0x1103);
  // Reading the error also clears it, so the last check of the test sees only errors raised after
  // this point.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glGetIntegerv(0x8B8B, &value);
  // The refused call must leave the mode as the pop restored it.
  EXPECT_EQ(value, 0x1102);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
