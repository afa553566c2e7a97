// The execute functions by opcode. The per-vertex commands go through the
// dispatch table in force, so that a replayed vertex takes the path an
// application call would take at that moment; every other command calls its
// immediate implementation directly with the payload's fields.
#include "dlist/dl_execute.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_param_counts.h"
#include "dlist/dl_playback.h"
#include "dlist/dl_save_images.h"
#include "dlist/dl_save_later.h"
#include "dlist/dl_save_maps.h"
#include "dlist/dl_save_textures.h"
#include "dlist/dl_vertex_batches.h"
#include "glcore/evaluators.h"

namespace zticd {

namespace {

// Payload fields: 32-bit word i, as unsigned, signed or float; a double at a
// byte offset (payloads are only 4-byte aligned in the block); byte i.
inline uint32_t w(const uint8_t* p, int i) {
  // Copying the bytes avoids any assumption about the type or alignment of the block; the same
  // holds for the float and double readers.
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
// Reinterprets the same 32 bits, so a stored 0xFFFFFFFF reads as -1. Used for coordinates, counts,
// reference values and uniform locations.
inline int32_t s(const uint8_t* p, int i) { return static_cast<int32_t>(w(p, i)); }
inline float f(const uint8_t* p, int i) {
  float v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
// Takes a byte offset where w, s and f take a word index: d(p, 8) starts at the same place as w(p,
// 2).
inline double d(const uint8_t* p, int byteOffset) {
  double v;
  std::memcpy(&v, p + byteOffset, 8);
  return v;
}
// Points into the list block without copying, which 4-byte alignment allows for floats and
// integers but not for doubles. The pointer is good only as long as the block is.
inline const GLfloat* fv(const uint8_t* p, int i = 0) { return reinterpret_cast<const GLfloat*>(p + 4 * i); }
inline const GLint* iv(const uint8_t* p, int i = 0) { return reinterpret_cast<const GLint*>(p + 4 * i); }
// The index counts bytes, so b(p, 4) is the first byte of word 1.
inline GLboolean b(const uint8_t* p, int i) { return p[i]; }

// n doubles copied out of the payload, aligned for the immediate function.
template <int N>
struct Doubles {
  GLdouble v[N];
  // Reads 8 * N bytes, so the payload must hold at least N doubles from p on.
  explicit Doubles(const uint8_t* p) { std::memcpy(v, p, sizeof v); }
};

// The slot of the dispatch table in force; never the compile copy.
template <typename Fn>
inline Fn* inForce(int slot) {
  GlContext* gc = gcCurrent();
  // Looked up afresh on each call, because a replayed command may change the table in force for
  // the next one. With no current table set, the slots of kDispatchA serve.
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->dispatch[kDispatchA].slots;
  // The cast is unchecked: Fn and slot must name the same entry point, or the call is made with
  // the wrong signature.
  return reinterpret_cast<Fn*>(table[slot]);
}

// ---- error nodes ----

const uint8_t* exInvalidValue(const uint8_t* p) { return gcSetContextError(gcCurrent(), GL_INVALID_VALUE), p; }
// An error node raises its error when the list runs. It carries no payload, so p is returned
// unchanged and the next node starts right there.
const uint8_t* exInvalidEnum(const uint8_t* p) { return gcSetContextError(gcCurrent(), GL_INVALID_ENUM), p; }
const uint8_t* exInvalidOperation(const uint8_t* p) { return gcSetContextError(gcCurrent(), GL_INVALID_OPERATION), p; }
const uint8_t* exTableTooLarge(const uint8_t* p) { return gcSetContextError(gcCurrent(), GL_TABLE_TOO_LARGE), p; }

// ---- through the dispatch table in force ----

const uint8_t* exBegin(const uint8_t* p) { return inForce<GlFnBegin>(kGlSlotBegin)(w(p, 0)), p + 4; }
// The pattern used from here on: the comma operator makes the call first, then yields the address
// behind the payload. That size must equal what the save function wrote, here three floats or 12
// bytes; a wrong size would make playback read the next node from the wrong place.
const uint8_t* exColor3fv(const uint8_t* p) { return inForce<GlFnColor3fv>(kGlSlotColor3fv)(fv(p)), p + 12; }
const uint8_t* exColor4fv(const uint8_t* p) { return inForce<GlFnColor4fv>(kGlSlotColor4fv)(fv(p)), p + 16; }
// The four colour bytes fill one word and are passed on in place, so the payload is 4 bytes and
// not 16.
const uint8_t* exColor4ubv(const uint8_t* p) { return inForce<GlFnColor4ubv>(kGlSlotColor4ubv)(p), p + 4; }
// The flag is one byte, but it takes a whole word so that the next node stays 4-byte aligned.
const uint8_t* exEdgeFlag(const uint8_t* p) { return inForce<GlFnEdgeFlag>(kGlSlotEdgeFlag)(b(p, 0)), p + 4; }
// No payload, hence no advance.
const uint8_t* exEnd(const uint8_t* p) { return inForce<GlFnEnd>(kGlSlotEnd)(), p; }
const uint8_t* exNormal3fv(const uint8_t* p) { return inForce<GlFnNormal3fv>(kGlSlotNormal3fv)(fv(p)), p + 12; }
const uint8_t* exTexCoord2fv(const uint8_t* p) { return inForce<GlFnTexCoord2fv>(kGlSlotTexCoord2fv)(fv(p)), p + 8; }
const uint8_t* exTexCoord3fv(const uint8_t* p) { return inForce<GlFnTexCoord3fv>(kGlSlotTexCoord3fv)(fv(p)), p + 12; }
const uint8_t* exTexCoord4fv(const uint8_t* p) { return inForce<GlFnTexCoord4fv>(kGlSlotTexCoord4fv)(fv(p)), p + 16; }
const uint8_t* exVertex2fv(const uint8_t* p) { return inForce<GlFnVertex2fv>(kGlSlotVertex2fv)(fv(p)), p + 8; }
const uint8_t* exVertex3fv(const uint8_t* p) { return inForce<GlFnVertex3fv>(kGlSlotVertex3fv)(fv(p)), p + 12; }
const uint8_t* exVertex4fv(const uint8_t* p) { return inForce<GlFnVertex4fv>(kGlSlotVertex4fv)(fv(p)), p + 16; }
const uint8_t* exMultiTexCoord2fv(const uint8_t* p) {
  // Word 0 is the texture unit enum and the coordinates start at word 1: 4 + 2 * 4 = 12 bytes.
  return inForce<GlFnMultiTexCoord2fv>(kGlSlotMultiTexCoord2fv)(w(p, 0), fv(p, 1)), p + 12;
}
const uint8_t* exMultiTexCoord3fv(const uint8_t* p) {
  return inForce<GlFnMultiTexCoord3fv>(kGlSlotMultiTexCoord3fv)(w(p, 0), fv(p, 1)), p + 16;
}
const uint8_t* exMultiTexCoord4fv(const uint8_t* p) {
  return inForce<GlFnMultiTexCoord4fv>(kGlSlotMultiTexCoord4fv)(w(p, 0), fv(p, 1)), p + 20;
}
const uint8_t* exFogCoordf(const uint8_t* p) { return inForce<GlFnFogCoordf>(kGlSlotFogCoordf)(f(p, 0)), p + 4; }
const uint8_t* exSecondaryColor3fv(const uint8_t* p) {
  return inForce<GlFnSecondaryColor3fv>(kGlSlotSecondaryColor3fv)(fv(p)), p + 12;
}
const uint8_t* exVertexAttrib4fv(const uint8_t* p) {
  // One opcode serves float and integer attributes. A mark in the index word tells them apart and
  // has to be masked off before the index is passed on; the four values behind it are then read as
  // integers. Both forms are 20 bytes long.
  if (dlIsIntegerAttrib(w(p, 0)))
    return inForce<GlFnVertexAttribI4iv>(kGlSlotVertexAttribI4iv)(w(p, 0) & ~kDlIntegerAttribMark, iv(p, 1)), p + 20;
  return inForce<GlFnVertexAttrib4fv>(kGlSlotVertexAttrib4fv)(w(p, 0), fv(p, 1)), p + 20;
}

// ---- inline ----

const uint8_t* exListBase(const uint8_t* p) {
  // Sets the base directly, so the check for an open glBegin has to be made here. The payload is
  // skipped in either case, as playback goes on after an error.
  GlContext* gc = gcCurrent();
  if (gc->batch.DeferredMode == kDeferredInBegin)
    gcSetContextError(gc, GL_INVALID_OPERATION);
  else
    gc->dl.listBase = s(p, 0);
  return p + 4;
}
const uint8_t* exMapGrid1d(const uint8_t* p) {
  MapGridAxis& g = gcCurrent()->evaluators.grid1;
  // The two doubles come first, at bytes 0 and 8, and the count sits in word 4, at byte 16. That
  // makes 20 bytes, and the node advances by 24. The grid is written straight into the evaluator
  // state, with the limits narrowed to float and no check of the count at this point.
  g.n = s(p, 4);
  g.a = static_cast<float>(d(p, 0));
  g.b = static_cast<float>(d(p, 8));
  return p + 24;
}
// Index nodes replay as nothing, whatever the form.
const uint8_t* exIndexf(const uint8_t* p) { return p + 4; }

// ---- immediate implementations ----

const uint8_t* exRasterPos2fv(const uint8_t* p) { return imRasterPos2fv(fv(p)), p + 8; }
// From here on the immediate functions are called by name and not through a table, so a command
// replayed while another list is being compiled takes effect and is not recorded into that list.
const uint8_t* exRasterPos3fv(const uint8_t* p) { return imRasterPos3fv(fv(p)), p + 12; }
const uint8_t* exRasterPos4fv(const uint8_t* p) { return imRasterPos4fv(fv(p)), p + 16; }
// The scalar forms unpack their words into arguments; the float reads must match what was stored,
// since the payload carries no type information.
const uint8_t* exRectf(const uint8_t* p) { return imRectf(f(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exClipPlane(const uint8_t* p) {
  // The equation is stored first and the plane enum after it, in word 8 (byte 32). The 36 bytes
  // used are followed by 4 of padding, which gives 40. The copy is needed because imClipPlane
  // takes a pointer to doubles.
  const Doubles<4> eq(p);
  return imClipPlane(w(p, 8), eq.v), p + 40;
}
const uint8_t* exColorMaterial(const uint8_t* p) { return imColorMaterial(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exCullFace(const uint8_t* p) { return imCullFace(w(p, 0)), p + 4; }
const uint8_t* exFrontFace(const uint8_t* p) { return imFrontFace(w(p, 0)), p + 4; }
const uint8_t* exHint(const uint8_t* p) { return imHint(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exLineStipple(const uint8_t* p) {
  // The factor is signed; the pattern takes the low 16 bits of its own word, and the upper half is
  // dropped.
  return imLineStipple(s(p, 0), static_cast<GLushort>(w(p, 1) & 0xFFFF)), p + 8;
}
const uint8_t* exLineWidth(const uint8_t* p) { return imLineWidth(f(p, 0)), p + 4; }
const uint8_t* exPointSize(const uint8_t* p) { return imPointSize(f(p, 0)), p + 4; }
const uint8_t* exPolygonMode(const uint8_t* p) { return imPolygonMode(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exScissor(const uint8_t* p) { return imScissor(s(p, 0), s(p, 1), s(p, 2), s(p, 3)), p + 16; }
const uint8_t* exShadeModel(const uint8_t* p) { return imShadeModel(w(p, 0)), p + 4; }
// Name stack commands without arguments return p itself, like the matrix and attribute pops
// further down.
const uint8_t* exInitNames(const uint8_t* p) { return imInitNames(), p; }
const uint8_t* exLoadName(const uint8_t* p) { return imLoadName(w(p, 0)), p + 4; }
const uint8_t* exPassThrough(const uint8_t* p) { return imPassThrough(f(p, 0)), p + 4; }
const uint8_t* exPopName(const uint8_t* p) { return imPopName(), p; }
const uint8_t* exPushName(const uint8_t* p) { return imPushName(w(p, 0)), p + 4; }
const uint8_t* exDrawBuffer(const uint8_t* p) { return imDrawBuffer(w(p, 0)), p + 4; }
const uint8_t* exClear(const uint8_t* p) { return imClear(w(p, 0)), p + 4; }
const uint8_t* exClearAccum(const uint8_t* p) { return imClearAccum(f(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exClearIndex(const uint8_t* p) { return imClearIndex(f(p, 0)), p + 4; }
const uint8_t* exClearColor(const uint8_t* p) { return imClearColor(f(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exClearStencil(const uint8_t* p) { return imClearStencil(s(p, 0)), p + 4; }
// The depth is kept as a full double, so the payload is 8 bytes, where the other single-value
// clears use 4.
const uint8_t* exClearDepth(const uint8_t* p) { return imClearDepth(d(p, 0)), p + 8; }
const uint8_t* exStencilMask(const uint8_t* p) { return imStencilMask(w(p, 0)), p + 4; }
// The four flags are the four bytes of a single word, in the order red, green, blue, alpha.
const uint8_t* exColorMask(const uint8_t* p) { return imColorMask(b(p, 0), b(p, 1), b(p, 2), b(p, 3)), p + 4; }
// One flag byte in a padded word, as in exEdgeFlag.
const uint8_t* exDepthMask(const uint8_t* p) { return imDepthMask(b(p, 0)), p + 4; }
const uint8_t* exIndexMask(const uint8_t* p) { return imIndexMask(w(p, 0)), p + 4; }
const uint8_t* exAccum(const uint8_t* p) { return imAccum(w(p, 0), f(p, 1)), p + 8; }
const uint8_t* exDisable(const uint8_t* p) { return imDisable(w(p, 0)), p + 4; }
const uint8_t* exEnable(const uint8_t* p) { return imEnable(w(p, 0)), p + 4; }
const uint8_t* exPopAttrib(const uint8_t* p) { return imPopAttrib(), p; }
const uint8_t* exPushAttrib(const uint8_t* p) { return imPushAttrib(w(p, 0)), p + 4; }
const uint8_t* exMapGrid1f(const uint8_t* p) { return imMapGrid1f(s(p, 0), f(p, 1), f(p, 2)), p + 12; }
const uint8_t* exMapGrid2d(const uint8_t* p) {
  // The doubles lie in front at bytes 0, 8, 16 and 24, the two counts behind them in words 8 and
  // 9, so the order of the arguments differs from that of the payload. Total: 4 * 8 + 2 * 4 = 40
  // bytes.
  return imMapGrid2d(s(p, 8), d(p, 0), d(p, 8), s(p, 9), d(p, 16), d(p, 24)), p + 40;
}
const uint8_t* exMapGrid2f(const uint8_t* p) {
  // With floats the payload keeps the order of the arguments: count and two limits for u, then the
  // same for v, six words in all.
  return imMapGrid2f(s(p, 0), f(p, 1), f(p, 2), s(p, 3), f(p, 4), f(p, 5)), p + 24;
}
// The double is narrowed to float, so both forms of the command end in the same evaluator call,
// but the advance still has to be the 8 bytes of the stored double.
const uint8_t* exEvalCoord1d(const uint8_t* p) { return gcEvalCoord1(gcCurrent(), static_cast<float>(d(p, 0))), p + 8; }
const uint8_t* exEvalCoord1f(const uint8_t* p) { return gcEvalCoord1(gcCurrent(), f(p, 0)), p + 4; }
const uint8_t* exEvalCoord2d(const uint8_t* p) {
  // Both coordinates are narrowed as in the one-dimensional form; the second double starts at byte
  // 8, not at word 1.
  return gcEvalCoord2(gcCurrent(), static_cast<float>(d(p, 0)), static_cast<float>(d(p, 8)), nullptr), p + 16;
}
const uint8_t* exEvalCoord2f(const uint8_t* p) { return gcEvalCoord2(gcCurrent(), f(p, 0), f(p, 1), nullptr), p + 8; }
const uint8_t* exEvalMesh1(const uint8_t* p) { return imEvalMesh1(w(p, 0), s(p, 1), s(p, 2)), p + 12; }
const uint8_t* exEvalPoint1(const uint8_t* p) { return imEvalPoint1(s(p, 0)), p + 4; }
// The mode is followed by four signed grid limits, which may be negative: i1, i2, j1, j2.
const uint8_t* exEvalMesh2(const uint8_t* p) { return imEvalMesh2(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4)), p + 20; }
const uint8_t* exEvalPoint2(const uint8_t* p) { return imEvalPoint2(s(p, 0), s(p, 1)), p + 8; }
const uint8_t* exAlphaFunc(const uint8_t* p) { return imAlphaFunc(w(p, 0), f(p, 1)), p + 8; }
const uint8_t* exBlendFunc(const uint8_t* p) { return imBlendFunc(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exLogicOp(const uint8_t* p) { return imLogicOp(w(p, 0)), p + 4; }
// The reference value is signed while the function and the mask are unsigned, hence the mix of
// readers.
const uint8_t* exStencilFunc(const uint8_t* p) { return imStencilFunc(w(p, 0), s(p, 1), w(p, 2)), p + 12; }
const uint8_t* exStencilOp(const uint8_t* p) { return imStencilOp(w(p, 0), w(p, 1), w(p, 2)), p + 12; }
const uint8_t* exDepthFunc(const uint8_t* p) { return imDepthFunc(w(p, 0)), p + 4; }
const uint8_t* exPixelZoom(const uint8_t* p) { return imPixelZoom(f(p, 0), f(p, 1)), p + 8; }
const uint8_t* exPixelTransferf(const uint8_t* p) { return imPixelTransferf(w(p, 0), f(p, 1)), p + 8; }
const uint8_t* exPixelTransferi(const uint8_t* p) {
  // The integer form goes through the float function. A float holds whole numbers exactly up to
  // 16777216, so 16777217 would arrive as 16777216.
  return imPixelTransferf(w(p, 0), static_cast<GLfloat>(s(p, 1))), p + 8;
}
const uint8_t* exReadBuffer(const uint8_t* p) { return imReadBuffer(w(p, 0)), p + 4; }
// Position and size are signed words; the buffer type follows in word 4.
const uint8_t* exCopyPixels(const uint8_t* p) { return imCopyPixels(s(p, 0), s(p, 1), s(p, 2), s(p, 3), w(p, 4)), p + 20; }
const uint8_t* exDepthRange(const uint8_t* p) { return imDepthRange(d(p, 0), d(p, 8)), p + 16; }
const uint8_t* exFrustum(const uint8_t* p) {
  // Six doubles at steps of 8 bytes, in argument order: left, right, bottom, top, near, far.
  return imFrustum(d(p, 0), d(p, 8), d(p, 16), d(p, 24), d(p, 32), d(p, 40)), p + 48;
}
const uint8_t* exLoadIdentity(const uint8_t* p) { return imLoadIdentity(), p; }
// Sixteen floats can be used in place, since a float needs no more than the 4-byte alignment of
// the block.
const uint8_t* exLoadMatrixf(const uint8_t* p) { return imLoadMatrixf(fv(p)), p + 64; }
const uint8_t* exLoadMatrixd(const uint8_t* p) {
  // The matrix is copied out first, because the block does not guarantee the 8-byte alignment a
  // pointer to doubles may need. The advance is 16 * 8 = 128 bytes.
  const Doubles<16> m(p);
  return imLoadMatrixd(m.v), p + 128;
}
const uint8_t* exMatrixMode(const uint8_t* p) { return imMatrixMode(w(p, 0)), p + 4; }
const uint8_t* exMultMatrixf(const uint8_t* p) { return imMultMatrixf(fv(p)), p + 64; }
const uint8_t* exMultMatrixd(const uint8_t* p) {
  const Doubles<16> m(p);
  return imMultMatrixd(m.v), p + 128;
}
const uint8_t* exOrtho(const uint8_t* p) {
  return imOrtho(d(p, 0), d(p, 8), d(p, 16), d(p, 24), d(p, 32), d(p, 40)), p + 48;
}
const uint8_t* exPopMatrix(const uint8_t* p) { return imPopMatrix(), p; }
const uint8_t* exPushMatrix(const uint8_t* p) { return imPushMatrix(), p; }
// The angle comes first, at byte 0, and the axis at bytes 8, 16 and 24; the float form has the
// same order in four words.
const uint8_t* exRotated(const uint8_t* p) { return imRotated(d(p, 0), d(p, 8), d(p, 16), d(p, 24)), p + 32; }
const uint8_t* exRotatef(const uint8_t* p) { return imRotatef(f(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exScaled(const uint8_t* p) { return imScaled(d(p, 0), d(p, 8), d(p, 16)), p + 24; }
const uint8_t* exScalef(const uint8_t* p) { return imScalef(f(p, 0), f(p, 1), f(p, 2)), p + 12; }
const uint8_t* exTranslated(const uint8_t* p) { return imTranslated(d(p, 0), d(p, 8), d(p, 16)), p + 24; }
const uint8_t* exTranslatef(const uint8_t* p) { return imTranslatef(f(p, 0), f(p, 1), f(p, 2)), p + 12; }
const uint8_t* exViewport(const uint8_t* p) { return imViewport(s(p, 0), s(p, 1), s(p, 2), s(p, 3)), p + 16; }
const uint8_t* exBindTexture(const uint8_t* p) { return imBindTexture(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exPolygonOffset(const uint8_t* p) { return imPolygonOffset(f(p, 0), f(p, 1)), p + 8; }
const uint8_t* exBlendColor(const uint8_t* p) { return imBlendColor(f(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exBlendEquation(const uint8_t* p) { return imBlendEquation(w(p, 0)), p + 4; }
const uint8_t* exActiveTexture(const uint8_t* p) { return imActiveTexture(w(p, 0)), p + 4; }
const uint8_t* exLoadTransposeMatrixf(const uint8_t* p) { return imLoadTransposeMatrixf(fv(p)), p + 64; }
const uint8_t* exLoadTransposeMatrixd(const uint8_t* p) {
  // Transposed matrices are stored as the application gave them, and the transposing is left to
  // the immediate function; the layout is that of exLoadMatrixd.
  const Doubles<16> m(p);
  return imLoadTransposeMatrixd(m.v), p + 128;
}
const uint8_t* exMultTransposeMatrixf(const uint8_t* p) { return imMultTransposeMatrixf(fv(p)), p + 64; }
const uint8_t* exMultTransposeMatrixd(const uint8_t* p) {
  const Doubles<16> m(p);
  return imMultTransposeMatrixd(m.v), p + 128;
}
// The invert flag is byte 4, the first byte of word 1; the rest of that word is padding.
const uint8_t* exSampleCoverage(const uint8_t* p) { return imSampleCoverage(f(p, 0), b(p, 4)), p + 8; }
const uint8_t* exBlendFuncSeparate(const uint8_t* p) {
  return imBlendFuncSeparate(w(p, 0), w(p, 1), w(p, 2), w(p, 3)), p + 16;
}
const uint8_t* exWindowPos2fv(const uint8_t* p) { return imWindowPos2fv(fv(p)), p + 8; }
const uint8_t* exWindowPos3fv(const uint8_t* p) { return imWindowPos3fv(fv(p)), p + 12; }
const uint8_t* exBeginQuery(const uint8_t* p) { return imBeginQuery(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exEndQuery(const uint8_t* p) { return imEndQuery(w(p, 0)), p + 4; }
const uint8_t* exBlendEquationSeparate(const uint8_t* p) { return imBlendEquationSeparate(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exStencilOpSeparate(const uint8_t* p) {
  return imStencilOpSeparate(w(p, 0), w(p, 1), w(p, 2), w(p, 3)), p + 16;
}
const uint8_t* exStencilFuncSeparate(const uint8_t* p) {
  // Only the reference value in word 2 is read as signed; face, function and mask are unsigned.
  return imStencilFuncSeparate(w(p, 0), w(p, 1), s(p, 2), w(p, 3)), p + 16;
}
const uint8_t* exStencilMaskSeparate(const uint8_t* p) { return imStencilMaskSeparate(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exUseProgram(const uint8_t* p) { return imUseProgram(w(p, 0)), p + 4; }
const uint8_t* exColorMaski(const uint8_t* p) {
  // The draw buffer index is word 0 and the four flags are bytes 4 to 7, so the node takes 8
  // bytes.
  return imColorMaski(w(p, 0), b(p, 4), b(p, 5), b(p, 6), b(p, 7)), p + 8;
}
const uint8_t* exEnablei(const uint8_t* p) { return imEnablei(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exDisablei(const uint8_t* p) { return imDisablei(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exBeginTransformFeedback(const uint8_t* p) { return imBeginTransformFeedback(w(p, 0)), p + 4; }
// The command has no arguments, yet its node carries one word, which is skipped unread. Returning
// p here, as exEnd does, would make playback take that word for the next node.
const uint8_t* exEndTransformFeedback(const uint8_t* p) { return imEndTransformFeedback(), p + 4; }
const uint8_t* exClampColor(const uint8_t* p) { return imClampColor(w(p, 0), w(p, 1)), p + 8; }
const uint8_t* exBeginConditionalRender(const uint8_t* p) { return imBeginConditionalRender(w(p, 0), w(p, 1)), p + 8; }
// Skips one unread payload word, for the same reason as exEndTransformFeedback.
const uint8_t* exEndConditionalRender(const uint8_t* p) { return imEndConditionalRender(), p + 4; }
// The three vector forms share one immediate function and one entry.
const uint8_t* exClearBufferiv(const uint8_t* p) { return imClearBufferiv(w(p, 0), s(p, 1), iv(p, 2)), p + 24; }
// The depth is a float in word 2 and the stencil value a signed integer in word 3, so neither can
// be read with the other's reader.
const uint8_t* exClearBufferfi(const uint8_t* p) { return imClearBufferfi(w(p, 0), s(p, 1), f(p, 2), s(p, 3)), p + 16; }
const uint8_t* exBindProgramARB(const uint8_t* p) { return imBindProgramARB(w(p, 0), w(p, 1)), p + 8; }
// Program environment and local parameters: target, index, four doubles or
// four floats.
template <void (*Set)(GLenum, GLuint, GLdouble, GLdouble, GLdouble, GLdouble)>
const uint8_t* exProgramParameter4d(const uint8_t* p) {
  // Target and index fill the first 8 bytes, so the doubles start at byte 8 and end at byte 40.
  // Set is a template argument, which gives each setter its own function for the table with no
  // extra data in the node.
  return Set(w(p, 0), w(p, 1), d(p, 8), d(p, 16), d(p, 24), d(p, 32)), p + 40;
}
template <void (*Set)(GLenum, GLuint, const GLdouble*)>
const uint8_t* exProgramParameter4dv(const uint8_t* p) {
  // The vector form has the same layout as the scalar one, but needs an aligned copy, as Set takes
  // a pointer.
  const Doubles<4> v(p + 8);
  return Set(w(p, 0), w(p, 1), v.v), p + 40;
}
template <void (*Set)(GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat)>
const uint8_t* exProgramParameter4f(const uint8_t* p) {
  // Two words and four floats: 8 + 16 = 24 bytes, with the values in words 2 to 5.
  return Set(w(p, 0), w(p, 1), f(p, 2), f(p, 3), f(p, 4), f(p, 5)), p + 24;
}
template <void (*Set)(GLenum, GLuint, const GLfloat*)>
const uint8_t* exProgramParameter4fv(const uint8_t* p) {
  // Floats are passed in place, so no copy is made here, unlike in the double form.
  return Set(w(p, 0), w(p, 1), fv(p, 2)), p + 24;
}
const uint8_t* exDrawElementArrayATI(const uint8_t* p) { return imDrawElementArrayATI(w(p, 0), s(p, 1)), p + 8; }
const uint8_t* exDrawRangeElementArrayATI(const uint8_t* p) {
  // Mode, start and end are unsigned and the count is signed, four words in all.
  return imDrawRangeElementArrayATI(w(p, 0), w(p, 1), w(p, 2), s(p, 3)), p + 16;
}
const uint8_t* exActiveStencilFaceEXT(const uint8_t* p) { return imActiveStencilFaceEXT(w(p, 0)), p + 4; }
const uint8_t* exReadBufferRegion(const uint8_t* p) {
  return imReadBufferRegion(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4)), p + 20;
}
const uint8_t* exDrawBufferRegion(const uint8_t* p) {
  // Seven words: the region handle, then six signed values for position, size and source.
  return imDrawBufferRegion(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6)), p + 28;
}
const uint8_t* exDepthBoundsEXT(const uint8_t* p) { return imDepthBoundsEXT(d(p, 0), d(p, 8)), p + 16; }
const uint8_t* exFramebufferTextureLayer(const uint8_t* p) {
  return imFramebufferTextureLayer(w(p, 0), w(p, 1), w(p, 2), s(p, 3), s(p, 4)), p + 20;
}
// Replayed as an ordinary query on GL_SAMPLES_PASSED. The query name is in word 1; word 0 is not
// read but still counts in the 8 bytes to skip.
const uint8_t* exOcclusionQueryBegin(const uint8_t* p) { return imBeginQuery(GL_SAMPLES_PASSED, w(p, 1)), p + 8; }
// Skips one payload word that the command does not use.
const uint8_t* exOcclusionQueryEnd(const uint8_t* p) { return imEndQueryNV(), p + 4; }
// Opcodes 254 and 255 both lead here. The four words are passed on bit for bit as signed integers,
// with no conversion.
const uint8_t* exClearColorIiEXT(const uint8_t* p) { return imClearColorIiEXT(s(p, 0), s(p, 1), s(p, 2), s(p, 3)), p + 16; }
const uint8_t* exFramebufferTextureARB(const uint8_t* p) {
  return imFramebufferTextureARB(w(p, 0), w(p, 1), w(p, 2), s(p, 3)), p + 16;
}
const uint8_t* exFramebufferTextureFaceARB(const uint8_t* p) {
  // Level is signed and the face is an enum in word 4, which makes this node one word longer than
  // the one without a face.
  return imFramebufferTextureFaceARB(w(p, 0), w(p, 1), w(p, 2), s(p, 3), w(p, 4)), p + 20;
}
const uint8_t* exProgramEnvParameters4fvEXT(const uint8_t* p) {
  // The size depends on the count in word 2: three words, then 16 bytes for each vector, so a
  // count of 3 gives 12 + 48 = 60 bytes. The count must match the number of vectors stored, or the
  // next node is missed.
  return imProgramEnvParameters4fvEXT(w(p, 0), w(p, 1), s(p, 2), fv(p, 3)), p + 12 + 16 * w(p, 2);
}
const uint8_t* exProgramLocalParameters4fvEXT(const uint8_t* p) {
  // Same layout and size rule as for the environment parameters above.
  return imProgramLocalParameters4fvEXT(w(p, 0), w(p, 1), s(p, 2), fv(p, 3)), p + 12 + 16 * w(p, 2);
}
const uint8_t* exStencilFuncSeparateATI(const uint8_t* p) {
  return imStencilFuncSeparateATI(w(p, 0), w(p, 1), s(p, 2), w(p, 3)), p + 16;
}
const uint8_t* exUniformBlockBinding(const uint8_t* p) { return imUniformBlockBinding(w(p, 0), w(p, 1), w(p, 2)), p + 12; }

// Parameter lists, sized by the count of their pname: pname and values, or
// light, face, target or coordinate, pname and values.
template <DlParamCommand C, typename T, void (*Set)(GLenum, const T*)>
const uint8_t* exPname(const uint8_t* p) {
  // The number of values is not stored but worked out again from the pname, so saving and
  // replaying must agree on dlParamCount: a pname with four values gives 4 + 16 = 20 bytes, one
  // with a single value 8. T only selects the pointer type, since GLfloat and GLint are equally
  // wide.
  return Set(w(p, 0), reinterpret_cast<const T*>(p + 4)), p + 4 + 4 * dlParamCount(C, w(p, 0));
}
template <DlParamCommand C, typename T, void (*Set)(GLenum, GLenum, const T*)>
const uint8_t* exTargetPname(const uint8_t* p) {
  // Here the pname is word 1 and decides the size; word 0 is passed on but has no part in the
  // count. Four values give 8 + 16 = 24 bytes.
  return Set(w(p, 0), w(p, 1), reinterpret_cast<const T*>(p + 8)), p + 8 + 4 * dlParamCount(C, w(p, 1));
}
const uint8_t* exTexGendv(const uint8_t* p) {
  // The count must be at most 4, the size of the aligned copy below. When the pname has fewer
  // values, the remaining elements stay zero.
  const int n = dlParamCount(kDlParamTexGen, w(p, 1));
  GLdouble v[4] = {};
  std::memcpy(v, p + 8, 8 * static_cast<size_t>(n));
  // Doubles take 8 bytes each: one value gives a node of 16 bytes, four values one of 40.
  return imTexGendv(w(p, 0), w(p, 1), v), p + 8 + 8 * n;
}
// Pixel maps: map, size, values; 16-bit values padded to a word.
template <typename T, void (*Set)(GLenum, GLsizei, const T*)>
const uint8_t* exPixelMap(const uint8_t* p) {
  // The value bytes are rounded up to a multiple of 4: three 16-bit values take 6 bytes, rounded
  // to 8, so the node is 16 bytes long. For 32-bit types the rounding changes nothing.
  return Set(w(p, 0), s(p, 1), reinterpret_cast<const T*>(p + 8)), p + 8 + ((sizeof(T) * w(p, 1) + 3) & ~size_t{3});
}
const uint8_t* exPrioritizeTextures(const uint8_t* p) {
  // The texture names start at word 1 and the priorities right behind them at word 1 + n. With n =
  // 2 the names are words 1 and 2, the priorities words 3 and 4, and the node ends at byte 4 + 16
  // = 20. With n = 0 only the count is skipped.
  const uint32_t n = w(p, 0);
  imPrioritizeTextures(s(p, 0), reinterpret_cast<const GLuint*>(p + 4), fv(p, 1 + static_cast<int>(n)));
  return p + 4 + 8 * n;
}

// Uniforms: location and 1 to 4 values; vectors: location, count, values;
// matrices: location, count, transpose byte, values.
const uint8_t* exUniform1f(const uint8_t* p) { return imUniform1f(s(p, 0), f(p, 1)), p + 8; }
// The location is read as signed, because OpenGL uses -1 for a uniform that is not there and
// ignores it silently.
const uint8_t* exUniform2f(const uint8_t* p) { return imUniform2f(s(p, 0), f(p, 1), f(p, 2)), p + 12; }
const uint8_t* exUniform3f(const uint8_t* p) { return imUniform3f(s(p, 0), f(p, 1), f(p, 2), f(p, 3)), p + 16; }
const uint8_t* exUniform4f(const uint8_t* p) { return imUniform4f(s(p, 0), f(p, 1), f(p, 2), f(p, 3), f(p, 4)), p + 20; }
const uint8_t* exUniform1i(const uint8_t* p) { return imUniform1i(s(p, 0), s(p, 1)), p + 8; }
const uint8_t* exUniform2i(const uint8_t* p) { return imUniform2i(s(p, 0), s(p, 1), s(p, 2)), p + 12; }
const uint8_t* exUniform3i(const uint8_t* p) { return imUniform3i(s(p, 0), s(p, 1), s(p, 2), s(p, 3)), p + 16; }
const uint8_t* exUniform4i(const uint8_t* p) { return imUniform4i(s(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4)), p + 20; }
// The unsigned forms differ from the integer ones in the reader for the values; the location stays
// signed.
const uint8_t* exUniform1ui(const uint8_t* p) { return imUniform1ui(s(p, 0), w(p, 1)), p + 8; }
const uint8_t* exUniform2ui(const uint8_t* p) { return imUniform2ui(s(p, 0), w(p, 1), w(p, 2)), p + 12; }
const uint8_t* exUniform3ui(const uint8_t* p) { return imUniform3ui(s(p, 0), w(p, 1), w(p, 2), w(p, 3)), p + 16; }
const uint8_t* exUniform4ui(const uint8_t* p) {
  return imUniform4ui(s(p, 0), w(p, 1), w(p, 2), w(p, 3), w(p, 4)), p + 20;
}
template <int N, void (*Set)(GLint, GLsizei, const GLfloat*)>
const uint8_t* exUniformfv(const uint8_t* p) {
  // N is the number of components of one element, not of the whole array: N = 3 and a count of 2
  // give 8 + 24 = 32 bytes. The count is read as unsigned for the size, so the node must have been
  // saved with a count that is not negative.
  return Set(s(p, 0), s(p, 1), fv(p, 2)), p + 8 + 4 * N * w(p, 1);
}
template <int N, void (*Set)(GLint, GLsizei, const GLint*)>
const uint8_t* exUniformiv(const uint8_t* p) {
  // Same layout as the float vectors; only the type of the pointer handed to Set differs.
  return Set(s(p, 0), s(p, 1), iv(p, 2)), p + 8 + 4 * N * w(p, 1);
}
template <int N, void (*Set)(GLint, GLsizei, const GLuint*)>
const uint8_t* exUniformuiv(const uint8_t* p) {
  return Set(s(p, 0), s(p, 1), reinterpret_cast<const GLuint*>(p + 8)), p + 8 + 4 * N * w(p, 1);
}
template <int N, void (*Set)(GLint, GLsizei, GLboolean, const GLfloat*)>
const uint8_t* exUniformMatrix(const uint8_t* p) {
  // The transpose flag is byte 8, and its word is padded, so the values start at word 3. N is
  // columns times rows: 6 for a 2x3 matrix, 16 for a 4x4. Two 4x4 matrices give 12 + 128 = 140
  // bytes.
  return Set(s(p, 0), s(p, 1), b(p, 8), fv(p, 3)), p + 12 + 4 * N * w(p, 1);
}

}  // namespace

// Returns p unchanged, so it suits only nodes without payload. It fills opcode 0 and the table
// places that have no command of their own, such as 167 and 169, so that a lookup there still
// finds a function to call.
const uint8_t* exNop(const uint8_t* p) { return p; }

// The opcode is the index, so the position of an entry is its meaning: inserting or removing one
// shifts all that follow and makes recorded nodes run the wrong function. The numbers in the
// comments give the opcode of the first entry below them. An array with fewer entries than
// kDlExecuteOpcodes would end in null pointers without a compile error. The explicit extern gives
// the table external linkage, which a const at namespace scope does not have by itself.
extern const DlExecuteProc dlExecuteTable[kDlExecuteOpcodes] = {
    // 0
    exNop, exInvalidValue, exInvalidEnum, exInvalidOperation, exTableTooLarge, exVertexBatch, exCallList,
    exCallLists, exListBase, exBegin,
    // 10
    exBitmap, exColor3fv, exColor4fv, exColor4ubv, exEdgeFlag, exEnd, exIndexf, exNormal3fv, exRasterPos2fv,
    exRasterPos3fv,
    // 20
    exRasterPos4fv, exRectf, exTexCoord2fv, exTexCoord3fv, exTexCoord4fv, exVertex2fv, exVertex3fv, exVertex4fv,
    exClipPlane, exColorMaterial,
    // 30
    exCullFace, exPname<kDlParamFog, GLfloat, imFogfv>, exPname<kDlParamFog, GLint, imFogiv>, exFrontFace, exHint, exTargetPname<kDlParamLight, GLfloat, imLightfv>, exTargetPname<kDlParamLight, GLint, imLightiv>,
    exPname<kDlParamLightModel, GLfloat, imLightModelfv>, exPname<kDlParamLightModel, GLint, imLightModeliv>, exLineStipple,
    // 40
    exLineWidth, exTargetPname<kDlParamMaterial, GLfloat, imMaterialfv>, exTargetPname<kDlParamMaterial, GLint, imMaterialiv>, exPointSize, exPolygonMode, exPolygonStipple,
    exScissor, exShadeModel, exTargetPname<kDlParamTexParameter, GLfloat, imTexParameterfv>, exTargetPname<kDlParamTexParameter, GLint, imTexParameteriv>,
    // 50
    exTexImage1D, exTexImage2D, exTargetPname<kDlParamTexEnv, GLfloat, imTexEnvfv>, exTargetPname<kDlParamTexEnv, GLint, imTexEnviv>, exTexGendv, exTargetPname<kDlParamTexGen, GLfloat, imTexGenfv>,
    exTargetPname<kDlParamTexGen, GLint, imTexGeniv>, exInitNames, exLoadName, exPassThrough,
    // 60
    exPopName, exPushName, exDrawBuffer, exClear, exClearAccum, exClearIndex, exClearColor, exClearStencil,
    exClearDepth, exStencilMask,
    // 70
    exColorMask, exDepthMask, exIndexMask, exAccum, exDisable, exEnable, exPopAttrib, exPushAttrib, exMap1 /* Map1d */,
    exMap1 /* Map1f */,
    // 80
    exMap2 /* Map2d */, exMap2 /* Map2f */, exMapGrid1d, exMapGrid1f, exMapGrid2d, exMapGrid2f, exEvalCoord1d, exEvalCoord1f,
    exEvalCoord2d, exEvalCoord2f,
    // 90
    exEvalMesh1, exEvalPoint1, exEvalMesh2, exEvalPoint2, exAlphaFunc, exBlendFunc, exLogicOp, exStencilFunc,
    exStencilOp, exDepthFunc,
    // 100
    exPixelZoom, exPixelTransferf, exPixelTransferi, exPixelMap<GLfloat, imPixelMapfv>, exPixelMap<GLuint, imPixelMapuiv>, exPixelMap<GLushort, imPixelMapusv>,
    exReadBuffer, exCopyPixels, exDrawPixels, exDepthRange,
    // 110
    exFrustum, exLoadIdentity, exLoadMatrixf, exLoadMatrixd, exMatrixMode, exMultMatrixf, exMultMatrixd, exOrtho,
    exPopMatrix, exPushMatrix,
    // 120
    exRotated, exRotatef, exScaled, exScalef, exTranslated, exTranslatef, exViewport, exBindTexture, exPolygonOffset,
    exCopyTexImage1D,
    // 130
    exCopyTexImage2D, exCopyTexSubImage1D, exCopyTexSubImage2D, exPrioritizeTextures,
    exTexSubImage1D, exTexSubImage2D, exBlendColor, exBlendEquation, exColorTable,
    exTargetPname<kDlParamColorTableParameter, GLfloat, imColorTableParameterfv>,
    // 140
    exTargetPname<kDlParamColorTableParameter, GLint, imColorTableParameteriv>, exCopyColorTable, exColorSubTable, exCopyColorSubTable,
    exConvolutionFilter1D, exConvolutionFilter2D, exTargetPname<kDlParamConvolutionParameter, GLfloat, imConvolutionParameterfv>,
    exTargetPname<kDlParamConvolutionParameter, GLint, imConvolutionParameteriv>, exCopyConvolutionFilter1D, exCopyConvolutionFilter2D,
    // 150
    exSeparableFilter2D, exHistogram, exMinmax, exResetHistogram, exResetMinmax,
    exTexImage3D, exTexSubImage3D, exCopyTexSubImage3D, exActiveTexture, exMultiTexCoord2fv,
    // 160
    exMultiTexCoord3fv, exMultiTexCoord4fv, exLoadTransposeMatrixf, exLoadTransposeMatrixd, exMultTransposeMatrixf,
    exMultTransposeMatrixd, exSampleCoverage, exNop, exCompressedTexImage2D, exNop,
    // 170
    exNop, exCompressedTexSubImage2D, exNop, exBlendFuncSeparate, exFogCoordf, exPointParameterfv,
    exPointParameteriv, exSecondaryColor3fv, exWindowPos2fv, exWindowPos3fv,
    // 180
    exBeginQuery, exEndQuery, exBlendEquationSeparate, exDrawBuffers, exStencilOpSeparate,
    exStencilFuncSeparate, exStencilMaskSeparate, exUseProgram, exUniform1f, exUniform2f,
    // 190
    exUniform3f, exUniform4f, exUniform1i, exUniform2i, exUniform3i, exUniform4i, exUniformfv<1, imUniform1fv>,
    exUniformfv<2, imUniform2fv>, exUniformfv<3, imUniform3fv>, exUniformfv<4, imUniform4fv>,
    // 200
    exUniformiv<1, imUniform1iv>, exUniformiv<2, imUniform2iv>, exUniformiv<3, imUniform3iv>,
    exUniformiv<4, imUniform4iv>, exUniformMatrix<4, imUniformMatrix2fv>, exUniformMatrix<9, imUniformMatrix3fv>,
    exUniformMatrix<16, imUniformMatrix4fv>, exVertexAttrib4fv, exUniformMatrix<6, imUniformMatrix2x3fv>,
    exUniformMatrix<8, imUniformMatrix2x4fv>,
    // 210
    exUniformMatrix<6, imUniformMatrix3x2fv>, exUniformMatrix<12, imUniformMatrix3x4fv>,
    exUniformMatrix<8, imUniformMatrix4x2fv>, exUniformMatrix<12, imUniformMatrix4x3fv>, exColorMaski, exEnablei,
    exDisablei, exBeginTransformFeedback, exEndTransformFeedback, exClampColor,
    // 220
    exBeginConditionalRender, exEndConditionalRender, exUniform1ui, exUniform2ui, exUniform3ui, exUniform4ui,
    exUniformuiv<1, imUniform1uiv>, exUniformuiv<2, imUniform2uiv>, exUniformuiv<3, imUniform3uiv>,
    exUniformuiv<4, imUniform4uiv>,
    // 230
    exTexParameterIiv, exTexParameterIuiv, exClearBufferiv, exClearBufferiv, exClearBufferiv, exClearBufferfi, exBindProgramARB,
    exProgramParameter4d<imProgramEnvParameter4dARB>, exProgramParameter4dv<imProgramEnvParameter4dvARB>,
    exProgramParameter4f<imProgramEnvParameter4fARB>,
    // 240
    exProgramParameter4fv<imProgramEnvParameter4fvARB>, exProgramParameter4d<imProgramLocalParameter4dARB>,
    exProgramParameter4dv<imProgramLocalParameter4dvARB>, exProgramParameter4f<imProgramLocalParameter4fARB>,
    exProgramParameter4fv<imProgramLocalParameter4fvARB>, exDrawElementArrayATI, exDrawRangeElementArrayATI,
    exActiveStencilFaceEXT, exReadBufferRegion, exDrawBufferRegion,
    // 250
    exDepthBoundsEXT, exFramebufferTextureLayer, exOcclusionQueryBegin, exOcclusionQueryEnd, exClearColorIiEXT,
    exClearColorIiEXT, exFramebufferTextureARB, exFramebufferTextureFaceARB, exProgramEnvParameters4fvEXT,
    exProgramLocalParameters4fvEXT,
    // 260
    exStencilFuncSeparateATI, exUniformBlockBinding,
};

}  // namespace zticd
