// The transform-feedback entry points: begin and end of capture, the
// varying list of a program and its query. glTransformFeedbackVaryings and
// glGetTransformFeedbackVarying also run at once while a list is compiled.
#include "glcore/transform_feedback.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/name_table.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

// The program object of a name, or null with GL_INVALID_VALUE recorded when
// the name has no object or names a shader.
GlslProgramObject* lookupProgram(GlContext* gc, GLuint program) {
  auto* object = static_cast<GlslProgramObject*>(gcNameTableLookup(gc->names[kNamesGlslObjects], program));
  if (!object || object->kind != kGlslObjectProgram) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return object;
}

void freeNames(GlContext* gc, char** names, uint32_t count) {
  if (!names) return;
  for (uint32_t i = 0; i < count; ++i) gc->services.free(gc, names[i]);
  gc->services.free(gc, names);
}

// The output record the last link gave varying index, or null when that
// link did not cover it (or the program has no vertex-processing outputs).
const GlslOutputRecord* linkedOutput(const GlslProgramObject* p, GLuint index) {
  if (!p->varyingMap || index >= p->varyingMapCount) return nullptr;
  const GlslStageOutputs& stage = p->hasGeometryShader ? p->geometryOutputs : p->vertexOutputs;
  const uint32_t record = p->varyingMap[index];
  if (!stage.records || record >= stage.count) return nullptr;
  return &stage.records[record];
}

void reportUnlinked(GLsizei bufSize, GLsizei* length, GLchar* name) {
  if (length) *length = 0;
  if (name && bufSize > 0) name[0] = 0;
}

}  // namespace

void gcFreeTransformFeedbackVaryings(GlContext* gc, GlslProgramObject* program) {
  freeNames(gc, program->varyingNames, program->varyingCount);
  program->varyingNames = nullptr;
  program->varyingCount = 0;
  program->varyingMaxLength = 0;
}

void imBeginTransformFeedback(GLenum primitiveMode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (primitiveMode != GL_POINTS && primitiveMode != GL_LINES && primitiveMode != GL_TRIANGLES)
    return gcSetContextError(gc, GL_INVALID_ENUM);
  TransformFeedbackState& tf = gc->transformFeedback;
  if (tf.active) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const GlslInUse& use = gc->glslInUse;
  const GlslProgramObject* program = use.program;
  if (!program || (!use.hasVertexShader && !use.hasGeometryShader)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (program->varyingCount == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const uint32_t needed = program->feedbackBufferMode == GL_SEPARATE_ATTRIBS ? program->varyingCount : 1;
  for (uint32_t i = 0; i < needed; ++i) {
    // Each buffer that will receive data is marked as it passes, so a
    // failure leaves the ones before it marked.
    BufferObject* buffer = i < kGcMaxTransformFeedbackSeparateAttribs ? tf.bindings[i].object : nullptr;
    if (!buffer) return gcSetContextError(gc, GL_INVALID_OPERATION);
    buffer->shadowCurrent = 0;  // the capture writes the storage
  }
  gcFlushDeferred(gc);
  tf.primitiveMode = primitiveMode;
  tf.active = 1;
  if (gc->hw.beginTransformFeedback) gc->hw.beginTransformFeedback(gc);
}

void imEndTransformFeedback() {
  GlContext* gc = enter();
  if (!gc) return;
  TransformFeedbackState& tf = gc->transformFeedback;
  if (!tf.active) return gcSetContextError(gc, GL_INVALID_OPERATION);
  gcFlushDeferred(gc);
  tf.active = 0;
  if (gc->hw.endTransformFeedback) gc->hw.endTransformFeedback(gc);
}

// The new list is built in full before the old one is freed: a failed
// allocation records GL_OUT_OF_MEMORY and leaves the old list as it was.
// A negative count is no number of names at all.
void imTransformFeedbackVaryings(GLuint program, GLsizei count, const GLchar* const* varyings, GLenum bufferMode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (bufferMode != GL_INTERLEAVED_ATTRIBS && bufferMode != GL_SEPARATE_ATTRIBS)
    return gcSetContextError(gc, GL_INVALID_ENUM);
  if (count < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (bufferMode == GL_SEPARATE_ATTRIBS && count > kGcMaxTransformFeedbackSeparateAttribs)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  gcFlushDeferred(gc);
  char** names = nullptr;
  uint32_t maxLength = 0;
  if (count > 0) {
    names = static_cast<char**>(gc->services.alloc(gc, static_cast<uint32_t>(count) * sizeof(char*)));
    if (!names) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    for (GLsizei i = 0; i < count; ++i) {
      const size_t length = std::strlen(varyings[i]) + 1;
      names[i] = length <= UINT32_MAX ? static_cast<char*>(gc->services.alloc(gc, static_cast<uint32_t>(length)))
                                      : nullptr;
      if (!names[i]) {
        freeNames(gc, names, static_cast<uint32_t>(i));
        return gcSetContextError(gc, GL_OUT_OF_MEMORY);
      }
      std::memcpy(names[i], varyings[i], length);
      if (length > maxLength) maxLength = static_cast<uint32_t>(length);
    }
  }
  gcFreeTransformFeedbackVaryings(gc, p);
  p->feedbackBufferMode = bufferMode;
  p->varyingCount = static_cast<uint32_t>(count);
  p->varyingNames = names;
  p->varyingMaxLength = maxLength;
}

// Reads only what the last link built: a varying it did not cover (added
// since, or a program without vertex-processing outputs) is reported as for
// a program that is not linked.
void imGetTransformFeedbackVarying(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLsizei* size,
                                   GLenum* type, GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return;
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  if (index >= p->varyingCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  const GlslOutputRecord* record = p->linkStatus ? linkedOutput(p, index) : nullptr;
  if (!record) return reportUnlinked(bufSize, length, name);
  const char* text = record->name ? record->name : "";
  const size_t full = std::strlen(text);
  if (length) *length = static_cast<GLsizei>(full);
  if (size) *size = record->elementCount;
  if (type) *type = gcShaderTypeEnum(record->typeCode);
  if (name && bufSize > 0) {
    std::strncpy(name, text, static_cast<size_t>(bufSize) - 1);
    name[bufSize - 1] = 0;
  }
}

}  // namespace zticd
