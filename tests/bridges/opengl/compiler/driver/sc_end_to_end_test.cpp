// Whole compiles: a Direct3D-9 token program through scCompileShader with
// no pass forced, its words run on the adapter's shader core, and what they
// compute against the reference interpreter of the token program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "d3d9_token_interpreter.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

uint32_t fb(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A compile of the token program with no pass forced.
class ScEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override { host.releaseOutputs(&state); }
  void compile(const std::vector<uint32_t>& tokens) {
    input.options = &host.options;
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    input.result = &host.result;
    scResetPassStubs();
    ASSERT_EQ(scCompileShader(&input, &state), 0);
    ASSERT_NE(host.result.code, nullptr);
    words = host.result.codeBytes / 8;
    ASSERT_GT(words, 0u);
    EXPECT_EQ(host.result.code[words - 1], 0x003E004800000000u);
  }
  // Constant registers c0.. from `rows`; the general registers are preset
  // by the caller in inv->general before run().
  void constants(const float (*rows)[4], int count) {
    for (int r = 0; r < count; ++r)
      for (int k = 0; k < 4; ++k) constantWords[static_cast<size_t>(4 * r + k)] = fb(rows[r][k]);
  }
  void run() {
    inv->constants = constantWords.data();
    inv->stepLimit = 1u << 12;
    ztplat::shaderResetPredicates(inv.get());
    std::vector<uint32_t> flat;
    for (uint32_t i = 0; i < words; ++i) {
      flat.push_back(static_cast<uint32_t>(host.result.code[i]));
      flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
    }
    ztplat::ShaderFault fault;
    ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault))
        << fault.text;
    ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
  }
  // The general register of a map component (its link).
  static uint32_t link(const ScMapEntry* e, uint32_t k) {
    EXPECT_GE(e->component[k].link, 0);
    EXPECT_LT(e->component[k].link, static_cast<int32_t>(ztplat::kShaderRegisterWords));
    return static_cast<uint32_t>(e->component[k].link) % ztplat::kShaderRegisterWords;
  }

  ScTestHost host;
  ScCompileInput input{};
  ScCompileState state{};
  uint32_t words = 0;
  std::vector<uint32_t> constantWords = std::vector<uint32_t>(ztplat::kShaderRegisterWords, 0);
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
  std::unique_ptr<zttest::TokenMachine> m = std::make_unique<zttest::TokenMachine>();
};

// vs_2_0: mov oPos, c0; add r0, c1, c2; mul oD0, r0, c3.
const std::vector<uint32_t> kStraightLine = {0xFFFE0200, 0x02000001, 0xC00F0000, 0xA0E40000, 0x03000002,
                                             0x800F0000, 0xA0E40001, 0xA0E40002, 0x03000005, 0xD00F0000,
                                             0x80E40000, 0xA0E40003, 0x0000FFFF};

TEST_F(ScEndToEnd, AStraightLineVertexProgramRunsAsTheTokenInterpreterRunsIt) {
  compile(kStraightLine);
  // The scalar form: one word per component, the colour saturated, the
  // program ending with the end word.
  EXPECT_EQ(words, 18u);
  const float c[4][4] = {{0.5f, -1.25f, 3.0f, 1.0f}, {0.25f, 0.125f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.125f, 0.0f},
                         {0.5f, 0.25f, 1.0f, 0.5f}};
  constants(c, 4);
  run();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) m->reg[2][r][k] = c[r][k];
  ASSERT_TRUE(zttest::tokenRun(kStraightLine.data(), static_cast<uint32_t>(kStraightLine.size()), m.get()))
      << m->error;
  // The colour leaves in r0-r3 and the position in r4-r7, a component each.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(inv->general[k], fb(m->reg[5][0][k])) << "oD0";
    EXPECT_EQ(inv->general[4 + k], fb(m->reg[4][0][k])) << "oPos";
  }
}

// vs_3_0: dcl_position v0; dcl_color v1; dcl_position o0; dcl_color1 o3;
// mov o0, v0; mad o3, v1, c0, c1.
const std::vector<uint32_t> kDeclared = {0xFFFE0300, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x8000000A,
                                         0x900F0001, 0x0200001F, 0x80000000, 0xE00F0000, 0x0200001F, 0x8001000A,
                                         0xE00F0003, 0x02000001, 0xE00F0000, 0x90E40000, 0x04000004, 0xE00F0003,
                                         0x90E40001, 0xA0E40000, 0xA0E40001, 0x0000FFFF};

TEST_F(ScEndToEnd, AModel3VertexProgramWithDeclarationsRunsAsTheTokenInterpreterRunsIt) {
  compile(kDeclared);
  // Where the compile put the inputs and outputs: the general register of
  // each component is its link in the register maps (the input map stays
  // with the compile state, the output map is copied into the result).
  const ScOutputMap* outputs = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies);
  const float v[2][4] = {{0.5f, -1.25f, 3.0f, 1.0f}, {0.25f, 0.75f, -0.5f, 1.0f}};
  const float c[2][4] = {{0.5f, 2.0f, 0.25f, 1.0f}, {0.125f, -0.5f, 1.0f, 0.0f}};
  constants(c, 2);
  for (uint32_t r = 0; r < 2; ++r) {
    ASSERT_NE(state.inputMap.entries[r], nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(state.inputMap.entries[r]->component[k].usage, r == 0 ? 0u : 10u);
      inv->general[link(state.inputMap.entries[r], k)] = fb(v[r][k]);
    }
  }
  run();
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k) {
      m->reg[1][r][k] = v[r][k];
      m->reg[2][r][k] = c[r][k];
    }
  ASSERT_TRUE(zttest::tokenRun(kDeclared.data(), static_cast<uint32_t>(kDeclared.size()), m.get())) << m->error;
  // o0 is the position (usage 0), o3 the second colour (usage 10, index 1).
  const struct {
    uint32_t reg, usage, flags;
  } outs[] = {{0, 0, 0x131}, {3, 10, 0x531}};
  for (const auto& o : outs) {
    ASSERT_NE(outputs->entries[o.reg], nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(4 * o.reg + k);
      EXPECT_EQ(outputs->entries[o.reg]->component[k].usage, o.usage);
      EXPECT_EQ(outputs->entries[o.reg]->component[k].flags, o.flags);
      EXPECT_EQ(inv->general[link(outputs->entries[o.reg], k)], fb(m->reg[6][o.reg][k]));
    }
  }
}

// ps_2_0: dcl v0; dcl t0; mad r0, v0, c0, t0; mov oC0, r0.
const std::vector<uint32_t> kPixel = {0xFFFF0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x80000000,
                                      0xB00F0000, 0x04000004, 0x800F0000, 0x90E40000, 0xA0E40000, 0xB0E40000,
                                      0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF};

TEST_F(ScEndToEnd, APixelProgramWithInterpolatedInputsRunsAsTheTokenInterpreterRunsIt) {
  compile(kPixel);
  // The result holds the pixel program's input map, then its output map.
  const ScInputMap* in = reinterpret_cast<const ScInputMap*>(host.result.mapCopies);
  const ScOutputMap* out = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies + sizeof(ScInputMap));
  // v0 (colour: centroid) in entry 0, t0 in entry 2; their divisors are
  // borrowed in entry 48: x the plain one, y the centroid one.
  const struct {
    uint32_t entry, component, flags, usage;
  } inputs[] = {{0, 0, 0x171, 10}, {0, 3, 0x171, 10}, {2, 0, 0x131, 5}, {2, 3, 0x131, 5},
                {48, 0, 0x121, 32}, {48, 1, 0x521, 32}};
  for (const auto& i : inputs) {
    SCOPED_TRACE(4 * i.entry + i.component);
    ASSERT_NE(in->entries[i.entry], nullptr);
    EXPECT_EQ(in->entries[i.entry]->component[i.component].flags, i.flags);
    EXPECT_EQ(in->entries[i.entry]->component[i.component].usage, i.usage);
  }
  const float v[4] = {0.5f, -0.25f, 0.75f, 1.0f}, t[4] = {0.125f, 2.0f, -1.5f, 0.5f};
  const float c0[1][4] = {{2.0f, 0.5f, -1.0f, 0.25f}};
  constants(c0, 1);
  // The interpolators deliver inputs multiplied by their divisor: 4 for
  // the centroid one, 2 for the plain one; the set-up divides them out.
  for (uint32_t k = 0; k < 4; ++k) {
    inv->general[link(in->entries[0], k)] = fb(4.0f * v[k]);
    inv->general[link(in->entries[2], k)] = fb(2.0f * t[k]);
  }
  inv->general[link(in->entries[48], 0)] = fb(2.0f);
  inv->general[link(in->entries[48], 1)] = fb(4.0f);
  run();
  for (int k = 0; k < 4; ++k) {
    m->reg[1][0][k] = v[k];
    m->reg[3][0][k] = t[k];
    m->reg[2][0][k] = c0[0][k];
  }
  ASSERT_TRUE(zttest::tokenRun(kPixel.data(), static_cast<uint32_t>(kPixel.size()), m.get())) << m->error;
  ASSERT_NE(out->entries[0], nullptr);
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out->entries[0]->component[k].usage, 10u);
    EXPECT_EQ(inv->general[link(out->entries[0], k)], fb(m->reg[8][0][k])) << "oC0";
  }
}

// The program the ARB assembler writes for "MOV result.color,
// fragment.color;": its two literal definitions and a colour input it
// reads without declaring it.
const std::vector<uint32_t> kArbColour = {0xFFFF0200, 0x05000051, 0xA00F0000, 0x00000000, 0xBF800000, 0x3F800000,
                                          0x3F000000, 0x05000051, 0xA00F0001, 0x40490FDB, 0x3F000000, 0x40C90FDB,
                                          0x3E22F983, 0x02000001, 0x800F0800, 0x90E40000, 0x0000FFFF};

TEST_F(ScEndToEnd, DefinitionsAndAnUndeclaredColourInputCompileAndRun) {
  // The back end's constant file: 224 pixel constants.
  host.options.pixelFloatConstants = 224;
  compile(kArbColour);
  // v0 is read as the interpolated colour (centroid, perspective) though
  // nothing declares it.
  const ScInputMap* in = reinterpret_cast<const ScInputMap*>(host.result.mapCopies);
  const ScOutputMap* out = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies + sizeof(ScInputMap));
  ASSERT_NE(in->entries[0], nullptr);
  ASSERT_NE(in->entries[48], nullptr);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(in->entries[0]->component[k].usage, 10u);
    EXPECT_EQ(in->entries[0]->component[k].flags, 0x161u);
  }
  const float v[4] = {0.25f, -0.5f, 0.75f, 1.0f};
  for (uint32_t k = 0; k < 4; ++k) inv->general[link(in->entries[0], k)] = fb(4.0f * v[k]);
  inv->general[link(in->entries[48], 1)] = fb(4.0f);  // the centroid divisor
  run();
  for (int k = 0; k < 4; ++k) m->reg[1][0][k] = v[k];
  ASSERT_TRUE(zttest::tokenRun(kArbColour.data(), static_cast<uint32_t>(kArbColour.size()), m.get())) << m->error;
  ASSERT_NE(out->entries[0], nullptr);
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(inv->general[link(out->entries[0], k)], fb(m->reg[8][0][k])) << "oC0";
    EXPECT_EQ(inv->general[link(out->entries[0], k)], fb(v[k]));
  }
}

// ps_2_0: dcl t0.xy; dcl_2d s0; texld r0, t0, s0; then oC0 = r0, or
// oC0 = r0 * t0: the colour's w is written from the sample's, or from an
// instruction one of whose sources is (followed one definition deep).
// Interpolated inputs alone do not mark the program.
TEST_F(ScEndToEnd, ThePixelProgramNotesAnAlphaTakenFromASample) {
  const std::vector<uint32_t> head = {0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x90000000,
                                      0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800};
  std::vector<uint32_t> moved = head, multiplied = head;
  moved.insert(moved.end(), {0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF});
  multiplied.insert(multiplied.end(), {0x03000005, 0x800F0800, 0x80E40000, 0xB0E40000, 0x0000FFFF});
  struct Case {
    const char* what;
    const std::vector<uint32_t>* tokens;
    uint32_t flag;
  } cases[] = {{"moved", &moved, 0x2000}, {"multiplied", &multiplied, 0x2000}, {"interpolated", &kPixel, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile(*c.tokens);
    EXPECT_EQ(state.programFlags & 0x2000, c.flag);
    host.releaseOutputs(&state);
  }
}

// vs_4_0: dcl_constantbuffer cb0[4]; dcl_input v0.xyzw; dcl_output_siv
// o0.xyzw, position; dp4 o0.x/y/z/w, v0, cb0[0..3]; ret.
const std::vector<uint32_t> kModel4Rows = {
    0x00010040, 46,                                               //
    0x04000059, 0x00208E46, 0, 4,                                 // dcl_constantbuffer cb0[4]
    0x0300005F, 0x001010F2, 0,                                    // dcl_input v0
    0x04000067, 0x001020F2, 0, 1,                                 // dcl_output_siv o0, position
    0x08000011, 0x00102012, 0, 0x00101E46, 0, 0x00208E46, 0, 0,   // dp4 o0.x, v0, cb0[0]
    0x08000011, 0x00102022, 0, 0x00101E46, 0, 0x00208E46, 0, 1,   // dp4 o0.y, v0, cb0[1]
    0x08000011, 0x00102042, 0, 0x00101E46, 0, 0x00208E46, 0, 2,   // dp4 o0.z, v0, cb0[2]
    0x08000011, 0x00102082, 0, 0x00101E46, 0, 0x00208E46, 0, 3,   // dp4 o0.w, v0, cb0[3]
    0x0100003E};

TEST_F(ScEndToEnd, AModel4VertexProgramReadsItsConstantBufferFromThePlacedGroup) {
  ASSERT_EQ(kModel4Rows.size(), 46u);
  compile(kModel4Rows);
  // The four rows of cb0, one unit, are placed in group 0: the reads name
  // constants 0-3 as they are, and the placement records the part.
  ASSERT_NE(state.constantBuffers, nullptr);
  EXPECT_EQ(state.constantBuffers[0].flags & 0x3, 0x1u);
  EXPECT_EQ(state.constantBuffers[0].partCount, 1u);
  EXPECT_EQ(state.constantBuffers[0].partBase[0], 0u);
  EXPECT_EQ(state.constantBuffers[0].partFirst[0], 0u);
  const float rows[4][4] = {{0.5f, -1.0f, 2.0f, 0.25f}, {1.5f, 0.5f, -0.75f, 1.0f}, {-2.0f, 0.125f, 1.0f, 0.5f},
                            {0.0f, 1.0f, 0.5f, -0.25f}};
  constants(rows, 4);
  const float v[4] = {0.5f, -1.25f, 3.0f, 1.0f};
  ASSERT_NE(state.inputMap.entries[0], nullptr);
  for (uint32_t k = 0; k < 4; ++k) inv->general[link(state.inputMap.entries[0], k)] = fb(v[k]);
  run();
  const ScOutputMap* outputs = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies);
  ASSERT_NE(outputs->entries[0], nullptr);
  // The dot products: 7.75, -1.125, 2.34375, 0.0.
  const uint32_t want[4] = {0x40F80000, 0xBF900000, 0x40160000, 0x00000000};
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(outputs->entries[0]->component[k].usage, 0u);
    EXPECT_EQ(inv->general[link(outputs->entries[0], k)], want[k]);
  }
}

// vs_1_1: logp r0, c0.w; mov oPos, r0; mov oD0, c1. The exponent and the
// mantissa come from the bits of |c0.w|, the third component is log2|c0.w|.
const std::vector<uint32_t> kLogp = {0xFFFE0101, 0x0200004F, 0x800F0000, 0xA0FF0000, 0x02000001, 0xC00F0000,
                                     0x80E40000, 0x02000001, 0xD00F0000, 0xA0E40001, 0x0000FFFF};

TEST_F(ScEndToEnd, AVertexModelOneLogpGivesExponentMantissaAndLogarithm) {
  compile(kLogp);
  const struct {
    float a, exponent, mantissa;
  } cases[] = {{8.0f, 3.0f, 1.0f}, {0.375f, -2.0f, 1.5f}, {-24.0f, 4.0f, 1.5f}, {1.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    const float rows[2][4] = {{0, 0, 0, c.a}, {0.5f, 0.25f, 1.0f, 0.5f}};
    constants(rows, 2);
    run();
    EXPECT_EQ(inv->general[4], fb(c.exponent));
    EXPECT_EQ(inv->general[5], fb(c.mantissa));
    float z;
    std::memcpy(&z, &inv->general[6], 4);
    EXPECT_FLOAT_EQ(z, std::log2(std::fabs(c.a)));
    EXPECT_EQ(inv->general[7], fb(1.0f));
  }
}

}  // namespace
}  // namespace zticd


namespace zticd {
namespace {

// vs_4_0: dcl_constantbuffer cb0[4], cb1[4] (both indexed dynamically);
// dcl_input v0, v1.x; dcl_output_siv o0, position; dcl_temps 1;
// mov r0.x, v1.x; add o0, cb0[r0.x + 0], cb1[r0.x + 1]; ret.
const std::vector<uint32_t> kModel4Indexed = {
    0x00010040, 41,                                                    //
    0x04000859, 0x00208E46, 0, 4,                                      // dcl_constantbuffer cb0[4], dynamic
    0x04000859, 0x00208E46, 1, 4,                                      // dcl_constantbuffer cb1[4], dynamic
    0x0300005F, 0x001010F2, 0,                                         // dcl_input v0
    0x0300005F, 0x00101012, 1,                                         // dcl_input v1.x
    0x04000067, 0x001020F2, 0, 1,                                      // dcl_output_siv o0, position
    0x02000068, 1,                                                     // dcl_temps 1
    0x05000036, 0x00100012, 0, 0x0010100A, 1,                          // mov r0.x, v1.x
    0x0D000000, 0x001020F2, 0, 0x06208E46, 0, 0, 0x0010000A, 0,        // add o0, cb0[r0.x + 0],
    0x06208E46, 1, 1, 0x0010000A, 0,                                   //         cb1[r0.x + 1]
    0x0100003E};

TEST_F(ScEndToEnd, AModel4VertexProgramIndexesItsWholePlacedBuffersThroughTheAddressRegister) {
  ASSERT_EQ(kModel4Indexed.size(), 41u);
  compile(kModel4Indexed);
  // Both buffers are placed whole, cb0 from constant 0 and cb1 from 16.
  ASSERT_NE(state.constantBuffers, nullptr);
  EXPECT_EQ(state.constantBuffers[0].flags & 0x7, 0x7u);
  EXPECT_EQ(state.constantBuffers[1].flags & 0x7, 0x7u);
  EXPECT_EQ(state.constantBuffers[0].baseRegister, 0u);
  EXPECT_EQ(state.constantBuffers[1].baseRegister, 16u);
  float rows[20][4] = {};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      rows[r][k] = static_cast<float>(r) + 0.25f * static_cast<float>(k);         // cb0[r]
      rows[16 + r][k] = 8.0f * static_cast<float>(r) - static_cast<float>(k);    // cb1[r]
    }
  constants(rows, 20);
  ASSERT_NE(state.inputMap.entries[1], nullptr);
  const ScOutputMap* outputs = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies);
  // v1.x = 0, 1 and 2: o0 = cb0[i] + cb1[i + 1].
  const uint32_t want[3][4] = {{0x41000000, 0x40E80000, 0x40D00000, 0x40B80000},   // 8, 7.25, 6.5, 5.75
                               {0x41880000, 0x41820000, 0x41780000, 0x416C0000},   // 17, 16.25, 15.5, 14.75
                               {0x41D00000, 0x41CA0000, 0x41C40000, 0x41BE0000}};  // 26, 25.25, 24.5, 23.75
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    inv->general[link(state.inputMap.entries[1], 0)] = i;
    run();
    ASSERT_NE(outputs->entries[0], nullptr);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(inv->general[link(outputs->entries[0], k)], want[i][k]) << k;
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// vs_4_0: dcl_resource_structured t0, 16; dcl_input v0, v1.x;
// dcl_output_siv o0, position; dcl_temps 1;
// ld_structured r0.xyzw, v1.x, l(4), t0.xyzw; mov o0, r0; ret.
const std::vector<uint32_t> kModel4Structured = {
    0x00010040, 33,                                                    //
    0x040000A2, 0x00107000, 0, 16,                                     // dcl_resource_structured t0, 16
    0x0300005F, 0x001010F2, 0,                                         // dcl_input v0
    0x0300005F, 0x00101012, 1,                                         // dcl_input v1.x
    0x04000067, 0x001020F2, 0, 1,                                      // dcl_output_siv o0, position
    0x02000068, 1,                                                     // dcl_temps 1
    0x090000A7, 0x001000F2, 0, 0x0010100A, 1, 0x00004001, 4,           // ld_structured r0, v1.x, l(4),
    0x00107E46, 0,                                                     //               t0.xyzw
    0x05000036, 0x001020F2, 0, 0x00100E46, 0,                          // mov o0, r0
    0x0100003E};

TEST_F(ScEndToEnd, AModel4VertexProgramLoadsAStructureFromTheBaseTheBlockHolds) {
  ASSERT_EQ(kModel4Structured.size(), 33u);
  compile(kModel4Structured);
  // The block holds the base section: 144 + 5 registers from constant 0;
  // t0's base is register 0 of it (no multisampled resource, no resource
  // slot, structured slot 0).
  const ScConstantBufferRecord& block = state.constantBuffers[16];
  EXPECT_EQ(block.flags & 0x3, 0x3u);
  EXPECT_EQ(block.bindingCount, 149u);
  EXPECT_EQ(block.words[0], 0u);
  EXPECT_EQ(state.structuredRecords[0].stride, 16u);
  constantWords[0] = 200;  // t0 at word 200, as the driver would bind it
  std::vector<uint32_t> memory(512);
  for (uint32_t k = 0; k < memory.size(); ++k) memory[k] = 0x1000 + k;
  inv->structured = memory.data();
  inv->structuredWords = static_cast<uint32_t>(memory.size());
  ASSERT_NE(state.inputMap.entries[1], nullptr);
  const ScOutputMap* outputs = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies);
  // Structure i's words 1-4: 200 + 4i + 1 ...
  for (uint32_t i : {0u, 3u, 7u}) {
    SCOPED_TRACE(i);
    inv->general[link(state.inputMap.entries[1], 0)] = i;
    run();
    ASSERT_NE(outputs->entries[0], nullptr);
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(inv->general[link(outputs->entries[0], k)], 0x1000 + 200 + 4 * i + 1 + k) << k;
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// vs_4_0: dcl_uav_structured u0, 8; dcl_input v0, v1.x; dcl_output_siv
// o0, position; store_structured u0.xy, v1.x, l(0), v0.xyxx; mov o0, v0;
// ret.
const std::vector<uint32_t> kModel4Store = {
    0x00010040, 31,                                          //
    0x0400009E, 0x0011E000, 0, 8,                            // dcl_uav_structured u0, 8
    0x0300005F, 0x001010F2, 0,                               // dcl_input v0
    0x0300005F, 0x00101012, 1,                               // dcl_input v1.x
    0x04000067, 0x001020F2, 0, 1,                            // dcl_output_siv o0, position
    0x090000A8, 0x0011E032, 0, 0x0010100A, 1, 0x00004001, 0, // store_structured u0.xy, v1.x, l(0),
    0x00101046, 0,                                           //                  v0.xyxx
    0x05000036, 0x001020F2, 0, 0x00101E46, 0,                // mov o0, v0
    0x0100003E};

TEST_F(ScEndToEnd, AModel4VertexProgramStoresAStructureAtTheBaseTheBlockHolds) {
  ASSERT_EQ(kModel4Store.size(), 31u);
  compile(kModel4Store);
  EXPECT_EQ(state.uavRecords[0].stride, 8u);
  EXPECT_EQ(state.constantBuffers[16].words[0], 0u);
  constantWords[0] = 40;  // u0 at word 40
  std::vector<uint32_t> memory(128, 0xDEAD);
  inv->structured = memory.data();
  inv->structuredWords = static_cast<uint32_t>(memory.size());
  ASSERT_NE(state.inputMap.entries[0], nullptr);
  ASSERT_NE(state.inputMap.entries[1], nullptr);
  const uint32_t v[4] = {0x11, 0x22, 0x33, 0x44};
  for (uint32_t k = 0; k < 4; ++k) inv->general[link(state.inputMap.entries[0], k)] = v[k];
  // Structure 5: words 50 and 51 take v0.x and v0.y, nothing else moves.
  inv->general[link(state.inputMap.entries[1], 0)] = 5;
  run();
  for (uint32_t k = 0; k < memory.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(memory[k], k == 50 ? 0x11u : k == 51 ? 0x22u : 0xDEADu);
  }
}

}  // namespace
}  // namespace zticd
