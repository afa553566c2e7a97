// The compile driver: set-up, the fixed pass sequence with its option
// switches, the output stage and the two exits (failure, then the common
// exit that every path takes).
#include "compiler/driver/sc_compile.h"

#include <cstring>

#include <windows.h>

#include "cil/os/block_pool.h"
#include "cil/os/range_heap.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/registers/sc_assign_registers.h"
#include "compiler/registers/sc_bind_general.h"
#include "compiler/registers/sc_bind_predicates.h"
#include "compiler/ir/sc_blocks.h"
#include "compiler/optimise/sc_bottom_tested_loops.h"
#include "compiler/optimise/sc_code_motion.h"
#include "compiler/optimise/sc_compare_select.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/encode/sc_encode.h"
#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/optimise/sc_input_rewrite.h"
#include "compiler/translate/sc_input_setup.h"
#include "compiler/optimise/sc_loop_unroll.h"
#include "compiler/optimise/sc_induction_variables.h"
#include "compiler/optimise/sc_rewrite_options.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/schedule/sc_sched.h"
#include "compiler/schedule/sc_sched_global.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/registers/sc_constant_placement.h"
#include "compiler/optimise/sc_copy_propagation.h"
#include "compiler/optimise/sc_dead_code.h"
#include "compiler/optimise/sc_reassociate.h"
#include "compiler/optimise/sc_redundancy.h"
#include "compiler/registers/sc_rename_values.h"
#include "compiler/optimise/sc_literals_to_constants.h"
#include "compiler/registers/sc_output_coalescing.h"
#include "compiler/translate/sc_output_slots.h"
#include "compiler/optimise/sc_constant_propagation.h"
#include "compiler/optimise/sc_flow_rewrites.h"
// Block-local rewrites of the optimiser.
#include "compiler/optimise/sc_component_merge.h"
#include "compiler/optimise/sc_branch_predication.h"
#include "compiler/optimise/sc_dot_modifiers.h"
#include "compiler/optimise/sc_dot_uniform.h"
#include "compiler/input/sc_source_rewrites.h"
#include "compiler/optimise/sc_special_constants.h"
#include "compiler/optimise/sc_unused_components.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

// Turns one shader token stream into compiled code and host-owned tables. Set-up clears the state
// and builds a workspace, a long run of passes then rewrites the program held in both, and the
// output stage copies out what must outlive that workspace. A negative result stops the run, and
// scFinishCompile is still called afterwards, because it alone tears down the workspace and the
// arena. The option words sit in the host's own record and are edited during the compile, so a
// switch tested late can differ from what the host passed in.
uint32_t scPredicateBranchesSwitch = 0;

namespace {

// Kinds of model-4 streams by the high half of their first token.
constexpr uint32_t kModel4Kinds[6] = {kScKindPixel, kScKindVertex, kScKindGeometry,
                                      kScKindHull, kScKindDomain, kScKindCompute};
// Serves both as the "no position entry" value in the map headers and as the usage argument given
// for input maps, which have no extra usage to match.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The major model is bits 8 to 15 of the version. Set-up stores kind << 16 | 0x400 for model-4
// streams, which yields 4; a Direct3D 9 version token such as 0xFFFE0300 yields 3.
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }
bool vectorMode(const ScCompileState* s) { return s->modeFlags & kScModeVector; }
bool crossBlocks(const ScCompileState* s) { return s->workspace->flags & kScWsCrossBlocks; }

// Per function: index 0 .. functionCount - 1, stopping at the first failure.
using PerFunction = int32_t (*)(ScCompileState*, uint32_t);
// Only a negative result counts as failure. A positive result from op is dropped and the loop goes
// on, so an operation that signals through positive values can't be run this way.
int32_t perFunction(ScCompileState* s, PerFunction op) {
  for (uint32_t f = 0; f < s->functionCount; ++f)
    if (const int32_t r = op(s, f); r < 0) return r;
  return kScOk;
}
// This adapter and the next swap the arguments, since the passes behind them take the function
// index first while PerFunction takes the state first.
int32_t literalsToConstants(ScCompileState* s, uint32_t f) { return scLiteralsToConstants(f, s); }
int32_t resolveSourceFlags(ScCompileState* s, uint32_t f) { return scResolveSourceFlagConflicts(f, s); }
int32_t machineBlocks(ScCompileState* s, uint32_t f) { return scBuildMachineBlocks(s, f, 0); }
// Used for the rebuild late in the sequence. Unlike machineBlocks, which passes 0, it tells
// scBuildMachineBlocks whether cross-block mode is on, so the blocks suit the scheduler that
// schedule() will choose.
int32_t blocksAndGraph(ScCompileState* s, uint32_t f) {
  scBuildMachineBlocks(s, f, crossBlocks(s) ? 1 : 0);
  scBuildBlockGraph(s, f);
  return kScOk;
}
// The flag is read at the time of the call, not at set-up, because scInitSpecialRegisterMap may
// have cleared it in between.
int32_t schedule(ScCompileState* s, uint32_t f) {
  return crossBlocks(s) ? scScheduleAcrossBlocks(s, f) : scScheduleFunction(s, f);
}

// Points the three value-list heads at the current file's first list
// blocks and every function's value-list cursor at its own.
void resetValueLists(ScCompileState* s) {
  // The order matters: the heads are taken from the pools of the file current on entry, and only
  // then does currentFile become 1. The mask keeps the index within the four files. Callers that
  // want file 0 afterwards must select it again.
  ScWorkspace* ws = s->workspace;
  for (uint32_t k = 0; k < 3; ++k) ws->valueListHeads[k] = ws->valuePools[ws->currentFile & 3][k].items;
  ws->currentFile = 1;
}

// Only the low five flag bits are cleared; higher bits survive. The -1 in index1 is significant,
// because scIsMapEntryUsed takes any other value as proof of use, so a zero there would keep every
// input entry in the map.
void clearMapComponents(ScMapEntry* entry, bool inputMap) {
  for (ScMapComponent& c : entry->component) {
    c.flags &= static_cast<uint16_t>(~0x1Fu);
    c.usage = kScUsageNone;
    if (inputMap) {
      c.needed = 0;
      c.index0 = c.index1 = -1;
    } else {
      c.link = -1;
    }
  }
}

bool anyComponentUsed(const ScMapEntry& e, uint32_t usageK) {
  for (const ScMapComponent& c : e.component)
    if ((c.flags & kScComponentUsed) || c.usage == usageK) return true;
  return false;
}

// Keeps the used entries of a map, each copied into an item of the host's
// pool; 0 or out of memory (the entry stays out of the map).
int32_t keepMapEntries(ScCompileState* s, ScRegisterMapHeader* header, ScMapEntry** entries, ScMapEntry* source,
                       uint32_t count, bool inputMap) {
  int32_t rc = kScOk;
  // For output maps a matching usage keeps an entry even when no component has the used flag: 255
  // from model 4 up, 5 below it.
  const uint32_t usageK = inputMap ? kNoEntry : (majorModel(s) >= 4 ? 255u : 5u);
  header->presence = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Pixel inputs get a second, wider test. It reads the entry through s->inputMap.entries[i],
    // which still points into the workspace here because the slot is nulled only afterwards.
    const bool used = anyComponentUsed(source[i], usageK) ||
                      (inputMap && s->kind == kScKindPixel && scIsMapEntryUsed(s, i));
    entries[i] = nullptr;
    if (!used) continue;
    // Bit i stands for entry i, so a map with entries 0 and 3 in use has presence 9. The bit is
    // set before the item is taken; on out of memory it stays set beside a null pointer until
    // releaseMapEntries zeroes the whole mask. The loop carries on, so every slot ends up either
    // null or a pool item and none still refers to the workspace.
    header->presence |= uint64_t{1} << i;
    void* item = scTakeMapItem(s->options->registerMapPool);
    if (!item) {
      rc = kScOutOfMemory;
      continue;
    }
    std::memcpy(item, &source[i], sizeof(ScMapEntry));
    entries[i] = static_cast<ScMapEntry*>(item);
  }
  return rc;
}

// Copes with a partly filled map, since null slots are skipped. It must run only after
// keepMapEntries has replaced the workspace pointers, or workspace memory would be returned to the
// host's pool.
void releaseMapEntries(ScCompileState* s, ScRegisterMapHeader* header, ScMapEntry** entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i]) scReturnMapItem(s->options->registerMapPool, entries[i]);
    entries[i] = nullptr;
  }
  header->presence = 0;
}

// The copies are shallow: the entry pointers are duplicated, not the items, so the result and the
// state share the pool items. This has to follow keepMapEntries, otherwise the result would hold
// workspace addresses. Pixel shaders store the input map with the output map right behind it,
// geometry shaders store the output map at byte 8, and kinds not listed leave mapCopies untouched.
void copyMapsIntoResult(ScCompileState* s) {
  ScCompiledShader* r = s->result;
  if (!r) return;
  switch (s->kind) {
    case kScKindVertex:
      std::memcpy(r->mapCopies, &s->outputMap, sizeof(ScOutputMap));
      break;
    case kScKindPixel:
      std::memcpy(r->mapCopies, &s->inputMap, sizeof(ScInputMap));
      std::memcpy(r->mapCopies + sizeof(ScInputMap), &s->outputMap, sizeof(ScOutputMap));
      break;
    case kScKindGeometry:
      std::memcpy(r->mapCopies + 8, &s->outputMap, sizeof(ScOutputMap));
      break;
    default:
      break;
  }
}

// The slots the program keeps in scratch memory, which size the scratch
// the program's state words ask for: the spill slots the general pass
// handed out, the array slots and the index register's save slots after
// them; and the form and reserved-slot bits of the mode word.
void noteScratchSlots(ScCompileState* s) {
  ScStateWordSource& src = s->stateSource;
  src.spillSlots = s->spillCounter;
  src.indexedSlots = s->workspace->arraySlots + s->workspace->saveSlots;
  // Only bits 0 and 2 are replaced by those of modeFlags. With layoutFlags 0x7 and modeFlags 0x4
  // the result is 0x6: bit 1 is kept, bit 0 dropped, bit 2 taken over.
  src.layoutFlags = (src.layoutFlags & ~0x5u) | (s->modeFlags & 0x5u);
}

// Hands the compiled tables to the caller. Allocation failures do not stop
// the stage; when one happened everything it made is released.
int32_t outputStage(ScCompileState* s) {
  ScCompileOptions* o = s->options;
  ScWorkspace* ws = s->workspace;
  int32_t rc = kScOk;
  void* block = nullptr;
  // 1. The resource table.
  s->resourceTable = nullptr;
  // One entry more than the count is copied, so a program without resources still gets a table of
  // one entry, and a count of 3 gives 4.
  const uint32_t resources = s->resourceCount + 1u;
  if (scAllocMemory(resources * sizeof(ScResourceEntry), &block, o) == kScOk) {
    std::memcpy(block, ws->resourceTable, resources * sizeof(ScResourceEntry));
    s->resourceTable = static_cast<ScResourceEntry*>(block);
  } else {
    rc = kScOutOfMemory;
  }
  // 2. Constant groups: model-4 streams n, Direct3D-9 streams n + 3 with
  // workspace groups 18-20 behind the first n.
  const bool model4 = majorModel(s) >= 4;
  // Sixteen constants share a group, rounded up. With 17 constants in use n is 2; a Direct3D 9
  // stream then allocates 5 groups, with workspace groups 18 to 20 landing at indices 2 to 4. A
  // model-4 stream with no constants has 0 groups and keeps a null pointer.
  const uint32_t n = (s->usedConstants + 15u) >> 4;
  const uint32_t groups = model4 ? n : n + 3;
  // Since set-up this pointer has aimed at the workspace's own array. Clearing it before the
  // allocation keeps the rollback in step 8 from handing workspace memory to scFreeMemory.
  s->constantGroups = nullptr;
  if (groups != 0) {
    if (scAllocMemory(groups * sizeof(ScConstantGroup), &block, o) == kScOk) {
      auto* g = static_cast<ScConstantGroup*>(block);
      std::memcpy(g, ws->constantGroups, n * sizeof(ScConstantGroup));
      if (!model4) std::memcpy(g + n, &ws->constantGroups[18], 3 * sizeof(ScConstantGroup));
      s->constantGroups = g;
    } else {
      rc = kScOutOfMemory;
    }
  }
  // 3, 4. The register maps.
  if (keepMapEntries(s, &s->inputMap.header, s->inputMap.entries, ws->inputEntries, kScInputMapEntries, true) != kScOk)
    rc = kScOutOfMemory;
  if (keepMapEntries(s, &s->outputMap.header, s->outputMap.entries, ws->outputEntries, kScOutputMapEntries, false) !=
      kScOk)
    rc = kScOutOfMemory;
  // 5, 6.
  copyMapsIntoResult(s);
  if (s->kind == kScKindPixel && (o->flags & 0x1) && s->result && scCheckPixelOutputs(s))
    s->result->pixelOutputCheck = 1;
  // 7.
  bool compacted = false;
  // Compaction runs only when all earlier steps succeeded. The compacted flag records whether the
  // two record pointers now refer to host memory or still to the workspace.
  if (rc == kScOk) {
    if (scCompactInputRecords(s) != kScOk) {
      rc = kScOutOfMemory;
    } else {
      compacted = true;
      if (scAllocMemory(sizeof ws->texCoordOutputs, &block, o) == kScOk) {
        std::memcpy(block, ws->texCoordOutputs, sizeof ws->texCoordOutputs);
        s->texCoordOutputs = static_cast<uint8_t*>(block);
      } else {
        rc = kScOutOfMemory;
      }
    }
  }
  // 8.
  if (rc == kScOutOfMemory) {
    scFreeMemory(reinterpret_cast<void**>(&s->resourceTable), o);
    scFreeMemory(reinterpret_cast<void**>(&s->constantGroups), o);
    scFreeMemory(reinterpret_cast<void**>(&s->texCoordOutputs), o);
    releaseMapEntries(s, &s->inputMap.header, s->inputMap.entries, kScInputMapEntries);
    releaseMapEntries(s, &s->outputMap.header, s->outputMap.entries, kScOutputMapEntries);
    if (s->result) std::memset(s->result->mapCopies, 0, sizeof s->result->mapCopies);
    // Without compaction these pointers still lead into the workspace, so they must not be freed
    // singly; they are only nulled below.
    if (compacted) {
      scFreeMemory(reinterpret_cast<void**>(&s->inputRecords), o);
      scFreeMemory(reinterpret_cast<void**>(&s->outputRecords), o);
    }
    s->inputRecords = s->outputRecords = nullptr;
    s->inputRecordCount = 0;
    s->outputRecordCount = 0;
  }
  return rc;
}

// The whole pass sequence from the parse to code output; 0 or the code
// that ends the compile.
int32_t runPasses(ScCompileInput* input, ScCompileState* s) {
  ScCompileOptions* o = s->options;
  ScWorkspace* ws = s->workspace;
  // Agrees with majorModel(s) >= 4 for these streams, because set-up gives every token with a high
  // half of 5 or less the version 0x400.
  const bool model4 = (input->tokens[0] >> 16) <= 5;  // the set-up saw the version token
  int32_t r;
  // The switches are read where they are tested: passes may clear bits in
  // the host's record on the way.
#define ZT_NEG(expr)           \
  do {                         \
    if ((r = (expr)) < 0) return r; \
  } while (0)
// The two macros match two return conventions. ZT_NEG passes a negative code on unchanged and lets
// positive values through, while ZT_NZ turns any nonzero value, positive ones too, into out of
// memory. Wrapping a pass that returns a positive count in ZT_NZ would end good compiles.
#define ZT_NZ(expr)                        \
  do {                                     \
    if ((expr) != 0) return kScOutOfMemory; \
  } while (0)
  // 7.
  ZT_NEG(majorModel(s) >= 4 ? scParseD3D10Tokens(o, s, input->tokens, input->tokenCount)
                                : scParseD3D9Tokens(o, s, input->tokens, input->tokenCount));
  // The search runs on the freshly parsed program, but the substitution waits until the machine
  // blocks exist. The result is kept here to decide then whether the substitution runs at all.
  const uint32_t specialConstants = (o->optionsA & 0x1000) && !vectorMode(s) ? scFindSpecialConstants(s) : 0;
  // 8-13.
  uint32_t functions = 0;
  ZT_NEG(scScanInstructions(o, s, &functions));
  ZT_NEG(scSplitFunctions(o, s, functions));
  if ((s->kind == kScKindVertex || s->kind == kScKindGeometry) && input->extraOutputEnable)
    scAppendExtraOutput(s, input->extraOutputValue);
  if (scBuildCallGraph(s) < 0) return kScOutOfMemory;
  if (scApplyStateVariant(s, o) < 0) return kScOutOfMemory;
  ZT_NEG(perFunction(s, scBuildBlocks));
  // 14.
  if (!vectorMode(s)) {
    if (o->optionsB & 0x10000000) ZT_NZ(scRewriteSqrtDiv(s));
    if (o->optionsA & 0x100) ZT_NZ(scRewriteTwoSourceOps(s));
    if (o->optionsA & 0x200) ZT_NZ(scRewriteDotProducts(s));
  }
  // 15-19.
  if (model4)
    ZT_NEG(scPrepareD3D10Program(o, s));
  else
    scRewritePredicateIf(s);
  scResetBlockLists(s);
  if (ws->flags & kScWsReserveOutputs) scReserveOutputSlots(s);
  ZT_NEG(scTranslateProgram(o, input, s));
  // Has to come before the tests of optionsA bit 0x4 and of the cross-block flag further down,
  // since it may clear both.
  scInitSpecialRegisterMap(s);
  // 20-31.
  if (o->optionsA & 0x2000) perFunction(s, literalsToConstants);
  ZT_NEG(scRewriteLoopHeaders(s));
  ZT_NEG(perFunction(s, machineBlocks));
  if (o->optionsB & 0x8000) scFuseCompareSelect(s);
  if (specialConstants) ZT_NEG(scSubstituteSpecialConstants(s));
  ZT_NEG(perFunction(s, scBuildBlockGraph));
  // Control-flow rewrites of the machine-level graph.
  if (o->optionsA & 0x1000000) ZT_NEG(scRewriteIfBlocks(s));
  if (s->kind == kScKindGeometry && (o->optionsB & 0x20)) ZT_NEG(scRewriteLoopEnds(s));
  if (o->optionsB & 0x200) ZT_NEG(scOptimiseGlobally(s));
  scRewriteInstructions(s, 0);
  ZT_NEG(perFunction(s, resolveSourceFlags));
  if (o->optionsA & 0x80) ZT_NEG(scPropagateCopies(s, nullptr));
  if (o->optionsC & 0x300) ZT_NEG(scRewriteDotProductModifiers(s));
  ZT_NEG(scRemoveRedundantMoves(s));
  if (o->optionsA & 0x4) ZT_NEG(scRewriteTempValues(s));
  // 32. Value-table round A.
  scSelectRegisterFile(s, 0);
  ZT_NEG(scResetValueTables(s));
  scBuildValueTable(s);
  scFreeFunctionTables(s);
  // The table is built a second time from rewound lists. resetValueLists leaves currentFile at 1,
  // which is why the round ends by selecting file 0 again.
  resetValueLists(s);
  ZT_NEG(scResetValueTables(s));
  scBuildValueTable(s);
  scFreeFunctionTables(s);
  scSelectRegisterFile(s, 0);
  // 33.
  if (o->optionsA & 0x200) scExpandDotProducts(s);
  if (o->optionsA & 0x40) ZT_NEG(perFunction(s, scEliminateRedundancyInBlocks));
  if (o->optionsA & 0x8) ZT_NEG(scEliminateRedundancyAcrossBlocks(s));
  // 34. Value-table round B.
  scSelectRegisterFile(s, 0);
  scReleaseValueLists(s);
  resetValueLists(s);
  scReleaseValueLists(s);
  // 35-38.
  if (o->optionsA & 0x800000) ZT_NEG(scReduceInductionVariables(s));
  if (o->optionsA & 0x10) ZT_NEG(scOptimiseValues(s));
  // When scOptimiseValues is switched off, the value table is built here just for
  // scMarkSpecialUnitValues, which must sit between the build and the release of the function
  // tables.
  if (!vectorMode(s) && !(o->optionsA & 0x10)) {
    scSelectRegisterFile(s, 0);
    ZT_NEG(scResetValueTables(s));
    scBuildValueTable(s);
    scMarkSpecialUnitValues(s);
    scFreeFunctionTables(s);
  }
  if (o->flags & 0x2) ZT_NEG(scDropUnusedComponents(s));
  if (o->optionsB & 0x10000) scFoldMultiplyAdd(s);
  scRewriteInstructions(s, 1);
  // 39-47.
  if (o->optionsA & 0x20) ZT_NEG(scCoalesceOutputRegisters(s));
  scSelectRegisterFile(s, 0);
  scReleaseValueLists(s);
  if (o->optionsA & 0x8000) ZT_NEG(scReassociateConstants(s));
  ZT_NEG(scRewriteInputOperands(s));
  if (!vectorMode(s) && !(ws->flags & kScWsMergeOff) && (o->optionsA & 0x800))
    ZT_NEG(perFunction(s, scMergeComponentOps));
  scResetBlockCounters(s);
  // Held in a local so that the conversion and the later rebuild of the blocks follow the same
  // decision, even if a pass in between changes the properties.
  const bool predicated = scPredicateBranchesSwitch != 0 && (ws->properties & kScPropFlowControl);
  if (predicated) ZT_NEG(scConvertBranchesToPredicates(s));
  if (ws->callMarker) ZT_NEG(scSummariseFunctions(s));
  ZT_NEG(perFunction(s, resolveSourceFlags));
  if (o->optionsC & 0x30300) ZT_NZ(scExpandFlaggedSourceOps(s));
  if (o->optionsC & 0x30300) ZT_NZ(scInsertResultCopies(s));
  // Branch conversion, function summaries and cross-block scheduling each call for fresh blocks
  // and a fresh graph. The old function links are reset first, so that the rebuild starts without
  // them.
  if (predicated || ws->callMarker || crossBlocks(s)) {
    scResetFunctionLinks(s);
    perFunction(s, blocksAndGraph);
  }
  if (o->optionsA & 0x40000) ZT_NEG(scCollapseBlockRanges(s));
  // 48-52.
  ZT_NZ(scSplitIndexedSources(s));
  if (o->optionsC & 0x3030000) ZT_NZ(scSplitIndexedSourcesCompat(s));
  ZT_NZ(scSplitIndexedSourcesAlu(s));
  ZT_NEG(scAssignRegisters(s));
  scBindColorInput(s);
  scSimplifyJumps(s);
  // 53-55.
  ZT_NEG(perFunction(s, schedule));
  ZT_NEG(scBindRegistersFirst(s));
  int32_t second;
  if ((second = scBindRegistersSecond(s)) < 0) return second;
  // A result of 1 asks for another round of scheduling and binding, which is granted once and only
  // outside cross-block mode. The repeat calls scScheduleFunction directly, the same choice
  // schedule() would make here. Its second binding is checked for failure only, so another 1 does
  // not loop.
  if (second == 1 && !crossBlocks(s)) {
    ZT_NEG(scPrepareReschedule(s));
    ZT_NEG(perFunction(s, scScheduleFunction));
    ZT_NEG(scBindRegistersFirst(s));
    if (scBindRegistersSecond(s) < 0) return kScOutOfMemory;
  }
  // 56-60.
  perFunction(s, scMarkHazardWindow);
  // Counted after the last binding round. outputStage later sizes the constant groups from this
  // number, so a pass that adds constants after this point would have them cut off.
  s->usedConstants = static_cast<uint16_t>(scCountUsedConstants(s));
  ZT_NZ(scLayoutInstructionGroups(s));
  noteScratchSlots(s);
  if (o->optionsA & 0x200000) scMarkCallTargets(s);
  ZT_NEG(scEncodeInstructions(o, s));
  scMarkFirstOutputEntry(s);
  scFindOutputRegisters(s);
  ZT_NEG(scEmitCode(s));
#undef ZT_NEG
#undef ZT_NZ
  // 61.
  return outputStage(s);
}

// Nothing that refers into the workspace survives a failed compile, and
// no code: the words and branch table of a compile that failed after
// encoding go back to the host.
void failureExit(ScCompileState* s) {
  // scFreeMemory takes the address of a void pointer, hence the local copy; the field itself is
  // then cleared by hand along with its size.
  if (s->result && s->result->code) {
    void* code = s->result->code;
    scFreeMemory(&code, s->options);
    s->result->code = nullptr;
    s->result->codeBytes = 0;
  }
  if (s->encode.relocations) {
    void* table = s->encode.relocations;
    scFreeMemory(&table, s->options);
    s->encode.relocations = nullptr;
    s->encode.relocationCount = s->encode.relocationCapacity = 0;
  }
  // These pointers are dropped without being freed. Before the output stage they refer to the
  // workspace, which scFinishCompile releases next, and a failed output stage has already released
  // its own allocations. Emptying both maps also means that the usage summaries made right after
  // this see no entries.
  s->resourceTable = nullptr;
  s->constantGroups = nullptr;
  s->inputMap.header.presence = 0;
  s->outputMap.header.presence = 0;
  std::memset(s->inputMap.entries, 0, sizeof s->inputMap.entries);
  std::memset(s->outputMap.entries, 0, sizeof s->outputMap.entries);
  s->outputRecords = nullptr;
  s->outputRecordCount = 0;
  s->inputRecords = nullptr;
  s->inputRecordCount = 0;
  s->texCoordOutputs = nullptr;
}

}  // namespace

// A missing pool or a pool without a first page gives null, which keepMapEntries reports as out of
// memory. The pool's lock is optional and is held only around the allocation.
void* scTakeMapItem(BlockPool* pool) {
  if (!pool || !pool->firstPage) return nullptr;
  if (pool->lock) EnterCriticalSection(pool->lock);
  void* item = pool->firstPage->itemSize > kBlockPoolMaxBitmapItem ? osBlockPoolAllocList(pool->firstPage)
                                                                    : osBlockPoolAllocBitmap(pool->firstPage);
  if (pool->lock) LeaveCriticalSection(pool->lock);
  return item;
}

// The item must come from scTakeMapItem on the same pool. The choice between list and bitmap is
// repeated from the item size of the first page, so both functions have to keep the same
// threshold. Unlike the taking side, this one needs a valid pool with a first page.
void scReturnMapItem(BlockPool* pool, void* item) {
  if (pool->lock) EnterCriticalSection(pool->lock);
  if (pool->firstPage->itemSize > kBlockPoolMaxBitmapItem)
    osBlockPoolFreeList(item, pool->firstPage);
  else
    osBlockPoolFreeBitmap(item, pool->firstPage);
  if (pool->lock) LeaveCriticalSection(pool->lock);
}

// Divides 512 by the component count rounded up to a multiple of 8. A count of 17 becomes 24 and
// gives 21; 16 or fewer gives the cap of 32, equal to 512 / 16. Counts above 512 give 0.
uint8_t scRegisterShare(uint32_t tempComponents) {
  if (tempComponents <= 16) return 32;
  return static_cast<uint8_t>(512 / ((tempComponents + 7) & ~7u));
}

int32_t scSetUpCompile(ScCompileInput* input, ScCompileState* state) {
  // 1. A cleared state but for the caller's words.
  uint32_t saved[kScCallerWords];
  // The memset wipes the whole state, so the caller's words are parked on the stack and put back.
  // Anything else a caller stored in the state beforehand is lost.
  std::memcpy(saved, state->callerWords, sizeof saved);
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->callerWords, saved, sizeof saved);
  state->result = input->result;
  ScCompileOptions* o = input->options;
  // Only the known switches survive, in the host's record too.
  o->optionsA &= kScOptionsAKnown;
  o->optionsB &= kScOptionsBKnown;
  // 2. The format, kind and version; a stream without its version token is
  // refused before anything is read.
  if (input->tokenCount == 0) return kScInvalidArgument;
  // A high half of 0 to 5 indexes kModel4Kinds, so 1 means a vertex shader and the version is made
  // up as that kind with 0x400. Any larger value is itself the kind, and the token is kept whole
  // as the version.
  const uint32_t high = input->tokens[0] >> 16;
  if (high <= 5) {
    state->kind = kModel4Kinds[high];
    state->version = state->kind << 16 | 0x400;
  } else {
    state->kind = high;
    state->version = input->tokens[0];
  }
  state->options = o;
  // 3-6.
  if (scAllocCompileArena(input->tokens, input->tokenCount, state) != kScOk) return kScOutOfMemory;
  // scInitCompileState, called next, keeps only the bits 0x21 of modeFlags, so a mode bit set here
  // lasts only if it lies within that mask.
  if (state->kind == kScKindGeometry) state->modeFlags |= kScModeVector;
  if (const int32_t rc = scInitCompileState(state, o); rc < 0) return rc;
  state->workspace->bindingCount = 0;
  state->workspace->model4Geometry = high <= 5 && state->kind == kScKindGeometry;
  return kScOk;
}

int32_t scFinishCompile(ScCompileInput* input, ScCompileState* state, int32_t rc) {
  if (rc < 0) failureExit(state);
  if (input->inputUsage) scSummarizeMapUsages(&state->inputMap.header, state->inputMap.entries, input->inputUsage);
  if (input->outputUsage)
    scSummarizeMapUsages(&state->outputMap.header, state->outputMap.entries, input->outputUsage);
  // The workspace goes first because it is returned through the state's arena, which is destroyed
  // below. The options come from the input since state->options is still null when set-up refuses
  // an empty stream.
  if (state->workspace) scFreeCompileState(input->options, state);
  state->registerShare = scRegisterShare(state->tempComponents);
  if (state->arena) {
    osRangeRingDestroy(state->arena);
    state->arena = nullptr;
  }
  return rc;
}

// The result of the first failing stage is what the caller gets, as scFinishCompile returns rc
// unchanged. When set-up fails, no pass runs.
int32_t scCompileShader(ScCompileInput* input, ScCompileState* state) {
  int32_t rc = scSetUpCompile(input, state);
  if (rc >= 0) rc = runPasses(input, state);
  return scFinishCompile(input, state, rc);
}

int32_t scInitCompileState(ScCompileState* s, ScCompileOptions* o) {
  // 1.
  if (o->programOrigin == 13) {
    o->optionsA |= 0x8000000;
    // The cleared mask contains bit 0x4000000, the one step 13 tests, so set-up leaves cross-block
    // mode off for this origin. The change is made in the host's record.
    o->optionsB &= ~0x6000000u;
  }
  if (o->chipType == 0x40000) o->optionsB &= ~0x40u;
  o->lastWord = 0;
  // 2, 3.
  if (scAllocWorkspace(s) != kScOk) return kScOutOfMemory;
  ScWorkspace* ws = s->workspace;
  scInitChunkList(16, &ws->smallItems, 256);
  ws->clearedWords[0] = ws->clearedWords[1] = 0;
  ws->clearedHalf = 0;
  // 4. The register maps over the workspace's entries.
  s->inputMap.header.entryCount = kScInputMapEntries;
  // Sets one bit per entry, so every entry counts as present while the passes run. keepMapEntries
  // later rebuilds the mask from the entries really used.
  s->inputMap.header.presence = (uint64_t{1} << kScInputMapEntries) - 1;
  s->inputMap.header.positionEntry = kNoEntry;
  for (uint32_t i = 0; i < kScInputMapEntries; ++i) {
    s->inputMap.entries[i] = &ws->inputEntries[i];
    clearMapComponents(&ws->inputEntries[i], true);
  }
  s->outputMap.header.entryCount = kScOutputMapEntries;
  s->outputMap.header.presence = (uint64_t{1} << kScOutputMapEntries) - 1;
  s->outputMap.header.positionEntry = kNoEntry;
  for (uint32_t i = 0; i < kScOutputMapEntries; ++i) {
    s->outputMap.entries[i] = &ws->outputEntries[i];
    clearMapComponents(&ws->outputEntries[i], false);
  }
  // 5.
  s->outputRecords = ws->outputRecords[0];
  s->outputRecordCount = 0;
  for (auto& record : ws->outputRecords) std::memset(record, 0, 8);
  s->inputRecords = reinterpret_cast<uint8_t*>(ws->sampleRecords);
  s->inputRecordCount = 0;
  // 6. Swizzle slots of the vector form: the identity entry in each table.
  if (s->kind == kScKindGeometry) {
    void* block = nullptr;
    if (scAllocMemory(sizeof(ScSwizzleSlots), &block, o) != kScOk) return kScOutOfMemory;
    s->swizzleSlots = static_cast<ScSwizzleSlots*>(block);
    std::memset(block, 0, sizeof(ScSwizzleSlots));
    // Each position table starts with selectors 0, 1, 2, 3 in slot 0 and a use count of 1, so the
    // unswizzled form already has an entry.
    for (ScSwizzleTable& t : s->swizzleSlots->position) {
      for (uint8_t c = 0; c < 4; ++c) t.selectors[0][c] = c;
      t.useCounts[0] = 1;
      t.entryCount = 1;
    }
  }
  // 7.
  s->constantGroups = ws->constantGroups;
  for (ScConstantGroup& g : ws->constantGroups) {
    g.allocatedMask = g.definedMask = g.deferredMask = g.reserved = 0;
    g.flags &= ~0x10000u;
  }
  s->tempComponents = 0;
  // 8.
  std::memset(s->indexArrayA, 0xFF, sizeof s->indexArrayA);
  std::memset(s->indexArrayB, 0xFF, sizeof s->indexArrayB);
  std::memset(s->indexArrayC, 0xFF, sizeof s->indexArrayC);
  std::memset(ws->indexArray, 0xFF, sizeof ws->indexArray);
  for (auto& binding : ws->bindings) binding[0] = binding[1] = binding[2] = 0;
  s->resourceCount = 0;
  std::memset(s->byteCounters, 0, sizeof s->byteCounters);
  s->counter16 = 0;
  std::memset(s->samplerSets, 0, sizeof s->samplerSets);
  // 9. Constant-buffer records: 17 for model 4 and above, else 4.
  const uint32_t buffers = majorModel(s) >= 4 ? 17 : 4;
  void* block = nullptr;
  if (scAllocMemory(buffers * sizeof(ScConstantBufferRecord), &block, o) != kScOk) return kScOutOfMemory;
  s->constantBuffers = static_cast<ScConstantBufferRecord*>(block);
  for (uint32_t i = 0; i < buffers; ++i) {
    ScConstantBufferRecord& c = s->constantBuffers[i];
    c.flags &= ~0x19u;
    c.bindingCount = 0;
    c.words[0] = c.words[1] = c.words[2] = 0;
    c.partCount = 0;
  }
  // 10.
  std::memset(ws->texCoordWords, 0, sizeof ws->texCoordWords);
  s->resourceTable = ws->resourceTable;
  for (ScResourceEntry& e : ws->resourceTable) e.words[1] = e.words[2] = 0xFFFF;
  for (ScSamplerEntry& e : s->samplers) e.slot = 0xFF;
  // 11. The three growable tables, 16 records each.
  for (uint32_t t = 0; t < 3; ++t) {
    // A failure part-way gives back the tables already made: if table 2 fails, tables 0 and 1 are
    // released before the return.
    if (scAllocMemory(kScGrowTableStep * kScGrowTableItemSizes[t], &ws->tables[t].items, o) != kScOk) {
      for (uint32_t made = 0; made < t; ++made) scFreeMemory(&ws->tables[made].items, o);
      return kScOutOfMemory;
    }
    ws->tables[t].capacity = kScGrowTableStep;
    ws->tables[t].count = 0;
  }
  // 12. Counters and flags.
  std::memset(s->clearedBlock, 0, sizeof s->clearedBlock);
  std::memset(ws->valueListHeads, 0, sizeof ws->valueListHeads);
  ws->spillHighWater = 0;
  ws->arrayRegisterBudget = kScArrayRegisterBudget;
  ws->nextArraySlot = 0;
  ws->arrayTempBase = 0;
  s->texCoordOutputs = nullptr;
  ws->tempNumber = kScTempNumberStart;
  ws->labelNumber = kScLabelNumberStart;
  ws->registerCounters[0] = 0x148F;
  ws->registerCounters[1] = 0x83F;
  ws->registerCounters[2] = 0x5A00;
  ws->counter4 = 0;
  ws->callMarker = 0;
  ws->blockCollapse = 1;
  s->dataflowProblems = kScDataflowProblemTable;
  ws->flags &= ~kScWsRaisedFlags;
  // Drops the low four property bits and keeps the high four.
  ws->properties &= 0xF0;
  ws->lastValueMarker = -1;
  ws->schedulerModes[0] = ws->schedulerModes[1] = ws->schedulerModes[2] = 0;
  ws->issueLimit = 28;
  // 13.
  if (s->kind != kScKindGeometry && (o->optionsB & 0x4000000))
    ws->flags |= kScWsCrossBlocks;
  else
    ws->flags &= ~kScWsCrossBlocks;
  // 14.
  s->modeFlags &= 0x21;
  std::memset(s->stateWords, 0, sizeof s->stateWords);
  s->inputMultiplier = 1;
  s->endCodeIndex = -1;
  s->encode.endJump = -1;
  s->encode.firstEndJump = kScNoFirstEndJump;
  return kScOk;
}

void scFreeCompileState(ScCompileOptions* o, ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  if (!ws) return;
  // File 0 has its value lists released before the loop, which is why the loop skips that step for
  // file 0. In each file the lists go before the pools that hold their items.
  scSelectRegisterFile(s, 0);
  scReleaseValueLists(s);
  for (uint32_t file = 0; file < 4; ++file) {
    scSelectRegisterFile(s, file);
    if (file > 0) scReleaseValueLists(s);
    for (ScPool& pool : ws->valuePools[file]) scPoolFree(&pool, s);
  }
  scFreeChunkChain(s, &ws->smallItems);
  scFreeOptimiserTables(s);
  scFreeFlowStorage(s);
  if (s->functions) {
    // Each function's block array hangs off the function table, so it has to be freed before the
    // table itself.
    for (uint32_t f = 0; f < s->functionCount; ++f) scFreeMemory(reinterpret_cast<void**>(&s->functions[f].blocks), o);
    scFreeMemory(reinterpret_cast<void**>(&s->functions), o);
  }
  for (ScGrowTable& t : ws->tables) scFreeMemory(&t.items, o);
  scFreeMemory(reinterpret_cast<void**>(&ws->callEdges), o);
  scFreeMemory(reinterpret_cast<void**>(&ws->callMatrix), o);
  for (void*& b : ws->hostBlocks) scFreeMemory(&b, o);
  scPoolFree(&s->instrPool, s);
  scPoolFree(&s->machinePool, s);
  // The workspace is released last, because every step above still reads through ws. Clearing the
  // pointer makes a second call return at once.
  scArenaFree(s, ws);
  s->workspace = nullptr;
}

// Picks the scheduler settings from three property bits. By default all modes are 0 and the issue
// limit is 28. Only a long stream with many scanned items changes that: the limit drops to 1, and
// without flow control all three modes become 1. With flow control mode 0 stays 0 and cross-block
// mode is switched off instead.
void scInitSpecialRegisterMap(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  const uint8_t p = ws->properties;
  for (uint32_t& m : ws->schedulerModes) m = 0;
  ws->issueLimit = 28;
  const bool flow = p & kScPropFlowControl, longStream = p & kScPropLongStream, many = p & kScPropManyScanned;
  if (!flow && longStream && many) {
    for (uint32_t& m : ws->schedulerModes) m = 1;
    ws->issueLimit = 1;
  }
  if (flow && longStream && many) {
    ws->schedulerModes[1] = ws->schedulerModes[2] = 1;
    ws->issueLimit = 1;
    ws->flags &= ~kScWsCrossBlocks;
  }
  // Mode 0 is set only in the case without flow control. Clearing bit 0x4 in the host's record
  // makes runPasses skip scRewriteTempValues.
  if (ws->schedulerModes[0] != 0) s->options->optionsA &= ~0x4u;
}

uint32_t scIsMapEntryUsed(const ScCompileState* s, uint32_t entry) {
  if (entry >= kScInputMapEntries) return 0;
  // A position entry left at kNoEntry can't match, since entries beyond the map have been turned
  // away above.
  if (entry == s->inputMap.header.positionEntry) return 1;
  const ScMapEntry* e = s->inputMap.entries[entry];
  // An empty map slot falls back to the workspace's own entry, so the answer doesn't depend on
  // whether the map pointer has been cleared yet.
  if (!e && s->workspace) e = &s->workspace->inputEntries[entry];
  if (!e) return 0;
  // One component is enough. The mask 0x37 leaves out bit 3, so a component whose needed value is
  // just 0x08 doesn't count unless its usage is 27 or its index1 has been set.
  for (const ScMapComponent& c : e->component)
    if ((c.needed & 0x37) || c.usage == 27 || c.index1 != -1) return 1;
  return 0;
}

}  // namespace zticd
