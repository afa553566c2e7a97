// The save functions of the state commands that end in a list of values
// (fog, lights, light model, material, texture parameters, environment and
// coordinate generation, pixel maps, texture priorities, colour-table and
// convolution parameters). The payload's size follows from the parameter
// name or a count, so a name the list cannot size, or a negative count, is
// recorded as an error node in place of the command; a scalar form records
// the node of its vector form and takes only a single-valued name.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "dlist/dl_param_counts.h"
#include "dlist/dl_save.h"

namespace zticd {

namespace {

// Leading words, then count values of T copied from the caller's array (and
// zero filler up to the next word).
template <typename T>
void recordList(GlContext* gc, uint16_t opcode, const uint32_t* lead, int leadWords, const T* values, uint64_t count) {
  const uint64_t valueBytes = sizeof(T) * count;
  const uint64_t bytes = 4u * static_cast<uint64_t>(leadWords) + ((valueBytes + 3) & ~uint64_t{3});
  if (bytes > 0x7FFFFFFFu) {  // more than any node can hold
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  DlPayload o;
  if (!dlSaveBegin(gc, opcode, static_cast<uint32_t>(bytes), o)) return;
  for (int i = 0; i < leadWords; ++i) o.u(lead[i]);
  if (valueBytes != 0) std::memcpy(o.p, values, valueBytes);
  if (valueBytes & 3) std::memset(o.p + valueBytes, 0, 4 - (valueBytes & 3));
  dlSaveEnd(gc, o);
}

// pname, then its values.
template <typename T>
void recordPname(GlContext* gc, uint16_t opcode, DlParamCommand command, GLenum pname, const T* values) {
  const int n = dlParamCount(command, pname);
  if (n == 0) return dlRecordInvalidEnum(gc);
  const uint32_t lead[1] = {pname};
  recordList(gc, opcode, lead, 1, values, static_cast<uint64_t>(n));
}

// Light, face, target or coordinate, pname, then the values.
template <typename T>
void recordTargetPname(GlContext* gc, uint16_t opcode, DlParamCommand command, GLenum target, GLenum pname,
                       const T* values) {
  const int n = dlParamCount(command, pname);
  if (n == 0) return dlRecordInvalidEnum(gc);
  const uint32_t lead[2] = {target, pname};
  recordList(gc, opcode, lead, 2, values, static_cast<uint64_t>(n));
}

// A scalar form names a parameter of one value.
inline bool singleValued(GlContext* gc, DlParamCommand command, GLenum pname) {
  if (dlParamCount(command, pname) == 1) return true;
  dlRecordInvalidEnum(gc);
  return false;
}

// The material checks made while saving: the face, the name and the range
// of the shininess. GL_NO_ERROR when they pass.
template <typename T>
uint32_t materialError(GLenum face, GLenum pname, const T* values) {
  if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return GL_INVALID_ENUM;
  if (dlParamCount(kDlParamMaterial, pname) == 0) return GL_INVALID_ENUM;
  if (pname == GL_SHININESS) {
    const GLfloat s = static_cast<GLfloat>(values[0]);
    if (s < 0.0f || s > 128.0f) return GL_INVALID_VALUE;
  }
  return GL_NO_ERROR;
}

template <typename T>
void recordMaterial(GlContext* gc, uint16_t opcode, GLenum face, GLenum pname, const T* values) {
  if (const uint32_t e = materialError(face, pname, values)) return dlRecordError(gc, e);
  recordTargetPname(gc, opcode, kDlParamMaterial, face, pname, values);
}

template <typename T>
void recordCount(GlContext* gc, uint16_t opcode, GLenum map, GLsizei mapsize, const T* values) {
  if (mapsize < 0) return dlRecordInvalidValue(gc);
  const uint32_t lead[2] = {map, static_cast<uint32_t>(mapsize)};
  recordList(gc, opcode, lead, 2, values, static_cast<uint64_t>(mapsize));
}

}  // namespace

// ---- fog and light model: pname, values ----

#define ZT_SV_PNAME(Name, VName, Cmd, opcode, T)                                               \
  void sv##Name(GLenum pname, T param) {                                                      \
    GlContext* gc = gcCurrent();                                                              \
    if (dlCompileAndExecute(gc)) im##Name(pname, param);                                      \
    if (singleValued(gc, Cmd, pname)) recordPname(gc, opcode, Cmd, pname, &param);            \
  }                                                                                           \
  void sv##VName(GLenum pname, const T* params) {                                             \
    GlContext* gc = gcCurrent();                                                              \
    if (dlCompileAndExecute(gc)) im##VName(pname, params);                                    \
    recordPname(gc, opcode, Cmd, pname, params);                                              \
  }

ZT_SV_PNAME(Fogf, Fogfv, kDlParamFog, 31, GLfloat)
ZT_SV_PNAME(Fogi, Fogiv, kDlParamFog, 32, GLint)
ZT_SV_PNAME(LightModelf, LightModelfv, kDlParamLightModel, 37, GLfloat)
ZT_SV_PNAME(LightModeli, LightModeliv, kDlParamLightModel, 38, GLint)

#undef ZT_SV_PNAME

// ---- light, face, target or coordinate, pname, values ----

#define ZT_SV_TARGET_PNAME(Name, VName, Cmd, opcode, T)                    \
  void sv##Name(GLenum target, GLenum pname, T param) {                   \
    GlContext* gc = gcCurrent();                                          \
    if (dlCompileAndExecute(gc)) im##Name(target, pname, param);          \
    if (singleValued(gc, Cmd, pname)) recordTargetPname(gc, opcode, Cmd, target, pname, &param); \
  }                                                                       \
  void sv##VName(GLenum target, GLenum pname, const T* params) {          \
    GlContext* gc = gcCurrent();                                          \
    if (dlCompileAndExecute(gc)) im##VName(target, pname, params);        \
    recordTargetPname(gc, opcode, Cmd, target, pname, params);            \
  }

ZT_SV_TARGET_PNAME(Lightf, Lightfv, kDlParamLight, 35, GLfloat)
ZT_SV_TARGET_PNAME(Lighti, Lightiv, kDlParamLight, 36, GLint)
ZT_SV_TARGET_PNAME(TexParameterf, TexParameterfv, kDlParamTexParameter, 48, GLfloat)
ZT_SV_TARGET_PNAME(TexParameteri, TexParameteriv, kDlParamTexParameter, 49, GLint)
ZT_SV_TARGET_PNAME(TexEnvf, TexEnvfv, kDlParamTexEnv, 52, GLfloat)
ZT_SV_TARGET_PNAME(TexEnvi, TexEnviv, kDlParamTexEnv, 53, GLint)
ZT_SV_TARGET_PNAME(TexGend, TexGendv, kDlParamTexGen, 54, GLdouble)
ZT_SV_TARGET_PNAME(TexGenf, TexGenfv, kDlParamTexGen, 55, GLfloat)
ZT_SV_TARGET_PNAME(TexGeni, TexGeniv, kDlParamTexGen, 56, GLint)
ZT_SV_TARGET_PNAME(ConvolutionParameterf, ConvolutionParameterfv, kDlParamConvolutionParameter, 146, GLfloat)
ZT_SV_TARGET_PNAME(ConvolutionParameteri, ConvolutionParameteriv, kDlParamConvolutionParameter, 147, GLint)

#undef ZT_SV_TARGET_PNAME

void svColorTableParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorTableParameterfv(target, pname, params);
  recordTargetPname(gc, 139, kDlParamColorTableParameter, target, pname, params);
}
void svColorTableParameteriv(GLenum target, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorTableParameteriv(target, pname, params);
  recordTargetPname(gc, 140, kDlParamColorTableParameter, target, pname, params);
}

// ---- material: face, name and shininess checked while saving ----

void svMaterialf(GLenum face, GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMaterialf(face, pname, param);
  if (pname != GL_SHININESS) return dlRecordInvalidEnum(gc);
  recordMaterial(gc, 41, face, pname, &param);
}
void svMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMaterialfv(face, pname, params);
  recordMaterial(gc, 41, face, pname, params);
}
void svMateriali(GLenum face, GLenum pname, GLint param) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMateriali(face, pname, param);
  if (pname != GL_SHININESS) return dlRecordInvalidEnum(gc);
  recordMaterial(gc, 42, face, pname, &param);
}
void svMaterialiv(GLenum face, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMaterialiv(face, pname, params);
  recordMaterial(gc, 42, face, pname, params);
}

// ---- counted lists ----

void svPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat* values) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPixelMapfv(map, mapsize, values);
  recordCount(gc, 103, map, mapsize, values);
}
void svPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint* values) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPixelMapuiv(map, mapsize, values);
  recordCount(gc, 104, map, mapsize, values);
}
void svPixelMapusv(GLenum map, GLsizei mapsize, const GLushort* values) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPixelMapusv(map, mapsize, values);
  recordCount(gc, 105, map, mapsize, values);
}

// n, the n names, the n priorities.
void svPrioritizeTextures(GLsizei n, const GLuint* textures, const GLfloat* priorities) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPrioritizeTextures(n, textures, priorities);
  if (n < 0) return dlRecordInvalidValue(gc);
  const uint64_t bytes = 4 + 8 * static_cast<uint64_t>(n);
  if (bytes > 0x7FFFFFFFu) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  DlPayload o;
  if (!dlSaveBegin(gc, 133, static_cast<uint32_t>(bytes), o)) return;
  o.u(n);
  if (n != 0) {
    std::memcpy(o.p, textures, 4 * static_cast<size_t>(n));
    std::memcpy(o.p + 4 * static_cast<size_t>(n), priorities, 4 * static_cast<size_t>(n));
  }
  dlSaveEnd(gc, o);
}

}  // namespace zticd
