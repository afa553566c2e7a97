// Per-draw program selection through the GL entry points on the adapter the
// process opened over the built kernel driver: a stage whose program kind
// has no hardware program yet draws nothing (never with another stage's
// program) and draws again once the GL state gives it back to fixed
// function.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"
#include "d3d9_token_interpreter.h"
#include "dispatch/gl_entry_decls.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_pixel_program.h"
#include "shader_core.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// The length of a token program in words, end token included (0 when no end
// token is found within `limit`).
uint32_t tokenProgramLength(const uint32_t* t, uint32_t limit) {
  for (uint32_t i = 1; i < limit;) {
    if (t[i] == 0x0000FFFF) return i + 1;
    if ((t[i] & 0xFFFF) == 0xFFFE) {  // a comment: its length in bits 16-30
      i += 1 + (t[i] >> 16 & 0x7FFF);
      continue;
    }
    i += 1 + (t[i] >> 24 & 0xF);
  }
  return 0;
}

// The token register of the input declared with `usage` and `index` (dcl),
// -1 when none is.
int32_t declaredInput(const uint32_t* t, uint32_t count, uint32_t usage, uint32_t index) {
  for (uint32_t i = 1; i + 2 < count;) {
    if ((t[i] & 0xFFFF) == 0x1F && (t[i + 1] & 0x1F) == usage && (t[i + 1] >> 16 & 0xF) == index &&
        ((t[i + 2] >> 28 & 0x7) | (t[i + 2] >> 8 & 0x18)) == 1)
      return static_cast<int32_t>(t[i + 2] & 0x7FF);
    if ((t[i] & 0xFFFF) == 0xFFFE) {
      i += 1 + (t[i] >> 16 & 0x7FFF);
      continue;
    }
    i += 1 + (t[i] >> 24 & 0xF);
  }
  return -1;
}

// The token output register (type, number) of an output usage: position
// and fog are rasteriser outputs 0 and 1, colours attribute outputs,
// texture coordinates texture-coordinate outputs.
bool tokenOutputOf(uint32_t usage, uint32_t index, uint32_t* type, uint32_t* number) {
  switch (usage) {
    case 0: *type = 4, *number = 0; return index == 0;
    case 11: *type = 4, *number = 1; return index == 0;
    case 10: *type = 5, *number = index; return index < 2;
    case 5: *type = 6, *number = index; return index < 8;
    default: return false;
  }
}

float floatOf(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
uint32_t bitsOf(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The variant a shader draws with: the selected one, else the first.
const ScCompiledShader* selectedVariant(const HwShader* shader) {
  const int32_t selected = shader->selectedIndex >= 0 ? shader->selectedIndex : 0;
  return scVariantEntry(const_cast<HwShader*>(shader), static_cast<uint32_t>(selected));
}

// The shader core's constants: the stage's constant file, copied into the
// interpreter's constant registers too, and the program's literals in the
// compiled program's constant block.
std::vector<uint32_t> coreConstants(const HwShader* shader, const uint32_t (*file)[4], zttest::TokenMachine* m) {
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t c = 0; c < 4; ++c) {
      constants[4 * r + c] = file[r][c];
      m->reg[2][r][c] = floatOf(file[r][c]);
    }
  for (uint32_t g = 0; shader->literals.groupValues && g < 16; ++g) {
    const uint32_t mask = shader->usage.literalMap[g / 2] >> (16 * (g % 2)) & 0xFFFF;
    for (uint32_t r = 0; r < 16; ++r)
      if (mask >> r & 1)
        for (uint32_t c = 0; c < 4; ++c) constants[4 * (16 * g + r) + c] = shader->literals.groupValues[g][4 * r + c];
  }
  return constants;
}

// Loads a variant's compiled words on the shader core and runs them once.
void runCompiledWords(const ScCompiledShader* entry, ztplat::ShaderInvocation* inv) {
  const uint32_t words = entry->codeBytes / 8;
  std::vector<uint32_t> flat;
  for (uint32_t i = 0; i < words; ++i) {
    flat.push_back(static_cast<uint32_t>(entry->code[i]));
    flat.push_back(static_cast<uint32_t>(entry->code[i] >> 32));
  }
  auto program = std::make_unique<ztplat::ShaderProgram>();
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault)) << fault.text;
  ASSERT_TRUE(ztplat::shaderRun(*program, inv, &fault)) << fault.text;
}

// Runs the generated vertex program through the reference interpreter and
// its compiled words (the selected variant) on the shader core, with the
// context's constant file, the program's literals and the same inputs, and
// compares every output the compiled program writes (each at the word of
// the core's registers its output map links it to).
void expectShaderCoreRunsAsTheTokens(const HwContext* hw, const HwShader* shader, const uint32_t* tokens,
                                     uint32_t count) {
  const ScCompileState* state = shader->compileState;
  ASSERT_NE(state, nullptr);
  const ScCompiledShader* entry = selectedVariant(shader);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->code, nullptr);

  auto m = std::make_unique<zttest::TokenMachine>();
  const std::vector<uint32_t> constants = coreConstants(shader, hw->vertexConstantFile, m.get());
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = constants.data();
  inv->stepLimit = 1u << 16;
  ztplat::shaderResetPredicates(inv.get());
  // Each input register the compiled program reads gets the values of the
  // token input declared with its usage.
  for (uint32_t r = 0; r < 16; ++r) {
    const ScMapEntry* e = state->inputMap.entries[r];
    if (!e) continue;
    for (const ScMapComponent& k : e->component) {
      if (!(k.flags & kScComponentUsed)) continue;
      const int32_t v = declaredInput(tokens, count, k.usage, k.flags >> 10 & 0x3F);
      ASSERT_GE(v, 0) << "input register " << r << " of usage " << k.usage;
      for (uint32_t c = 0; c < 4; ++c) {
        const float value = 0.25f * static_cast<float>(c + 1) - 0.125f * static_cast<float>(v) + (c == 3 ? 0.5f : 0.0f);
        m->reg[1][v][c] = value;
        inv->general[4 * r + c] = bitsOf(value);
      }
      break;
    }
  }
  ASSERT_TRUE(zttest::tokenRun(tokens, count, m.get())) << m->error;
  runCompiledWords(entry, inv.get());
  if (::testing::Test::HasFatalFailure()) return;
  uint32_t compared = 0;
  for (uint32_t r = 0; r < kScOutputMapEntries; ++r) {
    const ScMapEntry* e = state->outputMap.entries[r];
    if (!e) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& k = e->component[c];
      uint32_t type = 0, number = 0;
      if (!(k.flags & kScComponentUsed) || !tokenOutputOf(k.usage, k.flags >> 10 & 0x3F, &type, &number)) continue;
      // The output's word in the core's registers.
      ASSERT_GE(k.link, 0);
      ASSERT_LT(static_cast<uint32_t>(k.link), ztplat::kShaderRegisterWords);
      const float want = m->reg[type][number][c];
      const float got = floatOf(inv->general[k.link]);
      EXPECT_NEAR(got, want, 1e-5f * std::fmax(1.0f, std::fabs(want)))
          << "output register " << r << "." << c << " (usage " << k.usage << ")";
      ++compared;
    }
  }
  EXPECT_GE(compared, 4u) << "at least the position";
}


// The token register a pixel program reads for an input of `usage` and
// `index`: colours v0-v1 (type 1), texture coordinates t0-t7 (type 3), the
// fog coordinate (type 21); false for the others.
bool tokenPixelInputOf(uint32_t usage, uint32_t index, uint32_t* type, uint32_t* number) {
  switch (usage) {
    case 10: *type = 1, *number = index; return index < 2;
    case 5: *type = 3, *number = index; return index < 8;
    case 6: *type = 21, *number = 0; return index == 0;
    default: return false;
  }
}

// A 2 x 2 RGBA8 texture both sides sample with the nearest texel: for the
// interpreter its bytes, for the shader core a linear two-dimensional view
// (format 28, rows of 64 bytes) of them at kTexelAddress, at every slot.
constexpr uint64_t kTexelAddress = 0x100000;
struct NearestTexels {
  const uint8_t* bytes;  // 16: rows of two RGBA texels, row 0 first
  uint8_t memory[128];
  ztplat::ShaderTexture views[16];
  ztplat::ShaderSampler samplers[16];
};

bool readTexelMemory(void* context, uint64_t address, void* out, uint32_t bytes) {
  const auto* t = static_cast<const NearestTexels*>(context);
  if (address < kTexelAddress || address + bytes > kTexelAddress + sizeof t->memory) return false;
  std::memcpy(out, t->memory + (address - kTexelAddress), bytes);
  return true;
}

bool sampleNearest(void* context, uint32_t, const float coord[4], uint32_t, float, float out[4]) {
  const auto* t = static_cast<const NearestTexels*>(context);
  const int x = std::clamp(static_cast<int>(std::floor(coord[0] * 2)), 0, 1);
  const int y = std::clamp(static_cast<int>(std::floor(coord[1] * 2)), 0, 1);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(t->bytes[8 * y + 4 * x + c]) / 255.0f;
  return true;
}

void bindNearestTexels(NearestTexels* t, zttest::TokenMachine* m, ztplat::ShaderInvocation* inv) {
  std::memset(t->memory, 0, sizeof t->memory);
  std::memcpy(t->memory, t->bytes, 8);
  std::memcpy(t->memory + 64, t->bytes + 8, 8);
  for (uint32_t u = 0; u < 16; ++u) {
    t->views[u].view[0] = 0x80000000u | 2u << 27 | 28u << 20 | static_cast<uint32_t>(kTexelAddress >> 14);
    t->views[u].view[1] = 2 | 2 << 16;
    t->views[u].view[2] = 0;
    t->views[u].view[3] = 1;
    t->samplers[u] = {};
  }
  inv->textures = t->views;
  inv->textureCount = 16;
  inv->samplers = t->samplers;
  inv->samplerCount = 16;
  inv->memory.context = t;
  inv->memory.read = readTexelMemory;
  m->sampler.context = t;
  m->sampler.sample = sampleNearest;
}

// Runs a generated pixel program through the reference interpreter and its
// bound variant's words on the shader core, with the context's pixel
// constants, the program's literals and the same inputs: the core receives
// each perspective-correct input multiplied by 1 / w = 0.5 and that 1 / w
// in the divisor components, as the rasteriser hands them over. With
// `texels` both sample that 2 x 2 texture. The colour outputs must agree.
void expectPixelCoreRunsAsTheTokens(const HwContext* hw, const HwShader* shader, const uint32_t* tokens,
                                    uint32_t count, const uint8_t* texels = nullptr) {
  const ScCompileState* state = shader->compileState;
  ASSERT_NE(state, nullptr);
  const ScCompiledShader* entry = selectedVariant(shader);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->code, nullptr);
  constexpr float kOneOverW = 0.5f;

  auto m = std::make_unique<zttest::TokenMachine>();
  const std::vector<uint32_t> constants = coreConstants(shader, hw->pixelConstantFile, m.get());
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = constants.data();
  inv->stepLimit = 1u << 16;
  ztplat::shaderResetPredicates(inv.get());
  auto sampled = std::make_unique<NearestTexels>();
  sampled->bytes = texels;
  if (texels) bindNearestTexels(sampled.get(), m.get(), inv.get());
  uint32_t inputs = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* me = state->inputMap.entries[e];
    if (!me) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& k = me->component[c];
      if (!(k.flags & kScComponentUsed) || k.link < 0) continue;
      ASSERT_LT(static_cast<uint32_t>(k.link), ztplat::kShaderRegisterWords);
      uint32_t type = 0, number = 0;
      float value = kOneOverW;  // a divisor
      if (tokenPixelInputOf(k.usage, k.flags >> 10 & 0x3F, &type, &number)) {
        // Colours inside (0, 1); the fog coordinate 0.5.
        value = type == 21 ? 0.5f : 0.15f + 0.2f * static_cast<float>(c) + 0.1f * static_cast<float>(number);
        m->reg[type][number][c] = value;
        if ((k.needed & 0x5) == 0x5) value *= kOneOverW;
        ++inputs;
      } else {
        ASSERT_EQ(k.usage, 32u) << "input entry " << e << " of usage " << k.usage;
      }
      inv->general[k.link] = bitsOf(value);
    }
    // A borrowed divisor carrier of the entry gets 1 / w.
    for (uint32_t c = 0; c < 4; ++c)
      if (me->component[c].needed >> 4 & 3) inv->general[4 * (me->component[0].link / 4) + c] = bitsOf(kOneOverW);
  }
  EXPECT_GE(inputs, 1u);
  ASSERT_TRUE(zttest::tokenRun(tokens, count, m.get())) << m->error;
  runCompiledWords(entry, inv.get());
  if (::testing::Test::HasFatalFailure()) return;
  uint32_t compared = 0;
  for (uint32_t r = 0; r < kScOutputMapEntries; ++r) {
    const ScMapEntry* e = state->outputMap.entries[r];
    if (!e) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& k = e->component[c];
      if (!(k.flags & kScComponentUsed) || k.usage != 10) continue;
      ASSERT_GE(k.link, 0);
      ASSERT_LT(static_cast<uint32_t>(k.link), ztplat::kShaderRegisterWords);
      const float want = m->reg[8][k.flags >> 10 & 0x3F][c];  // oC#
      const float got = floatOf(inv->general[k.link]);
      EXPECT_NEAR(got, want, 2e-3f) << "colour output " << r << "." << c;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 4u) << "the colour";
}

class HwProgramSelect : public zticd_test::HwRunningChipTest {
 protected:
  // The chip draws of one glBegin/glEnd triangle.
  size_t drawTriangle() {
    probeClearChipLogs();
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glFinish();
    runChip();
    return probeDraws().size();
  }
  // The bound pixel program is the one last generated, and runs on the
  // shader core as its tokens (from the version token, tokenCount words)
  // run in the interpreter.
  void expectBoundPixelProgramRunsAsItsTokens(const uint8_t* texels = nullptr) {
    const HwShader* shader = hw_->drawStages.pixel.bound;
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader, hw_->ffeFragment.currentShader);
    const uint32_t* buffer = reinterpret_cast<const uint32_t*>(hw_->ffeFragment.tokenBuffer);
    uint32_t first = 0;
    while (first < kFfePixelTokenBufferBytes / 4 && buffer[first] != 0xFFFF0200u) ++first;
    ASSERT_LE(first + hw_->ffeFragment.tokenCount, kFfePixelTokenBufferBytes / 4);
    expectPixelCoreRunsAsTheTokens(hw_, shader, buffer + first, hw_->ffeFragment.tokenCount, texels);
  }
};

TEST_F(HwProgramSelect, AStageWithoutAHardwareProgramDrawsNothing) {
  ASSERT_EQ(drawTriangle(), 1u) << "fixed function draws";
  EXPECT_EQ(hw_->vertexPipelineMode, 0u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 0u);

  struct Case {
    const char* what;
    GLenum cap;
    GLboolean on;
    uint32_t vertexMode, fragmentMode;
    uint8_t missing;
    size_t draws;
  } const cases[] = {
      {"ARB vertex programs on", GL_VERTEX_PROGRAM_ARB, GL_TRUE, 2, 0, 0x1, 0},
      {"ARB vertex programs off again", GL_VERTEX_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
      {"ARB fragment programs on", GL_FRAGMENT_PROGRAM_ARB, GL_TRUE, 0, 2, 0x4, 0},
      {"ARB fragment programs off again", GL_FRAGMENT_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.on)
      glEnable(c.cap);
    else
      glDisable(c.cap);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), c.draws);
    EXPECT_EQ(hw_->vertexPipelineMode, c.vertexMode);
    EXPECT_EQ(hw_->fragmentPipelineMode, c.fragmentMode);
    EXPECT_EQ(hw_->programSelection.missingStages, c.missing);
  }
  // Back to fixed function, the generated programs' constants go to the
  // constant files again.
  EXPECT_EQ(hw_->ffeVertex.constants, hw_->vertexConstantFile);
  EXPECT_EQ(hw_->ffeFragment.constantFile, hw_->pixelConstantFile);
}

TEST_F(HwProgramSelect, EachDrawFindsThePixelProgramOfItsOwnFragmentKey) {
  // Context creation made the pixel program cache.
  ASSERT_NE(hw_->ffeFragment.pool, nullptr);
  // Fragment colour clamping is on by default: bit 27 in every key.
  struct Case {
    const char* what;
    void (*state)();
    uint32_t control;  // the fragment key's control word
    int sameAs;        // the earlier case whose program the draw finds again, else -1
  } const cases[] = {
      {"unlit, coloured", [] {}, 0x08000000u, -1},
      {"linear fog", [] { glEnable(GL_FOG); glFogi(GL_FOG_MODE, GL_LINEAR); }, 0x0A000000u, -1},
      {"exp fog", [] { glFogi(GL_FOG_MODE, GL_EXP); }, 0x0C000000u, -1},
      {"exp2 fog with colour sum", [] {
         glFogi(GL_FOG_MODE, GL_EXP2);
         glEnable(GL_COLOR_SUM);
       }, 0x0F000000u, -1},
      {"unlit again", [] {
         glDisable(GL_FOG);
         glDisable(GL_COLOR_SUM);
       }, 0x08000000u, 0},
      {"linear fog again", [] { glEnable(GL_FOG); glFogi(GL_FOG_MODE, GL_LINEAR); }, 0x0A000000u, 1},
  };
  std::vector<const FfeFragmentCacheEntry*> entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeFragmentState& f = hw_->ffeFragment;
    EXPECT_EQ(f.key.control, c.control);
    const FfeFragmentCacheEntry* e = f.currentEntry;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(&e->key, &f.key, sizeof f.key), 0) << "the entry of the draw's own key";
    EXPECT_EQ(f.keyChanged, 0u);
    EXPECT_NE(e->shader, nullptr) << "the generated program compiled";
    EXPECT_EQ(hw_->drawStages.pixel.chosen, e->shader);
    EXPECT_EQ(hw_->drawStages.pixel.bound, e->shader) << "and the draw bound it";
    if (c.sameAs >= 0) {
      EXPECT_EQ(e, entries[c.sameAs]) << "found again in the cache";
    } else {
      for (const FfeFragmentCacheEntry* before : entries) EXPECT_NE(e, before) << "a program of its own";
    }
    entries.push_back(e);
  }
}

// Textured environments: the generated pixel programs sample unit 0 and
// compile, each into a program of its own, and run on the shader core as
// their tokens run in the reference interpreter, both sampling the same
// texels (t0 = (0.15, 0.35) picks texel (0, 0)).
TEST_F(HwProgramSelect, TheGeneratedPixelProgramsOfTexturedStatesCompile) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const uint8_t texels[16] = {102, 153, 51, 204, 255, 0, 128, 255, 0, 64, 255, 32, 200, 200, 200, 100};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glEnable(GL_TEXTURE_2D);
  const GLfloat envColour[4] = {0.1f, 0.9f, 0.5f, 0.7f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  struct Case {
    const char* what;
    GLint mode;
  } const cases[] = {
      {"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"replace", GL_REPLACE},
      {"blend", GL_BLEND},       {"add", GL_ADD},
  };
  std::vector<const FfeFragmentCacheEntry*> entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeFragmentCacheEntry* e = hw_->ffeFragment.currentEntry;
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->shader, nullptr) << "the generated program compiled";
    EXPECT_EQ(hw_->drawStages.pixel.bound, e->shader) << "and the draw bound it";
    for (const FfeFragmentCacheEntry* before : entries) EXPECT_NE(e, before) << "a program of its own";
    entries.push_back(e);
    expectBoundPixelProgramRunsAsItsTokens(texels);
  }
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
}

// The generated pixel programs of fogged and colour-sum states run on the
// shader core as their tokens run in the reference interpreter.
TEST_F(HwProgramSelect, TheGeneratedPixelProgramsRunOnTheShaderCoreAsTheirTokens) {
  const GLfloat fogColour[4] = {0.9f, 0.1f, 0.3f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogf(GL_FOG_START, 0.25f);
  glFogf(GL_FOG_END, 2.0f);
  glFogf(GL_FOG_DENSITY, 1.5f);
  struct Case {
    const char* what;
    void (*state)();
  } const cases[] = {
      {"linear fog", [] {
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
       }},
      {"exp fog", [] { glFogi(GL_FOG_MODE, GL_EXP); }},
      {"exp2 fog", [] { glFogi(GL_FOG_MODE, GL_EXP2); }},
      {"colour sum", [] {
         glDisable(GL_FOG);
         glEnable(GL_COLOR_SUM);
       }},
      {"colour sum and linear fog", [] {
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(drawTriangle(), 1u);
    expectBoundPixelProgramRunsAsItsTokens();
  }
  glDisable(GL_COLOR_SUM);
  glDisable(GL_FOG);
}

// The generated vertex programs of common states compile, and their words
// on the shader core compute what their tokens compute.
TEST_F(HwProgramSelect, TheGeneratedVertexProgramsOfCommonStatesCompile) {
  struct Case {
    const char* what;
    void (*state)();
    uint32_t lightKinds;  // active light mask
  } const cases[] = {
      {"unlit, coloured", [] {}, 0x0},
      {"one directional light", [] {
         const GLfloat direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, direction);
       }, 0x1},
      {"two-sided spot light", [] {
         const GLfloat position[4] = {0.0f, 0.0f, 2.0f, 1.0f};
         const GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
         glLightfv(GL_LIGHT0, GL_POSITION, position);
         glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
         glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 30.0f);
         glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2.0f);
       }, 0x1},
      {"unlit with linear fog", [] {
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
         glDisable(GL_LIGHTING);
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
       }, 0x0},
      {"unlit with exp fog", [] { glFogi(GL_FOG_MODE, GL_EXP); }, 0x0},
      {"sphere-map coordinates", [] {
         glDisable(GL_FOG);
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
       }, 0x0},
  };
  std::vector<const HwShader*> run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeCacheEntry* e = hw_->ffeVertex.currentEntry;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(&e->key, &hw_->ffeVertex.key, sizeof e->key), 0) << "the entry of the draw's own key";
    ASSERT_NE(e->shader, nullptr) << "the generated program compiled";
    EXPECT_EQ(hw_->drawStages.vertex.chosen, e->shader);
    EXPECT_EQ(hw_->ffeVertex.activeLightMask, c.lightKinds);
    // A program made by this draw (one found again was run when it was
    // made; the token buffer holds the last one generated).
    if (std::find(run.begin(), run.end(), e->shader) != run.end()) continue;
    run.push_back(e->shader);
    const uint32_t* tokens = hw_->ffeVertex.tokenBuffer;
    const uint32_t count = tokenProgramLength(tokens, kFfeTokenBufferBytes / 4);
    ASSERT_NE(count, 0u);
    expectShaderCoreRunsAsTheTokens(hw_, e->shader, tokens, count);
  }
  // The two fog states draw with one program of their own, which writes the
  // fog coordinate the pixel stage fogs with (the fog mode is the pixel
  // stage's).
  EXPECT_EQ(run.size(), 5u);
}

}  // namespace
}  // namespace zticd
