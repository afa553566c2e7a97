// Stand-ins for the compiler passes that are not built yet (see
// stub_compiler_passes.h).
#include "compiler/stub_compiler_passes.h"

#include <cstring>

namespace zticd {

ScPassStubControl scPassStubs;

namespace {

struct StubRow {
  const char* name;
  uint32_t answer;
};

// Rows and ScPassStubId come from the same macro list, so an id indexes its own row. The answer is
// unsigned because 0x8007000E does not fit an int32_t inside braces.
constexpr StubRow kStubRows[kScPassStubCount] = {
#define ZT_SC_STUB_ROW(id, name, answer) {name, answer},
    ZT_SC_PASS_STUBS(ZT_SC_STUB_ROW)
#undef ZT_SC_STUB_ROW
};

int32_t call(ScPassStubId id) {
  // Names past the end are dropped while the count goes on: after 300 calls the log holds 256
  // names and logCount is 300, so readers must clamp it.
  if (scPassStubs.logCount < kScPassStubLogSize) scPassStubs.log[scPassStubs.logCount] = kStubRows[id].name;
  ++scPassStubs.logCount;
  // The separate forced byte lets a forced 0 differ from no override. The cast turns 0x8007000E
  // negative, which is what the r < 0 tests rely on.
  return scPassStubs.forced[id] ? scPassStubs.result[id] : static_cast<int32_t>(kStubRows[id].answer);
}

// Adds to the totals, so several streams accumulate. Ten tokens add 10 instructions, 10 machine
// instructions, 10 values, 20 small items and one function; an empty stream still adds the
// function.
void countCrudely(ScStreamCounts* counts, uint32_t tokens) {
  counts->instructions += tokens;
  counts->machine += tokens;
  counts->values += tokens;
  counts->smallItems += 2 * tokens;
  counts->functions += 1;
}

}  // namespace

// Also clears the translation hook, tempComponents and rangeCount, so set those after the reset.
// scOperandStubs is left as it is.
void scResetPassStubs() { std::memset(&scPassStubs, 0, sizeof scPassStubs); }

// Only the answers change: log, counters and hook stay. A non-zero state variant still fails in
// scApplyStateVariant and scCompactInputRecords.
void scPassStubsSucceed() {
  for (uint32_t i = 0; i < kScPassStubCount; ++i) scForcePassStub(static_cast<ScPassStubId>(i), 0);
}

// Stays in force until the next reset. The id is not range-checked and must be below
// kScPassStubCount.
void scForcePassStub(ScPassStubId id, int32_t result) {
  scPassStubs.forced[id] = 1;
  scPassStubs.result[id] = result;
}

int32_t scPassStubDefault(ScPassStubId id) { return static_cast<int32_t>(kStubRows[id].answer); }
const char* scPassStubName(ScPassStubId id) { return kStubRows[id].name; }

// ---- token streams ----

void scCountD3D10Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount) {
  // Token 1 carries the stream's declared length; it is read only when at least two tokens exist.
  const uint32_t declared = tokenCount > 1 ? tokens[1] : tokenCount;
  // The smaller length wins: 50 declared with 20 supplied counts 20.
  const uint32_t length = declared < tokenCount ? declared : tokenCount;
  // The cap keeps one call's largest addition, the doubled small items, at 0x200000.
  countCrudely(counts, length < 0x100000 ? length : 0x100000);
}
int32_t scParseD3D10Tokens(ScCompileOptions*, ScCompileState*, const uint32_t*, uint32_t) {
  return call(kScStubParseD3D10Tokens);
}

// ---- scan, functions, call graph, constant buffers ----

int32_t scScanInstructions(ScCompileOptions*, ScCompileState*, uint32_t* functionCount) {
  *functionCount = 1;  // the main body; no parsed LABEL exists yet
  return call(kScStubScanInstructions);
}
int32_t scSplitFunctions(ScCompileOptions* options, ScCompileState* state, uint32_t functionCount) {
  // The answer is taken first, so a failing one leaves the state's function table untouched.
  const int32_t r = call(kScStubSplitFunctions);
  if (r < 0) return r;
  void* block = nullptr;
  if (scAllocMemory(functionCount * sizeof(ScFunction), &block, options) != kScOk) return kScOutOfMemory;
  std::memset(block, 0, functionCount * sizeof(ScFunction));
  state->functions = static_cast<ScFunction*>(block);
  for (uint32_t f = 0; f < functionCount; ++f) {
    // The memset leaves 0, which could be read as entry 0; -1 marks both lists as empty.
    state->functions[f].callersHead = -1;
    state->functions[f].calleesHead = -1;
  }
  // Set last, once every entry the count covers has been initialised.
  state->functionCount = functionCount;
  return r;
}
int32_t scBuildCallGraph(ScCompileState*) { return call(kScStubBuildCallGraph); }
int32_t scApplyStateVariant(ScCompileState*, ScCompileOptions* options) {
  // A forced non-zero answer passes through unchanged; 0 holds only when no state variant is asked
  // for.
  const int32_t r = call(kScStubApplyStateVariant);
  // A variant changes the program: that is not done here.
  return r == 0 && options->stateVariant != 0 ? kScOutOfMemory : r;
}
int32_t scRewritePredicateIf(ScCompileState*) { return call(kScStubRewritePredicateIf); }
void scResetBlockLists(ScCompileState*) { call(kScStubResetBlockLists); }
int32_t scPrepareD3D10Program(ScCompileOptions*, ScCompileState*) { return call(kScStubPrepareD3D10Program); }

// ---- translation and set-up ----

int32_t scAllocSwizzleSlot(ScCompileState*, ScMachineInstr*, uint32_t, uint32_t) { return -1; }

int32_t scDefineConstant(ScCompileState*, uint32_t, const uint32_t*) { return call(kScStubDefineConstant); }
int32_t scExpandInstrForOptions(ScCompileOptions*, ScCompileState*, ScInstr**) {
  return call(kScStubExpandInstrForOptions);
}
int32_t scRemapPixelInputs(ScCompileState*) { return call(kScStubRemapPixelInputs); }
int32_t scFillOutputComponentTable(ScCompileState*) { return call(kScStubFillOutputComponentTable); }
int32_t scAddPixelInputSetup(ScCompileState*) { return call(kScStubAddPixelInputSetup); }
int32_t scAddComputePrologue(ScCompileState*) { return call(kScStubAddComputePrologue); }
void scReserveOutputSlots(ScCompileState*) { call(kScStubReserveOutputSlots); }
void scBindColorInput(ScCompileState*) { call(kScStubBindColorInput); }

// Static storage starts this at zero. The count keeps rising past the 16 stored names.
ScOperandStubLog scOperandStubs;
// Defines one function per listed name. The stringised name is a literal, so the logged pointer
// stays valid for the whole run.
#define ZT_SC_DEFINE_OPERAND_STUB(name)                                               \
  uint32_t name(ScCompileState*, ScInstr*, uint32_t, ScMachineInstr**) {                \
    if (scOperandStubs.count < 16) scOperandStubs.names[scOperandStubs.count] = #name; \
    ++scOperandStubs.count;                                                           \
    return 0;                                                                         \
  }
ZT_SC_OPERAND_STUBS(ZT_SC_DEFINE_OPERAND_STUB)
#undef ZT_SC_DEFINE_OPERAND_STUB

// ---- optimiser ----

int32_t scAppendExtraOutput(ScCompileState*, uint32_t) { return call(kScStubAppendExtraOutput); }
int32_t scRewriteSqrtDiv(ScCompileState*) { return call(kScStubRewriteSqrtDiv); }
int32_t scRewriteTwoSourceOps(ScCompileState*) { return call(kScStubRewriteTwoSourceOps); }
int32_t scRewriteDotProducts(ScCompileState*) { return call(kScStubRewriteDotProducts); }
int32_t scLiteralsToConstants(uint32_t, ScCompileState*) { return call(kScStubLiteralsToConstants); }
int32_t scRewriteLoopHeaders(ScCompileState* state) {
  const int32_t r = call(kScStubRewriteLoopHeaders);
  // The hook can put a translated program into the state. The default answer is a failure, so it
  // runs only once this pass is forced to 0 or above.
  if (r >= 0 && scPassStubs.translation) scPassStubs.translation(state);
  return r;
}
int32_t scBuildBlockEdges(ScCompileState*, uint32_t, uint32_t crossBlocks) {
  // Recorded before the answer is known, so failing calls count too; flags are kept for the first
  // 8 calls.
  if (scPassStubs.edgeCalls < 8) scPassStubs.edgeCrossFlags[scPassStubs.edgeCalls] = crossBlocks;
  ++scPassStubs.edgeCalls;
  return call(kScStubBuildBlockEdges);
}
void scFuseCompareSelect(ScCompileState*) { call(kScStubFuseCompareSelect); }
int32_t scAnalyseBlockFlow(ScCompileState*, uint32_t) { return call(kScStubAnalyseBlockFlow); }
int32_t scOptimiseGlobally(ScCompileState*) { return call(kScStubOptimiseGlobally); }
int32_t scRewriteInstructions(ScCompileState*, uint32_t) { return call(kScStubRewriteInstructions); }
int32_t scResolveSourceFlagConflicts(uint32_t, ScCompileState*) { return call(kScStubResolveSourceFlagConflicts); }
int32_t scPropagateCopies(ScCompileState*, uint32_t*) { return call(kScStubPropagateCopies); }
int32_t scRewriteCompareOps(ScCompileState*) { return call(kScStubRewriteCompareOps); }
int32_t scRemoveRedundantMoves(ScCompileState*) { return call(kScStubRemoveRedundantMoves); }
int32_t scRewriteTempValues(ScCompileState*) { return call(kScStubRewriteTempValues); }
void scExpandDotProducts(ScCompileState*) { call(kScStubExpandDotProducts); }
int32_t scPropagateCopiesInBlocks(ScCompileState*, uint32_t) { return call(kScStubPropagateCopiesInBlocks); }
int32_t scPropagateCopiesAcrossBlocks(ScCompileState*) { return call(kScStubPropagateCopiesAcrossBlocks); }
int32_t scRewriteBranchBlocks(ScCompileState*) { return call(kScStubRewriteBranchBlocks); }
int32_t scOptimiseValues(ScCompileState*) { return call(kScStubOptimiseValues); }
void scMarkSpecialUnitValues(ScCompileState*) { call(kScStubMarkSpecialUnitValues); }
int32_t scDropUnusedComponents(ScCompileState*) { return call(kScStubDropUnusedComponents); }
int32_t scAssignConstantSlots(ScCompileState*) { return call(kScStubAssignConstantSlots); }
int32_t scRewriteInputOperands(ScCompileState*) { return call(kScStubRewriteInputOperands); }
int32_t scMergeComponentOps(ScCompileState*, uint32_t) { return call(kScStubMergeComponentOps); }
int32_t scSummariseFunctions(ScCompileState*) { return call(kScStubSummariseFunctions); }
int32_t scMarkHazardWindow(ScCompileState*, uint32_t) { return call(kScStubMarkHazardWindow); }

// ---- operand and register helpers ----

void scFreeFunctionTables(ScCompileState*) { call(kScStubFreeFunctionTables); }
void scReleaseValueLists(ScCompileState*) { call(kScStubReleaseValueLists); }
int32_t scCompactInputRecords(ScCompileState* state) {
  const int32_t r = call(kScStubCompactInputRecords);
  // Any non-zero answer, even a positive one, returns before the records are touched.
  if (r != 0) return r;
  // Only the case without a state variant is decided here: both go.
  if (state->options->stateVariant != 0) return kScOutOfMemory;
  // The pointers are only dropped, not freed, and each count is zeroed with its pointer so that no
  // loop walks a null array.
  state->inputRecords = nullptr;
  state->inputRecordCount = 0;
  state->outputRecords = nullptr;
  state->outputRecordCount = 0;
  return kScOk;
}

// ---- late passes, layout, encoding, output ----

int32_t scExpandFlaggedSourceOps(ScCompileState*) { return call(kScStubExpandFlaggedSourceOps); }
int32_t scInsertResultCopies(ScCompileState*) { return call(kScStubInsertResultCopies); }
int32_t scSplitIndexedSources(ScCompileState*) { return call(kScStubSplitIndexedSources); }
int32_t scSplitIndexedSourcesCompat(ScCompileState*) { return call(kScStubSplitIndexedSourcesCompat); }
int32_t scSplitIndexedSourcesAlu(ScCompileState*) { return call(kScStubSplitIndexedSourcesAlu); }
void scSimplifyJumps(ScCompileState*) { call(kScStubSimplifyJumps); }
int32_t scLayoutInstructionGroups(ScCompileState*) { return call(kScStubLayoutInstructionGroups); }
int32_t scEncodeInstructions(ScCompileOptions*, ScCompileState*) { return call(kScStubEncodeInstructions); }
void scMarkFirstOutputEntry(ScCompileState*) { call(kScStubMarkFirstOutputEntry); }
void scFindOutputRegisters(ScCompileState*) { call(kScStubFindOutputRegisters); }
int32_t scEmitCode(ScCompileState*) { return call(kScStubEmitCode); }
uint32_t scCheckPixelOutputs(ScCompileState*) {
  // Logged only: the result stays 0 whatever answer is forced.
  call(kScStubCheckPixelOutputs);
  return 0;
}

void scSummarizeMapUsages(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint16_t* summary) {
  summary[0] = summary[1] = 0;
  // The limit of 64 keeps the shift of the presence mask in range.
  for (uint32_t e = 0; e < header->entryCount && e < 64; ++e) {
    if (!(header->presence >> e & 1) || !entries[e]) continue;
    for (const ScMapComponent& c : entries[e]->component) {
      // The usage index sits above the low 10 bits: flags 0xC00 give index 3, which with usage 5
      // sets bit 3 (0x8) of word 1. Colour indices from 2 up are ignored.
      const uint32_t index = c.flags >> 10;
      if (c.usage == 10 && index < 2) summary[0] |= static_cast<uint16_t>(1u << index);
      if (c.usage == 5 && index < 16) summary[1] |= static_cast<uint16_t>(1u << index);
    }
  }
}

// ---- scheduling and register assignment ----

void scSelectRegisterFile(ScCompileState* state, uint32_t file) {
  call(kScStubSelectRegisterFile);
  if (scPassStubs.selections < 32) scPassStubs.selectedFiles[scPassStubs.selections] = file;
  ++scPassStubs.selections;
  // The file is switched even when a failure is forced, since the answer is dropped.
  if (state->workspace) state->workspace->currentFile = file;
}
int32_t scResetValueTables(ScCompileState*) { return call(kScStubResetValueTables); }
int32_t scBuildValueTable(ScCompileState* state) {
  // A missing workspace is recorded as 0, the same as a workspace with no flags set.
  if (scPassStubs.builds < 32) scPassStubs.buildFlags[scPassStubs.builds] = state->workspace ? state->workspace->flags : 0;
  ++scPassStubs.builds;
  return call(kScStubBuildValueTable);
}
int32_t scComputeLiveness(ScCompileState*) { return call(kScStubComputeLiveness); }
// Not logged; it reads whatever rangeCount was last set to, 0 after a reset.
uint32_t scCurrentRangeCount(ScCompileState*) { return scPassStubs.rangeCount; }
int32_t scScheduleAcrossBlocks(ScCompileState*, uint32_t) { return call(kScStubScheduleAcrossBlocks); }
int32_t scBindRegistersFirst(ScCompileState*) { return call(kScStubBindRegistersFirst); }
int32_t scBindRegistersSecond(ScCompileState* state) {
  const int32_t r = call(kScStubBindRegistersSecond);
  // Written on success only, so a failed binding keeps the previous count.
  if (r >= 0) state->tempComponents = scPassStubs.tempComponents;
  return r;
}
int32_t scPrepareReschedule(ScCompileState*) { return call(kScStubPrepareReschedule); }

}  // namespace zticd
