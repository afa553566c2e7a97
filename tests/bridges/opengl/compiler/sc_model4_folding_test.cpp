// Constant propagation and folding of model-4 programs: instruction lists
// before and after the walk, and the folder's values per opcode.
#include "compiler/sc_model4_folding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/sc_ir_lists.h"
#include "sc_test_host.h"

namespace zticd {
namespace {

// These ids are the token opcode numbers plus 128: iadd is opcode 30 in a token stream and 158
// here, and dcl_temps is 0x68 (104) there and 232 here. Do not paste token opcodes into the
// programs below.
constexpr uint32_t kAdd = 128, kMul = 184, kDp3 = 144, kMin = 179, kMov = 182, kIadd = 158, kUdiv = 206,
                   kImul = 166, kIf = 159, kEndIf = 149, kLoop = 176, kCall = 132, kLabel = 172, kSwitch = 204,
                   kSample = 197, kIshl = 169, kDclTemps = 232;
// Values of the registerType field in the instruction list. They are not the operand types a token
// stream uses, so the two numberings must not be mixed.
constexpr uint32_t kTemp = 0, kOutput = 41, kImmediate = 37, kIndexable = 42, kBuffer = 43, kNull = 46;

// An operand as the decoder leaves it.
struct Src {
  // The defaults describe a plain temporary read as .xyzw: identity selector, no modifier, direct
  // index. The helpers below change just what differs from that.
  uint32_t type = kTemp, reg = 0;
  uint32_t sel[4] = {0, 1, 2, 3};
  // Stored in storage order and read through sel, so the value component c sees is imm[sel[c]].
  uint32_t imm[4] = {};
  uint32_t modifier = 0;
  // -1 means a direct index. Zero cannot serve as the marker because r0 is a valid index register.
  int32_t relativeTo = -1;  // the temporary holding the index (component x)
  // The first of two indices, used for indexable temporaries: first = 1 with reg = 3 is printed as
  // x1[3].
  uint32_t first = 0;
};
// Repeats one component in the whole selector, as in r0.xxxx. Scalar cases need this because a
// source with even one unknown component stays a register.
Src r(uint32_t reg, uint32_t component) {
  Src s;
  s.reg = reg;
  for (uint32_t& c : s.sel) c = component;
  return s;
}
Src rv(uint32_t reg) {
  Src s;
  s.reg = reg;
  return s;
}
Src l(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Src s;
  s.type = kImmediate;
  s.imm[0] = a, s.imm[1] = b, s.imm[2] = c, s.imm[3] = d;
  return s;
}
Src l1(uint32_t v) { return l(v, v, v, v); }
// Takes its argument by value, so a shared Src is not changed. What the negation means is left to
// the opcode that reads it: integer for iadd, sign bit for add.
Src neg(Src s) {
  s.modifier = 1;
  return s;
}
// A constant buffer's contents are not known to the walk, so this is the way to write a source
// that cannot fold.
Src cb(uint32_t reg) {
  Src s;
  s.type = kBuffer;
  s.reg = reg;
  return s;
}

// Field order matters: d, o and the indexed result further down use positional initializers, so a
// field inserted in the middle would shift their values without a compile error.
struct Dst {
  uint32_t type = kTemp, reg = 0, mask = 0xF;
  uint32_t saturate = 0;
  int32_t relativeTo = -1;
  uint32_t first = 0;
};
Dst d(uint32_t reg, uint32_t mask) { return {kTemp, reg, mask}; }
Dst o(uint32_t reg) { return {kOutput, reg, 0xF}; }
Dst sat(Dst x) {
  x.saturate = 1;
  return x;
}

// One instruction of a test program. Sources are limited to five and results to two: source k
// keeps its index register in operand 5 + k, and operand 10 belongs to a relative result.
struct I {
  uint32_t id;
  std::vector<Dst> results;
  std::vector<Src> sources;
};

// No prefix and no padding, so expected lines are written as "7" or "3f800000". Eight digits and
// the terminator fit the buffer.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Ids without a name print as "op", among them CALL, LABEL and SWITCH. An expected line that
// contains such an instruction needs a case here first.
const char* nameOf(uint32_t id) {
  switch (id) {
    case kAdd: return "add";
    case kMul: return "mul";
    case kDp3: return "dp3";
    case kMin: return "min";
    case kMov: return "mov";
    case kIadd: return "iadd";
    case kUdiv: return "udiv";
    case kImul: return "imul";
    case kIf: return "if";
    case kEndIf: return "endif";
    case kLoop: return "loop";
    case kSample: return "sample";
    case kIshl: return "ishl";
    case kDclTemps: return "dcl_temps";
    default: return "op";
  }
}

std::string typeName(uint32_t type) {
  switch (type) {
    case kTemp: return "r";
    case kOutput: return "o";
    case kIndexable: return "x";
    case kBuffer: return "cb";
    case kNull: return "null";
    default: return "?" + std::to_string(type);
  }
}

// Bit 0 is x and bit 3 is w, so 0x3 gives ".xy" and 0x5 gives ".xz".
std::string mask(uint32_t m) {
  std::string s = ".";
  for (uint32_t c = 0; c < 4; ++c)
    if (m >> c & 1) s += "xyzw"[c];
  return s;
}

// Prints what the instruction effectively reads, not how it is stored, so two operands that yield
// the same values compare equal as text.
std::string sourceText(const ScInstr* i, uint32_t k) {
  const ScOperand& s = i->operands[k];
  std::string t;
  if (s.registerType == kImmediate) {
    t = "l(";
    // Goes through the selector: storage (1,2,3,4) with selector (3,2,1,0) prints l(4,3,2,1).
    for (uint32_t c = 0; c < 4; ++c) t += (c ? "," : "") + hex(s.immediate[s.selector[c] & 3]);
    t += ")";
  } else {
    t = typeName(s.registerType);
    if (s.registerType == kIndexable) t += std::to_string(s.firstIndex);
    t += "[" + std::to_string(s.registerNumber);
    // The index register of source k sits in operand 5 + k. When the walk resolves an index, the
    // flag has to be cleared as well as the number changed, or "+r0" would still appear in the
    // line.
    if (s.flags & kScOperandRelative) t += "+r" + std::to_string(i->operands[5 + k].registerNumber);
    t += "].";
    for (uint32_t c = 0; c < 4; ++c) t += "xyzw"[s.selector[c] & 3];
  }
  if (s.modifier == 1) t = "-" + t;
  return t;
}

// A relative result takes its index register from operand 10. The "_sat" suffix stays visible on a
// folded move, so the tests also pin that the saturate bit survives folding.
std::string resultText(const ScInstr* i, uint32_t n) {
  const ScResultOperand& x = i->result[n];
  std::string t = typeName(x.registerType);
  if (x.registerType == kIndexable) t += std::to_string(x.firstIndex);
  t += "[" + std::to_string(x.registerNumber);
  if (x.relative) t += "+r" + std::to_string(i->operands[10].registerNumber);
  return t + "]" + mask(x.writeMask) + (x.modifiers & 1 ? "_sat" : "");
}

// Bit 0 of operandFlags announces the first result alone, so the second one is recognized by
// opcode. Another two-result opcode must be added here for its second result to appear in the
// listing.
bool twoResults(uint32_t id) { return id == kUdiv || id == kImul; }

std::string text(const ScInstr* i) {
  std::string t = nameOf(i->opcodeId);
  std::vector<std::string> parts;
  if (i->operandFlags & 1) parts.push_back(resultText(i, 0));
  if (twoResults(i->opcodeId)) parts.push_back(resultText(i, 1));
  // Bits 3 to 7 of operandFlags mark sources 0 to 4 as present. build sets the same bits, and an
  // operand without its bit is not printed.
  for (uint32_t k = 0; k < 5; ++k)
    if (i->operandFlags >> (3 + k) & 1) parts.push_back(sourceText(i, k));
  for (size_t p = 0; p < parts.size(); ++p) t += (p ? ", " : " ") + parts[p];
  return t;
}

// Writes one source in decoded form. relativeSlot is written just for a relative source, so a
// direct one leaves operand 5 + k as the insertion made it.
void fill(ScOperand* op, const Src& s, ScOperand* relativeSlot) {
  *op = ScOperand{};
  op->registerType = s.type;
  op->registerNumber = s.reg;
  op->firstIndex = s.first;
  op->modifier = s.modifier;
  for (uint32_t c = 0; c < 4; ++c) op->selector[c] = s.sel[c], op->immediate[c] = s.imm[c];
  if (s.relativeTo >= 0) {
    op->flags = kScOperandRelative | kScOperandRelativeSecond;
    *relativeSlot = ScOperand{};
    relativeSlot->registerNumber = static_cast<uint32_t>(s.relativeTo);
  }
}

class ScModel4Folding : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFF0400), 0); }
  void TearDown() override { closeTestState(host, &state); }

  // Drops the previous list by resetting both ends, which lets one test run many programs on the
  // same state. The function returns void because gtest's ASSERT macros require that.
  void build(const std::vector<I>& program) {
    state.firstInstr = state.lastInstr = nullptr;
    ScInstr* cursor = nullptr;
    for (const I& p : program) {
      // The cursor starts null and is moved to each new instruction, so the next insertion lands
      // behind it and the list keeps program order.
      ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      ScInstr* i = cursor;
      i->opcodeId = p.id;
      for (size_t n = 0; n < p.results.size(); ++n) {
        const Dst& x = p.results[n];
        i->result[n].registerType = x.type;
        i->result[n].registerNumber = x.reg;
        i->result[n].writeMask = x.mask;
        i->result[n].modifiers = x.saturate;
        i->result[n].firstIndex = x.first;
        if (x.relativeTo >= 0) {
          i->result[n].relative = 1;
          // Both results would share this one slot, so at most one result of an instruction can be
          // relative.
          i->operands[10].registerNumber = static_cast<uint32_t>(x.relativeTo);
        }
      }
      if (!p.results.empty()) i->operandFlags |= 1;
      for (size_t k = 0; k < p.sources.size(); ++k) {
        fill(&i->operands[k], p.sources[k], &i->operands[5 + k]);
        i->operandFlags |= 1u << (3 + k);
      }
    }
  }
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(text(i));
    return out;
  }
  // Uses EXPECT since a function returning a value cannot use ASSERT; the listing is returned even
  // when the walk reports an error.
  std::vector<std::string> run(const std::vector<I>& program) {
    build(program);
    EXPECT_EQ(scPropagateConstants(&state), 0);
    return listing();
  }

  ScTestHost host;
  ScCompileState state{};
};

using Lines = std::vector<std::string>;

// Known sources become immediates in selector order; instructions of
// immediates become moves of their results, which are then known; what
// cannot be evaluated forgets what it writes.
TEST_F(ScModel4Folding, KnownValuesFoldIntoMovesOfTheirResults) {
  // Worked values: iadd of -5 and 1 is -4, fffffffc, while the float 40a00000 becomes c0a00000 by
  // its sign bit. The dp3 is 1*4 + 2*5 + 3*6 = 32, 42000000, and the NaN in w must not enter it.
  // The shift by 33 counts as 1, so 1 becomes 2. After the saturated add, r0.w is still unknown,
  // which keeps the whole r0.xyzw source a register.
  const struct {
    const char* what;
    std::vector<I> program;
    Lines after;
  } cases[] = {
      {"two known components of one register added",
       {{kMov, {d(0, 0x3)}, {l(0x3F800000, 0x40000000, 0, 0)}},
        {kAdd, {d(1, 0x1)}, {r(0, 0), r(0, 1)}},
        {kMov, {o(0)}, {r(1, 0)}}},
       {"mov r[0].xy, l(3f800000,40000000,0,0)", "mov r[1].x, l(40400000,40400000,40400000,40400000)",
        "mov o[0].xyzw, l(40400000,40400000,40400000,40400000)"}},
      {"a swizzled immediate read in selector order",
       {{kMov, {d(2, 0xF)}, {[] {
           // The reversed selector must be applied both in the rewritten move and in the value
           // remembered for r2; otherwise the second move would show (1,2,3,4).
           Src s = l(1, 2, 3, 4);
           s.sel[0] = 3, s.sel[1] = 2, s.sel[2] = 1, s.sel[3] = 0;
           return s;
         }()}},
        {kMov, {o(0)}, {rv(2)}}},
       {"mov r[2].xyzw, l(4,3,2,1)", "mov o[0].xyzw, l(4,3,2,1)"}},
      {"a negated known integer is negated as an integer",
       {{kMov, {d(0, 0x1)}, {l1(5)}}, {kIadd, {d(1, 0x1)}, {neg(r(0, 0)), l1(1)}}},
       {"mov r[0].x, l(5,5,5,5)", "mov r[1].x, l(fffffffc,fffffffc,fffffffc,fffffffc)"}},
      {"a negated known float only flips its sign bit",
       {{kMov, {d(0, 0x1)}, {l1(0x40A00000)}}, {kAdd, {d(1, 0x1)}, {neg(r(0, 0)), l1(0)}}},
       {"mov r[0].x, l(40a00000,40a00000,40a00000,40a00000)",
        "mov r[1].x, l(c0a00000,c0a00000,c0a00000,c0a00000)"}},
      {"a component not known keeps its register, and an unknown source forgets the result",
       {{kMov, {d(0, 0x1)}, {l1(0x3F800000)}},
        {kAdd, {d(0, 0x1)}, {r(0, 0), cb(0)}},
        {kMov, {d(1, 0xF)}, {r(0, 0)}},
        {kMov, {d(2, 0xF)}, {r(0, 1)}}},
       {"mov r[0].x, l(3f800000,3f800000,3f800000,3f800000)", "add r[0].x, l(3f800000,3f800000,3f800000,3f800000), cb[0].xyzw",
        "mov r[1].xyzw, r[0].xxxx", "mov r[2].xyzw, r[0].yyyy"}},
      {"dp3 writes its sum to every written component",
       {{kDp3, {d(0, 0x3)}, {l(0x3F800000, 0x40000000, 0x40400000, 0x7FC00000), l(0x40800000, 0x40A00000, 0x40C00000, 0)}}},
       {"mov r[0].xy, l(42000000,42000000,42000000,42000000)"}},
      {"saturate: 1.5 gives 1.0, -0.5 and NaN give 0",
       {{kAdd, {sat(d(0, 0x7))}, {l(0x3FC00000, 0xBF000000, 0x7FC00000, 0), l1(0)}},
        {kMov, {o(0)}, {rv(0)}}},
       {"mov r[0].xyz_sat, l(3f800000,0,0,0)", "mov o[0].xyzw, r[0].xyzw"}},
      {"shifts count per component",
       {{kIshl, {d(0, 0xF)}, {l1(1), l(1, 2, 3, 33)}}},
       {"mov r[0].xyzw, l(2,4,8,2)"}},
      {"a sample forgets the components it writes and no others",
       {{kMov, {d(0, 0xF)}, {l1(7)}},
        {kSample, {d(0, 0x3)}, {rv(0)}},
        {kMov, {d(1, 0xF)}, {r(0, 0)}},
        {kMov, {d(2, 0xF)}, {r(0, 2)}}},
       {"mov r[0].xyzw, l(7,7,7,7)", "sample r[0].xy, l(7,7,7,7)", "mov r[1].xyzw, r[0].xxxx",
        "mov r[2].xyzw, l(7,7,7,7)"}},
      {"a temporary past the first 64 is tracked",
       {{kMov, {d(100, 0xF)}, {l1(9)}}, {kMov, {d(1, 0xF)}, {rv(100)}}},
       {"mov r[100].xyzw, l(9,9,9,9)", "mov r[1].xyzw, l(9,9,9,9)"}},
  };
  // All cases share one state, so known values must not carry over between walks: the first case
  // sets r0.y to 2.0, yet a later one expects r0.yyyy to stay a register.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.program), c.after);
  }
}

// Relative indices of known value become direct; declarations are passed
// over; the walk ends at the first CALL, IF, LABEL, LOOP or SWITCH.
TEST_F(ScModel4Folding, TheWalkCoversTheStraightLineStartOnly) {
  // Reads x1[r0.x + 1]. With r0.x known to be 2 this becomes x1[3].
  Src indexed;
  indexed.type = kIndexable, indexed.first = 1, indexed.reg = 1, indexed.relativeTo = 0;
  // Writes x1[r0.x + 2], which becomes x1[4]. Its source r1 stays a register, since a value loaded
  // from an indexable temporary is not known.
  Dst indexedResult{kIndexable, 2, 0xF, 0, 0, 1};
  EXPECT_EQ(run({{kDclTemps, {}, {}},
                 {kMov, {d(0, 0x1)}, {l1(2)}},
                 {kMov, {d(1, 0xF)}, {indexed}},
                 {kMov, {indexedResult}, {rv(1)}}}),
            (Lines{"dcl_temps", "mov r[0].x, l(2,2,2,2)", "mov r[1].xyzw, x1[3].xyzw", "mov x1[4].xyzw, r[1].xyzw"}));
  // The add after the ending instruction must keep r0 although all four components were known
  // before it. Code past such a point may run on another path or more than once, so values from
  // the straight-line start need not hold there.
  for (uint32_t end : {kIf, kLoop, kCall, kLabel, kSwitch}) {
    SCOPED_TRACE(end);
    const Lines after = run({{kMov, {d(0, 0xF)}, {l1(0x3F800000)}},
                             {end, {}, {rv(0)}},
                             {kAdd, {d(1, 0xF)}, {rv(0), l1(0x3F800000)}}});
    EXPECT_EQ(after[2], "add r[1].xyzw, r[0].xyzw, l(3f800000,3f800000,3f800000,3f800000)");
  }
}

// Second results: a temporary gets a move of its own after the
// instruction; an output keeps the instruction; a zero divisor is not
// evaluated.
TEST_F(ScModel4Folding, SecondResultsGetTheirOwnMove) {
  // Worked values: 7 / 2 gives 3 remainder 1, and the iadd reaching 4 shows that both were
  // remembered. 0x10000 * 0x30000 is 0x300000000, high word 3 and low word 0. In the output case
  // the high word still folds into the next move. In the last case the zero divisor in y stops the
  // whole udiv, so r0.x stays unknown even though 7 / 2 could be computed.
  const struct {
    const char* what;
    std::vector<I> program;
    Lines after;
  } cases[] = {
      {"udiv into two temporaries",
       {{kUdiv, {d(0, 0x1), d(1, 0x1)}, {l1(7), l1(2)}}, {kIadd, {d(2, 0x1)}, {r(0, 0), r(1, 0)}}},
       {"mov r[0].x, l(3,3,3,3)", "mov r[1].x, l(1,1,1,1)", "mov r[2].x, l(4,4,4,4)"}},
      {"imul of a null high result",
       {{kImul, {{kNull, 0, 0xF}, d(1, 0x3)}, {l1(0x10000), l1(0x30000)}}},
       {"imul null[0].xyzw, r[1].xy, l(10000,10000,10000,10000), l(30000,30000,30000,30000)",
        "mov r[1].xy, l(0,0,0,0)"}},
      {"imul whose low result is an output keeps the instruction",
       {{kImul, {d(0, 0x1), o(1)}, {l1(0x10000), l1(0x30000)}}, {kMov, {d(2, 0x1)}, {r(0, 0)}}},
       {"imul r[0].x, o[1].xyzw, l(10000,10000,10000,10000), l(30000,30000,30000,30000)", "mov r[2].x, l(3,3,3,3)"}},
      {"udiv by a known zero stays",
       {{kUdiv, {d(0, 0x3), d(1, 0x3)}, {l1(7), l(2, 0, 0, 0)}}, {kMov, {d(2, 0x1)}, {r(0, 0)}}},
       {"udiv r[0].xy, r[1].xy, l(7,7,7,7), l(2,0,0,0)", "mov r[2].x, r[0].xxxx"}},
  };
  // A folded second result adds a line, so the listing can be longer than the program; expected
  // lines are not matched one to one with its instructions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.program), c.after);
  }
}

TEST_F(ScModel4Folding, AFailedAllocationEndsTheWalk) {
  // r200 lies past the first 64 temporaries, which makes the walk allocate a second time.
  build({{kMov, {d(0, 0xF)}, {l1(1)}}, {kMov, {d(200, 0xF)}, {rv(0)}}});
  // Taken after build, so the instructions' own memory is part of the baseline and any difference
  // comes from the walk.
  const uint32_t before = host.liveBlocksExcept();
  // failAt is the ordinal of the request to fail, counted over the host's lifetime, so it has to
  // be set from the current count before each walk.
  host.failAt = host.requests + 1;  // the table
  EXPECT_EQ(scPropagateConstants(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.liveBlocksExcept(), before);
  // Here the first allocation succeeds and the second fails, so the walk must release the table it
  // already holds before it returns the out-of-memory code.
  host.failAt = host.requests + 2;  // its growth for r200
  EXPECT_EQ(scPropagateConstants(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.liveBlocksExcept(), before);
  // Zero turns the failures off. The same list, already walked twice in part, must still fold
  // completely.
  host.failAt = 0;
  EXPECT_EQ(scPropagateConstants(&state), 0);
  EXPECT_EQ(host.liveBlocksExcept(), before);
  EXPECT_EQ(listing(), (Lines{"mov r[0].xyzw, l(1,1,1,1)", "mov r[200].xyzw, l(1,1,1,1)"}));
}

// The folder per opcode: sources given per component (all four the same),
// the first component of each result.
TEST_F(ScModel4Folding, TheFolderComputesEachOpcode) {
  // Floats are given as bit patterns, so that NaN, signed zero and denormals compare exactly.
  constexpr uint32_t kNaN = 0x7FC00000, kOne = 0x3F800000, kTwo = 0x40000000, kHalf = 0x3F000000,
                     kMinusOne = 0xBF800000, kInf = 0x7F800000;
  // Rows that fix easily broken rules: min(NaN, 1) is 1 but min(1, NaN) is NaN, so its operands
  // cannot be swapped. movc tests the condition's bits, so 0x80000000, which is -0.0 as a float,
  // selects the first value. 0xFFFFFFFF * 2 has high word 0xFFFFFFFF when signed (-2) and 1 when
  // unsigned. utof of 0xFFFFFFFF rounds up to 2^32.
  const struct {
    uint32_t id;
    // Sources a row leaves out are zero.
    uint32_t s[3];
    // r1 defaults to zero for rows with one result, where it is not compared.
    uint32_t r0, r1 = 0;
  } rows[] = {
      {128, {kOne, kTwo}, 0x40400000},            // add
      {184, {0x00000001, 0x7F000000}, 0},         // mul: a denormal counts as zero
      {184, {0x80000001, kOne}, 0x80000000},      // of its sign
      {142, {kOne, kTwo}, kHalf},                 // div
      {178, {kTwo, kTwo, kOne}, 0x40A00000},      // mad
      {143, {kOne, kTwo}, 0x40800000},            // dp2 of (1,1).(2,2)
      {145, {kOne, kTwo}, 0x41000000},            // dp4
      {152, {kNaN, kNaN}, 0},                     // eq
      {185, {kNaN, kNaN}, 0xFFFFFFFF},            // ne
      {157, {kOne, kOne}, 0xFFFFFFFF},            // ge
      {177, {kOne, kOne}, 0},                     // lt
      {179, {kNaN, kOne}, kOne},                  // min(NaN, 1) = 1
      {179, {kOne, kNaN}, kNaN},                  // min(1, NaN) = NaN
      {180, {kMinusOne, kOne}, kOne},             // max
      {180, {kNaN, kOne}, kOne},
      {183, {0, kOne, kTwo}, kTwo},               // movc
      {183, {0x80000000, kOne, kTwo}, kOne},
      {153, {0x40400000}, 0x41000000},            // exp 3 = 8
      {175, {0x41000000}, 0x40400000},            // log 8 = 3
      {203, {0x40800000}, kTwo},                  // sqrt 4
      {196, {0x40800000}, kHalf},                 // rsq 4
      {154, {0xBFC00000}, kHalf},                 // frc -1.5
      {192, {0x40200000}, kTwo},                  // round_ne 2.5
      {193, {0xBFC00000}, 0xC0000000},            // round_ni -1.5
      {194, {0x3FC00000}, kTwo},                  // round_pi 1.5
      {195, {0xBFC00000}, kMinusOne},             // round_z -1.5
      {155, {0xC0200000}, 0xFFFFFFFE},            // ftoi -2.5
      {156, {kInf}, 0xFFFFFFFF},                  // ftou +inf
      {171, {0xFFFFFFFE}, 0xC0000000},            // itof -2
      {214, {0xFFFFFFFF}, 0x4F800000},            // utof
      {205, {0}, 0, kOne},                        // sincos 0
      {129, {0xF0F0, 0xFF00}, 0xF000},            // and
      {188, {0xF0F0, 0xFF00}, 0xFFF0},            // or
      {215, {0xF0F0, 0xFF00}, 0x0FF0},            // xor
      {187, {0xF0F0}, 0xFFFF0F0F},                // not
      {158, {0xFFFFFFFF, 2}, 1},                  // iadd wraps
      {168, {0x80000000}, 0x80000000},            // ineg
      {163, {0xFFFFFFFF, 3, 1}, 0xFFFFFFFE},      // imad
      {210, {0x80000000, 2, 5}, 5},               // umad wraps
      {164, {0xFFFFFFFF, 1}, 1},                  // imax
      {165, {0xFFFFFFFF, 1}, 0xFFFFFFFF},         // imin
      {211, {0xFFFFFFFF, 1}, 0xFFFFFFFF},         // umax
      {212, {0xFFFFFFFF, 1}, 1},                  // umin
      {160, {5, 5}, 0xFFFFFFFF},                  // ieq
      {167, {5, 5}, 0},                           // ine
      {161, {0xFFFFFFFF, 1}, 0},                  // ige
      {162, {0xFFFFFFFF, 1}, 0xFFFFFFFF},         // ilt
      {207, {0xFFFFFFFF, 1}, 0},                  // ult
      {208, {0xFFFFFFFF, 1}, 0xFFFFFFFF},         // uge
      {170, {0x80000000, 33}, 0xC0000000},        // ishr by 33 & 31
      {213, {0x80000000, 31}, 1},                 // ushr
      {166, {0xFFFFFFFF, 2}, 0xFFFFFFFF, 0xFFFFFFFE},  // imul: high, low
      {209, {0xFFFFFFFF, 2}, 1, 0xFFFFFFFE},           // umul
      {206, {7, 2}, 3, 1},                        // udiv
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    ScInstr i{};
    i.opcodeId = row.id;
    // Bit 0 marks the result and 0x38 marks sources 0 to 2. All three are marked even for
    // one-source opcodes, so the folder must read by opcode and ignore the rest.
    i.operandFlags = 1 | 0x38;
    i.result[0].writeMask = i.result[1].writeMask = 0xF;
    for (uint32_t k = 0; k < 3; ++k) {
      i.operands[k].registerType = kImmediate;
      // The identity selector makes stored and read order the same, so a wrong value here points
      // at the arithmetic and not at swizzling.
      for (uint32_t c = 0; c < 4; ++c) i.operands[k].immediate[c] = row.s[k], i.operands[k].selector[c] = c;
    }
    uint32_t r0[4] = {}, r1[4] = {};
    // The folder is called directly, without a list: it returns 1 when it could evaluate the
    // instruction and leaves the values in the two arrays.
    ASSERT_EQ(scFoldInstruction(&i, r0, r1), 1u);
    EXPECT_EQ(r0[0], row.r0);
    // The last component is compared too, which catches a folder that fills just x.
    EXPECT_EQ(r0[3], row.r0);
    // Sincos, imul, umul and udiv have a second result: for sincos of 0 it is the cosine, 1.0, and
    // for udiv of 7 by 2 the remainder, 1.
    if (row.id == 205 || row.id == 166 || row.id == 209 || row.id == 206) EXPECT_EQ(r1[0], row.r1);
  }
  // Not folded: flow, texture and the ids outside the table.
  for (uint32_t id : {130u, 146u, 159u, 186u, 197u, 204u, 216u, 640u}) {
    ScInstr i{};
    i.opcodeId = id;
    // Left uninitialized, since the return value alone is checked for an instruction that does not
    // fold.
    uint32_t r0[4], r1[4];
    EXPECT_EQ(scFoldInstruction(&i, r0, r1), 0u) << id;
  }
}

}  // namespace
}  // namespace zticd
