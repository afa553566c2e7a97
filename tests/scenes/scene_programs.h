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
constexpr const char* kLoopLastTurnLost =
    "an if in the unrolled loop over the uniform arrays loses the last turn's sum: right of the fourth edge "
    "(x = 45) the pixels keep the first three colours' sum (at (50, 5) 89 128 140 where the reference has "
    "166 178 166). The code generator's model-4 tokens are right (four turns of ge, add and movc reading "
    "cb0[4-7] and cb0[0-3], 11 temporaries); the four ifs written out without the loop lose the fourth sum "
    "too, a loop of three turns matches, and a nested if or a ?: in the turn leaves no pixels at all: the "
    "back end's compile of the longer program";

void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
