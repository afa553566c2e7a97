// EXT_vertex_shader definitions and the vertex programs their end builds,
// through the runtime: register assignment (inputs, constants, locals), the
// declarations and constant definitions, the expansions of the operations
// that the token format has no instruction for, and what the programs
// compute on the reference interpreter.
#include "ext_vertex_shader_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "d3d9_token_interpreter.h"
#include "ffshader/evs_translate.h"
#include "hw/device/hw_context.h"

namespace {

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class ExtVertexTranslationTest : public ExtVertexShaderTest {
 protected:
  void SetUp() override {
    ExtVertexShaderTest::SetUp();
    setLocalConstant_ = proc<PFNGLSETLOCALCONSTANTEXTPROC>("glSetLocalConstantEXT");
    setInvariant_ = proc<PFNGLSETINVARIANTEXTPROC>("glSetInvariantEXT");
    bindParameter_ = proc<PFNGLBINDPARAMETEREXTPROC>("glBindParameterEXT");
    bindLight_ = proc<PFNGLBINDLIGHTPARAMETEREXTPROC>("glBindLightParameterEXT");
    bindMaterial_ = proc<PFNGLBINDMATERIALPARAMETEREXTPROC>("glBindMaterialParameterEXT");
    bindTexGen_ = proc<PFNGLBINDTEXGENPARAMETEREXTPROC>("glBindTexGenParameterEXT");
    bindTextureUnit_ = proc<PFNGLBINDTEXTUREUNITPARAMETEREXTPROC>("glBindTextureUnitParameterEXT");
    activeTexture_ = proc<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
    ASSERT_EQ(takeError(), 0u);
  }
  const zticd::EvsHwShaderRecord* hwRecord() const {
    return static_cast<const zticd::EvsHwShaderRecord*>(current()->hwRecord);
  }
  std::vector<uint32_t> program() const {
    const zticd::EvsHwShaderRecord* r = hwRecord();
    return std::vector<uint32_t>(r->definitionCursor, r->definitionCursor + r->definitionCount + r->instructionCount);
  }
  GLuint gen(GLenum type, GLenum storage, GLuint n = 1) { return genSymbols_(type, storage, GL_FULL_RANGE_EXT, n); }
  // Runs the program with the given inputs and constants; false with the
  // interpreter's message on failure.
  bool run(zttest::TokenMachine* m) {
    const std::vector<uint32_t> p = program();
    const bool ok = zttest::tokenRun(p.data(), static_cast<uint32_t>(p.size()), m);
    if (!ok) ADD_FAILURE() << m->error;
    return ok;
  }
  static void set(float (&reg)[4], float x, float y, float z, float w) {
    reg[0] = x, reg[1] = y, reg[2] = z, reg[3] = w;
  }
  static void expectRegister(const float (&reg)[4], float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(reg[0], x);
    EXPECT_FLOAT_EQ(reg[1], y);
    EXPECT_FLOAT_EQ(reg[2], z);
    EXPECT_FLOAT_EQ(reg[3], w);
  }

  PFNGLSETLOCALCONSTANTEXTPROC setLocalConstant_ = nullptr;
  PFNGLSETINVARIANTEXTPROC setInvariant_ = nullptr;
  PFNGLBINDPARAMETEREXTPROC bindParameter_ = nullptr;
  PFNGLBINDLIGHTPARAMETEREXTPROC bindLight_ = nullptr;
  PFNGLBINDMATERIALPARAMETEREXTPROC bindMaterial_ = nullptr;
  PFNGLBINDTEXGENPARAMETEREXTPROC bindTexGen_ = nullptr;
  PFNGLBINDTEXTUREUNITPARAMETEREXTPROC bindTextureUnit_ = nullptr;
  PFNGLACTIVETEXTUREARBPROC activeTexture_ = nullptr;
};

constexpr uint32_t kConst = 2, kInput = 1, kRastOut = 4, kAttrOut = 5, kTexOut = 6;

TEST_F(ExtVertexTranslationTest, ADefinitionBuildsItsProgramTokenByToken) {
  bind_(1);
  begin_();
  const GLuint variant = gen(GL_VECTOR_EXT, GL_VARIANT_EXT);
  gen(GL_VECTOR_EXT, GL_VARIANT_EXT);  // never used: no register, no declaration
  const GLuint invariant = gen(GL_VECTOR_EXT, GL_INVARIANT_EXT);
  const GLuint two = gen(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint local = gen(GL_VECTOR_EXT, GL_LOCAL_EXT);
  const GLfloat k = 2.0f;
  setLocalConstant_(two, GL_FLOAT, &k);
  const GLuint position = bindParameter_(GL_CURRENT_VERTEX_EXT);
  op2_(GL_OP_MUL_EXT, local, position, two);
  op2_(GL_OP_ADD_EXT, GL_OUTPUT_VERTEX_EXT, local, invariant);
  op1_(GL_OP_ROUND_EXT, GL_OUTPUT_COLOR0_EXT, variant);
  swizzle_(GL_OUTPUT_TEXTURE_COORD0_EXT, variant, GL_Y_EXT, GL_NEGATIVE_X_EXT, GL_ONE_EXT, GL_ZERO_EXT);
  ASSERT_EQ(takeError(), 0u);
  clearDirty();
  end_();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current()->status & 5u, 4u);  // built (0x4), not invalid (0x1)
  const std::vector<uint32_t> expected = {
      0xFFFE0200,
      0x05000051, 0xA00F0002, 0x00000000, 0x3F000000, 0x3F800000, 0xBF800000,  // hidden constant, c2
      0x05000051, 0xA00F0001, 0x40000000, 0x00000000, 0x00000000, 0x00000000,  // the local constant, c1
      0x0200001F, 0x80010002, 0x900F0001,                                      // the variant: position 17
      0x0200001F, 0x80000000, 0x900F0000,                                      // the vertex position
      0x03000005, 0x800F0000, 0x90E40000, 0xA0000001,                          // mul r0, v0, c1.x
      0x03000002, 0xC00F0000, 0x80E40000, 0xA0E40000,                          // add oPos, r0, c0
      0x03000002, 0x800F0001, 0x90E40001, 0xA0550002,                          // round: add r1, v1, c2.y
      0x02000013, 0x800F0002, 0x80E40001,                                      //        frc r2, r1
      0x03000002, 0xD00F0000, 0x80E40001, 0x81E40002,                          //        add oD0, r1, -r2
      0x02000001, 0xE0010000, 0x90010001,                                      // oT0.x = v1.y
      0x02000001, 0xE0020000, 0x91000001,                                      // oT0.y = -v1.x
      0x02000001, 0xE00C0000, 0xA0200002,                                      // oT0.zw = c2.zx
      0x0000FFFF,
  };
  EXPECT_EQ(program(), expected);
  EXPECT_EQ(hwRecord()->usedInputMask, 0x20001u);
  EXPECT_EQ(current()->usedInputMask, 0x20001u);
  // A batch begun under the shader collects what it reads: the position
  // and the variant at position 17; an enabled texture unit adds nothing.
  glEnable(GL_VERTEX_SHADER_EXT);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->batch.consumedMask, 0x20001u);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(hwRecord()->inputMap[17], 1u);
  EXPECT_EQ(hwRecord()->inputMap[18], 0xFFFFFFFFu);
  EXPECT_EQ(hwRecord()->registerToSlot[1], 256u);
  EXPECT_NE(hwRecord()->shader, nullptr);

  auto* m = new zttest::TokenMachine;
  set(m->reg[kInput][0], 1.0f, -2.0f, 3.0f, 1.0f);
  set(m->reg[kInput][1], 0.4f, 1.6f, -2.5f, 2.49f);
  set(m->reg[kConst][0], 0.5f, 0.25f, -1.0f, 0.0f);  // the invariant's value
  if (run(m)) {
    expectRegister(m->reg[kRastOut][0], 2.5f, -3.75f, 5.0f, 2.0f);
    expectRegister(m->reg[kAttrOut][0], 0.0f, 2.0f, -2.0f, 2.0f);
    expectRegister(m->reg[kTexOut][0], 1.6f, -0.4f, 1.0f, 0.0f);
  }
  delete m;

  // Binding the built shader again rebuilds nothing; a local constant set
  // since the last bind makes it report a change once.
  bind_(1);
  EXPECT_EQ(hwRecord()->recordedGeneration, 1u);
  EXPECT_EQ(hwRecord()->builtGeneration, 1u);
  setLocalConstant_(two, GL_FLOAT, &k);
  const uint32_t seen = hwRecord()->seenLocalConstantGeneration;
  bind_(1);
  EXPECT_EQ(hwRecord()->seenLocalConstantGeneration, seen + 1);
  EXPECT_EQ(takeError(), 0u);

  // The context's symbols serve the next definition afresh: another shader
  // that reads only the variant gets no constant and one input.
  bind_(2);
  begin_();
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_VERTEX_EXT, variant);
  end_();
  EXPECT_EQ(takeError(), 0u);
  const std::vector<uint32_t> alone = {0xFFFE0200, 0x0200001F, 0x80010002, 0x900F0000,
                                       0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
  EXPECT_EQ(program(), alone);
  EXPECT_EQ(hwRecord()->usedInvariants[0], 0u);
  EXPECT_EQ(hwRecord()->usedInputMask, 0x20000u);
  // The next batch follows the new definition; bound again, shader 1's.
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->batch.consumedMask, 0x20000u);
  glEnd();
  bind_(1);
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->batch.consumedMask, 0x20001u);
  glEnd();
  // Defined again while bound, shader 1 reads the position alone.
  begin_();
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_VERTEX_EXT, bindParameter_(GL_CURRENT_VERTEX_EXT));
  end_();
  EXPECT_EQ(takeError(), 0u);
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->batch.consumedMask, 0x1u);
  glEnd();
  glDisable(GL_VERTEX_SHADER_EXT);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ExtVertexTranslationTest, ExpandedOperationsComputeOnTheInterpreter) {
  bind_(1);
  begin_();
  const GLuint table = gen(GL_VECTOR_EXT, GL_INVARIANT_EXT, 3);  // c0-c2
  const GLuint matrix = gen(GL_MATRIX_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint low = gen(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint high = gen(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint index = gen(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint a = gen(GL_VECTOR_EXT, GL_VARIANT_EXT);
  const GLuint t = gen(GL_VECTOR_EXT, GL_LOCAL_EXT);
  const GLuint s = gen(GL_SCALAR_EXT, GL_LOCAL_EXT);
  const GLuint f = gen(GL_SCALAR_EXT, GL_LOCAL_EXT);
  const GLfloat rows[16] = {1, 0, 0, 0, 0, 2, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1};
  const GLfloat lo = 0.0f, hi = 4.0f, two = 2.0f;
  setLocalConstant_(matrix, GL_FLOAT, rows);
  setLocalConstant_(low, GL_FLOAT, &lo);
  setLocalConstant_(high, GL_FLOAT, &hi);
  setLocalConstant_(index, GL_FLOAT, &two);
  op2_(GL_OP_MULTIPLY_MATRIX_EXT, t, matrix, a);          // t = (a.x, 2 a.y, a.x+a.y+a.z+a.w, a.w)
  op3_(GL_OP_CLAMP_EXT, GL_OUTPUT_VERTEX_EXT, t, low, high);
  extract_(s, t, 2);                                      // s = t.z
  op1_(GL_OP_FLOOR_EXT, f, s);
  op2_(GL_OP_SUB_EXT, GL_OUTPUT_COLOR0_EXT, t, f);
  op2_(GL_OP_INDEX_EXT, GL_OUTPUT_TEXTURE_COORD1_EXT, index, table);
  op2_(GL_OP_DOT3_EXT, GL_OUTPUT_COLOR1_EXT, a, t);
  op1_(GL_OP_NEGATE_EXT, GL_OUTPUT_FOG_EXT, s);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD2_EXT, bindParameter_(GL_CURRENT_COLOR));
  ASSERT_EQ(takeError(), 0u);
  end_();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current()->status & 5u, 4u);
  const std::vector<uint32_t> p = program();
  // The matrix rows went to four consecutive constants behind the three
  // invariants; fog is written as its own output with mask x.
  const std::vector<uint32_t> firstRow = {0x05000051, 0xA00F0003, bits(1), 0, 0, 0};
  EXPECT_NE(std::search(p.begin(), p.end(), firstRow.begin(), firstRow.end()), p.end());
  const std::vector<uint32_t> fog = {0x02000001, 0xC0010001, 0x81000001};
  EXPECT_NE(std::search(p.begin(), p.end(), fog.begin(), fog.end()), p.end());
  // The index goes through a0.x; the table is read relative to it.
  const std::vector<uint32_t> indexed = {0x02000001, 0xB0010000, 0xA0000009,
                                         0x03000001, 0xE00F0001, 0xA0E42000, 0x30000000};
  EXPECT_NE(std::search(p.begin(), p.end(), indexed.begin(), indexed.end()), p.end());
  // The colour is input position 3 (usage 10, index 0) in register 0, the
  // variant position 17 in register 1.
  const std::vector<uint32_t> inputs = {0x0200001F, 0x80010002, 0x900F0001, 0x0200001F, 0x8000000A, 0x900F0000};
  EXPECT_NE(std::search(p.begin(), p.end(), inputs.begin(), inputs.end()), p.end());

  auto* m = new zttest::TokenMachine;
  set(m->reg[kInput][1], 1.5f, 1.25f, 0.5f, 0.25f);
  set(m->reg[kInput][0], 0.125f, 0.25f, 0.5f, 1.0f);
  set(m->reg[kConst][0], 9.0f, 9.0f, 9.0f, 9.0f);
  set(m->reg[kConst][1], 8.0f, 8.0f, 8.0f, 8.0f);
  set(m->reg[kConst][2], 0.5f, -0.5f, 7.0f, 1.0f);
  if (run(m)) {
    expectRegister(m->reg[kRastOut][0], 1.5f, 2.5f, 3.5f, 0.25f);    // clamped to [0, 4]
    expectRegister(m->reg[kAttrOut][0], -1.5f, -0.5f, 0.5f, -2.75f); // t - floor(3.5)
    expectRegister(m->reg[kTexOut][1], 0.5f, -0.5f, 7.0f, 1.0f);     // table[2]
    const float d = 1.5f * 1.5f + 1.25f * 2.5f + 0.5f * 3.5f;
    expectRegister(m->reg[kAttrOut][1], d, d, d, 0.0f);  // a vector dp3 writes xyz
    EXPECT_FLOAT_EQ(m->reg[kRastOut][1][0], -3.5f);
    expectRegister(m->reg[kTexOut][2], 0.125f, 0.25f, 0.5f, 1.0f);
  }
  delete m;
}

TEST_F(ExtVertexTranslationTest, DefinitionsWithoutRegistersFailAtTheEnd) {
  bind_(1);
  begin_();
  const GLuint v = gen(GL_VECTOR_EXT, GL_VARIANT_EXT);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD0_EXT + 9, v);  // no output register for set 9
  ASSERT_EQ(takeError(), 0u);
  end_();
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_EQ(current()->status & 5u, 1u);
  // A new definition of the object builds again.
  begin_();
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD0_EXT + 8, v);
  end_();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current()->status & 5u, 4u);
  EXPECT_EQ(hwRecord()->recordedGeneration, 2u);
}

// The uploads of the selection and of value changes: each used value goes
// to the register the translation gave it and marks it dirty.
TEST_F(ExtVertexTranslationTest, UsedValuesGoToTheirConstantRegisters) {
  using Upload = void (*)(zticd::GlContext*, zticd::HwContext*, zticd::EvsShaderObject*);
  auto uploadAll = reinterpret_cast<Upload>(
      driverSymbol("_ZN5zticd14evsHwUploadAllEPNS_9GlContextEPNS_9HwContextEPNS_15EvsShaderObjectE"));
  auto uploadInvariants = reinterpret_cast<Upload>(
      driverSymbol("_ZN5zticd21evsHwUploadInvariantsEPNS_9GlContextEPNS_9HwContextEPNS_15EvsShaderObjectE"));
  auto uploadLocals = reinterpret_cast<Upload>(
      driverSymbol("_ZN5zticd25evsHwUploadLocalConstantsEPNS_9GlContextEPNS_9HwContextEPNS_15EvsShaderObjectE"));
  ASSERT_TRUE(uploadAll && uploadInvariants && uploadLocals);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);

  bind_(1);
  const GLuint skipped = gen(GL_VECTOR_EXT, GL_INVARIANT_EXT);  // slot 0, not read
  const GLuint rows = gen(GL_MATRIX_EXT, GL_INVARIANT_EXT);     // slots 1-4
  const GLuint far = gen(GL_VECTOR_EXT, GL_INVARIANT_EXT, 240) + 239;  // slot 244
  const GLuint scale = gen(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT);
  const GLuint v = gen(GL_VECTOR_EXT, GL_VARIANT_EXT);
  const GLuint t = gen(GL_VECTOR_EXT, GL_LOCAL_EXT);
  begin_();
  op2_(GL_OP_MULTIPLY_MATRIX_EXT, t, rows, v);
  op2_(GL_OP_MUL_EXT, GL_OUTPUT_VERTEX_EXT, t, scale);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_COLOR0_EXT, far);
  end_();
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(current()->status & 5u, 4u);
  const GLfloat m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const GLfloat other[4] = {-1, -1, -1, -1};
  const GLfloat k = 3.0f;
  setInvariant_(skipped, GL_FLOAT, other);
  setInvariant_(rows, GL_FLOAT, m);
  setLocalConstant_(scale, GL_FLOAT, &k);
  const GLfloat farValue[4] = {7, 6, 5, 4};
  setInvariant_(far, GL_FLOAT, farValue);
  ASSERT_EQ(takeError(), 0u);
  // The selection uploads every used value, changed or not.
  std::memset(gc_->evs.invariantChangeMask, 0, sizeof gc_->evs.invariantChangeMask);
  std::memset(current()->localConstantChangeMask, 0, sizeof current()->localConstantChangeMask);
  gc_->evs.invariantChangeMask[0] = 0x1;  // the unread slot

  std::memset(hw->vertexConstantFile, 0, sizeof hw->vertexConstantFile);
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  hw->dirty.vertexStageDirty = 0;
  uploadAll(gc_, hw, current());
  // The matrix rows in c0-c3, the far invariant in c4, the local constant
  // in c5; nothing else.
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(hw->vertexConstantFile[r][c], bits(m[4 * r + c])) << r << c;
  EXPECT_EQ(hw->vertexConstantFile[4][0], bits(7.0f));
  EXPECT_EQ(hw->vertexConstantFile[4][3], bits(4.0f));
  EXPECT_EQ(hw->vertexConstantFile[5][0], bits(3.0f));
  EXPECT_EQ(hw->vertexConstantFile[6][0], 0u);
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0x3Fu);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0x10u);
  EXPECT_EQ(gc_->evs.invariantChangeMask[0], 0x1u);  // the unread slot stays changed

  // A changed row goes alone.
  const GLfloat m2[16] = {1, 2, 3, 4, 50, 60, 70, 80, 9, 10, 11, 12, 13, 14, 15, 16};
  setInvariant_(rows, GL_FLOAT, m2);
  gc_->evs.invariantChangeMask[0] = 0x4;  // only the second row changed
  hw->vertexConstantBufferDirty[0] = 0;
  hw->dirty.vertexStageDirty = 0;
  uploadInvariants(gc_, hw, current());
  uploadLocals(gc_, hw, current());  // nothing changed
  EXPECT_EQ(hw->vertexConstantFile[1][0], bits(50.0f));
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0x2u);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0x10u);
  EXPECT_EQ(gc_->evs.invariantChangeMask[0], 0u);
  const GLfloat k2 = -2.0f;
  setLocalConstant_(scale, GL_FLOAT, &k2);
  hw->vertexConstantBufferDirty[0] = 0;
  uploadLocals(gc_, hw, current());
  EXPECT_EQ(hw->vertexConstantFile[5][0], bits(-2.0f));
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0x20u);
  EXPECT_EQ(current()->localConstantChangeMask[0], 0u);

  // A draw clears what the uploads before it wrote; with no bound state it
  // writes nothing.
  using Refresh = void (*)(zticd::EvsShaderObject*, zticd::GlContext*, zticd::HwContext*);
  auto refresh = reinterpret_cast<Refresh>(
      driverSymbol("_ZN5zticd22evsHwRefreshParametersEPNS_15EvsShaderObjectEPNS_9GlContextEPNS_9HwContextE"));
  ASSERT_NE(refresh, nullptr);
  hw->dirty.vertexStageDirty = 0;
  refresh(current(), gc_, hw);
  EXPECT_EQ(hwRecord()->constantsWritten, 0u);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0u);
}

// Bound GL state: one symbol per value and swizzle, one register per value
// (the attenuation scalars of a light share theirs), each register holding
// the GL value at selection, and per draw only the values that changed.
TEST_F(ExtVertexTranslationTest, BoundStateReadsItsGlValuesFromItsOwnRegisters) {
  using Upload = void (*)(zticd::GlContext*, zticd::HwContext*, zticd::EvsShaderObject*);
  using Refresh = void (*)(zticd::EvsShaderObject*, zticd::GlContext*, zticd::HwContext*);
  auto uploadAll = reinterpret_cast<Upload>(
      driverSymbol("_ZN5zticd14evsHwUploadAllEPNS_9GlContextEPNS_9HwContextEPNS_15EvsShaderObjectE"));
  auto refresh = reinterpret_cast<Refresh>(
      driverSymbol("_ZN5zticd22evsHwRefreshParametersEPNS_15EvsShaderObjectEPNS_9GlContextEPNS_9HwContextE"));
  ASSERT_TRUE(uploadAll && refresh);
  zticd::HwContext* hw = gc_->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);

  bind_(1);
  const GLuint diffuse = bindLight_(GL_LIGHT1, GL_DIFFUSE);
  const GLuint constant = bindLight_(GL_LIGHT1, GL_CONSTANT_ATTENUATION);
  const GLuint exponent = bindLight_(GL_LIGHT1, GL_SPOT_EXPONENT);
  const GLuint emission = bindMaterial_(GL_BACK, GL_EMISSION);
  const GLuint mvp = bindParameter_(GL_MVP_MATRIX_EXT);
  const GLuint fogEnd = bindParameter_(GL_FOG_END);
  const GLuint fogColor = bindParameter_(GL_FOG_COLOR);
  const GLuint eyeT = bindTexGen_(GL_TEXTURE0_ARB, GL_T, GL_EYE_PLANE);
  const GLuint texture2 = bindTextureUnit_(GL_TEXTURE2_ARB, GL_TEXTURE_MATRIX);
  const GLuint clip3 = bindParameter_(GL_CLIP_PLANE3);
  ASSERT_EQ(takeError(), 0u);
  const GLuint ids[] = {diffuse, constant, exponent, emission, mvp, fogEnd, fogColor, eyeT, texture2, clip3};
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(ids[i], 0xC0000000u + i) << i;
  EXPECT_EQ(bindLight_(GL_LIGHT1, GL_DIFFUSE), 0xC0000000u);  // the same value again
  // Bound but not read by the definition below: no register.
  EXPECT_EQ(bindParameter_(GL_MODELVIEW_MATRIX), 0xC000000Au);
  EXPECT_EQ(bindParameter_(GL_PROJECTION_MATRIX), 0xC000000Bu);
  EXPECT_EQ(bindParameter_(GL_CLIP_PLANE5), 0xC000000Cu);
  EXPECT_EQ(bindLight_(GL_LIGHT7, GL_SPOT_CUTOFF), 0xC000000Du);
  EXPECT_EQ(bindTexGen_(GL_TEXTURE0_ARB, GL_Q, GL_OBJECT_PLANE), 0xC000000Eu);
  EXPECT_EQ(bindMaterial_(GL_FRONT, GL_SHININESS), 0xC000000Fu);
  // Parameter indices, swizzles, data types and component counts: light
  // 1's attenuation vector x and w.
  const struct {
    uint32_t entry, index, swizzle, type, components;
  } entries[] = {{0, 530, 0xE4, 2, 4},   {1, 533, 0x00, 1, 1},   {2, 533, 0xFF, 1, 1},   {3, 520, 0xE4, 2, 4},
                 {4, 1024, 0xE4, 3, 16}, {5, 990, 0xAA, 1, 1},   {6, 989, 0xE4, 2, 4},   {7, 1441, 0xE4, 2, 4},
                 {8, 1072, 0xE4, 3, 16}, {9, 1507, 0xE4, 2, 4},  {10, 992, 0xE4, 3, 16}, {11, 1008, 0xE4, 3, 16},
                 {12, 1509, 0xE4, 2, 4}, {13, 576, 0xFF, 1, 1},  {14, 1447, 0xE4, 2, 4}, {15, 516, 0x00, 1, 1}};
  for (const auto& e : entries) {
    const zticd::EvsSymbol& sym = gc_->evs.boundParameters[e.entry];
    EXPECT_EQ(sym.registerNumber, e.index) << e.entry;
    EXPECT_EQ(sym.flags >> 6 & 0xFF, e.swizzle) << e.entry;
    EXPECT_EQ(sym.flags & 3, e.type) << e.entry;
    EXPECT_EQ(sym.flags >> 2 & 7, 6u) << e.entry;
    EXPECT_EQ(sym.components, e.components) << e.entry;
    EXPECT_EQ(sym.flags >> 18 & 7, e.type == 3 ? 4u : 1u) << e.entry;
  }

  // GL state: planes given under the identity modelview, then the matrices.
  const GLfloat lightDiffuse[4] = {0.5f, 0.25f, 1, 1};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse);
  glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0.5f);
  glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 8);
  const GLfloat backEmission[4] = {2, 4, 0.5f, 0.25f};
  glMaterialfv(GL_BACK, GL_EMISSION, backEmission);
  glFogf(GL_FOG_DENSITY, 0.25f);
  glFogf(GL_FOG_START, 1);
  glFogf(GL_FOG_END, 5);
  const GLfloat fog[4] = {0.25f, 0.5f, 0.75f, 1};
  glFogfv(GL_FOG_COLOR, fog);
  const GLfloat plane[4] = {0, 1, 0, 0.5f};
  glTexGenfv(GL_T, GL_EYE_PLANE, plane);
  const GLdouble clip[4] = {1, 0, 0, -2};
  glClipPlane(GL_CLIP_PLANE3, clip);
  activeTexture_(GL_TEXTURE2_ARB);
  glMatrixMode(GL_TEXTURE);
  const GLfloat tm[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  glLoadMatrixf(tm);
  activeTexture_(GL_TEXTURE0_ARB);
  glMatrixMode(GL_PROJECTION);
  const GLfloat projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  ASSERT_EQ(takeError(), 0u);

  const GLuint v = gen(GL_VECTOR_EXT, GL_VARIANT_EXT);
  const GLuint s = gen(GL_SCALAR_EXT, GL_LOCAL_EXT);
  begin_();
  op2_(GL_OP_MULTIPLY_MATRIX_EXT, GL_OUTPUT_VERTEX_EXT, mvp, v);
  op2_(GL_OP_MUL_EXT, GL_OUTPUT_COLOR0_EXT, diffuse, emission);
  op2_(GL_OP_ADD_EXT, s, constant, exponent);
  op2_(GL_OP_MUL_EXT, GL_OUTPUT_FOG_EXT, s, fogEnd);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD0_EXT, fogColor);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD1_EXT, eyeT);
  op2_(GL_OP_MULTIPLY_MATRIX_EXT, GL_OUTPUT_TEXTURE_COORD2_EXT, texture2, v);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD3_EXT, clip3);
  end_();
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(current()->status & 5u, 4u);
  EXPECT_EQ(hwRecord()->nextConstant, 15u);

  std::memset(hw->vertexConstantFile, 0, sizeof hw->vertexConstantFile);
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  hw->dirty.vertexStageDirty = 0;
  uploadAll(gc_, hw, current());
  // Registers in binding order: c0 the diffuse colour, c1 the attenuation
  // vector both scalars read, c2 the emission, c3-c6 the product's rows, c7
  // the fog parameters, c8 the fog colour, c9 the eye plane, c10-c13 the
  // texture matrix's rows, c14 the clip plane.
  const struct {
    uint32_t reg;
    float value[4];
  } registers[] = {{0, {0.5f, 0.25f, 1, 1}},  {1, {0.5f, 0, 0, 8}},     {2, {2, 4, 0.5f, 0.25f}},
                   {3, {2, 0, 0, 2}},         {4, {0, 3, 0, 6}},        {5, {0, 0, 4, 12}},
                   {6, {0, 0, 0, 1}},         {7, {0.25f, 1, 5, 0.25f}}, {8, {0.25f, 0.5f, 0.75f, 1}},
                   {9, {0, 1, 0, 0.5f}},      {10, {1, 5, 9, 13}},      {13, {4, 8, 12, 16}},
                   {14, {1, 0, 0, -2}}};
  for (const auto& r : registers)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(hw->vertexConstantFile[r.reg][c], bits(r.value[c])) << r.reg << c;
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0x7FFFu);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0x10u);

  // The program computes with them.
  auto m = std::make_unique<zttest::TokenMachine>();
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t c = 0; c < 4; ++c) std::memcpy(&m->reg[kConst][r][c], &hw->vertexConstantFile[r][c], 4);
  set(m->reg[kInput][0], 1, 1, 1, 1);
  ASSERT_TRUE(run(m.get()));
  expectRegister(m->reg[kRastOut][0], 4, 9, 16, 1);
  expectRegister(m->reg[kAttrOut][0], 1, 1, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(m->reg[kRastOut][1][0], 42.5f);  // (0.5 + 8) x 5
  expectRegister(m->reg[kTexOut][0], 0.25f, 0.5f, 0.75f, 1);
  expectRegister(m->reg[kTexOut][1], 0, 1, 0, 0.5f);
  expectRegister(m->reg[kTexOut][2], 28, 32, 36, 40);
  expectRegister(m->reg[kTexOut][3], 1, 0, 0, -2);

  // Per draw: the fog end, the light's diffuse colour and the modelview
  // change; the product follows the modelview.
  std::memset(&gc_->dirty, 0, sizeof gc_->dirty);
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  hw->dirty.vertexStageDirty = 0;
  refresh(current(), gc_, hw);
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0u);
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0u);
  glFogf(GL_FOG_END, 9);
  const GLfloat newDiffuse[4] = {0, 0.5f, 0, 1};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, newDiffuse);
  glTranslatef(0, 0, 1);
  refresh(current(), gc_, hw);
  EXPECT_EQ(hw->vertexConstantBufferDirty[0], 0x1F9u);  // c0, c3-c8: a fog change rewrites both fog values
  EXPECT_EQ(hw->dirty.vertexStageDirty, 0x10u);
  EXPECT_EQ(hw->vertexConstantFile[0][1], bits(0.5f));
  EXPECT_EQ(hw->vertexConstantFile[5][3], bits(16.0f));
  EXPECT_EQ(hw->vertexConstantFile[7][2], bits(9.0f));
  EXPECT_EQ(hw->vertexConstantFile[7][3], bits(0.125f));
}

}  // namespace
