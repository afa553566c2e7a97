// Static branch resolution of model-4 programs: conditions an enclosing IF
// decides, regions that never run, and loops that run once.
#include "compiler/input/sc_static_branches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ir/sc_ir_lists.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Ids that `resolve()` does not render specially come out as decimal text, so the expected lists
// below spell ELSE as "146", ENDIF as "149", LOOP as "176" and BREAK as "130". Changing a value
// here means changing those strings too.
constexpr uint32_t kBreak = 130, kBreakC = 131, kCall = 132, kContinue = 135, kElse = 146, kEndIf = 149,
                   kEndLoop = 150, kEndSwitch = 151, kIf = 159, kLoop = 176, kMov = 182, kSwitch = 204, kCase = 134;

// One instruction: an IF on r<reg>.<component> (nz: the non-zero test),
// a MOV writing r<reg>.<mask> (a tag in its source tells the MOVs apart),
// or any other id.
struct I {
  uint32_t id;
  // The fields are filled by position and shared between kinds: `component` holds a selector index
  // for an IF but a write mask for a MOV, and `tag` is the second result's write mask for ids 206
  // and 260. So {206, 7, 0, 0, 1} writes r7 in full and r0.x.
  uint32_t reg = 0, component = 0, nz = 1, tag = 0;
};
I ifz(uint32_t reg, uint32_t c) { return {kIf, reg, c, 0}; }
I ifnz(uint32_t reg, uint32_t c) { return {kIf, reg, c, 1}; }
// The default target r9 is tested by no IF in these programs, so a plain `mov(tag)` leaves the
// conditions alone. Pass register 0 and a mask to disturb one.
I mov(uint32_t tag, uint32_t reg = 9, uint32_t mask = 0xF) { return {kMov, reg, mask, 0, tag}; }
// For ids without a branch in `resolve()`, only the opcode is set; a BREAKC or CALL built this way
// gets no operands there.
I op(uint32_t id) { return {id}; }

class ScStaticBranches : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFF0400), 0); }
  void TearDown() override { closeTestState(host, &state); }
  // The program's instructions after the resolution, as words: IF r.c
  // "if0.x", MOV "m<tag>", others by id.
  std::vector<std::string> resolve(const std::vector<I>& program) {
    // Drops the previous program from the list, so one open state can serve a whole table of
    // cases.
    state.firstInstr = state.lastInstr = nullptr;
    ScInstr* cursor = nullptr;
    for (const I& p : program) {
      // The cursor moves to the new instruction, which keeps program order. EXPECT is used because
      // ASSERT cannot return from a function with a result.
      EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      cursor->opcodeId = p.id;
      if (p.id == kIf) {
        cursor->operandFlags = 8;
        // The non-zero test is bit 7: nz 1 gives 0x80, nz 0 gives 0.
        cursor->opcodeControls = p.nz << 7;
        cursor->operands[0].registerNumber = p.reg;
        // The component is repeated in every selector entry, and the printing below reads entry 0
        // only.
        for (uint32_t& s : cursor->operands[0].selector) s = p.component;
      } else if (p.id == kMov) {
        cursor->operandFlags = 9;
        cursor->result[0].registerNumber = p.reg;
        cursor->result[0].writeMask = p.component;
        cursor->operands[0].registerNumber = p.tag;
        cursor->operands[0].registerType = 1;
      } else if (p.id == 206 || p.id == 260) {
        // UDIV (UADDC) r<reg>, r0.<tag mask>: the remainder (carry) goes to r0.
        cursor->operandFlags = 1;
        cursor->result[0].registerNumber = p.reg;
        cursor->result[0].writeMask = 0xF;
        cursor->result[1].registerNumber = 0;
        // The first result goes to another register, so only this mask can touch a condition on
        // r0: mask 1 covers r0.x.
        cursor->result[1].writeMask = p.tag;
      } else if (p.id == kSwitch) {
        cursor->operandFlags = 8;
      }
    }
    // The list is edited in place, so the walk below sees just what survived.
    scResolveStaticBranches(&state);
    std::vector<std::string> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) {
      // The text omits the nz bit: "if0.x" stands for either test of r0.x. The selector must be
      // below 4 to index the letters.
      if (i->opcodeId == kIf)
        out.push_back("if" + std::to_string(i->operands[0].registerNumber) + "." + "xyzw"[i->operands[0].selector[0]]);
      else if (i->opcodeId == kMov)
        out.push_back("m" + std::to_string(i->operands[0].registerNumber));
      else
        out.push_back(std::to_string(i->opcodeId));
    }
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
};

using S = std::vector<std::string>;

// An IF's outcome fixes one register component as zero or non-zero within each part, and a nested
// test of it is replaced by the part that runs. The knowledge ends at a call or at a write whose
// mask covers that component: mask 0x1 hits r0.x, 0x2 does not. Inside a loop, a write further
// down counts as well, since the next iteration sees it.
TEST_F(ScStaticBranches, ConditionsAnEnclosingIfDecidesAreResolved) {
  struct Case {
    const char* what;
    std::vector<I> program;
    S after;
  } cases[] = {
      {"an IF nz r0.x inside an IF nz r0.x: the inner IF, its ELSE part and ENDIF go",
       {ifnz(0, 0), mov(1), ifnz(0, 0), mov(2), op(kElse), mov(3), op(kEndIf), op(kEndIf)},
       {"if0.x", "m1", "m2", "149"}},
      {"an IF z r0.x inside an IF nz r0.x never runs: its else part stays alone",
       {ifnz(0, 0), ifz(0, 0), mov(2), op(kElse), mov(3), op(kEndIf), op(kEndIf)},
       {"if0.x", "m3", "149"}},
      {"inside the ELSE of IF nz r0.x, r0.x is zero",
       {ifnz(0, 0), mov(1), op(kElse), ifz(0, 0), mov(2), op(kEndIf), ifnz(0, 0), mov(3), op(kEndIf), op(kEndIf)},
       {"if0.x", "m1", "146", "m2", "149"}},
      {"a write of r0.x between keeps the inner IF",
       {ifnz(0, 0), mov(1, 0, 0x1), ifnz(0, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "m1", "if0.x", "m2", "149", "149"}},
      {"a write of r0.y between does not",
       {ifnz(0, 0), mov(1, 0, 0x2), ifnz(0, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "m1", "m2", "149"}},
      {"another component is another condition",
       {ifnz(0, 0), ifnz(0, 1), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "if0.y", "m2", "149", "149"}},
      {"another register too",
       {ifnz(0, 0), ifnz(1, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "if1.x", "m2", "149", "149"}},
      {"a region that never runs loses everything, nested regions included",
       {ifnz(0, 0), ifz(0, 0), mov(1), ifnz(1, 0), mov(2), op(kElse), mov(3), op(kEndIf), op(kLoop), mov(4),
        op(kBreak), op(kEndLoop), op(kEndIf), mov(5), op(kEndIf)},
       {"if0.x", "m5", "149"}},
      {"a call between may write the condition",
       {ifnz(0, 0), op(kCall), ifnz(0, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "132", "if0.x", "m2", "149", "149"}},
      {"a write later in a loop reaches the next iteration's test",
       {ifnz(0, 0), op(kLoop), ifnz(0, 0), mov(2), op(kEndIf), mov(3, 0, 0x1), op(kBreakC), op(kEndLoop),
        op(kEndIf)},
       {"if0.x", "176", "if0.x", "m2", "149", "m3", "131", "150", "149"}},
      {"a write after a loop does not reach back into tests before it",
       {ifnz(0, 0), op(kLoop), op(kBreakC), op(kEndLoop), ifnz(0, 0), mov(2), op(kEndIf), mov(3, 0, 0x1), op(kEndIf)},
       {"if0.x", "176", "131", "150", "m2", "m3", "149"}},
      {"the second result of UDIV writes the condition",
       {ifnz(0, 0), {206, 7, 0, 0, 1}, ifnz(0, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "206", "if0.x", "m2", "149", "149"}},
      {"the carry of UADDC writes the condition",
       {ifnz(0, 0), {260, 7, 0, 0, 1}, ifnz(0, 0), mov(2), op(kEndIf), op(kEndIf)},
       {"if0.x", "260", "if0.x", "m2", "149", "149"}},
      {"a switch's selector is not followed",
       {op(kSwitch), op(kCase), ifnz(0, 0), mov(1), op(kEndIf), op(kBreak), op(kEndSwitch)},
       {"204", "134", "if0.x", "m1", "149", "130", "151"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole lists are compared, so an instruction wrongly kept fails as surely as one wrongly
    // removed.
    EXPECT_EQ(resolve(c.program), c.after);
  }
}

// A loop goes when its body ends in BREAK and no other break leaves it; LOOP, that BREAK and
// ENDLOOP are removed and the body stays. Breaks inside a nested loop or switch do not count,
// which is why the switch case still shows one "130": the switch's own. A CONTINUE affects more
// than its own loop: the second loop of that case would otherwise be removed, yet it stays whole.
TEST_F(ScStaticBranches, LoopsThatAlwaysRunOnceLoseTheirLoop) {
  struct Case {
    const char* what;
    std::vector<I> program;
    S after;
  } cases[] = {
      {"a body ending in BREAK with no other break",
       {op(kLoop), mov(1), op(kBreak), op(kEndLoop), mov(2)}, {"m1", "m2"}},
      {"an inner loop's breaks are its own",
       {op(kLoop), op(kLoop), mov(1), op(kBreakC), mov(2), op(kEndLoop), op(kBreak), op(kEndLoop)},
       {"176", "m1", "131", "m2", "150"}},
      {"an earlier BREAKC of its own keeps the loop, an inner loop between",
       {op(kLoop), op(kBreakC), op(kLoop), mov(1), op(kBreakC), op(kEndLoop), op(kBreak), op(kEndLoop)},
       {"176", "131", "176", "m1", "131", "150", "130", "150"}},
      {"a body not ending in BREAK", {op(kLoop), op(kBreakC), mov(1), op(kEndLoop)}, {"176", "131", "m1", "150"}},
      {"a CONTINUE before stops every later removal",
       {op(kLoop), op(kContinue), op(kBreakC), op(kEndLoop), op(kLoop), mov(1), op(kBreak), op(kEndLoop)},
       {"176", "135", "131", "150", "176", "m1", "130", "150"}},
      {"a break inside a switch belongs to the switch",
       {op(kLoop), op(kSwitch), op(kCase), op(kBreak), op(kEndSwitch), op(kBreak), op(kEndLoop)},
       {"204", "134", "130", "151"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolve(c.program), c.after);
  }
}

}  // namespace
}  // namespace zticd
