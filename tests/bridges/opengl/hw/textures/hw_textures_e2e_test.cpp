// Hardware textures on a GL context of the adapter opened over the built
// kernel driver: the resource an image makes, the bytes an upload leaves in
// video memory, sub-images, readback through glGetTexImage, redefinition of
// a level, the compressed formats offered, pixel-buffer levels and
// allocation failures.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "chip/cil_views.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_driver.h"
#include "hw/textures/hw_textures.h"
#include "hw/pixels/hw_pixel_transfers.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

// What the uploads hand to the pixel-buffer pass (the link wraps it), and
// whether the wrap answers false instead of running it.
struct HwTextureNeighbourCall {
  uint32_t buffer;  // the unpack buffer's name
  uint32_t offset;
  uint32_t format;  // the level's source format and type words
  uint32_t type;
  CilResource* target;
  uint32_t subresource;
  CilBltBox box;
};
std::vector<HwTextureNeighbourCall> hwTextureNeighbourCalls;
bool hwTextureNeighbourFails = false;

}  // namespace
}  // namespace zticd_test

// The uploads' calls of hwDrawBufferRectangle land here (a link wrap).
extern "C" bool __wrap__ZN5zticd21hwDrawBufferRectangleEPNS_9GlContextEjjjjPNS_11CilResourceEjPKNS_9CilBltBoxE(
    zticd::GlContext* gc, uint32_t buffer, uint32_t offset, uint32_t format, uint32_t type,
    zticd::CilResource* target, uint32_t subresource, const zticd::CilBltBox* box) {
  (void)gc;
  zticd_test::hwTextureNeighbourCalls.push_back({buffer, offset, format, type, target, subresource, *box});
  return !zticd_test::hwTextureNeighbourFails;
}

// The blits of the back end pass through here (link wraps); those that read
// from `hwTextureFailBltsFrom` fail as a copy the chip layer cannot make.
namespace zticd_test {
namespace {
const zticd::CilResource* hwTextureFailBltsFrom = nullptr;
int hwTextureFailedBlts = 0;
}  // namespace
}  // namespace zticd_test

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc) {
  if (zticd_test::hwTextureFailBltsFrom && desc && desc->source == zticd_test::hwTextureFailBltsFrom) {
    ++zticd_test::hwTextureFailedBlts;
    return static_cast<int>(0x8007000Eu);
  }
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}
extern "C" int __real__ZN5zticd23cilBltSubresourceRegionEPKNS_10CilBltDescEPNS_9CilDeviceE(
    const zticd::CilBltDesc* desc, zticd::CilDevice* device);
extern "C" int __wrap__ZN5zticd23cilBltSubresourceRegionEPKNS_10CilBltDescEPNS_9CilDeviceE(
    const zticd::CilBltDesc* desc, zticd::CilDevice* device) {
  if (zticd_test::hwTextureFailBltsFrom && desc && desc->source == zticd_test::hwTextureFailBltsFrom) {
    ++zticd_test::hwTextureFailedBlts;
    return static_cast<int>(0x8007000Eu);
  }
  return __real__ZN5zticd23cilBltSubresourceRegionEPKNS_10CilBltDescEPNS_9CilDeviceE(desc, device);
}

namespace zticd_test {
namespace {

using zticd::glBindTexture;
using zticd::glDeleteTextures;
using zticd::glGenTextures;
using zticd::glGetTexImage;
using zticd::glTexImage2D;
using zticd::glTexImage3D;
using zticd::glTexParameteri;
using zticd::glTexSubImage2D;

// The context's calloc fails once `gCallocsLeft` reaches 0 (-1: never).
inline int gCallocsLeft = -1;
void* limitedCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  if (gCallocsLeft == 0) return nullptr;
  if (gCallocsLeft > 0) --gCallocsLeft;
  return countingCalloc(gc, count, size);
}

class HwTexturesTest : public HwDrawTest {
 protected:
  void SetUp() override {
    adapterValues_ = {{"ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 1u);
    savedSettings_ = hwSettings;
    hwTextureNeighbourCalls.clear();
    hwTextureNeighbourFails = false;
    hwTextureFailBltsFrom = nullptr;
    hwTextureFailedBlts = 0;
    gCallocsLeft = -1;
  }
  void TearDown() override {
    hwTextureFailBltsFrom = nullptr;
    gCallocsLeft = -1;
    if (gc_) gc_->services.calloc = countingCalloc;
    hwSettings = savedSettings_;
    HwDrawTest::TearDown();
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // A new 2D texture bound on unit 0, sampled without mipmaps.
  TextureObject* make2D(GLenum target = GL_TEXTURE_2D) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    names_.push_back(name);
    return gcBoundTexture(gc_, gcTextureKindOfTarget(target));
  }
  // Lets the chip run what the back end queued.
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // The first `bytes` bytes of subresource 0 as video memory holds them.
  std::vector<uint8_t> videoBytes(const CilResource* r, uint32_t bytes) {
    const CilAllocRecord* a = r->allocations;
    const uint64_t base = probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset +
                          r->subresources[0].slices[0].byteOffset;
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(probeChipRead(base, out.data(), bytes));
    return out;
  }
  static std::vector<uint8_t> pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
    return p;
  }

  HwSettings savedSettings_ = {};
  std::vector<GLuint> names_;
};

TEST_F(HwTexturesTest, ImageMakesTheDescribedResourceAndLandsInVideoMemory) {
  struct Case {
    GLint internalFormat;
    GLenum format, type;
    int32_t width, height;
    uint32_t bytesPerTexel;
    uint32_t formatId, cilFormat;
  };
  const Case cases[] = {
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 4, 69, 28},
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 8, 2, 4, 69, 28},
      {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 2, 3, 8, 79, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " id " << c.formatId);
    TextureObject* t = make2D();
    ASSERT_NE(t, nullptr);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->useFlags, 0x1u);
    EXPECT_EQ(h->resourceFormat, 112u);
    const std::vector<uint8_t> image = pattern(size_t(c.width) * c.height * c.bytesPerTexel, 3);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, c.width, c.height, 0, c.format, c.type, image.data());
    EXPECT_EQ(error(), 0u);
    ASSERT_NE(h->resource, nullptr);
    const CilResource* r = h->resource->resource;
    EXPECT_EQ(r->width, uint32_t(c.width));
    EXPECT_EQ(r->height, uint32_t(c.height));
    EXPECT_EQ(r->depth, 1u);
    EXPECT_EQ(r->dimension, 3u);
    EXPECT_EQ(r->mipLevels, 1u);
    EXPECT_EQ(r->arraySize, 1u);
    EXPECT_EQ(r->subresourceCount, 1u);
    EXPECT_EQ(r->usage, 0x8u);
    EXPECT_EQ(r->state & 0x40u, 0x40u);
    EXPECT_EQ(r->format, c.cilFormat);
    EXPECT_EQ(h->resourceFormat, c.formatId);
    EXPECT_EQ(h->resourceLevels, 1u);
    EXPECT_EQ(h->resourceLayers, 1u);
    EXPECT_EQ(h->validLevels, 0x1u);
    ASSERT_NE(h->textureView, nullptr);
    EXPECT_EQ(h->textureView->format, c.cilFormat);
    // Colour formats read no depth: no alias views.
    for (const CilViewDesc* v : h->aliasViews) EXPECT_EQ(v, nullptr);
    EXPECT_EQ(hwGetTexParameter(gc_, t), 1);
    // The level specified by the image gives its client copy up after the
    // upload (the cache setting is absent).
    EXPECT_EQ(t->levels[0][0].storage, nullptr);
    EXPECT_EQ(t->storedLevels & 1u, 0u);
    runChip();
    // A tiled 4 x 4 image of 32-bit texels is one tile, whose rows follow
    // each other.
    if (c.width == 4 && c.height == 4 && c.bytesPerTexel == 4) {
      EXPECT_EQ(r->layout & 0x8u, 0x8u);
      EXPECT_EQ(videoBytes(r, 64), image);
    }

    // glGetTexImage reads the level back into a new client copy, which is
    // kept; the chip still holds the level.
    std::vector<uint8_t> back(image.size(), 0xEE);
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.type, back.data());
    EXPECT_EQ(error(), 0u);
    EXPECT_NE(t->levels[0][0].storage, nullptr);
    EXPECT_EQ(t->levels[0][0].storageFromBackEnd, 1u);
    EXPECT_EQ(t->storedLevels & 1u, 1u);
    EXPECT_EQ(h->validLevels, 1u);
    // Partial update empties the box: client copy and chip agree.
    const int32_t empty[6] = {c.width, 0, c.height, 0, 1, 0};
    EXPECT_EQ(std::memcmp(t->levels[0][0].updateBox, empty, sizeof empty), 0);
  }
}

TEST_F(HwTexturesTest, SubImageIsStagedAtTheNextDrawAsTheChangedBox) {
  // Client copies kept: the sub-images land in the image the level was
  // given.
  hwSettings.texCacheAll = hwSettings.texCacheAllSecond = 1;
  TextureObject* t = make2D();
  const std::vector<uint8_t> image = pattern(4 * 4 * 4, 10);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h->resource, nullptr);
  runChip();
  // A sub-image waits for the next draw, which uploads it.
  const std::vector<uint8_t> second = pattern(4 * 4 * 4, 99);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, second.data());
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(h->validLevels, 0u);
  EXPECT_TRUE(hwTextureNeedsUpload(hw_, t));
  ASSERT_EQ(hwPrepareTextureForDraw(gc_, t), h->textureView);
  EXPECT_EQ(h->validLevels, 1u);
  EXPECT_FALSE(hwTextureNeedsUpload(hw_, t));
  runChip();
  EXPECT_EQ(videoBytes(h->resource->resource, 64), second);

  // Two sub-images before a draw: the union box goes up, then the box is
  // empty; a third after the draw has only its own box.
  const uint8_t red[2 * 2 * 4] = {0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  const int32_t both[6] = {1, 3, 2, 4, 0, 1};
  EXPECT_EQ(std::memcmp(t->levels[0][0].updateBox, both, sizeof both), 0);
  std::vector<uint8_t> want = second;
  std::memcpy(&want[(2 * 4 + 1) * 4], red, 4);
  std::memcpy(&want[(3 * 4 + 2) * 4], red, 4);
  EXPECT_EQ(std::memcmp(t->levels[0][0].storage, want.data(), want.size()), 0);
  ASSERT_EQ(hwPrepareTextureForDraw(gc_, t), h->textureView);
  const int32_t empty[6] = {4, 0, 4, 0, 1, 0};
  EXPECT_EQ(std::memcmp(t->levels[0][0].updateBox, empty, sizeof empty), 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  const int32_t own[6] = {0, 1, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(t->levels[0][0].updateBox, own, sizeof own), 0);
  EXPECT_NE(t->levels[0][0].storage, nullptr);

  // Without partial update the box is never emptied.
  hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = 0;
  ASSERT_EQ(hwPrepareTextureForDraw(gc_, t), h->textureView);
  EXPECT_EQ(std::memcmp(t->levels[0][0].updateBox, own, sizeof own), 0);
}

TEST_F(HwTexturesTest, ClientCopyReleaseFollowsTheCacheSetting) {
  struct Case {
    uint32_t texCacheAll, texCacheAllSecond;  // absent: 1, 0
    bool kept;
  };
  const Case cases[] = {{1, 0, false}, {0, 0, false}, {1, 1, true}, {5, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.texCacheAll << "/" << c.texCacheAllSecond);
    hwSettings.texCacheAll = c.texCacheAll;
    hwSettings.texCacheAllSecond = c.texCacheAllSecond;
    TextureObject* t = make2D();
    const std::vector<uint8_t> image = pattern(16, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    EXPECT_EQ(t->levels[0][0].storage != nullptr, c.kept);
    EXPECT_EQ((t->storedLevels & 1u) != 0, c.kept);
  }
}

TEST_F(HwTexturesTest, UploadWaitsForSettingCubeFacesAndMipmapGeneration) {
  const std::vector<uint8_t> image = pattern(16, 1);
  // Without the immediate-upload setting the image waits for a draw.
  hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE = 0;
  TextureObject* a = make2D();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(hwTextureOf(a)->resource, nullptr);
  EXPECT_NE(a->levels[0][0].storage, nullptr);
  EXPECT_TRUE(hwTextureNeedsUpload(hw_, a));
  EXPECT_EQ(hwGetTexParameter(gc_, a), 0);
  hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE = 1;

  // A cube map goes up once all six faces of the level are defined.
  TextureObject* cube = make2D(GL_TEXTURE_CUBE_MAP);
  HwTexture* h = hwTextureOf(cube);
  for (int f = 0; f < 6; ++f) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    if (f < 5) {
      EXPECT_EQ(h->resource, nullptr) << f;
      EXPECT_EQ(h->levels[0][0].definedFaces, (2u << f) - 1) << f;
    }
  }
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->resource->resource->dimension, 5u);
  EXPECT_EQ(h->resource->resource->arraySize, 6u);
  EXPECT_EQ(h->resource->resource->subresourceCount, 6u);
  EXPECT_EQ(h->levels[0][0].definedFaces, 0u);
  EXPECT_EQ(h->validLevels, 1u);
  // Every face gave its client copy up; reading the level back restores
  // all six, kept.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(cube->levels[f][0].storage, nullptr) << f;
  EXPECT_TRUE(hwTexImageUpdateLevel(gc_, cube, 0));
  for (int f = 0; f < 6; ++f) {
    EXPECT_NE(cube->levels[f][0].storage, nullptr) << f;
    EXPECT_EQ(cube->levels[f][0].storageFromBackEnd, 1u) << f;
  }
  EXPECT_EQ(cube->storedLevels & 1u, 1u);
  // Already current in the client copies: nothing to do.
  EXPECT_TRUE(hwTexImageUpdateLevel(gc_, cube, 0));

  // With GL_GENERATE_MIPMAP on, mipmap generation uploads the chain.
  TextureObject* m = make2D();
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_NE(hwTextureOf(m)->resource, nullptr);
  EXPECT_EQ(hwTextureOf(m)->resourceLevels, 2u);
  EXPECT_EQ(hwTextureOf(m)->validLevels, 0x3u);
}

TEST_F(HwTexturesTest, CubeFacesLandInBytesOfTheirOwn) {
  // Six faces of 32-bit texels, each with its own pattern, in the one
  // allocation of the resource. Faces smaller than a tile are packed side
  // by side into the first tile (face f at column 4f of row 0 for 4 x 4
  // faces); a face of a whole 64 x 64 tile has tile f. The CPU copy of
  // packed faces keeps 4 x 4 blocks whole, so the first `bytes` of a packed
  // face are its rows at `offset[f]`; in a whole tile of 32-bit texels the
  // address bits above the byte bits are x0, x1, y0, y1, ..., so its first
  // 64 bytes are the 4 x 4 corner row after row too. Whole-tile faces go up
  // through the 2D engine from a staging copy that is released while the
  // copy is still queued for the chip.
  struct Case {
    int32_t size;
    uint32_t x[6];       // place of the face in its tile, in texels
    uint32_t offset[6];  // first byte of its first 4 x 4 block
    uint32_t log2Size;   // of the packed face; 0 for a whole tile
    uint32_t bytes;      // checked from the face's first byte
  };
  const Case cases[] = {
      {4, {0, 4, 8, 12, 16, 20}, {0, 64, 256, 320, 1024, 1088}, 2, 64},
      {64, {0, 0, 0, 0, 0, 0}, {0, 16384, 32768, 49152, 65536, 81920}, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TextureObject* cube = make2D(GL_TEXTURE_CUBE_MAP);
    HwTexture* h = hwTextureOf(cube);
    std::vector<std::vector<uint8_t>> images;
    for (int f = 0; f < 6; ++f) {
      images.push_back(pattern(size_t(c.size) * c.size * 4, static_cast<uint8_t>(0x10 + 0x21 * f)));
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, c.size, c.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   images.back().data());
      EXPECT_EQ(error(), 0u) << f;
    }
    ASSERT_NE(h->resource, nullptr);
    const CilResource* r = h->resource->resource;
    ASSERT_EQ(r->subresourceCount, 6u);
    EXPECT_EQ(r->layout & 0x8u, 0x8u);
    EXPECT_EQ(r->allocationCount, 1u);
    runChip();
    const CilAllocRecord& a = r->allocations[0];
    const uint64_t base = probeAllocationAddress(a.allocation->kernelHandle) + a.allocation->baseOffset;
    for (uint32_t f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      const CilSubresource& s = r->subresources[f];
      EXPECT_EQ((s.flags >> 9) & 0xFFF, 0u);
      EXPECT_EQ(s.slices[0].byteOffset, c.offset[f] & ~0x3FFFu);
      EXPECT_EQ(s.slices[0].x, c.x[f]);
      EXPECT_EQ(s.slices[0].y, 0u);
      EXPECT_EQ(s.slices[0].log2Width, c.log2Size);
      EXPECT_EQ(s.slices[0].log2Height, c.log2Size);
      std::vector<uint8_t> bytes(c.bytes), want;
      ASSERT_TRUE(probeChipRead(base + c.offset[f], bytes.data(), c.bytes));
      for (size_t row = 0; row < c.bytes / 16; ++row)
        want.insert(want.end(), images[f].begin() + row * c.size * 4, images[f].begin() + row * c.size * 4 + 16);
      EXPECT_EQ(bytes, want);
    }
  }
}

TEST_F(HwTexturesTest, AFailedReadBackIsReportedAndLeavesNoClientImage) {
  // Levels only the chip holds (their client copies went after the
  // upload); the copy out of the texture fails: glGetTexImage records
  // GL_OUT_OF_MEMORY, writes nothing, and no client copy is left or marked
  // current. Once the copy works again the level reads back.
  struct Case {
    GLenum target;
    int32_t layers;  // faces or layers of level 0
    int failedBlts;  // the read-back stops at the first failed copy
  };
  const Case cases[] = {
      {GL_TEXTURE_2D, 1, 1},
      {GL_TEXTURE_CUBE_MAP, 6, 1},
      {GL_TEXTURE_2D_ARRAY, 3, 1},
      {GL_TEXTURE_3D, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target);
    TextureObject* t = make2D(c.target);
    const std::vector<uint8_t> image = pattern(4 * 4 * 4 * 3, 9);
    if (c.target == GL_TEXTURE_CUBE_MAP) {
      for (int f = 0; f < 6; ++f)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    } else if (c.target == GL_TEXTURE_2D) {
      glTexImage2D(c.target, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    } else {
      glTexImage3D(c.target, 0, GL_RGBA8, 4, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    }
    ASSERT_EQ(error(), 0u);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h->resource, nullptr);
    ASSERT_EQ(h->validLevels, 1u);
    for (int f = 0; f < c.layers; ++f) ASSERT_EQ(t->levels[f][0].storage, nullptr) << f;
    ASSERT_EQ(t->storedLevels & 1u, 0u);

    hwTextureFailBltsFrom = h->resource->resource;
    hwTextureFailedBlts = 0;
    const GLenum face = c.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_Z : c.target;
    std::vector<uint8_t> out(4 * 4 * 4 * 3, 0xEE);
    glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(error(), uint32_t(GL_OUT_OF_MEMORY));
    EXPECT_EQ(hwTextureFailedBlts, c.failedBlts);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
    for (int f = 0; f < c.layers; ++f) EXPECT_EQ(t->levels[f][0].storage, nullptr) << f;
    EXPECT_EQ(t->storedLevels & 1u, 0u);
    EXPECT_EQ(h->validLevels, 1u);
    EXPECT_FALSE(hwTexImageUpdateLevel(gc_, t, 0));
    EXPECT_EQ(t->storedLevels & 1u, 0u);

    hwTextureFailBltsFrom = nullptr;
    glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(t->storedLevels & 1u, 1u);
    for (int f = 0; f < c.layers; ++f) EXPECT_NE(t->levels[f][0].storage, nullptr) << f;
  }
}

TEST_F(HwTexturesTest, OneLevelCopiesFailWhenTheirStagingCannotBeMade) {
  // The staging record over the client copy is the first allocation of each
  // one-level copy: without it the copy reports failure and moves nothing.
  TextureObject* flat = make2D();
  const std::vector<uint8_t> image = pattern(4 * 4 * 4 * 2, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  TextureObject* volume = make2D(GL_TEXTURE_3D);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_EQ(error(), 0u);
  // Client copies to copy from and into.
  ASSERT_TRUE(hwTexImageUpdateLevel(gc_, flat, 0));
  ASSERT_TRUE(hwTexImageUpdateLevel(gc_, volume, 0));
  const CilBltBox rect = {0, 0, 4, 4, 0, 1};
  const CilBltBox box = {0, 0, 4, 4, 0, 2};
  struct Case {
    const char* name;
    bool (*copy)(GlContext*, TextureObject*, TextureObject*, const CilBltBox*, const CilBltBox*);
  };
  const Case cases[] = {
      {"upload", [](GlContext* gc, TextureObject* t, TextureObject*, const CilBltBox* r, const CilBltBox*) {
         return hwUploadLevel(gc, t, r, 0, 0);
       }},
      {"volume upload", [](GlContext* gc, TextureObject*, TextureObject* v, const CilBltBox*, const CilBltBox* b) {
         return hwUploadVolumeLevel(gc, v, b, 0);
       }},
      {"read-back", [](GlContext* gc, TextureObject* t, TextureObject*, const CilBltBox* r, const CilBltBox*) {
         return hwReadBackRegion(gc, t, r, 0, 0);
       }},
      {"volume read-back", [](GlContext* gc, TextureObject*, TextureObject* v, const CilBltBox*, const CilBltBox* b) {
         return hwReadBackVolumeRegion(gc, v, b, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int live = gLiveBlocks;
    gc_->services.calloc = limitedCalloc;
    gCallocsLeft = 0;
    EXPECT_FALSE(c.copy(gc_, flat, volume, &rect, &box));
    gCallocsLeft = -1;
    gc_->services.calloc = countingCalloc;
    EXPECT_EQ(gLiveBlocks, live);
    EXPECT_TRUE(c.copy(gc_, flat, volume, &rect, &box));
  }
}

TEST_F(HwTexturesTest, RedefiningALevelOfTheResourceDropsItAndTheOtherLevels) {
  TextureObject* t = make2D();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  const std::vector<uint8_t> image = pattern(4 * 4 * 4, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->resourceLevels, 3u);
  EXPECT_EQ(h->validLevels, 0x7u);
  // The same size again keeps the resource; another size drops it.
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_NE(h->resource, nullptr);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->resourceLevels, 0u);
  EXPECT_EQ(h->resourceFormat, 112u);
  EXPECT_EQ(h->validLevels, 0u);
  EXPECT_EQ(t->levels[0][0].width, 0);
  EXPECT_EQ(t->levels[0][2].width, 0);
  EXPECT_EQ(t->levels[0][0].pendingFormat, 112u);
  EXPECT_EQ(t->levels[0][1].width, 3);
  EXPECT_EQ(h->levels[0][1].width, 3u);
  EXPECT_EQ(h->levels[0][0].format, 112u);
  EXPECT_FALSE(gcIsTextureComplete(t));
}

TEST_F(HwTexturesTest, BaseLevelTwoSizesLevelZeroFourTimesLarger) {
  TextureObject* t = make2D();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2);
  const std::vector<uint8_t> image = pattern(3 * 2 * 4, 1);
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->resource->resource->width, 12u);
  EXPECT_EQ(h->resource->resource->height, 8u);
  EXPECT_EQ(h->resource->resource->mipLevels, 3u);
  EXPECT_EQ(h->validLevels, 0x4u);
}

TEST_F(HwTexturesTest, DepthTexturesGetAliasViewsPickedByTheDepthMode) {
  struct Case {
    GLint internalFormat;
    GLenum format, type;
    uint32_t formatId, cil, bind, viewFormat;
    uint32_t alias[4];
  };
  const Case cases[] = {
      {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, 52, 45, 0x8, 45, {124, 60, 122, 124}},
      // Sampled, depth and stencil; the chip layer keeps the stencil use on
      // the resource's stencil companion.
      {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 60, 149, 0xA, 45, {124, 60, 122, 124}},
      {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 51, 55, 0x8, 55, {91, 127, 121, 91}},
      {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 54, 40, 0x8, 40, {125, 53, 123, 125}},
  };
  // Depth images need a visual with depth and stencil.
  gc_->visual.depthBits = 24;
  gc_->visual.stencilBits = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formatId);
    TextureObject* t = make2D();
    const std::vector<uint8_t> image(4 * 4 * 8, 0);
    EXPECT_EQ(error(), 0u);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 4, 4, 0, c.format, c.type, image.data());
    EXPECT_EQ(error(), 0u);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h->resource, nullptr);
    const CilResource* r = h->resource->resource;
    EXPECT_EQ(r->format, c.cil);
    EXPECT_EQ(r->usage & 0xFu, c.bind);
    EXPECT_EQ(h->resourceFormat, c.formatId);
    ASSERT_NE(h->textureView, nullptr);
    EXPECT_EQ(h->textureView->format, c.viewFormat);
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(h->aliasViews[i], nullptr) << i;
      EXPECT_EQ(h->aliasViews[i]->format, c.alias[i]) << i;
    }
    struct Pick {
      uint32_t mode, compare, caps;
      int slot;  // -1 the texture's own view
    };
    const Pick picks[] = {
        {GL_LUMINANCE, GL_NONE, 0, 0}, {GL_INTENSITY, GL_NONE, 0, 1}, {GL_ALPHA, GL_NONE, 0, 2},
        {GL_ALPHA, GL_COMPARE_R_TO_TEXTURE, 0, 2}, {GL_ALPHA, GL_COMPARE_R_TO_TEXTURE, 0x100, 1},
        {GL_ALPHA, GL_COMPARE_R_TO_TEXTURE, 0x200, 1}, {GL_ALPHA, GL_NONE, 0x100, 2}, {GL_RED, GL_NONE, 0, -1},
    };
    CilChipCaps caps = {};
    CilChipCaps* savedCaps = hw_->device.caps;
    for (const Pick& p : picks) {
      caps.flags = p.caps;
      hw_->device.caps = &caps;
      t->params.compareMode = p.compare;
      CilViewDesc* v = hwSelectDepthAliasView(p.mode, t, hw_);
      // GL_RED reads the depth as red through the texture's own view (no
      // view at all left the unit without a texture).
      EXPECT_EQ(v, p.slot < 0 ? h->textureView : h->aliasViews[p.slot]) << std::hex << p.mode << " " << p.caps;
    }
    hw_->device.caps = savedCaps;
    t->params.compareMode = GL_NONE;
    t->params.depthTextureMode = GL_INTENSITY;
    EXPECT_EQ(hwPrepareTextureForDraw(gc_, t), h->aliasViews[1]);
  }
  TextureObject* t = gcBoundTexture(gc_, kTexture2D);
  HwTexture* h = hwTextureOf(t);
  // An id without a chip format makes no resource.
  EXPECT_FALSE(hwCreateTextureResource(gc_, t, 1, 0));
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->resourceFormat, 112u);
}

TEST_F(HwTexturesTest, VolumeAndArrayTexturesUploadEveryLayer) {
  // A 3D level goes up through a region copy of its box.
  TextureObject* v = make2D(GL_TEXTURE_3D);
  const std::vector<uint8_t> image = pattern(2 * 2 * 3 * 4 * 4, 5);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* hv = hwTextureOf(v);
  ASSERT_NE(hv->resource, nullptr);
  EXPECT_EQ(hv->resource->resource->dimension, 4u);
  EXPECT_EQ(hv->resource->resource->depth, 3u);
  EXPECT_EQ(hv->validLevels, 1u);
  EXPECT_EQ(hv->levels[0][0].depth, 3u);
  EXPECT_EQ(v->levels[0][0].storage, nullptr);
  const int32_t emptied[6] = {2, 0, 2, 0, 3, 0};
  EXPECT_EQ(std::memcmp(v->levels[0][0].updateBox, emptied, sizeof emptied), 0);

  // The layers of a 2D array level share one client block, which goes with
  // the last layer.
  for (int32_t layers : {2, 4}) {
    SCOPED_TRACE(layers);
    TextureObject* a = make2D(GL_TEXTURE_2D_ARRAY);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    HwTexture* ha = hwTextureOf(a);
    ASSERT_NE(ha->resource, nullptr);
    EXPECT_EQ(ha->resource->resource->arraySize, uint32_t(layers));
    EXPECT_EQ(ha->resource->resource->subresourceCount, uint32_t(layers));
    EXPECT_EQ(ha->resourceLayers, uint32_t(layers));
    EXPECT_EQ(ha->validLevels, 1u);
    for (int layer = 0; layer < layers; ++layer) EXPECT_EQ(a->levels[layer][0].storage, nullptr) << layer;
    EXPECT_EQ(a->storedLevels & 1u, 0u);
    // Read back, the layers point into one new block again.
    EXPECT_TRUE(hwTexImageUpdateLevel(gc_, a, 0));
    ASSERT_NE(a->levels[0][0].storage, nullptr);
    for (int layer = 1; layer < layers; ++layer)
      EXPECT_EQ(a->levels[layer][0].storage, a->levels[0][0].storage + layer * 16) << layer;
  }
}

TEST_F(HwTexturesTest, NewUseFlagsRecreateTheResourceKeepingItsLevels) {
  TextureObject* t = make2D();
  const std::vector<uint8_t> image = pattern(4 * 4 * 4, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* h = hwTextureOf(t);
  HwResource* old = h->resource;
  ASSERT_NE(old, nullptr);
  struct Case {
    uint32_t useFlags, bind;
  };
  const Case cases[] = {{0x3, 0x9}, {0x5, 0xA}};
  for (const Case& c : cases) {
    h->useFlags = c.useFlags;
    ASSERT_TRUE(hwRecreateTextureResource(gc_, t));
    ASSERT_NE(h->resource, nullptr);
    EXPECT_EQ(h->resource->resource->usage & 0xFu, c.bind);
    EXPECT_EQ(h->resource->resource->state & 0x41u, 0u);
    EXPECT_EQ(h->resource->resource->width, 4u);
    EXPECT_EQ(h->resourceLevels, 1u);
    EXPECT_EQ(h->resourceFormat, 69u);
    EXPECT_EQ(h->validLevels, 1u);
    ASSERT_NE(h->textureView, nullptr);
    EXPECT_EQ(h->textureView->resource, h->resource->resource);
  }
  EXPECT_EQ(hwGetTexParameter(gc_, t), 1);
  hwReleaseTextureResource(gc_, t, false);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(hwGetTexParameter(gc_, t), 0);
  EXPECT_FALSE(hwRecreateTextureResource(gc_, t));
}

TEST_F(HwTexturesTest, CompressedFormatsOfferedByTheEnabledExtensions) {
  struct Case {
    bool dxt, latc, rgtc;
    std::vector<uint32_t> formats;
  };
  const Case cases[] = {
      {true, true, true,
       {0x83F0, 0x83F1, 0x83F2, 0x83F3, 0x8C70, 0x8C71, 0x8C72, 0x8C73, 0x8DBB, 0x8DBC, 0x8DBD, 0x8DBE}},
      {false, true, false, {0x8C70, 0x8C71, 0x8C72, 0x8C73}},
      {true, false, true, {0x83F0, 0x83F1, 0x83F2, 0x83F3, 0x8DBB, 0x8DBC, 0x8DBD, 0x8DBE}},
      {false, false, false, {}},
  };
  const int ids[3] = {kExt_GL_EXT_texture_compression_s3tc, kExt_GL_EXT_texture_compression_latc,
                      kExt_GL_EXT_texture_compression_rgtc};
  uint8_t saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = gcExtensionTable[ids[i]].enabled;
  for (const Case& c : cases) {
    gcExtensionTable[ids[0]].enabled = c.dxt;
    gcExtensionTable[ids[1]].enabled = c.latc;
    gcExtensionTable[ids[2]].enabled = c.rgtc;
    EXPECT_EQ(hwGetImplementationValue(gc_, nullptr), int32_t(c.formats.size()));
    std::vector<uint32_t> got(16, 0);
    EXPECT_EQ(hwGetImplementationValue(gc_, got.data()), int32_t(c.formats.size()));
    got.resize(c.formats.size());
    EXPECT_EQ(got, c.formats);
    GLint count = -1;
    zticd::glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    EXPECT_EQ(count, GLint(c.formats.size()));
  }
  for (int i = 0; i < 3; ++i) gcExtensionTable[ids[i]].enabled = saved[i];
}

TEST_F(HwTexturesTest, PixelBufferLevelsAreCopiedFromTheBufferAlsoForVolumes) {
  struct Case {
    GLenum target;
    int32_t width, height, depth;
    CilBltBox box;
  };
  const Case cases[] = {
      {GL_TEXTURE_2D, 4, 2, 1, {0, 0, 4, 2, 0, 1}},
      // A volume level is copied as a box of slices, not skipped.
      {GL_TEXTURE_3D, 4, 2, 3, {0, 0, 4, 2, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    hwTextureNeighbourCalls.clear();
    TextureObject* t = make2D(c.target);
    if (c.target == GL_TEXTURE_3D)
      glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, c.width, c.height, c.depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h->resource, nullptr);
    // The level as the GL side hands over one from an unpack buffer.
    t->pendingUnpackBuffer = 7;
    t->pendingUnpackOffset = 0x40;
    t->levels[0][0].pendingFormat = GL_BGRA;
    t->levels[0][0].pendingType = GL_UNSIGNED_BYTE;
    h->validLevels = 0;
    ASSERT_TRUE(hwCommitTextureLevel(gc_, t, nullptr, 0, 0));
    ASSERT_EQ(hwTextureNeighbourCalls.size(), 1u);
    const HwTextureNeighbourCall& call = hwTextureNeighbourCalls[0];
    EXPECT_EQ(call.buffer, 7u);
    EXPECT_EQ(call.offset, 0x40u);
    EXPECT_EQ(call.format, uint32_t(GL_BGRA));
    EXPECT_EQ(call.type, uint32_t(GL_UNSIGNED_BYTE));
    EXPECT_EQ(call.target, h->resource->resource);
    EXPECT_EQ(call.subresource, 0u);
    EXPECT_EQ(std::memcmp(&call.box, &c.box, sizeof c.box), 0);
    EXPECT_EQ(h->validLevels, 1u);
    EXPECT_EQ(h->levels[0][0].pendingSource, 0u);
    EXPECT_EQ(t->pendingUnpackBuffer, 0u);
    EXPECT_EQ(t->pendingUnpackOffset, 0u);

    // A pending level found by the volume or layer upload is copied too.
    hwTextureNeighbourCalls.clear();
    h->validLevels = 0;
    h->levels[0][0].pendingSource = 9;
    EXPECT_TRUE(c.target == GL_TEXTURE_3D ? hwUploadVolumeLevels(gc_, t) : hwUploadTextureLevels(gc_, t));
    ASSERT_EQ(hwTextureNeighbourCalls.size(), 1u);
    EXPECT_EQ(hwTextureNeighbourCalls[0].buffer, 9u);
    EXPECT_EQ(std::memcmp(&hwTextureNeighbourCalls[0].box, &c.box, sizeof c.box), 0);
    EXPECT_EQ(h->levels[0][0].pendingSource, 0u);
    EXPECT_EQ(h->validLevels, 1u);

    // A copy from the buffer that fails leaves the level not current on the
    // chip and reports GL_OUT_OF_MEMORY.
    hwTextureNeighbourFails = true;
    h->validLevels = 0;
    t->pendingUnpackBuffer = 7;
    EXPECT_FALSE(hwCommitTextureLevel(gc_, t, nullptr, 0, 0));
    hwTextureNeighbourFails = false;
    EXPECT_EQ(h->validLevels, 0u);
    EXPECT_EQ(error(), 0x505u);
  }
}

TEST_F(HwTexturesTest, SubImagesFromAPixelBufferAreCopiedAtOnceWithTheirRegion) {
  struct Case {
    GLenum target;
    int dims;
    CilBltBox box;
  };
  const Case cases[] = {
      {GL_TEXTURE_1D, 1, {1, 0, 3, 1, 0, 1}},
      {GL_TEXTURE_2D, 2, {1, 2, 3, 5, 0, 1}},
      {GL_TEXTURE_3D, 3, {1, 2, 3, 5, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dims);
    TextureObject* t = make2D(c.target);
    if (c.dims == 1) zticd::glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (c.dims == 2) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (c.dims == 3) glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h->resource, nullptr);
    hwTextureNeighbourCalls.clear();
    // Without a buffer the level only goes stale.
    if (c.dims == 1) hwTexSubImage1D(gc_, t, 0, 1, 2);
    if (c.dims == 2) hwTexSubImage2D(gc_, t, 0, 0, 1, 2, 2, 3);
    if (c.dims == 3) hwTexSubImage3D(gc_, t, 0, 1, 2, 1, 2, 3, 2);
    EXPECT_EQ(h->validLevels, 0u);
    EXPECT_TRUE(hwTextureNeighbourCalls.empty());
    t->pendingUnpackBuffer = 3;
    t->pendingUnpackOffset = 8;
    if (c.dims == 1) hwTexSubImage1D(gc_, t, 0, 1, 2);
    if (c.dims == 2) hwCompressedTexSubImage(gc_, t, 0, 0, 1, 2, 2, 3, 0);
    if (c.dims == 3) hwTexSubImage3D(gc_, t, 0, 1, 2, 1, 2, 3, 2);
    ASSERT_EQ(hwTextureNeighbourCalls.size(), 1u);
    EXPECT_EQ(hwTextureNeighbourCalls[0].buffer, 3u);
    EXPECT_EQ(hwTextureNeighbourCalls[0].offset, 8u);
    EXPECT_EQ(std::memcmp(&hwTextureNeighbourCalls[0].box, &c.box, sizeof c.box), 0);
    EXPECT_EQ(h->validLevels, 1u);
    EXPECT_EQ(t->pendingUnpackBuffer, 0u);
  }
}

TEST_F(HwTexturesTest, AllocationFailuresReportOutOfMemoryAndLeakNothing) {
  const std::vector<uint8_t> image = pattern(4 * 4 * 4, 1);
  // The record of a bound texture: without memory the texture keeps none.
  {
    TextureObject* t = make2D();
    hwReleaseTexture(gc_, t);
    const int live = gLiveBlocks;
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      gc_->services.calloc = limitedCalloc;
      gCallocsLeft = n;
      hwBindTexture(gc_, t);
      gc_->services.calloc = countingCalloc;
      EXPECT_EQ(t->hwTexture, nullptr);
      EXPECT_EQ(error(), uint32_t(GL_OUT_OF_MEMORY));
      EXPECT_EQ(gLiveBlocks, live);
    }
    gCallocsLeft = -1;
    hwBindTexture(gc_, t);
    ASSERT_NE(t->hwTexture, nullptr);
  }
  // The image's resource, views and staging: fail the n-th allocation for
  // every n until everything succeeds.
  // A first texture grows the name table's arrays for good.
  make2D();
  glDeleteTextures(1, &names_.back());
  names_.pop_back();
  bool succeeded = false;
  for (int n = 0; n < 40 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    const int live = gLiveBlocks;
    TextureObject* t = make2D();
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    gc_->services.calloc = limitedCalloc;
    gCallocsLeft = n;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    gCallocsLeft = -1;
    gc_->services.calloc = countingCalloc;
    const uint32_t e = error();
    if (h->resource && h->validLevels == 1u) {
      EXPECT_EQ(e, 0u);
      succeeded = true;
    } else {
      EXPECT_EQ(e, uint32_t(GL_OUT_OF_MEMORY));
      // The GL side still holds the image, and the level stays stale.
      EXPECT_NE(t->levels[0][0].storage, nullptr);
      EXPECT_EQ(h->validLevels, 0u);
      // The next try succeeds.
      ASSERT_NE(hwPrepareTextureForDraw(gc_, t), nullptr);
      EXPECT_EQ(h->validLevels, 1u);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &names_.back());
    names_.pop_back();
    // Nothing of the failed steps is left once the texture is gone.
    EXPECT_EQ(gLiveBlocks, live);
  }
  EXPECT_TRUE(succeeded);
}

// A texture made while the context's allocations fail from the n-th on,
// attached to a framebuffer object that is then cleared and drawn into,
// for every n until nothing fails: each step either works or reports
// GL_OUT_OF_MEMORY, no colour target is bound without its resource's
// records (the sanitiser watches the subresource marks of the bound
// targets), and nothing is left once the objects are deleted.
TEST_F(HwTexturesTest, ATargetTextureMadeUnderFailingAllocationsIsClearedAndDrawnSafely) {
  make2D();
  glDeleteTextures(1, &names_.back());
  names_.pop_back();
  bool succeeded = false;
  for (int n = 0; n < 80 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    TextureObject* t = make2D();
    gc_->services.calloc = limitedCalloc;
    gCallocsLeft = n;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    zticd::glGenFramebuffers(1, &framebuffer);
    zticd::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    zticd::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, names_.back(), 0);
    zticd::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex2f(-1, -1);
    zticd::glVertex2f(1, -1);
    zticd::glVertex2f(-1, 1);
    zticd::glEnd();
    zticd::glFinish();
    const bool failed = gCallocsLeft == 0;
    gCallocsLeft = -1;
    gc_->services.calloc = countingCalloc;
    const uint32_t e = error();
    if (!failed) {
      EXPECT_EQ(e, 0u);
      ASSERT_NE(hwTextureOf(t), nullptr);
      EXPECT_NE(hwTextureOf(t)->resource, nullptr);
      succeeded = true;
    } else {
      EXPECT_TRUE(e == 0u || e == uint32_t(GL_OUT_OF_MEMORY)) << std::hex << e;
    }
    for (uint32_t k = 0; k < 8; ++k) {
      const CilViewDesc* v = hw_->colorTargetViews[k];
      if (v && v->resource && v->resource->subresourceCount) EXPECT_NE(v->resource->subresources, nullptr) << k;
    }
    zticd::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    zticd::glDeleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &names_.back());
    names_.pop_back();
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace zticd_test

namespace zticd_test {
namespace {

// The teardown order of a drawable whose surfaces go while the context
// still holds bindings of them: the context's own bindings are left
// naming views that no longer exist.
class HwTexturesOnSurfacesTest : public HwTexturesTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwTexturesTest::SetUp();
  }
};

// Validating a texture clears each binding that holds one of the
// texture's own views, and only those: a binding that still names a view
// of a destroyed surface is compared, never read (the sanitiser watches).
TEST_F(HwTexturesOnSurfacesTest, ValidatingATextureUnbindsItsOwnViewsAndReadsNoDestroyedOne) {
  TextureObject* t = make2D();
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> image = pattern(64, 3);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->textureView, nullptr);
  CilViewDesc* own = h->textureView;
  // The make-current bound the window's back buffer as colour target 0.
  CilViewDesc* surfaceView = hw_->colorTargetViews[0];
  ASSERT_NE(surfaceView, nullptr);
  ASSERT_EQ(surfaceView, draw_.surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  hw_->readColorView = surfaceView;

  struct Slot {
    const char* what;
    void** slot;
  } slots[] = {
      {"colour target 5", reinterpret_cast<void**>(&hw_->colorTargetViews[5])},
      {"depth", reinterpret_cast<void**>(&hw_->depthStencilView)},
      {"stencil", reinterpret_cast<void**>(&hw_->stencilView)},
      {"read depth", reinterpret_cast<void**>(&hw_->readDepthView)},
      {"read stencil", reinterpret_cast<void**>(&hw_->readStencilView)},
      {"unit 3", &hw_->unitTextureView[3]},
      {"unit 47", &hw_->unitTextureView[47]},
  };
  for (const Slot& s : slots) *s.slot = own;
  hw_->dirty.textureViewDirty = 0;

  draw_.ops.destroy(&draw_);
  ASSERT_EQ(draw_.surfaceBuffers[kSurfBackLeft].surface, nullptr);
  hwValidateTexture(gc_, t);
  for (const Slot& s : slots) EXPECT_EQ(*s.slot, nullptr) << s.what;
  EXPECT_EQ(hw_->dirty.textureViewDirty, 0x800000000008ull);
  // What the texture does not own stays as it was.
  EXPECT_EQ(hw_->colorTargetViews[0], surfaceView);
  EXPECT_EQ(hw_->readColorView, surfaceView);
  EXPECT_EQ(h->textureView, own);
  hw_->colorTargetViews[0] = nullptr;
  hw_->readColorView = nullptr;
}

// A texture that borrows a window surface as its image gives it back when
// the drawable's surfaces go; its image is then undefined, and the texture
// is deleted without reading the surface again.
TEST_F(HwTexturesOnSurfacesTest, DestroyedSurfacesAreTakenBackFromTheTextureBorrowingThem) {
  // The level the GL side describes for the 640 x 480 image.
  auto describe = [](TextureObject* texture) {
    texture->pbufferLevels = 1;
    texture->imageFaces = 1;
    texture->levels[0][0].width = 640;
    texture->levels[0][0].height = 480;
    texture->levels[0][0].depth = 1;
  };
  // A first texture borrows the back buffer, then gives it to the second
  // (as a texture of another context's names does): one borrower at a time.
  TextureObject* first = make2D();
  ASSERT_NE(first, nullptr);
  describe(first);
  ASSERT_TRUE(hwBindTexImage(gc_, &draw_, &draw_.buffers[kBufferBack], first));
  HwTexture* firstHw = hwTextureOf(first);
  HwSurface* back = draw_.surfaceBuffers[kSurfBackLeft].surface;
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(firstHw->boundSurface, back);
  EXPECT_EQ(back->borrower, firstHw);

  TextureObject* t = make2D();
  ASSERT_NE(t, nullptr);
  describe(t);
  ASSERT_TRUE(hwBindTexImage(gc_, &draw_, &draw_.buffers[kBufferBack], t));
  HwTexture* h = hwTextureOf(t);
  ASSERT_EQ(h->boundSurface, back);
  ASSERT_EQ(h->resource, back->resource);
  EXPECT_EQ(back->borrower, h);
  EXPECT_EQ(h->levels[0][0].width, 640u);
  EXPECT_EQ(h->levels[0][0].height, 480u);
  EXPECT_EQ(firstHw->boundSurface, nullptr);
  EXPECT_EQ(firstHw->resource, nullptr);
  EXPECT_EQ(firstHw->textureView, nullptr);
  EXPECT_EQ(firstHw->levels[0][0].width, 0u);
  EXPECT_EQ(firstHw->levels[0][0].format, 112u);

  draw_.ops.destroy(&draw_);
  EXPECT_EQ(h->boundSurface, nullptr);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->textureView, nullptr);
  EXPECT_EQ(h->resourceLevels, 0u);
  EXPECT_EQ(h->resourceLayers, 0u);
  EXPECT_EQ(h->resourceFormat, 112u);
  EXPECT_EQ(h->levels[0][0].width, 0u);
  EXPECT_EQ(h->levels[0][0].format, 112u);
  EXPECT_EQ(h->validLevels & 1u, 1u) << "undefined, not stale: nothing is uploaded again";
  // Given back, nothing is left to release.
  EXPECT_EQ(hwReleaseTexImage(gc_, t), 1);
  GLuint names[2] = {first->name, t->name};
  glDeleteTextures(2, names);
  EXPECT_EQ(error(), 0u);
}

}  // namespace
}  // namespace zticd_test
