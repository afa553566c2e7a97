// The records DCL_INDEXABLE_TEMP appends to the indexable-array table: a
// model-4 stream parsed and scanned (the scan marks the relatively indexed
// arrays), then each declaration lowered.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <vector>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_token_stream_fixture.h"

namespace zticd {
namespace {

// dcl_indexable_temp x<array>[registers], 4
std::vector<uint32_t> declare(uint32_t array, uint32_t registers) { return {0x04000069, array, registers, 4}; }
// mov r0, x<array>[r1.x + 0]
std::vector<uint32_t> readRelative(uint32_t array) { return {0x08000036, 0x001000F2, 0, 0x06203E46, array, 0, 0x0010000A, 1}; }
// mov r0, x<array>[1]
std::vector<uint32_t> read(uint32_t array) { return {0x06000036, 0x001000F2, 0, 0x00203E46, array, 1}; }

struct Row {
  int32_t id;
  uint32_t flags, size, base, slot;
};

class ScLowerIndexableTemp : public ScTokenStreamTest<scParseD3D10Tokens> {
 protected:
  // Parses and scans the program, lowers its declarations; false when one
  // refused.
  bool lower(uint32_t version, const std::vector<std::vector<uint32_t>>& parts) {
    const std::vector<uint32_t> tokens = scModel4Stream(version, parts);
    scResetPassStubs();
    EXPECT_EQ(parse(tokens), 0);
    uint32_t functions = 0;
    EXPECT_EQ(scScanInstructions(&host.options, &state, &functions), 0);
    for (ScInstr* i = state.firstInstr; i; i = i->next)
      if (i->opcodeId == 233 && !scLowerDclIndexableTemp(&host.options, i, nullptr)) return false;
    return true;
  }
  std::vector<Row> rows() const {
    const ScGrowTable& t = state.workspace->tables[0];
    const auto* a = static_cast<const ScIndexableArray*>(t.items);
    std::vector<Row> out;
    for (uint32_t k = 0; k < t.count; ++k) out.push_back({a[k].id, a[k].flags & 0xF, a[k].size, a[k].base, a[k].slot});
    return out;
  }
};

bool operator==(const Row& a, const Row& b) {
  return a.id == b.id && a.flags == b.flags && a.size == b.size && a.base == b.base && a.slot == b.slot;
}
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.id << ", " << r.flags << ", " << r.size << ", " << r.base << ", " << r.slot << "}";
}

TEST_F(ScLowerIndexableTemp, RelativeArraysArePlacedWhileTheBudgetLasts) {
  const std::vector<std::vector<uint32_t>> program = {
      declare(1, 6), declare(2, 5), declare(3, 70), declare(4, 3), declare(5, 58), declare(6, 1),
      readRelative(1), read(2), readRelative(3), read(4), readRelative(5), readRelative(6)};
  struct Case {
    const char* name;
    uint32_t version, optionsB;
    std::vector<Row> rows;
  } cases[] = {
      // 6 of the 64 registers to x1, x3's 70 do not fit, x5 takes the last
      // 58 and x6 finds none left. x2 and x4 lie in the temporaries 0-4, 5-7.
      {"vertex, placing", 0x00010040, 0x100000,
       {{1, 0xE, 6, 0, 0}, {2, 0x2, 5, 0, 0}, {3, 0x4, 70, 0, 0}, {4, 0x2, 3, 5, 0}, {5, 0xE, 58, 0, 1},
        {6, 0x4, 1, 0, 0}}},
      {"vertex, not placing", 0x00010040, 0,
       {{1, 0x4, 6, 0, 0}, {2, 0x2, 5, 0, 0}, {3, 0x4, 70, 0, 0}, {4, 0x2, 3, 5, 0}, {5, 0x4, 58, 0, 0},
        {6, 0x4, 1, 0, 0}}},
      {"geometry, placing", 0x00020040, 0x100000,
       {{1, 0x4, 6, 0, 0}, {2, 0x2, 5, 0, 0}, {3, 0x4, 70, 0, 0}, {4, 0x2, 3, 5, 0}, {5, 0x4, 58, 0, 0},
        {6, 0x4, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.options.optionsB = c.optionsB;
    ASSERT_TRUE(lower(c.version, program));
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(ScLowerIndexableTemp, TheTableGrowsPastSixteenAndItsFailureRefuses) {
  std::vector<std::vector<uint32_t>> program;
  for (uint32_t x = 0; x < 17; ++x) program.push_back(declare(x, 2));
  ASSERT_TRUE(lower(0x00010040, program));
  ASSERT_EQ(rows().size(), 17u);
  EXPECT_EQ(rows()[16], (Row{16, 0x2, 2, 32, 0}));
  EXPECT_EQ(state.workspace->tables[0].capacity, 32u);
  // The sixteenth record needs the table to grow: that request fails.
  scResetPassStubs();
  ASSERT_EQ(parse({0x00010040, 3, 0x0100003E}), 0);
  for (uint32_t x = 0; x < 16; ++x) {
    ScInstr i{};
    i.owner = &state;
    i.result[0].firstIndex = x;
    i.result[0].registerNumber = 1;
    if (x == 15) host.failAt = host.requests + 1;
    EXPECT_EQ(scLowerDclIndexableTemp(&host.options, &i, nullptr), x == 15 ? 0u : 1u) << x;
  }
  host.failAt = 0;
}

// One machine instruction of an array access: its word, the marks of an
// array access (flag bits 0-3, 12 and 20, second-flags bit 12), its array
// record id, result code, and source 0 and 1 (kind, code).
struct Access {
  uint32_t word, flags, flags2, array, result, k0, s0, k1, s1;
};
bool operator==(const Access& a, const Access& b) {
  return a.word == b.word && a.flags == b.flags && a.flags2 == b.flags2 && a.array == b.array &&
         a.result == b.result && a.k0 == b.k0 && a.s0 == b.s0 && a.k1 == b.k1 && a.s1 == b.s1;
}
void PrintTo(const Access& a, std::ostream* os) {
  *os << std::hex << "{0x" << a.word << ", 0x" << a.flags << ", 0x" << a.flags2 << ", " << std::dec << a.array << ", "
      << a.result << ", " << a.k0 << ", " << a.s0 << ", " << a.k1 << ", " << a.s1 << "}";
}

class ScIndexedArrays : public ScLowerIndexableTemp {
 protected:
  // Translates every instruction of the parsed program in order; the
  // machine instructions it emitted.
  std::vector<Access> translate(const std::vector<std::vector<uint32_t>>& parts) {
    const std::vector<uint32_t> tokens = scModel4Stream(0x00010040, parts);
    scResetPassStubs();
    EXPECT_EQ(parse(tokens), 0);
    uint32_t functions = 0;
    EXPECT_EQ(scScanInstructions(&host.options, &state, &functions), 0);
    ScMachineInstr* cursor = nullptr;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    ScMachineInstr* first = cursor;
    ScInstr scratch[4]{};
    for (ScInstr* i = state.firstInstr; i; i = i->next) {
      result = scTranslateInstr(&host.options, &state, i, scratch, &cursor);
      if (result) break;
    }
    std::vector<Access> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next)
      out.push_back({m->opcodeWord, m->flags & 0x10100F, m->flags2 & 0x1000, m->arrayRecordId, m->result.registerCode,
                     m->sources[0].kind, m->sources[0].registerCode, m->sources[1].kind, m->sources[1].registerCode});
    return out;
  }
  int32_t result = 0;
};

constexpr uint32_t kT = 16384;  // the scalar code of the first compiler temporary (4096), component x
constexpr uint32_t kLiteralKind = 4, kNullKind = 16;

TEST_F(ScIndexedArrays, ArraysReadAtARunningIndexAreReadFromTheirScratchOffset) {
  // x1[6] and x3[4] are indexed at running values, x2[5] is not. dcl_temps 3.
  const std::vector<Access> got = translate({
      {0x02000068, 3}, declare(1, 6), declare(2, 5), declare(3, 4),
      readRelative(3),                                                   // mov r0, x3[r1.x + 0]
      {0x08000036, 0x001000F2, 0, 0x06203E46, 1, 2, 0x0010000A, 1},      // mov r0, x1[r1.x + 2]
      read(2),                                                           // mov r0, x2[1]
      read(1),                                                           // mov r0, x1[1]
  });
  ASSERT_EQ(result, 0);
  // t = 4096, a = 4097 for the first read; 4098, 4099 for the second;
  // 4100 for the direct read.
  const uint32_t t0 = kT, a0 = kT + 4, t1 = kT + 8, a1 = kT + 12, t2 = kT + 16;
  const std::vector<Access> want = {
      // x3 takes scratch offset 0 on its first read: a.x = r1.x, then
      // 0x8243503A into t from index a.x at slot 0 + 0, marked indexed.
      {0xD003132A, 0, 0, 0, a0, 0, 4, 0, 0},
      {0x8243503A, 0x101008, 0x1000, 3, t0, 0, a0, kLiteralKind, 0},
      {0xD003132A, 0, 0, 0, 0, 0, t0, 0, 0},
      {0xD003132A, 0, 0, 0, 1, 0, t0 + 1, 0, 0},
      {0xD003132A, 0, 0, 0, 2, 0, t0 + 2, 0, 0},
      {0xD003132A, 0, 0, 0, 3, 0, t0 + 3, 0, 0},
      // x1 follows x3 at offset 4: x1[r1.x + 2] is slot 6.
      {0xD003132A, 0, 0, 0, a1, 0, 4, 0, 0},
      {0x8243503A, 0x101008, 0x1000, 1, t1, 0, a1, kLiteralKind, 6},
      {0xD003132A, 0, 0, 0, 0, 0, t1, 0, 0},
      {0xD003132A, 0, 0, 0, 1, 0, t1 + 1, 0, 0},
      {0xD003132A, 0, 0, 0, 2, 0, t1 + 2, 0, 0},
      {0xD003132A, 0, 0, 0, 3, 0, t1 + 3, 0, 0},
      // x2 lies in temporaries after the program's three: x2[1] is r4.
      {0xD003132A, 0, 0, 0, 0, 0, 16, 0, 0},
      {0xD003132A, 0, 0, 0, 1, 0, 17, 0, 0},
      {0xD003132A, 0, 0, 0, 2, 0, 18, 0, 0},
      {0xD003132A, 0, 0, 0, 3, 0, 19, 0, 0},
      // x1[1] read directly: slot 5, the null register as index, no
      // indexed marks.
      {0x8243503A, 0x1000, 0, 1, t2, kNullKind, 0, kLiteralKind, 5},
      {0xD003132A, 0, 0, 0, 0, 0, t2, 0, 0},
      {0xD003132A, 0, 0, 0, 1, 0, t2 + 1, 0, 0},
      {0xD003132A, 0, 0, 0, 2, 0, t2 + 2, 0, 0},
      {0xD003132A, 0, 0, 0, 3, 0, t2 + 3, 0, 0},
      {0x8100102D, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(state.arrayOffset, 10u);
  EXPECT_EQ(state.workspace->arraySlots, 10u);  // the index register's save slots follow
  // The scratch accesses are on the list the final layout relocates,
  // the last first.
  std::vector<uint32_t> listed;
  for (const ScMachineInstr* m = state.workspace->arrayRecords; m; m = m->resourceChain)
    listed.push_back(m->sources[1].registerCode);
  EXPECT_EQ(listed, (std::vector<uint32_t>{5, 6, 0}));
}

TEST_F(ScIndexedArrays, ArrayResultsAreStoredIntoTheirScratchSlotOrWrittenToTheirTemporary) {
  const std::vector<Access> got = translate({
      {0x02000068, 3}, declare(1, 6), declare(2, 5),
      readRelative(1),
      {0x06000036, 0x002030F2, 1, 3, 0x00100E46, 2},                      // mov x1[3], r2
      {0x08000036, 0x062030F2, 1, 1, 0x0010001A, 1, 0x00100E46, 2},      // mov x1[r1.y + 1], r2
      {0x06000036, 0x002030F2, 2, 4, 0x00100E46, 2},                      // mov x2[4], r2
  });
  ASSERT_EQ(result, 0);
  ASSERT_GE(got.size(), 6u);
  // Skip the relative read (6 rows): each store writes its temporary t,
  // then 0x8242903B from t into the slot; the relative one's result is
  // the index a.x = r1.y, marked indexed. x2[4] writes r7 directly.
  const std::vector<Access> stores(got.begin() + 6, got.end());
  const uint32_t t0 = kT + 8, t1 = kT + 12, a1 = kT + 16;
  const std::vector<Access> want = {
      {0xD003132A, 0, 0, 0, t0, 0, 8, 0, 0},
      {0xD003132A, 0, 0, 0, t0 + 1, 0, 9, 0, 0},
      {0xD003132A, 0, 0, 0, t0 + 2, 0, 10, 0, 0},
      {0xD003132A, 0, 0, 0, t0 + 3, 0, 11, 0, 0},
      {0x8242903B, 0x1000, 0, 1, 0, 0, t0, kLiteralKind, 3},
      {0xD003132A, 0, 0, 0, t1, 0, 8, 0, 0},
      {0xD003132A, 0, 0, 0, t1 + 1, 0, 9, 0, 0},
      {0xD003132A, 0, 0, 0, t1 + 2, 0, 10, 0, 0},
      {0xD003132A, 0, 0, 0, t1 + 3, 0, 11, 0, 0},
      {0xD003132A, 0, 0, 0, a1, 0, 5, 0, 0},
      {0x8242903B, 0x101008, 0x1000, 1, a1, 0, t1, kLiteralKind, 1},
      {0xD003132A, 0, 0, 0, 28, 0, 8, 0, 0},
      {0xD003132A, 0, 0, 0, 29, 0, 9, 0, 0},
      {0xD003132A, 0, 0, 0, 30, 0, 10, 0, 0},
      {0xD003132A, 0, 0, 0, 31, 0, 11, 0, 0},
      {0x8100102D, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(stores, want);
}

TEST_F(ScIndexedArrays, AnArrayWithoutItsRecordIsRefused) {
  // x4 is read, but only x1 is declared.
  translate({{0x02000068, 1}, declare(1, 2), readRelative(4)});
  EXPECT_EQ(result, static_cast<int32_t>(0x80070057));
  translate({{0x02000068, 1}, declare(1, 2), {0x06000036, 0x002030F2, 4, 0, 0x00100E46, 0}});
  EXPECT_EQ(result, static_cast<int32_t>(0x80070057));
}

}  // namespace
}  // namespace zticd
