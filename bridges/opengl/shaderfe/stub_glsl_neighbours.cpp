/*
 * Answers the texture-target check from the program's stored conflict byte alone.
 */
#include "shaderfe/stub_glsl_neighbours.h"

namespace zticd {

bool glslCheckTextureTargets(GlContext*, GlslProgramObject* program) { return program->textureConflict != 0; }

}  // namespace zticd
