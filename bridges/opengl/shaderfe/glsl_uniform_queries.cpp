// The GL queries that read back uniform values of a linked GLSL program
// (glGetUniformfv, glGetUniformiv, glGetUniformuiv) and the array state and
// current value of a generic vertex attribute (glGetVertexAttrib{d,f,i}v).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

namespace {

// Answers reads of GLSL uniforms and generic vertex attributes in the current context. The uniform
// entry points share getUniform, which turns a location into a record and an element, has
// elementWords find that element's registers in the system copy, and packs the words without gaps
// into the caller's array. The attribute entry points collect up to four AttribValue entries
// through attribValues and convert them to the caller's type. An error goes to the context and
// leaves the output untouched. A read can still change state: a bound buffer without a system copy
// gets one on the way.
enum QueryForm : uint8_t { kAsFloat, kAsInt, kAsUint };

constexpr uint32_t kTypeBoolFirst = 4;
constexpr uint32_t kTypeBoolLast = 7;
constexpr uint32_t kTypeMatrixFirst = 12;
constexpr uint32_t kTypeMatrixLast = 20;
constexpr int kGenericArrayBase = 16;  // generic attribute i is client array 16 + i

// Columns and rows of a matrix type code (12 to 20).
void matrixShape(uint32_t type, uint32_t* columns, uint32_t* rows) {
  // Indexed by type - 12, so code 15 gives {2, 3}: two columns of three rows. The order has to
  // agree with matrixType in the setters, or a matrix would be read back in another shape than it
  // was written. Callers check the range first.
  static const uint8_t kShape[9][2] = {{2, 2}, {3, 3}, {4, 4}, {2, 3}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 3}};
  *columns = kShape[type - kTypeMatrixFirst][0];
  *rows = kShape[type - kTypeMatrixFirst][1];
}

// i counts 4-byte words of the output. memcpy moves the bits unchanged, whether the caller's array
// holds floats or integers.
void put(void* out, uint32_t i, uint32_t word) { std::memcpy(static_cast<uint8_t*>(out) + i * 4, &word, 4); }

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The words of element e of the record: the first stage's storage at the
// setters' offset, or the bound buffer of a bindable record. Null with no
// error when no stage reads it; null with the error set when the buffer
// cannot be read.
const uint8_t* elementWords(GlContext* gc, GlslProgramObject* p, const GlslUniformRecord& r, uint32_t e,
                            uint32_t registers, bool* failed) {
  *failed = false;
  // The first stage that uses the record decides the result, and later stages are not tried. One
  // is enough because setUniform writes the same words to every target it has.
  for (int s = 0; s < kGlslStages; ++s) {
    if (!r.used[s]) continue;
    UniformStorageHandle* handle =
        r.slot[s] < static_cast<uint32_t>(kGlslConstantSlots) ? p->constantBuffers[s][r.slot[s]] : nullptr;
    BufferObject* storage = handle ? handle->storage : nullptr;
    if (r.bindable) {
      if (r.boundBuffer == 0 || !storage || storage->size < 0 ||
          static_cast<uint64_t>(storage->size) < uint64_t{r.elements} * 4) {
        *failed = true;
        gcSetContextError(gc, GL_INVALID_OPERATION);
        return nullptr;
      }
      // The read works on a system copy. A buffer that has none gets a zero-filled one, which
      // stays with the buffer for later calls.
      if (!storage->shadow) {
        auto* copy = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(storage->size)));
        if (!copy) {
          *failed = true;
          gcSetContextError(gc, GL_OUT_OF_MEMORY);
          return nullptr;
        }
        storage->shadow = copy;
        storage->shadowCapacity = storage->size;
      }
    } else if (!storage || !storage->shadow) {
      return nullptr;
    }
    // Offsets are in words and an element takes four words per register. With offset 4, a mat3 (3
    // registers) and e = 2 this is (4 + 24) * 4 = byte 112, and the range check below covers 48
    // bytes from there.
    const uint64_t byteOffset = (uint64_t{r.offset[s]} + 4ull * registers * e) * 4;
    if (byteOffset + 16ull * registers > static_cast<uint64_t>(storage->size)) {
      if (r.bindable) {
        *failed = true;
        gcSetContextError(gc, GL_INVALID_OPERATION);
      }
      return nullptr;
    }
    return storage->shadow + byteOffset;
  }
  return nullptr;
}

void getUniform(GLuint program, GLint location, void* out, uint8_t form) {
  GlContext* gc = gcCurrent();
  if (!gc || !gcOutsideBegin(gc)) return;
  if (program == 0 || !out) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (location == -1) return;
  if (location < -1) return gcSetContextError(gc, GL_INVALID_OPERATION);
  auto* p = static_cast<GlslProgramObject*>(glslLookupObject(gc, program));
  if (!p) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (p->kind != kGlslObjectProgram || !p->linkStatus) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const uint32_t at = static_cast<uint32_t>(location);
  if (at >= p->locations.totalCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  const GlslLinkInfo& info = p->linkInfo;
  // entries maps a location to a record index: below uniformCount it indexes the uniforms, from
  // there up to totalCount the samplers. Subtracting the record's firstLocation gives the array
  // element, so location 7 with firstLocation 5 is element 2.
  const uint32_t index = p->locations.entries[at];
  if (at >= p->locations.uniformCount) {
    if (form != kAsInt) return gcSetContextError(gc, GL_INVALID_VALUE);
    if (index >= info.samplerCount) return gcSetContextError(gc, GL_INVALID_OPERATION);
    const GlslSamplerRecord& r = info.samplers[index];
    // Unsigned, so a location below firstLocation wraps to a large number and fails the same test
    // as one past the end.
    const uint32_t e = at - r.firstLocation;
    if (e >= r.elements) return gcSetContextError(gc, GL_INVALID_OPERATION);
    return put(out, 0, r.units ? r.units[e] : 0);
  }
  if (index >= info.settableCount) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const GlslUniformRecord& r = info.uniforms[index];
  const uint32_t e = at - r.firstLocation;
  if (e >= r.elements) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // A scalar or vector is treated as one column whose rows are its components, which lets one copy
  // loop serve matrices as well.
  uint32_t columns = 1, rows = r.components;
  if (r.type >= kTypeMatrixFirst && r.type <= kTypeMatrixLast) matrixShape(r.type, &columns, &rows);
  // A register holds four words; more rows would run into the next column's register.
  if (rows > 4) return gcSetContextError(gc, GL_INVALID_OPERATION);
  bool failed = false;
  const uint8_t* words = elementWords(gc, p, r, e, columns, &failed);
  // Null covers both cases: elementWords has already recorded an error, or there is nothing to
  // read and the output stays as it was.
  if (!words) return;
  const bool boolean = r.type >= kTypeBoolFirst && r.type <= kTypeBoolLast;
  uint32_t n = 0;
  for (uint32_t c = 0; c < columns; ++c)
    for (uint32_t w = 0; w < rows; ++w) {
      uint32_t word;
      // Each column starts a new 16-byte register, while n counts on without gaps. Column 1, row 0
      // of a mat3 is read from byte 16 and written as word 3.
      std::memcpy(&word, words + (c * 4 + w) * 4, 4);
      // The setters store true as 1 or as all ones, depending on their form. Both come back as 1,
      // or as 1.0 in the float form.
      if (boolean) word = word != 0 ? (form == kAsFloat ? floatBits(1.0f) : 1u) : 0u;
      put(out, n++, word);
    }
}

// One attribute value before conversion: an integer (signed or unsigned)
// or a float.
struct AttribValue {
  uint8_t isFloat;
  uint8_t isUnsigned;
  // 64 bits wide, so signed and unsigned 32-bit values both fit without changing value.
  int64_t integer;
  float real;
};

// The values of the parameter into v (up to four); their count, 0 with the
// error set.
int attribValues(GlContext* gc, GLuint index, GLenum pname, const void* out, AttribValue* v) {
  if (!gcOutsideBegin(gc)) return 0;
  if (index >= static_cast<GLuint>(gc->limits.maxVertexAttribs) || index >= kGcGenericAttribs || !out) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return 0;
  }
  const VertexArrayObject* vao = gc->clientArrays.inForce;
  const ClientArray& a = vao->arrays[kGenericArrayBase + index];
  switch (pname) {
    // Attribute 3 is client array 19, so its enable flag is bit 19 of the mask.
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: v[0] = {0, 0, (vao->enabledMask >> (kGenericArrayBase + index)) & 1, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: v[0] = {0, 0, a.size, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE: v[0] = {0, 0, a.stride, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: v[0] = {0, 1, a.type, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: v[0] = {0, 0, a.normalized, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: v[0] = {0, 1, a.bufferName, 0}; return 1;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER: v[0] = {0, 0, a.integer, 0}; return 1;
    case GL_CURRENT_VERTEX_ATTRIB:
      if (index == 0) {
        gcSetContextError(gc, GL_INVALID_OPERATION);
        return 0;
      }
      // The current value belongs to the context, not to the vertex array object that supplies the
      // other parameters.
      for (int i = 0; i < 4; ++i) v[i] = {1, 0, 0, gc->currentGenericAttribs[index][i]};
      return 4;
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
      return 0;
  }
}

}  // namespace

void imGetUniformfv(GLuint program, GLint location, GLfloat* params) { getUniform(program, location, params, kAsFloat); }
void imGetUniformiv(GLuint program, GLint location, GLint* params) { getUniform(program, location, params, kAsInt); }
void imGetUniformuiv(GLuint program, GLint location, GLuint* params) { getUniform(program, location, params, kAsUint); }

namespace {

// The double and float forms: integers as signed or unsigned values.
template <typename T>
void attribReals(GLuint index, GLenum pname, T* params) {
  GlContext* gc = gcCurrent();
  if (!gc) return;
  AttribValue v[4];
  const int n = attribValues(gc, index, pname, params, v);
  // params needs room for four values with GL_CURRENT_VERTEX_ATTRIB and for one otherwise; after
  // an error n is 0 and nothing is written.
  for (int i = 0; i < n; ++i) params[i] = v[i].isFloat ? static_cast<T>(v[i].real) : static_cast<T>(v[i].integer);
}

}  // namespace

void imGetVertexAttribdv(GLuint index, GLenum pname, GLdouble* params) { attribReals(index, pname, params); }
void imGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params) { attribReals(index, pname, params); }

void imGetVertexAttribiv(GLuint index, GLenum pname, GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gc) return;
  AttribValue v[4];
  const int n = attribValues(gc, index, pname, params, v);
  // Floats are truncated toward zero. Integers pass through uint32_t, so an unsigned value above
  // the GLint range keeps its bit pattern.
  for (int i = 0; i < n; ++i)
    params[i] = v[i].isFloat ? static_cast<GLint>(v[i].real) : static_cast<GLint>(static_cast<uint32_t>(v[i].integer));
}

}  // namespace zticd
