// Shared support of the GL-context tests: an attached process, an adapter
// record, a draw device and a service table that counts the live blocks the
// context takes from the DLL heap.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "glcore/name_table.h"
#include "hw/device/hw_driver.h"
#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "icd/icd_context.h"
#include "icd/wgl_make_current.h"
#include "bridges/opengl/icd/lifecycle_support.h"

namespace zticd_test {

// Atomic: tests of tables shared between threads allocate from two threads.
inline std::atomic<int> gLiveBlocks = 0;

inline void* countingAlloc(zticd::GlContext* gc, uint32_t bytes) {
  void* p = zticd::icdAlloc(gc, bytes);
  if (p) ++gLiveBlocks;
  return p;
}
inline void* countingCalloc(zticd::GlContext* gc, uint32_t count, uint32_t size) {
  void* p = zticd::icdCalloc(gc, count, size);
  if (p) ++gLiveBlocks;
  return p;
}
inline void countingFree(zticd::GlContext* gc, void* block) {
  if (block) --gLiveBlocks;
  zticd::icdFree(gc, block);
}

class GlContextTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    AttachedProcessTest::SetUp();
    gLiveBlocks = 0;
    zticd::gcNeighbourCalls = {};
    zticd::icdMakeCurrentCount = 1;
    zticd::gcFastEntryAllowance = 1;
    zticd::hwDisableVertexCaching = 0;
    zticd::hwContextFlagAllowance = 1;
    zticd::gcExtensionTable[zticd::kExt_GL_ARB_compatibility].enabled = 0;
    adapter_.videoMemorySize = 0x10000000;  // 256 MB: the vertex cache is on
    visual_.doubleBuffer = 1;
    visual_.rgbaMode = 1;
    template_ = zticd::icdServiceTableTemplate;
    template_.alloc = countingAlloc;
    template_.calloc = countingCalloc;
    template_.free = countingFree;
    template_.adapter = &adapter_;
    template_.icdContext = &icdContext_;
    draw_.visual = visual_;
    draw_.lastWidth = 640;
    draw_.lastHeight = 480;
    draw_.geometrySerial = 1;
    draw_.yInverted = 1;
    draw_.initialised = 1;  // a set-up window drawable, as the WGL layer leaves it
    draw_.selfDevice = draw_.currentDevice = &draw_;
  }
  void TearDown() override {
    ztCurrentTeb.glContext = zticd::dummyGlContext;
    for (zticd::GlContext* gc : created_) {
      if (gc) {
        EXPECT_EQ(gc->procs.destroy(gc), 1);
      }
    }
    EXPECT_EQ(gLiveBlocks, 0);
    AttachedProcessTest::TearDown();
  }

  // A context destroyed at the end of the test.
  zticd::GlContext* create() {
    zticd::GlContext* gc = zticd::gcCreate(&template_, &visual_);
    created_.push_back(gc);
    return gc;
  }
  // Binds the draw device and makes the context current on this thread.
  int32_t bindAndMakeCurrent(zticd::GlContext* gc, int32_t slot = 0) {
    if (!gc->drawDevice) gc->procs.setDrawables(gc, &draw_, &draw_);
    ztCurrentTeb.glContext = gc;
    return gc->procs.makeCurrent(gc, slot, nullptr);
  }

  zticd::AdapterRecord adapter_ = {};
  zticd::IcdContext icdContext_ = {};
  zticd::Visual visual_ = {};
  zticd::IcdServiceTable template_ = {};
  zticd::DrawableDevice draw_ = {};
  std::vector<zticd::GlContext*> created_;
};

inline zticd::GlProc immediateSlot(int k) { return zticd::gcImmediateTable.slots[k]; }

}  // namespace zticd_test
