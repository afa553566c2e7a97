// A compile with one function whose machine program a test writes line by
// line, for tests over the value tables: each line an opcode word, a
// control kind, a result and two sources (source 2 of no file).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "sc_test_host.h"

namespace zticd {
namespace value_program {

constexpr uint32_t kMov = 0x80030400;    // a result and source 0
constexpr uint32_t kAdd = 0x80070400;    // a result and sources 0 and 1
constexpr uint32_t kFlow = 0x81000400;   // a flow instruction without sources
constexpr uint32_t kEnd = 0x80000400;
constexpr uint32_t kNone = 0xFF;         // an operand kind no file collects

struct Operand {
  uint32_t code, kind;
};
struct Line {
  uint32_t word, controlKind;
  Operand result;
  Operand sources[2];
};

class ScValueProgramTest : public ::testing::Test {
 protected:
  void open(uint32_t version) {
    ASSERT_EQ(openTestState(host, &state, version), 0);
    std::memset(&fn, 0, sizeof fn);
    void* memory = nullptr;
    ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
    std::memset(memory, 0, 64 * sizeof(ScBlock));
    fn.blocks = static_cast<ScBlock*>(memory);
    fn.blockCapacity = 64;
    fn.callersHead = fn.calleesHead = -1;
    fn.label = 0xFFFFFFFF;
    state.functions = &fn;
    state.functionCount = 1;
  }
  void TearDown() override {
    scFreeFlowStorage(&state);
    void* memory = fn.blocks;
    scFreeMemory(&memory, &host.options);
    state.functions = nullptr;
    state.functionCount = 0;
    closeTestState(host, &state);
  }
  std::vector<ScMachineInstr*> program(const std::vector<Line>& lines) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const Line& l : lines) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = l.word;
      cursor->controlKind = l.controlKind;
      cursor->conditionCode = 7;
      cursor->result.registerCode = l.result.code;
      cursor->result.kind = l.result.kind;
      cursor->result.writeMask = 1;
      for (uint32_t k = 0; k < 3; ++k) {
        cursor->sources[k].kind = k < 2 ? l.sources[k].kind : kNone;
        cursor->sources[k].registerCode = k < 2 ? l.sources[k].code : 0;
      }
      out.push_back(cursor);
    }
    fn.firstMachine = out.front();
    fn.lastMachine = out.back();
    return out;
  }
  static void jump(ScMachineInstr* from, ScMachineInstr* to) {
    from->linkTarget = to;
    ++to->useCount;
  }
  ScRegFileState& t() { return *scCurrentTables(&state); }
  ScTestHost host;
  ScCompileState state{};
  ScFunction fn;
};

}  // namespace value_program
}  // namespace zticd
