// Dead-code elimination: every machine instruction whose result nobody
// needs goes. Marking starts from the instructions that must stay (outputs
// read at the program's end, side effects, flow control, writes of the
// other register files) and follows register file 0's value table back
// from each needed reader to the definitions it reads. The sweep also
// drops copies of a register onto itself and turns a select of two equal
// sources into a MOV.
#include "compiler/optimise/sc_dead_code.h"

#include <cstring>

#include "compiler/encode/sc_predicate_skips.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kOpReadsResult = 0x8000;
constexpr uint32_t kOpFlow = 0x1000000;
constexpr uint32_t kOpIndexed = 0x40000000;
constexpr uint32_t kGroupMember = 0x4;          // flag word A
constexpr uint32_t kComponentEnable = 0x100000;  // flag word A
constexpr uint32_t kWordCopy = 0x8003102F;
constexpr uint32_t kWordMove = 0xD003132A;
constexpr uint32_t kWordSelect = 0x82070300;
constexpr uint32_t kWordEmitA = 0x82429047;
constexpr uint32_t kWordEmitB = 0x8002105F;
constexpr uint32_t kWordWait = 0x80201F90;
constexpr uint32_t kWordLoopCounter = 0x8100102D;

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

template <typename Each>
void forEachCodeInstr(ScCompileState* s, Each each) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m;) {
        ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
        if (!each(f, b, m)) break;
        m = next;
      }
    }
  }
}

// An instruction that stays whatever reads its result: it has effects of
// its own, or writes where file 0's table does not follow every reader.
bool alwaysNeeded(const ScMachineInstr* m) {
  const uint32_t w = m->opcodeWord, field = w & 0x3FFF;
  if (!(w & kOpWritesResult) || (w & (kOpReadsResult | kOpFlow))) return true;
  if (w == kWordEmitA || w == kWordEmitB || w == kWordWait || w == kWordLoopCounter) return true;
  if (field >= 4096 && field <= 4098) return true;
  if ((w & kOpIndexed) && (m->flags & kComponentEnable)) return true;
  if (m->flags & kGroupMember) return true;
  if (m->next && (m->next->flags & kGroupMember)) return true;  // the head of a group
  if (m->result.kind != 0) return true;
  const uint32_t code = m->result.registerCode;
  return !scIsTempCode(code) && !scIsOutputMapCode(code);
}

struct Marking {
  ScCompileState* s;
  uint8_t* live;          // per pool index: 1 not (yet) needed, 0 needed
  uint32_t poolSpan;
  ScMachineInstr** work;  // the instructions still to follow
  uint32_t workCount;
  int32_t* readsHead;     // per pool index: the first link it reads, -1 none
  int32_t* readsNext;     // per link
  int32_t* entryOfLink;   // per link
  uint8_t* defined;       // per pool index: 1 when the table holds a value it defines
};

void need(Marking& k, ScMachineInstr* m) {
  if (!scIsRealInstr(m) || m->poolIndex >= k.poolSpan || !k.live[m->poolIndex]) return;
  k.live[m->poolIndex] = 0;
  k.work[k.workCount++] = m;
}

bool isSelfCopy(const ScCompileState* s, const ScMachineInstr* m) {
  const ScMachineOperand& src = m->sources[0];
  const bool move = m->opcodeWord == kWordCopy || (m->opcodeWord == kWordMove && src.modifier == 0 &&
                                                  m->result.shiftScale == 0);
  if (!move || src.modifier != 0) return false;
  if (m->result.modifier != 0 && m->result.modifier != 2) return false;
  if ((m->opcodeWord & kOpIndexed) && (m->flags & kComponentEnable)) return false;
  if (src.registerCode != m->result.registerCode || src.kind != m->result.kind) return false;
  if (vectorForm(s))
    for (uint32_t c = 0; c < 4; ++c)
      if ((m->result.writeMask >> c & 1) && (src.selector[c] & 3) != c) return false;
  return true;
}

bool sameSource(const ScCompileState* s, const ScMachineOperand& a, const ScMachineOperand& b) {
  if (a.registerCode != b.registerCode || a.kind != b.kind || a.modifier != b.modifier) return false;
  return !vectorForm(s) || std::memcmp(a.selector, b.selector, 4) == 0;
}

int32_t allocCleared(ScCompileState* s, uint32_t bytes, void** out) {
  if (scAllocMemory(bytes ? bytes : 4, out, s->options) != kScOk) return kScOutOfMemory;
  std::memset(*out, 0, bytes ? bytes : 4);
  return kScOk;
}

}  // namespace

int32_t scOptimiseValues(ScCompileState* s) {
  scSelectRegisterFile(s, 0);
  if (const int32_t r = scResetValueTables(s); r != kScOk) return r;
  if (const int32_t r = scBuildValueTable(s); r != kScOk) return r;
  scFreeFunctionTables(s);
  const ScRegFileState& t = *scCurrentTables(s);
  // The pool indices in use.
  uint32_t span = 1, count = 0;
  forEachCodeInstr(s, [&](uint32_t, uint32_t, ScMachineInstr* m) {
    if (m->poolIndex + 1 > span) span = m->poolIndex + 1;
    ++count;
    return true;
  });
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (ScMachineInstr* m = s->functions[f].firstMachine; m; m = m == s->functions[f].lastMachine ? nullptr : m->next)
      if (m->poolIndex + 1 > span) span = m->poolIndex + 1;
  void* blocks[6] = {};
  const uint32_t links = t.linkCount + 1;
  int32_t rc = allocCleared(s, span, &blocks[0]);
  if (rc == kScOk) rc = allocCleared(s, span * static_cast<uint32_t>(sizeof(ScMachineInstr*)), &blocks[1]);
  if (rc == kScOk) rc = allocCleared(s, span * 4, &blocks[2]);
  if (rc == kScOk) rc = allocCleared(s, links * 4, &blocks[3]);
  if (rc == kScOk) rc = allocCleared(s, links * 4, &blocks[4]);
  if (rc == kScOk) rc = allocCleared(s, span, &blocks[5]);
  if (rc != kScOk) {
    for (void*& b : blocks) scFreeMemory(&b, s->options);
    return rc;
  }
  Marking k{s,
            static_cast<uint8_t*>(blocks[0]),
            span,
            static_cast<ScMachineInstr**>(blocks[1]),
            0,
            static_cast<int32_t*>(blocks[2]),
            static_cast<int32_t*>(blocks[3]),
            static_cast<int32_t*>(blocks[4]),
            static_cast<uint8_t*>(blocks[5])};
  for (uint32_t i = 0; i < span; ++i) k.readsHead[i] = -1;
  std::memset(k.live, 1, span);
  // Which instruction reads which value: the links by reader.
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    const ScValueEntry& v = t.entries[e];
    if (scIsRealInstr(v.def) && v.def->poolIndex < span) k.defined[v.def->poolIndex] = 1;
    for (int32_t l = v.firstLink; l != -1; l = t.links[l].nextOfEntry) {
      ScMachineInstr* reader = t.links[l].reader;
      k.entryOfLink[l] = static_cast<int32_t>(e);
      if (!scIsRealInstr(reader) || reader->poolIndex >= span) continue;
      k.readsNext[l] = k.readsHead[reader->poolIndex];
      k.readsHead[reader->poolIndex] = l;
    }
  }
  // Roots: instructions that stay, and definitions read after the program
  // (or by something outside the blocks walked).
  forEachCodeInstr(s, [&](uint32_t, uint32_t, ScMachineInstr* m) {
    if (alwaysNeeded(m) || !k.defined[m->poolIndex]) need(k, m);
    return true;
  });
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    const ScValueEntry& v = t.entries[e];
    if (!scIsRealInstr(v.def)) continue;
    for (int32_t l = v.firstLink; l != -1; l = t.links[l].nextOfEntry)
      if (!scIsRealInstr(t.links[l].reader)) need(k, v.def);
  }
  // Marking: a needed reader needs every definition it reads.
  while (k.workCount) {
    ScMachineInstr* f = k.work[--k.workCount];
    for (int32_t l = k.readsHead[f->poolIndex]; l != -1; l = k.readsNext[l]) need(k, t.entries[k.entryOfLink[l]].def);
  }
  // The sweep.
  forEachCodeInstr(s, [&](uint32_t f, uint32_t b, ScMachineInstr* m) {
    if (k.live[m->poolIndex] || isSelfCopy(s, m)) {
      scRemoveMachineInstr(f, m, s, b);
      return s->functions[f].blocks[b].firstMachineInstr != nullptr;
    }
    if (m->opcodeWord == kWordSelect && scUsesSource(m, 0) && scUsesSource(m, 1) &&
        sameSource(s, m->sources[0], m->sources[1]))
      m->opcodeWord = kWordMove;
    return true;
  });
  // A program with calls or conditional branches has its texture-dependency
  // depths recounted over the instructions that stay.
  if (s->workspace && (s->workspace->properties & kScPropBranches)) {
    scSelectRegisterFile(s, 0);
    rc = scCountTextureDepth(s);
  }
  for (void*& block : blocks) scFreeMemory(&block, s->options);
  return rc;
}

}  // namespace zticd
