// Shared support of the pbuffer tests: an attached process whose adapters
// take the recording pbuffer set-up, helpers to look at a pbuffer's record,
// window and drawable, and a GL context stand-in whose bind and release
// procedures record what the WGL layer asks of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <win/teb.h>

#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "hw/present/hw_drawables.h"
#include "hw/device/hw_driver.h"
#include "icd/icd_context.h"
#include "icd/icd_process.h"
#include "icd/pbuffer.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_registry.h"
#include "lifecycle_support.h"
#include "win32/user32_control.h"

namespace zticd_test {

// A double-buffered RGBA format with depth and stencil that GDI sees: the
// adapter's format 50 on a 32-bit display (RGBA8, depth 24, stencil 8,
// exchange swaps).
constexpr int kGdiFormat = 50;

inline uint32_t lastErrorFor(uint32_t code) { return code | 0xC0070000u; }

class PbufferTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    AttachedProcessTest::SetUp();
    baseline_ = ztplat::user32Counts();
  }
  void TearDown() override {
    // Every case takes down what it made; a leftover pbuffer is a fault of
    // the case (the process detach below would still collect it).
    EXPECT_EQ(zticd::icdPbufferListHead(), nullptr);
    AttachedProcessTest::TearDown();
  }

  static zticd::PbufferRecord* record(HANDLE pbuffer) { return zticd::icdFindPbuffer(pbuffer); }
  static zticd::IcdDrawable* drawableOf(HANDLE pbuffer) {
    zticd::PbufferRecord* r = record(pbuffer);
    return r && r->window ? zticd::icdFindDrawable(0, nullptr, r->window) : nullptr;
  }
  static int dcEntries(HANDLE pbuffer) {
    int n = 0;
    for (zticd::PbufferDC* e = record(pbuffer)->dcList; e; e = e->next) ++n;
    return n;
  }
  static HANDLE create(int format, const std::vector<int>& attributes = {}) {
    std::vector<int> list = attributes;
    list.push_back(0);
    return zticd::wglCreatePbufferARB(nullptr, format, 64, 32, list.data());
  }
  static HANDLE createTexture(int textureFormat, int target, int mipmap = 0) {
    return create(kGdiFormat, {zticd::kWglTextureFormat, textureFormat, zticd::kWglTextureTarget, target,
                               zticd::kWglMipmapTexture, mipmap});
  }

  ztplat::User32Counts baseline_;
};

// A GL context as far as the WGL layer reaches it for render texture: its
// procedures record the calls, and it is linked in the context list like a
// created context.
struct FakeGlContext {
  struct Call {
    zticd::DrawableDevice* device;
    int32_t index;
    bool windowAlive;  // the pbuffer's window still existed at the call
  };

  FakeGlContext() : gc(new zticd::GlContext()) {
    context.glContext = gc.get();
    context.ownerThread = zticd::kNoOwnerThread;
    gc->services.icdContext = &context;
    gc->procs.bindTexImage = reinterpret_cast<zticd::GcProc>(&bind);
    gc->procs.releaseTexImage = reinterpret_cast<zticd::GcProc>(&release);
    gc->procs.notify = &notify;
    zticd::icdLinkContext(&context);
    instances().push_back(this);
  }
  ~FakeGlContext() {
    std::erase(instances(), this);
    loseCurrent();
    if (linked()) zticd::icdUnlinkContext(&context);
  }
  FakeGlContext(const FakeGlContext&) = delete;
  FakeGlContext& operator=(const FakeGlContext&) = delete;

  void makeCurrent() { ztCurrentTeb.glContext = gc.get(); }
  void loseCurrent() {
    if (ztCurrentTeb.glContext == gc.get()) ztCurrentTeb.glContext = zticd::dummyGlContext;
  }
  bool linked() const { return zticd::icdFindContextByGlContext(gc.get()) == &context; }
  static FakeGlContext* of(zticd::GlContext* gc) {
    for (FakeGlContext* f : instances())
      if (f->gc.get() == gc) return f;
    return nullptr;
  }
  static std::vector<FakeGlContext*>& instances() {
    static std::vector<FakeGlContext*> all;
    return all;
  }

  // Attaches the buffer like the GL objects' bind: the texture name and the
  // binding context go into the buffer record.
  static BOOL bind(zticd::GlContext* gc, zticd::DrawableDevice* device, HANDLE, int32_t index) {
    FakeGlContext* self = of(gc);
    self->binds.push_back({device, index, device->owner && IsWindow(device->owner->window) != FALSE});
    if (!self->bindResult) return FALSE;
    device->buffers[index].boundTexture = 7;
    device->buffers[index].boundContext = reinterpret_cast<uintptr_t>(gc);
    return TRUE;
  }
  static BOOL release(zticd::GlContext* gc, zticd::DrawableDevice* device, int32_t index) {
    FakeGlContext* self = of(gc);
    self->releases.push_back({device, index, device->owner && IsWindow(device->owner->window) != FALSE});
    if (!self->releaseResult) return FALSE;
    device->buffers[index].boundTexture = 0;
    device->buffers[index].boundContext = 0;
    return TRUE;
  }
  static void notify(zticd::GlContext* gc, uint32_t events, int32_t flag) {
    of(gc)->notifications.push_back({events, flag});
  }

  zticd::IcdContext context = {};
  std::unique_ptr<zticd::GlContext> gc;
  BOOL bindResult = TRUE;
  BOOL releaseResult = TRUE;
  std::vector<Call> binds;
  std::vector<Call> releases;
  std::vector<std::pair<uint32_t, int32_t>> notifications;
};

}  // namespace zticd_test
