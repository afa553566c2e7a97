// Render surfaces: the chip resources and views behind the colour, depth
// and stencil buffers of windows, pbuffers and buffer regions, their sync
// companions, the views the back end makes of any of its resources, and the
// software rasteriser's CPU mapping of a surface.
#pragma once

#include <cstdint>

#include <windows.h>

#include "context/records/hw_surface_records.h"

namespace zticd {

struct HwContext;
struct HwContextHead;

// Memory kind of an adapter's surface placement code: 1 -> 2, 2 -> 4,
// 3 -> 2, 4 -> 6, any other -> 1.
uint32_t hwMapSurfaceModeCode(uint32_t code);

// Creates the surface the request describes (gc may be null: the adapter's
// own record is used). On success the descriptor's `surface` is set; on
// failure nothing this call made is left and the descriptor is unchanged.
// Returns 1 on success, 0 on failure.
uint8_t hwCreateRenderSurface(GlContext* gc, RenderSurfaceRequest* request, uint32_t creationTag);
// Destroys the descriptor's surface and clears `surface`; nothing when it
// is already null.
void hwDestroyRenderSurface(GlContext* gc, RenderSurfaceRequest* request);

// Sync companion of a colour surface (multi-GPU present synchronisation).
void hwCreateSurfaceSyncCompanion(GlContext* gc, HwResource* colour);
void hwDestroySurfaceSyncCompanion(HwContextHead* record, HwResource* header);

// Software access: buffer 0x1900 the current colour target, 0x1901 the
// stencil target, 0x1902 the depth target. The result of the lock (0 on
// success); the address and row pitch are written through the pointers.
HRESULT hwLockSurfaceForSoftware(GlContext* gc, SurfaceBufferDesc* buffer, uint32_t bufferCode, void** data,
                                 uint32_t* pitch);
void hwUnlockSurfaceForSoftware(GlContext* gc, SurfaceBufferDesc* buffer);

// Views of a back-end resource; null on failure. Freed by their owners with
// the context's allocator.
CilViewDesc* hwCreateRenderTargetView(GlContext* gc, HwResource* header, uint32_t format, uint32_t arraySlice,
                                      uint32_t level, uint32_t firstLayer, uint32_t layerCount);
CilViewDesc* hwCreateDepthStencilView(GlContext* gc, HwResource* header, uint32_t format, uint32_t arraySlice,
                                      uint32_t level, uint32_t firstLayer, uint32_t layerCount);
CilViewDesc* hwCreateWholeDepthStencilView(GlContext* gc, HwResource* header, uint32_t format);
// targetKind: TextureTargetKind (0 1D ... 7 buffer).
CilViewDesc* hwCreateTextureView(GlContext* gc, HwResource* header, uint32_t format, uint32_t targetKind,
                                 uint32_t layerCount, uint32_t levelCount);
// A buffer texture's view of `texels` texels of the format from the start of
// the buffer's store (whose resource width counts bytes, rounded up).
CilViewDesc* hwCreateBufferTextureView(GlContext* gc, HwResource* header, uint32_t format, uint32_t texels);
// The same on a back-end record (a context's, or the adapter's own).
CilViewDesc* hwCreateRenderTargetViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                        uint32_t arraySlice, uint32_t level, uint32_t firstLayer,
                                        uint32_t layerCount);
CilViewDesc* hwCreateDepthStencilViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                        uint32_t arraySlice, uint32_t level, uint32_t firstLayer,
                                        uint32_t layerCount);
CilViewDesc* hwCreateTextureViewOn(HwContextHead* record, HwResource* header, uint32_t format,
                                   uint32_t targetKind, uint32_t layerCount, uint32_t levelCount);
// A shareable colour resource of the surface's size holding a copy of its
// first level, for a present that hands the kernel a shareable source;
// also in *out. Null (and *out null) when it cannot be made. The caller
// destroys it after the present.
HwResource* hwCopyToTemporary(const HwSurface* surface, HwContext* hw, HwResource** out, DrawableDevice* drawable);
// View dimension code of a texture target kind: 1D and 1D array 2; 2D,
// rectangle and 2D array 3; 3D 4; cube 5; buffer 1.
uint32_t hwTextureDimensionCode(uint32_t targetKind);

}  // namespace zticd
