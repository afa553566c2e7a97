// DXT colour endpoints: the fitted line rounded to two 5:6:5 endpoints with
// a palette index per point, and the single-colour encoder over its tables.
#include <cmath>
#include <cstdlib>

#include "pixel/block_codec.h"

namespace zticd {

namespace {

constexpr int32_t kBits[3] = {5, 6, 5};

// An 8-bit grid value g = q << (8 - bits) expanded by bit replication.
inline int32_t expandGrid(int32_t g, int32_t bits) { return g + (g >> bits); }

// Palettes in block order from 8-bit endpoint values.
inline int32_t paletteEntries(int32_t arrangement) { return arrangement == 4 ? 4 : 3; }
void palette8(int32_t arrangement, int32_t e0, int32_t e1, int32_t out[4]) {
  out[0] = e0;
  out[1] = e1;
  if (arrangement == 4) {
    out[2] = (2 * e0 + e1 + 1) / 3;
    out[3] = (e0 + 2 * e1 + 1) / 3;
  } else {
    out[2] = (e0 + e1) / 2;
    out[3] = 0;
  }
}

// Fit levels along the line to block order: the first endpoint, the inner
// levels, the second endpoint.
constexpr int32_t kLevelToBlock4[4] = {0, 2, 3, 1};
constexpr int32_t kLevelToBlock3[3] = {0, 2, 1};

}  // namespace

double dxtRoundColorEndpoints(const DxtColorWork* w, const double e0[3], const double e1[3], int32_t arrangement,
                              int32_t endpoint0[3], int32_t endpoint1[3], int32_t* indices) {
  const int32_t n = w->n;
  const int32_t entries = paletteEntries(arrangement);
  double kept[3][4] = {};
  for (int c = 0; c < 3; ++c) {
    const int32_t b = kBits[c];
    const int32_t step = 1 << (8 - b);
    int32_t low[2], high[2];
    const double* ends[2] = {e0, e1};
    for (int k = 0; k < 2; ++k) {
      const double v = w->W[c] != 0.0 ? ends[k][c] / w->W[c] * 255.0 : 0.0;
      const double f = std::floor(v);
      int32_t g = f >= 256.0 ? 256 - step : f < 0.0 ? 0 : static_cast<int32_t>(f);
      g &= 256 - step;
      if (expandGrid(g, b) > v && g >= step) g -= step;
      low[k] = g;
      high[k] = g + step >= 256 ? g : g + step;
    }
    // The channel's count and sum of the points per incoming index.
    double count[4] = {}, sum[4] = {};
    for (int32_t i = 0; i < n; ++i) {
      count[indices[i] & 3] += 1.0;
      sum[indices[i] & 3] += w->P[i][c];
    }
    const int32_t combos[4][2] = {{low[0], low[1]}, {low[0], high[1]}, {high[0], low[1]}, {high[0], high[1]}};
    double best = 0.0;
    for (int k = 0; k < 4; ++k) {
      int32_t pal[4];
      palette8(arrangement, expandGrid(combos[k][0], b), expandGrid(combos[k][1], b), pal);
      double palW[4];
      double err = 0.0;
      for (int j = 0; j < entries; ++j) {
        palW[j] = pal[j] * w->W[c] / 255.0;
        err += count[j] * palW[j] * palW[j] - 2.0 * palW[j] * sum[j];
      }
      if (k == 0 || err < best) {
        best = err;
        endpoint0[c] = combos[k][0] >> (8 - b);
        endpoint1[c] = combos[k][1] >> (8 - b);
        for (int j = 0; j < entries; ++j) kept[c][j] = palW[j];
      }
    }
  }
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    double bound = 2.0;
    int32_t chosen = 0;
    for (int32_t j = 0; j < entries; ++j) {
      double d = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double diff = w->P[i][c] - kept[c][j];
        d += diff * diff;
      }
      if (d < bound) {
        bound = d;
        chosen = j;
      }
    }
    indices[i] = chosen;
    total += bound;
  }
  return total;
}

void dxtQuantizeColorEndpoints(const DxtColorWork* w, int32_t* mode, int32_t paletteSize, bool fourColorOnly,
                               const double e0[3], const double e1[3], int32_t endpoint0[3], int32_t endpoint1[3],
                               int32_t* indices) {
  const int32_t n = w->n;
  const int32_t fitMode = *mode;
  int32_t levels[16];
  for (int32_t i = 0; i < n; ++i) levels[i] = indices[i];
  bool have = false;
  double bestErr = 0.0;
  int32_t bestMode = fitMode;
  int32_t candEp0[3], candEp1[3], candIdx[16];
  auto consider = [&](const double* a, const double* b, int32_t arrangement, int32_t shift) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t l = levels[i] + shift;
      candIdx[i] = arrangement == 4 ? kLevelToBlock4[l & 3] : kLevelToBlock3[l > 2 ? 2 : l];
    }
    const double err = dxtRoundColorEndpoints(w, a, b, arrangement, candEp0, candEp1, candIdx);
    if (!have || err < bestErr) {
      have = true;
      bestErr = err;
      bestMode = arrangement;
      for (int c = 0; c < 3; ++c) {
        endpoint0[c] = candEp0[c];
        endpoint1[c] = candEp1[c];
      }
      for (int32_t i = 0; i < n; ++i) indices[i] = candIdx[i];
    }
  };
  // The fit as it stands (a three-level fit cannot stand where only four
  // colours are read).
  if (fitMode == 4 || !fourColorOnly) consider(e0, e1, fitMode == 4 ? 4 : 3, 0);
  if (paletteSize == 4 && fitMode == 3) {
    double a[3], b[3];
    // The three levels on the upper three of four: the line extended
    // beyond the first endpoint by half its length.
    for (int c = 0; c < 3; ++c) {
      a[c] = 1.5 * e0[c] - 0.5 * e1[c];
      b[c] = e1[c];
    }
    consider(a, b, 4, 1);
    // On the lower three: extended beyond the second endpoint.
    for (int c = 0; c < 3; ++c) {
      a[c] = e0[c];
      b[c] = -0.5 * e0[c] + 1.5 * e1[c];
    }
    consider(a, b, 4, 0);
  }
  *mode = bestMode;
}

const DxtSingleColorTable& dxtSingleColorTable() {
  // Built once, on first use; a function-local static is initialised
  // exactly once even when several threads arrive at the same time.
  static const DxtSingleColorTable table = [] {
    DxtSingleColorTable t{};
    for (int c = 0; c < 3; ++c) {
      const int32_t b = kBits[c];
      const int32_t top = (1 << b) - 1;
      for (int32_t p = top; p >= 0; --p) {
        for (int32_t q = top; q >= 0; --q) {
          const int32_t ep = (p << (8 - b)) | (p >> (2 * b - 8));
          const int32_t eq = (q << (8 - b)) | (q >> (2 * b - 8));
          const int32_t values[3] = {ep, (ep + eq) / 2, (ep + 2 * eq + 1) / 3};
          for (int s = 0; s < 3; ++s) {
            DxtSingleColorEntry& e = t.entry[values[s]][c][s];
            if (!e.valid || std::abs(eq - ep) < std::abs(static_cast<int32_t>(e.second) - e.first)) {
              e.valid = 1;
              e.first = static_cast<uint8_t>(p << (8 - b));
              e.second = static_cast<uint8_t>(q << (8 - b));
            }
          }
        }
      }
    }
    return t;
  }();
  return table;
}

double dxtFitSingleColor(const DxtColorWork* w, int32_t paletteSize, bool fourColorOnly, int32_t* mode,
                         int32_t endpoint0[3], int32_t endpoint1[3], int32_t* indices) {
  const DxtSingleColorTable& table = dxtSingleColorTable();
  const int32_t n = w->n;
  double slotErr[3] = {};
  int32_t slotValue[3][3] = {};
  const int32_t lastSlot = paletteSize - 2;
  for (int32_t s = 0; s <= lastSlot; ++s) {
    for (int c = 0; c < 3; ++c) {
      const double x = w->W[c] != 0.0 ? w->P[0][c] * 255.0 / w->W[c] : 0.0;
      const double r = std::floor(x + 0.5);
      const int32_t t = r < 0.0 ? 0 : r > 255.0 ? 255 : static_cast<int32_t>(r);
      auto valid = [&](int32_t v) { return table.entry[v][c][s].valid != 0; };
      int32_t up = t;
      if (!(valid(t) && x <= t)) {
        up = t + 1 > 255 ? 255 : t + 1;
        while (up < 255 && !valid(up)) ++up;
      }
      int32_t down = t;
      if (!(valid(t) && x >= t)) {
        down = t - 1 < 0 ? 0 : t - 1;
        while (down > 0 && !valid(down)) --down;
      }
      auto score = [&](int32_t v) {
        double e = 0.0;
        for (int32_t i = 0; i < n; ++i) {
          const double d = v * w->W[c] - 255.0 * w->P[i][c];
          e += d * d;
        }
        return e;
      };
      const double su = score(up), sd = score(down);
      const bool takeUp = su < sd || (su == sd && (t & 1));
      slotValue[s][c] = takeUp ? up : down;
      slotErr[s] += takeUp ? su : sd;
    }
  }
  int32_t slot = 0;
  if (paletteSize == 4) {
    for (int32_t s = 1; s <= lastSlot; ++s) {
      // The midpoint slot is a three-colour palette entry.
      if (fourColorOnly && s == 1) continue;
      if (slotErr[s] < slotErr[slot]) slot = s;
    }
  } else if (slotErr[1] < slotErr[0]) {
    slot = 1;
  }
  for (int c = 0; c < 3; ++c) {
    const DxtSingleColorEntry& e = table.entry[slotValue[slot][c]][c][slot];
    endpoint0[c] = e.first >> (8 - kBits[c]);
    endpoint1[c] = e.second >> (8 - kBits[c]);
  }
  for (int32_t i = 0; i < n; ++i) indices[i] = slot + 1;
  *mode = slot == 1 ? 3 : slot == 2 ? 4 : paletteSize;
  return slotErr[slot];
}

}  // namespace zticd
