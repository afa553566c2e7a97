// The save functions of the primitive, raster-position, rectangle and
// fixed-size state commands: each records one node whose payload holds the
// call's arguments in order (every raster position, rectangle and colour
// index as floats). In GL_COMPILE_AND_EXECUTE mode the command runs first
// through its immediate implementation. No argument is checked here: a bad
// value raises its error when the node executes.
#include <GL/gl.h>
#include <GL/glext.h>

#include "dlist/dl_save.h"
#include "glcore/evaluators.h"

namespace zticd {

namespace {

// The immediate MapGrid1d: n and the ends, narrowed, unchecked.
inline void dlStoreGrid1(GlContext* gc, GLint n, GLdouble u1, GLdouble u2) {
  // The reference matters: a plain copy would take the writes below and leave gc->evaluators.grid1
  // unchanged. svMapGrid1d calls this in compile-and-execute mode, while its node keeps the ends
  // as doubles.
  MapGridAxis& g = gc->evaluators.grid1;
  g.n = n;
  g.a = static_cast<float>(u1);
  g.b = static_cast<float>(u2);
}

}  // namespace

// The ten colour index functions from here to svIndexubv pass the same number, 16, and the same
// four-byte size to dlSaveBegin, so their nodes have one layout and do not show which form was
// called. For example, svIndexi(5) and svIndexub(5) both record 5.0f.
void svIndexd(GLdouble c) {
  GlContext* gc = gcCurrent();
  // The immediate call gets the caller's double, while the node below gets it narrowed. A value
  // such as 0.1 is therefore rounded to the nearest float in the list but reaches imIndexd in
  // full.
  if (dlCompileAndExecute(gc)) imIndexd(c);
  DlPayload o;
  // A false return means that no node was opened, so the function leaves before it touches the
  // payload or calls dlSaveEnd. The pattern is the same in the functions below: payload writes and
  // dlSaveEnd belong strictly after a successful dlSaveBegin, and the sizes written must fit the
  // byte count passed to it.
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(c));
  dlSaveEnd(gc, o);
}

void svIndexdv(const GLdouble *c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(*c));
  dlSaveEnd(gc, o);
}

void svIndexf(GLfloat c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(c));
  dlSaveEnd(gc, o);
}

void svIndexfv(const GLfloat *c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(*c));
  dlSaveEnd(gc, o);
}

void svIndexi(GLint c) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imIndexi(c);
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  // A float holds integers exactly only up to 16777216 in magnitude. An index of 16777217 is
  // recorded as 16777216.0f, though imIndexi above still received the exact integer.
  o.f(static_cast<GLfloat>(c));
  dlSaveEnd(gc, o);
}

void svIndexiv(const GLint *c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(*c));
  dlSaveEnd(gc, o);
}

void svIndexs(GLshort c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  // Each GLshort value fits a float exactly, so this conversion loses nothing, unlike the one from
  // GLint.
  o.f(static_cast<GLfloat>(c));
  dlSaveEnd(gc, o);
}

void svIndexsv(const GLshort *c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(*c));
  dlSaveEnd(gc, o);
}

void svIndexub(GLubyte c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  // The range is 0 to 255, which a float represents exactly. The value is converted as a number
  // and not scaled to 0..1, so 255 is recorded as 255.0f.
  o.f(static_cast<GLfloat>(c));
  dlSaveEnd(gc, o);
}

void svIndexubv(const GLubyte *c) {
  GlContext* gc = gcCurrent();
  DlPayload o;
  if (!dlSaveBegin(gc, 16, 4, o)) return;
  o.f(static_cast<GLfloat>(*c));
  dlSaveEnd(gc, o);
}

// Raster positions are grouped by component count, not by argument type: the two-component forms
// use number 18 with 8 bytes, the three-component forms 19 with 12, and the four-component forms
// 20 with 16. A new argument type can reuse these layouts as long as it converts to the same count
// of floats.
void svRasterPos2d(GLdouble x, GLdouble y) {
  GlContext* gc = gcCurrent();
  // Running the command before dlSaveBegin means that it takes effect even when no node can be
  // opened. Moving this line below the early return would tie execution to the success of
  // recording.
  if (dlCompileAndExecute(gc)) imRasterPos2d(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  // Narrowing happens at compile time, so the precision is gone before the list is ever called. A
  // tiny coordinate such as 1e-50 lies below the smallest float and is recorded as 0.
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

// v must point to at least two readable doubles, and nothing here tests it for null. The payload
// takes the two values and not the address, and it matches what svRasterPos2d records for the same
// coordinates.
void svRasterPos2dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2dv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  o.floats<2>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos2f(GLfloat x, GLfloat y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2f(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  // These casts change nothing, since x and y are already GLfloat. The line has the same form as
  // in the double, int and short variants, where the cast does convert.
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

void svRasterPos2fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2fv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  o.floats<2>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos2i(GLint x, GLint y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2i(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  // Large integer coordinates can shift by rounding: x = 16777217 becomes 16777216.0f in the node,
  // while imRasterPos2i gets the exact value.
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

void svRasterPos2iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2iv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  o.floats<2>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos2s(GLshort x, GLshort y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2s(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

void svRasterPos2sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos2sv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 18, 8, o)) return;
  o.floats<2>(v);
  dlSaveEnd(gc, o);
}

// Three floats fill the 12 bytes requested. The component count is carried by the number 19 alone,
// so changing the number without the size, or the size without the writes, would break the match
// between node and payload.
void svRasterPos3d(GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3d(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svRasterPos3dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3dv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  // The template count has to agree with the size given to dlSaveBegin: 3 values of 4 bytes make
  // 12. Using 4 here would read past a three-element array and write beyond the requested payload.
  o.floats<3>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos3f(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3f(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svRasterPos3fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3fv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.floats<3>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos3i(GLint x, GLint y, GLint z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3i(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svRasterPos3iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3iv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.floats<3>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos3s(GLshort x, GLshort y, GLshort z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3s(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svRasterPos3sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos3sv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 19, 12, o)) return;
  o.floats<3>(v);
  dlSaveEnd(gc, o);
}

// w is recorded as given, with no division and no test for zero. The four values stay separate in
// the node, so any homogeneous handling is left to the time of execution.
void svRasterPos4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4d(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

void svRasterPos4dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4dv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.floats<4>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4f(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

void svRasterPos4fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4fv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.floats<4>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos4i(GLint x, GLint y, GLint z, GLint w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4i(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// v must hold four GLints. They are converted one by one to float, so the array {1, 2, 3, 1}
// leaves the same payload as svRasterPos4i(1, 2, 3, 1).
void svRasterPos4iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4iv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.floats<4>(v);
  dlSaveEnd(gc, o);
}

void svRasterPos4s(GLshort x, GLshort y, GLshort z, GLshort w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4s(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

void svRasterPos4sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRasterPos4sv(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 20, 16, o)) return;
  o.floats<4>(v);
  dlSaveEnd(gc, o);
}

// All eight rectangle forms record number 21 with 16 bytes: the first corner's x and y, then the
// second corner's. The corners are not sorted, so a rectangle given from right to left keeps its
// order, which matters because the order sets the winding and thus which face is front.
void svRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectd(x1, y1, x2, y2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.f(static_cast<GLfloat>(x1)); o.f(static_cast<GLfloat>(y1)); o.f(static_cast<GLfloat>(x2)); o.f(static_cast<GLfloat>(y2));
  dlSaveEnd(gc, o);
}

void svRectdv(const GLdouble *v1, const GLdouble *v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectdv(v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  // Each pointer supplies one corner, and v1 has to go first to match the scalar form. With v1 =
  // {1, 2} and v2 = {3, 4} the payload reads 1, 2, 3, 4, just as svRectd(1, 2, 3, 4) writes it.
  o.floats<2>(v1); o.floats<2>(v2);
  dlSaveEnd(gc, o);
}

void svRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectf(x1, y1, x2, y2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.f(static_cast<GLfloat>(x1)); o.f(static_cast<GLfloat>(y1)); o.f(static_cast<GLfloat>(x2)); o.f(static_cast<GLfloat>(y2));
  dlSaveEnd(gc, o);
}

void svRectfv(const GLfloat *v1, const GLfloat *v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectfv(v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.floats<2>(v1); o.floats<2>(v2);
  dlSaveEnd(gc, o);
}

void svRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRecti(x1, y1, x2, y2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  // The integer corners are rounded separately, so beyond 16777216 two close edges can collapse
  // into one: x1 = 16777216 and x2 = 16777217 are both recorded as 16777216.0f, which leaves a
  // rectangle of zero width.
  o.f(static_cast<GLfloat>(x1)); o.f(static_cast<GLfloat>(y1)); o.f(static_cast<GLfloat>(x2)); o.f(static_cast<GLfloat>(y2));
  dlSaveEnd(gc, o);
}

void svRectiv(const GLint *v1, const GLint *v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectiv(v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.floats<2>(v1); o.floats<2>(v2);
  dlSaveEnd(gc, o);
}

void svRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRects(x1, y1, x2, y2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.f(static_cast<GLfloat>(x1)); o.f(static_cast<GLfloat>(y1)); o.f(static_cast<GLfloat>(x2)); o.f(static_cast<GLfloat>(y2));
  dlSaveEnd(gc, o);
}

void svRectsv(const GLshort *v1, const GLshort *v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRectsv(v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 21, 16, o)) return;
  o.floats<2>(v1); o.floats<2>(v2);
  dlSaveEnd(gc, o);
}

// The base is recorded as a value and takes effect when the node runs. It then applies to later
// glCallLists calls, including those after the list ends, since a display list does not restore
// the state it changes.
void svListBase(GLuint base) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imListBase(base);
  DlPayload o;
  if (!dlSaveBegin(gc, 8, 4, o)) return;
  o.u(base);
  dlSaveEnd(gc, o);
}

void svClipPlane(GLenum plane, const GLdouble *equation) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClipPlane(plane, equation);
  DlPayload o;
  // The payload is 40 bytes though the arguments fill 36: four doubles take 32 and plane takes 4.
  // The remaining 4 bytes round the size up to a multiple of 8 and are not written here.
  if (!dlSaveBegin(gc, 28, 40, o)) return;
  // The equation goes before plane, the reverse of the call's argument order. This puts the
  // doubles at offsets 0, 8, 16 and 24 and plane at 32, so whatever reads the node has to use this
  // order. Writing plane first would put the doubles at offsets that are not multiples of 8.
  o.doubles<4>(equation); o.u(plane);
  dlSaveEnd(gc, o);
}

// Both enums are recorded unchanged. Once the node runs with colour material enabled, the chosen
// material properties follow the current colour, so its place among the colour and material nodes
// of the list is significant.
void svColorMaterial(GLenum face, GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorMaterial(face, mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 29, 8, o)) return;
  o.u(face); o.u(mode);
  dlSaveEnd(gc, o);
}

void svCullFace(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCullFace(mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 30, 4, o)) return;
  o.u(mode);
  dlSaveEnd(gc, o);
}

void svFrontFace(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imFrontFace(mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 33, 4, o)) return;
  o.u(mode);
  dlSaveEnd(gc, o);
}

void svHint(GLenum target, GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imHint(target, mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 34, 8, o)) return;
  o.u(target); o.u(mode);
  dlSaveEnd(gc, o);
}

// The 16-bit pattern gets a full four-byte place in the payload, which is why the size is 8 and
// not 6. factor is recorded as passed, with no clamping at this point.
void svLineStipple(GLint factor, GLushort pattern) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLineStipple(factor, pattern);
  DlPayload o;
  if (!dlSaveBegin(gc, 39, 8, o)) return;
  o.u(factor); o.u(pattern);
  dlSaveEnd(gc, o);
}

void svLineWidth(GLfloat width) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLineWidth(width);
  DlPayload o;
  if (!dlSaveBegin(gc, 40, 4, o)) return;
  o.f(width);
  dlSaveEnd(gc, o);
}

void svPointSize(GLfloat size) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPointSize(size);
  DlPayload o;
  if (!dlSaveBegin(gc, 43, 4, o)) return;
  o.f(size);
  dlSaveEnd(gc, o);
}

void svPolygonMode(GLenum face, GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPolygonMode(face, mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 44, 8, o)) return;
  o.u(face); o.u(mode);
  dlSaveEnd(gc, o);
}

// The box is recorded in the caller's integers, not as floats like the rectangles above, so large
// window coordinates stay exact. x and y may be negative; a negative width or height is also
// recorded and meets its check only on execution.
void svScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imScissor(x, y, width, height);
  DlPayload o;
  if (!dlSaveBegin(gc, 46, 16, o)) return;
  o.u(x); o.u(y); o.u(width); o.u(height);
  dlSaveEnd(gc, o);
}

void svShadeModel(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imShadeModel(mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 47, 4, o)) return;
  o.u(mode);
  dlSaveEnd(gc, o);
}

void svInitNames() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imInitNames();
  DlPayload o;
  // A command without arguments still needs the dlSaveBegin and dlSaveEnd pair, here with a
  // payload of 0 bytes. With nothing to write in between, the early return of the other functions
  // shrinks to one condition, and dlSaveEnd still runs only if the node was opened.
  if (dlSaveBegin(gc, 57, 0, o)) dlSaveEnd(gc, o);
}

void svLoadName(GLuint name) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadName(name);
  DlPayload o;
  if (!dlSaveBegin(gc, 58, 4, o)) return;
  o.u(name);
  dlSaveEnd(gc, o);
}

void svPassThrough(GLfloat token) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPassThrough(token);
  DlPayload o;
  if (!dlSaveBegin(gc, 59, 4, o)) return;
  o.f(token);
  dlSaveEnd(gc, o);
}

// Whether the name stack is empty is not looked at while compiling. The depth that counts is the
// one when the list runs, so a list may pop a name that its caller pushed.
void svPopName() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPopName();
  DlPayload o;
  if (dlSaveBegin(gc, 60, 0, o)) dlSaveEnd(gc, o);
}

void svPushName(GLuint name) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPushName(name);
  DlPayload o;
  if (!dlSaveBegin(gc, 61, 4, o)) return;
  o.u(name);
  dlSaveEnd(gc, o);
}

void svDrawBuffer(GLenum buf) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDrawBuffer(buf);
  DlPayload o;
  if (!dlSaveBegin(gc, 62, 4, o)) return;
  o.u(buf);
  dlSaveEnd(gc, o);
}

// One node holds the whole mask, so a combined clear of colour and depth stays a single command.
// The clear values are not captured with it: the node uses those current at execution, which may
// come from earlier nodes or from outside the list.
void svClear(GLbitfield mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClear(mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 63, 4, o)) return;
  o.u(mask);
  dlSaveEnd(gc, o);
}

void svClearAccum(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearAccum(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 64, 16, o)) return;
  o.f(red); o.f(green); o.f(blue); o.f(alpha);
  dlSaveEnd(gc, o);
}

void svClearIndex(GLfloat c) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearIndex(c);
  DlPayload o;
  if (!dlSaveBegin(gc, 65, 4, o)) return;
  o.f(c);
  dlSaveEnd(gc, o);
}

void svClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearColor(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 66, 16, o)) return;
  o.f(red); o.f(green); o.f(blue); o.f(alpha);
  dlSaveEnd(gc, o);
}

void svClearStencil(GLint s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearStencil(s);
  DlPayload o;
  if (!dlSaveBegin(gc, 67, 4, o)) return;
  // s is signed but is written the same way as the unsigned masks and enums. The reader of the
  // node must take it back as a GLint for a negative value to survive.
  o.u(s);
  dlSaveEnd(gc, o);
}

void svClearDepth(GLdouble depth) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearDepth(depth);
  DlPayload o;
  // Depth keeps its full double precision, hence 8 bytes for a single argument. No clamping to
  // 0..1 is done here, so a depth of 2.0 enters the node as 2.0.
  if (!dlSaveBegin(gc, 68, 8, o)) return;
  o.d(depth);
  dlSaveEnd(gc, o);
}

void svStencilMask(GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilMask(mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 69, 4, o)) return;
  o.u(mask);
  dlSaveEnd(gc, o);
}

void svColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorMask(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 70, 4, o)) return;
  // The four flags share one four-byte payload, one byte each in the order red, green, blue,
  // alpha. Swapping two of them would compile without complaint and mask the wrong channels.
  o.bytes(red, green, blue, alpha);
  dlSaveEnd(gc, o);
}

void svDepthMask(GLboolean flag) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDepthMask(flag);
  DlPayload o;
  if (!dlSaveBegin(gc, 71, 4, o)) return;
  // One flag needs one byte, but the payload is 4 bytes long. The flag comes first and the other
  // three bytes are set to zero, so the whole payload has defined contents.
  o.bytes(flag, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svIndexMask(GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imIndexMask(mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 72, 4, o)) return;
  o.u(mask);
  dlSaveEnd(gc, o);
}

void svAccum(GLenum op, GLfloat value) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imAccum(op, value);
  DlPayload o;
  if (!dlSaveBegin(gc, 73, 8, o)) return;
  // The payload mixes types: op comes first, as an integer, and value follows as a float. Reading
  // them in the other order would reinterpret the bits instead of converting the number.
  o.u(op); o.f(value);
  dlSaveEnd(gc, o);
}

// The attribute stack is not examined while recording, so a list can hold a pop without its push.
// An underflow shows up only when the node runs with an empty stack.
void svPopAttrib() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPopAttrib();
  DlPayload o;
  if (dlSaveBegin(gc, 76, 0, o)) dlSaveEnd(gc, o);
}

void svPushAttrib(GLbitfield mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPushAttrib(mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 77, 4, o)) return;
  o.u(mask);
  dlSaveEnd(gc, o);
}

void svMapGrid1f(GLint un, GLfloat u1, GLfloat u2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMapGrid1f(un, u1, u2);
  DlPayload o;
  if (!dlSaveBegin(gc, 83, 12, o)) return;
  // The arguments are all four bytes wide, so they can stay in call order: 4 + 4 + 4 = 12. The
  // double version, svMapGrid1d, has another number and puts its ends before the count.
  o.u(un); o.f(u1); o.f(u2);
  dlSaveEnd(gc, o);
}

void svMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMapGrid2d(un, u1, u2, vn, v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 84, 40, o)) return;
  // The four doubles are moved ahead of the two counts, so the order is u1, u2, v1, v2, un, vn and
  // not that of the call. The doubles take offsets 0 to 31 and the counts 32 to 39, filling the 40
  // bytes with no gap. svMapGrid2f keeps the call order instead, so the two nodes cannot share one
  // reader.
  o.d(u1); o.d(u2); o.d(v1); o.d(v2); o.u(un); o.u(vn);
  dlSaveEnd(gc, o);
}

void svMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMapGrid2f(un, u1, u2, vn, v1, v2);
  DlPayload o;
  if (!dlSaveBegin(gc, 85, 24, o)) return;
  o.u(un); o.f(u1); o.f(u2); o.u(vn); o.f(v1); o.f(v2);
  dlSaveEnd(gc, o);
}

// The mesh is not expanded into vertices here. The node holds just the mode and the index range,
// so the evaluator maps and grid in force at execution decide what is drawn, and changing them
// between two calls of the list changes the result.
void svEvalMesh1(GLenum mode, GLint i1, GLint i2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEvalMesh1(mode, i1, i2);
  DlPayload o;
  if (!dlSaveBegin(gc, 90, 12, o)) return;
  o.u(mode); o.u(i1); o.u(i2);
  dlSaveEnd(gc, o);
}

void svEvalPoint1(GLint i) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEvalPoint1(i);
  DlPayload o;
  if (!dlSaveBegin(gc, 91, 4, o)) return;
  o.u(i);
  dlSaveEnd(gc, o);
}

void svEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEvalMesh2(mode, i1, i2, j1, j2);
  DlPayload o;
  if (!dlSaveBegin(gc, 92, 20, o)) return;
  o.u(mode); o.u(i1); o.u(i2); o.u(j1); o.u(j2);
  dlSaveEnd(gc, o);
}

void svEvalPoint2(GLint i, GLint j) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEvalPoint2(i, j);
  DlPayload o;
  if (!dlSaveBegin(gc, 93, 8, o)) return;
  o.u(i); o.u(j);
  dlSaveEnd(gc, o);
}

void svAlphaFunc(GLenum func, GLfloat ref) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imAlphaFunc(func, ref);
  DlPayload o;
  if (!dlSaveBegin(gc, 94, 8, o)) return;
  o.u(func); o.f(ref);
  dlSaveEnd(gc, o);
}

void svBlendFunc(GLenum sfactor, GLenum dfactor) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBlendFunc(sfactor, dfactor);
  DlPayload o;
  if (!dlSaveBegin(gc, 95, 8, o)) return;
  o.u(sfactor); o.u(dfactor);
  dlSaveEnd(gc, o);
}

void svLogicOp(GLenum opcode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLogicOp(opcode);
  DlPayload o;
  if (!dlSaveBegin(gc, 96, 4, o)) return;
  o.u(opcode);
  dlSaveEnd(gc, o);
}

// ref is recorded without clamping to the range of the stencil buffer, because the buffer in use
// when the list runs may differ from the one at compile time.
void svStencilFunc(GLenum func, GLint ref, GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilFunc(func, ref, mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 97, 12, o)) return;
  o.u(func); o.u(ref); o.u(mask);
  dlSaveEnd(gc, o);
}

void svStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilOp(fail, zfail, zpass);
  DlPayload o;
  if (!dlSaveBegin(gc, 98, 12, o)) return;
  o.u(fail); o.u(zfail); o.u(zpass);
  dlSaveEnd(gc, o);
}

void svDepthFunc(GLenum func) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDepthFunc(func);
  DlPayload o;
  if (!dlSaveBegin(gc, 99, 4, o)) return;
  o.u(func);
  dlSaveEnd(gc, o);
}

void svPixelZoom(GLfloat xfactor, GLfloat yfactor) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPixelZoom(xfactor, yfactor);
  DlPayload o;
  if (!dlSaveBegin(gc, 100, 8, o)) return;
  o.f(xfactor); o.f(yfactor);
  dlSaveEnd(gc, o);
}

// param stays a float in this node, number 101. The integer form, svPixelTransferi, records under
// 102 with the same size but an integer in the second place, so the two numbers must not be
// interchanged.
void svPixelTransferf(GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPixelTransferf(pname, param);
  DlPayload o;
  if (!dlSaveBegin(gc, 101, 8, o)) return;
  o.u(pname); o.f(param);
  dlSaveEnd(gc, o);
}

void svReadBuffer(GLenum src) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imReadBuffer(src);
  DlPayload o;
  if (!dlSaveBegin(gc, 106, 4, o)) return;
  o.u(src);
  dlSaveEnd(gc, o);
}

// No pixels are stored in the list, only the source rectangle and the type, five four-byte values
// for 20 bytes. The copy reads the framebuffer and uses the raster position as they are at
// execution, so each call of the list may copy something different.
void svCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCopyPixels(x, y, width, height, type);
  DlPayload o;
  if (!dlSaveBegin(gc, 107, 20, o)) return;
  o.u(x); o.u(y); o.u(width); o.u(height); o.u(type);
  dlSaveEnd(gc, o);
}

void svDepthRange(GLdouble n, GLdouble f) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDepthRange(n, f);
  DlPayload o;
  if (!dlSaveBegin(gc, 109, 16, o)) return;
  // Both ends are recorded in double and in the order given. n greater than f is legal in OpenGL
  // and reverses the depth mapping, so the two must not be sorted.
  o.d(n); o.d(f);
  dlSaveEnd(gc, o);
}

void svFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imFrustum(left, right, bottom, top, zNear, zFar);
  DlPayload o;
  if (!dlSaveBegin(gc, 110, 48, o)) return;
  // Six doubles make the 48 bytes. Conditions such as left equal to right or a zNear that is not
  // positive are not tested before recording, so the node can hold a volume that fails when the
  // list runs.
  o.d(left); o.d(right); o.d(bottom); o.d(top); o.d(zNear); o.d(zFar);
  dlSaveEnd(gc, o);
}

void svLoadIdentity() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadIdentity();
  DlPayload o;
  if (dlSaveBegin(gc, 111, 0, o)) dlSaveEnd(gc, o);
}

// m must point to 16 floats, which are recorded in memory order: 16 * 4 = 64 bytes. OpenGL reads
// them column by column, so elements 12 to 14 hold the translation, and nothing is transposed
// here.
void svLoadMatrixf(const GLfloat *m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadMatrixf(m);
  DlPayload o;
  if (!dlSaveBegin(gc, 112, 64, o)) return;
  o.floats<16>(m);
  dlSaveEnd(gc, o);
}

void svLoadMatrixd(const GLdouble *m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadMatrixd(m);
  DlPayload o;
  if (!dlSaveBegin(gc, 113, 128, o)) return;
  // The double matrix has its own number, 113, and 16 * 8 = 128 bytes, so its elements are not
  // narrowed on the way into the list. Recording it under 112 would make a reader expect half the
  // size.
  o.doubles<16>(m);
  dlSaveEnd(gc, o);
}

// The recorded mode decides which stack the matrix nodes after it act on. It stays in force after
// the list ends, and a list without such a node works on whichever stack its caller selected.
void svMatrixMode(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMatrixMode(mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 114, 4, o)) return;
  o.u(mode);
  dlSaveEnd(gc, o);
}

void svMultMatrixf(const GLfloat *m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMultMatrixf(m);
  DlPayload o;
  if (!dlSaveBegin(gc, 115, 64, o)) return;
  o.floats<16>(m);
  dlSaveEnd(gc, o);
}

void svMultMatrixd(const GLdouble *m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMultMatrixd(m);
  DlPayload o;
  if (!dlSaveBegin(gc, 116, 128, o)) return;
  o.doubles<16>(m);
  dlSaveEnd(gc, o);
}

void svOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imOrtho(left, right, bottom, top, zNear, zFar);
  DlPayload o;
  if (!dlSaveBegin(gc, 117, 48, o)) return;
  o.d(left); o.d(right); o.d(bottom); o.d(top); o.d(zNear); o.d(zFar);
  dlSaveEnd(gc, o);
}

void svPopMatrix() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPopMatrix();
  DlPayload o;
  if (dlSaveBegin(gc, 118, 0, o)) dlSaveEnd(gc, o);
}

// The current matrix is not captured. The node pushes whatever is on top at execution, which lets
// one list draw under different transforms, and the stack depth is likewise that of the caller at
// that time.
void svPushMatrix() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPushMatrix();
  DlPayload o;
  if (dlSaveBegin(gc, 119, 0, o)) dlSaveEnd(gc, o);
}

void svRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRotated(angle, x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 120, 32, o)) return;
  // The double form keeps its own node of 4 * 8 = 32 bytes, so an angle of 0.1 is replayed as the
  // same double. svRotatef records 16 bytes under another number. The angle comes first, in
  // degrees, followed by the axis, which is not normalised here.
  o.d(angle); o.d(x); o.d(y); o.d(z);
  dlSaveEnd(gc, o);
}

void svRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imRotatef(angle, x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 121, 16, o)) return;
  o.f(angle); o.f(x); o.f(y); o.f(z);
  dlSaveEnd(gc, o);
}

void svScaled(GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imScaled(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 122, 24, o)) return;
  o.d(x); o.d(y); o.d(z);
  dlSaveEnd(gc, o);
}

void svScalef(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imScalef(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 123, 12, o)) return;
  o.f(x); o.f(y); o.f(z);
  dlSaveEnd(gc, o);
}

void svTranslated(GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imTranslated(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 124, 24, o)) return;
  o.d(x); o.d(y); o.d(z);
  dlSaveEnd(gc, o);
}

void svTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imTranslatef(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 125, 12, o)) return;
  o.f(x); o.f(y); o.f(z);
  dlSaveEnd(gc, o);
}

void svViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imViewport(x, y, width, height);
  DlPayload o;
  if (!dlSaveBegin(gc, 126, 16, o)) return;
  o.u(x); o.u(y); o.u(width); o.u(height);
  dlSaveEnd(gc, o);
}

// The node stores the texture's name and not its image. The name is looked up when the list runs,
// so new contents uploaded after compiling are visible in later calls, and the binding goes to the
// texture unit active at that moment.
void svBindTexture(GLenum target, GLuint texture) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBindTexture(target, texture);
  DlPayload o;
  if (!dlSaveBegin(gc, 127, 8, o)) return;
  o.u(target); o.u(texture);
  dlSaveEnd(gc, o);
}

void svPolygonOffset(GLfloat factor, GLfloat units) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPolygonOffset(factor, units);
  DlPayload o;
  if (!dlSaveBegin(gc, 128, 8, o)) return;
  o.f(factor); o.f(units);
  dlSaveEnd(gc, o);
}

void svBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBlendColor(red, green, blue, alpha);
  DlPayload o;
  // The four components take 16 bytes as plain floats. They are recorded as given, without
  // clamping to 0..1.
  if (!dlSaveBegin(gc, 136, 16, o)) return;
  o.f(red); o.f(green); o.f(blue); o.f(alpha);
  dlSaveEnd(gc, o);
}

void svBlendEquation(GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBlendEquation(mode);
  DlPayload o;
  if (!dlSaveBegin(gc, 137, 4, o)) return;
  o.u(mode);
  dlSaveEnd(gc, o);
}

void svActiveTexture(GLenum texture) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imActiveTexture(texture);
  DlPayload o;
  if (!dlSaveBegin(gc, 158, 4, o)) return;
  // The enum is recorded whole, such as GL_TEXTURE1, and not reduced to a unit index. Any reader
  // that needs the index has to subtract GL_TEXTURE0.
  o.u(texture);
  dlSaveEnd(gc, o);
}

// The separate form has its own node, number 173, with four factors: the colour pair first, then
// the alpha pair. svBlendFunc is not rewritten into this form; it records two factors under 95.
void svBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBlendFuncSeparate(sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 173, 16, o)) return;
  o.u(sfactorRGB); o.u(dfactorRGB); o.u(sfactorAlpha); o.u(dfactorAlpha);
  dlSaveEnd(gc, o);
}

void svBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBlendEquationSeparate(modeRGB, modeAlpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 182, 8, o)) return;
  o.u(modeRGB); o.u(modeAlpha);
  dlSaveEnd(gc, o);
}

void svStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilOpSeparate(face, sfail, dpfail, dppass);
  DlPayload o;
  if (!dlSaveBegin(gc, 184, 16, o)) return;
  // face leads the payload, followed by the three operations in the order stencil fail, depth
  // fail, pass. The plain svStencilOp node lacks the face and starts with the fail operation, so
  // its layout is this one shifted by four bytes.
  o.u(face); o.u(sfail); o.u(dpfail); o.u(dppass);
  dlSaveEnd(gc, o);
}

void svStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilFuncSeparate(face, func, ref, mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 185, 16, o)) return;
  o.u(face); o.u(func); o.u(ref); o.u(mask);
  dlSaveEnd(gc, o);
}

void svStencilMaskSeparate(GLenum face, GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilMaskSeparate(face, mask);
  DlPayload o;
  if (!dlSaveBegin(gc, 186, 8, o)) return;
  o.u(face); o.u(mask);
  dlSaveEnd(gc, o);
}

void svDepthBoundsEXT(GLclampd zmin, GLclampd zmax) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDepthBoundsEXT(zmin, zmax);
  DlPayload o;
  if (!dlSaveBegin(gc, 250, 16, o)) return;
  // GLclampd is a plain double type and does no clamping itself, so values outside 0..1 or a zmin
  // above zmax are recorded as they come. The pair takes 16 bytes.
  o.d(zmin); o.d(zmax);
  dlSaveEnd(gc, o);
}

void svEdgeFlag(GLboolean flag) {
  GlContext* gc = gcCurrent();
  // Unlike the commands above, this one does not call an im function directly. It asks dlInForce
  // for the entry of slot kGlSlotEdgeFlag and calls that. The type argument has to match the slot,
  // since it fixes the signature of the call.
  if (dlCompileAndExecute(gc)) dlInForce<GlFnEdgeFlag>(gc, kGlSlotEdgeFlag)(flag);
  DlPayload o;
  if (!dlSaveBegin(gc, 14, 4, o)) return;
  o.bytes(flag, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svEdgeFlagv(const GLboolean *flag) {
  GlContext* gc = gcCurrent();
  // The pointer form uses its own slot and function type and hands on the pointer itself. The node
  // below, however, takes the value it points to, so it has the same layout as the one from
  // svEdgeFlag.
  if (dlCompileAndExecute(gc)) dlInForce<GlFnEdgeFlagv>(gc, kGlSlotEdgeFlagv)(flag);
  DlPayload o;
  if (!dlSaveBegin(gc, 14, 4, o)) return;
  o.bytes(*flag, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svMapGrid1d(GLint un, GLdouble u1, GLdouble u2) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlStoreGrid1(gc, un, u1, u2);
  DlPayload o;
  // The arguments need 20 bytes, two doubles and a count, but 24 are requested so that the size is
  // a multiple of 8. The last 4 bytes are not written here.
  if (!dlSaveBegin(gc, 82, 24, o)) return;
  // The ends come before the count, unlike in the call. They sit at offsets 0 and 8 and un at 16;
  // with un first, the doubles would start at offset 4.
  o.d(u1); o.d(u2); o.u(un);
  dlSaveEnd(gc, o);
}

void svEvalCoord1d(GLdouble u) {
  GlContext* gc = gcCurrent();
  // The evaluator takes floats, so u is narrowed for the immediate run. The node still gets the
  // full double under number 86, apart from the four-byte float node 87 that svEvalCoord1f
  // records.
  if (dlCompileAndExecute(gc)) gcEvalCoord1(gc, static_cast<GLfloat>(u));
  DlPayload o;
  if (!dlSaveBegin(gc, 86, 8, o)) return;
  o.d(u);
  dlSaveEnd(gc, o);
}

void svEvalCoord1dv(const GLdouble *u) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord1(gc, static_cast<GLfloat>(*u));
  DlPayload o;
  if (!dlSaveBegin(gc, 86, 8, o)) return;
  // Storing the value and not the pointer lets the caller reuse its array after the call, and a
  // later change to *u does not alter the list.
  o.d(*u);
  dlSaveEnd(gc, o);
}

void svEvalCoord1f(GLfloat u) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord1(gc, u);
  DlPayload o;
  if (!dlSaveBegin(gc, 87, 4, o)) return;
  o.f(u);
  dlSaveEnd(gc, o);
}

void svEvalCoord1fv(const GLfloat *u) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord1(gc, *u);
  DlPayload o;
  if (!dlSaveBegin(gc, 87, 4, o)) return;
  o.f(*u);
  dlSaveEnd(gc, o);
}

void svEvalCoord2d(GLdouble u, GLdouble v) {
  GlContext* gc = gcCurrent();
  // Both coordinates are narrowed for the evaluator, just as in the one-dimensional form, while
  // the node keeps two doubles in 16 bytes. The evaluated vertex is not recorded, so replay
  // depends on the maps in force then.
  if (dlCompileAndExecute(gc)) gcEvalCoord2(gc, static_cast<GLfloat>(u), static_cast<GLfloat>(v), nullptr);
  DlPayload o;
  if (!dlSaveBegin(gc, 88, 16, o)) return;
  o.d(u); o.d(v);
  dlSaveEnd(gc, o);
}

void svEvalCoord2dv(const GLdouble *u) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord2(gc, static_cast<GLfloat>(u[0]), static_cast<GLfloat>(u[1]), nullptr);
  DlPayload o;
  if (!dlSaveBegin(gc, 88, 16, o)) return;
  o.d(u[0]); o.d(u[1]);
  dlSaveEnd(gc, o);
}

void svEvalCoord2f(GLfloat u, GLfloat v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord2(gc, u, v, nullptr);
  DlPayload o;
  if (!dlSaveBegin(gc, 89, 8, o)) return;
  o.f(u); o.f(v);
  dlSaveEnd(gc, o);
}

// u points to both coordinates: u[0] is the first and u[1] the second, despite the single name. A
// one-element array would be read past its end.
void svEvalCoord2fv(const GLfloat *u) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) gcEvalCoord2(gc, u[0], u[1], nullptr);
  DlPayload o;
  if (!dlSaveBegin(gc, 89, 8, o)) return;
  o.f(u[0]); o.f(u[1]);
  dlSaveEnd(gc, o);
}

void svPixelTransferi(GLenum pname, GLint param) {
  GlContext* gc = gcCurrent();
  // There is no integer immediate call here; param is converted and passed to imPixelTransferf.
  // The conversion is exact up to 16777216 in magnitude, so ordinary shifts, offsets and 0 or 1
  // flags arrive unchanged.
  if (dlCompileAndExecute(gc)) imPixelTransferf(pname, static_cast<GLfloat>(param));
  DlPayload o;
  if (!dlSaveBegin(gc, 102, 8, o)) return;
  // The node keeps param as the original integer, not the float used above, so it needs number 102
  // and a reader that does the conversion itself. With 101 the integer 1 would be taken for the
  // bits of a tiny float instead of 1.0.
  o.u(pname); o.u(param);
  dlSaveEnd(gc, o);
}

}  // namespace zticd
