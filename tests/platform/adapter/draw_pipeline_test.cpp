// The 3D engine's draws leave pixels: literal register writes and draw
// packets from a called buffer, and the bytes they leave in the adapter's
// memory. Coverage by GL's rules (shared edges once, the top-left rule,
// sub-pixel vertices), primitive codes and index forms, clipping and
// culling, flat and smooth shading, depth, stencil and blend rows, a tiled
// target, the vertex and pixel programs on the shader core, the occlusion
// count, and the line that stops a draw the model cannot interpret.
#include <gtest/gtest.h>

#include <cstring>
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
  void TearDown() override { adapterDestroy(a_); }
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
  void vertices(const std::vector<V>& vs) {
    uint32_t at = kData;
    for (const V& v : vs) {
      const float ndc[4] = {(v.x - w_ / 2.0f) / (w_ / 2.0f), (v.y - h_ / 2.0f) / (h_ / 2.0f), 2 * v.z - 1, 1};
      const float c[4] = {v.r, v.g, v.b, v.a};
      for (float f : ndc) *local(at) = bits(f), at += 4;
      for (float f : c) *local(at) = bits(f), at += 4;
    }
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
  std::vector<AdapterDraw> draws() { return adapterDrawLog(a_); }

  ZtAdapter* a_ = nullptr;
  std::vector<uint32_t> cmd_;
  uint32_t w_ = 16, h_ = 16;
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
      {"line strip", {0x8BC0000C, 0, 2}, "#.......\n#.......\n........\n"},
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

}  // namespace
