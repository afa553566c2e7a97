// Copy propagation: the copy tables, the block pass and the pass over the
// whole program with the copies available at every block's entry.
#include "compiler/optimise/sc_copy_propagation.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Makes instructions read the source of a copy instead of the register it was copied into. The
// block walk rewrites an instruction's sources from the table of live copies, then kills the
// records its result spoils, then records the instruction if it is a copy itself. For programs of
// several blocks, the copies are first numbered in a program table, each block gets gen and kill
// bit sets over those numbers, and a forward solve yields the copies that hold at each block's
// entry, which seed the walks. The tables hang off the workspace's hostBlocks[0].
constexpr uint32_t kGroupMember = 0x4;          // flag word A: member of a multi-part group
constexpr uint32_t kComponentEnable = 0x100000;  // flag word A: the per-component-enable form
constexpr uint32_t kOpIndexed = 0x40000000;      // opcode: an indexed (index-register) form
constexpr uint32_t kOpReadsResult = 0x8000;
constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kWordIndexLoad = 0x82435039;
constexpr uint32_t kWordIndexStore = 0x8243503A;
constexpr uint32_t kWordIndexBase = 0x8242903B;
constexpr uint32_t kWordDot4 = 0xC0070805;
constexpr uint32_t kWordDot3 = 0xC0070804;
constexpr uint32_t kWordDot2 = 0xC0070803;
constexpr uint32_t kWordLoopA = 0x81061900;
constexpr uint32_t kWordLoopB = 0x83061B00;
// kWordLoopA and kWordLoopB are treated as writing this register, so copies into or out of it die
// at them.
constexpr uint32_t kLoopRegister = 7;
constexpr uint32_t kLoopRegisterKind = 2;
constexpr uint32_t kProblemCopies = 5;

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// The indexed forms: an access through the index register.
bool indexed(const ScMachineInstr* m) { return (m->opcodeWord & kOpIndexed) && (m->flags & kComponentEnable); }

// One predicate slot with bit 0 set is enough.
bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

// A nonzero choice means the block table, whose records die as the walk proceeds. Zero means the
// program table, where a record's index is also its bit number in the flow sets.
ScCopyRecordTable& tableOf(ScOptimiserTables* t, uint32_t useBlockTable) {
  return useBlockTable ? t->blockTable : t->programTable;
}

void setBit(uint32_t* v, uint32_t i) { v[i >> 5] |= 1u << (i & 31); }
void clearBit(uint32_t* v, uint32_t i) { v[i >> 5] &= ~(1u << (i & 31)); }
bool testBit(const uint32_t* v, uint32_t i) { return (v[i >> 5] >> (i & 31) & 1) != 0; }

// Walks a chain from its head, unlinking the dead records it meets; calls
// `visit` on each valid one until it answers true. Answers that record's
// index, or -1.
template <typename Visit>
int32_t walkChain(ScCopyRecordTable& t, bool bySource, uint32_t code, Visit visit) {
  // The low five bits of the code pick one of 32 chains, so codes 3 and 35 share a chain and a
  // visitor has to compare the full code itself.
  int32_t* link = bySource ? &t.sourceHeads[code & 0x1F] : &t.destHeads[code & 0x1F];
  while (*link != -1) {
    ScCopyRecord& r = t.records[*link];
    int32_t* next = bySource ? &r.nextBySource : &r.nextByDest;
    // The dead record leaves this chain only and stays in the other until that one is walked. Its
    // array slot is not reused, so the other indexes remain valid.
    if (!r.valid) {
      *link = *next;
      continue;
    }
    if (visit(*link, r)) return *link;
    link = next;
  }
  return -1;
}

// New records go to the tail, so a walk meets the oldest match first.
void appendToChain(ScCopyRecordTable& t, bool bySource, uint32_t code, int32_t index) {
  int32_t* link = bySource ? &t.sourceHeads[code & 0x1F] : &t.destHeads[code & 0x1F];
  while (*link != -1) link = bySource ? &t.records[*link].nextBySource : &t.records[*link].nextByDest;
  *link = index;
}

int32_t newRecord(ScCompileState* s, ScCopyRecordTable& t, int32_t* index) {
  if (t.count == t.capacity) {
    void* records = t.records;
    uint32_t capacity = t.capacity;
    if (scResizeMemory(sizeof(ScCopyRecord), kScCopyTableStep, s->options, &records, &capacity) != kScOk)
      return kScOutOfMemory;
    // Growing may move the array. Records are therefore linked by index, and a reference into
    // t.records must not be kept across this call.
    t.records = static_cast<ScCopyRecord*>(records);
    t.capacity = capacity;
  }
  *index = static_cast<int32_t>(t.count++);
  ScCopyRecord& r = t.records[*index];
  r = ScCopyRecord{};
  r.nextBySource = r.nextByDest = -1;
  r.valid = 1;
  return kScOk;
}

// `from` must not refer into the table itself, since newRecord may move the records before it is
// read.
int32_t linkRecord(ScCompileState* s, ScCopyRecordTable& t, const ScCopyRecord& from) {
  int32_t index = -1;
  if (newRecord(s, t, &index) != kScOk) return kScOutOfMemory;
  ScCopyRecord& r = t.records[index];
  const int32_t keepSource = -1, keepDest = -1;
  r = from;
  // The assignment above also copied the links of `from`, so they are put back to the end mark
  // before the record is chained.
  r.nextBySource = keepSource;
  r.nextByDest = keepDest;
  r.valid = 1;
  appendToChain(t, true, r.source, index);
  appendToChain(t, false, r.dest, index);
  return kScOk;
}

// The components of a scalar-form instruction: 0 to its extra count, or
// the enabled ones of the per-component-enable form.
uint32_t coveredComponents(const ScMachineInstr* m) {
  const uint32_t extra = m->scalarComponent > 3 ? 3 : m->scalarComponent;
  // An extra count of 2 gives binary 111. In the per-component-enable form the four enable bits
  // then thin the set: an extra count of 3 with enables 0101 leaves components 0 and 2.
  uint32_t set = (1u << (extra + 1)) - 1;
  if (m->flags & kComponentEnable) set &= m->flags3 >> 25 & 15;
  return set;
}

// The components of its source a vector-form reader reads.
uint32_t vectorReadMask(const ScMachineInstr* m) {
  // The dot products read a fixed number of components however few they write: a three-component
  // dot that writes only x still reads 7. Going by the write mask would miss two of them.
  const uint32_t w = m->opcodeWord;
  if (w == kWordDot4 || scIsTextureOrInterpOp(w) || w == kWordIndexBase) return 15;
  if (w == kWordDot3) return 7;
  if (w == kWordDot2) return 3;
  return m->result.writeMask & 15;
}

// Host memory comes back as it was left: every table starts cleared.
int32_t allocCleared(ScCompileState* s, uint32_t bytes, void** out) {
  if (scAllocMemory(bytes, out, s->options) != kScOk) return kScOutOfMemory;
  std::memset(*out, 0, bytes);
  return kScOk;
}

void freeFlows(ScCompileState* s);

bool isInputCode(uint32_t code) { return code >= kScInputMapBase && code < kScOutputMapBase; }

}  // namespace

// Creates the tables on first use. The answer is null without a workspace or when the allocation
// fails, so callers test it.
ScOptimiserTables* scOptimiserTables(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  if (!ws) return nullptr;
  if (!ws->hostBlocks[0]) {
    void* block = nullptr;
    if (allocCleared(s, sizeof(ScOptimiserTables), &block) != kScOk) return nullptr;
    std::memset(block, 0, sizeof(ScOptimiserTables));
    auto* t = static_cast<ScOptimiserTables*>(block);
    // The free-standing list ends are set to -1 because 0 is a valid index. The chain heads of
    // both copy tables are still zero here and become usable once scInitCopyTable has run.
    t->availHead = t->availTail = -1;
    ws->hostBlocks[0] = block;
  }
  return static_cast<ScOptimiserTables*>(ws->hostBlocks[0]);
}

void scFreeOptimiserTables(ScCompileState* s) {
  // Asking hostBlocks directly avoids scOptimiserTables, which would allocate the tables just to
  // free them.
  if (!s->workspace || !s->workspace->hostBlocks[0]) return;
  auto* t = static_cast<ScOptimiserTables*>(s->workspace->hostBlocks[0]);
  // Has to come first: it finds the flows through hostBlocks[0], which is released last.
  freeFlows(s);
  for (ScCopyRecordTable* table : {&t->blockTable, &t->programTable}) {
    void* records = table->records;
    scFreeMemory(&records, s->options);
    *table = ScCopyRecordTable{};
  }
  void* order = t->functionOrder;
  scFreeMemory(&order, s->options);
  t->functionOrder = nullptr;
  void* avail = t->avail;
  scFreeMemory(&avail, s->options);
  t->avail = nullptr;
  scFreeMemory(&s->workspace->hostBlocks[0], s->options);
}

bool scIsSingleBlockProgram(const ScCompileState* s) {
  // blockCount covers code blocks only; the entry and exit blocks come on top of it.
  return s->functionCount == 1 && s->functions && s->functions[0].blockCount == 1;
}

bool scIsCopyCandidate(const ScMachineInstr* m) {
  const ScMachineOperand& src = m->sources[0];
  const bool move = m->opcodeWord == kScCopyWord ||
                    (m->opcodeWord == kScPlainMoveWord && src.modifier == 0 && m->result.shiftScale == 0);
  // A source modifier changes the value on the way, so the result would not equal the source
  // register.
  if (!move || src.modifier != 0) return false;
  const uint32_t mod = m->result.modifier;
  if (mod != 0 && mod != 2 && mod != 16) return false;
  if (indexed(m) || (m->flags & kGroupMember)) return false;
  if (m->flags & kComponentEnable) return false;
  // A guarded copy may leave its result as it was.
  if (guarded(m)) return false;
  // Operands of kind 3 are also left alone by the rewriting.
  return src.kind != 3;
}

// Leaves an empty table with its chain heads at the end mark, not just released memory. For the
// block table, the note that it was retained is withdrawn too.
void scFreeCopyTable(ScCompileState* s, uint32_t useBlockTable) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return;
  ScCopyRecordTable& t = tableOf(o, useBlockTable);
  void* records = t.records;
  scFreeMemory(&records, s->options);
  t = ScCopyRecordTable{};
  // The reset above made the heads 0, which would name record 0, so they are set to -1.
  for (int32_t& h : t.sourceHeads) h = -1;
  for (int32_t& h : t.destHeads) h = -1;
  if (useBlockTable) o->blockTableRetained = 0;
}

// With `seed`, the fresh table is filled with the copies that hold at the block's entry. Without
// flow sets for that block it simply starts empty.
int32_t scInitCopyTable(ScCompileState* s, uint32_t block, uint32_t function, uint32_t useBlockTable, uint32_t seed) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return kScOutOfMemory;
  scFreeCopyTable(s, useBlockTable);
  ScCopyRecordTable& t = tableOf(o, useBlockTable);
  void* records = nullptr;
  if (allocCleared(s, kScCopyTableStep * sizeof(ScCopyRecord), &records) != kScOk) return kScOutOfMemory;
  t.records = static_cast<ScCopyRecord*>(records);
  t.capacity = kScCopyTableStep;
  t.count = 0;
  if (!seed || !o->flows || !o->flows[function]) return kScOk;
  const ScCopyFlow& flow = o->flows[function][block];
  if (!flow.in) return kScOk;
  const ScCopyRecordTable& program = o->programTable;
  for (uint32_t i = 0; i < program.count; ++i) {
    // Bit i of the entry set stands for record i of the program table.
    if (!testBit(flow.in, i)) continue;
    const ScCopyRecord& r = program.records[i];
    // A program record covers one component in vector form, so the call receives that single mask
    // bit.
    if (vectorForm(s)) {
      for (uint32_t c = 0; c < 4; ++c)
        if (r.mask >> c & 1)
          if (scRegisterCopy(s, r.instr[0], 1u << c, 1, static_cast<int32_t>(i)) != kScOk) return kScOutOfMemory;
    } else if (scRegisterCopy(s, r.instr[0], 0, 1, static_cast<int32_t>(i)) != kScOk) {
      return kScOutOfMemory;
    }
  }
  return kScOk;
}

int32_t scRegisterCopy(ScCompileState* s, ScMachineInstr* copy, uint32_t mask, uint32_t useBlockTable,
                       int32_t programRecord) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return kScOutOfMemory;
  ScCopyRecordTable& t = tableOf(o, useBlockTable);
  const bool vector = vectorForm(s);
  // A seeded record takes its codes from the program table, not from the copy instruction. An
  // earlier block's walk may have rewritten that instruction's source since, while the flow
  // solution was computed for the original codes.
  const ScCopyRecord* seedRecord = programRecord >= 0 ? &o->programTable.records[programRecord] : nullptr;
  const uint32_t destKind = seedRecord ? seedRecord->destKind : copy->result.kind;
  const uint32_t sourceKind = seedRecord ? seedRecord->sourceKind : copy->sources[0].kind;
  if (!vector) {
    // A seeded scalar record is one component already.
    const uint32_t extra = seedRecord ? 0 : (copy->scalarComponent > 3 ? 3 : copy->scalarComponent);
    // Files one record per component, pairing the destination code advanced by d with the source
    // code advanced by d. A later write to one component then leaves the records of the others
    // alive.
    for (uint32_t d = 0; d <= extra; ++d) {
      const uint32_t dest = seedRecord ? seedRecord->dest : scAdvanceCode(copy->result.registerCode, d);
      const uint32_t source = seedRecord ? seedRecord->source : scAdvanceCode(copy->sources[0].registerCode, d);
      auto same = [&](int32_t, ScCopyRecord& r) {
        return r.dest == dest && r.destKind == destKind && r.source == source && r.sourceKind == sourceKind;
      };
      if (walkChain(t, false, dest, same) != -1 || walkChain(t, true, source, same) != -1) return kScOk;
      ScCopyRecord r{};
      r.dest = dest;
      r.source = source;
      r.destKind = destKind;
      r.sourceKind = sourceKind;
      r.instr[0] = copy;
      if (linkRecord(s, t, r) != kScOk) return kScOutOfMemory;
    }
    return kScOk;
  }
  // Vector form: one record of the whole mask (program table: one per
  // component), the selectors from the copy or the program record.
  const uint32_t dest = seedRecord ? seedRecord->dest : copy->result.registerCode;
  const uint32_t source = seedRecord ? seedRecord->source : copy->sources[0].registerCode;
  uint8_t selector[4];
  for (uint32_t c = 0; c < 4; ++c) selector[c] = copy->sources[0].selector[c] & 3;
  // The mask of a seeded call has one bit, so repeating the single selector in all four places
  // puts it in the right one whichever component that is.
  if (seedRecord) {
    // A program record carries its one component's selector first.
    for (uint32_t c = 0; c < 4; ++c) selector[c] = seedRecord->selector[0] & 3;
  }
  mask &= 15;
  bool done = false;
  auto same = [&](int32_t, ScCopyRecord& r) {
    if (done || r.dest != dest || r.destKind != destKind || r.source != source || r.sourceKind != sourceKind)
      return false;
    if (useBlockTable) {
      // A component the record already covers ends the search with the record unchanged. Otherwise
      // the new components join it: a record of mask 3 that gains z becomes mask 7, with z's own
      // selector and instruction.
      if (r.mask & mask) {
        done = true;
        return true;
      }
      for (uint32_t c = 0; c < 4; ++c)
        if (mask >> c & 1) {
          r.selector[c] = selector[c];
          r.instr[c] = copy;
        }
      r.mask |= mask;
      done = true;
      return true;
    }
    // In the program table, a component already filed with the same selector is struck from the
    // mask, and the search goes on until nothing is left to add.
    for (uint32_t c = 0; c < 4; ++c)
      if ((mask >> c & 1) && (r.mask >> c & 1) && r.selector[0] == selector[c]) mask &= ~(1u << c);
    if (!mask) done = true;
    return done;
  };
  walkChain(t, false, dest, same);
  if (!done) walkChain(t, true, source, same);
  if (done || !mask) return kScOk;
  ScCopyRecord r{};
  r.dest = dest;
  r.source = source;
  r.destKind = destKind;
  r.sourceKind = sourceKind;
  // One record per component gives each its own bit in the flow sets, so a partial write can kill
  // one and spare the rest. The selector goes into slot 0, where the readers of program records
  // look for it.
  if (!useBlockTable) {
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(mask >> c & 1)) continue;
      r.mask = 1u << c;
      r.selector[0] = selector[c];
      r.instr[0] = copy;
      if (linkRecord(s, t, r) != kScOk) return kScOutOfMemory;
    }
    return kScOk;
  }
  r.mask = mask;
  for (uint32_t c = 0; c < 4; ++c) {
    r.selector[c] = selector[c];
    if (mask >> c & 1) r.instr[c] = copy;
  }
  return linkRecord(s, t, r);
}

// Ends the copies that a write of `code` spoils, whether it was their destination or their source.
// With `collect` set the table stays as it is and the bits of the affected records are set in
// killVector instead; otherwise records are invalidated or lose components.
void scKillCopies(ScCompileState* s, uint32_t code, uint32_t mask, uint32_t kind, uint32_t* killVector,
                  uint32_t collect, uint32_t useBlockTable) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return;
  ScCopyRecordTable& t = tableOf(o, useBlockTable);
  if (!t.records) return;
  const bool vector = vectorForm(s);
  mask &= 15;
  // Invalidating is enough here, as walkChain unlinks dead records when it next meets them.
  auto die = [&](int32_t index, ScCopyRecord& r) {
    if (collect)
      setBit(killVector, static_cast<uint32_t>(index));
    else
      r.valid = 0;
  };
  auto visit = [&](int32_t index, ScCopyRecord& r) {
    const bool destHit = r.dest == code && r.destKind == kind;
    const bool sourceHit = r.source == code && r.sourceKind == kind;
    if (!destHit && !sourceHit) return false;
    // A scalar record is a single component, so a match on either side ends it whole.
    if (!vector) {
      die(index, r);
      return false;
    }
    if (destHit) {
      // A write that covers all of the record's components ends it; a smaller one takes away only
      // what it wrote. A record of mask 7 hit by a write of mask 3 keeps mask 4.
      if ((mask & r.mask) == r.mask)
        die(index, r);
      else if (!collect)
        r.mask &= ~mask;
      if (!r.valid || (collect && killVector && testBit(killVector, static_cast<uint32_t>(index)))) return false;
    }
    if (sourceHit) {
      bool reads = false;
      uint32_t keep = r.mask;
      // Component c depends on the source component its selector names. With mask 3 and selectors
      // z and w, a write to the source's z (mask 4) spoils x only, and the record goes on with
      // mask 2.
      for (uint32_t c = 0; c < 4; ++c) {
        if (!(r.mask >> c & 1)) continue;
        // Program records keep their one selector in slot 0, block records keep one per component.
        const uint32_t sel = useBlockTable ? r.selector[c] : r.selector[0];
        if (mask >> (sel & 3) & 1) {
          reads = true;
          keep &= ~(1u << c);
        }
      }
      if (collect) {
        if (reads) die(index, r);
      } else {
        r.mask = keep;
        if (!keep) die(index, r);
      }
    }
    return false;
  };
  // Both chains are needed, because a record is filed under its source code in one and under its
  // destination code in the other.
  walkChain(t, true, code, visit);
  walkChain(t, false, code, visit);
}

int32_t scFindCopyForRegister(ScCompileState* s, uint32_t code, uint32_t mask, uint32_t kind) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || !o->blockTable.records) return -1;
  const bool vector = vectorForm(s);
  return walkChain(o->blockTable, false, code, [&](int32_t, ScCopyRecord& r) {
    // In vector form one record must cover all the components asked for; x and y copied from two
    // different registers do not serve a read of xy. The scalar form ignores the mask.
    return r.dest == code && r.destKind == kind && (!vector || (r.mask & mask) == (mask & 15));
  });
}

int32_t scFindProgramCopy(ScCompileState* s, uint32_t dest, uint32_t destKind, uint32_t source, uint32_t sourceKind,
                          uint32_t component, uint32_t selector) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return -1;
  const ScCopyRecordTable& t = o->programTable;
  const bool vector = vectorForm(s);
  // The scan looks at neither chains nor validity: kills against the program table are made here
  // with `collect` set, which leaves its records intact. The index found is the copy's bit number.
  for (uint32_t i = 0; i < t.count; ++i) {
    const ScCopyRecord& r = t.records[i];
    if (r.dest != dest || r.destKind != destKind || r.source != source || r.sourceKind != sourceKind) continue;
    if (vector && (!(r.mask >> component & 1) || r.selector[0] != (selector & 3))) continue;
    return static_cast<int32_t>(i);
  }
  return -1;
}

namespace {

// Scalar form: the operand at `position` reads through the copies of all
// the components the instruction covers.
bool readsInputBank(const ScMachineInstr* m, uint32_t except, uint32_t code);

bool rewriteScalarOperand(ScCompileState* s, ScMachineInstr* m, ScMachineOperand& op, bool textureLike) {
  ScOptimiserTables* o = scOptimiserTables(s);
  ScCopyRecordTable& t = o->blockTable;
  const uint32_t code = op.registerCode;
  const uint32_t w = m->opcodeWord;
  uint32_t components = coveredComponents(m);
  if (w == kWordIndexLoad || w == kWordIndexStore) {
    // For the index load and store, only the first covered component of the operand is considered.
    uint32_t first = 0;
    while (first < 3 && !(components >> first & 1)) ++first;
    components = 1u << first;
  }
  if (!components) return false;
  uint32_t first = 0;
  while (!(components >> first & 1)) ++first;
  const int32_t i0 = scFindCopyForRegister(s, scAdvanceCode(code, first), 15, op.kind);
  if (i0 == -1) return false;
  const ScCopyRecord r0 = t.records[i0];
  if (textureLike && r0.sourceKind == 2) return false;
  // The source register's component 0 that the first copy implies.
  const uint32_t base = (r0.source & ~3u) | ((r0.source - first) & 3u);
  // A literal is a value, not a code that can be stepped, so it can replace the operand only when
  // component 0 is the one component covered.
  if (r0.sourceKind == 4 && components != 1u) return false;
  for (uint32_t j = first + 1; j < 4; ++j) {
    // One operand code has to describe all the components, so each covered one needs a live copy
    // from the matching component of the same source register. A single miss leaves the operand as
    // it was.
    if (!(components >> j & 1)) continue;
    const int32_t ij = scFindCopyForRegister(s, scAdvanceCode(code, j), 15, op.kind);
    if (ij == -1) return false;
    const ScCopyRecord& rj = t.records[ij];
    if (rj.sourceKind != r0.sourceKind || rj.source != scAdvanceCode(base, j)) return false;
  }
  // Two reads of one input lane in one instruction cannot both be had: an
  // input stays behind its copy when another source reads that lane.
  const uint32_t position = static_cast<uint32_t>(&op - m->sources);
  if (r0.sourceKind == 0 && isInputCode(base) && readsInputBank(m, position, base)) return false;
  // Reached only after every check has passed, so a refusal never leaves the operand half changed.
  op.registerCode = r0.sourceKind == 4 ? r0.source : base;
  op.kind = r0.sourceKind;
  return true;
}

bool readsInputBank(const ScMachineInstr* m, uint32_t except, uint32_t code) {
  for (uint32_t i = 0; i < 3; ++i) {
    if (i == except || !scUsesSource(m, i)) continue;
    const ScMachineOperand& other = m->sources[i];
    // Only the component part of the codes is compared. Two different input registers read at the
    // same component therefore clash as well.
    if (other.kind == 0 && isInputCode(other.registerCode) && (other.registerCode & 3) == (code & 3)) return true;
  }
  return false;
}

// Vector form: 1 rewritten, 0 not, -1 out of memory.
int32_t rewriteVectorOperand(ScCompileState* s, ScMachineInstr* m, uint32_t position, bool textureLike) {
  ScOptimiserTables* o = scOptimiserTables(s);
  ScMachineOperand& op = m->sources[position];
  const uint32_t read = vectorReadMask(m);
  // The components of the register really read are the operand's selectors seen through the read
  // mask. A read mask of 3 with selectors z, z needs just z, mask 4.
  uint32_t selected = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (read >> c & 1) selected |= 1u << (op.selector[c] & 3);
  if (!selected) return 0;
  const int32_t i = scFindCopyForRegister(s, op.registerCode, selected, op.kind);
  if (i == -1) return 0;
  const ScCopyRecord r = o->blockTable.records[i];
  if (textureLike && r.sourceKind == 2) return 0;
  if (r.sourceKind == 0 && isInputCode(r.source) && readsInputBank(m, position, r.source)) return 0;
  uint8_t old[4];
  std::memcpy(old, op.selector, 4);
  // The two swizzles are composed: the operand picks a component of the copy, and the record tells
  // which source component that came from. If the operand's x picks y and the copy filled y from
  // w, x now picks w.
  for (uint32_t c = 0; c < 4; ++c) op.selector[c] = r.selector[old[c] & 3];
  // The slot is requested with the new selectors already in place, which is why the old ones were
  // saved. If none is granted they are put back, and register code and kind have not been touched
  // yet.
  const int32_t slot = scAllocSwizzleSlot(s, m, position, 0);
  if (slot == -1 || slot == static_cast<int32_t>(kScOutOfMemory)) {
    std::memcpy(op.selector, old, 4);
    return slot == -1 ? 0 : -1;
  }
  op.packedSelector = static_cast<uint32_t>(slot);
  op.registerCode = r.source;
  op.kind = r.sourceKind;
  return 1;
}

}  // namespace

// Answers 1 when an operand changed. It must run before the instruction's own result is entered in
// the table, because sources are read before the result is written.
uint32_t scRewriteSourcesThroughCopies(ScCompileState* s, ScMachineInstr* m) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || !o->blockTable.records) return 0;
  // Indexed forms read through the index register; they are left as they
  // are.
  if (indexed(m)) return 0;
  const bool vector = vectorForm(s);
  // These operations do not take a source of kind 2 through a copy; both operand helpers refuse
  // it.
  const bool textureLike = scIsTextureOrInterpOp(m->opcodeWord) != 0 || m->opcodeWord == kWordIndexBase;
  uint32_t changed = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!scUsesSource(m, i)) continue;
    ScMachineOperand& op = m->sources[i];
    // Operands of kind 3 and literals (kind 4) are not looked up; a literal's code field is a
    // value and could match a register code by chance.
    if (op.kind == 3 || op.kind == 4) continue;
    if (vector) {
      const int32_t r = rewriteVectorOperand(s, m, i, textureLike);
      if (r < 0) return changed;
      changed |= static_cast<uint32_t>(r);
    } else if (rewriteScalarOperand(s, m, op, textureLike)) {
      changed = 1;
    }
  }
  // A result field that is only read (no register is written through it).
  if ((m->opcodeWord & kOpReadsResult) && !(m->opcodeWord & kOpWritesResult)) {
    const int32_t i = scFindCopyForRegister(s, m->result.registerCode, vector ? (m->result.writeMask & 15) : 15,
                                            m->result.kind);
    if (i != -1 && !vector) {
      const ScCopyRecord& r = o->blockTable.records[i];
      // The replacement is limited to one component and to copies whose source is neither of kind
      // 2 nor a literal. In vector form this field is left as it is.
      if (r.sourceKind != 2 && r.sourceKind != 4 && m->scalarComponent == 0) {
        m->result.registerCode = r.source;
        m->result.kind = r.sourceKind;
        changed = 1;
      }
    }
  }
  return changed;
}

void scKillCopiesOfResult(ScCompileState* s, const ScMachineInstr* m) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return;
  // Comes before the test of the result bits, so the loop register's copies die even if the word
  // writes no result field.
  if (m->opcodeWord == kWordLoopA || m->opcodeWord == kWordLoopB) {
    for (uint32_t c = 0; c < 4; ++c)
      scKillCopies(s, vectorForm(s) ? kLoopRegister : scAdvanceCode(kLoopRegister, c), 15, kLoopRegisterKind,
                   nullptr, 0, 1);
  }
  if (!(m->opcodeWord & (kOpWritesResult | kOpReadsResult))) return;
  // An indexed write may land on any register of its range: nothing of the
  // table is relied on past it.
  if (indexed(m) && (m->opcodeWord & kOpWritesResult)) {
    // The invalid records remain in their chains and are dropped by later walks.
    for (uint32_t i = 0; i < o->blockTable.count; ++i) o->blockTable.records[i].valid = 0;
    return;
  }
  if (vectorForm(s)) {
    scKillCopies(s, m->result.registerCode, m->result.writeMask, m->result.kind, nullptr, 0, 1);
    return;
  }
  // Each component written has its own code in scalar form, so each is killed separately, the base
  // one included.
  const uint32_t extra = m->scalarComponent > 3 ? 3 : m->scalarComponent;
  for (uint32_t c = 0; c <= extra; ++c)
    scKillCopies(s, scAdvanceCode(m->result.registerCode, c), 15, m->result.kind, nullptr, 0, 1);
}

namespace {

bool isSelfCopy(const ScCompileState* s, const ScMachineInstr* m) {
  if (m->sources[0].registerCode != m->result.registerCode || m->sources[0].kind != m->result.kind) return false;
  // Scalar components advance alike on both sides, so equal base codes make every pair equal. In
  // vector form the selectors matter too: swapping x and y within one register is real work, while
  // selectors outside the write mask are ignored.
  if (!vectorForm(s)) return true;
  for (uint32_t c = 0; c < 4; ++c)
    if ((m->result.writeMask >> c & 1) && (m->sources[0].selector[c] & 3) != c) return false;
  return true;
}

}  // namespace

// Walks the block from top to bottom with a table that describes the copies alive just before the
// current instruction. `changed` may be null; it is set when a source was rewritten, not for a
// removed self copy.
int32_t scPropagateCopiesInBlock(ScCompileState* s, uint32_t blockIndex, uint32_t function, uint32_t seed,
                                 uint32_t* changed) {
  if (scInitCopyTable(s, blockIndex, function, 1, seed) != kScOk) return kScOutOfMemory;
  ScFunction& fn = s->functions[function];
  ScBlock& block = fn.blocks[blockIndex];
  for (ScMachineInstr* m = block.firstMachineInstr; m;) {
    // Taken before m can be removed, and ended by the block's last pointer instead of a null link.
    ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
    const bool candidate = scIsCopyCandidate(m);
    if (candidate && isSelfCopy(s, m)) {
      scRemoveMachineInstr(function, m, s, blockIndex);
      // The removal may have emptied the block.
      if (!block.firstMachineInstr) break;
      m = next;
      continue;
    }
    // The order matters. Sources see the copies alive before this instruction, then its write ends
    // those it spoils, and only then is its own copy recorded. Recording earlier would let the
    // kill destroy the new record.
    if (scRewriteSourcesThroughCopies(s, m) && changed) *changed = 1;
    if (m->opcodeWord & kOpWritesResult) scKillCopiesOfResult(s, m);
    else if (m->opcodeWord == kWordLoopA || m->opcodeWord == kWordLoopB) scKillCopiesOfResult(s, m);
    // The rewrite may have turned the instruction into a self copy: after b = a, the move a = b
    // reads a and now copies a to itself. A record of that would tell nothing.
    if (candidate && !isSelfCopy(s, m))
      if (scRegisterCopy(s, m, m->result.writeMask, 1, -1) != kScOk) return kScOutOfMemory;
    m = next;
  }
  return kScOk;
}

namespace {

bool blockInUse(const ScFunction& fn, uint32_t b) {
  return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid) && !(fn.blocks[b].flags & kScBlockRemoved);
}

// Entry, exit and code blocks of a function.
uint32_t blockSpan(const ScFunction& fn) {
  uint32_t end = kScFirstCodeBlock;
  while (end < fn.blockCapacity && (fn.blocks[end].flags & kScBlockValid)) ++end;
  return end;
}

// The successor is read before the callback runs, so the callback may unlink the instruction it is
// given.
template <typename Each>
void forEachInstr(const ScBlock& block, Each each) {
  for (ScMachineInstr* m = block.firstMachineInstr; m;) {
    ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
    each(m);
    m = next;
  }
}

void freeFlows(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || !o->flows) return;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    // Rows can be null when building the flows stopped half way for lack of memory.
    if (!o->flows[f]) continue;
    const ScFunction& fn = s->functions[f];
    for (uint32_t b = 0; b < fn.blockCapacity; ++b) {
      // gen, kill and in share one allocation that begins at gen, so this one release covers all
      // three.
      void* storage = o->flows[f][b].gen;
      scFreeMemory(&storage, s->options);
    }
    void* row = o->flows[f];
    scFreeMemory(&row, s->options);
  }
  void* flows = o->flows;
  scFreeMemory(&flows, s->options);
  o->flows = nullptr;
}

// Kills into `kill` what a write of component code `code` changes.
void killInto(ScCompileState* s, uint32_t code, uint32_t mask, uint32_t kind, uint32_t* kill) {
  scKillCopies(s, code, mask, kind, kill, 1, 0);
}

}  // namespace

// Works in two passes, because the size of the bit sets depends on how many copies the first pass
// finds. No instruction changes between them, so the second pass can find each copy again by its
// codes.
int32_t scCollectProgramCopies(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || scInitCopyTable(s, 0, 0, 0, 0) != kScOk) return kScOutOfMemory;
  const bool vector = vectorForm(s);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    const uint32_t span = blockSpan(fn);
    for (uint32_t b = 0; b < span; ++b) {
      if (!blockInUse(fn, b) && b >= kScFirstCodeBlock) continue;
      // The callback cannot stop the walk, so after a failure it does nothing for the remaining
      // instructions.
      int32_t rc = kScOk;
      forEachInstr(fn.blocks[b], [&](ScMachineInstr* m) {
        if (rc == kScOk && scIsCopyCandidate(m) && !isSelfCopy(s, m))
          rc = scRegisterCopy(s, m, m->result.writeMask, 0, -1);
      });
      if (rc != kScOk) return rc;
    }
  }
  // The extra word keeps the size above zero: no copies give 1 word, 32 copies give 2.
  const uint32_t words = ((o->programTable.count + 31) >> 5) + 1;
  void* flows = nullptr;
  if (allocCleared(s, s->functionCount * sizeof(ScCopyFlow*), &flows) != kScOk) return kScOutOfMemory;
  o->flows = static_cast<ScCopyFlow**>(flows);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    void* row = nullptr;
    // Sized by blockCapacity so that a block's own index selects its entry; blocks not in use keep
    // null sets.
    if (allocCleared(s, fn.blockCapacity * sizeof(ScCopyFlow), &row) != kScOk) return kScOutOfMemory;
    o->flows[f] = static_cast<ScCopyFlow*>(row);
    const uint32_t span = blockSpan(fn);
    for (uint32_t b = 0; b < span; ++b) {
      if (!(fn.blocks[b].flags & kScBlockValid) || (fn.blocks[b].flags & kScBlockRemoved)) continue;
      void* storage = nullptr;
      if (allocCleared(s, 3 * words * 4, &storage) != kScOk) return kScOutOfMemory;
      ScCopyFlow& flow = o->flows[f][b];
      flow.gen = static_cast<uint32_t*>(storage);
      flow.kill = flow.gen + words;
      flow.in = flow.kill + words;
      forEachInstr(fn.blocks[b], [&](ScMachineInstr* m) {
        // Instructions are taken in order and each first kills, then generates, so at the end the
        // sets reflect the last event for each copy in the block.
        if (m->opcodeWord & kOpWritesResult) {
          if (indexed(m)) {
            // An indexed write could reach any register, so it kills every copy of the program.
            for (uint32_t i = 0; i < o->programTable.count; ++i) {
              setBit(flow.kill, i);
              clearBit(flow.gen, i);
            }
          } else if (vector) {
            for (uint32_t c = 0; c < 4; ++c)
              if (m->result.writeMask >> c & 1) killInto(s, m->result.registerCode, 1u << c, m->result.kind, flow.kill);
          } else {
            const uint32_t extra = m->scalarComponent > 3 ? 3 : m->scalarComponent;
            for (uint32_t c = 0; c <= extra; ++c)
              killInto(s, scAdvanceCode(m->result.registerCode, c), 15, m->result.kind, flow.kill);
          }
          // What the write killed is no longer generated here.
          for (uint32_t i = 0; i < words; ++i) flow.gen[i] &= ~flow.kill[i];
        }
        if (m->opcodeWord == kWordLoopA || m->opcodeWord == kWordLoopB) {
          for (uint32_t c = 0; c < 4; ++c)
            killInto(s, vector ? kLoopRegister : scAdvanceCode(kLoopRegister, c), 15, kLoopRegisterKind, flow.kill);
          for (uint32_t i = 0; i < words; ++i) flow.gen[i] &= ~flow.kill[i];
        }
        // Other instructions generate nothing. A self copy has no record in the program table
        // either.
        if (!scIsCopyCandidate(m) || isSelfCopy(s, m)) return;
        if (vector) {
          for (uint32_t c = 0; c < 4; ++c) {
            if (!(m->result.writeMask >> c & 1)) continue;
            const int32_t i = scFindProgramCopy(s, m->result.registerCode, m->result.kind, m->sources[0].registerCode,
                                                m->sources[0].kind, c, m->sources[0].selector[c]);
            if (i < 0) continue;
            setBit(flow.gen, static_cast<uint32_t>(i));
            // The copy's own write has just killed its own record along with the others for that
            // destination. Clearing the bit lets the copy leave the block alive.
            clearBit(flow.kill, static_cast<uint32_t>(i));
          }
        } else {
          const uint32_t extra = m->scalarComponent > 3 ? 3 : m->scalarComponent;
          for (uint32_t c = 0; c <= extra; ++c) {
            // Each component is looked up under its own pair of codes, as it was filed; the
            // component and selector arguments are ignored in scalar form.
            const int32_t i = scFindProgramCopy(s, scAdvanceCode(m->result.registerCode, c), m->result.kind,
                                                scAdvanceCode(m->sources[0].registerCode, c), m->sources[0].kind, 0, 0);
            if (i < 0) continue;
            setBit(flow.gen, static_cast<uint32_t>(i));
            clearBit(flow.kill, static_cast<uint32_t>(i));
          }
        }
      });
    }
  }
  return kScOk;
}

namespace {

int32_t orderFunctions(ScCompileState* s, bool forward, uint32_t* count) {
  ScOptimiserTables* o = scOptimiserTables(s);
  // An array still held from an earlier solve is used again.
  if (!o->functionOrder) {
    void* order = nullptr;
    if (allocCleared(s, (s->functionCount ? s->functionCount : 1) * 4, &order) != kScOk)
      return kScOutOfMemory;
    o->functionOrder = static_cast<uint32_t*>(order);
  }
  *count = 0;
  // The marks are cleared before the walk so that no function looks visited already, and again
  // afterwards to leave none behind.
  for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
  if (forward) {
    scVisitCallees(s, 0, o->functionOrder, count);
    // Reverses the list in place; with an odd count the middle entry stays where it is.
    for (uint32_t i = 0; i < *count / 2; ++i) {
      const uint32_t held = o->functionOrder[i];
      o->functionOrder[i] = o->functionOrder[*count - 1 - i];
      o->functionOrder[*count - 1 - i] = held;
    }
  } else {
    scCollectCallOrder(s, 0, o->functionOrder, count);
  }
  for (uint32_t f = 0; f < s->functionCount; ++f) s->functions[f].walkMark = 0;
  return kScOk;
}

void dropOrder(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  void* order = o->functionOrder;
  scFreeMemory(&order, s->options);
  // The cleared pointer makes orderFunctions allocate anew next time.
  o->functionOrder = nullptr;
}

// Sets up every function's flow records from the blocks' own sets (the
// copy flow of problem 5), runs the solver and stores the solutions.
int32_t solveProgram(ScCompileState* s, uint32_t problem, uint32_t elements, const uint32_t* boundary, bool forward) {
  // A registered problem carries its own index as id. For problem 0 a blank entry would pass that
  // test as well, so its transfer function is checked too.
  if (problem >= kScDataflowProblems || s->dataflowProblems[problem].id != problem ||
      (problem == 0 && s->dataflowProblems[0].transfer == nullptr))
    return static_cast<int32_t>(0x8000FFFF);
  // With no elements there is nothing to solve, and leaving here means no order array has been
  // allocated yet.
  if (forward && elements == 0) return kScOk;
  ScOptimiserTables* o = scOptimiserTables(s);
  const uint32_t words = scFlowWords(elements);
  uint32_t count = 0;
  if (orderFunctions(s, forward, &count) != kScOk) return kScOutOfMemory;
  const ScDataflowProblem& p = s->dataflowProblems[problem];
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (scSizeFlowTable(s, fn, words ? words : 1) != kScOk) {
      dropOrder(s);
      return kScOutOfMemory;
    }
    // The block walks below start with every visited mark cleared.
    for (uint32_t b = 0; b < fn.blockCount + kScFirstCodeBlock && b < fn.blockCapacity; ++b)
      fn.blocks[b].flags &= ~kScBlockVisited;
    uint32_t n = 0;
    if (forward) {
      scVisitSuccessors(s, f, kScEntryBlock, fn.flow.visits, &n);
      for (uint32_t i = 0; i < n / 2; ++i) {
        const ScBlockVisit held = fn.flow.visits[i];
        fn.flow.visits[i] = fn.flow.visits[n - 1 - i];
        fn.flow.visits[n - 1 - i] = held;
      }
    } else {
      scCollectReachableBlocks(s, f, kScEntryBlock, fn.flow.visits, &n);
      for (uint32_t i = 0; i < n / 2; ++i) {
        const ScBlockVisit held = fn.flow.visits[i];
        fn.flow.visits[i] = fn.flow.visits[n - 1 - i];
        fn.flow.visits[n - 1 - i] = held;
      }
    }
    fn.flow.count = n;
    const uint32_t stride = words ? words : 1;
    for (uint32_t i = 0; i < n; ++i) {
      ScBlockVisit& r = fn.flow.visits[i];
      // The first two strides of the storage are set aside, then each visit takes three. Visit 1
      // starts at stride 5.
      uint32_t* base = fn.flow.entrySet + (2 + 3 * i) * stride;
      r.setA = base;
      r.setB = base + stride;
      r.setC = base + 2 * stride;
      r.queued = r.deferred = 0;
      // Runs before gen and kill are copied in, so the problem's initial fill lasts only in setC.
      p.init(r.setA, words);
      p.init(r.setB, words);
      p.init(r.setC, words);
      const ScCopyFlow* flow = o->flows && o->flows[f] && r.block < fn.blockCapacity ? &o->flows[f][r.block] : nullptr;
      if (flow && flow->gen) {
        std::memcpy(r.setA, flow->gen, words * 4);
        std::memcpy(r.setB, flow->kill, words * 4);
      } else {
        // A visited block without sets of its own neither generates nor kills, so copies pass
        // through it unchanged.
        std::memset(r.setA, 0, words * 4);
        std::memset(r.setB, 0, words * 4);
      }
    }
  }
  const ScFunctionOrder order{o->functionOrder, count};
  const int32_t rc = forward ? scSolveFlowForValues(problem, s, &order, elements, boundary)
                             : scSolveFlowForFunction(problem, s, &order, elements, boundary);
  // On success the order array is kept, and releasing it is left to the caller.
  if (rc != kScOk) dropOrder(s);
  return rc;
}

}  // namespace

int32_t scSolveProgramFlowForward(ScCompileState* s, uint32_t problem, uint32_t elements, const uint32_t* boundary) {
  return solveProgram(s, problem, elements, boundary, true);
}

int32_t scSolveProgramFlowBackward(ScCompileState* s, uint32_t problem, uint32_t elements) {
  void* empty = nullptr;
  // One spare word keeps the request above zero bytes. The zeroed sets serve as an empty boundary
  // and are needed only during the solve.
  if (allocCleared(s, (scFlowWords(elements) + 1) * 4, &empty) != kScOk) return kScOutOfMemory;
  const int32_t rc = solveProgram(s, problem, elements, static_cast<uint32_t*>(empty), false);
  scFreeMemory(&empty, s->options);
  return rc;
}

// Chooses between the plain block walk and the solve over the program. Changes are added into
// `changed`, which may be null, so a mark left by an earlier pass survives.
int32_t scPropagateCopies(ScCompileState* s, uint32_t* changed) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o) return kScOutOfMemory;
  const bool retain = (s->options->optionsA & 0x20) != 0;
  uint32_t any = 0;
  // With one code block no copy can arrive from elsewhere, so the walk runs unseeded and needs no
  // flow sets.
  if (scIsSingleBlockProgram(s)) {
    const int32_t rc = scPropagateCopiesInBlock(s, kScFirstCodeBlock, 0, 0, &any);
    if (changed) *changed |= any;
    if (rc == kScOk && retain)
      o->blockTableRetained = 1;
    else
      scFreeCopyTable(s, 1);
    return rc;
  }
  int32_t rc = scCollectProgramCopies(s);
  void* boundary = nullptr;
  if (rc == kScOk && allocCleared(s, (scFlowWords(o->programTable.count) + 1) * 4, &boundary) != kScOk)
    rc = kScOutOfMemory;
  if (rc == kScOk) rc = scSolveProgramFlowForward(s, kProblemCopies, o->programTable.count,
                                                  static_cast<uint32_t*>(boundary));
  scFreeMemory(&boundary, s->options);
  if (rc == kScOk) {
    const uint32_t words = scFlowWords(o->programTable.count);
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      ScFunction& fn = s->functions[f];
      // Blocks the solve did not reach start from nothing.
      for (uint32_t b = 0; b < fn.blockCapacity; ++b)
        if (o->flows[f][b].in) std::memset(o->flows[f][b].in, 0, words * 4);
      for (uint32_t i = 0; i < fn.flow.count; ++i) {
        const ScBlockVisit& r = fn.flow.visits[i];
        // The solution lies in the order of the visits, so it is moved into the set of the block
        // each visit names. With no words there is nothing to move.
        if (r.block < fn.blockCapacity && o->flows[f][r.block].in && words)
          std::memcpy(o->flows[f][r.block].in, r.setC, words * 4);
      }
    }
    // Starts only when the entry sets of all functions are in place, as the rewriting needs the
    // solution but not the solver's records.
    for (uint32_t f = 0; f < s->functionCount && rc == kScOk; ++f) {
      ScFunction& fn = s->functions[f];
      const uint32_t span = blockSpan(fn);
      for (uint32_t b = kScFirstCodeBlock; b < span && rc == kScOk; ++b) {
        if (!blockInUse(fn, b)) continue;
        rc = scPropagateCopiesInBlock(s, b, f, 1, &any);
      }
    }
  }
  if (rc == kScOk && retain && s->functions[0].blocks) {
    // The retained table describes the copies alive at the exit of function 0. It is seeded from
    // the flow sets, so it has to be built before they are freed below.
    rc = scInitCopyTable(s, kScExitBlock, 0, 1, 1);
    o->blockTableRetained = rc == kScOk;
  } else {
    scFreeCopyTable(s, 1);
  }
  if (changed) *changed |= any;
  // The cleanup also runs after a failure, and the flow sets, solver tables, program table and
  // order array do not outlive the pass.
  freeFlows(s);
  scFreeFunctionTables(s);
  scFreeCopyTable(s, 0);
  dropOrder(s);
  return rc;
}

}  // namespace zticd
