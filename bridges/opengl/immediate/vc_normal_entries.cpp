// The ten glNormal3 calls in their immediate variant, which gives the normal
// of the vertex being built, their recording and comparing variants for the
// vertex cache, and their current-value variant, which sets the current
// normal or, while the pipeline consumes normals, latches it so that a batch
// kept open between primitives need not be drawn.
#include <GL/gl.h>

#include <cstring>

#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

// The division is done in float and only then widened, so the factor differs from 1.0 / 255.0 in
// its low digits. Changing it could alter the converted bits that compareNormal tests.
constexpr double kK8 = static_cast<double>(1.0f / 255.0f);
constexpr double kK16 = static_cast<double>(1.0f / 65535.0f);
// Kept in double throughout, because a float cannot hold 4294967295 and would round it to
// 4294967296.
constexpr double kK32 = 1.0 / 4294967295.0;

// Tags a normal's record in the stream. recordNormal writes it and compareNormal looks for it, so
// both must use this one value.
constexpr uint32_t kNormalOpcode = kVcOpcodeAttributeBase + kVcBitNormal;  // 1030

// Three packed floats, 12 bytes: the size that is compared with the recorded vertex data and
// copied into the latch.
struct Normal {
  float v[3];
};

// Signed integers map (2c + 1) x k, one product in double precision.
template <typename T>
inline Normal normalised(const T* c, double k) {
  Normal n;
  // For GLbyte, 127 gives 255 x k, about 1, and -128 gives -255 x k, about -1. Zero gives 1/255,
  // not 0.
  for (int i = 0; i < 3; ++i) n.v[i] = static_cast<float>((2.0 * static_cast<double>(c[i]) + 1.0) * k);
  return n;
}
inline Normal converted(const GLbyte* c) { return normalised(c, kK8); }
inline Normal converted(const GLshort* c) { return normalised(c, kK16); }
inline Normal converted(const GLint* c) { return normalised(c, kK32); }
// Floating-point input is not scaled or brought to unit length; doubles are only narrowed.
inline Normal converted(const GLdouble* c) {
  return Normal{{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])}};
}
inline Normal converted(const GLfloat* c) { return Normal{{c[0], c[1], c[2]}}; }
inline Normal made(GLfloat x, GLfloat y, GLfloat z) { return Normal{{x, y, z}}; }

void writeNormal(const Normal& n) {
  GlContext* gc = gcCurrent();
  // A normal given directly replaces a latched one. With the bit left set, the older value would
  // still count as pending and could be applied over this one.
  gc->batch.pendingStateFlags = static_cast<uint16_t>(gc->batch.pendingStateFlags & ~kGcPendingCurrentNormal);
  // One array serves both as the three raw words to store and as the four-float form, hence the
  // 1.0 at the end.
  const float full[4] = {n.v[0], n.v[1], n.v[2], 1.0f};
  vcWriteAttribute(gc, kVcAttrNormal, kVcBitNormal, reinterpret_cast<const uint32_t*>(full), 3, full, 0,
                   kVcBitNormal);
}

// The immediate write plus one record when the normal went into the
// interleaved layout: into its stream, or as the primitive's new stream.
void recordNormal(const Normal& n, const void* pointer) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  // Both tests must come before writeNormal, which can change the layout they look at.
  const bool laidOut = (b.primitiveLayout & (uint64_t{1} << kVcBitNormal)) != 0;
  // True when the pipeline consumes normals and no vertex has been given since the primitive
  // began, so this normal may open a new stream.
  const bool fresh = (b.consumedMask & (1u << kVcAttrNormal)) && vcVertexCount(b) == b.primitiveFirst;
  writeNormal(n);
  if (!laidOut && !fresh) return;
  // The offset is taken after the write, when last points at the normal just stored. It counts
  // words from vertexStart: with a stride of 6 and the normal first, the third vertex's normal is
  // at 12.
  vcAppendRecord(b, kNormalOpcode, static_cast<uint32_t>(b.streams[kVcAttrNormal].last - b.vertexStart),
                 pointer ? pointer : n.v);
}

// A hit only moves the replay cursor on.
void compareNormal(const Normal& n) {
  const VcStreamRecord* r = vcReplayCursor;
  // The comparison is bitwise, so 0.0 against -0.0 is a miss although the two are numerically
  // equal.
  if (r->opcode == kNormalOpcode && std::memcmp(vcRecordedVertexData + r->offset, n.v, sizeof n.v) == 0) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  VertexBatch& b = gc->batch;
  auto reissue = [&] {
    // Looked up at the time of the call, because ending the replay or handling the miss can change
    // the table in force. The normal goes out as floats and is not converted twice.
    const GlProc* table = b.currentTableHeader ? b.currentTableHeader : gc->activeDispatch;
    reinterpret_cast<void (*)(const GLfloat*)>(table[kGlSlotNormal3fv])(n.v);
  };
  // The recording has run out while the application goes on: the replay is finished first, then
  // the call is made again as new input.
  if (r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, kNormalOpcode);
    reissue();
    return;
  }
  // recordNormal leaves no record for a normal that is neither consumed nor laid out, so this is
  // no miss: the value is stored and the cursor stays.
  if (!(b.consumedMask & (1u << kVcAttrNormal))) {
    std::memcpy(gc->currentNormal, n.v, sizeof gc->currentNormal);
    return;
  }
  if (b.DeferredMode == kDeferredInBegin) {
    vcHandleCacheMiss(gc, kNormalOpcode);
    reissue();
    return;
  }
  // Between the glEnd and the next glBegin of a replayed batch: latched.
  std::memcpy(b.pendingNormal, n.v, sizeof b.pendingNormal);
  b.pendingStateFlags |= kGcPendingCurrentNormal;
  vcInstallComparingNormalVertexPairing(gc);
  if (gcFastEntryAllowance) {
    // Read after the pairing is installed, so that the thread's fast entries pick up the paired
    // functions.
    const GlProc* c = gc->dispatch[kDispatchC].slots;
    ztCurrentTeb.glDispatchTable[51] = reinterpret_cast<void*>(c[kGlSlotNormal3fv]);
    ztCurrentTeb.glDispatchTable[99] = reinterpret_cast<void*>(c[kGlSlotVertex3fv]);
  }
}

void setCurrentNormal(const Normal& n) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  // The waiting list batch was issued before this normal, so it is flushed before the state
  // changes.
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  std::memcpy(b.pendingNormal, n.v, sizeof b.pendingNormal);
  if (!(b.consumedMask & (1u << kVcAttrNormal))) {
    std::memcpy(gc->currentNormal, n.v, sizeof gc->currentNormal);
    b.pendingStateFlags = static_cast<uint16_t>(b.pendingStateFlags & ~kGcPendingCurrentNormal);
    return;
  }
  // From here currentNormal is out of date until the latch is applied or a vertex takes it up.
  b.pendingStateFlags |= kGcPendingCurrentNormal;
  // Both copies are paired, for a recording and for a replay. Each call does nothing unless its
  // glVertex3fv slot still holds the plain entry.
  vcInstallNormalVertexPairing(gc);
  vcInstallComparingNormalVertexPairing(gc);
}

}  // namespace

// Scalar forms gather their arguments in a local array that lives until body returns. Only the fv
// form hands on the caller's pointer as well.
#define ZT_NORMAL_FORMS(prefix, body, fvBody)                                                               \
  void prefix##Normal3b(GLbyte x, GLbyte y, GLbyte z) { const GLbyte c[3] = {x, y, z}; body(converted(c)); } \
  void prefix##Normal3bv(const GLbyte* c) { body(converted(c)); }                                      \
  void prefix##Normal3d(GLdouble x, GLdouble y, GLdouble z) {                                          \
    const GLdouble c[3] = {x, y, z};                                                                   \
    body(converted(c));                                                                                \
  }                                                                                                    \
  void prefix##Normal3dv(const GLdouble* c) { body(converted(c)); }                                    \
  void prefix##Normal3f(GLfloat x, GLfloat y, GLfloat z) { body(made(x, y, z)); }                      \
  void prefix##Normal3fv(const GLfloat* c) { fvBody(converted(c), c); }                                \
  void prefix##Normal3i(GLint x, GLint y, GLint z) { const GLint c[3] = {x, y, z}; body(converted(c)); } \
  void prefix##Normal3iv(const GLint* c) { body(converted(c)); }                                       \
  void prefix##Normal3s(GLshort x, GLshort y, GLshort z) {                                             \
    const GLshort c[3] = {x, y, z};                                                                    \
    body(converted(c));                                                                                \
  }                                                                                                    \
  void prefix##Normal3sv(const GLshort* c) { body(converted(c)); }

#define ZT_WRITE_NORMAL_FV(n, c) writeNormal(n)
#define ZT_RECORD_NORMAL(n) recordNormal(n, nullptr)
// The one adapter that keeps the pointer, which goes into the record in place of the local copy's
// address.
#define ZT_RECORD_NORMAL_FV(n, c) recordNormal(n, c)
#define ZT_COMPARE_NORMAL_FV(n, c) compareNormal(n)
#define ZT_SET_NORMAL_FV(n, c) setCurrentNormal(n)
// Each line defines ten functions. The pairing guards call the rec and cmp ones by their pasted
// names, so the prefixes must not change.
ZT_NORMAL_FORMS(im, writeNormal, ZT_WRITE_NORMAL_FV)
ZT_NORMAL_FORMS(rec, ZT_RECORD_NORMAL, ZT_RECORD_NORMAL_FV)
ZT_NORMAL_FORMS(cmp, compareNormal, ZT_COMPARE_NORMAL_FV)
ZT_NORMAL_FORMS(cur, setCurrentNormal, ZT_SET_NORMAL_FV)

}  // namespace zticd
