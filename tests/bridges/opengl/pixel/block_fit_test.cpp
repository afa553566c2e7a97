// The fitters under the block encoders: the single-colour tables and their
// encoder, endpoint rounding and the choice between the three- and
// four-colour arrangements, the colour line fit, and the level fitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "pixel/block_codec.h"

namespace zticd {
namespace {

// A work record over points given in 8-bit units.
DxtColorWork workOf(const std::vector<std::array<int, 3>>& points) {
  DxtColorWork w{};
  w.n = static_cast<int32_t>(points.size());
  for (int c = 0; c < 3; ++c) w.W[c] = dxtChannelWeights[c];
  for (int32_t i = 0; i < w.n; ++i)
    for (int c = 0; c < 3; ++c) w.P[i][c] = points[i][c] * w.W[c] / 255.0;
  return w;
}
void weighted(const DxtColorWork& w, std::array<int, 3> rgb, double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = rgb[c] * w.W[c] / 255.0;
}

TEST(SingleColorTable, EntriesOfTheGrid) {
  const DxtSingleColorTable& t = dxtSingleColorTable();
  for (int c = 0; c < 3; ++c) {
    const int bits = c == 1 ? 6 : 5;
    // Slot 0 of every grid value holds the pair (p, p).
    for (int p = 0; p < (1 << bits); ++p) {
      const int value = (p << (8 - bits)) | (p >> (2 * bits - 8));
      const DxtSingleColorEntry& e = t.entry[value][c][0];
      EXPECT_EQ(e.valid, 1);
      EXPECT_EQ(e.first, p << (8 - bits)) << c << " " << p;
      EXPECT_EQ(e.second, p << (8 - bits)) << c << " " << p;
    }
    // 0 and 255 are reachable in every slot.
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(t.entry[0][c][s].valid, 1) << c << " " << s;
      EXPECT_EQ(t.entry[255][c][s].valid, 1) << c << " " << s;
    }
  }
  struct Row {
    int value, channel, slot, valid, first, second;
  };
  const Row rows[] = {
      {255, 0, 0, 1, 248, 248}, {255, 1, 0, 1, 252, 252}, {0, 2, 2, 1, 0, 0},
      // 4 as the midpoint of 8 and 0 (the pair met first wins the tie with 0 and 8).
      {4, 0, 1, 1, 8, 0},
      // 3 one third of the way from 0 towards 8.
      {3, 0, 2, 1, 8, 0},
      // 1 is no 5-bit grid value in any slot.
      {1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 2, 0, 0, 0},
      {1, 1, 1, 0, 0, 0}, {2, 1, 1, 1, 4, 0},
  };
  for (const Row& r : rows) {
    const DxtSingleColorEntry& e = t.entry[r.value][r.channel][r.slot];
    EXPECT_EQ(e.valid, r.valid) << r.value << "/" << r.channel << "/" << r.slot;
    if (r.valid) {
      EXPECT_EQ(e.first, r.first) << r.value << "/" << r.channel << "/" << r.slot;
      EXPECT_EQ(e.second, r.second) << r.value << "/" << r.channel << "/" << r.slot;
    }
  }
}

// The first callers race to build the tables: all see one finished table.
TEST(SingleColorTable, BuiltOnceForConcurrentFirstCallers) {
  std::vector<const DxtSingleColorTable*> seen(8, nullptr);
  std::vector<int> slot255(8, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const DxtSingleColorTable& t = dxtSingleColorTable();
      seen[i] = &t;
      slot255[i] = t.entry[255][1][0].first;
    });
  for (auto& th : threads) th.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(slot255[i], 252);
  }
}

TEST(SingleColorFit, SlotsAndModes) {
  struct Row {
    const char* what;
    std::array<int, 3> rgb;
    int32_t paletteSize;
    bool fourColorOnly;
    int32_t mode, index;
    std::array<int32_t, 3> e0, e1;
  };
  const Row rows[] = {
      // On the grid: slot 0, both endpoints the colour, every index 1, mode the palette size.
      {"grid colour", {255, 0, 255}, 4, false, 4, 1, {31, 0, 31}, {31, 0, 31}},
      {"grid colour, three colours", {255, 0, 255}, 3, false, 3, 1, {31, 0, 31}, {31, 0, 31}},
      // Red 4 is the midpoint of 8 and 0: slot 1, the three-colour entry 2.
      {"midpoint", {4, 0, 0}, 4, false, 3, 2, {1, 0, 0}, {0, 0, 0}},
      {"midpoint, three colours", {4, 0, 0}, 3, false, 3, 2, {1, 0, 0}, {0, 0, 0}},
      // Red 3 is one third from 0 towards 8: slot 2, four-colour entry 3.
      {"one third", {3, 0, 0}, 4, false, 4, 3, {1, 0, 0}, {0, 0, 0}},
      {"one third, four colours only", {3, 0, 0}, 4, true, 4, 3, {1, 0, 0}, {0, 0, 0}},
      // Red 28 is the midpoint of 33 and 24; where only four colours are
      // read that slot is out and 27, one third from 33 towards 24, is next.
      {"midpoint", {28, 0, 0}, 4, false, 3, 2, {4, 0, 0}, {3, 0, 0}},
      {"midpoint, four colours only", {28, 0, 0}, 4, true, 4, 3, {4, 0, 0}, {3, 0, 0}},
      // Red 26 ties between the values either side of it: t = 26 is even, so
      // the downward value (25, one third from 8 towards 33) wins.
      {"tie, even t", {26, 0, 0}, 4, false, 4, 3, {1, 0, 0}, {4, 0, 0}},
      // Red 2 lies between 0 and 3 (one third from 0 towards 8): the upward
      // value is nearer and slot 2 wins.
      {"nearer above", {2, 0, 0}, 4, false, 4, 3, {1, 0, 0}, {0, 0, 0}},
      // Red 3 with three colours: 4, the midpoint of 8 and 0, is nearer
      // than 0, so slot 1 beats slot 0.
      {"nearer above, three colours", {3, 0, 0}, 3, false, 3, 2, {1, 0, 0}, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    const DxtColorWork w = workOf(std::vector<std::array<int, 3>>(16, r.rgb));
    int32_t mode = -1, e0[3], e1[3], idx[16];
    dxtFitSingleColor(&w, r.paletteSize, r.fourColorOnly, &mode, e0, e1, idx);
    EXPECT_EQ(mode, r.mode) << r.what;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(idx[i], r.index) << r.what;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(e0[c], r.e0[c]) << r.what << " channel " << c;
      EXPECT_EQ(e1[c], r.e1[c]) << r.what << " channel " << c;
    }
  }
  // A point a little above 1.0 (255.8 in 8-bit units) still encodes as 255:
  // the searches stay inside the table.
  {
    DxtColorWork top = workOf(std::vector<std::array<int, 3>>(16, {255, 255, 255}));
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c) top.P[i][c] = top.W[c] * 1.003;
    int32_t m = -1, a[3], b[3], ix[16];
    dxtFitSingleColor(&top, 4, false, &m, a, b, ix);
    EXPECT_EQ((std::array<int32_t, 3>{a[0], a[1], a[2]}), (std::array<int32_t, 3>{31, 63, 31}));
    EXPECT_EQ((std::array<int32_t, 3>{b[0], b[1], b[2]}), (std::array<int32_t, 3>{31, 63, 31}));
  }
  // A point a little below 0 (-0.8 in 8-bit units) encodes as 0: the
  // search below it stops at the table's first entry.
  {
    DxtColorWork low = workOf(std::vector<std::array<int, 3>>(16, {0, 0, 0}));
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c) low.P[i][c] = -low.W[c] * 0.8 / 255.0;
    int32_t m = -1, a[3], b[3], ix[16];
    dxtFitSingleColor(&low, 4, false, &m, a, b, ix);
    EXPECT_EQ((std::array<int32_t, 3>{a[0], a[1], a[2]}), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ((std::array<int32_t, 3>{b[0], b[1], b[2]}), (std::array<int32_t, 3>{0, 0, 0}));
  }
  // Red 33.6 rounds to 34, which no slot gives: the search below starts one
  // value down, at 33 (red 4 on the grid), which slot 0 gives exactly.
  {
    DxtColorWork off = workOf(std::vector<std::array<int, 3>>(16, {0, 0, 0}));
    for (int i = 0; i < 16; ++i) off.P[i][0] = off.W[0] * 33.6 / 255.0;
    int32_t m = -1, a[3], b[3], ix[16];
    dxtFitSingleColor(&off, 4, false, &m, a, b, ix);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(ix[0], 1);
    EXPECT_EQ((std::array<int32_t, 3>{a[0], a[1], a[2]}), (std::array<int32_t, 3>{4, 0, 0}));
    EXPECT_EQ((std::array<int32_t, 3>{b[0], b[1], b[2]}), (std::array<int32_t, 3>{4, 0, 0}));
  }
  // With three colours the one-third slot is never used.
  const DxtColorWork w = workOf(std::vector<std::array<int, 3>>(16, {3, 0, 0}));
  int32_t mode = -1, e0[3], e1[3], idx[16];
  dxtFitSingleColor(&w, 3, false, &mode, e0, e1, idx);
  EXPECT_EQ(mode, 3);
  EXPECT_NE(idx[0], 3);
}

TEST(EndpointRounding, GridEndsTopOfRangeAndTies) {
  {
    // Endpoints at white and black, points on them: exact, the top stays 255.
    const DxtColorWork w = workOf({{255, 255, 255}, {0, 0, 0}});
    double a[3], b[3];
    weighted(w, {255, 255, 255}, a);
    weighted(w, {0, 0, 0}, b);
    int32_t e0[3], e1[3], idx[2] = {0, 1};
    EXPECT_NEAR(dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx), 0.0, 1e-12);
    EXPECT_EQ((std::array<int32_t, 3>{e0[0], e0[1], e0[2]}), (std::array<int32_t, 3>{31, 63, 31}));
    EXPECT_EQ((std::array<int32_t, 3>{e1[0], e1[1], e1[2]}), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
  }
  {
    // The upper grid neighbour of 248 would be 256, past the 5-bit field:
    // the end at 255 keeps 248 (red 31) on both sides of its choice.
    std::vector<std::array<int, 3>> points = {{255, 0, 0}};
    for (int i = 0; i < 5; ++i) points.push_back({176, 0, 0});
    for (int i = 0; i < 5; ++i) points.push_back({88, 0, 0});
    points.push_back({0, 0, 0});
    const DxtColorWork w = workOf(points);
    double a[3], b[3];
    weighted(w, {255, 0, 0}, a);
    weighted(w, {0, 0, 0}, b);
    int32_t e0[3], e1[3], idx[12] = {0, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 1};
    dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx);
    EXPECT_EQ(e0[0], 31);
    EXPECT_EQ(e1[0], 1);
  }
  {
    // An end exactly on grid value 132 (red 16) keeps it; a point halfway
    // between entries 0 and 2 goes to entry 0.
    const DxtColorWork w = workOf({{0, 0, 0}, {16, 0, 0}, {4, 0, 0}});
    double a[3], b[3];
    weighted(w, {0, 0, 0}, a);
    weighted(w, {16, 0, 0}, b);
    int32_t e0[3], e1[3], idx[3] = {0, 1, 0};
    dxtRoundColorEndpoints(&w, a, b, 3, e0, e1, idx);
    EXPECT_EQ(e0[0], 0);
    EXPECT_EQ(e1[0], 2);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 0);
  }
  {
    // Off-grid ends round to the grid values either side: 100 lies between
    // 99 (q 12) and 107 (q 13); 60 between 57 (q 7) and 66 (q 8).
    const DxtColorWork w = workOf({{100, 0, 0}, {60, 0, 0}, {101, 0, 0}, {59, 0, 0}});
    double a[3], b[3];
    weighted(w, {100, 0, 0}, a);
    weighted(w, {60, 0, 0}, b);
    int32_t e0[3], e1[3], idx[4] = {0, 1, 0, 1};
    dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx);
    EXPECT_EQ(e0[0], 12);
    EXPECT_EQ(e1[0], 7);
  }
  {
    // Each end has one point of its own: 106 takes the upper grid value 107
    // (q 13), 60 the lower 57 (q 7). The points' squared distances to their
    // entries, 1 and 9, make the returned error.
    const DxtColorWork w = workOf({{106, 0, 0}, {60, 0, 0}});
    double a[3], b[3];
    weighted(w, {106, 0, 0}, a);
    weighted(w, {60, 0, 0}, b);
    int32_t e0[3], e1[3], idx[2] = {0, 1};
    const double error = dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx);
    EXPECT_EQ(e0[0], 13);
    EXPECT_EQ(e1[0], 7);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    EXPECT_NEAR(error, 10.0 * w.W[0] * w.W[0] / (255.0 * 255.0), 1e-12);
  }
}

TEST(EndpointQuantization, ThreeLevelFitsAndTheFourColourCandidates) {
  // Three points on red 0, 66 and 132, fitted as three levels.
  const DxtColorWork w = workOf({{0, 0, 0}, {66, 0, 0}, {132, 0, 0}});
  double a[3], b[3];
  weighted(w, {0, 0, 0}, a);
  weighted(w, {132, 0, 0}, b);
  struct Row {
    const char* what;
    int32_t paletteSize;
    bool fourColorOnly;
    int32_t mode, e0Red, e1Red;
    int32_t idx[3];
  };
  const Row rows[] = {
      // Exact in three colours; the exact four-colour candidate C only ties.
      {"three colours kept", 4, false, 3, 0, 16, {0, 2, 1}},
      {"three colours required", 3, false, 3, 0, 16, {0, 2, 1}},
      // Only four colours: the line extended beyond its second end (red 198).
      {"four colours only", 4, true, 4, 0, 24, {0, 2, 3}},
  };
  for (const Row& r : rows) {
    int32_t mode = 3, e0[3], e1[3], idx[3] = {0, 1, 2};
    dxtQuantizeColorEndpoints(&w, &mode, r.paletteSize, r.fourColorOnly, a, b, e0, e1, idx);
    EXPECT_EQ(mode, r.mode) << r.what;
    EXPECT_EQ(e0[0], r.e0Red) << r.what;
    EXPECT_EQ(e1[0], r.e1Red) << r.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(idx[i], r.idx[i]) << r.what << " point " << i;
  }
}

// Candidate B (the line extended beyond its first end, the levels moved up
// by one) wins when strictly better; a first end of 250 steps down to the
// grid value 240 (red 30) because 248 expands to 255, above 250.
TEST(EndpointQuantization, StretchedCandidateAndTheStepDown) {
  {
    const DxtColorWork w = workOf({{121, 0, 0}, {92, 0, 0}, {66, 0, 0}});
    double a[3], b[3];
    weighted(w, {121, 0, 0}, a);
    weighted(w, {66, 0, 0}, b);
    int32_t mode = 3, e0[3], e1[3], idx[3] = {0, 1, 2};
    dxtQuantizeColorEndpoints(&w, &mode, 4, false, a, b, e0, e1, idx);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(e0[0], 18);
    EXPECT_EQ(e1[0], 8);
    EXPECT_EQ((std::array<int32_t, 3>{idx[0], idx[1], idx[2]}), (std::array<int32_t, 3>{2, 3, 1}));
  }
  {
    // Four-colour entry 3 of ends 0 and 8 is (0 + 16 + 1) / 3 = 5: a point
    // at red 5 with index 3 is exact.
    const DxtColorWork w = workOf({{0, 0, 0}, {8, 0, 0}, {5, 0, 0}});
    double a[3], b[3];
    weighted(w, {0, 0, 0}, a);
    weighted(w, {8, 0, 0}, b);
    int32_t e0[3], e1[3], idx[3] = {0, 1, 3};
    EXPECT_NEAR(dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx), 0.0, 1e-12);
    EXPECT_EQ(e0[0], 0);
    EXPECT_EQ(e1[0], 1);
    EXPECT_EQ(idx[2], 3);
  }
  {
    // An end on the top grid value 248 keeps 248 as its upper choice: the
    // next step, 256, would not fit the 5-bit field. Red 255 once, 176 and
    // 88 five times each, 0 once, between ends 255 and 0: 31 and 1.
    std::vector<std::array<int, 3>> pts = {{255, 0, 0}};
    for (int i = 0; i < 5; ++i) pts.push_back({176, 0, 0});
    for (int i = 0; i < 5; ++i) pts.push_back({88, 0, 0});
    pts.push_back({0, 0, 0});
    const DxtColorWork w = workOf(pts);
    double a[3], b[3];
    weighted(w, {255, 0, 0}, a);
    weighted(w, {0, 0, 0}, b);
    int32_t e0[3], e1[3], idx[12] = {0, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 1};
    dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx);
    EXPECT_EQ(e0[0], 31);
    EXPECT_EQ(e1[0], 1);
  }
  {
    const DxtColorWork w = workOf({{250, 0, 0}, {0, 0, 0}});
    double a[3], b[3];
    weighted(w, {250, 0, 0}, a);
    weighted(w, {0, 0, 0}, b);
    int32_t e0[3], e1[3], idx[2] = {0, 1};
    dxtRoundColorEndpoints(&w, a, b, 4, e0, e1, idx);
    EXPECT_EQ(e0[0], 30);
    EXPECT_EQ(e1[0], 0);
  }
}

// Colour-fit records over points in 8-bit units.
DxtColorFit colorFit(const std::vector<std::array<int, 3>>& points, int32_t paletteSize) {
  DxtColorFit f{};
  f.count = static_cast<int32_t>(points.size());
  for (int32_t i = 0; i < f.count; ++i)
    for (int c = 0; c < 3; ++c) f.points[i][c] = static_cast<float>(points[i][c] / 255.0);
  for (int c = 0; c < 3; ++c) f.weights[c] = dxtChannelWeights[c];
  f.paletteSize = paletteSize;
  return f;
}

TEST(ColorFit, UniformAndTwoColourBlocks) {
  {
    // Differences below 2^-11 count as one colour.
    DxtColorFit f = colorFit(std::vector<std::array<int, 3>>(16, {255, 0, 255}), 4);
    for (int i = 1; i < 16; i += 2) f.points[i][1] = 0.00048f;
    dxtFitColorBlock(&f);
    EXPECT_EQ(f.mode, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.index[i], 1);
    EXPECT_EQ((std::array<int32_t, 3>{f.endpoint0[0], f.endpoint0[1], f.endpoint0[2]}),
              (std::array<int32_t, 3>{31, 0, 31}));
  }
  {
    // Two colours, eight points each: the ends of a four-level line.
    std::vector<std::array<int, 3>> pts;
    for (int i = 0; i < 16; ++i) pts.push_back(i % 2 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255});
    DxtColorFit f = colorFit(pts, 4);
    dxtFitColorBlock(&f);
    EXPECT_EQ(f.mode, 4);
    const bool redFirst = f.endpoint0[0] == 31;
    EXPECT_EQ((std::array<int32_t, 3>{f.endpoint0[0], f.endpoint0[1], f.endpoint0[2]}),
              redFirst ? (std::array<int32_t, 3>{31, 0, 0}) : (std::array<int32_t, 3>{0, 0, 31}));
    EXPECT_EQ((std::array<int32_t, 3>{f.endpoint1[0], f.endpoint1[1], f.endpoint1[2]}),
              redFirst ? (std::array<int32_t, 3>{0, 0, 31}) : (std::array<int32_t, 3>{31, 0, 0}));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.index[i], (i % 2 == 1) == redFirst ? 0 : 1) << i;
  }
  {
    // Four evenly spaced grey levels: the line through them, four colours.
    std::vector<std::array<int, 3>> pts;
    const int greys[4] = {0, 85, 170, 255};
    for (int i = 0; i < 16; ++i) pts.push_back({greys[i % 4], greys[i % 4], greys[i % 4]});
    DxtColorFit f = colorFit(pts, 4);
    dxtFitColorBlock(&f);
    EXPECT_EQ(f.mode, 4);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(f.index[i], f.index[i % 4]) << i;
    EXPECT_NE(f.index[0], f.index[3]);
    EXPECT_TRUE((f.index[0] == 0 && f.index[3] == 1) || (f.index[0] == 1 && f.index[3] == 0));
  }
}

TEST(ColorFit, PrincipalAxisOfPointsOnALine) {
  DxtColorWork w = workOf({{0, 0, 0}, {40, 80, 0}, {80, 160, 0}, {120, 240, 0}});
  double mean[3] = {};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += w.P[i][c] / 4;
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) w.Q[i][c] = w.P[i][c] - mean[c];
  double axis[3];
  dxtPrincipalAxis(&w, axis);
  const double d[3] = {40 * w.W[0], 80 * w.W[1], 0};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  const double cosine = (axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2]) / len;
  EXPECT_NEAR(std::fabs(cosine), 1.0, 1e-9);
  EXPECT_NEAR(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1.0, 1e-9);
}

// Random blocks (fixed seed): the bounded fit keeps both ends inside the
// colour cube, and three-colour palettes always end in mode 3.
TEST(ColorFit, BoundedLinesStayInsideTheCube) {
  std::mt19937 rng(99);
  int leftTheCube = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::array<int, 3>> pts;
    for (int i = 0; i < 16; ++i) {
      // Clusters near the faces of the cube push unconstrained ends out.
      const int pick = rng() % 3;
      const int v = pick == 0 ? int(rng() % 8) : pick == 1 ? 248 + int(rng() % 8) : int(rng() % 256);
      pts.push_back({v, int(rng() % 256), 255 - v});
    }
    DxtColorWork w = workOf(pts);
    for (int c = 0; c < 3; ++c) {
      double m = 0;
      for (int i = 0; i < 16; ++i) m += w.P[i][c] / 16;
      w.M[c] = m;
      w.lo[c] = -m;
      w.hi[c] = w.W[c] - m;
      for (int i = 0; i < 16; ++i) w.Q[i][c] = w.P[i][c] - m;
    }
    double axis[3];
    dxtPrincipalAxis(&w, axis);
    DxtColorWork first = w;
    int32_t K = 3;
    double firstAxis[3] = {axis[0], axis[1], axis[2]};
    dxtFitColorLine(&first, &K, firstAxis);
    for (int c = 0; c < 3; ++c)
      if (first.E0[c] < w.lo[c] || first.E0[c] > w.hi[c] || first.E1[c] < w.lo[c] || first.E1[c] > w.hi[c])
        ++leftTheCube;
    K = 3;
    dxtFitColorLineBounded(&w, &K, axis);
    if (K == 0) continue;
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(w.E0[c], w.lo[c] - 1e-12) << trial;
      EXPECT_LE(w.E0[c], w.hi[c] + 1e-12) << trial;
      EXPECT_GE(w.E1[c], w.lo[c] - 1e-12) << trial;
      EXPECT_LE(w.E1[c], w.hi[c] + 1e-12) << trial;
    }
    DxtColorFit f = colorFit(pts, 3);
    dxtFitColorBlock(&f);
    EXPECT_EQ(f.mode, 3) << trial;
    for (int i = 0; i < 16; ++i) EXPECT_LT(f.index[i], 3) << trial;
  }
  EXPECT_GT(leftTheCube, 0);
}

// The line fit as the colour fitter runs it: weighted points from bytes,
// centred, from the principal axis.
struct LineFit {
  DxtColorWork w{};
  int32_t K = 3;
  std::array<int, 4> used{};
};
LineFit runLineFit(const std::vector<std::array<int, 3>>& pts) {
  LineFit r;
  DxtColorWork& w = r.w;
  w.n = static_cast<int32_t>(pts.size());
  for (int c = 0; c < 3; ++c) w.W[c] = dxtChannelWeights[c];
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int32_t i = 0; i < w.n; ++i) sum += w.P[i][c] = static_cast<float>(pts[i][c] / 255.0) * w.W[c];
    w.M[c] = sum / w.n;
    w.lo[c] = -w.M[c];
    w.hi[c] = w.W[c] - w.M[c];
    for (int32_t i = 0; i < w.n; ++i) w.Q[i][c] = w.P[i][c] - w.M[c];
  }
  double axis[3];
  dxtPrincipalAxis(&w, axis);
  dxtFitColorLine(&w, &r.K, axis);
  for (int32_t i = 0; i < w.n; ++i) ++r.used[w.level[i]];
  return r;
}

// End levels that stay empty are pruned: with two levels used the line's
// ends move onto them; a four-level fit with three levels used and an empty
// end becomes a three-level fit.
TEST(ColorFit, EndLevelPruning) {
  {
    const LineFit r = runLineFit({{101, 22, 57}, {102, 22, 58}, {99, 119, 48}, {100, 22, 57}, {100, 21, 58},
                                  {100, 23, 58}, {100, 23, 57}, {100, 21, 58}, {99, 119, 48}, {100, 121, 46},
                                  {102, 22, 57}, {100, 22, 59}, {100, 21, 57}, {102, 23, 57}, {21, 5, 229},
                                  {102, 22, 59}});
    EXPECT_EQ(r.K, 3);
    EXPECT_EQ(r.used[1] + r.used[2], 0);
    EXPECT_GT(r.used[0], 0);
    EXPECT_GT(r.used[3], 0);
  }
  const std::vector<std::array<int, 3>> emptyEnds[2] = {
      {{4, 5, 196}, {5, 7, 195}, {42, 43, 158}, {2, 5, 198}, {4, 5, 196}, {41, 41, 159}, {4, 5, 196}, {82, 82, 118},
       {0, 2, 200}, {42, 43, 158}, {41, 44, 159}, {44, 44, 156}, {40, 43, 160}, {5, 6, 195}, {85, 88, 115},
       {41, 42, 159}},
      {{45, 45, 155}, {83, 83, 117}, {42, 45, 158}, {42, 42, 158}, {80, 83, 120}, {42, 45, 158}, {5, 7, 195},
       {1, 2, 199}, {83, 85, 117}, {44, 44, 156}, {40, 43, 160}, {82, 82, 118}, {85, 85, 115}, {82, 82, 118},
       {44, 44, 156}, {83, 84, 117}},
  };
  for (const auto& pts : emptyEnds) {
    const LineFit r = runLineFit(pts);
    EXPECT_EQ(r.K, 2);
    EXPECT_GT(r.used[0], 0);
    EXPECT_GT(r.used[1], 0);
    EXPECT_GT(r.used[2], 0);
  }
}

TEST(AlphaFit, LevelsOfLiteralValueSets) {
  auto fit = [](std::vector<float> values) {
    DxtAlphaFit f{};
    f.count = static_cast<int32_t>(values.size());
    for (int32_t i = 0; i < f.count; ++i) f.values[i] = values[i];
    dxtFitAlphaBlock(&f);
    return f;
  };
  {
    const DxtAlphaFit f = fit(std::vector<float>(16, 0.5f));
    EXPECT_EQ(f.mode, 8);
    EXPECT_EQ(f.endpoint0, 128);
    EXPECT_EQ(f.endpoint1, 128);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.index[i], 0);
  }
  {
    // Exact zeros and ones: eight levels from 0 to 255, no error.
    std::vector<float> v(16);
    for (int i = 0; i < 16; ++i) v[i] = i % 3 ? 1.0f : 0.0f;
    const DxtAlphaFit f = fit(v);
    EXPECT_EQ(f.mode, 8);
    EXPECT_EQ(f.endpoint0, 0);
    EXPECT_EQ(f.endpoint1, 255);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.index[i], i % 3 ? 1 : 0) << i;
  }
  {
    const DxtAlphaFit f = fit(std::vector<float>(16, 0.0f));
    EXPECT_EQ(f.mode, 8);
    EXPECT_EQ(f.endpoint0, 0);
    EXPECT_EQ(f.endpoint1, 0);
  }
  {
    // Mid values with a few exact zeros and ones: six levels over the mid
    // values, the zeros and ones on the fixed entries.
    std::vector<float> v;
    for (int i = 0; i < 14; ++i) v.push_back(0.4f + 0.01f * i);
    v.push_back(0.0f);
    v.push_back(1.0f);
    const DxtAlphaFit f = fit(v);
    EXPECT_EQ(f.mode, 6);
    EXPECT_EQ(f.index[14], 6);
    EXPECT_EQ(f.index[15], 7);
    // The six interpolated levels cover only the mid values (102-135).
    EXPECT_GE(f.endpoint0, 102);
    EXPECT_LE(f.endpoint1, 135);
    EXPECT_LT(f.endpoint1 - f.endpoint0, 34);
    for (int i = 0; i < 14; ++i) EXPECT_LE(f.index[i], 5) << i;
  }
}

TEST(AlphaFit, LevelFitterOnTwoValues) {
  std::vector<double> values;
  for (int i = 0; i < 16; ++i) values.push_back(i % 2 ? 0.8 : 0.2);
  int32_t e0 = -1, e1 = -1, idx[16];
  EXPECT_NEAR(dxtFitAlphaLevels(8, 16, values.data(), &e0, &e1, idx), 0.0, 1e-6);
  EXPECT_EQ(e0, 51);
  EXPECT_EQ(e1, 204);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(idx[i], i % 2) << i;
  // One low value and fifteen high ones on the top level: the refit puts
  // the second end at the mean of the top level (0.8967, byte 229), not at
  // the largest value (230).
  values.assign(16, 0.9);
  values[0] = 0.1;
  values[1] = 0.85;
  EXPECT_NEAR(dxtFitAlphaLevels(8, 16, values.data(), &e0, &e1, idx), 0.25 + 12.25 * 12.25 + 14 * 0.25, 1e-6);
  EXPECT_EQ(e1, 229);
  EXPECT_EQ(idx[0], 0);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(idx[i], 1) << i;
  // No values: nothing written.
  e0 = e1 = -7;
  EXPECT_EQ(dxtFitAlphaLevels(6, 0, values.data(), &e0, &e1, idx), 0.0);
  EXPECT_EQ(e0, -7);
}

TEST(AlphaFit, SignedValuesUseTheFixedEntries) {
  DxtAlphaFit f{};
  f.count = 16;
  for (int i = 0; i < 14; ++i) f.values[i] = -0.2f + 0.02f * i;
  f.values[14] = -1.0f;
  f.values[15] = 1.0f;
  dxtFitSignedAlphaBlock(&f);
  EXPECT_EQ(f.mode, 6);
  EXPECT_EQ(f.index[14], 6);
  EXPECT_EQ(f.index[15], 7);
  EXPECT_GE(f.endpoint0, -128);
  EXPECT_LE(f.endpoint1, 127);
  // Endpoint bytes 255 and 0 convert to 127 and -128.
  DxtAlphaFit g{};
  g.count = 16;
  for (int i = 0; i < 16; ++i) g.values[i] = i % 2 ? 1.0f : -1.0f;
  dxtFitSignedAlphaBlock(&g);
  EXPECT_EQ(g.mode, 8);
  EXPECT_EQ(g.endpoint0, -128);
  EXPECT_EQ(g.endpoint1, 127);
}

}  // namespace
}  // namespace zticd
