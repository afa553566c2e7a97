// Command packets: the header, the layout of a call's arguments, and the
// generic encoder and decoder bodies every GL function's codec is made of.
//
// A packet starts with its u16 opcode and its u16 size (the whole packet,
// a multiple of 8 bytes below 32,768). The arguments follow in the order of
// the call from offset 4, each at a multiple of its own width: 1-byte values
// anywhere, 2-byte values at even offsets, 4-byte values at multiples of 4,
// 8-byte values (doubles, 64-bit integers, buffer offsets and sizes) and
// pointers at multiples of 8. Values that a pointer argument points at are
// stored as if they were passed one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <GL/gl.h>

#include "mtqueue/mtq_queue.h"

namespace zticd {

using MtDecodeFn = void (*)(const uint8_t* packet);
// Decoder of every opcode (the shared no-op where no packet of it is queued).
extern const std::array<MtDecodeFn, kMtqSyncOpcodeCount> mtqDecodeTable;
// Enters the decoders of the calls that carry payloads (mtq_payloads.cpp).
void mtqAddPayloadDecoders(std::array<MtDecodeFn, kMtqSyncOpcodeCount>& table);

// A queue that carries packets: the calling thread's context has one whose
// threads run. Without one the call goes straight to the GL.
inline MtCommandQueue* mtqRunningQueue() {
  MtCommandQueue* q = mtqCurrentQueue();
  return q && q->threadsRunning ? q : nullptr;
}

// Opcode of the GL function of a dispatch slot.
constexpr uint16_t opcodeOf(int slot) { return static_cast<uint16_t>(slot + kMtqOpcodeSlotBase); }

inline uint16_t mtqGetU16(const uint8_t* p, size_t at) {
  uint16_t v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}
template <typename T>
inline T mtqGet(const uint8_t* p, size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}
template <typename T>
inline void mtqPut(uint8_t* p, size_t at, T v) {
  std::memcpy(p + at, &v, sizeof v);
}
inline void mtqPutHeader(uint8_t* p, uint16_t opcode, uint16_t size) {
  mtqPut(p, 0, opcode);
  mtqPut(p, 2, size);
}

constexpr size_t mtqAlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

// The width a value of type T takes in a packet (and its alignment).
template <typename T>
constexpr size_t mtqFieldWidth() {
  static_assert(std::is_pointer_v<T> || std::is_arithmetic_v<T>, "packet fields are scalars or pointers");
  return std::is_pointer_v<T> ? 8 : sizeof(T);
}

// Offsets of arguments of types A... from offset 4, the end of the last one
// and the packet size.
template <typename... A>
struct MtLayout {
  static constexpr size_t kCount = sizeof...(A);
  static constexpr std::array<size_t, kCount + 1> kOffsets = [] {
    std::array<size_t, kCount + 1> o{};
    size_t at = 4;
    size_t i = 0;
    ((at = mtqAlignUp(at, mtqFieldWidth<A>()), o[i++] = at, at += mtqFieldWidth<A>()), ...);
    o[kCount] = at;
    return o;
  }();
  static constexpr size_t kEnd = kOffsets[kCount];
  static constexpr uint16_t kSize = static_cast<uint16_t>(mtqAlignUp(kEnd, 8));
};

// Writes the arguments at their offsets.
template <typename... A, size_t... I>
inline void mtqPutArgs([[maybe_unused]] uint8_t* p, std::index_sequence<I...>, A... a) {
  (mtqPut(p, MtLayout<A...>::kOffsets[I], a), ...);
}

// The common encoder: a packet of opcode Op holding the arguments, made part
// of the queue.
template <uint16_t Op, typename... A>
inline void mtqEncode(MtCommandQueue* q, A... a) {
  using L = MtLayout<A...>;
  static_assert(L::kSize <= kMtqCommandSlack, "a packet fits behind the limit");
  uint8_t* p = mtqPacketAt(q);
  mtqPutHeader(p, Op, L::kSize);
  mtqPutArgs(p, std::index_sequence_for<A...>{}, a...);
  mtqCommitPacket(q, p, L::kSize);
}

// The same for a call whose data the render thread reads where the
// application keeps it: the application thread waits until it has run.
template <uint16_t Op, typename... A>
inline void mtqEncodeInPlace(MtCommandQueue* q, A... a) {
  using L = MtLayout<A...>;
  uint8_t* p = mtqPacketAt(q);
  mtqPutHeader(p, Op, L::kSize);
  mtqPutArgs(p, std::index_sequence_for<A...>{}, a...);
  *q->producerCursor = p + L::kSize;
  mtqSubmitAndSync(q, Op);
}

// Most values a copied vector carries (a matrix, a stipple of 128 bytes).
constexpr uint32_t kMtqMaxVectorBytes = 128;

// Leading scalars A..., then n values of T copied from v.
template <uint16_t Op, typename T, typename... A>
inline void mtqEncodeVector(MtCommandQueue* q, const T* v, uint32_t n, A... a) {
  using L = MtLayout<A...>;
  constexpr size_t at = mtqAlignUp(L::kEnd, sizeof(T));
  size_t bytes = static_cast<size_t>(n) * sizeof(T);
  if (bytes > kMtqMaxVectorBytes) bytes = kMtqMaxVectorBytes;
  const uint16_t size = static_cast<uint16_t>(mtqAlignUp(at + bytes, 8));
  uint8_t* p = mtqPacketAt(q);
  mtqPutHeader(p, Op, size);
  mtqPutArgs(p, std::index_sequence_for<A...>{}, a...);
  if (bytes) std::memcpy(p + at, v, bytes);
  mtqCommitPacket(q, p, size);
}

template <typename Fn>
struct MtCodec;

template <typename... A>
struct MtCodec<void(A...)> {
  using L = MtLayout<A...>;
  template <void (*F)(A...), size_t... I>
  static void call([[maybe_unused]] const uint8_t* p, std::index_sequence<I...>) {
    F(mtqGet<A>(p, L::kOffsets[I])...);
  }
  // Every argument by value from its field.
  template <void (*F)(A...)>
  static void decode(const uint8_t* p) {
    call<F>(p, std::index_sequence_for<A...>{});
  }
};

// Leading scalars A... by value, then the address of the copied values of
// T inside the packet.
template <typename T, typename... A>
struct MtVectorDecode {
  using L = MtLayout<A...>;
  static constexpr size_t kAt = mtqAlignUp(L::kEnd, sizeof(T));
  template <void (*F)(A..., const T*), size_t... I>
  static void call([[maybe_unused]] const uint8_t* p, std::index_sequence<I...>) {
    F(mtqGet<A>(p, L::kOffsets[I])..., reinterpret_cast<const T*>(p + kAt));
  }
  template <void (*F)(A..., const T*)>
  static void decode(const uint8_t* p) {
    call<F>(p, std::index_sequence_for<A...>{});
  }
};

// Value counts of the parameter-list calls, by parameter name; 0 for a name
// the call does not know (the GL reports it and reads nothing).
uint32_t mtqPointParameterCount(GLenum pname);

}  // namespace zticd
