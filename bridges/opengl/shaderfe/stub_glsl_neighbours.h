// Work of the GLSL layer that is not built yet: the texture-target check of
// the hardware glue. The stand-in in stub_glsl_neighbours.cpp does none of
// that work: glslCheckTextureTargets reports the program's textureConflict
// byte, which nothing computes yet.
// glslBindBuiltinState (glsl_builtin_state.cpp) fills a linked program's
// built-in state masks and slots from the library's built-in records.
#pragma once

#include "shaderfe/glsl_objects.h"

namespace zticd {

void glslBindBuiltinState(GlslProgramObject* program);
// True when two samplers of different targets read one texture unit.
bool glslCheckTextureTargets(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
