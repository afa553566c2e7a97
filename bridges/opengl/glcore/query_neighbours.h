// Services of neighbouring modules that the error, string, pointer and
// stipple queries read (vertex array objects, ARB programs).
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Vertex array objects (client_arrays.cpp): the pointer of a client array of the bound object
// (the texture-coordinate array of the client active unit), by its
// GL_*_ARRAY_POINTER name, or the ATI element-array pointer.
void* gcClientArrayPointer(GlContext* gc, GLenum pname);
// ARB programs (arb_programs.cpp): the message of the last failed program
// text, empty after a good one.
const GLubyte* gcArbProgramErrorString(GlContext* gc);

}  // namespace zticd
