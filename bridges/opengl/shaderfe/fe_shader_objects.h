// Binding and freeing of the ATI_fragment_shader and EXT_vertex_shader
// objects, which follow one pattern: a name table of the share group, a
// current object per context (the context's own default object for name
// 0), a reference count of the contexts that have an object bound, and a
// mark for deletion while another context still has it bound.
//
// Kind gives: the object type (Object), the name space (kNameSpace), the
// program-change bit of GL dirty word 8 (kDirtyBit), the context's current
// pointer (current), its default object (defaultShader), the back end's
// build and free slots (build, freeHardware) and the object's set-up (init).
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "context/gl_context.h"
#include "glcore/name_table.h"

namespace zticd {

constexpr uint32_t kFeFlagDeletePending = 0x1;

// Frees a named object whose last binding went: its name, its hardware
// record, the object.
template <typename Kind>
void feDestroyShader(GlContext* gc, typename Kind::Object* shader) {
  gcNameTableFreeNames(gc->names[Kind::kNameSpace], gc, shader->name, 1);
  Kind::freeHardware(gc, shader);
  gc->services.free(gc, shader);
}

template <typename Kind>
void feBindShader(GlContext* gc, uint32_t id) {
  using Object = typename Kind::Object;
  Object*& current = Kind::current(gc);
  Object* old = current;
  if (id == old->name) {
    if (Kind::build(gc, old)) {
      gcDirtyMark(gc->dirty.gl, 8, Kind::kDirtyBit);
      gcFlushDeferred(gc);
    }
    return;
  }
  gcFlushDeferred(gc);
  NameTable* table = gc->names[Kind::kNameSpace];
  Object* shader = Kind::defaultShader(gc);
  if (id != 0) {
    shader = static_cast<Object*>(gcNameTableLookup(table, id));
    if (!shader) {
      shader = static_cast<Object*>(gc->services.calloc(gc, 1, sizeof(Object)));
      if (!shader) {
        gcSetContextError(gc, 0x505);  // GL_OUT_OF_MEMORY
        return;
      }
      Kind::init(shader, id);
      if (!gcNameTableStore(table, gc, id, shader)) {
        gc->services.free(gc, shader);
        return;  // the table recorded the error
      }
      gcNameTableMarkUsed(table, gc, id);
    }
  }
  if (old->name != 0 && --old->refCount == 0 && (old->flags & kFeFlagDeletePending)) {
    const uint32_t oldName = old->name;
    feDestroyShader<Kind>(gc, old);
    gcNameTableStore(table, gc, oldName, nullptr);  // the object leaves the table
  }
  if (shader->name != 0) ++shader->refCount;
  Kind::build(gc, shader);
  gcDirtyMark(gc->dirty.gl, 8, Kind::kDirtyBit);
  current = shader;
}

// The name table's free callback: true when the object was freed.
template <typename Kind>
bool feFreeShaderObject(GlContext* gc, void* object) {
  auto* shader = static_cast<typename Kind::Object*>(object);
  if (!shader) return false;
  if (shader == Kind::current(gc)) {
    shader->flags &= ~kFeFlagDeletePending;
    feBindShader<Kind>(gc, 0);
  }
  if (shader->refCount != 0) {
    shader->flags |= kFeFlagDeletePending;
    return false;
  }
  feDestroyShader<Kind>(gc, shader);
  return true;
}

// At context destruction: the named object bound goes back to the share
// group, the default object's hardware record is freed.
template <typename Kind>
void feReleaseShaders(GlContext* gc) {
  typename Kind::Object*& current = Kind::current(gc);
  if (!current) return;  // never set up
  if (current->name != 0 && gc->names[Kind::kNameSpace]) feBindShader<Kind>(gc, 0);
  Kind::freeHardware(gc, Kind::defaultShader(gc));
  current = nullptr;
}

}  // namespace zticd
