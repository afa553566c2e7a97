// The ARB program assembler's checks: constant bindings merged and numbered,
// registers of every symbol, the limits, and the rewrites of kills, texture
// coordinates and conflicting sources, read back through the count queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cil/os/os_memory.h"
#include "shaderfe/pasm_checks.h"
#include "shaderfe/pasm_context.h"
#include "shaderfe/pasm_symbols.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// The program kinds handed to pasmCreateContext; the kind also picks which program header the
// tests write, !!ARBvp1.0 for 0xFFFE and !!ARBfp1.0 for 0xFFFF.
constexpr uint32_t kVp = 0xFFFE;
constexpr uint32_t kFp = 0xFFFF;

// Seven words of one ArbParamBinding in a form with equality, so that whole vectors compare in one
// expectation. The order must match the push_back in bindings(): register, register count, code,
// then value2 to value5.
struct Record {
  uint32_t reg, count, code, value2, value3, value4, value5;
  bool operator==(const Record&) const = default;
};

class PasmChecksTest : public ::testing::Test {
 protected:
  // The platform state is reset before the heap is created, and a fatal failure here keeps the
  // test body from running without a heap.
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  // The context goes before the heap it was built under. Tests that destroy their contexts in a
  // loop leave null here, so this call must keep accepting null.
  void TearDown() override {
    pasmDestroyContext(context);
    osDestroyHeap();
    ztplat::win32Reset();
  }
  // Parses and checks; the result of the check (99 when the parse failed).
  uint32_t check(uint32_t kind, const std::string& program, uint32_t options = 0) {
    // The request holds a bare pointer, so the program is kept in the fixture, where it outlives
    // this call together with the context.
    text = program;
    PasmRequest request{};
    request.options = options;
    request.text = text.data();
    request.textLength = static_cast<uint32_t>(text.size());
    // The previous pointer is overwritten without being destroyed. A test that calls check() more
    // than once has to destroy the context itself in between.
    context = pasmCreateContext(kind, &request);
    // 98 and 99 lie outside the 0 and 1 that the tests expect from the check, so a failed creation
    // or parse can't pass for a refused program.
    if (!context) return 98;
    context->parse->restartScanner(context);
    if (context->parse->parse(context) != 0) return 99;
    return pasmCheckProgram(context);
  }
  // Query 1 delivers the number of bindings and query 0 a pointer to the first one. Both must
  // return 1 before the array is read.
  std::vector<Record> bindings() {
    uint32_t count = 0;
    const ArbParamBinding* base = nullptr;
    EXPECT_EQ(pasmGetCount(context, 1, &count), 1u);
    EXPECT_EQ(pasmGetCount(context, 0, &base), 1u);
    std::vector<Record> out;
    // The records are copied out, so a result stays comparable after its context is destroyed.
    for (uint32_t n = 0; n < count; ++n)
      out.push_back({base[n].reg, base[n].count, base[n].code, base[n].value2, base[n].value3, base[n].value4,
                     base[n].value5});
    return out;
  }
  // Reads any word array that has a count query of its own: 2 and 3 for input declarations, 4 and
  // 5 for texture units, 7 and 8 for texture coordinate output masks. Both variables start at
  // zero, so a query that leaves them alone yields an empty vector.
  std::vector<uint32_t> words(uint32_t arrayQuery, uint32_t countQuery) {
    uint32_t count = 0;
    const uint32_t* base = nullptr;
    pasmGetCount(context, countQuery, &count);
    pasmGetCount(context, arrayQuery, &base);
    return std::vector<uint32_t>(base, base + count);
  }
  // Literal registers and their values as bit patterns.
  std::vector<std::vector<uint32_t>> literals() {
    std::vector<std::vector<uint32_t>> out;
    // literalBase is an array of pointers to parameter elements, unlike the binding query, which
    // gives the records themselves.
    for (uint32_t n = 0; n < context->output->literalCount; ++n) {
      const PasmParamElement* e = context->output->literalBase[n];
      uint32_t bits[4];
      // The four floats are compared as bits, so the expectations are exact and tell 0 from -0;
      // -1, for example, reads 0xBF800000.
      std::memcpy(bits, e->values, 16);
      out.push_back({e->reg, bits[0], bits[1], bits[2], bits[3]});
    }
    return out;
  }
  PasmSymbol* symbol(const char* name) { return pasmFindSymbol(context, name); }
  // "opcode:written type.reg" per instruction, then each source's type.reg.
  std::string code() {
    std::string out;
    for (const PasmInstruction* i = context->instructions->head; i; i = i->next) {
      char part[64];
      std::snprintf(part, sizeof(part), "%s%u", out.empty() ? "" : " ", i->opcode);
      out += part;
      if (i->written) {
        // Registers sit on the symbol behind an alias, so the alias is resolved before its type
        // and number are printed.
        const PasmSymbol* s = pasmResolveAlias(i->written->symbol);
        std::snprintf(part, sizeof(part), ":%u.%u", s->regType, s->reg);
        out += part;
      }
      for (uint32_t n = 0; n < i->sourceCount; ++n) {
        const PasmSource* src = i->sources[n];
        const PasmSymbol* s = pasmResolveAlias(src->symbol);
        uint32_t reg = s->reg;
        // Elements of a parameter array carry registers of their own, so a constant index walks
        // the element list: mvp[1] steps once and prints that element's register. A relative read
        // has no fixed element and prints the register of the array's start, which is also the
        // fallback when the list ends early.
        if (s->type == kPasmSymParameter && !src->relative) {
          const PasmParamElement* e = s->elements;
          for (uint32_t k = 0; e && k < src->index; ++k) e = e->next;
          if (e) reg = e->reg;
        }
        std::snprintf(part, sizeof(part), ",%u.%u", s->regType, reg);
        out += part;
      }
    }
    return out;
  }

  std::string text;
  PasmContext* context = nullptr;
};

// Registers 0 and 1 belong to the two fixed literals. a and b name the same env[5] and share
// register 2, u takes 3, and k shares 4 with the equal literal written inside the ADD. never is
// not read and gets neither a binding nor a register.
TEST_F(PasmChecksTest, FragmentConstantsShareEqualBindingsAndLiteralsAfterTheTwoFixedOnes) {
  ASSERT_EQ(check(kFp,
                  "!!ARBfp1.0\nPARAM a = program.env[5];\nPARAM b = program.env[5];\nPARAM u = program.local[0];\n"
                  "PARAM k = {0.25, 0.5, 0.75, 1};\nPARAM never = program.env[9];\nTEMP t, unused;\n"
                  "MUL t, fragment.texcoord[1], a;\nMAD t, t, b, k;\nADD t, t, {0.25, 0.5, 0.75, 1};\n"
                  "MUL t, t, u;\nTEX result.color, t, texture[3], 2D;\nEND"),
            0u);
  EXPECT_EQ(bindings(), (std::vector<Record>{{2, 1, 0x51, 0x0501, 0, 0, 0}, {3, 1, 0x61, 0x0001, 0, 0, 0}}));
  EXPECT_EQ(literals(), (std::vector<std::vector<uint32_t>>{
                            {0, 0x00000000, 0xBF800000, 0x3F800000, 0x3F000000},
                            {1, 0x40490FDB, 0x3F000000, 0x40C90FDB, 0x3E22F983},
                            {4, 0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000}}));
  // The total covers registers 0 to 4, so for fragment programs the literals are part of it; the
  // vertex total further down leaves them out.
  EXPECT_EQ(context->output->constRegisters, 5u);
  EXPECT_EQ(symbol("a")->reg, 2u);
  EXPECT_EQ(symbol("b")->reg, 2u);
  EXPECT_EQ(symbol("t")->reg, 0u);
  // Two temporaries are declared, but the one no instruction touches takes no register.
  EXPECT_EQ(context->output->temporaries, 1u);
  EXPECT_EQ(code(), "5:0.0,3.1,2.2 4:0.0,0.0,2.2,2.4 2:0.0,0.0,2.4 5:0.0,0.0,2.3 66:8.0,0.0,10.3 65535");
  uint32_t mask = 0;
  pasmGetCount(context, 6, &mask);
  // One bit per texture coordinate read: texcoord[1] sets bit 1.
  EXPECT_EQ(mask, 0x2u);
  // A declaration word holds the usage in its low half and the usage index in its high half, so
  // texcoord[1] becomes 0x0001 over 0x0005.
  EXPECT_EQ(words(2, 3), (std::vector<uint32_t>{0x00010005}));
  std::vector<uint32_t> units(16, 0);
  // The unit stands in the third and second byte and the target in the lowest: unit 3 with 2D,
  // target 2, gives 0x00030302. Units without a lookup stay 0.
  units[3] = 0x00030302;
  EXPECT_EQ(words(4, 5), units);
}

// Six reads give five declarations, because the second read of the secondary colour finds it
// declared. The order is that of the instructions, so the secondary colour comes before position
// and primary colour.
TEST_F(PasmChecksTest, FragmentInputsAreDeclaredOnceInOrderOfFirstUse) {
  ASSERT_EQ(check(kFp,
                  "!!ARBfp1.0\nTEMP t;\nMOV t, fragment.color.secondary;\nADD t, t, fragment.position;\n"
                  "ADD t, t, fragment.fogcoord;\nADD t, t, fragment.color;\nADD t, t, fragment.texcoord[7];\n"
                  "MOV result.color, fragment.color.secondary;\nEND"),
            0u);
  EXPECT_EQ(words(2, 3), (std::vector<uint32_t>{0x0001000A, 0x00000000, 0x0000000B, 0x0000000A, 0x00070005}));
  EXPECT_EQ(code(), "1:0.0,1.1 2:0.0,0.0,17.0 2:0.0,0.0,21.0 2:0.0,0.0,1.0 2:0.0,0.0,3.7 1:8.0,1.1 65535");
  uint32_t mask = 0;
  pasmGetCount(context, 6, &mask);
  // Bit 7 stands for texcoord[7]; the colour, position and fog inputs leave no bit here.
  EXPECT_EQ(mask, 0x80u);
}

TEST_F(PasmChecksTest, AKillReadsACopyOfItsSourceInAFreeTemporary) {
  ASSERT_EQ(check(kFp,
                  "!!ARBfp1.0\nTEMP a, b;\nMOV a, fragment.color;\nKIL -fragment.texcoord[0].xyzx;\n"
                  "MOV b, a;\nMOV result.color, b;\nEND"),
            0u);
  // a (register 0) is read after the kill; b (register 1) is written whole
  // before anything reads it, so the copy takes register 1.
  EXPECT_EQ(code(), "1:0.0,1.0 1:0.1,3.0 65:0.1 1:0.1,0.0 1:8.0,0.1 65535");
  // The copy was inserted as the second instruction, which puts the kill third.
  const PasmInstruction* kill = context->instructions->head->next->next;
  ASSERT_EQ(kill->opcode, 65u);
  // After the rewrite the kill has no sources and names its register as the written operand with a
  // full mask, which is why code() prints it as 65:0.1.
  EXPECT_EQ(kill->sourceCount, 0u);
  EXPECT_EQ(kill->written->mask, 0xFu);
  // Sign and swizzle move to the inserted copy, so the kill tests a plain register. The swizzle
  // .xyzx is 0, 1, 2, 0; both strings are built with an explicit length because the values contain
  // zero bytes.
  const PasmSource* copied = kill->previous->sources[0];
  EXPECT_EQ(copied->negate, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied->swizzle), 4), std::string("\0\1\2\0", 4));
  // The copy reused b's register, so the total stays at the two declared temporaries.
  EXPECT_EQ(context->output->temporaries, 2u);
}

TEST_F(PasmChecksTest, TextureInstructionsTakeTheirTargetsMaskAndSamplerType) {
  // unitWord packs unit, unit and target, so texture[15] with 3D, target 3, is 0x000F0F03.
  // coordMask is the set of coordinate components the lookup reads: TEX on RECT needs two (0x3),
  // while TXP on 2D needs a third (0x7).
  struct Case {
    const char* instruction;
    uint32_t unitWord, coordMask, samplerType;
  };
  const Case cases[] = {
      {"TEX t, t, texture[0], 1D;", 0x00000001, 0x3, 0x88000000},
      {"TXP t, t, texture[2], 2D;", 0x00020202, 0x7, 0x90000000},
      {"TXB t, t, texture[15], 3D;", 0x000F0F03, 0x7, 0xA0000000},
      {"TEX t, t, texture[4], CUBE;", 0x00040404, 0x7, 0x98000000},
      {"TEX t, t, texture[5], RECT;", 0x00050505, 0x3, 0xA8000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    ASSERT_EQ(check(kFp, std::string("!!ARBfp1.0\nTEMP t;\nMOV t, fragment.texcoord[0];\n") + c.instruction +
                             "\nMOV result.color, t;\nEND"),
              0u);
    const PasmInstruction* tex = context->instructions->head->next;
    EXPECT_EQ(tex->coordMask, c.coordMask);
    EXPECT_EQ(tex->samplerType, c.samplerType);
    // Takes the unit back out of the expected word's second byte, 15 for 0x000F0F03, to index the
    // array of units.
    const uint32_t unit = (c.unitWord >> 8) & 0xF;
    EXPECT_EQ(words(4, 5)[unit], c.unitWord);
    // A program with a single lookup leaves this at 2, so don't read it as the number of lookups.
    EXPECT_EQ(context->instructions->textureCount, 2u);
    // The next check() overwrites the pointer, so the context is released here; clearing it keeps
    // TearDown from destroying it a second time.
    pasmDestroyContext(context);
    context = nullptr;
  }
}

// A colour input has register type 1 and can't feed the lookup directly, so a move into temporary
// 0 goes in front and the lookup reads that register.
TEST_F(PasmChecksTest, ATextureCoordinateOutsideTemporariesAndTexcoordsIsCopiedFirst) {
  ASSERT_EQ(check(kFp, "!!ARBfp1.0\nTEX result.color, fragment.color, texture[1], 2D;\nEND"), 0u);
  EXPECT_EQ(code(), "1:0.0,1.0 66:8.0,0.0,10.1 65535");
  // The total stays 0 although the copy uses register 0. Vertex programs do count their copy, as
  // the shared-constants test shows.
  EXPECT_EQ(context->output->temporaries, 0u);
}

// A result of 1 rather than 99 shows that the shadow target parses and is refused by the check.
TEST_F(PasmChecksTest, ShadowLookupsAreRefusedAsNotSupported) {
  EXPECT_EQ(check(kFp, "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], SHADOW2D;\n"
                       "MOV result.color, t;\nEND"),
            1u);
  EXPECT_EQ(context->parse->errorIndex, 20);
}

// Bindings follow the two-step path of collecting what is read and then sorting it. env[2] and
// env[3] become one range although a, the higher one, is declared first. Only rows 0 and 1 of mvp
// are read, so two registers suffice, while arr is read through A0 and keeps all three.
TEST_F(PasmChecksTest, VertexConstantsAreSortedMergedIntoRangesAndSharedWithTheFixedOnes) {
  ASSERT_EQ(check(kVp,
                  "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nPARAM a = program.env[3];\n"
                  "PARAM b = program.env[2];\nPARAM l = {1, 2, 3, 4};\nPARAM z = {0, -1, 1, 0.5};\n"
                  "PARAM arr[3] = { program.local[0..2] };\nPARAM unread = program.env[7];\nADDRESS A0;\nTEMP r;\n"
                  "DP4 result.position.x, mvp[0], vertex.position;\nDP4 result.position.y, mvp[1], vertex.position;\n"
                  "ARL A0.x, vertex.texcoord[1].x;\nMUL r, a, b;\nADD r, r, l;\nADD r, r, z;\n"
                  "ADD r, r, arr[A0.x + 1];\nMOV result.color, vertex.color;\nMOV result.texcoord[2].xy, r;\n"
                  "MOV result.texcoord[2].w, r;\nMOV result.texcoord[5], l;\nEND"),
            0u);
  // In a range word the top byte is the last index and the next byte the first: 0x03020002 covers
  // env[2] to env[3]. That puts b in register 4 and a in register 5.
  EXPECT_EQ(bindings(), (std::vector<Record>{{1, 3, 0x61, 0x02000002, 0, 0, 0},
                                             {4, 2, 0x51, 0x03020002, 0, 0, 0},
                                             {6, 2, 0x10A130E2, 0, 0, 0, 0x01000002}}));
  EXPECT_EQ(literals(), (std::vector<std::vector<uint32_t>>{
                            {0, 0x00000000, 0xBF800000, 0x3F800000, 0x3F000000},
                            {8, 0x3F800000, 0x40000000, 0x40400000, 0x40800000}}));
  // The total is 3 + 2 + 2, the registers of the bindings. The literals at 0 and 8 are not in it.
  EXPECT_EQ(context->output->constRegisters, 7u);
  EXPECT_EQ(symbol("arr")->reg, 1u);
  EXPECT_EQ(symbol("z")->reg, 0u);
  EXPECT_EQ(symbol("A0")->regType, 3u);
  EXPECT_EQ(context->output->addressRegisters, 1u);
  // Vertex inputs are declared in slot order, not in order of use: texcoord[1] is read by the ARL
  // before the colour is, yet comes last.
  EXPECT_EQ(words(2, 3), (std::vector<uint32_t>{0x00000000, 0x0000000A, 0x00010005}));
  // One write mask for each of the eight texture coordinate outputs, gathered over all writes: .xy
  // and .w on texcoord[2] join to 0x3 | 0x8 = 0xB.
  EXPECT_EQ(words(7, 8), (std::vector<uint32_t>{0, 0, 0xB, 0, 0, 0xF, 0, 0}));
  // MUL of two constants reads its second one through 0internal_temp.
  PasmSymbol* copy = symbol("0internal_temp");
  ASSERT_NE(copy, nullptr);
  // The copy takes the register after the declared temporaries and counts towards the total.
  EXPECT_EQ(copy->reg, context->output->temporaries - 1);
  const std::string program = code();
  char expected[64];
  // The registers are taken from the symbols, so the test holds whichever temporary is numbered
  // first: the move loads b from constant 4, then MUL reads a from constant 5 and the copy.
  std::snprintf(expected, sizeof(expected), "1:0.%u,2.4 5:0.%u,2.5,0.%u", copy->reg, symbol("r")->reg, copy->reg);
  EXPECT_NE(program.find(expected), std::string::npos) << program;
  EXPECT_NE(program.find("1:5.0,1.1"), std::string::npos) << program;
  EXPECT_NE(program.find("1:6.5,2.8"), std::string::npos) << program;
}

TEST_F(PasmChecksTest, ThreeSourceConflictsCopyTheSourcesTheTableNames) {
  // Two sources conflict when they need different constant registers or different input registers.
  // A repeated register is no conflict between that pair, yet three equal constants still move one
  // source, while three equal attributes move none.
  struct Case {
    const char* sources;
    const char* copies;  // registers of the moved sources, in order
  };
  // Constants a 1, b 2, cc 3; attributes p (input 0), n (input 1).
  const Case cases[] = {
      {"a, b, cc", "1:0.0,2.2 1:0.1,2.3"},  // no pair without conflict: sources 1 and 2
      {"a, b, a", "1:0.0,2.2"},             // (0,2) only: source 1
      {"a, a, b", "1:0.0,2.2"},             // (0,1) only: source 2
      {"b, a, a", "1:0.0,2.2"},             // (1,2) only: source 0
      {"a, a, a", "1:0.0,2.1"},             // all three parameters: source 0
      {"p, p, p", ""},                      // all three attributes: none
      {"r, a, b", "1:0.1,2.1"},             // temporary first, the others conflict: source 1
      {"a, r, b", "1:0.1,2.1"},             // temporary elsewhere: source 0
      {"r, r, a", ""},                      // two temporaries: none
      {"a, p, n", "1:0.0,1.0"},             // (0,1), (0,2): source 1 (p, input 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources);
    ASSERT_EQ(check(kVp, std::string("!!ARBvp1.0\nPARAM a = program.env[1];\nPARAM b = program.env[2];\n"
                                     "PARAM cc = program.env[3];\nATTRIB p = vertex.position;\n"
                                     "ATTRIB n = vertex.normal;\nTEMP r;\nMAD result.position, ") +
                             c.sources + ";\nMOV result.color, n;\nEND"),
              0u);
    std::string program = code();
    // The moves stand before the MAD, opcode 4, so the text up to the first "4:" is the inserted
    // part. It is empty when the MAD comes first.
    const std::string moves = program.substr(0, program.find("4:"));
    // Drops the space that separates the last move from the MAD.
    EXPECT_EQ(moves.empty() ? moves : moves.substr(0, moves.size() - 1), c.copies) << program;
    pasmDestroyContext(context);
    context = nullptr;
  }
}

// attrib[0] is declared like position, and attrib[n] above it as n over 2. With option 1,
// vertex.weight gets the same word as attrib[1].
TEST_F(PasmChecksTest, VertexInputsAreDeclaredByTheUsageOfTheirSlot) {
  struct Case {
    const char* attribute;
    uint32_t options, declaration;
  };
  const Case cases[] = {
      {"vertex.position", 0, 0x00000000},     {"vertex.weight", 0, 0x00000001},
      {"vertex.weight", 1, 0x00010002},       {"vertex.normal", 0, 0x00000003},
      {"vertex.color", 0, 0x0000000A},        {"vertex.color.secondary", 0, 0x0001000A},
      {"vertex.fogcoord", 0, 0x0000000B},     {"vertex.texcoord", 0, 0x00000005},
      {"vertex.texcoord[7]", 0, 0x00070005},  {"vertex.attrib[0]", 0, 0x00000000},
      {"vertex.attrib[1]", 0, 0x00010002},    {"vertex.attrib[2]", 0, 0x00020002},
      {"vertex.attrib[15]", 0, 0x000F0002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    ASSERT_EQ(check(kVp, std::string("!!ARBvp1.0\nMOV result.position, ") + c.attribute + ";\nEND", c.options), 0u);
    EXPECT_EQ(words(2, 3), (std::vector<uint32_t>{c.declaration}));
    // Input registers are numbered by what is used, so the one attribute read takes register 0
    // whatever its slot.
    EXPECT_EQ(code(), "1:4.0,1.0 65535");
    pasmDestroyContext(context);
    context = nullptr;
  }
}

// Back colours follow the front ones in type 5 as registers 2 and 3. Point size shares type 4 with
// position but takes register 2, and fog has type 20 to itself.
TEST_F(PasmChecksTest, VertexOutputsAndFragmentInputsTakeTheirRegisterTypes) {
  struct Case {
    uint32_t kind;
    const char* text;
    const char* code;
    uint32_t declaration;
  };
  const Case cases[] = {
      {kVp, "MOV result.position, vertex.position;", "1:4.0,1.0", 0x0},
      {kVp, "MOV result.color.secondary, vertex.position;", "1:5.1,1.0", 0x0},
      {kVp, "MOV result.color.back, vertex.position;", "1:5.2,1.0", 0x0},
      {kVp, "MOV result.color.back.secondary, vertex.position;", "1:5.3,1.0", 0x0},
      {kVp, "MOV result.fogcoord, vertex.position;", "1:20.0,1.0", 0x0},
      {kVp, "MOV result.pointsize, vertex.position;", "1:4.2,1.0", 0x0},
      {kVp, "MOV result.texcoord, vertex.position;", "1:6.0,1.0", 0x0},
      {kVp, "MOV result.texcoord[7], vertex.position;", "1:6.7,1.0", 0x0},
      {kFp, "MOV result.color, fragment.texcoord;", "1:8.0,3.0", 0x00000005},
      {kFp, "MOV result.color, fragment.texcoord[3];", "1:8.0,3.3", 0x00030005},
      {kFp, "MOV result.depth, fragment.texcoord[6];", "1:9.0,3.6", 0x00060005},
      {kFp, "OPTION ARB_draw_buffers;\nMOV result.color[2], fragment.texcoord[1];", "1:8.2,3.1", 0x00010005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(check(c.kind, std::string(c.kind == kVp ? "!!ARBvp1.0\n" : "!!ARBfp1.0\n") + c.text + "\nEND"), 0u);
    EXPECT_EQ(code(), std::string(c.code) + " 65535");
    EXPECT_EQ(words(2, 3), (std::vector<uint32_t>{c.declaration}));
    pasmDestroyContext(context);
    context = nullptr;
  }
}

// Both sorts run against the program order. texture[0] is read second and gets register 1 before
// texture[1], whose index shows in the second byte of value3 (0x0101). The literal of ones gets 3
// before the twos, which are read first.
TEST_F(PasmChecksTest, VertexBindingsSortByTheirArgumentsAndLiteralsByTheirValues) {
  ASSERT_EQ(check(kVp,
                  "!!ARBvp1.0\nTEMP r;\nMOV r, {2, 2, 2, 2};\nADD r, r, state.matrix.texture[1].row[0];\n"
                  "ADD r, r, state.matrix.texture[0].row[0];\nADD r, r, {1, 1, 1, 1};\nMOV result.position, r;\nEND"),
            0u);
  EXPECT_EQ(bindings(), (std::vector<Record>{{1, 1, 0x10A140E2, 0, 0x0001, 0, 0x0001},
                                             {2, 1, 0x10A140E2, 0, 0x0101, 0, 0x0001}}));
  EXPECT_EQ(literals(), (std::vector<std::vector<uint32_t>>{
                            {0, 0x00000000, 0xBF800000, 0x3F800000, 0x3F000000},
                            {3, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
                            {4, 0x40000000, 0x40000000, 0x40000000, 0x40000000}}));
  EXPECT_EQ(code(), "1:0.0,2.4 2:0.0,0.0,2.2 2:0.0,0.0,2.1 2:0.0,0.0,2.3 1:4.0,0.0 65535");
}

// Returns a program without its END, so the caller can append the deciding instruction. Each
// temporary is written once, since an untouched one would take no register and not count towards
// the limit.
std::string temporaries(uint32_t count) {
  std::string text = "!!ARBvp1.0\nPARAM a = program.env[1];\nPARAM b = program.env[2];\n";
  for (uint32_t n = 0; n < count; ++n) text += "TEMP t" + std::to_string(n) + ";\n";
  for (uint32_t n = 0; n < count; ++n) text += "MOV t" + std::to_string(n) + ", vertex.position;\n";
  return text;
}

TEST_F(PasmChecksTest, VertexLimitsOfTemporariesAndConstantRegisters) {
  // 32 temporaries pass; a copy of a conflicting constant is the 33rd.
  EXPECT_EQ(check(kVp, temporaries(32) + "ADD result.position, a, vertex.position;\nEND"), 0u);
  EXPECT_EQ(context->output->temporaries, 32u);
  // The pointer is not cleared because the next check() replaces it at once; the last context is
  // left to TearDown.
  pasmDestroyContext(context);
  EXPECT_EQ(check(kVp, temporaries(32) + "ADD result.position, a, b;\nEND"), 1u);
  EXPECT_EQ(context->parse->errorIndex, 15);
  pasmDestroyContext(context);
  // The read through A0 forces the whole array into registers, 256 + 64 = 320, which is exactly
  // the limit.
  const std::string full =
      "!!ARBvp1.0\nPARAM c[320] = { program.env[0..255], program.local[0..63] };\nADDRESS A0;\n"
      "ARL A0.x, vertex.position.x;\nMOV result.position, c[A0.x];\n";
  EXPECT_EQ(check(kVp, full + "END"), 0u);
  EXPECT_EQ(context->output->constRegisters, 320u);
  EXPECT_EQ(bindings(),
            (std::vector<Record>{{1, 256, 0x51, 0xFF000002, 0, 0, 0}, {257, 64, 0x61, 0x3F000002, 0, 0, 0}}));
  pasmDestroyContext(context);
  // local[100] lies outside local[0..63], so it can't share a register and becomes the 321st.
  EXPECT_EQ(check(kVp, full + "MOV result.color, program.local[100];\nEND"), 1u);
  EXPECT_EQ(context->parse->errorIndex, 14);
}

}  // namespace
}  // namespace zticd
