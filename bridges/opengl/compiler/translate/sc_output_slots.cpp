// The compiler's own constant block: with A multisampled resources, B
// resource-information slots and the two sizing flags, n = 5A + B + 4 +
// 144 + 5 registers (the flags' parts only when set): the leading
// registers, the resource information, A + 1 sample-information vectors
// (the resources' and the rasterizer's) and 4 (A + 1) sample positions.
#include "compiler/translate/sc_output_slots.h"

namespace zticd {

namespace {

constexpr uint32_t kBufferRecords = 16;
constexpr uint32_t kBufferBased = 0x2;

bool groupUsed(const ScConstantGroup& g) { return (g.allocatedMask | g.definedMask) != 0; }

// The buffer that holds the block when it is not in constant registers:
// the first one in use (based or sized), else buffer 0 sized for it.
uint32_t holdingBuffer(ScConstantBufferRecord* buffers, uint32_t n) {
  for (uint32_t i = 0; i < kBufferRecords; ++i)
    if ((buffers[i].flags & kBufferBased) || buffers[i].bindingCount) return i;
  buffers[0].bindingCount = static_cast<uint16_t>(n);
  return 0;
}

// Of the used and based buffers the largest.
uint32_t largestBuffer(const ScCompileState* state) {
  uint32_t best = 0, size = 0;
  for (uint32_t i = 0; i < kBufferRecords; ++i) {
    const ScConstantBufferRecord& b = state->constantBuffers[i];
    if ((b.flags & 0x3) == 0x3 && b.bindingCount > size) {
      best = i;
      size = b.bindingCount;
    }
  }
  return best;
}

}  // namespace

int32_t scFindFreeGroupRun(const ScCompileState* state, uint32_t n) {
  if (!state || !state->constantGroups) return -1;
  int32_t last = -1;
  for (uint32_t g = 0; g < kScConstantGroups; ++g)
    if (groupUsed(state->constantGroups[g])) last = static_cast<int32_t>(g);
  const uint32_t first = static_cast<uint32_t>(last + 1);
  return first + n <= kScConstantGroups ? static_cast<int32_t>(first) : -1;
}

void scReserveOutputSlots(ScCompileState* state) {
  if (!state || !state->constantBuffers || (state->version >> 8 & 0xFF) < 4) return;
  ScConstantBufferRecord& block = state->constantBuffers[kScConstantBlockRecord];
  const bool leading = state->constantBlockFlags & kScConstantBlockLeading;
  const bool wide = state->constantBlockFlags & kScConstantBlockWide;
  const uint32_t a = state->multisampleCount, b = state->resourceSlots;
  const uint32_t n = 5 * a + b + (leading ? 4 : 0) + (wide ? 144 : 0) + 5;
  block.flags |= kScConstantBlockLaidOut | kScConstantBlockReserved;
  block.bindingCount = static_cast<uint16_t>(n);
  const uint32_t groups = (n + 15) / 16;
  const int32_t run = scFindFreeGroupRun(state, groups);
  uint32_t start = 0;
  if (run < 0 || (state->modeFlags & kScModeVector)) {
    block.flags &= ~kScConstantBlockDirect;
    block.baseRegister = static_cast<uint16_t>(holdingBuffer(state->constantBuffers, n));
  } else {
    block.flags |= kScConstantBlockDirect;
    start = 16 * static_cast<uint32_t>(run);
    for (uint32_t g = static_cast<uint32_t>(run); g < static_cast<uint32_t>(run) + groups; ++g) {
      state->constantGroups[g].allocatedMask = ~uint64_t{0};
      state->constantGroups[g].definedMask = ~uint64_t{0};
      // The host fills the block at draw time: no pass may take its
      // registers' compile-time contents (zeros) for their values.
      state->constantGroups[g].deferredMask = ~uint64_t{0};
      state->usedConstantCount += 16;
    }
    block.baseRegister = static_cast<uint16_t>(largestBuffer(state));
  }
  block.words[0] = start;
  const uint32_t information = start + (leading ? 4 : 0) + (wide ? 144 : 0);
  state->constantBlock[kScBlockResourceInfo] = static_cast<uint8_t>(information);
  state->constantBlock[kScBlockOrigin] = static_cast<uint8_t>(information);
  state->constantBlock[kScBlockSampleInfo] = static_cast<uint8_t>(information + b);
  state->constantBlock[kScBlockSamplePosition] = static_cast<uint8_t>(information + b + a + 1);
}

}  // namespace zticd
