// The assembler's memory: zero-filled blocks of the private heap, the node
// pools by kind, and the per-assembly context that owns them.
#include <cstring>

#include "cil/os/os_memory.h"
#include "shaderfe/pasm_context.h"
#include "shaderfe/pasm_symbols.h"

namespace zticd {

// Kinds whose records hold pointers take their size from the record; the
// plain-word kinds keep their fixed sizes.
const PasmKindInfo pasmKindTable[kPasmNodeKindCount] = {
    {kPasmPoolVariableCount | 0x2, 0, 1},
    {0x2, 10, sizeof(PasmBindingItem)},
    {0x2, 10, sizeof(PasmParamElement)},
    {0x2, 10, sizeof(PasmSymbol)},
    {0x2, 10, sizeof(PasmSource)},
    {0x2, 7, sizeof(PasmWritten)},
    {0x2, 7, sizeof(PasmInstruction)},
    {kPasmPoolSingleBlock | 0x4, 10, 24},
    {kPasmPoolSingleBlock | 0x4, 10, sizeof(void*)},
    {0x2, 0, sizeof(PasmBindingItem) + 8},
    {0x2, 10, sizeof(PasmVertexBinding)},
    {0x2, 10, sizeof(PasmRelative)},
    {kPasmPoolVariableCount | 0x2, 0, 4},
    {kPasmPoolSingleBlock | 0x4, 4, 4},
    {kPasmPoolVariableCount | 0x2, 0, 8},
    {kPasmPoolCopyOnGrowth | 0x2, 0, 4},
    {kPasmPoolCopyOnGrowth | 0x2, 0, sizeof(void*)},
    {kPasmPoolSingleBlock | 0x4, 4, 4},
    {kPasmPoolSingleBlock | 0x4, 4, 4},
};

// Callers rely on the block being zero-filled: an unused pool cursor, an unset list link and the
// byte after a copied name are read as zero without being written first.
void* pasmAlloc(uint32_t bytes) {
  void* block = nullptr;
  // osAllocMem prints the invalid-size message itself.
  if (osAllocMem(bytes, 0, &block) != kOsMemOk) return nullptr;
  return block;
}

void pasmFree(void* block) {
  if (block) osFreeMem(block);
}

namespace {

// The record and its storage are two allocations that live and die together. With 4-byte elements
// and shift 4 the storage is 17 * 4 = 68 bytes and limit is base + 64, which leaves 16 usable
// slots. On failure null comes back and nothing stays allocated.
PasmPoolBlock* newBlock(const PasmPoolSet* pools, uint32_t kind, uint32_t shift) {
  const uint32_t size = pasmKindTable[kind].elementSize;
  // 2^s + 1 element slots, of which 2^s are handed out.
  const uint64_t bytes = ((uint64_t{1} << shift) + 1) * size;
  // The byte count is worked out in 64 bits and bounded here because alloc takes 32 bits. A
  // growing pool raises its shift by one per block, so this test also ends the growth.
  if (shift > 28 || bytes > 0x7FFFFFFFu) return nullptr;
  auto* block = static_cast<PasmPoolBlock*>(pools->alloc(sizeof(PasmPoolBlock)));
  if (!block) return nullptr;
  block->base = static_cast<uint8_t*>(pools->alloc(static_cast<uint32_t>(bytes)));
  if (!block->base) {
    pools->free(block);
    return nullptr;
  }
  block->limit = block->base + bytes - size;
  block->shift = shift;
  return block;
}

// Grows the pool of a kind; false (with message 16 for a single-block kind)
// when it cannot.
bool growPool(PasmContext* context, uint32_t kind) {
  PasmPoolSet* pools = context->pools;
  PasmPoolBlock* head = pools->heads[kind];
  const PasmKindInfo& info = pasmKindTable[kind];
  if ((info.flags & kPasmPoolSingleBlock) && head) {
    if (context->parse) pasmSetError(context, kPasmErrFixedPool, 0, 0);
    return false;
  }
  // Each new block has twice the slots of the one before. Older blocks stay linked behind it, so
  // nodes already handed out remain valid until the context is destroyed.
  PasmPoolBlock* block = newBlock(pools, kind, head ? head->shift + 1 : info.shift);
  if (!block) return false;
  block->next = head;
  pools->heads[kind] = block;
  // These kinds keep their elements contiguous from the newest block's base. Growing from shift 2
  // to 3 copies 4 elements and leaves the cursor on the fourth, so the next request gets slot 4. A
  // pointer into the old block then refers to a stale copy.
  if ((info.flags & kPasmPoolCopyOnGrowth) && head) {
    const size_t bytes = (size_t{1} << head->shift) * info.elementSize;
    std::memcpy(block->base, head->base, bytes);
    // The slot after the copied elements is handed out next.
    block->cursor = block->base + bytes - info.elementSize;
  }
  return true;
}

}  // namespace

void* pasmAllocCount(uint32_t kind, uint32_t elements, PasmContext* context) {
  if (!context || !context->pools || kind >= kPasmNodeKindCount) return nullptr;
  const PasmKindInfo& info = pasmKindTable[kind];
  const bool variable = (info.flags & kPasmPoolVariableCount) != 0;
  PasmPoolBlock* head = context->pools->heads[kind];
  if (!head) return nullptr;
  uint8_t* cursor;
  if (!head->cursor) {
    cursor = head->base;
  } else {
    // Fixed-size kinds step on from the element handed out last; variable-count kinds continue at
    // used, because the size of their last request is not kept.
    cursor = variable ? head->base + head->used : head->cursor + info.elementSize;
    if (cursor >= head->limit) {
      if (!growPool(context, kind)) return nullptr;
      head = context->pools->heads[kind];
      cursor = head->cursor ? head->cursor + info.elementSize : head->base;
    }
  }
  if (variable) {
    // A string gets one byte more than asked for; it stays zero and ends the text, so callers copy
    // only the characters.
    const uint64_t count = uint64_t{elements} + (kind == kPasmNodeString ? 1 : 0);
    const uint64_t request = count * info.elementSize;
    // One doubling may not be enough, so blocks are added until the request ends below limit.
    // Three characters need 4 bytes: in a fresh pool the limits 1, 2 and 4 are too small and the
    // block with limit 8 takes them.
    while (cursor + request >= head->limit) {
      if (!growPool(context, kind)) return nullptr;
      head = context->pools->heads[kind];
      cursor = head->base;
    }
    head->used = static_cast<uint32_t>(cursor - head->base + request);
  }
  head->cursor = cursor;
  return cursor;
}

// The count has 16 bits here, so at most 65535 elements can be requested; longer strings must go
// through pasmAllocString.
void* pasmAllocNode(uint32_t kindAndCount, PasmContext* context) {
  return pasmAllocCount(kindAndCount & 0xFFFF, kindAndCount >> 16, context);
}

char* pasmAllocString(PasmContext* context, uint32_t characters) {
  if (characters >= 0x7FFFFFF0u) return nullptr;
  return static_cast<char*>(pasmAllocCount(kPasmNodeString, characters, context));
}

PasmContext* pasmCreateContext(uint32_t programKind, const PasmRequest* request) {
  auto* context = static_cast<PasmContext*>(pasmAlloc(sizeof(PasmContext)));
  if (!context) return nullptr;
  context->programKind = programKind;
  context->options = request->options;
  bool ok = false;
  // Each part is stored in its owner as soon as it exists, so a break at any step lets
  // pasmDestroyContext release what was built and find null for the rest.
  do {
    auto* pools = static_cast<PasmPoolSet*>(pasmAlloc(sizeof(PasmPoolSet)));
    if (!pools) break;
    context->pools = pools;
    pools->owner = context;
    pools->alloc = pasmAlloc;
    pools->free = pasmFree;
    bool blocks = true;
    for (uint32_t kind = 0; kind < kPasmNodeKindCount && blocks; ++kind) {
      pools->heads[kind] = newBlock(pools, kind, pasmKindTable[kind].shift);
      blocks = pools->heads[kind] != nullptr;
    }
    if (!blocks) break;
    if (!pasmCreateSymbolTable(context)) break;
    auto* list = static_cast<PasmInstructionList*>(pasmAlloc(sizeof(PasmInstructionList)));
    if (!list) break;
    context->instructions = list;
    list->owner = context;
    // The first node taken from a fresh pool is the block's base, so the list head can be fixed
    // before any instruction exists.
    list->head = reinterpret_cast<PasmInstruction*>(context->pools->heads[kPasmNodeInstruction]->base);
    auto* parse = static_cast<PasmParseState*>(pasmAlloc(sizeof(PasmParseState)));
    if (!parse) break;
    context->parse = parse;
    parse->owner = context;
    parse->errorIndex = -1;
    parse->errorOffset = -1;
    parse->errorToken = pasmAllocString(context, 256);
    parse->vertexScratch = static_cast<PasmVertexScratch*>(pasmAlloc(sizeof(PasmVertexScratch)));
    if (!parse->errorToken || !parse->vertexScratch) break;
    pasmSelectParser(parse, programKind);
    auto* output = static_cast<PasmOutput*>(pasmAlloc(sizeof(PasmOutput)));
    if (!output) break;
    context->output = output;
    const uint32_t length = request->text ? request->textLength : 0;
    // Three more bytes hold the line end and the zero added below, and textLength counts them: a
    // 10-byte program gives 13. Code that needs the program's own length has to subtract 3.
    char* copy = length < 0x10000000u ? pasmAllocString(context, length + 3) : nullptr;
    if (!copy) break;
    if (length) std::memcpy(copy, request->text, length);
    copy[length] = '\r';
    copy[length + 1] = '\n';
    copy[length + 2] = 0;
    parse->text = copy;
    parse->textLength = length + 3;
    parse->readPosition = 0;
    ok = true;
  } while (false);
  if (!ok) {
    pasmDestroyContext(context);
    return nullptr;
  }
  return context;
}

void pasmDestroyContext(PasmContext* context) {
  if (!context) return;
  pasmFree(context->output);
  // The scratch is reached through parse and must go before it. The text copy and the error token
  // are pool strings and go with the pools.
  if (context->parse) pasmFree(context->parse->vertexScratch);
  pasmFree(context->parse);
  pasmFree(context->instructions);
  pasmDestroySymbolTable(context);
  if (PasmPoolSet* pools = context->pools) {
    for (PasmPoolBlock*& head : pools->heads) {
      while (head) {
        PasmPoolBlock* next = head->next;
        pasmFree(head->base);
        pasmFree(head);
        head = next;
      }
    }
    pasmFree(pools);
  }
  pasmFree(context);
}

void pasmSetError(PasmContext* context, int32_t index, uint32_t line, uint32_t column) {
  PasmParseState* parse = context->parse;
  if (!parse || parse->errorIndex != -1) return;
  parse->errorIndex = index;
  parse->errorLine = line;
  parse->errorColumn = column;
}

void pasmSetErrorAt(PasmContext* context, int32_t index, uint32_t line, uint32_t column, const char* at) {
  PasmParseState* parse = context->parse;
  // pasmSetError does not tell whether it recorded anything, so the test is repeated here;
  // otherwise a later error would replace the offset of the first.
  if (!parse || parse->errorIndex != -1) return;
  pasmSetError(context, index, line, column);
  // The copy ends with the two characters the assembler added: an error
  // there lies at the end of the program's own text.
  const uint32_t own = parse->textLength >= 3 ? parse->textLength - 3 : 0;
  if (at && parse->text && at >= parse->text) {
    const uintptr_t offset = static_cast<uintptr_t>(at - parse->text);
    // For a 10-byte program an error found at the closing zero, offset 12, is reported as 10.
    parse->errorOffset = static_cast<int32_t>(offset < own ? offset : own);
  }
}

}  // namespace zticd
