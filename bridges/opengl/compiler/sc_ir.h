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
  uint32_t spare0;
  uint32_t pad0;
  ScCompileState* owner;
  uint32_t cleared0;
  uint32_t instrFlags;          // bit 1 vector form, bit 5 dot product to expand
  uint32_t work[6];
  uint32_t functionIndex;
  uint32_t spare1;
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
  uint32_t cleared[4];        // reset to 0
  int32_t valueIndex[4];      // defining value per component, reset to -1
  int32_t indices[4];         // reset to -1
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
  void* pointer0;
  uint32_t useCount;          // branch links and block entries referring here
  uint32_t immediateA;
  uint32_t immediateB;
  uint32_t conditionCode;     // 7 = always
  uint32_t keep1[2];
  uint32_t textureDescriptor;
  uint32_t zero1;
  int32_t minus1[2];
  uint32_t zero2[2];
  ScMachineInstr* linkTarget;
  int32_t targetBlock;
  uint32_t zero3;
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
  uint32_t zero6[10];
  int32_t groupWord;          // an inserted instruction takes its neighbour's
  uint32_t pad1;
  void* pointer1;
  uint32_t zero7[2];
  int32_t minus6;
  uint32_t pad2;
};
static_assert(sizeof(ScMachineInstr) == 872);
static_assert(offsetof(ScMachineInstr, linkTarget) == 616 && offsetof(ScMachineInstr, next) == 688);

// Flag bits that a reset keeps, and the second-flag bits it clears and sets.
constexpr uint32_t kScResetKeepFlags = 0x16F8027;
constexpr uint32_t kScResetClearFlags2 = 0x282BD;
constexpr uint32_t kScResetSetFlags2 = 0xC0002;
// The plain jump word; with condition code 0 it is never taken.
constexpr uint32_t kScJumpWord = 0x83061A00;

struct ScBlock;

struct ScFunction {
  uint32_t flags;
  uint32_t word0;
  ScInstr* firstInstr;
  ScInstr* lastInstr;
  ScMachineInstr* firstMachine;
  ScMachineInstr* lastMachine;
  uint32_t words[6];
  ScBlock* blocks;
  uint32_t blockCapacity;     // grown 64 blocks at a time
  uint32_t blockCount;
  uint32_t words2[4];
  int32_t callersHead;        // ScCallEdge index, -1 none
  int32_t calleesHead;
  void* tables;               // per-pass value tables
  uint32_t visited;
  uint32_t passWords[7];
};
static_assert(sizeof(ScFunction) == 144);

constexpr uint32_t kScBlockPredecessors = 128;
constexpr uint32_t kScFirstCodeBlock = 2;  // 0 entry, 1 exit

struct ScBlock {
  uint32_t flags;             // bit 0 valid, bit 1 visited, bit 3 skipped
  uint32_t controlKind;       // non-zero when the block ends in a jump
  uint32_t words[4];
  ScMachineInstr* first;
  ScMachineInstr* last;
  uint32_t word0;
  int32_t successor[2];
  int32_t predecessors[kScBlockPredecessors];  // ended by -1
  int32_t pairedEndBlock;
  uint32_t analysisWords[6];
};
static_assert(sizeof(ScBlock) == 592);
constexpr uint32_t kScBlockValid = 0x1;

struct ScCallEdge {
  uint32_t functionIndex;
  uint32_t blockIndex;        // the block of the call site
  uint32_t value;
  uint32_t zero;
  int32_t next;               // -1 ends the list
};
static_assert(sizeof(ScCallEdge) == 20);

}  // namespace zticd
