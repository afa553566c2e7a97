// Drawable-bound texture images: a colour buffer of a pixel buffer taken as
// the image of the texture bound on the active unit, and given back.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct DrawableDevice;
struct GlContext;
struct TextureObject;

// The context procedures behind wglBindTexImageARB and
// wglReleaseTexImageARB. The bind is TRUE on success; the release TRUE when
// the buffer was bound.
BOOL gcBindTexImage(GlContext* gc, DrawableDevice* drawable, HANDLE handle, int32_t index);
BOOL gcReleaseTexImage(GlContext* gc, DrawableDevice* drawable, int32_t index);
// Empties a texture that holds a drawable's image: its drawable levels lose
// sizes and storage but keep their formats.
void gcDetachBoundDrawable(GlContext* gc, TextureObject* texture);

}  // namespace zticd
