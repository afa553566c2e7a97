// The input operand rewrite over machine-instruction lists.
#include "compiler/optimise/sc_input_rewrite.h"

#include <gtest/gtest.h>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMove = 0xD003132A, kLiteralLoad = 0x80211F80;
constexpr uint32_t kAdd = 0x80070800;   // two sources, no literal form
constexpr uint32_t kMad = 0x80070000;   // three sources
constexpr uint32_t kShl = 0x8287090A;   // immediate form 0x82431029
constexpr uint32_t kAnd = 0x828F0B40;   // immediate form 0x824B1240
// Temporaries are handed out four codes apart, one code per component, so new registers appear as
// 23044, 23048 and 23052 in the order the pass creates them.
constexpr uint32_t kTemp1 = 0x5A04, kTemp2 = 0x5A08, kTemp3 = 0x5A0C;  // new temporaries, per-component form

using Src = std::tuple<uint32_t, uint32_t, uint32_t>;  // code, kind, modifier
// Comparing the three fields as one tuple catches a rewrite that sets the right register but loses
// its kind or modifier. In these tests kind 0 is a temporary, 3 a constant, 4 a literal, 6 a
// vector literal and 32 a deferred expression.
Src src(const ScMachineInstr* m, uint32_t k) {
  return {m->sources[k].registerCode, m->sources[k].kind, m->sources[k].modifier};
}

// The tests share one order of calls: start() picks the version, instr() appends instructions,
// blocks() builds the blocks, and only then does the pass run on the state. rows() shows opcode
// word, result and source 0, so a change in another slot needs its own src() check.
class ScInputRewrite : public ScMachineListTest {
 protected:
  // Sources fill the slots from 0 upward in list order. The returned pointer is still used after
  // the pass, because the instruction is edited in place while copies and loads are linked in
  // ahead of it.
  ScMachineInstr* instr(uint32_t word, uint32_t result, std::initializer_list<Src> sources) {
    ScMachineInstr* m = append(word, result, 0);
    uint32_t k = 0;
    for (const Src& s : sources) {
      m->sources[k].registerCode = std::get<0>(s);
      m->sources[k].kind = std::get<1>(s);
      m->sources[k].modifier = std::get<2>(s);
      ++k;
    }
    return m;
  }
};

TEST_F(ScInputRewrite, SecondConstantIsCopiedAndTheCopyReusedInItsBlock) {
  start(0xFFFF0300);
  // Reading the same register twice still counts as two constant reads: source 0 stays and source
  // 1 goes to the copy. Modifier 1 stays on the reader and the move has none, so the same copy can
  // serve the next instruction, which reads 40 unmodified.
  ScMachineInstr* a = instr(kMad, 4096, {{40, 3, 0}, {40, 3, 1}, {4100, 0, 0}});
  ScMachineInstr* b = instr(kMad, 4097, {{44, 3, 0}, {40, 3, 0}, {4108, 0, 0}});
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMove, kTemp1, 40}, {kMad, 4096, 40}, {kMad, 4097, 44}}));
  const ScMachineInstr* mv = list()[0];
  EXPECT_EQ(src(mv, 0), (Src{40, 3, 0}));
  // The whole register is copied, so one copy can serve readers that select different components.
  EXPECT_EQ(mv->result.writeMask, 15u);
  EXPECT_EQ(mv->constantPosition, 0u);
  EXPECT_EQ(src(a, 0), (Src{40, 3, 0}));
  EXPECT_EQ(src(a, 1), (Src{kTemp1, 0, 1}));
  EXPECT_EQ(a->constantPosition, 0u);
  EXPECT_EQ(src(b, 0), (Src{44, 3, 0}));
  EXPECT_EQ(src(b, 1), (Src{kTemp1, 0, 0}));
}

TEST_F(ScInputRewrite, ACopyIsNotUsedInAnotherBlock) {
  start(0xFFFF0300);
  instr(kMad, 4096, {{40, 3, 0}, {40, 3, 0}, {4100, 0, 0}});
  ScMachineInstr* b = instr(kMad, 4097, {{40, 3, 0}, {40, 3, 0}, {4108, 0, 0}});
  blocks();
  // The second instruction opens block 3.
  ScBlock& first = block(2);
  ScBlock& second = block(3);
  // blocks() put both instructions in block 2, so block 3 starts as a copy of it and then gets its
  // own bounds and flags. This has to happen before the pass runs, while b->prev is still the
  // first instruction and not a new move.
  second = first;
  first.lastMachineInstr = b->prev;
  second.firstMachineInstr = second.lastMachineInstr = b;
  second.flags = kScBlockValid;
  b->blockIndex = 3;
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  // Constant 40 is moved once per block. A copy remembered past the end of block 2 would give
  // three rows and leave b reading kTemp1.
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                        {kMove, kTemp1, 40}, {kMad, 4096, 40}, {kMove, kTemp2, 40}, {kMad, 4097, 40}}));
  EXPECT_EQ(src(b, 1), (Src{kTemp2, 0, 0}));
}

TEST_F(ScInputRewrite, ConstantsWhereTheInstructionCannotReadThem) {
  struct Case {
    const char* what;
    uint32_t word;
    bool copied;
  } cases[] = {
      {"texture read", 0x80131F10, true},
      {"operation 0x1034", 0x80031034, true},
      {"indexed base", 0x8242903B, true},
      {"component-enable bits", 0x80131000, true},
      {"operation 0x1fa0", 0x80031FA0, true},
      {"word 0x8242103c", 0x8242103C, true},
      {"plain", 0x80031000 | 0x20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0300);
    // The instruction reads a single constant, so the limit on a second one cannot cause the copy;
    // the opcode word has to.
    ScMachineInstr* m = instr(c.word | 0x20000, 4096, {{44, 3, 0}});
    blocks();
    ASSERT_EQ(scRewriteInputOperands(&state), 0);
    EXPECT_EQ(rows().size(), c.copied ? 2u : 1u);
    // kTemp1 is right for each copied case because start() resets the register numbering on every
    // turn of the loop.
    EXPECT_EQ(src(m, 0), c.copied ? (Src{kTemp1, 0, 0}) : (Src{44, 3, 0}));
  }
}

TEST_F(ScInputRewrite, LiteralsTakeImmediateFormsOrAreLoaded) {
  start(0xFFFF0300);
  ScMachineInstr* shl = instr(kShl, 4096, {{4100, 0, 0}, {5, 4, 0}});
  // A shift cannot exchange its operands, so literal 5 in source 0 is loaded, although the same
  // literal in source 1 of the shift above is taken directly.
  ScMachineInstr* shlFirst = instr(kShl, 4097, {{5, 4, 0}, {4100, 0, 0}});
  // AND gives the same result in either order, so the sources are swapped: 4104 goes to source 0
  // and literal 7 to source 1, where the immediate form reads it.
  ScMachineInstr* andFirst = instr(kAnd, 4098, {{7, 4, 0}, {4104, 0, 0}});
  // 0x10000 needs 17 bits and is loaded. The next test shows that 0xFFFF, the largest 16-bit
  // value, still fits.
  ScMachineInstr* big = instr(kAnd, 4099, {{4100, 0, 0}, {0x10000, 4, 0}});
  // Unlike a constant's modifier, which stays on the reader, this literal's modifier goes to the
  // load. The add then reads kTemp3 with modifier 0, so it is not applied twice.
  ScMachineInstr* add = instr(kAdd, 4101, {{4100, 0, 0}, {9, 4, 1}});
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{0x82431029, 4096, 4100},
                                               {kLiteralLoad, kTemp1, 5},
                                               {kShl, 4097, kTemp1},
                                               {0x824B1240, 4098, 4104},
                                               {kLiteralLoad, kTemp2, 0x10000},
                                               {kAnd, 4099, 4100},
                                               {kLiteralLoad, kTemp3, 9},
                                               {kAdd, 4101, 4100}}));
  EXPECT_EQ(src(shl, 1), (Src{5, 4, 0}));
  EXPECT_EQ(src(shlFirst, 1), (Src{4100, 0, 0}));
  EXPECT_EQ(src(andFirst, 1), (Src{7, 4, 0}));
  EXPECT_EQ(src(big, 1), (Src{kTemp2, 0, 0}));
  EXPECT_EQ(src(add, 1), (Src{kTemp3, 0, 0}));
  EXPECT_EQ(src(list()[6], 0), (Src{9, 4, 1}));  // the load keeps the modifier
}

TEST_F(ScInputRewrite, EachRegisterFormHasItsImmediateForm) {
  const uint32_t forms[][2] = {
      {0x8287090A, 0x82431029}, {0x8287090B, 0x8243102A}, {0x8287090C, 0x8243102B}, {0x8287090D, 0x82431032},
      {0x8287090E, 0x82431033}, {0x82870920, 0x82431020}, {0x828F0B00, 0x824B1200}, {0x828F0B40, 0x824B1240},
      {0x828F0B80, 0x824B1280}, {0x828F0BC0, 0x824B12C0}, {0x868F0A00, 0x864B1100}, {0x868F0A80, 0x864B1180},
      {0x8E8F0A40, 0x8E4B1140}, {0x8E8F0AC0, 0x8E4B11C0}, {0x92870904, 0x82431005}, {0x92870906, 0x82431006},
      {0xB28F0910, 0x824B1010}, {0xB28F0918, 0x824B1018}};
  start(0xFFFF0300);
  std::vector<ScMachineInstr*> readers;
  for (const auto& f : forms) readers.push_back(instr(f[0], 4096, {{4100, 0, 0}, {0xFFFF, 4, 0}}));
  // A word with an immediate form outside the table keeps its word; the
  // literal it still cannot read is loaded.
  ScMachineInstr* other = instr(0x80870000, 4097, {{4100, 0, 0}, {0xFFFF, 4, 0}, {4104, 0, 0}});
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  // The converted readers add no rows; the two extra ones are the last instruction and its load.
  ASSERT_EQ(rows().size(), readers.size() + 2);
  for (size_t i = 0; i < readers.size(); ++i) {
    EXPECT_EQ(readers[i]->opcodeWord, forms[i][1]) << std::hex << forms[i][0];
    EXPECT_EQ(src(readers[i], 1), (Src{0xFFFF, 4, 0}));
  }
  EXPECT_EQ(other->opcodeWord, 0x80870000u);
  EXPECT_EQ(src(other, 1), (Src{kTemp1, 0, 0}));
  EXPECT_EQ(other->prev->opcodeWord, kLiteralLoad);
}

TEST_F(ScInputRewrite, LiteralsTheWordCannotTake) {
  start(0xFFFF0300);
  // The indexed load takes literals, but not in source 0.
  ScMachineInstr* load = instr(0x82435039, 4096, {{3, 4, 0}, {4100, 0, 0}});
  ScMachineInstr* index = instr(0x82435039, 4097, {{4100, 0, 0}, {3, 4, 0}});
  // A two-source word leaves what lies in its third slot alone.
  ScMachineInstr* add = instr(kAdd, 4098, {{4100, 0, 0}, {4104, 0, 0}, {6, 4, 0}});
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  // The sources are not exchanged, although this word takes a literal in source 1: literal 3 is
  // loaded and 4100 stays in its slot.
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                        {kLiteralLoad, kTemp1, 3}, {0x82435039, 4096, kTemp1}, {0x82435039, 4097, 4100}, {kAdd, 4098, 4100}}));
  EXPECT_EQ(src(load, 1), (Src{4100, 0, 0}));
  EXPECT_EQ(src(index, 1), (Src{3, 4, 0}));
  EXPECT_EQ(src(add, 2), (Src{6, 4, 0}));
}

TEST_F(ScInputRewrite, WholeRegisterFlowCopiesEveryConstant) {
  start(0x00020040);
  // The copies expected below belong to the vector mode, so the test stops if the version does not
  // select it.
  ASSERT_TRUE(state.modeFlags & kScModeVector);
  struct Case {
    uint32_t field;
    bool copied;
  } cases[] = {{0x1800, true}, {0x1D00, true}, {0x1D01, false}, {0x17FF, false}};
  std::vector<ScMachineInstr*> readers;
  // The fields probe both ends of a range: 0x1800 and 0x1D00 are copied, while 0x17FF and 0x1D01,
  // one step outside, keep their constant.
  for (const Case& c : cases) readers.push_back(instr(0x80020000 | c.field, 4096, {{44, 3, 0}}));
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  for (size_t i = 0; i < readers.size(); ++i) {
    SCOPED_TRACE(cases[i].field);
    EXPECT_EQ(readers[i]->sources[0].kind, cases[i].copied ? 0u : 3u);
  }
}

TEST_F(ScInputRewrite, VectorLiteralsAndDeferredExpressionsLoadEachWrittenComponent) {
  start(0xFFFF0300);
  ScMachineInstr* v = instr(kAdd, 4096, {{4100, 0, 0}, {0, 6, 0}});
  // Mask 0x5 writes components 0 and 2, so only those words are loaded. The higher comes first:
  // 0x33 with mask 0x4, then 0x11 with mask 0x1, both into the same temporary.
  v->result.writeMask = 0x5;
  v->sources[1].words[0] = 0x11;
  v->sources[1].words[2] = 0x33;
  ScMachineInstr* d = instr(kAdd, 4097, {{4100, 0, 0}, {12, 32, 0}});
  d->result.writeMask = 0x2;
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kLiteralLoad, kTemp1, 0x33},
                                               {kLiteralLoad, kTemp1, 0x11},
                                               {kAdd, 4096, 4100},
                                               {kLiteralLoad, kTemp2, 12},
                                               {kAdd, 4097, 4100}}));
  const auto l = list();
  EXPECT_EQ(l[0]->result.writeMask, 0x4u);
  EXPECT_EQ(l[1]->result.writeMask, 0x1u);
  EXPECT_EQ(l[0]->sources[0].kind, 4u);
  EXPECT_EQ(l[3]->sources[0].kind, 32u);
  // Mask 0x2 is component 1, so the load selects component 1 of expression 12. The source keeps
  // kind 32, whereas the pieces of a vector literal become kind 4.
  EXPECT_EQ(l[3]->sources[0].selector[0], 1u);
  EXPECT_EQ(l[3]->result.writeMask, 0x2u);
  EXPECT_EQ(src(v, 1), (Src{kTemp1, 0, 0}));
  EXPECT_EQ(src(d, 1), (Src{kTemp2, 0, 0}));
}

TEST_F(ScInputRewrite, UnconditionalFlowReadsItsSourcesAsTemporaries) {
  start(0xFFFF0300);
  ScMachineInstr* jump = instr(0x83061A00 | 0x60000, 0, {{44, 3, 0}, {3, 4, 0}});
  // Code 7 makes the jump unconditional. Its constant and its literal both get kind 0 with their
  // codes unchanged, and no move or load is added for them.
  jump->conditionCode = 7;
  ScMachineInstr* single = instr(0x83061A00 | 0x60000, 0, {{44, 3, 0}, {4100, 0, 0}});
  single->conditionCode = 7;
  ScMachineInstr* cond = instr(0x83061A00 | 0x60000, 0, {{4100, 0, 0}, {3, 4, 0}});
  // A conditional jump gets the ordinary treatment: its literal is loaded into kTemp1, and that
  // load is the fourth row.
  cond->conditionCode = 2;
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  EXPECT_EQ(src(jump, 0), (Src{44, 0, 0}));
  EXPECT_EQ(src(jump, 1), (Src{3, 0, 0}));
  EXPECT_EQ(src(single, 0), (Src{44, 3, 0}));  // a single constant may stay
  EXPECT_EQ(rows().size(), 4u);
  EXPECT_EQ(src(cond, 1), (Src{kTemp1, 0, 0}));
}

TEST_F(ScInputRewrite, CopiesGoBeforeTheGroupHead) {
  start(0xFFFF0300);
  ScMachineInstr* head = instr(kAdd, 4096, {{4100, 0, 0}, {4104, 0, 0}});
  head->flags |= 0x4;
  head->groupLeadCount = 1;
  // Only this member needs the literal, but a load directly before it would separate it from the
  // head, so the load goes ahead of the whole group.
  ScMachineInstr* member = instr(kAdd, 4097, {{4100, 0, 0}, {2, 4, 0}});
  member->flags |= 0x4;
  blocks();
  ASSERT_EQ(scRewriteInputOperands(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kLiteralLoad, kTemp1, 2}, {kAdd, 4096, 4100}, {kAdd, 4097, 4100}}));
  // The block has to start at the load, or a walk from the old head would miss it.
  EXPECT_EQ(block(2).firstMachineInstr, list()[0]);
}

}  // namespace
}  // namespace zticd
