/*
 * Keeps the modelview, projection, texture, colour and program matrix stacks of a context and
 * carries out the matrix calls on them. An entry point refuses to run inside glBegin/glEnd,
 * flushes the pending batch, finds the stack of the current mode, changes its top record and marks
 * the state that depends on it. Modelview records also hold the product projection x modelview,
 * and a serial on the projection matrices tells whether such a product still fits the projection
 * top. A matrix also carries a kind, from general up to more special forms, which a product can
 * lower. gcInitTransformState has to succeed before the matrix operations run, since they follow
 * the stack tops without testing them.
 */
#include "glcore/matrix_stacks.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "glcore/matrix_routines.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

constexpr uint32_t kTextureMatrixUnits = kGcTextureMatrixStacks;

// The index is not tested here: gcSelectMatrixMode stores it after isProgramMode has accepted the
// mode, which keeps it below kGcProgramMatrixStacks.
inline MatrixStack* programStack(GlContext* gc) { return &gc->transform.program[gc->transform.programMatrixIndex]; }

// The texture stack of the active unit; only units 0-7 have one.
MatrixStack* textureStack(GlContext* gc) {
  // The unit is looked up at each operation, not when GL_TEXTURE is selected, so a change of
  // active unit redirects later calls without a new glMatrixMode. Callers must take the null
  // return as "error recorded, change nothing".
  if (gc->activeTextureUnit >= kTextureMatrixUnits) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  return &gc->transform.texture[gc->activeTextureUnit];
}

// The kind rule of gcMatrixProductKind without a jump table: an affine,
// planar or axis-aligned operand leaves the smaller of the two kinds (a
// general operand, kind 0, thus always 0).
[[gnu::always_inline]] inline uint32_t productKind(uint32_t operand, uint32_t current) {
  // The order of the MK_ values matters here: the lower the value, the fewer assumptions about the
  // matrix. An affine operand on an axis-aligned matrix gives affine, and a planar operand on an
  // affine one leaves affine.
  if (operand <= MK_AXIS_ALIGNED) return current < operand ? current : operand;
  if (operand == MK_IDENTITY) return current;
  // A window projection keeps its special kind only when applied to an identity. On a planar
  // matrix the result is planar; on another window projection it is merely axis-aligned, because
  // the product of two such mappings no longer maps the window.
  if (operand == MK_WINDOW_ORTHO) {
    if (current == MK_IDENTITY) return MK_WINDOW_ORTHO;
    return current < MK_AXIS_ALIGNED ? current : MK_AXIS_ALIGNED;
  }
  return MK_GENERAL;
}

inline bool isProgramMode(uint32_t mode) { return mode >= GL_MATRIX0_ARB && mode < GL_MATRIX0_ARB + kGcProgramMatrixStacks; }

// A limit of 0 or less still gives one record, since a stack needs a current matrix. When the
// allocation fails the depth becomes 0, so that loops over the records, as in
// gcRenumberProjectionSerials, do not touch the null base; gcInitTransformState looks for that
// null base.
void allocateStack(GlContext* gc, MatrixStack* stack, int32_t depth) {
  if (depth < 1) depth = 1;
  stack->base = static_cast<MatrixRecord*>(gc->services.calloc(gc, static_cast<uint32_t>(depth), sizeof(MatrixRecord)));
  stack->top = stack->base;
  stack->depth = stack->base ? depth : 0;
}

// Resetting the whole stack drops base and top together, so neither keeps pointing at the released
// records.
void freeStack(GlContext* gc, MatrixStack* stack) {
  gc->services.free(gc, stack->base);
  *stack = MatrixStack{};
}

// The modelview top's composite := projection top x modelview top, with the
// projection top's serial.
void refreshComposite(GlContext* gc) {
  MatrixRecord* mv = gc->transform.modelview.top;
  const MatrixRecord* proj = gc->transform.projection.top;
  // matrixMultiply takes the matrix applied first as its second argument, hence modelview before
  // projection. Swapping the two would form modelview x projection.
  gc->transform.matrixMultiply(mv->composite.m, mv->matrix.m, proj->matrix.m);
  mv->composite.kind = productKind(mv->matrix.kind, proj->matrix.kind);
  // Storing the serial is what makes the composite count as current; popModelview and
  // gcPopProjection compare it to decide whether the product must be formed again.
  mv->projectionSerial = proj->projectionSerial;
}

// A new projection matrix gets the next serial; the modelview composite
// follows it.
void projectionChanged(GlContext* gc) {
  TransformState& t = gc->transform;
  // When the 32-bit counter wraps to 0, old serials could come up again and make an outdated
  // composite look current, so all records are renumbered. That also gives the projection top its
  // serial, which is why the assignment stands in the else branch.
  if (++t.projectionSerialCounter == 0) gcRenumberProjectionSerials(gc);
  else t.projection.top->projectionSerial = t.projectionSerialCounter;
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Projection);
  // Has to follow the new serial, because refreshComposite copies it into the modelview top.
  refreshComposite(gc);
}

// Dirty word 3 bit 0x2. Programs change the modelview many times between
// draws: once the bits are set, a change only reads them.
[[gnu::always_inline]] inline void markModelviewChanged(GlContext* gc) {
  const GcDirtySide& side = gc->dirty.gl;
  // Both words are tested, as the call may be skipped only if neither bit still has to be set.
  if ((side.words[3] & kGcDirty3Modelview) == 0 || (side.words[0] & (1u << 3)) == 0)
    gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Modelview);
}

// Tells currentChanged whether the modelview composite still has to be rebuilt. After a load it
// has nothing in common with the new matrix; after a product the caller has already applied the
// same operand to it.
enum ChangeKind { kChangeLoad, kChangeProduct };

// The steps after the current matrix of the mode changed.
void currentChanged(GlContext* gc, MatrixStack* stack, ChangeKind how) {
  // What follows a change differs by mode. Modelview, projection and program matrices have an
  // inverse that is recomputed on demand, so it is flagged stale; a texture matrix marks its unit;
  // the colour matrix marks nothing. The default case stands for the program modes, as
  // currentStack yields no stack for other values.
  const uint32_t mode = gc->transform.matrixMode;
  switch (mode) {
    case GL_MODELVIEW:
      stack->top->inverseStale = 1;
      if (how == kChangeLoad) refreshComposite(gc);
      gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Modelview);
      return;
    case GL_PROJECTION:
      stack->top->inverseStale = 1;
      projectionChanged(gc);
      return;
    case GL_TEXTURE:
      gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(gc->activeTextureUnit), 0, kGcDirtyUnitTextureMatrix);
      return;
    case GL_COLOR:
      return;
    default:
      stack->top->inverseStale = 1;
      gcDirtyMarkProgramMatrix(gc->dirty, static_cast<int>(gc->transform.programMatrixIndex));
      return;
  }
}

// The stack of the current mode, or 0 (texture unit 8 or above: the error is
// recorded).
MatrixStack* currentStack(GlContext* gc) {
  const uint32_t mode = gc->transform.matrixMode;
  switch (mode) {
    case GL_MODELVIEW: return &gc->transform.modelview;
    case GL_PROJECTION: return &gc->transform.projection;
    case GL_TEXTURE: return textureStack(gc);
    case GL_COLOR: return &gc->transform.color;
    default: return isProgramMode(mode) ? programStack(gc) : nullptr;
  }
}

// The top may reach the last record but not pass it. With a depth of 4 a push succeeds from
// records 0, 1 and 2 and overflows from record 3; with a depth of 1 every push overflows. On
// failure the stack stays as it was.
bool canPush(GlContext* gc, const MatrixStack* stack) {
  if (stack->top < stack->base + stack->depth - 1) return true;
  gcSetContextError(gc, GL_STACK_OVERFLOW);
  return false;
}

// The base record is the last one left and cannot be popped.
bool canPop(GlContext* gc, const MatrixStack* stack) {
  if (stack->top > stack->base) return true;
  gcSetContextError(gc, GL_STACK_UNDERFLOW);
  return false;
}

// The whole record, matrix by matrix (one assignment of the record would
// become a string move): the next operation reads the new top's matrix and
// composite in the aligned 16-byte units they are copied in.
inline void copyRecord(MatrixRecord* to, const MatrixRecord* from) {
  // A field added to MatrixRecord must be copied here as well, or a modelview or colour push would
  // leave the old contents of the slot in it.
  to->matrix = from->matrix;
  to->inverseTranspose = from->inverseTranspose;
  to->composite = from->composite;
  to->scratchInverse = from->scratchInverse;
  to->scratchMatrix = from->scratchMatrix;
  to->projectionSerial = from->projectionSerial;
  to->inverseStale = from->inverseStale;
}

// The modelview push and pop, inline in imPushMatrix and imPopMatrix too.
[[gnu::always_inline]] inline void pushModelview(GlContext* gc) {
  MatrixStack* stack = &gc->transform.modelview;
  if (!canPush(gc, stack)) return;
  // Inverse, composite and serial go along with the matrix, so the new top needs no recomputation.
  // The current matrix is the same before and after, so nothing is marked changed.
  copyRecord(stack->top + 1, stack->top);
  ++stack->top;
}

[[gnu::always_inline]] inline void popModelview(GlContext* gc) {
  MatrixStack* stack = &gc->transform.modelview;
  if (!canPop(gc, stack)) return;
  --stack->top;
  // The uncovered record's composite dates from the time it was last the top. If the projection
  // changed since then, the serials differ and the product is formed again; a push and pop with no
  // projection change between them skips that multiplication.
  if (stack->top->projectionSerial != gc->transform.projection.top->projectionSerial) refreshComposite(gc);
  markModelviewChanged(gc);
}

// Push of the stacks that copy only the matrix and its kind.
void pushMatrixOnly(GlContext* gc, MatrixStack* stack, bool staleInverse) {
  // The inverse is not copied. With staleInverse the new record is flagged, so that whatever the
  // slot held from an earlier push is not taken for the inverse of this matrix.
  if (!canPush(gc, stack)) return;
  MatrixRecord* next = stack->top + 1;
  next->matrix = stack->top->matrix;
  if (staleInverse) next->inverseStale = 1;
  stack->top = next;
}

// Load identity of the stacks with only a matrix to reset.
void identityOnTop(GlContext* gc, MatrixStack* stack) { gc->transform.matrixIdentity(&stack->top->matrix); }

struct ModeOps {
  uint32_t mode;
  GcMatrixOp push;
  GcMatrixOp pop;
  GcMatrixOp loadIdentity;
};

// The modelview entry must stay first: gcInitTransformState installs entry 0 as the initial mode.
// Program modes are absent because gcSelectMatrixMode builds their entry from the mode value.
constexpr ModeOps kModeOps[] = {
    {GL_MODELVIEW, gcPushModelview, gcPopModelview, gcLoadIdentityModelview},
    {GL_PROJECTION, gcPushProjection, gcPopProjection, gcLoadIdentityProjection},
    {GL_TEXTURE, gcPushTextureMatrix, gcPopTextureMatrix, gcLoadIdentityTextureMatrix},
    {GL_COLOR, gcPushColorMatrix, gcPopColorMatrix, gcLoadIdentityColorMatrix},
};

// The mode and its three operations are replaced together, since imPushMatrix, imPopMatrix and
// imLoadIdentity go by the pointers while loads and products go by matrixMode.
void installModeOps(TransformState& t, const ModeOps& ops) {
  t.matrixMode = ops.mode;
  t.pushOp = ops.push;
  t.popOp = ops.pop;
  t.loadIdentityOp = ops.loadIdentity;
}

// The common entry steps: refused inside glBegin/glEnd, else the pending
// batch is flushed. 0 when refused.
[[gnu::always_inline]] inline GlContext* enterMatrixCall() {
  // The batch is flushed before the caller touches a matrix, as its vertices were issued under the
  // present ones.
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  gcFlushDeferred(gc);
  return gc;
}

void loadFloats(const GLfloat* m, bool transpose) {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  GcMatrix loaded;
  if (transpose) gcMatrixTranspose(m, loaded.m);
  else std::memcpy(loaded.m, m, sizeof(loaded.m));
  // The sixteen values are not examined, so no special form may be assumed, even if they happen to
  // spell out an identity.
  loaded.kind = MK_GENERAL;
  gcLoadCurrentMatrix(gc, &loaded);
}

void loadDoubles(const GLdouble* m, bool transpose) {
  GLfloat f[16];
  // Values are narrowed to single precision first, so doubles that differ only beyond float
  // precision load the same matrix.
  for (int i = 0; i < 16; ++i) f[i] = static_cast<GLfloat>(m[i]);
  loadFloats(f, transpose);
}

// The steps after a product, scale or translation of the modelview top
// (currentChanged for the modelview, without the mode test).
inline void modelviewProductChanged(GlContext* gc, MatrixRecord* top) {
  if (top->inverseStale != 1) top->inverseStale = 1;
  markModelviewChanged(gc);
}

// current := current x operand (and the same for the modelview composite).
[[gnu::always_inline]] inline void multiplyCurrent(GlContext* gc, const GcMatrix* operand) {
  // Since projection x (modelview x operand) equals (projection x modelview) x operand,
  // multiplying the composite by the same operand keeps it in step without a new full product.
  // This relies on the top's composite being current beforehand, which projection changes and both
  // pops ensure through refreshComposite.
  if (gc->transform.matrixMode == GL_MODELVIEW) {
    MatrixRecord* top = gc->transform.modelview.top;
    // The inline version may stand in only for the default routine; a context with another
    // matrixMultiply goes through its pointer. The operand must lie outside the top record, which
    // holds for the callers here: they pass a local matrix or the cached rotation.
    if (gc->transform.matrixMultiply == gcMatrixMultiply) {
      // The context's own product, inline for both targets at once.
      gcMatrixMultiplyColumnsTwice(top->matrix.m, top->composite.m, operand->m);
      top->matrix.kind = productKind(operand->kind, top->matrix.kind);
      top->composite.kind = productKind(operand->kind, top->composite.kind);
    } else {
      gcMatrixPostMultiply(gc, &top->matrix, operand);
      gcMatrixPostMultiply(gc, &top->composite, operand);
    }
    modelviewProductChanged(gc, top);
    return;
  }
  MatrixStack* stack = currentStack(gc);
  if (!stack) return;
  gcMatrixPostMultiply(gc, &stack->top->matrix, operand);
  if (gc->transform.matrixMode == GL_MODELVIEW) gcMatrixPostMultiply(gc, &stack->top->composite, operand);
  // In projection mode this gives the matrix a new serial and rebuilds the modelview composite, so
  // only the stack's own matrix had to be multiplied above.
  currentChanged(gc, stack, kChangeProduct);
}

void multFloats(const GLfloat* m, bool transpose) {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  GcMatrix operand;
  if (transpose) gcMatrixTranspose(m, operand.m);
  else std::memcpy(operand.m, m, sizeof(operand.m));
  operand.kind = MK_GENERAL;
  multiplyCurrent(gc, &operand);
}

void multDoubles(const GLdouble* m, bool transpose) {
  GLfloat f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<GLfloat>(m[i]);
  multFloats(f, transpose);
}

// Pi / 180 in single precision.
constexpr float kDegreesToRadians = 0.01745329238474369f;

// The rotation operand: the identity with the upper 3x3 block of the
// rotation by angle degrees about the normalised axis.
void buildRotation(GcMatrix* r, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  const float axisIn[3] = {x, y, z};
  float axis[3];
  // The axis need not have unit length: (0, 0, 2) becomes (0, 0, 1) before the entries are formed.
  gcNormalize3(axis, axisIn);
  const float radians = angle * kDegreesToRadians;
  const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
  const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
  const float ax = axis[0], ay = axis[1], az = axis[2];
  const float t = 1.0f - c;
  float* m = r->m;
  // Entries are column-major, so m[1] is row 1 of column 0. For 90 degrees about (0, 0, 1), s is 1
  // and c about 0: m[0] and m[5] come out near 0, m[1] is 1, m[4] is -1 and m[10] is 1, turning
  // the x axis into the y axis. The form a*a + c*(1 - a*a) gives exactly 1 on the diagonal for a
  // coordinate axis.
  m[0] = ax * ax + c * (1.0f - ax * ax);
  m[1] = ax * ay * t + az * s;
  m[2] = ax * az * t - ay * s;
  m[3] = 0.0f;
  m[4] = ax * ay * t - az * s;
  m[5] = ay * ay + c * (1.0f - ay * ay);
  m[6] = ay * az * t + ax * s;
  m[7] = 0.0f;
  m[8] = ax * az * t + ay * s;
  m[9] = ay * az * t - ax * s;
  m[10] = az * az + c * (1.0f - az * az);
  m[11] = 0.0f;
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  // With x and y both 0 the axis is z, and the rotation leaves z alone and mixes just x and y:
  // planar. Another axis can mix all three.
  r->kind = (x != 0.0f || y != 0.0f) ? MK_AFFINE : MK_PLANAR;
}

[[gnu::always_inline]] inline void rotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  // The operand depends on the four arguments alone: the same bits give the
  // same operand, so a repeated rotation reuses the last one.
  TransformState& t = gc->transform;
  // The arguments are compared as bits, and a mask of 0xFFFF means all 16 bytes agree. So 0 and -0
  // count as different and rebuild the operand, while a NaN with the same bits counts as a repeat.
  // rotationCached guards the first call, when rotationArgs holds no arguments yet.
  const __m128i args = _mm_castps_si128(_mm_setr_ps(angle, x, y, z));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.rotationArgs));
  if (!t.rotationCached || _mm_movemask_epi8(_mm_cmpeq_epi32(args, last)) != 0xFFFF) {
    buildRotation(&t.rotationOperand, angle, x, y, z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.rotationArgs), args);
    t.rotationCached = 1;
  }
  multiplyCurrent(gc, &t.rotationOperand);
}

// A scale or a translation leaves an axis-aligned matrix at most
// axis-aligned; a more general kind stays as it is (and is not rewritten).
[[gnu::always_inline]] inline void lowerToAxisAligned(GcMatrix* target) {
  // Relies on the identity and window projection kinds having values above MK_AXIS_ALIGNED.
  // Scaling an identity thus gives axis-aligned, even by (1, 1, 1), as the factors are not looked
  // at.
  if (target->kind > MK_AXIS_ALIGNED) target->kind = MK_AXIS_ALIGNED;
}

[[gnu::always_inline]] inline void scaleMatrix(GcMatrix* target, float x, float y, float z) {
  gcMatrixScaleColumns(target->m, x, y, z);
  lowerToAxisAligned(target);
}

[[gnu::always_inline]] inline void translateMatrix(GcMatrix* target, float x, float y, float z) {
  gcMatrixTranslateColumns(target->m, x, y, z);
  lowerToAxisAligned(target);
}

[[gnu::always_inline]] inline void scale(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  // The modelview is handled without currentStack, and its composite gets the same scale on the
  // right, as in multiplyCurrent. In the other modes just the matrix is scaled and currentChanged
  // sees to what depends on it.
  if (gc->transform.matrixMode == GL_MODELVIEW) {
    MatrixRecord* top = gc->transform.modelview.top;
    scaleMatrix(&top->matrix, x, y, z);
    scaleMatrix(&top->composite, x, y, z);
    modelviewProductChanged(gc, top);
    return;
  }
  MatrixStack* stack = currentStack(gc);
  if (!stack) return;
  scaleMatrix(&stack->top->matrix, x, y, z);
  currentChanged(gc, stack, kChangeProduct);
}

[[gnu::always_inline]] inline void translate(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  // Same pattern as scale: matrix and composite move together for the modelview, and
  // currentChanged does the rest for other modes.
  if (gc->transform.matrixMode == GL_MODELVIEW) {
    MatrixRecord* top = gc->transform.modelview.top;
    translateMatrix(&top->matrix, x, y, z);
    translateMatrix(&top->composite, x, y, z);
    modelviewProductChanged(gc, top);
    return;
  }
  MatrixStack* stack = currentStack(gc);
  if (!stack) return;
  translateMatrix(&stack->top->matrix, x, y, z);
  currentChanged(gc, stack, kChangeProduct);
}

}  // namespace

// ---- kinds and products ----

uint32_t gcMatrixProductKind(uint32_t operand, uint32_t current) { return productKind(operand, current); }

// target := target x operand. The target is both an input and the output, so a routine installed
// as matrixMultiply has to allow its output to be its third argument; gcMatrixMultiply does, as it
// reads that one whole first.
void gcMatrixPostMultiply(GlContext* gc, GcMatrix* target, const GcMatrix* operand) {
  gc->transform.matrixMultiply(target->m, operand->m, target->m);
  target->kind = productKind(operand->kind, target->kind);
}

void gcMatrixScaleInPlace(GcMatrix* target, float x, float y, float z) { scaleMatrix(target, x, y, z); }

void gcMatrixTranslateInPlace(GcMatrix* target, float x, float y, float z) { translateMatrix(target, x, y, z); }

void gcLoadCurrentMatrix(GlContext* gc, const GcMatrix* m) {
  MatrixStack* stack = currentStack(gc);
  if (!stack) return;
  const uint32_t mode = gc->transform.matrixMode;
  MatrixRecord* top = stack->top;
  // Applications reload the same modelview and projection every draw: an
  // identical load costs no revalidation.
  if ((mode == GL_MODELVIEW || mode == GL_PROJECTION) && std::memcmp(top->matrix.m, m->m, sizeof(m->m)) == 0) return;
  gc->transform.matrixCopy(&top->matrix, m);
  currentChanged(gc, stack, kChangeLoad);
  // The colour matrix is held as general after a load, whatever kind the source carried.
  if (mode == GL_COLOR) top->matrix.kind = MK_GENERAL;
}

// Starts the numbering afresh. Modelview records get 0, which no projection record has, so each
// composite is rebuilt before its next use as top. With a projection depth of 4 the records get 1
// to 4 and the counter 5, making 6 the next serial. The modelview top is outdated too until the
// caller runs refreshComposite, as projectionChanged does.
void gcRenumberProjectionSerials(GlContext* gc) {
  TransformState& t = gc->transform;
  for (int i = 0; i < t.modelview.depth; ++i) t.modelview.base[i].projectionSerial = 0;
  for (int i = 0; i < t.projection.depth; ++i) t.projection.base[i].projectionSerial = static_cast<uint32_t>(i + 1);
  t.projectionSerialCounter = static_cast<uint32_t>(t.projection.depth + 1);
}

// ---- per-mode operations ----

void gcPushModelview(GlContext* gc) { pushModelview(gc); }

void gcPopModelview(GlContext* gc) { popModelview(gc); }

void gcLoadIdentityModelview(GlContext* gc) {
  MatrixRecord* top = gc->transform.modelview.top;
  gc->transform.matrixIdentity(&top->matrix);
  // The inverse of an identity is known, so it is written at once and flagged valid, which spares
  // a later inversion.
  gc->transform.matrixIdentity(&top->inverseTranspose);
  top->inverseStale = 0;
  refreshComposite(gc);
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Modelview);
}

void gcPushProjection(GlContext* gc) {
  MatrixStack* stack = &gc->transform.projection;
  if (!canPush(gc, stack)) return;
  MatrixRecord* next = stack->top + 1;
  next->matrix = stack->top->matrix;
  // The copy is the same matrix and keeps its serial, so the modelview composite stays valid
  // across the push, and also across the matching pop if the projection was not changed between.
  next->projectionSerial = stack->top->projectionSerial;
  next->inverseStale = 1;
  stack->top = next;
}

void gcPopProjection(GlContext* gc) {
  MatrixStack* stack = &gc->transform.projection;
  if (!canPop(gc, stack)) return;
  --stack->top;
  // The test uses the new projection top, so it must come after the decrement.
  if (gc->transform.modelview.top->projectionSerial != stack->top->projectionSerial) refreshComposite(gc);
  gcDirtyMark(gc->dirty.gl, 3, kGcDirty3Projection);
}

void gcLoadIdentityProjection(GlContext* gc) {
  MatrixRecord* top = gc->transform.projection.top;
  gc->transform.matrixIdentity(&top->matrix);
  top->inverseStale = 1;
  projectionChanged(gc);
}

void gcPushTextureMatrix(GlContext* gc) {
  if (MatrixStack* stack = textureStack(gc)) pushMatrixOnly(gc, stack, false);
}

void gcPopTextureMatrix(GlContext* gc) {
  MatrixStack* stack = textureStack(gc);
  if (!stack || !canPop(gc, stack)) return;
  --stack->top;
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(gc->activeTextureUnit), 0, kGcDirtyUnitTextureMatrix);
}

void gcLoadIdentityTextureMatrix(GlContext* gc) {
  MatrixStack* stack = textureStack(gc);
  if (!stack) return;
  identityOnTop(gc, stack);
  gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(gc->activeTextureUnit), 0, kGcDirtyUnitTextureMatrix);
}

void gcPushColorMatrix(GlContext* gc) {
  MatrixStack* stack = &gc->transform.color;
  if (!canPush(gc, stack)) return;
  // Unlike the texture push this copies the whole record, not just the matrix.
  copyRecord(stack->top + 1, stack->top);
  ++stack->top;
}

void gcPopColorMatrix(GlContext* gc) {
  MatrixStack* stack = &gc->transform.color;
  if (canPop(gc, stack)) --stack->top;
}

void gcLoadIdentityColorMatrix(GlContext* gc) { identityOnTop(gc, &gc->transform.color); }

void gcPushProgramMatrix(GlContext* gc) { pushMatrixOnly(gc, programStack(gc), true); }

void gcPopProgramMatrix(GlContext* gc) {
  MatrixStack* stack = programStack(gc);
  if (!canPop(gc, stack)) return;
  --stack->top;
  gcDirtyMarkProgramMatrix(gc->dirty, static_cast<int>(gc->transform.programMatrixIndex));
}

void gcLoadIdentityProgramMatrix(GlContext* gc) {
  MatrixStack* stack = programStack(gc);
  identityOnTop(gc, stack);
  stack->top->inverseStale = 1;
  gcDirtyMarkProgramMatrix(gc->dirty, static_cast<int>(gc->transform.programMatrixIndex));
}

// ---- queries ----

void gcGetCurrentMatrix(float* out16, GlContext* gc) {
  // When the mode has no stack, out16 keeps its former contents and the error is already recorded
  // by currentStack.
  if (const MatrixStack* stack = currentStack(gc)) std::memcpy(out16, stack->top->matrix.m, 16 * sizeof(float));
}

void gcGetCurrentMatrixTransposed(float* out16, GlContext* gc) {
  if (const MatrixStack* stack = currentStack(gc)) gcMatrixTranspose(stack->top->matrix.m, out16);
}

int32_t gcGetCurrentMatrixDepth(GlContext* gc) {
  const MatrixStack* stack = currentStack(gc);
  // Counts the current matrix, so a stack with nothing pushed has depth 1; 0 means there is no
  // stack for the mode.
  return stack ? static_cast<int32_t>(stack->top - stack->base) + 1 : 0;
}

// ---- lifecycle ----

int32_t gcInitTransformState(GlContext* gc) {
  // The limits in gc->limits must be filled in beforehand, as they give the stack depths. Returns
  // 1 on success and 0 if an allocation failed; stacks already obtained then stay in place for
  // gcFreeTransformState.
  TransformState& t = gc->transform;
  installModeOps(t, kModeOps[0]);
  t.projectionSerialCounter = 0;
  t.rotationCached = 0;
  t.matrixCopy = gcMatrixCopy;
  t.matrixInvert = gcMatrixInvert;
  t.matrixIdentity = gcMatrixIdentity;
  t.matrixMultiply = gcMatrixMultiply;
  const GlLimits& limits = gc->limits;
  allocateStack(gc, &t.modelview, limits.maxModelviewStackDepth);
  allocateStack(gc, &t.projection, limits.maxProjectionStackDepth);
  for (MatrixStack& s : t.texture) allocateStack(gc, &s, limits.maxTextureStackDepth);
  allocateStack(gc, &t.color, limits.maxColorMatrixStackDepth);
  for (MatrixStack& s : t.program) allocateStack(gc, &s, limits.maxProgramMatrixStackDepth);
  bool complete = t.modelview.base && t.projection.base && t.color.base;
  for (const MatrixStack& s : t.texture) complete = complete && s.base;
  for (const MatrixStack& s : t.program) complete = complete && s.base;
  if (!complete) return 0;

  MatrixRecord* mv = t.modelview.base;
  gcMatrixIdentity(&mv->matrix);
  gcMatrixIdentity(&mv->inverseTranspose);
  // Identity projection times identity modelview is the identity, so the composite is written
  // directly instead of multiplied out.
  gcMatrixIdentity(&mv->composite);
  mv->inverseStale = 0;
  gcMatrixIdentity(&t.projection.base->matrix);
  t.projection.base->inverseStale = 1;
  for (MatrixStack& s : t.texture) gcMatrixIdentity(&s.base->matrix);
  gcMatrixIdentity(&t.color.base->matrix);
  for (MatrixStack& s : t.program) {
    gcMatrixIdentity(&s.base->matrix);
    s.base->inverseStale = 1;
  }
  gc->depthRange[0] = 0.0f;
  gc->depthRange[1] = 1.0f;
  gc->depthBounds[0] = 0.0f;
  gc->depthBounds[1] = 1.0f;
  return 1;
}

void gcFreeTransformState(GlContext* gc) {
  TransformState& t = gc->transform;
  freeStack(gc, &t.modelview);
  freeStack(gc, &t.projection);
  for (MatrixStack& s : t.texture) freeStack(gc, &s);
  for (MatrixStack& s : t.program) freeStack(gc, &s);
  freeStack(gc, &t.color);
}

// ---- entry points ----

void imMatrixMode(GLenum mode) {
  if (GlContext* gc = enterMatrixCall()) gcSelectMatrixMode(gc, mode);
}

void gcSelectMatrixMode(GlContext* gc, GLenum mode) {
  TransformState& t = gc->transform;
  // The four fixed modes are looked up first; what remains must be a program mode. GL_MATRIX0_ARB
  // + 5, for example, selects program stack 5. An unknown mode records an error and leaves the
  // previous mode and its operations in force.
  for (const ModeOps& ops : kModeOps) {
    if (ops.mode != mode) continue;
    installModeOps(t, ops);
    return;
  }
  // GL_MATRIX16_ARB to GL_MATRIX31_ARB name stacks the context does not
  // have: refused here, so no operation can reach past the sixteenth.
  if (!isProgramMode(mode)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  installModeOps(t, ModeOps{mode, gcPushProgramMatrix, gcPopProgramMatrix, gcLoadIdentityProgramMatrix});
  t.programMatrixIndex = mode - GL_MATRIX0_ARB;
}

void imLoadIdentity() {
  if (GlContext* gc = enterMatrixCall()) gc->transform.loadIdentityOp(gc);
}

// The modelview's own operations are called directly: most pushes and pops
// are of the modelview.
void imPushMatrix() {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  // Compares the installed operation rather than the mode; both name the modelview at the same
  // time because installModeOps sets them together.
  if (gc->transform.pushOp == gcPushModelview) pushModelview(gc);
  else gc->transform.pushOp(gc);
}

void imPopMatrix() {
  GlContext* gc = enterMatrixCall();
  if (!gc) return;
  if (gc->transform.popOp == gcPopModelview) popModelview(gc);
  else gc->transform.popOp(gc);
}

void imLoadMatrixf(const GLfloat* m) { loadFloats(m, false); }
void imLoadMatrixd(const GLdouble* m) { loadDoubles(m, false); }
void imLoadTransposeMatrixf(const GLfloat* m) { loadFloats(m, true); }
void imLoadTransposeMatrixd(const GLdouble* m) { loadDoubles(m, true); }
void imMultMatrixf(const GLfloat* m) { multFloats(m, false); }
void imMultMatrixd(const GLdouble* m) { multDoubles(m, false); }
void imMultTransposeMatrixf(const GLfloat* m) { multFloats(m, true); }
void imMultTransposeMatrixd(const GLdouble* m) { multDoubles(m, true); }

void imRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { rotate(angle, x, y, z); }
void imRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  // The arguments are narrowed before the cache test, so a double call can reuse the operand of a
  // float call with the same rounded values.
  rotate(static_cast<GLfloat>(angle), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
void imScalef(GLfloat x, GLfloat y, GLfloat z) { scale(x, y, z); }
void imScaled(GLdouble x, GLdouble y, GLdouble z) {
  scale(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
void imTranslatef(GLfloat x, GLfloat y, GLfloat z) { translate(x, y, z); }
void imTranslated(GLdouble x, GLdouble y, GLdouble z) {
  translate(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void imFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  // The common entry step is not used, because the arguments are checked before the flush: a
  // refused call records its error and leaves the batch pending.
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const float n = static_cast<float>(zNear), f = static_cast<float>(zFar);
  const float l = static_cast<float>(left), r = static_cast<float>(right);
  const float b = static_cast<float>(bottom), t = static_cast<float>(top);
  // The differences are taken in double precision and then narrowed, and the zero test looks at
  // the narrowed value because that is the divisor below.
  const float width = static_cast<float>(right - left);
  const float height = static_cast<float>(top - bottom);
  const float depth = static_cast<float>(zFar - zNear);
  if (zNear <= 0.0 || zFar <= 0.0 || width == 0.0f || height == 0.0f || depth == 0.0f) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  GcMatrix m;
  gcMatrixIdentity(&m);
  // With left and bottom -1, right and top 1, near 1 and far 3, m[0] and m[5] are 1, m[10] is -2
  // and m[14] is -3. A point at z = -1 gets clip z -1 and w 1, one at z = -3 gets 3 and 3: depths
  // -1 and 1 after the division. m[11] = -1 is what makes w equal to -z, and it also rules out an
  // affine kind.
  m.m[0] = 2.0f * n / width;
  m.m[5] = 2.0f * n / height;
  m.m[8] = (r + l) / width;
  m.m[9] = (t + b) / height;
  m.m[10] = -(f + n) / depth;
  m.m[11] = -1.0f;
  m.m[14] = -2.0f * f * n / depth;
  m.m[15] = 0.0f;
  m.kind = MK_GENERAL;
  multiplyCurrent(gc, &m);
}

void imOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Stays in double precision until the entries are stored, unlike imFrustum, so the zero tests
  // see the unrounded differences.
  const double width = right - left, height = top - bottom, depth = zFar - zNear;
  if (width == 0.0 || height == 0.0 || depth == 0.0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  GcMatrix m;
  gcMatrixIdentity(&m);
  m.m[0] = static_cast<float>(2.0 / width);
  m.m[5] = static_cast<float>(2.0 / height);
  m.m[10] = static_cast<float>(-2.0 / depth);
  m.m[12] = static_cast<float>(-(right + left) / width);
  m.m[13] = static_cast<float>(-(top + bottom) / height);
  m.m[14] = static_cast<float>(-(zFar + zNear) / depth);
  // Recognises a projection that maps one unit to one pixel of the viewport as it stands at this
  // call, with z = 0 inside the depth range. For a 640 x 480 viewport, (0, 640, 0, 480, -1, 1)
  // qualifies: m[0] is 2 / 640 and m[12] is -1, so x = 0 goes to -1 and x = 640 to 1.
  const bool windowOrtho = left == 0.0 && bottom == 0.0 && right == static_cast<double>(gc->viewport.width) &&
                           top == static_cast<double>(gc->viewport.height) && zNear <= 0.0 && zFar >= 0.0;
  m.kind = windowOrtho ? MK_WINDOW_ORTHO : MK_AXIS_ALIGNED;
  multiplyCurrent(gc, &m);
}

}  // namespace zticd
