// The scenes drawn by programs: GLSL 1.10 and 1.20 programs and a pair of
// ARB vertex and fragment programs, their entry points looked up through
// the table's ProcAddress. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslIntegerAndArraySamplers(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
