// Drawable-bound texture images. Binding sets up the levels of the texture
// bound on the active unit (one face, or six for a cube map; one level, or
// the whole chain for a mipmapped buffer) to the colour buffer's size and
// the format its description names, and lets the back end use the buffer
// as their image; the buffer's record names the texture and the binding
// context. Releasing empties the levels again.
#include "globjects/texture_drawable_images.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "context/icd_services.h"
#include "context/records/render_texture.h"
#include "glcore/name_table.h"
#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_images.h"
#include "globjects/texture_level_records.h"
#include "globjects/texture_objects.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

constexpr uint32_t kCompletenessBits = kTextureCompletenessKnown | kTextureComplete;

// The texture kind and face count of a render-texture target; false for any
// other target.
bool drawableTarget(uint32_t target, int32_t* kind, int32_t* faces) {
  switch (target) {
    case GL_TEXTURE_1D: *kind = kTexture1D, *faces = 1; return true;
    case GL_TEXTURE_2D: *kind = kTexture2D, *faces = 1; return true;
    case GL_TEXTURE_CUBE_MAP: *kind = kTextureCubeMap, *faces = kCubeMapFaces; return true;
    default: return false;
  }
}

inline int32_t halved(int32_t v) { return v > 1 ? v / 2 : 1; }

// Levels of a chain that starts at width x height and halves both sizes
// (each held at 1) until both are 1.
int32_t chainLevels(int32_t width, int32_t height) {
  int32_t levels = 1;
  while (width > 1 || height > 1) {
    width = halved(width);
    height = halved(height);
    ++levels;
  }
  return levels;
}

// A texture that holds another drawable buffer gives it back first: that
// buffer's record stops naming the texture.
void releaseHeldBuffer(GlContext* gc, TextureObject* object, HANDLE handle, int32_t index) {
  if (!object->pbufferDrawable || (object->pbufferDrawable == handle && object->pbufferBuffer == index)) return;
  if (gc->services.getDrawableBuffer)
    if (DrawableBuffer* held = gc->services.getDrawableBuffer(object->pbufferDrawable, object->pbufferBuffer)) {
      held->boundContext = 0;
      held->boundTexture = 0;
    }
  gcDetachBoundDrawable(gc, object);
}

}  // namespace

BOOL gcBindTexImage(GlContext* gc, DrawableDevice* drawable, HANDLE handle, int32_t index) {
  gcFlushDeferred(gc);
  RenderTextureRecord* description = icdLayerServices.renderTextureOf(drawable);
  int32_t kind = 0, faces = 0;
  if (!description || !drawableTarget(description->target, &kind, &faces)) return FALSE;
  if (index < 0 || index >= kDrawableBufferCount) return FALSE;
  TextureObject* object = gcBoundTexture(gc, kind);
  if (!object || !object->levels) return FALSE;

  DrawableBuffer* record = &drawable->buffers[index];
  if (record->boundContext != 0) {
    if (record->boundTexture == object->name) return TRUE;
    // Bound to another texture: that texture gives the image back. One of
    // another context's names only loses the record's words.
    TextureObject* previous = nullptr;
    if (record->boundContext == reinterpret_cast<uintptr_t>(gc))
      previous = record->boundTexture == 0 ? &gc->defaultTextures[kind]
                                           : static_cast<TextureObject*>(gcNameTableLookup(
                                                 gc->names[kNamesTextures], record->boundTexture));
    record->boundTexture = 0;
    record->boundContext = 0;
    if (previous && previous != object && previous->pbufferDrawable == handle && previous->pbufferBuffer == index)
      gcDetachBoundDrawable(gc, previous);
    // The texture that takes the buffer starts empty as well.
    gcDetachBoundDrawable(gc, object);
  }
  releaseHeldBuffer(gc, object, handle, index);

  // The chain starts at the colour buffer's own size and takes the format
  // the back end gave the buffer's images; a buffer without a size counts
  // as 1 x 1.
  const uint32_t formatId = description->formatId;
  if (formatId >= static_cast<uint32_t>(kTextureFormatCount)) return FALSE;
  const int32_t width = record->width > 0 && record->width <= INT32_MAX ? static_cast<int32_t>(record->width) : 1;
  const int32_t height =
      record->height > 0 && record->height <= INT32_MAX ? static_cast<int32_t>(record->height) : 1;
  int32_t levels = description->mipmap ? chainLevels(width, height) : 1;
  if (levels > object->levelCount) levels = object->levelCount;
  object->pbufferLevels = levels;
  object->imageFaces = faces;
  for (int32_t face = 0; face < faces; ++face) {
    int32_t w = width, h = height;
    for (int32_t level = 0; level < levels; ++level) {
      if (!gcFillTextureLevel(gc, object, face, level, formatId, description->internalFormat,
                              description->internalFormat, w, h, true))
        return FALSE;
      w = halved(w);
      h = halved(h);
    }
  }

  if (gc->hw.bindTexImage) gc->hw.bindTexImage(gc, drawable, record, object);
  object->pbufferBuffer = index;
  object->pbufferDrawable = handle;
  record->boundContext = reinterpret_cast<uintptr_t>(gc);
  record->boundTexture = object->name;

  if (object->params.generateMipmap && description->mipmapRequest) {
    const int32_t face = kind == kTextureCubeMap
                             ? static_cast<int32_t>(description->face - GL_TEXTURE_CUBE_MAP_POSITIVE_X)
                             : 0;
    gcGenerateMipmapLevels(gc, object, face, 0);
    description->mipmapRequest = 0;
  }
  object->flags &= ~kCompletenessBits;
  gcMarkUnitsOfTexture(gc, object, 1);
  ++object->changeStamp;
  return TRUE;
}

BOOL gcReleaseTexImage(GlContext* gc, DrawableDevice* drawable, int32_t index) {
  if (index < 0 || index >= kDrawableBufferCount) return FALSE;
  DrawableBuffer* record = &drawable->buffers[index];
  if (record->boundContext == 0) return FALSE;
  TextureObject* object = nullptr;
  if (record->boundTexture == 0) {
    RenderTextureRecord* description = icdLayerServices.renderTextureOf(drawable);
    int32_t kind = 0, faces = 0;
    if (!description || !drawableTarget(description->target, &kind, &faces)) return FALSE;
    object = &gc->defaultTextures[kind];
  } else {
    object = static_cast<TextureObject*>(gcNameTableLookup(gc->names[kNamesTextures], record->boundTexture));
    if (!object) {
      record->boundContext = 0;
      return TRUE;
    }
  }
  record->boundContext = 0;
  record->boundTexture = 0;
  gcDetachBoundDrawable(gc, object);
  return TRUE;
}

void gcDetachBoundDrawable(GlContext* gc, TextureObject* texture) {
  gcFlushDeferred(gc);
  if (gc->hw.releaseTexImage) gc->hw.releaseTexImage(gc, texture);
  const int32_t faces = texture->imageFaces < texture->faceCount ? texture->imageFaces : texture->faceCount;
  const int32_t levels = texture->pbufferLevels < texture->levelCount ? texture->pbufferLevels : texture->levelCount;
  for (int32_t face = 0; texture->levels && face < faces; ++face) {
    for (int32_t level = 0; level < levels; ++level) {
      TextureLevel& l = texture->levels[face][level];
      l.width = l.height = l.depth = 0;
      l.innerWidth = l.innerHeight = l.innerDepth = 0;
      l.innerWidthF = l.innerHeightF = l.innerDepthF = 0.0f;
      l.log2Width = l.log2Height = l.log2Depth = 0;
      for (int32_t& v : l.updateBox) v = 0;
      gc->services.free(gc, l.storage);
      ++l.generation;
      l.storageSize = 0;
      l.storage = nullptr;
    }
  }
  texture->flags &= ~kCompletenessBits;
  texture->pbufferBuffer = -1;
  texture->pbufferDrawable = nullptr;
  gcMarkUnitsOfTexture(gc, texture, 1);
}

}  // namespace zticd
