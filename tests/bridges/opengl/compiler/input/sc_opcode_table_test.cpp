// The opcode tables: rows of every kind with their counts and handlers,
// the lookup rule with its holes, the two entry points, the cost rows and
// the default handlers.
#include <gtest/gtest.h>

#include <set>

#include "compiler/input/sc_check.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/translate/sc_lower_d3d10_resource.h"
#include "compiler/translate/sc_lower_bump_derivative.h"
#include "compiler/translate/sc_lower_unreduced_sincos.h"
#include "compiler/translate/sc_lower_d3d10_sincos.h"
#include "compiler/translate/sc_lower_extended.h"
#include "compiler/translate/sc_lower_texture.h"
#include "compiler/input/sc_opcode_table.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_int_multiply.h"
#include "compiler/translate/sc_lower_compute.h"
#include "compiler/translate/sc_lower_resource_info.h"
#include "compiler/translate/sc_lower_structured.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/sc_prepare_integer.h"
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {
namespace {

// Compares the opcode tables with literal values, by walking local case lists or the 376 rows. An
// opcode id is first turned into a row number, and that one number then indexes both the
// descriptor table and the cost table, so the tests look at the id-to-row step and the row
// contents separately. Pointers are compared as well as fields, which shows that a lookup hands
// out the table's own entry. The tests share no fixture; the stub call counter is global, so it is
// read as a difference. The constant below is the HRESULT E_UNEXPECTED, which the two entry points
// return for an id they refuse.
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);

// In the cases up to id 334 the row equals the id. The cases from 640 to 675 sit 302 lower, so 640
// is row 338 and 675 is row 373, while 676 and 679 share row 336.
TEST(ScOpcodeTable, RowsOfEveryKindHoldTheirCountsAndHandlers) {
  struct Case {
    uint32_t id;
    int32_t row;
    // The label is the id stored in the row, which can differ from the id looked up: row 50 stores
    // 0, row 120 stores 186, and 679 finds a row that stores 678.
    uint32_t label, res, flow, src;
    ScPrepareFn prepare;
    ScCheckFn check;
    ScLowerFn lower;
    ScParseFn parse;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D9FlowControl},
      {1, 1, 1, 1, 0, 1, scReturnTrue3, scCheckUnary, scLowerMov, scParseD3D9Operands},
      {4, 4, 4, 1, 0, 3, scPrepareMad, scCheckTernary, scLowerMad, scParseD3D9Operands},
      {20, 20, 20, 1, 0, 2, scReturnTrue3, scCheckReject, scLowerFail, scParseD3D9Operands},
      {27, 27, 27, 0, 1, 2, scPrepareLoop, scCheckLoop, scLowerLoop, scParseD3D9FlowControl},
      {31, 31, 31, 0, 0, 0, scReturnTrue3, scCheckDefault, scLowerDcl, scParseD3D9Dcl},
      {47, 47, 47, 0, 0, 0, scReturnTrue3, scCheckDefb, scLowerDefb, scParseD3D9Defb},
      {48, 48, 48, 0, 0, 0, scReturnTrue3, scCheckDefi, scLowerDefi, scParseD3D9Def},
      {50, 50, 0, 0, 0, 0, scReturnTrue3, scCheckReject, scLowerFail, scParseRefuse},
      {63, 63, 0, 0, 0, 0, scReturnTrue3, scCheckReject, scLowerFail, scParseRefuse},
      {73, 73, 73, 1, 0, 1, scReturnTrue3, scCheckTexbem, scLowerTexm3x2pad, scParseD3D9Operands},
      {81, 81, 81, 0, 0, 0, scReturnTrue3, scCheckDef, scLowerDef, scParseD3D9Def},
      {93, 93, 93, 1, 0, 4, scPrepareTexldd, scCheckTexldd, scLowerTexldd, scParseD3D9Operands},
      {96, 96, 96, 0, 1, 1, scReturnTrue3, scCheckDefault, scLowerBreakp, scParseD3D9FlowControl},
      {97, 97, 0, 0, 0, 0, scReturnTrue3, scCheckReject, scLowerFail, scParseD3D9FlowControl},
      {104, 104, 104, 0, 0, 0, scPrepareTexldd, scCheckUnary, scLowerInternal104, scParseInternal104},
      {110, 110, 0, 0, 0, 0, scReturnTrue3, scCheckReject, scLowerFail, scParseD3D9FlowControl},
      {112, 112, 112, 0, 1, 0, scReturnTrue3, scCheckEndloop, scLowerContinue, scParseD3D9FlowControl},
      {114, 114, 114, 1, 0, 2, scReturnTrue3, scCheckTexldl, scReturnTrue3, scParseD3D9Operands},
      {120, 120, 186, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
      {159, 159, 159, 0, 1, 1, scPrepareExp, scCheckIfc, scLowerD3D10If, scParseD3D10Operands},
      {166, 166, 166, 2, 0, 2, scPrepareIntSources, scCheckImul, scLowerImul, scParseD3D10Operands},
      {176, 176, 176, 0, 1, 0, scReturnTrue3, scCheckD3D10Loop, scLowerD3D10Loop, scParseD3D10Operands},
      {203, 203, 203, 1, 0, 1, scReturnTrue3, scCheckBinary, scLowerSqrt, scParseD3D10Operands},
      {206, 206, 206, 2, 0, 2, scPrepareUintSources, scCheckImul, scLowerUdiv, scParseUdiv},
      {232, 232, 232, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseDclCount},
      {240, 240, 240, 1, 0, 4, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
      {260, 260, 260, 2, 0, 2, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Extended},
      {296, 296, 296, 1, 0, 3, scPrepareStructuredAccess, scCheckDefault, scLowerStoreStructured,
       scParseD3D10Extended},
      {313, 313, 313, 2, 0, 3, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Extended},
      {334, 334, 334, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
      {640, 338, 640, 2, 0, 1, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
      {642, 340, 642, 1, 0, 2, scPreparePow, scCheckBinary, scLowerPow, scParseD3D10Operands},
      {673, 371, 673, 1, 0, 2, scReturnTrue3, scCheckBinary, scEmitFlagOp, scParseD3D10Operands},
      {675, 373, 675, 2, 0, 2, scPrepareIntSources, scCheckImul, scLowerInternal675, scParseD3D10Operands},
      {676, 336, 678, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
      {679, 336, 678, 0, 0, 0, scReturnTrue3, scCheckDefault, scReturnTrue3, scParseD3D10Operands},
  };
  for (const Case& c : cases) {
    // The cases share the same assertion lines, so a failure can be told apart only by the id
    // printed here.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(scOpcodeRow(c.id), c.row);
    const ScOpcodeDesc* d = scLookupOpcodeDesc(c.id);
    // A null descriptor ends the whole test here, because the lines below read through the
    // pointer; the remaining cases are then not run.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, &kScOpcodeDescs[c.row]);
    EXPECT_EQ(d->id, c.label);
    EXPECT_EQ(d->resultCount, c.res);
    EXPECT_EQ(d->flow, c.flow);
    EXPECT_EQ(d->sourceCount, c.src);
    // Handlers are compared by address, so a row that names another function fails even if that
    // function would give the same answers.
    EXPECT_EQ(d->prepare, c.prepare);
    EXPECT_EQ(d->check, c.check);
    EXPECT_EQ(d->lower, c.lower);
    EXPECT_EQ(d->parse, c.parse);
  }
  // The mnemonics are compared by their characters; comparing the pointers would test where the
  // strings are stored.
  EXPECT_STREQ(kScOpcodeMnemonics[17], "distance vector");
  EXPECT_STREQ(kScOpcodeMnemonics[288], "DCL_THREAD_GROUP_SHARED_MEMORY_STRUCTURED");
  // The rows labelled 678 and 679 hold one default descriptor.
  for (uint32_t row : {337u, 374u, 375u}) {
    // Both counts are checked at once: the sum is zero when neither a result nor a source is
    // recorded.
    EXPECT_EQ(kScOpcodeDescs[row].resultCount + kScOpcodeDescs[row].sourceCount, 0u) << row;
    EXPECT_EQ(kScOpcodeDescs[row].parse, scParseD3D10Operands) << row;
  }
  // Row 337 stores id 679, yet looking up 679 leads to row 336, as the last case above shows. The
  // stored id therefore can't be used to work out the row.
  EXPECT_EQ(kScOpcodeDescs[337].id, 679u);
}

// The whole sets are compared, so a row that lacks the flag and a row that has it by mistake both
// fail. The numbers are rows, not ids.
TEST(ScOpcodeTable, TheFlowFlagMarksExactlyTheFlowControlRows) {
  const std::set<uint32_t> flow = {25,  26,  27,  28,  29,  30,  38,  39,  40,  41,  42,  43,  44,  45,  96,  112, 130,
                                   131, 132, 133, 134, 135, 136, 138, 146, 149, 150, 151, 159, 172, 176, 190, 191, 204};
  std::set<uint32_t> flagged;
  for (uint32_t row = 0; row < 376; ++row)
    if (kScOpcodeDescs[row].flow) flagged.insert(row);
  EXPECT_EQ(flagged, flow);
}

TEST(ScOpcodeTable, IdsOutsideTheRowsHaveNoDescriptor) {
  // These ids sit at the edges of the holes: 335 follows the last low id, 639 and 680 enclose the
  // upper range. 336 is a valid row number but not a valid id, and 0x10001 would find row 1 if the
  // id were cut to 16 bits.
  for (uint32_t id : {335u, 336u, 400u, 639u, 680u, 0xFFFFu, 0x10001u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(scOpcodeRow(id), -1);
    EXPECT_EQ(scLookupOpcodeDesc(id), nullptr);
    EXPECT_EQ(scLookupOpcodeInfo(id), nullptr);
  }
  // The cases pin the borders of the two entry points: 113 is the last id the Direct3D 9 one
  // takes, while the Direct3D 10 one takes 128 to 334 and 640 to 679 at their ends. 114 and 127
  // are refused by both.
  struct Case {
    uint32_t id;
    int32_t d3d9, d3d10;
  } cases[] = {
      {0, 0, kUnexpected},     {113, 0, kUnexpected}, {114, kUnexpected, kUnexpected},
      {127, kUnexpected, kUnexpected}, {128, kUnexpected, 0}, {334, kUnexpected, 0},
      {335, kUnexpected, kUnexpected}, {640, kUnexpected, 0}, {679, kUnexpected, 0},
      {680, kUnexpected, kUnexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ScOpcodeDesc* d = nullptr;
    EXPECT_EQ(scGetOpcodeDescForD3D9(c.id, &d), c.d3d9);
    // On this side the id is used directly as the row number, with no offset.
    if (c.d3d9 == 0) EXPECT_EQ(d, &kScOpcodeDescs[c.id]);
    // Cleared again so that a descriptor left by the first call can't be taken for an answer of
    // the second.
    d = nullptr;
    EXPECT_EQ(scGetOpcodeDescForD3D10(c.id, &d), c.d3d10);
    // The out pointer must be set exactly when the call succeeds; after a refusal it has to be
    // null still.
    EXPECT_EQ(d != nullptr, c.d3d10 == 0);
  }
  // 114 is found through the model-4 rule, not the Direct3D-9 entry.
  EXPECT_EQ(scLookupOpcodeDesc(114), &kScOpcodeDescs[114]);
}

// The counts in the cost table are its own and need not match the descriptor: id 260 has no
// results or sources here, but two of each in its descriptor.
TEST(ScOpcodeTable, CostRowsSizeTheArena) {
  struct Case {
    uint32_t id, weight, machine, perComponent, res, src;
  } cases[] = {
      {1, 1, 1, 1, 1, 1},    {14, 1, 2, 1, 1, 1},   {16, 1, 10, 0, 1, 1}, {20, 5, 1, 1, 1, 2},
      {22, 4, 1, 1, 1, 2},   {23, 3, 1, 1, 1, 2},   {36, 4, 4, 1, 1, 1},  {37, 1, 14, 0, 1, 3},
      {40, 2, 1, 0, 0, 1},   {41, 2, 1, 0, 0, 2},   {66, 1, 5, 0, 1, 1},  {68, 1, 16, 0, 1, 1},
      {27, 1, 4, 0, 0, 2},   {105, 1, 14, 0, 1, 1}, {166, 1, 9, 1, 2, 2}, {206, 1, 30, 1, 2, 2},
      {209, 1, 19, 1, 2, 2}, {189, 1, 7, 0, 1, 2},  {197, 1, 1, 0, 1, 3}, {675, 1, 7, 1, 2, 2},
      {260, 1, 1, 0, 0, 0},  {678, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ScOpcodeInfo* info = scLookupOpcodeInfo(c.id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->weight, c.weight);
    EXPECT_EQ(info->machinePerComponent, c.machine);
    EXPECT_EQ(info->perComponent, c.perComponent);
    EXPECT_EQ(info->resultCount, c.res);
    EXPECT_EQ(info->sourceCount, c.src);
  }
  // One row number indexes both tables, so their stored ids must agree row by row; a row added to
  // one table alone would give later opcodes the costs of a neighbour.
  for (uint32_t row = 0; row < 376; ++row) EXPECT_EQ(kScOpcodeInfos[row].id, kScOpcodeDescs[row].id) << row;
  EXPECT_EQ(scLookupOpcodeInfo(0), &kScOpcodeInfos[0]);
  // 676 shares row 336 in the cost table just as it does in the descriptor table.
  EXPECT_EQ(scLookupOpcodeInfo(676), &kScOpcodeInfos[336]);
}

// An answer of 1 means success and 0 means failure. The first argument is null in each call, so
// these handlers have to answer without reading it.
TEST(ScOpcodeTable, DefaultHandlersAndStandInsAnswerAsTheirSlotsSay) {
  ScInstr instr{};
  ScMachineInstr* cursor = nullptr;
  uint32_t flag = 0, extra = 0;
  ScTokenCursor tokens{nullptr, nullptr};
  EXPECT_EQ(scReturnTrue3(nullptr, &instr, &cursor), 1u);
  EXPECT_EQ(scCheckDefault(nullptr, &instr), 1u);
  EXPECT_EQ(scCheckReject(nullptr, &instr), 0u);
  EXPECT_EQ(scLowerFail(nullptr, &instr, &cursor), 0u);
  EXPECT_EQ(scParseRefuse(nullptr, &tokens, &instr, &flag, &extra), 0u);
  // A handler not built yet never succeeds.
  const uint32_t before = scOpcodeStubCalls;
  EXPECT_EQ(scLowerInternal657(nullptr, &instr, &cursor), 0u);
  EXPECT_EQ(scLowerInternal658(nullptr, &instr, &cursor), 0u);
  // The counter is never reset here, so the test checks the rise: one for each of the two calls.
  EXPECT_EQ(scOpcodeStubCalls, before + 2);
}

}  // namespace
}  // namespace zticd
