// The framebuffer ends of a transfer: write stages that hand each pixel to
// the rasteriser's fragment routine or the depth and stencil access objects
// (zoomed or not), direct stores into a locked target surface, reads
// through the read buffers' access objects, and direct fetches from a
// locked source surface, with the read fast path's byte fetches.
#pragma once

#include "pixel/pixel_transfer.h"

namespace zticd {

#define PX_STORE(name) void name(GlContext* gc, PixelTransfer* t, const void* in)
#define PX_FETCH(name) void name(GlContext* gc, PixelTransfer* t, void* out)

// Draw fast path.
PX_STORE(pxDrawSpanRgb8);
PX_STORE(pxDrawSpanRgb8Zoom);
PX_STORE(pxDrawSpanRgba8);
PX_STORE(pxDrawSpanRgba8Zoom);
PX_STORE(pxDrawSpanIndex8);
PX_STORE(pxDrawSpanIndex8Zoom);
PX_STORE(pxDrawSpanDepth);
PX_STORE(pxDrawSpanDepthZoom);
// General write stages.
PX_STORE(pxWriteSpanRgba);
PX_STORE(pxWriteSpanRgbaZoom);
PX_STORE(pxWriteSpanDepth);
PX_STORE(pxWriteSpanDepthZoom);
PX_STORE(pxWriteSpanStencil);
PX_STORE(pxWriteSpanStencilZoom);
PX_STORE(pxWriteSpanDepthStencil);
PX_STORE(pxWriteSpanDepthStencilZoom);
// Direct stores into targetSurface.
PX_STORE(pxStoreSpanBgra8);
PX_STORE(pxStoreSpan565);
PX_STORE(pxStoreSpanDepth16);
PX_STORE(pxStoreSpanDepth32);
PX_STORE(pxStoreSpanFloat);
PX_STORE(pxStoreSpanStencil);
PX_STORE(pxStoreSpanDepthStencil);
PX_STORE(pxStoreSpanFloatDepthStencil);
// The store of a list whose pixels end in an imaging sink: writes nothing.
PX_STORE(pxStoreNothing);

// Reads through the access objects.
PX_FETCH(pxReadSpanRgba);
PX_FETCH(pxReadSpanRgbaPicked);
PX_FETCH(pxReadSpanValue);
PX_FETCH(pxReadSpanValuePicked);
PX_FETCH(pxReadSpanDepth);
PX_FETCH(pxReadSpanDepthPicked);
PX_FETCH(pxReadSpanDepthRaw);
PX_FETCH(pxReadSpanStencil);
PX_FETCH(pxReadSpanStencilPicked);
PX_FETCH(pxReadSpanDepthStencil);
PX_FETCH(pxReadSpanDepthStencilPicked);
// Direct fetches from srcSurface.
PX_FETCH(pxFetchSpanBgra8);
// The bytes of pxFetchSpanBgra8's chain to GL_BGRA / GL_UNSIGNED_BYTE.
PX_FETCH(pxReadSpanBgra8AsBgraBytes);
PX_FETCH(pxFetchSpanRgba8);
PX_FETCH(pxFetchSpan4444);
PX_FETCH(pxFetchSpan565);
PX_FETCH(pxFetchSpan1555);
PX_FETCH(pxFetchSpan2101010);
PX_FETCH(pxFetchSpanUbyte);
PX_FETCH(pxFetchSpanUbyte2);
PX_FETCH(pxFetchUshortComponents);
PX_FETCH(pxFetchSpanUshort2);
PX_FETCH(pxFetchSpanUshort4);
PX_FETCH(pxFetchSpanFloat4);
PX_FETCH(pxFetchSpanUbyteRaw);
PX_FETCH(pxFetchFloatComponents);
PX_FETCH(pxFetchFloatScaledToBufferMax);
PX_FETCH(pxFetchSpanDepth);
PX_FETCH(pxFetchSpanStencil);
PX_FETCH(pxFetchSpanDepthStencil);
PX_FETCH(pxFetchSpanFloatDepthStencil);
PX_FETCH(pxFetchSpanDepthSeparateStencil);
// Read fast path: the target's bytes.
PX_FETCH(pxFetchSpanBgrx8ToRgb8);
PX_FETCH(pxFetchSpanBgra8ToRgba8);
PX_FETCH(pxFetchSpanRgba8ToRgba8);

#undef PX_STORE
#undef PX_FETCH

// Clips a framebuffer read rectangle to the read drawable; false when no
// pixel of it is inside (the fields already changed stay changed).
bool pxClipReadRect(PixelTransfer* t, GlContext* gc);

// Brings colour read through an access object into [0, 1].
void pxScaleSpanRgbaByReadScale(GlContext* gc, PixelTransfer* t, const void* in, void* out);

}  // namespace zticd
