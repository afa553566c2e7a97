// GLSL shader and program objects: the GL-side records over the GLSL
// compiler library's handles, the per-context GLSL state, the operations
// that create, attach, detach and destroy the objects, and the uniform
// storage that a linked program keeps per stage and constant-buffer slot.
// Shaders and programs share one name table per share group
// (names[kNamesGlslObjects]); an entry's kind word says which it is.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/glsl_objects.h"
#include "globjects/buffer_objects.h"
#include "ztglsl/ztglsl.h"

namespace zticd {

struct GlContext;

struct GlslHwProgram;

// Context creation and destruction.
int32_t glslInitContext(GlContext* gc);
void glslFinishContext(GlContext* gc);

bool glslInitShaderObject(GlslShaderObject* shader, GLenum type, uint32_t name);
bool glslInitProgramObject(GlContext* gc, GlslProgramObject* program, uint32_t name);
void glslAttachShader(GlContext* gc, GlslProgramObject* program, GlslShaderObject* shader);
void glslDetachShader(GlContext* gc, GlslProgramObject* program, GlslShaderObject* shader);
// Destroys the object now, or marks it for deletion while it is in use.
void glslDeleteThroughTable(GlContext* gc, void* object);
// The name table's free callback: true when the object died.
bool glslFreeObject(GlContext* gc, void* object);
bool glslDeleteShaderObject(GlContext* gc, GlslShaderObject* shader);
bool glslDeleteProgramObject(GlContext* gc, GlslProgramObject* program);
// The object stored under a name, or null (an absent name, or a name
// without object).
void* glslLookupObject(GlContext* gc, uint32_t name);

// Uniform storage: a handle with private storage of at least words 32-bit
// words, all zero and dirty; null when anything could not be made.
UniformStorageHandle* gcCreateUniformStorage(GlContext* gc, uint32_t words);
// Releases a handle and its private storage; null is ignored.
void gcFreeUniformStorage(GlContext* gc, UniformStorageHandle* handle);

// The GL type of a library type code; 0 for none.
GLenum gcShaderTypeEnum(uint32_t typeCode);

}  // namespace zticd
