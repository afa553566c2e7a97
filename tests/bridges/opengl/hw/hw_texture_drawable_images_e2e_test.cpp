// A pbuffer's colour surface bound to a texture as its image on the adapter
// the process opened over the built kernel driver: while bound the texture
// samples the surface's own resource, given back it has none and its levels
// are undefined, and neither step frees what the drawable owns.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "cil/cil_resource.h"
#include "context/drawable_device.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/texture_objects.h"
#include "hw/hw_context.h"
#include "hw/hw_surface_records.h"
#include "hw/hw_textures.h"
#include "icd/icd_context.h"
#include "icd/pbuffer.h"
#include "icd/wgl_ext_entries.h"

using namespace zticd;

class HwTextureDrawableImages : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    zticd_test::MakeCurrentTest::SetUp();
    w_ = zticd_test::makeWindow(zticd_test::kFormatA, 40, 30, 64, 32, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    const int attributes[] = {kWglTextureFormat, kWglTextureRgba, kWglTextureTarget, kWglTexture2D, 0};
    pbuffer_ = wglCreatePbufferARB(w_.hdc, zticd_test::kFormatA, 32, 16, attributes);
    ASSERT_NE(pbuffer_, nullptr);
    pdc_ = wglGetPbufferDCARB(pbuffer_);
    ASSERT_NE(pdc_, nullptr);
    // Drawing into the pbuffer once gives it its surfaces.
    ASSERT_NE(makeCurrent(pdc_, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    imClear(GL_COLOR_BUFFER_BIT);
    imFinish();
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
  }
  void TearDown() override {
    icdDrvReleaseContext(0);
    if (pbuffer_) {
      wglReleasePbufferDCARB(pbuffer_, pdc_);
      EXPECT_TRUE(wglDestroyPbufferARB(pbuffer_));
    }
    if (handle_) icdDeleteContext(handle_);
    closeWindow(w_);
    zticd_test::MakeCurrentTest::TearDown();
  }
  const HwSurface* pbufferFront() {
    PbufferRecord* record = icdFindPbuffer(pbuffer_);
    IcdDrawable* drawable = record && record->window ? drawableOf(record->window) : nullptr;
    return drawable ? drawable->device.surfaceBuffers[kSurfPbufferFront].surface : nullptr;
  }
  TextureObject* boundTexture() {
    GLuint name = 0;
    imGenTextures(1, &name);
    imBindTexture(GL_TEXTURE_2D, name);
    return gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D));
  }

  zticd_test::TestWindow w_;
  uint32_t handle_ = 0;
  HANDLE pbuffer_ = nullptr;
  HDC pdc_ = nullptr;
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
};

TEST_F(HwTextureDrawableImages, TheTextureBorrowsTheSurfaceAndGivesItBack) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(front->resource, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  const uint32_t live = probeLiveAllocations();

  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->resource, front->resource);
  EXPECT_EQ(h->textureView, front->textureView);
  EXPECT_EQ(h->resourceLevels, 1u);
  EXPECT_EQ(h->resourceLayers, 1u);
  EXPECT_EQ(h->validLevels & 1u, 1u);
  EXPECT_EQ(h->levels[0][0].width, 32u);
  EXPECT_EQ(h->levels[0][0].height, 16u);
  EXPECT_NE(h->levels[0][0].format, 112u);
  EXPECT_EQ(h->resourceFormat, h->levels[0][0].format);
  EXPECT_EQ(probeLiveAllocations(), live) << "the surface is shared, not copied";

  ASSERT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->textureView, nullptr);
  EXPECT_EQ(h->resourceLevels, 0u);
  EXPECT_EQ(h->resourceFormat, 112u);
  EXPECT_EQ(h->levels[0][0].width, 0u);
  EXPECT_EQ(h->levels[0][0].format, 112u);
  // Undefined, not stale: nothing is uploaded for the level again.
  EXPECT_EQ(h->validLevels & 1u, 1u);
  EXPECT_EQ(probeLiveAllocations(), live);
  EXPECT_EQ(pbufferFront(), front);
  EXPECT_EQ(front->resource->resource->width, 32u);
}

TEST_F(HwTextureDrawableImages, DeletingABoundTextureLeavesTheSurfaceToItsDrawable) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  const uint32_t live = probeLiveAllocations();
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  GLuint name = t->name;
  imDeleteTextures(1, &name);
  EXPECT_EQ(probeLiveAllocations(), live);
  ASSERT_EQ(pbufferFront(), front);
  ASSERT_NE(front->resource, nullptr);
  EXPECT_EQ(front->resource->resource->width, 32u);
  // The pbuffer still draws into its own surface.
  ASSERT_NE(makeCurrent(pdc_, handle_), nullptr);
  imClear(GL_COLOR_BUFFER_BIT);
  imFinish();
  EXPECT_EQ(gc_->errorLatch, 0u);
}
