// Client arrays and vertex array objects: the 32 array records of a vertex
// array object, the application objects behind vertex array names, the
// context's array-draw fields through which an array draw hands its request
// to the draw path, and the array dirty bits that make the next array draw
// choose its routines again.
//
// Array state is never validated when it is set: a change that can alter the
// drawing routine writes the array validators into the array draw slots, and
// the next array draw chooses the routines (array_draws.cpp).
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/client_arrays.h"

namespace zticd {

struct GlContext;
struct BufferObject;

// Updates record n of the vertex array in force and the dirty bits; checks
// nothing (the callers tested the arguments).
void gcSetClientArray(GlContext* gc, int n, int32_t size, uint32_t type, uint8_t normalized, uint8_t integer,
                      int32_t stride, const void* pointer);
// Writes the array validators into the array draw slots and sets the
// array-state-changed flag.
void gcInstallArrayValidators(GlContext* gc);
void gcInitVertexArrayObject(VertexArrayObject* object);
void gcBindVertexArrayObject(GlContext* gc, uint32_t name);
// The vertex array name table's free callback.
bool gcFreeVertexArrayObject(GlContext* gc, void* record);
// Context creation and destruction (state module).
int32_t gcInitVertexArrayState(GlContext* gc);
void gcFreeVertexArrayState(GlContext* gc);

// The five validators of the array draw slots: each recomputes the active
// arrays, lets the routines be chosen when the active set or the layout
// changed, writes them into the slots and calls the one of its own slot.
void gcValidateArraysArrayElement(GLint i);
void gcValidateArraysDrawArrays(GLenum mode, GLint first, GLsizei count);
void gcValidateArraysDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcValidateArraysDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei primcount);
void gcValidateArraysDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                           GLsizei primcount);
// Sets the context's array-streams-reusable flag for the draw path: 0 when
// the layout or the active set changed, or a changed pointer no longer
// matches the described streams.
void gcCheckArrayStreamsReusable(GlContext* gc);
// glMultiDrawArrays of several sub-draws of modes 0 to 8 as one indexed draw
// of independent primitives.
void gcMultiDrawArraysMerged(GlContext* gc, GLenum mode, const GLint* first, const GLsizei* count,
                             GLsizei primcount);

// The enabled state of a client-array capability (GL_VERTEX_ARRAY ... and
// GL_ELEMENT_ARRAY_ATI) for glIsEnabled; false for any other value.
bool gcClientArrayEnabled(const GlContext* gc, GLenum cap, bool* known);
// The integer value of a vertex-array query row (GL_VERTEX_ARRAY_SIZE ...,
// GL_VERTEX_ARRAY_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING).
int32_t gcClientArrayQuery(GlContext* gc, GLenum pname);

}  // namespace zticd
