// The scenes of clears under a scissor box, the blend equations and the
// three fog modes. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

// One vertex of the given colour, and one quadrilateral of one colour from
// (x0, y0) to (x1, y1) at depth 0 (defined in scene_table.cpp).
void vertex(const SceneGl& gl, float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
            unsigned char a = 255);
void flatQuad(const SceneGl& gl, float x0, float y0, float x1, float y1, unsigned char r, unsigned char g,
              unsigned char b, unsigned char a = 255);

void clearScissor(const SceneGl& gl);
void blendEquations(const SceneGl& gl);
void fogLinear(const SceneGl& gl);
void fogExp(const SceneGl& gl);
void fogExp2(const SceneGl& gl);

}  // namespace zttest
