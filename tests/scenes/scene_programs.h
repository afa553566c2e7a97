// The scenes drawn by programs: GLSL 1.10 and 1.20 programs and a pair of
// ARB vertex and fragment programs, their entry points looked up through
// the table's ProcAddress. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

// Why the installed machine's frames of some program scenes differ.
constexpr const char* kFragCoordOneValue =
    "gl_FragCoord is declared as the position system value (dcl_input_ps_siv, position, linear without "
    "perspective), which the stage linkage feeds from no slot (attribute word 0x10001); the chip delivers one "
    "value at every pixel (x and y near 1, z and w 1 or more), so every pixel of the quad differs";

void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
