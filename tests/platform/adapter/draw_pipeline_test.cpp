// The 3D engine's draws leave pixels: literal register writes and draw
// packets from a called buffer, and the bytes they leave in the adapter's
// memory. Coverage by GL's rules (shared edges once, the top-left rule,
// sub-pixel vertices), primitive codes and index forms, clipping and
// culling, flat and smooth shading, depth, stencil and blend rows, a tiled
// target, the vertex and pixel programs on the shader core, the occlusion
// count, and the line that stops a draw the model cannot interpret.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kTarget = 0x400000;
constexpr uint32_t kDepth = 0x480000;  // address field 0x120
constexpr uint32_t kData = 0x500000;
constexpr uint32_t kIndices = 0x520000;
constexpr uint32_t kProgram = 0x540000;
constexpr uint32_t kConstants = 0x560000;
constexpr uint32_t kSlot = 0x580000;

uint32_t bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

struct V {
  float x, y, z;   // window coordinates (pixels) and depth in [0, 1]
  float r, g, b, a;
};

class Draw3d : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
    put(kRing, {128, 64, 0x1000});
  }
  // Every register the front end's decode read lies in the ranges a kept
  // decode is compared on (debug builds count the others).
  void TearDown() override {
    uint32_t first = 0;
    EXPECT_EQ(adapterFrontStrayReads(a_, &first), 0u) << "first " << (first >> 8) << ":" << (first & 0xFF);
    adapterDestroy(a_);
  }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(a_) + offset); }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      *local(offset) = w;
      offset += 4;
    }
  }
  void fifo(std::initializer_list<uint32_t> words) {
    uint32_t at = 0x10000;
    for (uint32_t w : words) {
      adapterRegWrite(a_, kAdapterMmio, at, 4, w);
      at += 4;
    }
  }
  // A plain register write of consecutive registers.
  void regs(uint32_t group, uint32_t index, std::initializer_list<uint32_t> values) {
    cmd_.push_back(0x24000000u | (static_cast<uint32_t>(values.size()) - 1) << 16 | group << 10 | index << 2);
    cmd_.insert(cmd_.end(), values);
  }
  // A 16 x 16 RGBA8 target, linear with a 64-byte pitch, the viewport over
  // it (window y = row), the depth range [0, 1], two inputs passed through:
  // the position (element 0) and the colour (element 1) of 32-byte vertices.
  void basicState(uint32_t w = 16, uint32_t h = 16) {
    regs(22, 31, {kTarget});
    regs(22, 39, {1});
    regs(22, 105, {0x3C01 | 28 << 1});
    regs(22, 113, {1u << 29});
    regs(3, 0, {bits(w / 2.0f)});
    regs(3, 16, {bits(w / 2.0f)});
    regs(3, 32, {bits(h / 2.0f)});
    regs(3, 48, {bits(h / 2.0f)});
    regs(3, 64, {0});
    regs(3, 80, {0x3F800000});
    regs(3, 128, {(w - 1) << 16});
    regs(3, 144, {(h - 1) << 16});
    regs(3, 188, {(w - 1) | (h - 1) << 16});
    regs(3, 161, {0x120});  // front is counter-clockwise, smooth, culling off
    regs(23, 8, {0x08020802});
    regs(23, 16, {0, 16});
    regs(23, 48, {kData});
    regs(23, 64, {0});
    regs(23, 80, {0x8000 | 32});
    regs(23, 5, {1 << 16});
    regs(23, 120, {0x0100});
    w_ = w;
    h_ = h;
  }
  // Without a vertex program the positions are window coordinates, as the
  // blits write them; for a draw through a vertex program (clipSpace_) they
  // go in as clip coordinates the viewport takes back to the same pixels.
  void vertices(const std::vector<V>& vs) {
    uint32_t at = kData;
    for (const V& v : vs) {
      const float ndc[4] = {(v.x - w_ / 2.0f) / (w_ / 2.0f), (v.y - h_ / 2.0f) / (h_ / 2.0f), 2 * v.z - 1, 1};
      const float window[4] = {v.x, v.y, v.z, windowW_};
      const float c[4] = {v.r, v.g, v.b, v.a};
      for (float f : clipSpace_ ? ndc : window) *local(at) = bits(f), at += 4;
      for (float f : c) *local(at) = bits(f), at += 4;
    }
  }
  // A vertex program that passes `registers` input registers on as its
  // outputs (the last component plus c0.x, 0 with no constants bound), so
  // the positions are clip coordinates through the clipper and the viewport.
  void passThroughProgram(uint32_t registers) {
    const uint32_t last = 4 * registers - 1;
    put(kProgram + 0x800, {last | 0x200 | 3u << 18 | 8u << 20, last << 7 | 0x10000 | 0x100000, 0, 0x003E0048});
    regs(10, 82, {kProgram + 0x800});
    regs(10, 128, {0});
    clipSpace_ = true;
  }
  // The linkage of one slot after the position: output register 1 at
  // positions 4-7 into pixel input 0, whose attribute word 8:1 is
  // `attribute`.
  void linkOneSlot(uint32_t attribute) {
    regs(10, 72, {2 << 20});
    regs(10, 74, {0x0100});
    regs(11, 46, {0x23222120, 0xA7262524});
    regs(3, 160, {1});
    regs(4, 0, {0x100});
    regs(8, 1, {attribute});
  }
  // The scissor of a blit to the rectangle (2, 2)-(6, 6), and no viewport
  // (the blit's image sets none): the vertices are the target's pixel
  // positions.
  void blitRectangleState() {
    regs(3, 96, {5 << 16 | 2});
    regs(3, 112, {5 << 16 | 2});
    regs(3, 165, {1 << 13});
    regs(3, 0, {0});
    regs(3, 16, {0});
    regs(3, 32, {0});
    regs(3, 48, {0});
  }
  // A sequential draw list of `count` vertices from `first`.
  void drawList(uint32_t primitive, uint32_t count, uint32_t first = 0) {
    cmd_.insert(cmd_.end(), {0x88000000u | primitive << 22 | 3 << 2, first, count});
  }
  // Calls the buffer from the ring and runs the engine.
  void run() {
    uint32_t at = kBuffer;
    for (uint32_t w : cmd_) {
      *local(at) = w;
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(cmd_.size()) - 1) << 2), kBuffer});
    fifo({0x2C000000, kRing, 0, 0});
    fifo({0x240000C8, 136, 0, 0});
    adapterRunCommands(a_);
    cmd_.clear();
    std::string text;
    ASSERT_EQ(adapterEngineStatus(a_, &text), 0u) << text;
  }
  uint32_t pixel(uint32_t x, uint32_t y) { return *local(kTarget + 64 * y + 4 * x); }
  // The target's pixels as rows of '.' (zero) and '#' (anything else).
  std::string coverage(uint32_t rows = 8, uint32_t cols = 8) {
    std::string s;
    for (uint32_t y = 0; y < rows; y++) {
      for (uint32_t x = 0; x < cols; x++) s += pixel(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  void clearTarget() { std::memset(local(kTarget), 0, 64 * 16); }
  // The cleared target, then the basic state over a 24-bit depth target
  // with the stencil byte above (one tile at kDepth, its first word `first`).
  // The cleared target and an empty 16-bit depth target (one tile at
  // kDepth), then the basic state over them.
  void basicStateOver16BitDepth() {
    clearTarget();
    std::memset(local(kDepth), 0, 16384);
    basicState();
    regs(7, 6, {1});            // 16-bit depth
    regs(7, 10, {1 | 1 << 1});  // bound, one tile across
    regs(7, 11, {kDepth >> 14});
  }
  void basicStateOver24BitDepth(uint32_t first) {
    clearTarget();
    std::memset(local(kDepth), 0, 16384);
    *local(kDepth) = first;
    basicState();
    regs(7, 6, {2});
    regs(7, 10, {1 | 1 << 1});
    regs(7, 11, {kDepth >> 14});
  }
  // The cleared target and the basic state, the program at kProgram
  // sampling the 4 x 4 tiled RGBA8 texture of three levels at 0x5C0000
  // (2D, format 28) through sampler words 0 and 2.
  void sampledTextureState(uint32_t sampler0, uint32_t sampler2) {
    clearTarget();
    basicState();
    regs(10, 82, {0});
    regs(13, 14, {kProgram});
    regs(17, 20, {0x11C00170, 0x00040004, 2u << 26, 0});
    regs(17, 84, {sampler0, 0, sampler2});
  }
  std::vector<AdapterDraw> draws() { return adapterDrawLog(a_); }

  ZtAdapter* a_ = nullptr;
  std::vector<uint32_t> cmd_;
  uint32_t w_ = 16, h_ = 16;
  bool clipSpace_ = false;
  float windowW_ = 1;  // the fourth window coordinate of every vertex
};

constexpr float kW = 1;  // a white vertex

TEST_F(Draw3d, TrianglesCoverThePixelsWhoseCentresTheyContain) {
  struct Row {
    const char* name;
    std::vector<V> tri;
    const char* expect;
  };
  const std::vector<Row> rows = {
      {"edges through pixel centres: left and top edges are in, right and bottom out",
       {{0.5f, 0.5f, 0, kW, kW, kW, kW}, {2.5f, 0.5f, 0, kW, kW, kW, kW}, {0.5f, 2.5f, 0, kW, kW, kW, kW},
        {2.5f, 0.5f, 0, kW, kW, kW, kW}, {2.5f, 2.5f, 0, kW, kW, kW, kW}, {0.5f, 2.5f, 0, kW, kW, kW, kW}},
       "##......\n##......\n........\n........\n........\n........\n........\n........\n"},
      {"a triangle between pixel centres covers nothing",
       {{0.6f, 0.6f, 0, kW, kW, kW, kW}, {1.4f, 0.6f, 0, kW, kW, kW, kW}, {0.6f, 1.4f, 0, kW, kW, kW, kW}},
       "........\n........\n........\n........\n........\n........\n........\n........\n"},
      {"a sub-pixel triangle around one centre covers that pixel",
       {{2.4f, 2.4f, 0, kW, kW, kW, kW}, {2.7f, 2.4f, 0, kW, kW, kW, kW}, {2.4f, 2.7f, 0, kW, kW, kW, kW}},
       "........\n........\n..#.....\n........\n........\n........\n........\n........\n"},
      {"a right triangle over whole pixels",
       {{0, 0, 0, kW, kW, kW, kW}, {6, 0, 0, kW, kW, kW, kW}, {0, 6, 0, kW, kW, kW, kW}},
       "#####...\n####....\n###.....\n##......\n#.......\n........\n........\n........\n"},
      {"the same triangle wound the other way",
       {{0, 0, 0, kW, kW, kW, kW}, {0, 6, 0, kW, kW, kW, kW}, {6, 0, 0, kW, kW, kW, kW}},
       "#####...\n####....\n###.....\n##......\n#.......\n........\n........\n........\n"},
      {"vertices outside the target are clipped to it",
       {{-20, -20, 0, kW, kW, kW, kW}, {40, -20, 0, kW, kW, kW, kW}, {-20, 40, 0, kW, kW, kW, kW}},
       "########\n########\n########\n########\n########\n########\n########\n########\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    vertices(r.tri);
    drawList(4, static_cast<uint32_t>(r.tri.size()));
    run();
    EXPECT_EQ(coverage(), r.expect);
  }
}

TEST_F(Draw3d, SharedEdgesAreDrawnOnce) {
  // A fan of six triangles around (4.5, 4.5) whose edges run through pixel
  // centres; additive blending shows a pixel drawn twice.
  basicState();
  regs(22, 105, {0x3C01 | 28 << 1 | 1 << 16});
  regs(22, 2, {1 | 1 << 5 | 1 << 13 | 1 << 18});  // ONE, ONE, add
  const float q = 0.25f;
  const V c{4.5f, 4.5f, 0, q, q, q, q};
  std::vector<V> fan = {c,
                        {0.5f, 0.5f, 0, q, q, q, q}, {4.5f, 0.5f, 0, q, q, q, q}, {7.5f, 2.0f, 0, q, q, q, q},
                        {7.5f, 7.5f, 0, q, q, q, q}, {2.5f, 7.5f, 0, q, q, q, q}, {0.5f, 4.5f, 0, q, q, q, q},
                        {0.5f, 0.5f, 0, q, q, q, q}};
  vertices(fan);
  drawList(14, static_cast<uint32_t>(fan.size()));
  run();
  uint32_t drawn = 0;
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++) {
      const uint32_t p = pixel(x, y);
      if (!p) continue;
      EXPECT_EQ(p, 0x40404040u) << "pixel " << x << "," << y;
      drawn++;
    }
  EXPECT_EQ(draws().back().fragments, drawn);
  EXPECT_GT(drawn, 30u);
}

TEST_F(Draw3d, PrimitiveCodesAndIndexForms) {
  struct Row {
    const char* name;
    std::vector<uint32_t> packet;  // after the state
    const char* expect;
  };
  // Vertices 0-5 zigzag along two rows: (0,0), (0,2), (2,0), (2,2), (6,0), (6,2).
  const std::vector<V> vs = {{0, 0, 0, kW, kW, kW, kW}, {0, 2, 0, kW, kW, kW, kW}, {2, 0, 0, kW, kW, kW, kW},
                             {2, 2, 0, kW, kW, kW, kW}, {6, 0, 0, kW, kW, kW, kW}, {6, 2, 0, kW, kW, kW, kW}};
  const std::vector<Row> rows = {
      {"triangle strip", {0x8B40000E, 0, 4}, "##......\n##......\n........\n"},
      {"strip of four triangles", {0x8B40000E, 0, 6}, "######..\n######..\n........\n"},
      {"quad strip", {0x8A00000E, 0, 6}, "######..\n######..\n........\n"},
      {"quads from 16-bit inline indices", {0x89C00086, 0x00020000, 0x00010003}, "##......\n##......\n........\n"},
      {"triangles from 32-bit inline indices", {0x89000068, 2, 4, 3}, "..###...\n..#.....\n........\n"},
      {"triangles from 16-bit bound indices", {0x89000014, 0, 6}, "..####..\n..####..\n........\n"},
      {"points", {0x8840000C, 0, 2}, "#.......\n........\n#.......\n"},
      // Vertices 1-3: a diagonal down, then a line up along x = 2, the edge
      // between columns 1 and 2, which takes column 1 (a line between two
      // pixels lies a little left of it); neither takes its end.
      {"line strip", {0x8BC0000C, 1, 3}, ".#......\n##......\n........\n"},
  };
  put(kIndices, {0x00030002, 0x00040004, 0x00050003});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(23, 3, {kIndices});
    vertices(vs);
    cmd_.insert(cmd_.end(), r.packet.begin(), r.packet.end());
    run();
    EXPECT_EQ(coverage(3, 8), r.expect);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// The index offset 23:0 is a byte offset from the index buffer's base: bound
// indices are read from there, and no entry's value changes (inline entries
// neither). The bound draw takes the six 16-bit indices 12 bytes on,
// (0, 1, 2), (1, 3, 2): the square of vertices 0-3.
TEST_F(Draw3d, BoundIndicesStartAtTheIndexOffset) {
  const std::vector<V> vs = {{0, 0, 0, kW, kW, kW, kW}, {0, 2, 0, kW, kW, kW, kW}, {2, 0, 0, kW, kW, kW, kW},
                             {2, 2, 0, kW, kW, kW, kW}, {6, 0, 0, kW, kW, kW, kW}, {6, 2, 0, kW, kW, kW, kW}};
  struct Row {
    const char* name;
    std::vector<uint32_t> packet;
    const char* expect;
  } const rows[] = {
      {"16-bit bound indices", {0x89000014, 0, 6}, "##......\n##......\n........\n"},
      {"32-bit inline indices", {0x89000068, 2, 4, 3}, "..###...\n..#.....\n........\n"},
  };
  put(kIndices, {0x00030002, 0x00040004, 0x00050003, 0x00010000, 0x00010002, 0x00020003});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(23, 3, {kIndices});
    regs(23, 0, {12});
    vertices(vs);
    cmd_.insert(cmd_.end(), r.packet.begin(), r.packet.end());
    run();
    EXPECT_EQ(coverage(3, 8), r.expect);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// One sub-pixel triangle around the centre of pixel (x, y).
std::vector<V> dot(uint32_t x, uint32_t y, float z, float r, float g, float b, float a) {
  const float cx = static_cast<float>(x) + 0.4f, cy = static_cast<float>(y) + 0.4f;
  return {{cx, cy, z, r, g, b, a}, {cx + 0.3f, cy, z, r, g, b, a}, {cx, cy + 0.3f, z, r, g, b, a}};
}

TEST_F(Draw3d, DepthTestsAndWritesA16BitTiledDepthTarget) {
  struct Row {
    const char* name;
    uint32_t unit;    // 6:0: test, function, write
    uint16_t stored;  // depth at pixel (0, 0) before
    float z;
    bool written;
    uint16_t after;
  };
  const Row rows[] = {
      {"less passes a nearer fragment and writes its depth", 1 | 1 << 1 | 1 << 4, 0x8000, 0.25f, true, 0x4000},
      {"less fails a farther fragment", 1 | 1 << 1 | 1 << 4, 0x4000, 0.5f, false, 0x4000},
      {"equal passes the same quantised depth", 1 | 2 << 1 | 1 << 4, 0x8000, 32768.0f / 65535.0f, true, 0x8000},
      {"gequal at the far plane", 1 | 6 << 1 | 1 << 4, 0xFFFF, 1.0f, true, 0xFFFF},
      {"never", 1 | 0 << 1 | 1 << 4, 0x8000, 0.25f, false, 0x8000},
      {"always without the write bit keeps the depth", 1 | 7 << 1, 0x8000, 0.75f, true, 0x8000},
      {"the test off writes without comparing", 0 | 1 << 1 | 1 << 4, 0x1000, 0.5f, true, 0x8000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    basicStateOver16BitDepth();
    *reinterpret_cast<uint16_t*>(local(kDepth)) = r.stored;
    regs(6, 0, {r.unit});
    vertices(dot(0, 0, r.z, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.written ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(local(kDepth)), r.after);
    EXPECT_EQ(draws().back().fragments, r.written ? 1u : 0u);
  }
}

// The pipeline drain that opens the companion table's fill after a depth
// clear, and the one of any other drain: an empty depth bracket, then the
// colour unit's word.
const std::vector<uint32_t> kDrainWords = {0x54001808, 0x54001c03, 0x54001c04, 0x54005803};

// The depth offset of triangles: 4:0 bit 20 for front faces, bit 19 for
// back faces, the window depth moved by 4:6 times the larger depth slope
// per pixel plus 4:5, then clamped. The triangle's depth rises by 1/16 a
// pixel along x and not along y: pixel (0, 0) lies at 0.53125. Drawn as
// lines or points (3:165 modes 1 and 2), the triangle moved half a pixel
// puts its first corner, at depth 0.5, on that pixel's centre: its sides
// and corners move by the same offset.
TEST_F(Draw3d, APolygonOffsetMovesTheDepthBySlopeAndUnits) {
  struct Row {
    const char* name;
    uint32_t enables;  // 4:0
    uint32_t units, factor;
    bool clockwise;
    uint16_t depth;  // pixel (0, 0) after the draw
    uint32_t mode = 0;  // 3:165 front and back mode: 0 filled, 1 lines, 2 points
    bool riseAlongY = false;  // the depth rises along y instead of x
  };
  const Row rows[] = {
      {"no enable", 0, 0x3E800000, 0x40000000, false, 0x87FF},
      {"factor 2 alone", 1u << 20, 0, 0x40000000, false, 0xA7FF},
      {"units -0.25 alone", 1u << 20, 0xBE800000, 0, false, 0x4800},
      {"factor -1 and units 0.25", 1u << 20, 0x3E800000, 0xBF800000, false, 0xB7FF},
      {"the back enable leaves a front face", 1u << 19, 0x3E800000, 0, false, 0x87FF},
      {"the back enable moves a back face", 1u << 19, 0x3E800000, 0, true, 0xC7FF},
      {"clamped to the far plane", 1u << 20, 0x3F800000, 0, false, 0xFFFF},
      {"clamped to the near plane", 1u << 20, 0xBF800000, 0, false, 0x0000},
      {"lines: factor 2", 1u << 20, 0, 0x40000000, false, 0x9FFF, 1},
      {"lines without the enable", 0, 0, 0x40000000, false, 0x8000, 1},
      {"points: factor 2", 1u << 20, 0, 0x40000000, false, 0x9FFF, 2},
      {"lines: units 0.25 alone", 1u << 20, 0x3E800000, 0, false, 0xBFFF, 1},
      {"lines: the back enable leaves a front face", 1u << 19, 0, 0x40000000, false, 0x8000, 1},
      {"lines: factor 2, the depth rising along y", 1u << 20, 0, 0x40000000, false, 0x9FFF, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    basicStateOver16BitDepth();
    regs(6, 0, {1 | 7 << 1 | 1 << 4});  // GL_ALWAYS, written
    regs(4, 0, {r.enables});
    regs(4, 5, {r.units, r.factor});
    if (r.mode) regs(3, 165, {1 | r.mode << 1 | r.mode << 3});
    const float h = r.mode ? 0.5f : 0.0f;
    const float zb = r.riseAlongY ? 0.5f : 0.75f, zc = r.riseAlongY ? 0.75f : 0.5f;
    const V a = {h, h, 0.5f, kW, kW, kW, kW}, b = {4 + h, h, zb, kW, kW, kW, kW}, c = {h, 4 + h, zc, kW, kW, kW, kW};
    vertices(r.clockwise ? std::vector<V>{a, c, b} : std::vector<V>{a, b, c});
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(local(kDepth)), r.depth) << std::hex
                                                                     << *reinterpret_cast<uint16_t*>(local(kDepth));
  }
}

// A whole-surface depth clear as the drivers record it: the depth unit's
// bracket 0x54001c03 ... 0x54001c04 with nothing written inside and the
// drain of the companion fill after it, then before the draw 7:4 bit 4 on
// and the clear word in 7:5.
TEST_F(Draw3d, ADepthAutoClearReadsTheClearWordUntilADrawMakesItReal) {
  struct Row {
    const char* name;
    uint32_t inside;      // between the two words: 0 nothing, 1 a register write, else that command word
    bool fillAfter;       // the companion fill's drain follows the bracket
    uint32_t control;     // 7:10 while the bracket closes
    uint32_t enable;      // 7:4
    uint32_t boundAt;     // 7:11 while the bracket closes
    bool passed;          // the dot at z 0.25 under GL_LESS
    uint16_t at0, at1, last;  // depth (0, 0), (1, 0) and the tile's last word after
  };
  const uint32_t bound = 1 | 1 << 1, here = kDepth >> 14;
  // In this order: a row's marks stay for the next unless it clears again.
  const Row rows[] = {
      {"a bracket with a register written marks nothing", 1, true, bound, 0x10, here, false, 0, 0, 0},
      {"a lone empty bracket (a drain) marks nothing", 0, false, bound, 0x10, here, false, 0, 0, 0},
      {"a lone bracket around another command word marks nothing", 0x54005803, false, bound, 0x10, here, false, 0,
       0, 0},
      {"a bracket while no depth target is bound marks nothing", 0, true, 1 << 1, 0x10, here, false, 0, 0, 0},
      {"a bracket over another surface marks nothing here", 0, true, bound, 0x10, here + 1, false, 0, 0, 0},
      {"auto-clear off reads the stored depth", 0, true, bound, 0, here, false, 0, 0, 0},
      {"a cleared tile reads the clear word and turns real", 0, true, bound, 0x10, here, true, 0x4000, 0xFFFF, 0xFFFF},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    std::memset(local(kDepth), 0, 16384);
    basicState();
    regs(7, 6, {1});
    regs(7, 10, {r.control});
    regs(7, 11, {r.boundAt});
    cmd_.push_back(0x54001808);
    cmd_.push_back(0x54001c03);
    if (r.inside == 1) regs(7, 8, {0});
    if (r.inside > 1) cmd_.push_back(r.inside);
    cmd_.push_back(0x54001c04);
    if (r.fillAfter) cmd_.insert(cmd_.end(), kDrainWords.begin(), kDrainWords.end());
    regs(7, 10, {bound});
    regs(7, 11, {kDepth >> 14});
    regs(7, 4, {r.enable});
    regs(7, 5, {0xFFFF});
    regs(6, 0, {1 | 1 << 1 | 1 << 4});
    vertices(dot(0, 0, 0.25f, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    const uint16_t* depth = reinterpret_cast<const uint16_t*>(local(kDepth));
    EXPECT_EQ(pixel(0, 0), r.passed ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(depth[0], r.at0) << std::hex << depth[0];
    EXPECT_EQ(depth[1], r.at1) << std::hex << depth[1];
    EXPECT_EQ(depth[8191], r.last) << std::hex << depth[8191];
  }
}

// A stencil target of its own (7:7, 7:8, one byte a pixel, one tile at
// kStencil) cleared as the drivers record it: inside the depth unit's
// bracket 7:8 and 7:4 bit 5, then 0x54001c08. A draw with 7:4 bit 5 on
// reads a cleared tile as the clear byte in 7:4 bits 8-15 (the EQUAL 0x35
// test passes) and the tile turns real; without the bit, or without the
// marking word inside the bracket, the stored bytes (0x11) are read.
TEST_F(Draw3d, AStencilAutoClearReadsTheClearByteUntilADrawMakesItReal) {
  constexpr uint32_t kStencil = 0x4C0000;
  struct Row {
    const char* name;
    bool markInside;  // 0x54001c08 inside the bracket, else after it
    uint32_t enable;  // 7:4 before the draw
    bool passed;
    uint8_t at0, last;  // the bytes at (0, 0) and the tile's last afterwards
  };
  const Row rows[] = {
      {"the mark after the bracket marks nothing", false, 0x20 | 0x35 << 8, false, 0x11, 0x11},
      {"auto-clear off reads the stored bytes", true, 0x35 << 8, false, 0x11, 0x11},
      {"a cleared tile reads the clear byte and turns real", true, 0x20 | 0x35 << 8, true, 0x35, 0x35},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    std::memset(local(kStencil), 0x11, 16384);
    basicState();
    regs(7, 10, {0});
    regs(7, 7, {kStencil >> 14});
    regs(7, 8, {1 | 1 << 1});
    cmd_.insert(cmd_.end(), {0x54001808, 0x54001c03});
    regs(7, 8, {1 | 1 << 1});
    regs(7, 4, {0x20});
    if (r.markInside) cmd_.push_back(0x54001c08);
    cmd_.push_back(0x54001c04);
    if (!r.markInside) cmd_.push_back(0x54001c08);
    regs(7, 4, {r.enable});
    regs(6, 0, {1 << 5});                                 // the stencil test alone
    regs(7, 1, {0x35 << 1});                              // reference 0x35
    regs(7, 2, {2 | 0xFF << 12 | 0xFF << 20});            // equal, keep
    vertices(dot(0, 0, 0.5f, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    const auto* stencil = reinterpret_cast<const uint8_t*>(local(kStencil));
    EXPECT_EQ(pixel(0, 0), r.passed ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(stencil[0], r.at0);
    EXPECT_EQ(stencil[16383], r.last);
  }
}

// The expansion pass of a resolve: engine mode 53, the rectangle in 5:1 and
// 5:2, 6:0 naming depth (bit 19) or stencil (bit 4) expansion with the pass
// bits 1-3, 7:4 as the resolve writes it, then 0x54401001: the cleared tiles
// of the bound target take the clear word 7:5 or the clear byte 7:4 bits
// 8-15 and nothing is drawn; without the expansion bit nothing changes.
TEST_F(Draw3d, TheExpansionPassMakesTheClearedTilesOfItsTargetReal) {
  constexpr uint32_t kStencil = 0x4C0000;
  struct Row {
    const char* name;
    bool depth;
    uint32_t pass;  // 6:0
    uint16_t depthAfter;
    uint8_t stencilAfter;
  };
  const Row rows[] = {
      {"depth expanded", true, 1u << 19 | 0xE, 0xBEEF, 0},
      {"stencil expanded", false, 1u << 4 | 0xE, 0, 0x35},
      {"no expansion bit", true, 0xE, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    std::memset(local(kDepth), 0, 16384);
    std::memset(local(kStencil), 0, 16384);
    basicState();
    if (r.depth) {
      regs(7, 6, {1});
      regs(7, 8, {0});
      regs(7, 10, {1 | 1 << 1});
      regs(7, 11, {kDepth >> 14});
      cmd_.insert(cmd_.end(), {0x54001c03, 0x54001c04});
      cmd_.insert(cmd_.end(), kDrainWords.begin(), kDrainWords.end());
      regs(7, 5, {0xBEEF});
    } else {
      regs(7, 10, {0});
      regs(7, 7, {kStencil >> 14});
      regs(7, 8, {1 | 1 << 1});
      cmd_.insert(cmd_.end(), {0x54001808, 0x54001c03});
      regs(7, 4, {0x20});
      cmd_.insert(cmd_.end(), {0x54001c08, 0x54001c04});
    }
    regs(0, 0, {53});
    regs(5, 1, {0});
    regs(5, 2, {16 << 16 | 16});
    regs(6, 0, {r.pass});
    regs(7, 4, {r.depth ? 0x4001Eu : 0xB0020u | 0x35 << 8});
    cmd_.push_back(0x54401001);
    run();
    const auto* depth = reinterpret_cast<const uint16_t*>(local(kDepth));
    const auto* stencil = reinterpret_cast<const uint8_t*>(local(kStencil));
    EXPECT_EQ(depth[0], r.depthAfter);
    EXPECT_EQ(depth[8191], r.depthAfter) << "the whole tile";
    EXPECT_EQ(stencil[0], r.stencilAfter);
    EXPECT_EQ(stencil[16383], r.stencilAfter);
    EXPECT_EQ(pixel(0, 0), 0u);
  }
}

// Once real, the tile keeps what the draws wrote: a second draw tests against
// the first draw's depth, not the clear word, also after a pipeline drain or
// a synchronisation of the depth unit (each an empty bracket of its own); a
// new clear marks it again.
TEST_F(Draw3d, ARealTileKeepsItsDepthUntilTheNextAutoClear) {
  std::memset(local(kDepth), 0, 16384);
  clearTarget();
  const auto wordsAndDraw = [&](const std::vector<uint32_t>& words, float z) {
    basicState();
    regs(7, 6, {1});
    regs(7, 10, {1 | 1 << 1});
    regs(7, 11, {kDepth >> 14});
    regs(6, 0, {1 | 1 << 1 | 1 << 4});
    cmd_.insert(cmd_.end(), words.begin(), words.end());
    regs(7, 4, {0x10});
    regs(7, 5, {0xFFFF});
    vertices(dot(0, 0, z, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    return *reinterpret_cast<const uint16_t*>(local(kDepth));
  };
  const std::vector<uint32_t> clear = {0x54001808, 0x54001c03, 0x54001c04, 0x54001808,
                                       0x54001c03, 0x54001c04, 0x54005803};
  const std::vector<uint32_t> sync = {0x54001408, 0x54001803, 0x54001804, 0x54001808,
                                      0x54001c03, 0x54001c04, 0x54000802};
  EXPECT_EQ(wordsAndDraw(clear, 0.25f), 0x4000);
  EXPECT_EQ(wordsAndDraw({}, 0.5f), 0x4000) << "0.5 is behind the first draw's 0.25";
  EXPECT_EQ(wordsAndDraw(kDrainWords, 0.5f), 0x4000) << "a drain is no clear";
  EXPECT_EQ(wordsAndDraw(sync, 0.5f), 0x4000) << "a synchronisation is no clear";
  EXPECT_EQ(wordsAndDraw(clear, 0.5f), 0x8000) << "the new clear gives 1.0 again";
}

// The 24-bit encoding: the clear word goes under the stencil byte each pixel
// already holds.
TEST_F(Draw3d, A24BitDepthAutoClearKeepsTheStencilByte) {
  uint32_t* depth = local(kDepth);
  for (uint32_t i = 0; i < 4096; i++) depth[i] = 0x5A000000;
  clearTarget();
  basicState();
  regs(7, 6, {2});
  regs(7, 10, {1 | 1 << 1});
  regs(7, 11, {kDepth >> 14});
  cmd_.insert(cmd_.end(), {0x54001c03, 0x54001c04});
  cmd_.insert(cmd_.end(), kDrainWords.begin(), kDrainWords.end());
  regs(7, 4, {0x10});
  regs(7, 5, {0xABCDEF});
  regs(6, 0, {1 | 1 << 1 | 1 << 4});
  vertices(dot(0, 0, 0.25f, kW, kW, kW, kW));
  drawList(4, 3);
  run();
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu) << "0.25 is nearer than 0xABCDEF";
  EXPECT_EQ(depth[0], 0x5A400000u) << std::hex << depth[0];
  EXPECT_EQ(depth[1], 0x5AABCDEFu) << std::hex << depth[1];
  EXPECT_EQ(depth[4095], 0x5AABCDEFu) << std::hex << depth[4095];
}

// A 24-bit depth written on the far plane is 0xFFFFFF, under the stored
// stencil byte, with and without the stencil test (which takes the draw off
// the short road); the fixture's depth range makes the window depth z.
TEST_F(Draw3d, A24BitDepthIsRoundedWithinItsBits) {
  struct Row {
    float z;
    uint32_t unitWord;  // 6:0
    uint32_t stored;
  };
  const uint32_t always = 1 | 7 << 1 | 1 << 4;  // test with GL_ALWAYS, write
  const Row rows[] = {
      {1.0f, always, 0xABFFFFFFu},          {0.5f, always, 0xAB800000u},
      {0.0f, always, 0xAB000000u},          {1.0f, always | 1 << 5, 0xABFFFFFFu},
      {0.5f, always | 1 << 5, 0xAB800000u},
  };
  // Both fragment roads: the short one, and the full one (the back end's
  // write mask without alpha takes the draw off the short road), which
  // keeps the stencil byte without a stencil test too.
  for (const bool full : {false, true})
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.z << " " << std::hex << r.unitWord << (full ? " full road" : ""));
    basicStateOver24BitDepth(0xAB123456u);
    if (full) regs(22, 41, {0x1C00});
    regs(6, 0, {r.unitWord});
    regs(7, 2, {7 | 0xFF << 12});  // stencil always, keep, write mask 0
    vertices(dot(0, 0, r.z, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), full ? 0x00FFFFFFu : 0xFFFFFFFFu);
    EXPECT_EQ(*local(kDepth), r.stored) << std::hex << *local(kDepth);
  }
}

// A 16-bit depth of 1.0 is 0xFFFF on both fragment roads: the back end's
// write mask without alpha (22:41 0x1C00) takes the draw off the short road.
TEST_F(Draw3d, A16BitDepthOfTheFarPlaneIsAllOnes) {
  for (const uint32_t control : {0x3C00u, 0x1C00u}) {
    SCOPED_TRACE(control);
    clearTarget();
    std::memset(local(kDepth), 0, 16384);
    basicState();
    regs(7, 6, {1});
    regs(7, 10, {1 | 1 << 1});
    regs(7, 11, {kDepth >> 14});
    regs(6, 0, {1 | 7 << 1 | 1 << 4});  // GL_ALWAYS, depth write
    regs(22, 41, {control});
    vertices(dot(0, 0, 1.0f, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(local(kDepth)), 0xFFFFu);
  }
}

TEST_F(Draw3d, StencilTestsAndOperationsInTheDepthWordsTopByte) {
  struct Row {
    const char* name;
    uint32_t front, back;  // 7:2 and 7:3
    uint32_t refs;         // 7:1
    bool backFacing;
    uint8_t stored;
    bool written;
    uint8_t after;
  };
  // Function in bits 0-2, depth-fail op 3-5, pass op 6-8, stencil-fail op
  // 9-11, value mask 12-19, write mask 20-27.
  const uint32_t masks = 0xFF << 12 | 0xFF << 20;
  const Row rows[] = {
      {"equal passes and increments", 2 | 3 << 6 | masks, 0, 3 << 1, false, 3, true, 4},
      {"equal fails and replaces", 2 | 2 << 9 | masks, 0, 3 << 1, false, 2, false, 3},
      {"always passes and inverts", 7 | 5 << 6 | masks, 0, 0, false, 0x0F, true, 0xF0},
      {"notequal fails and wraps down", 5 | 7 << 9 | masks, 0, 1 << 1, false, 1, false, 0},
      {"less compares the reference with the stored value", 1 | 1 << 6 | masks, 0, 2 << 1, false, 5, true, 0},
      {"the write mask keeps bits", 7 | 1 << 6 | 0xFF << 12 | 0x0F << 20, 0, 0, false, 0xAB, true, 0xA0},
      {"the value mask hides bits", 2 | 0xF << 12 | 0xFF << 20, 0, 0x13 << 1, false, 0x23, true, 0x23},
      {"a back face takes the back word and reference", 0 | masks, 7 | 2 << 6 | masks, 9 << 9, true, 0, true, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    basicStateOver24BitDepth(0x00123456u | uint32_t{r.stored} << 24);
    regs(6, 0, {1 << 5});
    regs(7, 1, {r.refs});
    regs(7, 2, {r.front});
    regs(7, 3, {r.back});
    std::vector<V> t = dot(0, 0, 0.5f, kW, kW, kW, kW);
    if (r.backFacing) std::swap(t[1], t[2]);
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.written ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(*local(kDepth), 0x00123456u | uint32_t{r.after} << 24);
  }
}

TEST_F(Draw3d, BlendEquationsFactorsMasksAndLogicOps) {
  struct Row {
    const char* name;
    uint32_t format;  // 22:105
    uint32_t blend;   // 22:2
    uint32_t control; // 22:41
    uint32_t expect;
  };
  const uint32_t on = 0x3C01 | 28 << 1 | 1 << 16;
  const Row rows[] = {
      {"source alpha over", on, 4 | 5 << 5 | 4 << 13 | 5 << 18, 0x3C00, 0x70303E4C},
      {"subtract", on, 1 | 1 << 5 | 1 << 10 | 1 << 13 | 1 << 18 | 1 << 23, 0x3C00, 0x000079EF},
      {"reverse subtract", on, 1 | 1 << 5 | 2 << 10 | 1 << 13 | 1 << 18 | 2 << 23, 0x3C00, 0x40400000},
      {"min", on, 3 << 10 | 3 << 23, 0x3C00, 0x40002010},
      {"max", on, 4 << 10 | 4 << 23, 0x3C00, 0x804099FF},
      {"constant colour", on, 13 | 0 << 5 | 1 << 13 | 0 << 18, 0x3C00, 0x40009933},
      {"write mask red and alpha, blending off", 0x2401 | 28 << 1, 0, 0x3C00, 0x404020FF},
      // The back end's mask in 22:41 bits 10-13 limits the format word's.
      {"back-end mask green and blue", 0x3C01 | 28 << 1, 0, 0x1800, 0x80009910},
      {"back-end mask red and alpha under the format's red and green", 0x0C01 | 28 << 1, 0, 0x2400, 0x804020FF},
      {"back-end mask empty", 0x3C01 | 28 << 1, 0, 0, 0x80402010},
      {"logic op xor", 0x3C01 | 28 << 1, 6u << 26, 0x3C00 | 1 << 14, 0xC040B9EF},
      // An X channel reads as alpha 1: the source times the destination's
      // alpha is the source (B 0, G 0x99, R 0xFF, X 0x40).
      {"destination alpha of an X channel", 0x3C01 | 81 << 1 | 1 << 16, 6 | 6 << 13, 0x3C00, 0x40FF9900},
      // An sRGB target's bytes read as linear colour and are stored back.
      {"sRGB destination kept", 0x3C01 | 29 << 1 | 1 << 16, 1 << 5 | 1 << 18, 0x3C00, 0x80402010},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (uint32_t i = 0; i < 256; i++) *local(kTarget + 4 * i) = 0x80402010;
    basicState();
    regs(22, 105, {r.format});
    regs(22, 2, {r.blend});
    regs(22, 41, {r.control});
    regs(22, 3, {0, bits(0.2f), bits(1.0f), bits(0.4f)});  // alpha, red, green, blue
    vertices(dot(1, 1, 0, 1.0f, 0.6f, 0.0f, 0.25f));
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(1, 1), r.expect) << std::hex << pixel(1, 1);
    EXPECT_EQ(pixel(0, 0), 0x80402010u);
  }
}

TEST_F(Draw3d, ATiledTargetTakesThePixelsAtTheirTiledAddresses) {
  basicState(128, 16);
  regs(22, 39, {128});  // width: two 64-pixel tiles across
  regs(22, 113, {0});   // tiled
  std::vector<V> t = dot(9, 3, 0, kW, 0, 0, kW);
  const std::vector<V> u = dot(70, 3, 0, 0, kW, 0, kW);
  t.insert(t.end(), u.begin(), u.end());
  vertices(t);
  drawList(4, 6);
  run();
  EXPECT_EQ(*local(kTarget + 308), 0xFF0000FFu);           // (9, 3): x0, y0, y1, x3
  EXPECT_EQ(*local(kTarget + 16384 + 120), 0xFF00FF00u);   // (70, 3): the second tile, x1, y0, y1, x2
  uint32_t written = 0;
  for (uint32_t i = 0; i < 2 * 4096; i++) written += *local(kTarget + 4 * i) != 0;
  EXPECT_EQ(written, 2u);
}

// A level packed into the mip tail is bound with its place in the shared
// tile (22:113 bits 15-21 x, 22-28 y): pixel (1, 2) of the level at
// (8, 4) is tile pixel (9, 6): x0, x3, y1, y2.
TEST_F(Draw3d, APackedLevelTakesItsPixelsAtItsPlaceInTheTile) {
  basicState(4, 4);
  regs(22, 39, {4});
  regs(22, 113, {8u << 15 | 4u << 22});
  vertices(dot(1, 2, 0, kW, 0, 0, kW));
  drawList(4, 3);
  run();
  EXPECT_EQ(*local(kTarget + 4 + 256 + 32 + 128), 0xFF0000FFu);
  uint32_t written = 0;
  for (uint32_t i = 0; i < 4096; i++) written += *local(kTarget + 4 * i) != 0;
  EXPECT_EQ(written, 1u);
}

TEST_F(Draw3d, CullingFacingAndShading) {
  struct Row {
    const char* name;
    uint32_t raster;  // 3:161
    bool reversed;    // the vertices wound the other way
    uint32_t expect;  // pixel (0, 0)
  };
  const uint32_t smooth = 0xFF1010DF;  // 7/8 red, 1/16 green and blue at (0.5, 0.5)
  const Row rows[] = {
      {"no culling draws a front face", 0x120, false, smooth},
      {"no culling draws a back face", 0x120, true, smooth},
      {"culling back faces keeps the front face", 0x1E0, false, smooth},
      {"culling back faces drops the back face", 0x1E0, true, 0},
      {"culling front faces drops the front face", 0x160, false, 0},
      {"clockwise front faces turn the facing", 0xE0, false, 0},
      {"flat shading takes the last vertex", 0x130, false, 0xFFFF0000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(3, 161, {r.raster});
    std::vector<V> t = {{0, 0, 0, 1, 0, 0, 1}, {8, 0, 0, 0, 1, 0, 1}, {0, 8, 0, 0, 0, 1, 1}};
    if (r.reversed) std::swap(t[1], t[2]);
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.expect) << std::hex << pixel(0, 0);
  }
}

// Scalar words of the shader core: general register d = a + b, and
// d = a + constant register n's component c; the end word.
uint32_t addLo(uint32_t a, uint32_t b) { return a | 0x200 | b << 10 | 0x80000; }
uint32_t addConstLo(uint32_t a, uint32_t n, uint32_t c) { return a | 0x200 | n << 10 | 3u << 18 | (8 | c) << 20; }
uint32_t addHi(uint32_t d) { return d << 7 | 0x10000 | 0x100000; }

// Flat shading (3:161 bits 4-5 = 3) takes the provoking vertex's value only
// for the pixel inputs whose attribute word has bit 14; the others are
// interpolated. Both inputs read the colour slot (the second word shares
// the first's group); the pixel program adds the second input's red to the
// first's (register 0 += register 4). At pixel (0, 0) of the triangle red,
// green, blue (last) the interpolated colour is 7/8 red, 1/16 green and
// blue; the last vertex is blue. On the line red to green (last) along row
// 0 the pixel's centre is 1/16 of the way.
TEST_F(Draw3d, FlatShadingKeepsOnlyTheMarkedInputsOfTheProvokingVertex) {
  put(kProgram + 0x100, {addLo(0, 4), addHi(0), 0, 0x003E0048});
  struct Row {
    const char* name;
    uint32_t raster;      // 3:161
    uint32_t first;       // 8:1 (the second word 8:2 is 0x9A20, bit 14 as the row says)
    bool secondFlat;
    bool line;
    uint32_t expect;      // pixel (0, 0)
  };
  const Row rows[] = {
      {"smooth: both interpolated whatever bit 14 says", 0x120, 0x11A20 | 0x4000, true, false, 0xFF1010FF},
      {"flat: the marked colour flat, the other input interpolated", 0x130, 0x11A20 | 0x4000, false, false,
       0xFFFF00DF},
      {"flat: neither marked, both interpolated", 0x130, 0x11A20, false, false, 0xFF1010FF},
      {"flat: both marked, both the last vertex's", 0x130, 0x11A20 | 0x4000, true, false, 0xFFFF0000},
      {"flat line: the marked colour the last vertex's green", 0x130, 0x11A20 | 0x4000, false, true, 0xFF00FFEF},
      {"smooth line", 0x120, 0x11A20 | 0x4000, false, true, 0xFF0010FF},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(3, 161, {r.raster});
    regs(13, 14, {kProgram + 0x100});
    regs(10, 72, {2 << 20});
    regs(10, 74, {0x0100});
    regs(11, 46, {0x23222120, 0xA7262524});
    regs(3, 160, {1});
    regs(4, 0, {0x100});
    regs(8, 1, {r.first, 0x9A20u | (r.secondFlat ? 0x4000u : 0u)});
    if (r.line) {
      vertices({{0, 0.5f, 0, 1, 0, 0, 1}, {8, 0.5f, 0, 0, 1, 0, 1}});
      drawList(2, 2);
    } else {
      vertices({{0, 0, 0, 1, 0, 0, 1}, {8, 0, 0, 0, 1, 0, 1}, {0, 8, 0, 0, 0, 1, 1}});
      drawList(4, 3);
    }
    run();
    EXPECT_EQ(pixel(0, 0), r.expect) << std::hex << pixel(0, 0);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// 3:166 marks linkage groups constant-interpolated: the inputs that read a
// marked group take the provoking (last) vertex's value under smooth
// shading too; an unmarked group is interpolated.
TEST_F(Draw3d, ConstantInterpolatedGroupsTakeTheProvokingVertexUnderSmoothShading) {
  put(kProgram + 0x100, {addLo(0, 4), addHi(0), 0, 0x003E0048});
  struct Row {
    const char* name;
    uint32_t constantGroups;  // 3:166
    bool line;
    uint32_t expect;          // pixel (0, 0)
  };
  const Row rows[] = {
      {"no group marked: interpolated", 0, false, 0xFF1010FF},
      {"group 1 marked: both inputs the last vertex's", 0x2, false, 0xFFFF0000},
      {"another group marked: interpolated", 0x4, false, 0xFF1010FF},
      {"group 1 marked, a line: the last vertex's green", 0x2, true, 0xFF00FF00},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(3, 161, {0x120});
    regs(3, 166, {r.constantGroups});
    regs(13, 14, {kProgram + 0x100});
    regs(10, 72, {2 << 20});
    regs(10, 74, {0x0100});
    regs(11, 46, {0x23222120, 0xA7262524});
    regs(3, 160, {1});
    regs(4, 0, {0x100});
    regs(8, 1, {0x11A20, 0x9A20});
    if (r.line) {
      vertices({{0, 0.5f, 0, 1, 0, 0, 1}, {8, 0.5f, 0, 0, 1, 0, 1}});
      drawList(2, 2);
    } else {
      vertices({{0, 0, 0, 1, 0, 0, 1}, {8, 0, 0, 0, 1, 0, 1}, {0, 8, 0, 0, 0, 1, 1}});
      drawList(4, 3);
    }
    run();
    EXPECT_EQ(pixel(0, 0), r.expect) << std::hex << pixel(0, 0);
    EXPECT_EQ(draws().back().stop, "");
    regs(3, 166, {0});
  }
}

TEST_F(Draw3d, TheVertexAndPixelProgramsRunOnTheShaderCore) {
  // Vertex program: x += c0.x (1.0, eight pixels over), colour doubled.
  put(kProgram, {addConstLo(0, 0, 0), addHi(0), addLo(4, 4), addHi(4), addLo(5, 5), addHi(5), addLo(6, 6), addHi(6),
                 addLo(7, 7), addHi(7), 0, 0x003E0048});
  put(kConstants, {bits(1.0f), 0, 0, 0});
  // Pixel program: red += c0.x (0.4).
  put(kProgram + 0x100, {addConstLo(0, 0, 0), addHi(0), 0, 0x003E0048});
  put(kConstants + 0x100, {bits(0.4f), 0, 0, 0});
  const std::vector<V> t = {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f},
                            {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}};
  struct Row {
    const char* name;
    bool vertexProgram, pixelProgram;
    uint32_t at0, at8;  // pixels (0, 0) and (8, 0)
  };
  const Row rows[] = {
      {"registers passed through", false, false, 0xCC996633, 0},
      {"vertex program", true, false, 0, 0xFFFFCC66},
      {"pixel program", false, true, 0xCC996699, 0},
      {"both", true, true, 0, 0xFFFFCCCC},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(10, 82, {r.vertexProgram ? kProgram : 0});
    regs(10, 128, {kConstants});
    clipSpace_ = r.vertexProgram;
    regs(13, 14, {r.pixelProgram ? kProgram + 0x100 : 0});
    regs(13, 52, {kConstants + 0x100});
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.at0) << std::hex << pixel(0, 0);
    EXPECT_EQ(pixel(8, 0), r.at8) << std::hex << pixel(8, 0);
    EXPECT_EQ(draws().back().fragments, 15u) << draws().back().stop;
  }
}

// Two targets take their colours from the pixel registers the export table
// names: export k is byte k of 13:6 for the 13:4 bits 20-25 exports, and a
// target beyond them takes the register of its number. The program adds 0.4
// to register 0's red; register 1 stays 0.
TEST_F(Draw3d, EachTargetTakesTheRegisterOfItsExport) {
  constexpr uint32_t kSecond = kTarget + 0x400;
  put(kProgram + 0x100, {addConstLo(0, 0, 0), addHi(0), 0, 0x003E0048});
  put(kConstants + 0x100, {bits(0.4f), 0, 0, 0});
  const std::vector<V> t = {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f},
                            {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}};
  struct Row {
    const char* name;
    uint32_t count, table;  // 13:4, 13:6
    uint32_t first, second;  // pixel (0, 0) of each target
  };
  const Row rows[] = {
      {"no exports: register t", 0, 0, 0xCC996699, 0},
      {"both export register 0", 2u << 20, 0x0000, 0xCC996699, 0xCC996699},
      {"swapped", 2u << 20, 0x0001, 0, 0xCC996699},
      {"one export, the second target beyond it", 1u << 20, 0x0101, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    std::memset(local(kSecond), 0, 64 * 16);
    basicState();
    regs(22, 32, {kSecond});
    regs(22, 40, {1});
    regs(22, 106, {0x3C01 | 28 << 1});
    regs(22, 114, {1u << 29});
    regs(22, 41, {0x3C00, 0x3C00});
    regs(13, 14, {kProgram + 0x100});
    regs(13, 52, {kConstants + 0x100});
    regs(13, 4, {r.count});
    regs(13, 6, {r.table});
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.first) << std::hex << pixel(0, 0);
    EXPECT_EQ(*local(kSecond), r.second) << std::hex << *local(kSecond);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// Scalar words of any operation for the group tests: d = a op b, with the
// operation field's bits at 31, 32-38 and 49-53; source 1 of file `file1`.
struct Word2 {
  uint32_t lo, hi;
};
Word2 opWord(uint32_t field, uint32_t d, uint32_t a, uint32_t b, uint32_t file1 = 2) {
  return {(field & 1u) << 31 | a | 2u << 8 | b << 10 | file1 << 18,
          ((field >> 1) & 0x7F) | ((field >> 8) & 0x1F) << 17 | d << 7 | 2u << 15};
}

// A straight-line pixel program shades sixteen pixels of a row at a time:
// over a 128 x 128 target of two triangles, on one shading thread and on
// four, every pixel is the one the same program with a branch to its end
// (shaded pixel by pixel) gives. The program: a wait; r1.x = r * g;
// r1.y = b * b + r1.x; red = sat(r1.y + c0.x); r1.z = 1 / a; green = r1.x
// * r1.z; blue += r1.x unless p1; alpha = red + green if p1 (never).
TEST_F(Draw3d, AStraightLineProgramShadesPixelsInGroupsAsOneByOne) {
  constexpr uint32_t kSize = 128;
  Word2 sat = opWord(0x800, 0, 5, 0, 3);
  sat.lo |= 1u << 30 | 0b1000u << 20;
  Word2 never = opWord(0x800, 3, 0, 1);
  never.hi |= 1u << 25;
  Word2 unless = opWord(0x800, 2, 2, 4);
  unless.hi |= 1u << 25 | 1u << 28;
  const Word2 body[] = {{3, 0x003E0078}, opWord(0x801, 4, 0, 1), opWord(0x802, 5, 2, 2), sat,
                        {3 | 0x200, 0x00270000 | 6 << 7 | 0x10000 | (0x1300 >> 1 & 0x7F)},
                        opWord(0x801, 1, 4, 6), unless, never};
  auto frame = [&](bool branch, uint32_t threads) {
    std::vector<uint32_t> words;
    for (const Word2& w : body) words.insert(words.end(), {w.lo, w.hi});
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    put(kConstants + 0x100, {bits(0.125f), 0, 0, 0});
    adapterSetShaderThreads(a_, threads);
    std::memset(local(kTarget), 0, kSize * kSize * 4);
    basicState(kSize, kSize);
    regs(22, 39, {kSize * 4 / 64});
    regs(13, 14, {kProgram + 0x100});
    regs(13, 52, {kConstants + 0x100});
    vertices({{0, 0, 0, 1, 0.25f, 0, 1},
              {kSize, 0, 0, 0, 1, 0.5f, 0.5f},
              {0, kSize, 0, 0.5f, 0, 1, 0.25f},
              {kSize, 0, 0, 0.75f, 0.75f, 0.75f, 1},
              {kSize, kSize, 0, 0.1f, 0.9f, 0.3f, 0.75f},
              {0, kSize, 0, 0.6f, 0.2f, 0.4f, 0.5f}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(draws().back().fragments, uint64_t{kSize} * kSize);
    const uint32_t* c = local(kTarget);
    return std::vector<uint32_t>(c, c + kSize * kSize);
  };
  const std::vector<uint32_t> one = frame(true, 1);
  const std::vector<uint32_t> grouped = frame(false, 1);
  const std::vector<uint32_t> threads = frame(false, 4);
  ASSERT_EQ(grouped.size(), one.size());
  uint32_t differ = 0;
  for (size_t i = 0; i < one.size(); i++) differ += grouped[i] != one[i] || threads[i] != one[i];
  EXPECT_EQ(differ, 0u);
  // Pixels (0, 0), (17, 0) (a row's second group), (127, 3), (64, 64) and (127, 127).
  struct At {
    uint32_t x, y, pixel;
  } const at[] = {{0, 0, 0xFE414060},
                   {17, 0, 0xED60536E},
                   {127, 3, 0xFDFF8EFF},
                   {64, 64, 0xBFE46DC5},
                   {127, 127, 0xBF65204F}};
  for (const At& a : at)
    EXPECT_EQ(one[a.y * kSize + a.x], a.pixel) << a.x << ", " << a.y << std::hex << " 0x" << one[a.y * kSize + a.x];
}

// A program that samples shades in groups too: each pixel takes the texel
// its own run takes (a 4 x 4 texture of columns 0x10 and 0x90 in red,
// minified twice and linear), and a view the texture unit refuses stops the
// draw at its first pixel with the line of that pixel's own run.
TEST_F(Draw3d, AGroupOfPixelsSamplesEachItsOwnTexel) {
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t o = 0; o < 64; o += 4) *local(kSource + o) = 0xFF000010u + (o / 4) * 0x00010300u;
  struct Frame {
    std::vector<uint32_t> pixels;
    uint64_t fragments;
    std::string stop;
  };
  auto frame = [&](bool branch, uint32_t viewWordA) {
    std::vector<uint32_t> words = {0x00000200, 0x603F8000};  // sample texture 0 at register 0
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 4 * i) = words[i];
    sampledTextureState(1u << 6, 2u << 16);
    regs(17, 20, {viewWordA});
    vertices({{0, 0, 0, 0, 0, 0, 1}, {16, 0, 0, 2.5f, 0.25f, 0, 1}, {0, 16, 0, 0.5f, 3, 0, 1}});
    drawList(4, 3);
    run();
    Frame f;
    f.pixels.assign(local(kTarget), local(kTarget) + 256);
    f.fragments = draws().back().fragments;
    f.stop = draws().back().stop;
    return f;
  };
  const Frame one = frame(true, 0x11C00170), grouped = frame(false, 0x11C00170);
  EXPECT_EQ(grouped.pixels, one.pixels);
  EXPECT_EQ(grouped.fragments, 120u);
  EXPECT_EQ(grouped.stop, "");
  EXPECT_EQ(grouped.pixels[0], 0xFF000010u) << std::hex << grouped.pixels[0];
  EXPECT_EQ(grouped.pixels[16 * 3 + 9], 0xFF0E2A10u) << std::hex << grouped.pixels[16 * 3 + 9];
  EXPECT_EQ(grouped.pixels[16 * 9 + 2], 0xFF0E2A10u) << std::hex << grouped.pixels[16 * 9 + 2];
  EXPECT_EQ(grouped.pixels[16 * 1 + 5], 0xFF071510u) << std::hex << grouped.pixels[16 * 1 + 5];
  EXPECT_EQ(grouped.pixels[16 * 6 + 1], 0xFF010310u) << std::hex << grouped.pixels[16 * 6 + 1];
  const Frame stoppedOne = frame(true, 0x16300170), stoppedGrouped = frame(false, 0x16300170);
  EXPECT_NE(stoppedOne.stop, "");
  EXPECT_EQ(stoppedGrouped.stop, stoppedOne.stop);
  EXPECT_EQ(stoppedGrouped.fragments, 0u);
}

// A program reading a register no input loads, before writing it, takes
// the value the pixel before left there: such a program is shaded pixel by
// pixel (red counts the pixels up in eighths of 1/2).
TEST_F(Draw3d, AProgramReadingARegisterTheLastPixelLeftRunsPixelByPixel) {
  put(kProgram + 0x100, {addConstLo(8, 0, 0), addHi(8), addConstLo(8, 0, 1), addHi(0), 0, 0x003E0048});
  put(kConstants + 0x100, {bits(0.0625f), 0, 0, 0});
  basicState();
  regs(13, 14, {kProgram + 0x100});
  regs(13, 52, {kConstants + 0x100});
  vertices({{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}});
  drawList(4, 3);
  run();
  EXPECT_EQ(draws().back().fragments, 15u) << draws().back().stop;
  EXPECT_EQ(pixel(0, 0), 0xCC996610u) << std::hex << pixel(0, 0);
  EXPECT_EQ(pixel(1, 0), 0xCC996620u) << std::hex << pixel(1, 0);
  EXPECT_EQ(pixel(4, 0), 0xCC996650u) << std::hex << pixel(4, 0);
  EXPECT_EQ(pixel(0, 1), 0xCC996660u) << std::hex << pixel(0, 1);
}

// The registers a group run leaves are those of its last pixel, as runs
// pixel by pixel leave them: a draw whose program keeps red in r2.x
// (grouped, or with a branch to its end), then the counting program above,
// whose first pixel adds 1/16 to what the last pixel of the draw before
// left there (red 13/16 at its last pixel, (6, 7), the seventh of its
// row's group).
TEST_F(Draw3d, TheNextDrawReadsTheRegistersTheLastPixelOfAGroupLeft) {
  for (bool branch : {false, true}) {
    SCOPED_TRACE(branch);
    std::vector<uint32_t> keep = {addConstLo(0, 0, 1), addHi(8)};  // r2.x = red + 0
    if (branch) keep.insert(keep.end(), {0x70080200u | 0x80000000u, 0x00300000u});
    keep.insert(keep.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < keep.size(); i++) *local(kProgram + 0x200 + 4 * i) = keep[i];
    put(kProgram + 0x100, {addConstLo(8, 0, 0), addHi(8), addConstLo(8, 0, 1), addHi(0), 0, 0x003E0048});
    put(kConstants + 0x100, {bits(0.0625f), 0, 0, 0});
    clearTarget();
    basicState();
    regs(13, 14, {kProgram + 0x200});
    regs(13, 52, {kConstants + 0x100});
    vertices({{0, 0, 0, 0, 0.4f, 0.6f, 0.8f}, {8, 8, 0, 1, 0.4f, 0.6f, 0.8f}, {0, 8, 0, 0, 0.4f, 0.6f, 0.8f}});
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 7), 0xCC996610u) << std::hex << pixel(0, 7);
    EXPECT_EQ(pixel(6, 7), 0xCC9966CFu) << std::hex << pixel(6, 7);
    clearTarget();
    regs(13, 14, {kProgram + 0x100});
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 1), 0xCC9966DFu) << std::hex << pixel(0, 1);
    EXPECT_EQ(pixel(0, 2), 0xCC9966EFu) << std::hex << pixel(0, 2);
  }
}

// A straight-line program whose words follow from the fragment's 1 / w
// alone (a flat perspective colour, the divisor) shades each pixel as its
// own run does, over a 64 x 64 target on one thread and on four. Every
// vertex has 1 / w = 1/3, which every pixel then takes exactly: red is
// (1 / w - 1/3) * 2^22 + 1/2, so a change of 1 / w in its last bit would
// show (as 0x60 or 0xA0); the colour's other channels are the input's
// (times 1 / w). Under smooth shading the colour varies from pixel to
// pixel.
TEST_F(Draw3d, AProgramOfTheFragmentsOneOverWShadesEachPixelAsItsOwnRun) {
  constexpr uint32_t kSize = 64;
  const Word2 body[] = {opWord(0x800, 0, 4, 0, 3), opWord(0x801, 0, 0, 1, 3), opWord(0x800, 0, 0, 2, 3)};
  windowW_ = 3;  // 1 / w = 1/3 at every vertex
  auto frame = [&](uint32_t raster, bool branch, uint32_t threads) {
    std::vector<uint32_t> words;
    for (const Word2& w : body) words.insert(words.end(), {w.lo, w.hi});
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    put(kConstants + 0x100, {bits(-1.0f / 3), 0, 0, 0, bits(4194304.0f), 0, 0, 0, bits(0.5f)});
    adapterSetShaderThreads(a_, threads);
    std::memset(local(kTarget), 0, kSize * kSize * 4);
    basicState(kSize, kSize);
    regs(22, 39, {kSize * 4 / 64});
    regs(3, 161, {raster});
    regs(13, 14, {kProgram + 0x100});
    regs(13, 52, {kConstants + 0x100});
    regs(10, 72, {2 << 20});
    regs(10, 74, {0x0100});
    regs(11, 46, {0x23222120, 0xA7262524});
    regs(3, 160, {1});
    regs(4, 0, {0x200});
    regs(8, 1, {0x11A22 | 0x4000, 0x18001});
    vertices({{0, 0, 0, 0.25f, 0.5f, 0.75f, 1},
              {kSize, 0, 0, 1, 0, 0.5f, 0.5f},
              {0, kSize, 0, 0, 1, 0.25f, 0.75f},
              {kSize, 0, 0, 0.5f, 0.5f, 0.5f, 1},
              {kSize, kSize, 0, 0, 0.25f, 1, 0.25f},
              {0, kSize, 0, 0.75f, 0, 0, 0.5f}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(draws().back().fragments, uint64_t{kSize} * kSize);
    const uint32_t* c = local(kTarget);
    return std::vector<uint32_t>(c, c + kSize * kSize);
  };
  struct Row {
    const char* name;
    uint32_t raster;  // 3:161
    uint32_t at[4];   // pixels (0, 0), (40, 3), (5, 60), (63, 63)
  };
  const Row rows[] = {
      {"flat: the last vertex's colour", 0x130, {0x40155580, 0x40155580, 0x2B000080, 0x2B000080}},
      {"smooth: the colour interpolated", 0x120, {0x553F2B80, 0x39301280, 0x2C050380, 0x16541580}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint32_t> one = frame(r.raster, true, 1);
    const std::vector<uint32_t> grouped = frame(r.raster, false, 1);
    const std::vector<uint32_t> threads = frame(r.raster, false, 4);
    ASSERT_EQ(grouped.size(), one.size());
    uint32_t differ = 0, reds[256] = {};
    for (size_t i = 0; i < one.size(); i++) {
      differ += grouped[i] != one[i] || threads[i] != one[i];
      reds[one[i] & 0xFF]++;
    }
    EXPECT_EQ(differ, 0u);
    const uint32_t xy[4][2] = {{0, 0}, {40, 3}, {5, 60}, {63, 63}};
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t p = one[xy[k][1] * kSize + xy[k][0]];
      EXPECT_EQ(p, r.at[k]) << xy[k][0] << ", " << xy[k][1] << std::hex << " 0x" << p;
    }
    // 1 / w is 1/3 itself (red 0x80) at every pixel.
    EXPECT_EQ(reds[0x80], 4096u);
  }
}

// The face word (11:78: bit 15, slot 2 component 1) makes pixel input 1,
// the group of slot 2, the face: component 1 all ones on a front face, the
// others 0, and every component 0 on a back one. The program adds it to
// the colour: red += face.y, blue += face.x. Over a front and a back
// triangle of a 64 x 64 target the grouped road gives every pixel the one
// the same program with a branch (pixel by pixel) gives, on one thread and
// on four: red quiet-NaN (packed 0) on the front face, the colour's own on
// the back face, blue the colour's on both.
TEST_F(Draw3d, TheFaceInputIsAllOnesOnAFrontFaceInGroupsAsOneByOne) {
  constexpr uint32_t kSize = 64;
  const Word2 body[] = {opWord(0x800, 0, 0, 5), opWord(0x800, 2, 2, 4)};
  auto frame = [&](bool branch, uint32_t threads) {
    std::vector<uint32_t> words;
    for (const Word2& w : body) words.insert(words.end(), {w.lo, w.hi});
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    adapterSetShaderThreads(a_, threads);
    std::memset(local(kTarget), 0, kSize * kSize * 4);
    basicState(kSize, kSize);
    regs(22, 39, {kSize * 4 / 64});
    regs(3, 161, {0x120});
    regs(13, 14, {kProgram + 0x100});
    regs(10, 72, {3 << 20});
    regs(10, 74, {0x020100});
    regs(11, 46, {0x23222120, 0x27262524, 0xAB2A2928});
    regs(11, 78, {0x8900});
    regs(3, 160, {2});
    regs(4, 0, {0x200});
    regs(8, 1, {0x11A20, 0x19A20});
    const float r = 0.2f, g = 0.4f, b = 0.6f, a = 0.8f;
    vertices({{0, 0, 0, r, g, b, a},
              {kSize, 0, 0, r, g, b, a},
              {0, kSize, 0, r, g, b, a},
              {kSize, 0, 0, r, g, b, a},
              {0, kSize, 0, r, g, b, a},
              {kSize, kSize, 0, r, g, b, a}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(draws().back().fragments, uint64_t{kSize} * kSize);
    const uint32_t* c = local(kTarget);
    return std::vector<uint32_t>(c, c + kSize * kSize);
  };
  const std::vector<uint32_t> one = frame(true, 1);
  const std::vector<uint32_t> grouped = frame(false, 1);
  const std::vector<uint32_t> threads = frame(false, 4);
  ASSERT_EQ(grouped.size(), one.size());
  uint32_t differ = 0, front = 0, back = 0;
  for (size_t i = 0; i < one.size(); i++) {
    differ += grouped[i] != one[i] || threads[i] != one[i];
    front += one[i] == 0xCC996600u;
    back += one[i] == 0xCC996633u;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(front, 2016u);
  EXPECT_EQ(back, 2080u);
  EXPECT_EQ(one[0], 0xCC996600u) << std::hex << one[0];
  EXPECT_EQ(one[kSize * kSize - 1], 0xCC996633u) << std::hex << one[kSize * kSize - 1];
}

// A straight-line program over a 24-bit depth under a stencil byte: the
// grouped road tests each pixel's depth against the stored depth bits
// alone (not the stencil byte above them), writes the depth under the
// stored stencil byte and the colour only where the test passes, as the
// same program with a branch (pixel by pixel) does. The tile's words hold
// stencil bytes 1-255 and depths 0x100000 (nearer than the draw's 0.5)
// and 0xF00000 (farther) in turn; the test is GL_LESS, with depth writes
// and without, into a linear target, a tiled one and a level packed into
// the tile at an offset.
TEST_F(Draw3d, AGroupedDrawTestsAndWritesTheDepthBitsUnderTheStencilByte) {
  const Word2 square = opWord(0x801, 1, 1, 1);  // green = green * green
  auto stored = [](uint32_t j) { return (j * 37 % 255 + 1) << 24 | (j & 1 ? 0x100000u : 0xF00000u); };
  struct Frame {
    std::vector<uint32_t> colour, depth;
  };
  auto frame = [&](bool branch, uint32_t unitWord, uint32_t targetWord) {
    std::vector<uint32_t> words = {square.lo, square.hi};
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    basicStateOver24BitDepth(0);
    std::memset(local(kTarget), 0, 16384);
    for (uint32_t j = 0; j < 4096; j++) local(kDepth)[j] = stored(j);
    regs(13, 14, {kProgram + 0x100});
    regs(6, 0, {unitWord});
    regs(22, 113, {targetWord});
    vertices({{0, 0, 0.5f, 1, 0.25f, 0, 1},
              {16, 0, 0.5f, 0, 0.5f, 1, 1},
              {0, 16, 0.5f, 0, 0.75f, 0, 1},
              {16, 0, 0.5f, 0, 0.5f, 1, 1},
              {16, 16, 0.5f, 1, 1, 1, 1},
              {0, 16, 0.5f, 0, 0.75f, 0, 1}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    Frame f;
    f.colour.assign(local(kTarget), local(kTarget) + 4096);
    f.depth.assign(local(kDepth), local(kDepth) + 4096);
    return f;
  };
  // The target linear, tiled, and a level packed into the tile at (8, 4)
  // (22:113 bits 15-21 x, 22-28 y).
  const struct {
    uint32_t unitWord;    // 6:0
    uint32_t targetWord;  // 22:113
    uint32_t written;     // depth words changed, each from 0xF00000 to 0x800000
  } rows[] = {{1 | 1 << 1 | 1 << 4, 1u << 29, 128},
              {1 | 1 << 1, 1u << 29, 0},
              {1 | 1 << 1 | 1 << 4, 0, 128},
              {1 | 1 << 1 | 1 << 4, 8u << 15 | 4u << 22, 128}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.unitWord);
    SCOPED_TRACE(r.targetWord);
    const Frame one = frame(true, r.unitWord, r.targetWord), grouped = frame(false, r.unitWord, r.targetWord);
    EXPECT_EQ(grouped.colour, one.colour);
    EXPECT_EQ(grouped.depth, one.depth);
    EXPECT_EQ(draws().back().fragments, 128u);
    uint32_t changed = 0, written = 0, drawn = 0, stencilKept = 0;
    for (uint32_t j = 0; j < 4096; j++) {
      const uint32_t before = stored(j), after = grouped.depth[j];
      stencilKept += (after >> 24) == (before >> 24);
      changed += after != before;
      written += after != before && (after & 0xFFFFFF) == 0x800000 && (before & 0xFFFFFF) == 0xF00000;
    }
    for (uint32_t p : grouped.colour) drawn += p != 0;
    EXPECT_EQ(stencilKept, 4096u);
    EXPECT_EQ(changed, r.written);
    EXPECT_EQ(written, r.written);
    EXPECT_EQ(drawn, 128u);
  }
}

// A straight-line program without depth (green = green x green) stores
// each pixel as the same program with a branch (pixel by pixel) does, into
// a linear target, a tiled one and a level packed into the tile at (8, 4):
// over a flat colour, whose words follow from the provoking vertex, its run
// is kept from pixel to pixel (the two triangles' provoking vertices give
// green 0.5 and 0.75: 0x40 and 0x8F after the square); over a smooth one
// the pixels run in groups.
TEST_F(Draw3d, AGroupedDrawWithoutDepthStoresItsColourAsPixelByPixel) {
  const Word2 square = opWord(0x801, 1, 1, 1);  // green = green * green
  auto frame = [&](bool branch, uint32_t targetWord, uint32_t raster) {
    std::vector<uint32_t> words = {square.lo, square.hi};
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    clearTarget();
    std::memset(local(kTarget), 0, 16384);
    basicState();
    regs(3, 161, {raster});  // 0x130 flat (the last vertex), 0x120 smooth
    regs(13, 14, {kProgram + 0x100});
    regs(22, 113, {targetWord});
    vertices({{0, 0, 0, 1, 0.25f, 0, 1},
              {16, 0, 0, 0, 1, 1, 1},
              {0, 16, 0, 1, 0.5f, 0, 1},
              {16, 0, 0, 0, 0.25f, 1, 1},
              {16, 16, 0, 1, 1, 0, 1},
              {0, 16, 0, 0, 0.75f, 1, 1}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    return std::vector<uint32_t>(local(kTarget), local(kTarget) + 4096);
  };
  const uint32_t targets[] = {1u << 29, 0, 8u << 15 | 4u << 22};
  for (uint32_t raster : {0x130u, 0x120u})
    for (uint32_t targetWord : targets) {
      SCOPED_TRACE(raster);
      SCOPED_TRACE(targetWord);
      const std::vector<uint32_t> one = frame(true, targetWord, raster), grouped = frame(false, targetWord, raster);
      EXPECT_EQ(grouped, one);
      EXPECT_EQ(draws().back().fragments, 256u);
      uint32_t first = 0, second = 0, drawn = 0;
      for (uint32_t p : grouped) {
        first += (p & 0xFF00FF00u) == 0xFF004000u;
        second += (p & 0xFF00FF00u) == 0xFF008F00u;
        drawn += p != 0;
      }
      EXPECT_EQ(drawn, 256u);
      if (raster != 0x130) continue;
      EXPECT_EQ(first + second, 256u);
      EXPECT_GT(first, 0u);
      EXPECT_GT(second, 0u);
    }
}

// The grouped road's 8-bit channels as one pixel's: a program multiplies
// each colour channel by constant n.x (red by c0, ..., alpha by c3) over a
// 16 x 16 target of white with alpha varying; a not-a-number of either
// sign, a negative value and a negative zero store 0, a value past 1 and
// infinity 255, as the same program with a branch (pixel by pixel) gives,
// on one thread and on four.
TEST_F(Draw3d, GroupedChannelsHoldNotANumberAndRangesAsOnePixel) {
  const Word2 body[] = {opWord(0x801, 0, 0, 0, 3), opWord(0x801, 1, 1, 1, 3), opWord(0x801, 2, 2, 2, 3),
                        opWord(0x801, 3, 3, 3, 3)};
  struct Row {
    const char* name;
    uint32_t c[3];  // c0.x, c1.x, c2.x
    uint32_t rgb;   // the pixels' red, green and blue bytes
  };
  const Row rows[] = {
      {"+NaN, 1e30, -2", {0x7FC00000u, bits(1e30f), bits(-2.0f)}, 0x00FF00},
      {"-NaN, +inf, -0", {0xFFC00000u, 0x7F800000u, 0x80000000u}, 0x00FF00},
      {"0.5, 1, 1e-40 (a denormal)", {bits(0.5f), bits(1.0f), 0x000116C2u}, 0x00FF80},
  };
  auto frame = [&](const Row& r, bool branch, uint32_t threads) {
    std::vector<uint32_t> words;
    for (const Word2& w : body) words.insert(words.end(), {w.lo, w.hi});
    if (branch) words.insert(words.end(), {0x70080200u | 0x80000000u, 0x00300000u});  // always to the next word
    words.insert(words.end(), {0, 0x003E0048});
    for (uint32_t i = 0; i < words.size(); i++) *local(kProgram + 0x100 + 4 * i) = words[i];
    put(kConstants + 0x100, {r.c[0], 0, 0, 0, r.c[1], 0, 0, 0, r.c[2], 0, 0, 0, bits(1.0f)});
    adapterSetShaderThreads(a_, threads);
    clearTarget();
    basicState();
    regs(13, 14, {kProgram + 0x100});
    regs(13, 52, {kConstants + 0x100});
    vertices({{0, 0, 0, 1, 1, 1, 0.25f},
              {16, 0, 0, 1, 1, 1, 0.5f},
              {0, 16, 0, 1, 1, 1, 0.75f},
              {16, 0, 0, 1, 1, 1, 0.5f},
              {16, 16, 0, 1, 1, 1, 1},
              {0, 16, 0, 1, 1, 1, 0.75f}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(draws().back().fragments, 256u);
    return std::vector<uint32_t>(local(kTarget), local(kTarget) + 256);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint32_t> one = frame(r, true, 1), grouped = frame(r, false, 1), threads = frame(r, false, 4);
    EXPECT_EQ(grouped, one);
    EXPECT_EQ(threads, one);
    uint32_t rgb = 0, alphas = 0;
    for (uint32_t p : grouped) {
      rgb += (p & 0xFFFFFF) == r.rgb;
      alphas += (p >> 24) >= 0x40 && (p >> 24) <= 0xFF;
    }
    EXPECT_EQ(rgb, 256u) << std::hex << grouped[0];
    EXPECT_EQ(alphas, 256u);
  }
}

// The linkage registers route vertex outputs to the pixel inputs: slot 0
// the position, slot 1 output register 1 (the colour) at positions 4-7;
// pixel input 0 (the colour without a pixel program) takes the selectors
// of attribute word 8:1.
TEST_F(Draw3d, TheLinkageRegistersRouteVertexOutputsToPixelInputs) {
  const std::vector<V> t = {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f},
                            {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}};
  struct Row {
    const char* name;
    uint32_t attribute;  // 8:1
    uint32_t at0;
    const char* stop;
  };
  const Row rows[] = {
      {"blue, green, red and the constant 1", 0x1A828, 0xFF336699, ""},
      {"the stand-in's constants 0, 0, 0, 1", 0x1AC90, 0xFF000000, ""},
      {"all four in order", 0x19A20, 0xCC996633, ""},
      {"selector 6: red is the fragment's 1 / w", 0x19A20 | 6 << 2, 0xCC9966FF, ""},
      {"selector 7 is not modelled", 0x19A20 | 7 << 2, 0, "linkage selector 7 of pixel input 0 not modelled"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    linkOneSlot(r.attribute);
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.at0) << std::hex << pixel(0, 0);
    EXPECT_EQ(draws().back().stop, r.stop);
  }
}

// A draw whose front-end registers did not change reuses the last decode:
// each row draws, changes one register the decode reads (or a constant in
// memory, which every draw reads again), and draws again on the same
// engine. The second draw must show the change.
TEST_F(Draw3d, ADrawAfterAChangedRegisterDecodesItsFrontEndAgain) {
  put(kProgram, {addConstLo(0, 0, 0), addHi(0), addLo(4, 4), addHi(4), addLo(5, 5), addHi(5), addLo(6, 6), addHi(6),
                 addLo(7, 7), addHi(7), 0, 0x003E0048});
  put(kConstants, {bits(1.0f), 0, 0, 0});
  put(kProgram + 0x100, {addConstLo(0, 0, 0), addHi(0), 0, 0x003E0048});
  const std::vector<V> t = {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f},
                            {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}};
  constexpr uint32_t kConstantRow = ~0u;  // the change is the pixel constant c0.x in memory
  // The change is the pixel program's words at the same address: c0.x is
  // added to component `before`, then `after` (0 red, 1 green).
  constexpr uint32_t kProgramRow = ~1u;
  struct Row {
    const char* name;
    bool linked, pixelProgram;
    uint32_t group, index, before, after;
    uint32_t x, y, pixelBefore, pixelAfter;
  };
  const Row rows[] = {
      {"vertex inputs: input 0 reads the colour", false, false, 23, 120, 0x0100, 0x0101, 0, 0, 0xCC996633, 0},
      {"vertex program", false, false, 10, 82, 0, kProgram, 8, 0, 0, 0xFFFFCC66},
      {"pixel program", false, false, 13, 14, 0, kProgram + 0x100, 0, 0, 0xCC996633, 0xCC996699},
      {"linkage attribute word", true, false, 8, 1, 0x19A20, 0x1A828, 0, 0, 0xCC996633, 0xFF336699},
      {"viewport bound", false, false, 3, 128, 15u << 16, 3u << 16, 4, 0, 0xCC996633, 0},
      {"culling of front faces", false, false, 3, 161, 0x120, 0x160, 0, 0, 0xCC996633, 0},
      {"pixel constant block in memory", false, true, kConstantRow, 0, bits(0.4f), bits(0.2f), 0, 0, 0xCC996699,
       0xCC996666},
      {"pixel program words rewritten in place", false, true, kProgramRow, 0, 0, 1, 0, 0, 0xCC996699, 0xCC99CC33},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    basicState();
    regs(10, 72, {0});
    if (r.linked) linkOneSlot(0x19A20);
    regs(10, 82, {0});
    regs(10, 128, {kConstants});
    regs(13, 14, {r.pixelProgram ? kProgram + 0x100 : 0});
    regs(13, 52, {kConstants + 0x100});
    put(kConstants + 0x100, {bits(0.4f), 0, 0, 0});
    if (r.group == kConstantRow) put(kConstants + 0x100, {r.before, 0, 0, 0});
    else if (r.group == kProgramRow) put(kProgram + 0x100, {addConstLo(r.before, 0, 0), addHi(r.before), 0, 0x003E0048});
    else regs(r.group, r.index, {r.before});
    clipSpace_ = false;
    vertices(t);
    clearTarget();
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(r.x, r.y), r.pixelBefore) << std::hex << pixel(r.x, r.y);
    if (r.group == kConstantRow) put(kConstants + 0x100, {r.after, 0, 0, 0});
    else if (r.group == kProgramRow) put(kProgram + 0x100, {addConstLo(r.after, 0, 0), addHi(r.after), 0, 0x003E0048});
    else regs(r.group, r.index, {r.after});
    clipSpace_ = r.group == 10 && r.index == 82;
    vertices(t);
    clearTarget();
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(r.x, r.y), r.pixelAfter) << std::hex << pixel(r.x, r.y);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// Groups marked in 4:10 pair in order, a front colour and its back colour:
// the back colour (here output register 1 again, placed in reverse order)
// has no attribute word, and a back face reads it at the front's selectors.
// Each marked group counts in 3:160 but not in 4:0, so the word's group is
// group 1. A marked group without a partner is read on both faces.
TEST_F(Draw3d, BackFacesReadTheBackColourOfEachMarkedPair) {
  struct Row {
    const char* name;
    uint32_t slots, counts, marks;  // 10:72 bits 20-25, 3:160, 4:10 and 4:11
    bool back;
    uint32_t at0;
  };
  const Row rows[] = {
      {"a front face reads the front colour", 3, 2, 0x6, false, 0xCC996633},
      {"a back face reads the back colour", 3, 2, 0x6, true, 0x336699CC},
      {"a marked group without a partner on a back face", 2, 1, 0x2, true, 0xCC996633},
      {"bit 0 marks no group", 2, 1, 0x3, true, 0xCC996633},
  };
  const std::vector<V> front = {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f},
                                {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}};
  const std::vector<V> back = {front[0], front[2], front[1]};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(10, 72, {r.slots << 20});
    regs(10, 74, {0x010100});
    regs(11, 46, {0x23222120, r.slots == 3 ? 0x27262524u : 0xA7262524u, 0xA8292A2Bu});
    regs(3, 160, {r.counts});
    regs(4, 0, {0});
    regs(4, 10, {r.marks, r.marks});
    regs(8, 1, {0x19A20});
    vertices(r.back ? back : front);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.at0) << std::hex << pixel(0, 0);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// With points drawn (3:160 bit 21) and a fixed slot after the position
// ((3:160 bits 0-4) - (4:0 bits 8-12) = 1), slot 1 carries the point size:
// here component x of output register 1, which also feeds the colour slot.
// A size n covers the n x n pixels around floor(x) + 0.5 (odd) or floor(x +
// 0.5) (even) in GL's orientation, so on a target with a negative y scale
// the rows of an even size at a half-integer row are counted from the
// other side; 3:168 limits the size.
TEST_F(Draw3d, PointsTakeTheSizeThatSlotOneCarries) {
  struct Row {
    const char* name;
    float size;
    uint32_t counts;  // 3:160
    bool flipped;
    float max;        // 3:168, 0 for none
    float y;          // GL's window y of the point
    const char* expect;
  };
  const Row rows[] = {
      {"size 3", 3, 2 | 1 << 21, false, 0, 2.25f, "........\n.###....\n.###....\n.###....\n........\n"},
      {"without bit 21 the size is 1", 3, 2, false, 0, 2.25f, "........\n........\n..#.....\n........\n........\n"},
      {"size 2", 2, 2 | 1 << 21, false, 0, 2.25f, "........\n.##.....\n.##.....\n........\n........\n"},
      {"size 7 held to 2", 7, 2 | 1 << 21, false, 2, 2.25f, "........\n.##.....\n.##.....\n........\n........\n"},
      {"size 2 at GL row 13.5 of a flipped target: rows 13-14, memory rows 1-2", 2, 2 | 1 << 21, true, 0, 13.5f,
       "........\n.##.....\n.##.....\n........\n........\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    if (r.max > 0) regs(3, 168, {bits(r.max)});
    // The flip is the viewport's, so the flipped row's point goes in as a
    // clip coordinate through a vertex program (the last row: the program
    // stays bound).
    if (r.flipped) regs(3, 32, {bits(-8.0f)}), passThroughProgram(2);
    regs(10, 72, {3 << 20});
    regs(10, 74, {0x010100});
    regs(11, 46, {0x23222120, 0x24, 0xAB2A2928});
    regs(3, 160, {r.counts});
    regs(4, 0, {0x100});
    regs(8, 1, {0x19A20});
    vertices({{2.25f, r.y, 0, r.size, 1, 1, 1}});
    drawList(1, 1);
    run();
    EXPECT_EQ(coverage(5, 8), r.expect);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// The attribute word 0x10001 (bit 0, every selector 0) at the end of the
// list is the fragment's window position: the pixel's centre with y in
// GL's orientation (reflected about the viewport's centre under a negative
// y scale), the depth, 1 / w; it counts among the interpolated groups of
// 4:0 bits 8-12 (here 2, against 1 slot after the position). With a
// perspective input (bit 1) it lies in the register after the divisor
// (register 2, the divisor 1 / w in register 1); without one there is no
// divisor and it lies right after the inputs (register 1), its w being
// the 1 / w. Under a negative y scale y counts up from the viewport's
// bottom row. Model-4 linkages (position bytes with bit 4) order the
// registers otherwise: the interpolated inputs, the window position, a
// divisor only where no window position or selector 6 carries it, then
// the words with bit 0 such as flat inputs (0x11A21). The pixel program
// writes 1 / x, 1 / y and 1 / w of it and register 1's x (the flat word's 0
// where it lies there) into the colour.
TEST_F(Draw3d, AWindowPositionWordGivesThePixelItsPosition) {
  auto mov = [](uint32_t d, uint32_t src) { return std::vector<uint32_t>{0x200 | src, 0x00270015u | d << 7}; };
  auto rcp = [](uint32_t d, uint32_t src) { return std::vector<uint32_t>{0x200 | src, 0x00270000u | d << 7}; };
  struct Row {
    const char* name;
    bool flipped;
    float offset;     // 3:48 of a flipped target (0: its centre row, 8)
    uint32_t input;   // attribute word of pixel input 0
    uint32_t flat;    // a word with bit 0 before the window position, or 0
    uint32_t model4;  // 0x10 on every position byte of the slots, or 0
    uint32_t at;      // the register the program reads the position from
    uint32_t x, y;    // a pixel of the target
    uint32_t colour;  // 255 / (x + 0.5) and 255 / (GL's y + 0.5), 255, 255
  };
  const Row rows[] = {
      {"pixel (1, 3), a perspective input", false, 0, 0x11A22, 0, 0, 2, 1, 3, 0xFFFF49AA},
      {"pixel (3, 1), a perspective input", false, 0, 0x11A22, 0, 0, 2, 3, 1, 0xFFFFAA49},
      {"pixel (3, 13) of a flipped target: GL's row 2", true, 0, 0x11A22, 0, 0, 2, 3, 13, 0xFFFF6649},
      {"pixel (1, 3), no perspective input: no divisor", false, 0, 0x11A20, 0, 0, 1, 1, 3, 0xFFFF49AA},
      {"pixel (3, 13) of a flipped target, no divisor", true, 0, 0x11A20, 0, 0, 1, 3, 13, 0xFFFF6649},
      // The viewport's bottom row (3:48 - 3:32 = 16) is GL's row 0, though
      // its centre is row 12: a window in a larger surface.
      {"pixel (3, 13) of a flipped viewport from row 8: GL's row 2", true, 12, 0x11A20, 0, 0, 1, 3, 13, 0xFFFF6649},
      {"a flat word before the window position: after it", false, 0, 0x11A20, 0x11A21, 0, 2, 1, 3, 0x00FF49AA},
      {"model 4: a perspective input, the window's w its divisor", false, 0, 0x11A22, 0, 0x10, 1, 1, 3, 0xFFFF49AA},
      {"model 4: a selector 6 carries the divisor", false, 0, 0x11E22, 0, 0x10, 1, 3, 1, 0xFFFFAA49},
      {"model 4: a flat word after the window position", false, 0, 0x11A22, 0x11A21, 0x10, 1, 1, 3, 0xFFFF49AA},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint32_t> code;
    for (const auto& w : {rcp(0, 4 * r.at), rcp(1, 4 * r.at + 1), rcp(2, 4 * r.at + 3), mov(3, 4)})
      code.insert(code.end(), w.begin(), w.end());
    code.insert(code.end(), {0, 0x003E0048});
    uint32_t at = kProgram + 0x100;
    for (uint32_t w : code) put(at, {w}), at += 4;
    clearTarget();
    basicState();
    if (r.flipped) regs(3, 32, {bits(r.offset ? -4.0f : -8.0f)});
    if (r.offset) regs(3, 48, {bits(r.offset)});
    regs(13, 14, {kProgram + 0x100});
    regs(10, 72, {2 << 20});
    regs(10, 74, {0x0100});
    regs(11, 46, {0x23222120 | r.model4 * 0x01010101u, 0xA7262524 | r.model4 * 0x01010101u});
    regs(3, 160, {1});
    regs(4, 0, {0x200});
    if (r.flat)
      regs(8, 1, {r.input, r.flat, 0x18001});
    else
      regs(8, 1, {r.input, 0x18001});
    vertices({{0, 0, 0, kW, kW, kW, kW}, {16, 0, 0, kW, kW, kW, kW}, {0, 16, 0, kW, kW, kW, kW},
              {16, 0, 0, kW, kW, kW, kW}, {16, 16, 0, kW, kW, kW, kW}, {0, 16, 0, kW, kW, kW, kW}});
    drawList(4, 6);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(*local(kTarget + 64 * r.y + 4 * r.x), r.colour) << std::hex << *local(kTarget + 64 * r.y + 4 * r.x);
  }
}

// A slot count of 0 in 10:72 leaves the fixed rule: output register 1 is
// pixel input 0 whatever the other linkage words hold.
TEST_F(Draw3d, WithoutLinkageSlotsTheOutputsReachThePixelStageInOrder) {
  basicState();
  regs(10, 72, {0});
  regs(8, 1, {0x1AC90});
  vertices({{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}});
  drawList(4, 3);
  run();
  EXPECT_EQ(pixel(0, 0), 0xCC996633u) << std::hex << pixel(0, 0);
}

// Slots without a programmed attribute list (no word with bit 15, as the
// template leaves it) keep the fixed rule.
TEST_F(Draw3d, SlotsWithoutAnEndedAttributeListKeepTheFixedRule) {
  basicState();
  regs(10, 72, {2u << 20});
  regs(8, 1, {0});
  vertices({{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {6, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}, {0, 6, 0, 0.2f, 0.4f, 0.6f, 0.8f}});
  drawList(4, 3);
  run();
  EXPECT_EQ(pixel(0, 0), 0xCC996633u) << std::hex << pixel(0, 0);
}

TEST_F(Draw3d, TheSampleCounterCountsFragmentsThatPassDepth) {
  std::memset(local(kDepth), 0xFF, 16384);
  basicState();
  regs(7, 6, {1});
  regs(7, 10, {1 | 1 << 1});
  regs(7, 11, {kDepth >> 14});
  regs(6, 0, {1 | 1 << 1 | 1 << 4});  // less, write
  vertices({{0, 0, 0.5f, kW, kW, kW, kW}, {6, 0, 0.5f, kW, kW, kW, kW}, {0, 6, 0.5f, kW, kW, kW, kW}});
  cmd_.insert(cmd_.end(), {0x51005800, kSlot});
  cmd_.insert(cmd_.end(), {0x51200007, kSlot + 64});  // open query 7
  drawList(4, 3);
  cmd_.insert(cmd_.end(), {0x51600007, kSlot + 64});  // close it
  drawList(4, 3);  // the same depth again: nothing passes
  cmd_.insert(cmd_.end(), {0x51005800, kSlot + 16});
  run();
  EXPECT_EQ(*local(kSlot), 0u);
  EXPECT_EQ(*local(kSlot + 16), 15u);
  // The query's record: the count at its opening, at its closing, done.
  EXPECT_EQ(*local(kSlot + 64), 0u);
  EXPECT_EQ(*local(kSlot + 64 + 16), 15u);
  EXPECT_EQ(*local(kSlot + 64 + 28), 1u);
  const std::vector<AdapterDraw> log = draws();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].fragments, 15u);
  EXPECT_EQ(log[1].fragments, 0u);
}

// Float targets keep signs and values outside [0, 1]; blending reads the
// destination back in its own format.
TEST_F(Draw3d, HalfTargetsKeepSignsAndBlendingReadsA565Destination) {
  std::memset(local(kTarget), 0xEE, 64);
  basicState();
  regs(22, 105, {0x3C01 | 10 << 1});
  vertices(dot(0, 0, 0, -2.0f, 0.5f, -0.0f, 1.0f));
  drawList(4, 3);
  run();
  uint64_t half = 0;
  std::memcpy(&half, local(kTarget), 8);
  EXPECT_EQ(half, 0x3C0080003800C000ull) << std::hex << half;  // -2, 0.5, -0, 1
  // One plus one onto a 5-6-5 pixel holding red 31, green 0, blue 16.
  for (uint32_t i = 0; i < 16; i++) *local(kTarget + 4 * i) = 0xF810F810;
  basicState();
  regs(22, 105, {0x3C01 | 82 << 1 | 1 << 16});
  regs(22, 2, {1 | 1 << 5 | 1 << 13 | 1 << 18});
  vertices(dot(0, 0, 0, 0.0f, 0.6f, 0.0f, 1.0f));
  drawList(4, 3);
  run();
  const uint16_t got = static_cast<uint16_t>(*local(kTarget) & 0xFFFF);
  EXPECT_EQ(got, 0xFCD0) << std::hex << got;  // red 31, green 38, blue 16
  EXPECT_EQ(*local(kTarget) >> 16, 0xF810u);
}

TEST_F(Draw3d, WhatTheModelCannotInterpretStopsTheDrawWithOneLine) {
  struct Row {
    const char* name;
    uint32_t group, index, value;
    const char* line;
  };
  const Row rows[] = {
      {"colour format", 22, 105, 0x3C01 | 3 << 1, "colour target 0: format 3 not modelled"},
      {"element format", 23, 8, 0x0802086E, "vertex element 0: format 110 not modelled"},
      {"element without a buffer", 23, 80, 32, "vertex element 0: stream 0 has no buffer"},
      {"blend factor", 22, 2, 11, "colour target 0: blend factor code 11 not modelled"},
      {"colour blend equation", 22, 2, 1 | 5 << 10 | 1 << 13, "colour target 0: blend equation not modelled"},
      {"alpha blend equation", 22, 2, 1 | 1 << 13 | 7u << 23, "colour target 0: blend equation not modelled"},
      {"pixel program word", 13, 14, kProgram + 0x200,
       "shader core: cannot interpret word 0x0004000000000000 at 0x540208"},
  };
  put(kProgram + 0x200, {0x00080A01, 0x00110280, 0x00000000, 0x00040000, 0, 0x003E0048});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    adapterClearDrawLog(a_);
    basicState();
    regs(22, 105, {0x3C01 | 28 << 1 | 1 << 16});
    regs(22, 2, {1 | 1 << 13});
    regs(r.group, r.index, {r.value});
    vertices(dot(0, 0, 0, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    const std::vector<AdapterDraw> log = draws();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].stop, r.line);
    EXPECT_EQ(pixel(0, 0), 0u);
  }
  // A primitive code the engine has no shape for.
  adapterClearDrawLog(a_);
  basicState();
  cmd_.insert(cmd_.end(), {0x88000000u | 5 << 22 | 3 << 2, 0, 3});
  run();
  EXPECT_EQ(draws().back().stop, "primitive code 5 not modelled");
}

// A pixel program that keeps values in scratch uses the buffer the draw is
// given: its address in 10:232, each invocation's region size in the top
// four bits v of 10:226 (v 8-15: v - 7 units of 256 bytes; v 0-7: 2^v
// units of 4096), the first invocation in the first region. Program A only
// loads r0-r3 from slot 2, so the pixel shows what the buffer held there;
// program B saves the colour into slot 0x66 (byte 1632) and loads it back.
TEST_F(Draw3d, AProgramKeepingValuesInScratchUsesTheBufferTheDrawIsGiven) {
  constexpr uint32_t kScratch = 0x580000;
  put(kProgram + 0x300, {0x00000A00, 0x6021801D, 0, 0x003E0048});              // r0-r3 <- slot 2
  put(kProgram + 0x400, {0x80019A00, 0x6021801D, 0x00019A00, 0x6021801D, 0, 0x003E0048});  // r0-r3 -> 0x66 -> r0-r3
  struct Row {
    const char* name;
    uint32_t program, address, v;
    const char* line;
    uint32_t pixel;
  };
  const Row rows[] = {
      {"held slot", 0x300, kScratch, 8, "", 0xFFFF00FF},
      {"no buffer", 0x300, 0, 8, "a program keeps values in scratch and no scratch buffer is given", 0},
      {"outside local memory", 0x300, 0xFFFFF000u, 8,
       "scratch buffer at 0xfffff000 of 64 x 256 bytes outside local memory", 0},
      {"4096-byte regions", 0x400, kScratch, 0, "", 0xFFFFFFFF},
      {"1792-byte regions", 0x400, kScratch, 14, "", 0xFFFFFFFF},
      {"256-byte regions", 0x400, kScratch, 8,
       "shader core: scratch slot 102 past the invocation's 256 bytes: word 0x6021801d80019a00 at 0x540400", 0},
      {"1536-byte regions", 0x400, kScratch, 13,
       "shader core: scratch slot 102 past the invocation's 1536 bytes: word 0x6021801d80019a00 at 0x540400", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    adapterClearDrawLog(a_);
    put(kScratch + 32, {bits(1.0f), 0, bits(1.0f), bits(1.0f)});
    basicState();
    regs(13, 14, {kProgram + r.program});
    regs(10, 232, {r.address});
    regs(10, 226, {r.v << 28});
    vertices(dot(0, 0, 0, kW, kW, kW, kW));
    drawList(4, 3);
    run();
    const std::vector<AdapterDraw> log = draws();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].stop, r.line);
    EXPECT_EQ(pixel(0, 0), r.pixel) << std::hex << pixel(0, 0);
  }
  // Program B left the colour in slot 0x66 of the first region.
  EXPECT_EQ(*local(kScratch + 16 * 0x66), bits(1.0f));
}

// Threads that shade the rows of a large triangle side by side each keep
// their slots in their own region: thread i in region i (4096 bytes each
// here, v = 0), so that program B's save of the colour into slot 0x66 lands
// once in each of the four regions and nowhere past them.
TEST_F(Draw3d, EachShadingThreadKeepsItsScratchSlotsInItsOwnRegion) {
  constexpr uint32_t kSize = 128;
  constexpr uint32_t kScratch = 0x580000;
  put(kProgram + 0x400, {0x80019A00, 0x6021801D, 0x00019A00, 0x6021801D, 0, 0x003E0048});
  std::memset(local(kScratch), 0, 64 * 4096);
  adapterSetShaderThreads(a_, 4);
  std::memset(local(kTarget), 0, kSize * kSize * 4);
  basicState(kSize, kSize);
  regs(22, 39, {kSize * 4 / 64});
  regs(10, 82, {0});
  regs(13, 14, {kProgram + 0x400});
  regs(10, 232, {kScratch});
  regs(10, 226, {0});
  vertices({{0, 0, 0, kW, kW, kW, kW}, {256, 0, 0, kW, kW, kW, kW}, {0, 256, 0, kW, kW, kW, kW}});
  drawList(4, 3);
  run();
  ASSERT_EQ(draws().back().stop, "");
  EXPECT_EQ(*local(kTarget + 4 * (64 * kSize + 64)), 0xFFFFFFFFu);
  for (uint32_t region = 0; region < 5; ++region)
    EXPECT_EQ(*local(kScratch + 4096 * region + 16 * 0x66), region < 4 ? bits(1.0f) : 0u) << region;
}

TEST_F(Draw3d, ClearTriggersFillTheRectangleOfTheBoundTargets) {
  struct Row {
    const char* name;
    uint32_t mode;     // group 0 index 0
    uint32_t what;     // 7:0
    uint32_t format;   // 22:105
    uint32_t inside;   // pixel (2, 1)
    uint32_t depth;    // the depth word at (2, 1)
  };
  const uint32_t all = 0x3C01 | 28 << 1;
  const Row rows[] = {
      {"colour", 53, 0xc2000 | 0x8000, all, 0x11223344, 0x77000000},
      {"colour through the red and alpha mask", 52, 0xc2000 | 0x8000, 0x2401 | 28 << 1, 0x11402044, 0x77000000},
      {"depth keeps the stencil byte", 53, 0xc2800 | 0x400, all, 0x80402010, 0x77ABCDEF},
      {"depth and stencil", 53, 0xc3800 | 0x400, all, 0x80402010, 0x5AABCDEF},
      {"colour, depth and stencil", 53, 0xc3800 | 0x8000, all, 0x11223344, 0x5AABCDEF},
      {"a trigger outside the clear modes clears nothing", 4, 0xc3800 | 0x8000, all, 0x80402010, 0x77000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (uint32_t i = 0; i < 256; i++) *local(kTarget + 4 * i) = 0x80402010;
    for (uint32_t i = 0; i < 4096; i++) *local(kDepth + 4 * i) = 0x77000000;
    adapterClearDrawLog(a_);
    basicState();
    regs(0, 0, {r.mode});
    regs(22, 105, {r.format});
    regs(7, 6, {2});
    regs(7, 10, {1 | 1 << 1});
    regs(7, 11, {kDepth >> 14});
    cmd_.insert(cmd_.end(), {0x24011404, 1 << 16 | 2, 3 << 16 | 4});  // (2, 1), 4 x 3
    regs(7, 0, {r.what});
    regs(7, 4, {(0x5A + 0x300) << 8});
    regs(7, 5, {0xABCDEF});
    cmd_.insert(cmd_.end(), {0x24035924, 0x11223344, 0x11223344, 0x11223344, 0x11223344});
    cmd_.push_back(0xd4401001);
    run();
    EXPECT_EQ(pixel(2, 1), r.inside) << std::hex << pixel(2, 1);
    EXPECT_EQ(pixel(5, 3), r.inside);
    EXPECT_EQ(*local(kDepth + 24), r.depth) << std::hex << *local(kDepth + 24);  // (2, 1): x1, y0
    for (uint32_t p : {pixel(1, 1), pixel(6, 1), pixel(2, 0), pixel(2, 4)}) EXPECT_EQ(p, 0x80402010u);
    const std::vector<AdapterDraw> log = draws();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fragments, r.mode == 4 ? 0u : 12u);
  }
}

// A clear over tiled targets: the tile it covers whole and all but the
// first column of the one before take the colour and the depth; the stencil byte above the
// depth and every pixel outside the rectangle keep theirs.
TEST_F(Draw3d, AClearOverTiledTargetsWritesWholeTilesAndPartsOfTiles) {
  for (uint32_t i = 0; i < 2 * 4096; i++) *local(kTarget + 4 * i) = 0x80402010;
  for (uint32_t i = 0; i < 2 * 4096; i++) *local(kDepth + 4 * i) = 0x77000000;
  basicState(128, 64);
  regs(22, 39, {128});  // two 64 x 64 tiles across
  regs(22, 113, {0});   // tiled
  regs(0, 0, {53});
  regs(7, 6, {2});
  regs(7, 10, {1 | 2 << 1});  // bound, two tiles across
  regs(7, 11, {kDepth >> 14});
  cmd_.insert(cmd_.end(), {0x24011404, 1, 64 << 16 | 127});  // (1, 0), 127 x 64
  regs(7, 0, {0xc2800 | 0x8000});                           // colour and depth
  regs(7, 5, {0xABCDEF});
  cmd_.insert(cmd_.end(), {0x24035924, 0x11223344, 0x11223344, 0x11223344, 0x11223344});
  cmd_.push_back(0xd4401001);
  run();
  uint32_t colours = 0, depths = 0;
  for (uint32_t i = 0; i < 2 * 4096; i++) {
    colours += *local(kTarget + 4 * i) == 0x11223344u;
    depths += *local(kDepth + 4 * i) == 0x77ABCDEFu;
  }
  EXPECT_EQ(colours, 8128u);
  EXPECT_EQ(depths, 8128u);
  EXPECT_EQ(*local(kTarget), 0x80402010u);                  // (0, 0)
  EXPECT_EQ(*local(kTarget + 16), 0x80402010u);             // (0, 1): y0
  EXPECT_EQ(*local(kTarget + 4), 0x11223344u);              // (1, 0): x0
  EXPECT_EQ(*local(kTarget + 16380), 0x11223344u);          // (63, 63)
  EXPECT_EQ(*local(kTarget + 16384), 0x11223344u);          // (64, 0): the second tile
  EXPECT_EQ(*local(kDepth), 0x77000000u);
  EXPECT_EQ(*local(kDepth + 16384 + 16380), 0x77ABCDEFu);   // (127, 63)
  const std::vector<AdapterDraw> log = draws();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].fragments, 8128u);
}

// A depth target over the colour target's own bytes: the clear writes
// pixel after pixel, colour then depth, so that the colour of (0, 1) at
// byte 64 lands after the depth of (4, 0) at the same byte (x2 of the tile).
TEST_F(Draw3d, AClearOfTargetsSharingBytesWritesPixelAfterPixel) {
  for (uint32_t i = 0; i < 4096; i++) *local(kTarget + 4 * i) = 0x80402010;
  basicState();
  regs(0, 0, {53});
  regs(7, 6, {2});
  regs(7, 10, {1 | 1 << 1});
  regs(7, 11, {kTarget >> 14});
  cmd_.insert(cmd_.end(), {0x24011404, 0, 2 << 16 | 8});  // (0, 0), 8 x 2
  regs(7, 0, {0xc2800 | 0x8000});
  regs(7, 5, {0xABCDEF});
  cmd_.insert(cmd_.end(), {0x24035924, 0x11223344, 0x11223344, 0x11223344, 0x11223344});
  cmd_.push_back(0xd4401001);
  run();
  EXPECT_EQ(pixel(0, 1), 0x11223344u) << std::hex << pixel(0, 1);  // depth of (4, 0), then colour of (0, 1)
  EXPECT_EQ(pixel(4, 0), 0x11ABCDEFu) << std::hex << pixel(4, 0);  // colour of (4, 0), then depth of (0, 1)
  EXPECT_EQ(pixel(0, 0), 0x11ABCDEFu);
  EXPECT_EQ(pixel(0, 2), 0x80402010u);
}

// A clear of a linear 16-bit target writes two bytes a pixel; one of no
// width writes nothing and counts no fragment.
TEST_F(Draw3d, AClearOfA16BitTargetAndAnEmptyClear) {
  struct Row {
    const char* name;
    uint32_t size;        // 5:2
    uint16_t inside;      // pixels (2, 1) and (4, 3)
    uint64_t fragments;
  };
  const Row rows[] = {
      {"4 x 3 at (2, 1)", 3 << 16 | 4, 0x3344, 12},
      {"no width", 3 << 16 | 0, 0x2010, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (uint32_t i = 0; i < 256; i++) *local(kTarget + 4 * i) = 0x80402010;
    adapterClearDrawLog(a_);
    basicState();
    regs(0, 0, {53});
    regs(22, 105, {0x3C01 | 82 << 1});  // 5-6-5
    cmd_.insert(cmd_.end(), {0x24011404, 1 << 16 | 2, r.size});
    regs(7, 0, {0xc2000 | 0x8000});
    cmd_.insert(cmd_.end(), {0x24035924, 0x11223344, 0x11223344, 0x11223344, 0x11223344});
    cmd_.push_back(0xd4401001);
    run();
    const auto at = [this](uint32_t x, uint32_t y) {
      return *reinterpret_cast<const uint16_t*>(adapterVideoMemory(a_) + kTarget + 64 * y + 2 * x);
    };
    EXPECT_EQ(at(2, 1), r.inside);
    EXPECT_EQ(at(4, 3), r.inside);
    for (uint16_t p : {at(0, 1), at(6, 1), at(2, 0), at(2, 4)}) EXPECT_EQ(p, 0x2010);
    const std::vector<AdapterDraw> log = draws();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fragments, r.fragments);
  }
}

TEST_F(Draw3d, ATexturedTriangleCopiesATextureAsTheBlitsDo) {
  // A 4 x 4 tiled RGBA8 source: texel (x, y) = 0xFF00yyxx + 0x10 at its
  // tiled address (x0, x1, y0, y1 above the two byte bits).
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++)
      *local(kSource + 4 * (x & 1) + 8 * (x >> 1) + 16 * (y & 1) + 32 * (y >> 1)) = 0xFF000010u + (y << 8) + x;
  // Pixel program: sample register 0 from the coordinates in register 0
  // through texture 0, sampler 0; end.
  put(kProgram, {0x00000200, 0x603F8000, 0, 0x003E0048});
  // A vertex program that only ends writes no register: the inputs pass on
  // as they are, the positions as window coordinates (the blits' program).
  put(kProgram + 0x800, {0, 0x003E0048});
  for (const uint32_t vertexProgram : {0u, kProgram + 0x800}) {
    SCOPED_TRACE(vertexProgram);
    clearTarget();
    basicState();
    regs(10, 82, {vertexProgram});
    regs(13, 14, {kProgram});
    regs(17, 20, {0x11C00170, 0x00040004, 0, 0});  // 2D, format 28, tiled, 4 x 4
    regs(17, 84, {0, 0, 0});                         // point sampling, repeat
    // The blit's one triangle over the target rectangle (2, 2)-(6, 6):
    // (l, t), (2r - l, t), (l, 2b - t), the scissor cutting it to the rectangle.
    blitRectangleState();
    vertices({{2, 2, 0, 0, 0, 0, 1}, {10, 2, 0, 2, 0, 0, 1}, {2, 10, 0, 0, 2, 0, 1}});
    cmd_.insert(cmd_.end(), {0x0900000D, 0, 3, 1});  // the default image's draw: a strip of three vertices
    run();
    for (uint32_t y = 0; y < 8; y++)
      for (uint32_t x = 0; x < 8; x++) {
        const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
        EXPECT_EQ(pixel(x, y), inside ? 0xFF000010u + ((y - 2) << 8) + (x - 2) : 0u) << x << "," << y;
      }
    EXPECT_EQ(draws().back().fragments, 16u);
  }
}

// The blit's copy, drawn twice over the rectangle (2, 2)-(6, 6): on the
// copy road (the fetched texel straight into the target), and with
// blending of factors one and zero, which runs the fetch and the pixel
// program as any program and then the blender. A 4 x
// 4 RGBA8 source, tiled or linear (texel (x, y) = 0xFF00yyxx + 0x10), into
// the linear target or a tiled one, a quarter of a texel per pixel's step
// from coordinate `from` at the rectangle's corner: the exact copy; from
// 0.5 the columns and rows 2, 3, then 0, 1 under repeat (past the level's
// edge) and 2, 3, 3, 3 under mode 5 (1.125 clamps to the edge); from -0.25
// the first column and row outside the level, texel 3 under repeat and 0
// under mode 5; and level 1 of a three-level view, two pixels a texel.
// Both draws give every pixel the same value, the literal ones below among
// them.
TEST_F(Draw3d, TheCopyRoadsRowsOfPointSamplesGiveTheLongRoadsPixels) {
  constexpr uint32_t kSource = 0x5C0000;
  struct Pixel {
    uint32_t x, y, rgba;
  };
  struct Row {
    const char* name;
    bool linearSource, tiledTarget;
    uint32_t sampler0;  // 17:84: wrap modes in bits 11-13 (u) and 14-16 (v)
    float from;
    Pixel pixels[3];
    // Three levels (17:22 bits 26-29 = 2), the bias 1.0 (17:85 = 64) and
    // nearest levels up to 2: level 1's 2 x 2 texels 0xFF00yyxx + 0x80,
    // packed in the tail's rows 4 and 5.
    bool levelOne = false;
  };
  const uint32_t clamp = 5u << 11 | 5u << 14;
  const Row rows[] = {
      {"tiled source, exact", false, false, 0, 0, {{2, 2, 0xFF000010}, {5, 3, 0xFF000113}, {3, 5, 0xFF000311}}},
      {"linear source, exact", true, false, 0, 0, {{2, 2, 0xFF000010}, {5, 3, 0xFF000113}, {3, 5, 0xFF000311}}},
      {"tiled target, exact", false, true, 0, 0, {{2, 2, 0xFF000010}, {5, 3, 0xFF000113}, {3, 5, 0xFF000311}}},
      {"repeat past the far edges", false, false, 0, 0.5f, {{2, 2, 0xFF000212}, {4, 2, 0xFF000210}, {5, 5, 0xFF000111}}},
      {"mode 5 past the far edges", true, true, clamp, 0.5f, {{5, 5, 0xFF000313}, {4, 2, 0xFF000213}, {2, 3, 0xFF000312}}},
      {"repeat before the near edges", true, false, 0, -0.25f, {{2, 2, 0xFF000313}, {3, 2, 0xFF000310}, {5, 4, 0xFF000112}}},
      {"mode 5 before the near edges", false, true, clamp, -0.25f, {{2, 2, 0xFF000010}, {3, 3, 0xFF000010}, {5, 4, 0xFF000112}}},
      {"level 1 of the tail", false, false, 1u << 9, 0, {{2, 2, 0xFF000080}, {5, 5, 0xFF000181}, {4, 3, 0xFF000081}}, true},
  };
  // The blits' words: a program that only ends after the per-input fetch
  // of texture 0 at pixel input 0's x and y into register 0.
  put(kProgram, {0, 0x003E0048});
  // The target's pixel (x, y) below 8, 8: linear with a 64-byte pitch, or
  // in the 32-bit tile's order (x0, x1, y0, y1, x2, y2 above the byte bits).
  const auto at = [](bool tiled, uint32_t x, uint32_t y) {
    return tiled ? 4 * ((x & 1) | (x >> 1 & 1) << 1 | (y & 1) << 2 | (y >> 1 & 1) << 3 | (x >> 2 & 1) << 4 | (y >> 2 & 1) << 5)
                 : 64 * y + 4 * x;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(local(kSource), 0, 1024);
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 4; x++)
        *local(kSource + (r.linearSource ? 64 * y + 4 * x : 4 * (x & 1) + 8 * (x >> 1) + 16 * (y & 1) + 32 * (y >> 1))) =
            0xFF000010u + (y << 8) + x;
    for (uint32_t y = 0; r.levelOne && y < 2; y++)
      for (uint32_t x = 0; x < 2; x++)
        *local(kSource + 4 * (x & 1) + 8 * (x >> 1) + 16 * ((y + 4) & 1) + 32 * ((y + 4) >> 1 & 1) + 128 * ((y + 4) >> 2 & 1)) =
            0xFF000080u + (y << 8) + x;
    uint32_t drawn[2][8][8] = {};
    for (uint32_t road = 0; road < 2; road++) {
      std::memset(local(kTarget), 0, 16384);
      basicState();
      if (r.tiledTarget) regs(22, 113, {0});
      regs(22, 41, {0x3C00});
      if (road == 1) {
        regs(22, 105, {0x3C01 | 28 << 1 | 1 << 16});
        regs(22, 2, {1 | 1 << 13});  // one and zero, added, for colour and alpha
      }
      regs(10, 82, {0});
      regs(13, 14, {kProgram});
      // 2D, format 28, 4 x 4; a linear view's pitch 64 bytes.
      regs(17, 20, {r.linearSource ? 0x91C00170u : 0x11C00170u, 0x00040004, r.levelOne ? 2u << 26 : 0u,
                    r.linearSource ? 1u : 0u});
      regs(17, 84, {r.sampler0, r.levelOne ? 64u : 0u, r.levelOne ? 2u << 16 : 0u});
      regs(17, 18, {0x1000});
      regs(17, 2, {0x20004000});
      regs(9, 1, {0x1249 | 1 << 12});
      blitRectangleState();
      const float f = r.from;
      vertices({{2, 2, 0, f, f, 0, 1}, {10, 2, 0, f + 2, f, 0, 1}, {2, 10, 0, f, f + 2, 0, 1}});
      cmd_.insert(cmd_.end(), {0x0900000D, 0, 3, 1});
      run();
      EXPECT_EQ(draws().back().fragments, 16u) << road;
      for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++) drawn[road][y][x] = *local(kTarget + at(r.tiledTarget, x, y));
    }
    for (uint32_t y = 0; y < 8; y++)
      for (uint32_t x = 0; x < 8; x++) {
        EXPECT_EQ(drawn[0][y][x], drawn[1][y][x]) << x << "," << y;
        if (x < 2 || x >= 6 || y < 2 || y >= 6) EXPECT_EQ(drawn[0][y][x], 0u) << x << "," << y;
      }
    for (const Pixel& p : r.pixels) EXPECT_EQ(drawn[0][p.y][p.x], p.rgba) << std::hex << p.x << "," << p.y;
  }
}

// A vertex program's sample of texture 0 reads view 0 of the announced
// block (16 bytes a view), with sampler 0 of 14:0: the colour input
// (0.375, 0.625) as the coordinate takes texel (1, 2) of the 4 x 4 texture
// into the colour. The block is announced by the range packet 0x56002848
// right after the flush of engine group 22 (five dwords, or the one-dword
// class-14 flush), the first such announcement after a draw; a second one
// before the draw is the geometry stage's block, and the paging flush's own
// 0x56002848 or a range packet without the flush announces nothing. A block
// of zeros holds no view the texture unit reads: the draw stops. The steps
// run in order on one engine, which keeps its block between them; a
// context's image keeps the block that context announced, and its load
// brings it back.
TEST_F(Draw3d, AVertexProgramSamplesTheViewsOfTheAnnouncedBlock) {
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  constexpr uint32_t kViews = 0x5E0000, kZeros = 0x5E0100;
  constexpr uint32_t kImageA = 0x600000, kImageB = 0x620000;  // two contexts' images
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++)
      *local(kSource + 4 * (x & 1) + 8 * (x >> 1) + 16 * (y & 1) + 32 * (y >> 1)) = 0xFF000010u + (y << 8) + x;
  put(kViews, {0x11C00170, 0x00040004, 0, 0});  // 2D, format 28, tiled, 4 x 4
  put(kZeros, {0, 0, 0, 0});
  // Sample texture 0 at register 1 (the colour) into register 1; end.
  put(kProgram, {0x00000204, 0x603F8200, 0, 0x003E0048});
  const std::vector<V> t = {{0, 0, 0, 0.375f, 0.625f, 0, 1}, {6, 0, 0, 0.375f, 0.625f, 0, 1},
                            {0, 6, 0, 0.375f, 0.625f, 0, 1}};
  const std::vector<uint32_t> flush = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  const auto announce = [&](uint32_t block) {
    std::vector<uint32_t> w = flush;
    w.insert(w.end(), {0x56002848, block, 0xFFFFFF00});
    return w;
  };
  const auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> w;
    for (const std::vector<uint32_t>& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  };
  // The kernel's paging flush before a transfer to kZeros of 256 bytes
  // (range mask 0xFFFFFC00), 38 dwords.
  std::vector<uint32_t> paging = {0x54002806, 0x5400280A, 0x54003406, 0x55000008, 1, 0x55360004, 1, 0x18040000};
  for (uint32_t h : {0x56002804u, 0x56003404u, 0x56002820u}) paging.insert(paging.end(), {h, kZeros, 0xFFFFFC00});
  paging.push_back(0x54005C01);
  for (uint32_t h : {0x56002818u, 0x56003418u, 0x56002808u, 0x56003408u, 0x56002848u, 0x56003448u})
    paging.insert(paging.end(), {h, kZeros, 0xFFFFFC00});
  paging.insert(paging.end(), {0x55004802, kZeros});
  ASSERT_EQ(paging.size(), 38u);
  struct Step {
    const char* name;
    std::vector<uint32_t> before;  // the words before the draw
    uint32_t at0;
    bool stops;
  };
  const Step steps[] = {
      {"nothing announced yet: no views", {}, 0u, true},
      {"a range packet without the flush announces nothing", {0x56002848, kViews, 0xFFFFFF00}, 0u, true},
      {"the block announced after the flush", announce(kViews), 0xFF000211u, false},
      {"the geometry stage's block after the vertex stage's", join({announce(kViews), announce(kZeros)}), 0xFF000211u,
       false},
      {"the paging flush between draws", paging, 0xFF000211u, false},
      {"the next draw's announcement, after the class-14 flush", {0x44030007, 0x56002848, kZeros, 0xFFFFFF00}, 0u,
       true},
      {"announced again", announce(kViews), 0xFF000211u, false},
      {"another context's image loaded, its own block announced",
       join({{0x28008000, kImageA, 0x25000003, kImageB, 0}, announce(kZeros)}), 0u, true},
      {"the first context's image again: its block, though not announced again",
       {0x28008000, kImageB, 0x25000003, kImageA, 0}, 0xFF000211u, false},
      {"the other context's image again: its block", {0x28008000, kImageA, 0x25000003, kImageB, 0}, 0u, true},
  };
  for (const Step& r : steps) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(10, 82, {kProgram});
    regs(10, 128, {kConstants});
    regs(14, 0, {0, 0, 0});  // point sampling, repeat
    clipSpace_ = true;
    regs(13, 14, {0});
    cmd_.insert(cmd_.end(), r.before.begin(), r.before.end());
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(pixel(0, 0), r.at0) << std::hex << pixel(0, 0);
    EXPECT_EQ(draws().back().stop.empty(), !r.stops) << draws().back().stop;
  }
}

// The blits' own input fetch: 17:18 = 0x1000 (one fetch), 17:2 = 0x20004000
// (texture and sampler 0, the plain sample, into register 0) and 9:1 =
// 0x1249 (a new slot whose positions 0, 1, 2 give x, y, z) sample the
// texture at the interpolated coordinate of pixel input 0 before the
// program runs, so a program that only ends copies the texture; a program
// reading register 0 finds the texel there; a second fetch that shares the
// coordinate (bit 31) samples it before the first texel replaces it. A
// fetch at a register no slot fills, or a projected one, stops the draw. A
// program that samples register 0 itself runs after the fetch too: it
// samples at the texel (red 0x10-0x13 / 255, green 0-3 / 255), which is
// texel (0, 0) of the 4 x 4 texture in every pixel. Under the linkage the
// coordinate's positions are those of the slot group pixel input 0's
// attribute word reads, whichever of its selectors name them.
TEST_F(Draw3d, AnInterpolatedInputFetchPutsTheTexelInItsRegister) {
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++)
      *local(kSource + 4 * (x & 1) + 8 * (x >> 1) + 16 * (y & 1) + 32 * (y >> 1)) = 0xFF000010u + (y << 8) + x;
  put(kProgram, {0, 0x003E0048});
  // Register 1 (the second texture's fetch) into the colour: four moves.
  uint32_t at = kProgram + 0x400;
  for (uint32_t c = 0; c < 4; c++) put(at, {0x200u | (4 + c), 0x00270015u | c << 7}), at += 8;
  put(at, {0, 0x003E0048});
  // A program that samples register 0 itself.
  put(kProgram + 0x800, {0x00000200, 0x603F8000, 0, 0x003E0048});
  struct Row {
    const char* name;
    uint32_t program;
    std::vector<uint32_t> fetchWords;  // 17:2 on
    uint32_t count;                    // 17:18
    uint32_t coordinate;               // 9:1
    bool swapped;                      // the coordinate takes x and y from positions 1 and 0
    const char* stop;
    bool firstTexel = false;           // every pixel inside is texel (0, 0)
    uint32_t attribute = 0;            // 8:1 under the linkage (slot 1: output 1), 0 for the fixed rule
  } rows[] = {
      {"the blits' words", kProgram, {0x20004000}, 0x1000, 0x1249, false, nullptr},
      {"the count beside other bits", kProgram, {0x20004000}, 0x1000 | 0x30, 0x1249, false, nullptr},
      {"a second fetch sharing the coordinate into register 1", kProgram + 0x400,
       {0x20004000, 0x80000000u | 1 << 17 | 1 << 24}, 0x2000, 0x1249, false, nullptr},
      {"x and y from positions 1 and 0", kProgram, {0x20004000}, 0x1000, 0x1 | 1 << 1 | 2 << 5, true, nullptr},
      {"a program sampling register 0 samples at the fetched texel", kProgram + 0x800, {0x20004000}, 0x1000, 0x1249,
       false, nullptr, true},
      // A 2D blit's slot carries s and t (selectors 0 and 1), z and w are
      // the constants 0 and 1: position 2 of the coordinate is no
      // component's, so z reads the component as loaded.
      {"linked, the slot carrying s and t", kProgram, {0x20004000}, 0x1000, 0x1249, false, nullptr, false, 0x1AC20},
      // The selectors put position 1 in x and 0 in y; the fetch still takes
      // position 0 (s) as its x.
      {"linked, the selectors placing t in x and s in y", kProgram, {0x20004000}, 0x1000, 0x1249, false, nullptr,
       false, 0x1AC04},
      // The attribute word a draw whose program reads no input leaves
      // (every selector 0, the end bit), under which a 3D blit runs: its
      // register holds s four times, yet the coordinate still reads
      // positions 0 and 1 of the slot, s and t.
      {"linked, the word a program without inputs left: every selector 0", kProgram, {0x20004000}, 0x1000, 0x1249,
       false, nullptr, false, 0x8000},
      {"the same with x and y from positions 1 and 0", kProgram, {0x20004000}, 0x1000, 0x1 | 1 << 1 | 2 << 5, true,
       nullptr, false, 0x8000},
      {"projected", kProgram, {0x30004000}, 0x1000, 0x1249, false, "projected input fetch 0 not modelled"},
      {"at an input no slot fills", kProgram, {0x20004000 | 3 << 17}, 0x1000, 0x1249, false,
       "input fetch 0 at pixel input 3, which no slot fills"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(10, 82, {0});
    regs(13, 14, {r.program});
    regs(17, 20, {0x11C00170, 0x00040004, 0, 0});  // 2D, format 28, tiled, 4 x 4
    regs(17, 24, {0x11C00170, 0x00040004, 0, 0});  // the same as texture 1
    regs(17, 84, {0, 0, 0});
    regs(17, 88, {0, 0, 0});
    regs(17, 18, {r.count});
    for (uint32_t k = 0; k < r.fetchWords.size(); k++) regs(17, 2 + k, {r.fetchWords[k]});
    regs(9, 1, {r.coordinate | 1 << 12});
    if (r.attribute) linkOneSlot(r.attribute);
    blitRectangleState();
    vertices({{2, 2, 0, 0, 0, 0, 1}, {10, 2, 0, 2, 0, 0, 1}, {2, 10, 0, 0, 2, 0, 1}});
    cmd_.insert(cmd_.end(), {0x0900000D, 0, 3, 1});
    run();
    if (r.stop) {
      EXPECT_EQ(draws().back().stop, r.stop);
      EXPECT_EQ(pixel(2, 2), 0u);
      continue;
    }
    EXPECT_EQ(draws().back().stop, "");
    for (uint32_t y = 0; y < 8; y++)
      for (uint32_t x = 0; x < 8; x++) {
        const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
        const uint32_t u = r.swapped ? y - 2 : x - 2, v = r.swapped ? x - 2 : y - 2;
        const uint32_t texel = r.firstTexel ? 0xFF000010u : 0xFF000010u + (v << 8) + u;
        EXPECT_EQ(pixel(x, y), inside ? texel : 0u) << x << "," << y;
      }
    EXPECT_EQ(draws().back().fragments, 16u);
  }
}

// The per-input fetches (17:18 bits 12-16 of them) sample texture and
// sampler 17:2 + k bits 24-27 into pixel register bits 17-23 before the
// program runs: on a line with 3:160 bit 28 at the pixels from its first
// vertex times 3:164 (carried along a strip, started again by each line of
// a list), on a point with 3:161 bit 1 at the point coordinate (t from the
// bottom, from the top with 4:9 set). Texture 15 is a 4 x 4 RGBA8 texture,
// texel (x, y) = 0xFF000010 + 0x100 y + x; the pixel program copies
// register 1, where the fetch puts it, into the colour.
TEST_F(Draw3d, InputFetchesSampleAtTheLineDistanceOrThePointCoordinate) {
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++)
      *local(kSource + 4 * (x & 1) + 8 * (x >> 1) + 16 * (y & 1) + 32 * (y >> 1)) = 0xFF000010u + (y << 8) + x;
  auto mov = [](uint32_t d, uint32_t src) { return std::vector<uint32_t>{0x200 | src, 0x00270015u | d << 7}; };
  uint32_t at = kProgram;
  for (uint32_t c = 0; c < 4; c++)
    for (uint32_t w : mov(c, 4 + c)) put(at, {w}), at += 4;
  put(at, {0, 0x003E0048});
  struct Row {
    const char* name;
    uint32_t primitive;
    std::vector<V> vertices;
    uint32_t raster;   // 3:160 bit 28, 3:161 bit 1
    uint32_t origin;   // 4:9
    const char* stop;
    std::vector<uint32_t> texels;  // row 0 (lines, x 0-7) or rows 2-5, x 2-5 (the point): 0x100 y + x
  };
  const V a = {0, 0.5f, 0, kW, kW, kW, kW}, mid = {4, 0.5f, 0, kW, kW, kW, kW}, b = {8, 0.5f, 0, kW, kW, kW, kW};
  const V point = {4, 4, 0, kW, kW, kW, kW};
  const std::vector<uint32_t> halves = {0, 0, 1, 1, 2, 2, 3, 3};
  const Row rows[] = {
      {"one line", 2, {a, b}, 1, 0, "", halves},
      {"the line the other way", 2, {b, a}, 1, 0, "", {3, 3, 2, 2, 1, 1, 0, 0}},
      // From the centre of pixel 7 leftwards: pixel 7 is at distance 0.
      {"a line drawn left from a centre", 2, {{7.5f, 0.5f, 0, kW, kW, kW, kW}, {-0.5f, 0.5f, 0, kW, kW, kW, kW}}, 1, 0, "",
       {3, 3, 2, 2, 1, 1, 0, 0}},
      {"a strip carries the count", 15, {a, mid, b}, 1, 0, "", halves},
      {"two lines of a list start again", 2, {a, mid, mid, b}, 1, 0, "", {0, 0, 1, 1, 0, 0, 1, 1}},
      {"a point, t from the bottom", 1, {point}, 2, 0, "",
       {0x000, 0x001, 0x002, 0x003, 0x100, 0x101, 0x102, 0x103, 0x200, 0x201, 0x202, 0x203, 0x300, 0x301, 0x302,
        0x303}},
      {"a point, t from the top", 1, {point}, 2, 0xFFFFFFFF, "",
       {0x300, 0x301, 0x302, 0x303, 0x200, 0x201, 0x202, 0x203, 0x100, 0x101, 0x102, 0x103, 0x000, 0x001, 0x002,
        0x003}},
      {"a line without the stipple", 2, {a, b}, 0, 0, "input fetch 0 without a line distance or a point coordinate", {}},
      {"a triangle", 4, {a, b, point}, 3, 0, "input fetch 0 without a line distance or a point coordinate", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(13, 14, {kProgram});
    regs(17, 80, {0x11C00170, 0x00040004, 0, 0});  // slot 15: 2D, format 28, tiled, 4 x 4
    regs(17, 144, {0, 0, 0});                        // point sampling, repeat
    regs(17, 18, {1u << 12});
    regs(17, 2, {15u << 24 | 1u << 17});
    regs(3, 160, {(r.raster & 1) << 28});
    regs(3, 161, {0x120 | (r.raster & 2)});
    regs(3, 164, {bits(1.0f / 8)});
    regs(3, 167, {bits(4.0f), bits(4.0f)});
    regs(4, 9, {r.origin});
    vertices(r.vertices);
    drawList(r.primitive, static_cast<uint32_t>(r.vertices.size()));
    run();
    EXPECT_EQ(draws().back().stop, r.stop);
    for (uint32_t i = 0; i < r.texels.size(); i++) {
      const uint32_t x = r.primitive == 1 ? 2 + i % 4 : i, y = r.primitive == 1 ? 2 + i / 4 : 0;
      EXPECT_EQ(pixel(x, y), 0xFF000010u + r.texels[i]) << x << ", " << y;
    }
  }
}

// A fetch of another sampler than 15 whose coordinate word names no slot
// is left to the program: the stippled line draws all its eight pixels and
// nothing stops. One whose coordinate word names a slot (9:1 bits 0-8 not
// clear; the second fetch, without bit 31, reads 9:2) samples at the
// interpolated register it names: here register 1 or 2, which no slot fills
// (the line carries only its colour), so the draw stops.
TEST_F(Draw3d, FetchesOfOtherSamplersWithoutASlotAreLeftToTheProgram) {
  put(kProgram, {0, 0x003E0048});
  struct Row {
    const char* name;
    uint32_t count, fetch0, fetch1, coordinate1, coordinate2;
    const char* stop;
  };
  const Row rows[] = {
      {"a new slot", 1, 15u << 24 | 1u << 17, 0, 0x1, 0, "input fetch 0 at pixel input 1, which no slot fills"},
      {"a slot's positions", 1, 15u << 24 | 1u << 17, 0, 0x1000 | 0x6, 0,
       "input fetch 0 at pixel input 1, which no slot fills"},
      {"sampler 14", 1, 14u << 24 | 1u << 17, 0, 0, 0, ""},
      {"the second's own coordinate", 2, 14u << 24 | 1u << 17, 15u << 24 | 2u << 17, 0, 0x9,
       "input fetch 1 at pixel input 2, which no slot fills"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(13, 14, {kProgram});
    regs(17, 18, {r.count << 12});
    regs(17, 2, {r.fetch0, r.fetch1});
    regs(9, 1, {r.coordinate1, r.coordinate2});
    regs(3, 160, {1u << 28});
    regs(3, 164, {bits(1.0f / 8)});
    vertices({{0, 0.5f, 0, kW, kW, kW, kW}, {8, 0.5f, 0, kW, kW, kW, kW}});
    drawList(2, 2);
    run();
    EXPECT_EQ(draws().back().stop, r.stop);
    EXPECT_EQ(draws().back().fragments, *r.stop ? 0u : 8u);
  }
}

// Plain samples take their level of detail from the pixel's 2x2 quad: the
// coordinates' differences to the horizontal and vertical neighbour, in
// texels of the first level, give lambda = log2 of the longer one.
TEST_F(Draw3d, PlainSamplesTakeTheLevelTheirQuadsDerivativesSelect) {
  // A 4 x 4 tiled RGBA8 texture of three levels in the mip tail of one tile:
  // level 0 (rows 0-3) 0xFF000010, level 1 (in-tile bytes 128-148)
  // 0xFF000040, level 2 (byte 160) 0xFF000080.
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t o = 0; o < 64; o += 4) *local(kSource + o) = 0xFF000010u;
  for (uint32_t o : {128u, 132u, 144u, 148u}) *local(kSource + o) = 0xFF000040u;
  *local(kSource + 160) = 0xFF000080u;
  put(kProgram, {0x00000200, 0x603F8000, 0, 0x003E0048});  // sample texture 0 at register 0; end
  struct Case {
    const char* name;
    float texels;      // texels of the first level a pixel
    uint32_t sampler0; // mip filter bits 9-10, minification filter bits 6-7
    uint32_t sampler2; // first level bits 6-9, last level bits 16-19
    uint32_t expect;
  } cases[] = {
      {"one texel a pixel: level 0", 1.0f, 1u << 9, 2u << 16, 0xFF000010u},
      {"magnified: level 0", 0.5f, 1u << 9, 2u << 16, 0xFF000010u},
      {"two texels a pixel: level 1", 2.0f, 1u << 9, 2u << 16, 0xFF000040u},
      {"four texels a pixel: level 2", 4.0f, 1u << 9, 2u << 16, 0xFF000080u},
      {"past the last level: level 2", 8.0f, 1u << 9, 2u << 16, 0xFF000080u},
      {"the sampler's first level bounds it", 1.0f, 1u << 9, 1u << 6 | 2u << 16, 0xFF000040u},
      {"the sampler's last level bounds it", 4.0f, 1u << 9, 1u << 16, 0xFF000040u},
      {"no mip filter: the first level", 4.0f, 0, 2u << 16, 0xFF000010u},
      {"linear between levels 1 and 2 at lambda 1.5", 2.828427f, 2u << 9 | 1u << 6, 2u << 16, 0xFF000060u},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sampledTextureState(k.sampler0, k.sampler2);
    // One triangle over the rectangle (2, 2)-(6, 6), the scissor cutting
    // it there (as the blits draw).
    blitRectangleState();
    const float s = 2 * k.texels;  // at 8 pixels from the first vertex, the texture 4 texels wide
    vertices({{2, 2, 0, 0, 0, 0, 1}, {10, 2, 0, s, 0, 0, 1}, {2, 10, 0, 0, s, 0, 1}});

    cmd_.insert(cmd_.end(), {0x0900000D, 0, 3, 1});
    run();
    for (uint32_t y = 0; y < 8; y++)
      for (uint32_t x = 0; x < 8; x++) {
        const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
        EXPECT_EQ(pixel(x, y), inside ? k.expect : 0u) << x << "," << y;
      }
    // The helpers (outside the scissor at the rectangle's edges too) write
    // nothing: 16 fragments, one a pixel.
    EXPECT_EQ(draws().back().fragments, 16u);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// Without a mip filter the quad's level of detail still chooses between
// the minifying (bits 6-7) and the magnifying filter (bits 4-5) where they
// differ: a linear minification blends the texels it falls between.
TEST_F(Draw3d, TheLevelOfDetailChoosesTheMinifyingOrMagnifyingFilterWithoutMipmaps) {
  // A 4 x 4 tiled RGBA8 texture, its columns 0xFF000010, 0xFF000090,
  // 0xFF000010, 0xFF000090.
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t o = 0; o < 64; o += 4) *local(kSource + o) = (o / 4) % 2 ? 0xFF000090u : 0xFF000010u;
  put(kProgram, {0x00000200, 0x603F8000, 0, 0x003E0048});  // sample texture 0 at register 0; end
  struct Case {
    const char* name;
    float texels;       // texels a pixel
    uint32_t sampler0;  // magnification filter bits 4-5, minification filter bits 6-7
    uint32_t expect[4]; // columns 2-5 of the rectangle
  } cases[] = {
      {"minified, linear: halfway between two columns", 2.0f, 1u << 6,
       {0xFF000050u, 0xFF000050u, 0xFF000050u, 0xFF000050u}},
      {"minified, nearest under a linear magnification", 2.0f, 1u << 4,
       {0xFF000090u, 0xFF000090u, 0xFF000090u, 0xFF000090u}},
      {"magnified, nearest under a linear minification", 0.5f, 1u << 6,
       {0xFF000010u, 0xFF000010u, 0xFF000090u, 0xFF000090u}},
      {"minified, linear both ways", 2.0f, 1u << 6 | 1u << 4,
       {0xFF000050u, 0xFF000050u, 0xFF000050u, 0xFF000050u}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sampledTextureState(k.sampler0, 2u << 16);
    blitRectangleState();
    const float s = 2 * k.texels;
    vertices({{2, 2, 0, 0, 0, 0, 1}, {10, 2, 0, s, 0, 0, 1}, {2, 10, 0, 0, s, 0, 1}});
    cmd_.insert(cmd_.end(), {0x0900000D, 0, 3, 1});
    run();
    for (uint32_t y = 2; y < 6; y++)
      for (uint32_t x = 2; x < 6; x++) EXPECT_EQ(pixel(x, y), k.expect[x - 2]) << x << "," << y;
    EXPECT_EQ(draws().back().fragments, 16u);
    EXPECT_EQ(draws().back().stop, "");
  }
}

// The stream-output map has one word per linkage slot; the slot's output
// register is the one byte s of the linkage's register list (10:74) names.
TEST_F(Draw3d, StreamOutputWritesTheVertexOutputsTheMapNames) {
  struct Row {
    const char* name;
    uint32_t control;  // 11:0
    uint32_t list;     // 10:74: the registers of slots 0-3
    bool drawn;
    uint32_t expect0[8], expect1[4];
  };
  // Vertex 0's position (-1, -1, 0, 1), colour (0.25, 0.5, 0.75, 1); vertex
  // 1's position (0, -1, 0, 1), colour (1, 0, 0, 0.5).
  const uint32_t m1 = bits(-1.0f), one = bits(1.0f);
  const Row rows[] = {
      {"with the rasteriser: slot 0 the position, slot 1 the colour", 0x86000000, 0x0100, true,
       {m1, m1, 0, one, 0, m1, 0, one}, {bits(0.25f), one, one, bits(0.5f)}},
      {"with the rasteriser off", 0x06000000, 0x0100, false,
       {m1, m1, 0, one, 0, m1, 0, one}, {bits(0.25f), one, one, bits(0.5f)}},
      {"slot 0 carries the colour, slot 1 the position", 0x86000000, 0x0001, true,
       {bits(0.25f), bits(0.5f), bits(0.75f), one, one, 0, 0, bits(0.5f)}, {m1, one, 0, one}},
  };
  uint32_t kOut0 = 0x5E0000, kOut1 = 0x5F0000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row's buffers elsewhere: a new base starts a buffer from its base.
    kOut0 += 0x1000;
    kOut1 += 0x1000;
    clearTarget();
    std::memset(local(kOut0), 0xEE, 0x200);
    std::memset(local(kOut1), 0xEE, 0x200);
    basicState();
    passThroughProgram(2);  // the outputs are the clip-space position and the colour
    // Slot 0 x, y, z, w into buffer 0; slot 1 x and w into buffer 1.
    regs(11, 14, {0x83828180, 0x85000084});
    regs(10, 74, {r.list});
    regs(11, 0, {r.control});
    regs(11, 1, {kOut0, kOut1});
    regs(11, 5, {kOut0 + 0x100, kOut1 + 16});  // room for two vertices in buffer 1
    vertices({{0, 0, 0.5f, 0.25f, 0.5f, 0.75f, 1.0f}, {8, 0, 0.5f, kW, 0, 0, 0.5f}, {0, 8, 0.5f, 0, 0, 0, 0}});
    drawList(4, 3);
    cmd_.insert(cmd_.end(), {0x4D012D44, kSlot, 0x4D012D48, kSlot + 4});  // the write positions of buffers 0, 1
    run();
    // Two vertices fit: the third would overrun buffer 1.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(*local(kOut0 + 4 * i), r.expect0[i]) << i;
    EXPECT_EQ(*local(kOut0 + 32), 0xEEEEEEEEu);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(*local(kOut1 + 4 * i), r.expect1[i]) << i;
    EXPECT_EQ(*local(kSlot), kOut0 + 32);
    EXPECT_EQ(*local(kSlot + 4), kOut1 + 16);
    EXPECT_EQ(pixel(0, 0) != 0, r.drawn);
    const std::vector<AdapterStreamOutWrite> w = adapterStreamOutWrites(a_);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().vertices, 2u);
  }
}

// Integer element formats fetch their components as integers widened to
// 32 bits, zero-extended when unsigned and sign-extended when signed, and
// fill the components they lack with 0, 0, 0 and the integer 1; a float
// format beside them fills w with 1.0. A pass-through program of three
// registers (its add on the last component leaves register 1 alone) sends
// input register 1, element 1 at offset 16 of the 32-byte vertex, to
// stream-output buffer 1.
TEST_F(Draw3d, IntegerElementsFetchTheirComponentsAsIntegers) {
  struct Row {
    uint32_t code;
    uint8_t raw[16];
    uint32_t words[4];
  };
  const Row rows[] = {
      {4, {0xFD, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0, 0, 0}, {0xFFFFFFFD, 7, 0x80000000, 255}},
      {43, {0xFD, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}, {0xFFFFFFFD, 0, 0, 1}},
      {17, {0x00, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 9, 0, 0, 0}, {0xFFFFFF00, 5, 0, 1}},
      {7, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 99, 0, 0, 0}, {1, 2, 3, 1}},
      {14, {0xFE, 0xFF, 0x2C, 0x01, 0x00, 0x80, 0xFF, 0x7F}, {0xFFFFFFFE, 300, 0xFFFF8000, 0x7FFF}},
      {12, {0xFE, 0xFF, 0x2C, 0x01, 0x00, 0x80, 0xFF, 0x7F}, {0xFFFE, 300, 0x8000, 0x7FFF}},
      {38, {0xFF, 0xFF, 2, 0, 5, 0}, {0xFFFFFFFF, 2, 0, 1}},
      {57, {0xFE, 0xFF, 5, 0}, {0xFFFE, 0, 0, 1}},
      {30, {200, 1, 0x80, 255}, {200, 1, 128, 255}},
      {32, {0x80, 0x7F, 0xFF, 1}, {0xFFFFFF80, 0x7F, 0xFFFFFFFF, 1}},
      {52, {0xFE, 3, 9, 9}, {0xFFFFFFFE, 3, 0, 1}},
      {62, {0xFE, 9, 9, 9}, {0xFE, 0, 0, 1}},
      {41, {0, 0, 0, 0x3F, 9, 9, 9, 9}, {0x3F000000, 0, 0, 0x3F800000}},
  };
  uint32_t out = 0x5E0000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    out += 0x1000;
    clearTarget();
    std::memset(local(out), 0xEE, 0x100);
    basicState();
    passThroughProgram(3);
    // Element 0 the position (format 2), element 1 the row's format, both
    // in stream 0; registers 0, 1, 2 read elements 0, 1, 0.
    regs(23, 8, {0x0802u | (0x0800u | r.code) << 16});
    regs(23, 5, {2 << 16});
    regs(23, 120, {0x000100});
    regs(11, 14, {0, 0x84848484});
    regs(10, 74, {0x0100});
    regs(11, 0, {0x86000000});
    regs(11, 1, {out, out + 0x80});
    regs(11, 5, {out + 0x80, out + 0x100});
    vertices({{4, 4, 0.5f, 0, 0, 0, 0}});
    std::memcpy(local(kData + 16), r.raw, 16);
    drawList(1, 1);
    cmd_.insert(cmd_.end(), {0x4D012D44, kSlot, 0x4D012D48, kSlot + 4});
    run();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(*local(out + 0x80 + 4 * i), r.words[i]) << i;
    EXPECT_EQ(*local(out + 0x90), 0xEEEEEEEEu);
  }
}

TEST_F(Draw3d, PolygonModesAndTheAlphaTest) {
  struct Row {
    const char* name;
    uint32_t raster, modes, alpha;  // 3:161, 3:165, 22:1
    float a;                        // the vertices' alpha
    const char* expect;
  };
  const Row rows[] = {
      {"fill", 0x120, 0, 0, 1, "######..\n#####...\n####....\n###.....\n##......\n#.......\n"},
      // Each edge takes its first vertex and leaves out its last, so the
      // right corner is drawn by the diagonal that starts there.
      {"line mode draws the edges", 0x320, 0, 0, 1, "#######.\n#....#..\n#...#...\n#..#....\n#.#.....\n##......\n"},
      {"point mode draws the vertices", 0x80000120, 0, 0, 1, "#.....#.\n........\n........\n........\n........\n........\n"},
      {"two-sided: points for the back face", 0x120, 1 | 2 << 3, 0, 1, "#.....#.\n#.......\n........\n........\n........\n........\n"},
      {"alpha greater than 0.5 passes 0.75", 0x120, 0, 1 << 6 | 4 << 7 | 128 << 13, 0.75f,
       "######..\n#####...\n####....\n###.....\n##......\n#.......\n"},
      {"alpha greater than 0.5 fails 0.25", 0x120, 0, 1 << 6 | 4 << 7 | 128 << 13, 0.25f,
       "........\n........\n........\n........\n........\n........\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(3, 161, {r.raster});
    regs(3, 165, {r.modes});
    regs(22, 1, {r.alpha});
    std::vector<V> t = {{0.5f, 0.5f, 0, kW, kW, kW, r.a}, {6.5f, 0.5f, 0, kW, kW, kW, r.a}, {0.5f, 6.5f, 0, kW, kW, kW, r.a}};
    if (r.modes) t = {{0.5f, 0.5f, 0, kW, kW, kW, 1}, {0.5f, 1.5f, 0, kW, kW, kW, 1}, {6.5f, 0.5f, 0, kW, kW, kW, 1}};
    vertices(t);
    drawList(4, 3);
    run();
    EXPECT_EQ(coverage(6, 8), r.expect);
  }
}

// Draw-list header bit 21: on an inline list the top bit of an entry hides
// the side that starts at that position in line mode (the triangle of
// PolygonModesAndTheAlphaTest with one flag set at a time), and a polygon
// (code 14) draws only its boundary, not the inner sides of its fan (the
// square (0.5, 0.5) to (6.5, 6.5)); without the bit the fan's inner side
// is drawn.
TEST_F(Draw3d, EdgeFlagsOfAnInlineListAndAPolygonsInnerSides) {
  struct Row {
    const char* name;
    std::vector<uint32_t> list;  // the draw-list packet
    std::vector<V> corners;
    const char* expect;
  };
  const std::vector<V> triangle = {{0.5f, 0.5f, 0, kW, kW, kW, 1}, {6.5f, 0.5f, 0, kW, kW, kW, 1},
                                   {0.5f, 6.5f, 0, kW, kW, kW, 1}};
  const std::vector<V> square = {{0.5f, 0.5f, 0, kW, kW, kW, 1}, {6.5f, 0.5f, 0, kW, kW, kW, 1},
                                 {6.5f, 6.5f, 0, kW, kW, kW, 1}, {0.5f, 6.5f, 0, kW, kW, kW, 1}};
  const uint32_t inlineTriangles = 0x88000000u | 1u << 21 | 1u << 2 | 4u << 22 | 3u << 5;
  const Row rows[] = {
      {"no flag set", {inlineTriangles, 0 | 1u << 16, 2}, triangle,
       "#######.\n#....#..\n#...#...\n#..#....\n#.#.....\n##......\n"},
      {"the first side hidden", {inlineTriangles, 0x8000 | 1u << 16, 2}, triangle,
       "......#.\n#....#..\n#...#...\n#..#....\n#.#.....\n##......\n"},
      {"the second side hidden", {inlineTriangles, 0 | 0x8001u << 16, 2}, triangle,
       "######..\n#.......\n#.......\n#.......\n#.......\n#.......\n"},
      {"the third side hidden", {inlineTriangles, 0 | 1u << 16, 0x8002}, triangle,
       "#######.\n.....#..\n....#...\n...#....\n..#.....\n.#......\n"},
      {"a polygon's boundary", {0x8820000eu | 14u << 22, 0, 4}, square,
       "#######.\n#.....#.\n#.....#.\n#.....#.\n#.....#.\n#.....#.\n"},
      {"a fan's inner side too", {0x8800000eu | 14u << 22, 0, 4}, square,
       "#######.\n##....#.\n#.#...#.\n#..#..#.\n#...#.#.\n#....##.\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    regs(3, 161, {0x320});
    vertices(r.corners);
    cmd_.insert(cmd_.end(), r.list.begin(), r.list.end());
    run();
    EXPECT_EQ(coverage(6, 8), r.expect);
  }
}

TEST_F(Draw3d, TargetFormatsStoreTheColourInTheirBits) {
  struct Row {
    const char* name;
    uint32_t format;  // 22:105
    uint32_t bytes;
    uint64_t expect;
  };
  // The colour (1.0, 0.6, 0.0, 0.25) into pixel (0, 0).
  const Row rows[] = {
      {"28 RGBA8", 0x3C01 | 28 << 1, 4, 0x400099FF},
      {"29 RGBA8 sRGB", 0x3C01 | 29 << 1, 4, 0x4000CBFF},
      {"87 BGRA8", 0x3C01 | 87 << 1, 4, 0x40FF9900},
      {"80 BGRA8", 0x3C01 | 80 << 1, 4, 0x40FF9900},
      {"82 5-6-5", 0x3C01 | 82 << 1, 2, 0xFCC0},
      {"24 10-10-10-2", 0x3C01 | 24 << 1, 4, 0x40099BFF},
      {"61 R8", 0x3C01 | 61 << 1, 1, 0xFF},
      {"65 A8", 0x3C01 | 65 << 1, 1, 0x40},
      {"49 RG8", 0x3C01 | 49 << 1, 2, 0x99FF},
      {"56 R16", 0x3C01 | 56 << 1, 2, 0xFFFF},
      {"11 RGBA16", 0x3C01 | 11 << 1, 8, 0x400000009999FFFFull},
      {"10 RGBA16 half", 0x3C01 | 10 << 1, 8, 0x3400000038CD3C00ull},
      {"41 R32 float", 0x3C01 | 41 << 1, 4, 0x3F800000},
      {"a write mask of 0 writes nothing", 0x0001 | 28 << 1, 4, 0xEEEEEEEE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(local(kTarget), 0xEE, 64);
    basicState();
    regs(22, 105, {r.format});
    vertices(dot(0, 0, 0, 1.0f, 0.6f, 0.0f, 0.25f));
    drawList(4, 3);
    run();
    uint64_t got = 0;
    std::memcpy(&got, local(kTarget), r.bytes);
    EXPECT_EQ(got, r.expect) << std::hex << got;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(local(kTarget))[r.bytes], 0xEE) << "the byte after the pixel";
    EXPECT_EQ(draws().back().fragments, 1u);
  }
}

TEST_F(Draw3d, LinesFansAndWideLines) {
  struct Row {
    const char* name;
    uint32_t raster, width;  // 3:161, 3:162
    std::vector<V> vs;
    uint32_t primitive;
    const char* expect;
  };
  const float r = 1, g = 1;
  const uint32_t one = bits(1.0f) << 1;
  const std::vector<Row> rows = {
      {"separate lines", 0x120, 0,
       {{0, 0.5f, 0, r, 0, 0, 1}, {4, 0.5f, 0, r, 0, 0, 1}, {0, 2.5f, 0, r, 0, 0, 1}, {4, 2.5f, 0, r, 0, 0, 1}},
       2, "####....\n........\n####....\n........\n"},
      {"a line three pixels wide", 0x120, bits(3.0f) << 1, {{0, 2.5f, 0, r, 0, 0, 1}, {4, 2.5f, 0, r, 0, 0, 1}}, 2,
       "........\n####....\n####....\n####....\n"},
      // An even width adds the pixel below (rows grow upwards here) or left
      // of the centre's pixel.
      {"a line two pixels wide", 0x120, bits(2.0f) << 1, {{0, 2.5f, 0, r, 0, 0, 1}, {4, 2.5f, 0, r, 0, 0, 1}}, 2,
       "........\n####....\n####....\n........\n"},
      {"a vertical line two pixels wide", 0x120, bits(2.0f) << 1, {{2.5f, 0, 0, r, 0, 0, 1}, {2.5f, 4, 0, r, 0, 0, 1}},
       2, ".##.....\n.##.....\n.##.....\n.##.....\n"},
      // GL's diamond-exit rule: a line takes the pixel it starts in and leaves
      // out the one it ends in, whichever way it runs.
      {"a line from centre to centre drawn right", 0x120, one, {{0.5f, 0.5f, 0, r, 0, 0, 1}, {4.5f, 0.5f, 0, r, 0, 0, 1}}, 2,
       "####....\n........\n........\n........\n"},
      {"the same line drawn left", 0x120, one, {{4.5f, 0.5f, 0, r, 0, 0, 1}, {0.5f, 0.5f, 0, r, 0, 0, 1}}, 2,
       ".####...\n........\n........\n........\n"},
      {"a vertical line from centre to centre drawn up", 0x120, one,
       {{2.5f, 0.5f, 0, r, 0, 0, 1}, {2.5f, 3.5f, 0, r, 0, 0, 1}}, 2, "..#.....\n..#.....\n..#.....\n........\n"},
      {"the same line drawn down", 0x120, one, {{2.5f, 3.5f, 0, r, 0, 0, 1}, {2.5f, 0.5f, 0, r, 0, 0, 1}}, 2,
       "........\n..#.....\n..#.....\n..#.....\n"},
      {"a diagonal drawn up and right", 0x120, one, {{1.5f, 0.5f, 0, r, 0, 0, 1}, {4.5f, 3.5f, 0, r, 0, 0, 1}}, 2,
       ".#......\n..#.....\n...#....\n........\n"},
      {"the same diagonal drawn down and left", 0x120, one, {{4.5f, 3.5f, 0, r, 0, 0, 1}, {1.5f, 0.5f, 0, r, 0, 0, 1}},
       2, "........\n..#.....\n...#....\n....#...\n"},
      {"a y-major line drawn down and right", 0x120, one, {{0.5f, 3.5f, 0, r, 0, 0, 1}, {2.5f, 0.5f, 0, r, 0, 0, 1}}, 2,
       "........\n.#......\n.#......\n#.......\n"},
      // Started at (0.6, 0.7), inside pixel 0's diamond but right of its
      // centre, the line takes pixel 0; it ends inside pixel 4's.
      {"a line starting off the centre inside a diamond", 0x120, one,
       {{0.6f, 0.7f, 0, r, 0, 0, 1}, {4.6f, 0.7f, 0, r, 0, 0, 1}}, 2, "####....\n........\n........\n........\n"},
      // Ending at x = 3, the corner between the diamonds of pixels 2 and 3,
      // the line never enters pixel 3's.
      {"a line ending on a diamond's corner", 0x120, one, {{0.5f, 0.5f, 0, r, 0, 0, 1}, {3, 0.5f, 0, r, 0, 0, 1}}, 2,
       "###.....\n........\n........\n........\n"},
      // A line exactly between two pixels takes the one above (x-major) or
      // left of it (y-major), as if moved a little up and left.
      {"a horizontal line between rows 0 and 1", 0x120, one, {{0.5f, 1, 0, r, 0, 0, 1}, {4.5f, 1, 0, r, 0, 0, 1}}, 2,
       "........\n####....\n........\n........\n"},
      {"a vertical line between columns 1 and 2", 0x120, one, {{2, 0.5f, 0, r, 0, 0, 1}, {2, 3.5f, 0, r, 0, 0, 1}}, 2,
       ".#......\n.#......\n.#......\n........\n"},
      // The ends snap to 1/256 of a pixel: 1/1024 right of the edge between
      // columns 1 and 2 is on it.
      {"a vertical line 1/1024 right of a column's edge", 0x120, one,
       {{2.0009765625f, 0.5f, 0, r, 0, 0, 1}, {2.0009765625f, 3.5f, 0, r, 0, 0, 1}}, 2,
       ".#......\n.#......\n.#......\n........\n"},
      // Slope 1/2 from (0.9, 0.85), just outside pixel (0, 0)'s diamond, to
      // (4.9, 2.85), just outside pixel (4, 2)'s: the line meets that one's
      // diamond before it ends, not pixel (0, 0)'s.
      {"a slanted line starting and ending outside a diamond", 0x120, one,
       {{0.9f, 0.85f, 0, r, 0, 0, 1}, {4.9f, 2.85f, 0, r, 0, 0, 1}}, 2, "........\n.##.....\n...##...\n........\n"},
      // At y = 0.75 pixel 0's diamond spans x in (0.25, 0.75), open: a line
      // starting on its edge going right never enters it, nor does one
      // coming from the right that ends there (it takes its start, pixel 4).
      {"a line starting on a diamond's edge", 0x120, one, {{0.75f, 0.75f, 0, r, 0, 0, 1}, {4.5f, 0.75f, 0, r, 0, 0, 1}},
       2, ".###....\n........\n........\n........\n"},
      {"a line ending on a diamond's edge", 0x120, one, {{4.5f, 0.75f, 0, r, 0, 0, 1}, {0.75f, 0.75f, 0, r, 0, 0, 1}},
       2, ".####...\n........\n........\n........\n"},
      {"a line inside one diamond draws nothing", 0x120, one, {{0.3f, 0.5f, 0, r, 0, 0, 1}, {0.7f, 0.5f, 0, r, 0, 0, 1}},
       2, "........\n........\n........\n........\n"},
      // A shared vertex is drawn once, by the segment it starts; the loop's
      // closing segment starts at the last vertex and leaves out the first.
      {"a strip", 0x120, one,
       {{0.5f, 0.5f, 0, r, 0, 0, 1}, {5.5f, 0.5f, 0, r, 0, 0, 1}, {5.5f, 3.5f, 0, r, 0, 0, 1}}, 15,
       "######..\n.....#..\n.....#..\n........\n"},
      {"a loop", 0x120, one, {{0.5f, 0.5f, 0, r, 0, 0, 1}, {5.5f, 0.5f, 0, r, 0, 0, 1}, {5.5f, 3.5f, 0, r, 0, 0, 1}}, 0,
       "######..\n.##..#..\n...###..\n.....#..\n"},
      // A wide run takes the pixels whose centres lie in [minor - width / 2,
      // minor + width / 2): two wide at x = 2.8 the centres 2.5 and 3.5,
      // three wide at y = 2 the rows 0-2.
      {"a vertical line two pixels wide right of a centre", 0x120, bits(2.0f) << 1,
       {{2.8f, 0, 0, r, 0, 0, 1}, {2.8f, 4, 0, r, 0, 0, 1}}, 2, "..##....\n..##....\n..##....\n..##....\n"},
      {"a line three pixels wide drawn left between two rows", 0x120, bits(3.0f) << 1,
       {{4.5f, 2, 0, r, 0, 0, 1}, {0.5f, 2, 0, r, 0, 0, 1}}, 2, ".####...\n.####...\n.####...\n........\n"},
      {"a flat fan takes each triangle's last vertex", 0x130, 0,
       {{0, 0, 0, 0, 0, 0, 1}, {4, 0, 0, 0, 0, 0, 1}, {4, 4, 0, r, 0, 0, 1}, {0, 4, 0, 0, g, 0, 1}}, 14,
       // The diagonal's centres go to the first triangle, whose left edge it is.
       "####....\n+###....\n++##....\n+++#....\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTarget();
    basicState();
    regs(3, 161, {row.raster});
    if (row.width) regs(3, 162, {row.width});
    vertices(row.vs);
    drawList(row.primitive, static_cast<uint32_t>(row.vs.size()));
    run();
    std::string got;
    for (uint32_t y = 0; y < 4; y++) {
      for (uint32_t x = 0; x < 8; x++) {
        const uint32_t p = pixel(x, y);
        got += p == 0 ? '.' : p == 0xFF0000FFu ? '#' : p == 0xFF00FF00u ? '+' : '?';
      }
      got += '\n';
    }
    EXPECT_EQ(got, row.expect);
    // No pixel is drawn twice.
    EXPECT_EQ(draws().back().fragments, 32 - std::count(got.begin(), got.end(), '.')) << "fragments";
  }
}

// On a window target (a negative y scale: rows grow downwards in memory)
// GL's below is the next row in memory: a line two pixels wide across the
// rows takes the row after its centre's, and a y-major line leaves out its
// end at GL's larger y, the smaller row.
TEST_F(Draw3d, WideAndYMajorLinesFollowGlsOrientationOnAFlippedTarget) {
  struct Row {
    const char* name;
    uint32_t width;
    std::vector<V> vs;  // as for an upright target: the flip mirrors y about row 8
    const char* expect;
  };
  const float r = 1;
  const std::vector<Row> rows = {
      {"a line two pixels wide", bits(2.0f) << 1, {{0, 13.5f, 0, r, 0, 0, 1}, {4, 13.5f, 0, r, 0, 0, 1}},
       "........\n........\n####....\n####....\n"},
      {"a y-major line from row 3.5 up to row 0", bits(1.0f) << 1, {{2.5f, 12.5f, 0, r, 0, 0, 1}, {2.5f, 16, 0, r, 0, 0, 1}},
       "..#.....\n..#.....\n..#.....\n..#.....\n"},
      // Drawn from the edge down to the centre of row 3: its end, row 3, is
      // left out.
      {"the same line the other way round", bits(1.0f) << 1, {{2.5f, 16, 0, r, 0, 0, 1}, {2.5f, 12.5f, 0, r, 0, 0, 1}},
       "..#.....\n..#.....\n..#.....\n........\n"},
      // Between memory rows 1 and 2: GL's upper one is row 1.
      {"a horizontal line between two rows", bits(1.0f) << 1, {{0.5f, 14, 0, r, 0, 0, 1}, {4.5f, 14, 0, r, 0, 0, 1}},
       "........\n####....\n........\n........\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTarget();
    basicState();
    passThroughProgram(2);
    regs(3, 32, {bits(-8.0f)});
    regs(3, 162, {row.width});
    vertices(row.vs);
    drawList(2, 2);
    run();
    std::string got;
    for (uint32_t y = 0; y < 4; y++) {
      for (uint32_t x = 0; x < 8; x++) got += pixel(x, y) == 0 ? '.' : pixel(x, y) == 0xFF0000FFu ? '#' : '?';
      got += '\n';
    }
    EXPECT_EQ(got, row.expect);
  }
}

// Window positions and sizes the rasteriser cannot walk: a vertex at w = 0
// (its window position is no number), a position that is no number, a line
// or point wider than any target. Nothing overflows; what is not a number
// is not drawn, what is too wide is clipped to the scissor (the 16 x 16
// target), and no draw stops.
TEST_F(Draw3d, PositionsAndSizesBeyondAnyLimitAreClippedOrDropped) {
  struct Row {
    const char* name;
    uint32_t primitive;
    std::vector<std::array<float, 4>> clip;  // clip-space positions
    uint32_t width, pointMin;                // 3:162, 3:167 (0: left as set)
    const char* expect;                      // the top left 8 x 4 pixels
    uint32_t fragments;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Row> rows = {
      {"a line from a vertex at w = 0", 2, {{0, 0, 0, 0}, {-0.5f, -0.75f, 0, 1}}, 0, 0,
       "........\n........\n........\n........\n", 0},
      {"a line from a position that is no number", 2, {{nan, nan, 0, 1}, {-0.5f, -0.75f, 0, 1}}, 0, 0,
       "........\n........\n........\n........\n", 0},
      {"a line wider than any target", 2, {{-1, -0.6875f, 0, 1}, {-0.5f, -0.6875f, 0, 1}}, bits(1e30f) << 1, 0,
       "####....\n####....\n####....\n####....\n", 64},
      {"a point at w = 0", 1, {{0, 0, 0, 0}}, 0, 0, "........\n........\n........\n........\n", 0},
      {"a point larger than any target", 1, {{-0.75f, -0.75f, 0, 1}}, 0, bits(1e30f),
       "########\n########\n########\n########\n", 256},
      {"a triangle with a position that is no number", 4, {{-1, -1, 0, 1}, {nan, -1, 0, 1}, {-1, 0, 0, 1}}, 0, 0,
       "........\n........\n........\n........\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearTarget();
    basicState();
    passThroughProgram(2);
    if (row.width) regs(3, 162, {row.width});
    if (row.pointMin) regs(3, 167, {row.pointMin});
    uint32_t at = kData;
    for (const auto& c : row.clip) {
      for (float f : c) *local(at) = bits(f), at += 4;
      for (float f : {1.0f, 0.0f, 0.0f, 1.0f}) *local(at) = bits(f), at += 4;
    }
    drawList(row.primitive, static_cast<uint32_t>(row.clip.size()));
    run();
    std::string got;
    for (uint32_t y = 0; y < 4; y++) {
      for (uint32_t x = 0; x < 8; x++) got += pixel(x, y) == 0 ? '.' : pixel(x, y) == 0xFF0000FFu ? '#' : '?';
      got += '\n';
    }
    EXPECT_EQ(got, row.expect);
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(draws().back().fragments, row.fragments);
  }
}

TEST_F(Draw3d, ElementsAboveFifteenTakeTheirOwnRegisters) {
  // Input 1 reads element 17: its format in the upper half of 23:128, its
  // offset in 23:137; elements 0-15 keep the colour's place empty.
  basicState();
  regs(23, 8, {0x08020000 | 0x0802});  // element 1 would read the position
  regs(23, 17, {0});
  regs(23, 128, {0x08020000});
  regs(23, 137, {16});
  regs(23, 120, {0x1100});
  vertices(dot(0, 0, 0, 1.0f, 0.6f, 0.0f, 0.25f));
  drawList(4, 3);
  run();
  EXPECT_EQ(pixel(0, 0), 0x400099FFu) << std::hex << pixel(0, 0);
}

TEST_F(Draw3d, InterpolationIsPerspectiveCorrect) {
  // The triangle (0, 0), (8, 0), (0, 8) in window space with w = 1, 4, 1:
  // at (0.5, 0.5) the window weights 7/8, 1/16, 1/16 become 0.918, 0.016,
  // 0.066 after the division by w.
  basicState();
  passThroughProgram(2);
  const float clip[3][4] = {{-1, -1, 0, 1}, {0, -4, 0, 4}, {-1, 0, 0, 1}};
  const float colour[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (uint32_t v = 0; v < 3; v++)
    for (uint32_t c = 0; c < 4; c++) {
      *local(kData + 32 * v + 4 * c) = bits(clip[v][c]);
      *local(kData + 32 * v + 16 + 4 * c) = bits(colour[v][c]);
    }
  drawList(4, 3);
  run();
  EXPECT_EQ(pixel(0, 0), 0xFF1104EAu) << std::hex << pixel(0, 0);
}

// Without linkage slots the distance register is register 1, after the
// position; with the linkage it is the output register of the slot after
// the position (10:74 byte 1): there the program writes the colour to
// register 1 and the distances to register 2, slot 1 carries register 2 and
// slot 2 the colour.
TEST_F(Draw3d, ClipAndCullDistancesOfTheVertexOutputs) {
  struct Row {
    const char* name;
    uint32_t distances;  // 3:161 bits 13-28
    float d[3];          // the distance register's x at the three vertices
    const char* expect;
    bool linked;
  };
  const Row rows[] = {
      {"no distance enabled", 0, {-2, 6, -2}, "#######.\n######..\n", false},
      {"a clip distance cuts at window x = 2", 1u << 13, {-2, 6, -2}, "..#####.\n..####..\n", false},
      {"a cull distance below 0 everywhere drops the triangle", 1u << 13 | 1u << 21, {-1, -1, -1}, "........\n........\n", false},
      {"a cull distance above 0 somewhere keeps it whole", 1u << 13 | 1u << 21, {-1, -1, 1}, "#######.\n######..\n", false},
      {"linked: slot 1's register cuts at window x = 2", 1u << 13, {-2, 6, -2}, "..#####.\n..####..\n", true},
      {"linked: no distance enabled", 0, {-2, 6, -2}, "#######.\n######..\n", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clearTarget();
    basicState();
    // Three inputs from 48-byte vertices: the position, the distances and
    // the colour (linked: the colour, then the distances); one distance
    // register.
    regs(23, 8, {0x08020802, 0x0802});
    regs(23, 16, {0, 16, 32});
    regs(23, 80, {0x8000 | 48});
    regs(23, 5, {2 << 16});
    regs(23, 120, {0x020100});
    passThroughProgram(3);
    regs(3, 160, {1 << 19 | (r.linked ? 2u : 0u)});
    regs(3, 161, {0x120 | r.distances});
    if (r.linked) {
      regs(10, 72, {3 << 20});
      regs(10, 74, {0x010200});
      regs(11, 46, {0x23222120, 0x24, 0xAB2A2928});
      regs(4, 0, {0x100});
      regs(8, 1, {0x19A20});
    }
    const float pos[3][2] = {{-1, -1}, {0, -1}, {-1, 0}};  // window (0, 0), (8, 0), (0, 8)
    const uint32_t distanceAt = r.linked ? 8 : 4, colourAt = r.linked ? 4 : 8;
    for (uint32_t v = 0; v < 3; v++) {
      float words[12] = {pos[v][0], pos[v][1], 0, 1};
      words[distanceAt] = r.d[v];
      words[colourAt] = words[colourAt + 3] = 1;
      for (uint32_t i = 0; i < 12; i++) *local(kData + 48 * v + 4 * i) = bits(words[i]);
    }
    drawList(4, 3);
    run();
    EXPECT_EQ(draws().back().stop, "");
    EXPECT_EQ(coverage(2, 8), r.expect);
    EXPECT_EQ(pixel(3, 0), std::string(r.expect)[3] == '#' ? 0xFF0000FFu : 0u);
  }
}

TEST_F(Draw3d, ATargetThroughTheGartTakesItsPixelsInSystemMemory) {
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = 0xFFFFFFFF;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 4096);
  ASSERT_NE(mdl, nullptr);
  const PFN_NUMBER* pages = MmGetMdlPfnArray(mdl);
  const auto memory = static_cast<uint32_t>(adapterVideoMemorySize(a_));
  constexpr uint32_t kTable = 0x5D0000;
  // GART entry 0 maps the system page at GPU address `memory`; the page
  // after it is not mapped.
  put(kTable, {static_cast<uint32_t>(pages[0]) * 16 + 4});
  adapterSetGart(a_, adapterVideoMemoryPhysical(a_) + kTable, 1, 0, memory);
  basicState();
  regs(22, 31, {memory});
  std::vector<V> t = dot(1, 1, 0, 1.0f, 0.6f, 0.0f, 0.25f);
  vertices(t);
  drawList(4, 3);
  run();
  uint32_t got = 0;
  ASSERT_TRUE(ntosPhysicalRead(uint64_t{pages[0]} * 4096 + 64 + 4, &got, 4));
  EXPECT_EQ(got, 0x400099FFu) << std::hex << got;
  EXPECT_EQ(draws().back().fragments, 1u);
  // Row 64 of a 64-byte pitch lies in the next page, which nothing maps.
  adapterClearDrawLog(a_);
  basicState(16, 80);
  regs(22, 31, {memory});
  vertices(dot(0, 64, 0, 1.0f, 0.6f, 0.0f, 0.25f));
  drawList(4, 3);
  run();
  EXPECT_EQ(draws().back().stop, "colour target 0 unwritable at 0x" + [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(memory) + 4096);
    return std::string(text);
  }());
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

}  // namespace

// ZT_ADAPTER_DISCARD_DRAWS, read as the adapter is made: the engine decodes,
// logs and records the same words and then drops the draws, so no pixel is
// written; without it (or with "0") the same stream draws.
TEST_F(Draw3d, TheDiscardSettingDecodesTheSameWordsAndDrawsNothing) {
  struct Seen {
    std::vector<uint32_t> commands;  // kind, word, a, b, c of each executed command
    std::vector<uint32_t> draws;     // kind, word, start, count, primitive, form, indices of each draw
    uint64_t fragments = 0;
    std::string coverage;
  };
  auto runWith = [&](const char* value) {
    adapterDestroy(a_);
    if (value) setenv("ZT_ADAPTER_DISCARD_DRAWS", value, 1);
    else unsetenv("ZT_ADAPTER_DISCARD_DRAWS");
    a_ = adapterCreate(adapterDefaultBoard());
    unsetenv("ZT_ADAPTER_DISCARD_DRAWS");
    put(kRing, {128, 64, 0x1000});
    clearTarget();
    basicState();
    vertices({{0, 0, 0, kW, kW, kW, kW}, {4, 0, 0, kW, kW, kW, kW}, {0, 4, 0, kW, kW, kW, kW},
              {6, 6, 0, kW, kW, kW, kW}});
    drawList(4, 3);                                                       // sequential triangles
    cmd_.insert(cmd_.end(), {0x89000064, 0x00030001, 0x00000002});      // 16-bit inline indices 1, 3, 2
    cmd_.insert(cmd_.end(), {0x0900000D, 1, 3, 1});                      // the draw packet: a strip from 1
    run();
    Seen s;
    for (const AdapterCommand& c : adapterExecutedCommands(a_))
      s.commands.insert(s.commands.end(), {static_cast<uint32_t>(c.kind), c.word, c.a, c.b, c.c});
    for (const AdapterDraw& d : draws()) {
      s.draws.insert(s.draws.end(), {static_cast<uint32_t>(d.kind), d.word, d.start, d.count, d.primitive, d.form});
      s.draws.insert(s.draws.end(), d.indices.begin(), d.indices.end());
      s.fragments += d.fragments;
      EXPECT_EQ(d.stop, "");
    }
    s.coverage = coverage();
    return s;
  };
  const Seen drawn = runWith(nullptr);
  const Seen zero = runWith("0");
  const Seen discarded = runWith("1");
  EXPECT_EQ(drawn.coverage, "####....\n####....\n#####...\n#####...\n.####...\n....##..\n........\n........\n");
  EXPECT_EQ(zero.coverage, drawn.coverage);
  EXPECT_EQ(zero.fragments, drawn.fragments);
  EXPECT_GT(drawn.fragments, 0u);
  EXPECT_EQ(discarded.coverage, "........\n........\n........\n........\n........\n........\n........\n........\n");
  EXPECT_EQ(discarded.fragments, 0u);
  ASSERT_EQ(drawn.draws.size(), 6u * 3 + 3);
  EXPECT_EQ(discarded.draws, drawn.draws);
  EXPECT_EQ(discarded.commands, drawn.commands);
  EXPECT_EQ(drawn.draws[0 * 6 + 1], 0x8900000Cu);
}

namespace {

// What a draw of two overlapping textured triangles leaves over a 128 x 128
// target with a 16-bit depth target: the colour bytes, the depth bytes,
// the fragments, the sample counter and the stop line.
struct Frame {
  std::vector<uint8_t> colour, depth;
  uint64_t fragments = 0;
  uint64_t samples = 0;
  std::string stop;
};

}  // namespace

// The rows of a large triangle are shaded by several threads: whatever
// their number, the draw leaves the bytes, the counts and the stop line
// of one thread. The pixel program samples a mipmapped texture at its
// quads' derivatives (the helpers run on the thread of their pixel), the
// second triangle is depth-tested against the first, and both are added
// into the target.
TEST_F(Draw3d, ManyShaderThreadsLeaveThePixelsOfOne) {
  constexpr uint32_t kSize = 128;
  constexpr uint32_t kSource = 0x5C0000;  // address field 0x170
  for (uint32_t o = 0; o < 64; o += 4) *local(kSource + o) = 0xFF000000u | o * 0x010305u;
  for (uint32_t o : {128u, 132u, 144u, 148u}) *local(kSource + o) = 0xFF204080u + o;
  *local(kSource + 160) = 0xFF80FF00u;
  put(kProgram, {0x00000200, 0x603F8000, 0, 0x003E0048});  // sample texture 0 at register 0; end
  auto frame = [&](uint32_t threads, uint32_t viewWordA) {
    adapterSetShaderThreads(a_, threads);
    EXPECT_EQ(adapterShaderThreads(a_), threads);
    adapterClearDrawLog(a_);
    std::memset(local(kTarget), 0, kSize * kSize * 4);
    std::memset(local(kDepth), 0xFF, 2 * 16384);
    basicState(kSize, kSize);
    regs(22, 39, {kSize * 4 / 64});
    regs(7, 6, {1});            // 16-bit depth
    regs(7, 10, {1 | 1 << 1});  // bound, one tile across (two tile rows)
    regs(7, 11, {kDepth >> 14});
    regs(6, 0, {1 | 3 << 1 | 1 << 4});  // less or equal, written
    // Added into the target (one plus one): a fragment shaded twice shows.
    regs(22, 105, {0x3C01 | 28 << 1 | 1 << 16});
    regs(22, 2, {1 | 1 << 5 | 1 << 13 | 1 << 18});
    regs(10, 82, {0});
    regs(13, 14, {kProgram});
    regs(17, 20, {viewWordA, 0x00040004, 2u << 26, 0});
    regs(17, 84, {2u << 9 | 1u << 6 | 1u << 4, 0, 2u << 16});  // linear, mipmapped
    // A triangle over the whole target at depth 0.5, magnified; a nearer
    // and farther one across it, minified towards its far corners.
    vertices({{0, 0, 0.5f, 0, 0, 0, 1},
              {256, 0, 0.5f, 3, 0, 0, 1},
              {0, 256, 0.5f, 0, 3, 0, 1},
              {10, 5, 0.2f, 0, 0, 0, 1},
              {125, 40, 0.8f, 60, 10, 0, 1},
              {30, 127, 0.4f, 5, 90, 0, 1}});
    cmd_.insert(cmd_.end(), {0x51005800, kSlot});  // the sample counter before and after
    drawList(4, 6);
    cmd_.insert(cmd_.end(), {0x51005800, kSlot + 16});
    run();
    Frame f;
    const uint8_t* c = reinterpret_cast<const uint8_t*>(local(kTarget));
    const uint8_t* z = reinterpret_cast<const uint8_t*>(local(kDepth));
    f.colour.assign(c, c + kSize * kSize * 4);
    f.depth.assign(z, z + 2 * 16384);
    f.fragments = draws().back().fragments;
    f.samples = *local(kSlot + 16) - *local(kSlot);
    f.stop = draws().back().stop;
    return f;
  };
  const Frame one = frame(1, 0x11C00170);
  ASSERT_EQ(one.stop, "");
  // Every pixel of the first triangle, and the nearer part of the second.
  EXPECT_GT(one.fragments, uint64_t{kSize} * kSize);
  EXPECT_NE(one.colour[4 * (64 * kSize + 64)], 0u);
  EXPECT_GT(one.samples, uint64_t{kSize} * kSize);
  for (uint32_t threads : {2u, 3u, 8u, 16u}) {
    SCOPED_TRACE(threads);
    const Frame many = frame(threads, 0x11C00170);
    EXPECT_EQ(many.colour, one.colour);
    EXPECT_EQ(many.depth, one.depth);
    EXPECT_EQ(many.fragments, one.fragments);
    EXPECT_EQ(many.samples, one.samples);
    EXPECT_EQ(many.stop, "");
  }
  // A view the model cannot read stops the draw with the same line.
  const Frame stoppedOne = frame(1, 0x16300170);
  const Frame stoppedMany = frame(8, 0x16300170);
  EXPECT_NE(stoppedOne.stop, "");
  EXPECT_EQ(stoppedMany.stop, stoppedOne.stop);
}
