// Literals to constants: every literal load of a function becomes a MOV
// from a constant slot that holds the literal, so the value travels with
// the program's constants instead of taking an instruction slot. Equal
// literals share a slot, also with the program's own constant values.
#include "compiler/optimise/sc_literals_to_constants.h"

#include "compiler/registers/sc_constant_slots.h"
#include "compiler/translate/sc_emit.h"

namespace zticd {

namespace {

constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kConstantKind = 3;
constexpr uint32_t kLowSlotsOnly = 0x300;  // option word C
constexpr uint32_t kLowSlotLimit = 256;

}  // namespace

int32_t scLiteralsToConstants(uint32_t function, ScCompileState* s) {
  if (s->workspace->flags & kScWsBufferSecondIndexZero) return kScOk;
  // Model-4 programs read their constants from constant buffers, which the
  // constant groups do not describe: a slot taken here could hold a
  // buffer's value, and is not loaded for them.
  if ((s->version >> 8 & 0xFF) >= 4) return kScOk;
  if (function >= s->functionCount) return kScOk;
  const ScFunction& fn = s->functions[function];
  const bool vector = (s->modeFlags & kScModeVector) != 0;
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
    ScMachineOperand& src = m->sources[0];
    if (m->opcodeWord != kLiteralLoad || src.kind != kLiteralKind) continue;
    const uint32_t value = src.registerCode;
    int32_t slot = scFindConstantSlotByValue(s, value);
    if (slot < 0) slot = scFindFreeConstantSlot(s);
    if (slot < 0) return kScOk;  // the constant file is full: the rest stay loads
    const uint32_t at = static_cast<uint32_t>(slot);
    if (!vector) {
      scMarkConstantSlot(at, s);
      scSetConstantSlotValue(at, s, value);
      m->constantPosition = 0;
      src.registerCode = at;
      src.kind = kConstantKind;
      m->opcodeWord = kMove;
      continue;
    }
    if (at >= kLowSlotLimit && (s->options->optionsC & kLowSlotsOnly)) continue;
    uint8_t old[4];
    for (uint32_t c = 0; c < 4; ++c) {
      old[c] = src.selector[c];
      src.selector[c] = static_cast<uint8_t>(at & 3);
    }
    const int32_t code = scAllocSwizzleSlot(s, m, 0, 0);
    if (code == static_cast<int32_t>(kScOutOfMemory)) return kScOutOfMemory;
    if (code == -1) {
      for (uint32_t c = 0; c < 4; ++c) src.selector[c] = old[c];
      continue;
    }
    src.packedSelector = static_cast<uint32_t>(code);
    scMarkConstantSlot(at, s);
    scSetConstantSlotValue(at, s, value);
    src.registerCode = at >> 2;
    src.kind = kConstantKind;
    m->opcodeWord = kMove;
  }
  return kScOk;
}

}  // namespace zticd
