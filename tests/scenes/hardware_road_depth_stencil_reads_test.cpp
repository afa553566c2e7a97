// Depth and stencil images read back through opengl32 on the installed
// machine: each read writes exactly the bytes GL defines for its format and
// type (guard bytes after the buffer stay as they were), from a packed
// depth-stencil texture level, a depth-stencil framebuffer and a pixel-pack
// buffer; and depth written into a packed level leaves its stencil.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "scene_window.h"

namespace {

constexpr uint8_t kGuard = 0xEE;
constexpr GLenum kNoError = GL_NO_ERROR;

// Depth 0x400000 / 0xFFFFFF (0.25) with stencil 5, depth 0xC00000 / 0xFFFFFF
// (0.75) with stencil 9.
constexpr uint32_t kPackedWords[2] = {0x40000005u, 0xC0000009u};
// Depth 0.25 with stencil 5, depth 0.75 with stencil 9, as float and word.
constexpr uint32_t kFloatPackedWords[4] = {0x3E800000u, 5u, 0x3F400000u, 9u};

// 48 bytes, all kGuard at first: a read writes the first ones, and the 16
// after the bytes it may write must stay kGuard.
struct Guarded {
  uint8_t bytes[48];
  void fill() { std::memset(bytes, kGuard, sizeof bytes); }
  bool guardsIntact(size_t used) const {
    for (size_t i = used; i < used + 16; ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  float f(int i) const {
    float v;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
  }
  uint32_t u32(int i) const {
    uint32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
  }
  uint16_t u16(int i) const {
    uint16_t v;
    std::memcpy(&v, bytes + 2 * i, 2);
    return v;
  }
};

// One read of two depth-stencil pixels and the values GL defines for it.
struct ReadCase {
  const char* what;
  GLenum format, type;
  GLenum error;
  size_t bytes;          // bytes the read writes
  uint32_t expected[4];  // the values written, in the type (floats: bits)
};

// A float's bits, so a table can hold either kind of value.
constexpr uint32_t bitsOf(float f) { return __builtin_bit_cast(uint32_t, f); }

void expectRead(const Guarded& g, const ReadCase& c) {
  EXPECT_TRUE(g.guardsIntact(c.bytes)) << "bytes past the " << c.bytes << " GL defines were written";
  const size_t size = c.type == GL_UNSIGNED_SHORT ? 2 : c.type == GL_UNSIGNED_BYTE ? 1 : 4;
  for (int i = 0; i < static_cast<int>(c.bytes / size); ++i) {
    switch (c.type) {
      case GL_FLOAT: EXPECT_NEAR(g.f(i), __builtin_bit_cast(float, c.expected[i]), 1e-6f) << i; break;
      case GL_UNSIGNED_SHORT: EXPECT_EQ(g.u16(i), c.expected[i]) << i; break;
      case GL_UNSIGNED_BYTE: EXPECT_EQ(g.bytes[i], c.expected[i]) << i; break;
      default: EXPECT_EQ(g.u32(i), c.expected[i]) << std::hex << i; break;
    }
  }
}

class DepthStencilReads : public SceneWindow {
 protected:
  // A 2 x 1 level on the 2D texture of unit 0: GL_DEPTH24_STENCIL8 given as
  // kPackedWords, or GL_DEPTH32F_STENCIL8 given as kFloatPackedWords.
  GLuint packedLevel(GLenum internalFormat = GL_DEPTH24_STENCIL8) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const bool floatDepth = internalFormat == GL_DEPTH32F_STENCIL8;
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 2, 1, 0, GL_DEPTH_STENCIL,
                 floatDepth ? GL_FLOAT_32_UNSIGNED_INT_24_8_REV : GL_UNSIGNED_INT_24_8,
                 floatDepth ? static_cast<const void*>(kFloatPackedWords) : kPackedWords);
    EXPECT_EQ(glGetError(), kNoError);
    return texture;
  }
};

// glGetTexImage of a packed depth-stencil level: GL_DEPTH_COMPONENT gives
// one depth value a pixel in the type, GL_DEPTH_STENCIL with
// GL_UNSIGNED_INT_24_8 the packed words; a stencil-only read is not a
// format glGetTexImage takes. Nothing is written past the pixels.
TEST_F(DepthStencilReads, AGetTexImageOfAPackedLevelWritesOnlyTheFormatsValues) {
  packedLevel();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const ReadCase cases[] = {
      {"depth as floats", GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8, {bitsOf(0.25f), bitsOf(0.75f)}},
      {"depth as unsigned ints", GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, kNoError, 8, {0x40000080u, 0xC00000FFu}},
      {"depth as unsigned shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kNoError, 4, {0x4000u, 0xBFFFu}},
      {"depth and stencil packed", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoError, 8,
       {0x40000005u, 0xC0000009u}},
      {"stencil alone", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_ENUM, 0, {kGuard, kGuard}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Guarded g;
    g.fill();
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.type, g.bytes);
    EXPECT_EQ(glGetError(), c.error);
    expectRead(g, c);
  }
}

// The neighbours of that read, one row each: glReadPixels of the window's
// depth-stencil buffer after scissored clears to (0.25, 5) and (0.75, 9),
// which store depth 0x400000 and 0xBFFFFF;
// glGetTexImage into a pixel-pack buffer of exactly the bytes (written) and
// of one byte less (GL_INVALID_OPERATION, the buffer left as it was); a
// glTexSubImage2D of depth floats 0.5 and 1.0 into the packed level, read
// back packed, which keeps the stencil 5 and 9, also when the floats come
// from a pixel-unpack buffer; and a packed sub-image from memory or from a
// pixel-unpack buffer, whose stencil bytes are kept too. A GL_DEPTH32F_STENCIL8 level
// takes the same rows.
TEST_F(DepthStencilReads, ReadsOfEachRoadWriteOnlyTheFormatsValues) {
  enum Road { kGetTexImage, kReadPixels, kPackBuffer, kAfterDepthSubImage, kAfterDepthSubImageFromBuffer,
              kAfterPackedSubImage, kAfterPackedSubImageFromBuffer };
  const struct Row {
    Road road;
    ReadCase read;
    int32_t bufferBytes;  // the pack buffer's size
    GLenum level = GL_DEPTH24_STENCIL8;
  } rows[] = {
      {kReadPixels, {"window depth as floats", GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8,
                     {bitsOf(0.25f), bitsOf(0.75f)}}, 0},
      {kReadPixels, {"window depth as unsigned ints", GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, kNoError, 8,
                     {0x40000080u, 0xBFFFFFFFu}}, 0},
      {kReadPixels, {"window depth as unsigned shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kNoError, 4,
                     {0x4000u, 0xBFFFu}}, 0},
      {kReadPixels, {"window stencil as bytes", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kNoError, 2, {5u, 9u}}, 0},
      {kReadPixels, {"window depth and stencil packed", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoError, 8,
                     {0x40000005u, 0xBFFFFF09u}}, 0},
      {kPackBuffer, {"depth floats into an exact buffer", GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8,
                     {bitsOf(0.25f), bitsOf(0.75f)}}, 8},
      {kPackBuffer, {"depth floats into a byte less", GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_OPERATION, 0,
                     {0xEEEEEEEEu, 0xEEEEEEEEu}}, 7},
      {kPackBuffer, {"depth shorts into an exact buffer", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kNoError, 4,
                     {0x4000u, 0xBFFFu}}, 4},
      {kPackBuffer, {"depth shorts into a byte less", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_INVALID_OPERATION,
                     0, {0xEEEEu, 0xEEEEu}}, 3},
      {kPackBuffer, {"packed words into an exact buffer", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoError, 8,
                     {0x40000005u, 0xC0000009u}}, 8},
      {kAfterDepthSubImage, {"packed after a depth sub-image", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoError, 8,
                             {0x7FFFFF05u, 0xFFFFFF09u}}, 0},
      {kAfterDepthSubImage, {"depth after a depth sub-image", GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8,
                             {bitsOf(0.5f), bitsOf(1.0f)}}, 0},
      // The same depth floats from a pixel-unpack buffer.
      {kAfterDepthSubImageFromBuffer, {"packed after a depth sub-image from a buffer", GL_DEPTH_STENCIL,
                                       GL_UNSIGNED_INT_24_8, kNoError, 8, {0x7FFFFF05u, 0xFFFFFF09u}}, 0},
      {kAfterDepthSubImageFromBuffer, {"float level, packed after a depth sub-image from a buffer",
                                       GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, kNoError, 16,
                                       {0x3F000000u, 5u, 0x3F800000u, 9u}}, 0, GL_DEPTH32F_STENCIL8},
      // Packed words 0x7FFFFF05 and 0xFFFFFF09 as a sub-image, from memory
      // and from a pixel-unpack buffer: both keep depth and stencil.
      {kAfterPackedSubImage, {"packed after a packed sub-image", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kNoError,
                              8, {0x7FFFFF05u, 0xFFFFFF09u}}, 0},
      {kAfterPackedSubImageFromBuffer, {"packed after a packed sub-image from a buffer", GL_DEPTH_STENCIL,
                                        GL_UNSIGNED_INT_24_8, kNoError, 8, {0x7FFFFF05u, 0xFFFFFF09u}}, 0},
      {kAfterPackedSubImageFromBuffer, {"depth after a packed sub-image from a buffer",
                                        GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8,
                                        {bitsOf(0x7FFFFF / 16777215.0f), bitsOf(1.0f)}}, 0},
      // The float depth-stencil level: its 8-byte texels are copied whole
      // both ways, and unpack to the same pairs.
      {kGetTexImage, {"float level, packed as given", GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, kNoError,
                      16, {0x3E800000u, 5u, 0x3F400000u, 9u}}, 0, GL_DEPTH32F_STENCIL8},
      {kGetTexImage, {"float level, depth as floats", GL_DEPTH_COMPONENT, GL_FLOAT, kNoError, 8,
                      {bitsOf(0.25f), bitsOf(0.75f)}}, 0, GL_DEPTH32F_STENCIL8},
      {kGetTexImage, {"float level, depth as unsigned shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kNoError, 4,
                      {0x4000u, 0xBFFFu}}, 0, GL_DEPTH32F_STENCIL8},
      {kAfterDepthSubImage, {"float level, packed after a depth sub-image", GL_DEPTH_STENCIL,
                             GL_FLOAT_32_UNSIGNED_INT_24_8_REV, kNoError, 16,
                             {0x3F000000u, 5u, 0x3F800000u, 9u}}, 0, GL_DEPTH32F_STENCIL8},
  };
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto getBufferSubData = proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && getBufferSubData && deleteBuffers);

  // The window: depth 0.25 and stencil 5 at (0, 0), 0.75 and 9 at (1, 0).
  glEnable(GL_SCISSOR_TEST);
  const struct {
    int x;
    double depth;
    int stencil;
  } clears[] = {{0, 0.25, 5}, {1, 0.75, 9}};
  for (const auto& c : clears) {
    glScissor(c.x, 0, 1, 1);
    glClearDepth(c.depth);
    glClearStencil(c.stencil);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ASSERT_EQ(glGetError(), kNoError);

  for (const Row& r : rows) {
    SCOPED_TRACE(r.read.what);
    const GLuint texture = packedLevel(r.level);
    Guarded g;
    g.fill();
    switch (r.road) {
      case kGetTexImage:
        glGetTexImage(GL_TEXTURE_2D, 0, r.read.format, r.read.type, g.bytes);
        EXPECT_EQ(glGetError(), r.read.error);
        break;
      case kReadPixels:
        glReadPixels(0, 0, 2, 1, r.read.format, r.read.type, g.bytes);
        EXPECT_EQ(glGetError(), r.read.error);
        break;
      case kPackBuffer: {
        GLuint buffer = 0;
        genBuffers(1, &buffer);
        bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        bufferData(GL_PIXEL_PACK_BUFFER, r.bufferBytes, g.bytes, GL_STREAM_READ);
        glGetTexImage(GL_TEXTURE_2D, 0, r.read.format, r.read.type, nullptr);
        EXPECT_EQ(glGetError(), r.read.error);
        getBufferSubData(GL_PIXEL_PACK_BUFFER, 0, r.bufferBytes, g.bytes);
        bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        break;
      }
      case kAfterDepthSubImage:
      case kAfterDepthSubImageFromBuffer:
      case kAfterPackedSubImage:
      case kAfterPackedSubImageFromBuffer: {
        const float depths[2] = {0.5f, 1.0f};
        const uint32_t words[2] = {0x7FFFFF05u, 0xFFFFFF09u};
        const bool packed = r.road == kAfterPackedSubImage || r.road == kAfterPackedSubImageFromBuffer;
        const void* data = packed ? static_cast<const void*>(words) : depths;
        GLuint buffer = 0;
        if (r.road == kAfterDepthSubImageFromBuffer || r.road == kAfterPackedSubImageFromBuffer) {
          genBuffers(1, &buffer);
          bindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
          bufferData(GL_PIXEL_UNPACK_BUFFER, 8, data, GL_STATIC_DRAW);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, packed ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                        packed ? GL_UNSIGNED_INT_24_8 : GL_FLOAT, buffer ? nullptr : data);
        EXPECT_EQ(glGetError(), kNoError);
        if (buffer) {
          bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
          deleteBuffers(1, &buffer);
        }
        glGetTexImage(GL_TEXTURE_2D, 0, r.read.format, r.read.type, g.bytes);
        EXPECT_EQ(glGetError(), r.read.error);
        break;
      }
    }
    expectRead(g, r.read);
    glDeleteTextures(1, &texture);
  }
}

}  // namespace
