// The token builder the hardware translators of EXT_vertex_shader and
// ATI_fragment_shader programs write their shader tokens into, and its
// set-up for one target.
#pragma once

#include <cstdint>

namespace zticd {

// The caller's allocator: its first word is called with the record itself
// and a byte count, and returns the memory (null on failure).
struct HwTokenAllocator;
using HwTokenAllocFn = void* (*)(HwTokenAllocator* allocator, uint32_t bytes);
struct HwTokenAllocator {
  HwTokenAllocFn alloc;
};

// Fields in the order the translators use them.
struct HwShaderTokenBuilder {
  uint32_t versionToken;      // 0xFFFE.... vertex, 0xFFFF.... pixel; major in bits 8-15, minor in 0-7
  uint32_t* buffer;           // the token buffer; null when its allocation failed
  uint32_t* cursors[4];       // write positions, all at the start of the instruction area
  uint32_t instructionLimit;  // instruction slots
  uint32_t temporaryCount;    // temporary registers
  uint32_t addressLimit;
  uint32_t constantLimit;     // constant registers
  uint32_t slotBytes;         // bytes of one opcode or definition with its operands
  uint32_t shaderKind;
  uint32_t callerWord;        // passed through unchanged
  uint32_t counters[2];
  uint32_t bufferBytes;       // size of the token buffer
};

// Shader kinds: 2 and 4 are vertex targets, 3 and 5 pixel targets.
constexpr uint32_t kHwTokenVertex20 = 0xFFFE0200;
constexpr uint32_t kHwTokenPixel14 = 0xFFFF0104;
// Bytes behind the slots of every token buffer.
constexpr uint32_t kHwTokenBufferExtraBytes = 320;

// Composes the version token, sets the limits of a vertex 2.0 or pixel 1.4
// target (other versions keep the limits already in the builder), allocates
// (instructionLimit + constantLimit) x slotBytes + 320 bytes and puts the
// cursors behind the constant-definition area. Returns the start of the
// instruction area, or null when the buffer could not be allocated (the
// cursors are then left as they were).
uint32_t* hwInitShaderTokenBuilder(HwShaderTokenBuilder* builder, HwTokenAllocator* allocator, uint32_t shaderKind,
                                   uint32_t majorVersion, uint32_t minorVersion, uint32_t callerWord);

}  // namespace zticd
