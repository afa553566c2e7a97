// Buffer regions: saved copies of a rectangle of a window drawable's buffers
// (front colour, back colour, depth, stencil) that can be drawn back later.
// The records belong to the drawable and outlive the contexts that made
// them; their storage belongs to the back end.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;
struct DrawableBuffer;

// Type bits: the WGL_FRONT_COLOR_BUFFER_BIT_ARB .. WGL_STENCIL_BUFFER_BIT_ARB values.
constexpr uint32_t kRegionFrontColor = 0x1;
constexpr uint32_t kRegionBackColor = 0x2;
constexpr uint32_t kRegionDepth = 0x4;
constexpr uint32_t kRegionStencil = 0x8;
constexpr int kRegionBuffers = 4;

// A rectangle in top-down window coordinates.
struct RegionRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct RegionBuffer {
  int32_t width;
  int32_t height;
  uint32_t layout;                // copied from the drawable's buffer, not read here
  uint32_t backEnd[4];            // the back end's words; word 0 is its storage handle
  const DrawableBuffer* format;   // the drawable buffer whose format the region keeps
};

struct BufferRegion {
  BufferRegion* next;
  RegionBuffer buffers[kRegionBuffers];
  uint32_t id;
  uint32_t typeMask;
};

// The region list of a drawable: the last id handed out (ids only grow) and
// the regions, newest first.
struct BufferRegionList {
  BufferRegion* first;
  uint32_t lastId;
};

// The context procedures behind the WGL buffer-region functions.
uint32_t gcCreateBufferRegion(GlContext* gc, uint32_t type);
void gcDeleteBufferRegion(GlContext* gc, uint32_t id);
BOOL gcSaveBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
BOOL gcRestoreBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t xSource, int32_t ySource);

}  // namespace zticd
