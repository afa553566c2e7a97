// glFinish, glFlush, the clears and the rectangles: each checks its
// arguments, brings the batch and the derived state up to date and hands
// the work to one back-end slot.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/state_neighbours.h"
#include "globjects/framebuffer_objects.h"

namespace zticd {

namespace {

// Together these bits are 0x4700. A mask of 0x4001 leaves 0x1 after the test in imClear, and that
// one unknown bit refuses the entire call, color included.
constexpr uint32_t kClearMaskBits = GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                                    GL_COLOR_BUFFER_BIT;
// Context flag: no drawable to render to.
constexpr uint32_t kGcFlagNoDrawable = 0x100000;

// Gives null when gcOutsideBegin refuses the call, so callers return at once and leave batch and
// state alone.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

// A make-current on another thread updates the window's size under its
// device's lock: it is read under the same lock.
bool drawableEmpty(const GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  if (!d) return true;
  if (d->services.lock) d->services.lock(d, 0);
  // The product is formed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass for an
  // empty window. The result is kept in a local so that the lock is released before returning.
  const bool empty = static_cast<int64_t>(d->lastWidth) * d->lastHeight == 0;
  if (d->services.unlock) d->services.unlock(d);
  return empty;
}

// Flush, commit pending values, and bring the derived state up to date.
void prepareForClear(GlContext* gc) {
  // Batched primitives must go out first, or geometry issued before the clear could be drawn after
  // it.
  gcFlushDeferred(gc);
  if (gc->batch.pendingStateFlags) vcApplyPendingCurrentValues(gc);
}

void validateForClear(GlContext* gc) {
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.copyTexNotify(gc);
  // Tested last, so that dirty bits raised by the calls above are still picked up before the back
  // end runs.
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
}

// The rectangle as a quadrilateral through the active dispatch copy, whose
// pointer is read again for every call: glBegin may switch copies.
void rect(float x1, float y1, float x2, float y2) {
  GlContext* gc = gcCurrent();
  using BeginFn = void (*)(GLenum);
  using VertexFn = void (*)(GLfloat, GLfloat);
  using EndFn = void (*)();
  // The corners run around the edge: 0, 0, 2, 1 gives (0,0), (2,0), (2,1), (0,1), which is
  // counterclockwise. Swapping x1 and x2 alone reverses the winding, which matters to face
  // culling.
  reinterpret_cast<BeginFn>(gc->activeDispatch[kGlSlotBegin])(GL_QUADS);
  reinterpret_cast<VertexFn>(gc->activeDispatch[kGlSlotVertex2f])(x1, y1);
  reinterpret_cast<VertexFn>(gc->activeDispatch[kGlSlotVertex2f])(x2, y1);
  reinterpret_cast<VertexFn>(gc->activeDispatch[kGlSlotVertex2f])(x2, y2);
  reinterpret_cast<VertexFn>(gc->activeDispatch[kGlSlotVertex2f])(x1, y2);
  reinterpret_cast<EndFn>(gc->activeDispatch[kGlSlotEnd])();
}

}  // namespace

void imFinish() {
  GlContext* gc = enter();
  if (!gc) return;
  // The back end can only wait for work it has been given, so the batch goes to it before the
  // finish.
  gcFlushDeferred(gc);
  gc->hw.finish(gc);
}

void imFlush() {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  gc->hw.flush(gc);
}

void imClear(GLbitfield mask) {
  GlContext* gc = enter();
  // Outside GL_RENDER mode the clear is dropped before the mask is looked at, so even a bad mask
  // raises no error there.
  if (!gc || gc->renderMode != GL_RENDER) return;
  if (gc->forwardCompatible && (mask & GL_ACCUM_BUFFER_BIT)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (mask & ~kClearMaskBits) return gcSetContextError(gc, GL_INVALID_VALUE);
  // A visual without accumulation bits loses this bit silently. This comes after the error checks,
  // so it can't hide an illegal mask.
  if (gc->visual.accumBits == 0) mask &= ~GL_ACCUM_BUFFER_BIT;
  if (drawableEmpty(gc)) return;
  prepareForClear(gc);
  // The depth write mask holds back the depth clear too. The mask may be 0 by now and is still
  // handed on.
  if (!gc->depthWriteMask) mask &= ~GL_DEPTH_BUFFER_BIT;
  validateForClear(gc);
  // Read after validation, so the flag reflects the framebuffer state which that step leaves
  // behind.
  if (gc->flags & kGcFlagNoDrawable) return;
  gc->hw.clear(gc, mask);
}

void imClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value) {
  GlContext* gc = enter();
  if (!gc || gc->renderMode != GL_RENDER) return;
  switch (buffer) {
    case GL_COLOR:
      // With a limit of 8, drawbuffer 7 passes and 8 raises GL_INVALID_VALUE.
      if (drawbuffer < 0 || drawbuffer > gc->limits.maxDrawBuffers - 1) return gcSetContextError(gc, GL_INVALID_VALUE);
      if (!gc->visual.rgbaMode) return gcSetContextError(gc, GL_INVALID_OPERATION);
      break;
    case GL_DEPTH:
    case GL_STENCIL:
      if (drawbuffer != 0) return gcSetContextError(gc, GL_INVALID_VALUE);
      break;
    default:
      // GL_DEPTH_STENCIL ends here as well; the combined clear is taken by imClearBufferfi.
      return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  if (drawableEmpty(gc)) return;
  if (buffer == GL_DEPTH && !gc->depthWriteMask) return;
  prepareForClear(gc);
  validateForClear(gc);
  // The back-end slot is optional: when it is null the call ends without an error.
  if ((gc->flags & kGcFlagNoDrawable) || !gc->hw.clearBuffer) return;
  gc->hw.clearBuffer(gc, buffer, drawbuffer, value);
}

void imClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
  GlContext* gc = enter();
  if (!gc || gc->renderMode != GL_RENDER) return;
  if (buffer != GL_DEPTH_STENCIL) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (drawableEmpty(gc)) return;
  prepareForClear(gc);
  validateForClear(gc);
  if ((gc->flags & kGcFlagNoDrawable) || !gc->hw.clearBufferfi) return;
  gc->hw.clearBufferfi(gc, GL_DEPTH_STENCIL, drawbuffer, depth, stencil);
}

void imRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) {
  // Narrowing to float rounds large coordinates: 16777217 becomes 16777216. imRecti rounds in the
  // same way.
  rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}
// The vector forms take two opposite corners, each stored as x then y.
void imRectdv(const GLdouble* v1, const GLdouble* v2) { imRectd(v1[0], v1[1], v2[0], v2[1]); }
void imRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) { rect(x1, y1, x2, y2); }
void imRectfv(const GLfloat* v1, const GLfloat* v2) { rect(v1[0], v1[1], v2[0], v2[1]); }
void imRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
  rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}
void imRectiv(const GLint* v1, const GLint* v2) { imRecti(v1[0], v1[1], v2[0], v2[1]); }
// Every short fits a float exactly, so the implicit conversion loses nothing.
void imRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2) { rect(x1, y1, x2, y2); }
void imRectsv(const GLshort* v1, const GLshort* v2) { rect(v1[0], v1[1], v2[0], v2[1]); }

}  // namespace zticd
