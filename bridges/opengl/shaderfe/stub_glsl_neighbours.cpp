#include "shaderfe/stub_glsl_neighbours.h"

#include <cstring>

namespace zticd {

void glslBindBuiltinState(GlslProgramObject* program) {
  std::memset(program->builtinMasks, 0, sizeof program->builtinMasks);
  std::memset(program->builtinSlots, 0, sizeof program->builtinSlots);
}

bool glslCheckTextureTargets(GlContext*, GlslProgramObject* program) { return program->textureConflict != 0; }

}  // namespace zticd
