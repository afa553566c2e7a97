// The instruction representation: register-code spaces, the reset of a
// machine instruction, operand comparison, and the list operations that keep
// block and function boundaries, branch links and use counts consistent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_ir.h"
#include "compiler/ir/sc_ir_lists.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// The expected codes follow from a base plus an offset. Input map register 48, component 3 gives
// 0x3F2A00 + 48 * 4 + 3 = 0x3F2AC3, and the output map counts the same way from 0x3F3A00. For
// arrays the first argument picks the layout: with true, array 1, register 5 gives 0x3F4A00 + 64 +
// 5, and the component 3 leaves no trace in the code; with false it gives 0x3F4A00 + 256 + 5 * 4 +
// 2.
TEST(ScRegisterCodes, SpacesStartWhereTheMapsAndArraysLie) {
  EXPECT_EQ(scInputMapCode(0, 0), 0x3F2A00u);
  EXPECT_EQ(scInputMapCode(48, 3), 0x3F2AC3u);
  EXPECT_EQ(scOutputMapCode(0, 1), 0x3F3A01u);
  EXPECT_EQ(scOutputMapCode(31, 3), 0x3F3A7Fu);
  EXPECT_EQ(scIndexableArrayCode(true, 1, 5, 3), 0x3F4A45u);   // 64 codes per array
  EXPECT_EQ(scIndexableArrayCode(false, 1, 5, 2), 0x3F4B16u);  // 256 per array, 4 per register
  struct Case {
    uint32_t code;
    bool temp, input, output, array;
  } cases[] = {
      {0, true, false, false, false},        {4096, true, false, false, false},
      {0x3F29FF, true, false, false, false}, {0x3F2A00, false, true, false, false},
      {0x3F2DFF, false, true, false, false}, {0x3F2E00, false, false, false, false},
      {0x3F3A00, false, false, true, false}, {0x3F3DFF, false, false, true, false},
      {0x3F3E00, false, false, false, false}, {0x3F4A00, false, false, false, true},
  };
  // The codes sit on the edges of the spaces: 0x3F29FF is still a temp and 0x3F2A00 already an
  // input. Both maps span 0x400 codes, so 0x3F2E00 and 0x3F3E00, one past each end, must answer
  // false to all four predicates.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(scIsTempCode(c.code), c.temp);
    EXPECT_EQ(scIsInputMapCode(c.code), c.input);
    EXPECT_EQ(scIsOutputMapCode(c.code), c.output);
    EXPECT_EQ(scIsIndexableArrayCode(c.code), c.array);
  }
}

// Each case changes one field of a copy, so a wrong answer points at that field. The rows form
// three groups: fields that only the exact comparison sees, flag bit 3, which neither sees, and
// fields that make both comparisons fail.
TEST(ScOperands, SameOperandIgnoresRelativeKindAndImmediatesExactDoesNot) {
  ScOperand base{};
  // An identity selector gives the selector case something to change: it sets selector[1] from 1
  // to 0, which on a zeroed base would leave the operand equal.
  for (uint32_t i = 0; i < 4; ++i) base.selector[i] = i;
  base.registerNumber = 7;
  base.registerType = 2;
  struct Case {
    const char* what;
    void (*change)(ScOperand&);
    uint32_t same, exact;
  } cases[] = {
      {"relative kind", [](ScOperand& o) { o.relativeKind = 3; }, 1, 0},
      {"immediate", [](ScOperand& o) { o.immediate[2] = 0x3F800000; }, 1, 0},
      {"lowering hints", [](ScOperand& o) { o.loweringHints = 1; }, 1, 0},
      {"operand flag bit 1", [](ScOperand& o) { o.flags = 0x2; }, 1, 0},
      {"operand flag bit 3", [](ScOperand& o) { o.flags = 0x8; }, 1, 1},
      {"selector", [](ScOperand& o) { o.selector[1] = 0; }, 0, 0},
      {"modifier", [](ScOperand& o) { o.modifier = 1; }, 0, 0},
      {"first index", [](ScOperand& o) { o.firstIndex = 1; }, 0, 0},
      {"register number", [](ScOperand& o) { o.registerNumber = 8; }, 0, 0},
      {"register type", [](ScOperand& o) { o.registerType = 3; }, 0, 0},
      {"word before the flags", [](ScOperand& o) { o.word = 1; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScOperand other = base;
    c.change(other);
    EXPECT_EQ(scSameOperand(&base, &other), c.same);
    EXPECT_EQ(scSameOperandExact(&base, &other), c.exact);
  }
  EXPECT_EQ(scSameOperandExact(&base, &base), 1u);
}

// The 0xAB fill tells three outcomes apart: a field that still reads 0xABABABAB was left alone,
// while 0, 1, -1 or null was written by the reset. A field added to the structure has to fall into
// one of these groups.
TEST(ScMachineInstrReset, KeepsContentAndResetsAnalysisFields) {
  ScMachineInstr m;
  std::memset(&m, 0xAB, sizeof m);
  scResetMachineInstr(&m);
  // The flag words are reset bit by bit, not as a whole. In flags the low byte goes from 0xAB to
  // 0x23, so bits 3 and 7 are cleared and the other set bits stay. A bit that is already 0 in the
  // fill cannot show that it was cleared. In flags2 bit 18 was 0 in the fill and is set
  // afterwards, so there the reset also writes a one.
  EXPECT_EQ(m.flags, 0x012B8023u);
  EXPECT_EQ(m.flags2, 0xABAD2902u);
  EXPECT_EQ(m.opcodeWord, 0xABABABABu);
  EXPECT_EQ(m.conditionCode, 0xABABABABu);
  EXPECT_EQ(m.textureDescriptor, 0xABABABABu);
  EXPECT_EQ(m.result.registerCode, 0xABABABABu);
  EXPECT_EQ(m.functionIndex, 0xABABABABu);
  EXPECT_EQ(m.keep5[6], 0xABABABABu);
  EXPECT_EQ(m.schedulingNumber, -1);
  EXPECT_EQ(m.targetBlock, -1);
  EXPECT_EQ(m.mapEntry, -1);
  EXPECT_EQ(m.mapComponent, -1);
  EXPECT_EQ(m.groupWord, -1);
  EXPECT_EQ(m.minus6, -1);
  EXPECT_EQ(m.useCount, 0u);
  // The fields are joined with OR, so a single one left at the fill pattern makes the result
  // nonzero; a failure does not tell which one it was.
  EXPECT_EQ(m.immediateA | m.immediateB | m.controlKind | m.scalarComponent | m.chainLength, 0u);
  EXPECT_EQ(m.encoded[0] | m.encoded[1] | m.loopChain[3] | m.flags3 | m.spillSlotTag | m.elementSelect | m.zero6[5] | m.textureDepth | m.zero7[1], 0u);
  EXPECT_EQ(m.constantPosition, 1u);
  EXPECT_EQ(m.linkTarget, nullptr);
  EXPECT_EQ(m.partner, nullptr);
  EXPECT_EQ(m.resourceChain, nullptr);
  EXPECT_EQ(m.breakTarget, nullptr);
  EXPECT_EQ(m.linkedGroup, nullptr);
  // 0xAB ends in binary 1011 and 0xA8 in 1000, so the reset clears the two low bits of each
  // predicate's flags and leaves the rest.
  for (const ScPredicateRef& p : m.predicates) EXPECT_EQ(p.flags, 0xABABABA8u);
  for (const ScMachineOperand& o : m.sources) {
    EXPECT_EQ(o.registerCode, 0xABABABABu);
    EXPECT_EQ(o.packedSelector, 0xABABABABu);
    EXPECT_EQ(o.afterSelector | o.componentOffset | o.specialRead | o.cleared[0] | o.cleared[2], 0u);
    EXPECT_EQ(o.valueIndex[0], -1);
    EXPECT_EQ(o.indices[3], -1);
  }
}

// The source is all ones and the target's flags start at zero, so the resulting words are exactly
// the bits that are carried over: 2 to 4, 16 and 20 to 22 of flags, and bit 7 of flags2. The
// target's pool index, use count and links describe its own place in a list, so they must survive
// the copy.
TEST(ScMachineInstrCopy, CopiesContentAndTheNamedFlagBits) {
  ScMachineInstr t{}, s;
  std::memset(&s, 0xFF, sizeof s);
  t.poolIndex = 3;
  t.useCount = 2;
  scCopyMachineInstr(&t, &s);
  EXPECT_EQ(t.flags, 0x0071001Cu);
  EXPECT_EQ(t.flags2, 0x80u);
  EXPECT_EQ(t.opcodeWord, 0xFFFFFFFFu);
  EXPECT_EQ(t.sources[2].indices[3], -1);
  EXPECT_EQ(t.dependantCount, 0xFFFFFFFFu);
  EXPECT_EQ(t.poolIndex, 3u);
  EXPECT_EQ(t.useCount, 2u);
  EXPECT_EQ(t.linkTarget, nullptr);
  EXPECT_EQ(t.next, nullptr);
}

// A flow word counts as never taken when its low part lies in 0x1800 to 0x1BFF and its condition
// is 0; the high bits do not matter, as 0x83061A00 shows. The call then answers -1. One step
// outside the range, or with condition 7, the count of 3 drops to 2 and that new count is
// returned. A null instruction also gives -1.
TEST(ScUseCount, NeverTakenFlowWordsAreNotCounted) {
  struct Case {
    uint32_t opcodeWord, condition;
    int32_t result;
  } cases[] = {
      {0x1800, 0, -1}, {0x1BFF, 0, -1}, {0x83061A00, 0, -1},
      {0x17FF, 0, 2},  {0x1C00, 0, 2},  {0x1800, 7, 2},
  };
  for (const Case& c : cases) {
    ScMachineInstr m{};
    m.opcodeWord = c.opcodeWord;
    m.conditionCode = c.condition;
    m.useCount = 3;
    EXPECT_EQ(scDecrementUseCount(&m), c.result) << std::hex << c.opcodeWord;
  }
  EXPECT_EQ(scDecrementUseCount(nullptr), -1);
}

// A compile set up by the driver, with functions and blocks laid out by the
// test in place of the block-building pass.
class ScLists : public ::testing::Test {
 protected:
  // The state points straight at the fixture's arrays, so the tests can set block fields and have
  // the list operations see them. A head of -1 stands for an empty call list and must be set after
  // the memset, because 0 is a valid edge index.
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
    std::memset(functions, 0, sizeof functions);
    std::memset(blocks, 0, sizeof blocks);
    for (uint32_t f = 0; f < 2; ++f) {
      functions[f].blocks = blocks[f];
      functions[f].blockCount = 8;
      functions[f].callersHead = functions[f].calleesHead = -1;
      for (ScBlock& b : blocks[f]) {
        b.flags = kScBlockValid;
        b.successors[0] = b.successors[1] = -1;
        // Filling with 0xFF bytes makes each 32-bit entry -1, the end mark, so a block starts with
        // no predecessors and a test writes only the entries it needs.
        std::memset(b.predecessors, 0xFF, sizeof b.predecessors);
      }
    }
    state.functions = functions;
    state.functionCount = 2;
  }
  void TearDown() override {
    state.functions = nullptr;  // not a host block here
    closeTestState(host, &state);
  }
  // n machine instructions appended to function f's list, all in block b.
  std::vector<ScMachineInstr*> appendToBlock(uint32_t f, uint32_t b, uint32_t n) {
    // Insertion starts at the function's last instruction, so blocks lie in the list in the order
    // in which they were appended, whatever their numbers. The first and last pointers of block
    // and function are kept here by hand. Appending to a block again after another one was
    // appended would leave its instructions apart in the list.
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = functions[f].lastMachine;
    for (uint32_t i = 0; i < n; ++i) {
      // This uses EXPECT because the fatal ASSERT form of gtest returns without a value and does
      // not compile in a function that returns one.
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->functionIndex = f;
      cursor->blockIndex = b;
      out.push_back(cursor);
      if (!functions[f].firstMachine) functions[f].firstMachine = cursor;
      functions[f].lastMachine = cursor;
      if (!blocks[f][b].firstMachineInstr) blocks[f][b].firstMachineInstr = cursor;
      blocks[f][b].lastMachineInstr = cursor;
    }
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[2];
  ScBlock blocks[2][8];
};

// The last argument of the insertion chooses the side, 1 for before the cursor and 0 for after it,
// and the cursor then moves to the new instruction. The three insertions therefore give the order
// b, c, a, while the pool indices 0, 1, 2 follow the order of creation.
TEST_F(ScLists, NewInstructionsCarryPoolIndexKindAndOwnerAndTakeTheVectorFlag) {
  ScInstr* cursor = nullptr;
  ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
  ScInstr* a = cursor;
  EXPECT_EQ(a->poolIndex, 0u);
  EXPECT_EQ(a->programKind, 0xFFFFu);
  EXPECT_EQ(a->owner, &state);
  EXPECT_EQ(a->customDataLength, -1);
  EXPECT_EQ(a->instrFlags, 0u);
  // Bit 0 of modeFlags is read when an instruction is made: b gets instrFlags 0x2, while a, made
  // earlier, keeps 0.
  state.modeFlags |= 0x1;
  ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 1), 0);  // before a
  ScInstr* b = cursor;
  EXPECT_EQ(b->poolIndex, 1u);
  EXPECT_EQ(b->instrFlags, 0x2u);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);  // after b
  ScInstr* c = cursor;
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->prev, c);
  EXPECT_EQ(state.firstInstr, b);
  EXPECT_EQ(state.lastInstr, a);
  // Unlinking returns the instruction that followed, here a, and joins the two neighbours. The
  // unlinked c stays usable as the target of the copy below.
  EXPECT_EQ(scUnlinkInstr(c), a);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  // A copy takes the content, not the links, function and pool index.
  a->opcodeId = 66;
  a->operands[10].registerNumber = 9;
  a->customDataClass = 3;
  a->functionIndex = 1;
  scCopyInstrContent(c, a);
  EXPECT_EQ(c->opcodeId, 66u);
  EXPECT_EQ(c->operands[10].registerNumber, 9u);
  EXPECT_EQ(c->customDataClass, 3u);
  EXPECT_EQ(c->instrFlags, 0u);  // a's vector bit is clear
  EXPECT_EQ(c->poolIndex, 2u);
  EXPECT_EQ(c->functionIndex, 0u);
  EXPECT_EQ(c->next, nullptr);
}

// Whatever jumps to a block must enter it at its first instruction, so an insertion in front of
// that one has to take over the incoming links and the whole use count of 3. Otherwise the jumps
// would skip the new instruction.
TEST_F(ScLists, InsertingBeforeABlocksFirstMovesEveryJumpAndTheUseCount) {
  // Blocks 2, 3 and 4 end in jumps to block 5's first instruction.
  std::vector<ScMachineInstr*> jumps;
  for (uint32_t b = 2; b <= 4; ++b) {
    jumps.push_back(appendToBlock(0, b, 1)[0]);
    blocks[0][b].controlKind = 1;
  }
  std::vector<ScMachineInstr*> target = appendToBlock(0, 5, 2);
  ScMachineInstr* old = target[0];
  for (ScMachineInstr* j : jumps) j->linkTarget = old;
  old->useCount = 3;
  blocks[0][5].predecessors[0] = 2;
  blocks[0][5].predecessors[1] = 3;
  blocks[0][5].predecessors[2] = 4;
  ScMachineInstr* cursor = old;
  ASSERT_EQ(scInsertMachineInstrInBlock(&state, &cursor, 1), 0);
  ScMachineInstr* fresh = cursor;
  EXPECT_EQ(blocks[0][5].firstMachineInstr, fresh);
  EXPECT_EQ(fresh->useCount, 3u);
  EXPECT_EQ(old->useCount, 0u);
  for (ScMachineInstr* j : jumps) EXPECT_EQ(j->linkTarget, fresh);
  EXPECT_EQ(fresh->next, old);
  // The list runs on across block borders: the instruction in front of block 5 is the jump that
  // ends block 4.
  EXPECT_EQ(fresh->prev, jumps[2]);
  EXPECT_EQ(fresh->blockIndex, 5u);
  // Before an instruction that is not first in its block: links stay.
  cursor = target[1];
  target[1]->useCount = 1;
  ASSERT_EQ(scInsertMachineInstrInBlock(&state, &cursor, 1), 0);
  EXPECT_EQ(blocks[0][5].firstMachineInstr, fresh);
  EXPECT_EQ(target[1]->useCount, 1u);
  EXPECT_EQ(cursor->useCount, 0u);
  for (ScMachineInstr* j : jumps) EXPECT_EQ(j->linkTarget, fresh);
  // After the block's and function's last: both move on.
  cursor = target[1];
  ASSERT_EQ(scInsertMachineInstrInBlock(&state, &cursor, 0), 0);
  EXPECT_EQ(blocks[0][5].lastMachineInstr, cursor);
  EXPECT_EQ(functions[0].lastMachine, cursor);
  EXPECT_EQ(cursor->schedulingNumber, -1);  // new instructions are reset
  EXPECT_EQ(cursor->constantPosition, 1u);
}

TEST_F(ScLists, InsertingBeforeAFirstReadsAtMost128Predecessors) {
  ScMachineInstr* outside = appendToBlock(0, 6, 1)[0];
  blocks[0][6].controlKind = 1;
  ScMachineInstr* old = appendToBlock(0, 5, 1)[0];
  outside->linkTarget = old;
  for (int32_t& p : blocks[0][5].predecessors) p = 7;  // a full list of a block without a jump
  // The list has no end mark now, so only its length can stop the scan. Reading one entry too far
  // would find 6, a block whose jump does lead to the old first instruction, and would move that
  // link. The unchanged link at the end proves the limit.
  blocks[0][5].postDominators.words[0] = 6;                     // the word behind the list
  ScMachineInstr* cursor = old;
  ASSERT_EQ(scInsertMachineInstrInBlock(&state, &cursor, 1), 0);
  EXPECT_EQ(blocks[0][5].firstMachineInstr, cursor);
  EXPECT_EQ(outside->linkTarget, old);
}

TEST_F(ScLists, RemovingABlocksOnlyInstructionEmptiesItAndRaisesTheFlag) {
  appendToBlock(0, 2, 1);
  ScMachineInstr* only = appendToBlock(0, 3, 1)[0];
  appendToBlock(0, 4, 1);
  // The bit is cleared first so that the check below sees this very removal set it. A removal that
  // leaves the block with instructions does not raise it, as the test of last instructions checks.
  state.workspace->flags &= ~0x2u;
  scRemoveMachineInstr(0, only, &state, 3);
  EXPECT_EQ(blocks[0][3].firstMachineInstr, nullptr);
  EXPECT_EQ(blocks[0][3].lastMachineInstr, nullptr);
  EXPECT_EQ(state.workspace->flags & 0x2u, 0x2u);
  EXPECT_EQ(blocks[0][2].lastMachineInstr->next, blocks[0][4].firstMachineInstr);
}

// The links to a removed instruction have to move to its successor, together with its use count.
// The scan cursor moves as well, since a pass that continued from it would otherwise stand on an
// instruction that is no longer in the list. The call returns the instruction in front of the
// removed one.
TEST_F(ScLists, RemovingABranchTargetMovesTheBranchesToTheNextInstruction) {
  ScMachineInstr* jump = appendToBlock(0, 2, 1)[0];
  blocks[0][2].controlKind = 1;
  std::vector<ScMachineInstr*> body = appendToBlock(0, 3, 2);
  // A break in a later block whose loop ends in front of body[0]: every
  // block build links it to its break target again.
  ScMachineInstr* leave = appendToBlock(0, 4, 1)[0];
  leave->controlKind = 10;
  // Block 4 is not entered among block 3's predecessors, so this break cannot be found through
  // that list and needs a way of its own.
  leave->breakTarget = body[0];
  jump->linkTarget = body[0];
  body[0]->useCount = 2;
  blocks[0][3].predecessors[0] = 2;
  state.scanCursor = body[0];
  EXPECT_EQ(scRemoveMachineInstr(0, body[0], &state, 3), jump);
  EXPECT_EQ(jump->linkTarget, body[1]);
  EXPECT_EQ(leave->breakTarget, body[1]);
  EXPECT_EQ(body[1]->useCount, 2u);
  EXPECT_EQ(blocks[0][3].firstMachineInstr, body[1]);
  EXPECT_EQ(state.scanCursor, body[1]);
  EXPECT_EQ(jump->next, body[1]);
}

// After the removal sub[1] is all that is left of the subroutine, and its kind decides what
// happens: 15, 16 and 17 neutralise the calls, while the neighbours 14 and 18 leave them as they
// are.
TEST_F(ScLists, ASubroutineLeftWithItsReturnTurnsItsCallsIntoNeverTakenJumps) {
  struct Case {
    uint32_t lastKind;
    bool neutralised;
  } cases[] = {{14, false}, {15, true}, {16, true}, {17, true}, {18, false}};
  // One edge serves all the cases. It records that block 2 of function 0 calls function 1, and the
  // loop resets the instruction pointers but not the heads of the call lists.
  ASSERT_GE(scAddBlockEdge(&state, 0, 1, 2, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastKind);
    for (ScFunction& f : functions) f.firstMachine = f.lastMachine = nullptr;
    for (auto& fb : blocks)
      for (ScBlock& b : fb) b.firstMachineInstr = b.lastMachineInstr = nullptr;
    ScMachineInstr* call = appendToBlock(0, 2, 1)[0];
    call->opcodeWord = 0x12345678;
    call->conditionCode = 7;
    call->controlKind = 3;
    blocks[0][2].controlKind = 3;
    std::vector<ScMachineInstr*> sub = appendToBlock(1, 2, 2);
    sub[1]->controlKind = c.lastKind;
    call->linkTarget = sub[0];
    scRemoveMachineInstr(1, sub[0], &state, 2);
    EXPECT_EQ(functions[1].firstMachine, sub[1]);
    if (c.neutralised) {
      // The low part 0x1A00 lies in the range 0x1800 to 0x1BFF, which together with condition 0
      // makes a never-taken flow word. The call stays in the list but no longer leads anywhere:
      // its link, target block and kind are cleared, and so is the kind of its block.
      EXPECT_EQ(call->opcodeWord, 0x83061A00u);
      EXPECT_EQ(call->conditionCode, 0u);
      EXPECT_EQ(call->controlKind, 0u);
      EXPECT_EQ(call->linkTarget, nullptr);
      EXPECT_EQ(call->targetBlock, -1);
      EXPECT_EQ(blocks[0][2].controlKind, 0u);
    } else {
      EXPECT_EQ(call->opcodeWord, 0x12345678u);
      EXPECT_EQ(call->linkTarget, sub[0]);
      EXPECT_EQ(blocks[0][2].controlKind, 3u);
    }
  }
}

TEST_F(ScLists, RemovingALastInstructionMovesTheBlockAndFunctionEnds) {
  std::vector<ScMachineInstr*> a = appendToBlock(0, 2, 3);
  EXPECT_EQ(scRemoveMachineInstr(0, a[2], &state, 2), a[1]);
  EXPECT_EQ(blocks[0][2].firstMachineInstr, a[0]);
  EXPECT_EQ(blocks[0][2].lastMachineInstr, a[1]);
  EXPECT_EQ(functions[0].lastMachine, a[1]);
  EXPECT_EQ(a[1]->next, nullptr);
  // The function's first instruction has nothing in front of it, so the removal returns null; a
  // caller that walks on from the result must handle that.
  EXPECT_EQ(scRemoveMachineInstr(0, a[0], &state, 2), nullptr);
  EXPECT_EQ(blocks[0][2].firstMachineInstr, a[1]);
  EXPECT_EQ(functions[0].firstMachine, a[1]);
  EXPECT_EQ(state.workspace->flags & 0x2u, 0u);
  // Removing a jump gives back one use of its target, not of a never-taken one.
  std::vector<ScMachineInstr*> b = appendToBlock(0, 3, 2);
  b[0]->linkTarget = b[1];
  b[1]->useCount = 2;
  b[1]->conditionCode = 7;
  scRemoveMachineInstr(0, b[0], &state, 3);
  EXPECT_EQ(b[1]->useCount, 1u);
  ScMachineInstr* never = appendToBlock(0, 3, 1)[0];
  never->opcodeWord = 0x83061A00;
  never->linkTarget = b[1];
  scRemoveMachineInstr(0, never, &state, 3);
  EXPECT_EQ(b[1]->useCount, 1u);
}

// Each call takes two records. The first call uses record 0 in the caller's list of callees and
// record 1 in the callee's list of callers, and the latter index is returned; the second call uses
// 2 and 3. New records go in at the head, so record 3 points on to 1 and record 2 to 0.
TEST_F(ScLists, CallEdgesGoAtTheHeadsOfBothListsAndTheTableGrows) {
  const int32_t first = scAddBlockEdge(&state, 0, 1, 4, 77);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(state.workspace->callEdgeCapacity, 8u);  // function count x 4
  EXPECT_EQ(host.bytesOf(state.workspace->callEdges), 8u * 20);
  const int32_t second = scAddBlockEdge(&state, 0, 1, 6, 78);
  EXPECT_EQ(second, 3);
  const ScCallEdge* e = state.workspace->callEdges;
  EXPECT_EQ(functions[1].callersHead, 3);
  EXPECT_EQ(e[3].otherFunction, 0u);
  EXPECT_EQ(e[3].callBlock, 6);
  EXPECT_EQ(e[3].previousCallBlock, 78);
  EXPECT_EQ(e[3].next, 1);
  EXPECT_EQ(e[1].next, -1);
  EXPECT_EQ(functions[0].calleesHead, 2);
  EXPECT_EQ(e[2].otherFunction, 1u);
  EXPECT_EQ(e[2].next, 0);
  // Records 4 to 7 fill the capacity of 8, and record 8 forces it to double to 16.
  for (int32_t i = 4; i < 9; ++i) ASSERT_EQ(scNewCallEdge(&state), i);
  EXPECT_EQ(state.workspace->callEdgeCapacity, 16u);
  // The next host request is set to fail before records 9 to 15 are taken. They fit the grown
  // table and need no request, so the failure strikes at record 16, which is reported as -1.
  host.failAt = host.requests + 1;
  for (int32_t i = 9; i < 16; ++i) ASSERT_EQ(scNewCallEdge(&state), i);
  EXPECT_EQ(scNewCallEdge(&state), -1);
}

// Both jumps lead to the same instruction, but block 3 stands behind the -1 in the list. Its link
// staying put shows that the scan ends at the mark and does not look through the remaining
// entries.
TEST_F(ScLists, RedirectionReadsPredecessorsUpToTheEndMark) {
  ScMachineInstr* listed = appendToBlock(0, 2, 1)[0];
  ScMachineInstr* behind = appendToBlock(0, 3, 1)[0];
  ScMachineInstr* from = appendToBlock(0, 4, 1)[0];
  ScMachineInstr* to = appendToBlock(0, 4, 1)[0];
  listed->linkTarget = behind->linkTarget = from;
  blocks[0][4].predecessors[0] = 2;
  blocks[0][4].predecessors[1] = -1;
  blocks[0][4].predecessors[2] = 3;  // behind the end mark
  scRedirectBlockRefs(&state, 0, 4, from, to);
  EXPECT_EQ(listed->linkTarget, to);
  EXPECT_EQ(behind->linkTarget, from);
}

TEST_F(ScLists, BoundaryMovesRedirectionFirstInstructionAndDistance) {
  std::vector<ScMachineInstr*> a = appendToBlock(0, 2, 3);
  std::vector<ScMachineInstr*> b = appendToBlock(0, 3, 1);
  // The distance is asked with the later instruction first: a[2] is two steps behind a[0]. With
  // the arguments in the opposite order the second is not found, and the answer is -1.
  EXPECT_EQ(scCountBetweenInstrs(&state, a[2], a[0]), 2);
  EXPECT_EQ(scCountBetweenInstrs(&state, a[0], a[1]), -1);
  // Moving block 2's first behind block 3's last.
  scReplaceBlockBoundary(&state, 0, a[0], &blocks[0][2], &blocks[0][3], b[0]);
  EXPECT_EQ(blocks[0][2].firstMachineInstr, a[1]);
  EXPECT_EQ(blocks[0][3].lastMachineInstr, a[0]);
  EXPECT_EQ(functions[0].firstMachine, a[1]);
  EXPECT_EQ(b[0]->next, a[0]);
  EXPECT_EQ(a[1]->prev, nullptr);
  // A reference of kind 10 at the end of a code block follows a redirect.
  b[0]->controlKind = 10;
  std::vector<ScMachineInstr*> c = appendToBlock(0, 4, 1);
  c[0]->controlKind = 10;
  c[0]->linkTarget = a[1];
  a[1]->useCount = 1;
  // Block 2 has no predecessors entered, so the reference in block 4 is not reached through that
  // list. The use count moves with the link, and since a[1] was first in both block and function,
  // both now begin with a[2]. The return value is the old target.
  EXPECT_EQ(scRedirectBlockRefs(&state, 0, 2, a[1], a[2]), a[1]);
  EXPECT_EQ(c[0]->linkTarget, a[2]);
  EXPECT_EQ(a[2]->useCount, 1u);
  EXPECT_EQ(a[1]->useCount, 0u);
  EXPECT_EQ(blocks[0][2].firstMachineInstr, a[2]);
  EXPECT_EQ(functions[0].firstMachine, a[2]);
  scReplaceFirstInstr(&state, a[2], b[0]);
  EXPECT_EQ(functions[0].firstMachine, b[0]);
  EXPECT_EQ(blocks[0][2].firstMachineInstr, b[0]);
}

// A jump that is redirected into another block also needs its target block changed and its own
// block entered among the new target's predecessors. Here block 2 is placed behind the existing
// entry 5.
TEST_F(ScLists, RedirectingAcrossBlocksAddsThePredecessorOnce) {
  ScMachineInstr* jump = appendToBlock(0, 2, 1)[0];
  ScMachineInstr* from = appendToBlock(0, 3, 1)[0];
  ScMachineInstr* to = appendToBlock(0, 4, 1)[0];
  jump->linkTarget = from;
  jump->targetBlock = 3;
  blocks[0][3].predecessors[0] = 2;
  blocks[0][4].predecessors[0] = 5;
  scRedirectBlockRefs(&state, 0, 3, from, to);
  EXPECT_EQ(jump->linkTarget, to);
  EXPECT_EQ(jump->targetBlock, 4);
  EXPECT_EQ(blocks[0][4].predecessors[0], 5);
  EXPECT_EQ(blocks[0][4].predecessors[1], 2);
  EXPECT_EQ(blocks[0][4].predecessors[2], -1);
  // Setting the link back repeats the redirect while block 4 already lists block 2, so a second
  // entry would show up in slot 2.
  jump->linkTarget = from;
  scRedirectBlockRefs(&state, 0, 3, from, to);
  EXPECT_EQ(blocks[0][4].predecessors[2], -1);
  // A full list of 128 takes no more.
  for (int32_t& p : blocks[0][4].predecessors) p = 6;
  // A -1 here would look like a free slot to a search that runs past the 128 entries, and block 2
  // would be written over this word. The jump itself is still redirected when the list is full.
  blocks[0][4].postDominators.words[0] = -1;  // the word behind the list
  jump->linkTarget = from;
  scRedirectBlockRefs(&state, 0, 3, from, to);
  EXPECT_EQ(jump->linkTarget, to);
  EXPECT_EQ(blocks[0][4].predecessors[127], 6);
  EXPECT_EQ(blocks[0][4].postDominators.words[0], -1);
}

}  // namespace
}  // namespace zticd
