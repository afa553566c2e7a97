// Local redundancy elimination: the available table of one block, the
// reuse of an earlier result and the per-function driver that alternates
// it with copy propagation.
#include "compiler/optimise/sc_redundancy.h"

#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// Walks a block forward once, holding the computations whose inputs are still intact in a linked
// list threaded by index through one growable array. An instruction first has its sources renamed
// through the copy table, then is recorded as a copy, turned into a MOV of a listed result, or
// listed itself, and last its write drops the entries that read what it overwrote. Entries survive
// an overwrite of their own result register, because a reused result is first moved to a fresh
// register. The per-function driver repeats this walk and copy propagation on a block until a
// round brings nothing new.
constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kOpReadsResult = 0x8000;
constexpr uint32_t kOpFlow = 0x1000000;
constexpr uint32_t kOpIndexed = 0x40000000;
constexpr uint32_t kOpIndexedArrays = 0x4000;   // reads through the index register's arrays
constexpr uint32_t kOpSampleForm = 0x100000;
constexpr uint32_t kOpSource1Kept = 0x400000;
constexpr uint32_t kOpSource0Kept = 0x200000;
constexpr uint32_t kGroupMember = 0x4;           // flag word A
constexpr uint32_t kFlagA8 = 0x8;
constexpr uint32_t kComponentEnable = 0x100000;  // flag word A
constexpr uint32_t kNotReused = 0x100;           // flag word B
constexpr uint32_t kWordFile3 = 0x8242103C;
constexpr uint32_t kWordLiteral = 0x80211F80;
constexpr uint32_t kWordMove = 0xD003132A;
constexpr uint32_t kWordSourceComponent = 0x8043102C;

// Components covered by a scalar operand of component c in an instruction
// of n extra components, at n + 4 c.
constexpr uint8_t kCovered[16] = {1, 3, 7, 15, 2, 6, 14, 15, 4, 12, 13, 15, 8, 9, 11, 15};

// The two forms name registers differently. In vector form a register code is a whole register,
// narrowed by selectors and write masks; in scalar form the low two bits of the code pick the
// component and the remaining bits the register.
bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// Sources 0 and 1 have their own bits in the opcode word, while source 2 counts as read when the
// low 14 bits are at most 768. Slots that are not read may hold stale operands, so loops over
// sources must ask here first.
bool usesSource(const ScMachineInstr* m, uint32_t i) {
  return i == 0 ? (m->opcodeWord & 0x20000) != 0 : i == 1 ? (m->opcodeWord & 0x40000) != 0 : (m->opcodeWord & 0x3FFF) <= 768;
}

bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

// The clamp to 3 keeps the table index within its row of four, so the largest index is 3 + 4 * 3 =
// 15.
uint32_t extraOf(const ScMachineInstr* m) { return m->scalarComponent > 3 ? 3 : m->scalarComponent; }

// Coverage wraps around inside the register. Component 2 with one extra is index 9, mask 12
// (components 2 and 3); with two extras it is index 10, mask 13, which adds component 0.
uint32_t coveredMask(uint32_t code, const ScMachineInstr* m) { return kCovered[extraOf(m) + 4 * (code & 3)]; }

// The components of a vector-form source the instruction reads under its
// write mask.
uint32_t selectedMask(const ScMachineOperand& op, uint32_t writeMask) {
  // With write mask 5 and selectors {2, 1, 3, 0}, components 0 and 2 are written and read source
  // components 2 and 3, giving mask 12; the selectors of unwritten components do not count.
  uint32_t selected = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (writeMask >> c & 1) selected |= 1u << (op.selector[c] & 3);
  return selected;
}

// Does `reader` read a register `writer` writes?
bool readsWrittenRegister(const ScCompileState* s, const ScMachineInstr* reader, const ScMachineInstr* writer) {
  const uint32_t code = writer->result.registerCode, kind = writer->result.kind;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!usesSource(reader, i)) continue;
    const ScMachineOperand& op = reader->sources[i];
    if (op.kind != kind) continue;
    if (vectorForm(s)) {
      if (op.registerCode == code && (selectedMask(op, reader->result.writeMask) & writer->result.writeMask)) return true;
    } else if ((op.registerCode & ~3u) == (code & ~3u)) {
      return true;
    }
  }
  return false;
}

ScOptimiserTables* tablesOf(ScCompileState* s) { return scOptimiserTables(s); }

// Takes an entry out of the list but leaves its array slot unused, so the indices held by other
// entries stay valid until the table is freed.
void unlinkEntry(ScOptimiserTables* o, int32_t e) {
  ScAvailEntry& a = o->avail[e];
  if (a.previous != -1)
    o->avail[a.previous].next = a.next;
  else
    o->availHead = a.next;
  if (a.next != -1)
    o->avail[a.next].previous = a.previous;
  else
    o->availTail = a.previous;
  a.next = a.previous = -1;
}

}  // namespace

uint32_t scFreshResultRegister(ScCompileState* s, uint32_t kind) {
  if (kind == 1) return scNewLabelNumber(s);
  return scNewCopyRegister(s);
}

void scFreeAvailTable(ScCompileState* s) {
  ScOptimiserTables* o = tablesOf(s);
  if (!o) return;
  for (uint32_t i = 0; i < o->availCount && o->avail; ++i) {
    void* list = o->avail[i].instances;
    scFreeMemory(&list, s->options);
  }
  void* table = o->avail;
  scFreeMemory(&table, s->options);
  o->avail = nullptr;
  o->availCount = o->availCapacity = 0;
  // The empty mark is -1 because 0 is a valid slot. scInitAvailTable relies on this reset and does
  // not set the two ends itself.
  o->availHead = o->availTail = -1;
}

int32_t scInitAvailTable(ScCompileState* s) {
  ScOptimiserTables* o = tablesOf(s);
  if (!o) return kScOutOfMemory;
  scFreeAvailTable(s);
  void* table = nullptr;
  if (scAllocMemory(kScAvailStep * sizeof(ScAvailEntry), &table, s->options) != kScOk) return kScOutOfMemory;
  std::memset(table, 0, kScAvailStep * sizeof(ScAvailEntry));
  o->avail = static_cast<ScAvailEntry*>(table);
  o->availCapacity = kScAvailStep;
  return kScOk;
}

bool scIsRedundancyCandidate(const ScMachineInstr* m) {
  const uint32_t w = m->opcodeWord, field = w & 0x3FFF;
  // This same pair of bits makes scKillAvailEntries drop the whole list, so such an instruction
  // ends entries and never becomes one.
  if ((w & kOpIndexed) && (m->flags & kComponentEnable)) return false;
  if (field >= 4096 && field <= 4098) return false;
  if ((w & kOpFlow) || field == 8080) return false;
  if (m->flags & kGroupMember) return false;
  if (w == kWordFile3 || (w & kOpReadsResult)) return false;
  if (m->flags2 & kNotReused) return false;
  // What a guard may leave unwritten, and instructions of several result
  // components, are not computations of one value.
  if (!(w & kOpWritesResult) || guarded(m) || m->scalarComponent != 0) return false;
  return true;
}

// The test is not symmetric: the earlier instruction may write more components than the later one,
// but not fewer. The result registers are left out of the comparison, since reuse gives the
// earlier result a new register anyway.
bool scSameComputation(const ScMachineInstr* a, const ScMachineInstr* b, bool vector) {
  const uint32_t w = a->opcodeWord, field = w & 0x3FFF;
  if (w != b->opcodeWord) return false;
  if ((field == 2072 || field == 2336 || field == 4128) && a->conditionCode != b->conditionCode) return false;
  // An earlier mask of 7 serves a later mask of 3, as 3 & ~7 is 0; the other way round 7 & ~3
  // leaves 4 and the pair is refused.
  if (vector && (b->result.writeMask & ~a->result.writeMask & 15)) return false;
  if ((w & kOpSource1Kept) && a->sources[1].registerCode != b->sources[1].registerCode) return false;
  if ((w & kOpSource0Kept) &&
      (a->sources[0].registerCode != b->sources[0].registerCode || a->sources[0].kind != b->sources[0].kind))
    return false;
  if ((w & kOpSampleForm) && (a->flags3 != b->flags3 || a->textureDescriptor != b->textureDescriptor)) return false;
  if (!vector && a->scalarComponent != b->scalarComponent) return false;
  if (a->result.kind != b->result.kind || a->result.shiftScale != b->result.shiftScale) return false;
  // The modifier bit of value 2 may differ between the two; all other bits must agree.
  if ((a->result.modifier & ~2u) != (b->result.modifier & ~2u)) return false;
  if ((a->flags & (kGroupMember | kComponentEnable | kFlagA8 | 0xF0000)) !=
      (b->flags & (kGroupMember | kComponentEnable | kFlagA8 | 0xF0000)))
    return false;
  if (a->immediateA != b->immediateA || a->immediateB != b->immediateB) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!usesSource(a, i)) continue;
    const ScMachineOperand& x = a->sources[i];
    const ScMachineOperand& y = b->sources[i];
    if (x.registerCode != y.registerCode || x.kind != y.kind || x.modifier != y.modifier) return false;
    // All four selectors must agree, even those of unwritten components, so some equal
    // computations go unmatched.
    if (vector && std::memcmp(x.selector, y.selector, 4) != 0) return false;
  }
  (void)kWordSourceComponent;  // its source-1 component is part of the register code compared above
  return true;
}

int32_t scAddAvailEntry(ScMachineInstr* m, ScCompileState* s, uint32_t localOnly) {
  ScOptimiserTables* o = tablesOf(s);
  if (!o || !o->avail) return kScOutOfMemory;
  // An instruction that reads its own result changes what it computes.
  const bool vector = vectorForm(s);
  for (uint32_t i = 0; i < 3; ++i) {
    if (!usesSource(m, i)) continue;
    const ScMachineOperand& op = m->sources[i];
    if (op.kind != m->result.kind) continue;
    if (vector) {
      if (op.registerCode == m->result.registerCode && (selectedMask(op, m->result.writeMask) & m->result.writeMask))
        return kScOk;
    } else if ((op.registerCode & ~3u) == (m->result.registerCode & ~3u) &&
               (coveredMask(op.registerCode, m) & coveredMask(m->result.registerCode, m))) {
      return kScOk;
    }
  }
  // Growing one entry early keeps a spare slot in the table.
  if (o->availCount + 1 >= o->availCapacity) {
    void* table = o->avail;
    uint32_t capacity = o->availCapacity;
    if (scResizeMemory(sizeof(ScAvailEntry), kScAvailStep, s->options, &table, &capacity) != kScOk)
      return kScOutOfMemory;
    o->avail = static_cast<ScAvailEntry*>(table);
    // Just the added tail is cleared, from the old capacity upward, so the capacity field must be
    // updated after this line.
    std::memset(o->avail + o->availCapacity, 0, (capacity - o->availCapacity) * sizeof(ScAvailEntry));
    o->availCapacity = capacity;
  }
  const int32_t e = static_cast<int32_t>(o->availCount++);
  // The reference is taken after the growth step, since resizing may move the table.
  ScAvailEntry& a = o->avail[e];
  a = ScAvailEntry{};
  a.sharedRegister = -1;
  a.firstInstance = 0;
  a.lastInstance = -1;
  a.next = -1;
  // Entries are appended at the tail, so a search from the head meets the oldest computation
  // first.
  a.previous = o->availTail;
  if (o->availTail != -1)
    o->avail[o->availTail].next = e;
  else
    o->availHead = e;
  o->availTail = e;
  a.instr = m;
  // With localOnly zero the entry also gets an instance list starting with the instruction itself,
  // and lastInstance becomes 0 instead of -1.
  if (!localOnly) {
    void* list = nullptr;
    if (scAllocMemory(kScInstanceStep * sizeof(ScAvailInstance), &list, s->options) != kScOk) return kScOutOfMemory;
    a.instances = static_cast<ScAvailInstance*>(list);
    a.instanceCapacity = kScInstanceStep;
    a.instances[0] = {m, -1, 0};
    a.instanceCount = 1;
    a.lastInstance = 0;
  }
  return kScOk;
}

void scKillAvailEntries(ScCompileState* s, const ScMachineInstr* writer) {
  ScOptimiserTables* o = tablesOf(s);
  if (!o || !o->avail) return;
  for (int32_t e = o->availHead; e != -1;) {
    // The successor is read first because unlinking resets the entry's links to -1.
    const int32_t next = o->avail[e].next;
    const ScMachineInstr* m = o->avail[e].instr;
    // An entry dies when a register it reads is written, not when its own result is. Entries
    // reading through the index register's arrays also die at a writer with kOpReadsResult, and an
    // indexed writer with the component flag ends all entries.
    const bool dies = readsWrittenRegister(s, m, writer) ||
                      (m->opcodeWord == kWordFile3 && writer->opcodeWord == kWordFile3) ||
                      ((m->opcodeWord & kOpIndexedArrays) && (writer->opcodeWord & kOpReadsResult)) ||
                      ((writer->opcodeWord & kOpIndexed) && (writer->flags & kComponentEnable));
    if (dies) unlinkEntry(o, e);
    e = next;
  }
}

namespace {

// Does any instruction strictly between `from` and `to` write register
// `code` of `kind` (scalar form: any component of its register)?
bool writtenBetween(const ScCompileState* s, const ScMachineInstr* from, const ScMachineInstr* to, uint32_t code,
                    uint32_t kind, uint32_t mask) {
  // Both ends are excluded, and `from` must come before `to` in the chain; otherwise the walk runs
  // on to the end of the chain.
  for (const ScMachineInstr* m = from->next; m && m != to; m = m->next) {
    // Either opcode bit makes the result register count as written here.
    if (!(m->opcodeWord & (kOpWritesResult | kOpReadsResult)) || m->result.kind != kind) continue;
    if (vectorForm(s)) {
      if (m->result.registerCode == code && (m->result.writeMask & mask)) return true;
    } else if ((m->result.registerCode & ~3u) == (code & ~3u) &&
               (coveredMask(m->result.registerCode, m) & mask)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Given ADD r3 = r1 + r2 and later ADD r5 = r1 + r2, the first becomes ADD f = r1 + r2 followed by
// MOV r3 = f, and the second becomes MOV r5 = f. The value thus outlives a later write to r3. A
// further match reads f directly, with no second MOV after the first ADD.
int32_t scReuseEarlierResult(uint32_t block, ScCompileState* s, uint32_t function, ScMachineInstr* m) {
  ScOptimiserTables* o = tablesOf(s);
  if (!o || !o->avail) return 0;
  const bool vector = vectorForm(s);
  int32_t taken = -1;
  for (int32_t e = o->availHead; e != -1 && taken == -1; e = o->avail[e].next) {
    ScMachineInstr* earlier = o->avail[e].instr;
    if (!scSameComputation(earlier, m, vector)) continue;
    bool clean = true;
    for (uint32_t i = 0; i < 3 && clean; ++i) {
      if (!usesSource(m, i)) continue;
      const ScMachineOperand& op = m->sources[i];
      const uint32_t mask = vector ? selectedMask(op, m->result.writeMask) : coveredMask(op.registerCode, m);
      // A source written since the earlier instruction means that the same operand text now stands
      // for another value; the search then goes on to the next entry.
      if (writtenBetween(s, earlier, m, op.registerCode, op.kind, mask)) clean = false;
    }
    if (clean) taken = e;
  }
  if (taken == -1) return 0;
  ScAvailEntry& a = o->avail[taken];
  ScMachineInstr* e = a.instr;
  const uint32_t kind = e->result.kind;
  if (a.sharedRegister == -1) {
    const uint32_t fresh = scFreshResultRegister(s, kind);
    ScMachineInstr* move = e;
    if (scInsertMachineInstrInBlock(s, &move, 0) != kScOk) return static_cast<int32_t>(kScOutOfMemory);
    (void)block;
    (void)function;
    move->opcodeWord = kWordMove;
    // The old destination and write mask must be copied before the earlier instruction is pointed
    // at the fresh register below.
    move->result = e->result;
    // The modifier and scale already took effect when the earlier instruction wrote its result, so
    // the MOV must not apply them again.
    move->result.modifier = 0;
    move->result.shiftScale = 0;
    move->scalarComponent = e->scalarComponent;
    move->sources[0].registerCode = fresh;
    move->sources[0].kind = kind;
    move->sources[0].modifier = 0;
    move->sources[0].packedSelector = 0;
    for (uint8_t c = 0; c < 4; ++c) move->sources[0].selector[c] = c;
    e->result.registerCode = fresh;
    // The literal can fill the whole fresh register, while the MOV keeps the original mask and
    // leaves the other components of the old destination alone.
    if (vector && e->opcodeWord == kWordLiteral) e->result.writeMask = 15;
    a.sharedRegister = static_cast<int32_t>(fresh);
    // The copy holds at `m` when nothing between writes its destination.
    const uint32_t destMask = vector ? (move->result.writeMask & 15) : coveredMask(move->result.registerCode, move);
    // The block walk has already passed this position and will not visit the new MOV, so its copy
    // is recorded here. If the old destination was overwritten before `m`, recording it would hand
    // later readers a wrong value.
    if (!writtenBetween(s, move, m, move->result.registerCode, move->result.kind, destMask))
      if (scRegisterCopy(s, move, move->result.writeMask, 1, -1) != kScOk) return static_cast<int32_t>(kScOutOfMemory);
  }
  // The result register and write mask of `m` stay, so its readers need no change. The MOV word
  // marks source 0 alone as read, so the leftover sources 1 and 2 are ignored.
  m->opcodeWord = kWordMove;
  m->sources[0].registerCode = static_cast<uint32_t>(a.sharedRegister);
  m->sources[0].kind = kind;
  m->sources[0].modifier = 0;
  m->result.shiftScale = 0;
  m->result.modifier = 0;
  m->flags &= ~(kGroupMember | kFlagA8 | kComponentEnable);
  if (vector) {
    for (uint8_t c = 0; c < 4; ++c) m->sources[0].selector[c] = c;
    m->sources[0].packedSelector = 0;
  }
  return 1;
}

int32_t scEliminateRedundancyInBlock(ScCompileState* s, uint32_t function, uint32_t blockIndex, uint32_t* changed) {
  if (scInitCopyTable(s, blockIndex, function, 1, 0) != kScOk) return kScOutOfMemory;
  if (scInitAvailTable(s) != kScOk) return kScOutOfMemory;
  ScBlock& block = s->functions[function].blocks[blockIndex];
  int32_t rc = kScOk;
  for (ScMachineInstr* m = block.firstMachineInstr; m && rc == kScOk;) {
    bool again = false;
    // Decided once per instruction, before its sources are renamed, and cleared after a reuse so
    // that the resulting MOV is neither searched for nor listed.
    bool candidate = scIsRedundancyCandidate(m);
    do {
      again = false;
      // Renaming comes first so that equal values carry equal names: after MOV r4 = r1, the sum r4
      // + r2 reads r1 + r2 and can match an earlier one.
      scRewriteSourcesThroughCopies(s, m);
      // The instruction reads its sources before it writes, so copies touching its result are
      // dropped after the renaming, and before the instruction may record a copy of its own.
      if (m->opcodeWord & (kOpWritesResult | kOpReadsResult)) scKillCopiesOfResult(s, m);
      if (scIsCopyCandidate(m) && m->sources[0].kind != 3) {
        if (scRegisterCopy(s, m, m->result.writeMask, 1, -1) != kScOk) rc = kScOutOfMemory;
      } else if (candidate) {
        const int32_t r = scReuseEarlierResult(blockIndex, s, function, m);
        if (r < 0) {
          rc = r;
        } else if (r == 1) {
          if (changed) *changed = 1;
          candidate = false;
          // A second pass over the same instruction, now a MOV, lets it enter the copy table so
          // that later readers can take the shared register directly.
          again = true;
          continue;
        } else if (scAddAvailEntry(m, s, 1) != kScOk) {
          rc = kScOutOfMemory;
        }
      }
    } while (again && rc == kScOk);
    if (rc != kScOk) break;
    // The kill waits until after the search, because r1 = r1 + r2 may still reuse an earlier r1 +
    // r2 computed from the old r1. In scalar form it also drops an entry just added that reads
    // another component of the register it writes.
    if (m->opcodeWord & (kOpWritesResult | kOpReadsResult)) scKillAvailEntries(s, m);
    // The walk stops at the block's recorded last instruction, whatever its next link holds.
    m = m == block.lastMachineInstr ? nullptr : m->next;
  }
  scFreeAvailTable(s);
  return rc;
}

int32_t scEliminateRedundancyInBlocks(ScCompileState* s, uint32_t function) {
  ScFunction& fn = s->functions[function];
  const bool keepTable = scIsSingleBlockProgram(s) && (s->options->optionsA & 0x20);
  // The first block without the valid flag ends the scan, whereas removed blocks are stepped over.
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
    if (fn.blocks[b].flags & kScBlockRemoved) continue;
    for (bool first = true;; first = false) {
      uint32_t reused = 0, copied = 0;
      if (const int32_t r = scEliminateRedundancyInBlock(s, function, b, &reused); r != kScOk) return r;
      // The first round goes on to copy propagation even without a reuse, since plain copies may
      // be waiting. If that round reuses nothing but propagates a copy, a second one runs, and it
      // stops here if the new names expose no match.
      if (!reused && !first) break;
      if (!fn.blocks[b].firstMachineInstr) break;
      if (const int32_t r = scPropagateCopiesInBlock(s, b, function, 0, &copied); r != kScOk) return r;
      if (keepTable) {
        // For a single-block program with this option bit set, the copy table is kept and marked
        // as retained instead of being freed after propagation.
        if (ScOptimiserTables* o = scOptimiserTables(s)) o->blockTableRetained = 1;
      } else {
        scFreeCopyTable(s, 1);
      }
      // Another round is worthwhile only if propagation changed operands, and the block is checked
      // again in case it has become empty.
      if (!copied || !fn.blocks[b].firstMachineInstr) break;
    }
  }
  return kScOk;
}

}  // namespace zticd
