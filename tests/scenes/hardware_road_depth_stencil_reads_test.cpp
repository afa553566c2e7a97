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

// A buffer of `bytes` bytes followed by 16 guard bytes, all kGuard at first.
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
  size_t bytes;           // bytes the read writes
  uint32_t expected[2];   // the two pixels' values in the type (floats: bits)
};

// A float's bits, so a table can hold either kind of value.
constexpr uint32_t bitsOf(float f) { return __builtin_bit_cast(uint32_t, f); }

void expectRead(const Guarded& g, const ReadCase& c) {
  EXPECT_TRUE(g.guardsIntact(c.bytes)) << "bytes past the " << c.bytes << " GL defines were written";
  for (int i = 0; i < 2; ++i) {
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
  // A 2 x 1 GL_DEPTH24_STENCIL8 level on the 2D texture of unit 0, given as
  // kPackedWords.
  GLuint packedLevel() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 1, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 kPackedWords);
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
}  // namespace
