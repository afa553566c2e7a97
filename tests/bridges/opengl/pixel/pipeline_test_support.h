// A context and transfer set up the way the span drivers hand them to the
// pipeline builder: an 8-bit RGBA visual, zoom 1, the read-colour clamp
// GL_FIXED_ONLY, and helpers that fill both sides of a draw, a read or an
// upload and build its list.
#pragma once

#include <string>
#include <vector>

#include "cil/os/os_memory.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/framebuffer_access.h"
#include "pixel_test_support.h"
#include "surface_access_support.h"
#include "routine_names.h"

namespace zticd {

using Names = std::vector<std::string>;

class PipelineFixture : public PixelFixture {
 protected:
  PipelineFixture() {
    Visual& v = gc->visual;
    v.rgbaMode = 1;
    v.redBits = v.greenBits = v.blueBits = v.alphaBits = 8;
    v.redMask = 0xFF0000, v.greenMask = 0xFF00, v.blueMask = 0xFF, v.alphaMask = 0xFF000000;
    gc->fragment.readClamp = GL_FIXED_ONLY;
    gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
    for (float*& table : gc->pixel.lookup) table = plain;
    // The on-demand lookup tables come from the driver's heap.
    if (!osDllHeap) {
      OsHeapRequest request = {1, 0x40000, 0, nullptr};
      createdHeap = osCreateHeap(&request) == kOsMemOk;
    }
  }
  ~PipelineFixture() override {
    pxFreeLookupTables(gc.get());
    if (createdHeap) osDestroyHeap();
    pxTestUnbind(gc.get());
  }

  // A memory source of 8 x 2 pixels, rows of rowLength pixels.
  void memorySource(int32_t format, int32_t type, int32_t rowLength = 0) {
    pxClearTransfer(t.get());
    pxSetSourceMemory(t.get(), 8, 2, format, type, source);
    t->srcAlignment = 1;
    t->srcRowLength = rowLength;
    t->applyTransfer = pxIsIntegerFormat(format) ? 0 : 1;
    pxComputeSourceAddressing(t.get());
  }
  void memoryTarget(int32_t format, int32_t type, int32_t baseFormat = 0) {
    pxSetTargetMemory(t.get(), format, type, target);
    t->targetAlignment = 1;
    t->targetBaseFormat = baseFormat ? baseFormat : format;
    pxComputeTargetAddressing(t.get());
  }
  void framebufferSource(int32_t format) {
    pxClearTransfer(t.get());
    pxInitFramebufferSource(t.get(), gc.get(), 0, 0, 8, 2, format);
  }

  Names build(int32_t sourceKind, int32_t targetKind, int32_t operation) {
    setup = PixelPathSetup{};
    setup.sourceKind = sourceKind, setup.targetKind = targetKind, setup.operation = operation;
    t->stageCount = 0;
    t->fetch = nullptr, t->store = nullptr;
    pxBuildPipeline(&setup, t.get(), gc.get());
    return pxRoutineList(*t);
  }
  // glDrawPixels of a memory image into the draw drawable.
  Names draw(int32_t format, int32_t type) {
    memorySource(format, type);
    t->targetFormat = format, t->targetType = GL_FLOAT, t->clampAllowed = 1;
    return build(2, 1, 1);
  }
  // glReadPixels of the read drawable into memory.
  Names read(int32_t readFormat, int32_t format, int32_t type) {
    framebufferSource(readFormat);
    memoryTarget(format, type);
    t->applyTransfer = 1;
    return build(1, 2, 2);
  }
  // A texture upload (or download) between two memory images.
  Names upload(int32_t srcFormat, int32_t srcType, int32_t format, int32_t type, int32_t base = 0, int32_t rowLength = 0) {
    memorySource(srcFormat, srcType, rowLength);
    memoryTarget(format, type, base);
    return build(2, 2, 5);
  }

  alignas(16) uint8_t source[4096] = {};
  alignas(16) uint8_t target[4096] = {};
  float plain[256] = {};
  PixelPathSetup setup{};
  bool createdHeap = false;
};

}  // namespace zticd
