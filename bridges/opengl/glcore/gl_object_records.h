// Records of GL objects whose own modules have not landed yet: GLSL program
// objects, with only the fields that the transform-feedback entry points
// read and write. Their module takes these records over and extends them.
// Buffer objects are globjects/buffer_objects.h.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "globjects/buffer_objects.h"

namespace zticd {

struct GlContext;

// Kind word that starts every object of the GLSL program/shader name table.
constexpr uint32_t kGlslObjectProgram = 1;
constexpr uint32_t kGlslObjectShader = 2;

// One output of a vertex-processing stage, as the link describes it.
struct GlslOutputRecord {
  const char* name;
  uint32_t typeCode;     // the compiler's type code
  int32_t elementCount;
};

struct GlslStageOutputs {
  const GlslOutputRecord* records;
  uint32_t count;
};

struct GlslProgramObject {
  uint32_t kind;  // kGlslObjectProgram
  uint32_t name;
  uint8_t hasVertexShader;
  uint8_t hasGeometryShader;
  uint8_t hasFragmentShader;
  uint8_t linked;
  // Transform feedback as glTransformFeedbackVaryings set it; names are
  // copies from the context allocator, owned by the program.
  uint32_t feedbackBufferMode;  // GL_INTERLEAVED_ATTRIBS or GL_SEPARATE_ATTRIBS
  uint32_t varyingCount;
  char** varyingNames;
  uint32_t varyingMaxLength;  // terminator included
  // Built by the last link: for each varying it covered, the index of its
  // output record in the last vertex-processing stage.
  const uint32_t* varyingMap;
  uint32_t varyingMapCount;
  GlslStageOutputs vertexOutputs;
  GlslStageOutputs geometryOutputs;
};

// The program in use and the stage bytes the context copies from it.
struct GlslInUse {
  GlslProgramObject* program;
  uint8_t hasVertexShader;
  uint8_t hasGeometryShader;
  uint8_t hasFragmentShader;
};

// The shader-type table: the GL type enum of a compiler type code.
GLenum gcShaderTypeEnum(uint32_t typeCode);

}  // namespace zticd
