// The shader compiler's entry point and the records that cross its
// boundary: the request (ScCompileInput), the host's options
// (ScCompileOptions), the caller-owned per-shader state (ScCompileState)
// with its workspace, and the result (ScCompiledShader).
#pragma once

#include <cstdint>

#include "cil/cil_resource.h"
#include "compiler/ir/sc_ir.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/patch/sc_patch_records.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

struct BlockPool;
struct RangeRing;

// The machine code of up to 16 equal samples that share one pixel sample
// input record: the count, the sample-form instruction as the record was
// built from it, each sample's first instruction and its sample instruction.
struct ScInputSampleList {
  uint32_t count;
  uint32_t pad0;
  ScInstr instr;
  ScMachineInstr* first[16];
  ScMachineInstr* sample[16];
};
static_assert(sizeof(ScInputSampleList) == 8 + sizeof(ScInstr) + 256);

// Option switches the compiler knows; the rest are cleared at every compile.
constexpr uint32_t kScOptionsAKnown = 0x32DE2FFE;
constexpr uint32_t kScOptionsBKnown = 0x37FEDB44;

// Options flag: the attribute outputs (colours) of Direct3D-9 vertex
// programs keep the values written to them, also where a token asks for
// saturation; without it they always saturate.
constexpr uint8_t kScOptionKeepAttributeOutputs = 0x80;

struct ScCompileOptions {
  uint32_t hostKind;              // 8: translation applies the vertex set-up list
  uint32_t chipType;
  uint32_t pixelFloatConstants;
  uint32_t pixelBoolConstants;
  uint32_t pixelIntConstants;
  uint32_t vertexFloatConstants;
  uint32_t vertexBoolConstants;
  uint32_t vertexIntConstants;
  uint32_t geometryFloatConstants;
  uint32_t stateVariant;          // 0 off
  uint8_t flags;                  // bit 0 check pixel colour outputs, bit 1 drop unread components,
                                  // bit 7 (kScOptionKeepAttributeOutputs) attribute outputs unsaturated
  uint8_t pad0[7];
  ScAllocateFn allocate;
  ScFreeFn free;
  ScResizeFn resize;
  uint32_t optionsA;
  uint32_t optionsB;
  uint32_t programOrigin;
  uint32_t optionsC;
  BlockPool* registerMapPool;     // the pool of the result's map entries, with its lock
  uint32_t lastWord;              // cleared by initialisation
  uint32_t addressRounding;
  // The coordinate sequence before samples: set when the units' state
  // constants are added directly, else the bank they are read from.
  uint32_t unitStateSwitch;
  uint32_t unitStateBank;
};
static_assert(sizeof(ScCompileOptions) == 112);

struct ScCompiledShader;
struct ScDataflowProblem;
struct ScLinkedRecords;

// The longest variant key (pixel programs) and the longest variant block of
// state words (pixel programs).
constexpr uint32_t kScVariantKeyWords = 37;
constexpr uint32_t kScVariantStateWords = 19;

struct ScCompileInput {
  ScCompileOptions* options;
  const uint32_t* tokens;
  uint32_t callerWords[2];
  uint32_t extraOutputEnable;
  uint32_t extraOutputValue;
  ScCompiledShader* result;
  uint32_t callerWord;
  uint32_t tokenCount;            // tokens the stream holds: nothing past them is read
  uint16_t* inputUsage;           // two words, may be null
  uint16_t* outputUsage;
  void* vertexSetupList;
};
static_assert(sizeof(ScCompileInput) == 72);

// ---- register maps ----
struct ScMapComponent {
  uint16_t flags;       // bit 0 used, bit 5 search marker, bits 10-15 usage index
  uint16_t needed;      // bits 0x37 mark a pixel input as needed
  uint32_t usage;       // 56 none
  int16_t index0;
  int16_t index1;
  int32_t link;         // output map
};
static_assert(sizeof(ScMapComponent) == 16);
struct ScMapEntry {
  ScMapComponent component[4];
};
static_assert(sizeof(ScMapEntry) == 64);

constexpr uint32_t kScInputMapEntries = 49;
constexpr uint32_t kScOutputMapEntries = 32;
constexpr uint32_t kScUsageNone = 56;
constexpr uint16_t kScComponentUsed = 0x1;

struct ScRegisterMapHeader {
  uint16_t componentCount;
  uint16_t roundedComponentCount;
  uint8_t entryCount;
  uint8_t zero;
  uint16_t pad0;
  uint64_t presence;
  uint32_t positionEntry;   // the pixel position entry
  uint32_t outputFields[3];
};
static_assert(sizeof(ScRegisterMapHeader) == 32);
struct ScInputMap {
  ScRegisterMapHeader header;
  ScMapEntry* entries[kScInputMapEntries];
};
static_assert(sizeof(ScInputMap) == 424);
struct ScOutputMap {
  ScRegisterMapHeader header;
  ScMapEntry* entries[kScOutputMapEntries];
};
static_assert(sizeof(ScOutputMap) == 288);

// ---- workspace ----
// 16 constant registers: slot bit 4 x register + component of each mask.
struct ScConstantGroup {
  uint64_t allocatedMask;   // slots taken
  uint64_t definedMask;     // slots that hold a known value
  uint64_t deferredMask;    // slots whose value is computed at draw time
  uint64_t reserved;
  uint32_t flags;           // bit 16 the group is read
  uint32_t words[3];
  uint32_t values[64];      // the value of each slot
};
static_assert(sizeof(ScConstantGroup) == 304);
constexpr uint32_t kScConstantGroups = 16;
constexpr uint32_t kScWorkspaceConstantGroups = 23;

struct ScResourceEntry {
  uint16_t words[5];
};
static_assert(sizeof(ScResourceEntry) == 10);
constexpr uint32_t kScResourceEntries = 129;

struct ScConstantBufferRecord {
  uint32_t flags;        // bit 0 used, bit 1 based (its registers follow on from its base), bits 3, 4
  uint16_t bindingCount; // its size in registers
  uint16_t baseRegister;
  uint32_t words[3];
  // Parts of the buffer placed in the constant file separately: the count,
  // and per part its first constant register and the buffer register it
  // starts at.
  uint16_t partCount;
  uint16_t reserved;
  uint16_t partBase[16];
  uint16_t partFirst[16];
};
static_assert(sizeof(ScConstantBufferRecord) == 88);
constexpr uint32_t kScConstantBufferParts = 16;

constexpr uint32_t kScOutputRecordBytes = 896;
constexpr uint32_t kScWorkspaceOutputRecords = 16;
constexpr uint32_t kScInputRecordsOffset = 0x3800;
constexpr uint32_t kScInputRecordBytes = 64;
constexpr uint32_t kScWorkspaceInputRecords = 16;

// One entry of guard combination's cache: the scratch predicate that
// combines the guard slots of slot mask `slotMask` (in slot order).
struct ScGuardCacheEntry {
  uint32_t valid;
  uint32_t combined;        // the scratch predicate's register code
  uint32_t negate;          // the combined guard is read negated
  uint32_t slotMask;        // bit k: guard slot k took part
  uint32_t pairs[3][2];     // register, negate word of each slot
};
static_assert(sizeof(ScGuardCacheEntry) == 40);
constexpr uint32_t kScGuardCacheEntries = 8;

// Workspace flags.
constexpr uint32_t kScWsBlockEmptied = 0x2;
constexpr uint32_t kScWsMergeOff = 0x8;          // also: high register pressure
constexpr uint32_t kScWsCrossBlocks = 0x800;
constexpr uint32_t kScWsReserveOutputs = 0x2000;
constexpr uint32_t kScWsBufferSecondIndexZero = 0x20;  // a constant-buffer operand's second index is 0
constexpr uint32_t kScWsRaisedFlags = 0x37ED;   // cleared at initialisation
// Property byte.
constexpr uint8_t kScPropFlowControl = 0x1;
constexpr uint8_t kScPropLongStream = 0x2;
constexpr uint8_t kScPropManyScanned = 0x4;       // more than 150 sample instructions
constexpr uint8_t kScPropSingleTex = 0x8;         // three instructions, one of them TEX
constexpr uint8_t kScPropBranches = 0x10;         // a call or conditional branch, outside geometry programs

// One open IF of the flow-control lowering: its conditional jump and the
// jump of its ELSE (none until ELSE).
struct ScIfRecord {
  ScMachineInstr* jump;
  ScMachineInstr* elseJump;
};
static_assert(sizeof(ScIfRecord) == 16);

// One open LOOP or REP: its loop-begin jump, the integer constant that
// counts it, the register whose y component counts the iterations (the
// loop register of LOOP, a temporary of REP) and the jumps that leave or
// continue it. Until the loop closes, each break's break target and each
// continue's link target name the one recorded before it.
struct ScLoopRecord {
  ScMachineInstr* begin;
  uint32_t constant;
  uint32_t counterType;
  uint32_t counterNumber;
  uint32_t constantType;            // 7 an integer constant, 49 the compiler's integer file
  ScMachineInstr* breaks;
  ScMachineInstr* continues;
};
static_assert(sizeof(ScLoopRecord) == 40);
// One open SWITCH: the next CASE's pending compare jump (each one's break
// target names the next until its CASE is reached), the jump to the
// default, the chain of BREAKs that leave it (through their break
// targets), the last CASE jump, and the loop level it opened at.
struct ScSwitchRecord {
  ScMachineInstr* nextCase;
  ScMachineInstr* defaultJump;
  ScMachineInstr* breaks;
  ScMachineInstr* lastCase;
  uint32_t loopDepth;
  uint32_t hasDefault;
};
static_assert(sizeof(ScSwitchRecord) == 40);
// Integer and boolean constants: boolean register r at entry r, integer
// register r at 16 + r, the compiler's integer file at 33 + r.
constexpr uint32_t kScIntConstantEntries = 49;
constexpr uint32_t kScLoopBaseFunctions = 32;  // functions that can hold a loop base

// What the model-4 parse keeps for the passes after it: the immediate
// constant buffer's data (inside the token stream) and its number of
// four-component entries, and the input registers that open an index range.
constexpr uint32_t kScInputIndexRanges = 32;
constexpr uint32_t kScSharedMemoryBlocks = 8;
struct ScModel4Parse {
  const uint32_t* immediateBuffer;
  uint32_t immediateEntries;
  uint32_t inputRangeCount;
  uint32_t inputRanges[kScInputIndexRanges];
  uint32_t threadGroup[3];                           // DCL_THREAD_GROUP: threads in x, y and z
  uint32_t usedViews;                                // structured views a program reads or writes (bit per view)
  uint32_t sharedMemory[kScSharedMemoryBlocks][2];   // per shared-memory register: structure stride, count
};
static_assert(sizeof(ScModel4Parse) == 144 + 16 + 8 * kScSharedMemoryBlocks);

struct ScWorkspace {
  uint8_t outputRecords[kScWorkspaceOutputRecords][kScOutputRecordBytes];
  uint8_t inputRecords[kScWorkspaceInputRecords][kScInputRecordBytes];
  ScMapEntry inputEntries[kScInputMapEntries];
  ScMapEntry outputEntries[kScOutputMapEntries];
  ScConstantGroup constantGroups[kScWorkspaceConstantGroups];
  ScResourceEntry resourceTable[kScResourceEntries];
  uint16_t pad0;
  int32_t indexArray[16];
  uint32_t bindings[64][4];
  uint32_t bindingCount;            // the register-binding table count
  uint32_t model4Geometry;
  uint32_t bindingTableFlag;
  uint32_t clearedWords[2];
  uint16_t clearedHalf;
  uint8_t properties;
  uint8_t fusedLoopFlags;           // bit 0: a loop begin carries its exit test
  uint32_t flags;
  ScChunkTable smallItems;          // 16-byte items
  ScGrowTable tables[3];            // indexable arrays, second, third
  ScCallEdge* callEdges;
  uint32_t callEdgeCount;
  uint32_t callEdgeCapacity;
  uint32_t tempNumber;
  uint32_t labelNumber;
  uint32_t registerCounters[3];
  uint32_t counter4;
  uint32_t callMarker;
  uint32_t blockCollapse;
  int32_t lastValueMarker;
  uint32_t schedulerModes[4];
  uint32_t issueLimit;
  uint32_t texCoordWords[17];
  uint8_t texCoordOutputs[8][2];
  ScPool valuePools[4][3];          // per register file, three item kinds
  ScPool* machinePool;
  void* valueListHeads[3];
  uint32_t currentFile;
  uint32_t minRecursiveDepth;       // smallest call depth of a recursive function, -1 none
  void* hostBlocks[4];              // table blocks that passes hang here
  uint32_t declaredTemps;           // the program's declared temporary count
  uint32_t ifDepth;                 // open IF levels of the flow-control lowering (at most 64)
  uint32_t loopDepth;               // open LOOP and REP levels (at most 64)
  uint32_t switchDepth;             // open SWITCH levels (at most 64)
  ScIfRecord ifStack[64];           // the open IF levels, innermost at ifDepth - 1
  ScLoopRecord loopStack[64];       // the open LOOP and REP levels, innermost at loopDepth - 1
  uint32_t currentFunction;         // the function the last LABEL opened (0 the main program)
  uint32_t constantKinds;           // bit 0 integer constants defined, bit 1 boolean constants defined
  // The float-constant register + 1 that holds each integer or boolean
  // constant (0: none yet), and the values DEFI and DEFB gave them.
  uint32_t intConstantMap[kScIntConstantEntries];
  uint32_t intConstantDefined[kScIntConstantEntries];
  uint32_t intConstantValues[kScIntConstantEntries][4];
  ScSwitchRecord switchStack[64];   // the open SWITCH levels, innermost at switchDepth - 1
  uint32_t addressTemp;             // the last of the relative-address temporaries 5248-5263 used
  uint32_t fusedLoopWord;           // 1: a scalar-form loop begin carries its exit test
  // The program scan and the function split.
  uint32_t relativeArrays;          // bit n: indexable array n is addressed relatively
  uint32_t relativeBuffers[17];     // 1: that constant buffer (or the constant file) is read relatively
  uint32_t pressureEstimate;        // the register-pressure estimate
  uint32_t spareRegisters;          // model 4: registers the estimate leaves
  uint32_t functionCapacity;        // function records allocated by the split
  uint32_t abandonedChains;         // texture reads whose coordinate chain the state variant gave up
  uint32_t* callMatrix;             // function x function bits, a row per function
  uint32_t variantComponents[64];   // 16 x 4 output-component words of the state variant
  // The final layout.
  uint32_t saveSlots;               // save slots handed out for the index register
  uint32_t arraySlots;              // the compile's array-slot count
  ScMachineInstr* saveRecords;      // the save and restore records, through resourceChain
  ScMachineInstr* arrayRecords;     // the array-access records (indexed reads and writes)
  uint32_t loopEndPadding;          // 1: loop ends get their padding
  uint32_t saveSlotsEnabled;        // 1: the index register is saved around its overwriting
  ScMachineInstr* mapIndexAccesses;   // indexed accesses to the register maps
  ScMachineInstr* arrayIndexAccesses; // indexed accesses to arrays
  ScRegFileState regFiles[kScRegisterFiles];  // the value tables of the four register files
  ScRegFileState* currentTables;    // those of the current file
  uint32_t groupCounter;            // the next group number of grouped values
  uint32_t renameCounter;           // fresh general registers the value renaming gave out
  ScOutputCopyTable* outputCopies;  // the constant-slot pass's output copies, or null
  ScOverwrite* overwriteRecords;    // the reaching-definition walk's records of one block
  uint32_t overwriteCount;
  uint32_t overwriteCapacity;
  // Loop bases: 1 + the base of each function that used the loop register
  // (0: none yet), and the bases taken so far.
  uint32_t loopBaseOf[kScLoopBaseFunctions];
  uint32_t loopBaseCount;
  uint32_t dynamicFlow;             // the program has flow whose path depends on values
  // Guard combination: the current block's cache (filled in rotation) and
  // the last scratch predicate handed out (2048-2111, 0 before the first).
  ScGuardCacheEntry guardCache[kScGuardCacheEntries];
  uint32_t guardCacheNext;
  uint32_t scratchPredicate;
  // The pixel sample input records (68 bytes each) and their sample lists.
  uint32_t sampleRecords[64][17];
  ScInputSampleList sampleLists[64];
  // The source operands of the pending TEXM3x2PAD and TEXM3x3PAD.
  ScOperand padList[2];
  uint32_t padCount;
  // Spill repair in register mode: the first spare code it left unused
  // (0 when it did not run in that mode).
  uint32_t spillHighWater;
  // The model-4 parse.
  ScModel4Parse model4;
  // Indexable arrays: the array registers still to give out in the array
  // space, its next slot number, and the next temporary of the arrays
  // kept in the temporary file.
  uint32_t arrayRegisterBudget;
  uint32_t nextArraySlot;
  uint32_t arrayTempBase;
  uint32_t renameCounterKind1;      // fresh kind-1 registers the value renaming gave out
  uint32_t reloadCodesGiven;        // predicate reload codes the spill code gave out
  uint32_t padEnd;
};
static_assert(sizeof(ScWorkspace) == 25920 + 23 * (304 - 48) + 2560 + 8 + 8 * kScIntConstantEntries +
                                         16 * kScIntConstantEntries + 2560 + 8 + 400 + 4 * sizeof(ScRegFileState) + 40 +
                                         4 * kScLoopBaseFunctions + 8 +
                                         kScGuardCacheEntries * sizeof(ScGuardCacheEntry) + 8 + 64 * 68 +
                                         64 * sizeof(ScInputSampleList) + 2 * sizeof(ScOperand) + 8 +
                                         sizeof(ScModel4Parse) + 24);
constexpr uint32_t kScMaxNesting = 64;
// Array registers of the indexable-array space a compile may give out.
constexpr uint32_t kScArrayRegisterBudget = 64;

// Swizzle-slot tables of the vector form, one per source position.
struct ScSwizzleTable {
  uint8_t selectors[16][4];
  uint32_t useCounts[16];
  uint32_t entryCount;
};
static_assert(sizeof(ScSwizzleTable) == 132);
struct ScSwizzleSlots {
  ScSwizzleTable position[3];
};

struct ScSamplerEntry {
  uint8_t slot;          // starts at 0xFF
  uint8_t bytes[3];
  uint32_t word;
};
struct ScStructuredRecord {
  uint32_t stride;
  uint32_t slot;
  uint32_t zero;
};

// One resolved branch: word 0 bits 0-30 the branch's address, word 1 bits
// 0-29 the target's address and bit 31 set for a jump whose whole low half
// holds the offset (bit 31 of word 0 and bit 30 of word 1 are kept).
struct ScBranchRelocation {
  uint32_t branch;
  uint32_t target;
};
static_assert(sizeof(ScBranchRelocation) == 8);
constexpr uint32_t kScRelocationGrowth = 10;

// What the encoder leaves for code output and the back end's final assembly.
struct ScEncodeRecord {
  ScBranchRelocation* relocations;  // host block, kept after the compile
  uint32_t relocationCount;
  uint32_t relocationCapacity;
  uint32_t sampleCount;             // sample instructions encoded
  uint32_t fetchCount;              // of them the fetches 0x80131F40
  uint32_t usedUnits[4];            // bit u: texture unit u is sampled
  int32_t endJump;                  // address of the last end jump, -1 none
  int32_t firstEndJump;             // address of the first, -4 none
};
static_assert(sizeof(ScEncodeRecord) == 48);
constexpr int32_t kScNoFirstEndJump = -4;
constexpr uint32_t kScModePassThrough = 0x2;  // a one-instruction vertex program copies its inputs

// Where the special inputs and outputs of the program live: each slot is
// {map entry, 2 x component + 1}, {0, 0} when none.
struct ScRegisterSlot {
  uint8_t entry;
  uint8_t component;
};
struct ScSpecialRegisters {
  ScRegisterSlot inputs[5];         // input usages 24, 25, 29, 26, 35
  ScRegisterSlot systemValues[64];  // input usage 32 by usage index
  ScRegisterSlot outputs[5];        // output usages 33, 12, 34, 22, 23
  uint8_t positionInputEntry;       // pixel programs, with the flag
  uint8_t positionOutputEntry;
  uint8_t pointSizeEntry;
  uint8_t fogEntry;
  uint32_t flags;                   // kScSpecial* bits
};
static_assert(sizeof(ScSpecialRegisters) == 156);
constexpr uint32_t kScSpecialPositionInput = 0x1;
constexpr uint32_t kScSpecialPositionOutput = 0x2;
constexpr uint32_t kScSpecialPointSize = 0x4;
constexpr uint32_t kScSpecialFog = 0x8;
constexpr uint32_t kScSpecialOutput33 = 0x10;

constexpr uint32_t kScCallerWords = 7;
constexpr uint32_t kScModeVector = 0x1;

// What the shader's state words read of a compile beyond the fields above:
// special inputs, geometry streams, compile, creation and layout flags, the
// scratch counts; filled by the compile's producers.
struct ScStateWordSource {
  uint8_t specialInputs[2][2];   // vertex: {flag byte (bit 0 present, bits 1-7 offset), input entry}
  uint8_t pixelSpecial[3][2];    // pixel: {flag, input entry}
  uint8_t geometrySpecialFlag;
  uint8_t pixelSpecialFlag;
  uint8_t geometryFlags[2];      // bit 0 of each: registers (4, 3) and (5, 0)
  uint8_t positionFlag;          // the pixel-position record
  uint8_t positionEntry;
  uint8_t perVertexInputs;       // geometry
  uint8_t thirdRegisterCount;    // K
  uint16_t outputTopology;       // geometry: low 6 bits
  uint16_t pad0;
  int8_t streamSelectors[3][32][4];
  uint32_t streamCounts[3];
  uint32_t compileFlags;
  uint32_t creationFlags;
  uint32_t layoutFlags;
  uint32_t spillSlots;
  uint32_t indexedSlots;
  uint32_t scratchBytes;         // written by the base block
  uint32_t pad1;
};
static_assert(sizeof(ScStateWordSource) == 448);

struct ScCompileState {
  uint32_t callerWords[kScCallerWords];  // kept across the clearing of every compile
  uint32_t pad0;
  ScCompileOptions* options;
  uint32_t version;
  uint32_t programFlags;
  uint32_t geometryInfo;
  uint32_t allConstantsUsed;
  uint32_t usedConstantCount;
  uint32_t pad1;
  ScConstantGroup* constantGroups;
  int32_t indexArrayA[16];
  int32_t indexArrayB[16];
  uint8_t* texCoordOutputs;
  int32_t indexArrayC[16];
  ScConstantBufferRecord* constantBuffers;
  uint32_t samplerSets[5][4];
  uint8_t resourceCount;
  uint8_t multisampleCount;
  uint8_t resourceSlots;
  uint8_t byteCounters[3];
  uint16_t counter16;
  ScResourceEntry* resourceTable;
  ScSamplerEntry samplers[16];
  ScStructuredRecord uavRecords[8];
  ScStructuredRecord structuredRecords[19];
  uint32_t structuredSlotCount;
  ScInputMap inputMap;
  ScOutputMap outputMap;
  uint8_t inputMultiplier;
  uint8_t registerShare;
  uint16_t tempComponents;
  uint16_t usedConstants;
  uint16_t pad2;
  ScCompiledShader* result;
  uint32_t kind;
  uint32_t pad3;
  RangeRing* arena;
  ScStreamCounts counts;
  uint32_t pad4;
  ScPool instrPool;
  ScPool machinePool;
  uint32_t modeFlags;          // bit 0 vector form
  uint8_t inputRecordCount;
  uint8_t addressRegister;     // 2n + 1 of the address register an operand selected
  uint8_t arrayRegisterHigh;   // the highest component code given to an indexable-array register
  uint8_t pad5;
  uint8_t* inputRecords;
  uint32_t functionCount;
  uint32_t pad6;
  ScFunction* functions;       // host block
  ScSwizzleSlots* swizzleSlots;
  int32_t endCodeIndex;
  uint32_t pad7;
  ScWorkspace* workspace;
  uint16_t outputRecordCount;
  uint16_t registerLimit;
  uint32_t pad8;
  uint8_t* outputRecords;
  uint16_t* outputComponentTable;  // 256 entries: bit 0 used, bits 11-14 components
  uint32_t samplerTypes[16];
  const ScDataflowProblem* dataflowProblems;  // the six-entry problem table
  // Lists and working words of the passes.
  ScInstr* firstInstr;
  ScInstr* lastInstr;
  ScMachineInstr* scanCursor;
  uint32_t clearedBlock[23];   // 92 bytes cleared by initialisation
  uint32_t stateWords[11];
  uint32_t firstCallerFlag;
  uint32_t predicateCount;     // the highest predicate number the first binding pass gave (1-6)
  ScEncodeRecord encode;
  ScSpecialRegisters special;
  uint32_t spillCounter;       // spill slots handed out by the binding passes' spill code
  // What final assembly reads of the compiled program, and its working state.
  uint32_t compiledWords;      // words of the compiled code, the end word included
  uint32_t stageFlags;         // bit 1 no user clip planes, bit 3 adjacency pass-through
  uint32_t compileFlags;       // bit 0x80000 the code-copy feature
  uint32_t secondCompileFlags; // bit 0 the 6-bit fetch rewrite, bit 6 the input-modifier prologue
  uint32_t unitsInUse[4];      // bit u: the program uses texture unit u
  uint32_t coordinateUnits[4]; // the units of the coordinate sequence before samples
  uint32_t coordinateSwitch;   // 1: that sequence may be patched in
  uint32_t trackedIndex;
  uint32_t trackedRegister;
  uint32_t linkedUnitCount;    // as the linked state of a vertex program: its units
  ScPatchContext patch;
  RangeRing* scratchRing;      // of the variant being assembled
  ScStateWordSource stateSource;
  // The primitive-id input: byte 0 bit 0 declared (a system-value input
  // v[n] of it: 2n + 1), byte 1 its register.
  uint8_t primitiveId[2];
  // The compiler's constant block of model-4 programs (scReserveOutputSlots):
  // the resource-information base, the block's origin (the same), the
  // sample-information base and the sample-position base; the flags that
  // size it (bit 0: four leading registers, bit 1: 144 more); the next
  // sample slot a resource takes.
  uint8_t constantBlock[4];
  uint8_t constantBlockFlags;
  uint8_t sampleSlotCounter;
  uint32_t acrossTwoPhaseBlocks;    // blocks the scheduler across blocks ordered twice (grouped ranges)
  uint32_t coordinateConstantBase;  // the program's first constant of the units' state
  ScLinkedRecords* linkedRecords;   // as the linked state of a vertex program
  // The program's colour-output words (one per colour target, non-zero when
  // the target is written through the single-output path); nothing sets
  // them yet, so that path is never taken.
  uint32_t outputColourWords[4];
  uint32_t arrayOffset;             // the next free offset of the array space
  uint32_t pad9;
};
static_assert(sizeof(ScCompileState) == 2520 + sizeof(ScStateWordSource) + 48);

// The longest variant key (pixel programs), in words.
constexpr uint32_t kScLongestKeyWords = kScVariantKeyWords;

// Copies of a replicated pixel program (16 output registers each).
constexpr uint32_t kScReplicatedOutputEntries = 16 * 16;
struct ScCompiledShader {
  ScCompileState* compileState;
  uint64_t* code;
  uint32_t codeBytes;
  uint32_t inputRegisterCount;
  uint32_t outputRegisterCount;
  uint32_t tempRegisterCount;
  // The register-map copies by kind: vertex the output map at 0, pixel the
  // input map then the output map, geometry the output map 8 bytes on.
  uint8_t mapCopies[sizeof(ScInputMap) + sizeof(ScOutputMap) + 8];
  uint32_t pixelOutputCheck;
  uint32_t pad0;
  // Kept by the hardware shader's variant cache: the GPU block of the code,
  // a second buffer and whether it is held, the CRC of the variant's key
  // (0 for the compiled program) and the serial of the owning shader, the
  // key the variant was finalised for, and the variant's state words.
  CilAllocRecord codeBlock;
  void* extra;
  uint32_t extraFlag;
  uint32_t keyCrc;
  uint32_t ownerSerial;
  uint32_t key[kScVariantKeyWords];
  uint32_t stateWords[kScVariantStateWords];
  uint32_t inputMask;             // geometry: bit i, input entry i has a component
  // What the state words read of the compile output and the final code.
  uint32_t secondRegisterCount;   // R
  uint32_t writesDistances;       // the program writes clip or cull distances
  uint32_t registerFileShift;     // pixel: b
  uint32_t positionOverride;      // pixel: the position input is used whatever its flag
  uint32_t inputShiftThreshold;   // pixel: registers from here on move by the amount
  uint32_t inputShiftAmount;
  uint32_t outputPrimitiveKind;   // the back end's built-in geometry programs
  // A variant's state fixups, and what the patches added to a pixel program.
  uint32_t stateFixupCount;
  ScStateFixup* stateFixups;
  uint32_t addedInputCount;
  uint32_t inputRegisterOffset;
  uint32_t addedInputRegister;
  uint32_t prologueAdded;
  uint32_t outputShifted;
  uint32_t clipPlanesPresent;  // 1 when the patches added clip distances
  // A replicated pixel program: half its copy count, and per copy (16
  // entries each) the register of each output register in that copy.
  uint32_t replication;
  uint8_t replicatedOutputs[kScReplicatedOutputEntries];
  uint32_t pad5;
};
static_assert(sizeof(ScCompiledShader) == 760 + sizeof(CilAllocRecord) + 8 + 12 + 4 * kScVariantKeyWords +
                                              4 * kScVariantStateWords + 4 + 28 + 4 + 8 + 24 + 4 +
                                              kScReplicatedOutputEntries + 4);

// 0 on success, else the failure code (out of memory, a bad stream, or the
// negative code of the failing pass). The compile memory is released on
// every exit; constantBuffers and swizzleSlots stay for the caller.
int32_t scCompileShader(ScCompileInput* input, ScCompileState* state);
// Non-zero: flow programs have their branches turned into predicated code
// late in the compile (and their blocks rebuilt from it). Zero, the
// default, leaves the branches as they are: with it on, loops that return
// or index arrays in some fragment programs draw nothing. Tests and tools
// that compare the two set it and put back the value they found.
extern uint32_t scPredicateBranchesSwitch;
// The two halves around the pass sequence: the set-up (clearing, option
// masking, kind and version, arena, initialisation; 0 or the code that ends
// the compile) and the exits (with a negative code the failure exit, then
// the common exit that releases the compile memory); the latter returns rc.
int32_t scSetUpCompile(ScCompileInput* input, ScCompileState* state);
int32_t scFinishCompile(ScCompileInput* input, ScCompileState* state, int32_t rc);
int32_t scInitCompileState(ScCompileState* state, ScCompileOptions* options);
void scFreeCompileState(ScCompileOptions* options, ScCompileState* state);
void scInitSpecialRegisterMap(ScCompileState* state);
uint32_t scIsMapEntryUsed(const ScCompileState* state, uint32_t entry);
// A 64-byte map entry from the host's pool (under its lock), null when the
// pool is empty or missing; and its return.
void* scTakeMapItem(BlockPool* pool);
void scReturnMapItem(BlockPool* pool, void* item);
// The share of the register file: 32 up to 16 temporary components, else
// 512 / ((components + 7) rounded down to a multiple of 8).
uint8_t scRegisterShare(uint32_t tempComponents);

}  // namespace zticd
