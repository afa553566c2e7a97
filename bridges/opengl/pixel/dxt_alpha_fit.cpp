// Interpolated one-channel block fitting: evenly spaced levels fitted to up
// to sixteen values by clustering with bounded least-squares refits, tried
// in up to five arrangements of the fixed lowest and highest entries.
#include <cmath>
#include <initializer_list>

#include "pixel/block_codec.h"

namespace zticd {

namespace {

// Sums of one refit over the levels as abscissae u = level / (L - 1).
struct LevelSums {
  // A, B and C are the sums of (1-u)^2, u(1-u) and u^2, the entries of the 2x2 normal matrix. X0
  // and X1 are the sums of (1-u)x and ux, and XX is the sum of x^2.
  double A, B, C, X0, X1, XX;
};

double solveBounded(const LevelSums& s, double lo, double hi, double* e0, double* e1) {
  const double det = s.A * s.C - s.B * s.B;
  // The determinant is zero when all values share one level. The negated comparisons also reject
  // NaN. On this return e0 and e1 stay unwritten, so callers test the result before using them.
  if (!(det > 0.0) || !(s.A > 0.0) || !(s.C > 0.0)) return INFINITY;
  auto clamp = [&](double v) { return v < lo ? lo : v > hi ? hi : v; };
  const double e0u = (s.C * s.X0 - s.B * s.X1) / det;
  const double e1u = (s.A * s.X1 - s.B * s.X0) / det;
  double a = clamp(e0u);
  // With one end held at its bound, this is the least-squares optimum for the other end; the next
  // line then solves the first end again for this b. Values -0.2, 0.5 and 1.0 at u = 0, 0.5 and 1
  // with bounds 0 to 1.5 give unbounded ends of about -0.167 and 1.033, and bounded ends of 0 and
  // 1.0.
  const double b = clamp(e1u - (a - e0u) * s.B / s.C);
  a = clamp(e0u - (b - e1u) * s.B / s.A);
  *e0 = a;
  *e1 = b;
  return s.XX - 2.0 * (a * s.X0 + b * s.X1) + a * a * s.A + 2.0 * a * b * s.B + b * b * s.C;
}

// A sign of -1 takes a value out again. XX is left alone because moving a value between levels
// does not change its square; the full refit adds it separately.
void addValue(LevelSums* s, double u, double x, double sign) {
  s->A += sign * (1 - u) * (1 - u);
  s->B += sign * u * (1 - u);
  s->C += sign * u * u;
  s->X0 += sign * (1 - u) * x;
  s->X1 += sign * u * x;
}

}  // namespace

double dxtFitAlphaLevels(int32_t levelCount, int32_t count, const double* values, int32_t* endpoint0,
                         int32_t* endpoint1, int32_t* indices) {
  // Endpoints and indices are not written for an empty list, so the caller has to initialise them.
  if (count <= 0) return 0.0;
  const int32_t L = levelCount;
  const int32_t m = count > 16 ? 16 : count;
  double mean = 0.0;
  for (int32_t i = 0; i < m; ++i) mean += values[i];
  mean /= m;
  double x[16];
  int32_t level[16] = {};
  int32_t counts[8];
  double tmin = values[0] - mean, tmax = tmin;
  for (int32_t i = 0; i < m; ++i) {
    x[i] = values[i] - mean;
    if (x[i] < tmin) tmin = x[i];
    if (x[i] > tmax) tmax = x[i];
  }
  // The values are held relative to their mean, so the range 0 to 1 shifts by the same amount.
  const double lo = -mean, hi = 1.0 - mean;
  const double span = L - 1;
  LevelSums sums{};
  double residual = INFINITY;
  int32_t budget = 64;
  for (;;) {
    double thr[7];
    // Thresholds lie midway between neighbouring levels: six levels over 0 to 1 give 0.1, 0.3,
    // 0.5, 0.7 and 0.9. A value equal to a threshold goes to the upper level.
    for (int32_t k = 0; k < L - 1; ++k) thr[k] = tmin + (k + 0.5) * (tmax - tmin) / span;
    for (int32_t k = 0; k < L; ++k) counts[k] = 0;
    bool changed = false;
    for (int32_t i = 0; i < m; ++i) {
      int32_t l = L - 1;
      for (int32_t k = 0; k < L - 1; ++k) {
        if (x[i] < thr[k]) {
          l = k;
          break;
        }
      }
      ++counts[l];
      changed = changed || l != level[i];
      level[i] = l;
    }
    int32_t used = 0;
    for (int32_t k = 0; k < L; ++k) used += counts[k] != 0;
    // One used level leaves the refit without a unique solution, so the current ends stand. A
    // constant list stops here on the first pass, with both ends equal to its value.
    if (used == 1 || budget == 0) break;
    --budget;
    sums = LevelSums{};
    for (int32_t i = 0; i < m; ++i) {
      addValue(&sums, level[i] / span, x[i], 1.0);
      sums.XX += x[i] * x[i];
    }
    double e0, e1;
    const double res = solveBounded(sums, lo, hi, &e0, &e1);
    if (res != INFINITY) {
      tmin = e0;
      tmax = e1;
      residual = res;
    }
    if (changed) continue;
    // Single-value moves across a level boundary; the first that lowers
    // the residual is taken.
    bool taken = false;
    for (int32_t s : {+1, -1}) {
      for (int32_t j = s > 0 ? 0 : 1; j <= (s > 0 ? L - 2 : L - 1) && !taken; ++j) {
        // Emptying one of the last two used levels would make the system singular.
        if (counts[j] == 0 || (counts[j] == 1 && used <= 2)) continue;
        int32_t p = -1;
        for (int32_t i = 0; i < m; ++i) {
          if (level[i] != j) continue;
          if (p < 0 || (s > 0 ? x[i] > x[p] : x[i] < x[p])) p = i;
        }
        // Each trial adjusts a copy of the sums in two places instead of summing the values again.
        LevelSums moved = sums;
        addValue(&moved, j / span, x[p], -1.0);
        addValue(&moved, (j + s) / span, x[p], 1.0);
        double m0, m1;
        const double r = solveBounded(moved, lo, hi, &m0, &m1);
        // Only the ends change here. The levels follow on the next pass, when the values are
        // clustered against the new thresholds.
        if (r < residual) {
          tmin = m0;
          tmax = m1;
          residual = r;
          taken = true;
        }
      }
      if (taken) break;
    }
    if (!taken) break;
  }
  int32_t a[2];
  const double ends[2] = {tmin, tmax};
  for (int k = 0; k < 2; ++k) {
    const double v = std::floor((ends[k] + mean) * 255.0 + 0.5);
    a[k] = v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<int32_t>(v);
  }
  int32_t pal[8] = {a[0], a[1], 0, 0, 0, 0, 0, 0};
  // Palette order is endpoint 0, endpoint 1, then the steps from 0 towards 1. The added term
  // rounds the integer division: for eight levels with ends 255 and 0, entry 2 is (6*255 + 0 + 3)
  // / 7 = 219.
  for (int32_t j = 2; j < L; ++j) pal[j] = ((L - j) * a[0] + (j - 1) * a[1] + (L - 2) / 2) / (L - 1);
  long double error = 0.0L;
  for (int32_t i = 0; i < m; ++i) {
    const long double target = static_cast<long double>(values[i]) * 255.0L;
    // Indices are chosen afresh against the rounded palette, not taken from the clustering levels.
    // On a tie the lower index stays.
    int32_t best = 0;
    long double bestDist = std::fabs(pal[0] - target);
    for (int32_t j = 1; j < L; ++j) {
      const long double d = std::fabs(pal[j] - target);
      if (d < bestDist) {
        bestDist = d;
        best = j;
      }
    }
    indices[i] = best;
    error += bestDist * bestDist;
  }
  *endpoint0 = a[0];
  *endpoint1 = a[1];
  return static_cast<double>(error);
}

void dxtFitAlphaBlock(DxtAlphaFit* fit) {
  const int32_t n = fit->count > 16 ? 16 : fit->count;
  // The four value lists: all, not 0.0, not 1.0, neither.
  double lists[4][16];
  int32_t sizes[4] = {0, 0, 0, 0};
  bool anyZero = false, anyOne = false;
  for (int32_t i = 0; i < n; ++i) {
    const float v = fit->values[i];
    const bool zero = v == 0.0f, one = v == 1.0f;
    anyZero = anyZero || zero;
    anyOne = anyOne || one;
    // Each list keeps the block's order, which the index write-back at the end relies on.
    lists[0][sizes[0]++] = v;
    if (!zero) lists[1][sizes[1]++] = v;
    if (!one) lists[2][sizes[2]++] = v;
    if (!zero && !one) lists[3][sizes[3]++] = v;
  }
  struct Config {
    int32_t levels, list;
    bool zerosTo6, onesTo7, tried;
  };
  const Config configs[5] = {
      {8, 0, false, false, true},
      {6, 0, false, false, true},
      {6, 1, true, false, anyZero},
      {6, 2, false, true, anyOne},
      {6, 3, true, true, anyZero || anyOne},
  };
  int32_t best = -1;
  double bestErr = 0.0;
  int32_t bestE0 = 0, bestE1 = 0, bestIdx[16] = {};
  for (int32_t k = 0; k < 5; ++k) {
    const Config& c = configs[k];
    if (!c.tried) continue;
    int32_t e0 = 0, e1 = 0, idx[16] = {};
    const double err = dxtFitAlphaLevels(c.levels, sizes[c.list], lists[c.list], &e0, &e1, idx);
    // The strict comparison lets the earlier arrangement win a tie. The first entry is always
    // tried, so best is valid after the loop. Values left out of a list add no error, because the
    // fixed entries represent them exactly.
    if (best < 0 || err < bestErr) {
      best = k;
      bestErr = err;
      bestE0 = e0;
      bestE1 = e1;
      for (int32_t i = 0; i < 16; ++i) bestIdx[i] = idx[i];
    }
  }
  const Config& win = configs[best];
  fit->mode = win.levels;
  fit->endpoint0 = bestE0;
  fit->endpoint1 = bestE1;
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float v = fit->values[i];
    if (v == 0.0f && win.zerosTo6) {
      fit->index[i] = 6;
    } else if (v == 1.0f && win.onesTo7) {
      fit->index[i] = 7;
    } else {
      // next advances only for values that were in the winning list. With both fixed entries in
      // use, the values 0, 0.5, 1, 0.25 get 6, bestIdx[0], 7, bestIdx[1].
      fit->index[i] = bestIdx[next++];
    }
  }
}

// The values are remapped in place from -1..1 to 0..1 and stay that way for the caller. An input
// of -1 becomes exactly 0 and 1 stays 1, so the fixed entries 6 and 7 then stand for -1 and 1.
void dxtFitSignedAlphaBlock(DxtAlphaFit* fit) {
  const int32_t n = fit->count > 16 ? 16 : fit->count;
  for (int32_t i = 0; i < n; ++i) fit->values[i] = fit->values[i] * 0.5f + 0.5f;
  dxtFitAlphaBlock(fit);
  // The GL conversion of a float in [-1, 1] to a signed byte.
  int32_t* ends[2] = {&fit->endpoint0, &fit->endpoint1};
  for (int32_t* e : ends) {
    // Endpoint 0 gives x = -1 and ends as -128; endpoint 255 gives x = 1 and ends as 127.
    const double x = (*e / 255.0 - 0.5) * 2.0;
    *e = static_cast<int8_t>(static_cast<int32_t>((255.0 * x - 1.0) / 2.0));
  }
}

}  // namespace zticd
