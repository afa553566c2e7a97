// ZtGlsl, the GLSL compiler library: compiles and links GLSL shaders and
// programs for the OpenGL client driver, which keeps only the handles. Every
// function returns a 32-bit value; "forwardCompatible" is 1 for a
// forward-compatible OpenGL 3.0 or 3.1 context, else 0.
//
// The link output (GlslLinkInfo and the records it points at) is written by
// the library and stays valid until the program's next successful link or
// its deletion; a failed link leaves the previous output in place. The
// driver writes only GlslUniformRecord::boundBuffer and ::firstLocation,
// GlslSamplerRecord::firstLocation, the sampler units and
// GlslBlockRecord::binding.
#pragma once

#include <cstdint>

#define ZTGLSL_API __attribute__((visibility("default")))

extern "C" {

// Eleven words, in this order.
struct GlslCompilerConfig {
  uint32_t reserved0;  // 8
  uint32_t maxVertexAttribs;
  uint32_t reserved2;  // 8
  int32_t minProgramTexelOffset;
  int32_t maxProgramTexelOffset;
  uint32_t maxGeometryTotalOutputComponents;
  uint32_t maxTransformFeedbackInterleavedComponents;
  uint32_t maxTransformFeedbackSeparateComponents;
  uint32_t maxVertexUniformBlocks;
  uint32_t maxGeometryUniformBlocks;
  uint32_t maxFragmentUniformBlocks;
};
static_assert(sizeof(GlslCompilerConfig) == 11 * 4, "eleven words");

// A compiled stage: a model-4 token program (version token, length token,
// instructions) for the hardware shader builders.
struct GlslExecutable {
  uint32_t stage;       // 0 vertex, 1 geometry, 2 fragment
  uint32_t codeLength;  // in 32-bit tokens
  const uint32_t* code;
};
static_assert(sizeof(GlslExecutable) == 8 + sizeof(void*), "stage, length, code");

// Usage codes of attributes and varyings.
enum GlslUsageCode : uint32_t {
  kGlslUsagePosition = 0,
  kGlslUsageGeneric = 1,  // generic attributes (index = location) and user varyings (index = varying number)
  kGlslUsageNormal = 2,
  kGlslUsageFragCoord = 3,
  kGlslUsageTexCoord = 4,
  kGlslUsagePointSize = 5,
  kGlslUsageColor = 6,  // index 0 primary, 1 secondary (2, 3 the back colours)
  kGlslUsageFog = 7,
  kGlslUsageClipVertex = 8,
  kGlslUsageFrontFacing = 9,
  kGlslUsagePointCoord = 10,
  kGlslUsageClipDistance = 11,  // gl_ClipDistance: four distances to an output register
  // gl_VertexID: an input register the driver feeds with each vertex's
  // number (the vertex number of a draw without indices, the index value of
  // an indexed one) as one float; it takes no attribute slot.
  kGlslUsageVertexId = 12,
  // gl_InstanceID: an input register the driver feeds with the draw's
  // instance number as one float; it takes no attribute slot.
  kGlslUsageInstanceId = 13,
};

// Type codes of uniforms, samplers and attributes (0-24 values, 25-54
// samplers, 55 a struct).
constexpr uint32_t kGlslTypeStruct = 55;

struct GlslAttributeRecord {
  const char* name;
  uint32_t usage;       // GlslUsageCode
  uint32_t usageIndex;  // for a generic attribute its location
  uint32_t type;        // type code
  uint32_t inputRegister;
  uint32_t elements;
};
static_assert(sizeof(GlslAttributeRecord) == (sizeof(void*) == 4 ? 24 : 32), "24 bytes with 32-bit pointers");

struct GlslVaryingRecord {
  uint32_t reserved0;
  const char* name;
  uint32_t usage;
  uint32_t usageIndex;
  uint32_t type;
  uint32_t elements;
  uint32_t outputRegister;  // input register for fragment-stage inputs
  uint32_t components;
  uint32_t reserved[3];
};
static_assert(sizeof(GlslVaryingRecord) == (sizeof(void*) == 4 ? 44 : 56), "44 bytes with 32-bit pointers");

struct GlslFragDataRecord {
  const char* name;
  uint32_t color;
  uint32_t outputRegister;
  uint32_t reserved;
};
static_assert(sizeof(GlslFragDataRecord) == (sizeof(void*) == 4 ? 16 : 24), "16 bytes with 32-bit pointers");

struct GlslBlockRecord {
  const char* name;
  uint32_t reserved4;
  uint32_t dataSize;
  uint32_t activeUniforms;
  const uint32_t* uniformIndices;
  uint32_t referenced[3];  // vertex, geometry, fragment
  uint32_t reserved32[4];
  uint32_t binding;  // written by the driver
};
static_assert(sizeof(GlslBlockRecord) == (sizeof(void*) == 4 ? 52 : 64), "52 bytes with 32-bit pointers");

struct GlslUniformRecord {
  uint32_t reserved0;
  const char* name;
  uint32_t builtinState;
  uint32_t type;
  uint32_t components;
  uint32_t reserved20;
  uint32_t elements;
  uint32_t firstUsedElement;
  uint32_t activeSize;
  uint32_t bindable;
  uint32_t topLevel;
  int32_t block;
  uint32_t arrayStride;
  uint32_t matrixStride;
  uint32_t rowMajor;
  uint32_t used[3];
  uint32_t slot[3];
  uint32_t offset[3];
  uint32_t extent[3];
  uint32_t reserved108;
  uint32_t boundBuffer;    // written by the driver
  uint32_t firstLocation;  // written by the driver
};
static_assert(sizeof(GlslUniformRecord) == (sizeof(void*) == 4 ? 120 : 128), "120 bytes with 32-bit pointers");

struct GlslSamplerElement {
  uint32_t used[3];
  uint32_t slot[3];
};
static_assert(sizeof(GlslSamplerElement) == 24, "six words");

struct GlslSamplerRecord {
  const char* name;
  uint32_t reserved4;
  uint32_t type;
  uint32_t reserved12;
  uint32_t elements;
  uint32_t* units;  // written by the driver
  GlslSamplerElement* stages;
  uint32_t firstLocation;  // written by the driver
};
static_assert(sizeof(GlslSamplerRecord) == (sizeof(void*) == 4 ? 32 : 48), "32 bytes with 32-bit pointers");

// Words 0 to 24, in this order; pointers are native pointers.
struct GlslLinkInfo {
  uint32_t maxAttributeNameLength;
  uint32_t attributeCount;
  GlslAttributeRecord* attributes;
  uint32_t maxSamplerNameLength;
  uint32_t samplerCount;
  GlslSamplerRecord* samplers;
  uint32_t maxUniformNameLength;
  uint32_t settableCount;
  uint32_t listedCount;
  uint32_t totalCount;
  GlslUniformRecord* uniforms;
  uint32_t maxBlockNameLength;
  uint32_t blockCount;
  GlslBlockRecord* blocks;
  uint32_t reserved14;
  uint32_t vertexOutputCount;
  GlslVaryingRecord* vertexOutputs;
  uint32_t reserved17;
  uint32_t reserved18;
  uint32_t geometryOutputCount;
  GlslVaryingRecord* geometryOutputs;
  uint32_t fragmentInputCount;
  GlslVaryingRecord* fragmentInputs;
  uint32_t fragmentOutputCount;
  GlslFragDataRecord* fragmentOutputs;
};

ZTGLSL_API uint32_t OGL_Compiler_Initialize(const GlslCompilerConfig* config);
ZTGLSL_API uint32_t OGL_Compiler_Finalize();
// kind: 0 vertex, 1 geometry, 2 fragment. Handles are never 0.
ZTGLSL_API uint32_t OGL_Compiler_CreateShader(uint32_t kind);
ZTGLSL_API uint32_t OGL_Compiler_CreateProgram();
ZTGLSL_API uint32_t OGL_Compiler_ProgramAttachShader(uint32_t program, uint32_t shader);
ZTGLSL_API uint32_t OGL_Compiler_ProgramDetachShader(uint32_t program, uint32_t shader);
ZTGLSL_API uint32_t OGL_Compiler_DeleteShader(uint32_t shader);
ZTGLSL_API uint32_t OGL_Compiler_DeleteProgram(uint32_t program);
ZTGLSL_API uint32_t OGL_Compiler_SetShaderSource(uint32_t shader, const char* text, uint32_t forwardCompatible, uint32_t reserved);
ZTGLSL_API uint32_t OGL_Compiler_CompileShader(uint32_t shader, uint32_t forwardCompatible, uint32_t reserved);
ZTGLSL_API uint32_t OGL_Compiler_SetXfbVaryings(uint32_t program, uint32_t count, const char* const* names, uint32_t separate);
ZTGLSL_API uint32_t OGL_Compiler_LinkProgram(uint32_t program, GlslLinkInfo* info, uint32_t forwardCompatible);
ZTGLSL_API uint32_t OGL_Compiler_ValidateProgram(uint32_t program);
ZTGLSL_API uint32_t OGL_Compiler_SetInfoLog(uint32_t program, const char* text);
ZTGLSL_API uint32_t OGL_Compiler_GetInfoLogLength(uint32_t handle);
ZTGLSL_API uint32_t OGL_Compiler_GetShaderSourceLength(uint32_t shader);
ZTGLSL_API const char* OGL_Compiler_GetInfoLog(uint32_t handle);
ZTGLSL_API const char* OGL_Compiler_GetShaderSource(uint32_t shader);
ZTGLSL_API uint32_t OGL_Compiler_BindAttribLocation(uint32_t program, uint32_t index, const char* name);
ZTGLSL_API uint32_t OGL_Compiler_BindFragDataLocation(uint32_t program, uint32_t color, const char* name);
// parameter: 0 vertices out, 1 input type, 2 output type.
ZTGLSL_API uint32_t OGL_Compiler_ProgramParameteri(uint32_t program, uint32_t parameter, int32_t value);
ZTGLSL_API const GlslExecutable* OGL_Compiler_GetBinVertexExecutable(uint32_t program);
ZTGLSL_API const GlslExecutable* OGL_Compiler_GetBinGeometryExecutable(uint32_t program);
ZTGLSL_API const GlslExecutable* OGL_Compiler_GetBinFragmentExecutable(uint32_t program);
// The initial words of a uniform declared with an initializer, as its
// storage holds them (4 words a register); null (and 0 words) for one
// without. Valid until the program is linked again or deleted.
ZTGLSL_API const uint32_t* OGL_Compiler_GetUniformInitializer(uint32_t program, const char* name, uint32_t* words);

}  // extern "C"
