// A GL context of the adapter the process opened over the built kernel
// driver, made current on thread slot 0, with the chip pointed at the
// kernel driver's GART; client-array draws through the back end's slots,
// and the words the kernel took of the last submission.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "bridges/opengl/context/gc_test_support.h"
#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/present/hw_drawables.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/state/hw_emit_state.h"
#include "kernel_submission_probe.h"

namespace zticd_test {

using namespace zticd;

constexpr uint32_t kGlTriangles = 4;
constexpr uint32_t kGlFloat = 0x1406;

class HwDrawTest : public GlContextTest {
 protected:
  // As the GL-context tests set up, with the chip pointed at the kernel
  // driver's GART before the process attaches (the adapter's opening
  // already runs the chip).
  void SetUp() override {
    resetProcessEnvironment();
    ASSERT_TRUE(probeBootDriver());
    booted_ = true;
    probePointChipAtGart();
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey, sandbox_.hostPath("C:\\Windows\\System32"));
    // Values of the adapter key, as the installed driver's settings would
    // hold them: the device of the context reads them when it is made.
    for (const AdapterValue& v : adapterValues_)
      ztplat::regSetValue(ztplat::user32DefaultDisplay().deviceKey, v.name, REG_DWORD, &v.value, sizeof v.value);
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    attached_ = true;
    ASSERT_NE(hwOpenAdapters[0], nullptr);
    gLiveBlocks = 0;
    icdMakeCurrentCount = 1;
    gcFastEntryAllowance = 1;
    hwContextFlagAllowance = 1;
    visual_.doubleBuffer = 1;
    visual_.rgbaMode = 1;
    template_ = icdServiceTableTemplate;
    template_.alloc = countingAlloc;
    template_.calloc = countingCalloc;
    template_.free = countingFree;
    template_.adapter = hwOpenAdapters[0];
    template_.icdContext = &icdContext_;
    draw_.visual = visual_;
    draw_.lastWidth = 640;
    draw_.lastHeight = 480;
    draw_.geometrySerial = 1;
    draw_.yInverted = 1;
    draw_.initialised = 1;
    draw_.selfDevice = draw_.currentDevice = &draw_;
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    // Draws through the GL side need a drawable with surfaces: it gets its
    // back-end operations and surfaces as the WGL layer gives them, and the
    // context is made current on it again.
    if (withSurfaces_) {
      draw_.adapterRecord = hwOpenAdapters[0];
      draw_.colorFormat = 0xAFFFF;  // the 8-8-8-8 colour of a 32-bit pixel format
      draw_.services.calloc = +[](uint32_t count, uint32_t size) { return std::calloc(count, size); };
      draw_.services.free = +[](void* block) { std::free(block); };
      hwFillDrawableOpsForWindow(&draw_, nullptr);
    }
    ASSERT_EQ(bindAndMakeCurrent(gc_, 0), 1);
    if (withSurfaces_) {
      ASSERT_TRUE(hwCreateDrawableSurfaces(nullptr, &draw_));  // on the adapter, as a window gets them
      ASSERT_EQ(bindAndMakeCurrent(gc_, 0), 1);
      ASSERT_EQ(gc_->flags & kGcFlagNoDrawSurfaces, 0u);
    }
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    // Until a shader maps them, every vertex attribute is its own element.
    for (int32_t a = 0; a < 16; ++a) hw_->attributeElements[a] = a;
    hw_->attributeElements[16] = -1;
    // What make-current left in the command buffer runs first.
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
    probeClearChipLogs();
  }
  // The window's draw buffer as glDrawBuffer selects it: the GL side's
  // buffer and the back end's binding of the window's targets.
  void selectDrawBuffer(GLenum buffer) {
    gc_->fragment.drawBuffers[0] = buffer;
    gc_->hw.drawBuffer(gc_);
  }
  // Four zero words, which the chip skips.
  void padBufferStart() {
    hwReserveCommandSpace(hw_, 4);
    for (int i = 0; i < 4; ++i) *hw_->cmdCursor++ = 0;
    hwCommitCommandSpace(hw_);
  }
  void TearDown() override {
    if (withSurfaces_ && draw_.ops.destroy) draw_.ops.destroy(&draw_);
    if (withSurfaces_ && draw_.ops.release) draw_.ops.release(&draw_);
    if (gc_) gc_->procs.loseCurrent(gc_, 0);
    GlContextTest::TearDown();
  }

  // A client-array draw of `count` vertices with one float position group.
  void describeDraw(const float* positions, uint32_t components, uint32_t count) {
    DrawDescription& d = gc_->drawDescription;
    d = {};
    d.kind = kDrawKindClientArrays;
    d.firstVertex = 0;
    d.vertexCount = count;
    d.bufferCount = 1;
    DrawBufferRecord& g = d.buffers[0];
    g.streamCount = 1;
    g.streams[0] = {0, 0, 0, static_cast<int32_t>(components), static_cast<int32_t>(4 * components), kGlFloat, 0, 0};
    g.stride = 4 * components;
    g.data = positions;
  }
  // The three calls of one client-array draw through the slots in force
  // (such a draw always takes the normal pair). A fixed-function draw
  // leaves the cached-batch pair open for the next cache batch.
  void drawThroughSlots(uint32_t mode) {
    gc_->currentDrawMode = mode;
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, mode);
    if (!gc_->noDraw) gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.finishDraws(gc_);
    EXPECT_EQ(gc_->hw.drawFlag, kHwDrawPathCached);
  }
  uint64_t addressOf(const HwBuffer* b) {
    const CilAllocRecord* a = hwBufferResource(b)->allocations;
    return probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset;
  }
  static uint32_t reg(const ProbeDraw& d, uint32_t group, uint32_t index) { return d.registers[group * 256 + index]; }
  // The DMA buffer of the last submission as the kernel patched it.
  static std::vector<uint32_t> submittedWords() {
    const std::vector<KernelSubmission> all = probeSubmissions();
    if (all.empty()) return {};
    const std::vector<uint8_t>& dma = all.back().dma;
    std::vector<uint32_t> words(dma.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), dma.data(), words.size() * 4);
    return words;
  }
  // Where `run` starts in `words` at or after `from` (words.size(): nowhere).
  static size_t find(const std::vector<uint32_t>& words, const std::vector<uint32_t>& run, size_t from = 0) {
    if (from > words.size()) return words.size();
    const auto at = std::search(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(), run.begin(), run.end());
    return static_cast<size_t>(at - words.begin());
  }

  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  bool withSurfaces_ = false;  // set by fixtures that draw through the GL side
  struct AdapterValue {
    const char* name;
    DWORD value;
  };
  // Set by fixtures before SetUp: written under the adapter key before the
  // process attaches.
  std::vector<AdapterValue> adapterValues_;
};

}  // namespace zticd_test
