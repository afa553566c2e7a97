// The opcode descriptor and cost tables, both built from the row list.
#include "compiler/input/sc_opcode_table.h"

#include "compiler/input/sc_check.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/sc_lower_texture.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/translate/sc_lower_d3d10_resource.h"
#include "compiler/translate/sc_lower_compute.h"
#include "compiler/translate/sc_lower_resource_info.h"
#include "compiler/translate/sc_lower_bump_derivative.h"
#include "compiler/translate/sc_lower_unreduced_sincos.h"
#include "compiler/translate/sc_lower_d3d10_sincos.h"
#include "compiler/translate/sc_lower_extended.h"
#include "compiler/translate/sc_lower_select.h"
#include "compiler/translate/sc_lower_compare_mask.h"
#include "compiler/translate/sc_lower_sincos.h"
#include "compiler/translate/sc_prepare_integer.h"
#include "compiler/translate/sc_lower_int_multiply.h"
#include "compiler/translate/sc_lower_structured.h"
#include "compiler/translate/stub_opcode_handlers.h"
#include "compiler/input/sc_opcode_rows.inc"

namespace zticd {

namespace {

constexpr uint32_t kPrivateFirst = 640;
// Row of id 640. The ids after it follow one by one, so id 675 lands on 338 + 35 = 373, still
// inside the 376 rows.
constexpr uint32_t kPrivateRow = 338;
constexpr uint32_t kPrivateListed = 675;  // the last private id with its own row
constexpr uint32_t kPrivateLast = 679;
constexpr uint32_t kPrivateDefaultRow = 336;
constexpr uint32_t kLastModel4Row = 334;  // 335 (abort) has a row but no descriptor
constexpr uint32_t kLastD3D9Id = 113;
constexpr uint32_t kFirstModel4Id = 128;

// Every row stands at its own position.
constexpr uint32_t kRowNumbers[] = {
#define ZT_SC_ROW_NUMBER(row, ...) row,
    ZT_SC_OPCODE_ROWS(ZT_SC_ROW_NUMBER)
#undef ZT_SC_ROW_NUMBER
};
// The tables below are filled by list position but indexed by row number, so a row left out,
// doubled or swapped would hand an opcode the handlers of its neighbour. Checking the numbers at
// compile time stops that before anything runs.
constexpr bool rowsInOrder() {
  for (uint32_t i = 0; i < sizeof kRowNumbers / sizeof kRowNumbers[0]; ++i)
    if (kRowNumbers[i] != i) return false;
  // The loop alone would pass a list cut short at its end, and the tables would then close with
  // zeroed rows whose handlers are null.
  return sizeof kRowNumbers / sizeof kRowNumbers[0] == kScOpcodeRows;
}
static_assert(rowsInOrder(), "the row list holds rows 0-375 in order");

}  // namespace

const ScOpcodeDesc kScOpcodeDescs[kScOpcodeRows] = {
#define ZT_SC_DESC(row, id, mnemonic, res, flow, src, prepare, check, lower, parse, weight, machine, perComponent, \
                   infoRes, infoSrc)                                                                              \
  {id, res, flow, src, prepare, check, lower, parse},
    ZT_SC_OPCODE_ROWS(ZT_SC_DESC)
#undef ZT_SC_DESC
};

// The operand counts come from the infoRes and infoSrc columns, not from res and src, so an id may
// have other counts here than in its descriptor. Take the counts from the table that belongs to
// the job.
const ScOpcodeInfo kScOpcodeInfos[kScOpcodeRows] = {
#define ZT_SC_INFO(row, id, mnemonic, res, flow, src, prepare, check, lower, parse, weight, machine, perComponent, \
                   infoRes, infoSrc)                                                                              \
  {id, infoRes, flow, infoSrc, weight, machine, perComponent},
    ZT_SC_OPCODE_ROWS(ZT_SC_INFO)
#undef ZT_SC_INFO
};

const char* const kScOpcodeMnemonics[kScOpcodeRows] = {
#define ZT_SC_MNEMONIC(row, id, mnemonic, ...) mnemonic,
    ZT_SC_OPCODE_ROWS(ZT_SC_MNEMONIC)
#undef ZT_SC_MNEMONIC
};

int32_t scOpcodeRow(uint32_t id) {
  // Ids 114 to 127 pass here as well; the two getters for Direct3D 9 and 10 refuse them by their
  // own bounds.
  if (id <= kLastModel4Row) return static_cast<int32_t>(id);
  if (id >= kPrivateFirst && id <= kPrivateListed) return static_cast<int32_t>(kPrivateRow + (id - kPrivateFirst));
  // Four ids share this one row, so the id stored in the row cannot match each id looked up.
  // Callers that need the id must keep their own.
  if (id > kPrivateListed && id <= kPrivateLast) return static_cast<int32_t>(kPrivateDefaultRow);
  return -1;
}

const ScOpcodeDesc* scLookupOpcodeDesc(uint32_t id) {
  const int32_t row = scOpcodeRow(id);
  return row < 0 ? nullptr : &kScOpcodeDescs[row];
}

const ScOpcodeInfo* scLookupOpcodeInfo(uint32_t id) {
  const int32_t row = scOpcodeRow(id);
  return row < 0 ? nullptr : &kScOpcodeInfos[row];
}

int32_t scGetOpcodeDescForD3D9(uint32_t id, const ScOpcodeDesc** out) {
  // The id is used directly as the row, which holds because ids up to 113 stand at their own
  // position. This bound is therefore also the array bound.
  if (id > kLastD3D9Id) return kScUnexpected;
  *out = &kScOpcodeDescs[id];
  return kScOk;
}

int32_t scGetOpcodeDescForD3D10(uint32_t id, const ScOpcodeDesc** out) {
  if (id < kFirstModel4Id || id > kPrivateLast) return kScUnexpected;
  const ScOpcodeDesc* desc = scLookupOpcodeDesc(id);
  // The range test above lets 335 and the gap from 336 to 639 through; they have no row and end
  // here, with the output untouched.
  if (!desc) return kScUnexpected;
  *out = desc;
  return kScOk;
}

// The cursor is left where it was, which is how a caller sees that no machine instruction was
// added.
uint32_t scReturnTrue3(ScCompileOptions*, ScInstr*, ScMachineInstr**) { return 1; }
uint32_t scCheckDefault(ScCompileOptions*, const ScInstr*) { return 1; }
uint32_t scCheckReject(ScCompileOptions*, const ScInstr*) { return 0; }
uint32_t scLowerFail(ScCompileOptions*, ScInstr*, ScMachineInstr**) { return 0; }
// The token cursor does not move on refusal, so it still stands at the first operand token.
uint32_t scParseRefuse(ScCompileOptions*, ScTokenCursor*, ScInstr*, uint32_t*, uint32_t*) { return 0; }

}  // namespace zticd
