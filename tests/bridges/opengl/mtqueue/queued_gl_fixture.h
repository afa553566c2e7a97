// The fixture of the queue's road tests: a window whose context runs its
// command queue, turned on by the device's window setting before the driver
// loads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "gl_state_support.h"
#include "mtqueue/mtq_queue.h"
#include "win32/win32_control.h"

namespace mtqtest {

const char kWindowMtValue[] = "ZTGDW_OGL_ENABLEWINDOWMTON";

// A window with the queue of its context on: the device's window setting
// lets windowed contexts keep their queue.
class QueuedGlTest : public GlStateTest {
 protected:
  void beforeDriverLoad() override {
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetDword(key, kWindowMtValue, 1);
  }
  void TearDown() override {
    GlStateTest::TearDown();
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, kWindowMtValue);
  }
  zticd::IcdContext* icdContext() const { return gc_->services.icdContext; }
  zticd::MtCommandQueue* queue() const { return icdContext()->commandQueue; }
  static const zticd::GlDispatchTable* mtTable() {
    return static_cast<const zticd::GlDispatchTable*>(driverSymbol("_ZN5zticd16icdMtClientTableE"));
  }
  // The producer's next packet.
  uint8_t* cursor() const { return *queue()->producerCursor; }

  // Reads the window's pixel at (x, y) from the buffer being read.
  std::vector<unsigned char> pixel(int x, int y) {
    std::vector<unsigned char> rgba(4, 0xEE);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
};

}  // namespace mtqtest
