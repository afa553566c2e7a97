// Bindable uniforms: glUniformBufferEXT attaches a named buffer object as
// the storage of a bindable uniform in every stage that reads it, and the
// size and offset queries tell the application how to fill that buffer.
// A handle bound to a buffer sits once on the buffer's user list; a dying
// buffer detaches its handles, which then point at nothing.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

namespace {

constexpr uint32_t kStructType = 55;

void detachThroughNode(GlContext* gc, uint8_t* user) {
  gcDetachUniformStorage(gc, reinterpret_cast<UniformStorageHandle*>(user));
}

// The record of a location that names element 0 of a bindable top-level
// uniform; null with the error set otherwise. Checks in the commands' order
// up to the record checks.
GlslUniformRecord* bindableRecord(GlContext* gc, GlslProgramObject* p, GLint location) {
  const uint32_t at = static_cast<uint32_t>(location);
  if (at >= p->locations.uniformCount) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  const uint32_t index = p->locations.entries[at];
  GlslUniformRecord& r = p->linkInfo.uniforms[index];
  if (!r.bindable || r.topLevel != index || r.firstLocation != at)
    return gcSetContextError(gc, GL_INVALID_OPERATION), nullptr;
  return &r;
}

// Checks 1 to 3 of the buffer commands: the program of the name, or null.
GlslProgramObject* program(GlContext* gc, GLuint name, GLint location, bool minusOneIsError) {
  if (!gcOutsideBegin(gc)) return nullptr;
  if (location < 0 && (minusOneIsError || location < -1)) return gcSetContextError(gc, GL_INVALID_OPERATION), nullptr;
  if (name == 0) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  return static_cast<GlslProgramObject*>(glslLookupKind(gc, name, kGlslObjectProgram));
}

void removeNode(GlContext* gc, BufferObject* buffer, UniformStorageHandle* handle) {
  if (!buffer || !buffer->uniformUsers) return;
  const auto* user = reinterpret_cast<const uint8_t*>(handle);
  for (BufferUniformUserNode** link = &buffer->uniformUsers->users; *link; link = &(*link)->next) {
    if ((*link)->user != user) continue;
    BufferUniformUserNode* node = *link;
    *link = node->next;
    gc->services.free(gc, node);
    return;
  }
}

}  // namespace

bool gcBindUniformBuffer(GlContext* gc, UniformStorageHandle* handle, BufferObject* buffer) {
  handle->bound = 1;
  if (handle->storage && handle->storage != buffer) {
    handle->dirty = 1;
    removeNode(gc, handle->storage, handle);
  }
  handle->storage = buffer;
  if (!buffer->uniformUsers) {
    auto* users = static_cast<BufferUniformUsers*>(gc->services.calloc(gc, 1, sizeof(BufferUniformUsers)));
    if (!users) return gcSetContextError(gc, GL_OUT_OF_MEMORY), false;
    const uint32_t registers = (static_cast<uint32_t>(buffer->size > 0 ? buffer->size : 0) + 15) / 16;
    users->dirtyMap = static_cast<uint8_t*>(gc->services.alloc(gc, registers ? registers : 1));
    if (!users->dirtyMap) {
      gc->services.free(gc, users);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY), false;
    }
    for (uint32_t i = 0; i < registers; ++i) users->dirtyMap[i] = 1;
    buffer->uniformUsers = users;
  }
  auto* user = reinterpret_cast<uint8_t*>(handle);
  for (BufferUniformUserNode* n = buffer->uniformUsers->users; n; n = n->next)
    if (n->user == user) return true;
  auto* node = static_cast<BufferUniformUserNode*>(gc->services.alloc(gc, sizeof(BufferUniformUserNode)));
  if (!node) return gcSetContextError(gc, GL_OUT_OF_MEMORY), false;
  *node = {user, detachThroughNode, buffer->uniformUsers->users};
  buffer->uniformUsers->users = node;
  return true;
}

void gcDetachUniformStorage(GlContext*, UniformStorageHandle* handle) {
  handle->bound = 1;
  if (handle->storage) handle->dirty = 1;
  handle->storage = nullptr;
}

void gcUnlinkUniformStorage(GlContext* gc, UniformStorageHandle* handle) { removeNode(gc, handle->storage, handle); }

void imUniformBufferEXT(GLuint name, GLint location, GLuint buffer) {
  GlContext* gc = gcCurrent();
  if (!gc) return;
  GlslProgramObject* p = program(gc, name, location, true);
  if (!p) return;
  GlslUniformRecord* r = bindableRecord(gc, p, location);
  if (!r) return;
  if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_OPERATION);
  NameTable* buffers = gc->names[kNamesBuffers];
  if (buffer != 0 && !gcNameTableIsName(buffers, buffer)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (buffer == r->boundBuffer) return;
  r->boundBuffer = buffer;
  const GlslLinkInfo& info = p->linkInfo;
  if (r->type == kStructType) {
    const uint32_t index = static_cast<uint32_t>(r - info.uniforms);
    for (uint32_t i = 0; i < info.settableCount; ++i)
      if (info.uniforms[i].topLevel == index) info.uniforms[i].boundBuffer = buffer;
  }
  for (int s = 0; s < kGlslStages; ++s) {
    if (!r->used[s] || r->slot[s] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
    UniformStorageHandle*& handle = p->constantBuffers[s][r->slot[s]];
    if (buffer == 0) {
      gcFreeUniformStorage(gc, handle);
      handle = nullptr;
      continue;
    }
    if (!handle) {
      handle = static_cast<UniformStorageHandle*>(gc->services.calloc(gc, 1, sizeof(UniformStorageHandle)));
      if (!handle) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
      handle->bound = 1;
    }
    auto* object = static_cast<BufferObject*>(gcNameTableLookup(buffers, buffer));
    if (!object || !gcBindUniformBuffer(gc, handle, object)) return;
    p->constantBufferOffsets[s][r->slot[s]] = 0;
    p->constantBufferSizes[s][r->slot[s]] = -1;
  }
  if (buffer != 0) gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslUniformConstants);
}

GLint imGetUniformBufferSizeEXT(GLuint name, GLint location) {
  GlContext* gc = gcCurrent();
  if (!gc) return -1;
  GlslProgramObject* p = program(gc, name, location, true);
  if (!p) return -1;
  const GlslUniformRecord* r = bindableRecord(gc, p, location);
  if (!r) return -1;
  if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_VALUE), -1;
  if (r->type == kStructType) return static_cast<GLint>(r->components * 4);
  uint32_t bytes = 16;
  switch (r->type) {
    case 12: case 17: case 19: bytes = 32; break;
    case 13: case 15: case 20: bytes = 48; break;
    case 14: case 16: case 18: bytes = 64; break;
    default: break;
  }
  return static_cast<GLint>(uint64_t{r->elements} * bytes);
}

GLintptr imGetUniformOffsetEXT(GLuint name, GLint location) {
  GlContext* gc = gcCurrent();
  if (!gc) return -1;
  if (!gcOutsideBegin(gc)) return -1;
  if (location == -1) return -1;
  GlslProgramObject* p = program(gc, name, location, false);
  if (!p) return -1;
  if (!p->linkStatus) return gcSetContextError(gc, GL_INVALID_OPERATION), -1;
  const uint32_t at = static_cast<uint32_t>(location);
  if (at >= p->locations.uniformCount) return gcSetContextError(gc, GL_INVALID_VALUE), -1;
  const GlslUniformRecord& r = p->linkInfo.uniforms[p->locations.entries[at]];
  if (!r.bindable) return gcSetContextError(gc, GL_INVALID_OPERATION), -1;
  if ((r.type >= 12 && r.type <= 14) || (r.type >= 4 && r.type <= 7))
    return gcSetContextError(gc, GL_INVALID_OPERATION), -1;
  for (int s = 0; s < kGlslStages; ++s)
    if (r.used[s]) return static_cast<GLintptr>(uint64_t{r.offset[s]} * 4);
  return 0;
}

}  // namespace zticd
