// Texture image specification through glTexImage1D/2D/3D: the argument
// errors of each target, size, level, border and format rule, proxies, the
// level records and storage the calls leave (bytes round-tripped through the
// pixel path), unpack buffers, 64-bit image sizes, mipmap generation and the
// level queries.
#include <vector>

#include "texture_test_support.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_images.h"
#include "pixel/texture_formats.h"

namespace zticd_test {

using zticd::glBindBuffer;
using zticd::glBufferData;
using zticd::glGenBuffers;
using zticd::glPixelStorei;
using zticd::glTexImage1D;
using zticd::glTexImage2D;
using zticd::glTexImage3D;
using zticd::glTexSubImage2D;
using zticd::glCompressedTexImage2D;

// What the back end's image slots were told.
struct ImageCall {
  char slot;  // '1', '2', '3' texImage; 'h' texImageHook
  zticd::TextureObject* texture;
  int32_t face;
  int32_t level;
};
inline std::vector<ImageCall> gImageCalls;
inline uint8_t gHookBuildsChain = 0;
inline uint8_t gBackEndConverts = 0;

inline void recordTexImage1D(zticd::GlContext*, zticd::TextureObject* t, int32_t level) {
  gImageCalls.push_back({'1', t, 0, level});
}
inline void recordTexImage2D(zticd::GlContext*, zticd::TextureObject* t, int32_t face, int32_t level) {
  gImageCalls.push_back({'2', t, face, level});
}
inline void recordTexImage3D(zticd::GlContext*, zticd::TextureObject* t, int32_t level) {
  gImageCalls.push_back({'3', t, 0, level});
}
inline uint8_t recordHook(zticd::GlContext*, zticd::TextureObject* t, int32_t face, int32_t last) {
  gImageCalls.push_back({'h', t, face, last});
  return gHookBuildsChain;
}
inline uint8_t answerFormatPair(zticd::GlContext*, uint32_t, uint32_t, uint32_t*, uint32_t*) {
  return gBackEndConverts;
}
// A back end whose buffer store is the system-memory copy itself.
inline uint8_t storeInShadow(zticd::GlContext* gc, zticd::BufferObject* b, uint32_t, const void* data) {
  gc->services.free(gc, b->shadow);
  b->shadow = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(b->size)));
  b->shadowCapacity = b->size;
  if (data) std::memcpy(b->shadow, data, static_cast<size_t>(b->size));
  b->shadowCurrent = 1;
  return 1;
}

class TextureImageTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    gImageCalls.clear();
    gHookBuildsChain = 0;
    gBackEndConverts = 0;
    gc_->limits.maxTextureLevels = 14;
    gc_->limits.maxArrayTextureLayers = 512;
    gc_->hw.texImage1D = recordTexImage1D;
    gc_->hw.texImage2D = recordTexImage2D;
    gc_->hw.texImage3D = recordTexImage3D;
    gc_->hw.texImageHook = recordHook;
    gc_->hw.chooseTexFormatPair = answerFormatPair;
    gc_->hw.bufferData = storeInShadow;
    gc_->visual.depthBits = 24;
    gc_->visual.stencilBits = 8;
    for (int e : {zticd::kExt_GL_ARB_texture_cube_map, zticd::kExt_GL_ARB_depth_texture,
                  zticd::kExt_GL_ARB_texture_rg, zticd::kExt_GL_EXT_texture_integer,
                  zticd::kExt_GL_EXT_texture_compression_s3tc, zticd::kExt_GL_ARB_texture_float})
      enable(e, 1);
    for (int e : {zticd::kExt_GL_EXT_texture_cube_map, zticd::kExt_GL_ARB_depth_buffer_float,
                  zticd::kExt_GL_EXT_texture_compression_rgtc, zticd::kExt_GL_EXT_texture_compression_latc})
      enable(e, 0);
    // Named objects made now have the records of the raised limits.
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE,
                          GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY})
      glBindTexture(target, 10 + zticd::gcTextureKindOfTarget(target));
    ASSERT_EQ(takeError(), 0u);
    gImageCalls.clear();
  }
  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) zticd::gcExtensionTable[it->first].enabled = it->second;
    TextureTest::TearDown();
  }
  void enable(int extension, uint8_t on) {
    saved_.push_back({extension, zticd::gcExtensionTable[extension].enabled});
    zticd::gcExtensionTable[extension].enabled = on;
  }
  zticd::TextureObject* bound2D() { return bound(0, zticd::kTexture2D); }
  zticd::TextureLevel& level2D(int level, int face = 0) { return bound2D()->levels[face][level]; }
  zticd::TextureLevel& proxy2D(int level) { return gc_->proxyTextures[zticd::kTexture2D].levels[0][level]; }

  std::vector<std::pair<int, uint8_t>> saved_;
};

constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kValue = GL_INVALID_VALUE;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;

TEST_F(TextureImageTest, TexImage2DRefusesEachArgumentWithItsError) {
  const struct {
    const char* what;
    GLenum target;
    GLint level;
    GLint internalFormat;
    GLsizei width, height;
    GLint border;
    GLenum format, type;
    uint32_t error;
  } cases[] = {
      {"2D", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"3D target", GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEnum},
      {"1D target", GL_TEXTURE_1D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEnum},
      {"cube map itself", GL_TEXTURE_CUBE_MAP, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEnum},
      {"cube face 4x8", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 4, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"rectangle 5x3", GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"1D array 513 layers", GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 513, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"1D array 0 layers", GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"1D array 512 layers", GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"proxy 1D array 513", GL_PROXY_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 513, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"level -1", GL_TEXTURE_2D, -1, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"level 14", GL_TEXTURE_2D, 14, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"level 13 size 1", GL_TEXTURE_2D, 13, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"level 13 size 2", GL_TEXTURE_2D, 13, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"width 8192", GL_TEXTURE_2D, 0, GL_RGBA8, 8192, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"width 8193", GL_TEXTURE_2D, 0, GL_RGBA8, 8193, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"width 8194 border 1", GL_TEXTURE_2D, 0, GL_RGBA8, 8194, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"width -1", GL_TEXTURE_2D, 0, GL_RGBA8, -1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"border 2", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"border -1", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, -1, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"border 1 inner 0", GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kNone},
      {"stencil format", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kOperation},
      {"bad format", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, 0x1234, GL_UNSIGNED_BYTE, kEnum},
      {"bad type", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, 0x1234, kEnum},
      {"packed 565 with RGBA", GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, kOperation},
      {"packed 565 with RGB", GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kNone},
      // A value that names no internal format is GL_INVALID_VALUE.
      {"bad internal format", GL_TEXTURE_2D, 0, 0x1234, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"internal format 5", GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kValue},
      {"RGBA8 from depth", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, kOperation},
      {"RED_INTEGER into RGBA8", GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RED_INTEGER, GL_INT, kOperation},
      {"RGBA8UI from RGBA", GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kOperation},
      {"RGBA8UI from RGBA_INTEGER", GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, kNone},
      {"ALPHA8UI", GL_TEXTURE_2D, 0, GL_ALPHA8UI_EXT, 4, 4, 0, GL_ALPHA_INTEGER, GL_UNSIGNED_BYTE, kValue},
      {"R8I from RED_INTEGER", GL_TEXTURE_2D, 0, GL_R8I, 4, 4, 0, GL_RED_INTEGER, GL_BYTE, kNone},
      {"depth 24", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, kNone},
      {"depth 24 from RGBA", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 4, 4, 0, GL_RGBA, GL_FLOAT, kOperation},
      {"depth 32F without extension", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
       kEnum},
      {"depth-stencil 32F without extension", GL_TEXTURE_2D, 0, GL_DEPTH32F_STENCIL8, 4, 4, 0, GL_DEPTH_COMPONENT,
       GL_FLOAT, kOperation},
      {"RGTC without extension", GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 0, GL_RED, GL_UNSIGNED_BYTE, kEnum},
      {"R11F without extension", GL_TEXTURE_2D, 0, GL_R11F_G11F_B10F, 4, 4, 0, GL_RGB, GL_FLOAT, kEnum},
      {"RGBA32F", GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, kNone},
      {"s3tc vendor with LUMINANCE", GL_TEXTURE_2D, 0, 0x83A0, 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kEnum},
  };
  for (const auto& c : cases) {
    glTexImage2D(c.target, c.level, c.internalFormat, c.width, c.height, c.border, c.format, c.type, nullptr);
    EXPECT_EQ(takeError(), c.error) << c.what;
  }
  // The cube faces need one of the cube-map extensions; the proxy does not.
  zticd::gcExtensionTable[zticd::kExt_GL_ARB_texture_cube_map].enabled = 0;
  glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kEnum);
  glTexImage2D(GL_PROXY_TEXTURE_CUBE_MAP, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(gc_->proxyTextures[zticd::kTextureCubeMap].levels[0][0].width, 4);
  // Inside glBegin/glEnd nothing is looked at.
  enterBegin();
  glTexImage2D(0x1234, -5, 0, -1, -1, 7, 0, 0, nullptr);
  EXPECT_EQ(takeError(), kOperation);
  leaveBegin();
}

TEST_F(TextureImageTest, OneAndThreeDimensionalFormsCheckTheirTargetsAndDepths) {
  const struct {
    const char* what;
    int dims;
    GLenum target;
    GLint internalFormat;
    GLsizei width, height, depth;
    uint32_t error;
    char backEnd;  // the slot told, 0 for none
  } cases[] = {
      {"1D", 1, GL_TEXTURE_1D, GL_RGBA8, 8, 1, 1, kNone, '1'},
      {"1D on 2D", 1, GL_TEXTURE_2D, GL_RGBA8, 8, 1, 1, kEnum, 0},
      {"1D width 0", 1, GL_TEXTURE_1D, GL_RGBA8, 0, 1, 1, kNone, 0},
      {"proxy 1D", 1, GL_PROXY_TEXTURE_1D, GL_RGBA8, 8, 1, 1, kNone, 0},
      {"3D", 3, GL_TEXTURE_3D, GL_RGBA8, 4, 4, 4, kNone, '3'},
      {"3D depth 8193", 3, GL_TEXTURE_3D, GL_RGBA8, 1, 1, 8193, kValue, 0},
      {"3D on 2D", 3, GL_TEXTURE_2D, GL_RGBA8, 4, 4, 4, kEnum, 0},
      {"3D depth texture", 3, GL_TEXTURE_3D, GL_DEPTH_COMPONENT24, 4, 4, 4, kOperation, 0},
      {"2D array 513", 3, GL_TEXTURE_2D_ARRAY, GL_RGBA8, 4, 4, 513, kValue, 0},
      {"2D array 2", 3, GL_TEXTURE_2D_ARRAY, GL_RGBA8, 4, 4, 2, kNone, '3'},
      {"proxy 2D array 513", 3, GL_PROXY_TEXTURE_2D_ARRAY, GL_RGBA8, 4, 4, 513, kNone, 0},
  };
  for (const auto& c : cases) {
    gImageCalls.clear();
    const GLenum format = c.internalFormat == GL_DEPTH_COMPONENT24 ? GL_DEPTH_COMPONENT : GL_RGBA;
    if (c.dims == 1)
      glTexImage1D(c.target, 0, c.internalFormat, c.width, 0, format, GL_UNSIGNED_BYTE, nullptr);
    else
      glTexImage3D(c.target, 0, c.internalFormat, c.width, c.height, c.depth, 0, format, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeError(), c.error) << c.what;
    ASSERT_EQ(gImageCalls.size(), c.backEnd ? 1u : 0u) << c.what;
    if (c.backEnd) EXPECT_EQ(gImageCalls[0].slot, c.backEnd) << c.what;
  }
  // The 2D array level: one block of both layers, layer 1 right behind
  // layer 0, depth 1 and two layers in each record.
  const zticd::TextureObject* a = bound(0, zticd::kTexture2DArray);
  const zticd::TextureLevel& l0 = a->levels[0][0];
  const zticd::TextureLevel& l1 = a->levels[1][0];
  EXPECT_EQ(a->imageFaces, 2);
  EXPECT_EQ(l0.layerCount, 2);
  EXPECT_EQ(l0.depth, 1);
  EXPECT_EQ(l0.storageSize, 64);
  EXPECT_EQ(l1.storage, l0.storage + 64);
  EXPECT_EQ(l1.width, 4);
}

TEST_F(TextureImageTest, ProxyQueriesLeaveTheErrorLatchAndAnswerThroughTheLevel) {
  // An error already latched stays; the refused proxy adds none of its own.
  gc_->errorLatch = GL_STACK_OVERFLOW;
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 16384, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_OVERFLOW));
  EXPECT_EQ(proxy2D(0).width, 0);
  EXPECT_EQ(proxy2D(0).formatInfo, &zticd::emptyTextureFormat);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16384, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kValue);

  // An accepted proxy describes the image without storage or back end.
  glTexImage2D(GL_PROXY_TEXTURE_2D, 2, GL_RGB8, 64, 32, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(proxy2D(2).width, 64);
  EXPECT_EQ(proxy2D(2).height, 32);
  EXPECT_EQ(proxy2D(2).internalFormat, static_cast<uint32_t>(GL_RGB8));
  EXPECT_EQ(proxy2D(2).storage, nullptr);
  EXPECT_TRUE(gImageCalls.empty());
  GLint v = -1;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &v);
  EXPECT_EQ(v, 64);

  // Width 0 empties the proxy level, and leaves a real level as it was.
  glTexImage2D(GL_PROXY_TEXTURE_2D, 2, GL_RGB8, 0, 32, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(proxy2D(2).width, 0);
  EXPECT_EQ(proxy2D(2).formatInfo, &zticd::emptyTextureFormat);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  uint8_t* storage = level2D(0).storage;
  const uint32_t generation = level2D(0).generation;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 0, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(level2D(0).width, 2);
  EXPECT_EQ(level2D(0).storage, storage);
  EXPECT_EQ(level2D(0).generation, generation);
}

TEST_F(TextureImageTest, Rgba8BytesRoundTripThroughImageAndSubImage) {
  const uint8_t image[16] = {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41,
                             0x12, 0x22, 0x32, 0x42, 0x13, 0x23, 0x33, 0x43};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureLevel& l = level2D(0);
  ASSERT_NE(l.storage, nullptr);
  EXPECT_EQ(l.storageSize, 16);
  EXPECT_EQ(std::memcmp(l.storage, image, 16), 0);
  EXPECT_EQ(l.internalFormat, static_cast<uint32_t>(GL_RGBA8));
  EXPECT_EQ(l.baseFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(l.formatInfo->id, 69u);
  const int32_t wholeLevel[6] = {0, 2, 0, 2, 0, 1};
  EXPECT_EQ(std::memcmp(l.updateBox, wholeLevel, sizeof wholeLevel), 0);
  EXPECT_EQ(bound2D()->storedLevels, 0x1u);
  ASSERT_EQ(gImageCalls.size(), 1u);
  EXPECT_EQ(gImageCalls[0].slot, '2');
  EXPECT_EQ(gImageCalls[0].texture, bound2D());
  EXPECT_EQ(gImageCalls[0].level, 0);

  // One texel replaced at (1, 0); unpack alignment 1 and skip pixels 1 read
  // the second of the two given texels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  const uint8_t texel[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xA1, 0xB2, 0xC3, 0xD4};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  ASSERT_EQ(takeError(), kNone);
  const uint8_t expected[16] = {0x10, 0x20, 0x30, 0x40, 0xA1, 0xB2, 0xC3, 0xD4,
                                0x12, 0x22, 0x32, 0x42, 0x13, 0x23, 0x33, 0x43};
  EXPECT_EQ(std::memcmp(l.storage, expected, 16), 0);

  // BGRA bytes are swizzled into the RGBA8 storage.
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  const uint8_t bgra[4] = {0x03, 0x02, 0x01, 0x04};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
  ASSERT_EQ(takeError(), kNone);
  const uint8_t swizzled[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(std::memcmp(l.storage + 8, swizzled, 4), 0);
}

// A 3 x 3 GL_REDUCE filter whose centre tap is 1 moves each texel one up and
// to the left and makes a 6 x 6 image a 4 x 4 level: into an RGBA8 level and
// into a DXT1 level of exactly one block, whose texels decode to the
// convolved image (red columns 0-1, blue columns 2-3; the white border is
// gone).
TEST_F(TextureImageTest, AConvolvedImageIsStoredAtItsReducedSize) {
  float taps[9][4] = {};
  for (float& c : taps[4]) c = 1.0f;
  zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, taps);
  zticd::glEnable(GL_CONVOLUTION_2D);
  ASSERT_EQ(takeError(), kNone);
  std::vector<uint8_t> image;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool border = x == 0 || y == 0 || x == 5 || y == 5;
      const bool red = x <= 2;
      image.insert(image.end(), {uint8_t(border || red ? 255 : 0), uint8_t(border ? 255 : 0),
                                 uint8_t(border || !red ? 255 : 0), 255});
    }
  const struct {
    GLenum internalFormat;
    int32_t storageSize;
  } cases[] = {{GL_RGBA8, 64}, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internalFormat);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.internalFormat), 6, 6, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.data());
    ASSERT_EQ(takeError(), kNone);
    const zticd::TextureLevel& l = level2D(0);
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.height, 4);
    ASSERT_EQ(l.storageSize, c.storageSize);
    std::vector<uint8_t> texels(64, 0xEE);
    zticd::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(takeError(), kNone);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t* p = &texels[static_cast<size_t>(16 * y + 4 * x)];
        const uint8_t want[4] = {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255), 255};
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(want, want + 4)) << x << "," << y;
      }
  }
}

TEST_F(TextureImageTest, ImagesOfOtherKindsLandInTheirStorage) {
  // A 1D array: the layers are the rows of one block.
  const uint8_t rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 1, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureObject* a = bound(0, zticd::kTexture1DArray);
  EXPECT_EQ(a->imageFaces, 3);
  EXPECT_EQ(a->levels[0][0].height, 1);
  EXPECT_EQ(a->levels[0][0].layerCount, 3);
  EXPECT_EQ(a->levels[0][0].storageSize, 4);
  EXPECT_EQ(std::memcmp(a->levels[2][0].storage, rows + 8, 4), 0);
  EXPECT_EQ(gc_->pixel.transferDescriptor.imageDimensions, 2) << "arrays are of target class 2";
  // The other kinds: their kind plus one.
  const struct {
    int dims;
    GLenum target;
    int32_t targetClass;
  } classes[] = {{1, GL_TEXTURE_1D, 1}, {2, GL_TEXTURE_2D, 2}, {3, GL_TEXTURE_3D, 3}, {2, GL_TEXTURE_RECTANGLE, 5}};
  for (const auto& c : classes) {
    if (c.dims == 1) glTexImage1D(c.target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    if (c.dims == 2) glTexImage2D(c.target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    if (c.dims == 3) glTexImage3D(c.target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    ASSERT_EQ(takeError(), kNone) << c.target;
    EXPECT_EQ(gc_->pixel.transferDescriptor.imageDimensions, c.targetClass) << c.target;
  }

  // A luminance-alpha image into an RGBA8 level fills red, green and blue
  // with the luminance.
  const uint8_t la[2] = {0x80, 0x40};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la);
  ASSERT_EQ(takeError(), kNone);
  const uint8_t rgba[4] = {0x80, 0x80, 0x80, 0x40};
  EXPECT_EQ(std::memcmp(level2D(0).storage, rgba, 4), 0);

  // A cube face keeps its own storage and the back end hears its face.
  gImageCalls.clear();
  const uint8_t face[4] = {9, 8, 7, 6};
  glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, face);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureObject* cube = bound(0, zticd::kTextureCubeMap);
  EXPECT_EQ(cube->imageFaces, 6);
  EXPECT_EQ(std::memcmp(cube->levels[3][0].storage, face, 4), 0);
  EXPECT_EQ(gc_->pixel.transferDescriptor.imageDimensions, 2) << "cube maps are of target class 2";
  EXPECT_EQ(cube->levels[0][0].storage, nullptr);
  ASSERT_EQ(gImageCalls.size(), 1u);
  EXPECT_EQ(gImageCalls[0].face, 3);
}

TEST_F(TextureImageTest, UnpackBufferOffsetsInsideAndOutsideTheBuffer) {
  uint8_t data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 32, data, GL_STATIC_DRAW);
  ASSERT_EQ(takeError(), kNone);

  const struct {
    const char* what;
    uintptr_t offset;
    GLsizei width, height;
    uint32_t error;
    bool specified;
  } cases[] = {
      {"2x2 at 16 ends at the last byte", 16, 2, 2, kNone, true},
      {"2x2 at 0", 0, 2, 2, kNone, true},
      {"2x2 at 17 reads one byte past", 17, 2, 2, kOperation, false},
      {"4x2 at 4 reads four bytes past", 4, 4, 2, kOperation, false},
      {"offset past the end", 40, 1, 1, kOperation, false},
      {"offset near 2^64", ~uintptr_t{0} - 3, 1, 1, kOperation, false},
  };
  for (const auto& c : cases) {
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);  // a 1x1 level before
    ASSERT_EQ(takeError(), kNone) << c.what;
    gImageCalls.clear();
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 reinterpret_cast<const void*>(c.offset));
    EXPECT_EQ(takeError(), c.error) << c.what;
    const zticd::TextureLevel& l = level2D(1);
    EXPECT_EQ(l.width, c.specified ? c.width : 1) << c.what;
    EXPECT_EQ(gImageCalls.size(), c.specified ? 1u : 0u) << c.what;
    if (c.specified) EXPECT_EQ(std::memcmp(l.storage, data + c.offset, 16), 0) << c.what;
  }

  // A back end that converts the pair itself gets the buffer and offset.
  gBackEndConverts = 1;
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(8));
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(bound2D()->pendingUnpackBuffer, name);
  EXPECT_EQ(bound2D()->pendingUnpackOffset, 8u);
  EXPECT_EQ(level2D(1).pendingFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(level2D(1).pendingType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(24));
  EXPECT_EQ(takeError(), kOperation) << "the range holds for the back end's uploads too";
  gBackEndConverts = 0;

  // Compressed data comes from the buffer at the offset too.
  glCompressedTexImage2D(GL_TEXTURE_2D, 2, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8,
                         reinterpret_cast<const void*>(20));
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(std::memcmp(level2D(2).storage, data + 20, 8), 0);
  glCompressedTexImage2D(GL_TEXTURE_2D, 2, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8,
                         reinterpret_cast<const void*>(28));
  EXPECT_EQ(takeError(), kOperation) << "8 bytes at 28 of 32";

  // A bound name without an object ends the call before the level changes.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  uint8_t* storage = level2D(1).storage;
  gc_->pixel.store.unpackBufferBinding = 77;
  gImageCalls.clear();
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(level2D(1).width, 4);
  EXPECT_EQ(level2D(1).storage, storage);
  EXPECT_TRUE(gImageCalls.empty());
  gc_->pixel.store.unpackBufferBinding = 0;
}

TEST_F(TextureImageTest, ImageSizesAreCountedInSixtyFourBits) {
  const struct {
    const char* what;
    GLenum target;
    GLint internalFormat;
    GLsizei width, height, depth;
    uint32_t error;
  } cases[] = {
      {"2^32 bytes (wraps to 0 in 32 bits)", GL_TEXTURE_3D, GL_RGBA8, 2048, 2048, 256, GL_OUT_OF_MEMORY},
      {"2^31 bytes", GL_TEXTURE_3D, GL_RGBA8, 1024, 1024, 512, GL_OUT_OF_MEMORY},
      {"2^38 bytes", GL_TEXTURE_3D, GL_RGBA8, 4096, 4096, 4096, GL_OUT_OF_MEMORY},
      {"2^40 bytes of RGBA32F", GL_TEXTURE_3D, GL_RGBA32F, 4096, 4096, 4096, GL_OUT_OF_MEMORY},
      {"2D array of 512 layers of 2^23 bytes", GL_TEXTURE_2D_ARRAY, GL_RGBA8, 2048, 1024, 512, GL_OUT_OF_MEMORY},
      {"proxy of 2^38 bytes", GL_PROXY_TEXTURE_3D, GL_RGBA8, 4096, 4096, 4096, kNone},
  };
  for (const auto& c : cases) {
    const bool proxy = c.target == GL_PROXY_TEXTURE_3D;
    zticd::TextureObject* t = proxy ? &gc_->proxyTextures[zticd::kTexture3D]
                                    : bound(0, c.target == GL_TEXTURE_3D ? zticd::kTexture3D : zticd::kTexture2DArray);
    glTexImage3D(proxy ? GL_PROXY_TEXTURE_3D : c.target, 0, c.internalFormat, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    ASSERT_EQ(takeError(), kNone) << c.what;
    gImageCalls.clear();
    glTexImage3D(c.target, 0, c.internalFormat, c.width, c.height, c.depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeError(), c.error) << c.what;
    const zticd::TextureLevel& l = t->levels[0][0];
    EXPECT_EQ(l.width, 0) << c.what;
    EXPECT_EQ(l.storage, nullptr) << c.what;
    EXPECT_EQ(l.formatInfo, &zticd::emptyTextureFormat) << c.what;
    EXPECT_TRUE(gImageCalls.empty()) << c.what;
  }
}

TEST_F(TextureImageTest, AFailedStorageAllocationEmptiesTheLevel) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, 2, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  const auto alloc = gc_->services.alloc;
  gc_->services.alloc = [](zticd::GlContext*, uint32_t) -> void* { return nullptr; };
  gImageCalls.clear();
  const uint32_t stamp = bound2D()->changeStamp;
  // One byte: the smallest level there is.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
  gc_->services.alloc = alloc;
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(level2D(0).width, 0);
  EXPECT_EQ(level2D(0).storage, nullptr);
  EXPECT_EQ(level2D(0).formatInfo, &zticd::emptyTextureFormat);
  EXPECT_TRUE(gImageCalls.empty());
  EXPECT_EQ(bound2D()->changeStamp, stamp);
}

TEST_F(TextureImageTest, GenericCompressedFormatsResolveByExtension) {
  const struct {
    const char* what;
    GLint requested;
    int extension;
    uint8_t on;
    uint32_t stored;
    uint8_t compressed;
    int32_t compressedSize;  // of the 8x8 image
  } cases[] = {
      {"RGBA with s3tc", GL_COMPRESSED_RGBA, zticd::kExt_GL_EXT_texture_compression_s3tc, 1,
       GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, 64},
      {"RGBA without s3tc", GL_COMPRESSED_RGBA, zticd::kExt_GL_EXT_texture_compression_s3tc, 0, GL_RGBA, 0, 0},
      {"RGB with s3tc", GL_COMPRESSED_RGB, zticd::kExt_GL_EXT_texture_compression_s3tc, 1,
       GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, 32},
      {"RED without rgtc", GL_COMPRESSED_RED, zticd::kExt_GL_EXT_texture_compression_rgtc, 0, GL_R8, 0, 0},
      {"SLUMINANCE", GL_COMPRESSED_SLUMINANCE, zticd::kExt_GL_EXT_texture_compression_s3tc, 1, GL_SRGB_ALPHA, 0, 0},
      {"ALPHA", GL_COMPRESSED_ALPHA, zticd::kExt_GL_EXT_texture_compression_s3tc, 1, GL_ALPHA, 0, 0},
  };
  for (const auto& c : cases) {
    zticd::gcExtensionTable[c.extension].enabled = c.on;
    glTexImage2D(GL_TEXTURE_2D, 0, c.requested, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeError(), kNone) << c.what;
    EXPECT_EQ(level2D(0).internalFormat, c.stored) << c.what;
    EXPECT_EQ(level2D(0).compressed, c.compressed) << c.what;
    EXPECT_EQ(level2D(0).compressedSize, c.compressedSize) << c.what;
    if (c.compressed) EXPECT_EQ(level2D(0).storageSize, c.compressedSize) << c.what;
  }
  zticd::gcExtensionTable[zticd::kExt_GL_EXT_texture_compression_s3tc].enabled = 1;
  // A back end that stores DXT1 in a plain record: the level keeps the base
  // format and is not compressed.
  adapter_.ops.chooseTextureFormat = [](zticd::GlContext*, uint32_t, uint32_t, uint32_t) -> uint32_t { return 49; };
  glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(level2D(0).internalFormat, static_cast<uint32_t>(GL_RGB));
  EXPECT_EQ(level2D(0).compressed, 0);
  EXPECT_EQ(level2D(0).formatInfo->id, 49u);
  adapter_.ops.chooseTextureFormat = nullptr;
}

TEST_F(TextureImageTest, ForwardCompatibleContextsRefuseLegacyFormatsAndBorders) {
  gc_->forwardCompatible = 1;
  const struct {
    const char* what;
    GLint internalFormat;
    GLint border;
    GLenum format;
    uint32_t error;
  } cases[] = {
      {"LUMINANCE8", GL_LUMINANCE8, 0, GL_RGBA, kOperation},
      {"internal format 4", 4, 0, GL_RGBA, kOperation},
      {"INTENSITY32F", GL_INTENSITY32F_ARB, 0, GL_RGBA, kOperation},
      {"ALPHA32F", GL_ALPHA32F_ARB, 0, GL_RGBA, kNone},
      {"RGBA8", GL_RGBA8, 0, GL_RGBA, kNone},
      {"border 1", GL_RGBA8, 1, GL_RGBA, kValue},
      {"LUMINANCE8UI", GL_LUMINANCE8UI_EXT, 0, GL_LUMINANCE_INTEGER_EXT, kOperation},
      {"RGBA8UI from ALPHA_INTEGER", GL_RGBA8UI, 0, GL_ALPHA_INTEGER, kOperation},
      {"RGBA8UI from RGBA_INTEGER", GL_RGBA8UI, 0, GL_RGBA_INTEGER, kNone},
      {"vendor s3tc luminance-alpha", 0x83A4, 0, GL_RGBA, kOperation},
      {"vendor s3tc luminance", 0x83A7, 0, GL_RGBA, kOperation},
      {"vendor s3tc RGBA", 0x83A5, 0, GL_RGBA, kNone},
  };
  enable(zticd::kExt_GL_Zt_s3tc, 1);
  for (const auto& c : cases) {
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 4 + 2 * c.border, 4 + 2 * c.border, c.border, c.format,
                 GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeError(), c.error) << c.what;
  }
}

TEST_F(TextureImageTest, MipmapGenerationBuildsTheLevelsAboveTheBase) {
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  gImageCalls.clear();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureObject* t = bound2D();
  EXPECT_EQ(t->levels[0][1].width, 2);
  EXPECT_EQ(t->levels[0][1].height, 1);
  EXPECT_EQ(t->levels[0][2].width, 1);
  EXPECT_EQ(t->levels[0][2].height, 1);
  EXPECT_EQ(t->levels[0][3].width, 0);
  EXPECT_EQ(t->levels[0][2].internalFormat, static_cast<uint32_t>(GL_RGBA8));
  EXPECT_EQ(t->storedLevels, 0x1u) << "generated levels hold no pixels on the GL side";
  ASSERT_EQ(gImageCalls.size(), 2u);
  EXPECT_EQ(gImageCalls[1].slot, 'h');
  EXPECT_EQ(gImageCalls[1].level, 2);
  EXPECT_EQ(t->baseLevelOnly, 1) << "the back end did not build the chain";
  EXPECT_NE(unitBits(0) & (uint64_t{1} << 42), 0u);

  // A bordered base: every level keeps the border around its inner size.
  glBindTexture(GL_TEXTURE_2D, 31);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 10, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  const zticd::TextureLevel* b = bound2D()->levels[0];
  const struct {
    int32_t width, height, innerWidth, innerHeight, log2Width, log2Height;
  } chain[4] = {{10, 6, 8, 4, 3, 2}, {6, 4, 4, 2, 2, 1}, {4, 3, 2, 1, 1, 0}, {3, 3, 1, 1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b[i].width, chain[i].width) << "level " << i;
    EXPECT_EQ(b[i].height, chain[i].height) << "level " << i;
    EXPECT_EQ(b[i].innerWidth, chain[i].innerWidth) << "level " << i;
    EXPECT_EQ(b[i].innerHeight, chain[i].innerHeight) << "level " << i;
    EXPECT_EQ(b[i].log2Width, chain[i].log2Width) << "level " << i;
    EXPECT_EQ(b[i].log2Height, chain[i].log2Height) << "level " << i;
    EXPECT_EQ(b[i].border, 1) << "level " << i;
  }
  EXPECT_EQ(b[4].width, 0);

  // A back end that builds the chain keeps the mipmaps.
  glBindTexture(GL_TEXTURE_2D, 30);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  gHookBuildsChain = 1;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(bound2D()->baseLevelOnly, 0);
  EXPECT_EQ(bound2D()->effectiveMaxLevel, 2);
}

TEST_F(TextureImageTest, ACompressedPositiveXFaceTurnsMipmapGenerationOff) {
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, GL_TRUE);
  uint8_t blocks[16] = {};
  glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 16, blocks);
  ASSERT_EQ(takeError(), kNone);
  zticd::TextureObject* cube = bound(0, zticd::kTextureCubeMap);
  EXPECT_EQ(cube->params.generateMipmap, 1) << "the +X face itself keeps it";
  clearDirty();
  glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(cube->params.generateMipmap, 0);
  EXPECT_EQ(cube->baseLevelOnly, 1);
  EXPECT_NE(unitBits(0) & (uint64_t{1} << 42), 0u);
  GLint v = -1;
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, &v);
  EXPECT_EQ(v, 0) << "the unit's copy follows";
  EXPECT_EQ(cube->levels[1][1].width, 0) << "no chain for the face";

  // The same through the compressed entry point.
  glBindTexture(GL_TEXTURE_CUBE_MAP, 50);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, GL_TRUE);
  glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 16, blocks);
  glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 16, blocks);
  ASSERT_EQ(takeError(), kNone);
  EXPECT_EQ(bound(0, zticd::kTextureCubeMap)->params.generateMipmap, 0);
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, &v);
  EXPECT_EQ(v, 0);
}

TEST_F(TextureImageTest, LevelStorageIsKeptForTheSameSizeAndUnitsAreTold) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  uint8_t* first = level2D(0).storage;
  const uint32_t stamp = bound2D()->changeStamp;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(level2D(0).storage, first);
  EXPECT_EQ(bound2D()->changeStamp, stamp + 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(level2D(0).storageSize, 512);

  // Two units binding the same texture both hear of the images (bit 1); a
  // unit binding another does not. A new base format is bit 2.
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, 11);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, 40);
  glActiveTexture(GL_TEXTURE0);
  clearDirty();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(unitBits(0) & 0x6, 0x6u);
  EXPECT_EQ(unitBits(3) & 0x6, 0x6u);
  EXPECT_EQ(unitBits(5) & 0x6, 0u);
  EXPECT_EQ(gc_->dirty.gl.unitMask & 0x29, 0x9u);
}

TEST_F(TextureImageTest, LevelQueriesReadWhatTheImageDefined) {
  glTexImage2D(GL_TEXTURE_2D, 3, GL_RGB8, 6, 10, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), kNone);
  const struct {
    GLint level;
    GLenum pname;
    GLint value;
    uint32_t error;
  } cases[] = {
      {3, GL_TEXTURE_WIDTH, 6, kNone},
      {3, GL_TEXTURE_HEIGHT, 10, kNone},
      {3, GL_TEXTURE_DEPTH, 1, kNone},
      {3, GL_TEXTURE_BORDER, 1, kNone},
      {3, GL_TEXTURE_INTERNAL_FORMAT, GL_RGB8, kNone},
      {3, GL_TEXTURE_RED_SIZE, 8, kNone},
      {3, GL_TEXTURE_GREEN_SIZE, 8, kNone},
      {3, GL_TEXTURE_COMPRESSED, 0, kNone},
      {3, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, -7, kOperation},
      {1, GL_TEXTURE_COMPRESSED, 1, kNone},
      {1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, 64, kNone},
      {1, GL_TEXTURE_INTERNAL_FORMAT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kNone},
      {2, GL_TEXTURE_WIDTH, 0, kNone},
      {14, GL_TEXTURE_WIDTH, -7, kValue},
  };
  for (const auto& c : cases) {
    GLint v = -7;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, c.level, c.pname, &v);
    EXPECT_EQ(takeError(), c.error) << c.level << " " << c.pname;
    EXPECT_EQ(v, c.value) << c.level << " " << c.pname;
    GLfloat f = -7.0f;
    glGetTexLevelParameterfv(GL_TEXTURE_2D, c.level, c.pname, &f);
    takeError();
    EXPECT_EQ(f, static_cast<float>(c.value)) << c.level << " " << c.pname;
  }
}

TEST_F(TextureImageTest, InternalFormatFunctionsAnswerTheirTables) {
  const struct {
    uint32_t internalFormat;
    uint32_t base;
    bool compressed;
    int64_t size5x5;
  } cases[] = {
      {1, GL_LUMINANCE, false, 0},
      {4, GL_RGBA, false, 0},
      {GL_ALPHA12, GL_ALPHA, false, 0},
      {GL_LUMINANCE6_ALPHA2, GL_LUMINANCE_ALPHA, false, 0},
      {GL_INTENSITY8, GL_INTENSITY, false, 0},
      {GL_RGB10, GL_RGB, false, 0},
      {GL_RGB10_A2, GL_RGBA, false, 0},
      {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, false, 0},
      {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, false, 0},
      {GL_R16F, GL_RED, false, 0},
      {GL_RG32UI, GL_RG, false, 0},
      {GL_RGB16I, GL_RGB, false, 0},
      {GL_LUMINANCE_ALPHA16UI_EXT, GL_LUMINANCE_ALPHA, false, 0},
      {GL_INTENSITY8I_EXT, GL_INTENSITY, false, 0},
      {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, true, 32},
      {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, true, 64},
      {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_RGBA, true, 64},
      {GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT, GL_LUMINANCE, true, 32},
      {GL_COMPRESSED_RG_RGTC2, GL_RGB, true, 64},
      {0x83A0, GL_RGB, true, 32},
      {0x83A1, GL_RGB, true, 32},
      {0x83A2, GL_RGBA, true, 64},
      {0x83A3, GL_LUMINANCE, true, 0},
      {0x83A8, GL_LUMINANCE_ALPHA, true, 0},
      {0x1234, 0, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zticd::gcBaseInternalFormat(c.internalFormat), c.base) << std::hex << c.internalFormat;
    EXPECT_EQ(zticd::gcIsCompressedInternalFormat(c.internalFormat), c.compressed) << std::hex << c.internalFormat;
    EXPECT_EQ(zticd::gcCompressedImageSize(c.internalFormat, 5, 5), c.size5x5) << std::hex << c.internalFormat;
  }
  int32_t format = 0, code = 0;
  zticd::gcCompressedSourceFormat(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, &format, &code);
  EXPECT_EQ(format, GL_RGB);
  EXPECT_EQ(code, 0x2FFFFF);
  zticd::gcCompressedSourceFormat(GL_COMPRESSED_SIGNED_RED_RGTC1, &format, &code);
  EXPECT_EQ(format, GL_RED);
  EXPECT_EQ(code, 0xAFFFFF);
  zticd::gcCompressedSourceFormat(GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, &format, &code);
  EXPECT_EQ(format, GL_LUMINANCE_ALPHA);
  EXPECT_EQ(code, 0x7FFFFF);
  zticd::gcCompressedSourceFormat(GL_COMPRESSED_SIGNED_RG_RGTC2, &format, &code);
  EXPECT_EQ(format, GL_RG);
  EXPECT_EQ(code, 0xCFFFFF);
  zticd::gcCompressedSourceFormat(GL_RGBA8, &format, &code);
  EXPECT_EQ(code, 0xCFFFFF) << "other formats leave the outputs";
  EXPECT_EQ(zticd::gcCompressedImageSize(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 65536, 65536), int64_t{1} << 32);
}

}  // namespace zticd_test
