// Services of neighbouring modules that the error, string, pointer and
// stipple queries read (vertex array objects, ARB programs). Until the ARB
// programs land, stub_query_neighbours.cpp stands in for their error string
// and counts its calls in gcQueryNeighbourCalls.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Vertex array objects (client_arrays.cpp): the pointer of a client array of the bound object
// (the texture-coordinate array of the client active unit), by its
// GL_*_ARRAY_POINTER name, or the ATI element-array pointer.
void* gcClientArrayPointer(GlContext* gc, GLenum pname);
// ARB programs: the program error string buffer.
const GLubyte* gcArbProgramErrorString(GlContext* gc);

struct GcQueryNeighbourCalls {
  int32_t packPolygonStipple;  // no longer a stand-in; kept for the record layout
  int32_t clientArrayPointer;  // no longer a stand-in; kept for the record layout
  int32_t arbProgramErrorString;
};
extern GcQueryNeighbourCalls gcQueryNeighbourCalls;

}  // namespace zticd
