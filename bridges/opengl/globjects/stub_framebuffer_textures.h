// What framebuffer objects need of texture objects and of the adapter's
// storage formats. Until the texture objects land, stub_framebuffer_textures.cpp
// stands in: a handful of texture records that tests fill, found by name.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct FramebufferObject;
struct StorageFormatBits;

// One image of a texture: inner size, border and internal format.
struct AttachableImage {
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t border;
  uint32_t internalFormat;
};

// The texture object of a name (null when the name has none).
void* gcFindAttachableTexture(GlContext* gc, uint32_t name);
uint32_t gcAttachableTextureName(const void* texture);
// GL_TEXTURE_1D ... GL_TEXTURE_BUFFER.
uint32_t gcAttachableTextureTarget(const void* texture);
int32_t gcAttachableTextureBaseLevel(const void* texture);
// Faces of a cube map (6), layers of an array texture, else 1.
int32_t gcAttachableTextureLayers(const void* texture);
// The image of (face or array layer, level); false when there is none.
bool gcAttachableTextureImage(const void* texture, int32_t face, int32_t level, AttachableImage* image);
// A framebuffer attachment holds the texture: one more reference, and the
// framebuffer in the texture's user list (false when out of memory; nothing
// changed then). The release drops the reference (and the user when asked)
// and frees a deleted texture at its last reference.
bool gcRetainAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user);
void gcReleaseAttachableTexture(GlContext* gc, void* texture, FramebufferObject* user, bool lastUse);
// The texture bound to a target on the active unit, and mipmap generation
// from the base level of one face or layer.
void* gcBoundAttachableTexture(GlContext* gc, uint32_t target);
void gcGenerateMipmapLevels(GlContext* gc, void* texture, int32_t face, int32_t baseLevel);
// The adapter's storage format of an internal format, with its bit counts.
const StorageFormatBits* gcChooseStorageFormat(GlContext* gc, uint32_t internalFormat);

// The stand-in records, filled by tests; name 0 marks a free record.
constexpr int kStandInTextures = 4;
struct StandInTexture {
  uint32_t name;
  uint32_t target;
  int32_t baseLevel;
  int32_t layers;
  AttachableImage images[6];  // base level, per face or layer
  int32_t refCount;        // attachment points that hold it
  uint8_t failUserAdd;     // the next user addition runs out of memory
};
struct StandInTextureState {
  StandInTexture textures[kStandInTextures];
  void* bound;  // what gcBoundAttachableTexture answers
  int32_t mipmapCalls;
  int32_t lastMipmapFace;
};
extern StandInTextureState gcStandInTextures;

}  // namespace zticd
