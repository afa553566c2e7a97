// The adapter's shader core: hand-encoded instruction words run with literal
// inputs and compared with literal results: the field layout and the chip's
// fixed words, every operation class with its special values, source
// modifiers, constants and swizzle slots, predicated writes and the kill
// mask, issue groups and dot chains, flow control, emit and cut, and the
// log line of a word the model cannot interpret.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shader_core.h"
#include "shader_group.h"

using namespace ztplat;

namespace {

struct Word {
  uint32_t lo, hi;
};

// Scalar-form word of the operation field `field` (test-side packing of the
// bit positions: field bits 0 / 1-7 / 8-12 in 31 / 32-38 / 49-53).
Word op(uint32_t field) { return {(field & 1u) << 31, ((field >> 1) & 0x7F) | ((field >> 8) & 0x1F) << 17}; }
Word dst(Word w, uint32_t reg, uint32_t file = 2) { return {w.lo, w.hi | reg << 7 | file << 15}; }
Word src0(Word w, uint32_t reg, uint32_t file = 2, uint32_t mod = 0) { return {w.lo | reg | file << 8 | mod << 24, w.hi}; }
Word src1(Word w, uint32_t reg, uint32_t file = 2, uint32_t mod = 0) {
  return {w.lo | reg << 10 | file << 18 | mod << 26, w.hi};
}
Word src2(Word w, uint32_t reg, uint32_t file = 2) {
  return {(w.lo & 0x7FFFFFFFu) | (reg & 1) << 31 | file << 29, (w.hi & ~0x7Fu) | reg >> 1};
}
Word pred(Word w, uint32_t reg, bool negate = false) { return {w.lo, w.hi | reg << 25 | (negate ? 1u : 0u) << 28}; }
Word group(Word w) { return {w.lo, w.hi | 0x80000000u}; }
// Bits 61-62: the components a scalar word computes after the one it names.
Word more(Word w, uint32_t n) { return {w.lo, w.hi | n << 29}; }
Word cond3(Word w, uint32_t c) { return {(w.lo & 0x7FFFFFFFu) | (c & 1) << 31, (w.hi & ~3u) | c >> 1}; }

constexpr Word kEnd = {0, 0x003E0048};

uint32_t fb(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

struct Core {
  std::unique_ptr<ShaderProgram> program = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv = std::make_unique<ShaderInvocation>();
  std::vector<uint32_t> constants = std::vector<uint32_t>(kShaderRegisterWords, 0);
  ShaderFault fault;
  Core() {
    inv->stepLimit = 1u << 16;
    inv->constants = constants.data();
    shaderResetPredicates(inv.get());
  }
  bool load(std::initializer_list<Word> words, uint8_t form = kShaderScalar) {
    std::vector<uint32_t> flat;
    for (Word w : words) {
      flat.push_back(w.lo);
      flat.push_back(w.hi);
    }
    return shaderLoadWords(flat.data(), static_cast<uint32_t>(words.size()), form, program.get(), &fault);
  }
  bool run() { return shaderRun(*program, inv.get(), &fault); }
  uint32_t* r() { return inv->general; }
};

std::string disasm(Word w, uint8_t form = kShaderScalar) {
  char text[128];
  shaderDisassemble(w.lo, w.hi, form, text, sizeof(text));
  return text;
}

// ---------------------------------------------------------------------------
// Field layout and fixed words.

TEST(ShaderDecode, AddOfTwoGeneralRegistersInScalarForm) {
  Core c;
  ASSERT_TRUE(c.load({{0x00080A01, 0x00110280}, kEnd}));
  const ShaderInstr& d = c.program->code[0];
  EXPECT_EQ(d.opcodeWord, 0xC0070800u);
  EXPECT_EQ(d.dst.reg, 5);
  EXPECT_EQ(d.dst.file, 2);
  EXPECT_EQ(d.src[0].reg, 1);
  EXPECT_EQ(d.src[1].reg, 2);
  EXPECT_EQ(d.src[1].file, 2);
  c.r()[1] = 0x3FC00000;  // 1.5
  c.r()[2] = 0x40100000;  // 2.25
  ASSERT_TRUE(c.run()) << c.fault.text;
  EXPECT_EQ(c.r()[5], 0x40700000u);  // 3.75
  EXPECT_EQ(disasm({0x00080A01, 0x00110280}), "add r5, r1, r2");
}

TEST(ShaderDecode, MadSourceTwoAboveTheOperationBits) {
  // Source 2 register 0x55 of file 2: bit 31 = 1, bits 32-38 = 0x2A, bits 29-30 = 2.
  ShaderInstr d;
  ASSERT_TRUE(shaderDecodeWord(0xC0080A01u, 0x0000002A | 6u << 7 | 2u << 15, kShaderScalar, &d));
  EXPECT_EQ(d.opcodeWord, 0x80070000u);
  EXPECT_EQ(d.src[2].reg, 0x55);
  EXPECT_EQ(d.src[2].file, 2);
  EXPECT_EQ(d.dst.reg, 6);
}

TEST(ShaderDecode, FixedWordsOfTheEmitters) {
  struct Case {
    Word w;
    uint32_t opcodeWord;
    const char* text;
  } cases[] = {
      {{0, 0x003E0048}, 0x80201F90, "jmp end"},
      {{3, 0x003E0078}, 0x80201FF0, "wait #3"},
      {{5, 0x007E0078}, 0x80201FF0, "wait #5"},
      {{5, 0x003E007C}, 0x80201FF8, "wait2 #5"},
      {{0x3F800000, 0x003F0040 + 9 * 128}, 0x80211F80, "lit r9, #0x3f800000"},
      {{0x200 + 4, 0x00270015 + 7 * 128}, 0xD003132A, "mov r7, r4"},
      {{0x80200 + 1 + 2 * 1024, 0x00110000 + 3 * 128}, 0xC0070800, "add r3, r1, r2"},
      {{0x80080200 + 1 + 2 * 1024, 0x00110000 + 3 * 128}, 0xD0070801, "mul r3, r1, r2"},
      {{0x70080200, 0x00300000}, 0x81061800, "bra r0, r0, +0 cc7"},
  };
  for (const Case& k : cases) {
    ShaderInstr d;
    EXPECT_TRUE(shaderDecodeWord(k.w.lo, k.w.hi, kShaderScalar, &d)) << k.text;
    EXPECT_EQ(d.opcodeWord, k.opcodeWord) << k.text;
    EXPECT_EQ(disasm(k.w), k.text);
  }
}

TEST(ShaderDecode, BranchOffsetsAreEighteenBitsTwosComplement) {
  struct Case {
    uint32_t lo, hi;
    int32_t offset;
  } cases[] = {
      {0x70080200u | 0x80000000u, 0x00300000u | 0x1FFFFu, -1},
      {0x70080200u | 0x80000000u, 0x00300000u, 1},
      {0x70080200u, 0x00300000u | 0x1u, 2},
      {0x70080200u, 0x00300000u | 0x10000u, -131072},
  };
  for (const Case& k : cases) {
    ShaderInstr d;
    ASSERT_TRUE(shaderDecodeWord(k.lo, k.hi, kShaderScalar, &d));
    EXPECT_EQ(d.branch, k.offset);
    EXPECT_EQ(d.condition, 7);
  }
}

TEST(ShaderDecode, ConditionAndImmediatesCoverTheLowFieldBits) {
  struct Case {
    Word w;
    uint32_t opcodeWord;
    uint32_t condition;
    uint32_t immediate;
    int32_t shift;
  } cases[] = {
      {cond3(op(0x818), 5), 0xC0070818, 5, 0, 0},
      {cond3(op(0x920), 7), 0x82870920, 7, 0, 0},
      {cond3({0x1234u << 10, op(0x1020).hi}, 3), 0x82431020, 3, 0x1234, 0},
      {{0x80000000u, op(0xA00).hi | 0x1F}, 0x868F0A00, 0, 0, -1},
      {{0x80000000u, op(0xA80).hi | 0x01}, 0x868F0A80, 0, 0, 3},
      {{0x80000000u, op(0xB40).hi | 0x0F}, 0x828F0B40, 0, 0, 31},
      {{0x03FFFC00u, op(0x1240).hi}, 0x824B1240, 0, 0xFFFF, 0},
  };
  for (const Case& k : cases) {
    ShaderInstr d;
    ASSERT_TRUE(shaderDecodeWord(k.w.lo, k.w.hi, kShaderScalar, &d)) << std::hex << k.opcodeWord;
    EXPECT_EQ(d.opcodeWord, k.opcodeWord);
    EXPECT_EQ(d.condition, k.condition) << std::hex << k.opcodeWord;
    EXPECT_EQ(d.immediate, k.immediate) << std::hex << k.opcodeWord;
    EXPECT_EQ(d.shiftAmount, k.shift) << std::hex << k.opcodeWord;
  }
}

TEST(ShaderDecode, VectorFormFieldsAndTheWideCopy) {
  // MOV of register 70 in vector form is the wide copy with its 8-bit field.
  ShaderInstr d;
  Word wide = {0x80000000u | 70u | 2u << 8, op(0x132B).hi | 1u << 7 | 2u << 15 | 0xFu << 25};
  ASSERT_TRUE(shaderDecodeWord(wide.lo, wide.hi, kShaderVector, &d));
  EXPECT_EQ(d.opcodeWord, 0xC003132Bu);
  EXPECT_EQ(d.src[0].reg, 70);
  EXPECT_EQ(d.src[0].slot, 0);
  EXPECT_EQ(d.writeMask, 0xF);
  // A MOV of register 63 with swizzle slot 5 (bits 6-7 = 1, bits 55-56 = 1).
  Word mov = {63u | 1u << 6 | 2u << 8, 0x00270015u | 2u << 7 | 1u << 23 | 0x3u << 25};
  ASSERT_TRUE(shaderDecodeWord(mov.lo, mov.hi, kShaderVector, &d));
  EXPECT_EQ(d.opcodeWord, 0xD003132Au);
  EXPECT_EQ(d.src[0].reg, 63);
  EXPECT_EQ(d.src[0].slot, 5);
  EXPECT_EQ(d.writeMask, 0x3);
  EXPECT_EQ(disasm(mov, kShaderVector), "mov r2.xy, r63.s5");
  // A constant in vector form takes bits 6-7 of its number from bits 45-46.
  Word cmov = {5u | 3u << 8, 0x00270015u | 1u << 7 | 2u << 13 | 2u << 15 | 0xFu << 25};
  ASSERT_TRUE(shaderDecodeWord(cmov.lo, cmov.hi, kShaderVector, &d));
  EXPECT_EQ(d.src[0].reg, 128 + 5);
  EXPECT_EQ(d.dst.reg, 1);
}

TEST(ShaderDecode, UnknownFieldsAndInternalWordsAreRefused) {
  struct Case {
    Word w;
  } cases[] = {
      {op(0x200)},           // three-source operation of the optimiser
      {op(0x900)},           // internal
      {op(0x1003)},          // internal
      {op(0x1034)},          // texture-unit load
      {op(0x102E)},          // the second return form
      {op(0x1FA0)},          // gradients travel in the sample's group
      {op(0x1F18)},          // no such field
      {more(dst(src1(src0(op(0x805), 4), 8), 12), 1)},  // a dot word of two component pairs
      {{0, 0x1Fu << 17 | 0x74u}},
  };
  for (const Case& k : cases) {
    ShaderInstr d;
    EXPECT_FALSE(shaderDecodeWord(k.w.lo, k.w.hi, kShaderScalar, &d)) << std::hex << k.w.hi;
  }
}

TEST(ShaderLoad, AWordTheModelCannotInterpretNamesItsWordAndAddress) {
  struct Memory {
    uint32_t words[8] = {0x00080A01, 0x00110280, 0x00000000, 0x00040000, 0, 0x003E0048, 0, 0};
  } mem;
  ShaderMemory memory{&mem, [](void* ctx, uint64_t address, void* out, uint32_t bytes) {
                        if (address < 0x10000 || address + bytes > 0x10000 + sizeof(Memory)) return false;
                        memcpy(out, reinterpret_cast<uint8_t*>(ctx) + (address - 0x10000), bytes);
                        return true;
                      }};
  auto program = std::make_unique<ShaderProgram>();
  ShaderFault fault;
  EXPECT_FALSE(shaderLoadProgram(memory, 0x10000, kShaderScalar, program.get(), &fault));
  EXPECT_EQ(fault.status, 1u);
  EXPECT_EQ(fault.address, 0x10008u);
  EXPECT_STREQ(fault.text, "shader core: cannot interpret word 0x0004000000000000 at 0x10008");
  // Without an end word the program runs off mapped memory.
  mem.words[3] = 0x00110280;
  mem.words[2] = 0x00080A01;
  mem.words[5] = 0x00110280;
  mem.words[4] = 0x00080A01;
  mem.words[7] = 0x00110280;
  mem.words[6] = 0x00080A01;
  EXPECT_FALSE(shaderLoadProgram(memory, 0x10000, kShaderScalar, program.get(), &fault));
  EXPECT_EQ(fault.status, 2u);
  EXPECT_STREQ(fault.text, "shader core: word at 0x10020 is not mapped");
}

TEST(ShaderLoad, ABranchOutsideTheProgramIsRefused) {
  Core c;
  EXPECT_FALSE(c.load({{0x70080200u, 0x00300000u | 0x1u}, kEnd}));  // +2 from word 0
  EXPECT_EQ(c.fault.status, 4u);
  EXPECT_STREQ(c.fault.text, "shader core: branch word 0x0030000170080200 at 0x0 leaves the program");
}

// ---------------------------------------------------------------------------
// Operation classes: result of r5 = op(r1, r2, r3).

struct AluCase {
  const char* name;
  uint32_t field;
  uint32_t s0, s1, s2;
  uint32_t condition;  // compare words
  uint32_t isSigned;
  uint32_t expected;
};

const AluCase kAluCases[] = {
    {"add", 0x800, 0x3FC00000, 0x40100000, 0, 0, 0, 0x40700000},
    {"add flushes a denormal to its signed zero", 0x800, 0x00000001, 0x80000000, 0, 0, 0, 0x00000000},
    {"add of opposite infinities", 0x800, 0x7F800000, 0xFF800000, 0, 0, 0, 0xFFC00000},
    {"mul", 0x801, 0x40400000, 0xC0000000, 0, 0, 0, 0xC0C00000},
    {"mul of infinity by zero", 0x801, 0x7F800000, 0x00000000, 0, 0, 0, 0xFFC00000},
    {"mul rounds once to single", 0x801, 0x3F800001, 0x3F800001, 0, 0, 0, 0x3F800002},
    {"mad", 0x000, 0x40000000, 0x40400000, 0x3F800000, 0, 0, 0x40E00000},
    {"mad rounds once", 0x000, 0x3F800001, 0x3F7FFFFE, 0xBF800000, 0, 0, 0xA8800000},
    {"mad_sat", 0x100, 0x40000000, 0x40400000, 0x3F800000, 0, 0, 0x3F800000},
    {"mad_sat of NaN", 0x100, 0x7FC00000, 0x3F800000, 0, 0, 0, 0x00000000},
    {"mad_sat of a negative", 0x100, 0xBF800000, 0x3F800000, 0, 0, 0, 0x00000000},
    {"select takes s0 when s2 is non-zero", 0x300, 0x11111111, 0x22222222, 0x80000000, 0, 0, 0x11111111},
    {"select takes s1 when s2 is zero", 0x300, 0x11111111, 0x22222222, 0x00000000, 0, 0, 0x22222222},
    {"clampmin of a negative", 0x806, 0xBF800000, 0x40A00000, 0, 0, 0, 0x00000000},
    {"clampmin", 0x806, 0x40400000, 0x40000000, 0, 0, 0, 0x40000000},
    {"clampmin of NaN", 0x806, 0x7FC00000, 0x40000000, 0, 0, 0, 0x00000000},
    {"max", 0x807, 0x40000000, 0x3F800000, 0, 0, 0, 0x40000000},
    {"max of NaN and 1 gives s1", 0x807, 0x7FC00000, 0x3F800000, 0, 0, 0, 0x3F800000},
    {"max of 1 and NaN gives s1", 0x807, 0x3F800000, 0x7FC00001, 0, 0, 0, 0x7FC00001},
    {"max of +0 and -0 gives s1", 0x807, 0x00000000, 0x80000000, 0, 0, 0, 0x80000000},
    {"min of -0 and +0 gives s1", 0x808, 0x80000000, 0x00000000, 0, 0, 0, 0x00000000},
    {"min", 0x808, 0x40000000, 0x3F800000, 0, 0, 0, 0x3F800000},
    {"min of NaN gives s1", 0x808, 0x7FC00000, 0x40000000, 0, 0, 0, 0x40000000},
    {"rcp of +0", 0x1300, 0x00000000, 0, 0, 0, 0, 0x7F800000},
    {"rcp of -0", 0x1300, 0x80000000, 0, 0, 0, 0, 0xFF800000},
    {"rcp of a negative denormal", 0x1300, 0x80000001, 0, 0, 0, 0, 0xFF800000},
    {"rcp of 4", 0x1300, 0x40800000, 0, 0, 0, 0, 0x3E800000},
    {"rsq of 4", 0x1301, 0x40800000, 0, 0, 0, 0, 0x3F000000},
    {"rsq of +0", 0x1301, 0x00000000, 0, 0, 0, 0, 0x7F800000},
    {"rsq of 0.25", 0x1301, 0x3E800000, 0, 0, 0, 0, 0x40000000},
    {"rsq of -1", 0x1301, 0xBF800000, 0, 0, 0, 0, 0x7FC00000},
    {"rsq of +infinity", 0x1301, 0x7F800000, 0, 0, 0, 0, 0x00000000},
    {"log2 of 8", 0x1302, 0x41000000, 0, 0, 0, 0, 0x40400000},
    {"log2 of 0", 0x1302, 0x00000000, 0, 0, 0, 0, 0xFF800000},
    {"log2 of 1", 0x1302, 0x3F800000, 0, 0, 0, 0, 0x00000000},
    {"log2 of -1", 0x1302, 0xBF800000, 0, 0, 0, 0, 0x7FC00000},
    {"log2 of -infinity", 0x1302, 0xFF800000, 0, 0, 0, 0, 0x7FC00000},
    {"exp2 of 3", 0x1303, 0x40400000, 0, 0, 0, 0, 0x41000000},
    {"exp2 of -infinity", 0x1303, 0xFF800000, 0, 0, 0, 0, 0x00000000},
    {"exp2 of +infinity", 0x1303, 0x7F800000, 0, 0, 0, 0, 0x7F800000},
    {"exp2 of a NaN keeps it", 0x1303, 0x7FC00123, 0, 0, 0, 0, 0x7FC00123},
    {"frc of 2.75", 0x1320, 0x40300000, 0, 0, 0, 0, 0x3F400000},
    {"frc of -0.25", 0x1320, 0xBE800000, 0, 0, 0, 0, 0x3F400000},
    {"round to nearest 2.5", 0x1324, 0x40200000, 0, 0, 0, 0, 0x40000000},
    {"round to nearest -2.5", 0x1324, 0xC0200000, 0, 0, 0, 0, 0xC0000000},
    {"round to nearest 3.5", 0x1324, 0x40600000, 0, 0, 0, 0, 0x40800000},
    {"round toward zero 2.5", 0x1325, 0x40200000, 0, 0, 0, 0, 0x40000000},
    {"round toward zero -2.5", 0x1325, 0xC0200000, 0, 0, 0, 0, 0xC0000000},
    {"round up 2.5", 0x1326, 0x40200000, 0, 0, 0, 0, 0x40400000},
    {"round up -2.5", 0x1326, 0xC0200000, 0, 0, 0, 0, 0xC0000000},
    {"round down 2.5", 0x1327, 0x40200000, 0, 0, 0, 0, 0x40000000},
    {"round down -2.5", 0x1327, 0xC0200000, 0, 0, 0, 0, 0xC0400000},
    {"round of 3.0e9 keeps it", 0x1324, 0x4F32D05E, 0, 0, 0, 0, 0x4F32D05E},
    {"round toward zero of -0.5 keeps the sign", 0x1325, 0xBF000000, 0, 0, 0, 0, 0x80000000},
    {"round to nearest of -0.5 keeps the sign", 0x1324, 0xBF000000, 0, 0, 0, 0, 0x80000000},
    {"round up of -0.75 keeps the sign", 0x1326, 0xBF400000, 0, 0, 0, 0, 0x80000000},
    {"round down of -0 keeps it", 0x1327, 0x80000000, 0, 0, 0, 0, 0x80000000},
    {"round to nearest of -0 keeps it", 0x1324, 0x80000000, 0, 0, 0, 0, 0x80000000},
    {"round down of 0.5", 0x1327, 0x3F000000, 0, 0, 0, 0, 0x00000000},
    {"round up of 0.25", 0x1326, 0x3E800000, 0, 0, 0, 0, 0x3F800000},
    {"round of 2^23 + 1 keeps it", 0x1324, 0x4B000001, 0, 0, 0, 0, 0x4B000001},
    {"frc of -0", 0x1320, 0x80000000, 0, 0, 0, 0, 0x00000000},
    {"round of 2^31 keeps it", 0x1327, 0x4F000000, 0, 0, 0, 0, 0x4F000000},
    {"round of -2^31 keeps it", 0x1326, 0xCF000000, 0, 0, 0, 0, 0xCF000000},
    {"round of infinity keeps it", 0x1327, 0xFF800000, 0, 0, 0, 0, 0xFF800000},
    {"itof of -1", 0x1328, 0xFFFFFFFF, 0, 0, 0, 1, 0xBF800000},
    {"itof rounds to nearest", 0x1328, 0x01000001, 0, 0, 0, 1, 0x4B800000},
    {"utof of 0xffffffff", 0x1328, 0xFFFFFFFF, 0, 0, 0, 0, 0x4F800000},
    {"utof of 2^31", 0x1328, 0x80000000, 0, 0, 0, 0, 0x4F000000},
    {"utof of 0x80000081 rounds to nearest", 0x1328, 0x80000081, 0, 0, 0, 0, 0x4F000001},
    {"utof of 5", 0x1328, 0x00000005, 0, 0, 0, 0, 0x40A00000},
    {"ftoi of -3.7", 0x1329, 0xC06CCCCD, 0, 0, 0, 1, 0xFFFFFFFD},
    {"ftoi of 3.0e9", 0x1329, 0x4F32D05E, 0, 0, 0, 1, 0x80000000},
    {"ftoi of 2^31", 0x1329, 0x4F000000, 0, 0, 0, 1, 0x80000000},
    {"ftoi of -2^31", 0x1329, 0xCF000000, 0, 0, 0, 1, 0x80000000},
    {"ftoi of 2^31 - 128", 0x1329, 0x4EFFFFFF, 0, 0, 0, 1, 0x7FFFFF80},
    {"ftoi of NaN", 0x1329, 0x7FC00000, 0, 0, 0, 1, 0x80000000},
    {"ftou of 3.0e9", 0x1329, 0x4F32D05E, 0, 0, 0, 0, 0xB2D05E00},
    {"ftou of 2^31", 0x1329, 0x4F000000, 0, 0, 0, 0, 0x80000000},
    {"ftou of 2^32 - 256", 0x1329, 0x4F7FFFFF, 0, 0, 0, 0, 0xFFFFFF00},
    {"ftou of 2^32", 0x1329, 0x4F800000, 0, 0, 0, 0, 0x80000000},
    {"ftou of -0.5", 0x1329, 0xBF000000, 0, 0, 0, 0, 0x00000000},
    {"ftou of -1", 0x1329, 0xBF800000, 0, 0, 0, 0, 0x80000000},
    {"ftou of 3.7", 0x1329, 0x406CCCCD, 0, 0, 0, 0, 0x00000003},
    {"ftou of NaN", 0x1329, 0x7FC00000, 0, 0, 0, 0, 0x80000000},
    {"mov keeps a denormal", 0x132A, 0x00000001, 0, 0, 0, 0, 0x00000001},
    {"movbits", 0x102F, 0xDEADBEEF, 0, 0, 0, 0, 0xDEADBEEF},
    {"setp greater", 0x818, 0x40000000, 0x3F800000, 0, 1, 0, 1},
    {"setp less of a greater pair", 0x818, 0x40000000, 0x3F800000, 0, 4, 0, 0},
    {"setp greater or equal of an equal pair", 0x818, 0x3F800000, 0x3F800000, 0, 3, 0, 1},
    {"setp equal with NaN", 0x818, 0x7FC00000, 0x3F800000, 0, 2, 0, 0},
    {"setp less or equal with NaN", 0x818, 0x7FC00000, 0x7FC00000, 0, 6, 0, 0},
    {"setp not equal with NaN", 0x818, 0x7FC00000, 0x3F800000, 0, 5, 0, 1},
    {"setp never", 0x818, 0x3F800000, 0x3F800000, 0, 0, 0, 0},
    {"setp always with NaN", 0x818, 0x7FC00000, 0x3F800000, 0, 7, 0, 1},
    {"setp always", 0x818, 0x3F800000, 0x40000000, 0, 7, 0, 1},
    {"isetp signed less", 0x920, 0xFFFFFFFF, 0x00000001, 0, 4, 1, 1},
    {"isetp unsigned less", 0x920, 0xFFFFFFFF, 0x00000001, 0, 4, 0, 0},
    {"mul16ll signed", 0x904, 0x0000FFFF, 0x00000002, 0, 0, 1, 0xFFFFFFFE},
    {"mul16ll unsigned", 0x904, 0x0000FFFF, 0x00000002, 0, 0, 0, 0x0001FFFE},
    {"mul16lh", 0x905, 0x00000003, 0x00050000, 0, 0, 0, 0x0000000F},
    {"mul16hl", 0x906, 0x00030000, 0x00000005, 0, 0, 0, 0x0000000F},
    {"mul16hh signed", 0x907, 0xFFFF0000, 0x00020000, 0, 0, 1, 0xFFFFFFFE},
    {"shl uses the low five bits", 0x90A, 0x00000001, 0x00000021, 0, 0, 0, 0x00000002},
    {"shr signed", 0x90B, 0x80000000, 0x00000004, 0, 0, 1, 0xF8000000},
    {"shr unsigned", 0x90B, 0x80000000, 0x00000004, 0, 0, 0, 0x08000000},
    {"clampmini signed", 0x90C, 0xFFFFFFF0, 0x00000005, 0, 0, 1, 0x00000000},
    {"clampmini signed above", 0x90C, 0x00000009, 0x00000005, 0, 0, 1, 0x00000005},
    {"clampmini unsigned", 0x90C, 0xFFFFFFF0, 0x00000005, 0, 0, 0, 0x00000005},
    {"imax signed", 0x90D, 0xFFFFFFFF, 0x00000001, 0, 0, 1, 0x00000001},
    {"imax unsigned", 0x90D, 0xFFFFFFFF, 0x00000001, 0, 0, 0, 0xFFFFFFFF},
    {"imin signed", 0x90E, 0xFFFFFFFF, 0x00000001, 0, 0, 1, 0xFFFFFFFF},
    {"iadd wraps", 0xA00, 0x00000005, 0xFFFFFFFF, 0, 0, 0, 0x00000004},
    {"isub", 0xA80, 0x00000005, 0x00000007, 0, 0, 0, 0xFFFFFFFE},
    {"nor", 0xB00, 0x0000F0F0, 0x00000F0F, 0, 0, 0, 0xFFFF0000},
    {"and", 0xB40, 0x0000FFF0, 0x00000F0F, 0, 0, 0, 0x00000F00},
    {"or", 0xB80, 0x0000F000, 0x0000000F, 0, 0, 0, 0x0000F00F},
    {"xor", 0xBC0, 0x0000FF00, 0x00000FF0, 0, 0, 0, 0x0000F0F0},
};

TEST(ShaderAlu, EveryOperationClassWithItsSpecialValues) {
  for (const AluCase& k : kAluCases) {
    Core c;
    Word w = dst(src1(src0(op(k.field), 1), 2), 5);
    if (k.field <= 0x300) w = src2(w, 3);
    if (k.field == 0x818 || k.field == 0x920) w = cond3(w, k.condition);
    if (k.isSigned) w.lo |= 1u << 29;
    if (k.field >= 0x1300 || k.field == 0x102F) w.lo &= ~(0xFFu << 10 | 3u << 18);  // one source
    ASSERT_TRUE(c.load({w, kEnd})) << k.name;
    c.r()[1] = k.s0;
    c.r()[2] = k.s1;
    c.r()[3] = k.s2;
    ASSERT_TRUE(c.run()) << k.name << ": " << c.fault.text;
    EXPECT_EQ(c.r()[5], k.expected) << k.name << std::hex << " got 0x" << c.r()[5];
  }
}

struct ImmediateCase {
  const char* name;
  uint32_t field;
  uint32_t s0;
  uint32_t immediate;  // 16 bits in 10-25
  uint32_t condition;
  uint32_t isSigned;
  uint32_t expected;
};

TEST(ShaderAlu, ImmediateForms) {
  const ImmediateCase cases[] = {
      {"mul16lli", 0x1005, 0x00000003, 0x0007, 0, 0, 21},
      {"mul16hli", 0x1006, 0x00020000, 0x0003, 0, 0, 6},
      {"isetpi equal to 0", 0x1020, 0x00000000, 0x0000, 2, 0, 1},
      {"isetpi not equal of -0.0", 0x1020, 0x80000000, 0x0000, 5, 0, 1},
      {"shli", 0x1029, 0x00000003, 0x0004, 0, 0, 0x30},
      {"shri signed", 0x102A, 0xFFFFFF00, 0x0004, 0, 1, 0xFFFFFFF0},
      {"imaxi", 0x1032, 0x00000002, 0x0009, 0, 0, 9},
      {"imini", 0x1033, 0x00000002, 0x0009, 0, 0, 2},
      {"iaddi", 0x1100, 0x00000010, 0x0005, 0, 0, 0x15},
      {"isubi", 0x1180, 0x00000010, 0x0005, 0, 0, 0x0B},
      {"andi", 0x1240, 0x000000FF, 0x0F0F, 0, 0, 0x0F},
      {"xori", 0x12C0, 0x000000FF, 0x0F0F, 0, 0, 0x0FF0},
      // Immediates with bits 14-15 set (word bits 24-25): all sixteen bits
      // are the immediate, read signed by a signed word and unsigned else.
      {"iaddi of -7", 0x1100, 0x0000E505, 0xFFF9, 0, 1, 0x0000E4FE},
      {"iaddi of 0x7fff", 0x1100, 0x9F20AFBB, 0x7FFF, 0, 1, 0x9F212FBA},
      {"iaddi of 0x8000 unsigned", 0x1100, 0x00000001, 0x8000, 0, 0, 0x00008001},
      {"imaxi signed of -7", 0x1032, 0xB4367A07, 0xFFF9, 0, 1, 0xFFFFFFF9},
      {"imini signed of -7", 0x1033, 0x00000020, 0xFFF9, 0, 1, 0xFFFFFFF9},
      {"imini signed of 0x7fff", 0x1033, 0x0000FFFF, 0x7FFF, 0, 1, 0x00007FFF},
      {"umaxi of 0x8000", 0x1032, 0x00007094, 0x8000, 0, 0, 0x00008000},
      {"umini of 0x8000", 0x1033, 0xFFFFFFFF, 0x8000, 0, 0, 0x00008000},
      {"umini of 0x7fff", 0x1033, 0x00000576, 0x7FFF, 0, 0, 0x00000576},
      {"isetpi signed less than -1", 0x1020, 0xFFFFFFFE, 0xFFFF, 4, 1, 1},
  };
  for (const ImmediateCase& k : cases) {
    Core c;
    Word w = dst(src0(op(k.field), 1), 5);
    w.lo |= k.immediate << 10;
    if (k.field == 0x1020) w = cond3(w, k.condition);
    if (k.isSigned) w.lo |= 1u << 29;
    ASSERT_TRUE(c.load({w, kEnd})) << k.name;
    c.r()[1] = k.s0;
    ASSERT_TRUE(c.run()) << k.name;
    EXPECT_EQ(c.r()[5], k.expected) << k.name;
  }
  // The compiler's signed add of r4 and -7: no modifier on source 0.
  const Word iadd = {0x23FFE604, 0x00230380};
  EXPECT_EQ(disasm(iadd), "iaddi r7, r4, #0xfffffff9 signed");
  Core c;
  ASSERT_TRUE(c.load({iadd, kEnd}));
  c.r()[4] = 0x00010000;
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[7], 0x0000FFF9u);
}

TEST(ShaderAlu, SixBitShiftOfTheIntegerAddFamily) {
  struct Case {
    uint32_t field, shift, s0, s1, expected;
  } cases[] = {
      {0xA00, 2, 1, 3, 13},                        // 1 + (3 << 2)
      {0xA00, 0x3F, 1, 0xFFFFFFF8u, 0xFFFFFFFDu},   // right by 1, arithmetic
      {0xB40, 0x3E, 0xFF, 0xF0, 0x3C},              // and with (s1 >> 2)
      {0xB80, 0x3F, 0, 0x80000000u, 0x40000000u},   // or with a logical right shift
  };
  for (const Case& k : cases) {
    Core c;
    Word w = dst(src1(src0(op(k.field), 1), 2), 5);
    w.lo |= (k.shift & 1) << 31;
    w.hi |= k.shift >> 1;
    ASSERT_TRUE(c.load({w, kEnd}));
    c.r()[1] = k.s0;
    c.r()[2] = k.s1;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[5], k.expected) << std::hex << k.field << " " << k.shift;
  }
}

// The carry word gives the carry out of the add of the same fields (the
// 6-bit shift of source 1 included; the immediate form adds its 16-bit
// immediate), and the four half products multiply the halves they name.
TEST(ShaderAlu, TheCarryWordGivesTheCarryOutOfTheAdd) {
  struct Case {
    uint32_t field, shift, immediate, isSigned, s0, s1, expected;
  } cases[] = {
      {0xA40, 0, 0, 0, 0xFFFFFFFFu, 1, 1},
      {0xA40, 0, 0, 0, 0xFFFFFFFFu, 0, 0},
      {0xA40, 0, 0, 0, 0x80000000u, 0x80000000u, 1},
      {0xA40, 0, 0, 0, 0x7FFFFFFFu, 0x80000000u, 0},
      {0xA40, 0, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},  // the signed bit changes nothing
      {0xA40, 16, 0, 0, 0x00010000u, 0x0000FFFFu, 1},  // 0x10000 + 0xFFFF0000
      {0xA40, 16, 0, 0, 0x0000FFFFu, 0x0000FFFFu, 0},
      {0x1140, 0, 0x10, 0, 0xFFFFFFF0u, 0, 1},
      {0x1140, 0, 0x0F, 0, 0xFFFFFFF0u, 0, 0},
      {0x904, 0, 0, 0, 0x1234FFFFu, 0x5678FFFFu, 0xFFFE0001u},
      {0x904, 0, 0, 1, 0x0000FFFFu, 0x0000FFFFu, 1},  // -1 * -1
      {0x905, 0, 0, 0, 0x00020003u, 0x00050007u, 15},  // lo(s0) * hi(s1)
      {0x906, 0, 0, 0, 0x00020003u, 0x00050007u, 14},  // hi(s0) * lo(s1)
      {0x907, 0, 0, 0, 0xFFFF0000u, 0xFFFF0000u, 0xFFFE0001u},
  };
  for (const Case& k : cases) {
    Core c;
    Word w = k.field == 0x1140 ? dst(src0(op(k.field), 1), 5) : dst(src1(src0(op(k.field), 1), 2), 5);
    if (k.field == 0x1140) w.lo |= k.immediate << 10;
    w.lo |= (k.shift & 1) << 31 | k.isSigned << 29;
    w.hi |= k.shift >> 1;
    ASSERT_TRUE(c.load({w, kEnd}));
    c.r()[1] = k.s0;
    c.r()[2] = k.s1;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[5], k.expected) << std::hex << k.field << " " << k.s0 << " " << k.s1;
  }
}

TEST(ShaderAlu, SourceModifiersSaturationAndResultShift) {
  struct Case {
    const char* name;
    Word w;
    uint32_t s0, s1, expected;
  } cases[] = {
      {"negate", dst(src0(op(0x132A), 1, 2, 1), 5), 0x3F800000, 0, 0xBF800000},
      {"absolute of +0 gives -0", dst(src0(op(0x132A), 1, 2, 2), 5), 0x00000000, 0, 0x80000000},
      {"absolute of 0.5", dst(src0(op(0x132A), 1, 2, 2), 5), 0x3F000000, 0, 0x3F000000},
      {"absolute of a negative", dst(src0(op(0x132A), 1, 2, 2), 5), 0xC0000000, 0, 0x40000000},
      {"absolute of a NaN flips its sign", dst(src0(op(0x132A), 1, 2, 2), 5), 0x7FC00000, 0, 0xFFC00000},
      {"negated absolute", dst(src0(op(0x132A), 1, 2, 3), 5), 0x40000000, 0, 0xC0000000},
      {"negated absolute of -0 gives +0", dst(src0(op(0x132A), 1, 2, 3), 5), 0x80000000, 0, 0x00000000},
      {"negated absolute of +0 gives -0", dst(src0(op(0x132A), 1, 2, 3), 5), 0x00000000, 0, 0x80000000},
      {"integer negate", dst(src1(src0(op(0xA00), 1, 2, 1), 2), 5), 5, 1, 0xFFFFFFFC},
      {"integer absolute", dst(src1(src0(op(0xA00), 1, 2, 2), 2), 5), 0xFFFFFFFB, 1, 6},
      {"source 2 negate", {src2(dst(src1(src0(op(0x000), 1), 2), 5), 2).lo | 1u << 28, src2(dst(op(0x000), 5), 2).hi},
       0x40000000, 0x40400000, 0x40400000},
      {"source 1 negate", dst(src1(src0(op(0x800), 1), 2, 2, 1), 5), 0x40000000, 0x3F800000, 0x3F800000},
      {"saturated add", {dst(src1(src0(op(0x800), 1), 2), 5).lo | 1u << 30, dst(op(0x800), 5).hi}, 0x3F400000,
       0x3F000000, 0x3F800000},
      {"saturated NaN", {dst(src0(op(0x132A), 1), 5).lo | 1u << 30, dst(op(0x132A), 5).hi}, 0x7FC00000, 0, 0},
      {"result shift x2", {dst(src1(src0(op(0x801), 1), 2), 5).lo, dst(op(0x801), 5).hi | 1u << 23}, 0x3FC00000,
       0x3F800000, 0x40400000},
      {"result shift x8", {dst(src0(op(0x132A), 1), 5).lo, dst(op(0x132A), 5).hi | 3u << 23}, 0x3F800000, 0,
       0x41000000},
      // A literal's low half is all value: bit 30 of 2.0 or -3.0 is no saturation.
      {"literal 2.0", {0x40000000, 0x003F0040 + 5 * 128}, 0, 0, 0x40000000},
      {"literal -3.0", {0xC0400000, 0x003F0040 + 5 * 128}, 0, 0, 0xC0400000},
  };
  for (const Case& k : cases) {
    Core c;
    Word w = k.w;
    ASSERT_TRUE(c.load({w, kEnd})) << k.name;
    c.r()[1] = k.s0;
    c.r()[2] = k.s1;
    ASSERT_TRUE(c.run()) << k.name;
    EXPECT_EQ(c.r()[5], k.expected) << k.name << std::hex << " got 0x" << c.r()[5];
  }
}

TEST(ShaderAlu, ScalarConstantsReadTheSelectedComponent) {
  struct Case {
    const char* name;
    uint32_t select;  // bits 20-23
    uint32_t expected;
  } cases[] = {
      {"source 1 component z", 0b1010, 0x41000000},  // 1 + c4.z (7)
      {"source 1 component w", 0b1011, 0x41100000},  // 1 + c4.w (8)
      {"named for source 0: source 1 reads x", 0b0110, 0x40C00000},  // 1 + c4.x (5)
  };
  for (const Case& k : cases) {
    Core c;
    Word w = dst(src1(src0(op(0x800), 1), 4, 3), 5);
    w.lo |= k.select << 20;
    ASSERT_TRUE(c.load({w, kEnd}));
    c.r()[1] = 0x3F800000;
    c.constants[16] = 0x40A00000;
    c.constants[17] = 0x40C00000;
    c.constants[18] = 0x40E00000;
    c.constants[19] = 0x41000000;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[5], k.expected) << k.name;
  }
}

TEST(ShaderAlu, VectorFormReadsThroughSwizzleSlots) {
  Core c;
  // add r2.xyzw, r1.s1, c0 with slot 1 of position 0 = wzyx.
  Word w = {1u | 1u << 6 | 2u << 8 | 0u << 10 | 3u << 18, op(0x800).hi | 2u << 7 | 2u << 15 | 0xFu << 25};
  ASSERT_TRUE(c.load({w, kEnd}, kShaderVector));
  c.program->swizzle[0][1][0] = 3;
  c.program->swizzle[0][1][1] = 2;
  c.program->swizzle[0][1][2] = 1;
  c.program->swizzle[0][1][3] = 0;
  for (int i = 0; i < 4; i++) {
    c.r()[4 + i] = fb(static_cast<float>(i + 1));  // r1 = 1, 2, 3, 4
    c.constants[i] = fb(10.0f * static_cast<float>(i));
  }
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[8], fb(4.0f));
  EXPECT_EQ(c.r()[9], fb(13.0f));
  EXPECT_EQ(c.r()[10], fb(22.0f));
  EXPECT_EQ(c.r()[11], fb(31.0f));
  // A dot product writes its sum into every component of the mask.
  Word dp = {0x80000000u | 1u | 2u << 8 | 1u << 10 | 2u << 18, op(0x805).hi | 3u << 7 | 2u << 15 | 0x5u << 25};
  ASSERT_TRUE(c.load({dp, kEnd}, kShaderVector));
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[12], fb(30.0f));
  EXPECT_EQ(c.r()[13], 0u);
  EXPECT_EQ(c.r()[14], fb(30.0f));
}

TEST(ShaderAlu, VectorThreeSourceWordsAndSelects) {
  Core c;
  for (int i = 0; i < 4; i++) {
    c.r()[4 + i] = fb(static_cast<float>(i + 1));   // r1 = 1, 2, 3, 4
    c.r()[8 + i] = fb(2.0f);                         // r2 = 2
    c.r()[12 + i] = fb(10.0f * static_cast<float>(i));  // r3 = 0, 10, 20, 30
  }
  // mad r4.xyzw = r1 * r2 + r3.s1, slot 1 of source position 2 = wzyx.
  Word mad = {0x80000000u | 1u | 2u << 8 | 2u << 10 | 2u << 18 | 2u << 29, 0x1u | 1u << 5 | 4u << 7 | 2u << 15 | 0xFu << 25};
  ASSERT_TRUE(c.load({mad, kEnd}, kShaderVector));
  EXPECT_EQ(c.program->code[0].src[2].reg, 3);
  EXPECT_EQ(c.program->code[0].src[2].slot, 1);
  c.program->swizzle[2][1][0] = 3;
  c.program->swizzle[2][1][1] = 2;
  c.program->swizzle[2][1][2] = 1;
  c.program->swizzle[2][1][3] = 0;
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[16], fb(32.0f));
  EXPECT_EQ(c.r()[17], fb(24.0f));
  EXPECT_EQ(c.r()[18], fb(16.0f));
  EXPECT_EQ(c.r()[19], fb(8.0f));
  // select r5.xyzw = r3.x != 0 ? r1 : r2, with r3 = (0, 10, ...) giving r2;
  // then with r3.x set, r1 in every component (r3.y cleared).
  Word sel = {1u | 2u << 8 | 2u << 10 | 2u << 18 | 1u << 31 | 2u << 29, op(0x300).hi | 0x1u | 5u << 7 | 2u << 15 | 0xFu << 25};
  struct Case {
    uint32_t r3x, r3y;
    float expected[4];
  } cases[] = {{0, 0x41200000, {2, 2, 2, 2}}, {0x3F800000, 0, {1, 2, 3, 4}}};
  for (const Case& k : cases) {
    ASSERT_TRUE(c.load({sel, kEnd}, kShaderVector));
    c.r()[12] = k.r3x;
    c.r()[13] = k.r3y;
    ASSERT_TRUE(c.run());
    for (int i = 0; i < 4; i++) EXPECT_EQ(c.r()[20 + i], fb(k.expected[i])) << i;
  }
}

TEST(ShaderAlu, SwizzleSelectPicksComponentsByTheLiteral) {
  struct Case {
    uint8_t form;
    uint32_t selector;  // two bits per result component
    uint32_t expected[4];
  } cases[] = {
      {kShaderVector, 0x1B, {0x44, 0x33, 0x22, 0x11}},  // wzyx
      {kShaderVector, 0xE4, {0x11, 0x22, 0x33, 0x44}},
      {kShaderVector, 0x00, {0x11, 0x11, 0x11, 0x11}},
      // The scalar form reads across a quad's lanes: a run without
      // neighbours reads its own value.
      {kShaderScalar, 0x1B, {0x11, 0, 0, 0}},
      {kShaderScalar, 0x2C, {0x00, 0x11, 0, 0}},
  };
  for (const Case& k : cases) {
    Core c;
    for (uint32_t i = 0; i < 4; i++) c.r()[4 + i] = 0x11 * (i + 1);  // r1 (scalar: r4-r7)
    uint32_t src = k.form == kShaderVector ? 1u : 4u;
    uint32_t dstReg = k.form == kShaderVector ? 2u : (k.selector == 0x2C ? 9u : 8u);
    Word w = {src | 2u << 8 | k.selector << 10 | 1u << 31, op(0x1035).hi | dstReg << 7 | 2u << 15 | 0xFu << 25};
    if (k.form == kShaderScalar) w.hi &= ~(0xFu << 25) | (7u << 25);
    ASSERT_TRUE(c.load({w, kEnd}, k.form));
    ASSERT_TRUE(c.run()) << c.fault.text;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(c.r()[8 + i], k.expected[i]) << k.selector << " " << i;
  }
}

// The scalar 0x1035 word reads source 0 as the lane of its 2x2 quad that
// bits 2i-2i+1 of the literal name for lane i: the neighbours' runs record
// what their reads read, in order, and the pixel's run reads the k-th of
// the lane across (1 horizontal, 2 vertical, 3 diagonal). Two reads (of r4
// with 0xF5 and of r5 with 0xA0, the horizontal difference's pair; 0xEE
// and 0x44, the vertical one's); lane values 10 + lane and 20 + lane.
TEST(ShaderQuad, ScalarSwizzleWordsReadAcrossTheQuadsLanes) {
  struct Case {
    uint32_t first, second;  // the two literals
    uint32_t lane;
    uint32_t expected[2];
  } cases[] = {
      {0xF5, 0xA0, 0, {11, 20}}, {0xF5, 0xA0, 1, {11, 20}}, {0xF5, 0xA0, 2, {13, 22}}, {0xF5, 0xA0, 3, {13, 22}},
      {0xEE, 0x44, 0, {12, 20}}, {0xEE, 0x44, 1, {13, 21}}, {0xEE, 0x44, 3, {13, 21}},
      {0x55, 0xAA, 2, {11, 22}},  // lane 2 reads lane 1, the diagonal one
      {0xE4, 0x1B, 1, {11, 22}},  // each its own; lane 1 reads lane 2
  };
  auto read = [](uint32_t src, uint32_t dstReg, uint32_t literal) {
    return Word{src | 2u << 8 | literal << 10 | 1u << 31, op(0x1035).hi | dstReg << 7 | 2u << 15 | 7u << 25};
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << k.first << " " << k.second << " lane " << k.lane);
    Core c;
    ASSERT_TRUE(c.load({read(4, 8, k.first), read(5, 9, k.second), kEnd}));
    ShaderQuadRecord records[3];
    // The neighbours: lane ^ 1, lane ^ 2, lane ^ 3.
    for (uint32_t j = 0; j < 3; j++) {
      const uint32_t lane = k.lane ^ (j + 1);
      c.r()[4] = 10 + lane;
      c.r()[5] = 20 + lane;
      c.inv->record = &records[j];
      ASSERT_TRUE(c.run()) << c.fault.text;
      ASSERT_EQ(records[j].laneReads, 2u);
    }
    c.inv->record = nullptr;
    for (uint32_t j = 0; j < 3; j++) c.inv->neighbour[j] = &records[j];
    c.inv->quadLane = k.lane;
    c.r()[4] = 10 + k.lane;
    c.r()[5] = 20 + k.lane;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[8], k.expected[0]);
    EXPECT_EQ(c.r()[9], k.expected[1]);
    // A neighbour that recorded fewer reads gives the lane's own value.
    records[0].laneReads = 1;
    records[1].laneReads = records[2].laneReads = 0;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[9], 20 + k.lane);
  }
}

// ---------------------------------------------------------------------------
// Issue groups, dot chains, predicates and the kill mask.

TEST(ShaderGroups, AGroupReadsBeforeItWrites) {
  struct Case {
    bool grouped;
    uint32_t r1, r2;
  } cases[] = {{true, 0x40000000, 0x3F800000}, {false, 0x40000000, 0x40000000}};
  for (const Case& k : cases) {
    Core c;
    Word a = dst(src0(op(0x132A), 2), 1);
    Word b = dst(src0(op(0x132A), 1), 2);
    ASSERT_TRUE(c.load({k.grouped ? group(a) : a, b, kEnd}));
    c.r()[1] = 0x3F800000;
    c.r()[2] = 0x40000000;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[1], k.r1);
    EXPECT_EQ(c.r()[2], k.r2);
  }
}

TEST(ShaderGroups, ADotChainSumsItsWordsAndRoundsOnce) {
  struct Case {
    uint32_t field;
    uint32_t words;
    uint32_t expected;
  } cases[] = {
      {0x805, 4, 0x41F00000},  // 1*1 + 2*2 + 3*3 + 4*4 = 30
      {0x804, 3, 0x41600000},  // 14
      {0x803, 2, 0x40A00000},  // 5
  };
  for (const Case& k : cases) {
    Core c;
    Word w[4];
    for (uint32_t i = 0; i < 4; i++) {
      w[i] = dst(src1(src0(op(k.field), 4 + i), 8 + i), 12 + i);
      if (i + 1 < k.words) w[i] = group(w[i]);
    }
    for (uint32_t i = 0; i < 4; i++) c.r()[4 + i] = c.r()[8 + i] = fb(static_cast<float>(i + 1));
    if (k.words == 4) ASSERT_TRUE(c.load({w[0], w[1], w[2], w[3], kEnd}));
    if (k.words == 3) ASSERT_TRUE(c.load({w[0], w[1], w[2], kEnd}));
    if (k.words == 2) ASSERT_TRUE(c.load({w[0], w[1], kEnd}));
    ASSERT_TRUE(c.run());
    for (uint32_t i = 0; i < k.words; i++) EXPECT_EQ(c.r()[12 + i], k.expected) << k.field << " word " << i;
  }
  // Rounded once: 1 + 2^-24 + 2^-24 as single products summed exactly.
  Core c;
  c.r()[4] = 0x3F800000;
  c.r()[8] = 0x3F800000;
  c.r()[5] = 0x33800000;
  c.r()[9] = 0x3F800000;
  c.r()[6] = 0x33800000;
  c.r()[10] = 0x3F800000;
  ASSERT_TRUE(c.load({group(dst(src1(src0(op(0x804), 4), 8), 12)), group(dst(src1(src0(op(0x804), 5), 9), 13)),
                      dst(src1(src0(op(0x804), 6), 10), 14), kEnd}));
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[12], 0x3F800001u);
}

// A multiply-accumulate chain: a head multiply, then steps that each add
// their product to the previous word's value, alone or in one group.
TEST(ShaderGroups, MultiplyStepsAddTheirProductToThePreviousWord) {
  for (bool grouped : {false, true}) {
    Core c;
    for (uint32_t i = 0; i < 3; i++) {
      c.r()[4 + i] = fb(static_cast<float>(2 * i + 1));  // 1, 3, 5
      c.r()[8 + i] = fb(static_cast<float>(2 * i + 2));  // 2, 4, 6
    }
    Word head = dst(src1(src0(op(0x801), 4), 8), 12);
    Word step1 = dst(src1(src0(op(0x802), 5), 9), 12);
    Word step2 = dst(src1(src0(op(0x802), 6), 10), 13);
    if (grouped) {
      head = group(head);
      step1 = group(step1);
    }
    ASSERT_TRUE(c.load({head, step1, step2, kEnd}));
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[12], 0x41600000u) << grouped;  // 1*2 + 3*4 = 14
    EXPECT_EQ(c.r()[13], 0x42300000u) << grouped;  // 14 + 5*6 = 44
  }
}

TEST(ShaderGroups, AGroupOfMoreThanEightWordsStops) {
  Core c;
  Word g = group(dst(src0(op(0x132A), 1), 2));
  ASSERT_TRUE(c.load({g, g, g, g, g, g, g, g, g, kEnd}));
  EXPECT_FALSE(c.run());
  EXPECT_EQ(c.fault.status, 6u);
}

// ---------------------------------------------------------------------------
// Words of several components (scalar form, bits 61-62).

// The compiler's code for mov r0-r3, c0-c3; add r4, r0, r1; add r5, r2, r3;
// add r4, r4, r5; mov oPos, r4 with its component runs merged: every word
// computes four components, and the runs of c1 and c2 start at y and wrap
// to x of the same register.
TEST(ShaderComponents, MergedRunsComputeEveryComponentAndWrapInsideTheirRegister) {
  const Word words[] = {
      {0x00400300, 0x60270615},  // mov r12, c0.x (4 components)
      {0x00400301, 0x60270295},  // mov r5, c1.x
      {0x00400302, 0x60270495},  // mov r9, c2.x
      {0x00400303, 0x60270015},  // mov r0, c3.x
      {0x0008160C, 0x60110280},  // add r5, r12, r5
      {0x00000001, 0x003E0078},  // wait #1
      {0x00080209, 0x60110000},  // add r0, r9, r0
      {0x00000005, 0x003E0078},  // wait #5
      {0x00080205, 0x60110000},  // add r0, r5, r0
      {0x00000005, 0x003E0078},  // wait #5
      kEnd,
  };
  Core c;
  ASSERT_TRUE(c.load({words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                      words[9], words[10]}))
      << c.fault.text;
  EXPECT_EQ(c.program->code[0].scalarComponent, 3);
  EXPECT_EQ(disasm(words[0]), "mov r12, c0.x (4 components)");
  EXPECT_EQ(disasm(words[4]), "add r5, r12, r5 (4 components)");
  const float constants[16] = {1, 2, 3, 4, 0.5f, 0.25f, -1, 2, 10, 20, 30, 40, -3, -5, -7, -9};
  for (uint32_t i = 0; i < 16; i++) c.constants[i] = fb(constants[i]);
  ASSERT_TRUE(c.run()) << c.fault.text;
  const struct {
    uint32_t reg;
    float value;
  } expected[] = {
      {0, 8.5f},  {1, 17.25f}, {2, 25},  {3, 37},    // c0 + c1 + c2 + c3
      {4, 6},     {5, 1.5f},   {6, 2.25f}, {7, 2},   // c0 + c1 from y: w lands in x
      {8, 40},    {9, 10},     {10, 20}, {11, 30},   // c2 from y
      {12, 1},    {13, 2},     {14, 3},  {15, 4},    // c0 from x
  };
  for (const auto& e : expected) EXPECT_EQ(c.r()[e.reg], fb(e.value)) << "r" << e.reg;
}

// One word with a count, run on r4-r7 (each set to -99 first) from r8-r11 =
// (1, 2, 3, 4), r12-r15 = (0.5, -2, 3, 0.25), r16-r19 = (10, 20, 30, 40)
// and c1 = (100, 200, 300, 400).
TEST(ShaderComponents, AWordReadsEachComponentAfterTheNamedOneBeforeWritingAny) {
  const float kept = -99;
  struct Case {
    const char* name;
    Word w;
    float r[4];  // r4-r7 after the run
    float r4 = -99;  // r4 before it
  } cases[] = {
      {"mul r4, r8, r12 (4 components)", more(dst(src1(src0(op(0x801), 8), 12), 4), 3), {0.5f, -4, 9, 1}},
      {"mad r5, r9, r13, r17 (3 components)", more(src2(dst(src1(src0(op(0x000), 9), 13), 5), 17), 2),
       {kept, 16, 39, 41}},
      {"max r4, r8, r12 (2 components)", more(dst(src1(src0(op(0x807), 8), 12), 4), 1), {1, 2, kept, kept}},
      // From z: z, w, then x of the register; the constant's component
      // steps the same way from the selected z.
      {"add r6, r10, c1.z (3 components)",
       {more(dst(src1(src0(op(0x800), 10), 1, 3), 6), 2).lo | 0b1010u << 20,
        more(dst(src1(src0(op(0x800), 10), 1, 3), 6), 2).hi},
       {101, kept, 303, 404}},
      // r5 = r4 and r6 = r5 as it was before the word: every source is read
      // before any component is written.
      {"mov r5, r4 (2 components)", more(dst(src0(op(0x132A), 4), 5), 1), {7, 7, kept, kept}, 7},
      {"mul r4, r8, r12 (4 components) if p1", pred(more(dst(src1(src0(op(0x801), 8), 12), 4), 3), 1),
       {kept, kept, kept, kept}},
  };
  for (const Case& k : cases) {
    Core c;
    ASSERT_TRUE(c.load({k.w, kEnd})) << k.name << ": " << c.fault.text;
    EXPECT_EQ(disasm(k.w), k.name);
    const float r[12] = {1, 2, 3, 4, 0.5f, -2, 3, 0.25f, 10, 20, 30, 40};
    for (uint32_t i = 0; i < 12; i++) c.r()[8 + i] = fb(r[i]);
    for (uint32_t i = 0; i < 4; i++) {
      c.r()[4 + i] = fb(i == 0 ? k.r4 : kept);
      c.constants[4 + i] = fb(100.0f * static_cast<float>(i + 1));
    }
    ASSERT_TRUE(c.run()) << k.name << ": " << c.fault.text;
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(c.r()[4 + i], fb(k.r[i])) << k.name << ", r" << 4 + i;
  }
}

// A register saved into a scratch slot (0x103B, the slot in the 16-bit
// immediate, the scalar form's write mask in bits 47-48) and loaded back
// (0x103A) after it was overwritten; bits 61-62 name components 2 and 3. The first save word is one the
// compiler wrote: r254 into slot 0x66.
TEST(ShaderScratch, ASavedRegisterIsLoadedBackFromItsSlot) {
  Core c;
  const Word save254 = {0x80019AFE, 0x0020801D};    // r254 -> slot 0x66, component 0
  const Word save12 = {0x80000A0C, 0x0021801D};     // r12, r13 -> slot 2, components 0 and 1
  const Word lit254 = {0x40A00000, 0x003F0040 + 254 * 128};  // r254 = 5.0
  const Word lit12 = {0x40C00000, 0x003F0040 + 12 * 128};    // r12 = 6.0
  const Word load9 = {0x00019800, 0x0020849D};      // r9 <- slot 0x66
  const Word load20 = {0x00000800, 0x00218A1D};     // r20, r21 <- slot 2
  const Word save16 = {0x80001610, 0x6021801D};     // r16-r19 -> slot 5, bits 61-62 the upper two
  const Word load24 = {0x00001400, 0x60218C1D};     // r24-r27 <- slot 5
  ASSERT_TRUE(c.load({save254, save12, save16, lit254, lit12, load9, load20, load24, kEnd})) << c.fault.text;
  for (uint32_t k = 0; k < 4; ++k) c.r()[16 + k] = 0x41000000 + k;
  c.r()[254] = 0x3F800000;
  c.r()[12] = 0x40000000;
  c.r()[13] = 0x40400000;
  ASSERT_TRUE(c.run()) << c.fault.text;
  EXPECT_EQ(c.r()[9], 0x3F800000u);
  EXPECT_EQ(c.r()[20], 0x40000000u);
  EXPECT_EQ(c.r()[21], 0x40400000u);
  EXPECT_EQ(c.r()[22], 0u);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(c.r()[24 + k], 0x41000000u + k) << k;
  EXPECT_EQ(c.r()[254], 0x40A00000u);
  EXPECT_EQ(c.r()[12], 0x40C00000u);
  EXPECT_EQ(c.r()[0], 0u);  // a save writes no register
  EXPECT_EQ(c.inv->scratch[4 * 0x66], 0x3F800000u);
  EXPECT_EQ(c.inv->scratch[4 * 0x66 + 1], 0u);
}

// Bit 28 on a scratch word offsets its slot by the x of a general
// register as an integer: source 0's for a load, the result register's for
// a save. Here r30 = 3: r12, r13 are saved into slot 2 + 3 and loaded back
// from it; without bit 28 the same words use slot 2.
TEST(ShaderScratch, AnIndexedSaveOrLoadOffsetsItsSlotByItsIndexRegister) {
  for (bool indexed : {false, true}) {
    Core c;
    const uint32_t bit28 = indexed ? 0x10000000 : 0;
    const Word save12 = {0x80000A0C | bit28, 0x0021801D + 30 * 128};  // r12, r13 -> slot 2 (+ r30.x)
    const Word load20 = {0x00000A1E | bit28, 0x00218A1D};             // r20, r21 <- slot 2 (+ r30.x)
    ASSERT_TRUE(c.load({save12, load20, kEnd})) << c.fault.text;
    c.r()[12] = 0x40000000;
    c.r()[13] = 0x40400000;
    c.r()[30] = 3;
    ASSERT_TRUE(c.run()) << c.fault.text;
    const uint32_t slot = indexed ? 5 : 2;
    EXPECT_EQ(c.inv->scratch[4 * slot], 0x40000000u) << indexed;
    EXPECT_EQ(c.inv->scratch[4 * slot + 1], 0x40400000u) << indexed;
    EXPECT_EQ(c.inv->scratch[4 * (indexed ? 2 : 5)], 0u) << indexed;
    EXPECT_EQ(c.r()[20], 0x40000000u) << indexed;
    EXPECT_EQ(c.r()[21], 0x40400000u) << indexed;
    EXPECT_EQ(c.r()[30], 3u);
  }
}

// With a region of the draw's scratch buffer given, saves and loads use it
// (slot s at word 4s) and leave the invocation's own slots alone; a slot
// that does not lie wholly in the region stops the run. The region here is
// 64 bytes: slots 0-3.
TEST(ShaderScratch, AGivenRegionTakesTheSlotsAndASlotPastItStopsTheRun) {
  const Word save12 = {0x80000A0C, 0x0021801D};   // r12, r13 -> slot 2
  const Word load20 = {0x00000A1E, 0x00218A1D};   // r20, r21 <- slot 2
  const Word save3 = {0x80000E0C, 0x0021801D};    // r12, r13 -> slot 3
  const Word save254 = {0x80019AFE, 0x0020801D};  // r254 -> slot 0x66
  struct Row {
    Word save;
    bool runs;
    uint32_t at;  // the region word that takes r12
  } rows[] = {{save12, true, 8}, {save3, true, 12}, {save254, false, 0}};
  for (const Row& row : rows) {
    Core c;
    uint32_t region[16] = {};
    c.inv->scratchRegion = region;
    c.inv->scratchRegionWords = 16;
    ASSERT_TRUE(c.load({row.save, load20, kEnd})) << c.fault.text;
    EXPECT_TRUE(c.program->usesScratch);
    c.r()[12] = 0x40000000;
    c.r()[13] = 0x40400000;
    c.r()[254] = 0x3F800000;
    EXPECT_EQ(c.run(), row.runs) << c.fault.text;
    if (!row.runs) {
      EXPECT_EQ(c.fault.status, 9u);
      EXPECT_STREQ(c.fault.text,
                   "shader core: scratch slot 102 past the invocation's 64 bytes: word 0x0020801d80019afe at 0x0");
      continue;
    }
    EXPECT_EQ(region[row.at], 0x40000000u);
    EXPECT_EQ(region[row.at + 1], 0x40400000u);
    EXPECT_EQ(c.inv->scratch[row.at], 0u);
    // The load reads slot 2: r12's value only when it was saved there.
    EXPECT_EQ(c.r()[20], row.at == 8 ? 0x40000000u : 0u);
  }
  Core plain;
  ASSERT_TRUE(plain.load({kEnd}));
  EXPECT_FALSE(plain.program->usesScratch);
}

// A scalar save or load whose predicate is clear touches no slot, so a
// slot past the region does not stop the run there (predicated code
// computes an indexed slot's index under the same predicate, and where it
// is clear the index register holds another value). Guarded by p1, clear
// or set; the region is 64 bytes (slots 0-3), r12 holds 2.0, r20 5.0.
TEST(ShaderScratch, AWordWhosePredicateIsClearTouchesNoSlot) {
  const Word save254 = {0x80019AFE, 0x0220801D};  // r254 -> slot 0x66, if p1
  const Word load102 = {0x0001981E, 0x02218A1D};  // r20, r21 <- slot 0x66, if p1
  const Word save12 = {0x80000A0C, 0x0221801D};   // r12, r13 -> slot 2, if p1
  struct Row {
    Word word;
    uint32_t p1;
    bool runs;
    uint32_t region8, r20;  // region word 8 (slot 2's first) and r20 after the run
  } rows[] = {
      {save254, 0, true, 0, 0x40A00000},        {load102, 0, true, 0, 0x40A00000},
      {save12, 0, true, 0, 0x40A00000},         {save12, 1, true, 0x40000000, 0x40A00000},
      {save254, 1, false, 0, 0x40A00000},       {load102, 1, false, 0, 0x40A00000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.word.hi << " p1 " << row.p1);
    Core c;
    uint32_t region[16] = {};
    c.inv->scratchRegion = region;
    c.inv->scratchRegionWords = 16;
    ASSERT_TRUE(c.load({row.word, kEnd})) << c.fault.text;
    c.inv->predicate[1] = row.p1;
    c.r()[12] = 0x40000000;
    c.r()[20] = 0x40A00000;
    c.r()[254] = 0x3F800000;
    EXPECT_EQ(c.run(), row.runs) << c.fault.text;
    if (!row.runs) {
      EXPECT_EQ(c.fault.status, 9u);
      continue;
    }
    EXPECT_EQ(region[8], row.region8);
    EXPECT_EQ(c.r()[20], row.r20);
  }
}

TEST(ShaderPredicates, WritesFollowThePredicateRegister) {
  struct Case {
    uint32_t x;          // compared with 0 (greater)
    bool negate;
    uint32_t expected;   // r5 after the predicated move of 7.0
  } cases[] = {
      {0x3F800000, false, 0x40E00000},
      {0x3F800000, true, 0x3F800000},
      {0xBF800000, false, 0x3F800000},
      {0xBF800000, true, 0x40E00000},
  };
  for (const Case& k : cases) {
    Core c;
    Word setp = cond3(dst(src1(src0(op(0x818), 1), 2), 3, 0), 1);  // p3 = r1 > r2
    Word mov = pred(dst(src0(op(0x132A), 4), 5), 3, k.negate);
    ASSERT_TRUE(c.load({setp, mov, kEnd}));
    c.r()[1] = k.x;
    c.r()[2] = 0;
    c.r()[4] = 0x40E00000;
    c.r()[5] = 0x3F800000;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.r()[5], k.expected);
    EXPECT_EQ(c.inv->predicate[3], k.x == 0x3F800000 ? 1u : 0u);
  }
}

// A predicate register keeps one bit: the NOT of a set predicate (NOR of it
// with itself, 0x828f0b00) is clear and gates a write off, the NOT of a
// clear one is set. A general register keeps the whole word.
TEST(ShaderPredicates, APredicateHoldsOneBitSoItsNotIsItsOpposite) {
  struct Case {
    uint32_t x;         // compared with 0 (greater) into p3
    uint32_t notP3;     // p4 = NOT p3
    uint32_t expected;  // r5 after the move of 7.0 under p4
  } cases[] = {
      {0x3F800000, 0, 0x3F800000},
      {0xBF800000, 1, 0x40E00000},
  };
  for (const Case& k : cases) {
    Core c;
    Word setp = cond3(dst(src1(src0(op(0x818), 1), 2), 3, 0), 1);  // p3 = r1 > r2
    Word notw = dst(src1(src0(op(0xB00), 3, 0), 3, 0), 4, 0);       // p4 = NOT (p3 OR p3)
    Word notr = dst(src1(src0(op(0xB00), 2), 2), 6);                 // r6 = NOT (r2 OR r2)
    Word mov = pred(dst(src0(op(0x132A), 4), 5), 4);
    ASSERT_TRUE(c.load({setp, notw, notr, mov, kEnd}));
    c.r()[1] = k.x;
    c.r()[2] = 0;
    c.r()[4] = 0x40E00000;
    c.r()[5] = 0x3F800000;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.inv->predicate[4], k.notP3);
    EXPECT_EQ(c.r()[6], 0xFFFFFFFFu);
    EXPECT_EQ(c.r()[5], k.expected);
  }
}

TEST(ShaderPredicates, TheKillMaskDiscardsAndGatesLaterWrites) {
  struct Case {
    uint32_t x;
    bool killed;
    uint32_t r7;
  } cases[] = {{0x3F000000, false, 0x40400000}, {0x00000000, false, 0x40400000}, {0xBF000000, true, 0}};
  for (const Case& k : cases) {
    Core c;
    // p6 = x >= 0.0; p7 = p7 AND p6; r7 = 3.0 under the live mask p7 (the
    // register unpredicated words name).
    Word cmp = cond3(dst(src1(src0(op(0x818), 1), 2), 6, 0), 3);
    Word andw = dst(src1(src0(op(0xB40), 7, 0), 6, 0), 7, 0);
    Word lit = pred({0x40400000, 0x003F0040 + 7 * 128}, 7);
    ASSERT_TRUE(c.load({pred(cmp, 7), pred(andw, 7), lit, kEnd}));
    c.r()[1] = k.x;
    c.r()[2] = 0;
    ASSERT_TRUE(c.run());
    EXPECT_EQ(c.inv->killed, k.killed);
    EXPECT_EQ(c.r()[7], k.r7);
  }
}

// The next pixel on the same invocation starts from the reset predicates:
// the words the program writes are cleared again, the live mask and
// predicate 0 set.
TEST(ShaderPredicates, TheResetAfterARunClearsWhatTheProgramWrote) {
  Core c;
  Word cmp = cond3(dst(src1(src0(op(0x818), 1), 2), 6, 0), 3);  // p6 = x >= 0.0
  Word andw = dst(src1(src0(op(0xB40), 7, 0), 6, 0), 7, 0);      // p7 = p7 AND p6
  ASSERT_TRUE(c.load({pred(cmp, 7), pred(andw, 7), kEnd}));
  c.r()[1] = 0x3F000000;  // 0.5
  c.r()[2] = 0;
  ASSERT_TRUE(c.run());
  ASSERT_EQ(c.inv->predicate[6], 1u);
  c.inv->predicate[100] = 5;  // a word no word of the program names
  shaderResetPredicatesAfter(*c.program, c.inv.get());
  EXPECT_EQ(c.inv->predicate[6], 0u);
  EXPECT_EQ(c.inv->predicate[7], 1u);
  EXPECT_EQ(c.inv->predicate[0], 1u);
  EXPECT_FALSE(c.inv->killed);
  EXPECT_EQ(c.inv->predicate[100], 5u);
  // A killed pixel, then a live one: the second is not killed.
  c.r()[1] = 0xBF000000;  // -0.5
  ASSERT_TRUE(c.run());
  EXPECT_TRUE(c.inv->killed);
  shaderResetPredicatesAfter(*c.program, c.inv.get());
  c.r()[1] = 0x3F000000;
  ASSERT_TRUE(c.run());
  EXPECT_FALSE(c.inv->killed);
}

// ---------------------------------------------------------------------------
// Flow control, waits, emit and cut.

TEST(ShaderFlow, ALoopOfAnIntegerCounterAndAConditionalBranch) {
  Core c;
  // r1 = counter, r2 = limit (5), r3 = 1, r4 += 2.0 each pass.
  Word body = dst(src1(src0(op(0x800), 4), 5), 4);
  Word inc = dst(src1(src0(op(0xA00), 1), 3), 1);
  // brai r1 < r2 back by 2 (to body).
  Word back = {1u | 2u << 8 | 2u << 10 | 2u << 18 | 4u << 28 | 0u << 31, op(0x1A00).hi | 0x1FFFFu};
  ASSERT_TRUE(c.load({body, inc, back, kEnd}));
  EXPECT_EQ(c.program->code[2].branch, -2);
  c.r()[1] = 0;
  c.r()[2] = 5;
  c.r()[3] = 1;
  c.r()[4] = 0;
  c.r()[5] = 0x40000000;
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[4], 0x41200000u);  // 10.0
  EXPECT_EQ(c.r()[1], 5u);
  EXPECT_EQ(c.inv->steps, 16u);
}

TEST(ShaderFlow, JumpsWaitsAndTheStepLimit) {
  Core c;
  Word skip = {2, 0x003E0048};  // jump +2
  Word wait = {3, 0x003E0078};
  ASSERT_TRUE(c.load({wait, skip, {0x3F800000, 0x003F0040 + 5 * 128}, {0x40000000, 0x003F0040 + 6 * 128}, kEnd}));
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[5], 0u);
  EXPECT_EQ(c.r()[6], 0x40000000u);
  // A branch to itself whose condition holds runs until the step limit.
  Core l;
  ASSERT_TRUE(l.load({wait, {0x70080200, 0x00300000}, kEnd}));
  l.inv->stepLimit = 100;
  EXPECT_FALSE(l.run());
  EXPECT_EQ(l.fault.status, 5u);
  EXPECT_STREQ(l.fault.text, "shader core: step limit reached: word 0x0030000070080200 at 0x8");
}

TEST(ShaderFlow, EmitAndCutReachTheVertexSink) {
  struct Sink {
    std::vector<uint32_t> events;
  } sink;
  Core c;
  c.inv->sink.context = &sink;
  c.inv->sink.emit = [](void* ctx, const uint32_t* general) {
    static_cast<Sink*>(ctx)->events.push_back(general[0]);
    return true;
  };
  c.inv->sink.cut = [](void* ctx) {
    static_cast<Sink*>(ctx)->events.push_back(0xC0);
    return true;
  };
  ASSERT_TRUE(c.load({{0x11, 0x003F0040}, op(0x1000), {0x22, 0x003F0040}, op(0x1001), op(0x1002), kEnd}));
  ASSERT_TRUE(c.run());
  EXPECT_EQ(sink.events, (std::vector<uint32_t>{0x11, 0x22, 0xC0, 0xC0}));
  Core none;
  ASSERT_TRUE(none.load({op(0x1000), kEnd}));
  EXPECT_FALSE(none.run());
  EXPECT_STREQ(none.fault.text, "shader core: emit or cut without a vertex sink: word 0x0020000000000000 at 0x0");
}

// A flow word with its 18-bit offset (bit 31 and bits 32-48) and, for the
// compare-and-branch family, its condition in bits 28-30.
Word flow(Word w, int32_t offset, uint32_t condition = 0) {
  const uint32_t v = static_cast<uint32_t>(offset) & 0x3FFFF;
  return {(w.lo & 0x0FFFFFFFu) | condition << 28 | (v & 1) << 31, w.hi | v >> 1};
}

// The predicated loop: r4 += r5 and r1 += 1 while p1 = (r1 < r2) holds
// (the loop end jumps back while its predicate source holds, or with the
// negate modifier while it does not); a skip jumps over r7 = r5 while its
// predicate holds.
TEST(ShaderFlow, LoopEndsAndSkipsJumpWhileTheirPredicateHolds) {
  const Word body = dst(src1(src0(op(0x800), 4), 5), 4);
  const Word inc = dst(src1(src0(op(0xA00), 1), 3), 1);
  const Word test = cond3(dst(src1(src0(op(0x920), 1), 2), 1, 0), 4);  // p1 = r1 < r2
  struct Case {
    const char* name;
    Word loopEnd;
    uint32_t limit;
    uint32_t sum, count;
    uint64_t steps;
  } loops[] = {
      // 0x81021C00 word: source 0 p1, back 3 words.
      {"repeats while p1", flow(src0(op(0x1C00), 1, 0), -3), 5, 0x41200000, 5, 5 * 4 + 1},
      {"a limit of 1 runs once", flow(src0(op(0x1C00), 1, 0), -3), 1, 0x40000000, 1, 5},
      {"negated: repeats while p1 is clear", flow(src0(op(0x1C00), 1, 0, 1), -3), 5, 0x40000000, 1, 5},
      {"negated absolute inverts too", flow(src0(op(0x1C00), 1, 0, 3), -3), 5, 0x40000000, 1, 5},
  };
  for (const Case& k : loops) {
    SCOPED_TRACE(k.name);
    Core c;
    ASSERT_TRUE(c.load({body, inc, test, k.loopEnd, kEnd}));
    EXPECT_EQ(c.program->code[3].branch, -3);
    c.r()[2] = k.limit;
    c.r()[3] = 1;
    c.r()[5] = 0x40000000;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[4], k.sum);
    EXPECT_EQ(c.r()[1], k.count);
    EXPECT_EQ(c.inv->steps, k.steps);
  }
  const Word setp = cond3(dst(src1(src0(op(0x818), 6), 8), 2, 0), 1);  // p2 = r6 > r8 (0.0)
  const Word copy = dst(src0(op(0x132A), 5), 7);
  struct Skip {
    const char* name;
    uint32_t r6;
    uint32_t mod;
    uint32_t r7;
  } skips[] = {
      {"p2 set: skipped", 0x3F800000, 0, 0},
      {"p2 clear: runs", 0, 0, 0x40000000},
      {"!p2 with p2 set: runs", 0x3F800000, 1, 0x40000000},
      {"!p2 with p2 clear: skipped", 0, 1, 0},
  };
  for (const Skip& k : skips) {
    SCOPED_TRACE(k.name);
    Core c;
    ASSERT_TRUE(c.load({setp, flow(src0(op(0x1D00), 2, 0, k.mod), 2), copy, kEnd}));
    c.r()[5] = 0x40000000;
    c.r()[6] = k.r6;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[7], k.r7);
  }
  // A loop end or a skip closes its issue group; a target outside the
  // program is refused at the load.
  Core g;
  ASSERT_TRUE(g.load({group(inc), group(flow(src0(op(0x1D00), 7, 0), 2)), copy, kEnd}));
  g.r()[3] = 1;
  g.r()[5] = 0x40000000;
  ASSERT_TRUE(g.run());
  EXPECT_EQ(g.r()[1], 1u);
  EXPECT_EQ(g.r()[7], 0u);  // the skip over it was taken
  Core out;
  EXPECT_FALSE(out.load({flow(src0(op(0x1C00), 1, 0), -1), kEnd}));
  EXPECT_EQ(out.fault.status, 4u);
}

// Calls (0x1900 a float, 0x1B00 an integer comparison of sources 0 and 1,
// condition 7 always) jump to the callee and keep the word after them; the
// callee's return (0x102D) goes back there. The subroutines lie after the
// main program's end word, and the load reads on to them. A return with no
// call to go back to ends the run.
TEST(ShaderFlow, CallsReturnToTheWordAfterTheirCall) {
  const Word add45 = dst(src1(src0(op(0x800), 4), 5), 4);  // r4 += r5
  const Word add46 = dst(src1(src0(op(0x800), 4), 6), 4);  // r4 += r6
  const Word mul = dst(src1(src0(op(0x801), 4), 5), 4);    // r4 *= r5
  const Word ret = op(0x102D);
  struct Case {
    const char* name;
    Word call;
    uint32_t r1, r2;
    uint32_t r4;
  } cases[] = {
      // r4 = ((0 + 2) * 2) + 3 when the call is taken; else 0 * 2 + 3.
      {"always", flow(op(0x1B00), 4, 7), 0, 0, 0x40E00000},
      {"integer r1 < r2 taken", flow(src1(src0(op(0x1B00), 1), 2), 4, 4), 0xFFFFFFFFu, 1, 0x40E00000},
      {"integer r1 < r2 not taken (signed)", flow(src1(src0(op(0x1B00), 1), 2), 4, 4), 1, 0xFFFFFFFFu, 0x40400000},
      {"float r1 > r2 taken", flow(src1(src0(op(0x1900), 1), 2), 4, 1), 0x3F800000, 0, 0x40E00000},
      {"never", flow(op(0x1B00), 4, 0), 0, 0, 0x40400000},
      {"a clear predicate field does not gate it", pred(flow(op(0x1B00), 4, 7), 3), 0, 0, 0x40E00000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Core c;
    // 0: call sub; 1: r4 *= r5; 2: r4 += r6; 3: end; 4: sub: r4 += r5; 5: ret.
    ASSERT_TRUE(c.load({k.call, mul, add46, kEnd, add45, ret}));
    EXPECT_EQ(c.program->count, 6u);
    c.r()[1] = k.r1;
    c.r()[2] = k.r2;
    c.r()[5] = 0x40000000;
    c.r()[6] = 0x40400000;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[4], k.r4);
  }
  // Nested: main calls a, a calls b twice; main's own return ends the run
  // before the word after it.
  Core n;
  // 0: call a (+4); 1: r4 *= r5; 2: ret (ends); 3: r4 += r6 (not run);
  // 4: a: call b (+3); 5: call b (+2); 6: ret; 7: b: r4 += r5; 8: ret; 9: end.
  ASSERT_TRUE(n.load({flow(op(0x1B00), 4, 7), mul, ret, add46, flow(op(0x1B00), 3, 7), flow(op(0x1B00), 2, 7), ret,
                      add45, ret, kEnd}));
  n.r()[5] = 0x40000000;
  n.r()[6] = 0x40400000;
  ASSERT_TRUE(n.run()) << n.fault.text;
  EXPECT_EQ(n.r()[4], 0x41000000u);  // (2 + 2) * 2
  EXPECT_EQ(n.inv->steps, 10u);
  // A call that calls itself runs out of return addresses after 32.
  Core deep;
  ASSERT_TRUE(deep.load({add45, flow(op(0x1B00), -1, 7), kEnd}));
  deep.r()[5] = 0x3F800000;
  EXPECT_FALSE(deep.run());
  EXPECT_EQ(deep.fault.status, 8u);
  EXPECT_STREQ(deep.fault.text, "shader core: calls nested deeper than 32: word 0x0037fffff0000000 at 0x8");
  EXPECT_EQ(deep.r()[4], 0x42040000u);  // 33 passes
  EXPECT_EQ(disasm(flow(src1(src0(op(0x1B00), 1), 2), 4, 4)), "calli r1, r2, +4 cc4");
  EXPECT_EQ(disasm(flow(src0(op(0x1C00), 1, 0, 1), -3)), "loopend -p1, -3");
  EXPECT_EQ(disasm(ret), "ret");
}

}  // namespace

namespace {

// The index load 0x103C (the compiler's word for a relatively addressed
// read) sets the address register to source 0 plus its 16-bit immediate;
// a word with opcode bit 30 and bit 28 reads its constant source 0 that
// many constants further on. The words are the compiler's own: setidx of
// r0 + 17, then c0.y and c0.z moved into r1 and r2 indexed and r3 = c0.y
// plain.
TEST(ShaderIndexing, TheIndexLoadAddressesTheConstantsOfIndexedReads) {
  const Word setidx = {0x08004600, 0x0020001E};
  const Word indexedY = {0x10500300, 0x00270095}, indexedZ = {0x10600300, 0x00270115};
  const Word plainY = {0x00500300, 0x00270195};
  struct Case {
    uint32_t r0;
    uint32_t y, z;  // of c[r0 + 17], constant word i holding float i
  } cases[] = {{0, 0x428A0000, 0x428C0000}, {1, 0x42920000, 0x42940000}, {3, 0x42A20000, 0x42A40000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.r0);
    Core c;
    ASSERT_TRUE(c.load({setidx, indexedY, indexedZ, plainY, kEnd})) << c.fault.text;
    for (uint32_t i = 0; i < 4 * 24; i++) c.constants[i] = fb(static_cast<float>(i));
    c.r()[0] = k.r0;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.inv->address, k.r0 + 17);
    EXPECT_EQ(c.r()[1], k.y);
    EXPECT_EQ(c.r()[2], k.z);
    EXPECT_EQ(c.r()[3], 0x3F800000u);  // c0.y
    // The address register is not predicate 0, the live mask.
    EXPECT_EQ(c.inv->predicate[0], 1u);
    EXPECT_EQ(c.r()[0], k.r0);
  }
  // Under a cleared predicate the address stays; a new run starts at 0.
  Core c;
  ASSERT_TRUE(c.load({pred(setidx, 3), indexedY, kEnd}));
  for (uint32_t i = 0; i < 4 * 24; i++) c.constants[i] = fb(static_cast<float>(i));
  c.inv->address = 5;
  c.r()[0] = 2;
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.inv->address, 0u);
  EXPECT_EQ(c.r()[1], 0x3F800000u);
  // An indexed read of a general register names a component only, as an
  // indexed write does: the model stops the load.
  Core g;
  EXPECT_FALSE(g.load({setidx, {0x10000200, 0x00270095}, kEnd}));
  EXPECT_EQ(g.fault.status, kShaderUnknownWord);
}

}  // namespace

namespace {

// The structured memory words, as the compiler writes them: 0x103F loads
// word (source 0 + immediate) into its result, 0x1044 stores source 0 at
// word (its result register + immediate). Addresses past the memory read
// 0 and drop the store.
TEST(ShaderMemory, StructuredLoadsAndStoresAddressWordsFromARegister) {
  const Word load = dst(src0(op(0x103F), 6), 1);          // r1 = memory[r6 + imm]
  const Word store = dst(src0(op(0x1044), 2), 6);         // memory[r6 + imm] = r2
  const auto imm = [](Word w, uint32_t v) { return Word{w.lo | v << 10, w.hi}; };
  struct Case {
    uint32_t base, offset;
    uint32_t loaded;  // r1
    int stored;       // the word the store writes, -1 none
  } cases[] = {{10, 0, 0x100A, 10}, {10, 5, 0x100F, 15}, {60, 3, 0x103F, 63}, {60, 4, 0, -1}, {0xFFFFFFFF, 1, 0x1000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.base * 100 + k.offset);
    Core c;
    ASSERT_TRUE(c.load({imm(load, k.offset), imm(store, k.offset), kEnd})) << c.fault.text;
    std::vector<uint32_t> memory(64);
    for (uint32_t i = 0; i < 64; i++) memory[i] = 0x1000 + i;
    c.inv->structured = memory.data();
    c.inv->structuredWords = 64;
    c.r()[6] = k.base;
    c.r()[2] = 0xABCD;
    ASSERT_TRUE(c.run()) << c.fault.text;
    EXPECT_EQ(c.r()[1], k.loaded);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(memory[i], static_cast<int>(i) == k.stored ? 0xABCDu : 0x1000 + i) << i;
  }
  // Without memory a load reads 0 and a store does nothing.
  Core c;
  ASSERT_TRUE(c.load({imm(load, 1), imm(store, 1), kEnd}));
  c.r()[1] = 7;
  ASSERT_TRUE(c.run());
  EXPECT_EQ(c.r()[1], 0u);
  // Under a cleared predicate the store writes nothing.
  Core p;
  ASSERT_TRUE(p.load({pred(imm(store, 0), 3), kEnd}));
  std::vector<uint32_t> memory(4, 0);
  p.inv->structured = memory.data();
  p.inv->structuredWords = 4;
  p.r()[2] = 9;
  ASSERT_TRUE(p.run());
  EXPECT_EQ(memory[0], 0u);
}

// ---------------------------------------------------------------------------
// Group runs: one straight-line program over several pixels at once.

// Each pixel of a group run ends with every register word a run of the
// program on that pixel alone leaves: modifiers and the denormal flush, the
// multiply step's running value across a wait, a constant, saturation, and
// predicated words (p1 is clear).
TEST(ShaderGroup, EachPixelOfAGroupRunGetsTheWordsOfItsOwnRun) {
  Word sat = dst(src1(src0(op(0x801), 5), 0, 3), 8);  // r8 = sat(r5 * c0.x)
  sat.lo |= 1u << 30 | 0b1000u << 20;
  const std::initializer_list<Word> program = {
      dst(src0(op(0x1300), 1), 4),           // r4 = 1 / r1
      {3, 0x003E0078},                       // wait #3
      dst(src1(src0(op(0x801), 4), 2), 5),   // r5 = r4 * r2
      dst(src1(src0(op(0x802), 2), 3), 6),   // r6 = r2 * r3 + r5
      dst(src0(op(0x132A), 1, 2, 3), 7),     // r7 = -|r1|
      sat,
      pred(dst(src1(src0(op(0x800), 1), 2), 9), 1),        // r9 = r1 + r2 if p1
      pred(dst(src1(src0(op(0x800), 1), 2), 10), 1, true),  // r10 = r1 + r2 if !p1
      kEnd,
  };
  struct Pixel {
    uint32_t r1, r2, r3;
    uint32_t r4, r5, r6, r7, r8, r10;
  } pixels[] = {
      // The first pixel's r8 saturates.
      {0x3E800000, 0x41000000, 0xC0000000, 0x40800000, 0x42000000, 0x41800000, 0xBE800000, 0x3F800000, 0x41040000},
      {0x40000000, 0x40400000, 0x3F800000, 0x3F000000, 0x3FC00000, 0x40900000, 0xC0000000, 0x3F400000, 0x40A00000},
      {0x40800000, 0x3F000000, 0x3F800000, 0x3E800000, 0x3E000000, 0x3F200000, 0xC0800000, 0x3D800000, 0x40900000},
      {0xBF000000, 0x40000000, 0x3F800000, 0xC0000000, 0xC0800000, 0xC0000000, 0xBF000000, 0x00000000, 0x3FC00000},
      // A denormal source of a float word is +0 (1 / 0 is infinity); the
      // copy keeps it, its sign set.
      {0x00000001, 0x3F800000, 0x3F800000, 0x7F800000, 0x7F800000, 0x7F800000, 0x80000001, 0x3F800000, 0x3F800000},
  };
  constexpr uint32_t kPixels = sizeof(pixels) / sizeof(pixels[0]);
  auto group = std::make_unique<ShaderGroupProgram>();
  auto value = std::make_unique<uint32_t[][kShaderGroupLanes]>(kShaderGroupSlots);
  Core g;
  ASSERT_TRUE(g.load(program));
  g.constants[0] = 0x3F000000;  // 0.5
  ASSERT_TRUE(shaderPrepareGroup(*g.program, group.get()));
  EXPECT_EQ(group->count, 7u);
  EXPECT_EQ(group->steps, 9u);
  // r1, r2, r3 and r9, r10 (written only under a predicate) are read or
  // kept; the others are written before any read.
  ASSERT_EQ(group->slots, 10u);
  const uint32_t words[10] = {1, 4, 2, 5, 3, 6, 7, 8, 9, 10};
  const uint8_t read[10] = {1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  for (uint32_t k = 0; k < 10; k++) {
    EXPECT_EQ(group->slotWord[k], words[k]) << k;
    EXPECT_EQ(group->slotRead[k], read[k]) << k;
  }
  for (uint32_t l = 0; l < kPixels; l++)
    for (uint32_t k = 0; k < group->slots; k++) {
      const uint32_t w = group->slotWord[k];
      value[k][l] = w == 1 ? pixels[l].r1 : w == 2 ? pixels[l].r2 : w == 3 ? pixels[l].r3 : 0xEE000000u + 16 * l + w;
    }
  uint32_t failed = kPixels;
  ASSERT_TRUE(shaderRunGroup(*group, g.inv.get(), kPixels, value.get(), &g.fault, &failed));
  EXPECT_EQ(g.inv->steps, 9u);
  EXPECT_FALSE(g.inv->killed);
  for (uint32_t l = 0; l < kPixels; l++) {
    SCOPED_TRACE(l);
    const Pixel& p = pixels[l];
    Core one;
    ASSERT_TRUE(one.load(program));
    one.constants[0] = 0x3F000000;
    for (uint32_t k = 0; k < group->slots; k++) one.r()[group->slotWord[k]] = 0xEE000000u + 16 * l + group->slotWord[k];
    one.r()[1] = p.r1;
    one.r()[2] = p.r2;
    one.r()[3] = p.r3;
    ASSERT_TRUE(one.run()) << one.fault.text;
    const uint32_t expected[11] = {0, p.r1, p.r2, p.r3, p.r4, p.r5, p.r6, p.r7, p.r8, 0xEE000009u + 16 * l, p.r10};
    for (uint32_t k = 0; k < group->slots; k++) {
      const uint32_t w = group->slotWord[k];
      EXPECT_EQ(one.r()[w], expected[w]) << "alone, word " << w << std::hex << " 0x" << one.r()[w];
      EXPECT_EQ(value[k][l], expected[w]) << "grouped, word " << w << std::hex << " 0x" << value[k][l];
    }
  }
}

// A full group's results go straight into their slots: a word whose
// result replaces its own source, a copy onto itself, a multiply step that
// reads a result held in a slot and one that reads the result of a word
// predicated off (p1 is clear), saturation in the slot, a saturated copy
// onto itself and a shifted result. Each of the sixteen pixels ends with
// the words of its own run.
TEST(ShaderGroup, AFullGroupsResultsReplaceTheirSourcesAsEachPixelsOwnRun) {
  Word sat = dst(src1(src0(op(0x801), 5), 0, 3), 5);  // r5 = sat(r5 * c0.x)
  sat.lo |= 1u << 30 | 0b1000u << 20;
  Word satCopy = dst(src0(op(0x132A), 10), 10);  // r10 = sat(r10)
  satCopy.lo |= 1u << 30;
  Word shifted = dst(src1(src0(op(0x801), 11), 2), 11);  // r11 = r11 * r2 x 4
  shifted.hi |= 2u << 23;
  const std::initializer_list<Word> program = {
      dst(src1(src0(op(0x801), 1), 2), 1),                 // r1 = r1 * r2
      dst(src1(src0(op(0x800), 2), 1), 2),                 // r2 = r2 + r1
      dst(src1(src0(op(0x802), 3), 1), 3),                 // r3 = r3 * r1 + r2
      dst(src0(op(0x1300), 4), 4),                         // r4 = 1 / r4
      sat,
      pred(dst(src1(src0(op(0x800), 6), 1), 6), 1),        // r6 = r6 + r1 if p1
      dst(src1(src0(op(0x802), 7), 1), 7),                 // r7 = r7 * r1 + (r6 + r1)
      dst(src0(op(0x132A), 8, 2, 3), 8),                   // r8 = -|r8|
      dst(src0(op(0x132A), 9), 9),                         // r9 = r9
      satCopy,
      shifted,
      kEnd,
  };
  constexpr uint32_t kPixels = kShaderGroupLanes;
  uint32_t input[kPixels][12] = {};
  for (uint32_t l = 0; l < kPixels; l++) {
    const float f = static_cast<float>(l);
    input[l][1] = l == 3 ? 0x00400000u : fb(0.5f + f);  // a denormal reads as +0
    input[l][2] = fb(2.0f - 0.25f * f);
    input[l][3] = l == 3 ? 0x00000001u : fb(1.5f);
    input[l][4] = l == 5 ? 0x80000000u : fb(4.0f * (f + 1));
    input[l][5] = l == 9 ? 0x7FC00000u : fb(0.2f * f - 1);
    input[l][6] = fb(7);
    input[l][7] = fb(3);
    input[l][8] = l == 7 ? 0x7FC00000u : fb(f - 2.5f);
    input[l][9] = 0x00000010u + l;  // a denormal the copy keeps
    input[l][10] = fb(0.25f * f - 1.0f);
    input[l][11] = fb(3);
  }
  auto group = std::make_unique<ShaderGroupProgram>();
  auto value = std::make_unique<uint32_t[][kShaderGroupLanes]>(kShaderGroupSlots);
  Core g;
  ASSERT_TRUE(g.load(program));
  g.constants[0] = 0x3F000000;  // 0.5
  ASSERT_TRUE(shaderPrepareGroup(*g.program, group.get()));
  ASSERT_EQ(group->count, 11u);
  for (uint32_t k = 0; k < group->slots; k++)
    for (uint32_t l = 0; l < kPixels; l++) value[k][l] = input[l][group->slotWord[k]];
  uint32_t failed = kPixels;
  ASSERT_TRUE(shaderRunGroup(*group, g.inv.get(), kPixels, value.get(), &g.fault, &failed));
  // Pixel 0: 0.5 x 2, 2 + 1, 1.5 x 1 + 3, 1 / 4, sat(-0.5), 7 kept,
  // 3 x 1 + (7 + 1), -2.5, the denormal 0x10, sat(-1), 3 x 3 x 4.
  const uint32_t first[12] = {0,          0x3F800000, 0x40400000, 0x40900000, 0x3E800000, 0x00000000,
                              0x40E00000, 0x41300000, 0xC0200000, 0x00000010, 0x00000000, 0x42100000};
  for (uint32_t l = 0; l < kPixels; l++) {
    SCOPED_TRACE(l);
    Core one;
    ASSERT_TRUE(one.load(program));
    one.constants[0] = 0x3F000000;
    for (uint32_t w = 1; w < 12; w++) one.r()[w] = input[l][w];
    ASSERT_TRUE(one.run()) << one.fault.text;
    for (uint32_t k = 0; k < group->slots; k++) {
      const uint32_t w = group->slotWord[k];
      if (l == 0) EXPECT_EQ(one.r()[w], first[w]) << "alone, word " << w;
      EXPECT_EQ(value[k][l], one.r()[w]) << "grouped, word " << w << std::hex << " 0x" << value[k][l];
    }
  }
  // Pixel 3's denormal r1 is +0 (r1 = 0 x 1.25, not a denormal product)
  // and so is its r3 (r3 = 0 x 0 + r2 = 1.25); pixel 5's 1 / -0 is minus
  // infinity; pixel 7's copy of a not-a-number keeps its bits with the sign
  // set; saturation holds pixel 9's not-a-number at 0 and pixel 15's
  // 2 x 0.5 at 1.
  const auto slotOf = [&](uint32_t word) { return group->slotOf[word] - 1u; };
  EXPECT_EQ(value[slotOf(1)][3], 0u);
  EXPECT_EQ(value[slotOf(3)][3], 0x3FA00000u);
  EXPECT_EQ(value[slotOf(5)][9], 0u);
  EXPECT_EQ(value[slotOf(4)][5], 0xFF800000u);
  EXPECT_EQ(value[slotOf(8)][7], 0xFFC00000u);
  EXPECT_EQ(value[slotOf(5)][15], 0x3F800000u);
  EXPECT_EQ(value[slotOf(10)][5], 0x3E800000u);   // sat(0.25)
  EXPECT_EQ(value[slotOf(10)][15], 0x3F800000u);  // sat(2.75)
}

// A word that computes what an earlier word computed (the same operation
// on the same registers under the same predicate, with neither those
// registers nor the earlier result written since) is prepared as a copy of
// that result; every other repeat is computed again. Either way each of
// the sixteen pixels ends with the words of its own run (p1 is clear).
TEST(ShaderGroup, ARepeatedWordCopiesTheEarlierResultOnlyWhileItsRegistersHold) {
  const auto saturated = [](Word w) {
    w.lo |= 1u << 30;
    return w;
  };
  const auto shifted = [](Word w, uint32_t code) {  // x 2, x 4
    w.hi |= code << 23;
    return w;
  };
  const Word rcp41 = dst(src0(op(0x1300), 1), 4), rcp51 = dst(src0(op(0x1300), 1), 5);
  const Word mul412 = dst(src1(src0(op(0x801), 1), 2), 4), mul512 = dst(src1(src0(op(0x801), 1), 2), 5);
  struct Case {
    const char* name;
    std::initializer_list<Word> words;
    int32_t copies;  // the prepared word copying word 4's result, or -1
  } cases[] = {
      {"a repeated reciprocal", {rcp41, rcp51, kEnd}, 1},
      {"a repeated saturated product", {saturated(mul412), saturated(mul512), kEnd}, 1},
      {"a repeat after an unrelated word", {rcp41, dst(src1(src0(op(0x800), 2), 3), 6), rcp51, kEnd}, 2},
      {"its source written between", {rcp41, dst(src1(src0(op(0x800), 1), 2), 1), rcp51, kEnd}, -1},
      {"the earlier result written between", {rcp41, dst(src1(src0(op(0x801), 4), 2), 4), rcp51, kEnd}, -1},
      {"the earlier word replaced its source", {dst(src0(op(0x1300), 1), 1), dst(src0(op(0x1300), 1), 5), kEnd}, -1},
      {"the earlier word predicated off", {pred(rcp41, 1), rcp51, kEnd}, -1},
      {"a negated source", {rcp41, dst(src0(op(0x1300), 1, 2, 1), 5), kEnd}, -1},
      {"another operation", {dst(src1(src0(op(0x800), 1), 2), 4), mul512, kEnd}, -1},
      {"another source", {mul412, dst(src1(src0(op(0x801), 1), 3), 5), kEnd}, -1},
      {"saturated only once", {saturated(mul412), mul512, kEnd}, -1},
      {"shifted by other amounts", {shifted(mul412, 1), shifted(mul512, 2), kEnd}, -1},
  };
  constexpr uint32_t kPixels = kShaderGroupLanes;
  uint32_t input[kPixels][8] = {};
  for (uint32_t l = 0; l < kPixels; l++) {
    const float f = static_cast<float>(l);
    input[l][1] = l == 2 ? 0x00000003u : l == 6 ? 0x80000000u : l == 9 ? 0x7FC00001u : fb(0.75f * f - 4.0f);
    input[l][2] = fb(1.5f - 0.125f * f);
    input[l][3] = fb(3.0f + f);
    for (uint32_t w = 4; w < 8; w++) input[l][w] = 0xEE000000u + 16 * l + w;
  }
  auto group = std::make_unique<ShaderGroupProgram>();
  auto value = std::make_unique<uint32_t[][kShaderGroupLanes]>(kShaderGroupSlots);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Core g;
    ASSERT_TRUE(g.load(k.words));
    ASSERT_TRUE(shaderPrepareGroup(*g.program, group.get()));
    for (uint32_t i = 0; i < group->count; i++) {
      const ShaderGroupWord& w = group->word[i];
      const bool copies = w.kernel == kGroupKernelCopy && w.instr->op != 0x132A;
      EXPECT_EQ(copies, static_cast<int32_t>(i) == k.copies) << "word " << i;
      if (copies) EXPECT_EQ(group->slotWord[w.at[0]], 4u);
    }
    for (uint32_t s = 0; s < group->slots; s++)
      for (uint32_t l = 0; l < kPixels; l++) value[s][l] = input[l][group->slotWord[s]];
    uint32_t failed = kPixels;
    ASSERT_TRUE(shaderRunGroup(*group, g.inv.get(), kPixels, value.get(), &g.fault, &failed));
    for (uint32_t l = 0; l < kPixels; l++) {
      Core one;
      ASSERT_TRUE(one.load(k.words));
      for (uint32_t w = 1; w < 8; w++) one.r()[w] = input[l][w];
      ASSERT_TRUE(one.run()) << one.fault.text;
      for (uint32_t s = 0; s < group->slots; s++)
        EXPECT_EQ(value[s][l], one.r()[group->slotWord[s]])
            << "pixel " << l << ", word " << group->slotWord[s] << std::hex << " 0x" << value[s][l];
    }
  }
  // The repeated reciprocal of pixel 6's -0 is minus infinity, of pixel
  // 2's denormal plus infinity, as the first word's.
  Core g;
  ASSERT_TRUE(g.load({rcp41, rcp51, kEnd}));
  ASSERT_TRUE(shaderPrepareGroup(*g.program, group.get()));
  for (uint32_t s = 0; s < group->slots; s++)
    for (uint32_t l = 0; l < kPixels; l++) value[s][l] = input[l][group->slotWord[s]];
  uint32_t failed = kPixels;
  ASSERT_TRUE(shaderRunGroup(*group, g.inv.get(), kPixels, value.get(), &g.fault, &failed));
  EXPECT_EQ(value[group->slotOf[5] - 1][6], 0xFF800000u);
  EXPECT_EQ(value[group->slotOf[5] - 1][2], 0x7F800000u);
  EXPECT_EQ(value[group->slotOf[5] - 1][0], 0xBE800000u);  // 1 / -4
}

// A plain copy of a register onto itself changes no word and is passed
// over, unless the multiply step after it takes its result as the running
// value; a saturated, negated or other copy runs. Full and part groups end
// with each pixel's own words.
TEST(ShaderGroup, ACopyOntoItselfIsPassedOverUnlessAMultiplyStepReadsIt) {
  Word satCopy = dst(src0(op(0x132A), 9), 9);
  satCopy.lo |= 1u << 30;
  const Word product = dst(src1(src0(op(0x801), 1), 2), 5);  // r5 = r1 * r2
  const Word self = dst(src0(op(0x132A), 9), 9);              // r9 = r9
  struct Case {
    const char* name;
    std::initializer_list<Word> words;
    int32_t idle;  // the prepared word passed over, or -1
  } cases[] = {
      {"a copy onto itself", {product, self, dst(src1(src0(op(0x800), 2), 3), 6), kEnd}, 1},
      {"the first word", {self, product, kEnd}, 0},
      {"the last word", {product, self, kEnd}, 1},
      {"a multiply step after it", {product, self, dst(src1(src0(op(0x802), 2), 3), 6), kEnd}, -1},
      {"saturated", {product, satCopy, kEnd}, -1},
      {"negated", {product, dst(src0(op(0x132A), 9, 2, 1), 9), kEnd}, -1},
      {"onto another register", {product, dst(src0(op(0x132A), 9), 7), kEnd}, -1},
  };
  constexpr uint32_t kPixels = kShaderGroupLanes;
  uint32_t input[kPixels][10] = {};
  for (uint32_t l = 0; l < kPixels; l++) {
    const float f = static_cast<float>(l);
    input[l][1] = fb(0.5f * f - 2.0f);
    input[l][2] = fb(3.0f - f);
    input[l][3] = fb(0.25f + f);
    input[l][9] = l == 4 ? 0x00000007u : fb(0.3f * f - 1.5f);  // a denormal the copy keeps
    for (uint32_t w : {5u, 6u, 7u}) input[l][w] = 0xEE000000u + 16 * l + w;
  }
  auto group = std::make_unique<ShaderGroupProgram>();
  auto value = std::make_unique<uint32_t[][kShaderGroupLanes]>(kShaderGroupSlots);
  for (const Case& k : cases)
    for (uint32_t pixels : {kPixels, 5u}) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(pixels);
      Core g;
      ASSERT_TRUE(g.load(k.words));
      ASSERT_TRUE(shaderPrepareGroup(*g.program, group.get()));
      for (uint32_t i = 0; i < group->count; i++)
        EXPECT_EQ(group->word[i].idle != 0, static_cast<int32_t>(i) == k.idle) << "word " << i;
      for (uint32_t s = 0; s < group->slots; s++)
        for (uint32_t l = 0; l < kPixels; l++) value[s][l] = input[l][group->slotWord[s]];
      uint32_t failed = pixels;
      ASSERT_TRUE(shaderRunGroup(*group, g.inv.get(), pixels, value.get(), &g.fault, &failed));
      for (uint32_t l = 0; l < pixels; l++) {
        Core one;
        ASSERT_TRUE(one.load(k.words));
        for (uint32_t w = 1; w < 10; w++) one.r()[w] = input[l][w];
        ASSERT_TRUE(one.run()) << one.fault.text;
        for (uint32_t s = 0; s < group->slots; s++)
          EXPECT_EQ(value[s][l], one.r()[group->slotWord[s]])
              << "pixel " << l << ", word " << group->slotWord[s] << std::hex << " 0x" << value[s][l];
      }
    }
}

// Programs a group run does not take: flow control, issue groups, words of
// several components or indexed reads, results outside the general
// registers, a multiply step right after a wait, and the vector form.
TEST(ShaderGroup, ProgramsWithFlowGroupsOrOtherResultsRunPixelByPixel) {
  struct Case {
    const char* name;
    std::initializer_list<Word> words;
    bool usable;
    uint8_t form = kShaderScalar;
  } cases[] = {
      {"an add", {dst(src1(src0(op(0x800), 1), 2), 5), kEnd}, true},
      {"the end alone", {kEnd}, true},
      {"a branch", {{0x70080200u, 0x00300000u | 0x1u}, dst(src1(src0(op(0x800), 1), 2), 5), kEnd}, false},
      {"an issue group", {group(dst(src1(src0(op(0x800), 1), 2), 5)), dst(src1(src0(op(0x800), 1), 2), 6), kEnd}, false},
      {"two components", {more(dst(src1(src0(op(0x800), 4), 8), 12), 1), kEnd}, false},
      {"a predicate result", {dst(src1(src0(op(0x800), 1), 2), 1, 0), kEnd}, false},
      {"a literal", {{0x3F800000, 0x003F0040 + 9 * 128}, kEnd}, false},
      {"a multiply step after a wait",
       {dst(src1(src0(op(0x801), 1), 2), 5), {3, 0x003E0078}, dst(src1(src0(op(0x802), 2), 3), 6), kEnd}, false},
      {"a multiply step after a word", {dst(src1(src0(op(0x801), 1), 2), 5), dst(src1(src0(op(0x802), 2), 3), 6), kEnd},
       true},
      {"the vector form", {kEnd}, false, kShaderVector},
  };
  auto group = std::make_unique<ShaderGroupProgram>();
  for (const Case& k : cases) {
    Core c;
    ASSERT_TRUE(c.load(k.words, k.form)) << k.name;
    EXPECT_EQ(shaderPrepareGroup(*c.program, group.get()), k.usable) << k.name;
    EXPECT_EQ(group->usable, k.usable) << k.name;
  }
}

}  // namespace
