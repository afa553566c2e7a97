// glRenderMode, the feedback buffer, the selection buffer and the name stack.
#include "glcore/render_mode.h"

#include <GL/gl.h>

#include "glcore/enables.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Runs the feedback and selection modes, in which primitives report to an application buffer.
// imFeedbackBuffer and imSelectBuffer register the buffers and must come before imRenderMode
// enters the matching mode. In selection, gcSelectUpdateHitDepth gathers the depth range of a
// pending hit, and a change to the name stack or another imRenderMode call writes it out as a
// record. Leaving a mode returns the number of values or hits, or -1 after an overflow.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

// The range starts inverted, nearest at 1 and farthest at 0, so that the first depth recorded sets
// both ends.
inline void resetHit(SelectionState& s) {
  s.maxDepth = 0.0f;
  s.minDepth = 1.0f;
  s.hit = 0;
}

// Maps depth 0..1 onto the full 32-bit range, rounded: 0.5 gives 2147483648 and 1.0 gives
// 4294967295. A float has too few bits for this product, hence the wider type.
inline uint32_t depthWord(float depth) {
  const long double scaled = static_cast<long double>(depth) * 4294967295.0L + 0.5L;
  return static_cast<uint32_t>(static_cast<int64_t>(scaled));
}

// Once a word does not fit, the rest of that record is dropped, but the words already written
// stay. With 4 free words, a record of 5 leaves its first 4 and sets overflow.
inline void writeSelectWord(SelectionState& s, uint32_t word, bool* fits) {
  if (!*fits) return;
  if (s.writeIndex < s.size) {
    s.buffer[s.writeIndex++] = word;
    return;
  }
  s.overflow = 1;
  *fits = false;
}

// Selection mode entered: the pending hit record is written first.
inline bool selecting(GlContext* gc) { return gc->renderMode == GL_SELECT; }

// Has to run before the name stack changes, because the record lists the names that were in force
// when the hit happened.
inline void writePendingHit(GlContext* gc) {
  if (gc->selection.hit) gcSelectWriteHitRecord(gc);
}

}  // namespace

// The name stack uses the storage the context took at creation, sized by the
// final GL_MAX_NAME_STACK_DEPTH (a context whose storage could not be
// allocated is not created).
int32_t gcInitRenderModeState(GlContext* gc) {
  gc->feedback = {};
  gc->selection = {};
  // The stack storage belongs to the context and is only pointed at here.
  gc->selection.nameStackBase = static_cast<uint32_t*>(gc->selectBuffer);
  gc->selection.nameStackTop = gc->selection.nameStackBase;
  gc->selection.minDepth = 1.0f;
  const int32_t depth = gc->limits.maxNameStackDepth;
  // Without storage the depth is 0, so imPushName reports an overflow instead of writing through a
  // null pointer.
  gc->selection.maxDepthNames = gc->selectBuffer && depth > 0 ? depth : 0;
  return 1;
}

void gcReleaseRenderModeState(GlContext* gc) {
  gc->feedback = {};
  gc->selection = {};
}

// With a buffer of 4, the fifth value sets overflow and later ones are dropped, so the count
// cannot run past the buffer.
void gcFeedbackWrite(GlContext* gc, float value) {
  FeedbackState& f = gc->feedback;
  if (f.overflow) return;
  if (reinterpret_cast<uintptr_t>(f.write) < reinterpret_cast<uintptr_t>(f.start + f.size)) {
    *f.write++ = value;
    return;
  }
  f.overflow = 1;
}

void gcSelectUpdateHitDepth(GlContext* gc, float z) {
  SelectionState& s = gc->selection;
  s.hit = 1;
  if (s.minDepth > z) s.minDepth = z;
  if (z > s.maxDepth) s.maxDepth = z;
}

// A record is the name count, the nearest depth, the farthest depth and then the names from the
// bottom of the stack up; two names make 5 words. The hit is counted even if its record did not
// fit, and the pending hit is cleared.
void gcSelectWriteHitRecord(GlContext* gc) {
  SelectionState& s = gc->selection;
  const uint32_t n = static_cast<uint32_t>(s.nameStackTop - s.nameStackBase);
  bool fits = true;
  writeSelectWord(s, n, &fits);
  writeSelectWord(s, depthWord(s.minDepth), &fits);
  writeSelectWord(s, depthWord(s.maxDepth), &fits);
  for (uint32_t i = 0; i < n; ++i) writeSelectWord(s, s.nameStackBase[i], &fits);
  ++s.hitCount;
  resetHit(s);
}

GLint imRenderMode(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return 0;
  if (mode != GL_RENDER && mode != GL_FEEDBACK && mode != GL_SELECT) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return 0;
  }
  // A mode cannot be entered without a buffer, since the writers use the pointer without testing
  // it.
  if ((mode == GL_FEEDBACK && !gc->feedback.start) || (mode == GL_SELECT && !gc->selection.buffer)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return 0;
  }
  gcFlushDeferred(gc);
  GLint result = 0;
  if (gc->renderMode == GL_FEEDBACK) {
    // The result describes the mode being left, so it is taken before the new mode resets any
    // counters.
    result = gc->feedback.overflow ? -1 : static_cast<GLint>(gc->feedback.write - gc->feedback.start);
  } else if (gc->renderMode == GL_SELECT) {
    // The last hit has had no name stack change to write it out, so it is recorded here before
    // counting.
    writePendingHit(gc);
    result = gc->selection.overflow ? -1 : gc->selection.hitCount;
  }
  if (mode == gc->renderMode) return result;
  gc->renderMode = mode;
  if (mode == GL_FEEDBACK) {
    gc->feedback.write = gc->feedback.start;
    gc->feedback.overflow = 0;
  } else if (mode == GL_SELECT) {
    SelectionState& s = gc->selection;
    resetHit(s);
    s.overflow = 0;
    s.writeIndex = 0;
    s.hitCount = 0;
  }
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3RenderMode);
  gcInvalidateArrayPaths(gc);
  return result;
}

void imFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer) {
  GlContext* gc = enter();
  if (!gc) return;
  // The five feedback types have consecutive enum values, so a range test covers them.
  if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (size < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  // The write position points into the current buffer, so that buffer cannot be replaced while it
  // is being filled.
  if (gc->renderMode == GL_FEEDBACK) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  FeedbackState& f = gc->feedback;
  f.size = size;
  f.type = type;
  // The application's memory is used directly and must stay valid until feedback mode is left.
  f.start = f.write = buffer;
  f.overflow = 0;
}

// Outside feedback mode the call is ignored without an error. Inside, it takes two values, the
// marker and then the token.
void imPassThrough(GLfloat token) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (gc->renderMode != GL_FEEDBACK) return;
  gcFeedbackWrite(gc, static_cast<float>(GL_PASS_THROUGH_TOKEN));
  gcFeedbackWrite(gc, token);
}

void imSelectBuffer(GLsizei size, GLuint* buffer) {
  GlContext* gc = enter();
  if (!gc) return;
  if (size < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (gc->renderMode == GL_SELECT) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  SelectionState& s = gc->selection;
  s.buffer = buffer;
  s.size = static_cast<uint32_t>(size);
  s.overflow = 0;
  resetHit(s);
}

void imInitNames() {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!selecting(gc)) return;
  writePendingHit(gc);
  resetHit(gc->selection);
  gc->selection.nameStackTop = gc->selection.nameStackBase;
}

// Replaces the top name, so an empty stack is an error; outside selection mode the call does
// nothing.
void imLoadName(GLuint name) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!selecting(gc)) return;
  SelectionState& s = gc->selection;
  if (s.nameStackTop == s.nameStackBase) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  writePendingHit(gc);
  s.nameStackTop[-1] = name;
}

void imPushName(GLuint name) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!selecting(gc)) return;
  SelectionState& s = gc->selection;
  // The limit is tested before the pending hit is written, so a refused push leaves both the stack
  // and that hit as they were.
  if (s.nameStackTop - s.nameStackBase >= s.maxDepthNames) {
    s.overflow = 1;
    gcSetContextError(gc, GL_STACK_OVERFLOW);
    return;
  }
  writePendingHit(gc);
  *s.nameStackTop++ = name;
}

void imPopName() {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!selecting(gc)) return;
  SelectionState& s = gc->selection;
  if (s.nameStackTop == s.nameStackBase) {
    gcSetContextError(gc, GL_STACK_UNDERFLOW);
    return;
  }
  // Written while the popped name is still on the stack, so the record includes it.
  writePendingHit(gc);
  --s.nameStackTop;
}

}  // namespace zticd
