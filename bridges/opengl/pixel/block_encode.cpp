// Block encoders: each fills a fit record from a 4x4 source block, runs the
// colour or level fitter and packs the result into the block layout.
// Columns at and beyond the valid width are not the image's and take the
// index that costs nothing (3 in colour halves, 0 elsewhere).
#include "pixel/block_codec.h"

namespace zticd {

namespace {

// Widths outside 1 to 4 are pulled to the nearest end, so column 0 is always fitted and a fit
// holds between 4 and 16 texels.
inline int32_t clampWidth(int32_t w) { return w < 1 ? 1 : w > 4 ? 4 : w; }

// Low byte first, the order the decoder's read16 expects; bits above the sixteenth are dropped.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The colour half. punchThrough: alpha below 128 is transparent (DXT1
// RGBA); fourColorOnly: the half is read as four colours whatever the
// order of its words (DXT3, DXT5).
void encodeColor(const uint8_t* src, int32_t stride, int32_t validWidth, bool punchThrough, bool fourColorOnly,
                 uint8_t* out) {
  const int32_t w = clampWidth(validWidth);
  const double rcp255 = static_cast<double>(1.0f / 255.0f);
  DxtColorFit fit{};
  for (int c = 0; c < 3; ++c) fit.weights[c] = dxtChannelWeights[c];
  // Maps each texel to its place in the fit, with -1 for a texel that takes index 3 whatever the
  // fitter says. With a width of 2, texel 4 (row 1, column 0) is point 2.
  int32_t point[16];
  bool transparent = false;
  for (int32_t k = 0; k < 16; ++k) {
    point[k] = -1;
    if (k % 4 >= w) continue;
    const uint8_t* texel = src + k * stride;
    const int32_t p = fit.count++;
    for (int c = 0; c < 3; ++c) fit.points[p][c] = static_cast<float>(texel[c] * rcp255);
    point[k] = p;
    // A transparent texel stays among the fitted points and gives up only its index.
    if (punchThrough && texel[3] < 128) {
      point[k] = -1;
      transparent = true;
    }
  }
  // One transparent texel is enough to reserve index 3 for the whole block, because the decoder
  // gives that index zero alpha when the first word is not the larger.
  fit.paletteSize = transparent ? 3 : 4;
  fit.fourColorOnly = fourColorOnly ? 1 : 0;
  if (fit.count > 0) dxtFitColorBlock(&fit);
  uint32_t w0 = static_cast<uint32_t>(fit.endpoint0[0] << 11 | fit.endpoint0[1] << 5 | fit.endpoint0[2]) & 0xFFFF;
  uint32_t w1 = static_cast<uint32_t>(fit.endpoint1[0] << 11 | fit.endpoint1[1] << 5 | fit.endpoint1[2]) & 0xFFFF;
  int32_t mode = fit.mode;
  // Equal words cannot express an order, so the second is moved one up and all points use the
  // first. For 0xFFFF the sum wraps to 0; the exchange below then stores 0 and 0xFFFF and turns
  // index 0 into 1, which still names 0xFFFF.
  if (w0 == w1) {
    // Index 0 names the first word in either arrangement.
    w1 = (w0 + 1) & 0xFFFF;
    for (int32_t i = 0; i < fit.count; ++i) fit.index[i] = 0;
    mode = 3;
  }
  // The order of the words is what tells the decoder the palette size: mode 3 has to leave with w0
  // below w1, other modes with w0 above w1. When the fitted order disagrees, the words are
  // exchanged and the indices renamed so that each texel keeps its colour.
  if ((w1 < w0) == (mode == 3)) {
    const uint32_t t = w0;
    w0 = w1;
    w1 = t;
    for (int32_t i = 0; i < fit.count; ++i) {
      int32_t& idx = fit.index[i];
      // With three colours the midpoint is the same from both sides, so only 0 and 1 trade places.
      // With four, 2 and 3 trade as well: two thirds of the old first word is entry 3 once that
      // word comes second.
      idx = mode == 3 ? (idx == 0 ? 1 : idx == 1 ? 0 : idx) : idx ^ 1;
    }
  }
  uint32_t bits = 0;
  for (int32_t k = 0; k < 16; ++k) {
    const uint32_t idx = point[k] < 0 ? 3u : static_cast<uint32_t>(fit.index[point[k]] & 3);
    bits |= idx << (2 * k);
  }
  put16(out, w0);
  put16(out + 2, w1);
  put16(out + 4, bits & 0xFFFF);
  put16(out + 6, bits >> 16);
}

// One interpolated level half from byte `offset` of each texel.
void encodeLevels(const uint8_t* src, int32_t stride, int32_t offset, int32_t validWidth, bool isSigned,
                  uint8_t* out) {
  const int32_t w = clampWidth(validWidth);
  DxtAlphaFit fit{};
  // Holds the position of a texel's value in the fit, not the value itself; -1 marks a column
  // beyond the width.
  int32_t value[16];
  for (int32_t k = 0; k < 16; ++k) {
    value[k] = -1;
    if (k % 4 >= w) continue;
    const uint8_t b = src[k * stride + offset];
    float v;
    if (isSigned) {
      const int32_t s = static_cast<int8_t>(b);
      // -128 and -127 both become -1, which keeps the range symmetric about zero.
      v = s <= -127 ? -1.0f : s == 127 ? 1.0f : static_cast<float>(s / 127.0);
    } else {
      v = b == 255 ? 1.0f : static_cast<float>(b / 255.0);
    }
    value[k] = fit.count;
    fit.values[fit.count++] = v;
  }
  if (fit.count > 0) {
    if (isSigned) {
      dxtFitSignedAlphaBlock(&fit);
    } else {
      dxtFitAlphaBlock(&fit);
    }
  }
  int32_t e0 = fit.endpoint0, e1 = fit.endpoint1, mode = fit.mode;
  // A single level is coded as a pair one apart in six-level order. 100 becomes 100 and 101 with
  // index 0; 255 becomes 255 and 254, which the exchange below turns into 254 and 255 with index
  // 1.
  if (e0 == e1) {
    const int32_t top = isSigned ? 127 : 255;
    e1 = e0 == top ? e0 - 1 : e0 + 1;
    for (int32_t i = 0; i < fit.count; ++i) fit.index[i] = 0;
    mode = 6;
  }
  // Mode 6 needs e0 below e1, the eight-level form e0 above e1, since decodeLevels picks its
  // palette by that comparison.
  if ((e1 < e0) == (mode == 6)) {
    const int32_t t = e0;
    e0 = e1;
    e1 = t;
    for (int32_t i = 0; i < fit.count; ++i) {
      int32_t& idx = fit.index[i];
      if (idx < 2) {
        idx ^= 1;
      } else if (mode == 6) {
        // The four steps between the ends run backwards after the exchange, so 2 becomes 5 and 3
        // becomes 4. Indices 6 and 7 are the fixed extremes and stay.
        if (idx <= 5) idx = 7 - idx;
      } else {
        // Six steps lie between the ends here, so 2 becomes 7 and 4 becomes 5.
        idx = 9 - idx;
      }
    }
  }
  out[0] = static_cast<uint8_t>(e0);
  out[1] = static_cast<uint8_t>(e1);
  for (int group = 0; group < 2; ++group) {
    // Eight 3-bit indices fill 24 bits, two texel rows a group.
    uint32_t bits = 0;
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t v = value[8 * group + i];
      if (v >= 0) bits |= static_cast<uint32_t>(fit.index[v] & 7) << (3 * i);
    }
    out[2 + 3 * group] = static_cast<uint8_t>(bits);
    out[3 + 3 * group] = static_cast<uint8_t>(bits >> 8);
    out[4 + 3 * group] = static_cast<uint8_t>(bits >> 16);
  }
}

}  // namespace

void dxtEncodeDxt1RgbBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeColor(src, 3, validWidth, false, false, out);
}

void dxtEncodeDxt1RgbaBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeColor(src, 4, validWidth, true, false, out);
}

// The second half of DXT3 and DXT5 blocks; the source texels are four bytes wide though alpha is
// not read.
void dxtEncodeColorBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeColor(src, 4, validWidth, false, true, out);
}

void dxtEncodeDxt3Block(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  const int32_t w = clampWidth(validWidth);
  const double rcp255 = static_cast<double>(1.0f / 255.0f);
  for (int32_t row = 0; row < 4; ++row) {
    uint32_t word = 0;
    for (int32_t j = 0; j < w; ++j) {
      // Rounds to the nearest of 16 steps: alpha 128 gives 7.53 + 0.5, so 8, which decodes as 8 *
      // 17 = 136. Columns beyond the width leave a zero nibble.
      const uint32_t nibble = static_cast<uint32_t>(src[(4 * row + j) * 4 + 3] * rcp255 * 15.0 + 0.5);
      word |= (nibble & 0xF) << (4 * j);
    }
    put16(out + 2 * row, word);
  }
  dxtEncodeColorBlock(src, validWidth, out + 8);
}

void dxtEncodeDxt5Block(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeLevels(src, 4, 3, validWidth, false, out);
  dxtEncodeColorBlock(src, validWidth, out + 8);
}

void dxtEncodeOneChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeLevels(src, 1, 0, validWidth, false, out);
}

void dxtEncodeSignedOneChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeLevels(src, 1, 0, validWidth, true, out);
}

// The channels are interleaved in the source but become two independent 8-byte halves, byte 0 of
// each texel first.
void dxtEncodeTwoChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeLevels(src, 2, 0, validWidth, false, out);
  encodeLevels(src, 2, 1, validWidth, false, out + 8);
}

void dxtEncodeSignedTwoChannelBlock(const uint8_t* src, int32_t validWidth, uint8_t* out) {
  encodeLevels(src, 2, 0, validWidth, true, out);
  encodeLevels(src, 2, 1, validWidth, true, out + 8);
}

}  // namespace zticd
