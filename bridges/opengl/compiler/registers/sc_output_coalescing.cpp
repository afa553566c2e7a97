// Output-register coalescing: at the end of the program an output
// register component that only receives a MOV of a temporary, whose value
// nothing else reads, is written by the temporary's definitions directly
// and the MOV goes. The copies that hold at the program's end come from
// the block copy table that copy propagation kept.
#include "compiler/registers/sc_output_coalescing.h"

#include <cstring>

#include "compiler/optimise/sc_copy_propagation.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kRelativeOutputWrite = 0x80;  // program flags: an output written through an index
constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kOpReadsResult = 0x8000;

bool isInputCode(uint32_t code) { return code >= kScInputMapBase && code < kScOutputMapBase; }

bool inList(const ScCompileState* s, const ScMachineInstr* m) {
  if (m->functionIndex >= s->functionCount) return false;
  const ScFunction& fn = s->functions[m->functionIndex];
  for (const ScMachineInstr* x = fn.firstMachine; x; x = x == fn.lastMachine ? nullptr : x->next)
    if (x == m) return true;
  return false;
}

// The copy still stands in the program as the table recorded it.
bool copyStands(const ScCompileState* s, const ScCopyRecord& r) {
  const ScMachineInstr* m = r.instr[0];
  return m && scIsCopyCandidate(m) && m->scalarComponent == 0 && m->result.registerCode == r.dest &&
         m->result.kind == r.destKind && m->sources[0].registerCode == r.source &&
         m->sources[0].kind == r.sourceKind && inList(s, m);
}

// Nothing between `from` and `to` (same block, `from` first) writes or
// reads through its result field the output component `code`.
bool clearBetween(const ScMachineInstr* from, const ScMachineInstr* to, uint32_t code) {
  if (from->blockIndex != to->blockIndex || from->functionIndex != to->functionIndex) return false;
  for (const ScMachineInstr* m = from->next; m; m = m->next) {
    if (m == to) return true;
    if ((m->opcodeWord & (kOpWritesResult | kOpReadsResult)) && m->result.kind == 0 &&
        (m->result.registerCode & ~3u) == (code & ~3u))
      return false;
  }
  return false;
}

// The definitions of the temporary a copy reads, when every one of them
// is read by the copy alone and can write the output instead: their
// count (at most 4), 0 when the copy must stay.
uint32_t soleDefinitions(ScCompileState* s, const ScMachineInstr* copy, ScMachineInstr* defs[4]) {
  const ScRegFileState& t = *scCurrentTables(s);
  const uint32_t source = copy->sources[0].registerCode;
  uint32_t n = 0;
  for (int32_t e = -1; scNextValueOfRegister(s, &e, source) != -1;) {
    const ScValueEntry& v = t.entries[e];
    bool readsHere = false;
    uint32_t uses = 0;
    for (int32_t l = v.firstLink; l != -1; l = t.links[l].nextOfEntry) {
      ++uses;
      if (t.links[l].reader == copy) readsHere = true;
    }
    if (!readsHere) continue;
    if (uses != 1 || !scIsRealInstr(v.def) || n == 4) return 0;
    ScMachineInstr* d = v.def;
    if (d->scalarComponent != 0 || d->result.kind != 0 || d->result.registerCode != source) return 0;
    if (!(d->opcodeWord & kOpWritesResult) || (d->opcodeWord & kOpReadsResult)) return 0;
    if ((d->opcodeWord & 0x40000000) && (d->flags & 0x100000)) return 0;
    if (!clearBetween(d, copy, copy->result.registerCode)) return 0;
    defs[n++] = d;
  }
  return n;
}

}  // namespace

int32_t scCoalesceOutputRegisters(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return kScOutOfMemory;
  const bool retained = o->blockTableRetained && o->blockTable.records;
  if (!retained || (s->programFlags & kRelativeOutputWrite) || (s->modeFlags & kScModeVector)) {
    scFreeCopyTable(s, 1);
    return kScOk;
  }
  scSelectRegisterFile(s, 0);
  scReleaseValueLists(s);
  int32_t rc = scResetValueTables(s);
  if (rc == kScOk) rc = scBuildValueTable(s);
  // The output registers examined (no output is bound to an input here:
  // every output keeps a register of its own).
  uint8_t handled[kScOutputCopies] = {};
  for (uint32_t i = 0; rc == kScOk && i < o->blockTable.count; ++i) {
    const ScCopyRecord& r = o->blockTable.records[i];
    if (!r.valid || !scIsOutputMapCode(r.dest) || r.destKind != 0 || r.sourceKind == 3) continue;
    if (r.source >= kScOutputMapBase) continue;
    const uint32_t reg = (r.dest - kScOutputMapBase) & ~3u;
    if (reg >= kScOutputCopies || handled[reg]) continue;
    for (uint32_t c = 0; c < 4; ++c) handled[reg + c] = 1;
    // Every component of the register with a standing copy of a
    // temporary read by nothing else.
    for (uint32_t c = 0; c < 4; ++c) {
      const int32_t k = scFindCopyForRegister(s, kScOutputMapBase + reg + c, 15, 0);
      if (k < 0) continue;
      const ScCopyRecord copy = o->blockTable.records[k];
      if (copy.sourceKind != 0 || isInputCode(copy.source) || !scIsTempCode(copy.source)) continue;
      if (!copyStands(s, copy)) continue;
      ScMachineInstr* defs[4] = {};
      const uint32_t n = soleDefinitions(s, copy.instr[0], defs);
      if (n == 0) continue;
      for (uint32_t d = 0; d < n; ++d) {
        defs[d]->result.registerCode = copy.dest;
        defs[d]->result.kind = 0;
      }
      ScMachineInstr* mov = copy.instr[0];
      scRemoveMachineInstr(mov->functionIndex, mov, s, mov->blockIndex);
    }
  }
  scFreeCopyTable(s, 1);
  scSelectRegisterFile(s, 0);
  scReleaseValueLists(s);
  scFreeFunctionTables(s);
  return rc;
}

}  // namespace zticd
