// The model-4 resource operations: each sample and fetch form's word and
// texture descriptor, the resource swizzle applied to the result, the
// multisample fetch, the checks and DISCARD.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_d3d10_resource.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

class ScLowerD3D10Resource : public ::testing::Test {
 protected:
  void TearDown() override {
    if (opened) closeTestState(host, &state);
  }
  void open(uint32_t version = 0xFFFF0400) {
    if (opened) closeTestState(host, &state);
    ASSERT_EQ(openTestState(host, &state, version), 0);
    opened = true;
    cursor = nullptr;
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
  }
  // sample r0, r1, t5 (2D), s3 as parsed: the resource's selectors xyzw.
  ScInstr parsedSample(uint32_t id) {
    ScInstr i{};
    i.owner = &state;
    i.opcodeId = id;
    i.operandFlags = 0x1 | 0x8 | 0x10 | 0x20 | 0x40;
    i.result[0].writeMask = 0xF;
    i.operands[0].registerNumber = 1;
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t o = 0; o < 5; ++o) i.operands[o].selector[k] = k;
    // the sampler's own selectors, which the sample form must not keep
    for (uint32_t k = 0; k < 4; ++k) i.operands[2].selector[k] = 3 - k;
    i.operands[1].registerNumber = 5;
    i.operands[1].registerType = 3;
    i.operands[2].registerNumber = 3;
    i.operands[2].registerType = 10;
    i.operands[3].registerNumber = 2;
    i.operands[4].registerNumber = 3;
    state.resourceTable[5].words[0] = 3;
    return i;
  }
  std::vector<const ScMachineInstr*> list() const {
    std::vector<const ScMachineInstr*> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next) out.push_back(m);
    return out;
  }
  const ScMachineInstr* sampleWord() const {
    for (const ScMachineInstr* m : list())
      if ((m->opcodeWord & 0xFFFFFF00) == 0x80131F00) return m;
    return nullptr;
  }
  ScTestHost host;
  ScCompileState state{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  bool opened = false;
};

using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);

// Each form's word; GATHER4 and LD sample through sampler 0 (descriptor
// 0x1E005000 for resource 5 in 2D), the others through their sampler 3
// (0x1E185000).
TEST_F(ScLowerD3D10Resource, EachFormSamplesWithItsWordAndSampler) {
  struct Case {
    const char* what;
    Handler handler;
    uint32_t id, word, descriptor;
  } cases[] = {
      {"sample", scLowerSample, 197, 0x80131F00, 0x1E185000},
      {"sample_c", scLowerSampleC, 198, 0x80131F50, 0x1E185000},
      {"internal 108", scLowerSampleC, 108, 0x80131F50, 0x1E185000},
      {"sample_c_lz", scLowerSampleCLz, 199, 0x80131F60, 0x1E185000},
      {"sample_l", scLowerSampleL, 200, 0x80131F20, 0x1E185000},
      {"sample_d", scLowerSampleD, 201, 0x80131F30, 0x1E185000},
      {"sample_b", scLowerSampleB, 202, 0x80131F10, 0x1E185000},
      {"lod", scLowerLod, 236, 0x80131F68, 0x1E185000},
      {"gather4", scLowerGather4, 237, 0x80131F70, 0x1E005000},
      {"ld", scLowerLd, 173, 0x80131F40, 0x1E005000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    ScInstr i = parsedSample(c.id);
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    const ScMachineInstr* m = sampleWord();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->opcodeWord, c.word);
    EXPECT_EQ(m->textureDescriptor, c.descriptor);
    // the resource's xyzw: the sample writes r0 directly, no move follows
    EXPECT_EQ(list().back(), m);
    EXPECT_EQ(m->result.registerCode, 0u);  // r0
    EXPECT_EQ(i.opcodeId, c.id);  // the instruction itself is left alone
    EXPECT_EQ(i.operands[2].registerNumber, 3u);
  }
}

// sample r0, r1, t5.yxzw, s3: the resource swizzle becomes the result
// swizzle, through a temporary and four moves.
TEST_F(ScLowerD3D10Resource, TheResourceSwizzleIsAppliedToTheResult) {
  open();
  ScInstr i = parsedSample(197);
  i.operands[1].selector[0] = 1;
  i.operands[1].selector[1] = 0;
  ASSERT_EQ(scLowerSample(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0]->opcodeWord, 0x80131F00u);
  EXPECT_EQ(m[0]->result.registerCode, T + 0);
  const uint32_t want[4] = {T + 1, T + 0, T + 2, T + 3};
  for (uint32_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(m[1 + c]->opcodeWord, 0xD003132Au);
    EXPECT_EQ(m[1 + c]->result.registerCode, c);
    EXPECT_EQ(m[1 + c]->sources[0].registerCode, want[c]);
  }
}

// ld_ms r0, r1, t5 (2D multisample), r6.y: the sample index keeps its
// register and its own selector (t.w = r6.y, masked to 0-3), no sampler;
// the workspace's multisample mark holds only during the fetch.
TEST_F(ScLowerD3D10Resource, TheMultisampleFetchCarriesItsSampleIndex) {
  open();
  ScInstr i = parsedSample(174);
  state.resourceTable[5].words[0] = 4;
  i.operands[2].registerType = 0;
  i.operands[2].registerNumber = 6;
  for (uint32_t k = 0; k < 4; ++k) i.operands[2].selector[k] = 1;
  i.operands[4].selector[3] = 3;
  ASSERT_EQ(scLowerLdMs(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[4]->result.registerCode, T + 3);
  EXPECT_EQ(m[4]->sources[0].registerCode, 25u);  // r6.y
  EXPECT_EQ(m[5]->opcodeWord, 0x828F0B40u);
  EXPECT_EQ(m[5]->sources[1].registerCode, 3u);
  EXPECT_EQ(m[6]->opcodeWord, 0x80131F40u);
  EXPECT_EQ(m[6]->textureDescriptor, 0x1E005000u);
  EXPECT_EQ(state.workspace->flags & 0x40, 0u);
  // Without the emitter's scratch record it fails and the mark stays.
  open();
  ScInstr j = parsedSample(174);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scLowerLdMs(&host.options, &j, &cursor), 0u);
  EXPECT_EQ(state.workspace->flags & 0x40, 0x40u);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scLowerSample(&host.options, &j, &cursor), 0u);
  host.failAt = 0;
}

TEST_F(ScLowerD3D10Resource, TheChecksLookAtTheResourceSamplerAndRasterizer) {
  struct Case {
    uint32_t type0, type1, type2, ld, sample, samplePos;
  } cases[] = {
      {0, 3, 10, 1, 1, 0}, {0, 3, 0, 1, 0, 0},   {0, 10, 10, 0, 0, 0}, {0, 0, 10, 0, 0, 0},
      {3, 0, 0, 0, 0, 1},  {48, 3, 10, 1, 1, 1}, {37, 3, 3, 1, 0, 0},  {1, 2, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type0 << " " << c.type1 << " " << c.type2);
    ScInstr i{};
    i.operands[0].registerType = c.type0;
    i.operands[1].registerType = c.type1;
    i.operands[2].registerType = c.type2;
    EXPECT_EQ(scCheckLd(&host.options, &i), c.ld);
    EXPECT_EQ(scCheckSample(&host.options, &i), c.sample);
    EXPECT_EQ(scCheckSamplePos(&host.options, &i), c.samplePos);
  }
}

// discard_z / discard_nz r2.y: the compare against 0 into the compare
// predicate's w, ANDed into the keep mask 0x4200.x; with the direct kill
// mode the compare writes the keep mask itself.
TEST_F(ScLowerD3D10Resource, DiscardClearsTheKeepMaskWhereItsTestHolds) {
  struct Case {
    const char* what;
    uint32_t controls, direct, sourceType;
    uint32_t code;
    std::vector<uint32_t> words;
  } cases[] = {
      {"discard_z", 0, 0, 0, 5, {0x82431020, 0x828F0B40}},
      {"discard_nz", 0x80, 0, 0, 2, {0x82431020, 0x828F0B40}},
      {"discard_nz, direct", 0x80, 1, 0, 2, {0x82431020}},
      {"discard_z, direct", 0, 1, 0, 5, {0x82431020}},
      {"discard_z of a constant", 0, 0, 2, 5,
       {0xD003132A, 0xD003132A, 0xD003132A, 0xD003132A, 0x82431020, 0x828F0B40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    if (c.direct) state.modeFlags |= 0x80;
    const uint32_t programFlags = state.programFlags;
    ScInstr i{};
    i.owner = &state;
    i.opcodeId = 141;
    i.opcodeControls = c.controls;
    i.operandFlags = 0x8;
    i.operands[0].registerType = c.sourceType;
    i.operands[0].registerNumber = 2;
    for (uint32_t& s : i.operands[0].selector) s = 1;
    ASSERT_EQ(scLowerDiscard(&host.options, &i, &cursor), 1u);
    std::vector<uint32_t> words;
    for (const ScMachineInstr* m : list()) words.push_back(m->opcodeWord);
    ASSERT_EQ(words, c.words);
    EXPECT_EQ(state.programFlags, programFlags | 0x4);
    const std::vector<const ScMachineInstr*> m = list();
    const ScMachineInstr* test = c.direct ? m.back() : m[m.size() - 2];
    EXPECT_EQ(test->conditionCode, c.code);
    EXPECT_EQ(test->sources[1].kind, 4u);  // the immediate 0
    EXPECT_EQ(test->sources[1].registerCode, 0u);
    // r2.y, or the copy of c2 read through y
    EXPECT_EQ(test->sources[0].kind, 0u);
    EXPECT_EQ(test->sources[0].registerCode, c.sourceType == 0 ? 9u : T + 1);
    const uint32_t keep = test->result.registerCode;
    if (c.direct) {
      EXPECT_EQ(m.size(), 1u);
      continue;
    }
    const ScMachineInstr* and_ = m.back();
    EXPECT_EQ(and_->sources[1].registerCode, keep);
    EXPECT_NE(and_->result.registerCode, keep);
    EXPECT_EQ(and_->sources[0].registerCode, and_->result.registerCode);
  }
  // The direct form writes the same register the AND writes.
  open();
  ScInstr i{};
  i.owner = &state;
  i.operandFlags = 0x8;
  ASSERT_EQ(scLowerDiscard(&host.options, &i, &cursor), 1u);
  const uint32_t keepMask = list().back()->result.registerCode;
  open();
  state.modeFlags |= 0x80;
  ScInstr d = i;
  d.owner = &state;
  ASSERT_EQ(scLowerDiscard(&host.options, &d, &cursor), 1u);
  EXPECT_EQ(list().back()->result.registerCode, keepMask);
}

}  // namespace
}  // namespace zticd
