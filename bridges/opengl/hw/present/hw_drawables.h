// Drawables and window surfaces: the back-end operations of a window's or
// pbuffer's drawable, the creation of its surfaces and their re-creation on
// size changes, attaching a drawable to a context, and the binding of the
// buffers glDrawBuffer and glReadBuffer choose as render targets.
#pragma once

#include <cstdint>

#include <windows.h>

#include "context/records/hw_surface_records.h"

namespace zticd {

struct HwContext;

// Installs the drawable's state and its twenty operations.
void hwFillDrawableOps(GlContext* allocatorContext, DrawableDevice* drawable, uint32_t fromExisting);
// The adapter operation the WGL layer calls for a new drawable.
void hwFillDrawableOpsForWindow(DrawableDevice* drawable, HWND window);

// Surfaces of a drawable.
BOOL hwCreateDrawableSurfaces(GlContext* gc, DrawableDevice* drawable);
BOOL hwRecreateDrawableSurfaces(GlContext* gc, DrawableDevice* drawable);
void hwComputeSurfaceLayout(DrawableDevice* drawable);
void hwDestroyDrawableSurfaces(DrawableDevice* drawable);
void hwFillDrawableState(DrawableDevice* drawable);
// The adapter's pbuffer set-up: the surfaces of a new pbuffer drawable,
// made on the adapter's own record.
void hwSetupPbufferSurfaces(DrawableDevice* drawable);
// Releases a use of a drawable of a chain; the last use destroys its
// surfaces and state (and frees a spawned copy).
void hwReleaseDrawable(DrawableDevice* drawable);

// Function-table slots.
void hwAttachDrawable(GlContext* gc);
void hwUpdateDrawReadBuffers(GlContext* gc);
void hwDrawBuffer(GlContext* gc);
void hwReadBuffer(GlContext* gc);
void hwMarkStateDirty(GlContext* gc);

// Render-target binding.
// The context draws into the front buffer of a drawable with surfaces (the
// window draw-buffer binding found a front target).
bool hwDrawsToFrontBuffer(GlContext* gc);
// The draw drawable's front-written byte: set when GL drew into the front,
// cleared when the front is shown. Only while hwDrawsToFrontBuffer holds.
uint8_t* hwFrontWrittenByte(GlContext* gc);
// Marks the draw drawable as written since its last present.
void hwMarkDrawableWritten(GlContext* gc);
void hwBindWindowDrawBuffers(GlContext* gc);
// Another context sharing the window re-made its surfaces: the views bound
// from the old ones are dropped without being read (the old surfaces are
// gone when no other context held them) and their hold let go. Called
// under the shared-object lock, which the re-making holds too.
void hwForgetReplacedWindowTargets(HwContext* hw);
// The same, and a window's views so dropped are bound again from its
// current surfaces (a draw or clear then renders at the new size). Called
// under the shared-object lock.
void hwRefreshWindowTargets(GlContext* gc);
void hwBindWindowReadBuffer(GlContext* gc);
// True when the draw drawable's state is valid (its surfaces exist).
bool hwDrawableStateValid(GlContext* gc);
// The y-flip of the draw targets: set while they are a window's surfaces
// whose rows run against GL window y (top row first).
void hwSetDrawYFlip(HwContext* hw, uint8_t flip);
void hwSetRenderTargets(HwContext* hw, uint8_t noBlend, uint8_t noDither, uint8_t modeC, uint8_t modeD,
                        void* const colour[8], void* depth, void* stencil, uint32_t presentWord);
void hwSetReadTargets(HwContext* hw, CilViewDesc* colour, CilViewDesc* depth, CilViewDesc* stencil);
void hwBindColourTarget(HwContext* hw, CilViewDesc* view, uint32_t slot);
void hwBindDepthTarget(HwContext* hw, CilViewDesc* view);
void hwRefreshDepthValid(HwContext* hw);
// Whether the bindings changed since the last draw bound them.
bool hwRenderTargetsChanged(HwContext* hw);

// Flushing, unbinding, attaching to the context's device.
void hwFlushDrawable(GlContext* gc, DrawableDevice* drawable);
void hwUnbindResources(HwContext* hw, CilResource* const* resources, uint32_t count);
// This context's command buffer forgets the resources' allocations, its
// device and the adapter's wait for their fences, every binding lets go of
// them, and the buffer is submitted.
void hwFlushSurfaceResources(HwContext* hw, CilResource* const* resources, uint32_t count);
// The hardware surface slots this context's device holds for the buffers'
// surfaces (their resources, twins and sync companions; kSurfBufferCount
// buffers), given back before the surfaces go.
void hwReleaseSurfaceBufferSlots(HwContext* hw, const SurfaceBufferDesc* buffers);
void hwAttachDrawableSurfaces(GlContext* gc);
void hwDetachDrawableSurfaces(GlContext* gc);

// For present, buffer regions, clears and the pixel paths.
void hwCopySurfaceRect(const RECT* target, const RECT* source, HwContext* hw, const HwSurface* sourceSurface,
                       const HwSurface* targetSurface);
void hwResolveDrawableBuffer(DrawableDevice* drawable, HwContext* hw, uint32_t front);
void hwExchangeBuffers(HwContext* hw, DrawableDevice* drawable);
// The drawable's primary surface, opened on the shared primary when not yet
// open; null when it cannot be opened.
HwSurface* hwOpenPrimarySurface(HwSurface* surface, DrawableDevice* drawable, SurfaceBufferDesc* primary);
// The render-target view of the bound face and level of a render-to-texture surface.
CilViewDesc* hwSubresourceForBinding(const HwSurface* surface, uint32_t face, uint32_t level);
// Opens the shared primary of a display output; TRUE when it opened.
BOOL hwOpenSharedPrimary(AdapterRecord* adapter, int32_t displayOutput, uint32_t sharedHandle, void* openRecord);
// Creates the texture-twin surface when missing; TRUE when it exists.
BOOL hwEnsureTwinSurface(DrawableDevice* drawable);

}  // namespace zticd
