// Dot products of a product by a uniform value: the source-level rewrite,
// checked on instruction lists before and after.
#include "compiler/optimise/sc_dot_uniform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Builds short shader programs as instruction lists, runs scRewriteDotProducts over them and
// compares the list it leaves, printed as text, with the expected one. A case is a vector of Ins:
// build turns it into a fresh compile state split into functions and blocks, and listing prints
// that state's instructions through text. One table holds programs that must be rewritten and one
// holds programs that must come out unchanged. Inside a loop the dot product keeps its form, and
// the test reads the flag bits set on it instead.
constexpr uint32_t kMov = 1, kMul = 5, kDp3 = 8, kDp4 = 9, kLit = 16, kMul4 = 184, kDp4Model4 = 145;
constexpr uint32_t kRep = 38, kEndRep = 39;

// One instruction as text: "DP3 r2.x, r0.yzxw, -c1.xxxx" (a full write mask
// and the identity selectors are left out).
std::string text(const ScInstr* i) {
  std::string out;
  switch (i->opcodeId) {
    case kMov: out = "MOV"; break;
    case kMul: out = "MUL"; break;
    case kDp3: out = "DP3"; break;
    case kDp4: out = "DP4"; break;
    case kLit: out = "LIT"; break;
    case kMul4: out = "MUL'"; break;
    case kDp4Model4: out = "DP4'"; break;
    case kRep: out = "REP"; break;
    case kEndRep: out = "ENDREP"; break;
    // Opcodes without a name here print as their number, so a case can use 88 or 182 directly and
    // expect "op88" or "op182".
    default: out = "op" + std::to_string(i->opcodeId);
  }
  // Types 0 and 2 print as r and c. Any other type shows its number, so register 0 of type 7 would
  // print as "t7:0".
  auto reg = [](uint32_t type, uint32_t number) {
    return (type == 0 ? "r" : type == 2 ? "c" : "t" + std::to_string(type) + ":") + std::to_string(number);
  };
  // Bit 0 of operandFlags says that the instruction has a result. Without it the register, mask
  // and saturation are not printed, since those fields mean nothing then.
  if (i->operandFlags & 1) {
    out += " " + reg(i->result[0].registerType, i->result[0].registerNumber);
    if (i->result[0].writeMask != 0xF) {
      out += ".";
      for (uint32_t c = 0; c < 4; ++c)
        if (i->result[0].writeMask >> c & 1) out += "xyzw"[c];
    }
    if (i->result[0].modifiers & 1) out += "_sat";
  }
  for (uint32_t k = 0; k < 3; ++k) {
    // Bits 3 to 5 of operandFlags say which of the three sources are present. REP and ENDREP print
    // as the bare name even when a source is set, so a loop's count operand never takes part in a
    // comparison.
    if (!(i->operandFlags >> (3 + k) & 1) || i->opcodeId == kRep || i->opcodeId == kEndRep) continue;
    const ScOperand& op = i->operands[k];
    out += (k == 0 && !(i->operandFlags & 1)) ? " " : (k == 0 ? ", " : ", ");
    // Modifier 1 is negation. Any other nonzero modifier prints as a number, for example "m11:",
    // so a changed modifier still makes two listings differ.
    if (op.modifier == 1) out += "-";
    else if (op.modifier != 0) out += "m" + std::to_string(op.modifier) + ":";
    out += reg(op.registerType, op.registerNumber);
    if (!(op.selector[0] == 0 && op.selector[1] == 1 && op.selector[2] == 2 && op.selector[3] == 3)) {
      out += ".";
      // The mask keeps the index inside the four letters even if a selector holds a value above 3.
      for (uint32_t c = 0; c < 4; ++c) out += "xyzw"[op.selector[c] & 3];
    }
  }
  return out;
}

struct Src {
  // One source operand of a case. The selector string needs at least four characters out of x, y,
  // z and w, because build looks up the first four by position and does not check them.
  uint32_t type, number;
  const char* selectors;  // "xyzw"
  uint32_t modifier;
};
struct Ins {
  // One instruction of a case: opcode, result register number and write mask, then up to three
  // sources. The result modifiers come last with a default, so only the saturating case has to
  // spell them out.
  uint32_t id, number, mask;
  std::vector<Src> sources;
  uint32_t resultModifiers = 0;
};

// Holds one compile state at a time. A test may call build repeatedly, and each call replaces the
// state of the previous one.
class ScDotUniform : public ::testing::Test {
 protected:
  void TearDown() override {
    // The flag stays false until a build has opened a state, so a test that fails before that
    // point closes nothing.
    if (open) closeTestState(host, &state);
  }
  void build(uint32_t version, const std::vector<Ins>& program) {
    // The old state has to be closed before the next line overwrites it, because closing works
    // from the fields that the assignment clears.
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    ScInstr* cursor = nullptr;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
    for (const Ins& in : program) {
      // The cursor starts out null and is passed to every insertion, which moves it to the new
      // instruction. The list therefore ends up in the order of the program.
      ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      cursor->opcodeId = in.id;
      // Only the loop opcodes go without a result. The flow opcodes 40 and 43 used further down
      // still get bit 0, with an empty write mask.
      cursor->operandFlags = in.id == kRep || in.id == kEndRep ? 0 : 1;
      cursor->result[0].registerNumber = in.number;
      cursor->result[0].writeMask = in.mask;
      cursor->result[0].modifiers = in.resultModifiers;
      for (uint32_t k = 0; k < in.sources.size(); ++k) {
        // The same bit positions that text tests: source 0 sets bit 3, source 1 bit 4 and source 2
        // bit 5.
        cursor->operandFlags |= 1u << (3 + k);
        ScOperand& op = cursor->operands[k];
        op.registerType = in.sources[k].type;
        op.registerNumber = in.sources[k].number;
        op.modifier = in.sources[k].modifier;
        // A letter's position in "xyzw" is its component index, so "yzxw" becomes 1, 2, 0, 3.
        for (uint32_t c = 0; c < 4; ++c) op.selector[c] = static_cast<uint32_t>(std::string("xyzw").find(in.sources[k].selectors[c]));
      }
    }
    // The order matters: the list is split into functions first, the call graph is built over
    // those functions, and the blocks come last. The rewrite works on this block structure, so a
    // program has to pass through all three steps.
    ASSERT_EQ(scSplitFunctions(&host.options, &state, 1), 0);
    ASSERT_EQ(scBuildCallGraph(&state), 0);
    ASSERT_EQ(scBuildBlocks(&state, 0), 0);
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(text(i));
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  bool open = false;
};

// These two helpers keep the tables close to the listings: r(1) prints as "r1" and c(5, "yyyy") as
// "c5.yyyy".
Src r(uint32_t n, const char* sel = "xyzw", uint32_t modifier = 0) { return {0, n, sel, modifier}; }
Src c(uint32_t n, const char* sel = "xyzw", uint32_t modifier = 0) { return {2, n, sel, modifier}; }

// The rewrite rests on dot(a * s, b) = s * dot(a, b) when s has the same value in each component.
// In the second case r0 = r1 * c0.x and r2 = dot(r0, r3) become r4096.x = dot(r1, r3) and r2 =
// r4096.x * c0.x. The dot product then writes a single component, and the multiplication behind it
// spreads the value over the mask the dot product had. Temporaries added by the rewrite are
// numbered from 4096 in these listings.
TEST_F(ScDotUniform, AProductByAUniformValueMovesBehindTheDotProduct) {
  struct Case {
    const char* what;
    uint32_t version;
    std::vector<Ins> program;
    std::vector<std::string> after;
  } cases[] = {
      {"the dot product's other operand is uniform",
       0xFFFE0300,
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(3)}}},
       {"DP4 r0.x, r1, r2", "MUL r3, r0.xxxx, c5.yyyy", "MOV r4, r3"}},
      {"the product's operand is uniform: the two change places",
       0xFFFE0300,
       {{kMul, 0, 0xF, {r(1), c(0, "xxxx")}}, {kDp3, 2, 0xF, {r(0), r(3)}}, {kMov, 4, 0xF, {r(2)}}},
       // The w the dot product does not read stays with a copy of the product.
       {"DP3 r4096.x, r1, r3", "MUL r0.w, r1, c0.xxxx", "MUL r2, r4096.xxxx, c0.xxxx", "MOV r4, r2"}},
      {"the uniform operand first, read through source 1",
       0xFFFF0300,
       {{kMul, 0, 0xF, {c(1, "zzzz", 1), r(1)}}, {kDp4, 2, 0xF, {r(3), r(0)}}, {kMov, 4, 0xF, {r(2)}}},
       {"DP4 r4096.x, r3, r1", "MUL r2, -c1.zzzz, r4096.xxxx", "MOV r4, r2"}},
      {"a product wider than the read is split",
       0xFFFE0300,
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kDp3, 3, 0xF, {r(0), c(5, "wwww")}}, {kMov, 4, 0xF, {r(3)}}},
       {"DP3 r0.x, r1, r2", "MUL r0.w, r1, r2", "MUL r3, r0.xxxx, c5.wwww", "MOV r4, r3"}},
      {"a swizzled read composes the product's selectors, a negated one keeps its sign",
       0xFFFE0300,
       {{kMul, 0, 0xF, {r(1, "wzyx"), r(2)}}, {kDp3, 3, 0xF, {r(0, "yzxw", 1), c(5, "xxxx")}}, {kMov, 4, 0xF, {r(3)}}},
       {"DP3 r0.x, r1.zywx, r2.yzxw", "MUL r0.w, r1.wzyx, r2", "MUL r3, -r0.xxxx, c5.xxxx", "MOV r4, r3"}},
      {"the product reading its own result writes a new temporary",
       0xFFFE0300,
       {{kMul, 0, 0x7, {r(0), r(2)}}, {kDp3, 3, 0xF, {r(0), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(3)}}},
       {"DP3 r4096.x, r0, r2", "MUL r3, r4096.xxxx, c5.yyyy", "MOV r4, r3"}},
      {"a temporary every component of which the same value fills is uniform",
       0xFFFE0300,
       {{kMov, 6, 0xF, {c(0, "yyyy")}}, {kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0), r(6)}},
        {kMov, 4, 0xF, {r(3)}}},
       {"MOV r6, c0.yyyy", "DP4 r0.x, r1, r2", "MUL r3, r0.xxxx, r6.xxxx", "MOV r4, r3"}},
      {"a CMP choosing between one-value operands is uniform",
       0xFFFE0300,
       {{88, 6, 0xF, {c(0, "yyyy"), c(1, "xxxx"), c(2, "zzzz")}}, {kMul, 0, 0xF, {r(1), r(2)}},
        {kDp4, 3, 0xF, {r(0), r(6)}}, {kMov, 4, 0xF, {r(3)}}},
       {"op88 r6, c0.yyyy, c1.xxxx, c2.zzzz", "DP4 r0.x, r1, r2", "MUL r3, r0.xxxx, r6.xxxx", "MOV r4, r3"}},
      {"model 4 takes its own multiplication",
       0xFFFF0400,
       {{kMul4, 0, 0xF, {r(1), r(2)}}, {kDp4Model4, 3, 0xF, {r(0), c(5, "yyyy")}}, {182, 4, 0xF, {r(3)}}},
       {"DP4' r0.x, r1, r2", "MUL' r3, r0.xxxx, c5.yyyy", "op182 r4, r3"}},
      {"a model-4 copy of one value is uniform",
       0xFFFF0400,
       {{182, 6, 0xF, {c(0, "zzzz")}}, {kMul4, 0, 0xF, {r(1), r(2)}}, {kDp4Model4, 3, 0xF, {r(0), r(6)}},
        {182, 4, 0xF, {r(3)}}},
       {"op182 r6, c0.zzzz", "DP4' r0.x, r1, r2", "MUL' r3, r0.xxxx, r6.xxxx", "op182 r4, r3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    build(k.version, k.program);
    ASSERT_EQ(scRewriteDotProducts(&state), 0);
    EXPECT_EQ(listing(), k.after);
    // These programs have no flow control, so one block covers the whole list. After instructions
    // were inserted and moved, the block's end must still be the last instruction of the list.
    EXPECT_EQ(state.functions[0].blocks[kScFirstCodeBlock].lastInstr, state.lastInstr);
  }
}

// Each program breaks one condition of the rewrite, such as a second reader of the product, a
// source overwritten in between, or a factor whose components differ. The call must still return
// 0: finding nothing to rewrite is not an error.
TEST_F(ScDotUniform, NothingChangesWhereTheProductsValueOrOperandsWouldChange) {
  struct Case {
    const char* what;
    std::vector<Ins> program;
  } cases[] = {
      {"the product is read after the dot product",
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(0)}}}},
      {"the product is read between the two",
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kMov, 4, 0xF, {r(0, "zzzz")}}, {kDp4, 3, 0xF, {r(0), c(5, "yyyy")}}}},
      {"the product saturates",
       {{kMul, 0, 0xF, {r(1), r(2)}, 1}, {kDp4, 3, 0xF, {r(0), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(3)}}}},
      {"the dot product reads the product's absolute value",
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0, "xyzw", 11), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(3)}}}},
      {"no operand is uniform",
       {{kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0), c(5)}}, {kMov, 4, 0xF, {r(3)}}}},
      {"a product wider than the read that reads its own result cannot be split",
       {{kMul, 0, 0xF, {r(0), r(2)}}, {kDp3, 3, 0xF, {r(0), c(5, "yyyy")}}, {kMov, 4, 0xF, {r(3)}}}},
      {"the dot product's other operand is written between the two",
       {{kMul, 0, 0xF, {r(1), c(0, "xxxx")}}, {kMov, 3, 0xF, {c(2)}}, {kDp3, 2, 0xF, {r(0), r(3)}},
        {kMov, 4, 0xF, {r(2)}}}},
      {"the uniform factor is written between the two",
       {{kMul, 0, 0xF, {r(1), r(7, "xxxx")}}, {kMov, 7, 0xF, {c(2)}}, {kDp3, 2, 0xF, {r(0), r(3)}},
        {kMov, 4, 0xF, {r(2)}}}},
      {"the other operand reads the product too",
       {{kMul, 0, 0xF, {r(1), c(0, "xxxx")}}, {kDp3, 2, 0xF, {r(0), r(0, "wwww")}}, {kMov, 4, 0xF, {r(2)}}}},
      {"the product is in the block before the dot product's",
       {{kMul, 0, 0xF, {r(1), r(2)}}, {40, 0, 0, {r(9)}}, {kDp4, 3, 0xF, {r(0), c(5, "yyyy")}},
        {kMov, 4, 0xF, {r(3)}}, {43, 0, 0, {}}}},
      {"a LIT of one value is not uniform",
       {{kLit, 6, 0xF, {c(0, "xxxx")}}, {kMul, 0, 0xF, {r(1), r(2)}}, {kDp4, 3, 0xF, {r(0), r(6)}},
        {kMov, 4, 0xF, {r(3)}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    build(0xFFFE0300, k.program);
    // Taken after build, so the comparison covers only what the rewrite itself does to the list.
    const std::vector<std::string> before = listing();
    ASSERT_EQ(scRewriteDotProducts(&state), 0);
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(ScDotUniform, InsideALoopTheDotProductIsOnlyMarked) {
  // The block's end answers "possibly read": the factor stays and the dot
  // product is marked for the fusion after translation (source 0 reads the
  // product, whose source 1 is the uniform one).
  build(0xFFFE0300, {{kRep, 0, 0, {{7, 0, "xxxx", 0}}},
                     {kMul, 0, 0xF, {r(1), c(0, "xxxx")}},
                     {kDp3, 2, 0xF, {r(0), r(3)}},
                     {kEndRep, 0, 0, {}},
                     {kMov, 4, 0xF, {r(2)}}});
  ASSERT_EQ(scRewriteDotProducts(&state), 0);
  // The product is narrowed to the three components the fusion reads.
  EXPECT_EQ(listing(), (std::vector<std::string>{"REP", "MUL r0.xyz, r1, c0.xxxx", "MUL r0.w, r1, c0.xxxx",
                                                 "DP3 r2, r0, r3", "ENDREP", "MOV r4, r2"}));
  // The fourth instruction, since splitting the product put a second MUL in front of the dot
  // product.
  const ScInstr* dot = state.firstInstr->next->next->next;
  ASSERT_EQ(dot->opcodeId, kDp3);
  // The mask selects bits 5 to 9. 0x160 is the mark in bit 5 plus a 1 in each of the two-bit
  // fields at bits 6-7 and 8-9.
  EXPECT_EQ(dot->instrFlags & 0x3E0u, 0x160u);
  // The loop depth is counted up and down during the walk over the instructions, and must be back
  // at 0 once the loop has ended.
  EXPECT_EQ(state.workspace->loopDepth, 0u);
  // Through source 1 with the uniform operand first: bits 8-9 and 6-7 clear.
  build(0xFFFE0300, {{kRep, 0, 0, {{7, 0, "xxxx", 0}}},
                     {kMul, 0, 0xF, {c(0, "xxxx"), r(1)}},
                     {kDp3, 2, 0xF, {r(3), r(0)}},
                     {kEndRep, 0, 0, {}},
                     {kMov, 4, 0xF, {r(2)}}});
  ASSERT_EQ(scRewriteDotProducts(&state), 0);
  // The product is split here as well, so the dot product is again the fourth instruction. Only
  // the mark in bit 5 remains, because both fields hold 0.
  EXPECT_EQ(state.firstInstr->next->next->next->instrFlags & 0x3E0u, 0x20u);
}

}  // namespace
}  // namespace zticd
