// The source-modifier arrangement of two-source dot products.
#include "compiler/optimise/sc_dot_modifiers.h"

#include <utility>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/translate/sc_operand_helpers.h"

namespace zticd {

namespace {

constexpr uint32_t kWordDp2 = 0xC0070803, kWordDp3 = 0xC0070804;
constexpr uint32_t kWordMove = 0xD003132A;
constexpr uint32_t kModAbs = 2, kModNegAbs = 3;
constexpr uint32_t kKindConstant = 3;
constexpr uint32_t kGroupMember = 0x4;  // flag word A
constexpr uint32_t kNoConstantPosition = 0xFFFFFFFF;
constexpr int32_t kNoMove = static_cast<int32_t>(0x80004005);

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// Scalar form: the word carries the constant of source 0 when it reads
// one, else of source 1.
void placeConstant(const ScCompileState* s, ScMachineInstr* m) {
  // Vector form carries no such choice, and a position above 1 names neither of the two sources
  // handled here, so both are left as they are.
  if (vectorForm(s) || m->constantPosition == kNoConstantPosition || m->constantPosition > 1) return;
  m->constantPosition = m->sources[0].kind == kKindConstant ? 0 : 1;
}

// The register a MOV of this pass already gave the operand's constant slot
// in the instruction's block, with the same modifier; -1 for none.
int64_t movedBefore(const ScCopyTable& t, const ScMachineOperand& op, const ScMachineInstr* reader) {
  // The result is 64 bits wide so that -1 cannot be mistaken for a 32-bit register code.
  if (op.kind != kKindConstant || reader->scalarComponent != 0) return -1;
  // The low bits of the register code pick the chain, so different registers can share one and the
  // full code is compared below.
  for (int32_t i = t.heads[op.registerCode & (kScCopyHeads - 1)]; i != -1; i = t.entries[i].next) {
    const ScCopyEntry& e = t.entries[i];
    if (e.sourceCode != op.registerCode || e.sourceKind != kKindConstant || !e.instr) continue;
    // One table serves the whole program; this test keeps a register from being reused in a block
    // its MOV may not have run in.
    if (e.instr->blockIndex != reader->blockIndex || e.instr->functionIndex != reader->functionIndex) continue;
    if (e.instr->sources[0].modifier != op.modifier) continue;
    return e.resultCode;
  }
  return -1;
}

// The operand reads a fresh register, without modifier.
void readRegister(ScCompileState* s, ScMachineInstr* m, uint32_t position, uint32_t code) {
  ScMachineOperand& op = m->sources[position];
  op.registerCode = code;
  op.kind = 0;
  // The MOV has already applied the modifier. Leaving it here would keep the same pair of
  // modifiers on the dot product.
  op.modifier = 0;
  op.packedSelector = 0;
  for (uint8_t c = 0; c < 4; ++c) op.selector[c] = c;
  for (uint32_t c = 0; c < 4; ++c) op.words[c] = 0;
  placeConstant(s, m);
}

int32_t moveSource(ScCompileState* s, ScCopyTable* t, ScMachineInstr* m, uint32_t position) {
  const int64_t earlier = movedBefore(*t, m->sources[position], m);
  if (earlier >= 0) {
    readRegister(s, m, position, static_cast<uint32_t>(earlier));
    return kScOk;
  }
  ScMachineInstr* mov = scMoveSourceToTemp(s, m, position);
  if (!mov) return kNoMove;
  // Recording the MOV lets movedBefore find it: a second dot product in the block that needs the
  // same constant with the same modifier then reads this register and adds no MOV.
  return scTrackDestWrites(t, mov, s);
}

}  // namespace

void scSwapFirstSources(ScMachineInstr* m) {
  const uint32_t code0 = m->sources[0].packedSelector, code1 = m->sources[1].packedSelector;
  std::swap(m->sources[0], m->sources[1]);
  m->sources[0].packedSelector = code0;
  m->sources[1].packedSelector = code1;
}

ScMachineInstr* scMoveSourceToTemp(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  ScMachineInstr* at = m;
  if (m->flags & kGroupMember)
    while (at->prev && (at->prev->flags & kGroupMember) && at->prev->blockIndex == m->blockIndex) at = at->prev;
  // The insertion takes the place to insert at through this pointer and hands back the new
  // instruction in it.
  ScMachineInstr* mov = at;
  if (scInsertMachineInstrInBlock(s, &mov, 1) != kScOk) return nullptr;
  mov->opcodeWord = kWordMove;
  mov->scalarComponent = m->scalarComponent;
  mov->result.registerCode = scNewCopyRegister(s);
  mov->result.kind = 0;
  mov->result.modifier = 0;
  mov->result.shiftScale = 0;
  // All four components are written because the reader gets the identity selector. With selector
  // 2,2,1,0 the MOV does the reordering and the reader takes its components 0,1,2,3.
  mov->result.writeMask = 15;
  const ScMachineOperand& moved = m->sources[position];
  ScMachineOperand& source = mov->sources[0];
  source.registerCode = moved.registerCode;
  source.kind = moved.kind;
  source.modifier = moved.modifier;
  for (uint32_t c = 0; c < 4; ++c) source.selector[c] = moved.selector[c];
  // The code belongs to the operand position, and the MOV reads at position 0 whichever source is
  // moved.
  source.packedSelector = m->sources[0].packedSelector;
  mov->constantPosition = 0;
  // This must come last: it overwrites the operand that `moved` refers to, and for position 0 also
  // the selector code copied above.
  readRegister(s, m, position, mov->result.registerCode);
  return mov;
}

int32_t scRewriteDotProductModifiers(ScCompileState* s) {
  ScCopyTable t;
  scInitCopyTable(&t);
  // A failure ends the loops through this value instead of returning, so the table is freed on
  // every path.
  int32_t r = kScOk;
  for (uint32_t f = 0; f < s->functionCount && r == kScOk; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid) && r == kScOk;
         ++b) {
      ScBlock& block = fn.blocks[b];
      if ((block.flags & kScBlockRemoved) || !block.firstMachineInstr) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m && r == kScOk; m = m->next) {
        if (m->opcodeWord == kWordDp2 || m->opcodeWord == kWordDp3) {
          const uint32_t m0 = m->sources[0].modifier, m1 = m->sources[1].modifier;
          if (m0 <= 1 && m1 == kModAbs) {
            // The product does not depend on operand order, so modifiers 0,2 become 2,0 at no
            // cost.
            scSwapFirstSources(m);
            placeConstant(s, m);
          } else if (m0 == kModNegAbs && m1 <= 1) {
            // Here 3,1 becomes 1,3.
            scSwapFirstSources(m);
            placeConstant(s, m);
          } else if (m0 == kModAbs && m1 == kModAbs) {
            // From 2,2 source 1 is moved, leaving 2,0.
            r = moveSource(s, &t, m, 1);
          } else if (m0 == kModNegAbs && m1 == kModNegAbs) {
            // From 3,3 source 0 is moved, leaving 0,3.
            r = moveSource(s, &t, m, 0);
          }
        }
        // The list runs on into the next block, so the walk has to stop at the block's last
        // instruction. MOVs go in before `m` and are not visited.
        if (m == block.lastMachineInstr) break;
      }
    }
  }
  scFreeCopyTable(&t, s);
  return r;
}

}  // namespace zticd
