// Output-register coalescing: a temporary copied into an output and read
// nowhere else is computed into the output directly.
#include "compiler/registers/sc_output_coalescing.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/optimise/sc_copy_propagation.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Builds short machine lists, runs copy propagation and then output coalescing over them, and
// compares the instructions that remain. The block graph comes first, then propagation under the
// chosen options, then coalescing, which frees the block table's records. A coalesced case loses
// its MOV and its arithmetic instruction names the output instead; a refused case must come out
// unchanged.
constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801;
// Codes advance by four per register, with the component in the low two bits: kIn0 + 5 * 4 = kIn5,
// and kOut0 + 1 is the second component of output 0.
constexpr uint32_t kOut0 = 0x3F3A00, kOut1 = 0x3F3A04, kIn5 = 0x3F2A14, kIn0 = 0x3F2A00;

using Row4 = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // opcode, result, source 0, source 1

class ScOutputCoalescing : public ScMachineListTest {
 protected:
  void run(const std::vector<Row4>& before, uint32_t optionsA = 0x20) {
    start();
    for (const auto& [w, r, s0, s1] : before) {
      ScMachineInstr* m = append(w, r, s0);
      // append() is given only source 0, so the second source is filled in here.
      m->sources[1].registerCode = s1;
    }
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    // Set ahead of propagation because bit 0x20 decides whether a table is kept for coalescing;
    // with 0 the MOV stays.
    host.options.optionsA = optionsA;
    ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
    ASSERT_EQ(scCoalesceOutputRegisters(&state), 0);
    // Holds for refused cases too, including the one run without the option.
    EXPECT_EQ(scOptimiserTables(&state)->blockTable.records, nullptr);  // freed
  }
  // Lists the first function's instructions in order. A MOV's second source is reported as 0
  // whatever it holds, so expected MOV rows must carry 0 there.
  std::vector<Row4> rows4() const {
    std::vector<Row4> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode,
                       m->opcodeWord == kMov ? 0 : m->sources[1].registerCode);
    return out;
  }
};

TEST_F(ScOutputCoalescing, ATemporaryReadOnlyByTheOutputsMoveIsComputedThere) {
  struct Case {
    const char* what;
    uint32_t optionsA;
    std::vector<Row4> before, after;
  } cases[] = {
      {"an ADD copied into output 1", 0x20,
       {{kAdd, 0x100, kIn0, kIn5}, {kMov, kOut1, 0x100, 0}},
       {{kAdd, kOut1, kIn0, kIn5}}},
      {"two components, one definition each", 0x20,
       {{kAdd, 0x100, kIn0, kIn5}, {kMul, 0x105, kIn0, kIn0}, {kMov, kOut0, 0x100, 0}, {kMov, kOut0 + 1, 0x105, 0}},
       {{kAdd, kOut0, kIn0, kIn5}, {kMul, kOut0 + 1, kIn0, kIn0}}},
      {"the temporary is read again", 0x20,
       {{kAdd, 0x100, kIn0, kIn5}, {kMov, kOut1, 0x100, 0}, {kMul, kOut0, 0x100, 0x100}},
       {{kAdd, 0x100, kIn0, kIn5}, {kMov, kOut1, 0x100, 0}, {kMul, kOut0, 0x100, 0x100}}},
      {"the output is written between the definition and the copy", 0x20,
       {{kAdd, 0x100, kIn0, kIn5}, {kMul, kOut1, kIn0, kIn0}, {kMov, kOut1, 0x100, 0}},
       {{kAdd, 0x100, kIn0, kIn5}, {kMul, kOut1, kIn0, kIn0}, {kMov, kOut1, 0x100, 0}}},
      {"no table was kept", 0,
       {{kAdd, 0x100, kIn0, kIn5}, {kMov, kOut1, 0x100, 0}},
       {{kAdd, 0x100, kIn0, kIn5}, {kMov, kOut1, 0x100, 0}}},
      {"a copy of an input stays", 0x20,
       {{kMov, kOut0, kIn5, 0}},
       {{kMov, kOut0, kIn5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed ASSERT inside run() returns only from run(), so the rows are still compared
    // afterwards.
    run(c.before, c.optionsA);
    EXPECT_EQ(rows4(), c.after);
  }
}

TEST_F(ScOutputCoalescing, AnOutputWrittenThroughAnIndexKeepsItsMoves) {
  start();
  append(kAdd, 0x100, kIn0);
  append(kMov, kOut1, 0x100);
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  host.options.optionsA = 0x20;
  ASSERT_EQ(scPropagateCopies(&state, nullptr), 0);
  // Raised only after propagation, so coalescing alone sees it. The list has the shape of the
  // first case above, which loses its MOV, so the surviving MOV here is down to this bit.
  state.programFlags |= 0x80;
  ASSERT_EQ(scCoalesceOutputRegisters(&state), 0);
  // These rows hold opcode, result and source 0 only; the ADD's second source is not compared.
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAdd, 0x100, kIn0}, {kMov, kOut1, 0x100}}));
}

}  // namespace
}  // namespace zticd
