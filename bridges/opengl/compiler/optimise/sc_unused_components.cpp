// Result-component dropping for pixel programs. Register file 0's value
// table is built afresh; a component-enable instruction's enabled result
// component whose value has no reader (not even a read after the program)
// loses its enable bit, in the sample-control word and in the copy of it
// the passes read. Whole-register (vector) form keeps one value per
// register, which does not say which components are read, so such programs
// are left alone.
#include "compiler/optimise/sc_unused_components.h"

#include "compiler/optimise/sc_dead_code.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kProjectedDone = 0x200000;  // flag word B: already handed to the fold
constexpr uint32_t kEnableShift = 25;

// Clears the enables of `m`'s result components nobody reads: true when
// one went.
bool dropUnread(ScCompileState* s, ScMachineInstr* m) {
  const ScRegFileState& t = *scCurrentTables(s);
  bool changed = false;
  for (uint32_t k = 0; k <= m->scalarComponent && k < 4; ++k) {
    const uint32_t bit = 1u << (kEnableShift + k);
    if (!(m->flags3 & bit)) continue;
    const int32_t e = scFindValue(s, scAdvanceCode(m->result.registerCode, k), m);
    if (e == -1 || t.entries[e].firstLink != -1) continue;
    // The encoder reads the sample-control word, the passes its copy.
    m->flags3 &= ~bit;
    m->textureDescriptor &= ~bit;
    changed = true;
  }
  return changed;
}

}  // namespace

int32_t scDropUnusedComponents(ScCompileState* s) {
  if (s->version >> 16 != kScKindPixel) return kScOk;
  scSelectRegisterFile(s, 0);
  if (const int32_t r = scResetValueTables(s); r != kScOk) return r;
  if (const int32_t r = scBuildValueTable(s); r != kScOk) return r;
  const bool whole = scIsWholeRegisterForm(s);
  bool changed = false;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
        if (!(m->opcodeWord & kScOpComponentEnable) || (m->flags2 & kProjectedDone)) continue;
        if (!whole && m->result.kind == 0 && dropUnread(s, m)) changed = true;
        if (scFoldProjectedCoordinates(s, m)) {
          m->flags2 |= kProjectedDone;
          changed = true;
        }
      }
    }
  }
  int32_t rc = kScOk;
  if (changed && (s->options->optionsA & 0x10)) rc = scOptimiseValues(s);
  for (const uint32_t file : {1u, 2u, 3u, 0u}) {
    scSelectRegisterFile(s, file);
    scReleaseValueLists(s);
  }
  return rc;
}

}  // namespace zticd
