// The GL commands that create, source, compile, attach, link, use,
// validate and delete GLSL shaders and programs, with the ARB_shader_objects
// and ARB_geometry_shader4 additions and the location and block bindings.
// While a display list is compiled they execute at once.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gc_diagnostics.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/enables.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"
#include "immediate/vertex_batch.h"
#include "shaderfe/glsl_link_tables.h"
#include "shaderfe/glsl_objects.h"
#include "shaderfe/glsl_neighbours.h"

namespace zticd {

// An object of the name with the kind asked for; GL_INVALID_VALUE for a
// name without object, GL_INVALID_OPERATION for the other kind.
void* glslLookupKind(GlContext* gc, GLuint name, uint32_t kind) {
  auto* object = static_cast<GlslShaderObject*>(glslLookupObject(gc, name));
  if (!object) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  if (object->kind != kind) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  return object;
}

namespace {

inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gc && gcOutsideBegin(gc) ? gc : nullptr;
}

uint32_t forwardCompatible(const GlContext* gc) { return gc->forwardCompatible ? 1 : 0; }

void flush(GlContext* gc) {
  if (gc->batch.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
}

void markProgramDirty(GlContext* gc) { gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslProgram); }

GlslShaderObject* lookupShader(GlContext* gc, GLuint name) {
  return static_cast<GlslShaderObject*>(glslLookupKind(gc, name, kGlslObjectShader));
}

GlslProgramObject* lookupProgram(GlContext* gc, GLuint name) {
  return static_cast<GlslProgramObject*>(glslLookupKind(gc, name, kGlslObjectProgram));
}

bool storeObject(GlContext* gc, uint32_t name, void* object) {
  NameTable* table = gc->names[kNamesGlslObjects];
  if (table->directObjects) {
    if (!gcNameTableReserve(table, gc, uint64_t{name} + 1)) return false;
    if (table->directObjects) {
      table->directObjects[name] = object;
      return true;
    }
  }
  NameEntry* entry = gcNameTableFindOrAddEntry(table, gc, name);
  if (!entry) return false;
  entry->object = object;
  return true;
}

// Reserves a name and stores the object made by init under it; 0 when any
// step failed (the object and the name are then released).
template <typename T, typename Init>
GLuint createObject(GlContext* gc, Init init) {
  NameTable* table = gc->names[kNamesGlslObjects];
  const uint32_t name = gcNameTableGenNames(table, gc, 1);
  if (name == 0) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return 0;
  }
  auto* object = static_cast<T*>(gc->services.calloc(gc, 1, sizeof(T)));
  if (!object) {
    gcNameTableFreeNames(table, gc, name, 1);
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return 0;
  }
  if (!init(object, name)) {
    gc->services.free(gc, object);
    gcNameTableFreeNames(table, gc, name, 1);
    return 0;
  }
  if (!storeObject(gc, name, object)) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    // The object was never reachable through the table: release it directly.
    glslFreeObject(gc, object);
    return 0;
  }
  return name;
}

bool startsWithGl(const GLchar* name) { return std::strncmp(name, "gl_", 3) == 0; }

// Attach and detach: both names non-zero, the shader looked up first.
void withPair(GLuint program, GLuint shader, void (*operation)(GlContext*, GlslProgramObject*, GlslShaderObject*)) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || shader == 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = lookupShader(gc, shader);
  if (!s) return;
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  operation(gc, p, s);
}

}  // namespace

GLuint imCreateShader(GLenum type) {
  GlContext* gc = enter();
  if (!gc) return 0;
  if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER && type != GL_GEOMETRY_SHADER) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return 0;
  }
  flush(gc);
  return createObject<GlslShaderObject>(
      gc, [type](GlslShaderObject* s, uint32_t name) { return glslInitShaderObject(s, type, name); });
}

GLuint imCreateProgram() {
  GlContext* gc = enter();
  if (!gc) return 0;
  return createObject<GlslProgramObject>(
      gc, [gc](GlslProgramObject* p, uint32_t name) { return glslInitProgramObject(gc, p, name); });
}

void imShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
  GlContext* gc = enter();
  if (!gc) return;
  if (count < 0 || !strings || shader == 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslShaderObject* s = lookupShader(gc, shader);
  if (!s) return;
  // Each string up to its length, or to its terminator when the length is
  // negative or not given; a NUL inside a string ends it early.
  uint64_t total = 0;
  for (GLsizei i = 0; i < count; ++i) {
    if (!strings[i]) continue;
    total += lengths && lengths[i] >= 0 ? static_cast<uint64_t>(lengths[i]) : std::strlen(strings[i]);
  }
  if (total + 1 > 0xFFFFFFFFu) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  auto* text = static_cast<char*>(gc->services.alloc(gc, static_cast<uint32_t>(total + 1)));
  if (!text) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  size_t at = 0;
  for (GLsizei i = 0; i < count; ++i) {
    if (!strings[i]) continue;
    const size_t limit = lengths && lengths[i] >= 0 ? static_cast<size_t>(lengths[i]) : std::strlen(strings[i]);
    const size_t n = strnlen(strings[i], limit);
    std::memcpy(text + at, strings[i], n);
    at += n;
  }
  text[at] = 0;
  if (OGL_Compiler_SetShaderSource(s->compilerHandle, text, forwardCompatible(gc), 0) == 0)
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
  gc->services.free(gc, text);
}

void imCompileShader(GLuint shader) {
  GlContext* gc = enter();
  if (!gc) return;
  GlslShaderObject* s = lookupShader(gc, shader);
  if (!s) return;
  s->compileStatus = static_cast<uint8_t>(OGL_Compiler_CompileShader(s->compilerHandle, forwardCompatible(gc), 0));
  if (!s->compileStatus && gcDiagnosticsToLog) {
    const char* log = OGL_Compiler_GetInfoLog(s->compilerHandle);
    const int length = log ? static_cast<int>(OGL_Compiler_GetInfoLogLength(s->compilerHandle)) : 0;
    gc->services.warning(gc, "glCompileShader: shader %u did not compile:\n%.*s\n", shader, length, log ? log : "");
  }
}

void imDeleteShader(GLuint shader) {
  GlContext* gc = enter();
  if (!gc || shader == 0) return;
  if (GlslShaderObject* s = lookupShader(gc, shader)) glslDeleteThroughTable(gc, s);
}

void imAttachShader(GLuint program, GLuint shader) { withPair(program, shader, glslAttachShader); }

void imDetachShader(GLuint program, GLuint shader) { withPair(program, shader, glslDetachShader); }

void imLinkProgram(GLuint program) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (!gc->glslInUse.program && gc->transformFeedback.active) return gcSetContextError(gc, GL_INVALID_OPERATION);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  ++p->linkSerial;
  p->hasVertexShader = p->hasGeometryShader = p->hasFragmentShader = 0;
  for (uint32_t i = 0; i < p->attachedCapacity; ++i) {
    const GlslShaderObject* s = p->attachedShaders[i];
    if (!s) continue;
    if (s->shaderType == GL_VERTEX_SHADER) p->hasVertexShader = 1;
    if (s->shaderType == GL_GEOMETRY_SHADER) p->hasGeometryShader = 1;
    if (s->shaderType == GL_FRAGMENT_SHADER) p->hasFragmentShader = 1;
  }
  OGL_Compiler_SetXfbVaryings(p->compilerHandle, p->varyingCount, p->varyingNames,
                              p->feedbackBufferMode == GL_SEPARATE_ATTRIBS ? 1 : 0);
  GlslLinkInfo info = p->linkInfo;
  p->linkStatus = static_cast<uint8_t>(OGL_Compiler_LinkProgram(p->compilerHandle, &info, forwardCompatible(gc)));
  if (!p->linkStatus) {
    if (gcDiagnosticsToLog) {
      const char* log = OGL_Compiler_GetInfoLog(p->compilerHandle);
      const int length = log ? static_cast<int>(OGL_Compiler_GetInfoLogLength(p->compilerHandle)) : 0;
      gc->services.warning(gc, "glLinkProgram: program %u did not link:\n%.*s\n", program, length, log ? log : "");
    }
    return;
  }
  // The library's new output replaces the old records: nothing derived from
  // them may outlive this point.
  p->linkInfo = info;
  p->varyingMapCount = 0;
  p->vertexOutputs.count = 0;
  p->geometryOutputs.count = 0;
  glslBuildAttributeSlots(p);
  glslBuildFragDataSlots(p);
  if (!gc->clientArraysChanged) gcInstallArrayValidators(gc);
  glslResetSamplerSlots(p);
  if (!glslCreateConstantBuffers(gc, p) || !glslBuildLocationTable(gc, p) || !glslResolveXfbVaryings(gc, p)) return;
  p->linkedOutputType = p->geometryOutputType;
  if (gc->glslInUse.program == p) {
    flush(gc);
    gc->hw.buildGlslProgram(gc, p, nullptr);
    gc->glslInUse.hasVertexShader = p->hasVertexShader;
    gc->glslInUse.hasGeometryShader = p->hasGeometryShader;
    gc->glslInUse.hasFragmentShader = p->hasFragmentShader;
    markProgramDirty(gc);
    gc->glsl.programOutputType = p->linkedOutputType;
    // The new link may read other attributes.
    gcInvalidateArrayPaths(gc);
  }
}

void imUseProgram(GLuint program) {
  GlContext* gc = enter();
  if (!gc) return;
  GlslProgramObject* p = nullptr;
  if (program != 0) {
    p = lookupProgram(gc, program);
    if (!p) return;
    if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_OPERATION);
  }
  if (gc->transformFeedback.active) return gcSetContextError(gc, GL_INVALID_OPERATION);
  GlslInUse& use = gc->glslInUse;
  if (p && gc->glsl.samplerSerial != p->samplerSerial) {
    if (use.program == p) {
      gc->glsl.samplerDirtyMask |= (uint64_t{1} << kGlslSamplerIndices) - 1;
      gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslSamplers);
    }
    gc->glsl.samplerSerial = p->samplerSerial;
  }
  if (use.program == p) {
    if (p) {
      uint8_t built = 0;
      gc->hw.buildGlslProgram(gc, p, &built);
      use.hasVertexShader = p->hasVertexShader;
      use.hasGeometryShader = p->hasGeometryShader;
      use.hasFragmentShader = p->hasFragmentShader;
      gc->glsl.programOutputType = p->linkedOutputType;
      if (built) markProgramDirty(gc);
    } else {
      use.hasVertexShader = use.hasGeometryShader = use.hasFragmentShader = 0;
      gc->glsl.programOutputType = GL_TRIANGLE_STRIP;
    }
    return;
  }
  flush(gc);
  if (!gc->clientArraysChanged) gcInstallArrayValidators(gc);
  // Another program (or none) consumes other attributes.
  gcInvalidateArrayPaths(gc);
  if (GlslProgramObject* old = use.program) {
    if (old->useCount > 0) --old->useCount;
    if (gc->names[kNamesGlslObjects]->refCount > 1 && gc->hw.releaseGlslProgram) gc->hw.releaseGlslProgram(gc, old);
    use.program = nullptr;
    if (old->useCount == 0 && old->deletePending) glslDeleteThroughTable(gc, old);
  }
  use.program = p;
  if (p) {
    ++p->useCount;
    use.hasVertexShader = p->hasVertexShader;
    use.hasGeometryShader = p->hasGeometryShader;
    use.hasFragmentShader = p->hasFragmentShader;
    gc->glsl.programOutputType = p->linkedOutputType;
    gc->hw.buildGlslProgram(gc, p, nullptr);
  } else {
    gcDirtyMark(gc->dirty.gl, 8,
                kGcDirty8GlslVertexPipeline | kGcDirty8GlslFragmentPipeline | kGcDirty8GlslGeometryPipeline);
    use.hasVertexShader = use.hasGeometryShader = use.hasFragmentShader = 0;
    gc->glsl.programOutputType = GL_TRIANGLE_STRIP;
  }
  markProgramDirty(gc);
}

void imValidateProgram(GLuint program) {
  GlContext* gc = enter();
  if (!gc || program == 0) return;
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  // Bindable uniforms: each needs its own buffer, large enough for its values.
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.listedCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    if (!r.bindable) continue;
    bool shared = false;
    for (uint32_t j = i + 1; j < info.listedCount && !shared; ++j)
      shared = info.uniforms[j].boundBuffer == r.boundBuffer;
    const auto* buffer =
        r.boundBuffer ? static_cast<const BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], r.boundBuffer))
                      : nullptr;
    if (!buffer || shared || static_cast<uint64_t>(buffer->size) < uint64_t{4} * r.components * r.elements)
      return gcSetContextError(gc, GL_INVALID_OPERATION);
  }
  flush(gc);
  if (OGL_Compiler_ValidateProgram(p->compilerHandle) == 0) {
    p->validateFlags |= 1;
    return;
  }
  p->validateFlags &= ~1u;
  if (gc->glslInUse.program != p) gc->hw.buildGlslProgram(gc, p, nullptr);
  if (!gc->hw.hasGlslProgram(gc, p)) {
    p->validateFlags |= 2;
    OGL_Compiler_SetInfoLog(p->compilerHandle, "Validation failed : can't creat proper hardware code!\n");
    return;
  }
  p->validateFlags &= ~2u;
  if (glslCheckTextureTargets(gc, p)) {
    p->validateFlags |= 4;
    OGL_Compiler_SetInfoLog(p->compilerHandle, "Validation failed : texture target conflict in one unit!\n");
    return;
  }
  p->validateFlags &= ~4u;
  OGL_Compiler_SetInfoLog(p->compilerHandle, "Validation successful.\n");
}

void imDeleteProgram(GLuint program) {
  GlContext* gc = enter();
  if (!gc || program == 0) return;
  if (GlslProgramObject* p = lookupProgram(gc, program)) glslDeleteThroughTable(gc, p);
}

void imDeleteObjectARB(GLhandleARB object) {
  GlContext* gc = enter();
  if (!gc) return;
  if (object == 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  auto* o = static_cast<GlslShaderObject*>(glslLookupObject(gc, object));
  if (!o) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (o->kind > kGlslObjectProgram) return gcSetContextError(gc, GL_INVALID_OPERATION);
  glslDeleteThroughTable(gc, o);
}

void imProgramParameteriARB(GLuint program, GLenum pname, GLint value) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  uint32_t parameter = 0;
  int32_t code = -1;
  switch (pname) {
    case GL_GEOMETRY_VERTICES_OUT_ARB:
      parameter = 0;
      if (value >= 0 && value <= gc->limits.maxGeometryOutputVertices) code = value;
      break;
    case GL_GEOMETRY_INPUT_TYPE_ARB:
      parameter = 1;
      code = value == GL_POINTS ? 0 : value == GL_LINES ? 1 : value == GL_TRIANGLES ? 3
           : value == GL_LINES_ADJACENCY_ARB ? 4 : value == GL_TRIANGLES_ADJACENCY_ARB ? 6 : -1;
      break;
    case GL_GEOMETRY_OUTPUT_TYPE_ARB:
      parameter = 2;
      code = value == GL_POINTS ? 0 : value == GL_LINE_STRIP ? 2 : value == GL_TRIANGLE_STRIP ? 5 : -1;
      break;
    default:
      break;
  }
  if (code < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (OGL_Compiler_ProgramParameteri(p->compilerHandle, parameter, code) == 0)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  if (parameter == 0) p->geometryVerticesOut = value;
  if (parameter == 1) p->geometryInputType = static_cast<GLenum>(value);
  if (parameter == 2) p->geometryOutputType = static_cast<GLenum>(value);
}

void imBindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !name || index >= static_cast<GLuint>(gc->limits.maxVertexAttribs))
    return gcSetContextError(gc, GL_INVALID_VALUE);
  if (startsWithGl(name)) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  if (OGL_Compiler_BindAttribLocation(p->compilerHandle, index, name) == 0) gcSetContextError(gc, GL_INVALID_VALUE);
}

void imBindFragDataLocation(GLuint program, GLuint color, const GLchar* name) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || !name || color >= kGlslFragDataSlots) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (startsWithGl(name)) return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.fragmentOutputCount; ++i) {
    const GlslFragDataRecord& r = info.fragmentOutputs[i];
    if (std::strcmp(r.name, name) != 0 || r.color == color) continue;
    if (OGL_Compiler_BindFragDataLocation(p->compilerHandle, color, name) == 0)
      return gcSetContextError(gc, GL_INVALID_VALUE);
  }
}

void imUniformBlockBinding(GLuint program, GLuint block, GLuint binding) {
  GlContext* gc = enter();
  if (!gc) return;
  if (program == 0 || binding >= static_cast<GLuint>(gc->limits.maxUniformBufferBindings))
    return gcSetContextError(gc, GL_INVALID_VALUE);
  GlslProgramObject* p = lookupProgram(gc, program);
  if (!p) return;
  if (block >= p->linkInfo.blockCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  p->linkInfo.blocks[block].binding = binding;
  gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslUniformBuffers);
}

}  // namespace zticd
