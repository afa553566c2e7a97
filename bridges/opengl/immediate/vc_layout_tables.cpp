// The constant tables of the vertex layout (layout bit, attribute, width) and
// of the primitive modes, and the current value of each attribute.
#include <cstring>

#include "immediate/vertex_batch.h"

namespace zticd {

// Runs the other way from vcLayoutBit: unit 2 with three words is bit 17, and entry 17 holds
// attribute 10. The entries must stay in bit order, in step with kVcBitWords and kVcAttributeBits.
const uint8_t kVcBitAttribute[kVcLayoutBitCount] = {
    0, 0, 0,                  // position 2, 3, 4
    3, 3, 3,                  // colour 3, 4, packed
    2,                        // normal
    8, 9, 10, 11, 12, 13, 14, 15,  // texture units, 2 words
    8, 9, 10, 11, 12, 13, 14, 15,  // 3 words
    8, 9, 10, 11, 12, 13, 14, 15,  // 4 words
    6,                        // edge flag
    4,                        // secondary colour
    5,                        // fog coordinate
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,  // generic attributes
};

// Width of each layout bit in 32-bit words. The packed colour takes one word, and the edge flag
// takes none.
const uint8_t kVcBitWords[kVcLayoutBitCount] = {
    2, 3, 4, 3, 4, 1, 3,
    2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4,
    0, 3, 1,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};

// Each width of an attribute has a bit of its own. A pair without one gives -1, so a caller must
// test the result before shifting by it.
int32_t vcLayoutBit(int attribute, int words) {
  if (attribute < 0 || attribute >= kVcAttributeCount) return -1;
  if (attribute >= kVcAttrGeneric0) return words == 4 ? kVcBitGeneric + attribute - kVcAttrGeneric0 : -1;
  // The generic attributes have already returned above, so unit can only be 0 to 7 here.
  if (attribute >= kVcAttrTexCoord0) {
    const int unit = attribute - kVcAttrTexCoord0;
    switch (words) {
      case 2: return kVcBitTexCoord2 + unit;
      case 3: return kVcBitTexCoord3 + unit;
      case 4: return kVcBitTexCoord4 + unit;
      default: return -1;
    }
  }
  switch (attribute) {
    case kVcAttrPosition: return words >= 2 && words <= 4 ? words - 2 : -1;
    case kVcAttrNormal: return words == 3 ? kVcBitNormal : -1;
    case kVcAttrColor:
      return words == 1 ? kVcBitColorPacked : words == 3 ? kVcBitColor3 : words == 4 ? kVcBitColor4 : -1;
    case kVcAttrSecondaryColor: return words == 3 ? kVcBitSecondaryColor : -1;
    case kVcAttrFogCoord: return words == 1 ? kVcBitFogCoord : -1;
    case kVcAttrEdgeFlag: return words == 0 ? kVcBitEdgeFlag : -1;
    default: return -1;
  }
}

// Indexed by attribute, not by layout bit. The edge flag counts one here but zero words in
// kVcBitWords, so the two tables cannot stand in for each other.
const uint8_t kVcDefaultWidth[kVcAttributeCount] = {
    4, 4, 3, 4, 3, 1, 1, 0,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};

// Signed because attribute 7 has no bit and holds -1. Texture units name their four-word bits, 23
// to 30.
const int8_t kVcWidestBit[kVcAttributeCount] = {
    kVcBitPosition4, kVcBitWeight, kVcBitNormal, kVcBitColor4, kVcBitSecondaryColor, kVcBitFogCoord, kVcBitEdgeFlag, -1,
    23, 24, 25, 26, 27, 28, 29, 30,
    34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
};

namespace {
// The layout bits run up to 49, so the one must be 64 bits wide before it is shifted.
constexpr uint64_t bit(int n) { return uint64_t{1} << n; }
constexpr uint64_t unitBits(int u) { return bit(7 + u) | bit(15 + u) | bit(23 + u); }
}  // namespace

// All the widths of one attribute as a mask: 0x7 is position bits 0 to 2, 0x38 colour bits 3 to 5,
// and texture unit 2 has bits 9, 17 and 25.
const uint64_t kVcAttributeBits[kVcAttributeCount] = {
    0x7, 0, bit(6), 0x38, bit(32), bit(33), bit(31), 0,
    unitBits(0), unitBits(1), unitBits(2), unitBits(3), unitBits(4), unitBits(5), unitBits(6), unitBits(7),
    bit(34), bit(35), bit(36), bit(37), bit(38), bit(39), bit(40), bit(41),
    bit(42), bit(43), bit(44), bit(45), bit(46), bit(47), bit(48), bit(49),
};

const uint8_t kVcModeMinimum[kVcModeCount] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3, 4, 4, 6, 6};
// Every attribute, except the edge flag outside the modes that keep it.
const uint32_t kVcModeAttributeMask[kVcModeCount] = {
    0xFFFFFFBFu, 0xFFFFFFBFu, 0xFFFFFFBFu, 0xFFFFFFBFu, 0xFFFFFFFFu, 0xFFFFFFBFu, 0xFFFFFFBFu,
    0xFFFFFFFFu, 0xFFFFFFBFu, 0xFFFFFFFFu, 0xFFFFFFBFu, 0xFFFFFFBFu, 0xFFFFFFFFu, 0xFFFFFFBFu,
};
// Zero for points, lines, triangles and quads, whose vertices can follow those of an earlier
// glBegin without joining up with them. Two strips, loops or fans run together would connect.
const uint8_t kVcModeFlushAtEnd[kVcModeCount] = {0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1};
// Loops and strips of lines become GL_LINES (1); triangle strips, fans, quad strips and polygons
// become GL_TRIANGLES (4). The other modes keep their own number.
const uint8_t kVcModeIndexedDraw[kVcModeCount] = {0, 1, 1, 1, 4, 4, 4, 7, 4, 4, 10, 11, 12, 13};

void vcReadCurrent(const GlContext* gc, int a, float out[4]) {
  static const float kDefault[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Filled first, so that shorter attributes end in 0, 0, 1: a fog coordinate of 0.5 reads as
  // (0.5, 0, 0, 1). Position has no branch and reads as the plain default.
  std::memcpy(out, kDefault, sizeof kDefault);
  if (a == kVcAttrNormal) {
    std::memcpy(out, gc->currentNormal, sizeof gc->currentNormal);
  } else if (a == kVcAttrColor) {
    std::memcpy(out, gc->currentColor, sizeof gc->currentColor);
  } else if (a == kVcAttrSecondaryColor) {
    std::memcpy(out, gc->currentSecondaryColor, sizeof gc->currentSecondaryColor);
  } else if (a == kVcAttrFogCoord) {
    out[0] = gc->currentFogCoord;
  } else if (a == kVcAttrEdgeFlag) {
    out[0] = gc->currentEdgeFlag ? 1.0f : 0.0f;
  } else if (a >= kVcAttrTexCoord0 && a < kVcAttrGeneric0) {
    std::memcpy(out, gc->currentTexCoords[a - kVcAttrTexCoord0], sizeof(float) * 4);
  } else if (a >= kVcAttrGeneric0 && a < kVcAttributeCount) {
    std::memcpy(out, gc->currentGenericAttribs[a - kVcAttrGeneric0], sizeof(float) * 4);
  }
}

// v must hold four floats for texture coordinates and generic attributes, which are copied whole.
// An attribute without a branch is left as it was.
void vcWriteCurrent(GlContext* gc, int a, const float v[4]) {
  if (a == kVcAttrNormal) {
    std::memcpy(gc->currentNormal, v, sizeof gc->currentNormal);
  } else if (a == kVcAttrColor) {
    std::memcpy(gc->currentColor, v, sizeof gc->currentColor);
  } else if (a == kVcAttrSecondaryColor) {
    std::memcpy(gc->currentSecondaryColor, v, sizeof gc->currentSecondaryColor);
  } else if (a == kVcAttrFogCoord) {
    gc->currentFogCoord = v[0];
  } else if (a >= kVcAttrTexCoord0 && a < kVcAttrGeneric0) {
    std::memcpy(gc->currentTexCoords[a - kVcAttrTexCoord0], v, sizeof(float) * 4);
  } else if (a >= kVcAttrGeneric0 && a < kVcAttributeCount) {
    std::memcpy(gc->currentGenericAttribs[a - kVcAttrGeneric0], v, sizeof(float) * 4);
  }
}

uint32_t vcPackColor(const float c[4]) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    // Clamped first: a component outside [0, 1] (or a NaN) must not wrap
    // round to an unrelated byte.
    const float x = c[i] > 0.0f ? (c[i] < 1.0f ? c[i] : 1.0f) : 0.0f;
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 128.
    const auto byte = static_cast<uint32_t>(x * 255.0f + 0.5f) & 0xFFu;
    // Component 0 goes into the lowest byte: (1, 0.5, 0, 1) packs to 0xFF0080FF.
    word |= byte << (8 * i);
  }
  return word;
}

}  // namespace zticd
