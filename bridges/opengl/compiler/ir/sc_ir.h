// The compiler's instruction representation: source-level instructions
// (ScInstr, one per token-stream instruction), machine instructions
// (ScMachineInstr, one hardware opcode word each), functions, basic blocks
// and call edges, with the register-code spaces that machine operands name.
// Every record lives in the compile's memory and is never freed on its own.
// "Index" fields are positions in an array of the compile, -1 for none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

struct ScCompileState;
struct ScMachineInstr;

// Program kinds (the high 16 bits of the compile state's version word).
constexpr uint32_t kScKindPixel = 0xFFFF;
constexpr uint32_t kScKindVertex = 0xFFFE;
constexpr uint32_t kScKindGeometry = 0xFFFD;
constexpr uint32_t kScKindHull = 0xFFFC;
constexpr uint32_t kScKindDomain = 0xFFFB;
constexpr uint32_t kScKindCompute = 0xFFFA;

// ---- register codes ----
// Below kScInputMapBase: temporaries and other numbered registers (compiler
// temporaries from 4096). Then the 49-entry input map, the 32-entry output
// map (4 codes per entry, 1024 valid codes per space) and the
// indexable-array space.
constexpr uint32_t kScInputMapBase = 0x3F2A00;
constexpr uint32_t kScOutputMapBase = 0x3F3A00;
constexpr uint32_t kScIndexableArrayBase = 0x3F4A00;
constexpr uint32_t kScMapSpaceCodes = 1024;

constexpr uint32_t scInputMapCode(uint32_t entry, uint32_t component) {
  return kScInputMapBase + 4 * entry + component;
}
constexpr uint32_t scOutputMapCode(uint32_t entry, uint32_t component) {
  return kScOutputMapBase + 4 * entry + component;
}
// Array slot b: 64 codes per array in vector form (one per register), 256 in
// scalar form (four components per register).
constexpr uint32_t scIndexableArrayCode(bool vectorForm, uint32_t slot, uint32_t reg, uint32_t component) {
  return vectorForm ? kScIndexableArrayBase + 64 * slot + reg
                    : kScIndexableArrayBase + 256 * slot + 4 * reg + component;
}
// Temporaries and numbered registers: every code below the input map.
constexpr bool scIsTempCode(uint32_t code) { return code < kScInputMapBase; }
constexpr bool scIsInputMapCode(uint32_t code) {
  return code >= kScInputMapBase && code < kScInputMapBase + kScMapSpaceCodes;
}
constexpr bool scIsOutputMapCode(uint32_t code) {
  return code >= kScOutputMapBase && code < kScOutputMapBase + kScMapSpaceCodes;
}
constexpr bool scIsIndexableArrayCode(uint32_t code) { return code >= kScIndexableArrayBase; }

// ---- source level ----

// A result operand of an ScInstr.
struct ScResultOperand {
  uint32_t firstIndex;      // register types 42 and 43 and relative forms
  uint32_t registerNumber;  // predicate registers (type 19): 0x4000 + n
  uint32_t registerType;
  uint32_t writeMask;       // bits 0-3 = x, y, z, w
  uint32_t modifiers;       // bit 0 saturate, bit 1 partial precision, bit 2 centroid
  uint32_t shiftScale;
  uint32_t texelOffsets;    // immediate texel offsets of sample controls
  uint32_t relative;        // relatively addressed
  uint32_t spare[2];
};
static_assert(sizeof(ScResultOperand) == 40);

// One operand slot of an ScInstr.
struct ScOperand {
  uint32_t selector[4];     // 0-3 = x-w
  uint32_t modifier;        // 0 none, 1 negate, 11 absolute, 12 negated absolute, ...
  uint32_t relativeKind;
  uint32_t immediate[4];    // literal components of an immediate operand
  uint32_t firstIndex;
  uint32_t registerNumber;
  uint32_t registerType;
  uint32_t loweringHints;   // set by prepare handlers, read by operand translation
  uint32_t word;
  uint32_t flags;           // kScOperandRelative, kScOperandRelativeSecond
};
static_assert(sizeof(ScOperand) == 64);
constexpr uint32_t kScOperandRelativeSecond = 0x2;
constexpr uint32_t kScOperandRelative = 0x4;

constexpr uint32_t kScInstrOperandSlots = 11;  // sources 0-4, their relative addresses, the result's

struct ScInstr {
  uint32_t programKind;
  uint32_t operandFlags;        // bit 0 result present, bit 3+k source k present, bits 12-13 special forms
  uint32_t opcodeId;
  uint32_t opcodeControls;
  uint32_t predicateFlags;      // bit 0 predicated, bit 1 negated
  uint32_t predicateRegister;
  uint32_t predicateComponent;  // 2 bits per result component
  uint32_t parserWork[3];
  ScResultOperand result[2];
  ScOperand operands[kScInstrOperandSlots];
  uint32_t customDataClass;
  int32_t customDataLength;     // tokens of an immediate constant buffer, else -1
  const uint32_t* customData;   // first data token inside the token stream
  ScInstr* nextCase;             // model-4 SWITCH: its first CASE; CASE: the next CASE of its SWITCH
  ScCompileState* owner;
  uint32_t cleared0;
  uint32_t instrFlags;          // bit 1 vector form, bit 5 dot product to expand
  uint32_t firstMachineIndex;   // machine-pool index of the first machine instruction translated from it
  uint32_t machineCount;        // machine instructions its translation made (8 bits)
  uint32_t work[4];
  uint32_t functionIndex;
  uint32_t blockIndex;          // set by the source-level block build
  ScInstr* next;
  ScInstr* prev;
  uint32_t work2[3];
  uint32_t poolIndex;
};
static_assert(sizeof(ScInstr) == 928);
static_assert(offsetof(ScInstr, operands) == 120 && offsetof(ScInstr, owner) == 848);
constexpr uint32_t kScInstrVectorForm = 0x2;
constexpr uint32_t kScInstrExpandDot = 0x20;

// ---- machine level ----

struct ScMachineResult {
  uint32_t registerCode;
  uint32_t words[4];
  uint32_t kind;        // 16 and 17 special result forms, 1-4 hardware files
  uint32_t modifier;    // bit 0 saturate
  uint32_t shiftScale;
  uint32_t writeMask;
};
static_assert(sizeof(ScMachineResult) == 36);

struct ScMachineOperand {
  uint32_t registerCode;
  uint32_t words[8];
  uint32_t kind;              // register file or special kind (2 constant, 4 literal, ...)
  uint32_t modifier;          // bit 0 negate, bit 1 absolute
  uint8_t selector[4];
  uint32_t packedSelector;
  uint32_t afterSelector;     // reset to 0
  uint32_t word;
  uint32_t componentOffset;   // reset to 0
  uint32_t words2[8];
  uint32_t specialRead;       // reads a special-unit result; reset to 0
  uint32_t cleared[3];        // reset to 0
  int32_t valueIndex[4];      // defining value per component, reset to -1
  int32_t indices[4];         // the link of that read, reset to -1
};
static_assert(sizeof(ScMachineOperand) == 144);

struct ScPredicateRef {
  uint32_t value;
  uint32_t flags;   // bit 0 in use, bit 1 resolved kind (18 instead of 1)
  uint32_t negate;
};
static_assert(sizeof(ScPredicateRef) == 12);

struct ScMachineInstr {
  uint32_t poolIndex;
  uint32_t opcodeWord;        // low 14 bits the operation field
  ScMachineResult result;
  ScMachineOperand sources[3];
  ScPredicateRef predicates[4];
  uint32_t flags;
  uint32_t flags2;
  uint32_t workingWord;
  int32_t schedulingNumber;   // -1 unscheduled
  uint32_t keep0;
  uint32_t zero0[2];
  int32_t minus0;
  uint32_t pad0;
  ScMachineInstr* breakTarget;  // a break's loop end
  uint32_t useCount;          // jump-target count: branch links and block entries referring here
  uint32_t immediateA;
  uint32_t immediateB;
  uint32_t conditionCode;     // 7 = always
  uint32_t keep1[2];
  uint32_t textureDescriptor;
  uint32_t groupLeadCount;    // non-zero on the first instruction of a bound group
  int32_t minus1[2];
  uint32_t zero2[2];
  ScMachineInstr* linkTarget;
  int32_t targetBlock;        // the callee's function index for a call
  uint32_t pendingCount;      // members of a group still to come
  uint32_t controlKind;       // 6, 8 open a loop; 7, 9 close it; 10 extra reference; 15-17 return
  uint32_t scalarComponent;
  uint32_t chainLength;
  int32_t minus2;
  uint32_t arrayRecordId;
  uint32_t dependantCount;
  uint32_t keep2;
  uint32_t encoded[2];        // low, high
  uint32_t address;
  uint32_t keep3;
  uint32_t zero4[2];
  int32_t minus3;
  ScMachineInstr* next;
  ScMachineInstr* prev;
  ScMachineInstr* partner;
  uint32_t keep4;
  int32_t mapEntry;
  int32_t mapComponent;
  uint32_t loopChain[4];
  uint32_t zero5;
  ScMachineInstr* resourceChain;
  int32_t minus4;
  uint32_t functionIndex;
  uint32_t blockIndex;
  uint32_t constantPosition;  // reset to 1
  uint32_t keep5[7];
  int32_t minus5;
  uint32_t flags3;            // bits 12-18 resource index, bits 25-28 the components a component-enable form writes
  uint32_t spillSlotTag;       // a packed predicate store's spill slot
  uint32_t elementSelect;      // the bit a packed predicate insert writes
  uint32_t zero6[6];
  uint32_t textureDepth;       // texture instructions on the longest dependence chain ending here
  int32_t groupWord;          // an inserted instruction takes its neighbour's
  uint32_t pad1;
  ScMachineInstr* linkedGroup;  // the group instruction whose pending count this one lowers
  uint32_t zero7[2];
  int32_t minus6;
  uint32_t pad2;
  uint32_t level;             // scheduling: the earliest issue step its predecessors allow
  uint32_t pairState;         // scheduling: 0 none, 1-4
  uint32_t transcendental;    // scheduling: issued with a stall slot behind it
  int32_t sourceNumber;       // instructions translated from one source instruction share it
};

// Whether a machine instruction reads source i: sources 0 and 1 by opcode
// bits 0x20000 and 0x40000, source 2 while the operation field (bits 0-13)
// is at most 0x300.
inline bool scUsesSource(const ScMachineInstr* m, uint32_t i) {
  return i == 0 ? (m->opcodeWord & 0x20000) != 0 : i == 1 ? (m->opcodeWord & 0x40000) != 0 : (m->opcodeWord & 0x3FFF) <= 0x300;
}
static_assert(sizeof(ScMachineInstr) == 888);
static_assert(offsetof(ScMachineInstr, linkTarget) == 616 && offsetof(ScMachineInstr, next) == 688);

// Flag bits that a reset keeps, and the second-flag bits it clears and sets.
constexpr uint32_t kScResetKeepFlags = 0x16F8027;
constexpr uint32_t kScResetClearFlags2 = 0x282BD;
constexpr uint32_t kScResetSetFlags2 = 0xC0002;
// The plain jump word; with condition code 0 it is never taken.
constexpr uint32_t kScJumpWord = 0x83061A00;

struct ScBlock;
struct ScBlockVisit;

// The sets a data-flow solve works on: one visit record per block in
// solving order, and the sets through which values cross calls.
struct ScFlowTable {
  ScBlockVisit* visits;
  uint32_t count;
  uint32_t visitCapacity;     // records the visit array holds
  uint32_t* entrySet;         // first set of the storage
  uint32_t* exitSet;          // second
  uint32_t storageBytes;      // the storage's size; it holds the entry, exit and block sets
  uint32_t pad0;
};
static_assert(sizeof(ScFlowTable) == 40);

struct ScFunction {
  uint32_t flags;             // kScFunction* bits
  uint32_t label;             // label number of the LABEL that begins a subroutine
  ScInstr* firstInstr;
  ScInstr* lastInstr;
  ScMachineInstr* firstMachine;
  ScMachineInstr* lastMachine;
  uint32_t minCallDepth;      // unsigned; -1 and 0 at set-up, -1 = unbounded for the maximum
  uint32_t maxCallDepth;
  uint32_t loopCount;         // LOOP/REP headers
  uint32_t maxLoopDepth;
  uint32_t callCount;          // CALL sites naming it
  uint32_t conditionalCallCount;  // conditional calls naming it (not on a predicate register)
  ScBlock* blocks;
  uint32_t blockCapacity;     // grown 64 blocks at a time
  uint32_t blockCount;        // code blocks, at indices 2 .. count + 1
  uint32_t switchCount;       // SWITCH, IF and LOOP statements in its body
  uint32_t ifCount;
  uint32_t loopStatementCount;
  uint32_t words2;
  int32_t callersHead;        // ScCallEdge index, -1 none
  int32_t calleesHead;
  void* tables;               // per-pass value tables
  uint32_t walkMark;          // 0 outside a walk
  uint32_t passWords[7];
  uint32_t* recursionRow;     // this function's row of the function-by-function matrix
  ScFlowTable flow;           // the current register file's (the solvers read it)
  ScFlowTable otherFlow;      // the table of the other file group, kept while not current
  uint32_t flowGroup;         // 0: flow holds file 0's table, 1: the hardware files' table
  uint32_t pad1;
};
static_assert(sizeof(ScFunction) == 240);
constexpr uint32_t kScFunctionExpand = 0x1;          // expanded in place at its call sites
constexpr uint32_t kScFunctionRecursive = 0x2;
constexpr uint32_t kScFunctionNoCalls = 0x4;
constexpr uint32_t kScFunctionPredicatedCall = 0x8;  // called by a predicated CALL
constexpr uint32_t kScFunctionDeepCall = 0x10;
constexpr uint32_t kScFunctionOneReturn = 0x20;
constexpr uint32_t kScFunctionMachineBlocks = 0x40;
constexpr uint32_t kScFunctionManyReturns = 0x80;
constexpr uint32_t kScFunctionCalledTwice = 0x100;   // called more than once
constexpr uint32_t kScFunctionReachable = 0x200;

constexpr uint32_t kScBlockPredecessors = 128;
constexpr uint32_t kScEntryBlock = 0;
constexpr uint32_t kScExitBlock = 1;
constexpr uint32_t kScFirstCodeBlock = 2;  // 0 entry, 1 exit
constexpr uint32_t kScBlockGrowth = 64;

// A short list of block or predicate ids ({0, -1, -1} when empty).
struct ScIdList {
  int32_t words[3];
};
static_assert(sizeof(ScIdList) == 12);

struct ScBlock {
  uint32_t flags;             // kScBlock* bits
  uint32_t controlKind;       // kScKind*
  uint32_t reserved0;
  uint32_t loopDepth;         // LOOP/REP levels around the block
  ScInstr* firstInstr;        // source-level partition
  ScInstr* lastInstr;
  ScMachineInstr* firstMachineInstr;  // machine-level partition
  ScMachineInstr* lastMachineInstr;
  uint32_t reserved1;
  int32_t successors[2];      // 0 fall-through or only target, 1 branch target; -1 none
  int32_t predecessors[kScBlockPredecessors];  // in the order added; -1 a free entry
  ScIdList postDominators;
  ScIdList immediatePostDominator;
  ScIdList controlDeps;
  uint32_t predicateClass;
  ScIdList predicateDeps;
  uint32_t breakPredicate;
  int32_t nestChildHead;      // loop header or entry: the last listed block it directly encloses
  int32_t nestSibling;        // the block listed before with the same innermost header
  int32_t returnChain;
  int32_t loopHeader;         // innermost enclosing LOOP/REP block, 0 at top level
  uint32_t passWords[7];      // the first is cleared by scInitBlock
  ScMachineInstr* controllingTarget;
  int32_t pairedBlock;        // a loop's first block: the block of its end instruction; -1 none
  uint32_t passWords2[5];
  uint32_t forcedSplitRun;    // forced splits in a row that end at this block's start
  uint32_t linkWord;          // not 0: the post pass of the block before handles this one
};
static_assert(sizeof(ScBlock) == 712);
static_assert(offsetof(ScBlock, firstMachineInstr) == 32 && offsetof(ScBlock, predecessors) == 60);
constexpr uint32_t kScBlockValid = 0x1;
constexpr uint32_t kScBlockVisited = 0x2;
constexpr uint32_t kScBlockMixed = 0x4;
constexpr uint32_t kScBlockRemoved = 0x8;
constexpr uint32_t kScBlockLastFlagA1 = 0x10;   // bit 1 of the last instruction's flag word A
constexpr uint32_t kScBlockLastFlagB5 = 0x20;   // bit 5 of its flag word B
constexpr uint32_t kScBlockLoopBreaks = 0x40;   // a loop header whose loop holds a BREAK

// Control kinds of blocks and machine instructions.
constexpr uint32_t kScKindPlain = 0;
constexpr uint32_t kScKindIf = 1;
constexpr uint32_t kScKindIfConstants = 2;
constexpr uint32_t kScKindIfCompare = 3;
constexpr uint32_t kScKindIfLowered = 4;
constexpr uint32_t kScKindElse = 5;
constexpr uint32_t kScKindLoop = 6;
constexpr uint32_t kScKindEndLoop = 7;
constexpr uint32_t kScKindRep = 8;
constexpr uint32_t kScKindEndRep = 9;
constexpr uint32_t kScKindBreak = 10;
constexpr uint32_t kScKindContinue = 11;
constexpr uint32_t kScKindSwitch = 12;
constexpr uint32_t kScKindDefault = 13;
constexpr uint32_t kScKindCall = 15;
constexpr uint32_t kScKindCallIf = 16;
constexpr uint32_t kScKindReturn = 17;
constexpr uint32_t kScKindTwoWayA = 18;
constexpr uint32_t kScKindTwoWayB = 19;
constexpr uint32_t kScKindEnd = 21;

// One direction of a call: in a callee list the callee, in a caller list
// the caller.
struct ScCallEdge {
  uint32_t otherFunction;
  int32_t callBlock;          // the block that holds the call, in the partition that recorded it
  int32_t previousCallBlock;  // the block index the call carried before that partition
  uint32_t dead;              // 1 once the call site was found unreachable
  int32_t next;               // -1 ends the list
};
static_assert(sizeof(ScCallEdge) == 20);

// Machine-instruction guards: three guard slots and the instruction-level
// guard (a ScPredicateRef each; flag bit 0 = in use).
constexpr uint32_t kScGuardSlots = 3;
constexpr uint32_t kScInstrGuard = 3;

}  // namespace zticd
