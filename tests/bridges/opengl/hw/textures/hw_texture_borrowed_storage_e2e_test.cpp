// Storage a texture borrows, on the adapter the process opened over the
// built kernel driver: a pbuffer's colour surface bound as its image (while
// bound the texture samples the surface's own resource, given back it has
// none and its levels are undefined, and neither step frees what the
// drawable owns), the surfaces announced again when lists are shared, and
// a buffer object's storage behind a buffer texture.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "chip/cil_views.h"
#include "cil/cil_resource.h"
#include "context/drawable_device.h"
#include "context/records/hw_surface_records.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_objects.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/textures/hw_textures.h"
#include "icd/icd_context.h"
#include "icd/pbuffer.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_registry.h"
#include "pixel/texture_formats.h"

using namespace zticd;

namespace {
// Filled by the wrapper below in call order. It outlives each test and SetUp does not empty it, so
// a test clears it right before the step whose calls it counts.
std::vector<const zticd::CilResource*> surfacesBound;
}  // namespace

extern "C" HRESULT __real__ZN5zticd23cilBindSurfaceAsTextureEPNS_9CilDeviceEPNS_11CilResourceE(
    zticd::CilDevice* device, zticd::CilResource* resource);
// The symbol names spell out the mangled form of cilBindSurfaceAsTexture, hence extern "C".
// Renaming that function or changing its parameter types changes the mangled name, and these two
// declarations must follow. The resource is recorded before the call is forwarded, so a failing
// bind is listed too, and the caller gets the real result.
extern "C" HRESULT __wrap__ZN5zticd23cilBindSurfaceAsTextureEPNS_9CilDeviceEPNS_11CilResourceE(
    zticd::CilDevice* device, zticd::CilResource* resource) {
  surfacesBound.push_back(resource);
  return __real__ZN5zticd23cilBindSurfaceAsTextureEPNS_9CilDeviceEPNS_11CilResourceE(device, resource);
}

// Gives each test a window, a context and a texturable 32x16 pbuffer that already has its
// surfaces, with the window current when the test body starts.
class HwTextureBorrowedStorage : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    zticd_test::MakeCurrentTest::SetUp();
    w_ = zticd_test::makeWindow(zticd_test::kFormatA, 40, 30, 64, 32, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    // Name and value pairs ended by a zero. The texture format and target are what allow
    // wglBindTexImageARB on this pbuffer later.
    const int attributes[] = {kWglTextureFormat, kWglTextureRgba, kWglTextureTarget, kWglTexture2D, 0};
    pbuffer_ = wglCreatePbufferARB(w_.hdc, zticd_test::kFormatA, 32, 16, attributes);
    ASSERT_NE(pbuffer_, nullptr);
    pdc_ = wglGetPbufferDCARB(pbuffer_);
    ASSERT_NE(pdc_, nullptr);
    // Drawing into the pbuffer once gives it its surfaces.
    ASSERT_NE(makeCurrent(pdc_, handle_), nullptr);
    // Read after the first make-current, which the hardware context pointer taken next depends on.
    gc_ = contextOf(handle_)->glContext;
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    imClear(GL_COLOR_BUFFER_BIT);
    imFinish();
    // Back to the window, so the pbuffer is a source of texels in the tests and not the drawable
    // being rendered to.
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
  }
  // Runs even when an assertion ended SetUp early, so the pbuffer and the context are checked
  // before they are destroyed. A test that destroys either one itself must reset the member to
  // null or zero, or it would be destroyed twice. The context is released first so that nothing is
  // current while its drawables go away.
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
  // Walks from the pbuffer's record to its window and on to the drawable at each call, giving null
  // if a link is missing. Because nothing is cached, comparing a later result with an earlier one
  // shows whether the drawable still has the same surface.
  const HwSurface* pbufferFront() {
    PbufferRecord* record = icdFindPbuffer(pbuffer_);
    IcdDrawable* drawable = record && record->window ? drawableOf(record->window) : nullptr;
    return drawable ? drawable->device.surfaceBuffers[kSurfPbufferFront].surface : nullptr;
  }
  // Makes a new name on each call and leaves it bound to GL_TEXTURE_2D in place of the previous
  // texture. It looks in gc_, so the fixture's context must be the current one.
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
  // Both pointers belong to the context behind handle_ and must not be used once that context is
  // deleted.
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
};

TEST_F(HwTextureBorrowedStorage, TheTextureBorrowsTheSurfaceAndGivesItBack) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(front->resource, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  // Counted once the texture object exists, so a later difference comes from binding or giving
  // back the surface.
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
  EXPECT_EQ(h->levels[0][0].format, 69u) << "the RGBA8 format the pbuffer's surfaces were made with";
  EXPECT_EQ(h->resourceFormat, h->levels[0][0].format);
  // The GL texture object keeps its own record of the level, apart from the hardware one checked
  // above, and the bind has to fill both.
  EXPECT_EQ(t->levels[0][0].width, 32);
  EXPECT_EQ(t->levels[0][0].height, 16);
  ASSERT_NE(t->levels[0][0].formatInfo, nullptr);
  EXPECT_EQ(t->levels[0][0].formatInfo->id, 69u);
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
  // The drawable must still have the very same surface, and reading the width goes through its
  // resource, which the release must have left alive.
  EXPECT_EQ(pbufferFront(), front);
  EXPECT_EQ(front->resource->resource->width, 32u);
}

TEST_F(HwTextureBorrowedStorage, DeletingABoundTextureLeavesTheSurfaceToItsDrawable) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  const uint32_t live = probeLiveAllocations();
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  // Copied out first, as t is not to be touched after the deletion.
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

TEST_F(HwTextureBorrowedStorage, SharedListsAnnounceTheBoundSurfacesToTheDevice) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  surfacesBound.clear();
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  ASSERT_EQ(surfacesBound.size(), 1u);
  EXPECT_EQ(surfacesBound[0], front->resource->resource);
  // A texture without a surface is passed over.
  boundTexture();
  surfacesBound.clear();
  // Called directly through the device's hook, so no second context is needed here.
  gc_->hw.device.shareLists(gc_);
  ASSERT_EQ(surfacesBound.size(), 1u);
  EXPECT_EQ(surfacesBound[0], front->resource->resource);
  ASSERT_TRUE(wglReleaseTexImageARB(pbuffer_, kWglFrontLeft));
  surfacesBound.clear();
  gc_->hw.device.shareLists(gc_);
  EXPECT_TRUE(surfacesBound.empty());
}

TEST_F(HwTextureBorrowedStorage, ABufferTextureSamplesTheBuffersOwnStorage) {
  GLuint buffer = 0;
  imGenBuffers(1, &buffer);
  imBindBuffer(GL_TEXTURE_BUFFER, buffer);
  // At four bytes per RGBA8 texel, 64 bytes make the 16 texels of width expected below.
  std::vector<uint8_t> data(64, 0x5A);
  imBufferData(GL_TEXTURE_BUFFER, 64, data.data(), GL_STATIC_DRAW);
  BufferObject* b = gc_->bufferObjects.bindings[gcBufferBindingIndex(GL_TEXTURE_BUFFER)].object;
  ASSERT_NE(b, nullptr);
  // Points at the buffer object's storage pointer, not at the storage itself. The check after
  // detaching fetches it again and compares the resource with the one saved here.
  HwBuffer** slot = hwBufferObjectStorage(b);
  ASSERT_NE(slot, nullptr);
  HwResource* storage = (*slot)->resource;
  ASSERT_NE(storage, nullptr);
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_BUFFER, name);
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_BUFFER));
  ASSERT_NE(t, nullptr);
  imTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
  EXPECT_EQ(gc_->errorLatch, 0u);
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->resource, storage);
  ASSERT_NE(h->textureView, nullptr);
  EXPECT_EQ(h->textureView->resource, storage->resource);
  EXPECT_EQ(h->textureView->mipCount, 1u);
  EXPECT_EQ(h->levels[0][0].width, 16u) << "64 bytes of RGBA8 texels";
  EXPECT_EQ(h->levels[0][0].height, 1u);
  EXPECT_EQ(h->resourceLevels, 1u);
  EXPECT_EQ(h->validLevels & 1u, 1u);
  EXPECT_EQ(h->levels[0][0].format, h->resourceFormat);

  // Detached: the texture lets go, the buffer keeps its storage.
  imTexBufferARB(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->textureView, nullptr);
  ASSERT_NE(hwBufferObjectStorage(b), nullptr);
  EXPECT_EQ((*hwBufferObjectStorage(b))->resource, storage);
  imDeleteTextures(1, &name);
  imDeleteBuffers(1, &buffer);
}

// A texture of shared names keeps the pbuffer's surface after the context
// that bound it is gone; destroying the pbuffer then takes the surface,
// and the texture must let go of it: the context that still has the
// texture samples nothing of the destroyed surface and deletes the texture
// cleanly.
TEST_F(HwTextureBorrowedStorage, ASurfaceDestroyedWhileATextureBorrowsItIsTakenBackFromTheTexture) {
  const HwSurface* front = pbufferFront();
  ASSERT_NE(front, nullptr);
  TextureObject* t = boundTexture();
  ASSERT_NE(t, nullptr);
  const GLuint name = t->name;
  ASSERT_TRUE(wglBindTexImageARB(pbuffer_, kWglFrontLeft));
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->resource, front->resource);

  const uint32_t other = icdCreateLayerContext(w_.hdc, 0);
  ASSERT_NE(other, 0u);
  // Sharing has to happen while the first context still exists, since the second one then keeps
  // the texture's name and object alive after the first is deleted.
  ASSERT_TRUE(icdShareLists(handle_, other));
  icdDrvReleaseContext(0);
  ASSERT_NE(makeCurrent(w_.hdc, other), nullptr);
  ASSERT_TRUE(icdDeleteContext(handle_));
  // Keeps TearDown from deleting the context a second time; pbuffer_ is nulled below for the same
  // reason.
  handle_ = 0;
  wglReleasePbufferDCARB(pbuffer_, pdc_);
  ASSERT_TRUE(wglDestroyPbufferARB(pbuffer_));
  pbuffer_ = nullptr;

  // gc_ went with the deleted context, so the rest of the test works through the second context's
  // own pointer.
  GlContext* gc = contextOf(other)->glContext;
  ASSERT_EQ(gcCurrent(), gc);
  // Finding the same object under the old name shows that t survived, which the reads through h
  // below rely on.
  ASSERT_EQ(gcNameTableLookup(gc->names[kNamesTextures], name), t);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->textureView, nullptr);
  EXPECT_EQ(h->resourceLevels, 0u);
  EXPECT_EQ(h->resourceFormat, 112u);
  EXPECT_EQ(h->levels[0][0].width, 0u);
  EXPECT_EQ(h->levels[0][0].format, 112u);
  imDeleteTextures(1, &name);
  EXPECT_EQ(gc->errorLatch, 0u);
  icdDrvReleaseContext(0);
  EXPECT_TRUE(icdDeleteContext(other));
}
