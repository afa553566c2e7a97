// The vertex-shader variant setters (glVariant*EXT): each names a variant by
// its id and hands the value to the four-component glVertexAttrib*v call of
// the same type, through the table in force, for the generic attribute the
// variant is bound to. A scalar variant reads one value (the call gets it
// with 0, 0, 1 after it), a vector variant four, a matrix variant sixteen as
// four calls for four consecutive attributes: nothing past the variant's own
// values is read from the caller's array.
#include <GL/gl.h>
#include <GL/glext.h>

#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kSymbolKindMask = 0xE0000000u;
constexpr uint32_t kVariantKind = 0x20000000u;
constexpr uint32_t kSymbolIndexMask = 0x1FFFFFFFu;
// Component counts of a variant: a scalar, a vector, a matrix of four
// consecutive attributes.
constexpr uint32_t kEvsScalarComponents = 1;
constexpr uint32_t kEvsMatrixComponents = 16;

template <typename T>
using AttribVector = void (*)(GLuint, const T*);

template <typename T>
void setVariant(GLuint id, const T* p, uint32_t slot) {
  GlContext* gc = gcCurrent();
  const EvsContextState& evs = gc->evs;
  const uint32_t index = id & kSymbolIndexMask;
  if ((id & kSymbolKindMask) != kVariantKind || index >= evs.variantCount || index >= kEvsVariantRecords) {
    gcSetError(GL_INVALID_VALUE);
    return;
  }
  const EvsSymbol& v = evs.variants[index];
  const GlProc* procs = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
  const auto forward = [&](GLuint attribute, const T* values) {
    reinterpret_cast<AttribVector<T>>(procs[slot])(attribute, values);
  };
  const GLuint g = v.registerNumber;
  if (v.components == kEvsScalarComponents) {
    const T one[4] = {p[0], T(0), T(0), T(1)};
    forward(g, one);
  } else if (v.components == kEvsMatrixComponents) {
    for (GLuint row = 0; row < 4; ++row) forward(g + row, p + 4 * row);
  } else {
    forward(g, p);
  }
}

}  // namespace

void imVariantbvEXT(GLuint id, const GLbyte* p) { setVariant(id, p, kGlSlotVertexAttrib4bv); }
void imVariantsvEXT(GLuint id, const GLshort* p) { setVariant(id, p, kGlSlotVertexAttrib4sv); }
void imVariantivEXT(GLuint id, const GLint* p) { setVariant(id, p, kGlSlotVertexAttrib4iv); }
void imVariantfvEXT(GLuint id, const GLfloat* p) { setVariant(id, p, kGlSlotVertexAttrib4fv); }
void imVariantdvEXT(GLuint id, const GLdouble* p) { setVariant(id, p, kGlSlotVertexAttrib4dv); }
void imVariantubvEXT(GLuint id, const GLubyte* p) { setVariant(id, p, kGlSlotVertexAttrib4ubv); }
void imVariantusvEXT(GLuint id, const GLushort* p) { setVariant(id, p, kGlSlotVertexAttrib4usv); }
void imVariantuivEXT(GLuint id, const GLuint* p) { setVariant(id, p, kGlSlotVertexAttrib4uiv); }

}  // namespace zticd
