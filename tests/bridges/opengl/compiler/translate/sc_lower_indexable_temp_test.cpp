// The records DCL_INDEXABLE_TEMP appends to the indexable-array table: a
// model-4 stream parsed and scanned (the scan marks the relatively indexed
// arrays), then each declaration lowered.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_program_scan.h"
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

}  // namespace
}  // namespace zticd
