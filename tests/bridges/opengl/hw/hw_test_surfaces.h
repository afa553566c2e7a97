// Surfaces created on a context's chip-interface device for the clear and
// present tests: a 2D resource with its view, behind a back-end resource
// header and an HwSurface as the drawable code keeps them, filled and read
// through CPU locks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chip/cil_views.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "cil/svc_allocation.h"
#include "context/records/hw_surface_records.h"

namespace zticd_test {

struct TestSurface {
  std::vector<uint64_t> storage;
  zticd::CilViewDesc view = {};
  zticd::HwResource header = {};
  zticd::HwSurface surface = {};
  zticd::CilResource* r() { return reinterpret_cast<zticd::CilResource*>(storage.data()); }
  D3DKMT_HANDLE allocation() { return r()->allocations->allocation->kernelHandle; }
};

inline std::unique_ptr<TestSurface> makeTestSurface(zticd::CilDevice* device, uint32_t width, uint32_t height,
                                                    uint32_t format, uint32_t bits, uint32_t usage, uint32_t layout,
                                                    uint32_t kind) {
  using namespace zticd;
  auto s = std::make_unique<TestSurface>();
  CilSizeRequest size = {usage, 0, layout, 0, kCilDimTex2D, 1, 1, 0, nullptr};
  s->storage.assign(cilGetResourceSize(device, &size) / 8 + 1, 0);
  CilResource* r = s->r();
  r->placement = 2;
  r->dimension = kCilDimTex2D;
  r->width = width;
  r->height = height;
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->usage = usage;
  r->layout = layout;
  r->format = format;
  r->bitsPerElement = bits;
  CilResourceCreateRequest request = {};
  request.resource = r;
  request.flags = kCilRequestPitchAligned;
  EXPECT_EQ(cilCreateResource(device, &request), 0);
  CilViewDesc& v = s->view;
  v.kind = kind;
  v.resource = r;
  v.dimension = 2;
  v.mipCount = v.sliceCount = 1;
  v.format = format;
  CilViewRequest vr = {kCilViewModeBackEnd, 0, &v};
  if (kind == kCilViewDepthStencil)
    cilBuildDepthStencilView(device, &vr);
  else
    cilBuildRenderTargetView(device, &vr);
  s->header.resource = r;
  s->surface.resource = &s->header;
  s->surface.renderTargetView = kind == kCilViewDepthStencil ? nullptr : &s->view;
  s->surface.depthStencilView = kind == kCilViewDepthStencil ? &s->view : nullptr;
  return s;
}

// `words` 32-bit words of row y, read through a lock.
inline std::vector<uint32_t> readRow(zticd::CilDevice* device, TestSurface* s, uint32_t y, uint32_t words) {
  using namespace zticd;
  void* out = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {s->r(), 0, 0, nullptr, &out, &pitch, nullptr};
  EXPECT_EQ(cilLockSubresource(device, &lock), 0);
  std::vector<uint32_t> w(words);
  if (out) std::memcpy(w.data(), static_cast<uint8_t*>(out) + y * pitch, words * 4);
  CilUnlockRequest unlock = {s->r(), 0, 0};
  cilUnlockSubresource(device, &unlock);
  return w;
}

// Every word of the surface set to `value`.
inline void fillSurface(zticd::CilDevice* device, TestSurface* s, uint32_t value) {
  using namespace zticd;
  void* out = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {s->r(), 0, 0, nullptr, &out, &pitch, nullptr};
  ASSERT_EQ(cilLockSubresource(device, &lock), 0);
  const uint32_t rowWords = s->r()->bitsPerElement * s->r()->width / 32;
  for (uint32_t y = 0; y < s->r()->height; ++y)
    for (uint32_t x = 0; x < rowWords; ++x) std::memcpy(static_cast<uint8_t*>(out) + y * pitch + x * 4, &value, 4);
  CilUnlockRequest unlock = {s->r(), 0, 0};
  cilUnlockSubresource(device, &unlock);
}

}  // namespace zticd_test
