// The queries outside the glGet* case table: glGetError, glGetString,
// glGetStringi, glGetPointerv, glGetClipPlane and glGetPolygonStipple. None
// of them flushes; all run at once while a display list is compiled.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/query_neighbours.h"
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/client_images.h"

namespace zticd {

namespace {

// The GL_EXTENSIONS string is cut to this many characters and "..." when the
// adapter asks for short strings.
constexpr size_t kShortExtensionKeep = 160;
constexpr size_t kShortExtensionLength = kShortExtensionKeep + 3;
// Adapter-information word 0: the GL_EXTENSIONS string must be short.
constexpr uint32_t kHwInfoShortExtensions = 0x20;

const GLubyte* asUbyte(const char* s) { return reinterpret_cast<const GLubyte*>(s); }

const GLubyte* extensionString(GlContext* gc) {
  if (gc->forwardCompatible) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  char* text = gc->limits.extensionString;
  if (!text) return nullptr;
  uint32_t info[2] = {0, 0};
  gc->hw.getAdapterInfo(gc, info);
  if (((info[0] & kHwInfoShortExtensions) || hwShortExtensionSwitch) && std::strlen(text) > kShortExtensionLength) {
    // Cut in place: the context keeps the short string from now on.
    std::memcpy(text + kShortExtensionKeep, "...", 4);
  }
  return asUbyte(text);
}

// The extension names as glGetStringi gives them: a few table names carry a
// trailing blank, which the list of names drops. Built once per process, in
// static storage (the driver can be unloaded).
constexpr size_t kExtensionNameBytes = 64;

const char* extensionName(int index) {
  static char names[kGlExtensionCount + 1][kExtensionNameBytes];
  static const bool built = [] {
    for (int i = 0; i < gcExtensionCount; ++i) {
      std::strncpy(names[i], gcExtensionTable[i].name, kExtensionNameBytes - 1);
      size_t length = std::strlen(names[i]);
      while (length > 0 && names[i][length - 1] == ' ') names[i][--length] = 0;
    }
    return true;
  }();
  (void)built;
  return names[index];
}

}  // namespace

GLenum imGetError() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_NO_ERROR;
  const GLenum error = gc->errorLatch;
  gc->errorLatch = GL_NO_ERROR;
  return hwErrorReportSwitch ? error : GL_NO_ERROR;
}

const GLubyte* imGetString(GLenum name) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  switch (name) {
    case GL_VENDOR: return asUbyte(gc->limits.vendor);
    case GL_RENDERER: return asUbyte(gc->limits.renderer);
    case GL_VERSION: return asUbyte(gc->limits.version);
    case GL_SHADING_LANGUAGE_VERSION: return asUbyte(gc->limits.shadingLanguageVersion);
    case GL_PROGRAM_ERROR_STRING_ARB: return gcArbProgramErrorString(gc);
    case GL_EXTENSIONS: return extensionString(gc);
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
      return nullptr;
  }
}

// The enabled extensions in table order, as the GL_EXTENSIONS string of the
// context lists them.
const GLubyte* imGetStringi(GLenum name, GLuint index) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  if (name != GL_EXTENSIONS) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  if (index >= gc->limits.extensionCount) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  GLuint position = 0;
  for (int i = 0; i < gcExtensionCount; ++i) {
    if (!gcExtensionTable[i].enabled) continue;
    if (position++ == index) return asUbyte(extensionName(i));
  }
  // The table has fewer enabled entries than when the string was built.
  gcSetContextError(gc, GL_INVALID_VALUE);
  return nullptr;
}

void imGetPointerv(GLenum pname, void** params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  switch (pname) {
    case GL_FEEDBACK_BUFFER_POINTER: *params = gc->feedback.start; return;
    case GL_SELECTION_BUFFER_POINTER: *params = gc->selection.buffer; return;
    case GL_VERTEX_ARRAY_POINTER:
    case GL_NORMAL_ARRAY_POINTER:
    case GL_COLOR_ARRAY_POINTER:
    case GL_INDEX_ARRAY_POINTER:
    case GL_EDGE_FLAG_ARRAY_POINTER:
    case GL_FOG_COORD_ARRAY_POINTER:
    case GL_SECONDARY_COLOR_ARRAY_POINTER:
    case GL_TEXTURE_COORD_ARRAY_POINTER:
    case GL_ELEMENT_ARRAY_POINTER_ATI:
      *params = gcClientArrayPointer(gc, pname);
      return;
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

void imGetClipPlane(GLenum plane, GLdouble* equation) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const uint32_t i = plane - GL_CLIP_PLANE0;
  if (i >= static_cast<uint32_t>(gc->limits.maxClipPlanes) || i >= kGcClipPlanes)
    return gcSetContextError(gc, GL_INVALID_ENUM);
  for (int k = 0; k < 4; ++k) equation[k] = gc->clipPlanes[i][k];
}

void imGetPolygonStipple(GLubyte* mask) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // With a pack buffer bound, mask is an offset into it.
  PixelBufferRange range;
  const uint64_t bytes = gcPixelImageExtent(gc, true, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP);
  if (!gcOpenPixelBufferRange(gc, true, mask, bytes, &range)) return;
  pxPackPolygonStipple(gc, gc->polygonStipple, static_cast<uint8_t*>(range.data));
  gcClosePixelBufferRange(gc, &range);
}

}  // namespace zticd
