// The commands GL gained after version 1.2, and glEnable/glDisable,
// compiled into display lists through the driver's GL entry stubs: the
// node each records (opcode and payload words as literals), the values
// converted at compile time, the checks some make, and what a called list
// sets again.
#include <gtest/gtest.h>

#include <cmath>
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

uint32_t bitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

class DlSaveLaterTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
  }
  const uint8_t* code(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name)->code; }
  static std::vector<uint32_t> words(const uint8_t* at, size_t n) {
    std::vector<uint32_t> v;
    for (size_t i = 0; i < n; ++i) v.push_back(dlCodeWord(at + 4 * i));
    return v;
  }
  template <typename F>
  const uint8_t* compile(F command, GLenum mode = GL_COMPILE) {
    zticd::glNewList(1, mode);
    command();
    zticd::glEndList();
    return code(1);
  }
  GlContext* gc_ = nullptr;
};

TEST_F(DlSaveLaterTest, EachCommandRecordsItsOpcodeAndPayloadWords) {
  struct Case {
    const char* what;
    void (*record)();
    uint16_t opcode;
    std::vector<uint32_t> payload;  // every word, reserved ones included
    uint32_t reservedMask;          // bit i: word i carries no meaning
  };
  static const GLenum bufs[2] = {GL_BACK_LEFT, GL_BACK_RIGHT};
  static const GLfloat attenuation[3] = {1, 0.5f, 0.25f};
  static const GLfloat pair[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  static const GLint border[4] = {1, -2, 3, -4};
  static const GLint stencil[4] = {9, 8, 7, 6};
  const Case cases[] = {
      {"Enable", [] { zticd::glEnable(GL_LIGHTING); }, 75, {GL_LIGHTING}, 0},
      {"Disable", [] { zticd::glDisable(GL_FOG); }, 74, {GL_FOG}, 0},
      {"SampleCoverage", [] { zticd::glSampleCoverage(0.5f, GL_TRUE); }, 166, {bitsOf(0.5f), 1}, 0x2},
      {"PointParameterf", [] { zticd::glPointParameterf(GL_POINT_SIZE_MIN, 2.5f); }, 175,
       {GL_POINT_SIZE_MIN, 4, bitsOf(2.5f)}, 0},
      {"PointParameterfv attenuation", [] { zticd::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation); },
       175, {GL_POINT_DISTANCE_ATTENUATION, 12, bitsOf(1), bitsOf(0.5f), bitsOf(0.25f)}, 0},
      {"PointParameteri", [] { zticd::glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT); }, 176,
       {GL_POINT_SPRITE_COORD_ORIGIN, 4, GL_LOWER_LEFT}, 0},
      {"WindowPos2i", [] { zticd::glWindowPos2i(3, -4); }, 178, {bitsOf(3), bitsOf(-4)}, 0},
      {"WindowPos3sv", [] {
         static const GLshort v[3] = {-7, 8, 9};
         zticd::glWindowPos3sv(v);
       },
       179, {bitsOf(-7), bitsOf(8), bitsOf(9)}, 0},
      {"WindowPos2d", [] { zticd::glWindowPos2d(0.1, 16777217.0); }, 178, {bitsOf(0.1f), bitsOf(16777216.0f)}, 0},
      {"SecondaryColor3b", [] { zticd::glSecondaryColor3b(-128, 0, 127); }, 177,
       {bitsOf(-1.0f), bitsOf(static_cast<float>(1.0 * static_cast<double>(1.0f / 255.0f))), bitsOf(1.0f)}, 0},
      {"SecondaryColor3ub", [] { zticd::glSecondaryColor3ub(255, 0, 128); }, 177,
       {bitsOf(1.0f), 0, bitsOf(static_cast<float>(128.0 * static_cast<double>(1.0f / 255.0f)))}, 0},
      {"SecondaryColor3sv", [] {
         static const GLshort v[3] = {32767, 0, -32768};
         zticd::glSecondaryColor3sv(v);
       },
       177, {bitsOf(1.0f), bitsOf(static_cast<float>(static_cast<double>(1.0f / 65535.0f))), bitsOf(-1.0f)}, 0},
      {"SecondaryColor3d", [] { zticd::glSecondaryColor3d(0.25, 0.5, 2.0); }, 177,
       {bitsOf(0.25f), bitsOf(0.5f), bitsOf(2.0f)}, 0},
      {"BeginQueryNV", [] { zticd::glBeginQueryNV(5); }, 180, {GL_SAMPLES_PASSED, 5}, 0},
      {"BeginQuery", [] { zticd::glBeginQuery(GL_SAMPLES_PASSED, 5); }, 180, {GL_SAMPLES_PASSED, 5}, 0},
      {"EndQueryNV", [] { zticd::glEndQueryNV(); }, 181, {GL_SAMPLES_PASSED}, 0},
      {"DrawBuffers", [] { zticd::glDrawBuffers(2, bufs); }, 183, {2, GL_BACK_LEFT, GL_BACK_RIGHT}, 0},
      {"UseProgram", [] { zticd::glUseProgram(12); }, 187, {12}, 0},
      {"Uniform3f", [] { zticd::glUniform3f(4, 1, 2, 3); }, 190, {4, bitsOf(1), bitsOf(2), bitsOf(3)}, 0},
      {"Uniform2i", [] { zticd::glUniform2i(4, -1, 2); }, 193, {4, 0xFFFFFFFF, 2}, 0},
      {"Uniform4ui", [] { zticd::glUniform4ui(4, 1, 2, 3, 0xFFFFFFF0); }, 225, {4, 1, 2, 3, 0xFFFFFFF0}, 0},
      {"Uniform2fv", [] { zticd::glUniform2fv(6, 2, pair); }, 197,
       {6, 2, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)}, 0},
      {"Uniform1iv", [] { zticd::glUniform1iv(6, 3, border); }, 200, {6, 3, 1, 0xFFFFFFFE, 3}, 0},
      {"UniformMatrix2fv", [] { zticd::glUniformMatrix2fv(7, 1, GL_TRUE, pair); }, 204,
       {7, 1, 1, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)}, 0x4},
      {"UniformMatrix3x2fv", [] {
         static const GLfloat m[6] = {1, 2, 3, 4, 5, 6};
         zticd::glUniformMatrix3x2fv(7, 1, GL_FALSE, m);
       },
       210, {7, 1, 0, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4), bitsOf(5), bitsOf(6)}, 0x4},
      {"VertexAttribI4i", [] { zticd::glVertexAttribI4i(1, 10, 20, 30, 40); }, 207, {0xC0000001, 10, 20, 30, 40}, 0},
      {"VertexAttribI1ui", [] { zticd::glVertexAttribI1ui(2, 7); }, 207, {0xC0000002, 7, 0, 0, 0}, 0},
      {"VertexAttribI4bv", [] {
         static const GLbyte v[4] = {-1, 2, -3, 4};
         zticd::glVertexAttribI4bv(3, v);
       },
       207, {0xC0000003, 0xFFFFFFFF, 2, 0xFFFFFFFD, 4}, 0},
      {"VertexAttribI4ubv", [] {
         static const GLubyte v[4] = {255, 2, 3, 4};
         zticd::glVertexAttribI4ubv(3, v);
       },
       207, {0xC0000003, 255, 2, 3, 4}, 0},
      {"VertexAttribI3iv", [] {
         static const GLint v[3] = {-5, 6, 7};
         zticd::glVertexAttribI3iv(4, v);
       },
       207, {0xC0000004, 0xFFFFFFFB, 6, 7, 0}, 0},
      {"ColorMaski", [] { zticd::glColorMaski(1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, 214, {1, 0x00010001}, 0},
      {"Enablei", [] { zticd::glEnablei(GL_BLEND, 2); }, 215, {GL_BLEND, 2}, 0},
      {"Disablei", [] { zticd::glDisablei(GL_BLEND, 3); }, 216, {GL_BLEND, 3}, 0},
      {"BeginTransformFeedback", [] { zticd::glBeginTransformFeedback(GL_TRIANGLES); }, 217, {GL_TRIANGLES}, 0},
      {"EndTransformFeedback", [] { zticd::glEndTransformFeedback(); }, 218, {0}, 0x1},
      {"ClampColor", [] { zticd::glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE); }, 219, {GL_CLAMP_READ_COLOR, 0}, 0},
      {"BeginConditionalRender", [] { zticd::glBeginConditionalRender(3, GL_QUERY_WAIT); }, 220, {3, GL_QUERY_WAIT},
       0},
      {"EndConditionalRender", [] { zticd::glEndConditionalRender(); }, 221, {0}, 0x1},
      {"TexParameterIiv", [] { zticd::glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border); }, 230,
       {GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 1, 0xFFFFFFFE, 3, 0xFFFFFFFC}, 0},
      {"ClearBufferiv stencil", [] { zticd::glClearBufferiv(GL_STENCIL, 0, stencil); }, 232, {GL_STENCIL, 0, 9, 0, 0, 0},
       0x38},
      {"ClearBufferfv colour", [] { zticd::glClearBufferfv(GL_COLOR, 1, pair); }, 234,
       {GL_COLOR, 1, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)}, 0},
      {"ClearBufferfi", [] { zticd::glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.75f, 3); }, 235,
       {GL_DEPTH_STENCIL, 0, bitsOf(0.75f), 3}, 0},
      {"BindProgramARB", [] { zticd::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 9); }, 236, {GL_VERTEX_PROGRAM_ARB, 9}, 0},
      {"ProgramEnvParameter4fARB", [] { zticd::glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 3, 1, 2, 3, 4); },
       239, {GL_VERTEX_PROGRAM_ARB, 3, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)}, 0},
      {"ProgramLocalParameter4dARB",
       [] { zticd::glProgramLocalParameter4dARB(GL_FRAGMENT_PROGRAM_ARB, 2, 1.0, 0, 0, -2.0); }, 241,
       {GL_FRAGMENT_PROGRAM_ARB, 2, 0, 0x3FF00000, 0, 0, 0, 0, 0, 0xC0000000}, 0},
      {"ProgramEnvParameters4fvEXT", [] { zticd::glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 4, 2, pair); },
       258,
       {GL_VERTEX_PROGRAM_ARB, 4, 2, bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4), bitsOf(5), bitsOf(6), bitsOf(7),
        bitsOf(8)},
       0},
      {"DrawRangeElementArrayATI", [] { zticd::glDrawRangeElementArrayATI(GL_POINTS, 1, 9, 4); }, 246,
       {GL_POINTS, 1, 9, 4}, 0},
      {"ActiveStencilFaceEXT", [] { zticd::glActiveStencilFaceEXT(GL_BACK); }, 247, {GL_BACK}, 0},
      {"FramebufferTextureLayer",
       [] { zticd::glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 11, 2, 5); }, 251,
       {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 11, 2, 5}, 0},
      {"ClearColorIuiEXT", [] { zticd::glClearColorIuiEXT(1, 2, 3, 0xFFFFFFFF); }, 255, {1, 2, 3, 0xFFFFFFFF}, 0},
      {"FramebufferTextureFaceARB",
       [] { zticd::glFramebufferTextureFaceARB(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, 4, 1, GL_TEXTURE_CUBE_MAP_NEGATIVE_X); },
       257, {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, 4, 1, GL_TEXTURE_CUBE_MAP_NEGATIVE_X}, 0},
      {"StencilFuncSeparateATI", [] { zticd::glStencilFuncSeparateATI(GL_LESS, GL_EQUAL, 3, 0xFF); }, 260,
       {GL_LESS, GL_EQUAL, 3, 0xFF}, 0},
      {"UniformBlockBinding", [] { zticd::glUniformBlockBinding(3, 1, 4); }, 261, {3, 1, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile(c.record);
    EXPECT_EQ(gc_->errorLatch, 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.opcode]);
    std::vector<uint32_t> got = words(p + kPtr, c.payload.size()), want = c.payload;
    for (size_t i = 0; i < want.size(); ++i) {
      if (c.reservedMask & (1u << i)) got[i] = want[i] = 0;
      if (c.opcode == 166 || c.opcode == 204 || c.opcode == 210) {
        // a boolean is the first byte of its word
        if (i == (c.opcode == 166 ? 1u : 2u)) got[i] &= 0xFF;
      }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(dlCodePointer(p + kPtr + 4 * c.payload.size()), dlTerminator()) << "the payload has exactly these words";
  }
}

TEST_F(DlSaveLaterTest, EveryFormRecordsItsFamilysOpcode) {
  // The opcode and payload size of every form not in the table above.
  static const GLfloat f16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const GLdouble d16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const GLint i4[4] = {1, 2, 3, 4};
  static const GLuint u4[4] = {1, 2, 3, 4};
  static const GLshort s4[4] = {1, -2, 3, -4};
  static const GLbyte b4[4] = {1, 2, 3, 4};
  static const GLushort us4[4] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    void (*record)();
    uint16_t opcode;
    uint32_t payloadBytes;
  };
  const Case cases[] = {
      {"LoadTransposeMatrixd", [] { zticd::glLoadTransposeMatrixd(d16); }, 163, 128},
      {"MultTransposeMatrixf", [] { zticd::glMultTransposeMatrixf(f16); }, 164, 64},
      {"MultTransposeMatrixd", [] { zticd::glMultTransposeMatrixd(d16); }, 165, 128},
      {"LoadTransposeMatrixf", [] { zticd::glLoadTransposeMatrixf(f16); }, 162, 64},
      {"PointParameteriv", [] { zticd::glPointParameteriv(GL_POINT_SIZE_MAX, i4); }, 176, 12},
      {"WindowPos2fv", [] { zticd::glWindowPos2fv(f16); }, 178, 8},
      {"WindowPos3f", [] { zticd::glWindowPos3f(1, 2, 3); }, 179, 12},
      {"WindowPos3d", [] { zticd::glWindowPos3d(1, 2, 3); }, 179, 12},
      {"WindowPos2s", [] { zticd::glWindowPos2s(1, 2); }, 178, 8},
      {"WindowPos3iv", [] { zticd::glWindowPos3iv(i4); }, 179, 12},
      {"SecondaryColor3f", [] { zticd::glSecondaryColor3f(1, 0, 1); }, 177, 12},
      {"SecondaryColor3iv", [] { zticd::glSecondaryColor3iv(i4); }, 177, 12},
      {"SecondaryColor3us", [] { zticd::glSecondaryColor3us(1, 2, 3); }, 177, 12},
      {"SecondaryColor3bv", [] { zticd::glSecondaryColor3bv(b4); }, 177, 12},
      {"SecondaryColor3uiv", [] { zticd::glSecondaryColor3uiv(u4); }, 177, 12},
      {"EndQuery", [] { zticd::glEndQuery(GL_SAMPLES_PASSED); }, 181, 4},
      {"Uniform1f", [] { zticd::glUniform1f(1, 2); }, 188, 8},
      {"Uniform2f", [] { zticd::glUniform2f(1, 2, 3); }, 189, 12},
      {"Uniform4f", [] { zticd::glUniform4f(1, 2, 3, 4, 5); }, 191, 20},
      {"Uniform1i", [] { zticd::glUniform1i(1, 2); }, 192, 8},
      {"Uniform3i", [] { zticd::glUniform3i(1, 2, 3, 4); }, 194, 16},
      {"Uniform4i", [] { zticd::glUniform4i(1, 2, 3, 4, 5); }, 195, 20},
      {"Uniform1fv", [] { zticd::glUniform1fv(1, 3, f16); }, 196, 20},
      {"Uniform3fv", [] { zticd::glUniform3fv(1, 2, f16); }, 198, 32},
      {"Uniform4fv", [] { zticd::glUniform4fv(1, 2, f16); }, 199, 40},
      {"Uniform2iv", [] { zticd::glUniform2iv(1, 2, i4); }, 201, 24},
      {"Uniform3iv", [] { zticd::glUniform3iv(1, 1, i4); }, 202, 20},
      {"Uniform4iv", [] { zticd::glUniform4iv(1, 1, i4); }, 203, 24},
      {"UniformMatrix3fv", [] { zticd::glUniformMatrix3fv(1, 1, GL_FALSE, f16); }, 205, 48},
      {"UniformMatrix4fv", [] { zticd::glUniformMatrix4fv(1, 1, GL_FALSE, f16); }, 206, 76},
      {"UniformMatrix2x3fv", [] { zticd::glUniformMatrix2x3fv(1, 1, GL_FALSE, f16); }, 208, 36},
      {"UniformMatrix2x4fv", [] { zticd::glUniformMatrix2x4fv(1, 1, GL_FALSE, f16); }, 209, 44},
      {"UniformMatrix3x4fv", [] { zticd::glUniformMatrix3x4fv(1, 1, GL_FALSE, f16); }, 211, 60},
      {"UniformMatrix4x2fv", [] { zticd::glUniformMatrix4x2fv(1, 1, GL_FALSE, f16); }, 212, 44},
      {"UniformMatrix4x3fv", [] { zticd::glUniformMatrix4x3fv(1, 1, GL_FALSE, f16); }, 213, 60},
      {"Uniform1ui", [] { zticd::glUniform1ui(1, 2); }, 222, 8},
      {"Uniform2ui", [] { zticd::glUniform2ui(1, 2, 3); }, 223, 12},
      {"Uniform3ui", [] { zticd::glUniform3ui(1, 2, 3, 4); }, 224, 16},
      {"Uniform1uiv", [] { zticd::glUniform1uiv(1, 2, u4); }, 226, 16},
      {"Uniform2uiv", [] { zticd::glUniform2uiv(1, 2, u4); }, 227, 24},
      {"Uniform3uiv", [] { zticd::glUniform3uiv(1, 1, u4); }, 228, 20},
      {"Uniform4uiv", [] { zticd::glUniform4uiv(1, 1, u4); }, 229, 24},
      {"VertexAttribI2i", [] { zticd::glVertexAttribI2i(1, 2, 3); }, 207, 20},
      {"VertexAttribI3ui", [] { zticd::glVertexAttribI3ui(1, 2, 3, 4); }, 207, 20},
      {"VertexAttribI4sv", [] { zticd::glVertexAttribI4sv(1, s4); },
       207, 20},
      {"VertexAttribI4usv", [] { zticd::glVertexAttribI4usv(1, us4); }, 207, 20},
      {"TexParameterIuiv", [] { zticd::glTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, u4); }, 231, 12},
      {"ClearBufferuiv", [] { zticd::glClearBufferuiv(GL_COLOR, 0, u4); }, 233, 24},
      {"ProgramEnvParameter4dARB", [] { zticd::glProgramEnvParameter4dARB(GL_VERTEX_PROGRAM_ARB, 1, 1, 2, 3, 4); },
       237, 40},
      {"ProgramEnvParameter4dvARB", [] { zticd::glProgramEnvParameter4dvARB(GL_VERTEX_PROGRAM_ARB, 1, d16); }, 238, 40},
      {"ProgramEnvParameter4fvARB", [] { zticd::glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, f16); }, 240, 24},
      {"ProgramLocalParameter4dvARB", [] { zticd::glProgramLocalParameter4dvARB(GL_VERTEX_PROGRAM_ARB, 1, d16); }, 242,
       40},
      {"ProgramLocalParameter4fARB", [] { zticd::glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, 1, 2, 3, 4); },
       243, 24},
      {"ProgramLocalParameter4fvARB", [] { zticd::glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, f16); }, 244,
       24},
      {"ProgramLocalParameters4fvEXT", [] { zticd::glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 1, 1, f16); },
       259, 28},
      {"DrawElementArrayATI", [] { zticd::glDrawElementArrayATI(GL_POINTS, 3); }, 245, 8},
      {"FramebufferTextureARB", [] { zticd::glFramebufferTextureARB(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 1, 0); }, 256,
       16},
      {"ClearColorIiEXT", [] { zticd::glClearColorIiEXT(1, 2, 3, 4); }, 254, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile(c.record);
    gc_->errorLatch = 0;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.opcode]);
    EXPECT_EQ(dlCodePointer(p + kPtr + c.payloadBytes), dlTerminator());
  }
}

TEST_F(DlSaveLaterTest, ChecksThatDecideTheNodeRecordErrorNodesInstead) {
  static const GLfloat v[4] = {1, 2, 3, 4};
  static const GLint iv[4] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    void (*record)();
    int node;
  };
  const Case cases[] = {
      {"PointParameterf of attenuation", [] { zticd::glPointParameterf(GL_POINT_DISTANCE_ATTENUATION, 1.0f); }, 2},
      {"PointParameterfv of another pname", [] { zticd::glPointParameterfv(GL_POINT_SIZE, v); }, 2},
      {"PointParameteriv of another pname", [] { zticd::glPointParameteriv(GL_FOG_MODE, iv); }, 2},
      {"BeginQuery of elapsed time", [] { zticd::glBeginQuery(GL_TIME_ELAPSED, 3); }, 2},
      {"EndQuery of elapsed time", [] { zticd::glEndQuery(GL_TIME_ELAPSED); }, 2},
      {"TexParameterIiv without a count", [] { zticd::glTexParameterIiv(GL_TEXTURE_2D, GL_LIGHT0, iv); }, 2},
      {"DrawBuffers of -1", [] { zticd::glDrawBuffers(-1, nullptr); }, 1},
      {"Uniform4fv of -2", [] { zticd::glUniform4fv(0, -2, v); }, 1},
      {"UniformMatrix4fv of -1", [] { zticd::glUniformMatrix4fv(0, -1, GL_FALSE, v); }, 1},
      {"ProgramLocalParameters4fvEXT of -1",
       [] { zticd::glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, -1, v); }, 1},
  };
  const GLenum nodeError[3] = {0, GL_INVALID_VALUE, GL_INVALID_ENUM};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile(c.record);
    EXPECT_EQ(gc_->errorLatch, 0u);
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.node]);
    EXPECT_EQ(dlCodePointer(p + kPtr), dlTerminator());
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, nodeError[c.node]);
    gc_->errorLatch = 0;
  }
  // The scalar point parameter of attenuation executes nothing, even in
  // compile-and-execute mode.
  GLfloat before[3] = {}, after[3] = {};
  zticd::glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, before);
  compile([] { zticd::glPointParameterf(GL_POINT_DISTANCE_ATTENUATION, 9.0f); }, GL_COMPILE_AND_EXECUTE);
  zticd::glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, after);
  EXPECT_EQ(std::vector<float>(after, after + 3), std::vector<float>(before, before + 3));
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveLaterTest, ACalledListSetsTheStateAgainAndStepsOverEachPayload) {
  // Each case: compile the command then glLineWidth(7), change the state,
  // call the list, read the state back.
  struct Case {
    const char* what;
    void (*record)();
    void (*undo)();
    std::vector<float> (*read)();
    std::vector<float> want;
  };
  const Case cases[] = {
      {"Enable", [] { zticd::glEnable(GL_CULL_FACE); }, [] { zticd::glDisable(GL_CULL_FACE); },
       [] { return std::vector<float>{static_cast<float>(zticd::glIsEnabled(GL_CULL_FACE))}; }, {1}},
      {"Disable", [] { zticd::glDisable(GL_DITHER); }, [] { zticd::glEnable(GL_DITHER); },
       [] { return std::vector<float>{static_cast<float>(zticd::glIsEnabled(GL_DITHER))}; }, {0}},
      {"PointParameterfv", [] {
         static const GLfloat a[3] = {1, 0.5f, 0.25f};
         zticd::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, a);
       },
       [] {
         static const GLfloat one[3] = {1, 0, 0};
         zticd::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, one);
       },
       [] {
         std::vector<float> v(3);
         zticd::glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, v.data());
         return v;
       },
       {1, 0.5f, 0.25f}},
      {"PointParameteri", [] { zticd::glPointParameteri(GL_POINT_FADE_THRESHOLD_SIZE, 6); },
       [] { zticd::glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1.0f); },
       [] {
         float v = 0;
         zticd::glGetFloatv(GL_POINT_FADE_THRESHOLD_SIZE, &v);
         return std::vector<float>{v};
       },
       {6}},
      {"SampleCoverage", [] { zticd::glSampleCoverage(0.25f, GL_TRUE); }, [] { zticd::glSampleCoverage(1, GL_FALSE); },
       [] {
         float v[2] = {};
         zticd::glGetFloatv(GL_SAMPLE_COVERAGE_VALUE, &v[0]);
         zticd::glGetFloatv(GL_SAMPLE_COVERAGE_INVERT, &v[1]);
         return std::vector<float>{v[0], v[1]};
       },
       {0.25f, 1}},
      {"LoadTransposeMatrixf", [] {
         static const GLfloat m[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
         zticd::glLoadTransposeMatrixf(m);
       },
       [] { zticd::glLoadIdentity(); },
       [] {
         std::vector<float> v(16);
         zticd::glGetFloatv(GL_MODELVIEW_MATRIX, v.data());
         return std::vector<float>{v[12], v[13], v[14]};
       },
       {5, 6, 7}},
      {"SecondaryColor3ub", [] { zticd::glSecondaryColor3ub(255, 0, 51); },
       [] { zticd::glSecondaryColor3f(0, 0, 0); },
       [] {
         std::vector<float> v(4);
         zticd::glGetFloatv(GL_CURRENT_SECONDARY_COLOR, v.data());
         return std::vector<float>{v[0], v[1], std::round(v[2] * 255)};
       },
       {1, 0, 51}},
      {"ClampColor", [] { zticd::glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE); },
       [] { zticd::glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY); },
       [] {
         GLint v = 0;
         zticd::glGetIntegerv(GL_CLAMP_READ_COLOR, &v);
         return std::vector<float>{static_cast<float>(v)};
       },
       {0}},
      {"ColorMaski", [] { zticd::glColorMaski(0, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
       [] { zticd::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); },
       [] {
         GLboolean m[4] = {};
         zticd::glGetBooleanv(GL_COLOR_WRITEMASK, m);
         return std::vector<float>{float(m[0]), float(m[1]), float(m[2]), float(m[3])};
       },
       {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::glLineWidth(1);
    zticd::glNewList(1, GL_COMPILE);
    c.record();
    zticd::glLineWidth(7);
    zticd::glEndList();
    c.undo();
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, 0u);
    EXPECT_EQ(c.read(), c.want);
    GLfloat width = 0;
    zticd::glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 7.0f);
    gc_->errorLatch = 0;
  }
}

TEST_F(DlSaveLaterTest, IntegerAttributesReplayAsTheIntegerCommandAndFloatOnesAsFloats) {
  // Node 207 carries both forms: a called list leaves attribute 2 as the
  // immediate integer command leaves attribute 4, and attribute 3 as floats.
  zticd::glNewList(1, GL_COMPILE);
  zticd::glVertexAttribI4i(2, -3, 40, 5, 1 << 30);
  zticd::glVertexAttrib4f(3, 0.5f, 1.5f, 2.5f, 3.5f);
  zticd::glEndList();
  zticd::glVertexAttribI4i(4, -3, 40, 5, 1 << 30);
  zticd::glVertexAttrib4f(2, 9, 9, 9, 9);
  zticd::glVertexAttrib4f(3, 0, 0, 0, 0);
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, 0u);
  uint32_t two[4], four[4];
  std::memcpy(two, gc_->currentGenericAttribs[2], sizeof two);
  std::memcpy(four, gc_->currentGenericAttribs[4], sizeof four);
  EXPECT_EQ(std::vector<uint32_t>(two, two + 4), std::vector<uint32_t>(four, four + 4));
  EXPECT_EQ(two[0], 0xFFFFFFFDu) << "the integer -3, not the float";
  const float* three = gc_->currentGenericAttribs[3];
  EXPECT_EQ(std::vector<float>(three, three + 4), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
}

}  // namespace
}  // namespace zticd_test
