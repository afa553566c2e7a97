// Texture readback through glGetTexImage and glGetCompressedTexImage: the
// argument errors, RGBA8 images read back in several formats, array and
// cube-map levels, and pixel-pack buffers with offsets inside and outside
// their store.
#include "texture_image_access_support.h"

#include "context/gl_context.h"
#include "dispatch/gl_extension_table.h"

namespace zticd_test {
namespace {

using namespace zticd;
using zticd::glPixelTransferf;

// 0 is also GL_NO_ERROR, so accepted and refused calls can share one comparison against
// takeError().
constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kValue = GL_INVALID_VALUE;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;

// Extensions a case turns on.
enum Ext : uint32_t {
  // The values are single bits, so a case can turn on several extensions at once: kDepthStencil |
  // kDepthFloat is 8 | 16 = 24, and extensions() tests each bit on its own.
  kNoExt = 0,
  kHalfFloat = 1,
  kPackedFloat = 2,
  kSharedExponent = 4,
  kDepthStencil = 8,
  kDepthFloat = 16,
};

// The enabled flags live in a table outside the fixture, so a value set by one test would carry
// over into the next. The fixture therefore saves the five flags it changes and puts them back
// around each test.
class TextureReadbackTest : public TextureImageTest {
 protected:
  void SetUp() override {
    // The base fixture comes up first. The flags are saved before extensions(kNoExt) clears them,
    // since saving afterwards would record five zeros and TearDown() would leave the extensions
    // off for later tests.
    TextureImageTest::SetUp();
    saved_[0] = gcExtensionTable[kExt_GL_ARB_half_float_pixel].enabled;
    saved_[1] = gcExtensionTable[kExt_GL_EXT_packed_float].enabled;
    saved_[2] = gcExtensionTable[kExt_GL_EXT_texture_shared_exponent].enabled;
    saved_[3] = gcExtensionTable[kExt_GL_EXT_packed_depth_stencil].enabled;
    saved_[4] = gcExtensionTable[kExt_GL_ARB_depth_buffer_float].enabled;
    extensions(kNoExt);
  }
  void TearDown() override {
    // The slot numbers have to match those in SetUp(). They are plain positions 0 to 4, not the
    // Ext bit values, so a new extension needs a larger saved_ and a line in SetUp(), TearDown()
    // and extensions().
    gcExtensionTable[kExt_GL_ARB_half_float_pixel].enabled = saved_[0];
    gcExtensionTable[kExt_GL_EXT_packed_float].enabled = saved_[1];
    gcExtensionTable[kExt_GL_EXT_texture_shared_exponent].enabled = saved_[2];
    gcExtensionTable[kExt_GL_EXT_packed_depth_stencil].enabled = saved_[3];
    gcExtensionTable[kExt_GL_ARB_depth_buffer_float].enabled = saved_[4];
    TextureImageTest::TearDown();
  }
  // Sets the whole group rather than adding to it: a bit missing from ext switches its extension
  // off. After extensions(kDepthStencil), a call with kDepthFloat leaves only the depth-float one
  // on, so a table row never inherits from the row before.
  void extensions(uint32_t ext) {
    gcExtensionTable[kExt_GL_ARB_half_float_pixel].enabled = (ext & kHalfFloat) ? 1 : 0;
    gcExtensionTable[kExt_GL_EXT_packed_float].enabled = (ext & kPackedFloat) ? 1 : 0;
    gcExtensionTable[kExt_GL_EXT_texture_shared_exponent].enabled = (ext & kSharedExponent) ? 1 : 0;
    gcExtensionTable[kExt_GL_EXT_packed_depth_stencil].enabled = (ext & kDepthStencil) ? 1 : 0;
    gcExtensionTable[kExt_GL_ARB_depth_buffer_float].enabled = (ext & kDepthFloat) ? 1 : 0;
  }
  // A 2 x 2 RGBA8 image on the 2D texture of unit 0: texels
  // (0,0) 10 20 30 40, (1,0) 11 21 31 41, (0,1) 12 22 32 42, (1,1) 13 23 33 43.
  TextureObject* seed2x2() {
    TextureObject* t = bound(0, kTexture2D);
    // The tens digit tells the channel and the units digit the texel, so a misplaced byte can be
    // traced from its value: 31 is the blue of texel (1,0). The values also stay clear of the 0xEE
    // and 0xAA fill bytes used to spot unwritten memory.
    seedRgba8(t, 0, 0, 2, 2, {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43});
    return t;
  }

  uint8_t saved_[5] = {};
};

// Some rows carry two bad arguments, and the error they expect pins down which check comes first.
// Others sit on a limit: level 12 is the last one accepted for GL_TEXTURE_2D and 13 the first
// refused, while level 1 is already too high for a rectangle texture.
TEST_F(TextureReadbackTest, ArgumentErrorsOfGetTexImage) {
  const struct {
    GLenum target;
    GLint level;
    GLenum format;
    GLenum type;
    // Exactly the extensions on for this row; the rest of the group is off. Pairs of rows that
    // differ only here show that the extension decides the result, as with GL_HALF_FLOAT, which
    // goes from kEnum to kNone.
    uint32_t ext;
    bool forwardCompatible;
    uint32_t error;
  } cases[] = {
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_CUBE_MAP, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_BUFFER, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_1D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_RECTANGLE, 1, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kValue},
      {GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_2D, -1, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kValue},
      {GL_TEXTURE_2D, 12, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 13, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kValue},
      // The target is tested before the level, the level before the format.
      {GL_TEXTURE_CUBE_MAP, 13, GL_RGBA, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 13, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kNoExt, false, kValue},
      {GL_TEXTURE_RECTANGLE, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_ABGR_EXT, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_BLUE, GL_UNSIGNED_SHORT, kNoExt, false, kNone},
      // The seeded level is a colour image: depth is not read from it.
      {GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_BITMAP, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_DOUBLE, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, kHalfFloat, false, kNone},
      {GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_ABGR_EXT, GL_UNSIGNED_INT_10_10_10_2, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_SHORT_1_5_5_5_REV, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_INT_24_8, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoExt, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kDepthStencil, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, kDepthStencil, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_BYTE, kDepthStencil, false, kOperation},
      // Either depth-stencil extension admits the format; the seeded level is
      // a colour image, so the read is then refused as the wrong operation.
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kDepthFloat, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, kDepthFloat, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_SHORT, kDepthFloat, false, kOperation},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, kNoExt, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, kPackedFloat, false, kNone},
      {GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, kPackedFloat, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, kPackedFloat, false, kEnum},
      {GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, kSharedExponent, false, kNone},
      {GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_INT_5_9_9_9_REV, kSharedExponent, false, kEnum},
      // Forward-compatible contexts no longer read luminance back.
      {GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kNoExt, false, kNone},
      {GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kNoExt, true, kOperation},
      {GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_FLOAT, kNoExt, true, kOperation},
      {GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, kNoExt, true, kNone},
      {GL_TEXTURE_2D, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kNoExt, true, kEnum},
  };
  // Only level 0 of the 2D texture gets an image. Accepted rows that name another target or level,
  // such as level 12 or a cube face, reach a level that was never specified and check the
  // arguments alone.
  seed2x2();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "target " << c.target << " level " << std::dec << c.level
                                    << std::hex << " format " << c.format << " type " << c.type);
    extensions(c.ext);
    gc_->forwardCompatible = c.forwardCompatible ? 1 : 0;
    // The counter adds up across calls, so it is cleared for each row to make 0 or 1 the count of
    // this call alone.
    gImages.updates = 0;
    // Large enough for the accepted rows: the widest texels read here take 8 bytes (GL_RG as
    // GL_FLOAT, or GL_RGBA as GL_HALF_FLOAT), so 2 x 2 of them need 32.
    uint8_t out[256];
    std::memset(out, 0xEE, sizeof out);
    glGetTexImage(c.target, c.level, c.format, c.type, out);
    EXPECT_EQ(takeError(), c.error);
    if (c.error != kNone) {
      EXPECT_EQ(gImages.updates, 0) << "a refused call asks nothing of the back end";
      EXPECT_EQ(out[0], 0xEE);
    } else if (c.target == GL_TEXTURE_2D && c.level == 0) {
      // The check is limited to the seeded level because a level without an image is accepted
      // without any back-end call, so a count of 1 would be wrong for those rows.
      EXPECT_EQ(gImages.updates, 1) << "an accepted call reads the seeded level";
    }
  }
  // The last row leaves the flag at 1, so it is put back before the fixture is torn down.
  gc_->forwardCompatible = 0;
}

// The buffer starts at 0 while the red of texel (0,0) is 10, so out[0] still being 0 shows that no
// image arrived. Both calls are made before leaveBegin(), and the error is fetched only once the
// begin/end pair is closed.
TEST_F(TextureReadbackTest, InsideBeginEndReadsNothing) {
  seed2x2();
  uint8_t out[16] = {};
  enterBegin();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
  glGetCompressedTexImage(GL_TEXTURE_2D, 0, out);
  leaveBegin();
  EXPECT_EQ(takeError(), kOperation);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(gImages.updates, 0);
}

TEST_F(TextureReadbackTest, AnRgba8ImageReadsBackInEachFormat) {
  const struct {
    GLenum format;
    GLenum type;
    // The output including row padding. An 0xEE in the list is a padding byte the readback must
    // leave alone: for GL_ALPHA a row has 2 bytes of data and 2 of padding, so the second row
    // starts at byte 4.
    std::vector<uint8_t> expected;
  } cases[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43}},
      {GL_BGRA, GL_UNSIGNED_BYTE, {30, 20, 10, 40, 31, 21, 11, 41, 32, 22, 12, 42, 33, 23, 13, 43}},
      {GL_ABGR_EXT, GL_UNSIGNED_BYTE, {40, 30, 20, 10, 41, 31, 21, 11, 42, 32, 22, 12, 43, 33, 23, 13}},
      // Rows of 6 bytes padded to the pack alignment of 4.
      {GL_RGB, GL_UNSIGNED_BYTE, {10, 20, 30, 11, 21, 31, 0xEE, 0xEE, 12, 22, 32, 13, 23, 33, 0xEE, 0xEE}},
      {GL_ALPHA, GL_UNSIGNED_BYTE, {40, 41, 0xEE, 0xEE, 42, 43, 0xEE, 0xEE}},
      {GL_GREEN, GL_UNSIGNED_BYTE, {20, 21, 0xEE, 0xEE, 22, 23, 0xEE, 0xEE}},
      // Red in the top byte of a little-endian word.
      {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, {40, 30, 20, 10, 41, 31, 21, 11, 42, 32, 22, 12, 43, 33, 23, 13}},
  };
  TextureObject* t = seed2x2();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "format " << c.format << " type " << c.type);
    // Four extra bytes follow the image, so a write past its end lands in memory the test owns and
    // can be checked.
    std::vector<uint8_t> out(c.expected.size() + 4, 0xEE);
    gImages.updates = 0;
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.type, out.data());
    EXPECT_EQ(takeError(), kNone);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected);
    EXPECT_EQ(out[c.expected.size()], 0xEE) << "nothing written past the image";
    EXPECT_EQ(gImages.updates, 1) << "the back end brings the level up to date first";
    EXPECT_EQ(gImages.lastUpdateLevel, 0);
  }
  // The descriptor belongs to the context and outlives the call, so a flag left set would still be
  // there for the next pixel operation that uses it.
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcIsTextureImage, 0) << "the readback flag is cleared afterwards";
  // The channel reordering for formats such as GL_BGRA has to happen in the output, not in the
  // level's own storage. If it were done in place, the first byte would no longer be the red value
  // 10.
  EXPECT_EQ(t->levels[0][0].storage[0], 10) << "the level keeps its bytes";
}

TEST_F(TextureReadbackTest, PixelTransferScaleAndBiasLeaveTheReadbackAlone) {
  const struct {
    GLenum pname;
    GLfloat value;
  } cases[] = {
      {GL_RED_SCALE, 0.5f},
      {GL_GREEN_BIAS, 0.25f},
      {GL_ALPHA_SCALE, 0.0f},
  };
  seed2x2();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "pname " << c.pname);
    // Nothing is reset between the rows, so the settings pile up and the third readback runs with
    // all three in force.
    glPixelTransferf(c.pname, c.value);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(takeError(), kNone);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[3], 40);
    EXPECT_EQ(out[15], 43);
  }
  // Back to the GL defaults, a scale of 1 and a bias of 0.
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
}

TEST_F(TextureReadbackTest, ThePackStateShapesTheOutput) {
  seed2x2();
  // A row length of 3 texels makes the stride 3 * 4 = 12 bytes although the image is only 2 texels
  // wide. Skipping one row and one pixel then adds 12 + 4 bytes before the first texel.
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  std::vector<uint8_t> out(40, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  EXPECT_EQ(takeError(), kNone);
  // Rows of 12 bytes; the image starts at row 1, pixel 1 (byte 16).
  std::vector<uint8_t> expected(40, 0xEE);
  const uint8_t row0[] = {10, 20, 30, 40, 11, 21, 31, 41};
  const uint8_t row1[] = {12, 22, 32, 42, 13, 23, 33, 43};
  std::memcpy(&expected[16], row0, 8);
  // The second row starts one stride later, at 16 + 12 = 28, and ends at byte 36. Bytes 24 to 27
  // between the rows and 36 to 39 after them must keep 0xEE, which comparing the whole vector
  // proves.
  std::memcpy(&expected[28], row1, 8);
  EXPECT_EQ(out, expected);
}

// The update counter is not cleared between the three steps, so the expected counts run on: 0 for
// the unspecified level, 1 after the null pointer, 2 after the level without storage.
TEST_F(TextureReadbackTest, EmptyLevelsAndNullPointersWriteNothing) {
  // A level never specified: no error, no back-end call, no write.
  uint8_t out[16];
  std::memset(out, 0xEE, sizeof out);
  glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gImages.updates, 0);
  EXPECT_EQ(out[0], 0xEE);
  // A null pointer still lets the back end update the level.
  seed2x2();
  // No pack buffer is bound here, so the null pointer means that there is no destination. With a
  // pack buffer bound the same argument would be offset 0 and the image would be written.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gImages.updates, 1);
  // A level with a size but no storage (the back end did not read it back).
  TextureObject* t = bound(0, kTexture2D);
  // Gives level 2 of face 0 a size of 4 x 4 and leaves out the seeding of bytes. The level counts
  // as specified, so the back end is asked for it, but there is nothing to copy and out keeps the
  // fill from the first step.
  setLevel(t, 0, 2, 4, 4);
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gImages.updates, 2);
  EXPECT_EQ(out[0], 0xEE);
}

TEST_F(TextureReadbackTest, ArrayAndCubeLevelsReadBackLayerByLayer) {
  // A 1D array of 2 texels x 3 layers reads back as three rows.
  TextureObject* a1 = bound(0, kTexture1DArray);
  std::vector<uint8_t> layers1(24);
  // 2 texels x 3 layers x 4 bytes gives 24 distinct values, 100 to 123, so a layer that is
  // repeated, skipped or out of order changes the result.
  for (size_t i = 0; i < layers1.size(); ++i) layers1[i] = static_cast<uint8_t>(100 + i);
  seedRgba8(a1, 0, 0, 2, 1, layers1, 3);
  // Set by hand to the number of layers, as is done for the 2D array below.
  a1->imageFaces = 3;
  // RGBA rows of 8 bytes need no padding at an alignment of 4, so the image takes 24 bytes and the
  // last 4 are there to catch an overrun.
  std::vector<uint8_t> out(28, 0xEE);
  glGetTexImage(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), layers1);
  EXPECT_EQ(out[24], 0xEE);

  // A 2D array of 1 x 2 texels x 2 layers reads back as two images.
  TextureObject* a2 = bound(0, kTexture2DArray);
  std::vector<uint8_t> layers2(16);
  for (size_t i = 0; i < layers2.size(); ++i) layers2[i] = static_cast<uint8_t>(200 + i);
  seedRgba8(a2, 0, 0, 1, 2, layers2, 2);
  a2->imageFaces = 2;
  out.assign(20, 0xEE);
  glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), layers2);
  EXPECT_EQ(out[16], 0xEE);

  // A cube face selects its own level array.
  TextureObject* cube = bound(0, kTextureCubeMap);
  // Cube faces are numbered +X, -X, +Y, -Y, +Z, -Z from 0, so GL_TEXTURE_CUBE_MAP_NEGATIVE_Y is
  // face 3. Face 2 gets different bytes, so picking the neighbour would read 5 6 7 8 instead.
  seedRgba8(cube, 3, 1, 1, 1, {1, 2, 3, 4});
  seedRgba8(cube, 2, 1, 1, 1, {5, 6, 7, 8});
  out.assign(4, 0xEE);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(gImages.lastUpdateLevel, 1);
}

// The image takes 2 rows of 8 bytes, so in a store of 64 the last offset that fits is 48. One
// skipped row moves the image up by 8 and lowers that limit to 40: 40 + 8 + 16 is 64, while 41
// ends one byte too far.
TEST_F(TextureReadbackTest, APackBufferTakesTheImageAtItsOffsetWhenItFits) {
  const struct {
    const char* what;
    // With a pack buffer bound, the pointer argument is a byte offset into its store. The wrapping
    // case starts 4 below the top of the address range: adding 16 gives 12, which would look as if
    // it fitted, so the bounds check has to allow for overflow.
    uintptr_t offset;
    GLint skipRows;
    uint32_t error;
  } cases[] = {
      {"at the start", 0, 0, kNone},
      {"inside", 20, 0, kNone},
      {"ending at the last byte", 48, 0, kNone},
      {"one byte too far", 49, 0, kOperation},
      {"past the end", 64, 0, kOperation},
      {"an offset that wraps", ~uintptr_t{0} - 3, 0, kOperation},
      {"skipped rows push the end out", 41, 1, kOperation},
      {"skipped rows that still fit", 40, 1, kNone},
  };
  seed2x2();
  const GLuint pack = makeBuffer(GL_PIXEL_PACK_BUFFER, 64, 0xAA);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted row leaves its image in the store, so the fill is renewed before each call.
    store(pack).assign(64, 0xAA);
    gImages.updates = 0;
    glPixelStorei(GL_PACK_SKIP_ROWS, c.skipRows);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(c.offset));
    EXPECT_EQ(takeError(), c.error);
    std::vector<uint8_t> expected(64, 0xAA);
    if (c.error == kNone) {
      const uint8_t image[] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
      // A skipped row is 8 bytes here, as no row length is set, so the image begins 8 bytes after
      // the offset when skipRows is 1.
      std::memcpy(&expected[c.offset + 8 * static_cast<uintptr_t>(c.skipRows)], image, sizeof image);
      EXPECT_EQ(gImages.updates, 1);
    } else {
      // The bounds check comes before the back end is asked for the level, so a refused call costs
      // no update.
      EXPECT_EQ(gImages.updates, 0);
    }
    EXPECT_EQ(store(pack), expected);
  }
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

// The sizes are the smallest that have one texel, one row or one column. Offset 2 leaves fill on
// both sides of the image, and the largest one, 8 bytes, ends at byte 10 of 12.
TEST_F(TextureReadbackTest, APackBufferTakesOneTexelAndOneRow) {
  const struct {
    int32_t w, h;
    std::vector<uint8_t> texels;
  } cases[] = {
      {1, 1, {1, 2, 3, 4}},
      {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {1, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  const GLuint pack = makeBuffer(GL_PIXEL_PACK_BUFFER, 12, 0xAA);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    GLuint name = 0;
    // Each size gets a texture of its own, so no level from the case before can be read by
    // mistake.
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    seedRgba8(object(name), 0, 0, c.w, c.h, c.texels);
    store(pack).assign(12, 0xAA);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(uintptr_t{2}));
    EXPECT_EQ(takeError(), kNone);
    std::vector<uint8_t> expected(12, 0xAA);
    std::memcpy(&expected[2], c.texels.data(), c.texels.size());
    EXPECT_EQ(store(pack), expected);
  }
  // One byte at the buffer's start: the red of a 1 x 1 level as GL_RED.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  seedRgba8(object(name), 0, 0, 1, 1, {0x5A, 2, 3, 4});
  store(pack).assign(12, 0xAA);
  // The null pointer is offset 0 of the bound pack buffer. The row holds a single byte and is the
  // last one, so its padding up to the alignment of 4 must not be written: bytes 1 to 3 keep 0xAA.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  std::vector<uint8_t> expected(12, 0xAA);
  expected[0] = 0x5A;
  EXPECT_EQ(store(pack), expected) << "one byte at offset 0";
  // The same byte into a buffer of one byte.
  const GLuint single = makeBuffer(GL_PIXEL_PACK_BUFFER, 1, 0xAA);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(store(single), std::vector<uint8_t>{0x5A}) << "a buffer of one byte";
}

TEST_F(TextureReadbackTest, APackBufferKeepsTheBytesBetweenRows) {
  seed2x2();
  const GLuint pack = makeBuffer(GL_PIXEL_PACK_BUFFER, 32, 0xAA);
  // The stride is 12 bytes for rows of 8, so from offset 4 the rows fill bytes 4 to 11 and 16 to
  // 23. Bytes 12 to 15 lie between them and belong to the buffer's earlier contents, so the
  // readback may not overwrite them.
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(4));
  EXPECT_EQ(takeError(), kNone);
  const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xAA, 0xAA, 10,   20,   30,   40,   11,   21,   31,
                                         41,   0xAA, 0xAA, 0xAA, 0xAA, 12,   22,   32,   42,   13,   23,
                                         33,   43,   0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(store(pack), expected);
  EXPECT_EQ(bufferObject(pack)->shadowCurrent, 0);
}

TEST_F(TextureReadbackTest, AMappedPackBufferRefusesTheReadback) {
  seed2x2();
  const GLuint pack = makeBuffer(GL_PIXEL_PACK_BUFFER, 64, 0xAA);
  // The mapping has to succeed for the refusals below to mean anything, so a failure here ends the
  // test.
  ASSERT_NE(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_WRITE), nullptr);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kOperation);
  glGetCompressedTexImage(GL_TEXTURE_2D, 0, nullptr);
  EXPECT_EQ(takeError(), kOperation) << "an uncompressed level refuses first";
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  EXPECT_EQ(store(pack), std::vector<uint8_t>(64, 0xAA));
}

// A DXT1 level of 8 x 8 texels: four 8-byte blocks.
class CompressedReadbackTest : public TextureReadbackTest {
 protected:
  // 8 x 8 texels make 2 x 2 blocks of 4 x 4, so 4 * 8 = 32 bytes, numbered 0x40 to 0x5F. The
  // fields that mark the level as compressed are filled in by hand after setLevel(), and the bytes
  // go in last.
  TextureObject* seedDxt1() {
    TextureObject* t = bound(0, kTexture2D);
    setLevel(t, 0, 0, 8, 8, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    TextureLevel& l = t->levels[0][0];
    l.compressed = 1;
    // compressedSize counts one layer and storageSize the whole level. They agree here because
    // there is a single layer; the array test below uses 32 and 96.
    l.compressedSize = 32;
    l.storageSize = 32;
    l.formatInfo = &textureFormatTable[pxTextureFormatId(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, false)];
    std::vector<uint8_t> blocks(32);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(0x40 + i);
    seedStorage(l, blocks);
    return t;
  }
};

TEST_F(CompressedReadbackTest, ArgumentErrorsOfGetCompressedTexImage) {
  const struct {
    GLenum target;
    GLint level;
    // Sets the flag on level 0 of the 2D texture only. A row that names another target or level is
    // not affected by it.
    bool compressed;
    uint32_t error;
  } cases[] = {
      {GL_TEXTURE_2D, 0, true, kNone},
      {GL_TEXTURE_CUBE_MAP, 0, true, kEnum},
      {GL_PROXY_TEXTURE_2D, 0, true, kEnum},
      {GL_TEXTURE_RECTANGLE, 1, true, kValue},
      {GL_TEXTURE_2D, 13, true, kValue},
      {GL_TEXTURE_2D, -1, true, kValue},
      {GL_TEXTURE_2D, 0, false, kOperation},
      // A level never specified is no compressed level either.
      {GL_TEXTURE_2D, 5, true, kOperation},
  };
  TextureObject* t = seedDxt1();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "target " << c.target << std::dec << " level " << c.level);
    // Only the flag changes while the blocks stay in storage, so the row with false shows that the
    // flag, and not the presence of bytes, makes a level readable as compressed.
    t->levels[0][0].compressed = c.compressed ? 1 : 0;
    gImages.updates = 0;
    uint8_t out[40];
    std::memset(out, 0xEE, sizeof out);
    glGetCompressedTexImage(c.target, c.level, out);
    EXPECT_EQ(takeError(), c.error);
    // 0x40 is the first byte of the first block; a refused call leaves the fill byte in its place.
    EXPECT_EQ(out[0], c.error == kNone ? 0x40 : 0xEE);
    EXPECT_EQ(gImages.updates, c.error == kNone ? 1 : 0);
  }
}

TEST_F(CompressedReadbackTest, TheBlocksAreCopiedByteForByte) {
  TextureObject* t = seedDxt1();
  std::vector<uint8_t> out(40, 0xEE);
  glGetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
  EXPECT_EQ(takeError(), kNone);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(out[i], 0x40 + i) << i;
  EXPECT_EQ(out[32], 0xEE) << "32 bytes and no more";
  // The pack state plays no part in a compressed readback.
  glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
  out.assign(40, 0xEE);
  glGetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
  EXPECT_EQ(out[0], 0x40);
  EXPECT_EQ(out[31], 0x5F);
  // A 1 x 1 level is one block of 8 bytes.
  TextureLevel& l = t->levels[0][0];
  // The level is shrunk in place: storage still holds all 32 bytes and storageSize still says 32.
  // The copy can stop after 8 bytes only by going by compressedSize.
  l.width = l.height = 1;
  l.compressedSize = 8;
  out.assign(40, 0xEE);
  glGetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
  EXPECT_EQ(takeError(), kNone);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0x40 + i) << "1 x 1, byte " << i;
  EXPECT_EQ(out[8], 0xEE) << "one block and no more";
}

// compressedSize stays at 32 for one layer in both rows, so with 3 layers the copy has to go on to
// 3 * 32 = 96 bytes instead of stopping after the first layer.
TEST_F(CompressedReadbackTest, ACompressedArrayLevelCopiesEveryLayer) {
  const struct {
    int32_t layers;
    size_t bytes;
  } cases[] = {{1, 32}, {3, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layers);
    TextureObject* t = bound(0, kTexture2DArray);
    setLevel(t, 0, 0, 8, 8, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    TextureLevel& l = t->levels[0][0];
    l.compressed = 1;
    l.compressedSize = 32;
    l.layerCount = c.layers;
    l.storageSize = static_cast<int32_t>(c.bytes);
    std::vector<uint8_t> blocks(c.bytes);
    // The values run from 0x10 to at most 0x6F without repeating, so a layer copied twice or in
    // the wrong place would differ, and none of them equals the 0xEE fill.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(0x10 + i);
    seedStorage(l, blocks);
    std::vector<uint8_t> out(100, 0xEE);
    glGetCompressedTexImage(GL_TEXTURE_2D_ARRAY, 0, out.data());
    EXPECT_EQ(takeError(), kNone);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.bytes)), blocks);
    EXPECT_EQ(out[c.bytes], 0xEE) << "nothing past the last layer";
    // Both rows seed the same level of the same bound texture. The storage goes back to the
    // context's allocator before the next row replaces it, and the pointer is cleared so that the
    // level does not hold on to freed memory.
    gc_->services.free(gc_, l.storage);
    l.storage = nullptr;
  }
}

// 32 bytes of blocks in a store of 48 leave 16 as the last offset that fits. The largest offset
// wraps: adding 32 gives 31, which is below 48, so comparing the sum alone would let it through.
TEST_F(CompressedReadbackTest, APackBufferTakesTheBlocksWhenTheyFit) {
  const struct {
    uintptr_t offset;
    uint32_t error;
  } cases[] = {{0, kNone}, {16, kNone}, {17, kOperation}, {48, kOperation}, {~uintptr_t{0}, kOperation}};
  seedDxt1();
  const GLuint pack = makeBuffer(GL_PIXEL_PACK_BUFFER, 48, 0xAA);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    store(pack).assign(48, 0xAA);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, reinterpret_cast<void*>(c.offset));
    EXPECT_EQ(takeError(), c.error);
    std::vector<uint8_t> expected(48, 0xAA);
    if (c.error == kNone)
      for (size_t i = 0; i < 32; ++i) expected[c.offset + i] = static_cast<uint8_t>(0x40 + i);
    EXPECT_EQ(store(pack), expected);
  }
}

// While a display list is compiled, calls go through the save table. These slots hold the
// immediate functions themselves, so the calls run at once and are not recorded in the list.
TEST_F(TextureReadbackTest, TheReadbacksRunAtOnceWhileAListIsCompiled) {
  EXPECT_EQ(gcSaveTable.slots[kGlSlotGetTexImage], reinterpret_cast<GlProc>(&imGetTexImage));
  EXPECT_EQ(gcSaveTable.slots[kGlSlotGetCompressedTexImage], reinterpret_cast<GlProc>(&imGetCompressedTexImage));
  EXPECT_EQ(gcSaveTable.slots[kGlSlotTexBufferARB], reinterpret_cast<GlProc>(&imTexBufferARB));
}

}  // namespace
}  // namespace zticd_test

namespace zticd_test {
namespace {

// A depth-stencil level reads back as GL_DEPTH_STENCIL while either
// depth-stencil extension is on, and is refused as GL_INVALID_OPERATION
// with neither; a depth-stencil level also gives its depth alone.
TEST_F(TextureReadbackTest, DepthStencilLevelReadsBackUnderEitherExtension) {
  // A pixel format with depth and stencil bits, and depth textures on.
  gc_->visual.depthBits = 24;
  gc_->visual.stencilBits = 8;
  // This flag is not one of the five the fixture saves, so the test keeps the old value itself and
  // writes it back at the end.
  const uint8_t depthTexture = gcExtensionTable[kExt_GL_ARB_depth_texture].enabled;
  gcExtensionTable[kExt_GL_ARB_depth_texture].enabled = 1;
  // Both extensions are on for the upload only. The loop then narrows the set while the level
  // stays as it is, so the results depend on what is enabled at the time of the readback.
  extensions(kDepthStencil | kDepthFloat);
  TextureObject* t = bound(0, kTexture2D);
  ASSERT_NE(t, nullptr);
  // GL_UNSIGNED_INT_24_8 keeps depth in the upper 24 bits and stencil in the lower 8: the first
  // word is depth 0x800000 with stencil 0x12, the second the largest depth, 0xFFFFFF, with stencil
  // 0x34. Distinct stencil values show that both parts come back.
  const uint32_t words[2] = {0x80000012u, 0xFFFFFF34u};
  zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 1, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words);
  ASSERT_EQ(takeError(), kNone);
  // Makes sure the level really is depth-stencil. A colour level would be refused with the same
  // GL_INVALID_OPERATION, and the last row could then pass for the wrong reason.
  ASSERT_EQ(t->levels[0][0].baseFormat, static_cast<uint32_t>(GL_DEPTH_STENCIL));
  const struct {
    const char* what;
    uint32_t ext;
    GLenum format;
    uint32_t error;
  } cases[] = {
      {"ARB_depth_buffer_float alone", kDepthFloat, GL_DEPTH_STENCIL, kNone},
      {"EXT_packed_depth_stencil alone", kDepthStencil, GL_DEPTH_STENCIL, kNone},
      {"neither extension", kNoExt, GL_DEPTH_STENCIL, kOperation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    extensions(c.ext);
    uint32_t out[2] = {0xEEEEEEEEu, 0xEEEEEEEEu};
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_INT_24_8, out);
    EXPECT_EQ(takeError(), c.error);
    if (c.error == kNone) {
      EXPECT_EQ(out[0], words[0]);
      EXPECT_EQ(out[1], words[1]);
    } else {
      EXPECT_EQ(out[0], 0xEEEEEEEEu);
    }
  }
  gcExtensionTable[kExt_GL_ARB_depth_texture].enabled = depthTexture;
}

}  // namespace
}  // namespace zticd_test
