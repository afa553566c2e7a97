// What framebuffer objects and buffer regions need of their neighbours:
// texture objects, the adapter's storage formats and the drawable's present
// hint. Until those land, stub_globject_neighbours.cpp stands in: a handful
// of texture records that tests fill, found by name, a small format table,
// and a present hint that records what it was given.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;
struct FramebufferObject;
struct StorageFormatBits;
struct DrawableDevice;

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

// The drawable's present-hint operation: the swap-hint list's bounding
// rectangle (top-down) and rectangle count.
void gcPresentSwapHint(GlContext* gc, DrawableDevice* device, const RECT* bound, uint32_t count);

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
struct StandInNeighbours {
  StandInTexture textures[kStandInTextures];
  void* bound;  // what gcBoundAttachableTexture answers
  int32_t mipmapCalls;
  int32_t lastMipmapFace;
  int32_t presentHints;
  RECT lastHintBound;
  uint32_t lastHintCount;
};
extern StandInNeighbours gcStandInNeighbours;

}  // namespace zticd
