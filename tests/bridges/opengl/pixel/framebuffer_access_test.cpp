// The pixel path's view of the context's framebuffer records: the records
// the context points at when its software context described them, the
// context's visual before that, and the fragment routine of the software
// context.
#include "pixel/framebuffer_access.h"

#include <vector>

#include "pixel_test_support.h"
#include "surface_access_support.h"

namespace zticd {
namespace {

class FramebufferAccess : public PixelFixture {
 protected:
  ~FramebufferAccess() override { pxTestUnbind(gc.get()); }
};

// Before any record is described, both sides describe the visual: alpha
// when it has alpha bits, depth as the low bits of a 32-bit word (a 16-bit
// record up to 16 bits), stencil as its bits, and no routines.
TEST_F(FramebufferAccess, WithoutRecordsBothSidesDescribeTheVisual) {
  struct Row {
    uint32_t alpha, depth, stencil;
    uint8_t hasAlpha;
    int32_t depthRecordBits;
    uint32_t depthMask, stencilMask;
  } const rows[] = {
      {8, 24, 8, 1, 32, 0xFFFFFFu, 0xFFu},
      {0, 16, 0, 0, 16, 0xFFFFu, 0x0u},
      {1, 17, 1, 1, 32, 0x1FFFFu, 0x1u},
      {8, 32, 32, 1, 32, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.depth);
    gc->visual.alphaBits = r.alpha;
    gc->visual.depthBits = r.depth;
    gc->visual.stencilBits = r.stencil;
    for (SwDrawableBuffers* b : {pxDrawBuffers(gc.get()), pxReadBuffers(gc.get())}) {
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->hasAlpha, r.hasAlpha);
      EXPECT_EQ(b->stencilBits, static_cast<int32_t>(r.stencil));
      EXPECT_EQ(b->depth.bits, r.depthRecordBits);
      EXPECT_EQ(b->depth.zMax, r.depthMask);
      EXPECT_EQ(b->depth.mask, r.depthMask);
      EXPECT_EQ(b->stencil.mask, r.stencilMask);
      EXPECT_EQ(b->depth.store, nullptr);
      EXPECT_EQ(b->depth.read, nullptr);
      EXPECT_EQ(b->stencil.store, nullptr);
    }
  }
  EXPECT_EQ(pxDrawColorAccess(gc.get()), nullptr) << "no colour record without a software context";
  EXPECT_EQ(pxReadColorAccess(gc.get()), nullptr);
}

std::vector<int32_t> gShaded;

// The records the context points at are the ones the path uses, each side
// its own; a fragment goes to the software context's routine, and nowhere
// without one.
TEST_F(FramebufferAccess, TheContextsRecordsAndFragmentRoutineAreUsed) {
  const SwFragment f = {3, 4, 0, 0, 0, 0, 0};
  gShaded.clear();
  pxShadeRasterFragment(gc.get(), nullptr, &f);
  EXPECT_TRUE(gShaded.empty()) << "no software context";
  pxTestSoftware(gc.get());
  pxShadeRasterFragment(gc.get(), nullptr, &f);
  EXPECT_TRUE(gShaded.empty()) << "no fragment routine";

  gc->visual.alphaBits = 8;
  SwColorBufferAccess draw{}, read{};
  SwDrawableBuffers drawBuffers{}, readBuffers{};
  drawBuffers.stencilBits = 4;
  readBuffers.stencilBits = 2;
  pxTestBind(gc.get(), &draw, &read, &drawBuffers, &readBuffers,
             [](GlContext*, SwColorBufferAccess*, const SwFragment* g) { gShaded.push_back(g->x * 10 + g->y); });
  EXPECT_EQ(pxDrawColorAccess(gc.get()), &draw);
  EXPECT_EQ(pxReadColorAccess(gc.get()), &read);
  EXPECT_EQ(pxDrawBuffers(gc.get()), &drawBuffers);
  EXPECT_EQ(pxReadBuffers(gc.get()), &readBuffers);
  EXPECT_EQ(pxReadBuffers(gc.get())->hasAlpha, 0) << "the record, not the visual";
  pxShadeRasterFragment(gc.get(), &draw, &f);
  EXPECT_EQ(gShaded, std::vector<int32_t>{34});
}

}  // namespace
}  // namespace zticd
