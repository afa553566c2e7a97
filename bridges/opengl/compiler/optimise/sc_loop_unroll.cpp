// Loop unrolling and removal (see sc_loop_unroll.h).
#include "compiler/optimise/sc_loop_unroll.h"

#include <cstring>

#include "compiler/registers/sc_constant_slots.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"

namespace zticd {

namespace {

constexpr uint32_t kFullUnroll = 0x20000;     // option word A
constexpr uint32_t kPartialUnroll = 0x10000;  // option word A
constexpr uint32_t kBodyLimit = 128;          // instructions a loop may grow to
constexpr uint32_t kMaxExtraCopies = 3;
constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kAtLeast = 3;              // the counted loop's compare
constexpr uint32_t kConstantReaders = 6;      // instructions before a loop searched for its count
constexpr uint32_t kPredicateResult = 1;      // result kind of a predicate register write
constexpr uint32_t kMadeByPredication = 0x1;  // flag word A of a predicate write made by branch predication
constexpr uint32_t kKindIfJump = 3;           // a loop instruction's copy inside the body

struct CopyPair {
  const ScMachineInstr* templ;
  ScMachineInstr* copy;
};
// Maps body instructions to their copies within one repetition; the count is reset for the next
// repetition while the storage is reused.
struct CopyTable {
  CopyPair* pairs;
  uint32_t count;
};

bool isLoop(const ScMachineInstr* m) { return m->controlKind == kScKindLoop || m->controlKind == kScKindRep; }
bool model4(const ScCompileState* s) { return (s->version >> 8 & 0xFF) >= 4; }

ScMachineInstr* nextLoop(ScCompileState* s, const ScMachineInstr* loop) {
  return scLoopLinkTarget(s, loop->loopChain[kScLoopNext]);
}

// The use count says how many instructions link here, so a link is changed through relink, or the
// count is settled by hand.
void raise(ScMachineInstr* m) { ++m->useCount; }
void lower(ScMachineInstr* m) {
  if (m->useCount) --m->useCount;
}
// Gives up the old target's use before taking the new one. A caller whose old link was never
// counted, or was already settled, must null linkTarget first.
void relink(ScMachineInstr* jump, ScMachineInstr* to) {
  if (jump->linkTarget) lower(jump->linkTarget);
  jump->linkTarget = to;
  if (to) raise(to);
}

// Takes first ... last out of the function's list; their own links stay.
void unlinkRange(ScCompileState* s, ScMachineInstr* first, ScMachineInstr* last) {
  // Callers rely on the removed instructions keeping their own next and prev: after the loop
  // instruction and its end are taken out, the body is still found through them.
  ScFunction& fn = s->functions[first->functionIndex];
  ScMachineInstr* const before = first->prev;
  ScMachineInstr* const after = last->next;
  if (before) before->next = after;
  if (after) after->prev = before;
  if (fn.firstMachine == first) fn.firstMachine = after;
  if (fn.lastMachine == last) fn.lastMachine = before;
}

// The instructions before the loop, back to the enclosing loop instruction
// or the function's start: those whose link is `from` now link to `to`
// (when given). Answers how many did; *leadsTo: whether one links to `probe`.
uint32_t redirectBefore(ScCompileState* s, const ScMachineInstr* loop, ScMachineInstr* from, ScMachineInstr* to,
                        const ScMachineInstr* probe, bool* leadsTo) {
  // With a null `to` this only probes and changes no link. The enclosing loop instruction itself
  // is still examined before the walk stops.
  const ScFunction& fn = s->functions[loop->functionIndex];
  const ScMachineInstr* const enclosing = scLoopLinkTarget(s, loop->loopChain[kScLoopEnclosing]);
  uint32_t moved = 0;
  *leadsTo = false;
  for (ScMachineInstr* m = loop->prev; m; m = m->prev) {
    if (to && m->linkTarget == from) {
      relink(m, to);
      ++moved;
    }
    if (m->linkTarget == probe) *leadsTo = true;
    if (m == enclosing || m == fn.firstMachine) break;
  }
  return moved;
}

// The loop is gone from the list: it leaves the loop links too.
void unchainLoop(ScCompileState* s, const ScMachineInstr* loop) {
  // The loop's own links are left untouched, so a walk standing on the removed loop can still step
  // to its next sibling.
  ScMachineInstr* const previous = scLoopLinkTarget(s, loop->loopChain[kScLoopPrevious]);
  ScMachineInstr* const next = scLoopLinkTarget(s, loop->loopChain[kScLoopNext]);
  ScMachineInstr* const enclosing = scLoopLinkTarget(s, loop->loopChain[kScLoopEnclosing]);
  if (previous)
    previous->loopChain[kScLoopNext] = loop->loopChain[kScLoopNext];
  else if (enclosing)
    enclosing->loopChain[kScLoopFirstInner] = loop->loopChain[kScLoopNext];
  if (next) next->loopChain[kScLoopPrevious] = loop->loopChain[kScLoopPrevious];
}

bool isLiteralLoad(const ScMachineInstr* m) { return m && m->opcodeWord == kLiteralLoad; }

bool emptyBody(const ScCompileState* s, const ScLoopInfo& info) {
  const ScMachineInstr* const L = info.loop;
  const ScMachineInstr* const q = info.end;
  if (model4(s)) return info.bodyLength == 0;
  // Null when the body has fewer than two instructions, so that the check never looks past the
  // loop instruction.
  const ScMachineInstr* const twoBefore = q->prev && q->prev != L ? q->prev->prev : nullptr;
  // Before model 4 the body holds the loop's own counting code, so an otherwise empty body is not
  // of length 0: it has 2 instructions here, or 3 with a literal load in front, and 1 or 2 for the
  // other loop kind.
  if (L->controlKind == kScKindLoop) return info.bodyLength == (isLiteralLoad(twoBefore) ? 3u : 2u);
  if (info.bodyLength == 1) return true;
  // The counter's step of 1 loaded as a literal before the add that reads it.
  return info.bodyLength == 2 && isLiteralLoad(twoBefore) && twoBefore->sources[0].kind == kScKindLiteral &&
         twoBefore->sources[0].registerCode == 1 && twoBefore->result.registerCode == q->prev->sources[1].registerCode;
}

// False when the loop has no loop end before its link.
bool describeLoop(ScCompileState* s, ScMachineInstr* L, ScLoopInfo* info) {
  *info = ScLoopInfo{};
  // A loop instruction links to the instruction after its loop end, which makes the end the one
  // before that target.
  ScMachineInstr* const exit = L->linkTarget;
  if (!exit || !exit->prev || exit->prev == L) return false;
  info->loop = L;
  info->end = exit->prev;
  for (const ScMachineInstr* m = L->next; m != info->end; m = m->next) {
    if (!m) return false;
    ++info->bodyLength;
    switch (m->controlKind) {
      case kScKindBreak: ++info->breaks; break;
      // The field conditionalBreaks counts the instructions of the continue kind.
      case kScKindContinue: ++info->conditionalBreaks; break;
      default:
        if (m->controlKind == 12) ++info->kind12Count;
        if (m->controlKind == 14) ++info->kind14Count;
        // Any other instruction with a link or a target block counts as flow, which rules out the
        // unrolling that depends on a known count.
        if (m->linkTarget || m->targetBlock >= 0) ++info->otherFlow;
    }
  }
  info->copiesLoop = L->flags2 & kScLoopInEachCopy ? 1 : 0;
  // For model 4 constantKnown stays 0 from the reset above, so no decision there rests on a count.
  if (!model4(s)) info->constantKnown = scReadLoopConstant(s, L, info->constant);
  info->emptyBody = emptyBody(s, *info) ? 1 : 0;
  return true;
}

int32_t allocTable(ScCompileState* s, CopyTable* t, uint32_t entries) {
  t->count = 0;
  void* block = nullptr;
  // One spare entry keeps the request nonzero when there is nothing to record. On failure the
  // pointer is left as it was; the tables start out null, so freeing them afterwards is still
  // correct.
  if (scAllocMemory((entries + 1) * sizeof(CopyPair), &block, s->options) != 0 || !block) return kScOutOfMemory;
  t->pairs = static_cast<CopyPair*>(block);
  return kScOk;
}
void freeTable(ScCompileState* s, CopyTable* t) {
  if (t->pairs) scFreeMemory(reinterpret_cast<void**>(&t->pairs), s->options);
  t->pairs = nullptr;
}
ScMachineInstr* copyOf(const CopyTable& t, const ScMachineInstr* templ) {
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.pairs[i].templ == templ) return t.pairs[i].copy;
  return nullptr;
}
// There is no bounds check: a template is recorded at most once per repetition, and the tables are
// sized from the counts of the body.
void record(CopyTable* t, const ScMachineInstr* templ, ScMachineInstr* copy) { t->pairs[t->count++] = {templ, copy}; }

// The original body, first ... last (copies may follow it).
template <typename Fn>
void forEachBodyInstr(ScMachineInstr* first, ScMachineInstr* last, Fn fn) {
  // The end is given explicitly because copies may already stand behind the last original
  // instruction. That last one is visited too.
  for (ScMachineInstr* m = first; m; m = m->next) {
    fn(m);
    if (m == last) break;
  }
}

struct Tables {
  CopyTable labelled, kind12, kind14;
};

// Fixes the links of one copy; `anchor` is the instruction the copies of
// this repetition go before.
void linkCopy(Tables* t, const ScMachineInstr* templ, ScMachineInstr* copy, const ScLoopInfo& info,
              ScMachineInstr* anchor, uint32_t outside) {
  // The clone brought the template's use count and link along. Neither belongs to the copy, so
  // both are cleared before relink, which would otherwise lower a target that was never raised for
  // it.
  copy->useCount = 0;
  if (templ->useCount) record(&t->labelled, templ, copy);
  copy->linkTarget = nullptr;
  const uint32_t kind = templ->controlKind;
  // Copies after the loop leave through the instruction after them.
  if (outside && kind == kScKindBreak) copy->breakTarget = anchor->next;
  if (outside && kind == kScKindContinue) {
    relink(copy, anchor);
  } else if (ScMachineInstr* to = templ->linkTarget) {
    // A jump to the loop end becomes a jump to the anchor, where this repetition's copies stop.
    if (to == info.end && kind != kScKindContinue) {
      to = anchor;
    } else if (kind != kScKindBreak && kind != kScKindContinue && kind != kScKindCall && kind != kScKindCallIf) {
      // Copies are made from the last instruction to the first, so a forward target inside the
      // body already has its copy here. A target without one keeps the original link.
      if (ScMachineInstr* mapped = copyOf(t->labelled, to)) to = mapped;
    }
    relink(copy, to);
  }
  if (templ->controlKind == 12) {
    record(&t->kind12, templ, copy);
    // Works for a partner further down the body, already copied because of the backward order.
    if (ScMachineInstr* pair = copyOf(t->kind12, templ->partner)) copy->partner = pair;
  } else if (templ->controlKind == 14) {
    record(&t->kind14, templ, copy);
    // Here the links are repaired from the other side: copies already made whose template names
    // this one as partner are pointed to the new copy.
    for (uint32_t i = 0; i < t->kind14.count; ++i)
      if (t->kind14.pairs[i].templ->partner == templ) t->kind14.pairs[i].copy->partner = copy;
  }
}

}  // namespace

// Links are pool indices plus one, so that 0 can mean no loop: the instruction at index 0 is
// stored as 1.
ScMachineInstr* scLoopLinkTarget(ScCompileState* state, uint32_t link) {
  return link ? static_cast<ScMachineInstr*>(scPoolItemAt(&state->machinePool, link - 1)) : nullptr;
}
uint32_t scLoopLinkOf(const ScMachineInstr* instr) { return instr ? instr->poolIndex + 1 : 0; }

// Inserts before *position and leaves the copy there, so repeated calls with templates taken
// backwards build a run in the original order. Use count and link still are the template's, and
// the caller must settle them.
int32_t scCloneMachineInstr(ScCompileState* state, ScMachineInstr** position, const ScMachineInstr* templ) {
  uint32_t index = 0;
  auto* copy = static_cast<ScMachineInstr*>(scPoolAlloc(&state->machinePool, state, &index));
  if (!copy) return kScOutOfMemory;
  std::memcpy(copy, templ, sizeof *copy);
  copy->poolIndex = index;
  copy->next = copy->prev = nullptr;
  const int32_t r = scInsertMachineInstr(state, copy, position, 1);
  // Set again after the insertion, so that the template's value is what remains.
  copy->groupWord = templ->groupWord;
  return r;
}

// Answers 1 with the count in values, or 0 when it cannot be told. The count is a constant operand
// or, except for the rep kind, a register whose nearest write in a short window before the loop is
// a literal load or a move from a constant.
uint32_t scReadLoopConstant(ScCompileState* s, const ScMachineInstr* L, uint32_t values[4]) {
  if (!isLoop(L) || (L->opcodeWord == kScJumpWord && L->conditionCode != kAtLeast)) return 0;
  const ScMachineOperand& count = L->sources[1];
  uint32_t code = count.registerCode;
  if (count.kind != kScKindConstant) {
    if (L->controlKind == kScKindRep) return 0;
    bool found = false;
    const ScMachineInstr* m = L->prev;
    for (uint32_t i = 0; i < kConstantReaders && m && !found; m = m->prev) {
      // The starts of the predicates that branch predication puts before
      // a loop write no count: they leave the window as it was.
      if (m->result.kind == kPredicateResult && (m->flags & kMadeByPredication)) continue;
      ++i;
      if (m->result.registerCode != count.registerCode) continue;
      if (m->opcodeWord == kLiteralLoad && m->sources[0].kind == kScKindLiteral) {
        for (uint32_t k = 0; k < 4; ++k) values[k] = m->sources[0].registerCode;
        return 1;
      }
      // The nearest writer decides. If it is anything else, the search must not go on to an older
      // write that this one replaces.
      if (m->opcodeWord != kMove || m->sources[0].kind != kScKindConstant) return 0;
      code = m->sources[0].registerCode;
      found = true;
    }
    if (!found) return 0;
  }
  const bool geometry = s->kind == kScKindGeometry;
  // Outside geometry programs the code holds register x 4 + component: code 85 is register 21,
  // component 1, so group 1 and base 4 x 5 = 20. With constantPosition 1 all four values are then
  // g.values[21]; otherwise they are 20 to 23.
  const uint32_t reg = geometry ? code : code >> 2;
  if (reg >= 16 * kScConstantGroups) return 0;
  const ScConstantGroup& g = s->constantGroups[reg >> 4];
  const uint32_t base = 4 * (reg & 15);
  if (((g.definedMask >> base) & 0xF) == 0) return 0;
  for (uint32_t k = 0; k < 4; ++k)
    values[k] = g.values[base + (geometry || L->constantPosition != 1 ? k : (code & 3))];
  return 1;
}

int32_t scRewriteLoopHeaders(ScCompileState* state) {
  if (!state->functions) return kScOk;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    ScMachineInstr* loop = nullptr;
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      if (isLoop(m) && !m->loopChain[kScLoopEnclosing] && !m->loopChain[kScLoopPrevious]) {
        loop = m;
        break;
      }
    }
    // Siblings are reached through the loop's own links, which survive its removal. A remainder
    // loop placed behind it is visited as well, but its flag makes scUnrollLoop leave it alone.
    for (; loop; loop = nextLoop(state, loop))
      if (const int32_t r = scUnrollLoop(state, loop); r < 0) return r;
  }
  return kScOk;
}

int32_t scUnrollLoop(ScCompileState* state, ScMachineInstr* loop) {
  // A loop that contains another is not unrolled itself; the call goes down to its first inner
  // loop instead.
  if (loop->loopChain[kScLoopFirstInner] || (loop->flags & kScUnrolledLoopFlag)) {
    ScMachineInstr* const inner = scLoopLinkTarget(state, loop->loopChain[kScLoopFirstInner]);
    return inner ? scUnrollLoop(state, inner) : kScOk;
  }
  ScLoopInfo info;
  if (!describeLoop(state, loop, &info)) return kScOk;
  const uint32_t m4 = model4(state) ? 1 : 0;
  uint32_t done = 0;
  // Once done is set the loop is out of the list, so partial unrolling must not run on it.
  if (const int32_t r = scUnrollLoopFully(&info, state, &done, m4); r < 0 || done) return r;
  return scUnrollLoopPartially(&info, state, m4);
}

int32_t scUnrollLoopFully(ScLoopInfo* info, ScCompileState* state, uint32_t* done, uint32_t m4) {
  *done = 0;
  if (!(state->options->optionsA & kFullUnroll)) return kScOk;
  ScMachineInstr* const L = info->loop;
  ScMachineInstr* const q = info->end;
  ScMachineInstr* const exit = L->linkTarget;
  // Read as signed, so a count of 0xFFFFFFFF is -1 and the loop is removed like one with count 0.
  const int32_t count = static_cast<int32_t>(info->constant[0]);
  const bool startsWithBreak = L->next && L->next->controlKind == kScKindBreak;
  bool leadsToExit = false;
  if (startsWithBreak || (!m4 && ((info->constantKnown && count <= 0) || info->emptyBody))) {
    unlinkRange(state, L, q);
    // Jumps to the loop instruction now go to its exit, since their old target has left the list.
    const uint32_t moved = redirectBefore(state, L, L, exit, exit, &leadsToExit);
    if (!moved && exit != nextLoop(state, L) && !leadsToExit) lower(exit);
  } else if (!m4 && info->constantKnown && count >= 1 && count <= 3 &&
             static_cast<uint32_t>(count) * info->bodyLength <= kBodyLimit && !info->breaks &&
             !info->conditionalBreaks && !info->otherFlow) {
    // Only the loop instruction and its end go. The body stays as the first round, so a count of 3
    // asks for two copies and a count of 1 for none.
    unlinkRange(state, L, L);
    unlinkRange(state, q, q);
    redirectBefore(state, L, L, L->next, exit, &leadsToExit);
    if (exit != nextLoop(state, L) && !leadsToExit) lower(exit);
    if (const int32_t r = scReplicateLoopBody(state, info, static_cast<uint32_t>(count) - 1, 1, 0); r < 0) return r;
  } else {
    return kScOk;
  }
  unchainLoop(state, L);
  *done = 1;
  return kScOk;
}

int32_t scUnrollLoopPartially(ScLoopInfo* info, ScCompileState* state, uint32_t m4) {
  if (!(state->options->optionsA & kPartialUnroll)) return kScOk;
  const uint32_t length = info->bodyLength;
  if (m4) {
    // Without a known count one copy is added, so the body may have at most 64 instructions.
    if (info->breaks > 1 || info->otherFlow > 1 || info->conditionalBreaks || 2 * length > kBodyLimit) return kScOk;
    return scReplicateLoopBody(state, info, 1, 0, 0);
  }
  if (!info->constantKnown || info->breaks || info->conditionalBreaks || info->otherFlow) return kScOk;
  const uint32_t count = info->constant[0];
  // Finds how many copies fit. Length 20 and count 10 run extra up to 4, cut back to 3; length 50
  // and count 10 stop at 150 > 128 and settle on 1; length 100 ends at 0 and the loop stays as it
  // is.
  uint32_t extra = 1;
  bool chosen = false;
  while (extra < count) {
    if (static_cast<uint64_t>(length) * (extra + 1) > kBodyLimit) {
      --extra;
      chosen = true;
      break;
    }
    if (++extra > kMaxExtraCopies) break;
  }
  if (!chosen && (extra == kMaxExtraCopies + 1 || extra == count)) --extra;
  if (extra == 0) return kScOk;
  const uint32_t factor = extra + 1;
  const uint32_t rest = count % factor;
  const uint32_t rounds = count / factor;
  if (rest) {
    // The slot is looked for before anything is changed, so a full constant file leaves the loop
    // whole. It is marked only after the copying succeeded.
    const int32_t slot = scFindFreeConstantSlot(state);
    if (slot < 0) return kScOk;
    // The left-over rounds must be copied before the body grows: replication takes everything up
    // to the loop end as its template. With count 10 and factor 4 this puts 2 rounds behind the
    // loop.
    const int32_t r = static_cast<uint64_t>(rest) * length <= kBodyLimit ? scReplicateLoopBody(state, info, rest, 1, 1)
                                                                         : scReplicateLoopBody(state, info, 1, 0, 1);
    if (r < 0) return r;
    scMarkConstantSlot(static_cast<uint32_t>(slot), state);
    // The new count is in original rounds, 4 x 2 = 8 in that example and not 2, because each copy
    // carries the body's counter step with it.
    scSetConstantSlotValue(static_cast<uint32_t>(slot), state, factor * rounds);
    ScMachineInstr* const L = info->loop;
    L->sources[1].kind = kScKindConstant;
    L->sources[1].registerCode = static_cast<uint32_t>(slot);
    L->constantPosition = 1;
  }
  return scReplicateLoopBody(state, info, extra, 0, 0);
}

// Adds n copies of the body in one of four places. With neither switch they go inside the loop
// before its end; peel alone puts them after a loop whose instruction and end are already
// unlinked; outside with peel puts them straight after the loop; outside alone builds a second
// loop there around the copies.
int32_t scReplicateLoopBody(ScCompileState* state, ScLoopInfo* info, uint32_t n, uint32_t peel, uint32_t outside) {
  if (n == 0 || info->bodyLength == 0) return kScOk;
  ScMachineInstr* const L = info->loop;
  ScMachineInstr* const q = info->end;
  ScMachineInstr* const bodyFirst = L->next;
  ScMachineInstr* const last = q->prev;
  ScMachineInstr* first = bodyFirst;
  ScMachineInstr* anchor = nullptr;
  bool leadsTo = false;
  if (outside && peel) {
    anchor = q->next;
    redirectBefore(state, L, nullptr, nullptr, anchor, &leadsTo);
    // Settles the use that L's link to its exit stood for. The link is nulled before it is
    // redirected further down, so the exit is not lowered twice.
    if (anchor != nextLoop(state, L) && !leadsTo) lower(anchor);
  } else if (outside) {
    // The remainder loop after the loop: L' ... q' around one copy.
    ScMachineInstr* remainder = q->next;
    if (const int32_t r = scCloneMachineInstr(state, &remainder, L); r < 0) return r;
    // The new loop instruction is now q->next, so the old exit is one further, and the end is
    // cloned in front of it.
    ScMachineInstr* remainderEnd = q->next->next;
    if (const int32_t r = scCloneMachineInstr(state, &remainderEnd, q); r < 0) return r;
    remainder->useCount = remainderEnd->useCount = 0;
    // The exit link changes owner without a new use, so the exit's count stays right and L's link
    // is nulled rather than lowered.
    remainder->linkTarget = L->linkTarget;  // L's exit passes to it
    L->linkTarget = nullptr;
    relink(L, remainder);
    forEachBodyInstr(bodyFirst, last, [&](ScMachineInstr* m) {
      if (m->controlKind == kScKindBreak) m->breakTarget = remainder;
    });
    remainderEnd->linkTarget = nullptr;
    relink(remainderEnd, remainder);
    remainder->flags |= kScUnrolledLoopFlag;
    ScMachineInstr* const oldNext = nextLoop(state, L);
    remainder->loopChain[kScLoopFirstInner] = 0;
    // Puts the remainder between L and its old next sibling. oldNext had to be read before L's
    // link is overwritten below.
    remainder->loopChain[kScLoopNext] = L->loopChain[kScLoopNext];
    remainder->loopChain[kScLoopPrevious] = scLoopLinkOf(L);
    if (oldNext) oldNext->loopChain[kScLoopPrevious] = scLoopLinkOf(remainder);
    L->loopChain[kScLoopNext] = scLoopLinkOf(remainder);
    anchor = remainderEnd;
  } else if (peel) {
    anchor = q->next;
  } else {
    anchor = q;
    // The template range then starts at the loop instruction, so each copy repeats the loop's test
    // in front of its body.
    if (info->copiesLoop) first = L;
  }
  Tables t{};
  // Room for the whole body plus the loop instruction, which may be copied with it.
  int32_t r = allocTable(state, &t.labelled, info->bodyLength + 1);
  if (r == kScOk) r = allocTable(state, &t.kind12, info->kind12Count);
  if (r == kScOk) r = allocTable(state, &t.kind14, info->kind14Count);
  ScMachineInstr* firstCopy = nullptr;
  for (uint32_t rep = 0; r == kScOk && rep < n; ++rep) {
    t.labelled.count = t.kind12.count = t.kind14.count = 0;
    ScMachineInstr* position = anchor;
    // Goes backwards because each copy is inserted before the previous one and linkCopy needs
    // later instructions to be copied already.
    for (const ScMachineInstr* templ = last;; templ = templ->prev) {
      r = scCloneMachineInstr(state, &position, templ);
      if (r != kScOk) break;
      linkCopy(&t, templ, position, *info, anchor, outside);
      if (templ == L) {
        // The loop instruction's copy jumps to the loop end.
        position->controlKind = kKindIfJump;
        position->flags &= ~kScUnrolledLoopFlag;
        std::memset(position->loopChain, 0, sizeof position->loopChain);
        relink(position, q);
      }
      if (templ == first) break;
    }
    // Each repetition is inserted directly before the anchor, so the first one made stands first
    // and its top is where the original body continues.
    if (rep == 0) firstCopy = position;
  }
  if (r == kScOk && !outside) {
    // Done after the copying, since linkCopy recognises jumps to the loop end by the templates'
    // links. Jumps that ended the original round now enter the first copy, while continues still
    // go to the loop end.
    forEachBodyInstr(bodyFirst, last, [&](ScMachineInstr* m) {
      if (m->linkTarget == q && m->controlKind != kScKindContinue) relink(m, firstCopy);
    });
  } else if (r == kScOk && peel) {
    // Leaving the loop now means running the left-over rounds, so the exit and the breaks lead to
    // the first copy.
    L->linkTarget = nullptr;
    relink(L, firstCopy);
    forEachBodyInstr(bodyFirst, last, [&](ScMachineInstr* m) {
      if (m->controlKind == kScKindBreak) m->breakTarget = firstCopy;
    });
  }
  freeTable(state, &t.labelled);
  freeTable(state, &t.kind12);
  freeTable(state, &t.kind14);
  return r;
}

}  // namespace zticd
