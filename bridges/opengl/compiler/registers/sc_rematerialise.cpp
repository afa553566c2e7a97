// Rematerialisation of constant-only values: a value computed only from
// constant slots and literals is computed again at the start of every other
// block that reads it, and its defining instruction goes when no reader
// needs it any more. Readers inside a loop keep the register unless the
// loop reads eight or more such values; then the loop's blocks get copies
// too.
#include <cstring>

#include "compiler/optimise/sc_code_motion.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kOpFlow = 0x1000000;
constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kOpReadsResult = 0x8000;
constexpr uint32_t kGroupMember = 0x4;   // flag word A
constexpr uint32_t kLoopGroupStep = 32;
constexpr uint32_t kLoopReadersToCopy = 8;

// One loop's constant-only values read inside it (function and header 0:
// a free record).
struct LoopGroup {
  uint32_t function;
  int32_t header;
  uint32_t count;
  uint32_t capacity;
  int32_t* values;  // value-list (range) indices
};

struct RematContext {
  ScCompileState* s;
  uint32_t** blockBits;   // per function, (code block count + 33) >> 5 words
  LoopGroup* groups;
  uint32_t groupCount;
};

uint32_t bitWords(const ScFunction& fn) { return (fn.blockCount + 33) >> 5; }

bool usesSource(const ScMachineInstr* m, uint32_t i) {
  return i == 0 ? (m->opcodeWord & 0x20000) != 0 : i == 1 ? (m->opcodeWord & 0x40000) != 0 : (m->opcodeWord & 0x3FFF) <= 768;
}

bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

// Computed only from constant slots (kind 3) and literals (kind 4), by an
// instruction that writes one value and may be repeated anywhere.
bool constantOnly(const ScMachineInstr* m) {
  const uint32_t w = m->opcodeWord;
  if ((w & kOpFlow) || (w & 0x3FFF) == 8080 || (m->flags & kGroupMember)) return false;
  // A guarded write, a partial write that keeps the old components, or a
  // write of several components would not give the same register contents
  // when repeated at a block's start.
  if (!(w & kOpWritesResult) || (w & kOpReadsResult) || guarded(m) || m->scalarComponent != 0) return false;
  for (uint32_t i = 0; i < 3; ++i)
    if (usesSource(m, i) && m->sources[i].kind != 3 && m->sources[i].kind != 4) return false;
  return true;
}

bool testBit(const uint32_t* bits, uint32_t b) { return bits[b >> 5] >> (b & 31) & 1; }
void setBit(uint32_t* bits, uint32_t b) { bits[b >> 5] |= 1u << (b & 31); }

// The group of a function's loop header, taking a free record when there
// is none; null when the table is full.
LoopGroup* groupOf(RematContext& c, uint32_t function, int32_t header) {
  LoopGroup* free = nullptr;
  for (uint32_t i = 0; i < c.groupCount; ++i) {
    LoopGroup& g = c.groups[i];
    if (g.header == header && g.function == function) return &g;
    if (!free && g.header == 0 && g.function == 0) free = &g;
  }
  if (free) {
    free->function = function;
    free->header = header;
  }
  return free;
}

int32_t addToGroup(RematContext& c, LoopGroup* g, int32_t value) {
  for (uint32_t i = 0; i < g->count; ++i)
    if (g->values[i] == value) return kScOk;
  if (g->count == g->capacity) {
    void* list = g->values;
    uint32_t capacity = g->capacity;
    if (scResizeMemory(sizeof(int32_t), kLoopGroupStep, c.s->options, &list, &capacity) != kScOk) return kScOutOfMemory;
    g->values = static_cast<int32_t*>(list);
    g->capacity = capacity;
  }
  g->values[g->count++] = value;
  return kScOk;
}

// Puts a copy of `def` in front of the block's first instruction: it takes
// over the block's (and the function's) first pointer, the old first's
// use count and every jump of the function that named the old first.
int32_t insertAtBlockStart(ScCompileState* s, uint32_t function, uint32_t block, const ScMachineInstr* def) {
  ScFunction& fn = s->functions[function];
  ScMachineInstr* old = fn.blocks[block].firstMachineInstr;
  if (!old) return kScOk;
  ScMachineInstr* copy = old;
  if (scInsertMachineInstr(s, nullptr, &copy, 1) != kScOk) return kScOutOfMemory;
  scCopyMachineInstr(copy, def);
  copy->flags2 |= kScInsertedMark;
  copy->functionIndex = function;
  copy->blockIndex = block;
  copy->useCount = old->useCount;
  old->useCount = 0;
  fn.blocks[block].firstMachineInstr = copy;
  if (fn.firstMachine == old) fn.firstMachine = copy;
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
    ScBlock& other = fn.blocks[b];
    ScMachineInstr* last = other.lastMachineInstr;
    if (!last || other.controlKind == kScKindCall || other.controlKind == kScKindCallIf ||
        other.controlKind == kScKindReturn)
      continue;
    if (last->linkTarget == old) last->linkTarget = copy;
  }
  // Breaks are linked to their target again at every block build.
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next)
    if (m->breakTarget == old) m->breakTarget = copy;
  if (s->workspace) s->workspace->flags |= kScWsBlockEmptied;
  return kScOk;
}

bool blockOpensOrCalls(uint32_t kind) {
  return kind == kScKindLoop || kind == kScKindRep || kind == kScKindCall || kind == kScKindCallIf ||
         kind == kScKindReturn;
}

int32_t rematerialiseValue(RematContext& c, int32_t rangeIndex, int32_t value, bool withGroups) {
  ScCompileState* s = c.s;
  ScRegFileState* t = scCurrentTables(s);
  ScMachineInstr* def = t->entries[value].def;
  const uint32_t defFunction = def->functionIndex, defBlock = def->blockIndex;
  for (uint32_t f = 0; f < s->functionCount; ++f)
    if (c.blockBits[f]) std::memset(c.blockBits[f], 0, bitWords(s->functions[f]) * 4);
  setBit(c.blockBits[defFunction], defBlock - kScFirstCodeBlock);
  bool keep = true;
  uint32_t copies = 0;
  int32_t* link = &t->entries[value].firstLink;
  while (*link != -1) {
    ScValueLink& use = t->links[*link];
    ScMachineInstr* reader = use.reader;
    // 1. A read after the program, or one the copy could not stand for.
    if (!scIsRealInstr(reader) || use.position > 2) {
      keep = false;
      link = &use.nextOfEntry;
      continue;
    }
    const uint32_t f = reader->functionIndex, b = reader->blockIndex;
    ScFunction& fn = s->functions[f];
    const ScBlock& block = fn.blocks[b];
    // 2. A block that already holds the value: the defining one keeps the
    // definition, any other reads its copy.
    if (b >= kScFirstCodeBlock && testBit(c.blockBits[f], b - kScFirstCodeBlock)) {
      if (f == defFunction && b == defBlock) {
        keep = false;
        link = &use.nextOfEntry;
      } else {
        *link = use.nextOfEntry;
      }
      continue;
    }
    // 3. Readers inside a loop wait for the loop's count.
    if (withGroups && block.loopHeader > 0) {
      if (LoopGroup* g = groupOf(c, f, block.loopHeader))
        if (addToGroup(c, g, rangeIndex) != kScOk) return kScOutOfMemory;
      keep = false;
      link = &use.nextOfEntry;
      continue;
    }
    // 4. Loop openings, calls and returns take no instruction in front.
    if (b < kScFirstCodeBlock || blockOpensOrCalls(block.controlKind)) {
      keep = false;
      link = &use.nextOfEntry;
      continue;
    }
    // 5. A copy at the block's start serves this reader and every later
    // one of the block.
    if (insertAtBlockStart(s, f, b, def) != kScOk) return kScOutOfMemory;
    setBit(c.blockBits[f], b - kScFirstCodeBlock);
    ++copies;
    *link = use.nextOfEntry;
  }
  // A value no listed reader takes (an output the program's end reads) is
  // never removed.
  if (keep && copies) {
    scRemoveMachineInstr(defFunction, def, s, defBlock);
    t->entries[value].def = nullptr;
    t->ranges[rangeIndex].first = -1;
    t->ranges[rangeIndex].count = 0;
  } else {
    def->flags2 |= kScInsertedMark;
  }
  return kScOk;
}

void freeContext(RematContext& c) {
  ScCompileState* s = c.s;
  if (c.blockBits) {
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      void* bits = c.blockBits[f];
      scFreeMemory(&bits, s->options);
    }
    void* rows = c.blockBits;
    scFreeMemory(&rows, s->options);
  }
  if (c.groups) {
    for (uint32_t i = 0; i < c.groupCount; ++i) {
      void* list = c.groups[i].values;
      scFreeMemory(&list, s->options);
    }
    void* table = c.groups;
    scFreeMemory(&table, s->options);
  }
}

int32_t allocCleared(ScCompileState* s, uint32_t bytes, void** out) {
  if (scAllocMemory(bytes, out, s->options) != kScOk) return kScOutOfMemory;
  std::memset(*out, 0, bytes);
  return kScOk;
}

int32_t rematerialise(RematContext& c) {
  ScCompileState* s = c.s;
  if (allocCleared(s, s->functionCount * sizeof(uint32_t*), reinterpret_cast<void**>(&c.blockBits)) != kScOk)
    return kScOutOfMemory;
  uint32_t loops = 0;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (allocCleared(s, bitWords(s->functions[f]) * 4, reinterpret_cast<void**>(&c.blockBits[f])) != kScOk)
      return kScOutOfMemory;
    loops += s->functions[f].loopCount;
  }
  if (loops) {
    if (allocCleared(s, loops * sizeof(LoopGroup), reinterpret_cast<void**>(&c.groups)) != kScOk)
      return kScOutOfMemory;
    c.groupCount = loops;
  }
  ScRegFileState* t = scCurrentTables(s);
  const uint32_t ranges = t->rangeCount;
  for (uint32_t r = 0; r < ranges; ++r) {
    t = scCurrentTables(s);
    const ScValueRange& range = t->ranges[r];
    if (range.count != 1 || range.first < 0) continue;
    const ScValueEntry& v = t->entries[range.first];
    if (!scIsRealInstr(v.def) || (v.flags & 3) || !constantOnly(v.def)) continue;
    if (v.def->blockIndex < kScFirstCodeBlock) continue;
    if (rematerialiseValue(c, static_cast<int32_t>(r), range.first, true) != kScOk) return kScOutOfMemory;
  }
  for (uint32_t i = 0; i < c.groupCount; ++i) {
    const LoopGroup& g = c.groups[i];
    if (g.count < kLoopReadersToCopy) continue;
    for (uint32_t k = 0; k < g.count; ++k) {
      t = scCurrentTables(s);
      const ScValueRange& range = t->ranges[g.values[k]];
      if (range.first < 0 || !scIsRealInstr(t->entries[range.first].def)) continue;
      if (rematerialiseValue(c, g.values[k], range.first, false) != kScOk) return kScOutOfMemory;
    }
  }
  return kScOk;
}

}  // namespace

int32_t scRematerialiseConstantValues(ScCompileState* s) {
  if (!scCurrentTables(s)) return kScOk;
  RematContext c{s, nullptr, nullptr, 0};
  const int32_t rc = rematerialise(c);
  freeContext(c);
  return rc;
}

}  // namespace zticd
