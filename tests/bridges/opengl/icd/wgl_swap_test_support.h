// Shared support of the swap and present tests: an attached process, a window
// with its DC, hand-built drawables linked into the drawable list, contexts
// that record their notifications, device operations that record presents,
// and a runtime present-buffers callback that answers with DrvPresentBuffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"
#include "icd/wgl_swap.h"
#include "lifecycle_support.h"

namespace zticd_test {

// What the recording operations saw, in call order.
struct SwapCall {
  std::string what;  // "notify", "present", "pair", "update", "runtime", "regionReset"
  const void* who;   // the GL context or device
  uint32_t a;
  uint32_t b;
  uint32_t c;
  uint32_t d;
};
inline std::vector<SwapCall> gCalls;
inline std::vector<std::vector<uint8_t>> gRequests;  // bytes of each present request
inline uint32_t gTarget[3];
inline uint8_t gPresentResult = 1;
inline zticd::GlContext* gPresentContext;  // GL context the last present got

inline void recordNotify(zticd::GlContext* gc, uint32_t events, int32_t flag) {
  gCalls.push_back({"notify", gc, events, static_cast<uint32_t>(flag), 0, 0});
}
inline uint8_t recordPresent(zticd::GlContext* gc, zticd::DrawableDevice* device, HWND, uint32_t flag,
                             uint32_t target, uint32_t hasTarget, uint32_t w4, uint32_t w5) {
  gPresentContext = gc;
  gCalls.push_back({"present", device, flag, target, hasTarget, w4 + w5});
  return gPresentResult;
}
inline uint8_t recordPair(zticd::GlContext* gc, zticd::DrawableDevice* draw, zticd::DrawableDevice* second, HWND,
                          uint32_t target, uint32_t hasTarget, uint32_t, uint32_t) {
  gPresentContext = gc;
  gCalls.push_back({"pair", second, static_cast<uint32_t>(draw != nullptr), target, hasTarget, 0});
  return gPresentResult;
}
inline void recordUpdate(zticd::DrawableDevice* device) { gCalls.push_back({"update", device, 0, 0, 0, 0}); }
inline void recordRegionReset(zticd::DrawableDevice* device) {
  gCalls.push_back({"regionReset", device, 0, 0, 0, 0});
}

// The runtime: keeps the request's bytes and answers with DrvPresentBuffers.
inline BOOL WINAPI runtimePresent(HDC hdc, void* request) {
  std::vector<uint8_t> bytes(36);
  memcpy(bytes.data(), request, 36);
  gRequests.push_back(bytes);
  gCalls.push_back({"runtime", hdc, 0, 0, 0, 0});
  zticd::PresentData data = {};
  data.target = gTarget[0];
  data.targetId0 = gTarget[1];
  data.targetId1 = gTarget[2];
  data.backEnd0 = 3;
  data.backEnd1 = 4;
  memcpy(&data.tokenId, bytes.data() + 16, 4);
  return zticd::icdPresentBuffers(hdc, &data);
}

inline size_t countCalls(const std::string& what) {
  size_t n = 0;
  for (const SwapCall& c : gCalls) n += c.what == what;
  return n;
}

// A context whose GL context records its notifications.
struct FakeContext {
  zticd::IcdContext icd = {};
  std::unique_ptr<zticd::GlContext> gc = std::make_unique<zticd::GlContext>();
};

class SwapTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    AttachedProcessTest::SetUp();
    gCalls.clear();
    gRequests.clear();
    memset(gTarget, 0, sizeof gTarget);
    gPresentResult = 1;
    gPresentContext = nullptr;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtSwapTestWindow";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ZtSwapTestWindow", "swap", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    hdc_ = GetDC(window_);
    zticd::osQueryHdcAdapter(hdc_, &adapterIndex_, &displaySource_);
    adapter_.luid[0] = 0x11223344;
    adapter_.luid[1] = 0x55667788;
    zticd::icdRuntimePresentBuffers = runtimePresent;
  }
  void TearDown() override {
    ztCurrentTeb.glContext = zticd::dummyGlContext;
    zticd::icdRuntimePresentBuffers = nullptr;
    for (auto& d : drawables_) {
      zticd::icdLock(&zticd::drawableListLock.cs);
      if (d->prev) d->prev->next = d->next;
      if (d->next) d->next->prev = d->prev;
      zticd::icdUnlock(&zticd::drawableListLock.cs);
      zticd::icdDrawableFree(d->swapHintRegion);
      zticd::icdDestroyLock(d->device.lock);
    }
    drawables_.clear();
    ReleaseDC(window_, hdc_);
    DestroyWindow(window_);
    UnregisterClassA("ZtSwapTestWindow", nullptr);
    AttachedProcessTest::TearDown();
  }

  // A drawable of the test window's layer plane, linked into the list.
  zticd::IcdDrawable* addDrawable(int32_t plane, bool doubleBuffered, HWND window = nullptr) {
    drawables_.push_back(std::make_unique<zticd::IcdDrawable>());
    zticd::IcdDrawable* d = drawables_.back().get();
    d->window = window ? window : window_;
    d->hdc = hdc_;
    d->height = 200;
    d->pixelFormatRecord.descriptor.iLayerType = static_cast<BYTE>(plane);
    zticd::DrawableDevice& dev = d->device;
    dev.lock = zticd::icdCreateLock();
    dev.owner = d;
    dev.visual.doubleBuffer = doubleBuffered ? 1 : 0;
    dev.windowWidth = 316;
    dev.windowHeight = 239;
    dev.adapterRecord = &adapter_;
    dev.selfDevice = dev.currentDevice = &dev;
    dev.services.calloc = zticd::icdDrawableCalloc;
    dev.services.realloc = zticd::icdDrawableRealloc;
    dev.services.free = zticd::icdDrawableFree;
    dev.ops.present = reinterpret_cast<zticd::DeviceProc>(&recordPresent);
    dev.ops.presentPair = reinterpret_cast<zticd::DeviceProc>(&recordPair);
    dev.ops.update = recordUpdate;
    dev.ops.regionReset = recordRegionReset;
    zticd::icdLock(&zticd::drawableListLock.cs);
    d->prev = &zticd::nullDrawable;
    d->next = zticd::nullDrawable.next;
    if (d->next) d->next->prev = d;
    zticd::nullDrawable.next = d;
    zticd::icdUnlock(&zticd::drawableListLock.cs);
    return d;
  }

  // A context drawing to the drawable, on the test DC's adapter and source.
  FakeContext* addContext(zticd::IcdDrawable* drawable) {
    contexts_.push_back(std::make_unique<FakeContext>());
    FakeContext* c = contexts_.back().get();
    c->icd.glContext = c->gc.get();
    c->icd.hdc = hdc_;
    c->icd.drawDrawable = drawable;
    c->icd.drawLink = drawable->drawContexts;
    drawable->drawContexts = &c->icd;
    c->gc->procs.notify = recordNotify;
    c->gc->services.adapterIndex = adapterIndex_;
    c->gc->services.displaySource = displaySource_;
    c->gc->services.adapter = &adapter_;
    c->gc->services.icdContext = &c->icd;
    return c;
  }

  void makeCurrent(FakeContext* c) { ztCurrentTeb.glContext = c->gc.get(); }

  HWND window_ = nullptr;
  HDC hdc_ = nullptr;
  int32_t adapterIndex_ = -1;
  int32_t displaySource_ = -1;
  zticd::AdapterRecord adapter_ = {};
  std::vector<std::unique_ptr<zticd::IcdDrawable>> drawables_;
  std::vector<std::unique_ptr<FakeContext>> contexts_;
};

}  // namespace zticd_test
