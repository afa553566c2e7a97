// Built-in functions of GLSL 1.40 that the installed front end declares only
// from a later version.
#pragma once

#include <string>

namespace ztglsl {

// A GLSL 1.40 shader that calls inverse() gets its mat2, mat3 and mat4 forms
// as definitions placed after its leading #version, #extension and #pragma
// lines, followed by a #line that keeps the shader's own line numbers; any
// other text comes back unchanged.
std::string withGlsl140Builtins(const std::string& text);

}  // namespace ztglsl
