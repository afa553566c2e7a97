// The sixteen glSecondaryColor3 forms in their four variants: the immediate
// one, which writes the three floats of the vertex being built; the
// recording one, which does the same and records every value stored in the
// secondary colour's own stream for the vertex cache; the comparing one,
// which only checks a replayed call against its record; and the
// current-value one, which sets the current secondary colour outside
// glBegin/glEnd. Every form converts its arguments into three floats first;
// the fourth component of the current secondary colour is always 1.0.
#include <GL/gl.h>
#include <GL/glext.h>

#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_value_records.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr double kByteScale = static_cast<double>(1.0f / 255.0f);
constexpr double kShortScale = static_cast<double>(1.0f / 65535.0f);
constexpr double kIntScale = 1.0 / 4294967295.0;
constexpr uint32_t kConsumed = 1u << kVcAttrSecondaryColor;
constexpr uint32_t kOpcode = kVcOpcodeAttributeBase + kVcBitSecondaryColor;

inline float signed8(GLbyte c) { return static_cast<float>((2.0 * c + 1.0) * kByteScale); }
inline float unsigned8(GLubyte c) { return gcUnitFloat255[c]; }
inline float signed16(GLshort c) { return static_cast<float>((2.0 * c + 1.0) * kShortScale); }
inline float unsigned16(GLushort c) { return static_cast<float>(c * kShortScale); }
inline float signed32(GLint c) { return static_cast<float>((2.0 * c + 1.0) * kIntScale); }
inline float unsigned32(GLuint c) { return static_cast<float>(c * kIntScale); }
inline float asFloat(GLfloat c) { return c; }
inline float asFloat(GLdouble c) { return static_cast<float>(c); }


// The immediate and recording variants. v is the value array: the caller's
// array of glSecondaryColor3fv (`client` then names it), the call's own
// converted copy otherwise.
void immediateSecondary(const float* v, const GLfloat* client) {
  vcStoreFloatValue<3, false>(gcCurrent(), kVcAttrSecondaryColor, kVcBitSecondaryColor, v, client);
}
void recordSecondary(const float* v, const GLfloat* client) {
  vcStoreFloatValue<3, true>(gcCurrent(), kVcAttrSecondaryColor, kVcBitSecondaryColor, v, client);
}

// The comparing variant: a match only moves the cursor; off the record the
// value is current while the pipeline does not read it, else the replay ends
// and the call is re-issued as glSecondaryColor3fv with the same floats.
void compareSecondary(const float* v, const GLfloat* client) {
  const VcStreamRecord* r = vcReplayCursor;
  if (vcRecordMatches<3>(r, vcRecordedVertexData, kOpcode, v, client)) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, kOpcode);
  } else if (gc->batch.consumedMask & kConsumed) {
    vcHandleCacheMiss(gc, kOpcode);
  } else {
    const float full[4] = {v[0], v[1], v[2], 1.0f};
    vcWriteCurrent(gc, kVcAttrSecondaryColor, full);
    return;
  }
  reinterpret_cast<void (*)(const GLfloat*)>(vcTableInForce(gc)[kGlSlotSecondaryColor3fv])(v);
}

// The current-value variant: a kept-open batch that reads the secondary
// colour is flushed first unless the colour is unchanged (compared as
// floats) and the batch did not start with a secondary colour of its own.
void setCurrentSecondary(const float* v, const GLfloat*) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if ((b.consumedMask & kConsumed) && b.DeferredMode == kDeferredImmediateOpen) {
    const float* c = gc->currentSecondaryColor;
    const bool same = v[0] == c[0] && v[1] == c[1] && v[2] == c[2];
    if (!(b.previousAttributeMask & kConsumed) && same) return;
    vcFlushBatch(gc);
  }
  const float full[4] = {v[0], v[1], v[2], 1.0f};
  vcWriteCurrent(gc, kVcAttrSecondaryColor, full);
}

}  // namespace

// The scalar and vector form of one argument type in one variant.
#define ZT_SECONDARY_TYPE(prefix, body, sfx, T, conv)                        \
  void prefix##SecondaryColor3##sfx(T r, T g, T b) {                        \
    const float v[3] = {conv(r), conv(g), conv(b)};                         \
    body(v, nullptr);                                                       \
  }                                                                         \
  void prefix##SecondaryColor3##sfx##v(const T* c) {                        \
    const float v[3] = {conv(c[0]), conv(c[1]), conv(c[2])};                \
    body(v, nullptr);                                                       \
  }

#define ZT_SECONDARY_VARIANT(prefix, body)                                              \
  ZT_SECONDARY_TYPE(prefix, body, b, GLbyte, signed8)                                   \
  ZT_SECONDARY_TYPE(prefix, body, ub, GLubyte, unsigned8)                               \
  ZT_SECONDARY_TYPE(prefix, body, s, GLshort, signed16)                                 \
  ZT_SECONDARY_TYPE(prefix, body, us, GLushort, unsigned16)                             \
  ZT_SECONDARY_TYPE(prefix, body, i, GLint, signed32)                                   \
  ZT_SECONDARY_TYPE(prefix, body, ui, GLuint, unsigned32)                               \
  ZT_SECONDARY_TYPE(prefix, body, d, GLdouble, asFloat)                                 \
  void prefix##SecondaryColor3f(GLfloat r, GLfloat g, GLfloat b) {                      \
    const float v[3] = {r, g, b};                                                       \
    body(v, nullptr);                                                                   \
  }                                                                                     \
  void prefix##SecondaryColor3fv(const GLfloat* c) { body(c, c); }

ZT_SECONDARY_VARIANT(im, immediateSecondary)
ZT_SECONDARY_VARIANT(rec, recordSecondary)
ZT_SECONDARY_VARIANT(cmp, compareSecondary)
ZT_SECONDARY_VARIANT(cur, setCurrentSecondary)

}  // namespace zticd
