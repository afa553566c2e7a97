// The texture-read scan of pixel programs of models 1.0-1.4 (see
// sc_texture_scans.h).
#include "compiler/input/sc_texture_scans.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kIdTex = 66;
constexpr uint32_t kSignedModifier = 4;  // _bx2
constexpr uint32_t kSources = 5;

bool holds(const ScTexLoadSlot& slot, uint32_t type, uint32_t number) {
  return slot.tex && slot.pending && slot.registerType == type && slot.registerNumber == number;
}

// The components a source reads: its selectors of the components the
// instruction writes (all four without a result).
uint32_t readMask(const ScInstr* instr, const ScOperand& source) {
  const uint32_t write = instr->operandFlags & kScHasResult ? instr->result[0].writeMask & 0xF : 0xF;
  uint32_t mask = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (write & (1u << k)) mask |= 1u << (source.selector[k] & 3);
  return mask;
}

// One walk over the program; the second re-arms each TEX's own slot and
// takes the modifier off the reads that a used slot serves.
void walk(ScCompileState* s, ScTexLoadSlot* slots, uint32_t second) {
  for (ScInstr* i = s->firstInstr; i; i = i->next) {
    for (uint32_t k = 0; k < kSources; ++k) {
      if (!(i->operandFlags & (kScHasSource0 << k))) continue;
      ScOperand& o = i->operands[k];
      const uint32_t mask = readMask(i, o);
      if (o.modifier == kSignedModifier) {
        if (scTexRecordSignedRead(slots, o.registerType, o.registerNumber, mask, second) && second) o.modifier = 0;
      } else {
        scTexRecordOtherRead(slots, o.registerType, o.registerNumber, mask, second);
      }
    }
    if (!(i->operandFlags & kScHasResult)) continue;
    const ScResultOperand& r = i->result[0];
    scTexRecordWrite(slots, i, r.registerType, r.registerNumber, r.writeMask & 0xF);
    if (i->opcodeId != kIdTex) continue;
    ScTexLoadSlot* slot = nullptr;
    for (uint32_t n = 0; n < kScTexLoadSlots && !slot; ++n)
      if (second ? slots[n].tex == i : !slots[n].tex) slot = &slots[n];
    if (!slot) continue;
    slot->tex = i;
    slot->registerNumber = r.registerNumber;
    slot->registerType = r.registerType;
    slot->mask = r.writeMask & 0xF;
    slot->pending = slot->mask ? 1 : 0;
  }
}

}  // namespace

void scTexRecordWrite(ScTexLoadSlot* slots, const ScInstr* writer, uint32_t type, uint32_t number, uint32_t mask) {
  for (uint32_t n = 0; n < kScTexLoadSlots; ++n) {
    ScTexLoadSlot& slot = slots[n];
    if (slot.tex == writer || !holds(slot, type, number)) continue;
    slot.mask &= ~mask;
    if (!slot.mask) slot.pending = 0;
  }
}

uint32_t scTexRecordSignedRead(ScTexLoadSlot* slots, uint32_t type, uint32_t number, uint32_t mask, uint32_t second) {
  for (uint32_t n = 0; n < kScTexLoadSlots; ++n) {
    ScTexLoadSlot& slot = slots[n];
    if (!holds(slot, type, number) || (mask & ~slot.mask)) continue;
    if (!second) slot.used = 1;
    return slot.used;
  }
  // Not served by one load: an ordinary read.
  scTexRecordOtherRead(slots, type, number, mask, second);
  return 0;
}

void scTexRecordOtherRead(ScTexLoadSlot* slots, uint32_t type, uint32_t number, uint32_t mask, uint32_t second) {
  for (uint32_t n = 0; n < kScTexLoadSlots; ++n) {
    ScTexLoadSlot& slot = slots[n];
    if (!holds(slot, type, number) || !(mask & slot.mask)) continue;
    slot.pending = 0;
    slot.mask = 0;
    // The marks of the first walk decide the second.
    if (!second) slot.used = 0;
  }
}

int32_t scScanPs1xTextureStages(ScCompileState* state) {
  ScTexLoadSlot slots[kScTexLoadSlots] = {};
  walk(state, slots, 0);
  uint32_t marked = 0;
  for (ScTexLoadSlot& slot : slots) {
    if (slot.tex && slot.used) {
      slot.tex->result[0].modifiers |= kScSignedFetch;
      ++marked;
    }
    slot.pending = 0;
    slot.mask = 0;
  }
  if (marked) walk(state, slots, 1);
  return kScOk;
}

}  // namespace zticd
