// Constant re-association within a block: chains of adds, multiplies and
// and/or gathered into trees, constant leaves brought together by operand
// exchange, and the instruction holding two constants folded into its
// readers; instruction lists before and after.
#include "compiler/optimise/sc_reassociate.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/optimise/sc_rewrite_options.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// expectList compares the whole opcode word, so a pass that changes a single bit of it fails. kMad
// is the one word here whose third source is compared as well.
constexpr uint32_t kAdd = 0xC0070800, kMul = 0xD0070801, kMad = 0x80070000, kAnd = 0x828F0B40, kOr = 0x828F0B80;
constexpr uint32_t kMul16 = 0x92870904;
// Used in expected rows as the code of a source of kind 3. The pass may take a new slot or one
// that already holds the value, so the test fixes the bits in the slot and not its number. Rows
// that name a slot directly, such as {0, 3, 0}, also check that the existing slot was found.
constexpr uint32_t kFolded = 0xFFFF;  // a constant slot the fold chose; its value is checked

// One source operand. Kind 0 reads the register `code`; kind 3 reads a constant, and `code` is
// then the slot number and not the value. Modifier 1 negates the operand and 2 takes its absolute
// value.
struct Src {
  uint32_t code, kind, modifier;
};
// One instruction, used as input and as expectation. Shift amounts, guards, flags and extra
// components have no field here, so tests that need them set them on the instructions after
// program(), and expectList does not compare them.
struct Row {
  uint32_t word, result;
  Src s0, s1, s2;
};

// The cases call start() first, then constant() for the slots they need, then program(), then the
// code under test, and at last expectList(). Constants have to be in place before the pass runs,
// since folding reads the slot values.
class ScReassociate : public ScMachineListTest {
 protected:
  // Defines a slot in two steps: it is marked and then given its raw bits, for instance 0x40400000
  // for 3.0. A slot that was not defined this way keeps an instruction reading it from folding,
  // which one test shows with slot 9.
  void constant(uint32_t slot, uint32_t value) {
    scMarkConstantSlot(slot, &state);
    scSetConstantSlotValue(slot, &state, value);
  }
  // Appends the rows in order and then builds the blocks. append() is given source 0's register
  // alone, so the loop writes code, kind and modifier of all three sources; unused ones get the
  // zeros of `none`.
  void program(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      ScMachineInstr* m = append(r.word, r.result, r.s0.code);
      const Src* s[3] = {&r.s0, &r.s1, &r.s2};
      for (uint32_t k = 0; k < 3; ++k) {
        m->sources[k].registerCode = s[k]->code;
        m->sources[k].kind = s[k]->kind;
        m->sources[k].modifier = s[k]->modifier;
      }
    }
    blocks();
  }
  // Compares the list with `after`; a source of kind 3 and code kFolded must
  // read a slot holding `folded`.
  void expectList(const std::vector<Row>& after, uint32_t folded) {
    const std::vector<ScMachineInstr*> got = list();
    // The loop below indexes `got` by the positions of `after`, so a different length has to stop
    // here. A failed ASSERT returns from expectList and not from the test, which goes on with its
    // next statement.
    ASSERT_EQ(got.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE("instruction " + std::to_string(i));
      const ScMachineInstr* m = got[i];
      EXPECT_EQ(m->opcodeWord, after[i].word);
      EXPECT_EQ(m->result.registerCode, after[i].result);
      const Src* s[3] = {&after[i].s0, &after[i].s1, &after[i].s2};
      // A multiply-add has three sources compared, other instructions two. A logarithm or root
      // reads one source, and its source 1 is still compared with the zeros of its row.
      for (uint32_t k = 0; k < (after[i].word == kMad ? 3u : 2u); ++k) {
        EXPECT_EQ(m->sources[k].kind, s[k]->kind) << "source " << k;
        EXPECT_EQ(m->sources[k].modifier, s[k]->modifier) << "source " << k;
        // The slot's bits must equal `folded` exactly; there is no tolerance for rounding.
        if (s[k]->kind == 3 && s[k]->code == kFolded)
          EXPECT_EQ(scGetConstantValue(m->sources[k].registerCode, &state), folded) << "source " << k;
        else
          EXPECT_EQ(m->sources[k].registerCode, s[k]->code) << "source " << k;
      }
    }
  }
};

// Constant slots: 0 = 1.0, 1 = 2.0, 2 = 3.0, 3 = 0x0000FF00, 4 = 0x00FF0000
// (and 5 = 0.5 where named).
// a = 0x5A04, b = 0x5A08, c = 0x5A0C; the program is one function with one
// code block.
constexpr Src a{0x5A04, 0, 0}, b{0x5A08, 0, 0}, c{0x5A0C, 0, 0}, none{0, 0, 0};
// The codes are slot numbers 0, 1 and 2. They mean 1.0, 2.0 and 3.0 just in a case that has given
// the slots those values through constant().
constexpr Src one{0, 3, 0}, two{1, 3, 0}, three{2, 3, 0};

// (a + 1.0) + 2.0 shows the steps. The exchange swaps a with 2.0, so that the inner add becomes
// 2.0 + 1.0. That folds to 3.0, the outer add reads the constant slot where it read 0x5A40, and
// the inner add is removed. The outer add keeps its result register 0x5A44, so code after the
// chain finds the sum where it was.
TEST_F(ScReassociate, ConstantsOfAChainMeetInOneInstructionAndFold) {
  const struct {
    const char* what;
    // In the chain of four adds, 2.0 + 0.5 gives 2.5 and 2.5 + 1.0 gives 3.5, which is 0x40600000.
    // Its last row writes a after the place a moves to, so the move is allowed. For and and or a
    // repeated operand works like a pair of constants: a OR a is a, so once an exchange has
    // brought both copies into one instruction, that instruction drops out.
    std::vector<Row> before, after;
    // The bits expected in a kFolded slot. Cases without kFolded leave it at 0 unread, but in the
    // case of the two masks 0 is a real expectation: 0x0000FF00 and 0x00FF0000 have no bit in
    // common.
    uint32_t folded;
  } cases[] = {
      {"(a + 1.0) + 2.0 is a + 3.0",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}},
       {{kAdd, 0x5A44, {kFolded, 3, 0}, a, none}},
       0x40400000},
      {"(a * 2.0) * (b * 3.0) is a * b * 6.0",
       {{kMul, 0x5A40, a, two, none}, {kMul, 0x5A44, b, three, none}, {kMul, 0x5A48, {0x5A40, 0, 0}, {0x5A44, 0, 0}, none}},
       {{kMul, 0x5A40, a, b, none}, {kMul, 0x5A48, {0x5A40, 0, 0}, {kFolded, 3, 0}, none}},
       0x40C00000},
      {"((a + 1.0) + b) + 2.0 folds the two constants into 3.0",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, b, none}, {kAdd, 0x5A48, {0x5A44, 0, 0}, two, none}},
       {{kAdd, 0x5A44, {kFolded, 3, 0}, b, none}, {kAdd, 0x5A48, {0x5A44, 0, 0}, a, none}},
       0x40400000},
      {"2.0 - (a + 1.0): the negation moves into the add; 1.0 is found in slot 0",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, two, {0x5A40, 0, 1}, none}},
       {{kAdd, 0x5A44, {a.code, 0, 1}, {0, 3, 0}, none}},
       0},
      {"a multiply under a multiply-add root: (a * 2.0) * 3.0 + c",
       {{kMul, 0x5A40, a, two, none}, {kMad, 0x5A44, {0x5A40, 0, 0}, three, c}},
       {{kMad, 0x5A44, {kFolded, 3, 0}, a, c}},
       0x40C00000},
      {"(a * 2.0) * 0.5 + 1.0: the product folds to 1.0, found in slot 0, which the addend reads too",
       {{kMul, 0x5A40, a, two, none}, {kMad, 0x5A44, {0x5A40, 0, 0}, {5, 3, 0}, one}},
       {{kMad, 0x5A44, one, a, one}},
       0},
      {"(((a + 1.0) + b) + 2.0) + 0.5: 2.5 folds first and then pairs with 1.0; a written after the chain",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, b, none}, {kAdd, 0x5A48, {0x5A44, 0, 0}, two, none},
        {kAdd, 0x5A4C, {0x5A48, 0, 0}, {5, 3, 0}, none}, {kAdd, 0x5A04, b, c, none}},
       {{kAdd, 0x5A44, {kFolded, 3, 0}, b, none}, {kAdd, 0x5A4C, a, {0x5A44, 0, 0}, none}, {kAdd, 0x5A04, b, c, none}},
       0x40600000},
      {"(a & 0xFF00) & 0xFF0000 folds to a & 0",
       {{kAnd, 0x5A40, a, {3, 3, 0}, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, {4, 3, 0}, none}},
       {{kAnd, 0x5A44, {kFolded, 3, 0}, a, none}},
       0},
      {"(a AND b) AND a is a AND b",
       {{kAnd, 0x5A40, a, b, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, a, none}},
       {{kAnd, 0x5A44, a, b, none}},
       0},
      {"(a OR b) OR (c OR a) drops the second a",
       {{kOr, 0x5A40, a, b, none}, {kOr, 0x5A48, c, a, none}, {kOr, 0x5A44, {0x5A40, 0, 0}, {0x5A48, 0, 0}, none}},
       {{kOr, 0x5A48, c, b, none}, {kOr, 0x5A44, a, {0x5A48, 0, 0}, none}},
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    // Slots 0 to 2 and 5 hold floats, 3 and 4 bit masks. Two cases fold to the 1.0 of slot 0 and
    // must find it there: 2.0 - (a + 1.0) is -a + 1.0, and 2.0 * 0.5 is 1.0. In the second the
    // multiply-add reads slot 0 as factor and as addend, so it still reads a single constant
    // register.
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    constant(2, 0x40400000);
    constant(3, 0x0000FF00);
    constant(4, 0x00FF0000);
    constant(5, 0x3F000000);
    program(k.before);
    // 0 means success and is no count of changes: chains that stay as they are answer 0 too.
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.after, k.folded);
  }
}

// An exchange makes a be read later, which is wrong if a is written in between. With a = 5, b = 1
// and c = 1 that list gives (5 + 1) + 2 = 8, but after an exchange the outer add would read the
// new a, 2, and give 2 + 3 = 5. An inner result that is read elsewhere, or sits in an output
// register, has to keep its value, so its operands cannot be traded away either.
TEST_F(ScReassociate, ChainsWhoseMeaningAnExchangeWouldChangeStayAsTheyAre) {
  // A negation passes through a sum, as -(a + 1.0) is -a - 1.0, but not through an and or an or,
  // so an inner result read negated ends those chains. Two cases stop at the constant registers:
  // the folded 6.0 would stand beside the addend's slot 4 in one multiply-add, and (c3 OR c3) OR
  // c4 would leave slots 3 and 4 in one or.
  const struct {
    const char* what;
    // Input and expected list in one, since none of these may change.
    std::vector<Row> before;
  } cases[] = {
      {"the inner sum is read again after the chain",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}, {kMul, 0x5A48, {0x5A40, 0, 0}, b, none}}},
      {"the inner sum is read between the two",
       {{kAdd, 0x5A40, a, one, none}, {kMul, 0x5A48, {0x5A40, 0, 0}, b, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}}},
      {"the inner sum goes to an output register",
       {{kAdd, 0x3F3A00, a, one, none}, {kAdd, 0x5A44, {0x3F3A00, 0, 0}, two, none}}},
      {"an output register in the middle of the chain keeps its value",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x3F3A00, {0x5A40, 0, 0}, b, none}, {kAdd, 0x5A44, {0x3F3A00, 0, 0}, two, none}}},
      {"a is written between the places it would move across",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A04, b, c, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}}},
      {"an input register is a leaf: its producer is never looked for",
       {{kAdd, 0x3F2A00, a, one, none}, {kAdd, 0x5A44, {0x3F2A00, 0, 0}, two, none}}},
      {"a multiply under an add is a leaf",
       {{kMul, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}}},
      {"a multiply feeding a multiply-add's addend is no child",
       {{kMul, 0x5A40, a, two, none}, {kMad, 0x5A44, b, three, {0x5A40, 0, 0}}}},
      {"16-bit multiplies: products of halves are cut again",
       {{kMul16, 0x5A40, a, {3, 3, 0}, none}, {kMul16, 0x5A44, {0x5A40, 0, 0}, {4, 3, 0}, none}}},
      {"an and reading its inner and negated is no chain",
       {{kAnd, 0x5A40, a, {3, 3, 0}, none}, {kAnd, 0x5A44, {0x5A40, 0, 1}, {4, 3, 0}, none}}},
      {"an or reading its inner or negated is no chain",
       {{kOr, 0x5A40, a, {3, 3, 0}, none}, {kOr, 0x5A44, {0x5A40, 0, 1}, {4, 3, 0}, none}}},
      {"a multiply-add whose addend reads another constant register keeps the product",
       {{kMul, 0x5A40, a, two, none}, {kMad, 0x5A44, {0x5A40, 0, 0}, three, {4, 3, 0}}}},
      {"(-a AND b) AND a: a negated a is another value",
       {{kAnd, 0x5A40, {a.code, 0, 1}, b, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, a, none}}},
      {"(a AND a) AND b with a written before the outer and reads it",
       {{kAnd, 0x5A40, a, a, none}, {kAdd, 0x5A04, b, c, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, b, none}}},
      {"(a AND b) AND a with a written between",
       {{kAnd, 0x5A40, a, b, none}, {kAdd, 0x5A04, b, c, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, a, none}}},
      {"and with an immediate second source",
       {{0x824B1240, 0x5A40, a, {3, 3, 0}, none}, {0x824B1240, 0x5A44, {0x5A40, 0, 0}, {4, 3, 0}, none}}},
      {"(c3 OR c3) OR c4: the outer or reads no second constant register",
       {{kOr, 0x5A40, {3, 3, 0}, {3, 3, 0}, none}, {kOr, 0x5A44, {0x5A40, 0, 0}, {4, 3, 0}, none}}},
      {"sources 0 and 1 the same register",
       {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, {0x5A40, 0, 0}, none}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    constant(2, 0x40400000);
    constant(3, 0x0000FF00);
    constant(4, 0x00FF0000);
    program(k.before);
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.before, 0);
  }
}

// An instruction of two constants is folded into its later readers and
// removed only when every reader can read the folded slot in place of the
// result and nothing reads the result after the block.
TEST_F(ScReassociate, AFoldReplacesTheResultInEveryReaderOrNotAtAll) {
  // Calls the folding step without the tree around it. In the first case 1.0 + 2.0 gives 3.0 for
  // two reads of 0x5A40, and the negated read keeps its modifier. The fourth instruction then
  // writes 0x5A40 again, so the read in the fifth means another value and stays a register. If a
  // reader cannot take the slot, the list stays as it was.
  const struct {
    const char* what;
    std::vector<Row> before, after;
    uint32_t extra;  // extra components of the second instruction
    // `folded` matters to rows with kFolded alone. `result` is the call's answer: 1 when the
    // readers were changed and the instruction removed, 0 when the list was left alone.
    uint32_t folded, result;
  } cases[] = {
      {"1.0 + 2.0 read twice, then the register written again",
       {{kAdd, 0x5A40, one, two, none}, {kMul, 0x5A44, {0x5A40, 0, 1}, a, none}, {kAdd, 0x5A48, b, {0x5A40, 0, 0}, none},
        {kAdd, 0x5A40, a, b, none}, {kAdd, 0x5A4C, {0x5A40, 0, 0}, a, none}},
       {{kMul, 0x5A44, {kFolded, 3, 1}, a, none}, {kAdd, 0x5A48, b, {kFolded, 3, 0}, none}, {kAdd, 0x5A40, a, b, none},
        {kAdd, 0x5A4C, {0x5A40, 0, 0}, a, none}},
       0, 0x40400000, 1},
      {"3.0 is in slot 2 already: a reader of slot 2 takes it",
       {{kAdd, 0x5A40, one, two, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, three, none}},
       {{kMul, 0x5A44, {2, 3, 0}, three, none}},
       0, 0, 1},
      {"a reader of another constant register needs the one it has",
       {{kAdd, 0x5A40, one, {3, 3, 0}, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, three, none}},
       {{kAdd, 0x5A40, one, {3, 3, 0}, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, three, none}},
       0, 0, 0},
      {"a reader with extra components reads more than the result",
       {{kAdd, 0x5A40, one, two, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, a, none}},
       {{kAdd, 0x5A40, one, two, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, a, none}},
       1, 0, 0},
      {"an output register is read after the program",
       {{kAdd, 0x3F3A00, one, two, none}, {kMul, 0x5A44, {0x3F3A00, 0, 0}, a, none}},
       {{kAdd, 0x3F3A00, one, two, none}, {kMul, 0x5A44, {0x3F3A00, 0, 0}, a, none}},
       0, 0, 0},
      {"so is the last one",
       {{kAdd, 0x3F49FF, one, two, none}, {kMul, 0x5A44, {0x3F49FF, 0, 0}, a, none}},
       {{kAdd, 0x3F49FF, one, two, none}, {kMul, 0x5A44, {0x3F49FF, 0, 0}, a, none}},
       0, 0, 0},
      {"a sum with an undefined constant does not fold",
       {{kAdd, 0x5A40, one, {9, 3, 0}, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, a, none}},
       {{kAdd, 0x5A40, one, {9, 3, 0}, none}, {kMul, 0x5A44, {0x5A40, 0, 0}, a, none}},
       0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    // Slot 2 holds 3.0, the sum of slots 0 and 1, which the second case expects to be found. Slot
    // 9 is not defined, and the last case depends on that.
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    constant(2, 0x40400000);
    constant(3, 0x0000FF00);
    program(k.before);
    // The second instruction reads the first one's result in each case. Its extra components are
    // set here because a row cannot carry them.
    list()[1]->scalarComponent = k.extra;
    // block(2) is the block that holds the rows, and the first row is the instruction to fold.
    // EXPECT lets the list be compared even when the answer is wrong.
    EXPECT_EQ(scFoldAndSubstitute(&block(2), list()[0], &state), k.result);
    for (ScMachineInstr* m : list()) m->scalarComponent = 0;
    expectList(k.after, k.folded);
  }
}

// A chain of four adds of registers, leaning either way, is balanced: the
// first sum moves up beside the sum of the next two operands, so two sums
// can start together.
TEST_F(ScReassociate, ALongChainIsBalanced) {
  // Either case amounts to one exchange: the sum a + b trades places with d. In the first, 0x5A44
  // becomes d + c and 0x5A48 becomes 0x5A44 + 0x5A40. There are still four adds, but the longest
  // run of adds waiting for one another falls from four to three. The instructions keep their
  // order, so 0x5A40 and 0x5A44 are still written before 0x5A48 reads them.
  constexpr Src d{0x5A10, 0, 0}, e{0x5A14, 0, 0};
  const struct {
    const char* what;
    std::vector<Row> before, after;
  } cases[] = {
      {"(((a + b) + c) + d) + e",
       {{kAdd, 0x5A40, a, b, none},
        {kAdd, 0x5A44, {0x5A40, 0, 0}, c, none},
        {kAdd, 0x5A48, {0x5A44, 0, 0}, d, none},
        {kAdd, 0x5A4C, {0x5A48, 0, 0}, e, none}},
       {{kAdd, 0x5A40, a, b, none},
        {kAdd, 0x5A44, d, c, none},
        {kAdd, 0x5A48, {0x5A44, 0, 0}, {0x5A40, 0, 0}, none},
        {kAdd, 0x5A4C, {0x5A48, 0, 0}, e, none}}},
      {"e + (d + (c + (a + b))): the chain leans the other way",
       {{kAdd, 0x5A40, a, b, none},
        {kAdd, 0x5A44, c, {0x5A40, 0, 0}, none},
        {kAdd, 0x5A48, d, {0x5A44, 0, 0}, none},
        {kAdd, 0x5A4C, e, {0x5A48, 0, 0}, none}},
       {{kAdd, 0x5A40, a, b, none},
        {kAdd, 0x5A44, c, d, none},
        {kAdd, 0x5A48, {0x5A40, 0, 0}, {0x5A44, 0, 0}, none},
        {kAdd, 0x5A4C, e, {0x5A48, 0, 0}, none}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    program(k.before);
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.after, 0);
  }
}

// A multiply-add root over (a * b) * (c * f): the product's two sides are
// as high as each other, so the balancing stops there, unless the
// multiply-add's factor and addend are both constant registers, where the
// product a * b moves up beside the factor's place.
TEST_F(ScReassociate, AMultiplyAddOfConstantsBalancesPastEqualHeights) {
  // With constants, a * b in 0x5A40 trades places with 2.0: 0x5A48 becomes 2.0 * (c * f), and the
  // multiply-add becomes 0x5A48 * (a * b) + 3.0. The factors are the same five as before, but the
  // multiply-add now reads one constant slot where it read slots 1 and 2.
  constexpr Src d{0x5A10, 0, 0}, e{0x5A14, 0, 0}, f{0x5A18, 0, 0};
  const std::vector<Row> products = {
      {kMul, 0x5A40, a, b, none}, {kMul, 0x5A44, c, f, none}, {kMul, 0x5A48, {0x5A40, 0, 0}, {0x5A44, 0, 0}, none}};
  const struct {
    const char* what;
    Src factor, addend;
    // Empty when the list is to stay as it is; the loop then compares with `before`, which differs
    // by the case's factor and addend.
    std::vector<Row> after;
  } cases[] = {
      {"registers", d, e, {}},
      {"constant registers", two, three,
       {{kMul, 0x5A40, a, b, none},
        {kMul, 0x5A44, c, f, none},
        {kMul, 0x5A48, two, {0x5A44, 0, 0}, none},
        {kMad, 0x5A4C, {0x5A48, 0, 0}, {0x5A40, 0, 0}, three}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    constant(1, 0x40000000);
    constant(2, 0x40400000);
    // A copy, because both cases extend the same three products by a multiply-add of their own.
    std::vector<Row> before = products;
    before.push_back({kMad, 0x5A4C, {0x5A48, 0, 0}, k.factor, k.addend});
    program(before);
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.after.empty() ? before : k.after, 0);
  }
}

// The and's second source is shifted by its shift amount: (b AND (a << 2))
// AND a reads two different values of a, and a shifted source never moves
// to an unshifted position.
// A multiply-add with constant factor and addend over ((a * b) * (c * f)) * d:
// the product under d is left as it is (its sides are as high as each
// other), and at the root the walk down to the deepest pair goes through
// the side holding d's product into its first side, a * b, which moves up
// beside the addend; 2.0 takes d beside it.
TEST_F(ScReassociate, AMultiplyAddOfConstantsTakesTheFirstSideOfAnEvenProductUnderALeaf) {
  // The result can be traced as two exchanges. First 2.0 and a * b trade places, which leaves
  // 0x5A48 = 2.0 * (c * f) and a * b as the multiply-add's factor. Then c * f and d trade places,
  // so that 0x5A48 = 2.0 * d and 0x5A4C = 0x5A48 * (c * f). The longest dependent run falls from
  // four instructions to three, as 0x5A48 no longer waits for another product.
  constexpr Src d{0x5A10, 0, 0}, f{0x5A18, 0, 0};
  start();
  constant(1, 0x40000000);
  constant(2, 0x40400000);
  program({{kMul, 0x5A40, a, b, none},
           {kMul, 0x5A44, c, f, none},
           {kMul, 0x5A48, {0x5A40, 0, 0}, {0x5A44, 0, 0}, none},
           {kMul, 0x5A4C, {0x5A48, 0, 0}, d, none},
           {kMad, 0x5A50, {0x5A4C, 0, 0}, two, three}});
  ASSERT_EQ(scReassociateConstants(&state), 0);
  // All five instructions remain: no multiply ends up with two constants, so nothing folds.
  expectList({{kMul, 0x5A40, a, b, none},
              {kMul, 0x5A44, c, f, none},
              {kMul, 0x5A48, two, d, none},
              {kMul, 0x5A4C, {0x5A48, 0, 0}, {0x5A44, 0, 0}, none},
              {kMad, 0x5A50, {0x5A4C, 0, 0}, {0x5A40, 0, 0}, three}},
             0);
}

// With a = 5 and all bits of b set, a << 2 is 20 and 20 AND 5 is 4, while a AND b would give 5.
// Taking the two reads of a for copies would therefore change the value. The shift of 0 runs the
// same rows as a counterpart, and there the second a is dropped.
TEST_F(ScReassociate, AShiftedSourceIsNoSecondCopyOfItsOperand) {
  for (const uint32_t shift : {2u, 0u}) {
    SCOPED_TRACE(shift);
    start();
    program({{kAnd, 0x5A40, b, a, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, a, none}});
    // The shift amount belongs to the instruction's second source, which is a in the inner and.
    list()[0]->immediateB = shift;
    ASSERT_EQ(scReassociateConstants(&state), 0);
    if (shift)
      expectList({{kAnd, 0x5A40, b, a, none}, {kAnd, 0x5A44, {0x5A40, 0, 0}, a, none}}, 0);
    else
      expectList({{kAnd, 0x5A44, a, b, none}}, 0);
  }
}

// A saturating, shifted or guarded inner instruction is no child; one that
// is a group member or has extra components neither. An outer add that must
// keep its operands gives none away.
TEST_F(ScReassociate, AnInnerInstructionWhoseResultIsNotItsPlainValueIsALeaf) {
  // The rows are those of (a + 1.0) + 2.0, which fold when nothing is set, so the field set in a
  // case is what holds them back. Saturation shows why: with a = 0.5 the inner add gives 1.0
  // instead of 1.5 and the sum is 3.0, while a + 3.0 is 3.5. A guarded add may not write at all,
  // and 0x5A40 then keeps an older value.
  const struct {
    const char* what;
    // The first five go to the inner add and rootFlags2 to the outer one. Each case has exactly
    // one of them non-zero, so a failure points at one condition.
    uint32_t modifier, shift, guard, flags, extra, rootFlags2;
  } cases[] = {{"saturated", 1, 0, 0, 0, 0, 0},
               {"shifted result", 0, 1, 0, 0, 0, 0},
               {"guarded", 0, 0, 1, 0, 0, 0},
               {"group member", 0, 0, 0, 0x4, 0, 0},
               {"extra components", 0, 0, 0, 0, 1, 0},
               {"the outer add keeps its operands below the input registers", 0, 0, 0, 0, 0, 0x2000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    const std::vector<Row> before = {{kAdd, 0x5A40, a, one, none}, {kAdd, 0x5A44, {0x5A40, 0, 0}, two, none}};
    program(before);
    ScMachineInstr* inner = list()[0];
    inner->result.modifier = k.modifier;
    inner->result.shiftScale = k.shift;
    inner->predicates[0].flags = k.guard;
    // Or-ed in, so that flag bits already on the instruction stay.
    inner->flags |= k.flags;
    inner->scalarComponent = k.extra;
    list()[1]->flags2 |= k.rootFlags2;
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(before, 0);
  }
}

// The exchange primitive, called on the tree the pass builds (node 0 the
// last instruction, each inner instruction a node below its reader): it
// answers 1 for an exchange it made, also when the exchange led to a fold,
// and 0 for one it did not make, leaving the list as it was; operands that
// leave a shifted second source take their shift amount with them.
TEST_F(ScReassociate, AnExchangeAnswersWhetherItWasMade) {
  // The rows are in list order, while the tree numbers its nodes from the last instruction back:
  // for `sums` node 0 writes 0x5A48, node 1 writes 0x5A44 and node 2 writes 0x5A40.
  const std::vector<Row> sums = {{kAdd, 0x5A40, a, one, none},
                                 {kAdd, 0x5A44, {0x5A40, 0, 0}, b, none},
                                 {kAdd, 0x5A48, {0x5A44, 0, 0}, two, none}};
  const std::vector<Row> ors = {{kOr, 0x5A40, a, b, none}, {kOr, 0x5A44, {0x5A40, 0, 0}, c, none}};
  const struct {
    const char* what;
    std::vector<Row> before;
    // Written to immediateB, the shift amount of the second source, in list order and not in node
    // order. Source 0 has no shift amount, so c << 3 cannot move there and that exchange is
    // refused.
    std::vector<uint32_t> shifts;  // per instruction, before
    // x and y are node numbers, and a side of 0 or 1 picks the source to exchange in that node. In
    // the first case x = 2 with side 0 is the a of the innermost add and y = 0 with side 1 is the
    // root's 2.0. Side -1 stands for the node as a whole, which leaves no operand to trade.
    int32_t x, sideX, y, sideY;
    int32_t answer;
    std::vector<Row> after;
    uint32_t folded;
    // One amount for each instruction left: the first case has two, as the fold removed one
    // instruction. Where b << 2 and c << 3 trade places, {2, 3} becomes {3, 2}.
    std::vector<uint32_t> shiftsAfter;
  } cases[] = {
      {"((a + 1.0) + b) + 2.0, a for 2.0: the inner add holds 2.0 + 1.0 and folds into the middle one", sums,
       {0, 0, 0}, 2, 0, 0, 1, 1,
       {{kAdd, 0x5A44, {kFolded, 3, 0}, b, none}, {kAdd, 0x5A48, {0x5A44, 0, 0}, a, none}}, 0x40400000, {0, 0}},
      {"((a + 1.0) + b) + 2.0: the root's whole subtree has no operand to exchange", sums, {0, 0, 0}, 0, -1, 1, 1,
       0, sums, 0, {0, 0, 0}},
      {"(a OR (b << 2)) OR (c << 3), b for c: the shift amounts go with them", ors, {2, 3}, 1, 1, 0, 1, 1,
       {{kOr, 0x5A40, a, c, none}, {kOr, 0x5A44, {0x5A40, 0, 0}, b, none}}, 0, {3, 2}},
      {"(a OR (b << 2)) OR (c << 3), a for c: a shifted and an unshifted place", ors, {2, 3}, 1, 0, 0, 1, 0, ors, 0,
       {2, 3}},
      {"(a OR b) OR c, a for c", ors, {0, 0}, 1, 0, 0, 1, 1,
       {{kOr, 0x5A40, c, b, none}, {kOr, 0x5A44, {0x5A40, 0, 0}, a, none}}, 0, {0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    constant(2, 0x40400000);
    program(k.before);
    for (size_t i = 0; i < k.shifts.size(); ++i) list()[i]->immediateB = k.shifts[i];
    ScMachineInstr* root = list().back();
    ScExprTree t{};
    ASSERT_EQ(scAllocMemory(32 * sizeof(ScTreeNode), reinterpret_cast<void**>(&t.nodes), state.options), 0);
    ASSERT_EQ(scAllocMemory(32 * sizeof(ScTreeLeaf), reinterpret_cast<void**>(&t.leaves), state.options), 0);
    // Has to match the 32 elements allocated for both arrays; the cases need three nodes at most.
    t.nodeCapacity = t.leafCapacity = 32;
    t.root = 0;
    // The root has no reader above it, which -1 marks.
    t.nodes[0].parent = -1;
    ASSERT_EQ(scBuildExprTree(&state, 0, root->blockIndex, root, &t, 0, 1), 0);
    ASSERT_EQ(t.nodeCount, k.before.size());
    // Checks the numbering that x and y rely on: the first instruction in the list is the deepest
    // node and so has the highest number.
    ASSERT_EQ(t.nodes[k.before.size() - 1].instr, list()[0]);
    // The order of the arguments is easy to mix up: y is followed by its own side, and the side of
    // x comes last. EXPECT instead of ASSERT lets a wrong answer still reach the two calls that
    // free the arrays.
    EXPECT_EQ(scExchangeTreeOperands(&t, k.x, &state, 0, root->blockIndex, k.y, k.sideY, k.sideX), k.answer);
    expectList(k.after, k.folded);
    std::vector<uint32_t> shifts;
    for (const ScMachineInstr* m : list()) shifts.push_back(m->immediateB);
    EXPECT_EQ(shifts, k.shiftsAfter);
    scFreeMemory(reinterpret_cast<void**>(&t.nodes), state.options);
    scFreeMemory(reinterpret_cast<void**>(&t.leaves), state.options);
  }
}

// log2(x) + log2(y) is log2(x * y) and rsq(x) * rsq(y) is rsq(x * y): the
// node multiplies the arguments into the first result's register, the
// earlier unary instruction follows it and writes the node's result, and the
// other goes. a and b are read as absolute values, as logarithms and roots
// read them.
TEST_F(ScReassociate, TwoLogarithmsOrRootsOfOneChainBecomeOneOfAProduct) {
  // In numbers, log2(8) + log2(4) = 3 + 2 = 5 = log2(32), and rsq(4) * rsq(16) = 0.5 * 0.25 =
  // 0.125 = rsq(64). Two unary instructions and their node become one multiply and one unary
  // instruction.
  constexpr uint32_t kLog = 0xC0031302, kRsq = 0xC0031301;
  constexpr Src absA{0x5A04, 0, 2}, absB{0x5A08, 0, 2}, r40{0x5A40, 0, 0}, r44{0x5A44, 0, 0}, r4c{0x5A4C, 0, 0};
  const struct {
    const char* what;
    // The multiply takes its operands in the order the node reads them and not in block order:
    // with the logarithm of |b| first in the block it is still |a| * |b| into 0x5A40. In the case
    // with c, the second logarithm first trades places with c, which works because it is computed
    // before the inner add.
    std::vector<Row> before, after;
    // One case has a constant register, as source 1 of the product, and constantPosition must then
    // say 1.
    int32_t constantAt;  // the position of the product's constant register, -1 for none
  } cases[] = {
      {"log2 |a| + log2 |b|",
       {{kLog, 0x5A40, absA, none, none}, {kLog, 0x5A44, absB, none, none}, {kAdd, 0x5A48, r40, r44, none}},
       {{kMul, 0x5A40, absA, absB, none}, {kLog, 0x5A48, r40, none, none}},
       -1},
      {"rsq |a| * rsq |b|",
       {{kRsq, 0x5A40, absA, none, none}, {kRsq, 0x5A44, absB, none, none}, {kMul, 0x5A48, r40, r44, none}},
       {{kMul, 0x5A40, absA, absB, none}, {kRsq, 0x5A48, r40, none, none}},
       -1},
      {"log2 of a constant register: it is the product's constant source",
       {{kLog, 0x5A40, absA, none, none}, {kLog, 0x5A44, two, none, none}, {kAdd, 0x5A48, r40, r44, none}},
       {{kMul, 0x5A40, absA, two, none}, {kLog, 0x5A48, r40, none, none}},
       1},
      {"the first logarithm comes second in the block: the earlier one stays",
       {{kLog, 0x5A44, absB, none, none}, {kLog, 0x5A40, absA, none, none}, {kAdd, 0x5A48, r40, r44, none}},
       {{kMul, 0x5A40, absA, absB, none}, {kLog, 0x5A48, r40, none, none}},
       -1},
      {"(log2 |a| + c) + log2 |b|: the second result is moved beside the first",
       {{kLog, 0x5A40, absA, none, none},
        {kLog, 0x5A4C, absB, none, none},
        {kAdd, 0x5A44, r40, c, none},
        {kAdd, 0x5A48, r44, r4c, none}},
       {{kMul, 0x5A40, absA, absB, none}, {kLog, 0x5A44, r40, none, none}, {kAdd, 0x5A48, r44, c, none}},
       -1},
      {"an add after the pair reads the unary result as a leaf",
       {{kLog, 0x5A40, absA, none, none},
        {kLog, 0x5A44, absB, none, none},
        {kAdd, 0x5A4C, r40, r44, none},
        {kAdd, 0x5A48, r4c, c, none}},
       {{kMul, 0x5A40, absA, absB, none}, {kLog, 0x5A4C, r40, none, none}, {kAdd, 0x5A48, r4c, c, none}},
       -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    constant(1, 0x40000000);
    program(k.before);
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.after, 0);
    const std::vector<ScMachineInstr*> got = list();
    // A failed expectList does not end the test, so the size is checked before `got` is indexed
    // here and below.
    if (k.constantAt >= 0 && !got.empty()) EXPECT_EQ(got[0]->constantPosition, static_cast<uint32_t>(k.constantAt));
    if (got.size() > 1) {
      // The absolute values have moved to the multiply's sources. |a| * |b| cannot be below zero,
      // so the logarithm or root reads the product without a modifier.
      EXPECT_EQ(got[1]->sources[0].kind, 0u);
      EXPECT_EQ(got[1]->sources[0].modifier, 0u);
    }
  }
}

// Function and node have to match. log2(4) * log2(8) is 6, while log2(4 * 8) is 5; exp2(1) +
// exp2(2) is 6, while exp2(1 * 2) is 4; log2(8) - log2(2) is 2, while log2(8 * 2) is 4. rcp(a) *
// rcp(b) does equal rcp(a * b) in exact arithmetic, and the pass leaves it all the same.
TEST_F(ScReassociate, UnaryResultsThatCannotBeCombinedStayAsTheyAre) {
  constexpr uint32_t kRcp = 0xC0031300, kRsq = 0xC0031301, kLog = 0xC0031302, kExp = 0xC0031303;
  constexpr Src r40{0x5A40, 0, 0}, r44{0x5A44, 0, 0}, r4c{0x5A4C, 0, 0};
  const struct {
    const char* what;
    // A result that is read elsewhere must survive, as the combined form puts the product of the
    // arguments in the first result's register. In the last case the inner add runs before 0x5A4C
    // is written, so it cannot take the second logarithm as an operand.
    std::vector<Row> before;
  } cases[] = {
      {"exp2 a + exp2 b", {{kExp, 0x5A40, a, none, none}, {kExp, 0x5A44, b, none, none}, {kAdd, 0x5A48, r40, r44, none}}},
      {"rcp a * rcp b", {{kRcp, 0x5A40, a, none, none}, {kRcp, 0x5A44, b, none, none}, {kMul, 0x5A48, r40, r44, none}}},
      {"log2 a + exp2 b", {{kLog, 0x5A40, a, none, none}, {kExp, 0x5A44, b, none, none}, {kAdd, 0x5A48, r40, r44, none}}},
      {"rcp a * rsq b", {{kRcp, 0x5A40, a, none, none}, {kRsq, 0x5A44, b, none, none}, {kMul, 0x5A48, r40, r44, none}}},
      {"log2 a * log2 b", {{kLog, 0x5A40, a, none, none}, {kLog, 0x5A44, b, none, none}, {kMul, 0x5A48, r40, r44, none}}},
      {"log2 of two constant registers",
       {{kLog, 0x5A40, one, none, none}, {kLog, 0x5A44, two, none, none}, {kAdd, 0x5A48, r40, r44, none}}},
      {"log2 a - log2 b: the add negates one result",
       {{kLog, 0x5A40, a, none, none}, {kLog, 0x5A44, b, none, none}, {kAdd, 0x5A48, r40, {0x5A44, 0, 1}, none}}},
      {"log2 a + |log2 b|",
       {{kLog, 0x5A40, a, none, none}, {kLog, 0x5A44, b, none, none}, {kAdd, 0x5A48, r40, {0x5A44, 0, 2}, none}}},
      {"the first result is read again after the add",
       {{kLog, 0x5A40, a, none, none},
        {kLog, 0x5A44, b, none, none},
        {kAdd, 0x5A48, r40, r44, none},
        {kMul, 0x5A4C, r40, c, none}}},
      {"the second result is read between",
       {{kLog, 0x5A40, a, none, none},
        {kLog, 0x5A44, b, none, none},
        {kMul, 0x5A4C, r44, c, none},
        {kAdd, 0x5A48, r40, r44, none}}},
      {"a is written between its logarithm and the add",
       {{kLog, 0x5A40, a, none, none},
        {kAdd, 0x5A04, b, c, none},
        {kLog, 0x5A44, b, none, none},
        {kAdd, 0x5A48, r40, r44, none}}},
      {"a logarithm of its own register",
       {{kLog, 0x5A04, a, none, none}, {kLog, 0x5A44, b, none, none}, {kAdd, 0x5A48, a, r44, none}}},
      {"(log2 a + c) + log2 b with the second logarithm after the inner add: the exchange is refused",
       {{kLog, 0x5A40, a, none, none},
        {kAdd, 0x5A44, r40, c, none},
        {kLog, 0x5A4C, b, none, none},
        {kAdd, 0x5A48, r44, r4c, none}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start();
    // The case with two constant registers is the one that reads these slots.
    constant(0, 0x3F800000);
    constant(1, 0x40000000);
    program(k.before);
    ASSERT_EQ(scReassociateConstants(&state), 0);
    expectList(k.before, 0);
  }
}

}  // namespace
}  // namespace zticd
