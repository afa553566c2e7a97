// Stand-ins for the compiler passes and helpers that are not built yet.
// Each records its name in the call log and answers with its entry of the
// control's result table. A stand-in of an optimisation answers 0 and leaves
// the program as it is (correct code never needs an optimisation); a
// stand-in of a step that correct code needs answers that step's failure
// code, so no compile reports success without code. Replaced by:
// - the model-4 token-stream reader: scCountD3D10Tokens (it counts
//   crudely: one instruction, one machine instruction and one value per
//   token, so the arena has room) and the parser scParseD3D10Tokens;
// - the program scan, functions and call graph: scScanInstructions,
//   scSplitFunctions, scBuildCallGraph, scApplyStateVariant,
//   scRewritePredicateIf, scResetBlockLists;
// - model-4 constant-buffer placement: scPrepareD3D10Program;
// - the operand translation's register-file loads, relative addressing,
//   vector-form constant sharing, the predicate NOT, the second predicate
//   and the indexed and relative result stores (scLoadIndexedArray to
//   scStoreRelativeResult below): each answers 0, the instruction fails;
// - the translation driver's swizzle-slot allocation scAllocSwizzleSlot
//   (answers -1, no slot: a vector-form source cannot be lowered yet), its
//   output-component table scFillOutputComponentTable, the counted-loop
//   recognition scExpandInstrForOptions and the constant definition
//   scDefineConstant; the pixel-input and compute set-up:
//   scRemapPixelInputs, scAddPixelInputSetup, scAddComputePrologue,
//   scBindColorInput;
// - the late rewriting passes: scExpandFlaggedSourceOps,
//   scInsertResultCopies, scSplitIndexedSources, scSplitIndexedSourcesCompat,
//   scSplitIndexedSourcesAlu, scSimplifyJumps;
// - the final layout: scLayoutInstructionGroups; the encoder:
//   scEncodeInstructions; code output: scMarkFirstOutputEntry,
//   scFindOutputRegisters, scEmitCode, scCheckPixelOutputs (answers 0: the
//   single-output path is not proven), scSummarizeMapUsages (built here in
//   full, it cannot fail);
// - the operand and register helpers: scReserveOutputSlots,
//   scFreeFunctionTables, scReleaseValueLists, scCompactInputRecords;
// - the optimiser: every pass from scAppendExtraOutput to scMarkHazardWindow
//   below (scBuildBlockEdges and scAnalyseBlockFlow stand for the
//   machine-level block build and the block graph: they become those when
//   the split and the call-graph set-up give functions block arrays);
// - scheduling and register assignment: scSelectRegisterFile to
//   scPrepareReschedule below (scComputeLiveness and scCurrentRangeCount
//   stand for the liveness solve and the range count of the value tables).
#pragma once

#include <cstdint>

#include "compiler/sc_call_graph.h"
#include "compiler/sc_compile.h"

namespace zticd {

// id, name, default answer (0: an optimisation or a step without result).
#define ZT_SC_PASS_STUBS(X)                                              \
  X(ParseD3D10Tokens, "scParseD3D10Tokens", 0x80070057)                 \
  X(ScanInstructions, "scScanInstructions", 0x8007000E)                 \
  X(SplitFunctions, "scSplitFunctions", 0x8007000E)                     \
  X(AppendExtraOutput, "scAppendExtraOutput", 0x8007000E)               \
  X(BuildCallGraph, "scBuildCallGraph", 0x8007000E)                     \
  X(ApplyStateVariant, "scApplyStateVariant", 0)                        \
  X(RewriteSqrtDiv, "scRewriteSqrtDiv", 0)                              \
  X(RewriteTwoSourceOps, "scRewriteTwoSourceOps", 0)                    \
  X(RewriteDotProducts, "scRewriteDotProducts", 0)                      \
  X(PrepareD3D10Program, "scPrepareD3D10Program", 0x8007000E)           \
  X(RewritePredicateIf, "scRewritePredicateIf", 0x8007000E)             \
  X(ResetBlockLists, "scResetBlockLists", 0)                            \
  X(ReserveOutputSlots, "scReserveOutputSlots", 0)                      \
  X(DefineConstant, "scDefineConstant", 0x8007000E)                     \
  X(ExpandInstrForOptions, "scExpandInstrForOptions", 0x8007000E)       \
  X(RemapPixelInputs, "scRemapPixelInputs", 0x8007000E)                 \
  X(FillOutputComponentTable, "scFillOutputComponentTable", 0x8007000E) \
  X(AddPixelInputSetup, "scAddPixelInputSetup", 0x8007000E)             \
  X(AddComputePrologue, "scAddComputePrologue", 0x8007000E)             \
  X(LiteralsToConstants, "scLiteralsToConstants", 0)                    \
  X(RewriteLoopHeaders, "scRewriteLoopHeaders", 0x8007000E)             \
  X(BuildBlockEdges, "scBuildBlockEdges", 0x8007000E)                   \
  X(FuseCompareSelect, "scFuseCompareSelect", 0)                        \
  X(AnalyseBlockFlow, "scAnalyseBlockFlow", 0x8007000E)                 \
  X(OptimiseGlobally, "scOptimiseGlobally", 0)                          \
  X(RewriteInstructions, "scRewriteInstructions", 0)                    \
  X(ResolveSourceFlagConflicts, "scResolveSourceFlagConflicts", 0x8007000E) \
  X(PropagateCopies, "scPropagateCopies", 0)                            \
  X(RewriteCompareOps, "scRewriteCompareOps", 0)                        \
  X(RemoveRedundantMoves, "scRemoveRedundantMoves", 0)                  \
  X(RewriteTempValues, "scRewriteTempValues", 0)                        \
  X(SelectRegisterFile, "scSelectRegisterFile", 0)                      \
  X(ResetValueTables, "scResetValueTables", 0x8007000E)                 \
  X(BuildValueTable, "scBuildValueTable", 0x8007000E)                   \
  X(FreeFunctionTables, "scFreeFunctionTables", 0)                      \
  X(ReleaseValueLists, "scReleaseValueLists", 0)                        \
  X(ExpandDotProducts, "scExpandDotProducts", 0)                        \
  X(PropagateCopiesInBlocks, "scPropagateCopiesInBlocks", 0)            \
  X(PropagateCopiesAcrossBlocks, "scPropagateCopiesAcrossBlocks", 0)    \
  X(RewriteBranchBlocks, "scRewriteBranchBlocks", 0)                    \
  X(OptimiseValues, "scOptimiseValues", 0)                              \
  X(MarkSpecialUnitValues, "scMarkSpecialUnitValues", 0)                \
  X(DropUnusedComponents, "scDropUnusedComponents", 0)                  \
  X(AssignConstantSlots, "scAssignConstantSlots", 0)                    \
  X(RewriteInputOperands, "scRewriteInputOperands", 0x8007000E)         \
  X(MergeComponentOps, "scMergeComponentOps", 0)                        \
  X(SummariseFunctions, "scSummariseFunctions", 0x8007000E)             \
  X(ExpandFlaggedSourceOps, "scExpandFlaggedSourceOps", 0x8007000E)     \
  X(InsertResultCopies, "scInsertResultCopies", 0x8007000E)             \
  X(SplitIndexedSources, "scSplitIndexedSources", 0x8007000E)           \
  X(SplitIndexedSourcesCompat, "scSplitIndexedSourcesCompat", 0x8007000E) \
  X(SplitIndexedSourcesAlu, "scSplitIndexedSourcesAlu", 0x8007000E)     \
  X(ComputeLiveness, "scComputeLiveness", 0x8007000E)                   \
  X(BindColorInput, "scBindColorInput", 0)                              \
  X(SimplifyJumps, "scSimplifyJumps", 0)                                \
  X(ScheduleAcrossBlocks, "scScheduleAcrossBlocks", 0x8007000E)         \
  X(BindRegistersFirst, "scBindRegistersFirst", 0x80004001)             \
  X(BindRegistersSecond, "scBindRegistersSecond", 0x8007000E)           \
  X(PrepareReschedule, "scPrepareReschedule", 0x8007000E)               \
  X(MarkHazardWindow, "scMarkHazardWindow", 0)                          \
  X(LayoutInstructionGroups, "scLayoutInstructionGroups", 0x8007000E)   \
  X(EncodeInstructions, "scEncodeInstructions", 0x8007000E)             \
  X(MarkFirstOutputEntry, "scMarkFirstOutputEntry", 0)                  \
  X(FindOutputRegisters, "scFindOutputRegisters", 0)                    \
  X(EmitCode, "scEmitCode", 0x8007000E)                                 \
  X(CheckPixelOutputs, "scCheckPixelOutputs", 0)                        \
  X(CompactInputRecords, "scCompactInputRecords", 0x8007000E)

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
  uint16_t tempComponents;           // what the second binding reports on success
  void (*translation)(ScCompileState*);  // what the passes up to the loop-header rewrite leave, or null
  uint32_t edgeCrossFlags[8];        // the cross-block flag of each block-edge call
  uint32_t edgeCalls;
  uint32_t selectedFiles[32];        // the file of each register-file selection
  uint32_t selections;
  uint32_t buildFlags[32];           // the workspace flags at each value-table build
  uint32_t builds;
  uint32_t rangeCount;               // what the current file's range count reads
  const char* log[kScPassStubLogSize];
  uint32_t logCount;                 // calls made, also past the log's end
};
extern ScPassStubControl scPassStubs;

// Default answers, empty log.
void scResetPassStubs();
// Every stand-in answers 0 (the encoder's and the parsers' too).
void scPassStubsSucceed();
// One stand-in answers `result`.
void scForcePassStub(ScPassStubId id, int32_t result);
// The default answer and name of a stand-in.
int32_t scPassStubDefault(ScPassStubId id);
const char* scPassStubName(ScPassStubId id);

// ---- token streams ----
// At most `tokenCount` tokens are read.
void scCountD3D10Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount);
int32_t scParseD3D10Tokens(ScCompileOptions* options, ScCompileState* state, const uint32_t* tokens,
                           uint32_t tokenCount);

// ---- scan, functions, call graph, constant buffers ----
int32_t scScanInstructions(ScCompileOptions* options, ScCompileState* state, uint32_t* functionCount);
int32_t scSplitFunctions(ScCompileOptions* options, ScCompileState* state, uint32_t functionCount);
int32_t scBuildCallGraph(ScCompileState* state);
int32_t scApplyStateVariant(ScCompileState* state, ScCompileOptions* options);
int32_t scRewritePredicateIf(ScCompileState* state);
void scResetBlockLists(ScCompileState* state);
int32_t scPrepareD3D10Program(ScCompileOptions* options, ScCompileState* state);

// ---- translation and set-up ----
int32_t scDefineConstant(ScCompileState* state, uint32_t reg, const uint32_t values[4]);
// Replaces *instr by the instruction to translate; negative to stop.
int32_t scExpandInstrForOptions(ScCompileOptions* options, ScCompileState* state, ScInstr** instr);
int32_t scRemapPixelInputs(ScCompileState* state);
int32_t scFillOutputComponentTable(ScCompileState* state);
int32_t scAddPixelInputSetup(ScCompileState* state);
int32_t scAddComputePrologue(ScCompileState* state);
void scReserveOutputSlots(ScCompileState* state);
// The swizzle-table entry of source `position`'s selectors (vector form), -1
// when none can be had.
int32_t scAllocSwizzleSlot(ScCompileState* state, ScMachineInstr* instr, uint32_t position, uint32_t insert);
void scBindColorInput(ScCompileState* state);

// ---- operand translation (each answers 0: not built) ----
#define ZT_SC_OPERAND_STUBS(X)                                                                   \
  X(scLoadIndexedArray) X(scMakeInputArray) X(scLoadIntConstantSource) X(scLoadImmediateSource) \
  X(scLoadConstantBufferSource) X(scLoadImmediateBufferSource) X(scLoadThreadIdSource)          \
  X(scLoadFlatThreadIdSource) X(scShareConstantSourceVector) X(scLowerRelativeAddress)          \
  X(scLimitGeometryInputIndex) X(scInvertPredicateSource) X(scCombineSecondPredicate)           \
  X(scStoreIndexedArray) X(scStoreRelativeResult)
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
int32_t scRewriteSqrtDiv(ScCompileState* state);
int32_t scRewriteTwoSourceOps(ScCompileState* state);
int32_t scRewriteDotProducts(ScCompileState* state);
int32_t scLiteralsToConstants(uint32_t function, ScCompileState* state);
int32_t scRewriteLoopHeaders(ScCompileState* state);
int32_t scBuildBlockEdges(ScCompileState* state, uint32_t function, uint32_t crossBlocks);
void scFuseCompareSelect(ScCompileState* state);
int32_t scAnalyseBlockFlow(ScCompileState* state, uint32_t function);
int32_t scOptimiseGlobally(ScCompileState* state);
int32_t scRewriteInstructions(ScCompileState* state, uint32_t round);
int32_t scResolveSourceFlagConflicts(uint32_t function, ScCompileState* state);
int32_t scPropagateCopies(ScCompileState* state, uint32_t* output);
int32_t scRewriteCompareOps(ScCompileState* state);
int32_t scRemoveRedundantMoves(ScCompileState* state);
int32_t scRewriteTempValues(ScCompileState* state);
void scExpandDotProducts(ScCompileState* state);
int32_t scPropagateCopiesInBlocks(ScCompileState* state, uint32_t function);
int32_t scPropagateCopiesAcrossBlocks(ScCompileState* state);
int32_t scRewriteBranchBlocks(ScCompileState* state);
int32_t scOptimiseValues(ScCompileState* state);
void scMarkSpecialUnitValues(ScCompileState* state);
int32_t scDropUnusedComponents(ScCompileState* state);
int32_t scAssignConstantSlots(ScCompileState* state);
int32_t scRewriteInputOperands(ScCompileState* state);
int32_t scMergeComponentOps(ScCompileState* state, uint32_t function);
int32_t scSummariseFunctions(ScCompileState* state);
int32_t scMarkHazardWindow(ScCompileState* state, uint32_t function);

// ---- operand and register helpers ----
void scFreeFunctionTables(ScCompileState* state);
void scReleaseValueLists(ScCompileState* state);
int32_t scCompactInputRecords(ScCompileState* state);

// ---- late passes, layout, encoding, output ----
int32_t scExpandFlaggedSourceOps(ScCompileState* state);
int32_t scInsertResultCopies(ScCompileState* state);
int32_t scSplitIndexedSources(ScCompileState* state);
int32_t scSplitIndexedSourcesCompat(ScCompileState* state);
int32_t scSplitIndexedSourcesAlu(ScCompileState* state);
void scSimplifyJumps(ScCompileState* state);
int32_t scLayoutInstructionGroups(ScCompileState* state);
int32_t scEncodeInstructions(ScCompileOptions* options, ScCompileState* state);
void scMarkFirstOutputEntry(ScCompileState* state);
void scFindOutputRegisters(ScCompileState* state);
int32_t scEmitCode(ScCompileState* state);
uint32_t scCheckPixelOutputs(ScCompileState* state);
// Word 0 bit 0/1: the map holds a colour component of usage index 0/1; word
// 1 bit i: a texture-coordinate component of usage index i.
void scSummarizeMapUsages(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint16_t* summary);

// ---- scheduling and register assignment ----
void scSelectRegisterFile(ScCompileState* state, uint32_t file);
int32_t scResetValueTables(ScCompileState* state);
int32_t scBuildValueTable(ScCompileState* state);
// The liveness of the current file's values (default: out of memory).
int32_t scComputeLiveness(ScCompileState* state);
// The number of ranges of the current file's tables.
uint32_t scCurrentRangeCount(ScCompileState* state);
int32_t scScheduleAcrossBlocks(ScCompileState* state, uint32_t function);
int32_t scBindRegistersFirst(ScCompileState* state);
int32_t scBindRegistersSecond(ScCompileState* state);
int32_t scPrepareReschedule(ScCompileState* state);

}  // namespace zticd
