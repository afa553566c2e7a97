// What a compiled program uses of the driver's resources, as bit masks the
// constant-upload paths read: constant registers it defines itself
// (literals) or reads from the driver, the registers of the three kinds of
// driver-supplied constants, the constant buffers of shader-model-4
// programs, and for pixel programs how declared inputs share hardware input
// slots and which samplers carry the read flag. Also the small queries and
// the literal clamp the compiler uses on constant groups.
#pragma once

#include <cstdint>

namespace zticd {

// The used and defined masks of one group of 16 constant registers: 4 bits
// per register, bit 4r + c for component c of register r of the group.
struct ScConstantMasks {
  uint64_t used;
  uint64_t defined;
};

// A shader-model-4 constant-buffer record as the usage reads it.
struct ScUsageBufferRecord {
  uint8_t flags;   // bit 0 used, bit 1 based
  uint8_t pad0;
  uint16_t count;
};

constexpr uint32_t kScUsageBufferRecords = 17;
constexpr uint32_t kScUsageTableEntries = 16;

// The compile state's fields the usage reads. `groups` holds the program's
// (n + 15) / 16 groups and, below shader model 4, the three groups of the
// driver-supplied kinds behind them.
struct ScUsageSource {
  uint32_t version;        // 0xFFFF.... pixel; major model in bits 8-15
  uint32_t constantCount;  // n
  const ScConstantMasks* groups;
  const int32_t* tables[3];                    // 16 registers each, -1 none
  const ScUsageBufferRecord* constantBuffers;  // 17, model 4 and above
  // Pixel programs.
  uint32_t inputCount;
  const uint8_t* inputRegisters;  // register index of each input record, below 128
  uint32_t highestSampler;
  const uint16_t* samplerFlags;   // highestSampler + 1 entries
};

// The usage block of a hardware shader (zero at creation; the computation
// only sets bits).
struct ScUsageTableSet {
  uint32_t tableDefined;
  uint32_t trailingUsed;
  uint32_t tableUndefined;
  uint32_t pad0;
  uint64_t tableUndefinedMap[4];
  uint32_t tableDefinedGroups;
  uint32_t tableUndefinedGroups;
};
struct HwShaderUsage {
  uint32_t literalMap[8];
  uint32_t uniformMap[8];
  uint32_t literalGroups;
  uint32_t uniformGroups;
  ScUsageTableSet tables[3];
  uint32_t definedGroups;
  uint32_t pad0;
};
static_assert(sizeof(HwShaderUsage) == 8 * 4 * 2 + 8 + 3 * 56 + 8);

// Pixel programs: the compact input slots.
struct HwPixelInputUsage {
  uint8_t slotOfRegister[128];  // 0xFF: no record names the register
  uint16_t recordsOfSlot[16];
  uint32_t registerUsed[4];
  uint32_t flaggedSamplers;
};
static_assert(sizeof(HwPixelInputUsage) == 128 + 32 + 16 + 4);

// Fills the usage block (and for pixel programs, when `pixel` is given, the
// input-slot block) from the compile state's fields.
void scComputeResourceUsage(const ScUsageSource* source, HwShaderUsage* usage, HwPixelInputUsage* pixel);

// The four component bits of constant register a in the used (defined)
// mask, left in place in their 32-bit half of the group's mask.
uint32_t scGetConstantUsedMask(uint32_t a, const ScConstantMasks* groups);
uint32_t scGetConstantDefinedMask(uint32_t a, const ScConstantMasks* groups);
// Clamps each of four floats to [-1, 1]; NaN stays NaN. Returns out.
float* scConvertConstantFloats(float* out, const float* in);

}  // namespace zticd
