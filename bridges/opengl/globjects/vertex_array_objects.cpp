// Vertex array objects: names, the object created at the first bind, the
// binding that decides which object every array reader uses, deletion with
// the release of the buffers the object holds, and the context's
// client-array state at creation and destruction.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"

namespace zticd {

namespace {

NameTable* arrayTable(GlContext* gc) { return gc->names[kNamesVertexArrays]; }

// Entry check of the binding entries: refused inside glBegin/glEnd, a
// pending batch flushed.
GlContext* enter() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  gcFlushDeferred(gc);
  return gc;
}

}  // namespace

void gcInitVertexArrayObject(VertexArrayObject* object) {
  *object = VertexArrayObject{};
  for (ClientArray& a : object->arrays) a.type = GL_FLOAT;
  object->elementArrayType = GL_UNSIGNED_INT;
}

void gcBindVertexArrayObject(GlContext* gc, uint32_t name) {
  ClientArrayState& s = gc->clientArrays;
  if (name == s.boundName) return;
  AppVertexArray* record = nullptr;
  if (name != 0) {
    NameTable* table = arrayTable(gc);
    record = static_cast<AppVertexArray*>(gcNameTableLookup(table, name));
    if (!record) {
      record = static_cast<AppVertexArray*>(gc->services.calloc(gc, 1, sizeof(AppVertexArray)));
      if (!record) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
      gcInitVertexArrayObject(&record->object);
      record->name = name;
      if (!gcNameTableStore(table, gc, name, record)) {
        gc->services.free(gc, record);
        return gcSetContextError(gc, GL_OUT_OF_MEMORY);
      }
      gcNameTableMarkUsed(table, gc, name);
    }
  }
  AppVertexArray* from = s.bound;
  s.boundName = name;
  s.bound = record;
  s.inForce = record ? &record->object : &s.defaultArray;
  gcSwitchVertexArrayElementBinding(gc, from, record);
  s.dirty |= kArrayDirtyActive | kArrayDirtyLayout | kArrayDirtyBuffer;
  gcInstallArrayValidators(gc);
}

bool gcFreeVertexArrayObject(GlContext* gc, void* object) {
  auto* record = static_cast<AppVertexArray*>(object);
  for (BufferObject*& b : record->object.buffers) {
    if (!b) continue;
    BufferObject* held = b;
    b = nullptr;
    gcReleaseBufferObject(gc, held, record);
  }
  if (BufferObject* e = record->elementBuffer) {
    record->elementBuffer = nullptr;
    gcReleaseBufferObject(gc, e, record);
  }
  if (gc->clientArrays.bound == record) gcBindVertexArrayObject(gc, 0);
  if (NameTable* table = arrayTable(gc)) gcNameTableFreeNames(table, gc, record->name, 1);
  gc->services.free(gc, record);
  return true;
}

int32_t gcInitVertexArrayState(GlContext* gc) {
  ClientArrayState& s = gc->clientArrays;
  gcInitVertexArrayObject(&s.defaultArray);
  s.inForce = &s.defaultArray;
  s.bound = nullptr;
  s.boundName = 0;
  s.draw.fallback = 0;
  gc->arrayStreamsReusable = 0;
  s.locked = 0;
  s.dirty = 0xFFFFFFFFu;
  gc->instanceCount = 1;
  gcInstallArrayValidators(gc);
  return 1;
}

void gcFreeVertexArrayState(GlContext* gc) {
  // The default object's element buffer goes back to its binding point,
  // which the buffer state lets go of.
  if (gc->clientArrays.bound) gcBindVertexArrayObject(gc, 0);
  // The objects let their buffers go while the buffer table still exists.
  NameTable*& table = gc->names[kNamesVertexArrays];
  gcNameTableRelease(table, gc);
  table = nullptr;
  gc->clientArrays.bound = nullptr;
  gc->clientArrays.boundName = 0;
  gc->clientArrays.inForce = &gc->clientArrays.defaultArray;
}

// ---- entry points ----

void imGenVertexArrays(GLsizei n, GLuint* arrays) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (n < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (!arrays || n == 0) return;
  NameTable* table = arrayTable(gc);
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(n));
  if (first == 0) return;
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(n));
  for (GLsizei i = 0; i < n; ++i) arrays[i] = first + static_cast<uint32_t>(i);
}

void imBindVertexArray(GLuint array) {
  GlContext* gc = enter();
  if (gc) gcBindVertexArrayObject(gc, array);
}

void imDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
  GlContext* gc = enter();
  if (!gc || n <= 0 || !arrays) return;
  NameTable* table = arrayTable(gc);
  for (GLsizei i = 0; i < n; ++i) {
    const uint32_t name = arrays[i];
    if (name == 0) continue;
    gcNameTableFreeNames(table, gc, name, 1);
    gcNameTableDeleteName(table, gc, name);
  }
}

GLboolean imIsVertexArray(GLuint array) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  return gcNameTableIsName(arrayTable(gc), array) ? GL_TRUE : GL_FALSE;
}

}  // namespace zticd
