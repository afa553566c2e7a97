// The vertex-fetch registers (group 23) of up to 32 vertex streams and the
// index buffer, with the allocation references the kernel resolves.
#pragma once

#include <cstdint>

#include "hw/state/hw_state_records.h"

namespace zticd {

struct HwContext;

// Register group and commit word of the vertex fetch.
constexpr uint32_t kHwVertexFetchGroup = 23;
constexpr uint32_t kHwVertexFetchCommit = 0x54005C01;
// Slot kinds of the references.
constexpr uint32_t kHwSlotStreamBase = 14;
constexpr uint32_t kHwSlotStreamLimit = 15;
constexpr uint32_t kHwSlotIndexBase = 16;
constexpr uint32_t kHwSlotIndexLimit = 17;

// vertexInputDirty control bits; vertexStreamDirty[0-3] are the format,
// buffer, offset and pair-control masks.
constexpr uint32_t kHwInputIndexBuffer = 0x1;
constexpr uint32_t kHwInputIndexBase = 0x2;

// Emits what the dirty block names and clears it; nothing when it is clear.
void hwEmitVertexInput(HwContext* hw);
void hwEmitStreamFormats(GlDirtyState* dirty, HwContext* hw);
void hwEmitStreamBuffers(GlDirtyState* dirty, HwContext* hw);
void hwEmitStreamDivisors(GlDirtyState* dirty, HwContext* hw);
void hwEmitStreamPairControls(GlDirtyState* dirty, HwContext* hw);
void hwEmitIndexBuffer(GlDirtyState* dirty, HwContext* hw);

}  // namespace zticd
