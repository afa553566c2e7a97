// The GL queries of GLSL shaders and programs: object tests, parameters,
// sources and logs, attached shaders, active attributes and uniforms, the
// attribute, uniform and fragment-data locations, and the integer forms of
// the generic-attribute queries. While a display list is compiled they
// execute at once.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

namespace {

constexpr int kGenericArrayBase = 16;  // generic attribute i is client array 16 + i

GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gc && gcOutsideBegin(gc) ? gc : nullptr;
}

GlslShaderObject* shaderOf(GlContext* gc, GLuint name) {
  return static_cast<GlslShaderObject*>(glslLookupKind(gc, name, kGlslObjectShader));
}
GlslProgramObject* programOf(GlContext* gc, GLuint name) {
  return static_cast<GlslProgramObject*>(glslLookupKind(gc, name, kGlslObjectProgram));
}

bool startsWithGl(const char* name) { return std::strncmp(name, "gl_", 3) == 0; }

// Copies n characters of text (NULs past its end) and a NUL after them.
void copyText(const char* text, uint32_t n, char* out) {
  uint32_t i = 0;
  for (; i < n && text && text[i]; ++i) out[i] = text[i];
  for (; i < n; ++i) out[i] = '\0';
  out[n] = '\0';
}

void copyLog(const char* text, uint32_t length, GLsizei bufSize, GLsizei* lengthOut, char* out) {
  const uint32_t n = static_cast<uint32_t>(bufSize - 1) < length ? static_cast<uint32_t>(bufSize - 1) : length;
  copyText(text, n, out);
  if (lengthOut) *lengthOut = static_cast<GLsizei>(n);
}

uint32_t activeUniformCount(const GlslLinkInfo& info) {
  return (info.totalCount - info.listedCount) + info.settableCount + info.samplerCount;
}

// The record of an active uniform index: a uniform record or a sampler.
struct ActiveUniform {
  const GlslUniformRecord* uniform;
  const GlslSamplerRecord* sampler;
};

bool activeUniform(const GlslLinkInfo& info, uint32_t index, ActiveUniform* out) {
  const uint32_t hidden = info.listedCount - info.settableCount;
  *out = {};
  if (index < info.settableCount) {
    out->uniform = &info.uniforms[index];
  } else if (index < info.totalCount - hidden) {
    out->uniform = &info.uniforms[index + hidden];
  } else if (index - (info.totalCount - hidden) < info.samplerCount) {
    out->sampler = &info.samplers[index - (info.totalCount - hidden)];
  } else {
    return false;
  }
  return true;
}

// The checks of the attribute and fragment-data location queries: the
// linked program of the name, or null with the error set.
GlslProgramObject* linkedForName(GLuint program, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  if (program == 0 || !name) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  if (startsWithGl(name)) return gcSetContextError(gc, GL_INVALID_OPERATION), nullptr;
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return nullptr;
  if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  return p;
}

// The checks of the active attribute and uniform queries: the linked
// program, or null (an unlinked program answers an empty name).
GlslProgramObject* linkedForActive(GLuint program, GLsizei bufSize, GLsizei* length, const GLint* size,
                                   const GLenum* type, GLchar* name, GlContext** context) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  *context = gc;
  if (program == 0 || !size || !type || !name || bufSize <= 0) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  GlslProgramObject* p = programOf(gc, program);
  if (!p || p->linkStatus) return p;
  if (length) *length = 0;
  name[0] = '\0';
  return nullptr;
}

bool sameBase(const char* candidate, const char* name, size_t baseLength) {
  return std::strlen(candidate) == baseLength && std::strncmp(candidate, name, baseLength) == 0;
}

}  // namespace

// Splits name into a base length and an element; false for a name whose
// subscript holds anything but decimal digits.
bool glslParseUniformName(const char* name, size_t* baseLength, uint32_t* element) {
  const size_t length = std::strlen(name);
  *baseLength = length;
  *element = 0;
  if (length < 4 || name[length - 1] != ']') return true;
  const char* open = std::strrchr(name, '[');
  if (!open) return true;
  uint64_t value = 0;
  for (const char* c = open + 1; c < name + length - 1; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *baseLength = static_cast<size_t>(open - name);
  *element = static_cast<uint32_t>(value);
  return true;
}

GLint glslFindUniformLocation(const GlslLinkInfo& info, const char* name, size_t baseLength, uint32_t element,
                              bool* found) {
  for (uint32_t i = 0; i < info.listedCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    if (!r.name || !sameBase(r.name, name, baseLength)) continue;
    *found = true;
    return element < r.elements ? static_cast<GLint>(r.firstLocation + element) : -1;
  }
  *found = false;
  return -1;
}

GLint glslFindSamplerLocation(const GlslLinkInfo& info, const char* name, size_t baseLength, uint32_t element) {
  for (uint32_t i = 0; i < info.samplerCount; ++i) {
    const GlslSamplerRecord& r = info.samplers[i];
    if (!r.name || !sameBase(r.name, name, baseLength)) continue;
    return element < r.elements ? static_cast<GLint>(r.firstLocation + element) : -1;
  }
  return -1;
}

GLboolean imIsShader(GLuint name) {
  GlContext* gc = enter();
  if (!gc || name == 0) return GL_FALSE;
  auto* object = static_cast<GlslShaderObject*>(glslLookupObject(gc, name));
  return object && object->kind == kGlslObjectShader ? GL_TRUE : GL_FALSE;
}

GLboolean imIsProgram(GLuint name) {
  GlContext* gc = enter();
  if (!gc || name == 0) return GL_FALSE;
  auto* object = static_cast<GlslProgramObject*>(glslLookupObject(gc, name));
  return object && object->kind == kGlslObjectProgram ? GL_TRUE : GL_FALSE;
}

void imGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (shader == 0 || !params) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = shaderOf(gc, shader);
  if (!s) return;
  switch (pname) {
    case GL_SHADER_TYPE: *params = static_cast<GLint>(s->shaderType); return;
    case GL_DELETE_STATUS: *params = s->deletePending; return;
    case GL_COMPILE_STATUS: *params = s->compileStatus; return;
    case GL_INFO_LOG_LENGTH: *params = static_cast<GLint>(OGL_Compiler_GetInfoLogLength(s->compilerHandle)); return;
    case GL_SHADER_SOURCE_LENGTH:
      *params = static_cast<GLint>(OGL_Compiler_GetShaderSourceLength(s->compilerHandle));
      return;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

// One program parameter; false for a name outside the table.
bool glslProgramParameter(const GlslProgramObject* p, GLenum pname, GLint* value) {
  const GlslLinkInfo& info = p->linkInfo;
  const uint32_t maxUniform =
      info.maxUniformNameLength > info.maxSamplerNameLength ? info.maxUniformNameLength : info.maxSamplerNameLength;
  uint32_t v = 0;
  switch (pname) {
    case GL_DELETE_STATUS: v = p->deletePending; break;
    case GL_LINK_STATUS: v = p->linkStatus; break;
    case GL_VALIDATE_STATUS: v = p->validateFlags == 0 ? 1 : 0; break;
    case GL_INFO_LOG_LENGTH: v = OGL_Compiler_GetInfoLogLength(p->compilerHandle); break;
    case GL_ATTACHED_SHADERS: v = p->attachedCount; break;
    case GL_ACTIVE_ATTRIBUTES: v = info.attributeCount; break;
    case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: v = info.maxAttributeNameLength; break;
    case GL_ACTIVE_UNIFORMS: v = activeUniformCount(info); break;
    case GL_ACTIVE_UNIFORM_MAX_LENGTH: v = maxUniform; break;
    case GL_ACTIVE_UNIFORM_BLOCKS: v = info.blockCount; break;
    case GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH: v = info.maxBlockNameLength; break;
    case GL_TRANSFORM_FEEDBACK_BUFFER_MODE: v = p->feedbackBufferMode; break;
    case GL_TRANSFORM_FEEDBACK_VARYINGS: v = p->varyingCount; break;
    case GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH: v = p->varyingMaxLength; break;
    case GL_GEOMETRY_VERTICES_OUT_ARB: v = static_cast<uint32_t>(p->geometryVerticesOut); break;
    case GL_GEOMETRY_INPUT_TYPE_ARB: v = p->geometryInputType; break;
    case GL_GEOMETRY_OUTPUT_TYPE_ARB: v = p->geometryOutputType; break;
    default: return false;
  }
  *value = static_cast<GLint>(v);
  return true;
}

void imGetProgramiv(GLuint program, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !params) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  if (!glslProgramParameter(p, pname, params)) gcSetContextError(gc, GL_INVALID_ENUM);
}

void imGetAttachedShaders(GLuint program, GLsizei maxCount, GLsizei* count, GLuint* shaders) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !shaders) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  const GLsizei attached = static_cast<GLsizei>(p->attachedCount);
  const GLsizei n = maxCount < attached ? maxCount : attached;
  GLsizei written = 0;
  for (uint32_t i = 0; i < p->attachedCapacity && written < n; ++i)
    if (p->attachedShaders[i]) shaders[written++] = p->attachedShaders[i]->name;
  if (count) *count = written;
}

void imGetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source) {
  GlContext* gc = enter();
  if (!gc) return;
  if (shader == 0 || !source) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = shaderOf(gc, shader);
  if (!s || bufSize <= 0) return;
  copyLog(OGL_Compiler_GetShaderSource(s->compilerHandle), OGL_Compiler_GetShaderSourceLength(s->compilerHandle),
          bufSize, length, source);
}

void imGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
  GlContext* gc = enter();
  if (!gc) return;
  if (shader == 0 || !infoLog) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (bufSize <= 0) return;
  GlslShaderObject* s = shaderOf(gc, shader);
  if (!s) return;
  copyLog(OGL_Compiler_GetInfoLog(s->compilerHandle), OGL_Compiler_GetInfoLogLength(s->compilerHandle), bufSize,
          length, infoLog);
}

void imGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !infoLog) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p || bufSize <= 0) return;
  copyLog(OGL_Compiler_GetInfoLog(p->compilerHandle), OGL_Compiler_GetInfoLogLength(p->compilerHandle), bufSize,
          length, infoLog);
}

void imGetActiveAttrib(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,
                       GLchar* name) {
  GlContext* gc = nullptr;
  GlslProgramObject* p = linkedForActive(program, bufSize, length, size, type, name, &gc);
  if (!p) return;
  if (index >= p->linkInfo.attributeCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  const GlslAttributeRecord& r = p->linkInfo.attributes[index];
  *type = gcShaderTypeEnum(r.type);
  *size = 1;
  copyLog(r.name, static_cast<uint32_t>(r.name ? std::strlen(r.name) : 0), bufSize, length, name);
}

GLint imGetAttribLocation(GLuint program, const GLchar* name) {
  GlslProgramObject* p = linkedForName(program, name);
  if (!p) return -1;
  for (uint32_t i = 0; i < p->linkInfo.attributeCount; ++i) {
    const GlslAttributeRecord& r = p->linkInfo.attributes[i];
    if (r.name && std::strcmp(r.name, name) == 0) return static_cast<GLint>(r.usageIndex);
  }
  return -1;
}

void imGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,
                        GLchar* name) {
  GlContext* gc = nullptr;
  GlslProgramObject* p = linkedForActive(program, bufSize, length, size, type, name, &gc);
  if (!p) return;
  ActiveUniform a;
  if (!activeUniform(p->linkInfo, index, &a)) return gcSetContextError(gc, GL_INVALID_VALUE);
  const char* text = a.uniform ? a.uniform->name : a.sampler->name;
  const size_t full = text ? std::strlen(text) : 0;
  if (length) *length = static_cast<GLsizei>(full);
  *size = static_cast<GLint>(a.uniform ? a.uniform->activeSize : a.sampler->elements);
  *type = gcShaderTypeEnum(a.uniform ? a.uniform->type : a.sampler->type);
  copyText(text, static_cast<uint32_t>(bufSize - 1), name);
}

GLint imGetUniformLocation(GLuint program, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return -1;
  if (program == 0 || !name || startsWithGl(name)) return gcSetContextError(gc, GL_INVALID_VALUE), -1;
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return -1;
  if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_OPERATION), -1;
  size_t baseLength = 0;
  uint32_t element = 0;
  if (!glslParseUniformName(name, &baseLength, &element)) return -1;
  bool found = false;
  const GLint location = glslFindUniformLocation(p->linkInfo, name, baseLength, element, &found);
  return found ? location : glslFindSamplerLocation(p->linkInfo, name, baseLength, element);
}

GLint imGetFragDataLocation(GLuint program, const GLchar* name) {
  GlslProgramObject* p = linkedForName(program, name);
  if (!p) return -1;
  for (uint32_t i = 0; i < p->linkInfo.fragmentOutputCount; ++i) {
    const GlslFragDataRecord& r = p->linkInfo.fragmentOutputs[i];
    if (r.name && std::strcmp(r.name, name) == 0) return static_cast<GLint>(r.color);
  }
  return -1;
}

namespace {

// The integer generic-attribute queries: one word, or the four current words.
void attribWords(GLuint index, GLenum pname, uint32_t* out) {
  GlContext* gc = enter();
  if (!gc) return;
  if (index >= static_cast<GLuint>(gc->limits.maxVertexAttribs) || index >= kGcGenericAttribs || !out)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  const VertexArrayObject* vao = gc->clientArrays.inForce;
  const ClientArray& a = vao->arrays[kGenericArrayBase + index];
  switch (pname) {
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: *out = (vao->enabledMask >> (kGenericArrayBase + index)) & 1; return;
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: *out = static_cast<uint32_t>(a.size); return;
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE: *out = static_cast<uint32_t>(a.stride); return;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: *out = a.type; return;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: *out = a.normalized; return;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER: *out = a.integer; return;
    case GL_CURRENT_VERTEX_ATTRIB:
      if (index == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
      std::memcpy(out, gc->currentGenericAttribs[index], 16);
      return;
    default: return gcSetContextError(gc, GL_INVALID_VALUE);
  }
}

}  // namespace

void imGetVertexAttribIiv(GLuint index, GLenum pname, GLint* params) {
  attribWords(index, pname, reinterpret_cast<uint32_t*>(params));
}
void imGetVertexAttribIuiv(GLuint index, GLenum pname, GLuint* params) { attribWords(index, pname, params); }

void imGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer) {
  GlContext* gc = enter();
  if (!gc) return;
  if (index >= static_cast<GLuint>(gc->limits.maxVertexAttribs) || index >= kGcGenericAttribs || !pointer)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return gcSetContextError(gc, GL_INVALID_VALUE);
  *pointer = const_cast<void*>(gc->clientArrays.inForce->arrays[kGenericArrayBase + index].pointer);
}

}  // namespace zticd
