// Copy propagation over machine-instruction lists: the block pass, the
// pass over a program of several blocks with the copies that hold at each
// block's entry, and the table kept for the output registers.
#include "compiler/optimise/sc_copy_propagation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/ir/sc_blocks.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// The chain case shows that both kMov and kCopy count as copies, since a kCopy's result is
// replaced by its source in later readers. Rows compare these words whole, so a changed opcode bit
// fails a test as well.
constexpr uint32_t kMov = 0xD003132A, kCopy = 0x8003102F, kAdd = 0xC0070800, kMul = 0xD0070801;
constexpr uint32_t kTex = 0x80131F10, kDot3 = 0xC0070804;

// {opcode, result, source 0, source 1}
using Row4 = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

// The tests append instructions with op, then either let the base's blocks() split the list or lay
// out blocks and edges by hand with closeBlock and edge where the flow between blocks matters.
class ScCopyPropagation : public ScMachineListTest {
 protected:
  // The returned pointer lets a test adjust modifiers, masks or selectors before the blocks are
  // made and the pass runs. Source 1 is written even for a MOV, as code 0, so rows of one-source
  // instructions compare predictably.
  ScMachineInstr* op(uint32_t word, uint32_t result, uint32_t s0, uint32_t s1 = 0, uint32_t k0 = 0,
                     uint32_t k1 = 0) {
    ScMachineInstr* m = append(word, result, s0);
    m->sources[1].registerCode = s1;
    m->sources[0].kind = k0;
    m->sources[1].kind = k1;
    return m;
  }
  // Only register codes are collected, not kinds, modifiers or selectors. A test that cares
  // whether the operand's kind moved along with its code has to check that separately.
  std::vector<Row4> rows4() const {
    std::vector<Row4> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode,
                       m->sources[1].registerCode);
    return out;
  }
  // Blocks 2 .. 1 + count, made by hand: each gets the instructions
  // appended since the previous call.
  ScMachineInstr* blockStart = nullptr;
  // Neither this count nor blockStart is reset by start(), so a test that builds more than one
  // hand-made program clears both before its first closeBlock of each round.
  uint32_t handBlocks = 0;
  // Each call needs at least one instruction appended since the last one. Otherwise the new block
  // has a null first instruction while its last one still belongs to the block before.
  void closeBlock() {
    ScFunction& fn = state.functions[0];
    const uint32_t b = kScFirstCodeBlock + handBlocks++;
    ScBlock& blk = fn.blocks[b];
    scInitBlock(&blk);
    blk.flags |= kScBlockValid;
    // A null blockStart marks the first block, which begins at the function's first instruction.
    // Later blocks begin right after the last instruction of the block before.
    ScMachineInstr* first = blockStart ? blockStart->next : fn.firstMachine;
    blk.firstMachineInstr = first;
    blk.lastMachineInstr = cursor;
    // The walk includes cursor and stops there, so each instruction from first to the block's end
    // gets the block's number.
    for (ScMachineInstr* m = first; m; m = m == cursor ? nullptr : m->next) m->blockIndex = b;
    blockStart = cursor;
    // The count covers the hand-made code blocks only. Blocks 0 and 1, which the tests use as the
    // program's entry and exit in their edges, are not in it.
    fn.blockCount = handBlocks;
  }
  // A block with two successors needs a different slot for each. Block 2 of the diamond, for
  // example, reaches block 3 through slot 0 and block 4 through slot 1.
  void edge(int32_t from, int32_t to, uint32_t slot = 0) { scAddSuccessor(0, &state, from, to, slot); }
};

TEST_F(ScCopyPropagation, ReadersInOneBlockReadTheCopiedRegister) {
  // Traced for the chain: 0x104 is first made to read 0x200 instead of 0x100, so the MUL that
  // reads 0x104 ends at 0x200 too, while its source 0x500, which has no copy, stays. The two write
  // cases differ in which side of the copy is overwritten; either ends it, because the two
  // registers may then hold different values.
  struct Case {
    const char* what;
    std::vector<Row4> before;
    std::vector<uint32_t> sourceKinds;  // source 0 kind per row
    std::vector<Row4> after;
  } cases[] = {
      {"a copy stands for its source",
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x300, 0x100, 0x100}},
       {0, 0},
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x300, 0x200, 0x200}}},
      {"chains collapse",
       {{kMov, 0x100, 0x200, 0}, {kCopy, 0x104, 0x100, 0}, {kMul, 0x300, 0x104, 0x500}},
       {0, 0, 0},
       {{kMov, 0x100, 0x200, 0}, {kCopy, 0x104, 0x200, 0}, {kMul, 0x300, 0x200, 0x500}}},
      {"a write to the source ends the copy",
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x200, 0x600, 0x600}, {kAdd, 0x300, 0x100, 0x100}},
       {0, 0, 0},
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x200, 0x600, 0x600}, {kAdd, 0x300, 0x100, 0x100}}},
      {"a write to the copy ends it",
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x100, 0x600, 0x600}, {kAdd, 0x300, 0x100, 0x100}},
       {0, 0, 0},
       {{kMov, 0x100, 0x200, 0}, {kAdd, 0x100, 0x600, 0x600}, {kAdd, 0x300, 0x100, 0x100}}},
      {"a copy of itself goes",
       {{kMov, 0x100, 0x100, 0}, {kAdd, 0x300, 0x100, 0x100}},
       {0, 0},
       {{kAdd, 0x300, 0x100, 0x100}}},
      {"a constant slot is never propagated",
       {{kMov, 0x100, 0x20, 0}, {kAdd, 0x300, 0x100, 0x100}},
       {3, 0},
       {{kMov, 0x100, 0x20, 0}, {kAdd, 0x300, 0x100, 0x100}}},
      {"a literal is",
       {{kMov, 0x100, 0x3F800000, 0}, {kAdd, 0x300, 0x100, 0x104}},
       {4, 0},
       {{kMov, 0x100, 0x3F800000, 0}, {kAdd, 0x300, 0x3F800000, 0x104}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    for (size_t i = 0; i < c.before.size(); ++i) {
      const auto& [w, r, s0, s1] = c.before[i];
      op(w, r, s0, s1, c.sourceKinds[i]);
    }
    blocks();
    uint32_t changed = 0;
    ASSERT_EQ(scPropagateCopies(&state, &changed), 0);
    EXPECT_EQ(rows4(), c.after);
    // The out value is a flag, not a tally: the chain case rewrites two instructions and still
    // expects 1. Removing a self-copy alters the list but no reader, so that case expects 0.
    EXPECT_EQ(changed, c.after != c.before && c.what != std::string("a copy of itself goes") ? 1u : 0u);
    // The literal's kind has to travel with its code. With kind 0 left in place, 0x3F800000 would
    // be taken as a register number.
    if (c.sourceKinds[0] == 4) EXPECT_EQ(list()[1]->sources[0].kind, 4u);
  }
}

TEST_F(ScCopyPropagation, AReaderOfSeveralComponentsNeedsACopyOfEach) {
  // The extra fields count components beyond the first, so 1 covers 0x100 and 0x101. In the second
  // case only 0x100 has a copy, and replacing the operand would make the reader take its y from
  // 0x201, which was not copied. In the last case 0x100 to 0x102 come from 0x202 to 0x204, so a
  // reader of two components gets 0x202 and 0x203.
  struct Case {
    const char* what;
    uint32_t copyExtra, readerExtra, copySource;
    bool rewritten;
  } cases[] = {
      {"xy copied, xy read", 1, 1, 0x200, true},
      {"x copied, xy read", 0, 1, 0x200, false},
      {"xyz copied from z onwards, xy read", 2, 1, 0x202, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    op(kMov, 0x100, c.copySource)->scalarComponent = c.copyExtra;
    op(kAdd, 0x300, 0x100, 0x400)->scalarComponent = c.readerExtra;
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(list()[1]->sources[0].registerCode, c.rewritten ? c.copySource : 0x100u);
  }
}

// Scalar form: an input component is read in its own lane, so a reader
// that already reads another input in that lane keeps the copy.
TEST_F(ScCopyPropagation, AReaderKeepsACopyOfAnInputWhoseLaneItAlreadyReads) {
  struct Case {
    uint32_t other;     // the reader's source 1
    // The low two bits of an input code give its lane. 0x3F2A14 and 0x3F2A04 are both in lane 0,
    // so the copy stays; 0x3F2A05 is in lane 1, so it goes through. 0x200 also ends in 0 but is no
    // input and does not compete for the lane.
    uint32_t expected;  // its source 0 afterwards
  } cases[] = {{0x3F2A04, 0x100}, {0x3F2A05, 0x3F2A14}, {0x200, 0x3F2A14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    start();
    op(kMov, 0x100, 0x3F2A14);  // input 5 x
    ScMachineInstr* reader = op(kAdd, 0x300, 0x100, c.other);
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(reader->sources[0].registerCode, c.expected);
  }
}

TEST_F(ScCopyPropagation, TextureReadsKeepACopyOfTheSecondFile) {
  // The same copy is offered to both words, so the ADD shows that a kind 2 source can be
  // propagated and that it is the texture word alone that holds it back here. The kind is checked
  // with the code, as both must change together.
  for (const uint32_t word : {kTex, kAdd}) {
    SCOPED_TRACE(word);
    start();
    op(kMov, 0x100, 0x8, 0, 2);
    ScMachineInstr* reader = op(word, 0x300, 0x100, 0x100);
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(reader->sources[0].registerCode, word == kTex ? 0x100u : 0x8u);
    EXPECT_EQ(reader->sources[0].kind, word == kTex ? 0u : 2u);
  }
}

// The program's copies: the second MOV of r0.xy into r1.xy matches the
// first one's x and adds nothing, not even y.
TEST_F(ScCopyPropagation, ASecondIdenticalCopyAddsNothingInScalarForm) {
  start();
  op(kMov, 0x100, 0x200)->scalarComponent = 1;
  op(kAdd, 0x101, 0x600, 0x600);
  op(kMov, 0x100, 0x200)->scalarComponent = 1;
  op(kMov, 0x108, 0x204);
  blocks();
  ASSERT_EQ(scCollectProgramCopies(&state), 0);
  ScOptimiserTables* t = scOptimiserTables(&state);
  // Three records for three MOVs of five components in all: 0x100 and 0x101 from the first, 0x108
  // from the last. The lookups below return the record's index, which is also its bit in gen and
  // kill, so 7 is bits 0, 1 and 2.
  ASSERT_EQ(t->programTable.count, 3u);
  EXPECT_EQ(scFindProgramCopy(&state, 0x100, 0, 0x200, 0, 0, 0), 0);
  EXPECT_EQ(scFindProgramCopy(&state, 0x101, 0, 0x201, 0, 0, 0), 1);
  EXPECT_EQ(scFindProgramCopy(&state, 0x108, 0, 0x204, 0, 0, 0), 2);
  // The block kills the first y and makes both components again: gen
  // holds all three, kill nothing of them.
  const ScCopyFlow& flow = t->flows[0][kScFirstCodeBlock];
  EXPECT_EQ(flow.gen[0], 7u);
  EXPECT_EQ(flow.kill[0], 0u);
}

TEST_F(ScCopyPropagation, GuardedAndSaturatedMovesAreNoCopies) {
  // Each shape makes the MOV something other than a plain transfer of the value. A guarded one,
  // for example, may not write at all, so 0x100 could still hold its older value and a reader of
  // 0x200 would get the wrong one.
  struct Case {
    const char* what;
    void (*shape)(ScMachineInstr*);
  } cases[] = {
      {"guarded", [](ScMachineInstr* m) { m->predicates[3] = {0x4000, 1, 0}; }},
      {"saturated", [](ScMachineInstr* m) { m->result.modifier = 1; }},
      {"negated source", [](ScMachineInstr* m) { m->sources[0].modifier = 1; }},
      {"shifted result", [](ScMachineInstr* m) { m->result.shiftScale = 1; }},
      {"multi-part member", [](ScMachineInstr* m) { m->flags |= 0x4; }},
      {"component-enable form", [](ScMachineInstr* m) { m->flags |= 0x100000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    c.shape(op(kMov, 0x100, 0x200));
    ScMachineInstr* reader = op(kAdd, 0x300, 0x100, 0x100);
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(reader->sources[0].registerCode, 0x100u);
  }
}

// Block 2 copies r0 into r1 and branches to 3 or 4, which join in 5 where
// r1 is read. A write to r0 in block 4 keeps the read in 5.
TEST_F(ScCopyPropagation, CopiesCrossBlocksWhereEveryPathKeepsThem) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed);
    start();
    // Without this reset the second round would start its first block from an instruction of the
    // first round's list and number its blocks from 6, which the edges below do not name.
    blockStart = nullptr;
    handBlocks = 0;
    op(kMov, 0x100, 0x200);
    closeBlock();
    ScMachineInstr* inThree = op(kAdd, 0x300, 0x100, 0x100);
    closeBlock();
    // Both rounds have an ADD here so that the programs differ only in the register written. 0x310
    // touches neither side of the copy.
    op(kAdd, killed ? 0x200 : 0x310, 0x600, 0x600);
    closeBlock();
    ScMachineInstr* joined = op(kMul, 0x320, 0x100, 0x104);
    closeBlock();
    // Blocks made by hand bypass blocks(), so the function's last instruction is set here, after
    // the final closeBlock.
    state.functions[0].lastMachine = cursor;
    edge(0, 2);
    edge(2, 3, 0);
    edge(2, 4, 1);
    edge(3, 5);
    edge(4, 5);
    edge(5, 1);
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    // Block 3 is entered from block 2 alone, so the write in block 4 cannot reach it and its
    // reader is rewritten in both rounds. Block 5 needs the copy on both incoming edges.
    EXPECT_EQ(inThree->sources[0].registerCode, 0x200u);
    EXPECT_EQ(joined->sources[0].registerCode, killed ? 0x100u : 0x200u);
    EXPECT_EQ(joined->sources[1].registerCode, 0x104u);
  }
}

// A loop: block 3 reads r1 and loops back to itself; a write to r0 at the
// loop's end keeps the read, since the copy does not hold on the back edge.
TEST_F(ScCopyPropagation, ALoopThatChangesTheSourceKeepsItsReader) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed);
    start();
    blockStart = nullptr;
    handBlocks = 0;
    op(kMov, 0x100, 0x200);
    closeBlock();
    ScMachineInstr* body = op(kAdd, 0x300, 0x100, 0x100);
    // The write comes after the read in the same block, so the first pass through the loop would
    // still be correct with r0. Only the copies arriving over the back edge from block 3 to itself
    // rule the rewrite out.
    op(kAdd, killed ? 0x200 : 0x310, 0x300, 0x300);
    closeBlock();
    state.functions[0].lastMachine = cursor;
    edge(0, 2);
    edge(2, 3);
    edge(3, 3, 1);
    edge(3, 1);
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(body->sources[0].registerCode, killed ? 0x100u : 0x200u);
  }
}

TEST_F(ScCopyPropagation, TheKeptTableHoldsTheCopiesAtTheProgramsEnd) {
  start();
  blockStart = nullptr;
  handBlocks = 0;
  op(kMov, 0x3F3A00, 0x3F2A14);  // output 0 x from input 5 x
  op(kMov, 0x3F3A04, 0x200);
  closeBlock();
  op(kAdd, 0x200, 0x600, 0x600);  // ends the second
  closeBlock();
  state.functions[0].lastMachine = cursor;
  edge(0, 2);
  edge(2, 3);
  edge(3, 1);
  // This option bit makes the pass keep its block table after it returns. The run without the bit
  // further down has to release it, leaving the retained flag at 0 and the records null.
  host.options.optionsA = 0x20;
  ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
  ScOptimiserTables* t = scOptimiserTables(&state);
  ASSERT_EQ(t->blockTableRetained, 1u);
  // The first copy reads an input that nothing writes, so it holds at the end. The second read
  // 0x200, which block 3 overwrites, so the lookup gives -1 for no copy.
  EXPECT_NE(scFindCopyForRegister(&state, 0x3F3A00, 15, 0), -1);
  EXPECT_EQ(scFindCopyForRegister(&state, 0x3F3A04, 15, 0), -1);
  host.options.optionsA = 0;
  ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
  EXPECT_EQ(t->blockTableRetained, 0u);
  EXPECT_EQ(t->blockTable.records, nullptr);
}

TEST_F(ScCopyPropagation, VectorFormComposesSelectorsAndKeepsTwoInputBanksApart) {
  // The composed selector is the copy's selector at the index the reader selects: the reader's {0,
  // 0, 1, 1} through {1, 2, 3, 0} gives {1, 1, 2, 2}. Inputs 5 and 1 share a bank, so the copy in
  // 0x10 stays; inputs 5 and 2 do not, so the reader takes input 5 directly.
  struct Case {
    const char* what;
    uint32_t copySource;
    uint8_t copySelectors[4];
    uint32_t readerOther;     // the reader's source-1 register
    uint8_t readSelectors[4];
    uint32_t expectRegister;
    uint8_t expectSelectors[4];
  } cases[] = {
      {"swizzles compose", 0x20, {1, 2, 3, 0}, 0x30, {0, 0, 1, 1}, 0x20, {1, 1, 2, 2}},
      {"two reads of one input bank", 0x3F2A05, {0, 1, 2, 3}, 0x3F2A01, {0, 1, 2, 3}, 0x10, {0, 1, 2, 3}},
      {"inputs of two banks", 0x3F2A05, {0, 1, 2, 3}, 0x3F2A02, {0, 1, 2, 3}, 0x3F2A05, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This argument selects the vector form, where a register code names a whole register and the
    // write mask and selectors pick components. The assertion guards against running the cases in
    // scalar form.
    start(0x00020040);
    ASSERT_NE(state.modeFlags & kScModeVector, 0u);
    ScMachineInstr* copy = op(kMov, 0x10, c.copySource);
    copy->result.writeMask = 15;
    std::memcpy(copy->sources[0].selector, c.copySelectors, 4);
    ScMachineInstr* reader = op(kAdd, 0x40, 0x10, c.readerOther);
    reader->result.writeMask = 15;
    std::memcpy(reader->sources[0].selector, c.readSelectors, 4);
    for (uint8_t k = 0; k < 4; ++k) reader->sources[1].selector[k] = k;
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(reader->sources[0].registerCode, c.expectRegister);
    EXPECT_EQ(std::vector<uint8_t>(reader->sources[0].selector, reader->sources[0].selector + 4),
              std::vector<uint8_t>(c.expectSelectors, c.expectSelectors + 4));
  }
}

// In vector form a MOV of a register onto itself goes only when every
// written component selects itself.
TEST_F(ScCopyPropagation, VectorFormDropsASelfCopyOnlyUnderIdentitySelectors) {
  // Only selectors of written components count. Mask 2 writes y alone, so {3, 1, 0, 0} is an
  // identity because entry 1 is 1, while {3, 0, 2, 3} moves x into y and has to stay.
  struct Case {
    uint32_t mask;
    uint8_t selectors[4];
    bool removed;
  } cases[] = {{15, {0, 1, 2, 3}, true}, {15, {1, 0, 2, 3}, false}, {2, {3, 1, 0, 0}, true}, {2, {3, 0, 2, 3}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    start(0x00020040);
    ScMachineInstr* self = op(kMov, 0x10, 0x10);
    self->result.writeMask = c.mask;
    std::memcpy(self->sources[0].selector, c.selectors, 4);
    ScMachineInstr* reader = op(kAdd, 0x40, 0x10, 0x30);
    reader->result.writeMask = 15;
    blocks();
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    EXPECT_EQ(list().size(), c.removed ? 1u : 2u);
    EXPECT_EQ(list().back(), reader);
  }
}

TEST_F(ScCopyPropagation, VectorFormNeedsOneCopyOfEverySelectedComponent) {
  start(0x00020040);
  ScMachineInstr* copy = op(kMov, 0x10, 0x20);
  copy->result.writeMask = 3;  // xy only
  for (uint8_t k = 0; k < 4; ++k) copy->sources[0].selector[k] = k;
  ScMachineInstr* xy = op(kAdd, 0x40, 0x10, 0x30);
  xy->result.writeMask = 3;
  // The write mask of 1 does not limit what this word reads. Judging the sources by the mask, as
  // for the ADD, would find x copied and wrongly let z come from 0x20.
  ScMachineInstr* xyz = op(kDot3, 0x41, 0x10, 0x30);
  xyz->result.writeMask = 1;
  for (ScMachineInstr* m : {xy, xyz})
    for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = m->sources[1].selector[k] = k;
  blocks();
  ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
  EXPECT_EQ(xy->sources[0].registerCode, 0x20u);
  EXPECT_EQ(xyz->sources[0].registerCode, 0x10u);  // a dot product of three reads z too
}

TEST_F(ScCopyPropagation, OutOfMemoryEndsThePass) {
  start();
  op(kMov, 0x100, 0x200);
  op(kAdd, 0x300, 0x100, 0x100);
  blocks();
  // The request after this point fails. It is armed after blocks(), so that the failure falls
  // inside the pass and not while the program is being built.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scPropagateCopies(&state, nullptr), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
}

}  // namespace
}  // namespace zticd
