// The scenes drawn by programs: GLSL 1.10 and 1.20 programs and a pair of
// ARB vertex and fragment programs, their entry points looked up through
// the table's ProcAddress. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

// Why the installed machine's frames of some program scenes differ.
constexpr const char* kBuiltinProgramsLoseResults =
    "the code generator translates every built-in these programs use (their token programs, run by the reference "
    "model-4 interpreter, give GL's values, and each function alone draws GL's value on the chip), but the back "
    "end's compile of the longer program loses its results: the nine-band program leaves 0 in every pixel; "
    "vec3 c = vec3(clamp(..), clamp(..), clamp(..)) drawn as vec4(c, 1.0) puts its lanes in the wrong places (at "
    "t = 0.03 e6 00 00 e6 where GL gives 00 40 e6 ff) while the same three clamps written into gl_FragColor directly "
    "match";
void glslLighting(const SceneGl& gl);
void glslTextureDiscard(const SceneGl& gl);
void glslUniformArrayLoop(const SceneGl& gl);
void glslBuiltins(const SceneGl& gl);
void glslFragCoord(const SceneGl& gl);
void glslMatrixUniforms(const SceneGl& gl);
void arbProgramPair(const SceneGl& gl);
void arbProgramPairWholeColour(const SceneGl& gl);

}  // namespace zttest
