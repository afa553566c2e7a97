// Structured memory of model-4 programs. A structure of a view or a
// structured resource lies at the buffer's base address plus the structure
// index times the stride plus the byte offset; addresses count 32-bit
// words. The base addresses lie in the compiler's constant block, in the
// section of 144 registers that follows its four leading ones: the base of
// structured slot s (with component the one its record names) is register
// A + B + s of that section, A and B the multisample and resource-slot
// counters of the declarations.
#include "compiler/translate/sc_lower_structured.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_resource_info.h"
#include "compiler/translate/sc_output_slots.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kResourceType = 3;
constexpr uint32_t kViewType = 77;
constexpr uint32_t kConstantType = 2;
constexpr uint32_t kConstantBufferType = 43;
constexpr uint32_t kImmediateBufferType = 44;
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kStructuredResources = 19;
constexpr uint32_t kViews = 8;
constexpr uint32_t kLeadingRegisters = 4;
constexpr uint32_t kBaseSection = 144;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordMulLowImmediate = 0x82431005;
constexpr uint32_t kWordLoad = 0x8243503F;
constexpr uint32_t kWordStore = 0x82429044;
constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;
constexpr uint32_t kTwoSources = 0x19;

// The record of a structured operand: a resource's, or a view's (which
// also marks the view used); null for any other register (shared memory
// has no base address in the block).
const ScStructuredRecord* recordOf(ScCompileState* s, const ScOperand& o) {
  const uint32_t n = o.registerNumber;
  if (o.registerType == kResourceType && n < kStructuredResources) {
    s->samplerSets[kScSetUsedResources][n / 32] |= 1u << (n % 32);
    if (n > s->resourceCount) s->resourceCount = static_cast<uint8_t>(n);
    return &s->structuredRecords[n];
  }
  if (o.registerType == kViewType && n < kViews && s->workspace) {
    s->workspace->model4.usedViews |= 1u << n;
    return &s->uavRecords[n];
  }
  return nullptr;
}

// b.x = the base address of the record's slot, from the block: a move of
// the constant that holds it, or the block buffer's load by index.
uint32_t loadBase(ScCompileOptions* options, ScInstr* instr, const ScStructuredRecord& r, uint32_t b,
                  ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  ScConstantBufferRecord& block = s->constantBuffers[kScConstantBlockRecord];
  if (!(block.flags & kScConstantBlockLaidOut)) {
    s->constantBlockFlags |= kScConstantBlockWide;
    scReserveOutputSlots(s);
  }
  const uint32_t at = s->multisampleCount + s->resourceSlots + r.slot;
  if (!(s->constantBlockFlags & kScConstantBlockWide) || at >= kBaseSection) return 0;
  const uint32_t first = (s->constantBlockFlags & kScConstantBlockLeading) ? kLeadingRegisters : 0;
  const uint32_t component = r.zero & 3;
  ScInstr mov = scTempStep(instr, b, 0x1, kOneSource);
  mov.opcodeId = 1;
  if (block.flags & kScConstantBlockDirect) {
    mov.operands[0] = scTempSource(block.words[0] + first + at, component, component, component, component);
    mov.operands[0].registerType = kConstantType;
    return scLowerMov(options, &mov, cursor);
  }
  const uint32_t slot[4] = {r.slot, 0, 0, 0};
  if (!scEmitLiteralLoad(s, b, 0x1, slot, cursor)) return 0;
  mov.operands[0] = scTempSource(b, 0, 0, 0, 0);
  ScMachineInstr* const load = *cursor;
  if (!scLoadFromConstantBlock(&mov, first + s->multisampleCount + s->resourceSlots, cursor)) return 0;
  load->flags |= kScMachineSpecialA;
  return 1;
}

// b.x += index x stride (in words; the index itself for a stride of 4).
uint32_t addIndex(ScCompileOptions* options, ScInstr* instr, const ScStructuredRecord& r, uint32_t b,
                  ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (r.stride == 0 || r.stride % 4) return 0;
  ScInstr add = scTempStep(instr, b, 0x1, kTwoSources);
  add.operands[0] = scTempSource(b, 0, 0, 0, 0);
  add.operands[1] = instr->operands[0];
  if (r.stride != 4) {
    const uint32_t u = scNewTempRegister(s);
    ScInstr mul = scTempStep(instr, u, 0x1, kTwoSources);
    const uint32_t type = mul.operands[0].registerType;
    if ((type == kConstantType || type == kConstantBufferType || type == kImmediateBufferType) &&
        !scCopySourceToTemp(options, &mul, 0, cursor))
      return 0;
    mul.operands[1] = scSmallImmediate(r.stride / 4);
    if (!scEmitBinary(&mul, kWordMulLowImmediate, cursor)) return 0;
    add.operands[1] = scTempSource(u, 0, 0, 0, 0);
  }
  (*cursor)->flags |= kScMachineKeptFlag;
  return scEmitBinary(&add, kWordIntAdd, cursor);
}

// The byte offset in words, from the immediate source 1; ~0 when it is not
// an immediate or does not fit the word's 16-bit field.
uint32_t wordOffset(const ScInstr* instr) {
  const ScOperand& o = instr->operands[1];
  if (o.registerType != kImmediateType) return ~0u;
  const uint32_t bytes = o.immediate[o.selector[0] & 3];
  return bytes % 4 == 0 && bytes / 4 + 3 <= 0xFFFF ? bytes / 4 : ~0u;
}

// Every word from `from` up to the cursor carries the special-register mark.
void markSpecial(ScMachineInstr* from, ScMachineInstr* to) {
  for (ScMachineInstr* m = from; m && m != to; m = m->next) m->flags |= kScMachineSpecialA;
}

// The structure's address into a new temporary b (b.x); 0 on failure.
uint32_t address(ScCompileOptions* options, ScInstr* instr, const ScOperand& memory, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s || !s->constantBuffers) return 0;
  const ScStructuredRecord* r = recordOf(s, memory);
  if (!r) return 0;
  const uint32_t b = scNewTempRegister(s);
  if (!loadBase(options, instr, *r, b, cursor) || !addIndex(options, instr, *r, b, cursor)) return 0;
  return b;
}

}  // namespace

uint32_t scLowerStructuredLoad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t offset = wordOffset(instr);
  if (offset == ~0u) return 0;
  const uint32_t b = address(options, instr, instr->operands[2], cursor);
  if (!b) return 0;
  // D.i = memory[b.x + offset + i], one word per component of D. The
  // vector form's word names the component by its write mask, reading
  // from the same offset; in the scalar form the components of D are
  // registers of their own, and each word's offset counts its component.
  const bool vector = instr->instrFlags & kScInstrVectorForm;
  ScMachineInstr* const first = *cursor;
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(instr->result[0].writeMask >> i & 1)) continue;
    ScInstr load = *instr;
    load.operandFlags = kTwoSources;
    load.result[0].writeMask = 1u << i;
    load.operands[0] = scTempSource(b, 0, 0, 0, 0);
    load.operands[1] = scSmallImmediate(vector ? offset : offset + i);
    if (!scEmitBinary(&load, kWordLoad, cursor)) return 0;
  }
  markSpecial(first, *cursor);
  return 1;
}

uint32_t scLowerStoreStructured(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t offset = wordOffset(instr);
  if (offset == ~0u) return 0;
  ScOperand view{};
  view.registerType = instr->result[0].registerType;
  view.registerNumber = instr->result[0].registerNumber;
  ScCompileState* s = instr->owner;
  const uint32_t mask = instr->result[0].writeMask & 0xF;
  const ScStructuredRecord* r = s && view.registerType == kViewType && view.registerNumber < kViews
                                    ? &s->uavRecords[view.registerNumber]
                                    : nullptr;
  if (!r || !mask) return 0;
  const uint32_t b = address(options, instr, view, cursor);
  if (!b) return 0;
  // memory[b.x + offset + i] = S2.i: one word for a stride of 4 (its first
  // component), else one per component of the mask. In the vector form
  // each names b in its component alone; in the scalar form, where every
  // component of b is a register of its own and only b.x holds the
  // address, each names b.x (the component is in the offset).
  const bool vector = instr->instrFlags & kScInstrVectorForm;
  ScMachineInstr* const first = *cursor;
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(mask >> i & 1)) continue;
    ScInstr store = *instr;
    store.operandFlags = kTwoSources;
    store.result[0] = {};
    store.result[0].registerNumber = b;
    store.result[0].writeMask = r->stride == 4 || !vector ? 0x1 : 1u << i;
    const uint32_t c = instr->operands[2].selector[i] & 3;
    store.operands[0] = instr->operands[2];
    for (uint32_t& sel : store.operands[0].selector) sel = c;
    store.operands[1] = scSmallImmediate(r->stride == 4 ? offset : offset + i);
    if (!scEmitBinary(&store, kWordStore, cursor)) return 0;
    if (r->stride == 4) break;
  }
  markSpecial(first, *cursor);
  return 1;
}

}  // namespace zticd
