// The ARB program assembler's token output: literal programs assembled
// through the entries give literal Direct3D-9 token streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cil/os/os_memory.h"
#include "shaderfe/pasm_context.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

constexpr uint32_t kVp = 0xFFFE;
constexpr uint32_t kFp = 0xFFFF;

class PasmTokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::win32Reset();
  }
};

std::string hex(const std::vector<uint32_t>& words) {
  std::string out;
  for (uint32_t w : words) {
    char text[16];
    std::snprintf(text, sizeof(text), "%s%08X", out.empty() ? "" : " ", w);
    out += text;
  }
  return out;
}

// The tokens of an assembled program; "error N" when it failed.
std::string assemble(uint32_t kind, const char* text, PasmRequest* request) {
  *request = PasmRequest{};
  request->text = text;
  request->textLength = static_cast<uint32_t>(std::char_traits<char>::length(text));
  const uint32_t result = kind == kVp ? pasmAssembleVertexProgram(request) : pasmAssembleFragmentProgram(request);
  if (result) return "error " + std::to_string(request->errorIndex);
  std::vector<uint32_t> words(request->tokens, request->tokens + request->tokenBytes / 4);
  pasmFree(request->tokens);
  return hex(words);
}

struct TokenCase {
  uint32_t kind;
  const char* text;
  std::vector<uint32_t> tokens;
};

// Definitions every program starts with.
#define C0 0x05000051, 0xA00F0000, 0x00000000, 0xBF800000, 0x3F800000, 0x3F000000
#define C1 0x05000051, 0xA00F0001, 0x40490FDB, 0x3F000000, 0x40C90FDB, 0x3E22F983

const TokenCase kTokenCases[] = {
    {kVp, "!!ARBvp1.0\nEND", {0xFFFE0200, C0, 0x0000FFFF}},
    {kFp, "!!ARBfp1.0\nEND", {0xFFFF0200, C0, C1, 0x0000FFFF}},
    // A literal definition, input declarations, a write mask and a swizzle.
    {kVp, "!!ARBvp1.0\nPARAM k = {1, 2, 3, 4};\nMOV result.position, vertex.position;\n"
          "MUL result.color.xy, vertex.color.wzyx, k;\nEND",
     {0xFFFE0200, C0, 0x05000051, 0xA00F0001, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x0200001F, 0x00000000,
      0x900F0000, 0x0200001F, 0x0000000A, 0x900F0001, 0x02000001, 0xC00F0000, 0x90E40000, 0x03000005, 0xD0030000,
      0x901B0001, 0xA0E40001, 0x0000FFFF}},
    // SUB is ADD of the negated second source; two attributes conflict, so
    // the second reads a copy.
    {kVp, "!!ARBvp1.0\nSUB result.position, vertex.position, -vertex.normal;\nSUB result.texcoord[3].x, "
          "vertex.position, vertex.position;\nEND",
     {0xFFFE0200, C0, 0x0200001F, 0x00000000, 0x900F0000, 0x0200001F, 0x00000003, 0x900F0001, 0x02000001, 0x800F0000,
      0x90E40001, 0x03000002, 0xC00F0000, 0x90E40000, 0x80E40000, 0x03000002, 0xE0010003, 0x90E40000, 0x91E40000, 0x0000FFFF}},
    // A relative read: bit 13 and the address token; ARL keeps a copy of its
    // source.
    {kVp, "!!ARBvp1.0\nPARAM c[2] = { program.env[0..1] };\nADDRESS A0;\nARL A0.x, vertex.position.y;\n"
          "MOV result.position, c[A0.x + 1];\nEND",
     {0xFFFE0200, C0, 0x0200001F, 0x00000000, 0x900F0000, 0x02000001, 0x80010000, 0x90550000, 0x02000065,
      0xB0010000, 0x90550000, 0x03000001, 0xC00F0000, 0xA0E42002, 0xB0000000, 0x0000FFFF}},
    // Two constants: the lower one moves to a free temporary first; CMP
    // exchanges its second and third sources.
    {kFp, "!!ARBfp1.0\nPARAM a = program.env[0];\nPARAM b = program.env[1];\nTEMP t;\nMUL t, b, a;\n"
          "CMP result.color, t, fragment.color, fragment.color.secondary;\nEND",
     {0xFFFF0200, C0, C1, 0x02000001, 0x800F0001, 0xA0E40002, 0x03000005, 0x800F0000, 0xA0E40003, 0x80E40001,
      0x04000058, 0x800F0800, 0x80E40000, 0x90E40001, 0x90E40000, 0x0000FFFF}},
    // TXP on unit 2 with a 2D target: the coordinate declared with mask xyz,
    // sampler 2 with the 2D type; the colour is written through a temporary.
    {kFp, "!!ARBfp1.0\nTXP result.color, fragment.texcoord[0], texture[2], 2D;\nEND",
     {0xFFFF0200, C0, C1, 0x0200001F, 0x80000000, 0xB0070000, 0x0200001F, 0x90000000, 0xA0070802, 0x03010042,
      0x800F0000, 0xB0E40000, 0xA0E40802, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},
    // The position input, another reader of a texture coordinate, the
    // extended swizzle word, the depth output reading the source's z and the
    // saturate modifier.
    {kFp, "!!ARBfp1.0\nTEMP t;\nSWZ t, fragment.position, 0, 1, -x, w;\nADD t, t, fragment.texcoord[5];\n"
          "MOV result.depth.z, t.wzyx;\nMOV_SAT result.color, t;\nEND",
     {0xFFFF0200, C0, C1, 0x0200001F, 0x80000000, 0x90031000, 0x0200001F, 0x80000000, 0xB00F0005, 0x03000068,
      0x800F0000, 0x90E41000, 0x03100504, 0x03000002, 0x800F0000, 0x80E40000, 0xB0E40005, 0x02000001, 0x90040800,
      0x80550000, 0x02000001, 0x801F0800, 0x80E40000, 0x0000FFFF}},
    // Two distinct texture coordinates: the lower one is read through a
    // copy; each coordinate is declared once.
    {kFp, "!!ARBfp1.0\nTEMP t;\nADD t, fragment.texcoord[1], fragment.texcoord[2];\n"
          "MUL t, t, fragment.texcoord[2];\nMOV result.color, t;\nEND",
     {0xFFFF0200, C0, C1, 0x0200001F, 0x80000000, 0xB00F0001, 0x0200001F, 0x80000000, 0xB00F0002, 0x02000001,
      0x800F0001, 0xB0E40001, 0x03000002, 0x800F0000, 0x80E40001, 0xB0E40002, 0x03000005, 0x800F0000, 0x80E40000,
      0xB0E40002, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},
    // Two lookups on one unit: a coordinate declaration each, one sampler.
    {kFp, "!!ARBfp1.0\nTEMP a, b;\nTEX a, fragment.texcoord[0], texture[0], 2D;\n"
          "TEX b, fragment.texcoord[1], texture[0], 2D;\nADD result.color, a, b;\nEND",
     {0xFFFF0200, C0, C1, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x90000000, 0xA0030800, 0x0200001F,
      0x80000000, 0xB0030001, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000042, 0x800F0001, 0xB0E40001,
      0xA0E40800, 0x03000002, 0x800F0800, 0x80E40000, 0x80E40001, 0x0000FFFF}},
    // SCS reads its three constants without copies.
    {kFp, "!!ARBfp1.0\nPARAM k = program.env[0];\nTEMP t;\nSCS t.xy, k.x;\nMOV result.color, t;\nEND",
     {0xFFFF0200, C0, C1, 0x05000051, 0xA00F0003, 0xB5D00D01, 0xB7B60B61, 0x3B2AAAAB, 0x39888889, 0x05000051,
      0xA00F0004, 0xBCAAAAAB, 0xBE000000, 0x3F800000, 0x3F000000, 0x04000025, 0x80030000, 0xA0000002, 0xA0E40003,
      0xA0E40004, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},
};

TEST_F(PasmTokensTest, LiteralProgramsGiveTheirTokenStreams) {
  for (const TokenCase& c : kTokenCases) {
    SCOPED_TRACE(c.text);
    PasmRequest request;
    EXPECT_EQ(assemble(c.kind, c.text, &request), hex(c.tokens));
  }
}

TEST_F(PasmTokensTest, TheEntriesCopyTheTablesIntoTheCallersArrays) {
  uint8_t bindings[6144] = {};
  uint32_t inputs[32] = {}, units[16] = {}, masks[8] = {};
  PasmRequest request;
  auto assembleInto = [&](uint32_t kind, const char* text) {
    request = PasmRequest{};
    request.text = text;
    request.textLength = static_cast<uint32_t>(std::char_traits<char>::length(text));
    request.bindings = bindings;
    request.inputs = inputs;
    request.outputMasks = kind == kVp ? masks : nullptr;
    request.textureUnits = kind == kFp ? units : nullptr;
    const uint32_t result = kind == kVp ? pasmAssembleVertexProgram(&request) : pasmAssembleFragmentProgram(&request);
    pasmFree(request.tokens);
    return result;
  };
  ASSERT_EQ(assembleInto(kVp, "!!ARBvp1.0\nMOV result.texcoord[1].xz, vertex.texcoord[2];\n"
                              "MOV result.position, program.env[4];\nEND"),
            0u);
  EXPECT_EQ(request.bindingCount, 1u);
  const uint8_t record[24] = {1, 0, 1, 0, 0x51, 0, 0, 0, 1, 4};
  EXPECT_EQ(std::vector<uint8_t>(bindings, bindings + 24), std::vector<uint8_t>(record, record + 24));
  EXPECT_EQ(request.inputCount, 1u);
  EXPECT_EQ(inputs[0], 0x00020005u);
  EXPECT_EQ(request.outputMaskCount, 8u);
  EXPECT_EQ(std::vector<uint32_t>(masks, masks + 8), (std::vector<uint32_t>{0, 5, 0, 0, 0, 0, 0, 0}));

  ASSERT_EQ(assembleInto(kFp, "!!ARBfp1.0\nTEX result.color, fragment.texcoord[3], texture[6], CUBE;\nEND"), 0u);
  EXPECT_EQ(request.bindingCount, 0u);
  EXPECT_EQ(request.inputCount, 1u);
  EXPECT_EQ(inputs[0], 0x00030005u);
  EXPECT_EQ(request.textureUnitCount, 16u);
  EXPECT_EQ(units[6], 0x00060604u);
  EXPECT_EQ(request.texcoordMask, 0x8u);
}

}  // namespace
}  // namespace zticd
