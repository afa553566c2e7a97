// Work of the GLSL layer that is not built yet: the built-in state bindings
// of a linked program and the texture-target check of the hardware glue.
// The stand-ins in stub_glsl_neighbours.cpp do none of that work:
// glslBindBuiltinState clears the program's built-in masks and slots and
// binds nothing; glslCheckTextureTargets reports the program's
// textureConflict byte, which nothing computes yet.
#pragma once

#include "shaderfe/glsl_objects.h"

namespace zticd {

void glslBindBuiltinState(GlslProgramObject* program);
// True when two samplers of different targets read one texture unit.
bool glslCheckTextureTargets(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
