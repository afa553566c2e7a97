// Redundancy elimination across blocks (lazy code motion over expression
// classes): the classes, the edge splits and loop pre-headers that give
// insertion points, the local sets with the loop summaries, the four flow
// problems, the rewrite and the driver that alternates it with copy
// propagation and local redundancy elimination.
#include "compiler/optimise/sc_code_motion.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/optimise/sc_copy_propagation.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/optimise/sc_redundancy.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Bits of the opcode word. changesOperands takes either this bit or the next as a sign that the
// instruction writes its result operand.
constexpr uint32_t kOpWritesResult = 0x10000;
// For a representative that reads through the indexed arrays this bit alone counts as a write,
// whatever register the writer names.
constexpr uint32_t kOpReadsResult = 0x8000;
constexpr uint32_t kOpIndexedArrays = 0x4000;
constexpr uint32_t kOpFlow = 0x1000000;
constexpr uint32_t kOpIndexed = 0x40000000;
constexpr uint32_t kComponentEnable = 0x100000;  // flag word A
// Raised when a block is added or an instruction is put where a jump may land.
// scSplitBlocksForMotion clears it, and the driver tests it at the end to decide whether blocks
// and edges must be built again.
constexpr uint32_t kWsFlowChanged = 0x2;
constexpr uint32_t kWordLiteral = 0x80211F80;
// The driver stops once more than this many rounds have changed something, so the eleventh
// changing round is the last.
constexpr uint32_t kMaxChangingRounds = 10;
// Growth step handed to scResizeMemory when newBlock runs out of block slots.
constexpr uint32_t kBlockGrowth = 64;

// Problems of the solvers (see sc_dataflow.h).
constexpr uint32_t kProblemAnticipated = 1;
constexpr uint32_t kProblemUnprovided = 2;
constexpr uint32_t kProblemLater = 3;
constexpr uint32_t kProblemIsolated = 4;

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// The source components that are read for the written ones. With writeMask 0b0011 and selectors
// {2, 2, 0, 1}, components 0 and 1 both pick source component 2, so the result is 0b0100.
uint32_t selectedMask(const ScMachineOperand& op, uint32_t writeMask) {
  uint32_t selected = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (writeMask >> c & 1) selected |= 1u << (op.selector[c] & 3);
  return selected;
}

// The bounds test comes first, so an index past the array is answered with false and not looked
// up. A removed block keeps its slot but is not used.
bool blockUsed(const ScFunction& fn, uint32_t b) {
  return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid) && !(fn.blocks[b].flags & kScBlockRemoved);
}

// One past the run of valid slots that starts at the first code block. Removed blocks inside the
// run do not end it, which is why loops up to this bound still test each block for use.
uint32_t blockSpan(const ScFunction& fn) {
  uint32_t end = kScFirstCodeBlock;
  while (end < fn.blockCapacity && (fn.blocks[end].flags & kScBlockValid)) ++end;
  return end;
}

// Blocks of these kinds keep their link target when jumps are moved to an inserted instruction.
bool isCallOrReturn(uint32_t kind) { return kind == kScKindCall || kind == kScKindCallIf || kind == kScKindReturn; }

// A request for zero bytes still asks for four. The clearing matters to the callers: a null row or
// a null block entry is how "no sets here" is told apart later.
int32_t allocCleared(ScCompileState* s, uint32_t bytes, void** out) {
  if (scAllocMemory(bytes ? bytes : 4, out, s->options) != kScOk) return kScOutOfMemory;
  std::memset(*out, 0, bytes ? bytes : 4);
  return kScOk;
}

// ---- classes ----

bool joinsClasses(const ScMachineInstr* m) {
  // Decides membership of a class. classSetsByScan applies the same test, so an instruction kept
  // out here does not make its block anticipate the class either.
  const uint32_t w = m->opcodeWord;
  if ((w & kOpIndexed) && (m->flags & kComponentEnable)) return false;
  if (m->result.kind == 2) return false;
  if (scIsCopyCandidate(m) && !(m->flags & kComponentEnable)) return false;
  if (m->flags2 & kScInsertedMark) return false;
  // Sources other than registers, constant slots and literals (index
  // registers and unit results) keep an instruction out.
  for (uint32_t i = 0; i < 3; ++i) {
    if (!scUsesSource(m, i)) continue;
    // Kinds 0 and 1 can be checked for writes by kind and register code, and changesOperands
    // treats kinds 3 and 4 as unchanging. For other kinds there would be no such check.
    const uint32_t k = m->sources[i].kind;
    if (k != 0 && k != 1 && k != 3 && k != 4) return false;
  }
  return scIsRedundancyCandidate(m);
}

// The pass's view of the available table: class i is avail[i].
struct Classes {
  // Borrowed from the optimiser tables. The index of an entry is also the bit number of its class
  // in the per-block sets, so the order must not change while sets exist.
  ScAvailEntry* entries;
  uint32_t count;
};

// Without a table the view is empty, so loops over the classes do nothing.
Classes classesOf(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  return o && o->avail ? Classes{o->avail, o->availCount} : Classes{nullptr, 0};
}

// Instances are chained by index and not by pointer, so the links stay right when growing the list
// moves it. firstInstance is not set here: the entry must already have its first instance.
int32_t appendInstance(ScCompileState* s, ScAvailEntry& a, ScMachineInstr* m) {
  if (a.instanceCount == a.instanceCapacity) {
    void* list = a.instances;
    uint32_t capacity = a.instanceCapacity;
    if (scResizeMemory(sizeof(ScAvailInstance), kScInstanceStep, s->options, &list, &capacity) != kScOk)
      return kScOutOfMemory;
    // Pointer and capacity are stored after the resize has succeeded, so a failure leaves the
    // entry as it was.
    a.instances = static_cast<ScAvailInstance*>(list);
    a.instanceCapacity = capacity;
  }
  const int32_t i = static_cast<int32_t>(a.instanceCount++);
  a.instances[i] = {m, -1, 0};
  // The old tail is linked to the new instance before lastInstance moves on, which keeps the chain
  // in program order, the order in which instances are collected.
  if (a.lastInstance != -1) a.instances[a.lastInstance].next = i;
  a.lastInstance = i;
  return kScOk;
}

// ---- per-block sets ----

struct MotionSets {
  ScCompileState* s;
  // Length in 32-bit words, including one spare word at the end (see allocateSets).
  uint32_t words;            // of one set
  uint32_t*** rows;          // per function, per block: the nine sets in one storage, or null
};

// The sets of a block lie one after another in its storage: with three words to a set, set number
// 2 starts at word 6. The result is null for a block without storage.
uint32_t* setOf(const MotionSets& m, uint32_t f, uint32_t b, ScClassSet which) {
  uint32_t* storage = m.rows[f][b];
  return storage ? storage + which * m.words : nullptr;
}

// Copes with sets that are only partly built, since the tables start out cleared. It walks the
// current blockCapacity, so no block array may grow between allocateSets and this call; the
// splitting is therefore done before the first round.
void freeSets(MotionSets& m) {
  ScCompileState* s = m.s;
  if (!m.rows) return;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (!m.rows[f]) continue;
    for (uint32_t b = 0; b < s->functions[f].blockCapacity; ++b) {
      void* storage = m.rows[f][b];
      scFreeMemory(&storage, s->options);
    }
    void* row = m.rows[f];
    scFreeMemory(&row, s->options);
  }
  void* rows = m.rows;
  scFreeMemory(&rows, s->options);
  m.rows = nullptr;
}

// Does `writer` change an operand of `rep` (a register it reads, or, for a
// read through the index register's arrays, any array)?
bool changesOperands(const ScCompileState* s, const ScMachineInstr* writer, const ScMachineInstr* rep) {
  // The answer leans to yes: a false yes loses an optimisation, while a false no would let a stale
  // value be reused.
  const uint32_t w = writer->opcodeWord;
  if ((rep->opcodeWord & kOpIndexedArrays) && (w & kOpReadsResult)) return true;
  // A writer in this indexed form counts as changing the operands of any representative, because
  // its register code is not enough to tell what it writes.
  if ((w & kOpIndexed) && (writer->flags & kComponentEnable)) return true;
  if (!(w & (kOpWritesResult | kOpReadsResult))) return false;
  const bool vector = vectorForm(s);
  for (uint32_t i = 0; i < 3; ++i) {
    if (!scUsesSource(rep, i)) continue;
    const ScMachineOperand& op = rep->sources[i];
    // Operands of another kind than the written one cannot overlap it, and kinds 3 and 4 are not
    // changed by instructions.
    if (op.kind != writer->result.kind || op.kind == 3 || op.kind == 4) continue;
    if (vector) {
      // In vector form the register must match and the components must overlap. If the
      // representative reads component 2 (0b0100) and the writer sets components 0 and 1 (0b0011),
      // the operand is unchanged.
      if (op.registerCode == writer->result.registerCode &&
          (selectedMask(op, rep->result.writeMask) & writer->result.writeMask))
        return true;
    } else if ((op.registerCode & ~3u) == (writer->result.registerCode & ~3u)) {
      // In scalar form the codes are compared without their low two bits, so a write to code 10
      // counts against a read of code 9: both round down to 8.
      return true;
    }
  }
  return false;
}

// Class 37 is bit 5 of word 1.
void setBit(uint32_t* v, uint32_t i) { v[i >> 5] |= 1u << (i & 31); }
bool testBit(const uint32_t* v, uint32_t i) { return v[i >> 5] >> (i & 31) & 1; }

// TRANSP and ANTLOC of one class in one block by a walk of its
// instructions: transparent when nothing writes an operand, anticipated
// when an instance comes before any such write.
void classSetsByScan(const MotionSets& sets, uint32_t f, uint32_t b, uint32_t k, const ScAvailEntry& cls) {
  // Works on one class and one block, so computeLocalSets calls it for each pair. Both answers
  // come from the same walk.
  ScCompileState* s = sets.s;
  const ScBlock& block = s->functions[f].blocks[b];
  const ScMachineInstr* rep = cls.instr;
  bool written = false, anticipated = false;
  // The walk ends at the block's last instruction, since next would run on into whatever follows
  // in the function's list.
  for (const ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
    // Tested before the instruction's own write is noted. For r1 = r1 + r2 the sum uses the old
    // r1, so the block anticipates the class although it is not transparent to it.
    if (!written && !anticipated && scSameComputation(rep, m, vectorForm(s)) && joinsClasses(m)) anticipated = true;
    if (changesOperands(s, m, rep)) written = true;
  }
  // A call may write anything.
  if (block.controlKind == kScKindCall || block.controlKind == kScKindCallIf) written = true;
  // The call was taken into account after the walk, so an instance ahead of it still counts as
  // anticipated while the block loses its transparency.
  if (!written) setBit(setOf(sets, f, b, kScSetTransparent), k);
  if (anticipated) setBit(setOf(sets, f, b, kScSetAnticipatedLocally), k);
}

// On failure the sets allocated so far stay in `sets`, and the caller releases them with freeSets.
int32_t allocateSets(MotionSets& sets, uint32_t classes) {
  ScCompileState* s = sets.s;
  // Rounded up to whole words plus a spare one: 33 classes give (64 >> 5) + 1 = 3 words, two of
  // which hold class bits.
  sets.words = ((classes + 31) >> 5) + 1;
  if (allocCleared(s, s->functionCount * sizeof(uint32_t**), reinterpret_cast<void**>(&sets.rows)) != kScOk)
    return kScOutOfMemory;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    if (allocCleared(s, fn.blockCapacity * sizeof(uint32_t*), reinterpret_cast<void**>(&sets.rows[f])) != kScOk)
      return kScOutOfMemory;
    const uint32_t span = blockSpan(fn);
    for (uint32_t b = 0; b < span; ++b) {
      if (!blockUsed(fn, b)) continue;
      // Cleared for each round, because summariseRegion uses this flag to handle a loop once.
      fn.blocks[b].flags &= ~kScBlockVisited;
      // One allocation holds all the sets of the block; with three words to a set, nine sets take
      // 108 bytes.
      if (allocCleared(s, kScClassSetCount * sets.words * 4, reinterpret_cast<void**>(&sets.rows[f][b])) != kScOk)
        return kScOutOfMemory;
    }
  }
  return kScOk;
}

// The loop summary: the pre-header stands for the whole loop. `saved`
// receives the pre-header's own TRANSP.
void summariseRegion(const MotionSets& sets, uint32_t f, uint32_t header, uint32_t* saved) {
  ScFunction& fn = sets.s->functions[f];
  const uint32_t words = sets.words;
  // Marked before the members are visited, so neither the recursion nor the loop in
  // computeLocalSets summarises this header again.
  fn.blocks[header].flags |= kScBlockVisited;
  // Slot 0 holds the pre-header because scSplitBlocksForMotion puts it there. Any change to that
  // order breaks the summary.
  const int32_t target = fn.blocks[header].predecessors[0];
  if (target < 0 || !sets.rows[f][target]) return;
  uint32_t* tTransp = setOf(sets, f, target, kScSetTransparent);
  uint32_t* tAnt = setOf(sets, f, target, kScSetAnticipatedLocally);
  // Must come before the reset below, which overwrites the set that the caller asked for.
  if (saved) std::memcpy(saved, tTransp, words * 4);
  // All ones for the AND and all zeros for the OR: the starting values that leave the first
  // member's bits unchanged.
  std::memset(tTransp, 0xFF, words * 4);
  std::memset(tAnt, 0, words * 4);
  for (int32_t m = fn.blocks[header].nestChildHead; m != -1; m = fn.blocks[m].nestSibling) {
    if (!blockUsed(fn, m) || !sets.rows[f][m]) continue;
    const uint32_t* mTransp = setOf(sets, f, m, kScSetTransparent);
    const uint32_t* mAnt = setOf(sets, f, m, kScSetAnticipatedLocally);
    // A member without members of its own is a plain block, and its sets are merged directly. A
    // nested header is represented by its own pre-header instead.
    if (fn.blocks[m].nestChildHead == -1) {
      for (uint32_t i = 0; i < words; ++i) {
        tTransp[i] &= mTransp[i];
        tAnt[i] |= mAnt[i];
      }
      continue;
    }
    const int32_t inner = fn.blocks[m].predecessors[0];
    if (inner < 0 || !sets.rows[f][inner]) {
      // With no summary for the nested loop nothing is known about its writes, so the outer loop
      // is treated as changing the operands of all classes gathered here.
      std::memset(tTransp, 0, words * 4);
      continue;
    }
    // The inner header's own instructions count as well as its loop's.
    uint32_t innerSaved[64];
    uint32_t* keep = words <= 64 ? innerSaved : nullptr;
    // The nested loop is summarised first, so that the sets of its pre-header describe the whole
    // inner loop when they are merged below.
    if (!(fn.blocks[m].flags & kScBlockVisited)) summariseRegion(sets, f, static_cast<uint32_t>(m), keep);
    const uint32_t* iTransp = setOf(sets, f, inner, kScSetTransparent);
    const uint32_t* iAnt = setOf(sets, f, inner, kScSetAnticipatedLocally);
    for (uint32_t i = 0; i < words; ++i) {
      tTransp[i] &= iTransp[i] & mTransp[i];
      tAnt[i] |= iAnt[i];
      if (keep) tAnt[i] &= innerSaved[i];
    }
  }
  // A second walk, because the OR above must be complete first. If one member computes a + b and
  // another writes a, the OR sets the class bit and the writer's TRANSP clears it again: the loop
  // as a whole does not anticipate that value.
  for (int32_t m = fn.blocks[header].nestChildHead; m != -1; m = fn.blocks[m].nestSibling) {
    if (!blockUsed(fn, m) || !sets.rows[f][m]) continue;
    const uint32_t* mTransp = setOf(sets, f, m, kScSetTransparent);
    for (uint32_t i = 0; i < words; ++i) tAnt[i] &= mTransp[i];
  }
}

// A loop header whose first predecessor is the empty pre-header the split
// made (a block with instructions of its own is never summarised: its
// instructions would be lost from its sets).
bool summarisable(const ScFunction& fn, uint32_t h) {
  // May be -1 when the header has no predecessor in slot 0; the range test rejects that before the
  // block is looked up.
  const int32_t t = fn.blocks[h].predecessors[0];
  return fn.blocks[h].nestChildHead != -1 && t >= static_cast<int32_t>(kScFirstCodeBlock) &&
         blockUsed(fn, static_cast<uint32_t>(t)) && !fn.blocks[t].firstMachineInstr;
}

// Runs after the classes are collected and the blocks split. It scans single blocks first and then
// folds loops into their pre-headers.
int32_t computeLocalSets(MotionSets& sets) {
  ScCompileState* s = sets.s;
  const Classes classes = classesOf(s);
  if (allocateSets(sets, classes.count) != kScOk) return kScOutOfMemory;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!sets.rows[f]) continue;
    const uint32_t span = blockSpan(fn);
    for (uint32_t b = 0; b < span; ++b) {
      if (!sets.rows[f][b]) continue;
      // Blocks below the first code block are not scanned. They let every class pass and
      // anticipate none.
      if (b < kScFirstCodeBlock) {
        std::memset(setOf(sets, f, b, kScSetTransparent), 0xFF, sets.words * 4);
        continue;
      }
      // Each class walks the block once more, so the cost grows with classes times instructions.
      for (uint32_t k = 0; k < classes.count; ++k) classSetsByScan(sets, f, b, k, classes.entries[k]);
    }
    // Starts after all blocks of the function have been scanned, since a summary merges the
    // finished sets of its members. Loops already reached through an outer header are skipped by
    // the visited flag.
    for (uint32_t h = kScFirstCodeBlock; h < span; ++h)
      if (blockUsed(fn, h) && summarisable(fn, h) && !(fn.blocks[h].flags & kScBlockVisited))
        summariseRegion(sets, f, h, nullptr);
  }
  return kScOk;
}

// ---- flow sets ----

// Points the solvers' block inputs at two of the nine sets.
int32_t poseProblem(MotionSets& sets, ScClassSet a, ScClassSet b) {
  // Only pointers are set up, so the solver reads the pass's sets in place. They must stay
  // unchanged until the solve has finished.
  ScCompileState* s = sets.s;
  ScOptimiserTables* o = scOptimiserTables(s);
  // The rows are made for the first problem of a round and reused by the later ones.
  if (!o->flows) {
    if (allocCleared(s, s->functionCount * sizeof(ScCopyFlow*), reinterpret_cast<void**>(&o->flows)) != kScOk)
      return kScOutOfMemory;
    for (uint32_t f = 0; f < s->functionCount; ++f)
      if (allocCleared(s, s->functions[f].blockCapacity * sizeof(ScCopyFlow), reinterpret_cast<void**>(&o->flows[f])) !=
          kScOk)
        return kScOutOfMemory;
  }
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (uint32_t blk = 0; blk < s->functions[f].blockCapacity; ++blk) {
      ScCopyFlow& flow = o->flows[f][blk];
      const bool has = sets.rows[f] && sets.rows[f][blk];
      // gen and kill are merely the two input slots here, and their meaning depends on the
      // problem: for the first one they carry TRANSP and ANTLOC.
      flow.gen = has ? setOf(sets, f, blk, a) : nullptr;
      flow.kill = has ? setOf(sets, f, blk, b) : nullptr;
      flow.in = nullptr;
    }
  return kScOk;
}

// The sets are owned by the pass: the solvers' rows are dropped without
// freeing them.
void dropFlows(ScCompileState* s) {
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || !o->flows) return;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    void* row = o->flows[f];
    scFreeMemory(&row, s->options);
  }
  void* flows = o->flows;
  scFreeMemory(&flows, s->options);
  // Reset so that the next round allocates rows for the block capacities it then finds.
  o->flows = nullptr;
}

// Copies each solved block's setC into `into` (blocks the solve did not
// reach get the empty set).
void takeSolution(MotionSets& sets, ScClassSet into) {
  // Brings a solution into the pass's own storage, where the next problem can use it as an input.
  ScCompileState* s = sets.s;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!sets.rows[f]) continue;
    for (uint32_t b = 0; b < fn.blockCapacity; ++b)
      if (sets.rows[f][b]) std::memset(setOf(sets, f, b, into), 0, sets.words * 4);
    for (uint32_t i = 0; i < fn.flow.count; ++i) {
      const ScBlockVisit& r = fn.flow.visits[i];
      // The spare last word is not copied and keeps the zero it was just given.
      if (r.block < fn.blockCapacity && sets.rows[f][r.block])
        std::memcpy(setOf(sets, f, r.block, into), r.setC, (sets.words - 1) * 4);
    }
  }
}

// Blocks without storage are passed over, so the callbacks may use setOf for the block they are
// given without a null test. A successor still needs its own test.
template <typename Each>
void forEachBlock(MotionSets& sets, Each each) {
  ScCompileState* s = sets.s;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (!sets.rows[f]) continue;
    for (uint32_t b = 0; b < s->functions[f].blockCapacity; ++b)
      if (sets.rows[f][b]) each(f, b);
  }
}

// The order of the steps is fixed, as each reads what earlier ones stored: ANTICIPATED,
// UNPROVIDED, the earliest points, LATER, LATEST, ISOLATED, and from these REPLACE and INSERT.
int32_t computeFlowSets(MotionSets& sets, uint32_t classes) {
  ScCompileState* s = sets.s;
  const uint32_t words = sets.words;
  // 1. Anticipated: ANTIN = (ANTOUT AND TRANSP) OR ANTLOC.
  if (poseProblem(sets, kScSetTransparent, kScSetAnticipatedLocally) != kScOk) return kScOutOfMemory;
  if (scSolveProgramFlowBackward(s, kProblemAnticipated, classes) != kScOk) return kScOutOfMemory;
  // What is stored here is the value at the end of the block. The loop after it turns that into
  // the value at the start, which the later steps expect.
  takeSolution(sets, kScSetAnticipated);
  forEachBlock(sets, [&](uint32_t f, uint32_t b) {
    uint32_t* ant = setOf(sets, f, b, kScSetAnticipated);
    const uint32_t* tr = setOf(sets, f, b, kScSetTransparent);
    const uint32_t* loc = setOf(sets, f, b, kScSetAnticipatedLocally);
    for (uint32_t i = 0; i < words; ++i) ant[i] = (ant[i] & tr[i]) | loc[i];
  });
  // 2. Unprovided, from all ones at the entry.
  void* boundary = nullptr;
  if (allocCleared(s, words * 4, &boundary) != kScOk) return kScOutOfMemory;
  auto* bound = static_cast<uint32_t*>(boundary);
  std::memset(bound, 0xFF, words * 4);
  // From here on errors are carried in rc instead of being returned, so the boundary buffer is
  // freed in one place.
  int32_t rc = poseProblem(sets, kScSetTransparent, kScSetAnticipated);
  if (rc == kScOk) rc = scSolveProgramFlowForward(s, kProblemUnprovided, classes, bound);
  if (rc == kScOk) {
    takeSolution(sets, kScSetUnprovided);
    // 3. Later: inputs ANTLOC and the earliest points UNPROV AND ANTIN
    // (kept in LATEST until it is computed).
    forEachBlock(sets, [&](uint32_t f, uint32_t b) {
      uint32_t* early = setOf(sets, f, b, kScSetLatest);
      const uint32_t* un = setOf(sets, f, b, kScSetUnprovided);
      const uint32_t* ant = setOf(sets, f, b, kScSetAnticipated);
      for (uint32_t i = 0; i < words; ++i) early[i] = un[i] & ant[i];
    });
    // The third problem begins with what is earliest at the entry block of function 0, so the
    // buffer is refilled before it is used again.
    if (sets.rows[0] && sets.rows[0][kScEntryBlock])
      std::memcpy(bound, setOf(sets, 0, kScEntryBlock, kScSetLatest), words * 4);
    rc = poseProblem(sets, kScSetAnticipatedLocally, kScSetLatest);
  }
  // Must finish before step 4, which overwrites the LATEST storage that this problem reads as its
  // second input.
  if (rc == kScOk) rc = scSolveProgramFlowForward(s, kProblemLater, classes, bound);
  scFreeMemory(&boundary, s->options);
  if (rc != kScOk) return kScOutOfMemory;
  takeSolution(sets, kScSetLater);
  // 4. Latest: LATER AND (ANTLOC OR NOT the LATER of some successor).
  forEachBlock(sets, [&](uint32_t f, uint32_t b) {
    const ScBlock& block = s->functions[f].blocks[b];
    uint32_t* latest = setOf(sets, f, b, kScSetLatest);
    const uint32_t* later = setOf(sets, f, b, kScSetLater);
    const uint32_t* loc = setOf(sets, f, b, kScSetAnticipatedLocally);
    // First case: the computation can be delayed to this block and the block itself needs it, so
    // it can wait no longer.
    for (uint32_t i = 0; i < words; ++i) latest[i] = later[i] & loc[i];
    for (int32_t x : block.successors) {
      if (x < 0 || !sets.rows[f][x]) continue;
      const uint32_t* xl = setOf(sets, f, static_cast<uint32_t>(x), kScSetLater);
      // Second case: one successor cannot take the delayed computation. With LATER 1 here and
      // LATER 1 and 0 in two successors, the bit is set and this block becomes a latest point.
      for (uint32_t i = 0; i < words; ++i) latest[i] |= later[i] & ~xl[i];
    }
  });
  // 5. Isolated.
  if (poseProblem(sets, kScSetAnticipatedLocally, kScSetLatest) != kScOk) return kScOutOfMemory;
  // Finds the places where a shared value would serve nothing beyond the block's own computation,
  // so that these are left alone.
  if (scSolveProgramFlowBackward(s, kProblemIsolated, classes) != kScOk) return kScOutOfMemory;
  takeSolution(sets, kScSetIsolated);
  // 6. Replace and insert.
  void* any = nullptr;
  if (allocCleared(s, words * 4, &any) != kScOk) return kScOutOfMemory;
  auto* u = static_cast<uint32_t*>(any);
  forEachBlock(sets, [&](uint32_t f, uint32_t b) {
    uint32_t* rep = setOf(sets, f, b, kScSetReplace);
    const uint32_t* loc = setOf(sets, f, b, kScSetAnticipatedLocally);
    const uint32_t* iso = setOf(sets, f, b, kScSetIsolated);
    const uint32_t* latest = setOf(sets, f, b, kScSetLatest);
    for (uint32_t i = 0; i < words; ++i) {
      // An instance at a latest point is left out because it becomes the computation that the
      // others reuse. With ANTLOC 1, ISOLATED 0 and LATEST 1 the class is not replaced here but
      // may be inserted.
      rep[i] = loc[i] & ~iso[i] & ~latest[i];
      // Collects the classes that are replaced in at least one block.
      u[i] |= rep[i];
    }
  });
  forEachBlock(sets, [&](uint32_t f, uint32_t b) {
    uint32_t* ins = setOf(sets, f, b, kScSetInsert);
    const uint32_t* iso = setOf(sets, f, b, kScSetIsolated);
    const uint32_t* latest = setOf(sets, f, b, kScSetLatest);
    // The mask `u` drops classes with no replacement anywhere; for those an insertion would add a
    // computation that no instance reads.
    for (uint32_t i = 0; i < words; ++i) ins[i] = ~iso[i] & latest[i] & u[i];
  });
  scFreeMemory(&any, s->options);
  return kScOk;
}

// ---- code motion ----

uint32_t sharedRegister(ScCompileState* s, ScAvailEntry& cls, uint32_t kind) {
  // Taken on first use, with -1 meaning none yet. Inserted copies, redirected instances and
  // replaced ones must all meet in this one register, so it is kept in the class.
  if (cls.sharedRegister == -1) cls.sharedRegister = static_cast<int32_t>(scFreshResultRegister(s, kind));
  return static_cast<uint32_t>(cls.sharedRegister);
}

// Turns `m` into a move from the shared register. The result operand is left alone, so its
// register and write mask must already be right, and its modifiers are the caller's concern.
void makeMoveOfShared(ScMachineInstr* m, uint32_t shared, uint32_t kind) {
  m->opcodeWord = kScPlainMoveWord;
  m->flags &= ~kComponentEnable;
  m->sources[0].registerCode = shared;
  m->sources[0].kind = kind;
  m->sources[0].modifier = 0;
  // The selectors become 0, 1, 2, 3, so each component is passed through to its own place.
  m->sources[0].packedSelector = 0;
  for (uint8_t c = 0; c < 4; ++c) m->sources[0].selector[c] = c;
}

// Decides on which side of a block's last instruction new code goes: anything placed behind a
// taken jump would not run.
bool isBranch(const ScMachineInstr* m) {
  const uint32_t field = m->opcodeWord & 0x3FFF;
  return (field >= 6144 && field <= 7424) || field == 4141 || field == 4142 || (m->opcodeWord & kOpFlow);
}

// An instance that no write of its operands precedes within its block.
bool upwardExposed(const ScCompileState* s, const ScBlock& block, const ScMachineInstr* instance,
                   const ScMachineInstr* rep) {
  // Stops at the instance without testing it, so an instruction that overwrites its own operand is
  // still exposed. This matches the order of the tests in classSetsByScan.
  for (const ScMachineInstr* m = block.firstMachineInstr; m && m != instance;
       m = m == block.lastMachineInstr ? nullptr : m->next)
    if (changesOperands(s, m, rep)) return false;
  return true;
}

void retargetJumps(ScFunction& fn, const ScMachineInstr* from, ScMachineInstr* to, ScCompileState* s) {
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
    ScMachineInstr* last = fn.blocks[b].lastMachineInstr;
    // Only a block's last instruction can hold the jump, and calls and returns keep their links.
    if (!last || isCallOrReturn(fn.blocks[b].controlKind) || last->linkTarget != from) continue;
    last->linkTarget = to;
  }
  // Breaks are linked to their target again at every block build.
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next)
    if (m->breakTarget == from) m->breakTarget = to;
  if (s->workspace) s->workspace->flags |= kWsFlowChanged;
}

// A copy of the class's representative computing into the shared register
// at the end of block b (before its closing flow instruction), or, in an
// empty block, in front of its successor's first instruction.
int32_t insertComputation(ScCompileState* s, uint32_t f, uint32_t b, ScAvailEntry& cls) {
  ScFunction& fn = s->functions[f];
  const ScMachineInstr* rep = cls.instr;
  const uint32_t shared = sharedRegister(s, cls, rep->result.kind);
  ScBlock& block = fn.blocks[b];
  // Null for an empty block, such as the split blocks and pre-headers made by newBlock.
  ScMachineInstr* at = block.lastMachineInstr;
  ScMachineInstr* fresh = nullptr;
  if (at) {
    fresh = at;
    // A closing flow instruction has to stay last, so the computation goes in front of it
    // (position 1); otherwise it goes behind the last instruction (position 0).
    const bool before = isBranch(at);
    const bool wasFirst = block.firstMachineInstr == at;
    if (scInsertMachineInstrInBlock(s, &fresh, before ? 1 : 0) != kScOk) return kScOutOfMemory;
    // In front of the block's only instruction: every jump to it now
    // lands on the new one.
    if (before && wasFirst) retargetJumps(fn, at, fresh, s);
  } else {
    const int32_t succ = block.successors[0];
    if (succ < 0 || !fn.blocks[succ].firstMachineInstr) return kScOk;
    ScMachineInstr* next = fn.blocks[succ].firstMachineInstr;
    fresh = next;
    // The block has no instruction to anchor to, so the general insertion is used, and the start
    // of the function and the bounds of the block are set by hand below.
    if (scInsertMachineInstr(s, nullptr, &fresh, 1) != kScOk) return kScOutOfMemory;
    if (fn.firstMachine == next) fn.firstMachine = fresh;
    block.firstMachineInstr = block.lastMachineInstr = fresh;
    // Only jumps from this block's own predecessors are moved to the new instruction. Other jumps
    // to `next` keep their target and so bypass the computation, which is the purpose of splitting
    // the edge.
    for (int32_t p : block.predecessors) {
      if (p < 0 || !blockUsed(fn, static_cast<uint32_t>(p))) continue;
      ScMachineInstr* last = fn.blocks[p].lastMachineInstr;
      if (!last || !(last->opcodeWord & kOpFlow) || isCallOrReturn(last->controlKind) || last->linkTarget != next)
        continue;
      last->linkTarget = fresh;
      last->targetBlock = static_cast<int32_t>(b);
      if (last->breakTarget == next) last->breakTarget = fresh;
      // The use counts follow the jump from the old target to the new one; the test keeps a count
      // of zero from wrapping round.
      ++fresh->useCount;
      if (next->useCount) --next->useCount;
    }
    if (s->workspace) s->workspace->flags |= kWsFlowChanged;
  }
  scCopyMachineInstr(fresh, rep);
  // Position and result register are set after the copy, so that the representative's own values
  // cannot remain.
  fresh->functionIndex = f;
  fresh->blockIndex = b;
  fresh->result.registerCode = shared;
  // A literal in vector form fills all four components. redirectInstances widens its literals in
  // the same way, so the shared register has the same contents whichever path defined it.
  if (vectorForm(s) && rep->opcodeWord == kWordLiteral) fresh->result.writeMask = 15;
  const uint32_t kind = block.controlKind;
  if ((kind >= 1 && kind <= 4) || kind == 6 || kind == 8 || (kind >= 10 && kind <= 19))
    if (s->workspace) s->workspace->flags |= kWsFlowChanged;
  return kScOk;
}

// Each instance of the class in block b computes into the shared register,
// and a MOV gives its former result its value.
int32_t redirectInstances(ScCompileState* s, uint32_t f, uint32_t b, ScAvailEntry& cls) {
  // With shared register s, r5 = r1 + r2 becomes s = r1 + r2 followed by r5 = s. Later readers of
  // r5 need no change.
  const uint32_t kind = cls.instr->result.kind;
  const uint32_t shared = sharedRegister(s, cls, kind);
  for (int32_t i = cls.firstInstance; i != -1; i = cls.instances[i].next) {
    ScMachineInstr* m = cls.instances[i].instr;
    if (m->functionIndex != f || m->blockIndex != b) continue;
    // Passed in as the anchor and returned as the new instruction, which position 0 places
    // directly behind `m`.
    ScMachineInstr* move = m;
    if (scInsertMachineInstrInBlock(s, &move, 0) != kScOk) return kScOutOfMemory;
    move->opcodeWord = kScPlainMoveWord;
    // Copied before `m` gets its new register and mask, so the move keeps the former destination
    // and writes just the components it had.
    move->result = m->result;
    // The modifier and the scale stay on the computation. Keeping them on the move as well would
    // apply them twice.
    move->result.modifier = 0;
    move->result.shiftScale = 0;
    move->scalarComponent = m->scalarComponent;
    makeMoveOfShared(move, shared, kind);
    m->result.registerCode = shared;
    // The shared register holds every component the class computes.
    if (vectorForm(s)) m->result.writeMask = m->opcodeWord == kWordLiteral ? 15 : cls.instr->result.writeMask;
  }
  return kScOk;
}

// Here the computation itself goes away: with shared register s, r7 = r1 + r2 becomes r7 = s. That
// relies on the insertions having put the value into s on the paths leading here.
int32_t replaceInstances(ScCompileState* s, uint32_t f, uint32_t b, ScAvailEntry& cls) {
  const uint32_t kind = cls.instr->result.kind;
  const ScBlock& block = s->functions[f].blocks[b];
  ScMachineInstr* firstHere = nullptr;
  for (int32_t i = cls.firstInstance; i != -1; i = cls.instances[i].next) {
    ScMachineInstr* m = cls.instances[i].instr;
    if (m->functionIndex != f || m->blockIndex != b) continue;
    // Only the instances before any write of the operands compute the
    // value the block received.
    if (!upwardExposed(s, block, m, cls.instr)) continue;
    if (!firstHere) firstHere = m;
    const uint32_t shared = sharedRegister(s, cls, kind);
    makeMoveOfShared(m, shared, m->result.kind);
    // The shared register already holds the finished result, so the former modifiers must not act
    // on it again.
    m->result.shiftScale = 0;
    m->result.modifier = 0;
  }
  return kScOk;
}

// All insertions are made before any replacement. insertComputation copies the class's
// representative, and an instance that had already been replaced would be copied as a move instead
// of the computation.
int32_t applyCodeMotion(MotionSets& sets, uint32_t* changed) {
  ScCompileState* s = sets.s;
  const Classes classes = classesOf(s);
  // Which instances were there before the rewrite (the inserted MOVs and
  // copies are no instances).
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (!sets.rows[f]) continue;
    for (uint32_t b = 0; b < s->functions[f].blockCapacity; ++b) {
      if (!sets.rows[f][b]) continue;
      const uint32_t* ins = setOf(sets, f, b, kScSetInsert);
      for (uint32_t k = 0; k < classes.count; ++k) {
        if (!testBit(ins, k)) continue;
        ScAvailEntry& cls = classes.entries[k];
        bool here = false;
        for (int32_t i = cls.firstInstance; i != -1 && !here; i = cls.instances[i].next)
          here = cls.instances[i].instr->functionIndex == f && cls.instances[i].instr->blockIndex == b;
        // A block with an instance of its own needs no second computation, so its result is
        // redirected. Any other block receives a copy.
        const int32_t rc = here ? redirectInstances(s, f, b, cls) : insertComputation(s, f, b, cls);
        if (rc != kScOk) return rc;
        *changed = 1;
      }
    }
  }
  // The second pass reads only REPLACE, which was fixed before the rewrite, so the instructions
  // added above do not affect which blocks it visits.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (!sets.rows[f]) continue;
    for (uint32_t b = 0; b < s->functions[f].blockCapacity; ++b) {
      if (!sets.rows[f][b]) continue;
      const uint32_t* rep = setOf(sets, f, b, kScSetReplace);
      for (uint32_t k = 0; k < classes.count; ++k) {
        if (!testBit(rep, k)) continue;
        if (replaceInstances(s, f, b, classes.entries[k]) != kScOk) return kScOutOfMemory;
        *changed = 1;
      }
    }
  }
  return kScOk;
}

// ---- splitting ----

// A new empty block at the end of the function's array; its index, or -1
// when the array cannot grow.
int32_t newBlock(ScCompileState* s, uint32_t f) {
  ScFunction& fn = s->functions[f];
  // blockCount leaves out the slots below the first code block, so this is the first slot behind
  // the code blocks.
  const uint32_t at = fn.blockCount + kScFirstCodeBlock;
  // Two slots are needed, the new block and the invalid one behind it that ends the run for
  // blockSpan. With capacity 64 and `at` 63, the array therefore grows.
  if (at + 1 >= fn.blockCapacity) {
    void* table = fn.blocks;
    uint32_t capacity = fn.blockCapacity;
    if (scResizeMemory(sizeof(ScBlock), kBlockGrowth, s->options, &table, &capacity) != kScOk) return -1;
    // The array may have moved, so a reference to a block taken before this call is no longer
    // valid. Callers take theirs afterwards.
    fn.blocks = static_cast<ScBlock*>(table);
    // Slots gained by growing must read as not valid, or the walks over valid blocks would run
    // into them.
    for (uint32_t b = fn.blockCapacity; b < capacity; ++b) fn.blocks[b].flags = 0;
    fn.blockCapacity = capacity;
  }
  scInitBlock(&fn.blocks[at]);
  fn.blocks[at].controlKind = kScKindPlain;
  fn.blocks[at + 1].flags &= ~kScBlockValid;
  ++fn.blockCount;
  if (s->workspace) s->workspace->flags |= kWsFlowChanged;
  return static_cast<int32_t>(at);
}

// Looks at all the slots, as the used ones need not be adjacent: a pre-header takes over its
// predecessors at their old positions.
uint32_t predecessorCount(const ScBlock& b) {
  uint32_t n = 0;
  for (int32_t p : b.predecessors) n += p != -1;
  return n;
}

}  // namespace

// Each instruction is compared with the representatives in turn and joins the first match. With
// none, it becomes the representative of a new class.
int32_t scCollectExpressionClasses(ScCompileState* s) {
  if (scInitAvailTable(s) != kScOk) return kScOutOfMemory;
  ScOptimiserTables* o = scOptimiserTables(s);
  const bool vector = vectorForm(s);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      // Code outside the used code blocks is left out, since an instance must lie in a block that
      // can have sets.
      if (!joinsClasses(m) || m->blockIndex < kScFirstCodeBlock || !blockUsed(fn, m->blockIndex)) continue;
      bool joined = false;
      for (uint32_t k = 0; k < o->availCount && !joined; ++k) {
        if (!scSameComputation(o->avail[k].instr, m, vector)) continue;
        if (appendInstance(s, o->avail[k], m) != kScOk) return kScOutOfMemory;
        joined = true;
      }
      if (!joined && scAddAvailEntry(m, s, 0) != kScOk) return kScOutOfMemory;
    }
  }
  return kScOk;
}

// Changes the block array and the edges only; no instruction is added or moved here. The new
// blocks stay empty until insertComputation fills them.
int32_t scSplitBlocksForMotion(ScCompileState* s) {
  if (s->workspace) s->workspace->flags &= ~kWsFlowChanged;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks || !fn.firstMachine) continue;
    // 1. Edges from a block of several predecessors into a two-way block.
    const uint32_t span = blockSpan(fn);
    // The bound was read before any split, so blocks appended by these loops are not split in
    // turn.
    for (uint32_t c = kScFirstCodeBlock; c < span; ++c) {
      if (!blockUsed(fn, c) || predecessorCount(fn.blocks[c]) < 2) continue;
      for (uint32_t slot = 0; slot < 2; ++slot) {
        const int32_t target = fn.blocks[c].successors[slot];
        if (target < static_cast<int32_t>(kScFirstCodeBlock) || !blockUsed(fn, static_cast<uint32_t>(target))) continue;
        if (fn.blocks[target].successors[0] == -1 || fn.blocks[target].successors[1] == -1) continue;
        // Block references are taken after this call, because it may move the array.
        const int32_t n = newBlock(s, f);
        if (n < 0) return kScOutOfMemory;
        ScBlock& nb = fn.blocks[n];
        nb.successors[0] = target;
        nb.predecessors[0] = static_cast<int32_t>(c);
        // Only the first matching entry is changed. When both edges of c lead to the same target,
        // each new block thus gets an entry of its own.
        for (int32_t& p : fn.blocks[target].predecessors)
          if (p == static_cast<int32_t>(c)) {
            p = n;
            break;
          }
        // With c = 5, target = 8 and new block 12, the edge 5 to 8 has become 5 to 12 to 8.
        fn.blocks[c].successors[slot] = n;
        nb.loopHeader = fn.blocks[c].loopHeader;
        nb.loopDepth = fn.blocks[c].loopDepth;
      }
    }
    // 2. A pre-header in front of every loop header.
    for (uint32_t h = kScFirstCodeBlock; h < span; ++h) {
      if (!blockUsed(fn, h) || fn.blocks[h].nestChildHead == -1) continue;
      const int32_t n = newBlock(s, f);
      if (n < 0) return kScOutOfMemory;
      ScBlock& header = fn.blocks[h];
      ScBlock& pre = fn.blocks[n];
      int32_t kept[kScBlockPredecessors];
      uint32_t keptCount = 0;
      for (uint32_t i = 0; i < kScBlockPredecessors; ++i) {
        const int32_t p = header.predecessors[i];
        if (p == -1) continue;
        // A predecessor belonging to this loop comes in over a back edge and stays on the header.
        // Routing it through the pre-header would run the moved code on every turn.
        if (fn.blocks[p].loopHeader == static_cast<int32_t>(h)) {
          kept[keptCount++] = p;
          continue;
        }
        for (int32_t& x : fn.blocks[p].successors)
          if (x == static_cast<int32_t>(h)) x = n;
        pre.predecessors[i] = p;
      }
      // The pre-header must take slot 0, where summariseRegion looks for it. For header 6 with
      // predecessors {4, 9}, 9 being inside the loop, and new block 12, the header gets {12, 9}
      // and the pre-header gets {4}.
      for (uint32_t i = 0; i < kScBlockPredecessors; ++i)
        header.predecessors[i] = i == 0 ? n : i <= keptCount ? kept[i - 1] : -1;
      pre.successors[0] = static_cast<int32_t>(h);
      // The pre-header lies outside the loop it leads to, so it takes the header's own nesting and
      // not the header itself.
      pre.loopHeader = header.loopHeader;
      pre.loopDepth = header.loopDepth;
    }
  }
  return kScOk;
}

// One round: collect, compute the sets, rewrite, release. Nothing is carried over to the next
// round except the changed program and its blocks.
int32_t scMoveRedundantExpressions(ScCompileState* s, uint32_t* changed) {
  uint32_t moved = 0;
  int32_t rc = scCollectExpressionClasses(s);
  const Classes classes = classesOf(s);
  MotionSets sets{s, 0, nullptr};
  if (rc == kScOk && classes.count) {
    if (computeLocalSets(sets) == kScOk && computeFlowSets(sets, classes.count) == kScOk)
      applyCodeMotion(sets, &moved);
  } else if (rc != kScOk) {
    rc = kScOk;  // a failure inside a round only cuts it short
  }
  // The flow rows point into the sets, so they are dropped first.
  dropFlows(s);
  freeSets(sets);
  scFreeFunctionTables(s);
  scFreeAvailTable(s);
  // The caller may pass null when it does not need to know.
  if (changed) *changed = moved;
  return rc;
}

// Splits the edges once and then repeats the rounds on the same blocks, with the rebuilding of
// blocks and edges left to the end.
int32_t scEliminateRedundancyAcrossBlocks(ScCompileState* s) {
  const ScCompileOptions* o = s->options;
  if (!(o->optionsA & 0x40) || (s->version >> 8 & 0xFF) < 2 || scIsSingleBlockProgram(s)) return kScOk;
  // Calls may write any operand; programs of one function only.
  if (s->functionCount != 1) return kScOk;
  // 1. The value tables of files 0 and 1, file 0 selected.
  scSelectRegisterFile(s, 1);
  // File 1 is built first so that file 0 is the selected one for the steps that follow.
  if (scResetValueTables(s) < 0 || scBuildValueTable(s) != kScOk) return kScOutOfMemory;
  scSelectRegisterFile(s, 0);
  if (scResetValueTables(s) < 0 || scBuildValueTable(s) != kScOk) return kScOutOfMemory;
  // 2.
  if (!(o->optionsB & 0x400) && scRematerialiseConstantValues(s) != kScOk) return kScOutOfMemory;
  // 3.
  if (scSplitBlocksForMotion(s) != kScOk) return kScOutOfMemory;
  // 4.
  int32_t rc = kScOk;
  uint32_t changing = 0;
  for (uint32_t round = 0;; ++round) {
    uint32_t changed = 0;
    rc = scMoveRedundantExpressions(s, &changed);
    if (rc < 0) break;
    if (changed) ++changing;
    // A first round without changes does not end the loop, because copy propagation may still
    // expose something. From the second round on, an unchanged program ends it.
    if (changing > kMaxChangingRounds || (round > 0 && !changed)) break;
    if (!(o->optionsA & 0x80)) break;
    uint32_t copied = 0;
    if (scPropagateCopies(s, &copied) < 0) return kScOutOfMemory;
    // If no copy was propagated, the next round would find the same expressions again.
    if (!copied) break;
    // Propagated copies can make two computations in a block alike, so each block is cleaned up
    // before the classes are collected again.
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      ScFunction& fn = s->functions[f];
      const uint32_t span = blockSpan(fn);
      for (uint32_t b = kScFirstCodeBlock; b < span; ++b)
        if (blockUsed(fn, b) && scEliminateRedundancyInBlock(s, f, b, nullptr) < 0) return kScOutOfMemory;
    }
  }
  // 5. New blocks or instructions in front of jump targets: the blocks and
  // edges are built again.
  if (s->workspace && (s->workspace->flags & kWsFlowChanged)) {
    scRetargetJumps(s);
    scResetFunctionLinks(s);
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      // The blocks of a function must exist before its graph is built, as the edges connect them.
      if (const int32_t e = scBuildMachineBlocks(s, f, 0); e < 0) return e;
      if (const int32_t e = scBuildBlockGraph(s, f); e < 0) return e;
    }
  }
  return rc;
}

}  // namespace zticd
