// Set-up of the shader-token builder for one target.
#include "hw/programs/hw_token_builder.h"

namespace zticd {

namespace {

struct TargetLimits {
  uint32_t versionToken;
  uint32_t instructionLimit;
  uint32_t temporaryCount;
  uint32_t addressLimit;
  uint32_t constantLimit;
  uint32_t slotBytes;
};

constexpr TargetLimits kTargetLimits[] = {
    {kHwTokenVertex20, 256, 16, 256, 256, 20},
    {kHwTokenPixel14, 14, 6, 8, 8, 20},
};

uint32_t versionTokenOf(uint32_t shaderKind, uint32_t majorVersion, uint32_t minorVersion) {
  uint32_t high;
  switch (shaderKind) {
    case 2:
    case 4: high = 0xFFFE0000u; break;
    case 3:
    case 5: high = 0xFFFF0000u; break;
    default: return 0;
  }
  return high | (majorVersion & 0xFFu) << 8 | (minorVersion & 0xFFu);
}

}  // namespace

uint32_t* hwInitShaderTokenBuilder(HwShaderTokenBuilder* builder, HwTokenAllocator* allocator, uint32_t shaderKind,
                                   uint32_t majorVersion, uint32_t minorVersion, uint32_t callerWord) {
  if (!builder) return nullptr;
  builder->versionToken = versionTokenOf(shaderKind, majorVersion, minorVersion);
  for (const TargetLimits& t : kTargetLimits) {
    if (t.versionToken != builder->versionToken) continue;
    builder->instructionLimit = t.instructionLimit;
    builder->temporaryCount = t.temporaryCount;
    builder->addressLimit = t.addressLimit;
    builder->constantLimit = t.constantLimit;
    builder->slotBytes = t.slotBytes;
  }
  builder->shaderKind = shaderKind;
  builder->callerWord = callerWord;
  builder->counters[0] = 0;
  builder->counters[1] = 0;
  // Limits a caller left in the builder may be large: a size that does not
  // fit 32 bits is a failed allocation, not a short buffer.
  const uint64_t bytes = (uint64_t{builder->instructionLimit} + builder->constantLimit) * builder->slotBytes +
                         kHwTokenBufferExtraBytes;
  builder->bufferBytes = bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
  builder->buffer = nullptr;
  if (builder->bufferBytes && allocator && allocator->alloc)
    builder->buffer = static_cast<uint32_t*>(allocator->alloc(allocator, builder->bufferBytes));
  if (!builder->buffer) return nullptr;
  // The constant definitions come first, in whole words.
  const uint32_t definitionWords = builder->slotBytes * builder->constantLimit / 4;
  uint32_t* start = builder->buffer + definitionWords;
  for (uint32_t*& cursor : builder->cursors) cursor = start;
  return start;
}

}  // namespace zticd
