// The assembler's token output: version, literal definitions, declarations
// of inputs, texture coordinates and samplers, the instructions after their
// last rewrites, and the end token.
#include "shaderfe/pasm_tokens.h"

#include <cstring>

#include "shaderfe/pasm_checks.h"
#include "shaderfe/pasm_symbols.h"

namespace zticd {

namespace {

constexpr uint32_t kOpMov = 1;
constexpr uint32_t kOpAdd = 2;
constexpr uint32_t kOpSub = 3;
constexpr uint32_t kOpScs = 37;
constexpr uint32_t kOpTex = 66;
constexpr uint32_t kOpDef = 81;
constexpr uint32_t kOpCmp = 88;
constexpr uint32_t kOpSwz = 104;
constexpr uint32_t kOpEnd = 0xFFFF;
// The 2 in bits 24-27 is the count of tokens that follow, so each use is paired with two more
// puts.
constexpr uint32_t kDcl = 0x0200001F;
constexpr uint32_t kDclTexcoord = 0x80000000;

// Appends tokens to the context's token pool. A failed allocation latches the flag, so callers put
// tokens without checking and pasmEmitTokens tests it before handing out a result.
struct Writer {
  PasmContext* context;
  bool failed;

  void put(uint32_t token) {
    // The slots have to be consecutive, because pasmEmitTokens returns the stream as one array
    // starting at the pool's base.
    auto* slot = static_cast<uint32_t*>(pasmAllocNode(kPasmNodeToken, context));
    if (!slot) {
      failed = true;
      return;
    }
    *slot = token;
    ++context->instructions->tokenCount;
  }
};

// Bit 31, the number in bits 0-10, type bits 0-2 in 28-30 and 3-4 in 11-12.
uint32_t registerToken(uint32_t type, uint32_t reg) {
  // Type 10 with register 3 gives 0xA0000803: 10 & 7 = 2 goes to bits 28-30 and 10 >> 3 = 1 to bit
  // 11.
  return 0x80000000u | (reg & 0x7FF) | (type & 7) << 28 | ((type >> 3) & 3) << 11;
}

// Null for a source without a symbol. isTexcoord and copyDistinct accept that; writeInstruction
// dereferences the result and relies on a symbol being there.
PasmSymbol* symbolOf(const PasmSource* source) { return source->symbol ? pasmResolveAlias(source->symbol) : nullptr; }

uint32_t sourceRegister(const PasmSource* source, const PasmSymbol* s) {
  if (s->type != kPasmSymParameter) return s->reg;
  // Under relative addressing the element list is not consulted. A negative offset works through
  // unsigned wrap-around: 10 + 0xFFFFFFFE = 8.
  if (source->relative) return s->reg + static_cast<uint32_t>(source->relative->offset);
  const PasmParamElement* e = s->elements;
  // Index 2 takes two steps to the third element; a list that ends sooner falls back to the
  // symbol's own register.
  for (uint32_t n = 0; e && n < source->index; ++n) e = e->next;
  return e ? e->reg : s->reg;
}

bool isTexcoord(const PasmSymbol* s) { return s && s->type == kPasmSymAttribute && s->regType == kPasmRegTexcoord; }

// The fragment texture list's declarations: coordinates and shadow
// coordinates share one set of marks, the samplers another.
void declareFragment(Writer* w) {
  PasmContext* context = w->context;
  const PasmOutput* output = context->output;
  // inputLast points at the last entry, not past it, hence the <= below; null means there are no
  // inputs.
  if (output->inputLast)
    for (const uint32_t* d = output->inputBase; d <= output->inputLast; ++d)
      if ((*d & 0xF) == 0) {
        w->put(kDcl);
        w->put(kDclTexcoord);
        w->put(0x90031000u);
      }
  // One bit per register already declared, for eight coordinates and sixteen samplers, so a
  // register shared by several instructions is declared once.
  uint32_t coordinates = 0, samplers = 0;
  const PasmInstructionList* list = context->instructions;
  auto* const* refs = static_cast<PasmInstruction* const*>(list->textureBase);
  for (uint32_t n = 0; n < list->textureCount; ++n) {
    const PasmInstruction* i = refs[n];
    if (i->opcode == kOpTex) {
      const PasmSymbol* coord = symbolOf(i->sources[0]);
      if (isTexcoord(coord) && !(coordinates & 1u << (coord->reg & 7))) {
        coordinates |= 1u << (coord->reg & 7);
        w->put(kDcl);
        w->put(kDclTexcoord);
        // The instruction supplies the component mask: a coordMask of 3 declares x and y.
        w->put(0xB0000000u | coord->reg | i->coordMask << 16);
      }
      const uint32_t unit = i->textureUnit & 0xF;
      if (!(samplers & 1u << unit)) {
        samplers |= 1u << unit;
        w->put(kDcl);
        w->put(i->samplerType);
        w->put(registerToken(kPasmRegSampler, unit) | i->coordMask << 16);
      }
      continue;
    }
    // Other listed instructions may read a coordinate in any source; these are declared with all
    // four components.
    for (uint32_t k = 0; k < i->sourceCount; ++k) {
      const PasmSymbol* s = symbolOf(i->sources[k]);
      if (!isTexcoord(s) || (coordinates & 1u << (s->reg & 7))) continue;
      coordinates |= 1u << (s->reg & 7);
      w->put(kDcl);
      w->put(kDclTexcoord);
      w->put(0xB00F0000u | s->reg);
    }
  }
}

// A fragment instruction reading several constant registers (or several
// texture coordinates) reads all but the highest through copies.
bool copyDistinct(PasmContext* context, PasmInstruction* i, bool constants) {
  // Each pass moves one register out of the instruction's reads, so the loop ends when fewer than
  // two are left. Reading constants 3, 5 and 7 copies 3, then 5, and leaves 7 in place.
  for (;;) {
    // Room for four distinct registers, so an instruction may not have more than four sources.
    uint32_t highest = 0, distinct = 0, seen[4];
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSymbol* s = symbolOf(i->sources[n]);
      const bool wanted = constants ? s && s->type == kPasmSymParameter : isTexcoord(s);
      if (!wanted) continue;
      const uint32_t reg = sourceRegister(i->sources[n], s);
      bool repeat = false;
      for (uint32_t k = 0; k < distinct; ++k) repeat = repeat || seen[k] == reg;
      if (!repeat) seen[distinct++] = reg;
      if (reg > highest) highest = reg;
    }
    if (distinct < 2) return true;
    // The lowest register read goes through a temporary first.
    uint32_t lowest = highest;
    for (uint32_t k = 0; k < distinct; ++k)
      if (seen[k] < lowest) lowest = seen[k];
    const uint32_t reg = pasmFreeTemporary(i);
    // A register number of 32 or more means no temporary is free, which makes the whole emission
    // fail.
    PasmSymbol* temp = reg < 32 ? pasmInternalTemporary(context, false, reg) : nullptr;
    if (!temp) return false;
    PasmSource* first = nullptr;
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSymbol* s = symbolOf(i->sources[n]);
      const bool wanted = constants ? s && s->type == kPasmSymParameter : isTexcoord(s);
      if (!wanted || sourceRegister(i->sources[n], s) != lowest) continue;
      if (!first) {
        first = i->sources[n];
        // The reader's swizzle and negation are saved across pasmCopySource and put back on the
        // read of the temporary. That lets two reads of one register with different swizzles share
        // a single copy.
        uint8_t swizzle[4];
        std::memcpy(swizzle, first->swizzle, 4);
        const uint32_t negate = first->negate;
        // The move has to land directly before the instruction, since i->previous is taken for it
        // next.
        if (!pasmCopySource(context, i, first, temp)) return false;
        // The copy moves the register whole; the reader keeps its swizzle.
        PasmSource* moved = i->previous->sources[0];
        for (uint8_t c = 0; c < 4; ++c) moved->swizzle[c] = c;
        moved->negate = 0;
        std::memcpy(first->swizzle, swizzle, 4);
        first->negate = negate;
      } else {
        // Later reads of the same register share the first one's copy and need no further move;
        // their own swizzle and negation still apply.
        i->sources[n]->symbol = temp;
        i->sources[n]->index = 0;
      }
    }
  }
}

// A texture instruction writing anything but a temporary writes a free
// temporary and a move copies it to its register.
bool redirectTextureWrite(PasmContext* context, PasmInstruction* i) {
  const PasmSymbol* target = pasmResolveAlias(i->written->symbol);
  if (target->type == kPasmSymTemporary) return true;
  const uint32_t reg = pasmFreeTemporary(i);
  PasmSymbol* temp = reg < 32 ? pasmInternalTemporary(context, true, reg) : nullptr;
  // The move goes in front of the following instruction, which places it right after this one, so
  // a successor must exist.
  if (!temp || !i->next) return false;
  PasmInstruction* move = pasmInsertBefore(context, i->next, i->programKind);
  PasmWritten* written = move ? pasmNewWrittenOperand(nullptr, context) : nullptr;
  PasmSource* source = written ? pasmNewSourceOperand(nullptr, 0, context) : nullptr;
  // Each allocation is attempted only if the one before it succeeded, so this one test covers all
  // three.
  if (!source) return false;
  move->opcode = kOpMov;
  *written = *i->written;
  move->written = written;
  source->symbol = temp;
  pasmAddSource(move, source);
  // The flags go with the final write: bit 0, emitted as the saturate modifier, must act on the
  // move and not on the texture instruction.
  move->flags = i->flags;
  i->flags = 0;
  i->written->symbol = temp;
  return true;
}

bool rewrite(PasmContext* context) {
  const bool fragment = context->programKind == kPasmFragmentKind;
  // Copies inserted before the current instruction are not visited again, while a move inserted
  // after a texture instruction is the next one visited.
  for (PasmInstruction* i = context->instructions->head; i && i->opcode != kOpEnd; i = i->next) {
    if (!fragment) {
      if (i->opcode == kOpSub && i->sourceCount == 2) {
        i->opcode = kOpAdd;
        // a - b becomes a + (-b). Toggling the bit also handles a source that is already negated:
        // a - (-b) becomes a + b.
        i->sources[1]->negate ^= 1;
      }
      continue;
    }
    // SCS is exempt because the shader model 2 sincos instruction takes two different constant
    // registers as operands.
    if (i->opcode != kOpScs && !copyDistinct(context, i, true)) return false;
    if (!copyDistinct(context, i, false)) return false;
    if (i->opcode == kOpTex && i->written && !redirectTextureWrite(context, i)) return false;
  }
  return true;
}

void writeInstruction(Writer* w, const PasmInstruction* i) {
  const bool vertex = i->programKind == kPasmVertexKind;
  PasmSource* sources[4];
  const uint32_t count = i->sourceCount;
  for (uint32_t n = 0; n < count; ++n) sources[n] = i->sources[n];
  // The assembly language's CMP picks its second operand when the first is below zero, the
  // Direct3D one when it is at least zero, so the two choices trade places.
  if (i->opcode == kOpCmp && count == 3) {
    sources[1] = i->sources[2];
    sources[2] = i->sources[1];
  }
  // The length must equal the number of tokens put below. A vertex MOV with one relative source
  // has 3: destination, source and address register.
  uint32_t following = (i->written ? 1 : 0) + count + (i->opcode == kOpSwz ? 1 : 0);
  for (uint32_t n = 0; n < count; ++n)
    if (vertex && sources[n]->relative) ++following;
  w->put(i->opcode | (i->control & 0xFF) << 16 | (following & 0xF) << 24);
  bool depth = false;
  if (i->written) {
    const PasmSymbol* s = pasmResolveAlias(i->written->symbol);
    depth = s->regType == kPasmRegDepthOut && s->type == kPasmSymOutput;
    // The fog coordinate is one value, in x: the fragment stage reads it
    // as (f, 0, 0, 1), so a write of more components writes x alone.
    uint32_t mask = i->written->mask & 0xF;
    if (s->regType == kPasmRegFogOut && s->type == kPasmSymOutput && (mask & 1)) mask = 1;
    w->put(registerToken(s->regType, s->reg) | mask << 16 | (i->flags & 1) << 20);
  }
  for (uint32_t n = 0; n < count; ++n) {
    const PasmSource* source = sources[n];
    const PasmSymbol* s = symbolOf(source);
    uint8_t sw[4];
    if (i->opcode == kOpSwz) {
      // SWZ carries its real selectors in a token of its own at the end, so the source token gets
      // the identity swizzle.
      for (uint8_t c = 0; c < 4; ++c) sw[c] = c;
    } else {
      std::memcpy(sw, source->swizzle, 4);
    }
    // Depth is taken from the z component of the source, so z's selector is replicated to all
    // four.
    if (depth) sw[0] = sw[1] = sw[3] = sw[2];
    // Two bits per component, x lowest: the identity 0, 1, 2, 3 packs to 0xE4.
    const uint32_t swizzle = (sw[0] & 3) | (sw[1] & 3) << 2 | (sw[2] & 3) << 4 | (sw[3] & 3) << 6;
    uint32_t token = registerToken(s->regType, sourceRegister(source, s)) | swizzle << 16 | (source->negate & 1) << 24;
    const bool relative = vertex && source->relative;
    // Bit 13 announces the address-register token that is put right after this one.
    if (relative) token |= 1u << 13;
    w->put(token);
    if (relative) {
      const PasmSymbol* address = pasmResolveAlias(source->relative->address);
      // The single address component is replicated over the swizzle: component 1 gives 0x55.
      const uint32_t c = source->addressComponent & 3;
      w->put(0xB0000000u | address->reg | (c | c << 2 | c << 4 | c << 6) << 16);
    }
  }
  if (i->opcode == kOpSwz && count) {
    const uint8_t* sel = sources[0]->swizzle;
    // One byte per component with x lowest; the mask keeps bits 0-2 and bit 4 of each selector.
    w->put(static_cast<uint32_t>(sel[0] & 0x17) | (sel[1] & 0x17u) << 8 | (sel[2] & 0x17u) << 16 |
           (sel[3] & 0x17u) << 24);
  }
}

}  // namespace

uint32_t pasmEmitTokens(PasmContext* context, uint32_t** tokens, uint32_t* bytes) {
  Writer w{context, false};
  const PasmOutput* output = context->output;
  PasmInstructionList* list = context->instructions;
  list->tokenCount = 0;
  const bool fragment = context->programKind == kPasmFragmentKind;
  w.put(fragment ? 0xFFFF0200u : 0xFFFE0200u);
  for (uint32_t n = 0; n < output->literalCount; ++n) {
    const PasmParamElement* e = output->literalBase[n];
    // Five tokens follow: the register and its four values.
    w.put(kOpDef | 5u << 24);
    w.put(0xA00F0000u | e->reg);
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t bits;
      // The float's bit pattern is stored unconverted, so 1.0 becomes 0x3F800000.
      std::memcpy(&bits, &e->values[c], 4);
      w.put(bits);
    }
  }
  if (fragment) {
    declareFragment(&w);
  } else if (output->inputLast) {
    // Vertex inputs get register numbers by their position in the list, counted from 0.
    uint32_t reg = 0;
    for (const uint32_t* d = output->inputBase; d <= output->inputLast; ++d) {
      w.put(kDcl);
      w.put(*d);
      w.put(0x900F0000u | reg++);
    }
  }
  // The rewrites must come after the declarations. They replace coordinate reads with temporaries
  // and put the real reads into new moves, which declareFragment would not find through the
  // texture list.
  if (!rewrite(context)) w.failed = true;
  for (const PasmInstruction* i = list->head; i && !w.failed; i = i->next)
    if (i->opcode != kOpEnd) writeInstruction(&w, i);
  w.put(0x0000FFFFu);
  // Running out of temporaries and running out of token memory end in the same error, and the
  // caller's outputs stay untouched.
  if (w.failed) {
    pasmSetError(context, kPasmErrFixedPool, 0, 0);
    return 1;
  }
  list->tokenBase = reinterpret_cast<uint32_t*>(context->pools->heads[kPasmNodeToken]->base);
  *tokens = list->tokenBase;
  *bytes = list->tokenCount * 4;
  return 0;
}

}  // namespace zticd
