// The rasteriser emulation textures of a context on the adapter the process
// opened over the built kernel driver: created at the first make-current
// with their sizes, formats and samplers, the point disc's seven levels
// filled by minifying blits of one image, and the stipple textures
// refreshed through glPolygonStipple and glLineStipple before a draw. The
// blits are recorded (the link wraps cilBlt) with the bytes of their source.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chip/cil_blt.h"
#include "chip/cil_views.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_lock.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"

namespace zticd_test_blits {
struct Blit {
  zticd::CilBltDesc desc;
  std::vector<uint8_t> source;  // the source's rows, without the pitch
  uint32_t sourceFormat;
};
std::vector<Blit> blits;
}  // namespace zticd_test_blits

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                         const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                         const zticd::CilBltDesc* desc) {
  using namespace zticd;
  CilResource* s = desc->source;
  zticd_test_blits::Blit b = {*desc, {}, s ? s->format : 0};
  if (s && (s->layout & kCilLayoutUserMemory)) {
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {s, desc->sourceSubresource, 0, nullptr, &out, &pitch, nullptr};
    if (cilLockSubresource(device, &lock) == 0 && out) {
      b.source.resize(s->width * s->height);
      for (uint32_t y = 0; y < s->height; ++y)
        std::memcpy(&b.source[y * s->width], static_cast<uint8_t*>(out) + y * pitch, s->width);
      CilUnlockRequest unlock = {s, desc->sourceSubresource, 0};
      cilUnlockSubresource(device, &unlock);
    }
  }
  zticd_test_blits::blits.push_back(b);
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

namespace zticd {
namespace {

using zticd_test_blits::Blit;

class HwEmulationTextures : public zticd_test::HwWindowContextTest {
 protected:
  void beforeContext() override { zticd_test_blits::blits.clear(); }
  HwContext* hw() { return gc_->hw.device.hwContext; }
  std::vector<Blit> blitsInto(const HwEmulationTexture& t) const {
    std::vector<Blit> out;
    for (const Blit& b : zticd_test_blits::blits)
      if (t.resource && b.desc.target == t.resource->resource) out.push_back(b);
    return out;
  }
  void drawTriangle() {
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glFinish();
  }
};

TEST_F(HwEmulationTextures, TheFirstMakeCurrentCreatesTheThreeTextures) {
  ASSERT_NE(hw(), nullptr);
  EXPECT_EQ(hw()->emulationTextures.texturesExist, 1);
  struct Slot {
    const char* what;
    HwEmulationTexture* texture;
    uint32_t width, height, levels, format, dimension;
    uint32_t samplerWord5, samplerWord7;
  } const slots[] = {
      {"polygon stipple", &hw()->polygonStippleTexture, 32, 32, 1, 89, 3, 0, 0},
      {"line stipple", &hw()->lineStippleTexture, 16, 1, 1, 89, 2, 0, 0},
      {"point disc", &hw()->smoothPointTexture, 64, 64, 7, 61, 3, 0x49440, 0x60000},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.what);
    ASSERT_NE(s.texture->resource, nullptr);
    EXPECT_NE(s.texture->view, nullptr);
    const CilResource* r = s.texture->resource->resource;
    EXPECT_EQ(r->width, s.width);
    EXPECT_EQ(r->height, s.height);
    EXPECT_EQ(r->mipLevels, s.levels);
    EXPECT_EQ(r->format, s.format);
    EXPECT_EQ(r->dimension, s.dimension);
    EXPECT_EQ(r->arraySize, 1u);
    EXPECT_EQ(r->depth, 1u);
    EXPECT_EQ(r->sampleCount, 1u);
    EXPECT_EQ(r->usage, 8u);
    EXPECT_EQ(s.texture->sampler.word0, s.samplerWord5);
    EXPECT_EQ(s.texture->sampler.word1, 0u);
    EXPECT_EQ(s.texture->sampler.word2, s.samplerWord7);
    EXPECT_EQ(s.texture->sampler.word3, 0u);
    EXPECT_EQ(s.texture->sampler.clampToBorder, 0);
  }
  // The stipple textures wait for their patterns.
  // The first validation sends the GL default patterns: all ones.
  for (const HwEmulationTexture* t : {&hw()->polygonStippleTexture, &hw()->lineStippleTexture}) {
    const std::vector<Blit> blits = blitsInto(*t);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].source, std::vector<uint8_t>(t == &hw()->lineStippleTexture ? 16 : 1024, 0xFF));
  }
  EXPECT_EQ(hw()->polygonStippleAllSet, 1);
}

TEST_F(HwEmulationTextures, EveryPointDiscLevelIsAMinifyingBlitOfTheWholeDisc) {
  const std::vector<Blit> blits = blitsInto(hw()->smoothPointTexture);
  ASSERT_EQ(blits.size(), 7u);
  for (uint32_t level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    const Blit& b = blits[level];
    EXPECT_EQ(b.desc.targetSubresource, level);
    const int32_t size = 64 >> level;
    EXPECT_EQ(b.desc.targetBox.left, 0);
    EXPECT_EQ(b.desc.targetBox.top, 0);
    EXPECT_EQ(b.desc.targetBox.right, size);
    EXPECT_EQ(b.desc.targetBox.bottom, size);
    EXPECT_EQ(b.desc.sourceBox.right, 64);
    EXPECT_EQ(b.desc.sourceBox.bottom, 64);
    EXPECT_EQ(b.desc.sourceSubresource, 0u);
    EXPECT_EQ(b.sourceFormat, 61u);
    ASSERT_EQ(b.source.size(), 4096u);
    // Row 1 spans texels 24-39, row 32 texels 1-62; rows 0 and 63 are clear.
    for (uint32_t x = 0; x < 64; ++x) {
      ASSERT_EQ(b.source[0 * 64 + x], 0) << x;
      ASSERT_EQ(b.source[1 * 64 + x], x >= 24 && x <= 39 ? 0xFF : 0) << x;
      ASSERT_EQ(b.source[32 * 64 + x], x >= 1 && x <= 62 ? 0xFF : 0) << x;
      ASSERT_EQ(b.source[63 * 64 + x], 0) << x;
    }
  }
}

TEST_F(HwEmulationTextures, PolygonStippleIsUploadedOnlyWhenARowChanged) {
  const HwEmulationTexture& stipple = hw()->polygonStippleTexture;
  ASSERT_NE(stipple.resource, nullptr);
  GLubyte pattern[128];
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<GLubyte>(i % 4 == 0 ? 0xAA : 0xFF);
  zticd_test_blits::blits.clear();
  glPolygonStipple(pattern);
  drawTriangle();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<Blit> blits = blitsInto(stipple);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].desc.targetBox.right, 32);
  EXPECT_EQ(blits[0].desc.targetBox.bottom, 32);
  ASSERT_EQ(blits[0].source.size(), 1024u);
  // Row 0: byte 0 is 0xAA (set from texel 0, every other texel), bytes 1-3 0xFF.
  for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(blits[0].source[x], x >= 8 || x % 2 == 0 ? 0xFF : 0) << x;
  EXPECT_EQ(blits[0].source[31 * 32 + 1], 0);
  EXPECT_EQ(blits[0].source[31 * 32 + 9], 0xFF);
  EXPECT_EQ(hw()->polygonStippleAllSet, 0);

  // The same pattern again: nothing is uploaded.
  zticd_test_blits::blits.clear();
  glPolygonStipple(pattern);
  drawTriangle();
  EXPECT_TRUE(blitsInto(stipple).empty());
  EXPECT_EQ(hw()->polygonStippleAllSet, 0);

  // All ones: uploaded, and the stipple is solid.
  std::memset(pattern, 0xFF, sizeof pattern);
  glPolygonStipple(pattern);
  drawTriangle();
  blits = blitsInto(stipple);
  ASSERT_EQ(blits.size(), 1u);
  ASSERT_EQ(blits[0].source.size(), 1024u);
  EXPECT_EQ(blits[0].source[0], 0xFF);
  EXPECT_EQ(blits[0].source[1023], 0xFF);
  EXPECT_EQ(hw()->polygonStippleAllSet, 1);
}

TEST_F(HwEmulationTextures, LineStippleIsUploadedOnEveryChange) {
  const HwEmulationTexture& stipple = hw()->lineStippleTexture;
  ASSERT_NE(stipple.resource, nullptr);
  struct Case {
    GLint repeat;
    GLushort pattern;
    uint8_t bytes[16];
  } const cases[] = {
      {3, 0x00F1, {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 0x8000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      // Only the repeat factor changes: the pattern is sent again all the same.
      {2, 0x8000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    zticd_test_blits::blits.clear();
    glLineStipple(c.repeat, c.pattern);
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<Blit> blits = blitsInto(stipple);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].desc.targetBox.right, 16);
    EXPECT_EQ(blits[0].desc.targetBox.bottom, 1);
    ASSERT_EQ(blits[0].source.size(), 16u);
    EXPECT_EQ(std::memcmp(blits[0].source.data(), c.bytes, 16), 0);
  }
}

// A new pattern goes into the next of four copies of the stipple texture,
// never into the one the draws before it sample; the fourth change comes
// back to the copy it started from. Each copy is a texture of the stipple's
// own shape with its own view, and an unchanged polygon stipple stays on its
// copy.
TEST_F(HwEmulationTextures, EachNewStipplePatternTakesTheNextOfFourCopies) {
  const HwEmulationTexture& line = hw()->lineStippleTexture;
  const HwResource* start = line.resource;
  std::vector<const HwResource*> taken;
  for (GLushort pattern : {0x0001, 0x0003, 0x0007, 0x000F, 0x001F}) {
    SCOPED_TRACE(pattern);
    zticd_test_blits::blits.clear();
    glLineStipple(1, pattern);
    drawTriangle();
    ASSERT_NE(line.resource, nullptr);
    EXPECT_EQ(blitsInto(line).size(), 1u);
    EXPECT_EQ(line.view->resource, line.resource->resource);
    EXPECT_EQ(line.view->dimension, 2u);  // 1D
    EXPECT_EQ(line.view->mipCount, 1u);
    EXPECT_EQ(line.view->format, 89u);
    EXPECT_EQ(line.resource->resource->width, 16u);
    EXPECT_EQ(line.resource->resource->format, 89u);
    taken.push_back(line.resource);
  }
  EXPECT_NE(taken[0], start);
  EXPECT_NE(taken[1], start);
  EXPECT_NE(taken[2], start);
  EXPECT_NE(taken[0], taken[1]);
  EXPECT_NE(taken[1], taken[2]);
  EXPECT_NE(taken[0], taken[2]);
  EXPECT_EQ(taken[3], start);
  EXPECT_EQ(taken[4], taken[0]);

  const HwEmulationTexture& polygon = hw()->polygonStippleTexture;
  const HwResource* before = polygon.resource;
  GLubyte pattern[128];
  std::memset(pattern, 0x5A, sizeof pattern);
  glPolygonStipple(pattern);
  drawTriangle();
  const HwResource* changed = polygon.resource;
  EXPECT_NE(changed, before);
  EXPECT_EQ(changed->resource->width, 32u);
  EXPECT_EQ(changed->resource->height, 32u);
  EXPECT_EQ(polygon.view->resource, changed->resource);
  EXPECT_EQ(polygon.view->dimension, 3u);  // 2D
  glPolygonStipple(pattern);
  drawTriangle();
  EXPECT_EQ(polygon.resource, changed);
}

}  // namespace
}  // namespace zticd
