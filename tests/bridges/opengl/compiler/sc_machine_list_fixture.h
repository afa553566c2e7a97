// A compile with one function and its block array, for tests of the passes
// over machine-instruction lists: instructions appended to the main body,
// its machine blocks built, and the list read back as rows of opcode word,
// result register and source-0 register.
#pragma once

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "sc_test_host.h"

namespace zticd {

using ScMachineRow = std::tuple<uint32_t, uint32_t, uint32_t>;  // opcode word, result code, source-0 code

class ScMachineListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  void start(uint32_t version = 0xFFFE0300, uint32_t optionsC = 0) {
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    cursor = nullptr;
    host.options.optionsC = optionsC;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
    ASSERT_EQ(scSplitFunctions(&host.options, &state, 1), 0);
    ASSERT_EQ(scBuildCallGraph(&state), 0);
  }
  ScMachineInstr* append(uint32_t word, uint32_t result, uint32_t source) {
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    cursor->opcodeWord = word;
    cursor->result.registerCode = result;
    cursor->sources[0].registerCode = source;
    cursor->functionIndex = 0;
    ScFunction& fn = state.functions[0];
    if (!fn.firstMachine) fn.firstMachine = cursor;
    fn.lastMachine = cursor;
    return cursor;
  }
  void blocks() { ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0); }
  std::vector<ScMachineRow> rows() const {
    std::vector<ScMachineRow> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode);
    return out;
  }
  std::vector<ScMachineInstr*> list() const {
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) out.push_back(m);
    return out;
  }
  ScBlock& block(uint32_t b) { return state.functions[0].blocks[b]; }
  ScTestHost host;
  ScCompileState state{};
  ScMachineInstr* cursor = nullptr;
  bool open = false;
};

}  // namespace zticd
