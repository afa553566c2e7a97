// Fragments per second of the adapter's 3D engine on one core: a
// flat-shaded, depth-tested pair of triangles over a 512 x 512 linear RGBA8
// target with a 16-bit tiled depth target, drawn by a draw list from a
// called buffer, nothing allocated per vertex or fragment.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kData = 0x300000;
constexpr uint32_t kDepth = 0x400000;
constexpr uint32_t kTarget = 0x800000;
constexpr uint32_t kSize = 512;

uint32_t bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

void regs(std::vector<uint32_t>& c, uint32_t group, uint32_t index, std::initializer_list<uint32_t> values) {
  c.push_back(0x24000000u | (static_cast<uint32_t>(values.size()) - 1) << 16 | group << 10 | index << 2);
  c.insert(c.end(), values);
}

void BM_DrawFlatDepthTestedTriangles(benchmark::State& state) {
  ntosReset();
  ZtAdapter* a = adapterCreate(adapterDefaultBoard());
  uint8_t* mem = adapterVideoMemory(a);
  auto put = [&](uint32_t at, uint32_t v) { std::memcpy(mem + at, &v, 4); };
  std::vector<uint32_t> c;
  regs(c, 22, 31, {kTarget});
  regs(c, 22, 39, {kSize * 4 / 64});
  regs(c, 22, 105, {0x3C01 | 28 << 1});
  regs(c, 22, 113, {1u << 29});
  regs(c, 3, 0, {bits(kSize / 2.0f)});
  regs(c, 3, 16, {bits(kSize / 2.0f)});
  regs(c, 3, 32, {bits(kSize / 2.0f)});
  regs(c, 3, 48, {bits(kSize / 2.0f)});
  regs(c, 3, 64, {0});
  regs(c, 3, 80, {bits(1.0f)});
  regs(c, 3, 128, {(kSize - 1) << 16});
  regs(c, 3, 144, {(kSize - 1) << 16});
  regs(c, 3, 188, {(kSize - 1) | (kSize - 1) << 16});
  regs(c, 3, 161, {0x130});  // flat
  regs(c, 23, 8, {0x08020802});
  regs(c, 23, 16, {0, 16});
  regs(c, 23, 48, {kData});
  regs(c, 23, 80, {0x8000 | 32});
  regs(c, 23, 5, {1 << 16});
  regs(c, 23, 120, {0x0100});
  regs(c, 7, 6, {1});
  regs(c, 7, 10, {1 | (kSize / 128) << 1});
  regs(c, 7, 11, {kDepth >> 14});
  regs(c, 6, 0, {1 | 3 << 1 | 1 << 4});  // lequal, write
  c.insert(c.end(), {0x8B40000E, 0, 4});  // a strip of two triangles over the target
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (uint32_t v = 0; v < 4; v++) {
    const float words[8] = {corners[v][0], corners[v][1], 0, 1, 0.25f, 0.5f, 0.75f, 1};
    for (uint32_t i = 0; i < 8; i++) put(kData + 32 * v + 4 * i, bits(words[i]));
  }
  for (uint32_t i = 0; i < c.size(); i++) put(kBuffer + 4 * i, c[i]);
  std::memset(mem + kDepth, 0xFF, kSize * kSize * 2);  // the far plane: every frame passes lequal
  put(kRing, 128);
  put(kRing + 4, 64);
  put(kRing + 8, 0x1000);
  uint64_t fragments = 0;
  uint32_t tail = 128;
  auto fifo = [&](uint32_t w0, uint32_t w1) {
    adapterRegWrite(a, kAdapterMmio, 0x10000, 4, w0);
    adapterRegWrite(a, kAdapterMmio, 0x10004, 4, w1);
    adapterRegWrite(a, kAdapterMmio, 0x10008, 4, 0);
    adapterRegWrite(a, kAdapterMmio, 0x1000C, 4, 0);
  };
  fifo(0x2C000000, kRing);
  for (auto _ : state) {
    // One call of the buffer per iteration, at the ring's next place; the
    // ring starts again from its base when it is full.
    if (tail + 8 > 0x1000) {
      tail = 128;
      fifo(0x2C000000, kRing);
    }
    put(kRing + tail, 0x20000000u | (static_cast<uint32_t>(c.size()) - 1) << 2);
    put(kRing + tail + 4, kBuffer);
    adapterRegWrite(a, kAdapterMmio, 0x10000, 4, 0x240000C8);
    adapterRegWrite(a, kAdapterMmio, 0x10004, 4, tail + 8);
    adapterRegWrite(a, kAdapterMmio, 0x10008, 4, 0);
    adapterRegWrite(a, kAdapterMmio, 0x1000C, 4, 0);
    adapterRunCommands(a);
    const std::vector<AdapterDraw> log = adapterDrawLog(a);
    if (log.size() != 1 || !log.back().stop.empty()) {
      state.SkipWithError(log.size() != 1 ? "not one draw per run" : log.back().stop.c_str());
      break;
    }
    fragments += log.back().fragments;
    adapterClearDrawLog(a);
    adapterClearExecutedCommands(a);
    tail += 8;
  }
  state.counters["fragments_per_second"] = benchmark::Counter(static_cast<double>(fragments), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(fragments));
  adapterDestroy(a);
}
BENCHMARK(BM_DrawFlatDepthTestedTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
