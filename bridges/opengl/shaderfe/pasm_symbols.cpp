// Symbols by name (an open-addressing hash table over the pool's symbols),
// operands, the instruction list, and the code the assembler adds itself to
// a fragment program's colour outputs.
#include "shaderfe/pasm_symbols.h"

#include <cstring>

namespace zticd {

// Keeps the assembler's symbols, operands and instruction list, and rewrites fragment colour
// outputs at the end of a program. Declared symbols go both into the hash table and into a linked
// list, anonymous ones into the list alone. Operand helpers count uses and resolve aliases for
// fragment programs, and pasmNewInstruction appends at the list tail. pasmFinishFragmentColour
// builds on these: it turns a colour output into a temporary, appends fog code when a fog mode is
// set, and copies the result to a new output, so it must run after the program's own instructions.
uint32_t pasmSymbolFound = 0;

namespace {

const char* const kRemovedKey = reinterpret_cast<const char*>(uintptr_t{1});

PasmHashSlot* newSlots(uint32_t count) {
  // The slot count sits in 8 bytes in front of the slots, which is why freeSlots steps back by 8.
  // Nothing here clears the slots; probe takes a null key for an empty slot, so pasmAlloc has to
  // return zeroed memory.
  auto* raw = static_cast<uint8_t*>(pasmAlloc(8 + count * sizeof(PasmHashSlot)));
  if (!raw) return nullptr;
  std::memcpy(raw, &count, 4);
  return reinterpret_cast<PasmHashSlot*>(raw + 8);
}

void freeSlots(PasmHashSlot* slots) {
  if (slots) pasmFree(reinterpret_cast<uint8_t*>(slots) - 8);
}

// Walks from the hashed slot with wraparound until it meets the name or an empty slot, so the
// result serves both lookup and insertion. Removed slots are stepped over, since the name may lie
// behind them. Null means that every slot was visited in vain.
PasmHashSlot* probe(PasmSymbolTable* table, const char* name) {
  uint32_t slot = pasmHashName(name, table->log2Size);
  for (uint32_t n = 0; n <= table->mask; ++n, slot = (slot + 1) & table->mask) {
    PasmHashSlot* entry = &table->slots[slot];
    if (!entry->key) return entry;
    if (entry->key != kRemovedKey && std::strcmp(entry->key, name) == 0) return entry;
  }
  return nullptr;
}

bool growTable(PasmSymbolTable* table) {
  const uint32_t log2 = table->log2Size + 1;
  PasmHashSlot* slots = newSlots(1u << log2);
  if (!slots) return false;
  PasmHashSlot* old = table->slots;
  const uint32_t oldCount = table->mask + 1;
  // The table must describe the new slots before the loop, because probe places each old entry by
  // these fields. Doubling the threshold keeps the load limit at half: 1024 of 2048 becomes 2048
  // of 4096.
  table->slots = slots;
  table->log2Size = log2;
  table->mask = (1u << log2) - 1;
  table->threshold *= 2;
  for (uint32_t i = 0; i < oldCount; ++i) {
    if (!old[i].key || old[i].key == kRemovedKey) continue;
    *probe(table, old[i].key) = old[i];
  }
  freeSlots(old);
  return true;
}

void appendSymbol(PasmContext* context, PasmSymbol* symbol) {
  PasmSymbolTable* table = context->symbols;
  // The first pointer is not touched, even for an empty list; pasmCreateSymbolTable has already
  // aimed it at the start of the symbol pool, where the first symbol node is expected.
  symbol->previous = table->last;
  if (table->last) table->last->next = symbol;
  table->last = symbol;
}

PasmSymbol* newSymbol(PasmContext* context, const char* name) {
  auto* symbol = static_cast<PasmSymbol*>(pasmAllocNode(kPasmNodeSymbol, context));
  if (!symbol) return nullptr;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  symbol->name = pasmAllocString(context, length);
  if (!symbol->name) return nullptr;
  std::memcpy(symbol->name, name, length);
  symbol->elementCount = 1;
  return symbol;
}

}  // namespace

uint32_t pasmHashName(const char* name, uint32_t log2Size) {
  uint32_t h = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; ++p) {
    const uint32_t c = *p;
    // For a 2048-slot table "a" gives 9 * 97 = 873, and "ab" then gives (971 >> 8) + 6984 + 882 =
    // 7869, which is slot 1725. The shift needs log2Size to be at least 3.
    h = ((c + h) >> (log2Size - 3)) + 8 * h + 9 * c;
  }
  return h & ((1u << log2Size) - 1);
}

bool pasmCreateSymbolTable(PasmContext* context) {
  auto* table = static_cast<PasmSymbolTable*>(pasmAlloc(sizeof(PasmSymbolTable)));
  if (!table) return false;
  // Stored before the slots are allocated, so that pasmDestroySymbolTable can still release the
  // table if that fails.
  context->symbols = table;
  table->slots = newSlots(2048);
  if (!table->slots) return false;
  table->log2Size = 11;
  table->mask = 2047;
  table->threshold = 1024;
  table->first = reinterpret_cast<PasmSymbol*>(context->pools->heads[kPasmNodeSymbol]->base);
  return true;
}

void pasmDestroySymbolTable(PasmContext* context) {
  if (!context->symbols) return;
  freeSlots(context->symbols->slots);
  pasmFree(context->symbols);
  context->symbols = nullptr;
}

PasmSymbol* pasmFindSymbol(PasmContext* context, const char* name) {
  PasmHashSlot* entry = probe(context->symbols, name);
  pasmSymbolFound = entry && entry->key ? 1 : 0;
  return pasmSymbolFound ? entry->value : nullptr;
}

PasmSymbol* pasmDeclareSymbol(PasmContext* context, const char* name) {
  PasmSymbolTable* table = context->symbols;
  // Grows before the probe, as a slot pointer would not survive it. The 1025th entry triggers the
  // first growth.
  if (table->entries + 1 > table->threshold && !growTable(table)) return nullptr;
  PasmSymbol* symbol = newSymbol(context, name);
  if (!symbol) return nullptr;
  PasmHashSlot* entry = probe(table, name);
  if (!entry) return nullptr;
  // A repeated name reuses its slot and leaves the count alone: lookups then find the new symbol,
  // while the older one stays in the list.
  if (!entry->key) ++table->entries;
  entry->key = symbol->name;
  entry->value = symbol;
  appendSymbol(context, symbol);
  return symbol;
}

PasmSymbol* pasmFindOrDeclareSymbol(PasmContext* context, const char* name) {
  PasmSymbol* symbol = pasmFindSymbol(context, name);
  return symbol ? symbol : pasmDeclareSymbol(context, name);
}

PasmSymbol* pasmAnonymousSymbol(PasmContext* context, const char* name, uint32_t type) {
  PasmSymbol* symbol = newSymbol(context, name);
  if (!symbol) return nullptr;
  symbol->type = type;
  appendSymbol(context, symbol);
  return symbol;
}

PasmSymbol* pasmResolveAlias(PasmSymbol* symbol) {
  // An alias chain cannot loop (an alias names a symbol declared before it),
  // but a bound keeps a damaged chain from hanging the assembly.
  for (uint32_t n = 0; symbol && symbol->type == kPasmSymAlias && symbol->aliasOf && n < 100000; ++n)
    symbol = symbol->aliasOf;
  return symbol;
}

namespace {

// Creates the per-element counters on first use. An index past the elements is not counted, and an
// element count of zero is treated as one.
void countUse(PasmContext* context, PasmSymbol* symbol, uint32_t index) {
  if (!symbol->uses) {
    const uint32_t count = symbol->elementCount ? symbol->elementCount : 1;
    symbol->uses = static_cast<PasmUse*>(pasmAllocCount(kPasmNodeUse, count, context));
  }
  if (symbol->uses && index < (symbol->elementCount ? symbol->elementCount : 1)) ++symbol->uses[index].count;
  if (symbol->type == kPasmSymTemporary && context->output->fullColorWrite) symbol->flags |= 1;
}

}  // namespace

PasmSource* pasmNewSourceOperand(PasmSymbol* symbol, uint32_t index, PasmContext* context) {
  auto* source = static_cast<PasmSource*>(pasmAllocNode(kPasmNodeSource, context));
  if (!source) return nullptr;
  if (context->programKind == kPasmFragmentKind && symbol) {
    // Fragment operands refer to the aliased symbol itself, so uses gather on one symbol; vertex
    // operands keep the symbol as passed.
    symbol = pasmResolveAlias(symbol);
    countUse(context, symbol, index);
  }
  source->symbol = symbol;
  source->index = index;
  for (uint8_t c = 0; c < 4; ++c) source->swizzle[c] = c;
  return source;
}

PasmWritten* pasmNewWrittenOperand(PasmSymbol* symbol, PasmContext* context) {
  auto* written = static_cast<PasmWritten*>(pasmAllocNode(kPasmNodeWritten, context));
  if (!written) return nullptr;
  if (context->programKind == kPasmFragmentKind && symbol) {
    symbol = pasmResolveAlias(symbol);
    countUse(context, symbol, 0);
  }
  written->symbol = symbol;
  written->mask = 0xF;
  return written;
}

PasmInstruction* pasmNewInstruction(PasmContext* context, uint32_t opcode) {
  auto* node = static_cast<PasmInstruction*>(pasmAllocNode(kPasmNodeInstruction, context));
  if (!node) return nullptr;
  node->programKind = context->programKind;
  node->opcode = opcode;
  PasmInstructionList* list = context->instructions;
  node->previous = list->tail;
  if (list->tail) list->tail->next = node;
  list->tail = node;
  list->head = node->previous ? list->head : node;
  list->current = node;
  if (opcode == 104) context->output->usesExtendedSwizzle = 1;
  return node;
}

PasmInstruction* pasmInsertBefore(PasmContext* context, PasmInstruction* instruction, uint32_t programKind) {
  // With nothing to insert before, the node goes to the tail and takes the context's program kind
  // instead of the argument. Otherwise the list's tail and current stay as they are.
  if (!instruction) return pasmNewInstruction(context, 1);
  auto* node = static_cast<PasmInstruction*>(pasmAllocNode(kPasmNodeInstruction, context));
  if (!node) return nullptr;
  node->programKind = programKind;
  node->opcode = 1;
  node->previous = instruction->previous;
  node->next = instruction;
  if (instruction->previous)
    instruction->previous->next = node;
  else
    context->instructions->head = node;
  instruction->previous = node;
  return node;
}

bool pasmAddSource(PasmInstruction* instruction, PasmSource* source) {
  if (!source || instruction->sourceCount >= 4) return false;
  instruction->sources[instruction->sourceCount++] = source;
  return true;
}

namespace {

PasmBindingItem* items(PasmContext* context, const uint32_t* kinds, uint32_t count) {
  PasmBindingItem* first = nullptr;
  PasmBindingItem** link = &first;
  for (uint32_t i = 0; i < count; ++i) {
    auto* item = static_cast<PasmBindingItem*>(pasmAllocNode(kPasmNodeBindingItem, context));
    if (!item) return nullptr;
    item->kind = kinds[i];
    *link = item;
    link = &item->next;
  }
  return first;
}

PasmSymbol* boundSymbol(PasmContext* context, const char* name, uint32_t type, const uint32_t* kinds,
                        uint32_t count) {
  PasmSymbol* symbol = pasmAnonymousSymbol(context, name, type);
  if (!symbol) return nullptr;
  auto* element = static_cast<PasmParamElement*>(pasmAllocNode(kPasmNodeParamElement, context));
  if (!element) return nullptr;
  element->isBinding = 1;
  element->owner = symbol;
  element->regCount = 1;
  element->items = items(context, kinds, count);
  if (!element->items) return nullptr;
  symbol->elements = element;
  return symbol;
}

// One instruction: dst.mask = op(sources) with component selectors.
struct FogOperand {
  PasmSymbol* symbol;
  uint8_t swizzle[4];
  uint32_t negate;
};

// The instruction joins the list before its operands exist, so a false result can leave a partial
// one behind and the caller has to give up.
bool emit(PasmContext* context, uint32_t opcode, uint32_t saturate, PasmSymbol* dst, uint32_t mask,
          const FogOperand* sources, uint32_t count) {
  PasmInstruction* node = pasmNewInstruction(context, opcode);
  if (!node) return false;
  node->flags = saturate;
  node->written = pasmNewWrittenOperand(dst, context);
  if (!node->written) return false;
  node->written->mask = mask;
  for (uint32_t i = 0; i < count; ++i) {
    PasmSource* source = pasmNewSourceOperand(sources[i].symbol, 0, context);
    if (!source) return false;
    std::memcpy(source->swizzle, sources[i].swizzle, 4);
    source->negate = sources[i].negate;
    if (!pasmAddSource(node, source)) return false;
  }
  return true;
}

struct FogSymbols {
  PasmSymbol* params;
  PasmSymbol* color;
  PasmSymbol* factor;
  PasmSymbol* coord;
  PasmSymbol* log2e;
};

bool fogSymbols(PasmContext* context, FogSymbols* fog) {
  static const uint32_t params[] = {2, 12, 15};
  static const uint32_t color[] = {2, 12, 14};
  static const uint32_t coord[] = {3, 3};
  fog->params = boundSymbol(context, "fogParams", kPasmSymParameter, params, 3);
  fog->color = boundSymbol(context, "fogColor", kPasmSymParameter, color, 3);
  fog->coord = boundSymbol(context, "fogCoord", kPasmSymAttribute, coord, 2);
  fog->factor = pasmAnonymousSymbol(context, "fogFactor", kPasmSymTemporary);
  if (!fog->params || !fog->color || !fog->coord || !fog->factor) return false;
  fog->log2e = nullptr;
  if (context->output->fogMode == kPasmFogLinear) return true;
  fog->log2e = pasmAnonymousSymbol(context, "log2e", kPasmSymParameter);
  auto* element = static_cast<PasmParamElement*>(pasmAllocNode(kPasmNodeParamElement, context));
  if (!fog->log2e || !element) return false;
  element->owner = fog->log2e;
  element->regCount = 1;
  // This is log2(e), which turns a power of e into a power of two; the linear mode returns before
  // it is needed.
  for (float& v : element->values) v = 1.44269504f;
  fog->log2e->elements = element;
  return true;
}

}  // namespace

bool pasmAddFogCode(PasmContext* context, uint32_t colourIndex) {
  if (colourIndex >= 8 || !context->output->colorOutputs[colourIndex]) return false;
  PasmSymbol* colour = context->output->colorOutputs[colourIndex];
  FogSymbols fog;
  if (!fogSymbols(context, &fog)) return false;
  const FogOperand factorX{fog.factor, {0, 0, 0, 0}, 0};
  const uint32_t mode = context->output->fogMode;
  bool ok = true;
  if (mode == kPasmFogLinear) {
    // Computes (params.z - coord.x) * params.w, saturated by the second step: z = 10, w = 0.125
    // and coord 4 give 6 * 0.125 = 0.75.
    const FogOperand add[] = {{fog.params, {2, 2, 2, 2}, 0}, {fog.coord, {0, 0, 0, 0}, 1}};
    const FogOperand mul[] = {factorX, {fog.params, {3, 3, 3, 3}, 0}};
    ok = emit(context, 2, 0, fog.factor, 1, add, 2) && emit(context, 5, 1, fog.factor, 1, mul, 2);
  } else {
    const FogOperand first[] = {{fog.params, {0, 0, 0, 0}, 0}, {fog.coord, {0, 0, 0, 0}, 0}};
    const FogOperand square[] = {factorX, factorX};
    const FogOperand scale[] = {factorX, {fog.log2e, {0, 0, 0, 0}, 0}};
    const FogOperand power[] = {{fog.factor, {0, 0, 0, 0}, 1}};
    // Multiplies params.x by coord.x, squares it for the second exponential mode, scales by
    // log2(e) and raises two to the negated result, saturated. With x = 0.5 and coord 4 that is 2,
    // or 4 when squared, for a factor of about 0.135 or 0.018.
    ok = emit(context, 5, 0, fog.factor, 1, first, 2);
    if (ok && mode == kPasmFogExp2) ok = emit(context, 5, 0, fog.factor, 1, square, 2);
    ok = ok && emit(context, 5, 0, fog.factor, 1, scale, 2) && emit(context, 14, 1, fog.factor, 1, power, 1);
  }
  // The factor weights the colour and its complement the fog colour: 0.75 keeps three quarters of
  // the colour. Mask 0x7 leaves the fourth component unfogged.
  const FogOperand blend[] = {factorX, {colour, {0, 1, 2, 3}, 0}, {fog.color, {0, 1, 2, 3}, 0}};
  return ok && emit(context, 18, 0, colour, 0x7, blend, 3);
}

bool pasmFinishFragmentColour(PasmContext* context) {
  PasmOutput* output = context->output;
  if (!output->partialColorWrite && !output->fogMode) return true;
  for (uint32_t n = 0; n < 8; ++n) {
    PasmSymbol* colour = output->colorOutputs[n];
    if (!colour || !output->colorWritten[n]) continue;
    const bool partial = output->colorWriteMask[n] != 0xF;
    if (!partial && !output->fogMode) continue;
    // The output symbol becomes a temporary that every earlier write reaches;
    // the binding moves to a new output symbol written once at the end.
    auto* target = pasmAnonymousSymbol(context, "_OUTPUT_C", kPasmSymOutput);
    if (!target) return false;
    target->elements = colour->elements;
    colour->elements = nullptr;
    // Must precede the fog code, which reads the colour as a source and writes it again;
    // instructions emitted earlier hold this same symbol and so follow the change.
    colour->type = kPasmSymTemporary;
    if (output->fogMode && !pasmAddFogCode(context, n)) return false;
    const FogOperand copy[] = {{colour, {0, 1, 2, 3}, 0}};
    // Copies just the components the program wrote: with mask 0x7 the fourth one stays unwritten
    // in the real output.
    const uint32_t mask = output->colorWriteMask[n];
    if (!emit(context, 1, 0, target, mask, copy, 1)) return false;
  }
  return true;
}

}  // namespace zticd
