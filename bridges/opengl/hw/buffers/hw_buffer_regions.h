// Buffer regions on the chip: the storage of a region's buffers as render
// surfaces, and the copies that save a rectangle of the drawable into a
// region and draw it back.
#pragma once

#include <cstdint>

namespace zticd {

struct BufferRegion;
struct GlContext;
struct RegionRect;

// Creates a render surface for every kind in the region's mask, in kind
// order; 0 at the first failure (after destroying the surfaces made for the
// region, which its owner frees without deleting), else 1.
uint8_t hwNewBufferRegion(GlContext* gc, BufferRegion* region);
// Destroys the region's surfaces (gc may be null: the region's own adapter
// is used).
void hwDeleteBufferRegion(GlContext* gc, BufferRegion* region);
// Drawable to region, and region to drawable.
void hwReadBufferRegion(GlContext* gc, const RegionRect* framebuffer, const RegionRect* regionRect,
                        BufferRegion* region);
void hwDrawBufferRegion(GlContext* gc, const RegionRect* regionRect, const RegionRect* framebuffer,
                        BufferRegion* region);

}  // namespace zticd
