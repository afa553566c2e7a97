// The GLSL compiler library through its OGL_Compiler_* interface: compile
// and link results, their logs with line numbers, and malformed text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ztglsl/ztglsl.h"

namespace {

// Brings the library up and down around each test. The helpers build shaders and programs and
// record their handles, so a test that stops early at an ASSERT still has its objects deleted in
// TearDown. The helpers check with EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value; they therefore hand back a handle even after a failed check.
class GlslLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields are filled by position, so these values must stay in the order in which the
    // struct declares its members.
    GlslCompilerConfig config{8, 16, 8, -8, 7, 1024, 64, 4, 12, 12, 12};
    // A fatal failure here makes gtest skip the test body, so no test runs against a library that
    // did not start; TearDown is still called.
    ASSERT_NE(OGL_Compiler_Initialize(&config), 0u);
  }
  void TearDown() override {
    // handles_ does not record whether a handle is a shader or a program, so each one goes to both
    // delete calls. This has to happen before the library is finalized.
    for (uint32_t h : handles_) {
      OGL_Compiler_DeleteShader(h);
      OGL_Compiler_DeleteProgram(h);
    }
    OGL_Compiler_Finalize();
  }
  // Creates a shader and sets its text but does not compile it. Tests that expect a compile error,
  // or need an uncompiled shader, start here instead of with compiled().
  uint32_t shader(uint32_t kind, const char* text) {
    const uint32_t h = OGL_Compiler_CreateShader(kind);
    // Recorded before the source is set, so the shader is cleaned up even if its text is refused.
    handles_.push_back(h);
    EXPECT_NE(OGL_Compiler_SetShaderSource(h, text, 0, 0), 0u);
    return h;
  }
  // For text that must compile. A test of link behaviour can then blame a later failure on the
  // link and not on one of its shaders.
  uint32_t compiled(uint32_t kind, const char* text) {
    const uint32_t h = shader(kind, text);
    // The status is in the low byte of the result, 1 for success and 0 for failure, so the higher
    // bits are masked off before comparing. On failure the info log is added to the test output.
    EXPECT_EQ(OGL_Compiler_CompileShader(h, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(h);
    return h;
  }
  // Attaches the shaders in list order and leaves linking to the caller, who can still bind
  // locations or set feedback varyings first. An empty list gives a program with nothing attached.
  uint32_t program(std::initializer_list<uint32_t> shaders) {
    const uint32_t p = OGL_Compiler_CreateProgram();
    handles_.push_back(p);
    for (uint32_t s : shaders) EXPECT_NE(OGL_Compiler_ProgramAttachShader(p, s), 0u);
    return p;
  }
  // Handles to delete in TearDown, shaders and programs mixed.
  std::vector<uint32_t> handles_;
};

constexpr const char* kVertex = R"(#version 110
uniform mat4 mvp;
uniform vec4 tint[3];
attribute vec4 position;
attribute vec2 uv;
varying vec2 texCoord;
varying vec4 colour;
void main() {
  texCoord = uv;
  colour = tint[0] + tint[2];
  gl_Position = mvp * position;
}
)";

// Shares tint and both varyings with kVertex, and declares scale and image for itself. It reads
// just tint[1]. The malformed-text test also uses it as the valid text that it mutates.
constexpr const char* kFragment = R"(#version 110
uniform sampler2D image;
uniform vec4 tint[3];
uniform float scale;
varying vec2 texCoord;
varying vec4 colour;
void main() {
  gl_FragColor = texture2D(image, texCoord) * colour * scale + tint[1];
}
)";

TEST_F(GlslLibrary, HandlesAreDistinctAndKindsAreChecked) {
  // The three accepted kinds. The same numbers index the per-stage arrays of the link records:
  // used[0] is the vertex stage and used[2] the fragment stage.
  const uint32_t v = OGL_Compiler_CreateShader(0), g = OGL_Compiler_CreateShader(1), f = OGL_Compiler_CreateShader(2);
  const uint32_t p = OGL_Compiler_CreateProgram();
  // These handles were made without the helpers, so they are put in the list by hand for TearDown.
  handles_ = {v, g, f, p};
  EXPECT_NE(v, 0u);
  EXPECT_NE(v, g);
  EXPECT_NE(g, f);
  EXPECT_NE(f, p);
  // An unknown kind gives handle 0, the value that the checks above rule out for a real object.
  EXPECT_EQ(OGL_Compiler_CreateShader(3), 0u);
  // A shader is no program and a program no shader.
  EXPECT_EQ(OGL_Compiler_ProgramAttachShader(v, f), 0u);
  EXPECT_EQ(OGL_Compiler_ProgramAttachShader(p, p), 0u);
  // Setting source also checks the kind of its handle: a program is refused even though the text
  // is valid.
  EXPECT_EQ(OGL_Compiler_SetShaderSource(p, "void main(){}", 0, 0), 0u);
  EXPECT_NE(OGL_Compiler_ProgramAttachShader(p, v), 0u);
  EXPECT_EQ(OGL_Compiler_ProgramAttachShader(p, v), 0u) << "attached twice";
  // Detaching undoes the attach once; a second detach finds nothing to remove and reports 0.
  EXPECT_NE(OGL_Compiler_ProgramDetachShader(p, v), 0u);
  EXPECT_EQ(OGL_Compiler_ProgramDetachShader(p, v), 0u);
}

TEST_F(GlslLibrary, SourceIsCopiedAndReportedBack) {
  char text[] = "void main() {}";
  const uint32_t s = shader(0, text);
  // Changes the caller's buffer after the call. The text read back below must still start with
  // 'v', which shows that the library kept its own copy.
  text[0] = 'X';
  EXPECT_STREQ(OGL_Compiler_GetShaderSource(s), "void main() {}");
  // The length leaves out the terminator: "void main() {}" is 14 characters.
  EXPECT_EQ(OGL_Compiler_GetShaderSourceLength(s), 14u);
  // Nothing has been compiled yet, so there is no log.
  EXPECT_EQ(OGL_Compiler_GetInfoLogLength(s), 0u);
}

TEST_F(GlslLibrary, CompatibilityProgramCompilesAndLinks) {
  // The text has no #version line and relies on the fixed-function built-ins. It may begin with a
  // newline because no directive has to come first.
  const uint32_t v = compiled(0, R"(
varying vec4 c;
void main() {
  c = gl_Color * gl_LightSource[0].diffuse;
  gl_TexCoord[1] = gl_MultiTexCoord1;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
  gl_FrontColor = gl_Color;
  gl_FogFragCoord = gl_Fog.start;
})");
  // Reads gl_TexCoord[1] inside a loop and writes gl_FragData[0], so both the input and the output
  // record must carry their element's index in the name.
  const uint32_t f = compiled(2, R"(
uniform sampler2D t;
varying vec4 c;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i) sum += texture2D(t, gl_TexCoord[1].xy + float(i));
  gl_FragData[0] = sum * c * gl_Color;
})");
  // Vertex and fragment stage linked as a pair, so the varying c has to match between them.
  const uint32_t p = program({v, f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  // Attributes: the position and texture set 1 with their usage codes.
  ASSERT_EQ(info.attributeCount, 3u);
  // Each built-in attribute is found by name and usage code, here 6 for a colour, 4 for a texture
  // coordinate and 0 for the position. usageIndex tells apart attributes with the same code, so
  // gl_MultiTexCoord1 has index 1.
  EXPECT_STREQ(info.attributes[0].name, "gl_Color");
  EXPECT_EQ(info.attributes[0].usage, 6u);
  EXPECT_STREQ(info.attributes[1].name, "gl_MultiTexCoord1");
  EXPECT_EQ(info.attributes[1].usage, 4u);
  EXPECT_EQ(info.attributes[1].usageIndex, 1u);
  EXPECT_STREQ(info.attributes[2].name, "gl_Vertex");
  EXPECT_EQ(info.attributes[2].usage, 0u);
  // Registers follow the order of the records: gl_Vertex is the third record and sits in register
  // 2.
  EXPECT_EQ(info.attributes[2].inputRegister, 2u);
  // The fragment stage reads texture set 1 as one record of its own.
  bool texCoord1 = false;
  // Searches by name so that the check does not depend on the order of the input records.
  for (uint32_t i = 0; i < info.fragmentInputCount; ++i)
    if (std::strcmp(info.fragmentInputs[i].name, "gl_TexCoord[1]") == 0)
      texCoord1 = info.fragmentInputs[i].usage == 4 && info.fragmentInputs[i].usageIndex == 1;
  EXPECT_TRUE(texCoord1);
  // A lower bound: the test needs the first output record and leaves open whether more follow.
  ASSERT_GE(info.fragmentOutputCount, 1u);
  EXPECT_STREQ(info.fragmentOutputs[0].name, "gl_FragData[0]");
  ASSERT_EQ(info.samplerCount, 1u);
  EXPECT_EQ(info.samplers[0].type, 26u);
  // The sampler is marked as used in the fragment stage and unused in the vertex stage, which
  // never declares it.
  EXPECT_EQ(info.samplers[0].stages[0].used[2], 1u);
  EXPECT_EQ(info.samplers[0].stages[0].used[0], 0u);
}

TEST_F(GlslLibrary, UniformRecordsLayOutOneRegisterPerColumn) {
  const uint32_t p = program({compiled(0, kVertex), compiled(2, kFragment)});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  // Three uniforms for four declarations by name: tint is declared in both stages but gets one
  // record, and the sampler image is listed apart in info.samplers.
  ASSERT_EQ(info.settableCount, 3u);
  ASSERT_EQ(info.listedCount, 3u);
  ASSERT_EQ(info.totalCount, 3u);
  const GlslUniformRecord* u = info.uniforms;
  // mvp: vertex only, a 4x4 matrix of 16 words in registers 0-3.
  EXPECT_STREQ(u[0].name, "mvp");
  EXPECT_EQ(u[0].type, 14u);
  EXPECT_EQ(u[0].components, 16u);
  EXPECT_EQ(u[0].elements, 1u);
  EXPECT_EQ(u[0].used[0], 1u);
  EXPECT_EQ(u[0].used[2], 0u);
  // Offsets and extents count words, four to a register, and an extent is the end of the range,
  // not its length. For mvp that is 0 to 16, so the next uniform in the vertex stage starts at 16.
  EXPECT_EQ(u[0].offset[0], 0u);
  EXPECT_EQ(u[0].extent[0], 16u);
  EXPECT_EQ(u[0].block, -1);
  // tint[3]: both stages; after mvp in the vertex stage, first in the fragment stage.
  EXPECT_STREQ(u[1].name, "tint");
  EXPECT_EQ(u[1].type, 11u);
  EXPECT_EQ(u[1].elements, 3u);
  EXPECT_EQ(u[1].activeSize, 3u);
  EXPECT_EQ(u[1].used[0], 1u);
  EXPECT_EQ(u[1].used[2], 1u);
  EXPECT_EQ(u[1].offset[0], 16u);
  // 16 + 3 * 4 = 28: the whole declared array is covered, although the vertex shader reads
  // elements 0 and 2 alone.
  EXPECT_EQ(u[1].extent[0], 28u);
  // Each stage has its own layout. mvp is not in the fragment stage, so tint starts at word 0
  // there and ends at 12.
  EXPECT_EQ(u[1].offset[2], 0u);
  EXPECT_EQ(u[1].extent[2], 12u);
  // Counted in bytes, unlike the offsets: one vec4 register of four 4-byte floats.
  EXPECT_EQ(u[1].arrayStride, 16u);
  // scale: a float after tint in the fragment stage, one word of its register.
  EXPECT_STREQ(u[2].name, "scale");
  EXPECT_EQ(u[2].type, 8u);
  EXPECT_EQ(u[2].offset[2], 12u);
  EXPECT_EQ(u[2].extent[2], 13u);
  // A plain uniform names itself as its top level, so this is scale's own index. Members of a
  // struct point to the struct's record instead.
  EXPECT_EQ(u[2].topLevel, 2u);
  // The longest names, such as "scale", have 5 characters; the terminator makes 6. The array
  // counts as "tint", without an index.
  EXPECT_EQ(info.maxUniformNameLength, 6u);
  // Generic attributes take locations from 0 in order; varyings match by name.
  ASSERT_EQ(info.attributeCount, 2u);
  EXPECT_STREQ(info.attributes[0].name, "position");
  // Usage 1 marks a generic attribute, and usageIndex is then its location.
  EXPECT_EQ(info.attributes[0].usage, 1u);
  EXPECT_EQ(info.attributes[0].usageIndex, 0u);
  EXPECT_EQ(info.attributes[1].usageIndex, 1u);
  EXPECT_EQ(info.attributes[1].type, 9u);
  ASSERT_EQ(info.fragmentInputCount, 2u);
  ASSERT_EQ(info.samplerCount, 1u);
  EXPECT_STREQ(info.samplers[0].name, "image");
  EXPECT_EQ(info.samplers[0].stages[0].slot[2], 0u);
}

// The built-in state a program reads is a set of state records after the
// listed ones, in the order of first reference: their state code, the
// stages that read them, laid out after the program's own uniforms; a
// built-in struct is one record per member (and element).
TEST_F(GlslLibrary, BuiltinStateRecordsFollowTheListedOnes) {
  // Reads four built-ins in a fixed order: normal matrix, normal scale, modelview-projection
  // matrix, light 0. The expected record indices below depend on that order, so moving a term in
  // this text changes the table.
  const uint32_t v = compiled(0, R"(
uniform vec4 k;
varying vec3 n;
void main() {
  n = gl_NormalMatrix * gl_Normal * gl_NormalScale;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + k + gl_LightSource[0].diffuse;
})");
  // Reads a single matrix that the vertex stage does not use, which shows a state record belonging
  // to one stage only.
  const uint32_t f = compiled(2, R"(
varying vec3 n;
void main() { gl_FragColor = gl_ModelViewMatrixInverseTranspose * vec4(n, 1.0); }
)");
  const uint32_t p = program({v, f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  // k is the only uniform declared in the text, so the built-in records start at index 1.
  ASSERT_EQ(info.settableCount, 1u);
  ASSERT_EQ(info.listedCount, 1u);
  // One record for k, three for the normal matrix, normal scale and modelview-projection matrix,
  // twelve for the members of light 0, and one for the fragment stage's matrix: 1 + 3 + 12 + 1 =
  // 17.
  ASSERT_EQ(info.totalCount, 17u);
  // One expected record. Digits 0 and 2 at the end of a field name stand for the vertex and
  // fragment stage.
  struct Want {
    uint32_t index;
    const char* name;
    uint32_t code, type, components, used0, used2, offset0, offset2, extent0;
  };
  // The vertex offsets can be followed by hand. k fills words 0 to 4. The mat3 starts at 4 and
  // takes a register per column, but its last column uses three words, so it ends at 4 + 8 + 3 =
  // 15. The next record starts on a fresh register at 16. A stage that does not read a record
  // reports 0 for it.
  const Want want[] = {
      {1, "gl_NormalMatrix", 5, 13, 9, 1, 0, 4, 0, 15},
      {2, "gl_NormalScale", 18, 8, 1, 1, 0, 16, 0, 17},
      {3, "gl_ModelViewProjectionMatrix", 3, 14, 16, 1, 0, 20, 0, 36},
      {4, "gl_LightSource[0].ambient", 40, 11, 4, 1, 0, 36, 0, 40},
      {5, "gl_LightSource[0].diffuse", 41, 11, 4, 1, 0, 40, 0, 44},
      {8, "gl_LightSource[0].halfVector", 44, 11, 4, 1, 0, 52, 0, 56},
      {9, "gl_LightSource[0].spotDirection", 45, 10, 3, 1, 0, 56, 0, 59},
      {12, "gl_LightSource[0].spotCosCutoff", 48, 8, 1, 1, 0, 68, 0, 69},
      {15, "gl_LightSource[0].quadraticAttenuation", 51, 8, 1, 1, 0, 80, 0, 81},
      {16, "gl_ModelViewMatrixInverseTranspose", 14, 14, 16, 0, 1, 0, 0, 0},
  };
  for (const Want& w : want) {
    const GlslUniformRecord& r = info.uniforms[w.index];
    SCOPED_TRACE(w.name);
    EXPECT_STREQ(r.name, w.name);
    EXPECT_EQ(r.builtinState, w.code);
    EXPECT_EQ(r.type, w.type);
    EXPECT_EQ(r.components, w.components);
    EXPECT_EQ(r.elements, 1u);
    EXPECT_EQ(r.firstUsedElement, 0u);
    EXPECT_EQ(r.activeSize, 1u);
    // Each member of a built-in struct is its own top level; there is no extra record for the
    // struct, unlike a struct that the program declares.
    EXPECT_EQ(r.topLevel, w.index);
    EXPECT_EQ(r.block, -1);
    EXPECT_EQ(r.used[0], w.used0);
    EXPECT_EQ(r.used[2], w.used2);
    EXPECT_EQ(r.slot[0], 0u);
    EXPECT_EQ(r.offset[0], w.offset0);
    EXPECT_EQ(r.offset[2], w.offset2);
    EXPECT_EQ(r.extent[0], w.extent0);
  }
  // Light 0's twelve members take codes 40 to 51 in their order.
  for (uint32_t m = 0; m < 12; ++m) EXPECT_EQ(info.uniforms[4 + m].builtinState, 40 + m) << m;
  // The only uniform in the fragment stage, so its 16 words start at 0.
  EXPECT_EQ(info.uniforms[16].extent[2], 16u);
}

// Built-in arrays keep the elements up to the highest one read: an array of
// them is one record of that many elements; an array of structs a record
// per member of each element. Light products, the light model, fog, point,
// depth range and clip planes carry their own codes.
TEST_F(GlslLibrary, BuiltinArraysAndStructsCarryTheirCodes) {
  // The vertex stage reads no state at all, so the records below must come from the fragment stage
  // alone.
  const uint32_t v = compiled(0, "void main() { gl_Position = gl_Vertex; }");
  // Indexes some arrays above element 0 on purpose: gl_TextureMatrix[1] needs elements 0 and 1,
  // and gl_ClipPlane[2] needs three. The order of the terms sets the order of the records and so
  // the offsets in the table.
  const uint32_t f = compiled(2, R"(#version 120
void main() {
  gl_FragColor = gl_TextureMatrix[1][3] + gl_FrontLightProduct[1].diffuse + gl_ClipPlane[2]
      + gl_EyePlaneQ[0] + vec4(gl_Fog.scale, gl_DepthRange.diff, gl_Point.size, 0.0)
      + gl_BackLightModelProduct.sceneColor + gl_BackMaterial.shininess;
})");
  const uint32_t p = program({v, f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  // A successful link should also have produced code for this stage; the log is printed if it did
  // not.
  EXPECT_NE(OGL_Compiler_GetBinFragmentExecutable(p), nullptr) << OGL_Compiler_GetInfoLog(p);
  struct Want {
    const char* name;
    uint32_t code, elements, offset2, extent2;
  };
  // Worked offsets: two matrices take 2 * 16 = 32 words, so the light products start at 32. Each
  // element has three vec4 members, 12 words, so element 1 starts at 44 and its diffuse member at
  // 48. Codes also run on across elements: [0].ambient is 139, and three members later [1].ambient
  // would be 142, which makes [1].diffuse 143.
  const Want want[] = {
      {"gl_TextureMatrix", 4, 2, 0, 32},
      {"gl_FrontLightProduct[0].ambient", 139, 1, 32, 36},
      {"gl_FrontLightProduct[1].diffuse", 143, 1, 48, 52},
      {"gl_FrontLightProduct[1].specular", 144, 1, 52, 56},
      {"gl_ClipPlane", 22, 3, 56, 68},
      {"gl_EyePlaneQ", 191, 1, 68, 72},
      {"gl_Fog.color", 196, 1, 72, 76},
      {"gl_Fog.scale", 200, 1, 88, 89},
      {"gl_DepthRange.near", 19, 1, 92, 93},
      {"gl_DepthRange.diff", 21, 1, 100, 101},
      {"gl_Point.size", 23, 1, 104, 105},
      {"gl_Point.distanceQuadraticAttenuation", 29, 1, 128, 129},
      {"gl_BackLightModelProduct.sceneColor", 138, 1, 132, 136},
      {"gl_BackMaterial.emission", 35, 1, 136, 140},
      {"gl_BackMaterial.shininess", 39, 1, 152, 153},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const GlslUniformRecord* r = nullptr;
    // State records lie between listedCount and totalCount, so the search covers that range and
    // skips uniforms declared by the program.
    for (uint32_t i = info.listedCount; i < info.totalCount; ++i)
      if (std::strcmp(info.uniforms[i].name, w.name) == 0) r = &info.uniforms[i];
    // Fatal, because the lines below dereference r.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->builtinState, w.code);
    EXPECT_EQ(r->elements, w.elements);
    EXPECT_EQ(r->activeSize, w.elements);
    EXPECT_EQ(r->firstUsedElement, 0u);
    EXPECT_EQ(r->used[0], 0u);
    EXPECT_EQ(r->used[2], 1u);
    EXPECT_EQ(r->offset[2], w.offset2);
    EXPECT_EQ(r->extent[2], w.extent2);
  }
  // Reading one member brings in the whole struct: 1 texture matrix, 2 * 3 light products, 1 clip
  // plane array, 1 eye plane, 5 fog, 3 depth range, 7 point, 1 light model product and 5 material
  // records make 30.
  EXPECT_EQ(info.totalCount, 30u);
}

// A "bindable uniform" (the extension's directive and word blanked for the
// front end) is a bindable record in a constant-buffer slot of its own,
// from word 0, per stage; the plain uniforms stay in slot 0.
TEST_F(GlslLibrary, BindableUniformsTakeASlotOfTheirOwn) {
  // Shares the bindable uniform shift with the fragment stage, so both stages must agree on its
  // record.
  const uint32_t v = compiled(0, R"(#version 120
#extension GL_EXT_bindable_uniform : enable
bindable uniform vec4 shift;
void main() { gl_Position = gl_Vertex + shift; })");
  // Mixes a plain uniform with two bindable ones. The two spaces in "bindable  uniform" check that
  // the word is recognised whatever the spacing before uniform.
  const uint32_t f = compiled(2, R"(#version 120
#extension GL_EXT_bindable_uniform : enable
uniform vec4 k;
bindable uniform mat2 turn;
bindable  uniform vec4 shift;
void main() { gl_FragColor = k + shift + vec4(turn[1], 0.0, 0.0); })");
  // Accepting the extension must not leave a warning in the log.
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(f), "");
  const uint32_t p = program({v, f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  EXPECT_NE(OGL_Compiler_GetBinFragmentExecutable(p), nullptr) << OGL_Compiler_GetInfoLog(p);
  EXPECT_NE(OGL_Compiler_GetBinVertexExecutable(p), nullptr) << OGL_Compiler_GetInfoLog(p);
  struct Want {
    const char* name;
    uint32_t bindable, used0, slot0, slot2, offset2, extent2;
  };
  // shift and turn both start at word 0 because each has a slot to itself, and k also starts at 0,
  // in slot 0. In the fragment text turn is declared before shift yet takes slot 2, so slots do
  // not follow declaration order there. turn is a mat2: its second column starts at word 4 and
  // uses two words, hence the extent of 6.
  const Want want[] = {
      {"shift", 1, 1, 1, 1, 0, 4},
      {"k", 0, 0, 0, 0, 0, 4},
      {"turn", 1, 0, 0, 2, 0, 6},
  };
  ASSERT_EQ(info.listedCount, 3u);
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const GlslUniformRecord* r = nullptr;
    for (uint32_t i = 0; i < info.listedCount; ++i)
      if (std::strcmp(info.uniforms[i].name, w.name) == 0) r = &info.uniforms[i];
    // Stops the test before r is dereferenced.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bindable, w.bindable);
    EXPECT_EQ(r->used[0], w.used0);
    EXPECT_EQ(r->slot[0], w.slot0);
    EXPECT_EQ(r->used[2], 1u);
    EXPECT_EQ(r->slot[2], w.slot2);
    EXPECT_EQ(r->offset[2], w.offset2);
    EXPECT_EQ(r->extent[2], w.extent2);
  }
}

// ftransform() reads the position and the modelview-projection matrix:
// both are listed though the text names neither, and the stage has code.
TEST_F(GlslLibrary, FtransformListsThePositionAndTheMatrix) {
  // Uses one generic attribute next to ftransform(), so the test can see how the implied position
  // and the declared attribute share registers and locations.
  const uint32_t p = program({compiled(0, "attribute vec4 w;\nvoid main() { gl_Position = ftransform() + w; }"),
                              compiled(2, "void main() { gl_FragColor = vec4(1.0); }")});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(p), "");
  // The declared w comes first and the implied gl_Vertex after it, in register 1.
  ASSERT_EQ(info.attributeCount, 2u);
  EXPECT_STREQ(info.attributes[1].name, "gl_Vertex");
  EXPECT_EQ(info.attributes[1].usage, 0u);
  EXPECT_EQ(info.attributes[1].type, 11u);
  EXPECT_EQ(info.attributes[1].inputRegister, 1u);
  // The generic attribute keeps off the position's location.
  EXPECT_EQ(info.attributes[0].usageIndex, 1u);
  // No uniform is declared, so the matrix counts in totalCount but not in listedCount, and being
  // the first record it has index 0.
  ASSERT_EQ(info.listedCount, 0u);
  ASSERT_EQ(info.totalCount, 1u);
  EXPECT_STREQ(info.uniforms[0].name, "gl_ModelViewProjectionMatrix");
  EXPECT_EQ(info.uniforms[0].builtinState, 3u);
  EXPECT_EQ(info.uniforms[0].type, 14u);
  EXPECT_EQ(info.uniforms[0].used[0], 1u);
  EXPECT_EQ(info.uniforms[0].used[2], 0u);
  EXPECT_EQ(info.uniforms[0].extent[0], 16u);
  EXPECT_NE(OGL_Compiler_GetBinVertexExecutable(p), nullptr);
}

TEST_F(GlslLibrary, MatrixShapesStructsAndSamplerArrays) {
  // mat3x2 has three columns of two rows and mat2x3 two columns of three, so a layout that swapped
  // rows and columns would give other extents below.
  const uint32_t f = compiled(2, R"(#version 120
struct Light { vec3 colour; float power; mat3x2 shape[2]; };
uniform Light lights[2];
uniform mat2x3 m23;
uniform ivec2 counts;
uniform bool enabled;
uniform sampler2DShadow shadows[2];
uniform samplerCube sky;
void main() {
  vec3 c = lights[1].colour * lights[0].power + m23 * vec2(lights[0].shape[1][0]);
  float s = shadow2D(shadows[1], c).r + textureCube(sky, c).r;
  gl_FragColor = vec4(c * s * float(counts.y), enabled ? 1.0 : 0.0);
})");
  // A fragment shader alone links; no vertex stage is needed here.
  const uint32_t p = program({f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  struct Expect {
    const char* name;
    uint32_t type, components, elements, offset, extent;
  };
  // A matrix takes a register per column. shape starts at word 8 and each of its elements takes 3
  // * 4 = 12 words; the last column of the second starts at 8 + 12 + 8 = 28 and uses two, so the
  // extent is 30. One Light thus spans 32 words after rounding up, and lights[1] repeats the
  // layout from there. m23 then ends at 64 + 4 + 3 = 71.
  const Expect leaves[] = {
      {"lights[0].colour", 10, 3, 1, 0, 3},   {"lights[0].power", 8, 1, 1, 4, 5},
      {"lights[0].shape", 17, 6, 2, 8, 30},   {"lights[1].colour", 10, 3, 1, 32, 35},
      {"lights[1].power", 8, 1, 1, 36, 37},   {"lights[1].shape", 17, 6, 2, 40, 62},
      {"m23", 15, 6, 1, 64, 71},              {"counts", 1, 2, 1, 72, 74},
      {"enabled", 4, 1, 1, 76, 77},
  };
  // The leaves can be set; the record for the struct array itself is listed as well but comes
  // after them, which is the one extra in listedCount.
  ASSERT_EQ(info.settableCount, std::size(leaves));
  ASSERT_EQ(info.listedCount, std::size(leaves) + 1);
  for (size_t i = 0; i < std::size(leaves); ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    SCOPED_TRACE(leaves[i].name);
    EXPECT_STREQ(r.name, leaves[i].name);
    EXPECT_EQ(r.type, leaves[i].type);
    EXPECT_EQ(r.components, leaves[i].components);
    EXPECT_EQ(r.elements, leaves[i].elements);
    EXPECT_EQ(r.offset[2], leaves[i].offset);
    EXPECT_EQ(r.extent[2], leaves[i].extent);
    // The first six leaves are members of lights and point to its record at index 9. The others
    // are their own top level.
    EXPECT_EQ(r.topLevel, i < 6 ? 9u : i);
  }
  const GlslUniformRecord& light = info.uniforms[9];
  EXPECT_STREQ(light.name, "lights");
  EXPECT_EQ(light.type, 55u);
  // Components of one element: 3 for colour, 1 for power and 2 * 6 for shape, 16 in all.
  EXPECT_EQ(light.components, 16u);
  EXPECT_EQ(light.elements, 2u);
  ASSERT_EQ(info.samplerCount, 2u);
  EXPECT_EQ(info.samplers[0].type, 32u);
  EXPECT_EQ(info.samplers[0].elements, 2u);
  // stages is indexed by array element here, and slot by shader stage: shadows[1] has slot 1 in
  // the fragment stage. sky follows both elements and so gets slot 2.
  EXPECT_EQ(info.samplers[0].stages[1].slot[2], 1u);
  EXPECT_EQ(info.samplers[1].type, 28u);
  EXPECT_EQ(info.samplers[1].stages[0].slot[2], 2u);
}

TEST_F(GlslLibrary, BoundLocationsAreKept) {
  const uint32_t p = program({compiled(0, kVertex), compiled(2, kFragment)});
  // Bindings are made before the link, which is when locations are assigned.
  EXPECT_NE(OGL_Compiler_BindAttribLocation(p, 5, "position"), 0u);
  // Location 16 is out of range and built-in names can't be bound. Both calls are refused, and
  // neither may disturb the link that follows.
  EXPECT_EQ(OGL_Compiler_BindAttribLocation(p, 16, "uv"), 0u);
  EXPECT_EQ(OGL_Compiler_BindAttribLocation(p, 1, "gl_Vertex"), 0u);
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  EXPECT_EQ(info.attributes[0].usageIndex, 5u);
  // uv has no binding in force, so it gets the lowest free location, 0, although position is
  // declared before it.
  EXPECT_EQ(info.attributes[1].usageIndex, 0u);

  const uint32_t f = compiled(2, R"(#version 130
out vec4 first;
out vec4 second;
void main() { first = vec4(1.0); second = vec4(0.5); })");
  const uint32_t q = program({f});
  // Binds the second output to colour 0, which pushes the unbound first output to colour 1. The
  // records keep declaration order, so the colours come out as 1, 0.
  EXPECT_NE(OGL_Compiler_BindFragDataLocation(q, 0, "second"), 0u);
  EXPECT_EQ(OGL_Compiler_BindFragDataLocation(q, 8, "first"), 0u);
  ASSERT_EQ(OGL_Compiler_LinkProgram(q, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(q);
  ASSERT_EQ(info.fragmentOutputCount, 2u);
  EXPECT_STREQ(info.fragmentOutputs[0].name, "first");
  EXPECT_EQ(info.fragmentOutputs[0].color, 1u);
  EXPECT_EQ(info.fragmentOutputs[1].color, 0u);
}

// The usage code and index of every built-in attribute, output and input.
TEST_F(GlslLibrary, BuiltinsCarryTheirUsageCodes) {
  // Writes every output that the table below expects, so that each one gets a record.
  const uint32_t v = compiled(0, R"(#version 120
varying vec4 user0;
varying vec2 user1;
void main() {
  user0 = gl_Normal.xyzz + gl_SecondaryColor + vec4(gl_FogCoord);
  user1 = gl_MultiTexCoord3.xy;
  gl_Position = gl_Vertex;
  gl_PointSize = 2.0;
  gl_ClipVertex = gl_Vertex;
  gl_FrontColor = gl_Color;
  gl_FrontSecondaryColor = gl_Color;
  gl_BackColor = gl_Color;
  gl_BackSecondaryColor = gl_Color;
  gl_TexCoord[2] = gl_Color;
  gl_FogFragCoord = 1.0;
})");
  const uint32_t f = compiled(2, R"(#version 120
varying vec4 user0;
varying vec2 user1;
void main() {
  vec4 c = gl_Color + gl_SecondaryColor + gl_TexCoord[2] + vec4(gl_FogFragCoord) + gl_FragCoord + user0;
  c += vec4(gl_PointCoord, user1) * (gl_FrontFacing ? 1.0 : 0.0);
  gl_FragData[0] = c;
  gl_FragData[1] = c;
})");
  const uint32_t p = program({v, f});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  struct Expect {
    const char* name;
    uint32_t usage, index;
  };
  // Looks up each expected record by name, whatever its position, and reports a missing one
  // through found. It ignores records that are not in the list. The pointer is a template
  // parameter so that one lambda serves the attribute, output and input arrays.
  auto check = [](const char* what, auto* records, uint32_t count, std::initializer_list<Expect> expected) {
    for (const Expect& e : expected) {
      SCOPED_TRACE(std::string(what) + " " + e.name);
      bool found = false;
      for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(records[i].name, e.name) != 0) continue;
        found = true;
        EXPECT_EQ(records[i].usage, e.usage);
        EXPECT_EQ(records[i].usageIndex, e.index);
      }
      EXPECT_TRUE(found);
    }
  };
  check("attribute", info.attributes, info.attributeCount,
        {{"gl_Vertex", 0, 0}, {"gl_Normal", 2, 0}, {"gl_Color", 6, 0}, {"gl_SecondaryColor", 6, 1},
         {"gl_FogCoord", 7, 0}, {"gl_MultiTexCoord3", 4, 3}});
  // The four colour outputs share usage 6 and are told apart by index: front 0, front secondary 1,
  // back 2, back secondary 3.
  check("vertex output", info.vertexOutputs, info.vertexOutputCount,
        {{"gl_Position", 0, 0}, {"gl_PointSize", 5, 0}, {"gl_ClipVertex", 8, 0}, {"gl_FrontColor", 6, 0},
         {"gl_FrontSecondaryColor", 6, 1}, {"gl_BackColor", 6, 2}, {"gl_BackSecondaryColor", 6, 3},
         {"gl_TexCoord[2]", 4, 2}, {"gl_FogFragCoord", 7, 0}, {"user0", 1, 0}, {"user1", 1, 1}});
  // Stages pair up by usage and index, not by name: gl_FrontColor is written as 6/0 and read as
  // gl_Color with the same 6/0. User varyings use code 1 with an index that agrees on both sides.
  check("fragment input", info.fragmentInputs, info.fragmentInputCount,
        {{"gl_Color", 6, 0}, {"gl_SecondaryColor", 6, 1}, {"gl_TexCoord[2]", 4, 2}, {"gl_FogFragCoord", 7, 0},
         {"gl_FragCoord", 3, 0}, {"gl_FrontFacing", 9, 0}, {"gl_PointCoord", 10, 0}, {"user0", 1, 0},
         {"user1", 1, 1}});
  ASSERT_GE(info.fragmentOutputCount, 2u);
  EXPECT_STREQ(info.fragmentOutputs[1].name, "gl_FragData[1]");
  // gl_FragData[1] goes to colour 1 in output register 1.
  EXPECT_EQ(info.fragmentOutputs[1].color, 1u);
  EXPECT_EQ(info.fragmentOutputs[1].outputRegister, 1u);
}

// gl_VertexID is an int input of usage 12 in a register of its own after
// the declared attributes, which the driver feeds; one past the 16
// registers fails the link.
TEST_F(GlslLibrary, TheVertexNumberTakesAnInputRegisterOfItsOwn) {
  // The two declared attributes take registers 0 and 1, which leaves 2 for gl_VertexID. Both are
  // read in main.
  const uint32_t p = program({compiled(0, "#version 130\nin vec4 p;\nin vec2 q;\n"
                                          "void main() { gl_Position = p * float(gl_VertexID) + q.xyxy; }")});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  ASSERT_EQ(info.attributeCount, 3u);
  EXPECT_STREQ(info.attributes[2].name, "gl_VertexID");
  EXPECT_EQ(info.attributes[2].usage, 12u);
  EXPECT_EQ(info.attributes[2].usageIndex, 0u);
  EXPECT_EQ(info.attributes[2].type, 0u);
  EXPECT_EQ(info.attributes[2].inputRegister, 2u);
  EXPECT_EQ(info.attributes[2].elements, 1u);
  EXPECT_EQ(info.attributes[0].inputRegister, 0u);
  EXPECT_EQ(info.attributes[1].inputRegister, 1u);
  // The position ftransform() reads comes after it, in a register of its own.
  const uint32_t moved = program({compiled(0, "#version 130\nout vec4 c;\n"
                                              "void main() { c = vec4(float(gl_VertexID)); gl_Position = ftransform(); }")});
  ASSERT_EQ(OGL_Compiler_LinkProgram(moved, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(moved);
  ASSERT_EQ(info.attributeCount, 2u);
  EXPECT_STREQ(info.attributes[0].name, "gl_VertexID");
  EXPECT_EQ(info.attributes[0].inputRegister, 0u);
  EXPECT_STREQ(info.attributes[1].name, "gl_Vertex");
  EXPECT_EQ(info.attributes[1].inputRegister, 1u);
  // Builds a shader with attributes a0 to a15. The sum reads each one so that all are active and
  // fill the 16 registers, and gl_VertexID would need a seventeenth.
  std::string sixteen = "#version 130\n";
  std::string sum = "vec4(float(gl_VertexID))";
  for (int k = 0; k < 16; ++k) {
    sixteen += "in vec4 a" + std::to_string(k) + ";\n";
    sum += " + a" + std::to_string(k);
  }
  sixteen += "void main() { gl_Position = " + sum + "; }";
  // The shader itself must compile, since compiled() checks it; the limit is found at link time.
  const uint32_t full = program({compiled(0, sixteen.c_str())});
  EXPECT_EQ(OGL_Compiler_LinkProgram(full, &info, 0) & 0xFF, 0u);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(full), "ERROR: Linking: gl_VertexID does not fit below 16 input registers\n");
}

// gl_InstanceID is an int input of usage 13 in a register of its own, as
// gl_VertexID is, both after the declared attributes; one past the 16
// registers fails the link.
TEST_F(GlslLibrary, TheInstanceNumberTakesAnInputRegisterOfItsOwn) {
  // Reads gl_InstanceID before gl_VertexID, yet the table below expects the vertex number in the
  // lower register, so the order of use does not decide it.
  const uint32_t p = program({compiled(0, "#version 140\nin vec4 p;\n"
                                          "void main() { gl_Position = p * float(gl_InstanceID + gl_VertexID); }")});
  GlslLinkInfo info{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  ASSERT_EQ(info.attributeCount, 3u);
  const struct {
    const char* name;
    uint32_t usage, inputRegister;
  } kRecords[] = {{"p", 1, 0}, {"gl_VertexID", 12, 1}, {"gl_InstanceID", 13, 2}};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(kRecords[k].name);
    bool found = false;
    for (uint32_t i = 0; i < info.attributeCount; ++i) {
      if (std::string(info.attributes[i].name) != kRecords[k].name) continue;
      found = true;
      EXPECT_EQ(info.attributes[i].usage, kRecords[k].usage);
      EXPECT_EQ(info.attributes[i].inputRegister, kRecords[k].inputRegister);
      EXPECT_EQ(info.attributes[i].elements, 1u);
      // Skips p, the only record with usage 1: it is a vec4 and not an int, so the type code 0 of
      // the two built-ins does not apply to it.
      if (kRecords[k].usage != 1) EXPECT_EQ(info.attributes[i].type, 0u);
      if (kRecords[k].usage != 1) EXPECT_EQ(info.attributes[i].usageIndex, 0u);
    }
    EXPECT_TRUE(found);
  }
  std::string sixteen = "#version 140\n";
  std::string sum = "vec4(float(gl_InstanceID))";
  for (int k = 0; k < 16; ++k) {
    sixteen += "in vec4 a" + std::to_string(k) + ";\n";
    sum += " + a" + std::to_string(k);
  }
  // As for the vertex number, all 16 registers are taken by attributes in use, so the built-in is
  // the one that does not fit and is named in the log.
  sixteen += "void main() { gl_Position = " + sum + "; }";
  const uint32_t full = program({compiled(0, sixteen.c_str())});
  EXPECT_EQ(OGL_Compiler_LinkProgram(full, &info, 0) & 0xFF, 0u);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(full), "ERROR: Linking: gl_InstanceID does not fit below 16 input registers\n");
}

// Wrong programs: the log names the line of the fault.
TEST_F(GlslLibrary, CompileErrorsNameTheirLine) {
  struct Case {
    uint32_t kind;
    const char* text;
    const char* logPart;
  };
  const Case cases[] = {
      {0, "void main() {\n  gl_Position = undefinedThing;\n}\n", "0:2: 'undefinedThing' : undeclared identifier"},
      {2, "void main() {\n\n  gl_FragColor = vec3(1.0);\n}\n", "0:3: 'assign'"},
      {2, "#version 120\nvoid main() {\n  float x = 1.0\n  gl_FragColor = vec4(x);\n}\n", "0:4:"},
      {0, "void main() {\n  int i = 1.5;\n}\n", "0:2:"},
      {2, "uniform sampler2D s;\nvoid main() {\n  gl_FragColor = texture2D(s, 1.0);\n}\n", "0:3: 'texture2D'"},
      {0, "#version 330\nvoid main() {}\n", "0:1: '#version' : GLSL 330 is not supported"},
      {0, "#version 100\nvoid main() {}\n", "GLSL 100 es is not supported"},
      // A GLSL 1.40 shader calling inverse() keeps its own line numbers.
      {2, "#version 140\n#extension GL_ARB_uniform_buffer_object : enable\n// two\nuniform mat3 m;\n"
          "void main() {\n  gl_FragColor = vec4(inverse(m)[0], undefinedThing);\n}\n",
       "0:6: 'undefinedThing' : undeclared identifier"},
      {2, "#version 140\nuniform mat2 m;\nvoid main() { gl_FragColor = vec4(inverse(m)[1], 0.0, 1.0) }\n", "0:3:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Uses shader() because compiled() would fail the test on an error that is wanted here.
    const uint32_t s = shader(c.kind, c.text);
    EXPECT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 0u);
    const std::string log = OGL_Compiler_GetInfoLog(s);
    EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    // The reported length leaves out the terminator, so it equals the size of the string.
    EXPECT_EQ(OGL_Compiler_GetInfoLogLength(s), log.size());
  }
}

// The level-of-detail texture functions are built into vertex shaders of
// GLSL 1.10 and 1.20 (and still in 1.30); a fragment shader before 1.30
// has them only through their extension. A vertex shader's logs keep its
// own line numbers.
TEST_F(GlslLibrary, LevelOfDetailTextureFunctionsCompileInVertexShaders) {
  struct Case {
    uint32_t kind;
    const char* text;
    // Expected status byte, 1 or 0.
    uint32_t compiled;
    const char* logPart;  // nullptr: the log is empty
  };
  const Case cases[] = {
      {0, "uniform sampler2D s;\nvoid main() { gl_Position = texture2DLod(s, gl_Vertex.xy, 1.0); }\n", 1, nullptr},
      {0, "#version 120\nuniform sampler2D s;\nuniform samplerCube c;\nuniform sampler2DShadow d;\nuniform sampler1D e;\n"
          "void main() { gl_Position = texture2DProjLod(s, gl_Vertex.xyz, 2.0) + textureCubeLod(c, gl_Vertex.xyz, 0.5)\n"
          " + shadow2DLod(d, gl_Vertex.xyz, 1.0) + texture1DLod(e, 0.5, 0.0); }\n",
       1, nullptr},
      {0, "uniform sampler2D s;\n\nvoid main() {\n gl_Position = texture2DLod(s, gl_Vertex.xy, 1.0) * undefinedThing; }\n",
       0, "0:4: 'undefinedThing' : undeclared identifier"},
      {0, "#version 130\nuniform sampler2D s;\nvoid main() { gl_Position = texture2DLod(s, gl_Vertex.xy, 1.0)\n"
          " + textureLod(s, gl_Vertex.xy, 2.0); }\n",
       1, nullptr},
      {2, "uniform sampler2D s;\nvoid main() {\n gl_FragColor = texture2DLod(s, vec2(0.5), 1.0); }\n", 0,
       "0:3: 'texture2DLod' : required extension not requested: GL_ARB_shader_texture_lod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint32_t s = shader(c.kind, c.text);
    EXPECT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, c.compiled);
    const std::string log = OGL_Compiler_GetInfoLog(s);
    if (c.logPart) {
      EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    } else {
      // An accepted shader must leave no text at all, not even a warning.
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(GlslLibrary, LinkErrorsAreLogged) {
  struct Case {
    const char* vertex;
    const char* fragment;
    const char* logPart;
  };
  // Each text compiles by itself and the fault shows only when the stages are joined: a varying
  // that is not written, types that differ, a function declared without a body, a missing main, or
  // output to both gl_FragColor and gl_FragData. A null fragment means that the vertex shader is
  // linked alone.
  const Case cases[] = {
      {"varying vec4 a;\nvoid main() { a = vec4(1.0); gl_Position = a; }",
       "varying vec4 b;\nvoid main() { gl_FragColor = b; }", "fragment input 'b' is not written by the vertex shader"},
      {"varying vec3 a;\nvoid main() { a = vec3(1.0); gl_Position = vec4(a, 1.0); }",
       "varying vec4 a;\nvoid main() { gl_FragColor = a; }", "Types must match"},
      {"uniform vec4 u;\nvoid main() { gl_Position = u; }", "uniform vec3 u;\nvoid main() { gl_FragColor = vec4(u, 1.0); }",
       "Types must match"},
      {"void helper();\nvoid main() { helper(); gl_Position = vec4(0.0); }", nullptr, "helper"},
      {"void other() {}", "void main() { gl_FragColor = vec4(1.0); }", "Missing entry point"},
      {"", "void main() { gl_FragColor = vec4(1.0); }", "Missing entry point"},
      {"void main() { gl_Position = vec4(0.0); }",
       "void main() {\n  gl_FragColor = vec4(1.0);\n  gl_FragData[0] = vec4(1.0);\n}\n", "gl_FragData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    const uint32_t p = program({compiled(0, c.vertex)});
    if (c.fragment) EXPECT_NE(OGL_Compiler_ProgramAttachShader(p, compiled(2, c.fragment)), 0u);
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 0u);
    EXPECT_NE(std::string(OGL_Compiler_GetInfoLog(p)).find(c.logPart), std::string::npos) << OGL_Compiler_GetInfoLog(p);
    // info starts zeroed, so a null pointer shows that the failed link did not touch it.
    EXPECT_EQ(info.uniforms, nullptr) << "a failed link writes no output";
  }
  // Nothing attached, and a shader that never compiled.
  const uint32_t empty = program({});
  // A null output pointer is accepted, for a caller who wants just the status and the log.
  EXPECT_EQ(OGL_Compiler_LinkProgram(empty, nullptr, 0) & 0xFF, 0u);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(empty), "ERROR: Linking: no shader objects are attached\n");
  // The text is valid but no compile is run on it, so the link has nothing to use and names the
  // shader by its handle.
  const uint32_t raw = shader(0, "void main() { gl_Position = vec4(0.0); }");
  const uint32_t q = program({raw});
  EXPECT_EQ(OGL_Compiler_LinkProgram(q, nullptr, 0) & 0xFF, 0u);
  EXPECT_EQ(std::string(OGL_Compiler_GetInfoLog(q)), "ERROR: Linking: vertex shader " + std::to_string(raw) + " is not compiled\n");
}

TEST_F(GlslLibrary, LinkUsesTheLastCompiledTextAndKeepsTheLastGoodOutput) {
  const uint32_t v = compiled(0, "uniform vec4 a;\nvoid main() { gl_Position = a; }");
  const uint32_t p = program({v});
  GlslLinkInfo first{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &first, 0) & 0xFF, 1u);
  // New text without a compile does not reach the next link.
  EXPECT_NE(OGL_Compiler_SetShaderSource(v, "uniform vec4 b;\nvoid main() { gl_Position = b; }", 0, 0), 0u);
  GlslLinkInfo second{};
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, &second, 0) & 0xFF, 1u);
  // The shader now holds the text with b, but the link used the result of the last compile, where
  // the uniform is a.
  EXPECT_STREQ(second.uniforms[0].name, "a");
  // A failed relink leaves the caller's output and the library's records alone.
  EXPECT_NE(OGL_Compiler_SetShaderSource(v, "void main() { gl_Position = nothing; }", 0, 0), 0u);
  EXPECT_EQ(OGL_Compiler_CompileShader(v, 0, 0) & 0xFF, 0u);
  // A copy of the last good output. After the failed link its pointer must be unchanged, and the
  // records behind it must still be readable.
  GlslLinkInfo third = second;
  EXPECT_EQ(OGL_Compiler_LinkProgram(p, &third, 0) & 0xFF, 0u);
  EXPECT_EQ(third.uniforms, second.uniforms);
  EXPECT_STREQ(second.uniforms[0].name, "a");
}

TEST_F(GlslLibrary, TransformFeedbackVaryingsMustBeOutputs) {
  const uint32_t v = compiled(0, "varying vec4 a;\nvoid main() { a = gl_Vertex; gl_TexCoord[2] = a; gl_Position = a; }");
  const uint32_t p = program({v});
  // An array element is named with its index, just as in the output records.
  const char* good[] = {"a", "gl_TexCoord[2]", "gl_Position"};
  EXPECT_NE(OGL_Compiler_SetXfbVaryings(p, 3, good, 0), 0u);
  ASSERT_EQ(OGL_Compiler_LinkProgram(p, nullptr, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
  const char* bad[] = {"a", "missing"};
  // Names are not checked when they are set: the call succeeds with an unknown name, and the fault
  // appears at the next link. The new list replaces the earlier one.
  EXPECT_NE(OGL_Compiler_SetXfbVaryings(p, 2, bad, 1), 0u);
  EXPECT_EQ(OGL_Compiler_LinkProgram(p, nullptr, 0) & 0xFF, 0u);
  EXPECT_NE(std::string(OGL_Compiler_GetInfoLog(p)).find("'missing' is not an output"), std::string::npos);
}

TEST_F(GlslLibrary, ParametersLogsAndValidation) {
  const uint32_t p = program({});
  struct Case {
    uint32_t parameter;
    int32_t value;
    uint32_t accepted;
  };
  // Each entry is parameter, value and expected result. Accepted values are not always a range:
  // parameter 1 takes 0, 1, 3, 4 and 6 but not 2, and parameter 2 refuses 1 although it takes 0
  // and 2. Parameter 3 is unknown and refused.
  const Case cases[] = {{0, 0, 1}, {0, 256, 1}, {0, -1, 0}, {1, 0, 1}, {1, 1, 1}, {1, 2, 0}, {1, 3, 1}, {1, 4, 1},
                        {1, 6, 1}, {2, 0, 1}, {2, 2, 1}, {2, 5, 1}, {2, 6, 0}, {2, 1, 0}, {3, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(OGL_Compiler_ProgramParameteri(p, c.parameter, c.value), c.accepted) << c.parameter << " " << c.value;
  EXPECT_EQ(OGL_Compiler_ValidateProgram(p), 0u) << "not linked";
  // The caller can replace a program's log, which is then read back like one the library wrote;
  // the 23 characters include the newline.
  EXPECT_NE(OGL_Compiler_SetInfoLog(p, "Validation successful.\n"), 0u);
  EXPECT_STREQ(OGL_Compiler_GetInfoLog(p), "Validation successful.\n");
  EXPECT_EQ(OGL_Compiler_GetInfoLogLength(p), 23u);
  // Without a successful link there is no code for any stage, and null says so.
  EXPECT_EQ(OGL_Compiler_GetBinVertexExecutable(p), nullptr);
  EXPECT_EQ(OGL_Compiler_GetBinFragmentExecutable(p), nullptr);
  EXPECT_EQ(OGL_Compiler_GetBinGeometryExecutable(p), nullptr);
}

// Malformed text: mutations of a valid program are refused or compiled,
// every refusal with a log, never a crash.
TEST_F(GlslLibrary, MalformedSourcesAreRefusedWithALog) {
  // The fixed seed repeats the same sequence of random numbers on every run, so a failure can be
  // reproduced.
  std::mt19937 random(107);
  const std::string base = kFragment;
  const char alphabet[] = "{}()[];,.+-*/=<>!&|^?:#\\\"'\n\t 0123456789abcxyzvec4 void main uniform if for while";
  // One shader object is reused for all the texts, so each compile also has to replace the result
  // of the one before.
  const uint32_t s = OGL_Compiler_CreateShader(2);
  handles_.push_back(s);
  const uint32_t vertex = compiled(0, kVertex);
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::string text = base;
    // One to eight edits, so some texts stay close to valid and others are broken in several
    // places.
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which appends on insert. Erasing and overwriting need an
      // existing character and check for that.
      const size_t at = random() % (text.size() + 1);
      switch (random() % 4) {
        // The -1 leaves out the terminator of the alphabet, so no null character is inserted to
        // cut the text short.
        case 0: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + random() % 6); break;
        // Any byte from 1 to 255, which includes bytes outside ASCII but never 0, since the text
        // is passed as a C string.
        case 2: if (at < text.size()) text[at] = static_cast<char>(1 + random() % 255); break;
        // Runs of up to 64 opening brackets, to drive the parser into deep nesting.
        default: text.insert(at, std::string(1 + random() % 64, "((([[{"[random() % 6])); break;
      }
    }
    ASSERT_NE(OGL_Compiler_SetShaderSource(s, text.c_str(), 0, 0), 0u);
    if ((OGL_Compiler_CompileShader(s, 0, 0) & 0xFF) == 0) {
      ++refused;
      // A refusal without a message would leave the user with no reason, so an empty log counts as
      // a failure. The mutated text is printed to show which one it was.
      EXPECT_GT(OGL_Compiler_GetInfoLogLength(s), 0u) << text;
      continue;
    }
    // What still compiles is linked, which runs the code generator on it.
    const uint32_t p = OGL_Compiler_CreateProgram();
    OGL_Compiler_ProgramAttachShader(p, vertex);
    OGL_Compiler_ProgramAttachShader(p, s);
    // A link may fail here, for example because a changed varying no longer matches kVertex, but
    // it must say why.
    if ((OGL_Compiler_LinkProgram(p, nullptr, 0) & 0xFF) == 0) EXPECT_GT(OGL_Compiler_GetInfoLogLength(p), 0u) << text;
    // Deleted in each round instead of through handles_, so programs do not pile up and s is free
    // for the next text.
    OGL_Compiler_DeleteProgram(p);
  }
  // Checks the mutations themselves: if most of the 400 texts still compiled, the loop would
  // hardly exercise the error paths.
  EXPECT_GT(refused, 200);
}

}  // namespace
