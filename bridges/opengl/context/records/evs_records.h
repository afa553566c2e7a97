// Records of EXT_vertex_shader: symbol ids and symbol records, the recorded
// instructions of a definition, the shader objects with their local
// constants and locals, and the context's state (variants, invariants,
// inputs, bound parameters and outputs, the instruction buffer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

// Symbol ids: the kind in the top three bits, the index in the low 29.
constexpr uint32_t kEvsKindMask = 0xE0000000u;
constexpr uint32_t kEvsIndexMask = 0x1FFFFFFFu;
constexpr uint32_t kEvsIdVariant = 0x20000000u;
constexpr uint32_t kEvsIdInvariant = 0x40000000u;
constexpr uint32_t kEvsIdLocalConstant = 0x60000000u;
constexpr uint32_t kEvsIdLocal = 0x80000000u;
constexpr uint32_t kEvsIdInput = 0xA0000000u;
constexpr uint32_t kEvsIdBoundParameter = 0xC0000000u;
constexpr uint32_t kEvsFirstOutput = 0x879Au;  // GL_OUTPUT_VERTEX_EXT; the outputs stand for themselves
constexpr uint32_t kEvsOutputCount = 36;       // to GL_OUTPUT_FOG_EXT

// Record counts per kind.
constexpr uint32_t kEvsVariantRecords = 15;
constexpr uint32_t kEvsInvariantRecords = 256;
constexpr uint32_t kEvsLocalConstantRecords = 256;
constexpr uint32_t kEvsLocalRecords = 16;
constexpr uint32_t kEvsInputRecords = 16;
constexpr uint32_t kEvsBoundParameterRecords = 256;
constexpr uint32_t kEvsValueSlots = 256;  // invariant and local-constant value arrays
constexpr uint32_t kEvsInstructionRecords = 300;
constexpr uint32_t kEvsNoLocal = 256;      // normal expansion local and cached index: none
constexpr uint32_t kEvsLocalPending = 257; // normal expansion local: being generated

// EvsSymbol::flags fields.
constexpr uint32_t kEvsTypeScalar = 1;
constexpr uint32_t kEvsTypeVector = 2;
constexpr uint32_t kEvsTypeMatrix = 3;
enum EvsKind : uint32_t {
  kEvsKindVariant = 1,
  kEvsKindInvariant = 2,
  kEvsKindLocalConstant = 3,
  kEvsKindLocal = 4,
  kEvsKindInput = 5,
  kEvsKindBoundParameter = 6,
  kEvsKindOutput = 7,
};
constexpr uint32_t kEvsFlagNormalized = 1u << 5;
constexpr uint32_t kEvsFlagReferenced = 1u << 21;
inline uint32_t evsDataType(uint32_t flags) { return flags & 3; }
inline uint32_t evsKind(uint32_t flags) { return (flags >> 2) & 7; }
inline uint32_t evsSwizzle(uint32_t flags) { return (flags >> 6) & 0xFF; }
inline uint32_t evsWriteMask(uint32_t flags) { return (flags >> 14) & 0xF; }
inline uint32_t evsRegisterSlots(uint32_t flags) { return (flags >> 18) & 7; }
inline uint32_t evsSlot(uint32_t flags) { return flags >> 22; }
inline uint32_t evsSymbolFlags(uint32_t type, uint32_t kind, uint32_t normalized, uint32_t swizzle, uint32_t mask,
                               uint32_t slots, uint32_t slot) {
  return type | kind << 2 | (normalized ? kEvsFlagNormalized : 0) | swizzle << 6 | mask << 14 | slots << 18 |
         slot << 22;
}

struct EvsSymbol {
  uint32_t flags;
  uint16_t registerNumber;  // variants 1 + slot, local constants 256 + slot, inputs the attribute, outputs the enum
  uint16_t reserved;
  uint16_t slot;            // low 8 bits of the slot
  uint8_t constantTag;      // 242 for local constants
  uint8_t blockRemainder;   // symbols from this one to the end of its generated block
  uint32_t components;      // 1, 4 or 16
};
static_assert(sizeof(EvsSymbol) == 16);

// Recorded instruction codes beyond the operations (0-23: op - GL_OP_INDEX_EXT).
constexpr uint32_t kEvsCodeSwizzle = 24;
constexpr uint32_t kEvsCodeWriteMask = 25;
constexpr uint32_t kEvsCodeInsert = 26;
constexpr uint32_t kEvsCodeExtract = 27;
constexpr uint32_t kEvsCodeConstantRow = 28;

// One recorded call. A constant row (code 28) keeps its symbol in result and
// its four floats in values.
struct EvsInstruction {
  uint32_t code;
  uint32_t word1;  // write mask or component number
  EvsSymbol* result;
  uint32_t argCount;
  union {
    uint32_t args[4];  // argument ids or swizzle words; the fourth word only for code 28
    float values[4];
  };
  EvsSymbol* argSymbols[3];
};
static_assert(offsetof(EvsInstruction, args) == 8 + sizeof(void*) + 4);
static_assert(sizeof(void*) != 8 || sizeof(EvsInstruction) == 64);

// EvsShaderObject::status bits (flags bit 0: marked for deletion).
constexpr uint32_t kEvsStatusInvalid = 0x1;
constexpr uint32_t kEvsStatusBuilt = 0x4;

struct EvsShaderObject {
  int32_t refCount;
  uint32_t flags;
  void* hwRecord;
  uint32_t name;
  uint32_t status;
  uint32_t unused0;
  float localConstantValues[kEvsValueSlots][4];
  uint32_t localConstantChangeMask[kEvsValueSlots / 32];
  uint32_t localConstantRegisterCounter;
  uint32_t localRegisterCounter;
  EvsSymbol localConstants[kEvsLocalConstantRecords];
  uint32_t localConstantCount;
  EvsSymbol locals[kEvsLocalRecords];
  uint32_t localCount;
  uint32_t cachedLocalConstantIndex;  // kept by the hardware side; kEvsNoLocal = none
  uint32_t normalExpansionLocal;      // kEvsNoLocal, kEvsLocalPending or the local's index
  // The inputs the last ended definition reads, by input position (the
  // vertex attribute bits: conventional 0-15, variants from 17); 0 before
  // one is ended.
  uint32_t usedInputMask;
};
static_assert(offsetof(EvsShaderObject, hwRecord) == 8);

constexpr uint32_t kEvsDefining = 0x1;  // EvsContextState::definitionFlags

struct EvsContextState {
  EvsShaderObject* current;  // never null once the context is set up
  EvsShaderObject defaultShader;
  EvsInstruction* cursor;  // next free record of instructions
  EvsInstruction instructions[kEvsInstructionRecords];
  float invariantValues[kEvsValueSlots][4];
  uint32_t invariantChangeMask[kEvsValueSlots / 32];
  uint32_t variantRegisterCounter;
  uint32_t invariantRegisterCounter;
  EvsSymbol variants[kEvsVariantRecords];
  uint32_t variantCount;
  EvsSymbol invariants[kEvsInvariantRecords];
  uint32_t invariantCount;
  EvsSymbol inputs[kEvsInputRecords];
  uint32_t inputCount;
  EvsSymbol boundParameters[kEvsBoundParameterRecords];
  uint32_t boundParameterCount;
  EvsSymbol outputs[kEvsOutputCount];
  uint32_t definitionFlags;
};

}  // namespace zticd
