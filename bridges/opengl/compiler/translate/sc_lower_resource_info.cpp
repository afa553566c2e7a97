// The resource queries that read the compiler's own constant block. A
// resource's sample-information vector (sample count as a float, as an
// integer, 0) lies at the block's sample-information base plus the
// resource's sample slot, which the resource takes on first use; the
// block holds one such vector per multisampled resource the program
// declares, and the rasterizer's.
#include "compiler/translate/sc_lower_resource_info.h"

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_compare_mask.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_select.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/translate/sc_output_slots.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kConstantType = 2;
constexpr uint32_t kRasterizerType = 48;
constexpr uint32_t kNoSampleSlot = 0xFFFF;
constexpr uint16_t kEntrySampleSlotMarks = 0xB00;  // bits 8, 9 and 11
constexpr uint16_t kEntryHasSampleSlot = 0x400;
constexpr uint32_t kReturnUnsigned = 1;
constexpr uint32_t kResinfoReciprocal = 1;
constexpr uint32_t kResinfoUnsigned = 2;
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kLiteralIntMasks = 263;  // x: 1, z: 0
constexpr uint32_t kWordIntCompareJump = 0x83061A00;
constexpr uint32_t kWordShiftRight = 0x8287090B;
constexpr uint32_t kWordIntToFloat = 0xC2031328;
constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kCompareGreaterEqual = 3;
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kControlIfc = 3;
constexpr uint32_t kLiteralKindOne = 2;
constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;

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
  return scLoadFromConstantBlock(&load, base, cursor);
}

}  // namespace

uint32_t scLoadFromConstantBlock(ScInstr* load, uint32_t base, ScMachineInstr** cursor) {
  const ScConstantBufferRecord& block = load->owner->constantBuffers[kScConstantBlockRecord];
  ScMachineInstr* m = *cursor;
  if (!scLowerSourceToTemp(load, cursor, 1)) return 0;
  m->sources[1] = {};
  m->sources[1].kind = kScKindLiteral;
  m->sources[1].registerCode = static_cast<uint32_t>(block.baseRegister) << 12 | base;
  return 1;
}

uint32_t scResourceInfoSlot(ScInstr* instr, uint32_t r, uint32_t query) {
  ScCompileState* s = instr ? instr->owner : nullptr;
  if (!s || !s->constantBuffers || !s->resourceTable || r >= kScResourceEntries) return 0;
  if (!(s->constantBuffers[kScConstantBlockRecord].flags & kScConstantBlockLaidOut)) scReserveOutputSlots(s);
  ScResourceEntry& e = s->resourceTable[r];
  switch (query) {
    case 1:
      return e.words[2];
    case 2:
      // The block's sample sections hold A + 1 vectors and 4 (A + 1)
      // positions: the rasterizer's follow the A resources' (at + 4 and
      // + 16 when A is 4), so that they neither leave the block nor meet
      // a resource's.
      return s->multisampleCount;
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

namespace {

ScOperand whole(uint32_t t) { return scTempSource(t, 0, 1, 2, 3); }

// The size components of a dimension (1D and 1D array: x; 2D, cube and
// the 2D forms: xy; else xyz), and those a reciprocal result takes.
uint32_t sizeComponents(uint32_t dimension) {
  if (dimension == 2 || dimension == 7) return 0x1;
  if (dimension == 3 || dimension == 6 || (dimension >= 8 && dimension <= 10)) return 0x3;
  return 0x7;
}
uint32_t reciprocalComponents(uint32_t dimension) {
  if (dimension == 1 || dimension == 2 || dimension == 7) return 0x1;
  if (dimension == 3 || dimension == 6 || dimension == 8) return 0x3;
  return 0x7;
}

// D.xyzw = the information vector (width, height, depth or array size,
// level count) of the resource in information slot `slot`.
uint32_t informationVector(ScCompileOptions* options, ScInstr* instr, uint32_t d, uint32_t slot,
                           ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  const ScConstantBufferRecord& block = s->constantBuffers[kScConstantBlockRecord];
  const uint32_t base = s->constantBlock[kScBlockResourceInfo];
  ScInstr mov = scTempStep(instr, d, 0xF, kOneSource);
  mov.opcodeId = 1;
  if (block.flags & kScConstantBlockDirect) {
    mov.operands[0] = whole(slot + base);
    mov.operands[0].registerType = kConstantType;
    return scLowerMov(options, &mov, cursor);
  }
  const uint32_t values[4] = {slot, 0, 0, 0};
  if (!scEmitLiteralLoad(s, d, 0x1, values, cursor)) return 0;
  mov.operands[0] = scTempSource(d, 0, 0, 0, 0);
  return scLoadFromConstantBlock(&mov, base, cursor);
}

}  // namespace

uint32_t scLowerResinfo(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  const uint32_t r = instr->operands[1].registerNumber;
  if (!s || !s->constantBuffers || !s->resourceTable || r >= kScResourceEntries) return 0;
  const uint32_t slot = scResourceInfoSlot(instr, r, 1);
  if (slot >= s->resourceSlots) return 0;  // no information vector in the block
  const uint32_t d = scNewTempRegister(s), l = scNewTempRegister(s), o = scNewTempRegister(s);
  // O = 0
  ScInstr clear = scTempStep(instr, o, 0xF, kOneSource);
  clear.opcodeId = 1;
  if (!scEmitWithImmediate(0, &clear, kLiteralIntMasks, 0, 2, 2, 2, 2, cursor, 0) ||
      !scEmitUnary(&clear, kScWordMov, cursor) || !informationVector(options, instr, d, slot, cursor))
    return 0;
  // L.x = the level
  const ScOperand& level = instr->operands[0];
  if (level.registerType == kImmediateType) {
    const uint32_t values[4] = {level.immediate[level.selector[0] & 3], 0, 0, 0};
    if (!scEmitLiteralLoad(s, l, 0x1, values, cursor)) return 0;
  } else {
    ScInstr mov = scTempStep(instr, l, 0x1, kOneSource);
    mov.opcodeId = 1;
    mov.operands[0] = level;
    if (!scLowerMov(options, &mov, cursor)) return 0;
  }
  const uint32_t dimension = s->resourceTable[r].words[0] & 0xF;
  const uint32_t k = sizeComponents(dimension);
  // O.w = the level count; a level at or past it leaves O.xyz = 0.
  ScInstr count = scTempStep(instr, o, 0x8, kOneSource);
  count.opcodeId = 1;
  count.operands[0] = scTempSource(d, 3, 3, 3, 3);
  if (!scEmitUnary(&count, kScWordMov, cursor)) return 0;
  // The level and the count compare unsigned (the integer compare of
  // RESINFO, into an all-ones mask M.x), so that a level of 2^31 or more
  // is past the count too; the jump is taken when M.x is not O.x (0).
  const uint32_t m = scNewTempRegister(s);
  ScInstr atOrPast = scTempStep(instr, m, 0x1, kTwoSources);
  atOrPast.operands[0] = scTempSource(l, 0, 0, 0, 0);
  atOrPast.operands[1] = scTempSource(o, 3, 3, 3, 3);
  if (!scLowerCompareToMask(options, &atOrPast, cursor, kCompareGreaterEqual)) return 0;
  ScInstr past = scTempStep(instr, 0, 0x1, kTwoSources);
  past.opcodeControls = kCompareNotEqual;
  past.operands[0] = scTempSource(m, 0, 0, 0, 0);
  past.operands[1] = scTempSource(o, 0, 0, 0, 0);
  ScMachineInstr* jump = *cursor;
  if (!scEmitFlowInstr(&past, kWordIntCompareJump, kControlIfc, nullptr, cursor)) return 0;
  // D.k = max(D >> L.x, 1)
  ScInstr shift = scTempStep(instr, d, k, kTwoSources);
  shift.operands[0] = whole(d);
  shift.operands[1] = scTempSource(l, 0, 0, 0, 0);
  if (!scEmitBinaryFixSources(options, &shift, cursor, kWordShiftRight)) return 0;
  ScInstr atLeastOne = scTempStep(instr, d, k, kThreeSources);
  atLeastOne.operands[0] = whole(d);
  atLeastOne.operands[1] = whole(d);
  if (!scEmitWithImmediate(2, &atLeastOne, kLiteralIntMasks, 0, 0, 0, 0, 0, cursor, 0) ||
      !scLowerSelectByCompare(options, &atLeastOne, cursor, kLiteralKindOne, kCompareGreaterEqual, false))
    return 0;
  ScInstr sizes = scTempStep(instr, o, 0xF, kOneSource);
  sizes.opcodeId = 1;
  sizes.operands[0] = whole(d);
  if (!scEmitUnary(&sizes, kScWordMov, cursor)) return 0;
  scLinkJump(jump, *cursor);
  // The return type: float unless unsigned, the sizes' reciprocals for
  // the reciprocal type.
  const uint32_t type = instr->parserWork[kScReturnTypeWord];
  if (type != kResinfoUnsigned) {
    ScInstr convert = scTempStep(instr, o, 0xF, kOneSource);
    convert.operands[0] = whole(o);
    if (!scEmitUnary(&convert, kWordIntToFloat, cursor)) return 0;
    if (type == kResinfoReciprocal) {
      ScInstr rcp = scTempStep(instr, o, reciprocalComponents(dimension), kOneSource);
      rcp.operands[0] = whole(o);
      if (!scEmitUnary(&rcp, kWordRcp, cursor)) return 0;
    }
  }
  ScInstr out = *instr;
  out.opcodeId = 1;
  out.operandFlags = kOneSource;
  const uint32_t* sel = instr->operands[1].selector;
  out.operands[0] = scTempSource(o, sel[0], sel[1], sel[2], sel[3]);
  if (!scLowerMov(options, &out, cursor)) return 0;
  if (r > s->resourceCount) s->resourceCount = static_cast<uint8_t>(r);
  setBit(s->samplerSets[kScSetUsedResources], r);
  return 1;
}

namespace {

constexpr uint32_t kSampleIndexOffset = 0x10000;

// The instruction's result = the four sample positions' vector that the
// sample index (source 1) selects from the one at `base` (from the block's
// origin in the direct form): an index load and a special move reading
// constant register 0 through it, or the constant buffer's load by index.
uint32_t samplePosition(ScCompileOptions* options, ScInstr* instr, uint32_t base, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  const ScConstantBufferRecord& block = s->constantBuffers[kScConstantBlockRecord];
  if (block.flags & kScConstantBlockDirect) {
    ScInstr index = scStepInstr(instr, 0, 0, 0x1, kTwoSources);
    index.opcodeId = 2;
    index.operands[0] = instr->operands[1];
    index.operands[1] = {};
    index.operands[1].registerType = kImmediateType;
    index.operands[1].immediate[0] = (base - s->constantBlock[kScBlockOrigin]) | kSampleIndexOffset;
    ScMachineInstr* const load = *cursor;
    if (!scEmitBinaryWithFlags(0, options, cursor, &index, 0)) return 0;
    ScInstr move = *instr;
    move.opcodeId = 1;
    move.operandFlags = kOneSource | kScSpecialSource0;
    move.operands[0] = whole(0);
    move.operands[0].registerType = kConstantType;
    (*cursor)->partner = load;
    return scEmitUnary(&move, kScWordMov, cursor);
  }
  ScInstr load = *instr;
  load.operandFlags = kOneSource;
  load.operands[0] = instr->operands[1];
  return scLoadFromConstantBlock(&load, base, cursor);
}

}  // namespace

uint32_t scLowerSamplePos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (instr->operands[0].registerType == kRasterizerType) return scLowerSamplePosRasterizer(options, instr, cursor);
  ScCompileState* s = instr->owner;
  const uint32_t r = instr->operands[0].registerNumber;
  if (!s || !s->constantBuffers || !s->resourceTable || r >= kScResourceEntries) return 0;
  const uint32_t slot = scResourceInfoSlot(instr, r, 3);
  if (slot >= s->multisampleCount) return 0;
  if (!samplePosition(options, instr, s->constantBlock[kScBlockSamplePosition] + 4 * slot, cursor)) return 0;
  if (r > s->resourceCount) s->resourceCount = static_cast<uint8_t>(r);
  setBit(s->samplerSets[kScSetUsedResources], r);
  setBit(s->samplerSets[kScSetSampleInfoResources], r);
  return 1;
}

uint32_t scLowerSamplePosRasterizer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s || !s->constantBuffers || !s->resourceTable) return 0;
  const uint32_t offset = 4 * scResourceInfoSlot(instr, 0, 2);
  return samplePosition(options, instr, s->constantBlock[kScBlockSamplePosition] + offset, cursor);
}

uint32_t scLowerSampleInfoRasterizer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s || !s->constantBuffers || !s->resourceTable) return 0;
  return sampleInformation(options, instr, scResourceInfoSlot(instr, 0, 2), cursor);
}

}  // namespace zticd
