// Source-level rewrites: SQRT followed by a division by it in model-4
// programs, NRM expansion and SUB to ADD in models 1-3, the regrouping of
// like operations.
#include "compiler/input/sc_source_rewrites.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// These numbers go straight into opcodeId through add and flow, and ids() returns them, so the
// expected lists compare raw opcode numbers.
constexpr uint32_t kAdd = 2, kSub = 3, kMul = 5, kRsq = 7, kDp3 = 8, kNrm = 36, kMov = 1;
constexpr uint32_t kDiv = 142, kMul4 = 184, kRsq4 = 196, kSqrt = 203, kMov4 = 182, kIf4 = 159, kEndIf4 = 149;

struct Src {
  uint32_t number, type, selectors, modifier;  // selectors packed 2 bits each, x first
};
// Two bits per component, x lowest: 0xE4 reads x, y, z, w in order. The literals in the tests
// unpack the same way, so 0x55 is .yyyy and 0x1B is .wzyx.
constexpr uint32_t kXyzw = 0xE4, kXxxx = 0x00;

// Each program is made in a fixed order: start opens an empty state, add and flow append
// instructions, blocks builds the structures that the rewrites walk, and only then is a rewrite
// run and the instruction list read back.
class ScSourceRewrites : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  // Tests call this once per table row, so the state of the previous row is closed before it is
  // overwritten. The cursor goes back to null because it still points into that closed state.
  void start(uint32_t version) {
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    cursor = nullptr;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
  }
  // Appends after the cursor and returns the new instruction. Tests keep the pointer across a
  // rewrite to check instructions that are changed in place. The insertion is checked with EXPECT
  // because ASSERT only works in functions returning void.
  ScInstr* add(uint32_t id, uint32_t result, uint32_t mask, std::vector<Src> sources, uint32_t resultType = 0) {
    EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
    cursor->opcodeId = id;
    // Bit 0 marks a result and bit 3 + k marks source k, so an instruction with a result and two
    // sources ends up with 1 + 8 + 16 = 25.
    cursor->operandFlags = 1;
    cursor->result[0].registerNumber = result;
    cursor->result[0].registerType = resultType;
    cursor->result[0].writeMask = mask;
    for (uint32_t k = 0; k < sources.size(); ++k) {
      cursor->operandFlags |= 1u << (3 + k);
      ScOperand& op = cursor->operands[k];
      op.registerNumber = sources[k].number;
      op.registerType = sources[k].type;
      op.modifier = sources[k].modifier;
      for (uint32_t c = 0; c < 4; ++c) op.selector[c] = sources[k].selectors >> (2 * c) & 3;
    }
    return cursor;
  }
  // Control-flow instructions take one source, r1.x, and no result. Bit 0 is cleared again because
  // add sets it for everything it appends.
  ScInstr* flow(uint32_t id) {
    ScInstr* i = add(id, 0, 0, {{1, 0, kXxxx, 0}});
    i->operandFlags &= ~1u;
    return i;
  }
  // Has to follow the last add or flow of a program, as it works on the finished list. Functions
  // are split first, then the call graph is built, then the blocks. Tests can use
  // state.functions[0].blocks only after this.
  void blocks() {
    ASSERT_EQ(scSplitFunctions(&host.options, &state, 1), 0);
    ASSERT_EQ(scBuildCallGraph(&state), 0);
    ASSERT_EQ(scBuildBlocks(&state, 0), 0);
  }
  // Follows the next links from the first instruction of the program, so the result spans all
  // blocks and shows inserted instructions as well as changed ones.
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(i->opcodeId);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScInstr* cursor = nullptr;
  bool open = false;
};

TEST_F(ScSourceRewrites, ADivisionByASquareRootBecomesAProductWithItsReciprocal) {
  struct Case {
    const char* what;
    // Every flag breaks one condition of the first row's program, which is the one that gets
    // rewritten. The flags are applied below, where the instructions are added.
    bool readAgain, otherSelect, numeratorIsRoot, writtenBetween;
    std::vector<uint32_t> after;
  } cases[] = {
      {"SQRT r0.x, r1.x then DIV r2, r3, r0.xxxx", false, false, false, false, {kRsq4, kMul4, kMov4}},
      {"a second reader of r0.x keeps both", true, false, false, false, {kSqrt, kDiv, kMov4}},
      {"source 1 selecting another component", false, true, false, false, {kSqrt, kDiv, kMov4}},
      {"the numerator is the root too", false, false, true, false, {kSqrt, kDiv, kMov4}},
      {"r0.x written before the division", false, false, false, true, {kSqrt, kMov4, kDiv, kMov4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0400);
    add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
    // This write replaces the root in r0.x, so the division no longer divides by what SQRT
    // computed.
    if (c.writtenBetween) add(kMov4, 0, 0x1, {{5, 0, kXxxx, 0}});
    // With numeratorIsRoot the division reads r0.x twice, and the numerator needs the root itself,
    // which a reciprocal root does not supply. With otherSelect it divides by r0.y, which SQRT
    // never wrote.
    add(kDiv, 2, 0xF, {{c.numeratorIsRoot ? 0u : 3u, 0, c.numeratorIsRoot ? kXxxx : kXyzw, 0},
                       {0, 0, c.otherSelect ? 0x55u : kXxxx, 0}});
    // The last reader decides whether r0.x is still needed after the division: reading r0 keeps
    // the root alive, reading r2 uses only the quotient.
    add(kMov4, 4, 0xF, {{c.readAgain ? 0u : 2u, 0, kXxxx, 0}});
    blocks();
    ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
    EXPECT_EQ(ids(), c.after);
  }
  // Inside a loop the root may be read on the next iteration: the end of
  // the block answers "possibly", and both stay.
  start(0xFFFF0400);
  // 176 opens the loop and 150 closes it. The MOV after the loop reads r2 and not r0, so only the
  // possible next pass stands in the way of the rewrite.
  flow(176);
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  flow(150);
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{176, kSqrt, kDiv, 150, kMov4}));
  EXPECT_EQ(state.workspace->loopDepth, 0u);  // the counter is restored
  // After the block the loop's end begins, the counting is back at the top
  // level.
  start(0xFFFF0400);
  flow(176);
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  flow(150);
  // The pair sits in a block that comes after the loop. With the depth still at 1, the end of this
  // block would also answer "possibly" and SQRT and DIV would stay.
  flow(kIf4);
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  flow(kEndIf4);
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{176, kMov4, 150, kIf4, kRsq4, kMul4, kEndIf4}));
  // Models below 4 are left alone.
  start(0xFFFF0300);
  // Nothing reads r0.x after the division here either, so the version alone keeps the pair as it
  // is.
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{kSqrt, kDiv, kMov4}));
}

TEST_F(ScSourceRewrites, ReadsAfterAnInstructionFollowTheBlockThenTheProgram) {
  start(0xFFFF0300);
  add(kMov, 0, 0x3, {{1, 0, kXyzw, 0}});
  ScInstr* overX = add(kMov, 0, 0x1, {{2, 0, kXyzw, 0}});  // overwrites x
  ScInstr* readY = add(kMov, 3, 0x1, {{0, 0, 0x55, 0}});  // reads y
  flow(40);                                  // if: the next block starts after it
  add(kMov, 4, 0xF, {{0, 0, kXxxx, 0}});    // a later block reads x
  blocks();
  // The query takes the block's last instruction as the point where the search inside the block
  // stops and the rest of the program is considered.
  const ScInstr* end = state.functions[0].blocks[kScFirstCodeBlock].lastInstr;
  // The instruction's own write counts as overwriting.
  EXPECT_EQ(scIsReadLater(overX, 0x1, &state, end, 0, 0), 0u);
  // The instruction overwrites only x, so the old y survives it and readY finds it.
  EXPECT_EQ(scIsReadLater(overX, 0x2, &state, end, 0, 0), 1u);  // y is read in the block
  // One live component is enough: x is overwritten at once, but y is read, so the whole mask
  // answers 1.
  EXPECT_EQ(scIsReadLater(overX, 0x3, &state, end, 0, 0), 1u);
  EXPECT_EQ(scIsReadLater(overX, 0xF, &state, end, 9, 0), 0u);  // r9 is read nowhere
  // After the last read of y in the block: the later block reads only x.
  EXPECT_EQ(scIsReadLater(readY, 0x2, &state, end, 0, 0), 0u);
  // readY writes r3 and leaves r0 alone, so r0.x lives on to the end of the block and is read
  // after the if.
  EXPECT_EQ(scIsReadLater(readY, 0x1, &state, end, 0, 0), 1u);
  EXPECT_EQ(scIsReadLater(readY, 0x0, &state, end, 0, 0), 0u);
  // Inside a loop the block's end answers "possibly".
  state.workspace->loopDepth = 1;
  // The same query gave 1 at depth 0. 255 is the third answer, distinct from both "read" and "not
  // read", so a caller must not treat the result as a plain yes or no.
  EXPECT_EQ(scIsReadLater(readY, 0x1, &state, end, 0, 0), 255u);
  state.workspace->loopDepth = 0;
}

// The second result of SINCOS, IMUL, UDIV and UMUL overwrites its register
// like the first: r0.x written there and read after is a new value.
TEST_F(ScSourceRewrites, ASecondResultOverwritesItsRegister) {
  // MOV is the control row. It gets the same entry in result[1], but has no second result, so the
  // entry must be ignored and the later read of r0.x counts.
  const struct {
    uint32_t id;
    uint32_t answer;
  } rows[] = {{37, 0}, {166, 0}, {205, 0}, {206, 0}, {209, 0}, {640, 0}, {kMov, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    start(0xFFFF0300);
    // This instruction reads r0.x itself, yet the expected answer is 0 in the rows with a second
    // result: the search covers what comes after an instruction, not its own sources.
    ScInstr* first = add(kMov, 5, 0x1, {{0, 0, kXxxx, 0}});
    ScInstr* two = add(r.id, 7, 0x1, {{2, 0, kXyzw, 0}});
    two->result[1].registerNumber = 0;
    two->result[1].registerType = 0;
    two->result[1].writeMask = 0x1;
    add(kMov, 3, 0x1, {{0, 0, kXxxx, 0}});
    blocks();
    const ScInstr* end = state.functions[0].blocks[kScFirstCodeBlock].lastInstr;
    // The first query meets the second result on its way through the block; the next one starts at
    // the instruction that writes it. Both must see the overwrite.
    EXPECT_EQ(scIsReadLater(first, 0x1, &state, end, 0, 0), r.answer);
    EXPECT_EQ(scIsReadLater(two, 0x1, &state, end, 0, 0), r.answer);
  }
}

TEST_F(ScSourceRewrites, NrmExpandsIntoDotProductReciprocalRootAndProduct) {
  for (const uint32_t version : {0xFFFF0200u, 0xFFFE0300u}) {
    SCOPED_TRACE(version);
    start(version);
    // The reversed selectors and the negation make it visible which parts of the source each of
    // the three new instructions takes over.
    ScInstr* nrm = add(kNrm, 0, 0xF, {{1, 0, 0x1B, 1}});  // NRM r0, -r1.wzyx
    nrm->result[0].modifiers = 1;
    add(kMov, 2, 0xF, {{0, 0, kXyzw, 0}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    // The compile's first two temporaries.
    const uint32_t h = 4096, m = 4097;
    // The NRM instruction itself becomes the product, with the dot product and the reciprocal root
    // inserted before it, so nrm is still a valid pointer and is now the third instruction.
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kDp3, kRsq, kMul, kMov}));
    const ScInstr* dp = state.firstInstr;
    const ScInstr* rsq = dp->next;
    EXPECT_EQ(dp->result[0].registerNumber, m);
    EXPECT_EQ(dp->result[0].writeMask, 0x1u);
    EXPECT_EQ(dp->result[0].registerType, 0u);
    EXPECT_EQ(rsq->result[0].registerType, 0u);
    EXPECT_EQ(rsq->result[0].writeMask, 0x1u);
    EXPECT_EQ(rsq->operands[0].registerType, 0u);
    EXPECT_EQ(nrm->operands[1].registerType, 0u);
    // Both factors are the same vector, so its sign cancels: (-v)·(-v) equals v·v and the negation
    // can be dropped. The selectors must stay, as .wzyx makes the dot product run over w, z and y.
    for (uint32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(dp->operands[k].registerNumber, 1u);
      EXPECT_EQ(dp->operands[k].modifier, 0u);
      EXPECT_EQ(dp->operands[k].selector[0], 3u);
    }
    // The value passes from DP3 through r4097.x into RSQ, and from there through r4096.x into the
    // product.
    EXPECT_EQ(rsq->result[0].registerNumber, h);
    EXPECT_EQ(rsq->operands[0].registerNumber, m);
    EXPECT_EQ(nrm->operandFlags, 25u);
    EXPECT_EQ(nrm->operands[0].modifier, 1u);  // the product keeps the source as it was
    EXPECT_EQ(nrm->operands[1].registerNumber, h);
    // RSQ writes only x of the temporary, so every component of the product has to select x. An
    // identity selector would read components nobody wrote.
    EXPECT_EQ(nrm->operands[1].selector[3], 0u);
    EXPECT_EQ(nrm->result[0].modifiers, 1u);
    // The new instructions stand in front of what used to be first, so the starts of the function
    // and of the block must move to DP3. A walk from the old start would miss both of them.
    EXPECT_EQ(state.functions[0].firstInstr, dp);
    EXPECT_EQ(state.functions[0].blocks[kScFirstCodeBlock].firstInstr, dp);
  }
}

// a - b equals a + (-b), so the rewrite needs a negated counterpart of the modifier on b. The
// pairs run both ways: 0 becomes 1 and 1 becomes 0. A modifier without a counterpart leaves the
// whole SUB untouched.
TEST_F(ScSourceRewrites, SubBecomesAddWithItsSecondSourceNegated) {
  // source-1 modifier before, after (-1: the SUB stays)
  const std::vector<std::pair<uint32_t, int32_t>> rows = {
      {0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {7, 8}, {8, 7}, {11, 12}, {12, 11}, {6, 14}, {14, 6},
      {9, -1}, {10, -1}, {13, -1}, {0x7FFFFFFF, -1}};
  for (const auto& [before, after] : rows) {
    SCOPED_TRACE(before);
    start(0xFFFF0200);
    ScInstr* sub = add(kSub, 0, 0xF, {{1, 0, kXyzw, 0}, {2, 0, kXyzw, before}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    EXPECT_EQ(sub->opcodeId, after < 0 ? kSub : kAdd);
    EXPECT_EQ(sub->operands[1].modifier, after < 0 ? before : static_cast<uint32_t>(after));
    EXPECT_EQ(sub->operands[0].modifier, 0u);
  }
  // Geometry and model-4 programs are left alone.
  for (const uint32_t version : {0xFFFD0400u, 0xFFFF0400u}) {
    start(version);
    ScInstr* sub = add(kSub, 0, 0xF, {{1, 0, kXyzw, 0}, {2, 0, kXyzw, 0}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    EXPECT_EQ(sub->opcodeId, kSub);
  }
}


// One instruction as the table rows write it: id, result number and mask,
// and two sources.
struct Row {
  uint32_t id, result, mask;
  Src a, b;
};

// Reads both sources whatever operandFlags says, so the unused second source of a MOV has to come
// back as zeros to match {}. Result modifiers, result type and flags are not carried over and do
// not show in comparisons.
std::vector<Row> rowsOf(const ScCompileState& state) {
  std::vector<Row> out;
  for (const ScInstr* i = state.firstInstr; i; i = i->next) {
    Row r{i->opcodeId, i->result[0].registerNumber, i->result[0].writeMask, {}, {}};
    Src* s[2] = {&r.a, &r.b};
    for (uint32_t k = 0; k < 2; ++k) {
      const ScOperand& op = i->operands[k];
      *s[k] = {op.registerNumber, op.registerType, 0, op.modifier};
      // Undoes the unpacking in add: selectors 3, 2, 1, 0 pack back to 0x1B.
      for (uint32_t c = 0; c < 4; ++c) s[k]->selectors |= (op.selector[c] & 3) << (2 * c);
    }
    out.push_back(r);
  }
  return out;
}

// EXPECT_EQ on vectors of rows needs these comparisons, and they must live in the same namespace
// as the types for the lookup from inside the library to find them.
bool operator==(const Src& x, const Src& y) {
  return x.number == y.number && x.type == y.type && x.selectors == y.selectors && x.modifier == y.modifier;
}
bool operator==(const Row& x, const Row& y) {
  return x.id == y.id && x.result == y.result && x.mask == y.mask && x.a == y.a && x.b == y.b;
}
// Used by the test library when a comparison fails. A row prints as "5 r2.15, 1/0.e4/0, 3/0.0/0":
// the mask is decimal and the selectors are hex. The stream keeps its base, hence the return to
// decimal each time.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.id << " r" << r.result << "." << r.mask << ", " << r.a.number << "/" << r.a.type << "." << std::hex
           << r.a.selectors << std::dec << "/" << r.a.modifier << ", " << r.b.number << "/" << r.b.type << "."
           << std::hex << r.b.selectors << std::dec << "/" << r.b.modifier;
}

constexpr uint32_t kConst = 2, kT = 4096;  // constant registers; the compile's first temporary
constexpr uint32_t kMad = 4, kOr = 188, kAnd = 129, kIadd = 158, kRep = 38, kEndRep = 39;

// op(op(w, n2), n1) with n1 and n2 reading one component each, the inner
// value read by nothing else: the inner instruction combines n1 and n2
// into x of a new temporary, the root reads w (its selectors composed with
// the root's) and that temporary's x.
TEST_F(ScSourceRewrites, LikeOperationsCombineTheirOneComponentOperandsFirst) {
  // Composing selectors, traced for the ADD row: the root reads r0.zyww and the inner instruction
  // reads r1.wzyx. Component z of r0 came from r1.y, y from r1.z and w from r1.x, which gives
  // .yzxx, packed as 0x09.
  struct Case {
    const char* what;
    uint32_t version;
    // Only components under the write mask count for "one component". With mask 0x3, 0x1A reads z
    // twice and becomes 0xAA, and 0xF5 reads y twice and becomes 0x55. The root's narrow operand
    // moves into the slot of the wide one in the inner instruction.
    std::vector<Row> before, after;
  } cases[] = {
      {"MUL r0, r1, c0.xxxx; MUL r2, r0, r3.xxxx", 0xFFFF0200,
       {{kMul, 0, 0xF, {1, 0, kXyzw, 0}, {0, kConst, kXxxx, 0}}, {kMul, 2, 0xF, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}}},
       {{kMul, kT, 0x1, {3, 0, kXxxx, 0}, {0, kConst, kXxxx, 0}}, {kMul, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"ADD r0.yz, r1.wzyx, c2.yyyy; ADD r2.xy, r0.zyww, c3.xxxx: r1 read as .yzxx", 0xFFFE0300,
       {{kAdd, 0, 0x6, {1, 0, 0x1B, 0}, {2, kConst, 0x55, 0}}, {kAdd, 2, 0x3, {0, 0, 0xF6, 0}, {3, kConst, kXxxx, 0}}},
       {{kAdd, kT, 0x1, {3, kConst, kXxxx, 0}, {2, kConst, 0x55, 0}},
        {kAdd, 2, 0x3, {1, 0, 0x09, 0}, {kT, 0, kXxxx, 0}}}},
      {"MUL r0, -c0.zzzz, r1; MUL r2, c1.wwww, r0: the negation goes with c0", 0xFFFF0200,
       {{kMul, 0, 0xF, {0, kConst, 0xAA, 1}, {1, 0, kXyzw, 0}}, {kMul, 2, 0xF, {1, kConst, 0xFF, 0}, {0, 0, kXyzw, 0}}},
       {{kMul, kT, 0x1, {0, kConst, 0xAA, 1}, {1, kConst, 0xFF, 0}}, {kMul, 2, 0xF, {kT, 0, kXxxx, 0}, {1, 0, kXyzw, 0}}}},
      {"a selector other than x on a one-component operand replicates", 0xFFFF0200,
       {{kMul, 0, 0x3, {1, 0, kXyzw, 0}, {0, kConst, 0x1A, 0}}, {kMul, 2, 0x3, {0, 0, kXyzw, 0}, {3, 0, 0xF5, 0}}},
       {{kMul, kT, 0x1, {3, 0, 0x55, 0}, {0, kConst, 0xAA, 0}}, {kMul, 2, 0x3, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"model 4: OR", 0xFFFF0400,
       {{kOr, 0, 0xF, {1, 0, kXyzw, 0}, {5, 0, kXxxx, 0}}, {kOr, 2, 0xF, {0, 0, kXyzw, 0}, {6, 0, 0x55, 0}}},
       {{kOr, kT, 0x1, {6, 0, 0x55, 0}, {5, 0, kXxxx, 0}}, {kOr, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"model 4: AND", 0xFFFF0400,
       {{kAnd, 0, 0xF, {1, 0, kXyzw, 0}, {5, 0, kXxxx, 0}}, {kAnd, 2, 0xF, {0, 0, kXyzw, 0}, {6, 0, 0x55, 0}}},
       {{kAnd, kT, 0x1, {6, 0, 0x55, 0}, {5, 0, kXxxx, 0}}, {kAnd, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"model 4: integer ADD", 0xFFFF0400,
       {{kIadd, 0, 0xF, {1, 0, kXyzw, 0}, {5, 0, kXxxx, 0}}, {kIadd, 2, 0xF, {0, 0, kXyzw, 0}, {6, 0, 0x55, 0}}},
       {{kIadd, kT, 0x1, {6, 0, 0x55, 0}, {5, 0, kXxxx, 0}}, {kIadd, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"model 4 MUL after model 1-3 MUL: one class", 0xFFFF0400,
       {{kMul4, 0, 0xF, {1, 0, kXyzw, 0}, {0, kConst, kXxxx, 0}}, {kMul, 2, 0xF, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}}},
       {{kMul4, kT, 0x1, {3, 0, kXxxx, 0}, {0, kConst, kXxxx, 0}}, {kMul, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}}}},
      {"r0 overwritten after the root", 0xFFFF0200,
       {{kMul, 0, 0xF, {1, 0, kXyzw, 0}, {0, kConst, kXxxx, 0}},
        {kMul, 2, 0xF, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}},
        {kMov, 0, 0xF, {1, kConst, kXyzw, 0}, {}},
        {kAdd, 4, 0xF, {0, 0, kXyzw, 0}, {2, 0, kXyzw, 0}}},
       {{kMul, kT, 0x1, {3, 0, kXxxx, 0}, {0, kConst, kXxxx, 0}},
        {kMul, 2, 0xF, {1, 0, kXyzw, 0}, {kT, 0, kXxxx, 0}},
        {kMov, 0, 0xF, {1, kConst, kXyzw, 0}, {}},
        {kAdd, 4, 0xF, {0, 0, kXyzw, 0}, {2, 0, kXyzw, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.version);
    for (const Row& r : c.before) {
      std::vector<Src> sources{r.a};
      // A MOV has one source. Passing the empty second one would set its operand bit and make it a
      // read of r0.x.
      if (r.id != kMov) sources.push_back(r.b);
      add(r.id, r.result, r.mask, sources);
    }
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    EXPECT_EQ(rowsOf(state), c.after);
  }
}

TEST_F(ScSourceRewrites, RegroupingNeedsLikeOperationsADeadInnerValueAndNoTouchBetween) {
  // This pair alone regroups, as the first row of the previous test shows, so each row below adds
  // or changes one thing and sees whether that prevents it.
  const Row inner{kMul, 0, 0xF, {1, 0, kXyzw, 0}, {0, kConst, kXxxx, 0}};
  const Row root{kMul, 2, 0xF, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}};
  const Row between{kMov, 5, 0xF, {7, kConst, kXyzw, 0}, {}};
  struct Case {
    const char* what;
    // After regrouping, the root reads r1 directly, so a write to r1 in between would give it a
    // different value. The inner instruction reads r3, and in its old place it would do so before
    // a write in between. Selectors 0x04 under mask 0x3 read x and then y, which one temporary
    // component cannot hold.
    std::vector<Row> program;
    // Saturation of the inner value does not survive regrouping: with r1 = 4, c0 = 0.5 and r3 =
    // 0.25, the clamped product 1 gives 0.25, while 4 times 0.125 gives 0.5.
    uint32_t rootModifiers = 0, innerModifiers = 0, rootPredicated = 0, version = 0xFFFF0200;
    bool relativeNarrow = false, loop = false;
  } cases[] = {
      {"r0 read after the root", {inner, root, {kAdd, 4, 0xF, {0, 0, kXyzw, 0}, {2, 0, kXyzw, 0}}}},
      {"a saturating root", {inner, root}, 1},
      {"a saturating inner instruction", {inner, root}, 0, 1},
      {"a predicated root", {inner, root}, 0, 0, 1},
      {"unlike operations", {{kAdd, 0, 0xF, {1, 0, kXyzw, 0}, {0, kConst, kXxxx, 0}}, root}},
      {"MAD tops a tree only", {inner, {kMad, 2, 0xF, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}}}},
      {"r0 read between", {inner, {kMov, 5, 0x1, {0, 0, kXxxx, 0}, {}}, root}},
      {"the wide operand's register written between", {inner, {kMov, 1, 0x2, {7, kConst, kXyzw, 0}, {}}, root}},
      {"the root's narrow operand written between", {inner, {kMov, 3, 0x1, {7, kConst, kXyzw, 0}, {}}, root}},
      {"an unrelated write between is no bar (control)", {inner, between, root}},
      {"the root's narrow operand read between is no bar (control)",
       {inner, {kMov, 5, 0x1, {3, 0, kXxxx, 0}, {}}, root}},
      {"an instruction without a result between is no bar (control)",
       {inner, {0, 0, 0xF, {7, kConst, kXyzw, 0}, {7, kConst, kXyzw, 0}}, root}},
      {"the inner instruction writes more than the root reads",
       {inner, {kMul, 2, 0x3, {0, 0, kXyzw, 0}, {3, 0, kXxxx, 0}}}},
      {"the root's narrow operand reads two components", {inner, {kMul, 2, 0x3, {0, 0, kXyzw, 0}, {3, 0, 0x04, 0}}}},
      {"the root reads r0 negated", {inner, {kMul, 2, 0xF, {0, 0, kXyzw, 1}, {3, 0, kXxxx, 0}}}},
      {"a relatively addressed narrow operand", {inner, root}, 0, 0, 0, 0xFFFF0200, true},
      {"both inner operands wide", {{kMul, 0, 0xF, {1, 0, kXyzw, 0}, {4, 0, kXyzw, 0}}, root}},
      {"the root's two sources one register", {inner, {kMul, 2, 0xF, {0, 0, kXyzw, 0}, {0, 0, kXxxx, 0}}}},
      {"r0 at the end of a loop body may be read on the next pass", {inner, root}, 0, 0, 0, 0xFFFF0200, false, true},
      {"geometry programs", {inner, root}, 0, 0, 0, 0xFFFD0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.version);
    if (c.loop) flow(kRep);
    // Holds the rows' instructions without the loop's own, so the front is always the inner
    // instruction.
    std::vector<ScInstr*> made;
    for (const Row& r : c.program) {
      std::vector<Src> sources{r.a};
      if (r.id != kMov) sources.push_back(r.b);
      made.push_back(add(r.id, r.result, r.mask, sources));
      if (r.id == 0) made.back()->operandFlags &= ~1u;  // a NOP writes nothing
    }
    if (c.loop) flow(kEndRep);
    // The root is not always last, since some programs read r0 after it, so it is found by its
    // result register r2.
    ScInstr* rootInstr = made.back();
    for (ScInstr* i : made)
      if (i->result[0].registerNumber == 2) rootInstr = i;
    rootInstr->result[0].modifiers = c.rootModifiers;
    rootInstr->predicateFlags = c.rootPredicated;
    made.front()->result[0].modifiers = c.innerModifiers;
    if (c.relativeNarrow) rootInstr->operands[1].flags |= kScOperandRelative;
    blocks();
    // Taken after the modifiers, flags and blocks are in place, so a difference afterwards can
    // only come from the rewrite.
    const std::vector<Row> before = rowsOf(state);
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    // The row's label decides what is expected: "(control)" in the text means the program must
    // change. Editing a label can therefore reverse its check.
    const bool control = std::string(c.what).find("(control)") != std::string::npos;
    if (control) EXPECT_NE(rowsOf(state), before);
    else EXPECT_EQ(rowsOf(state), before);
  }
}

}  // namespace
}  // namespace zticd
