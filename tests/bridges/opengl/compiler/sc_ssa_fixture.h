// Hand-built blocks of one function for the cross-block optimisation's
// tests: instructions appended to the main body are closed into blocks 2,
// 3, ... in order, edges are added by hand, and the program is read back
// as rows of opcode word, result and the first two sources.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ssa_form.h"
#include "sc_machine_list_fixture.h"

namespace zticd {

constexpr uint32_t kSsaLit = 0x80211F80, kSsaMov = 0xD003132A, kSsaAdd = 0xC0070800, kSsaMul = 0xD0070801;
constexpr uint32_t kSsaIf = 0x81061800;  // a conditional jump on its source 0
constexpr uint32_t kSsaOne = 0x3F800000, kSsaTwo = 0x40000000;

// {opcode, result, source 0 code, source 0 kind, source 1 code, source 1 kind}
using ScSsaRow = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

class ScSsaTest : public ScMachineListTest {
 protected:
  void TearDown() override {
    if (formOpen) {
      scFreeValueGraph(&form);
      scFreeSsaTables(&form);
    }
    ScMachineListTest::TearDown();
  }
  void begin(uint32_t version = 0xFFFE0300) {
    if (formOpen) {
      scFreeValueGraph(&form);
      scFreeSsaTables(&form);
      formOpen = false;
    }
    start(version);
    blockStart = nullptr;
    handBlocks = 0;
  }
  // An instruction of the open block: sources are temporaries unless a
  // kind is given (3 constant, 4 literal).
  ScMachineInstr* op(uint32_t word, uint32_t result, uint32_t s0, uint32_t k0 = 0, uint32_t s1 = 0, uint32_t k1 = 0) {
    ScMachineInstr* m = append(word, result, s0);
    m->sources[0].kind = k0;
    m->sources[1].registerCode = s1;
    m->sources[1].kind = k1;
    return m;
  }
  ScMachineInstr* lit(uint32_t result, uint32_t value) { return op(kSsaLit, result, value, 4); }
  // A conditional jump on register `condition` to block `target`.
  ScMachineInstr* branch(uint32_t condition, int32_t target, uint32_t kind = kScKindIf) {
    ScMachineInstr* m = op(kSsaIf, 0, condition, 0, 0, 4);  // compared with the literal 0
    m->conditionCode = 2;
    m->controlKind = kind;
    m->targetBlock = target;
    return m;
  }
  ScMachineInstr* jump(int32_t target) {
    ScMachineInstr* m = op(kScJumpWord, 0, 0);
    m->conditionCode = 7;
    m->controlKind = kScKindElse;
    m->targetBlock = target;
    return m;
  }
  void closeBlock() {
    ScFunction& fn = state.functions[0];
    const uint32_t b = kScFirstCodeBlock + handBlocks++;
    if (b + 1 >= fn.blockCapacity) {
      void* table = fn.blocks;
      uint32_t capacity = fn.blockCapacity;
      ASSERT_EQ(scResizeMemory(sizeof(ScBlock), 64, &host.options, &table, &capacity), 0);
      fn.blocks = static_cast<ScBlock*>(table);
      fn.blockCapacity = capacity;
    }
    ScBlock& blk = fn.blocks[b];
    scInitBlock(&blk);
    ScMachineInstr* first = blockStart ? blockStart->next : fn.firstMachine;
    if (cursor != blockStart) {
      blk.firstMachineInstr = first;
      blk.lastMachineInstr = cursor;
      for (ScMachineInstr* m = first; m; m = m == cursor ? nullptr : m->next) m->blockIndex = b;
    }
    blockStart = cursor;
    fn.blockCount = handBlocks;
    fn.lastMachine = cursor;
  }
  void edge(int32_t from, int32_t to, uint32_t slot = 0) { scAddSuccessor(0, &state, from, to, slot); }
  void edges(std::initializer_list<std::tuple<int32_t, int32_t, uint32_t>> list) {
    for (const auto& [from, to, slot] : list) edge(from, to, slot);
  }
  std::vector<ScSsaRow> rows6() const {
    std::vector<ScSsaRow> out;
    const ScFunction& fn = state.functions[0];
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode, m->sources[0].kind,
                       m->sources[1].registerCode, m->sources[1].kind);
    return out;
  }
  int32_t buildForm() {
    uint32_t total = 0;
    for (uint32_t f = 0; f < state.functionCount; ++f) total += state.functions[f].blockCount;
    std::memset(&form, 0, sizeof form);
    form.state = &state;
    formOpen = true;
    return scBuildSsaForm(&form, total);
  }
  const ScSsaBlock& ssa(uint32_t b) const { return form.blocks[0][b]; }
  std::vector<uint32_t> children(uint32_t b) const {
    std::vector<uint32_t> out;
    for (const ScDomChild* c = ssa(b).children; c; c = c->next) out.push_back(c->block);
    return out;
  }
  std::vector<uint32_t> operandKeys(const ScMergeRecord* m) const {
    std::vector<uint32_t> out;
    for (const ScMergeOperand* o = m->operands; o; o = o->next) out.push_back(o->key & 0xFFFF);
    return out;
  }
  // The merge of register `reg` at block b, or null.
  const ScMergeRecord* mergeAt(uint32_t b, uint32_t reg) const {
    for (const ScMergeRecord* m = ssa(b).merges; m; m = m->next)
      if (m->reg == reg) return m;
    return nullptr;
  }
  uint32_t mergeCount(uint32_t b) const {
    uint32_t n = 0;
    for (const ScMergeRecord* m = ssa(b).merges; m; m = m->next) ++n;
    return n;
  }
  ScSsaForm form{};
  bool formOpen = false;
  ScMachineInstr* blockStart = nullptr;
  uint32_t handBlocks = 0;
};

}  // namespace zticd
