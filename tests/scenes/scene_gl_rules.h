// The scenes of GL rules that programs written against GL check: polygon
// edges under glPolygonMode(GL_LINE) and their edge flags, and the depth
// and stencil pixel paths (clears, tested glDrawPixels and glCopyPixels,
// stencil operations of both faces), and colours chosen by face. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void edgeFlagsPolygonLine(const SceneGl& gl);
void depthPixelPaths(const SceneGl& gl);
void stencilPixelPaths(const SceneGl& gl);
void twoSidedColours(const SceneGl& gl);

}  // namespace zttest
