// The back of the 3D engine's pipeline: rasterisation of triangles, lines
// and points by GL's rules (pixel centres at half integers, the top-left
// fill rule), interpolation with perspective correction or flat shading,
// the pixel program on the shader core, then the alpha, stencil and depth
// tests, blending and logic operations, write masks, and the writes into
// the targets' memory in their formats, linear or tiled.
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "draw_pipeline.h"
#include "integer_words.h"
#include "shader_alu.h"

namespace ztplat {

namespace {

// Formats: code, bits, kind, stored channels, the component each stored
// channel holds, sRGB, X channel.
const PixelFormat kFormats[] = {
    {2, 128, kPixFloat32, 4, {0, 1, 2, 3}, 0, 0},     {6, 96, kPixFloat32, 3, {0, 1, 2, 3}, 0, 0},
    {10, 64, kPixHalf, 4, {0, 1, 2, 3}, 0, 0},        {11, 64, kPixUnorm16, 4, {0, 1, 2, 3}, 0, 0},
    {16, 64, kPixFloat32, 2, {0, 1, 2, 3}, 0, 0},     {24, 32, kPixUnorm1010102, 4, {0, 1, 2, 3}, 0, 0},
    {28, 32, kPixUnorm8, 4, {0, 1, 2, 3}, 0, 0},      {29, 32, kPixUnorm8, 4, {0, 1, 2, 3}, 1, 0},
    {34, 32, kPixHalf, 2, {0, 1, 2, 3}, 0, 0},        {41, 32, kPixFloat32, 1, {0, 1, 2, 3}, 0, 0},
    {49, 16, kPixUnorm8, 2, {0, 1, 2, 3}, 0, 0},      {54, 16, kPixHalf, 1, {0, 1, 2, 3}, 0, 0},
    {56, 16, kPixUnorm16, 1, {0, 1, 2, 3}, 0, 0},     {61, 8, kPixUnorm8, 1, {0, 1, 2, 3}, 0, 0},
    {65, 8, kPixUnorm8, 1, {3, 1, 2, 0}, 0, 0},       {80, 32, kPixUnorm8, 4, {2, 1, 0, 3}, 0, 0},
    {81, 32, kPixUnorm8, 4, {2, 1, 0, 3}, 0, 1},      {82, 16, kPixUnorm565, 3, {0, 1, 2, 3}, 0, 0},
    {87, 32, kPixUnorm8, 4, {2, 1, 0, 3}, 0, 0},      {88, 32, kPixUnorm8, 4, {2, 1, 0, 3}, 0, 1},
};
// Element formats of the vertex streams.
const uint16_t kElementCodes[] = {2, 6, 10, 16, 28, 34, 41, 54, 80, 87};
// Integer element formats: 32-, 16- and 8-bit components, unsigned and
// signed, four to one of them.
const PixelFormat kIntegerElements[] = {
    {3, 128, kPixUint, 4, {0, 1, 2, 3}, 0, 0}, {4, 128, kPixSint, 4, {0, 1, 2, 3}, 0, 0},
    {7, 96, kPixUint, 3, {0, 1, 2, 3}, 0, 0},  {8, 96, kPixSint, 3, {0, 1, 2, 3}, 0, 0},
    {17, 64, kPixUint, 2, {0, 1, 2, 3}, 0, 0}, {18, 64, kPixSint, 2, {0, 1, 2, 3}, 0, 0},
    {42, 32, kPixUint, 1, {0, 1, 2, 3}, 0, 0}, {43, 32, kPixSint, 1, {0, 1, 2, 3}, 0, 0},
    {12, 64, kPixUint, 4, {0, 1, 2, 3}, 0, 0}, {14, 64, kPixSint, 4, {0, 1, 2, 3}, 0, 0},
    {36, 32, kPixUint, 2, {0, 1, 2, 3}, 0, 0}, {38, 32, kPixSint, 2, {0, 1, 2, 3}, 0, 0},
    {57, 16, kPixUint, 1, {0, 1, 2, 3}, 0, 0}, {59, 16, kPixSint, 1, {0, 1, 2, 3}, 0, 0},
    {30, 32, kPixUint, 4, {0, 1, 2, 3}, 0, 0}, {32, 32, kPixSint, 4, {0, 1, 2, 3}, 0, 0},
    {50, 16, kPixUint, 2, {0, 1, 2, 3}, 0, 0}, {52, 16, kPixSint, 2, {0, 1, 2, 3}, 0, 0},
    {62, 8, kPixUint, 1, {0, 1, 2, 3}, 0, 0},  {64, 8, kPixSint, 1, {0, 1, 2, 3}, 0, 0},
};

const PixelFormat* findFormat(uint32_t code) {
  for (const PixelFormat& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) { return e->registers[group * 256 + index]; }

// Four floats (or words, or two doubles) as one value: each operation on it
// is that operation on every lane, so a group's places take the pixel
// loop's operations in its order, four places at a time, without the
// compiler having to find the vectors in unrolled code.
typedef float Float4 __attribute__((vector_size(16)));
typedef uint32_t Word4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef int32_t Int2 __attribute__((vector_size(8)));
typedef double Double2 __attribute__((vector_size(16)));
constexpr uint32_t kQuarters = kShaderGroupLanes / 4;
inline Float4 floatsAt(const void* from) {
  Float4 v;
  std::memcpy(&v, from, sizeof(v));
  return v;
}
// Held to [0, 1], a not-a-number to 0: v > 0 ? (v < 1 ? v : 1) : 0 on each lane.
inline Float4 unitLanes(Float4 v) {
  const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  const Float4 c = v > zero ? v : zero;
  return c < one ? c : one;
}

// An attribute's value at barycentric weights (b0, b1) of its first two
// vertices, held as the plane through the third vertex's value: a value
// the three vertices share comes out exactly that value (a -0 too), as
// GL's interpolation of a constant does. F is a float or four lanes of
// them.
template <typename F>
inline F planeAt(F b0, F b1, float a0, float a1, float a2) {
  if (a0 == a2 && a1 == a2) {
    if constexpr (sizeof(F) == sizeof(float)) return a2;
    else return F{a2, a2, a2, a2};
  }
  return a2 + b0 * (a0 - a2) + b1 * (a1 - a2);
}

// Held to [0, 1], a not-a-number to 0 and -0 kept: two selects without a
// branch (v >= 0 fails for a not-a-number and the negatives).
float clamp01(float v) {
  const float kept = v >= 0 ? v : 0;
  return kept < 1 ? kept : 1;
}
uint32_t toUnorm(float v, uint32_t max) { return static_cast<uint32_t>(clamp01(v) * static_cast<float>(max) + 0.5f); }
// A 24-bit depth: in single precision 1.0 x (2^24 - 1) + 0.5 rounds up to
// 2^24, which would leave 0 in the depth bits and carry into the stencil.
uint32_t toUnorm24(float v) { return static_cast<uint32_t>(static_cast<double>(clamp01(v)) * 16777215.0 + 0.5); }
float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linearToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

uint16_t floatToHalf(float f) {
  uint32_t b = shaderFloatToBits(f);
  const uint32_t sign = (b >> 16) & 0x8000;
  const int32_t exp = static_cast<int32_t>((b >> 23) & 0xFF) - 127 + 15;
  uint32_t man = b & 0x7FFFFF;
  if (((b >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00 | (man ? 0x200 : 0));
  if (exp >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  if (exp <= 0) {
    if (exp < -10) return static_cast<uint16_t>(sign);
    man |= 0x800000;
    const uint32_t shift = static_cast<uint32_t>(14 - exp);
    uint32_t h = man >> shift;
    if ((man >> (shift - 1)) & 1) h++;
    return static_cast<uint16_t>(sign | h);
  }
  uint32_t h = sign | static_cast<uint32_t>(exp) << 10 | man >> 13;
  if (man & 0x1000) h++;
  return static_cast<uint16_t>(h);
}
float halfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
  float f;
  if (exp == 0) f = std::ldexp(static_cast<float>(man), -24);
  else if (exp == 31) f = man ? NAN : INFINITY;
  else f = std::ldexp(static_cast<float>(man | 1024), static_cast<int>(exp) - 25);
  return sign ? -f : f;
}

inline void pack(const PixelFormat& f, const float rgba[4], uint8_t* raw) {
  if (f.kind == kPixUnorm8 && !f.srgb) {
    for (uint32_t i = 0; i < f.channels; i++) raw[i] = static_cast<uint8_t>(toUnorm(rgba[f.swizzle[i]], 255));
    return;
  }
  float c[4];
  for (uint32_t i = 0; i < 4; i++) c[i] = rgba[f.swizzle[i]];
  if (f.srgb)
    for (uint32_t i = 0; i < 3; i++) c[i] = linearToSrgb(clamp01(c[i]));
  switch (f.kind) {
    case kPixUnorm8:
      for (uint32_t i = 0; i < f.channels; i++) raw[i] = static_cast<uint8_t>(toUnorm(c[i], 255));
      break;
    case kPixUnorm16:
      for (uint32_t i = 0; i < f.channels; i++) {
        const uint32_t v = toUnorm(c[i], 65535);
        raw[2 * i] = static_cast<uint8_t>(v);
        raw[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case kPixFloat32:
      std::memcpy(raw, c, 4 * f.channels);
      break;
    case kPixHalf:
      for (uint32_t i = 0; i < f.channels; i++) {
        const uint16_t h = floatToHalf(c[i]);
        std::memcpy(raw + 2 * i, &h, 2);
      }
      break;
    case kPixUnorm1010102: {
      const uint32_t v = toUnorm(c[0], 1023) | toUnorm(c[1], 1023) << 10 | toUnorm(c[2], 1023) << 20 | toUnorm(c[3], 3) << 30;
      std::memcpy(raw, &v, 4);
      break;
    }
    default: {
      const uint16_t v = static_cast<uint16_t>(toUnorm(c[0], 31) << 11 | toUnorm(c[1], 63) << 5 | toUnorm(c[2], 31));
      std::memcpy(raw, &v, 2);
      break;
    }
  }
}

// An 8-bit channel as toUnorm(v, 255) gives it (not a number: 0).
inline uint8_t unorm8(float v) {
  const float above = v > 0 ? v : 0.0f;
  const float c = above < 1 ? above : 1.0f;
  return static_cast<uint8_t>(static_cast<uint32_t>(c * 255.0f + 0.5f));
}

// pack, with the four-channel 8-bit formats inline.
inline void packColour(const PixelFormat& f, const float rgba[4], uint8_t* raw) {
  if (f.kind == kPixUnorm8 && !f.srgb && f.channels == 4) {
    raw[0] = unorm8(rgba[f.swizzle[0]]);
    raw[1] = unorm8(rgba[f.swizzle[1]]);
    raw[2] = unorm8(rgba[f.swizzle[2]]);
    raw[3] = unorm8(rgba[f.swizzle[3]]);
    return;
  }
  pack(f, rgba, raw);
}

// The stored channels' bits of one pixel and which of them the write mask
// keeps, for the masked write and the logic operations.
uint64_t channelMask(const PixelFormat& f, uint32_t writeMask) {
  uint64_t m = 0;
  for (uint32_t i = 0; i < f.channels; i++) {
    if (!((writeMask >> f.swizzle[i]) & 1)) continue;
    switch (f.kind) {
      case kPixUnorm8: m |= 0xFFull << (8 * i); break;
      case kPixUnorm16:
      case kPixHalf: m |= 0xFFFFull << (16 * i); break;
      case kPixFloat32: m |= 0xFFFFFFFFull << (32 * i); break;
      case kPixUnorm1010102: m |= (i == 3 ? 0x3ull : 0x3FFull) << (10 * i); break;
      default: m |= (i == 0 ? 0x1Full << 11 : i == 1 ? 0x3Full << 5 : 0x1Full); break;
    }
  }
  return m;
}

// Copies the bytes of one pixel (1, 2, 4, 8 or 16) with fixed-size copies;
// both sides hold at least 16 bytes (copySmall: 8 bytes, n up to 8).
inline void copySmall(void* dst, const void* src, uint32_t n) {
  switch (n) {
    case 1: std::memcpy(dst, src, 1); break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    default: std::memcpy(dst, src, 8); break;
  }
}
inline void copyPixel(void* dst, const void* src, uint32_t n) {
  switch (n) {
    case 1: std::memcpy(dst, src, 1); break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    default: std::memcpy(dst, src, 16); break;
  }
}

// Keeps the stored channels the write mask leaves out.
void mergeMasked(const DrawSurface& ts, uint8_t* raw, const uint8_t* old) {
  const PixelFormat& f = *ts.format;
  if (ts.bytesPerPixel <= 8) {
    uint64_t nv = 0, ov = 0;
    copySmall(&nv, raw, ts.bytesPerPixel);
    copySmall(&ov, old, ts.bytesPerPixel);
    const uint64_t keep = channelMask(f, ts.writeMask);
    nv = (nv & keep) | (ov & ~keep);
    copySmall(raw, &nv, ts.bytesPerPixel);
  } else {
    for (uint32_t i = 0; i < f.channels; i++)
      if (!((ts.writeMask >> f.swizzle[i]) & 1)) std::memcpy(raw + 4 * i, old + 4 * i, 4);
  }
}

// A pixel's bytes in a surface: the host bytes when the surface lies in
// local memory, else through the engine's view of memory.
inline uint64_t pixelOffset(const DrawSurface& s, uint32_t x, uint32_t y) {
  if (!s.tile) return uint64_t{y} * s.pitchBytes + uint64_t{x} * s.bytesPerPixel;
  x += s.originX;
  y += s.originY;
  const uint32_t tw = 1u << s.tile->widthLog2, th = 1u << s.tile->heightLog2;
  return (uint64_t{y >> s.tile->heightLog2} * s.pitchTiles + (x >> s.tile->widthLog2)) * 16384u +
         (s.scatter.x[x & (tw - 1)] | s.scatter.y[y & (th - 1)]);
}

// The pixel through the engine's view of memory (surfaces outside local memory).
__attribute__((noinline)) bool readPixelSlow(DrawScratch* d, const DrawSurface& s, uint64_t at, uint8_t* raw) {
  const uint64_t address = s.base + at;
  for (uint32_t i = 0; i < s.bytesPerPixel; i += 4) {
    uint32_t v = 0;
    if (!adapterEngineRead32(d->engine, (address + i) & ~3ull, &v)) return false;
    const uint32_t shift = 8 * ((address + i) & 3);
    const uint32_t n = std::min<uint32_t>(4, s.bytesPerPixel - i);
    for (uint32_t k = 0; k < n; k++) raw[i + k] = static_cast<uint8_t>(v >> (shift + 8 * k));
  }
  return true;
}

__attribute__((noinline)) bool writePixelSlow(DrawScratch* d, const DrawSurface& s, uint64_t at, const uint8_t* raw) {
  const uint64_t address = s.base + at;
  for (uint32_t i = 0; i < s.bytesPerPixel;) {
    const uint64_t word = (address + i) & ~3ull;
    uint32_t v = 0;
    if (!adapterEngineRead32(d->engine, word, &v)) return false;
    for (uint32_t k = static_cast<uint32_t>((address + i) & 3); k < 4 && i < s.bytesPerPixel; k++, i++)
      v = (v & ~(0xFFu << (8 * k))) | uint32_t{raw[i]} << (8 * k);
    if (!adapterEngineWrite32(d->engine, word, v)) return false;
  }
  return true;
}

inline bool readPixel(DrawScratch* d, const DrawSurface& s, uint32_t x, uint32_t y, uint8_t* raw) {
  const uint64_t at = pixelOffset(s, x, y);
  if (!s.host) return readPixelSlow(d, s, at, raw);
  copyPixel(raw, s.host + at, s.bytesPerPixel);
  return true;
}

inline bool writePixel(DrawScratch* d, const DrawSurface& s, uint32_t x, uint32_t y, const uint8_t* raw) {
  const uint64_t at = pixelOffset(s, x, y);
  if (!s.host) return writePixelSlow(d, s, at, raw);
  copyPixel(s.host + at, raw, s.bytesPerPixel);
  return true;
}

// Host bytes of a surface whose pixels up to (right, bottom) lie in local
// memory; null otherwise.
void placeSurface(DrawScratch* d, DrawSurface* s, uint32_t right, uint32_t bottom) {
  const uint64_t extent = s->tile ? (uint64_t{((bottom + s->originY) >> s->tile->heightLog2) + 1} * s->pitchTiles) * 16384u
                                  : pixelOffset(*s, right, bottom) + s->bytesPerPixel;
  s->host = nullptr;
  if (s->base + extent <= d->engine->localSize) s->host = adapterVideoMemory(d->engine->adapter) + s->base;
}

// The scatter of each tile shape is built once (by byte bits, 0-4).
void setTile(DrawSurface* s, uint32_t bits) {
  static const auto kScatters = [] {
    std::array<TileScatter, 5> tables{};
    for (uint32_t b = 8, i = 0; i < tables.size(); b *= 2, i++)
      if (const TileShape* t = findTile(b)) buildTileScatter(*t, &tables[t->byteBits]);
    return tables;
  }();
  s->tile = findTile(bits);
  if (s->tile) s->scatter = kScatters[s->tile->byteBits];
}

template <typename T>
bool compare(uint32_t func, T a, T b) {
  switch (func & 7) {
    case 0: return false;
    case 1: return a < b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a != b;
    case 6: return a >= b;
    default: return true;
  }
}

uint32_t stencilOp(uint32_t op, uint32_t value, uint32_t ref) {
  switch (op & 7) {
    case 0: return value;
    case 1: return 0;
    case 2: return ref;
    case 3: return value < 255 ? value + 1 : 255;
    case 4: return value > 0 ? value - 1 : 0;
    case 5: return ~value & 0xFF;
    case 6: return (value + 1) & 0xFF;
    default: return (value - 1) & 0xFF;
  }
}

// One blend factor for component c (3 alpha).
// raw / 255.0f of every byte, formed once.
struct Unorm8Table {
  float value[256];
  constexpr Unorm8Table() : value() {
    for (uint32_t v = 0; v < 256; v++) value[v] = static_cast<float>(v) / 255.0f;
  }
};
constexpr Unorm8Table kUnorm8;

// drawUnpack of four 8-bit channels (not sRGB): four table reads, each
// channel stored in its place (raw and out do not overlap).
inline void unpackUnorm8x4(const PixelFormat& f, const uint8_t* __restrict raw, float* __restrict out) {
  for (uint32_t i = 0; i < 4; i++) out[f.swizzle[i]] = kUnorm8.value[raw[i]];
  if (f.opaque) out[3] = 1;
}

[[gnu::always_inline]] inline float factor(uint32_t code, uint32_t c, const float src[4], const float dst[4],
                                           const float constant[4]) {
  switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return src[c];
    case 3: return 1 - src[c];
    case 4: return src[3];
    case 5: return 1 - src[3];
    case 6: return dst[3];
    case 7: return 1 - dst[3];
    case 8: return dst[c];
    case 9: return 1 - dst[c];
    case 10: return c == 3 ? 1 : std::min(src[3], 1 - dst[3]);
    case 13: return constant[c];
    case 14: return 1 - constant[c];
    case 19: return constant[3];
    default: return 1 - constant[3];  // 20
  }
}
bool factorKnown(uint32_t code) { return code <= 10 || code == 13 || code == 14 || code == 19 || code == 20; }

[[gnu::always_inline]] inline float blendOne(uint32_t equation, float s, float sf, float dst, float df) {
  switch (equation) {
    case 0: return s * sf + dst * df;
    case 1: return s * sf - dst * df;
    case 2: return dst * df - s * sf;
    case 3: return std::min(s, dst);
    default: return std::max(s, dst);
  }
}

uint64_t logicOp(uint32_t op, uint64_t s, uint64_t d) {
  switch (op & 15) {
    case 0: return 0;
    case 1: return s & d;
    case 2: return s & ~d;
    case 3: return s;
    case 4: return ~s & d;
    case 5: return d;
    case 6: return s ^ d;
    case 7: return s | d;
    case 8: return ~(s | d);
    case 9: return ~(s ^ d);
    case 10: return ~d;
    case 11: return s | ~d;
    case 12: return ~s;
    case 13: return ~s | d;
    case 14: return ~(s & d);
    default: return ~0ull;
  }
}

// The pixel's horizontal (0), vertical (1) and diagonal (2) neighbour in
// its 2x2 quad: their pixels and their interpolated registers, inside the
// primitive or not; `count` 2 without the diagonal one. `lane` is the
// pixel's lane: its column, plus 2 in the quad's row of the greater GL y.
struct DrawQuadNeighbours {
  uint32_t x[3], y[3];
  float var[3][kDrawVaryings][4];
  float oneOverW[3];
  uint32_t count = 2;
  uint32_t lane = 0;
};

// Stops the lane at fragment (x, y): the first line wins.
__attribute__((format(printf, 4, 5))) void laneFail(DrawLane& lane, uint32_t x, uint32_t y, const char* fmt, ...) {
  if (lane.failed) return;
  lane.failed = true;
  lane.failX = x;
  lane.failY = y;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(lane.why, sizeof(lane.why), fmt, ap);
  va_end(ap);
}

// Lanes 0 to count - 1, set up for the current draw: the pixel program's
// textures, samplers and memory as the draw bound them, and the predicates
// reset once (each fragment then clears those the program writes).
void prepareLanes(DrawScratch* d, uint32_t count) {
  while (d->lanes.size() < count) d->lanes.push_back(std::make_unique<DrawLane>());
  for (uint32_t i = 0; i < count; i++) {
    DrawLane& lane = *d->lanes[i];
    if (lane.serial == d->serial) continue;
    lane.serial = d->serial;
    ShaderInvocation& inv = lane.inv;
    const ShaderInvocation& from = d->pixelInv;
    inv.textures = from.textures;
    inv.textureCount = from.textureCount;
    inv.samplers = from.samplers;
    inv.samplerCount = from.samplerCount;
    inv.buffers = from.buffers;
    inv.bufferCount = from.bufferCount;
    inv.memory = from.memory;
    inv.sink = from.sink;
    inv.stepLimit = from.stepLimit;
    inv.structured = from.structured;
    inv.structuredWords = from.structuredWords;
    // Lane i shades in region i of the draw's scratch buffer.
    inv.scratchRegion = from.scratchRegion ? from.scratchRegion + i * from.scratchRegionWords : nullptr;
    inv.scratchRegionWords = from.scratchRegionWords;
    inv.views = &lane.views;
    shaderResetPredicates(&inv);
    lane.fragments = lane.samples = 0;
    lane.failed = false;
  }
}

// The modelled per-input fetches into their registers, at the coordinate
// the primitive gives the fragment; false (the draw stopped) when it gives
// none or a sample fails.
bool runInputFetches(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y) {
  ShaderInvocation& inv = lane.inv;
  const DrawState& s = d->s;
  // The interpolated coordinates, taken before the first texel is written.
  uint32_t interpolated[16][4];
  for (uint32_t k = 0; k < s.fetches; k++)
    if (s.fetchInterpolated[k])
      for (uint32_t c = 0; c < 4; c++) interpolated[k][c] = inv.general[s.fetchComponent[k][c]];
  for (uint32_t k = 0; k < s.fetches; k++) {
    if (!s.fetchModelled[k] && !s.fetchInterpolated[k]) continue;
    if (!s.fetchInterpolated[k] && !d->fetchCoordinate) {
      laneFail(lane, x, y, "input fetch %u without a line distance or a point coordinate", k);
      return false;
    }
    const ShaderInstr& w = s.fetchWord[k];
    uint32_t coord[4], texel[4];
    for (uint32_t c = 0; c < 4; c++)
      coord[c] = s.fetchInterpolated[k] ? interpolated[k][c] : shaderFloatToBits(d->fetchCoord[c]);
    ShaderFault& fault = lane.fault;
    if (!shaderSample(w, coord, inv, texel, &fault, nullptr)) {
      laneFail(lane, x, y, "input fetch %u: %s", k, fault.text);
      return false;
    }
    const uint32_t at = 4u * s.fetchRegister[k];
    if (at + 4 > kShaderRegisterWords) {
      laneFail(lane, x, y, "input fetch %u into register %u", k, s.fetchRegister[k]);
      return false;
    }
    for (uint32_t c = 0; c < 4; c++) inv.general[at + c] = texel[c];
  }
  return true;
}

// Loads the pixel program's inputs for pixel (x, y).
void loadPixelInputs(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*var)[4],
                     float oneOverW, bool front) {
  const DrawState& s = d->s;
  ShaderInvocation& inv = lane.inv;
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    if (s.windowInputs >> r & 1) continue;
    const uint32_t at = s.linked ? s.inputRegister[r] : r;
    if (s.faceInputs >> r & 1) {
      // The face: all ones on a front face, 0 on a back one.
      for (uint32_t c = 0; c < 4; c++) inv.general[4 * at + c] = c == s.faceComponent && front ? 0xFFFFFFFFu : 0;
      continue;
    }
    const float by = (s.premultiplied >> r) & 1 ? oneOverW : 1.0f;
    for (uint32_t c = 0; c < 4; c++)
      inv.general[4 * at + c] =
          shaderFloatToBits((s.divisorComponents[r] >> c & 1) ? oneOverW : var[r][c] * by);
  }
  // The window position: the pixel's centre, its y in GL's orientation
  // (under a negative y scale counted up from the viewport's bottom row,
  // 3:48 - 3:32, which need not be the surface's: a window's back buffer
  // may lie within a larger one), the depth and 1 / w, in the register
  // the linkage gives it.
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    if (!(s.windowInputs >> r & 1)) continue;
    const uint32_t at = s.inputRegister[r];
    const float cy = static_cast<float>(y) + 0.5f;
    const float position[4] = {static_cast<float>(x) + 0.5f, s.scale[1] < 0 ? s.offset[1] - s.scale[1] - cy : cy, z,
                               oneOverW};
    for (uint32_t c = 0; c < 4; c++) inv.general[4 * at + c] = shaderFloatToBits(position[c]);
  }
  if (s.linked && s.divisorRegister != kDrawNoDivisor)
    for (uint32_t c = 0; c < 4; c++) inv.general[4 * s.divisorRegister + c] = shaderFloatToBits(oneOverW);
  runInputFetches(d, lane, x, y);
}

// The general register words loadPixelInputs writes for every pixel of
// the draw (the fetches' registers aside).
void markLoadedWords(const DrawState& s, bool loaded[kShaderRegisterWords]) {
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    const uint32_t at = (s.windowInputs >> r & 1) || s.linked ? s.inputRegister[r] : r;
    for (uint32_t c = 0; c < 4; c++) loaded[(4 * at + c) & (kShaderRegisterWords - 1)] = true;
  }
  if (s.linked && s.divisorRegister != kDrawNoDivisor)
    for (uint32_t c = 0; c < 4; c++) loaded[(4 * s.divisorRegister + c) & (kShaderRegisterWords - 1)] = true;
}

void mergeFragment(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*colour)[4],
                   uint32_t outputs, bool front);
inline void fastFragment(const DrawState& s, DrawLane& lane, uint32_t x, uint32_t y, float z, const uint8_t* colour);
void fastFragments(const DrawState& s, DrawLane& lane, const uint8_t (*colour)[4], uint32_t n);

// The fragment at pixel (x, y) with window depth z and the interpolated
// registers (oneOverW: the interpolated 1 / w): the pixel program (after
// the quad neighbours when given), the tests, blending and the writes.
void shadeFragmentIn(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*var)[4],
                     float oneOverW, bool front, const DrawQuadNeighbours* quad = nullptr) {
  const DrawState& s = d->s;
  float colour[kDrawTargets][4];
  uint32_t outputs = 1;
  if (s.pixelProgram) {
    ShaderInvocation& inv = lane.inv;
    ShaderFault& fault = lane.fault;
    if (quad) {
      // The helpers: the horizontal, the vertical (and the diagonal)
      // neighbour of the pixel's quad run to record their sample
      // coordinates and lane reads and write nothing.
      uint32_t* structured = inv.structured;
      inv.structured = nullptr;
      for (uint32_t k = 0; k < quad->count; k++) {
        loadPixelInputs(d, lane, quad->x[k], quad->y[k], z, quad->var[k], quad->oneOverW[k], front);
        if (lane.failed) {
          inv.structured = structured;
          return;
        }
        shaderResetPredicatesAfter(d->pixelProgram, &inv);
        inv.constants = d->pixelConstants;
        inv.record = &lane.quad[k];
        const bool ran = shaderRun(d->pixelProgram, &inv, &fault);
        inv.record = nullptr;
        if (!ran) {
          inv.structured = structured;
          laneFail(lane, x, y, "%s", fault.text);
          return;
        }
      }
      inv.structured = structured;
      inv.neighbour[0] = &lane.quad[0];
      inv.neighbour[1] = &lane.quad[1];
      inv.neighbour[2] = quad->count > 2 ? &lane.quad[2] : nullptr;
      inv.quadLane = quad->lane;
    }
    loadPixelInputs(d, lane, x, y, z, var, oneOverW, front);
    if (lane.failed) return;
    shaderResetPredicatesAfter(d->pixelProgram, &inv);
    inv.constants = d->pixelConstants;
    const bool ran = shaderRun(d->pixelProgram, &inv, &fault);
    inv.neighbour[0] = inv.neighbour[1] = inv.neighbour[2] = nullptr;
    inv.quadLane = 0;
    if (!ran) {
      laneFail(lane, x, y, "%s", fault.text);
      return;
    }
    if (inv.killed) return;
    outputs = s.targetCount ? s.targetCount : 1;
    for (uint32_t t = 0; t < outputs; t++)
      for (uint32_t c = 0; c < 4; c++) colour[t][c] = shaderBitsToFloat(inv.general[4 * s.targetRegister[t] + c]);
  } else {
    // Without a pixel program the first interpolated register is the colour.
    for (uint32_t c = 0; c < 4; c++) colour[0][c] = s.pixelInputs ? var[0][c] : 1.0f;
  }
  mergeFragment(d, lane, x, y, z, colour, outputs, front);
}

// The shaded fragment's tests, blending and writes: colour t of the
// `outputs` colours goes to target t (the first one to the targets after
// them).
void mergeFragment(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*colour)[4],
                   uint32_t outputs, bool front) {
  const DrawState& s = d->s;
  if (s.alphaTest && !compare<float>(s.alphaFunc, clamp01(colour[0][3]), s.alphaRef)) return;
  // Depth and stencil.
  uint8_t depthRaw[16] = {};
  uint32_t stored = 0, stencil = 0;
  uint16_t stored16 = 0;
  const uint32_t face = front ? 0 : 1;
  const DrawSurface& ds = s.depth;
  const bool haveDepth = ds.present && (s.depthTest || s.depthWrite || (s.stencilTest && s.stencilPacked));
  if (haveDepth) {
    if (!readPixel(d, ds, x, y, depthRaw)) {
      laneFail(lane, x, y, "depth target unreadable at 0x%llx", static_cast<unsigned long long>(ds.base + pixelOffset(ds, x, y)));
      return;
    }
    if (ds.bytesPerPixel == 2) {
      std::memcpy(&stored16, depthRaw, 2);
      stored = stored16;
    } else {
      std::memcpy(&stored, depthRaw, 4);
    }
  }
  uint8_t stencilRaw[16] = {};
  if (s.stencilTest) {
    if (s.stencilPacked) {
      stencil = stored >> 24;
    } else if (s.stencil.present) {
      if (!readPixel(d, s.stencil, x, y, stencilRaw)) {
        laneFail(lane, x, y, "stencil target unreadable");
        return;
      }
      stencil = stencilRaw[0];
    }
  }
  float zc = z < 0 ? 0 : z > 1 ? 1 : z;
  uint32_t depthValue = 0;
  if (s.depthEncoding == 1) depthValue = toUnorm(zc, 0xFFFF);
  else if (s.depthEncoding == 2) depthValue = toUnorm24(zc);
  else depthValue = shaderFloatToBits(zc);
  bool stencilPass = true, depthPass = true;
  const uint32_t sw = s.stencilWord[face], ref = s.stencilRef[face];
  const uint32_t valueMask = (sw >> 12) & 0xFF, writeMask = (sw >> 20) & 0xFF;
  if (s.stencilTest) stencilPass = compare<uint32_t>(sw & 7, ref & valueMask, stencil & valueMask);
  if (stencilPass && s.depthTest && ds.present) {
    const uint32_t old = s.depthEncoding == 2 ? stored & 0xFFFFFF : stored;
    depthPass = s.depthEncoding == 0 ? compare<float>(s.depthFunc, zc, shaderBitsToFloat(old))
                                     : compare<uint32_t>(s.depthFunc, depthValue, old);
  }
  bool depthStencilChanged = false;
  if (s.stencilTest) {
    const uint32_t op = !stencilPass ? (sw >> 9) & 7 : !depthPass ? (sw >> 3) & 7 : (sw >> 6) & 7;
    const uint32_t next = (stencil & ~writeMask) | (stencilOp(op, stencil, ref) & writeMask);
    if (next != stencil) {
      stencil = next;
      depthStencilChanged = true;
    }
  }
  uint32_t newDepth = stored;
  if (stencilPass && depthPass && s.depthWrite && ds.present) {
    newDepth = s.depthEncoding == 2 ? (stored & 0xFF000000u) | depthValue : depthValue;
    depthStencilChanged |= newDepth != stored;
  }
  if (depthStencilChanged) {
    if (s.stencilTest && s.stencilPacked) newDepth = (newDepth & 0xFFFFFF) | stencil << 24;
    if (ds.present && newDepth != stored) {
      std::memcpy(depthRaw, &newDepth, 4);
      writePixel(d, ds, x, y, depthRaw);
    }
    if (s.stencilTest && !s.stencilPacked && s.stencil.present) {
      stencilRaw[0] = static_cast<uint8_t>(stencil);
      writePixel(d, s.stencil, x, y, stencilRaw);
    }
  }
  if (!stencilPass || !depthPass) return;
  lane.samples++;
  // Colour.
  for (uint32_t t = 0; t < s.targetCount; t++) {
    const DrawSurface& ts = s.target[t];
    if (!ts.present || !ts.writeMask) continue;
    const PixelFormat& f = *ts.format;
    const float* src = colour[t < outputs ? t : 0];
    uint8_t old[16] = {}, raw[16] = {};
    const bool readsOld = ts.blend || ts.logicOp || ts.writeMask != 0xF;
    if (readsOld && !readPixel(d, ts, x, y, old)) {
      laneFail(lane, x, y, "colour target %u unreadable at 0x%llx", t, static_cast<unsigned long long>(ts.base + pixelOffset(ts, x, y)));
      return;
    }
    float out[4] = {src[0], src[1], src[2], src[3]};
    if (ts.blend && !ts.logicOp) {
      float dst[4];
      if (f.kind == kPixUnorm8 && f.channels == 4 && !f.srgb) unpackUnorm8x4(f, old, dst);
      else drawUnpack(f, old, dst);
      float sc[4];
      for (uint32_t c = 0; c < 4; c++) sc[c] = f.kind == kPixFloat32 || f.kind == kPixHalf ? src[c] : clamp01(src[c]);
      const uint32_t w = ts.blendWord;
      for (uint32_t c = 0; c < 4; c++) {
        const uint32_t sfCode = c < 3 ? w & 31 : (w >> 13) & 31, dfCode = c < 3 ? (w >> 5) & 31 : (w >> 18) & 31;
        const uint32_t eq = c < 3 ? (w >> 10) & 7 : (w >> 23) & 7;
        out[c] = blendOne(eq, sc[c], factor(sfCode, c, sc, dst, s.blendColour), dst[c], factor(dfCode, c, sc, dst, s.blendColour));
      }
    }
    packColour(f, out, raw);
    if (ts.logicOp && ts.bytesPerPixel <= 8) {
      uint64_t nv = 0, ov = 0;
      copySmall(&nv, raw, ts.bytesPerPixel);
      copySmall(&ov, old, ts.bytesPerPixel);
      nv = logicOp((ts.blendWord >> 26) & 15, nv, ov);
      copySmall(raw, &nv, ts.bytesPerPixel);
    }
    // Four 8-bit channels all written keep nothing of the old bytes.
    if (readsOld && !(ts.writeMask == 0xF && f.kind == kPixUnorm8 && f.channels == 4)) mergeMasked(ts, raw, old);
    if (!writePixel(d, ts, x, y, raw)) {
      laneFail(lane, x, y, "colour target %u unwritable at 0x%llx", t, static_cast<unsigned long long>(ts.base + pixelOffset(ts, x, y)));
      return;
    }
  }
  lane.fragments++;
}

// The pixel program over the lane's waiting pixels at once, then each
// pixel's tests and writes in the order the pixels came. The registers
// stay as a run on each pixel in turn leaves them: those of the last pixel
// (of the one that failed, on a failure).
void flushGroup(DrawScratch* d, DrawLane& lane, bool front) {
  const uint32_t n = lane.groupCount;
  if (!n) return;
  lane.groupCount = 0;
  const DrawState& s = d->s;
  const ShaderGroupProgram& g = d->pixelGroup;
  ShaderInvocation& inv = lane.inv;
  shaderResetPredicatesAfter(d->pixelProgram, &inv);
  inv.constants = d->pixelConstants;
  uint32_t stop = n;
  const bool ran = shaderRunGroup(g, &inv, n, lane.groupValue, &lane.fault, &stop);
  const uint32_t outputs = s.targetCount ? s.targetCount : 1;
  const PixelFormat* format = s.target[0].format;
  uint32_t last = n - 1;
  if (d->groupShort && ran) {
    // One colour to one host target: each word of it from its slot, or
    // from the register no slot holds.
    const uint32_t* word[4];
    for (uint32_t c = 0; c < 4; c++) {
      const uint32_t at = 4u * s.targetRegister[0] + c, slot = g.slotOf[at];
      word[c] = slot ? lane.groupValue[slot - 1] : nullptr;
    }
    if (format->kind == kPixUnorm8 && !format->srgb && format->channels == 4) {
      // Four 8-bit channels: every lane's bytes at once (the lanes past
      // the count hold words nobody stores), then the pixels in order.
      // Each channel as toUnorm(v, 255) gives it: held to [0, 1], then the
      // sum's truncation, which lies in [0.5, 255.5].
      Word4 bytes[kQuarters] = {};
      for (uint32_t i = 0; i < 4; i++) {
        const uint32_t c = format->swizzle[i];
        const float k = shaderBitsToFloat(inv.general[4u * s.targetRegister[0] + c]);
        for (uint32_t q = 0; q < kQuarters; q++) {
          const Float4 v = word[c] ? floatsAt(word[c] + 4 * q) : Float4{k, k, k, k};
          const Int4 b = __builtin_convertvector(unitLanes(v) * 255.0f + 0.5f, Int4);
          bytes[q] |= reinterpret_cast<Word4>(b) << (8 * i);
        }
      }
      uint8_t packed[kShaderGroupLanes][4];
      std::memcpy(packed, bytes, sizeof(packed));
      fastFragments(s, lane, packed, n);
    } else {
      for (uint32_t l = 0; l < n; l++) {
        float colour[4];
        for (uint32_t c = 0; c < 4; c++)
          colour[c] = shaderBitsToFloat(word[c] ? word[c][l] : inv.general[4u * s.targetRegister[0] + c]);
        uint8_t packed[16] = {};
        packColour(*format, colour, packed);
        fastFragment(s, lane, lane.groupX[l], lane.groupY[l], lane.groupZ[l], packed);
      }
    }
    for (uint32_t k = 0; k < g.slots; k++) inv.general[g.slotWord[k]] = lane.groupValue[k][last];
    return;
  }
  for (uint32_t l = 0; l < n; l++) {
    if (!ran && l == stop) {
      // The pixel whose run stopped stops the lane, as its own run would.
      laneFail(lane, lane.groupX[l], lane.groupY[l], "%s", lane.fault.text);
      last = l;
      break;
    }
    float colour[kDrawTargets][4];
    for (uint32_t t = 0; t < outputs; t++)
      for (uint32_t c = 0; c < 4; c++) {
        const uint32_t word = 4u * s.targetRegister[t] + c, slot = g.slotOf[word];
        colour[t][c] = shaderBitsToFloat(slot ? lane.groupValue[slot - 1][l] : inv.general[word]);
      }
    if (d->groupShort) {
      uint8_t packed[16] = {};
      packColour(*format, colour[0], packed);
      fastFragment(s, lane, lane.groupX[l], lane.groupY[l], lane.groupZ[l], packed);
      continue;
    }
    mergeFragment(d, lane, lane.groupX[l], lane.groupY[l], lane.groupZ[l], colour, outputs, front);
    if (lane.failed) {
      last = l;
      break;
    }
  }
  for (uint32_t k = 0; k < g.slots; k++) inv.general[g.slotWord[k]] = lane.groupValue[k][last];
}

// Moves what a lane counted and its failure to the draw.
void collectLane(DrawScratch* d, DrawLane& lane) {
  d->s.fragments += lane.fragments;
  d->s.samples += lane.samples;
  lane.fragments = lane.samples = 0;
  if (lane.failed) {
    drawFail(d, "%s", lane.why);
    lane.failed = false;
  }
}

// A fragment on the calling thread's lane (lines and points): what it
// counted and its failure go to the draw at once.
void shadeFragment(DrawScratch* d, uint32_t x, uint32_t y, float z, const float (*var)[4], float oneOverW,
                   bool front) {
  DrawLane& lane = *d->lanes[0];
  shadeFragmentIn(d, lane, x, y, z, var, oneOverW, front);
  collectLane(d, lane);
}

// The short road of a fragment (DrawState::fast): the depth test and write
// and the colour write of one host target.
inline void fastFragment(const DrawState& s, DrawLane& lane, uint32_t x, uint32_t y, float z, const uint8_t* colour) {
  const DrawSurface& ds = s.depth;
  if (ds.present && (s.depthTest || s.depthWrite)) {
    uint8_t* p = ds.host + pixelOffset(ds, x, y);
    const float zc = z > 0 ? (z < 1 ? z : 1) : 0;  // not a number: 0
    if (s.depthEncoding == 1) {
      uint16_t old;
      std::memcpy(&old, p, 2);
      const uint16_t v = static_cast<uint16_t>(zc * 65535.0f + 0.5f);
      if (s.depthTest && !compare<uint32_t>(s.depthFunc, v, old)) return;
      if (s.depthWrite) std::memcpy(p, &v, 2);
    } else {
      uint32_t old;
      std::memcpy(&old, p, 4);
      const uint32_t v = toUnorm24(zc);
      if (s.depthTest && !compare<uint32_t>(s.depthFunc, v, old & 0xFFFFFF)) return;
      if (s.depthWrite) {
        const uint32_t n = (old & 0xFF000000u) | v;
        std::memcpy(p, &n, 4);
      }
    }
  }
  lane.samples++;
  const DrawSurface& ts = s.target[0];
  copyPixel(ts.host + pixelOffset(ts, x, y), colour, ts.bytesPerPixel);
  lane.fragments++;
}

// fastFragment on the first n pixels of the lane's group, each of four
// colour bytes: the surfaces and the tests read once for a 24-bit depth,
// the depth words of all places formed at once, and the addresses of a
// group that is a run of one row (as grouped rows make them) stepped
// along the row from its part.
void fastFragments(const DrawState& s, DrawLane& lane, const uint8_t (*colour)[4], uint32_t n) {
  const DrawSurface& ds = s.depth;
  const DrawSurface& ts = s.target[0];
  bool run = true;
  for (uint32_t l = 1; l < n; l++) run &= lane.groupY[l] == lane.groupY[0] && lane.groupX[l] == lane.groupX[0] + l;
  if (run && n && !(ds.present && (s.depthTest || s.depthWrite)) && ts.bytesPerPixel == 4) {
    // No depth used: every pixel of the row's run is stored, at its row's
    // part plus its column's.
    const uint32_t y = lane.groupY[0], x0 = lane.groupX[0];
    if (!ts.tile) {
      uint8_t* row = ts.host + uint64_t{y} * ts.pitchBytes;
      for (uint32_t l = 0; l < n; l++) std::memcpy(row + uint64_t{x0 + l} * 4u, colour[l], 4);
    } else {
      const uint32_t ty = y + ts.originY, tw = ts.tile->widthLog2;
      uint8_t* row = ts.host + uint64_t{ty >> ts.tile->heightLog2} * ts.pitchTiles * 16384u;
      const uint32_t rowBits = ts.scatter.y[ty & ((1u << ts.tile->heightLog2) - 1)];
      for (uint32_t l = 0; l < n; l++) {
        const uint32_t x = x0 + l + ts.originX;
        std::memcpy(row + uint64_t{x >> tw} * 16384u + (ts.scatter.x[x & ((1u << tw) - 1)] | rowBits), colour[l], 4);
      }
    }
    lane.samples += n;
    lane.fragments += n;
    return;
  }
  if (!ds.present || !(s.depthTest || s.depthWrite) || s.depthEncoding == 1 || ts.bytesPerPixel != 4) {
    for (uint32_t l = 0; l < n; l++) fastFragment(s, lane, lane.groupX[l], lane.groupY[l], lane.groupZ[l], colour[l]);
    return;
  }
  const bool test = s.depthTest, write = s.depthWrite;
  const uint32_t func = s.depthFunc;
  // toUnorm24 of each place's depth held to [0, 1] (not a number: 0).
  alignas(64) uint32_t depth[kShaderGroupLanes];
  for (uint32_t q = 0; q < kQuarters; q++) {
    const Float4 zc = unitLanes(floatsAt(lane.groupZ + 4 * q));
    Float2 lo, hi;
    std::memcpy(&lo, &zc, 8);
    std::memcpy(&hi, reinterpret_cast<const char*>(&zc) + 8, 8);
    const Int2 a = __builtin_convertvector(__builtin_convertvector(lo, Double2) * 16777215.0 + 0.5, Int2);
    const Int2 b = __builtin_convertvector(__builtin_convertvector(hi, Double2) * 16777215.0 + 0.5, Int2);
    std::memcpy(depth + 4 * q, &a, 8);
    std::memcpy(depth + 4 * q + 2, &b, 8);
  }
  // The 24-bit depth test of value v against the word at p (its stencil
  // byte kept), and the write when it passes.
  const auto depthPasses = [test, write, func](uint8_t* p, uint32_t v) {
    uint32_t old;
    std::memcpy(&old, p, 4);
    if (test && !compare<uint32_t>(func, v, old & 0xFFFFFF)) return false;
    if (write) {
      const uint32_t w = (old & 0xFF000000u) | v;
      std::memcpy(p, &w, 4);
    }
    return true;
  };
  uint64_t passed = 0;
  if (run) {
    // One row: each surface's address is its row's part plus its column's.
    const uint32_t y = lane.groupY[0], x0 = lane.groupX[0];
    struct Row {
      uint8_t* at;
      const DrawSurface* s;
      uint32_t rowBits;
    } rows[2];
    const DrawSurface* surfaces[2] = {&ds, &ts};
    for (uint32_t i = 0; i < 2; i++) {
      const DrawSurface& u = *surfaces[i];
      rows[i].s = &u;
      if (!u.tile) {
        rows[i].at = u.host + uint64_t{y} * u.pitchBytes;
        rows[i].rowBits = 0;
      } else {
        const uint32_t ty = y + u.originY;
        rows[i].at = u.host + uint64_t{ty >> u.tile->heightLog2} * u.pitchTiles * 16384u;
        rows[i].rowBits = u.scatter.y[ty & ((1u << u.tile->heightLog2) - 1)];
      }
    }
    const auto column = [](const Row& r, uint32_t x) -> uint8_t* {
      const DrawSurface& u = *r.s;
      if (!u.tile) return r.at + uint64_t{x} * u.bytesPerPixel;
      x += u.originX;
      return r.at + uint64_t{x >> u.tile->widthLog2} * 16384u +
             (u.scatter.x[x & ((1u << u.tile->widthLog2) - 1)] | r.rowBits);
    };
    for (uint32_t l = 0; l < n; l++)
      if (depthPasses(column(rows[0], x0 + l), depth[l])) {
        passed++;
        std::memcpy(column(rows[1], x0 + l), colour[l], 4);
      }
  } else {
    for (uint32_t l = 0; l < n; l++) {
      const uint32_t x = lane.groupX[l], y = lane.groupY[l];
      if (depthPasses(ds.host + pixelOffset(ds, x, y), depth[l])) {
        passed++;
        std::memcpy(ts.host + pixelOffset(ts, x, y), colour[l], 4);
      }
    }
  }
  lane.samples += passed;
  lane.fragments += passed;
}

// The copy road's fragment (DrawState::copy): the inputs and the one fetch
// as the long road loads them; the fetched register is the colour, and a
// program that only ends changes nothing of it.
void copyFragment(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*var)[4],
                  float oneOverW, bool front) {
  const DrawState& s = d->s;
  loadPixelInputs(d, lane, x, y, z, var, oneOverW, front);
  if (lane.failed) return;
  const uint32_t* texel = lane.inv.general + 4 * s.targetRegister[0];
  const float colour[4] = {shaderBitsToFloat(texel[0]), shaderBitsToFloat(texel[1]), shaderBitsToFloat(texel[2]),
                           shaderBitsToFloat(texel[3])};
  uint8_t packed[16] = {};
  pack(*s.target[0].format, colour, packed);
  fastFragment(s, lane, x, y, z, packed);
}

// Where the copy road's fetch takes its u and v: component `component` of
// pixel input `input`, times the interpolated 1 / w for a premultiplied
// input, as loadPixelInputs fills the registers the fetch reads.
struct CopyCoordinates {
  uint32_t input[2], component[2];
  bool premultiplied[2];
};

// The inputs behind the fetch's first two coordinate words; false when a
// word holds the window position, the face, 1 / w or no input at all.
bool copyCoordinates(const DrawState& s, CopyCoordinates* out) {
  for (uint32_t k = 0; k < 2; k++) {
    const uint32_t word = s.fetchComponent[0][k];
    const auto holds = [word](uint32_t reg) { return word >= 4 * reg && word < 4 * reg + 4; };
    if (s.linked && s.divisorRegister != kDrawNoDivisor && holds(s.divisorRegister)) return false;
    bool found = false;
    for (uint32_t r = 0; r < s.pixelInputs; r++) {
      if (s.windowInputs >> r & 1) {
        if (holds(s.inputRegister[r])) return false;
        continue;
      }
      const uint32_t at = s.linked ? s.inputRegister[r] : r;
      if (!holds(at)) continue;
      const uint32_t c = word - 4 * at;
      // The last input loaded into the register decides.
      found = !(s.faceInputs >> r & 1) && !(s.divisorComponents[r] >> c & 1);
      out->input[k] = r;
      out->component[k] = c;
      out->premultiplied[k] = (s.premultiplied >> r & 1) != 0;
    }
    if (!found) return false;
  }
  return true;
}

// The packed colour of the texel bytes a lane's point copy read last.
struct PointCopyMemo {
  bool valid = false;
  uint8_t raw[16] = {};
  uint8_t packed[16] = {};
};

// The copy road's fragment by a point sample prepared for the triangle:
// the same coordinates, texel and colour as copyFragment without loading
// the registers or decoding the sample again (nor the texel, when its
// bytes are those of the texel before); false (nothing done) where the
// prepared sample declines the coordinate.
inline bool pointCopyFragment(const DrawState& s, DrawLane& lane, const ShaderPointSample& point,
                              const CopyCoordinates& at, PointCopyMemo& memo, uint32_t x, uint32_t y, float z,
                              const float (*var)[4], float oneOverW) {
  const float u = var[at.input[0]][at.component[0]] * (at.premultiplied[0] ? oneOverW : 1.0f);
  const float v = var[at.input[1]][at.component[1]] * (at.premultiplied[1] ? oneOverW : 1.0f);
  uint8_t raw[16];
  if (point.wholeTexels) {
    if (!shaderPointSampleBytes(point, u, v, raw)) return false;
    if (!memo.valid || std::memcmp(raw, memo.raw, sizeof(raw)) != 0) {
      float colour[4];
      shaderPointSampleDecode(point, raw, colour);
      pack(*s.target[0].format, colour, memo.packed);
      std::memcpy(memo.raw, raw, sizeof(raw));
      memo.valid = true;
    }
    fastFragment(s, lane, x, y, z, memo.packed);
    return true;
  }
  float colour[4];
  if (!shaderPointSampleAt(point, u, v, colour)) return false;
  uint8_t packed[16] = {};
  pack(*s.target[0].format, colour, packed);
  fastFragment(s, lane, x, y, z, packed);
  return true;
}

// Integer division rounding down and up, by a positive divisor.
inline int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); }
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Fixed point with 8 fraction bits.
constexpr int32_t kSub = 256;
// The guard band: window coordinates are held to this many pixels either
// side of the origin, so that no fixed-point product overflows and no
// pixel loop runs far outside the scissor; a primitive with a coordinate
// that is not finite (a vertex at w = 0, a program that made no number)
// is not drawn.
constexpr float kGuardBand = 1 << 20;
float guarded(float v) { return std::clamp(v, -kGuardBand, kGuardBand); }
bool finiteXY(const DrawVertex* v) { return std::isfinite(v->win[0]) && std::isfinite(v->win[1]); }
int64_t fixed(float v) { return static_cast<int64_t>(std::floor(guarded(v) * kSub + 0.5f)); }
// The pixels [first, last] of a span that lie in the scissor's [lo, hi];
// false when none do. The span's ends may be any finite size.
bool clipSpan(double first, double last, int32_t lo, int32_t hi, int32_t* from, int32_t* to) {
  first = std::max(first, static_cast<double>(lo));
  last = std::min(last, static_cast<double>(hi));
  if (!(first <= last)) return false;
  *from = static_cast<int32_t>(first);
  *to = static_cast<int32_t>(last);
  return true;
}

}  // namespace

const PixelFormat* drawPixelFormat(uint32_t code) {
  const PixelFormat* f = findFormat(code);
  return f && f->code != 6 && f->code != 16 && f->code != 34 && f->code != 54 ? f : nullptr;
}

const PixelFormat* drawElementFormat(uint32_t code) {
  for (uint16_t c : kElementCodes)
    if (c == code) return findFormat(code);
  for (const PixelFormat& f : kIntegerElements)
    if (f.code == code) return &f;
  return nullptr;
}

void drawElementWords(const PixelFormat& f, const uint8_t* raw, uint32_t out[4]) {
  if (f.kind != kPixUint && f.kind != kPixSint) {
    float v[4];
    drawUnpack(f, raw, v);
    for (uint32_t c = 0; c < 4; c++) out[c] = shaderFloatToBits(v[c]);
    return;
  }
  widenIntegerWords(raw, f.bits / 8 / f.channels, f.channels, f.kind == kPixSint, out);
}

void drawUnpack(const PixelFormat& f, const uint8_t* raw, float out[4]) {
  if (f.kind == kPixUnorm8 && f.channels == 4 && !f.srgb) {
    // Four 8-bit channels, the commonest target (raw may be out's bytes).
    float o[4];
    unpackUnorm8x4(f, raw, o);
    std::memcpy(out, o, sizeof(o));
    return;
  }
  float c[4] = {0, 0, 0, 1};
  switch (f.kind) {
    case kPixUnorm8:
      for (uint32_t i = 0; i < f.channels; i++) c[i] = raw[i] / 255.0f;
      break;
    case kPixUnorm16:
      for (uint32_t i = 0; i < f.channels; i++) c[i] = static_cast<float>(raw[2 * i] | raw[2 * i + 1] << 8) / 65535.0f;
      break;
    case kPixFloat32:
      std::memcpy(c, raw, 4 * f.channels);
      break;
    case kPixHalf:
      for (uint32_t i = 0; i < f.channels; i++) c[i] = halfToFloat(static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8));
      break;
    case kPixUnorm1010102: {
      uint32_t v;
      std::memcpy(&v, raw, 4);
      for (uint32_t i = 0; i < 3; i++) c[i] = ((v >> (10 * i)) & 1023) / 1023.0f;
      c[3] = (v >> 30) / 3.0f;
      break;
    }
    default: {
      const uint32_t v = raw[0] | raw[1] << 8;
      c[0] = (v >> 11) / 31.0f;
      c[1] = ((v >> 5) & 63) / 63.0f;
      c[2] = (v & 31) / 31.0f;
      break;
    }
  }
  float o[4] = {0, 0, 0, 1};
  for (uint32_t i = 0; i < 4; i++)
    if (i < f.channels || f.kind == kPixUnorm565) o[f.swizzle[i]] = c[i];
  if (f.kind == kPixUnorm565) o[3] = 1;
  if (f.srgb)
    for (uint32_t i = 0; i < 3; i++) o[i] = srgbToLinear(o[i]);
  if (f.opaque) o[3] = 1;
  std::memcpy(out, o, sizeof(o));
}

// The clear word 7:5 over the 16 KB of one tile in memory order (a tile
// whose bytes hold its pixels and nothing else): 16-bit surfaces take its
// low half, the 24-bit encoding keeps each pixel's stencil byte.
static void fillClearedDepthTile(uint8_t* tile, uint32_t bytesPerPixel, uint32_t encoding, uint32_t clearWord) {
  if (bytesPerPixel == 2) {
    const uint16_t v = static_cast<uint16_t>(clearWord);
    for (uint32_t k = 0; k < 16384u; k += 2) std::memcpy(tile + k, &v, 2);
    return;
  }
  if (encoding == 2) {
    for (uint32_t k = 0; k < 16384u; k += 4) {
      uint32_t old;
      std::memcpy(&old, tile + k, 4);
      const uint32_t v = (old & 0xFF000000u) | (clearWord & 0xFFFFFF);
      std::memcpy(tile + k, &v, 4);
    }
    return;
  }
  for (uint32_t k = 0; k < 16384u; k += 4) std::memcpy(tile + k, &clearWord, 4);
}

// The cleared tiles of the depth target under the draw's pixel bounds take
// the clear word 7:5 (24-bit encoding: below the stored stencil byte) and turn
// real, when the draw runs with depth auto-clear on (7:4 bit 4) over the
// surface the last depth clear marked. A tile in local memory is written
// whole in memory order, any other pixel by pixel.
void revealClearedDepth(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  DrawState& s = d->s;
  const DrawSurface& ds = s.depth;
  if (!e->depthClearPending || !ds.present || !ds.tile || !(reg(e, 7, 4) & 0x10)) return;
  if (ds.base != e->depthClearBase || ds.pitchTiles != e->depthClearPitchTiles) return;
  const uint32_t tw = ds.tile->widthLog2, th = ds.tile->heightLog2;
  const uint32_t clearWord = reg(e, 7, 5);
  const uint32_t tx0 = static_cast<uint32_t>(s.x0) >> tw, tx1 = static_cast<uint32_t>(s.x1) >> tw;
  const uint32_t ty0 = static_cast<uint32_t>(s.y0) >> th, ty1 = static_cast<uint32_t>(s.y1) >> th;
  const bool wholeTiles = ds.host && ds.originX == 0 && ds.originY == 0 &&
                          (uint64_t{ds.bytesPerPixel} << (tw + th)) == 16384u;
  const size_t needed = (size_t{ty1} + 1) * ds.pitchTiles;
  if (e->depthTileReal.size() < needed) e->depthTileReal.resize(needed, 0);
  for (uint32_t ty = ty0; ty <= ty1 && !d->failed; ty++) {
    for (uint32_t tx = tx0; tx <= tx1 && tx < ds.pitchTiles && !d->failed; tx++) {
      const size_t at = size_t{ty} * ds.pitchTiles + tx;
      if (e->depthTileReal[at]) continue;
      e->depthTileReal[at] = 1;
      if (wholeTiles) {
        fillClearedDepthTile(ds.host + at * 16384u, ds.bytesPerPixel, s.depthEncoding, clearWord);
        continue;
      }
      for (uint32_t y = ty << th; y < (ty + 1) << th; y++) {
        for (uint32_t x = tx << tw; x < (tx + 1) << tw; x++) {
          uint8_t raw[16] = {};
          uint32_t v = clearWord;
          if (s.depthEncoding == 2) {
            if (!readPixel(d, ds, x, y, raw)) {
              drawFail(d, "depth target unreadable at 0x%llx", static_cast<unsigned long long>(ds.base + pixelOffset(ds, x, y)));
              return;
            }
            uint32_t old = 0;
            std::memcpy(&old, raw, 4);
            v = (old & 0xFF000000u) | (clearWord & 0xFFFFFF);
          }
          std::memcpy(raw, &v, 4);
          if (!writePixel(d, ds, x, y, raw)) {
            drawFail(d, "depth target unwritable at 0x%llx", static_cast<unsigned long long>(ds.base + pixelOffset(ds, x, y)));
            return;
          }
        }
      }
    }
  }
}

// The cleared tiles of the stencil target under the draw's pixel bounds
// take the clear byte 7:4 bits 8-15 and turn real, when the draw runs with
// stencil auto-clear on (7:4 bit 5) over the surface the last stencil clear
// marked.
void revealClearedStencil(DrawScratch* d) {
  AdapterEngine* e = d->engine;
  DrawState& s = d->s;
  const DrawSurface& st = s.stencil;
  if (!e->stencilClearPending || !st.present || !st.tile || !(reg(e, 7, 4) & 0x20)) return;
  if (st.base != e->stencilClearBase || st.pitchTiles != e->stencilClearPitchTiles) return;
  const uint32_t tw = st.tile->widthLog2, th = st.tile->heightLog2;
  const uint8_t clearByte[16] = {static_cast<uint8_t>((reg(e, 7, 4) >> 8) & 0xFF)};
  const uint32_t tx0 = static_cast<uint32_t>(s.x0) >> tw, tx1 = static_cast<uint32_t>(s.x1) >> tw;
  const uint32_t ty0 = static_cast<uint32_t>(s.y0) >> th, ty1 = static_cast<uint32_t>(s.y1) >> th;
  const bool wholeTiles = st.host && st.originX == 0 && st.originY == 0 && (uint64_t{1} << (tw + th)) == 16384u;
  const size_t needed = (size_t{ty1} + 1) * st.pitchTiles;
  if (e->stencilTileReal.size() < needed) e->stencilTileReal.resize(needed, 0);
  for (uint32_t ty = ty0; ty <= ty1 && !d->failed; ty++) {
    for (uint32_t tx = tx0; tx <= tx1 && tx < st.pitchTiles && !d->failed; tx++) {
      const size_t at = size_t{ty} * st.pitchTiles + tx;
      if (e->stencilTileReal[at]) continue;
      e->stencilTileReal[at] = 1;
      if (wholeTiles) {
        std::memset(st.host + at * 16384u, clearByte[0], 16384u);
        continue;
      }
      for (uint32_t y = ty << th; y < (ty + 1) << th; y++)
        for (uint32_t x = tx << tw; x < (tx + 1) << tw; x++)
          if (!writePixel(d, st, x, y, clearByte)) {
            drawFail(d, "stencil target unwritable at 0x%llx", static_cast<unsigned long long>(st.base + pixelOffset(st, x, y)));
            return;
          }
    }
  }
}

// Whether the draw's triangles shade their pixels in groups
// (DrawScratch::grouped), with the pixel program prepared for that.
bool prepareGroup(DrawScratch* d) {
  const DrawState& s = d->s;
  ShaderGroupProgram& g = d->pixelGroup;
  if (!s.pixelProgram || s.copy || s.fetches || d->quadDerivatives || d->quadLanes) return false;
  if (!shaderPrepareGroup(d->pixelProgram, &g) || g.steps > d->pixelInv.stepLimit) return false;
  bool loaded[kShaderRegisterWords] = {};
  markLoadedWords(s, loaded);
  // A word read before the program writes it carries from pixel to pixel
  // unless the inputs load it: such a program runs pixel by pixel.
  for (uint32_t k = 0; k < g.slots; k++)
    if (g.slotRead[k] && !loaded[g.slotWord[k]]) return false;
  for (uint32_t w = 0; w < kShaderRegisterWords; w++)
    if (loaded[w] && shaderGroupSlot(&g, w) == kShaderGroupSlots) return false;
  // The slots' loads, as loadPixelInputs writes the registers.
  d->groupLoads = 0;
  const auto load = [d, &g](uint32_t word, uint8_t kind, uint32_t input, uint32_t component) {
    DrawScratch::GroupLoad& e = d->groupLoad[d->groupLoads++];
    e.slot = static_cast<uint16_t>(g.slotOf[word & (kShaderRegisterWords - 1)] - 1);
    e.kind = kind;
    e.input = static_cast<uint8_t>(input);
    e.component = static_cast<uint8_t>(component);
    e.unit = 1.0f;
  };
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    if (s.windowInputs >> r & 1) continue;
    const uint32_t at = s.linked ? s.inputRegister[r] : r;
    const bool face = (s.faceInputs >> r & 1) != 0, byW = (s.premultiplied >> r & 1) != 0;
    for (uint32_t c = 0; c < 4; c++)
      load(4 * at + c,
           face                                 ? DrawScratch::kLoadFace
           : (s.divisorComponents[r] >> c & 1) ? DrawScratch::kLoadOneOverW
           : byW                                ? DrawScratch::kLoadInputByW
                                                : DrawScratch::kLoadInput,
           r, c);
  }
  for (uint32_t r = 0; r < s.pixelInputs; r++)
    if (s.windowInputs >> r & 1)
      for (uint32_t c = 0; c < 4; c++) load(4 * s.inputRegister[r] + c, DrawScratch::kLoadWindow, r, c);
  if (s.linked && s.divisorRegister != kDrawNoDivisor)
    for (uint32_t c = 0; c < 4; c++) load(4 * s.divisorRegister + c, DrawScratch::kLoadOneOverW, 0, c);
  d->groupKeptSlots = 0;
  for (uint32_t k = 0; k < g.slots; k++)
    if (!loaded[g.slotWord[k]]) d->groupKept[d->groupKeptSlots++] = static_cast<uint16_t>(k);
  return true;
}

bool drawDecodeOutput(DrawScratch* d, bool forClear) {
  AdapterEngine* e = d->engine;
  DrawState& s = d->s;
  d->grouped = false;
  if (s.x1 < s.x0 || s.y1 < s.y0) return true;  // nothing to cover
  // Colour targets 0-7: base (22:31+t), width word (22:39+t), format word
  // (22:105+t: bit 0 enable, bits 1-8 format, bits 10-13 write mask, bit 16
  // blend), back-end control (22:41+t: bits 10-13 write mask, bit 14 logic
  // op), placement (22:113+t, bit 29 linear, bits 15-28 the place of a
  // packed level).
  for (uint32_t t = 0; t < kDrawTargets; t++) {
    const uint32_t word = reg(e, 22, 105 + t);
    DrawSurface& ts = s.target[t];
    if (!(word & 1)) continue;
    ts.format = drawPixelFormat((word >> 1) & 0xFF);
    if (!ts.format) {
      drawFail(d, "colour target %u: format %u not modelled", t, (word >> 1) & 0xFF);
      return false;
    }
    ts.present = true;
    ts.base = reg(e, 22, 31 + t) & ~0x3Fu;
    ts.bytesPerPixel = ts.format->bits / 8;
    const uint32_t width = reg(e, 22, 39 + t) & 0x1FFF;
    if ((reg(e, 22, 113 + t) >> 29) & 1) {
      ts.pitchBytes = width * 64;
    } else {
      setTile(&ts, ts.format->bits);
      const uint32_t tw = 1u << ts.tile->widthLog2;
      ts.pitchTiles = (width + tw - 1) / tw;
      ts.originX = (reg(e, 22, 113 + t) >> 15) & 0x7F;
      ts.originY = (reg(e, 22, 113 + t) >> 22) & 0x7F;
    }
    // A draw writes a channel when both the format word's mask and the
    // back end's mask (22:41 + t bits 10-13) let it through; a clear trigger
    // writes through the format word's mask alone.
    const uint32_t control = reg(e, 22, 41 + t);
    ts.writeMask = (word >> 10) & (forClear ? 0xF : control >> 10) & 0xF;
    ts.blend = (word >> 16) & 1;
    ts.logicOp = (control >> 14) & 1;
    ts.blendWord = t == 0 ? reg(e, 22, 2) : reg(e, 22, 134 + t);
    if (ts.blend && !ts.logicOp && !forClear) {
      const uint32_t w = ts.blendWord;
      const uint32_t codes[4] = {w & 31, (w >> 5) & 31, (w >> 13) & 31, (w >> 18) & 31};
      for (uint32_t code : codes)
        if (!factorKnown(code)) {
          drawFail(d, "colour target %u: blend factor code %u not modelled", t, code);
          return false;
        }
      if (((w >> 10) & 7) > 4 || ((w >> 23) & 7) > 4) {
        drawFail(d, "colour target %u: blend equation not modelled", t);
        return false;
      }
    }
    placeSurface(d, &ts, static_cast<uint32_t>(s.x1), static_cast<uint32_t>(s.y1));
    s.targetCount = t + 1;
  }
  // Blend colour: alpha, red, green, blue.
  s.blendColour[3] = shaderBitsToFloat(reg(e, 22, 3));
  for (uint32_t c = 0; c < 3; c++) s.blendColour[c] = shaderBitsToFloat(reg(e, 22, 4 + c));
  const uint32_t alpha = reg(e, 22, 1);
  s.alphaTest = (alpha >> 6) & 1;
  s.alphaFunc = (alpha >> 7) & 7;
  s.alphaRef = ((alpha >> 13) & 0xFF) / 255.0f;
  // Depth and stencil units: 6:0 bit 0 depth test, bits 1-3 function, bit
  // 4 depth write, bit 5 stencil test.
  const uint32_t unit = reg(e, 6, 0);
  s.depthTest = unit & 1;
  s.depthFunc = (unit >> 1) & 7;
  s.depthWrite = (unit >> 4) & 1;
  s.stencilTest = (unit >> 5) & 1;
  const uint32_t refs = reg(e, 7, 1);
  s.stencilRef[0] = (refs >> 1) & 0xFF;
  s.stencilRef[1] = (refs >> 9) & 0xFF;
  s.stencilWord[0] = reg(e, 7, 2);
  s.stencilWord[1] = reg(e, 7, 3);
  const uint32_t depthControl = reg(e, 7, 10);
  if (depthControl & 1) {
    DrawSurface& ds = s.depth;
    s.depthEncoding = reg(e, 7, 6) & 3;
    if (s.depthEncoding == 3) {
      drawFail(d, "depth encoding 3 not modelled");
      return false;
    }
    ds.present = true;
    ds.base = uint64_t{reg(e, 7, 11) & 0x3FFFF} << 14;
    ds.bytesPerPixel = s.depthEncoding == 1 ? 2 : 4;
    ds.pitchTiles = (depthControl >> 1) & 0x7F;
    setTile(&ds, ds.bytesPerPixel * 8);
    placeSurface(d, &ds, static_cast<uint32_t>(s.x1), static_cast<uint32_t>(s.y1));
  }
  const uint32_t stencilControl = reg(e, 7, 8);
  if (stencilControl & 1) {
    DrawSurface& st = s.stencil;
    st.present = true;
    st.base = uint64_t{reg(e, 7, 7) & 0x3FFFF} << 14;
    st.bytesPerPixel = 1;
    st.pitchTiles = (stencilControl >> 1) & 0x3F;
    setTile(&st, 8);
    placeSurface(d, &st, static_cast<uint32_t>(s.x1), static_cast<uint32_t>(s.y1));
  } else {
    s.stencilPacked = s.depth.present && s.depthEncoding == 2;
  }
  revealClearedDepth(d);
  revealClearedStencil(d);
  if (d->failed) return false;
  const DrawSurface& t0 = s.target[0];
  // The short road's tests and writes: one host target written whole, the
  // depth test at most (a stencil surface the test leaves alone is not
  // touched).
  const bool shortMerge = s.targetCount == 1 && t0.present && t0.host && !t0.blend && !t0.logicOp &&
                          t0.writeMask == 0xF && !s.alphaTest && !s.stencilTest &&
                          (!s.depth.present || (s.depth.host && s.depthEncoding != 0));
  s.fast = shortMerge && !s.pixelProgram && !s.stencil.present;
  const ShaderProgram& pp = d->pixelProgram;
  s.copy = s.targetCount == 1 && t0.present && t0.host && !t0.blend && !t0.logicOp && t0.writeMask == 0xF &&
           s.pixelProgram && pp.count >= 1 && pp.code[0].exec == kExecJump && pp.code[0].branch == 0 &&
           !d->quadDerivatives && s.fetches == 1 && s.fetchInterpolated[0] &&
           s.fetchRegister[0] == s.targetRegister[0] && !s.alphaTest && !s.stencilTest && !s.stencil.present &&
           (!s.depth.present || (s.depth.host && s.depthEncoding != 0));
  d->grouped = !forClear && prepareGroup(d);
  d->groupShort = d->grouped && shortMerge;
  return true;
}

namespace {

// A triangle set up for its rows: the vertices in counter-clockwise order,
// the edge functions and the fill rule's bias, the pixel bounds, the depth
// offset and what the rows need of the shading.
struct TriangleSetup {
  const DrawVertex* v[3];
  int64_t X[3], Y[3];
  int64_t A[3], B[3], bias[3];
  int64_t px0, px1, py0, py1;
  float z[3], w[3];
  float offset;
  float invArea;
  bool front;
  uint32_t nv;
  uint32_t flatInputs;
  uint32_t linearInputs;
  bool interpolated;
  const DrawVertex* provoking;
  bool constant;       // the short road's colour does not vary
  uint8_t packed[16];  // that colour, packed once
};

// The inputs 0 to n - 1 of a pixel with barycentric weights b0, b1 (and
// 1 - b0 - b1; the flat ones hold the provoking vertex's values already):
// linear in window space or perspective-correct, each as planeAt forms it.
void interpolateInputs(const TriangleSetup& t, uint32_t n, float b0, float b1, float (*var)[4]) {
  const DrawVertex* const* v = t.v;
  const float* w = t.w;
  const float inv = 1.0f / planeAt(b0, b1, w[0], w[1], w[2]);
  const float q0 = b0 * w[0] * inv, q1 = b1 * w[1] * inv;
  for (uint32_t r = 0; r < n; r++) {
    if (t.flatInputs >> r & 1) continue;
    const bool linear = (t.linearInputs >> r & 1) != 0;
    for (uint32_t c = 0; c < 4; c++)
      var[r][c] = planeAt(linear ? b0 : q0, linear ? b1 : q1, v[0]->var[r][c], v[1]->var[r][c], v[2]->var[r][c]);
  }
}

// The copy road's point samples along one row, the texels read from local
// memory: per pixel the weights, the fetch's two coordinates (the same
// products interpolateInputs forms) and the texel's address, and the
// target's address from the row's part; a pixel whose texel the prepared
// sample declines takes copyFragment with every input. E: the edge
// functions at pixel `from`.
struct PointCopyRow {
  const ShaderPointSample* point;
  const ShaderPointTexels* texels;
  const CopyCoordinates* at;
  PointCopyMemo* memo;
};

void pointCopyRow(DrawScratch* d, DrawLane& lane, const TriangleSetup& t, const PointCopyRow& row, int64_t py,
                  int64_t from, int64_t to, const int64_t E0[3], float (*var)[4]) {
  const DrawState& s = d->s;
  const ShaderPointSample& point = *row.point;
  const ShaderPointTexels& tx = *row.texels;
  const CopyCoordinates& at = *row.at;
  PointCopyMemo& memo = *row.memo;
  const DrawVertex* const* v = t.v;
  const float* w = t.w;
  const DrawSurface& ts = s.target[0];
  const uint32_t n = ts.bytesPerPixel, bytes = tx.bytes;
  const bool depthUsed = s.depth.present && (s.depthTest || s.depthWrite);
  // The row's part of the target's addresses.
  const uint32_t y = static_cast<uint32_t>(py);
  uint64_t rowAt;
  uint32_t tileW = 0, tileMask = 0;
  if (ts.tile) {
    const uint32_t ty = y + ts.originY;
    tileW = ts.tile->widthLog2;
    tileMask = (1u << tileW) - 1;
    rowAt = uint64_t{ty >> ts.tile->heightLog2} * ts.pitchTiles * 16384u +
            ts.scatter.y[ty & ((1u << ts.tile->heightLog2) - 1)];
  } else {
    rowAt = uint64_t{y} * ts.pitchBytes;
  }
  // Each coordinate: the vertices' values of its component, flat or linear.
  float value[2][3];
  bool flat[2], linear[2];
  for (uint32_t k = 0; k < 2; k++) {
    const uint32_t r = at.input[k], c = at.component[k];
    flat[k] = !t.interpolated || (t.flatInputs >> r & 1);
    linear[k] = (t.linearInputs >> r & 1) != 0;
    for (uint32_t i = 0; i < 3; i++) value[k][i] = flat[k] ? t.provoking->var[r][c] : v[i]->var[r][c];
  }
  const uint32_t texTileW = tx.tile ? tx.tile->widthLog2 : 0, texTileH = tx.tile ? tx.tile->heightLog2 : 0;
  const int32_t levelW = static_cast<int32_t>(point.level->width), levelH = static_cast<int32_t>(point.level->height);
  uint64_t memoLo, memoHi;
  std::memcpy(&memoLo, memo.raw, 8);
  std::memcpy(&memoHi, memo.raw + 8, 8);
  uint64_t written = 0;
  int64_t E[3] = {E0[0], E0[1], E0[2]};
  for (int64_t px = from; px <= to; px++, E[0] += t.A[0] * kSub, E[1] += t.A[1] * kSub, E[2] += t.A[2] * kSub) {
    if (E[0] + t.bias[0] < 0 || E[1] + t.bias[1] < 0 || E[2] + t.bias[2] < 0) continue;
    const float b0 = static_cast<float>(E[0]) * t.invArea, b1 = static_cast<float>(E[1]) * t.invArea,
                b2 = 1.0f - b0 - b1;
    const float oneOverW = planeAt(b0, b1, w[0], w[1], w[2]);
    const float inv = 1.0f / oneOverW;
    float uv[2];
    for (uint32_t k = 0; k < 2; k++) {
      const float* q = value[k];
      const float c = flat[k]     ? q[0]
                      : linear[k] ? planeAt(b0, b1, q[0], q[1], q[2])
                                  : planeAt(b0 * w[0] * inv, b1 * w[1] * inv, q[0], q[1], q[2]);
      uv[k] = c * (at.premultiplied[k] ? oneOverW : 1.0f);
    }
    // The point filter's texel (pointTexel's steps).
    float u = uv[0], vv = uv[1];
    if (point.clampU) u = u < 0 ? 0 : u > 1 ? 1 : u;
    if (point.clampV) vv = vv < 0 ? 0 : vv > 1 ? 1 : vv;
    const float fx = u * point.width, fy = vv * point.height;
    bool inside = fx >= 0 && fx < point.width && fy >= 0 && fy < point.height;
    int32_t xi = 0, yi = 0;
    if (inside) {
      // fx and fy are at least 0 here: truncation is their floor.
      xi = static_cast<int32_t>(fx) + point.offsetU;
      yi = static_cast<int32_t>(fy) + point.offsetV;
      if (point.clampU && xi >= levelW) xi = levelW - 1;
      if (point.clampV && yi >= levelH) yi = levelH - 1;
      inside = xi >= 0 && yi >= 0 && xi < levelW && yi < levelH;
    }
    if (!inside) {
      if (t.interpolated) interpolateInputs(t, t.nv, b0, b1, var);
      const float zf = b0 * t.z[0] + b1 * t.z[1] + b2 * t.z[2] + t.offset;
      copyFragment(d, lane, static_cast<uint32_t>(px), y, zf, var, oneOverW, t.front);
      if (lane.failed) break;
      continue;
    }
    const uint32_t ux = static_cast<uint32_t>(xi), uy = static_cast<uint32_t>(yi) + tx.firstRow;
    const uint8_t* texel =
        tx.base + (tx.tile ? (uint64_t{uy >> texTileH} * tx.pitch + (ux >> texTileW)) * 16384u +
                                 (tx.scatter->x[ux & ((1u << texTileW) - 1)] | tx.scatter->y[uy & ((1u << texTileH) - 1)])
                           : uint64_t{uy} * tx.pitch + uint64_t{ux} * bytes);
    // The texel's bytes as two words, zero past its size: the memo's
    // bytes read the same way.
    uint64_t lo = 0, hi = 0;
    switch (bytes) {
      case 1: std::memcpy(&lo, texel, 1); break;
      case 2: std::memcpy(&lo, texel, 2); break;
      case 4: std::memcpy(&lo, texel, 4); break;
      case 8: std::memcpy(&lo, texel, 8); break;
      default:
        std::memcpy(&lo, texel, 8);
        std::memcpy(&hi, texel + 8, 8);
        break;
    }
    if (!memo.valid || lo != memoLo || hi != memoHi) {
      uint8_t raw[16];
      std::memcpy(raw, &lo, 8);
      std::memcpy(raw + 8, &hi, 8);
      float colour[4];
      shaderPointSampleDecode(point, raw, colour);
      pack(*ts.format, colour, memo.packed);
      std::memcpy(memo.raw, raw, sizeof(raw));
      memo.valid = true;
      memoLo = lo;
      memoHi = hi;
    }
    if (depthUsed) {
      const float zf = b0 * t.z[0] + b1 * t.z[1] + b2 * t.z[2] + t.offset;
      fastFragment(s, lane, static_cast<uint32_t>(px), y, zf, memo.packed);
      continue;
    }
    const uint32_t x = static_cast<uint32_t>(px);
    uint8_t* p;
    if (ts.tile) {
      const uint32_t xt = x + ts.originX;
      p = ts.host + rowAt + uint64_t{xt >> tileW} * 16384u + ts.scatter.x[xt & tileMask];
    } else {
      p = ts.host + rowAt + uint64_t{x} * n;
    }
    switch (n) {
      case 1: std::memcpy(p, memo.packed, 1); break;
      case 2: std::memcpy(p, memo.packed, 2); break;
      case 4: std::memcpy(p, memo.packed, 4); break;
      case 8: std::memcpy(p, memo.packed, 8); break;
      default: std::memcpy(p, memo.packed, 16); break;
    }
    written++;
  }
  lane.samples += written;
  lane.fragments += written;
}

// The rows py0 + k (k counted in bands of kBandRows rows) of the bands
// band, band + bands, ... of the triangle, shaded on one lane.
constexpr int64_t kBandRows = 8;

// Whether the grouped program's words at a pixel of triangle t follow
// from the pixel's interpolated 1 / w alone: each register word it reads
// before writing, and each word of its colours, is one the inputs do not
// load or one loaded from an input that takes the provoking vertex's value
// (undivided, or premultiplied by that 1 / w, or the 1 / w itself), from
// the face or from the divisor register. Such a program runs again
// only where that 1 / w changes; while the three vertices' w are the same
// it changes seldom. The window position and interpolated inputs vary
// from pixel to pixel. The words are marked in the order loadPixelInputs
// writes them.
bool memoGroup(const DrawScratch* d, const TriangleSetup& t) {
  const DrawState& s = d->s;
  const ShaderGroupProgram& g = d->pixelGroup;
  enum : uint8_t { kVaries = 0, kSame, kByW };
  uint8_t word[kShaderRegisterWords];
  std::memset(word, kSame, sizeof(word));
  constexpr uint32_t mask = kShaderRegisterWords - 1;
  for (uint32_t r = 0; r < s.pixelInputs; r++) {
    if (s.windowInputs >> r & 1) continue;
    const uint32_t at = s.linked ? s.inputRegister[r] : r;
    const bool face = (s.faceInputs >> r & 1) != 0;
    const bool flat = (t.flatInputs >> r & 1) != 0;
    const bool byW = (s.premultiplied >> r & 1) != 0;
    for (uint32_t c = 0; c < 4; c++)
      word[(4 * at + c) & mask] = face                                    ? kSame
                                  : !flat                                 ? kVaries
                                  : byW || (s.divisorComponents[r] >> c & 1) ? kByW
                                                                          : kSame;
  }
  for (uint32_t r = 0; r < s.pixelInputs; r++)
    if (s.windowInputs >> r & 1)
      for (uint32_t c = 0; c < 4; c++) word[(4 * s.inputRegister[r] + c) & mask] = kVaries;
  if (s.linked && s.divisorRegister != kDrawNoDivisor)
    for (uint32_t c = 0; c < 4; c++) word[(4 * s.divisorRegister + c) & mask] = kByW;
  bool byW = false;
  for (uint32_t k = 0; k < g.slots; k++) {
    if (!g.slotRead[k]) continue;
    if (word[g.slotWord[k]] == kVaries) return false;
    byW |= word[g.slotWord[k]] == kByW;
  }
  const uint32_t outputs = s.targetCount ? s.targetCount : 1;
  for (uint32_t t = 0; t < outputs; t++)
    for (uint32_t c = 0; c < 4; c++) {
      const uint8_t kind = word[(4 * s.targetRegister[t] + c) & mask];
      if (kind == kVaries) return false;
      byW |= kind == kByW;
    }
  return !byW || (t.w[0] == t.w[1] && t.w[1] == t.w[2]);
}

// The grouped program on pixel (x, y) alone, its words left in the
// registers as flushGroup leaves them; false (the lane stopped at the
// pixel) when its run stops.
bool runGroupPixel(DrawScratch* d, DrawLane& lane, uint32_t x, uint32_t y, float z, const float (*var)[4],
                   float oneOverW, bool front) {
  loadPixelInputs(d, lane, x, y, z, var, oneOverW, front);
  const ShaderGroupProgram& g = d->pixelGroup;
  ShaderInvocation& inv = lane.inv;
  for (uint32_t j = 0; j < g.slots; j++) lane.groupValue[j][0] = inv.general[g.slotWord[j]];
  shaderResetPredicatesAfter(d->pixelProgram, &inv);
  inv.constants = d->pixelConstants;
  uint32_t stop = 1;
  const bool ran = shaderRunGroup(g, &inv, 1, lane.groupValue, &lane.fault, &stop);
  for (uint32_t k = 0; k < g.slots; k++) inv.general[g.slotWord[k]] = lane.groupValue[k][0];
  if (!ran) laneFail(lane, x, y, "%s", lane.fault.text);
  return ran;
}

// The covered pixels [from, to] of row py into the lane's group places,
// up to kShaderGroupLanes at a time, the group run whenever the places
// are full. Each pixel's slots take the words loadPixelInputs would leave
// in their registers (the draw has no fetch; a slot no input loads takes
// the register's word), from the weights, depth and inputs the pixel loop
// forms (the same operations in the same order), formed here for a run of
// places at once. E: the edge functions at pixel `from`; var: the flat
// inputs' values.
void groupRow(DrawScratch* d, DrawLane& lane, const TriangleSetup& t, int64_t py, int64_t from, int64_t to,
              const int64_t E[3], const float (*var)[4]) {
  const DrawState& s = d->s;
  constexpr uint32_t L = kShaderGroupLanes;
  const int64_t step0 = t.A[0] * kSub, step1 = t.A[1] * kSub;
  const float* z = t.z;
  const float* w = t.w;
  const DrawVertex* const* v = t.v;
  const float cy = static_cast<float>(static_cast<uint32_t>(py)) + 0.5f;
  const float windowY = s.scale[1] < 0 ? s.offset[1] - s.scale[1] - cy : cy;
  const uint16_t* slotWord = d->pixelGroup.slotWord;
  for (int64_t px = from; px <= to;) {
    const uint32_t k0 = lane.groupCount;
    const uint32_t m = static_cast<uint32_t>(std::min<int64_t>(L - k0, to - px + 1));
    alignas(64) float e0f[L], e1f[L];
    const int64_t e0 = E[0] + step0 * (px - from), e1 = E[1] + step1 * (px - from);
    for (uint32_t l = 0; l < L; l++) {
      e0f[l] = static_cast<float>(e0 + step0 * l);
      e1f[l] = static_cast<float>(e1 + step1 * l);
    }
    Float4 b0[kQuarters], b1[kQuarters], zf[kQuarters], q0[kQuarters], q1[kQuarters], ww[kQuarters];
    for (uint32_t q = 0; q < kQuarters; q++) {
      std::memcpy(&b0[q], e0f + 4 * q, sizeof(Float4));
      std::memcpy(&b1[q], e1f + 4 * q, sizeof(Float4));
      b0[q] *= t.invArea;
      b1[q] *= t.invArea;
      const Float4 b2 = 1.0f - b0[q] - b1[q];
      zf[q] = b0[q] * z[0] + b1[q] * z[1] + b2 * z[2] + t.offset;
      ww[q] = planeAt(b0[q], b1[q], w[0], w[1], w[2]);
      const Float4 inv = 1.0f / ww[q];
      q0[q] = b0[q] * w[0] * inv;
      q1[q] = b1[q] * w[1] * inv;
    }
    for (uint32_t i = 0; i < d->groupLoads; i++) {
      const DrawScratch::GroupLoad& e = d->groupLoad[i];
      const uint32_t r = e.input, c = e.component;
      alignas(64) Float4 value[kQuarters];
      switch (e.kind) {
        case DrawScratch::kLoadInput:
        case DrawScratch::kLoadInputByW: {
          const float v0 = v[0]->var[r][c], v1 = v[1]->var[r][c], v2 = v[2]->var[r][c];
          const bool byW = e.kind == DrawScratch::kLoadInputByW;
          if (t.flatInputs >> r & 1) {
            const float k = var[r][c];
            for (uint32_t q = 0; q < kQuarters; q++) value[q] = Float4{k, k, k, k};
          } else if (t.linearInputs >> r & 1) {
            for (uint32_t q = 0; q < kQuarters; q++) value[q] = planeAt(b0[q], b1[q], v0, v1, v2);
          } else {
            for (uint32_t q = 0; q < kQuarters; q++) value[q] = planeAt(q0[q], q1[q], v0, v1, v2);
          }
          if (byW) {
            for (uint32_t q = 0; q < kQuarters; q++) value[q] *= ww[q];
          } else {
            for (uint32_t q = 0; q < kQuarters; q++) value[q] *= e.unit;
          }
          break;
        }
        case DrawScratch::kLoadOneOverW:
          std::memcpy(value, ww, sizeof(value));
          break;
        case DrawScratch::kLoadFace: {
          const uint32_t bits = c == s.faceComponent && t.front ? 0xFFFFFFFFu : 0;
          for (uint32_t l = 0; l < m; l++) lane.groupValue[e.slot][k0 + l] = bits;
          continue;
        }
        default:
          if (c == 0) {
            float x[L];
            for (uint32_t l = 0; l < L; l++) x[l] = static_cast<float>(static_cast<uint32_t>(px + l)) + 0.5f;
            std::memcpy(value, x, sizeof(value));
          } else if (c == 1) {
            for (uint32_t q = 0; q < kQuarters; q++) value[q] = Float4{windowY, windowY, windowY, windowY};
          } else {
            std::memcpy(value, c == 2 ? zf : ww, sizeof(value));
          }
          break;
      }
      if (m == L) std::memcpy(lane.groupValue[e.slot], value, sizeof(value));
      else std::memcpy(&lane.groupValue[e.slot][k0], value, 4u * m);
    }
    const uint32_t* general = lane.inv.general;
    for (uint32_t j = 0; j < d->groupKeptSlots; j++) {
      const uint32_t slot = d->groupKept[j], word = general[slotWord[slot]];
      for (uint32_t l = 0; l < m; l++) lane.groupValue[slot][k0 + l] = word;
    }
    float zs[L];
    std::memcpy(zs, zf, sizeof(zs));
    for (uint32_t l = 0; l < m; l++) {
      lane.groupX[k0 + l] = static_cast<uint32_t>(px + l);
      lane.groupY[k0 + l] = static_cast<uint32_t>(py);
      lane.groupZ[k0 + l] = zs[l];
    }
    px += m;
    lane.groupCount = k0 + m;
    if (lane.groupCount == L) {
      flushGroup(d, lane, t.front);
      if (lane.failed) return;
    }
  }
}

// What the memo road keeps from its last run: whether it ran, the 1 / w
// it ran at, and the colour it left (packed for the short road).
struct GroupMemo {
  bool ran;
  uint32_t key;
  uint8_t packed[16];
};

// The memo road of a row on the short road where no input is
// interpolated: the weights, depth and 1 / w of the covered pixels [from,
// to] formed four at a time (the per-pixel loop's operations in its
// order), the program run again where that 1 / w changes, and the colour
// stored at addresses stepped along the row when no depth is tested or
// written. E: the edge functions at pixel `from`; *lastShaded the row's
// last covered pixel. False when a run stops the lane.
bool memoRow(DrawScratch* d, DrawLane& lane, const TriangleSetup& t, int64_t py, int64_t from, int64_t to,
             const int64_t E[3], const float (*var)[4], GroupMemo* memo, int64_t* lastShaded) {
  const DrawState& s = d->s;
  constexpr uint32_t L = kShaderGroupLanes;
  const int64_t step[3] = {t.A[0] * kSub, t.A[1] * kSub, t.A[2] * kSub};
  const uint32_t uy = static_cast<uint32_t>(py);
  const bool depthUsed = s.depth.present && (s.depthTest || s.depthWrite);
  const DrawSurface& ts = s.target[0];
  // The target's row part (as pixelOffset forms it).
  uint8_t* rowAt;
  uint32_t rowBits = 0;
  if (!ts.tile) {
    rowAt = ts.host + uint64_t{uy} * ts.pitchBytes;
  } else {
    const uint32_t ty = uy + ts.originY;
    rowAt = ts.host + uint64_t{ty >> ts.tile->heightLog2} * ts.pitchTiles * 16384u;
    rowBits = ts.scatter.y[ty & ((1u << ts.tile->heightLog2) - 1)];
  }
  for (int64_t px0 = from; px0 <= to; px0 += L) {
    const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(L, to - px0 + 1));
    alignas(64) float e0f[L], e1f[L];
    bool covered[L];
    for (uint32_t l = 0; l < L; l++) {
      const int64_t k = px0 - from + l;
      const int64_t e0 = E[0] + step[0] * k, e1 = E[1] + step[1] * k, e2 = E[2] + step[2] * k;
      covered[l] = e0 + t.bias[0] >= 0 && e1 + t.bias[1] >= 0 && e2 + t.bias[2] >= 0;
      e0f[l] = static_cast<float>(e0);
      e1f[l] = static_cast<float>(e1);
    }
    alignas(64) float zs[L], oneOverW[L];
    for (uint32_t q = 0; q < kQuarters; q++) {
      const Float4 b0 = floatsAt(e0f + 4 * q) * t.invArea, b1 = floatsAt(e1f + 4 * q) * t.invArea;
      const Float4 b2 = 1.0f - b0 - b1;
      const Float4 zf = b0 * t.z[0] + b1 * t.z[1] + b2 * t.z[2] + t.offset;
      const Float4 w = planeAt(b0, b1, t.w[0], t.w[1], t.w[2]);
      std::memcpy(zs + 4 * q, &zf, sizeof(zf));
      std::memcpy(oneOverW + 4 * q, &w, sizeof(w));
    }
    for (uint32_t l = 0; l < count; l++) {
      if (!covered[l]) continue;
      const uint32_t ux = static_cast<uint32_t>(px0 + l);
      const uint32_t key = shaderFloatToBits(oneOverW[l]);
      if (!memo->ran || key != memo->key) {
        if (!runGroupPixel(d, lane, ux, uy, zs[l], var, oneOverW[l], t.front)) return false;
        memo->ran = true;
        memo->key = key;
        float colour[4];
        const uint32_t* general = lane.inv.general;
        for (uint32_t c = 0; c < 4; c++) colour[c] = shaderBitsToFloat(general[4u * s.targetRegister[0] + c]);
        pack(*ts.format, colour, memo->packed);
      }
      *lastShaded = px0 + l;
      if (depthUsed) {
        fastFragment(s, lane, ux, uy, zs[l], memo->packed);
        continue;
      }
      uint8_t* p;
      if (ts.tile) {
        const uint32_t x = ux + ts.originX;
        p = rowAt + uint64_t{x >> ts.tile->widthLog2} * 16384u +
            (ts.scatter.x[x & ((1u << ts.tile->widthLog2) - 1)] | rowBits);
      } else {
        p = rowAt + uint64_t{ux} * ts.bytesPerPixel;
      }
      lane.samples++;
      copyPixel(p, memo->packed, ts.bytesPerPixel);
      lane.fragments++;
    }
  }
  return true;
}

void triangleRows(DrawScratch* d, DrawLane& lane, const TriangleSetup& t, uint32_t band, uint32_t bands) {
  const DrawState& s = d->s;
  const uint32_t nv = t.nv, flatInputs = t.flatInputs, linearInputs = t.linearInputs;
  const DrawVertex* const* v = t.v;
  const int64_t* A = t.A;
  const int64_t* B = t.B;
  const float* z = t.z;
  const float* w = t.w;
  static const float kWhite[4] = {1, 1, 1, 1};
  float var[kDrawVaryings][4];
  for (uint32_t r = 0; r < nv; r++)
    if (flatInputs >> r & 1)
      for (uint32_t c = 0; c < 4; c++) var[r][c] = t.provoking->var[r][c];
  uint8_t packed[16];
  std::memcpy(packed, t.packed, sizeof(packed));
  // The copy road by point samples where its fetch allows them.
  ShaderPointSample point;
  CopyCoordinates copyAt;
  PointCopyMemo memo;
  const bool pointCopy =
      s.copy && copyCoordinates(s, &copyAt) && shaderPointSampleSetup(s.fetchWord[0], lane.inv, &point);
  ShaderPointTexels texels;
  const bool pointRows = pointCopy && shaderPointSampleTexels(point, &texels);
  const PointCopyRow copyRow = {&point, &texels, &copyAt, &memo};
  // The short road's colour is input 0 alone.
  const uint32_t used = s.fast ? std::min<uint32_t>(nv, 1) : nv;
  DrawQuadNeighbours quad;
  // A grouped program whose words follow from the pixel's 1 / w keeps the
  // colour of its last run while that 1 / w is the same; each row's last
  // pixel (or the one that fails) runs it again to leave the registers as
  // its own run does.
  const bool byW = d->grouped && memoGroup(d, t);
  GroupMemo groupMemo = {};
  bool& memoRan = groupMemo.ran;
  uint32_t& memoKey = groupMemo.key;
  const uint32_t outputs = s.targetCount ? s.targetCount : 1;
  float memoColour[kDrawTargets][4];
  uint8_t* const memoPacked = groupMemo.packed;
  const int64_t firstBand = (t.py0 - (t.py0 % kBandRows + kBandRows) % kBandRows);
  for (int64_t top = firstBand + int64_t{band} * kBandRows; top <= t.py1 && !lane.failed;
       top += int64_t{bands} * kBandRows) {
    const int64_t rowEnd = std::min(t.py1, top + kBandRows - 1);
    for (int64_t py = std::max(top, t.py0); py <= rowEnd && !lane.failed; py++) {
      const int64_t cy = py * kSub + kSub / 2;
      const int64_t cx0 = t.px0 * kSub + kSub / 2;
      int64_t E[3];
      for (uint32_t i = 0; i < 3; i++) {
        const uint32_t a = (i + 1) % 3;
        E[i] = A[i] * (cx0 - t.X[a]) + B[i] * (cy - t.Y[a]);
      }
      // The row's span: the pixels where every edge function (plus its fill
      // rule bias) is at least 0, from each edge's step along x.
      int64_t from = t.px0, to = t.px1;
      for (uint32_t i = 0; i < 3 && from <= to; i++) {
        const int64_t step = A[i] * kSub, at = E[i] + t.bias[i];
        if (step > 0) from = std::max(from, t.px0 + ceilDiv(-at, step));
        else if (step < 0) to = std::min(to, t.px0 + floorDiv(at, -step));
        else if (at < 0) to = from - 1;
      }
      if (from > to) continue;
      for (uint32_t i = 0; i < 3; i++) E[i] += A[i] * kSub * (from - t.px0);
      if (pointRows) {
        pointCopyRow(d, lane, t, copyRow, py, from, to, E, var);
        continue;
      }
      if (d->grouped && !byW) {
        groupRow(d, lane, t, py, from, to, E, var);
        if (lane.failed) return;
        flushGroup(d, lane, t.front);
        continue;
      }
      const int64_t E0[3] = {E[0], E[1], E[2]};
      int64_t lastShaded = from - 1;
      const bool memoRows = byW && d->groupShort && !t.interpolated;
      if (memoRows && !memoRow(d, lane, t, py, from, to, E0, var, &groupMemo, &lastShaded)) return;
      for (int64_t px = from; px <= to && !memoRows; px++) {
        if (E[0] + t.bias[0] >= 0 && E[1] + t.bias[1] >= 0 && E[2] + t.bias[2] >= 0) {
          const float b0 = static_cast<float>(E[0]) * t.invArea, b1 = static_cast<float>(E[1]) * t.invArea,
                      b2 = 1.0f - b0 - b1;
          const float zf = b0 * z[0] + b1 * z[1] + b2 * z[2] + t.offset;
          if (t.interpolated) interpolateInputs(t, used, b0, b1, var);
          if (d->quadDerivatives && !s.fast) {
            // The quad neighbours' registers from the same planes, one pixel
            // across (to the other column, row, or both, of the 2x2 quad).
            // Rows pair as the surface's do; under a negative y scale the
            // quad's second row is the upper one.
            quad.count = d->quadLanes ? 3 : 2;
            quad.lane = static_cast<uint32_t>((px & 1) | (((py & 1) ^ (s.scale[1] < 0 ? 1 : 0)) << 1));
            for (uint32_t k = 0; k < quad.count; k++) {
              const int64_t sx = k != 1 ? ((px & 1) ? -1 : 1) : 0, sy = k != 0 ? ((py & 1) ? -1 : 1) : 0;
              quad.x[k] = static_cast<uint32_t>(px + sx);
              quad.y[k] = static_cast<uint32_t>(py + sy);
              float e[2];
              for (uint32_t i = 0; i < 2; i++)
                e[i] = static_cast<float>(E[i] + (A[i] * sx + B[i] * sy) * kSub) * t.invArea;
              quad.oneOverW[k] = planeAt(e[0], e[1], w[0], w[1], w[2]);
              const float inv = quad.oneOverW[k] != 0 ? 1.0f / quad.oneOverW[k] : 0.0f;
              const float q0 = e[0] * w[0] * inv, q1 = e[1] * w[1] * inv;
              for (uint32_t r = 0; r < nv; r++)
                for (uint32_t c = 0; c < 4; c++)
                  quad.var[k][r][c] = (flatInputs >> r & 1)
                                          ? var[r][c]
                                          : (linearInputs >> r & 1)
                                                ? planeAt(e[0], e[1], v[0]->var[r][c], v[1]->var[r][c], v[2]->var[r][c])
                                                : planeAt(q0, q1, v[0]->var[r][c], v[1]->var[r][c], v[2]->var[r][c]);
            }
          }
          if (s.fast) {
            if (!t.constant) packColour(*s.target[0].format, nv ? var[0] : kWhite, packed);
            fastFragment(s, lane, static_cast<uint32_t>(px), static_cast<uint32_t>(py), zf, packed);
          } else if (s.copy) {
            const float oneOverW = planeAt(b0, b1, w[0], w[1], w[2]);
            if (!pointCopy || !pointCopyFragment(s, lane, point, copyAt, memo, static_cast<uint32_t>(px),
                                                 static_cast<uint32_t>(py), zf, var, oneOverW))
              copyFragment(d, lane, static_cast<uint32_t>(px), static_cast<uint32_t>(py), zf, var, oneOverW,
                           t.front);
          } else if (byW) {
            const uint32_t ux = static_cast<uint32_t>(px), uy = static_cast<uint32_t>(py);
            const float oneOverW = planeAt(b0, b1, w[0], w[1], w[2]);
            const uint32_t key = shaderFloatToBits(oneOverW);
            if (!memoRan || key != memoKey) {
              if (!runGroupPixel(d, lane, ux, uy, zf, var, oneOverW, t.front)) return;
              memoRan = true;
              memoKey = key;
              const uint32_t* general = lane.inv.general;
              for (uint32_t k = 0; k < outputs; k++)
                for (uint32_t c = 0; c < 4; c++)
                  memoColour[k][c] = shaderBitsToFloat(general[4u * s.targetRegister[k] + c]);
              if (d->groupShort) pack(*s.target[0].format, memoColour[0], memoPacked);
            }
            lastShaded = px;
            if (d->groupShort) {
              fastFragment(s, lane, ux, uy, zf, memoPacked);
            } else {
              mergeFragment(d, lane, ux, uy, zf, memoColour, outputs, t.front);
              if (lane.failed) {
                runGroupPixel(d, lane, ux, uy, zf, var, oneOverW, t.front);
                return;
              }
            }
          } else {
            shadeFragmentIn(d, lane, static_cast<uint32_t>(px), static_cast<uint32_t>(py), zf, var,
                            planeAt(b0, b1, w[0], w[1], w[2]), t.front, d->quadDerivatives ? &quad : nullptr);
          }
          if (lane.failed) return;
        }
        for (uint32_t i = 0; i < 3; i++) E[i] += A[i] * kSub;
      }
      if (byW && lastShaded >= from) {
        // The row's last pixel, its inputs formed again as above.
        const int64_t k = lastShaded - from;
        const float b0 = static_cast<float>(E0[0] + A[0] * kSub * k) * t.invArea,
                    b1 = static_cast<float>(E0[1] + A[1] * kSub * k) * t.invArea, b2 = 1.0f - b0 - b1;
        const float zf = b0 * z[0] + b1 * z[1] + b2 * z[2] + t.offset;
        if (t.interpolated) interpolateInputs(t, used, b0, b1, var);
        if (!runGroupPixel(d, lane, static_cast<uint32_t>(lastShaded), static_cast<uint32_t>(py), zf, var,
                           planeAt(b0, b1, w[0], w[1], w[2]), t.front))
          return;
      }
      flushGroup(d, lane, t.front);
    }
  }
}

}  // namespace

// The threads of the lanes after the first: each waits for the next
// triangle (a new generation), shades its bands and reports done.
struct DrawThreads {
  std::mutex lock;
  std::condition_variable wake, done;
  std::vector<std::thread> workers;
  uint64_t generation = 0;
  uint32_t pending = 0;
  bool stop = false;
  DrawScratch* d = nullptr;
  const TriangleSetup* triangle = nullptr;
  uint32_t bands = 0;

  void run(uint32_t lane) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
      wake.wait(g, [&] { return stop || generation != seen; });
      if (stop) return;
      seen = generation;
      if (lane >= bands) continue;
      DrawScratch* scratch = d;
      const TriangleSetup* t = triangle;
      const uint32_t count = bands;
      g.unlock();
      triangleRows(scratch, *scratch->lanes[lane], *t, lane, count);
      g.lock();
      if (--pending == 0) done.notify_one();
    }
  }
  ~DrawThreads() {
    {
      std::lock_guard<std::mutex> g(lock);
      stop = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }
};

DrawScratch::DrawScratch() = default;
DrawScratch::~DrawScratch() = default;

namespace {

// Whether the lanes may shade the triangle's rows side by side: every
// surface the fragments touch lies in local memory (each pixel its own
// bytes), so that no two lanes share a byte, and the triangle is large
// enough to pay for the hand-over.
bool shareRows(const DrawScratch* d, const TriangleSetup& t) {
  const DrawState& s = d->s;
  if (d->engine->shaderThreads < 2) return false;
  if (t.py1 - t.py0 + 1 < 2 * kBandRows || (t.px1 - t.px0 + 1) * (t.py1 - t.py0 + 1) < 8192) return false;
  for (uint32_t i = 0; i < s.targetCount; i++)
    if (s.target[i].present && !s.target[i].host) return false;
  if (s.depth.present && !s.depth.host) return false;
  if (s.stencil.present && !s.stencil.host) return false;
  return true;
}

}  // namespace

void drawTriangle(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* v2, bool front,
                  const DrawVertex* provoking) {
  DrawState& s = d->s;
  if (d->failed) return;
  // Counter-clockwise in the engine's rows (y growing downwards in memory)
  // is a positive area after the swap below.
  TriangleSetup t;
  const DrawVertex** v = t.v;
  v[0] = v0;
  v[1] = v1;
  v[2] = v2;
  if (!finiteXY(v0) || !finiteXY(v1) || !finiteXY(v2)) return;
  int64_t* X = t.X;
  int64_t* Y = t.Y;
  for (uint32_t i = 0; i < 3; i++) {
    X[i] = fixed(v[i]->win[0]);
    Y[i] = fixed(v[i]->win[1]);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  // Edge i runs from vertex i + 1 to vertex i + 2 (opposite vertex i). A
  // pixel centre on an edge belongs to the triangle for a top edge (level,
  // the triangle below it) or a left edge.
  int64_t* A = t.A;
  int64_t* B = t.B;
  for (uint32_t i = 0; i < 3; i++) {
    const uint32_t a = (i + 1) % 3, b = (i + 2) % 3;
    const int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
    A[i] = -dy;  // per unit x
    B[i] = dx;   // per unit y
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    t.bias[i] = topLeft ? 0 : -1;
  }
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  // Pixels whose centre (px + 0.5) can lie inside.
  t.px0 = std::max<int64_t>(s.x0, (minX - kSub / 2 + kSub - 1) >> 8);
  t.px1 = std::min<int64_t>(s.x1, (maxX - kSub / 2) >> 8);
  t.py0 = std::max<int64_t>(s.y0, (minY - kSub / 2 + kSub - 1) >> 8);
  t.py1 = std::min<int64_t>(s.y1, (maxY - kSub / 2) >> 8);
  if (t.px0 > t.px1 || t.py0 > t.py1) return;
  const uint32_t nv = s.pixelInputs;
  t.nv = nv;
  for (uint32_t i = 0; i < 3; i++) {
    t.z[i] = v[i]->win[2];
    t.w[i] = v[i]->win[3];
  }
  const float* z = t.z;
  // The depth offset: the factor times the larger of the depth's slopes
  // along x and y (per pixel), plus the units the register holds in window
  // depth.
  t.offset = 0;
  if (front ? s.offsetFront : s.offsetBack) {
    const double dzdx = kSub * (A[0] * double{z[0]} + A[1] * double{z[1]} + A[2] * double{z[2]}) / area;
    const double dzdy = kSub * (B[0] * double{z[0]} + B[1] * double{z[1]} + B[2] * double{z[2]}) / area;
    t.offset = static_cast<float>(std::max(std::fabs(dzdx), std::fabs(dzdy)) * s.offsetFactor + s.offsetUnits);
  }
  t.invArea = 1.0f / static_cast<float>(area);
  t.front = front;
  t.provoking = provoking;
  // Flat shading: the inputs it applies to take the provoking vertex's
  // values once, the others are interpolated per pixel.
  t.flatInputs = provoking ? (s.flat ? s.flatInputs : 0) | s.constantInputs : 0;
  t.linearInputs = s.linearInputs;
  const uint32_t allInputs = nv >= 32 ? ~0u : (1u << nv) - 1;
  t.interpolated = nv && (t.flatInputs & allInputs) != allInputs;
  // On the short road a colour that does not vary is packed once.
  static const float kWhite[4] = {1, 1, 1, 1};
  std::memset(t.packed, 0, sizeof(t.packed));
  t.constant = nv == 0 || (t.flatInputs & 1);
  if (s.fast && t.constant) pack(*s.target[0].format, nv ? provoking->var[0] : kWhite, t.packed);
  // One lane walks every row; several take bands of rows in turn. No two
  // lanes write one pixel, and each pixel is shaded from the same values
  // whichever lane shades it.
  const uint32_t lanes = shareRows(d, t) ? d->engine->shaderThreads : 1;
  prepareLanes(d, lanes);
  if (lanes == 1) {
    triangleRows(d, *d->lanes[0], t, 0, 1);
    collectLane(d, *d->lanes[0]);
    return;
  }
  if (!d->threads) d->threads = std::make_unique<DrawThreads>();
  DrawThreads& pool = *d->threads;
  while (pool.workers.size() + 1 < lanes) {
    const uint32_t lane = static_cast<uint32_t>(pool.workers.size()) + 1;
    pool.workers.emplace_back([&pool, lane] { pool.run(lane); });
  }
  {
    std::lock_guard<std::mutex> g(pool.lock);
    pool.d = d;
    pool.triangle = &t;
    pool.bands = lanes;
    pool.pending = lanes - 1;
    pool.generation++;
  }
  pool.wake.notify_all();
  triangleRows(d, *d->lanes[0], t, 0, lanes);
  {
    std::unique_lock<std::mutex> g(pool.lock);
    pool.done.wait(g, [&] { return pool.pending == 0; });
  }
  // The counts add up; of the lanes that failed, the draw takes the line
  // of the first fragment in the order one lane walks them (the other
  // lanes may have shaded pixels after it by then).
  DrawLane* first = nullptr;
  for (uint32_t i = 0; i < lanes; i++) {
    DrawLane& lane = *d->lanes[i];
    if (lane.failed && (!first || lane.failY < first->failY || (lane.failY == first->failY && lane.failX < first->failX)))
      first = &lane;
  }
  if (first) drawFail(d, "%s", first->why);
  for (uint32_t i = 0; i < lanes; i++) {
    DrawLane& lane = *d->lanes[i];
    lane.failed = false;
    collectLane(d, lane);
  }
}

// GL's diamond-exit rule for the pixel of major position m whose diamond
// the line crosses: the line (start, len along the major axis, minor0 and
// slope across it) passes through the pixel's open diamond |u| + |v| < 1/2
// for major offsets u from its centre in an open interval; the pixel is
// taken when the segment meets that interval and does not end inside it.
// A line exactly between two pixels across the minor axis is taken as lying
// a little inside the one linePixel chooses.
static double linePixel(double minor, bool tieLow) { return tieLow ? std::ceil(minor) - 1 : std::floor(minor); }

static bool lineExitsDiamond(double start, double len, double minor0, double slope, bool tieLow, int32_t m) {
  const double c = m + 0.5;
  const double minor = minor0 + slope * (c - start);
  double e = minor - (linePixel(minor, tieLow) + 0.5);
  if (e <= -0.5) e = -0.5 + 1e-9;
  if (e >= 0.5) e = 0.5 - 1e-9;
  double uLo = -1, uHi = 1;
  const double a[4] = {1 + slope, 1 - slope, -(1 - slope), -(1 + slope)};
  const double b[4] = {0.5 - e, 0.5 + e, 0.5 - e, 0.5 + e};
  // Each b is positive (|e| < 1/2): a side parallel to the line bounds nothing.
  for (int i = 0; i < 4; i++) {
    if (a[i] > 0) uHi = std::min(uHi, b[i] / a[i]);
    else if (a[i] < 0) uLo = std::max(uLo, b[i] / a[i]);
  }
  const double lo = std::min(start, start + len) - c, hi = std::max(start, start + len) - c, end = start + len - c;
  return uLo < uHi && lo < uHi && hi > uLo && !(end > uLo && end < uHi);
}

void drawLine(DrawScratch* d, const DrawVertex* v0, const DrawVertex* v1, const DrawVertex* provoking) {
  DrawState& s = d->s;
  if (d->failed) return;
  prepareLanes(d, 1);
  // GL's diamond-exit rule: along the major axis the pixels whose diamonds
  // the segment leaves (its start in, its end out, whichever way it runs),
  // each at the minor coordinate of the line at its centre; a wider line
  // covers a run of width pixels across the minor axis around that pixel.
  if (!finiteXY(v0) || !finiteXY(v1)) return;
  // The ends snap to the sub-pixel grid of triangles.
  const float x0 = fixed(v0->win[0]) / static_cast<float>(kSub), y0 = fixed(v0->win[1]) / static_cast<float>(kSub);
  const float x1 = fixed(v1->win[0]) / static_cast<float>(kSub), y1 = fixed(v1->win[1]) / static_cast<float>(kSub);
  const float dx = x1 - x0, dy = y1 - y0;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const float len = xMajor ? dx : dy;
  if (len == 0) return;
  const float start = xMajor ? x0 : y0;
  const double minor0 = xMajor ? y0 : x0, slope = static_cast<double>(xMajor ? dy : dx) / len;
  const float lo = std::min(start, start + len), hi = std::max(start, start + len);
  // Rows grow downwards in memory when the y scale is negative (a window
  // target): GL's larger y, the side a wide x-major line grows to, is then
  // the smaller row.
  const bool flipped = s.scale[1] < 0;
  const bool growUp = xMajor && flipped;
  // A line exactly between two pixels takes the one above (x-major) or left
  // of it (y-major) in GL's orientation, as if moved a little up and left.
  const bool tieLow = !xMajor || flipped;
  // Only the pixels at the two ends can be left out: the first and the
  // last position taken are the pixel of each end or its neighbour inwards
  // (no diamond outside them reaches the segment); the positions between
  // them are all taken.
  const double lowest = std::floor(static_cast<double>(lo)), highest = std::floor(static_cast<double>(hi));
  double from = lowest, to = highest;
  while (from <= highest && !lineExitsDiamond(start, len, minor0, slope, tieLow, static_cast<int32_t>(from))) from++;
  while (to >= from && !lineExitsDiamond(start, len, minor0, slope, tieLow, static_cast<int32_t>(to))) to--;
  // The stipple count runs on over the pixels the line covers, whether
  // the scissor keeps them or not.
  const float count = d->lineCount;
  if (to >= from) d->lineCount += static_cast<float>(to - from + 1);
  int32_t first = 0, last = 0;
  // Only the major positions inside the scissor are walked.
  if (!clipSpan(from, to, xMajor ? s.x0 : s.y0, xMajor ? s.x1 : s.y1, &first, &last)) return;
  const uint32_t nv = s.pixelInputs;
  d->fetchCoordinate = s.lineStipple;
  const uint32_t flatInputs = provoking ? (s.flat ? s.flatInputs : 0) | s.constantInputs : 0;
  // Any width is clipped to the scissor across the minor axis as well.
  const double width = std::min(std::max(1.0, std::floor(static_cast<double>(s.lineWidth) + 0.5)), 2.0 * kGuardBand);
  float var[kDrawVaryings][4];
  for (int32_t m = first; m <= last && !d->failed; m++) {
    const float t = (static_cast<float>(m) + 0.5f - start) / len;
    const double minor = minor0 + slope * (static_cast<double>(m) + 0.5 - start);
    const float zf = v0->win[2] + (v1->win[2] - v0->win[2]) * t;
    const float w0 = (1 - t) * v0->win[3], w1 = t * v1->win[3];
    for (uint32_t r = 0; r < nv; r++)
      for (uint32_t c = 0; c < 4; c++)
        var[r][c] = (flatInputs >> r & 1)          ? provoking->var[r][c]
                    : (s.linearInputs >> r & 1) ? v0->var[r][c] + (v1->var[r][c] - v0->var[r][c]) * t
                                                : v0->var[r][c] + (v1->var[r][c] - v0->var[r][c]) * (w1 / (w0 + w1));
    // A line one pixel wide takes the pixel the line crosses; a wider one
    // the run of width pixels whose centres lie in [minor - width / 2, minor
    // + width / 2) in GL's orientation (a centre on the run's edge below or
    // left of the line is in, one above or right of it out).
    const double firstMinor =
        width == 1 ? linePixel(minor, tieLow)
                   : (growUp ? std::floor(minor - width / 2 - 0.5) + 1 : std::ceil(minor - width / 2 - 0.5));
    // The stipple coordinate: the pixels from the line's start (the count
    // of earlier segments of a strip, then the distance of this pixel's
    // centre from the first vertex along the major axis) times 3:164.
    d->fetchCoord[0] = (count + std::fabs(static_cast<float>(m) + 0.5f - start)) * s.stippleScale;
    d->fetchCoord[1] = d->fetchCoord[2] = 0;
    d->fetchCoord[3] = 1;
    int32_t k0 = 0, k1 = 0;
    if (!clipSpan(firstMinor, firstMinor + width - 1, xMajor ? s.y0 : s.x0, xMajor ? s.y1 : s.x1, &k0, &k1)) continue;
    for (int32_t k = k0; k <= k1 && !d->failed; k++) {
      const int32_t px = xMajor ? m : k, py = xMajor ? k : m;
      shadeFragment(d, static_cast<uint32_t>(px), static_cast<uint32_t>(py), zf, var, w0 + w1, true);
    }
  }
  d->fetchCoordinate = false;
}

void drawPoint(DrawScratch* d, const DrawVertex* v) {
  DrawState& s = d->s;
  if (d->failed) return;
  prepareLanes(d, 1);
  // A point of the vertex's size (clamped to the size limits, rounded to a
  // whole number of at least 1) covers the pixels whose centres lie in the
  // square of that size around floor(x) + 0.5 for an odd size, floor(x +
  // 0.5) for an even one.
  float size = v->pointSize;
  if (!(size == size)) size = 1;
  if (s.pointMax > 0 && size > s.pointMax) size = s.pointMax;
  if (size < s.pointMin) size = s.pointMin;
  if (!finiteXY(v)) return;
  // Any size is clipped to the scissor; none is wider than the guard band.
  const double n = std::min(std::max(1.0, std::floor(static_cast<double>(size) + 0.5)), 2.0 * kGuardBand);
  const double odd = std::fmod(n, 2.0) == 1 ? 0 : 0.5;
  const double xa = std::floor(static_cast<double>(guarded(v->win[0])) + odd) - std::floor(n / 2);
  // On a target with a negative y scale the rule holds in GL's orientation:
  // the rows are counted from the other side.
  const double wy = static_cast<double>(guarded(v->win[1]));
  const double ya = s.scale[1] < 0 ? std::ceil(wy - odd) - (odd == 0 ? 1 : 0) - std::floor(n / 2)
                                   : std::floor(wy + odd) - std::floor(n / 2);
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!clipSpan(xa, xa + n - 1, s.x0, s.x1, &x0, &x1) || !clipSpan(ya, ya + n - 1, s.y0, s.y1, &y0, &y1)) return;
  // The point coordinate: (0, 0) at the square's left and, in GL's
  // orientation, bottom edge (top edge with 4:9 set), 1 across it.
  d->fetchCoordinate = s.pointCoordinates;
  const bool flipped = s.scale[1] < 0;
  for (int32_t py = y0; py <= y1 && !d->failed; py++)
    for (int32_t px = x0; px <= x1 && !d->failed; px++) {
      const double up = flipped ? ya + n - (py + 0.5) : py + 0.5 - ya;  // from the bottom edge in GL's orientation
      d->fetchCoord[0] = static_cast<float>((px + 0.5 - xa) / n);
      d->fetchCoord[1] = static_cast<float>((s.pointOriginUpper ? n - up : up) / n);
      d->fetchCoord[2] = 0;
      d->fetchCoord[3] = 1;
      shadeFragment(d, static_cast<uint32_t>(px), static_cast<uint32_t>(py), v->win[2], v->var, v->win[3], true);
    }
  d->fetchCoordinate = false;
}

// Calls write on the host bytes of every pixel of a surface in the
// rectangle (x0, y0)-(x1, y1), in an order of its own: for writes that do
// not depend on where the pixel lies. A tile the rectangle covers whole is
// walked in memory order (its 16 KB hold its pixels and nothing else).
template <typename Write>
void forEachHostPixel(const DrawSurface& u, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Write write) {
  const uint32_t n = u.bytesPerPixel;
  if (!u.tile) {
    for (uint32_t y = y0; y <= y1; y++) {
      uint8_t* p = u.host + pixelOffset(u, x0, y);
      for (uint32_t x = x0; x <= x1; x++, p += n) write(p);
    }
    return;
  }
  const uint32_t w = u.tile->widthLog2, h = u.tile->heightLog2;
  const uint32_t tw = 1u << w, th = 1u << h;
  for (uint32_t ty = y0 >> h; ty <= y1 >> h; ty++)
    for (uint32_t tx = x0 >> w; tx <= x1 >> w; tx++) {
      const uint32_t left = std::max(x0, tx << w), right = std::min(x1, (tx << w) + tw - 1);
      const uint32_t top = std::max(y0, ty << h), bottom = std::min(y1, (ty << h) + th - 1);
      if (right - left + 1 == tw && bottom - top + 1 == th && (uint64_t{tw} * th * n) == 16384u) {
        uint8_t* p = u.host + (uint64_t{ty} * u.pitchTiles + tx) * 16384u;
        for (uint32_t k = 0; k < 16384u; k += n) write(p + k);
        continue;
      }
      for (uint32_t y = top; y <= bottom; y++)
        for (uint32_t x = left; x <= right; x++) write(u.host + pixelOffset(u, x, y));
    }
}

// The short road of a clear: every surface it writes lies in local memory
// and no two of them share a byte of the rectangle, so that surface after
// surface gives the bytes the pixel-by-pixel walk gives. A linear surface
// whose pixels take one value is filled a row at a time. False when the
// clear needs the walk.
static bool clearOnHost(DrawState& s, const uint8_t (*pattern)[16], bool colour, bool depth, bool stencil,
                 uint32_t depthBits, uint32_t stencilByte) {
  if (s.x0 < 0 || s.y0 < 0 || s.x1 < s.x0 || s.y1 < s.y0) return false;
  const uint32_t x0 = static_cast<uint32_t>(s.x0), y0 = static_cast<uint32_t>(s.y0);
  const uint32_t x1 = static_cast<uint32_t>(s.x1), y1 = static_cast<uint32_t>(s.y1);
  const DrawSurface* used[kDrawTargets + 2];
  uint32_t count = 0;
  for (uint32_t t = 0; colour && t < s.targetCount; t++)
    if (s.target[t].present && s.target[t].writeMask) used[count++] = &s.target[t];
  const uint32_t colours = count;
  const bool depthUsed = (depth || (stencil && s.stencilPacked)) && s.depth.present;
  const bool stencilUsed = stencil && s.stencil.present;
  if (depthUsed) used[count++] = &s.depth;
  if (stencilUsed) used[count++] = &s.stencil;
  if (count == 0) return false;
  // The host bytes each surface's part of the rectangle spans.
  const uint8_t* from[kDrawTargets + 2];
  const uint8_t* to[kDrawTargets + 2];
  for (uint32_t i = 0; i < count; i++) {
    const DrawSurface& u = *used[i];
    if (!u.host || u.bytesPerPixel == 0 || u.bytesPerPixel > 16) return false;
    if (u.tile) {
      const uint32_t w = u.tile->widthLog2, h = u.tile->heightLog2;
      from[i] = u.host + (uint64_t{y0 >> h} * u.pitchTiles + (x0 >> w)) * 16384u;
      to[i] = u.host + (uint64_t{y1 >> h} * u.pitchTiles + (x1 >> w) + 1) * 16384u;
    } else {
      from[i] = u.host + pixelOffset(u, x0, y0);
      to[i] = u.host + pixelOffset(u, x1, y1) + u.bytesPerPixel;
    }
    for (uint32_t k = 0; k < i; k++)
      if (from[i] < to[k] && from[k] < to[i]) return false;
  }
  const uint32_t width = x1 - x0 + 1;
  for (uint32_t i = 0; i < colours; i++) {
    const DrawSurface& ts = *used[i];
    const uint8_t* raw = pattern[&ts - s.target];
    const uint32_t n = ts.bytesPerPixel;
    if (ts.writeMask == 0xF) {
      forEachHostPixel(ts, x0, y0, x1, y1, [raw, n](uint8_t* p) { copyPixel(p, raw, n); });
      continue;
    }
    forEachHostPixel(ts, x0, y0, x1, y1, [&ts, raw, n](uint8_t* p) {
      uint8_t value[16], old[16] = {};
      std::memcpy(value, raw, 16);
      copyPixel(old, p, n);
      mergeMasked(ts, value, old);
      copyPixel(p, value, n);
    });
  }
  if (depthUsed) {
    const uint32_t n = s.depth.bytesPerPixel;
    const bool packed = stencil && s.stencilPacked, keepTop = depth && s.depthEncoding == 2;
    forEachHostPixel(s.depth, x0, y0, x1, y1, [=](uint8_t* p) {
      uint32_t v = 0;
      uint8_t raw[16] = {};
      copyPixel(raw, p, n);
      std::memcpy(&v, raw, 4);
      if (n == 2) v &= 0xFFFF;
      if (depth) v = keepTop ? (v & 0xFF000000u) | (depthBits & 0xFFFFFF) : depthBits;
      if (packed) v = (v & 0xFFFFFF) | stencilByte << 24;
      std::memcpy(raw, &v, 4);
      copyPixel(p, raw, n);
    });
  }
  if (stencilUsed) {
    const uint8_t b[16] = {static_cast<uint8_t>(stencilByte)};
    const uint32_t n = s.stencil.bytesPerPixel;
    forEachHostPixel(s.stencil, x0, y0, x1, y1, [&b, n](uint8_t* p) { copyPixel(p, b, n); });
  }
  s.fragments += uint64_t{width} * (y1 - y0 + 1);
  return true;
}

void adapter3dExpandClearedTiles(AdapterEngine* e) {
  DrawScratch* d = drawBegin(e);
  DrawState& s = d->s;
  // The rectangle as a clear gives it; decoding the bound targets with the
  // expansion's 7:4 reveals their cleared tiles and writes nothing else.
  const uint32_t origin = reg(e, 5, 1), size = reg(e, 5, 2);
  s.x0 = static_cast<int32_t>(origin & 0x1FFF);
  s.y0 = static_cast<int32_t>((origin >> 16) & 0x1FFF);
  s.x1 = s.x0 + static_cast<int32_t>(size & 0x1FFF) - 1;
  s.y1 = s.y0 + static_cast<int32_t>((size >> 16) & 0x1FFF) - 1;
  drawDecodeOutput(d, true);
  drawEnd(d, nullptr);
}

void adapter3dExecuteClear(AdapterEngine* e, AdapterDraw* record) {
  DrawScratch* d = drawBegin(e);
  DrawState& s = d->s;
  // The rectangle: left and top in 5:1, width and height in 5:2, 13 bits
  // each; what is cleared: 7:0 bit 15 colour, bit 11 depth, bit 12 stencil.
  const uint32_t origin = reg(e, 5, 1), size = reg(e, 5, 2);
  s.x0 = static_cast<int32_t>(origin & 0x1FFF);
  s.y0 = static_cast<int32_t>((origin >> 16) & 0x1FFF);
  s.x1 = s.x0 + static_cast<int32_t>(size & 0x1FFF) - 1;
  s.y1 = s.y0 + static_cast<int32_t>((size >> 16) & 0x1FFF) - 1;
  const uint32_t what = reg(e, 7, 0);
  const bool colour = (what >> 15) & 1, depth = (what >> 11) & 1, stencil = (what >> 12) & 1;
  if (drawDecodeOutput(d, true)) {
    uint8_t pattern[kDrawTargets][16];
    for (uint32_t t = 0; t < kDrawTargets; t++)
      for (uint32_t w = 0; w < 4; w++) {
        const uint32_t v = reg(e, 22, 73 + 4 * t + w);
        std::memcpy(&pattern[t][4 * w], &v, 4);
      }
    const uint32_t depthBits = reg(e, 7, 5);
    const uint32_t stencilByte = (reg(e, 7, 4) >> 8) & 0xFF;
    if (clearOnHost(s, pattern, colour, depth, stencil, depthBits, stencilByte)) {
      drawEnd(d, record);
      return;
    }
    for (int32_t y = s.y0; y <= s.y1 && !d->failed; y++) {
      for (int32_t x = s.x0; x <= s.x1 && !d->failed; x++) {
        const uint32_t px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
        bool any = false;
        for (uint32_t t = 0; colour && t < s.targetCount; t++) {
          const DrawSurface& ts = s.target[t];
          if (!ts.present || !ts.writeMask) continue;
          uint8_t raw[16], old[16] = {};
          std::memcpy(raw, pattern[t], 16);
          if (ts.writeMask != 0xF) {
            if (!readPixel(d, ts, px, py, old)) break;
            mergeMasked(ts, raw, old);
          }
          if (!writePixel(d, ts, px, py, raw))
            drawFail(d, "colour target %u unwritable at 0x%llx", t,
                     static_cast<unsigned long long>(ts.base + pixelOffset(ts, px, py)));
          any = true;
        }
        const DrawSurface& ds = s.depth;
        if ((depth || (stencil && s.stencilPacked)) && ds.present) {
          uint32_t v = 0;
          uint8_t raw[16] = {};
          if (readPixel(d, ds, px, py, raw)) std::memcpy(&v, raw, 4);
          if (ds.bytesPerPixel == 2) v &= 0xFFFF;
          if (depth) v = s.depthEncoding == 2 ? (v & 0xFF000000u) | (depthBits & 0xFFFFFF) : depthBits;
          if (stencil && s.stencilPacked) v = (v & 0xFFFFFF) | stencilByte << 24;
          std::memcpy(raw, &v, 4);
          writePixel(d, ds, px, py, raw);
          any = true;
        }
        if (stencil && s.stencil.present) {
          const uint8_t b[16] = {static_cast<uint8_t>(stencilByte)};
          writePixel(d, s.stencil, px, py, b);
          any = true;
        }
        s.fragments += any;
      }
    }
  }
  drawEnd(d, record);
}

}  // namespace ztplat
