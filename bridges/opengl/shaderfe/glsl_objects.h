// GLSL shader and program objects: the GL-side records over the GLSL
// compiler library's handles, the per-context GLSL state, the operations
// that create, attach, detach and destroy the objects, and the uniform
// storage that a linked program keeps per stage and constant-buffer slot.
// Shaders and programs share one name table per share group
// (names[kNamesGlslObjects]); an entry's kind word says which it is.
#pragma once

#include <cstddef>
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
// The object of the name with the kind asked for; null with
// GL_INVALID_VALUE for a name without object, GL_INVALID_OPERATION for the
// other kind.
void* glslLookupKind(GlContext* gc, GLuint name, uint32_t kind);
// Uniform names as GetUniformLocation reads them: the base length and
// element of "base[element]"; false when the subscript is not decimal.
bool glslParseUniformName(const char* name, size_t* baseLength, uint32_t* element);
// The location of element of the listed uniform with that base name, -1
// beyond its elements; found says whether a record had the name.
GLint glslFindUniformLocation(const GlslLinkInfo& info, const char* name, size_t baseLength, uint32_t element,
                              bool* found);
GLint glslFindSamplerLocation(const GlslLinkInfo& info, const char* name, size_t baseLength, uint32_t element);
// One GetProgramiv value; false for a name outside the table.
bool glslProgramParameter(const GlslProgramObject* p, GLenum pname, GLint* value);

// Uniform storage: a handle with private storage of at least words 32-bit
// words, all zero and dirty; null when anything could not be made.
UniformStorageHandle* gcCreateUniformStorage(GlContext* gc, uint32_t words);
// Releases a handle and its private storage, or takes a bound handle off
// its buffer's user list; null is ignored.
void gcFreeUniformStorage(GlContext* gc, UniformStorageHandle* handle);
// Binds a handle to a named buffer and puts it once on the buffer's user
// list; false after GL_OUT_OF_MEMORY.
bool gcBindUniformBuffer(GlContext* gc, UniformStorageHandle* handle, BufferObject* buffer);
// What a dying buffer does to each handle on its list: the handle stays
// bound, pointing at nothing.
void gcDetachUniformStorage(GlContext* gc, UniformStorageHandle* handle);
// Takes a bound handle off the user list of the buffer it points at.
void gcUnlinkUniformStorage(GlContext* gc, UniformStorageHandle* handle);

// The GL type of a library type code; 0 for none.
GLenum gcShaderTypeEnum(uint32_t typeCode);

}  // namespace zticd
