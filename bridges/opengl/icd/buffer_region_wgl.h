// The GL context's buffer-region procedures (GcProcTable slots 14 to 17)
// with their argument lists; the GL objects fill them.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;

// Type bits: 1 front colour, 2 back colour, 4 depth, 8 stencil. The region's
// id (non-zero), or 0 on failure.
using GcCreateBufferRegionProc = uint32_t (*)(GlContext* gc, uint32_t type);
using GcDeleteBufferRegionProc = void (*)(GlContext* gc, uint32_t region);
using GcSaveBufferRegionProc = BOOL (*)(GlContext* gc, uint32_t region, int32_t x, int32_t y, int32_t width,
                                        int32_t height);
using GcRestoreBufferRegionProc = BOOL (*)(GlContext* gc, uint32_t region, int32_t x, int32_t y, int32_t width,
                                           int32_t height, int32_t xSource, int32_t ySource);

}  // namespace zticd
