// Resource-usage masks of a compiled program and the constant-group queries.
#include "compiler/driver/sc_resource_usage.h"

#include <cstring>

namespace zticd {

namespace {

constexpr uint32_t kReadFlag = 0x4000;

// Each register owns four bits of its group's 64-bit mask, so register 18 is tested at bits 8 to
// 11 of group 1. One used component is enough to count the whole register.
bool registerUsed(const ScConstantMasks* groups, uint32_t r) { return (groups[r / 16].used >> (4 * (r % 16)) & 0xF) != 0; }
bool registerDefined(const ScConstantMasks* groups, uint32_t r) {
  return (groups[r / 16].defined >> (4 * (r % 16)) & 0xF) != 0;
}
void setBit(uint32_t* words, uint32_t bit) { words[bit / 32] |= 1u << (bit % 32); }

// Registers 0 to 7 of a group lie in the low half and 8 to 15 in the high half. For a = 26, a % 16
// is 10, so the high half is taken and masked with 0xF00; the bits are not shifted down.
uint32_t halfOf(uint64_t mask, uint32_t a) {
  const uint32_t half = static_cast<uint32_t>((a % 16) < 8 ? mask : mask >> 32);
  return half & (0xFu << (4 * (a % 8)));
}

void legacyModels(const ScUsageSource* s, uint32_t groupCount, HwShaderUsage* u) {
  for (uint32_t g = 0; g < groupCount; ++g) {
    if (!s->groups[g].used) continue;
    for (uint32_t r = 16 * g; r < 16 * g + 16; ++r) {
      if (!registerUsed(s->groups, r)) continue;
      if (registerDefined(s->groups, r)) {
        setBit(u->literalMap, r);
        u->literalGroups |= 1u << g;
        continue;
      }
      // A register listed in one of the three tables is left out of uniformMap here; the table
      // loop below records it instead.
      bool named = false;
      for (const int32_t* table : s->tables)
        for (uint32_t i = 0; table && i < kScUsageTableEntries; ++i) named = named || table[i] == static_cast<int32_t>(r);
      if (named) continue;
      setBit(u->uniformMap, r);
      u->uniformGroups |= 1u << g;
    }
  }
  for (uint32_t k = 0; k < 3; ++k) {
    ScUsageTableSet& t = u->tables[k];
    for (uint32_t i = 0; i < kScUsageTableEntries; ++i) {
      // The three trailing groups follow the program's own. With groupCount 2, k = 1 and i = 3,
      // this is register 51, in group 3.
      const uint32_t trailing = 16 * (groupCount + k) + i;
      if (registerUsed(s->groups, trailing) && !registerDefined(s->groups, trailing)) t.trailingUsed |= 1u << i;
      const int32_t c = s->tables[k] ? s->tables[k][i] : -1;
      // The bound of 256 keeps reg / 64 inside the four words of tableUndefinedMap, and the group
      // test keeps the mask lookup within the program's groups plus the three trailing ones.
      if (c < 0 || c >= 256 || static_cast<uint32_t>(c) / 16 >= groupCount + 3) continue;
      const uint32_t reg = static_cast<uint32_t>(c);
      if (!registerUsed(s->groups, reg)) continue;
      if (registerDefined(s->groups, reg)) {
        t.tableDefined |= 1u << i;
        t.tableDefinedGroups |= 1u << (reg / 16);
      } else {
        t.tableUndefined |= 1u << i;
        t.tableUndefinedGroups |= 1u << (reg / 16);
        t.tableUndefinedMap[reg / 64] |= uint64_t{1} << (reg % 64);
      }
    }
    // An entry whose table register is used but undefined is reported only there: trailingUsed
    // 0b0110 with tableUndefined 0b0010 leaves 0b0100.
    t.trailingUsed &= ~t.tableUndefined;
  }
  u->definedGroups = u->literalGroups;
  for (const ScUsageTableSet& t : u->tables) u->definedGroups |= t.tableDefinedGroups;
}

void model4(const ScUsageSource* s, uint32_t groupCount, HwShaderUsage* u) {
  for (uint32_t g = 0; g < groupCount; ++g) {
    if (!s->groups[g].used) continue;
    for (uint32_t r = 16 * g; r < 16 * g + 16; ++r)
      if (registerUsed(s->groups, r) && registerDefined(s->groups, r)) setBit(u->literalMap, r);
  }
  // One map word covers two groups, so group 5 is the upper 16 bits of word 2.
  for (uint32_t g = 0; g < 16; ++g)
    if ((u->literalMap[g / 2] >> (16 * (g % 2))) & 0xFFFF) u->literalGroups |= 1u << g;
  if (!s->constantBuffers) return;
  for (uint32_t j = 0; j < kScUsageBufferRecords; ++j) {
    const ScUsageBufferRecord& b = s->constantBuffers[j];
    if (b.flags & 0x1) u->tables[0].tableDefined |= 1u << j;
    if ((b.flags & 0x2) || b.count) u->tables[0].trailingUsed |= 1u << j;
  }
}

}  // namespace

void scComputeResourceUsage(const ScUsageSource* s, HwShaderUsage* u, HwPixelInputUsage* pixel) {
  const uint32_t model = s->version >> 8 & 0xFF;
  // The program's groups: at most 16 (256 registers).
  uint32_t groupCount = (s->constantCount + 15) / 16;
  // literalMap and uniformMap hold 256 bits each, so a seventeenth group would index past them.
  if (groupCount > 16) groupCount = 16;
  if (s->groups) {
    if (model >= 4)
      model4(s, groupCount, u);
    else
      legacyModels(s, groupCount, u);
  }
  if ((s->version >> 16) != 0xFFFF || !pixel) return;
  std::memset(pixel->slotOfRegister, 0xFF, sizeof(pixel->slotOfRegister));
  uint8_t next = 0;
  // Slots are handed out in order of first appearance, and repeated registers share one. Inputs 5,
  // 2, 5 give register 5 slot 0 and register 2 slot 1, with recordsOfSlot[0] = 0b101. Stopping at
  // 16 records keeps k within the 16-bit masks.
  for (uint32_t k = 0; k < s->inputCount && k < 16; ++k) {
    const uint32_t reg = s->inputRegisters[k] & 0x7F;
    setBit(pixel->registerUsed, reg);
    if (pixel->slotOfRegister[reg] == 0xFF) pixel->slotOfRegister[reg] = next++;
    pixel->recordsOfSlot[pixel->slotOfRegister[reg] & 0xF] |= static_cast<uint16_t>(1u << k);
  }
  pixel->flaggedSamplers = 0;
  // highestSampler is an inclusive index, hence <=; the limit of 32 matches the width of
  // flaggedSamplers.
  for (uint32_t i = 0; s->samplerFlags && i <= s->highestSampler && i < 32; ++i)
    if (s->samplerFlags[i] & kReadFlag) pixel->flaggedSamplers |= 1u << i;
}

uint32_t scGetConstantUsedMask(uint32_t a, const ScConstantMasks* groups) { return halfOf(groups[a / 16].used, a); }
uint32_t scGetConstantDefinedMask(uint32_t a, const ScConstantMasks* groups) {
  return halfOf(groups[a / 16].defined, a);
}

float* scConvertConstantFloats(float* out, const float* in) {
  for (int i = 0; i < 4; ++i) {
    const float v = in[i];
    out[i] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;  // NaN compares false both ways
  }
  return out;
}

}  // namespace zticd
