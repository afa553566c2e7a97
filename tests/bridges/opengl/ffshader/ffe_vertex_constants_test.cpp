// The vertex constants that literal GL state gives, as the dwords of the
// constant registers, their dirty bits and the derived groups.
#include "ffshader/ffe_vertex_constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ffe_test_context.h"
#include "ffshader/ffe_vertex_key.h"
#include "glcore/matrix_routines.h"

namespace zticd {
namespace {

// One expected constant register: its index and its four components as raw dwords, so that a
// difference in the last bit or in the sign of a zero fails the compare.
struct Reg {
  uint32_t r;
  uint32_t d[4];
};

class FfeVertexConstantsTest : public FfeContextFixture {
 protected:
  // Compares only the registers listed, against the context's own register array; a write to a
  // register left out of the list goes unnoticed here, which is why several tests check the dirty
  // words as well.
  void expectRegs(const std::vector<Reg>& regs, const char* what) {
    for (const Reg& g : regs)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(hw_->vertexConstantFile[g.r][c], g.d[c]) << what << ": c" << g.r << " component " << c;
  }
  // Register r has bit r & 15 of word r >> 4, so c236 is bit 12 of word 14, 0x1000. Uploads add
  // bits to what is there, so a test clears them before the step it measures.
  void clearDirty() { std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty); }
  // Sixteen consecutive values make each element distinct, so a swapped row and column would show
  // in the expected registers.
  static void setMatrix(GcMatrix* m, float first, uint32_t kind) {
    for (int i = 0; i < 16; ++i) m->m[i] = first + static_cast<float>(i);
    m->kind = kind;
  }
};

TEST_F(FfeVertexConstantsTest, CreationUploadsTheLiteralsMaterialsAndFogAndMarksTheirRegisters) {
  expectRegs({{18, {0, 0x3F000000, 0x3F800000, 0xBF800000}},
              {19, {0x3F4CCCCD, 0x3F4CCCCD, 0x3F4CCCCD, 0x3F800000}},
              {20, {0, 0, 0, 0x3F800000}},
              {21, {0, 0, 0, 0x3F800000}},
              {22, {0x3E4CCCCD, 0x3E4CCCCD, 0x3E4CCCCD, 0x3F800000}},
              {23, {0, 0, 0, 0}},
              {26, {0x3F4CCCCD, 0x3F4CCCCD, 0x3F4CCCCD, 0x3F800000}},
              {29, {0x3E4CCCCD, 0x3E4CCCCD, 0x3E4CCCCD, 0x3F800000}},
              {33, {0x3E4CCCCD, 0x3E4CCCCD, 0x3E4CCCCD, 0x3F800000}},
              {236, {0, 0x3F800000, 0, 0}},  // fog start equals end
              {24, {0, 0, 0, 0}}},
             "creation");
  // Word 1, 0x7CFF, covers c16 to c23 and c26 to c30; the gaps at c24, c25 and c31 are derived
  // registers, not yet written. Words 8 to 12 cover c138 to c201, the 64 texture generation
  // planes.
  const uint16_t dirty[16] = {0, 0x7CFF, 0x0002, 0, 0, 0, 0, 0, 0xFC00, 0xFFFF, 0xFFFF, 0xFFFF, 0x03FF, 0, 0x1000, 0};
  for (int w = 0; w < 16; ++w) EXPECT_EQ(hw_->vertexConstantBufferDirty[w], dirty[w]) << "word " << w;
  EXPECT_EQ(s_->groupDirty, 0x7Fu);
  // The derived groups follow at the first draw.
  clearDirty();
  // The derived registers are products of registers already uploaded. With GL's default ambient of
  // 0.2 for both material and light model, 0.2 * 0.2 rounds in float to 0x3D23D70B, one step above
  // the float nearest 0.04.
  ffeUploadDirtyConstants(gc_, s_);
  expectRegs({{24, {0x3D23D70B, 0x3D23D70B, 0x3D23D70B, 0}},
              {25, {0x3D23D70B, 0x3D23D70B, 0x3D23D70B, 0}},
              {31, {0x3D23D70B, 0x3D23D70B, 0x3D23D70B, 0}},
              {32, {0x3D23D70B, 0x3D23D70B, 0x3D23D70B, 0}}},
             "derived");
  EXPECT_EQ(hw_->vertexConstantBufferDirty[1], 0x8300);  // c24, c25, c31
  EXPECT_EQ(hw_->vertexConstantBufferDirty[2], 0x0001);  // c32
  EXPECT_EQ(s_->groupDirty, 0u);
}

// Each flag must write exactly one register. Group bit 0x20 goes with the colours that are
// multiplied by the lights, and productMask is the index of the mask concerned: 0 to 2 for the
// front ambient, diffuse and specular products, 3 to 5 for the back ones.
TEST_F(FfeVertexConstantsTest, MaterialFlagsWriteTheirRegistersAndMarkTheirProducts) {
  struct Case {
    uint32_t flags;
    bool back;
    uint32_t reg;
    uint32_t groups;
    int productMask;  // -1: none
  } const cases[] = {
      {0x80, false, 21, 0x04, -1},  {0x400, false, 22, 0x26, 0}, {0x800, false, 19, 0x20, 1},
      {0x100, false, 20, 0x20, 2},  {0x200, false, 23, 0x00, -1}, {0x2000, true, 28, 0x10, -1},
      {0x10000, true, 29, 0x38, 3}, {0x20000, true, 26, 0x20, 4}, {0x4000, true, 27, 0x20, 5},
      {0x8000, true, 30, 0x00, -1},
  };
  for (const Case& c : cases) {
    // Creation leaves these bits set and uploads only add to them, so without the reset the exact
    // compares below would see marks of earlier cases.
    s_->groupDirty = 0;
    std::memset(s_->lightProductDirty, 0, sizeof s_->lightProductDirty);
    clearDirty();
    MaterialRecord& m = c.back ? gc_->lighting.back : gc_->lighting.front;
    // The colours share one value, so a single expectation serves each colour flag. The shininess
    // of 0.5 equals the first component; its register differs by having zeros in the other three.
    const float v[4] = {0.5f, 0.25f, 2.0f, 1.0f};
    std::memcpy(m.ambient, v, 16);
    std::memcpy(m.diffuse, v, 16);
    std::memcpy(m.specular, v, 16);
    std::memcpy(m.emission, v, 16);
    m.shininess = 0.5f;
    if (c.back) ffeUploadBackMaterialConstants(gc_, s_, c.flags);
    else ffeUploadMaterialConstants(gc_, s_, c.flags);
    const bool shininess = c.flags == 0x200 || c.flags == 0x8000;
    expectRegs({{c.reg, {shininess ? 0x3F000000u : 0x3F000000u, shininess ? 0u : 0x3E800000u,
                         shininess ? 0u : 0x40000000u, shininess ? 0u : 0x3F800000u}}},
               "material");
    EXPECT_EQ(hw_->vertexConstantBufferDirty[c.reg >> 4], 1u << (c.reg & 15)) << c.flags;
    EXPECT_EQ(s_->groupDirty, c.groups) << c.flags;
    // A material colour enters the product of every light, so its mask becomes all ones while the
    // other five stay zero.
    for (int p = 0; p < 6; ++p) EXPECT_EQ(s_->lightProductDirty[p], p == c.productMask ? ~0u : 0u) << c.flags;
  }
}

TEST_F(FfeVertexConstantsTest, LightsTakeSlotsByKindAndTheirProductsFollow) {
  // Light 1: red ambient and diffuse, positional spot with a 90-degree
  // cut-off (kind 3); light 0: GL's default, white and specular (kind 4).
  LightRecord& l1 = gc_->lighting.lights[1];
  const float ambient[4] = {0.3f, 0, 0, 1}, diffuse[4] = {0.6f, 0, 0, 1}, position[4] = {1, 2, 3, 1};
  std::memcpy(l1.ambient, ambient, 16);
  std::memcpy(l1.diffuse, diffuse, 16);
  std::memcpy(l1.eyePosition, position, 16);
  l1.position[3] = 1;
  l1.spotCutoff = 90;
  l1.linearAttenuation = 0.5f;
  gc_->enables.lights[0] = gc_->enables.lights[1] = 1;
  gc_->enables.lighting = 1;
  // The key update sets the kinds of the lights, and the upload hands out slots by kind, so it has
  // to run first. Light 1 with kind 3 gets slot 0, ahead of light 0 with kind 4.
  ffeUpdateLightingKey(gc_, s_);
  clearDirty();
  ffeUploadLightConstants(gc_, s_);
  EXPECT_EQ(s_->lightSlot[1], 0);
  EXPECT_EQ(s_->lightSlot[0], 1);
  // Each light property has a run of registers indexed by slot: position at c34, attenuation at
  // c42, spot direction with the cut-off cosine in w at c50, half vector at c58, ambient at c114,
  // diffuse at c122 and specular at c130.
  expectRegs({{34, {0x3F800000, 0x40000000, 0x40400000, 0x3F800000}},
              {42, {0x3F800000, 0x3F000000, 0, 0}},
              {50, {0, 0, 0xBF800000, 0xB33BBD2E}},  // cos(90 degrees) is not exactly 0
              {114, {0x3E99999A, 0, 0, 0x3F800000}},
              {122, {0x3F19999A, 0, 0, 0x3F800000}},
              {35, {0, 0, 0x3F800000, 0}},
              {43, {0x3F800000, 0, 0, 0}},
              {51, {0, 0, 0xBF800000, 0xBF800000}},
              {59, {0, 0, 0x3F7FFFB8, 0}},
              {123, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
              {131, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}}},
             "slots");
  // The material upload at creation set every mask; nothing clears them.
  for (uint32_t mask : s_->lightProductDirty) EXPECT_EQ(mask, 0xFFFFFFFFu);
  EXPECT_EQ(s_->groupDirty & 0x20u, 0x20u);
  ffeUploadDirtyConstants(gc_, s_);
  // Products are light colour times material colour with a zero w. In slot 0 the front ambient is
  // 0.3 * 0.2 = 0.06 in c66 and the diffuse 0.6 * 0.8 = 0.48 in c74, with the back diffuse in c98.
  // Slot 1 has 1 * 0.8 in c75, and its specular in c83 is zero because the material's specular is
  // black.
  expectRegs({{66, {0x3D75C290, 0, 0, 0}},
              {74, {0x3EF5C290, 0, 0, 0}},
              {75, {0x3F4CCCCD, 0x3F4CCCCD, 0x3F4CCCCD, 0}},
              {83, {0, 0, 0, 0}},
              {98, {0x3EF5C290, 0, 0, 0}}},
             "products");
  // Only light 0's position changes: its position and half vector; then
  // only its ambient colour: the ambient register and both ambient products.
  clearDirty();
  // The masks must start at zero here, or the marks left from creation would hide which products
  // the next upload names.
  std::memset(s_->lightProductDirty, 0, sizeof s_->lightProductDirty);
  gc_->dirty.gl.lightWords[0] = 0x2;
  gc_->dirty.gl.lightWords[1] = 0;
  ffeUploadLightConstants(gc_, s_);
  // The mask bit is the light's number, not its slot: light 0 sits in slot 1, yet its bit is 0x1.
  // Entries 0 and 3 are the front and back ambient products.
  const uint32_t ambientMasks[6] = {0x1, 0, 0, 0x1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s_->lightProductDirty[i], ambientMasks[i]) << i;
  EXPECT_EQ(hw_->vertexConstantBufferDirty[7], 0x0008u);  // c115: ambient of slot 1
  clearDirty();
  // The position register takes the vector as it is, length 2 included, while the half vector uses
  // its normalized direction: (0, 1, 0) + (0, 0, 1) gives about 0.7071 in y and z.
  const float moved[4] = {0, 2, 0, 0};
  std::memcpy(gc_->lighting.lights[0].eyePosition, moved, 16);
  gc_->dirty.gl.lightWords[0] = 0x10;
  gc_->dirty.gl.lightWords[1] = 0;
  ffeUploadLightConstants(gc_, s_);
  expectRegs({{35, {0, 0x40000000, 0, 0}}, {59, {0, 0x3F3504BF, 0x3F3504F2, 0}}}, "moved");
  EXPECT_EQ(hw_->vertexConstantBufferDirty[2], 0x0008u);  // c35
  EXPECT_EQ(hw_->vertexConstantBufferDirty[3], 0x0800u);  // c59
  EXPECT_EQ(hw_->vertexConstantBufferDirty[7], 0u);
  // Disabling light 1 moves light 0 to the first slot of kind 4: slot 0.
  gc_->enables.lights[1] = 0;
  gc_->dirty.gl.words[5] = 0x2;
  gc_->dirty.gl.lightWords[1] = 0x1;
  ffeUpdateLightTypeKey(gc_, s_);
  // Light 0's dirty word names no diffuse or spot change, yet both are expected in slot 0: a light
  // that changes slot has to be sent again in full, since the new registers still hold the values
  // of light 1.
  ffeUploadLightConstants(gc_, s_);
  EXPECT_EQ(s_->lightSlot[0], 0);
  expectRegs({{34, {0, 0x40000000, 0, 0}},
              {122, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
              {50, {0, 0, 0xBF800000, 0xBF800000}}},
             "moved slot");
  ffeUploadDirtyConstants(gc_, s_);
  // c74 held light 1's 0.48 and must now hold light 0's 1 * 0.8, so the move to another slot also
  // has to renew the products.
  expectRegs({{74, {0x3F4CCCCD, 0x3F4CCCCD, 0x3F4CCCCD, 0}}}, "moved products");
}

// The half vector is the normalized sum of the light's direction and (0, 0, 1). For (3, 0, 4) the
// direction is about (0.6, 0, 0.8), the sum (0.6, 0, 1.8) and the result about (0.316, 0, 0.949).
// The dwords lie slightly off the exact quotients, 0x3F7FFFB8 instead of 1 for instance, so a more
// precise square root would fail this test too. A zero sum or a zero position gives zeros, not
// NaN.
TEST(FfeHalfVector, LiteralPositionsGiveTheseDirectionsAndHalfVectors) {
  struct Case {
    float p[4];
    uint32_t direction[3], half[3];
  } const cases[] = {
      {{0, 0, 1, 0}, {0, 0, 0x3F800000}, {0, 0, 0x3F7FFFB8}},
      {{3, 0, 4, 0}, {0x3F199975, 0, 0x3F4CCC9C}, {0x3EA1E878, 0, 0x3F72DCD4}},
      {{0, 0, -1, 0}, {0, 0, 0xBF800000}, {0, 0, 0}},  // at the viewer's direction
      {{0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0x3F800000}},
  };
  for (const Case& c : cases) {
    float d[3], h[3];
    ffeComputeHalfVector(c.p, d, h);
    for (int i = 0; i < 3; ++i) {
      uint32_t db, hb;
      std::memcpy(&db, &d[i], 4);
      std::memcpy(&hb, &h[i], 4);
      EXPECT_EQ(db, c.direction[i]) << c.p[0] << " " << c.p[2] << " component " << i;
      EXPECT_EQ(hb, c.half[i]) << c.p[0] << " " << c.p[2] << " component " << i;
    }
  }
}

// The fog register holds density / ln 2, end / (end - start), density and 1 / (end - start). Start
// 2 and end 6 give 6 / 4 = 1.5 and 0.25. When start equals end the second is 1 and the last 0,
// which avoids the division by zero and makes the linear factor 1 at any distance.
TEST_F(FfeVertexConstantsTest, FogPointAndDepthConstants) {
  struct Fog {
    float start, end, density;
    uint32_t d[4];
  } const fogs[] = {
      {2, 6, 0.5f, {0x3F38AA3B, 0x3FC00000, 0x3F000000, 0x3E800000}},
      {3, 3, 1, {0x3FB8AA3B, 0x3F800000, 0x3F800000, 0}},
  };
  for (const Fog& f : fogs) {
    gc_->fogStart = f.start;
    gc_->fogEnd = f.end;
    gc_->fogDensity = f.density;
    ffeUploadFogLinearConstants(gc_, s_);
    expectRegs({{236, {f.d[0], f.d[1], f.d[2], f.d[3]}}}, "fog");
  }
  CilChipClassRecord chip = {};
  hw_->device.chipClass = &chip;
  gc_->pointSize = 3.5f;
  gc_->pointSizeRounded = 4.0f;
  // Only the case with multisampling on and chip class 13 takes the exact size, 3.5; multisampling
  // off, or class 7, gives the rounded 4.0.
  struct Point {
    uint8_t multisample;
    uint32_t chipClass, flags, size;
  } const points[] = {
      {0, 13, 0x800000, 0x40800000}, {1, 13, 0x2000000, 0x40600000}, {1, 7, 0x8000000, 0x40800000},
      {1, 13, 0x1000000, 0},  // no size flag: c16 stays
  };
  for (const Point& p : points) {
    // Zeroing c16 keeps the size of the case before from passing for a fresh write, and lets the
    // last case show that nothing was written.
    std::memset(hw_->vertexConstantFile[16], 0, 16);
    gc_->enables.multisample = p.multisample;
    chip.chipClass = p.chipClass;
    ffeUploadPointParams(gc_, s_, p.flags);
    expectRegs({{16, {p.size, 0, 0, 0}}}, "point size");
  }
  const float attenuation[3] = {1, 0, 0.5f};
  std::memcpy(gc_->pointDistanceAttenuation, attenuation, sizeof attenuation);
  ffeUploadPointParams(gc_, s_, 0x10000000);
  expectRegs({{17, {0x3F800000, 0, 0x3F000000, 0}}}, "attenuation");
  gc_->polygonOffsetUnits = 3;
  ffeUploadDepthScaleConstant(gc_, s_);  // the key does not offset depth
  expectRegs({{244, {0, 0, 0, 0}}}, "no depth offset");
  // This key word turns the depth offset on. The expected z is 3 / 65535, the units times one step
  // of a 16-bit depth range.
  s_->key.words[6] = 1;
  ffeUploadDepthScaleConstant(gc_, s_);
  expectRegs({{244, {0, 0, 0x384000C0, 0}}}, "depth offset");
}

TEST_F(FfeVertexConstantsTest, MatricesPlanesAndCurrentAttributes) {
  MatrixRecord modelview = {}, texture1 = {}, texture2 = {};
  setMatrix(&modelview.matrix, 1, 0);
  setMatrix(&modelview.composite, 101, 0);
  setMatrix(&modelview.inverseTranspose, 50, 0);  // stale
  setMatrix(&texture1.matrix, 17, 0);
  setMatrix(&texture2.matrix, 33, MK_IDENTITY);
  gc_->transform.modelview.top = &modelview;
  gc_->transform.texture[1].top = &texture1;
  gc_->transform.texture[2].top = &texture2;
  gc_->enables.rescaleNormal = 1;
  // A stale inverse is recomputed first: the inverse transpose of the
  // modelview diag(1, 1, 0.5, 1).
  modelview.matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}, 0};
  modelview.inverseStale = 1;
  gc_->transform.matrixInvert = gcMatrixInvert;
  hw_->vertexConstantFile[212][0] = 0x12345678;  // unit 2's identity keeps what it held
  ffeUploadModelViewMatrix(gc_, s_);
  ffeUploadTextureMatrix(gc_, s_, 1);
  ffeUploadTextureMatrix(gc_, s_, 2);
  ffeUploadDirtyConstants(gc_, s_);
  EXPECT_EQ(modelview.inverseStale, 0);
  // The normal matrix diag(1, 1, 2) rescaled by 1 / 2 (the inverse may give
  // zeros of either sign).
  const float normalRows[3][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) {
      // The rows are compared as floats because a negative zero equals zero that way, while
      // expectRegs would tell the two apart.
      float got;
      std::memcpy(&got, &hw_->vertexConstantFile[12 + i][c], 4);
      EXPECT_FLOAT_EQ(got, normalRows[i][c]) << "c" << 12 + i << " component " << c;
    }
  // Each register takes every fourth element of the stored matrix, so c8 is elements 0, 4, 8 and
  // 12 of the composite. A texture unit's matrix starts at c204 + 4 * unit.
  expectRegs({{4, {0x3F800000, 0, 0, 0}},
              {6, {0, 0, 0x3F000000, 0}},
              {8, {0x42CA0000, 0x42D20000, 0x42DA0000, 0x42E20000}},  // 101 105 109 113
              {11, {0x42D00000, 0x42D80000, 0x42E00000, 0x42E80000}},
              {208, {0x41880000, 0x41A80000, 0x41C80000, 0x41E80000}},  // 17 21 25 29
              {211, {0x41A00000, 0x41C00000, 0x41E00000, 0x42000000}},  // 20 24 28 32
              {212, {0x12345678, 0, 0, 0}}},
             "matrices");
  TexGenCoord& t = gc_->textureUnits[2].texGen[1];
  const float eye[4] = {1, 2, 3, 4}, object[4] = {-1, 0, 0, 0.5f};
  std::memcpy(t.eyePlane, eye, 16);
  std::memcpy(t.objectPlane, object, 16);
  gc_->textureUnits[2].texGen[0].eyePlane[0] = 9;  // s is not named
  // The flag selects the t coordinate alone. Eye planes lie at c138 + 8 * coordinate + unit and
  // object planes 32 registers higher: for t of unit 2 that is c148 and c180. c140 is the eye
  // plane of s and must stay zero.
  ffeUploadTexGenPlanes(gc_, s_, 2, 0x400);
  expectRegs({{148, {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
              {180, {0xBF800000, 0, 0, 0x3F000000}},
              {140, {0, 0, 0, 0}}},
             "planes");
  const float normal[3] = {0, 1, 0}, color[4] = {1, 0.5f, 0, 1}, coord[4] = {2, 3, 4, 5};
  std::memcpy(gc_->currentNormal, normal, sizeof normal);
  std::memcpy(gc_->currentColor, color, 16);
  std::memcpy(gc_->currentTexCoords[0], coord, 16);
  std::memcpy(gc_->currentTexCoords[1], coord, 16);
  // The normal has three components, so this marker in w must survive its upload.
  hw_->vertexConstantFile[237][3] = 0x11111111;
  s_->key.words[5] = 0x3FFFFF;  // below bit 22: nothing
  ffeUploadCurrentAttributes(gc_, s_);
  expectRegs({{238, {0, 0, 0, 0}}}, "no constant attributes");
  // Bits 22, 23 and 28 select c237, c238 and c240. The second coordinate set also has a value, but
  // its bit is clear, so c241 stays zero.
  s_->key.words[5] = 0x10C00000;  // normal, colour, coordinate 0
  ffeUploadCurrentAttributes(gc_, s_);
  expectRegs({{237, {0, 0x3F800000, 0, 0x11111111}},
              {238, {0x3F800000, 0x3F000000, 0, 0x3F800000}},
              {239, {0, 0, 0, 0}},
              {240, {0x40000000, 0x40400000, 0x40800000, 0x40A00000}},
              {241, {0, 0, 0, 0}}},
             "attributes");
  // The record is a local of this test, while TearDown still runs ffeFreeContext on the context,
  // so the pointer is dropped before the record's lifetime ends.
  gc_->transform.modelview.top = nullptr;
}

}  // namespace
}  // namespace zticd
