// The prepare handlers of the model-4 integer operations, on handmade
// instructions: the integer source modifiers they compute first, the
// reduced shift counts and the immediates marked for the 16-bit field.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/translate/sc_prepare_integer.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

class ScPrepareInteger : public ScLoweringTest {
 protected:
  static void setImmediate(ScOperand* o, uint32_t v) {
    o->registerType = 37;
    for (uint32_t c = 0; c < 4; ++c) o->immediate[c] = v;
  }
};

// ishl r0, 5, 33: the count becomes 1 and takes the immediate field (hint
// 0x1, value in x); source 0, although a small immediate too, is left as
// it is. ushr the same; a count of 0xFFFF0021 (not 16-bit) becomes 1 too.
TEST_F(ScPrepareInteger, AShiftCountIsReducedToFiveBitsAndAloneTakesTheImmediateField) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  const Handler handlers[] = {scPrepareIshl, scPrepareUshr};
  for (const Handler h : handlers)
    for (const uint32_t count : {33u, 0xFFFF0021u}) {
      SCOPED_TRACE(count);
      ScInstr i = openHandmade(0xFFFF0400, 169, 0xF, 0x19);
      setImmediate(&i.operands[0], 5);
      i.operands[0].selector[1] = 1;
      setImmediate(&i.operands[1], count);
      i.operands[1].selector[2] = 3;
      ASSERT_EQ(h(&host.options, &i, &cursor), 1u);
      EXPECT_EQ(i.operands[1].immediate[0], 1u);
      EXPECT_EQ(i.operands[1].loweringHints, 0x1u);
      for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(i.operands[1].selector[c], 0u);
      EXPECT_EQ(i.operands[0].loweringHints, 0u);
      EXPECT_EQ(i.operands[0].selector[1], 1u);
      EXPECT_EQ(i.operands[0].registerType, 37u);
      EXPECT_TRUE(list().empty());
    }
}

// iadd r0, -5, r2: the signed immediate moves to source 1 and takes the
// field; umax r0, 0xFFFFFFFB, r2 does not (not an unsigned 16-bit value),
// umax r0, 7, r2 does.
TEST_F(ScPrepareInteger, AddAndTheMinimaMarkTheirSmallImmediates) {
  struct Case {
    const char* what;
    uint32_t (*handler)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
    uint32_t value;
    bool packed;
  } cases[] = {
      {"iadd -5", scPrepareIadd, 0xFFFFFFFB, true},
      {"iadd 0x8000", scPrepareIadd, 0x8000, false},
      {"umax -5", scPrepareUnsignedMinMax, 0xFFFFFFFB, false},
      {"umax 7", scPrepareUnsignedMinMax, 7, true},
      {"umax 0xFFFF", scPrepareUnsignedMinMax, 0xFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = openHandmade(0xFFFF0400, 158, 0xF, 0x19);
    setImmediate(&i.operands[0], c.value);
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    if (c.packed) {
      EXPECT_EQ(i.operands[1].registerType, 37u);
      EXPECT_EQ(i.operands[1].immediate[0], c.value);
      EXPECT_EQ(i.operands[1].loweringHints, 0x1u);
      EXPECT_EQ(i.operands[0].registerNumber, 2u);
    } else {
      EXPECT_EQ(i.operands[0].registerType, 37u);
      EXPECT_EQ(i.operands[1].loweringHints, 0u);
    }
  }
}

// A negated source is computed first (0 - r2 into a temporary, the signed
// form with flag 8 for the signed handlers) and then read unmodified;
// sources without a modifier emit nothing.
TEST_F(ScPrepareInteger, NegatedSourcesAreComputedFirstInTheirForm) {
  struct Case {
    const char* what;
    uint32_t (*handler)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
    uint32_t source, flag;
  } cases[] = {
      {"int sources", scPrepareIntSources, 1, 8},
      {"uint sources", scPrepareUintSources, 1, 0},
      {"imad source 2", scPrepareImad, 2, 8},
      {"int source 0", scPrepareIntSource, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = openHandmade(0xFFFF0400, 160, 0xF, 0x19);
    i.operandFlags = 0x39;
    i.operands[c.source].modifier = 1;
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back()->flags & 8, c.flag);
    EXPECT_EQ(i.operands[c.source].modifier, 0u);
    EXPECT_EQ(i.operands[c.source].registerType, 0u);
    EXPECT_GE(i.operands[c.source].registerNumber, 4096u);
  }
  ScInstr plain = openHandmade(0xFFFF0400, 160, 0xF, 0x19);
  ASSERT_EQ(scPrepareIntSources(&host.options, &plain, &cursor), 1u);
  EXPECT_TRUE(list().empty());
  // IntSource leaves a negated source 1 alone.
  ScInstr one = openHandmade(0xFFFF0400, 168, 0xF, 0x19);
  one.operands[1].modifier = 1;
  ASSERT_EQ(scPrepareIntSource(&host.options, &one, &cursor), 1u);
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(one.operands[1].modifier, 1u);
}

}  // namespace
}  // namespace zticd
