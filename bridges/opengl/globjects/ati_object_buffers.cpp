// Object buffers, array objects and element arrays of the ATI vertex-array
// extensions: a thin layer over buffer objects and the client-array entry
// points. Every array call binds the object buffer for the duration of one
// client-array call and binds the previous name again afterwards, so the
// application never sees the binding change.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"

namespace zticd {

namespace {

// Tested against the first word of getAdapterInfo in imNewObjectBufferATI. When the bit is set,
// GL_DYNAMIC_ATI storage is made with GL_STREAM_DRAW instead of GL_DYNAMIC_DRAW.
constexpr uint32_t kHwInfoDynamicAsStream = 0x20000;

// The entry check: refused inside glBegin/glEnd, a pending batch flushed.
GlContext* enter() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  gcFlushDeferred(gc);
  return gc;
}

// Binds a buffer name at a binding point for one call and the remembered
// name again when it goes out of scope.
class BoundForCall {
 public:
  // The previous name is read in the initializer list, before the body binds the new one. If that
  // bind fails, the point still holds the previous name and the destructor's bind returns at once.
  BoundForCall(GlContext* gc, uint32_t point, uint32_t name)
      : gc_(gc), point_(point), previous_(gc->bufferObjects.bindings[point].name) {
    gcBindBufferObject(gc, point, name);
  }
  ~BoundForCall() { gcBindBufferObject(gc_, point_, previous_); }
  // A copy would bind the previous name a second time, possibly after a later bind had changed the
  // point, so copying is ruled out.
  BoundForCall(const BoundForCall&) = delete;
  BoundForCall& operator=(const BoundForCall&) = delete;

 private:
  GlContext* gc_;
  uint32_t point_;
  uint32_t previous_;
};

// Widening to uintptr_t first keeps the offset's value where pointers are 64-bit: offset 64
// becomes pointer 0x40. With a buffer bound, the array calls take such a pointer as a byte offset.
const void* asPointer(GLuint offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)); }

BufferObject* objectBuffer(GlContext* gc, GLuint name) {
  return name ? static_cast<BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], name)) : nullptr;
}

// The object-buffer value of a pname; false with GL_INVALID_VALUE recorded
// for another pname or a name without an object.
bool objectBufferValue(GlContext* gc, GLuint buffer, GLenum pname, GLint* value) {
  const BufferObject* b = objectBuffer(gc, buffer);
  // Both refusals come before the write, so the caller's output keeps its old content on error.
  if (!b || (pname != GL_OBJECT_BUFFER_SIZE_ATI && pname != GL_OBJECT_BUFFER_USAGE_ATI)) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return false;
  }
  // Any stored usage other than GL_STATIC_DRAW reads back as GL_DYNAMIC_ATI. A dynamic buffer that
  // imNewObjectBufferATI stored as GL_STREAM_DRAW therefore still reports the usage the
  // application gave.
  if (pname == GL_OBJECT_BUFFER_SIZE_ATI) *value = b->size;
  else *value = b->usage == GL_STATIC_DRAW ? GL_STATIC_ATI : GL_DYNAMIC_ATI;
  return true;
}

// The record of an array name of glArrayObjectATI and its queries; -1 for
// any other name.
int arrayRecord(const GlContext* gc, GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return kArrayPosition;
    case GL_WEIGHT_ARRAY_ARB: return kArrayWeight;
    case GL_NORMAL_ARRAY: return kArrayNormal;
    case GL_COLOR_ARRAY: return kArrayColor;
    case GL_SECONDARY_COLOR_ARRAY: return kArraySecondaryColor;
    case GL_FOG_COORDINATE_ARRAY: return kArrayFogCoord;
    case GL_EDGE_FLAG_ARRAY: return kArrayEdgeFlag;
    case GL_INDEX_ARRAY: return kArrayColorIndex;
    // The texture array depends on the client active texture. The mask keeps the result within
    // eight consecutive records, so unit 2 gives kArrayTexCoord0 + 2.
    case GL_TEXTURE_COORD_ARRAY: return kArrayTexCoord0 + static_cast<int>(gc->clientActiveTexture & 7);
    default: return -1;
  }
}

// The variant record of an EXT_vertex_shader id; null with
// GL_INVALID_VALUE recorded when the id names no generated variant.
const EvsSymbol* variantEntry(GlContext* gc, GLuint id) {
  const EvsContextState& evs = gc->evs;
  const uint32_t index = id & 0x1FFFFFFFu;
  // The top three bits of an id are a tag that must be 001, and the low 29 bits are the index. Id
  // 0x20000003 gives index 3, accepted when variantCount is above 3, while 0x40000003 is refused.
  // The second bound keeps the index inside the variants array whatever the count says.
  if ((id & 0xE0000000u) != 0x20000000u || index >= evs.variantCount || index >= kEvsVariantRecords) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return &evs.variants[index];
}

// GL_ARRAY_OBJECT_BUFFER_ATI and GL_ARRAY_OBJECT_OFFSET_ATI of a record;
// false with GL_INVALID_ENUM recorded for another pname.
bool arrayObjectValue(GlContext* gc, int n, GLenum pname, GLint* value) {
  // The pointer field doubles as the byte offset when the record names a buffer. Both values pass
  // through GLint, so an offset of 0x80000000 or more comes out negative here.
  const ClientArray& a = gc->clientArrays.inForce->arrays[n];
  if (pname == GL_ARRAY_OBJECT_BUFFER_ATI) *value = static_cast<GLint>(a.bufferName);
  else if (pname == GL_ARRAY_OBJECT_OFFSET_ATI) *value = static_cast<GLint>(reinterpret_cast<uintptr_t>(a.pointer));
  else return gcSetContextError(gc, GL_INVALID_ENUM), false;
  return true;
}

// False when nothing is written (inside glBegin/glEnd, a bad pname).
bool getArrayObject(GLenum array, GLenum pname, GLint* value) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return false;
  const int n = arrayRecord(gc, array);
  if (n < 0) return *value = 0, true;  // any other array reads 0 without error
  // Checked before the buffer name, so a bad pname is an error even for an array that reads client
  // memory.
  if (pname != GL_ARRAY_OBJECT_BUFFER_ATI && pname != GL_ARRAY_OBJECT_OFFSET_ATI)
    return gcSetContextError(gc, GL_INVALID_ENUM), false;
  // Without a buffer the record's pointer is a client address. Returning 0 for both pnames keeps
  // it from being reported as an offset.
  if (gc->clientArrays.inForce->arrays[n].bufferName == 0) return *value = 0, true;
  return arrayObjectValue(gc, n, pname, value);
}

bool getVariantArrayObject(GLuint id, GLenum pname, GLint* value) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return false;
  const EvsSymbol* e = variantEntry(gc, id);
  // A variant's array sits in the generic attribute records, selected by the low four bits of its
  // register number. When variantEntry gives null its error is already recorded, and the result is
  // false with nothing written.
  return e && arrayObjectValue(gc, kArrayGeneric0 + (e->registerNumber & 15), pname, value);
}

bool getVertexAttribArrayObject(GLuint index, GLenum pname, GLint* value) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return false;
  // Two bounds apply: the context's attribute limit and the number of generic records that exist.
  // The second keeps the access inside the arrays even if the limit were larger.
  if (index >= static_cast<uint32_t>(gc->limits.maxVertexAttribs) || index >= kClientArrays - kArrayGeneric0)
    return gcSetContextError(gc, GL_INVALID_VALUE), false;
  return arrayObjectValue(gc, kArrayGeneric0 + static_cast<int>(index), pname, value);
}

bool attribArgumentsPass(GlContext* gc, GLenum type, GLsizei stride) {
  // A coarse range test over consecutive enum values. GL_2_BYTES to GL_4_BYTES lie between
  // GL_FLOAT and GL_DOUBLE and pass here. Running it ahead of the flush and the bind means a
  // refused call changes no binding.
  if (type < GL_BYTE || type > GL_DOUBLE) return gcSetContextError(gc, GL_INVALID_ENUM), false;
  if (stride < 0) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  return true;
}

}  // namespace

// ---- object buffers ----

GLuint imNewObjectBufferATI(GLsizei size, const void* pointer, GLenum usage) {
  GlContext* gc = gcCurrent();
  // A size of 0 is refused here, although imBufferData accepts it. The result 0 is the failure
  // value on each error path, since 0 is never a buffer name.
  if (size <= 0 || (usage != GL_STATIC_ATI && usage != GL_DYNAMIC_ATI)) return gcSetContextError(gc, GL_INVALID_VALUE), 0;
  gcFlushDeferred(gc);
  GLenum mapped = GL_STATIC_DRAW;
  if (usage == GL_DYNAMIC_ATI) {
    // Zeroed first, so the bit reads as clear if the back end leaves the words alone.
    uint32_t info[2] = {0, 0};
    gc->hw.getAdapterInfo(gc, info);
    mapped = (info[0] & kHwInfoDynamicAsStream) ? GL_STREAM_DRAW : GL_DYNAMIC_DRAW;
  }
  NameTable* table = gc->names[kNamesBuffers];
  const uint32_t name = gcNameTableGenNames(table, gc, 1);
  if (name == 0) return gcSetContextError(gc, GL_OUT_OF_MEMORY), 0;
  // Read before the bind below overwrites it; both the failure path and the normal path bind this
  // name again.
  const uint32_t previous = gc->bufferObjects.bindings[kBufferBindingArray].name;
  gcBindBufferObject(gc, kBufferBindingArray, name);
  // The pointer is kept because storageValid is read after the previous name is bound again.
  // Unbinding does not free the object: releaseObject deletes just those marked
  // kBufferDeletePending.
  BufferObject* b = gc->bufferObjects.bindings[kBufferBindingArray].object;
  if (!b || gc->bufferObjects.bindings[kBufferBindingArray].name != name) {
    // No object could be made (the bind recorded GL_OUT_OF_MEMORY): the
    // name goes back and the binding is as it was.
    gcNameTableFreeNames(table, gc, name, 1);
    gcBindBufferObject(gc, kBufferBindingArray, previous);
    return 0;
  }
  // Works on whatever GL_ARRAY_BUFFER has bound, so it must run between the two binds. A null
  // pointer reserves storage without filling it.
  imBufferData(GL_ARRAY_BUFFER, size, pointer, mapped);
  gcBindBufferObject(gc, kBufferBindingArray, previous);
  // Inside glBegin/glEnd imBufferData returns without touching the object and imDeleteBuffers
  // refuses too, so the cleanup is limited to the other modes.
  if (!b->storageValid && gc->batch.DeferredMode != kDeferredInBegin) {
    // The storage could not be made (imBufferData recorded
    // GL_OUT_OF_MEMORY): the object and its name go again.
    const GLuint gone = name;
    imDeleteBuffers(1, &gone);
    return 0;
  }
  return name;
}

GLboolean imIsObjectBufferATI(GLuint buffer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  // ATI object buffers and ordinary buffer objects share one name table, so a name in use by
  // either kind answers GL_TRUE.
  return gcNameTableIsName(gc->names[kNamesBuffers], buffer) ? GL_TRUE : GL_FALSE;
}

void imUpdateObjectBufferATI(GLuint buffer, GLuint offset, GLsizei size, const void* pointer, GLenum) {
  GlContext* gc = enter();
  if (!gc) return;
  // Name 0 leaves no object bound and imBufferSubData records GL_INVALID_OPERATION. An unused name
  // gets a new object from the bind, and the range is then checked against that object's size.
  BoundForCall bound(gc, kBufferBindingArray, buffer);
  imBufferSubData(GL_ARRAY_BUFFER, offset, size, pointer);
}

void imGetObjectBufferivATI(GLuint buffer, GLenum pname, GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  objectBufferValue(gc, buffer, pname, params);
}

void imGetObjectBufferfvATI(GLuint buffer, GLenum pname, GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  GLint value = 0;
  // Read through a local integer so that params is written on success alone.
  if (objectBufferValue(gc, buffer, pname, &value)) *params = static_cast<GLfloat>(value);
}

void imFreeObjectBufferATI(GLuint buffer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  imDeleteBuffers(1, &buffer);
}

// ---- array objects ----

void imArrayObjectATI(GLenum array, GLint size, GLenum type, GLsizei stride, GLuint buffer, GLuint offset) {
  GlContext* gc = enter();
  if (!gc) return;
  // Handled apart because it needs the element binding point: imElementPointerATI remembers the
  // name bound there at the time of the call. Size and stride play no part for indices.
  if (array == GL_ELEMENT_ARRAY_ATI) {
    BoundForCall bound(gc, kBufferBindingElementArray, buffer);
    imElementPointerATI(type, asPointer(offset));
    return;
  }
  // Declared ahead of the switch so that each return in it runs the destructor and binds the
  // previous name again.
  BoundForCall bound(gc, kBufferBindingArray, buffer);
  const void* p = asPointer(offset);
  switch (array) {
    case GL_VERTEX_ARRAY: imVertexPointer(size, type, stride, p); return;
    case GL_NORMAL_ARRAY: imNormalPointer(type, stride, p); return;
    case GL_COLOR_ARRAY: imColorPointer(size, type, stride, p); return;
    case GL_TEXTURE_COORD_ARRAY: imTexCoordPointer(size, type, stride, p); return;
    case GL_EDGE_FLAG_ARRAY: imEdgeFlagPointer(stride, p); return;
    case GL_FOG_COORDINATE_ARRAY: imFogCoordPointer(type, stride, p); return;
    case GL_SECONDARY_COLOR_ARRAY: imSecondaryColorPointer(size, type, stride, p); return;
    case GL_INDEX_ARRAY:
    case GL_WEIGHT_ARRAY_ARB: return;  // accepted; no array is set
    default: gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

void imVariantArrayObjectATI(GLuint id, GLenum type, GLsizei stride, GLuint buffer, GLuint offset) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc) || !attribArgumentsPass(gc, type, stride)) return;
  gcFlushDeferred(gc);
  BoundForCall bound(gc, kBufferBindingArray, buffer);
  // The cast cannot turn a negative stride into a huge one, since attribArgumentsPass has refused
  // it.
  imVariantPointerEXT(id, type, static_cast<GLuint>(stride), asPointer(offset));
}

void imVertexAttribArrayObjectATI(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  GLuint buffer, GLuint offset) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc) || !attribArgumentsPass(gc, type, stride)) return;
  gcFlushDeferred(gc);
  BoundForCall bound(gc, kBufferBindingArray, buffer);
  imVertexAttribPointer(index, size, type, normalized, stride, asPointer(offset));
}

void imGetArrayObjectivATI(GLenum array, GLenum pname, GLint* params) { getArrayObject(array, pname, params); }

void imGetArrayObjectfvATI(GLenum array, GLenum pname, GLfloat* params) {
  GLint value = 0;
  if (getArrayObject(array, pname, &value)) *params = static_cast<GLfloat>(value);
}

void imGetVariantArrayObjectivATI(GLuint id, GLenum pname, GLint* params) { getVariantArrayObject(id, pname, params); }

void imGetVariantArrayObjectfvATI(GLuint id, GLenum pname, GLfloat* params) {
  GLint value = 0;
  // Going through uint32_t undoes the sign of a large offset: 0x80000000, held as -2147483648, is
  // returned as 2147483648.0.
  if (getVariantArrayObject(id, pname, &value)) *params = static_cast<GLfloat>(static_cast<uint32_t>(value));
}

void imGetVertexAttribArrayObjectivATI(GLuint index, GLenum pname, GLint* params) {
  getVertexAttribArrayObject(index, pname, params);
}

void imGetVertexAttribArrayObjectfvATI(GLuint index, GLenum pname, GLfloat* params) {
  GLint value = 0;
  if (getVertexAttribArrayObject(index, pname, &value)) *params = static_cast<GLfloat>(static_cast<uint32_t>(value));
}

// ---- element arrays ----

void imElementPointerATI(GLenum type, const void* pointer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Refused before any field changes, so the earlier element array stays in force.
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  VertexArrayObject* v = gc->clientArrays.inForce;
  v->elementArrayPointer = pointer;
  v->elementArrayType = type;
  // The buffer is fixed now, not at draw time, so later changes of the element binding do not
  // affect this array. The name holds no reference; forgetInArrays clears it when the buffer is
  // deleted.
  v->elementArrayBufferName = gc->bufferObjects.bindings[kBufferBindingElementArray].name;
}

void imDrawElementArrayATI(GLenum mode, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const VertexArrayObject* v = gc->clientArrays.inForce;
  if (!v->elementArrayEnabled) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The draw reads its indices through the element binding, so the remembered name goes there
  // first. If that name is 0, binding 0 makes the draw take the pointer as a client address even
  // when the application has an element buffer bound.
  BoundForCall bound(gc, kBufferBindingElementArray, v->elementArrayBufferName);
  // Called through the dispatch table, so the draw takes whichever glDrawElements is installed
  // there at the moment.
  reinterpret_cast<DrawElementsProc>(gc->dispatch[kDispatchA].slots[kGlSlotDrawElements])(mode, count, v->elementArrayType,
                                                                                          v->elementArrayPointer);
}

void imDrawRangeElementArrayATI(GLenum mode, GLuint start, GLuint end, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const VertexArrayObject* v = gc->clientArrays.inForce;
  if (!v->elementArrayEnabled) return gcSetContextError(gc, GL_INVALID_OPERATION);
  BoundForCall bound(gc, kBufferBindingElementArray, v->elementArrayBufferName);
  imDrawRangeElements(mode, start, end, count, v->elementArrayType, v->elementArrayPointer);
}

}  // namespace zticd
