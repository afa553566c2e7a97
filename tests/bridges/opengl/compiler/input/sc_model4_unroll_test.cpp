// Counted loops of model-4 programs: instruction lists before and after
// the unrolling, the loops it leaves alone, and the iterations it counts.
#include "compiler/input/sc_model4_unroll.h"

#include "bridges/opengl/compiler/sc_source_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kNz = 0x80;

class ScModel4Unroll : public ScSourceListTest {
 protected:
  Lines run(const std::vector<I>& program) {
    build(program);
    EXPECT_EQ(scUnrollLoops(&state), 0);
    return listing();
  }
};

Src indexedBuffer(uint32_t offset, uint32_t counter) {
  Src s = cb(offset);
  s.relativeTo = static_cast<int32_t>(counter);
  return s;
}

// A counted loop over r0.x: mov r0.x, init; loop; <cmp> r1.x, r0.x, limit;
// breakc r1.x; body; <step> r0.x, r0.x, step; endloop.
std::vector<I> countedLoop(uint32_t cmp, uint32_t init, uint32_t limit, uint32_t breakOn, uint32_t stepOp,
                           uint32_t step, const std::vector<I>& body) {
  std::vector<I> p = {{kMov, {d(0, 0x1)}, {l1(init)}},
                      {kLoop, {}, {}},
                      {cmp, {d(1, 0x1)}, {r(0, 0), l1(limit)}},
                      {kBreakC, {}, {r(1, 0)}, breakOn}};
  p.insert(p.end(), body.begin(), body.end());
  p.push_back({stepOp, {d(0, 0x1)}, {r(0, 0), l1(step)}});
  p.push_back({kEndLoop, {}, {}});
  return p;
}

// The counted loop's head converting the counter: mov r0.x, init; loop;
// <conv> r3.x, r0.x; <cmp> r1.x, r3.x, limit; breakc r1.x; body; <step>
// r0.x, r0.x, step; endloop.
std::vector<I> convertedLoop(uint32_t conv, uint32_t cmp, uint32_t init, uint32_t limit, uint32_t breakOn,
                             uint32_t stepOp, uint32_t step, const std::vector<I>& body) {
  std::vector<I> p = countedLoop(cmp, init, limit, breakOn, stepOp, step, body);
  p[2].sources[0] = r(3, 0);
  p.insert(p.begin() + 2, I{conv, {d(3, 0x1)}, {r(0, 0)}});
  return p;
}

TEST_F(ScModel4Unroll, ACountedLoopBecomesOneCopyOfItsBodyPerIteration) {
  const I accumulate = {kAdd, {d(2, 0xF)}, {rv(2), indexedBuffer(0, 0)}};
  EXPECT_EQ(run(countedLoop(kIge, 0, 4, kNz, kIadd, 1, {accumulate})),
            (Lines{"mov r[0].x, l(0,0,0,0)",
                   "mov r[0].x, l(0,0,0,0)", "add r[2].xyzw, r[2].xyzw, cb[0].xyzw",
                   "mov r[0].x, l(1,1,1,1)", "add r[2].xyzw, r[2].xyzw, cb[1].xyzw",
                   "mov r[0].x, l(2,2,2,2)", "add r[2].xyzw, r[2].xyzw, cb[2].xyzw",
                   "mov r[0].x, l(3,3,3,3)", "add r[2].xyzw, r[2].xyzw, cb[3].xyzw",
                   "mov r[0].x, l(4,4,4,4)", "mov r[1].x, l(ffffffff,ffffffff,ffffffff,ffffffff)"}));
  // A result indexed by the counter.
  Dst indexed{kIndexable, 2, 0xF, 0, 0, 1};
  EXPECT_EQ(run(countedLoop(kIge, 0, 2, kNz, kIadd, 1, {{kMov, {indexed}, {rv(2)}}})),
            (Lines{"mov r[0].x, l(0,0,0,0)", "mov r[0].x, l(0,0,0,0)", "mov x1[2].xyzw, r[2].xyzw",
                   "mov r[0].x, l(1,1,1,1)", "mov x1[3].xyzw, r[2].xyzw", "mov r[0].x, l(2,2,2,2)",
                   "mov r[1].x, l(ffffffff,ffffffff,ffffffff,ffffffff)"}));
  // A float counter from 0.0 to 1.0 in steps of 0.25, left by a zero test.
  EXPECT_EQ(run(countedLoop(kLt, 0, 0x3F800000, 0, kAdd, 0x3E800000, {{kMov, {o(0)}, {rv(0)}}})),
            (Lines{"mov r[0].x, l(0,0,0,0)",
                   "mov r[0].x, l(0,0,0,0)", "mov o[0].xyzw, r[0].xyzw",
                   "mov r[0].x, l(3e800000,3e800000,3e800000,3e800000)", "mov o[0].xyzw, r[0].xyzw",
                   "mov r[0].x, l(3f000000,3f000000,3f000000,3f000000)", "mov o[0].xyzw, r[0].xyzw",
                   "mov r[0].x, l(3f400000,3f400000,3f400000,3f400000)", "mov o[0].xyzw, r[0].xyzw",
                   "mov r[0].x, l(3f800000,3f800000,3f800000,3f800000)", "mov r[1].x, l(0,0,0,0)"}));
  // An integer counter that the head converts to float before comparing:
  // each copy converts again, and so does the exit.
  EXPECT_EQ(run(convertedLoop(kItof, kLt, 0, 0x40000000, 0, kIadd, 1, {{kAdd, {d(2, 0xF)}, {rv(2), r(3, 0)}}})),
            (Lines{"mov r[0].x, l(0,0,0,0)",
                   "mov r[0].x, l(0,0,0,0)", "itof r[3].x, r[0].xxxx", "add r[2].xyzw, r[2].xyzw, r[3].xxxx",
                   "mov r[0].x, l(1,1,1,1)", "itof r[3].x, r[0].xxxx", "add r[2].xyzw, r[2].xyzw, r[3].xxxx",
                   "mov r[0].x, l(2,2,2,2)", "itof r[3].x, r[0].xxxx", "mov r[1].x, l(0,0,0,0)"}));
}

// The iterations are those the loop runs: a range that is not a multiple
// of the step runs one more than the quotient, a counter past its limit
// runs none, a counter moving away from its limit runs past 1024. Loops
// longer than 512 instructions unrolled repeat their body inside the loop
// (factor: the extra copies), unless most of it is relatively addressed.
TEST_F(ScModel4Unroll, TheTripCountIsWhatTheLoopRuns) {
  const I body = {kMov, {o(0)}, {rv(0)}};
  const std::vector<I> nineteen(19, body);
  const struct {
    const char* what;
    std::vector<I> program;
    int32_t trips;  // -1: not unrolled
    uint32_t factor;
  } cases[] = {
      {"0 to 5 in steps of 2", countedLoop(kIge, 0, 5, kNz, kIadd, 2, {body}), 3, 0},
      {"9 to 4", countedLoop(kIge, 9, 4, kNz, kIadd, 1, {body}), 0, 0},
      {"4 down to 0 by -1 while ilt is false", countedLoop(kIlt, 4, 0, kNz, kIadd, 0xFFFFFFFF, {body}), 5, 0},
      {"away from the limit", countedLoop(kIge, 0, 4, kNz, kIadd, 0xFFFFFFFF, {body}), -1, 0},
      {"256 iterations of one instruction", countedLoop(kIge, 0, 256, kNz, kIadd, 1, {body}), 256, 0},
      {"0.0 up to 3.0 in steps of 1.0 while ge is false",
       countedLoop(kGe, 0, 0x40400000, kNz, kAdd, 0x3F800000, {body}), 3, 0},
      {"100 iterations of 20 instructions", countedLoop(kIge, 0, 100, kNz, kIadd, 1, nineteen), 100, 24},
      {"1024 iterations of the step alone", countedLoop(kIge, 0, 1024, kNz, kIadd, 1, {}), 1024, 511},
      {"257 iterations of one instruction", countedLoop(kIge, 0, 257, kNz, kIadd, 1, {body}), -1, 0},
      {"300 iterations of a relatively indexed read",
       countedLoop(kIge, 0, 300, kNz, kIadd, 1, {{kAdd, {d(2, 0xF)}, {rv(2), indexedBuffer(0, 0)}}}), 300, 0},
      {"300 iterations of a relatively indexed move",
       countedLoop(kIge, 0, 300, kNz, kIadd, 1, {{kMov, {d(2, 0xF)}, {indexedBuffer(0, 0)}}}), 300, 0},
      {"300 iterations of a write indexed by the counter",
       countedLoop(kIge, 0, 300, kNz, kIadd, 1, {{kMov, {Dst{kIndexable, 2, 0xF, 0, 0, 1}}, {rv(2)}}}), 300, 0},
      {"1025 iterations of a relatively indexed read",
       countedLoop(kIge, 0, 1025, kNz, kIadd, 1, {{kAdd, {d(2, 0xF)}, {rv(2), indexedBuffer(0, 0)}}}), -1, 0},
      // Converted heads: itof of 1, 3, 5, 7 against 6.5; 2^31 - 2 up by 1
      // converts to 2^31 from the start; a float counter 2^23 up by 1
      // through ftoi gives integers whose bits are normal floats from
      // 0x00800000; from 0.0 they are denormals.
      {"itof 1 to 6.5 in steps of 2 while ge is false", convertedLoop(kItof, kGe, 1, 0x40D00000, kNz, kIadd, 2, {body}),
       3, 0},
      {"itof of 0x7ffffffe rounds to 2^31", convertedLoop(kItof, kLt, 0x7FFFFFFE, 0x4F000000, 0, kIadd, 1, {body}), 0,
       0},
      {"ftoi 2^23 up to 0x00800003 bits", convertedLoop(kFtoi, kLt, 0x4B000000, 0x00800003, 0, kAdd, 0x3F800000, {body}),
       3, 0},
      {"ftoi of small floats gives denormal bits", convertedLoop(kFtoi, kLt, 0, 0x00000003, 0, kAdd, 0x3F800000, {body}),
       -1, 0},
      {"itof 0 to 600.0: no partial unrolling", convertedLoop(kItof, kLt, 0, 0x44160000, 0, kIadd, 1, {body}), -1, 0},
      // itof r5.x, l(3) before the loop: the limit 3.0.
      {"a float counter below a limit converted by itof", [] {
         std::vector<I> p = countedLoop(kLt, 0, 0, 0, kAdd, 0x3F800000, {});
         p[2].sources[1] = r(5, 0);
         p.insert(p.begin(), I{kItof, {d(5, 0x1)}, {l1(3)}});
         return p;
       }(), 3, 0},
      {"an itof counter below an itof limit", [] {
         std::vector<I> p = convertedLoop(kItof, kGe, 0, 0, kNz, kIadd, 1, {});
         p[3].sources[1] = r(5, 0);
         p.insert(p.begin(), I{kItof, {d(5, 0x1)}, {l1(0xFFFFFFFE)}});
         return p;
       }(), 0, 0},
      {"a counter in y, 0 to 6 in steps of 3", [] {
         std::vector<I> p = countedLoop(kIge, 0, 6, kNz, kIadd, 3, {});
         p[0].results[0] = d(0, 0x2);
         p[2].sources[0] = r(0, 1);
         p[4].results[0] = d(0, 0x2);
         p[4].sources[0] = r(0, 1);
         return p;
       }(), 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.program);
    ScInstr* loop = state.firstInstr;
    while (loop && loop->opcodeId != kLoop) loop = loop->next;
    ScInstr* end = state.lastInstr;
    ScLoopMatch match{};
    const int32_t found = scMatchCountedLoop(&state, loop, end, &match);
    EXPECT_EQ(found, c.trips >= 0 ? 1 : 0);
    if (c.trips < 0) continue;
    EXPECT_EQ(match.tripCount, static_cast<uint32_t>(c.trips));
    EXPECT_EQ(match.partialFactor, c.factor);
  }
}

// The loop closed by two MOVs after an earlier integer step: mov r0.x, 0;
// loop; ige r1.x, r0.x, limit; breakc_nz r1.x; add r2, r2, <a>; iadd r0.x,
// r0.x, 1; <after the step>; mov r4.x, <m1>; mov r5.x, <m2>; endloop.
std::vector<I> twoMoveLoop(uint32_t limit, const Src& a, const std::vector<I>& afterStep, const Src& m1,
                           const Src& m2) {
  std::vector<I> p = {{kMov, {d(0, 0x1)}, {l1(0)}},
                      {kLoop, {}, {}},
                      {kIge, {d(1, 0x1)}, {r(0, 0), l1(limit)}},
                      {kBreakC, {}, {r(1, 0)}, kNz},
                      {kAdd, {d(2, 0xF)}, {rv(2), a}},
                      {kIadd, {d(0, 0x1)}, {r(0, 0), l1(1)}}};
  p.insert(p.end(), afterStep.begin(), afterStep.end());
  p.push_back({kMov, {d(4, 0x1)}, {m1}});
  p.push_back({kMov, {d(5, 0x1)}, {m2}});
  p.push_back({kEndLoop, {}, {}});
  return p;
}

// Two MOVs close the loop and the step comes before them: the step takes
// the first MOV's place, and the loop unrolls as the plain form does, every
// copy keeping what follows the step.
TEST_F(ScModel4Unroll, AStepBeforeTwoClosingMovesTakesTheFirstMovesPlace) {
  const I accumulate = {kAdd, {d(3, 0xF)}, {rv(3), rv(2)}};
  EXPECT_EQ(run(twoMoveLoop(3, indexedBuffer(0, 0), {accumulate}, r(3, 0), r(2, 1))),
            (Lines{"mov r[0].x, l(0,0,0,0)",
                   "mov r[0].x, l(0,0,0,0)", "add r[2].xyzw, r[2].xyzw, cb[0].xyzw",
                   "add r[3].xyzw, r[3].xyzw, r[2].xyzw", "mov r[4].x, r[3].xxxx", "mov r[5].x, r[2].yyyy",
                   "mov r[0].x, l(1,1,1,1)", "add r[2].xyzw, r[2].xyzw, cb[1].xyzw",
                   "add r[3].xyzw, r[3].xyzw, r[2].xyzw", "mov r[4].x, r[3].xxxx", "mov r[5].x, r[2].yyyy",
                   "mov r[0].x, l(2,2,2,2)", "add r[2].xyzw, r[2].xyzw, cb[2].xyzw",
                   "add r[3].xyzw, r[3].xyzw, r[2].xyzw", "mov r[4].x, r[3].xxxx", "mov r[5].x, r[2].yyyy",
                   "mov r[0].x, l(3,3,3,3)", "mov r[1].x, l(ffffffff,ffffffff,ffffffff,ffffffff)"}));
  // 600 iterations of 5 instructions: 100 copies inside the loop, each with
  // the step moved down to the MOVs.
  const Lines after = run(twoMoveLoop(600, rv(6), {accumulate}, r(3, 0), r(2, 1)));
  ASSERT_EQ(after.size(), 1u + 4u + 5u * 100u);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4),
            (Lines{"mov r[0].x, l(0,0,0,0)", "loop", "ige r[1].x, r[0].xxxx, l(258,258,258,258)",
                   "breakc_nz r[1].xxxx"}));
  for (size_t k = 4; k + 1 < after.size(); k += 5)
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(k), after.begin() + static_cast<long>(k) + 5),
              (Lines{"add r[2].xyzw, r[2].xyzw, r[6].xyzw", "add r[3].xyzw, r[3].xyzw, r[2].xyzw",
                     "iadd r[0].x, r[0].xxxx, l(1,1,1,1)", "mov r[4].x, r[3].xxxx", "mov r[5].x, r[2].yyyy"}));
  EXPECT_EQ(after.back(), "endloop");
}

// A partly unrolled loop keeps its head and repeats body and step.
TEST_F(ScModel4Unroll, APartlyUnrolledLoopRepeatsItsBodyAndStep) {
  const Lines after = run(countedLoop(kIge, 0, 600, kNz, kIadd, 1, {{kAdd, {d(2, 0xF)}, {rv(2), rv(3)}}}));
  ASSERT_EQ(after.size(), 1u + 4u + 2u * 200u);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5),
            (Lines{"mov r[0].x, l(0,0,0,0)", "loop", "ige r[1].x, r[0].xxxx, l(258,258,258,258)", "breakc_nz r[1].xxxx",
                   "add r[2].xyzw, r[2].xyzw, r[3].xyzw"}));
  for (size_t k = 4; k + 1 < after.size(); k += 2) {
    EXPECT_EQ(after[k], "add r[2].xyzw, r[2].xyzw, r[3].xyzw");
    EXPECT_EQ(after[k + 1], "iadd r[0].x, r[0].xxxx, l(1,1,1,1)");
  }
  EXPECT_EQ(after.back(), "endloop");
}

TEST_F(ScModel4Unroll, LoopsThatDoNotQualifyStay) {
  const I body = {kMov, {o(0)}, {rv(0)}};
  std::vector<I> underIf = countedLoop(kIge, 0, 4, kNz, kIadd, 1, {body});
  underIf.insert(underIf.begin() + 1, {{kIf, {}, {cb(0)}}, {kMov, {d(0, 0x1)}, {l1(2)}}, {kEndIf, {}, {}}});
  std::vector<I> twoBreaks = countedLoop(kIge, 0, 4, kNz, kIadd, 1, {body, {kBreak, {}, {}}});
  std::vector<I> withContinue = countedLoop(kIge, 0, 4, kNz, kIadd, 1, {body, {kContinue, {}, {}}});
  std::vector<I> continueInSwitch = countedLoop(
      kIge, 0, 4, kNz, kIadd, 1,
      {{kSwitch, {}, {cb(0)}}, {kCase, {}, {}}, {kContinue, {}, {}}, {kBreak, {}, {}}, {kEndSwitch, {}, {}}});
  const struct {
    const char* what;
    std::vector<I> program;
  } cases[] = {
      {"a second BREAK", twoBreaks},
      {"a CONTINUE", withContinue},
      {"a SWITCH in the body, with a CONTINUE inside it", continueInSwitch},
      {"no step after the BREAKC",
       {{kMov, {d(0, 0x1)}, {l1(0)}}, {kLoop, {}, {}}, {kIge, {d(1, 0x1)}, {r(0, 0), l1(4)}},
        {kBreakC, {}, {r(1, 0)}, kNz}, {kEndLoop, {}, {}}}},
      {"the counter's start written under an IF", underIf},
      {"the body writes the counter", countedLoop(kIge, 0, 4, kNz, kIadd, 1, {{kMov, {d(0, 0x1)}, {cb(0)}}})},
      {"the body's second result writes the counter",
       countedLoop(kIge, 0, 4, kNz, kIadd, 1, {{kUdiv, {d(5, 0x1), d(0, 0x1)}, {cb(0), cb(1)}}})},
      {"the body's carry writes the counter",
       countedLoop(kIge, 0, 4, kNz, kIadd, 1, {{260, {d(5, 0x1), d(0, 0x1)}, {cb(0), cb(1)}}})},
      {"the body reads the compare's result", countedLoop(kIge, 0, 4, kNz, kIadd, 1, {{kMov, {o(0)}, {r(1, 0)}}})},
      {"a float compare stepped by IADD", countedLoop(kLt, 0, 4, kNz, kIadd, 1, {body})},
      {"a limit temporary written in the loop", [&] {
         std::vector<I> p = countedLoop(kLt, 0, 0, 0, kAdd, 0x3F800000, {{kMov, {d(5, 0x1)}, {l1(0x40800000)}}});
         p[2].sources[1] = r(5, 0);
         p.insert(p.begin(), I{kItof, {d(5, 0x1)}, {l1(3)}});
         return p;
       }()},
      {"a limit temporary written by a move", [&] {
         std::vector<I> p = countedLoop(kLt, 0, 0, 0, kAdd, 0x3F800000, {body});
         p[2].sources[1] = r(5, 0);
         p.insert(p.begin(), I{kMov, {d(5, 0x1)}, {l1(0x40400000)}});
         return p;
       }()},
      {"an integer compare with a limit temporary", [&] {
         std::vector<I> p = countedLoop(kIlt, 0, 0, 0, kIadd, 1, {body});
         p[2].sources[1] = r(5, 0);
         p.insert(p.begin(), I{kItof, {d(5, 0x1)}, {l1(3)}});
         return p;
       }()},
      {"itof followed by an integer compare", convertedLoop(kItof, kIge, 0, 4, kNz, kIadd, 1, {body})},
      {"itof of a counter stepped by ADD", convertedLoop(kItof, kLt, 0, 0x40800000, 0, kAdd, 0x3F800000, {body})},
      {"itof onto the counter itself", [&] {
         std::vector<I> p = convertedLoop(kItof, kLt, 0, 0x40800000, 0, kIadd, 1, {body});
         p[2].results[0] = d(0, 0x1);
         p[3].sources[0] = r(0, 0);
         return p;
       }()},
      {"the compare reads another register than the conversion wrote", [&] {
         std::vector<I> p = convertedLoop(kItof, kLt, 0, 0x40800000, 0, kIadd, 1, {body});
         p[3].sources[0] = r(4, 0);
         return p;
       }()},
      {"two MOVs close the loop, the first reads the counter",
       twoMoveLoop(3, rv(6), {}, r(0, 0), r(2, 1))},
      {"two MOVs close the loop, the second reads the counter",
       twoMoveLoop(3, rv(6), {}, r(2, 1), r(0, 0))},
      {"two MOVs close the loop, an add after the step reads the counter",
       twoMoveLoop(3, rv(6), {{kAdd, {d(3, 0x1)}, {r(3, 0), r(0, 0)}}}, r(3, 0), r(2, 1))},
      {"two MOVs close the loop, an IF after the step",
       twoMoveLoop(3, rv(6), {{kIf, {}, {cb(0)}}, {kMov, {d(3, 0x1)}, {l1(2)}}, {kEndIf, {}, {}}}, r(3, 0), r(2, 1))},
      {"two MOVs close the loop, a RET after the step", twoMoveLoop(3, rv(6), {{kRet, {}, {}}}, r(3, 0), r(2, 1))},
      {"two MOVs close the loop, a float counter stepped by ADD", [&] {
         std::vector<I> p = twoMoveLoop(0x40400000, rv(6), {}, r(3, 0), r(2, 1));
         p[2].id = kLt;
         p[3].controls = 0;
         p[5] = I{kAdd, {d(0, 0x1)}, {r(0, 0), l1(0x3F800000)}};
         return p;
       }()},
      {"one MOV closes the loop after the step", [&] {
         std::vector<I> p = twoMoveLoop(3, rv(6), {{kAdd, {d(3, 0xF)}, {rv(3), rv(2)}}}, r(3, 0), r(2, 1));
         p.erase(p.end() - 2);
         return p;
       }()},
      {"a limit from a constant buffer", [&] {
         std::vector<I> p = countedLoop(kIge, 0, 4, kNz, kIadd, 1, {body});
         p[2].sources[1] = cb(0);
         return p;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.program);
    const Lines before = listing();
    EXPECT_EQ(scUnrollLoops(&state), 0);
    EXPECT_EQ(listing(), before);
  }
}

// Loops inside loops: the inner one goes first, the outer one then copies
// the inner one's iterations.
TEST_F(ScModel4Unroll, NestedCountedLoopsUnrollFromTheInside) {
  std::vector<I> inner = countedLoop(kIge, 0, 2, kNz, kIadd, 1, {{kAdd, {d(2, 0xF)}, {rv(2), rv(3)}}});
  for (I& i : inner) {  // counter r3.x, compare into r4.x
    for (Dst& x : i.results)
      if (x.reg == 0) x.reg = 3; else if (x.reg == 1) x.reg = 4;
    for (Src& x : i.sources)
      if (x.type == kTemp && x.reg == 0) x.reg = 3; else if (x.type == kTemp && x.reg == 1) x.reg = 4;
  }
  std::vector<I> program = countedLoop(kIge, 0, 2, kNz, kIadd, 1, inner);
  const Lines after = run(program);
  size_t adds = 0, loops = 0;
  for (const std::string& line : after) {
    adds += line.rfind("add r[2]", 0) == 0;
    loops += line == "loop" || line == "endloop";
  }
  EXPECT_EQ(adds, 4u);
  EXPECT_EQ(loops, 0u);
}

}  // namespace
}  // namespace zticd
