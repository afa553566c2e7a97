// The resource queries that read the compiler's own constant block. A
// resource's sample-information vector (sample count as a float, as an
// integer, 0) lies at the block's sample-information base plus the
// resource's sample slot, which the resource takes on first use; the
// block holds one such vector per multisampled resource the program
// declares, and the rasterizer's.
#include "compiler/sc_lower_resource_info.h"

#include "compiler/sc_d3d10_tokens.h"
#include "compiler/sc_emit.h"
#include "compiler/sc_lower_composite.h"
#include "compiler/sc_operand_encoding.h"
#include "compiler/sc_output_slots.h"
#include "compiler/sc_sample_emit.h"
#include "compiler/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kConstantType = 2;
constexpr uint32_t kRasterizerType = 48;
constexpr uint32_t kNoSampleSlot = 0xFFFF;
constexpr uint16_t kEntrySampleSlotMarks = 0xB00;  // bits 8, 9 and 11
constexpr uint16_t kEntryHasSampleSlot = 0x400;
constexpr uint32_t kReturnUnsigned = 1;

void setBit(uint32_t* set, uint32_t r) {
  if (r < 128) set[r / 32] |= 1u << (r % 32);
}

// The sample-information vector `index` (from the sample-information
// base) into the instruction's result: read directly through the
// selector map (x gives the count as an integer for the unsigned return
// type, else as a float; y, z and w give 0), or loaded from the block's
// constant buffer.
uint32_t sampleInformation(ScCompileOptions* options, ScInstr* instr, uint32_t index, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  const ScConstantBufferRecord& block = s->constantBuffers[kScConstantBlockRecord];
  const uint32_t base = s->constantBlock[kScBlockSampleInfo];
  if (block.flags & kScConstantBlockDirect) {
    const uint32_t x = instr->parserWork[kScReturnTypeWord] == kReturnUnsigned ? 1 : 0;
    const uint32_t map[4] = {x, 2, 2, 2};
    const uint32_t* sel = instr->operands[0].selector;
    ScInstr mov = *instr;
    mov.opcodeId = 1;
    mov.operandFlags = kScHasResult | kScHasSource0;
    mov.operands[0] = scTempSource(base + index, map[sel[0] & 3], map[sel[1] & 3], map[sel[2] & 3], map[sel[3] & 3]);
    mov.operands[0].registerType = kConstantType;
    return scLowerMov(options, &mov, cursor);
  }
  const uint32_t t = scNewTempRegister(s);
  const uint32_t values[4] = {index, 0, 0, 0};
  if (!scEmitLiteralLoad(s, t, 0x1, values, cursor)) return 0;
  ScInstr load = *instr;
  load.operandFlags = kScHasResult | kScHasSource0;
  load.operands[0] = scTempSource(t, 0, 0, 0, 0);
  ScMachineInstr* m = *cursor;
  if (!scLowerSourceToTemp(&load, cursor, 1)) return 0;
  m->sources[1] = {};
  m->sources[1].kind = kScKindLiteral;
  m->sources[1].registerCode = static_cast<uint32_t>(block.baseRegister) << 12 | base;
  return 1;
}

}  // namespace

uint32_t scResourceInfoSlot(ScInstr* instr, uint32_t r, uint32_t query) {
  ScCompileState* s = instr ? instr->owner : nullptr;
  if (!s || !s->constantBuffers || !s->resourceTable || r >= kScResourceEntries) return 0;
  if (!(s->constantBuffers[kScConstantBlockRecord].flags & kScConstantBlockLaidOut)) scReserveOutputSlots(s);
  ScResourceEntry& e = s->resourceTable[r];
  switch (query) {
    case 1:
      return e.words[2];
    case 2:
      return s->multisampleCount ? 4 : 0;
    case 3:
      if (e.words[1] == kNoSampleSlot) {
        e.words[1] = s->sampleSlotCounter++;
        e.words[0] = static_cast<uint16_t>((e.words[0] & ~kEntrySampleSlotMarks) | kEntryHasSampleSlot);
      }
      return e.words[1];
    default:
      return 0;
  }
}

uint32_t scLowerSampleInfo(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (instr->operands[0].registerType == kRasterizerType) return scLowerSampleInfoRasterizer(options, instr, cursor);
  ScCompileState* s = instr->owner;
  const uint32_t r = instr->operands[0].registerNumber;
  if (!s || !s->constantBuffers || !s->resourceTable || r >= kScResourceEntries) return 0;
  const uint32_t slot = scResourceInfoSlot(instr, r, 3);
  // The block holds the vectors of the multisampled resources only; a
  // further slot would read past them.
  if (slot >= s->multisampleCount) return 0;
  if (!sampleInformation(options, instr, slot, cursor)) return 0;
  if (r > s->resourceCount) s->resourceCount = static_cast<uint8_t>(r);
  setBit(s->samplerSets[kScSetUsedResources], r);
  setBit(s->samplerSets[kScSetSampleInfoResources], r);
  return 1;
}

uint32_t scLowerSampleInfoRasterizer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s || !s->constantBuffers || !s->resourceTable) return 0;
  return sampleInformation(options, instr, scResourceInfoSlot(instr, 0, 2), cursor);
}

}  // namespace zticd
