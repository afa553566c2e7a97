// The built-in uniforms of the GLSL program in use: the transform matrices
// of the GL state, written through the program's built-in bindings into the
// system copies of its stage constant buffers, each written register marked
// dirty so that only those reach the chip.
#include "hw/hw_glsl_builtins.h"

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "glcore/matrix_routines.h"

namespace zticd {

namespace {

// Words of the built-in masks and groups of word 0.
constexpr int kGroupsWord = 0, kMatrixWord = 1;
constexpr uint32_t kGroupMatrices = 0x2;
// Matrix bits (word 1) and the slot of bit b is b.
constexpr uint32_t kModelviewGroup = 0xF, kProjectionGroup = 0xF0, kMvpGroup = 0xF00;
constexpr uint32_t kNormalMatrix = 0x1000, kNormalScale = 0x2000;
constexpr uint32_t kMvpInverses = 0x400 | 0x800;

// The values an upload derives that the GL state does not keep: the
// modelview-projection inverse, computed at most once per upload.
struct Scratch {
  GcMatrix mvpInverse;  // as the inversion routine leaves it: the inverse transposed
  bool mvpInverseStale;
};

// One value through a binding: `registers` registers of the given word
// counts from word `words`, into every stage that reads it.
void writeThrough(GlslProgramObject* p, const BuiltinStateSlot& b, const float* words, const uint32_t* counts,
                  uint32_t registers) {
  for (int s = 0; s < kGlslStages; ++s) {
    if (!b.used[s] || b.slot[s] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
    UniformStorageHandle* handle = p->constantBuffers[s][b.slot[s]];
    BufferObject* storage = handle && !handle->bound ? handle->storage : nullptr;
    if (!storage || !storage->shadow) continue;
    const float* from = words;
    for (uint32_t r = 0; r < registers; ++r) {
      const uint64_t byte = 4ull * b.offset[s] + 16ull * r;
      if (byte + 4ull * counts[r] > static_cast<uint64_t>(storage->size)) break;
      std::memcpy(storage->shadow + byte, from, 4 * counts[r]);
      from += counts[r];
      if (storage->uniformUsers && storage->uniformUsers->dirtyMap) storage->uniformUsers->dirtyMap[byte / 16] = 1;
      handle->dirty = 1;
    }
  }
}

void writeMatrix(GlslProgramObject* p, uint32_t slot, const float* m) {
  static constexpr uint32_t kColumns[4] = {4, 4, 4, 4};
  writeThrough(p, p->builtinSlots[slot], m, kColumns, 4);
}

void writeTransposed(GlslProgramObject* p, uint32_t slot, const float* m) {
  float t[16];
  gcMatrixTranspose(m, t);
  writeMatrix(p, slot, t);
}

// A stored inverse is brought up to date before it is read.
const float* storedInverse(GlContext* gc, MatrixRecord* r) {
  if (r->inverseStale && gc->transform.matrixInvert) {
    gc->transform.matrixInvert(&r->inverseTranspose, &r->matrix);
    r->inverseStale = 0;
  }
  return r->inverseTranspose.m;
}

// A matrix group of four bits from slot `first`: the matrix, its transpose,
// its inverse (the transpose of the stored inverse), its inverse transpose
// (the stored inverse as kept).
void writeGroup(GlslProgramObject* p, uint32_t first, uint32_t bits, const float* m, const float* inverse) {
  if (bits & 0x1) writeMatrix(p, first, m);
  if (bits & 0x2) writeTransposed(p, first + 1, m);
  if (bits & 0x4) writeTransposed(p, first + 2, inverse);
  if (bits & 0x8) writeMatrix(p, first + 3, inverse);
}

void writeMatrices(GlContext* gc, GlslProgramObject* p, Scratch* scratch, uint32_t bits) {
  MatrixRecord* mv = gc->transform.modelview.top;
  MatrixRecord* proj = gc->transform.projection.top;
  if (!mv || !proj) return;
  if (bits & kModelviewGroup)
    writeGroup(p, 0, bits & kModelviewGroup, mv->matrix.m, bits & 0xC ? storedInverse(gc, mv) : nullptr);
  if (bits & kProjectionGroup)
    writeGroup(p, 4, (bits & kProjectionGroup) >> 4, proj->matrix.m, bits & 0xC0 ? storedInverse(gc, proj) : nullptr);
  if (bits & kMvpGroup) {
    if ((bits & kMvpInverses) && scratch->mvpInverseStale && gc->transform.matrixInvert) {
      gc->transform.matrixInvert(&scratch->mvpInverse, &mv->composite);
      scratch->mvpInverseStale = false;
    }
    const uint32_t mvpBits = (bits & kMvpGroup) >> 8;
    writeGroup(p, 8, scratch->mvpInverseStale ? mvpBits & 0x3 : mvpBits, mv->composite.m, scratch->mvpInverse.m);
  }
  if (bits & kNormalMatrix) {
    static constexpr uint32_t kRows[3] = {4, 4, 3};
    const float* inverse = storedInverse(gc, mv);
    const float words[11] = {inverse[0], inverse[1], inverse[2], inverse[3], inverse[4], inverse[5],
                             inverse[6], inverse[7], inverse[8], inverse[9], inverse[10]};
    writeThrough(p, p->builtinSlots[12], words, kRows, 3);
  }
  if (bits & kNormalScale) {
    static constexpr uint32_t kOne[1] = {1};
    const float* e = mv->matrix.m;
    const float length = std::sqrt(e[7] * e[7] + e[11] * e[11] + e[15] * e[15]);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    writeThrough(p, p->builtinSlots[13], &scale, kOne, 1);
  }
}

GlslProgramObject* programReadingBuiltins(GlContext* gc) {
  GlslProgramObject* p = gc->glslInUse.program;
  return p && p->builtinMasks[kGroupsWord] ? p : nullptr;
}

}  // namespace

void glslHwUploadAllBuiltins(GlContext* gc) {
  GlslProgramObject* p = programReadingBuiltins(gc);
  if (!p) return;
  Scratch scratch = {};
  scratch.mvpInverseStale = true;
  if (p->builtinMasks[kGroupsWord] & kGroupMatrices) writeMatrices(gc, p, &scratch, p->builtinMasks[kMatrixWord]);
}

bool glslHwUploadDirtyBuiltins(GlContext* gc) {
  GlslProgramObject* p = programReadingBuiltins(gc);
  const uint32_t* words = gc->dirty.gl.words;
  if (!p || !(words[0] & 0x27E)) return false;
  uint32_t bits = 0;
  if (p->builtinMasks[kGroupsWord] & kGroupMatrices) {
    // The modelview reaches the normal matrix and scale and the product;
    // the projection the product.
    if (words[3] & kGcDirty3Modelview) bits |= kModelviewGroup | kNormalMatrix | kNormalScale | kMvpGroup;
    if (words[3] & kGcDirty3Projection) bits |= kProjectionGroup | kMvpGroup;
    bits &= p->builtinMasks[kMatrixWord];
  }
  if (!bits) return false;
  Scratch scratch = {};
  scratch.mvpInverseStale = true;
  writeMatrices(gc, p, &scratch, bits);
  return true;
}

}  // namespace zticd
