// Records of the back end's render surfaces and drawables: the header in
// front of every chip resource the back end creates, the chip resources and
// views behind one buffer of a window, pbuffer or buffer region, the buffer
// descriptors the drawable keeps, a surface request, the drawable's back-end
// state and its operations. Only forward declarations: the drawable record
// embeds the descriptors and the operations.
#pragma once

#include <cstdint>

namespace zticd {

struct AdapterRecord;
struct BufferRegion;
struct CilResource;
struct CilViewDesc;
struct DrawableDevice;
struct GlContext;
struct HwSurface;
struct HwTexture;
struct TextureFormatInfo;

// The header in front of a chip resource the back end creates: one heap
// block holds the header and then the CilResource, whose owner word points
// back at the header.
struct HwResource {
  uint32_t openedAllocation;  // the allocation the resource was opened on, else 0
  void* listHead[2];          // empty circular list: both links point at the head
  CilResource* resource;      // the CilResource behind the header
  uint32_t syncObject;        // colour surface with a sync companion, else 0
  HwResource* companion;      // the sync companion, else null
};

// One buffer of a drawable, pbuffer or buffer region as its owner describes
// it; the surface code reads the size and the format and writes `surface`.
struct SurfaceBufferDesc {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t word3;
  uint32_t bytesPerPixel;  // bits per pixel / 8
  HwSurface* surface;      // null while the buffer has no storage
  const TextureFormatInfo* format;
};

// The kinds of render surface.
enum RenderSurfaceKind : uint32_t {
  kSurfacePrimary = 1,        // primary surface of a display output
  kSurfaceColor = 2,          // colour buffer
  kSurfaceDepth = 3,          // depth buffer
  kSurfaceNone4 = 4,          // 4-7: nothing is created
  kSurfaceNone7 = 7,
  kSurfaceStencil = 8,        // stencil buffer
  kSurfaceRenderTexture = 9,  // render-to-texture colour buffer
  kSurfaceTextureTwin = 10,   // colour buffer with a texture twin
};

// The chip resources and views behind one buffer. Kinds 1 and 2: resource,
// render-target view, texture view. Kind 3: resource, depth-stencil view,
// texture view. Kind 8: resource, depth-stencil view. Kind 9: resource,
// current render-target view, texture view, level and face counts and the
// faces x levels render-target views (face-major). Kind 10: resource A with
// its render-target view, resource B with its texture view.
struct HwSurface {
  HwResource* resource;
  CilViewDesc* renderTargetView;
  CilViewDesc* depthStencilView;
  CilViewDesc* textureView;
  uint32_t levelCount;
  uint32_t faceCount;
  CilViewDesc** faceLevelViews;
  HwResource* twinResource;
  CilViewDesc* twinTextureView;
  // The texture that samples this surface's resource and texture view as
  // its image, else null; it is made to let go before the surface goes.
  HwTexture* borrower;
};

// A request to create or destroy a render surface (built on the caller's
// stack).
struct RenderSurfaceRequest {
  SurfaceBufferDesc* buffer;
  uint32_t kind;  // RenderSurfaceKind
  uint32_t sharedHandle;
  AdapterRecord* adapter;
  int32_t displayOutput;
  uint16_t textureTarget;  // kind 9: 1 2D, 2 3D, 3 cube, 4 rectangle, 0 other
  uint16_t levelCount;     // kind 9
  uint32_t multisampleEnable;  // rewritten by the sample-count setting
  uint32_t sampleCount;        // rewritten by the sample-count setting
  uint8_t shared;
  const HwSurface* sourceSurface;  // kind 2: reuse this surface's resource
};

// The render-to-texture request of a drawable.
struct HwRenderTextureRequest {
  uint8_t active;
  uint32_t target;  // GL target
  uint8_t mipmapped;
  uint32_t format;  // the chosen TextureFormatInfo id
};

// An object kept with the drawable's state across resets.
struct HwAttachedObject {
  uint32_t depthHandled;
};

// The back end's state of a drawable, allocated zeroed with the drawable's
// own allocator.
struct HwDrawableState {
  uint32_t width;  // of the surfaces; 0 until created
  uint32_t height;
  uint32_t colorFormat;  // the drawable's colour format word
  uint8_t valid;
  HwRenderTextureRequest renderTexture;
  SurfaceBufferDesc* pbufferFront;
  SurfaceBufferDesc* frontLeft;  // the pbuffer's own front for pbuffers
  // front-right, back-left, back-right, auxiliary 0-3
  SurfaceBufferDesc* colour[7];
  uint8_t hasDepth;
  uint8_t hasStencil;
  SurfaceBufferDesc* depth;
  SurfaceBufferDesc* stencil;
  uint8_t swapRectValid;
  int32_t swapRect[4];  // x, y, width, height
  HwAttachedObject* attached;
  uint8_t frontDirty;  // GL drew into the front since the last sync
};

// The drawable operations hwFillDrawableOps installs, in order.
struct HwDrawableOps {
  void (*releaseState)(DrawableDevice* drawable);
  void (*computeSurfaceLayout)(DrawableDevice* drawable);
  void (*destroySurfaces)(DrawableDevice* drawable);
  void (*flushDrawable)(GlContext* gc, DrawableDevice* drawable);
  void (*noteDrawable)(DrawableDevice* drawable);
  void (*clearAttachedObject)(DrawableDevice* drawable);
  void (*setSwapRectangle)(DrawableDevice* drawable, const int32_t rect[4]);
  void (*clearSwapRectangle)(DrawableDevice* drawable);
  void (*spare8)(DrawableDevice* drawable, void* unused);
  void (*spare9)(DrawableDevice* drawable, void* unused);
  void (*deleteBufferRegion)(GlContext* gc, BufferRegion* region);
  void (*spare11)(DrawableDevice* drawable);
  uint8_t (*queryFullScreenModes)(DrawableDevice* drawable);
  uint8_t (*setExclusiveOwnership)(DrawableDevice* drawable, uint32_t take);
  void (*updateFullScreenState)(DrawableDevice* drawable);
  uint8_t (*swapBuffers)(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers,
                         uint32_t primarySource, uint32_t toPrimary, uint32_t intervalLow, uint32_t intervalHigh);
  uint8_t (*presentToWindow)(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers);
  uint8_t (*presentThroughDrawable)(GlContext* gc, DrawableDevice* source, DrawableDevice* target,
                                    const int32_t* rectangles, uint32_t toPrimary);
  uint8_t (*canFlip)(DrawableDevice* drawable);
  uint8_t (*presentExclusive)(DrawableDevice* drawable);
};
static_assert(sizeof(HwDrawableOps) == 20 * sizeof(void*), "twenty drawable operations");

// Indices of the drawable's buffer descriptors (DrawableDevice::surfaceBuffers).
enum HwSurfaceBufferIndex : int {
  kSurfFrontLeft = 0,
  kSurfFrontRight = 1,
  kSurfBackLeft = 2,
  kSurfBackRight = 3,
  kSurfAux0 = 4,  // 4-7: auxiliary 0-3
  kSurfTwin = 8,
  kSurfDepth = 9,
  kSurfStencil = 10,
  kSurfPbufferFront = 11,
  kSurfPrimary = 12,
  kSurfBufferCount = 13,
};

// The surfaces a drawable had before another context re-made them while
// further contexts still had views of them bound: they stay until the last
// of those contexts lets go of them (hw/surfaces/hw_surface_holds.h). Linked from the
// drawable, newest first.
struct HwRetiredSurfaces {
  HwRetiredSurfaces* next;
  uint32_t generation;  // the drawable's surface count the views were bound at
  uint32_t holders;     // contexts still holding views of them
  SurfaceBufferDesc buffers[kSurfBufferCount];
};

}  // namespace zticd
