// The hardware code the library hands over: model-4 token programs of
// straight-line vertex and fragment stages, word for word, and the stages
// it does not translate, which get no executable and a logged reason.
#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ztglsl/ztglsl.h"
#include "ztglsl_stage_fixture.h"
#include "model4_token_interpreter.h"

namespace {

class GlslCodegen : public zttest::GlslStageTest {};

TEST_F(GlslCodegen, AMatrixTimesAttributeVertexStage) {
  const uint32_t p = link("uniform mat4 mvp;\nattribute vec4 position;\nvoid main() { gl_Position = mvp * position; }",
                          nullptr);
  const GlslExecutable* e = OGL_Compiler_GetBinVertexExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  EXPECT_EQ(e->stage, 0u);
  const std::vector<uint32_t> expected = {
      0x00010040, 55,                                      // vertex program, model 4.0; 55 tokens
      0x04000059, 0x00208E46, 0, 4,                        // dcl_constantbuffer cb0[4]
      0x0300005F, 0x001010F2, 0,                           // dcl_input v0.xyzw
      0x04000067, 0x001020F2, 1, 257,                      // dcl_output_siv o1.xyzw, clip vertex
      0x04000067, 0x001020F2, 0, 1,                        // dcl_output_siv o0.xyzw, position
      0x02000068, 2,                                       // dcl_temps 2
      0x08000038, 0x001000F2, 1, 0x00208E46, 0, 0, 0x00101006, 0,  // mul r1, cb0[0], v0.xxxx
      0x0A000032, 0x001000F2, 1, 0x00208E46, 0, 1, 0x00101556, 0, 0x00100E46, 1,  // mad r1, cb0[1], v0.yyyy, r1
      0x0A000032, 0x001000F2, 1, 0x00208E46, 0, 2, 0x00101AA6, 0, 0x00100E46, 1,  // mad ... cb0[2], v0.zzzz
      0x0A000032, 0x001000F2, 1, 0x00208E46, 0, 3, 0x00101FF6, 0, 0x00100E46, 1,  // mad ... cb0[3], v0.wwww
      0x05000036, 0x001000F2, 0, 0x00100E46, 1,            // mov r0, r1 (gl_Position's copy)
      0x05000036, 0x001020F2, 1, 0x00100E46, 0,            // mov o1, r0 (the clip vertex: the position)
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,            // mov o0, r0
      0x0100003E,                                          // ret
  };
  std::vector<uint32_t> want = expected;
  want[1] = static_cast<uint32_t>(want.size());
  EXPECT_EQ(tokens(e), want);
  EXPECT_EQ(e->codeLength, want.size());
}

TEST_F(GlslCodegen, ATexturedTintedFragmentStage) {
  const uint32_t p = link(nullptr,
                          "uniform sampler2D image;\nuniform vec4 tint;\nvarying vec2 texCoord;\n"
                          "void main() { gl_FragColor = texture2D(image, texCoord) * tint; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  std::vector<uint32_t> want = {
      0x00000040, 0,                                 // pixel program, model 4.0
      0x04000059, 0x00208E46, 0, 1,                  // dcl_constantbuffer cb0[1]
      0x0300005A, 0x00106000, 0,                     // dcl_sampler s0
      0x04001858, 0x00107000, 0, 0x5555,             // dcl_resource t0, texture2d, float
      0x03001062, 0x001010F2, 0,                     // dcl_input_ps linear v0.xyzw
      0x03000065, 0x001020F2, 0,                     // dcl_output o0.xyzw
      0x02000068, 3,                                 // dcl_temps 3
      0x09000045, 0x001000F2, 1, 0x00101E46, 0, 0x00107E46, 0, 0x00106000, 0,  // sample r1, v0, t0, s0
      0x08000038, 0x001000F2, 2, 0x00100E46, 1, 0x00208E46, 0, 0,              // mul r2, r1, cb0[0]
      0x05000036, 0x001000F2, 0, 0x00100E46, 2,      // mov r0, r2
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,      // mov o0, r0
      0x0100003E,
  };
  want[1] = static_cast<uint32_t>(want.size());
  EXPECT_EQ(tokens(e), want);
}

// A uniform block's members are reads of its own constant buffer (cb1
// here, cb0 being the default block's), at their std140 registers and
// lanes: a at cb1[0], r at cb1[1].x, g at cb1[1].y.
TEST_F(GlslCodegen, UniformBlockMembersReadTheirBuffersLanes) {
  const uint32_t p = link(nullptr,
                          "#version 140\nlayout(std140) uniform B { vec4 a; float r; float g; };\n"
                          "void main() { gl_FragColor = vec4(g, a.x, r, 1.0); }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  std::vector<uint32_t> want = {
      0x00000040, 0,                                                   // pixel program, model 4.0
      0x04000059, 0x00208E46, 1, 2,                                    // dcl_constantbuffer cb1[2]
      0x03000065, 0x001020F2, 0,                                       // dcl_output o0.xyzw
      0x02000068, 2,                                                   // dcl_temps 2
      0x06000036, 0x00100012, 1, 0x00208F96, 1, 1,                     // mov r1.x, cb1[1].y (g)
      0x06000036, 0x00100022, 1, 0x00208006, 1, 0,                     // mov r1.y, cb1[0].x (a.x)
      0x06000036, 0x00100042, 1, 0x00208C46, 1, 1,                     // mov r1.z, cb1[1].x (r)
      0x08000036, 0x00100082, 1, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // mov r1.w, 1
      0x05000036, 0x001000F2, 0, 0x00100E46, 1,                        // mov r0, r1
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,                        // mov o0, r0
      0x0100003E,
  };
  want[1] = static_cast<uint32_t>(want.size());
  EXPECT_EQ(tokens(e), want);
}

// A row-major matrix of a block keeps row i in register i: a column is
// gathered lane by lane (m[1] = (cb1[0].y, cb1[1].y)); a struct of a block
// read whole is copied member by member, a vec2 packed after a float read
// from its words 2 and 3 (cb1[0].zw); a member of an array of structs at
// an index known when running is one read relative to the index times the
// element's registers, the whole block declared; a row-major matrix times
// a vector is a dot product per row, a vector times it the rows weighted
// by the vector's components.
TEST_F(GlslCodegen, RowMajorMatricesAndStructsOfABlockAreGatheredFromTheirWords) {
  const struct {
    const char* fragment;
    std::vector<uint32_t> want;
  } kCases[] = {
      {"#version 140\nlayout(row_major) uniform B { mat2 m; };\nvoid main() { gl_FragColor = vec4(m[1], 0.0, 1.0); }",
       {
           0x00000040, 0,                                  // pixel program, model 4.0
           0x04000059, 0x00208E46, 1, 2,                   // dcl_constantbuffer cb1[2]: the two rows
           0x03000065, 0x001020F2, 0,                      // dcl_output o0.xyzw
           0x02000068, 4,                                  // dcl_temps 4
           0x06000036, 0x00100012, 2, 0x00208006, 1, 0,    // mov r2.x, cb1[0].x (column 0)
           0x06000036, 0x00100022, 2, 0x00208006, 1, 1,    // mov r2.y, cb1[1].x
           0x06000036, 0x00100012, 3, 0x00208556, 1, 0,    // mov r3.x, cb1[0].y (column 1)
           0x06000036, 0x00100022, 3, 0x00208556, 1, 1,    // mov r3.y, cb1[1].y
           0x05000036, 0x00100032, 1, 0x00100E46, 3,       // mov r1.xy, r3 (m[1])
           0x08000036, 0x00100042, 1, 0x00004002, 0, 0, 0, 0,  // mov r1.z, 0
           0x08000036, 0x00100082, 1, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // mov r1.w, 1
           0x05000036, 0x001000F2, 0, 0x00100E46, 1,       // mov r0, r1
           0x05000036, 0x001020F2, 0, 0x00100E46, 0,       // mov o0, r0
           0x0100003E,
       }},
      {"#version 140\nstruct S { float f; vec2 h; };\nuniform B { S s; };\n"
       "void main() { S t = s; gl_FragColor = vec4(t.h, t.f, 1.0); }",
       {
           0x00000040, 0,                                  // pixel program, model 4.0
           0x04000059, 0x00208E46, 1, 1,                   // dcl_constantbuffer cb1[1]: f and h share it
           0x03000065, 0x001020F2, 0,                      // dcl_output o0.xyzw
           0x02000068, 6,                                  // dcl_temps 6
           0x06000036, 0x001000F2, 2, 0x00208E46, 1, 0,    // mov r2, cb1[0] (f)
           0x06000036, 0x001000F2, 3, 0x00208FE6, 1, 0,    // mov r3, cb1[0].zwww (h)
           0x05000036, 0x001000F2, 0, 0x00100E46, 2,       // mov r0, r2 (t.f)
           0x05000036, 0x001000F2, 1, 0x00100E46, 3,       // mov r1, r3 (t.h)
           0x05000036, 0x00100032, 5, 0x00100E46, 1,       // mov r5.xy, r1
           0x05000036, 0x00100042, 5, 0x00100C46, 0,       // mov r5.z, r0.x
           0x08000036, 0x00100082, 5, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // mov r5.w, 1
           0x05000036, 0x001000F2, 4, 0x00100E46, 5,       // mov r4, r5
           0x05000036, 0x001020F2, 0, 0x00100E46, 4,       // mov o0, r4
           0x0100003E,
       }},
      {"#version 140\nstruct S { vec4 a; vec4 b; };\nuniform B { S s[3]; };\nuniform int i;\n"
       "void main() { gl_FragColor = s[i].b; }",
       {
           0x00000040, 0,                                  // pixel program, model 4.0
           0x04000059, 0x00208E46, 0, 1,                   // dcl_constantbuffer cb0[1] (i)
           0x04000059, 0x00208E46, 1, 6,                   // dcl_constantbuffer cb1[6]: the whole block
           0x03000065, 0x001020F2, 0,                      // dcl_output o0.xyzw
           0x02000068, 4,                                  // dcl_temps 4
           0x0600002B, 0x001000F2, 1, 0x00208006, 0, 0,    // itof r1, cb0[0].x
           0x0A000038, 0x001000F2, 2, 0x00100006, 1, 0x00004002, 0x40000000, 0x40000000, 0x40000000,
           0x40000000,                                     // mul r2, r1.x, 2 (an element's registers)
           0x0500001B, 0x00100012, 3, 0x00100006, 2,       // ftoi r3.x, r2.x
           0x08000036, 0x001000F2, 0, 0x06208E46, 1, 1, 0x0010000A, 3,  // mov r0, cb1[r3.x + 1] (b)
           0x05000036, 0x001020F2, 0, 0x00100E46, 0,       // mov o0, r0
           0x0100003E,
       }},
      {"#version 140\nlayout(row_major) uniform B { mat3x2 m; };\nuniform vec3 v;\nuniform vec2 u;\n"
       "void main() { gl_FragColor = vec4(m * v, (u * m).yz); }",
       {
           0x00000040, 0,                                  // pixel program, model 4.0
           0x04000059, 0x00208E46, 0, 2,                   // dcl_constantbuffer cb0[2] (v, u)
           0x04000059, 0x00208E46, 1, 2,                   // dcl_constantbuffer cb1[2]: m's two rows
           0x03000065, 0x001020F2, 0,                      // dcl_output o0.xyzw
           0x02000068, 6,                                  // dcl_temps 6
           0x09000010, 0x001000F2, 3, 0x00208E46, 1, 0, 0x00208E46, 0, 0,  // dp3 r3, cb1[0], cb0[0] (row 0 . v)
           0x05000036, 0x00100012, 2, 0x00100006, 3,       // mov r2.x, r3.x
           0x09000010, 0x001000F2, 4, 0x00208E46, 1, 1, 0x00208E46, 0, 0,  // dp3 r4, cb1[1], cb0[0] (row 1 . v)
           0x05000036, 0x00100022, 2, 0x00100006, 4,       // mov r2.y, r4.x
           0x05000036, 0x00100032, 1, 0x00100E46, 2,       // mov r1.xy, r2 (m * v)
           0x09000038, 0x001000F2, 5, 0x00208E46, 1, 0, 0x00208006, 0, 1,  // mul r5, cb1[0], cb0[1].x
           0x0B000032, 0x001000F2, 5, 0x00208E46, 1, 1, 0x00208556, 0, 1, 0x00100E46, 5,  // mad r5, cb1[1], cb0[1].y, r5
           0x05000036, 0x001000C2, 1, 0x00100996, 5,       // mov r1.zw, r5.yz (u * m).yz
           0x05000036, 0x001000F2, 0, 0x00100E46, 1,       // mov r0, r1
           0x05000036, 0x001020F2, 0, 0x00100E46, 0,       // mov o0, r0
           0x0100003E,
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fragment);
    const uint32_t p = link(nullptr, c.fragment);
    const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
    ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
    std::vector<uint32_t> want = c.want;
    want[1] = static_cast<uint32_t>(want.size());
    EXPECT_EQ(tokens(e), want);
  }
}

// Blocks the link cannot lay out fail it, naming the block.
TEST_F(GlslCodegen, UniformBlocksItCannotLayOutFailTheLink) {
  const struct {
    const char* fragment;
    const char* why;
  } kCases[] = {
      {"#version 140\nuniform B { vec4 a; } b[2];\nvoid main() { gl_FragColor = b[1].a; }",
       "ERROR: Linking: the uniform block 'B' is an array of blocks\n"},
  };
  // 13 blocks read, one past the stage's 12.
  std::string thirteen = "#version 140\n", sum = "vec4(0.0)";
  for (int i = 0; i < 13; ++i) {
    thirteen += "uniform B" + std::to_string(i) + " { vec4 a" + std::to_string(i) + "; };\n";
    sum += " + a" + std::to_string(i);
  }
  thirteen += "void main() { gl_FragColor = " + sum + "; }";
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& c : kCases) cases.emplace_back(c.fragment, c.why);
  cases.emplace_back(thirteen, "ERROR: Linking: more than 12 uniform blocks in the fragment shader\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const uint32_t p = OGL_Compiler_CreateProgram();
    handles_.push_back(p);
    const uint32_t s = OGL_Compiler_CreateShader(2);
    handles_.push_back(s);
    OGL_Compiler_SetShaderSource(s, c.first.c_str(), 0, 0);
    ASSERT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(s);
    OGL_Compiler_ProgramAttachShader(p, s);
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 0u);
    EXPECT_EQ(std::string(OGL_Compiler_GetInfoLog(p)), c.second);
  }
}

TEST_F(GlslCodegen, SwizzlesConstantsAndNegationReachTheOperands) {
  const uint32_t p = link(nullptr, "void main() { vec4 c = vec4(0.5);\n gl_FragColor.zw = -c.xy + vec2(1.0, 2.0); }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  // The body after dcl_output o0 and dcl_temps: c, then add, then the masked move into gl_FragColor's copy.
  const std::vector<uint32_t> body = {
      0x08000036, 0x001000F2, 0, 0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000,  // mov r0, l(0.5)
      0x0B000000, 0x001000F2, 2, 0x80100546, 0x41, 0,  // add r2, -r0.xyyy (negated by the extended token),
      0x00004002, 0x3F800000, 0x40000000, 0x3F800000, 0x3F800000,  //   l(1, 2, 1, 1)
      0x05000036, 0x001000C2, 1, 0x00100446, 2,        // mov r1.zw, r2.xyxy (gl_FragColor's copy)
  };
  ASSERT_GE(code.size(), 7 + body.size());
  const std::vector<uint32_t> found(code.begin() + 7, code.begin() + 7 + static_cast<long>(body.size()));
  EXPECT_EQ(found, body);
  // A subtracted constant is an added negated one: add r1, cb0[0].xxxx, l(-0.5).
  const uint32_t q = link(nullptr, "uniform float k;\nvoid main() { gl_FragColor = vec4(k - 0.5); }");
  const std::vector<uint32_t> minus = tokens(OGL_Compiler_GetBinFragmentExecutable(q));
  const std::vector<uint32_t> add = {0x0B000000, 0x001000F2, 1, 0x00208006, 0, 0,
                                     0x00004002, 0xBF000000, 0xBF000000, 0xBF000000, 0xBF000000};
  EXPECT_NE(std::search(minus.begin(), minus.end(), add.begin(), add.end()), minus.end());
}

TEST_F(GlslCodegen, DotMinMaxAndComponentReads) {
  const uint32_t p = link(nullptr, "uniform vec3 n;\nvoid main() { vec4 a = vec4(n, 1.0);\n"
                                   " gl_FragColor = min(a, dot(n, n)) + max(a, vec4(a.z)); }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  // The opcodes of the body in order, each with its length.
  std::vector<uint32_t> opcodes;
  size_t at = 2;
  while (at < code.size()) {
    opcodes.push_back(code[at] & 0xFF0007FFu);
    at += code[at] >> 24;
  }
  const std::vector<uint32_t> expected = {
      0x04000059,  // dcl_constantbuffer
      0x03000065,  // dcl_output o0
      0x02000068,  // dcl_temps
      0x06000036,  // mov r1.xyz, cb0[0].xyzx (the constructor)
      0x08000036,  // mov r1.w, l(1)
      0x05000036,  // mov r0, r1 (a)
      0x09000010,  // dp3 r3, cb0[0], cb0[0]
      0x07000033,  // min r4, r0, r3.xxxx
      0x07000039,  // ne r5, r3.xxxx, r3.xxxx (the second is NaN)
      0x09000037,  // movc r6, r5, r0, r4 (the first beside a NaN)
      0x07000034,  // max r7, r0, r0.zzzz
      0x07000039,  // ne r8, r0.zzzz, r0.zzzz
      0x09000037,  // movc r9, r8, r0, r7
      0x07000000,  // add r10, r6, r9
      0x05000036,  // mov r2, r6 (gl_FragColor's copy)
      0x05000036,  // mov o0, r2
      0x0100003E,  // ret
  };
  EXPECT_EQ(opcodes, expected);
  // max reads a.z in every lane: swizzle zzzz of r0; min reads the scalar dot product r3 as xxxx.
  EXPECT_NE(std::find(code.begin(), code.end(), 0x00100AA6u), code.end());
  const std::vector<uint32_t> scalar = {0x00100006, 3};
  EXPECT_NE(std::search(code.begin(), code.end(), scalar.begin(), scalar.end()), code.end());
  // Beside a constant no NaN test: the constant goes second, where the
  // chip's word gives it for a NaN beside it.
  const uint32_t q = link(nullptr, "uniform float k;\nvoid main() { gl_FragColor = vec4(min(0.5, k), max(k, 0.25), 0.0, 1.0); }");
  const std::vector<uint32_t> constant = tokens(OGL_Compiler_GetBinFragmentExecutable(q));
  // min r2, cb0[0].xxxx, l(0.5): k first.
  const std::vector<uint32_t> minKHalf = {0x0B000033, 0x001000F2, 2, 0x00208006, 0, 0, 0x00004002, 0x3F000000};
  EXPECT_NE(std::search(constant.begin(), constant.end(), minKHalf.begin(), minKHalf.end()), constant.end());
  for (size_t i = 2; i < constant.size(); i += constant[i] >> 24) {
    EXPECT_NE(constant[i] & 0x7FF, 0x39u) << "a NaN test at token " << i;
    if ((constant[i] >> 24) == 0) break;
  }
}

// A sampler's resource declaration carries its dimension (texture1d 2,
// texture2d 3, texture1darray 7, texture2darray 8) and the return type of
// its four components (float 5, signed 3, unsigned 4 integer); an integer
// sampler's texels are kept as the words read, so the vec4() around the
// read converts them by their signedness (itof, utof) from the read's
// register into another; a float sampler's read is followed by neither.
TEST_F(GlslCodegen, SamplersDeclareTheirDimensionAndReturnTypeAndIntegerReadsKeepTheirWords) {
  struct Case {
    const char* fragment;
    uint32_t declaration;  // dcl_resource's opcode token
    uint32_t returnType;   // its return-type token
    uint32_t read;         // the reading opcode (sample 0x45, ld 0x2D)
    uint32_t conversion;   // the next instruction's opcode (the vec4 of the texels), 0 for none of itof/utof
  } cases[] = {
      {"#version 130\nuniform isampler2D s;\nvoid main() { gl_FragColor = vec4(texelFetch(s, ivec2(1, 2), 0)); }",
       0x04001858, 0x3333, 0x2D, 0x2B},
      {"#version 130\nuniform usampler2D s;\nvoid main() { gl_FragColor = vec4(texture(s, vec2(0.5))); }", 0x04001858,
       0x4444, 0x45, 0x56},
      {"#version 130\nuniform usampler1D s;\nvoid main() { gl_FragColor = vec4(texelFetch(s, 3, 0)); }", 0x04001058,
       0x4444, 0x2D, 0x56},
      {"#version 130\nuniform sampler2DArray s;\nvoid main() { gl_FragColor = texture(s, vec3(0.5, 0.5, 2.0)); }",
       0x04004058, 0x5555, 0x45, 0},
      {"#version 130\nuniform sampler1DArray s;\nvoid main() { gl_FragColor = texelFetch(s, ivec2(1, 2), 0); }",
       0x04003858, 0x5555, 0x2D, 0},
      {"#version 130\nuniform isampler2DArray s;\nvoid main() { gl_FragColor = vec4(texture(s, vec3(0.5, 0.5, 1.0))); }",
       0x04004058, 0x3333, 0x45, 0x2B},
      // Buffer samplers: dimension 1 (buffer), read by ld.
      {"#version 140\nuniform samplerBuffer s;\nvoid main() {\n gl_FragColor = texelFetch(s, 3); }", 0x04000858,
       0x5555, 0x2D, 0},
      {"#version 140\nuniform usamplerBuffer s;\nvoid main() {\n gl_FragColor = vec4(texelFetch(s, 3)); }",
       0x04000858, 0x4444, 0x2D, 0x56},
      {"#version 140\nuniform isamplerBuffer s;\nvoid main() {\n gl_FragColor = vec4(texelFetch(s, 3)); }",
       0x04000858, 0x3333, 0x2D, 0x2B},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fragment);
    const uint32_t p = link(nullptr, k.fragment);
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    const std::vector<uint32_t> declaration = {k.declaration, 0x00107000, 0, k.returnType};
    EXPECT_NE(std::search(code.begin(), code.end(), declaration.begin(), declaration.end()), code.end());
    // The instruction after the read, and the register the read writes.
    bool found = false;
    for (size_t i = 2; i < code.size() && (code[i] >> 24) != 0; i += code[i] >> 24 & 0x7F) {
      if ((code[i] & 0x7FF) != k.read) continue;
      found = true;
      const size_t next = i + (code[i] >> 24 & 0x7F);
      ASSERT_LT(next + 4, code.size());
      const uint32_t op = code[next] & 0x7FF;
      if (k.conversion == 0) {
        EXPECT_NE(op, 0x2Bu);
        EXPECT_NE(op, 0x56u);
      } else {
        EXPECT_EQ(op, k.conversion);
        // itof r', r: the read's register left as its words.
        EXPECT_NE(code[next + 2], code[i + 2]);
        EXPECT_EQ(code[next + 4], code[i + 2]);
      }
      break;
    }
    EXPECT_TRUE(found);
  }
}

// An integer vertex input is read as its words wherever it is read (first
// inside a branch, then in a loop and beside itself): nothing converts it
// at the program's start, each float() converts where it stands, and the
// program, run by the reference interpreter on the integer words (5, 7) in
// every input, gives (a.x, a.y + a.x, u + 2u, 2 a.y) = (5, 12, 15, 14).
TEST_F(GlslCodegen, IntegerVertexInputsAreReadAsTheirWords) {
  const uint32_t p = link("#version 130\nin ivec2 a;\nin uint u;\nout vec4 c;\n"
                          "void main() { c = vec4(0.0);\n if (u > 3u) c.x = float(a.x);\n c.y = float(a.y + a.x);\n"
                          " c.z = float(u) + float(u * 2u);\n for (int i = 0; i < 2; ++i) c.w += float(a.y);\n"
                          " gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }",
                          "#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }");
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinVertexExecutable(p));
  ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
  // The body starts after dcl_temps (0x68) and dcl_indexableTemp (0x69).
  std::vector<uint32_t> conversions, leading;
  bool body = false, inBody = true;
  for (size_t i = 2; i < code.size() && (code[i] >> 24) != 0; i += code[i] >> 24 & 0x7F) {
    const uint32_t op = code[i] & 0x7FF;
    if (!body) {
      body = op == 0x68;
      continue;
    }
    if (op == 0x69) continue;
    const bool conversion = (op == 0x2B || op == 0x56) && (code[i + 3] >> 12 & 0xFF) == 1;  // from an input
    if (conversion) conversions.push_back(op);
    if (inBody && conversion) leading.push_back(op);
    inBody = inBody && conversion;
  }
  // float(a.x), float(u), float(a.y) in each of the loop's two turns; a.y +
  // a.x and u * 2u are worked on the words.
  EXPECT_EQ(conversions, (std::vector<uint32_t>{0x2B, 0x56, 0x2B, 0x2B}));
  EXPECT_TRUE(leading.empty());
  std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
  for (auto& r : m->input) r[0] = 5, r[1] = 7;
  ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
  const float want[4] = {5, 12, 15, 14};
  bool seen = false;
  for (const auto& o : m->output) {
    float got[4];
    std::memcpy(got, o, sizeof got);
    if (got[3] == 1 && got[0] == 0) continue;  // gl_Position
    seen = true;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << k;
    break;
  }
  EXPECT_TRUE(seen);
}

// An array shadow sampler's comparison sample takes the reference after
// the layer: z of a 1D array's (x, layer, reference), w of a 2D array's (x,
// y, layer, reference): sample_c r, v0, t0, s0, v0.zzzz or v0.wwww. A read
// with gradients compares in the program: ge r, r.xxxx, v0.zzzz.
TEST_F(GlslCodegen, ArrayShadowReadsCompareWithTheReferenceAfterTheLayer) {
  struct Case {
    const char* fragment;
    uint32_t reference;  // the reference's operand token
    uint32_t opcode;     // sample_c 0x46, or ge 0x1D
    uint32_t at;         // where the token lies after the opcode
  } cases[] = {
      {"#version 130\nuniform sampler1DArrayShadow s;\nin vec3 p;\n"
       "void main() { gl_FragColor = vec4(texture(s, p)); }",
       0x00101AA6, 0x46, 9},
      {"#version 130\nuniform sampler2DArrayShadow s;\nin vec4 p;\n"
       "void main() { gl_FragColor = vec4(texture(s, p)); }",
       0x00101FF6, 0x46, 9},
      {"#version 130\nuniform sampler1DArrayShadow s;\nin vec3 p;\n"
       "void main() { gl_FragColor = vec4(textureGrad(s, p, 0.5, 0.5)); }",
       0x00101AA6, 0x1D, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fragment);
    const uint32_t p = link(nullptr, k.fragment);
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    bool found = false;
    for (size_t i = 2; i < code.size() && (code[i] >> 24) != 0; i += code[i] >> 24 & 0x7F) {
      if ((code[i] & 0x7FF) != k.opcode) continue;
      found = true;
      EXPECT_EQ(code[i + k.at], k.reference);
      EXPECT_EQ(code[i + k.at + 1], 0u);  // v0
    }
    EXPECT_TRUE(found);
  }
}

// A construct the generator does not translate fails the link: the log
// names the stage, the construct and its line, and no stage has code.
TEST_F(GlslCodegen, ConstructsItCannotTranslateFailTheLinkNamingTheirLine) {
  struct Case {
    const char* fragment;
    const char* why;
  };
  // Calls nested 18 deep (main, f17 down to f0): f2's call of f1, on line
  // 4, is the seventeenth.
  std::string deep = "uniform float u;\nfloat f0(float x) { return x * u; }\n";
  for (int k = 1; k <= 17; ++k)
    deep += "float f" + std::to_string(k) + "(float x) { return f" + std::to_string(k - 1) + "(x) + 0.01; }\n";
  deep += "void main() { gl_FragColor = vec4(f17(0.5)); }\n";
  const Case cases[] = {
      {deep.c_str(),
       "ERROR: Linking: the fragment shader uses calls nested more than 16 deep (line 4): it has no hardware code\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    const uint32_t p = OGL_Compiler_CreateProgram();
    handles_.push_back(p);
    for (auto [kind, text] : {std::pair{0u, "varying vec2 uv;\nvoid main() { uv = gl_Vertex.xy; gl_Position = gl_Vertex; }"},
                              std::pair{2u, c.fragment}}) {
      const uint32_t s = OGL_Compiler_CreateShader(kind);
      handles_.push_back(s);
      OGL_Compiler_SetShaderSource(s, text, 0, 0);
      ASSERT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(s);
      OGL_Compiler_ProgramAttachShader(p, s);
    }
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 0u);
    EXPECT_EQ(std::string(OGL_Compiler_GetInfoLog(p)), c.why);
    EXPECT_EQ(OGL_Compiler_GetBinFragmentExecutable(p), nullptr);
  }
}

// Both sides of a selection run; each writes its lanes with movc under
// its condition (the else side's the negation), and ?: chooses with movc.
TEST_F(GlslCodegen, ASelectionWritesEachSideUnderItsCondition) {
  const uint32_t p = link(nullptr, "uniform float k;\nvoid main() { vec4 c = vec4(0.0);\n"
                                   " if (k > 0.5 && !(k == 2.0)) c.x = 1.0; else c.y = k < 3.0 ? 1.0 : 0.5;\n"
                                   " gl_FragColor = c; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> body = {
      0x02000068, 9,                                                  // dcl_temps 9
      0x08000036, 0x001000F2, 0, 0x00004002, 0, 0, 0, 0,              // mov r0, l(0)
      // lt r2.x, l(0.5), cb0[0]: k > 0.5 with the operands swapped
      0x0B000031, 0x00100012, 2, 0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0x00208E46, 0, 0,
      // eq r3.x, cb0[0], l(2)
      0x0B000018, 0x00100012, 3, 0x00208E46, 0, 0, 0x00004002, 0x40000000, 0x40000000, 0x40000000, 0x40000000,
      0x0500003B, 0x00100012, 4, 0x00100E46, 3,                       // not r4.x, r3
      0x07000001, 0x00100012, 1, 0x00100E46, 2, 0x00100E46, 4,        // and r1.x, r2, r4
      // movc r0.x, r1.xxxx, l(1), r0
      0x0C000037, 0x00100012, 0, 0x00100006, 1, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
      0x00100E46, 0,
      0x0500003B, 0x00100012, 5, 0x00100E46, 1,                       // not r5.x, r1 (the else side)
      // lt r6.x, cb0[0], l(3)
      0x0B000031, 0x00100012, 6, 0x00208E46, 0, 0, 0x00004002, 0x40400000, 0x40400000, 0x40400000, 0x40400000,
      // movc r7, r6.xxxx, l(1), l(0.5)
      0x0F000037, 0x001000F2, 7, 0x00100006, 6, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
      0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000,
      0x09000037, 0x00100022, 0, 0x00100006, 5, 0x00100E06, 7, 0x00100E46, 0,  // movc r0.y, r5.xxxx, r7.xxzw, r0
      0x05000036, 0x001000F2, 8, 0x00100E46, 0,                       // mov r8, r0 (gl_FragColor's copy)
      0x05000036, 0x001020F2, 0, 0x00100E46, 8,                       // mov o0, r8
      0x0100003E,
  };
  ASSERT_GE(code.size(), 9 + body.size());
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 9, code.end()), body);
}

// An unrolled loop reads its counter as a constant in each turn; an inlined
// function's parameters and locals are temporaries of their own, so a
// caller's variable of the same name keeps its value.
TEST_F(GlslCodegen, UnrolledTurnsAndInlinedCalls) {
  const uint32_t p = link(nullptr, "float twice(float x) { float y = x + x; return y; }\n"
                                   "void main() { float y = 0.25; vec4 s = vec4(0.0);\n"
                                   " for (int i = 1; i <= 3; i += 2) s.x += float(i);\n"
                                   " s.y = twice(y);\n s.z = y;\n gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  auto has = [&](std::vector<uint32_t> words) {
    return std::search(code.begin(), code.end(), words.begin(), words.end()) != code.end();
  };
  // The turns i = 1 and i = 3 (float(i) their values), and no third.
  EXPECT_TRUE(has({0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}));
  EXPECT_TRUE(has({0x00004002, 0x40400000, 0x40400000, 0x40400000, 0x40400000}));
  EXPECT_FALSE(has({0x00100006, 1, 0x00004002, 0x40A00000, 0x40A00000, 0x40A00000, 0x40A00000}));  // s.x + 5
  // The opcodes in order: y, s and the counter set; per turn the add of
  // the body and the counter's new value (1, 3, then 5 ending the loop);
  // the parameter's copy, the add of the body, the return's copy, the two
  // lane writes.
  std::vector<uint32_t> opcodes;
  for (size_t at = 2; at < code.size(); at += code[at] >> 24) opcodes.push_back(code[at] & 0xFF);
  const std::vector<uint32_t> expected = {0x65, 0x68, 0x36, 0x36, 0x36, 0x00, 0x36, 0x36, 0x00, 0x36,
                                          0x36, 0x36, 0x00, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x3E};
  EXPECT_EQ(opcodes, expected);
  // The counter's last word, 5.
  EXPECT_TRUE(has({0x08000036, 0x00100012, 2, 0x00004002, 5, 5, 5, 5}));
  // s.z reads the caller's y (0.25, known), not the function's (0.5).
  EXPECT_TRUE(has({0x08000036, 0x00100042, 1, 0x00004002, 0x3E800000, 0x3E800000, 0x3E800000, 0x3E800000}));
  // ... and nothing but its own declaration (an immediate move) writes r0.x.
  EXPECT_TRUE(has({0x08000036, 0x00100012, 0, 0x00004002, 0x3E800000}));
  EXPECT_FALSE(has({0x05000036, 0x00100012, 0}));
}

// A loop bound by an integer uniform runs on the hardware: the counter's
// word in a register from its constant start, compared with the bound's
// word by ilt, left by breakc_z when the test fails, stepped by iadd at the
// end of each turn; float(i) is an itof of the counter.
TEST_F(GlslCodegen, AUniformBoundLoopIsAHardwareLoop) {
  const uint32_t p = link(nullptr, "uniform int n;\nvoid main() { vec4 s = vec4(0.0);\n"
                                   " for (int i = 2; i < n; i += 3) s.x += float(i);\n gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> body = {
      0x02000068, 7,  // dcl_temps 7
      0x08000036, 0x001000F2, 0, 0x00004002, 0, 0, 0, 0,  // mov r0.xyzw, l(0,0,0,0)
      0x08000036, 0x00100012, 1, 0x00004002, 2, 2, 2, 2,  // mov r1.x, l(2,2,2,2) (words)
      0x01000030,  // loop 
      0x08000022, 0x00100012, 2, 0x00100E46, 1, 0x00208E46, 0, 0,  // ilt r2.x, r1.xyzw, cb0[0].xyzw
      0x03000003, 0x00100006, 2,  // breakc r2.xxxx
      0x0500002B, 0x001000F2, 3, 0x00100006, 1,  // itof r3.xyzw, r1.xxxx
      0x07000000, 0x001000F2, 4, 0x00100006, 0, 0x00100006, 3,  // add r4.xyzw, r0.xxxx, r3.xxxx
      0x05000036, 0x00100012, 0, 0x00100E46, 4,  // mov r0.x, r4.xyzw
      0x0A00001E, 0x001000F2, 5, 0x00100006, 1, 0x00004002, 3, 3, 3, 3,  // iadd r5.xyzw, r1.xxxx, l(3,3,3,3)
      0x05000036, 0x00100012, 1, 0x00100E46, 5,  // mov r1.x, r5.xyzw
      0x01000016,  // endloop 
      0x05000036, 0x001000F2, 6, 0x00100E46, 0,  // mov r6.xyzw, r0.xyzw
      0x05000036, 0x001020F2, 0, 0x00100E46, 6,  // mov o0.xyzw, r6.xyzw
      0x0100003E,  // ret 
  };
  ASSERT_GE(code.size(), 9 + body.size());
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 9, code.end()), body);
}

// A uniform array read at an index known only when running: the index made
// an integer by ftoi, the constant read at the array's register plus that
// temporary's x (the register index immediate and relative), and the whole
// array declared.
TEST_F(GlslCodegen, AnArrayIndexKnownWhenRunningIsARelativeConstantRead) {
  const uint32_t p = link(nullptr, "uniform float k;\nuniform vec4 a[24];\nvoid main() { gl_FragColor = a[int(k)]; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> expected = {
      0x00000040, 31,
      0x04000059, 0x00208E46, 0, 25,                      // dcl_constantbuffer cb0[25]: k, then a[24]
      0x03000065, 0x001020F2, 0,                          // dcl_output o0
      0x02000068, 2,                                      // dcl_temps 2
      0x0600001B, 0x00100012, 1, 0x00208006, 0, 0,        // ftoi r1.x, cb0[0].xxxx
      0x08000036, 0x001000F2, 0, 0x06208E46, 0, 1, 0x0010000A, 1,  // mov r0, cb0[1 + r1.x]
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,           // mov o0, r0
      0x0100003E,                                         // ret
  };
  EXPECT_EQ(code, expected);
}

// discard under a condition is discard_nz on it; a do-while loop tests at
// the end of each turn, after its body.
TEST_F(GlslCodegen, DiscardAndDoWhileLoops) {
  const uint32_t p = link(nullptr, "uniform float k;\nvoid main() { vec4 s = vec4(0.0);\n float x = 0.0;\n"
                                   " do { s.x += 0.25; x += 1.0; } while (x < k);\n if (s.x > k) discard;\n"
                                   " gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> body = {
      0x02000068, 7,  // dcl_temps 7
      0x08000036, 0x001000F2, 0, 0x00004002, 0, 0, 0, 0,  // mov r0.xyzw, l(0,0,0,0)
      0x08000036, 0x00100012, 1, 0x00004002, 0, 0, 0, 0,  // mov r1.x, l(0,0,0,0)
      0x01000030,  // loop 
      0x0A000000, 0x001000F2, 2, 0x00100006, 0, 0x00004002, 0x3E800000, 0x3E800000, 0x3E800000, 0x3E800000,  // add r2.xyzw, r0.xxxx, l(0.25,0.25,0.25,0.25)
      0x05000036, 0x00100012, 0, 0x00100E46, 2,  // mov r0.x, r2.xyzw
      0x0A000000, 0x001000F2, 3, 0x00100006, 1, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // add r3.xyzw, r1.xxxx, l(1,1,1,1)
      0x05000036, 0x00100012, 1, 0x00100E46, 3,  // mov r1.x, r3.xyzw
      0x08000031, 0x00100012, 4, 0x00100E46, 1, 0x00208E46, 0, 0,  // lt r4.x, r1.xyzw, cb0[0].xyzw
      0x03000003, 0x00100006, 4,  // breakc r4.xxxx
      0x01000016,  // endloop 
      0x08000031, 0x00100012, 5, 0x00208E46, 0, 0, 0x00100006, 0,  // lt r5.x, cb0[0].xyzw, r0.xxxx
      0x0304000D, 0x00100006, 5,  // discard (nz) r5.xxxx
      0x05000036, 0x001000F2, 6, 0x00100E46, 0,  // mov r6.xyzw, r0.xyzw
      0x05000036, 0x001020F2, 0, 0x00100E46, 6,  // mov o0.xyzw, r6.xyzw
      0x0100003E,  // ret 
  };
  ASSERT_GE(code.size(), 9 + body.size());
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 9, code.end()), body);
  // Without a condition: discard_nz on a register set to a true value.
  const uint32_t q = link(nullptr, "void main() { gl_FragColor = vec4(1.0);\n discard; }");
  const std::vector<uint32_t> always = tokens(OGL_Compiler_GetBinFragmentExecutable(q));
  const std::vector<uint32_t> tail = {
      0x08000036, 0x00100012, 1, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // mov r1.x, l(1)
      0x0304000D, 0x00100006, 1,                                                             // discard_nz r1.x
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,                                              // mov o0, r0
      0x0100003E,
  };
  ASSERT_GE(always.size(), tail.size());
  EXPECT_EQ(std::vector<uint32_t>(always.end() - tail.size(), always.end()), tail);
}

// A loop that breaks or continues runs on the hardware, though its bounds
// are constants: continuec_nz under its condition after the counter's step
// (kept or taken with movc), breakc_nz under its own.
TEST_F(GlslCodegen, BreakAndContinueAreConditionalJumpsOfAHardwareLoop) {
  const uint32_t p = link(nullptr, "uniform float k;\nvoid main() { vec4 s = vec4(0.0);\n"
                                   " for (int i = 0; i < 4; ++i) { if (k > 0.5) continue; if (k > 1.5) break; s.x += 1.0; }\n"
                                   " gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> body = {
      0x02000068, 9,  // dcl_temps 9
      0x08000036, 0x001000F2, 0, 0x00004002, 0, 0, 0, 0,  // mov r0.xyzw, l(0,0,0,0)
      0x08000036, 0x00100012, 1, 0x00004002, 0, 0, 0, 0,  // mov r1.x, l(0,0,0,0)
      0x01000030,  // loop 
      0x0A000022, 0x00100012, 2, 0x00100E46, 1, 0x00004002, 4, 4, 4, 4,  // ilt r2.x, r1.xyzw, l(4,4,4,4)
      0x03000003, 0x00100006, 2,  // breakc r2.xxxx
      0x0B000031, 0x00100012, 3, 0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0x00208E46, 0, 0,  // lt r3.x, l(0.5,0.5,0.5,0.5), cb0[0].xyzw
      0x0A00001E, 0x001000F2, 4, 0x00100006, 1, 0x00004002, 1, 1, 1, 1,  // iadd r4.xyzw, r1.xxxx, l(1,1,1,1)
      0x09000037, 0x00100012, 1, 0x00100006, 3, 0x00100E46, 4, 0x00100E46, 1,  // movc r1.x, r3.xxxx, r4.xyzw, r1.xyzw
      0x03040008, 0x00100006, 3,  // continuec (nz) r3.xxxx
      0x0B000031, 0x00100012, 5, 0x00004002, 0x3FC00000, 0x3FC00000, 0x3FC00000, 0x3FC00000, 0x00208E46, 0, 0,  // lt r5.x, l(1.5,1.5,1.5,1.5), cb0[0].xyzw
      0x03040003, 0x00100006, 5,  // breakc (nz) r5.xxxx
      0x0A000000, 0x001000F2, 6, 0x00100006, 0, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // add r6.xyzw, r0.xxxx, l(1,1,1,1)
      0x05000036, 0x00100012, 0, 0x00100E46, 6,  // mov r0.x, r6.xyzw
      0x0A00001E, 0x001000F2, 7, 0x00100006, 1, 0x00004002, 1, 1, 1, 1,  // iadd r7.xyzw, r1.xxxx, l(1,1,1,1)
      0x05000036, 0x00100012, 1, 0x00100E46, 7,  // mov r1.x, r7.xyzw
      0x01000016,  // endloop 
      0x05000036, 0x001000F2, 8, 0x00100E46, 0,  // mov r8.xyzw, r0.xyzw
      0x05000036, 0x001020F2, 0, 0x00100E46, 8,  // mov o0.xyzw, r8.xyzw
      0x0100003E,  // ret 
  };
  ASSERT_GE(code.size(), 9 + body.size());
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 9, code.end()), body);
}

// The break of an inner loop is the inner loop's own: the outer loop
// around it still unrolls, its two turns each with the inner hardware loop
// and its breakc_nz.
TEST_F(GlslCodegen, AnInnerLoopsBreakLeavesTheOuterLoopUnrolled) {
  const uint32_t p = link(nullptr, "uniform float k;\nvoid main() { vec4 s = vec4(0.0);\n"
                                   " for (int i = 0; i < 2; ++i) { for (int j = 0; j < 4; ++j) {\n"
                                   "  if (k > 0.5) break; s.x += 1.0; } }\n gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  std::vector<uint32_t> opcodes;
  for (size_t at = 2; at < e->codeLength; at += e->code[at] >> 24) opcodes.push_back(e->code[at] & 0xFF07FFFFu);
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x01000030u), 2);  // loop
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03000003u), 2);  // breakc_z
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03040003u), 2);  // breakc_nz
}

// A switch's break leaves the switch, not the loop around it: a loop of
// known bounds with a switch inside still unrolls (no loop opcode), and,
// run by the reference interpreter with j = 1 in cb0[0].x, its two turns
// give (0.5, 0, 0, 0); with j = 2 the default's (0, 1, 0, 0).
TEST_F(GlslCodegen, ASwitchsBreakInsideALoopLeavesItUnrolled) {
  const uint32_t p = link(nullptr, "#version 130\nuniform int j;\nvoid main() { vec4 s = vec4(0.0);\n"
                                   " for (int i = 0; i < 2; ++i) { switch (j) { case 1: s.x += 0.25; break;\n"
                                   " default: s.y += 0.5; } }\n gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  for (size_t at = 2; at < code.size() && (code[at] >> 24) != 0; at += code[at] >> 24 & 0x7F)
    EXPECT_NE(code[at] & 0x7FF, 0x30u) << "a loop at token " << at;
  for (const auto& [j, want] : {std::pair{1u, std::vector<float>{0.5f, 0, 0, 0}}, std::pair{2u, std::vector<float>{0, 1, 0, 0}}}) {
    std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
    m->constant[0][0][0] = j;
    ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
    float got[4];
    std::memcpy(got, m->output[0], sizeof got);
    EXPECT_EQ(std::vector<float>(got, got + 4), want) << "j = " << j;
  }
}

// Returns from inside a hardware loop (a bound j in cb0[0].x): each return
// leaves a flag of where the function still runs, written only in the
// turns that reach it. Run by the reference interpreter: a loop of no turns
// returns what follows it (red for j = 0 in the first program), and the
// first of two returns taken in a later turn is not undone by the second
// one's flag of the turn before (red for j = 2 in the second; the green of
// the end before).
TEST_F(GlslCodegen, AReturnInAHardwareLoopEndsTheFunctionWhateverTurnTakesIt) {
  const struct {
    const char* fragment;
    std::vector<std::pair<uint32_t, std::vector<float>>> runs;
  } cases[] = {
      {"#version 110\nuniform int j;\nvec4 colour() {\n for (int o = 0; o != j; o++) {\n"
       "  for (int i = 1; i > 0; i--) return vec4(0.0, 1.0, 0.0, 1.0);\n }\n return vec4(1.0, 0.0, 0.0, 1.0);\n}\n"
       "void main() { gl_FragColor = colour(); }",
       {{0, {1, 0, 0, 1}}, {1, {0, 1, 0, 1}}, {3, {0, 1, 0, 1}}}},
      {"#version 110\nuniform int j;\nvoid main() {\n for (int i = 0; i < 4; ++i) {\n"
       "  if (i == j) { gl_FragColor = vec4(1.0, 0.0, 0.0, 0.0); return; }\n"
       "  if (i == j + 10) { gl_FragColor = vec4(1.0, 0.5, 0.0, 0.0); return; }\n }\n"
       " gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}",
       {{0, {1, 0, 0, 0}}, {2, {1, 0, 0, 0}}, {7, {0, 1, 0, 1}}}},
  };
  for (const auto& c : cases) {
    const uint32_t p = link(nullptr, c.fragment);
    const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
    ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
    const std::vector<uint32_t> code = tokens(e);
    for (const auto& [j, want] : c.runs) {
      std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
      m->constant[0][0][0] = j;
      ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
      float got[4];
      std::memcpy(got, m->output[0], sizeof got);
      EXPECT_EQ(std::vector<float>(got, got + 4), want) << c.fragment << "\nj = " << j;
    }
  }
}

// A while loop stepping its integer counter by a constant and a for loop
// over a float counter unroll: each counter known in each turn, its
// register given each new value (the int's word, the float's value); the
// turns i = 1, 3 and x = 0.5, 1.0 and no more.
TEST_F(GlslCodegen, WhileAndFloatCounterLoopsUnroll) {
  const uint32_t p = link(nullptr, "void main() { vec4 s = vec4(0.0);\n int i = 1;\n while (i < 4) { s.x += float(i); i += 2; }\n"
                                   " for (float x = 0.5; x <= 1.0; x += 0.5) s.y += x;\n gl_FragColor = s; }");
  const GlslExecutable* e = OGL_Compiler_GetBinFragmentExecutable(p);
  ASSERT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
  const std::vector<uint32_t> code = tokens(e);
  const std::vector<uint32_t> body = {
      0x02000068, 8,  // dcl_temps 8
      0x08000036, 0x001000F2, 0, 0x00004002, 0, 0, 0, 0,  // mov r0.xyzw, l(0,0,0,0)
      0x08000036, 0x00100012, 1, 0x00004002, 1, 1, 1, 1,  // mov r1.x, l(1,1,1,1) (words)
      0x0A000000, 0x001000F2, 2, 0x00100006, 0, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // add r2.xyzw, r0.xxxx, l(1,1,1,1)
      0x05000036, 0x00100012, 0, 0x00100E46, 2,  // mov r0.x, r2.xyzw
      0x08000036, 0x00100012, 1, 0x00004002, 3, 3, 3, 3,  // mov r1.x, l(3,3,3,3) (words)
      0x0A000000, 0x001000F2, 3, 0x00100006, 0, 0x00004002, 0x40400000, 0x40400000, 0x40400000, 0x40400000,  // add r3.xyzw, r0.xxxx, l(3,3,3,3)
      0x05000036, 0x00100012, 0, 0x00100E46, 3,  // mov r0.x, r3.xyzw
      0x08000036, 0x00100012, 1, 0x00004002, 5, 5, 5, 5,  // mov r1.x, l(5,5,5,5) (words)
      0x08000036, 0x00100012, 4, 0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000,  // mov r4.x, l(0.5,0.5,0.5,0.5)
      0x0A000000, 0x001000F2, 5, 0x00100556, 0, 0x00004002, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000,  // add r5.xyzw, r0.yyyy, l(0.5,0.5,0.5,0.5)
      0x05000036, 0x00100022, 0, 0x00100E06, 5,  // mov r0.y, r5.xxzw
      0x08000036, 0x00100012, 4, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // mov r4.x, l(1,1,1,1)
      0x0A000000, 0x001000F2, 6, 0x00100556, 0, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // add r6.xyzw, r0.yyyy, l(1,1,1,1)
      0x05000036, 0x00100022, 0, 0x00100E06, 6,  // mov r0.y, r6.xxzw
      0x08000036, 0x00100012, 4, 0x00004002, 0x3FC00000, 0x3FC00000, 0x3FC00000, 0x3FC00000,  // mov r4.x, l(1.5,1.5,1.5,1.5)
      0x05000036, 0x001000F2, 7, 0x00100E46, 0,  // mov r7.xyzw, r0.xyzw
      0x05000036, 0x001020F2, 0, 0x00100E46, 7,  // mov o0.xyzw, r7.xyzw
      0x0100003E,  // ret 
  };
  ASSERT_GE(code.size(), 5 + body.size());
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 5, code.end()), body);
}

// The outputs the back end must recognise carry their system-value names:
// the position 1, the clip vertex 257; a user varying is a plain output.
TEST_F(GlslCodegen, ThePositionPointSizeAndClipVertexAreDeclaredByTheirNames) {
  const uint32_t p = link("varying vec4 v;\nvoid main() { gl_Position = gl_Vertex;\n"
                          " gl_ClipVertex = gl_Vertex;\n gl_PointSize = 2.0;\n v = gl_Vertex; }",
                          "varying vec4 v;\nvoid main() { gl_FragColor = v; }");
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinVertexExecutable(p));
  ASSERT_GT(code.size(), 2u);
  std::vector<uint32_t> outputs;
  for (size_t at = 2; at < code.size(); at += code[at] >> 24) {
    const uint32_t opcode = code[at] & 0x7FF;
    if (opcode == 0x65 || opcode == 0x67) outputs.insert(outputs.end(), code.begin() + at, code.begin() + at + (code[at] >> 24));
    if ((code[at] >> 24) == 0) break;
  }
  const std::vector<uint32_t> expected = {
      0x04000067, 0x001020F2, 2, 257,  // dcl_output_siv o2.xyzw, clip vertex
      0x04000067, 0x001020F2, 3, 256,  // dcl_output_siv o3.xyzw, point size
      0x04000067, 0x001020F2, 1, 1,    // dcl_output_siv o1.xyzw, position
      0x03000065, 0x001020F2, 0,       // dcl_output o0.xyzw (v)
  };
  EXPECT_EQ(outputs, expected);
}

// The declarations of a stage's varyings: opcodes `ops`, in code order.
std::vector<uint32_t> declarations(const std::vector<uint32_t>& code, std::initializer_list<uint32_t> ops) {
  std::vector<uint32_t> out;
  for (size_t at = 2; at < code.size() && (code[at] >> 24); at += code[at] >> 24)
    if (std::find(ops.begin(), ops.end(), code[at] & 0x7FF) != ops.end())
      out.insert(out.end(), code.begin() + at, code.begin() + at + (code[at] >> 24));
  return out;
}

// The colours carry their system-value names on both sides (258 primary,
// 259 secondary, 260 and 261 the back colours) and take registers 0 to 3
// by colour number; the fragment stage's colour inputs are linear at the
// centroid. The other varyings follow from register 4, and a fragment
// input takes the register of the vertex output of its name, not the next
// one of its own stage; one the vertex stage does not write (the fog
// coordinate here) a register above all of the vertex stage's.
TEST_F(GlslCodegen, ColourVaryingsAreDeclaredByTheirNamesAndOthersByTheVertexRegisters) {
  const uint32_t p = link("varying vec4 shade;\nvarying vec4 other;\nvoid main() { gl_Position = gl_Vertex;\n"
                          " gl_FrontSecondaryColor = gl_Color; gl_FrontColor = gl_Color;\n"
                          " gl_BackColor = gl_Color; gl_BackSecondaryColor = gl_Color;\n"
                          " shade = gl_Vertex; other = gl_Color; }",
                          "varying vec4 other;\n"
                          "void main() { gl_FragColor = gl_Color + gl_SecondaryColor + other + vec4(gl_FogFragCoord); }");
  const std::vector<uint32_t> vertex = {
      0x04000067, 0x001020F2, 2, 260,  // dcl_output_siv o2.xyzw, gl_BackColor
      0x04000067, 0x001020F2, 3, 261,  // dcl_output_siv o3.xyzw, gl_BackSecondaryColor
      0x04000067, 0x001020F2, 7, 257,  // dcl_output_siv o7.xyzw, the clip vertex (the position)
      0x04000067, 0x001020F2, 0, 258,  // dcl_output_siv o0.xyzw, gl_FrontColor
      0x04000067, 0x001020F2, 1, 259,  // dcl_output_siv o1.xyzw, gl_FrontSecondaryColor
      0x04000067, 0x001020F2, 6, 1,    // dcl_output_siv o6.xyzw, position
      0x03000065, 0x001020F2, 5,       // dcl_output o5.xyzw (other)
      0x03000065, 0x001020F2, 4,       // dcl_output o4.xyzw (shade)
  };
  EXPECT_EQ(declarations(tokens(OGL_Compiler_GetBinVertexExecutable(p)), {0x65, 0x67}), vertex);
  const std::vector<uint32_t> fragment = {
      0x04001864, 0x001010F2, 0, 258,  // dcl_input_ps_siv linear centroid v0.xyzw, gl_Color
      0x04001864, 0x001010F2, 1, 259,  // dcl_input_ps_siv linear centroid v1.xyzw, gl_SecondaryColor
      0x03001062, 0x001010F2, 5,       // dcl_input_ps linear v5.xyzw (other)
      0x03001062, 0x001010F2, 8,       // dcl_input_ps linear v8.xyzw (gl_FogFragCoord)
  };
  EXPECT_EQ(declarations(tokens(OGL_Compiler_GetBinFragmentExecutable(p)), {0x62, 0x64}), fragment);
}

// gl_FrontFacing is declared as the face system value (name 9), its x
// alone, constant across the primitive; the varying beside it as before.
TEST_F(GlslCodegen, FrontFacingIsDeclaredAsTheFaceSystemValue) {
  const uint32_t p = link("#version 130\nflat out float f;\nvoid main() { gl_Position = gl_Vertex; f = 0.5; }",
                          "#version 130\nflat in float f;\n"
                          "void main() { gl_FragColor = vec4(gl_FrontFacing ? f : 0.25); }");
  ASSERT_NE(p, 0u);
  EXPECT_EQ(declarations(tokens(OGL_Compiler_GetBinFragmentExecutable(p)), {0x62, 0x64}),
            (std::vector<uint32_t>{
                0x03000862, 0x001010F2, 0,     // dcl_input_ps constant v0.xyzw (f)
                0x04000864, 0x00101012, 3, 9,  // dcl_input_ps_siv constant v3.x, the face
            }));
}

// A component of a varying beside literal lanes of a constructor: the
// tokens, run by the reference interpreter, give the varying's component
// in its lane and the literals in theirs.
TEST_F(GlslCodegen, AConstructorOfAComponentAndLiteralsKeepsEachLane) {
  struct Case {
    const char* fragment;
    float want[4];
  };
  const Case cases[] = {
      {"varying vec4 shade;\nvoid main() { gl_FragColor = vec4(shade.r, 0.0, 0.0, 1.0); }", {0.25f, 0, 0, 1}},
      {"varying vec4 shade;\nvoid main() { gl_FragColor = vec4(0.5, shade.b, shade.g, 0.0); }", {0.5f, 0.75f, 0.5f, 0}},
      {"varying vec4 shade;\nvoid main() { gl_FragColor = vec4(shade.gr, 1.0, shade.a); }", {0.5f, 0.25f, 1, 0.125f}},
  };
  const float in[4] = {0.25f, 0.5f, 0.75f, 0.125f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    const uint32_t p = link(nullptr, c.fragment);
    const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
    ASSERT_FALSE(code.empty()) << OGL_Compiler_GetInfoLog(p);
    std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
    std::memcpy(m->input[0], in, sizeof in);
    ASSERT_TRUE(zttest::model4Run(code.data(), static_cast<uint32_t>(code.size()), m.get())) << m->error;
    for (int k = 0; k < 4; ++k) {
      float got;
      std::memcpy(&got, &m->output[0][k], 4);
      EXPECT_EQ(got, c.want[k]) << k;
    }
  }
}

// Interpolation qualifiers reach the fragment stage's input declarations
// (bits 11-14: 1 constant for flat, 4 linear without perspective, 3 linear
// at the centroid, 2 linear; a flat colour constant too), and sides that
// disagree fail the link naming the varying.
TEST_F(GlslCodegen, InterpolationQualifiersAreTheInputsModesAndMustAgree) {
  const uint32_t p = link("#version 130\nin vec4 position;\nflat out vec4 a;\nnoperspective out vec4 b;\ncentroid out vec4 c;\n"
                          "out vec4 d;\nflat out vec4 gl_FrontColor;\n"
                          "void main() { gl_Position = position; a = position; b = position; c = position; d = position;\n"
                          " gl_FrontColor = position; }",
                          "#version 130\nflat in vec4 a;\nnoperspective in vec4 b;\ncentroid in vec4 c;\nin vec4 d;\n"
                          "flat in vec4 gl_Color;\nvoid main() { gl_FragColor = a + b + c + d + gl_Color; }");
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinFragmentExecutable(p));
  std::vector<uint32_t> modes;
  for (size_t at = 2; at < code.size() && (code[at] >> 24); at += code[at] >> 24)
    if ((code[at] & 0x7FF) == 0x62 || (code[at] & 0x7FF) == 0x64) modes.push_back(code[at] >> 11 & 0xF);
  EXPECT_EQ(modes, (std::vector<uint32_t>{1, 1, 4, 3, 2}));  // gl_Color (register 0), a, b, c, d
  const struct {
    const char* vertex;
    const char* fragment;
    const char* log;
  } refused[] = {
      {"#version 130\nflat out vec4 a;\nvoid main() { gl_Position = vec4(0.0); a = vec4(1.0); }",
       "#version 130\nsmooth in vec4 a;\nvoid main() { gl_FragColor = a; }",
       "ERROR: Linking: the interpolation qualifiers of varying 'a' differ\n"},
      {"#version 130\nnoperspective out vec4 gl_FrontColor;\nvoid main() { gl_Position = vec4(0.0); gl_FrontColor = vec4(0.0); }",
       "#version 130\nflat in vec4 gl_Color;\nvoid main() { gl_FragColor = gl_Color; }",
       "ERROR: Linking: the interpolation qualifiers of 'gl_Color' and 'gl_FrontColor' differ\n"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.fragment);
    const uint32_t q = OGL_Compiler_CreateProgram();
    handles_.push_back(q);
    for (auto [kind, text] : {std::pair{0u, r.vertex}, std::pair{2u, r.fragment}}) {
      const uint32_t s = OGL_Compiler_CreateShader(kind);
      handles_.push_back(s);
      OGL_Compiler_SetShaderSource(s, text, 0, 0);
      ASSERT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(s);
      OGL_Compiler_ProgramAttachShader(q, s);
    }
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(q, &info, 0) & 0xFF, 0u);
    EXPECT_EQ(std::string(OGL_Compiler_GetInfoLog(q)), r.log);
  }
}

}  // namespace

namespace {

// gl_ClipDistance takes registers four distances to each, declared once
// per register with the components its elements fill and the clip-distance
// name 2, and each element written to its component alone; a colour
// declared smooth is linear (mode 2), not the centroid mark that lets flat
// shading choose.
TEST_F(GlslCodegen, ClipDistancesShareRegistersAndASmoothColourIsLinear) {
  const uint32_t p = link("#version 130\nsmooth out vec4 gl_FrontColor;\n"
                          "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color;\n"
                          " gl_ClipDistance[0] = 1.0; gl_ClipDistance[4] = 2.0; }",
                          "#version 130\nsmooth in vec4 gl_Color;\nvoid main() { gl_FragColor = gl_Color; }");
  const std::vector<uint32_t> code = tokens(OGL_Compiler_GetBinVertexExecutable(p));
  const std::vector<uint32_t> vertex = {
      0x04000067, 0x001020F2, 4, 2,    // dcl_output_siv o4.xyzw, clip distances 0-3
      0x04000067, 0x00102012, 5, 2,    // dcl_output_siv o5.x, clip distance 4
      0x04000067, 0x001020F2, 0, 258,  // dcl_output_siv o0.xyzw, gl_FrontColor
      0x04000067, 0x001020F2, 6, 1,    // dcl_output_siv o6.xyzw, position
  };
  EXPECT_EQ(declarations(code, {0x65, 0x67}), vertex);
  // The copies into o4 and o5: one component each, from the element's x.
  std::vector<uint32_t> masks;
  for (size_t at = 2; at < code.size() && (code[at] >> 24); at += code[at] >> 24)
    if ((code[at] & 0x7FF) == 0x36 && (code[at + 1] >> 12 & 0xFF) == 2 && (code[at + 2] == 4 || code[at + 2] == 5))
      masks.push_back(code[at + 2] << 8 | (code[at + 1] >> 4 & 0xF));
  EXPECT_EQ(masks, (std::vector<uint32_t>{0x401, 0x402, 0x404, 0x408, 0x501}));
  EXPECT_EQ(declarations(tokens(OGL_Compiler_GetBinFragmentExecutable(p)), {0x64}),
            (std::vector<uint32_t>{0x04001064, 0x001010F2, 0, 258}));
}

}  // namespace
