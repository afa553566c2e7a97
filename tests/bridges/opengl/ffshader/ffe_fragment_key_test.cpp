// The fragment key: its words for literal GL texture-environment, colour-sum,
// fog and clamp state, built the way the back end's validation builds them.
#include "ffshader/ffe_fragment_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "ffe_fragment_test_context.h"

namespace zticd {
namespace {

// Full validation of one unit: handler, environment, unit key.
void validateUnit(FfeTestContext& t, uint32_t unit) {
  // The effective texture decides whether the unit gets a handler and environment words; without
  // one, as in the colour-sum and fog cases, only the unit key below is built and both words are
  // expected to be zero.
  TextureObject* texture = t.gc->textureBindings[unit].effectiveTexture;
  if (texture) {
    const uint32_t format = texture->levels[0][0].baseFormat;
    // These are the two depth formats. The setter can leave the handler as it was for them,
    // depending on the depth mode, so the reset comes first and an earlier choice does not carry
    // over.
    if (format == 0x1902 || format == 0x84F9) ffeResetTextureFormatHandler(texture);
    ffeSetTextureFormatHandler(texture);
    // Runs after the handler is chosen, because the classic modes are encoded by the handler that
    // matches the texture's format.
    ffeUpdateTexEnvKey(unit, t.hw, t.gc, texture, 1u << 13);
    ffeUpdateDepthCompareKey(unit, t.hw, texture);
  }
  // Also runs for a unit without a texture, which is what clears its target field and both of its
  // words.
  ffeUpdateTextureUnitKey(unit, t.hw, t.gc);
}

struct KeyCase {
  const char* name;
  std::function<void(FfeTestContext&)> state;
  // Three bits per unit from bit 0 hold the texture target: 1 for 1D, 2 for 2D, 3 for 3D, 4 for
  // cube map, 5 for rectangle. Bit 24 is the colour sum, bits 25-26 the fog mode and bit 27 the
  // clamp.
  uint32_t control;
  // Unit 0's colour word: RGB scale in bits 0-2, alpha scale in 3-5, operation in 6-10, then three
  // 7-bit arguments from bits 11, 18 and 25. An argument is a 5-bit source under a 2-bit operand.
  // 0x41109 reads as scales 1 and 1, operation 4 (modulate), argument 0 source 2 (texture),
  // argument 1 source 1 (previous).
  uint32_t color0;
  // Unit 0's alpha word: operation in bits 0-4, three 7-bit arguments from bits 5, 12 and 19,
  // depth compare in bit 26. 0x1044 is modulate of texture and previous; 0x22 is operation 2
  // (replace) with the previous alpha, so the texture leaves alpha alone.
  uint32_t alpha0;
};

const std::vector<KeyCase>& keyCases() {
  // Built once, on the first call. The lambdas capture nothing and change only the context they
  // are given, so the order of the cases does not matter.
  static const std::vector<KeyCase> cases = {
      {"nothing enabled", [](FfeTestContext&) {}, 0x0, 0x0, 0x0},
      {"modulate on a 2D RGBA texture", [](FfeTestContext& t) { t.bind(0, 2, 0x1908); }, 0x2, 0x41109, 0x1044},
      {"replace on a 1D luminance-alpha texture",
       [](FfeTestContext& t) {
         t.bind(0, 1, 0x190A);
         t.gc->textureUnits[0].envMode = 0x1E01;
       },
       0x1, 0x1089, 0x42},
      {"decal on an RGB texture is replace",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1907);
         // An RGB texture has no alpha to blend with, so decal gives the colour word of replace,
         // 0x1089, and keeps the previous alpha.
         t.gc->textureUnits[0].envMode = 0x2101;
       },
       0x2, 0x1089, 0x22},
      {"decal on an RGBA rectangle texture",
       [](FfeTestContext& t) {
         t.bind(0, 5, 0x1908);
         // With a texture alpha, decal gets an operation of its own, 13 in bits 6-10 of 0x41349,
         // while the alpha word still passes the previous alpha through.
         t.gc->textureUnits[0].envMode = 0x2101;
       },
       0x5, 0x41349, 0x22},
      {"blend on an intensity cube map",
       [](FfeTestContext& t) {
         t.bind(0, 4, 0x8049);
         // Blend is operation 0x1A, interpolate, over constant, previous and texture (sources 6, 1
         // and 2). Intensity also stands for alpha, so the alpha word carries the same three
         // arguments: 0x1010DA.
         t.gc->textureUnits[0].envMode = 0x0BE2;
       },
       0x4, 0x4043689, 0x1010DA},
      {"add on an alpha 3D texture",
       [](FfeTestContext& t) {
         t.bind(0, 3, 0x1906);
         // An alpha texture has no colour to add, so the colour word is a replace with the
         // previous colour. The alphas are multiplied even in add mode, here with previous as
         // argument 0 and texture as argument 1.
         t.gc->textureUnits[0].envMode = 0x0104;
       },
       0x3, 0x889, 0x2024},
      {"add on a luminance texture",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1909);
         t.gc->textureUnits[0].envMode = 0x0104;
       },
       0x2, 0x411C9, 0x22},
      {"blend on an RGB texture",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1907);
         t.gc->textureUnits[0].envMode = 0x0BE2;
       },
       0x2, 0x4043689, 0x22},
      {"a depth texture reads as luminance by default",
       [](FfeTestContext& t) {
         TextureObject* o = t.bind(0, 2, 0x1902);
         // The depth mode picks the handler, so the words match those of a luminance texture under
         // modulate.
         o->params.depthTextureMode = 0x1909;
       },
       0x2, 0x41109, 0x22},
      {"a depth texture in alpha mode with compare",
       [](FfeTestContext& t) {
         TextureObject* o = t.bind(0, 2, 0x1902);
         o->params.depthTextureMode = 0x1906;
         // Compare adds bit 26 to the alpha word: 0x4000000 | 0x2024. The other bits are those of
         // an ordinary alpha texture.
         o->params.compareMode = 0x884E;  // GL_COMPARE_R_TO_TEXTURE
       },
       0x2, 0x889, 0x4002024},
      {"combine dot3 RGBA with every operand kind and the scales",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         TextureUnitState& u = t.gc->textureUnits[0];
         // sources: 0 RGB texture, 0 alpha previous, 1 RGB primary, 1 alpha
         // texture3, 2 RGB constant, 2 alpha one.
         combine(u, 0x86AF, 0x2100, {0x1702, 0x8578, 0x8577, 0x84C3, 0x8576, 1},
                 {0x300, 0x303, 0x303, 0x300, 0x302, 0x302});
         // Both scales go into the colour word, none into the alpha word: the low six bits of
         // 0x8D801754 are 010 100, alpha scale 2 above RGB scale 4.
         u.rgbScale = 4.0f;
         u.alphaScale = 2.0f;
       },
       0x2, 0x8D801754, 0x80A424},
      {"combine interpolate, zero and complement colour; dot3 gives no alpha operation",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // Sources and operands alternate RGB and alpha for arguments 0, 1 and 2. Source 0 (zero)
         // is encoded as 15 and texture N as 7 + N, so texture 7 is 14; the complement operand
         // makes that 0x2E in the alpha word.
         combine(t.gc->textureUnits[0], 0x8575, 0x86AE, {0, 0x84C7, 0x1702, 0x8577, 0x8578, 0}, 
                 {0x301, 0x303, 0x300, 0x301, 0x300, 0x303});
       },
       0x2, 0x2097E89, 0x17805C0},
      {"combine with an unknown mode gives no operation; the ATI modes",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // The unknown RGB mode leaves operation 0, but the arguments are still written: each of
         // the three in 0x2040809 is source 1, previous.
         combine(t.gc->textureUnits[0], 0x1234, 0x8746, {0x8578, 0x8578, 0x8578, 0x8578, 0x8578, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
       },
       0x2, 0x2040809, 0x8103C},
      {"combine dot3 RGBA EXT and dot3 RGB EXT",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // Dot3 RGB is no alpha mode, so the alpha operation is 0, while the RGB side gets 31 for
         // the RGBA form. The next case gets 30 for the RGB form.
         combine(t.gc->textureUnits[0], 0x8741, 0x8740, {0x1702, 0x1702, 0x8578, 0x8578, 0x8578, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
       },
       0x2, 0x20417C9, 0x81040},
      {"combine dot3 RGB EXT",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         combine(t.gc->textureUnits[0], 0x8740, 0x8575, {0x1702, 0x1702, 0x8578, 0x8578, 0x8578, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
       },
       0x2, 0x2041789, 0x8105A},
      {"colour sum", [](FfeTestContext& t) { t.gc->enables.colorSum = 1; }, 0x01000000, 0, 0},
      {"separate specular with lighting",
       [](FfeTestContext& t) {
         t.gc->enables.lighting = 1;
         // Separate specular sets the same control bit as an enabled colour sum, but it needs
         // lighting on and no ARB vertex program, as the next two cases show.
         t.gc->lighting.colorControl = 0x81FA;
       },
       0x01000000, 0, 0},
      {"separate specular without lighting",
       [](FfeTestContext& t) { t.gc->lighting.colorControl = 0x81FA; }, 0x0, 0, 0},
      {"separate specular under an ARB vertex program",
       [](FfeTestContext& t) {
         t.gc->enables.lighting = 1;
         t.gc->enables.vertexProgram = 1;
         t.gc->lighting.colorControl = 0x81FA;
       },
       0x0, 0, 0},
      {"single colour with lighting",
       [](FfeTestContext& t) {
         t.gc->enables.lighting = 1;
         t.gc->lighting.colorControl = 0x81F9;
       },
       0x0, 0, 0},
      {"linear fog",
       [](FfeTestContext& t) {
         t.gc->enables.fog = 1;
         // The fog field counts linear as 1, exp as 2 and exp2 as 3, starting at bit 25; the mode
         // has no effect while fog is off.
         t.gc->fogMode = 0x2601;
       },
       0x02000000, 0, 0},
      {"exp fog",
       [](FfeTestContext& t) {
         t.gc->enables.fog = 1;
         t.gc->fogMode = 0x0800;
       },
       0x04000000, 0, 0},
      {"exp2 fog with colour sum and clamp",
       [](FfeTestContext& t) {
         t.gc->enables.fog = 1;
         t.gc->fogMode = 0x0801;
         t.gc->enables.colorSum = 1;
         // All the global fields together: exp2 fog 0x06000000, colour sum 0x01000000 and clamp
         // 0x08000000 add up to 0x0F000000.
         t.gc->fragment.fragmentClamp = 1;  // GL_TRUE
       },
       0x0F000000, 0, 0},
      {"fog mode set but fog off", [](FfeTestContext& t) { t.gc->fogMode = 0x0801; }, 0x0, 0, 0},
      {"clamp fixed-only on a fixed-point visual",
       [](FfeTestContext& t) { t.gc->fragment.fragmentClamp = 0x891D; }, 0x08000000, 0, 0},
      {"clamp off", [](FfeTestContext& t) { t.gc->fragment.fragmentClamp = 0; }, 0x0, 0, 0},
  };
  return cases;
}

TEST(FfeFragmentKey, LiteralStateGivesTheLiteralKeyWords) {
  for (const KeyCase& c : keyCases()) {
    SCOPED_TRACE(c.name);
    // A fresh context for each case, so no field of the key is left over from the case before.
    FfeTestContext t;
    c.state(t);
    for (uint32_t u = 0; u < 8; ++u) validateUnit(t, u);
    ffeUpdateSpecularKey(t.hw, t.gc);
    ffeUpdateFogKey(t.hw, t.gc);
    ffeUpdateClampKey(t.hw, t.gc);
    const FfeFragmentKey& k = t.hw->ffeFragment.key;
    EXPECT_EQ(k.control, c.control);
    EXPECT_EQ(k.units[0][0], c.color0);
    EXPECT_EQ(k.units[0][1], c.alpha0);
    // Units 1 to 7 are validated too and must stay zero, which catches a builder that writes to
    // the wrong unit.
    for (uint32_t u = 1; u < 8; ++u) EXPECT_EQ(k.units[u][0] | k.units[u][1], 0u) << "unit " << u;
    EXPECT_EQ(k.coordinates | k.reserved[0] | k.reserved[1], 0u);
    EXPECT_EQ(t.hw->ffeFragment.keyChanged, 1u);
  }
}

// Every builder raises the key-changed flag.
TEST(FfeFragmentKey, EveryBuilderSetsTheKeyChangedFlag) {
  FfeTestContext t;
  TextureObject* texture = t.bind(0, 2, 0x1908);
  // Some of these calls have little or nothing to write, such as unit 1 without a texture or an
  // environment update with an empty change mask. The flag is expected even so: it means a builder
  // ran, not that the key differs.
  const std::function<void()> builders[] = {
      [&] { ffeUpdateTextureUnitKey(0, t.hw, t.gc); },
      [&] { ffeUpdateTextureUnitKey(1, t.hw, t.gc); },
      [&] { ffeUpdateTexEnvKey(0, t.hw, t.gc, texture, 0); },
      [&] { ffeUpdateDepthCompareKey(0, t.hw, texture); },
      [&] { ffeUpdateSpecularKey(t.hw, t.gc); },
      [&] { ffeUpdateFogKey(t.hw, t.gc); },
      [&] { ffeUpdateClampKey(t.hw, t.gc); },
  };
  for (const auto& build : builders) {
    // Cleared before each builder, otherwise the flag raised by the previous one would hide a
    // builder that does not set it.
    t.hw->ffeFragment.keyChanged = 0;
    build();
    EXPECT_EQ(t.hw->ffeFragment.keyChanged, 1u);
  }
}

// Units keep their own fields: unit 6 on a 2D RGB texture, unit 3 off.
TEST(FfeFragmentKey, EachUnitHasItsOwnTargetFieldAndWords) {
  FfeTestContext t;
  t.bind(6, 2, 0x1907);
  t.bind(7, 5, 0x1908);
  t.gc->textureUnits[7].envMode = 0x1E01;
  for (uint32_t u = 0; u < 8; ++u) validateUnit(t, u);
  const FfeFragmentKey& k = t.hw->ffeFragment.key;
  // Unit 6 has target 2 at bit 18 (0x80000) and unit 7 target 5 at bit 21 (0xA00000).
  EXPECT_EQ(k.control, 0x00A80000u);
  ffeUpdateTextureUnitKey(6, t.hw, t.gc);  // leaves unit 7's field alone
  EXPECT_EQ(k.control, 0x00A80000u);
  EXPECT_EQ(k.units[6][0], 0x41109u);
  EXPECT_EQ(k.units[6][1], 0x22u);
  EXPECT_EQ(k.units[7][0], 0x1089u);
  EXPECT_EQ(k.units[7][1], 0x42u);
  for (uint32_t u = 0; u < 6; ++u) EXPECT_EQ(k.units[u][0] | k.units[u][1], 0u);
}

// Switching off clears both words; switching on again rewrites them in full.
// Combine then modulate keeps the stale argument 2 of the colour word.
TEST(FfeFragmentKey, OffClearsTheWordsAndModulateAfterCombineKeepsArgumentTwo) {
  FfeTestContext t;
  t.bind(0, 2, 0x1908);
  combine(t.gc->textureUnits[0], 0x8575, 0x8575, {0x1702, 0x1702, 0x8578, 0x8578, 0x8576, 0x8576},
          {0x300, 0x302, 0x300, 0x302, 0x302, 0x302});
  validateUnit(t, 0);
  FfeFragmentKey& k = t.hw->ffeFragment.key;
  // Argument 2 is the constant with its alpha operand, 0x46 in the top seven bits, which gives the
  // leading 0x8C.
  EXPECT_EQ(k.units[0][0], 0x8C041689u);
  EXPECT_EQ(k.units[0][1], 0x30105Au);
  t.gc->textureUnits[0].envMode = 0x2100;
  ffeUpdateTexEnvKey(0, t.hw, t.gc, &t.textures[0].object, (1u << 13) | (1u << 2));
  // Modulate uses two arguments and rewrites only those and the operation, so the unused 0x46
  // stays in the word. Two keys can therefore differ in bits that their operation does not read.
  EXPECT_EQ(k.units[0][0], 0x8C041109u);
  EXPECT_EQ(k.units[0][1], 0x301044u);

  // Target and texture are cleared together, the state of a unit with nothing bound to it.
  t.gc->textureUnits[0].effectiveTarget = 0;
  t.gc->textureBindings[0].effectiveTexture = nullptr;
  ffeUpdateTextureUnitKey(0, t.hw, t.gc);
  EXPECT_EQ(k.control, 0u);
  EXPECT_EQ(k.units[0][0] | k.units[0][1], 0u);
  t.bind(0, 2, 0x1908);
  ffeUpdateTextureUnitKey(0, t.hw, t.gc);
  EXPECT_EQ(k.control, 0x2u);
  // No trace of the old argument 2: the words were zeroed while the unit was off, so this is the
  // same value a new context gives.
  EXPECT_EQ(k.units[0][0], 0x41109u);
  EXPECT_EQ(k.units[0][1], 0x1044u);
}

// Incremental rewrites touch only their field: a source keeps the operand
// bits, an operand keeps the source, a scale rounds to the nearest integer.
TEST(FfeFragmentKey, ChangeBitsRewriteOnlyTheirField) {
  FfeTestContext t;
  t.bind(0, 2, 0x1908);
  TextureUnitState& u = t.gc->textureUnits[0];
  // Argument 0 is the texture with the one-minus-alpha operand in both words. In colour that is
  // operand 3 over source 2, 0x62 at bit 11; in alpha only the complement is kept, 0x22 at bit 5.
  combine(u, 0x2100, 0x2100, {0x1702, 0x1702, 0x8578, 0x8578, 0x8577, 0x8577},
          {0x303, 0x303, 0x300, 0x300, 0x300, 0x300});
  validateUnit(t, 0);
  FfeFragmentKey& k = t.hw->ffeFragment.key;
  ASSERT_EQ(k.units[0][0], 0x71109u);
  ASSERT_EQ(k.units[0][1], 0x1444u);
  struct Step {
    std::function<void()> change;
    uint32_t mask;
    uint32_t color;
    uint32_t alpha;
  };
  // The steps build on each other: each expected pair contains the changes of the steps before it,
  // so their order matters. The mask names the one field to rewrite, and the last step shows that
  // changed state without its bit does not reach the key.
  const Step steps[] = {
      {[&] { u.sources[0] = 0x8576; }, 1u << 17, 0x73109, 0x1444},              // colour source 0: constant
      {[&] { u.operands[0] = 0x302; }, 1u << 23, 0x63109, 0x1444},              // colour operand 0: alpha only
      {[&] { u.sources[3] = 0x84C1; }, 1u << 21, 0x63109, 0x8444},              // alpha source 1: texture1
      {[&] { u.operands[1] = 0x302; }, 1u << 26, 0x63109, 0x8044},              // alpha operand 0: no complement
      {[&] { u.combineRgb = 0x8574; }, 1u << 16, 0x63209, 0x8044},              // colour operation: add signed
      {[&] { u.combineAlpha = 0x84E7; }, 1u << 15, 0x63209, 0x804A},            // alpha operation: subtract
      {[&] { u.rgbScale = 2.0f; }, 1u << 29, 0x6320A, 0x804A},                  // RGB scale
      {[&] { u.alphaScale = 3.6f; }, 1u << 30, 0x63222, 0x804A},                // alpha scale rounds to 4
      {[&] { u.sources[4] = 0x84C0; }, 0, 0x63222, 0x804A},                     // no bit: nothing written
  };
  for (const Step& s : steps) {
    s.change();
    t.hw->ffeFragment.keyChanged = 0;
    ffeUpdateTexEnvKey(0, t.hw, t.gc, &t.textures[0].object, s.mask);
    EXPECT_EQ(k.units[0][0], s.color) << std::hex << s.mask;
    EXPECT_EQ(k.units[0][1], s.alpha) << std::hex << s.mask;
    // Raised even by the step whose mask is 0 and which writes nothing.
    EXPECT_EQ(t.hw->ffeFragment.keyChanged, 1u);
  }
  // Outside GL_COMBINE only a full rewrite writes.
  u.envMode = 0x2100;
  // The RGB operation bit is set, but the mode is now modulate, so the word keeps the add-signed
  // operation and the scales from the steps above.
  ffeUpdateTexEnvKey(0, t.hw, t.gc, &t.textures[0].object, 1u << 16);
  EXPECT_EQ(k.units[0][0], 0x63222u);
}

// The handler by base format, and the depth mode that leaves it unchanged.
TEST(FfeFragmentKey, TheHandlerFollowsTheBaseFormat) {
  const struct {
    uint32_t format;
    uint32_t depthMode;
    FfeTexEnvHandler handler;
  } rows[] = {
      {0x1907, 0, ffeTexEnvHandlerRgb},          {0x1903, 0, ffeTexEnvHandlerRgb},
      {0x8227, 0, ffeTexEnvHandlerRgb},          {0x1908, 0, ffeTexEnvHandlerRgba},
      {0x1906, 0, ffeTexEnvHandlerAlpha},        {0x190A, 0, ffeTexEnvHandlerLuminanceAlpha},
      {0x8049, 0, ffeTexEnvHandlerIntensity},    {0x1909, 0, ffeTexEnvHandlerLuminance},
      {0x8C40, 0, ffeTexEnvHandlerLuminance},    {0x1902, 0x1909, ffeTexEnvHandlerLuminance},
      {0x1902, 0x8049, ffeTexEnvHandlerIntensity}, {0x84F9, 0x1903, ffeTexEnvHandlerRgb},
      {0x84F9, 0x1906, ffeTexEnvHandlerAlpha},   {0x1902, 0x1908, ffeTexEnvHandlerRgba},
  };
  for (const auto& r : rows) {
    FfeTestTexture t;
    t.level.baseFormat = r.format;
    t.object.params.depthTextureMode = r.depthMode;
    // Preset so that the last row, whose depth mode 0x1908 selects nothing, can expect it to be
    // kept.
    t.hw.texEnvHandler = ffeTexEnvHandlerRgba;  // a handler chosen before
    ffeSetTextureFormatHandler(&t.object);
    EXPECT_EQ(t.hw.texEnvHandler, r.handler) << std::hex << r.format << " " << r.depthMode;
  }
}

// Every handler entry: colour and alpha words written over a key whose
// argument fields all hold 0x7F (so kept fields show).
TEST(FfeFragmentKey, HandlerTableEntries) {
  // The order here is the first index of the expected table, and the order of the modes below is
  // the second.
  const FfeTexEnvHandler handlers[] = {ffeTexEnvHandlerRgb,       ffeTexEnvHandlerRgba,
                                       ffeTexEnvHandlerAlpha,     ffeTexEnvHandlerLuminance,
                                       ffeTexEnvHandlerLuminanceAlpha, ffeTexEnvHandlerIntensity};
  const uint32_t modes[] = {0x1E01, 0x2100, 0x2101, 0x0BE2, 0x0104};
  // [handler][mode] = {colour, alpha}
  const uint32_t expected[6][5][2] = {
      {{0xFFFC10BF, 0x07FFF022}, {0xFE04113F, 0x07FFF022}, {0xFFFC10BF, 0x07FFF022}, {0x040436BF, 0x07FFF022}, {0xFE0411FF, 0x07FFF022}},
      {{0xFFFC10BF, 0x07FFF042}, {0xFE04113F, 0x07F81044}, {0xFE04137F, 0x07FFF022}, {0x040436BF, 0x07F81044}, {0xFE0411FF, 0x07F81044}},
      {{0xFFFC08BF, 0x07FFF042}, {0xFFFC08BF, 0x07F82024}, {0xFFFC08BF, 0x07FFF022}, {0xFFFC08BF, 0x07F82024}, {0xFFFC08BF, 0x07F82024}},
      {{0xFFFC10BF, 0x07FFF022}, {0xFE04113F, 0x07FFF022}, {0xFFFC08BF, 0x07FFF022}, {0x040436BF, 0x07FFF022}, {0xFE0411FF, 0x07FFF022}},
      {{0xFFFC10BF, 0x07FFF042}, {0xFE04113F, 0x07F81044}, {0xFFFC08BF, 0x07FFF022}, {0x040436BF, 0x07F81044}, {0xFE0411FF, 0x07F81044}},
      {{0xFFFC10BF, 0x07FFF042}, {0xFE04113F, 0x07F81044}, {0xFFFC08BF, 0x07FFF022}, {0x040436BF, 0x041010DA}, {0xFE0411FF, 0x07F81047}},
  };
  for (int h = 0; h < 6; ++h) {
    for (int m = 0; m < 5; ++m) {
      FfeFragmentKey key = {};
      // Each field a handler leaves alone stays all ones. Replace through the RGB handler gives
      // 0xFFFC10BF: operation 2 and argument 0 = 2 are new, while arguments 1 and 2 and both
      // scales keep their bits.
      key.units[2][0] = 0xFFFFF83F;  // arguments 0x7F, operation 0, scales 7
      // Bit 26 must survive every handler, since depth compare has its own builder; even the
      // intensity blend, which writes all three arguments, leaves it set in 0x041010DA.
      key.units[2][1] = 0x07FFFFE0;  // arguments 0x7F, depth compare set
      handlers[h](&key, modes[m], 2);
      EXPECT_EQ(key.units[2][0], expected[h][m][0]) << h << " " << m;
      EXPECT_EQ(key.units[2][1], expected[h][m][1]) << h << " " << m;
    }
    FfeFragmentKey key = {};
    key.units[2][0] = 0x1234;
    // 0x8570 is GL_COMBINE, whose words come from the unit's own sources and operands and not from
    // a format handler.
    handlers[h](&key, 0x8570, 2);  // not a classic mode: nothing written
    EXPECT_EQ(key.units[2][0], 0x1234u);
  }
}

}  // namespace
}  // namespace zticd
