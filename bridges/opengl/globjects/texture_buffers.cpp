// Buffer textures: glTexBufferARB attaches a buffer object's store to the
// buffer texture of the active unit. The buffer lists the textures that read
// it in its uniform-user record, so that its side can find them; the
// texture keeps the buffer in `buffer` and level 0 records the texel count.
#include "globjects/texture_buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_level_records.h"
#include "globjects/texture_objects.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

struct BufferLayout {
  uint32_t internalFormat;
  uint8_t bytesPerComponent;
  uint8_t components;
  uint32_t baseFormat;
};

constexpr uint32_t kIntensityInteger = 0xBFFFF;  // the pixel path's intensity-integer base

constexpr BufferLayout kBufferLayouts[] = {
    {GL_ALPHA8, 1, 1, GL_ALPHA},
    {GL_LUMINANCE8, 1, 1, GL_LUMINANCE},
    {GL_INTENSITY8, 1, 1, GL_INTENSITY},
    {GL_ALPHA16, 2, 1, GL_ALPHA},
    {GL_LUMINANCE16, 2, 1, GL_LUMINANCE},
    {GL_INTENSITY16, 2, 1, GL_INTENSITY},
    {GL_LUMINANCE8_ALPHA8, 1, 2, GL_LUMINANCE_ALPHA},
    {GL_LUMINANCE16_ALPHA16, 2, 2, GL_LUMINANCE_ALPHA},
    {GL_RGBA8, 1, 4, GL_RGBA},
    {GL_RGBA16, 2, 4, GL_RGBA},
    {GL_ALPHA32F_ARB, 4, 1, GL_ALPHA},
    {GL_INTENSITY32F_ARB, 4, 1, GL_INTENSITY},
    {GL_LUMINANCE32F_ARB, 4, 1, GL_LUMINANCE},
    {GL_LUMINANCE_ALPHA32F_ARB, 4, 2, GL_LUMINANCE_ALPHA},
    {GL_RGBA32F_ARB, 4, 4, GL_RGBA},
    {GL_ALPHA16F_ARB, 2, 1, GL_ALPHA},
    {GL_INTENSITY16F_ARB, 2, 1, GL_INTENSITY},
    {GL_LUMINANCE16F_ARB, 2, 1, GL_LUMINANCE},
    {GL_LUMINANCE_ALPHA16F_ARB, 2, 2, GL_LUMINANCE_ALPHA},
    {GL_RGBA16F_ARB, 2, 4, GL_RGBA},
    {GL_ALPHA32UI_EXT, 4, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY32UI_EXT, 4, 1, kIntensityInteger},
    {GL_LUMINANCE32UI_EXT, 4, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_ALPHA32I_EXT, 4, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY32I_EXT, 4, 1, kIntensityInteger},
    {GL_LUMINANCE32I_EXT, 4, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA32UI_EXT, 4, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA32I_EXT, 4, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_RGBA32UI_EXT, 4, 4, GL_RGBA_INTEGER},
    {GL_RGBA32I_EXT, 4, 4, GL_RGBA_INTEGER},
    {GL_ALPHA16UI_EXT, 2, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY16UI_EXT, 2, 1, kIntensityInteger},
    {GL_LUMINANCE16UI_EXT, 2, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_ALPHA16I_EXT, 2, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY16I_EXT, 2, 1, kIntensityInteger},
    {GL_LUMINANCE16I_EXT, 2, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA16UI_EXT, 2, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA16I_EXT, 2, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_RGBA16UI_EXT, 2, 4, GL_RGBA_INTEGER},
    {GL_RGBA16I_EXT, 2, 4, GL_RGBA_INTEGER},
    {GL_ALPHA8UI_EXT, 1, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY8UI_EXT, 1, 1, kIntensityInteger},
    {GL_LUMINANCE8UI_EXT, 1, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_ALPHA8I_EXT, 1, 1, GL_ALPHA_INTEGER},
    {GL_INTENSITY8I_EXT, 1, 1, kIntensityInteger},
    {GL_LUMINANCE8I_EXT, 1, 1, GL_LUMINANCE_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA8UI_EXT, 1, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_LUMINANCE_ALPHA8I_EXT, 1, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT},
    {GL_RGBA8UI_EXT, 1, 4, GL_RGBA_INTEGER},
    {GL_RGBA8I_EXT, 1, 4, GL_RGBA_INTEGER},
};

const BufferLayout* findLayout(uint32_t internalFormat) {
  for (const BufferLayout& l : kBufferLayouts)
    if (l.internalFormat == internalFormat) return &l;
  return nullptr;
}

// The formats of the table that a forward-compatible context no longer
// knows: the luminance and intensity formats, the fixed-point and
// half-float alpha formats (GL_ALPHA32F_ARB and the alpha integer formats
// stay).
bool legacyFormat(uint32_t f) {
  if (f >= GL_ALPHA4 && f <= GL_INTENSITY16) return true;
  if (f >= GL_INTENSITY32F_ARB && f <= GL_LUMINANCE_ALPHA32F_ARB) return true;
  if (f >= GL_ALPHA16F_ARB && f <= GL_LUMINANCE_ALPHA16F_ARB) return true;
  constexpr uint32_t kIntegerRuns[] = {GL_INTENSITY32UI_EXT, GL_INTENSITY16UI_EXT, GL_INTENSITY8UI_EXT,
                                       GL_INTENSITY32I_EXT,  GL_INTENSITY16I_EXT,  GL_INTENSITY8I_EXT};
  for (uint32_t first : kIntegerRuns)
    if (f >= first && f <= first + 2) return true;
  return false;
}

// Holds the shared-object lock of the buffer names while a buffer's user
// list changes.
class BufferLock {
 public:
  explicit BufferLock(GlContext* gc) {
    NameTable* table = gc->names[kNamesBuffers];
    lock_ = table ? table->lock : nullptr;
    if (lock_) EnterCriticalSection(lock_);
  }
  ~BufferLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

bool listsTexture(const BufferUniformUsers* users, const TextureObject* texture) {
  for (const BufferUniformUserNode* n = users->users; n; n = n->next)
    if (n->user == reinterpret_cast<const uint8_t*>(texture)) return true;
  return false;
}

// Takes the texture off the buffer it is attached to and tells the back end;
// the reference the texture held goes last, after the back end has let go
// of the buffer's storage.
void detach(GlContext* gc, TextureObject* texture) {
  BufferObject* held = texture->buffer;
  texture->buffer = nullptr;
  if (gc->hw.texBuffer) gc->hw.texBuffer(gc, texture, 0);
  gcRemoveTextureBufferUser(gc, texture, held);
}

}  // namespace

void gcTextureBufferGone(GlContext*, uint8_t* user) { reinterpret_cast<TextureObject*>(user)->buffer = nullptr; }

bool gcTexBufferFormatLayout(uint32_t target, uint32_t internalFormat, int32_t* bytesPerComponent,
                             int32_t* components) {
  if (target != GL_TEXTURE_BUFFER) return false;
  const BufferLayout* l = findLayout(internalFormat);
  if (!l) return false;
  *bytesPerComponent = l->bytesPerComponent;
  *components = l->components;
  return true;
}

void imTexBufferARB(GLenum target, GLenum internalformat, GLuint buffer) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  int32_t bytes = 0, components = 0;
  if (!gcTexBufferFormatLayout(target, internalformat, &bytes, &components))
    return gcSetContextError(gc, GL_INVALID_ENUM);
  if (gc->forwardCompatible && legacyFormat(internalformat)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  gcFlushDeferred(gc);

  TextureObject* object = gcBoundTexture(gc, kTextureBuffer);
  if (!object || !object->levels) return;
  const uint32_t formatId = gcChooseTextureFormatId(gc, internalformat);
  BufferLock hold(gc);
  if (buffer == 0) {
    if (object->buffer) detach(gc, object);
    return;
  }
  auto* b = static_cast<BufferObject*>(gcNameTableLookup(gc->names[kNamesBuffers], buffer));
  if (!b) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const int32_t texels = (b->size > 0 ? b->size : 0) / (bytes * components);
  // The same buffer again keeps the attachment, unless the format changes:
  // the texels are then read in the new one.
  if (object->buffer == b && object->levels[0][0].storageSize != 0 &&
      object->levels[0][0].internalFormat == internalformat)
    return;

  gcFillTextureLevel(gc, object, 0, 0, formatId, internalformat, findLayout(internalformat)->baseFormat, texels, 1,
                     false);
  // The buffer the texture read before goes once the back end has the new
  // one.
  BufferObject* previous = object->buffer != b ? object->buffer : nullptr;
  if (previous) object->buffer = nullptr;
  if (!b->uniformUsers) {
    b->uniformUsers = static_cast<BufferUniformUsers*>(gc->services.calloc(gc, 1, sizeof(BufferUniformUsers)));
    if (!b->uniformUsers) {
      gcRemoveTextureBufferUser(gc, object, previous);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
  }
  if (!listsTexture(b->uniformUsers, object)) {
    auto* node = static_cast<BufferUniformUserNode*>(gc->services.calloc(gc, 1, sizeof(BufferUniformUserNode)));
    if (!node) {
      gcRemoveTextureBufferUser(gc, object, previous);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
    node->user = reinterpret_cast<uint8_t*>(object);
    node->release = gcTextureBufferGone;
    node->next = b->uniformUsers->users;
    b->uniformUsers->users = node;
  }
  // The texture holds a reference: a deleted buffer lives on until the
  // texture lets go of it.
  if (object->buffer != b) ++b->refCount;
  object->buffer = b;
  if (gc->hw.texBuffer) gc->hw.texBuffer(gc, object, 1);
  gcRemoveTextureBufferUser(gc, object, previous);
}

}  // namespace zticd
