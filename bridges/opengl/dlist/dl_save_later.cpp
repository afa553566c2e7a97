// Save functions of the commands GL gained after version 1.2 and from
// extensions, and of glEnable/glDisable. Nearly all run the immediate
// command first in GL_COMPILE_AND_EXECUTE mode and store their arguments;
// window positions, secondary colours and integer vertex attributes store
// their values converted, and a few check at compile time what sizes their
// node or decides its replay.
#include <GL/gl.h>
#include <GL/glext.h>

#include "dlist/dl_param_counts.h"
#include "dlist/dl_save.h"
#include "dlist/dl_save_later.h"

namespace zticd {

namespace {

// A node of the opcode whose payload is the given 32-bit words.
template <typename... T>
void saveWords(GlContext* gc, uint16_t opcode, T... words) {
  // The template arguments set the payload size, so a call must pass exactly the words the
  // opcode's layout has: saveWords(gc, 180, GL_SAMPLES_PASSED, id) asks for 4 * 2 = 8 bytes. The
  // argument types may differ within one call, as with a GLenum next to a GLsizei.
  DlPayload o;
  // dlSaveBegin has to succeed before anything is put into the payload. On false the function
  // leaves without calling dlSaveEnd, and the other savers here keep the same pairing. In
  // compile-and-execute mode the immediate command has run by then and is not undone.
  if (!dlSaveBegin(gc, opcode, 4 * sizeof...(T), o)) return;
  (o.u(words), ...);
  // The comma fold above stores the arguments from left to right, so the order in the call is the
  // order in the node.
  dlSaveEnd(gc, o);
}
// The float counterpart of saveWords: each argument is cast to GLfloat first, so one opcode can
// serve callers with double, int or short arguments. The cast may round: the int 16777217 becomes
// 16777216.0f.
template <typename... T>
void saveFloats(GlContext* gc, uint16_t opcode, T... values) {
  DlPayload o;
  // Four bytes per value whatever T is, because the size counts the floats stored and not the
  // arguments passed; three doubles still give 12 bytes.
  if (!dlSaveBegin(gc, opcode, 4 * sizeof...(T), o)) return;
  (o.f(static_cast<GLfloat>(values)), ...);
  dlSaveEnd(gc, o);
}
// A count that sizes a node: a negative one records GL_INVALID_VALUE (the
// error the command gives it) instead of the command.
bool countOk(GlContext* gc, GLsizei count) {
  // Zero passes, so a call with no elements still gets a node, made of its fixed words alone.
  if (count >= 0) return true;
  // The error node takes the place of the command, and the false result makes the caller return
  // before it sizes or copies anything.
  dlRecordInvalidValue(gc);
  return false;
}

// Point parameters: how many values a pname takes (0: not one).
int pointParameterCount(GLenum pname) {
  // This table serves two purposes: it sizes the node and the read from the caller's array in
  // savePointParameters, and it tells the scalar forms which pnames they may pass on. A pname
  // added with too large a count would read past the caller's array.
  switch (pname) {
    case GL_POINT_SIZE_MIN: case GL_POINT_SIZE_MAX: case GL_POINT_FADE_THRESHOLD_SIZE:
    case GL_POINT_SPRITE_COORD_ORIGIN:
      return 1;
    case GL_POINT_DISTANCE_ATTENUATION:
      return 3;
    default:
      return 0;
  }
}
// Shared by the float and the integer vector form. T changes neither the size nor the copy, as
// both types are four bytes wide; the opcode alone tells replay how to read the values.
template <typename T>
void savePointParameters(GlContext* gc, uint16_t opcode, GLenum pname, const T* params) {
  const int n = pointParameterCount(pname);
  // An unknown pname has no known length, so params is not read and an error node is recorded
  // instead.
  if (n == 0) return dlRecordInvalidEnum(gc);
  DlPayload o;
  // Two words, then the values. GL_POINT_DISTANCE_ATTENUATION has n = 3 and so needs 8 + 12 = 20
  // bytes.
  if (!dlSaveBegin(gc, opcode, 8 + 4 * static_cast<uint32_t>(n), o)) return;
  o.u(pname);
  // The length of the values in bytes, not their number. exPointParameterfv and exPointParameteriv
  // add this word to p + 8 to find the end of the payload, so the unit must stay the same on both
  // sides.
  o.u(4 * n);
  std::memcpy(o.p, params, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}

// Uniform vectors: location, count, count x n values.
template <int N, typename T>
void saveUniformVector(GlContext* gc, uint16_t opcode, GLint location, GLsizei count, const T* value) {
  // The sign must be tested before the cast below, where a count of -1 would turn into 4294967295
  // and size the node from that.
  if (!countOk(gc, count)) return;
  // N is the number of components in one vector. A Uniform3fv call with count 2 gives n = 6, hence
  // a payload of 8 + 24 = 32 bytes.
  const uint32_t n = static_cast<uint32_t>(N) * static_cast<uint32_t>(count);
  DlPayload o;
  if (!dlSaveBegin(gc, opcode, 8 + 4 * n, o)) return;
  o.u(location);
  o.u(count);
  // The caller's array is copied while the list is compiled, so the caller may change or free it
  // once the call returns.
  std::memcpy(o.p, value, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}
// Here N is the number of floats in one matrix and not its dimension: 4 for a 2x2 matrix, 6 for a
// 2x3 and 16 for a 4x4.
template <int N>
void saveUniformMatrix(GlContext* gc, uint16_t opcode, GLint location, GLsizei count, GLboolean transpose,
                       const GLfloat* value) {
  if (!countOk(gc, count)) return;
  const uint32_t n = static_cast<uint32_t>(N) * static_cast<uint32_t>(count);
  DlPayload o;
  // The fixed part is one word longer than for vectors because it also holds the transpose flag.
  // Two 4x4 matrices take 12 + 4 * 32 = 140 bytes.
  if (!dlSaveBegin(gc, opcode, 12 + 4 * n, o)) return;
  o.u(location);
  o.u(count);
  // The flag goes into the node and the floats are copied in the caller's order; no transposition
  // happens while compiling.
  o.bytes(transpose, 0, 0, 0);
  std::memcpy(o.p, value, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}

// Integer generic attributes: index with the integer mark, x, y, z, w.
void saveAttribI(GlContext* gc, GLuint index, int32_t x, int32_t y, int32_t z, int32_t w) {
  DlPayload o;
  // Signed and unsigned commands of one to four components all end in this one opcode with five
  // words, so the node does not tell which of them was called.
  if (!dlSaveBegin(gc, 207, 20, o)) return;
  // Only the stored index is marked. The compile-and-execute call made before this receives the
  // index as the application gave it.
  o.u(dlIntegerAttribIndex(index));
  o.u(x);
  o.u(y);
  o.u(z);
  o.u(w);
  dlSaveEnd(gc, o);
}

// Used by the scalar and the array form of the double commands, which differ in their opcode
// alone. The values stay doubles in the list and are not narrowed to float.
template <typename T>
void saveProgramParameter4d(GlContext* gc, uint16_t opcode, GLenum target, GLuint index, T x, T y, T z, T w) {
  DlPayload o;
  // Two words and four doubles: 8 + 4 * 8 = 40 bytes.
  if (!dlSaveBegin(gc, opcode, 40, o)) return;
  o.u(target);
  o.u(index);
  o.d(x);
  o.d(y);
  o.d(z);
  o.d(w);
  dlSaveEnd(gc, o);
}

// Stores a run of consecutive four-component parameters starting at index. The count is of whole
// parameters, so four floats are read from params for each.
void saveProgramParameters4fv(GlContext* gc, uint16_t opcode, GLenum target, GLuint index, GLsizei count,
                              const GLfloat* params) {
  if (!countOk(gc, count)) return;
  const uint32_t n = 4 * static_cast<uint32_t>(count);
  DlPayload o;
  // With count 2, n is 8 and the payload is 12 + 32 = 44 bytes; with count 0 only target, index
  // and count remain.
  if (!dlSaveBegin(gc, opcode, 12 + 4 * n, o)) return;
  o.u(target);
  o.u(index);
  o.u(count);
  std::memcpy(o.p, params, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}

// Shared by the signed and the unsigned form. The number of values is not stored, so replay has to
// work it out again from pname.
template <typename T>
void saveTexParameterI(GlContext* gc, uint16_t opcode, GLenum target, GLenum pname, const T* params) {
  // The length comes from the same dlParamCount lookup that exTexParameterIiv and
  // exTexParameterIuiv make at replay. The two must agree, or replay would return a wrong position
  // for the data after this payload.
  const int n = dlParamCount(kDlParamTexParameter, pname);
  // Zero and negative results are both refused, which also keeps the unsigned size below from
  // being computed from a negative number.
  if (n <= 0) return dlRecordInvalidEnum(gc);
  DlPayload o;
  // Two words and the values: a pname with four values gives 8 + 16 = 24 bytes, one with a single
  // value gives 12.
  if (!dlSaveBegin(gc, opcode, 8 + 4 * static_cast<uint32_t>(n), o)) return;
  o.u(target);
  o.u(pname);
  std::memcpy(o.p, params, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}

// One layout for the int, unsigned and float clears. The value is taken as raw bytes, and the
// opcode passed in is what keeps the three types apart.
void saveClearBuffer(GlContext* gc, uint16_t opcode, GLenum buffer, GLint drawbuffer, const void* value) {
  DlPayload o;
  // The size is fixed at 8 + 16 bytes for every buffer, so it does not depend on how many values
  // the caller supplied.
  if (!dlSaveBegin(gc, opcode, 24, o)) return;
  o.u(buffer);
  o.u(drawbuffer);
  // The clearing must come before the copy, as both start at the same address. For a buffer other
  // than GL_COLOR it leaves the last 12 of the 16 bytes zero rather than undefined.
  std::memset(o.p, 0, 16);
  // GL_COLOR takes four components, while a depth or stencil clear points at a single value.
  // Copying 16 bytes there would read beyond the caller's variable.
  std::memcpy(o.p, value, buffer == GL_COLOR ? 16 : 4);
  dlSaveEnd(gc, o);
}

}  // namespace

// ---- enables, matrices, multisample coverage, point parameters ----

void svEnable(GLenum cap) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEnable(cap);
  // Enable is opcode 75 and disable is 74, so the numbers run against the order of the two
  // functions. The capability is stored without a check.
  saveWords(gc, 75, cap);
}
void svDisable(GLenum cap) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDisable(cap);
  saveWords(gc, 74, cap);
}

void svLoadTransposeMatrixf(const GLfloat* m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadTransposeMatrixf(m);
  // The matrix is handed over as the caller laid it out, and the command keeps an opcode of its
  // own, so the transposition is left to replay. Sixteen floats make 64 bytes.
  DlPayload o;
  if (!dlSaveBegin(gc, 162, 64, o)) return;
  o.floats<16>(m);
  dlSaveEnd(gc, o);
}
void svMultTransposeMatrixf(const GLfloat* m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMultTransposeMatrixf(m);
  DlPayload o;
  // The four transpose opcodes alternate by type: load is 162 for floats and 163 for doubles,
  // multiply is 164 and 165.
  if (!dlSaveBegin(gc, 164, 64, o)) return;
  o.floats<16>(m);
  dlSaveEnd(gc, o);
}
void svLoadTransposeMatrixd(const GLdouble* m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imLoadTransposeMatrixd(m);
  DlPayload o;
  // Sixteen doubles, 128 bytes. The double form has its own opcode, so the list keeps the full
  // precision instead of sharing the float node.
  if (!dlSaveBegin(gc, 163, 128, o)) return;
  o.doubles<16>(m);
  dlSaveEnd(gc, o);
}
void svMultTransposeMatrixd(const GLdouble* m) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMultTransposeMatrixd(m);
  DlPayload o;
  if (!dlSaveBegin(gc, 165, 128, o)) return;
  o.doubles<16>(m);
  dlSaveEnd(gc, o);
}

void svSampleCoverage(GLfloat value, GLboolean invert) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imSampleCoverage(value, invert);
  DlPayload o;
  // One float and one word whose first byte is the invert flag; the other three bytes are zero.
  // The value is stored as given, without clamping.
  if (!dlSaveBegin(gc, 166, 8, o)) return;
  o.f(value);
  o.bytes(invert, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svPointParameterfv(GLenum pname, const GLfloat* params) {
  GlContext* gc = gcCurrent();
  // The immediate command runs for any pname, a bad one included; the check that decides between a
  // command node and an error node comes after it, in savePointParameters.
  if (dlCompileAndExecute(gc)) imPointParameterfv(pname, params);
  savePointParameters(gc, 175, pname, params);
}
void svPointParameteriv(GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPointParameteriv(pname, params);
  savePointParameters(gc, 176, pname, params);
}
// The scalar forms go through the vector forms for a one-value pname; any
// other pname is an error node and runs nothing, in both modes.
void svPointParameterf(GLenum pname, GLfloat param) {
  // The test also turns away GL_POINT_DISTANCE_ATTENUATION, whose count is 3: the vector form
  // would read three floats from the address of this single argument. It stands before the
  // forwarding call, so for such a pname the immediate command is not reached.
  if (pointParameterCount(pname) != 1) return dlRecordInvalidEnum(gcCurrent());
  // The vector form does both the immediate call and the saving. Running the immediate command
  // here as well would execute it twice in compile-and-execute mode.
  svPointParameterfv(pname, &param);
}
void svPointParameteri(GLenum pname, GLint param) {
  if (pointParameterCount(pname) != 1) return dlRecordInvalidEnum(gcCurrent());
  svPointParameteriv(pname, &param);
}

// ---- window positions: floats ----

#define ZT_SV_WINDOW_POS(Name, n, T, ...)                      \
  void sv##Name(ZT_SV_PARAMS_##n(T)) {                         \
    GlContext* gc = gcCurrent();                               \
    if (dlCompileAndExecute(gc)) im##Name(ZT_SV_ARGS_##n);     \
    saveFloats(gc, n == 2 ? 178 : 179, ZT_SV_ARGS_##n);        \
  }                                                            \
  void sv##Name##v(const T* v) {                               \
    GlContext* gc = gcCurrent();                               \
    if (dlCompileAndExecute(gc)) im##Name##v(v);               \
    if constexpr (n == 2)                                      \
      saveFloats(gc, 178, v[0], v[1]);                         \
    else                                                       \
      saveFloats(gc, 179, v[0], v[1], v[2]);                   \
  }
// These helpers may follow the macro that uses them because they are looked up when it is
// expanded, further down. The digit is pasted onto their names, so n has to be a literal 2 or 3
// and not an expression.
#define ZT_SV_PARAMS_2(T) T x, T y
#define ZT_SV_PARAMS_3(T) T x, T y, T z
#define ZT_SV_ARGS_2 x, y
#define ZT_SV_ARGS_3 x, y, z
// Each line yields a scalar and an array function. The immediate call gets the arguments in their
// own type, while the node holds floats, so all two-component forms share opcode 178 and all
// three-component forms share 179.
ZT_SV_WINDOW_POS(WindowPos2d, 2, GLdouble)
ZT_SV_WINDOW_POS(WindowPos2f, 2, GLfloat)
ZT_SV_WINDOW_POS(WindowPos2i, 2, GLint)
ZT_SV_WINDOW_POS(WindowPos2s, 2, GLshort)
ZT_SV_WINDOW_POS(WindowPos3d, 3, GLdouble)
ZT_SV_WINDOW_POS(WindowPos3f, 3, GLfloat)
ZT_SV_WINDOW_POS(WindowPos3i, 3, GLint)
ZT_SV_WINDOW_POS(WindowPos3s, 3, GLshort)
#undef ZT_SV_WINDOW_POS

// ---- secondary colours: floats by the colour-component rules; the
// compile-and-execute call goes through the table in force ----

namespace {
// Overload resolution on the component type picks the conversion, so saveSecondaryColor needs no
// switch. A type without an exact overload could be ambiguous or take the wrong scale, so a new
// suffix needs its own line here.
inline GLfloat colorComponent(GLbyte c) { return dlNorm(c); }
// Unsigned bytes use a helper of their own, unlike the other integer types, which go through
// dlNorm.
inline GLfloat colorComponent(GLubyte c) { return dlNormUnsignedByte(c); }
inline GLfloat colorComponent(GLshort c) { return dlNorm(c); }
inline GLfloat colorComponent(GLushort c) { return dlNorm(c); }
inline GLfloat colorComponent(GLint c) { return dlNorm(c); }
inline GLfloat colorComponent(GLuint c) { return dlNorm(c); }
// Floating-point components are neither scaled nor clamped here: 2.5 is stored as 2.5.
inline GLfloat colorComponent(GLfloat c) { return c; }
inline GLfloat colorComponent(GLdouble c) { return static_cast<GLfloat>(c); }
// Three floats in opcode 177, whatever T was. The original type is gone from the list once the
// components are converted.
template <typename T>
void saveSecondaryColor(GlContext* gc, T r, T g, T b) {
  saveFloats(gc, 177, colorComponent(r), colorComponent(g), colorComponent(b));
}
}  // namespace

// The suffix is pasted into both the function type and the table slot, so the two match by
// construction. The entry called receives the caller's unconverted values; only the node gets the
// converted ones.
#define ZT_SV_SECONDARY(Suffix, T)                                                                        \
  void svSecondaryColor3##Suffix(T r, T g, T b) {                                                         \
    GlContext* gc = gcCurrent();                                                                          \
    if (dlCompileAndExecute(gc))                                                                          \
      dlInForce<GlFnSecondaryColor3##Suffix>(gc, kGlSlotSecondaryColor3##Suffix)(r, g, b);                \
    saveSecondaryColor<T>(gc, r, g, b);                                                                   \
  }                                                                                                       \
  void svSecondaryColor3##Suffix##v(const T* v) {                                                         \
    GlContext* gc = gcCurrent();                                                                          \
    if (dlCompileAndExecute(gc)) dlInForce<GlFnSecondaryColor3##Suffix##v>(gc, kGlSlotSecondaryColor3##Suffix##v)(v); \
    saveSecondaryColor<T>(gc, v[0], v[1], v[2]);                                                          \
  }
// Eight component types with two forms each, all recorded as the same three-float node.
ZT_SV_SECONDARY(b, GLbyte)
ZT_SV_SECONDARY(ub, GLubyte)
ZT_SV_SECONDARY(s, GLshort)
ZT_SV_SECONDARY(us, GLushort)
ZT_SV_SECONDARY(i, GLint)
ZT_SV_SECONDARY(ui, GLuint)
ZT_SV_SECONDARY(f, GLfloat)
ZT_SV_SECONDARY(d, GLdouble)
#undef ZT_SV_SECONDARY

// ---- queries ----

void svBeginQuery(GLenum target, GLuint id) {
  GlContext* gc = gcCurrent();
  // The immediate command runs even for a target that is refused below, so it handles the bad
  // value by itself before the error node is recorded.
  if (dlCompileAndExecute(gc)) imBeginQuery(target, id);
  if (target != GL_SAMPLES_PASSED) return dlRecordInvalidEnum(gc);
  // Past the check the constant equals target. The node therefore looks the same as the one
  // svBeginQueryNV writes, and one replay path can serve both.
  saveWords(gc, 180, GL_SAMPLES_PASSED, id);
}
void svEndQuery(GLenum target) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEndQuery(target);
  if (target != GL_SAMPLES_PASSED) return dlRecordInvalidEnum(gc);
  saveWords(gc, 181, GL_SAMPLES_PASSED);
}
void svBeginQueryNV(GLuint id) {
  GlContext* gc = gcCurrent();
  // This form has no target parameter, so GL_SAMPLES_PASSED is supplied for it and no error node
  // can arise.
  if (dlCompileAndExecute(gc)) imBeginQuery(GL_SAMPLES_PASSED, id);
  saveWords(gc, 180, GL_SAMPLES_PASSED, id);
}
void svEndQueryNV() {
  GlContext* gc = gcCurrent();
  // The immediate side has a separate end function for this form, yet the node is the same opcode
  // 181 that svEndQuery records.
  if (dlCompileAndExecute(gc)) imEndQueryNV();
  saveWords(gc, 181, GL_SAMPLES_PASSED);
}

// ---- draw buffers, program binding, uniforms ----

void svDrawBuffers(GLsizei n, const GLenum* bufs) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDrawBuffers(n, bufs);
  // The count is checked after the immediate call, which therefore sees a negative n too. In the
  // list such a call becomes an error node and bufs is not read.
  if (!countOk(gc, n)) return;
  DlPayload o;
  // The count word and one word per buffer: n = 2 gives 12 bytes, n = 0 gives 4. exDrawBuffers
  // finds the end of the payload from the stored count.
  if (!dlSaveBegin(gc, 183, 4 + 4 * static_cast<uint32_t>(n), o)) return;
  o.u(n);
  std::memcpy(o.p, bufs, 4 * static_cast<size_t>(n));
  dlSaveEnd(gc, o);
}

void svUseProgram(GLuint program) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imUseProgram(program);
  // Only the program's name is recorded, nothing of the program's contents.
  saveWords(gc, 187, program);
}

// In this family of macros put is replaced by the DlPayload member that takes each value, f for
// the float commands and u for the integer ones. The payload is the location plus one word per
// component, so the size grows from 8 to 20 bytes and must change together with the put lines.
#define ZT_SV_UNIFORM1(Name, op, T, put)                       \
  void sv##Name(GLint location, T v0) {                        \
    GlContext* gc = gcCurrent();                               \
    if (dlCompileAndExecute(gc)) im##Name(location, v0);       \
    DlPayload o;                                               \
    if (!dlSaveBegin(gc, op, 8, o)) return;                    \
    o.u(location);                                             \
    o.put(v0);                                                 \
    dlSaveEnd(gc, o);                                          \
  }
#define ZT_SV_UNIFORM2(Name, op, T, put)                       \
  void sv##Name(GLint location, T v0, T v1) {                  \
    GlContext* gc = gcCurrent();                               \
    if (dlCompileAndExecute(gc)) im##Name(location, v0, v1);   \
    DlPayload o;                                               \
    if (!dlSaveBegin(gc, op, 12, o)) return;                   \
    o.u(location);                                             \
    o.put(v0);                                                 \
    o.put(v1);                                                 \
    dlSaveEnd(gc, o);                                          \
  }
#define ZT_SV_UNIFORM3(Name, op, T, put)                           \
  void sv##Name(GLint location, T v0, T v1, T v2) {                \
    GlContext* gc = gcCurrent();                                   \
    if (dlCompileAndExecute(gc)) im##Name(location, v0, v1, v2);   \
    DlPayload o;                                                   \
    if (!dlSaveBegin(gc, op, 16, o)) return;                       \
    o.u(location);                                                 \
    o.put(v0);                                                     \
    o.put(v1);                                                     \
    o.put(v2);                                                     \
    dlSaveEnd(gc, o);                                              \
  }
#define ZT_SV_UNIFORM4(Name, op, T, put)                               \
  void sv##Name(GLint location, T v0, T v1, T v2, T v3) {              \
    GlContext* gc = gcCurrent();                                       \
    if (dlCompileAndExecute(gc)) im##Name(location, v0, v1, v2, v3);   \
    DlPayload o;                                                       \
    if (!dlSaveBegin(gc, op, 20, o)) return;                           \
    o.u(location);                                                     \
    o.put(v0);                                                         \
    o.put(v1);                                                         \
    o.put(v2);                                                         \
    o.put(v3);                                                         \
    dlSaveEnd(gc, o);                                                  \
  }
// The opcode is what separates GLint from GLuint at replay, since both pass through u. The
// unsigned commands have a block of their own, 222 to 225, apart from 188 to 195.
ZT_SV_UNIFORM1(Uniform1f, 188, GLfloat, f)
ZT_SV_UNIFORM2(Uniform2f, 189, GLfloat, f)
ZT_SV_UNIFORM3(Uniform3f, 190, GLfloat, f)
ZT_SV_UNIFORM4(Uniform4f, 191, GLfloat, f)
ZT_SV_UNIFORM1(Uniform1i, 192, GLint, u)
ZT_SV_UNIFORM2(Uniform2i, 193, GLint, u)
ZT_SV_UNIFORM3(Uniform3i, 194, GLint, u)
ZT_SV_UNIFORM4(Uniform4i, 195, GLint, u)
ZT_SV_UNIFORM1(Uniform1ui, 222, GLuint, u)
ZT_SV_UNIFORM2(Uniform2ui, 223, GLuint, u)
ZT_SV_UNIFORM3(Uniform3ui, 224, GLuint, u)
ZT_SV_UNIFORM4(Uniform4ui, 225, GLuint, u)
#undef ZT_SV_UNIFORM1
#undef ZT_SV_UNIFORM2
#undef ZT_SV_UNIFORM3
#undef ZT_SV_UNIFORM4

#define ZT_SV_UNIFORMV(Name, op, N, T)                                  \
  void sv##Name(GLint location, GLsizei count, const T* value) {        \
    GlContext* gc = gcCurrent();                                        \
    if (dlCompileAndExecute(gc)) im##Name(location, count, value);      \
    saveUniformVector<N, T>(gc, op, location, count, value);            \
  }
ZT_SV_UNIFORMV(Uniform1fv, 196, 1, GLfloat)
ZT_SV_UNIFORMV(Uniform2fv, 197, 2, GLfloat)
ZT_SV_UNIFORMV(Uniform3fv, 198, 3, GLfloat)
ZT_SV_UNIFORMV(Uniform4fv, 199, 4, GLfloat)
ZT_SV_UNIFORMV(Uniform1iv, 200, 1, GLint)
ZT_SV_UNIFORMV(Uniform2iv, 201, 2, GLint)
ZT_SV_UNIFORMV(Uniform3iv, 202, 3, GLint)
ZT_SV_UNIFORMV(Uniform4iv, 203, 4, GLint)
ZT_SV_UNIFORMV(Uniform1uiv, 226, 1, GLuint)
ZT_SV_UNIFORMV(Uniform2uiv, 227, 2, GLuint)
ZT_SV_UNIFORMV(Uniform3uiv, 228, 3, GLuint)
ZT_SV_UNIFORMV(Uniform4uiv, 229, 4, GLuint)
#undef ZT_SV_UNIFORMV

#define ZT_SV_UNIFORM_MATRIX(Name, op, N)                                                  \
  void sv##Name(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) { \
    GlContext* gc = gcCurrent();                                                           \
    if (dlCompileAndExecute(gc)) im##Name(location, count, transpose, value);              \
    saveUniformMatrix<N>(gc, op, location, count, transpose, value);                       \
  }
ZT_SV_UNIFORM_MATRIX(UniformMatrix2fv, 204, 4)
ZT_SV_UNIFORM_MATRIX(UniformMatrix3fv, 205, 9)
ZT_SV_UNIFORM_MATRIX(UniformMatrix4fv, 206, 16)
ZT_SV_UNIFORM_MATRIX(UniformMatrix2x3fv, 208, 6)
ZT_SV_UNIFORM_MATRIX(UniformMatrix2x4fv, 209, 8)
ZT_SV_UNIFORM_MATRIX(UniformMatrix3x2fv, 210, 6)
ZT_SV_UNIFORM_MATRIX(UniformMatrix3x4fv, 211, 12)
ZT_SV_UNIFORM_MATRIX(UniformMatrix4x2fv, 212, 8)
ZT_SV_UNIFORM_MATRIX(UniformMatrix4x3fv, 213, 12)
#undef ZT_SV_UNIFORM_MATRIX

void svUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imUniformBlockBinding(program, uniformBlockIndex, uniformBlockBinding);
  saveWords(gc, 261, program, uniformBlockIndex, uniformBlockBinding);
}

// ---- GL 3.0 state ----

void svColorMaski(GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorMaski(index, r, g, b, a);
  DlPayload o;
  if (!dlSaveBegin(gc, 214, 8, o)) return;
  o.u(index);
  // The four masks share one word, so the payload is the index plus four bytes, 8 in all.
  o.bytes(r, g, b, a);
  dlSaveEnd(gc, o);
}
void svEnablei(GLenum target, GLuint index) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEnablei(target, index);
  // Here enable has the lower number, 215 against 216 for disable, the opposite of opcodes 75 and
  // 74 in svEnable and svDisable.
  saveWords(gc, 215, target, index);
}
void svDisablei(GLenum target, GLuint index) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDisablei(target, index);
  saveWords(gc, 216, target, index);
}
void svBeginTransformFeedback(GLenum primitiveMode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBeginTransformFeedback(primitiveMode);
  saveWords(gc, 217, primitiveMode);
}
void svEndTransformFeedback() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEndTransformFeedback();
  saveWords(gc, 218, 0u);  // one reserved word
}
void svClampColor(GLenum target, GLenum clamp) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClampColor(target, clamp);
  saveWords(gc, 219, target, clamp);
}
void svBeginConditionalRender(GLuint id, GLenum mode) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBeginConditionalRender(id, mode);
  saveWords(gc, 220, id, mode);
}
void svEndConditionalRender() {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imEndConditionalRender();
  saveWords(gc, 221, 0u);  // one reserved word
}

// Integer vertex attributes: components as 32-bit integers, the missing
// ones 0 (w included); the compile-and-execute call goes through the table
// in force.
#define ZT_SV_ATTRIB_I(Name, T, X, Y, Z, W)                                  \
  void sv##Name(GLuint index, ZT_SV_ATTRIB_PARAMS_##Name(T)) {                \
    GlContext* gc = gcCurrent();                                             \
    if (dlCompileAndExecute(gc)) dlInForce<GlFn##Name>(gc, kGlSlot##Name)(ZT_SV_ATTRIB_ARGS_##Name); \
    saveAttribI(gc, index, X, Y, Z, W);                                      \
  }
// The parameter and argument lists are chosen by pasting the whole command name, so a command
// added to this group needs a line in both lists. The argument lists begin with index because they
// are the complete argument list of the table entry.
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI1i(T) T x
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI2i(T) T x, T y
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI3i(T) T x, T y, T z
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI4i(T) T x, T y, T z, T w
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI1ui(T) T x
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI2ui(T) T x, T y
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI3ui(T) T x, T y, T z
#define ZT_SV_ATTRIB_PARAMS_VertexAttribI4ui(T) T x, T y, T z, T w
#define ZT_SV_ATTRIB_ARGS_VertexAttribI1i index, x
#define ZT_SV_ATTRIB_ARGS_VertexAttribI2i index, x, y
#define ZT_SV_ATTRIB_ARGS_VertexAttribI3i index, x, y, z
#define ZT_SV_ATTRIB_ARGS_VertexAttribI4i index, x, y, z, w
#define ZT_SV_ATTRIB_ARGS_VertexAttribI1ui index, x
#define ZT_SV_ATTRIB_ARGS_VertexAttribI2ui index, x, y
#define ZT_SV_ATTRIB_ARGS_VertexAttribI3ui index, x, y, z
#define ZT_SV_ATTRIB_ARGS_VertexAttribI4ui index, x, y, z, w
// The last four arguments are the words to store, written out per command. The casts of the
// unsigned forms keep the 32 bits as they are: 4294967295 is stored as -1, which has the same bit
// pattern.
ZT_SV_ATTRIB_I(VertexAttribI1i, GLint, x, 0, 0, 0)
ZT_SV_ATTRIB_I(VertexAttribI2i, GLint, x, y, 0, 0)
ZT_SV_ATTRIB_I(VertexAttribI3i, GLint, x, y, z, 0)
ZT_SV_ATTRIB_I(VertexAttribI4i, GLint, x, y, z, w)
ZT_SV_ATTRIB_I(VertexAttribI1ui, GLuint, static_cast<int32_t>(x), 0, 0, 0)
ZT_SV_ATTRIB_I(VertexAttribI2ui, GLuint, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0)
ZT_SV_ATTRIB_I(VertexAttribI3ui, GLuint, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z), 0)
ZT_SV_ATTRIB_I(VertexAttribI4ui, GLuint, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z),
               static_cast<int32_t>(w))
#undef ZT_SV_ATTRIB_I

namespace {
// The array counterpart: it reads exactly N elements from v, widens them and passes on to
// saveAttribI, so scalar and array forms produce the same node.
template <int N, typename T>
void saveAttribIv(GlContext* gc, GLuint index, const T* v) {
  // Starting from zeros gives the components beyond N the same value that the scalar forms pass
  // explicitly.
  int32_t c[4] = {0, 0, 0, 0};
  // Small types are widened by value, not normalized: a GLubyte 255 becomes 255 and a GLbyte -1
  // stays -1.
  for (int i = 0; i < N; ++i) c[i] = static_cast<int32_t>(v[i]);
  saveAttribI(gc, index, c[0], c[1], c[2], c[3]);
}
}  // namespace

// The table entry gets the caller's pointer and element type unchanged; only the stored copy is
// widened.
#define ZT_SV_ATTRIB_IV(Name, N, T)                                                        \
  void sv##Name(GLuint index, const T* v) {                                                \
    GlContext* gc = gcCurrent();                                                           \
    if (dlCompileAndExecute(gc)) dlInForce<GlFn##Name>(gc, kGlSlot##Name)(index, v);       \
    saveAttribIv<N, T>(gc, index, v);                                                      \
  }
// N must equal the digit in the command's name, because it decides how many elements are read from
// the caller's array.
ZT_SV_ATTRIB_IV(VertexAttribI1iv, 1, GLint)
ZT_SV_ATTRIB_IV(VertexAttribI2iv, 2, GLint)
ZT_SV_ATTRIB_IV(VertexAttribI3iv, 3, GLint)
ZT_SV_ATTRIB_IV(VertexAttribI4iv, 4, GLint)
ZT_SV_ATTRIB_IV(VertexAttribI1uiv, 1, GLuint)
ZT_SV_ATTRIB_IV(VertexAttribI2uiv, 2, GLuint)
ZT_SV_ATTRIB_IV(VertexAttribI3uiv, 3, GLuint)
ZT_SV_ATTRIB_IV(VertexAttribI4uiv, 4, GLuint)
ZT_SV_ATTRIB_IV(VertexAttribI4bv, 4, GLbyte)
ZT_SV_ATTRIB_IV(VertexAttribI4sv, 4, GLshort)
ZT_SV_ATTRIB_IV(VertexAttribI4ubv, 4, GLubyte)
ZT_SV_ATTRIB_IV(VertexAttribI4usv, 4, GLushort)
#undef ZT_SV_ATTRIB_IV

void svTexParameterIiv(GLenum target, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  // The immediate command runs before the pname is looked up, so an unknown pname reaches it as
  // well; the list then gets an error node.
  if (dlCompileAndExecute(gc)) imTexParameterIiv(target, pname, params);
  saveTexParameterI(gc, 230, target, pname, params);
}
void svTexParameterIuiv(GLenum target, GLenum pname, const GLuint* params) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imTexParameterIuiv(target, pname, params);
  // The layout equals that of opcode 230. The separate opcode lets replay call the unsigned
  // immediate function.
  saveTexParameterI(gc, 231, target, pname, params);
}

// The three vector clears share one immediate function.
void svClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearBufferiv(buffer, drawbuffer, value);
  saveClearBuffer(gc, 232, buffer, drawbuffer, value);
}
void svClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint* value) {
  GlContext* gc = gcCurrent();
  // The pointer cast changes no bits, so the shared function receives the unsigned values as they
  // are. In the list the types stay apart through opcodes 232, 233 and 234.
  if (dlCompileAndExecute(gc)) imClearBufferiv(buffer, drawbuffer, reinterpret_cast<const GLint*>(value));
  saveClearBuffer(gc, 233, buffer, drawbuffer, value);
}
void svClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
  GlContext* gc = gcCurrent();
  // No conversion to integer takes place: 1.0f arrives as the bit pattern 0x3F800000.
  if (dlCompileAndExecute(gc)) imClearBufferiv(buffer, drawbuffer, reinterpret_cast<const GLint*>(value));
  saveClearBuffer(gc, 234, buffer, drawbuffer, value);
}
void svClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearBufferfi(buffer, drawbuffer, depth, stencil);
  // This clear mixes a float depth with an integer stencil, so it has its own layout of four words
  // instead of the 16-byte value block of saveClearBuffer.
  DlPayload o;
  if (!dlSaveBegin(gc, 235, 16, o)) return;
  o.u(buffer);
  o.u(drawbuffer);
  o.f(depth);
  o.u(stencil);
  dlSaveEnd(gc, o);
}

// The integer clear colours share one immediate function.
void svClearColorIiEXT(GLint r, GLint g, GLint b, GLint a) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imClearColorIiEXT(r, g, b, a);
  // The signed and unsigned clears have separate opcodes, 254 and 255, although both use the same
  // immediate function when they execute at once.
  saveWords(gc, 254, r, g, b, a);
}
void svClearColorIuiEXT(GLuint r, GLuint g, GLuint b, GLuint a) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc))
    imClearColorIiEXT(static_cast<GLint>(r), static_cast<GLint>(g), static_cast<GLint>(b), static_cast<GLint>(a));
  saveWords(gc, 255, r, g, b, a);
}

// ---- ARB programs and the extensions' draw, stencil and framebuffer commands ----

void svBindProgramARB(GLenum target, GLuint program) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imBindProgramARB(target, program);
  saveWords(gc, 236, target, program);
}

// Makes the five commands of one parameter kind. The single 4f forms take 24 bytes, two words and
// four floats, against 40 for the doubles. The opcode of the Parameters4fvEXT command is not an
// argument but follows from opD: 237 selects 258 and anything else 259, so renumbering the first
// opcode of Env would also change this choice.
#define ZT_SV_PROGRAM_PARAMETER(Kind, opD, opDv, opF, opFv)                                                      \
  void svProgram##Kind##Parameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,          \
                                       GLdouble w) {                                                             \
    GlContext* gc = gcCurrent();                                                                                 \
    if (dlCompileAndExecute(gc)) imProgram##Kind##Parameter4dARB(target, index, x, y, z, w);                     \
    saveProgramParameter4d(gc, opD, target, index, x, y, z, w);                                                  \
  }                                                                                                              \
  void svProgram##Kind##Parameter4dvARB(GLenum target, GLuint index, const GLdouble* v) {                        \
    GlContext* gc = gcCurrent();                                                                                 \
    if (dlCompileAndExecute(gc)) imProgram##Kind##Parameter4dvARB(target, index, v);                             \
    saveProgramParameter4d(gc, opDv, target, index, v[0], v[1], v[2], v[3]);                                     \
  }                                                                                                              \
  void svProgram##Kind##Parameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z,             \
                                       GLfloat w) {                                                              \
    GlContext* gc = gcCurrent();                                                                                 \
    if (dlCompileAndExecute(gc)) imProgram##Kind##Parameter4fARB(target, index, x, y, z, w);                     \
    DlPayload o;                                                                                                 \
    if (!dlSaveBegin(gc, opF, 24, o)) return;                                                                    \
    o.u(target);                                                                                                 \
    o.u(index);                                                                                                  \
    o.f(x);                                                                                                      \
    o.f(y);                                                                                                      \
    o.f(z);                                                                                                      \
    o.f(w);                                                                                                      \
    dlSaveEnd(gc, o);                                                                                            \
  }                                                                                                              \
  void svProgram##Kind##Parameter4fvARB(GLenum target, GLuint index, const GLfloat* v) {                         \
    GlContext* gc = gcCurrent();                                                                                 \
    if (dlCompileAndExecute(gc)) imProgram##Kind##Parameter4fvARB(target, index, v);                             \
    DlPayload o;                                                                                                 \
    if (!dlSaveBegin(gc, opFv, 24, o)) return;                                                                   \
    o.u(target);                                                                                                 \
    o.u(index);                                                                                                  \
    o.floats<4>(v);                                                                                              \
    dlSaveEnd(gc, o);                                                                                            \
  }                                                                                                              \
  void svProgram##Kind##Parameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat* params) {    \
    GlContext* gc = gcCurrent();                                                                                 \
    if (dlCompileAndExecute(gc)) imProgram##Kind##Parameters4fvEXT(target, index, count, params);                \
    saveProgramParameters4fv(gc, opD == 237 ? 258 : 259, target, index, count, params);                          \
  }
// For Env, opD is 237 and the array command records 258; for Local it is 241, which gives 259.
ZT_SV_PROGRAM_PARAMETER(Env, 237, 238, 239, 240)
ZT_SV_PROGRAM_PARAMETER(Local, 241, 242, 243, 244)
#undef ZT_SV_PROGRAM_PARAMETER

void svDrawElementArrayATI(GLenum mode, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDrawElementArrayATI(mode, count);
  // The node holds the mode and the count alone; no element or vertex data is copied into it.
  saveWords(gc, 245, mode, count);
}
void svDrawRangeElementArrayATI(GLenum mode, GLuint start, GLuint end, GLsizei count) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDrawRangeElementArrayATI(mode, start, end, count);
  // start and end come before count, the same order as in the immediate call.
  saveWords(gc, 246, mode, start, end, count);
}
void svActiveStencilFaceEXT(GLenum face) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imActiveStencilFaceEXT(face);
  saveWords(gc, 247, face);
}
void svStencilFuncSeparateATI(GLenum frontfunc, GLenum backfunc, GLint ref, GLuint mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imStencilFuncSeparateATI(frontfunc, backfunc, ref, mask);
  saveWords(gc, 260, frontfunc, backfunc, ref, mask);
}
void svFramebufferTextureLayer(GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imFramebufferTextureLayer(target, attachment, texture, level, layer);
  // Five words, as in svFramebufferTextureFaceARB. There the last word is a face and not a layer,
  // so the opcodes 251 and 257 must not be exchanged.
  saveWords(gc, 251, target, attachment, texture, level, layer);
}
void svFramebufferTextureARB(GLenum target, GLenum attachment, GLuint texture, GLint level) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imFramebufferTextureARB(target, attachment, texture, level);
  saveWords(gc, 256, target, attachment, texture, level);
}
void svFramebufferTextureFaceARB(GLenum target, GLenum attachment, GLuint texture, GLint level, GLenum face) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imFramebufferTextureFaceARB(target, attachment, texture, level, face);
  saveWords(gc, 257, target, attachment, texture, level, face);
}

// ---- execute functions of the opcodes first recorded here ----

namespace {
// Reads the payload's word number i, counted from 0, so w(p, 1) is the four bytes at p + 4. Going
// through memcpy avoids reading a byte buffer through a pointer to another type.
inline uint32_t w(const uint8_t* p, int i) {
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
}  // namespace

// Each of these functions runs the command from the payload at p and returns the address just past
// that payload. The values are passed in place, without a copy, so the node must stay alive during
// the call.
const uint8_t* exPointParameterfv(const uint8_t* p) {
  // The comma operator runs the command first and then yields the address. The second word is a
  // length in bytes: with three values it is 12, and the result is p + 20.
  return imPointParameterfv(w(p, 0), reinterpret_cast<const GLfloat*>(p + 8)), p + 8 + w(p, 1);
}
const uint8_t* exPointParameteriv(const uint8_t* p) {
  return imPointParameteriv(w(p, 0), reinterpret_cast<const GLint*>(p + 8)), p + 8 + w(p, 1);
}
const uint8_t* exDrawBuffers(const uint8_t* p) {
  // The stored word is a number of buffers and not of bytes, hence the factor 4: two buffers end
  // at p + 12. A negative count cannot appear here, because svDrawBuffers records an error node
  // for it.
  return imDrawBuffers(static_cast<GLsizei>(w(p, 0)), reinterpret_cast<const GLenum*>(p + 4)), p + 4 + 4 * w(p, 0);
}
const uint8_t* exTexParameterIiv(const uint8_t* p) {
  imTexParameterIiv(w(p, 0), w(p, 1), reinterpret_cast<const GLint*>(p + 8));
  // The count is looked up again from the stored pname. It is above zero, since saveTexParameterI
  // makes no such node otherwise, and the result matches the size reserved there as long as the
  // table gives the same answer.
  return p + 8 + 4 * dlParamCount(kDlParamTexParameter, w(p, 1));
}
const uint8_t* exTexParameterIuiv(const uint8_t* p) {
  imTexParameterIuiv(w(p, 0), w(p, 1), reinterpret_cast<const GLuint*>(p + 8));
  return p + 8 + 4 * dlParamCount(kDlParamTexParameter, w(p, 1));
}

}  // namespace zticd
