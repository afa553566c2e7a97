// EXT_vertex_shader objects of a context: set-up and release of the
// context's shader state, binding, the name table's free callback, and what
// the recording and the value entry points share (flushing, invalidating,
// resolving symbol ids).
#pragma once

#include <cstdint>

#include "context/records/evs_records.h"

namespace zticd {

struct GlContext;

int32_t evsInitShaderState(GlContext* gc);
void evsReleaseShaderState(GlContext* gc);
void evsBindShader(GlContext* gc, uint32_t id);
bool evsFreeShaderObject(GlContext* gc, void* object);

// Records the error and marks the current shader's definition invalid.
void evsInvalidate(GlContext* gc, uint32_t error);
// The symbol record of an id, or null when the id names none; as a result
// only an output, local, input or bound parameter is accepted. Does not mark
// the symbol referenced.
EvsSymbol* evsLookupSymbol(GlContext* gc, uint32_t id, bool asResult);
// Appends a record at the cursor; null when the instruction buffer is full
// (the shader is then invalid and GL_INVALID_OPERATION recorded).
EvsInstruction* evsAppendInstruction(GlContext* gc, uint32_t code);

}  // namespace zticd
