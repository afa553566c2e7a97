// The GL queries of GLSL shaders and programs: object tests, parameters,
// sources and logs, attached shaders, active attributes and uniforms, the
// attribute, uniform and fragment-data locations, the uniform indices and
// blocks, the ARB_shader_objects handle queries, and the integer forms of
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

// Each im entry point passes through here, directly or by way of a helper. On null the caller only
// returns its failure value and sets no error of its own.
GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gc && gcOutsideBegin(gc) ? gc : nullptr;
}

// The requested kind is what justifies the downcast. Callers return on null without setting an
// error themselves, so reporting a bad name is left to glslLookupKind.
GlslShaderObject* shaderOf(GlContext* gc, GLuint name) {
  return static_cast<GlslShaderObject*>(glslLookupKind(gc, name, kGlslObjectShader));
}
GlslProgramObject* programOf(GlContext* gc, GLuint name) {
  return static_cast<GlslProgramObject*>(glslLookupKind(gc, name, kGlslObjectProgram));
}

// The comparison stops at a terminating NUL, so a name shorter than three characters is handled
// without reading past its end.
bool startsWithGl(const char* name) { return std::strncmp(name, "gl_", 3) == 0; }

// Copies n characters of text (NULs past its end) and a NUL after them.
void copyText(const char* text, uint32_t n, char* out) {
  // The index runs on from the first loop into the second, so a text that ends early, or a null
  // one, is filled up with NULs. The caller's buffer needs room for n + 1 characters.
  uint32_t i = 0;
  for (; i < n && text && text[i]; ++i) out[i] = text[i];
  for (; i < n; ++i) out[i] = '\0';
  out[n] = '\0';
}

// The count given back leaves out the terminator. A log of 10 characters read into a buffer of 4
// copies 3, puts the NUL in the fourth place and reports 3.
void copyLog(const char* text, uint32_t length, GLsizei bufSize, GLsizei* lengthOut, char* out) {
  // bufSize must be at least 1. With 0 the subtraction would turn into a huge unsigned value and
  // the clamp would no longer limit the copy, so callers turn such sizes away first.
  const uint32_t n = static_cast<uint32_t>(bufSize - 1) < length ? static_cast<uint32_t>(bufSize - 1) : length;
  copyText(text, n, out);
  if (lengthOut) *lengthOut = static_cast<GLsizei>(n);
}

// The count must agree with the index ranges activeUniform accepts, or a caller looping up to it
// would miss entries or run into an error. The listed records beyond the settable ones are left
// out of the sum.
uint32_t activeUniformCount(const GlslLinkInfo& info) {
  return (info.totalCount - info.listedCount) + info.settableCount + info.samplerCount;
}

// The record of an active uniform index: a uniform record or a sampler.
struct ActiveUniform {
  // After activeUniform succeeds exactly one of the two pointers is set, and the readers choose by
  // testing one for null. Both point into the link info and own nothing.
  const GlslUniformRecord* uniform;
  const GlslSamplerRecord* sampler;
};

// Maps a GL active index onto two tables, passing over the listed records that are not settable.
// With 3 settable, 5 listed, 7 in total and 2 samplers, 2 are hidden: indices 0-2 are records 0-2,
// 3-4 are records 5-6, 5-6 are samplers 0-1, and 7 fails.
bool activeUniform(const GlslLinkInfo& info, uint32_t index, ActiveUniform* out) {
  // This is the size of the gap in the uniform table between the settable records and those after
  // the listed ones.
  const uint32_t hidden = info.listedCount - info.settableCount;
  *out = {};
  if (index < info.settableCount) {
    out->uniform = &info.uniforms[index];
  } else if (index < info.totalCount - hidden) {
    // Adding the gap steps over the hidden records, so the GL indices stay consecutive.
    out->uniform = &info.uniforms[index + hidden];
  } else if (index - (info.totalCount - hidden) < info.samplerCount) {
    // The unsigned subtraction cannot wrap, because the branch before it has already taken every
    // index below the first sampler's.
    out->sampler = &info.samplers[index - (info.totalCount - hidden)];
  } else {
    // A false return is both the range check of the queries and the end condition of the loops
    // that walk all active uniforms.
    return false;
  }
  return true;
}

// GL names an active array by its first element, "a[0]" for the record a
// of more than one element (the records do not tell an array of one
// element from a single value).
bool namedByFirstElement(const ActiveUniform& a) {
  // Exactly one of the pointers must be set here, so a must come from a successful activeUniform
  // call.
  return (a.uniform ? a.uniform->elements : a.sampler->elements) > 1;
}

const char* recordName(const ActiveUniform& a) { return a.uniform ? a.uniform->name : a.sampler->name; }

// The characters of the active uniform's name.
uint32_t activeNameLength(const ActiveUniform& a) {
  // A record without a name counts as length 0. The 3 added characters are those of "[0]", so an
  // array "light" of 4 elements gives 8; the terminator is not counted.
  const char* name = recordName(a);
  return static_cast<uint32_t>(name ? std::strlen(name) : 0) + (namedByFirstElement(a) ? 3u : 0u);
}

// Its first n characters (NULs past its end) and a NUL after them.
void copyActiveName(const ActiveUniform& a, uint32_t n, char* out) {
  const char* name = recordName(a);
  const uint32_t base = static_cast<uint32_t>(name ? std::strlen(name) : 0);
  const uint32_t full = activeNameLength(a);
  // Each position comes from the stored name, then from the suffix, then from NUL padding. For the
  // array "light" with n = 6 the result is "light[", so a cut may fall inside the suffix.
  for (uint32_t i = 0; i < n; ++i) out[i] = i < base ? name[i] : i < full ? "[0]"[i - base] : '\0';
  out[n] = '\0';
}

// The longest name of the settable uniforms and the samplers (the
// built-in records are not counted), with its terminator; 0 without any.
uint32_t longestActiveName(const GlslLinkInfo& info) {
  uint32_t longest = 0;
  ActiveUniform a;
  // The loop needs no count of its own, since activeUniform returns false at the first index past
  // the last sampler.
  for (uint32_t i = 0; activeUniform(info, i, &a); ++i) {
    // A uniform record at or past settableCount is a built-in one. Samplers have indices in that
    // range too, which is why the uniform pointer is tested as well.
    if (a.uniform && i >= info.settableCount) continue;
    const uint32_t n = activeNameLength(a) + 1;
    if (n > longest) longest = n;
  }
  return longest;
}

// The checks of the attribute and fragment-data location queries: the
// linked program of the name, or null with the error set.
GlslProgramObject* linkedForName(GLuint program, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  // The comma expression sets the error and then yields the null result, a form used throughout
  // these queries to do both in one return.
  if (program == 0 || !name) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  // The reserved prefix is tested before the program is looked up, so such a name gets this error
  // whatever the program name is.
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
  // The context is handed out because the callers still have to report an index out of range. They
  // use it only when the returned program is not null, and by then it has been set.
  GlContext* gc = enter();
  if (!gc) return nullptr;
  *context = gc;
  // length is the one optional output. Requiring a positive bufSize here lets the later code write
  // name[0] and subtract one from the size.
  if (program == 0 || !size || !type || !name || bufSize <= 0) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  GlslProgramObject* p = programOf(gc, program);
  // Two outcomes leave here: null when the lookup failed, or the program when it is linked.
  if (!p || p->linkStatus) return p;
  // An unlinked program is not an error at this point: the name comes back empty with length 0,
  // size and type keep their contents, and the null result makes the caller stop.
  if (length) *length = 0;
  name[0] = '\0';
  return nullptr;
}

// The lengths are compared as well as the characters, so "light" does not match a record "lights".
// name may carry a subscript after baseLength, which is why it is not compared as a whole string.
bool sameBase(const char* candidate, const char* name, size_t baseLength) {
  return std::strlen(candidate) == baseLength && std::strncmp(candidate, name, baseLength) == 0;
}

// The source and log lengths GL reports: the text's characters and its
// terminator, 0 for no text.
uint32_t withTerminator(uint32_t characters) { return characters ? characters + 1 : 0; }
// A source of 120 characters reports 121, the buffer size needed to read all of it, while an empty
// one reports 0 and not 1.
uint32_t sourceLengthWithTerminator(uint32_t handle) { return withTerminator(OGL_Compiler_GetShaderSourceLength(handle)); }
uint32_t logLengthWithTerminator(uint32_t handle) { return withTerminator(OGL_Compiler_GetInfoLogLength(handle)); }

}  // namespace

// Splits name into a base length and an element; false for a name whose
// subscript holds anything but decimal digits.
bool glslParseUniformName(const char* name, size_t* baseLength, uint32_t* element) {
  // For "a[12]" the base length is 1 and the element 12. A name without a closing subscript keeps
  // its whole length and element 0, so "a" and "a[0]" lead to the same location.
  const size_t length = std::strlen(name);
  *baseLength = length;
  *element = 0;
  // The shortest name with a subscript, such as "a[0]", has four characters.
  if (length < 4 || name[length - 1] != ']') return true;
  // Searching from the end takes only the final subscript: "s[1].m[2]" has the base "s[1].m" and
  // element 2, and the inner subscript stays part of the name.
  const char* open = std::strrchr(name, '[');
  if (!open) return true;
  uint64_t value = 0;
  for (const char* c = open + 1; c < name + length - 1; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
    // Clamping at each digit keeps the 64-bit value from overflowing however many digits follow.
    // The clamped element is then not below any 32-bit element count, so the location lookups
    // answer -1.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *baseLength = static_cast<size_t>(open - name);
  *element = static_cast<uint32_t>(value);
  return true;
}

// found tells an unknown name from a known one without a location. Both return -1, but only an
// unknown name lets imGetUniformLocation go on to the samplers.
GLint glslFindUniformLocation(const GlslLinkInfo& info, const char* name, size_t baseLength, uint32_t element,
                              bool* found) {
  // Only the listed records are searched, so the built-in ones that follow them in the table never
  // yield a location.
  for (uint32_t i = 0; i < info.listedCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    if (!r.name || !sameBase(r.name, name, baseLength)) continue;
    *found = true;
    // A uniform block's member is set through its buffer: it has no location.
    if (r.block != -1) return -1;
    // Elements have consecutive locations. With firstLocation 8 and 4 elements, element 2 is at
    // 10, and element 4 is out of range and gives -1.
    return element < r.elements ? static_cast<GLint>(r.firstLocation + element) : -1;
  }
  *found = false;
  return -1;
}

// This is the last table searched, so a plain -1 is enough for both an unknown name and an element
// out of range.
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
  // Name 0 is answered without a lookup and without an error.
  if (!gc || name == 0) return GL_FALSE;
  auto* object = static_cast<GlslShaderObject*>(glslLookupObject(gc, name));
  // The lookup does not ask for a kind, so the test here is what makes a program's name answer
  // GL_FALSE.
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
  // Name 0 and a null output are refused before the lookup, and params is left as it was.
  if (shader == 0 || !params) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = shaderOf(gc, shader);
  if (!s) return;
  switch (pname) {
    case GL_SHADER_TYPE: *params = static_cast<GLint>(s->shaderType); return;
    case GL_DELETE_STATUS: *params = s->deletePending; return;
    case GL_COMPILE_STATUS: *params = s->compileStatus; return;
    case GL_INFO_LOG_LENGTH: *params = static_cast<GLint>(logLengthWithTerminator(s->compilerHandle)); return;
    case GL_SHADER_SOURCE_LENGTH: *params = static_cast<GLint>(sourceLengthWithTerminator(s->compilerHandle)); return;
    // Nothing has been written to params when the pname is unknown.
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

// One program parameter; false for a name outside the table.
bool glslProgramParameter(const GlslProgramObject* p, GLenum pname, GLint* value) {
  // Used by both imGetProgramiv and the handle queries. An unknown pname leaves value untouched
  // and sets no error, so each caller decides how to report it.
  const GlslLinkInfo& info = p->linkInfo;
  const uint32_t maxUniform = longestActiveName(info);
  uint32_t v = 0;
  switch (pname) {
    case GL_DELETE_STATUS: v = p->deletePending; break;
    case GL_LINK_STATUS: v = p->linkStatus; break;
    // The flags are inverted for GL: no flag set means the validation status is 1, and any set bit
    // makes it 0.
    case GL_VALIDATE_STATUS: v = p->validateFlags == 0 ? 1 : 0; break;
    case GL_INFO_LOG_LENGTH: v = logLengthWithTerminator(p->compilerHandle); break;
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
  // A negative maxCount makes n negative as well, so the loop does not run and the count is 0.
  const GLsizei n = maxCount < attached ? maxCount : attached;
  GLsizei written = 0;
  // The slot array can have holes, so the whole capacity is walked and null slots are skipped.
  // Slots holding 3, null and 5 with room for two names give 3 and 5.
  for (uint32_t i = 0; i < p->attachedCapacity && written < n; ++i)
    if (p->attachedShaders[i]) shaders[written++] = p->attachedShaders[i]->name;
  if (count) *count = written;
}

void imGetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source) {
  GlContext* gc = enter();
  if (!gc) return;
  if (shader == 0 || !source) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = shaderOf(gc, shader);
  // copyLog subtracts one from the size, so a buffer without room for the NUL has to stop here. No
  // error is set for it.
  if (!s || bufSize <= 0) return;
  copyLog(OGL_Compiler_GetShaderSource(s->compilerHandle), OGL_Compiler_GetShaderSourceLength(s->compilerHandle),
          bufSize, length, source);
}

void imGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
  GlContext* gc = enter();
  if (!gc) return;
  if (shader == 0 || !infoLog) return gcSetContextError(gc, GL_INVALID_VALUE);
  // Without room for the terminator nothing is written, neither the text nor the length.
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
  // The valid indices are 0 to attributeCount - 1, the same count that GL_ACTIVE_ATTRIBUTES
  // reports.
  if (index >= p->linkInfo.attributeCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  const GlslAttributeRecord& r = p->linkInfo.attributes[index];
  *type = gcShaderTypeEnum(r.type);
  *size = 1;
  // A record without a name is passed with length 0, so the caller gets an empty string.
  copyLog(r.name, static_cast<uint32_t>(r.name ? std::strlen(r.name) : 0), bufSize, length, name);
}

GLint imGetAttribLocation(GLuint program, const GLchar* name) {
  GlslProgramObject* p = linkedForName(program, name);
  if (!p) return -1;
  for (uint32_t i = 0; i < p->linkInfo.attributeCount; ++i) {
    const GlslAttributeRecord& r = p->linkInfo.attributes[i];
    // The result is the attribute's usage index, not its position i in the table, so it cannot be
    // used as the index of imGetActiveAttrib.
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
  if (length) *length = static_cast<GLsizei>(activeNameLength(a));
  *size = static_cast<GLint>(a.uniform ? a.uniform->activeSize : a.sampler->elements);
  *type = gcShaderTypeEnum(a.uniform ? a.uniform->type : a.sampler->type);
  // copyActiveName pads with NULs, so all bufSize characters of the caller's buffer are written,
  // even for a short name.
  copyActiveName(a, static_cast<uint32_t>(bufSize - 1), name);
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
  // A malformed subscript such as "a[x]" is just a name that matches nothing: the answer is -1 and
  // no error is set.
  if (!glslParseUniformName(name, &baseLength, &element)) return -1;
  bool found = false;
  const GLint location = glslFindUniformLocation(p->linkInfo, name, baseLength, element, &found);
  // A block member counts as found, so its -1 is returned as it is and no sampler is searched for
  // under that name.
  return found ? location : glslFindSamplerLocation(p->linkInfo, name, baseLength, element);
}

GLint imGetFragDataLocation(GLuint program, const GLchar* name) {
  GlslProgramObject* p = linkedForName(program, name);
  if (!p) return -1;
  for (uint32_t i = 0; i < p->linkInfo.fragmentOutputCount; ++i) {
    const GlslFragDataRecord& r = p->linkInfo.fragmentOutputs[i];
    // The whole name is compared without taking a subscript apart, and the answer is the record's
    // color number, not its position in the table.
    if (r.name && std::strcmp(r.name, name) == 0) return static_cast<GLint>(r.color);
  }
  return -1;
}

namespace {

// The integer generic-attribute queries: one word, or the four current words.
void attribWords(GLuint index, GLenum pname, uint32_t* out) {
  GlContext* gc = enter();
  if (!gc) return;
  // The index is checked against the context's limit and the fixed bound before it is used on any
  // array. The unsigned comparison also catches a negative value passed as GLuint.
  if (index >= static_cast<GLuint>(gc->limits.maxVertexAttribs) || index >= kGcGenericAttribs || !out)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  const VertexArrayObject* vao = gc->clientArrays.inForce;
  const ClientArray& a = vao->arrays[kGenericArrayBase + index];
  switch (pname) {
    // The enable bit uses the same offset as the array slot: generic attribute 3 is arrays[19] and
    // bit 19 of the mask.
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: *out = (vao->enabledMask >> (kGenericArrayBase + index)) & 1; return;
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: *out = static_cast<uint32_t>(a.size); return;
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE: *out = static_cast<uint32_t>(a.stride); return;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: *out = a.type; return;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: *out = a.normalized; return;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER: *out = a.integer; return;
    case GL_CURRENT_VERTEX_ATTRIB:
      // In GL's compatibility behavior attribute 0 stands for the vertex position and has no
      // current value to return.
      if (index == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
      // The 16 bytes are four 32-bit words copied without conversion, so out must have room for
      // four values here, while the other pnames write just one.
      std::memcpy(out, gc->currentGenericAttribs[index], 16);
      return;
    default: return gcSetContextError(gc, GL_INVALID_VALUE);
  }
}

}  // namespace

void imGetVertexAttribIiv(GLuint index, GLenum pname, GLint* params) {
  // The signed and unsigned forms share the same words; the cast changes only the pointer type,
  // not the bits stored.
  attribWords(index, pname, reinterpret_cast<uint32_t*>(params));
}
void imGetVertexAttribIuiv(GLuint index, GLenum pname, GLuint* params) { attribWords(index, pname, params); }

void imGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer) {
  GlContext* gc = enter();
  if (!gc) return;
  if (index >= static_cast<GLuint>(gc->limits.maxVertexAttribs) || index >= kGcGenericAttribs || !pointer)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  // This query knows a single pname, and pointer is not written for any other.
  if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return gcSetContextError(gc, GL_INVALID_VALUE);
  *pointer = const_cast<void*>(gc->clientArrays.inForce->arrays[kGenericArrayBase + index].pointer);
}

namespace {


// Copies a name into a buffer of bufSize characters, cut to fit with its NUL;
// length (when given) = the characters before the NUL.
void copyName(const char* text, GLsizei bufSize, GLsizei* length, GLchar* out) {
  const uint32_t full = static_cast<uint32_t>(text ? std::strlen(text) : 0);
  // bufSize must be at least 1, which the caller checks. A name "Lights" read into 4 characters
  // becomes "Lig" with length 3.
  const uint32_t n = static_cast<uint32_t>(bufSize) - 1 < full ? static_cast<uint32_t>(bufSize) - 1 : full;
  copyText(text, n, out);
  if (length) *length = static_cast<GLsizei>(n);
}

GLuint uniformIndexOf(const GlslLinkInfo& info, const char* name) {
  // By the record's name, or an array also by its first element's, "a[0]"
  // for a, as the active names give it.
  const size_t length = std::strlen(name);
  // The length must exceed 3 so that something is left in front of the suffix; "[0]" alone is not
  // taken for an array name.
  const bool first = length > 3 && std::strcmp(name + length - 3, "[0]") == 0;
  ActiveUniform a;
  // The position returned is the index activeUniform accepts, so it can be passed straight to the
  // other active uniform queries. A record without a name still uses up its index.
  for (uint32_t i = 0; activeUniform(info, i, &a); ++i) {
    const char* r = recordName(a);
    if (!r) continue;
    if (std::strcmp(r, name) == 0) return i;
    // A block's member is found so as an array of one element too when it
    // has an array stride.
    const bool array = namedByFirstElement(a) || (a.uniform && a.uniform->block >= 0 && a.uniform->arrayStride != 0);
    // Only the suffix "[0]" is accepted. For an array "light", both "light" and "light[0]" give
    // its index, but "light[1]" gives GL_INVALID_INDEX.
    if (first && array && std::strlen(r) == length - 3 && std::strncmp(r, name, length - 3) == 0) return i;
  }
  return GL_INVALID_INDEX;
}

// One GetActiveUniformsiv value; false for a pname outside the table.
bool activeUniformValue(const ActiveUniform& a, GLenum pname, GLint* value) {
  // GL counts the terminator here, so the array "light" reports 9: five characters, three for
  // "[0]" and the NUL.
  const GLint nameLength = static_cast<GLint>(activeNameLength(a)) + 1;
  // Samplers have their own record type and never belong to a block, so the block, offset and
  // stride values are answered with -1 without reading a record field.
  if (a.sampler) {
    switch (pname) {
      case GL_UNIFORM_TYPE: *value = static_cast<GLint>(gcShaderTypeEnum(a.sampler->type)); return true;
      case GL_UNIFORM_SIZE: *value = static_cast<GLint>(a.sampler->elements); return true;
      case GL_UNIFORM_NAME_LENGTH: *value = nameLength; return true;
      case GL_UNIFORM_IS_ROW_MAJOR: *value = 0; return true;
      case GL_UNIFORM_BLOCK_INDEX:
      case GL_UNIFORM_OFFSET:
      case GL_UNIFORM_ARRAY_STRIDE:
      case GL_UNIFORM_MATRIX_STRIDE: *value = -1; return true;
      default: return false;
    }
  }
  const GlslUniformRecord& r = *a.uniform;
  switch (pname) {
    case GL_UNIFORM_TYPE: *value = static_cast<GLint>(gcShaderTypeEnum(r.type)); return true;
    case GL_UNIFORM_SIZE: *value = static_cast<GLint>(r.elements); return true;
    case GL_UNIFORM_NAME_LENGTH: *value = nameLength; return true;
    case GL_UNIFORM_BLOCK_INDEX: *value = r.block; return true;
    // The record counts offsets in units of four bytes and GL wants bytes, so a stored 6 is
    // reported as 24. A uniform outside any block has no offset and gives -1.
    case GL_UNIFORM_OFFSET: *value = r.block == -1 ? -1 : static_cast<GLint>(4 * r.offset[0]); return true;
    case GL_UNIFORM_ARRAY_STRIDE: *value = static_cast<GLint>(r.arrayStride); return true;
    case GL_UNIFORM_MATRIX_STRIDE: *value = static_cast<GLint>(r.matrixStride); return true;
    case GL_UNIFORM_IS_ROW_MAJOR: *value = static_cast<GLint>(r.rowMajor); return true;
    default: return false;
  }
}

// The ARB_shader_objects parameters: one unsigned value; false with the
// error set (nothing written); true without a value for the attribute
// pnames of a shader.
bool objectParameter(GlContext* gc, GLhandleARB object, GLenum pname, uint32_t* value, bool* written) {
  *written = false;
  if (object == 0) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  // The object is read through the shader type before its kind is known, so both object types must
  // keep kind and compilerHandle in the same place.
  auto* any = static_cast<GlslShaderObject*>(glslLookupObject(gc, object));
  if (!any) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  const bool shader = any->kind == kGlslObjectShader;
  // This stays null for a shader, so every use of it below has to be guarded by the kind.
  const GlslProgramObject* program = shader ? nullptr : reinterpret_cast<const GlslProgramObject*>(any);
  const uint32_t handle = any->compilerHandle;
  // -1: not valid for this kind; 0: the program's GetProgramiv value.
  int kindCheck = 1;
  // The cases either store the value themselves and leave kindCheck at 1, or only set kindCheck
  // and let the code after the switch raise the error or fetch the program's value.
  switch (pname) {
    case GL_OBJECT_TYPE_ARB: *value = shader ? GL_SHADER_OBJECT_ARB : GL_PROGRAM_OBJECT_ARB; break;
    case GL_OBJECT_SUBTYPE_ARB:
      if (!shader) kindCheck = -1; else *value = any->shaderType;
      break;
    case GL_OBJECT_DELETE_STATUS_ARB: *value = shader ? any->deletePending : program->deletePending; break;
    case GL_OBJECT_COMPILE_STATUS_ARB:
      if (!shader) kindCheck = -1; else *value = any->compileStatus;
      break;
    case GL_OBJECT_INFO_LOG_LENGTH_ARB: *value = logLengthWithTerminator(handle); break;
    case GL_OBJECT_SHADER_SOURCE_LENGTH_ARB:
      if (!shader) kindCheck = -1; else *value = sourceLengthWithTerminator(handle);
      break;
    case GL_OBJECT_LINK_STATUS_ARB:
    case GL_OBJECT_VALIDATE_STATUS_ARB:
    case GL_OBJECT_ATTACHED_OBJECTS_ARB:
    case GL_OBJECT_ACTIVE_UNIFORMS_ARB:
    case GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB: kindCheck = shader ? -1 : 0; break;
    case GL_OBJECT_ACTIVE_ATTRIBUTES_ARB:
    case GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB:
      // Returning here leaves written false, so the caller sees success but does not touch params.
      if (shader) return true;
      kindCheck = 0;
      break;
    default: return gcSetContextError(gc, GL_INVALID_ENUM), false;
  }
  if (kindCheck < 0) return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  if (kindCheck == 0) {
    GLint v = 0;
    // The ARB pnames that reach this call have the same numeric values as the GetProgramiv ones,
    // for example GL_OBJECT_LINK_STATUS_ARB and GL_LINK_STATUS, so pname passes unchanged. All of
    // them are in the table, so the result needs no test.
    glslProgramParameter(program, pname, &v);
    *value = static_cast<uint32_t>(v);
  }
  *written = true;
  return true;
}

}  // namespace

void imGetUniformIndices(GLuint program, GLsizei count, const GLchar* const* names, GLuint* indices) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || count <= 0 || !names || !indices) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  for (GLsizei i = 0; i < count; ++i) {
    // The entry is set first, so a null name in the list still gets a defined answer. A name not
    // found is no error either.
    indices[i] = GL_INVALID_INDEX;
    if (names[i]) indices[i] = uniformIndexOf(p->linkInfo, names[i]);
  }
}

void imGetActiveUniformsiv(GLuint program, GLsizei count, const GLuint* indices, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || count <= 0 || !indices || !params) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  for (GLsizei i = 0; i < count; ++i) {
    ActiveUniform a;
    // The index is resolved before pname is looked at, so a call with both wrong reports
    // GL_INVALID_VALUE.
    if (!activeUniform(p->linkInfo, indices[i], &a)) return gcSetContextError(gc, GL_INVALID_VALUE);
    if (!activeUniformValue(a, pname, &params[i])) return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

void imGetActiveUniformName(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || bufSize <= 0 || !name) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  ActiveUniform a;
  if (!activeUniform(p->linkInfo, index, &a)) return gcSetContextError(gc, GL_INVALID_VALUE);
  const uint32_t full = activeNameLength(a);
  // The name is cut to leave room for the NUL, and length reports the cut count: "light[0]" read
  // into 6 characters gives "light" and 5.
  const uint32_t n = static_cast<uint32_t>(bufSize) - 1 < full ? static_cast<uint32_t>(bufSize) - 1 : full;
  copyActiveName(a, n, name);
  if (length) *length = static_cast<GLsizei>(n);
}

GLuint imGetUniformBlockIndex(GLuint program, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return GL_INVALID_INDEX;
  if (program == 0 || !name) return gcSetContextError(gc, GL_INVALID_VALUE), GL_INVALID_INDEX;
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return GL_INVALID_INDEX;
  for (uint32_t i = 0; i < p->linkInfo.blockCount; ++i) {
    const GlslBlockRecord& b = p->linkInfo.blocks[i];
    // Block names are compared whole, and the position in the table is the block index the other
    // block queries take.
    if (b.name && std::strcmp(b.name, name) == 0) return i;
  }
  return GL_INVALID_INDEX;
}

void imGetActiveUniformBlockiv(GLuint program, GLuint block, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !params) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  if (block >= p->linkInfo.blockCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  const GlslBlockRecord& b = p->linkInfo.blocks[block];
  switch (pname) {
    case GL_UNIFORM_BLOCK_BINDING: *params = static_cast<GLint>(b.binding); return;
    case GL_UNIFORM_BLOCK_DATA_SIZE: *params = static_cast<GLint>(b.dataSize); return;
    // The terminator is included, so a block without a name reports 1.
    case GL_UNIFORM_BLOCK_NAME_LENGTH: *params = static_cast<GLint>(b.name ? std::strlen(b.name) : 0) + 1; return;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS: *params = static_cast<GLint>(b.activeUniforms); return;
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES:
      // params needs room for activeUniforms values, which a caller can first ask for with
      // GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS. Without an index list nothing is written.
      for (uint32_t i = 0; i < b.activeUniforms && b.uniformIndices; ++i)
        params[i] = static_cast<GLint>(b.uniformIndices[i]);
      return;
    // The stage order of this array is vertex, geometry, fragment, so fragment is entry 2 and not
    // 1.
    case GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER: *params = b.referenced[0] ? 1 : 0; return;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_GEOMETRY_SHADER: *params = b.referenced[1] ? 1 : 0; return;
    case GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER: *params = b.referenced[2] ? 1 : 0; return;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

void imGetActiveUniformBlockName(GLuint program, GLuint block, GLsizei bufSize, GLsizei* length, GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || bufSize <= 0 || !name) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = programOf(gc, program);
  if (!p) return;
  if (block >= p->linkInfo.blockCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  copyName(p->linkInfo.blocks[block].name, bufSize, length, name);
}

GLhandleARB imGetHandleARB(GLenum pname) {
  GlContext* gc = enter();
  // Any pname but the program object's gives handle 0 and sets no error here, the same answer as
  // when no program is in use.
  if (!gc || pname != GL_PROGRAM_OBJECT_ARB) return 0;
  return gc->glslInUse.program ? gc->glslInUse.program->name : 0;
}

void imGetInfoLogARB(GLhandleARB object, GLsizei maxLength, GLsizei* length, GLcharARB* infoLog) {
  GlContext* gc = enter();
  if (!gc) return;
  if (object == 0 || !infoLog) return gcSetContextError(gc, GL_INVALID_VALUE);
  auto* any = static_cast<GlslShaderObject*>(glslLookupObject(gc, object));
  if (!any) return gcSetContextError(gc, GL_INVALID_VALUE);
  // This compares by order, so it depends on the kind values of shaders and programs both being no
  // greater than kGlslObjectProgram.
  if (any->kind > kGlslObjectProgram) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The size is tested after the object, so a bad handle is reported even when there is no room
  // for text.
  if (maxLength <= 0) return;
  copyLog(OGL_Compiler_GetInfoLog(any->compilerHandle), OGL_Compiler_GetInfoLogLength(any->compilerHandle),
          maxLength, length, infoLog);
}

namespace {

// Either form: the unsigned value converted to the caller's type.
template <typename T>
void getObjectParameter(GLhandleARB object, GLenum pname, T* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  uint32_t value = 0;
  bool written = false;
  // Both conditions matter: a false result means an error was set, and a true one without written
  // means there is no value. In either case params keeps its contents.
  if (objectParameter(gc, object, pname, &value, &written) && written) *params = static_cast<T>(value);
}

}  // namespace

void imGetObjectParameterivARB(GLhandleARB object, GLenum pname, GLint* params) {
  // The type of params selects the GLint form of the template.
  getObjectParameter(object, pname, params);
}

void imGetObjectParameterfvARB(GLhandleARB object, GLenum pname, GLfloat* params) {
  // Here T is GLfloat, so the number itself is converted, not its bits: a compile status of 1
  // arrives as 1.0.
  getObjectParameter(object, pname, params);
}

}  // namespace zticd
