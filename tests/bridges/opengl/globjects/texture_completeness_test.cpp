// The completeness rule and the effective maximum level, over level records
// filled as the image paths fill them, and the cache in the object's flags.
#include <vector>

#include "texture_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Judges textures whose level records are written directly, without uploading any image. A table
// row supplies the levels, filters and level range; build() puts them into texture 1, and the test
// then reads the effective maximum level, the answer of gcIsTextureComplete and two bits of the
// object's flags. Bit 0x100 says that an answer is cached and 0x200 that the answer was complete.
// A test that changes a record or parameter behind the GL calls must clear those bits or recompute
// the level itself, or it may read a stale result.
struct Level {
  int face;
  int level;
  int32_t w, h, d;
  uint32_t format;
  int32_t border;
};

// The expected effectiveMaxLevel is given for incomplete textures too, since it follows from the
// base size, the filter and the maximum level and not from which levels exist.
struct Case {
  const char* what;
  GLenum target;
  std::vector<Level> levels;
  GLenum minFilter;
  GLenum magFilter;
  int32_t baseLevel;
  int32_t maxLevel;
  bool complete;
  int32_t effectiveMaxLevel;
};

constexpr uint32_t kRgba8 = 0x8058;
constexpr uint32_t kRgba8ui = 0x8D7C;  // an integer format
constexpr uint32_t kRgb8 = 0x8051;

// Face f sits at index f, which the tests rely on when they spoil one face. Level 1 records
// appended in the same order land at 6 + f, so index 7 is face 1, level 1.
std::vector<Level> cube(int32_t size, uint32_t format = kRgba8) {
  std::vector<Level> out;
  for (int f = 0; f < 6; ++f) out.push_back({f, 0, size, size, 1, format, 0});
  return out;
}

class CompletenessTest : public TextureTest {
 protected:
  // Texture 1 must not exist yet with another target, or the bind fails. The caller reads
  // effectiveMaxLevel straight after this returns, so the value has to be current by then without
  // a completeness query.
  TextureObject* build(const Case& c) {
    glBindTexture(c.target, 1);
    TextureObject* t = object(1);
    for (const Level& l : c.levels) setLevel(t, l.face, l.level, l.w, l.h, l.d, l.format, l.border);
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(c.minFilter));
    glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(c.magFilter));
    glTexParameteri(c.target, GL_TEXTURE_BASE_LEVEL, c.baseLevel);
    glTexParameteri(c.target, GL_TEXTURE_MAX_LEVEL, c.maxLevel);
    // Out-of-reach ranges such as base level 13, or a maximum level below the base, are accepted
    // as parameters; they only make the texture incomplete.
    EXPECT_EQ(takeError(), 0u);
    return t;
  }
};

TEST_F(CompletenessTest, TheRuleCase) {
  // Each side halves and stops at 1, so 8x4 goes to 4x2, 2x1 and 1x1, and the last level is
  // log2(8) = 3.
  const std::vector<Level> chain = {
      {0, 0, 8, 4, 1, kRgba8, 0}, {0, 1, 4, 2, 1, kRgba8, 0}, {0, 2, 2, 1, 1, kRgba8, 0}, {0, 3, 1, 1, 1, kRgba8, 0}};
  std::vector<Level> badChain = chain;
  // Level 2 becomes 2x2 where 2x1 is due. The maximum-level row reuses this chain: with a limit of
  // 1 the bad level is outside the range and the texture is complete.
  badChain[2].h = 2;
  std::vector<Level> formatChain = chain;
  formatChain[3].format = kRgb8;
  std::vector<Level> borderChain = chain;
  borderChain[1].border = 1;
  std::vector<Level> cubeOdd = cube(4);
  // Face 3 stays square, so only a comparison with the other faces can reject it.
  cubeOdd[3].w = 8;
  cubeOdd[3].h = 8;
  std::vector<Level> cubeFormat = cube(4);
  cubeFormat[5].format = kRgb8;
  std::vector<Level> cubeChain = cube(2);
  for (int f = 0; f < 6; ++f) cubeChain.push_back({f, 1, 1, 1, 1, kRgba8, 0});
  std::vector<Level> cubeChainBad = cubeChain;
  cubeChainBad.back().format = kRgb8;  // face 5, level 1
  std::vector<Level> cubeChainFace1 = cubeChain;
  cubeChainFace1[7].w = 2;  // face 1, level 1
  // A chain from 8192 texels needs a 14th level; the records end at 13.
  std::vector<Level> longChain, fullChain, longCube;
  // Thirteen records, levels 0 to 12: 8192 >> 12 is 2, so that chain still lacks its 1-texel
  // level, while 4096 >> 12 is 1 and ends exactly on the last record.
  for (int l = 0; l < 13; ++l) {
    longChain.push_back({0, l, 8192 >> l, 1, 1, kRgba8, 0});
    fullChain.push_back({0, l, 4096 >> l, 1, 1, kRgba8, 0});
    for (int f = 0; f < 6; ++f) longCube.push_back({f, l, 8192 >> l, 8192 >> l, 1, kRgba8, 0});
  }
  // With a mipmap filter the expected level is the base level plus log2 of its largest side, cut
  // by the maximum level: base 1 of the chain is 4x2, so 1 + 2 = 3. Without one it is the base
  // level itself, which is why a lone level 0 is complete with GL_LINEAR and incomplete, still
  // expecting 3, when mipmapped. Integer formats need nearest filtering in both directions.
  const Case cases[] = {
      {"2D mipmap chain to 1x1", GL_TEXTURE_2D, chain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, true, 3},
      {"2D chain with a wrong size", GL_TEXTURE_2D, badChain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, false, 3},
      {"2D chain with another format", GL_TEXTURE_2D, formatChain, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 0, 1000, false, 3},
      {"2D chain with another border", GL_TEXTURE_2D, borderChain, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 0, 1000, false, 3},
      {"chain cut by the max level", GL_TEXTURE_2D, badChain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1, true, 1},
      {"base level only, linear", GL_TEXTURE_2D, {chain[0]}, GL_LINEAR, GL_LINEAR, 0, 1000, true, 0},
      {"base level only, mipmapped", GL_TEXTURE_2D, {chain[0]}, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, false, 3},
      {"no base image", GL_TEXTURE_2D, {}, GL_LINEAR, GL_LINEAR, 0, 1000, false, 0},
      {"base level 1 of the chain", GL_TEXTURE_2D, chain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1, 1000, true, 3},
      {"max level below base level", GL_TEXTURE_2D, chain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 2, 1, false, 1},
      {"cube map, one level", GL_TEXTURE_CUBE_MAP, cube(4), GL_LINEAR, GL_LINEAR, 0, 1000, true, 0},
      {"cube map with a larger face", GL_TEXTURE_CUBE_MAP, cubeOdd, GL_LINEAR, GL_LINEAR, 0, 1000, false, 0},
      {"cube map with another face format", GL_TEXTURE_CUBE_MAP, cubeFormat, GL_NEAREST, GL_LINEAR, 0, 1000, false, 0},
      {"cube map base not square", GL_TEXTURE_CUBE_MAP, {{0, 0, 4, 2, 1, kRgba8, 0}}, GL_LINEAR, GL_LINEAR, 0, 1000,
       false, 0},
      {"cube map mipmapped", GL_TEXTURE_CUBE_MAP, cubeChain, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, true, 1},
      {"cube map face 5 chain", GL_TEXTURE_CUBE_MAP, cubeChainBad, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, false, 1},
      {"cube map face 1 chain", GL_TEXTURE_CUBE_MAP, cubeChainFace1, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, false,
       1},
      {"chain past the last record", GL_TEXTURE_2D, longChain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, false, 13},
      {"chain to the last record", GL_TEXTURE_2D, fullChain, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000, true, 12},
      {"cube chain past the last record", GL_TEXTURE_CUBE_MAP, longCube, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0, 1000,
       false, 13},
      {"base level past the records", GL_TEXTURE_2D, chain, GL_LINEAR, GL_LINEAR, 13, 1000, false, 13},
      {"integer format, linear mag", GL_TEXTURE_2D, {{0, 0, 4, 4, 1, kRgba8ui, 0}}, GL_NEAREST, GL_LINEAR, 0, 1000,
       false, 0},
      {"integer format, nearest", GL_TEXTURE_2D, {{0, 0, 4, 4, 1, kRgba8ui, 0}}, GL_NEAREST, GL_NEAREST, 0, 1000, true,
       0},
      {"integer format, linear min", GL_TEXTURE_2D, {{0, 0, 4, 4, 1, kRgba8ui, 0}}, GL_LINEAR, GL_NEAREST, 0, 1000,
       false, 0},
      {"3D chain", GL_TEXTURE_3D,
       {{0, 0, 4, 2, 2, kRgba8, 0}, {0, 1, 2, 1, 1, kRgba8, 0}, {0, 2, 1, 1, 1, kRgba8, 0}},
       GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 0, 1000, true, 2},
      {"3D chain with a wrong depth", GL_TEXTURE_3D,
       {{0, 0, 4, 2, 4, kRgba8, 0}, {0, 1, 2, 1, 1, kRgba8, 0}, {0, 2, 1, 1, 1, kRgba8, 0}},
       GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 0, 1000, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glBindTexture(c.target, 0);
    const GLuint name = 1;
    // Deleting the name drops the previous row's levels and parameters and frees it for a
    // different target. On the first row there is nothing to delete, which GL ignores.
    glDeleteTextures(1, &name);
    TextureObject* t = build(c);
    EXPECT_EQ(t->effectiveMaxLevel, c.effectiveMaxLevel);
    EXPECT_EQ(gcIsTextureComplete(t), c.complete);
    // An incomplete answer is cached as well: 0x100 is set in both cases and 0x200 only for a
    // complete texture.
    EXPECT_EQ(t->flags & 0x300u, c.complete ? 0x300u : 0x100u);
  }
}

TEST_F(CompletenessTest, BufferTexturesNeedOnlyASizedBaseRecordAndArraysTheirLayerCount) {
  glBindTexture(GL_TEXTURE_BUFFER, 1);
  TextureObject* buffer = object(1);
  EXPECT_FALSE(gcIsTextureComplete(buffer));
  setLevel(buffer, 0, 0, 16, 1);
  // The minification filter is still the mipmapped default, which would make a 2D texture of this
  // width need levels down to 1 texel. Buffer textures ignore it, so the effective level below is
  // 0 and not log2(16) = 4.
  EXPECT_TRUE(gcIsTextureComplete(buffer));
  gcUpdateEffectiveMaxLevel(buffer);
  EXPECT_EQ(buffer->effectiveMaxLevel, 0);

  glBindTexture(GL_TEXTURE_2D_ARRAY, 2);
  TextureObject* array = object(2);
  setLevel(array, 0, 0, 2, 2);
  setLevel(array, 0, 1, 1, 1);
  // Layers do not halve from level to level as the depth of a 3D texture does: 2x2 and 1x1 must
  // both have 3.
  array->levels[0][0].layerCount = 3;
  array->levels[0][1].layerCount = 3;
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_TRUE(gcIsTextureComplete(array));
  array->levels[0][1].layerCount = 2;
  // The record was written directly, which leaves the cached answer in place; without clearing
  // both bits the next query would return the old true.
  array->flags &= ~0x300u;
  EXPECT_FALSE(gcIsTextureComplete(array));
}

TEST_F(CompletenessTest, TheAnswerIsCachedUntilAFilterOrLevelChangeClearsIt) {
  glBindTexture(GL_TEXTURE_2D, 1);
  TextureObject* t = object(1);
  // An integer format lets a filter change alone flip the answer, so a stale cache would be
  // visible.
  setLevel(t, 0, 0, 4, 4, 1, kRgba8ui);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  EXPECT_TRUE(gcIsTextureComplete(t));
  // The rows build on each other: GL_LINEAR for the mag filter clears the cache the first time and
  // keeps it the second. The base and maximum level rows set the values the texture already has
  // and clear it all the same.
  const struct {
    GLenum pname;
    GLint value;
    bool clears;
  } cases[] = {
      {GL_TEXTURE_MIN_FILTER, GL_NEAREST, false},  // the same value keeps the cache
      {GL_TEXTURE_WRAP_S, GL_CLAMP, false},
      {GL_TEXTURE_MIN_FILTER, GL_LINEAR, true},
      {GL_TEXTURE_MAG_FILTER, GL_LINEAR, true},
      {GL_TEXTURE_MAG_FILTER, GL_LINEAR, false},
      {GL_TEXTURE_BASE_LEVEL, 0, true},
      {GL_TEXTURE_MAX_LEVEL, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pname);
    // Fills the cache again after a row that cleared it; the assertion makes sure there is
    // something to clear.
    gcIsTextureComplete(t);
    ASSERT_NE(t->flags & 0x100u, 0u);
    glTexParameteri(GL_TEXTURE_2D, c.pname, c.value);
    EXPECT_EQ((t->flags & 0x300u) == 0, c.clears);
  }
  // A linear mag filter makes this integer texture incomplete, and the
  // cleared cache lets the rule see it.
  EXPECT_FALSE(gcIsTextureComplete(t));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_TRUE(gcIsTextureComplete(t));
}

TEST_F(CompletenessTest, TheEffectiveMaxLevelFollowsFilterSizesAndTheMaxLevel) {
  glBindTexture(GL_TEXTURE_3D, 1);
  TextureObject* t = object(1);
  // Only level 2 has a size. Its largest side is the depth, 32, so a full chain ends at 2 + 5 = 7.
  // A maximum of 5 cuts that to 5, and a maximum of 0 gives 0, even below the base level.
  setLevel(t, 0, 2, 2, 8, 32);  // log2: 1, 3, 5
  const struct {
    GLenum minFilter;
    int32_t base;
    int32_t max;
    uint8_t baseOnly;
    int32_t expected;
  } cases[] = {
      {GL_NEAREST_MIPMAP_LINEAR, 2, 1000, 0, 7},
      {GL_NEAREST_MIPMAP_LINEAR, 2, 5, 0, 5},
      {GL_NEAREST_MIPMAP_LINEAR, 2, 0, 0, 0},
      {GL_LINEAR, 2, 1000, 0, 2},
      {GL_NEAREST, 2, 1000, 0, 2},
      {GL_LINEAR_MIPMAP_NEAREST, 2, 1000, 1, 2},
  };
  for (const auto& c : cases) {
    // Set directly and not through glTexParameteri, so nothing recomputes the level until the call
    // below. In the last row baseLevelOnly holds the result at the base level despite a mipmap
    // filter.
    t->params.minFilter = c.minFilter;
    t->params.baseLevel = c.base;
    t->params.maxLevel = c.max;
    t->baseLevelOnly = c.baseOnly;
    gcUpdateEffectiveMaxLevel(t);
    EXPECT_EQ(t->effectiveMaxLevel, c.expected) << c.minFilter << " " << c.max;
  }
}

}  // namespace
}  // namespace zticd_test
