// Compare-select fusion: when a comparison's mask has the next MOVC as its
// only reader (the fused words themselves run in the model-4 differential).
#include "compiler/optimise/sc_compare_select.h"

#include "bridges/opengl/compiler/sc_source_list_fixture.h"

namespace zticd {
namespace {

// Each case builds a small program, takes its first comparison and the first MOVC after it, and
// asks scMaskOnlyTestedByNext whether the comparison's mask is used by that MOVC alone. An answer
// of 1 lets the pair fuse, 0 keeps both instructions.
class ScCompareSelect : public ScSourceListTest {};

TEST_F(ScCompareSelect, TheMaskMayHaveNoReaderButTheMovc) {
  // The comparison writes one component, r0.x, and the MOVC tests that same component; most cases
  // keep this pair and vary only what stands around it.
  const I lt = {kLt, {d(0, 0x1)}, {cb(0), cb(1)}};
  const I movc = {kMovc, {d(1, 0xF)}, {r(0, 0), cb(2), cb(3)}};
  const I readX = {kMov, {o(0)}, {r(0, 0)}};
  // A write of r0.x ends the life of the mask, but only where it is reached on every path: inside
  // an IF, or behind an ELSE or a BREAK that skips it, a later read may still see the mask.
  const I overwriteX = {kMov, {d(0, 0x1)}, {cb(3)}};
  const struct {
    const char* what;
    std::vector<I> program;
    uint32_t fuses;
    // Function 0 unless a case names another. With 1 the RET counts as a possible reader, so the
    // mask must be overwritten before it.
    uint32_t function = 0;
  } cases[] = {
      {"no other reader", {lt, movc, {kMov, {o(0)}, {rv(1)}}}, 1},
      {"read again later", {lt, movc, readX}, 0},
      {"overwritten, then read", {lt, movc, overwriteX, readX}, 1},
      {"overwritten inside an IF, then read", {lt, movc, {kIf, {}, {cb(0)}}, overwriteX, {kEndIf, {}, {}}, readX}, 0},
      {"y overwritten, x read", {lt, movc, {kMov, {d(0, 0x2)}, {cb(3)}}, readX}, 0},
      {"the MOVC's value source reads it", {lt, {kMovc, {d(1, 0xF)}, {r(0, 0), r(0, 0), cb(3)}}}, 0},
      {"inside a loop, read before the comparison", {{kLoop, {}, {}}, readX, lt, movc, {kEndLoop, {}, {}}}, 0},
      {"inside two loops, read in the outer one before the inner",
       {{kLoop, {}, {}}, readX, {kLoop, {}, {}}, lt, movc, {kBreak, {}, {}}, {kEndLoop, {}, {}}, {kEndLoop, {}, {}}},
       0},
      {"inside a loop, no other reader", {{kLoop, {}, {}}, lt, movc, {kBreak, {}, {}}, {kEndLoop, {}, {}}}, 1},
      {"a call after the MOVC", {lt, movc, {kCall, {}, {}}, overwriteX}, 0},
      {"an ELSE after the MOVC", {{kIf, {}, {cb(0)}}, lt, movc, {kElse, {}, {}}, overwriteX, {kEndIf, {}, {}}, readX}, 0},
      {"a BREAK out of the enclosing switch before the overwrite",
       {{kSwitch, {}, {cb(0)}}, {kCase, {}, {}}, lt, movc, {kIf, {}, {cb(0)}}, {kBreak, {}, {}}, {kEndIf, {}, {}}, overwriteX,
        {kBreak, {}, {}}, {kEndSwitch, {}, {}}, readX},
       0},
      {"a BREAK of a loop opened after the MOVC", {lt, movc, {kLoop, {}, {}}, {kBreak, {}, {}}, {kEndLoop, {}, {}}, overwriteX, readX}, 1},
      {"a subroutine whose value lives on", {lt, movc, {kRet, {}, {}}}, 0, 1},
      {"a subroutine that overwrites it", {lt, movc, overwriteX, {kRet, {}, {}}}, 1, 1},
      {"two components compared", {{kLt, {d(0, 0x3)}, {cb(0), cb(1)}}, {kMovc, {d(1, 0xF)}, {[] {
          // z and w select x and y, the two components the comparison writes, so what rules the
          // pair out is that two results are tested, not one.
          Src s = rv(0);
          s.sel[2] = 0, s.sel[3] = 1;
          return s;
        }(), cb(2), cb(3)}}}, 0},
      {"the MOVC tests another component", {lt, {kMovc, {d(1, 0xF)}, {r(0, 1), cb(2), cb(3)}}}, 0},
      {"the comparison writes an output", {{kLt, {{kOutput, 0, 0x1}}, {cb(0), cb(1)}}, movc}, 0},
      {"an instruction between them", {lt, {kMov, {d(2, 0xF)}, {cb(0)}}, movc}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.program);
    const ScInstr* q = state.firstInstr;
    // The index goes on every instruction after the build, so the whole program belongs to the
    // function of the case.
    for (ScInstr* i = state.firstInstr; i; i = i->next) i->functionIndex = c.function;
    while (q && q->opcodeId != kLt) q = q->next;
    ASSERT_NE(q, nullptr);
    // The search runs past other instructions, so with a MOV between the two the function gets a
    // pair that is not adjacent and has to refuse it itself.
    const ScInstr* m = q->next;
    while (m && m->opcodeId != kMovc) m = m->next;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(scMaskOnlyTestedByNext(q, m), c.fuses);
  }
}

}  // namespace
}  // namespace zticd
