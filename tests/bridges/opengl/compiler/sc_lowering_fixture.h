// A compile opened for the lowering tests: an empty machine list at the
// cursor, a Direct3D-9 token program parsed and translated one instruction
// at a time, and the machine instructions made since.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"
#include "sc_test_host.h"

namespace zticd {

class ScLoweringTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  // A compile for `firstToken` with an empty machine list.
  void openEmpty(uint32_t firstToken) {
    if (open) closeTestState(host, &state);
    ASSERT_EQ(openTestState(host, &state, firstToken), 0);
    open = true;
    cursor = nullptr;
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
  }
  // Parses the Direct3D-9 program (an end token is added) and translates
  // its instructions in order; the first failure's code, else 0.
  int32_t translate(const std::vector<uint32_t>& tokens) {
    openEmpty(tokens[0]);
    stream = tokens;
    stream.push_back(0x0000FFFF);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    for (ScInstr* i = state.firstInstr; i; i = i->next)
      if (const int32_t r = scTranslateInstr(state.options, &state, i, scratch, &cursor)) return r;
    return 0;
  }
  // An empty machine list of a program of `version` and a handmade
  // instruction `id` of it: r0 (write mask `mask`) from r1, r2 and r3 with
  // the operand flags given, every source read x, y, z, w.
  ScInstr openHandmade(uint32_t version, uint32_t id, uint32_t mask, uint32_t operandFlags) {
    openEmpty(version);
    ScInstr instr{};
    instr.owner = &state;
    instr.programKind = version >> 16;
    instr.opcodeId = id;
    instr.operandFlags = operandFlags;
    instr.result[0].writeMask = mask;
    instr.result[1].registerType = 46;
    for (uint32_t s = 0; s < 3; ++s) {
      instr.operands[s].registerNumber = 1 + s;
      for (uint32_t c = 0; c < 4; ++c) instr.operands[s].selector[c] = c;
    }
    return instr;
  }
  std::vector<const ScMachineInstr*> list() const {
    std::vector<const ScMachineInstr*> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next) out.push_back(m);
    return out;
  }
  std::vector<uint32_t> words() const {
    std::vector<uint32_t> out;
    for (const ScMachineInstr* m : list()) out.push_back(m->opcodeWord);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  ScInstr scratch[4]{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  bool open = false;
};

}  // namespace zticd
