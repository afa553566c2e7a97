// glDrawPixels and glCopyPixels on a GL context of the adapter the process
// opened over the built kernel driver, drawing to a window with surfaces:
// the rectangle goes into the context's private texture on unit 7 (its
// texels checked in video memory after the chip ran), one quad is drawn at
// the raster position through the context's own entry points, and the
// application's state and error are as they were afterwards; a copy blits
// the window's rectangle into the texture; the cases the textured path
// declines go the ordinary way.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "chip/cil_blt.h"
#include "chip/cil_views.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "glcore/pixel_ops.h"
#include "globjects/texture_objects.h"
#include "hw/textures/hw_textures.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
// The copies from the read surface (recorded by wrapping cilBlt at link
// time).
std::vector<zticd::CilBltDesc> gBlits;
}  // namespace zticd_test

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                           const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                           const zticd::CilBltDesc* desc) {
  if (desc->flags & 0x20) zticd_test::gBlits.push_back(*desc);
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

namespace zticd_test {
namespace {

// The vertices and unit-7 coordinates the quad sent through the copy in
// force, each call handed on to that copy's own entry.
struct QuadLog {
  std::vector<std::vector<float>> vertices;
  std::vector<std::vector<float>> coords;  // unit, s, t
  GlProc vertex[4];
  GlProc coord[4];
};
QuadLog quad;

int activeCopy(const GlContext* gc) {
  return static_cast<int>((gc->activeDispatchOffset - gcDispatchOffset(0)) / sizeof(GlDispatchTable));
}
void logVertex4fv(const GLfloat* v) {
  GlContext* gc = gcCurrent();
  quad.vertices.push_back({v[0], v[1], v[2], v[3]});
  reinterpret_cast<GlFnVertex4fv*>(quad.vertex[activeCopy(gc)])(v);
}
void logMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
  GlContext* gc = gcCurrent();
  quad.coords.push_back({static_cast<float>(unit - GL_TEXTURE0), s, t});
  reinterpret_cast<GlFnMultiTexCoord2f*>(quad.coord[activeCopy(gc)])(unit, s, t);
}

class HwDrawPixelsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    adapterValues_ = {{"ZTGDW_UseCPUClearViews", 1}, {"ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_UseCPUClearViews, 1u);
    ASSERT_EQ(hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 1u);
    gcPixelPathCalls = {};
    ASSERT_EQ(gc_->limits.drawPixelsViaTexture, 1);
    ASSERT_EQ(gc_->limits.copyPixelsViaTexture, 1);
    quad = {};
    for (int k = 0; k < 4; ++k) {
      GlProc* slots = gc_->dispatch[k].slots;
      quad.vertex[k] = slots[kGlSlotVertex4fv];
      quad.coord[k] = slots[kGlSlotMultiTexCoord2f];
      slots[kGlSlotVertex4fv] = reinterpret_cast<GlProc>(&logVertex4fv);
      slots[kGlSlotMultiTexCoord2f] = reinterpret_cast<GlProc>(&logMultiTexCoord2f);
    }
  }
  void TearDown() override {
    if (gc_) {
      for (int k = 0; k < 4; ++k) {
        gc_->dispatch[k].slots[kGlSlotVertex4fv] = quad.vertex[k];
        gc_->dispatch[k].slots[kGlSlotMultiTexCoord2f] = quad.coord[k];
      }
    }
    destroyContext();
    HwDrawTest::TearDown();
  }
  // The context goes before the window's surfaces, as an application
  // deletes its context before its window; its private texture goes with it.
  void destroyContext() {
    if (!gc_) return;
    gc_->procs.loseCurrent(gc_, 0);
    ztCurrentTeb.glContext = dummyGlContext;
    EXPECT_EQ(gc_->procs.destroy(gc_), 1);
    std::erase(created_, gc_);
    gc_ = nullptr;
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  TextureObject* privateTexture() {
    return static_cast<TextureObject*>(gcNameTableLookup(gc_->names[kNamesTextures], gc_->pixelPathTexture));
  }
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // The first `bytes` bytes of a texture's level 0 as video memory holds
  // them (a 4 x 4 image of 32-bit texels is one tile, its rows in order).
  std::vector<uint8_t> videoBytes(const TextureObject* t, uint32_t bytes) {
    const HwTexture* h = hwTextureOf(t);
    if (!h || !h->resource) return {};
    const CilResource* r = h->resource->resource;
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
  static int32_t depthOf(const MatrixStack& s) { return static_cast<int32_t>(s.top - s.base); }
};

TEST_F(HwDrawPixelsTest, DrawPixelsUploadsThePrivateTextureAndDrawsOneQuadAtTheZoomedRasterPosition) {
  // The application's state the path must leave alone: projection matrix
  // mode, unit 2 active, lighting on, both faces as lines, its own texture
  // bound (not enabled) on unit 7, and an error not yet read.
  GLuint own = 0;
  imGenTextures(1, &own);
  imActiveTexture(GL_TEXTURE7);
  imBindTexture(GL_TEXTURE_2D, own);
  imActiveTexture(GL_TEXTURE2);
  imMatrixMode(GL_PROJECTION);
  imEnable(GL_LIGHTING);
  imPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  imPixelZoom(2.0f, 3.0f);
  imWindowPos3f(3.0f, 2.0f, 0.5f);
  reinterpret_cast<GlFnColor4f*>(gcActiveEntry(gc_, kGlSlotColor4f))(0.25f, 0.5f, 0.75f, 0.125f);
  ASSERT_EQ(error(), 0u);
  // A triangle drawn as lines: the chip's polygon-mode word has the line
  // bit (0x200 of group 3 word 161).
  reinterpret_cast<GlFnBegin*>(gcActiveEntry(gc_, kGlSlotBegin))(GL_TRIANGLES);
  const auto vertex2 = reinterpret_cast<GlFnVertex2f*>(gcActiveEntry(gc_, kGlSlotVertex2f));
  vertex2(0.0f, 0.0f);
  vertex2(0.5f, 0.0f);
  vertex2(0.0f, 0.5f);
  reinterpret_cast<GlFnEnd*>(gcActiveEntry(gc_, kGlSlotEnd))();
  gcFlushDeferred(gc_);
  runChip();
  ASSERT_EQ(error(), 0u);
  ASSERT_FALSE(probeDraws().empty());
  EXPECT_EQ(reg(probeDraws().back(), 3, 161) & 0x200u, 0x200u);
  probeClearChipLogs();
  imEnable(0x1234);
  const RasterPosition raster = gc_->rasterPos;
  const int32_t attribDepth = static_cast<int32_t>(gc_->attribStack.top - gc_->attribStack.base);
  const int32_t stacks[3] = {depthOf(gc_->transform.modelview), depthOf(gc_->transform.projection),
                             depthOf(gc_->transform.texture[7])};

  const std::vector<uint8_t> image = pattern(4 * 4 * 4, 10);
  imDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  runChip();

  // The ordinary path did not run; the error from before is still there
  // and nothing else was recorded.
  EXPECT_EQ(gcPixelPathCalls.swDraw, 0);
  EXPECT_EQ(error(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // One filled quad on the chip.
  ASSERT_EQ(probeDraws().size(), 1u);
  EXPECT_EQ(reg(probeDraws()[0], 3, 161) & 0x200u, 0u);
  // Corners (3, 2), (3, 14), (11, 14), (11, 2) of the 640 x 480 viewport
  // in clip coordinates, at clip z 0 and w 1 of the raster position.
  const std::vector<std::vector<float>> corners = {{-317.0f / 320, -238.0f / 240, 0, 1},
                                                   {-317.0f / 320, -226.0f / 240, 0, 1},
                                                   {-309.0f / 320, -226.0f / 240, 0, 1},
                                                   {-309.0f / 320, -238.0f / 240, 0, 1}};
  ASSERT_EQ(quad.vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(quad.vertices[i][j], corners[i][j]) << i << "," << j;
  EXPECT_EQ(quad.coords, (std::vector<std::vector<float>>{{7, 0, 0}, {7, 0, 1}, {7, 1, 1}, {7, 1, 0}}));

  // The private texture holds the image, 4 x 4 GL_RGBA, in video memory.
  ASSERT_NE(gc_->pixelPathTexture, 0u);
  EXPECT_NE(gc_->pixelPathTexture, own);
  // It took one name: the application's next name follows it.
  GLuint next = 0;
  imGenTextures(1, &next);
  EXPECT_EQ(next, gc_->pixelPathTexture + 1);
  TextureObject* t = privateTexture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->levels[0][0].width, 4);
  EXPECT_EQ(t->levels[0][0].height, 4);
  EXPECT_EQ(t->levels[0][0].internalFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(t->params.minFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(t->params.magFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(videoBytes(t, 64), image);
  EXPECT_EQ(gc_->pixelPathWidth, 4);
  EXPECT_EQ(gc_->pixelPathHeight, 4);
  EXPECT_EQ(gc_->pixelPathInternalFormat, static_cast<uint32_t>(GL_RGBA));

  // The application's state as it was.
  EXPECT_EQ(gc_->activeTextureUnit, 2u);
  EXPECT_EQ(gc_->transform.matrixMode, static_cast<uint32_t>(GL_PROJECTION));
  EXPECT_EQ(gc_->enables.lighting, 1);
  EXPECT_EQ(gc_->enables.units[7].texture2D, 0);
  EXPECT_EQ(gc_->polygonFrontMode, static_cast<uint32_t>(GL_LINE));
  EXPECT_EQ(gc_->polygonBackMode, static_cast<uint32_t>(GL_LINE));
  EXPECT_EQ(gc_->textureUnits[7].slots[1].boundName, own);
  EXPECT_EQ(static_cast<int32_t>(gc_->attribStack.top - gc_->attribStack.base), attribDepth);
  EXPECT_EQ(depthOf(gc_->transform.modelview), stacks[0]);
  EXPECT_EQ(depthOf(gc_->transform.projection), stacks[1]);
  EXPECT_EQ(depthOf(gc_->transform.texture[7]), stacks[2]);
  EXPECT_EQ(std::memcmp(gc_->rasterPos.windowPosition, raster.windowPosition, sizeof raster.windowPosition), 0);
  EXPECT_EQ(std::memcmp(gc_->rasterPos.clipPosition, raster.clipPosition, sizeof raster.clipPosition), 0);
  EXPECT_EQ(gc_->viewport.width, 640);
  EXPECT_EQ(gc_->pixel.transfer.zoomX, 2.0f);
  GLfloat colour[4] = {};
  imGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.125f}));

  // The same size again goes in as a sub-image: the level is not remade,
  // its texels are the new image's. Another size makes the level afresh.
  const uint32_t generation = t->levels[0][0].generation;
  const std::vector<uint8_t> second = pattern(4 * 4 * 4, 99);
  imDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, second.data());
  runChip();
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(privateTexture(), t);
  EXPECT_EQ(t->levels[0][0].generation, generation);
  EXPECT_EQ(videoBytes(t, 64), second);
  imDrawPixels(2, 4, GL_RGBA, GL_UNSIGNED_BYTE, second.data());
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(t->levels[0][0].generation, generation + 1);
  EXPECT_EQ(t->levels[0][0].width, 2);
  EXPECT_EQ(gc_->pixelPathWidth, 2);
  EXPECT_EQ(gcPixelPathCalls.swDraw, 0);
}

TEST_F(HwDrawPixelsTest, TheInternalFormatFollowsTheFormatAndTheColourBuffer) {
  const struct {
    GLenum format;
    uint32_t floatMode;
    uint32_t internalFormat;
  } cases[] = {
      {GL_RED, 0, 0x8229},
      {GL_RG, 0, 0x822B},
      {GL_LUMINANCE, 0, GL_RGBA},
      {GL_BGRA, 0, GL_RGBA},
      {GL_RGBA, 1, 0x8814},
      {GL_RED, 1, 0x8229},
  };
  const std::vector<uint8_t> image(4 * 4 * 4, 0x40);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " float " << c.floatMode);
    gc_->visual.floatMode = c.floatMode;
    imDrawPixels(4, 4, c.format, GL_UNSIGNED_BYTE, image.data());
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(gc_->pixelPathInternalFormat, c.internalFormat);
    TextureObject* t = privateTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->levels[0][0].internalFormat, c.internalFormat);
  }
  gc_->visual.floatMode = 0;
  EXPECT_EQ(gcPixelPathCalls.swDraw, 0);
}

TEST_F(HwDrawPixelsTest, TheDeclinedCasesGoTheOrdinaryWayAndChangeNothing) {
  struct Case {
    const char* what;
    uint8_t* flag;
  };
  const Case cases[] = {
      {"unit 7 1D", &gc_->enables.units[7].texture1D},
      {"unit 7 2D", &gc_->enables.units[7].texture2D},
      {"unit 7 3D", &gc_->enables.units[7].texture3D},
      {"unit 7 cube map", &gc_->enables.units[7].textureCubeMap},
      {"unit 7 rectangle", &gc_->enables.units[7].textureRectangle},
      {"vertex program", &gc_->enables.vertexProgram},
      {"vertex shader", &gc_->enables.vertexShaderExt},
      {"fragment program", &gc_->enables.fragmentProgram},
      {"fragment shader", &gc_->enables.fragmentShaderAti},
      {"GLSL vertex stage", &gc_->glslInUse.hasVertexShader},
      {"GLSL geometry stage", &gc_->glslInUse.hasGeometryShader},
      {"GLSL fragment stage", &gc_->glslInUse.hasFragmentShader},
  };
  const std::vector<uint8_t> image(4 * 4 * 4, 0x40);
  imWindowPos2f(1.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gcPixelPathCalls = {};
    quad.vertices.clear();
    *c.flag = 1;
    imDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    imCopyPixels(0, 0, 4, 4, GL_COLOR);
    *c.flag = 0;
    // The software set does not draw yet and says so.
    EXPECT_EQ(error(), 0x0505u);
    EXPECT_EQ(gcPixelPathCalls.swDraw, 1);
    EXPECT_EQ(gcPixelPathCalls.swCopy, 1);
    EXPECT_EQ(gc_->pixelPathTexture, 0u);
    EXPECT_TRUE(quad.vertices.empty());
    EXPECT_EQ(gc_->activeTextureUnit, 0u);
  }
}

TEST_F(HwDrawPixelsTest, AFailedUploadFallsBackToTheOrdinaryPathAndKeepsTheApplicationsError) {
  // One column wider than the largest texture: the upload records an
  // error, no quad is drawn, the ordinary path draws, and the application
  // sees only its own error; the failed size is not taken for the last
  // upload.
  const int32_t wide = gc_->limits.maxTextureSize + 1;
  ASSERT_GT(wide, 1);
  const std::vector<uint8_t> image(static_cast<size_t>(wide) * 4, 0x40);
  imWindowPos2f(1.0f, 1.0f);
  imDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_EQ(gcPixelPathCalls.swDraw, 0);
  imEnable(0x1234);
  quad.vertices.clear();
  imDrawPixels(wide, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(gcPixelPathCalls.swDraw, 1);
  EXPECT_TRUE(quad.vertices.empty()) << "no quad of a texture without its image";
  EXPECT_EQ(error(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(gc_->pixelPathWidth, 4);
  EXPECT_EQ(gc_->pixelPathHeight, 4);
  EXPECT_EQ(gc_->activeTextureUnit, 0u);
  // Without an earlier error the latch holds only the ordinary path's: the
  // software set's GL_OUT_OF_MEMORY (it does not draw yet), not the
  // upload's error.
  imDrawPixels(wide, 1, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(gcPixelPathCalls.swDraw, 2);
  EXPECT_EQ(error(), 0x0505u);
}

TEST_F(HwDrawPixelsTest, CopyPixelsCopiesTheWindowRectangleIntoTheTextureAndDrawsTheQuad) {
  imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  imWindowPos2f(20.0f, 10.0f);
  ASSERT_EQ(error(), 0u);
  runChip();
  probeClearChipLogs();
  gBlits.clear();

  imCopyPixels(1, 1, 4, 4, GL_COLOR);
  runChip();
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(gcPixelPathCalls.swCopy, 0);
  TextureObject* t = privateTexture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->levels[0][0].width, 4);
  EXPECT_EQ(t->levels[0][0].height, 4);
  EXPECT_EQ(t->levels[0][0].internalFormat, static_cast<uint32_t>(GL_RGBA));
  // One blit from the window's read surface into the texture's level: GL
  // rows 1-4 of the 480-row window are its rows 479 up to 475.
  const HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->validLevels & 1u, 1u);
  ASSERT_EQ(gBlits.size(), 1u);
  EXPECT_EQ(gBlits[0].source, hw_->readColorView ? hw_->readColorView->resource : nullptr);
  EXPECT_EQ(gBlits[0].target, h->resource->resource);
  const CilBltBox source = {1, 479, 5, 475, 0, 1}, target = {0, 0, 4, 4, 0, 1};
  EXPECT_EQ(std::memcmp(&gBlits[0].sourceBox, &source, sizeof source), 0);
  EXPECT_EQ(std::memcmp(&gBlits[0].targetBox, &target, sizeof target), 0);
  // One quad from (20, 10) to (24, 14) of the 640 x 480 viewport.
  size_t quads = 0;
  for (const ProbeDraw& d : probeDraws()) quads += d.count == 4 ? 1 : 0;
  EXPECT_EQ(quads, 1u);
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(quad.vertices[0][0], -300.0f / 320);
  EXPECT_FLOAT_EQ(quad.vertices[0][1], -230.0f / 240);
  EXPECT_FLOAT_EQ(quad.vertices[2][0], -296.0f / 320);
  EXPECT_FLOAT_EQ(quad.vertices[2][1], -226.0f / 240);
  // The same size again copies into the level without remaking it.
  const uint32_t generation = t->levels[0][0].generation;
  gBlits.clear();
  imCopyPixels(0, 0, 4, 4, GL_COLOR);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(t->levels[0][0].generation, generation);
  ASSERT_EQ(gBlits.size(), 1u);
  const CilBltBox second = {0, 480, 4, 476, 0, 1};
  EXPECT_EQ(std::memcmp(&gBlits[0].sourceBox, &second, sizeof second), 0);
  EXPECT_EQ(gcPixelPathCalls.swCopy, 0);
}

TEST_F(HwDrawPixelsTest, ThePrivateTextureGoesWithItsContextEvenWhenTheNamesAreShared) {
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(gc_->procs.shareLists(other, gc_), 1);
  ASSERT_EQ(other->names[kNamesTextures], gc_->names[kNamesTextures]);
  const std::vector<uint8_t> image(4 * 4 * 4, 0x40);
  imWindowPos2f(1.0f, 1.0f);
  imDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  const uint32_t name = gc_->pixelPathTexture;
  ASSERT_NE(name, 0u);
  ASSERT_NE(gcNameTableLookup(other->names[kNamesTextures], name), nullptr);
  destroyContext();
  EXPECT_EQ(gcNameTableLookup(other->names[kNamesTextures], name), nullptr);
  EXPECT_FALSE(gcNameTableIsName(other->names[kNamesTextures], name));
}


// Images of 1,024 pixels or more go from the application's memory to the
// chip through one staging copy that the context keeps: a draw of the same
// size or smaller reuses it, a larger one replaces it, and each draw's
// texels are its own image's, also when the next draw is queued before the
// chip ran the last.
TEST_F(HwDrawPixelsTest, DrawsFromMemoryShareOneKeptStagingCopyAndEachKeepsItsTexels) {
  constexpr uint32_t kBytes = 32 * 32 * 4;
  imWindowPos2f(1.0f, 1.0f);
  const auto draw = [&](int32_t width, int32_t height, const std::vector<uint8_t>& image) {
    imDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  };
  const std::vector<uint8_t> first = pattern(kBytes, 1), second = pattern(kBytes, 128);
  draw(32, 32, first);
  runChip();
  ASSERT_EQ(error(), 0u);
  const CilResource* kept = hw_->device.userMemoryStage;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->subresources[0].width, 32u);
  const std::vector<uint8_t> firstTexels = videoBytes(privateTexture(), kBytes);
  ASSERT_EQ(firstTexels.size(), kBytes);
  draw(32, 32, second);
  runChip();
  EXPECT_EQ(hw_->device.userMemoryStage, kept);
  const std::vector<uint8_t> secondTexels = videoBytes(privateTexture(), kBytes);
  EXPECT_NE(secondTexels, firstTexels);
  // Queued one after the other: the last one's texels.
  draw(32, 32, second);
  draw(32, 32, first);
  runChip();
  EXPECT_EQ(hw_->device.userMemoryStage, kept);
  EXPECT_EQ(videoBytes(privateTexture(), kBytes), firstTexels);
  // A smaller image keeps the copy, a larger one replaces it.
  draw(32, 16, pattern(kBytes / 2, 5));
  runChip();
  EXPECT_EQ(hw_->device.userMemoryStage, kept);
  draw(64, 32, pattern(2 * kBytes, 9));
  runChip();
  ASSERT_EQ(error(), 0u);
  ASSERT_NE(hw_->device.userMemoryStage, nullptr);
  EXPECT_EQ(hw_->device.userMemoryStage->subresources[0].width, 64u);
  EXPECT_EQ(hw_->device.userMemoryStage->subresources[0].height, 32u);
  EXPECT_EQ(gcPixelPathCalls.swDraw, 0);
}

}  // namespace
}  // namespace zticd_test
