// EXT_vertex_shader values, bindings and queries through the runtime:
// invariant and local-constant values stored by slot and read back, their
// rows recorded inside a definition, the state bindings' ids and checks, the
// variants' client arrays and the variant queries.
#include "ext_vertex_shader_fixture.h"

#include <cstring>
#include <functional>

#include "globjects/client_arrays.h"
#include "ffshader/evs_translate.h"

namespace {

// Resolves the extension's entry points by name through the runtime and keeps them for the test
// bodies. Tests therefore go through the loader's pointers, and look into gc_ and the current
// shader object only to check where the values landed.
class ExtVertexValuesTest : public ExtVertexShaderTest {
 protected:
  // The base set-up has to come first, because the lookups and takeError rely on the context it
  // prepares.
  void SetUp() override {
    ExtVertexShaderTest::SetUp();
    setInvariant_ = proc<PFNGLSETINVARIANTEXTPROC>("glSetInvariantEXT");
    setLocalConstant_ = proc<PFNGLSETLOCALCONSTANTEXTPROC>("glSetLocalConstantEXT");
    getInvariantFloat_ = proc<PFNGLGETINVARIANTFLOATVEXTPROC>("glGetInvariantFloatvEXT");
    getInvariantInteger_ = proc<PFNGLGETINVARIANTINTEGERVEXTPROC>("glGetInvariantIntegervEXT");
    getLocalConstantFloat_ = proc<PFNGLGETLOCALCONSTANTFLOATVEXTPROC>("glGetLocalConstantFloatvEXT");
    getLocalConstantInteger_ = proc<PFNGLGETLOCALCONSTANTINTEGERVEXTPROC>("glGetLocalConstantIntegervEXT");
    getVariantFloat_ = proc<PFNGLGETVARIANTFLOATVEXTPROC>("glGetVariantFloatvEXT");
    getVariantInteger_ = proc<PFNGLGETVARIANTINTEGERVEXTPROC>("glGetVariantIntegervEXT");
    getVariantBoolean_ = proc<PFNGLGETVARIANTBOOLEANVEXTPROC>("glGetVariantBooleanvEXT");
    getVariantPointer_ = proc<PFNGLGETVARIANTPOINTERVEXTPROC>("glGetVariantPointervEXT");
    bindLight_ = proc<PFNGLBINDLIGHTPARAMETEREXTPROC>("glBindLightParameterEXT");
    bindMaterial_ = proc<PFNGLBINDMATERIALPARAMETEREXTPROC>("glBindMaterialParameterEXT");
    bindTexGen_ = proc<PFNGLBINDTEXGENPARAMETEREXTPROC>("glBindTexGenParameterEXT");
    bindTextureUnit_ = proc<PFNGLBINDTEXTUREUNITPARAMETEREXTPROC>("glBindTextureUnitParameterEXT");
    bindParameter_ = proc<PFNGLBINDPARAMETEREXTPROC>("glBindParameterEXT");
    isEnabled_ = proc<PFNGLISVARIANTENABLEDEXTPROC>("glIsVariantEnabledEXT");
    enable_ = proc<PFNGLENABLEVARIANTCLIENTSTATEEXTPROC>("glEnableVariantClientStateEXT");
    disable_ = proc<PFNGLDISABLEVARIANTCLIENTSTATEEXTPROC>("glDisableVariantClientStateEXT");
    attribPointer_ = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    // An empty error state here means that the first error a test takes was caused by its own
    // calls.
    ASSERT_EQ(takeError(), 0u);
  }

  // The pointers are null until SetUp fills them, so a new entry point needs both a member here
  // and a lookup there.
  PFNGLSETINVARIANTEXTPROC setInvariant_ = nullptr;
  PFNGLSETLOCALCONSTANTEXTPROC setLocalConstant_ = nullptr;
  PFNGLGETINVARIANTFLOATVEXTPROC getInvariantFloat_ = nullptr;
  PFNGLGETINVARIANTINTEGERVEXTPROC getInvariantInteger_ = nullptr;
  PFNGLGETLOCALCONSTANTFLOATVEXTPROC getLocalConstantFloat_ = nullptr;
  PFNGLGETLOCALCONSTANTINTEGERVEXTPROC getLocalConstantInteger_ = nullptr;
  PFNGLGETVARIANTFLOATVEXTPROC getVariantFloat_ = nullptr;
  PFNGLGETVARIANTINTEGERVEXTPROC getVariantInteger_ = nullptr;
  PFNGLGETVARIANTBOOLEANVEXTPROC getVariantBoolean_ = nullptr;
  PFNGLGETVARIANTPOINTERVEXTPROC getVariantPointer_ = nullptr;
  PFNGLBINDLIGHTPARAMETEREXTPROC bindLight_ = nullptr;
  PFNGLBINDMATERIALPARAMETEREXTPROC bindMaterial_ = nullptr;
  PFNGLBINDTEXGENPARAMETEREXTPROC bindTexGen_ = nullptr;
  PFNGLBINDTEXTUREUNITPARAMETEREXTPROC bindTextureUnit_ = nullptr;
  PFNGLBINDPARAMETEREXTPROC bindParameter_ = nullptr;
  PFNGLISVARIANTENABLEDEXTPROC isEnabled_ = nullptr;
  PFNGLENABLEVARIANTCLIENTSTATEEXTPROC enable_ = nullptr;
  PFNGLDISABLEVARIANTCLIENTSTATEEXTPROC disable_ = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC attribPointer_ = nullptr;
};

// Sixteen different values, so a swapped row or component fails a comparison. Row r starts at
// kMatrix + 4 * r; row 2 is 9, 10, 11, 12. Each value is exact in a float, which makes memcmp
// valid, and the .5 at the end would be lost on a detour through integers.
const GLfloat kMatrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5f};

// Ids count symbols while slots count rows. The vector takes slot 0, the matrix slots 1 to 4 and
// the scalar slot 5, yet their ids are 0x40000000, 0x40000001 and 0x40000002.
TEST_F(ExtVertexValuesTest, InvariantRowsGoToConsecutiveSlotsAndReadBack) {
  ASSERT_EQ(genSymbols_(GL_VECTOR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0x40000000u);
  const GLuint m = genSymbols_(GL_MATRIX_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  const GLuint s = genSymbols_(GL_SCALAR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  ASSERT_EQ(m, 0x40000001u);
  // Creating symbols may mark state as well, so the marks are cleared to leave only the setter's.
  // The open batch then shows that the setter closes it before changing a value.
  clearDirty();
  openBatch();
  setInvariant_(m, GL_FLOAT, kMatrix);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_FALSE(batchOpen());
  EXPECT_TRUE(onlyGlDirty(8, 0x40));
  // Bits 1 to 4 give 2 + 4 + 8 + 16 = 0x1E; bit 0, the vector's slot, stays clear.
  EXPECT_EQ(gc_->evs.invariantChangeMask[0], 0x1Eu);  // slots 1 to 4
  for (int r = 0; r < 4; ++r) EXPECT_EQ(0, std::memcmp(gc_->evs.invariantValues[1 + r], kMatrix + 4 * r, 16)) << r;
  GLfloat back[16] = {};
  getInvariantFloat_(m, GL_INVARIANT_VALUE_EXT, back);
  EXPECT_EQ(0, std::memcmp(back, kMatrix, sizeof back));

  // Conversion by value, no normalisation; a scalar takes one component.
  const GLshort shorts[4] = {-3, 7, 9, 11};
  // Only shorts[0], -3, may reach slot 5. Component 1 is checked to be 0 below, so the 7 that
  // follows it in the source was not taken.
  setInvariant_(s, GL_SHORT, shorts);
  const GLubyte bytes[4] = {255, 0, 128, 1};
  // A normalising conversion would turn 255 into 1.0; the value expected is 255.0, and 128
  // likewise stays 128.0.
  setInvariant_(0x40000000u, GL_UNSIGNED_BYTE, bytes);
  const GLdouble doubles[4] = {0.5, -2.25, 1e3, 4};
  GLfloat v[4] = {};
  GLint type = 0;
  getInvariantFloat_(s, GL_INVARIANT_VALUE_EXT, v);
  EXPECT_EQ(v[0], -3.0f);
  EXPECT_EQ(gc_->evs.invariantValues[5][1], 0.0f);
  getInvariantFloat_(0x40000000u, GL_INVARIANT_VALUE_EXT, v);
  EXPECT_EQ(v[0], 255.0f);
  EXPECT_EQ(v[2], 128.0f);
  const GLushort ushorts[4] = {65535, 2, 3, 4};
  // The same slot is written again with another type, so each read-back has to show the newest
  // value and not the bytes' 255.
  setInvariant_(0x40000000u, GL_UNSIGNED_SHORT, ushorts);
  getInvariantFloat_(0x40000000u, GL_INVARIANT_VALUE_EXT, v);
  EXPECT_EQ(v[0], 65535.0f);
  EXPECT_EQ(v[3], 4.0f);
  setInvariant_(0x40000000u, GL_DOUBLE, doubles);
  getInvariantFloat_(0x40000000u, GL_INVARIANT_VALUE_EXT, v);
  EXPECT_EQ(v[1], -2.25f);
  EXPECT_EQ(v[2], 1000.0f);
  ASSERT_EQ(takeError(), 0u);
  // The data type answered is the symbol's shape, matrix or scalar, and not the GL type of the
  // values last set: s was set from shorts and still answers 0x87BE.
  getInvariantInteger_(m, GL_INVARIANT_DATATYPE_EXT, &type);
  EXPECT_EQ(type, 0x87C0);
  getInvariantInteger_(s, GL_INVARIANT_DATATYPE_EXT, &type);
  EXPECT_EQ(type, 0x87BE);

  // Refusals: a bad type records an error and changes nothing; a bad id also
  // invalidates the current shader, after which setters do nothing.
  type = -1;
  // The -1 is a marker that neither query may overwrite. The integer query refuses the value name
  // as a bad enum (0x500), and id 0x40000003, one past the three symbols made, as a bad value
  // (0x501).
  getInvariantInteger_(m, GL_INVARIANT_VALUE_EXT, &type);
  EXPECT_EQ(takeError(), 0x500u);
  getInvariantInteger_(0x40000003u, GL_INVARIANT_DATATYPE_EXT, &type);
  EXPECT_EQ(takeError(), 0x501u);
  EXPECT_EQ(type, -1);
  setInvariant_(m, GL_HALF_FLOAT, kMatrix);
  EXPECT_EQ(takeError(), 0x500u);
  // Outside a definition a bad type leaves the status at 0, so the shader stays usable.
  EXPECT_EQ(current()->status, 0u);
  // The id lies in the local constants' range, so the invariant setter refuses it and the status
  // goes to 1.
  setInvariant_(0x60000000u, GL_FLOAT, kMatrix);
  EXPECT_EQ(takeError(), 0x501u);
  EXPECT_EQ(current()->status, 1u);
  // With the shader invalid the setter returns without storing and without an error. The query
  // still works and finds the -3 set earlier, not kMatrix's 1.
  setInvariant_(s, GL_FLOAT, kMatrix);
  getInvariantFloat_(s, GL_INVARIANT_VALUE_EXT, v);
  EXPECT_EQ(v[0], -3.0f);
  EXPECT_EQ(takeError(), 0u);
}

// Local constants are numbered per shader, so bind_ has to precede genSymbols_: the symbol goes to
// the shader bound at that moment. The first one gets 0x60000000 and, being a matrix, slots 0 to
// 3.
TEST_F(ExtVertexValuesTest, LocalConstantsBelongToTheShaderAndAdvanceItsGeneration) {
  bind_(1);
  const GLuint c = genSymbols_(GL_MATRIX_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 1);
  ASSERT_EQ(c, 0x60000000u);
  zticd::EvsShaderObject* shader = current();
  clearDirty();
  setLocalConstant_(c, GL_FLOAT, kMatrix);
  ASSERT_EQ(takeError(), 0u);
  // Local constants mark a different bit of word 8 than invariants do, 0x100 in place of 0x40.
  EXPECT_TRUE(onlyGlDirty(8, 0x100));
  EXPECT_EQ(shader->localConstantChangeMask[0], 0xFu);
  // The generation advances once per row stored and not once per call, so a single matrix moves it
  // from 0 to 4.
  EXPECT_EQ(static_cast<const zticd::EvsHwShaderRecord*>(shader->hwRecord)->localConstantGeneration, 4u);
  GLfloat back[16] = {};
  getLocalConstantFloat_(c, GL_LOCAL_CONSTANT_VALUE_EXT, back);
  EXPECT_EQ(0, std::memcmp(back, kMatrix, sizeof back));
  GLint type = 0;
  getLocalConstantInteger_(c, GL_LOCAL_CONSTANT_DATATYPE_EXT, &type);
  EXPECT_EQ(type, 0x87C0);
  // Binding the same shader again reports the changed constants once.
  clearDirty();
  // The marks are cleared before each bind. The first rebind raises 0x1000 for the pending
  // changes, and the second finds none and leaves everything unmarked.
  bind_(1);
  EXPECT_TRUE(onlyGlDirty(8, 0x1000));
  clearDirty();
  bind_(1);
  EXPECT_TRUE(dirtyClean());
  // Another shader has no such constant.
  bind_(2);
  // The id was valid a moment ago under shader 1. Under shader 2 the same number is refused with
  // 0x501, so the lookup goes through the bound shader.
  getLocalConstantFloat_(c, GL_LOCAL_CONSTANT_VALUE_EXT, back);
  EXPECT_EQ(takeError(), 0x501u);
}

// Between begin_ and the end of a definition the setters append records in place of storing. A
// matrix makes four records and a scalar one, hence five in all, in call order.
TEST_F(ExtVertexValuesTest, InsideADefinitionValuesAreRecordedRowByRow) {
  const GLuint m = genSymbols_(GL_MATRIX_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  const GLuint c = genSymbols_(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 1);
  begin_();
  clearDirty();
  setInvariant_(m, GL_FLOAT, kMatrix);
  const GLint ints[1] = {-40};
  setLocalConstant_(c, GL_INT, ints);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(recorded(), 5);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(record(r).code, 28u);
    // The four rows name the same symbol entry, so of the fields checked here only the values tell
    // them apart, and their order has to be row 0 to row 3.
    EXPECT_EQ(record(r).result, &gc_->evs.invariants[0]);
    EXPECT_EQ(0, std::memcmp(record(r).values, kMatrix + 4 * r, 16)) << r;
  }
  EXPECT_EQ(record(4).result, &current()->localConstants[0]);
  // The integer -40 is already converted to float in the record, and the component a scalar does
  // not have is 0.
  EXPECT_EQ(record(4).values[0], -40.0f);
  EXPECT_EQ(record(4).values[1], 0.0f);
  // Nothing is stored or marked until the shader is built.
  EXPECT_EQ(gc_->evs.invariantChangeMask[0], 0u);
  EXPECT_EQ(gc_->evs.invariantValues[0][0], 0.0f);
  EXPECT_TRUE(dirtyClean());
  // A bad type inside a definition also invalidates the shader.
  setInvariant_(m, 0x1400 + 11, kMatrix);
  EXPECT_EQ(takeError(), 0x500u);
  EXPECT_EQ(current()->status, 1u);
  EXPECT_EQ(recorded(), 5);
}

// 99 is no valid coordinate or face index, so a slot that is never reached shows up. The two
// values are globals because the back-end slots are plain function pointers, which cannot capture
// a test's locals.
uint32_t texGenCoordinate = 99;
uint32_t materialFace = 99;
// Answers an id for the eye plane alone; another value gets 0, as from a back end that does not
// take it.
uint32_t recordTexGen(zticd::GlContext*, zticd::EvsShaderObject*, uint32_t coordinate, uint32_t value) {
  texGenCoordinate = coordinate;
  return value == GL_EYE_PLANE ? 0xC0000000u : 0;
}
uint32_t recordMaterial(zticd::GlContext*, zticd::EvsShaderObject*, uint32_t face, uint32_t) {
  materialFace = face;
  return 0xC0000001u;
}

// Separates three outcomes: an id, a 0 without an error for values the back end does not take, and
// a 0 with 0x500 for enums the entry point refuses itself. The error state alone tells the two
// zeros apart.
TEST_F(ExtVertexValuesTest, StateBindingsCheckTheirEnumsAndReturnIds) {
  EXPECT_EQ(bindTextureUnit_(GL_TEXTURE3_ARB, GL_CURRENT_TEXTURE_COORDS), 0xA000000Bu);
  EXPECT_EQ(bindParameter_(GL_CURRENT_VERTEX_EXT), 0xA0000000u);
  EXPECT_EQ(bindParameter_(GL_CURRENT_NORMAL), 0xA0000002u);
  EXPECT_EQ(bindParameter_(GL_CURRENT_COLOR), 0xA0000003u);
  ASSERT_EQ(takeError(), 0u);
  // Values the back end does not take: 0 without an error.
  EXPECT_EQ(bindLight_(GL_LIGHT7, GL_EMISSION), 0u);
  EXPECT_EQ(bindMaterial_(GL_FRONT, GL_POSITION), 0u);
  EXPECT_EQ(bindTexGen_(GL_TEXTURE0_ARB, GL_S, GL_TEXTURE_GEN_MODE), 0u);
  EXPECT_EQ(takeError(), 0u);

  // The binding functions take different arguments, so each call is wrapped to fit one table.
  struct Case {
    const char* what;
    std::function<GLuint()> call;
  };
  // Each row spoils one argument and keeps the others valid. Light 8, unit 8 and the coordinate
  // after Q are the first values past their ranges, which catches a limit that is off by one.
  const Case refused[] = {
      {"light 8", [&] { return bindLight_(GL_LIGHT0 + 8, GL_DIFFUSE); }},
      {"front and back", [&] { return bindMaterial_(GL_FRONT_AND_BACK, GL_DIFFUSE); }},
      {"coordinate after Q", [&] { return bindTexGen_(GL_TEXTURE0_ARB, GL_Q + 1, GL_EYE_PLANE); }},
      {"unit 8", [&] { return bindTextureUnit_(GL_TEXTURE0_ARB + 8, GL_TEXTURE_MATRIX); }},
      {"texture value", [&] { return bindTextureUnit_(GL_TEXTURE0_ARB, GL_TEXTURE_GEN_MODE); }},
      {"parameter", [&] { return bindParameter_(GL_FOG_INDEX); }},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(c.call(), 0u) << c.what;
    EXPECT_EQ(takeError(), 0x500u) << c.what;
  }

  // The slots get the coordinate and face indices.
  gc_->hw.bindTexGenParameterEXT = recordTexGen;
  gc_->hw.bindMaterialParameterEXT = recordMaterial;
  EXPECT_EQ(bindTexGen_(GL_TEXTURE0_ARB, GL_S, GL_EYE_PLANE), 0xC0000000u);
  EXPECT_EQ(texGenCoordinate, 0u);
  // The recorder answers 0 for the object plane, so only the index is checked: GL_Q - GL_S = 3.
  bindTexGen_(GL_TEXTURE5_ARB, GL_Q, GL_OBJECT_PLANE);
  EXPECT_EQ(texGenCoordinate, 3u);
  EXPECT_EQ(bindMaterial_(GL_BACK, GL_EMISSION), 0xC0000001u);
  EXPECT_EQ(materialFace, 1u);
  // The second call must bring the index from 1 back to 0, which shows that the front face is
  // passed on and not merely left over.
  bindMaterial_(GL_FRONT, GL_EMISSION);
  EXPECT_EQ(materialFace, 0u);
  EXPECT_EQ(takeError(), 0u);
}

// A variant has no array state of its own: enabling, disabling and the pointer act on the generic
// attribute array with the variant's register number.
TEST_F(ExtVertexValuesTest, VariantArraysAreTheGenericArraysOfTheirRegisters) {
  // The matrix takes four registers, 1 to 4, which pushes the next variant to register 5 while its
  // id moves on by one only.
  variant(GL_MATRIX_EXT);
  const GLuint v = variant();  // register 5
  ASSERT_EQ(v, 0x20000001u);
  EXPECT_EQ(isEnabled_(v, GL_VARIANT_ARRAY_EXT), GL_FALSE);
  enable_(v);
  EXPECT_EQ(isEnabled_(v, GL_VARIANT_ARRAY_EXT), GL_TRUE);
  // Generic arrays start at bit 16 of the mask, so register 5 is bit 21.
  EXPECT_TRUE(gc_->clientArrays.inForce->enabledMask & (1u << (16 + 5)));
  disable_(v);
  EXPECT_EQ(isEnabled_(v, GL_VARIANT_ARRAY_EXT), GL_FALSE);
  ASSERT_EQ(takeError(), 0u);
  // Static, because the context keeps the pointer after the call and may outlive the test body.
  static const GLfloat data[8] = {};
  attribPointer_(5, 4, GL_FLOAT, GL_FALSE, 0, data);
  void* p = nullptr;
  getVariantPointer_(v, GL_VARIANT_ARRAY_POINTER_EXT, &p);
  EXPECT_EQ(p, data);
  ASSERT_EQ(takeError(), 0u);

  // Three kinds of refusal follow: a wrong name gives 0x500, and an id one past the last variant
  // or from the invariants' range gives 0x501.
  EXPECT_EQ(isEnabled_(v, GL_VARIANT_VALUE_EXT), GL_FALSE);
  EXPECT_EQ(takeError(), 0x500u);
  EXPECT_EQ(isEnabled_(0x20000002u, GL_VARIANT_ARRAY_EXT), GL_FALSE);
  EXPECT_EQ(takeError(), 0x501u);
  enable_(0x40000000u);
  EXPECT_EQ(takeError(), 0x501u);
  // Reset to null, or the pointer from the successful query above would hide whether the refused
  // one wrote anything.
  p = nullptr;
  getVariantPointer_(v, GL_VARIANT_VALUE_EXT, &p);
  EXPECT_EQ(takeError(), 0x500u);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ExtVertexValuesTest, VariantQueriesAnswerTheirFixedValues) {
  const GLuint v = variant();
  // Starts at GL_TRUE so that the expected GL_FALSE must have been written by the query.
  GLboolean b = GL_TRUE;
  getVariantBoolean_(v, GL_VARIANT_VALUE_EXT, &b);
  EXPECT_EQ(b, GL_FALSE);
  GLint i = 0;
  for (GLenum pname : {0x87E5u, 0x87E6u, 0x87E7u}) {
    // Cleared for each name, so a 1 left by the previous round cannot pass for an answer.
    i = 0;
    getVariantInteger_(v, pname, &i);
    EXPECT_EQ(i, 1) << pname;
  }
  ASSERT_EQ(takeError(), 0u);
  i = 7;
  // The name after the three accepted ones is refused, and the integer query leaves the caller's 7
  // alone.
  getVariantInteger_(v, 0x87E8, &i);
  EXPECT_EQ(takeError(), 0x500u);
  EXPECT_EQ(i, 7);
  GLfloat f = 0;
  getVariantFloat_(v, GL_VARIANT_VALUE_EXT, &f);
  EXPECT_EQ(f, 1.0f);
  f = 5;
  // Unlike the integer query, the float query writes 0 even when it refuses the name: the 5 is
  // replaced and 0x500 is raised all the same.
  getVariantFloat_(v, GL_VARIANT_DATATYPE_EXT, &f);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(takeError(), 0x500u);
  glBegin(GL_POINTS);
  b = GL_TRUE;
  // Between glBegin and glEnd the query fails with 0x502 and writes nothing, so b keeps GL_TRUE
  // where the call above gave GL_FALSE.
  getVariantBoolean_(v, GL_VARIANT_VALUE_EXT, &b);
  EXPECT_EQ(b, GL_TRUE);
  EXPECT_EQ(takeError(), 0x502u);
  glEnd();
}

}  // namespace
