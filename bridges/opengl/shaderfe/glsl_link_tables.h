// The tables a successful link builds from the library's link output, so
// that the draw path never asks the library: attribute and fragment-output
// slots, sampler units, constant buffers, uniform locations and the
// transform-feedback output indices.
#pragma once

#include "shaderfe/glsl_objects.h"

namespace zticd {

void glslBuildAttributeSlots(GlslProgramObject* program);
void glslBuildFragDataSlots(GlslProgramObject* program);
void glslResetSamplerSlots(GlslProgramObject* program);
// The next four return false after latching GL_OUT_OF_MEMORY.
bool glslCreateConstantBuffers(GlContext* gc, GlslProgramObject* program);
bool glslBuildLocationTable(GlContext* gc, GlslProgramObject* program);
bool glslResolveXfbVaryings(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
