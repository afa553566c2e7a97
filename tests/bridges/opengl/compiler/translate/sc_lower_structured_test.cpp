// LD_STRUCTURED and STORE_STRUCTURED from handmade instructions: the base
// address from the compiler's constant block (a constant, or the block
// buffer's load by index), the index times the stride, the load and store
// words, and the refusals.
#include <gtest/gtest.h>

#include "compiler/translate/sc_lower_structured.h"
#include "compiler/translate/sc_output_slots.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary, component x
constexpr uint32_t U = T + 4;  // the second

// One machine word: opcode, result code, source 0 kind and code, source 1
// kind and code, flags 0x100008 (special-register mark, integer flag).
struct Word {
  uint32_t word, result, k0, s0, k1, s1, flags;
};

class ScLowerStructured : public ScLoweringTest {
 protected:
  // ld_structured r0 (mask), r1.x, offset, <memory> or store_structured
  // <memory> (mask), r1.x, offset, r3; one multisampled resource and two
  // resource slots declared; u1 of stride 16 and t2 of stride 4 in
  // structured slots 3 and 0.
  ScInstr open(bool store, uint32_t mask, uint32_t memoryType, uint32_t memory, uint32_t offset) {
    ScInstr i = openHandmade(0xFFFF0400, store ? 296 : 295, mask, 0x39);
    state.multisampleCount = 1;
    state.resourceSlots = 2;
    state.uavRecords[1] = {16, 3, 0};
    state.structuredRecords[2] = {4, 0, 0};
    state.structuredSlotCount = 4;
    for (uint32_t& s : i.operands[0].selector) s = 0;
    i.operands[1].registerType = 37;
    i.operands[1].immediate[0] = offset;
    for (uint32_t& s : i.operands[1].selector) s = 0;
    if (store) {
      i.result[0].registerType = memoryType;
      i.result[0].registerNumber = memory;
      i.operands[2].registerNumber = 3;
    } else {
      i.operands[2].registerType = memoryType;
      i.operands[2].registerNumber = memory;
    }
    return i;
  }
  void expectWords(const std::vector<Word>& want) const {
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < want.size(); ++n) {
      SCOPED_TRACE(n);
      const ScMachineInstr* m = got[n];
      EXPECT_EQ(m->opcodeWord, want[n].word);
      EXPECT_EQ(m->result.registerCode, want[n].result);
      EXPECT_EQ(m->sources[0].kind, want[n].k0);
      EXPECT_EQ(m->sources[0].registerCode, want[n].s0);
      EXPECT_EQ(m->sources[1].kind, want[n].k1);
      EXPECT_EQ(m->sources[1].registerCode, want[n].s1);
      EXPECT_EQ(m->flags & 0x100008, want[n].flags);
    }
  }
};

// The block in constant registers from 0: u1's base is constant
// 1 + 2 + 3 = 6 (component x), t2's constant 3.
TEST_F(ScLowerStructured, LoadsAndStoresAddressTheStructureFromTheBaseInTheBlock) {
  struct Case {
    const char* what;
    bool store;
    uint32_t mask, memoryType, memory, offset;
    std::vector<Word> want;
  } cases[] = {
      {"ld_structured r0.xyzw, r1.x, 8, u1: each word's offset counts its component",
       false, 0xF, 77, 1, 8,
       {{0xD003132A, T, 3, 24, 0, 0, 0},
        {0x82431005, U, 0, 4, 4, 4, 0},
        {0x868F0A00, T, 0, T, 0, U, 0x8},
        {0x8243503F, 0, 0, T, 4, 2, 0x100000},
        {0x8243503F, 1, 0, T, 4, 3, 0x100000},
        {0x8243503F, 2, 0, T, 4, 4, 0x100000},
        {0x8243503F, 3, 0, T, 4, 5, 0x100000}}},
      {"ld_structured r0.y, r1.x, 0, t2: the index itself for a stride of 4",
       false, 0x2, 3, 2, 0,
       {{0xD003132A, T, 3, 12, 0, 0, 0},
        {0x868F0A00, T, 0, T, 0, 4, 0x8},
        {0x8243503F, 1, 0, T, 4, 1, 0x100000}}},
      {"store_structured u1.xz, r1.x, 4, r3: one word per component, each naming b.x",
       true, 0x5, 77, 1, 4,
       {{0xD003132A, T, 3, 24, 0, 0, 0},
        {0x82431005, U, 0, 4, 4, 4, 0},
        {0x868F0A00, T, 0, T, 0, U, 0x8},
        {0x82429044, T, 0, 12, 4, 1, 0x100000},
        {0x82429044, T, 0, 14, 4, 3, 0x100000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = open(c.store, c.mask, c.memoryType, c.memory, c.offset);
    ASSERT_EQ((c.store ? scLowerStoreStructured : scLowerStructuredLoad)(&host.options, &i, &cursor), 1u);
    expectWords(c.want);
    // The block was laid out with its base section: 5 + 2 + 144 + 5
    // registers from constant 0, read directly.
    const ScConstantBufferRecord& block = state.constantBuffers[16];
    EXPECT_EQ(block.flags & 0x3, 0x3u);
    EXPECT_EQ(block.bindingCount, 156u);
    EXPECT_EQ(state.constantBlockFlags & 0x2, 0x2u);
    if (c.memoryType == 77) {
      EXPECT_EQ(state.workspace->model4.usedViews, 0x2u);
    } else {
      EXPECT_EQ(state.samplerSets[0][0], 0x4u);
    }
  }
}

// A constant index is copied into a temporary before the multiply reads it.
TEST_F(ScLowerStructured, AConstantIndexIsCopiedBeforeItIsMultiplied) {
  ScInstr i = open(false, 0x1, 77, 1, 0);
  i.operands[0].registerType = 2;
  i.operands[0].registerNumber = 5;
  ASSERT_EQ(scLowerStructuredLoad(&host.options, &i, &cursor), 1u);
  // The base, the copy of c5 (components x-w), index x 4, the add, the load.
  expectWords({{0xD003132A, T, 3, 24, 0, 0, 0},
               {0xD003132A, T + 8, 3, 20, 0, 0, 0},
               {0xD003132A, T + 9, 3, 21, 0, 0, 0},
               {0xD003132A, T + 10, 3, 22, 0, 0, 0},
               {0xD003132A, T + 11, 3, 23, 0, 0, 0},
               {0x82431005, U, 0, T + 8, 4, 4, 0},
               {0x868F0A00, T, 0, T, 0, U, 0x8},
               {0x8243503F, 0, 0, T, 4, 0, 0x100000}});
}

// In the vector form (geometry programs) the words name whole registers:
// each load writes its component of r0 from the same offset, each store
// names b in its component.
TEST_F(ScLowerStructured, VectorFormWordsNameTheirComponentByTheWriteMask) {
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store);
    ScInstr i = open(store, 0x6, 77, 1, 8);
    openEmpty(0x00020040);
    state.multisampleCount = 1;
    state.resourceSlots = 2;
    state.uavRecords[1] = {16, 3, 0};
    i.owner = &state;
    i.instrFlags |= kScInstrVectorForm;
    ASSERT_EQ((store ? scLowerStoreStructured : scLowerStructuredLoad)(&host.options, &i, &cursor), 1u);
    std::vector<const ScMachineInstr*> memory;
    for (const ScMachineInstr* m : list())
      if (m->opcodeWord == (store ? 0x82429044u : 0x8243503Fu)) memory.push_back(m);
    ASSERT_EQ(memory.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(memory[k]->result.writeMask, 2u << k);
      EXPECT_EQ(memory[k]->sources[1].registerCode, store ? 3 + k : 2u);
    }
  }
}

TEST_F(ScLowerStructured, AStoreOfStrideFourIsOneWordOfTheFirstComponent) {
  ScInstr i = open(true, 0xF, 77, 1, 12);
  state.uavRecords[1].stride = 4;
  ASSERT_EQ(scLowerStoreStructured(&host.options, &i, &cursor), 1u);
  expectWords({{0xD003132A, T, 3, 24, 0, 0, 0},
               {0x868F0A00, T, 0, T, 0, 4, 0x8},
               {0x82429044, T, 0, 12, 4, 3, 0x100000}});
}

// No free groups: the block lies in buffer 0 from register 0, and the base
// is the block buffer's load at (buffer 0, 1 + 2 + slot 3).
TEST_F(ScLowerStructured, WithTheBlockInABufferTheBaseIsLoadedByIndex) {
  ScInstr i = open(false, 0x1, 77, 1, 0);
  for (uint32_t g = 0; g < 16; ++g) state.constantGroups[g].allocatedMask = ~0ull;
  ASSERT_EQ(scLowerStructuredLoad(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(state.constantBuffers[16].flags & 0x3, 0x1u);
  expectWords({{0x80211F80, T, 4, 3, 0, 0, 0},
               {0x82435039, T, 0, T, 4, 3, 0x100000},
               {0x82431005, U, 0, 4, 4, 4, 0},
               {0x868F0A00, T, 0, T, 0, U, 0x8},
               {0x8243503F, 0, 0, T, 4, 0, 0x100000}});
}

TEST_F(ScLowerStructured, WhatHasNoBaseOrNoImmediateOffsetIsRefused) {
  struct Case {
    const char* what;
    bool store;
    uint32_t memoryType, memory, offset;
    void (*change)(ScCompileState*, ScInstr*);
  } cases[] = {
      {"an offset in a register", false, 77, 1, 0, [](ScCompileState*, ScInstr* i) { i->operands[1].registerType = 0; }},
      {"an offset of 6 bytes", false, 77, 1, 6, nullptr},
      {"a store at an offset of 2 bytes", true, 77, 1, 2, nullptr},
      {"an offset past the word's field", false, 77, 1, 4 * 0xFFFD, nullptr},
      {"shared memory", false, 78, 1, 0, nullptr},
      {"a store into shared memory", true, 78, 1, 0, nullptr},
      // (the records after the views' hold a usable one)
      {"view 8", false, 77, 8, 0, [](ScCompileState* s, ScInstr*) { s->structuredRecords[0] = {4, 0, 0}; }},
      {"resource 19", false, 3, 19, 0, nullptr},
      {"a stride of 0", false, 77, 1, 0, [](ScCompileState* s, ScInstr*) { s->uavRecords[1].stride = 0; }},
      {"a stride of 6", false, 77, 1, 0, [](ScCompileState* s, ScInstr*) { s->uavRecords[1].stride = 6; }},
      {"a base past the section",
       false, 77, 1, 0, [](ScCompileState* s, ScInstr*) { s->uavRecords[1].slot = 141; }},
      {"a block laid out without the section",
       false, 77, 1, 0, [](ScCompileState* s, ScInstr*) { scReserveOutputSlots(s); }},
      {"a store without components", true, 77, 1, 0, [](ScCompileState*, ScInstr* i) { i->result[0].writeMask = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = open(c.store, 0xF, c.memoryType, c.memory, c.offset);
    if (c.change) c.change(&state, &i);
    EXPECT_EQ((c.store ? scLowerStoreStructured : scLowerStructuredLoad)(&host.options, &i, &cursor), 0u);
  }
  // The largest offset whose four words the field still holds.
  {
    ScInstr last = open(false, 0xF, 77, 1, 4 * 0xFFFC);
    ASSERT_EQ(scLowerStructuredLoad(&host.options, &last, &cursor), 1u);
    EXPECT_EQ(list().back()->sources[1].registerCode, 0xFFFFu);
  }
  // At the section's last register the base is still read.
  ScInstr i = open(false, 0x1, 77, 1, 0);
  state.uavRecords[1].slot = 140;
  EXPECT_EQ(scLowerStructuredLoad(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(list()[0]->sources[0].registerCode, 4u * 143);
}

}  // namespace
}  // namespace zticd
