// Per-fragment tests and framebuffer-write state: stencil, depth, alpha,
// blend, logic op, clear values, write masks, clamping, hints and the
// window-system draw and read buffers.
#include "glcore/fragment_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/enables.h"
#include "glcore/state_neighbours.h"
#include "globjects/framebuffer_objects.h"

namespace zticd {

namespace {

// Dirty bits for the calls that change both faces at once. The separate-face calls pick theirs
// through faceBits.
constexpr uint32_t kStencilFuncBits = kGcDirty1StencilFrontFunc | kGcDirty1StencilBackFunc;
constexpr uint32_t kStencilOpBits = kGcDirty1StencilFrontOp | kGcDirty1StencilBackOp;
constexpr uint32_t kStencilMaskBits = kGcDirty1StencilFrontWriteMask | kGcDirty1StencilBackWriteMask;
constexpr uint32_t kAuxBufferCount = 4;

// Every entry point that uses this must return on null, which means that gcOutsideBegin refused
// the call.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline FragmentState& fs(GlContext* gc) { return gc->fragment; }

// The eight comparison enums are contiguous, from GL_NEVER (0x200) to GL_ALWAYS (0x207).
inline bool isCompareFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }
inline bool isFace(GLenum f) { return f == GL_FRONT || f == GL_BACK || f == GL_FRONT_AND_BACK; }

// GL_KEEP to GL_DECR is a contiguous run that also holds GL_REPLACE and GL_INCR. The other four
// operations have scattered values and are tested one by one.
bool isStencilOp(GLenum op) {
  return op == GL_ZERO || op == GL_INVERT || (op >= GL_KEEP && op <= GL_DECR) || op == GL_INCR_WRAP ||
         op == GL_DECR_WRAP;
}

bool isSrcFactor(GLenum f) {
  return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_SRC_ALPHA_SATURATE) ||
         (f >= GL_CONSTANT_COLOR && f <= GL_ONE_MINUS_CONSTANT_ALPHA);
}

// The range stops one enum earlier than in isSrcFactor, so GL_SRC_ALPHA_SATURATE is accepted as a
// source factor but refused as a destination.
bool isDstFactor(GLenum f) {
  return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_ONE_MINUS_DST_COLOR) ||
         (f >= GL_CONSTANT_COLOR && f <= GL_ONE_MINUS_CONSTANT_ALPHA);
}

bool isBlendEquation(GLenum mode) {
  switch (mode) {
    case GL_FUNC_ADD:
    case GL_MIN:
    case GL_MAX:
    case GL_FUNC_SUBTRACT:
    case GL_FUNC_REVERSE_SUBTRACT:
      return true;
    // The logic-op equation is valid only while its extension is enabled in the table, so the same
    // enum can pass or fail depending on that entry.
    case GL_LOGIC_OP:
      return gcExtensionTable[kExt_GL_EXT_blend_logic_op].enabled != 0;
    default:
      return false;
  }
}

// Negative references are stored as 0. No upper limit is applied here, as the stencil depth is not
// consulted.
inline int32_t stencilRef(GLint ref) { return ref < 0 ? 0 : ref; }

inline float clamp01(double v) { return v < 0.0 ? 0.0f : v > 1.0 ? 1.0f : static_cast<float>(v); }
inline float clampSigned1(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

// Dirty bits of a separate-stencil call for face (front, back or both).
inline uint32_t faceBits(GLenum face, uint32_t frontBit, uint32_t backBit) {
  // Any face other than GL_FRONT or GL_BACK yields both bits, so callers must have rejected bad
  // enums with isFace first.
  return face == GL_FRONT ? frontBit : face == GL_BACK ? backBit : frontBit | backBit;
}

// The two-sided stencil extension keeps its own pair of records, and imActiveStencilFaceEXT
// selects which one the plain stencil calls write. The result is a reference so that those calls
// can update it in place.
inline StencilFaceState& twoSideActive(GlContext* gc) {
  return fs(gc).activeStencilFace == GL_BACK ? fs(gc).twoSideBack : fs(gc).twoSideFront;
}

// Compares the requested masks with those last committed. Changing a mask and then restoring it
// before a commit clears the flag again, so the round trip leaves no colour mask work pending.
void syncColorMaskFlag(GlContext* gc) {
  if (fs(gc).pendingColorMasks != fs(gc).appliedColorMasks) gc->batch.pendingStateFlags |= kGcPendingColorMasks;
  else gc->batch.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingColorMasks);
}

// Packs four bits per buffer into one word, red lowest and alpha highest. For buffer 2 with red
// and blue on, bits is 5 and shift is 8, so 0x500 replaces that buffer's nibble and the other
// buffers keep theirs. The buffer index must be below 8 for the shift to stay inside the word.
void setPendingMaskBits(GlContext* gc, uint32_t buffer, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  const uint32_t bits = (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
  const uint32_t shift = 4 * buffer;
  fs(gc).pendingColorMasks = (fs(gc).pendingColorMasks & ~(0xFu << shift)) | (bits << shift);
}

// Whether a buffer enum names an auxiliary buffer (GL_AUX0 and above with
// the 0x400 bit).
inline bool isAux(GLenum mode) { return (mode & 0x400) != 0 && mode >= GL_AUX0; }

// An aux buffer exists only in a visual with enough of them, and never in a
// forward-compatible context.
uint32_t auxBufferError(GlContext* gc, GLenum mode) {
  // The subtraction is unsigned, so callers test isAux first. With two aux buffers, GL_AUX1 passes
  // (1 < 2) and GL_AUX2 is refused.
  return gc->forwardCompatible || mode - GL_AUX0 >= gc->visual.auxBuffers ? GL_INVALID_OPERATION : 0;
}

// The aux buffers and the four single buffers name the same buffer for
// drawing and reading: true when `mode` is one of them, with the buffer in
// *buffer and *error set when the visual lacks it.
bool singleBufferFor(GlContext* gc, GLenum mode, uint32_t* error, GLenum* buffer) {
  const bool s = gc->visual.stereo != 0;
  const bool d = gc->visual.doubleBuffer != 0;
  bool missing = false;
  if (isAux(mode)) {
    missing = auxBufferError(gc, mode) != 0;
  } else {
    switch (mode) {
      case GL_NONE:
      case GL_FRONT_LEFT: break;
      case GL_FRONT_RIGHT: missing = !s; break;
      case GL_BACK_LEFT: missing = !d; break;
      case GL_BACK_RIGHT: missing = !s || !d; break;
      // Grouped names such as GL_BACK, and unknown enums, leave both outputs untouched, and the
      // caller resolves them itself.
      default: return false;
    }
  }
  // A missing buffer still counts as a recognised name: the function stores the mode and returns
  // true. Callers must therefore look at *error before using the buffer. *error is not reset here,
  // so it has to start at 0.
  if (missing) *error = GL_INVALID_OPERATION;
  *buffer = mode;
  return true;
}

// The effective window-system draw buffer of a glDrawBuffer mode; 0 with
// *error set when refused.
GLenum drawBufferFor(GlContext* gc, GLenum mode, uint32_t* error) {
  GLenum single;
  if (singleBufferFor(gc, mode, error, &single)) return single;
  const bool s = gc->visual.stereo != 0;
  const bool d = gc->visual.doubleBuffer != 0;
  // Grouped names shrink to the buffers the visual has. GL_FRONT_AND_BACK becomes GL_LEFT on a
  // double-buffered mono visual, GL_FRONT on a single-buffered stereo one, and GL_FRONT_LEFT when
  // there is neither. Refused cases may still return a buffer, so the error decides and not the
  // result.
  switch (mode) {
    case GL_FRONT: return s ? GL_FRONT : GL_FRONT_LEFT;
    case GL_BACK: if (!d) *error = GL_INVALID_OPERATION; return s ? GL_BACK : GL_BACK_LEFT;
    case GL_LEFT: return d ? GL_LEFT : GL_FRONT_LEFT;
    case GL_RIGHT: if (!s) *error = GL_INVALID_OPERATION; return d ? GL_RIGHT : GL_FRONT_RIGHT;
    case GL_FRONT_AND_BACK: return s && d ? GL_FRONT_AND_BACK : s ? GL_FRONT : d ? GL_LEFT : GL_FRONT_LEFT;
    default: *error = GL_INVALID_ENUM; return GL_NONE;
  }
}

GLenum readBufferFor(GlContext* gc, GLenum mode, uint32_t* error) {
  GLenum single;
  if (singleBufferFor(gc, mode, error, &single)) return single;
  const bool s = gc->visual.stereo != 0;
  const bool d = gc->visual.doubleBuffer != 0;
  // Reading has a single source, so a group resolves to one buffer, the left or front member.
  // GL_FRONT_AND_BACK has no case here and ends as an invalid enum, unlike in drawBufferFor.
  switch (mode) {
    case GL_FRONT:
    case GL_LEFT: return GL_FRONT_LEFT;
    case GL_BACK: if (!d) *error = GL_INVALID_OPERATION; return GL_BACK_LEFT;
    case GL_RIGHT: if (!s) *error = GL_INVALID_OPERATION; return GL_FRONT_RIGHT;
    default: *error = GL_INVALID_ENUM; return GL_NONE;
  }
}

// Checks of one glDrawBuffers entry (window-system buffers); 0 when fine.
uint32_t drawBuffersEntryError(GlContext* gc, GLenum b) {
  const bool s = gc->visual.stereo != 0;
  const bool d = gc->visual.doubleBuffer != 0;
  // Each entry of the array must name one buffer, so names that can stand for several are refused
  // even when the visual would reduce them to one.
  if (b == GL_FRONT || b == GL_BACK || b == GL_LEFT || b == GL_RIGHT || b == GL_FRONT_AND_BACK)
    return GL_INVALID_OPERATION;
  // The aux test also catches higher enums with the 0x400 bit set. GL_COLOR_ATTACHMENT0 (0x8CE0)
  // lies 0x88D7 above GL_AUX0, beyond the aux count, so it gives an invalid operation rather than
  // an invalid enum.
  if (isAux(b)) return auxBufferError(gc, b);
  if ((b == GL_FRONT_RIGHT || b == GL_BACK_RIGHT) && !s) return GL_INVALID_OPERATION;
  if ((b == GL_BACK_LEFT || b == GL_BACK_RIGHT) && !d) return GL_INVALID_OPERATION;
  if (b == GL_NONE || (b >= GL_FRONT_LEFT && b <= GL_BACK_RIGHT)) return 0;
  return GL_INVALID_ENUM;
}

}  // namespace

// --- stencil -------------------------------------------------------------

void imStencilFunc(GLenum func, GLint ref, GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  // Validation comes before the flush, so a call with a bad function does not break up the pending
  // batch.
  if (!isCompareFunc(func)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  // The plain call sets both faces and also the active record of the two-sided extension. The
  // separate-face variants leave the extension's records alone.
  for (StencilFaceState* f : {&fs(gc).stencilFront, &fs(gc).stencilBack, &twoSideActive(gc)}) {
    f->func = func;
    f->ref = stencilRef(ref);
    f->valueMask = mask;
  }
  gcDirtyMark(gc->dirty.gl, 1, kStencilFuncBits);
}

void imStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isCompareFunc(func)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  // The face has to be checked before the loop and before faceBits, since both treat an unknown
  // value as front and back.
  if (!isFace(face)) return gcSetContextError(gc, GL_INVALID_ENUM);
  for (StencilFaceState* f : {&fs(gc).stencilFront, &fs(gc).stencilBack}) {
    // Skips the record of the face that was not named. GL_FRONT_AND_BACK skips neither.
    if ((f == &fs(gc).stencilFront && face == GL_BACK) || (f == &fs(gc).stencilBack && face == GL_FRONT)) continue;
    f->func = func;
    f->ref = stencilRef(ref);
    f->valueMask = mask;
  }
  gcDirtyMark(gc->dirty.gl, 1, faceBits(face, kGcDirty1StencilFrontFunc, kGcDirty1StencilBackFunc));
}

void imStencilFuncSeparateATI(GLenum frontfunc, GLenum backfunc, GLint ref, GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isCompareFunc(frontfunc) || !isCompareFunc(backfunc)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  fs(gc).stencilFront.func = frontfunc;
  fs(gc).stencilBack.func = backfunc;
  // The two faces differ in their function only; the reference and the value mask are shared.
  for (StencilFaceState* f : {&fs(gc).stencilFront, &fs(gc).stencilBack}) {
    f->ref = stencilRef(ref);
    f->valueMask = mask;
  }
  gcDirtyMark(gc->dirty.gl, 1, kStencilFuncBits);
}

void imStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isStencilOp(fail) || !isStencilOp(zfail) || !isStencilOp(zpass)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  // As in imStencilFunc, the active two-sided record follows the plain call together with both
  // ordinary faces.
  for (StencilFaceState* f : {&fs(gc).stencilFront, &fs(gc).stencilBack, &twoSideActive(gc)}) {
    f->failOp = fail;
    f->depthFailOp = zfail;
    f->depthPassOp = zpass;
  }
  gcDirtyMark(gc->dirty.gl, 1, kStencilOpBits);
}

void imStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isStencilOp(fail) || !isStencilOp(zfail) || !isStencilOp(zpass)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  if (!isFace(face)) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Testing against the opposite face lets GL_FRONT_AND_BACK pass both conditions, so one call can
  // fill both records.
  if (face != GL_BACK) {
    fs(gc).stencilFront.failOp = fail;
    fs(gc).stencilFront.depthFailOp = zfail;
    fs(gc).stencilFront.depthPassOp = zpass;
  }
  if (face != GL_FRONT) {
    fs(gc).stencilBack.failOp = fail;
    fs(gc).stencilBack.depthFailOp = zfail;
    fs(gc).stencilBack.depthPassOp = zpass;
  }
  gcDirtyMark(gc->dirty.gl, 1, faceBits(face, kGcDirty1StencilFrontOp, kGcDirty1StencilBackOp));
}

void imStencilMask(GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  fs(gc).stencilFront.writeMask = fs(gc).stencilBack.writeMask = mask;
  // The write mask for the two-sided extension is stored per active face, so the inactive record
  // keeps its old mask.
  twoSideActive(gc).writeMask = mask;
  gcDirtyMark(gc->dirty.gl, 1, kStencilMaskBits);
}

void imStencilMaskSeparate(GLenum face, GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!isFace(face)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (face != GL_BACK) fs(gc).stencilFront.writeMask = mask;
  if (face != GL_FRONT) fs(gc).stencilBack.writeMask = mask;
  gcDirtyMark(gc->dirty.gl, 1, faceBits(face, kGcDirty1StencilFrontWriteMask, kGcDirty1StencilBackWriteMask));
}

void imActiveStencilFaceEXT(GLenum face) {
  GlContext* gc = enter();
  if (!gc) return;
  if (face != GL_FRONT && face != GL_BACK) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  // No dirty bit is marked: this choice only directs which two-sided record later plain stencil
  // calls write.
  fs(gc).activeStencilFace = face;
}

void imClearStencil(GLint s) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  fs(gc).clearStencil = s;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearStencil);
}

// --- depth, alpha, blend, logic op, clears, coverage ----------------------

void imDepthFunc(GLenum func) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isCompareFunc(func)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  gc->depthFunc = func;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1DepthFunc);
}

void imDepthMask(GLboolean flag) {
  GlContext* gc = enter();
  if (!gc) return;
  // Only a batch deferred by a display list is drawn here. The depth mask itself is changed in the
  // pending word and takes effect in gcCommitWriteMasks, so the wider gcFlushDeferred is not
  // called.
  if (gc->batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if (flag) gc->pendingFragmentEnables |= kGcFragDepthWriteMask;
  else gc->pendingFragmentEnables &= ~kGcFragDepthWriteMask;
  // Must follow the change to the pending word, because it compares or publishes what that word
  // now holds.
  gcSyncPendingFragmentEnables(gc);
}

void imClearDepth(GLdouble depth) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  // The value is clamped while still a double and is narrowed to float afterwards, so 1.5 is
  // stored as 1 and -0.5 as 0.
  gc->depthClear = clamp01(depth);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearDepth);
}

void imAlphaFunc(GLenum func, GLfloat ref) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isCompareFunc(func)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  fs(gc).alphaFunc = func;
  // The reference is kept as given, without clamping to [0, 1].
  fs(gc).alphaRef = ref;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1AlphaFunc);
}

void imBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  const float c[4] = {r, g, b, a};
  std::memcpy(fs(gc).blendColor, c, sizeof c);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendColor);
}

// The blend functions leave a colour-index context untouched.
void imBlendFunc(GLenum sfactor, GLenum dfactor) {
  GlContext* gc = enter();
  if (!gc || !gc->visual.rgbaMode) return;
  if (!isSrcFactor(sfactor) || !isDstFactor(dfactor)) return gcSetContextError(gc, GL_INVALID_ENUM);
  FragmentState& f = fs(gc);
  // Setting the factors already in force returns before the flush, so redundant calls leave the
  // pending batch whole. All four factors are compared because imBlendFuncSeparate may have made
  // colour and alpha differ.
  if (f.blendSrcRgb == sfactor && f.blendSrcAlpha == sfactor && f.blendDstRgb == dfactor && f.blendDstAlpha == dfactor)
    return;
  gcFlushDeferred(gc);
  f.blendSrcRgb = f.blendSrcAlpha = sfactor;
  f.blendDstRgb = f.blendDstAlpha = dfactor;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendFunc);
}

void imBlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
  GlContext* gc = enter();
  if (!gc || !gc->visual.rgbaMode) return;
  // All four factors are checked before any is stored, so a refused call changes nothing.
  if (!isSrcFactor(srcRgb) || !isSrcFactor(srcAlpha) || !isDstFactor(dstRgb) || !isDstFactor(dstAlpha))
    return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  FragmentState& f = fs(gc);
  f.blendSrcRgb = srcRgb;
  f.blendDstRgb = dstRgb;
  f.blendSrcAlpha = srcAlpha;
  f.blendDstAlpha = dstAlpha;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendFunc);
}

void imBlendEquation(GLenum mode) {
  GlContext* gc = enter();
  if (!gc || !gc->visual.rgbaMode) return;
  if (!isBlendEquation(mode)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  fs(gc).blendEquationRgb = fs(gc).blendEquationAlpha = mode;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendEquation);
}

void imBlendEquationSeparate(GLenum modeRgb, GLenum modeAlpha) {
  GlContext* gc = enter();
  if (!gc || !gc->visual.rgbaMode) return;
  if (!isBlendEquation(modeRgb) || !isBlendEquation(modeAlpha)) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  fs(gc).blendEquationRgb = modeRgb;
  fs(gc).blendEquationAlpha = modeAlpha;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1BlendEquation);
}

void imLogicOp(GLenum op) {
  GlContext* gc = enter();
  if (!gc) return;
  // The sixteen logic operations are contiguous from GL_CLEAR to GL_SET.
  if (op < GL_CLEAR || op > GL_SET) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  fs(gc).logicOp = op;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1LogicOp);
}

void imClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  const float c[4] = {r, g, b, a};
  std::memcpy(fs(gc).clearColor.f, c, sizeof c);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearColor);
}

void imClearColorIiEXT(GLint r, GLint g, GLint b, GLint a) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  const int32_t c[4] = {r, g, b, a};
  // Stores integer bits without conversion, where imClearColor stores floats in the f member. Both
  // mark the same dirty bit.
  std::memcpy(fs(gc).clearColor.i, c, sizeof c);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearColor);
}

// In a colour-index context the index also picks the clear colour from the
// window's palette. Only an index inside the visual's colour-index range is
// looked up; any other (negative, too large, not a number) leaves the clear
// colour alone.
void imClearIndex(GLfloat c) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  if (!gc->visual.rgbaMode) {
    const uint32_t bits = gc->visual.colorBits;
    // The limit is a double so that 32 bits can be expressed without an undefined shift. With
    // eight bits the limit is 256: 255.9 is looked up as entry 255, while 256 is skipped.
    const double limit = bits >= 32 ? 4294967296.0 : static_cast<double>(1u << bits);
    if (c >= 0.0f && static_cast<double>(c) < limit) {
      const int32_t index = static_cast<int32_t>(c);
      const uint32_t word = gc->services.getWindowData(static_cast<int32_t>(gc->visual.layerPlane),
                                                       gc->services.icdContext, index);
      // The palette word holds red in the low byte, then green, then blue: 0x0000FF80 gives red
      // 128/255, green 1 and blue 0. Alpha is set to 0. The nested call enters and flushes again
      // on its own.
      imClearColor(static_cast<float>(word & 0xFF) / 255.0f, static_cast<float>((word >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((word >> 16) & 0xFF) / 255.0f, 0.0f);
    }
  }
  // The index is stored as given, in RGBA contexts too, and shares its dirty bit with the clear
  // colour.
  fs(gc).clearIndex = c;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearColor);
}

void imClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  // Accumulation values are signed, so the clamp is to [-1, 1] and not to [0, 1].
  gc->accumClear[0] = clampSigned1(r);
  gc->accumClear[1] = clampSigned1(g);
  gc->accumClear[2] = clampSigned1(b);
  gc->accumClear[3] = clampSigned1(a);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ClearAccum);
}

void imSampleCoverage(GLfloat value, GLboolean invert) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  fs(gc).sampleCoverageValue = clamp01(value);
  // Any non-zero GLboolean is reduced to 1.
  fs(gc).sampleCoverageInvert = invert ? 1 : 0;
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3SampleCoverage);
}

// --- masks ----------------------------------------------------------------

void imColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  GlContext* gc = enter();
  if (!gc) return;
  if (gc->batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  // Only the pending word changes here. The per-buffer bytes in colorMasks and their dirty bit are
  // left to gcCommitWriteMasks, so several mask calls in a row cost one update.
  for (uint32_t i = 0; i < kGcDrawBuffers; ++i) setPendingMaskBits(gc, i, r, g, b, a);
  syncColorMaskFlag(gc);
}

void imColorMaski(GLuint buf, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  GlContext* gc = enter();
  if (!gc) return;
  if (gc->batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  // The modulo keeps the index, and with it the shift in setPendingMaskBits, within the draw
  // buffers the word covers.
  setPendingMaskBits(gc, buf % kGcDrawBuffers, r, g, b, a);
  syncColorMaskFlag(gc);
}

void imIndexMask(GLuint mask) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  // Unlike the colour masks, the index mask is written at once with a full flush. It shares the
  // dirty bit of the colour masks.
  gc->colorIndexWriteMask = mask;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ColorMasks);
}

// Turns the pending enables and colour masks into the state in force, marking dirty just what
// differs. imDepthMask and the colour mask calls rely on it, as they record requests without
// applying them.
void gcCommitWriteMasks(GlContext* gc) {
  const uint32_t pending = gc->pendingFragmentEnables;
  auto apply = [&](uint8_t& flag, uint32_t bit, int word, uint32_t dirtyBit) {
    const uint8_t v = (pending & bit) ? 1 : 0;
    // A flag that already has the requested value is left unmarked, so switching an enable off and
    // on between two commits causes no extra state update.
    if (flag == v) return;
    flag = v;
    gcDirtyMark(gc->dirty.gl, word, dirtyBit);
  };
  apply(gc->enables.polygonOffsetFill, kGcFragPolygonOffsetFill, 2, kGcDirty2PolygonOffsetFillEnable);
  apply(gc->enables.depthTest, kGcFragDepthTest, 1, kGcDirty1DepthTestEnable);
  apply(gc->enables.lineStippleActive, kGcFragLineStipple, 2, kGcDirty2LineStippleInForce);
  apply(gc->depthWriteMask, kGcFragDepthWriteMask, 1, kGcDirty1DepthMask);
  FragmentState& f = fs(gc);
  uint8_t masks[kGcDrawBuffers][4];
  // Unpacks the nibbles written by setPendingMaskBits, one byte per component. Bit 4 * i + c
  // belongs to component c of buffer i, so blue of buffer 1 is bit 6.
  for (uint32_t i = 0; i < kGcDrawBuffers; ++i)
    for (uint32_t c = 0; c < 4; ++c) masks[i][c] = (f.pendingColorMasks >> (4 * i + c)) & 1;
  if (std::memcmp(masks, f.colorMasks, sizeof masks) != 0) {
    std::memcpy(f.colorMasks, masks, sizeof masks);
    gcDirtyMark(gc->dirty.gl, 1, kGcDirty1ColorMasks);
  }
  // Applied is brought level with pending even when no byte changed, because syncColorMaskFlag
  // compares the two words to decide whether work is waiting.
  f.appliedColorMasks = f.pendingColorMasks;
  gc->appliedFragmentEnables = pending;
  // Both flags can be cleared only now that everything they announced has been applied.
  gc->batch.pendingStateFlags &= static_cast<uint16_t>(~(kGcPendingFragmentEnables | kGcPendingColorMasks));
}

// --- clamping and hints ----------------------------------------------------

void imClampColor(GLenum target, GLenum clamp) {
  GlContext* gc = enter();
  if (!gc) return;
  // Forward-compatible contexts refuse vertex and fragment clamping before the clamp value is
  // examined; read clamping stays available.
  if (gc->forwardCompatible && (target == GL_CLAMP_VERTEX_COLOR || target == GL_CLAMP_FRAGMENT_COLOR))
    return gcSetContextError(gc, GL_INVALID_OPERATION);
  uint32_t* slot = nullptr;
  uint32_t bit = 0;
  switch (target) {
    case GL_CLAMP_VERTEX_COLOR: slot = &fs(gc).vertexClamp; bit = kGcDirty1VertexColorClamp; break;
    case GL_CLAMP_FRAGMENT_COLOR: slot = &fs(gc).fragmentClamp; bit = kGcDirty1FragmentColorClamp; break;
    // The read clamp leaves bit at 0, so a change is stored without marking any dirty state.
    case GL_CLAMP_READ_COLOR: slot = &fs(gc).readClamp; break;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  if (clamp != GL_FALSE && clamp != GL_TRUE && clamp != GL_FIXED_ONLY) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Repeating the current value returns before the flush and so keeps the pending batch together.
  if (*slot == clamp) return;
  gcFlushDeferred(gc);
  *slot = clamp;
  if (bit) gcDirtyMark(gc->dirty.gl, 1, bit);
}

// Hints never flush: no batch is drawn before a hint changes.
void imHint(GLenum target, GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (mode != GL_DONT_CARE && mode != GL_FASTEST && mode != GL_NICEST) return gcSetContextError(gc, GL_INVALID_ENUM);
  int index;
  bool legacy = false;
  // Each target maps to a fixed slot of gc->hints. The legacy ones are refused in a
  // forward-compatible context after the switch, so an unknown target reports an invalid enum
  // first.
  switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT: index = 0; legacy = true; break;
    case GL_POINT_SMOOTH_HINT: index = 1; legacy = true; break;
    case GL_LINE_SMOOTH_HINT: index = 2; break;
    case GL_POLYGON_SMOOTH_HINT: index = 3; break;
    case GL_FOG_HINT: index = 4; legacy = true; break;
    case GL_GENERATE_MIPMAP_HINT: index = 5; legacy = true; break;
    case GL_TEXTURE_COMPRESSION_HINT: index = 6; break;
    case GL_FRAGMENT_SHADER_DERIVATIVE_HINT:
      // Nothing reads it: the chip has one way to take derivatives.
      gc->derivativeHint = mode;
      return;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  if (legacy && gc->forwardCompatible) return gcSetContextError(gc, GL_INVALID_OPERATION);
  gc->hints[index] = mode;
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Hints);
}

// --- buffer selection (window-system buffers) ------------------------------

// The vertex cache serves a back or auxiliary buffer of the window only:
// front-buffer drawing, application framebuffers and display lists (being
// compiled or executed) keep it out.
static void updateVertexCacheUse(GlContext* gc) {
  // Looks at draw buffer 0 alone, so callers must store the new selection before calling.
  const GLenum buffer = fs(gc).drawBuffers[0];
  const bool usable = buffer != GL_FRONT_LEFT && buffer != GL_FRONT_RIGHT && gc->drawFramebufferName == 0 &&
                      gc->readFramebufferName == 0 && gc->listMode == 0 && gc->listCallDepth == 0;
  // Even for a suitable buffer, the cache is used only if vertexCacheAllowed permits it.
  const uint8_t use = usable ? gc->batch.vertexCacheAllowed : 0;
  gc->batch.vertexCacheUse[0] = gc->batch.vertexCacheUse[1] = use;
}

void imDrawBuffer(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  // With an application framebuffer bound, the call becomes a one-entry glDrawBuffers, which
  // forwards it to the framebuffer object. The window's own selection is not touched.
  if (gc->drawFramebufferName != 0) {
    imDrawBuffers(1, &mode);
    return;
  }
  // Compares the argument as the application gave it, not the resolved buffer. On a mono visual
  // GL_BACK and GL_BACK_LEFT draw to the same place, yet switching between them goes through so
  // that the remembered mode is right.
  if (mode == gc->drawBuffer) return;
  gcFlushDeferred(gc);
  uint32_t error = 0;
  const GLenum effective = drawBufferFor(gc, mode, &error);
  // The error is tested before any store, so a refused mode keeps the previous selection.
  if (error) return gcSetContextError(gc, error);
  fs(gc).drawBuffers[0] = effective;
  for (int i = 1; i < kGcDrawBuffers; ++i) fs(gc).drawBuffers[i] = GL_NONE;
  gc->drawBuffer = mode;
  // The hook receives only the context, so the new buffers have to be stored before it runs.
  gc->hw.drawBuffer(gc);
  gcDirtyMark(gc->dirty.sw, 7, kGcSwDirty7DrawBuffer);
  updateVertexCacheUse(gc);
}

void imReadBuffer(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (gc->readFramebufferName != 0) {
    gcFramebufferReadBuffer(gc, mode);
    return;
  }
  if (mode == gc->readBuffer) return;
  gcFlushDeferred(gc);
  uint32_t error = 0;
  const GLenum effective = readBufferFor(gc, mode, &error);
  if (error) return gcSetContextError(gc, error);
  // The resolved buffer and the application's argument are kept apart: GL_FRONT is remembered as
  // GL_FRONT while the effective buffer is GL_FRONT_LEFT.
  fs(gc).effectiveReadBuffer = effective;
  gc->readBuffer = mode;
  gc->hw.readBuffer(gc);
  gcDirtyMark(gc->dirty.sw, 7, kGcSwDirty7ReadBuffer);
}

// glDrawBuffers also updates the remembered glDrawBuffer argument to its
// buffer 0, so that GL_DRAW_BUFFER and the no-op test of glDrawBuffer see
// the selection in force.
void imDrawBuffers(GLsizei n, const GLenum* bufs) {
  GlContext* gc = enter();
  if (!gc) return;
  if (n <= 0 || n > kGcDrawBuffers) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (gc->drawFramebufferName != 0) {
    gcFramebufferDrawBuffers(gc, n, bufs);
    return;
  }
  uint32_t named = 0;  // bit per FRONT_LEFT..BACK_RIGHT (0-3) and AUX0..AUX3 (4-7)
  // All entries are checked before the duplicate search, so an invalid later entry is reported
  // ahead of an earlier repetition. Nothing has been written at this point.
  for (GLsizei i = 0; i < n; ++i) {
    const uint32_t error = drawBuffersEntryError(gc, bufs[i]);
    if (error) return gcSetContextError(gc, error);
  }
  for (GLsizei i = 0; i < n; ++i) {
    const GLenum b = bufs[i];
    uint32_t bit = 0;
    // GL_BACK_LEFT sets bit 2 (value 4) and GL_AUX1 sets bit 5 (0x20). GL_NONE leaves bit at 0, so
    // it may appear any number of times, while a repeated real buffer meets its own bit and is
    // refused.
    if (b >= GL_FRONT_LEFT && b <= GL_BACK_RIGHT) bit = 1u << (b - GL_FRONT_LEFT);
    else if (b >= GL_AUX0 && b < GL_AUX0 + kAuxBufferCount) bit = 0x10u << (b - GL_AUX0);
    if (named & bit) return gcSetContextError(gc, GL_INVALID_OPERATION);
    named |= bit;
  }
  // The list is compared as if padded with GL_NONE up to the full count, the same form in which it
  // is stored below. An unchanged selection then avoids the flush and the framebuffer validation.
  bool same = true;
  for (int i = 0; i < kGcDrawBuffers; ++i)
    if (fs(gc).drawBuffers[i] != (i < n ? bufs[i] : static_cast<GLenum>(GL_NONE))) same = false;
  if (same) return;
  gcFlushDeferred(gc);
  for (int i = 0; i < kGcDrawBuffers; ++i) fs(gc).drawBuffers[i] = i < n ? bufs[i] : GL_NONE;
  gc->drawBuffer = bufs[0];
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.drawBufferChanged(gc);
  gcDirtyMark(gc->dirty.sw, 7, kGcSwDirty7DrawBuffer);
  updateVertexCacheUse(gc);
}

// --- initialisers -----------------------------------------------------------

namespace {

// The raster position of a new context: the origin, valid, distance 1, a
// white colour, black secondary colour and (0, 0, 0, 1) in every set; clip
// w and its reciprocal 1, the front slots in use.
void initRasterPosition(RasterPosition& r) {
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(r.clipPosition, origin, sizeof origin);
  std::memcpy(r.windowPosition, origin, sizeof origin);
  r.valid = 1;
  r.distance = 1.0f;
  for (float& c : r.color) c = 1.0f;
  std::memcpy(r.secondaryColor, origin, sizeof origin);
  r.colorIndex = 1.0f;
  for (float* t : r.texCoords) std::memcpy(t, origin, sizeof origin);
  r.clipW = 1.0f;
  // Copies the front colour, so it has to come after the loop that sets it to white.
  std::memcpy(r.backColor, r.color, sizeof r.color);
  std::memcpy(r.backSecondaryColor, origin, sizeof origin);
  // These slots point into the record itself. A plain copy of the record to another place would
  // leave them aimed at the original.
  r.colorSlot = r.color;
  r.secondaryColorSlot = r.secondaryColor;
  r.pointSize = 1.0f;
  r.flags = 0;
}

}  // namespace

int32_t gcInitStencilState(GlContext* gc) {
  FragmentState& f = fs(gc);
  // In order: function, reference, value mask, the three operations and the write mask. The test
  // passes everywhere and nothing is modified.
  const StencilFaceState initial = {GL_ALWAYS, 0, 0xFFFFFFFFu, GL_KEEP, GL_KEEP, GL_KEEP, 0xFFFFFFFFu};
  f.stencilFront = f.stencilBack = initial;
  // The effective pair starts equal to the face records, so it holds valid values before any
  // stencil call.
  f.effectiveStencil[0] = f.effectiveStencil[1] = initial;
  f.twoSideFront = f.twoSideBack = initial;
  f.clearStencil = 0;
  f.activeStencilFace = GL_FRONT;
  return 1;
}

int32_t gcInitFragmentState(GlContext* gc) {
  FragmentState& f = fs(gc);
  f.blendEquationRgb = f.blendEquationAlpha = GL_FUNC_ADD;
  f.fragmentClamp = f.readClamp = GL_FIXED_ONLY;
  f.vertexClamp = GL_TRUE;
  f.alphaFunc = GL_ALWAYS;
  f.alphaRef = 0.0f;
  f.blendSrcRgb = f.blendSrcAlpha = GL_ONE;
  f.blendDstRgb = f.blendDstAlpha = GL_ZERO;
  std::memset(f.blendColor, 0, sizeof f.blendColor);
  f.logicOp = GL_COPY;
  std::memset(&f.clearColor, 0, sizeof f.clearColor);
  // Sets each mask byte to 1, which agrees with the all-ones words on the next line. A first
  // commit without mask calls then finds no difference and marks nothing.
  std::memset(f.colorMasks, 1, sizeof f.colorMasks);
  f.pendingColorMasks = f.appliedColorMasks = 0xFFFFFFFFu;
  f.sampleCoverageValue = 1.0f;
  f.sampleCoverageInvert = 0;
  // The default is chosen from what the visual has, so neither lookup below can fail and error
  // needs no test.
  const GLenum buffer = gc->visual.doubleBuffer ? GL_BACK : GL_FRONT;
  uint32_t error = 0;
  f.drawBuffers[0] = drawBufferFor(gc, buffer, &error);
  for (int i = 1; i < kGcDrawBuffers; ++i) f.drawBuffers[i] = GL_NONE;
  f.effectiveReadBuffer = readBufferFor(gc, buffer, &error);
  gc->drawBuffer = gc->readBuffer = buffer;
  if (gc->visual.doubleBuffer) gc->flags &= ~kGcFlagSingleBuffered;
  else gc->flags |= kGcFlagSingleBuffered;
  // Depends on drawBuffers[0] set above, and on the framebuffer names, list state and
  // vertexCacheAllowed already holding their starting values.
  updateVertexCacheUse(gc);
  initRasterPosition(gc->rasterPos);
  if (!gc->visual.rgbaMode) {
    const uint32_t bits = gc->visual.colorBits;
    // All index planes start writable: eight bits give 0xFF. The 32-bit case is separate because a
    // shift by 32 is undefined.
    gc->colorIndexWriteMask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  }
  return 1;
}

}  // namespace zticd
