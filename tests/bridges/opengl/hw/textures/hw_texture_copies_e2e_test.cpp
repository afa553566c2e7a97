// Copies from a window's read surface into textures on the adapter the
// process opened over the built kernel driver: the blit descriptors the
// copies hand the chip layer (recorded by wrapping cilBlt at link time),
// the clipping of the source rectangle, the copies left to software and
// the pixel-transfer test.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "base/registry_store.h"
#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "chip/cil_blt.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/textures/hw_texture_copies.h"
#include "hw/textures/hw_textures.h"
#include "icd/icd_context.h"
#include "win32/user32_control.h"

namespace zticd {
namespace {

std::vector<CilBltDesc> blits;
std::vector<CilBltDesc> levelBlits;  // the 3D engine's draws

}  // namespace
}  // namespace zticd

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                           const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                           const zticd::CilBltDesc* desc) {
  if (desc->flags & 0x20) zticd::blits.push_back(*desc);
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

extern "C" HRESULT __real__ZN5zticd12cilBlt3dDrawEPNS_9CilDeviceEPNS_10CilBltDescEPPj(zticd::CilDevice* device,
                                                                                     zticd::CilBltDesc* desc,
                                                                                     uint32_t** cursor);
extern "C" HRESULT __wrap__ZN5zticd12cilBlt3dDrawEPNS_9CilDeviceEPNS_10CilBltDescEPPj(zticd::CilDevice* device,
                                                                                     zticd::CilBltDesc* desc,
                                                                                     uint32_t** cursor) {
  zticd::levelBlits.push_back(*desc);
  return __real__ZN5zticd12cilBlt3dDrawEPNS_9CilDeviceEPNS_10CilBltDescEPPj(device, desc, cursor);
}

namespace zticd {
namespace {

using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::TestWindow;

class HwTextureCopies : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    zticd_test::MakeCurrentTest::SetUp();
    // Clears that leave pixels: the context's device reads the setting from
    // the adapter key when the context is made.
    const DWORD one = 1;
    ztplat::regSetValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_UseCPUClearViews", REG_DWORD, &one,
                        sizeof one);
    w_ = zticd_test::makeWindow(kFormatA, 40, 30, 64, 32, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    d_ = &drawableOf(w_.window)->device;
    ASSERT_EQ(hw_->device.settings.ZTGDW_UseCPUClearViews, 1u);
    imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    imClear(GL_COLOR_BUFFER_BIT);
    blits.clear();
    levelBlits.clear();
  }
  void TearDown() override {
    icdDrvReleaseContext(0);
    if (handle_) icdDeleteContext(handle_);
    closeWindow(w_);
    zticd_test::MakeCurrentTest::TearDown();
  }
  // A 16 x 8 texture of `internalFormat` on unit 0, level 0 defined.
  TextureObject* texture(GLint internalFormat = GL_RGBA8) {
    GLuint name = 0;
    imGenTextures(1, &name);
    imBindTexture(GL_TEXTURE_2D, name);
    imTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    std::vector<uint8_t> image(16 * 8 * 4, 0x11);
    imTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    return gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D));
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  CilResource* backBuffer() {
    const HwSurface* s = d_->surfaceBuffers[kSurfBackLeft].surface;
    return s && s->resource ? s->resource->resource : nullptr;
  }

  TestWindow w_;
  uint32_t handle_ = 0;
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  DrawableDevice* d_ = nullptr;
};

TEST_F(HwTextureCopies, CopyTexSubImageBlitsTheClippedRectangleFromTheReadSurface) {
  struct Case {
    GLint xoffset, yoffset, x, y;
    GLsizei width, height;
    CilBltBox source;  // rows of the 32-row window, upside down when the window is
    CilBltBox target;
  };
  // The window's rows run against GL's y: row r of GL is surface row 32 - r.
  const Case cases[] = {
      {1, 2, 4, 2, 8, 4, {4, 30, 12, 26, 0, 1}, {1, 2, 9, 6, 0, 1}},
      // Three columns left of the surface: the target moves right by 3.
      {0, 0, -3, 0, 8, 4, {0, 32, 5, 28, 0, 1}, {3, 0, 8, 4, 0, 1}},
      // Two rows below the surface: the target moves down by 2.
      {2, 1, 10, -2, 4, 5, {10, 32, 14, 29, 0, 1}, {2, 3, 6, 6, 0, 1}},
      // Past the right and top edges: 4 columns and 2 rows are left.
      {0, 0, 60, 30, 8, 4, {60, 2, 64, 0, 0, 1}, {0, 0, 4, 2, 0, 1}},
      // One column and one row left.
      {5, 4, 63, 31, 4, 4, {63, 1, 64, 0, 0, 1}, {5, 4, 6, 5, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
    TextureObject* t = texture();
    ASSERT_NE(t, nullptr);
    HwTexture* h = hwTextureOf(t);
    blits.clear();
    imCopyTexSubImage2D(GL_TEXTURE_2D, 0, c.xoffset, c.yoffset, c.x, c.y, c.width, c.height);
    EXPECT_EQ(error(), 0u);
    // The level went up whole before the copy (its resource made by the
    // copy when the image left none).
    ASSERT_NE(h->resource, nullptr);
    ASSERT_EQ(blits.size(), 1u);
    const CilBltDesc& b = blits[0];
    EXPECT_EQ(b.flags, 0x20u);
    EXPECT_EQ(b.source, backBuffer());
    EXPECT_EQ(b.sourceSubresource, 0u);
    EXPECT_EQ(b.target, h->resource->resource);
    EXPECT_EQ(b.targetSubresource, 0u);
    EXPECT_EQ(b.source->format, 80u);
    EXPECT_EQ(b.target->format, 28u);
    const int32_t* s = &b.sourceBox.left;
    const int32_t* d = &b.targetBox.left;
    const int32_t* es = &c.source.left;
    const int32_t* ed = &c.target.left;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(s[i], es[i]) << "source word " << i;
      EXPECT_EQ(d[i], ed[i]) << "target word " << i;
    }
    // The chip holds the level; the client copy is not the current image.
    EXPECT_EQ(h->validLevels & 1u, 1u);
    EXPECT_EQ(t->storedLevels & 1u, 0u);
  }
}

TEST_F(HwTextureCopies, CopiesTheChipCannotDoAreLeftToSoftware) {
  // A rectangle wholly outside the surface succeeds without a blit.
  TextureObject* t = texture();
  ASSERT_NE(t, nullptr);
  HwTexture* h = hwTextureOf(t);
  imCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 70, 0, 4, 4);
  EXPECT_EQ(error(), 0u);
  EXPECT_TRUE(blits.empty());
  EXPECT_EQ(h->validLevels & 1u, 1u);
  EXPECT_EQ(t->storedLevels & 1u, 0u);
  EXPECT_EQ(gc_->hw.copyTexSubImage2D(gc_, t, 0, 0, -10, 0, 10, 4, 0, 0), 1);
  EXPECT_TRUE(blits.empty());

  // A red scale of 0.5: the chip refuses, the level is invalid on the chip
  // and the GL side's copy holds the image.
  gc_->pixel.transfer.scale[0] = 0.5f;
  imCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(error(), 0u);
  EXPECT_TRUE(blits.empty());
  EXPECT_EQ(h->validLevels & 1u, 0u);
  EXPECT_EQ(t->storedLevels & 1u, 1u);
  // The chip's image of the level came back into a client copy first, so
  // the software copy had an image to write into.
  EXPECT_NE(t->levels[0][0].storage, nullptr);
  gc_->pixel.transfer.scale[0] = 1.0f;

  // A level beyond the resource's levels.
  std::vector<uint8_t> image(8 * 4 * 4, 0x22);
  imTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_EQ(h->resourceLevels, 1u);
  h->validLevels |= 0x2u;
  blits.clear();
  EXPECT_EQ(gc_->hw.copyTexSubImage2D(gc_, t, 0, 1, 0, 0, 4, 4, 0, 0), 0);
  EXPECT_TRUE(blits.empty());
  EXPECT_EQ(h->validLevels & 0x2u, 0u);

  // No read surface: nothing to copy from.
  CilViewDesc* read = hw_->readColorView;
  hw_->readColorView = nullptr;
  EXPECT_EQ(gc_->hw.copyTexSubImage2D(gc_, t, 0, 0, 0, 0, 4, 4, 0, 0), 0);
  EXPECT_EQ(gc_->hw.copyTexImage2D(gc_, t, 0, 0, 0, 0), 0);
  EXPECT_EQ(h->validLevels & 1u, 0u);
  hw_->readColorView = read;
  EXPECT_TRUE(blits.empty());
}

TEST_F(HwTextureCopies, CopyTexImageDefinesTheLevelAndBlitsTheWholeOfIt) {
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_2D, name);
  imTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  imCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -2, 28, 8, 8, 0);
  EXPECT_EQ(error(), 0u);
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D));
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->resource->resource->width, 8u);
  EXPECT_EQ(h->resource->resource->height, 8u);
  EXPECT_EQ(h->resourceLevels, 1u);
  ASSERT_EQ(blits.size(), 1u);
  const CilBltBox& s = blits[0].sourceBox;
  const CilBltBox& d = blits[0].targetBox;
  // Columns 0-6 of GL rows 28-32 (surface rows 4 down to 0).
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.right, 6);
  EXPECT_EQ(s.top, 4);
  EXPECT_EQ(s.bottom, 0);
  EXPECT_EQ(d.left, 2);
  EXPECT_EQ(d.right, 8);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.bottom, 4);
  EXPECT_EQ(blits[0].flags, 0x20u);
  EXPECT_EQ(blits[0].target, h->resource->resource);
  EXPECT_EQ(h->validLevels & 1u, 1u);
  EXPECT_EQ(t->storedLevels & 1u, 0u);
  EXPECT_EQ(t->levels[0][0].storage, nullptr);
}

TEST_F(HwTextureCopies, PixelTransferOfTheCopyMustBeTheIdentity) {
  struct Row {
    int field;  // 0 red scale, 1 depth bias, 2 index shift, 3 map colour, 4 histogram, 5 colour matrix
    uint32_t base, internal;
    bool chip;
  };
  const Row rows[] = {
      {-1, GL_RGBA, GL_RGBA8, true},
      {0, GL_RGBA, GL_RGBA8, false},
      {0, GL_RGBA, 0x8D7C /* GL_RGBA8UI */, true},
      {3, GL_RGBA, GL_RGBA8, false},
      {4, GL_RGBA, GL_RGBA8, false},
      {5, GL_RGBA, GL_RGBA8, false},
      {0, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, true},
      {1, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, false},
      {2, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24, true},
      {2, GL_DEPTH_STENCIL, 0x88F0 /* GL_DEPTH24_STENCIL8 */, false},
      {-1, GL_DEPTH_STENCIL, 0x88F0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "field " << r.field << " base " << std::hex << r.base);
    PixelTransferState& p = gc_->pixel.transfer;
    const PixelTransferState saved = p;
    const uint32_t kind = gc_->transform.color.top->matrix.kind;
    switch (r.field) {
      case 0: p.scale[0] = 0.5f; break;
      case 1: p.bias[4] = 0.25f; break;
      case 2: p.indexShift = 1; break;
      case 3: p.mapColor = 1; break;
      case 4: gc_->enables.histogram = 1; break;
      case 5: gc_->transform.color.top->matrix.kind = 0; break;
      default: break;
    }
    EXPECT_EQ(hwCopyTransferIsIdentity(gc_, r.base, r.internal), r.chip);
    p = saved;
    gc_->enables.histogram = 0;
    gc_->transform.color.top->matrix.kind = kind;
  }
}

TEST_F(HwTextureCopies, GeneratedMipmapLevelsAreBlitsOfTheLevelAbove) {
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_2D, name);
  imTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  std::vector<uint8_t> image(8 * 4 * 4, 0x40);
  imTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(error(), 0u);
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_2D));
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->resourceLevels, 4u);
  EXPECT_EQ(h->resource->resource->mipLevels, 4u);
  EXPECT_EQ(h->validLevels, 0xFu);
  EXPECT_EQ(t->baseLevelOnly, 0);
  struct Row {
    uint32_t source, target;
    CilBltBox from, to;
  };
  const Row rows[] = {
      {0, 1, {0, 0, 8, 4, 0, 1}, {0, 0, 4, 2, 0, 1}},
      {1, 2, {0, 0, 4, 2, 0, 1}, {0, 0, 2, 1, 0, 1}},
      {2, 3, {0, 0, 2, 1, 0, 1}, {0, 0, 1, 1, 0, 1}},
  };
  ASSERT_EQ(levelBlits.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CilBltDesc& b = levelBlits[i];
    EXPECT_EQ(b.source, h->resource->resource);
    EXPECT_EQ(b.target, h->resource->resource);
    EXPECT_EQ(b.sourceSubresource, rows[i].source);
    EXPECT_EQ(b.targetSubresource, rows[i].target);
    const int32_t* s = &b.sourceBox.left;
    const int32_t* d = &b.targetBox.left;
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(s[k], (&rows[i].from.left)[k]) << "source word " << k;
      EXPECT_EQ(d[k], (&rows[i].to.left)[k]) << "target word " << k;
    }
    EXPECT_EQ(b.targetViewFormat, 28u);
  }
  // A last level at the base has nothing to generate.
  levelBlits.clear();
  EXPECT_EQ(gc_->hw.texImageHook(gc_, t, 0, 0), 0);
  EXPECT_TRUE(levelBlits.empty());
}

TEST_F(HwTextureCopies, MipmapGenerationRefusesCubeFacesOfDifferentSizes) {
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_CUBE_MAP, name);
  std::vector<uint8_t> image(4 * 4 * 4, 0x40);
  for (GLenum f = 0; f < 6; ++f)
    imTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, f == 3 ? 2 : 4, f == 3 ? 2 : 4, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.data());
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_CUBE_MAP));
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  h->validLevels |= 0x6u;
  EXPECT_EQ(gc_->hw.texImageHook(gc_, t, 0, 2), 0);
  EXPECT_EQ(h->validLevels & 0x6u, 0u);
  EXPECT_TRUE(levelBlits.empty());
}

TEST_F(HwTextureCopies, CopyTexSubImage1DBlitsOneRowOfTheReadSurface) {
  GLuint name = 0;
  imGenTextures(1, &name);
  imBindTexture(GL_TEXTURE_1D, name);
  imTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  std::vector<uint8_t> image(16 * 4, 0x11);
  imTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  TextureObject* t = gcBoundTexture(gc_, gcTextureKindOfTarget(GL_TEXTURE_1D));
  blits.clear();
  imCopyTexSubImage1D(GL_TEXTURE_1D, 0, 3, 10, 5, 6);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(blits.size(), 1u);
  const CilBltBox& s = blits[0].sourceBox;
  const CilBltBox& d = blits[0].targetBox;
  EXPECT_EQ(s.left, 10);
  EXPECT_EQ(s.right, 16);
  EXPECT_EQ(s.top, 27);
  EXPECT_EQ(s.bottom, 26);
  EXPECT_EQ(d.left, 3);
  EXPECT_EQ(d.right, 9);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.bottom, 1);
  EXPECT_EQ(blits[0].targetSubresource, 0u);
  EXPECT_EQ(blits[0].target, hwTextureOf(t)->resource->resource);
}

}  // namespace
}  // namespace zticd
