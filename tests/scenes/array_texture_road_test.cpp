// Textures on the installed machine's chip, in literal texels read back
// through opengl32: the levels GL_GENERATE_MIPMAP makes there and the
// levels the chip's copies read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "gl_state_support.h"

namespace {

class ArrayTextureRoadTest : public GlStateTest {};

// GL_GENERATE_MIPMAP on an 8 x 8 image of four 4 x 4 quadrants of one
// colour each: every level down to 2 x 2 keeps the quadrants (each texel of
// a level is the reduction of texels of one colour), read back with
// glGetTexImage level by level.
TEST_F(ArrayTextureRoadTest, GeneratedLevelsKeepTheQuadrants) {
  const uint32_t q[4] = {0xFF7890C8u, 0xFF14A050u, 0xFFDC2878u, 0xFF3000A0u};  // little-endian RGBA
  std::vector<uint32_t> base(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) base[8 * y + x] = q[2 * (y / 4) + x / 4];
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
  for (int level = 1; level <= 2; ++level) {
    const int size = 8 >> level;
    std::vector<uint32_t> read(static_cast<size_t>(size * size), 0xEEEEEEEEu), expected(read.size());
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) expected[static_cast<size_t>(size * y + x)] = q[2 * (2 * y / size) + 2 * x / size];
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, expected) << "level " << level;
  }
  // The 1 x 1 level: the mean of the four (each channel's sum a multiple of
  // four), as the chip's box reduction makes it.
  uint32_t last = 0xEEEEEEEEu;
  glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, &last);
  EXPECT_EQ(last, 0xFF66568Cu);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &texture);
}

// Levels given one by one, each of its own value, read back with
// glGetTexImage after a draw has put the texture on the chip: each level
// gives back its own texels (the chip's copy of a level below the first is
// read from that level).
TEST_F(ArrayTextureRoadTest, EachLevelReadsBackItsOwnTexels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const uint32_t values[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  for (int level = 0; level <= 3; ++level) {
    const int size = 8 >> level;
    const std::vector<uint32_t> image(static_cast<size_t>(size * size), values[level]);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(0, 1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glFinish();
  for (int level = 0; level <= 3; ++level) {
    const int size = 8 >> level;
    std::vector<uint32_t> read(static_cast<size_t>(size * size), 0xEEEEEEEEu);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, std::vector<uint32_t>(read.size(), values[level])) << "level " << level;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &texture);
}

}  // namespace
