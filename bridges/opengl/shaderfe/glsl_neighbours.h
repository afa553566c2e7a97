// Work of the GLSL layer that other files of the layer call.
// glslCheckTextureTargets (glsl_texture_units.cpp) tells whether one texture
// unit is read with two different targets.
// glslBindBuiltinState (glsl_builtin_state.cpp) fills a linked program's
// built-in state masks and slots from the library's built-in records.
#pragma once

#include "shaderfe/glsl_objects.h"

namespace zticd {

void glslBindBuiltinState(GlslProgramObject* program);
// True when two samplers of different targets read one texture unit.
bool glslCheckTextureTargets(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
