// Buffer objects of a GL context: the object record, the ten binding points
// with their mirrors in the client and texture state, the two indexed
// binding arrays, and the calls other modules make into them.
#pragma once

#include <cstdint>

#include "context/records/buffer_objects.h"

namespace zticd {

struct GlContext;
struct TextureObject;
struct AppVertexArray;

// The binding index of a buffer target, or -1 for any other value.
int32_t gcBufferBindingIndex(uint32_t target);

// Context creation: the template's defaults (usage GL_STATIC_DRAW, access
// GL_READ_WRITE) and the indexed arrays; destruction unbinds everything.
void gcInitBufferParamDefaults(GlContext* gc);
int32_t gcInitBufferObjectState(GlContext* gc);
void gcFreeBufferObjectState(GlContext* gc);

// The common bind of a name to a binding point (creates the object of a
// name that has none yet).
void gcBindBufferObject(GlContext* gc, uint32_t bindingPoint, uint32_t name);
void gcSetIndexedBufferBinding(GlContext* gc, uint32_t binding, uint32_t slot, uint32_t name, int32_t offset,
                               int32_t size);
// A vertex array object bind moves the GL_ELEMENT_ARRAY_BUFFER binding to
// the element buffer of the object bound next (`to`, null for the default
// object); leaving the default object (`from` null) keeps its element
// buffer aside for its return.
void gcSwitchVertexArrayElementBinding(GlContext* gc, AppVertexArray* from, AppVertexArray* to);
// The name table's free callback: true when the object was freed.
bool gcFreeBufferObject(GlContext* gc, void* object);
// A buffer texture letting go of buffer b: its node leaves b's uniform-user
// list (nothing when b has no such record), then the reference it held on
// b goes. The texture's own buffer field is the caller's.
void gcRemoveTextureBufferUser(GlContext* gc, TextureObject* texture, BufferObject* b);
// One reference less on a buffer held outside the binding points (a vertex
// array object's array or element buffer, a buffer texture). A vertex array
// object that no longer uses the buffer at all passes itself as
// `vertexArray`, and leaves the buffer's user list; 0 keeps the list. The
// last reference of a buffer whose name was deleted frees it. Runs under
// the buffer table's lock.
void gcReleaseBufferObject(GlContext* gc, BufferObject* b, const void* vertexArray);
// The buffer's system-memory copy, grown to the buffer's size and brought up
// to date where the back end can read its storage back; null when it cannot
// be made (GL_OUT_OF_MEMORY recorded).
const uint8_t* gcBufferShadow(GlContext* gc, BufferObject* b);

}  // namespace zticd
