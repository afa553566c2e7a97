// Skip jumps over predicated regions and the texture-dependency depth
// (see the header).
#include "compiler/encode/sc_predicate_skips.h"

#include <cstring>

#include "compiler/ir/sc_control_dependence.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

// Jumps are placed ahead of predicated blocks in one walk over a function, and those around short
// regions or regions that depend on earlier blocks are then taken out again. Both steps share a
// 64-bit set of predicate ids that have a jump and one record per id with its size and end. Jumps
// made here carry a flag by which the walk recognises and passes over them. The texture-depth
// count is separate: it needs the links between values and readers in register file 0 and leaves
// its result on each instruction.
constexpr uint32_t kFlagMadeByPredication = 0x1;

// An id of 64 or more is never a member; the test also keeps the shift within the width of the
// word.
bool inSet(uint64_t set, uint32_t id) { return id < 64 && (set >> id & 1); }
// A null array means that no predicate counts as written.
bool inWritten(const uint64_t* written, uint32_t id) { return written && (written[id / 64] >> (id % 64) & 1); }
uint32_t components(const ScMachineInstr* m) { return m->scalarComponent + 1; }

bool validBlock(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

// A skip before `at` on `operand`, jumping to `target`; it closes the
// block of the instruction before `at`.
int32_t insertSkip(ScCompileState* state, ScFunction& fn, ScMachineInstr* at, const ScMachineOperand& operand,
                   ScMachineInstr* target, ScMachineInstr** out) {
  // Taken before the insertion, because afterwards the instruction ahead of `at` is the new skip.
  ScMachineInstr* before = at->prev;
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstr(state, nullptr, &cursor, 1) != kScOk) return kScOutOfMemory;
  ScMachineInstr* s = cursor;
  s->opcodeWord = kScSkipWord;
  s->sources[0] = operand;
  s->linkTarget = target;
  // The target counts its users, so the count rises together with the link.
  if (target) ++target->useCount;
  s->controlKind = kScKindSkip;
  s->flags |= kFlagMadeByPredication;
  s->conditionCode = 7;
  // The skip joins the block in front of it rather than the one it jumps over, and becomes that
  // block's last instruction if the block ended there. Without a predecessor it becomes the
  // function's first instruction.
  if (before) {
    s->blockIndex = before->blockIndex;
    if (validBlock(fn, static_cast<int32_t>(before->blockIndex)) &&
        fn.blocks[before->blockIndex].lastMachineInstr == before)
      fn.blocks[before->blockIndex].lastMachineInstr = s;
  } else if (fn.firstMachine == at) {
    fn.firstMachine = s;
  }
  *out = s;
  return kScOk;
}

void predicateOperand(uint32_t id, bool negate, ScMachineOperand* o) {
  o->registerCode = id + kScPredicateRegisterBase;
  o->kind = 1;
  o->modifier = negate ? 1u : 0u;
}

}  // namespace

int32_t scAddReturnSkip(ScCompileState* state, uint32_t function, uint32_t block, const ScMachineOperand& predicate) {
  ScFunction& fn = state->functions[function];
  if (!validBlock(fn, static_cast<int32_t>(block))) return kScOk;
  ScBlock& b = fn.blocks[block];
  // Only a return block of a function that runs under a function predicate.
  if (!(b.flags & kScBlockControlledReturn) || !(fn.blocks[kScEntryBlock].flags & kScBlockBreakPredicate)) return kScOk;
  ScMachineInstr* last = b.lastMachineInstr;
  if (!last) return kScOk;
  ScMachineInstr* cursor = last;
  if (scInsertMachineInstr(state, nullptr, &cursor, 0) != kScOk) return kScOutOfMemory;
  ScMachineInstr* s = cursor;
  s->opcodeWord = kScSkipWord;
  s->sources[0] = predicate;
  // The operand passed in is true when the block must not run. Inverted, it jumps when the block
  // did run, which is when its return has to take effect.
  s->sources[0].modifier ^= 1u;
  s->linkTarget = fn.lastMachine;
  if (fn.lastMachine) ++fn.lastMachine->useCount;
  s->controlKind = kScKindSkip;
  s->flags |= kFlagMadeByPredication;
  s->conditionCode = 7;
  b.lastMachineInstr = s;
  if (fn.lastMachine == last) fn.lastMachine = s;
  return kScOk;
}

int32_t scInsertPredicateSkips(ScCompileState* state, uint32_t function, const uint64_t* written, const ScIdPool* pool) {
  ScFunction& fn = state->functions[function];
  const uint32_t count = scPredicateCount(fn);
  // The limit on the count keeps ids within the record array.
  if (!(state->options->optionsA & 0x400) || count == 0 || count > kScMaxSkipPredicates || !fn.firstMachine)
    return kScOk;
  ScSkipRecord records[kScMaxSkipPredicates] = {};
  uint64_t emitted = 0;
  const uint32_t major = state->version >> 8 & 0xFF;
  // Phase 1: a skip where a controlled block starts.
  ScMachineInstr* previous = nullptr;
  // The end is read anew at each step, since adding a return skip can move the function's last
  // instruction.
  for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next) {
    // Skips made here are not counted into a region, but they still become `previous`, against
    // which the next instruction's block is compared.
    if (q->flags & kFlagMadeByPredication && q->opcodeWord == kScSkipWord) {
      previous = q;
      continue;
    }
    if (!validBlock(fn, static_cast<int32_t>(q->blockIndex))) {
      previous = q;
      continue;
    }
    ScBlock& B = fn.blocks[q->blockIndex];
    // Classes come in pairs that differ in bit 0, so c ^ 1 is the opposite arm of the same branch.
    const uint32_t c = B.predicateClass % count;
    const bool starts = previous && previous->blockIndex != q->blockIndex;
    if (starts && (B.flags & kScBlockControlled) && B.controllingTarget) {
      const bool own = inSet(emitted, c), partner = inSet(emitted, c ^ 1);
      // One region skip per id: later blocks of the same class only add to its size.
      if (!own) {
        ScMachineOperand operand{};
        // Either operand is true when the region must not run. For class 4 it is predicate 4
        // negated if that one is written, otherwise predicate 5 as it is.
        if (inWritten(written, B.predicateClass))
          predicateOperand(B.predicateClass, true, &operand);
        else
          predicateOperand(B.predicateClass ^ 1, false, &operand);
        ScMachineInstr* s = nullptr;
        if (insertSkip(state, fn, q, operand, B.controllingTarget, &s) != kScOk) return kScOutOfMemory;
        ScSkipRecord& r = records[c];
        r.skip = s;
        r.target = s->linkTarget;
        // The size starts with the skip's own slots, so the threshold in phase 2 includes them.
        r.size = components(s) & 0x7FFFFFFF;
        r.loop = 0;
        if (!partner) {
          const ScBlock* prev = validBlock(fn, static_cast<int32_t>(previous->blockIndex))
                                    ? &fn.blocks[previous->blockIndex]
                                    : nullptr;
          if (B.controlKind == kScKindEndLoop ||
              ((state->options->optionsA & 0x80000) && major >= 4 && prev && prev->controlKind == kScKindLoop))
            r.loop = 1;
        } else {
          // The opposite arm starts here, so the partner's region ends at q. Only the record
          // changes, not the jump itself; phase 2 reads it to find the last block to examine.
          records[c ^ 1].target = q;
        }
        emitted |= 1ull << c;
        if (const int32_t rc = scAddReturnSkip(state, function, q->blockIndex, operand); rc != kScOk) return rc;
      }
    }
    // Every instruction of a classed block whose id has a skip counts, the
    // region's first one too.
    if ((B.flags & kScBlockHasClass) && inSet(emitted, c)) records[c].size += components(q);
    previous = q;
  }
  // Phase 2: short regions, and regions that reach code of an earlier
  // branch, keep no skip.
  for (uint32_t id = 0; id < count; ++id) {
    if (!inSet(emitted, id)) continue;
    ScSkipRecord& r = records[id];
    // With a skip of one slot, seven further slots make 8 and the skip goes; eight make 9 and it
    // stays.
    bool drop = r.size <= 8;
    if (!drop && r.skip && validBlock(fn, static_cast<int32_t>(r.skip->blockIndex))) {
      const int32_t k = static_cast<int32_t>(r.skip->blockIndex);
      const ScBlock& K = fn.blocks[k];
      if (K.flags & kScBlockHasClass) {
        // The oldest block the region may depend on. It is normally the skip's own block k, but
        // one less when k and k + 1 are two arms of one branch: for k = 6 it is 6 or 5.
        int32_t t = k;
        if (validBlock(fn, k + 1) && (fn.blocks[k + 1].flags & kScBlockHasClass) &&
            (fn.blocks[k + 1].predicateClass >> 1) == (K.predicateClass >> 1))
          --t;
        // Without a target the end equals k, so the loop below has nothing to examine.
        const int32_t end = r.target ? static_cast<int32_t>(r.target->blockIndex) : k;
        for (int32_t b = k + 1; b <= end && !drop && validBlock(fn, b); ++b) {
          const ScBlock& block = fn.blocks[b];
          if ((block.flags & kScBlockRemoved) || !(block.flags & kScBlockHasClass) || !pool) continue;
          for (int32_t n = block.predicateDeps.words[kScIdFirst]; n != -1 && !drop; n = pool->nodes[n].next) {
            // Dependencies are block numbers that may carry a sign, which is dropped; 0 is
            // ignored. With t = 5, a value of -3 removes the skip while 5 or -6 does not.
            const int32_t v = pool->nodes[n].value < 0 ? -pool->nodes[n].value : pool->nodes[n].value;
            drop = v != 0 && v < t;
          }
        }
      }
    }
    if (drop) {
      scRemoveMachineInstr(function, r.skip, state, r.skip->blockIndex);
      emitted &= ~(1ull << id);
    }
  }
  return kScOk;
}

bool scIsTextureOperation(uint32_t opcodeWord) {
  // Only the low 14 bits select the operation. The texture setup word 0x80021FA0 has field 0x1FA0,
  // above 0x1F7F, and so is not one.
  const uint32_t op = opcodeWord & 0x3FFF;
  return (op >= 0x1F00 && op <= 0x1F7F) || op == 0x1034 || op == 0x1039 || op == 0x103A ||
         (op >= 0x103D && op <= 0x1041);
}

// The depth is the largest number of texture operations on a chain of values ending at an
// instruction, itself included: a sample gets 1, an addition reading it 1, a sample using that sum
// 2. The single pass in program order relies on a value being defined ahead of its readers.
int32_t scCountTextureDepth(ScCompileState* state) {
  const ScRegFileState& t = state->workspace->regFiles[0];
  uint32_t span = 0;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      m->textureDepth = 0;
      // Depths are cleared in all functions before any is raised, and the highest pool index gives
      // the size of the table below.
      if (m->poolIndex + 1 > span) span = m->poolIndex + 1;
    }
  }
  if (span == 0) return kScOk;
  // The value entries each instruction defines, chained by entry index.
  void* memory = nullptr;
  const uint32_t bytes = (span + t.entryCount + 1) * static_cast<uint32_t>(sizeof(int32_t));
  if (scAllocMemory(bytes, &memory, state->options) != kScOk || !memory) return kScOutOfMemory;
  auto* firstDefined = static_cast<int32_t*>(memory);
  int32_t* nextDefined = firstDefined + span;
  // Bytes of 0xFF make each element -1, the end mark of the chains.
  std::memset(memory, 0xFF, bytes);
  // Each entry is put at the head of its chain, so running downwards leaves the chains in
  // ascending order.
  for (uint32_t e = t.entryCount; e-- > 0;) {
    const ScValueEntry& v = t.entries[e];
    if (!scIsRealInstr(v.def) || v.def->poolIndex >= span) continue;
    nextDefined[e] = firstDefined[v.def->poolIndex];
    firstDefined[v.def->poolIndex] = static_cast<int32_t>(e);
  }
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next) {
      // The instruction's own step is added after its sources have raised it and before it is
      // passed on to readers.
      if (scIsTextureOperation(q->opcodeWord)) ++q->textureDepth;
      if (q->textureDepth == 0 || q->result.kind != 0) continue;
      // Only the components q really writes have entries of their own.
      for (int32_t e = firstDefined[q->poolIndex]; e != -1; e = nextDefined[e]) {
        for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry) {
          ScMachineInstr* reader = t.links[l].reader;
          // A reader takes the larger depth, not the sum: sources of depth 1 and 2 give 2.
          if (scIsRealInstr(reader) && reader->textureDepth < q->textureDepth) reader->textureDepth = q->textureDepth;
        }
      }
    }
  }
  scFreeMemory(&memory, state->options);
  return kScOk;
}

}  // namespace zticd
