// GLSL 1.40 uniform blocks with structs, arrays of structs and row_major
// matrices, through opengl32 on the installed machine: the std140 offsets
// and strides GL's queries report, and the pixels of draws that read the
// members (alone, as a struct copied whole, at an index known only when
// running) from a buffer whose word w holds (w mod 64) / 64.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "scene_window.h"

namespace {

void quad64() {
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(64, 0);
  glVertex2f(64, 64);
  glVertex2f(0, 64);
  glEnd();
}

// The blocks drawn and queried. Offsets in bytes, by std140:
// A: x 0; s1.r 16 (a struct starts on 16); s2[0]: g 32, h 40 (a vec2 on
//    8), k 48, the element 32 bytes (28 rounded up to 16); s2[1]: g 64,
//    h 72, k 80; after 96 (past the array's end); 112 bytes.
// B: rm (row-major mat4) 0; cm (column-major mat2x3: 2 columns) 64;
//    rm23[2] (row-major mat2x3: 3 rows a matrix, stride 48) 96; f 192;
//    rm32 (row-major mat3x2: 2 rows) 208; 240 bytes.
// C (row_major for the block): a (mat3, row-major) 0; b (mat3, its own
//    column_major) 48; s.m (mat2, row-major from the block) 96; s.v 128;
//    144 bytes.
// D: p.off 0, p.x 4, p.y 8 (words 2, 3), p.c 16, p.on 28 (a scalar packed
//    after a vec3, in its register's last word), p.q[2] 32 (stride 16);
//    64 bytes.
const char kBlockA[] =
    "struct S1 { float r; };\nstruct S2 { float g; vec2 h; vec3 k; };\n"
    "layout(std140) uniform A { float x; S1 s1; S2 s2[2]; vec2 after; };\n";
const char kBlockB[] =
    "layout(std140) uniform B { layout(row_major) mat4 rm; mat2x3 cm; layout(row_major) mat2x3 rm23[2];\n"
    " float f; layout(row_major) mat3x2 rm32; };\n";
const char kBlockC[] =
    "struct S3 { mat2 m; vec4 v; };\n"
    "layout(std140, row_major) uniform C { mat3 a; layout(column_major) mat3 b; S3 s; } c;\n";
// E and F: an array of S2 after vec4s, E's at 3776 (words 944-959, read
//    as 48-63), 3840 bytes, F's at 3840 (words 960-975, read as 0-15),
//    3904 bytes: 240 registers, the most a buffer read at a run-time index
//    may have, and 244.
const char kBlockE[] =
    "struct S2 { float g; vec2 h; vec3 k; };\nlayout(std140) uniform E { vec4 big[236]; S2 s2[2]; };\n";
const char kBlockF[] =
    "struct S2 { float g; vec2 h; vec3 k; };\nlayout(std140) uniform F { vec4 big[240]; S2 s2[2]; };\n";
// I: many[80] of S2, 32 bytes apart (240 registers as temporaries, far
//    more than an indexable copy holds); 2560 bytes.
const char kBlockI[] =
    "struct S2 { float g; vec2 h; vec3 k; };\nlayout(std140) uniform I { S2 many[80]; };\n";
// H: one[1] 0 (an array of one element, stride 16), alone 16; 32 bytes.
const char kBlockH[] = "layout(std140) uniform H { float one[1]; float alone; };\n";
// G: o[2] of {inner[2] of {a, b}, z, w[2]}: o[0].inner[0] a 0, b 8;
//    o[0].inner[1] a 16, b 24; o[0].z 32; o[0].w 48 (stride 16); o[1]
//    from 80 (the element 80 bytes); 160 bytes.
const char kBlockG[] =
    "struct In { float a; vec2 b; };\nstruct Out { In inner[2]; float z; float w[2]; };\n"
    "layout(std140) uniform G { Out o[2]; };\n";
const char kBlockD[] =
    "struct P { bool off; float x; vec2 y; vec3 c; bool on; float q[2]; };\nlayout(std140) uniform D { P p; };\n";

class GlslUniformBlockLayout : public SceneWindow {
 protected:
  void SetUp() override {
    SceneWindow::SetUp();
    if (HasFatalFailure()) return;
    const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
    const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
    const auto bindBufferBase = proc<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
    ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bindBufferBase);
    static float words[1024];
    for (int w = 0; w < 1024; ++w) words[w] = static_cast<float>(w % 64) / 64.0f;
    genBuffers(1, &buffer_);
    bindBuffer(GL_UNIFORM_BUFFER, buffer_);
    bufferData(GL_UNIFORM_BUFFER, sizeof words, words, GL_STATIC_DRAW);
    bindBuffer(GL_UNIFORM_BUFFER, 0);
    bindBufferBase(GL_UNIFORM_BUFFER, 0, buffer_);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    if (buffer_) proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers")(1, &buffer_);
    SceneWindow::TearDown();
  }

  // The program of a vertex and a fragment shader's texts; 0 when it does
  // not link (its logs then in `log_`).
  GLuint linkedProgram(const std::string& vertex, const std::string& fragment) {
    return linkVertexFragment(vertex.c_str(), fragment.c_str(), &log_);
  }

  GLuint buffer_ = 0;
  std::string log_;
};

// The queries: each member's offset, array stride, matrix stride and
// whether it is row-major, found by its GL name ("s2[1].k", "rm23"), and
// the blocks' sizes.
TEST_F(GlslUniformBlockLayout, QueriesReportStd140OffsetsStridesAndRowMajorMatrices) {
  const auto uniformIndices = proc<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices");
  const auto uniformsiv = proc<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv");
  const auto blockIndex = proc<PFNGLGETUNIFORMBLOCKINDEXPROC>("glGetUniformBlockIndex");
  const auto blockiv = proc<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>("glGetActiveUniformBlockiv");
  ASSERT_TRUE(uniformIndices && uniformsiv && blockIndex && blockiv);
  struct Member {
    const char* name;
    GLint offset, arrayStride, matrixStride, rowMajor, type, size;
    bool again = false;  // an array's other name, "a[0]"
  };
  const struct {
    const char* block;
    const char* declarations;
    const char* reads;  // an expression of every member, a vec4
    GLint dataSize;
    std::vector<Member> members;
    std::vector<const char*> absent;  // names of no member: structs, elements past 0, the instance's name
  } kCases[] = {
      {"A", kBlockA, "vec4(x, s1.r, s2[0].g + s2[1].g, after.x) + vec4(s2[0].h + s2[1].h, s2[0].k.xy + s2[1].k.xy)",
       112,
       {{"x", 0, 0, 0, 0, GL_FLOAT, 1},
        {"s1.r", 16, 0, 0, 0, GL_FLOAT, 1},
        {"s2[0].g", 32, 0, 0, 0, GL_FLOAT, 1},
        {"s2[0].h", 40, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"s2[0].k", 48, 0, 0, 0, GL_FLOAT_VEC3, 1},
        {"s2[1].g", 64, 0, 0, 0, GL_FLOAT, 1},
        {"s2[1].h", 72, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"s2[1].k", 80, 0, 0, 0, GL_FLOAT_VEC3, 1},
        {"after", 96, 0, 0, 0, GL_FLOAT_VEC2, 1}},
       {"s2[1]", "s2", "s1", "s2[2].g", "A.x"}},
      {"B", kBlockB, "rm[0] + vec4(cm[0], f) + vec4(rm23[1][1], 0.0) + vec4(rm32[2], 0.0, 0.0)", 240,
       {{"rm", 0, 0, 16, 1, GL_FLOAT_MAT4, 1},
        {"cm", 64, 0, 16, 0, GL_FLOAT_MAT2x3, 1},
        {"rm23", 96, 48, 16, 1, GL_FLOAT_MAT2x3, 2},
        {"rm23[0]", 96, 48, 16, 1, GL_FLOAT_MAT2x3, 2, true},
        {"f", 192, 0, 0, 0, GL_FLOAT, 1},
        {"rm32", 208, 0, 16, 1, GL_FLOAT_MAT3x2, 1}},
       {"rm23[1]", "rm2"}},
      {"C", kBlockC, "vec4(c.a[0], 0.0) + vec4(c.b[1], 0.0) + vec4(c.s.m[1], 0.0, 0.0) + c.s.v", 144,
       {{"C.a", 0, 0, 16, 1, GL_FLOAT_MAT3, 1},
        {"C.b", 48, 0, 16, 0, GL_FLOAT_MAT3, 1},
        {"C.s.m", 96, 0, 16, 1, GL_FLOAT_MAT2, 1},
        {"C.s.v", 128, 0, 0, 0, GL_FLOAT_VEC4, 1}},
       {"C.s", "c.a", "a", "s.v"}},
      {"G", kBlockG, "vec4(o[0].inner[0].a, o[1].inner[1].b, o[1].z) + vec4(o[0].w[1], o[1].w[0], 0.0, 0.0)", 160,
       {{"o[0].inner[0].a", 0, 0, 0, 0, GL_FLOAT, 1},
        {"o[0].inner[0].b", 8, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"o[0].inner[1].a", 16, 0, 0, 0, GL_FLOAT, 1},
        {"o[0].inner[1].b", 24, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"o[0].z", 32, 0, 0, 0, GL_FLOAT, 1},
        {"o[0].w", 48, 16, 0, 0, GL_FLOAT, 2},
        {"o[1].inner[0].a", 80, 0, 0, 0, GL_FLOAT, 1},
        {"o[1].inner[0].b", 88, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"o[1].inner[1].a", 96, 0, 0, 0, GL_FLOAT, 1},
        {"o[1].inner[1].b", 104, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"o[1].z", 112, 0, 0, 0, GL_FLOAT, 1},
        {"o[1].w", 128, 16, 0, 0, GL_FLOAT, 2},
        {"o[1].w[0]", 128, 16, 0, 0, GL_FLOAT, 2, true}},
       {"o[1].inner", "o.z"}},
      {"H", kBlockH, "vec4(one[0], alone, 0.0, 0.0)", 32,
       {{"one", 0, 16, 0, 0, GL_FLOAT, 1},
        {"one[0]", 0, 16, 0, 0, GL_FLOAT, 1, true},
        {"alone", 16, 0, 0, 0, GL_FLOAT, 1}},
       {"alone[0]", "one[1]"}},
      {"D", kBlockD, "vec4(p.off ? 1.0 : 0.0, p.x, p.y) + vec4(p.c, p.on ? 1.0 : 0.0) + vec4(p.q[0], p.q[1], 0.0, 0.0)", 64,
       {{"p.off", 0, 0, 0, 0, GL_BOOL, 1},
        {"p.x", 4, 0, 0, 0, GL_FLOAT, 1},
        {"p.y", 8, 0, 0, 0, GL_FLOAT_VEC2, 1},
        {"p.c", 16, 0, 0, 0, GL_FLOAT_VEC3, 1},
        {"p.on", 28, 0, 0, 0, GL_BOOL, 1},
        {"p.q", 32, 16, 0, 0, GL_FLOAT, 2},
        {"p.q[0]", 32, 16, 0, 0, GL_FLOAT, 2, true}},
       {"p", "p.q[1]"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.block);
    const GLuint program = linkedProgram(
        "#version 140\nvoid main() { gl_Position = gl_Vertex; }\n",
        std::string("#version 140\n") + c.declarations + "void main() { gl_FragColor = " + c.reads + "; }\n");
    ASSERT_NE(program, 0u) << log_;
    const GLuint block = blockIndex(program, c.block);
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0, active = 0;
    blockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    blockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &active);
    EXPECT_EQ(size, c.dataSize);
    GLint distinct = 0;
    for (const Member& m : c.members) distinct += m.again ? 0 : 1;
    EXPECT_EQ(active, distinct);
    for (const Member& m : c.members) {
      SCOPED_TRACE(m.name);
      GLuint index = GL_INVALID_INDEX;
      uniformIndices(program, 1, &m.name, &index);
      ASSERT_NE(index, GL_INVALID_INDEX);
      const GLenum pnames[] = {GL_UNIFORM_OFFSET,        GL_UNIFORM_ARRAY_STRIDE, GL_UNIFORM_MATRIX_STRIDE,
                               GL_UNIFORM_IS_ROW_MAJOR, GL_UNIFORM_TYPE,         GL_UNIFORM_SIZE,
                               GL_UNIFORM_BLOCK_INDEX};
      const GLint want[] = {m.offset, m.arrayStride, m.matrixStride, m.rowMajor, m.type, m.size,
                            static_cast<GLint>(block)};
      for (size_t k = 0; k < 7; ++k) {
        GLint value = -2;
        uniformsiv(program, 1, &index, pnames[k], &value);
        EXPECT_EQ(value, want[k]) << "pname 0x" << std::hex << pnames[k];
      }
    }
    for (const char* name : c.absent) {
      GLuint index = 0;
      uniformIndices(program, 1, &name, &index);
      EXPECT_EQ(index, GL_INVALID_INDEX) << name;
    }
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws reading the blocks from the buffer (word w = w / 64 below 64, so
// a channel shows the word it read: byte round(255 w / 64)), in the
// fragment stage or, where `vertex` is set, in the vertex stage.
TEST_F(GlslUniformBlockLayout, DrawsReadMembersStructCopiesAndRowMajorMatricesFromTheirWords) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto uniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform1i = proc<PFNGLUNIFORM1IPROC>("glUniform1i");
  ASSERT_TRUE(useProgram && uniformLocation && uniform1i);
  const struct {
    const char* name;
    const char* declarations;
    const char* body;  // sets vec4 v
    bool vertex;
    uint32_t rgba;
  } kCases[] = {
      // s2[1].g word 16, h.y word 19, k.z word 22: 64, 76, 88.
      {"members of a struct array element", kBlockA, "v = vec4(s2[1].g, s2[1].h.y, s2[1].k.z, 1.0);", false,
       0xFF584C40u},
      {"the element copied whole", kBlockA, "S2 t = s2[1]; v = vec4(t.g, t.h.y, t.k.z, 1.0);", false, 0xFF584C40u},
      // s1.r word 4, after words 24, 25; the array copied, then element 0:
      // g word 8, k.x word 12.
      {"the array copied whole", kBlockA,
       "S2 t[2] = s2; S1 one = s1; v = vec4(one.r, after.y, t[0].g, t[0].k.x);", false, 0x30206410u},
      // Element `which` (1): h.x word 18, k.y word 21.
      {"an element at an index known when running", kBlockA,
       "v = vec4(s2[which].h.x, s2[which].k.y, s2[which - 1].g, 1.0);", false, 0xFF205448u},
      {"the vertex stage", kBlockA, "S2 t = s2[1]; v = vec4(t.g, t.h.y, t.k.z, 1.0);", true, 0xFF584C40u},
      {"an index known when running in the vertex stage", kBlockA,
       "v = vec4(s2[which].h.x, s2[which].k.y, s2[which - 1].g, 1.0);", true, 0xFF205448u},
      // rm's column 1: rows 0-3 at words 0, 4, 8, 12, lane 1: words 1, 5,
      // 9, 13.
      {"a row-major column", kBlockB, "v = rm[1];", false, 0x34241404u},
      // rm * (0, 0, 1, 0): column 2, words 2, 6, 10, 14.
      {"a row-major matrix times a vector", kBlockB, "v = rm * vec4(0.0, 0.0, 1.0, 0.0);", false, 0x38281808u},
      // rm * (0.5, 0.5, 0, 0): row i's words 4i and 4i + 1, halved and
      // summed; (0.5, 0.5, 0, 0) * rm: column c's rows 0 and 1, words c and
      // 4 + c.
      {"a row-major mat4 times a vector", kBlockB, "v = rm * vec4(0.5, 0.5, 0.0, 0.0);", false, 0x32221202u},
      {"a vector times a row-major mat4", kBlockB, "v = vec4(0.5, 0.5, 0.0, 0.0) * rm;", false, 0x14100C08u},
      // rm32.s rows at words 52 and 56.
      {"a row-major mat3x2 times a vec3", kBlockB, "v = vec4(rm32 * vec3(0.5, 0.25, 0.25), 0.0, 1.0);", false,
       0xFF00E2D2u},
      {"a vec2 times a row-major mat3x2", kBlockB, "v = vec4(vec2(0.5) * rm32, 1.0);", true, 0xFFDFDBD7u},
      {"a row-major column in the vertex stage", kBlockB, "v = rm[1];", true, 0x34241404u},
      // cm's column 1 at 80: words 20-22.
      {"a column-major mat2x3 after it", kBlockB, "v = vec4(cm[1], 1.0);", false, 0xFF585450u},
      // rm23[1] at 144: rows at words 36, 40, 44, column 0 their lane 0;
      // rm32 at 208: rows at words 52, 56, column 2 words 54, 58; f word 48.
      {"a row-major matrix array and a row-major mat3x2", kBlockB, "v = vec4(rm23[1][0], f);", false, 0xBFAF9F8Fu},
      {"a row-major mat3x2's last column", kBlockB, "mat3x2 t = rm32; v = vec4(t[2], 0.0, 1.0);", false, 0xFF00E7D7u},
      // s.m row-major (the block's) at 96: rows at words 24, 28; b column-
      // major, column 2 at word 20.
      {"row_major of the block, column_major of a member", kBlockC, "v = vec4(c.s.m[0], c.b[2].x, 1.0);", false,
       0xFF507060u},
      // The struct copied: m's column 1 words 25, 29; v.w word 35.
      {"a struct of row-major matrices copied whole", kBlockC, "S3 t = c.s; v = vec4(t.m[1], t.v.w, 1.0);", false,
       0xFF8B7464u},
      // a's column 2: rows at words 0, 4, 8, lane 2.
      {"a row-major mat3 of the block", kBlockC, "v = vec4(c.a[2], 1.0);", false, 0xFF281808u},
      // off is word 0 (0: false), on word 7 (nonzero: true, equal to true
      // and 1.0 made a float); x word 1, y.y word 3.
      {"booleans and packed scalars copied whole", kBlockD,
       "P t = p; v = vec4(float(t.off), float(t.on), t.x, t.on == true && t.off != true ? t.y.y : 0.5);", false,
       0x0C04FF00u},
      {"booleans and packed scalars read alone", kBlockD, "v = vec4(p.off ? 1.0 : 0.0, p.on ? 1.0 : 0.0, p.x, p.y.y);",
       false, 0x0C04FF00u},
      // q[0] word 8, q[1] word 12, c.z word 6.
      {"an array in a struct copied whole", kBlockD, "P t = p; v = vec4(t.q[1], t.q[0], t.c.z, 1.0);", false,
       0xFF182030u},
      {"an array in a struct at an index known when running", kBlockD,
       "v = vec4(p.q[which], p.q[which - 1], 0.0, 1.0);", false, 0xFF002030u},
      {"a row-major matrix at an index known when running", kBlockB, "v = vec4(rm23[which][0], f);", false,
       0xBFAF9F8Fu},
      // s2[1].h[1] word 19, s2[0].k[2] word 14.
      {"a component at an index known when running", kBlockA,
       "v = vec4(s2[which].h[which], s2[which - 1].k[which + 1], 0.0, 1.0);", false, 0xFF00384Cu},
      // o[1].inner[1].b.y word 27, o[0].inner[1].a word 4, o[1].z word 28.
      {"indices known when running at two levels", kBlockG,
       "v = vec4(o[which].inner[which].b.y, o[which - 1].inner[which].a, o[which].z, 1.0);", false, 0xFF70106Cu},
      // o[1].w[1] word 36, o[1].w[0] word 32, o[0].w[1] word 16.
      {"an array's element after an index known when running", kBlockG,
       "v = vec4(o[which].w[1], o[which].w[which - 1], o[which - 1].w[1], 1.0);", false, 0xFF40808Fu},
      // many[77] at 2464: g word 616 (40), h.y 619 (43), k.z 622 (46).
      {"a long struct array at an index known when running", kBlockI,
       "int at = which * 70 + 7; v = vec4(many[at].g, many[at].h.y, many[at].k.z, 1.0);", false, 0xFFB7AB9Fu},
      // s2[1] of E: g word 952 (56), h.y 955 (59), k.z 958 (62); of F: g
      // 968 (8), h.y 971 (11), k.z 974 (14).
      {"a 240-register block at an index known when running", kBlockE,
       "v = vec4(s2[which].g, s2[which].h.y, s2[which].k.z, 1.0);", false, 0xFFF7EBDFu},
      {"a 244-register block at an index known when running", kBlockF,
       "v = vec4(s2[which].g, s2[which].h.y, s2[which].k.z, 1.0);", false, 0xFF382C20u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string head = std::string("#version 140\n") + c.declarations + "uniform int which;\n";
    const std::string vertex =
        head + "out vec4 passed;\nvoid main() { vec4 v = vec4(0.0); " + (c.vertex ? c.body : "") +
        " passed = v; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const std::string fragment = head + "in vec4 passed;\nvoid main() { vec4 v = passed; " + (c.vertex ? "" : c.body) +
                                 " gl_FragColor = v; }\n";
    const GLuint program = linkedProgram(vertex, fragment);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    useProgram(program);
    if (const GLint at = uniformLocation(program, "which"); at >= 0) uniform1i(at, 1);
    quad64();
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(20, 20), c.rgba) << std::hex << rgbaAt(20, 20);
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
