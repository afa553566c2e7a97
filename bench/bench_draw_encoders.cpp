// The draw-encoder path of one draw: choosing slot 5, loading the draw's
// parameters and writing the packet, for a plain triangle draw and for a
// quads-as-triangles list built on the CPU.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "cil/cil_device.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/device/hw_driver.h"

namespace {

using namespace zticd;

// Drives the draw encoders without a device or a command manager. Setup builds zeroed contexts
// with just the state and adapter tables set here, and draw() runs the three steps in their needed
// order: the encoder pointer starts null, so the choice must come before the call. Each draw
// rewinds the cursor to the start of one host buffer, so packets overwrite each other and nothing
// is submitted.
struct Setup {
  GlContext* gc;
  HwContext* hw;
  AdapterInfo info = {};
  AdapterRecord adapter = {};
  CilChipCaps caps = {};
  std::vector<uint32_t> words = std::vector<uint32_t>(1 << 16);
  Setup(uint32_t mode, uint32_t count, bool quadsAsTriangles) {
    gc = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    gc->hw.device.hwContext = hw;
    caps.flags = quadsAsTriangles ? 0x80000 : 0;
    hw->device.caps = &caps;
    info.drawEncoderTable = hwDrawEncoderTable;
    info.quadTriangleTable = hwQuadTriangleTable;
    adapter.info = &info;
    hw->adapter = &adapter;
    hw->drawEncoderDirty = 0x1f;
    gc->polygonFrontMode = gc->polygonBackMode = 0x1B02;
    gc->shadeModel = 0x1D01;
    gc->renderMode = 0x1C00;
    gc->currentDrawMode = mode;
    gc->drawDescription.vertexCount = count;
  }
  ~Setup() {
    std::free(hw);
    std::free(gc);
  }
  void draw() {
    hw->cmdStart = hw->cmdCursor = words.data();
    hwChooseDrawEncoder(gc, hw);
    hwLoadDrawParameters(hw, gc);
    gc->hw.device.drawEncoder(gc);
  }
};

void BM_EncodeTriangles(benchmark::State& state) {
  // Mode 4 is GL_TRIANGLES, here a single triangle.
  Setup s(4, 3, false);
  for (auto _ : state) {
    s.draw();
    benchmark::DoNotOptimize(s.hw->cmdCursor);
  }
}
BENCHMARK(BM_EncodeTriangles);

void BM_EncodeQuadsAsTriangles(benchmark::State& state) {
  // Mode 7 is GL_QUADS. The count is in vertices and should be a multiple of 4: 64 make 16 quads,
  // or 32 triangles.
  Setup s(7, static_cast<uint32_t>(state.range(0)), true);
  for (auto _ : state) {
    s.draw();
    benchmark::DoNotOptimize(s.hw->cmdCursor);
  }
  // Items are the quads' vertices, so the small and the large batch compare per vertex.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeQuadsAsTriangles)->Arg(64)->Arg(8188);

}  // namespace
