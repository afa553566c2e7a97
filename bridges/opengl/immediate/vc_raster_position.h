// The raster position's own routines: the fast mapping of a point through
// the composite matrix, the viewport mapping, and the pieces of the raster
// vertex that every path that sets the raster position fills alike.
#pragma once

namespace zticd {

struct GlContext;

// The plain fixed-function case: maps the object-space point p (x, y, z, w)
// through the composite matrix, the viewport and the depth range.
// The entry check of glRasterPos and glWindowPos: refused inside
// glBegin/glEnd (GL_INVALID_OPERATION, false); a pending list batch or an
// open immediate batch is drawn first.
bool vcSettleBatchForRasterCall(GlContext* gc);
void vcSetRasterPosFast(const float* p, GlContext* gc);
// Clip coordinates k to window x, stored window y, window z and 1 / k.w.
void vcViewportMapRasterPos(GlContext* gc, const float* k, float* out);

// Window y in its stored form (flipped on the window-system framebuffer of
// a drawable whose rows run top-down).
float vcStoredWindowY(const GlContext* gc, float y);
// The raster distance of a point with eye coordinates `eye`: the current fog
// coordinate while it is the fog source, else the distance from the eye.
float vcRasterDistance(const GlContext* gc, const float* eye);
// The raster texture coordinates of units 0 to 7: the current coordinates
// through each unit's texture matrix.
void vcSetRasterTexCoords(GlContext* gc);
// The derived size of the raster point, clamped to the size range.
float vcRasterPointSize(const GlContext* gc);

}  // namespace zticd
