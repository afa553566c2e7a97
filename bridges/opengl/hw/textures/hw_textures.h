// The chip side of GL texture objects: one HwTexture per object the back
// end has seen, with the chip resource of its levels, faces and layers, the
// views the chip samples or renders it through, and which levels the
// resource holds current. Uploads and readbacks between a level's client
// copy and the resource are in hw_texture_upload.cpp.
#pragma once

#include <cstdint>

#include "context/records/texture_records.h"
#include "ffshader/ffe_fragment_key.h"

namespace zticd {

struct CilBltBox;
struct CilViewDesc;
struct GlContext;
struct HwContext;
struct HwResource;
struct HwSurface;
struct DrawableBuffer;
struct DrawableDevice;

// Use flags of an HwTexture.
constexpr uint32_t kHwTextureCreated = 0x1;
constexpr uint32_t kHwTextureColorTarget = 0x2;
constexpr uint32_t kHwTextureDepthTarget = 0x4;
constexpr uint32_t kHwTextureStencilTarget = 0x8;

// One depth slice of a level: whether the framebuffer code wants a view of
// it, and that view.
struct HwTextureSlice {
  uint8_t needsView;
  CilViewDesc* view;
};

// The chip's record of one level of one face or layer (format 112 until
// the level is defined).
struct HwTextureLevel {
  uint32_t width;
  uint32_t height;
  uint32_t depth;       // depth slices
  uint32_t layerCount;  // layers of an array level
  uint32_t border;
  uint32_t format;      // TextureFormatInfo id
  HwTextureSlice* slices;  // one per depth slice
  uint32_t definedFaces;   // cube maps: bit f, face f defined since the last upload
  uint32_t pendingSource;  // pixel unpack buffer the level is being defined from
  uint32_t pendingOffset;
  uint8_t needsLevelView;
  CilViewDesc* levelView;
};

struct HwTexture {
  HwResource* resource;        // null while none exists
  CilViewDesc* textureView;    // all levels and layers
  CilViewDesc* aliasViews[4];  // depth read as luminance, intensity, alpha, luminance
  uint32_t useFlags;
  uint32_t validLevels;     // bit n: the resource holds the current image of level n
  uint32_t resourceLevels;  // 0: no resource
  uint32_t resourceLayers;
  uint32_t resourceFormat;  // TextureFormatInfo id; 112 none
  HwTextureLevel** levels;  // per layer, one record per level
  uint32_t redefined;       // cleared whenever a level is redefined
  // The drawable surface whose resource and texture view the texture
  // borrows while a pbuffer is bound to it as an image; null otherwise.
  HwSurface* boundSurface;
  // The fixed-function texture-environment handler for the texture's base
  // format; null until chosen.
  FfeTexEnvHandler texEnvHandler;
};

// A chip resource in one block after its HwResource header, allocated
// zeroed through the context's allocator; null when either step fails.
struct HwResourceDesc {
  uint32_t placement, dimension, width, height, depth, levels, layers, samples, multisample;
  uint32_t bind, usage, format;
  uint32_t layout;  // derived flags (2: multisample)
};
HwResource* hwCreateResourceBlock(GlContext* gc, const HwResourceDesc& desc);
void hwDestroyResourceBlock(GlContext* gc, HwResource*& header);

inline HwTexture* hwTextureOf(const TextureObject* texture) { return static_cast<HwTexture*>(texture->hwTexture); }

// Back-end slots.
void hwBindTexture(GlContext* gc, TextureObject* texture);
void hwReleaseTexture(GlContext* gc, TextureObject* texture);
void hwValidateTexture(GlContext* gc, TextureObject* texture);
int32_t hwGetTexParameter(GlContext* gc, TextureObject* texture);
int32_t hwGetImplementationValue(GlContext* gc, uint32_t* formats);

// The resource of a texture: created for levels 0 to lastLevel in the
// layout of a TextureFormatInfo id (the old one read back and released
// first); re-created for new use flags with its contents copied; released,
// reading current levels back first when refresh is set.
bool hwCreateTextureResource(GlContext* gc, TextureObject* texture, uint32_t formatId, int32_t lastLevel);
bool hwRecreateTextureResource(GlContext* gc, TextureObject* texture);
void hwReleaseTextureResource(GlContext* gc, TextureObject* texture, bool refresh);
// Some level from the base level to the highest in use is stale on the chip.
bool hwTextureNeedsUpload(HwContext* hw, TextureObject* texture);
// A level was specified (after the GL side stored it), and its commit: an
// upload when the level and the texture are ready for one. region: the
// part a pixel unpack buffer gives, null for the whole level.
void hwDefineTextureLevel(GlContext* gc, TextureObject* texture, int32_t face, int32_t level);
bool hwCommitTextureLevel(GlContext* gc, TextureObject* texture, const CilBltBox* region, int32_t face,
                          int32_t level);
// What the mapping before a draw does for a texture on an enabled unit:
// creates the resource when it has too few levels or another layout than
// the base level, uploads stale levels, and answers the view the unit
// samples (the depth alias view for depth layouts); null when the texture
// cannot be made resident.
CilViewDesc* hwPrepareTextureForDraw(GlContext* gc, TextureObject* texture);
// The view a depth texture is sampled through for a depth texture mode.
CilViewDesc* hwSelectDepthAliasView(uint32_t depthMode, TextureObject* texture, HwContext* hw);

// Layers of a texture's resource: 6 for cube maps, the base level's layers
// for array targets, else 1.
uint32_t hwTextureLayerCount(const TextureObject* texture);

// A pbuffer's colour surface bound to a texture as its image, and given
// back (hw_texture_borrowed_storage.cpp); 1 on success.
int32_t hwBindTexImage(GlContext* gc, DrawableDevice* drawable, DrawableBuffer* buffer, TextureObject* texture);
int32_t hwReleaseTexImage(GlContext* gc, TextureObject* texture);
// A surface that is going takes itself back from the texture borrowing it:
// the texture has no resource and its levels are undefined, as after a
// release of the image.
void hwTakeBackBorrowedSurface(HwSurface* surface);
// A buffer texture's storage: the buffer object's resource behind level 0
// (attach non-zero), or none; the buffer keeps its storage.
void hwTexBuffer(GlContext* gc, TextureObject* texture, int32_t attach);
// The surfaces of the textures in the context's (shared) texture names are
// announced to the context's device.
void hwShareLists(GlContext* gc);

// Uploads and readbacks (hw_texture_upload.cpp).
void hwTexImage2D(GlContext* gc, TextureObject* texture, int32_t face, int32_t level);
void hwTexImage1D3D(GlContext* gc, TextureObject* texture, int32_t level);
void hwTexSubImage1D(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t width);
void hwTexSubImage2D(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, int32_t x, int32_t y,
                     int32_t width, int32_t height);
void hwTexSubImage3D(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t y, int32_t z,
                     int32_t width, int32_t height, int32_t depth);
void hwCompressedTexSubImage(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, int32_t x,
                             int32_t y, int32_t width, int32_t height, int32_t imageSize);
void hwCompressedTexSubImage1D(GlContext* gc);
void hwTexImageUpdate(GlContext* gc, TextureObject* texture, int32_t level);
bool hwTexImageUpdateLevel(GlContext* gc, TextureObject* texture, int32_t level);
bool hwUploadTextureLevels(GlContext* gc, TextureObject* texture);
bool hwUploadVolumeLevels(GlContext* gc, TextureObject* texture);
bool hwUploadLevel(GlContext* gc, TextureObject* texture, const CilBltBox* rect, int32_t layer, int32_t level);
bool hwUploadVolumeLevel(GlContext* gc, TextureObject* texture, const CilBltBox* box, int32_t level);
bool hwUploadLevelFromPixelBuffer(GlContext* gc, int32_t level, TextureObject* texture, const CilBltBox* region,
                                  int32_t layer);
// Converts a level, or a region of it, from its pending pixel unpack buffer
// into the level's client copy, for a texture without a chip resource yet;
// false when the buffer cannot be locked or the level has no client copy.
bool hwStoreLevelFromPixelBuffer(GlContext* gc, TextureObject* texture, const CilBltBox* region, int32_t layer,
                                 int32_t level);
bool hwReadBackRegion(GlContext* gc, TextureObject* texture, const CilBltBox* box, int32_t layer, int32_t level);
bool hwReadBackVolumeRegion(GlContext* gc, TextureObject* texture, const CilBltBox* box, int32_t level);
// The release rule of a layer's client copy after its level was uploaded.
void hwReleaseClientCopy(GlContext* gc, TextureObject* texture, int32_t layer, int32_t level);

}  // namespace zticd
