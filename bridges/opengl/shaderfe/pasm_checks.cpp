// The assembler's checks: hardware registers for every symbol, the constant
// bindings and literals merged and numbered, the limits, and the rewrites
// the token output needs (kills, texture coordinates, source conflicts).
#include "shaderfe/pasm_checks.h"

#include <cstring>

#include "shaderfe/pasm_symbols.h"

namespace zticd {

namespace {

// These limits are compared with the totals once registers have been handed out, so the counters
// may pass them for a while.
constexpr uint32_t kMaxConstRegisters = 320;
constexpr uint32_t kMaxTemporaries = 32;
constexpr uint32_t kMaxAddressRegisters = 1;
constexpr uint32_t kOpMov = 1;
constexpr uint32_t kOpMad = 4;
constexpr uint32_t kOpKil = 65;
constexpr uint32_t kOpTex = 66;
// The passes that rewrite instructions stop at this opcode.
constexpr uint32_t kOpEnd = 0xFFFF;

// The usage goes in the low half and the index in the high half: word(5, 3) is 0x00030005.
uint32_t word(uint32_t usage, uint32_t index) { return usage | index << 16; }

// Resolving aliases first lets callers compare symbols by pointer. A source without a symbol gives
// null, which callers have to test.
PasmSymbol* symbolOf(const PasmSource* source) { return source->symbol ? pasmResolveAlias(source->symbol) : nullptr; }

// Walks the list from its head and gives null when the index lies past the end.
PasmParamElement* element(PasmSymbol* symbol, uint32_t index) {
  PasmParamElement* e = symbol->elements;
  for (uint32_t i = 0; e && i < index; ++i) e = e->next;
  return e;
}

const PasmBindingItem* item(const PasmParamElement* e, uint32_t n) {
  const PasmBindingItem* it = e ? e->items : nullptr;
  for (uint32_t i = 0; it && i < n; ++i) it = it->next;
  return it;
}

// The register and count are left out of the comparison: a match is looked for precisely to find
// out which register to share.
bool sameBinding(const ArbParamBinding& b, uint32_t code, const uint32_t a[4]) {
  return b.code == code && b.value2 == a[0] && b.value3 == a[1] && b.value4 == a[2] && b.value5 == a[3];
}

// bindingLast points at the last record itself, not past it, and stays null while there is none.
// Readers step from base to last by record size, so the records must lie next to each other.
ArbParamBinding* newBinding(PasmContext* context) {
  auto* record = static_cast<ArbParamBinding*>(pasmAllocNode(kPasmNodeParamBinding, context));
  if (!record) return nullptr;
  PasmOutput* output = context->output;
  if (!output->bindingLast) output->bindingBase = reinterpret_cast<uint8_t*>(record);
  output->bindingLast = reinterpret_cast<uint8_t*>(record);
  return record;
}

// The output keeps a pointer to the element rather than a copy of its values, so the element must
// outlive the list. Unlike bindings and inputs, literals are tracked by a count.
bool newLiteral(PasmContext* context, PasmParamElement* e) {
  auto* ref = static_cast<PasmParamElement**>(pasmAllocNode(kPasmNodeLiteralRef, context));
  if (!ref) return false;
  PasmOutput* output = context->output;
  if (!output->literalCount) output->literalBase = ref;
  *ref = e;
  ++output->literalCount;
  return true;
}

// Follows the same base and last scheme as newBinding. The order of calls is the order of the
// declarations.
bool newInput(PasmContext* context, uint32_t declaration) {
  auto* slot = static_cast<uint32_t*>(pasmAllocNode(kPasmNodeInputDecl, context));
  if (!slot) return false;
  PasmOutput* output = context->output;
  if (!output->inputLast) output->inputBase = slot;
  output->inputLast = slot;
  *slot = declaration;
  return true;
}

// Node kinds of single-block pools name message 16 themselves when full.
uint32_t fail(PasmContext* context, int32_t index) {
  pasmSetError(context, index, 0, 0);
  return 1;
}

// The written symbol is resolved through its aliases, so a write through an alias of an output
// counts too.
bool isOutputWrite(const PasmInstruction* i) {
  const PasmSymbol* s = i->written && i->written->symbol ? pasmResolveAlias(i->written->symbol) : nullptr;
  return s && s->type == kPasmSymOutput;
}

// --- fragment programs --------------------------------------------------

// Fragment attribute kinds after item 1 (fragment): 1 colour, 2 texcoord,
// 3 fog coordinate, 4 position.
void assignFragmentAttribute(PasmSymbol* symbol) {
  // A symbol without a second item keeps the register fields it had.
  const PasmBindingItem* what = item(symbol->elements, 1);
  if (!what) return;
  // The index sits in bits 8 to 15 of the argument: 0x0301 gives 3.
  const uint32_t n = (what->argument >> 8) & 0xFF;
  switch (what->kind) {
    case 1: {
      // An item of kind 2 after the colour selects the secondary one; anything else, or no item at
      // all, means the primary.
      const PasmBindingItem* which = what->next;
      const uint32_t secondary = which && which->kind == 2 ? 1 : 0;
      symbol->regType = kPasmRegInput;
      symbol->reg = secondary;
      symbol->inputSlot = 1 + secondary;
      break;
    }
    case 2:
      symbol->regType = kPasmRegTexcoord;
      symbol->reg = n;
      // inputSlot indexes kFragmentUsage. Texture coordinate 3 gets slot 7, whose entry is word(5,
      // 3).
      symbol->inputSlot = 4 + n;
      break;
    case 3:
      symbol->regType = kPasmRegFogIn;
      symbol->reg = 0;
      symbol->inputSlot = 3;
      break;
    default:
      symbol->regType = kPasmRegMisc;
      symbol->reg = 0;
      symbol->inputSlot = 0;
      break;
  }
}

// The order has to match the slots given out by assignFragmentAttribute: 0 for the default case, 1
// and 2 for colours, 3 for fog, and 4 to 11 for texture coordinates.
const uint32_t kFragmentUsage[12] = {word(0, 0),  word(10, 0), word(10, 1), word(11, 0), word(5, 0), word(5, 1),
                                     word(5, 2),  word(5, 3),  word(5, 4),  word(5, 5),  word(5, 6), word(5, 7)};

// Gives each used element a register, sharing one among equal bindings or equal literals. Elements
// of one array can therefore end up in registers that are not consecutive.
bool assignFragmentParameter(PasmContext* context, PasmSymbol* symbol) {
  PasmOutput* output = context->output;
  uint32_t index = 0;
  bool first = true;
  for (PasmParamElement* e = symbol->elements; e; e = e->next, ++index) {
    // An element nobody uses takes no register. The loop still advances index, so the use counts
    // stay lined up with the elements.
    if (!symbol->uses || !symbol->uses[index].count) continue;
    if (e->isBinding) {
      uint32_t code = 0, arguments[4] = {};
      pasmPackBinding(e, &code, arguments);
      bool found = false;
      // The loop includes the last record, so it must not start while no record exists.
      if (output->bindingLast)
        for (auto* b = reinterpret_cast<ArbParamBinding*>(output->bindingBase);
             b <= reinterpret_cast<ArbParamBinding*>(output->bindingLast); ++b)
          if (sameBinding(*b, code, arguments)) {
            e->reg = b->reg;
            found = true;
            break;
          }
      if (!found) {
        ArbParamBinding* b = newBinding(context);
        if (!b) return false;
        *b = ArbParamBinding{static_cast<uint16_t>(output->constRegisters), 1, code, arguments[0], arguments[1],
                             arguments[2], arguments[3]};
        // The counter is both the next free register and the total so far, and it moves on only
        // when a new record was made.
        e->reg = output->constRegisters++;
      }
    } else {
      bool found = false;
      for (uint32_t n = 0; n < output->literalCount; ++n) {
        const PasmParamElement* other = output->literalBase[n];
        // The comparison is by bits, so 0.0 and -0.0 stay apart. The built-in literals are
        // searched as well: a program's own (0, -1, 1, 0.5) shares c0.
        if (std::memcmp(other->values, e->values, 16) == 0) {
          e->reg = other->reg;
          found = true;
          break;
        }
      }
      if (!found) {
        e->reg = output->constRegisters++;
        if (!newLiteral(context, e)) return false;
      }
    }
    e->regCount = 1;
    // The symbol as a whole takes the register of its first used element, which need not be
    // element 0.
    if (first) symbol->reg = e->reg;
    first = false;
  }
  symbol->regType = kPasmRegConst;
  return true;
}

// Takes bit patterns, so the stored values are exact. It does not look for an equal literal and
// thus always uses up a register.
bool fragmentLiteral(PasmContext* context, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  auto* e = static_cast<PasmParamElement*>(pasmAllocNode(kPasmNodeParamElement, context));
  if (!e) return false;
  const uint32_t bits[4] = {x, y, z, w};
  std::memcpy(e->values, bits, 16);
  e->reg = context->output->constRegisters++;
  e->regCount = 1;
  return newLiteral(context, e);
}

// The built-in literals are made before any symbol is visited, which gives them c0 and c1 and
// makes the program's own constants start at c2.
uint32_t assignFragment(PasmContext* context) {
  PasmOutput* output = context->output;
  // c0 = (0, -1, 1, 0.5), c1 = (pi, 0.5, 2pi, 1/(2pi)).
  if (!fragmentLiteral(context, 0x00000000u, 0xBF800000u, 0x3F800000u, 0x3F000000u) ||
      !fragmentLiteral(context, 0x40490FDBu, 0x3F000000u, 0x40C90FDBu, 0x3E22F983u))
    return fail(context, kPasmErrFixedPool);
  for (PasmSymbol* s = context->symbols->first; s; s = s->next) {
    switch (s->type) {
      case kPasmSymAttribute:
        assignFragmentAttribute(s);
        // Only texture coordinates the program uses set a bit: coordinates 0 and 2 give 0x5.
        if (s->regType == kPasmRegTexcoord && s->uses) output->texcoordMask |= 1u << s->reg;
        break;
      case kPasmSymParameter:
        if (!assignFragmentParameter(context, s)) return fail(context, kPasmErrFixedPool);
        break;
      case kPasmSymTemporary:
        // A temporary that is declared but not used gets no register and does not count against
        // the limit.
        if (s->uses) {
          s->regType = kPasmRegTemp;
          s->reg = output->temporaries++;
        }
        break;
      case kPasmSymOutput: {
        // An item of kind 13 selects the depth output. Otherwise the colour index comes from bits
        // 8 to 15 of the argument, or is 0 without a second item.
        const PasmBindingItem* what = item(s->elements, 1);
        if (what && what->kind == 13) {
          s->regType = kPasmRegDepthOut;
          s->reg = 0;
        } else {
          s->regType = kPasmRegColorOut;
          s->reg = what ? (what->argument >> 8) & 0xFF : 0;
        }
        break;
      }
      case kPasmSymSampler:
        s->regType = kPasmRegSampler;
        break;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

// The lowest temporary register free at an instruction: one written in full
// before anything reads it further on is taken first, then the lowest not
// read from here on.
uint32_t pasmFreeTemporary(const PasmInstruction* at) {
  // The first appearance of a register settles its state, and touched keeps later ones from
  // changing it. live holds those read first, dead those first overwritten in full.
  uint32_t live = 0, dead = 0, touched = 0;
  auto read = [&](const PasmInstruction* i) {
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSymbol* s = symbolOf(i->sources[n]);
      if (s && s->type == kPasmSymTemporary && s->reg < 32 && !(touched & 1u << s->reg)) {
        live |= 1u << s->reg;
        touched |= 1u << s->reg;
      }
    }
  };
  // The instruction's own sources and destination are marked live before the scan, so the result
  // never coincides with a register it uses itself.
  read(at);
  if (at->written && at->written->symbol) {
    const PasmSymbol* s = pasmResolveAlias(at->written->symbol);
    if (s->type == kPasmSymTemporary && s->reg < 32) {
      live |= 1u << s->reg;
      touched |= 1u << s->reg;
    }
  }
  for (const PasmInstruction* i = at->next; i && i->opcode != kOpEnd; i = i->next) {
    // Sources are looked at before the destination, so an instruction that reads and overwrites
    // the same register counts as a read.
    read(i);
    if (i->written && i->written->symbol) {
      const PasmSymbol* s = pasmResolveAlias(i->written->symbol);
      if (s->type == kPasmSymTemporary && s->reg < 32 && !(touched & 1u << s->reg)) {
        touched |= 1u << s->reg;
        // Only a write of all four components makes the old content worthless. A narrower one
        // leaves the others in place and does not set the dead bit.
        if (i->written->mask == 0xF) dead |= 1u << s->reg;
      }
    }
    if (isOutputWrite(i)) break;
  }
  for (uint32_t r = 0; r < 32; ++r)
    if (dead & 1u << r) return r;
  for (uint32_t r = 0; r < 32; ++r)
    if (!(live & 1u << r)) return r;
  // 32 means that no register is free; callers test for it before asking for a temporary.
  return 32;
}

// An internal temporary: a name no identifier can spell, one prefix for
// copies of sources and one for copies of written registers.
PasmSymbol* pasmInternalTemporary(PasmContext* context, bool written, uint32_t reg) {
  // One character encodes the register, so the name stays short up to register 31: 3 gives "%c3"
  // and 10 gives "%c:".
  char name[8] = {written ? '#' : '%', 'c', static_cast<char>('0' + reg), 0};
  // A second request for the same register and prefix finds the symbol made by the first one.
  PasmSymbol* symbol = pasmFindOrDeclareSymbol(context, name);
  if (!symbol) return nullptr;
  symbol->type = kPasmSymTemporary;
  symbol->regType = kPasmRegTemp;
  symbol->reg = reg;
  return symbol;
}

// Inserts MOV t, source before the instruction and makes the source read t.
bool pasmCopySource(PasmContext* context, PasmInstruction* at, PasmSource* source, PasmSymbol* temp) {
  // The swizzle and sign of the source are not touched, so the instruction still applies them, now
  // to the temporary. Register, index and relative address move to the new instruction.
  PasmInstruction* move = pasmInsertBefore(context, at, at->programKind);
  if (!move) return false;
  move->opcode = kOpMov;
  move->written = pasmNewWrittenOperand(nullptr, context);
  PasmSource* copy = pasmNewSourceOperand(nullptr, 0, context);
  if (!move->written || !copy) return false;
  move->written->symbol = temp;
  // All four components are copied, because the source's swizzle may pick any of them.
  move->written->mask = 0xF;
  copy->symbol = source->symbol;
  copy->index = source->index;
  copy->relative = source->relative;
  copy->addressComponent = source->addressComponent;
  pasmAddSource(move, copy);
  // The old operand may be redirected only after its fields were copied. Index and relative
  // address are cleared because the temporary is a single plain register.
  source->symbol = temp;
  source->index = 0;
  source->relative = nullptr;
  return true;
}

namespace {

// What a lookup needs to know about its target: the coordinate components it reads and the word
// stored as the instruction's sampler type.
struct TargetInfo {
  uint32_t mask;
  uint32_t samplerType;
};
// By target code 1-8 (1D, 2D, 3D, CUBE, RECT, SHADOW1D, SHADOW2D, SHADOWRECT).
const TargetInfo kTargets[9] = {{0x3, 0x90000000u}, {0x3, 0x88000000u}, {0x3, 0x90000000u},
                                {0x7, 0xA0000000u}, {0x7, 0x98000000u}, {0x3, 0xA8000000u},
                                {0x3, 0xB0000000u}, {0x3, 0xB8000000u}, {0x3, 0xC0000000u}};

// Called at most once for an instruction, either for a texture lookup or for another instruction
// that reads a texture coordinate register.
bool recordTexture(PasmContext* context, PasmInstruction* i) {
  PasmInstructionList* list = context->instructions;
  auto* ref = static_cast<PasmInstruction**>(pasmAllocNode(kPasmNodeTextureRef, context));
  if (!ref) return false;
  // The pool copies itself on growth: the base is its head block.
  list->textureBase = context->pools->heads[kPasmNodeTextureRef]->base;
  *ref = i;
  ++list->textureCount;
  return true;
}

uint32_t checkFragment(PasmContext* context) {
  PasmOutput* output = context->output;
  uint32_t declared = 0;  // input slots
  for (PasmInstruction* i = context->instructions->head; i && i->opcode != kOpEnd; i = i->next) {
    if (i->opcode == kOpKil && i->sourceCount) {
      const uint32_t reg = pasmFreeTemporary(i);
      PasmSymbol* temp = reg < 32 ? pasmInternalTemporary(context, false, reg) : nullptr;
      if (!temp) return fail(context, kPasmErrTemporaries);
      PasmSource* source = i->sources[0];
      // The operand is kept by value, because pasmCopySource is about to redirect it to the
      // temporary.
      PasmSource kept = *source;
      if (!pasmCopySource(context, i, source, temp)) return fail(context, kPasmErrFixedPool);
      // The move reads the source with its own swizzle and sign.
      PasmSource* moved = i->previous->sources[0];
      std::memcpy(moved->swizzle, kept.swizzle, 4);
      moved->negate = kept.negate;
      // The kill names the temporary as its written operand and keeps no sources. KIL -a.x thus
      // becomes MOV t, -a.x followed by KIL t.
      i->written = pasmNewWrittenOperand(nullptr, context);
      if (!i->written) return fail(context, kPasmErrFixedPool);
      i->written->symbol = temp;
      i->written->mask = 0xF;
      i->sourceCount = 0;
      i->sources[0] = nullptr;
    } else if (i->opcode == kOpTex && i->sourceCount >= 2) {
      // A target code above 8 would index past the table and is treated as 0.
      const uint32_t target = i->textureTarget <= 8 ? i->textureTarget : 0;
      if (target >= 6) return fail(context, kPasmErrUnsupported);  // shadow lookups are not handled yet
      // A control value of 1 adds the third component: a 2D lookup then has mask 0x7 instead of
      // 0x3.
      i->coordMask = kTargets[target].mask | (i->control == 1 ? 0x7 : 0);
      i->samplerType = kTargets[target].samplerType;
      if (!recordTexture(context, i)) return fail(context, kPasmErrFixedPool);
      PasmSource* coord = i->sources[0];
      const PasmSymbol* s = symbolOf(coord);
      // A lookup takes its coordinate straight from a temporary or a texture coordinate register.
      // Anything else, such as a constant or a colour, is moved to a temporary first.
      if (s && s->type != kPasmSymTemporary && !(s->type == kPasmSymAttribute && s->regType == kPasmRegTexcoord)) {
        const uint32_t reg = pasmFreeTemporary(i);
        PasmSymbol* temp = reg < 32 ? pasmInternalTemporary(context, false, reg) : nullptr;
        if (!temp) return fail(context, kPasmErrTemporaries);
        if (!pasmCopySource(context, i, coord, temp)) return fail(context, kPasmErrFixedPool);
      }
      const uint32_t unit = i->textureUnit & 0xF;
      // The unit is limited to the 16 words set up by pasmCheckProgram. Target 2 on unit 3 gives
      // 0x00030302, and a later lookup on the same unit replaces the word.
      output->unitBase[unit] = target | unit << 8 | unit << 16;
    } else {
      for (uint32_t n = 0; n < i->sourceCount; ++n) {
        const PasmSymbol* s = symbolOf(i->sources[n]);
        if (s && s->type == kPasmSymAttribute && s->regType == kPasmRegTexcoord) {
          if (!recordTexture(context, i)) return fail(context, kPasmErrFixedPool);
          // One record is enough, even if several sources read texture coordinates.
          break;
        }
      }
    }
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSymbol* s = symbolOf(i->sources[n]);
      // The slot test guards both the shift and the usage table, which has 12 entries. The
      // declared bits keep an input read twice from being declared twice.
      if (!s || s->type != kPasmSymAttribute || s->inputSlot >= 12 || (declared & 1u << s->inputSlot)) continue;
      declared |= 1u << s->inputSlot;
      if (!newInput(context, kFragmentUsage[s->inputSlot])) return 1;
    }
  }
  return 0;
}

// --- vertex programs ----------------------------------------------------

struct ConstEntry {
  // The element that receives the register once the table is numbered; the entry only points to
  // it.
  PasmParamElement* element;
  uint32_t code;
  uint32_t arguments[4];
  uint32_t index;  // index of the path's last indexed item
  // A position of 0 or more is pinned and must not change. -1 marks an entry that may be merged
  // and sorted.
  int32_t fixed;
  uint32_t reg;
};

struct ConstTable {
  // The block is owned by the table and is released by pasmCheckProgram once the constants are
  // numbered.
  ConstEntry* entries;
  uint32_t count;
  uint32_t capacity;
};

bool addEntry(ConstTable* table, PasmParamElement* e, int32_t fixed) {
  if (table->count == table->capacity) {
    // Room grows in steps of 32 entries. If the allocation fails, the old block is still in the
    // table and can be released as usual.
    const uint32_t capacity = table->capacity + 32;
    auto* grown = static_cast<ConstEntry*>(pasmAlloc(capacity * sizeof(ConstEntry)));
    if (!grown) return false;
    if (table->count) std::memcpy(grown, table->entries, table->count * sizeof(ConstEntry));
    pasmFree(table->entries);
    table->entries = grown;
    table->capacity = capacity;
  }
  ConstEntry& entry = table->entries[table->count++];
  entry = ConstEntry{};
  entry.element = e;
  entry.fixed = fixed;
  if (e->isBinding) {
    pasmPackBinding(e, &entry.code, entry.arguments);
    // The index that varies along a range: the last indexed item's.
    for (int32_t n = 3; n >= 0; --n)
      if (entry.arguments[n] & 0xFF) {
        // The index is taken out of the argument so that rows of one matrix compare equal apart
        // from it: 0x0501 leaves 0x0001 and index 5.
        entry.index = (entry.arguments[n] >> 8) & 0xFF;
        entry.arguments[n] &= ~0xFF00u;
        break;
      }
  }
  return true;
}

// <0, 0, >0 as a orders before, with or after b; bindings before literals.
int32_t compareEntries(const ConstEntry& a, const ConstEntry& b) {
  const bool la = !a.element->isBinding, lb = !b.element->isBinding;
  if (la != lb) return la ? 1 : -1;
  if (la) {
    // The order is that of the bit patterns, not of the numbers: 1.0 comes before -1.0. It only
    // has to bring equal literals together.
    for (uint32_t n = 0; n < 4; ++n) {
      uint32_t x, y;
      std::memcpy(&x, &a.element->values[n], 4);
      std::memcpy(&y, &b.element->values[n], 4);
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }
  if (a.code != b.code) return a.code < b.code ? -1 : 1;
  for (uint32_t n = 0; n < 4; ++n)
    if (a.arguments[n] != b.arguments[n]) return a.arguments[n] < b.arguments[n] ? -1 : 1;
  // The index is compared last, so entries that differ in nothing else become neighbours in rising
  // order, which is what the search for runs relies on.
  if (a.index != b.index) return a.index < b.index ? -1 : 1;
  return 0;
}

// True when b is the row directly after a in the same binding, so the order of the arguments
// matters.
bool sameRun(const ConstEntry& a, const ConstEntry& b) {
  return a.element->isBinding && b.element->isBinding && a.code == b.code &&
         std::memcmp(a.arguments, b.arguments, 16) == 0 && b.index == a.index + 1;
}

// Only direct reads count. Arrays read through an address register are put in the table whole,
// without this test.
bool elementRead(PasmContext* context, const PasmSymbol* symbol, uint32_t index) {
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next)
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSource* s = i->sources[n];
      if (symbolOf(s) == symbol && !s->relative && s->index == index) return true;
    }
  return false;
}

bool relativeArray(const PasmSymbol* s) {
  return s->type == kPasmSymParameter && s->binding && (s->binding->elementCount & kPasmRelativeRead);
}

// Numbers the constants in three steps: pinned entries first, then merging and sorting of the
// rest, then binding records and literals. Elements and symbols receive their registers on the
// way.
uint32_t assignVertexConstants(PasmContext* context, ConstTable* table) {
  PasmOutput* output = context->output;
  auto* zero = static_cast<PasmParamElement*>(pasmAllocNode(kPasmNodeParamElement, context));
  if (!zero) return fail(context, kPasmErrFixedPool);
  // This literal is added first and therefore always sits in register 0.
  const float first[4] = {0.0f, -1.0f, 1.0f, 0.5f};
  std::memcpy(zero->values, first, 16);
  int32_t fixed = 0;
  if (!addEntry(table, zero, fixed++)) return fail(context, kPasmErrFixedPool);
  // Which element a relative read reaches is known only when the program runs. All elements of
  // such an array therefore keep consecutive registers in their order, including duplicates and
  // those never read directly.
  for (PasmSymbol* s = context->symbols->first; s; s = s->next)
    if (relativeArray(s))
      for (PasmParamElement* e = s->elements; e; e = e->next)
        if (!addEntry(table, e, fixed++)) return fail(context, kPasmErrFixedPool);
  const uint32_t fixedCount = table->count;
  // The other parameters contribute only elements that are read directly, each marked with -1 so
  // that it can move.
  for (PasmSymbol* s = context->symbols->first; s; s = s->next) {
    if (s->type != kPasmSymParameter || relativeArray(s)) continue;
    uint32_t index = 0;
    for (PasmParamElement* e = s->elements; e; e = e->next, ++index)
      if (elementRead(context, s, index) && !addEntry(table, e, -1)) return fail(context, kPasmErrFixedPool);
  }
  // Entries equal to a fixed one take its position and leave the table.
  uint32_t kept = fixedCount;
  for (uint32_t n = fixedCount; n < table->count; ++n) {
    ConstEntry& entry = table->entries[n];
    bool merged = false;
    for (uint32_t f = 0; f < fixedCount && !merged; ++f)
      if (compareEntries(entry, table->entries[f]) == 0) {
        entry.element->reg = static_cast<uint32_t>(table->entries[f].fixed);
        merged = true;
      }
    // The table is compacted in place. kept never runs ahead of n, so no entry is overwritten
    // before it was looked at.
    if (!merged) table->entries[kept++] = entry;
  }
  table->count = kept;
  // Insertion sort of the rest: the table is small.
  for (uint32_t n = fixedCount + 1; n < table->count; ++n) {
    // The entry is copied out because the shift below overwrites its place.
    const ConstEntry entry = table->entries[n];
    uint32_t m = n;
    // The lower bound keeps the pinned entries where they are.
    for (; m > fixedCount && compareEntries(table->entries[m - 1], entry) > 0; --m)
      table->entries[m] = table->entries[m - 1];
    table->entries[m] = entry;
  }
  // Free registers begin right after the pinned ones: with 5 pinned entries, the first sorted one
  // gets register 5.
  uint32_t position = fixedCount;
  for (uint32_t n = 0; n < table->count; ++n) {
    ConstEntry& entry = table->entries[n];
    if (entry.fixed >= 0)
      entry.reg = static_cast<uint32_t>(entry.fixed);
    else if (n > fixedCount && compareEntries(table->entries[n - 1], entry) == 0)
      entry.reg = table->entries[n - 1].reg;
    else
      entry.reg = position++;
    entry.element->reg = entry.reg;
  }
  // Runs of consecutive rows become one binding record; literals one
  // definition each. Equal neighbours share their position.
  for (uint32_t n = 0; n < table->count;) {
    const ConstEntry& entry = table->entries[n];
    // An equal neighbour shares a register that the entry before it has already defined, so a
    // second definition is left out.
    if (n > 0 && table->entries[n - 1].reg == entry.reg) {
      ++n;
      continue;
    }
    if (!entry.element->isBinding) {
      if (!newLiteral(context, entry.element)) return 1;
      ++n;
      continue;
    }
    // last is the last distinct row of the run and end is one past the entries consumed. A
    // duplicate moves only end, so the next row is still compared with the right one.
    uint32_t last = n, end = n + 1;
    while (end < table->count) {
      const ConstEntry& next = table->entries[end];
      if (next.reg == table->entries[last].reg) {
        ++end;
      } else if (sameRun(table->entries[last], next) && next.reg == table->entries[last].reg + 1) {
        last = end++;
      } else {
        break;
      }
    }
    ArbParamBinding* b = newBinding(context);
    if (!b) return 1;
    // Counted in registers rather than table entries, so duplicates do not lengthen the run.
    const uint32_t count = table->entries[last].reg - entry.reg + 1;
    uint32_t arguments[4];
    std::memcpy(arguments, entry.arguments, 16);
    // Puts back the index that addEntry took out of the argument. A single row 2 becomes 0x0201,
    // and a run over rows 0 to 3 becomes 0x03000002.
    for (int32_t k = 3; k >= 0; --k)
      if (arguments[k] & 0xFF) {
        arguments[k] = count == 1 ? 1u | entry.index << 8 : 2u | entry.index << 16 | table->entries[last].index << 24;
        break;
      }
    *b = ArbParamBinding{static_cast<uint16_t>(entry.reg), static_cast<uint16_t>(count), entry.code,
                         arguments[0], arguments[1], arguments[2], arguments[3]};
    output->constRegisters += count;
    n = end;
  }
  for (PasmSymbol* s = context->symbols->first; s; s = s->next)
    if (s->type == kPasmSymParameter) {
      // The symbol takes the register of its first element. For a relative array this is the start
      // of its consecutive block, which registerOf returns for relative reads.
      s->regType = kPasmRegConst;
      if (s->elements) s->reg = s->elements->reg;
    }
  return 0;
}

// Slots 0-31: the vertex usage table.
uint32_t vertexUsage(uint32_t slot, uint32_t options) {
  static const uint32_t table[32] = {
      word(0, 0),  word(1, 0),  word(3, 0),  word(10, 0), word(10, 1), word(11, 0), word(11, 1), word(11, 2),
      word(5, 0),  word(5, 1),  word(5, 2),  word(5, 3),  word(5, 4),  word(5, 5),  word(5, 6),  word(5, 7),
      word(0, 0),  word(2, 1),  word(2, 2),  word(2, 3),  word(2, 4),  word(2, 5),  word(2, 6),  word(2, 7),
      word(2, 8),  word(2, 9),  word(2, 10), word(2, 11), word(2, 12), word(2, 13), word(2, 14), word(2, 15)};
  // With option bit 0 set, slot 1 is declared as word(2, 1), the same word as slot 17, instead of
  // word(1, 0).
  if (slot == 1 && (options & 1)) return word(2, 1);
  return table[slot & 31];
}

// An address register may appear only inside the relative part of a source, so that place is
// searched as well as sources and destinations.
bool symbolUsed(PasmContext* context, const PasmSymbol* symbol) {
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next) {
    if (i->written && i->written->symbol && pasmResolveAlias(i->written->symbol) == symbol) return true;
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSource* s = i->sources[n];
      if (symbolOf(s) == symbol) return true;
      if (s->relative && s->relative->address && pasmResolveAlias(s->relative->address) == symbol) return true;
    }
  }
  return false;
}

void assignVertexOutput(PasmSymbol* s) {
  // The slot alone decides the register: 1 to 4 become attribute outputs 0 to 3, and slot 9
  // becomes texture coordinate 2. No binding counts as slot 0.
  const uint32_t slot = s->binding ? s->binding->slot : 0;
  if (slot == 0) {
    s->regType = kPasmRegRastOut;
    s->reg = 0;
  } else if (slot <= 4) {
    s->regType = kPasmRegAttrOut;
    s->reg = slot - 1;
  } else if (slot == 5) {
    s->regType = kPasmRegFogOut;
    s->reg = 0;
  } else if (slot == 6) {
    s->regType = kPasmRegRastOut;
    s->reg = 2;
  } else {
    s->regType = kPasmRegTexcoordOut;
    s->reg = slot - 7;
  }
}

uint32_t assignVertexRegisters(PasmContext* context) {
  PasmOutput* output = context->output;
  // All read slots are collected before any register is given out, so inputs are numbered by slot
  // and not by first use.
  uint32_t readSlots = 0;
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next)
    for (uint32_t n = 0; n < i->sourceCount; ++n) {
      const PasmSymbol* s = symbolOf(i->sources[n]);
      if (s && s->type == kPasmSymAttribute && s->binding) readSlots |= 1u << (s->binding->slot & 31);
    }
  uint32_t inputRegister[32] = {};
  uint32_t next = 0;
  for (uint32_t slot = 0; slot < 32; ++slot)
    if (readSlots & 1u << slot) {
      // Registers are packed without gaps, and each is declared in the same step to keep the two
      // orders equal. Reading slots 0, 3 and 8 gives registers 0, 1 and 2.
      inputRegister[slot] = next++;
      if (!newInput(context, vertexUsage(slot, context->options))) return 1;
    }
  for (PasmSymbol* s = context->symbols->first; s; s = s->next) {
    switch (s->type) {
      case kPasmSymAttribute:
        s->regType = kPasmRegInput;
        // Attributes bound to the same slot share its register. One whose slot is never read gets
        // 0 and has no declaration.
        s->reg = s->binding ? inputRegister[s->binding->slot & 31] : 0;
        break;
      case kPasmSymTemporary:
        if (symbolUsed(context, s)) {
          s->regType = kPasmRegTemp;
          s->reg = output->temporaries++;
        }
        break;
      case kPasmSymAddress:
        // Unused address registers are not numbered; checkLimits then accepts at most one used
        // one.
        if (symbolUsed(context, s)) {
          s->regType = kPasmRegAddress;
          s->reg = output->addressRegisters++;
        }
        break;
      case kPasmSymOutput:
        assignVertexOutput(s);
        break;
      default:
        break;
    }
  }
  return 0;
}

// Only the parameter and attribute classes can conflict; temporaries and the rest may be combined
// freely.
enum SourceClass : uint32_t { kOther, kParam, kAttrib, kTemp };

SourceClass classOf(const PasmSource* source) {
  const PasmSymbol* s = symbolOf(source);
  if (!s) return kOther;
  if (s->type == kPasmSymParameter) return kParam;
  if (s->type == kPasmSymAttribute) return kAttrib;
  if (s->type == kPasmSymTemporary) return kTemp;
  return kOther;
}

// The source must have a symbol, which conflict ensures by asking only for parameters and
// attributes.
uint32_t registerOf(const PasmSource* source) {
  const PasmSymbol* s = symbolOf(source);
  if (s->type == kPasmSymParameter && !source->relative) {
    // A direct read takes the element's own register, because sorting and merging may have
    // scattered the elements of an array.
    const PasmParamElement* e = element(const_cast<PasmSymbol*>(s), source->index);
    return e ? e->reg : s->reg;
  }
  return s->reg;
}

// Two sources clash when they need different registers of the same class. Reading one constant
// twice is allowed, as is one constant together with one attribute.
bool conflict(const PasmSource* a, const PasmSource* b) {
  const SourceClass ca = classOf(a), cb = classOf(b);
  if (ca != cb || (ca != kParam && ca != kAttrib)) return false;
  // Which register a relative read reaches is not known here, so pairing it with a direct read of
  // the same class always counts as a clash.
  if ((a->relative != nullptr) != (b->relative != nullptr)) return true;
  if (a->relative && a->relative->offset != b->relative->offset) return true;
  return registerOf(a) != registerOf(b);
}

bool copyConflicting(PasmContext* context, PasmInstruction* i, uint32_t n, uint32_t which) {
  static const char* const names[2] = {"0internal_temp", "1internal_temp"};
  PasmSymbol* temp = pasmFindSymbol(context, names[which]);
  // The two internal temporaries are shared by the whole program and made on first need, so
  // conflicts cost at most two registers however many instructions have them.
  if (!temp) {
    temp = pasmDeclareSymbol(context, names[which]);
    if (!temp) return false;
    temp->type = kPasmSymTemporary;
    temp->regType = kPasmRegTemp;
    temp->reg = context->output->temporaries++;
  }
  return pasmCopySource(context, i, i->sources[n], temp);
}

uint32_t resolveConflicts(PasmContext* context) {
  for (PasmInstruction* i = context->instructions->head; i && i->opcode != kOpEnd; i = i->next) {
    // Holds the source to copy into each of the two internal temporaries; 4 means none.
    uint32_t copies[2] = {4, 4};
    if (i->sourceCount == 2) {
      // Copying one of the two is enough, and the first source stays as it was.
      if (conflict(i->sources[0], i->sources[1])) copies[0] = 1;
    } else if (i->sourceCount == 3) {
      PasmSource** s = i->sources;
      uint32_t temps = 0;
      int32_t temp = -1;
      for (uint32_t n = 0; n < 3; ++n)
        if (classOf(s[n]) == kTemp) {
          ++temps;
          temp = static_cast<int32_t>(n);
        }
      if (temps == 1) {
        // a and b are the two sources other than the temporary: with the temporary at 1 they are 0
        // and 2. If they clash, the lower one is copied.
        const uint32_t a = temp == 0 ? 1 : 0, b = temp == 2 ? 1 : 2;
        if (conflict(s[a], s[b])) copies[0] = temp == 0 ? 1 : 0;
      } else if (temps == 0) {
        // Each flag tells that a pair can stay together. If a pair fits, the third source is
        // copied: c4, c5, c4 leaves sources 0 and 2 and copies source 1.
        const bool p01 = !conflict(s[0], s[1]), p02 = !conflict(s[0], s[2]), p12 = !conflict(s[1], s[2]);
        if (p01 && p02 && p12) {
          // Three constant sources lose one to a temporary even when all of them name the same
          // register.
          if (classOf(s[0]) == kParam && classOf(s[1]) == kParam && classOf(s[2]) == kParam) copies[0] = 0;
        } else if (p12) {
          copies[0] = 0;
        } else if (p02) {
          copies[0] = 1;
        } else if (p01) {
          copies[0] = 2;
        } else {
          // No pair fits, so two sources are copied and both internal temporaries are needed.
          // Source 0 stays in place.
          copies[0] = 1;
          copies[1] = 2;
        }
      }
    }
    for (uint32_t k = 0; k < 2; ++k)
      if (copies[k] < 4 && !copyConflicting(context, i, copies[k], k)) return fail(context, kPasmErrFixedPool);
  }
  return 0;
}

uint32_t buildOutputMasks(PasmContext* context) {
  PasmOutput* output = context->output;
  // Eight words are taken one after another and then used as one array, so they have to be
  // neighbours in the pool.
  auto* masks = static_cast<uint32_t*>(pasmAllocNode(kPasmNodeOutputMask, context));
  for (uint32_t n = 1; masks && n < 8; ++n)
    if (!pasmAllocNode(kPasmNodeOutputMask, context)) masks = nullptr;
  if (!masks) return fail(context, kPasmErrFixedPool);
  output->outputMaskBase = masks;
  for (const PasmInstruction* i = context->instructions->head; i; i = i->next) {
    if (!i->written || !i->written->symbol) continue;
    const PasmSymbol* s = pasmResolveAlias(i->written->symbol);
    // Masks of separate writes add up: 0x1 and 0x6 to the same texture coordinate give 0x7. This
    // needs the registers from assignVertexOutput.
    if (s->type == kPasmSymOutput && s->regType == kPasmRegTexcoordOut && s->reg < 8) masks[s->reg] |= i->written->mask;
  }
  return 0;
}

// A total equal to its limit passes: 32 temporaries are accepted and 33 are not. Only the first
// limit exceeded is reported.
uint32_t checkLimits(PasmContext* context) {
  const PasmOutput* output = context->output;
  if (output->constRegisters > kMaxConstRegisters) return fail(context, kPasmErrConstants);
  if (output->temporaries > kMaxTemporaries) return fail(context, kPasmErrTemporaries);
  if (output->addressRegisters > kMaxAddressRegisters) return fail(context, kPasmErrAddress);
  return 0;
}

}  // namespace

// Packs the kinds of a binding's items into one word and their arguments into four. Kinds 3, 5 and
// 2 give 0x2053. The first item's argument has no place and is dropped, as are items past the
// maximum.
void pasmPackBinding(const PasmParamElement* e, uint32_t* code, uint32_t arguments[4]) {
  static const uint32_t shifts[kPasmMaxItems] = {0, 4, 12, 20, 28};
  static const uint32_t widths[kPasmMaxItems] = {0xF, 0xFF, 0xFF, 0xFF, 0xF};
  *code = 0;
  // Unused arguments must be zero, because bindings are compared on all four words.
  for (uint32_t n = 0; n < 4; ++n) arguments[n] = 0;
  uint32_t n = 0;
  for (const PasmBindingItem* it = e->items; it && n < kPasmMaxItems; it = it->next, ++n) {
    *code |= (it->kind & widths[n]) << shifts[n];
    if (n) arguments[n - 1] = it->argument;
  }
}

// Dispatches on the program kind and returns 0 on success. Fragment programs get registers, limits
// and then rewrites; vertex programs get constants, registers, conflict copies, limits and output
// masks.
uint32_t pasmCheckProgram(PasmContext* context) {
  PasmOutput* output = context->output;
  output->context = context;
  if (context->programKind == kPasmFragmentKind) {
    // All 16 words are taken in advance because checkFragment writes them by unit number, in
    // whatever order the lookups come.
    if (!output->unitBase) {
      output->unitBase = static_cast<uint32_t*>(pasmAllocNode(kPasmNodeTextureUnit, context));
      for (uint32_t n = 1; output->unitBase && n < 16; ++n)
        output->unitLast = static_cast<uint32_t*>(pasmAllocNode(kPasmNodeTextureUnit, context));
      if (!output->unitLast) return fail(context, kPasmErrFixedPool);
    }
    if (assignFragment(context) || checkLimits(context)) return 1;
    return checkFragment(context);
  }
  ConstTable table{};
  uint32_t result = assignVertexConstants(context, &table);
  // The table serves only the numbering, and it is released before the result is tested so that a
  // failure frees it too.
  pasmFree(table.entries);
  // The order matters: conflicts are found by comparing registers, so these must be final, and
  // copies may add temporaries, so the limits are checked afterwards.
  if (result || assignVertexRegisters(context) || resolveConflicts(context) || checkLimits(context)) return 1;
  return buildOutputMasks(context);
}

uint32_t pasmGetCount(PasmContext* context, uint32_t query, void* out) {
  const PasmOutput* output = context->output;
  auto count = [](const void* base, const void* last, uint32_t size) -> uint32_t {
    // A null last pointer means an empty list. Otherwise it addresses the last element, hence the
    // added 1: three records of 24 bytes give 48 / 24 + 1 = 3.
    if (!last) return 0;
    return static_cast<uint32_t>((static_cast<const uint8_t*>(last) - static_cast<const uint8_t*>(base)) / size + 1);
  };
  // The query decides what out must point to: a 32-bit word for counts and the coordinate mask, a
  // pointer for arrays.
  switch (query) {
    case 1: *static_cast<uint32_t*>(out) = count(output->bindingBase, output->bindingLast, 24); break;
    case 2: *static_cast<const void**>(out) = output->inputBase; break;
    case 3: *static_cast<uint32_t*>(out) = count(output->inputBase, output->inputLast, 4); break;
    case 4: *static_cast<const void**>(out) = output->unitBase; break;
    case 5: *static_cast<uint32_t*>(out) = count(output->unitBase, output->unitLast, 4); break;
    case 6: *static_cast<uint32_t*>(out) = output->texcoordMask; break;
    case 7: *static_cast<const void**>(out) = output->outputMaskBase; break;
    // The count is constant because buildOutputMasks always sets up eight masks, including those
    // of outputs never written.
    case 8: *static_cast<uint32_t*>(out) = 8; break;
    // Query 0 ends up here, and so does any number without a case of its own.
    default: *static_cast<const void**>(out) = output->bindingBase; break;
  }
  return 1;
}

}  // namespace zticd
