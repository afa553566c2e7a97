// EXT_vertex_shader definitions translated into vertex-shader tokens of
// version 2.0 at the end of the definition: the used inputs (conventional
// attributes, then variants) get input registers and declarations, the used
// invariants and local constants constant registers, the locals temporary
// registers, and every recorded operation becomes one instruction or a short
// sequence through scratch temporaries behind the locals. Swizzles that
// select zero, one or minus one, and rounding, read a hidden constant
// (0, 0.5, 1, -1) defined behind the others at its first use.
#include "ffshader/evs_translate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_backend_ops.h"

namespace zticd {

namespace {

constexpr uint32_t kRegTemp = 0;
constexpr uint32_t kRegInput = 1;
constexpr uint32_t kRegConst = 2;
constexpr uint32_t kRegRastOut = 4;
constexpr uint32_t kRegAttrOut = 5;
constexpr uint32_t kRegTexCrdOut = 6;

constexpr uint32_t kOpMov = 0x01, kOpAdd = 0x02, kOpDp3 = 0x08, kOpMin = 0x0A, kOpMax = 0x0B, kOpFrc = 0x13,
                   kOpM4x4 = 0x14;
// The count from bit 24 up is the number of words that follow the opcode: 2 for a declaration, 5
// for a definition. The cursor steps of 3 in declareInput and 6 in defineConstant have to agree
// with it.
constexpr uint32_t kOpDeclare = 0x0200001F;
constexpr uint32_t kOpDefine = 0x05000051;
constexpr uint32_t kEndToken = 0x0000FFFF;
constexpr uint32_t kRelativeAddress = 0x30000000;  // a0.x as the relative address of a source
constexpr uint32_t kSourceRelative = 1u << 13;
constexpr uint32_t kNegate = 1;
constexpr uint32_t kOutputTexCoords = 9;

// An operand: register type, number, write mask or swizzle.
struct Operand {
  // Low three bits go to bit 28 of the token, the next two to bit 11.
  uint32_t type;
  uint32_t number;
  uint32_t mask;     // results
  uint32_t swizzle;  // sources
  // 0 or kNegate, placed from bit 24 of a source token.
  uint32_t modifier;
};

// Working state of one evsHwEndVertexShader call, passed through register assignment and then
// through the emitters. Results and the sticky failure flag live in the record, not here.
struct Translator {
  GlContext* gc;
  EvsShaderObject* shader;
  EvsHwShaderRecord* rec;
  // One word before the end of the instruction area, so that the end token, written without a
  // check, still has room.
  uint32_t* limit;
  const EvsSymbol* rowSymbol;  // the local constant whose rows are being defined
  uint32_t row;
};

// Null until createRecord has run for the object, so callers test the result.
EvsHwShaderRecord* recordOf(EvsShaderObject* shader) { return static_cast<EvsHwShaderRecord*>(shader->hwRecord); }

// Returns false so that a caller can leave with "return fail(t)". The flag in the record stays set
// until resetRecord, which lets the loop in evsHwEndVertexShader notice failures from helpers such
// as scratch that cannot return one.
bool fail(Translator& t) {
  t.rec->failed = 1;
  return false;
}

// Constant register 5 with mask 0xF gives 0x80000000 + 0x20000000 + 0x000F0000 + 5 = 0xA00F0005,
// the same form defineConstant writes by hand.
uint32_t resultToken(const Operand& o) {
  return 0x80000000u | (o.type & 7) << 28 | o.mask << 16 | (o.type >> 3 & 3) << 11 | o.number;
}

// Constant register 7 with swizzle 0x55 and kNegate gives 0xA1550007. The swizzle fills bits 16 to
// 23, where a result has its write mask.
uint32_t sourceToken(const Operand& o) {
  return 0x80000000u | (o.type & 7) << 28 | o.modifier << 24 | o.swizzle << 16 | (o.type >> 3 & 3) << 11 |
         o.number;
}

// Index of p in the table [first, first + count), or -1.
template <typename T>
int32_t indexIn(const T* p, const T* first, uint32_t count) {
  // A symbol is identified by the table its address lies in; the difference is the element index
  // into the register array that runs parallel to that table.
  return p >= first && p < first + count ? static_cast<int32_t>(p - first) : -1;
}

// The register a symbol's element was given, kEvsNoRegister for none.
bool symbolOperand(Translator& t, const EvsSymbol* s, Operand* o) {
  // The table that holds the symbol decides the register type, and the record's array for that
  // table gives the number. Those arrays are filled by the assignment functions, which therefore
  // have to run before an operand is asked for.
  const EvsContextState& c = t.gc->evs;
  EvsHwShaderRecord* r = t.rec;
  int32_t i;
  uint32_t reg = kEvsNoRegister;
  *o = {};
  o->swizzle = evsSwizzle(s->flags);
  o->mask = evsWriteMask(s->flags);
  if ((i = indexIn(s, c.inputs, kEvsInputRecords)) >= 0) {
    o->type = kRegInput, reg = r->inputRegister[i];
  } else if ((i = indexIn(s, c.variants, kEvsVariantRecords)) >= 0) {
    o->type = kRegInput, reg = r->variantRegister[i];
  } else if ((i = indexIn(s, c.invariants, kEvsInvariantRecords)) >= 0) {
    o->type = kRegConst, reg = r->invariantRegister[i];
  } else if ((i = indexIn(s, c.boundParameters, kEvsBoundParameterRecords)) >= 0) {
    o->type = kRegConst, reg = r->boundRegister[i];
  } else if ((i = indexIn(s, t.shader->localConstants, kEvsLocalConstantRecords)) >= 0) {
    o->type = kRegConst, reg = r->localConstantRegister[i];
  } else if ((i = indexIn(s, t.shader->locals, kEvsLocalRecords)) >= 0) {
    o->type = kRegTemp, reg = r->localRegister[i];
  } else if ((i = indexIn(s, c.outputs, kEvsOutputCount)) >= 0) {
    const uint32_t out = static_cast<uint32_t>(i);
    // Outputs don't use the mask from their flags: they start with all four components, and fog is
    // cut down to x below.
    o->mask = 0xF;
    if (out == 0) o->type = kRegRastOut, reg = 0;                     // position
    else if (out <= 2) o->type = kRegAttrOut, reg = out - 1;          // colours
    else if (out - 3 < kOutputTexCoords) o->type = kRegTexCrdOut, reg = out - 3;
    else if (out == kEvsOutputCount - 1) o->type = kRegRastOut, reg = 1, o->mask = 0x1;  // fog
  }
  // Symbols that got no register still hold the 0xFF fill from the start of the end call and stop
  // here, as does an output none of the cases above matched.
  if (reg >= kEvsNoRegister) return fail(t);
  o->number = reg;
  return true;
}

// Tests for room without moving the cursor. It has to come before the first word is written, so
// that a full area never receives part of an instruction.
bool reserve(Translator& t, uint32_t words) {
  if (t.rec->instructionCursor + words <= t.limit) return true;
  return fail(t);
}

// One instruction: the opcode with its operand count, the result, the sources.
bool instruction(Translator& t, uint32_t opcode, const Operand& result, const Operand* sources, uint32_t count) {
  // The opcode, the result and the sources make count + 2 words, while the length field counts the
  // words after the opcode. An add with two sources takes four words and starts with 0x03000002.
  if (!reserve(t, count + 2)) return false;
  uint32_t* p = t.rec->instructionCursor;
  *p++ = opcode | (count + 1) << 24;
  *p++ = resultToken(result);
  for (uint32_t i = 0; i < count; ++i) *p++ = sourceToken(sources[i]);
  t.rec->instructionCursor = p;
  return true;
}

bool instruction1(Translator& t, uint32_t opcode, const Operand& result, const Operand& a) {
  return instruction(t, opcode, result, &a, 1);
}
bool instruction2(Translator& t, uint32_t opcode, const Operand& result, const Operand& a, const Operand& b) {
  const Operand s[2] = {a, b};
  return instruction(t, opcode, result, s, 2);
}

// Scratch register n behind the locals, with scratchBase coming from evsHwAssignTemps. Its value
// matters only within one recorded operation, so each emitter starts again at 0. When the
// registers run out the operand is still returned, and the failed flag ends the translation after
// the current operation.
Operand scratch(Translator& t, uint32_t n) {
  Operand o = {kRegTemp, t.rec->scratchBase + n, 0xF, 0xE4, 0};
  if (o.number >= kEvsTemporaries) fail(t);
  return o;
}

// Reads back a register just written, with the identity swizzle 0xE4 and no modifier; the write
// mask has no meaning for a source.
Operand asSource(const Operand& result) { return {result.type, result.number, 0, 0xE4, 0}; }

// Works on a copy, so the caller can still use the plain operand. The modifier is replaced, not
// toggled: negating twice stays negative.
Operand negated(Operand o) {
  o.modifier = kNegate;
  return o;
}

// Composes a selection of components (two bits per component) with a
// source's own swizzle.
uint32_t compose(uint32_t sourceSwizzle, uint32_t selection) {
  // Component k of the outcome is the source component that selection k points at. With source
  // swizzle 0x1B (w, z, y, x) and selection 0x55 (y four times), each lookup finds z, so the
  // outcome is 0xAA.
  uint32_t s = 0;
  for (uint32_t k = 0; k < 4; ++k) s |= (sourceSwizzle >> 2 * (selection >> 2 * k & 3) & 3) << 2 * k;
  return s;
}

// Definitions grow downwards from definitionBase while instructions grow upwards from the same
// address. The two parts therefore meet without a gap and can be handed over as one program.
bool defineConstant(Translator& t, uint32_t reg, const float* v) {
  EvsHwShaderRecord* r = t.rec;
  if (r->definitionCursor - 6 <= r->builder.buffer) return fail(t);  // the version token needs a word
  r->definitionCursor -= 6;
  r->definitionCount += 6;
  r->definitionCursor[0] = kOpDefine;
  r->definitionCursor[1] = 0xA00F0000u | reg;
  // The result token of a constant register with all four components written.
  std::memcpy(r->definitionCursor + 2, v, 4 * sizeof(float));
  return true;
}

// The hidden constant (0, 0.5, 1, -1), defined at its first use.
bool evsHwHiddenConstant(Translator& t, Operand* o) {
  // The emitters pick a value by swizzle: 0x00 reads 0, 0x55 reads 0.5, 0xAA reads 1 and 0xFF
  // reads -1.
  static const float kHidden[4] = {0.0f, 0.5f, 1.0f, -1.0f};
  EvsHwShaderRecord* r = t.rec;
  if (r->hiddenConstant == kEvsNoRegister) {
    // Emission starts after all other constants have their registers, so nextConstant is the first
    // free one. The limit of 256 is tested before the definition is written.
    if (r->nextConstant >= 256 || !defineConstant(t, r->nextConstant, kHidden)) return fail(t);
    // Later uses in the same definition share this register. It gets no entry in registerToSlot,
    // which keeps its fill value there.
    r->hiddenConstant = r->nextConstant++;
  }
  *o = {kRegConst, r->hiddenConstant, 0, 0xE4, 0};
  return true;
}

// ---- emitters, by recorded code ----

using EmitFn = bool (*)(Translator& t, const EvsInstruction& in, uint32_t opcode);

// Fills one source per recorded argument, so the caller's array must hold argCount entries; the
// emitters here pass room for three.
bool operands(Translator& t, const EvsInstruction& in, Operand* result, Operand* sources) {
  if (!symbolOperand(t, in.result, result)) return false;
  for (uint32_t i = 0; i < in.argCount; ++i)
    if (!symbolOperand(t, in.argSymbols[i], &sources[i])) return false;
  return true;
}

// For operations that map to one instruction with the arguments in recorded order; the opcode
// comes from kEmitters.
bool evsHwEmitGeneric(Translator& t, const EvsInstruction& in, uint32_t opcode) {
  Operand r, s[3];
  return operands(t, in, &r, s) && instruction(t, opcode, r, s, in.argCount);
}

bool evsHwEmitNegate(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  return operands(t, in, &r, s) && instruction1(t, kOpMov, r, negated(s[0]));
}

bool evsHwEmitDot3(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  if (!operands(t, in, &r, s)) return false;
  // A vector result keeps its w component, since the mask drops to x, y and z. A scalar result
  // keeps its own mask.
  if (evsDataType(in.result->flags) == kEvsTypeVector) r.mask &= 0x7;
  return instruction(t, kOpDp3, r, s, 2);
}

// Loads the address register from the first argument, then moves from the second argument's
// registers relative to it, one move per row of the result.
bool evsHwEmitIndex(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  if (!operands(t, in, &r, s)) return false;
  const Operand address = {3, 0, 0x1, 0, 0};  // a0.x
  Operand index = s[0];
  const bool matrix = evsDataType(in.result->flags) == kEvsTypeMatrix;
  if (matrix) {  // four registers per element
    const Operand a = scratch(t, 0);
    // Two additions multiply the index by four: for element 2, 2 + 2 = 4 and 4 + 4 = 8, the
    // distance of its first row from the start of the array.
    if (!instruction2(t, kOpAdd, a, index, index) || !instruction2(t, kOpAdd, a, asSource(a), asSource(a)))
      return false;
    index = asSource(a);
  }
  if (!instruction1(t, kOpMov, address, index)) return false;
  for (uint32_t row = 0; row < (matrix ? 4u : 1u); ++row) {
    // Built by hand because a relative source is followed by an extra address word, which
    // instruction does not write. The length field is thus 3 although the move has one source.
    if (!reserve(t, 4)) return false;
    Operand source = s[1], result = r;
    // The address register stays the same for all rows; the row is added to the base register
    // numbers on both sides.
    source.number += row, result.number += row;
    uint32_t* p = t.rec->instructionCursor;
    p[0] = kOpMov | 3u << 24;
    p[1] = resultToken(result);
    p[2] = sourceToken(source) | kSourceRelative;
    p[3] = kRelativeAddress;
    t.rec->instructionCursor = p + 4;
  }
  return true;
}

bool evsHwEmitClamp(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  if (!operands(t, in, &r, s)) return false;
  const Operand a = scratch(t, 0);
  // The maximum goes to a scratch register so that a result sharing a register with the upper
  // bound doesn't overwrite it before the minimum reads it. If the lower bound exceeds the upper
  // one, the upper one wins.
  return instruction2(t, kOpMax, a, s[0], s[1]) && instruction2(t, kOpMin, r, asSource(a), s[2]);
}

bool evsHwEmitFloor(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  if (!operands(t, in, &r, s)) return false;
  const Operand a = scratch(t, 0);
  // x minus its fraction: for -1.25 the fraction is 0.75 and the result -2. The source is read
  // twice, so the fraction must not go to the result register, which may be the same one.
  return instruction1(t, kOpFrc, a, s[0]) && instruction2(t, kOpAdd, r, s[0], negated(asSource(a)));
}

// Rounds as the floor of x + 0.5, so halves go upwards: 2.5 gives 3 and -2.5 gives -2.
bool evsHwEmitRound(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3], half;
  if (!operands(t, in, &r, s) || !evsHwHiddenConstant(t, &half)) return false;
  // Selects the 0.5 in the hidden constant's y component for all four components.
  half.swizzle = 0x55;
  const Operand a = scratch(t, 0), b = scratch(t, 1);
  return instruction2(t, kOpAdd, a, s[0], half) && instruction1(t, kOpFrc, b, asSource(a)) &&
         instruction2(t, kOpAdd, r, asSource(a), negated(asSource(b)));
}

bool evsHwEmitSub(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  return operands(t, in, &r, s) && instruction2(t, kOpAdd, r, s[0], negated(s[1]));
}

bool evsHwEmitMatrixMultiply(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s[3];
  // The recorded order is matrix, then vector, and the instruction takes the vector first, hence
  // the swap. It names just the matrix's first register and reads the following ones as further
  // rows, which is why a matrix gets consecutive registers.
  return operands(t, in, &r, s) && instruction2(t, kOpM4x4, r, s[1], s[0]);
}

// Up to three moves: the plain components, the negated ones, the constant
// ones from the hidden constant; each writes only its group's components.
bool evsHwEmitSwizzle(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s;
  if (!symbolOperand(t, in.result, &r) || !symbolOperand(t, in.argSymbols[0], &s)) return false;
  for (uint32_t group = 0; group < 3; ++group) {
    // Each argument word holds the group's write mask in bits 16 to 19 and its selection, two bits
    // per component, in the low byte.
    const uint32_t mask = in.args[group] >> 16 & 0xF, selection = in.args[group] & 0xFF;
    // An empty group emits nothing, so the hidden constant takes a register only when a component
    // really needs it.
    if (!(mask & r.mask)) continue;
    Operand result = r, source = s;
    result.mask = mask & r.mask;
    if (group == 2 && !evsHwHiddenConstant(t, &source)) return false;
    // The third group's source is the hidden constant with its identity swizzle, so the selection
    // reads it directly: 2 picks the 1 and 3 the -1.
    source.swizzle = compose(source.swizzle, selection);
    if (group == 1) source.modifier = kNegate;
    if (!instruction1(t, kOpMov, result, source)) return false;
  }
  return true;
}

bool evsHwEmitWriteMask(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s;
  if (!symbolOperand(t, in.result, &r) || !symbolOperand(t, in.argSymbols[0], &s)) return false;
  r.mask &= in.word1;
  // A mask that leaves no component is a success without an instruction.
  return !r.mask || instruction1(t, kOpMov, r, s);
}

bool evsHwEmitInsert(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s;
  if (!symbolOperand(t, in.result, &r) || !symbolOperand(t, in.argSymbols[0], &s)) return false;
  // Row 2 of a matrix in registers 4 to 7 is register 6; component 2 of a vector is write mask
  // 0x4.
  if (evsDataType(in.result->flags) == kEvsTypeMatrix) r.number += in.word1;  // the row
  else r.mask &= 1u << in.word1;                                             // the component
  return instruction1(t, kOpMov, r, s);
}

bool evsHwEmitExtract(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r, s;
  if (!symbolOperand(t, in.result, &r) || !symbolOperand(t, in.argSymbols[0], &s)) return false;
  // Multiplying by 0x55 repeats a component number in all four selections: component 2 gives 0xAA.
  // Composing it with the source's swizzle keeps the symbol's own reordering.
  if (evsDataType(in.argSymbols[0]->flags) == kEvsTypeMatrix) s.number += in.word1;  // the row
  else s.swizzle = compose(s.swizzle, in.word1 * 0x55);                              // the component
  return instruction1(t, kOpMov, r, s);
}

// A row of a local constant's value: successive rows of one matrix go to
// its successive registers.
bool evsHwEmitLocalConstant(Translator& t, const EvsInstruction& in, uint32_t) {
  Operand r;
  if (!symbolOperand(t, in.result, &r)) return true;  // not read by the definition: nothing to define
  // A matrix value arrives as successive operations on the same symbol, which count through rows
  // 0, 1, 2 and 3. An operation on another symbol starts again at row 0, and a symbol of one
  // register stays at row 0.
  t.row = t.rowSymbol == in.result ? (t.row + 1) % evsRegisterSlots(in.result->flags) : 0;
  t.rowSymbol = in.result;
  return defineConstant(t, r.number + t.row, in.values);
}

// The opcode is read by evsHwEmitGeneric; the other emitters choose their own, so their entries
// hold 0.
struct EmitEntry {
  EmitFn emit;
  uint32_t opcode;
};

// Indexed directly by the recorded operation code, so the order of the entries has to follow the
// numbering of the codes, and evsHwEndVertexShader's bound has to match the length.
constexpr EmitEntry kEmitters[29] = {
    {evsHwEmitIndex, 0},           {evsHwEmitNegate, 0},         {evsHwEmitDot3, 0},
    {evsHwEmitGeneric, 0x09},      {evsHwEmitGeneric, 0x05},     {evsHwEmitGeneric, 0x02},
    {evsHwEmitGeneric, 0x04},      {evsHwEmitGeneric, 0x13},     {evsHwEmitGeneric, 0x0B},
    {evsHwEmitGeneric, 0x0A},      {evsHwEmitGeneric, 0x0D},     {evsHwEmitGeneric, 0x0C},
    {evsHwEmitClamp, 0},           {evsHwEmitFloor, 0},          {evsHwEmitRound, 0},
    {evsHwEmitGeneric, 0x0E},      {evsHwEmitGeneric, 0x0F},     {evsHwEmitGeneric, 0x20},
    {evsHwEmitGeneric, 0x06},      {evsHwEmitGeneric, 0x07},     {evsHwEmitSub, 0},
    {evsHwEmitGeneric, 0x21},      {evsHwEmitMatrixMultiply, 0}, {evsHwEmitGeneric, 0x01},
    {evsHwEmitSwizzle, 0},         {evsHwEmitWriteMask, 0},      {evsHwEmitInsert, 0},
    {evsHwEmitExtract, 0},         {evsHwEmitLocalConstant, 0},
};

// ---- register assignment ----

bool used(const EvsSymbol& s) { return s.flags & kEvsFlagReferenced; }

struct Usage {
  uint8_t usage, index;
};

// Turns an input position into the usage and index of its declaration. Position 10 gives usage 5,
// index 2; the first variant position, 17, gives usage 2, index 1.
Usage usageOf(uint32_t position) {
  static constexpr Usage kFixed[8] = {{0, 0}, {1, 0}, {3, 0}, {10, 0}, {10, 1}, {11, 0}, {18, 0}, {18, 0}};
  if (position < 8) return kFixed[position];
  if (position < 16) return {5, static_cast<uint8_t>(position - 8)};
  return {2, static_cast<uint8_t>(position - 16)};
}

bool declareInput(Translator& t, uint32_t position, uint32_t reg) {
  EvsHwShaderRecord* r = t.rec;
  // Position 16 is never declared. The room test keeps a word in front for the version token, as
  // in defineConstant.
  if (position >= kEvsInputPositions || position == 16 || r->definitionCursor - 3 <= r->builder.buffer)
    return fail(t);  // no position left for it
  const Usage u = usageOf(position);
  r->definitionCursor -= 3;
  r->definitionCount += 3;
  r->definitionCursor[0] = kOpDeclare;
  r->definitionCursor[1] = 0x80000000u | uint32_t{u.index} << 16 | u.usage;
  r->definitionCursor[2] = 0x900F0000u | reg;
  // The map leads from a position to its register, and the mask tells which positions the
  // definition reads; evsHwEndVertexShader copies the mask to the object.
  r->inputMap[position] = reg;
  r->usedInputMask |= 1u << position;
  return true;
}

// Conventional attributes at their own positions, then the variants from
// position 17 on; a matrix variant takes four positions and registers.
bool evsHwAssignInputs(Translator& t) {
  // Registers are handed out without gaps while positions stay fixed. With attributes at positions
  // 0 and 8 and one matrix variant in use, the attributes get registers 0 and 1, and the variant
  // registers 2 to 5 at positions 17 to 20.
  EvsContextState& c = t.gc->evs;
  EvsHwShaderRecord* r = t.rec;
  std::memset(r->inputMap, 0xFF, sizeof r->inputMap);
  uint32_t reg = 0;
  for (uint32_t i = 0; i < kEvsInputRecords; ++i) {
    EvsSymbol& s = c.inputs[i];
    if (!used(s)) continue;
    if (!declareInput(t, s.registerNumber, reg)) return false;
    r->inputRegister[i] = static_cast<uint16_t>(reg++);
  }
  uint32_t position = 17;
  for (uint32_t i = 0; i < c.variantCount; ++i) {
    EvsSymbol& s = c.variants[i];
    if (!used(s)) continue;
    r->variantRegister[i] = static_cast<uint16_t>(reg);
    for (uint32_t row = 0; row < evsRegisterSlots(s.flags); ++row)
      if (!declareInput(t, position++, reg++)) return false;
  }
  return reg <= 16 || fail(t);
}

// Gives a symbol consecutive registers and records both directions between register and slot. A
// local constant (slotBase 256) in slot 33 that gets register 5 sets constantOfSlot[289] to 5,
// registerToSlot[5] to 289 and bit 1 of usedSlots[1], whose bits count without slotBase.
bool assignConstant(Translator& t, const EvsSymbol& s, uint16_t* reg, uint32_t slotBase, uint32_t* usedSlots) {
  EvsHwShaderRecord* r = t.rec;
  const uint32_t rows = evsRegisterSlots(s.flags), slot = evsSlot(s.flags);
  // Tested for all rows before anything is recorded, so a matrix is never left half assigned.
  if (r->nextConstant + rows > 256) return fail(t);
  *reg = static_cast<uint16_t>(r->nextConstant);
  for (uint32_t row = 0; row < rows; ++row) {
    if (slotBase + slot + row < 512) r->constantOfSlot[slotBase + slot + row] = static_cast<int16_t>(r->nextConstant);
    r->registerToSlot[r->nextConstant++] = static_cast<uint16_t>(slotBase + slot + row);
    if (slot + row < 256) usedSlots[(slot + row) / 32] |= 1u << ((slot + row) % 32);
  }
  return true;
}

// The usage words the state evaluators read for parameter index `index`.
void markStateUsage(EvsHwShaderRecord* r, uint32_t index) {
  // The index ranges are those the glBind*ParameterEXT functions hand out in evs_bindings.cpp; a
  // change there has to be repeated here.
  ArbHwProgram& p = r->stateProgram;
  static const uint32_t kMaterialBits[2][5] = {{0x400, 0x800, 0x100, 0x80, 0x200},
                                               {0x10000, 0x20000, 0x4000, 0x2000, 0x8000}};
  static const uint32_t kLightBits[6] = {0x2, 0x4, 0x8, 0x10, 0x2E0, 0x500};
  if (index >= 512 && index < 522) {
    p.materialWord |= kMaterialBits[(index - 512) / 5][(index - 512) % 5];
  } else if (index >= 522 && index < 522 + 7 * 8) {
    // Index 536 lies 14 behind 522, which makes it light 2, value 0: it sets 0x2 in lightWords[2]
    // and bit 2 of lightMask, and raises lightCount to at least 3.
    const uint32_t n = (index - 522) / 7, k = (index - 522) % 7;
    if (k < 6) p.lightWords[n] |= kLightBits[k];
    p.lightMask |= 1u << n;
    if (n + 1 > p.lightCount) p.lightCount = n + 1;
  } else if (index == 746) {
    p.materialWord |= 0x4;
  } else if (index == 989) {
    r->fogBindings |= 0x1;
  } else if (index == 990) {
    r->fogBindings |= 0x2;
  } else if (index == 992 || index == 1008 || index == 1024) {
    p.matrixWord |= 1u << (index == 992 ? 0 : index == 1008 ? 16 : 20);
  } else if (index >= 1040 && index < 1040 + 16 * 8) {
    // Four bits apart per unit: index 1088 belongs to unit 3 and sets bit 12.
    p.textureMatrixWord |= 1u << (4 * ((index - 1040) / 16));
  } else if (index >= 1440 && index < 1448) {
    // The eye and object planes of a coordinate lie four indices apart, so both set the same bit.
    p.unitWords[0] |= 0x200u << (index & 3);
    p.unitMask |= 1;
    if (p.unitCount < 1) p.unitCount = 1;
  } else if (index >= 1504 && index < 1510) {
    p.clipMask |= 1u << (index - 1504);
  }
}

// A bound-state symbol reads the register of its state value: the first
// symbol of a value gets the next free register (four for a matrix), later
// ones of the same value (another swizzle) share it.
bool assignState(Translator& t, const EvsSymbol& s, uint16_t* reg) {
  EvsHwShaderRecord* r = t.rec;
  const uint32_t index = s.registerNumber, rows = evsRegisterSlots(s.flags);
  if (index + rows > kArbHwParameterSlots) return fail(t);
  int32_t* map = r->stateProgram.slotMap;
  // The map is filled with 0xFF bytes before assignment, so a negative entry means that no symbol
  // has read this value yet. Fog density and fog start share index 990 and so one register;
  // symbolOperand tells them apart by swizzle.
  if (map[index] < 0) {
    if (r->nextConstant + rows > 256) return fail(t);
    for (uint32_t row = 0; row < rows; ++row) {
      map[index + row] = static_cast<int32_t>(r->nextConstant);
      // State values are numbered from 512, behind the invariants from 0 and the local constants
      // from 256. The modelview matrix at 992 thus appears as 1504 to 1507.
      r->registerToSlot[r->nextConstant++] = static_cast<uint16_t>(512 + index + row);
    }
    markStateUsage(r, index);
    r->stateProgram.hasStateBindings = 1;
  }
  *reg = static_cast<uint16_t>(map[index]);
  return true;
}

// Registers go to the invariants first, then the state values, then the local constants.
// Unreferenced symbols take none.
bool evsHwAssignConstants(Translator& t) {
  EvsContextState& c = t.gc->evs;
  EvsHwShaderRecord* r = t.rec;
  for (uint32_t i = 0; i < c.invariantCount; ++i)
    if (used(c.invariants[i]) && !assignConstant(t, c.invariants[i], &r->invariantRegister[i], 0, r->usedInvariants))
      return false;
  for (uint32_t i = 0; i < c.boundParameterCount; ++i)
    if (used(c.boundParameters[i]) && !assignState(t, c.boundParameters[i], &r->boundRegister[i])) return false;
  r->hasStateBindings = c.boundParameterCount != 0;
  EvsShaderObject* s = t.shader;
  for (uint32_t i = 0; i < s->localConstantCount; ++i)
    if (used(s->localConstants[i]) &&
        !assignConstant(t, s->localConstants[i], &r->localConstantRegister[i], 256, r->usedLocalConstants))
      return false;
  return true;
}

bool evsHwAssignTemps(Translator& t) {
  EvsShaderObject* s = t.shader;
  uint32_t reg = 0;
  for (uint32_t i = 0; i < s->localCount; ++i) {
    if (!used(s->locals[i])) continue;
    t.rec->localRegister[i] = static_cast<uint16_t>(reg);
    reg += evsRegisterSlots(s->locals[i].flags);
  }
  // A definition whose locals fill all temporaries still passes here; it fails later if an
  // operation asks for a scratch register.
  t.rec->scratchBase = reg;
  return reg <= kEvsTemporaries || fail(t);
}

// The symbol tables outlive the definition: what it used is cleared for the
// next one.
void clearUsed(GlContext* gc, EvsShaderObject* shader) {
  EvsContextState& c = gc->evs;
  for (EvsSymbol& s : c.inputs) s.flags &= ~kEvsFlagReferenced;
  for (EvsSymbol& s : c.variants) s.flags &= ~kEvsFlagReferenced;
  for (uint32_t i = 0; i < c.invariantCount; ++i) c.invariants[i].flags &= ~kEvsFlagReferenced;
  for (uint32_t i = 0; i < c.boundParameterCount; ++i) c.boundParameters[i].flags &= ~kEvsFlagReferenced;
  for (EvsSymbol& s : c.outputs) s.flags &= ~kEvsFlagReferenced;
  for (uint32_t i = 0; i < shader->localConstantCount; ++i) shader->localConstants[i].flags &= ~kEvsFlagReferenced;
  for (uint32_t i = 0; i < shader->localCount; ++i) shader->locals[i].flags &= ~kEvsFlagReferenced;
}

HwContext* hwContextOf(GlContext* gc) { return gc->hw.device.hwContext; }

// Replaces the hardware shader with one built from the recorded tokens. The old one is destroyed
// first, so after a failure there is none. builtGeneration moves only on success, which makes
// evsHwBuildShader try again.
bool createShader(GlContext* gc, EvsHwShaderRecord* rec) {
  HwContext* hw = hwContextOf(gc);
  if (rec->shader) hwpDestroyShader(rec->shader, hw);
  rec->shader = nullptr;
  const uint32_t count = rec->definitionCount + rec->instructionCount;
  if (hw && rec->instructionCount && hwpCreateVertexShader(hw, rec->definitionCursor, count, &rec->shader)) {
    rec->builtGeneration = rec->recordedGeneration;
    return true;
  }
  return false;
}

// Drops the recorded tokens but leaves the built shader and the generation counters alone.
void resetRecord(EvsHwShaderRecord* rec) {
  std::memset(rec->builder.buffer, 0, rec->builder.bufferBytes);
  rec->definitionCursor = rec->definitionBase;
  rec->instructionCursor = rec->definitionBase;
  rec->definitionCount = 0;
  rec->instructionCount = 0;
  rec->failed = 0;
}

// The record is attached to the object only once it is complete; a failed allocation leaves
// hwRecord as it was.
EvsHwShaderRecord* createRecord(GlContext* gc, EvsShaderObject* shader) {
  auto* rec = static_cast<EvsHwShaderRecord*>(
      hwCreateShaderRecord(gc, sizeof(EvsHwShaderRecord), kEvsBufferWords, 2, 2, 0, shader->name));
  if (!rec) return nullptr;
  rec->definitionBase = rec->builder.buffer + kEvsDefinitionWords;
  rec->ownerValue = shader->name;
  std::memset(rec->stateProgram.slotMap, 0xFF, sizeof rec->stateProgram.slotMap);  // no state read until an end
  resetRecord(rec);
  shader->hwRecord = rec;
  return rec;
}

}  // namespace

void evsHwResetVertexShader(GlContext*, EvsShaderObject* shader) {
  if (EvsHwShaderRecord* rec = recordOf(shader)) resetRecord(rec);
}

// Translates the operations recorded in the context and builds the hardware shader. Everything
// kept per definition is reset first, because the object may have been defined before. The outcome
// is reported through the status bits.
void evsHwEndVertexShader(GlContext* gc, EvsShaderObject* shader) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec) {
    shader->status |= kEvsStatusInvalid;
    return;
  }
  resetRecord(rec);
  std::memset(rec->inputRegister, 0xFF, sizeof rec->inputRegister);
  std::memset(rec->variantRegister, 0xFF, sizeof rec->variantRegister);
  std::memset(rec->invariantRegister, 0xFF, sizeof rec->invariantRegister);
  std::memset(rec->localConstantRegister, 0xFF, sizeof rec->localConstantRegister);
  std::memset(rec->localRegister, 0xFF, sizeof rec->localRegister);
  std::memset(rec->registerToSlot, 0xFF, sizeof rec->registerToSlot);
  std::memset(rec->constantOfSlot, 0xFF, sizeof rec->constantOfSlot);
  std::memset(rec->usedInvariants, 0, sizeof rec->usedInvariants);
  std::memset(rec->usedLocalConstants, 0, sizeof rec->usedLocalConstants);
  std::memset(rec->boundRegister, 0xFF, sizeof rec->boundRegister);
  hwpArbClearUsage(&rec->stateProgram);
  std::memset(rec->stateProgram.slotMap, 0xFF, sizeof rec->stateProgram.slotMap);
  rec->stateProgram.target = kArbTargetVertex;
  rec->hasStateBindings = 0;
  rec->fogBindings = 0;
  rec->usedInputMask = 0;
  rec->nextConstant = 0;
  rec->hiddenConstant = kEvsNoRegister;
  Translator t = {gc, shader, rec, rec->definitionBase + kEvsInstructionWords - 1, nullptr, 0};
  // All registers must be known before the first operation is emitted: operands look them up, and
  // scratch registers start behind the locals.
  bool ok = evsHwAssignInputs(t) && evsHwAssignConstants(t) && evsHwAssignTemps(t);
  // The vertex batch collects the attributes the definition reads.
  shader->usedInputMask = rec->usedInputMask;
  // The code is checked before it indexes the table, and the failed flag is tested as well as the
  // emitter's result.
  for (const EvsInstruction* in = gc->evs.instructions; ok && in < gc->evs.cursor; ++in)
    ok = in->code < 29 && kEmitters[in->code].emit(t, *in, kEmitters[in->code].opcode) && !rec->failed;
  // Runs after a failure too; leftover marks would make the next definition assign registers to
  // symbols it doesn't read.
  clearUsed(gc, shader);
  *--rec->definitionCursor = rec->builder.versionToken;
  // The version token has to be the program's first word, so it is written after emission, which
  // may still add constant definitions in front.
  ++rec->definitionCount;
  *rec->instructionCursor++ = kEndToken;
  rec->instructionCount = static_cast<uint32_t>(rec->instructionCursor - rec->definitionBase);
  // Counted for failed definitions too, so a shader built from an earlier one no longer passes as
  // current.
  ++rec->recordedGeneration;
  if (ok && !rec->failed && createShader(gc, rec)) {
    shader->status |= kEvsStatusBuilt;
    return;
  }
  shader->status |= kEvsStatusInvalid;
}

// Returns 1 when a shader was built or the local constants changed, and 0 when nothing is new or
// the build failed.
int32_t evsHwBuildShader(GlContext* gc, EvsShaderObject* shader, int32_t) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec) rec = createRecord(gc, shader);
  if (!rec) return 0;
  // A new record is zeroed, so both pairs of generations match and the call returns 0 without
  // building anything.
  if (rec->builtGeneration == rec->recordedGeneration) {
    if (rec->seenLocalConstantGeneration == rec->localConstantGeneration) return 0;
    rec->seenLocalConstantGeneration = rec->localConstantGeneration;
    return 1;  // the local constants changed since the last bind
  }
  if (createShader(gc, rec)) {
    shader->status |= kEvsStatusBuilt;
    return 1;
  }
  shader->status |= kEvsStatusInvalid;
  return 0;
}

void evsHwSetLocalConstant(GlContext*, EvsShaderObject* shader) {
  // Just counts the change; evsHwBuildShader compares the count with the one it last saw and
  // reports the difference once.
  if (EvsHwShaderRecord* rec = recordOf(shader)) ++rec->localConstantGeneration;
}

}  // namespace zticd
