// Buffer objects: names, the ten binding points and the indexed bindings,
// data, sub-data, copies, mapping through the system-memory shadow copy,
// and the queries. The storage behind an object belongs to the back end.
//
// Objects of a share group live in one name table; every change to an
// object runs under the table's lock (the shared-object lock), so two
// threads whose contexts share lists never see an object half changed.
#include "globjects/buffer_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "context/records/texture_records.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "globjects/client_arrays.h"
#include "globjects/texture_buffers.h"

namespace zticd {

namespace {

// Word and bit that markUniformBuffersDirty sets in gc->dirty.gl; the bit is meaningful in that
// word alone.
constexpr uint32_t kUniformDirtyWord = 8;
constexpr uint32_t kUniformDirtyBit = 1u << 26;
// The flushed-range array grows by this many entries at a time, and imFlushMappedBufferRange takes
// a multiple of it as the sign that the array is full.
constexpr int32_t kFlushedRangeStep = 4;
constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;  // sizes are 32-bit in the record

inline NameTable* bufferTable(GlContext* gc) { return gc->names[kNamesBuffers]; }

// Holds the shared-object lock of the buffer table while an object is
// checked and changed: draws of another context read it under the same lock.
class ObjectLock {
 public:
  // Without a table or a lock the guard does nothing. A critical section may be entered again by
  // the thread that owns it, and the code depends on this: imDeleteBuffers holds it while
  // gcFreeBufferObject calls gcBindBufferObject, which takes it once more.
  explicit ObjectLock(GlContext* gc) : lock_(bufferTable(gc) ? bufferTable(gc)->lock : nullptr) {
    if (lock_) EnterCriticalSection(lock_);
  }
  ~ObjectLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  // A copy would leave the critical section once more than it was entered.
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// Does not flush the pending batch. The entry points that change state check their arguments first
// and call gcFlushDeferred themselves.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline void fail(GlContext* gc, uint32_t error) { gcSetContextError(gc, error); }

// The object bound to a target, or null with the error recorded.
BufferObject* boundObject(GlContext* gc, GLenum target, int32_t* binding) {
  // An unknown target gives GL_INVALID_ENUM, a known one with nothing bound GL_INVALID_OPERATION.
  // The binding index is stored on success alone and may be left out by passing null.
  const int32_t index = gcBufferBindingIndex(target);
  if (index < 0) return fail(gc, GL_INVALID_ENUM), nullptr;
  BufferObject* object = gc->bufferObjects.bindings[index].object;
  if (!object) return fail(gc, GL_INVALID_OPERATION), nullptr;
  if (binding) *binding = index;
  return object;
}

// offset and size lie inside a buffer of `total` bytes; computed in 64 bits
// so that no sum wraps.
inline bool rangeInside(int64_t offset, int64_t size, int64_t total) {
  // The subtraction follows the test offset <= total, so it cannot go negative. With total 100,
  // offset 90 and size 20 fail because 20 > 10, while offset 100 with size 0 passes.
  return offset >= 0 && size >= 0 && offset <= total && size <= total - offset;
}

// Five binding points have a second copy of their name elsewhere in the context. setBindingPoint
// calls this on each change so that the two cannot drift apart.
void writeMirror(GlContext* gc, uint32_t binding, uint32_t name) {
  switch (binding) {
    case kBufferBindingArray: gc->arrayBufferBinding = name; break;
    case kBufferBindingElementArray: gc->elementArrayBufferBinding = name; break;
    case kBufferBindingPixelPack: gc->pixel.store.packBufferBinding = name; break;
    case kBufferBindingPixelUnpack: gc->pixel.store.unpackBufferBinding = name; break;
    case kBufferBindingTexture: gc->textureBufferBinding = name; break;
    default: break;
  }
}

void markUniformBuffersDirty(GlContext* gc) { gcDirtyMark(gc->dirty.gl, kUniformDirtyWord, kUniformDirtyBit); }

// Byte 1 of a user record is its changed flag. Nodes are told apart by their release function,
// because the same write on a buffer texture's node would land inside the TextureObject.
void setUsersChanged(BufferUniformUsers* users, uint8_t changed) {
  // Buffer textures share the list; their node's user is the texture.
  for (BufferUniformUserNode* n = users->users; n; n = n->next)
    if (n->release != gcTextureBufferGone) n->user[1] = changed;
}

// The uniform-user step for a new store of the whole buffer.
void uniformNewStore(GlContext* gc, BufferObject* b, bool resize, uint8_t changed) {
  BufferUniformUsers* users = b->uniformUsers;
  if (!users) return;
  // The map has one byte for each 16 bytes of the buffer, rounded up: 100 bytes need (100 + 15) /
  // 16 = 7 entries, 96 bytes need 6.
  const uint32_t blocks = (static_cast<uint32_t>(b->size) + 15) / 16;
  if (resize) {
    // An empty buffer still asks for one byte, since a realloc to size 0 may return null and would
    // look like a failed allocation.
    uint8_t* map = static_cast<uint8_t*>(gc->services.realloc(gc, users->dirtyMap, blocks ? blocks : 1));
    if (!map) return fail(gc, GL_OUT_OF_MEMORY);
    users->dirtyMap = map;
  }
  // A new store replaces all content, so each block gets the same 0 that uniformRange writes for
  // the blocks it touches.
  if (users->dirtyMap && blocks) std::memset(users->dirtyMap, 0, blocks);
  setUsersChanged(users, changed);
  markUniformBuffersDirty(gc);
}

// The uniform-user step for a written range (size > 0).
void uniformRange(GlContext* gc, BufferObject* b, int32_t offset, int32_t size) {
  BufferUniformUsers* users = b->uniformUsers;
  if (!users) return;
  // The last block is the one holding the final byte. Offset 30 with size 4 covers bytes 30 to 33
  // and clears blocks 1 and 2. With offset 0 and size 0 the division would still give block 0,
  // which is why callers pass sizes above 0.
  if (users->dirtyMap)
    for (int32_t block = offset / 16; block <= (offset + size - 1) / 16; ++block) users->dirtyMap[block] = 0;
  setUsersChanged(users, 1);
  markUniformBuffersDirty(gc);
}

inline bool isUniformBinding(int32_t binding) {
  return binding == kBufferBindingBindableUniform || binding == kBufferBindingUniform;
}

// One binding less; the last one frees an object whose name was deleted.
void releaseObject(GlContext* gc, BufferObject* b) {
  // The decrement comes first and happens on each call. An object at zero references whose name
  // was not deleted stays alive for a later bind. The caller must hold the object lock, as this
  // function does not take it.
  if (--b->refCount > 0 || b->vertexArrayUsers || !(b->flags & kBufferDeletePending)) return;
  gcNameTableDeleteName(bufferTable(gc), gc, b->name);
}

// Ends a mapping: the back end writes the shadow back; the result is the
// storage-valid flag.
uint8_t unmapObject(GlContext* gc, BufferObject* b) {
  // The back end is called while the map fields still describe the mapping; they are cleared
  // afterwards. imBufferData and imUnmapBuffer both end mappings here.
  const uint8_t result = gc->hw.unmapBuffer(gc, b);
  b->mapped = 0;
  b->mapPointer = nullptr;
  b->mapOffset = 0;
  b->mapLength = 0;
  b->mapAccess = 0;
  b->mapThroughShadow = 0;
  b->storageValid = result;
  return result;
}

// Makes the shadow copy cover the whole buffer; a fresh shadow is zeroed
// and not current. A failed allocation leaves no shadow: the mapping then
// goes to the locked storage.
void growShadow(GlContext* gc, BufferObject* b) {
  // A shadow that is large enough is kept, even after the buffer has shrunk. Otherwise it is
  // replaced without copying, because its content is read again from the storage.
  if (b->shadowCapacity >= b->size) return;
  gc->services.free(gc, b->shadow);
  b->shadow = nullptr;
  b->shadowCapacity = b->size;
  if (b->shadowCapacity > 0) {
    b->shadow = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(b->shadowCapacity)));
    // A capacity of 0 makes the next mapping try the allocation again.
    if (!b->shadow) b->shadowCapacity = 0;
  }
  b->shadowCurrent = 0;
}

void syncShadow(GlContext* gc, BufferObject* b) {
  // Set before the back end's hook is called, so the hook finds the decision in the record. The
  // hook may be absent.
  b->mapThroughShadow = b->shadow ? 1 : 0;
  if (gc->hw.syncBufferForMap) gc->hw.syncBufferForMap(gc, b);
}

// The records of vertex array `v` that name the buffer read client memory
// again. Their byte offsets meant nothing outside the buffer: the pointers
// become null, which the draws read nothing from. An application object
// gives up the reference each record held; the count of records changed.
int32_t forgetInArrays(GlContext* gc, VertexArrayObject* v, const BufferObject* b, bool holdsReferences) {
  // References are lowered directly, not through releaseObject: the caller, gcFreeBufferObject, is
  // already deciding whether the object goes, and a release here could start a second deletion.
  int32_t changed = 0;
  for (int n = 0; n < kClientArrays; ++n) {
    ClientArray& a = v->arrays[n];
    if (a.bufferName != b->name) continue;
    a.bufferName = 0;
    a.pointer = nullptr;
    // The mask has one bit per array record that reads from a buffer, so it must change together
    // with bufferName.
    v->bufferMask &= ~(1u << n);
    if (holdsReferences && v->buffers[n] == b) --v->buffers[n]->refCount;
    v->buffers[n] = nullptr;
    ++changed;
  }
  // The ATI element array remembers a name without a reference, so no count changes here.
  if (v->elementArrayBufferName == b->name) {
    v->elementArrayBufferName = 0;
    v->elementArrayPointer = nullptr;
    ++changed;
  }
  // The draw path is told to validate the arrays again just when a record changed.
  if (changed) {
    gc->clientArrays.dirty |= kArrayDirtyLayout | kArrayDirtyPointer | kArrayDirtyBuffer;
    gcInstallArrayValidators(gc);
  }
  return changed;
}

void removeVertexArrayUser(GlContext* gc, BufferObject* b, const void* vertexArray) {
  // Walks the links rather than the nodes, so removing the head needs no special case. It stops at
  // the first match; a vertex array that is not listed is no error.
  for (BufferVertexArrayUser** link = &b->vertexArrayUsers; *link; link = &(*link)->next) {
    if ((*link)->vertexArray != vertexArray) continue;
    BufferVertexArrayUser* node = *link;
    *link = node->next;
    gc->services.free(gc, node);
    return;
  }
}

BufferObject* createObject(GlContext* gc, uint32_t name) {
  NameTable* table = bufferTable(gc);
  auto* b = static_cast<BufferObject*>(gc->services.calloc(gc, 1, sizeof(BufferObject)));
  // On failure nothing has entered the table and the binding point is untouched, which callers
  // rely on to keep the previous binding.
  if (!b) return fail(gc, GL_OUT_OF_MEMORY), nullptr;
  *b = gc->bufferObjects.bufferTemplate;
  // Set after the template copy, which overwrites the whole record.
  b->name = name;
  if (!gcNameTableStore(table, gc, name, b)) {
    gc->services.free(gc, b);
    return nullptr;
  }
  // Binding a name creates its object even if glGenBuffers never returned that name, so it is
  // marked as taken here.
  gcNameTableMarkUsed(table, gc, name);
  return b;
}

}  // namespace

// Maps the ten GL targets to binding points. Callers turn -1 into GL_INVALID_ENUM before using it
// as an index.
int32_t gcBufferBindingIndex(uint32_t target) {
  switch (target) {
    case GL_ARRAY_BUFFER: return kBufferBindingArray;
    case GL_ELEMENT_ARRAY_BUFFER: return kBufferBindingElementArray;
    case GL_PIXEL_PACK_BUFFER: return kBufferBindingPixelPack;
    case GL_PIXEL_UNPACK_BUFFER: return kBufferBindingPixelUnpack;
    // GL_UNIFORM_BUFFER_EXT belongs to bindable uniforms and differs from GL_UNIFORM_BUFFER, which
    // also has indexed slots. The two keep separate binding points.
    case GL_UNIFORM_BUFFER_EXT: return kBufferBindingBindableUniform;
    case GL_TEXTURE_BUFFER: return kBufferBindingTexture;
    case GL_TRANSFORM_FEEDBACK_BUFFER: return kBufferBindingTransformFeedback;
    case GL_UNIFORM_BUFFER: return kBufferBindingUniform;
    case GL_COPY_READ_BUFFER: return kBufferBindingCopyRead;
    case GL_COPY_WRITE_BUFFER: return kBufferBindingCopyWrite;
    default: return -1;
  }
}

// createObject copies this template, so it must be filled before the first buffer is bound. Later
// changes to it do not reach existing objects.
void gcInitBufferParamDefaults(GlContext* gc) {
  BufferObject& t = gc->bufferObjects.bufferTemplate;
  t = BufferObject{};
  t.usage = GL_STATIC_DRAW;
  t.access = GL_READ_WRITE;
}

int32_t gcInitBufferObjectState(GlContext* gc) {
  BufferObjectState& s = gc->bufferObjects;
  // Points without indexed slots keep the count 0, and the slot checks then refuse any index for
  // them.
  for (uint32_t& count : s.indexedCounts) count = 0;
  // The transform-feedback records are the ones the capture reads.
  int32_t feedback = gc->limits.maxTransformFeedbackSeparateAttribs;
  // The limit is cut to the size of the fixed record array, and a negative limit becomes 0 below.
  if (feedback > kGcMaxTransformFeedbackSeparateAttribs) feedback = kGcMaxTransformFeedbackSeparateAttribs;
  s.indexedCounts[kBufferBindingTransformFeedback] = feedback > 0 ? static_cast<uint32_t>(feedback) : 0;
  // These records belong to the transform-feedback state and are borrowed here. The uniform slots
  // below are allocated, so gcFreeBufferObjectState frees those alone.
  s.indexed[kBufferBindingTransformFeedback] = gc->transformFeedback.bindings;
  const int32_t uniform = gc->limits.maxUniformBufferBindings;
  if (uniform > 0) {
    s.indexed[kBufferBindingUniform] = static_cast<IndexedBufferBinding*>(
        gc->services.calloc(gc, static_cast<uint32_t>(uniform), sizeof(IndexedBufferBinding)));
    // Returns 0 with the count still 0, so the missing array is never indexed. The count is set
    // once the array exists.
    if (!s.indexed[kBufferBindingUniform]) return 0;
    s.indexedCounts[kBufferBindingUniform] = static_cast<uint32_t>(uniform);
  }
  return 1;
}

void gcFreeBufferObjectState(GlContext* gc) {
  BufferObjectState& s = gc->bufferObjects;
  if (bufferTable(gc)) {
    ObjectLock hold(gc);
    for (uint32_t i = 0; i < kBufferBindingCount; ++i) {
      BufferObject* b = s.bindings[i].object;
      if (!b) continue;
      // With the flag cleared, the unbind drops the point's reference without deleting the object
      // in the middle of the loop.
      b->flags &= ~kBufferDeletePending;
      gcBindBufferObject(gc, i, 0);
    }
  }
  gc->services.free(gc, s.indexed[kBufferBindingUniform]);
  for (uint32_t i = 0; i < kBufferBindingCount; ++i) {
    // Both are reset for all points, so a late gcSetIndexedBufferBinding finds no slots and
    // returns.
    s.indexed[i] = nullptr;
    s.indexedCounts[i] = 0;
  }
}

namespace {

// Puts an object (or none) into a binding point: the point holds one
// reference, the back end learns of the bind, the previous object loses
// the point's reference.
void setBindingPoint(GlContext* gc, uint32_t bindingPoint, uint32_t name, BufferObject* object) {
  BufferBindingPoint& point = gc->bufferObjects.bindings[bindingPoint];
  BufferObject* previous = point.object;
  // The point is filled before the previous object is released. A release can end in
  // gcFreeBufferObject, which searches the points and must not find the old object there.
  point.name = name;
  point.object = object;
  writeMirror(gc, bindingPoint, name);
  // The new reference is taken before the old one is dropped. If both are the same object, its
  // count goes from 1 to 2 and back to 1 and never touches 0.
  if (object) ++object->refCount;
  if (previous) releaseObject(gc, previous);
  // The back end is told of binds alone; binding name 0 makes no call to it.
  if (object) gc->hw.bindBuffer(gc, object, bindingPoint);
}

bool listsVertexArray(const BufferObject* b, const void* vertexArray) {
  for (const BufferVertexArrayUser* u = b->vertexArrayUsers; u; u = u->next)
    if (u->vertexArray == vertexArray) return true;
  return false;
}

// The bound application vertex array object takes `object` as its element
// buffer (one reference, listed once among the buffer's users) and lets its
// previous one go. False when the user node cannot be allocated: nothing
// changed.
bool setVertexArrayElementBuffer(GlContext* gc, AppVertexArray* record, uint32_t name, BufferObject* object) {
  BufferObject* old = record->elementBuffer;
  // The user node is allocated ahead of any change, so a failure leaves the record as it was. A
  // buffer that already feeds one of this record's arrays is listed already and gets no second
  // node.
  if (old != object && object && !listsVertexArray(object, record)) {
    auto* node = static_cast<BufferVertexArrayUser*>(gc->services.calloc(gc, 1, sizeof(BufferVertexArrayUser)));
    if (!node) return false;
    node->vertexArray = record;
    node->next = object->vertexArrayUsers;
    object->vertexArrayUsers = node;
  }
  record->elementBufferName = name;
  // The same object keeps the reference it has; counting it again would keep the buffer alive for
  // good.
  if (old == object) return true;
  record->elementBuffer = object;
  if (object) ++object->refCount;
  if (old) {
    // The old buffer may still feed one of the record's vertex arrays. Its user node must then
    // stay, so null is passed and just the element reference is dropped.
    bool stillUsed = false;
    for (const BufferObject* b : record->object.buffers) stillUsed = stillUsed || b == old;
    gcReleaseBufferObject(gc, old, stillUsed ? nullptr : record);
  }
  return true;
}

}  // namespace

void gcBindBufferObject(GlContext* gc, uint32_t bindingPoint, uint32_t name) {
  if (bindingPoint >= kBufferBindingCount) return;
  BufferBindingPoint& point = gc->bufferObjects.bindings[bindingPoint];
  // Compares with this context's own binding, so no lock is needed yet. A matching nonzero name
  // counts as done just when the point has its object.
  if (point.name == name && (name == 0 || point.object)) return;
  // Held from the lookup until the reference is taken, so another context cannot delete the object
  // in between.
  ObjectLock hold(gc);
  BufferObject* object = nullptr;
  if (name != 0) {
    object = static_cast<BufferObject*>(gcNameTableLookup(bufferTable(gc), name));
    // The first bind of a name makes its object. If that fails the point keeps its earlier
    // binding, which imNewObjectBufferATI detects by comparing names.
    if (!object && !(object = createObject(gc, name))) return;
  }
  // The element buffer is state of the bound vertex array object.
  AppVertexArray* vertexArray = gc->clientArrays.bound;
  // Done before the binding point because this step can fail; the record and the point then both
  // keep the old buffer. On success each holds its own reference, so a bound element buffer counts
  // two.
  if (bindingPoint == kBufferBindingElementArray && vertexArray) {
    if (!setVertexArrayElementBuffer(gc, vertexArray, name, object)) return fail(gc, GL_OUT_OF_MEMORY);
  }
  setBindingPoint(gc, bindingPoint, name, object);
}

void gcSwitchVertexArrayElementBinding(GlContext* gc, AppVertexArray* from, AppVertexArray* to) {
  ObjectLock hold(gc);
  ClientArrayState& s = gc->clientArrays;
  const BufferBindingPoint& point = gc->bufferObjects.bindings[kBufferBindingElementArray];
  // No `from` means the default array was in force. Its element buffer is put aside with an extra
  // reference, so it outlives the change of the binding point.
  if (!from) {
    s.defaultElementBufferName = point.name;
    s.defaultElementBuffer = point.object;
    if (point.object) ++point.object->refCount;
  }
  // The buffer put aside stays there while application arrays are bound, also when one of them
  // replaces another.
  if (to) return setBindingPoint(gc, kBufferBindingElementArray, to->elementBufferName, to->elementBuffer);
  BufferObject* kept = s.defaultElementBuffer;
  setBindingPoint(gc, kBufferBindingElementArray, s.defaultElementBufferName, kept);
  // Cleared before the release: gcFreeBufferObject drops a reference for a buffer it finds here,
  // and the same one would otherwise be given up twice.
  s.defaultElementBufferName = 0;
  s.defaultElementBuffer = nullptr;
  if (kept) gcReleaseBufferObject(gc, kept, nullptr);
}

void gcSetIndexedBufferBinding(GlContext* gc, uint32_t binding, uint32_t slot, uint32_t name, int32_t offset,
                               int32_t size) {
  BufferObjectState& s = gc->bufferObjects;
  // Arguments out of range are ignored without an error; the entry points have recorded theirs by
  // then.
  if (binding >= kBufferBindingCount || slot >= s.indexedCounts[binding] || !s.indexed[binding]) return;
  BufferObject* object = name ? static_cast<BufferObject*>(gcNameTableLookup(bufferTable(gc), name)) : nullptr;
  // A slot takes no reference, so gcFreeBufferObject has to clear slots by name. A size of -1 is
  // stored when the caller gave no size.
  s.indexed[binding][slot] = {name, object, offset, size};
  if (binding == kBufferBindingUniform) markUniformBuffersDirty(gc);
}

// Returns true when the object is gone and false when it must wait. It first removes the uses this
// context holds, then looks at what is left. The steps below lower the count directly, so the test
// on refCount sees the final value.
bool gcFreeBufferObject(GlContext* gc, void* object) {
  auto* b = static_cast<BufferObject*>(object);
  BufferObjectState& s = gc->bufferObjects;
  for (uint32_t i = 0; i < kBufferBindingCount; ++i) {
    if (s.bindings[i].name != b->name || s.bindings[i].object != b) continue;
    // Cleared so that the unbind below cannot delete this same object again from within
    // releaseObject. It is set once more further down if references remain.
    b->flags &= ~kBufferDeletePending;
    gcBindBufferObject(gc, i, 0);
  }
  for (uint32_t i = 0; i < kBufferBindingCount; ++i)
    for (uint32_t k = 0; s.indexed[i] && k < s.indexedCounts[i]; ++k)
      if (s.indexed[i][k].name == b->name) s.indexed[i][k] = IndexedBufferBinding{};
  // The vertex array in force and the default one let go of the name; the
  // bound application object leaves the buffer's users.
  ClientArrayState& arrays = gc->clientArrays;
  // The default array's records hold no references, hence false; the bound application array
  // passes true.
  forgetInArrays(gc, &arrays.defaultArray, b, false);
  if (arrays.defaultElementBuffer == b) {
    arrays.defaultElementBuffer = nullptr;
    arrays.defaultElementBufferName = 0;
    --b->refCount;
  }
  if (AppVertexArray* bound = arrays.bound) {
    forgetInArrays(gc, &bound->object, b, true);
    if (bound->elementBuffer == b) {
      bound->elementBuffer = nullptr;
      bound->elementBufferName = 0;
      --b->refCount;
    }
    // Comes after the array records and the element buffer have let go, as one node stands for all
    // uses by this vertex array.
    removeVertexArrayUser(gc, b, bound);
  }
  // Users left here belong to other contexts or to vertex arrays that are not bound. Bound here
  // and in a second context, an object goes from 2 references to 1 and waits; the unbind in the
  // other context brings 0 and deletes the name again, and then this test passes.
  if (b->refCount != 0 || b->vertexArrayUsers) {
    b->flags |= kBufferDeletePending;
    return false;
  }
  // The name is given back at the real end, so it cannot be handed out again while a pending
  // object still carries it.
  gcNameTableFreeNames(bufferTable(gc), gc, b->name, 1);
  gc->services.free(gc, b->shadow);
  // The back end releases its storage while the record still exists.
  gc->hw.deleteBuffer(gc, b);
  if (BufferUniformUsers* users = b->uniformUsers) {
    for (BufferUniformUserNode* n = users->users; n;) {
      // Read first, because the node is freed before the loop moves on.
      BufferUniformUserNode* next = n->next;
      // Tells the user that its buffer is gone before the node disappears.
      if (n->release) n->release(gc, n->user);
      gc->services.free(gc, n);
      n = next;
    }
    gc->services.free(gc, users->dirtyMap);
    gc->services.free(gc, users);
  }
  gc->services.free(gc, b->flushedRanges);
  gc->services.free(gc, b);
  return true;
}

void gcRemoveTextureBufferUser(GlContext* gc, TextureObject* texture, BufferObject* b) {
  if (!b) return;
  ObjectLock hold(gc);
  if (BufferUniformUsers* users = b->uniformUsers) {
    const auto* user = reinterpret_cast<const uint8_t*>(texture);
    for (BufferUniformUserNode** link = &users->users; *link; link = &(*link)->next) {
      // The texture's address is the key, matching how buffer textures enter this list.
      if ((*link)->user != user) continue;
      BufferUniformUserNode* node = *link;
      *link = node->next;
      gc->services.free(gc, node);
      break;
    }
  }
  // Follows the removal of the node: if this was the last reference, the object is freed and its
  // remaining users are notified, and this texture must no longer be among them.
  gcReleaseBufferObject(gc, b, nullptr);
}

void gcReleaseBufferObject(GlContext* gc, BufferObject* b, const void* vertexArray) {
  ObjectLock hold(gc);
  // The node goes first, since a buffer with listed users is not deleted below.
  if (vertexArray) removeVertexArrayUser(gc, b, vertexArray);
  if (--b->refCount > 0 || b->vertexArrayUsers || !(b->flags & kBufferDeletePending)) return;
  NameTable* table = bufferTable(gc);
  // Unlike releaseObject, this checks that the table exists and that the name still leads to this
  // object, so another object under the same name is not deleted by mistake.
  if (table && gcNameTableLookup(table, b->name) == b) gcNameTableDeleteName(table, gc, b->name);
}

// ---- GL entry points ----

void imGenBuffers(GLsizei n, GLuint* buffers) {
  GlContext* gc = enter();
  if (!gc) return;
  if (n < 0) return fail(gc, GL_INVALID_VALUE);
  if (!buffers || n == 0) return;
  NameTable* table = bufferTable(gc);
  // The names are consecutive: n = 3 with first = 5 gives 5, 6 and 7. No object is made yet; that
  // happens at the first bind.
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(n));
  if (first == 0) return;
  // The end is computed in 64 bits, so first + n cannot wrap near the top of the 32-bit range.
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(n));
  for (GLsizei i = 0; i < n; ++i) buffers[i] = first + static_cast<uint32_t>(i);
}

void imDeleteBuffers(GLsizei n, const GLuint* buffers) {
  GlContext* gc = enter();
  if (!gc) return;
  if (n < 0) return fail(gc, GL_INVALID_VALUE);
  // Commands still waiting in the batch may read these buffers, so they are sent before any object
  // goes.
  gcFlushDeferred(gc);
  if (!buffers) return;
  // One lock covers the whole list, so other contexts do not see it half deleted.
  ObjectLock hold(gc);
  for (GLsizei i = 0; i < n; ++i)
    if (buffers[i] != 0) gcNameTableDeleteName(bufferTable(gc), gc, buffers[i]);
}

GLboolean imIsBuffer(GLuint buffer) {
  GlContext* gc = enter();
  if (!gc) return GL_FALSE;
  return gcNameTableIsName(bufferTable(gc), buffer) ? GL_TRUE : GL_FALSE;
}

void imBindBuffer(GLenum target, GLuint buffer) {
  GlContext* gc = enter();
  if (!gc) return;
  const int32_t index = gcBufferBindingIndex(target);
  if (index < 0) return fail(gc, GL_INVALID_ENUM);
  // Flushed after the target check and before the change, so batched commands still run with the
  // old binding.
  gcFlushDeferred(gc);
  gcBindBufferObject(gc, static_cast<uint32_t>(index), buffer);
}

void imBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  GlContext* gc = enter();
  if (!gc) return;
  ObjectLock hold(gc);
  const int32_t index = gcBufferBindingIndex(target);
  if (index < 0) return fail(gc, GL_INVALID_ENUM);
  if (size < 0) return fail(gc, GL_INVALID_VALUE);
  BufferObject* b = gc->bufferObjects.bindings[index].object;
  if (!b) return fail(gc, GL_INVALID_OPERATION);
  switch (usage) {
    case GL_STREAM_DRAW: case GL_STREAM_READ: case GL_STREAM_COPY:
    case GL_STATIC_DRAW: case GL_STATIC_READ: case GL_STATIC_COPY:
    case GL_DYNAMIC_DRAW: case GL_DYNAMIC_READ: case GL_DYNAMIC_COPY:
      break;
    default:
      return fail(gc, GL_INVALID_ENUM);
  }
  // The record keeps 32-bit sizes: a larger store cannot be made.
  if (size > kMaxBufferBytes) return fail(gc, GL_OUT_OF_MEMORY);
  // Batched commands may still need the old store, so they go out before it is replaced, and not
  // before the arguments have passed.
  gcFlushDeferred(gc);
  // A new store ends a mapping: the old pointer must not stay in use.
  if (b->mapped) unmapObject(gc, b);
  // Taken before size is overwritten; it decides whether the block map of the uniform users is
  // allocated anew.
  const bool resize = b->size != static_cast<int32_t>(size);
  b->usage = usage;
  // With null data the content is undefined by the GL rules, so the shadow is not marked stale for
  // it.
  if (data) b->shadowCurrent = 0;
  b->size = static_cast<int32_t>(size);
  // The call carries neither size nor usage, so both must be in the record by now.
  if (gc->hw.bufferData(gc, b, static_cast<uint32_t>(index), data)) {
    b->storageValid = 1;
  } else {
    // No size without storage behind it: every later access sees an empty
    // buffer.
    b->storageValid = 0;
    b->size = 0;
    fail(gc, GL_OUT_OF_MEMORY);
  }
  uniformNewStore(gc, b, resize, data ? 1 : 0);
}

namespace {

// The checks shared by glBufferSubData and glGetBufferSubData.
BufferObject* subDataObject(GlContext* gc, GLenum target, GLintptr offset, GLsizeiptr size, int32_t* binding) {
  BufferObject* b = boundObject(gc, target, binding);
  if (!b) return nullptr;
  // The range is tested before the mapping, so a bad range on a mapped buffer gives
  // GL_INVALID_VALUE.
  if (!rangeInside(offset, size, b->size)) return fail(gc, GL_INVALID_VALUE), nullptr;
  if (b->mapped) return fail(gc, GL_INVALID_OPERATION), nullptr;
  return b;
}

}  // namespace

void imBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  GlContext* gc = enter();
  if (!gc) return;
  ObjectLock hold(gc);
  int32_t binding = 0;
  BufferObject* b = subDataObject(gc, target, offset, size, &binding);
  if (!b) return;
  gcFlushDeferred(gc);
  // Null data or size 0 passes the checks but writes nothing, so the shadow and the storage flag
  // stay as they are.
  if (!data || size == 0) return;
  b->shadowCurrent = 0;
  // The casts lose nothing: the range was found to lie inside a buffer whose size is 32-bit.
  b->storageValid = gc->hw.bufferSubData(gc, b, static_cast<uint32_t>(binding), static_cast<int32_t>(offset),
                                         static_cast<int32_t>(size), data);
  if (isUniformBinding(binding)) uniformRange(gc, b, static_cast<int32_t>(offset), static_cast<int32_t>(size));
}

void imGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
  GlContext* gc = enter();
  if (!gc) return;
  ObjectLock hold(gc);
  // The binding index is not asked for, as the back end's read takes none.
  BufferObject* b = subDataObject(gc, target, offset, size, nullptr);
  if (!b || !data || size == 0) return;
  gc->hw.getBufferSubData(gc, b, static_cast<int32_t>(offset), static_cast<int32_t>(size), data);
}

void imCopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                         GLsizeiptr size) {
  GlContext* gc = enter();
  if (!gc) return;
  ObjectLock hold(gc);
  const int32_t readIndex = gcBufferBindingIndex(readTarget);
  if (readIndex < 0) return fail(gc, GL_INVALID_ENUM);
  const int32_t writeIndex = gcBufferBindingIndex(writeTarget);
  if (writeIndex < 0) return fail(gc, GL_INVALID_ENUM);
  BufferObject* r = gc->bufferObjects.bindings[readIndex].object;
  BufferObject* w = gc->bufferObjects.bindings[writeIndex].object;
  if (!r || !w) return fail(gc, GL_INVALID_OPERATION);
  if (!rangeInside(readOffset, size, r->size) || !rangeInside(writeOffset, size, w->size))
    return fail(gc, GL_INVALID_VALUE);
  // Within one buffer the half-open ranges must not meet. With size 16 and read offset 0, write
  // offset 16 is accepted because 16 < 16 is false, while write offset 8 is refused. A size of 0
  // never overlaps.
  if (r == w && size > 0 && readOffset < writeOffset + size && writeOffset < readOffset + size)
    return fail(gc, GL_INVALID_VALUE);
  if (r->mapped || w->mapped) return fail(gc, GL_INVALID_OPERATION);
  gcFlushDeferred(gc);
  // A back end without a copy hook counts as a failed copy.
  const bool ok = gc->hw.copyBufferSubData &&
                  gc->hw.copyBufferSubData(gc, r, w, static_cast<int32_t>(readOffset),
                                           static_cast<int32_t>(writeOffset), static_cast<int32_t>(size));
  // The write changed the storage behind the shadow, so the next mapping has to read it again. The
  // source's shadow is unaffected.
  if (ok) w->shadowCurrent = 0;
  w->storageValid = ok ? 1 : 0;
  if (isUniformBinding(writeIndex) && size > 0)
    uniformRange(gc, w, static_cast<int32_t>(writeOffset), static_cast<int32_t>(size));
}

void* imMapBuffer(GLenum target, GLenum access) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  ObjectLock hold(gc);
  BufferObject* b = boundObject(gc, target, nullptr);
  if (!b) return nullptr;
  if (b->mapped) return fail(gc, GL_INVALID_OPERATION), nullptr;
  gcFlushDeferred(gc);
  // The three access values are consecutive, so a range test covers them.
  if (access < GL_READ_ONLY || access > GL_READ_WRITE) return fail(gc, GL_INVALID_ENUM), nullptr;
  b->access = access;
  // The whole buffer is mapped for reading and writing whatever access says; the requested value
  // is kept for the GL_BUFFER_ACCESS query.
  b->mapOffset = 0;
  b->mapLength = b->size;
  b->mapAccess = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
  // growShadow must run first: syncShadow decides by the shadow's presence whether the mapping
  // goes through it.
  growShadow(gc, b);
  syncShadow(gc, b);
  void* pointer = gc->hw.mapBuffer(gc, b);
  b->mapPointer = pointer;
  b->mapped = 1;
  // A mapping through the shadow leaves the shadow current. One straight into the storage lets the
  // application write past it, so the shadow counts as stale.
  b->shadowCurrent = b->mapThroughShadow;
  return pointer;
}

void* imMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  GlContext* gc = enter();
  if (!gc) return nullptr;
  ObjectLock hold(gc);
  const int32_t index = gcBufferBindingIndex(target);
  if (index < 0) return fail(gc, GL_INVALID_ENUM), nullptr;
  if (!(access & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT))) return fail(gc, GL_INVALID_OPERATION), nullptr;
  // Bits that give up the old content or the wait for earlier commands; GL does not allow them
  // together with reading.
  constexpr GLbitfield kNoRead = GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  BufferObject* b = gc->bufferObjects.bindings[index].object;
  // Explicit flushing makes sense for written data alone, so it needs the write bit. A target with
  // nothing bound shares this error.
  if (((access & GL_MAP_READ_BIT) && (access & kNoRead)) ||
      ((access & GL_MAP_FLUSH_EXPLICIT_BIT) && !(access & GL_MAP_WRITE_BIT)) || !b)
    return fail(gc, GL_INVALID_OPERATION), nullptr;
  if (b->mapped) return fail(gc, GL_INVALID_OPERATION), nullptr;
  if (!rangeInside(offset, length, b->size)) return fail(gc, GL_INVALID_VALUE), nullptr;
  gcFlushDeferred(gc);
  b->mapOffset = static_cast<int32_t>(offset);
  b->mapLength = static_cast<int32_t>(length);
  b->mapAccess = access;
  // Filling the shadow means reading the old content back. With one of the kNoRead bits the
  // application has given up that content or the synchronization, so the mapping bypasses the
  // shadow.
  if (!(access & kNoRead)) {
    growShadow(gc, b);
    syncShadow(gc, b);
  } else {
    b->mapThroughShadow = 0;
  }
  uint8_t* base = gc->hw.mapBufferRange ? static_cast<uint8_t*>(gc->hw.mapBufferRange(gc, b)) : nullptr;
  // The hook returns the start of the buffer and the offset is added here, so a hook that added
  // mapOffset itself would shift the pointer twice. A null base stays null instead of becoming a
  // small nonzero address.
  b->mapPointer = base ? base + offset : nullptr;
  b->mapped = 1;
  b->shadowCurrent = b->mapThroughShadow;
  return b->mapPointer;
}

void imFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length) {
  GlContext* gc = enter();
  if (!gc) return;
  ObjectLock hold(gc);
  BufferObject* b = boundObject(gc, target, nullptr);
  if (!b) return;
  if (!b->mapped || !(b->mapAccess & GL_MAP_FLUSH_EXPLICIT_BIT)) return fail(gc, GL_INVALID_OPERATION);
  // The offset counts from the start of the mapping, not of the buffer, hence the test against
  // mapLength.
  if (!rangeInside(offset, length, b->mapLength)) return fail(gc, GL_INVALID_VALUE);
  // A direct mapping wrote into the storage itself, so there is no shadow range to remember.
  if (!b->mapThroughShadow) return;
  // Room for four more entries whenever the count reaches a multiple of
  // four; the array stays with the object for later mappings.
  if (b->flushedRangeCount % kFlushedRangeStep == 0) {
    const uint32_t entries = static_cast<uint32_t>(b->flushedRangeCount + kFlushedRangeStep);
    auto* grown = static_cast<BufferFlushedRange*>(
        gc->services.realloc(gc, b->flushedRanges, entries * sizeof(BufferFlushedRange)));
    // The old array is still valid after a failed realloc, so the ranges recorded so far are kept.
    if (!grown) return fail(gc, GL_OUT_OF_MEMORY);
    b->flushedRanges = grown;
  }
  // Stored relative to the buffer: a mapping at 256 with a flush at 16 records offset 272.
  b->flushedRanges[b->flushedRangeCount++] = {b->mapOffset + static_cast<int32_t>(offset),
                                              static_cast<int32_t>(length)};
}

GLboolean imUnmapBuffer(GLenum target) {
  GlContext* gc = enter();
  if (!gc) return GL_FALSE;
  ObjectLock hold(gc);
  int32_t binding = 0;
  BufferObject* b = boundObject(gc, target, &binding);
  if (!b) return GL_FALSE;
  if (!b->mapped) return fail(gc, GL_INVALID_OPERATION), GL_FALSE;
  gcFlushDeferred(gc);
  const uint8_t result = unmapObject(gc, b);
  // The application may have written anywhere in the mapping, so the whole store counts as new.
  // The size is unchanged, so the block map keeps its length.
  if (isUniformBinding(binding)) uniformNewStore(gc, b, false, 1);
  return result ? GL_TRUE : GL_FALSE;
}

void imGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  BufferObject* b = boundObject(gc, target, nullptr);
  if (!b) return;
  // Each value comes from the record without asking the back end. On an error params is left
  // untouched.
  switch (pname) {
    case GL_BUFFER_ACCESS: *params = static_cast<GLint>(b->access); return;
    case GL_BUFFER_SIZE: *params = b->size; return;
    case GL_BUFFER_USAGE: *params = static_cast<GLint>(b->usage); return;
    case GL_BUFFER_MAPPED: *params = b->mapped ? 1 : 0; return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

void imGetBufferPointerv(GLenum target, GLenum pname, void** params) {
  GlContext* gc = enter();
  if (!gc) return;
  const int32_t index = gcBufferBindingIndex(target);
  if (index < 0) return fail(gc, GL_INVALID_ENUM);
  if (pname != GL_BUFFER_MAP_POINTER) return fail(gc, GL_INVALID_ENUM);
  // For a range mapping the stored pointer already includes the offset. Once the buffer is
  // unmapped the query gives null.
  BufferObject* b = gc->bufferObjects.bindings[index].object;
  if (!b) return fail(gc, GL_INVALID_OPERATION);
  *params = b->mapped ? b->mapPointer : nullptr;
}

namespace {

// The binding of an indexed target, or -1 with the error recorded.
int32_t indexedBinding(GlContext* gc, GLenum target) {
  if (target == GL_UNIFORM_BUFFER) return kBufferBindingUniform;
  if (target != GL_TRANSFORM_FEEDBACK_BUFFER) return fail(gc, GL_INVALID_ENUM), -1;
  // The capture buffers may not be exchanged while transform feedback is active; uniform slots
  // have no such limit and returned above.
  if (gc->transformFeedback.active) return fail(gc, GL_INVALID_OPERATION), -1;
  return kBufferBindingTransformFeedback;
}

void bindIndexed(GlContext* gc, uint32_t binding, GLuint index, GLuint buffer, int32_t offset, int32_t size) {
  gcFlushDeferred(gc);
  // The general binding point changes along with the slot, as GL requires. It also has to come
  // first: it creates the object for a name not used before, which gcSetIndexedBufferBinding then
  // finds by lookup.
  gcBindBufferObject(gc, binding, buffer);
  gcSetIndexedBufferBinding(gc, binding, index, buffer, offset, size);
}

}  // namespace

void imBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
  GlContext* gc = enter();
  if (!gc) return;
  const int32_t binding = indexedBinding(gc, target);
  if (binding < 0) return;
  // A binding without slots has the count 0, so each index is refused.
  if (index >= gc->bufferObjects.indexedCounts[binding]) return fail(gc, GL_INVALID_VALUE);
  // Offset 0 with size -1 stands for the buffer as a whole, without a fixed length.
  bindIndexed(gc, static_cast<uint32_t>(binding), index, buffer, 0, -1);
}

void imBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  GlContext* gc = enter();
  if (!gc) return;
  if (size < 1) return fail(gc, GL_INVALID_VALUE);
  // Offsets and sizes are 32-bit in the binding records.
  if (offset < 0 || offset > kMaxBufferBytes || size > kMaxBufferBytes) return fail(gc, GL_INVALID_VALUE);
  int32_t binding = -1;
  if (target == GL_UNIFORM_BUFFER) {
    const int32_t alignment = gc->limits.uniformBufferOffsetAlignment;
    // The test alignment > 0 guards the division. With an alignment of 256, offset 512 passes and
    // 300 is refused.
    if (alignment > 0 && offset % alignment != 0) return fail(gc, GL_INVALID_VALUE);
    binding = kBufferBindingUniform;
  } else if (target == GL_TRANSFORM_FEEDBACK_BUFFER) {
    if (gc->transformFeedback.active) return fail(gc, GL_INVALID_OPERATION);
    // Captured values are four bytes wide, so both ends of the range must fall on a multiple of 4.
    if (size % 4 != 0 || offset % 4 != 0) return fail(gc, GL_INVALID_VALUE);
    binding = kBufferBindingTransformFeedback;
  } else {
    return fail(gc, GL_INVALID_ENUM);
  }
  if (index >= gc->bufferObjects.indexedCounts[binding]) return fail(gc, GL_INVALID_VALUE);
  // Both casts keep their values, as each was limited to kMaxBufferBytes above.
  bindIndexed(gc, static_cast<uint32_t>(binding), index, buffer, static_cast<int32_t>(offset),
              static_cast<int32_t>(size));
}

void imBindBufferOffsetEXT(GLenum target, GLuint index, GLuint buffer, GLintptr offset) {
  GlContext* gc = enter();
  if (!gc) return;
  if (target != GL_TRANSFORM_FEEDBACK_BUFFER) return fail(gc, GL_INVALID_ENUM);
  if (gc->transformFeedback.active) return fail(gc, GL_INVALID_OPERATION);
  if (index >= gc->bufferObjects.indexedCounts[kBufferBindingTransformFeedback] || offset % 4 != 0 || offset < 0 ||
      offset > kMaxBufferBytes)
    return fail(gc, GL_INVALID_VALUE);
  // The call has no size argument, so the slot stores -1 as imBindBufferBase does, but with a
  // starting offset.
  bindIndexed(gc, kBufferBindingTransformFeedback, index, buffer, static_cast<int32_t>(offset), -1);
}

const uint8_t* gcBufferShadow(GlContext* gc, BufferObject* b) {
  // An empty buffer has nothing to read back, so the result may be null without an error. Callers
  // must check the size before taking null as a failure.
  if (b->size <= 0) return b->shadow;
  // The shadow is replaced when too small, with no copy of the old bytes, since the sync below
  // reads the storage. The object keeps ownership: the pointer is good until a later growth
  // replaces the shadow or the object is freed.
  if (b->shadowCapacity < b->size) {
    gc->services.free(gc, b->shadow);
    b->shadow = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(b->size)));
    b->shadowCapacity = b->shadow ? b->size : 0;
    b->shadowCurrent = 0;
    // Unlike growShadow, there is no direct mapping to fall back on here, so the failure is
    // recorded.
    if (!b->shadow) return gcSetContextError(gc, GL_OUT_OF_MEMORY), nullptr;
  }
  // A shadow that is still current is returned as it is, which saves reading the storage back.
  if (!b->shadowCurrent && gc->hw.syncBufferForMap) gc->hw.syncBufferForMap(gc, b);
  return b->shadow;
}

}  // namespace zticd
