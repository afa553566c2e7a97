// Present-effect geometry: the split layouts (whole surface and dirty
// rectangle), rotated, interleaved and identity presents, the effect
// constants and the orientation remapping for rotated screens.
#include "gpu/present_geometry.h"

#include <algorithm>
#include <cstring>

namespace {

// Computes, for one present pass, the input rectangles to read, the output rectangle to write, the
// orientation values and the effect constants. ZtgmSetupPresentEffect picks the work by the
// request's operation and hands the rectangles to the split, rotated, interleaved or identity
// helpers, which store their results in the caller's PresentGeometry. Its constant words are
// integers, so floats go in by bit pattern, and the constants pointer may be null.
// ZtgmRemapPresentOrientation changes only the request, so it has to run before the setup to have
// an effect on it.
uint32_t fbits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A present value of 0 marks a rectangle as absent; the calls with five zeros use it for a missing
// part.
PresentRect rect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t present = 1) {
  return PresentRect{l, t, r, b, 0, present};
}

// Rotation kind of an orientation code: 3 for 1, 2 for 2, 1 for 3, else 0.
uint32_t rotationKindOf(uint32_t orientation) {
  switch (orientation) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

// Each mirrored code shares its two parts with a plain twin, such as 4 with 2, 13 with 9 or 24
// with 22. The second part then corresponds to the first by a half turn instead of a shift.
bool mirrored(uint32_t code) {
  switch (code) {
    case 4: case 5: case 13: case 14: case 15: case 16: case 19: case 20: case 23: case 24: return true;
    default: return false;
  }
}

// The scaled rectangle mapped onto the output by the rotation kind.
void mapByKind(PresentRect* out, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t kind, int32_t ow, int32_t oh) {
  // ow and oh are the true output size, while l to b are already scaled along the input's axes.
  // For a 1080 by 1920 output, 0, 0, 960, 540 becomes 540, 0, 1080, 960 for kind 1 and 0, 960,
  // 540, 1920 for kind 3.
  switch (kind) {
    case 1: *out = rect(ow - b, l, ow - t, r); break;
    case 2: *out = rect(ow - r, oh - b, ow - l, oh - t); break;
    case 3: *out = rect(t, oh - r, b, oh - l); break;
    default: *out = rect(l, t, r, b); break;
  }
}

// Output rectangle of `a` read from a part (origin, size) of the input.
void scaleToOutput(PresentGeometry* g, const PresentRect& a, int32_t ox, int32_t oy, int32_t pw, int32_t ph,
                   uint32_t kind) {
  // After a quarter turn the input's x axis runs along the output's height, so the sizes are
  // exchanged for scaling and mapByKind turns the result.
  const bool turned = kind == 1 || kind == 3;
  const auto ow = static_cast<int64_t>(turned ? g->outputHeight : g->outputWidth);
  const auto oh = static_cast<int64_t>(turned ? g->outputWidth : g->outputHeight);
  if (pw <= 0 || ph <= 0) {
    g->output = rect(0, 0, 0, 0);
    return;
  }
  // Edges are scaled, not widths, so rectangles that touch in the input still touch in the output.
  // With a part 960 wide from 960 and an output of 1920, left 1200 gives 1920 * 240 / 960 = 480.
  // The 64-bit product keeps large sizes from overflowing.
  const auto l = static_cast<int32_t>(ow * (a.left - ox) / pw);
  const auto r = static_cast<int32_t>(ow * (a.right - ox) / pw);
  const auto t = static_cast<int32_t>(oh * (a.top - oy) / ph);
  const auto b = static_cast<int32_t>(oh * (a.bottom - oy) / ph);
  mapByKind(&g->output, l, t, r, b, kind, static_cast<int32_t>(g->outputWidth), static_cast<int32_t>(g->outputHeight));
}

// One split layout: the region both parts lie in, the split axis and the
// two parts on it, the part size, the first part's origin and the mirror
// sums on both axes.
struct SplitLayout {
  bool splitY;
  int32_t first, boundary, end;  // parts [first, boundary), [boundary, end)
  int32_t partW, partH, originX, originY;
  // Each sum is the region's start plus its end on that axis, so x reflects to sum - x. Code 18 at
  // a width of 1920 has 960 + 1920 = 2880, which swaps 1000 and 1880.
  int32_t mirror, otherMirror;
  int32_t regionX0, regionX1, regionY0, regionY1;
  int32_t straddleEnd;  // where a straddling interval ends
};

bool layoutOf(uint32_t code, int32_t w, int32_t h, SplitLayout* s) {
  const int32_t w2 = w >> 1, h2 = h >> 1, w4 = w >> 2, h4 = h >> 2, w34 = (3 * w) >> 2, h34 = (3 * h) >> 2;
  *s = SplitLayout{};
  s->regionX0 = 0, s->regionX1 = w, s->regionY0 = 0, s->regionY1 = h;
  switch (code) {
    case 2: case 4: *s = {true, 0, h2, h, w, h2, 0, 0, h, w, 0, w, 0, h, h2}; break;
    case 3: case 5: *s = {false, 0, w2, w, w2, h, 0, 0, w, h, 0, w, 0, h, w2}; break;
    case 9: case 13: *s = {true, 0, h2, h, w2, h2, 0, 0, h, w2, 0, w2, 0, h, h2}; break;
    case 10: case 14: *s = {true, 0, h2, h, w2, h2, w2, 0, h, w2 + w, w2, w, 0, h, h2}; break;
    case 11: case 15: *s = {false, 0, w2, w, w2, h2, 0, 0, w, h2, 0, w, 0, h2, w2}; break;
    case 12: case 16: *s = {false, 0, w2, w, w2, h2, 0, h2, w, h2 + h, 0, w, h2, h, w2}; break;
    case 17: case 19: *s = {false, 0, w4, w2, w4, h, 0, 0, w2, h, 0, w2, 0, h, w4}; break;
    case 18: case 20: *s = {false, w2, w34, w, w4, h, w2, 0, w2 + w, h, w2, w, 0, h, w34}; break;
    case 21: case 23: *s = {true, 0, h4, h2, w, h4, 0, 0, h2, w, 0, w, 0, h2, h4}; break;
    case 22: case 24: *s = {true, h2, h34, h, w, h4, 0, h2, h2 + h, w, 0, w, h2, h, code == 24 ? h2 + h4 : h34}; break;
    default: return false;
  }
  return true;
}

// Fills words 0 to 6; word 7 is set for types 3 to 5 and otherwise keeps its old value. With
// twoClasses, type 1 loses its own set and falls into the last branch.
void setupLutConstants(const PresentEffectRequest* r, PresentGeometry* g, bool twoClasses) {
  uint32_t* c = g->constants ? g->constants->words : nullptr;
  if (!c) return;
  const bool lutClass = r->type >= 3 && r->type <= 5;
  if (!twoClasses && r->type == 1) {
    c[0] = fbits(64.0f);
    c[1] = 2, c[2] = 3, c[3] = 48;
  } else if (lutClass) {
    c[0] = fbits(256.0f);
    c[1] = c[2] = c[3] = 0;
    c[7] = 1;
  } else {
    c[0] = fbits(16.0f);
    c[1] = 4, c[2] = 15, c[3] = 240;
  }
  c[4] = (r->flags & 1) ? 1 : 0;
  c[5] = r->flip;
  c[6] = g->inputBitsPerPixel == 8 ? 1 : 0;
}

}  // namespace

// The parts must stay the same as those in layoutOf, or a dirty-rectangle present would read other
// areas than a full one. Codes without a split read the whole input through rectA and leave rectB
// absent.
uint32_t ZtgmSplitPackedPixelRects(PresentGeometry* g, uint32_t code) {
  const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
  const int32_t w2 = w >> 1, h2 = h >> 1, w4 = w >> 2, h4 = h >> 2, w34 = (3 * w) >> 2, h34 = (3 * h) >> 2;
  g->output = rect(0, 0, static_cast<int32_t>(g->outputWidth), static_cast<int32_t>(g->outputHeight));
  g->rectB = rect(0, 0, 0, 0, 0);
  switch (code) {
    case 2: case 4: g->rectA = rect(0, 0, w, h2); g->rectB = rect(0, h2, w, h); break;
    case 3: case 5: g->rectA = rect(0, 0, w2, h); g->rectB = rect(w2, 0, w, h); break;
    case 9: case 13: g->rectA = rect(0, 0, w2, h2); g->rectB = rect(0, h2, w2, h); break;
    case 10: case 14: g->rectA = rect(w2, 0, w, h2); g->rectB = rect(w2, h2, w, h); break;
    case 11: case 15: g->rectA = rect(0, 0, w2, h2); g->rectB = rect(w2, 0, w, h2); break;
    case 12: case 16: g->rectA = rect(0, h2, w2, h); g->rectB = rect(w2, h2, w, h); break;
    case 17: case 19: g->rectA = rect(0, 0, w4, h); g->rectB = rect(w4, 0, w2, h); break;
    case 18: case 20: g->rectA = rect(w2, 0, w34, h); g->rectB = rect(w34, 0, w, h); break;
    case 21: case 23: g->rectA = rect(0, 0, w, h4); g->rectB = rect(0, h4, w, h2); break;
    case 22: case 24: g->rectA = rect(0, h2, w, h34); g->rectB = rect(0, h34, w, h); break;
    default: g->rectA = rect(0, 0, w, h); break;
  }
  return 0;
}

// Folds the dirty rectangle into the first part, puts it in rectA, and derives rectB as the
// matching area of the second part, so both parts deliver the same output pixels. Returns 1 when
// the rectangle lies outside the region; both rectangles are then absent and the output is not
// written.
uint32_t ZtgmSplitPackedPixelDirtyRect(const PresentEffectRequest* r, PresentGeometry* g, uint32_t code,
                                       uint32_t kind) {
  const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
  int32_t l = r->dirty[0], t = r->dirty[1], rt = r->dirty[2], b = r->dirty[3];
  SplitLayout s;
  if (!layoutOf(code, w, h, &s)) {
    // No split: the dirty rectangle, scaled from the whole input.
    g->rectA = rect(l, t, rt, b);
    g->rectB = rect(0, 0, 0, 0, 0);
    scaleToOutput(g, g->rectA, 0, 0, w, h, kind);
    return 0;
  }
  // The region: nothing is read when the rectangle lies outside it.
  bool outside = false;
  // Only region sides inside the surface are tested. A rectangle that starts exactly on such a
  // side is not counted as outside but becomes empty.
  if (s.regionX1 < w) {
    outside = outside || l > s.regionX1;
    rt = std::min(rt, s.regionX1);
  }
  if (s.regionX0 > 0) {
    outside = outside || rt < s.regionX0;
    l = std::max(l, s.regionX0);
  }
  if (s.regionY1 < h) {
    outside = outside || t > s.regionY1;
    b = std::min(b, s.regionY1);
  }
  if (s.regionY0 > 0) {
    outside = outside || b < s.regionY0;
    t = std::max(t, s.regionY0);
  }
  if (outside) {
    g->rectA = rect(0, 0, 0, 0, 0);
    g->rectB = rect(0, 0, 0, 0, 0);
    return 1;
  }
  int32_t p = s.splitY ? t : l, q = s.splitY ? b : rt;
  int32_t p2 = s.splitY ? l : t, q2 = s.splitY ? rt : b;
  const int32_t m = s.boundary, n = s.boundary - s.first;
  const bool mirror = mirrored(code);
  if (!mirror) {
    // For code 2 and a height of 1080, rows 600 to 700 lie in the second part and shift back by
    // 540 to 60 to 160. Rows 500 to 600 touch both parts and fold to two separate pieces, so the
    // whole first part is taken.
    if (q > m && p < m) {
      p = s.first, q = m;
    } else if (q > m) {
      p -= n, q -= n;
    }
  } else {
    const int32_t c = s.mirror, c2 = s.otherMirror;
    // For code 4 and a height of 1080, rows 600 to 700 reflect to 380 to 480. Rows 500 to 700
    // cross the boundary: the lower piece reflects to 380 to 540, which contains the upper one, so
    // the result runs from the smaller start to the boundary.
    if (q > m && p < m) {
      const int32_t np = std::min(p, c - q);
      p = np, q = s.straddleEnd;
    } else if (q > m) {
      const int32_t np = c - q, nq = c - p;
      p = np, q = nq;
    }
    // The other axis is reflected as well, and both parts read the same range on it, so that range
    // must hold the dirty one and its reflection: 100 to 300 of 1920 widens to 100 to 1820.
    const int32_t np2 = std::min(p2, c2 - q2), nq2 = std::max(c2 - p2, q2);
    p2 = np2, q2 = nq2;
  }
  int32_t bp = p + n, bq = q + n;
  if (mirror) bp = s.mirror - q, bq = s.mirror - p;
  if (s.splitY) {
    g->rectA = rect(p2, p, q2, q);
    g->rectB = rect(p2, bp, q2, bq);
  } else {
    g->rectA = rect(p, p2, q, q2);
    g->rectB = rect(bp, p2, bq, q2);
  }
  scaleToOutput(g, g->rectA, s.originX, s.originY, s.partW, s.partH, kind);
  return 0;
}

// A dirty rectangle empty on both axes stands for the whole surface, which fills the output under
// any rotation kind.
uint32_t ZtgmRotatedPresentRects(const int32_t* dirty, PresentGeometry* g, uint32_t kind) {
  const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
  g->rectB = rect(0, 0, 0, 0, 0);
  if (dirty[0] == dirty[2] && dirty[1] == dirty[3]) {
    g->rectA = rect(0, 0, w, h);
    g->output = rect(0, 0, static_cast<int32_t>(g->outputWidth), static_cast<int32_t>(g->outputHeight));
    return 0;
  }
  g->rectA = rect(dirty[0], dirty[1], dirty[2], dirty[3]);
  scaleToOutput(g, g->rectA, 0, 0, w, h, kind);
  return 0;
}

// Two or three input columns make one output column, so the dirty columns are widened to whole
// groups. With thirds and a width of 1920, 100 to 200 becomes 99 to 201 and lands on 33 to 67. The
// output width comes from the input, not from outputWidth, and widening can reach past an input
// width that is no multiple of the group.
uint32_t ZtgmInterleavedPresentRects(const PresentEffectRequest* r, PresentGeometry* g, uint32_t thirds) {
  const auto w = static_cast<int64_t>(g->inputWidth), h = static_cast<int64_t>(g->inputHeight);
  const int64_t unit = thirds ? 3 : 2;
  const int64_t d = thirds ? (w + 2) / 3 : (w + 1) / 2;
  const int64_t e = thirds ? 3 * d : ((w + 1) & ~int64_t{1});
  const int64_t l = r->dirty[0] / unit * unit, rt = (r->dirty[2] + unit - 1) / unit * unit;
  g->rectA = rect(static_cast<int32_t>(l), r->dirty[1], static_cast<int32_t>(rt), r->dirty[3]);
  g->rectB = rect(0, 0, 0, 0, 0);
  const auto oh = static_cast<int64_t>(g->outputHeight);
  if (e == 0 || h == 0) {
    g->output = rect(0, 0, 0, 0);
    return 0;
  }
  g->output = rect(static_cast<int32_t>(d * l / e), static_cast<int32_t>(oh * r->dirty[1] / h),
                   static_cast<int32_t>(d * rt / e), static_cast<int32_t>(oh * r->dirty[3] / h));
  return 0;
}

uint32_t ZtgmInterleavedFullRects(PresentGeometry* g, uint32_t thirds) {
  const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
  const int32_t d = thirds ? (w + 2) / 3 : (w + 1) / 2;
  const int32_t e = thirds ? 3 * d : ((w + 1) & ~1);
  g->rectA = rect(0, 0, e, h);
  g->rectB = rect(0, 0, 0, 0, 0);
  g->output = rect(0, 0, d, static_cast<int32_t>(g->outputHeight));
  return 0;
}

// The two rectangles have equal size and lie one column apart, so rectB pairs each column with its
// right neighbour.
uint32_t ZtgmIdentityPresentRects(PresentGeometry* g) {
  const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
  g->rectA = rect(0, 0, w - 1, h);
  g->rectB = rect(1, 0, w, h);
  g->output = rect(0, 0, static_cast<int32_t>(g->outputWidth), static_cast<int32_t>(g->outputHeight));
  return 0;
}

// Bit 0 of passFlags is cleared first and set again for operation 7 and for layout codes other
// than 1. The result is nonzero only when operation 4 finds its dirty rectangle outside the
// region; constants and orientation are filled in even then.
uint32_t ZtgmSetupPresentEffect(const PresentEffectRequest* r, PresentGeometry* g) {
  g->passFlags &= static_cast<uint16_t>(~1u);
  g->mirrorBits = (r->flags >> 1) & 3;
  const uint32_t kind = rotationKindOf(r->orientation);
  uint32_t* c = g->constants ? g->constants->words : nullptr;
  const bool filtered = (r->flags & 1) != 0;
  uint32_t result = 0;
  switch (r->operation) {
    case 1:
    case 4: {
      setupLutConstants(r, g, false);
      g->constantSize = 32;
      const uint32_t code = r->layoutCode;
      if (r->operation == 4) {
        result = ZtgmSplitPackedPixelDirtyRect(r, g, code, kind);
      } else {
        ZtgmSplitPackedPixelRects(g, code);
      }
      static const uint16_t kPairs[4][2] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}};  // by kind 0-3
      if (mirrored(code)) {
        g->orientationA = kPairs[kind][0];
        g->orientationB = kPairs[kind][1];
      } else if ((code >= 6 && code <= 8) || code < 2 || code > 24) {
        // These codes have no second part, so orientationB keeps its earlier value.
        g->orientationA = static_cast<uint16_t>(kind);
      } else {
        g->orientationA = g->orientationB = static_cast<uint16_t>(kind);
      }
      if (code != 1) g->passFlags |= 1;
      g->resultKind = code == 1 ? 1 : 0;
      return result;
    }
    case 2:
      if (c) {
        c[0] = 0x477FFF00u;
        c[1] = 4095;
        c[2] = fbits(0.0025f);
        if ((r->flags & 0xFFFF) == 1023) c[3] = 1, c[4] = 2, c[5] = 3, c[6] = 8;
      }
      g->constantSize = 32;
      {
        uint64_t table = reinterpret_cast<uintptr_t>(r->table);
        // For this operation the rectangles carry raw request data, not coordinates: the table's
        // address as low and high half, then the request fields. Readers have to check for
        // resultKind 2 before using them as areas.
        g->rectA = PresentRect{static_cast<int32_t>(table), static_cast<int32_t>(table >> 32),
                               static_cast<int32_t>(r->type), static_cast<int32_t>(r->orientation), r->layoutCode,
                               r->flip};
        g->rectB = PresentRect{static_cast<int32_t>(r->further[0]), static_cast<int32_t>(r->further[1]),
                               static_cast<int32_t>(r->further[2]), 0, 0, 0};
      }
      g->mirrorBits = 3;
      g->orientationA = 0;
      g->resultKind = 2;
      return 0;
    case 3:
      g->orientationA = static_cast<uint16_t>(kind);
      ZtgmRotatedPresentRects(r->dirty, g, kind);
      if (filtered && c) {
        c[5] = 1;
        // The scales are the largest values of the channels: 1023 for ten bits and 3 for the
        // two-bit fourth channel, else 255.
        const bool tenBits = r->type == 5 && (r->flags & 0x8);
        c[0] = c[1] = c[2] = fbits(tenBits ? 1023.0f : 255.0f);
        c[3] = fbits(tenBits ? 3.0f : 255.0f);
        c[4] = fbits(0.0025f);
      }
      g->constantSize = 24;
      g->resultKind = 3;
      return 0;
    case 5:
    case 6: {
      const uint32_t w = g->inputWidth;
      // An input twice as wide as either output side is grouped in pairs, the height covering
      // quarter turns. Other inputs are grouped in threes and forced to type 4, whatever the
      // request says. For pairs at 1920 the step is 1 / 3840, half an input column.
      const bool pairs = w == 2 * g->outputWidth || w == 2 * g->outputHeight;
      const uint32_t type = pairs ? r->type : 4;
      const float step = pairs ? 1.0f / (2.0f * static_cast<float>(w ? w : 1)) : 1.0f / static_cast<float>(w ? w : 1);
      if (c) {
        c[6] = pairs ? 0 : 1;
        for (uint32_t i = 9; i <= 14; ++i) c[i] = 0;
        const uint32_t o = r->orientation;
        if (o == 1) {
          c[9] = fbits(step), c[10] = fbits(-step);
        } else if (o == 3 || o == 0) {
          c[12] = fbits(step), c[13] = fbits(-step);
        }
        c[15] = fbits(0.00245f);
        if (type == 1) {
          c[0] = fbits(64.0f), c[1] = 2, c[2] = 8, c[3] = 2;
        } else if (type >= 3 && type <= 5) {
          c[0] = fbits(256.0f), c[1] = 0, c[2] = 4, c[3] = 4;
        } else {
          c[0] = fbits(16.0f), c[1] = 4, c[2] = 12, c[3] = 0;
        }
        c[4] = 15, c[5] = 240;
        c[7] = filtered ? 1 : 0;
        c[8] = g->inputBitsPerPixel == 8 ? 1 : 0;
      }
      g->constantSize = 64;
      if (r->operation == 6) {
        ZtgmInterleavedPresentRects(r, g, pairs ? 0 : 1);
      } else {
        ZtgmInterleavedFullRects(g, pairs ? 0 : 1);
      }
      g->orientationA = static_cast<uint16_t>(r->orientation);
      g->resultKind = 5;
      return 0;
    }
    case 7: {
      g->passFlags |= 1;
      setupLutConstants(r, g, true);
      // Must follow setupLutConstants, which stores the request's flip in this word.
      if (c) c[5] = 1;
      g->constantSize = 32;
      ZtgmIdentityPresentRects(g);
      static const uint16_t kByOrientation[4] = {0, 3, 2, 1};
      g->orientationA = g->orientationB = r->orientation <= 3 ? kByOrientation[r->orientation] : 0;
      g->resultKind = 0;
      return 0;
    }
    case 8: {
      g->orientationA = static_cast<uint16_t>(kind);
      ZtgmRotatedPresentRects(r->dirty, g, kind);
      const auto w = static_cast<int32_t>(g->inputWidth), h = static_cast<int32_t>(g->inputHeight);
      const uint32_t ow = g->outputWidth, oh = g->outputHeight;
      // Replaces the dirty areas just computed with whole surfaces; what remains from that call is
      // the absent rectB.
      g->rectA = rect(0, 0, w, h);
      g->output = rect(0, 0, static_cast<int32_t>(ow), static_cast<int32_t>(oh));
      if (c) {
        // Words 2 and 3 count the lines of a grid with 32-pixel cells, one more than the cells:
        // 1920 gives 60 + 1 = 61 and 1080 gives 34 + 1 = 35.
        const uint32_t values[8] = {ow, oh, (ow + 31) / 32 + 1, (oh + 31) / 32 + 1, 32, 32, 0, 0};
        std::memcpy(c, values, sizeof(values));
      }
      g->constantSize = 32;
      g->resultKind = 4;
      return 0;
    }
    default:
      g->resultKind = 0;
      return 0;
  }
}

// Rewrites the request in place, so a second call would turn it again. Rotations 2 and 4 are
// opposite quarter turns and 3 is a half turn. Operations other than 1, 3 and 4 are left as they
// are.
void ZtgmRemapPresentOrientation(PresentEffectRequest* r, uint32_t rotation) {
  uint32_t& o = r->orientation;
  if (r->operation == 3) {
    // Each table is a subtraction modulo 4, (rotation - 1 - o) for 2 to 4 and -o for the rest, so
    // an unrotated screen still exchanges 1 and 3.
    static const uint32_t k2[4] = {1, 0, 3, 2}, k3[4] = {2, 1, 0, 3}, k4[4] = {3, 2, 1, 0}, kOther[4] = {0, 3, 2, 1};
    const uint32_t* map = rotation == 2 ? k2 : rotation == 3 ? k3 : rotation == 4 ? k4 : kOther;
    o = map[o & 3];
    return;
  }
  if (r->operation != 1 && r->operation != 4) return;
  uint32_t& code = r->layoutCode;
  if (rotation == 3) {
    // A half turn swaps the codes in pairs, 9 with 10 up to 23 with 24; 2 to 5 stay.
    if (code >= 9 && code <= 24) code = (code & 1) ? code + 1 : code - 1;
  } else if (rotation == 2 || rotation == 4) {
    // Indexed at code + 21 for rotation 2 and code - 2 for rotation 4; 0:
    // the code stays.
    static const uint8_t kTable[46] = {3,  2,  5,  4,  0,  0,  0,  11, 12, 10, 9,  15, 16, 14, 13, 21,
                                       22, 23, 24, 18, 17, 20, 19, 3,  2,  5,  4,  0,  0,  0,  12, 11,
                                       9,  10, 16, 15, 13, 14, 22, 21, 24, 23, 17, 18, 19, 20};
    const int32_t index = rotation == 2 ? static_cast<int32_t>(code) + 21 : static_cast<int32_t>(code) - 2;
    // The range test has to come before the lookup, since code 0 or 1 would give a negative index
    // for rotation 4. Code 9 reads entry 30 for rotation 2 and entry 7 for rotation 4.
    if (code >= 2 && code <= 24 && kTable[index]) code = kTable[index];
  }
  // Decides which quarter turn toggles flip: rotation 2 does so for codes 9 to 24, rotation 4 for
  // the others, and the half turn for both.
  const bool split = code >= 9 && code <= 24;
  if (rotation == 2) {
    static const uint32_t m[4] = {3, 0, 1, 2};
    o = m[o & 3];
    if (split) r->flip ^= 1;
  } else if (rotation == 3) {
    static const uint32_t m[4] = {2, 3, 0, 1};
    o = m[o & 3];
    r->flip ^= 1;
  } else if (rotation == 4) {
    static const uint32_t m[4] = {1, 2, 3, 0};
    o = m[o & 3];
    if (!split) r->flip ^= 1;
  }
}
