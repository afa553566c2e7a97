// A current GL context for the imaging tests: the exported GL functions are
// called through the context's dispatch, errors and dirty words are read
// from the context, and back-end notifications are recorded.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "dispatch/gl_extension_table.h"
#include "pixel/imaging.h"
#include "pixel/memory_transfer.h"

namespace zticd_test {

// One back-end notification: its slot and its arguments after the context.
struct HwCall {
  int slot;
  std::vector<uint64_t> args;
};
inline std::vector<HwCall> gHwCalls;

// Integer arguments are stored as they are; pointers by address.
template <typename T>
uint64_t argWord(T v) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v));
  else
    return static_cast<uint64_t>(static_cast<uint32_t>(v));
}
template <int Slot, typename... A>
void recordCall(zticd::GlContext*, A... a) {
  gHwCalls.push_back({Slot, {argWord(a)...}});
}

class ImagingTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    gHwCalls.clear();
    gc = create();
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(bindAndMakeCurrent(gc), 1);
    gc->errorLatch = 0;
    std::memset(&gc->dirty, 0, sizeof gc->dirty);
  }
  void TearDown() override {
    for (int id : extensionsSet_) zticd::gcExtensionTable[id].enabled = saved_[id];
    GlContextTest::TearDown();
  }
  uint32_t takeError() {
    const uint32_t e = gc->errorLatch;
    gc->errorLatch = 0;
    return e;
  }
  void setExtension(int id, uint8_t on) {
    if (!saved_.count(id)) saved_[id] = zticd::gcExtensionTable[id].enabled, extensionsSet_.push_back(id);
    zticd::gcExtensionTable[id].enabled = on;
  }
  uint32_t swWord(int k) const { return gc->dirty.sw.words[k]; }

  // Runs a float RGBA image (width x height) through the context's pixel
  // transfer operations into a float RGBA target of targetWidth columns.
  std::vector<float> transferRgba(const std::vector<float>& image, int32_t width, int32_t height,
                                  int32_t targetWidth, int32_t targetHeight, int32_t dimensions = 2) {
    std::vector<float> out(static_cast<size_t>(targetWidth) * targetHeight * 4, -9.0f);
    zticd::PixelTransfer* t = &gc->pixel.transferDescriptor;
    zticd::pxClearTransfer(t);
    t->zoomX = t->zoomY = 1.0f;
    zticd::pxSetSourceMemory(t, width, height, GL_RGBA, GL_FLOAT, image.data());
    zticd::pxSetTargetMemory(t, GL_RGBA, GL_FLOAT, out.data());
    t->targetRowLength = targetWidth;
    t->targetImageHeight = targetHeight;
    zticd::pxComputeTargetAddressing(t);
    t->clampAllowed = 0;
    t->imageDimensions = dimensions;
    zticd::pxTransferImage(t, gc, 1);
    return out;
  }

  zticd::GlContext* gc = nullptr;

 private:
  std::map<int, uint8_t> saved_;
  std::vector<int> extensionsSet_;
};

}  // namespace zticd_test
