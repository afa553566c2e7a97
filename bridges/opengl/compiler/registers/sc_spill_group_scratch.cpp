// The scratch codes of an instruction group that reads or writes spilled
// values: every register code the group's instructions name gets a lane of
// the scratch register, or a code the group writes itself, or a borrowed
// code whose content is saved around the group.
#include <cstring>

#include "compiler/registers/sc_scratch_loads.h"
#include "compiler/registers/sc_spill_repair.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kBound = 16;
// The same flag bit that scRemoveRepeatedScratchLoads hands on to the next instruction when it
// drops a flagged load.
constexpr uint32_t kMarkFlag = 0x10;
constexpr uint32_t kGroupSlots = 4;  // positions with a result code and a reuse mark
constexpr uint32_t kSeenCodes = 12;

// Lives for one scAssignGroupScratch call. The scan fills it from the bound operands, and the
// later passes use up its lanes and reusable results as they hand out codes.
struct Scan {
  int32_t results[kGroupSlots];   // R
  // The position itself while its result code may still be handed out, -1 once it is taken or
  // ruled out.
  int32_t reuse[kGroupSlots];     // W
  int32_t seen[kSeenCodes];       // S, the last twelve bound codes
  uint32_t seenNext;
  // Bound reads per lane (code & 3), plus one for each entry that take() puts there.
  uint32_t laneCount[4];          // C
  uint8_t laneUsed[4];            // U
  // Also the next save slot: each borrow takes one, so two saved codes of a group never share a
  // slot.
  uint32_t borrowed;              // j
};

bool amongSeen(const Scan& k, int32_t code) {
  for (int32_t c : k.seen)
    if (c == code) return true;
  return false;
}

void addSeen(Scan& k, int32_t code) {
  k.seen[k.seenNext] = code;
  k.seenNext = (k.seenNext + 1) % kSeenCodes;
}

// Fills an empty place first, so that a borrowed code pushes out a code of the scan only when all
// twelve places are taken.
void recordSeen(Scan& k, int32_t code) {
  for (int32_t& c : k.seen)
    if (c == -1) {
      c = code;
      return;
    }
  addSeen(k, code);
}

// A lone instruction carries count 0 and is a group of one.
uint32_t groupLength(const ScMachineInstr* head) { return head->groupLeadCount ? head->groupLeadCount : 1; }

ScMachineInstr* lastOf(ScMachineInstr* head) {
  ScMachineInstr* last = head;
  uint32_t i = 1;
  // The count ends the walk at the group's own last instruction, so restoring loads placed behind
  // the group by earlier borrows are not mistaken for members.
  for (ScMachineInstr* m = head->next; m && i < groupLength(head) && m->groupLeadCount == 0; m = m->next, ++i) last = m;
  return last;
}

void take(Scan& k, ScGroupScratchEntry& e, uint32_t base, uint32_t lane) {
  e.scratch = static_cast<int32_t>(base + lane);
  ++k.laneCount[lane];
  k.laneUsed[lane] = 1;
}

// A result code of the group at or before the entry's position that may be
// reused, -1 none.
int32_t reuseResult(Scan& k, const ScGroupScratchEntry& e) {
  // Positions past the fourth share the last place: an entry at position 5 starts the search at 3
  // and goes down to 0.
  for (int32_t n = static_cast<int32_t>(e.position < kGroupSlots ? e.position : kGroupSlots - 1); n >= 0; --n)
    if (k.results[n] != -1 && k.reuse[n] != -1) {
      // One result code serves one entry; without this, two spilled values could land in the same
      // register.
      k.reuse[n] = -1;
      return k.results[n];
    }
  return -1;
}

// The last resort, since it costs a store and a load: takes a code the scan did not record, saves
// its content ahead of the group and restores it behind.
int32_t borrow(ScCompileState* s, Scan& k, ScMachineInstr* head, ScGroupScratchEntry& e, bool laneRule) {
  const uint32_t x = laneRule ? scPickEvictionSlotA(k.seen, e.forbidden) : scPickEvictionSlotB(k.seen);
  // Recorded at once, so that the next borrow of this group picks another code.
  recordSeen(k, static_cast<int32_t>(x));
  const uint32_t slot = k.borrowed++;
  ScMachineInstr* store = scInsertScratchStore(s, slot, x, head);
  if (!store) return kScOutOfMemory;
  store->flags |= kMarkFlag;
  ScMachineInstr* load = scInsertScratchLoad(lastOf(head), s, slot, x);
  if (!load) return kScOutOfMemory;
  if (load->next) load->next->flags |= kMarkFlag;
  e.scratch = static_cast<int32_t>(x);
  return kScOk;
}

int32_t highestFree(Scan& k, ScGroupScratchEntry& e, uint32_t base) {
  for (int32_t lane = 3; lane >= 0; --lane)
    if (!k.laneUsed[lane]) {
      e.scratch = static_cast<int32_t>(base) + lane;
      k.laneUsed[lane] = 1;
      return 1;
    }
  return 0;
}

}  // namespace

// Finds or appends. A new entry has kind 0, position 0 and no scratch code yet; -1 means the map
// is full. Partners refer to entries by this index, so entries must not be moved.
int32_t scFindSlotEntry(ScGroupScratchMap* map, uint32_t code) {
  for (uint32_t i = 0; i < map->count; ++i)
    if (map->entries[i].code == code) return static_cast<int32_t>(i);
  if (map->count == kScMaxGroupScratchEntries) return -1;
  ScGroupScratchEntry& e = map->entries[map->count];
  e = ScGroupScratchEntry{};
  e.code = code;
  e.scratch = -1;
  for (int32_t& p : e.partners) p = -1;
  return static_cast<int32_t>(map->count++);
}

// Merges one more read into the code's entry. Kinds as used here: 1 only written, 2 read beside a
// bound operand, 3 read with another unbound code or under several constraints, 4 read alone.
void scNoteSlotUse(ScGroupScratchMap* map, uint32_t code, uint32_t kind, uint32_t position, int32_t partner) {
  bool fresh = true;
  // Has to be settled before scFindSlotEntry, which would create the entry and make every code
  // look known.
  for (uint32_t i = 0; i < map->count && fresh; ++i) fresh = map->entries[i].code != code;
  const int32_t index = scFindSlotEntry(map, code);
  if (index < 0) return;
  ScGroupScratchEntry& e = map->entries[index];
  e.position = position;
  auto addPartner = [&] {
    if (partner >= 0 && e.partnerCount < 4) e.partners[e.partnerCount++] = partner;
  };
  if (fresh) {
    e.kind = kind;
    if (kind == 3) addPartner();
    if (kind == 2 && partner >= 0) e.forbidden[partner & 3] = 1;
    return;
  }
  if (kind == 3) {
    addPartner();
    e.kind = 3;
  } else if (kind == 2) {
    // A further constrained read raises the entry to kind 3, which is served first, while all
    // lanes it barred stay barred. A bound partner in code 14 bars lane 2.
    if (partner >= 0) e.forbidden[partner & 3] = 1;
    e.kind = 3;
  } else if (kind == 4 && e.kind == 1) {
    e.kind = 4;
  }
}

// The lowest code that is neither seen nor in a barred lane: with 0, 1 and 5 seen and lane 2
// barred, the answer is 3. At least one lane must be open, as the loop has no other exit. Twelve
// seen codes in a single open lane push the answer to 51 at most, below both scratch bases.
uint32_t scPickEvictionSlotA(const int32_t seen[12], const uint8_t forbidden[4]) {
  for (uint32_t x = 0;; ++x) {
    if (forbidden[x & 3]) continue;
    bool taken = false;
    for (uint32_t i = 0; i < kSeenCodes && !taken; ++i) taken = seen[i] == static_cast<int32_t>(x);
    if (!taken) return x;
  }
}

uint32_t scPickEvictionSlotB(const int32_t seen[12]) {
  const uint8_t none[4] = {};
  return scPickEvictionSlotA(seen, none);
}

// Adds to the map without clearing it, then serves the entries from the most constrained kind to
// the least. Running out of memory returns at once: pairs already inserted stay, and later entries
// keep scratch -1.
int32_t scAssignGroupScratch(ScCompileState* s, ScMachineInstr* head, ScGroupScratchMap* map) {
  const uint32_t base = scScratchBaseOf(s);
  Scan k{};
  for (int32_t& v : k.results) v = -1;
  for (int32_t& v : k.reuse) v = -1;
  for (int32_t& v : k.seen) v = -1;
  // 1. The scan.
  uint32_t i = 0;
  for (ScMachineInstr* m = head; m && i < groupLength(head) && (i == 0 || m->groupLeadCount == 0); m = m->next, ++i) {
    const uint32_t slot = i < kGroupSlots ? i : kGroupSlots - 1;
    if (m->result.kind == kBound) {
      const auto code = static_cast<int32_t>(m->result.registerCode);
      k.results[slot] = code;
      k.reuse[slot] = amongSeen(k, code) ? -1 : static_cast<int32_t>(slot);
      addSeen(k, code);
    }
    for (uint32_t p = 0; p < 2; ++p) {
      if (!scHasSource(m, p) || m->sources[p].kind != kBound) continue;
      const auto code = static_cast<int32_t>(m->sources[p].registerCode);
      addSeen(k, code);
      for (int32_t r : k.results)
        if (r == code) k.reuse[slot] = -1;
      ++k.laneCount[code & 3];
    }
    if (m->result.kind == 0) {
      bool fresh = true;
      for (uint32_t e = 0; e < map->count && fresh; ++e) fresh = map->entries[e].code != m->result.registerCode;
      const int32_t e = scFindSlotEntry(map, m->result.registerCode);
      // Stays 1 only if no noted read follows; a read by this same instruction is noted below and
      // changes the kind.
      if (e >= 0 && fresh) map->entries[e].kind = 1;
      if (e >= 0 && !fresh && map->entries[e].kind == 0) map->entries[e].position = i;
    }
    const bool has0 = scHasSource(m, 0), has1 = scHasSource(m, 1);
    // 0xFF stands for an absent source and matches neither kind 0 nor kBound.
    const uint32_t kind0 = has0 ? m->sources[0].kind : 0xFF, kind1 = has1 ? m->sources[1].kind : 0xFF;
    const uint32_t code0 = m->sources[0].registerCode, code1 = m->sources[1].registerCode;
    if (kind0 == 0 && kind1 == 0) {
      if (code0 == code1) {
        scNoteSlotUse(map, code0, 4, i, -1);
      } else {
        // Both entries must exist before either use is noted, since each stores the other's index.
        const int32_t e0 = scFindSlotEntry(map, code0), e1 = scFindSlotEntry(map, code1);
        scNoteSlotUse(map, code0, 3, i, e1);
        scNoteSlotUse(map, code1, 3, i, e0);
      }
    } else if (kind0 == 0 || kind1 == 0) {
      const uint32_t code = kind0 == 0 ? code0 : code1;
      const uint32_t other = kind0 == 0 ? kind1 : kind0;
      const uint32_t otherCode = kind0 == 0 ? code1 : code0;
      if (other == kBound)
        scNoteSlotUse(map, code, 2, i, static_cast<int32_t>(otherCode & 3u));
      else
        scNoteSlotUse(map, code, 4, i, -1);
    }
  }
  // 2. Codes read together with another unbound code.
  for (uint32_t e = 0; e < map->count; ++e) {
    ScGroupScratchEntry& x = map->entries[e];
    if (x.kind != 3) continue;
    uint32_t lane = 0;
    for (uint32_t c = 1; c < 4; ++c)
      if (k.laneCount[lane] > k.laneCount[c] && !x.forbidden[c] && !k.laneUsed[c]) lane = c;
    take(k, x, base, lane);
    // Partners drop to kind 2 and wait for pass 3 with this lane barred. If A is read with B and B
    // with C, A and C are placed here and B then avoids the lanes of both.
    for (uint32_t p = 0; p < x.partnerCount; ++p) {
      ScGroupScratchEntry& partner = map->entries[x.partners[p]];
      partner.kind = 2;
      partner.forbidden[lane] = 1;
    }
  }
  // 3. Codes read beside a bound operand.
  for (uint32_t e = 0; e < map->count; ++e) {
    ScGroupScratchEntry& x = map->entries[e];
    if (x.kind != 2) continue;
    int32_t lane = -1;
    // Among the open lanes the most counted wins, and a tie goes to the higher lane: counts 1, 0,
    // 2, 2 with all lanes open give lane 3.
    for (uint32_t c = 0; c < 4; ++c)
      if (!k.laneUsed[c] && !x.forbidden[c] && (lane < 0 ? 0 : k.laneCount[lane]) <= k.laneCount[c])
        lane = static_cast<int32_t>(c);
    if (lane >= 0) {
      take(k, x, base, static_cast<uint32_t>(lane));
      continue;
    }
    const int32_t reused = reuseResult(k, x);
    if (reused != -1) {
      x.scratch = reused;
      continue;
    }
    if (borrow(s, k, head, x, true) != kScOk) return kScOutOfMemory;
  }
  // 4. Codes read alone.
  for (uint32_t e = 0; e < map->count; ++e) {
    ScGroupScratchEntry& x = map->entries[e];
    // No other operand restricts these, so any lane left will do, and a borrow needs no lane rule.
    if (x.kind != 4 || highestFree(k, x, base)) continue;
    const int32_t reused = reuseResult(k, x);
    if (reused != -1) {
      x.scratch = reused;
      continue;
    }
    if (borrow(s, k, head, x, false) != kScOk) return kScOutOfMemory;
  }
  // 5. Codes the group writes.
  for (uint32_t e = 0; e < map->count; ++e) {
    ScGroupScratchEntry& x = map->entries[e];
    if (x.kind != 1 || highestFree(k, x, base)) continue;
    int32_t shared = -1;
    // Runs last because it reads the scratch codes given out above. An only-written code may share
    // with an entry whose noted position is not later than its own; an entry still at -1 is passed
    // over.
    for (uint32_t o = 0; o < map->count && shared == -1; ++o)
      if (map->entries[o].kind != 1 && map->entries[o].position <= x.position) shared = map->entries[o].scratch;
    if (shared != -1) {
      x.scratch = shared;
      continue;
    }
    if (borrow(s, k, head, x, false) != kScOk) return kScOutOfMemory;
  }
  return kScOk;
}

}  // namespace zticd
