// Branch predication (see the header).
#include "compiler/optimise/sc_branch_predication.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_predicate_skips.h"

namespace zticd {

namespace {

// Hardware words the rewrite writes.
constexpr uint32_t kWordFloatCompare = 0xC0070818;   // compare into a predicate (float)
constexpr uint32_t kWordIntCompare = 0x82870920;     // compare into a predicate (integer)
constexpr uint32_t kWordPredicateCopy = 0x8003102F;
constexpr uint32_t kWordPredicateNot = 0x828F0B00;   // one operand given as both sources
constexpr uint32_t kWordPredicateAnd = 0x828F0B40;
constexpr uint32_t kWordLiteralLoad = 0x80211F80;
constexpr uint32_t kWordPredicatedLoopEnd = 0x81021C00;
constexpr uint32_t kWordProgramEnd = 0x80201F90;
constexpr uint32_t kFlagMadeHere = 0x1;       // flag word A: made by this rewrite
constexpr uint32_t kFlowBit = 0x1000000;      // opcode bit of the flow words
constexpr uint32_t kPredicateKind = 1;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kFlagBAfterLoopEnd = 0x10000;
constexpr uint32_t kWordFloatBranch = 0x81061800;
constexpr uint32_t kWordIntBranch = 0x83061A00;
constexpr uint32_t kConditionEqual = 2;
// The translation's own predicate registers (0x4004 and up, four codes a
// register), below the class predicates: the copies and NOTs of predicate
// IF tests, the combined guards, the break tests.
constexpr uint32_t kTranslationPredicateFirst = 16400;
// The discards' keep mask (predicate 0x4200): its code in scalar form (x)
// and in vector form.
constexpr uint32_t kKillMaskScalar = 0x4800, kKillMaskVector = 0x4200;

// Working state of one function's rewrite.
struct InitRecord {
  uint32_t id;
  uint32_t kind;  // 0 and 1 start at 0, 2 at 1
};

struct Work {
  ScCompileState* state;
  ScFunction* fn;
  uint32_t function;
  ScIdPool* pool;
  uint64_t* written;
  uint64_t* local;
  uint32_t setWords;
};

bool inSet(const uint64_t* set, uint32_t words, uint32_t id) { return id / 64 < words && (set[id / 64] >> (id % 64) & 1); }
void addSet(uint64_t* set, uint32_t words, uint32_t id) {
  if (id / 64 < words) set[id / 64] |= 1ull << (id % 64);
}

uint32_t blockEnd(const ScFunction& fn) {
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;
  return end < fn.blockCapacity ? end : fn.blockCapacity;
}

bool live(const ScBlock& b) { return (b.flags & kScBlockValid) && !(b.flags & kScBlockRemoved); }
bool isFlow(const ScMachineInstr* m) { return (m->opcodeWord & kFlowBit) != 0; }

uint32_t predicateRegister(uint32_t id) { return id + kScPredicateRegisterBase; }

void writePredicate(const Work& w, ScMachineInstr* m, uint32_t id) {
  m->result.kind = kPredicateKind;
  m->result.registerCode = predicateRegister(id);
  m->result.writeMask = (w.state->modeFlags & kScModeVector) ? 15 : 0;
}

void readPredicate(ScMachineOperand* o, uint32_t id, bool negate) {
  o->registerCode = predicateRegister(id);
  o->kind = kPredicateKind;
  o->modifier = negate ? 1u : 0u;
}

// Drops a flow instruction's jump: no target, no target block, kind 0.
void dropJump(ScMachineInstr* m) {
  if (m->linkTarget) scDecrementUseCount(m->linkTarget);
  m->linkTarget = nullptr;
  m->targetBlock = -1;
  m->controlKind = kScKindPlain;
}

// A new instruction after (before = 0) or before `at`, in `block`.
int32_t insertAt(Work& w, ScMachineInstr* at, uint32_t before, uint32_t block, ScMachineInstr** out) {
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstr(w.state, nullptr, &cursor, before) != kScOk) return kScOutOfMemory;
  ScMachineInstr* m = cursor;
  m->functionIndex = w.function;
  m->blockIndex = block;
  m->conditionCode = 7;
  ScBlock& b = w.fn->blocks[block];
  if (before) {
    if (b.firstMachineInstr == at) b.firstMachineInstr = m;
    if (w.fn->firstMachine == at) w.fn->firstMachine = m;
  } else {
    if (b.lastMachineInstr == at) b.lastMachineInstr = m;
    if (w.fn->lastMachine == at) w.fn->lastMachine = m;
  }
  *out = m;
  return kScOk;
}

void makeLiteral(const Work& w, ScMachineInstr* m, uint32_t id, uint32_t value) {
  m->opcodeWord = kWordLiteralLoad;
  writePredicate(w, m, id);
  std::memset(&m->sources[1], 0, sizeof m->sources[1]);
  m->sources[0].kind = kLiteralKind;
  m->sources[0].registerCode = value;
  m->sources[0].modifier = 0;
}

void makeCopy(const Work& w, ScMachineInstr* m, uint32_t id, uint32_t from) {
  m->opcodeWord = kWordPredicateCopy;
  writePredicate(w, m, id);
  readPredicate(&m->sources[0], from, false);
}

// Whether branch block j is the first of the branches that control block L
// (the entry marker aside): its write of L's class comes before the others'.
bool firstDecider(const ScBlock& L, uint32_t j, const ScIdPool* pool) {
  for (int32_t n = L.predicateDeps.words[kScIdFirst]; n != -1; n = pool->nodes[n].next) {
    const int32_t v = pool->nodes[n].value;
    if (v == 0 && pool->nodes[n].flag == 1) continue;
    if (static_cast<uint32_t>(v < 0 ? -v : v) < j) return false;
  }
  return true;
}

void redirect(ScFunction& fn, ScMachineInstr* from, ScMachineInstr* to);

// A literal load of `value` into class c just before its write, taking over
// the jumps to the write; made by the rewrite (unguarded) or guarded later
// by the block's class.
int32_t presetBefore(Work& w, ScFunction& fn, ScMachineInstr* write, uint32_t j, uint32_t c, uint32_t value,
                     bool unguarded) {
  ScMachineInstr* load = nullptr;
  if (insertAt(w, write, 1, j, &load) != kScOk) return kScOutOfMemory;
  load->functionIndex = write->functionIndex;
  load->blockIndex = write->blockIndex;
  makeLiteral(w, load, c, value);
  if (unguarded) load->flags |= kFlagMadeHere;
  if (write->useCount > 0) {
    redirect(fn, write, load);
    load->useCount += write->useCount;
    write->useCount = 0;
  }
  return kScOk;
}

// The branch B of block j writes the predicates of the later classed
// blocks it controls.
int32_t convertIf(Work& w, uint32_t j, bool onBoolean) {
  ScFunction& fn = *w.fn;
  ScBlock& branchBlock = fn.blocks[j];
  ScMachineInstr* B = branchBlock.lastMachineInstr;
  if (!B) return kScOk;
  const ScMachineInstr original = *B;
  // A branch under a guard of its own falls through where the guard is
  // clear.
  bool guarded = false;
  for (uint32_t k = 0; k < kScGuardSlots; ++k) guarded = guarded || (original.predicates[k].flags & 1);
  std::memset(w.local, 0, w.setWords * sizeof(uint64_t));
  ScMachineInstr* previous = nullptr;
  bool emitted = false;
  for (uint32_t l = j + 1; l < blockEnd(fn); ++l) {
    ScBlock& L = fn.blocks[l];
    if ((L.flags & kScBlockRemoved) || !(L.flags & kScBlockHasClass)) continue;
    const uint32_t d = scIdListLookup(&L.predicateDeps, w.pool, static_cast<int32_t>(j));
    const uint32_t c = L.predicateClass;
    if (d & 1) {
      L.flags |= kScBlockControlled;
      L.controllingTarget = original.linkTarget;
      L.flags = (L.flags & ~kScBlockControlledReturn) | (L.controlKind == kScKindReturn ? kScBlockControlledReturn : 0);
    }
    if (inSet(w.local, w.setWords, c)) continue;
    if (!onBoolean && inSet(w.local, w.setWords, c ^ 1) && !(branchBlock.flags & kScBlockHasClass)) continue;
    // A block that holds only its continue needs no class (the continue
    // goes); one with code before its continue runs under its class.
    if (d == 0 || (L.controlKind == kScKindContinue && L.firstMachineInstr == L.lastMachineInstr)) continue;
    ScMachineInstr* write = B;
    if (emitted) {
      if (insertAt(w, previous, 0, j, &write) != kScOk) return kScOutOfMemory;
      write->functionIndex = original.functionIndex;
      write->blockIndex = original.blockIndex;
      // The sources are the branch's: so is the position whose constant
      // component the scalar form selects.
      write->constantPosition = original.constantPosition;
      for (uint32_t k = 0; k < kScGuardSlots; ++k) write->predicates[k] = original.predicates[k];
    } else {
      dropJump(B);
    }
    write->sources[0] = original.sources[0];
    write->sources[1] = original.sources[1];
    write->conditionCode = original.conditionCode;
    write->linkTarget = nullptr;
    write->targetBlock = -1;
    write->controlKind = kScKindPlain;
    if (onBoolean) {
      // The branch jumps when its test (source 1) equals the literal 0 in
      // source 0 (condition 2), or differs from it (5): the code it falls
      // into runs where the test is set, or clear.
      const bool set = ((d & 1) != 0) == (original.conditionCode == kConditionEqual);
      write->opcodeWord = set ? kWordPredicateCopy : kWordPredicateNot;
      write->sources[0] = original.sources[1];
      if (set) std::memset(&write->sources[1], 0, sizeof write->sources[1]);
      else write->sources[1] = original.sources[1];
    } else {
      write->opcodeWord = original.opcodeWord == kWordFloatBranch ? kWordFloatCompare : kWordIntCompare;
      if ((d & 1) && !inSet(w.local, w.setWords, c ^ 1)) write->conditionCode = 7 - original.conditionCode;
    }
    writePredicate(w, write, c);
    const bool classed = (branchBlock.flags & kScBlockHasClass) != 0;
    // The write runs under the branch block's class: where that is clear
    // the class must be clear too, not keep what an earlier pass of a loop
    // (or a register sharing its number) left in it. The first of the
    // branches that decide the class clears it; the later ones, when they
    // run, decide it again.
    if (classed && firstDecider(L, j, w.pool))
      if (presetBefore(w, fn, write, j, c, 0, true) != kScOk) return kScOutOfMemory;
    // A branch under a guard of its own does not jump where the guard is
    // clear: there the class of the code it falls into holds and the class
    // of its target does not. The start runs under the block's class.
    if (guarded && !onBoolean) {
      const bool fallsInto = write->conditionCode != original.conditionCode;
      if (presetBefore(w, fn, write, j, c, fallsInto ? 1 : 0, false) != kScOk) return kScOutOfMemory;
    }
    addSet(w.local, w.setWords, c);
    addSet(w.written, w.setWords, c);
    previous = write;
    emitted = true;
  }
  if (!emitted && !(branchBlock.flags & kScBlockKeepsBranch)) scRemoveMachineInstr(w.function, B, w.state, j);
  return kScOk;
}

// The loop instruction of header j writes the classes of the blocks it
// controls.
int32_t convertLoopBegin(Work& w, uint32_t j) {
  ScFunction& fn = *w.fn;
  ScBlock& header = fn.blocks[j];
  ScMachineInstr* loop = header.lastMachineInstr;
  if (!loop) return kScOk;
  if (header.flags & kScBlockLastFlagB5) {
    std::memset(w.local, 0, w.setWords * sizeof(uint64_t));
    ScMachineInstr* previous = loop;
    bool converted = false;
    uint32_t written = header.predicateClass;
    for (uint32_t l = j + 1; l < blockEnd(fn); ++l) {
      ScBlock& L = fn.blocks[l];
      if ((L.flags & kScBlockRemoved) || !(L.flags & kScBlockHasClass)) continue;
      const uint32_t d = scIdListLookup(&L.predicateDeps, w.pool, static_cast<int32_t>(j));
      const uint32_t c = L.predicateClass;
      if (d == 0 || d == 4 || inSet(w.local, w.setWords, c)) continue;
      if (!converted) {
        const uint32_t k = loop->conditionCode;
        dropJump(loop);
        if (k != 0) {
          if (loop->opcodeWord == kWordFloatBranch) loop->opcodeWord = kWordFloatCompare;
          else if (loop->opcodeWord == kWordIntBranch) loop->opcodeWord = kWordIntCompare;
          // The opposite of a float order (gt, ge, lt, le) fails where an
          // operand is NaN, its complement holds there: such a test is
          // written as it is and inverted. Not under the class it writes:
          // the inversion would be held back where the test cleared it.
          const bool ownClass = (header.flags & kScBlockHasClass) && header.predicateClass == c;
          const bool inverted =
              (d & 1) && !ownClass && loop->opcodeWord == kWordFloatCompare && k != 2 && k != 5 && k != 7;
          loop->conditionCode = (d & 1) && !inverted ? 7 - k : k;
          writePredicate(w, loop, c);
          if (inverted) {
            ScMachineInstr* inverse = nullptr;
            if (insertAt(w, previous, 0, j, &inverse) != kScOk) return kScOutOfMemory;
            inverse->opcodeWord = kWordPredicateNot;
            writePredicate(w, inverse, c);
            readPredicate(&inverse->sources[0], c, false);
            readPredicate(&inverse->sources[1], c, false);
            previous = inverse;
          }
        } else {
          // A loop that never leaves at its head (its breaks end it)
          // enters its body on every turn.
          makeLiteral(w, loop, c, (d & 1) ? 1 : 0);
          loop->conditionCode = 7;
        }
        converted = true;
        if ((header.flags & kScBlockHasClass) && header.predicateClass != c) {
          ScMachineInstr* both = nullptr;
          if (insertAt(w, previous, 0, j, &both) != kScOk) return kScOutOfMemory;
          both->opcodeWord = kWordPredicateAnd;
          writePredicate(w, both, c);
          readPredicate(&both->sources[0], c, false);
          readPredicate(&both->sources[1], header.predicateClass, false);
          previous = both;
        }
      }
      addSet(w.local, w.setWords, c);
      addSet(w.written, w.setWords, c);
      written = c;
    }
    // The loop repeats while the class its test writes holds.
    if (!(header.flags & kScBlockBreakPredicate)) header.breakPredicate = written;
  }
  if (header.flags & kScBlockBreakPredicate) {
    ScMachineInstr* init = nullptr;
    if (insertAt(w, loop, 1, j, &init) != kScOk) return kScOutOfMemory;
    const uint32_t c = header.predicateClass;
    if (!(header.flags & kScBlockHasClass)) {
      makeLiteral(w, init, header.breakPredicate, 1);
    } else if (!inSet(w.written, w.setWords, c) && inSet(w.written, w.setWords, c ^ 1)) {
      // An else arm's class is never written itself: it holds where its
      // partner, the then arm's class, is clear.
      init->opcodeWord = kWordPredicateNot;
      writePredicate(w, init, header.breakPredicate);
      readPredicate(&init->sources[0], c ^ 1, false);
      readPredicate(&init->sources[1], c ^ 1, false);
    } else {
      makeCopy(w, init, header.breakPredicate, c);
    }
    // Unguarded: the copy reads the header's class itself, and a guard
    // would leave the last entry's value where the class is clear.
    init->flags |= kFlagMadeHere;
    addSet(w.written, w.setWords, header.breakPredicate);
  }
  return kScOk;
}

uint32_t functionPredicate(const ScFunction& fn) { return fn.blocks[kScEntryBlock].breakPredicate; }
bool hasFunctionPredicate(const ScFunction& fn) { return (fn.blocks[kScEntryBlock].flags & kScBlockBreakPredicate) != 0; }

int32_t convertReturn(Work& w, uint32_t j, const uint32_t* loops, uint32_t depth) {
  ScFunction& fn = *w.fn;
  ScBlock& b = fn.blocks[j];
  ScMachineInstr* r = b.lastMachineInstr;
  if (!r) return kScOk;
  if (r == fn.lastMachine) r->flags |= kFlagMadeHere;
  if ((b.flags & kScBlockHasClass) && !(r->flags & kFlagMadeHere)) {
    dropJump(r);
    makeLiteral(w, r, functionPredicate(fn), 0);
    addSet(w.written, w.setWords, functionPredicate(fn));
    ScMachineInstr* at = r;
    for (uint32_t k = depth; k-- > 0;) {
      const ScBlock& h = fn.blocks[loops[k]];
      // A loop without a break predicate has nothing to clear (its id
      // field would name class 0).
      if (!(h.flags & kScBlockBreakPredicate)) continue;
      ScMachineInstr* clear = nullptr;
      if (insertAt(w, at, 0, j, &clear) != kScOk) return kScOutOfMemory;
      makeLiteral(w, clear, h.breakPredicate, 0);
      addSet(w.written, w.setWords, h.breakPredicate);
      at = clear;
    }
    return kScOk;
  }
  if (w.function == 0) {
    dropJump(r);
    r->opcodeWord = kWordProgramEnd;
    std::memset(&r->sources[0], 0, sizeof r->sources[0]);
    r->sources[0].kind = kLiteralKind;
    r->sources[0].registerCode = 0;
    r->controlKind = kScKindEnd;
  }
  return kScOk;
}

// Step 4: every branch, break, loop and return of the function.
int32_t walk(Work& w) {
  ScFunction& fn = *w.fn;
  uint32_t loops[kScMaxNesting + 64];
  int32_t exits[kScMaxNesting + 64];  // where each loop instruction leaves to, taken before it is rewritten
  uint32_t depth = 0;
  for (uint32_t j = kScFirstCodeBlock; j < blockEnd(fn); ++j) {
    ScBlock& b = fn.blocks[j];
    if (b.flags & kScBlockRemoved) continue;
    const uint32_t kind = b.controlKind;
    const bool keeps = (b.flags & kScBlockKeepsBranch) != 0;
    int32_t rc = kScOk;
    // A loop whose end is gone (its body always leaves it) closes where its
    // exit lands: a break after it belongs to the loop around it.
    while (depth > 0 && kind != kScKindEndLoop && kind != kScKindEndRep &&
           exits[depth - 1] == static_cast<int32_t>(j))
      --depth;
    if ((kind == kScKindLoop || kind == kScKindRep) && depth < sizeof loops / sizeof loops[0]) {
      exits[depth] = scLoopExitBlock(b);
      loops[depth++] = j;
    }
    if ((kind == kScKindIf && !keeps) || kind == kScKindIfCompare || kind == kScKindSwitch) {
      rc = convertIf(w, j, false);
    } else if (kind == kScKindIfLowered) {
      rc = convertIf(w, j, true);
    } else if (kind == kScKindElse && !keeps) {
      const ScMachineInstr* e = b.lastMachineInstr;
      for (int32_t n = b.predicateDeps.words[kScIdFirst]; n != -1; n = w.pool->nodes[n].next) {
        const int32_t v = w.pool->nodes[n].value;
        for (uint32_t l = j + 1; l < blockEnd(fn); ++l) {
          ScBlock& L = fn.blocks[l];
          if ((L.flags & kScBlockRemoved) || !(L.flags & kScBlockHasClass)) continue;
          if (!(scIdListLookup(&L.predicateDeps, w.pool, -v) & 1)) continue;
          L.flags |= kScBlockControlled;
          L.controllingTarget = e ? e->linkTarget : nullptr;
          L.flags = (L.flags & ~kScBlockControlledReturn) | (L.controlKind == kScKindReturn ? kScBlockControlledReturn : 0);
        }
      }
    } else if (kind == kScKindBreak && !keeps) {
      ScMachineInstr* m = b.lastMachineInstr;
      if (m && depth > 0) {
        const uint32_t id = fn.blocks[loops[depth - 1]].breakPredicate;
        dropJump(m);
        makeLiteral(w, m, id, 0);
        addSet(w.written, w.setWords, id);
      }
    } else if ((kind == kScKindLoop || kind == kScKindRep) && !keeps) {
      rc = convertLoopBegin(w, j);
    } else if (kind == kScKindEndLoop || kind == kScKindEndRep) {
      if (depth > 0) {
        const ScBlock& h = fn.blocks[loops[--depth]];
        ScMachineInstr* m = b.lastMachineInstr;
        if (m && !(h.flags & kScBlockKeepsBranch) && (h.flags & (kScBlockLastFlagB5 | kScBlockBreakPredicate))) {
          m->opcodeWord = kWordPredicatedLoopEnd;
          readPredicate(&m->sources[0], h.breakPredicate, false);
          std::memset(&m->sources[1], 0, sizeof m->sources[1]);
          m->controlKind = kScKindTwoWayB;
        } else if (m && !(h.flags & kScBlockKeepsBranch) && (h.flags & kScBlockHasClass)) {
          // A loop in guarded code without a break predicate: its counter
          // is set up under the guard while its test is not, so it repeats
          // only while its header's class holds (its test still ends it).
          m->opcodeWord = kWordPredicatedLoopEnd;
          const uint32_t c = h.predicateClass;
          const bool partner = !inSet(w.written, w.setWords, c) && inSet(w.written, w.setWords, c ^ 1);
          readPredicate(&m->sources[0], partner ? c ^ 1 : c, partner);
          std::memset(&m->sources[1], 0, sizeof m->sources[1]);
          m->controlKind = kScKindTwoWayB;
        } else if (m && hasFunctionPredicate(fn)) {
          m->opcodeWord = kWordPredicatedLoopEnd;
          readPredicate(&m->sources[0], functionPredicate(fn), false);
          std::memset(&m->sources[1], 0, sizeof m->sources[1]);
        }
      }
    } else if (kind == kScKindReturn) {
      rc = convertReturn(w, j, loops, depth);
    }
    if (rc != kScOk) return rc;
  }
  return kScOk;
}

// The flow instructions whose target still counts as a jump target once
// the blocks are merged.
bool keepsTarget(const ScFunction& fn, const ScMachineInstr* m) {
  if (!isFlow(m) || !m->linkTarget) return false;
  switch (m->controlKind) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 14: case 18: case 19: case 20: return true;
    default: break;
  }
  return m->blockIndex < fn.blockCapacity && (fn.blocks[m->blockIndex].flags & kScBlockKeepsBranch);
}

bool neverTaken(const ScMachineInstr* m) {
  const uint32_t field = m->opcodeWord & 0x1FFF;
  return field >= 6144 && field <= 7167 && m->conditionCode == 0;
}

void redirect(ScFunction& fn, ScMachineInstr* from, ScMachineInstr* to) {
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
    if (m->linkTarget != from) continue;
    m->linkTarget = to;
    if (to) ++to->useCount;
    if (from->useCount) --from->useCount;
  }
}

// A write of one of the translation's predicate registers stays unguarded:
// every reader runs under the writer's class (or one inside it), so what
// the register gets where that class is clear is never read, and a guarded
// write would leave the register's earlier value live across it for the
// binder, which may share the register with another value meanwhile.
// The kill mask is not such a register: the chip reads it at the end of
// the run, under no class, so a discard's write of it keeps its guard.
bool ownPredicateWrite(const ScMachineInstr* m) {
  return m->result.kind == kPredicateKind && m->result.registerCode >= kTranslationPredicateFirst &&
         m->result.registerCode < kScPredicateRegisterBase && m->result.registerCode != kKillMaskScalar &&
         m->result.registerCode != kKillMaskVector;
}

// Step 6: guards, then every block's instructions into block 2.
void guardAndMerge(Work& w) {
  ScFunction& fn = *w.fn;
  ScBlock& first = fn.blocks[kScFirstCodeBlock];
  for (uint32_t j = kScFirstCodeBlock; j < blockEnd(fn); ++j) {
    ScBlock& b = fn.blocks[j];
    if (b.flags & kScBlockRemoved) {
      b.flags &= ~kScBlockValid;
      continue;
    }
    if (!(b.flags & kScBlockValid)) continue;
    ScMachineInstr* end = b.lastMachineInstr ? b.lastMachineInstr->next : nullptr;
    ScMachineInstr* before = nullptr;
    for (ScMachineInstr* m = b.firstMachineInstr; m && m != end;) {
      ScMachineInstr* next = m->next;
      if (m->flags & kFlagMadeHere) {
        m->predicates[1].flags = 0;
        m->predicates[2].flags = 0;
      } else if ((b.flags & kScBlockHasClass) && !isFlow(m) && !ownPredicateWrite(m)) {
        const uint32_t c = b.predicateClass;
        if (c > kScRawPredicateIds) {
          m->predicates[1] = {c, 1, 0};
        } else if (inSet(w.written, w.setWords, c)) {
          m->predicates[2] = {predicateRegister(c), 1, 0};
        } else if (inSet(w.written, w.setWords, c ^ 1)) {
          m->predicates[2] = {predicateRegister(c ^ 1), 1, 1};
        } else {
          m->predicates[2] = {predicateRegister(c), 1, 0};
        }
      }
      if (m->useCount > 0 && m == b.firstMachineInstr && !neverTaken(m)) {
        --m->useCount;
        for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next)
          if (q->linkTarget == m && keepsTarget(fn, q)) {
            ++m->useCount;
            break;
          }
      }
      const uint32_t kind = m->controlKind;
      if (j > kScFirstCodeBlock && !(b.flags & kScBlockKeepsBranch) &&
          (kind == kScKindElse || kind == kScKindContinue || kind == kScKindDefault || kind == 14)) {
        if (before && before->controlKind == kScKindEndLoop) before->flags2 |= kFlagBAfterLoopEnd;
        // The else arm now runs in line under its class: what jumped to the
        // else (a loop's exit at the end of the then arm, which a loop
        // instruction takes where the then arm's class is clear too, at a
        // count of 0) goes on into the arm, not past it.
        ScMachineInstr* to = kind != kScKindElse && m->linkTarget ? m->linkTarget : next;
        for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next)
          if (q->linkTarget == m && q != m) {
            q->linkTarget = q->opcodeWord == kScSkipWord ? next : to;
            if (q->linkTarget) ++q->linkTarget->useCount;
          }
        m->useCount = 0;
        scRemoveMachineInstr(w.function, m, w.state, j);
      } else if (j > kScFirstCodeBlock) {
        m->blockIndex = kScFirstCodeBlock;
        if (!first.firstMachineInstr) first.firstMachineInstr = m;
        first.lastMachineInstr = m;
        before = m;
      } else {
        before = m;
      }
      m = next;
    }
    if (j > kScFirstCodeBlock) {
      b.flags &= ~kScBlockValid;
      b.firstMachineInstr = b.lastMachineInstr = nullptr;
    }
  }
  first.controlKind = kScKindPlain;
  first.successors[0] = kScExitBlock;
  first.successors[1] = -1;
  for (int32_t& p : first.predecessors) p = -1;
}

// The first instruction that writes the register, is guarded by it or reads
// it (a skip, a loop end, or the copy that starts a loop's break predicate
// from its header's class, which can come before the class's first write).
bool usesPredicate(const ScMachineInstr* m, uint32_t reg) {
  if (m->result.kind == kPredicateKind && m->result.registerCode == reg) return true;
  if ((m->predicates[2].flags & 1) && m->predicates[2].value == reg) return true;
  for (const ScMachineOperand& s : m->sources)
    if (s.kind == kPredicateKind && s.registerCode == reg) return true;
  return false;
}

// Step 8: a load of each init record's start value before its first use.
int32_t initialise(Work& w, const InitRecord* records, uint32_t count) {
  ScFunction& fn = *w.fn;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t reg = predicateRegister(records[i].id);
    ScMachineInstr* H = fn.firstMachine;
    while (H && !usesPredicate(H, reg)) H = H == fn.lastMachine ? nullptr : H->next;
    if (!H) continue;
    const bool wasFirst = fn.firstMachine == H;
    ScMachineInstr* load = nullptr;
    if (insertAt(w, H, 1, kScFirstCodeBlock, &load) != kScOk) return kScOutOfMemory;
    makeLiteral(w, load, records[i].id, records[i].kind == 2 ? 1 : 0);
    load->flags |= kFlagMadeHere;
    if (records[i].kind == 0) {
      redirect(fn, H, load);
      load->useCount += H->useCount;
      H->useCount = 0;
      if (wasFirst) fn.blocks[kScFirstCodeBlock].firstMachineInstr = fn.firstMachine = load;
    } else if (records[i].kind == 2 && hasFunctionPredicate(fn)) {
      load->predicates[2] = {predicateRegister(functionPredicate(fn)), 1, 0};
      ScMachineInstr* zero = nullptr;
      if (insertAt(w, load, 1, kScFirstCodeBlock, &zero) != kScOk) return kScOutOfMemory;
      makeLiteral(w, zero, records[i].id, 0);
      zero->flags |= kFlagMadeHere;
    }
  }
  return kScOk;
}

// Whether every dependence of block j other than the entry marker is on a
// branch block after j.
bool onlyInside(const ScBlock& b, uint32_t j, const ScIdPool* pool) {
  for (int32_t n = b.predicateDeps.words[kScIdFirst]; n != -1; n = pool->nodes[n].next) {
    const int32_t v = pool->nodes[n].value;
    if (v == 0 && pool->nodes[n].flag == 1) continue;
    if (static_cast<uint32_t>(v < 0 ? -v : v) <= j) return false;
  }
  return true;
}

}  // namespace

int32_t scPredicateFunction(ScCompileState* state, uint32_t function, ScIdPool* pool) {
  ScFunction& fn = state->functions[function];
  if (!fn.blocks || fn.blockCapacity <= kScFirstCodeBlock) return kScOk;
  // 1. Jumps to the first instruction of their target block.
  for (uint32_t j = kScFirstCodeBlock; j < blockEnd(fn); ++j) {
    ScBlock& b = fn.blocks[j];
    if (!live(b) || b.controlKind == kScKindCall || b.controlKind == kScKindCallIf ||
        b.controlKind == kScKindReturn || (b.flags & kScBlockKeepsBranch))
      continue;
    ScMachineInstr* end = b.lastMachineInstr ? b.lastMachineInstr->next : nullptr;
    for (ScMachineInstr* m = b.firstMachineInstr; m && m != end; m = m->next) {
      if (!m->linkTarget) continue;
      const uint32_t t = m->linkTarget->blockIndex;
      if (t < fn.blockCapacity && fn.blocks[t].firstMachineInstr && fn.blocks[t].firstMachineInstr != m->linkTarget) {
        scDecrementUseCount(m->linkTarget);
        m->linkTarget = fn.blocks[t].firstMachineInstr;
        ++m->linkTarget->useCount;
      }
    }
  }
  // 2. Sizes.
  uint32_t& count = scPredicateCount(fn);
  if (count == 0) count = 1;
  uint32_t n = 0;
  for (uint32_t f = 0; f <= function; ++f) n += scPredicateCount(state->functions[f]);
  if (hasFunctionPredicate(fn) && functionPredicate(fn) > n) n = functionPredicate(fn);
  for (uint32_t j = kScFirstCodeBlock; j < blockEnd(fn); ++j) {
    const ScBlock& b = fn.blocks[j];
    if (!live(b)) continue;
    if (b.flags & kScBlockHasClass) n = b.predicateClass > n ? b.predicateClass : n;
    if (b.flags & kScBlockBreakPredicate) n = b.breakPredicate > n ? b.breakPredicate : n;
    const ScMachineInstr* call = b.lastMachineInstr;
    if ((b.controlKind == kScKindCall || b.controlKind == kScKindCallIf) && call &&
        static_cast<uint32_t>(call->targetBlock) < state->functionCount) {
      const ScFunction& callee = state->functions[call->targetBlock];
      if (callee.blocks && hasFunctionPredicate(callee) && functionPredicate(callee) > n) n = functionPredicate(callee);
    }
  }
  const uint32_t words = (n + 63) / 64 + 1;
  void* memory = nullptr;
  const uint32_t bytes = count * sizeof(InitRecord) + 2 * words * sizeof(uint64_t);
  if (scAllocMemory(bytes, &memory, state->options) != kScOk || !memory) return kScOutOfMemory;
  std::memset(memory, 0, bytes);
  auto* written = static_cast<uint64_t*>(memory);
  auto* local = written + words;
  auto* records = reinterpret_cast<InitRecord*>(local + words);
  Work w{state, &fn, function, pool, written, local, words};
  // 3. Init records: classes live at the entry.
  uint32_t recordCount = 0;
  for (uint32_t j = kScFirstCodeBlock; j < blockEnd(fn) && recordCount < count; ++j) {
    const ScBlock& b = fn.blocks[j];
    if ((b.flags & kScBlockRemoved) || !(b.flags & kScBlockHasClass)) continue;
    if (!(scIdListLookup(&b.predicateDeps, pool, 0) & 4)) continue;
    bool seen = false;
    for (uint32_t i = 0; i < recordCount; ++i) seen = seen || records[i].id == b.predicateClass;
    if (seen) continue;
    // A loop header starts set when nothing outside its loop decides it:
    // one dependence besides the entry marker, or only on branches of the
    // loop itself (after the header), which decide whether it runs again.
    const uint32_t kind = b.nestChildHead == -1                                             ? 0
                          : b.predicateDeps.words[kScIdCount] < 3 || onlyInside(b, j, pool) ? 2
                                                                                            : 1;
    records[recordCount++] = {b.predicateClass, kind};
  }
  // 4-5.
  int32_t rc = walk(w);
  if (rc == kScOk) rc = scInsertPredicateSkips(state, function, written, pool);
  if (rc == kScOk) {
    // 6-7.
    guardAndMerge(w);
    // 8.
    rc = initialise(w, records, recordCount);
  }
  // 9. The main function's own predicate starts set.
  if (rc == kScOk && function == 0 && hasFunctionPredicate(fn) && fn.firstMachine) {
    ScMachineInstr* load = nullptr;
    rc = insertAt(w, fn.firstMachine, 1, kScFirstCodeBlock, &load);
    if (rc == kScOk) {
      makeLiteral(w, load, functionPredicate(fn), 1);
      load->flags |= kFlagMadeHere;
    }
  }
  scFreeMemory(&memory, state->options);
  return rc;
}

int32_t scConvertBranchesToPredicates(ScCompileState* state) {
  if (!state->functions || state->functionCount == 0) return kScOk;
  void* memory = nullptr;
  if (scAllocMemory(state->functionCount * sizeof(ScIdPool), &memory, state->options) != kScOk || !memory)
    return kScOutOfMemory;
  auto* pools = static_cast<ScIdPool*>(memory);
  uint32_t nextId = 0;
  int32_t rc = scAnalyseControlDependence(state, pools, &nextId);
  for (uint32_t f = 0; f < state->functionCount && rc == kScOk; ++f)
    if (pools[f].nodes) rc = scPredicateFunction(state, f, &pools[f]);
  scFreeControlDependence(state, pools);
  scFreeMemory(&memory, state->options);
  return rc;
}

}  // namespace zticd
