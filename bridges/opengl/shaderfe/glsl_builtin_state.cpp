// The built-in state bindings of a linked GLSL program: which pieces of
// fixed-function state (matrices, lights, materials, texture-unit planes
// and matrices, fog, point, clip-plane and depth-range values) the program
// reads, as bits grouped per word with a summary word, and where each one
// lives in each stage's constant buffers.
#include <cstring>

#include "shaderfe/glsl_objects.h"
#include "shaderfe/glsl_neighbours.h"

namespace zticd {

namespace {

// Word 0: the groups referenced.
constexpr uint32_t kGroupMatrices = 0x2;
constexpr uint32_t kGroupLights = 0x4;
constexpr uint32_t kGroupTextureUnits = 0x8;
constexpr uint32_t kGroupMisc = 0x10;
constexpr uint32_t kGroupMaterials = 0x20;

constexpr int kWordMatrices = 1;
constexpr int kWordLights = 2;
constexpr int kWordUnits = 3;
constexpr int kWordMisc = 4;
constexpr int kWordMaterials = 5;
constexpr int kWordLight0 = 6;
constexpr int kWordUnit0 = 38;

constexpr uint32_t kSlotLight0 = 14;
constexpr uint32_t kSlotsPerLight = 18;
constexpr uint32_t kSlotUnit0 = 158;
constexpr uint32_t kSlotsPerUnit = 14;
constexpr uint32_t kSlotClipPlane0 = 273;
constexpr uint32_t kLights = 8;
constexpr uint32_t kSlotUnits = 8;  // texture units with slots
constexpr uint32_t kClipPlanes = 6;

// Transform matrix codes in slot order (slot i, bit 1 << i of word 1).
constexpr uint32_t kMatrixCodes[14] = {1, 10, 6, 14, 2, 11, 7, 15, 3, 12, 8, 16, 5, 18};
// Texture-unit entry j of each code (-1: not one).
int unitEntry(uint32_t code) {
  switch (code) {
    case 187: return 0;
    case 4: return 9;
    case 13: return 10;
    case 9: return 11;
    case 17: return 12;
    case 201: return 13;
    default: return code >= 188 && code <= 195 ? static_cast<int>(code - 187) : -1;
  }
}

void copySlot(BuiltinStateSlot* slot, const GlslUniformRecord& r, uint32_t advance) {
  for (int s = 0; s < kGlslStages; ++s) {
    slot->used[s] = r.used[s];
    slot->slot[s] = r.slot[s];
    slot->offset[s] = r.offset[s] + advance;
  }
}

// A value with one slot: its slot, group, word and bit.
struct SinglePlace {
  uint32_t slot;
  uint32_t group;
  int word;
  uint32_t bit;
  int light;  // -1, or the light whose bit word 2 gets
};

bool singlePlace(uint32_t code, SinglePlace* p) {
  for (uint32_t i = 0; i < 14; ++i)
    if (kMatrixCodes[i] == code) return *p = {i, kGroupMatrices, kWordMatrices, 1u << i, -1}, true;
  if (code >= 40 && code < 40 + 12 * kLights) {
    const uint32_t l = (code - 40) / 12, m = (code - 40) % 12;
    return *p = {kSlotLight0 + kSlotsPerLight * l + m, kGroupLights, kWordLight0 + static_cast<int>(l), 1u << m,
                 static_cast<int>(l)},
           true;
  }
  if (code >= 139 && code < 139 + 6 * kLights) {
    const bool back = code >= 163;
    const uint32_t l = (code - (back ? 163 : 139)) / 3, m = (code - (back ? 163 : 139)) % 3;
    return *p = {kSlotLight0 + kSlotsPerLight * l + (back ? 15 : 12) + m, kGroupLights,
                 kWordLight0 + static_cast<int>(l), (back ? 0x8000u : 0x1000u) << m, static_cast<int>(l)},
           true;
  }
  if (code >= 19 && code <= 21) return *p = {270 + code - 19, kGroupMisc, kWordMisc, 1u << (code - 19), -1}, true;
  if (code >= 23 && code <= 29) return *p = {279 + code - 23, kGroupMisc, kWordMisc, 0x200u << (code - 23), -1}, true;
  if (code >= 196 && code <= 200)
    return *p = {286 + code - 196, kGroupMisc, kWordMisc, 0x10000u << (code - 196), -1}, true;
  if (code >= 30 && code <= 39)
    return *p = {291 + code - 30, kGroupMaterials, kWordMaterials, 1u << (code - 30), -1}, true;
  if (code >= 136 && code <= 138)
    return *p = {301 + code - 136, kGroupMaterials, kWordMaterials, 0x400u << (code - 136), -1}, true;
  return false;
}

}  // namespace

void glslBindBuiltinState(GlslProgramObject* program) {
  uint32_t* masks = program->builtinMasks;
  BuiltinStateSlot* slots = program->builtinSlots;
  std::memset(masks, 0, sizeof program->builtinMasks);
  std::memset(slots, 0, sizeof program->builtinSlots);
  const GlslLinkInfo& info = program->linkInfo;
  for (uint32_t i = info.listedCount; i < info.totalCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    SinglePlace single;
    if (singlePlace(r.builtinState, &single)) {
      copySlot(&slots[single.slot], r, 0);
      masks[single.word] |= single.bit;
      masks[0] |= single.group;
      if (single.light >= 0) masks[kWordLights] |= 1u << single.light;
      continue;
    }
    const int j = unitEntry(r.builtinState);
    if (j < 0 && r.builtinState != 22) continue;
    // An array: the texture-unit entries and the clip planes.
    const uint32_t first = r.firstUsedElement;
    const uint32_t end = r.activeSize;
    for (uint32_t e = first; e < end; ++e) {
      if (j >= 0) {
        if (e < 32) masks[kWordUnits] |= 1u << e;
        if (e < static_cast<uint32_t>(kGlslBuiltinMaskWords - kWordUnit0)) masks[kWordUnit0 + e] |= 1u << j;
        masks[0] |= kGroupTextureUnits;
      } else {
        if (e < kClipPlanes) masks[kWordMisc] |= 0x8u << e;
        masks[0] |= kGroupMisc;
      }
    }
    const uint32_t stride = j >= 9 ? 16 : 4;
    for (uint32_t k = 0; first + k < end; ++k) {
      if (j >= 0) {
        if (k >= kSlotUnits) break;
        copySlot(&slots[kSlotUnit0 + kSlotsPerUnit * k + static_cast<uint32_t>(j)], r, k * stride);
      } else {
        if (k >= kClipPlanes) break;
        copySlot(&slots[kSlotClipPlane0 + k], r, k * stride);
      }
    }
  }
}

}  // namespace zticd
