// Static branch resolution of model-4 programs.
#include "compiler/input/sc_static_branches.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_opcode_table.h"

namespace zticd {

namespace {

constexpr uint32_t kIdBreak = 130, kIdBreakC = 131, kIdCall = 132, kIdCallC = 133, kIdContinue = 135,
                   kIdContinueC = 136, kIdElse = 146, kIdEndIf = 149, kIdEndLoop = 150, kIdEndSwitch = 151,
                   kIdIf = 159, kIdLoop = 176, kIdSwitch = 204;
constexpr uint32_t kUndecided = 2;

void unlink(ScCompileState* s, ScInstr* i) {
  if (s->firstInstr == i) s->firstInstr = i->next;
  if (s->lastInstr == i) s->lastInstr = i->prev;
  scUnlinkInstr(i);
}

// By the opcode table: also the carry, swap and returning atomic forms.
bool twoResults(uint32_t id) {
  const ScOpcodeDesc* info = scLookupOpcodeDesc(id);
  return info && info->resultCount == 2;
}

uint32_t selectedSet(const ScOperand& o) {
  uint32_t set = 0;
  for (uint32_t c = 0; c < 4; ++c) set |= 1u << (o.selector[c] & 3);
  return set;
}

bool sameCondition(const ScOperand& a, const ScOperand& b) {
  return a.registerNumber == b.registerNumber && a.registerType == b.registerType && a.firstIndex == b.firstIndex &&
         selectedSet(a) == selectedSet(b);
}

// Does a result of the instruction write the record's operand?
bool hits(const ScInstr* i, const ScConditionRecord& r) {
  for (uint32_t k = 0; k < (twoResults(i->opcodeId) ? 2u : 1u); ++k) {
    if (k == 0 && !(i->operandFlags & 1)) continue;
    const ScResultOperand& res = i->result[k];
    if (res.registerType != r.operand.registerType) continue;
    if (res.relative) return true;
    if (res.registerNumber == r.operand.registerNumber && res.firstIndex == r.operand.firstIndex &&
        (res.writeMask & selectedSet(r.operand)))
      return true;
  }
  return false;
}

// A subroutine may write anything.
bool forgetsEverything(const ScInstr* i) { return i->opcodeId == kIdCall || i->opcodeId == kIdCallC; }

void invalidate(ScConditionRecord* records, uint32_t open, const ScInstr* i) {
  for (uint32_t n = 0; n < open; ++n)
    if (forgetsEverything(i) || hits(i, records[n])) records[n].valid = 0;
}

void decide(ScConditionRecord* records, uint32_t n) {
  ScConditionRecord& r = records[n];
  if (n > 0 && records[n - 1].state == 0) {
    r.state = 0;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const ScConditionRecord& e = records[i];
    if (!e.valid || !sameCondition(e.operand, r.operand)) continue;
    const bool alike = e.compareValue == r.compareValue;
    if (e.polarity == 1)
      r.state = alike ? (r.polarity == 1) : (r.polarity == 0);
    else
      r.state = alike ? (r.polarity == 0) : kUndecided;
  }
}

struct Region {
  uint32_t closer;
  ScInstr* opener;
  ScInstr* elseInstr;
};

}  // namespace

void scResolveStaticBranches(ScCompileState* s) {
  // The work arrays live on the stack: nothing to allocate, nothing to fail.
  ScConditionRecord records[kScMaxConditionRegions];
  Region regions[kScMaxConditionRegions];
  uint32_t open = 0;
  bool overflow = false;
  for (ScInstr* i = s->firstInstr; i && !overflow;) {
    ScInstr* next = i->next;
    const uint32_t id = i->opcodeId;
    const bool dead = open > 0 && records[open - 1].state == 0;
    const bool closes = open > 0 && id == regions[open - 1].closer;
    if (id == kIdIf || id == kIdSwitch) {
      if (open == kScMaxConditionRegions) {
        overflow = true;
        break;
      }
      ScConditionRecord& r = records[open];
      r = ScConditionRecord{};
      r.operand = i->operands[0];
      r.state = kUndecided;
      // A relative operand names no fixed register; a SWITCH's selector is
      // not followed through its CASEs.
      r.valid = id == kIdIf && !(r.operand.flags & kScOperandRelative);
      r.polarity = id == kIdIf ? ((i->opcodeControls >> 7 & 7) == 0) : 0;
      regions[open] = {id == kIdIf ? kIdEndIf : kIdEndSwitch, i, nullptr};
      if (dead) {
        r.state = 0;
      } else if (id == kIdIf) {
        decide(records, open);
      }
      // Inside a region that never runs, or where it always runs, the
      // opening instruction goes at once.
      if (dead || r.state == 1) {
        unlink(s, i);
        regions[open].opener = nullptr;
      }
      ++open;
      i = next;
      continue;
    }
    if (id == kIdElse && open > 0) {
      ScConditionRecord& r = records[open - 1];
      r.polarity ^= 1;
      const bool outerDead = open > 1 && records[open - 2].state == 0;
      if (r.state != kUndecided && !outerDead) r.state ^= 1;
      regions[open - 1].elseInstr = i;
      if (outerDead) {
        unlink(s, i);
        regions[open - 1].elseInstr = nullptr;
      }
      i = next;
      continue;
    }
    if (closes) {
      Region& g = regions[open - 1];
      if (records[open - 1].state != kUndecided) {
        if (id == kIdEndSwitch && i->prev && i->prev->opcodeId == kIdBreak) unlink(s, i->prev);
        if (g.opener) unlink(s, g.opener);
        if (g.elseInstr) unlink(s, g.elseInstr);
        unlink(s, i);
      }
      --open;
      i = next;
      continue;
    }
    if (dead) {
      unlink(s, i);
      i = next;
      continue;
    }
    if (open > 0) {
      invalidate(records, open, i);
      // A loop runs its body again: a write anywhere in it reaches the
      // conditions tested before that write on the next iteration.
      if (id == kIdLoop) {
        uint32_t depth = 0;
        for (const ScInstr* j = i; j; j = j->next) {
          if (j->opcodeId == kIdLoop) ++depth;
          if (j->opcodeId == kIdEndLoop && --depth == 0) break;
          invalidate(records, open, j);
        }
      }
    }
    i = next;
  }
  scRemoveRunOnceLoops(s);
}

int32_t scRemoveRunOnceLoops(ScCompileState* s) {
  constexpr uint32_t kLevels = kScMaxConditionRegions;
  struct Level {
    ScInstr* loop;  // null for a SWITCH level
    uint32_t breaks;
  };
  Level levels[kLevels];
  uint32_t depth = 0;
  bool continued = false;
  for (ScInstr* i = s->firstInstr; i && !continued;) {
    ScInstr* next = i->next;
    switch (i->opcodeId) {
      case kIdLoop:
      case kIdSwitch:
        if (depth == kLevels) {
          continued = true;  // past the levels: no further removal
          break;
        }
        levels[depth++] = {i->opcodeId == kIdLoop ? i : nullptr, 0};
        break;
      case kIdBreak:
      case kIdBreakC:
        if (depth > 0) ++levels[depth - 1].breaks;
        break;
      case kIdContinue:
      case kIdContinueC:
        continued = true;
        break;
      case kIdEndSwitch:
        if (depth > 0) --depth;
        break;
      case kIdEndLoop:
        if (depth > 0) {
          const Level l = levels[--depth];
          ScInstr* last = i->prev;
          if (l.loop && l.breaks == 1 && last && last->opcodeId == kIdBreak) {
            unlink(s, l.loop);
            unlink(s, last);
            unlink(s, i);
          }
        }
        break;
      default:
        break;
    }
    i = next;
  }
  return kScOk;
}

}  // namespace zticd
