// Texture-dependency depth (see the header).
#include "compiler/sc_predicate_skips.h"

#include <cstring>

#include "compiler/sc_memory.h"
#include "compiler/sc_value_tables.h"

namespace zticd {

bool scIsTextureOperation(uint32_t opcodeWord) {
  // Only the low 14 bits choose the operation, so 0x5F00 is tested as 0x1F00 and counts as a
  // texture operation.
  const uint32_t op = opcodeWord & 0x3FFF;
  return (op >= 0x1F00 && op <= 0x1F7F) || op == 0x1034 || op == 0x1039 || op == 0x103A ||
         (op >= 0x103D && op <= 0x1041);
}

int32_t scCountTextureDepth(ScCompileState* state) {
  const ScRegFileState& t = state->workspace->regFiles[0];
  uint32_t span = 0;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      m->textureDepth = 0;
      // span ends one past the highest pool index among the listed instructions, which is what
      // lets poolIndex index firstDefined directly.
      if (m->poolIndex + 1 > span) span = m->poolIndex + 1;
    }
  }
  if (span == 0) return kScOk;
  // The value entries each instruction defines, chained by entry index.
  void* memory = nullptr;
  // One block holds both arrays: span chain heads first, then a next link per value entry.
  const uint32_t bytes = (span + t.entryCount + 1) * static_cast<uint32_t>(sizeof(int32_t));
  if (scAllocMemory(bytes, &memory, state->options) != kScOk || !memory) return kScOutOfMemory;
  auto* firstDefined = static_cast<int32_t*>(memory);
  int32_t* nextDefined = firstDefined + span;
  // Filling with 0xFF bytes makes each int32_t -1, the end mark of the chains.
  std::memset(memory, 0xFF, bytes);
  // Entries are pushed at the head of their chain, so going backwards leaves every chain in
  // ascending entry order.
  for (uint32_t e = t.entryCount; e-- > 0;) {
    const ScValueEntry& v = t.entries[e];
    if (!scIsRealInstr(v.def) || v.def->poolIndex >= span) continue;
    nextDefined[e] = firstDefined[v.def->poolIndex];
    firstDefined[v.def->poolIndex] = static_cast<int32_t>(e);
  }
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next) {
      // By now the earlier writers have raised q to the largest depth among its sources, and a
      // fetch adds itself on top. A fetch gets 1, an add reading it 1, and a fetch reading that
      // add 2.
      if (scIsTextureOperation(q->opcodeWord)) ++q->textureDepth;
      if (q->textureDepth == 0 || q->result.kind != 0) continue;
      // Only the components q really writes have entries of their own.
      for (int32_t e = firstDefined[q->poolIndex]; e != -1; e = nextDefined[e]) {
        for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry) {
          ScMachineInstr* reader = t.links[l].reader;
          if (scIsRealInstr(reader) && reader->textureDepth < q->textureDepth) reader->textureDepth = q->textureDepth;
        }
      }
    }
  }
  scFreeMemory(&memory, state->options);
  return kScOk;
}

}  // namespace zticd
