// DXT colour block fitting: the principal axis of the weighted points, an
// iterative clustering of the points into evenly spaced levels along a line
// with least-squares refits and single-point boundary moves, a variant that
// keeps the line's ends inside the colour cube, and the hand-over to the
// endpoint quantiser.
#include <cmath>
#include <initializer_list>

#include "pixel/block_codec.h"

namespace zticd {

const float dxtChannelWeights[3] = {0.309f, 0.609f, 0.082f};

namespace {

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// out must not be the same array as a or b, since it is written while they are still being read.
void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// Per-channel least squares in the two endpoint values over abscissae u
// (model (1 - u) e0 + u e1), bounded to [lo, hi] in three steps. Returns
// the bounded residual, or infinity when the system has no unique solution.
double boundedChannel(double A, double B, double C, double X0, double X1, double XX, double lo, double hi,
                      double* e0, double* e1) {
  const double det = A * C - B * B;
  // Points that all share one level give a zero determinant. The ends are then left unwritten.
  if (!(det > 0.0) || !(A > 0.0) || !(C > 0.0)) return INFINITY;
  auto clamp = [&](double v) { return v < lo ? lo : v > hi ? hi : v; };
  const double e0u = (C * X0 - B * X1) / det;
  const double e1u = (A * X1 - B * X0) / det;
  double a = clamp(e0u);
  const double b = clamp(e1u - (a - e0u) * B / C);
  // The first end is solved again because clamping may have shifted b away from its unbounded
  // optimum.
  a = clamp(e0u - (b - e1u) * B / A);
  *e0 = a;
  *e1 = b;
  return XX - 2.0 * (a * X0 + b * X1) + a * a * A + 2.0 * a * b * B + b * b * C;
}

// The bounded sums of the current levels.
void boundedSums(DxtColorWork* w, int32_t K) {
  // These sums stay in the work record so that each trial move can be priced from them without
  // another pass over the points.
  w->sumAA = w->sumAB = w->sumBB = 0.0;
  for (int c = 0; c < 3; ++c) w->sumAX[c] = w->sumBX[c] = w->sumXX[c] = 0.0;
  for (int32_t i = 0; i < w->n; ++i) {
    const double u = static_cast<double>(w->level[i]) / K;
    w->sumAA += (1 - u) * (1 - u);
    w->sumAB += u * (1 - u);
    w->sumBB += u * u;
    for (int c = 0; c < 3; ++c) {
      w->sumAX[c] += (1 - u) * w->Q[i][c];
      w->sumBX[c] += u * w->Q[i][c];
      w->sumXX[c] += w->Q[i][c] * w->Q[i][c];
    }
  }
}

// Bounded endpoints and residual from the last refit's sums with point p
// moved from level j by s (s = 0: no move).
double boundedSolve(const DxtColorWork* w, int32_t K, int32_t p, int32_t j, int32_t s, double e0[3],
                    double e1[3]) {
  double A = w->sumAA, B = w->sumAB, C = w->sumBB;
  double dA = 0, dB = 0, dC = 0, uo = 0, un = 0;
  if (s != 0) {
    uo = static_cast<double>(j) / K;
    un = static_cast<double>(j + s) / K;
    // A move changes only one point's terms, so the new sums are the old ones plus its
    // contribution at un minus that at uo.
    dA = (1 - un) * (1 - un) - (1 - uo) * (1 - uo);
    dB = un * (1 - un) - uo * (1 - uo);
    dC = un * un - uo * uo;
  }
  A += dA;
  B += dB;
  C += dC;
  double total = 0.0;
  for (int c = 0; c < 3; ++c) {
    double X0 = w->sumAX[c], X1 = w->sumBX[c];
    if (s != 0) {
      const double x = w->Q[p][c];
      X0 += ((1 - un) - (1 - uo)) * x;
      X1 += (un - uo) * x;
    }
    total += boundedChannel(A, B, C, X0, X1, w->sumXX[c], w->lo[c], w->hi[c], &e0[c], &e1[c]);
  }
  return total;
}

// Least-squares refit of the line with the levels as abscissae.
void refit(DxtColorWork* w, int32_t K, double axis[3], bool bounded) {
  const int32_t n = w->n;
  double S1 = 0, S2 = 0, V[3] = {0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const double l = w->level[i];
    S1 += l;
    S2 += l * l;
    for (int c = 0; c < 3; ++c) V[c] += l * w->Q[i][c];
  }
  for (int c = 0; c < 3; ++c) V[c] *= n;
  w->S1 = S1;
  w->S2 = S2;
  // D is positive as long as at least two levels are used, which fitLine checks before it calls
  // this.
  w->D = n * (n * S2 - S1 * S1);
  for (int c = 0; c < 3; ++c) w->V[c] = axis[c] = V[c];
  // num / den is the residual without the constant sum of squares, so comparing two such ratios
  // compares two fits.
  w->num = -dot(V, V);
  w->den = w->D;
  if (bounded) {
    boundedSums(w, K);
    w->residual = boundedSolve(w, K, 0, 0, 0, w->E0, w->E1);
  } else {
    for (int c = 0; c < 3; ++c) {
      // These are the line's values at levels 0 and K. Two points at -0.5 and 0.5 on levels 0 and
      // 3 give S1 = 3, V = 3 and D = 18, hence ends of -0.5 and 0.5.
      w->E0[c] = V[c] * -S1 / w->D;
      w->E1[c] = V[c] * (K * n - S1) / w->D;
    }
  }
}

// The first acceptable single-point move across a level boundary.
bool boundaryMove(DxtColorWork* w, int32_t K, int32_t used, double axis[3], bool bounded) {
  const int32_t n = w->n;
  for (int32_t s : {+1, -1}) {
    for (int32_t j = s > 0 ? 0 : 1; j <= (s > 0 ? K - 1 : K); ++j) {
      // A level's only point may not leave when just two levels are used, as that would leave a
      // single level and no line to fit.
      if (w->counts[j] == 0 || (w->counts[j] == 1 && used <= 2)) continue;
      int32_t p = -1;
      for (int32_t i = 0; i < n; ++i) {
        if (w->level[i] != j) continue;
        // The candidate is the point of level j nearest the boundary being crossed, measured along
        // the current axis.
        if (p < 0 || (s > 0 ? w->t[i] > w->t[p] : w->t[i] < w->t[p])) p = i;
      }
      double V[3];
      for (int c = 0; c < 3; ++c) V[c] = w->V[c] + n * s * w->Q[p][c];
      const double S1 = w->S1 + s;
      if (bounded) {
        double e0[3], e1[3];
        const double res = boundedSolve(w, K, p, j, s, e0, e1);
        // An equal residual is accepted too, so it is the caller's pass budget that bounds the
        // number of moves.
        if (!(res <= w->residual)) continue;
        w->residual = res;
        for (int c = 0; c < 3; ++c) {
          w->E0[c] = e0[c];
          w->E1[c] = e1[c];
          axis[c] = V[c];
        }
        return true;
      }
      // This is D for the moved point, worked out from S1 changing by s and S2 by 2sj + 1.
      const double D = w->D + n * (2.0 * s * (n * j - w->S1) + n - 1);
      const double num = -dot(V, V);
      // The two ratios are compared by cross-multiplication, which holds because both denominators
      // are positive.
      if (!(w->num * D >= w->den * num)) continue;
      for (int c = 0; c < 3; ++c) {
        w->E0[c] = V[c] * -S1 / D;
        w->E1[c] = V[c] * (K * n - S1) / D;
        axis[c] = V[c];
      }
      w->num = num;
      w->den = D;
      return true;
    }
  }
  return false;
}

// K is the number of steps, so levels run from 0 to K, and the local arrays limit it to 3. On
// return Kio may be smaller: 2 when an end level was dropped, or 0 when the points collapsed onto
// one level. In the latter case E0 and E1 are not a usable result.
void fitLine(DxtColorWork* w, int32_t* Kio, double axis[3], bool bounded) {
  const int32_t n = w->n;
  int32_t K = *Kio;
  double tmin = 0, tmax = 0;
  auto project = [&] {
    for (int32_t i = 0; i < n; ++i) w->t[i] = dot(w->Q[i], axis);
  };
  project();
  tmin = tmax = w->t[0];
  for (int32_t i = 1; i < n; ++i) {
    if (w->t[i] < tmin) tmin = w->t[i];
    if (w->t[i] > tmax) tmax = w->t[i];
  }
  // No level equals -1, so the first pass counts as changed and runs refit, which fills the sums
  // that boundaryMove reads.
  w->level[0] = -1;
  int32_t budget = 20;
  for (;;) {
    double thr[3];
    for (int32_t k = 0; k < K; ++k) thr[k] = tmin + (k + 0.5) * (tmax - tmin) / K;
    for (int32_t k = 0; k < 4; ++k) w->counts[k] = 0;
    bool unchanged = true;
    for (int32_t i = 0; i < n; ++i) {
      int32_t l = K;
      for (int32_t k = 0; k < K; ++k) {
        if (w->t[i] < thr[k]) {
          l = k;
          break;
        }
      }
      ++w->counts[l];
      if (l != w->level[i]) unchanged = false;
      w->level[i] = l;
    }
    int32_t used = 0;
    for (int32_t k = 0; k <= K; ++k) used += w->counts[k] != 0;
    if (used == 1) {
      *Kio = 0;
      return;
    }
    if (budget < 0) break;
    --budget;
    bool moved = true;
    if (unchanged) {
      moved = boundaryMove(w, K, used, axis, bounded);
    } else {
      refit(w, K, axis, bounded);
    }
    if (moved) {
      // Both the ends and the points must be projected again because the step above replaced the
      // axis.
      tmin = dot(w->E0, axis);
      tmax = dot(w->E1, axis);
      project();
      // Once the budget reaches 0, control goes on to the pruning instead of clustering again
      // first.
      if (budget != 0) continue;
    }
    // End-level pruning.
    if (used == 2 && (w->counts[0] == 0 || w->counts[K] == 0)) {
      int32_t f = 0;
      while (w->counts[f] == 0) ++f;
      int32_t g = f + 1;
      while (w->counts[g] == 0) ++g;
      const double ff = static_cast<double>(f) / K, gg = static_cast<double>(g) / K;
      // Temporaries are needed because both new ends are computed from both old ones.
      double e0[3], e1[3];
      for (int c = 0; c < 3; ++c) {
        e0[c] = w->E0[c] + ff * (w->E1[c] - w->E0[c]);
        e1[c] = w->E0[c] + gg * (w->E1[c] - w->E0[c]);
      }
      for (int c = 0; c < 3; ++c) {
        w->E0[c] = e0[c];
        w->E1[c] = e1[c];
      }
      const double t0 = tmin + ff * (tmax - tmin), t1 = tmin + gg * (tmax - tmin);
      tmin = t0;
      tmax = t1;
      continue;
    }
    // Levels 1 to 3 are evenly spaced, so they serve as a three-level line whose start lies a
    // third of the way along.
    if (K == 3 && used == 3 && w->counts[0] == 0) {
      for (int c = 0; c < 3; ++c) w->E0[c] = (2.0 / 3.0) * w->E0[c] + (1.0 / 3.0) * w->E1[c];
      tmin = (2.0 / 3.0) * tmin + (1.0 / 3.0) * tmax;
      K = 2;
      continue;
    }
    // The mirrored case: levels 0 to 2 keep their numbers and the far end moves back to two
    // thirds.
    if (K == 3 && used == 3 && w->counts[3] == 0) {
      for (int c = 0; c < 3; ++c) w->E1[c] = (1.0 / 3.0) * w->E0[c] + (2.0 / 3.0) * w->E1[c];
      tmax = (1.0 / 3.0) * tmin + (2.0 / 3.0) * tmax;
      K = 2;
      continue;
    }
    if (unchanged) break;
  }
  *Kio = K;
}

}  // namespace

// Finds the dominant eigenvector of the points' scatter matrix by repeated squaring, which makes
// the largest eigenvalue outgrow the others. The axis stays zero when the points have no spread;
// all projections are then equal and the line fit reports K = 0.
void dxtPrincipalAxis(const DxtColorWork* w, double axis[3]) {
  double C[3][3] = {};
  for (int32_t i = 0; i < w->n; ++i)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) C[a][b] += w->Q[i][a] * w->Q[i][b];
  double T[3][3] = {};
  axis[0] = axis[1] = axis[2] = 0.0;
  for (int pass = 0; pass < 3; ++pass) {
    const double trace = C[0][0] + C[1][1] + C[2][2];
    if (!(trace > 0.0)) return;
    // A trace of 3.5 puts the largest eigenvalue between 3.5/3 and 3.5, so its 256th power after
    // eight squarings still fits a double.
    const double scale = 3.5 / trace;
    for (auto& row : C)
      for (double& v : row) v *= scale;
    for (int s = 1; s <= 8; ++s) {
      double S[3][3];
      multiply(C, C, S);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          C[a][b] = S[a][b];
          // T keeps the matrix one squaring behind C, so C ends up as T times T.
          if (s == 7) T[a][b] = S[a][b];
        }
    }
  }
  // As T is symmetric, C[u][u] is the squared length of T's column u, and dividing by its root
  // gives a unit axis. The largest diagonal entry selects the longest column.
  const int u = C[0][0] > C[1][1] && C[0][0] > C[2][2] ? 0 : C[1][1] > C[2][2] ? 1 : 2;
  const double norm = std::sqrt(C[u][u]);
  if (!(norm > 0.0)) return;
  for (int a = 0; a < 3; ++a) axis[a] = T[a][u] / norm;
}

void dxtFitColorLine(DxtColorWork* w, int32_t* K, double axis[3]) { fitLine(w, K, axis, false); }
void dxtFitColorLineBounded(DxtColorWork* w, int32_t* K, double axis[3]) { fitLine(w, K, axis, true); }

void dxtFitColorBlock(DxtColorFit* fit) {
  if (fit->count <= 0) return;
  DxtColorWork w{};
  const int32_t n = w.n = fit->count > 16 ? 16 : fit->count;
  const bool fourColorOnly = fit->fourColorOnly != 0;
  double sum[3] = {0, 0, 0};
  // Negative and NaN weights become 0, which removes that channel from the fit.
  for (int c = 0; c < 3; ++c) w.W[c] = fit->weights[c] > 0.0f ? fit->weights[c] : 0.0;
  for (int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      w.P[i][c] = fit->points[i][c] * w.W[c];
      sum[c] += w.P[i][c];
    }
  bool uniform = true;
  // Uniformity is judged on the unweighted points: each channel must be within 1/2048 of the first
  // point.
  for (int32_t i = 1; i < n && uniform; ++i)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(fit->points[i][c] - fit->points[0][c]) < 0.00048828125)) uniform = false;
  if (uniform) {
    dxtFitSingleColor(&w, fit->paletteSize, fourColorOnly, &fit->mode, fit->endpoint0, fit->endpoint1, fit->index);
    return;
  }
  for (int c = 0; c < 3; ++c) {
    // Relative to the mean, the weighted colour cube runs from -M to W - M; a weight of 0.5 and a
    // mean of 0.2 give -0.2 to 0.3.
    w.M[c] = sum[c] / n;
    w.lo[c] = -w.M[c];
    w.hi[c] = w.W[c] - w.M[c];
  }
  for (int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) w.Q[i][c] = w.P[i][c] - w.M[c];
  double axis[3];
  dxtPrincipalAxis(&w, axis);
  int32_t K = fit->paletteSize - 1;
  dxtFitColorLine(&w, &K, axis);
  bool outside = false;
  for (int c = 0; c < 3; ++c)
    outside = outside || w.E0[c] < w.lo[c] || w.E0[c] > w.hi[c] || w.E1[c] < w.lo[c] || w.E1[c] > w.hi[c];
  if (outside) {
    // K is reset because the first fit may have lowered it. The axis is not, so the bounded fit
    // starts from the direction the first one ended with.
    K = fit->paletteSize - 1;
    dxtFitColorLineBounded(&w, &K, axis);
  }
  double e0[3], e1[3];
  for (int c = 0; c < 3; ++c) {
    // Adding the mean back gives weighted colours; the weights are still multiplied in when the
    // quantiser receives them.
    e0[c] = w.E0[c] + w.M[c];
    e1[c] = w.E1[c] + w.M[c];
  }
  fit->mode = K + 1;
  // No line was found, so the block is handled as a single colour, just like a uniform one.
  if (K == 0) {
    dxtFitSingleColor(&w, fit->paletteSize, fourColorOnly, &fit->mode, fit->endpoint0, fit->endpoint1, fit->index);
    return;
  }
  // These are positions along the line from e0 to e1, and they must be stored before the quantiser
  // is given the array.
  for (int32_t i = 0; i < n; ++i) fit->index[i] = w.level[i];
  dxtQuantizeColorEndpoints(&w, &fit->mode, fit->paletteSize, fourColorOnly, e0, e1, fit->endpoint0,
                            fit->endpoint1, fit->index);
}

}  // namespace zticd
