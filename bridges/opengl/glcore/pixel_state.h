// Pixel-store, pixel-transfer, zoom and pixel-map state of a GL context,
// with the imaging records and lookup tables the pixel path reads.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/pixel_state.h"
#include "glcore/pixel_ops.h"
#include "pixel/imaging_records.h"
#include "pixel/transfer_summary.h"

namespace zticd {

struct GlContext;

// Context creation (in this order) and destruction.
int32_t gcInitPixelState(GlContext* gc);
int32_t gcInitPixelMaps(GlContext* gc);
void gcFreePixelState(GlContext* gc);
// One map back to its one-entry default {0}; a map outside the range
// records GL_INVALID_ENUM. False when the entry could not be allocated (the
// map then keeps what it had).
bool gcResetPixelMap(GlContext* gc, GLenum map);
void gcFreePixelMap(GlContext* gc, GLenum map);

}  // namespace zticd
