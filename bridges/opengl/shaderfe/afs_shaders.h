// ATI_fragment_shader objects of a context: set-up and release of the
// context's shader state, binding, and the name table's free callback.
#pragma once

#include <cstdint>

#include "context/records/afs_records.h"

namespace zticd {

struct GlContext;

int32_t afsInitShaderState(GlContext* gc);
void afsReleaseShaderState(GlContext* gc);
void afsBindShader(GlContext* gc, uint32_t id);
// The name table's free callback: true when the object was freed.
bool afsFreeShaderObject(GlContext* gc, void* object);

}  // namespace zticd
