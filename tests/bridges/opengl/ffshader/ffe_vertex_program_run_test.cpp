// Generated vertex programs run by the reference token interpreter on a
// literal vertex, with the constants the upload wrote for the GL state, give
// the results the GL fixed-function equations define.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "d3d9_token_interpreter.h"
#include "ffe_test_context.h"
#include "ffshader/ffe_vertex_constants.h"
#include "ffshader/ffe_vertex_key.h"
#include "ffshader/ffe_vertex_program.h"

namespace zticd {
namespace {

constexpr uint32_t kOutRast = 4, kOutColor = 5, kOutTex = 6, kOutFog = 20;

class FfeVertexProgramRunTest : public FfeContextFixture {
 protected:
  void SetUp() override {
    FfeContextFixture::SetUp();
    // The modelview translates by (0, 0, -5); the projection is the
    // identity, so the composite is the modelview; normals are unchanged.
    for (GcMatrix* m : {&modelview_.matrix, &modelview_.composite, &modelview_.inverseTranspose}) {
      std::memset(m->m, 0, sizeof m->m);
      m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
    }
    modelview_.matrix.m[14] = modelview_.composite.m[14] = -5.0f;
    gc_->transform.modelview.top = &modelview_;
  }
  void TearDown() override {
    gc_->transform.modelview.top = nullptr;
    FfeContextFixture::TearDown();
  }
  // Uploads the constants as the back end's validation does before a draw,
  // builds the current key's program and runs it on the vertex inputs.
  std::unique_ptr<zttest::TokenMachine> run(const float inputs[][4], uint32_t inputCount) {
    ffeUploadAllConstants(gc_, s_);
    if (gc_->enables.lighting) ffeUploadLightConstants(gc_, s_);
    ffeUploadDirtyConstants(gc_, s_);
    ffeUploadCurrentAttributes(gc_, s_);
    FfeCacheEntry* e = nullptr;
    ffeLookupShader(hw_, s_, &e);
    EXPECT_TRUE(ffeBuildVertexShader(gc_, hw_, e));
    auto m = std::make_unique<zttest::TokenMachine>();
    std::memcpy(m->reg[2], hw_->vertexConstantFile, sizeof hw_->vertexConstantFile);
    for (uint32_t i = 0; i < inputCount; ++i) std::memcpy(m->reg[1][i], inputs[i], 16);
    uint32_t count = 0;
    while (s_->tokenBuffer[count++] != 0x0000FFFF) {
    }
    EXPECT_TRUE(zttest::tokenRun(s_->tokenBuffer, count, m.get())) << m->error;
    return m;
  }
  static void expectNear(const float* got, const double* want, int n, const char* what) {
    for (int c = 0; c < n; ++c) EXPECT_NEAR(got[c], want[c], 2e-5) << what << " component " << c;
  }
  MatrixRecord modelview_ = {};
};

void setRgba(float* out, double r, double g, double b, double a) {
  out[0] = static_cast<float>(r);
  out[1] = static_cast<float>(g);
  out[2] = static_cast<float>(b);
  out[3] = static_cast<float>(a);
}

TEST_F(FfeVertexProgramRunTest, AnUnlitVertexKeepsItsColourAndIsTransformed) {
  const float in[2][4] = {{1, 2, 3, 1}, {0.25f, 1.5f, -0.5f, 0.75f}};
  auto m = run(in, 2);
  const double position[4] = {1, 2, -2, 1}, color[4] = {0.25, 1, 0, 0.75};
  expectNear(m->reg[kOutRast][0], position, 4, "position");
  expectNear(m->reg[kOutColor][0], color, 4, "saturated colour");
}

TEST_F(FfeVertexProgramRunTest, OneDirectionalLightFollowsTheLightingEquation) {
  LightRecord& l = gc_->lighting.lights[0];
  setRgba(l.ambient, 0.1, 0.2, 0.3, 1);
  setRgba(l.diffuse, 0.5, 0.25, 1, 1);
  setRgba(l.specular, 0, 0, 0, 1);
  setRgba(l.eyePosition, 0, 0.6, 0.8, 0);
  setRgba(gc_->lighting.front.emission, 0.05, 0, 0, 1);
  gc_->lighting.colorControl = 0x81FA;  // GL_SEPARATE_SPECULAR_COLOR
  gc_->enables.lights[0] = 1;
  gc_->enables.lighting = 1;
  ffeUpdateLightingKey(gc_, s_);
  const float in[2][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}};  // position, normal
  auto m = run(in, 2);
  // emission + ambient x model ambient + light ambient x ambient
  // + (n . l) light diffuse x diffuse; alpha from the diffuse material.
  const double ndotl = 0.8, ma = 0.2, md = 0.8, mm = 0.2;
  const double want[4] = {0.05 + ma * mm + 0.1 * ma + ndotl * 0.5 * md, ma * mm + 0.2 * ma + ndotl * 0.25 * md,
                          ma * mm + 0.3 * ma + ndotl * 1 * md, 1};
  expectNear(m->reg[kOutColor][0], want, 4, "primary");
  const double secondary[4] = {0, 0, 0, 1};
  expectNear(m->reg[kOutColor][1], secondary, 4, "secondary");
}

TEST_F(FfeVertexProgramRunTest, ATwoSidedAttenuatedSpotLightLightsEachFaceByItsNormal) {
  LightRecord& l = gc_->lighting.lights[0];
  setRgba(l.ambient, 0, 0, 0, 1);
  setRgba(l.diffuse, 1, 1, 1, 1);
  setRgba(l.specular, 0, 0, 0, 1);
  setRgba(l.eyePosition, 0, 0, -1, 1);  // a point light above the vertex at eye (0, 0, -5)
  setRgba(l.position, 0, 0, 4, 1);
  setRgba(l.eyeSpotDirectionNormalized, 0.6, 0, -0.8, 0);
  l.spotCutoff = 60;
  l.spotExponent = 2;
  l.constantAttenuation = 1;
  l.linearAttenuation = 0.5f;
  l.quadraticAttenuation = 0.25f;
  gc_->lighting.twoSide = 1;
  gc_->enables.lights[0] = 1;
  gc_->enables.lighting = 1;
  ffeUpdateLightingKey(gc_, s_);
  ASSERT_EQ(s_->key.words[0] & 0x03000000u, 0x03000000u);
  const float in[2][4] = {{0, 0, 0, 1}, {0, 0.6f, 0.8f, 0}};
  auto m = run(in, 2);
  // The light vector (0, 0, 1) at distance 4; -L . spot direction = 0.8,
  // within the 60-degree cone: spot = 0.8^2; attenuation 1 / (1 + 2 + 4).
  const double factor = 0.64 / 7.0;
  const double base = 0.2 * 0.2;  // ambient x model ambient, no emission
  const double front[4] = {base + factor * 0.8 * 0.8, base + factor * 0.8 * 0.8, base + factor * 0.8 * 0.8, 1};
  const double back[4] = {base, base, base, 1};  // the back normal faces away
  expectNear(m->reg[kOutColor][0], front, 4, "front");
  expectNear(m->reg[kOutColor][2], back, 4, "back");
}

TEST_F(FfeVertexProgramRunTest, SphereMapAndReflectionMapCoordinates) {
  // Unit 0 sphere map on S and T, unit 1 reflection map on S, T and R.
  for (uint32_t c = 0; c < 3; ++c) {
    gc_->enables.units[0].texGen[c] = c < 2;
    gc_->textureUnits[0].texGen[c].mode = 0x2402;
    gc_->enables.units[1].texGen[c] = 1;
    gc_->textureUnits[1].texGen[c].mode = 0x8512;
  }
  ffeUpdateTexGenKey(gc_, s_, 0, 0x60);
  ffeUpdateTexGenKey(gc_, s_, 1, 0xE0);
  gc_->enables.units[0].enabledTargetKind = 2;
  gc_->enables.units[1].enabledTargetKind = 2;
  ffeUpdateTexCoordKey(gc_, s_, 0);
  ffeUpdateTexCoordKey(gc_, s_, 1);
  // Position (3, 0, 1): eye (3, 0, -4), u = (0.6, 0, -0.8); normal (0, 0, 1).
  const float in[5][4] = {{3, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0.5f, 1}, {0, 0, 0, 0.25f}};
  auto m = run(in, 5);
  // r = u - 2 (n . u) n = (0.6, 0, 0.8); m = 2 |r + (0, 0, 1)|.
  const double rx = 0.6, ry = 0, rz = 0.8;
  const double scale = 2 * std::sqrt(rx * rx + ry * ry + (rz + 1) * (rz + 1));
  const double sphere[4] = {rx / scale + 0.5, ry / scale + 0.5, 0.5, 1};
  const double reflection[4] = {rx, ry, rz, 0.25};
  expectNear(m->reg[kOutTex][0], sphere, 4, "sphere map");
  expectNear(m->reg[kOutTex][1], reflection, 4, "reflection map");
}

TEST_F(FfeVertexProgramRunTest, TheFogCoordinateComesFromTheAttributeOrTheDepth) {
  gc_->fogCoordSource = 0x8451;  // GL_FOG_COORDINATE
  ffeUpdateFogSourceKey(gc_, s_);
  s_->key.words[0] |= 0x40000000u;  // the fragment stage reads the fog coordinate
  const float in[3][4] = {{1, 2, 3, 1}, {1, 1, 1, 1}, {7.5f, 0, 0, 0}};
  auto m = run(in, 3);
  EXPECT_FLOAT_EQ(m->reg[kOutFog][0][0], 7.5f);
  gc_->fogCoordSource = 0x8452;  // GL_FRAGMENT_DEPTH: eye z over eye w
  ffeUpdateFogSourceKey(gc_, s_);
  auto d = run(in, 2);
  EXPECT_FLOAT_EQ(d->reg[kOutFog][0][0], -2.0f);
}

}  // namespace
}  // namespace zticd
