/*
 * Turns evaluator map commands into display list nodes and plays those nodes back. The four save
 * entry points forward to two templates, which first run the command if the list is also being
 * executed, then check the arguments, and finally write a small header followed by the control
 * points as packed floats. A rejected argument leaves an error node in place of the map. The
 * execute functions rebuild the strides from the packing order, so the layout written while saving
 * and the one read on replay must change together.
 */
#include "dlist/dl_save_maps.h"

#include "context/records/evaluators.h"
#include "dlist/dl_save.h"
#include "glcore/evaluators.h"

namespace zticd {

namespace {

// The bits are copied with memcpy, so reading a word makes no assumption about alignment or
// aliasing; i counts 4-byte words from p.
inline uint32_t word(const uint8_t* p, int i) {
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
inline float real(const uint8_t* p, int i) {
  float v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}

// The map's component count, or the error node it records instead.
bool mapArgs1(GlContext* gc, GLenum target, float u1, float u2, GLint stride, GLint order, int32_t* k) {
  *k = gcMapTargetComponents(target);
  // The comma expression records the error node first and then yields false, which makes the save
  // function return without opening a map node.
  if (*k < 0) return dlRecordInvalidEnum(gc), false;
  if (order > kGcMaxEvalOrder || stride < *k || order < 1 || u1 == u2) return dlRecordInvalidValue(gc), false;
  return true;
}

bool mapArgs2(GlContext* gc, GLenum target, float u1, float u2, GLint ustride, GLint uorder, float v1, float v2,
              GLint vstride, GLint vorder, int32_t* k) {
  *k = gcMapTargetComponents(target);
  if (*k < 0) return dlRecordInvalidEnum(gc), false;
  if (vorder > kGcMaxEvalOrder || vstride < *k || vorder < 1 || u1 == u2 || ustride < *k ||
      uorder > kGcMaxEvalOrder || uorder < 1 || v1 == v2)
    return dlRecordInvalidValue(gc), false;
  return true;
}

template <typename T>
void saveMap1(uint16_t opcode, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    if constexpr (sizeof(T) == 8)
      imMap1d(target, u1, u2, stride, order, points);
    else
      imMap1f(target, u1, u2, stride, order, points);
  }
  int32_t k;
  // The ends are compared after narrowing to float: the doubles 1.0 and 1.0 + 1e-12 become equal
  // here and record an invalid value, although the immediate call was given the distinct doubles.
  if (!mapArgs1(gc, target, static_cast<float>(u1), static_cast<float>(u2), stride, order, &k)) return;
  DlPayload o;
  // Four header words precede order * k floats, so order 4 with 3 components takes 16 + 48 = 64
  // bytes.
  if (!dlSaveBegin(gc, opcode, 16 + 4 * static_cast<uint32_t>(order * k), o)) return;
  o.u(target);
  o.f(static_cast<GLfloat>(u1));
  o.f(static_cast<GLfloat>(u2));
  o.u(order);
  auto* out = reinterpret_cast<float*>(o.p);
  if constexpr (sizeof(T) == 8)
    gcCopyMap1dPoints(out, k, stride, order, points);
  else
    gcCopyMap1fPoints(out, k, stride, order, points);
  dlSaveEnd(gc, o);
}

template <typename T>
void saveMap2(uint16_t opcode, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride,
              GLint vorder, const T* points) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    if constexpr (sizeof(T) == 8)
      imMap2d(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    else
      imMap2f(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
  }
  int32_t k;
  if (!mapArgs2(gc, target, static_cast<float>(u1), static_cast<float>(u2), ustride, uorder, static_cast<float>(v1),
                static_cast<float>(v2), vstride, vorder, &k))
    return;
  DlPayload o;
  // Seven header words come first, so a 4 by 4 patch of 3 components takes 28 + 4 * 48 = 220
  // bytes.
  if (!dlSaveBegin(gc, opcode, 28 + 4 * static_cast<uint32_t>(uorder * vorder * k), o)) return;
  o.u(target);
  o.f(static_cast<GLfloat>(u1));
  o.f(static_cast<GLfloat>(u2));
  o.u(uorder);
  o.f(static_cast<GLfloat>(v1));
  o.f(static_cast<GLfloat>(v2));
  o.u(vorder);
  auto* out = reinterpret_cast<float*>(o.p);
  if constexpr (sizeof(T) == 8)
    gcCopyMap2dPoints(out, k, ustride, uorder, vstride, vorder, points);
  else
    gcCopyMap2fPoints(out, k, ustride, uorder, vstride, vorder, points);
  dlSaveEnd(gc, o);
}

}  // namespace

void svMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points) {
  saveMap1<GLdouble>(78, target, u1, u2, stride, order, points);
}
void svMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points) {
  saveMap1<GLfloat>(79, target, u1, u2, stride, order, points);
}
void svMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
             GLint vstride, GLint vorder, const GLdouble* points) {
  saveMap2<GLdouble>(80, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void svMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
             GLint vstride, GLint vorder, const GLfloat* points) {
  saveMap2<GLfloat>(81, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

const uint8_t* exMap1(const uint8_t* p) {
  const uint32_t target = word(p, 0);
  // The component count is not stored but looked up again from the target. Saving lets through
  // only targets with a non-negative count, so order * k gives the number of floats written.
  const int32_t k = gcMapTargetComponents(target);
  const auto order = static_cast<int32_t>(word(p, 3));
  imMap1f(target, real(p, 1), real(p, 2), k, order, reinterpret_cast<const GLfloat*>(p + 16));
  return p + 16 + 4 * uint64_t{static_cast<uint32_t>(order * k)};
}

const uint8_t* exMap2(const uint8_t* p) {
  const uint32_t target = word(p, 0);
  const int32_t k = gcMapTargetComponents(target);
  const auto uorder = static_cast<int32_t>(word(p, 3));
  const auto vorder = static_cast<int32_t>(word(p, 6));
  // v varies fastest in the packed points: with vorder 4 and k 3, a step in v is 3 floats and a
  // step in u is 12.
  imMap2f(target, real(p, 1), real(p, 2), vorder * k, uorder, real(p, 4), real(p, 5), k, vorder,
          reinterpret_cast<const GLfloat*>(p + 28));
  return p + 28 + 4 * uint64_t{static_cast<uint32_t>(uorder * vorder * k)};
}

}  // namespace zticd
