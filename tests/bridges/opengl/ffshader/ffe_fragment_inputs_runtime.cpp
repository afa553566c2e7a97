// A fragment stage of its own over the fixed-function vertex stage, drawn
// through the OpenGL runtime's exported functions on the installed machine:
// a GLSL program with only a fragment shader, or an ARB fragment program
// alone, reads texture coordinates given with glMultiTexCoord inside
// glBegin or generated, the secondary colour and the fog coordinate, and
// writes them as its colour; the frame read back with glReadPixels holds the
// values the vertices carried.
#include <cstdint>
#include <string>
#include <vector>

#include "gl_state_support.h"

namespace {

struct Calls {
  PFNGLACTIVETEXTUREARBPROC activeTexture;
  PFNGLMULTITEXCOORD4FARBPROC multiTexCoord4f;
  PFNGLSECONDARYCOLOR3FPROC secondaryColor3f;
  PFNGLFOGCOORDFPROC fogCoordf;
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLUSEPROGRAMPROC useProgram;
  PFNGLDELETEPROGRAMPROC deleteProgram;
  PFNGLDELETESHADERPROC deleteShader;
  PFNGLGENPROGRAMSARBPROC genProgramsARB;
  PFNGLBINDPROGRAMARBPROC bindProgramARB;
  PFNGLPROGRAMSTRINGARBPROC programStringARB;
  PFNGLDELETEPROGRAMSARBPROC deleteProgramsARB;
};
Calls gl;

constexpr float b(int byte) { return static_cast<float>(byte) / 255.0f; }

// What a case gives each vertex (inside glBegin) or sets before it.
void texCoord1(bool) { gl.multiTexCoord4f(GL_TEXTURE1, b(0x20), b(0x40), b(0x60), b(0x80)); }
void texCoords0And3(bool) {
  gl.multiTexCoord4f(GL_TEXTURE0, b(0x11), b(0x22), b(0x33), b(0x44));
  gl.multiTexCoord4f(GL_TEXTURE3, b(0x55), b(0x66), b(0x77), b(0x88));
}
void texCoord2(bool) { gl.multiTexCoord4f(GL_TEXTURE2, b(0xA0), b(0x30), b(0x50), b(0xF0)); }
void secondary(bool) { gl.secondaryColor3f(b(0x90), b(0x18), b(0xD0)); }
void fogCoordinate(bool) { gl.fogCoordf(b(0x70)); }
void nothing(bool) {}

// Generation of unit 1's coordinates from object-linear planes whose only
// term is w, so every vertex gets the same (0x30, 0x50, 0x90, 0xFF).
void generateUnit1(bool on) {
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  const int w[4] = {0x30, 0x50, 0x90, 0xFF};
  gl.activeTexture(GL_TEXTURE1);
  for (int c = 0; c < 4; ++c) {
    if (!on) {
      glDisable(enables[c]);
      continue;
    }
    const GLfloat plane[4] = {0, 0, 0, b(w[c])};
    glTexGeni(coords[c], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(coords[c], GL_OBJECT_PLANE, plane);
    glEnable(enables[c]);
  }
  gl.activeTexture(GL_TEXTURE0);
}
void fogFromCoordinate(bool on) {
  if (on) {
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
  }
}

enum Kind { kGlsl, kArb };

struct Case {
  const char* what;
  Kind kind;
  const char* text;  // the fragment shader's main body, or the ARB program's instructions
  void (*state)(bool on);
  void (*vertex)(bool);
  uint32_t pixel;  // red in the low byte
};

const Case kCases[] = {
    {"fragment.texcoord[2] from glMultiTexCoord", kArb, "MOV result.color, fragment.texcoord[2];\n", nothing,
     texCoord2, 0xF05030A0},
    {"fragment.texcoord[1] from glMultiTexCoord", kArb, "MOV result.color, fragment.texcoord[1];\n", nothing,
     texCoord1, 0x80604020},
    {"fragment.texcoord[1] generated", kArb, "MOV result.color, fragment.texcoord[1];\n", generateUnit1, nothing,
     0xFF905030},
    {"fragment.texcoord[0] and [3]", kArb,
     "MOV result.color.xy, fragment.texcoord[0];\nMOV result.color.zw, fragment.texcoord[3];\n", nothing,
     texCoords0And3, 0x88772211},
    {"fragment.color.secondary", kArb,
     "TEMP t;\nMOV t, fragment.color.secondary;\nMOV t.w, 1.0;\nMOV result.color, t;\n", nothing, secondary,
     0xFFD01890},
    {"fragment.fogcoord", kArb, "TEMP t;\nMOV t, 0.0;\nMOV t.x, fragment.fogcoord.x;\nMOV t.w, 1.0;\nMOV result.color, t;\n",
     fogFromCoordinate, fogCoordinate, 0xFF000070},
};

class FragmentInputsTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
    gl = {proc<PFNGLACTIVETEXTUREARBPROC>("glActiveTexture"),
          proc<PFNGLMULTITEXCOORD4FARBPROC>("glMultiTexCoord4f"),
          proc<PFNGLSECONDARYCOLOR3FPROC>("glSecondaryColor3f"),
          proc<PFNGLFOGCOORDFPROC>("glFogCoordf"),
          proc<PFNGLCREATESHADERPROC>("glCreateShader"),
          proc<PFNGLSHADERSOURCEPROC>("glShaderSource"),
          proc<PFNGLCOMPILESHADERPROC>("glCompileShader"),
          proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram"),
          proc<PFNGLATTACHSHADERPROC>("glAttachShader"),
          proc<PFNGLLINKPROGRAMPROC>("glLinkProgram"),
          proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv"),
          proc<PFNGLUSEPROGRAMPROC>("glUseProgram"),
          proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram"),
          proc<PFNGLDELETESHADERPROC>("glDeleteShader"),
          proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB"),
          proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB"),
          proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB"),
          proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB")};
    ASSERT_FALSE(HasFailure());
    glViewport(0, 0, 8, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }

  // One quad over the viewport, each vertex given the case's values; every
  // pixel of the frame read back.
  static std::vector<uint32_t> drawFrame(const Case& c) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    c.state(true);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
      c.vertex(true);
      glVertex2f(x, y);
    }
    glEnd();
    glFinish();
    c.state(false);
    std::vector<uint32_t> frame(8 * 8, 0xEEEEEEEEu);
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
  }
};

TEST_F(FragmentInputsTest, AFragmentStageOverTheFixedVertexStageReadsWhatTheVerticesCarry) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GLuint shader = 0, program = 0;
    if (c.kind == kGlsl) {
      const std::string text = std::string("#version 110\nvoid main() { ") + c.text + " }\n";
      const char* source = text.c_str();
      shader = gl.createShader(GL_FRAGMENT_SHADER);
      gl.shaderSource(shader, 1, &source, nullptr);
      gl.compileShader(shader);
      program = gl.createProgram();
      gl.attachShader(program, shader);
      gl.linkProgram(program);
      GLint linked = 0;
      gl.getProgramiv(program, GL_LINK_STATUS, &linked);
      ASSERT_EQ(linked, GL_TRUE);
      gl.useProgram(program);
    } else {
      const std::string text = std::string("!!ARBfp1.0\n") + c.text + "END\n";
      gl.genProgramsARB(1, &program);
      gl.bindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
      gl.programStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                          text.c_str());
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      glEnable(GL_FRAGMENT_PROGRAM_ARB);
    }
    const std::vector<uint32_t> frame = drawFrame(c);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (const auto& [x, y] : {std::pair{1, 1}, {3, 4}, {6, 6}, {6, 1}})
      EXPECT_EQ(frame[8 * y + x], c.pixel) << std::hex << "at " << x << ", " << y;
    if (c.kind == kGlsl) {
      gl.useProgram(0);
      gl.deleteProgram(program);
      gl.deleteShader(shader);
    } else {
      glDisable(GL_FRAGMENT_PROGRAM_ARB);
      gl.bindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
      gl.deleteProgramsARB(1, &program);
    }
  }
}

}  // namespace
