// The texture-sample emitter: the machine instructions of each sample form
// (coordinate copies, the extra operand in w, the cube-array layer,
// gradients, projection, rectangle scaling, the result swizzle), the
// texture descriptor and flags of the sample, the resource and sampler
// bookkeeping, and the pixel sample input records it offers.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

struct Row {
  uint32_t word, result, k0, s0, k1, s1;
};

class ScSampleEmit : public ::testing::Test {
 protected:
  void open(uint32_t version, uint32_t stateVariant = 0) {
    host.options.stateVariant = stateVariant;
    ASSERT_EQ(openTestState(host, &state, version < 0xFFFF0400 ? version : 0xFFFF0300), 0);
    state.version = version;
    opened = true;
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
  }
  void TearDown() override {
    if (opened) closeTestState(host, &state);
  }
  // A sample of r5 through sampler 3: coordinates r1.xyzw (model 4: a
  // resource of the given dimension), result r0.xyzw.
  ScInstr sample(uint32_t word, uint32_t dimension = 3) {
    ScInstr i{};
    i.owner = &state;
    i.opcodeId = word;
    i.operandFlags = 0x1 | 0x8 | 0x10 | 0x20;
    i.result[0].writeMask = 0xF;
    i.operands[0].registerNumber = 1;
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t o = 0; o < 5; ++o) i.operands[o].selector[k] = k;
    i.operands[1].registerNumber = 5;
    i.operands[1].registerType = state.version >= 0xFFFF0400 ? 3 : 10;
    i.operands[2].registerNumber = 3;
    i.operands[2].registerType = 10;
    i.operands[3].registerNumber = 2;
    i.operands[4].registerNumber = 3;
    if (state.version >= 0xFFFF0400) state.resourceTable[5].words[0] = static_cast<uint16_t>(dimension);
    return i;
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next)
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].kind, m->sources[0].registerCode,
                     m->sources[1].kind, m->sources[1].registerCode});
    return out;
  }
  void dump() const {
    for (const Row& r : rows())
      std::printf("{0x%08X, %u, %u, %u, %u, %u},\n", r.word, r.result, r.k0, r.s0, r.k1, r.s1);
  }
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].word, want[i].word);
      EXPECT_EQ(got[i].result, want[i].result);
      EXPECT_EQ(got[i].k0, want[i].k0);
      EXPECT_EQ(got[i].s0, want[i].s0);
      EXPECT_EQ(got[i].k1, want[i].k1);
      EXPECT_EQ(got[i].s1, want[i].s1);
    }
  }
  const ScMachineInstr* last() const { return cursor->prev; }
  ScTestHost host;
  ScCompileState state{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  bool opened = false;
};

TEST_F(ScSampleEmit, ATwoDimensionalSampleIsOneInstructionWithItsDescriptor) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F00);
  state.resourceTable[5].words[4] = 0x1234;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({{0x80131F00, 0, 0, 4, 0, 0}});
  EXPECT_EQ(state.resourceTable[5].words[4], 0x1200);  // byte 8 cleared
  const ScMachineInstr* m = last();
  EXPECT_EQ(m->textureDescriptor, 0x1E185000u);
  EXPECT_EQ(m->flags3, 0x1E185000u);  // the sample-control word the later passes read
  EXPECT_EQ(m->flags >> 16 & 0xF, 0x3u);  // x and y
  EXPECT_EQ(m->scalarComponent, 3u);      // the last written component
  EXPECT_EQ(state.resourceTable[5].words[0], 0x4003);
  EXPECT_EQ(state.resourceTable[5].words[3], 0x8);
  EXPECT_EQ(state.resourceCount, 5);
  EXPECT_EQ(state.samplerSets[0][0], 0x20u);
  EXPECT_EQ(state.samplers[3].slot, 254);
  EXPECT_EQ(state.modeFlags & 0x18, 0x18u);  // no input record: not a state variant
  // Offsets, the result modifier's bit 4 and a part of the mask reach the descriptor.
  ScInstr j = sample(0x80131F00);
  j.result[0].texelOffsets = 0xA53;
  j.result[0].modifiers = 0x10;
  j.result[0].writeMask = 0x5;
  first = cursor;
  EXPECT_EQ(scEmitSample(&host.options, &j, &cursor, 0), 0u);
  EXPECT_EQ(last()->textureDescriptor, 0x0A985A53u);
  EXPECT_EQ(last()->scalarComponent, 2u);
}

TEST_F(ScSampleEmit, ASampleAtALevelOfACubeArrayCarriesItsLayerInstruction) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F20, 10);
  for (uint32_t& sel : i.operands[3].selector) sel = 0;  // the level r2.x
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},  // t.xyz = r1
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 4, 0, 7, 0, 0},  // u.x = r1.w, the layer
      {0xD003132A, T + 3, 0, 8, 0, 0},  // t.w = r2.x, the level
      {0x80021FC0, 0, 0, T + 4, 0, 0},
      {0x80131F20, 0, 0, T + 0, 0, 0},
  });
  const ScMachineInstr* layer = last()->prev;
  EXPECT_EQ(layer->flags & 0x4, 0x4u);
  EXPECT_EQ(layer->chainLength, 1u);
  EXPECT_EQ(layer->groupLeadCount, 1u);  // the scheduler keeps the layer and its sample together
  EXPECT_EQ(layer->scalarComponent, 0u);
  EXPECT_EQ(last()->flags & 0x4, 0x4u);
  EXPECT_EQ(last()->flags2 & 0x800, 0x800u);
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0xFu);
  EXPECT_EQ(state.programFlags & 0x80000, 0x80000u);
  EXPECT_EQ(state.samplerSets[2][0], 0x20u);
  EXPECT_EQ(state.samplerSets[3][0], 0x20u);  // sampled only at a level so far
}

TEST_F(ScSampleEmit, AResultSwizzleGoesThroughATemporaryAndAMove) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F00);
  i.operands[2].selector[0] = 1;
  i.operands[2].selector[1] = 0;
  i.result[0].writeMask = 0x3;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0x80131F00, T + 0, 0, 4, 0, 0},
      {0xD003132A, 0, 0, T + 1, 0, 0},  // r0.x = v.y
      {0xD003132A, 1, 0, T + 0, 0, 0},  // r0.y = v.x
  });
  const ScMachineInstr* m = first;
  EXPECT_EQ(m->scalarComponent, 3u);
  EXPECT_EQ(m->textureDescriptor >> 25, 0x3u);
}

TEST_F(ScSampleEmit, GradientsNotReadAsXyzwAreCopiedFirst) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F30);
  i.operands[3].selector[0] = 1;
  i.operands[4].selector[3] = 0;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 9, 0, 0},
      {0xD003132A, T + 1, 0, 9, 0, 0},
      {0xD003132A, T + 2, 0, 10, 0, 0},
      {0xD003132A, T + 3, 0, 11, 0, 0},
      {0xD003132A, T + 4, 0, 12, 0, 0},
      {0xD003132A, T + 5, 0, 13, 0, 0},
      {0xD003132A, T + 6, 0, 14, 0, 0},
      {0xD003132A, T + 7, 0, 12, 0, 0},
      {0x80021FA0, 0, 0, T + 0, 0, 0},
      {0x80021FB0, 0, 0, T + 4, 0, 0},
      {0x80131F30, 0, 0, 4, 0, 0},
  });
  const ScMachineInstr* h = last()->prev->prev;
  EXPECT_EQ(h->flags & 0x4, 0x4u);
  EXPECT_EQ(h->chainLength, 2u);
  EXPECT_EQ(h->groupLeadCount, 2u);  // the scheduler issues the three together
  EXPECT_EQ(h->next->scalarComponent, 1u);
  EXPECT_EQ(last()->flags & 0x4, 0x4u);
}

TEST_F(ScSampleEmit, AProjectedPs20SampleDividesByWBeforeTheSample) {
  open(0xFFFF0200);
  state.samplerTypes[3] = 2;
  ScInstr i = sample(0x80131F00);
  i.opcodeControls = 1;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xC0031300, T + 3, 0, 7, 0, 0},   // t.w = 1 / r1.w
      {0xD0070801, T + 0, 0, 4, 0, T + 3},
      {0xD0070801, T + 1, 0, 5, 0, T + 3},
      {0xD0070801, T + 2, 0, 6, 0, T + 3},
      {0x80131F50, 0, 0, T + 0, 0, 0},
  });
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0xBu);  // x, y and the projected w
}

TEST_F(ScSampleEmit, RectangleCoordinatesAreScaledByTheirHostConstant) {
  open(0xFFFF0200);
  state.samplerTypes[5] = 5;
  ScInstr i = sample(0x80131F00);
  i.operands[1].registerNumber = 5;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD0070801, T + 0, 0, 4, 3, 4 * 253},
      {0xD0070801, T + 1, 0, 5, 3, 4 * 253 + 1},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0x80131F50, 0, 0, T + 0, 0, 0},
  });
  // A comparison is scaled by its sampler's kind too; a plain sample only by its texture's.
  state.samplerTypes[5] = 2;
  state.samplerTypes[3] = 5;
  ScInstr plain = sample(0x80131F00);
  first = cursor;
  EXPECT_EQ(scEmitSample(&host.options, &plain, &cursor, 0), 0u);
  expectRows({{0x80131F50, 0, 0, 4, 0, 0}});
  ScInstr compare = sample(0x80131F50);
  first = cursor;
  EXPECT_EQ(scEmitSample(&host.options, &compare, &cursor, 0), 0u);
  expectRows({
      {0xD0070801, T + 4, 0, 4, 3, 4 * 253},
      {0xD0070801, T + 5, 0, 5, 3, 4 * 253 + 1},
      {0xD003132A, T + 6, 0, 6, 0, 0},
      {0xD003132A, T + 7, 0, 7, 0, 0},
      {0x80131F50, 0, 0, T + 4, 0, 0},
  });
}

TEST_F(ScSampleEmit, ABufferFetchReadsLevelZeroFromItsCopy) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F40, 1);
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0x80211F80, T + 3, 4, 0, 0, 0},
      {0x80131F40, 0, 0, T + 0, 0, 0},
  });
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0x9u);  // x and the level in w
  // With optionsC bits 0x300 the level is left as it is.
  host.options.optionsC = 0x100;
  first = cursor;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  EXPECT_EQ(rows().size(), 5u);
}

TEST_F(ScSampleEmit, SamplingAtALevelPairsEachSamplerWithOneResource) {
  open(0xFFFF0400);
  ScInstr a = sample(0x80131F20);
  a.operands[1].registerNumber = 0;
  ASSERT_EQ(scEmitSample(&host.options, &a, &cursor, 0), 0u);
  EXPECT_EQ(state.samplers[3].slot, 0);
  EXPECT_EQ(state.samplerSets[3][0], 0x1u);
  // The same resource through a second sampler keeps its bit.
  ScInstr b = a;
  b.operands[2].registerNumber = 4;
  ASSERT_EQ(scEmitSample(&host.options, &b, &cursor, 0), 0u);
  EXPECT_EQ(state.samplerSets[3][0], 0x1u);
  // Resource 1 through sampler 3: the slot is shared, neither is level-only.
  ScInstr c = a;
  c.operands[1].registerNumber = 1;
  ASSERT_EQ(scEmitSample(&host.options, &c, &cursor, 0), 0u);
  EXPECT_EQ(state.samplers[3].slot, 254);
  EXPECT_EQ(state.samplerSets[3][0], 0x0u);
  // A plain sample of resource 0 through sampler 4 clears its bit too.
  ScInstr d = sample(0x80131F00);
  d.operands[1].registerNumber = 2;
  d.operands[2].registerNumber = 4;
  state.samplerSets[3][0] = 0x5;
  ASSERT_EQ(scEmitSample(&host.options, &d, &cursor, 0), 0u);
  EXPECT_EQ(state.samplers[4].slot, 254);
  EXPECT_EQ(state.samplerSets[3][0], 0x0u);
}

TEST_F(ScSampleEmit, TheLastResourceHasNoBitInTheResourceSets) {
  open(0xFFFF0400);
  // Resource 127 is the last bit of the used set; resource 128, the last
  // table entry, marks no bit (resource 0's bit stays clear).
  ScInstr a = sample(0x80131F20);
  a.operands[1].registerNumber = 127;
  ASSERT_EQ(scEmitSample(&host.options, &a, &cursor, 0), 0u);
  EXPECT_EQ(state.samplerSets[0][3], 0x80000000u);
  EXPECT_EQ(state.samplerSets[3][3], 0x80000000u);
  ScInstr b = sample(0x80131F20);
  b.operands[1].registerNumber = 128;
  b.operands[2].registerNumber = 4;
  ASSERT_EQ(scEmitSample(&host.options, &b, &cursor, 0), 0u);
  EXPECT_EQ(state.samplerSets[0][0], 0x0u);
  EXPECT_EQ(state.samplerSets[3][0], 0x0u);
  EXPECT_EQ(state.samplerSets[0][3], 0x80000000u);
  EXPECT_EQ(state.samplers[4].slot, 128);
}

TEST_F(ScSampleEmit, WithoutTheScratchInstructionNothingIsEmitted) {
  open(0xFFFF0400);
  ScInstr i = sample(0x80131F00);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0x8007000Eu);
  EXPECT_EQ(cursor, first);
  EXPECT_EQ(state.resourceTable[5].words[0], 3);
  host.failAt = 0;
  // A successful sample gives its scratch block back.
  const size_t live = host.live.size();
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  EXPECT_EQ(host.live.size(), live);
}

TEST_F(ScSampleEmit, SamplesOfAStateVariantKeepTheirInputRecords) {
  open(0xFFFF0200, 3);
  state.samplerTypes[0] = 2;
  ScInstr i = sample(0x80131F00);
  i.operands[0].registerType = 3;  // t1
  i.operands[1].registerNumber = 0;
  i.operands[2].registerNumber = 0;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  ASSERT_EQ(state.inputRecordCount, 1);
  const ScSampleInputRecord& r = scSampleInputRecords(&state)[0];
  EXPECT_EQ(r.sampleWord, 0x80131F50u);
  EXPECT_EQ(r.slot, 1u);
  EXPECT_EQ(r.usage, 5u);
  EXPECT_EQ(r.mapEntry, 3u);
  EXPECT_EQ(r.coordinateCount, 2u);
  // Both coordinates of t1 (entry 3) are read, though the sample names x only.
  ASSERT_NE(state.inputMap.entries[3], nullptr);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.inputMap.entries[3]->component[k].flags & 0x1, k < 2 ? 1 : 0) << k;
  EXPECT_EQ(state.workspace->sampleLists[0].first[0], first);
  EXPECT_EQ(state.workspace->sampleLists[0].sample[0], last());
  EXPECT_EQ(state.modeFlags & 0x18, 0u);
  // The same sample joins the record.
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  EXPECT_EQ(state.inputRecordCount, 1);
  EXPECT_EQ(state.workspace->sampleLists[0].count, 2u);
  // Inside an IF a new record goes, unless optionsB bit 0x4000 keeps it marked.
  state.workspace->ifDepth = 1;
  ScInstr other = i;
  other.operands[2].registerNumber = 1;
  EXPECT_EQ(scEmitSample(&host.options, &other, &cursor, 0), 0u);
  EXPECT_EQ(state.inputRecordCount, 1);
  host.options.optionsB |= 0x4000;
  EXPECT_EQ(scEmitSample(&host.options, &other, &cursor, 0), 0u);
  ASSERT_EQ(state.inputRecordCount, 2);
  EXPECT_EQ(scSampleInputRecords(&state)[1].flags, 0x402u);
  state.workspace->ifDepth = 0;
  // Coordinates from r0 give no record.
  ScInstr temp = i;
  temp.operands[0].registerType = 0;
  EXPECT_EQ(scEmitSample(&host.options, &temp, &cursor, 0), 0u);
  EXPECT_EQ(state.inputRecordCount, 2);
  EXPECT_EQ(state.modeFlags & 0x18, 0x18u);
}

TEST_F(ScSampleEmit, AMultisampleFetchMasksItsSampleIndexIntoW) {
  open(0xFFFF0400);
  state.workspace->flags |= 0x40;
  ScInstr i = sample(0x80131F40, 4);
  i.operands[2].registerType = 0;
  i.operands[2].registerNumber = 6;  // the sample index register
  i.operands[4].selector[3] = 1;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0xD003132A, T + 3, 0, 25, 0, 0},  // t.w = r6.y
      {0x828F0B40, T + 3, 0, T + 3, 4, 3},
      {0x80131F40, 0, 0, T + 0, 0, 0},
  });
  EXPECT_EQ(last()->textureDescriptor, 0x1E005000u);  // no sampler
}

TEST_F(ScSampleEmit, TheGradientWordsMarkTheReadInputComponents) {
  open(0xFFFF0200);
  ScInstr g{};
  g.owner = &state;
  g.operands[0].registerType = 3;
  g.operands[0].registerNumber = 1;
  g.operands[1].registerType = 1;  // v1, the second colour
  g.operands[1].registerNumber = 1;
  for (uint32_t k = 0; k < 4; ++k) g.operands[0].selector[k] = g.operands[1].selector[k] = k;
  for (uint32_t entry : {3u, 1u})
    for (ScMapComponent& c : state.inputMap.entries[entry]->component) c.flags &= ~1u;
  EXPECT_EQ(scEmitSampleGradients(&g, &cursor, 3), 1u);
  // t1 is entry 3, v1 entry 1.
  expectRows({{0x80021FA0, 0, 0, 0x3F2A0C, 0, 0}, {0x80021FB0, 0, 0, 0x3F2A04, 0, 0}});
  EXPECT_EQ(first->scalarComponent, 2u);
  EXPECT_EQ(first->chainLength, 2u);
  EXPECT_EQ(first->next->scalarComponent, 2u);
  for (uint32_t entry : {3u, 1u}) {
    SCOPED_TRACE(entry);
    const ScMapEntry* e = state.inputMap.entries[entry];
    EXPECT_EQ(e->component[0].flags & 1, 1);  // read by the gradient word itself
    EXPECT_EQ(e->component[1].flags & 1, 1);
    EXPECT_EQ(e->component[2].flags & 1, 1);
    EXPECT_EQ(e->component[3].flags & 1, 0);
  }
}

TEST_F(ScSampleEmit, ThePackedFormPlacesTheBiasWhereTheLayoutTableSays) {
  open(0xFFFF0200);
  host.options.programOrigin = 14;
  state.samplerTypes[3] = 2;
  ScInstr i = sample(0x80131F10);
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  // 2D, class 3: the bias travels in z; w leaves the mask.
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0xD003132A, T + 2, 0, 7, 0, 0},  // t.z = r1.w, the bias
      {0x80131F10, 0, 0, T + 0, 0, 0},
  });
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0x7u);
  EXPECT_EQ(state.modeFlags & 0x18, 0x18u);
  EXPECT_EQ(state.resourceTable[5].words[3], 0);  // no sampler word in this form
}

TEST_F(ScSampleEmit, ThePackedFormLeavesTheProjectionToTheHardware) {
  open(0xFFFF0200);
  host.options.programOrigin = 14;
  state.samplerTypes[3] = 2;
  ScInstr i = sample(0x80131F00);
  i.opcodeControls = 1;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0x80131F50, 0, 0, T + 0, 0, 0},
  });
  for (const ScMachineInstr* m = first; m != cursor; m = m->next) EXPECT_EQ(m->flags2 & 0x200000, 0x200000u);
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0xFu);
}

TEST_F(ScSampleEmit, ThePackedMultisampleFetchPutsItsIndexWhereTheTableSays) {
  open(0xFFFF0400);
  host.options.programOrigin = 14;
  state.workspace->flags |= 0x40;
  ScInstr i = sample(0x80131F40, 8);  // a 2D array: class 2, kind 4, the index in w
  i.operands[2].registerType = 0;
  i.operands[2].registerNumber = 6;
  i.operands[4].selector[3] = 1;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  expectRows({
      {0xD003132A, T + 0, 0, 4, 0, 0},
      {0xD003132A, T + 1, 0, 5, 0, 0},
      {0xD003132A, T + 2, 0, 6, 0, 0},
      {0xD003132A, T + 3, 0, 7, 0, 0},
      {0xD003132A, T + 3, 0, 25, 0, 0},  // t.w = r6.y, not masked in this form
      {0x80131F40, 0, 0, T + 0, 0, 0},
  });
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0xFu);
  EXPECT_EQ(last()->textureDescriptor, 0x1E005000u);
}

TEST_F(ScSampleEmit, CoordinateComponentsByResourceDimensionInBothForms) {
  open(0xFFFF0400);
  // dimension: the plain form's mask, the packed form's mask
  const uint32_t masks[12][2] = {{0xF, 0xF}, {0x1, 0x1}, {0x1, 0x1}, {0x3, 0x3}, {0xF, 0x3}, {0x7, 0x7},
                                 {0x7, 0x7}, {0x3, 0x3}, {0x7, 0x7}, {0xF, 0x7}, {0xF, 0xF}, {0x3, 0xF}};
  for (uint32_t d = 0; d < 12; ++d) {
    for (uint32_t packed = 0; packed < 2; ++packed) {
      SCOPED_TRACE(d * 2 + packed);
      host.options.programOrigin = packed ? 14 : 0;
      ScInstr i = sample(0x80131F00, d);
      first = cursor;
      EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
      EXPECT_EQ(last()->flags >> 16 & 0xF, masks[d][packed]);
      EXPECT_EQ(last()->opcodeWord, 0x80131F00u);
    }
  }
  EXPECT_EQ(state.programFlags & 0xC0000, 0xC0000u);  // a 3D and a cube-array resource were sampled
}

TEST_F(ScSampleEmit, CoordinateComponentsBySamplerKindInBothForms) {
  open(0xFFFF0200);
  // kind: the plain form's mask, the packed form's mask
  const uint32_t masks[6][2] = {{0xF, 0xF}, {0x1, 0xF}, {0x3, 0x3}, {0x7, 0x7}, {0x7, 0x7}, {0x3, 0x3}};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    for (uint32_t packed = 0; packed < 2; ++packed) {
      SCOPED_TRACE(kind * 2 + packed);
      host.options.programOrigin = packed ? 14 : 0;
      state.samplerTypes[3] = kind;
      state.samplerTypes[5] = 0;  // no rectangle scaling: the texture is not the sampler here
      ScInstr i = sample(0x80131F00);
      i.operands[1].registerNumber = 7;
      first = cursor;
      EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
      EXPECT_EQ(last()->flags >> 16 & 0xF, masks[kind][packed]);
    }
  }
  // Chip type 0x40000 reads z of a 2D texture in a plain sample.
  host.options.programOrigin = 0;
  host.options.chipType = 0x40000;
  state.samplerTypes[3] = 2;
  ScInstr i = sample(0x80131F00);
  i.operands[1].registerNumber = 7;
  first = cursor;
  EXPECT_EQ(scEmitSample(&host.options, &i, &cursor, 0), 0u);
  EXPECT_EQ(last()->flags >> 16 & 0xF, 0x7u);
}

}  // namespace
}  // namespace zticd
