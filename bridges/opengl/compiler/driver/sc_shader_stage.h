// The per-stage records of a hardware context (vertex, geometry, pixel):
// the bound program, the three copies of the stage's variant key, the two
// register-write blocks that switch the stage on or off, the stage's GPU
// constant memory; the finalisation record the three share; and the GPU
// scratch buffer that all programs of a context share.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_resource.h"

namespace zticd {

struct CilDevice;
struct HwShader;
struct ScCompiledShader;

enum : uint32_t {
  kScStageVertex = 0xFFFE,
  kScStageGeometry = 0xFFFD,
  kScStagePixel = 0xFFFF,
};

constexpr uint32_t kScVertexKeyWords = 27;
constexpr uint32_t kScGeometryKeyWords = 17;
constexpr uint32_t kScPixelKeyWords = 37;
constexpr uint32_t kScStageConstantBytes = 2048;
constexpr uint32_t kScStageAuxBytes = 4864;
constexpr uint32_t kScStageBoundBuffers = 16;
constexpr uint32_t kScPixelStagePacketWords = 18;

// The kind-specific tails of a stage record.
struct ScVertexStageTail {
  uint32_t workingKey[kScVertexKeyWords];
  uint32_t lookupKey[kScVertexKeyWords];
  uint32_t appliedKey[kScVertexKeyWords];
  uint32_t dirty;
  uint32_t offBlock[3];
  uint32_t onBlock[3];
};
struct ScGeometryStageTail {
  uint32_t workingKey[kScGeometryKeyWords];
  uint32_t lookupKey[kScGeometryKeyWords];
  uint32_t appliedKey[kScGeometryKeyWords];
  uint32_t offBlock[9];
  uint32_t onBlock[3];
  uint32_t secondOffBlock[3];  // the back end emits these two itself
  uint32_t secondOnBlock[3];
};
struct ScPixelStageTail {
  uint32_t packets[kScPixelStagePacketWords];
  uint32_t workingKey[kScPixelKeyWords];
  uint32_t lookupKey[kScPixelKeyWords];
  uint32_t appliedKey[kScPixelKeyWords];
  uint32_t dirty[2];
  uint32_t offBlock[2];
  uint32_t onBlock[2];
};

struct ScFinalizeContext;

// The back end sets kind and finalizeContext before initialisation.
struct HwShaderStage {
  uint32_t kind;      // kScStageVertex, kScStageGeometry or kScStagePixel
  uint32_t enabled;   // 1: the back end emits the on block, 0 the off block
  uint32_t reserved;
  HwShader* boundShader;
  ScFinalizeContext* finalizeContext;
  uint32_t* keyPointer;  // the lookup copy of the variant key
  uint32_t keyLength;    // bytes: 108 vertex, 68 geometry, 148 pixel
  uint32_t generation;   // raised when the stage's key inputs change
  CilAllocRecord constantBlock;  // 2,048 bytes of the stage's constants
  CilResource* constantTexture;  // chip class 14: 16 constant buffers of 16 registers
  const void* boundBuffers[kScStageBoundBuffers];  // 256 bytes each
  uint16_t boundMask;            // bit i: boundBuffers[i] is to be written
  uint16_t pad0;
  CilAllocRecord auxBlock;       // chip families 0x90000 and 0x90001: 4,864 bytes
  uint32_t auxOffsets[4];        // 0, 0x1000, 0x1100, 0x1200
  uint32_t* offBlock;
  uint32_t* onBlock;
  uint32_t offLength;  // words
  uint32_t onLength;
  union {
    ScVertexStageTail vertex;
    ScGeometryStageTail geometry;
    ScPixelStageTail pixel;
  } tail;
};

struct ScCompileOptions;
struct ScCompileState;

// The finalisation record of a context: per stage (vertex, geometry, pixel)
// the applied and the lookup key copy, the entry being finalised, and what
// final assembly and the draw-time fixups read: the device's options, the
// compile states bound beside the one being finalised, and the back end's
// state values (kept current before every draw).
struct ScFinalizeContext {
  struct {
    uint32_t* appliedKey;
    uint32_t* lookupKey;
  } stages[3];
  ScCompiledShader* entry;
  ScCompileOptions* options;
  ScCompileState* vertexStage;
  uint32_t spare[3];
  ScCompileState* geometryStage;
  ScCompileState* linkedState;
  const float* pointSize;
  const float* const* constantsIndirect;  // four floats per register; used when set
  const float* constants;
  const uint32_t* const* clipPlanes;      // six records of five words: word 0, then a, b, c, d
  const float* unitVectors;               // four floats per texture unit
  const float* pixelValues;
  const uint8_t* colourBytes;             // blue, green, red, alpha
  const uint32_t* fourValues;             // the position's mapping to window coordinates
  const float* fogStart;
  const float* fogEnd;
  const float* fogDensity;
};

// The context's shared scratch buffer and the size in bytes its programs
// asked for.
struct ScScratchBlock {
  CilAllocRecord block;
  uint32_t requestedBytes;
};

// Initialises one stage record (called for vertex, geometry and pixel in
// this order); the allocator's failure (0x8007000E) is returned.
HRESULT scInitShaderStage(CilDevice* device, HwShaderStage* stage);
// Gives back what scInitShaderStage allocated.
void scReleaseShaderStage(CilDevice* device, HwShaderStage* stage);
// Re-creates the scratch buffer for the requested size and writes its
// register packets at the cursor, advancing it; after a failed allocation
// the cursor stays behind the old buffer's address packets and
// invalidations (their patch locations are recorded), without the new
// buffer's packets.
void scEnsureScratchBuffer(CilDevice* device, ScScratchBlock* scratch, uint32_t** cursor);
// The rounded scratch size and the size field v of a request of `bytes`.
struct ScScratchSize {
  uint32_t bytes;
  uint32_t field;
};
ScScratchSize scScratchSizeOf(uint32_t bytes, uint32_t chipClassFlags);

}  // namespace zticd
