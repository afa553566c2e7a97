// The encoders mt<Name> of the calls that travel as packets, their decoders
// mtx<Name>, and the decode table. Each line of mtq_codecs.inc gives one GL
// function and its form; the bodies are the generic ones of mtq_packets.h.
#include "dispatch/gl_entry_decls.h"
#include "dlist/dl_param_counts.h"
#include "icd/wgl_swap.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

namespace {

// Strips the parentheses from a list passed as one macro argument, so (x, y) becomes x, y inside a
// longer call.
#define MT_UNPAREN(...) __VA_ARGS__
// The comma appears only when the list has entries. An empty lead list therefore leaves no stray
// comma in the template arguments or the call.
#define MT_COMMA_BEFORE(...) __VA_OPT__(, ) __VA_ARGS__
#define MT_COMMA_AFTER(...) __VA_ARGS__ __VA_OPT__(, )

// Folds zero and negative counts to 0. Cast directly, -1 would become 4294967295, and
// mtqEncodeVector would then copy its 128-byte maximum from the caller's pointer.
inline uint32_t mtqParamCount(DlParamCommand command, GLenum pname) {
  const int n = dlParamCount(command, pname);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

inline MtCommandQueue* runningQueue() { return mtqRunningQueue(); }

// Finish and Flush: the packet goes with a hand-over of the buffer whatever
// its fill, and a second one with nothing queued since is not sent.
template <uint16_t Op>
void encodeFlush(MtCommandQueue* q) {
  if (q->idle == kMtqFlushed) return;
  uint8_t* p = mtqPacketAt(q);
  // The size is 8 although only the 4-byte header is filled, because packet sizes are multiples of
  // 8. The cursor must move past the packet before the submit, or the packet would not be in the
  // buffer handed over.
  mtqPutHeader(p, Op, 8);
  *q->producerCursor = p + 8;
  q->idle = kMtqBusy;
  mtqSubmitBuffer(q);
  // Set after the submit, since the line above marked the queue busy. This is the value the early
  // return tests on the next call.
  q->idle = kMtqFlushed;
}

template <uint16_t Op>
void encodeNoArg(MtCommandQueue* q) {
  // Chosen at compile time per opcode. The other calls without arguments become an ordinary 8-byte
  // packet that waits in the buffer with its neighbours.
  if constexpr (Op == opcodeOf(kGlSlotFinish) || Op == opcodeOf(kGlSlotFlush))
    encodeFlush<Op>(q);
  else
    mtqEncode<Op>(q);
}

void mtxNoOp(const uint8_t*) {}

// The context pointer sits at 8, not 4, because pointers are aligned to 8 bytes.
void mtxSwap(const uint8_t* p) { icdSwapOnRenderThread(mtqGet<IcdContext*>(p, 8)); }

// The draws that read client arrays where the application keeps them.
void mtxDrawArraysInPlace(const uint8_t* p) { MtCodec<GlFnDrawArrays>::decode<&glDrawArrays>(p); }
void mtxDrawElementsInPlace(const uint8_t* p) { MtCodec<GlFnDrawElements>::decode<&glDrawElements>(p); }
void mtxArrayElementInPlace(const uint8_t* p) { MtCodec<GlFnArrayElement>::decode<&glArrayElement>(p); }
void mtxDrawArraysInstancedInPlace(const uint8_t* p) {
  MtCodec<GlFnDrawArraysInstancedARB>::decode<&glDrawArraysInstancedARB>(p);
}
// Reads by hand the offsets MtLayout gives for these five types. The last field ends at 28, so
// such a packet takes 32 bytes.
void mtxDrawElementsInstancedInPlace(const uint8_t* p) {
  // mode, count, type, indices at 16, primcount at 24.
  glDrawElementsInstancedARB(mtqGet<GLenum>(p, 4), mtqGet<GLsizei>(p, 8), mtqGet<GLenum>(p, 12),
                             mtqGet<const void*>(p, 16), mtqGet<GLsizei>(p, 24));
}

}  // namespace

// ---- encoders ----

#define MT_NOARG(slot, Name)                  \
  void mt##Name() {                           \
    if (MtCommandQueue* q = runningQueue()) { \
      encodeNoArg<opcodeOf(slot)>(q);         \
      return;                                 \
    }                                         \
    gl##Name();                               \
  }
// Field widths are deduced from the declared parameters, while the decoder takes them from
// GlFn##Name. Both must agree, or the offsets drift apart: (GLenum, GLdouble) lies at 4 and 8, but
// (GLenum, GLfloat) at 4 and 8 is read with a different width.
#define MT_SCALAR(slot, Name, params, types, args) \
  void mt##Name params {                           \
    if (MtCommandQueue* q = runningQueue()) {      \
      mtqEncode<opcodeOf(slot)>(q, MT_UNPAREN args); \
      return;                                      \
    }                                              \
    gl##Name args;                                 \
  }
// Pointers are stored as addresses, not as the data behind them, so the caller is held until the
// render thread has run the call.
#define MT_INPLACE(slot, Name, params, types, args)        \
  void mt##Name params {                                   \
    if (MtCommandQueue* q = runningQueue()) {              \
      mtqEncodeInPlace<opcodeOf(slot)>(q, MT_UNPAREN args); \
      return;                                              \
    }                                                      \
    gl##Name args;                                         \
  }
// The values are copied before the return, so the caller may reuse its array at once. Four GLfloat
// without leads start at 4, end at 20 and make a 24-byte packet; sixteen GLdouble start at 8 and
// make 136.
#define MT_VECTOR(slot, Name, params, leadTypes, leadArgs, T, count, v)                              \
  void mt##Name params {                                                                           \
    if (MtCommandQueue* q = runningQueue()) {                                                      \
      mtqEncodeVector<opcodeOf(slot), T MT_COMMA_BEFORE leadTypes>(q, v, count MT_COMMA_BEFORE leadArgs); \
      return;                                                                                      \
    }                                                                                              \
    gl##Name(MT_COMMA_AFTER leadArgs v);                                                           \
  }
// Both corners are read here and stored as four scalars in a row, which the decoder later
// addresses as two arrays.
#define MT_RECT(slot, Name, params, T)                                  \
  void mt##Name params {                                                \
    if (MtCommandQueue* q = runningQueue()) {                           \
      mtqEncode<opcodeOf(slot)>(q, v1[0], v1[1], v2[0], v2[1]);         \
      return;                                                           \
    }                                                                   \
    gl##Name(v1, v2);                                                   \
  }
// Queues the scalars under the opcode of the vector form. Three GLfloat land at 4, 8 and 12,
// exactly where a copied array of three would, so the vector decoder serves both.
#define MT_IMMEDIATE(slot, Name, params, types, args, vslot) \
  void mt##Name params {                                     \
    if (MtCommandQueue* q = runningQueue()) {                \
      mtqEncode<opcodeOf(vslot)>(q, MT_UNPAREN args);        \
      return;                                                \
    }                                                        \
    gl##Name args;                                           \
  }
// The _OWN forms expand to nothing in this pass, but do get a decoder and a table entry below.
#define MT_NOARG_OWN(...)
#define MT_SCALAR_OWN(...)
#include "mtqueue/mtq_codecs.inc"
#undef MT_NOARG
#undef MT_SCALAR
#undef MT_INPLACE
#undef MT_VECTOR
#undef MT_RECT
#undef MT_IMMEDIATE
#undef MT_NOARG_OWN
#undef MT_SCALAR_OWN

// ---- decoders ----

#define MT_NOARG(slot, Name) \
  void mtx##Name(const uint8_t*) { gl##Name(); }
#define MT_SCALAR(slot, Name, params, types, args) \
  void mtx##Name(const uint8_t* p) { MtCodec<GlFn##Name>::decode<&gl##Name>(p); }
// The packet layout matches the scalar form; only the encoder differs, by waiting.
#define MT_INPLACE(slot, Name, params, types, args) MT_SCALAR(slot, Name, params, types, args)
// GL receives an address inside the packet, so it is valid only while the packet is being decoded.
// The offset is computed by the same formula as in mtqEncodeVector.
#define MT_VECTOR(slot, Name, params, leadTypes, leadArgs, T, count, v) \
  void mtx##Name(const uint8_t* p) { MtVectorDecode<T MT_COMMA_BEFORE leadTypes>::decode<&gl##Name>(p); }
// The first corner starts at the first multiple of sizeof(T) from 4 on, the second two values
// later: 4 and 8 for GLshort, 8 and 24 for GLdouble.
#define MT_RECT(slot, Name, params, T)                                               \
  void mtx##Name(const uint8_t* p) {                                                 \
    constexpr size_t at = mtqAlignUp(4, sizeof(T));                                  \
    gl##Name(reinterpret_cast<const T*>(p + at), reinterpret_cast<const T*>(p + at + 2 * sizeof(T))); \
  }
// No decoder of its own, since its packets carry the vector form's opcode.
#define MT_IMMEDIATE(slot, Name, params, types, args, vslot)
#define MT_NOARG_OWN(slot, Name) MT_NOARG(slot, Name)
#define MT_SCALAR_OWN(slot, Name, params, types, args) MT_SCALAR(slot, Name, params, types, args)
#include "mtqueue/mtq_codecs.inc"
#undef MT_NOARG
#undef MT_SCALAR
#undef MT_INPLACE
#undef MT_VECTOR
#undef MT_RECT
#undef MT_IMMEDIATE
#undef MT_NOARG_OWN
#undef MT_SCALAR_OWN

namespace {

std::array<MtDecodeFn, kMtqSyncOpcodeCount> makeDecodeTable() {
  std::array<MtDecodeFn, kMtqSyncOpcodeCount> t{};
  // Must come before the assignments below, which replace it per opcode. Value initialization
  // alone would leave null pointers in the unassigned entries.
  for (MtDecodeFn& f : t) f = mtxNoOp;
  t[kMtqOpSwap] = mtxSwap;
  t[kMtqOpDrawArraysInPlace] = mtxDrawArraysInPlace;
  t[kMtqOpDrawElementsInPlace] = mtxDrawElementsInPlace;
  t[kMtqOpArrayElementInPlace] = mtxArrayElementInPlace;
  t[kMtqOpDrawArraysInstancedInPlace] = mtxDrawArraysInstancedInPlace;
  t[kMtqOpDrawElementsInstancedInPlace] = mtxDrawElementsInstancedInPlace;
// The index is the slot plus kMtqOpcodeSlotBase and operator[] does not check it, so it has to
// stay below kMtqSyncOpcodeCount.
#define MT_ENTRY(slot, Name) t[opcodeOf(slot)] = mtx##Name;
#define MT_NOARG(slot, Name) MT_ENTRY(slot, Name)
#define MT_SCALAR(slot, Name, ...) MT_ENTRY(slot, Name)
#define MT_INPLACE(slot, Name, ...) MT_ENTRY(slot, Name)
#define MT_VECTOR(slot, Name, ...) MT_ENTRY(slot, Name)
#define MT_RECT(slot, Name, ...) MT_ENTRY(slot, Name)
#define MT_IMMEDIATE(slot, Name, ...)
#define MT_NOARG_OWN(slot, Name) MT_ENTRY(slot, Name)
#define MT_SCALAR_OWN(slot, Name, ...) MT_ENTRY(slot, Name)
#include "mtqueue/mtq_codecs.inc"
#undef MT_NOARG_OWN
#undef MT_SCALAR_OWN
#undef MT_ENTRY
#undef MT_NOARG
#undef MT_SCALAR
#undef MT_INPLACE
#undef MT_VECTOR
#undef MT_RECT
#undef MT_IMMEDIATE
  // Runs last, so an entry it sets wins over one made from the list.
  mtqAddPayloadDecoders(t);
  return t;
}

}  // namespace

// Filled by an ordinary function call during static initialization, so initializers in other
// source files must not rely on it. The extern declaration in the header gives this const object
// external linkage.
const std::array<MtDecodeFn, kMtqSyncOpcodeCount> mtqDecodeTable = makeDecodeTable();

uint32_t mtqPointParameterCount(GLenum pname) {
  switch (pname) {
    case GL_POINT_DISTANCE_ATTENUATION:
      // The three attenuation coefficients. With GLfloat values after the name at 4, they start at
      // 8 and end at 20, giving a 24-byte packet.
      return 3;
    case GL_POINT_SIZE_MIN:
    case GL_POINT_SIZE_MAX:
    case GL_POINT_FADE_THRESHOLD_SIZE:
    case GL_POINT_SPRITE_COORD_ORIGIN:
      return 1;
    default:
      // With a count of 0 the vector encoder does not touch the caller's pointer, yet still queues
      // the name, so GL sees the call.
      return 0;
  }
}

}  // namespace zticd
