// The save functions of the fixed vertex attributes (colour, normal, texture
// coordinate, vertex, fog coordinate): every type and form is converted once
// here to the float form its execute function replays (colours given as
// bytes keep four bytes), so that replay is a plain float-vector call. In
// GL_COMPILE_AND_EXECUTE mode the command itself runs first through the
// dispatch table in force.
#include <GL/gl.h>
#include <GL/glext.h>

#include "dlist/dl_save.h"

namespace zticd {

// Records glColor, glNormal, glTexCoord, glVertex and glFogCoord calls as display list nodes,
// reducing the many argument types to a few float payloads plus one four-byte colour payload. Each
// function reads the current context, forwards the caller's unconverted arguments when the list is
// also being executed, then takes a node, fills its payload and appends it. The payload size given
// to dlSaveBegin must equal what the writes add up to, because DlPayload only advances a pointer.
// When no node can be had the function returns early and the list simply lacks that command. A
// context must be current, since listMode is read from it at once.
void svColor3b(GLbyte red, GLbyte green, GLbyte blue) {
  GlContext* gc = gcCurrent();
  // The slot constant and the GlFn type must name the same command: dlInForce casts whatever
  // pointer the slot holds, so a mismatched pair would call through the wrong signature. Running
  // this before the node is taken lets the command take effect even if recording then fails.
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3b>(gc, kGlSlotColor3b)(red, green, blue);
  DlPayload o;
  // Opcode 13 is the packed colour node: one word of red, green, blue and alpha bytes, shared by
  // all the byte colour forms with three or four components.
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  // The signed components map by 2c + 1, so 0 becomes 1, 64 becomes 129 and 127 becomes 255. The
  // call has no alpha, so 255, full opacity, fills the fourth byte.
  o.bytes(dlColorByte(red), dlColorByte(green), dlColorByte(blue), 255);
  // Appending comes last, so a node joins the chain only once its payload is complete.
  dlSaveEnd(gc, o);
}

// Exactly three bytes are read from v. Their converted values go into the node, not the pointer,
// so the caller may reuse the array as soon as this returns.
void svColor3bv(const GLbyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3bv>(gc, kGlSlotColor3bv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(dlColorByte(v[0]), dlColorByte(v[1]), dlColorByte(v[2]), 255);
  dlSaveEnd(gc, o);
}

// The executed command receives the full doubles, while the list keeps floats: 0.1 is replayed as
// the nearest single-precision value, about 0.100000001.
void svColor3d(GLdouble red, GLdouble green, GLdouble blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3d>(gc, kGlSlotColor3d)(red, green, blue);
  DlPayload o;
  // Twelve bytes are three 32-bit words. The size follows the stored floats and not the double
  // arguments, which would need 24.
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(static_cast<GLfloat>(red)); o.f(static_cast<GLfloat>(green)); o.f(static_cast<GLfloat>(blue));
  dlSaveEnd(gc, o);
}

// Reads 24 bytes from the caller's array and records 12, giving the same node as svColor3d for
// equal components.
void svColor3dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3dv>(gc, kGlSlotColor3dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

void svColor3f(GLfloat red, GLfloat green, GLfloat blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3f>(gc, kGlSlotColor3f)(red, green, blue);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(static_cast<GLfloat>(red)); o.f(static_cast<GLfloat>(green)); o.f(static_cast<GLfloat>(blue));
  dlSaveEnd(gc, o);
}

// Copies the three floats at record time; replay sees these values even if the application later
// changes the array.
void svColor3fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3fv>(gc, kGlSlotColor3fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// Integer colours are normalised, not just cast: 2147483647 becomes 1.0 and -2147483648 becomes
// -1.0. Zero becomes 1/4294967295, about 2.3e-10, because the mapping is (2c + 1) / (2^32 - 1).
void svColor3i(GLint red, GLint green, GLint blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3i>(gc, kGlSlotColor3i)(red, green, blue);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  // The dlNorm overload is chosen by the argument's type, and with it the divisor. Holding these
  // values in a variable of another integer type would silently change the scale.
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue));
  dlSaveEnd(gc, o);
}

// The element type of v selects the signed 32-bit dlNorm, so equal components give the same
// payload as svColor3i.
void svColor3iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3iv>(gc, kGlSlotColor3iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// Signed shorts map by (2c + 1) / 65535: 32767 becomes 1.0, -32768 becomes -1.0 and 0 becomes
// about 0.000015. Negative results are stored as they are.
void svColor3s(GLshort red, GLshort green, GLshort blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3s>(gc, kGlSlotColor3s)(red, green, blue);
  DlPayload o;
  // Shorts are widened to floats, so the payload is 12 bytes although the arguments hold only 6.
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue));
  dlSaveEnd(gc, o);
}

// Three shorts are read and normalised here, once; replaying the list repeats no conversion.
void svColor3sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3sv>(gc, kGlSlotColor3sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// Unsigned bytes already have the encoding of the packed node and are stored without any
// arithmetic.
void svColor3ub(GLubyte red, GLubyte green, GLubyte blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3ub>(gc, kGlSlotColor3ub)(red, green, blue);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  // The constant alpha makes a three-component call record the same word as svColor4ub with alpha
  // 255; (10, 20, 30) is stored as the bytes 10, 20, 30, 255.
  o.bytes(red, green, blue, 255);
  dlSaveEnd(gc, o);
}

// The fourth byte comes from the constant and not from v[3], so an array of just three bytes is
// enough.
void svColor3ubv(const GLubyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3ubv>(gc, kGlSlotColor3ubv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(v[0], v[1], v[2], 255);
  dlSaveEnd(gc, o);
}

// Unsigned integers map by c / 4294967295: 0 stays exactly 0.0 and 4294967295 becomes 1.0, unlike
// the signed forms, where zero gives a small positive value.
void svColor3ui(GLuint red, GLuint green, GLuint blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3ui>(gc, kGlSlotColor3ui)(red, green, blue);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  // The product is formed in double and rounded to float once; a 32-bit integer can have more
  // significant bits than the 24 a float holds.
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue));
  dlSaveEnd(gc, o);
}

// The unsigned element type matters here: the same bits read as GLint would turn 4294967295 into
// -1 and give a value near zero instead of 1.0.
void svColor3uiv(const GLuint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3uiv>(gc, kGlSlotColor3uiv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// Unsigned shorts map by c / 65535, so 0 gives 0.0, 13107 gives about 0.2 and 65535 gives 1.0.
void svColor3us(GLushort red, GLushort green, GLushort blue) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3us>(gc, kGlSlotColor3us)(red, green, blue);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue));
  dlSaveEnd(gc, o);
}

// In GL_COMPILE_AND_EXECUTE mode v is read twice, first by the forwarded command and then here, so
// it must stay valid and unchanged for the whole call.
void svColor3usv(const GLushort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor3usv>(gc, kGlSlotColor3usv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 11, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// Alpha goes through the same 2c + 1 mapping as the colour components, so an alpha of 127 is
// stored as 255 and an alpha of 0 as 1.
void svColor4b(GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4b>(gc, kGlSlotColor4b)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(dlColorByte(red), dlColorByte(green), dlColorByte(blue), dlColorByte(alpha));
  dlSaveEnd(gc, o);
}

// Needs four readable bytes in v, one more than the three-component form, although both record the
// same opcode and size.
void svColor4bv(const GLbyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4bv>(gc, kGlSlotColor4bv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(dlColorByte(v[0]), dlColorByte(v[1]), dlColorByte(v[2]), dlColorByte(v[3]));
  dlSaveEnd(gc, o);
}

// Four-component colours that are not bytes use opcode 12 with four floats. It must stay distinct
// from opcode 11, whose payload ends after blue and holds no alpha.
void svColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4d>(gc, kGlSlotColor4d)(red, green, blue, alpha);
  DlPayload o;
  // Sixteen bytes for four floats. Too small a size here would let the last write run past the
  // payload; too large a one would leave bytes unset that are then copied into the list.
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(static_cast<GLfloat>(red)); o.f(static_cast<GLfloat>(green)); o.f(static_cast<GLfloat>(blue)); o.f(static_cast<GLfloat>(alpha));
  dlSaveEnd(gc, o);
}

// Each of the four doubles is rounded to float separately, alpha included, before it is stored.
void svColor4dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4dv>(gc, kGlSlotColor4dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// The float form needs no conversion and, like the three-component one, applies no clamping to
// colour or alpha.
void svColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4f>(gc, kGlSlotColor4f)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(static_cast<GLfloat>(red)); o.f(static_cast<GLfloat>(green)); o.f(static_cast<GLfloat>(blue)); o.f(static_cast<GLfloat>(alpha));
  dlSaveEnd(gc, o);
}

// Reads four floats in the order red, green, blue, alpha, which is also the order of the payload
// words.
void svColor4fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4fv>(gc, kGlSlotColor4fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// All four components are normalised with the signed 32-bit scale, so an opaque alpha is
// 2147483647; passing 1 gives about 7e-10, almost fully transparent.
void svColor4i(GLint red, GLint green, GLint blue, GLint alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4i>(gc, kGlSlotColor4i)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue)); o.f(dlNorm(alpha));
  dlSaveEnd(gc, o);
}

// The normalised values are stored, so the list does not depend on the array or on its integer
// type afterwards.
void svColor4iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4iv>(gc, kGlSlotColor4iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// Uses the signed short scale for alpha too: 32767 is opaque, and 16383 gives 32767 / 65535, just
// below one half.
void svColor4s(GLshort red, GLshort green, GLshort blue, GLshort alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4s>(gc, kGlSlotColor4s)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue)); o.f(dlNorm(alpha));
  dlSaveEnd(gc, o);
}

// Reads eight bytes and records sixteen, four normalised floats in the order of the array.
void svColor4sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4sv>(gc, kGlSlotColor4sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// The caller's alpha takes the byte that the three-component forms fill with 255; otherwise the
// node is the same, so one execute function serves both.
void svColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4ub>(gc, kGlSlotColor4ub)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(red, green, blue, alpha);
  dlSaveEnd(gc, o);
}

// The four bytes are written one by one, so their order in the payload is that of the array on any
// machine, and v needs no alignment.
void svColor4ubv(const GLubyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4ubv>(gc, kGlSlotColor4ubv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 13, 4, o)) return;
  o.bytes(v[0], v[1], v[2], v[3]);
  dlSaveEnd(gc, o);
}

// The unsigned 32-bit scale makes 4294967295 the value for full intensity or opacity, and 0 gives
// exactly 0.0.
void svColor4ui(GLuint red, GLuint green, GLuint blue, GLuint alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4ui>(gc, kGlSlotColor4ui)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue)); o.f(dlNorm(alpha));
  dlSaveEnd(gc, o);
}

// v must supply four GLuint values; each is normalised on its own, with no premultiplication by
// alpha.
void svColor4uiv(const GLuint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4uiv>(gc, kGlSlotColor4uiv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// With the 65535 divisor, (65535, 0, 0, 65535) is recorded as (1.0, 0.0, 0.0, 1.0).
void svColor4us(GLushort red, GLushort green, GLushort blue, GLushort alpha) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4us>(gc, kGlSlotColor4us)(red, green, blue, alpha);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(red)); o.f(dlNorm(green)); o.f(dlNorm(blue)); o.f(dlNorm(alpha));
  dlSaveEnd(gc, o);
}

// Ends the colour group: like the other non-byte four-component forms it produces an opcode 12
// node, so replay cannot tell which type the application used.
void svColor4usv(const GLushort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnColor4usv>(gc, kGlSlotColor4usv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 12, 16, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2])); o.f(dlNorm(v[3]));
  dlSaveEnd(gc, o);
}

// Normal bytes become floats instead of a packed word, which keeps their sign: 127 gives 1.0 and
// -128 gives -1.0. Zero gives 1/255, so (0, 0, 127) is recorded as about (0.0039, 0.0039, 1.0).
void svNormal3b(GLbyte nx, GLbyte ny, GLbyte nz) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3b>(gc, kGlSlotNormal3b)(nx, ny, nz);
  DlPayload o;
  // Opcode 17 is the only normal node, always three floats, whichever argument type was used.
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(nx)); o.f(dlNorm(ny)); o.f(dlNorm(nz));
  dlSaveEnd(gc, o);
}

// Three signed bytes are read, and the signed byte overload of dlNorm scales each by 1/255 after
// 2c + 1.
void svNormal3bv(const GLbyte *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3bv>(gc, kGlSlotNormal3bv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// Floating-point normals are only narrowed to float. No unit length is enforced, so (0, 0, 2) is
// recorded with length 2.
void svNormal3d(GLdouble nx, GLdouble ny, GLdouble nz) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3d>(gc, kGlSlotNormal3d)(nx, ny, nz);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(static_cast<GLfloat>(nx)); o.f(static_cast<GLfloat>(ny)); o.f(static_cast<GLfloat>(nz));
  dlSaveEnd(gc, o);
}

// The doubles are narrowed on the way into the node; the forwarded command, if any, has already
// had the original array.
void svNormal3dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3dv>(gc, kGlSlotNormal3dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// The components pass through unscaled, in contrast to the integer normal forms, which are mapped
// to the range -1 to 1.
void svNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3f>(gc, kGlSlotNormal3f)(nx, ny, nz);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(static_cast<GLfloat>(nx)); o.f(static_cast<GLfloat>(ny)); o.f(static_cast<GLfloat>(nz));
  dlSaveEnd(gc, o);
}

// Takes a snapshot of three floats, so one scratch array can be reused for successive normals
// while a list is compiled.
void svNormal3fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3fv>(gc, kGlSlotNormal3fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// The signed 32-bit mapping makes 2147483647 a component of 1.0; a literal 1 would be recorded as
// roughly 7e-10 and not as a unit component.
void svNormal3i(GLint nx, GLint ny, GLint nz) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3i>(gc, kGlSlotNormal3i)(nx, ny, nz);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(nx)); o.f(dlNorm(ny)); o.f(dlNorm(nz));
  dlSaveEnd(gc, o);
}

// Same mapping as svNormal3i, read from an array of three GLint values.
void svNormal3iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3iv>(gc, kGlSlotNormal3iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// A normal along z is (0, 0, 32767) here and is recorded as about (0.000015, 0.000015, 1.0).
void svNormal3s(GLshort nx, GLshort ny, GLshort nz) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3s>(gc, kGlSlotNormal3s)(nx, ny, nz);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(nx)); o.f(dlNorm(ny)); o.f(dlNorm(nz));
  dlSaveEnd(gc, o);
}

// Reads six bytes of shorts and writes the twelve-byte payload that every normal form shares.
void svNormal3sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnNormal3sv>(gc, kGlSlotNormal3sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 17, 12, o)) return;
  o.f(dlNorm(v[0])); o.f(dlNorm(v[1])); o.f(dlNorm(v[2]));
  dlSaveEnd(gc, o);
}

// A one-component coordinate is recorded as a two-component one with t = 0, the value GL defines
// for the missing t, so it needs no opcode of its own.
void svTexCoord1d(GLdouble s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1d>(gc, kGlSlotTexCoord1d)(s);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  // The explicit zero is required: the payload has room for two floats, and the second would
  // otherwise be left unset.
  o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Only v[0] is read; the second payload word is the constant, so an array of one element is
// enough.
void svTexCoord1dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1dv>(gc, kGlSlotTexCoord1dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Recording s = 0.25 produces the same node as svTexCoord2f(0.25, 0).
void svTexCoord1f(GLfloat s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1f>(gc, kGlSlotTexCoord1f)(s);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Forwards the one-component command itself when executing; only the recorded form is widened to
// two components.
void svTexCoord1fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1fv>(gc, kGlSlotTexCoord1fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Texture coordinates given as integers are cast, not normalised: 3 is recorded as 3.0. Using
// dlNorm here would shrink every coordinate to almost zero.
void svTexCoord1i(GLint s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1i>(gc, kGlSlotTexCoord1i)(s);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// A cast to float is exact only up to 2^24 in magnitude; 16777217, for example, is recorded as
// 16777216.0.
void svTexCoord1iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1iv>(gc, kGlSlotTexCoord1iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Every GLshort value fits a float exactly, so this conversion loses nothing.
void svTexCoord1s(GLshort s) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1s>(gc, kGlSlotTexCoord1s)(s);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// The single short is read at record time and t is again stored as zero.
void svTexCoord1sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord1sv>(gc, kGlSlotTexCoord1sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(0.0f);
  dlSaveEnd(gc, o);
}

// Opcode 22 holds s and t. The r and q components are not in the payload, as GL defines them as 0
// and 1 for this command.
void svTexCoord2d(GLdouble s, GLdouble t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2d>(gc, kGlSlotTexCoord2d)(s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// Two doubles shrink to two floats, hence a payload of 8 bytes and not 16.
void svTexCoord2dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2dv>(gc, kGlSlotTexCoord2dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Coordinates outside 0 to 1 are kept as given, so repeat and wrap modes still see them at replay.
void svTexCoord2f(GLfloat s, GLfloat t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2f>(gc, kGlSlotTexCoord2f)(s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// Reads exactly two floats and keeps no reference to v.
void svTexCoord2fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2fv>(gc, kGlSlotTexCoord2fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Integers keep their numeric value, so (1, 2) is recorded as (1.0, 2.0).
void svTexCoord2i(GLint s, GLint t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2i>(gc, kGlSlotTexCoord2i)(s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// As in the scalar form, the elements are cast and not scaled, with rounding possible beyond 2^24.
void svTexCoord2iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2iv>(gc, kGlSlotTexCoord2iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Negative shorts stay negative: (-1, 4) is recorded as (-1.0, 4.0).
void svTexCoord2s(GLshort s, GLshort t) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2s>(gc, kGlSlotTexCoord2s)(s, t);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t));
  dlSaveEnd(gc, o);
}

// Two shorts, four bytes in the caller's array, become the eight-byte payload of opcode 22.
void svTexCoord2sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord2sv>(gc, kGlSlotTexCoord2sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 22, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// A third component changes the opcode to 23 and the size to 12. Opcode, size and number of writes
// have to change together.
void svTexCoord3d(GLdouble s, GLdouble t, GLdouble r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3d>(gc, kGlSlotTexCoord3d)(s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

void svTexCoord3dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3dv>(gc, kGlSlotTexCoord3dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// r is stored explicitly, but q is not, which keeps this form apart from the sixteen-byte opcode
// 24.
void svTexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3f>(gc, kGlSlotTexCoord3f)(s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

void svTexCoord3fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3fv>(gc, kGlSlotTexCoord3fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// The three integers are cast by value, so layer-like r values such as 7 are replayed as 7.0.
void svTexCoord3i(GLint s, GLint t, GLint r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3i>(gc, kGlSlotTexCoord3i)(s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

void svTexCoord3iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3iv>(gc, kGlSlotTexCoord3iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

void svTexCoord3s(GLshort s, GLshort t, GLshort r) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3s>(gc, kGlSlotTexCoord3s)(s, t, r);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r));
  dlSaveEnd(gc, o);
}

// Reads three shorts; the recorded node equals that of svTexCoord3f given the same numbers.
void svTexCoord3sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord3sv>(gc, kGlSlotTexCoord3sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 23, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// Opcode 24 stores q as well. The coordinates are not divided by q while recording: (2, 4, 0, 2)
// is kept as these four values.
void svTexCoord4d(GLdouble s, GLdouble t, GLdouble r, GLdouble q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4d>(gc, kGlSlotTexCoord4d)(s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

void svTexCoord4dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4dv>(gc, kGlSlotTexCoord4dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

void svTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4f>(gc, kGlSlotTexCoord4f)(s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// All four floats come from v, so the array must be complete even when q is 1.
void svTexCoord4fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4fv>(gc, kGlSlotTexCoord4fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// q is cast like the others, so an integer q of 1 becomes 1.0, the neutral divisor.
void svTexCoord4i(GLint s, GLint t, GLint r, GLint q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4i>(gc, kGlSlotTexCoord4i)(s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

void svTexCoord4iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4iv>(gc, kGlSlotTexCoord4iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

void svTexCoord4s(GLshort s, GLshort t, GLshort r, GLshort q) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4s>(gc, kGlSlotTexCoord4s)(s, t, r, q);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(s)); o.f(static_cast<GLfloat>(t)); o.f(static_cast<GLfloat>(r)); o.f(static_cast<GLfloat>(q));
  dlSaveEnd(gc, o);
}

// Closes the texture coordinate group; four shorts are widened exactly to four floats.
void svTexCoord4sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnTexCoord4sv>(gc, kGlSlotTexCoord4sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 24, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// Opcode 25 stores only x and y; GL defines z as 0 and w as 1 for this command. When executing,
// the vertex is emitted at once with double arguments, so its position can differ from the
// replayed one by float rounding.
void svVertex2d(GLdouble x, GLdouble y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2d>(gc, kGlSlotVertex2d)(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

void svVertex2dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2dv>(gc, kGlSlotVertex2dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// The position is copied into the node, so a loop may step through or overwrite its vertex array
// while compiling.
void svVertex2fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2fv>(gc, kGlSlotVertex2fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Vertex integers are coordinates, not fractions: (640, 480) is recorded as (640.0, 480.0).
void svVertex2i(GLint x, GLint y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2i>(gc, kGlSlotVertex2i)(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

void svVertex2iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2iv>(gc, kGlSlotVertex2iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

void svVertex2s(GLshort x, GLshort y) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2s>(gc, kGlSlotVertex2s)(x, y);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y));
  dlSaveEnd(gc, o);
}

// Two shorts are read and converted exactly, the cheapest vertex array form for the caller, but
// the list still spends 8 bytes on it.
void svVertex2sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex2sv>(gc, kGlSlotVertex2sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 25, 8, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1]));
  dlSaveEnd(gc, o);
}

// Opcode 26 adds z. Large double coordinates lose detail: 16777217.0 is replayed as 16777216.0,
// while the immediate command gets the exact value.
void svVertex3d(GLdouble x, GLdouble y, GLdouble z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3d>(gc, kGlSlotVertex3d)(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svVertex3dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3dv>(gc, kGlSlotVertex3dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// Reads three floats; a missing w is not written, so the payload is 12 bytes and not 16.
void svVertex3fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3fv>(gc, kGlSlotVertex3fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// Integer positions beyond 2^24 in magnitude may be rounded when cast, so neighbouring vertices
// can coincide in the list.
void svVertex3i(GLint x, GLint y, GLint z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3i>(gc, kGlSlotVertex3i)(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

void svVertex3iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3iv>(gc, kGlSlotVertex3iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

void svVertex3s(GLshort x, GLshort y, GLshort z) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3s>(gc, kGlSlotVertex3s)(x, y, z);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z));
  dlSaveEnd(gc, o);
}

// The twelve-byte payload has the same layout as that of svVertex3fv, so replay treats both alike.
void svVertex3sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex3sv>(gc, kGlSlotVertex3sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 26, 12, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2]));
  dlSaveEnd(gc, o);
}

// Opcode 27 keeps w as given, with no perspective division: (2, 4, 6, 2) is stored unchanged and
// any transformation is left to replay.
void svVertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4d>(gc, kGlSlotVertex4d)(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

void svVertex4dv(const GLdouble *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4dv>(gc, kGlSlotVertex4dv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

void svVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4f>(gc, kGlSlotVertex4f)(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// Four floats are read in the order x, y, z, w, which the payload repeats.
void svVertex4fv(const GLfloat *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4fv>(gc, kGlSlotVertex4fv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// w is cast and not normalised, so 1 is recorded as 1.0 and leaves the position unscaled.
void svVertex4i(GLint x, GLint y, GLint z, GLint w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4i>(gc, kGlSlotVertex4i)(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

void svVertex4iv(const GLint *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4iv>(gc, kGlSlotVertex4iv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

void svVertex4s(GLshort x, GLshort y, GLshort z, GLshort w) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4s>(gc, kGlSlotVertex4s)(x, y, z, w);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(x)); o.f(static_cast<GLfloat>(y)); o.f(static_cast<GLfloat>(z)); o.f(static_cast<GLfloat>(w));
  dlSaveEnd(gc, o);
}

// All four components must be present in v; none is filled in with a default here.
void svVertex4sv(const GLshort *v) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnVertex4sv>(gc, kGlSlotVertex4sv)(v);
  DlPayload o;
  if (!dlSaveBegin(gc, 27, 16, o)) return;
  o.f(static_cast<GLfloat>(v[0])); o.f(static_cast<GLfloat>(v[1])); o.f(static_cast<GLfloat>(v[2])); o.f(static_cast<GLfloat>(v[3]));
  dlSaveEnd(gc, o);
}

// Opcode 174 carries a single float. The coordinate is neither clamped nor turned into a fog
// factor while recording.
void svFogCoordf(GLfloat coord) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnFogCoordf>(gc, kGlSlotFogCoordf)(coord);
  DlPayload o;
  if (!dlSaveBegin(gc, 174, 4, o)) return;
  o.f(static_cast<GLfloat>(coord));
  dlSaveEnd(gc, o);
}

// The pointer form reads one element and records the same four-byte node as svFogCoordf.
void svFogCoordfv(const GLfloat *coord) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnFogCoordfv>(gc, kGlSlotFogCoordfv)(coord);
  DlPayload o;
  if (!dlSaveBegin(gc, 174, 4, o)) return;
  o.f(static_cast<GLfloat>(coord[0]));
  dlSaveEnd(gc, o);
}

// Only the recorded value is narrowed to float, which is why the payload is 4 bytes for an 8-byte
// argument.
void svFogCoordd(GLdouble coord) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnFogCoordd>(gc, kGlSlotFogCoordd)(coord);
  DlPayload o;
  if (!dlSaveBegin(gc, 174, 4, o)) return;
  o.f(static_cast<GLfloat>(coord));
  dlSaveEnd(gc, o);
}

// Reads one double through the pointer and stores it as a float, so later changes to the variable
// do not reach the list.
void svFogCoorddv(const GLdouble *coord) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) dlInForce<GlFnFogCoorddv>(gc, kGlSlotFogCoorddv)(coord);
  DlPayload o;
  if (!dlSaveBegin(gc, 174, 4, o)) return;
  o.f(static_cast<GLfloat>(coord[0]));
  dlSaveEnd(gc, o);
}

}  // namespace zticd
