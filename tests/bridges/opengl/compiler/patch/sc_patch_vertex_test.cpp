// The vertex patch emitters through final assembly: literal state keys give
// the patched program as literal words, with its new outputs, state fixups
// and counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_linked.h"
#include "compiler/patch/sc_patch_vertex.h"
#include "cil/cil_device.h"
#include "compiler/patch/sc_state_fixups.h"
#include "compiler/patch/sc_state_words.h"
#include "bridges/opengl/compiler/sc_patch_fixture.h"
#include "shader_core.h"

namespace zticd {
namespace {

// Three words of a program and its end word.
const std::vector<uint64_t> kBody = {0x0011028000081203, 0x0027011500000207, 0x003F04C03F800000, 0x003E004800000000};

// A vertex program as the compiler leaves it: position in registers 0-3, a
// colour in 4-7, three temporaries.
class ScPatchVertex : public ScPatchFixture {
 protected:
  void SetUp() override {
    state.options = &host.options;
    state.version = 0xFFFE0200;
    state.kind = kScKindVertex;
    state.result = &compiled;
    state.compiledWords = static_cast<uint32_t>(kBody.size());
    state.tempComponents = 12;
    state.inputMultiplier = 1;
    state.endCodeIndex = 3;
    state.functionCount = 1;
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(static_cast<uint32_t>(kBody.size() * 8), kScHostTag, &block), 0u);
    std::memcpy(block, kBody.data(), kBody.size() * 8);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = static_cast<uint32_t>(kBody.size() * 8);
    compiled.outputRegisterCount = 2;
    auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies);
    out->header.componentCount = 8;
    out->header.presence = 0x3;
    out->entries[0] = record(0, 0);
    out->entries[1] = record(10, 4);
    state.outputMap = *out;
    fc.stages[0] = {applied, lookup};
    fc.entry = &variant;
    fc.clipPlanes = &planeTable;
    fc.pointSize = &pointSize;
  }
  void TearDown() override { releaseAll({}, {0}); }
  ScMapEntry* record(uint32_t usage, int32_t firstRegister) {
    auto* e = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    for (uint32_t c = 0; c < 4; ++c) e->component[c] = {kScComponentUsed, 0, usage, -1, -1, firstRegister + int32_t(c)};
    return e;
  }
  // Selection and assembly for the key; the patched words.
  std::vector<uint64_t> assemble() {
    EXPECT_EQ(scComputeFinalSize(&fc, &state), 1u);
    std::memcpy(variant.key, lookup, 27 * 4);
    EXPECT_EQ(scAssembleFinalCode(&fc, &state), 0);
    if (!variant.code) return {};
    return std::vector<uint64_t>(variant.code, variant.code + variant.codeBytes / 8);
  }
  ScOutputMap* variantOutputs() { return reinterpret_cast<ScOutputMap*>(variant.mapCopies); }
  // Gives back what an assembly made (the variant's own output records, its
  // code and fixups), so that the next case assembles a fresh variant.
  void releaseVariant() {
    const auto* shared = reinterpret_cast<const ScOutputMap*>(compiled.mapCopies);
    for (ScMapEntry*& e : variantOutputs()->entries) {
      bool own = e != nullptr;
      for (const ScMapEntry* o : shared->entries) own = own && o != e;
      if (own) scReturnMapItem(host.mapPool, e);
      e = nullptr;
    }
    host.options.free(variant.code);
    host.options.free(variant.stateFixups);
    variant = ScCompiledShader{};
    state.result = &compiled;
  }

  uint32_t planes[30] = {};
  const uint32_t* planeTable = planes;
  float pointSize = 0.0f;
};

constexpr uint64_t kWait5 = 0x003E007800000005;
constexpr uint64_t kEnd = 0x003E004800000000;

TEST_F(ScPatchVertex, TwoClipPlanesShareOneOutputEntryAndTakeTheirPlaneRecords) {
  applied[0] = 0x105;      // planes 0 and 2, clipping on
  planes[1] = 0x3F800000;  // plane 0: a = 1.0
  planes[14] = 0x40000000; // plane 2: d = 2.0
  state.secondCompileFlags = 0x3;
  const std::vector<uint64_t> code = assemble();
  ASSERT_EQ(code.size(), 3u + 14 + 14 + 1);
  // Plane 0: the record into Q = 12 and the template's registers 5-8 at
  // 21-24, the dot product with the position in 0-3.
  const uint64_t plane0[14] = {
      0x003F064000000000, 0x003F0BC03F800000, 0x003F0B4000000000, 0x003F0AC000000000, 0x003F0C4000000000,
      kWait5,             0x802706150000020C, 0x8011060100085E00, 0x8011060100085A01, 0x0011060100085602,
      kWait5,             0x00270A950000020C, kWait5,             0x0001060AC0086203,
  };
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(code[3 + i], plane0[i]) << "plane 0 word " << i;
  // Plane 2 writes the next component, 13.
  EXPECT_EQ(code[17], 0x003F06C000000000u);
  EXPECT_EQ(code[21], 0x003F0C4040000000u);
  EXPECT_EQ(code[23], 0x802706950000020Du);
  EXPECT_EQ(code[30], 0x0001068AC0086203u);
  EXPECT_EQ(code[31], kEnd);
  // One new output entry of usage 20: component 0 plane 0, component 1
  // plane 2.
  ScMapEntry* e = variantOutputs()->entries[2];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(variantOutputs()->header.presence, 0x7u);
  EXPECT_EQ(e->component[0].flags, 0x23);
  EXPECT_EQ(e->component[0].usage, 20u);
  EXPECT_EQ(e->component[0].link, 12);
  EXPECT_EQ(e->component[1].flags, 0x823);
  EXPECT_EQ(e->component[1].link, 13);
  EXPECT_EQ(e->component[2].flags, 0);
  ASSERT_EQ(variant.stateFixupCount, 2u);
  EXPECT_EQ(variant.stateFixups[0].sourceMask, 1u);
  EXPECT_EQ(variant.stateFixups[0].codeIndex, 3u);
  EXPECT_EQ(variant.stateFixups[0].wordCount, 5u);
  EXPECT_EQ(variant.stateFixups[1].sourceMask, 4u);
  EXPECT_EQ(variant.stateFixups[1].codeIndex, 17u);
  EXPECT_EQ(variant.outputRegisterCount, 3u);
  EXPECT_EQ(variant.tempRegisterCount, 8u) << "3 temporaries, + 4 for the first plane";
  EXPECT_EQ(variant.clipPlanesPresent, 1u);
  EXPECT_EQ(state.secondCompileFlags, 0x1u);
}

TEST_F(ScPatchVertex, PointSizeOutputTakesTheStateValueAndOneForZero) {
  struct Case {
    float size;
    uint32_t literal;
  } cases[] = {{0.0f, 0x3F800000}, {2.5f, 0x40200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TearDown();
    state = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    SetUp();
    pointSize = c.size;
    applied[0] = 0x40;
    const std::vector<uint64_t> code = assemble();
    const std::vector<uint64_t> expected = {
        kBody[0], kBody[1], kBody[2], 0x003F084000000000u | c.literal, kWait5, 0x0027061500000210,
        0x0027069500000210, 0x0027071500000210, 0x0027079500000210, kEnd};
    EXPECT_EQ(code, expected);
    ScMapEntry* e = variantOutputs()->entries[2];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->component[0].usage, 4u);
    EXPECT_EQ(e->component[0].link, 12);
    EXPECT_EQ(e->component[0].flags, 0x23);
    EXPECT_EQ(state.special.pointSizeEntry, 2u);
    ASSERT_EQ(variant.stateFixupCount, 1u);
    EXPECT_EQ(variant.stateFixups[0].sourceMask, 64u);
    EXPECT_EQ(variant.stateFixups[0].codeIndex, 3u);
    EXPECT_EQ(variant.stateFixups[0].wordCount, 1u);
    EXPECT_EQ(variant.outputRegisterCount, 3u);
    EXPECT_EQ(variant.tempRegisterCount, 6u);
  }
}

TEST_F(ScPatchVertex, DepthAdjustmentAndPositionMoveWorkOnThePositionRegisters) {
  applied[0] = 0xC00;
  const std::vector<uint64_t> code = assemble();
  const std::vector<uint64_t> expected = {
      kBody[0], kBody[1], kBody[2],
      // depth adjustment, R = 12, position z = 2, w = 3
      0x003F064000000000, kWait5, 0x0010008D80083203, kWait5, 0x023F06403F7FFF58, 0x123F06403F800054,
      0x0010008D00080E02, kWait5, 0x0011010080083202,
      // position move of z
      0x0027011501000202, kEnd};
  EXPECT_EQ(code, expected);
  EXPECT_EQ(variant.tempRegisterCount, 4u);
  EXPECT_EQ(variant.stateFixupCount, 0u);
}

TEST_F(ScPatchVertex, AttributeConversionPutsAPrologueInFront) {
  // Attribute 0 the scaled conversion, attribute 3 the integer defaults of
  // components 1-3; attribute 1 nothing.
  applied[19] = 0x00000001;
  applied[20] = 0xE0000000;
  const std::vector<uint64_t> code = assemble();
  const std::vector<uint64_t> expected = {
      0x0027001420000200, 0x0027009420000201, 0x0027011420000202, 0x0027019420000203,
      0x003F07C000000001, 0x003F074000000000, 0x003F06C000000000, kWait5,
      kBody[0], kBody[1], kBody[2], kEnd};
  EXPECT_EQ(code, expected);
  EXPECT_EQ(variant.tempRegisterCount, 4u) << "no fresh temporary: 3 rounded up";
}

TEST_F(ScPatchVertex, SignedConversionUsesAFreshTemporaryAndItsLiterals) {
  applied[19] = 0x40040000;  // attribute 1: bit 2, then the default of component 3
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  ASSERT_EQ(variant.codeBytes / 8, 17u + 3 + 1);
  EXPECT_EQ(variant.code[0], 0x003F074043000000u);
  EXPECT_EQ(variant.code[1], 0x003F07C0C3800000u);
  EXPECT_EQ(variant.code[3], 0x002706150000020Eu);
  EXPECT_EQ(variant.code[5], 0x0010008D80083A04u);
  EXPECT_EQ(variant.code[6], 0x0010010D80083A05u);
  EXPECT_EQ(variant.code[8], 0x0010018D80083206u);
  EXPECT_EQ(variant.code[14], 0x0811038000083607u);
  EXPECT_EQ(variant.code[15], 0x003F03C03F800000u);
  EXPECT_EQ(variant.code[16], kWait5);
  EXPECT_EQ(variant.code[17], kBody[0]);
  EXPECT_EQ(variant.tempRegisterCount, 4u);
}

TEST_F(ScPatchVertex, EachDescriptorBitOfAttribute1GivesItsConversion) {
  // Attribute 1 lies in registers 4-7; a fresh temporary vector is 12-15.
  struct Case {
    uint32_t descriptor, length, temps;
    std::vector<std::pair<uint32_t, uint64_t>> words;  // prologue index, word
  } cases[] = {
      {0x0002, 4, 0, {{0, 0x0027021400000204}, {3, 0x0027039400000207}}},
      {0x0003, 4, 0, {{0, 0x0027021420000204}}},
      {0x0008, 15, 1, {{0, 0x003F074043000000}, {1, 0x003F07C047800000}, {5, 0x0010008E80083A04},
                       {6, 0x0010010E80083A05}, {7, 0x003E007800000002}}},
      {0x0010, 10, 1, {{0, 0x003F074030000000}, {1, 0x003F07C030800000}, {5, 0x0001020740083E04},
                       {9, 0x0001038640083607}}},
      {0x0030, 10, 1, {{0, 0x003F074030000000}}},
      {0x0020, 7, 1, {{0, 0x003F07402F800000}, {1, 0x003F06402F800000}, {3, 0x0011020080083A04},
                      {6, 0x0011038080083207}}},
      {0x0040, 11, 1, {{0, 0x0027021420000204}, {4, 0x003F074037800000}, {5, 0x003F064037800000},
                       {10, 0x0011038080083207}}},
      {0x0011, 14, 1, {{3, 0x0027039420000207}, {4, 0x003F074030000000}}},
      {0x8000, 2, 0, {{0, 0x003F03C03F800000}, {1, 0x003F034000000000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.descriptor);
    TearDown();
    state = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    SetUp();
    applied[19] = c.descriptor << 16;
    const std::vector<uint64_t> code = assemble();
    ASSERT_EQ(code.size(), c.length + 1 + 3 + 1);
    for (auto [at, word] : c.words) EXPECT_EQ(code[at], word) << "word " << at;
    EXPECT_EQ(code[c.length], kWait5);
    EXPECT_EQ(code[c.length + 1], kBody[0]);
    EXPECT_EQ(variant.tempRegisterCount, 4u) << "3 or 4 temporaries, rounded up to even";
    EXPECT_EQ(state.patch.tempCount, 3u + c.temps);
  }
}

TEST_F(ScPatchVertex, APrologueLongerThanTheBudgetFailsTheVariant) {
  applied[19] = 0x00040004;  // attributes 0 and 1: two 15-word conversions
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(scAssembleFinalCode(&fc, &state), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(variant.code, nullptr);
}


uint32_t fb(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// Runs a patched program on the adapter's shader core with the general
// registers given.
struct Core {
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
  std::vector<uint32_t> constants = std::vector<uint32_t>(ztplat::kShaderRegisterWords, 0);
  ztplat::ShaderFault fault;
  Core() {
    inv->stepLimit = 1u << 12;
    inv->constants = constants.data();
    ztplat::shaderResetPredicates(inv.get());
  }
  bool run(const std::vector<uint64_t>& code) {
    std::vector<uint32_t> flat;
    for (uint64_t w : code) {
      flat.push_back(static_cast<uint32_t>(w));
      flat.push_back(static_cast<uint32_t>(w >> 32));
    }
    if (!ztplat::shaderLoadWords(flat.data(), static_cast<uint32_t>(code.size()), ztplat::kShaderScalar,
                                 program.get(), &fault))
      return false;
    return ztplat::shaderRun(*program, inv.get(), &fault);
  }
};

TEST_F(ScPatchVertex, OnTheShaderCoreTheDepthAdjustmentScalesZByTheSignOfW) {
  applied[0] = 0x400;
  std::vector<uint64_t> code = assemble();
  ASSERT_EQ(code.size(), 13u);
  code.erase(code.begin(), code.begin() + 3);  // the block alone, then the end word
  struct Case {
    float z, w;
    uint32_t factor;  // 0.99999 for w ahead of the eye, 1.00001 behind it
  } cases[] = {{0.5f, 1.0f, 0x3F7FFF58}, {2.0f, 1.0f, 0x3F7FFF58}, {-0.5f, 3.0f, 0x3F7FFF58},
               {0.5f, -1.0f, 0x3F800054}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << " " << c.w);
    Core core;
    core.inv->general[2] = fb(c.z);
    core.inv->general[3] = fb(c.w);
    ASSERT_TRUE(core.run(code)) << core.fault.text;
    EXPECT_EQ(core.inv->general[12], c.factor);
    float factor;
    std::memcpy(&factor, &c.factor, sizeof factor);
    EXPECT_EQ(core.inv->general[2], fb(c.z * factor));
    EXPECT_EQ(core.inv->general[3], fb(c.w)) << "w stays";
  }
}

// Each enabled plane writes its distance, the position's dot product with
// its four coefficients, into the next component from register Q = 12: the
// six planes (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, -1), (1, 1, 1, 1),
// (-2, 0, 0, 0.5) and (0, 0, 0, 3) at the position (0.5, -0.25, 2, 1) give
// 0.5, -0.25, 1, 3.25, -0.5 and 3 in registers 12-17 on the shader core.
// The variant's distance flag is set, so its block tells the chip of its
// distance registers: 3:161 bits 13-16 (first register) and 17-20 (second)
// the distance components, 3:160 bits 19-20 their count; one plane, planes
// 0 and 2 (one register, two components) and all six (a second register
// for planes 4 and 5).
TEST_F(ScPatchVertex, TheClipPlanesDistancesReachTheStateWords) {
  const float coefficients[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1},
                                    {1, 1, 1, 1}, {-2, 0, 0, 0.5f}, {0, 0, 0, 3}};
  for (uint32_t k = 0; k < 6; ++k)
    for (uint32_t i = 0; i < 4; ++i) planes[5 * k + 1 + i] = fb(coefficients[k][i]);
  struct Case {
    uint32_t key;  // flag word: plane bits and bit 8
    uint32_t enables, count;  // value words of 3:161 and 3:160
    std::vector<uint32_t> registers;
    std::vector<float> distances;
  } const cases[] = {
      {0x101, 0x2000, 0x80000, {12}, {0.5f}},
      {0x105, 0x6000, 0x80000, {12, 13}, {0.5f, 1}},
      {0x13F, 0x7E000, 0x100000, {12, 13, 14, 15, 16, 17}, {0.5f, -0.25f, 1, 3.25f, -0.5f, 3}},
  };
  CilDevice device = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    applied[0] = c.key;
    std::vector<uint64_t> code = assemble();
    ASSERT_EQ(code.size(), 3u + 14 * c.registers.size() + 1);
    EXPECT_EQ(variant.writesDistances, 1u);
    variant.compileState = &state;
    scBuildStateWords(&variant, &device);
    EXPECT_EQ(std::vector<uint32_t>(variant.stateWords + 5, variant.stateWords + 11),
              (std::vector<uint32_t>{0x25000E85, c.enables, 0x1FFFE000, 0x25000E81, c.count, 0x180000}));
    code.erase(code.begin(), code.begin() + 3);
    Core core;
    const float position[4] = {0.5f, -0.25f, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) core.inv->general[i] = fb(position[i]);
    ASSERT_TRUE(core.run(code)) << core.fault.text;
    for (size_t j = 0; j < c.registers.size(); ++j)
      EXPECT_EQ(core.inv->general[c.registers[j]], fb(c.distances[j])) << "distance " << j;
    releaseVariant();
  }
}

// On chip type 0x40000 a program with a clip-vertex output (usage 33, here
// entry 2 in registers 8-11) has its planes measure that output, the eye
// position the fixed-function program writes there; on another chip type,
// or without one, the position. Plane (1, 2, 0, 0) at the position (1, 1, 0,
// 1) and the clip vertex (3, -4, 0, 1): 3 or -5 in register Q = 16.
TEST_F(ScPatchVertex, OnChip0x40000ThePlanesMeasureTheClipVertexOutput) {
  planes[1] = fb(1);
  planes[2] = fb(2);
  ScMapEntry* clipVertex = record(33, 8);
  auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies);
  out->entries[2] = clipVertex;
  out->header.presence = 0x7;
  state.outputMap = *out;
  state.tempComponents = 16;
  struct Case {
    uint32_t chip;
    bool clipVertexFlag;
    float distance;
  } const cases[] = {{0x40000, true, -5}, {0x40000, false, 3}, {0x10000, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip + c.clipVertexFlag);
    host.options.chipType = c.chip;
    state.special.flags = c.clipVertexFlag ? kScSpecialOutput33 : 0;
    state.special.outputs[0] = c.clipVertexFlag ? ScRegisterSlot{2, 1} : ScRegisterSlot{0, 0};
    EXPECT_EQ(scUserClipReadsClipVertex(&state), c.chip == 0x40000 && c.clipVertexFlag);
    applied[0] = 0x101;
    std::vector<uint64_t> code = assemble();
    ASSERT_EQ(code.size(), 3u + 14 + 1);
    code.erase(code.begin(), code.begin() + 3);
    Core core;
    const float position[4] = {1, 1, 0, 1}, eye[4] = {3, -4, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) core.inv->general[i] = fb(position[i]), core.inv->general[8 + i] = fb(eye[i]);
    ASSERT_TRUE(core.run(code)) << core.fault.text;
    EXPECT_EQ(core.inv->general[16], fb(c.distance));
    releaseVariant();
  }
}

// A program that declares a distance keeps it in every variant: a cull
// distance (usage 21) in output entry 2, patched for the point size only,
// still names its component as a culling distance (3:161 bits 13 and 21)
// and one distance register.
TEST_F(ScPatchVertex, AVariantKeepsTheDistancesItsProgramDeclares) {
  ScMapEntry* cull = record(21, 8);
  for (uint32_t c = 1; c < 4; ++c) cull->component[c].flags = 0;
  auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies);
  out->entries[2] = cull;
  out->header.presence = 0x7;
  state.outputMap = *out;
  compiled.writesDistances = 1;
  applied[0] = 0x140;  // point size, clipping on, no plane
  ASSERT_FALSE(assemble().empty());
  EXPECT_EQ(variant.writesDistances, 1u);
  EXPECT_EQ(variant.clipPlanesPresent, 0u);
  CilDevice device = {};
  variant.compileState = &state;
  scBuildStateWords(&variant, &device);
  EXPECT_EQ(std::vector<uint32_t>(variant.stateWords + 5, variant.stateWords + 11),
            (std::vector<uint32_t>{0x25000E85, 0x202000, 0x1FFFE000, 0x25000E81, 0x80000, 0x180000}));
}

// A linked state of one unit (unit 1) whose coordinates are colour x
// constant 0 + (0.5, 0.25): constant 0 reads x (defined, 2.0) and y (left
// to the draw's constants).
TEST_F(ScPatchVertex, TheLinkedStateUnitsGetOutputsOfTheirInstructions) {
  ScLinkedConstant constant{0x1 | 0x3 << 11, 0x1, {2.0f, 0, 0, 0}};
  ScLinkedInstruction mad{4, 0x3, {}};
  mad.source[0] = {kScLinkedInput, 0, 10, 0, {0, 1, 2, 3}, {}};
  mad.source[1] = {kScLinkedConstant, 0, 0, 0, {0, 1, 2, 3}, {}};
  mad.source[2] = {kScLinkedImmediate, 0, 0, 0, {0, 1, 2, 3}, {0.5f, 0.25f, 0, 0}};
  ScLinkedUnit unit{1, 1, 0, 1, &mad};
  ScLinkedRecords records{1, 1, &constant, &unit};
  ScCompileState linked{};
  linked.linkedUnitCount = 1;
  linked.linkedRecords = &records;
  fc.linkedState = &linked;
  state.secondCompileFlags = 0x3;
  const std::vector<uint64_t> code = assemble();
  const std::vector<uint64_t> expected = {
      kBody[0], kBody[1], kBody[2], kWait5,
      0x003F044040000000, 0x003F04C000000000,                                          // constant 0 in r8, r9
      0x003F08403F000000, 0x003F08C03E800000, 0x003F094000000000, 0x003F09C000000000,  // the immediate in r16
      kWait5, 0x0001060840082204, 0x00010688C0082605,  // r12 = r4 x r8 + r16, r13 = r5 x r9 + r17
      kEnd};
  EXPECT_EQ(code, expected);
  EXPECT_EQ(state.secondCompileFlags, 0x1u);
  EXPECT_EQ(constant.use >> 1 & 0x3FF, 8u) << "the use word names the constant's register";
  EXPECT_EQ(unit.outputIndex, 13u);
  const ScMapEntry* out = variantOutputs()->entries[2];
  ASSERT_NE(out, nullptr);
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(out->component[c].usage, 5u);
    EXPECT_EQ(out->component[c].flags, 0x23 | 13 << 10);
    EXPECT_EQ(out->component[c].link, 12 + int32_t(c));
  }
  EXPECT_EQ(variant.outputRegisterCount, 3u);
  EXPECT_EQ(variant.tempRegisterCount, 6u) << "five vectors, rounded to even";
  ASSERT_EQ(variant.stateFixupCount, 1u);
  const ScStateFixup f = variant.stateFixups[0];
  EXPECT_EQ(f.sourceMask, 128u);
  EXPECT_EQ(f.codeIndex, 5u);
  EXPECT_EQ(f.wordCount, 1u);
  EXPECT_EQ(f.unit, 0u);
  EXPECT_EQ(f.component, 1u);
  // The draw's constant 0.y = 3.0, then the unit's words on the core.
  const float constants[4] = {9.0f, 3.0f, 0, 0};
  fc.constants = constants;
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  std::vector<uint64_t> patched(variant.code + 3, variant.code + variant.codeBytes / 8);
  Core core;
  core.inv->general[4] = fb(1.0f);
  core.inv->general[5] = fb(0.5f);
  ASSERT_TRUE(core.run(patched)) << core.fault.text;
  EXPECT_EQ(core.inv->general[12], fb(2.5f));
  EXPECT_EQ(core.inv->general[13], fb(1.75f));
  fc.linkedState = nullptr;
}

TEST_F(ScPatchVertex, ALinkedInputTheVertexProgramDoesNotWriteReadsZeroZeroZeroOne) {
  ScLinkedInstruction move{1, 0x8, {}};
  move.source[0] = {kScLinkedInput, 3, 5, 12, {3, 3, 3, 3}, {}};  // negated absolute
  ScLinkedUnit unit{0, 1, 0, 1, &move};
  ScLinkedRecords records{0, 1, nullptr, &unit};
  ScCompileState linked{};
  linked.linkedUnitCount = 1;
  linked.linkedRecords = &records;
  fc.linkedState = &linked;
  const std::vector<uint64_t> code = assemble();
  const std::vector<uint64_t> tail(code.end() - 7, code.end());
  EXPECT_EQ(tail, (std::vector<uint64_t>{0x003F064000000000, 0x003F06C000000000, 0x003F074000000000,
                                         0x003F07C03F800000, kWait5, 0x002705950300020F, kEnd}))
      << "r11 = -|r15|, the 1.0 of r12-r15";
  fc.linkedState = nullptr;
}

TEST_F(ScPatchVertex, AWindowPositionSourceFailsTheVariant) {
  ScLinkedInstruction move{1, 0x1, {}};
  move.source[0] = {kScLinkedWindowPosition, 0, 0, 0, {0, 1, 2, 3}, {}};
  ScLinkedUnit unit{0, 1, 0, 1, &move};
  ScLinkedRecords records{0, 1, nullptr, &unit};
  ScCompileState linked{};
  linked.linkedUnitCount = 1;
  linked.linkedRecords = &records;
  fc.linkedState = &linked;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(scAssembleFinalCode(&fc, &state), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(variant.code, nullptr);
  fc.linkedState = nullptr;
}
}  // namespace
}  // namespace zticd
