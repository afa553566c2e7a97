// Client images copied under the unpack pixel-store state into tightly
// packed buffers (display lists, the polygon stipple, bitmaps), and the
// polygon stipple written into client memory under the pack state.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// True while a display list runs: its images were copied tightly packed when
// it was compiled, so they are read with the default store state (alignment
// 1, no row length, skips or byte swapping, top bit first), whatever the
// context's pixel-store state is.
bool pxPackedImagesActive(const GlContext* gc);

// Copies depth images of width x height (format, type) from source into a
// tightly packed output: no row padding and no skips; GL_BITMAP rows hold
// ceil(components x width / 8) bytes, first pixel in the top bit.
void pxCopyClientImage(GlContext* gc, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                       const void* source, void* output);
void pxCopyClientImage2D(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                         const void* source, void* output);
// Writes the 32 x 32 stipple (32 rows of 4 bytes, top bit first) to the
// client address under the pack state, keeping the client's other bits.
void pxPackPolygonStipple(GlContext* gc, const uint8_t* stipple, uint8_t* client);

}  // namespace zticd
