// The fetch of one element of the enabled client arrays (see the header).
// Each array's conversion is chosen once by its type and normalise flag; the
// element's address is formed in 64 bits, and an element in a buffer object
// is read only when it lies wholly inside the buffer's data, through a
// mapping that is ended again right after the read.
#include "immediate/vc_array_element_fetch.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/vertex_batch_records.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"

namespace zticd {

namespace {

constexpr double kK8 = static_cast<double>(1.0f / 255.0f);
constexpr double kK16 = static_cast<double>(1.0f / 65535.0f);
constexpr double kK32 = 1.0 / 4294967295.0;

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
float plain(T c) {
  return static_cast<float>(c);
}
float signed8(int8_t c) { return static_cast<float>((2.0 * c + 1.0) * kK8); }
float unsigned8(uint8_t c) { return gcUnitFloat255[c]; }
float signed16(int16_t c) { return static_cast<float>((2.0 * c + 1.0) * kK16); }
float unsigned16(uint16_t c) { return static_cast<float>(c * kK16); }
float signed32(int32_t c) { return static_cast<float>((2.0 * c + 1.0) * kK32); }
float unsigned32(uint32_t c) { return static_cast<float>(c * kK32); }
// Half precision, exactly: every half value is a single-precision value.
float half(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const uint32_t mantissa = h & 0x3FFu;
  uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent != 0) {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else {
    const float tiny = static_cast<float>(mantissa) * 5.9604644775390625e-8f;  // mantissa x 2^-24
    std::memcpy(&bits, &tiny, 4);
    bits |= sign;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Converts n components starting at src.
using Convert = void (*)(const uint8_t* src, int32_t n, float* out);

template <typename T, float (*F)(T)>
void convert(const uint8_t* src, int32_t n, float* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = F(load<T>(src + i * sizeof(T)));
}

// By GL type (GL_BYTE + k) and normalise flag; null for the types no
// pointer entry stores.
constexpr Convert kConvert[12][2] = {
    {convert<int8_t, plain<int8_t>>, convert<int8_t, signed8>},
    {convert<uint8_t, plain<uint8_t>>, convert<uint8_t, unsigned8>},
    {convert<int16_t, plain<int16_t>>, convert<int16_t, signed16>},
    {convert<uint16_t, plain<uint16_t>>, convert<uint16_t, unsigned16>},
    {convert<int32_t, plain<int32_t>>, convert<int32_t, signed32>},
    {convert<uint32_t, plain<uint32_t>>, convert<uint32_t, unsigned32>},
    {convert<float, plain<float>>, convert<float, plain<float>>},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {convert<double, plain<double>>, convert<double, plain<double>>},
    {convert<uint16_t, half>, convert<uint16_t, half>},
};

Convert converterOf(const ClientArray& a) {
  const uint32_t k = a.type - GL_BYTE;
  return k < 12 ? kConvert[k][a.normalized ? 1 : 0] : nullptr;
}

struct Fetch {
  GlContext* gc;
  const VertexArrayObject* v;
  int64_t index;
  float* out;
  uint32_t* op;
};

void emit(Fetch& f, int layoutBit) { *f.op++ = kVcAttributeOpcode + static_cast<uint32_t>(layoutBit); }

// Array n's element handed to use(element bytes, array record), when the
// array's component count is one of `counts` (bit c for count c; 0 takes
// any count). The
// buffer behind the array is checked before anything else; the mapping
// taken for the read is ended before returning.
template <typename Use>
uint32_t withElement(Fetch& f, int n, uint32_t counts, Use&& use) {
  const ClientArray& a = f.v->arrays[n];
  BufferObject* buffer = nullptr;
  if (a.bufferName) {
    buffer = f.v->buffers[n];
    if (!buffer || buffer->mapped) return GL_INVALID_OPERATION;
  }
  if (counts && (a.size < 1 || a.size > 4 || !(counts & (1u << a.size)))) return 0;
  const int64_t offset = f.index * static_cast<int64_t>(a.effectiveStride);
  if (!buffer) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(a.pointer) + static_cast<uintptr_t>(offset);
    use(reinterpret_cast<const uint8_t*>(at), a);
    return 0;
  }
  const uint64_t start = reinterpret_cast<uintptr_t>(a.pointer);
  const int64_t size = buffer->size > 0 ? buffer->size : 0;
  if (start > static_cast<uint64_t>(size)) return GL_INVALID_OPERATION;
  const int64_t first = static_cast<int64_t>(start) + offset;
  if (first < 0 || first + static_cast<int64_t>(a.elementBytes) > size) return GL_INVALID_OPERATION;
  auto* data = static_cast<const uint8_t*>(f.gc->hw.mapBuffer(f.gc, buffer));
  if (!data) return GL_OUT_OF_MEMORY;
  use(data + first, a);
  f.gc->hw.unmapBuffer(f.gc, buffer);
  return 0;
}

constexpr uint32_t kCount1 = 0x2;
constexpr uint32_t kCount3 = 0x8;
constexpr uint32_t kCounts34 = 0x18;
constexpr uint32_t kCounts234 = 0x1C;
constexpr uint32_t kCounts1234 = 0x1E;
constexpr uint32_t kCountsAny = 0;  // no count check: the edge flag's one byte

// Writes the floats of an element into the value stream.
uint32_t floats(Fetch& f, int n, uint32_t counts, int layoutBit) {
  return withElement(f, n, counts, [&](const uint8_t* e, const ClientArray& a) {
    const Convert c = converterOf(a);
    if (!c) return;
    emit(f, layoutBit);
    c(e, a.size, f.out);
    f.out += a.size;
  });
}

// Colour: byte types as one packed slot, the others as three or four floats.
// A signed byte c of 0 to 127 is the byte 2c + 1; an element with a negative
// component takes the float form (2c + 1) / 255, as glColor*b does.
uint32_t colour(Fetch& f) {
  return withElement(f, kArrayColor, kCounts34, [&](const uint8_t* e, const ClientArray& a) {
    const bool bytes = a.type == GL_UNSIGNED_BYTE || a.type == GL_BYTE;
    bool negative = false;
    if (a.type == GL_BYTE)
      for (int32_t i = 0; i < a.size; ++i) negative = negative || static_cast<int8_t>(e[i]) < 0;
    if (bytes && !negative) {
      uint8_t packed[4] = {e[0], e[1], e[2], a.size == 4 ? e[3] : uint8_t{255}};
      if (a.type == GL_BYTE)
        for (int32_t i = 0; i < a.size; ++i) packed[i] = static_cast<uint8_t>(2 * packed[i] + 1);
      emit(f, kVcBitColorPacked);
      std::memcpy(f.out, packed, 4);
      f.out += 1;
      return;
    }
    const Convert c = bytes ? convert<int8_t, signed8> : converterOf(a);
    if (!c) return;
    emit(f, a.size == 3 ? kVcBitColor3 : kVcBitColor4);
    c(e, a.size, f.out);
    f.out += a.size;
  });
}

// Texture coordinates of unit u: s and 0 for one component.
uint32_t texCoord(Fetch& f, int u) {
  return withElement(f, kArrayTexCoord0 + u, kCounts1234, [&](const uint8_t* e, const ClientArray& a) {
    const Convert c = converterOf(a);
    if (!c) return;
    const int first = a.size <= 2 ? kVcBitTexCoord2 : a.size == 3 ? kVcBitTexCoord3 : kVcBitTexCoord4;
    emit(f, first + u);
    c(e, a.size, f.out);
    if (a.size == 1) f.out[1] = 0.0f;
    f.out += a.size == 1 ? 2 : a.size;
  });
}

// Generic attribute j: always four floats, y and z 0 and w 1 when missing.
uint32_t generic(Fetch& f, int j) {
  return withElement(f, kArrayGeneric0 + j, kCounts1234, [&](const uint8_t* e, const ClientArray& a) {
    const Convert c = converterOf(a);
    if (!c) return;
    emit(f, kVcBitGeneric + j);
    f.out[1] = 0.0f;
    f.out[2] = 0.0f;
    f.out[3] = 1.0f;
    c(e, a.size, f.out);
    f.out += 4;
  });
}

void merge(float* box, int axis, float v) {
  if (box[2 * axis] > v) box[2 * axis] = v;
  if (v > box[2 * axis + 1]) box[2 * axis + 1] = v;
}

// The position from array n; the box widened by it.
uint32_t position(Fetch& f, int n, uint32_t counts, float* box) {
  return withElement(f, n, counts, [&](const uint8_t* e, const ClientArray& a) {
    const Convert c = converterOf(a);
    if (!c) return;
    float* p = f.out;
    emit(f, a.size <= 2 ? kVcBitPosition2 : a.size == 3 ? kVcBitPosition3 : kVcBitPosition4);
    c(e, a.size, p);
    if (a.size == 1) p[1] = 0.0f;
    f.out += a.size == 1 ? 2 : a.size;
    if (!box) return;
    if (a.size <= 2) {
      merge(box, 0, p[0]);
      merge(box, 1, p[1]);
      box[4] = 0.0f;
      box[5] = 0.0f;
    } else if (a.size == 3) {
      for (int axis = 0; axis < 3; ++axis) merge(box, axis, p[axis]);
    } else {
      const float r = 1.0f / p[3];
      for (int axis = 0; axis < 3; ++axis) merge(box, axis, p[axis] * r);
    }
  });
}

}  // namespace

uint32_t vcFetchArrayElement(GlContext* context, GLint index, float* box, float** values, uint8_t** edgeFlags,
                             uint32_t* opcodes) {
  const VertexArrayObject* v = context->clientArrays.inForce;
  const uint32_t enabled = v->enabledMask;
  Fetch f = {context, v, index, *values, opcodes};
  auto on = [enabled](int n) { return (enabled & (1u << n)) != 0; };
  uint32_t error = 0;
  auto step = [&](bool wanted, auto&& fetch) {
    if (!error && wanted) error = fetch();
  };
  step(on(kArrayNormal), [&] { return floats(f, kArrayNormal, kCount3, kVcBitNormal); });
  step(on(kArrayColor), [&] { return colour(f); });
  step(on(kArraySecondaryColor), [&] { return floats(f, kArraySecondaryColor, kCount3, kVcBitSecondaryColor); });
  step(on(kArrayFogCoord), [&] { return floats(f, kArrayFogCoord, kCount1, kVcBitFogCoord); });
  for (int u = 0; u < 8; ++u) step(on(kArrayTexCoord0 + u), [&] { return texCoord(f, u); });
  step(on(kArrayEdgeFlag) && *edgeFlags, [&] {
    return withElement(f, kArrayEdgeFlag, kCountsAny, [&](const uint8_t* e, const ClientArray&) {
      emit(f, kVcBitEdgeFlag);
      *(*edgeFlags)++ = *e;
    });
  });
  for (int j = 1; j < 16; ++j) step(on(kArrayGeneric0 + j), [&] { return generic(f, j); });
  if (on(kArrayGeneric0)) step(true, [&] { return position(f, kArrayGeneric0, kCounts1234, box); });
  else step(on(kArrayPosition), [&] { return position(f, kArrayPosition, kCounts234, box); });
  *values = f.out;
  return error;
}

}  // namespace zticd
