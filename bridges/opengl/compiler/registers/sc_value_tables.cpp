// The value tables' files, lookups and list operations.
#include "compiler/registers/sc_value_tables.h"

#include "compiler/driver/sc_compile.h"

namespace zticd {

namespace {

constexpr uint32_t kOpHasSource0 = 0x20000;
constexpr uint32_t kOpHasSource1 = 0x40000;
constexpr uint32_t kOperationMask = 0x3FFF;
constexpr uint32_t kFirstOpWithoutSource2 = 769;

ScRegFileState& tables(ScCompileState* s) { return *s->workspace->currentTables; }

// The spare slots of the three pools: used = count + 1.
void keepSpare(ScPool* pool, uint32_t count) { pool->used = count + 1; }

// No entry, link or range; each pool keeps its spare slot and the arrays
// point at the pools' storage.
void emptyTables(ScRegFileState& t) {
  t.entryCount = t.linkCount = t.rangeCount = 0;
  t.groupedRangeCount = t.liveInRangeCount = 0;
  keepSpare(t.entryPool, 0);
  keepSpare(t.linkPool, 0);
  keepSpare(t.rangePool, 0);
  t.entries = reinterpret_cast<ScValueEntry*>(t.entryPool->items);
  t.links = reinterpret_cast<ScValueLink*>(t.linkPool->items);
  t.ranges = reinterpret_cast<ScValueRange*>(t.rangePool->items);
}

// Publishes the spare slot of a pool: takes the next one and returns the
// re-read array, or null when the pool cannot grow.
uint8_t* publish(ScCompileState* s, ScPool* pool) {
  if (!scPoolAlloc(pool, s, nullptr)) return nullptr;
  return pool->items;
}

bool sameFunctionAndBlock(const ScMachineInstr* a, const ScMachineInstr* b) {
  return a->functionIndex == b->functionIndex && a->blockIndex == b->blockIndex;
}

bool cacheAnswers(const ScMachineInstr* instr, int32_t position, uint32_t component) {
  return position >= 0 && position <= 2 && component < 4 && instr->scalarComponent == 0 &&
         instr->sources[position].valueIndex[component] != -1;
}

// The first link of the entry read by `instr` (at `position` unless -1).
int32_t linkFrom(const ScRegFileState& t, int32_t entry, const ScMachineInstr* instr, int32_t position, bool anyPos) {
  for (int32_t l = t.entries[entry].firstLink; l != -1; l = t.links[l].nextOfEntry)
    if (t.links[l].reader == instr && (anyPos || t.links[l].position == position)) return l;
  return -1;
}

uint32_t findOperand(ScCompileState* s, int32_t position, uint32_t component, const ScMachineInstr* instr,
                     uint32_t code, int32_t* value, int32_t* link, bool anyPos) {
  *value = *link = -1;
  if (!anyPos && position < 0) return 0;
  if (cacheAnswers(instr, position, component)) {
    *value = instr->sources[position].valueIndex[component];
    *link = instr->sources[position].indices[component];
    return 1;
  }
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
    if (t.entries[e].code != code) continue;
    const int32_t l = linkFrom(t, e, instr, position, anyPos);
    if (l != -1) {
      *value = e;
      *link = l;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// ---- files ----

void scInitRegisterFiles(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  for (uint32_t f = 0; f < kScRegisterFiles; ++f) {
    ScRegFileState& t = ws->regFiles[f];
    t.entryPool = &ws->valuePools[f][0];
    t.linkPool = &ws->valuePools[f][1];
    t.rangePool = &ws->valuePools[f][2];
    for (int32_t& h : t.heads) h = -1;
    ws->currentTables = &t;
    scResetValueTables(s);
  }
  ws->currentTables = &ws->regFiles[0];
  ws->currentFile = 0;
}

ScRegFileState* scCurrentTables(ScCompileState* s) { return s->workspace->currentTables; }

void scPointRegisterFile(ScCompileState* s, uint32_t file, uint32_t fileNumber) {
  ScWorkspace* ws = s->workspace;
  ws->currentTables = &ws->regFiles[file & 3];
  ws->currentFile = fileNumber;
}

uint32_t scCurrentRangeCount(ScCompileState* state) {
  const ScRegFileState* t = scCurrentTables(state);
  return t ? t->rangeCount : 0;
}

void scSelectRegisterFile(ScCompileState* s, uint32_t file) {
  scPointRegisterFile(s, file, file);
  if (!s->functions) return;
  const uint32_t group = file == 0 ? 0 : 1;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (fn.flowGroup == group) continue;
    const ScFlowTable held = fn.flow;
    fn.flow = fn.otherFlow;
    fn.otherFlow = held;
    fn.flowGroup = group;
  }
}

int32_t scResetValueTables(ScCompileState* s) {
  emptyTables(tables(s));
  return kScOk;
}

void scReleaseValueLists(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  for (ScPool* pool : {t.entryPool, t.linkPool, t.rangePool})
    if (pool) scPoolReset(pool, s);
  // The tables stay usable and empty until the next reset and build: a
  // lookup in between finds nothing.
  if (t.entryPool && t.linkPool && t.rangePool) emptyTables(t);
  for (int32_t& head : t.heads) head = -1;
  for (uint32_t f = 0; s->functions && f < s->functionCount; ++f)
    for (ScMachineInstr* m = s->functions[f].firstMachine; m; m = m->next)
      for (ScMachineOperand& src : m->sources)
        for (uint32_t k = 0; k < 4; ++k) src.valueIndex[k] = src.indices[k] = -1;
  if ((s->workspace->currentFile & 3) == 0) s->workspace->groupCounter = 0;
}

// ---- lookups ----

int32_t scFindValue(ScCompileState* s, uint32_t code, const ScMachineInstr* def) {
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext)
    if (t.entries[e].code == code && t.entries[e].def == def) return e;
  return -1;
}

int32_t scFindValueInBlock(ScCompileState* s, const ScMachineInstr* instr, uint32_t code) {
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
    const ScValueEntry& v = t.entries[e];
    if (v.code == code && scIsRealInstr(v.def) && sameFunctionAndBlock(v.def, instr)) return e;
  }
  return -1;
}

int32_t scLookupValue(ScCompileState* s, const ScMachineInstr* instr, uint32_t code, uint32_t flag) {
  if (flag == 0) return scFindValue(s, code, instr);
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext)
    if (t.entries[e].code == code && linkFrom(t, e, instr, 0, true) != -1) return e;
  return -1;
}

int32_t scGetValueRange(ScCompileState* s, uint32_t flag, uint32_t code, const ScMachineInstr* instr) {
  const int32_t e = scLookupValue(s, instr, code, flag);
  return e == -1 ? -1 : tables(s).entries[e].range;
}

int32_t scLookupValueInFile1(ScCompileState* s, uint32_t code, const ScMachineInstr* instr, uint32_t flag) {
  scSelectRegisterFile(s, 1);
  return scLookupValue(s, instr, code, flag);
}

int32_t scFindValueByIndexField(ScCompileState* s, uint32_t code, uint32_t group) {
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
    const uint32_t flags = t.entries[e].flags;
    if ((flags & kScValueGrouped) && scValueGroup(flags) == (group & 0xFFFF)) return e;
  }
  return -1;
}

uint32_t scFindOperandValue(ScCompileState* s, int32_t position, uint32_t component, const ScMachineInstr* instr,
                            uint32_t code, int32_t* value, int32_t* link) {
  return findOperand(s, position, component, instr, code, value, link, true);
}

uint32_t scFindOperandValueAt(ScCompileState* s, const ScMachineInstr* instr, int32_t position, uint32_t code,
                              int32_t* value, int32_t* link) {
  return findOperand(s, position, 0, instr, code, value, link, false);
}

uint32_t scNextOperandValue(ScCompileState* s, uint32_t code, const ScMachineInstr* instr, int32_t* value,
                            int32_t* link) {
  const ScRegFileState& t = tables(s);
  if (*value == -1) return 0;
  const ScValueEntry& current = t.entries[*value];
  if (current.range == -1) return 0;
  const ScValueRange& r = t.ranges[current.range];
  if (r.count == 1 || r.last == *value) return 0;
  // On along the current entry's links, then the later entries of the code.
  if (*link != -1)
    for (int32_t l = t.links[*link].nextOfEntry; l != -1; l = t.links[l].nextOfEntry)
      if (t.links[l].reader == instr) {
        *link = l;
        return 1;
      }
  for (int32_t e = current.hashNext; e != -1; e = t.entries[e].hashNext) {
    if (t.entries[e].code != code) continue;
    const int32_t l = linkFrom(t, e, instr, 0, true);
    if (l != -1) {
      *value = e;
      *link = l;
      return 1;
    }
  }
  return 0;
}

int32_t scNextValueOfRegister(ScCompileState* s, int32_t* cursor, uint32_t code) {
  const ScRegFileState& t = tables(s);
  int32_t e = *cursor == -1 ? t.heads[code & 0xFF] : t.entries[*cursor].hashNext;
  while (e != -1 && t.entries[e].code != code) e = t.entries[e].hashNext;
  *cursor = e;
  return e;
}

int32_t scFindSourceValue(ScCompileState* s, const ScMachineInstr* instr, uint32_t position) {
  const uint32_t word = instr->opcodeWord;
  const bool present = position == 0   ? (word & kOpHasSource0) != 0
                       : position == 1 ? (word & kOpHasSource1) != 0
                       : position == 2 ? (word & kOperationMask) < kFirstOpWithoutSource2
                                       : false;
  if (!present) return -1;
  const ScMachineOperand& source = instr->sources[position];
  if (source.kind == 16 || source.kind == 17 || source.kind == 32) return -1;
  const ScRegFileState& t = tables(s);
  for (int32_t e = t.heads[source.registerCode & 0xFF]; e != -1; e = t.entries[e].hashNext)
    if (t.entries[e].code == source.registerCode &&
        linkFrom(t, e, instr, static_cast<int32_t>(position), false) != -1)
      return e;
  return -1;
}

// ---- publishing ----

int32_t scAddValueEntry(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  const int32_t index = static_cast<int32_t>(t.entryCount);
  ScValueEntry& v = t.entries[index];
  v.hashNext = -1;
  int32_t* tail = &t.heads[v.code & 0xFF];
  while (*tail != -1) tail = &t.entries[*tail].hashNext;
  *tail = index;
  uint8_t* items = publish(s, t.entryPool);
  if (!items) return kScOutOfMemory;
  t.entries = reinterpret_cast<ScValueEntry*>(items);
  ++t.entryCount;
  return kScOk;
}

int32_t scAllocValueLink(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  uint8_t* items = publish(s, t.linkPool);
  if (!items) return kScOutOfMemory;
  t.links = reinterpret_cast<ScValueLink*>(items);
  ++t.linkCount;
  return kScOk;
}

int32_t scAllocValueRange(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  uint8_t* items = publish(s, t.rangePool);
  if (!items) return kScOutOfMemory;
  t.ranges = reinterpret_cast<ScValueRange*>(items);
  ++t.rangeCount;
  return kScOk;
}

// ---- lists ----

void scAppendValueLink(ScCompileState* s, int32_t entry, int32_t link) {
  ScRegFileState& t = tables(s);
  t.links[link].nextOfEntry = -1;
  int32_t* tail = &t.entries[entry].firstLink;
  while (*tail != -1) tail = &t.links[*tail].nextOfEntry;
  *tail = link;
}

void scPushRangeUse(ScCompileState* s, int32_t range, int32_t link) {
  ScRegFileState& t = tables(s);
  t.links[link].nextUse = t.ranges[range].firstUse;
  t.ranges[range].firstUse = link;
}

uint32_t scNextRangeLink(ScCompileState* s, int32_t* link, int32_t* entry, int32_t range) {
  const ScRegFileState& t = tables(s);
  int32_t l;
  if (*link == -1) {
    *entry = t.ranges[range].first;
    if (*entry == -1) return 0;
    l = t.entries[*entry].firstLink;
  } else {
    l = t.links[*link].nextOfEntry;
  }
  while (l == -1) {
    *entry = t.entries[*entry].rangeNext;
    if (*entry == -1) return 0;
    l = t.entries[*entry].firstLink;
  }
  *link = l;
  return 1;
}

uint32_t scNextValueLink(ScCompileState* s, int32_t* link, int32_t* entry, int32_t range,
                         const ScMachineInstr* instr, uint32_t position) {
  ScRegFileState& t = tables(s);
  if (*entry == -1) {
    *entry = t.ranges[range].first;
    *link = -1;
  }
  for (; *entry != -1; *entry = t.entries[*entry].rangeNext, *link = -1) {
    // *link is the link before the cursor in the entry's list (-1: its head).
    int32_t* at = *link == -1 ? &t.entries[*entry].firstLink : &t.links[*link].nextOfEntry;
    while (*at != -1) {
      ScValueLink& l = t.links[*at];
      if (l.reader == instr && l.position == position) {
        *at = l.nextOfEntry;
        return 1;
      }
      *link = *at;
      at = &l.nextOfEntry;
    }
  }
  return 0;
}

uint32_t scRemoveValueLink(ScCompileState* s, int32_t range, int32_t entry, int32_t link) {
  if (range == -1 || entry == -1 || link == -1) return 0;
  ScRegFileState& t = tables(s);
  for (int32_t e = t.ranges[range].first; e != -1; e = t.entries[e].rangeNext) {
    if (e != entry) continue;
    for (int32_t* at = &t.entries[e].firstLink; *at != -1; at = &t.links[*at].nextOfEntry)
      if (*at == link) {
        *at = t.links[link].nextOfEntry;
        return 1;
      }
    return 0;
  }
  return 0;
}

int32_t scRemoveUseByInstr(ScCompileState* s, int32_t range, const ScMachineInstr* instr, uint32_t position) {
  ScRegFileState& t = tables(s);
  for (int32_t* at = &t.ranges[range].firstUse; *at != -1; at = &t.links[*at].nextUse) {
    const ScValueLink& l = t.links[*at];
    if (l.reader == instr && l.position == position) {
      *at = l.nextUse;
      return 0;
    }
  }
  return -1;
}

int32_t scUnlinkFromChain(ScCompileState* s, int32_t range, int32_t link) {
  if (range == -1 || link == -1) return 0;
  ScRegFileState& t = tables(s);
  for (int32_t* at = &t.ranges[range].firstUse; *at != -1; at = &t.links[*at].nextUse)
    if (*at == link) {
      *at = t.links[link].nextUse;
      return 0;
    }
  return -1;
}

int32_t scNewValueForInstr(ScCompileState* s, ScMachineInstr* instr, int32_t link, int32_t* entry) {
  ScRegFileState& t = tables(s);
  const int32_t e = static_cast<int32_t>(t.entryCount);
  const int32_t r = static_cast<int32_t>(t.rangeCount);
  ScValueEntry& v = t.entries[e];
  v = {};
  v.code = instr->result.registerCode;
  v.writtenMask = instr->result.writeMask;
  v.def = instr;
  v.range = r;
  v.rangeNext = v.firstLink = v.overwrites = -1;
  if (scAddValueEntry(s) != kScOk) return -1;
  ScValueRange& range = t.ranges[r];
  range = {};
  range.first = range.last = e;
  range.count = 1;
  range.firstUse = range.node = -1;
  range.componentMask = s->modeFlags & kScModeVector ? instr->result.writeMask : 15;
  if (scAllocValueRange(s) != kScOk) return -1;
  if (link != -1) {
    scAppendValueLink(s, e, link);
    scPushRangeUse(s, r, link);
  }
  if (entry) *entry = e;
  return r;
}

int32_t scSplitValue(ScCompileState* s, ScMachineInstr* instr, ScMachineInstr* reader) {
  int32_t e = -1;
  const int32_t r = scNewValueForInstr(s, instr, -1, &e);
  if (r == -1 || !reader) return r;
  ScRegFileState& t = tables(s);
  const int32_t l = static_cast<int32_t>(t.linkCount);
  t.links[l] = {reader, -1, -1, 0, 0, {0, 0}};
  if (scAllocValueLink(s) != kScOk) return -1;
  scAppendValueLink(s, e, l);
  scPushRangeUse(s, r, l);
  return r;
}

void scCollectRangeUses(ScCompileState* s, int32_t range) {
  ScRegFileState& t = tables(s);
  t.ranges[range].firstUse = -1;
  for (int32_t e = t.ranges[range].first; e != -1; e = t.entries[e].rangeNext)
    for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry) {
      bool seen = false;
      for (int32_t u = t.ranges[range].firstUse; u != -1 && !seen; u = t.links[u].nextUse)
        seen = u == l || (t.links[u].reader == t.links[l].reader && t.links[u].position == t.links[l].position);
      if (!seen) scPushRangeUse(s, range, l);
    }
}

}  // namespace zticd
