// The passes between parsing and translation: the program scan (counts,
// relative addressing, constants read, a few source-level rewrites), the
// split of the instruction list into functions with the expansion of small
// subroutines in place, the call-graph set-up that gives every function its
// block array, the predication of IFs on predicate registers, and the
// state-variant pass of pixel programs.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Source-level ids these passes look at (Direct3D-9, then model 4).
constexpr uint32_t kScIdCall = 25, kScIdCallNz = 26, kScIdRet = 28, kScIdLabel = 30;
constexpr uint32_t kScIdCall4 = 132, kScIdCallC4 = 133, kScIdRet4 = 190, kScIdRetC4 = 191, kScIdLabel4 = 172;
constexpr uint32_t kScIdIf = 40, kScIdElse = 42, kScIdEndIf = 43, kScIdIf4 = 159, kScIdEndIf4 = 149;
constexpr uint32_t kScIdSwitch4 = 204, kScIdLoop4 = 176;
// Expansion limits.
constexpr uint32_t kScMaxExpansionDepth = 31;
constexpr uint32_t kScExpansionSizeLimit = 20;
constexpr uint32_t kScSwitchTotalLimit = 32;
constexpr uint32_t kScIfLoopTotalLimit = 64;
constexpr uint32_t kScFunctionBlocks = 64;
constexpr uint32_t kScCallEdgesPerFunction = 4;
constexpr uint32_t kScExpandOption = 0x100000;  // optionsA: small subroutines are expanded

// The number of functions (1 + LABELs) through `functionCount`; 0 or out of
// memory.
int32_t scScanInstructions(ScCompileOptions* options, ScCompileState* state, uint32_t* functionCount);
void scEstimateRegisterPressure(ScCompileState* state);
void scMarkConstantRead(ScCompileState* state, uint32_t reg, uint32_t opcodeId, uint32_t sourceIndex);

int32_t scSplitFunctions(ScCompileOptions* options, ScCompileState* state, uint32_t functionCount);
// Fills the function records from the list; the function count.
uint32_t scMarkFunctionBounds(ScCompileState* state);
int32_t scBuildCallGraph(ScCompileState* state);
void scResetBlockLists(ScCompileState* state);

void scRewritePredicateIf(ScCompileState* state);
int32_t scApplyStateVariant(ScCompileState* state, ScCompileOptions* options);

}  // namespace zticd
