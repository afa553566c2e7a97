// glIndexd and glIndexi: on a layer-plane context the index selects a colour
// of the window's palette for that plane, which is given as glColor3f
// through the copy in force; a main-plane context ignores them. The other
// glIndex forms are do-nothing entries of the immediate table.
#include <GL/gl.h>

#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

void paletteColour(GlContext* gc, int32_t index, bool inPalette) {
  if (gc->visual.layerPlane == 0) return;
  // An index that names no entry gives black, as a missing palette does.
  const uint32_t colour = inPalette && gc->services.getWindowData
                              ? gc->services.getWindowData(static_cast<int32_t>(gc->visual.layerPlane),
                                                           gc->services.icdContext, index)
                              : 0;
  const float red = static_cast<float>((colour & 0xFF) / 255.0);
  const float green = static_cast<float>(((colour >> 8) & 0xFF) / 255.0);
  const float blue = static_cast<float>(((colour >> 16) & 0xFF) / 255.0);
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
  reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat)>(table[kGlSlotColor3f])(red, green, blue);
}

}  // namespace

void imIndexi(GLint c) { paletteColour(gcCurrent(), c, true); }

void imIndexd(GLdouble c) {
  // Truncated toward zero; a NaN or a value beyond the 32-bit range has no
  // integer and names no entry.
  const bool representable = c > -2147483649.0 && c < 2147483648.0;
  paletteColour(gcCurrent(), representable ? static_cast<int32_t>(c) : -1, representable);
}

}  // namespace zticd
