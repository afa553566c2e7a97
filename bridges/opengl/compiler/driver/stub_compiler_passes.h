// Stand-ins for the compiler passes and helpers that are not built yet.
// Each records its name in the call log and answers with its entry of the
// control's result table. A stand-in of an optimisation answers 0 and leaves
// the program as it is (correct code never needs an optimisation); a
// stand-in of a step that correct code needs answers that step's failure
// code, so no compile reports success without code. Replaced by:
// - the operand translation's thread-id loads and the relative result
//   store (scLoadThreadIdSource to scStoreRelativeResult below): each
//   answers 0, the instruction fails;
// - the translation driver's constant service;
// - the operand and register helpers: scFreeFunctionTables;
// - the optimiser: every pass from scAppendExtraOutput to
//   scSummariseFunctions below;
// - scheduling and register assignment: scPrepareReschedule to
//   scCheckLayoutLimit below.
#pragma once

#include <cstdint>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/encode/sc_final_layout.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/input/sc_program_scan.h"

namespace zticd {

// id, name, default answer (0: an optimisation or a step without result).
#define ZT_SC_PASS_STUBS(X)                                              \
  X(AppendExtraOutput, "scAppendExtraOutput", 0x8007000E)               \
  X(FreeFunctionTables, "scFreeFunctionTables", 0)                      \
  X(MarkSpecialUnitValues, "scMarkSpecialUnitValues", 0)                \
  X(SummariseFunctions, "scSummariseFunctions", 0x8007000E)             \
  X(PrepareReschedule, "scPrepareReschedule", 0x8007000E)               \
  X(CheckLayoutLimit, "scCheckLayoutLimit", 0)

enum ScPassStubId : uint32_t {
#define ZT_SC_STUB_ID(id, name, answer) kScStub##id,
  ZT_SC_PASS_STUBS(ZT_SC_STUB_ID)
#undef ZT_SC_STUB_ID
      kScPassStubCount
};

constexpr uint32_t kScPassStubLogSize = 256;

struct ScPassStubControl {
  int32_t result[kScPassStubCount];  // the answer of a stand-in whose forced byte is set
  uint8_t forced[kScPassStubCount];  // clear: the stand-in gives its default answer
  const char* log[kScPassStubLogSize];
  uint32_t logCount;                 // calls made, also past the log's end
  uint32_t flagsAtLayoutCheck;       // the workspace flags when the layout limit was checked
};
extern ScPassStubControl scPassStubs;

// Default answers, empty log.
void scResetPassStubs();
// Every stand-in answers 0.
void scPassStubsSucceed();
// One stand-in answers `result`.
void scForcePassStub(ScPassStubId id, int32_t result);
// The default answer and name of a stand-in.
int32_t scPassStubDefault(ScPassStubId id);
const char* scPassStubName(ScPassStubId id);

// ---- scan, functions, call graph, constant buffers ----

// ---- translation and set-up ----
// The first float-constant register with no component used or defined, -1
// when none (the stand-in finds none).

// ---- operand translation (each answers 0: not built) ----
#define ZT_SC_OPERAND_STUBS(X)                                                                   \
  X(scLoadThreadIdSource)          \
  X(scLoadFlatThreadIdSource)           \
                                          \
  X(scStoreRelativeResult)
// The calls the operand stand-ins were given, in the order made.
struct ScOperandStubLog {
  const char* names[16];
  uint32_t count;
};
extern ScOperandStubLog scOperandStubs;
#define ZT_SC_DECLARE_OPERAND_STUB(name) uint32_t name(ScCompileState*, ScInstr*, uint32_t, ScMachineInstr**);
ZT_SC_OPERAND_STUBS(ZT_SC_DECLARE_OPERAND_STUB)
#undef ZT_SC_DECLARE_OPERAND_STUB

// ---- optimiser ----
int32_t scAppendExtraOutput(ScCompileState* state, uint32_t value);
void scMarkSpecialUnitValues(ScCompileState* state);
int32_t scSummariseFunctions(ScCompileState* state);

// ---- operand and register helpers ----
void scFreeFunctionTables(ScCompileState* state);

// ---- scheduling and register assignment ----
int32_t scPrepareReschedule(ScCompileState* state);
// The final check of the program after register assignment.
void scCheckLayoutLimit(ScCompileState* state);

}  // namespace zticd
