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
constexpr const char* kArbMaskedTextureMove =
    "result.color written in parts (MAD result.color.xyz, then MOV result.color.w) is not what the program "
    "computes: the pixels show the texel as sampled, its alpha included (at (14, 8) 230 230 26 77 where the "
    "reference has 219 82 36 255); the assembler's tokens are right (mad oC0.xyz, r0, r1, c4; mov oC0.w, "
    "c2.w), and the same values written whole from a temporary match (arb_program_pair_whole_colour): the "
    "back end's handling of a colour output written by several instructions";

void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
