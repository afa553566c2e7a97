// The attributes a vertex program reads, given with glBegin/glEnd through
// the OpenGL runtime's exported functions on the installed machine: a GLSL
// program or an ARB vertex program routes one attribute (gl_Color,
// gl_SecondaryColor, gl_Normal, gl_MultiTexCoord0-3, gl_FogCoord, a generic
// attribute; vertex.color, vertex.color.secondary, ...) to the primary
// colour, and each quad of the frame, read back with glReadPixels, shows the
// value its vertices carried or the current value set before glBegin, drawn
// at once and from a display list.
#include <cstdint>
#include <string>
#include <vector>

#include "gl_state_support.h"

namespace {

// The GL 1.3 to 2.0 and ARB entry points of the installed machine.
struct Calls {
  PFNGLSECONDARYCOLOR3FPROC secondaryColor3f;
  PFNGLMULTITEXCOORD4FARBPROC multiTexCoord4f;
  PFNGLFOGCOORDFPROC fogCoordf;
  PFNGLVERTEXATTRIB4FPROC vertexAttrib4f;
  PFNGLVERTEXATTRIB4FARBPROC vertexAttrib4fARB;
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLGETATTRIBLOCATIONPROC getAttribLocation;
  PFNGLUSEPROGRAMPROC useProgram;
  PFNGLDELETEPROGRAMPROC deleteProgram;
  PFNGLDELETESHADERPROC deleteShader;
  PFNGLGENPROGRAMSARBPROC genProgramsARB;
  PFNGLBINDPROGRAMARBPROC bindProgramARB;
  PFNGLPROGRAMSTRINGARBPROC programStringARB;
  PFNGLDELETEPROGRAMSARBPROC deleteProgramsARB;
};
Calls gl;

// Gives the attribute of a case the value v (as many components as the
// call takes); `location` is the generic attribute's index.
using Setter = void (*)(int location, const float* v);

void colour(int, const float* v) { glColor4f(v[0], v[1], v[2], v[3]); }
void secondary(int, const float* v) { gl.secondaryColor3f(v[0], v[1], v[2]); }
void normal(int, const float* v) { glNormal3f(v[0], v[1], v[2]); }
template <int unit>
void texCoord(int, const float* v) {
  gl.multiTexCoord4f(GL_TEXTURE0 + unit, v[0], v[1], v[2], v[3]);
}
void fog(int, const float* v) { gl.fogCoordf(v[0]); }
void generic(int location, const float* v) { gl.vertexAttrib4f(static_cast<GLuint>(location), v[0], v[1], v[2], v[3]); }
void genericArb(int location, const float* v) {
  gl.vertexAttrib4fARB(static_cast<GLuint>(location), v[0], v[1], v[2], v[3]);
}

// The values as colour bytes: C is set before glBegin, V0 to V2 per vertex.
constexpr uint8_t kC[4] = {0x90, 0x18, 0xD0, 0x60};
constexpr uint8_t kV[3][4] = {{0x20, 0x40, 0x60, 0x80}, {0xA0, 0x30, 0x50, 0xFF}, {0x10, 0xE0, 0x70, 0xC0}};

struct Value {
  float f[4];
};
Value valueOf(const uint8_t* bytes) {
  Value v;
  for (int k = 0; k < 4; ++k) v.f[k] = bytes[k] / 255.0f;
  return v;
}

// The 16 x 4 viewport holds four quads of 4 x 4 pixels, quad q at x = 4q.
void quad(int q, Setter set, int location, const uint8_t* bytes) {
  const float x0 = q * 0.5f - 1.0f, x1 = x0 + 0.5f;
  const float corners[4][2] = {{x0, -1.0f}, {x1, -1.0f}, {x1, 1.0f}, {x0, 1.0f}};
  const Value v = bytes ? valueOf(bytes) : Value{};
  for (const auto& c : corners) {
    if (bytes) set(location, v.f);
    glVertex2f(c[0], c[1]);
  }
}

// Quad 0 takes the current value C set before its pair; quads 1 to 3 give
// V0, V1 and V2 at each vertex.
void currentThenPerVertex(Setter set, int location) {
  const Value c = valueOf(kC);
  set(location, c.f);
  glBegin(GL_QUADS);
  quad(0, set, location, nullptr);
  glEnd();
  glBegin(GL_QUADS);
  for (int q = 1; q < 4; ++q) quad(q, set, location, kV[q - 1]);
  glEnd();
}

// One pair: quad 0 without a value (the current C), quads 1 and 2 with V1
// and V2, so the attribute first comes in the middle of the primitive, and
// quad 3 without a value again (V2 stays current).
void attributeMidPrimitive(Setter set, int location) {
  const Value c = valueOf(kC);
  set(location, c.f);
  glBegin(GL_QUADS);
  quad(0, set, location, nullptr);
  quad(1, set, location, kV[1]);
  quad(2, set, location, kV[2]);
  quad(3, set, location, nullptr);
  glEnd();
}

struct Road {
  const char* what;
  void (*draw)(Setter, int);
  bool list;
  const uint8_t* quads[4];
};
const Road kRoads[] = {
    {"current value, then values per vertex", currentThenPerVertex, false, {kC, kV[0], kV[1], kV[2]}},
    {"the attribute from the middle of a primitive", attributeMidPrimitive, false, {kC, kV[1], kV[2], kV[2]}},
    {"current value, then values per vertex, from a list", currentThenPerVertex, true, {kC, kV[0], kV[1], kV[2]}},
    {"the attribute from the middle of a primitive, from a list", attributeMidPrimitive, true,
     {kC, kV[1], kV[2], kV[2]}},
};

// How the program puts the attribute's components into the colour.
enum Form {
  kAll,   // the four components
  kRgb,   // three, alpha 1
  kRed,   // the first, green and blue 0, alpha 1
};

uint32_t expected(const uint8_t* bytes, Form form) {
  const uint32_t r = bytes[0], g = form == kRed ? 0 : bytes[1], b = form == kRed ? 0 : bytes[2];
  const uint32_t a = form == kAll ? bytes[3] : 0xFF;
  return r | g << 8 | b << 16 | a << 24;
}

class ProgramAttributesTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
    gl = {proc<PFNGLSECONDARYCOLOR3FPROC>("glSecondaryColor3f"),
          proc<PFNGLMULTITEXCOORD4FARBPROC>("glMultiTexCoord4f"),
          proc<PFNGLFOGCOORDFPROC>("glFogCoordf"),
          proc<PFNGLVERTEXATTRIB4FPROC>("glVertexAttrib4f"),
          proc<PFNGLVERTEXATTRIB4FARBPROC>("glVertexAttrib4fARB"),
          proc<PFNGLCREATESHADERPROC>("glCreateShader"),
          proc<PFNGLSHADERSOURCEPROC>("glShaderSource"),
          proc<PFNGLCOMPILESHADERPROC>("glCompileShader"),
          proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram"),
          proc<PFNGLATTACHSHADERPROC>("glAttachShader"),
          proc<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation"),
          proc<PFNGLLINKPROGRAMPROC>("glLinkProgram"),
          proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv"),
          proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation"),
          proc<PFNGLUSEPROGRAMPROC>("glUseProgram"),
          proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram"),
          proc<PFNGLDELETESHADERPROC>("glDeleteShader"),
          proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB"),
          proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB"),
          proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB"),
          proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB")};
    ASSERT_FALSE(HasFailure());
    glViewport(0, 0, 16, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }

  // A shader of the text, compiled.
  static GLuint compiled(GLenum type, const char* text) {
    const GLuint shader = gl.createShader(type);
    gl.shaderSource(shader, 1, &text, nullptr);
    gl.compileShader(shader);
    return shader;
  }

  // Every road draws its frame over black; each quad's centre pixels hold
  // the value the road gave it.
  void expectRoads(Setter set, int location, Form form) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(road.what);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      GLuint list = 0;
      if (road.list) {
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
      }
      road.draw(set, location);
      if (road.list) {
        glEndList();
        glCallList(list);
        glDeleteLists(list, 1);
      }
      glFinish();
      std::vector<uint32_t> frame(16 * 4, 0xEEEEEEEEu);
      glReadPixels(0, 0, 16, 4, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      for (int q = 0; q < 4; ++q)
        for (const auto& [x, y] : {std::pair{4 * q + 1, 1}, std::pair{4 * q + 2, 2}})
          EXPECT_EQ(frame[16 * y + x], expected(road.quads[q], form)) << std::hex << "quad " << q << " at " << x
                                                                        << ", " << y;
    }
  }
};

// A GLSL program whose vertex stage writes the attribute to gl_FrontColor
// and whose fragment stage writes gl_Color.
TEST_F(ProgramAttributesTest, AGlslProgramReadsEachAttributeGivenInsideAndBeforeBegin) {
  struct Case {
    const char* what;
    const char* value;  // the attribute as a vec4
    Setter set;
    Form form;
    int boundLocation;  // -1: the linker chooses the generic attribute's location
    bool generic;
  };
  const Case cases[] = {
      {"gl_Color", "gl_Color", colour, kAll, -1, false},
      {"gl_SecondaryColor", "vec4(gl_SecondaryColor.rgb, 1.0)", secondary, kRgb, -1, false},
      {"gl_Normal", "vec4(gl_Normal, 1.0)", normal, kRgb, -1, false},
      {"gl_MultiTexCoord0", "gl_MultiTexCoord0", texCoord<0>, kAll, -1, false},
      {"gl_MultiTexCoord1", "gl_MultiTexCoord1", texCoord<1>, kAll, -1, false},
      {"gl_MultiTexCoord2", "gl_MultiTexCoord2", texCoord<2>, kAll, -1, false},
      {"gl_MultiTexCoord3", "gl_MultiTexCoord3", texCoord<3>, kAll, -1, false},
      {"gl_FogCoord", "vec4(gl_FogCoord, 0.0, 0.0, 1.0)", fog, kRed, -1, false},
      {"a generic attribute at the linker's location", "value", generic, kAll, -1, true},
      {"a generic attribute bound to location 5", "value", generic, kAll, 5, true},
  };
  const char* fragment = "#version 110\nvoid main() { gl_FragColor = gl_Color; }\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string vertex = std::string("#version 110\n") + (c.generic ? "attribute vec4 value;\n" : "") +
                               "void main() { gl_Position = gl_Vertex; gl_FrontColor = " + c.value + "; }\n";
    const GLuint vs = compiled(GL_VERTEX_SHADER, vertex.c_str()), fs = compiled(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    if (c.boundLocation >= 0) gl.bindAttribLocation(program, static_cast<GLuint>(c.boundLocation), "value");
    gl.linkProgram(program);
    GLint linked = 0;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    const int location = c.generic ? gl.getAttribLocation(program, "value") : 0;
    if (c.boundLocation >= 0) EXPECT_EQ(location, c.boundLocation);
    if (c.generic) EXPECT_GT(location, 0);
    gl.useProgram(program);
    expectRoads(c.set, location, c.form);
    gl.useProgram(0);
    gl.deleteProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
  }
}

// The program in use linked again with another vertex shader: the next
// glBegin draws with the attribute the new link reads.
TEST_F(ProgramAttributesTest, ARelinkOfTheProgramInUseReadsItsNewAttribute) {
  const char* colourText = "#version 110\nvoid main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n";
  const char* secondaryText =
      "#version 110\nvoid main() { gl_Position = gl_Vertex; gl_FrontColor = vec4(gl_SecondaryColor.rgb, 1.0); }\n";
  const GLuint first = compiled(GL_VERTEX_SHADER, colourText), second = compiled(GL_VERTEX_SHADER, secondaryText);
  const GLuint program = gl.createProgram();
  gl.attachShader(program, first);
  gl.linkProgram(program);
  gl.useProgram(program);
  expectRoads(colour, 0, kAll);
  proc<PFNGLDETACHSHADERPROC>("glDetachShader")(program, first);
  gl.attachShader(program, second);
  gl.linkProgram(program);
  GLint linked = 0;
  gl.getProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);
  expectRoads(secondary, 0, kRgb);
  gl.useProgram(0);
  gl.deleteProgram(program);
  gl.deleteShader(first);
  gl.deleteShader(second);
}

// An ARB vertex program that moves the attribute to result.color, with the
// fixed-function fragment stage.
TEST_F(ProgramAttributesTest, AnArbVertexProgramReadsEachAttributeGivenInsideAndBeforeBegin) {
  struct Case {
    const char* what;
    const char* moves;  // the instructions that write result.color
    Setter set;
    Form form;
    int location;
  };
  const Case cases[] = {
      {"vertex.color", "MOV result.color, vertex.color;\n", colour, kAll, 0},
      {"vertex.color.secondary", "MOV result.color, {0, 0, 0, 1};\nMOV result.color.xyz, vertex.color.secondary;\n",
       secondary, kRgb, 0},
      {"vertex.normal", "MOV result.color, {0, 0, 0, 1};\nMOV result.color.xyz, vertex.normal;\n", normal, kRgb, 0},
      {"vertex.texcoord[1]", "MOV result.color, vertex.texcoord[1];\n", texCoord<1>, kAll, 0},
      {"vertex.fogcoord", "MOV result.color, {0, 0, 0, 1};\nMOV result.color.x, vertex.fogcoord.x;\n", fog, kRed,
       0},
      {"vertex.attrib[6]", "MOV result.color, vertex.attrib[6];\n", genericArb, kAll, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("!!ARBvp1.0\nMOV result.position, vertex.position;\n") + c.moves + "END\n";
    GLuint program = 0;
    gl.genProgramsARB(1, &program);
    gl.bindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    gl.programStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                        text.c_str());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_VERTEX_PROGRAM_ARB);
    expectRoads(c.set, c.location, c.form);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    gl.bindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    gl.deleteProgramsARB(1, &program);
  }
}

}  // namespace
