// The encoder: machine instructions (with the hardware register numbers
// that register assignment would give) become literal 64-bit words field by
// field in both forms; branch offsets and their relocation entries, the
// multi-word samples, the dot-product alignment waits and the issue-group
// bit; and the words, copied out by code output, run on the adapter's
// shader core with the results the instructions mean.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "compiler/encode/sc_code_output.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/encode/sc_encode.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_int_multiply.h"
#include "bridges/opengl/compiler/sc_register_field_double.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

constexpr uint32_t kRegister = 0;
constexpr uint32_t kConstant = 3;
constexpr uint32_t kLiteral = 4;
constexpr uint32_t kNone = 0xFFFFFFFF;

uint32_t fb(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A compile set up by the driver with one function whose code blocks the
// test lays out (block 2 on, each a run of instructions).
class ScEncode : public ::testing::Test {
 protected:
  void open(uint32_t firstToken) {
    ASSERT_EQ(openTestState(host, &state, firstToken), 0);
    std::memset(functions, 0, sizeof functions);
    for (ScFunction& fn : functions) {
      void* memory = nullptr;
      ASSERT_EQ(scAllocMemory(8 * sizeof(ScBlock), &memory, &host.options), 0);
      std::memset(memory, 0, 8 * sizeof(ScBlock));
      fn.blocks = static_cast<ScBlock*>(memory);
      fn.blockCapacity = 8;
      fn.callersHead = fn.calleesHead = -1;
    }
    state.functions = functions;
    state.functionCount = 2;
    opened = true;
  }
  void TearDown() override {
    if (!opened) return;
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
    }
    freeOutputs();
    state.functions = nullptr;
    closeTestState(host, &state);
    opened = false;
  }
  // The code buffer and the relocation table that the host would keep.
  void freeOutputs() {
    void* blocks[] = {host.result.code, state.encode.relocations};
    for (void* b : blocks) scFreeMemory(&b, &host.options);
    host.result.code = nullptr;
    state.encode.relocations = nullptr;
  }
  // Appends an instruction with `word` to block `block` of function 0.
  ScMachineInstr* add(uint32_t word, uint32_t block = 2) {
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    ScMachineInstr* m = cursor;
    m->opcodeWord = word;
    m->functionIndex = 0;
    m->blockIndex = block;
    m->constantPosition = kNone;
    ScFunction& fn = functions[0];
    if (!fn.firstMachine) fn.firstMachine = m;
    fn.lastMachine = m;
    ScBlock& b = fn.blocks[block];
    if (!(b.flags & kScBlockValid)) {
      b.flags = kScBlockValid;
      b.firstMachineInstr = m;
      if (block - 1 > fn.blockCount) fn.blockCount = block - 1;
    }
    b.lastMachineInstr = m;
    return m;
  }
  static void result(ScMachineInstr* m, uint32_t code, uint32_t writeMask = 0) {
    m->result.kind = kRegister;
    m->result.registerCode = code;
    m->result.writeMask = writeMask;
  }
  static void source(ScMachineInstr* m, uint32_t k, uint32_t kind, uint32_t code, uint32_t modifier = 0) {
    m->sources[k].kind = kind;
    m->sources[k].registerCode = code;
    m->sources[k].modifier = modifier;
  }
  ScMachineInstr* add3(uint32_t word, uint32_t r, uint32_t a, uint32_t b, uint32_t c = kNone) {
    ScMachineInstr* m = add(word);
    result(m, r);
    source(m, 0, kRegister, a);
    if (b != kNone) source(m, 1, kRegister, b);
    if (c != kNone) source(m, 2, kRegister, c);
    return m;
  }
  // The end jump (code 0) that closes every program.
  ScMachineInstr* end(uint32_t block = 2) {
    ScMachineInstr* m = add(kScWordEndJump, block);
    source(m, 0, kLiteral, 0);
    return m;
  }
  static uint64_t word(const ScMachineInstr* m) { return m->encoded[0] | uint64_t{m->encoded[1]} << 32; }
  std::vector<uint64_t> words() const {
    std::vector<uint64_t> out;
    for (const ScMachineInstr* m = functions[0].firstMachine; m; m = m->next) out.push_back(word(m));
    return out;
  }
  int32_t encode() { return scEncodeInstructions(&host.options, &state); }

  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[2];
  ScMachineInstr* cursor = nullptr;
  bool opened = false;
};

// ---------------------------------------------------------------------------
// Single words.

TEST_F(ScEncode, AddOfTwoRegistersInScalarForm) {
  open(0xFFFE0300);
  add3(0xC0070800, 5, 1, 2);
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(words()[0], 0x0011028000080A01u);
}

// The result is looked up as the instruction's own value (lookup 0), each
// source as a value it reads (lookup 1).
TEST_F(ScEncode, TheResultAndTheSourcesAreLookedUpAsTheirOwnKind) {
  open(0xFFFE0300);
  add3(0xC0070800, 5, 1, 2);
  registerRefQueries.clear();
  ASSERT_EQ(encode(), 0);
  const std::vector<RegisterRefQuery> asked(registerRefQueries.begin(), registerRefQueries.begin() + 3);
  EXPECT_EQ(asked, (std::vector<RegisterRefQuery>{{0, 5, 0}, {0, 1, 1}, {0, 2, 1}}));
}

TEST_F(ScEncode, MadSourceTwoSpreadsOverBitThirtyOneAndTheHighHalf) {
  open(0xFFFE0300);
  ScMachineInstr* m = add3(0x80070000, 3, 1, 2, 0x55);
  ASSERT_EQ(encode(), 0);
  const uint64_t w = word(m);
  EXPECT_EQ(w >> 31 & 1, 1u);
  EXPECT_EQ(w >> 32 & 0x7F, 0x2Au);
  EXPECT_EQ(w >> 29 & 3, 2u);
  EXPECT_EQ(w, 0x000101AAC0080A01u);
}

// Scalar-form words of a table of instructions, with every field the test
// sets; the register numbers are the hardware's.
TEST_F(ScEncode, ScalarWordsFieldByField) {
  open(0xFFFE0300);
  struct Case {
    const char* what;
    uint64_t expected;
  };
  std::vector<std::pair<ScMachineInstr*, Case>> rows;
  ScMachineInstr* m;
  // mul r9, -r4, |r6| with scalar component 2 and result shift 1
  m = add3(0xD0070801, 9, 4, 6);
  m->sources[0].modifier = 1;
  m->sources[1].modifier = 2;
  m->scalarComponent = 2;
  m->result.shiftScale = 1;
  rows.push_back({m, {"mul with modifiers, component, shift", 0x4091048089081A04u}});
  // mov_sat r2, c7.z: constant register 7 component 2 on source 0
  m = add(0xD003132A);
  result(m, 2);
  source(m, 0, kConstant, 4 * 7 + 2);
  m->result.modifier = 1;
  m->constantPosition = 0;
  rows.push_back({m, {"saturated move of a constant component", 0x0027011540600307u}});
  // rcp r1, r8
  m = add(0xC0031300);
  result(m, 1);
  source(m, 0, kRegister, 8);
  rows.push_back({m, {"reciprocal", 0x0027008000000208u}});
  // setp with condition 5 (bits 31-33), integer flag ignored by 0x818
  m = add3(0xC0070818, 12, 1, 2);
  m->conditionCode = 5;
  rows.push_back({m, {"float compare with a condition", 0x0011060E80080A01u}});
  // iadd r3, r1, r2 << 6-bit immediate 0x2B, signed (flag bit 3)
  m = add3(0x868F0A00, 3, 1, 2);
  m->immediateB = 0x2B;
  m->flags |= 0x8;
  rows.push_back({m, {"integer add with a 6-bit immediate, signed", 0x00150195A0080A01u}});
  // address arithmetic with a 16-bit immediate 0xBEEF
  m = add(0x82431005);
  result(m, 4);
  source(m, 0, kRegister, 3);
  source(m, 1, kLiteral, 0x1BEEF);
  rows.push_back({m, {"16-bit immediate", 0x0021020282FBBE03u}});
  // literal load r20 = 0x3F800000
  m = add(0x80211F80);
  result(m, 20);
  source(m, 0, kLiteral, 0x3F800000);
  rows.push_back({m, {"literal in the low half", 0x003F0A403F800000u}});
  // predicated move under the no-predicate register (7), negated; issue
  // bit; flag bit 20
  m = add(0xD003132A);
  result(m, 6);
  source(m, 0, kRegister, 5);
  m->predicates[kScInstrGuard] = {0x4800, 1, 1};
  m->flags |= 0x10 | 0x100000;
  rows.push_back({m, {"special source, issue bit and bit 28", 0x1E67031510000205u}});
  // the same under special register 3 (resolved kind)
  m = add(0xD003132A);
  result(m, 6);
  source(m, 0, kRegister, 5);
  m->predicates[kScInstrGuard] = {3, 3, 0};
  rows.push_back({m, {"resolved special source", 0x0627031500000205u}});
  // integer compare with condition 4 and the integer variant
  m = add3(0x82870920, 7, 1, 2);
  m->conditionCode = 4;
  m->flags |= 0x8;
  rows.push_back({m, {"integer compare with a condition", 0x0013039220080A01u}});
  // add with result shift 2
  m = add3(0xC0070800, 1, 2, 3);
  m->result.shiftScale = 2;
  rows.push_back({m, {"add with a result shift", 0x0111008000080E02u}});
  // branch with condition 3 and no target: no offset
  m = add(0x81061800);
  m->conditionCode = 3;
  source(m, 0, kLiteral, 0);
  source(m, 1, kLiteral, 0);
  rows.push_back({m, {"conditional flow word", 0x0030000030000000u}});
  // a jump of count 5 with the jump mark: bit 32
  m = add(kScWordEndJump);
  source(m, 0, kLiteral, 5);
  m->flags2 |= 0x10;
  rows.push_back({m, {"marked jump", 0x003E004900000005u}});
  // the wait word continues (flag bit 29): bit 34
  m = add(kScWordWait);
  source(m, 0, kLiteral, 3);
  m->flags |= 0x20000000;
  rows.push_back({m, {"continued wait", 0x003E007C00000003u}});
  // index load: flag bits 21 and 22 into bits 27 and 26
  m = add(kScWordIndexLoad);
  source(m, 0, kRegister, 1);
  source(m, 1, kLiteral, 0x40);
  m->flags |= 0x200000;
  rows.push_back({m, {"index load", 0x0020001E08010201u}});
  // texture-unit load: descriptor bits 12-18 and 0-3 only (+ 25-28)
  m = add(kScWordTextureLoad);
  result(m, 8);
  source(m, 0, kRegister, 16);
  m->textureDescriptor = 0x5 | 0x7 << 12 | 0x3 << 19 | 0x6 << 25;
  rows.push_back({m, {"texture-unit load", 0x2021041A01C01610u}});
  // indexed multi-component move: write mask 0xB in bits 47-48 and 61-62
  m = add(0x82435039);
  result(m, 4, 0xB);
  source(m, 0, kRegister, 3);
  source(m, 1, kLiteral, 0x10);
  m->flags2 |= 0x1000;
  rows.push_back({m, {"indexed move with its write mask", 0x4021821C84004203u}});
  // compare with an immediate and condition 6 (bits 31-33), component 1
  m = add(0x82431020);
  result(m, 5);
  source(m, 0, kRegister, 1);
  source(m, 1, kLiteral, 2);
  m->conditionCode = 6;
  m->scalarComponent = 1;
  rows.push_back({m, {"compare with an immediate", 0x2021029300000A01u}});
  end();
  ASSERT_EQ(encode(), 0);
  for (const auto& [instr, c] : rows) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(word(instr), c.expected) << std::hex << word(instr);
  }
  EXPECT_EQ(state.encode.endJump, static_cast<int32_t>(functions[0].lastMachine->address));  // code 0 only
}

TEST_F(ScEncode, ConstantSelectNamesOnlyTheConstantPosition) {
  open(0xFFFE0300);
  // mad r1, c2.y, r3, c66.w with the constant position on source 2 (no
  // constant bank in scalar form)
  ScMachineInstr* m = add(0x80070000);
  result(m, 1);
  source(m, 0, kConstant, 4 * 2 + 1);
  source(m, 1, kRegister, 3);
  source(m, 2, kConstant, 4 * 66 + 3);
  m->constantPosition = 2;
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(m) >> 20 & 0xF, 12u + 3);
  EXPECT_EQ(word(m), 0x000100A160F80F02u);
}

TEST_F(ScEncode, VectorMoveAboveRegisterSixtyThreeBecomesTheWideCopy) {
  open(0xFFFD0400);
  ASSERT_TRUE(state.modeFlags & kScModeVector);
  ScMachineInstr* wide = add(kScWordMove);
  result(wide, 1, 0xF);
  source(wide, 0, kRegister, 70);
  ScMachineInstr* narrow = add(kScWordMove);
  result(narrow, 1, 0xF);
  source(narrow, 0, kRegister, 63);
  narrow->sources[0].packedSelector = 0x6;  // swizzle slot 6
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(wide->opcodeWord, 0xC003132Bu);
  EXPECT_EQ(word(wide), 0x1E27009580000246u);
  EXPECT_EQ(narrow->opcodeWord, 0xD003132Au);
  EXPECT_EQ(word(narrow), 0x1EA70095000002BFu);
}

TEST_F(ScEncode, VectorFormSelectorsBankAndWriteMask) {
  open(0xFFFD0400);
  // add r2.xz, c65 (slot 5), r7 (slot 9); the constant bank is bits 6-7 of 65
  ScMachineInstr* m = add(0xC0070800);
  result(m, 2, 0x5);
  source(m, 0, kConstant, 65);
  m->sources[0].packedSelector = 5;
  source(m, 1, kRegister, 7);
  m->sources[1].packedSelector = 9;
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(m), 0x4A91210000091F41u) << std::hex << word(m);
  // The bank stays clear under option word C bits 8-9.
  host.options.optionsC = 0x100;
  scEncodeMachineInstr(&host.options, &state, m);
  EXPECT_EQ(word(m), 0x4A91010000091F41u) << std::hex << word(m);
}

TEST_F(ScEncode, ComponentOffsetsMoveWithinTheRegister) {
  open(0xFFFE0300);
  // mad r1, r2, r8 (+3: component 3 of register 2), r0x54 (+1)
  ScMachineInstr* mad = add3(0x80070000, 1, 2, 8, 0x54);
  mad->sources[1].componentOffset = 3;
  mad->sources[2].componentOffset = 1;
  mad->sources[2].modifier = 1;  // negate: bit 28
  // A sample reads source 0 at the component its flags name, then at the
  // component offset: register 12 with offset 2 is component word 14.
  ScMachineInstr* sample = add(0x80131F00);
  result(sample, 20);
  source(sample, 0, kRegister, 12);
  sample->sources[0].componentOffset = 2;
  sample->flags |= 0x40000;
  end();
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(mad), 0x000100AAD0082E02u) << std::hex << word(mad);
  EXPECT_EQ(word(sample) & 0x3FF, 0x20Eu);
}

TEST_F(ScEncode, VectorSourceTwoSlotAndFlowWordsWithoutWriteMask) {
  open(0xFFFD0400);
  ScMachineInstr* mad = add3(0x80070000, 1, 2, 3, 4);
  mad->result.writeMask = 0x1;
  mad->sources[2].packedSelector = 2;
  ScMachineInstr* lit = add(kScWordLiteral);
  result(lit, 5, 0x6);
  source(lit, 0, kLiteral, 0x12345678);
  ScMachineInstr* ret = add(kScWordReturn);
  ret->result.writeMask = 0xF;
  ScMachineInstr* last = end();
  last->result.writeMask = 0xF;
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(mad), 0x020100C240080E02u) << std::hex << word(mad);
  EXPECT_EQ(word(lit), 0x0C3F02C012345678u) << std::hex << word(lit);
  EXPECT_EQ(word(ret) >> 57 & 0xF, 0u);
  EXPECT_EQ(word(last), 0x003E004800000000u);
}

// ---------------------------------------------------------------------------
// Branches and the relocation table.

TEST_F(ScEncode, BranchOffsetsAndTheirRelocationEntries) {
  open(0xFFFE0300);
  ScMachineInstr* jump = end(2);  // a jump of code 0, to block 3
  jump->targetBlock = 3;
  ScMachineInstr* self = add(0x83061A00, 3);
  self->conditionCode = 7;
  self->linkTarget = self;
  self->targetBlock = -1;
  ScMachineInstr* back = add(0x83061A00, 3);
  back->conditionCode = 7;
  back->linkTarget = self;
  back->targetBlock = -1;
  for (ScMachineInstr* m : {self, back}) {
    source(m, 0, kLiteral, 0);
    source(m, 1, kLiteral, 0);
  }
  jump->targetBlock = 3;
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(jump), 0x003E004800000001u);  // whole low half: +1
  EXPECT_EQ(word(self), 0x0034000070000000u);  // offset 0
  EXPECT_EQ(word(back), 0x0035FFFFF0000000u);  // -1: bit 31 and bits 32-48 set
  ASSERT_NE(state.encode.relocations, nullptr);
  ASSERT_EQ(state.encode.relocationCount, 3u);
  const ScBranchRelocation expected[3] = {{0, 0x80000001}, {1, 1}, {2, 1}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(state.encode.relocations[i].branch, expected[i].branch) << i;
    EXPECT_EQ(state.encode.relocations[i].target, expected[i].target) << i;
  }
  EXPECT_EQ(state.encode.endJump, 0);
  EXPECT_EQ(state.encode.firstEndJump, 0);
  EXPECT_EQ(host.bytesOf(state.encode.relocations), 24u);
}

TEST_F(ScEncode, CallsTargetTheCalleeAndRemovedBlocksAreSkipped) {
  open(0xFFFE0300);
  ScMachineInstr* call = add(0x81021C00, 2);
  call->controlKind = kScKindCall;
  call->targetBlock = 1;  // function 1
  source(call, 0, kLiteral, 0);
  ScMachineInstr* skipped = add(0x83061A00, 3);
  skipped->linkTarget = call;
  skipped->targetBlock = -1;
  functions[0].blocks[3].flags |= kScBlockRemoved;
  ScMachineInstr* last = end(4);
  // Function 1's code follows function 0's in the one list.
  ScMachineInstr* callee = add(0xC0031300, 2);
  callee->functionIndex = 1;
  functions[0].blocks[2].lastMachineInstr = call;
  functions[0].lastMachine = last;
  functions[1].firstMachine = functions[1].lastMachine = callee;
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(callee->address, 3u);
  EXPECT_EQ(word(call) >> 31 & 0x3FFFF, 3u);  // offset +3 in bit 31 and bits 32-48
  EXPECT_EQ(word(skipped) >> 31 & 0x3FFFF, 0u);  // left without an offset
  ASSERT_EQ(state.encode.relocationCount, 1u);
  EXPECT_EQ(state.encode.relocations[0].branch, 0u);
  EXPECT_EQ(state.encode.relocations[0].target, 3u);
}

TEST_F(ScEncode, AFailedRelocationTableIsOutOfMemory) {
  open(0xFFFE0300);
  ScMachineInstr* b = add(0x83061A00);
  b->linkTarget = b;
  b->targetBlock = -1;
  host.failAt = host.requests + 1;
  EXPECT_EQ(encode(), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(state.encode.relocations, nullptr);
}

// ---------------------------------------------------------------------------
// Issue groups, dot-product alignment and samples.

TEST_F(ScEncode, ChainBitLinksTheWordsOfADotProductChain) {
  open(0xFFFE0300);
  ScMachineInstr* a = add3(0xF0070802, 10, 1, 2);
  a->flags |= 0x4;
  a->chainLength = 3;
  ScMachineInstr* b = add3(0xF0070802, 11, 3, 4);
  b->flags |= 0x4;
  ScMachineInstr* c = add3(0xC0070800, 12, 10, 11);
  c->flags |= 0x4;
  ScMachineInstr* next = add3(0xC0070800, 13, 12, 12);
  next->flags |= 0x4;
  next->chainLength = 2;  // a new chain: the previous word ends the last one
  ScMachineInstr* tail = add3(0xC0070800, 14, 13, 13);
  tail->flags |= 0x4;
  end();  // not chained: the chain before it ends
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(a) >> 63, 1u);
  EXPECT_EQ(word(b) >> 63, 1u);
  EXPECT_EQ(word(c) >> 63, 0u);
  EXPECT_EQ(word(next) >> 63, 1u);
  EXPECT_EQ(word(tail) >> 63, 0u);
}

TEST_F(ScEncode, DotChainsAreAlignedToGroupsOfFourByWaits) {
  struct Case {
    uint32_t chainLength;
    uint32_t waitBefore;     // count of a wait at address 5, 0 none
    uint32_t inserted;
    uint32_t chainAddress;
    uint32_t waitLeft;
  } cases[] = {{3, 0, 2, 8, 0}, {1, 0, 0, 6, 0}, {2, 0, 2, 8, 0}, {3, 5, 2, 8, 3}, {3, 1, 2, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chainLength * 100 + c.waitBefore);
    TearDown();
    cursor = nullptr;
    open(0xFFFE0300);
    host.options.optionsB |= 0x200000;
    ScMachineInstr* wait = nullptr;
    for (uint32_t i = 0; i < 6; ++i) {
      if (i == 5 && c.waitBefore) {
        wait = add(kScWordWait);
        source(wait, 0, kLiteral, c.waitBefore);
        wait->flags |= 0x20000000;
      } else {
        add3(0xD003132A, i, 1, kNone);
      }
    }
    ScMachineInstr* dot = add3(0xF0070802, 10, 1, 2);
    dot->flags |= 0x4;
    dot->chainLength = c.chainLength;
    end();
    ASSERT_EQ(encode(), 0);
    EXPECT_EQ(dot->address, c.chainAddress);
    uint32_t count = 0;
    for (ScMachineInstr* m = functions[0].firstMachine; m; m = m->next) ++count;
    EXPECT_EQ(count, 8 + c.inserted);
    for (ScMachineInstr* m = dot->prev; m && m->address >= 6; m = m->prev) {
      EXPECT_EQ(m->opcodeWord, kScWordWait);
      EXPECT_EQ(word(m) & 0xFFFFFFFFu, 0u);
      EXPECT_EQ(m->blockIndex, 2u);
      // A continued wait before them passes its mark on to the waits it
      // still covers.
      const bool marked = c.waitBefore && m->address < 6 + (c.waitBefore < c.inserted ? c.waitBefore : c.inserted);
      EXPECT_EQ((m->flags >> 29 & 1) != 0, marked) << m->address;
    }
    if (wait) {
      EXPECT_EQ(wait->sources[0].registerCode, c.waitLeft);
      EXPECT_EQ(wait->encoded[0] & 0xFF, c.waitLeft);
    }
  }
}

TEST_F(ScEncode, ThreeWordSampleCarriesEachSourceZeroInTurn) {
  open(0xFFFE0300);
  ScMachineInstr* a = add3(0xD003132A, 1, 9, kNone);
  ScMachineInstr* b = add3(0xD003132A, 2, 10, kNone);
  ScMachineInstr* s = add(kScWordSampleGradient);
  result(s, 20);
  source(s, 0, kRegister, 12);
  s->textureDescriptor = 3u << 12 | 1u << 19 | 0xFu << 25;
  end();
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(a), 0x603F8A1820C0020Cu) << std::hex << word(a);
  EXPECT_EQ(word(b), 0x603F8A1820C00209u) << std::hex << word(b);
  EXPECT_EQ(word(s), 0x603F8A1820C0020Au) << std::hex << word(s);
  EXPECT_EQ(state.encode.sampleCount, 1u);
  EXPECT_EQ(state.encode.fetchCount, 0u);
  EXPECT_EQ(state.encode.usedUnits[0], 0x8u);
}

TEST_F(ScEncode, TwoWordSamplesAndTheSampleFields) {
  open(0xFFFE0300);
  ScMachineInstr* p = add3(0xD003132A, 1, 9, kNone);
  p->flags |= 0x10;  // keeps its own issue bit
  ScMachineInstr* s = add(0x80131F10);
  result(s, 20);
  source(s, 0, kRegister, 13);  // component 1 of register 3
  s->flags |= 0x10 | 0x20000;   // issue bit; k = 1 from flag bits 16-19
  s->flags2 |= 0x800 | 0x200000;
  s->textureDescriptor = 0x321 | 100u << 12 | 0xAu << 19 | 1u << 23 | 0x5u << 25;
  ScMachineInstr* f = add(kScWordFetch);
  result(f, 24);
  source(f, 0, kRegister, 4);
  f->textureDescriptor = 127u << 12;
  end();
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(p), 0x20FE8A0B590C860Du) << std::hex << word(p);
  EXPECT_EQ(word(s), 0x20BE8A0B590C8609u) << std::hex << word(s);
  EXPECT_EQ(state.encode.sampleCount, 2u);
  EXPECT_EQ(state.encode.fetchCount, 1u);
  EXPECT_EQ(state.encode.usedUnits[3], 0x80000010u);
}

TEST_F(ScEncode, VectorTwoWordSampleMovesTheSlotBitsWithSourceZero) {
  open(0xFFFD0400);
  ScMachineInstr* p = add3(0xD003132A, 1, 9, kNone);
  p->result.writeMask = 0xF;
  p->sources[0].packedSelector = 6;
  ScMachineInstr* s = add(0x80131F10);
  result(s, 3, 0xF);
  source(s, 0, kRegister, 5);
  s->sources[0].packedSelector = 0xD;
  s->flags2 |= 0x800;
  s->textureDescriptor = 2u << 12 | 3u << 19 | 0x9u << 25;  // components x and w
  ScMachineInstr* alone = add(0x80131F10);  // without the mark: one word
  result(alone, 4, 0xF);
  source(alone, 0, kRegister, 6);
  end();
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(word(p), 0x13BF018860800245u) << std::hex << word(p);
  EXPECT_EQ(word(s), 0x12BF018860800289u) << std::hex << word(s);
  EXPECT_EQ(word(alone) & 0x3FF, 0x206u);
  EXPECT_EQ(word(alone) >> 57 & 0xF, 0u);  // the descriptor's components, not the write mask
}

TEST_F(ScEncode, MapEntryLearnsItsWritersAddress) {
  open(0xFFFE0300);
  add3(0xC0031300, 1, 2, kNone);
  ScMachineInstr* writer = add3(0xC0031300, 3, 2, kNone);
  writer->mapEntry = 4;
  writer->mapComponent = 2;
  end();
  ASSERT_EQ(encode(), 0);
  EXPECT_EQ(state.inputMap.entries[4]->component[2].index1, 1);
  EXPECT_EQ(state.inputMap.entries[4]->component[1].index1, -1);
}

TEST_F(ScEncode, OneInstructionVertexProgramsComparePairedMapComponents) {
  struct Case {
    int16_t value;
    bool outputValid;
    bool passThrough;
  } cases[] = {{7, true, true}, {8, true, false}, {8, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value * 10 + c.outputValid);
    TearDown();
    cursor = nullptr;
    open(0xFFFE0300);
    ScMapComponent& in = state.inputMap.entries[3]->component[1];
    ScMapComponent& out = state.outputMap.entries[3]->component[1];
    in.flags |= 1;
    if (c.outputValid) out.flags |= 1;
    in.index0 = 7;
    out.index0 = c.value;
    in.index1 = out.index1 = 0;
    end();
    ASSERT_EQ(encode(), 0);
    EXPECT_EQ((state.modeFlags & 0x2) != 0, c.passThrough);
  }
}

// ---------------------------------------------------------------------------
// The words on the adapter's shader core.

struct Core {
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
  std::vector<uint32_t> constants = std::vector<uint32_t>(ztplat::kShaderRegisterWords, 0);
  ztplat::ShaderFault fault;
  Core() {
    inv->stepLimit = 1u << 12;
    inv->constants = constants.data();
    ztplat::shaderResetPredicates(inv.get());
  }
  // Runs the code output's buffer of `bytes` bytes.
  bool run(const uint64_t* code, uint32_t bytes, uint8_t form) {
    std::vector<uint32_t> flat;
    for (uint32_t i = 0; i < bytes / 8; ++i) {
      flat.push_back(static_cast<uint32_t>(code[i]));
      flat.push_back(static_cast<uint32_t>(code[i] >> 32));
    }
    if (!ztplat::shaderLoadWords(flat.data(), bytes / 8, form, program.get(), &fault)) return false;
    return ztplat::shaderRun(*program, inv.get(), &fault);
  }
};

TEST_F(ScEncode, ScalarWordsRunOnTheShaderCoreWithTheirMeaning) {
  open(0xFFFE0300);
  add3(0xC0070800, 5, 1, 2);                       // r5 = r1 + r2
  add3(0xD0070801, 6, 5, 1)->sources[1].modifier = 1;  // r6 = r5 * -r1
  add3(0x80070000, 7, 1, 2, 3);                    // r7 = r1 * r2 + r3
  ScMachineInstr* lit = add(kScWordLiteral);       // r8 = 0.25
  result(lit, 8);
  source(lit, 0, kLiteral, fb(0.25f));
  add3(0xC0031300, 9, 2, kNone);                   // r9 = 1 / r2
  ScMachineInstr* c = add(0xD003132A);             // r10 = c5.w
  result(c, 10);
  source(c, 0, kConstant, 4 * 5 + 3);
  c->constantPosition = 0;
  add3(0xC0070807, 11, 1, 2)->sources[0].modifier = 1;  // r11 = max(-r1, r2)
  ScMachineInstr* skip = add(0x83061A00, 2);       // always taken, over the next
  skip->conditionCode = 7;
  source(skip, 0, kLiteral, 0);
  source(skip, 1, kLiteral, 0);
  ScMachineInstr* over = add3(0xD003132A, 12, 1, kNone, kNone);  // skipped: r12 stays 0
  over->blockIndex = 3;
  ScBlock& b3 = functions[0].blocks[3];
  b3.flags = kScBlockValid;
  b3.firstMachineInstr = b3.lastMachineInstr = over;
  functions[0].blocks[2].lastMachineInstr = skip;
  ScMachineInstr* last = end(4);
  skip->linkTarget = last;
  skip->targetBlock = -1;
  functions[0].blockCount = 3;
  ASSERT_EQ(encode(), 0);
  ASSERT_EQ(scEmitCode(&state), 0);
  ASSERT_EQ(host.result.codeBytes, 10u * 8);

  Core core;
  core.inv->general[1] = fb(2.5f);
  core.inv->general[2] = fb(4.0f);
  core.inv->general[3] = fb(-1.0f);
  core.constants[4 * 5 + 3] = fb(7.5f);
  ASSERT_TRUE(core.run(host.result.code, host.result.codeBytes, ztplat::kShaderScalar)) << core.fault.text;
  const uint32_t* r = core.inv->general;
  EXPECT_EQ(r[5], fb(6.5f));
  EXPECT_EQ(r[6], fb(-16.25f));
  EXPECT_EQ(r[7], fb(9.0f));
  EXPECT_EQ(r[8], fb(0.25f));
  EXPECT_EQ(r[9], fb(0.25f));
  EXPECT_EQ(r[10], fb(7.5f));
  EXPECT_EQ(r[11], fb(4.0f));
  EXPECT_EQ(r[12], 0u);
  EXPECT_EQ(core.inv->steps, 9u);
}

TEST_F(ScEncode, IntegerWordsRunOnTheShaderCore) {
  open(0xFFFE0300);
  ScMachineInstr* shl = add3(0x868F0A00, 3, 1, 2);  // r3 = r1 + (r2 << 4)
  shl->immediateB = 4;
  ScMachineInstr* imax = add3(0x8287090D, 4, 1, 2);  // r4 = imax(r1, r2), signed
  imax->flags |= 0x8;
  ScMachineInstr* andi = add3(0x828F0B40, 5, 1, 2);  // r5 = r1 & r2
  (void)andi;
  end();
  ASSERT_EQ(encode(), 0);
  ASSERT_EQ(scEmitCode(&state), 0);
  Core core;
  core.inv->general[1] = 0xFFFFFFF0u;  // -16
  core.inv->general[2] = 3;
  ASSERT_TRUE(core.run(host.result.code, host.result.codeBytes, ztplat::kShaderScalar)) << core.fault.text;
  EXPECT_EQ(core.inv->general[3], 0x20u);
  EXPECT_EQ(core.inv->general[4], 3u);
  EXPECT_EQ(core.inv->general[5], 0u);
}

TEST_F(ScEncode, VectorWordsRunOnTheShaderCore) {
  open(0xFFFD0400);
  // r2.xyzw = r1 + r3 (identity slots), r4.xy = r1 * r1
  ScMachineInstr* a = add3(0xC0070800, 2, 1, 3);
  a->result.writeMask = 0xF;
  ScMachineInstr* m = add3(0xD0070801, 4, 1, 1);
  m->result.writeMask = 0x3;
  end();
  ASSERT_EQ(encode(), 0);
  ASSERT_EQ(scEmitCode(&state), 0);
  Core core;
  for (uint32_t c = 0; c < 4; ++c) {
    core.inv->general[4 * 1 + c] = fb(1.0f + c);
    core.inv->general[4 * 3 + c] = fb(10.0f);
  }
  ASSERT_TRUE(core.run(host.result.code, host.result.codeBytes, ztplat::kShaderVector)) << core.fault.text;
  const uint32_t* r = core.inv->general;
  EXPECT_EQ(r[8], fb(11.0f));
  EXPECT_EQ(r[11], fb(14.0f));
  EXPECT_EQ(r[16], fb(1.0f));
  EXPECT_EQ(r[17], fb(4.0f));
  EXPECT_EQ(r[18], 0u);
}

// IMUL and UMUL as the lowering emits them, encoded and run on the core
// against 64-bit products: r0 takes the high words and r1 the low words of
// r2 x r3 in components x and y. The test plays register assignment's part
// only: the compiler's temporaries move to free registers from r16 on.
TEST_F(ScEncode, TheFullProductsOfTheMultiplyLoweringRunOnTheShaderCore) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs = {
      {0, 0},          {1, 0xFFFFFFFF},  {0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 0x80000000}, {0x7FFFFFFF, 0x7FFFFFFF},
      {0x80000000, 0xFFFFFFFF}, {0x7FFFFFFF, 0x80000000}, {0x0000FFFF, 0x0000FFFF}, {0xFFFF0000, 0xFFFF0000},
      {0x00010000, 0x00010000}, {0x0001FFFF, 0xFFFF0001}, {0x12345678, 0x9ABCDEF0}, {0xFFFFFFFD, 7},
      {0x8000FFFF, 0x0000FFFF}, {0xFFFF8000, 0x00008000},
  };
  std::mt19937 random(9404);
  for (int k = 0; k < 1000; ++k) pairs.emplace_back(static_cast<uint32_t>(random()), static_cast<uint32_t>(random()));
  for (const uint32_t id : {166u, 209u}) {
    SCOPED_TRACE(id);
    TearDown();
    cursor = nullptr;
    open(0xFFFF0400);
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    ScMachineInstr* const first = cursor;
    ScInstr i{};
    i.owner = &state;
    i.programKind = 0xFFFF;
    i.opcodeId = id;
    i.operandFlags = 0x19;
    for (uint32_t r = 0; r < 2; ++r) {
      i.result[r].registerNumber = r;
      i.result[r].writeMask = 0x3;
    }
    for (uint32_t k = 0; k < 2; ++k) {
      i.operands[k].registerNumber = 2 + k;
      for (uint32_t c = 0; c < 4; ++c) i.operands[k].selector[c] = c;
    }
    ASSERT_EQ((id == 166 ? scLowerImul : scLowerUmul)(&host.options, &i, &cursor), 1u);
    ScFunction& fn = functions[0];
    for (ScMachineInstr* m = first; m; m = m->next) {
      m->functionIndex = 0;
      m->blockIndex = 2;
      uint32_t* codes[] = {&m->result.registerCode, &m->sources[0].registerCode, &m->sources[1].registerCode,
                           &m->sources[2].registerCode};
      const uint32_t kinds[] = {m->result.kind, m->sources[0].kind, m->sources[1].kind, m->sources[2].kind};
      for (uint32_t k = 0; k < 4; ++k)
        if (kinds[k] == kRegister && *codes[k] >= 16384) *codes[k] = *codes[k] - 16384 + 64;
      if (m == cursor) break;
    }
    cursor->opcodeWord = kScWordEndJump;
    cursor->constantPosition = kNone;
    source(cursor, 0, kLiteral, 0);
    fn.firstMachine = first;
    fn.lastMachine = cursor;
    fn.blocks[2].flags = kScBlockValid;
    fn.blocks[2].firstMachineInstr = first;
    fn.blocks[2].lastMachineInstr = cursor;
    fn.blockCount = 1;
    ASSERT_EQ(encode(), 0);
    ASSERT_EQ(scEmitCode(&state), 0);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
      Core core;
      for (uint32_t c = 0; c < 2; ++c) {
        core.inv->general[8 + c] = pairs[k + c].first;
        core.inv->general[12 + c] = pairs[k + c].second;
      }
      ASSERT_TRUE(core.run(host.result.code, host.result.codeBytes, ztplat::kShaderScalar)) << core.fault.text;
      for (uint32_t c = 0; c < 2; ++c) {
        const auto [a, b] = pairs[k + c];
        const uint64_t product = id == 166 ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b))
                                           : uint64_t{a} * b;
        SCOPED_TRACE(testing::Message() << std::hex << a << " x " << b);
        EXPECT_EQ(core.inv->general[c], static_cast<uint32_t>(product >> 32));
        EXPECT_EQ(core.inv->general[4 + c], static_cast<uint32_t>(product));
      }
    }
  }
}

}  // namespace
}  // namespace zticd
