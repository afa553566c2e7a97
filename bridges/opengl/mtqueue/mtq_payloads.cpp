// The calls whose client memory the render thread would read after they
// return: the memory is copied into payload space when the call is made,
// and the packet carries the copy and whether it came from the heap
// (mustFree), which its decoder then frees. Pixel copies are sized from the
// unpack shadows; with a pixel unpack buffer bound the pointer is an offset
// and travels unchanged. A call whose size cannot be known here runs after
// a drain, on the application thread.
#include <cstdlib>
#include <cstring>
#include <tuple>


#include "dispatch/gl_entry_decls.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "mtqueue/mtq_shadows.h"

namespace zticd {

namespace {

// Brings the render thread level with the application thread, so that a GL call made directly
// afterwards lands behind the calls already queued. Without it, a direct glTexImage2D could run
// before a queued bind that it depends on.
inline void drain(MtCommandQueue* q) {
  // A queue marked idle needs no sync packet, so repeated fallbacks cost nothing more than this
  // test.
  if (q->idle == kMtqIdle) return;
  uint8_t* p = mtqPacketAt(q);
  // The sync packet is a bare 8-byte header with no fields. The producer cursor has to move past
  // it before the submit, so that the packet is part of what is handed over and waited for.
  mtqPutHeader(p, kMtqOpSync, 8);
  *q->producerCursor = p + 8;
  mtqSubmitAndSync(q, kMtqOpSync);
}

// The fields of a packet laid out for the types A..., read back.
template <typename... A, size_t... I>
std::tuple<A...> unpackAt(const uint8_t* p, std::index_sequence<I...>) {
  // Each field is read at the offset MtLayout derives from the type list alone. The list must
  // therefore name the packet's field types in their exact order: one wrong width shifts the
  // fields after it.
  return std::tuple<A...>{mtqGet<A>(p, MtLayout<A...>::kOffsets[I])...};
}
template <typename... A>
std::tuple<A...> unpack(const uint8_t* p) {
  return unpackAt<A...>(p, std::index_sequence_for<A...>{});
}

// A copy of `bytes` of client memory; {source, 0} when nothing is copied.
// data is 0 when the heap has no room either.
MtPayload copyOf(MtCommandQueue* q, const void* source, size_t bytes) {
  // The client's own pointer goes back with a flag of 0, so no decoder will free memory the
  // application owns. Callers that pass a null source get null back and have to tell that apart
  // from a failed allocation themselves.
  if (!source || bytes == 0) return {const_cast<void*>(source), 0};
  MtPayload payload = mtqAllocPayload(q, bytes);
  // On a failed allocation nothing is written and the null is handed on. The caller must test for
  // it and fall back to a drain, or the GL would get null in place of the client's data.
  if (payload.data) std::memcpy(payload.data, source, bytes);
  return payload;
}

// Releases a copy once the GL call that reads it has returned. Only a heap copy carries a nonzero
// flag; a copy in payload space, an untouched client pointer or a buffer offset carries 0 and must
// not reach free. The const_cast is there because the decoders hold the copies as pointers to
// const.
inline void freeIf(uint32_t mustFree, const void* data) {
  if (mustFree) std::free(const_cast<void*>(data));
}

// Answers from the shadowed bindings on the application thread, where asking the GL itself would
// first need a drain. Name 0 means that no buffer is bound.
bool unpackBufferBound(const MtCommandQueue* q) { return q->bufferBindings[3] != 0; }

// The copy of a pixel image, or false when the call must run after a
// drain (a size not known here, or no memory for the copy).
bool pixelCopy(MtCommandQueue* q, const void* pixels, GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type,
               bool threeD, MtPayload* out) {
  // Null is a valid argument, for instance to give a texture storage without contents. A buffer
  // offset must not be dereferenced here, since it is a small number and not an address. Both
  // count as success with nothing to free.
  if (!pixels || unpackBufferBound(q)) {
    *out = {const_cast<void*>(pixels), 0};
    return true;
  }
  const int64_t size = mtqImageSize(q, w, h, d, format, type, threeD);
  // A negative size stands for one that could not be worked out. The upper bound is tested while
  // the value is still 64 bits wide, so the cast to size_t on the next line loses nothing even
  // where size_t has 32 bits: 0x100000010 is refused here instead of being cut to 16.
  if (size < 0 || size > 0x7FFFFFFF) return false;
  *out = copyOf(q, pixels, static_cast<size_t>(size));
  // pixels is known to be non-null by now, so null data means that the allocation failed. An image
  // of zero bytes is a success and carries the client's pointer with a flag of 0.
  return out->data != nullptr || size == 0;
}

// The counterpart of pixelCopy for compressed data. The application states the byte count itself,
// so neither the dimensions nor the format are needed to size the copy.
bool compressedCopy(MtCommandQueue* q, const void* data, GLsizei imageSize, MtPayload* out) {
  if (!data || unpackBufferBound(q)) {
    *out = {const_cast<void*>(data), 0};
    return true;
  }
  // A negative size cast to size_t would become an enormous request. Returning false sends the
  // call to the GL after a drain, with the original arguments, and the GL raises the error.
  if (imageSize < 0) return false;
  *out = copyOf(q, data, static_cast<size_t>(imageSize));
  return out->data != nullptr || imageSize == 0;
}

// A name array: always copied (n below 1 copies nothing).
bool namesCopy(MtCommandQueue* q, const GLuint* names, GLsizei n, MtPayload* out) {
  // The caller still puts n into the packet as it was given, so a count of -1 reaches the GL and
  // is reported there, although no names travel with it.
  if (n < 1 || !names) {
    *out = {nullptr, 0};
    return true;
  }
  *out = copyOf(q, names, 4 * static_cast<size_t>(n));
  // With n at least 1 and names non-null, null can only mean a failed allocation. Three names take
  // 4 * 3 = 12 bytes.
  return out->data != nullptr;
}

// Turns a dispatch slot into its opcode at compile time, so that the result can be a template
// argument of mtqEncode. mtqAddPayloadDecoders indexes its table through the same opcodeOf, which
// keeps a call and its decoder on one number.
template <int Slot>
constexpr uint16_t op() {
  return opcodeOf(Slot);
}

}  // namespace

// ---- pixel images ----

void mtDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  // The pattern of the entry points that follow: without a running queue the GL is called
  // directly; with one, the client memory is copied and a packet is encoded; if the copy cannot be
  // made, the queue is drained and the same direct call at the end is used. The arguments are not
  // altered on the direct path.
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The copy has to be complete before the packet is encoded, because the render thread may read
    // it from then on, while the application is free to reuse its memory as soon as this function
    // returns.
    if (pixelCopy(q, pixels, width, height, 1, format, type, false, &c))
      return mtqEncode<op<kGlSlotDrawPixels>()>(q, width, height, format, type, c.mustFree, c.data);
    // Falls through to the direct call below. Leaving the drain out would let this draw overtake
    // state changes that are still queued.
    drain(q);
  }
  glDrawPixels(width, height, format, type, pixels);
}

// Differs from mtDrawPixels in having no format or type argument, so the pair that describes a
// bitmap in GL terms is supplied for the sizing.
void mtBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // GL_BITMAP pixels are single bits, so a row is measured in bits and rounded up: 10 pixels
    // need 2 bytes, before the unpack row alignment is applied. The packet carries neither
    // constant, as glBitmap takes neither.
    if (pixelCopy(q, bitmap, width, height, 1, GL_COLOR_INDEX, GL_BITMAP, false, &c))
      return mtqEncode<op<kGlSlotBitmap>()>(q, width, height, xorig, yorig, xmove, ymove, c.mustFree,
                                            static_cast<const GLubyte*>(c.data));
    drain(q);
  }
  glBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
}

void mtTexImage1D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // A one-dimensional image is sized as a single row, with height and depth both 1. The same
    // holds for mtTexSubImage1D.
    if (pixelCopy(q, pixels, width, 1, 1, format, type, false, &c))
      return mtqEncode<op<kGlSlotTexImage1D>()>(q, target, level, internalformat, width, border, format, type,
                                                c.mustFree, c.data);
    drain(q);
  }
  glTexImage1D(target, level, internalformat, width, border, format, type, pixels);
}

void mtTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The border and the internal format play no part in the size: client memory is described by
    // the dimensions, format and type, together with the unpack settings. The packet passes both
    // on for the GL to judge.
    if (pixelCopy(q, pixels, width, height, 1, format, type, false, &c))
      return mtqEncode<op<kGlSlotTexImage2D>()>(q, target, level, internalformat, width, height, border, format,
                                                type, c.mustFree, c.data);
    drain(q);
  }
  glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}

void mtTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The true marks a three-dimensional upload. It matters because in GL the image height and
    // skipped images of the unpack state apply to 3D uploads and not to 1D or 2D ones. A 3D call
    // sized with false could copy too little.
    if (pixelCopy(q, pixels, width, height, depth, format, type, true, &c))
      return mtqEncode<op<kGlSlotTexImage3D>()>(q, target, level, internalformat, width, height, depth, border,
                                                format, type, c.mustFree, c.data);
    drain(q);
  }
  glTexImage3D(target, level, internalformat, width, height, depth, border, format, type, pixels);
}

void mtTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                     const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The offset says where the texels go in the texture, not where they are read from, so it is
    // left out of the size.
    if (pixelCopy(q, pixels, width, 1, 1, format, type, false, &c))
      return mtqEncode<op<kGlSlotTexSubImage1D>()>(q, target, level, xoffset, width, format, type, c.mustFree,
                                                   c.data);
    drain(q);
  }
  glTexSubImage1D(target, level, xoffset, width, format, type, pixels);
}

void mtTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The size covers the updated rectangle and not the whole texture level, so a small update of
    // a large texture copies little.
    if (pixelCopy(q, pixels, width, height, 1, format, type, false, &c))
      return mtqEncode<op<kGlSlotTexSubImage2D>()>(q, target, level, xoffset, yoffset, width, height, format, type,
                                                   c.mustFree, c.data);
    drain(q);
  }
  glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void mtTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                     GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // depth is the number of slices being replaced. It must be the real count, as passing 1 would
    // copy the first slice while the GL went on to read the others beyond the copy.
    if (pixelCopy(q, pixels, width, height, depth, format, type, true, &c))
      return mtqEncode<op<kGlSlotTexSubImage3D>()>(q, target, level, xoffset, yoffset, zoffset, width, height,
                                                   depth, format, type, c.mustFree, c.data);
    drain(q);
  }
  glTexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
}

// ---- compressed images ----

void mtCompressedTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border,
                            GLsizei imageSize, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // imageSize serves twice: it sizes the copy and it travels in the packet, so the GL can still
    // compare it with what the dimensions and format call for.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexImage1D>()>(q, target, level, internalformat, width, border,
                                                          imageSize, c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexImage1D(target, level, internalformat, width, border, imageSize, data);
}

void mtCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLint border, GLsizei imageSize, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // With a null data pointer the helper reports success, and the packet is sent with null data
    // and the given imageSize.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexImage2D>()>(q, target, level, internalformat, width, height, border,
                                                          imageSize, c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}

void mtCompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLsizei depth, GLint border, GLsizei imageSize, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The packet's field order, with the flag directly before the data pointer, is what the
    // CompressedTexImage3D decoder unpacks. A change on one side has to be made on the other too.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexImage3D>()>(q, target, level, internalformat, width, height, depth,
                                                          border, imageSize, c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexImage3D(target, level, internalformat, width, height, depth, border, imageSize, data);
}

void mtCompressedTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                               GLsizei imageSize, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The GL names the compressed format in the same position where the full-image calls have
    // none, so the packet lists width, format and imageSize in that order.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexSubImage1D>()>(q, target, level, xoffset, width, format, imageSize,
                                                             c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexSubImage1D(target, level, xoffset, width, format, imageSize, data);
}

void mtCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                               GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // Both pointers in play are distinct: c.data is what the render thread reads, while data stays
    // the client's and is used again only on the direct path.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexSubImage2D>()>(q, target, level, xoffset, yoffset, width, height,
                                                             format, imageSize, c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data);
}

void mtCompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                               GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize,
                               const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c;
    // The drain below is reached in two cases, a negative imageSize or an allocation that failed.
    // In both, c holds nothing that would have to be freed.
    if (compressedCopy(q, data, imageSize, &c))
      return mtqEncode<op<kGlSlotCompressedTexSubImage3D>()>(q, target, level, xoffset, yoffset, zoffset, width,
                                                             height, depth, format, imageSize, c.mustFree, c.data);
    drain(q);
  }
  glCompressedTexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, data);
}

// ---- name arrays ----

#define MT_DELETE_NAMES(Name, after)                                            \
  void mt##Name(GLsizei n, const GLuint* names) {                              \
    if (MtCommandQueue* q = mtqRunningQueue()) {                               \
      MtPayload c;                                                             \
      if (namesCopy(q, names, n, &c)) {                                        \
        mtqEncode<op<kGlSlot##Name>()>(q, n, static_cast<const GLuint*>(c.data), c.mustFree); \
        after;                                                                 \
        return;                                                                \
      }                                                                        \
      drain(q);                                                                \
    }                                                                          \
    gl##Name(n, names);                                                        \
  }

// The second macro argument runs on the application thread once the packet is encoded, to bring
// shadowed state in line with the deletion. It must read the client's names and not c.data, since
// the render thread may already have run the packet and freed the copy. Here there is no such
// state, hence the empty statement.
MT_DELETE_NAMES(DeleteTextures, (void)0)
MT_DELETE_NAMES(DeleteBuffers, if (n > 0 && names) mtqForgetBuffers(q, n, names))
MT_DELETE_NAMES(DeleteQueries, for (GLsizei i = 0; i < n && names; ++i) icdMtRangeRelease(&q->queryNames, names[i], 1))
// Whether the GL keeps a deleted vertex-array object bound is its own
// affair: until the next bind the draws do not trust the shadow, and wait.
MT_DELETE_NAMES(DeleteVertexArrays, for (GLsizei i = 0; i < n && names; ++i) {
  // Names are released one by one because the array need not hold consecutive names. The loop
  // conditions also cover a negative n and a null array.
  icdMtRangeRelease(&q->vertexArrayTable->nameRanges, names[i], 1);
  // Name 0 is skipped because the GL ignores it in a deletion, yet it would match while the
  // default vertex array is current. With array 5 current, deleting {0, 5} sets the flag at the
  // second name.
  if (names[i] != 0 && names[i] == q->currentVertexArrayName) q->unshadowedClientArrays |= kMtqDeletedBoundArrays;
})
MT_DELETE_NAMES(DeleteRenderbuffers, (void)0)
MT_DELETE_NAMES(DeleteProgramsARB, (void)0)
MT_DELETE_NAMES(DeleteFramebuffers,
                for (GLsizei i = 0; i < n && names; ++i) if (names[i] == q->drawFramebuffer) {
                  // The GL falls back to framebuffer 0 when the bound one is deleted, and the
                  // shadow follows. With 7 bound, deleting {3, 7} leaves it at 0. One match
                  // settles it, so the loop ends there.
                  q->drawFramebuffer = 0;
                  break;
                })
#undef MT_DELETE_NAMES

void mtPrioritizeTextures(GLsizei n, const GLuint* textures, const GLfloat* priorities) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // There are two arrays, so there are two payloads with a flag each: one may land in payload
    // space while the other comes from the heap.
    MtPayload names{nullptr, 0}, values{nullptr, 0};
    // Copies are made just when both arrays can be read. Otherwise both stay null and the call is
    // still queued, with n as given.
    if (n >= 1 && textures && priorities) {
      names = copyOf(q, textures, 4 * static_cast<size_t>(n));
      values = copyOf(q, priorities, 4 * static_cast<size_t>(n));
    }
    // The packet is sent when there was nothing to copy or when both copies succeeded. One copy
    // without the other is not enough, as the GL reads n entries from each array.
    if ((n < 1 || !textures || !priorities) || (names.data && values.data))
      return mtqEncode<op<kGlSlotPrioritizeTextures>()>(q, n, static_cast<const GLuint*>(names.data),
                                                        static_cast<const GLfloat*>(values.data), names.mustFree,
                                                        values.mustFree);
    // Reached when at least one allocation failed. The other may have succeeded on the heap, and
    // since no packet carries it, no decoder would free it.
    freeIf(names.mustFree, names.data);
    freeIf(values.mustFree, values.data);
    drain(q);
  }
  glPrioritizeTextures(n, textures, priorities);
}

// ---- buffer data ----

void mtBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c{const_cast<void*>(data), 0};
    // Null data is legal and reserves storage without filling it. For a size of 0 or less the
    // client's pointer stays in c, uncopied, and the GL gets the size as given and reports a
    // negative one.
    if (data && size > 0) c = copyOf(q, data, static_cast<size_t>(size));
    // Once data is non-null and size positive, null in c.data can only come from a failed
    // allocation. The other two tests let through the calls that had nothing to copy.
    if (c.data || !data || size <= 0) return mtqEncode<op<kGlSlotBufferData>()>(q, target, size, c.data, usage, c.mustFree);
    drain(q);
  }
  glBufferData(target, size, data, usage);
}

void mtBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c{const_cast<void*>(data), 0};
    // Only the size matters to the copy; the offset counts within the buffer object and is checked
    // by the GL when the packet runs.
    if (data && size > 0) c = copyOf(q, data, static_cast<size_t>(size));
    if (c.data || !data || size <= 0)
      return mtqEncode<op<kGlSlotBufferSubData>()>(q, target, offset, size, c.data, c.mustFree);
    drain(q);
  }
  glBufferSubData(target, offset, size, data);
}

// ---- uniforms and clears ----

#define MT_UNIFORM_V(Name, T, n)                                                                 \
  void mt##Name(GLint location, GLsizei count, const T* value) {                                \
    if (MtCommandQueue* q = mtqRunningQueue()) {                                                 \
      MtPayload c{const_cast<T*>(value), 0};                                                     \
      if (value && count > 0) c = copyOf(q, value, static_cast<size_t>(count) * (n) * sizeof(T)); \
      if (c.data || !value || count <= 0)                                                        \
        return mtqEncode<op<kGlSlot##Name>()>(q, location, count, c.mustFree, static_cast<const T*>(c.data)); \
      drain(q);                                                                                  \
    }                                                                                            \
    gl##Name(location, count, value);                                                            \
  }
// The last argument is the number of components in one element, so Uniform3fv with a count of 2
// copies 2 * 3 * 4 = 24 bytes. The first factor is made a size_t before multiplying, so the
// product is not computed in a 32-bit int.
MT_UNIFORM_V(Uniform1fv, GLfloat, 1)
MT_UNIFORM_V(Uniform2fv, GLfloat, 2)
MT_UNIFORM_V(Uniform3fv, GLfloat, 3)
MT_UNIFORM_V(Uniform4fv, GLfloat, 4)
MT_UNIFORM_V(Uniform1iv, GLint, 1)
MT_UNIFORM_V(Uniform2iv, GLint, 2)
MT_UNIFORM_V(Uniform3iv, GLint, 3)
MT_UNIFORM_V(Uniform4iv, GLint, 4)
MT_UNIFORM_V(Uniform1uiv, GLuint, 1)
MT_UNIFORM_V(Uniform2uiv, GLuint, 2)
MT_UNIFORM_V(Uniform3uiv, GLuint, 3)
MT_UNIFORM_V(Uniform4uiv, GLuint, 4)
#undef MT_UNIFORM_V

#define MT_UNIFORM_MATRIX(Name, n)                                                                   \
  void mt##Name(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {          \
    if (MtCommandQueue* q = mtqRunningQueue()) {                                                     \
      MtPayload c{const_cast<GLfloat*>(value), 0};                                                   \
      if (value && count > 0) c = copyOf(q, value, static_cast<size_t>(count) * (n) * sizeof(GLfloat)); \
      if (c.data || !value || count <= 0)                                                            \
        return mtqEncode<op<kGlSlot##Name>()>(q, location, count, transpose,                         \
                                              static_cast<uint16_t>(c.mustFree),                     \
                                              static_cast<const GLfloat*>(c.data));                  \
      drain(q);                                                                                      \
    }                                                                                                \
    gl##Name(location, count, transpose, value);                                                     \
  }
MT_UNIFORM_MATRIX(UniformMatrix2fv, 4)
MT_UNIFORM_MATRIX(UniformMatrix3fv, 9)
MT_UNIFORM_MATRIX(UniformMatrix4fv, 16)
MT_UNIFORM_MATRIX(UniformMatrix2x3fv, 6)
MT_UNIFORM_MATRIX(UniformMatrix2x4fv, 8)
MT_UNIFORM_MATRIX(UniformMatrix3x2fv, 6)
MT_UNIFORM_MATRIX(UniformMatrix3x4fv, 12)
MT_UNIFORM_MATRIX(UniformMatrix4x2fv, 8)
MT_UNIFORM_MATRIX(UniformMatrix4x3fv, 12)
#undef MT_UNIFORM_MATRIX

#define MT_CLEAR_BUFFER(Name, T)                                                              \
  void mt##Name(GLenum buffer, GLint drawbuffer, const T* value) {                           \
    if (MtCommandQueue* q = mtqRunningQueue()) {                                              \
      MtPayload c = copyOf(q, value, buffer == GL_COLOR ? 16 : 4);                            \
      if (c.data || !value)                                                                   \
        return mtqEncode<op<kGlSlot##Name>()>(q, buffer, drawbuffer, c.mustFree, static_cast<const T*>(c.data)); \
      drain(q);                                                                               \
    }                                                                                         \
    gl##Name(buffer, drawbuffer, value);                                                      \
  }
MT_CLEAR_BUFFER(ClearBufferiv, GLint)
MT_CLEAR_BUFFER(ClearBufferuiv, GLuint)
MT_CLEAR_BUFFER(ClearBufferfv, GLfloat)
#undef MT_CLEAR_BUFFER

// ---- shaders and programs ----

void mtShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
  MtCommandQueue* q = mtqRunningQueue();
  // Unlike its neighbours this function leaves at once without a queue, so q is valid in
  // everything that follows.
  if (!q) return glShaderSource(shader, count, string, length);
  // The render thread gets the strings as one, with a count of 1.
  size_t total = 0;
  // The first pass measures, the second copies. The client's strings must stay unchanged in
  // between, because the copy trusts the total found here.
  for (GLsizei i = 0; i < count && string; ++i) {
    if (!string[i]) continue;
    // A missing length array or a negative entry means that the string ends at its zero; otherwise
    // the entry is an upper limit, and strnlen also stops at an earlier zero. The strings "ab" and
    // "cde" with lengths {-1, 2} add up to 2 + 2 = 4.
    total += length && length[i] >= 0 ? strnlen(string[i], static_cast<size_t>(length[i])) : std::strlen(string[i]);
  }
  // The extra byte is for the closing zero. It also keeps the request above zero when there is no
  // text at all.
  MtPayload c = mtqAllocPayload(q, total + 1);
  if (!c.data) {
    drain(q);
    return glShaderSource(shader, count, string, length);
  }
  auto* out = static_cast<char*>(c.data);
  size_t at = 0;
  for (GLsizei i = 0; i < count && string; ++i) {
    if (!string[i]) continue;
    // This has to be the same expression as in the first pass. If it gave a larger value for some
    // string, the memcpy would run past the payload.
    const size_t n =
        length && length[i] >= 0 ? strnlen(string[i], static_cast<size_t>(length[i])) : std::strlen(string[i]);
    // The pieces are joined without a separator, as the GL does with an array of strings, so a
    // token may span two of them.
    std::memcpy(out + at, string[i], n);
    at += n;
  }
  // The decoder passes no lengths to the GL, so this zero is what ends the source there.
  out[at] = 0;
  // The packet carries a plain character pointer, not the pointer to an array of strings that
  // glShaderSource takes. mtxShaderSource adds that level of indirection.
  mtqEncode<op<kGlSlotShaderSource>()>(q, shader, GLsizei{1}, c.mustFree, static_cast<const GLchar*>(c.data));
}

void mtProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c{const_cast<void*>(string), 0};
    // The program text is measured by len and needs no closing zero; the copy gets none either,
    // and len goes along in the packet.
    if (string && len > 0) c = copyOf(q, string, static_cast<size_t>(len));
    if (c.data || !string || len <= 0)
      return mtqEncode<op<kGlSlotProgramStringARB>()>(q, target, format, len, c.data, c.mustFree);
    drain(q);
  }
  glProgramStringARB(target, format, len, string);
}

// Parameter arrays: four floats a parameter.
#define MT_PARAMETERS_4FV(Name)                                                                       \
  void mt##Name(GLenum target, GLuint index, GLsizei count, const GLfloat* params) {                  \
    if (MtCommandQueue* q = mtqRunningQueue()) {                                                      \
      MtPayload c{const_cast<GLfloat*>(params), 0};                                                   \
      if (params && count > 0) c = copyOf(q, params, 16 * static_cast<size_t>(count));                \
      if (c.data || !params || count <= 0)                                                            \
        return mtqEncode<op<kGlSlot##Name>()>(q, target, index, count, static_cast<const GLfloat*>(c.data), \
                                               c.mustFree);                                           \
      drain(q);                                                                                       \
    }                                                                                                 \
    gl##Name(target, index, count, params);                                                           \
  }
// One parameter is 4 floats of 4 bytes, so a count of 3 copies 16 * 3 = 48 bytes. index is where
// writing starts and does not affect the size.
MT_PARAMETERS_4FV(ProgramEnvParameters4fvEXT)
MT_PARAMETERS_4FV(ProgramLocalParameters4fvEXT)
#undef MT_PARAMETERS_4FV

void mtUpdateObjectBufferATI(GLuint buffer, GLuint offset, GLsizei size, const void* pointer, GLenum preserve) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    MtPayload c{const_cast<void*>(pointer), 0};
    // size is a byte count, taken as it is. In the packet the preserve field sits between the
    // pointer and the flag, so the decoder finds the flag at field 5 and the pointer at field 3.
    if (pointer && size > 0) c = copyOf(q, pointer, static_cast<size_t>(size));
    if (c.data || !pointer || size <= 0)
      return mtqEncode<op<kGlSlotUpdateObjectBufferATI>()>(q, buffer, offset, size, static_cast<const void*>(c.data),
                                                            preserve, c.mustFree);
    drain(q);
  }
  glUpdateObjectBufferATI(buffer, offset, size, pointer, preserve);
}

// The varying names as one copy that stands on its own: count pointers,
// then the names back to back with their zeros, pointer i aiming at name
// i inside the copy. A null name list or name, or a negative count, goes
// to the GL after a drain, where it reports or reads what it reads.
void mtTransformFeedbackVaryings(GLuint program, GLsizei count, const GLchar* const* varyings, GLenum bufferMode) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // A count of 0 needs no array, so a null list is accepted with it.
    bool named = count >= 0 && (count == 0 || varyings);
    size_t bytes = 0;
    for (GLsizei i = 0; named && i < count; ++i) {
      // Clearing named also ends the loop, since it is part of the loop condition, and strlen is
      // not reached for a null name.
      if (!varyings[i]) named = false;
      else bytes += sizeof(const GLchar*) + std::strlen(varyings[i]) + 1;
    }
    if (named) {
      // For "pos" and "uv" with 8-byte pointers this is 2 * 8 + 4 + 3 = 23 bytes. With a count of
      // 0 it is 0 bytes, and whatever the allocation returns, the call still reaches the GL, by
      // packet or after the drain.
      MtPayload c = mtqAllocPayload(q, bytes);
      if (c.data) {
        auto* names = static_cast<const GLchar**>(c.data);
        // The pointer table comes first so that it has the alignment of the payload's start;
        // characters need none. In the example the text begins at byte 16, and the two pointers
        // aim at bytes 16 and 20.
        auto* text = static_cast<char*>(c.data) + sizeof(const GLchar*) * static_cast<size_t>(count);
        for (GLsizei i = 0; i < count; ++i) {
          const size_t n = std::strlen(varyings[i]) + 1;
          std::memcpy(text, varyings[i], n);
          // These are absolute addresses into the copy, so the payload must stay where it is until
          // the packet has run. Freeing its start releases the table and the text together.
          names[i] = text;
          text += n;
        }
        return mtqEncode<op<kGlSlotTransformFeedbackVaryings>()>(q, program, count, c.mustFree,
                                                                  static_cast<const GLchar* const*>(names), bufferMode);
      }
    }
    drain(q);
  }
  glTransformFeedbackVaryings(program, count, varyings, bufferMode);
}

// Draw buffers travel in the packet: n at 4, the list from 8. Lists longer
// than the room behind the buffer's limit run after a drain.
void mtDrawBuffers(GLsizei n, const GLenum* bufs) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // The longest list takes 8 + 4 * 63 = 260 bytes, which rounds up to a packet of 264. A null
    // list is accepted with n at 0; other invalid arguments are left for the GL to deal with after
    // the drain.
    if (n >= 0 && n <= 63 && (bufs || n == 0)) {
      // The packet is written in place and counts as queued once mtqCommitPacket is called.
      // Nothing else may be encoded on this queue between the two.
      uint8_t* p = mtqPacketAt(q);
      // Packet sizes are rounded up to a multiple of 8: one buffer needs 12 bytes and takes 16,
      // three need 20 and take 24.
      const uint16_t size = static_cast<uint16_t>(mtqAlignUp(8 + 4 * static_cast<size_t>(n), 8));
      mtqPutHeader(p, op<kGlSlotDrawBuffers>(), size);
      mtqPut<GLsizei>(p, 4, n);
      // An empty list is skipped because bufs may then be null, and memcpy must not be given a
      // null pointer even for zero bytes.
      if (n) std::memcpy(p + 8, bufs, 4 * static_cast<size_t>(n));
      return mtqCommitPacket(q, p, size);
    }
    drain(q);
  }
  glDrawBuffers(n, bufs);
}

// The name travels in the packet from 12 with its zero; names too long for
// the room behind the buffer's limit run after a drain.
void mtBindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
  if (MtCommandQueue* q = mtqRunningQueue()) {
    // strnlen looks at no more than 248 characters, so a very long name is not scanned to its end.
    // A name of 248 or more gives 249 and fails the test below; the longest that fits has 247
    // characters and its zero.
    const size_t n = name ? strnlen(name, 248) + 1 : 0;
    if (name && n <= 248) {
      uint8_t* p = mtqPacketAt(q);
      // The name "pos" has n = 4 and makes a packet of 16 bytes; the largest n of 248 gives 260,
      // rounded up to 264.
      const uint16_t size = static_cast<uint16_t>(mtqAlignUp(12 + n, 8));
      mtqPutHeader(p, op<kGlSlotBindAttribLocation>(), size);
      mtqPut<GLuint>(p, 4, program);
      mtqPut<GLuint>(p, 8, index);
      // n counts the closing zero, which has to be copied because the decoder hands these bytes to
      // the GL as a C string with no length.
      std::memcpy(p + 12, name, n);
      return mtqCommitPacket(q, p, size);
    }
    drain(q);
  }
  glBindAttribLocation(program, index, name);
}

// ---- decoders ----

namespace {

// A payload packet of the types A...: the call with the fields `Use` picks,
// then the copy freed when its flag says so.
#define MT_DECODE(Name, fields, call, flag, data)          \
  void mtx##Name(const uint8_t* p) {                       \
    auto f = unpack<MT_UNPAREN fields>(p);                 \
    call;                                                  \
    freeIf(std::get<flag>(f), std::get<data>(f));          \
  }
// Strips the parentheses from a type list. They are needed around it because its commas would
// otherwise split it into several macro arguments.
#define MT_UNPAREN(...) __VA_ARGS__
// Reads field i of the tuple f, so it works only inside a decoder that has unpacked its packet
// under that name.
#define G(i) std::get<i>(f)

// The types repeat the order in which mtDrawPixels encodes them. The last two numbers are the
// positions of the flag and the copy, here 4 and 5, which is why the call goes from G(3) to G(5).
// The free comes after the call because the GL reads the pixels during it.
MT_DECODE(DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, uint32_t, const void*),
          glDrawPixels(G(0), G(1), G(2), G(3), G(5)), 4, 5)
MT_DECODE(Bitmap, (GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, uint32_t, const GLubyte*),
          glBitmap(G(0), G(1), G(2), G(3), G(4), G(5), G(7)), 6, 7)
MT_DECODE(TexImage1D, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, uint32_t, const void*),
          glTexImage1D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(8)), 7, 8)
MT_DECODE(TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, uint32_t, const void*),
          glTexImage2D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(9)), 8, 9)
MT_DECODE(TexImage3D,
          (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, uint32_t, const void*),
          glTexImage3D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(10)), 9, 10)
MT_DECODE(TexSubImage1D, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, uint32_t, const void*),
          glTexSubImage1D(G(0), G(1), G(2), G(3), G(4), G(5), G(7)), 6, 7)
MT_DECODE(TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, uint32_t, const void*),
          glTexSubImage2D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(9)), 8, 9)
MT_DECODE(TexSubImage3D,
          (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, uint32_t, const void*),
          glTexSubImage3D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(9), G(11)), 10, 11)
MT_DECODE(CompressedTexImage1D, (GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, uint32_t, const void*),
          glCompressedTexImage1D(G(0), G(1), G(2), G(3), G(4), G(5), G(7)), 6, 7)
MT_DECODE(CompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, uint32_t, const void*),
          glCompressedTexImage2D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(8)), 7, 8)
MT_DECODE(CompressedTexImage3D,
          (GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, uint32_t, const void*),
          glCompressedTexImage3D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(9)), 8, 9)
MT_DECODE(CompressedTexSubImage1D, (GLenum, GLint, GLint, GLsizei, GLenum, GLsizei, uint32_t, const void*),
          glCompressedTexSubImage1D(G(0), G(1), G(2), G(3), G(4), G(5), G(7)), 6, 7)
MT_DECODE(CompressedTexSubImage2D,
          (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, uint32_t, const void*),
          glCompressedTexSubImage2D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(9)), 8, 9)
MT_DECODE(CompressedTexSubImage3D,
          (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei, uint32_t, const void*),
          glCompressedTexSubImage3D(G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(9), G(11)), 10, 11)
#define MT_DECODE_NAMES(Name) \
  MT_DECODE(Name, (GLsizei, const GLuint*, uint32_t), gl##Name(G(0), G(1)), 2, 1)
MT_DECODE_NAMES(DeleteTextures)
MT_DECODE_NAMES(DeleteBuffers)
MT_DECODE_NAMES(DeleteQueries)
MT_DECODE_NAMES(DeleteVertexArrays)
MT_DECODE_NAMES(DeleteRenderbuffers)
MT_DECODE_NAMES(DeleteFramebuffers)
MT_DECODE_NAMES(DeleteProgramsARB)
#undef MT_DECODE_NAMES
MT_DECODE(BufferData, (GLenum, GLsizeiptr, const void*, GLenum, uint32_t), glBufferData(G(0), G(1), G(2), G(3)), 4,
          2)
MT_DECODE(BufferSubData, (GLenum, GLintptr, GLsizeiptr, const void*, uint32_t),
          glBufferSubData(G(0), G(1), G(2), G(3)), 4, 3)
#define MT_DECODE_UNIFORM(Name, T) \
  MT_DECODE(Name, (GLint, GLsizei, uint32_t, const T*), gl##Name(G(0), G(1), G(3)), 2, 3)
MT_DECODE_UNIFORM(Uniform1fv, GLfloat)
MT_DECODE_UNIFORM(Uniform2fv, GLfloat)
MT_DECODE_UNIFORM(Uniform3fv, GLfloat)
MT_DECODE_UNIFORM(Uniform4fv, GLfloat)
MT_DECODE_UNIFORM(Uniform1iv, GLint)
MT_DECODE_UNIFORM(Uniform2iv, GLint)
MT_DECODE_UNIFORM(Uniform3iv, GLint)
MT_DECODE_UNIFORM(Uniform4iv, GLint)
MT_DECODE_UNIFORM(Uniform1uiv, GLuint)
MT_DECODE_UNIFORM(Uniform2uiv, GLuint)
MT_DECODE_UNIFORM(Uniform3uiv, GLuint)
MT_DECODE_UNIFORM(Uniform4uiv, GLuint)
MT_DECODE_UNIFORM(ClearBufferiv, GLint)
MT_DECODE_UNIFORM(ClearBufferuiv, GLuint)
MT_DECODE_UNIFORM(ClearBufferfv, GLfloat)
#undef MT_DECODE_UNIFORM
#define MT_DECODE_MATRIX(Name) \
  MT_DECODE(Name, (GLint, GLsizei, GLboolean, uint16_t, const GLfloat*), gl##Name(G(0), G(1), G(2), G(4)), 3, 4)
MT_DECODE_MATRIX(UniformMatrix2fv)
MT_DECODE_MATRIX(UniformMatrix3fv)
MT_DECODE_MATRIX(UniformMatrix4fv)
MT_DECODE_MATRIX(UniformMatrix2x3fv)
MT_DECODE_MATRIX(UniformMatrix2x4fv)
MT_DECODE_MATRIX(UniformMatrix3x2fv)
MT_DECODE_MATRIX(UniformMatrix3x4fv)
MT_DECODE_MATRIX(UniformMatrix4x2fv)
MT_DECODE_MATRIX(UniformMatrix4x3fv)
#undef MT_DECODE_MATRIX
MT_DECODE(ProgramStringARB, (GLenum, GLenum, GLsizei, const void*, uint32_t),
          glProgramStringARB(G(0), G(1), G(2), G(3)), 4, 3)

#define MT_DECODE_PARAMETERS(Name) \
  MT_DECODE(Name, (GLenum, GLuint, GLsizei, const GLfloat*, uint32_t), gl##Name(G(0), G(1), G(2), G(3)), 4, 3)
MT_DECODE_PARAMETERS(ProgramEnvParameters4fvEXT)
MT_DECODE_PARAMETERS(ProgramLocalParameters4fvEXT)
#undef MT_DECODE_PARAMETERS
MT_DECODE(UpdateObjectBufferATI, (GLuint, GLuint, GLsizei, const void*, GLenum, uint32_t),
          glUpdateObjectBufferATI(G(0), G(1), G(2), G(3), G(4)), 5, 3)
MT_DECODE(TransformFeedbackVaryings, (GLuint, GLsizei, uint32_t, const GLchar* const*, GLenum),
          glTransformFeedbackVaryings(G(0), G(1), G(3), G(4)), 2, 3)

void mtxShaderSource(const uint8_t* p) {
  // Field 1 is the count of 1 that mtShaderSource encodes, matching the single string built there.
  auto f = unpack<GLuint, GLsizei, uint32_t, const GLchar*>(p);
  const GLchar* source = G(3);
  // The address of the local serves as an array of one string. Null lengths tell the GL to read up
  // to the closing zero.
  glShaderSource(G(0), G(1), &source, nullptr);
  // The GL keeps its own copy of the source text, so the payload can go as soon as the call
  // returns.
  freeIf(G(2), source);
}

void mtxPrioritizeTextures(const uint8_t* p) {
  // Both pointers come before both flags, and the flags are in the order of the pointers: field 3
  // belongs to the names in field 1, field 4 to the priorities in field 2.
  auto f = unpack<GLsizei, const GLuint*, const GLfloat*, uint32_t, uint32_t>(p);
  glPrioritizeTextures(G(0), G(1), G(2));
  // Each copy is released by its own flag, as one can be on the heap while the other is in payload
  // space.
  freeIf(G(3), G(1));
  freeIf(G(4), G(2));
}

// The GL reads the list straight out of the packet, so there is no copy to free, and the packet's
// bytes must stay intact until the call returns. The offsets 4 and 8 are those written by
// mtDrawBuffers.
void mtxDrawBuffers(const uint8_t* p) { glDrawBuffers(mtqGet<GLsizei>(p, 4), reinterpret_cast<const GLenum*>(p + 8)); }

// Reads the name in place from byte 12, where mtBindAttribLocation put it with its closing zero.
// No flag is needed, as nothing was allocated.
void mtxBindAttribLocation(const uint8_t* p) {
  glBindAttribLocation(mtqGet<GLuint>(p, 4), mtqGet<GLuint>(p, 8), reinterpret_cast<const GLchar*>(p + 12));
}

// The draws: mustFree (u16) at 4, the mode (16 bits, sign-extended) at 6.
GLenum drawMode(const uint8_t* p) { return static_cast<GLenum>(static_cast<int32_t>(mtqGet<int16_t>(p, 6))); }

// The sign extension keeps a bad mode bad: 0x0004 becomes 4, while 0xFFFF becomes 0xFFFFFFFF and
// not the smaller 65535.
void mtxDrawArrays(const uint8_t* p) {
  glDrawArrays(drawMode(p), mtqGet<GLint>(p, 8), mtqGet<GLsizei>(p, 12));
  // The pointer at 16 is not an argument of the draw. It is released after the draw has run, and
  // only if the flag at 4 is set.
  freeIf(mtqGet<uint16_t>(p, 4), mtqGet<const void*>(p, 16));
}

// Has the layout of mtxDrawArrays with the instance count added at 24, behind the 8 bytes kept for
// the pointer at 16.
void mtxDrawArraysInstancedARB(const uint8_t* p) {
  glDrawArraysInstancedARB(drawMode(p), mtqGet<GLint>(p, 8), mtqGet<GLsizei>(p, 12), mtqGet<GLsizei>(p, 24));
  freeIf(mtqGet<uint16_t>(p, 4), mtqGet<const void*>(p, 16));
}

void mtxDrawElements(const uint8_t* p) {
  // The same field gives the draw its indices and names the memory to release, so it is read once
  // and used for both. With a flag of 0 it is passed to the GL and otherwise left alone.
  const void* indices = mtqGet<const void*>(p, 16);
  glDrawElements(drawMode(p), mtqGet<GLsizei>(p, 8), mtqGet<GLenum>(p, 12), indices);
  // Must follow the draw, which reads the indices from this memory while it runs.
  freeIf(mtqGet<uint16_t>(p, 4), indices);
}

// The fields up to 16 are those of mtxDrawElements; the instance count follows at 24.
void mtxDrawElementsInstancedARB(const uint8_t* p) {
  const void* indices = mtqGet<const void*>(p, 16);
  glDrawElementsInstancedARB(drawMode(p), mtqGet<GLsizei>(p, 8), mtqGet<GLenum>(p, 12), indices,
                             mtqGet<GLsizei>(p, 24));
  freeIf(mtqGet<uint16_t>(p, 4), indices);
}

#undef G
#undef MT_DECODE

}  // namespace

// Enters the decoders defined above into the table that is indexed by opcode, leaving its other
// entries as they were. A new queued call needs its packet, a decoder with the same field order,
// and an entry here.
void mtqAddPayloadDecoders(std::array<MtDecodeFn, kMtqSyncOpcodeCount>& t) {
// One name builds both sides of the entry, so slot and decoder cannot be mismatched:
// MT_ADD(Bitmap) sets t[opcodeOf(kGlSlotBitmap)] to mtxBitmap. The macro brings its own semicolon,
// which is why the uses stand side by side without one.
#define MT_ADD(Name) t[opcodeOf(kGlSlot##Name)] = mtx##Name;
  MT_ADD(DrawPixels) MT_ADD(Bitmap) MT_ADD(TexImage1D) MT_ADD(TexImage2D) MT_ADD(TexImage3D) MT_ADD(TexSubImage1D)
  MT_ADD(TexSubImage2D) MT_ADD(TexSubImage3D) MT_ADD(CompressedTexImage1D) MT_ADD(CompressedTexImage2D)
  MT_ADD(CompressedTexImage3D) MT_ADD(CompressedTexSubImage1D) MT_ADD(CompressedTexSubImage2D)
  MT_ADD(CompressedTexSubImage3D) MT_ADD(DeleteTextures) MT_ADD(DeleteBuffers) MT_ADD(DeleteQueries)
  MT_ADD(DeleteVertexArrays) MT_ADD(DeleteRenderbuffers) MT_ADD(DeleteFramebuffers) MT_ADD(DeleteProgramsARB)
  MT_ADD(BufferData) MT_ADD(BufferSubData) MT_ADD(Uniform1fv) MT_ADD(Uniform2fv) MT_ADD(Uniform3fv)
  MT_ADD(Uniform4fv) MT_ADD(Uniform1iv) MT_ADD(Uniform2iv) MT_ADD(Uniform3iv) MT_ADD(Uniform4iv)
  MT_ADD(Uniform1uiv) MT_ADD(Uniform2uiv) MT_ADD(Uniform3uiv) MT_ADD(Uniform4uiv) MT_ADD(ClearBufferiv)
  MT_ADD(ClearBufferuiv) MT_ADD(ClearBufferfv) MT_ADD(UniformMatrix2fv) MT_ADD(UniformMatrix3fv)
  MT_ADD(UniformMatrix4fv) MT_ADD(UniformMatrix2x3fv) MT_ADD(UniformMatrix2x4fv) MT_ADD(UniformMatrix3x2fv)
  MT_ADD(UniformMatrix3x4fv) MT_ADD(UniformMatrix4x2fv) MT_ADD(UniformMatrix4x3fv) MT_ADD(ProgramStringARB)
  MT_ADD(ShaderSource) MT_ADD(PrioritizeTextures) MT_ADD(DrawBuffers) MT_ADD(BindAttribLocation)
  MT_ADD(DrawArrays) MT_ADD(DrawArraysInstancedARB) MT_ADD(DrawElements) MT_ADD(DrawElementsInstancedARB)
  MT_ADD(ProgramEnvParameters4fvEXT) MT_ADD(ProgramLocalParameters4fvEXT) MT_ADD(UpdateObjectBufferATI)
  MT_ADD(TransformFeedbackVaryings)
#undef MT_ADD
}

}  // namespace zticd
