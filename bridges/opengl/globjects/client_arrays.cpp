// The client-array entry points: the pointer calls, glInterleavedArrays,
// the array lock, the client-state enables, and the record update that
// all of them share. Nothing is validated when it is set: a change that can
// alter the drawing routine installs the array validators.
#include "globjects/client_arrays.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/query_neighbours.h"
#include "globjects/buffer_objects.h"

namespace zticd {

namespace {

// Component types as bits of (type - GL_BYTE).
constexpr uint32_t bitOf(uint32_t type) { return 1u << (type - GL_BYTE); }
// GL_BYTE is 0x1400 and becomes bit 0, GL_FLOAT 0x1406 becomes bit 6 and GL_HALF_FLOAT 0x140B
// becomes bit 11. Bits 7 to 9, GL_2_BYTES to GL_4_BYTES, are in none of the masks below.
constexpr uint32_t kTypeByte = bitOf(GL_BYTE);
constexpr uint32_t kTypeUbyte = bitOf(GL_UNSIGNED_BYTE);
constexpr uint32_t kTypeShort = bitOf(GL_SHORT);
constexpr uint32_t kTypeUshort = bitOf(GL_UNSIGNED_SHORT);
constexpr uint32_t kTypeInt = bitOf(GL_INT);
constexpr uint32_t kTypeUint = bitOf(GL_UNSIGNED_INT);
constexpr uint32_t kTypeFloat = bitOf(GL_FLOAT);
constexpr uint32_t kTypeDouble = bitOf(GL_DOUBLE);
constexpr uint32_t kTypeHalf = bitOf(GL_HALF_FLOAT);
constexpr uint32_t kColorTypes =
    kTypeByte | kTypeUbyte | kTypeShort | kTypeUshort | kTypeInt | kTypeUint | kTypeFloat | kTypeDouble | kTypeHalf;
// The set for integer attributes, which reach the shader unconverted; floating types are refused
// there.
constexpr uint32_t kIntegerTypes = kTypeByte | kTypeUbyte | kTypeShort | kTypeUshort | kTypeInt | kTypeUint;

// The range test must come first, since bitOf with a type outside it would shift by a meaningless
// amount. Half floats need both the entry's mask and the enabled extension.
bool typeAccepted(uint32_t type, uint32_t accepted) {
  if (type < GL_BYTE || type > GL_HALF_FLOAT) return false;
  const uint32_t bit = bitOf(type);
  if (!(accepted & bit)) return false;
  return bit != kTypeHalf || gcExtensionTable[kExt_GL_ARB_half_float_vertex].enabled;
}

// Bytes of one component: 0 for a type that has no fixed size.
uint32_t componentBytes(uint32_t type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
  }
}

// The sizes an entry accepts, as bits of the size.
constexpr uint32_t kSizes1 = 0x2;
constexpr uint32_t kSizes3 = 0x8;
constexpr uint32_t kSizes34 = 0x18;
// Sizes 2, 3 and 4 are 0x4, 0x8 and 0x10 together.
constexpr uint32_t kSizes234 = 0x1C;
constexpr uint32_t kSizes1234 = 0x1E;

// Checks 3 to 5 of the pointer entries; the first failing one records its
// error.
bool pointerArgumentsPass(GlContext* gc, int32_t size, uint32_t sizes, uint32_t type, uint32_t types, int32_t stride) {
  // The bounds on size protect the shift. Size 0 passes them but fails the mask, as no entry's set
  // contains bit 0.
  if (stride < 0 || size < 0 || size > 4 || !(sizes & (1u << size))) return gcSetContextError(gc, GL_INVALID_VALUE), false;
  if (!typeAccepted(type, types)) return gcSetContextError(gc, GL_INVALID_ENUM), false;
  // With an application's array object bound, arrays must come from a buffer. The pointer's value
  // is not looked at, so a null pointer is refused as well.
  if (gc->clientArrays.bound && gc->bufferObjects.bindings[kBufferBindingArray].name == 0)
    return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  return true;
}

// gcSetClientArray only marks what changed. Validators go in when the layout bit is set, also when
// an earlier call left it set; a change of pointer between two non-null values does not set it.
void setAndInstall(GlContext* gc, int n, int32_t size, uint32_t type, uint8_t normalized, uint8_t integer,
                   int32_t stride, const void* pointer) {
  gcSetClientArray(gc, n, size, type, normalized, integer, stride, pointer);
  if (gc->clientArrays.dirty & kArrayDirtyLayout) gcInstallArrayValidators(gc);
}

// The common pointer entry: inside glBegin/glEnd nothing is flushed or set.
void pointerEntry(int n, int32_t size, uint32_t sizes, uint32_t type, uint32_t types, uint8_t normalized,
                  uint8_t integer, GLsizei stride, const void* pointer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!pointerArgumentsPass(gc, size, sizes, type, types, stride)) return;
  setAndInstall(gc, n, size, type, normalized, integer, stride, pointer);
}

bool attribIndexPasses(GlContext* gc, GLuint index) {
  // The lower of the context's limit and the number of generic slots, so that an accepted index
  // can neither run past the arrays nor shift beyond their mask bits.
  const uint32_t limit = gc->limits.maxVertexAttribs < kClientArrays - kArrayGeneric0
                             ? static_cast<uint32_t>(gc->limits.maxVertexAttribs)
                             : kClientArrays - kArrayGeneric0;
  if (index < limit) return true;
  gcSetContextError(gc, GL_INVALID_VALUE);
  return false;
}

// The mask keeps the result within eight texture slots: unit 9 would use slot 1.
int textureArray(const GlContext* gc) { return kArrayTexCoord0 + static_cast<int>(gc->clientActiveTexture & 7); }

// The array bit of a client-state capability; -1 for GL_ELEMENT_ARRAY_ATI,
// -2 for anything else.
int capabilityArray(const GlContext* gc, GLenum cap) {
  // The negative results are not slots. Callers must sort them out before they shift by the value
  // or index with it.
  switch (cap) {
    case GL_VERTEX_ARRAY: return kArrayPosition;
    case GL_WEIGHT_ARRAY_ARB: return kArrayWeight;
    case GL_NORMAL_ARRAY: return kArrayNormal;
    case GL_COLOR_ARRAY: return kArrayColor;
    case GL_SECONDARY_COLOR_ARRAY: return kArraySecondaryColor;
    case GL_FOG_COORD_ARRAY: return kArrayFogCoord;
    case GL_EDGE_FLAG_ARRAY: return kArrayEdgeFlag;
    case GL_INDEX_ARRAY: return kArrayColorIndex;
    // The same capability names a different array after the client's active texture changes.
    case GL_TEXTURE_COORD_ARRAY: return textureArray(gc);
    case GL_ELEMENT_ARRAY_ATI: return -1;
    default: return -2;
  }
}

// Sets or clears one bit of the enabled mask; a change installs the
// validators.
void setEnabled(GlContext* gc, int n, bool on) {
  VertexArrayObject* v = gc->clientArrays.inForce;
  const uint32_t bit = 1u << n;
  const uint32_t mask = on ? (v->enabledMask | bit) : (v->enabledMask & ~bit);
  // Repeating an enable or disable costs nothing: the draw entries already chosen stay in place.
  if (mask == v->enabledMask) return;
  v->enabledMask = mask;
  gcInstallArrayValidators(gc);
}

void clientState(GLenum cap, bool on) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int n = capabilityArray(gc, cap);
  if (n == -2) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (n == -1) {
    // This flag lives outside enabledMask, so it has no slot number and installs no validators.
    gc->clientArrays.inForce->elementArrayEnabled = on ? 1 : 0;
    return;
  }
  setEnabled(gc, n, on);
}

void attribArrayState(GLuint index, bool on) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!attribIndexPasses(gc, index)) return;
  // Generic attributes share the mask with the conventional arrays and differ only by the offset
  // of their first slot.
  setEnabled(gc, kArrayGeneric0 + static_cast<int>(index), on);
}

// One row of the interleaved formats: sizes in components (0 = none),
// offsets and strides in bytes.
struct InterleavedFormat {
  uint32_t format;
  int32_t texSize;
  int32_t colorSize;
  // 0 in the rows without colour; it is read only when colorSize is not 0.
  uint32_t colorType;
  int32_t colorOffset;
  // A flag suffices here, because a normal is set as three floats in every format that has one.
  bool normal;
  int32_t normalOffset;
  int32_t vertexSize;
  int32_t vertexOffset;
  // The packed size of one vertex, used when the application passes a stride of 0.
  int32_t stride;
};

// Offsets add up in the order of the format's name. GL_T2F_C4UB_V3F has two floats at 0, four
// colour bytes at 8 and three floats at 12, which ends at the stride of 24.
constexpr InterleavedFormat kInterleavedFormats[] = {
    {GL_V2F, 0, 0, 0, 0, false, 0, 2, 0, 8},
    {GL_V3F, 0, 0, 0, 0, false, 0, 3, 0, 12},
    {GL_C4UB_V2F, 0, 4, GL_UNSIGNED_BYTE, 0, false, 0, 2, 4, 12},
    {GL_C4UB_V3F, 0, 4, GL_UNSIGNED_BYTE, 0, false, 0, 3, 4, 16},
    {GL_C3F_V3F, 0, 3, GL_FLOAT, 0, false, 0, 3, 12, 24},
    {GL_N3F_V3F, 0, 0, 0, 0, true, 0, 3, 12, 24},
    {GL_C4F_N3F_V3F, 0, 4, GL_FLOAT, 0, true, 16, 3, 28, 40},
    {GL_T2F_V3F, 2, 0, 0, 0, false, 0, 3, 8, 20},
    {GL_T4F_V4F, 4, 0, 0, 0, false, 0, 4, 16, 32},
    {GL_T2F_C4UB_V3F, 2, 4, GL_UNSIGNED_BYTE, 8, false, 0, 3, 12, 24},
    {GL_T2F_C3F_V3F, 2, 3, GL_FLOAT, 8, false, 0, 3, 20, 32},
    {GL_T2F_N3F_V3F, 2, 0, 0, 0, true, 8, 3, 20, 32},
    {GL_T2F_C4F_N3F_V3F, 2, 4, GL_FLOAT, 8, true, 24, 3, 36, 48},
    {GL_T4F_C4F_N3F_V4F, 4, 4, GL_FLOAT, 16, true, 32, 4, 44, 60},
};

// The bound application object lets go of the reference one array held;
// when no other array of it uses that buffer it also leaves the buffer's
// users, so that the buffer's last user frees it.
void releaseArrayBuffer(GlContext* gc, BufferObject* old) {
  // Needs a bound application object, and the array's slot must already hold its new buffer;
  // otherwise the search below would find `old` in the very slot that gave it up.
  AppVertexArray* record = gc->clientArrays.bound;
  // The element buffer counts as a use too, although it is not among the per-array slots.
  bool stillUsed = record->elementBuffer == old;
  for (const BufferObject* b : record->object.buffers) stillUsed = stillUsed || b == old;
  // The reference is dropped either way. Passing null keeps the record in the buffer's user list;
  // passing the record takes it out.
  gcReleaseBufferObject(gc, old, stillUsed ? nullptr : record);
}

// Done on integers because the pointer may really be an offset into a buffer: null plus 12 must
// give offset 12, and arithmetic on a null pointer is undefined in C++.
const void* offsetPointer(const void* p, int32_t bytes) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

}  // namespace

// Brings one array in line with the arguments and the bound array buffer, touching only what
// differs and collecting dirty bits for the caller. It neither checks arguments nor installs
// validators; the callers do both. Buffers are counted and user lists kept only while an
// application object is bound; the default arrays hold plain pointers.
void gcSetClientArray(GlContext* gc, int n, int32_t size, uint32_t type, uint8_t normalized, uint8_t integer,
                      int32_t stride, const void* pointer) {
  ClientArrayState& s = gc->clientArrays;
  VertexArrayObject* v = s.inForce;
  ClientArray& a = v->arrays[n];
  const BufferBindingPoint& point = gc->bufferObjects.bindings[kBufferBindingArray];
  const uint32_t b = point.name;
  BufferObject* p = point.object;
  if (a.bufferName != b) {
    if (s.bound && p) {
      // The object enters the buffer's user list first: without the node
      // nothing changes.
      bool listed = false;
      // One node per array object is enough, however many of its arrays use the buffer.
      for (BufferVertexArrayUser* u = p->vertexArrayUsers; u && !listed; u = u->next) listed = u->vertexArray == s.bound;
      if (!listed) {
        auto* node = static_cast<BufferVertexArrayUser*>(gc->services.calloc(gc, 1, sizeof(BufferVertexArrayUser)));
        // No field of the array has been written yet, so an allocation failure leaves the old
        // array fully in force.
        if (!node) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
        node->vertexArray = s.bound;
        node->next = p->vertexArrayUsers;
        p->vertexArrayUsers = node;
      }
    }
    // Going between client memory and a buffer changes how the array is fetched. From buffer 0 to
    // 5 sets the layout, pointer and buffer bits; from 3 to 5 this block sets only the buffer bit.
    if (a.bufferName == 0 || b == 0) s.dirty |= kArrayDirtyLayout | kArrayDirtyPointer;
    a.bufferName = b;
    // Keeps bit n equal to whether the array's buffer name is not 0.
    if (b) v->bufferMask |= 1u << n;
    else v->bufferMask &= ~(1u << n);
    s.dirty |= kArrayDirtyBuffer;
  }
  if (v->buffers[n] != p) {
    BufferObject* old = v->buffers[n];
    // The new reference is taken before the old one is let go.
    if (s.bound && p) ++p->refCount;
    // Must precede releaseArrayBuffer, which scans these slots to see whether the old buffer is
    // still used.
    v->buffers[n] = p;
    if (s.bound && old) releaseArrayBuffer(gc, old);
    s.dirty |= kArrayDirtyBuffer;
  }
  if (a.size != size || a.type != type || a.normalized != normalized || a.stride != stride || a.integer != integer) {
    a.size = size;
    // Three GL_FLOAT components give 12 bytes, which is also the step between elements when the
    // stride is 0.
    a.elementBytes = static_cast<uint32_t>(size) * componentBytes(type);
    a.normalized = normalized;
    a.type = type;
    a.stride = stride;
    // The application's stride is stored unchanged for queries, where 0 must stay 0; this field
    // holds the real distance.
    a.effectiveStride = stride ? static_cast<uint32_t>(stride) : a.elementBytes;
    a.integer = integer;
    s.dirty |= kArrayDirtyLayout;
  }
  if (a.pointer != pointer) {
    // A move to or from null chooses the draw routines again.
    if (!a.pointer || !pointer) s.dirty |= kArrayDirtyLayout;
    a.pointer = pointer;
    s.dirty |= kArrayDirtyPointer;
  }
}

// Puts the checking routines back in front of drawing, so that the next draw looks at the arrays
// as they are then. It may be called repeatedly, since it only stores the same entries again.
void gcInstallArrayValidators(GlContext* gc) {
  const GlProc arrayElement = reinterpret_cast<GlProc>(&gcValidateArraysArrayElement);
  // The three dispatch copies are written alike, so the checking routine is found whichever of
  // them is in use.
  for (int copy : {kDispatchA, kDispatchB, kDispatchC}) gc->dispatch[copy].slots[kGlSlotArrayElement] = arrayElement;
  // A forward-compatible context keeps its refusing draw entries, which
  // call the generic routines.
  gcInstallValidatingDrawEntries(gc);
  gc->clientArraysChanged = 1;
}

// ---- pointer entry points ----

void imVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // Positions are stored as not normalized: a short of 100 means 100.0.
  pointerEntry(kArrayPosition, size, kSizes234, type, kTypeShort | kTypeInt | kTypeFloat | kTypeDouble | kTypeHalf, 0, 0,
               stride, pointer);
}

void imNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  // The size is not an argument of glNormalPointer, so a fixed 3 goes in and the size check cannot
  // fail. Integer normals are normalized.
  pointerEntry(kArrayNormal, 3, kSizes3, type, kTypeByte | kTypeShort | kTypeInt | kTypeFloat | kTypeDouble | kTypeHalf,
               1, 0, stride, pointer);
}

void imColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // Integer colours are normalized, so an unsigned byte of 255 means 1.0.
  pointerEntry(kArrayColor, size, kSizes34, type, kColorTypes, 1, 0, stride, pointer);
}

void imSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  pointerEntry(kArraySecondaryColor, size, kSizes3, type, kColorTypes, 1, 0, stride, pointer);
}

void imFogCoordPointer(GLenum type, GLsizei stride, const void* pointer) {
  pointerEntry(kArrayFogCoord, 1, kSizes1, type, kTypeFloat | kTypeDouble | kTypeHalf, 0, 0, stride, pointer);
}

void imEdgeFlagPointer(GLsizei stride, const void* pointer) {
  // Size and type are fixed, so only the stride and the buffer rule can raise an error here.
  pointerEntry(kArrayEdgeFlag, 1, kSizes1, GL_UNSIGNED_BYTE, kTypeUbyte, 0, 0, stride, pointer);
}

void imIndexPointer(GLenum type, GLsizei stride, const void* pointer) {
  // Narrower than the other type sets: of the unsigned types only bytes are taken, and half floats
  // are refused.
  pointerEntry(kArrayColorIndex, 1, kSizes1, type, kTypeUbyte | kTypeShort | kTypeInt | kTypeFloat | kTypeDouble, 0, 0,
               stride, pointer);
}

void imTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  GlContext* gc = gcCurrent();
  pointerEntry(textureArray(gc), size, kSizes1234, type, kTypeShort | kTypeInt | kTypeFloat | kTypeDouble | kTypeHalf,
               0, 0, stride, pointer);
}

void imVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           const void* pointer) {
  GlContext* gc = gcCurrent();
  // The index is checked before size, type and stride, so a call with several mistakes reports
  // GL_INVALID_VALUE for the index.
  if (!gcOutsideBegin(gc) || !attribIndexPasses(gc, index)) return;
  if (!pointerArgumentsPass(gc, size, kSizes1234, type, kColorTypes, stride)) return;
  // Any non-zero flag is stored as 1; otherwise 1 and 2 would compare as a change of layout.
  setAndInstall(gc, kArrayGeneric0 + static_cast<int>(index), size, type, normalized ? 1 : 0, 0, stride, pointer);
}

void imVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc) || !attribIndexPasses(gc, index)) return;
  // Shares the checks of the float entry but with integer types only, so GL_FLOAT gives
  // GL_INVALID_ENUM.
  if (!pointerArgumentsPass(gc, size, kSizes1234, type, kIntegerTypes, stride)) return;
  setAndInstall(gc, kArrayGeneric0 + static_cast<int>(index), size, type, 0, 1, stride, pointer);
}

void imVariantPointerEXT(GLuint id, GLenum type, GLuint stride, const void* addr) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const EvsContextState& evs = gc->evs;
  // The low 29 bits are the table index and the top three must hold the tag tested below:
  // 0x20000003 names entry 3.
  const uint32_t index = id & 0x1FFFFFFFu;
  // Only variants generated so far name an entry of the table.
  if ((id & 0xE0000000u) != 0x20000000u || index >= evs.variantCount || index >= kEvsVariantRecords)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  // GL_HALF_FLOAT lies just above GL_DOUBLE and is therefore refused here, whatever the
  // extension's state.
  if (type < GL_BYTE || type > GL_DOUBLE) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (gc->clientArrays.bound && gc->bufferObjects.bindings[kBufferBindingArray].name == 0)
    return gcSetContextError(gc, GL_INVALID_OPERATION);
  const EvsSymbol& e = evs.variants[index];
  // The variant is fed through a generic attribute slot chosen by its register; the mask limits it
  // to 16 slots.
  const int n = kArrayGeneric0 + (e.registerNumber & 15);
  // Size comes from the variant's declaration, not from the call, and is capped at four
  // components.
  const int32_t size = e.components < 4 ? static_cast<int32_t>(e.components) : 4;
  // The stride arrives unsigned. Dropping the top bit keeps the stored signed value from being
  // negative: 0x80000010 becomes 16.
  setAndInstall(gc, n, size, type, (e.flags & 0x20) ? 1 : 0, 0, static_cast<int32_t>(stride & 0x7FFFFFFF), addr);
}

void imInterleavedArrays(GLenum format, GLsizei stride, const void* pointer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (stride < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  const InterleavedFormat* f = nullptr;
  for (const InterleavedFormat& row : kInterleavedFormats)
    if (row.format == format) f = &row;
  if (!f) return gcSetContextError(gc, GL_INVALID_ENUM);
  // The last of the checks. They all come before the first change, so a call refused by them
  // leaves every array and enable as it was.
  if (gc->clientArrays.bound && gc->bufferObjects.bindings[kBufferBindingArray].name == 0)
    return gcSetContextError(gc, GL_INVALID_OPERATION);
  const int32_t s = stride ? stride : f->stride;
  // No interleaved format carries these four arrays, so they are switched off. Generic attributes
  // and the texture arrays of other units keep their state.
  imDisableClientState(GL_EDGE_FLAG_ARRAY);
  imDisableClientState(GL_INDEX_ARRAY);
  imDisableClientState(GL_FOG_COORD_ARRAY);
  imDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  if (f->texSize) {
    imEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Only the array of the active texture unit is set. Texture coordinates come first in each
    // format that has them, so no offset is added.
    gcSetClientArray(gc, textureArray(gc), f->texSize, GL_FLOAT, 1, 0, s, pointer);
  } else {
    imDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (f->colorSize) {
    imEnableClientState(GL_COLOR_ARRAY);
    gcSetClientArray(gc, kArrayColor, f->colorSize, f->colorType, 1, 0, s, offsetPointer(pointer, f->colorOffset));
  } else {
    imDisableClientState(GL_COLOR_ARRAY);
  }
  if (f->normal) {
    imEnableClientState(GL_NORMAL_ARRAY);
    gcSetClientArray(gc, kArrayNormal, 3, GL_FLOAT, 1, 0, s, offsetPointer(pointer, f->normalOffset));
  } else {
    imDisableClientState(GL_NORMAL_ARRAY);
  }
  imEnableClientState(GL_VERTEX_ARRAY);
  // With GL_T2F_V3F, stride 0 and pointer p, texture coordinates start at p and positions at p +
  // 8, both stepping by 20 bytes.
  gcSetClientArray(gc, kArrayPosition, f->vertexSize, GL_FLOAT, 0, 0, s, offsetPointer(pointer, f->vertexOffset));
  // One test after the last array serves the whole group, because gcSetClientArray only adds to
  // the dirty bits.
  if (gc->clientArrays.dirty & kArrayDirtyLayout) gcInstallArrayValidators(gc);
}

void imLockArraysEXT(GLint first, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Locks do not nest: a second lock replaces the range, and a single unlock ends it.
  ClientArrayState& s = gc->clientArrays;
  s.locked = 1;
  s.lockFirst = first;
  s.lockCount = count;
}

void imUnlockArraysEXT() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // The range stays behind, so lockFirst and lockCount mean something only while `locked` is not
  // 0.
  gc->clientArrays.locked = 0;
}

// ---- enables ----

void imEnableClientState(GLenum array) { clientState(array, true); }
void imDisableClientState(GLenum array) { clientState(array, false); }
void imEnableVertexAttribArray(GLuint index) { attribArrayState(index, true); }
void imDisableVertexAttribArray(GLuint index) { attribArrayState(index, false); }

// ---- queries ----

bool gcClientArrayEnabled(const GlContext* gc, GLenum cap, bool* known) {
  const int n = capabilityArray(gc, cap);
  *known = n != -2;
  // Records no error; `known` lets the caller tell an unknown capability from a disabled array.
  if (n == -2) return false;
  const VertexArrayObject* v = gc->clientArrays.inForce;
  if (n == -1) return v->elementArrayEnabled != 0;
  return (v->enabledMask >> n) & 1;
}

// An unknown name gives null, just like an array without a pointer, so the result alone cannot
// tell them apart. For an array in a buffer the value returned is the offset that was set.
void* gcClientArrayPointer(GlContext* gc, GLenum pname) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  int n;
  switch (pname) {
    case GL_VERTEX_ARRAY_POINTER: n = kArrayPosition; break;
    case GL_NORMAL_ARRAY_POINTER: n = kArrayNormal; break;
    case GL_COLOR_ARRAY_POINTER: n = kArrayColor; break;
    case GL_INDEX_ARRAY_POINTER: n = kArrayColorIndex; break;
    case GL_EDGE_FLAG_ARRAY_POINTER: n = kArrayEdgeFlag; break;
    case GL_FOG_COORD_ARRAY_POINTER: n = kArrayFogCoord; break;
    case GL_SECONDARY_COLOR_ARRAY_POINTER: n = kArraySecondaryColor; break;
    // Answers for the active texture unit, the same one glTexCoordPointer would set.
    case GL_TEXTURE_COORD_ARRAY_POINTER: n = textureArray(gc); break;
    case GL_ELEMENT_ARRAY_POINTER_ATI: return const_cast<void*>(v->elementArrayPointer);
    default: return nullptr;
  }
  return const_cast<void*>(v->arrays[n].pointer);
}

// The first switch picks the array and which of its fields is wanted, the second reads that field.
// Only the names that are not per-array state return directly.
int32_t gcClientArrayQuery(GlContext* gc, GLenum pname) {
  const VertexArrayObject* v = gc->clientArrays.inForce;
  const ClientArray* a = nullptr;
  int what = 0;  // 0 size, 1 type, 2 stride, 3 buffer name
  switch (pname) {
    case GL_VERTEX_ARRAY_BINDING: return static_cast<int32_t>(gc->clientArrays.boundName);
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
      // Read from the present binding point, not from the array object in force.
      return static_cast<int32_t>(gc->bufferObjects.bindings[kBufferBindingElementArray].name);
    case GL_VERTEX_ARRAY_SIZE: a = &v->arrays[kArrayPosition]; break;
    case GL_VERTEX_ARRAY_TYPE: a = &v->arrays[kArrayPosition], what = 1; break;
    case GL_VERTEX_ARRAY_STRIDE: a = &v->arrays[kArrayPosition], what = 2; break;
    case GL_VERTEX_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayPosition], what = 3; break;
    // Normals have no size name, as theirs is fixed at 3; the same holds below for fog
    // coordinates, edge flags and colour indices, whose size is 1.
    case GL_NORMAL_ARRAY_TYPE: a = &v->arrays[kArrayNormal], what = 1; break;
    case GL_NORMAL_ARRAY_STRIDE: a = &v->arrays[kArrayNormal], what = 2; break;
    case GL_NORMAL_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayNormal], what = 3; break;
    case GL_COLOR_ARRAY_SIZE: a = &v->arrays[kArrayColor]; break;
    case GL_COLOR_ARRAY_TYPE: a = &v->arrays[kArrayColor], what = 1; break;
    case GL_COLOR_ARRAY_STRIDE: a = &v->arrays[kArrayColor], what = 2; break;
    case GL_COLOR_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayColor], what = 3; break;
    case GL_SECONDARY_COLOR_ARRAY_SIZE: a = &v->arrays[kArraySecondaryColor]; break;
    case GL_SECONDARY_COLOR_ARRAY_TYPE: a = &v->arrays[kArraySecondaryColor], what = 1; break;
    case GL_SECONDARY_COLOR_ARRAY_STRIDE: a = &v->arrays[kArraySecondaryColor], what = 2; break;
    case GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING: a = &v->arrays[kArraySecondaryColor], what = 3; break;
    case GL_FOG_COORD_ARRAY_TYPE: a = &v->arrays[kArrayFogCoord], what = 1; break;
    case GL_FOG_COORD_ARRAY_STRIDE: a = &v->arrays[kArrayFogCoord], what = 2; break;
    case GL_FOG_COORD_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayFogCoord], what = 3; break;
    case GL_EDGE_FLAG_ARRAY_STRIDE: a = &v->arrays[kArrayEdgeFlag], what = 2; break;
    case GL_EDGE_FLAG_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayEdgeFlag], what = 3; break;
    case GL_INDEX_ARRAY_TYPE: a = &v->arrays[kArrayColorIndex], what = 1; break;
    case GL_INDEX_ARRAY_STRIDE: a = &v->arrays[kArrayColorIndex], what = 2; break;
    case GL_INDEX_ARRAY_BUFFER_BINDING: a = &v->arrays[kArrayColorIndex], what = 3; break;
    case GL_TEXTURE_COORD_ARRAY_SIZE: a = &v->arrays[textureArray(gc)]; break;
    case GL_TEXTURE_COORD_ARRAY_TYPE: a = &v->arrays[textureArray(gc)], what = 1; break;
    case GL_TEXTURE_COORD_ARRAY_STRIDE: a = &v->arrays[textureArray(gc)], what = 2; break;
    case GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING: a = &v->arrays[textureArray(gc)], what = 3; break;
    // Unknown names give 0 and no error, which looks the same as a true value of 0.
    default: return 0;
  }
  switch (what) {
    case 0: return a->size;
    case 1: return static_cast<int32_t>(a->type);
    // The stride as the application gave it, not effectiveStride: tightly packed arrays set with 0
    // report 0.
    case 2: return a->stride;
    default: return static_cast<int32_t>(a->bufferName);
  }
}

}  // namespace zticd
