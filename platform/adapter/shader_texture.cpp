// The shader core's texture unit: reads a view's descriptor words (A, W, D,
// E) and the sampler words, addresses linear and tiled surfaces of one- and
// two-dimensional, cube and volume views, and filters with point, linear
// and mipmapped sampling, the wrap modes and the border colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "integer_words.h"
#include "shader_alu.h"
#include "shader_texture.h"

namespace ztplat {

struct TextureFormatInfo {
  uint8_t code;
  uint8_t bits;      // bits per texel
  // 0 unorm bytes, 1 unorm 16-bit, 2 float32, 3 half; 4-6 S3TC blocks of
  // 4 x 4 texels (DXT1, DXT3, DXT5), `bits` then the bits of a block;
  // 7-9 one 16-bit word a texel: 5-6-5 red high, 1-5-5-5 and 4-4-4-4 alpha
  // high, blue low; 10 one byte of two 4-bit fields, the first channel low;
  // 11 a 32-bit word whose bits 0-23 are one unorm value (the depth of the
  // 24-bit depth layout, its stencil byte above); 12 unsigned and 13
  // signed integer channels of bits / channels bits each, read as words
  uint8_t kind;
  uint8_t channels;  // stored channels
  uint8_t alphaOnly;
  uint8_t srgb;
  uint8_t bgra;  // the first three stored bytes are blue, green, red
  // How the stored channels reach the four read: 0 in order (missing ones 0,
  // 0, 1), 1 luminance (the first into red, green and blue, alpha 1), 2
  // intensity (the first into all four), 3 luminance-alpha (the first into
  // red, green and blue, the second into alpha)
  uint8_t spread;
};

namespace {

using FormatInfo = TextureFormatInfo;
using Level = TextureLevel;
using View = TextureView;

const FormatInfo kFormats[] = {
    {2, 128, 2, 4, 0, 0, 0, 0}, {10, 64, 3, 4, 0, 0, 0, 0}, {11, 64, 1, 4, 0, 0, 0, 0}, {28, 32, 0, 4, 0, 0, 0, 0},
    {29, 32, 0, 4, 0, 1, 0, 0}, {41, 32, 2, 1, 0, 0, 0, 0}, {49, 16, 0, 2, 0, 0, 0, 0}, {56, 16, 1, 1, 0, 0, 0, 0},
    {61, 8, 0, 1, 0, 0, 0, 0},  {65, 8, 0, 1, 1, 0, 0, 0},  {80, 32, 0, 4, 0, 0, 1, 0}, {81, 32, 0, 4, 0, 1, 1, 0},
    {89, 8, 0, 1, 0, 0, 0, 1},  {126, 8, 0, 1, 0, 0, 0, 2}, {91, 16, 1, 1, 0, 0, 0, 1}, {127, 16, 1, 1, 0, 0, 0, 2},
    {117, 16, 0, 2, 0, 0, 0, 3}, {92, 8, 10, 2, 0, 0, 0, 3}, {120, 32, 1, 2, 0, 0, 0, 3},
    {121, 16, 1, 1, 1, 0, 0, 0}, {124, 32, 11, 1, 0, 0, 0, 1}, {60, 32, 11, 1, 0, 0, 0, 2}, {122, 32, 11, 1, 1, 0, 0, 0},
    {125, 32, 2, 1, 0, 0, 0, 1}, {53, 32, 2, 1, 0, 0, 0, 2},   {123, 32, 2, 1, 1, 0, 0, 0},
    {45, 32, 11, 1, 0, 0, 0, 0}, {40, 32, 2, 1, 0, 0, 0, 0},   {20, 64, 2, 1, 0, 0, 0, 0},  {55, 16, 1, 1, 0, 0, 0, 0},
    {82, 16, 7, 3, 0, 0, 0, 0},  {84, 16, 8, 4, 0, 0, 0, 0},  {85, 16, 9, 4, 0, 0, 0, 0},
    {70, 64, 4, 4, 0, 0, 0, 0},  {71, 64, 4, 4, 0, 1, 0, 0}, {72, 128, 5, 4, 0, 0, 0, 0}, {73, 128, 5, 4, 0, 1, 0, 0},
    {74, 128, 6, 4, 0, 0, 0, 0}, {75, 128, 6, 4, 0, 1, 0, 0},
    {3, 128, 12, 4, 0, 0, 0, 0}, {4, 128, 13, 4, 0, 0, 0, 0}, {12, 64, 12, 4, 0, 0, 0, 0}, {14, 64, 13, 4, 0, 0, 0, 0},
    {30, 32, 12, 4, 0, 0, 0, 0}, {32, 32, 13, 4, 0, 0, 0, 0},
};

constexpr uint8_t kKindDxt1 = 4, kKindDxt3 = 5, kKindDxt5 = 6, kKind565 = 7, kKind1555 = 8, kKind4444 = 9,
                  kKindNibbles = 10, kKindDepth24 = 11, kKindUnsigned = 12, kKindSigned = 13;
constexpr uint8_t kSpreadLuminance = 1, kSpreadIntensity = 2, kSpreadLuminanceAlpha = 3;
bool isBlockFormat(const FormatInfo& f) { return f.kind >= kKindDxt1 && f.kind <= kKindDxt5; }
bool isIntegerFormat(const FormatInfo& f) { return f.kind == kKindUnsigned || f.kind == kKindSigned; }

// A packed 16-bit texel's components, each field widened to [0, 1].
void decodePacked16(uint8_t kind, uint32_t v, float c[4]) {
  const auto field = [v](uint32_t shift, uint32_t bits) {
    return static_cast<float>((v >> shift) & ((1u << bits) - 1)) / static_cast<float>((1u << bits) - 1);
  };
  if (kind == kKind565) {
    c[0] = field(11, 5), c[1] = field(5, 6), c[2] = field(0, 5), c[3] = 1;
  } else if (kind == kKind1555) {
    c[0] = field(10, 5), c[1] = field(5, 5), c[2] = field(0, 5), c[3] = field(15, 1);
  } else {
    c[0] = field(8, 4), c[1] = field(4, 4), c[2] = field(0, 4), c[3] = field(12, 4);
  }
}

const FormatInfo* findFormat(uint32_t code) {
  for (const FormatInfo& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// Word A bits 27-29: 0 a texel run and 1 one-dimensional (one row), 2
// two-dimensional, 3 volume, 4 cube; 5 and 6 the one- and two-dimensional
// arrays, 7 the cube array (not modelled).
constexpr uint32_t kViewTexels = 0, kView1d = 1, kView2d = 2, kViewVolume = 3, kViewCube = 4, kView1dArray = 5,
                   kView2dArray = 6;

uint32_t alignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

uint32_t ceilLog2(uint32_t v) {
  uint32_t l = 0;
  while ((1u << l) < v) l++;
  return l;
}

// The smallest slot of a level in the mip tail, by bits per element.
void tailMinimum(uint32_t bits, uint32_t* w, uint32_t* h) {
  switch (bits) {
    case 8: *w = 16, *h = 8; break;
    case 16: *w = 8, *h = 8; break;
    case 32: *w = 8, *h = 4; break;
    case 64: *w = 4, *h = 4; break;
    default: *w = 4, *h = 2; break;
  }
}

// Levels of a tiled view take whole tiles one after the other; levels of a
// linear view follow each other with the pitch halving down to 64 bytes.
// A level holds its layers back to back: the six faces of a cube (+X, -X,
// +Y, -Y, +Z, -Z) or the slices of a volume level, whose depth is word D
// bits 0-11 (plus the two border texels) halving with the level.
bool readView(const ShaderTexture& t, View* v, char* why, uint32_t bytes) {
  uint32_t a = t.view[0], w = t.view[1], dw = t.view[2], e = t.view[3];
  uint32_t formatCode = (a >> 20) & 0x7F;
  v->format = findFormat(formatCode);
  if (!v->format) {
    snprintf(why, bytes, "view format %u not modelled", formatCode);
    return false;
  }
  uint32_t type = (a >> 27) & 7;
  if (type > kView2dArray) {
    snprintf(why, bytes, "view type %u not modelled", type);
    return false;
  }
  v->type = type;
  v->is1d = type == kViewTexels || type == kView1d || type == kView1dArray;
  // An array view holds word D bits 0-9 layers, from the resource's slice
  // word E bits 25-31 (bits 7-8 in word A bits 18-19) on; each level of the
  // resource stores its array size of layers, word D bits 14-20 (bits 7-8
  // in bits 10-11), or the view's own layers where that field is 0.
  const bool array = type == kView1dArray || type == kView2dArray;
  v->layers = array ? dw & 0x3FF : 1;
  v->firstLayer = array ? (e >> 25 & 0x7F) | (a >> 18 & 3) << 7 : 0;
  const uint32_t arraySize = (dw >> 14 & 0x7F) | (dw >> 10 & 3) << 7;
  v->storedLayers = array && arraySize ? arraySize : v->layers;
  bool linear = (a >> 31) & 1;
  const bool blocks = isBlockFormat(*v->format);
  v->tile = linear ? nullptr : blocks && v->format->bits == 64 ? findBlockTile() : findTile(v->format->bits);
  v->scatter = tileScatter(v->tile);
  // With the border bit each level is stored with a one-texel border on
  // every side it has; its size words give the texels inside the border.
  v->border = (dw >> 31) != 0;
  uint32_t extra = v->border ? 2 : 0;
  // A run of texels holds its count in word W bits 0-13 and its bits 14 and
  // up in bits 16-31; the other views their width in bits 0-15.
  uint32_t width = type == kViewTexels ? (w & 0x3FFF) | (w >> 16) << 14 : w & 0xFFFF;
  uint32_t height = v->is1d ? 1 : w >> 16;
  uint32_t depth = type == kViewVolume ? dw & 0xFFF : 1;
  if (width == 0 || height == 0 || depth == 0 || v->layers == 0) {
    snprintf(why, bytes, "view of size 0");
    return false;
  }
  uint32_t firstMip = (e >> 21) & 15;
  v->levels = ((dw >> 26) & 15) + 1;
  uint64_t address = static_cast<uint64_t>(a & 0x3FFFF) << 14;
  uint32_t bytesPerTexel = v->format->bits / 8;
  uint32_t pitch0 = (e & 0x1FFF) * 64;
  // The mip tail of a tiled view: square slots for two-dimensional views
  // and cubes of power-of-two sizes, else slots of at least the minimum
  // level size of the element size; the packed levels stack their rows
  // down from the first tile after the whole-tile levels.
  const bool square = (type == 2 || type == kViewCube) && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
  uint32_t minW = 1, minH = 1;
  if (!square && !blocks) tailMinimum(v->format->bits, &minW, &minH);
  uint64_t tail = 0;
  uint32_t tailRows = 0;
  for (uint32_t l = 0; l < firstMip + v->levels && l < 16; l++) {
    Level& lv = v->level[l < firstMip ? 0 : l - firstMip];
    lv.address = address;
    lv.width = width >> l ? width >> l : 1;
    lv.height = height >> l ? height >> l : 1;
    lv.depth = depth >> l ? depth >> l : 1;
    lv.packed = false;
    // The stored texels, the border included.
    const uint32_t storedW = lv.width + extra, storedH = v->is1d ? 1 : lv.height + extra;
    const uint32_t layers = type == kViewCube ? 6 : type == kViewVolume ? lv.depth + extra : v->storedLayers;
    uint64_t size;
    const uint32_t tw = v->tile ? 1u << v->tile->widthLog2 : 0, th = v->tile ? 1u << v->tile->heightLog2 : 0;
    // Block formats are laid out in blocks: a level's elements are its
    // 4 x 4 blocks.
    const uint32_t ew = blocks ? (storedW + 3) / 4 : storedW, eh = blocks ? (storedH + 3) / 4 : storedH;
    const uint32_t ow = std::max(ew, minW), oh = std::max(eh, minH);
    if (v->tile && ow <= tw && oh <= th && !(ow == tw && oh == th)) {
      uint32_t wl = ceilLog2(ow), hl = ceilLog2(oh);
      if (square && wl != hl) wl = hl = std::max(wl, hl);
      if (!tail) tail = address;
      lv.packed = true;
      lv.address = tail;
      lv.rowBase = tailRows;
      lv.slotW = 1u << wl;
      lv.slotH = 1u << hl;
      lv.perRow = tw >> wl;
      tailRows += (layers * lv.slotW + tw - 1) / tw * lv.slotH;
      lv.pitch = 1;
      lv.layerBytes = 0;
      continue;
    }
    if (v->tile) {
      uint32_t tw = 1u << v->tile->widthLog2, th = 1u << v->tile->heightLog2;
      lv.pitch = alignUp(ew, tw) / tw;
      size = static_cast<uint64_t>(lv.pitch) * (alignUp(eh, th) / th) * 16384u;
    } else {
      lv.pitch = pitch0 >> l;
      if (lv.pitch < 64) lv.pitch = 64;
      if (lv.pitch < ew * bytesPerTexel) lv.pitch = alignUp(ew * bytesPerTexel, 64);
      size = static_cast<uint64_t>(lv.pitch) * eh;
    }
    lv.layerBytes = size;
    address += size * layers;
  }
  if (firstMip + v->levels > 16) v->levels = 16 - firstMip;
  return true;
}

float unorm(uint32_t v, uint32_t bits) { return static_cast<float>(v) / static_cast<float>((1u << bits) - 1); }

// unorm(v, 8) of every byte, formed once.
struct Unorm8Table {
  float value[256];
  constexpr Unorm8Table() : value() {
    for (uint32_t v = 0; v < 256; v++) value[v] = static_cast<float>(v) / 255.0f;
  }
};
constexpr Unorm8Table kUnorm8;

float halfToFloat(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
  float f;
  if (exp == 0) f = std::ldexp(static_cast<float>(man), -24);
  else if (exp == 31) f = man ? NAN : INFINITY;
  else f = std::ldexp(static_cast<float>(man | 1024), static_cast<int>(exp) - 25);
  return sign ? -f : f;
}

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The colour of texel (x, y) of an S3TC colour block (two 5-6-5 end points,
// then 2-bit indices from the low bits of the first index byte, a row a
// byte): four colours when c0 > c1 or the block is DXT3's or DXT5's, else
// three and transparent black. End points widen by bit replication; the
// palette entries between them are the exact thirds and halves.
void decodeColourBlock(const uint8_t* b, uint32_t x, uint32_t y, bool fourAlways, float out[4]) {
  const uint32_t c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
  const auto widen = [](uint32_t v, uint32_t bits) {
    return static_cast<float>(v << (8 - bits) | v >> (2 * bits - 8)) / 255.0f;
  };
  const float e[2][3] = {{widen(c0 >> 11, 5), widen((c0 >> 5) & 63, 6), widen(c0 & 31, 5)},
                         {widen(c1 >> 11, 5), widen((c1 >> 5) & 63, 6), widen(c1 & 31, 5)}};
  const uint32_t index = (b[4 + y] >> (2 * x)) & 3;
  out[3] = 1;
  for (uint32_t i = 0; i < 3; i++) {
    if (index < 2) out[i] = e[index][i];
    else if (fourAlways || c0 > c1) out[i] = index == 2 ? (2 * e[0][i] + e[1][i]) / 3 : (e[0][i] + 2 * e[1][i]) / 3;
    else out[i] = index == 2 ? (e[0][i] + e[1][i]) / 2 : 0;
  }
  if (!fourAlways && c0 <= c1 && index == 3) out[3] = 0;
}

// Texel (x, y) of a DXT1 (8 bytes), DXT3 or DXT5 (16 bytes: the alpha half,
// then a colour block) block.
void decodeBlockTexel(uint32_t kind, const uint8_t* b, uint32_t x, uint32_t y, float out[4]) {
  if (kind == kKindDxt1) {
    decodeColourBlock(b, x, y, false, out);
    return;
  }
  decodeColourBlock(b + 8, x, y, true, out);
  const uint32_t t = 4 * y + x;
  if (kind == kKindDxt3) {
    // Explicit 4-bit alphas, texel 0 in the low half of the first byte.
    out[3] = static_cast<float>((b[t / 2] >> (4 * (t & 1))) & 15) / 15.0f;
    return;
  }
  // Two alpha end points and 3-bit indices from bit 0 of byte 2: eight
  // alphas when a0 > a1, else six and 0 and 1.
  const float a0 = b[0] / 255.0f, a1 = b[1] / 255.0f;
  uint64_t bits = 0;
  for (uint32_t i = 0; i < 6; i++) bits |= uint64_t{b[2 + i]} << (8 * i);
  const uint32_t index = (bits >> (3 * t)) & 7;
  if (index == 0) out[3] = a0;
  else if (index == 1) out[3] = a1;
  else if (b[0] > b[1]) out[3] = ((8 - index) * a0 + (index - 1) * a1) / 7;
  else if (index < 6) out[3] = ((6 - index) * a0 + (index - 1) * a1) / 5;
  else out[3] = index == 6 ? 0.0f : 1.0f;
}

// The stored bytes of texel (x, y) of a layer (a block format's whole
// block) into raw; false when its memory is not mapped.
bool readTexel(const View& v, const Level& lv, uint32_t x, uint32_t y, uint32_t layer, const ShaderMemory& memory,
               uint8_t raw[16]) {
  const FormatInfo& f = *v.format;
  uint32_t bpt = f.bits / 8;
  // A block format reads the texel's block; the texel within it is decoded
  // from it.
  if (isBlockFormat(f)) x /= 4, y /= 4;
  uint64_t offset;
  if (lv.packed) {
    const uint32_t th = 1u << v.tile->heightLog2;
    const uint32_t px = layer % lv.perRow * lv.slotW + x, py = lv.rowBase + layer / lv.perRow * lv.slotH + y;
    offset = uint64_t{py / th} * 16384u + tiledOffset(*v.tile, px, py % th, 1);
  } else if (v.tile) {
    const TileShape& t = *v.tile;
    offset = (uint64_t{y >> t.heightLog2} * lv.pitch + (x >> t.widthLog2)) * 16384u +
             (v.scatter->x[x & ((1u << t.widthLog2) - 1)] | v.scatter->y[y & ((1u << t.heightLog2) - 1)]);
    offset += layer * lv.layerBytes;
  } else {
    offset = static_cast<uint64_t>(y) * lv.pitch + x * bpt;
    offset += layer * lv.layerBytes;
  }
  std::memset(raw, 0, 16);
  const uint64_t at = lv.address + offset;
  if (memory.host && at + bpt <= memory.hostBytes && at + bpt > at) {
    memcpy(raw, memory.host + at, bpt);
    return true;
  }
  return memory.read && memory.read(memory.context, at, raw, bpt);
}

// The colour of a texel from its stored bytes (tx, ty: its place in a
// block of a block format).
void decodeTexel(const FormatInfo& f, const uint8_t raw[16], uint32_t tx, uint32_t ty, float out[4]) {
  // Four bytes of linear colour, the commonest texel: four table reads
  // and one store of the whole colour.
  if (f.kind == 0 && f.channels == 4 && !f.srgb && !f.alphaOnly && !f.spread) {
    const uint32_t red = f.bgra ? 2 : 0;
    const float c[4] = {kUnorm8.value[raw[red]], kUnorm8.value[raw[1]], kUnorm8.value[raw[2 - red]],
                        kUnorm8.value[raw[3]]};
    memcpy(out, c, sizeof(c));
    return;
  }
  float c[4] = {0, 0, 0, 1};
  if (isBlockFormat(f)) {
    decodeBlockTexel(f.kind, raw, tx, ty, c);
    if (f.srgb)
      for (uint32_t i = 0; i < 3; i++) c[i] = srgbToLinear(c[i]);
    memcpy(out, c, sizeof(c));
    return;
  }
  if (f.kind >= kKind565 && f.kind <= kKind4444) {
    decodePacked16(f.kind, static_cast<uint32_t>(raw[0] | raw[1] << 8), out);
    return;
  }
  if (isIntegerFormat(f)) {
    // Integer channels reach the program as words, not converted: the
    // unsigned ones zero-extended, the signed ones sign-extended to 32
    // bits; missing channels read 0, 0, 0 and the integer 1. The words
    // travel in the float slots bit for bit (nothing filters them).
    uint32_t w[4];
    widenIntegerWords(raw, f.bits / 8 / f.channels, f.channels, f.kind == kKindSigned, w);
    memcpy(out, w, sizeof(w));
    return;
  }
  if (f.kind == 0) {
    for (uint32_t i = 0; i < f.channels; i++) c[i] = kUnorm8.value[raw[i]];
  } else {
    for (uint32_t i = 0; i < f.channels; i++) {
      switch (f.kind) {
        case 1: c[i] = unorm(static_cast<uint32_t>(raw[2 * i] | raw[2 * i + 1] << 8), 16); break;
        case 2: memcpy(&c[i], raw + 4 * i, 4); break;
        case kKindNibbles: c[i] = unorm((raw[0] >> (4 * i)) & 0xF, 4); break;
        case kKindDepth24: c[i] = unorm(static_cast<uint32_t>(raw[0] | raw[1] << 8 | raw[2] << 16), 24); break;
        default: c[i] = halfToFloat(static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8)); break;
      }
    }
  }
  if (f.bgra) std::swap(c[0], c[2]);
  if (f.srgb)
    for (uint32_t i = 0; i < 3; i++) c[i] = srgbToLinear(c[i]);
  if (f.alphaOnly) {
    c[3] = c[0];
    c[0] = 0;
  }
  if (f.spread) {
    c[3] = f.spread == kSpreadIntensity ? c[0] : f.spread == kSpreadLuminanceAlpha ? c[1] : 1.0f;
    c[1] = c[2] = c[0];
  }
  memcpy(out, c, sizeof(c));
}

// A comparison sample's result from the filtered texel c: the stored value
// (alpha of an alpha view, else red) compared with the reference by the
// sampler's function code (0 never, 1 less, 2 equal, 3 less or equal, 4
// greater, 5 not equal, 6 greater or equal, 7 always: the reference on the
// left), and the outcome, 1 or 0, then takes the stored value's place: the
// view spreads it as it spreads a texel's one channel (luminance (p, p, p,
// 1), intensity (p, p, p, p), alpha (0, 0, 0, p), a plain one-channel view
// (p, 0, 0, 1)); a view of more channels gives it in every component.
void compareAndArrange(const FormatInfo& f, uint32_t function, float reference, float c[4]) {
  const float t = f.alphaOnly ? c[3] : c[0];
  // A view of unsigned normalised values holds only [0, 1]: the reference
  // is clamped to it first; float views compare it as it comes.
  if (f.kind != 2 && f.kind != 3) reference = reference < 0.0f ? 0.0f : reference > 1.0f ? 1.0f : reference;
  bool pass;
  switch (function) {
    case 0: pass = false; break;
    case 1: pass = reference < t; break;
    case 2: pass = reference == t; break;
    case 3: pass = reference <= t; break;
    case 4: pass = reference > t; break;
    case 5: pass = reference != t; break;
    case 6: pass = reference >= t; break;
    default: pass = true; break;
  }
  const float p = pass ? 1.0f : 0.0f;
  if (f.alphaOnly) {
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = p;
  } else if (f.spread == kSpreadLuminance) {
    c[0] = c[1] = c[2] = p;
    c[3] = 1.0f;
  } else if (f.channels == 1 && f.spread == 0) {
    c[0] = p;
    c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
  } else {
    c[0] = c[1] = c[2] = c[3] = p;
  }
}

// One texel; false when its memory is not mapped.
bool fetch(const View& v, const Level& lv, uint32_t x, uint32_t y, uint32_t layer, const ShaderMemory& memory,
           float out[4]) {
  uint8_t raw[16];
  if (!readTexel(v, lv, x, y, layer, memory, raw)) return false;
  decodeTexel(*v.format, raw, x & 3, y & 3, out);
  return true;
}

// Wraps texel index i of a level of size n; -1 selects the border.
inline int32_t wrap(int32_t i, int32_t n, uint32_t mode) {
  switch (mode) {
    case 0: {  // repeat (a power of two by its low bits)
      if (n > 0 && (n & (n - 1)) == 0) return i & (n - 1);
      int32_t r = i % n;
      return r < 0 ? r + n : r;
    }
    case 1: {  // mirrored repeat
      int32_t period = 2 * n;
      int32_t r = i % period;
      if (r < 0) r += period;
      return r < n ? r : period - 1 - r;
    }
    case 3:  // clamp to border
    case 5:  // clamp: coordinates clamped to [0, 1], the filter reaches the border
      return i < 0 || i >= n ? -1 : i;
    default:  // clamp to edge
      return i < 0 ? 0 : i >= n ? n - 1 : i;
  }
}

// A floored texel coordinate as an index the wrap rules take. Past
// +-2^30, beyond every level and a multiple of every power-of-two size, it
// is held there: repeat and mirrored repeat read texel 0 of such sizes,
// the clamps their edge or the border. NaN is index 0.
int32_t texelIndex(float floored) {
  constexpr float kLimit = 1073741824.0f;
  if (!(floored == floored)) return 0;
  return static_cast<int32_t>(floored < -kLimit ? -kLimit : floored > kLimit ? kLimit : floored);
}

// The weight of the next texel of a linear filter; 0 where the coordinate
// was not finite.
float texelWeight(float x, float floored) {
  const float a = x - floored;
  return a >= 0 && a < 1 ? a : 0;
}

// The nearest level to a level of detail of at least 0: ceil(level + 0.5)
// - 1, so a level of n + 0.5 still selects n.
uint32_t nearestLevel(float level) { return static_cast<uint32_t>(std::ceil(level + 0.5f)) - 1; }

// The view of texture slot t, read from its words again only when they
// changed since the cache last read them; null when they do not read.
const View* cachedView(ShaderViewCache* cache, uint32_t t, const ShaderTexture& words, char* why, size_t n) {
  if (!cache->valid[t] || memcmp(cache->words[t], words.view, sizeof(words.view)) != 0) {
    cache->valid[t] = false;
    if (!readView(words, &cache->view[t], why, n)) return nullptr;
    memcpy(cache->words[t], words.view, sizeof(words.view));
    cache->valid[t] = true;
  }
  return &cache->view[t];
}

// The filter, mip mode and level shaderSample picks for a sample whose
// level comes from the sampler's bias alone.
// Sampler word 1 bits 0-13: the bias, signed, in 1/64 steps.
float samplerBias(uint32_t w1) { return static_cast<float>(static_cast<int32_t>((w1 & 0x3FFF) << 18) >> 18) / 64.0f; }

struct BiasChoice {
  uint32_t filter;
  uint32_t mip;
  uint32_t level;
};

BiasChoice biasLevel(const ShaderSampler& sm, const View& view) {
  const uint32_t w0 = sm.word[0], w1 = sm.word[1], w2 = sm.word[2];
  const float lod = samplerBias(w1) - static_cast<float>((w2 >> 6) & 15);
  const bool minify = lod > 0;
  BiasChoice c;
  c.filter = minify ? (w0 >> 6) & 3 : (w0 >> 4) & 3;
  c.mip = minify ? (w0 >> 9) & 3 : 0;
  uint32_t first = (w2 >> 6) & 15, last = (w2 >> 16) & 15;
  if (last > view.levels - 1) last = view.levels - 1;
  if (first > last) first = last;
  float level = static_cast<float>(first) + (lod > 0 ? lod : 0);
  if (level > static_cast<float>(last)) level = static_cast<float>(last);
  uint32_t l = c.mip == 1 ? nearestLevel(level) : first;
  if (l > last) l = last;
  c.level = l;
  return c;
}

struct Sampling {
  const View* view;
  const ShaderSampler* sampler;
  const ShaderMemory* memory;
  uint32_t wrapS, wrapT, wrapR;
  int32_t offsetU, offsetV, offsetW;  // texel offsets; w moves a volume's slices
  uint32_t face;  // the cube face or array layer a sample reads
};

// Texel (x, y) of slice z of a volume level, or of the sampled cube face.
bool texel(const Sampling& s, const Level& lv, int32_t x, int32_t y, int32_t z, float out[4]) {
  int32_t wx = wrap(x, static_cast<int32_t>(lv.width), s.wrapS);
  int32_t wy = wrap(y, static_cast<int32_t>(lv.height), s.wrapT);
  int32_t layer = static_cast<int32_t>(s.face);
  if (s.view->type == kViewVolume) layer = wrap(z, static_cast<int32_t>(lv.depth), s.wrapR);
  if (s.view->border) {
    // Texels beyond the edge a clamp reaches are the stored border texels
    // beside it (index -1 or the size, each axis clamped to them), never
    // the border colour; the texels inside lie one texel in.
    const auto stored = [](int32_t i, int32_t wrapped, uint32_t n) {
      return wrapped >= 0 ? wrapped + 1 : i < 0 ? 0 : static_cast<int32_t>(n) + 1;
    };
    const uint32_t sx = static_cast<uint32_t>(stored(x, wx, lv.width));
    const uint32_t sy = s.view->is1d ? 0 : static_cast<uint32_t>(stored(y, wy, lv.height));
    const uint32_t sl = s.view->type == kViewVolume ? static_cast<uint32_t>(stored(z, layer, lv.depth))
                                                    : static_cast<uint32_t>(layer);
    return fetch(*s.view, lv, sx, sy, sl, *s.memory, out);
  }
  if (wx < 0 || wy < 0 || layer < 0) {
    memcpy(out, s.sampler->border, 16);
    return true;
  }
  return fetch(*s.view, lv, static_cast<uint32_t>(wx), static_cast<uint32_t>(wy), static_cast<uint32_t>(layer),
               *s.memory, out);
}

bool filterPlane(const Sampling& s, const Level& lv, float u, float v, int32_t z, bool linear, float out[4]);

// A volume level: the two slices around r x depth - 0.5 mixed by the linear
// filter, the slice r x depth holds for point sampling.
bool filterLevel(const Sampling& s, const Level& lv, float u, float v, float r, bool linear, float out[4]) {
  if (s.view->type != kViewVolume) return filterPlane(s, lv, u, v, 0, linear, out);
  if (s.wrapR == 5) r = r < 0 ? 0 : r > 1 ? 1 : r;
  float z = r * static_cast<float>(lv.depth);
  if (!linear) {
    int32_t zi = texelIndex(std::floor(z)) + s.offsetW;
    if (s.wrapR == 5 && zi >= static_cast<int32_t>(lv.depth)) zi = static_cast<int32_t>(lv.depth) - 1;
    return filterPlane(s, lv, u, v, zi, false, out);
  }
  z -= 0.5f;
  const float fz = std::floor(z), az = texelWeight(z, fz);
  const int32_t z0 = texelIndex(fz) + s.offsetW;
  float a[4], b[4];
  if (!filterPlane(s, lv, u, v, z0, true, a) || !filterPlane(s, lv, u, v, z0 + 1, true, b))
    return false;
  for (int c = 0; c < 4; c++) out[c] = a[c] * (1 - az) + b[c] * az;
  return true;
}

bool filterPlane(const Sampling& s, const Level& lv, float u, float v, int32_t z, bool linear, float out[4]) {
  if (s.wrapS == 5) u = u < 0 ? 0 : u > 1 ? 1 : u;
  if (s.wrapT == 5) v = v < 0 ? 0 : v > 1 ? 1 : v;
  float x = u * static_cast<float>(lv.width), y = v * static_cast<float>(lv.height);
  if (!linear) {
    // A clamped coordinate of 1.0 picks the last texel, not the border.
    int32_t xi = texelIndex(std::floor(x)) + s.offsetU, yi = texelIndex(std::floor(y)) + s.offsetV;
    if (s.wrapS == 5 && xi >= static_cast<int32_t>(lv.width)) xi = static_cast<int32_t>(lv.width) - 1;
    if (s.wrapT == 5 && yi >= static_cast<int32_t>(lv.height)) yi = static_cast<int32_t>(lv.height) - 1;
    return texel(s, lv, xi, yi, z, out);
  }
  x -= 0.5f;
  y -= 0.5f;
  float fx = std::floor(x), fy = std::floor(y);
  const float ax = texelWeight(x, fx), ay = texelWeight(y, fy);
  const int32_t x0 = texelIndex(fx) + s.offsetU, y0 = texelIndex(fy) + s.offsetV;
  float t[4][4];
  if (!texel(s, lv, x0, y0, z, t[0]) || !texel(s, lv, x0 + 1, y0, z, t[1])) return false;
  if (s.view->is1d) {
    for (int c = 0; c < 4; c++) out[c] = t[0][c] * (1 - ax) + t[1][c] * ax;
    return true;
  }
  if (!texel(s, lv, x0, y0 + 1, z, t[2]) || !texel(s, lv, x0 + 1, y0 + 1, z, t[3])) return false;
  for (int c = 0; c < 4; c++)
    out[c] = (t[0][c] * (1 - ax) + t[1][c] * ax) * (1 - ay) + (t[2][c] * (1 - ax) + t[3][c] * ax) * ay;
  return true;
}

// The face of a cube direction and its face coordinates: the major axis
// picks the face, the other two components divided by it give s and t
// mapped from [-1, 1] to [0, 1].
void cubeFace(float rx, float ry, float rz, uint32_t* face, float* u, float* v) {
  const float ax = std::fabs(rx), ay = std::fabs(ry), az = std::fabs(rz);
  float sc, tc, ma;
  if (ax >= ay && ax >= az) {
    *face = rx >= 0 ? 0 : 1;
    sc = rx >= 0 ? -rz : rz;
    tc = -ry;
    ma = ax;
  } else if (ay >= az) {
    *face = ry >= 0 ? 2 : 3;
    sc = rx;
    tc = ry >= 0 ? rz : -rz;
    ma = ay;
  } else {
    *face = rz >= 0 ? 4 : 5;
    sc = rz >= 0 ? rx : -rx;
    tc = -ry;
    ma = az;
  }
  *u = ma > 0 ? 0.5f * (sc / ma + 1) : 0.5f;
  *v = ma > 0 ? 0.5f * (tc / ma + 1) : 0.5f;
}

// The level of detail of the gradient form: log2 of the longer of the two
// gradients measured in texels of the first level; a cube's direction
// gradients count as on a face at distance 1 (half a face a unit). A
// one-dimensional view measures s alone: the y lane of a one-dimensional
// array is its layer, whose change across a quad is no distance in texels.
float gradientLod(const View& v, const uint32_t (*gradients)[4]) {
  const Level& lv = v.level[0];
  const float half = 0.5f * static_cast<float>(lv.width);
  const bool cube = v.type == kViewCube;
  const float size[3] = {cube ? half : static_cast<float>(lv.width),
                         cube ? half : v.is1d ? 0.0f : static_cast<float>(lv.height),
                         cube ? half : v.type == kViewVolume ? static_cast<float>(lv.depth) : 0.0f};
  float longest = 0;
  for (uint32_t k = 0; k < 2; k++) {
    float sum = 0;
    for (uint32_t c = 0; c < 3; c++) {
      const float t = shaderBitsToFloat(gradients[k][c]) * size[c];
      sum += t * t;
    }
    if (sum > longest) longest = sum;
  }
  return longest > 0 ? 0.5f * std::log2(longest) : -1000.0f;
}

// A fetch from a buffer of 16-byte records: record x (unsigned) of the
// buffer, its four words unconverted (the word picks the components it writes).
// Only the fetch reads a buffer; an unbound buffer or memory the engine
// cannot read stops the run.
bool fetchRecord(const ShaderInstr& d, const uint32_t coord[4], const ShaderInvocation& inv, uint32_t out[4],
                 ShaderFault* fault) {
  const uint32_t b = d.texture - kShaderBufferTextureFirst;
  if (d.op != 0x1F40) {
    snprintf(fault->text, sizeof(fault->text), "texture %u is a buffer: only a fetch reads it", d.texture);
    return false;
  }
  const uint64_t base = inv.buffers[b];
  if (base == 0) {
    snprintf(fault->text, sizeof(fault->text), "buffer %u not bound", b);
    return false;
  }
  uint32_t record[4];
  const uint64_t address = base + 16ull * coord[0];
  if (!inv.memory.read || !inv.memory.read(inv.memory.context, address, record, sizeof(record))) {
    snprintf(fault->text, sizeof(fault->text), "buffer memory not mapped");
    return false;
  }
  for (uint32_t c = 0; c < 4; c++) out[c] = record[c];
  return true;
}

}  // namespace

bool shaderSample(const ShaderInstr& d, const uint32_t coord[4], const ShaderInvocation& inv, uint32_t out[4],
                  ShaderFault* fault, const uint32_t (*gradients)[4]) {
  if (d.texture >= kShaderBufferTextureFirst && d.texture - kShaderBufferTextureFirst < inv.bufferCount)
    return fetchRecord(d, coord, inv, out, fault);
  if (d.texture >= inv.textureCount || d.sampler >= inv.samplerCount) {
    snprintf(fault->text, sizeof(fault->text), "texture %u or sampler %u not bound", d.texture, d.sampler);
    return false;
  }
  // The view's reading, from the invocation's cache while its words are
  // the same.
  const ShaderTexture& words = inv.textures[d.texture];
  View local;
  const View* viewRead = &local;
  ShaderViewCache* cache = inv.views;
  if (cache && d.texture < 16) {
    viewRead = cachedView(cache, d.texture, words, fault->text, sizeof(fault->text));
    if (!viewRead) return false;
  } else if (!readView(words, &local, fault->text, sizeof(fault->text))) {
    return false;
  }
  const View& view = *viewRead;
  const ShaderSampler& sm = inv.samplers[d.sampler];
  uint32_t w0 = sm.word[0], w1 = sm.word[1], w2 = sm.word[2];
  Sampling s{&view, &sm, &inv.memory, (w0 >> 11) & 7, (w0 >> 14) & 7, (w0 >> 17) & 7,
             d.texelOffset[0], d.texelOffset[1], d.texelOffset[2], 0};
  float u = shaderBitsToFloat(coord[0]), v = view.is1d ? 0.5f : shaderBitsToFloat(coord[1]);
  float r = shaderBitsToFloat(coord[2]);
  if (view.type == kViewCube) cubeFace(u, v, r, &s.face, &u, &v);
  // The layer of an array view follows the texture's own coordinates (y of
  // a one-dimensional array, z of a two-dimensional one).
  const bool array = view.type == kView1dArray || view.type == kView2dArray;
  const uint32_t layerWord = coord[view.type == kView1dArray ? 1 : 2];
  if (array && d.op != 0x1F40) {
    // The nearest layer, clamped to the layers there are.
    const float l = std::floor(shaderBitsToFloat(layerWord) + 0.5f);
    const float top = static_cast<float>(view.layers - 1);
    s.face = view.firstLayer + (l > 0 ? static_cast<uint32_t>(l < top ? l : top) : 0);
  }
  const bool integer = isIntegerFormat(*view.format);
  float result[4];
  if (d.op == 0x1F40) {  // integer texel address, level in w
    uint32_t level = coord[3] < view.levels ? coord[3] : view.levels - 1;
    const Level& lv = view.level[level];
    int32_t x = static_cast<int32_t>(coord[0]) + s.offsetU, y = view.is1d ? 0 : static_cast<int32_t>(coord[1]) + s.offsetV;
    int32_t z = view.type == kViewVolume ? static_cast<int32_t>(coord[2]) + s.offsetW
                : array                    ? static_cast<int32_t>(layerWord)
                                           : 0;
    const int32_t depth = static_cast<int32_t>(array ? view.layers : lv.depth);
    if (x < 0 || y < 0 || z < 0 || x >= static_cast<int32_t>(lv.width) || y >= static_cast<int32_t>(lv.height) ||
        z >= depth) {
      memset(result, 0, sizeof(result));
    } else if (const uint32_t in = view.border ? 1 : 0;
               !fetch(view, lv, static_cast<uint32_t>(x) + in, static_cast<uint32_t>(y) + (view.is1d ? 0 : in),
                      static_cast<uint32_t>(z) + (view.type == kViewVolume ? in : view.firstLayer), inv.memory,
                      result)) {
      snprintf(fault->text, sizeof(fault->text), "texel memory not mapped");
      return false;
    }
  } else {
    // Level of detail, counted from the sampler's first level: the
    // sampler's bias (a level number: it holds the first level's), plus w
    // for the bias form and for the explicit-level form, plus the gradients'
    // level in texels of the first level for the gradient form and for the
    // implicit forms run with their quad neighbours, less the first level;
    // 0 for the level-0 comparison.
    const float firstLevel = static_cast<float>((w2 >> 6) & 15);
    float lod = samplerBias(w1) - firstLevel;
    if (d.op == 0x1F10) lod += shaderBitsToFloat(coord[3]);
    if (d.op == 0x1F20) lod += shaderBitsToFloat(coord[3]);
    if (gradients) lod += gradientLod(view, gradients) - firstLevel;
    if (d.op == 0x1F60) lod = 0;
    uint32_t first = (w2 >> 6) & 15, last = (w2 >> 16) & 15;
    if (last > view.levels - 1) last = view.levels - 1;
    if (first > last) first = last;
    bool minify = lod > 0;
    uint32_t filter = minify ? (w0 >> 6) & 3 : (w0 >> 4) & 3;
    // Integer texels are never mixed: they are read with the point filter
    // from the nearest level whatever the sampler asks.
    bool linear = filter != 0 && !integer;
    uint32_t mip = minify ? (w0 >> 9) & 3 : 0;
    if (integer && mip == 2) mip = 1;
    float level = static_cast<float>(first) + (lod > 0 ? lod : 0);
    if (level > static_cast<float>(last)) level = static_cast<float>(last);
    bool ok;
    if (mip == 2) {
      uint32_t l0 = static_cast<uint32_t>(std::floor(level));
      uint32_t l1 = l0 + 1 > last ? last : l0 + 1;
      float frac = level - static_cast<float>(l0);
      float a[4], b[4];
      ok = filterLevel(s, view.level[l0], u, v, r, linear, a) && filterLevel(s, view.level[l1], u, v, r, linear, b);
      for (int c = 0; c < 4; c++) result[c] = a[c] * (1 - frac) + b[c] * frac;
    } else {
      uint32_t l = mip == 1 ? nearestLevel(level) : first;
      if (l > last) l = last;
      ok = filterLevel(s, view.level[l], u, v, r, linear, result);
    }
    if (!ok) {
      snprintf(fault->text, sizeof(fault->text), "texel memory not mapped");
      return false;
    }
    // The comparison forms compare the reference (z) with the stored value
    // when the sampler's compare bit is set; without it they sample plainly.
    if ((d.op == 0x1F50 || d.op == 0x1F60) && ((w0 >> 25) & 1))
      compareAndArrange(*view.format, (w0 >> 29) & 7, shaderBitsToFloat(coord[3]), result);
  }
  for (int c = 0; c < 4; c++) out[c] = shaderFloatToBits(result[c]);
  return true;
}

bool shaderPointSampleSetup(const ShaderInstr& d, const ShaderInvocation& inv, ShaderPointSample* out) {
  if (d.op != 0x1F00 || d.texture >= 16 || d.texture >= inv.textureCount || d.sampler >= inv.samplerCount ||
      !inv.views)
    return false;
  char why[8];
  const View* read = cachedView(inv.views, d.texture, inv.textures[d.texture], why, sizeof(why));
  if (!read) return false;
  const View& view = *read;
  if (view.type != kView2d || view.border || isIntegerFormat(*view.format)) return false;
  // The level as shaderSample picks it for this form: the sampler's bias
  // alone, so one level (and one filter) for every coordinate.
  const ShaderSampler& sm = inv.samplers[d.sampler];
  const uint32_t w0 = sm.word[0];
  const BiasChoice choice = biasLevel(sm, view);
  if (choice.filter != 0 || choice.mip == 2) return false;
  const uint32_t l = choice.level;
  out->view = &view;
  out->level = &view.level[l];
  out->memory = &inv.memory;
  out->width = static_cast<float>(out->level->width);
  out->height = static_cast<float>(out->level->height);
  out->offsetU = d.texelOffset[0];
  out->offsetV = d.texelOffset[1];
  out->clampU = ((w0 >> 11) & 7) == 5;
  out->clampV = ((w0 >> 14) & 7) == 5;
  out->wholeTexels = !isBlockFormat(*view.format);
  return true;
}

namespace {

// The texel (x, y) the general sample's point filter picks at (u, v);
// false where it lies outside the level (a texel inside is the same under
// every wrap mode).
bool pointTexel(const ShaderPointSample& p, float u, float v, uint32_t* x, uint32_t* y) {
  if (p.clampU) u = u < 0 ? 0 : u > 1 ? 1 : u;
  if (p.clampV) v = v < 0 ? 0 : v > 1 ? 1 : v;
  const float fx = u * p.width, fy = v * p.height;
  if (!(fx >= 0 && fx < p.width && fy >= 0 && fy < p.height)) return false;
  int32_t xi = static_cast<int32_t>(std::floor(fx)) + p.offsetU, yi = static_cast<int32_t>(std::floor(fy)) + p.offsetV;
  const int32_t w = static_cast<int32_t>(p.level->width), h = static_cast<int32_t>(p.level->height);
  if (p.clampU && xi >= w) xi = w - 1;
  if (p.clampV && yi >= h) yi = h - 1;
  if (xi < 0 || yi < 0 || xi >= w || yi >= h) return false;
  *x = static_cast<uint32_t>(xi);
  *y = static_cast<uint32_t>(yi);
  return true;
}

}  // namespace

bool shaderPointSampleAt(const ShaderPointSample& p, float u, float v, float out[4]) {
  uint32_t x, y;
  return pointTexel(p, u, v, &x, &y) && fetch(*p.view, *p.level, x, y, 0, *p.memory, out);
}

bool shaderPointSampleBytes(const ShaderPointSample& p, float u, float v, uint8_t raw[16]) {
  uint32_t x, y;
  return p.wholeTexels && pointTexel(p, u, v, &x, &y) && readTexel(*p.view, *p.level, x, y, 0, *p.memory, raw);
}

void shaderPointSampleDecode(const ShaderPointSample& p, const uint8_t raw[16], float out[4]) {
  decodeTexel(*p.view->format, raw, 0, 0, out);
}

bool shaderPointSampleTexels(const ShaderPointSample& p, ShaderPointTexels* out) {
  const View& v = *p.view;
  const Level& lv = *p.level;
  const ShaderMemory& m = *p.memory;
  if (!p.wholeTexels || !m.host) return false;
  // The level's extent: its layer 0, whole tiles or whole rows; a level
  // packed into the mip tail is read as a surface one tile across whose
  // rows start at its slot's row (layer 0's slot is the row's first).
  const uint64_t bytes = lv.packed ? uint64_t{(lv.rowBase + lv.height + (1u << v.tile->heightLog2) - 1) >>
                                              v.tile->heightLog2} * 16384u
                                   : lv.layerBytes;
  const uint64_t end = lv.address + bytes;
  if (end < lv.address || end > m.hostBytes || bytes == 0) return false;
  out->base = m.host + lv.address;
  out->tile = v.tile;
  out->scatter = v.scatter;
  out->pitch = lv.packed ? 1 : lv.pitch;
  out->firstRow = lv.packed ? lv.rowBase : 0;
  out->bytes = v.format->bits / 8u;
  return true;
}

bool shaderPlaneSampleSetup(const ShaderInstr& d, const ShaderInvocation& inv, ShaderPlaneSample* out) {
  if ((d.op != 0x1F00 && d.op != 0x1F50) || d.texture >= 16 || d.texture >= inv.textureCount || d.sampler >= inv.samplerCount ||
      !inv.views || !inv.memory.host)
    return false;
  char why[8];
  const View* read = cachedView(inv.views, d.texture, inv.textures[d.texture], why, sizeof(why));
  if (!read) return false;
  const View& view = *read;
  const FormatInfo& f = *view.format;
  if (view.type != kView2d || view.is1d || view.border || f.kind != 0 || f.channels != 4 || f.bits != 32 ||
      f.srgb || f.alphaOnly || f.spread)
    return false;
  const ShaderSampler& sm = inv.samplers[d.sampler];
  const uint32_t w0 = sm.word[0];
  // The comparison form samples plainly without the sampler's compare bit.
  if (d.op == 0x1F50 && ((w0 >> 25) & 1)) return false;
  // The level and filter as shaderSample picks them for these forms: from
  // the sampler's bias alone.
  const BiasChoice choice = biasLevel(sm, view);
  if (choice.mip == 2) return false;
  const uint32_t filter = choice.filter;
  const uint32_t l = choice.level;
  const Level& lv = view.level[l];
  if (lv.packed && !view.tile) return false;
  out->level = &lv;
  // A level packed into the mip tail: layer 0's slot starts the row
  // rowBase of a surface one tile across.
  out->firstRow = lv.packed ? lv.rowBase : 0;
  out->rowPitch = lv.packed ? 1 : lv.pitch;
  out->host = inv.memory.host;
  out->hostBytes = inv.memory.hostBytes;
  out->tile = view.tile;
  out->scatter = view.scatter;
  out->border = sm.border;
  out->width = static_cast<float>(lv.width);
  out->height = static_cast<float>(lv.height);
  out->offsetU = d.texelOffset[0];
  out->offsetV = d.texelOffset[1];
  out->wrapS = (w0 >> 11) & 7;
  out->wrapT = (w0 >> 14) & 7;
  out->red = f.bgra ? 2 : 0;
  out->linear = filter != 0;
  // The level's last texel, and the end of its tile or its bytes.
  const uint64_t lastX = lv.width ? lv.width - 1 : 0, lastY = uint64_t{out->firstRow} + (lv.height ? lv.height - 1 : 0);
  const uint64_t extent = view.tile ? ((lastY >> view.tile->heightLog2) * out->rowPitch + (lastX >> view.tile->widthLog2) + 1) * 16384u
                                    : lastY * out->rowPitch + lastX * 4 + 4;
  out->extent = lv.width && lv.height ? extent : 0;
  const auto repeatMask = [](uint32_t mode, uint32_t size) {
    return mode == 0 && size > 1 && (size & (size - 1)) == 0 ? size - 1 : 0u;
  };
  out->repeatMaskS = repeatMask(out->wrapS, lv.width);
  out->repeatMaskT = repeatMask(out->wrapT, lv.height);
  return true;
}

namespace {

// std::floor of a float without the library call: the value itself
// where it holds no fraction (zeros, past 2^23, not finite), else the
// truncation, less one below zero.
inline float floorOf(float x) {
  if (!(std::fabs(x) < 8388608.0f) || x == 0) return x;
  const float t = static_cast<float>(static_cast<int32_t>(x));
  return t > x ? t - 1.0f : t;
}

// floorOf, texelWeight, texelIndex and the clamp of wrap mode 5 on four
// lanes at once, by the same comparisons and operations.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
inline Float4 unitClamp(Float4 v) {
  const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  return v < zero ? zero : v > one ? one : v;
}
inline Float4 floorLanes(Float4 x) {
  const Float4 zero = {0, 0, 0, 0}, limit = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
  const Int4 magnitude = reinterpret_cast<Int4>(x) & 0x7FFFFFFF;
  const Int4 fraction = (reinterpret_cast<Float4>(magnitude) < limit) & (x != zero);
  // Only the lanes below 2^23 are truncated; the others keep x.
  const Float4 t = __builtin_convertvector(__builtin_convertvector(fraction ? x : zero, Int4), Float4);
  const Float4 f = t > x ? t - 1.0f : t;
  return fraction ? f : x;
}
inline Float4 weightLanes(Float4 x, Float4 floored) {
  const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  const Float4 a = x - floored;
  return (a >= zero) & (a < one) ? a : zero;
}
inline Int4 indexLanes(Float4 floored) {
  const Float4 low = {-1073741824.0f, -1073741824.0f, -1073741824.0f, -1073741824.0f}, high = -low,
               zero = {0, 0, 0, 0};
  const Float4 held = floored < low ? low : floored > high ? high : floored;
  return __builtin_convertvector(floored == floored ? held : zero, Int4);
}

// A texel column or row of a prepared plane sample: wrapped (negative:
// the border colour), and what it adds to the texel's offset.
struct PlaneAxis {
  int32_t index;
  uint64_t tiles;    // tiled: whole tiles (columns) or tile rows; linear: bytes
  uint32_t scatter;  // tiled: the in-tile address bits
};

// The address parts of column ux and of row uy (counted from the level's
// first row) of a wrapped index.
inline void placeColumn(const ShaderPlaneSample& p, uint32_t ux, PlaneAxis* a) {
  if (p.tile) {
    a->tiles = ux >> p.tile->widthLog2;
    a->scatter = p.scatter->x[ux & ((1u << p.tile->widthLog2) - 1)];
  } else {
    a->tiles = ux * 4u;
  }
}
inline void placeRow(const ShaderPlaneSample& p, uint32_t uy, PlaneAxis* a) {
  if (p.tile) {
    a->tiles = uint64_t{uy >> p.tile->heightLog2} * p.rowPitch;
    a->scatter = p.scatter->y[uy & ((1u << p.tile->heightLog2) - 1)];
  } else {
    a->tiles = static_cast<uint64_t>(uy) * p.rowPitch;
  }
}

inline PlaneAxis planeColumn(const ShaderPlaneSample& p, int32_t x) {
  const Level& lv = *p.level;
  PlaneAxis a{wrap(x, static_cast<int32_t>(lv.width), p.wrapS), 0, 0};
  if (a.index < 0) return a;
  placeColumn(p, static_cast<uint32_t>(a.index), &a);
  return a;
}

inline PlaneAxis planeRow(const ShaderPlaneSample& p, int32_t y) {
  const Level& lv = *p.level;
  PlaneAxis a{wrap(y, static_cast<int32_t>(lv.height), p.wrapT), 0, 0};
  if (a.index < 0) return a;
  placeRow(p, static_cast<uint32_t>(a.index) + p.firstRow, &a);
  return a;
}

// planeColumn and planeRow for a wrap that repeats over a power-of-two
// size: the index's low bits.
inline PlaneAxis planeRepeatColumn(const ShaderPlaneSample& p, int32_t x) {
  const uint32_t ux = static_cast<uint32_t>(x) & p.repeatMaskS;
  PlaneAxis a{static_cast<int32_t>(ux), 0, 0};
  placeColumn(p, ux, &a);
  return a;
}
inline PlaneAxis planeRepeatRow(const ShaderPlaneSample& p, int32_t y) {
  const uint32_t iy = static_cast<uint32_t>(y) & p.repeatMaskT;
  PlaneAxis a{static_cast<int32_t>(iy), 0, 0};
  placeRow(p, iy + p.firstRow, &a);
  return a;
}

// Texel (column, row) as texel() reads it: the border colour outside the
// level, else the bytes from local memory decoded as decodeTexel does;
// false where they lie outside local memory.
inline bool planeTexel(const ShaderPlaneSample& p, const PlaneAxis& column, const PlaneAxis& row, float out[4]) {
  if (column.index < 0 || row.index < 0) {
    memcpy(out, p.border, 16);
    return true;
  }
  const uint64_t offset =
      p.tile ? (row.tiles + column.tiles) * 16384u + (column.scatter | row.scatter) : row.tiles + column.tiles;
  const uint64_t at = p.level->address + offset;
  if (!(at + 4 <= p.hostBytes && at + 4 > at)) return false;
  const uint8_t* raw = p.host + at;
  out[0] = kUnorm8.value[raw[p.red]];
  out[1] = kUnorm8.value[raw[1]];
  out[2] = kUnorm8.value[raw[2 - p.red]];
  out[3] = kUnorm8.value[raw[3]];
  return true;
}

}  // namespace

bool shaderPlaneSampleAt(const ShaderPlaneSample& p, const uint32_t coord[4], uint32_t out[4]) {
  // filterPlane's steps for a plane of a two-dimensional view.
  float u = shaderBitsToFloat(coord[0]), v = shaderBitsToFloat(coord[1]);
  if (p.wrapS == 5) u = u < 0 ? 0 : u > 1 ? 1 : u;
  if (p.wrapT == 5) v = v < 0 ? 0 : v > 1 ? 1 : v;
  float x = u * p.width, y = v * p.height;
  float result[4];
  if (!p.linear) {
    int32_t xi = texelIndex(floorOf(x)) + p.offsetU, yi = texelIndex(floorOf(y)) + p.offsetV;
    if (p.wrapS == 5 && xi >= static_cast<int32_t>(p.level->width)) xi = static_cast<int32_t>(p.level->width) - 1;
    if (p.wrapT == 5 && yi >= static_cast<int32_t>(p.level->height)) yi = static_cast<int32_t>(p.level->height) - 1;
    if (!planeTexel(p, planeColumn(p, xi), planeRow(p, yi), result)) return false;
  } else {
    x -= 0.5f;
    y -= 0.5f;
    const float fx = floorOf(x), fy = floorOf(y);
    const float ax = texelWeight(x, fx), ay = texelWeight(y, fy);
    const int32_t x0 = texelIndex(fx) + p.offsetU, y0 = texelIndex(fy) + p.offsetV;
    const PlaneAxis c0 = planeColumn(p, x0), c1 = planeColumn(p, x0 + 1);
    const PlaneAxis r0 = planeRow(p, y0), r1 = planeRow(p, y0 + 1);
    float t[4][4];
    if (!planeTexel(p, c0, r0, t[0]) || !planeTexel(p, c1, r0, t[1]) || !planeTexel(p, c0, r1, t[2]) ||
        !planeTexel(p, c1, r1, t[3]))
      return false;
    for (int c = 0; c < 4; c++)
      result[c] = (t[0][c] * (1 - ax) + t[1][c] * ax) * (1 - ay) + (t[2][c] * (1 - ax) + t[3][c] * ax) * ay;
  }
  for (int c = 0; c < 4; c++) out[c] = shaderFloatToBits(result[c]);
  return true;
}

uint32_t shaderPlaneSampleLanes(const ShaderPlaneSample& p, const uint32_t* u, const uint32_t* v, uint32_t from,
                                uint32_t n, uint32_t* const out[4]) {
  constexpr uint32_t kLanes = 16;
  if (n > kLanes) n = kLanes;
  if (!p.linear) {
    for (uint32_t l = from; l < n; l++) {
      const uint32_t coord[4] = {u[l], v[l], 0, 0};
      uint32_t texel[4];
      if (!shaderPlaneSampleAt(p, coord, texel)) return l;
      for (int c = 0; c < 4; c++) out[c][l] = texel[c];
    }
    return n;
  }
  // The weights and the four texels' places of every lane (a texel's
  // offset in the level, or -1 for the border colour), then the texels'
  // bytes, then the filter's sums over all lanes at once (the lanes not
  // sampled hold zeros).
  alignas(64) float ax[kLanes], ay[kLanes];
  alignas(64) float t[4][4][kLanes];
  alignas(64) int64_t place[4][kLanes];
  uint32_t done = n;
  const uint64_t end = p.level->address + p.extent;
  const bool whole = p.extent && end > p.level->address && end <= p.hostBytes;
  // The coordinates' steps four lanes at a time (the lanes outside the
  // span start from 0 and are not used).
  alignas(64) uint32_t cu[kLanes] = {}, cv[kLanes] = {};
  std::memcpy(cu + from, u + from, 4u * (n - from));
  std::memcpy(cv + from, v + from, 4u * (n - from));
  alignas(64) int32_t firstX[kLanes], firstY[kLanes];
  for (uint32_t q = 0; q < kLanes / 4; q++) {
    Float4 su, sv;
    std::memcpy(&su, cu + 4 * q, sizeof(su));
    std::memcpy(&sv, cv + 4 * q, sizeof(sv));
    if (p.wrapS == 5) su = unitClamp(su);
    if (p.wrapT == 5) sv = unitClamp(sv);
    const Float4 x = su * p.width - 0.5f, y = sv * p.height - 0.5f;
    const Float4 fx = floorLanes(x), fy = floorLanes(y);
    const Float4 wx = weightLanes(x, fx), wy = weightLanes(y, fy);
    const Int4 ix = indexLanes(fx) + p.offsetU, iy = indexLanes(fy) + p.offsetV;
    std::memcpy(ax + 4 * q, &wx, sizeof(wx));
    std::memcpy(ay + 4 * q, &wy, sizeof(wy));
    std::memcpy(firstX + 4 * q, &ix, sizeof(ix));
    std::memcpy(firstY + 4 * q, &iy, sizeof(iy));
  }
  for (uint32_t l = from; l < n; l++) {
    const int32_t x0 = firstX[l], y0 = firstY[l];
    PlaneAxis c[2], r[2];
    if (p.repeatMaskS) {
      c[0] = planeRepeatColumn(p, x0);
      c[1] = planeRepeatColumn(p, x0 + 1);
    } else {
      c[0] = planeColumn(p, x0);
      c[1] = planeColumn(p, x0 + 1);
    }
    if (p.repeatMaskT) {
      r[0] = planeRepeatRow(p, y0);
      r[1] = planeRepeatRow(p, y0 + 1);
    } else {
      r[0] = planeRow(p, y0);
      r[1] = planeRow(p, y0 + 1);
    }
    bool outside = false;
    for (uint32_t j = 0; j < 4; j++) {
      const PlaneAxis &column = c[j & 1], &row = r[j >> 1];
      if (column.index < 0 || row.index < 0) {
        place[j][l] = -1;
        continue;
      }
      const uint64_t offset =
          p.tile ? (row.tiles + column.tiles) * 16384u + (column.scatter | row.scatter) : row.tiles + column.tiles;
      // planeTexel's check: the texel's four bytes lie in local memory.
      if (!whole) {
        const uint64_t at = p.level->address + offset;
        outside |= !(at + 4 <= p.hostBytes && at + 4 > at);
      }
      place[j][l] = static_cast<int64_t>(offset);
    }
    if (outside) {
      done = l;
      break;
    }
  }
  const uint8_t* level = p.host + p.level->address;
  for (uint32_t l = from; l < done; l++)
    for (uint32_t j = 0; j < 4; j++) {
      if (place[j][l] < 0) {
        for (int c = 0; c < 4; c++) t[j][c][l] = p.border[c];
        continue;
      }
      const uint8_t* raw = level + place[j][l];
      t[j][0][l] = kUnorm8.value[raw[p.red]];
      t[j][1][l] = kUnorm8.value[raw[1]];
      t[j][2][l] = kUnorm8.value[raw[2 - p.red]];
      t[j][3][l] = kUnorm8.value[raw[3]];
    }
  for (uint32_t l = 0; l < kLanes; l++) {
    if (l >= from && l < done) continue;
    ax[l] = ay[l] = 0;
    for (int j = 0; j < 4; j++)
      for (int c = 0; c < 4; c++) t[j][c][l] = 0;
  }
  for (int c = 0; c < 4; c++) {
    alignas(64) float result[kLanes];
    for (uint32_t l = 0; l < kLanes; l++)
      result[l] = (t[0][c][l] * (1 - ax[l]) + t[1][c][l] * ax[l]) * (1 - ay[l]) +
                  (t[2][c][l] * (1 - ax[l]) + t[3][c][l] * ax[l]) * ay[l];
    for (uint32_t l = from; l < done; l++) out[c][l] = shaderFloatToBits(result[l]);
  }
  return done;
}

}  // namespace ztplat
