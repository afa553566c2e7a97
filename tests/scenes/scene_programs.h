// The scenes drawn by programs: GLSL 1.10 and 1.20 programs and a pair of
// ARB vertex and fragment programs, their entry points looked up through
// the table's ProcAddress. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

// Why the installed machine's frames of some program scenes differ.
constexpr const char* kUntranslatedBuiltins =
    "the GLSL code generator translates none of sqrt, normalize, reflect, pow, mix, clamp, step, smoothstep, "
    "fract, mod, floor, gl_FragCoord or an integer uniform: the fragment stage has no hardware code (the link "
    "log warns) and its draws leave no pixels";

void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
