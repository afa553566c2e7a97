// GLSL shader and program objects: creation over the compiler library,
// attachment lists with holes, and destruction that waits while a shader
// is attached or a program is current in some context.
#include "shaderfe/glsl_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "glcore/name_table.h"
#include "glcore/transform_feedback.h"
#include "immediate/vc_validate_state.h"

namespace zticd {

namespace {

NameTable* glslNames(GlContext* gc) { return gc->names[kNamesGlslObjects]; }

// The braces fill the fields by position, so this order must follow the declaration of
// GlslCompilerConfig. The texel offset limits are passed without a cast, unlike the limits made
// unsigned around them.
GlslCompilerConfig compilerConfig(const GlContext* gc) {
  const GlLimits& l = gc->limits;
  return GlslCompilerConfig{8,
                            static_cast<uint32_t>(l.maxVertexAttribs),
                            8,
                            l.minProgramTexelOffset,
                            l.maxProgramTexelOffset,
                            static_cast<uint32_t>(l.maxGeometryTotalOutputComponents),
                            64,
                            4,
                            static_cast<uint32_t>(l.maxVertexUniformBlocks),
                            static_cast<uint32_t>(l.maxGeometryUniformBlocks),
                            static_cast<uint32_t>(l.maxFragmentUniformBlocks)};
}

// Puts the record of the last validated program into a state that matches nothing, using
// 0xFFFFFFFF for both name and link count.
void resetValidationShadow(GlContext* gc) {
  GcValidationState& v = gc->validation;
  v.vertexStageValid = v.geometryStageValid = v.fragmentStageValid = 0;
  std::memset(v.seenStagePresent, 0, sizeof v.seenStagePresent);
  v.seenProgramName = 0xFFFFFFFFu;
  v.seenProgramLinks = 0xFFFFFFFFu;
  // memset writes the value into each byte of the table; it is the same marker that samplerUnits
  // uses for an unused index.
  std::memset(v.samplerUnitTable, kGlslSamplerIndices, sizeof v.samplerUnitTable);
}

// The program's transform-feedback output records and varying indices.
void freeLinkedOutputs(GlContext* gc, GlslProgramObject* p) {
  // The fields point to const for their readers, but glslResolveXfbVaryings allocated the blocks
  // for the program, which owns them; the cast is only for freeing.
  gc->services.free(gc, const_cast<uint32_t*>(p->varyingMap));
  p->varyingMap = nullptr;
  p->varyingMapCount = 0;
  gc->services.free(gc, const_cast<GlslOutputRecord*>(p->vertexOutputs.records));
  gc->services.free(gc, const_cast<GlslOutputRecord*>(p->geometryOutputs.records));
  p->vertexOutputs = {};
  p->geometryOutputs = {};
}

}  // namespace

void* glslLookupObject(GlContext* gc, uint32_t name) {
  // Name 0 is never an object, so it is answered without a table lookup.
  return name ? gcNameTableLookup(glslNames(gc), name) : nullptr;
}

int32_t glslInitContext(GlContext* gc) {
  // The table belongs to the share group, so a context that already has one must not replace it.
  // glslFreeObject is registered as the callback that decides whether a deleted object really
  // goes.
  if (!glslNames(gc)) {
    gc->names[kNamesGlslObjects] = gcNameTableCreate(gc, 256, 1024, 512, glslFreeObject, true);
    if (!glslNames(gc)) return 0;
  }
  const GlslCompilerConfig config = compilerConfig(gc);
  OGL_Compiler_Initialize(&config);
  gc->glslInUse = GlslInUse{nullptr, 0, 0, 0};
  gc->glsl = GlslContextState{GL_TRIANGLE_STRIP, 0, 0};
  resetValidationShadow(gc);
  return 1;
}

// The order matters: the current program is let go while the name table still exists, because
// glslDeleteThroughTable looks it up there. The compiler library is closed last, since freeing
// objects still calls it to delete their handles.
void glslFinishContext(GlContext* gc) {
  GlslProgramObject* current = gc->glslInUse.program;
  gc->glslInUse.program = nullptr;
  // Only the last use of a program already marked for deletion destroys it. With useCount 2, this
  // context lowers it to 1 and the program lives on for the other user.
  if (current && current->useCount > 0 && --current->useCount == 0 && current->deletePending)
    glslDeleteThroughTable(gc, current);
  gcNameTableRelease(glslNames(gc), gc);
  gc->names[kNamesGlslObjects] = nullptr;
  OGL_Compiler_Finalize();
}

bool glslInitShaderObject(GlslShaderObject* shader, GLenum type, uint32_t name) {
  shader->kind = kGlslObjectShader;
  shader->name = name;
  shader->shaderType = type;
  shader->compileStatus = 0;
  shader->attachCount = 0;
  // The library's own stage code: 2 for fragment, 1 for geometry and 0 for any other type, so the
  // caller must have checked the type before.
  const uint32_t kind = type == GL_FRAGMENT_SHADER ? 2 : type == GL_GEOMETRY_SHADER ? 1 : 0;
  shader->compilerHandle = OGL_Compiler_CreateShader(kind);
  return shader->compilerHandle != 0;
}

bool glslInitProgramObject(GlContext* gc, GlslProgramObject* program, uint32_t name) {
  program->kind = kGlslObjectProgram;
  program->name = name;
  program->geometryInputType = GL_TRIANGLES;
  program->geometryOutputType = GL_TRIANGLE_STRIP;
  program->linkedOutputType = GL_TRIANGLE_STRIP;
  program->geometryVerticesOut = 0;
  program->feedbackBufferMode = GL_INTERLEAVED_ATTRIBS;
  // The array must start zeroed, because a null entry is what marks a free place in the attachment
  // list.
  program->attachedShaders =
      static_cast<GlslShaderObject**>(gc->services.calloc(gc, kGlslAttachedGrowth, sizeof(GlslShaderObject*)));
  if (!program->attachedShaders) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  program->attachedCapacity = kGlslAttachedGrowth;
  program->attachedCount = 0;
  // These are the same empty markers that the link tables use, so a program that was never linked
  // reads as having no slots and no sampler units.
  for (int32_t& slot : program->attributeSlots) slot = -1;
  program->vertexNumberRegister = -1;
  program->instanceNumberRegister = -1;
  for (int32_t& slot : program->fragDataSlots) slot = -1;
  for (int32_t& unit : program->samplerUnits) unit = kGlslSamplerIndices;
  program->samplerSerial = 0;
  program->locations = {};
  program->compilerHandle = OGL_Compiler_CreateProgram();
  if (program->compilerHandle == 0) {
    gc->services.free(gc, program->attachedShaders);
    // The pointer is cleared with the free so that the failed object does not keep a dangling
    // list.
    program->attachedShaders = nullptr;
    return false;
  }
  return true;
}

void glslAttachShader(GlContext* gc, GlslProgramObject* program, GlslShaderObject* shader) {
  uint32_t freeEntry = program->attachedCapacity;
  // The scan covers the whole capacity and does not stop at the first hole, because the same
  // shader may sit behind one. The first hole found is the place to be reused.
  for (uint32_t i = 0; i < program->attachedCapacity; ++i) {
    if (program->attachedShaders[i] == shader) return gcSetContextError(gc, GL_INVALID_OPERATION);
    if (!program->attachedShaders[i] && freeEntry == program->attachedCapacity) freeEntry = i;
  }
  if (freeEntry == program->attachedCapacity) {
    const uint32_t capacity = program->attachedCapacity + kGlslAttachedGrowth;
    // Zeroed memory makes the new places beyond the copied ones read as free. If this fails, the
    // old list is still in place and unchanged.
    auto* grown = static_cast<GlslShaderObject**>(gc->services.calloc(gc, capacity, sizeof(GlslShaderObject*)));
    if (!grown) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    std::memcpy(grown, program->attachedShaders, program->attachedCapacity * sizeof(GlslShaderObject*));
    gc->services.free(gc, program->attachedShaders);
    program->attachedShaders = grown;
    // The list had no holes here, so attachedCount equals the old capacity and names the first new
    // place.
    freeEntry = program->attachedCount;
    program->attachedCapacity = capacity;
  }
  program->attachedShaders[freeEntry] = shader;
  ++program->attachedCount;
  if (OGL_Compiler_ProgramAttachShader(program->compilerHandle, shader->compilerHandle) == 0)
    return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  ++shader->attachCount;
}

// Leaves a hole instead of closing the gap: A, B, C without B becomes A, null, C.
// glslDeleteProgramObject relies on this, as it detaches while walking the same array.
void glslDetachShader(GlContext* gc, GlslProgramObject* program, GlslShaderObject* shader) {
  uint32_t i = 0;
  while (i < program->attachedCapacity && program->attachedShaders[i] != shader) ++i;
  if (i == program->attachedCapacity) return gcSetContextError(gc, GL_INVALID_OPERATION);
  program->attachedShaders[i] = nullptr;
  --program->attachedCount;
  OGL_Compiler_ProgramDetachShader(program->compilerHandle, shader->compilerHandle);
  if (shader->attachCount > 0) --shader->attachCount;
  // Retries a deletion that was put off. If another program still holds the shader,
  // glslDeleteShaderObject refuses again and it stays pending. The shader may be gone after this
  // call, so it must not be read any more.
  if (shader->deletePending) glslDeleteThroughTable(gc, shader);
}

void glslDeleteThroughTable(GlContext* gc, void* object) {
  // The object may be a program; reading it as a shader relies on kind and name lying at the same
  // place in both records.
  const uint32_t name = static_cast<GlslShaderObject*>(object)->name;
  NameTable* table = glslNames(gc);
  // Goes on only if the table still holds this very object under its name; otherwise the delete
  // could hit another object.
  if (gcNameTableLookup(table, name) != object) return;
  // The table's delete calls the free callback and clears the entry only
  // when the callback reports the object gone.
  gcNameTableDeleteName(table, gc, name);
}

// Passes on the answer of the delete function for the kind. False means that the object is still
// alive and its table entry must stay, which is how deferred deletion works.
bool glslFreeObject(GlContext* gc, void* object) {
  switch (static_cast<GlslShaderObject*>(object)->kind) {
    case kGlslObjectShader:
      return glslDeleteShaderObject(gc, static_cast<GlslShaderObject*>(object));
    case kGlslObjectProgram:
      return glslDeleteProgramObject(gc, static_cast<GlslProgramObject*>(object));
    default:
      return false;
  }
}

bool glslDeleteShaderObject(GlContext* gc, GlslShaderObject* shader) {
  // An attached shader is only marked; glslDetachShader comes back here once it has lowered the
  // count.
  if (shader->attachCount != 0) {
    shader->deletePending = 1;
    return false;
  }
  gcNameTableFreeNames(glslNames(gc), gc, shader->name, 1);
  if (shader->compilerHandle) OGL_Compiler_DeleteShader(shader->compilerHandle);
  gc->services.free(gc, shader);
  return true;
}

bool glslDeleteProgramObject(GlContext* gc, GlslProgramObject* program) {
  GcValidationState& v = gc->validation;
  // Done even when the deletion is put off below. It keeps a later program with the same name from
  // being taken for the one already validated.
  if (v.seenProgramName == program->name) {
    v.seenProgramName = 0xFFFFFFFFu;
    v.seenProgramLinks = 0xFFFFFFFFu;
  }
  // A program in use is only marked; letting go of its last use then has to delete it through the
  // table again, as glslFinishContext does.
  if (program->useCount != 0) {
    program->deletePending = 1;
    return false;
  }
  // The hardware side goes first, while the program's tables and buffers are still there.
  gc->hw.deleteGlslProgram(gc, program);
  // Must run before the compiler handle and the array are released, since glslDetachShader uses
  // both. It also frees shaders that were waiting only for this program.
  for (uint32_t i = 0; i < program->attachedCapacity; ++i)
    if (GlslShaderObject* shader = program->attachedShaders[i]) glslDetachShader(gc, program, shader);
  gcNameTableFreeNames(glslNames(gc), gc, program->name, 1);
  if (program->compilerHandle) OGL_Compiler_DeleteProgram(program->compilerHandle);
  gc->services.free(gc, program->attachedShaders);
  gcFreeTransformFeedbackVaryings(gc, program);
  freeLinkedOutputs(gc, program);
  gc->services.free(gc, program->locations.entries);
  for (auto& stage : program->constantBuffers)
    for (UniformStorageHandle*& handle : stage) {
      gcFreeUniformStorage(gc, handle);
      handle = nullptr;
    }
  gc->services.free(gc, program);
  return true;
}

}  // namespace zticd
