// Records of the vertex capture: what the vertex stage writes (filled by the
// stage's translator), the layout of one captured vertex, and the software
// vertex input the software rasteriser reads.
#pragma once

#include <cstdint>

namespace zticd {

// Capture slots: 0 position, 1 point size, 2-5 colours 0-3, 6 fog, 7-14
// texture coordinates 0-7, 15-20 clip distances 0-5.
constexpr int kHwCaptureSlots = 21;
constexpr int kHwVertexOutputRegisters = 32;

// Per output register: the written components (x 1, y 2, z 4, w 8) and per
// component its declaration usage and usage index.
struct HwVertexOutputRegister {
  uint8_t writeMask;
  uint8_t usage[4];
  uint8_t usageIndex[4];
  uint8_t pad[3];
};
struct HwVertexOutputs {
  HwVertexOutputRegister registers[kHwVertexOutputRegisters];
};

// One stream-output declaration entry.
struct HwStreamOutDeclEntry {
  uint32_t bufferIndex;
  uint32_t outputRegister;
  uint32_t componentMask;
  uint32_t pad;
};
static_assert(sizeof(HwStreamOutDeclEntry) == 16);

struct HwCaptureLayout {
  uint8_t captured[kHwCaptureSlots];
  uint8_t pad[3];
  uint32_t offset[kHwCaptureSlots];
  uint32_t bytes[kHwCaptureSlots];
  uint32_t stride;
};

// The software vertex input (layout flags: bit 2 always; 0x20 point size,
// 0x40 colour 0, 0x80 colour 1, 0x2000 fog; bits 8-15 texture sets; bits
// 16 + 2k the component code of set k).
constexpr int kSwInputSlots = 14;  // point size, colours 0-3, fog, texture sets 0-7
struct SwVertexInput {
  uint32_t layoutFlags;
  uint8_t present[kSwInputSlots];
  uint8_t pad0[2];
  uint32_t offsets[kSwInputSlots];
  uint32_t textureComponents[8];
  uint32_t stride;
  uint8_t* vertices;
  uint32_t vertexCapacity;  // bytes
  uint8_t* rawVertices;
  uint32_t rawCapacity;     // bytes
  uint32_t* clipCodes;
  uint32_t clipCapacity;    // codes
  uint32_t clipAnd;
  uint32_t clipOr;
  uint32_t count;
  float windowClipPlanes[6][4];  // for the clipper
  float rasterClipPlanes[6][4];  // for the raster-position code
  uint8_t ready;
  uint8_t windowYFlipped;  // window y was turned to windowFlipHeight - y
  uint8_t pad1[2];
  uint32_t status;
  float windowFlipHeight;
};

// Transform feedback on the chip.
constexpr int kHwFeedbackBuffers = 4;
constexpr int kHwFeedbackDeclEntries = 64;
constexpr uint32_t kHwCounterBlockBytes = 96;
constexpr uint32_t kHwCounterBlockKind = 32;

// The record the emission writes: the declaration list, the strides
// (interleaved: the total; separate: five bits per buffer), the flag.
struct HwFeedbackRecord {
  const HwStreamOutDeclEntry* entries;
  uint32_t entryCount;
  uint32_t strides;
  uint32_t bufferCount;
  uint8_t interleaved;
  uint8_t pad[3];
};
struct HwFeedbackBinding {
  struct CilResource* resource;  // null: unbound
  uint32_t firstSubresource;
  uint32_t offset;  // bytes
  uint32_t size;    // bytes
  uint64_t address; // GPU address of the buffer's storage
};
// Where the last vertex-processing stage puts a varying of the program
// (filled by the stage translator): its output register and the components
// it asks for.
struct HwFeedbackVarying {
  uint32_t outputRegister;
  uint32_t componentMask;
};
struct HwStreamOutCounter {
  struct CilAllocRecord* block;  // null: not allocated
  uint64_t address;
  uint32_t fence;  // of the last offset save
};
struct HwTransformFeedbackState {
  HwStreamOutDeclEntry decl[kHwFeedbackDeclEntries];
  uint32_t declCount;
  HwFeedbackRecord record;
  HwFeedbackRecord emptyRecord;
  const HwFeedbackRecord* bound;  // what the emission writes
  HwFeedbackBinding bindings[kHwFeedbackBuffers];
  HwStreamOutCounter counters[kHwFeedbackBuffers];
  uint8_t streamOutActive;
  uint8_t queryGenerated;     // primitives-generated switch
  uint8_t queryWritten;       // primitives-written switch
  uint8_t offsetsSaved;       // restore before the next draw
  uint8_t saveAfterDraws;
  uint8_t savedGenerated;
  uint8_t savedWritten;
  uint8_t savedSaveAfterDraws;
  uint8_t savedGlActive;
  uint8_t suspended;
  uint8_t pad[2];
  uint32_t activePrimitiveQueries;
  uint32_t lastFenceWaited;   // chip class 14
  uint32_t offsetSlot;        // the device's offset-slot selector (3 bits)
  // The program's varyings in list order, and the geometry stage's outputs
  // (used instead of the vertex stage's when the program has one).
  HwFeedbackVarying varyings[kHwFeedbackDeclEntries];
  uint32_t varyingCount;
  HwVertexOutputs geometryOutputs;
};

}  // namespace zticd
