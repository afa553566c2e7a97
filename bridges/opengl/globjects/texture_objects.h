// Texture objects, units and completeness: the operations the texture entry
// points, the attribute stack, context copy, state validation and the back
// end share. None of them takes a lock; the callers that touch shared names
// hold the shared-object lock (gcLockTextureNames).
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/texture_records.h"

namespace zticd {

struct GlContext;

// Levels per face and layers of an array texture before the back end raises
// the context's limits.
constexpr int32_t kTextureLevelsDefault = 13;
constexpr int32_t kArrayLayersDefault = 256;
constexpr float kMaxAnisotropyDefault = 2.0f;

// The kind of a bindable target (GL_TEXTURE_1D .. GL_TEXTURE_BUFFER), -1 for
// anything else.
int32_t gcTextureKindOfTarget(GLenum target);
// Levels per face and layers of array textures of a context.
int32_t gcTextureLevelLimit(const GlContext* gc);
int32_t gcArrayLayerLimit(const GlContext* gc);

// The shared-object lock around every change of shared texture names,
// references and parameters.
void gcLockTextureNames(GlContext* gc);
void gcUnlockTextureNames(GlContext* gc);

// Module set-up and tear-down (state-module table).
void gcInitTextureParamDefaults(GlContext* gc);
int32_t gcInitTextureState(GlContext* gc);
void gcFreeTextureState(GlContext* gc);
// The depth-texture mode of the template and the sixteen embedded objects
// (GL_RED for a forward-compatible context).
void gcSetDepthTextureModeDefaults(GlContext* gc, uint32_t mode);

// Makes object a fresh texture of kind named name with its level arrays;
// false when out of memory (nothing is then left allocated and the object's
// level array is null).
bool gcInitTextureObject(int32_t kind, GlContext* gc, TextureObject* object, uint32_t name);
void gcFreeEmbeddedTexture(GlContext* gc, TextureObject* object);
// Binds name to target kind of a unit.
void gcBindTextureObject(uint32_t name, GlContext* gc, uint32_t unit, int32_t kind);
// The texture name table's free routine: true when the object was freed.
bool gcDeleteTextureObject(GlContext* gc, void* object);
bool gcIsTextureComplete(TextureObject* object);
void gcUpdateEffectiveMaxLevel(TextureObject* object);

// Sets change bit (0 to 63) of a unit, with the unit's mask bit and the
// texture summary bit.
void gcMarkTextureUnit(GlContext* gc, uint32_t unit, int bit);
// The object bound to kind on the active unit.
TextureObject* gcBoundTexture(GlContext* gc, int32_t kind);
// Mipmap filters sample more than the base level.
inline bool gcIsMipmapFilter(uint32_t minFilter) { return minFilter != GL_NEAREST && minFilter != GL_LINEAR; }

// What framebuffer objects ask of a texture (texture_attachments.cpp). The
// texture travels as an opaque pointer, as the back end's attachment slot
// receives it.
struct FramebufferObject;

// One image of a texture: inner size, border and internal format.
struct AttachableImage {
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t border;
  uint32_t internalFormat;
};

// The texture object of a name in the context's texture names (null for
// name 0, a name without an object, or once the names are gone).
void* gcFindAttachableTexture(GlContext* gc, uint32_t name);
uint32_t gcAttachableTextureName(const void* texture);
// GL_TEXTURE_1D ... GL_TEXTURE_BUFFER.
uint32_t gcAttachableTextureTarget(const void* texture);
int32_t gcAttachableTextureBaseLevel(const void* texture);
// Faces of a cube map (6), the base level's layer count of an array
// texture, else 1.
int32_t gcAttachableTextureLayers(const void* texture);
// The level record of (face or array layer, level); false when the texture
// has no such record.
bool gcAttachableTextureImage(const void* texture, int32_t face, int32_t level, AttachableImage* image);
// An attachment point takes the texture: one more reference, and the
// framebuffer in the texture's attachments list unless already there (false
// when out of memory; nothing changed then). The release drops the
// reference (and the framebuffer's node when lastUse) and frees a texture
// deleted while referenced at its last reference. Both take the shared-object
// lock themselves: the reference count is shared with the sharing contexts.
bool gcRetainAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user);
void gcReleaseAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user, bool lastUse);
// The texture bound to a target on the active unit (null for a target that
// is not a texture target).
void* gcBoundAttachableTexture(GlContext* gc, uint32_t target);

}  // namespace zticd
