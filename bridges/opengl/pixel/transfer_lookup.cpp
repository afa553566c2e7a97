// Span stages of glPixelTransfer and glPixelMap: colour scale, bias and
// maps into RGBA with the transferred default colour, depth scale and bias,
// index shift and offset with the stencil, index and index-to-colour maps;
// and the two GL_BITMAP unpackers.
#include <GL/gl.h>

#include <cmath>

#include "context/gl_context.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

// Positions in pixel.maps, counted in GL enum order from GL_PIXEL_MAP_I_TO_I. The four maps from
// kMapIToR and from kMapRToR must stay in red, green, blue, alpha order, because the channel
// number is added.
constexpr int kMapIToI = 0, kMapSToS = 1, kMapIToR = 2, kMapRToR = 6;

// One colour channel's transfer, read once per span.
struct ChannelTransfer {
  float scale, bias;
  const float* map;  // null without GL_MAP_COLOR (or an empty map)
  int32_t last;      // map size - 1
};

ChannelTransfer channel(const GlContext* gc, int c) {
  const PixelTransferState& x = gc->pixel.transfer;
  ChannelTransfer ch{x.scale[c], x.bias[c], nullptr, 0};
  const PixelMap& m = gc->pixel.maps[kMapRToR + c];
  if (x.mapColor && m.count > 0 && m.entries) {
    ch.map = static_cast<const float*>(m.entries);
    ch.last = m.count - 1;
  }
  return ch;
}

inline float transfer(const ChannelTransfer& ch, float v) {
  const float t = static_cast<float>(ch.bias + static_cast<double>(ch.scale) * v);
  if (!ch.map) return t;
  const double k = std::nearbyint(static_cast<double>(ch.last) * t);  // ties to even
  // The negated test sends NaN and negatives to entry 0, and the upper limit applies before the
  // cast, so the cast always fits. With 4 entries, t = 0.5 gives 1.5 and reads entry 2; t = 7
  // reads entry 3.
  const int32_t i = !(k > 0.0) ? 0 : (k > ch.last ? ch.last : static_cast<int32_t>(k));
  return ch.map[i];
}

struct ColorTransfer {
  ChannelTransfer ch[4];
  float base[4];  // the default colour
};

ColorTransfer colorTransfer(const GlContext* gc) {
  ColorTransfer x;
  for (int c = 0; c < 4; ++c) {
    x.ch[c] = channel(gc, c);
    // defaultColor has already been through scale, bias and maps, so the summary must be current
    // and these values must not be transferred again.
    x.base[c] = gc->pixel.summary.defaultColor[c];
  }
  return x;
}

// The input order of a colour stage: for each input component the RGBA
// channel it feeds (-1 for luminance, which feeds red, green and blue).
template <int N>
void lookupColor(const GlContext* gc, const PixelTransfer* t, const void* in, void* out, const int (&order)[N]) {
  const ColorTransfer x = colorTransfer(gc);
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += N, d += 4) {
    // Channels the input lacks keep the default colour: with order {0} only red is replaced.
    // Output advances four floats per pixel and input N, so in and out may be the same buffer only
    // when N is 4.
    float rgba[4] = {x.base[0], x.base[1], x.base[2], x.base[3]};
    for (int k = 0; k < N; ++k) {
      if (order[k] < 0) {
        // Red, green and blue each apply their own scale, bias and map, so one luminance value can
        // come out as three different numbers.
        for (int c = 0; c < 3; ++c) rgba[c] = transfer(x.ch[c], s[k]);
      } else {
        rgba[order[k]] = transfer(x.ch[order[k]], s[k]);
      }
    }
    for (int c = 0; c < 4; ++c) d[c] = rgba[c];
  }
}

// Clamps to [0, 1] after scale and bias: scale 2 and bias -0.5 turn 0.9 into 1.3, stored as 1. A
// NaN fails both comparisons and passes through.
inline float depthTransfer(const GlContext* gc, float v) {
  const PixelTransferState& x = gc->pixel.transfer;
  const float d = static_cast<float>(x.bias[kPixelDepth] + static_cast<double>(x.scale[kPixelDepth]) * v);
  return d > 1.0f ? 1.0f : (d < 0.0f ? 0.0f : d);
}

// Index shift and offset under a bit count, read once per span.
struct IndexTransfer {
  int32_t shift, offset;
};

IndexTransfer indexTransfer(const GlContext* gc, int32_t bits) {
  int32_t s = gc->pixel.transfer.indexShift;
  // Negative (right) shifts pass unchanged. A left shift above bits is taken modulo 32, then
  // limited to bits: with 8 bits, 33 becomes 1, while 40 and 20 both become 8.
  if (s > bits) {
    s %= 32;
    if (s > bits) s = bits;
  }
  return {s, gc->pixel.transfer.indexOffset};
}

inline int32_t shiftIndex(const IndexTransfer& x, float v) {
  const int32_t u = static_cast<int32_t>(std::nearbyint(v));  // inputs lie within +-2^22
  // Shifting and adding in unsigned makes overflow wrap instead of being undefined. Shift 2 and
  // offset 1 turn 5 into 21; shift -1 and offset 1 turn it into 3.
  uint32_t r;
  if (x.shift >= 0) {
    r = static_cast<uint32_t>(u) << (x.shift > 31 ? 31 : x.shift);
  } else {
    // An arithmetic shift by 32 or more leaves the sign: shift by 31.
    r = static_cast<uint32_t>(u >> (x.shift < -31 ? 31 : -x.shift));
  }
  return static_cast<int32_t>(r + static_cast<uint32_t>(x.offset));
}

// An integer map's entry at (size - 1) & index; the index itself without one.
inline float integerMapEntry(const PixelMap& m, int32_t u) {
  if (m.count < 1 || !m.entries) return static_cast<float>(u);
  // The mask wraps the index only if count is a power of two, which glPixelMap demands for index
  // and stencil maps. With 16 entries, 18 reads entry 2 and -1 reads entry 15.
  return static_cast<float>(static_cast<const int32_t*>(m.entries)[(m.count - 1) & u]);
}
inline float colorMapEntry(const PixelMap& m, int32_t u) {
  // Unlike integerMapEntry, a missing map gives 0 rather than the index, since the result is a
  // colour component.
  if (m.count < 1 || !m.entries) return 0.0f;
  return static_cast<const float*>(m.entries)[(m.count - 1) & u];
}

// Shift and offset apply whether or not mapping is on; mapStencil only decides whether the map is
// consulted afterwards.
float stencilTransfer(const GlContext* gc, const IndexTransfer& x, float v) {
  const int32_t u = shiftIndex(x, v);
  return gc->pixel.transfer.mapStencil ? integerMapEntry(gc->pixel.maps[kMapSToS], u) : static_cast<float>(u);
}

// Pairs: depth transferred or copied, stencil transferred or copied.
void lookupPairs(const GlContext* gc, const PixelTransfer* t, const void* in, void* out, bool depth, bool stencil) {
  const IndexTransfer x = indexTransfer(gc, pxDrawStencilBits(gc));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += 2, d += 2) {
    const float z = s[0], st = s[1];
    d[0] = depth ? depthTransfer(gc, z) : z;
    d[1] = stencil ? stencilTransfer(gc, x, st) : st;
  }
}

inline bool bitAt(const uint8_t* row, int32_t pos, bool lsbFirst) {
  // Position 10 lies in byte 1; with lsbFirst it is bit 2 (mask 0x04), otherwise bit 5 (mask
  // 0x20).
  const int bit = lsbFirst ? (pos & 7) : 7 - (pos & 7);
  return (row[pos >> 3] >> bit) & 1;
}

}  // namespace

#define PX_LOOKUP(name, ...)                                                  \
  void name(GlContext* gc, PixelTransfer* t, const void* in, void* out) {     \
    static constexpr int order[] = {__VA_ARGS__};                             \
    lookupColor(gc, t, in, out, order);                                       \
  }

// Argument k is the channel fed by input float k, so the Bgra stage sends its first float to
// channel 2, blue. The number of arguments becomes N.
PX_LOOKUP(pxLookupRgba, 0, 1, 2, 3)
PX_LOOKUP(pxLookupAbgr, 3, 2, 1, 0)
PX_LOOKUP(pxLookupBgra, 2, 1, 0, 3)
PX_LOOKUP(pxLookupRgb, 0, 1, 2)
PX_LOOKUP(pxLookupBgr, 2, 1, 0)
PX_LOOKUP(pxLookupRg, 0, 1)
PX_LOOKUP(pxLookupRed, 0)
PX_LOOKUP(pxLookupGreen, 1)
PX_LOOKUP(pxLookupBlue, 2)
PX_LOOKUP(pxLookupAlpha, 3)
PX_LOOKUP(pxLookupLuminance, -1)
PX_LOOKUP(pxLookupLuminanceAlpha, -1, 3)

#undef PX_LOOKUP

void pxLookupDepth(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i) d[i] = depthTransfer(gc, s[i]);
}

void pxLookupStencil(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const IndexTransfer x = indexTransfer(gc, pxDrawStencilBits(gc));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i) d[i] = stencilTransfer(gc, x, s[i]);
}

void pxLookupDepthOfPair(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  lookupPairs(gc, t, in, out, true, false);
}
void pxLookupStencilOfPair(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  lookupPairs(gc, t, in, out, false, true);
}
void pxLookupDepthStencil(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  lookupPairs(gc, t, in, out, true, true);
}

void pxLookupColorIndex(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const IndexTransfer x = indexTransfer(gc, pxDrawIndexBits(gc));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  const PixelMap* maps = gc->pixel.maps;
  // An index target keeps one float per pixel; the path below widens each index to four, so out
  // then needs four times the room of in.
  if (t->targetFormat == GL_COLOR_INDEX) {
    const bool mapped = gc->pixel.transfer.mapColor != 0;
    for (int32_t i = 0; i < t->spanPixels; ++i) {
      const int32_t u = shiftIndex(x, s[i]);
      d[i] = mapped ? integerMapEntry(maps[kMapIToI], u) : static_cast<float>(u);
    }
    return;
  }
  for (int32_t i = 0; i < t->spanPixels; ++i, d += 4) {
    const int32_t u = shiftIndex(x, s[i]);
    // These maps are used whatever mapColor says; colour scale, bias and the default colour play
    // no part.
    for (int c = 0; c < 4; ++c) d[c] = colorMapEntry(maps[kMapIToR + c], u);
  }
}

void pxUnpackBitmap(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const uint8_t* row = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  const bool lsbFirst = t->srcLsbFirst != 0;
  for (int32_t k = 0; k < t->spanPixels; ++k) d[k] = bitAt(row, t->srcBitOffset + k, lsbFirst) ? 1.0f : 0.0f;
}

void pxUnpackBitmapPicked(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const uint8_t* row = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  const bool lsbFirst = t->srcLsbFirst != 0;
  // Starting at 1 takes the first pixel. A run of 3 then takes pixel 0, skips 1 and 2 while
  // counting down to 1, and takes pixel 3. Runs must be at least 1, or the count moves away from 1
  // and nothing more is taken.
  int32_t countdown = 1, written = 0;
  for (int32_t k = 0; k < t->spanPixels; ++k) {
    if (countdown == 1) {
      d[written] = bitAt(row, t->srcBitOffset + k, lsbFirst) ? 1.0f : 0.0f;
      // The run is looked up by output position, so this comes before written advances.
      countdown = pxZoomRun(t, written);
      ++written;
    } else {
      --countdown;
    }
  }
}

}  // namespace zticd
