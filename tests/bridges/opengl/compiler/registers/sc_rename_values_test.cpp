// Value renaming: each value of a temporary moves to a fresh register of
// its own with its component positions; inputs, outputs, values already
// renamed and the entry condition keep their codes.
#include "compiler/registers/sc_rename_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/optimise/sc_copy_propagation.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kSelect = 0x82070300;
// The input and output codes end in two zero bits, so adding 0 to 3 names a component: kIn0 + 3 is
// the w of the same input.
constexpr uint32_t kIn0 = 0x3F2A00, kOut0 = 0x3F3A00;

// One instruction of a case: opcode word, result code, source-0 code,
// extra component count, source-2 code.
struct Op {
  // The component count leaves out the first one, so 3 stands for a write and read of four
  // components and 0 for a single one. Cases without a third source leave its code at 0.
  uint32_t word, result, source, extra, third = 0;
};
// What the pass leaves: result, source-0 and source-2 codes per
// instruction.
struct Codes {
  uint32_t result, source, third = 0;
  // The defaulted comparison covers the third code too, so a case that gives two codes also checks
  // that source 2 stays 0.
  bool operator==(const Codes&) const = default;
};

class ScRenameValues : public ScMachineListTest {
 protected:
  // Starts a new program for the version, appends one instruction per entry in order, then builds
  // the blocks and the block graph that the pass is run on.
  void build(uint32_t version, const std::vector<Op>& ops) {
    start(version);
    // The upper half of the version picks the form: 0xFFFD0300 gives 0xFFFD and whole registers,
    // 0xFFFE0300 gives 0xFFFE and single components.
    const bool whole = version >> 16 == 0xFFFD;
    for (const Op& op : ops) {
      ScMachineInstr* m = append(op.word, op.result, op.source);
      m->scalarComponent = op.extra;
      m->sources[2].registerCode = op.third;
      if (!whole) continue;
      // Whole-register form: every instruction writes and reads x-w, and
      // the first reads a literal.
      m->result.writeMask = 15;
      for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = k;
      // The test is on the source code, so in the whole-register case the third instruction, which
      // reads kIn0 again, gets kind 4 as well.
      if (op.source == kIn0) m->sources[0].kind = 4;
    }
    graph();
  }
  void graph() {
    blocks();
    // A fatal assertion needs a function returning void, and on failure it leaves this helper
    // without ending the test that called it.
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  std::vector<Codes> codes() const {
    std::vector<Codes> out;
    for (const ScMachineInstr* m : list()) out.push_back({m->result.registerCode, m->sources[0].registerCode, m->sources[2].registerCode});
    return out;
  }
};

// A fresh code is a new register's base plus the low two bits of the old code: 0x10A ends in 2 and
// becomes 0x1EA02, and the next value's register starts four codes on, at 0x1EA04. A write of two
// components from 0x10F covers w and then x at 0x10C, not 0x110. In the same way a read of two
// from 0x103 takes 0x103 and 0x100, which ties the separate writes of 0x100 and 0x102 to one
// register. In whole-register form the step is one code, not four.
TEST_F(ScRenameValues, EachValueOfATemporaryGetsAFreshRegisterKeepingItsComponents) {
  struct Case {
    const char* what;
    uint32_t version;
    std::vector<Op> before;
    std::vector<Codes> after;
  } cases[] = {
      {"written, read, written again and read again: two registers",
       0xFFFE0300,
       {{kMov, 0x100, kIn0, 0}, {kMov, kOut0, 0x100, 0}, {kMov, 0x100, kIn0 + 1, 0}, {kMov, kOut0 + 1, 0x100, 0}},
       {{0x1EA00, kIn0}, {kOut0, 0x1EA00}, {0x1EA04, kIn0 + 1}, {kOut0 + 1, 0x1EA04}}},
      {"four components written whole and read whole: one register",
       0xFFFE0300,
       {{kMov, 0x104, kIn0, 3}, {kMov, kOut0, 0x104, 3}},
       {{0x1EA00, kIn0}, {kOut0, 0x1EA00}}},
      {"z and w keep their positions, y read with them",
       0xFFFE0300,
       {{kMov, 0x10A, kIn0, 1}, {kMov, 0x109, kIn0 + 3, 0}, {kMov, kOut0, 0x109, 2}},
       {{0x1EA02, kIn0}, {0x1EA01, kIn0 + 3}, {kOut0, 0x1EA01}}},
      {"w and x of one write wrap within the register",
       0xFFFE0300,
       {{kMov, 0x10F, kIn0, 1}, {kMov, kOut0, 0x10C, 0}, {kMov, kOut0 + 1, 0x10F, 0}},
       {{0x1EA03, kIn0}, {kOut0, 0x1EA00}, {kOut0 + 1, 0x1EA03}}},
      {"a read across the register's end ties a write's second component first",
       0xFFFE0300,
       {{kMov, 0x100, kIn0, 0}, {kMov, 0x102, kIn0 + 1, 1}, {kMov, kOut0, 0x103, 1}, {kMov, kOut0 + 1, 0x102, 0}},
       {{0x1EA00, kIn0}, {0x1EA02, kIn0 + 1}, {kOut0, 0x1EA03}, {kOut0 + 1, 0x1EA02}}},
      {"a temporary numbered like the entry condition",
       0xFFFE0300,
       {{kMov, 0x4800, kIn0, 0}, {kMov, kOut0, 0x4800, 0}},
       {{0x1EA00, kIn0}, {kOut0, 0x1EA00}}},
      {"a value already renamed stays; the next register comes after it",
       0xFFFE0300,
       {{kMov, 0x1EA08, kIn0, 0}, {kMov, 0x100, kIn0, 0}, {kAdd, kOut0, 0x1EA08, 0}, {kMov, kOut0 + 1, 0x100, 0}},
       {{0x1EA08, kIn0}, {0x1EA0C, kIn0}, {kOut0, 0x1EA08}, {kOut0 + 1, 0x1EA0C}}},
      {"a select's third source moves with its value",
       0xFFFE0300,
       {{kMov, 0x100, kIn0, 0}, {kSelect, kOut0, kIn0 + 1, 0, 0x100}},
       {{0x1EA00, kIn0}, {kOut0, kIn0 + 1, 0x1EA00}}},
      {"whole-register form: a code a register",
       0xFFFD0300,
       {{kMov, 0x40, kIn0, 0}, {kMov, kOut0, 0x40, 0}, {kMov, 0x40, kIn0, 0}, {kMov, kOut0 + 1, 0x40, 0}},
       {{0x1EA00, kIn0}, {kOut0, 0x1EA00}, {0x1EA01, kIn0}, {kOut0 + 1, 0x1EA01}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case expects its fresh codes to begin at 0x1EA00 again, or just past a renamed code it
    // contains, so the program has to be started anew for every case.
    build(c.version, c.before);
    ASSERT_EQ(scRewriteTempValues(&state), 0);
    EXPECT_EQ(codes(), c.after);
    // A second run finds every value renamed already.
    ASSERT_EQ(scRewriteTempValues(&state), 0);
    EXPECT_EQ(codes(), c.after);
  }
}

// Which code is the entry condition depends on the version: 0x4800 stays under 0xFFFE0300 but
// moves under 0xFFFD0300, and 0x4200 the other way round. A condition has no component position,
// so 0x13 becomes 0xD000 and not 0xD003.
TEST_F(ScRenameValues, AConditionValueMovesWithItsReadersButTheEntryConditionStays) {
  struct Case {
    const char* what;
    uint32_t version, code, renamed;
  } cases[] = {
      {"a condition register", 0xFFFE0300, 0x10, 0xD000},
      {"a condition register with its low bits set", 0xFFFE0300, 0x13, 0xD000},
      {"the entry condition", 0xFFFE0300, 0x4800, 0x4800},
      {"0x4200 of another program", 0xFFFE0300, 0x4200, 0xD000},
      {"the entry condition of a geometry program", 0xFFFD0300, 0x4200, 0x4200},
      {"0x4800 of a geometry program", 0xFFFD0300, 0x4800, 0xD000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.version);
    ScMachineInstr* def = append(kMov, c.code, kIn0);
    // Kind 1 makes the result a condition. The kind matters as much as the code, since 0x4800 as
    // an ordinary temporary is renamed in the test above.
    def->result.kind = 1;
    ScMachineInstr* guarded = append(kMov, kOut0, kIn0);
    // The guard is a read of the condition, so its value has to follow the definition; a guard
    // left at the old code would name a register that nothing writes.
    guarded->predicates[kScInstrGuard] = {c.code, 1, 0};
    for (ScMachineInstr* m : {def, guarded}) m->result.writeMask = 15;
    graph();
    ASSERT_EQ(scRewriteTempValues(&state), 0);
    EXPECT_EQ(def->result.registerCode, c.renamed);
    EXPECT_EQ(guarded->predicates[kScInstrGuard].value, c.renamed);
    EXPECT_EQ(guarded->result.registerCode, kOut0);
  }
}

// The first definition already holds 0xD000, the code a new condition would otherwise get first.
// Counting must go past it, so 0x10 becomes 0xD001; handing out 0xD000 again would merge two
// separate values.
TEST_F(ScRenameValues, AConditionAlreadyRenamedIsSkippedAndCountedPast) {
  start(0xFFFE0300);
  // Braced initialisers run from left to right, so the list holds both definitions first and then
  // both readers.
  ScMachineInstr* defs[2] = {append(kMov, 0xD000, kIn0), append(kMov, 0x10, kIn0)};
  ScMachineInstr* readers[2] = {append(kMov, kOut0, kIn0), append(kMov, kOut0 + 1, kIn0)};
  for (uint32_t i = 0; i < 2; ++i) {
    defs[i]->result.kind = 1;
    readers[i]->predicates[kScInstrGuard] = {defs[i]->result.registerCode, 1, 0};
  }
  graph();
  ASSERT_EQ(scRewriteTempValues(&state), 0);
  EXPECT_EQ(defs[0]->result.registerCode, 0xD000u);
  EXPECT_EQ(readers[0]->predicates[kScInstrGuard].value, 0xD000u);
  EXPECT_EQ(defs[1]->result.registerCode, 0xD001u);
  EXPECT_EQ(readers[1]->predicates[kScInstrGuard].value, 0xD001u);
}

// A condition can be renamed when it is read alone. With three further components the read covers
// more than the one renamed code could stand for, so definition and reader both keep 0x10.
TEST_F(ScRenameValues, AConditionValueReadWithFurtherComponentsKeepsItsRegister) {
  struct Case {
    const char* what;
    uint32_t extra, renamed;
  } cases[] = {
      {"read alone", 0, 0xD000},
      {"read with three further components", 3, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFE0300);
    ScMachineInstr* def = append(kMov, 0x10, kIn0);
    def->result.kind = 1;
    ScMachineInstr* reader = append(kMov, kOut0, 0x10);
    // The source needs kind 1 as well; otherwise it would read a temporary numbered 0x10 and not
    // the condition defined above.
    reader->sources[0].kind = 1;
    reader->scalarComponent = c.extra;
    graph();
    ASSERT_EQ(scRewriteTempValues(&state), 0);
    EXPECT_EQ(def->result.registerCode, c.renamed);
    EXPECT_EQ(reader->sources[0].registerCode, c.renamed);
  }
}

TEST_F(ScRenameValues, OneWebIsRenamedOnlyWhenItMayMove) {
  build(0xFFFE0300, {{kMov, 0x100, kIn0, 0}, {kMov, kOut0, 0x100, 0}});
  // The file is selected before its tables are reset and built, because scCurrentTables, used
  // below, returns those of the selected file.
  scSelectRegisterFile(&state, 0);
  ASSERT_EQ(scResetValueTables(&state), 0);
  ASSERT_EQ(scBuildValueTable(&state), 0);
  const ScRegFileState& t = *scCurrentTables(&state);
  // The -1 marks a code that was not found, and the two assertions after the loop stop the test
  // before such an index is used.
  int32_t input = -1, temp = -1;
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    if (t.entries[e].code == kIn0) input = t.entries[e].range;
    if (t.entries[e].code == 0x100) temp = t.entries[e].range;
  }
  ASSERT_GE(input, 0);
  ASSERT_GE(temp, 0);
  // A result of 0 means nothing was renamed: an input keeps its code, and -1 is accepted as no web
  // at all. The temporary returns 1, and its definition and its read change together.
  EXPECT_EQ(scRenameValueWeb(input, &state), 0);
  EXPECT_EQ(scRenameValueWeb(-1, &state), 0);
  EXPECT_EQ(scRenameValueWeb(temp, &state), 1);
  EXPECT_EQ(codes(), (std::vector<Codes>{{0x1EA00, kIn0}, {kOut0, 0x1EA00}}));
}

TEST_F(ScRenameValues, TheCopiesKeptForOutputCoalescingNameTheRenamedRegister) {
  build(0xFFFE0300, {{kMov, 0x105, kIn0, 0}, {kMov, kOut0, 0x105, 0}});
  host.options.optionsA = 0x20;  // the copies are kept for output coalescing
  // Propagation runs first because it makes the copy records that the renaming then has to keep in
  // step with the instructions.
  ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
  ASSERT_GE(scFindCopyForRegister(&state, 0x105, 15, 0), 0);
  ASSERT_EQ(scRewriteTempValues(&state), 0);
  EXPECT_EQ(list()[0]->result.registerCode, 0x1EA01u);
  // The record is found under the new code and no longer under the old one. A stale 0x105 would
  // leave output coalescing looking for a register that the program has stopped using.
  EXPECT_EQ(scFindCopyForRegister(&state, 0x105, 15, 0), -1);
  const int32_t k = scFindCopyForRegister(&state, 0x1EA01, 15, 0);
  ASSERT_GE(k, 0);
  const ScCopyRecord& r = scOptimiserTables(&state)->blockTable.records[k];
  // Just the register name changes: the record still gives the input as its source and still
  // points at the same instruction.
  EXPECT_EQ(r.source, kIn0);
  EXPECT_EQ(r.instr[0], list()[0]);
}

TEST_F(ScRenameValues, FreshCodesCountFromTheirBases) {
  start(0xFFFE0300);
  // With single components the counter moves by four and the component is added: 0x1EA00 + 2, then
  // 0x1EA04 + 0.
  EXPECT_EQ(scNewRenamedRegister(0, 2, &state), 0x1EA02u);
  EXPECT_EQ(scNewRenamedRegister(0, 0, &state), 0x1EA04u);
  // Conditions ignore the component and count by one, so component 3 still gives 0xD000.
  EXPECT_EQ(scNewRenamedRegister(1, 3, &state), 0xD000u);
  EXPECT_EQ(scNewRenamedRegister(1, 0, &state), 0xD001u);
  start(0xFFFD0300);
  // Starting again puts the counter back at its base; in whole-register form the component is
  // ignored here too.
  EXPECT_EQ(scNewRenamedRegister(0, 3, &state), 0x1EA00u);
  EXPECT_EQ(scNewRenamedRegister(0, 0, &state), 0x1EA01u);
}

TEST_F(ScRenameValues, OutOfMemoryIsReturnedAndTheListsAreReleased) {
  build(0xFFFE0300, {{kMov, 0x100, kIn0, 0}, {kMov, kOut0, 0x100, 0}});
  // The very next allocation fails, which the pass reports as the E_OUTOFMEMORY code, a negative
  // number once it is cast to a signed result.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scRewriteTempValues(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  // The same program is run again after the failure. It still gets 0x1EA00, so the failed run
  // neither renamed a value nor used up a code.
  ASSERT_EQ(scRewriteTempValues(&state), 0);
  EXPECT_EQ(codes(), (std::vector<Codes>{{0x1EA00, kIn0}, {kOut0, 0x1EA00}}));
  // Both register files are checked, each selected in turn, since a single file's tables are
  // current at a time.
  for (const uint32_t file : {0u, 1u}) {
    scSelectRegisterFile(&state, file);
    EXPECT_EQ(scCurrentTables(&state)->entryCount, 0u) << file;
  }
}

}  // namespace
}  // namespace zticd
