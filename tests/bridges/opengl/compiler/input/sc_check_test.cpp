// The check handlers: the register files an instruction may write and read,
// the constant limits of the definitions, the nesting depths of the flow
// control and the label limit of calls, each with its accepted and refused
// cases.
#include <gtest/gtest.h>

#include <memory>

#include "compiler/input/sc_check.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {
namespace {

// Holds one instruction, its compile state, a workspace and the options, wired together as the
// handlers need them: options are passed directly, while the nesting depths are reached from the
// instruction through its owner to the workspace. A handler returns 1 to accept and 0 to refuse.
class ScChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    state.workspace = workspace.get();
    instr.owner = &state;
  }
  // An instruction writing `resultType` and reading sources of `s0` and `s1`.
  const ScInstr& operands(uint32_t resultType, uint32_t s0, uint32_t s1 = 0) {
    // Overwrites only the three register types of the shared instruction, so numbers and all other
    // fields keep their values. The returned reference is to that member, which makes taking its
    // address in the calls below valid.
    instr.result[0].registerType = resultType;
    instr.operands[0].registerType = s0;
    instr.operands[1].registerType = s1;
    return instr;
  }
  // The fixture owns the workspace and state borrows the pointer; being declared first, it
  // outlives state on destruction.
  std::unique_ptr<ScWorkspace> workspace = std::make_unique<ScWorkspace>();
  ScCompileState state{};
  ScCompileOptions options{};
  ScInstr instr{};
};

TEST_F(ScChecks, UnaryAndBinaryRefuseUnwritableResultsAndUnreadableSources) {
  struct Case {
    uint32_t result, s0, s1;
    // A row such as {0, 0, 8, 1, 0} separates the two handlers: type 8 as second source is ignored
    // by the unary check and refused by the binary one. Readable and writable differ too: 8 and 9
    // pass as results but not as sources.
    uint32_t unary, binary;
  } cases[] = {
      {0, 0, 0, 1, 1},   {4, 0, 2, 1, 1},   {8, 1, 3, 1, 1},   {9, 2, 7, 1, 1},  {3, 16, 17, 1, 1},
      {1, 0, 0, 0, 0},   {2, 0, 0, 0, 0},   {7, 0, 0, 0, 0},   {10, 0, 0, 0, 0}, {11, 0, 0, 0, 0},
      {12, 0, 0, 0, 0},  {13, 0, 0, 0, 0},  {14, 0, 0, 0, 0},  {18, 0, 0, 0, 0}, {49, 0, 0, 0, 0},
      {0, 8, 0, 0, 0},   {0, 9, 0, 0, 0},   {0, 10, 0, 0, 0},  {0, 0, 8, 1, 0},  {0, 0, 9, 1, 0},
      {0, 0, 10, 1, 0},  {19, 19, 14, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << " " << c.s0 << " " << c.s1);
    EXPECT_EQ(scCheckUnary(&options, &operands(c.result, c.s0, c.s1)), c.unary);
    EXPECT_EQ(scCheckBinary(&options, &operands(c.result, c.s0, c.s1)), c.binary);
  }
}

TEST_F(ScChecks, DefinitionsStayBelowTheKindsConstantCounts) {
  // The counts differ from one another so that reading another kind's count shows up: 255 passes
  // for kind 0xFFFE (below 256) but would fail against 224.
  options.pixelFloatConstants = 224;
  options.vertexFloatConstants = 256;
  options.geometryFloatConstants = 100;
  options.pixelBoolConstants = 16;
  options.vertexBoolConstants = 8;
  options.pixelIntConstants = 4;
  options.vertexIntConstants = 2;
  struct Case {
    ScCheckFn check;
    // The limit is exclusive, and kinds without a count for the constant type take any number, as
    // 5000 for 0xFFFA. The register type must still fit: type 11 is refused there even with number
    // 0.
    uint32_t kind, type, number, accepted;
  } cases[] = {
      {scCheckDef, 0xFFFE, 2, 255, 1},  {scCheckDef, 0xFFFE, 2, 256, 0},  {scCheckDef, 0xFFFF, 2, 223, 1},
      {scCheckDef, 0xFFFF, 2, 224, 0},  {scCheckDef, 0xFFFD, 2, 99, 1},   {scCheckDef, 0xFFFD, 2, 100, 0},
      {scCheckDef, 0xFFFA, 2, 5000, 1}, {scCheckDef, 0xFFFE, 0, 0, 0},    {scCheckDef, 0xFFFA, 11, 0, 0},
      {scCheckDefb, 0xFFFF, 14, 15, 1}, {scCheckDefb, 0xFFFF, 14, 16, 0}, {scCheckDefb, 0xFFFE, 14, 7, 1},
      {scCheckDefb, 0xFFFE, 14, 8, 0},  {scCheckDefb, 0xFFFD, 14, 900, 1}, {scCheckDefi, 0xFFFF, 7, 3, 1},
      {scCheckDefi, 0xFFFF, 7, 4, 0},   {scCheckDefi, 0xFFFE, 7, 1, 1},   {scCheckDefi, 0xFFFE, 7, 2, 0},
      {scCheckDefi, 0xFFFB, 7, 77, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.type << " " << c.number);
    instr.programKind = c.kind;
    instr.result[0].registerType = c.type;
    instr.result[0].registerNumber = c.number;
    EXPECT_EQ(c.check(&options, &instr), c.accepted);
  }
  // A vertex float-constant count of 255 refuses c255.
  options.vertexFloatConstants = 255;
  // The loop's last row left kind 0xFFFB and type 7 behind; without setting these again the
  // refusal would come from the type, not the limit.
  instr.programKind = 0xFFFE;
  instr.result[0].registerType = 2;
  instr.result[0].registerNumber = 255;
  EXPECT_EQ(scCheckDef(&options, &instr), 0u);
}

TEST_F(ScChecks, FlowControlFollowsTheNestingDepths) {
  struct Case {
    ScCheckFn check;
    // Opening checks accept a depth of 63 and refuse 64, while else and endloop need only a depth
    // above zero, so else passes at 64. The last row shows the counters are independent: 64 loops
    // and switches do not stop an ifc.
    uint32_t ifs, loops, switches, s0, s1, accepted;
  } cases[] = {
      {scCheckIf, 63, 0, 0, 14, 0, 1},     {scCheckIf, 64, 0, 0, 14, 0, 0},    {scCheckIf, 0, 0, 0, 19, 0, 0},
      {scCheckIfc, 63, 0, 0, 0, 0, 1},     {scCheckIfc, 64, 0, 0, 0, 0, 0},    {scCheckElse, 1, 0, 0, 0, 0, 1},
      {scCheckElse, 64, 0, 0, 0, 0, 1},    {scCheckElse, 0, 0, 0, 0, 0, 0},    {scCheckLoop, 0, 63, 0, 0, 7, 1},
      {scCheckLoop, 0, 63, 0, 0, 49, 1},   {scCheckLoop, 0, 64, 0, 0, 7, 0},   {scCheckLoop, 0, 0, 0, 7, 2, 0},
      {scCheckRep, 0, 63, 0, 7, 0, 1},     {scCheckRep, 0, 0, 0, 49, 0, 1},    {scCheckRep, 0, 64, 0, 7, 0, 0},
      {scCheckRep, 0, 0, 0, 2, 7, 0},      {scCheckD3D10Loop, 0, 63, 0, 0, 0, 1}, {scCheckD3D10Loop, 0, 64, 0, 0, 0, 0},
      {scCheckEndloop, 0, 1, 0, 0, 0, 1},  {scCheckEndloop, 0, 0, 0, 0, 0, 0}, {scCheckSwitch, 0, 0, 63, 0, 0, 1},
      {scCheckSwitch, 0, 0, 64, 0, 0, 0},  {scCheckIfc, 0, 64, 64, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ifs << " " << c.loops << " " << c.switches << " " << c.s0 << " " << c.s1);
    workspace->ifDepth = c.ifs;
    workspace->loopDepth = c.loops;
    workspace->switchDepth = c.switches;
    // Loop takes its type 7 or 49 from the second operand, rep from the first; the rows with the
    // types swapped are refused at depth 0.
    instr.operands[0].registerType = c.s0;
    instr.operands[1].registerType = c.s1;
    EXPECT_EQ(c.check(&options, &instr), c.accepted);
  }
  // Without a workspace nothing is open.
  instr.owner = nullptr;
  EXPECT_EQ(scCheckElse(&options, &instr), 0u);
  // The last row left loopDepth at 64, so this refusal shows that the workspace is no longer
  // consulted.
  EXPECT_EQ(scCheckEndloop(&options, &instr), 0u);
  EXPECT_EQ(scCheckIfc(&options, &instr), 1u);
  // Likewise switchDepth is still 64, which would refuse the switch if it were read.
  EXPECT_EQ(scCheckSwitch(&options, &instr), 1u);
}

TEST_F(ScChecks, CallsNameLabelsUpTo63UnlessTheChipTakesAny) {
  struct Case {
    ScCheckFn check;
    // The label is read from slot 0 for call and slot 1 for callc; in the other slot it leaves
    // type 0 where 18 is needed. The chip is compared as a whole value, since 0x40001 gets the
    // limit of 63 back.
    uint32_t chip, slot, type, number, accepted;
  } cases[] = {
      {scCheckCall, 0, 0, 18, 63, 1},        {scCheckCall, 0, 0, 18, 64, 0},  {scCheckCall, 0x40000, 0, 18, 64, 1},
      {scCheckCall, 0x40000, 0, 2, 1, 0},    {scCheckCall, 0x40001, 0, 18, 64, 0}, {scCheckCall, 0, 1, 18, 1, 0},
      {scCheckCallc, 0, 1, 18, 63, 1},       {scCheckCallc, 0, 1, 18, 64, 0}, {scCheckCallc, 0x40000, 1, 18, 900, 1},
      {scCheckCallc, 0, 0, 18, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chip << " " << c.slot << " " << c.type << " " << c.number);
    // Clears the slot an earlier row filled, so a stale label cannot decide this row; it also
    // clears the owner, which is therefore set again.
    instr = ScInstr{};
    instr.owner = &state;
    options.chipType = c.chip;
    instr.operands[c.slot].registerType = c.type;
    instr.operands[c.slot].registerNumber = c.number;
    EXPECT_EQ(c.check(&options, &instr), c.accepted);
  }
}

}  // namespace
}  // namespace zticd
