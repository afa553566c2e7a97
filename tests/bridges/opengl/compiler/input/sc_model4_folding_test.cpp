// Constant propagation and folding of model-4 programs: instruction lists
// before and after the walk, and the folder's values per opcode.
#include "compiler/input/sc_model4_folding.h"

#include "bridges/opengl/compiler/sc_source_list_fixture.h"

namespace zticd {
namespace {

// Each list test builds an instruction list in the fixture's state, walks it once or more and
// compares the text form of the list left behind, so changed operands, added moves and dropped
// instructions all show. The last test skips the list and calls the folder directly on bare
// records.
class ScModel4Folding : public ScSourceListTest {
 protected:
  // Tests call this repeatedly on one fixture and compare the whole listing, so build has to
  // replace the previous program rather than append to it.
  std::vector<std::string> run(const std::vector<I>& program) {
    build(program);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and would not compile
    // in a function that returns the listing.
    EXPECT_EQ(scPropagateConstants(&state), 0);
    return listing();
  }
};

// Known sources become immediates in selector order; instructions of
// immediates become moves of their results, which are then known; what
// cannot be evaluated forgets what it writes.
TEST_F(ScModel4Folding, KnownValuesFoldIntoMovesOfTheirResults) {
  // Immediates print as hex bits without leading zeros. In the first case r0.xy holds 1.0 and 2.0,
  // so the add becomes a move of 3.0 (40400000), and the output then reads that move's result. For
  // the negated integer, -5 + 1 gives fffffffc. The dp3 gives 4 + 10 + 18 = 32.0 (42000000) and
  // leaves the NaN in w out of the sum. The shift by 33 counts as 33 & 31 = 1, which turns 1 into
  // 2.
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
           Src s = l(1, 2, 3, 4);
           // Component c takes the value at sel[c], so 1,2,3,4 read through 3,2,1,0 must be stored
           // as 4,3,2,1. The reversed order makes a walk that copied the four values unswizzled
           // fail.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The vectors must match in length as well as text, so an instruction too many or too few also
    // fails the case.
    EXPECT_EQ(run(c.program), c.after);
  }
}

// Relative indices of known value become direct; declarations are passed
// over; the walk ends at the first CALL, IF, LABEL, LOOP or SWITCH.
TEST_F(ScModel4Folding, TheWalkCoversTheStraightLineStartOnly) {
  Src indexed;
  // This source is x1[r0.x + 1]. With r0.x known to be 2 it becomes x1[3].
  indexed.type = kIndexable, indexed.first = 1, indexed.reg = 1, indexed.relativeTo = 0;
  // The written element is x1[r0.x + 2], which becomes x1[4]; a result's index is resolved just as
  // a source's is.
  Dst indexedResult{kIndexable, 2, 0xF, 0, 0, 1};
  // Resolving the index does not make the array element's value known, so r1 stays unknown and the
  // last move still reads it as a register.
  EXPECT_EQ(run({{kDclTemps, {}, {}},
                 {kMov, {d(0, 0x1)}, {l1(2)}},
                 {kMov, {d(1, 0xF)}, {indexed}},
                 {kMov, {indexedResult}, {rv(1)}}}),
            (Lines{"dcl_temps", "mov r[0].x, l(2,2,2,2)", "mov r[1].xyzw, x1[3].xyzw", "mov x1[4].xyzw, r[1].xyzw"}));
  // The instruction before the end makes r0 known as 1.0. Had the walk gone on past the end
  // opcode, the add would have turned into a move of 2.0 (40000000).
  for (uint32_t end : {kIf, kLoop, kCall, kLabel, kSwitch}) {
    SCOPED_TRACE(end);
    const Lines after = run({{kMov, {d(0, 0xF)}, {l1(0x3F800000)}},
                             {end, {}, {rv(0)}},
                             {kAdd, {d(1, 0xF)}, {rv(0), l1(0x3F800000)}}});
    // Only the third line is compared, since the text of the second differs from one opcode to the
    // next.
    EXPECT_EQ(after[2], "add r[1].xyzw, r[0].xyzw, l(3f800000,3f800000,3f800000,3f800000)");
  }
}

// Second results: a temporary gets a move of its own after the
// instruction; an output keeps the instruction; a zero divisor is not
// evaluated.
TEST_F(ScModel4Folding, SecondResultsGetTheirOwnMove) {
  // udiv of 7 by 2 gives quotient 3 and remainder 1, hence two moves, and the iadd then sees both
  // and gives 4. The imul product is 0x300000000, high word 3 and low word 0; even where the imul
  // itself stays, its high word is known to the next move. In the last case the divisor is zero
  // only in y, yet the whole udiv stays and r0.x is unknown too, although 7 / 2 could be computed.
  // The carry case writes r1.x alone, so r1.y is still 5.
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
      {"the carry of uaddc is forgotten",
       {{kMov, {d(1, 0xF)}, {l1(5)}}, {260, {d(0, 0x1), d(1, 0x1)}, {cb(0), cb(1)}}, {kMov, {d(2, 0x1)}, {r(1, 0)}},
        {kMov, {d(3, 0x1)}, {r(1, 1)}}},
       {"mov r[1].xyzw, l(5,5,5,5)", "op r[0].x, cb[0].xyzw, cb[1].xyzw", "mov r[2].x, r[1].xxxx",
        "mov r[3].x, l(5,5,5,5)"}},
      {"udiv by a known zero stays",
       {{kUdiv, {d(0, 0x3), d(1, 0x3)}, {l1(7), l(2, 0, 0, 0)}}, {kMov, {d(2, 0x1)}, {r(0, 0)}}},
       {"udiv r[0].xy, r[1].xy, l(7,7,7,7), l(2,0,0,0)", "mov r[2].x, r[0].xxxx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.program), c.after);
  }
}

TEST_F(ScModel4Folding, AFailedAllocationEndsTheWalk) {
  // The write to r200 lies beyond the table's first size, which forces the second allocation that
  // this test makes fail.
  build({{kMov, {d(0, 0xF)}, {l1(1)}}, {kMov, {d(200, 0xF)}, {rv(0)}}});
  // Taken after the build, so the later comparisons count only blocks that a walk leaves behind.
  const uint32_t before = host.liveBlocksExcept();
  // failAt is an absolute request number, so the current total is added; plus one means the very
  // next request.
  host.failAt = host.requests + 1;  // the table
  EXPECT_EQ(scPropagateConstants(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.liveBlocksExcept(), before);
  // Counted anew from the current total: the walk's first request succeeds and its second fails,
  // so the table that already exists has to be freed on the way out.
  host.failAt = host.requests + 2;  // its growth for r200
  EXPECT_EQ(scPropagateConstants(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.liveBlocksExcept(), before);
  host.failAt = 0;
  // The third walk runs over the same list without a rebuild, so the two failed walks must leave
  // it fit to be walked again with the full result.
  EXPECT_EQ(scPropagateConstants(&state), 0);
  EXPECT_EQ(host.liveBlocksExcept(), before);
  EXPECT_EQ(listing(), (Lines{"mov r[0].xyzw, l(1,1,1,1)", "mov r[200].xyzw, l(1,1,1,1)"}));
}

// The folder per opcode: sources given per component (all four the same),
// the first component of each result.
TEST_F(ScModel4Folding, TheFolderComputesEachOpcode) {
  // Floats are written and compared as raw bits, because a NaN never equals itself as a float and
  // -0.0 would equal 0.0.
  constexpr uint32_t kNaN = 0x7FC00000, kOne = 0x3F800000, kTwo = 0x40000000, kHalf = 0x3F000000,
                     kMinusOne = 0xBF800000, kInf = 0x7F800000;
  // Sources not listed are zero. The min rows fix the operand order: the result is a if a < b,
  // otherwise b, so a NaN in the first source gives the second. The movc rows show that the
  // condition is tested as bits, since 0x80000000 selects the first value although it is -0.0. In
  // the first mul row the other factor is 2^127, so a denormal that was not flushed would give a
  // visible 2^-22. imul and umul share their inputs: -1 * 2 has high word ffffffff, 4294967295 * 2
  // has high word 1.
  const struct {
    uint32_t id;
    uint32_t s[3];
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
    // Several opcodes have more than one row, so the trace narrows a failure down to the opcode,
    // not to the row.
    SCOPED_TRACE(row.id);
    ScInstr i{};
    i.opcodeId = row.id;
    i.operandFlags = 1 | 0x38;
    // Full masks on both results ask for all four components, which the check of the last
    // component below relies on.
    i.result[0].writeMask = i.result[1].writeMask = 0xF;
    for (uint32_t k = 0; k < 3; ++k) {
      i.operands[k].registerType = kImmediate;
      for (uint32_t c = 0; c < 4; ++c) i.operands[k].immediate[c] = row.s[k], i.operands[k].selector[c] = c;
    }
    uint32_t r0[4] = {}, r1[4] = {};
    // A refused instruction has no results to compare, so the test stops here and the remaining
    // rows do not run.
    ASSERT_EQ(scFoldInstruction(&i, r0, r1), 1u);
    EXPECT_EQ(r0[0], row.r0);
    EXPECT_EQ(r0[3], row.r0);
    // These are sincos, imul, umul and udiv, the rows with a second result. The r1 of a row with
    // another id is not compared, so a new two-result opcode has to be added to this condition.
    if (row.id == 205 || row.id == 166 || row.id == 209 || row.id == 206) EXPECT_EQ(r1[0], row.r1);
  }
  // Not folded: flow, texture and the ids outside the table.
  for (uint32_t id : {130u, 146u, 159u, 186u, 197u, 204u, 216u, 640u}) {
    ScInstr i{};
    i.opcodeId = id;
    uint32_t r0[4], r1[4];
    // The return value 0 means not folded, and the result arrays are not read afterwards, so they
    // can stay uninitialized.
    EXPECT_EQ(scFoldInstruction(&i, r0, r1), 0u) << id;
  }
}

}  // namespace
}  // namespace zticd
