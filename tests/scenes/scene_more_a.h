// The scenes of clears under a scissor box, the blend equations and the
// three fog modes. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void clearScissor(const SceneGl& gl);
void blendEquations(const SceneGl& gl);
void fogLinear(const SceneGl& gl);
void fogExp(const SceneGl& gl);
void fogExp2(const SceneGl& gl);

}  // namespace zttest
