// The per-instruction worker of the state-variant pass of pixel programs:
// an absolute third operand of MAD moves into a preceding MOV, and the
// instructions that compute the coordinate of a dependent texture read are
// either folded away (a moved and rotated texture coordinate is read
// directly) or recorded as a coordinate chain, which the program's
// finalisation emits as state-dependent code.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The temporary step A moves the operand into: one above the highest
// Direct3D-9 temporary.
constexpr uint32_t kScVariantMadTemp = 32;

// A source of a chain instruction, as the instruction held it.
struct ScChainSource {
  uint32_t selector[4];
  uint32_t modifier;
  uint32_t words[4];        // relative kind, first index, operand word, operand flags
  uint32_t registerNumber;
  uint32_t registerType;
  uint32_t tail[2];         // lowering hints, first immediate component
};
static_assert(sizeof(ScChainSource) == 13 * 4);

// The compact copy of one source-level instruction of a chain.
struct ScChainInstr {
  uint32_t operandFlags;    // bit 0 result, bit 3+k source k
  uint32_t opcodeId;
  uint32_t controls;        // TEX: 1 projected, 2 biased
  uint32_t words[3];        // predicate flags, register and components
  uint32_t resultNumber;
  uint32_t resultType;
  uint32_t writeMask;
  uint32_t resultModifier;
  uint32_t resultLast;      // the result operand's word after the shift
  ScChainSource sources[3];
  uint32_t flags;           // bits 0 and 1 of the instruction's flag word
};
static_assert(sizeof(ScChainInstr) == 51 * 4);

// One recorded coordinate chain: an entry of the compile state's chain
// table (`outputRecords`, `outputRecordCount` chains, at most
// `registerLimit`).
constexpr uint32_t kScChainInstrs = 4;
struct ScVariantChain {
  uint32_t used;            // an input record refers to the chain
  uint32_t instrCount;      // 1 to 4
  uint32_t inputIndex;      // the input record referring to it
  ScChainInstr instrs[kScChainInstrs];  // nearest to the texture read first
  uint32_t componentMasks[kScChainInstrs];  // the result components the chain needs of each
  uint32_t finalisation[13];
};
static_assert(sizeof(ScVariantChain) == kScOutputRecordBytes);

// The worklist of registers whose values a chain still has to reach.
constexpr uint32_t kScChainWorklist = 8;
struct ScChainTracked {
  uint32_t inUse, number, type, mask;
};

// 0, or out of memory when the MOV of step A cannot be made (the MAD then
// stays as it was).
int32_t scApplyStateVariantToInstr(ScCompileState* state, ScInstr* instr, ScCompileOptions* options);

// ORs `mask` into the entry of the source's register, or fills the first
// free entry and counts it live. The caller keeps an entry free.
void scChainTrackRegister(const ScOperand& source, ScChainTracked list[kScChainWorklist], uint32_t* live,
                          uint32_t mask);
// A constant source: the first descriptor free or holding its register
// takes the register (bits 5-12), the used bit and the components read for
// `mask` (bits 1-4). False when all four hold other registers.
bool scChainNoteConstant(const ScInstr& instr, uint32_t k, uint16_t descriptors[4], uint32_t mask);
// Whether the recorded moves copy one texture register rotated as a whole:
// its number and the selectors reading it (unwritten components read x).
bool scChainIsRotatedCopy(const ScVariantChain& chain, uint32_t count, uint32_t selectors[4], uint32_t* number);
// Copies the used descriptors, up to the first unused, into the chain's
// entries of the workspace's chain-constant table.
void scChainStoreConstants(ScCompileState* state, uint32_t chain, const uint16_t descriptors[4]);
void scChainCopyInstr(ScChainInstr* record, const ScInstr& instr);

}  // namespace zticd
