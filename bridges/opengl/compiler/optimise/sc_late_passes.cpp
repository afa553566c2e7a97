/*
 * Walks the code blocks of each function and rewrites matching machine instructions in place,
 * mostly by sending a result or an operand through a fresh copy register. Each pass is a lambda
 * run by one shared walker, which hands it the function, the block and the instruction and passes
 * the first failure straight back. The helpers insert a move beside an instruction, and the pass
 * then renames the operand or result it has moved. New register numbers come from one workspace
 * counter shared by the passes, so a copy register made by one is not handed out again by another.
 */
#include "compiler/optimise/sc_late_passes.h"

#include "compiler/ir/sc_ir_lists.h"

namespace zticd {

namespace {

constexpr uint32_t kSplitSourceBits = 0x60000;  // opcode bits 17 and 18: sources beyond the first
constexpr uint32_t kIndexedSources = 0x400000;  // opcode bit 22
constexpr uint32_t kChainMember = 0x4;          // flag bit 2
constexpr uint32_t kSourceGroup = 0x10;         // flag bit 4
constexpr uint32_t kScalarOffset = 69120;
constexpr uint32_t kConstantKind = 2;

bool vectorForm(const ScCompileState* s) { return s->modeFlags & kScModeVector; }
uint32_t operation(const ScMachineInstr* m) { return m->opcodeWord & 0x3FFF; }
// Adds j to the component held in the low two bits and wraps within the same group of four: code 4
// with j = 2 gives 6, code 6 with j = 3 gives 5.
uint32_t withComponent(uint32_t code, uint32_t j) { return (code & ~3u) | ((code + j) & 3u); }

// Visits every instruction of every code block that is not skipped, in
// order; instructions a visit inserts are not visited. Stops at the first
// negative answer.
template <typename Visit>
int32_t forEachInstr(ScCompileState* s, Visit visit) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    // The walk ends at the first block without the valid bit, so a function's code blocks must lie
    // without gaps.
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      if (fn.blocks[b].flags & kScBlockSkipped) continue;
      ScMachineInstr* last = fn.blocks[b].lastMachineInstr;
      for (ScMachineInstr* m = fn.blocks[b].firstMachineInstr; m;) {
        // Taken before the visit, because the visit may remove m or put moves behind it. The
        // block's last instruction is fixed beforehand for the same reason: moves added after it
        // are not walked.
        ScMachineInstr* next = m == last ? nullptr : m->next;
        if (const int32_t r = visit(f, b, m); r < 0) return r;
        m = next;
      }
    }
  }
  return kScOk;
}

// A reset move 0xd003132a next to `at` (before or after), or null when the
// pool is exhausted.
ScMachineInstr* insertMove(ScCompileState* s, ScMachineInstr* at, bool before) {
  // The cursor goes in as the anchor and comes back as the new instruction.
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstrInBlock(s, &cursor, before ? 1 : 0) != kScOk) return nullptr;
  cursor->opcodeWord = kScCopyMoveWord;
  return cursor;
}

void plainSource(ScMachineOperand& o, uint32_t code) {
  o.registerCode = code;
  o.kind = 0;
  o.modifier = 0;
  for (uint8_t c = 0; c < 4; ++c) o.selector[c] = c;
  o.packedSelector = 0;
}

void carrySpecialSource(ScMachineInstr* move, const ScPredicateRef& special) {
  ScPredicateRef& p = move->predicates[kScInstrGuard];
  p.value = special.value;
  p.flags = special.flags;
  p.negate = special.negate;
}

// Puts moves that fill a new register r from the first source, then an indexed write into r, in
// front of the read, and lets the read write r. The indexed write takes the read's old result
// register as its first source and shares its second source. Only the moves receive the guard.
int32_t expandIndexedRead(ScCompileState* s, ScMachineInstr* m) {
  const uint32_t r = scNewCopyRegister(s);
  const ScMachineResult before = m->result;
  ScMachineInstr* group = nullptr;
  ScMachineInstr* moves[4] = {};
  uint32_t count = 0;
  auto move = [&](uint32_t resultCode, uint32_t mask, uint32_t sourceCode) -> ScMachineInstr* {
    ScMachineInstr* mv = insertMove(s, m, true);
    if (!mv) return nullptr;
    mv->result.registerCode = resultCode;
    mv->result.writeMask = mask;
    mv->sources[0].registerCode = sourceCode;
    mv->sources[0].kind = m->sources[0].kind;
    carrySpecialSource(mv, m->predicates[kScInstrGuard]);
    mv->flags2 &= ~0x80000u;
    moves[count++] = mv;
    return mv;
  };
  if (vectorForm(s)) {
    if (!move(r, m->result.writeMask, m->sources[0].registerCode)) return kScOutOfMemory;
  } else {
    // The scalar form needs one move per written component: mask 0101 gives two moves, for
    // components 0 and 2, with masks 0001 and 0100.
    for (uint32_t j = 0; j < 4; ++j) {
      if (!(m->result.writeMask >> j & 1)) continue;
      ScMachineInstr* mv = move(withComponent(r, j), 1u << j, withComponent(m->sources[0].registerCode, j));
      if (!mv) return kScOutOfMemory;
      mv->flags |= kSourceGroup;
      mv->constantPosition = 0;
    }
  }
  ScMachineInstr* cursor = m;
  if (scInsertMachineInstrInBlock(s, &cursor, 1) != kScOk) return kScOutOfMemory;
  group = cursor;
  group->opcodeWord = kScIndexedWriteWord;
  group->result = before;
  group->result.registerCode = r;
  group->scalarComponent = m->scalarComponent;
  group->flags = (group->flags & ~kScSpecialRegisterResult) | (m->flags & kScSpecialRegisterResult);
  ScMachineOperand& src = group->sources[0];
  src.registerCode = before.registerCode;
  src.kind = before.kind;
  src.modifier = 0;
  for (uint8_t& c : src.selector) c = 0;
  src.packedSelector = 0;
  group->sources[1] = m->sources[1];
  // The moves were made before the group instruction existed, so their links to it can only be
  // filled in here.
  for (uint32_t k = 0; k < count; ++k) moves[k]->linkedGroup = group;
  m->result.registerCode = r;
  return kScOk;
}

// Lets m write a new register and copies that to the old result behind it. The copies take over
// m's guard, so once the caller clears it on m the instruction runs unconditionally and the
// condition acts on the copies alone.
int32_t expandSampleCopy(ScCompileState* s, ScMachineInstr* m) {
  const uint32_t r = scNewCopyRegister(s);
  ScMachineInstr* at = m;
  const uint32_t components = vectorForm(s) ? 1 : m->scalarComponent + 1;
  for (uint32_t j = 0; j < components; ++j) {
    if (!vectorForm(s) && !(m->result.writeMask >> j & 1)) continue;
    ScMachineInstr* mv = insertMove(s, at, false);
    if (!mv) return kScOutOfMemory;
    mv->result = m->result;
    plainSource(mv->sources[0], vectorForm(s) ? r : withComponent(r, j));
    if (!vectorForm(s)) mv->result.registerCode = withComponent(m->result.registerCode, j);
    carrySpecialSource(mv, m->predicates[kScInstrGuard]);
    // Each move goes behind the one before it, which keeps them in component order.
    at = mv;
  }
  // Renamed last: the moves above take their destination from m's result, and an earlier rename
  // would make them copy r onto itself.
  m->result.registerCode = r;
  return kScOk;
}

// A new move before `at` (or its dot-product chain's first) that copies
// source k of m into a new register, which m then reads.
int32_t splitSource(ScCompileState* s, ScMachineInstr* m, uint32_t k) {
  ScMachineInstr* at = m;
  // A chain must stay contiguous, so the move goes before its head, the nearest instruction
  // backwards with a nonzero chain length.
  if (m->flags & kChainMember)
    while (at->chainLength == 0 && at->prev) at = at->prev;
  ScMachineInstr* mv = insertMove(s, at, true);
  if (!mv) return kScOutOfMemory;
  const uint32_t r = scNewCopyRegister(s);
  mv->result = m->result;
  mv->result.registerCode = r;
  mv->sources[0].registerCode = m->sources[k].registerCode;
  mv->sources[0].kind = m->sources[k].kind;
  mv->sources[0].modifier = m->sources[k].modifier;
  // The modifier now acts in the move and is cleared here, or it would be applied twice. The
  // selector stays with m.
  m->sources[k].registerCode = r;
  m->sources[k].kind = 0;
  m->sources[k].modifier = 0;
  return kScOk;
}

}  // namespace

// The counter is raised first, then used. In scalar form the code is a multiple of 4, so a
// register spans four component codes: counter 17281 gives 4 x 17281 - 69120 = 4, that is codes 4
// to 7.
uint32_t scNewCopyRegister(ScCompileState* s) {
  const uint32_t counter = ++s->workspace->registerCounters[2];
  return vectorForm(s) ? counter : 4 * counter - kScalarOffset;
}

int32_t scExpandFlaggedSourceOps(ScCompileState* s) {
  return forEachInstr(s, [s](uint32_t, uint32_t, ScMachineInstr* m) -> int32_t {
    if (!(m->predicates[kScInstrGuard].flags & 1)) return kScOk;
    const uint32_t op = operation(m);
    int32_t r = kScOk;
    if (m->opcodeWord == kScIndexedReadWord)
      r = expandIndexedRead(s, m);
    else if (op == 0x1039 || op == 0x103A)
      r = expandSampleCopy(s, m);
    else
      return kScOk;
    if (r != kScOk) return r;
    // Must follow the expansion, which copies the guard from m into the new moves.
    for (ScPredicateRef& p : m->predicates) p.flags &= ~1u;
    return kScOk;
  });
}

// Redirects such a result to a new register c and adds scalarComponent + 1 moves behind the
// instruction. In scalar form, with c = 8 and scalarComponent = 2, they read codes 8, 9 and 10.
int32_t scInsertResultCopies(ScCompileState* s) {
  return forEachInstr(s, [s](uint32_t, uint32_t, ScMachineInstr* m) -> int32_t {
    if (!(m->flags & kScSpecialRegisterResult) || m->result.kind != 1) return kScOk;
    const uint32_t c = scNewCopyRegister(s);
    ScMachineInstr* at = m;
    for (uint32_t k = 0; k <= m->scalarComponent; ++k) {
      ScMachineInstr* mv = insertMove(s, at, false);
      if (!mv) return kScOutOfMemory;
      mv->result = m->result;
      plainSource(mv->sources[0], withComponent(c, k));
      for (uint32_t p = 0; p < 4; ++p) {
        // Only bit 0 of the flags is taken over; the move keeps its other flag bits.
        mv->predicates[p].flags = (mv->predicates[p].flags & ~1u) | (m->predicates[p].flags & 1);
        mv->predicates[p].value = m->predicates[p].value;
        mv->predicates[p].negate = m->predicates[p].negate;
      }
      at = mv;
    }
    m->result.registerCode = c;
    m->result.kind = 0;
    return kScOk;
  });
}

int32_t scSplitIndexedSources(ScCompileState* s) {
  return forEachInstr(s, [s](uint32_t f, uint32_t, ScMachineInstr* m) -> int32_t {
    if (!s->functions[f].blocks || !(s->functions[f].blocks[kScFirstCodeBlock].flags & kScBlockValid)) return kScOk;
    // The number of sources, read from the opcode word: 0x8242903B has bit 17 set, bit 18 clear
    // and operation 0x103B, so n = 1; 0x80070000 has both bits and operation 0, so n = 3.
    const uint32_t n = (m->opcodeWord >> 17 & 1) + (m->opcodeWord >> 18 & 1) + (operation(m) <= 0x300 ? 1 : 0);
    if (n > 0 && (m->opcodeWord & kIndexedSources) && m->sources[0].modifier != 0)
      if (const int32_t r = splitSource(s, m, 0); r != kScOk) return r;
    // A third source with modifier 1 is left in place; only 2 and above are split off.
    if (n == 3 && m->sources[2].modifier > 1)
      if (const int32_t r = splitSource(s, m, 2); r != kScOk) return r;
    return kScOk;
  });
}

int32_t scSplitIndexedSourcesCompat(ScCompileState* s) {
  if (!vectorForm(s)) return kScOk;
  return forEachInstr(s, [s](uint32_t, uint32_t, ScMachineInstr* m) -> int32_t {
    if (m->opcodeWord != kScIndexedReadWord || m->sources[0].packedSelector == 0) return kScOk;
    ScMachineInstr* mv = insertMove(s, m, true);
    if (!mv) return kScOutOfMemory;
    const uint32_t r = scNewCopyRegister(s);
    mv->result.registerCode = r;
    // All four components are written, since the move applies the swizzle and the indexed read
    // then uses r with the identity selector.
    mv->result.writeMask = 15;
    mv->result.kind = mv->result.modifier = mv->result.shiftScale = 0;
    ScMachineOperand& from = m->sources[0];
    mv->sources[0].registerCode = from.registerCode;
    mv->sources[0].kind = from.kind;
    mv->sources[0].modifier = from.modifier;
    mv->sources[0].packedSelector = from.packedSelector;
    for (uint32_t c = 0; c < 4; ++c) mv->sources[0].selector[c] = from.selector[c];
    mv->constantPosition = 0;
    plainSource(from, r);
    return kScOk;
  });
}

int32_t scSplitIndexedSourcesAlu(ScCompileState* s) {
  if (vectorForm(s)) return kScOk;
  return forEachInstr(s, [s](uint32_t, uint32_t, ScMachineInstr* m) -> int32_t {
    if (m->opcodeWord != kScSelectWord) return kScOk;
    for (uint32_t k = 0; k < 2; ++k) {
      ScMachineOperand& src = m->sources[k];
      if (src.modifier == 0) continue;
      ScMachineInstr* mv = insertMove(s, m, true);
      if (!mv) return kScOutOfMemory;
      const uint32_t r = scNewCopyRegister(s);
      mv->result.registerCode = r;
      mv->result.kind = mv->result.modifier = mv->result.shiftScale = 0;
      // The whole operand, modifier included, goes to the move, so kind and modifier are reset on
      // the select below. The third source is not examined.
      mv->sources[0] = src;
      if (src.kind == kConstantKind) mv->constantPosition = 0;
      src.registerCode = r;
      src.kind = 0;
      src.modifier = 0;
    }
    return kScOk;
  });
}

uint32_t scSimplifyJumps(ScCompileState* s) {
  forEachInstr(s, [s](uint32_t f, uint32_t b, ScMachineInstr* m) -> int32_t {
    if (m->opcodeWord != kScJumpWord || m->conditionCode != kScAlwaysCondition) return kScOk;
    ScFunction& fn = s->functions[f];
    const int32_t t = m->targetBlock;
    const bool known = t >= 0 && static_cast<uint32_t>(t) < fn.blockCapacity;
    // The target's first instruction directly follows the jump, so falling through does the same.
    // An empty target block has no first instruction, and a jump to it is kept.
    if (known && m->next && m->next == fn.blocks[t].firstMachineInstr) {
      scRemoveMachineInstr(f, m, s, b);
      fn.blocks[b].controlKind = 0;
      if (!fn.blocks[b].firstMachineInstr) fn.blocks[b].flags |= kScBlockSkipped;
      return kScOk;
    }
    // A kept jump is rewritten even when its target is unknown; then no block is marked as a
    // landing place.
    m->opcodeWord = kScAlwaysJumpWord;
    m->flags2 |= kScJumpMark;
    if (known) fn.blocks[t].flags |= kScBlockJumpTarget;
    return kScOk;
  });
  return s->functionCount;
}

}  // namespace zticd
