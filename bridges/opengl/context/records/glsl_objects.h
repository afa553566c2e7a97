// GLSL shader and program objects: the GL-side records over the GLSL
// compiler library's handles, the per-context GLSL state, the operations
// that create, attach, detach and destroy the objects, and the uniform
// storage that a linked program keeps per stage and constant-buffer slot.
// Shaders and programs share one name table per share group
// (names[kNamesGlslObjects]); an entry's kind word says which it is.
// The records the GL context holds; the functions are declared in
// "shaderfe/glsl_objects.h".
#pragma once

#include <cstdint>
#include <GL/gl.h>

#include "context/records/buffer_objects.h"
#include "ztglsl/ztglsl.h"

namespace zticd {

struct GlContext;

constexpr uint32_t kGlslObjectShader = 0;
constexpr uint32_t kGlslObjectProgram = 1;

constexpr int kGlslStages = 3;           // vertex, geometry, fragment
constexpr int kGlslConstantSlots = 15;   // constant-buffer slots per stage
constexpr int kGlslSamplerIndices = 48;  // fragment 0-15, vertex 16-31, geometry 32-47
constexpr int kGlslAttributeSlots = 32;  // conventional 0-15, generic 16-31
constexpr int kGlslFragDataSlots = 8;
constexpr uint32_t kGlslAttachedGrowth = 32;
constexpr int kGlslBuiltinMaskWords = 86;
constexpr int kGlslBuiltinSlots = 304;

struct GlslShaderObject {
  uint32_t useCount;  // always 0 for a shader
  uint32_t kind;      // kGlslObjectShader
  uint32_t name;
  uint32_t compilerHandle;
  GLenum shaderType;
  uint8_t deletePending;
  uint8_t compileStatus;
  uint32_t attachCount;
};

// One output of a vertex-processing stage, as transform feedback reads it.
struct GlslOutputRecord {
  const char* name;
  uint32_t typeCode;
  int32_t elementCount;
};

struct GlslStageOutputs {
  const GlslOutputRecord* records;
  uint32_t count;
};

// Locations: 0 to uniformCount - 1 are the elements of the listed uniform
// records, the rest the elements of the sampler records; an entry holds
// the record index.
struct UniformLocationTable {
  uint32_t totalCount;
  uint32_t uniformCount;
  uint32_t* entries;
};

// The values of one stage's constant-buffer slot: private storage (a
// nameless buffer object whose backEnd is the hardware record, size the
// byte size, shadow the system copy and uniformUsers the register dirty
// bytes) or a named buffer bound to a uniform.
struct UniformStorageHandle {
  uint8_t bound;
  uint8_t dirty;
  BufferObject* storage;
};

struct BuiltinStateSlot {
  uint32_t used[kGlslStages];
  uint32_t slot[kGlslStages];
  uint32_t offset[kGlslStages];
};
static_assert(sizeof(BuiltinStateSlot) == 36, "nine words");

// The hardware samplers that read one texture unit, per stage (vertex,
// geometry, fragment), and their counts.
struct UnitSamplerList {
  uint8_t samplers[kGlslStages][kGlslSamplerIndices];
  uint32_t counts[kGlslStages];
};
static_assert(sizeof(UnitSamplerList) == 3 * 48 + 3 * 4, "three lists, three counts");

struct GlslHwProgram;

struct GlslProgramObject {
  uint32_t useCount;  // contexts whose current program this is
  uint32_t kind;      // kGlslObjectProgram
  uint32_t name;
  uint32_t compilerHandle;
  uint8_t deletePending;
  uint8_t linkStatus;
  uint32_t validateFlags;  // 1 library refused, 2 no hardware code, 4 texture target conflict
  uint32_t attachedCapacity;
  uint32_t attachedCount;
  GlslShaderObject** attachedShaders;  // holes where shaders were detached
  uint8_t hasVertexShader;             // stages, set at link from the attached shaders
  uint8_t hasGeometryShader;
  uint8_t hasFragmentShader;
  int32_t geometryVerticesOut;
  GLenum geometryInputType;
  GLenum geometryOutputType;
  GLenum linkedOutputType;
  uint32_t linkSerial;
  GlslLinkInfo linkInfo;
  UniformLocationTable locations;
  uint32_t builtinMasks[kGlslBuiltinMaskWords];
  BuiltinStateSlot builtinSlots[kGlslBuiltinSlots];
  UniformStorageHandle* constantBuffers[kGlslStages][kGlslConstantSlots];
  uint32_t constantBufferOffsets[kGlslStages][kGlslConstantSlots];
  int32_t constantBufferSizes[kGlslStages][kGlslConstantSlots];
  int32_t samplerUnits[kGlslSamplerIndices];
  uint64_t textureSamplerMask;
  UnitSamplerList unitSamplerLists[kGlslSamplerIndices];
  uint32_t unitTargets[kGlslStages][kGlslSamplerIndices];
  uint64_t samplerSerial;
  uint8_t textureConflict;
  uint32_t attributeSlotMask;
  uint32_t inputMask;
  int32_t attributeSlots[kGlslAttributeSlots];
  // The input register the vertex shader reads gl_VertexID in, which the
  // draw feeds with each vertex's number; -1 when it reads none.
  int32_t vertexNumberRegister;
  // The input register it reads gl_InstanceID in, which each draw feeds
  // with its instance's number; -1 when it reads none.
  int32_t instanceNumberRegister;
  int32_t fragDataSlots[kGlslFragDataSlots];
  // Transform feedback as glTransformFeedbackVaryings set it; names are
  // copies from the context allocator, owned by the program.
  uint32_t feedbackBufferMode;  // GL_INTERLEAVED_ATTRIBS or GL_SEPARATE_ATTRIBS
  uint32_t varyingCount;
  char** varyingNames;
  uint32_t varyingMaxLength;  // terminator included
  // Built by the last link: for each varying, the index of its output
  // record in the last vertex-processing stage, and those records.
  const uint32_t* varyingMap;
  uint32_t varyingMapCount;
  GlslStageOutputs vertexOutputs;
  GlslStageOutputs geometryOutputs;
  GlslHwProgram* hwProgram;
};

// The program in use and the stages the context copies from it.
struct GlslInUse {
  GlslProgramObject* program;  // null: fixed function
  uint8_t hasVertexShader;
  uint8_t hasGeometryShader;
  uint8_t hasFragmentShader;
};

// The rest of a context's GLSL state.
struct GlslContextState {
  GLenum programOutputType;   // the current program's linked geometry output type
  uint64_t samplerDirtyMask;  // bit i: samplerUnits[i] changed since the last validation
  uint64_t samplerSerial;     // the current program's samplerSerial when last compared
};

// Word 8 bits of the GLSL program state.
constexpr uint32_t kGcDirty8GlslVertexPipeline = 0x10000;
constexpr uint32_t kGcDirty8GlslFragmentPipeline = 0x20000;
constexpr uint32_t kGcDirty8GlslProgram = 0x8000;
constexpr uint32_t kGcDirty8GlslSamplers = 0x100000;
constexpr uint32_t kGcDirty8GlslUniformBuffers = 0x800000;
constexpr uint32_t kGcDirty8GlslGeometryPipeline = 0x1000000;
constexpr uint32_t kGcDirty8GlslUniformConstants = 0x4000000;

}  // namespace zticd
