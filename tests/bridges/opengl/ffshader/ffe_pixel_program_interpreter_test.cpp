// Generated pixel programs run by the reference interpreter of the token
// format on literal colours and texels: each gives the GL texture
// environment's result. The road: GL texture-environment state, the
// fragment-key builders, the generator, the constants the cache uploads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "d3d9_token_interpreter.h"
#include "ffe_fragment_test_context.h"
#include "ffshader/ffe_fragment_key.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_pixel_program.h"

namespace zticd {
namespace {

constexpr float kPrimary[4] = {0.5f, 1.0f, 0.25f, 0.8f};
constexpr float kSecondary[4] = {0.25f, 0.125f, 0.5f, 0.0f};
constexpr float kTexels[2][4] = {{0.5f, 0.25f, 1.0f, 0.5f}, {1.0f, 0.5f, 0.5f, 0.25f}};
constexpr float kEnvColor[4] = {0.25f, 0.5f, 0.75f, 0.2f};

// Coordinates are ignored, so the tests set up none. Alpha comes back as stored even for an RGB
// texture, so the program itself must disregard it: "replace RGB" expects the primary's 0.8, not
// the texel's 0.5. Units other than 0 and 1 fail the sample.
bool sampleUnit(void*, uint32_t unit, const float*, uint32_t, float, float out[4]) {
  if (unit > 1) return false;
  std::memcpy(out, kTexels[unit], 16);
  return true;
}

void* heapAlloc(GlContext*, uint32_t bytes) { return std::malloc(bytes); }
void heapFree(GlContext*, void* block) { std::free(block); }

// One row of the table: state changes a fresh context after ffeInitFragmentState and before the
// keys are built; expected is the RGBA left in the colour output.
struct EnvCase {
  const char* name;
  std::function<void(FfeTestContext&)> state;
  float expected[4];
};

// Sources: 0 RGB, 0 alpha, 1 RGB, 1 alpha, 2 RGB, 2 alpha.
const std::vector<EnvCase>& envCases() {
  static const std::vector<EnvCase> cases = {
      {"modulate RGBA", [](FfeTestContext& t) { t.bind(0, 2, 0x1908); }, {0.25f, 0.25f, 0.25f, 0.4f}},
      {"replace RGB",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1907);
         t.gc->textureUnits[0].envMode = 0x1E01;
       },
       {0.5f, 0.25f, 1.0f, 0.8f}},
      {"decal RGBA",
       [](FfeTestContext& t) {
         // Texel alpha 0.5 weighs texel against primary in RGB: green is 1.0 x 0.5 + 0.25 x 0.5 =
         // 0.625. Alpha stays the primary's.
         t.bind(0, 2, 0x1908);
         t.gc->textureUnits[0].envMode = 0x2101;
       },
       {0.5f, 0.625f, 0.625f, 0.8f}},
      {"blend RGBA",
       [](FfeTestContext& t) {
         // The texel weighs the environment colour against the primary per channel: green is 1.0 x
         // 0.75 + 0.5 x 0.25 = 0.875. Alpha is the product 0.8 x 0.5.
         t.bind(0, 2, 0x1908);
         t.gc->textureUnits[0].envMode = 0x0BE2;
       },
       {0.375f, 0.875f, 0.75f, 0.4f}},
      {"add RGBA, clamped",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         t.gc->textureUnits[0].envMode = 0x0104;
         // Green and blue both sum to 1.25, so the expected 1.0 needs the clamp. Alpha is
         // multiplied, not added.
         t.gc->fragment.fragmentClamp = 1;
       },
       {1.0f, 1.0f, 1.0f, 0.4f}},
      {"combine dot3 RGB of texture and constant",
       [](FfeTestContext& t) {
         // 4 x the sum of (a - 0.5)(b - 0.5): red and green contribute 0, blue 0.5 x 0.25, giving
         // 0.5 in all three channels.
         t.bind(0, 2, 0x1908);
         combine(t.gc->textureUnits[0], 0x86AE, 0x1E01, {0x1702, 0x8578, 0x8576, 0x8578, 0x8578, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
       },
       {0.5f, 0.5f, 0.5f, 0.8f}},
      {"combine dot3 RGBA x2",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         combine(t.gc->textureUnits[0], 0x86AF, 0x1E01, {0x1702, 0x8578, 0x8576, 0x8578, 0x8578, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
         // The dot product 0.5 doubles to 1.0 and also fills alpha, overriding the alpha combiner,
         // whose replace would give 0.8. alphaScale stays 1.
         t.gc->textureUnits[0].rgbScale = 2.0f;
       },
       {1.0f, 1.0f, 1.0f, 1.0f}},
      {"combine interpolate by the constant's alpha",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // Operand 0x302 on the third RGB source picks the constant's alpha, 0.2, as the weight of
         // the texel: green is 0.25 x 0.2 + 1.0 x 0.8 = 0.85.
         combine(t.gc->textureUnits[0], 0x8575, 0x2100, {0x1702, 0x1702, 0x8578, 0x8577, 0x8576, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x302, 0x302});
       },
       {0.5f, 0.85f, 0.4f, 0.4f}},
      {"combine add signed of a complement, clamped",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // Operand 0x301 takes 1 - texel: green is 0.75 + 1.0 - 0.5 = 1.25 and blue 0 + 0.25 - 0.5
         // = -0.25, so both ends of the clamp are reached.
         combine(t.gc->textureUnits[0], 0x8574, 0x8574, {0x1702, 0x1702, 0x8577, 0x8577, 0x8578, 0x8578},
                 {0x301, 0x302, 0x300, 0x302, 0x300, 0x302});
         t.gc->fragment.fragmentClamp = 1;
       },
       {0.5f, 1.0f, 0.0f, 0.8f}},
      {"combine modulate subtract of a complement, clamped",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // First source x third - second, the second being 1 - texel: red is 0.5 x 0.5 - 0.5 =
         // -0.25, clamped to 0, and green 1.0 - 0.75 = 0.25.
         combine(t.gc->textureUnits[0], 0x8746, 0x1E01, {0x8577, 0x1702, 0x1702, 0x8578, 0x8577, 0x8578},
                 {0x300, 0x302, 0x301, 0x302, 0x300, 0x302});
         t.gc->fragment.fragmentClamp = 1;
       },
       {0.0f, 0.25f, 0.0625f, 0.5f}},
      {"combine modulate add and subtract",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // RGB is first source x third + second, unclamped: green is 0.25 x 0.5 + 1.0 = 1.125.
         // Alpha subtracts: 0.8 - 0.5 = 0.3.
         combine(t.gc->textureUnits[0], 0x8744, 0x84E7, {0x1702, 0x8577, 0x8577, 0x1702, 0x8576, 0x8578},
                 {0x300, 0x302, 0x300, 0x302, 0x300, 0x302});
       },
       {0.625f, 1.125f, 1.0f, 0.3f}},
      {"modulate then colour sum",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         // The secondary colour is added to RGB after the texture stage: blue is 0.25 + 0.5. Alpha
         // keeps 0.4.
         t.gc->enables.colorSum = 1;
       },
       {0.5f, 0.375f, 0.75f, 0.4f}},
      {"modulate then add an RGB texture on unit 1, clamped",
       [](FfeTestContext& t) {
         t.bind(0, 2, 0x1908);
         t.bind(1, 2, 0x1907);
         // Unit 1 adds to unit 0's result, not to the primary: red is 0.25 + 1.0, clamped. With no
         // alpha in an RGB texture, 0.4 passes through.
         t.gc->textureUnits[1].envMode = 0x0104;
         t.gc->fragment.fragmentClamp = 1;
       },
       {1.0f, 0.75f, 0.75f, 0.4f}},
  };
  return cases;
}

TEST(FfePixelProgramRun, EachProgramGivesTheTextureEnvironmentsResult) {
  for (const EnvCase& c : envCases()) {
    SCOPED_TRACE(c.name);
    FfeTestContext t;
    // The context is zeroed memory, so the allocator must be in place before ffeInitFragmentState
    // asks for its token buffer and pool.
    t.gc->services.alloc = heapAlloc;
    t.gc->services.free = heapFree;
    t.gc->hw.device.hwContext = t.hw;
    for (int i = 0; i < 4; ++i) t.gc->textureUnits[0].envColor[i] = kEnvColor[i];
    ASSERT_TRUE(ffeInitFragmentState(t.gc, t.hw));
    c.state(t);
    for (uint32_t u = 0; u < 8; ++u) {
      TextureObject* texture = t.gc->textureBindings[u].effectiveTexture;
      if (texture) {
        // The format handler is set before the key builder is given the texture. Units without a
        // texture still go through ffeUpdateTextureUnitKey.
        ffeSetTextureFormatHandler(texture);
        ffeUpdateTexEnvKey(u, t.hw, t.gc, texture, 1u << 13);
      }
      ffeUpdateTextureUnitKey(u, t.hw, t.gc);
    }
    ffeUpdateSpecularKey(t.hw, t.gc);
    ffeUpdateFogKey(t.hw, t.gc);
    ffeUpdateClampKey(t.hw, t.gc);
    // Staged after the clamp key, since the key's clamp bit decides whether the colour is clamped
    // on staging. Unit 0's colour lands in c2 at the upload.
    ffeStageEnvColorConstant(&t.hw->ffeFragment, 0, t.gc->textureUnits[0].envColor);
    ffeUploadFragmentConstants(t.hw);

    FfeFragmentState& s = t.hw->ffeFragment;
    s.inputFlags = s.stageEmitted = 0;
    uint32_t* first = nullptr;
    // The generator is called directly, so no shader is compiled or cached. It reports the
    // program's start in first, and the run begins there.
    const uint32_t count = ffeWriteFragmentProgram(&s, s.tokenBuffer, &first);

    auto* m = new zttest::TokenMachine();
    // Register files are indexed by token register type: 1 is the inputs (v0 primary, v1
    // secondary), 2 the constants, 8 the colour output.
    std::memcpy(m->reg[1][0], kPrimary, 16);
    std::memcpy(m->reg[1][1], kSecondary, 16);
    for (uint32_t r = 0; r < 12; ++r) std::memcpy(m->reg[2][r], t.hw->pixelConstantFile[r], 16);
    m->sampler.sample = sampleUnit;
    const bool ran = zttest::tokenRun(first, count, m);
    // EXPECT, not ASSERT: an early return here would skip the delete and ffeFreeFragmentState
    // below.
    EXPECT_TRUE(ran) << m->error;
    // The tolerance is for values such as 0.8 and 0.2, which have no exact float form.
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(m->reg[8][0][ch], c.expected[ch], 1e-6) << "channel " << ch;
    delete m;
    // Must run before t goes out of scope, because its destructor frees both contexts.
    ffeFreeFragmentState(t.gc, t.hw);
  }
}

// glAccum's programs: texture 0 holds the accumulation buffer, texture 1 the
// colour buffer, c11.x the value.
TEST(FfePixelProgramRun, AccumulationProgramsComputeTheAccumOperation) {
  const struct {
    uint32_t mode;
    float expected[4];
  } rows[] = {
      {1, {0.75f, 0.375f, 1.125f, 0.5625f}},  // accum + colour x 0.25
      {2, {0.25f, 0.125f, 0.125f, 0.0625f}},  // colour x 0.25
      {3, {0.125f, 0.0625f, 0.25f, 0.125f}},  // accum x 0.25
      {4, {0.75f, 0.5f, 1.25f, 0.75f}},       // accum + 0.25
      {5, {0.125f, 0.0625f, 0.25f, 0.125f}},  // accum x 0.25, clamped
  };
  for (const auto& r : rows) {
    uint32_t buffer[64] = {};
    // The generator gets its own cursor, so buffer still marks the start of the program for the
    // run.
    uint32_t* cursor = buffer;
    uint32_t size = 0;
    ffeGenerateAccumProgram(r.mode, &cursor, &size);
    auto* m = new zttest::TokenMachine();
    // c11.x is the only constant set.
    m->reg[2][11][0] = 0.25f;
    m->sampler.sample = sampleUnit;
    // size counts bytes, while the interpreter takes a count of dwords.
    EXPECT_TRUE(zttest::tokenRun(buffer, size / 4, m)) << m->error;
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(m->reg[8][0][ch], r.expected[ch], 1e-6) << r.mode << " " << ch;
    delete m;
  }
}

}  // namespace
}  // namespace zticd
