// The save functions of the attributes named by a leading selector: the
// multi-texture coordinates (texture unit) and the generic attributes
// (index). The selector is stored as passed, ahead of the float components;
// a generic attribute always records four components. In
// GL_COMPILE_AND_EXECUTE mode the command itself runs first through the
// dispatch table in force, which judges the selector.
#include <GL/gl.h>
#include <GL/glext.h>

#include "dlist/dl_save.h"

namespace zticd {

// The pattern for the whole set is to run the command if the list is also being executed, reserve
// a node, write the selector and the floats, and close the node. Opcode 159 carries two
// coordinates and serves the one-coordinate forms as well, so t is filled with 0. A call with s =
// 0.25 stores the target, 0.25 and 0.
void svMultiTexCoord1d(GLenum target, GLdouble s) {
  GlContext* gc = gcCurrent();
  // The function type and the slot constant must name the same command, because the type fixes the
  // signature used to call whatever the table holds in that slot. The command gets the double as
  // passed, not the narrowed value.
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1d>(gc, kGlSlotMultiTexCoord1d)(target, s);
  DlPayload o;
  // The size is one selector word plus two floats, 4 + 8 = 12 bytes, and has to agree with the
  // writes that follow. On a false return nothing is written and dlSaveEnd is not called, while an
  // immediate call made above stays in effect.
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// The element is read while the list is compiled and stored by value, so the caller may reuse the
// array afterwards without changing the list.
void svMultiTexCoord1dv(GLenum target, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1dv>(gc, kGlSlotMultiTexCoord1dv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// The cast changes nothing for a float argument, so the node holds exactly the value the immediate
// call received.
void svMultiTexCoord1f(GLenum target, GLfloat s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1f>(gc, kGlSlotMultiTexCoord1f)(target, s);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// v must point to a readable float even when the list is only being compiled, because the node
// takes v[0] itself.
void svMultiTexCoord1fv(GLenum target, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1fv>(gc, kGlSlotMultiTexCoord1fv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// The integer is converted by value and not scaled to a unit range, so s = 3 is stored as 3.0.
// Beyond 2^24 a float cannot hold every integer: 16777217 is stored as 16777216.
void svMultiTexCoord1i(GLenum target, GLint s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1i>(gc, kGlSlotMultiTexCoord1i)(target, s);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Only v[0] goes into the node, with the same rounding of large integers as in the scalar form.
void svMultiTexCoord1iv(GLenum target, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1iv>(gc, kGlSlotMultiTexCoord1iv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Every 16-bit value fits a float exactly, so unlike the GLint form this one never rounds.
void svMultiTexCoord1s(GLenum target, GLshort s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1s>(gc, kGlSlotMultiTexCoord1s)(target, s);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// The node equals the one svMultiTexCoord1s writes for v[0]; the immediate call alone differs,
// since it goes through the slot of the vector form.
void svMultiTexCoord1sv(GLenum target, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord1sv>(gc, kGlSlotMultiTexCoord1sv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Here t comes from the caller instead of being filled in. When it is 0 the node is identical to
// that of a one-coordinate call, so a replay cannot tell which of the two was recorded.
void svMultiTexCoord2d(GLenum target, GLdouble s, GLdouble t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2d>(gc, kGlSlotMultiTexCoord2d)(target, s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// Each double is narrowed on its own. A value such as 0.1 becomes the nearest float, so the
// replayed coordinate can differ slightly from the one the immediate call was given.
void svMultiTexCoord2dv(GLenum target, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2dv>(gc, kGlSlotMultiTexCoord2dv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// This form fits the layout of node 159 directly, with neither filler nor rounding.
void svMultiTexCoord2f(GLenum target, GLfloat s, GLfloat t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2f>(gc, kGlSlotMultiTexCoord2f)(target, s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  // The target is written as the full enumerant: GL_TEXTURE3 goes in as 0x84C3, not as unit number
  // 3. No range check precedes it, so a bad target is recorded like any other.
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// Two readable elements are needed, and both are copied into the node; the pointer itself is not
// kept.
void svMultiTexCoord2fv(GLenum target, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2fv>(gc, kGlSlotMultiTexCoord2fv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// The arguments (2, 5) are stored as 2.0 and 5.0. The node keeps no trace of the integer type, so
// the float and integer forms replay alike.
void svMultiTexCoord2i(GLenum target, GLint s, GLint t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2i>(gc, kGlSlotMultiTexCoord2i)(target, s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// The immediate call receives the integer array itself, while the node receives v[0] and v[1] as
// floats; for magnitudes up to 2^24 the two carry the same values.
void svMultiTexCoord2iv(GLenum target, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2iv>(gc, kGlSlotMultiTexCoord2iv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Negative values keep their sign through the conversion: (-1, 7) is stored as -1.0 and 7.0.
void svMultiTexCoord2s(GLenum target, GLshort s, GLshort t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2s>(gc, kGlSlotMultiTexCoord2s)(target, s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// The elements are 2 bytes apart in the caller's array but 4 bytes apart in the node, so they are
// converted one at a time and cannot be copied as a block.
void svMultiTexCoord2sv(GLenum target, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord2sv>(gc, kGlSlotMultiTexCoord2sv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 159, 12, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// A third coordinate needs the longer node of opcode 160. The fourth one, q, is not stored, so the
// opcode is what shows that it was left out.
void svMultiTexCoord3d(GLenum target, GLdouble s, GLdouble t, GLdouble r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3d>(gc, kGlSlotMultiTexCoord3d)(target, s, t, r);
  DlPayload o;
  // One selector word and three floats make 4 + 12 = 16 bytes. Opcode and size go together:
  // changing one without the other would put the payload out of step with its writes.
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

// Three doubles, 24 bytes in the caller's array, shrink to 12 bytes in the node.
void svMultiTexCoord3dv(GLenum target, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3dv>(gc, kGlSlotMultiTexCoord3dv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// r is written even when it is 0; the call is not shortened to a node of opcode 159.
void svMultiTexCoord3f(GLenum target, GLfloat s, GLfloat t, GLfloat r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3f>(gc, kGlSlotMultiTexCoord3f)(target, s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

// The three values follow the selector in the order s, t, r, which is also their order in v.
void svMultiTexCoord3fv(GLenum target, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3fv>(gc, kGlSlotMultiTexCoord3fv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// The values are plain integers turned into floats, so (1, 2, 3) gives 1.0, 2.0 and 3.0.
void svMultiTexCoord3i(GLenum target, GLint s, GLint t, GLint r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3i>(gc, kGlSlotMultiTexCoord3i)(target, s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

// Each element rounds on its own: {1, 2, 16777219} is stored as 1.0, 2.0 and 16777220.0, the last
// being the nearest value a float can hold.
void svMultiTexCoord3iv(GLenum target, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3iv>(gc, kGlSlotMultiTexCoord3iv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// The shorts are widened without loss, so a later replay uses exactly the numbers passed here.
void svMultiTexCoord3s(GLenum target, GLshort s, GLshort t, GLshort r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3s>(gc, kGlSlotMultiTexCoord3s)(target, s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

// v must hold three elements; a shorter array would be read past its end while the node is filled.
void svMultiTexCoord3sv(GLenum target, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord3sv>(gc, kGlSlotMultiTexCoord3sv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 160, 16, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// With all four coordinates given, nothing is left for a default, and opcode 161 stores them in
// full. q is kept even when it is 1, so such a call is not reduced to the three-coordinate node.
void svMultiTexCoord4d(GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4d>(gc, kGlSlotMultiTexCoord4d)(target, s, t, r, q);
  DlPayload o;
  // One selector word and four floats make 4 + 16 = 20 bytes, the longest of the three texture
  // coordinate nodes.
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// All four doubles are narrowed before they are stored, so the list holds single precision
// whichever form the application used.
void svMultiTexCoord4dv(GLenum target, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4dv>(gc, kGlSlotMultiTexCoord4dv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The components are stored as given, without dividing s, t and r by q.
void svMultiTexCoord4f(GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4f>(gc, kGlSlotMultiTexCoord4f)(target, s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// The array already holds floats in node order, but the values still pass through o.f one by one,
// as in the other forms.
void svMultiTexCoord4fv(GLenum target, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4fv>(gc, kGlSlotMultiTexCoord4fv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// q is converted like the rest: a call with (4, 2, 0, 2) stores 4.0, 2.0, 0.0 and 2.0.
void svMultiTexCoord4i(GLenum target, GLint s, GLint t, GLint r, GLint q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4i>(gc, kGlSlotMultiTexCoord4i)(target, s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// Four elements are read from v, and in execute mode the command has run on the same array before
// they are.
void svMultiTexCoord4iv(GLenum target, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4iv>(gc, kGlSlotMultiTexCoord4iv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The last scalar texture coordinate form; its shorts reach the node exactly and share opcode 161
// with the double, float and int forms.
void svMultiTexCoord4s(GLenum target, GLshort s, GLshort t, GLshort r, GLshort q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4s>(gc, kGlSlotMultiTexCoord4s)(target, s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// Reads v[0] to v[3] during the call, so later changes to the array do not reach the list.
void svMultiTexCoord4sv(GLenum target, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnMultiTexCoord4sv>(gc, kGlSlotMultiTexCoord4sv)(target, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 161, 20, o)) return;
  o.u(target); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// Generic attributes use one node, opcode 207, whatever the number of components given. The ones
// not passed are filled with 0, 0 and 1, the GL defaults for y, z and w, so x = 5 is stored as 5,
// 0, 0, 1.
void svVertexAttrib1d(GLuint index, GLdouble x) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1d>(gc, kGlSlotVertexAttrib1d)(index, x);
  DlPayload o;
  // The size is fixed at 20 bytes, one word for the index and four for the components. It stays
  // the same in the one, two and three component forms because the filler is written too.
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  // The index goes in without the integer mark, which is how a replay knows that floats follow:
  // index 3 is stored as 0x00000003, while an integer command would store 0xC0000003.
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// Just v[0] is read; the other three components are constants, so the array needs no more than one
// element.
void svVertexAttrib1dv(GLuint index, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1dv>(gc, kGlSlotVertexAttrib1dv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The immediate call passes x alone and leaves the defaults to the command, whereas the node
// spells them out.
void svVertexAttrib1f(GLuint index, GLfloat x) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1f>(gc, kGlSlotVertexAttrib1f)(index, x);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// Index 0 takes the same path as any other index; there is no separate branch for it while saving.
void svVertexAttrib1fv(GLuint index, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1fv>(gc, kGlSlotVertexAttrib1fv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The short is converted by value: 32767 is stored as 32767.0, not as 1.0. Scaling belongs to the
// forms with N in their name.
void svVertexAttrib1s(GLuint index, GLshort x) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1s>(gc, kGlSlotVertexAttrib1s)(index, x);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The filler must keep w at 1; with 0 there, a replay would set a different attribute from the one
// the command sets directly.
void svVertexAttrib1sv(GLuint index, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib1sv>(gc, kGlSlotVertexAttrib1sv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(0.0f); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// y now comes from the caller, and the filler shrinks to z = 0 and w = 1.
void svVertexAttrib2d(GLuint index, GLdouble x, GLdouble y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2d>(gc, kGlSlotVertexAttrib2d)(index, x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The doubles {0.5, 2} are stored as 0.5, 2, 0, 1; both happen to be exact in a float, which is
// not true of doubles in general.
void svVertexAttrib2dv(GLuint index, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2dv>(gc, kGlSlotVertexAttrib2dv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The stored node equals that of svVertexAttrib4f called with (x, y, 0, 1), so a replay needs no
// knowledge of the shorter form.
void svVertexAttrib2f(GLuint index, GLfloat x, GLfloat y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2f>(gc, kGlSlotVertexAttrib2f)(index, x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// Two elements are read from v, and z and w never come from the array even if it is longer.
void svVertexAttrib2fv(GLuint index, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2fv>(gc, kGlSlotVertexAttrib2fv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The arguments (-2, 9) give -2, 9, 0, 1 in the node, exact because shorts fit a float.
void svVertexAttrib2s(GLuint index, GLshort x, GLshort y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2s>(gc, kGlSlotVertexAttrib2s)(index, x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The array is consumed within the call, both by the immediate command, if it runs, and by the two
// reads for the node.
void svVertexAttrib2sv(GLuint index, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib2sv>(gc, kGlSlotVertexAttrib2sv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(0.0f); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// Only w is filled in here, with 1, so a position passed as three values stays an ordinary point
// in homogeneous coordinates.
void svVertexAttrib3d(GLuint index, GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3d>(gc, kGlSlotVertexAttrib3d)(index, x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The immediate command works from the caller's doubles, while the list keeps floats; the two can
// differ in the low bits.
void svVertexAttrib3dv(GLuint index, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3dv>(gc, kGlSlotVertexAttrib3dv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// No value is changed on the way: x, y and z are already floats and w is the constant 1.
void svVertexAttrib3f(GLuint index, GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3f>(gc, kGlSlotVertexAttrib3f)(index, x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// v[3] is not touched, so an array of exactly three floats is enough.
void svVertexAttrib3fv(GLuint index, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3fv>(gc, kGlSlotVertexAttrib3fv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The shorts (1, 2, 3) are stored as 1, 2, 3, 1, the same node the float and double forms write
// for these numbers.
void svVertexAttrib3s(GLuint index, GLshort x, GLshort y, GLshort z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3s>(gc, kGlSlotVertexAttrib3s)(index, x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// Three 16-bit elements are widened singly, since their spacing in v does not match the 4-byte
// words of the node.
void svVertexAttrib3sv(GLuint index, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib3sv>(gc, kGlSlotVertexAttrib3sv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(1.0f);
  dlSaveEnd(gc, o);
}

// The normalized forms scale integers to a unit range before storing them. This happens while
// saving, so the node holds finished floats and a replay does not need to know the source type or
// that scaling took place.
void svVertexAttrib4Nbv(GLuint index, const GLbyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nbv>(gc, kGlSlotVertexAttrib4Nbv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// dlNorm is resolved by the element type, so the pointer type in the signature matters: a cast of
// v to another integer type would change the scale applied.
void svVertexAttrib4Niv(GLuint index, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Niv>(gc, kGlSlotVertexAttrib4Niv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// The conversion is applied to all four components, w included; there is no filler in a
// four-component form.
void svVertexAttrib4Nsv(GLuint index, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nsv>(gc, kGlSlotVertexAttrib4Nsv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// Unsigned bytes go through dlNormUnsignedByte and not through dlNorm like the other normalized
// types. GL maps 0 to 0.0 and 255 to 1.0 for this type.
void svVertexAttrib4Nub(GLuint index, GLubyte x, GLubyte y, GLubyte z, GLubyte w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nub>(gc, kGlSlotVertexAttrib4Nub)(index, x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNormUnsignedByte(x)); o.f(dlNormUnsignedByte(y)); o.f(dlNormUnsignedByte(z)); o.f(dlNormUnsignedByte(w));
  dlSaveEnd(gc, o);
}

// The array version must use the same helper as the scalar one, so that both record equal nodes
// for equal bytes.
void svVertexAttrib4Nubv(GLuint index, const GLubyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nubv>(gc, kGlSlotVertexAttrib4Nubv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNormUnsignedByte(v[0])); o.f(dlNormUnsignedByte(v[1])); o.f(dlNormUnsignedByte(v[2])); o.f(dlNormUnsignedByte(v[3]));
  dlSaveEnd(gc, o);
}

// The immediate command is handed the raw unsigned integers and does its own scaling; the scaled
// floats are for the node only.
void svVertexAttrib4Nuiv(GLuint index, const GLuint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nuiv>(gc, kGlSlotVertexAttrib4Nuiv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// The source is unsigned, so the normalized range starts at 0, unlike the signed short form, which
// also covers negative values.
void svVertexAttrib4Nusv(GLuint index, const GLushort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4Nusv>(gc, kGlSlotVertexAttrib4Nusv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// Without N in the name the bytes keep their numeric value: -128 is stored as -128.0. Using dlNorm
// here would change what the list replays.
void svVertexAttrib4bv(GLuint index, const GLbyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4bv>(gc, kGlSlotVertexAttrib4bv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// All components come from the caller, w too, so a w of 0 is stored as 0 and not replaced by the
// default 1.
void svVertexAttrib4d(GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4d>(gc, kGlSlotVertexAttrib4d)(index, x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// The four doubles take 32 bytes in the array and 16 in the node, at the cost of double precision.
void svVertexAttrib4dv(GLuint index, const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4dv>(gc, kGlSlotVertexAttrib4dv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// This is the form the node mirrors most closely: an index followed by the four floats just as
// passed.
void svVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4f>(gc, kGlSlotVertexAttrib4f)(index, x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// The node is complete once dlSaveEnd has run, and it holds copies, so v may go out of scope right
// after the call.
void svVertexAttrib4fv(GLuint index, const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4fv>(gc, kGlSlotVertexAttrib4fv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// These integers become floats and are recorded without the integer mark, so a replay sets a float
// attribute. The mark in node 207 is for the glVertexAttribI commands, whose values stay 32-bit
// integers.
void svVertexAttrib4iv(GLuint index, const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4iv>(gc, kGlSlotVertexAttrib4iv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The values are not normalized, and each short is exact as a float.
void svVertexAttrib4s(GLuint index, GLshort x, GLshort y, GLshort z, GLshort w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4s>(gc, kGlSlotVertexAttrib4s)(index, x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// Reads four shorts and writes the same node as svVertexAttrib4s would for them.
void svVertexAttrib4sv(GLuint index, const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4sv>(gc, kGlSlotVertexAttrib4sv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// A byte of 255 is stored as 255.0 here, where svVertexAttrib4Nubv stores the normalized value;
// the two share opcode 207 and the difference survives only in the numbers.
void svVertexAttrib4ubv(GLuint index, const GLubyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4ubv>(gc, kGlSlotVertexAttrib4ubv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The conversion starts from an unsigned value, so large numbers stay positive. They may still
// round: 4294967295 is stored as 4294967296.
void svVertexAttrib4uiv(GLuint index, const GLuint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4uiv>(gc, kGlSlotVertexAttrib4uiv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The full unsigned range up to 65535 fits a float exactly, so no component is rounded and 65535
// is stored as 65535.0.
void svVertexAttrib4usv(GLuint index, const GLushort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertexAttrib4usv>(gc, kGlSlotVertexAttrib4usv)(index, v);
  DlPayload o;
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  o.u(index); o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

}  // namespace zticd
