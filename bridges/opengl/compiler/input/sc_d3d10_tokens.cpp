// Counting and parsing model-4 token programs.
#include "compiler/input/sc_d3d10_tokens.h"

#include <bit>
#include <utility>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_operand_helpers.h"

namespace zticd {

namespace {

// Walks model-4 token programs in two ways: scCountD3D10Tokens tallies opcodes without building
// anything, and scParseD3D10Tokens appends an instruction to the compile state for each block it
// keeps. The parser finds the opcode's descriptor and calls its parse handler, which pulls
// operands through a cursor that ends where the instruction ends. Handlers fill the instruction,
// and some declarations also hand out slots or record ranges in the owning state. A handler's 0
// becomes kScInvalidArgument. Both walks must agree on ids, lengths and skipped blocks, or the
// counts no longer describe the parsed instructions.
constexpr uint32_t kExtendedBit = 0x80000000;
constexpr uint32_t kSampleControls = 1;
// These ids are the token's opcode field plus 128, as both walks compute them: CASE is 6 in the
// token and 134 here.
constexpr uint32_t kIdCase = 134;
constexpr uint32_t kIdEndSwitch = 151;
constexpr uint32_t kIdRet = 190;
constexpr uint32_t kIdSwitch = 204;
constexpr uint32_t kIdUdiv = 206;
constexpr uint32_t kIdUmul = 209;
constexpr uint32_t kIdUshr = 213;
constexpr uint32_t kIdIshl = 169;
constexpr uint32_t kIdDclTemps = 232;
constexpr uint32_t kRegInput = 1;
constexpr uint32_t kRegImmediate = 37;
constexpr uint32_t kResourceEntries = 129;
constexpr uint32_t kUavRecords = 8;
constexpr uint32_t kStructuredRecords = 19;

// Register types by operand type: 0-16 their own numbers, 17-39 from 64.
constexpr int32_t kRegisterTypes[kScD3D10OperandTypes] = {
    0,  1,  41, 42, 37, 0,  10, 3,  43, 44, 18, 45, 9,  46, 48, 47, 0,  64, 65, 66,
    67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86};

bool take(ScTokenCursor* cursor, uint32_t* token) {
  // The end is that of the current instruction, so a short operand list fails here instead of
  // consuming the next instruction's tokens.
  if (cursor->at >= cursor->end) return false;
  *token = *cursor->at++;
  return true;
}

// A code rather than a number: 1 is a single component, and the decoders treat 2 and above as a
// four-component vector.
uint32_t componentCount(uint32_t token) { return token & 3; }
uint32_t selectionMode(uint32_t token) { return token >> 2 & 3; }
uint32_t indexDimension(uint32_t token) { return token >> 20 & 3; }
// Three bits for each index, from bit 22 up: index 0 has bits 22 to 24, index 1 has bits 25 to 27.
uint32_t representation(uint32_t token, uint32_t index) { return token >> (22 + 3 * index) & 7; }

// The write mask a result operand token gives.
uint32_t writeMaskOf(uint32_t token) {
  const uint32_t count = componentCount(token);
  if (count == 1) return 1;
  // Modes 1 and 2 hold selectors in these bits instead of a mask, so all four components count as
  // written.
  if (count >= 2 && (selectionMode(token) == 1 || selectionMode(token) == 2)) return 15;
  return token >> 4 & 0xF;
}

struct Index {
  uint32_t value;     // the immediate part, 0 without one
  bool relative;
  bool immediateOnly;
};

// Declared ahead because readIndex and decodeInto call each other. The recursion ends after one
// level, since readIndex passes relativeAllowed as false.
bool decodeInto(ScTokenCursor* cursor, ScInstr* instr, ScOperand* o, bool relativeAllowed, ScOperand* relativeSlot,
                uint32_t* token);

// One index of the operand token: its immediate part and, for the relative
// forms, the relative operand into `relativeSlot`.
bool readIndex(ScTokenCursor* cursor, ScInstr* instr, uint32_t form, ScOperand* relativeSlot, Index* index) {
  *index = Index{0, false, form == 0};
  // Form 0 is an immediate, form 2 a relative operand alone, and form 3 an immediate followed by a
  // relative operand. The immediate therefore has to be taken first; form 2 leaves the value at 0.
  if (form == 0 || form == 3) {
    if (!take(cursor, &index->value)) return false;
  } else if (form != 2) {
    return false;  // 64-bit and unknown representations are not read
  }
  if (form == 0) return true;
  index->relative = true;
  uint32_t ignored = 0;
  return relativeSlot && decodeInto(cursor, instr, relativeSlot, false, nullptr, &ignored);
}

// A source-form operand into `o` (a relative index into `relativeSlot`,
// only when `relativeAllowed`).
bool decodeInto(ScTokenCursor* cursor, ScInstr* instr, ScOperand* o, bool relativeAllowed, ScOperand* relativeSlot,
                uint32_t* tokenOut) {
  uint32_t token = 0;
  if (!take(cursor, &token)) return false;
  *tokenOut = token;
  // The steps below set these fields only for some operand forms, so they are reset first. Other
  // flag bits are kept.
  o->flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  o->firstIndex = 0;
  o->modifier = 0;
  o->word = 0;
  o->registerNumber = 0;
  o->relativeKind = 0;
  const int32_t type = scD3D10RegisterType(token >> 12 & 0xFF);
  const uint32_t dimension = indexDimension(token);
  if (type < 0 || dimension == 3) return false;
  o->registerType = static_cast<uint32_t>(type);
  const uint32_t count = componentCount(token);
  const uint32_t mode = selectionMode(token);
  // Two bits for each component, x lowest. Selecting z alone gives 2 * 0x55 = 0xAA, which is z
  // four times; a single-component operand reads x four times.
  uint32_t packed = 0xE4;  // x, y, z, w
  if (count == 1) {
    packed = 0;
  } else if (count >= 2) {
    // An empty mask keeps the x, y, z, w order instead of being turned into a swizzle.
    if (mode == 0 && (token >> 4 & 0xF)) packed = scMaskToSwizzle(token >> 4 & 0xF);
    else if (mode == 1) packed = token >> 4 & 0xFF;
    else if (mode == 2) packed = (token >> 4 & 3) * 0x55;
  }
  for (uint32_t c = 0; c < 4; ++c) o->selector[c] = packed >> (2 * c) & 3;
  if (token & kExtendedBit) {
    uint32_t extended = 0;
    if (!take(cursor, &extended)) return false;
    if (extended & 0x3F) {
      const uint32_t modifier = extended >> 6 & 0xFF;
      // Translates the token's negate, absolute and negated absolute (1, 2, 3) to the modifier
      // numbers 1, 11 and 12; other values leave the operand unmodified.
      o->modifier = modifier == 1 ? 1 : modifier == 2 ? 11 : modifier == 3 ? 12 : 0;
    }
  }
  if (o->registerType == kRegImmediate && dimension == 0 && (token >> 12 & 0xFF) == 4) {
    // A vector immediate has four tokens. A scalar has one, repeated into all four components so
    // that any selector reads the same value.
    if (count >= 2) {
      for (uint32_t& v : o->immediate)
        if (!take(cursor, &v)) return false;
    } else {
      uint32_t v = 0;
      if (!take(cursor, &v)) return false;
      for (uint32_t& w : o->immediate) w = v;
    }
  }
  if (dimension == 0) return true;
  if (!relativeAllowed && (representation(token, 0) != 0 || (dimension == 2 && representation(token, 1) != 0)))
    return false;  // a relative index inside a relative index
  Index first{};
  if (!readIndex(cursor, instr, representation(token, 0), relativeSlot, &first)) return false;
  const bool geometryInput = o->registerType == kRegInput && instr->programKind == kScKindGeometry;
  if (first.immediateOnly) {
    // For these types the first index picks the array and the second the element: cb2[5] gives
    // firstIndex 2 and registerNumber 5. A plain r7 goes straight to registerNumber.
    const bool toFirst = o->registerType == kScRegIndexableTemp || o->registerType == kScRegConstantBuffer ||
                         geometryInput;
    (toFirst ? o->firstIndex : o->registerNumber) = first.value;
  } else {
    (dimension == 1 ? o->registerNumber : o->firstIndex) = first.value;
    o->flags |= kScOperandRelative;
    // Kind 1 says that the first of two indices is the relative one. A relative second index sets
    // this back to 0 and raises its own flag instead.
    o->relativeKind = dimension == 2 ? 1 : 0;
  }
  if (dimension == 2) {
    Index second{};
    if (!readIndex(cursor, instr, representation(token, 1), relativeSlot, &second)) return false;
    o->registerNumber = second.value;
    if (second.relative) {
      o->flags |= kScOperandRelative | kScOperandRelativeSecond;
      o->relativeKind = 0;
    }
  }
  return true;
}

// True when every component is a power of two, or 0 where `mask` does not
// write; the components then become their base-2 logarithms.
bool powersOfTwo(const uint32_t values[4], uint32_t mask) {
  // Zero has no single bit set, so it passes only in an unwritten component: {8, 8, 0, 0} is
  // accepted with mask 3 and refused with mask 15.
  for (uint32_t c = 0; c < 4; ++c)
    if (!std::has_single_bit(values[c]) && !(values[c] == 0 && !(mask >> c & 1))) return false;
  return true;
}
// Expects values that powersOfTwo accepted. 8 becomes 3 and 1 becomes 0; zeros are left alone,
// because countr_zero would turn them into 32.
void toLogarithms(uint32_t values[4]) {
  for (uint32_t c = 0; c < 4; ++c)
    if (values[c]) values[c] = static_cast<uint32_t>(std::countr_zero(values[c]));
}

// The result operands and sources a descriptor gives.
uint32_t readOperands(ScTokenCursor* cursor, ScInstr* instr, const uint32_t* results, const uint32_t* sources) {
  // The counts come through pointers from the caller, so they are bounded before they index the
  // instruction's arrays.
  if (*results > 2 || *sources > kScMaxSources) return 0;
  // Results precede sources in the stream, so the two loops cannot change places.
  for (uint32_t r = 0; r < *results; ++r)
    if (!scDecodeD3D10Operand(cursor, &instr->result[r], instr, instr->opcodeControls)) return 0;
  for (uint32_t k = 0; k < *sources; ++k)
    if (!scDecodeD3D10Source(cursor, instr, k)) return 0;
  return 1;
}

// The controls were already shifted down by 11, so shift 0 is token bit 11, and shift 5 with mask
// 0xFF covers token bits 16 to 23.
uint32_t controlBits(const ScInstr* instr, uint32_t shift, uint32_t mask) {
  return instr->opcodeControls >> shift & mask;
}

// A declaration's operand as result 0 (declarations have no result
// modifiers).
bool declaredOperand(ScTokenCursor* cursor, ScInstr* instr) {
  return scDecodeD3D10Operand(cursor, &instr->result[0], instr, 0) != 0;
}

}  // namespace

int32_t scD3D10RegisterType(uint32_t operandType) {
  // The result is signed so that -1 can mark an unknown type; callers test it before converting to
  // unsigned.
  return operandType < kScD3D10OperandTypes ? kRegisterTypes[operandType] : -1;
}

// ---- operand tokens ----

uint32_t scDecodeD3D10Operand(ScTokenCursor* cursor, ScResultOperand* result, ScInstr* instr, uint32_t controls) {
  uint32_t token = 0;
  if (!take(cursor, &token)) return 0;
  const int32_t type = scD3D10RegisterType(token >> 12 & 0xFF);
  const uint32_t dimension = indexDimension(token);
  // Unlike a source, a result with an extended token is refused, as is one with three indices.
  if (type < 0 || dimension == 3 || (token & kExtendedBit)) return 0;
  result->registerType = static_cast<uint32_t>(type);
  result->writeMask = writeMaskOf(token);
  result->registerNumber = 0;
  result->firstIndex = 0;
  result->relative = 0;
  ScOperand* relativeSlot = &instr->operands[kScResultRelativeSlot];
  if (dimension >= 1) {
    Index first{};
    if (!readIndex(cursor, instr, representation(token, 0), relativeSlot, &first)) return 0;
    // Same split as for sources: a declared cb1[16] gives firstIndex 1 and registerNumber 16. For
    // other types a second index overwrites the number stored here.
    const bool toFirst = first.immediateOnly && (result->registerType == kScRegIndexableTemp ||
                                                 result->registerType == kScRegConstantBuffer);
    (toFirst ? result->firstIndex : result->registerNumber) = first.value;
    if (first.relative) result->relative = 1;
  }
  if (dimension == 2) {
    Index second{};
    if (!readIndex(cursor, instr, representation(token, 1), relativeSlot, &second)) return 0;
    result->registerNumber = second.value;
    if (second.relative) result->relative = 1;
    // The immediateOnly test matters because a purely relative index also leaves the value at 0
    // and must not raise the flag.
    if (result->registerType == kScRegConstantBuffer && second.immediateOnly && second.value == 0 &&
        instr->owner && instr->owner->workspace)
      instr->owner->workspace->flags |= kScWsBufferSecondIndexZero;
  }
  // Control bits 2, 4 and 3 become modifier bits 0, 1 and 2, in that order: controls 0x14 give
  // modifiers 3.
  result->modifiers = (controls >> 2 & 1) | (controls >> 4 & 1) << 1 | (controls >> 3 & 1) << 2;
  instr->operandFlags |= 1;
  return 1;
}

uint32_t scDecodeD3D10Source(ScTokenCursor* cursor, ScInstr* instr, uint32_t k) {
  if (k >= kScMaxSources) return 0;
  uint32_t token = 0;
  // Each source has a relative slot of its own, at the same offset k, which is why scParseUmul
  // swaps the slots together with the sources.
  if (!decodeInto(cursor, instr, &instr->operands[k], true, &instr->operands[kScRelativeSlotBase + k], &token))
    return 0;
  // Bit 0 belongs to the results; source 0 sets 8, source 1 sets 16 and source 2 sets 32.
  instr->operandFlags |= 1u << (3 + k);
  return 1;
}

// ---- parse handlers ----

uint32_t scParseD3D10Operands(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results,
                              uint32_t* sources) {
  return readOperands(cursor, instr, results, sources);
}

uint32_t scParseD3D10Extended(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results,
                              uint32_t* sources) {
  // The parser has taken the extended opcode tokens before it calls a handler, so the cursor
  // already stands at the first operand.
  return readOperands(cursor, instr, results, sources);
}

uint32_t scParseResinfo(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results,
                        uint32_t* sources) {
  instr->parserWork[kScReturnTypeWord] = controlBits(instr, 0, 3);
  return readOperands(cursor, instr, results, sources);
}

uint32_t scParseUdiv(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results,
                     uint32_t* sources) {
  if (!readOperands(cursor, instr, results, sources)) return 0;
  ScOperand& divisor = instr->operands[1];
  // Result 0 is the quotient and result 1 the remainder. A shift yields the quotient alone, so the
  // remainder must go to the null register. Dividing by 8 becomes a right shift by 3; a zero
  // divisor in a written component keeps the division.
  if (options && (options->optionsA & kScOptPowerOfTwoRewrite) && instr->result[1].registerType == kScRegNull &&
      divisor.registerType == kRegImmediate && powersOfTwo(divisor.immediate, instr->result[0].writeMask)) {
    toLogarithms(divisor.immediate);
    instr->opcodeId = kIdUshr;
  }
  return 1;
}

uint32_t scParseUmul(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results,
                     uint32_t* sources) {
  if (!readOperands(cursor, instr, results, sources)) return 0;
  // Result 0 is the high half of the product and result 1 the low half. A left shift yields only
  // the low half, so the rewrite needs the high half discarded.
  if (!options || !(options->optionsA & kScOptPowerOfTwoRewrite) || instr->result[0].registerType != kScRegNull)
    return 1;
  // The mask comes from the low half, the only result still in use at this point.
  const uint32_t mask = instr->result[1].writeMask;
  uint32_t k = 0;
  while (k < 2 && !(instr->operands[k].registerType == kRegImmediate &&
                    powersOfTwo(instr->operands[k].immediate, mask)))
    ++k;
  if (k == 2) return 1;
  toLogarithms(instr->operands[k].immediate);
  // The shift has one result, so the low half moves to result 0 and result 1 is emptied.
  instr->result[0] = instr->result[1];
  instr->result[1].registerNumber = 0;
  instr->result[1].writeMask = 0;
  instr->opcodeId = kIdIshl;
  // The count must end up in source 1. With the constant first, 8 * r1 becomes r1 << 3 only after
  // the exchange; the relative slots move along so that each stays with its operand.
  if (k == 0) {
    std::swap(instr->operands[0], instr->operands[1]);
    std::swap(instr->operands[kScRelativeSlotBase], instr->operands[kScRelativeSlotBase + 1]);
    // The shift count reads x in every component; a count whose components
    // differ keeps its own selectors.
    ScOperand& count = instr->operands[1];
    const uint32_t* v = count.immediate;
    if (v[0] == v[1] && v[0] == v[2] && v[0] == v[3])
      for (uint32_t& s : count.selector) s = 0;
  }
  return 1;
}

uint32_t scParseDclResource(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  ScOperand& values = instr->operands[0];
  if (!declaredOperand(cursor, instr) || !take(cursor, &values.immediate[1])) return 0;
  const uint32_t dimension = controlBits(instr, 0, 0xF);
  values.immediate[0] = dimension;
  values.immediate[2] = controlBits(instr, 5, 0xFF);
  const uint32_t reg = instr->result[0].registerNumber;
  // The number indexes the resource table below, so it is bounded first, with or without an owner.
  if (reg >= kResourceEntries) return 0;
  ScCompileState* s = instr->owner;
  if (!s) return 1;
  // Dimensions 4 and 9 are the multisampled 2D texture and its array form.
  if (dimension == 4 || dimension == 9) ++s->multisampleCount;
  // 0xFFFF marks an entry without a slot. Slots follow the order of declaration, and a register
  // declared again keeps the slot it has.
  if (s->resourceTable && s->resourceTable[reg].words[2] == 0xFFFF) s->resourceTable[reg].words[2] = s->resourceSlots++;
  return 1;
}

uint32_t scParseDclConstantBuffer(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  instr->operands[0].immediate[0] = controlBits(instr, 0, 1);
  return declaredOperand(cursor, instr);
}

uint32_t scParseDclOperand(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  instr->operands[0].immediate[0] = controlBits(instr, 0, 0xF);
  return declaredOperand(cursor, instr);
}

uint32_t scParseDclSystemValue(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  instr->operands[0].immediate[0] = controlBits(instr, 0, 0xF);
  return declaredOperand(cursor, instr) && take(cursor, &instr->operands[0].immediate[1]);
}

uint32_t scParseDclIndexRange(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  if (!declaredOperand(cursor, instr) || !take(cursor, &instr->operands[0].immediate[0])) return 0;
  // Only ranges over inputs are recorded; a range over another register type is accepted and stays
  // in the instruction alone.
  if (instr->result[0].registerType != kRegInput || !instr->owner || !instr->owner->workspace) return 1;
  ScModel4Parse& parse = instr->owner->workspace->model4;
  if (parse.inputRangeCount >= kScInputIndexRanges) return 0;  // no room: the stream is refused
  // Records the first register only; the length of the range remains in immediate[0].
  parse.inputRanges[parse.inputRangeCount++] = instr->result[0].registerNumber;
  return 1;
}

uint32_t scParseDclGsPrimitive(ScCompileOptions*, ScTokenCursor*, ScInstr* instr, uint32_t*, uint32_t*) {
  instr->operands[0].immediate[0] = controlBits(instr, 0, 0x3F);
  return 1;
}

uint32_t scParseDclCount(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  return take(cursor, &instr->operands[0].immediate[0]);
}

uint32_t scParseDclIndexableTemp(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  ScResultOperand& r = instr->result[0];
  // The counts are raw tokens without an operand token. x1[8] gives firstIndex 1 and
  // registerNumber 8, the same split as for constant buffers. Tokens left over are passed by when
  // the parser moves to the next instruction.
  if (!take(cursor, &r.firstIndex) || !take(cursor, &r.registerNumber)) return 0;
  r.registerType = kScRegIndexableTemp;
  r.writeMask = 15;
  return 1;
}

uint32_t scParseDclThreadGroup(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  uint32_t* sizes = instr->operands[0].immediate;
  return take(cursor, &sizes[0]) && take(cursor, &sizes[1]) && take(cursor, &sizes[2]);
}

namespace {

// The next structured slot for the record of `reg` in `records` (`count`
// records); 0 when the number has no record.
uint32_t takeStructuredSlot(ScInstr* instr, ScStructuredRecord* records, uint32_t count) {
  // Uses the owner without a test, so callers check it first.
  const uint32_t reg = instr->result[0].registerNumber;
  if (reg >= count) return 0;
  // UAVs and structured resources draw from this one counter, so their slots never coincide. A
  // repeated declaration takes a fresh slot, unlike in scParseDclResource.
  records[reg].slot = instr->owner->structuredSlotCount++;
  records[reg].zero = 0;
  return 1;
}

}  // namespace

uint32_t scParseDclUavStructured(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  if (!declaredOperand(cursor, instr) || !take(cursor, &instr->operands[0].immediate[0])) return 0;
  return !instr->owner || takeStructuredSlot(instr, instr->owner->uavRecords, kUavRecords);
}

uint32_t scParseDclTgsmStructured(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  uint32_t* values = instr->operands[0].immediate;
  return declaredOperand(cursor, instr) && take(cursor, &values[0]) && take(cursor, &values[1]);
}

uint32_t scParseDclResourceStructured(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*,
                                      uint32_t*) {
  if (!declaredOperand(cursor, instr) || !take(cursor, &instr->operands[0].immediate[0])) return 0;
  return !instr->owner || takeStructuredSlot(instr, instr->owner->structuredRecords, kStructuredRecords);
}

// ---- the parser ----

int32_t scParseD3D10Tokens(ScCompileOptions* options, ScCompileState* state, const uint32_t* tokens,
                           uint32_t tokenCount) {
  ScWorkspace* ws = state->workspace;
  // Clears the immediate buffer and the input ranges that an earlier parse may have left in the
  // workspace.
  if (ws) ws->model4 = ScModel4Parse{};
  if (tokenCount < 2) return kScInvalidArgument;
  // Signed 64-bit, so a length token of 0 or 1 gives a negative count and takes the empty-program
  // path instead of wrapping to a huge one.
  const int64_t n = static_cast<int64_t>(tokens[1]) - 2;
  if (n > kScD3D10LongProgram && ws) ws->properties |= kScPropLongStream;
  if (n <= 0) {
    // An empty program is a single RET.
    ScInstr* ret = state->lastInstr;
    if (scInsertInstr(nullptr, state, &ret, 0) != kScOk) return kScOutOfMemory;
    ret->opcodeId = kIdRet;
    return kScOk;
  }
  if (tokens[1] > tokenCount) return kScInvalidArgument;  // shorter than its length token says
  const bool geometry = (state->version >> 16) == kScKindGeometry;
  ScInstr* switches[kScD3D10SwitchDepth];
  ScInstr* lastCase[kScD3D10SwitchDepth];
  uint32_t depth = 0;
  const uint32_t* at = tokens + 2;
  uint32_t left = static_cast<uint32_t>(n);
  while (left > 0) {
    const uint32_t token = at[0];
    const uint32_t id = (token + 128) & 0x7FF;
    const bool custom = id == kScD3D10CustomData;
    if (custom && left < 2) return kScInvalidArgument;
    // An instruction's length is in bits 24 to 30, at most 127 tokens. Custom data can be longer
    // and states its length in a second token.
    const uint32_t length = custom ? at[1] : token >> 24 & 0x7F;
    // A zero length would keep the loop on the same token forever, and custom data must at least
    // cover its own two header tokens.
    if (length == 0 || length > left || (custom && length < 2)) return kScInvalidArgument;
    left -= length;
    const uint32_t* const next = at + length;
    if (custom && (token >> 11) != kScD3D10ImmediateBufferClass) {
      at = next;  // comments and other blocks
      continue;
    }
    // Inserting after the last instruction keeps the list in stream order.
    ScInstr* instr = state->lastInstr;
    if (scInsertInstr(nullptr, state, &instr, 0) != kScOk) return kScOutOfMemory;
    instr->opcodeId = id;
    instr->customDataClass = custom ? kScD3D10ImmediateBufferClass : 0;
    instr->predicateFlags &= ~1u;
    instr->opcodeControls = token >> 11 & 0x1FFF;
    instr->operandFlags = 0;
    if (geometry) instr->instrFlags |= kScInstrVectorForm;
    const ScOpcodeDesc* desc = nullptr;
    if (scGetOpcodeDescForD3D10(id, &desc) != kScOk) return kScInvalidArgument;
    ScTokenCursor cursor{at + 1, next};
    if (!custom && (token & kExtendedBit)) {
      uint32_t extended = 0;
      if (!take(&cursor, &extended)) return kScInvalidArgument;
      // Bits 9 to 20 hold three 4-bit texel offsets, kept packed. Only the first extended token is
      // examined for them.
      if ((extended & 0x3F) == kSampleControls) instr->result[0].texelOffsets = extended >> 9 & 0xFFF;
      // Further extended tokens are stepped over.
      while (extended & kExtendedBit)
        if (!take(&cursor, &extended)) return kScInvalidArgument;
    }
    if (custom) {
      instr->customDataLength = static_cast<int32_t>(length - 2);
      // Points into the caller's token array without copying, so the tokens must outlive the
      // instruction and the workspace's use of the buffer.
      instr->customData = at + 2;
      if (ws) {
        ws->model4.immediateBuffer = at + 2;
        // An entry is four values: a block of 18 tokens has 16 after its header and makes 4
        // entries.
        ws->model4.immediateEntries = (length - 2) >> 2;
      }
      // The data is not operands, so the handler gets an empty cursor.
      cursor.at = next;
    }
    // Local copies, because the handler receives pointers and the descriptor itself is const.
    uint32_t results = desc->resultCount, sources = desc->sourceCount;
    if (!desc->parse(options, &cursor, instr, &results, &sources)) return kScInvalidArgument;
    if (id == kIdSwitch) {
      if (depth == kScD3D10SwitchDepth) return kScInvalidArgument;
      // Cases form a chain: the SWITCH's nextCase leads to its first CASE and each CASE leads to
      // the next. Keeping the last CASE for each level stops an inner switch from joining the
      // outer chain.
      switches[depth] = instr;
      lastCase[depth++] = nullptr;
    } else if (id == kIdEndSwitch) {
      if (depth == 0) return kScInvalidArgument;
      --depth;
    } else if (id == kIdCase) {
      if (depth == 0) return kScInvalidArgument;
      (lastCase[depth - 1] ? lastCase[depth - 1] : switches[depth - 1])->nextCase = instr;
      lastCase[depth - 1] = instr;
    } else if (id == kIdDclTemps && ws) {
      ws->declaredTemps = instr->operands[0].immediate[0] & 0xFFFF;
    }
    // Moves by the stated length whatever the handler left unread.
    at = next;
  }
  return kScOk;
}

// ---- counting ----

void scCountD3D10Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount) {
  // Nothing is reported from here: a malformed stream ends the walk and the counts made so far
  // stay. The parser is the one that returns an error.
  if (tokenCount < 2) return;
  const int64_t n = static_cast<int64_t>(tokens[1]) - 2;
  if (n <= 0) {
    // The parser makes a RET of an empty program.
    scAccumulateOpcodeCounts(0, scLookupOpcodeInfo(kIdRet), counts);
    return;
  }
  const uint32_t* at = tokens + 2;
  // The length token is not compared with tokenCount beforehand, so the walk carries this end as a
  // second bound next to `left`.
  const uint32_t* const end = tokens + tokenCount;
  uint32_t left = static_cast<uint32_t>(n);
  while (left > 0 && at < end) {
    const uint32_t token = at[0];
    const uint32_t id = (token + 128) & 0x7FF;
    const bool custom = id == kScD3D10CustomData;
    if (custom && (end - at < 2 || left < 2)) return;
    const uint32_t length = custom ? at[1] : token >> 24 & 0x7F;
    if (length == 0 || length > left || length > static_cast<uint32_t>(end - at) || (custom && length < 2)) return;
    left -= length;
    const uint32_t* const next = at + length;
    if (custom && (token >> 11) != kScD3D10ImmediateBufferClass) {
      at = next;
      continue;
    }
    const ScOpcodeDesc* desc = nullptr;
    if (scGetOpcodeDescForD3D10(id, &desc) != kScOk) return;
    const ScOpcodeInfo* info = scLookupOpcodeInfo(id);
    uint32_t mask = 0;
    if (!custom && info->resultCount) {
      // Past the extended opcode tokens, the first operand token.
      const uint32_t* operand = at + 1;
      // The increment sits inside the test, so the loop also steps over the last extended token,
      // the one with the bit clear, and stops at the first operand.
      if (token & kExtendedBit)
        while (operand < next && (*operand++ & kExtendedBit)) {
        }
      if (operand < next) mask = writeMaskOf(*operand);
    }
    // The mask is 0 for custom data, for opcodes without a result and when no operand token is
    // left.
    scAccumulateOpcodeCounts(mask, info, counts);
    at = next;
  }
}

}  // namespace zticd
