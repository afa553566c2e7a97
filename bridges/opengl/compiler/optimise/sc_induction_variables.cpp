// Induction variables (see the header). Works on the machine instructions
// of the block graph in scalar form, where a register code names one
// component; a loop is named by its header block (the block whose last
// instruction is the loop's test), and the instructions of a loop are those
// of every block whose chain of enclosing headers reaches it. The header
// block itself holds the test alone: the back jump lands on it.
#include "compiler/optimise/sc_induction_variables.h"

#include <algorithm>
#include <cstdint>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/optimise/sc_fold_instr.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kWordAdd = 0xC0070800, kWordMul = 0xD0070801, kWordMad = 0x80070000;
constexpr uint32_t kWordIntAdd = 0x868F0A00, kWordIntAddImmediate = 0x864B1100, kWordCall = 0x83061B00;
constexpr uint32_t kOpHasResult = 0x10000;        // opcode word
constexpr uint32_t kOpComponentEnable = 0x100000;  // opcode word
constexpr uint32_t kIndexed = 0x100000;           // flag word A
constexpr uint32_t kFlagBit3 = 0x8;               // flag word A, carried to what is made from it
constexpr uint32_t kNeedsRedundancyPass = 0x8;    // option word A
constexpr uint32_t kMaterialise = 0x400000;       // option word A
constexpr uint32_t kRegisterKind = 0, kConstantKind = 3, kLiteralKind = 4;
constexpr uint32_t kNegate = 0x1, kSaturate = 0x1;
constexpr uint32_t kOne = 1, kFloatOne = 0x3F800000;
constexpr uint32_t kTableStart = 64, kTableGrowth = 64;
constexpr int32_t kNone = -1;
constexpr uint32_t kMaxChain = 64;
constexpr uint32_t kReplaceLoopTests = 0x1000;  // option word B
constexpr uint32_t kConditionEqual = 2, kConditionNotEqual = 5;

struct IvRecord {
  int32_t base;          // the basic variable's record (its own index for a basic one)
  int32_t parent;        // the record the defining instruction reads (its own index for a basic one)
  uint32_t source;       // which source of the defining instruction reads the parent
  ScMachineInstr* instr; // the defining instruction (a basic variable's step)
  uint32_t integer;
  uint32_t sameAsBase;
  uint32_t materialised;
  uint32_t function;
  int32_t loop;          // the header block of the loop the definition lies in
  int32_t chain;         // a materialised variable: the record whose definitions its first value repeats
};

struct IvTable {
  IvRecord* records;
  uint32_t count;
  uint32_t capacity;
};

bool validBlock(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}
bool usedBlock(const ScFunction& fn, int32_t b) { return validBlock(fn, b) && !(fn.blocks[b].flags & kScBlockRemoved); }

// The loop the instructions of block b run in: its innermost enclosing
// header, 0 at top level.
int32_t loopOf(const ScFunction& fn, int32_t b) {
  const int32_t h = fn.blocks[b].loopHeader;
  return h >= static_cast<int32_t>(kScFirstCodeBlock) && validBlock(fn, h) ? h : 0;
}

// Does block b run inside the loop headed by `loop` (at any depth)?
bool inside(const ScFunction& fn, int32_t b, int32_t loop) {
  for (int32_t h = loopOf(fn, b), steps = 0; h > 0 && steps < 64; h = loopOf(fn, h), ++steps)
    if (h == loop) return true;
  return false;
}

bool hasResult(const ScMachineInstr* m) { return (m->opcodeWord & kOpHasResult) != 0; }

// Does m write the register code `code` (file 0)? An instruction that
// writes further components (its scalar-component count) counts for every
// component of the register.
bool writesRegister(const ScMachineInstr* m, uint32_t code) {
  if (!hasResult(m) || m->result.kind != kRegisterKind) return false;
  return m->scalarComponent == 0 ? m->result.registerCode == code : (m->result.registerCode & ~3u) == (code & ~3u);
}

bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

// An arithmetic instruction the pass may describe: a result in a
// temporary, no saturation or shift, no guard, no indexing.
bool plainArithmetic(const ScMachineInstr* m) {
  return hasResult(m) && m->result.kind == kRegisterKind && scIsTempCode(m->result.registerCode) &&
         !(m->result.modifier & kSaturate) && m->result.shiftScale == 0 && !guarded(m) && !(m->flags & kIndexed) &&
         !(m->opcodeWord & kOpComponentEnable) && m->scalarComponent == 0;
}

template <typename Visit>
void forEachInstrInLoop(ScFunction& fn, int32_t loop, Visit visit) {
  for (int32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
    if (!usedBlock(fn, b) || !inside(fn, b, loop)) continue;
    ScBlock& block = fn.blocks[b];
    for (ScMachineInstr* m = block.firstMachineInstr; m; m = m->next) {
      if (!visit(m)) return;
      if (m == block.lastMachineInstr) break;
    }
  }
}

// A call: what the callee writes is not seen in the loop's blocks.
bool isCall(const ScMachineInstr* m) {
  return m->opcodeWord == kWordCall || m->controlKind == kScKindCall || m->controlKind == kScKindCallIf;
}

bool loopCalls(ScFunction& fn, int32_t loop) {
  bool calls = false;
  forEachInstrInLoop(fn, loop, [&](ScMachineInstr* m) {
    calls = isCall(m);
    return !calls;
  });
  return calls;
}

// The number of instructions of the loop that write the register.
uint32_t definitionsInLoop(ScFunction& fn, int32_t loop, uint32_t code) {
  uint32_t n = 0;
  forEachInstrInLoop(fn, loop, [&](ScMachineInstr* m) {
    if (writesRegister(m, code)) ++n;
    return true;
  });
  return n;
}

// A source that keeps its value through every iteration of the loop.
bool invariant(ScFunction& fn, int32_t loop, const ScMachineOperand& op) {
  if (op.kind == kConstantKind || op.kind == kLiteralKind) return true;
  if (op.kind != kRegisterKind) return false;
  return definitionsInLoop(fn, loop, op.registerCode) == 0;
}

// The value of a literal or of a constant slot that holds a known value.
bool knownValue(const ScCompileState* s, const ScMachineOperand& op, uint32_t* value) {
  if (op.kind == kLiteralKind) {
    *value = op.registerCode;
    return true;
  }
  if (op.kind != kConstantKind) return false;
  const ScConstantGroup& g = s->constantGroups[(op.registerCode >> 6) % kScConstantGroups];
  const uint64_t bit = uint64_t{1} << (op.registerCode & 63);
  if (!(g.definedMask & bit) || (g.deferredMask & bit)) return false;
  *value = g.values[op.registerCode & 63];
  return true;
}

bool knownZero(const ScCompileState* s, const ScMachineOperand& op) {
  uint32_t value;
  return knownValue(s, op, &value) && (value == 0 || value == 0x80000000);
}

bool nested(const ScFunction& fn, int32_t a, int32_t b) {
  return a == b || (a > 0 && inside(fn, a, b)) || (b > 0 && inside(fn, b, a));
}

// The first record of the nest whose instruction writes the register, -1.
int32_t findInNest(const IvTable& t, const ScFunction& fn, uint32_t function, int32_t loop, uint32_t code) {
  for (uint32_t i = 0; i < t.count; ++i) {
    const IvRecord& r = t.records[i];
    if (r.function == function && r.instr->result.registerCode == code && nested(fn, r.loop, loop))
      return static_cast<int32_t>(i);
  }
  return kNone;
}

int32_t addRecord(ScCompileState* s, IvTable& t, const IvRecord& r) {
  if (t.count == t.capacity) {
    void* table = t.records;
    if (scResizeMemory(sizeof(IvRecord), kTableGrowth, s->options, &table, &t.capacity) != kScOk) return kScOutOfMemory;
    t.records = static_cast<IvRecord*>(table);
  }
  IvRecord& out = t.records[t.count];
  out = r;
  if (out.base == kNone) out.base = static_cast<int32_t>(t.count);
  if (out.parent == kNone) out.parent = static_cast<int32_t>(t.count);
  ++t.count;
  return kScOk;
}

// Is the operand the identity of the operation (0 for an addition, `one`
// for a multiplication), read without a modifier?
bool isIdentity(const ScCompileState* s, const ScMachineOperand& op, uint32_t one, bool additive) {
  uint32_t value;
  if (op.modifier != 0 || !knownValue(s, op, &value)) return false;
  return value == (additive ? 0u : one);
}

// ---- phase 1: basic variables ----

bool stepWord(uint32_t word) {
  return word == kWordAdd || word == kWordIntAdd || word == kWordIntAddImmediate || word == kWordMad;
}

int32_t findBasic(ScCompileState* s, IvTable& t, uint32_t f, int32_t loop, ScMachineInstr* m) {
  ScFunction& fn = s->functions[f];
  if (!stepWord(m->opcodeWord) || !plainArithmetic(m)) return kScOk;
  const uint32_t code = m->result.registerCode;
  auto self = [&](uint32_t i) {
    const ScMachineOperand& op = m->sources[i];
    return op.kind == kRegisterKind && op.registerCode == code && op.modifier == 0;
  };
  if (m->opcodeWord == kWordMad) {
    if (!self(2) || !invariant(fn, loop, m->sources[0]) || !invariant(fn, loop, m->sources[1])) return kScOk;
  } else {
    const bool first = self(0) && invariant(fn, loop, m->sources[1]);
    const bool second = !first && self(1) && invariant(fn, loop, m->sources[0]);
    if (!first && !second) return kScOk;
  }
  if (findInNest(t, fn, f, loop, code) != kNone) return kScOk;
  // The step is the register's one definition in the loop: a second one
  // anywhere in the loop would break base + n steps.
  if (definitionsInLoop(fn, loop, code) != 1) return kScOk;
  const bool integer = m->opcodeWord != kWordAdd && m->opcodeWord != kWordMad;
  IvRecord r{};
  r.base = r.parent = kNone;
  r.instr = m;
  r.integer = integer ? 1 : 0;
  r.sameAsBase = 1;
  r.function = f;
  r.loop = loop;
  if (addRecord(s, t, r) != kScOk) return kScOutOfMemory;
  m->flags2 |= kScInductionVariableMark;
  return kScOk;
}

// ---- phase 2: derived variables ----

// Does an instruction after `from` and before `to` (in one block) write
// the register?
bool writtenBetween(const ScMachineInstr* from, const ScMachineInstr* to, uint32_t code) {
  for (const ScMachineInstr* i = from->next; i && i != to; i = i->next)
    if (writesRegister(i, code)) return true;
  return false;
}

// Is `later` after `earlier` in the same block?
bool laterInBlock(const ScMachineInstr* earlier, const ScMachineInstr* later) {
  if (earlier->blockIndex != later->blockIndex || earlier->functionIndex != later->functionIndex) return false;
  for (const ScMachineInstr* i = earlier->next; i; i = i->next) {
    if (i == later) return true;
    if (i->blockIndex != earlier->blockIndex) return false;
  }
  return false;
}

// The value m reads from record v's register is v's formula: for the
// basic variable always (its step is its one definition in the loop); for
// a derived one when m follows v's definition in its block with neither
// v's register nor the basic variable's written between.
bool readsFormula(const IvTable& t, int32_t v, const ScMachineInstr* m) {
  const IvRecord& r = t.records[v];
  if (r.base == v) return true;
  const uint32_t base = t.records[r.base].instr->result.registerCode;
  return laterInBlock(r.instr, m) && !writtenBetween(r.instr, m, r.instr->result.registerCode) &&
         !writtenBetween(r.instr, m, base);
}

int32_t addDerived(ScCompileState* s, IvTable& t, uint32_t f, int32_t loop, ScMachineInstr* m, int32_t v,
                   uint32_t i, bool multiplicative) {
  const IvRecord parent = t.records[v];
  const ScMachineOperand& c = m->sources[1 - i];
  const bool integer = m->opcodeWord == kWordIntAdd || m->opcodeWord == kWordIntAddImmediate;
  IvRecord r{};
  r.base = parent.base;
  r.parent = v;
  r.source = i;
  r.instr = m;
  r.integer = integer ? 1 : 0;
  r.function = f;
  r.loop = loop;
  const uint32_t one = integer ? kOne : kFloatOne;
  r.sameAsBase = parent.sameAsBase && isIdentity(s, c, one, !multiplicative) ? 1 : 0;
  if (addRecord(s, t, r) != kScOk) return kScOutOfMemory;
  m->flags2 |= kScInductionVariableMark;
  return 1;
}

// 1 when m defines a derived variable (recorded), 0, or out of memory.
int32_t findDerived(ScCompileState* s, IvTable& t, uint32_t f, int32_t loop, ScMachineInstr* m) {
  ScFunction& fn = s->functions[f];
  if (m->flags2 & kScInductionVariableMark) return 0;
  const uint32_t word = m->opcodeWord;
  // The integer multiplies of this chip multiply the low 16 bits of their
  // sources: they are not products of the whole values.
  const bool multiplicative = word == kWordMul;
  const bool additive = word == kWordAdd || word == kWordIntAdd || word == kWordIntAddImmediate;
  if ((!multiplicative && !additive && word != kWordMad) || !plainArithmetic(m)) return 0;
  if (findInNest(t, fn, f, loop, m->result.registerCode) != kNone) return 0;
  if (word == kWordMad) {
    // v x a + b with a, b invariant (the floating recorded form only).
    for (uint32_t i = 0; i < 3; ++i) {
      const ScMachineOperand& op = m->sources[i];
      if (op.modifier > 1) return 0;
      if (op.kind != kRegisterKind) continue;
      const int32_t v = findInNest(t, fn, f, loop, op.registerCode);
      if (v == kNone || t.records[v].loop != loop) continue;
      const ScMachineOperand& a = m->sources[(i + 1) % 3];
      const ScMachineOperand& b = m->sources[(i + 2) % 3];
      if (!invariant(fn, loop, a) || !invariant(fn, loop, b) || knownZero(s, m->sources[(i + 1) % 2])) continue;
      if (a.modifier > 1 || b.modifier > 1) return 0;
      if (!readsFormula(t, v, m)) return 0;
      const IvRecord parent = t.records[v];
      IvRecord r{};
      r.base = parent.base;
      r.parent = v;
      r.source = i;
      r.instr = m;
      r.function = f;
      r.loop = loop;
      if (addRecord(s, t, r) != kScOk) return kScOutOfMemory;
      m->flags2 |= kScInductionVariableMark;
      return 1;
    }
    return 0;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    const ScMachineOperand& op = m->sources[i];
    if (op.kind != kRegisterKind) continue;
    const int32_t v = findInNest(t, fn, f, loop, op.registerCode);
    if (v == kNone || t.records[v].loop != loop) continue;
    const ScMachineOperand& c = m->sources[1 - i];
    if (c.modifier > 1 || op.modifier > 1 || !invariant(fn, loop, c) || knownZero(s, c)) continue;
    // A floating variable may be read through a negation; an integer one
    // only as it is.
    if (t.records[v].integer != (m->opcodeWord != kWordAdd && m->opcodeWord != kWordMul ? 1u : 0u)) continue;
    if ((op.modifier & kNegate) && t.records[v].integer) continue;
    if (!readsFormula(t, v, m)) continue;
    return addDerived(s, t, f, loop, m, v, i, multiplicative);
  }
  return 0;
}

int32_t collect(ScCompileState* s, IvTable& t) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks || !fn.firstMachine) continue;
    for (int32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
      const int32_t loop = loopOf(fn, b);
      if (!usedBlock(fn, b) || loop == 0 || loopCalls(fn, loop)) continue;
      fn.blocks[b].flags &= ~kScBlockVisited;
      for (ScMachineInstr* m = fn.blocks[b].firstMachineInstr; m; m = m->next) {
        if (findBasic(s, t, f, loop, m) != kScOk) return kScOutOfMemory;
        if (m == fn.blocks[b].lastMachineInstr) break;
      }
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      ScFunction& fn = s->functions[f];
      if (!fn.blocks || !fn.firstMachine) continue;
      for (int32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
        const int32_t loop = loopOf(fn, b);
        if (!usedBlock(fn, b) || loop == 0 || loopCalls(fn, loop)) continue;
        for (ScMachineInstr* m = fn.blocks[b].firstMachineInstr; m; m = m->next) {
          const int32_t r = findDerived(s, t, f, loop, m);
          if (r < 0) return r;
          if (r == 1) changed = true;
          if (m == fn.blocks[b].lastMachineInstr) break;
        }
      }
    }
  }
  return kScOk;
}

// ---- materialisation ----

// Where code runs once before the loop: the end of its one predecessor
// outside the loop, when that block leads nowhere else (before its jump
// when it ends in one). Null when the loop has no such block.
ScMachineInstr* preHeaderEnd(const ScFunction& fn, int32_t loop, bool* beforeIt) {
  const ScBlock& H = fn.blocks[loop];
  int32_t outside = kNone;
  for (const int32_t p : H.predecessors) {
    if (p == -1 || p == loop || inside(fn, p, loop)) continue;
    if (outside != kNone && outside != p) return nullptr;
    outside = p;
  }
  if (outside < static_cast<int32_t>(kScFirstCodeBlock) || !usedBlock(fn, outside)) return nullptr;
  const ScBlock& P = fn.blocks[outside];
  const int32_t other = P.successors[0] == loop ? P.successors[1] : P.successors[1] == loop ? P.successors[0] : loop;
  if (other != -1 || !P.lastMachineInstr) return nullptr;
  const ScMachineInstr* last = P.lastMachineInstr;
  if (isCall(last)) return nullptr;
  *beforeIt = !hasResult(last) || last->controlKind != 0;
  return P.lastMachineInstr;
}

// The instructions after p's definition in its block that read p's
// register and may read the new register instead: up to a write of p's
// register or of the basic variable (its step), a guarded, indexed or
// per-component write, or the block's end. Calls `use` for each source.
template <typename Use>
uint32_t forEachRedirectable(const IvRecord& p, uint32_t base, const ScFunction& fn, Use use) {
  const uint32_t code = p.instr->result.registerCode;
  const ScBlock& block = fn.blocks[p.instr->blockIndex];
  uint32_t n = 0;
  if (p.instr == block.lastMachineInstr) return 0;
  for (ScMachineInstr* m = p.instr->next; m; m = m->next) {
    if (guarded(m) || (m->flags & kIndexed) || (m->opcodeWord & kOpComponentEnable)) break;
    for (uint32_t i = 0; i < 3; ++i) {
      ScMachineOperand& op = m->sources[i];
      if (scUsesSource(m, i) && op.kind == kRegisterKind && op.registerCode == code) {
        use(op);
        ++n;
      }
    }
    if (writesRegister(m, code) || writesRegister(m, base) || m == block.lastMachineInstr) break;
  }
  return n;
}

// The source through which a basic variable's step reads the variable.
int32_t selfSource(const ScMachineInstr* step) {
  const uint32_t code = step->result.registerCode;
  if (step->opcodeWord == kWordMad) return 2;
  return step->sources[0].kind == kRegisterKind && step->sources[0].registerCode == code ? 0 : 1;
}

// A copy of `model` after *cursor writing register `code`, reading
// `code` in place of source `i` when `replace` (else as the model reads).
int32_t emitCopy(ScCompileState* s, ScMachineInstr** cursor, bool before, const ScMachineInstr* model, uint32_t code,
                 int32_t replace) {
  if (scInsertMachineInstrInBlock(s, cursor, before ? 1 : 0) != kScOk) return kScOutOfMemory;
  ScMachineInstr* made = *cursor;
  const uint32_t useCount = made->useCount;
  scCopyMachineInstr(made, model);
  made->useCount = useCount;
  made->result.registerCode = code;
  made->result.kind = kRegisterKind;
  made->flags = (made->flags & ~kFlagBit3) | (model->flags & kFlagBit3);
  made->flags2 &= ~kScInductionVariableMark;
  if (replace >= 0) {
    made->sources[replace].registerCode = code;
    made->sources[replace].kind = kRegisterKind;
  }
  return kScOk;
}

// The records from p up to (not including) the basic variable b, p first;
// 0 when p does not lead to b.
uint32_t chainOf(const IvTable& t, uint32_t b, int32_t p, int32_t chain[kMaxChain]) {
  uint32_t links = 0;
  for (int32_t r = p; r != static_cast<int32_t>(b); r = t.records[r].parent) {
    if (links == kMaxChain || t.records[r].parent == r) return 0;
    chain[links++] = r;
  }
  return links;
}

// Before the loop (after *cursor): register `code` = `start`, then each
// link of the chain computed again on it (last link first). `first` says
// how the first link reads the start: in place of its variable source
// (kNone: as it reads it, the start being the basic variable).
int32_t replayChain(ScCompileState* s, ScMachineInstr** cursor, bool before, const IvTable& t,
                    const int32_t* chain, uint32_t links, uint32_t code, bool fromStart) {
  for (uint32_t k = links; k-- > 0;) {
    const IvRecord& link = t.records[chain[k]];
    const bool first = k == links - 1;
    if (emitCopy(s, cursor, before && first, link.instr, code,
                 first && !fromStart ? -1 : static_cast<int32_t>(link.source)) != kScOk)
      return kScOutOfMemory;
    before = false;
  }
  return kScOk;
}

int32_t materialise(ScCompileState* s, IvTable& t, uint32_t b, int32_t p) {
  const IvRecord rb = t.records[b];
  const IvRecord rp = t.records[p];
  ScFunction& fn = s->functions[rp.function];
  const uint32_t base = rb.instr->result.registerCode;
  if (forEachRedirectable(rp, base, fn, [](ScMachineOperand&) {}) == 0) return kScOk;
  bool before = false;
  ScMachineInstr* at = preHeaderEnd(fn, rp.loop, &before);
  if (!at) return kScOk;
  int32_t chain[kMaxChain];
  const uint32_t links = chainOf(t, b, p, chain);
  if (links == 0) return kScOk;
  const uint32_t fresh = 4 * scNewTempRegister(s);
  // Before the loop: the first value, each link computed again on it.
  ScMachineInstr* cursor = at;
  if (replayChain(s, &cursor, before, t, chain, links, fresh, false) != kScOk) return kScOutOfMemory;
  // After the basic variable's step: the same step of the new register.
  ScMachineInstr* after = rb.instr;
  if (emitCopy(s, &after, false, rb.instr, fresh, selfSource(rb.instr)) != kScOk) return kScOutOfMemory;
  forEachRedirectable(rp, base, fn, [&](ScMachineOperand& op) { op.registerCode = fresh; });
  IvRecord r = rp;
  r.base = static_cast<int32_t>(b);
  r.parent = static_cast<int32_t>(b);
  r.instr = after;
  r.sameAsBase = 0;
  r.materialised = 1;
  r.chain = p;
  return addRecord(s, t, r);
}

int32_t materialiseAll(ScCompileState* s, IvTable& t) {
  const uint32_t recorded = t.count;
  for (uint32_t b = 0; b < recorded; ++b) {
    const IvRecord& rb = t.records[b];
    if (!rb.sameAsBase || !rb.integer || rb.base != static_cast<int32_t>(b)) continue;
    for (uint32_t p = recorded; p-- > 0;) {
      const IvRecord& rp = t.records[p];
      if (rp.base != static_cast<int32_t>(b) || rp.sameAsBase || rp.materialised || !rp.integer ||
          rp.instr->result.shiftScale != 0)
        continue;
      if (materialise(s, t, b, static_cast<int32_t>(p)) != kScOk) return kScOutOfMemory;
    }
  }
  return kScOk;
}

// ---- loop-test replacement ----

// The basic integer variable of the register that block `block` may test:
// the block lies in its loop or is its loop's header (the test of the
// loop). -1 when none.
int32_t testedBasic(const IvTable& t, const ScFunction& fn, uint32_t f, int32_t block, uint32_t code) {
  for (uint32_t i = 0; i < t.count; ++i) {
    const IvRecord& r = t.records[i];
    if (r.function == f && r.base == static_cast<int32_t>(i) && r.integer && !r.materialised &&
        r.instr->result.registerCode == code && (block == r.loop || inside(fn, block, r.loop)))
      return static_cast<int32_t>(i);
  }
  return kNone;
}

// The last materialised variable of basic variable b, -1.
int32_t materialisedOf(const IvTable& t, int32_t b) {
  for (uint32_t i = t.count; i-- > 0;)
    if (t.records[i].materialised && t.records[i].base == b) return static_cast<int32_t>(i);
  return kNone;
}

// What m computes with source i replaced by the integer x, as the chip
// computes it; false when another source of m is not a known value.
bool evaluateWith(ScCompileState* s, const ScMachineInstr* m, uint32_t i, int32_t x, int32_t* out) {
  ScMachineInstr probe = *m;
  probe.sources[i] = ScMachineOperand{};
  probe.sources[i].kind = kLiteralKind;
  probe.sources[i].registerCode = static_cast<uint32_t>(x);
  ScMachineOperand result{};
  if (scFoldMachineInstr(&probe, 4, s, &result, 0) != 0) return false;
  *out = static_cast<int32_t>(result.words[0]);
  return true;
}

// The value register `code` holds at the end of the block whose last
// instruction is `at`: its last write there, a copy of a known value.
bool entryValue(ScCompileState* s, const ScFunction& fn, const ScMachineInstr* at, uint32_t code, int32_t* out) {
  const ScMachineInstr* first = fn.blocks[at->blockIndex].firstMachineInstr;
  for (const ScMachineInstr* m = at; m; m = m->prev) {
    if (writesRegister(m, code)) {
      uint32_t value;
      if ((m->opcodeWord != kScWordLiteralLoad && m->opcodeWord != kScWordMov) || guarded(m) ||
          m->result.modifier != 0 || m->result.shiftScale != 0 || m->scalarComponent != 0 || (m->flags & kIndexed) ||
          m->sources[0].modifier != 0 || !knownValue(s, m->sources[0], &value))
        return false;
      *out = static_cast<int32_t>(value);
      return true;
    }
    if (isCall(m) || m == first) return false;
  }
  return false;
}

// Condition codes: 1 greater, 2 equal, 4 less, and their unions.
uint32_t mirrored(uint32_t condition) {
  return (condition & kConditionEqual) | (condition & 1 ? 4 : 0) | (condition & 4 ? 1 : 0);
}

// Does an ordered test of the basic variable b against source u of the
// loop's test J keep its answers when it tests v = g(b) against g(n)?
// g is the chain of additions that v's first value repeats. Only when J
// is the test of b's own loop (its header, passed once each iteration),
// one way of J leaves the loop, b enters it with a known value and steps
// by a known amount towards the bound n (known) that ends the loop: the
// values J sees then lie between the start and n plus one step, and when g
// adds one amount at both ends of that range and at n (no sum wraps, or
// all wrap alike) it keeps the order of every value J compares.
bool orderKept(ScCompileState* s, const IvTable& t, const ScFunction& fn, int32_t block, const ScMachineInstr* J,
               uint32_t u, int32_t b, const int32_t* chain, uint32_t links, const ScMachineInstr* at) {
  const IvRecord& rb = t.records[b];
  if (block != rb.loop) return false;
  auto inLoop = [&](int32_t x) { return x == block || (validBlock(fn, x) && inside(fn, x, block)); };
  const ScBlock& H = fn.blocks[block];
  const bool takenStays = inLoop(H.successors[1]);
  if (takenStays == inLoop(H.successors[0])) return false;
  // The condition on (b, n) under which the loop goes on.
  uint32_t goesOn = u == 0 ? mirrored(J->conditionCode) : J->conditionCode;
  if (!takenStays) goesOn = 7 - goesOn;
  uint32_t bound;
  int32_t start, step;
  if (!knownValue(s, J->sources[u], &bound) || !entryValue(s, fn, at, rb.instr->result.registerCode, &start) ||
      !evaluateWith(s, rb.instr, static_cast<uint32_t>(selfSource(rb.instr)), 0, &step))
    return false;
  const int64_t n = static_cast<int32_t>(bound);
  int64_t lo, hi;
  if (step > 0 && (goesOn == 4 || goesOn == 6)) {
    lo = start;
    hi = std::max<int64_t>(start, n + step);
  } else if (step < 0 && (goesOn == 1 || goesOn == 3)) {
    lo = std::min<int64_t>(start, n + step);
    hi = start;
  } else {
    return false;
  }
  if (lo < INT32_MIN || hi > INT32_MAX) return false;
  const int64_t points[3] = {lo, hi, n};
  int64_t added[3];
  for (uint32_t j = 0; j < 3; ++j) {
    int32_t y = static_cast<int32_t>(points[j]);
    for (uint32_t k = links; k-- > 0;) {
      const IvRecord& link = t.records[chain[k]];
      if (!evaluateWith(s, link.instr, link.source, y, &y)) return false;
    }
    added[j] = y - points[j];
  }
  return added[0] == added[1] && added[1] == added[2];
}

// A test of the basic variable b against an invariant n, equal or not
// equal, becomes the same test of b's materialised variable v = b + k
// against n + k, computed before the loop: adding k maps equal values to
// equal values, also where the sums wrap. An ordered test changes its
// answer where one sum wraps and the other does not: it is replaced only
// where `orderKept` shows that no such pair is compared.
int32_t replaceTest(ScCompileState* s, IvTable& t, uint32_t f, int32_t block, ScMachineInstr* J) {
  ScFunction& fn = s->functions[f];
  const uint32_t cc = J->conditionCode;
  const bool ordered = cc == 1 || cc == 3 || cc == 4 || cc == 6;
  if (J->opcodeWord != kScJumpWord || (cc != kConditionEqual && cc != kConditionNotEqual && !ordered)) return kScOk;
  if (guarded(J) || J->sources[0].modifier != 0 || J->sources[1].modifier != 0) return kScOk;
  for (uint32_t u = 0; u < 2; ++u) {
    ScMachineOperand& bound = J->sources[u];
    ScMachineOperand& tested = J->sources[1 - u];
    if (tested.kind != kRegisterKind) continue;
    const int32_t b = testedBasic(t, fn, f, block, tested.registerCode);
    if (b == kNone || !invariant(fn, t.records[b].loop, bound)) continue;
    if (bound.kind != kRegisterKind && bound.kind != kConstantKind && bound.kind != kLiteralKind) continue;
    const int32_t v = materialisedOf(t, b);
    if (v == kNone) continue;
    int32_t chain[kMaxChain];
    const uint32_t links = chainOf(t, static_cast<uint32_t>(b), t.records[v].chain, chain);
    bool before = false;
    ScMachineInstr* at = preHeaderEnd(fn, t.records[b].loop, &before);
    if (links == 0 || !at) continue;
    if (ordered && !orderKept(s, t, fn, block, J, u, b, chain, links, at)) continue;
    // n into a register of its own, then k added the way v's first value
    // adds it.
    const uint32_t code = 4 * scNewTempRegister(s);
    ScMachineInstr* cursor = at;
    if (scInsertMachineInstrInBlock(s, &cursor, before ? 1 : 0) != kScOk) return kScOutOfMemory;
    ScMachineInstr* start = cursor;
    start->opcodeWord = bound.kind == kLiteralKind ? kScWordLiteralLoad : kScWordMov;
    start->result.registerCode = code;
    start->result.kind = kRegisterKind;
    start->sources[0] = bound;
    start->constantPosition = 0;
    if (replayChain(s, &cursor, false, t, chain, links, code, true) != kScOk) return kScOutOfMemory;
    tested.registerCode = t.records[v].instr->result.registerCode;
    bound = tested;
    bound.registerCode = code;
    J->constantPosition = 1;
    return kScOk;
  }
  return kScOk;
}

int32_t replaceLoopTests(ScCompileState* s, IvTable& t) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks || !fn.firstMachine) continue;
    for (int32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
      ScMachineInstr* last = fn.blocks[b].lastMachineInstr;
      if (!usedBlock(fn, b) || !last) continue;
      if (replaceTest(s, t, f, b, last) != kScOk) return kScOutOfMemory;
    }
  }
  return kScOk;
}

}  // namespace

int32_t scReduceInductionVariables(ScCompileState* s) {
  if (!(s->options->optionsA & kNeedsRedundancyPass) || (s->modeFlags & kScModeVector) || !s->functions)
    return kScOk;
  IvTable t{};
  void* memory = nullptr;
  if (scAllocMemory(kTableStart * sizeof(IvRecord), &memory, s->options) != kScOk) return kScOutOfMemory;
  t.records = static_cast<IvRecord*>(memory);
  t.capacity = kTableStart;
  int32_t rc = collect(s, t);
  if (rc == kScOk && (s->options->optionsA & kMaterialise)) rc = materialiseAll(s, t);
  if (rc == kScOk && (s->options->optionsB & kReplaceLoopTests) && t.count) rc = replaceLoopTests(s, t);
  memory = t.records;
  scFreeMemory(&memory, s->options);
  return rc;
}

}  // namespace zticd
