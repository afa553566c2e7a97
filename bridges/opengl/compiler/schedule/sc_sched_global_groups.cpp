// Register groups of the scheduler across blocks: in the per-component form
// the components of one register (the grouped values of one group number)
// live together, so a register counts as live while any of its components
// is. These are the live-group bits the issue loop keeps while it issues
// and undoes, and the count of groups that an instruction starts and ends.
#include <cstring>

#include "compiler/registers/sc_liveness.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched_global.h"
#include "compiler/registers/sc_value_tables.h"


namespace zticd {

namespace {

uint32_t componentCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }

uint8_t liveBits(const ScAcrossState* s, uint32_t group) {
  return s->liveGroups && group < s->groupCount ? s->liveGroups[group] : 0;
}

void setBit(ScAcrossState* s, uint32_t group, uint32_t component) {
  if (!s->liveGroups || group >= s->groupCount) return;
  if (s->liveGroups[group] == 0) ++s->liveGroupCount;
  s->liveGroups[group] |= static_cast<uint8_t>(1u << component);
}

void clearBit(ScAcrossState* s, uint32_t group, uint32_t component) {
  if (!s->liveGroups || group >= s->groupCount || s->liveGroups[group] == 0) return;
  s->liveGroups[group] &= static_cast<uint8_t>(~(1u << component));
  if (s->liveGroups[group] == 0) --s->liveGroupCount;
}

// The group and component of value `value` when its range counts by group.
bool valueGroup(const ScCompileState* cs, int32_t value, uint32_t* group, uint32_t* component) {
  if (value < 0) return false;
  const ScRegFileState& t = *scCurrentTables(const_cast<ScCompileState*>(cs));
  if (static_cast<uint32_t>(value) >= t.entryCount) return false;
  return scRangeGroup(cs, t.entries[value].range, group, component) != 0;
}

// One read of a value by the node: `live` the read position's bits of the
// group, taken from the live-group bits the first time.
void countRead(ScAcrossState* s, uint32_t group, uint32_t component, uint32_t undo, uint32_t count,
               int32_t* positionGroup, uint8_t* live, int32_t* delta) {
  if (*positionGroup < 0) {
    *positionGroup = static_cast<int32_t>(group);
    *live = liveBits(s, group);
  }
  if (undo) {
    setBit(s, group, component);
    return;
  }
  if (!count) clearBit(s, group, component);
  const uint8_t before = *live;
  *live = static_cast<uint8_t>(*live & ~(1u << component));
  if (before && *live == 0) --*delta;
}

}  // namespace

uint32_t scRangeGroup(const ScCompileState* cs, int32_t range, uint32_t* group, uint32_t* component) {
  if (range < 0 || ((cs)->modeFlags & kScModeVector)) return 0;
  const ScRegFileState& t = *scCurrentTables(const_cast<ScCompileState*>(cs));
  if (static_cast<uint32_t>(range) >= t.rangeCount) return 0;
  const int32_t first = t.ranges[range].first;
  if (first < 0 || static_cast<uint32_t>(first) >= t.entryCount) return 0;
  const ScValueEntry& e = t.entries[first];
  if (!(e.flags & kScValueGrouped) || (e.flags & kScValueArray)) return 0;
  *group = scValueGroup(e.flags);
  *component = e.flags >> 4 & 3;
  return 1;
}

int32_t scRangeCount(int32_t node, ScAcrossState* s, uint32_t undo, uint32_t count, uint32_t marks,
                     int32_t* resultGroup, int32_t* readGroups) {
  *resultGroup = -1;
  readGroups[0] = readGroups[1] = readGroups[2] = -1;
  ScCompileState* cs = s->base.compileState;
  const ScMachineInstr* x = s->base.nodes[node].instr;
  if (scIsBorrowed(x) || ((cs)->modeFlags & kScModeVector)) return 0;
  ScRegFileState& t = *scCurrentTables(cs);
  const ScRegisterRefs refs = scGetInstrRegisterRefs(x, cs);
  const bool orderedWrite = (x->opcodeWord & kScOpOrderedWrite) != 0;
  auto rangeOf = [&](int32_t value) { return value < 0 ? -1 : t.entries[value].range; };
  auto starts = [&](int32_t range) {
    return range >= 0 && static_cast<uint32_t>(range) < s->rangeMarkCapacity && s->rangeStarter &&
           s->rangeStarter[range] == node;
  };
  auto ends = [&](int32_t range) {
    return range >= 0 && static_cast<uint32_t>(range) < s->rangeMarkCapacity && s->rangeLast &&
           s->rangeLast[range] == node;
  };
  int32_t delta = 0;
  uint8_t resultLive = 0;
  uint8_t readLive[4] = {0, 0, 0, 0};
  int32_t ownGroup = -1;
  for (uint32_t c = 0; c <= refs.extraComponents; ++c) {
    // The result.
    if (refs.hasResult && x->result.kind == 0 && x->opcodeWord != kScWordScratchStore) {
      const int32_t value = scFindValue(cs, componentCode(refs.result, c), x);
      const bool considered = marks ? starts(rangeOf(value)) : !orderedWrite;
      uint32_t group = 0, component = 0;
      if (considered && valueGroup(cs, value, &group, &component)) {
        if (*resultGroup < 0) {
          *resultGroup = static_cast<int32_t>(group);
          resultLive = liveBits(s, group);
        }
        if (undo) {
          clearBit(s, group, component);
          resultLive = static_cast<uint8_t>(resultLive & ~(1u << component));
          if (resultLive == 0 && s->across && s->across[node].startedGroup == static_cast<int32_t>(group)) {
            // The group dies again: the owner it had before comes back.
            if (s->groupOwners && group < s->groupCount) s->groupOwners[group] = s->across[node].previousOwner;
            s->across[node].startedGroup = -1;
          }
        } else {
          if (resultLive == 0) {
            ++delta;
            if (!count && s->groupOwners && group < s->groupCount) {
              if (s->across) {
                s->across[node].startedGroup = static_cast<int32_t>(group);
                s->across[node].previousOwner = s->groupOwners[group];
              }
              s->groupOwners[group] = node;
            }
          }
          resultLive = static_cast<uint8_t>(resultLive | 1u << component);
          if (!count) setBit(s, group, component);
        }
      }
    }
    // The reads of the sources.
    for (uint32_t j = 0; j < 3; ++j) {
      if (!(refs.sourceMask >> j & 1)) continue;
      int32_t value = -1, link = -1;
      const uint32_t code = componentCode(refs.sources[j], c);
      if (!scFindOperandValue(cs, static_cast<int32_t>(j), c, x, code, &value, &link)) continue;
      do {
        uint32_t group = 0, component = 0;
        if ((!marks || ends(rangeOf(value))) && valueGroup(cs, value, &group, &component))
          countRead(s, group, component, undo, count, &readGroups[j], &readLive[j], &delta);
      } while (scNextOperandValue(cs, code, x, &value, &link));
    }
  }
  // The read of its own result by ordered-write work.
  if (orderedWrite && refs.hasResult) {
    int32_t value = -1, link = -1;
    if (scFindOperandValue(cs, -1, 0, x, refs.result, &value, &link)) do {
        uint32_t group = 0, component = 0;
        if ((!marks || ends(rangeOf(value))) && valueGroup(cs, value, &group, &component))
          countRead(s, group, component, undo, count, &ownGroup, &readLive[3], &delta);
      } while (scNextOperandValue(cs, refs.result, x, &value, &link));
  }
  return delta;
}

int32_t scMarkLiveGroups(ScAcrossState* s) {
  ScCompileState* cs = s->base.compileState;
  scFreeLiveGroups(s);
  if (s->groupCount == 0) return kScOk;
  void* bits = nullptr;
  void* owners = nullptr;
  if (scAllocMemory(s->groupCount, &bits, cs->options) != kScOk) return kScOutOfMemory;
  if (scAllocMemory(s->groupCount * sizeof(int32_t), &owners, cs->options) != kScOk) {
    scFreeMemory(&bits, cs->options);
    return kScOutOfMemory;
  }
  s->liveGroups = static_cast<uint8_t*>(bits);
  s->groupOwners = static_cast<int32_t*>(owners);
  std::memset(s->liveGroups, 0, s->groupCount);
  for (uint32_t g = 0; g < s->groupCount; ++g) s->groupOwners[g] = -1;
  if (cs->modeFlags & kScModeVector) {
    // One live bit per range of its own, and the second bit array.
    void* second = nullptr;
    if (scAllocMemory(s->groupCount, &second, cs->options) != kScOk) {
      scFreeLiveGroups(s);
      return kScOutOfMemory;
    }
    s->wholeGroups = static_cast<uint8_t*>(second);
    std::memset(s->wholeGroups, 0, s->groupCount);
    for (uint32_t r = 0; s->rangeMarks && s->rangeGroups && r < s->rangeMarkCapacity; ++r)
      if ((s->rangeMarks[r] & 0x1) && s->rangeGroups[r] >= 0) setBit(s, static_cast<uint32_t>(s->rangeGroups[r]), 0);
    return kScOk;
  }
  // The ranges live on entry carry the entry mark (bit 0) of the range marks.
  for (uint32_t r = 0; s->rangeMarks && r < s->rangeMarkCapacity; ++r) {
    uint32_t group = 0, component = 0;
    if ((s->rangeMarks[r] & 0x1) && scRangeGroup(cs, static_cast<int32_t>(r), &group, &component))
      setBit(s, group, component);
  }
  return kScOk;
}

void scFreeLiveGroups(ScAcrossState* s) {
  ScCompileState* cs = s->base.compileState;
  void* bits = s->liveGroups;
  void* owners = s->groupOwners;
  void* second = s->wholeGroups;
  scFreeMemory(&bits, cs->options);
  scFreeMemory(&owners, cs->options);
  scFreeMemory(&second, cs->options);
  s->liveGroups = nullptr;
  s->groupOwners = nullptr;
  s->wholeGroups = nullptr;
  s->liveGroupCount = 0;
}

}  // namespace zticd
