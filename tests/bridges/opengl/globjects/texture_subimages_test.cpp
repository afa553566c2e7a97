// Texture sub-images, copies and compressed images through the exported
// entry points: the region check of each form, the bytes and update boxes a
// region leaves, unpack buffers, the copies offered to the back end first,
// and compressed images with their block sizes.
#include <vector>

#include "texture_test_support.h"
#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_images.h"
#include "hw/device/hw_driver.h"
#include "pixel/framebuffer_access.h"
#include "pixel/texture_formats.h"

namespace zticd_test {

using zticd::glBindBuffer;
using zticd::glBindFramebuffer;
using zticd::glBufferData;
using zticd::glCompressedTexImage1D;
using zticd::glCompressedTexImage2D;
using zticd::glCompressedTexImage3D;
using zticd::glCompressedTexSubImage1D;
using zticd::glCompressedTexSubImage2D;
using zticd::glCompressedTexSubImage3D;
using zticd::glCopyTexImage1D;
using zticd::glCopyTexImage2D;
using zticd::glCopyTexSubImage1D;
using zticd::glCopyTexSubImage2D;
using zticd::glCopyTexSubImage3D;
using zticd::glGenBuffers;
using zticd::glGenFramebuffers;
using zticd::glTexImage1D;
using zticd::glTexImage2D;
using zticd::glTexImage3D;
using zticd::glTexSubImage1D;
using zticd::glTexSubImage2D;
using zticd::glTexSubImage3D;

// What the back end's region slots were told, one line per call.
struct RegionCall {
  // Slots that are not told a coordinate leave its field 0. The copy test below adds a slot 'r'
  // for the 1D copy through a lambda of its own.
  char slot;  // 'u' texImageUpdate, '1'/'2'/'3' texSubImage, 'c' compressed sub-image,
              // 'C' compressed image, 'p' copy image, 'q' copy sub-image, 'n' copy notice
  int32_t face, level, x, y, w, h, extra;
};
// The recorders are free functions that cannot see the fixture, so the log lives at namespace
// scope. It outlives each test, which is why SetUp clears it, and tests clear it again just before
// a call whose entries they count or index.
inline std::vector<RegionCall> gCalls;
// This is the answer the copy recorders give: 1 says the back end did the copy, 0 declines it and
// leaves the pixels to the software path.
inline uint8_t gBackEndCopies = 0;

// The update slot is told just the level. In the tests below it comes before the region slot, so a
// written region gives two entries with 'u' at index 0.
inline void recordUpdate(zticd::GlContext*, zticd::TextureObject*, int32_t level) {
  gCalls.push_back({'u', 0, level, 0, 0, 0, 0, 0});
}
inline void recordSub1D(zticd::GlContext*, zticd::TextureObject*, int32_t level, int32_t x, int32_t w) {
  gCalls.push_back({'1', 0, level, x, 0, w, 0, 0});
}
inline void recordSub2D(zticd::GlContext*, zticd::TextureObject*, int32_t face, int32_t level, int32_t x, int32_t y,
                        int32_t w, int32_t h) {
  gCalls.push_back({'2', face, level, x, y, w, h, 0});
}
inline void recordSub3D(zticd::GlContext*, zticd::TextureObject*, int32_t level, int32_t x, int32_t y, int32_t z,
                        int32_t w, int32_t h, int32_t d) {
  // z and depth share one field as z * 1000 + d, so z 1 with depth 2 reads 1002. The two stay
  // apart as long as the depth is below 1000.
  gCalls.push_back({'3', 0, level, x, y, w, h, z * 1000 + d});
}
inline void recordCompressedSub(zticd::GlContext*, zticd::TextureObject*, int32_t face, int32_t level, int32_t x,
                                int32_t y, int32_t w, int32_t h, int32_t size) {
  // The extra field holds the byte count of the blocks, so a test can compare it with the
  // imageSize it passed.
  gCalls.push_back({'c', face, level, x, y, w, h, size});
}
inline void recordCompressed(zticd::GlContext*, zticd::TextureObject*, int32_t face, int32_t level) {
  gCalls.push_back({'C', face, level, 0, 0, 0, 0, 0});
}
inline uint8_t recordCopy2D(zticd::GlContext*, zticd::TextureObject*, int32_t face, int32_t level, int32_t x,
                            int32_t y) {
  // This slot gets no width or height, so the size of a whole-image copy has to be checked on the
  // level record instead.
  gCalls.push_back({'p', face, level, x, y, 0, 0, 0});
  return gBackEndCopies;
}
inline uint8_t recordCopySub2D(zticd::GlContext*, zticd::TextureObject*, int32_t face, int32_t level, int32_t x,
                               int32_t y, int32_t w, int32_t h, int32_t xoffset, int32_t yoffset) {
  // x and y are the position in the framebuffer, while the offsets into the level are packed into
  // extra: offsets 2 and 3 give 2003.
  gCalls.push_back({'q', face, level, x, y, w, h, xoffset * 1000 + yoffset});
  return gBackEndCopies;
}
inline void recordNotice(zticd::GlContext*) { gCalls.push_back({'n', 0, 0, 0, 0, 0, 0, 0}); }
// Stands in for the back end's buffer store by keeping the data in the buffer's shadow. It reads
// b->size for both the allocation and the copy, so the size has to be set before this runs. The
// old shadow is freed first, and with null data the new one stays zeroed.
inline uint8_t storeInShadow(zticd::GlContext* gc, zticd::BufferObject* b, uint32_t, const void* data) {
  gc->services.free(gc, b->shadow);
  b->shadow = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(b->size)));
  b->shadowCapacity = b->size;
  if (data) std::memcpy(b->shadow, data, static_cast<size_t>(b->size));
  b->shadowCurrent = 1;
  return 1;
}
// Answers yes to every request, so the copy tests do not depend on a real framebuffer behind the
// context.
inline uint8_t framebufferReadable(zticd::GlContext*, void*) { return 1; }

// Puts a recorder in each slot the region calls can reach and binds a texture of its own to each
// target. Settings and extension flags that live outside the context are saved here and put back
// in TearDown, so no other test sees them changed.
class TextureRegionTest : public TextureTest {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, because the lines below write through gc_.
    TextureTest::SetUp();
    gCalls.clear();
    gBackEndCopies = 0;
    // With 14 levels the last valid level is 13, so the "level 14" cases are one too far. A chain
    // from 8192 down to 1 has 14 levels, which is why the width cases use 8193.
    gc_->limits.maxTextureLevels = 14;
    gc_->limits.maxArrayTextureLayers = 512;
    gc_->hw.texImageUpdate = recordUpdate;
    gc_->hw.texSubImage1D = recordSub1D;
    gc_->hw.texSubImage2D = recordSub2D;
    gc_->hw.texSubImage3D = recordSub3D;
    gc_->hw.compressedTexSubImage2D3D = recordCompressedSub;
    gc_->hw.compressedTexImage2D = recordCompressed;
    gc_->hw.copyTexImage2D = recordCopy2D;
    gc_->hw.copyTexSubImage2D = recordCopySub2D;
    gc_->hw.copyTexNotify = recordNotice;
    gc_->hw.bufferData = storeInShadow;
    gc_->hw.copyDispatch = framebufferReadable;
    gc_->visual.depthBits = 24;
    gc_->visual.stencilBits = 8;
    // The setting is global and survives the context, so its value is kept for TearDown. The
    // update box checks need it at 1.
    savedPartialUpdate_ = zticd::hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE;
    zticd::hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = 1;
    for (int e : {zticd::kExt_GL_ARB_texture_cube_map, zticd::kExt_GL_ARB_depth_texture,
                  zticd::kExt_GL_ARB_depth_buffer_float, zticd::kExt_GL_ARB_texture_rg,
                  zticd::kExt_GL_EXT_texture_integer, zticd::kExt_GL_EXT_texture_compression_s3tc})
      enable(e, 1);
    // Each target gets the name 10 plus its kind. Kinds differ, so the names differ, and the tests
    // work on named objects instead of the default texture of each target.
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE,
                          GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY})
      glBindTexture(target, 10 + zticd::gcTextureKindOfTarget(target));
    ASSERT_EQ(takeError(), 0u);
  }
  void TearDown() override {
    zticd::hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = savedPartialUpdate_;
    // Restoring runs backwards so that an extension enabled twice ends at its first saved value:
    // the entry pushed first is written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) zticd::gcExtensionTable[it->first].enabled = it->second;
    TextureTest::TearDown();
  }
  void enable(int extension, uint8_t on) {
    // The old value has to be pushed before the write below, or TearDown would restore the new
    // one.
    saved_.push_back({extension, zticd::gcExtensionTable[extension].enabled});
    zticd::gcExtensionTable[extension].enabled = on;
  }
  // Looks at texture unit 0, the unit these tests bind on.
  zticd::TextureObject* tex(int kind) { return bound(0, kind); }
  // The first index of levels is the cube face or array layer and the second is the mipmap level.
  // The reference points into the object's own record, so it shows the new state after the level
  // is specified again.
  zticd::TextureLevel& level2D(int level) { return tex(zticd::kTexture2D)->levels[0][level]; }
  // An 8x8 RGBA8 level 0 whose texel i holds bytes 4i .. 4i + 3.
  void rampLevel() {
    // 8 x 8 texels of 4 bytes make exactly 256 bytes, so each byte value occurs once and equals
    // its own offset. A test can then tell an untouched byte n by its value n.
    uint8_t image[256];
    for (int i = 0; i < 256; ++i) image[i] = static_cast<uint8_t>(i);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    ASSERT_EQ(takeError(), 0u);
  }

  std::vector<std::pair<int, uint8_t>> saved_;
  uint8_t savedPartialUpdate_ = 1;
};

// takeError gives 0 when no error was recorded, so kNone in a table means the call must be
// accepted.
constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kValue = GL_INVALID_VALUE;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;
constexpr uint32_t kFramebuffer = GL_INVALID_FRAMEBUFFER_OPERATION;

TEST_F(TextureRegionTest, TexSubImage2DChecksTheRegionAgainstTheLevel) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The size 6 includes the border of 1 on both sides, so valid x runs from -1 to 4. A region at
  // -1 of width 6 is the whole level, and one at -2 starts outside it.
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Levels 2 and 3 hold an integer and a depth format so that the table can pair each source
  // format with a level of the wrong class.
  glTexImage2D(GL_TEXTURE_2D, 2, GL_R8I, 4, 4, 0, GL_RED_INTEGER, GL_BYTE, nullptr);
  glTexImage2D(GL_TEXTURE_2D, 3, GL_DEPTH_COMPONENT24, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  ASSERT_EQ(takeError(), kNone);
  // Each row asks for one region. On the 8x8 level, x 7 with width 2 ends at 9 and y 5 with height
  // 4 ends at 9, both one past the edge. A width of 0 is accepted without an error, yet nothing is
  // written, so error and written are separate columns.
  const struct {
    const char* what;
    GLenum target;
    GLint level, x, y;
    GLsizei w, h;
    GLenum format, type;
    uint32_t error;
    bool written;
  } cases[] = {
      {"inside", GL_TEXTURE_2D, 0, 2, 3, 4, 5, GL_RGBA, GL_UNSIGNED_BYTE, kNone, true},
      {"the whole level", GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, kNone, true},
      {"width 0", GL_TEXTURE_2D, 0, 0, 0, 0, 8, GL_RGBA, GL_UNSIGNED_BYTE, kNone, false},
      {"width -1", GL_TEXTURE_2D, 0, 0, 0, -1, 8, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"x -1 without border", GL_TEXTURE_2D, 0, -1, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"x -1 with border", GL_TEXTURE_2D, 1, -1, -1, 6, 6, GL_RGBA, GL_UNSIGNED_BYTE, kNone, true},
      {"x -2 with border", GL_TEXTURE_2D, 1, -2, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"past the right edge", GL_TEXTURE_2D, 0, 7, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"past the top", GL_TEXTURE_2D, 0, 0, 5, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"level -1", GL_TEXTURE_2D, -1, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"level 14", GL_TEXTURE_2D, 14, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"level never specified", GL_TEXTURE_2D, 5, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kValue, false},
      {"3D target", GL_TEXTURE_3D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kEnum, false},
      {"colour index", GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, kOperation, false},
      {"bad type", GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, 0x1234, kEnum, false},
      {"RED_INTEGER into R8I", GL_TEXTURE_2D, 2, 0, 0, 1, 1, GL_RED_INTEGER, GL_BYTE, kNone, true},
      {"RED into R8I", GL_TEXTURE_2D, 2, 0, 0, 1, 1, GL_RED, GL_BYTE, kOperation, false},
      {"RGBA_INTEGER into RGBA8", GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, kOperation, false},
      {"depth into RGBA8", GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, kOperation, false},
      {"RGBA into depth", GL_TEXTURE_2D, 3, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, kOperation, false},
      {"depth into depth", GL_TEXTURE_2D, 3, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, kNone, true},
  };
  // The largest region, 8 x 8 RGBA bytes, reads 256 of these bytes, so no case reads past the end.
  std::vector<uint8_t> pixels(1024, 0x5A);
  for (const auto& c : cases) {
    gCalls.clear();
    glTexSubImage2D(c.target, c.level, c.x, c.y, c.w, c.h, c.format, c.type, pixels.data());
    EXPECT_EQ(takeError(), c.error) << c.what;
    // This asserts instead of expecting, because the lines below index entries 0 and 1. An
    // accepted region gives exactly two calls; a refused or empty one gives none, not even the
    // update.
    ASSERT_EQ(gCalls.size(), c.written ? 2u : 0u) << c.what;
    if (!c.written) continue;
    EXPECT_EQ(gCalls[0].slot, 'u') << c.what;
    EXPECT_EQ(gCalls[0].level, c.level) << c.what;
    EXPECT_EQ(gCalls[1].slot, '2') << c.what;
    // Offsets reach the back end as the caller gave them. In the bordered case it sees -1 and not
    // an offset moved to start at 0.
    EXPECT_EQ(gCalls[1].x, c.x) << c.what;
    EXPECT_EQ(gCalls[1].y, c.y) << c.what;
    EXPECT_EQ(gCalls[1].w, c.w) << c.what;
    EXPECT_EQ(gCalls[1].h, c.h) << c.what;
  }
}

TEST_F(TextureRegionTest, SubImagesWriteTheirBytesAndGrowTheUpdateBox) {
  rampLevel();
  zticd::TextureLevel& l = level2D(0);
  // As if the back end had taken all but one texel.
  const int32_t box[6] = {4, 5, 4, 5, 0, 1};
  // The box holds a start and an end for x, y and z in turn, with the end exclusive. Here it
  // covers the single texel (4, 4) in slice 0.
  std::memcpy(l.updateBox, box, sizeof box);
  const uint8_t two[8] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  ASSERT_EQ(takeError(), kNone);
  // Texel (1, 2) is texel 17: bytes 68 to 75 replaced, 64 to 67 and 76 on kept.
  EXPECT_EQ(std::memcmp(l.storage + 68, two, 8), 0);
  EXPECT_EQ(l.storage[67], 67);
  EXPECT_EQ(l.storage[76], 76);
  // The new box is the smallest one around both: x 1 to 3 joined with 4 to 5 gives 1 to 5, and y 2
  // to 3 joined with 4 to 5 gives 2 to 5. Texels between the two regions are covered as well.
  const int32_t grown[6] = {1, 5, 2, 5, 0, 1};
  EXPECT_EQ(std::memcmp(l.updateBox, grown, sizeof grown), 0);
  // Bit 0 stands for level 0 and is set once the level's storage holds its pixels.
  EXPECT_EQ(tex(zticd::kTexture2D)->storedLevels & 1u, 1u);
  EXPECT_NE(unitBits(0) & 0x2, 0u);

  // With the setting off the boxes keep what glTexImage set.
  zticd::hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = 0;
  std::memcpy(l.updateBox, box, sizeof box);
  // Texel (0, 0) lies outside the box, so with the setting on the box would have grown to start at
  // 0 in x and y. That makes an unchanged box a real check.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(std::memcmp(l.updateBox, box, sizeof box), 0);
  // The checks that follow expect boxes to grow, so the setting has to go back on here.
  zticd::hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE = 1;

  // A 1D array: each addressed layer's record grows by the x range.
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // In a 1D array the height counts layers, and each layer has a level record and update box of
  // its own.
  zticd::TextureObject* a = tex(zticd::kTexture1DArray);
  for (int layer = 0; layer < 4; ++layer) std::memcpy(a->levels[layer][0].updateBox, box, sizeof box);
  uint8_t four[16];
  for (int i = 0; i < 16; ++i) four[i] = static_cast<uint8_t>(0xE0 + i);
  // y and height select layers here: y 1 with height 2 addresses layers 1 and 2, while x 6 with
  // width 2 addresses texels 6 and 7 in each.
  glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 6, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, four);
  ASSERT_EQ(takeError(), kNone);
  // x 6 to 8 joins 4 to 5 as 4 to 8. Within its own record a layer is a single row, so y 0 to 1
  // joins the old 4 to 5 as 0 to 5; the layer number does not enter the box.
  const int32_t layerBox[6] = {4, 8, 0, 5, 0, 1};
  EXPECT_EQ(std::memcmp(a->levels[0][0].updateBox, box, sizeof box), 0);
  EXPECT_EQ(std::memcmp(a->levels[1][0].updateBox, layerBox, sizeof layerBox), 0);
  EXPECT_EQ(std::memcmp(a->levels[2][0].updateBox, layerBox, sizeof layerBox), 0);
  EXPECT_EQ(std::memcmp(a->levels[3][0].updateBox, box, sizeof box), 0);
  // Texels 6 and 7 of layers 1 and 2: the first and second row of the source.
  EXPECT_EQ(std::memcmp(a->levels[1][0].storage + 24, four, 8), 0);
  // Texel 6 starts at byte 6 * 4 = 24 of its layer, and a source row of two texels is 8 bytes, so
  // layer 2 takes its data from four + 8.
  EXPECT_EQ(std::memcmp(a->levels[2][0].storage + 24, four + 8, 8), 0);
  glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, 3, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kValue) << "layers 3 and 4 of four";
  glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, 2, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kNone) << "layers 2 and 3 of four";
  glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, -1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kValue) << "layer -1";
  // Empty regions of the other forms record nothing; negative sizes do.
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gCalls.clear();
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kNone);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_TRUE(gCalls.empty());
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, -1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kValue);
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, two);
  EXPECT_EQ(takeError(), kValue) << "slices 1 and 2 of two";
  // A 3D level's box grows in all three directions.
  zticd::TextureLevel& v = tex(zticd::kTexture3D)->levels[0][0];
  // The box starts as texel (0, 0, 0) alone. Writing texel (1, 1, 1) must then stretch it over the
  // whole 2x2x2 level.
  const int32_t corner[6] = {0, 1, 0, 1, 0, 1};
  std::memcpy(v.updateBox, corner, sizeof corner);
  glTexSubImage3D(GL_TEXTURE_3D, 0, 1, 1, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  ASSERT_EQ(takeError(), kNone);
  const int32_t whole[6] = {0, 2, 0, 2, 0, 2};
  EXPECT_EQ(std::memcmp(v.updateBox, whole, sizeof whole), 0);
  // A region inside the box leaves it as it is.
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(std::memcmp(v.updateBox, whole, sizeof whole), 0);
}

TEST_F(TextureRegionTest, OneAndThreeDimensionalSubImagesReadTheUnpackBuffer) {
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  // The buffer holds six RGBA texels. The reads below either end exactly at byte 24 or go past it,
  // which tests the bound from both sides.
  uint8_t data[24];
  for (int i = 0; i < 24; ++i) data[i] = static_cast<uint8_t>(0xC0 + i);
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
  // SetUp put storeInShadow behind hw.bufferData, so the buffer's bytes are kept in its shadow.
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 24, data, GL_STATIC_DRAW);
  ASSERT_EQ(takeError(), kNone);

  // The pointer is an offset into the buffer, never an address.
  glTexSubImage1D(GL_TEXTURE_1D, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(16));
  ASSERT_EQ(takeError(), kNone);
  // Offset 1 lands at byte 4 of the level. The two texels come from bytes 16 to 23, the last ones
  // in the buffer, so an access that ends exactly at the end is accepted.
  EXPECT_EQ(std::memcmp(tex(zticd::kTexture1D)->levels[0][0].storage + 4, data + 16, 8), 0);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 3, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(16));
  EXPECT_EQ(takeError(), kOperation) << "12 bytes at 16 of 24";

  gCalls.clear();
  // 1 x 2 x 2 texels need 16 bytes, and from offset 8 they end exactly at byte 24.
  glTexSubImage3D(GL_TEXTURE_3D, 0, 1, 0, 0, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(8));
  ASSERT_EQ(takeError(), kNone);
  const uint8_t* s = tex(zticd::kTexture3D)->levels[0][0].storage;
  // Texel x = 1 of each row of both slices: bytes 4, 12, 20 and 28.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(s + 4 + 8 * k, data + 8 + 4 * k, 4), 0) << "row " << k;
  // The refused 1D call above left its marks before the clear, so these two entries belong to the
  // 3D call alone.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[1].slot, '3');
  EXPECT_EQ(gCalls[1].extra, 2) << "z offset 0, depth 2";
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(12));
  EXPECT_EQ(takeError(), kOperation) << "16 bytes at 12 of 24";

  // glTexSubImage2D reads the same way; a name without an object ends it.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // The unpack buffer must be unbound at this point. With one bound, the address of the image
  // array would be taken as an offset into the buffer.
  rampLevel();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(0));
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(std::memcmp(level2D(0).storage, data, 8), 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(0));
  EXPECT_EQ(takeError(), kNone) << "three rows of 8 bytes end at the last byte";
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 4, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(0));
  EXPECT_EQ(takeError(), kOperation) << "four rows need 32 bytes of 24";
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // The name is written straight into the pixel state, so no buffer object stands behind 77. The
  // sub-image call then stops without an error after the update slot and before the region slot.
  gc_->pixel.store.unpackBufferBinding = 77;
  gCalls.clear();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(0));
  EXPECT_EQ(takeError(), kNone);
  ASSERT_EQ(gCalls.size(), 1u) << "only the read-back ran";
  EXPECT_EQ(gCalls[0].slot, 'u');
  gc_->pixel.store.unpackBufferBinding = 0;
}

TEST_F(TextureRegionTest, CopiesCheckTheReadFramebufferAndTheFormat) {
  // Level 0 has to stay a depth level until the checks after the table. The accepted GL_TEXTURE_2D
  // cases write level 1, and the one that names level 0 is refused.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 8, 8, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  ASSERT_EQ(takeError(), kNone);
  // The back end takes each copy that passes the checks, so the table tests the checks alone and
  // no pixels are read.
  gBackEndCopies = 1;
  const struct {
    const char* what;
    GLenum target;
    GLint level;
    GLenum internalFormat;
    GLsizei w, h;
    GLint border;
    uint32_t error;
  } cases[] = {
      {"RGBA8", GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4, 0, kNone},
      {"internal format 3", GL_TEXTURE_2D, 1, 3, 4, 4, 0, kEnum},
      {"internal format 4", GL_TEXTURE_2D, 1, 4, 4, 4, 0, kEnum},
      {"proxy target", GL_PROXY_TEXTURE_2D, 1, GL_RGBA8, 4, 4, 0, kEnum},
      {"3D target", GL_TEXTURE_3D, 1, GL_RGBA8, 4, 4, 0, kEnum},
      {"level 14", GL_TEXTURE_2D, 14, GL_RGBA8, 1, 1, 0, kValue},
      {"border 2", GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4, 2, kValue},
      {"width 8193", GL_TEXTURE_2D, 0, GL_RGBA8, 8193, 1, 0, kValue},
      {"depth 24", GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, 4, 4, 0, kNone},
      {"depth-stencil", GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, 4, 4, 0, kNone},
      {"integer without an integer read buffer", GL_TEXTURE_2D, 1, GL_RGBA8UI, 4, 4, 0, kOperation},
      {"1D array", GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, kNone},
  };
  for (const auto& c : cases) {
    gCalls.clear();
    glCopyTexImage2D(c.target, c.level, c.internalFormat, 0, 0, c.w, c.h, c.border);
    EXPECT_EQ(takeError(), c.error) << c.what;
    size_t copies = 0;
    // Only whole-image copies are counted, so other entries a call may log do not disturb the
    // result.
    for (const RegionCall& r : gCalls) copies += r.slot == 'p';
    EXPECT_EQ(copies, c.error == kNone ? 1u : 0u) << c.what;
  }
  // The height 3 of the 1D array became three layers, not three rows of one image.
  EXPECT_EQ(tex(zticd::kTexture1DArray)->imageFaces, 3);
  EXPECT_EQ(tex(zticd::kTexture1DArray)->levels[0][0].layerCount, 3);

  // Without a depth buffer depth cannot be copied.
  gc_->visual.depthBits = 0;
  glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT, 0, 0, 4, 4, 0);
  EXPECT_EQ(takeError(), kOperation);
  // The level's own format decides what is read: level 0 holds depth, so without a depth buffer
  // this call is refused although it names no format.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(takeError(), kOperation) << "a depth level";
  gc_->visual.depthBits = 24;
  // The level comes first, before the target.
  glCopyTexSubImage2D(0x1234, -1, 0, 0, 0, 0, 2, 2);
  // Level and target are both wrong here, and the level's error is the one reported. The next call
  // has a valid level and gets the target's error.
  EXPECT_EQ(takeError(), kValue);
  glCopyTexSubImage2D(0x1234, 0, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(takeError(), kEnum);
  // A depth level reads depth: the back end is offered the copy with no
  // front-buffer notice even when GL_FRONT is read.
  gc_->readBuffer = GL_FRONT;
  gCalls.clear();
  // The arguments are offsets 2 and 3 in the level, then position 5 and 6 in the framebuffer. The
  // recorder gets them the other way round, position first.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 2, 3, 5, 6, 4, 4);
  ASSERT_EQ(takeError(), kNone);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].slot, 'q');
  EXPECT_EQ(gCalls[0].x, 5);
  EXPECT_EQ(gCalls[0].y, 6);
  EXPECT_EQ(gCalls[0].extra, 2003) << "offsets 2 and 3";
  // The colour copy from GL_FRONT further down sets this bit together with the notice; a depth
  // copy must leave it clear.
  EXPECT_EQ(gc_->flags & 0x4u, 0u);

  // The 1D copy into part of a level, offered to the back end.
  gc_->hw.copyTexSubImage1D = [](zticd::GlContext*, zticd::TextureObject*, int32_t level, int32_t x, int32_t y,
                                 int32_t w, int32_t xoffset) -> uint8_t {
    // The lambda captures nothing and reaches the log at namespace scope. It is the one recorder
    // whose extra field is a plain x offset.
    gCalls.push_back({'r', 0, level, x, y, w, 0, xoffset});
    return 1;
  };
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gCalls.clear();
  // Offset 5 with width 3 ends at 8, exactly the level's edge, and is accepted. The call further
  // down with offset 6 ends at 9 and is refused.
  glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 5, 7, 9, 3);
  ASSERT_EQ(takeError(), kNone);
  // GL_FRONT is still read: a colour copy tells the back end first.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].slot, 'n');
  EXPECT_EQ(gCalls[1].slot, 'r');
  EXPECT_EQ(gCalls[1].x, 7);
  EXPECT_EQ(gCalls[1].y, 9);
  EXPECT_EQ(gCalls[1].w, 3);
  EXPECT_EQ(gCalls[1].extra, 5);
  EXPECT_EQ(gc_->flags & 0x4u, 0x4u);
  // The back end did the copy and the level was specified without data, so its storage holds no
  // pixels to mark as stored.
  EXPECT_EQ(tex(zticd::kTexture1D)->storedLevels & 1u, 0u);
  glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 6, 0, 0, 3);
  EXPECT_EQ(takeError(), kValue) << "texels 6 to 8 of eight";

  // The window framebuffer must be readable.
  gc_->readDevice->initialised = 0;
  glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 0, 0, 4, 4, 0);
  EXPECT_EQ(takeError(), kFramebuffer);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(takeError(), kFramebuffer);
  gc_->readDevice->initialised = 1;
}

TEST_F(TextureRegionTest, ACopyOfferedToTheBackEndOrDoneInSoftware) {
  gc_->readBuffer = GL_FRONT;
  gBackEndCopies = 1;
  gCalls.clear();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 4, 16, 16, 0);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureObject* t = tex(zticd::kTexture2D);
  // The level's size and format are recorded even though the pixels never reach its storage.
  EXPECT_EQ(level2D(0).width, 16);
  EXPECT_EQ(level2D(0).internalFormat, static_cast<uint32_t>(GL_RGBA8));
  EXPECT_EQ(t->storedLevels & 1u, 0u) << "only the back end holds the pixels";
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].slot, 'n') << "GL_FRONT is read: the notice comes first";
  EXPECT_EQ(gCalls[1].slot, 'p');
  EXPECT_EQ(gCalls[1].x, 3);
  EXPECT_EQ(gCalls[1].y, 4);
  EXPECT_EQ(gc_->flags & 0x4u, 0x4u);

  // With GL_GENERATE_MIPMAP the copied base level gets its chain; another
  // level does not.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 8, 8, 0);
  ASSERT_EQ(takeError(), kNone);
  // From an 8x8 base the chain is 4, 2 and 1 wide, so level 3 is the last.
  EXPECT_EQ(level2D(1).width, 4);
  EXPECT_EQ(level2D(3).width, 1);
  glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 0, 0, 2, 2, 0);
  ASSERT_EQ(takeError(), kNone);
  // If the copy to level 1 had built a chain from its 2x2 image, level 2 would now be 1 wide. The
  // 2 comes from the earlier chain of the 8x8 base.
  EXPECT_EQ(level2D(2).width, 2) << "the chain of the base level stays";
  // With this off again, the copies below change just the level they name.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);

  // The back end declines: the pixel path reads the framebuffer.
  gBackEndCopies = 0;
  gc_->readBuffer = GL_BACK;
  // The first copy set this bit. It is cleared here so that the check below shows that a read from
  // GL_BACK does not set it.
  gc_->flags &= ~0x4u;
  // Taken after the parameter changes, so the difference measured below comes from the copies
  // alone.
  const uint32_t stamp = t->changeStamp;
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 8, 8, 0);
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(t->storedLevels & 1u, 1u);
  EXPECT_EQ(t->changeStamp, stamp + 1);
  EXPECT_EQ(gc_->flags & 0x4u, 0u);
  // The descriptor still holds the last software transfer, which shows what the pixel path was
  // asked to read.
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcFormat, GL_RGBA);
  EXPECT_EQ(gc_->pixel.transferDescriptor.targetType, GL_UNSIGNED_BYTE);
  // Nothing of the rectangle inside the drawable: the level stays without
  // pixels and the change stamp where it was.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 5000, 5000, 8, 8, 0);
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(t->changeStamp, stamp + 1);

  // A depth level copied in software reads depth.
  glTexImage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT32F, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 0, 0, 4, 4);
  ASSERT_EQ(takeError(), kNone);
  // The call named no format, so depth as source format follows from the level it writes to.
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcFormat, GL_DEPTH_COMPONENT);
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcType, GL_FLOAT);
}

TEST_F(TextureRegionTest, CompressedImagesCheckFormatBorderAndSize) {
  // Sizes count whole 4x4 blocks, rounded up. A 5x5 image needs 2 x 2 blocks, which at 16 bytes
  // each for DXT5 is 64, while 48 would be three blocks. 8x8 DXT1 is four blocks of 8 bytes, 32 in
  // all. The bad proxy rows expect no error, because a proxy answers through its record.
  const struct {
    const char* what;
    GLenum target;
    GLenum internalFormat;
    GLsizei w, h;
    GLint border;
    GLsizei imageSize;
    uint32_t error;
  } cases[] = {
      {"5x5 DXT5 of 64 bytes", GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, 5, 0, 64, kNone},
      {"5x5 DXT5 of 48 bytes", GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, 5, 0, 48, kValue},
      {"8x8 DXT1 of 32 bytes", GL_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 32, kNone},
      {"DXT1 with border 1", GL_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 6, 6, 1, 32, kOperation},
      {"RGBA", GL_TEXTURE_2D, GL_RGBA, 4, 4, 0, 64, kEnum},
      {"generic compressed RGBA", GL_TEXTURE_2D, GL_COMPRESSED_RGBA, 4, 4, 0, 16, kEnum},
      {"3D target", GL_TEXTURE_3D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, kEnum},
      {"width 8193", GL_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8193, 4, 0, 8, kValue},
      {"cube face", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, kNone},
      {"proxy with a bad format", GL_PROXY_TEXTURE_2D, GL_RGBA, 4, 4, 0, 64, kNone},
      {"proxy with a bad size", GL_PROXY_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 9, kNone},
  };
  std::vector<uint8_t> blocks(128, 0x33);
  for (const auto& c : cases) {
    // Each case starts from the same 4x4 level, so a refused call can be told by the width 4 that
    // is left behind.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, blocks.data());
    ASSERT_EQ(takeError(), kNone) << c.what;
    glCompressedTexImage2D(c.target, 0, c.internalFormat, c.w, c.h, c.border, c.imageSize, blocks.data());
    EXPECT_EQ(takeError(), c.error) << c.what;
    const zticd::TextureLevel& l = level2D(0);
    // A wrong size is found late: the old image is already gone, and the level ends without
    // storage. The other refusals come before the level is touched, as the branch below checks.
    if (c.error == kValue && c.imageSize == 48) {
      EXPECT_EQ(l.storage, nullptr) << c.what;
      EXPECT_EQ(l.compressedSize, 0) << c.what;
    } else if (c.error != kNone) {
      EXPECT_EQ(l.width, 4) << c.what << ": nothing defined";
    }
  }
  const zticd::TextureLevel& proxy = gc_->proxyTextures[zticd::kTexture2D].levels[0][0];
  // Both proxy rows of the table asked for something impossible, so the proxy record must describe
  // an empty image.
  EXPECT_EQ(proxy.width, 0);
  EXPECT_EQ(proxy.formatInfo, &zticd::emptyTextureFormat);
  // An accepted proxy describes the image in its face-0 record.
  glCompressedTexImage2D(GL_PROXY_TEXTURE_CUBE_MAP, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 0, 64, nullptr);
  EXPECT_EQ(takeError(), kNone);
  const zticd::TextureObject& proxyCube = gc_->proxyTextures[zticd::kTextureCubeMap];
  EXPECT_EQ(proxyCube.levels[0][0].width, 8);
  // 8x8 DXT5 is four blocks of 16 bytes. A proxy keeps this size but no storage, so the null data
  // pointer is fine.
  EXPECT_EQ(proxyCube.levels[0][0].compressedSize, 64);
  EXPECT_EQ(proxyCube.levels[0][0].storage, nullptr);
  // Just face 0 is filled in for a proxy cube map; the other faces stay empty.
  EXPECT_EQ(proxyCube.levels[1][0].width, 0);

  // The 1D and 3D forms.
  glCompressedTexImage1D(GL_TEXTURE_1D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 0, 8, blocks.data());
  EXPECT_EQ(takeError(), kEnum);
  // The real 1D target is refused with an enum error just above, while the proxy target with the
  // same arguments raises none.
  glCompressedTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 0, 8, blocks.data());
  EXPECT_EQ(takeError(), kNone);
  // The 8 bytes are right for one 4x4 slice, so the error comes from the 3D target and not from
  // the size.
  glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 1, 0, 8, blocks.data());
  EXPECT_EQ(takeError(), kValue);
  glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 2, 0, 8, blocks.data());
  EXPECT_EQ(takeError(), kValue) << "two layers need 16 bytes";
  glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 2, 0, 16, blocks.data());
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(tex(zticd::kTexture2DArray)->levels[0][0].compressedSize, 8) << "one layer";
  // The layer count goes into imageFaces, and the size of the whole array is the one-layer size
  // times this: 8 * 2 = 16.
  EXPECT_EQ(tex(zticd::kTexture2DArray)->imageFaces, 2);
}

TEST_F(TextureRegionTest, CompressedBlocksAreCopiedAsTheyAre) {
  // An 8x8 DXT1 image: four blocks of eight bytes, two to a row.
  uint8_t blocks[32];
  // Each byte equals its offset, so a block copied to the wrong place or changed by accident shows
  // up in the comparisons below.
  for (int i = 0; i < 32; ++i) blocks[i] = static_cast<uint8_t>(i);
  gCalls.clear();
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 32, blocks);
  ASSERT_EQ(takeError(), kNone);
  // The reference is taken once and used through the whole loop. Each case specifies the same
  // level again, and l.storage is read afresh each time.
  zticd::TextureLevel& l = level2D(0);
  ASSERT_TRUE(l.compressed);
  EXPECT_EQ(std::memcmp(l.storage, blocks, 32), 0);
  EXPECT_EQ(tex(zticd::kTexture2D)->storedLevels & 1u, 1u);
  // A whole compressed image is reported in one call, without the update slot that comes before a
  // sub-image.
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].slot, 'C');

  const uint8_t one[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  // The two blocks differ in their upper half, so swapped or repeated blocks would be noticed.
  const uint8_t row[16] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                           0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
  const struct {
    const char* what;
    GLint x, y;
    GLsizei w, h;
    GLenum format;
    GLsizei imageSize;
    const uint8_t* data;
    uint32_t error;
    // Blocks are stored row by row, two of 8 bytes to a row, so the position is y / 4 * 16 + x / 4
    // * 8. Block (1, 1) at x 4, y 4 gives 16 + 8 = 24, and x 0, y 4 gives 16.
    int firstByte;  // where the data lands, -1 when refused
  } cases[] = {
      {"block (1, 1)", 4, 4, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one, kNone, 24},
      {"the top row of blocks", 0, 4, 8, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, row, kNone, 16},
      {"block (1, 0)", 4, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one, kNone, 8},
      {"x 2", 2, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one, kValue, -1},
      {"width 2", 0, 0, 2, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one, kValue, -1},
      {"past the edge", 8, 0, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one, kValue, -1},
      {"wrong size", 4, 4, 4, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, one, kValue, -1},
      {"not a block format", 4, 4, 4, 4, GL_RGBA, 8, one, kEnum, -1},
      {"another block format", 4, 4, 4, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, row, kOperation, -1},
  };
  for (const auto& c : cases) {
    // The full image is stored again so that no case sees the blocks a previous one wrote.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 32, blocks);
    gCalls.clear();
    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.w, c.h, c.format, c.imageSize, c.data);
    EXPECT_EQ(takeError(), c.error) << c.what;
    if (c.firstByte < 0) {
      // A refused call must leave each byte as it was and must not reach the back end, not even
      // for the update.
      EXPECT_EQ(std::memcmp(l.storage, blocks, 32), 0) << c.what;
      EXPECT_TRUE(gCalls.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(std::memcmp(l.storage + c.firstByte, c.data, static_cast<size_t>(c.imageSize)), 0) << c.what;
    EXPECT_EQ(std::memcmp(l.storage, blocks, static_cast<size_t>(c.firstByte)), 0) << c.what;
    const int end = c.firstByte + c.imageSize;
    // Together the three comparisons cover all 32 bytes: the new blocks, what lies before them and
    // what lies after. For block (1, 1) the data ends at byte 32, and this last part has length 0.
    EXPECT_EQ(std::memcmp(l.storage + end, blocks + end, static_cast<size_t>(32 - end)), 0) << c.what;
    ASSERT_EQ(gCalls.size(), 2u) << c.what;
    EXPECT_EQ(gCalls[1].slot, 'c') << c.what;
    EXPECT_EQ(gCalls[1].extra, c.imageSize) << c.what;
  }

  // A 2D array of two layers: the sub-image of both layers needs twice the
  // one-layer size, and each layer gets its own block.
  uint8_t layers[16] = {};
  glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 2, 0, 16, layers);
  ASSERT_EQ(takeError(), kNone);
  // Two layers of one block each need 16 bytes, so the 8 given here are refused.
  glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 4, 4, 2, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one);
  EXPECT_EQ(takeError(), kValue);
  glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 4, 4, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one);
  ASSERT_EQ(takeError(), kNone);
  // z selects the layer, so the block with z 1 lands at the start of layer 1's own storage.
  EXPECT_EQ(std::memcmp(tex(zticd::kTexture2DArray)->levels[1][0].storage, one, 8), 0);
  glCompressedTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one);
  EXPECT_EQ(takeError(), kValue);
  // The same 1D call is made inside and after a begin, and the second one raises no error. The
  // operation error therefore comes from the begin state and not from the arguments.
  enterBegin();
  glCompressedTexSubImage1D(GL_TEXTURE_1D, 0, 0, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one);
  EXPECT_EQ(takeError(), kOperation);
  leaveBegin();
  glCompressedTexSubImage1D(GL_TEXTURE_1D, 0, 0, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, one);
  EXPECT_EQ(takeError(), kNone);
}

}  // namespace zticd_test
