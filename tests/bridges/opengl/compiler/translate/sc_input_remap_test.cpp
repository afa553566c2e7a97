// The remapping of pixel samples onto their input records: which records a
// state variant's budget keeps, their order and numbers, and the moves from
// the record registers that replace the kept samples' code.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

struct Row {
  uint32_t word, result, s0;
};

// Function 0 of a ps_2_0 program whose samples the emitter offered as
// input records; the test then runs the remap on it.
class ScInputRemap : public ::testing::Test {
 protected:
  void open(uint32_t stateVariant) {
    host.options.stateVariant = stateVariant;
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0200), 0);
    opened = true;
    liveAtOpen = host.live.size();
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    state.functions = &function;
    state.functionCount = 1;
    for (uint32_t& type : state.samplerTypes) type = 2;
  }
  void TearDown() override { close(); }
  // Ends the compile; open() may start another.
  void close() {
    state.functions = nullptr;
    state.functionCount = 0;
    if (opened) closeTestState(host, &state);
    opened = false;
    state = ScCompileState{};
    function = ScFunction{};
    cursor = first = nullptr;
    last = nullptr;
  }
  // texld r<result>, t<coords>, s<sampler> as the texture lowering hands it
  // to the emitter, kept in the instruction pool.
  ScInstr* sample(uint32_t result, uint32_t coords, uint32_t sampler) {
    uint32_t index = 0;
    auto* i = static_cast<ScInstr*>(scPoolAlloc(&state.instrPool, &state, &index));
    EXPECT_NE(i, nullptr);
    *i = ScInstr{};
    i->poolIndex = index;
    i->owner = &state;
    i->opcodeId = kScWordSample;
    i->operandFlags = 0x1 | 0x8 | 0x10 | 0x20;
    i->result[0].registerNumber = result;
    i->result[0].writeMask = 0xF;
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t o = 0; o < 3; ++o) i->operands[o].selector[k] = k;
    i->operands[0].registerType = 3;
    i->operands[0].registerNumber = coords;
    i->operands[1].registerType = i->operands[2].registerType = 10;
    i->operands[1].registerNumber = i->operands[2].registerNumber = sampler;
    if (last) last->next = i;
    i->prev = last;
    last = i;
    if (!state.firstInstr) state.firstInstr = i;
    const uint32_t used = scPoolUsedCount(&state.machinePool);
    ScInstr copy = *i;
    i->firstMachineIndex = cursor->poolIndex;
    EXPECT_EQ(scEmitSample(&host.options, &copy, &cursor, 0), 0u);
    i->machineCount = scPoolUsedCount(&state.machinePool) - used;
    function.firstMachine = first;
    function.lastMachine = cursor->prev;
    return i;
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m = function.firstMachine; m; m = m->next) {
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].registerCode});
      if (m == function.lastMachine) break;
    }
    return out;
  }
  void dump() const {
    for (const Row& r : rows()) std::printf("{0x%08X, 0x%X, 0x%X},\n", r.word, r.result, r.s0);
  }
  ScSampleInputRecord& record(uint32_t i) { return scSampleInputRecords(&state)[i]; }
  ScTestHost host;
  ScCompileState state{};
  ScFunction function{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  ScInstr* last = nullptr;
  bool opened = false;
  size_t liveAtOpen = 0;
};

constexpr uint32_t kMov = 0xD003132A;
constexpr uint32_t kSample = 0x80131F50;

// Four scalar moves into r<result> from input record `record` (type 40,
// codes 0x3F2A80 + 4 x record + component).
std::vector<Row> moves(uint32_t result, uint32_t record) {
  std::vector<Row> out;
  for (uint32_t c = 0; c < 4; ++c) out.push_back({kMov, 4 * result + c, 0x3F2A80 + 4 * record + c});
  return out;
}
std::vector<Row> join(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ScInputRemap, RecordsWithinTheBudgetAreAllKeptSortedAndTheirSamplesBecomeMoves) {
  open(4);
  // texld r0, t5, s0; texld r1, t3, s1; texld r2, t4, s2: map entries 7, 5, 6.
  ScInstr* a = sample(0, 5, 0);
  ScInstr* b = sample(1, 3, 1);
  ScInstr* c = sample(2, 4, 2);
  ASSERT_EQ(state.inputRecordCount, 3);
  EXPECT_EQ(scRemapPixelInputs(&state), 0);
  ASSERT_EQ(state.inputRecordCount, 3);
  const uint32_t entries[3] = {5, 6, 7};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record(i).mapEntry, entries[i]);
    EXPECT_EQ(record(i).recordNumber, 32 + i);
    EXPECT_EQ(record(i).flags & 0x1, 0x1u);
  }
  // r0 reads record 2 (t5), r1 record 0 (t3), r2 record 1 (t4).
  const std::vector<Row> want = join({moves(0, 2), moves(1, 0), moves(2, 1)});
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].word, want[i].word);
    EXPECT_EQ(got[i].result, want[i].result);
    EXPECT_EQ(got[i].s0, want[i].s0);
  }
  // One sample instruction gave way to four moves.
  for (const ScInstr* i : {a, b, c}) EXPECT_EQ(i->machineCount, 4u);
  EXPECT_EQ(state.modeFlags & 0x18, 0u);
  EXPECT_EQ(function.lastMachine->next, cursor);
  // Only the samples read the coordinates: entries 5-7 are read no more.
  for (uint32_t e = 5; e <= 7; ++e)
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.inputMap.entries[e]->component[k].flags & 0x1, 0) << e << k;
}

TEST_F(ScInputRemap, ASingleRecordIsRemappedAndAnEntryReadElsewhereStaysRead) {
  open(1);
  sample(0, 3, 0);  // t3: entry 5
  ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
  ScMachineInstr* m = cursor->prev;
  m->opcodeWord = kMov;
  m->result.registerCode = 12;
  m->sources[0].registerCode = 0x3F2A14;  // t3.x read by a move of its own
  function.lastMachine = m;
  EXPECT_EQ(scRemapPixelInputs(&state), 0);
  ASSERT_EQ(state.inputRecordCount, 1);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(got[c].s0, 0x3F2A80 + c);
  EXPECT_EQ(got[4].s0, 0x3F2A14u);
  for (uint32_t k = 0; k < 2; ++k) EXPECT_EQ(state.inputMap.entries[5]->component[k].flags & 0x1, 1) << k;
}

TEST_F(ScInputRemap, OverTheBudgetTheLevelWalkKeepsEntriesWithFewestReadsAndDropsTheRest) {
  struct Case {
    const char* name;
    bool readElsewhere;    // a move outside the samples reads t3 (entry 5)
    uint32_t keptEntries[2];
    uint32_t droppedResult;  // the sample left as it was
    uint32_t droppedUnit;    // unitsInUse bit of its record number
  } cases[] = {
      {"entries read once each: the first two records", false, {5, 7}, 2, 34},
      {"t3 read elsewhere counts twice: it goes", true, {6, 7}, 1, 33},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    open(2);
    sample(0, 5, 0);
    sample(1, 3, 1);
    sample(2, 4, 2);
    if (k.readElsewhere) {
      ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      ScMachineInstr* m = cursor->prev;
      m->opcodeWord = kMov;
      m->result.registerCode = 12;
      m->sources[0].registerCode = 0x3F2A14;
      function.lastMachine = m;
    }
    EXPECT_EQ(scRemapPixelInputs(&state), 0);
    ASSERT_EQ(state.inputRecordCount, 2);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(record(i).mapEntry, k.keptEntries[i]) << i;
      EXPECT_EQ(record(i).recordNumber, 32 + i) << i;
    }
    EXPECT_EQ(record(2).flags & 0x1, 0u);
    EXPECT_EQ(state.modeFlags & 0x18, 0x18u);
    EXPECT_EQ(state.unitsInUse[1], 1u << (k.droppedUnit - 32));
    uint32_t samples = 0, movesSeen = 0;
    for (const Row& r : rows()) {
      if (r.word == kSample) {
        ++samples;
        EXPECT_EQ(r.result, 4 * k.droppedResult);
      }
      if (r.word == kMov && r.s0 >= 0x3F2A80) ++movesSeen;
    }
    EXPECT_EQ(samples, 1u);
    EXPECT_EQ(movesSeen, 8u);
    close();
  }
}

TEST_F(ScInputRemap, AMarkedRecordBeyondTheBudgetLosesItsOutputRecord) {
  open(2);
  sample(0, 5, 0);
  sample(1, 3, 1);
  sample(2, 4, 2);
  // The third record came from the state variant's output record 0.
  uint32_t output[896 / 4] = {1, 0, 7};
  state.outputRecords = reinterpret_cast<uint8_t*>(output);
  state.outputRecordCount = 1;
  record(2).flags |= 0x80;
  record(2).variantIndex = 0;
  EXPECT_EQ(scRemapPixelInputs(&state), 0);
  state.outputRecords = nullptr;
  state.outputRecordCount = 0;
  // The two unmarked records fit the budget of 2: kept; the marked one goes.
  ASSERT_EQ(state.inputRecordCount, 2);
  EXPECT_EQ(record(0).mapEntry, 5u);
  EXPECT_EQ(record(1).mapEntry, 7u);
  EXPECT_EQ(output[0], 0u);
  EXPECT_EQ(output[2], 7u);
  EXPECT_EQ(state.unitsInUse[1], 0x4u);
  EXPECT_EQ(state.modeFlags & 0x18, 0x18u);
}

TEST_F(ScInputRemap, AMarkedRecordKeptWritesItsNewIndexIntoItsOutputRecord) {
  open(4);
  sample(0, 5, 0);
  sample(1, 3, 1);
  uint32_t output[896 / 4] = {1, 0, 9};
  state.outputRecords = reinterpret_cast<uint8_t*>(output);
  state.outputRecordCount = 1;
  record(0).flags |= 0x80;  // t5, sorted after t3
  EXPECT_EQ(scRemapPixelInputs(&state), 0);
  state.outputRecords = nullptr;
  state.outputRecordCount = 0;
  ASSERT_EQ(state.inputRecordCount, 2);
  EXPECT_EQ(record(1).mapEntry, 7u);
  EXPECT_EQ(output[0], 1u);
  EXPECT_EQ(output[2], 1u);
}

TEST_F(ScInputRemap, WithOptionsB4000RecordsInsideFlowOnCrowdedEntriesAndFlaggedSingleSamplesGo) {
  struct Case {
    const char* name;
    uint32_t samples;       // of t3 through samplers 0.. (one record each, all on entry 5)
    uint32_t flags;         // record 0's extra flags
    uint32_t instrFlags;    // record 0's recorded instruction
    uint32_t kept;
  } cases[] = {
      {"inside flow, five records on the entry", 5, 0x400, 0, 4},
      {"inside flow, four records on the entry", 4, 0x400, 0, 4},
      {"single sample with instruction flag 0x10", 2, 0, 0x10, 1},
      {"single sample without it", 2, 0, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host.options.optionsB = 0x4000;
    open(8);
    for (uint32_t i = 0; i < k.samples; ++i) sample(i, 3, i);
    ASSERT_EQ(state.inputRecordCount, k.samples);
    record(0).flags |= k.flags;
    state.workspace->sampleLists[0].instr.instrFlags |= k.instrFlags;
    EXPECT_EQ(scRemapPixelInputs(&state), 0);
    EXPECT_EQ(state.inputRecordCount, k.kept);
    close();
    host.options.optionsB = 0;
  }
}

TEST_F(ScInputRemap, WithoutItsTablesTheRemapFailsAndLeavesTheSamples) {
  for (uint32_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    open(4);
    sample(0, 5, 0);
    sample(1, 3, 1);
    const std::vector<Row> before = rows();
    host.failAt = host.requests + failing;
    EXPECT_EQ(scRemapPixelInputs(&state), static_cast<int32_t>(0x8007000E));
    host.failAt = 0;
    const std::vector<Row> after = rows();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].word, before[i].word);
    EXPECT_EQ(host.live.size(), liveAtOpen);
    close();
  }
}

TEST_F(ScInputRemap, ARecordOnAnUnreadEntryIsNotKept) {
  open(4);
  sample(0, 5, 0);
  sample(1, 3, 1);
  ScMapEntry unread{};
  unread.component[0].usage = 54;
  ScMapEntry* saved = state.inputMap.entries[5];
  state.inputMap.entries[5] = &unread;
  EXPECT_EQ(scRemapPixelInputs(&state), 0);
  state.inputMap.entries[5] = saved;
  ASSERT_EQ(state.inputRecordCount, 1);
  EXPECT_EQ(record(0).mapEntry, 7u);
  EXPECT_EQ(record(0).recordNumber, 32u);
}

}  // namespace
}  // namespace zticd
