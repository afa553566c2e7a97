// EXT_vertex_shader calls that work on symbols rather than on the recording:
// the values of invariants and local constants, GL state bound as symbols,
// the variants' client arrays and the queries of variants, invariants and
// local constants.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/client_arrays.h"
#include "shaderfe/evs_shaders.h"

namespace zticd {

namespace {

// Sets and reads symbol values, binds GL state as symbols and maps variants to client arrays. A
// value set inside a definition becomes instruction records; outside one it goes into the value
// store, with a change bit per slot and a dirty mark. Invariant values are shared through the
// context, while local constants are kept in the current shader. Binding yields either a fixed
// input id or a symbol from the back end. Variant arrays are handled as generic vertex attribute
// arrays, numbered by the variant's register.
constexpr uint32_t kDirtyProgramWord = 8;
constexpr uint32_t kDirtyInvariants = 0x40;
constexpr uint32_t kDirtyLocalConstants = 0x100;

// The record of an id of one kind, or null.
EvsSymbol* symbolOfKind(GlContext* gc, uint32_t id, uint32_t kindId) {
  // The kind is compared first, because evsLookupSymbol would accept an id of another kind, such
  // as a local passed where an invariant is required.
  return (id & kEvsKindMask) == kindId ? evsLookupSymbol(gc, id, false) : nullptr;
}

template <typename T>
void rowFromValues(const void* addr, uint32_t row, uint32_t components, float* out) {
  // Rows are four elements apart with no padding, so row 2 of a matrix starts at element 8. The
  // step is in elements of T, whatever their size.
  const T* v = static_cast<const T*>(addr) + 4 * row;
  for (uint32_t c = 0; c < components; ++c) out[c] = static_cast<float>(v[c]);
}

// One row of a value in floats, converted by value; false for a type the
// setters do not take.
bool readRow(uint32_t type, const void* addr, uint32_t row, uint32_t components, float* out) {
  // Integers are not normalised: an unsigned byte of 255 becomes 255.0, not 1.0.
  switch (type) {
    case GL_BYTE: rowFromValues<GLbyte>(addr, row, components, out); return true;
    case GL_UNSIGNED_BYTE: rowFromValues<GLubyte>(addr, row, components, out); return true;
    case GL_SHORT: rowFromValues<GLshort>(addr, row, components, out); return true;
    case GL_UNSIGNED_SHORT: rowFromValues<GLushort>(addr, row, components, out); return true;
    case GL_INT: rowFromValues<GLint>(addr, row, components, out); return true;
    case GL_UNSIGNED_INT: rowFromValues<GLuint>(addr, row, components, out); return true;
    case GL_FLOAT: rowFromValues<GLfloat>(addr, row, components, out); return true;
    case GL_DOUBLE: rowFromValues<GLdouble>(addr, row, components, out); return true;
    default: return false;
  }
}

// A matrix fills four consecutive slots, one per row; a scalar or vector fills one.
uint32_t rowsOf(const EvsSymbol* s) { return evsDataType(s->flags) == kEvsTypeMatrix ? 4 : 1; }
uint32_t componentsPerRow(const EvsSymbol* s) { return evsDataType(s->flags) == kEvsTypeScalar ? 1 : 4; }

// The setters of glSetInvariantEXT and glSetLocalConstantEXT.
void setValue(GLuint id, GLenum type, const void* addr, bool invariant) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  EvsShaderObject* shader = gc->evs.current;
  // An invalid definition has been reported or will be at its end, so further values are dropped
  // without another error.
  if (shader->status & kEvsStatusInvalid) return;
  EvsSymbol* symbol = symbolOfKind(gc, id, invariant ? kEvsIdInvariant : kEvsIdLocalConstant);
  if (!symbol) return evsInvalidate(gc, GL_INVALID_VALUE);
  // Decides both where the value goes and how a bad type is treated.
  const bool inside = gc->evs.definitionFlags & kEvsDefining;
  const uint32_t rows = rowsOf(symbol), components = componentsPerRow(symbol);
  float values[4][4] = {};
  // All rows are converted before any is recorded or stored, so an unsupported type leaves no
  // partly written value. The client's memory is read during the call and need not outlive it.
  for (uint32_t r = 0; r < rows; ++r) {
    if (readRow(type, addr, r, components, values[r])) continue;
    // A bad type spoils a definition in progress; outside one it only records the error and the
    // shader stays usable.
    if (inside) evsInvalidate(gc, GL_INVALID_ENUM);
    else gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (inside) {
    // The value becomes part of the instruction stream in call order, one record per row, so a
    // matrix uses four. The value store and its change bits are not touched on this path.
    for (uint32_t r = 0; r < rows; ++r) {
      EvsInstruction* i = evsAppendInstruction(gc, kEvsCodeConstantRow);
      // The buffer filled up between rows; evsAppendInstruction has already marked the shader
      // invalid.
      if (!i) return;
      i->result = symbol;
      std::memcpy(i->values, values[r], sizeof i->values);
    }
    return;
  }
  // Batched work has to go out before the values it may use are overwritten.
  gcFlushDeferred(gc);
  float(*store)[4] = invariant ? gc->evs.invariantValues : shader->localConstantValues;
  uint32_t* changed = invariant ? gc->evs.invariantChangeMask : shader->localConstantChangeMask;
  const uint32_t slot = evsSlot(symbol->flags);
  // The second condition keeps a matrix near the end of the store from running past its last slot.
  for (uint32_t r = 0; r < rows && slot + r < kEvsValueSlots; ++r) {
    std::memcpy(store[slot + r], values[r], sizeof values[r]);
    // One bit per slot in 32-bit words: slot 35 sets bit 3 of word 1.
    changed[(slot + r) / 32] |= 1u << ((slot + r) % 32);
    if (!invariant) gc->hw.setLocalConstantEXT(gc, shader);
  }
  gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, invariant ? kDirtyInvariants : kDirtyLocalConstants);
}

// The 1, 4 or 16 floats of a value at its slot.
void getValue(const EvsSymbol* symbol, const float (*store)[4], GLfloat* data) {
  const uint32_t rows = rowsOf(symbol), components = componentsPerRow(symbol);
  // Values come from the same slots that setValue writes outside a definition. A matrix row r
  // lands at data[4 * r], so the caller needs room for 16 floats; a scalar writes just one.
  const uint32_t slot = evsSlot(symbol->flags);
  for (uint32_t r = 0; r < rows && slot + r < kEvsValueSlots; ++r)
    for (uint32_t c = 0; c < components; ++c) data[4 * r + c] = store[slot + r][c];
}

// The queries of invariants and local constants: the data type or the
// value; GL_INVALID_VALUE for a bad id and GL_INVALID_ENUM for another pname.
void getIntegerOf(GLuint id, GLenum value, GLint* data, uint32_t kindId, GLenum pname) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const EvsSymbol* symbol = symbolOfKind(gc, id, kindId);
  // The id is judged before pname, so a call with both wrong records GL_INVALID_VALUE. On either
  // error data is left untouched.
  if (!symbol) return gcSetContextError(gc, GL_INVALID_VALUE);
  // In the GL enumerants scalar, vector and matrix directly follow GL_OUTPUT_FOG_EXT, which is why
  // adding the stored type number to it gives the answer.
  if (value != pname) return gcSetContextError(gc, GL_INVALID_ENUM);
  *data = static_cast<GLint>(GL_OUTPUT_FOG_EXT + evsDataType(symbol->flags));
}

void getFloatOf(GLuint id, GLenum value, GLfloat* data, bool invariant) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const EvsSymbol* symbol = symbolOfKind(gc, id, invariant ? kEvsIdInvariant : kEvsIdLocalConstant);
  if (!symbol) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (value != (invariant ? GL_INVARIANT_VALUE_EXT : GL_LOCAL_CONSTANT_VALUE_EXT))
    return gcSetContextError(gc, GL_INVALID_ENUM);
  // For a local constant both the id and the store belong to the current shader, so the result
  // depends on which shader is bound.
  getValue(symbol, invariant ? gc->evs.invariantValues : gc->evs.current->localConstantValues, data);
}

// The generic attribute of a variant, or -1 with GL_INVALID_VALUE recorded.
int variantAttribute(GlContext* gc, GLuint id) {
  const EvsSymbol* symbol = symbolOfKind(gc, id, kEvsIdVariant);
  if (!symbol) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return -1;
  }
  // Variant registers run from 1 to 15, so four bits hold them: the first variant, at slot 0, uses
  // attribute 1.
  return symbol->registerNumber & 15;
}

}  // namespace

void imSetInvariantEXT(GLuint id, GLenum type, const void* addr) { setValue(id, type, addr, true); }
void imSetLocalConstantEXT(GLuint id, GLenum type, const void* addr) { setValue(id, type, addr, false); }

GLuint imBindLightParameterEXT(GLenum light, GLenum value) {
  GlContext* gc = gcCurrent();
  // The comma expression records the error and then returns 0, which stands for no symbol.
  if (light < GL_LIGHT0 || light > GL_LIGHT7) return gcSetContextError(gc, GL_INVALID_ENUM), 0;
  gcFlushDeferred(gc);
  return gc->hw.bindLightParameterEXT(gc, gc->evs.current, light, value);
}

GLuint imBindMaterialParameterEXT(GLenum face, GLenum value) {
  GlContext* gc = gcCurrent();
  if (face != GL_FRONT && face != GL_BACK) return gcSetContextError(gc, GL_INVALID_ENUM), 0;
  gcFlushDeferred(gc);
  // The back end takes the face as an index, 0 for front and 1 for back.
  return gc->hw.bindMaterialParameterEXT(gc, gc->evs.current, face == GL_FRONT ? 0 : 1, value);
}

GLuint imBindTexGenParameterEXT(GLenum, GLenum coord, GLenum value) {
  GlContext* gc = gcCurrent();
  if (coord < GL_S || coord > GL_Q) return gcSetContextError(gc, GL_INVALID_ENUM), 0;
  gcFlushDeferred(gc);
  // GL_S, GL_T, GL_R and GL_Q are consecutive, so the coordinate is passed as 0-3.
  return gc->hw.bindTexGenParameterEXT(gc, gc->evs.current, coord - GL_S, value);
}

GLuint imBindTextureUnitParameterEXT(GLenum unit, GLenum value) {
  GlContext* gc = gcCurrent();
  if (unit < GL_TEXTURE0_ARB || unit > GL_TEXTURE7_ARB) return gcSetContextError(gc, GL_INVALID_ENUM), 0;
  gcFlushDeferred(gc);
  // Current texture coordinates are inputs 8-15, so unit 3 gives input 11 and the back end is not
  // asked for a symbol.
  if (value == GL_CURRENT_TEXTURE_COORDS) return kEvsIdInput + 8 + (unit - GL_TEXTURE0_ARB);
  if (value == GL_TEXTURE_MATRIX) return gc->hw.bindTextureUnitParameterEXT(gc, gc->evs.current, unit);
  return gcSetContextError(gc, GL_INVALID_ENUM), 0;
}

GLuint imBindParameterEXT(GLenum value) {
  GlContext* gc = gcCurrent();
  gcFlushDeferred(gc);
  // The current vertex, normal and color are inputs that exist from context set-up, so their fixed
  // ids are returned directly. The other listed state needs a symbol from the back end.
  switch (value) {
    case GL_CURRENT_VERTEX_EXT: return kEvsIdInput;
    // This is the input that resolveArgument replaces with a local whose w is 0.
    case GL_CURRENT_NORMAL: return kEvsIdInput + 2;
    case GL_CURRENT_COLOR: return kEvsIdInput + 3;
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_DENSITY:
    case GL_FOG_START:
    case GL_FOG_END:
    case GL_FOG_COLOR:
    case GL_CLIP_PLANE0:
    case GL_CLIP_PLANE1:
    case GL_CLIP_PLANE2:
    case GL_CLIP_PLANE3:
    case GL_CLIP_PLANE4:
    case GL_CLIP_PLANE5:
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_MVP_MATRIX_EXT: return gc->hw.bindParameterEXT(gc, gc->evs.current, value);
    default: return gcSetContextError(gc, GL_INVALID_ENUM), 0;
  }
}

void imEnableVariantClientStateEXT(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int attribute = variantAttribute(gc, id);
  // The variant's array is the generic attribute's array, so enabling one also enables the other.
  // A negative number means the error is already recorded.
  if (attribute >= 0) imEnableVertexAttribArray(static_cast<GLuint>(attribute));
}

void imDisableVariantClientStateEXT(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int attribute = variantAttribute(gc, id);
  if (attribute >= 0) imDisableVertexAttribArray(static_cast<GLuint>(attribute));
}

GLboolean imIsVariantEnabledEXT(GLuint id, GLenum cap) {
  GlContext* gc = gcCurrent();
  if (cap != GL_VARIANT_ARRAY_EXT) return gcSetContextError(gc, GL_INVALID_ENUM), GL_FALSE;
  const int attribute = variantAttribute(gc, id);
  if (attribute < 0) return GL_FALSE;
  // Reads the mask of the arrays in force, where the generic attributes start at bit
  // kArrayGeneric0.
  return (gc->clientArrays.inForce->enabledMask >> (kArrayGeneric0 + attribute)) & 1 ? GL_TRUE : GL_FALSE;
}

void imGetVariantBooleanvEXT(GLuint, GLenum, GLboolean* data) {
  if (gcOutsideBegin(gcCurrent())) *data = GL_FALSE;
}

void imGetVariantIntegervEXT(GLuint, GLenum value, GLint* data) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (value < GL_VARIANT_DATATYPE_EXT || value > GL_VARIANT_ARRAY_TYPE_EXT)
    return gcSetContextError(gc, GL_INVALID_ENUM);
  *data = 1;
}

void imGetVariantFloatvEXT(GLuint, GLenum value, GLfloat* data) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (value == GL_VARIANT_VALUE_EXT) {
    *data = 1.0f;
    return;
  }
  *data = 0.0f;
  gcSetContextError(gc, GL_INVALID_ENUM);
}

void imGetVariantPointervEXT(GLuint id, GLenum value, void** data) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int attribute = variantAttribute(gc, id);
  // variantAttribute has recorded the error; going on with -1 would read the array entry before
  // the generic ones.
  if (attribute < 0) return;
  if (value != GL_VARIANT_ARRAY_POINTER_EXT) return gcSetContextError(gc, GL_INVALID_ENUM);
  *data = const_cast<void*>(gc->clientArrays.inForce->arrays[kArrayGeneric0 + attribute].pointer);
}

void imGetInvariantBooleanvEXT(GLuint, GLenum, GLboolean*) { gcOutsideBegin(gcCurrent()); }

void imGetInvariantIntegervEXT(GLuint id, GLenum value, GLint* data) {
  getIntegerOf(id, value, data, kEvsIdInvariant, GL_INVARIANT_DATATYPE_EXT);
}

// Invariant values are held by the context, so the result does not depend on the bound shader.
void imGetInvariantFloatvEXT(GLuint id, GLenum value, GLfloat* data) { getFloatOf(id, value, data, true); }

void imGetLocalConstantIntegervEXT(GLuint id, GLenum value, GLint* data) {
  getIntegerOf(id, value, data, kEvsIdLocalConstant, GL_LOCAL_CONSTANT_DATATYPE_EXT);
}

void imGetLocalConstantFloatvEXT(GLuint id, GLenum value, GLfloat* data) { getFloatOf(id, value, data, false); }

}  // namespace zticd
