// Building the current file's value tables: the scan of definitions, the
// reaching-definition walk that links the reads, the grouping of entries
// into ranges, and the constructors that add a copy's value to a built
// table.
#include <algorithm>
#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// Turns the instructions of one register file into entries (definitions), links (reads) and ranges
// (entries that must share a register), held in tables that refer to each other by index, with -1
// as the end of a list. scBuildValueTable runs the steps in a fixed order: entries first, then the
// links that tie reads to them, then ranges, because grouping compares the links, and last the
// component masks. The steps share the tables picked by scCurrentTables, the workspace's current
// file number and its group counter. scAddCopyValue and scRedirectUseToCopy work later on finished
// tables and keep the link lists and range uses in step.
constexpr uint32_t kFlagsEntryCondition = 0x2;  // compile-state flag word
constexpr uint32_t kFlagsInputMapComplete = 0x40;
constexpr uint32_t kWsRegisterAssignment = 0x200;
constexpr uint32_t kOpMultiComponentCopy = 0x8242903B;
constexpr uint32_t kOpFile3Definition = 0x8242103C;
constexpr uint32_t kOpLoopA = 0x81061900;
constexpr uint32_t kOpLoopB = 0x83061B00;
constexpr uint32_t kGroupListStep = 32;

// The major model is bits 8 to 15 of the version word: a low half of 0x0300 gives 3.
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

ScRegFileState& tables(ScCompileState* s) { return *scCurrentTables(s); }

// Fills the spare entry slot and publishes it.
int32_t addEntry(ScCompileState* s, uint32_t code, ScMachineInstr* def, uint32_t component, uint32_t flags,
                 uint32_t written) {
  // The record is written at index entryCount before scAddValueEntry is called, so a free slot
  // must already exist there on entry.
  ScRegFileState& t = tables(s);
  ScValueEntry& v = t.entries[t.entryCount];
  v = {};
  v.code = code;
  v.def = def;
  v.component = component;
  v.flags = flags;
  v.writtenMask = written;
  v.liveMask = written;
  v.range = v.rangeNext = v.firstLink = v.overwrites = -1;
  // The outside-program definition is a marker, so scIsRealInstr has to come before the opcode is
  // read. Bit 0 set here later seeds the flags of the range the entry starts.
  if (scIsRealInstr(def) && (def->opcodeWord & 0x104000)) v.valueFlags = 1;
  return scAddValueEntry(s);
}

int32_t outsideEntry(ScCompileState* s, uint32_t code) { return scFindValue(s, code, scOutsideProgram()); }

// Definitions from outside the program: the entry condition and the inputs.
int32_t scanInterface(ScCompileState* s, uint32_t file) {
  // File 1 gets at most one outside entry, files 2 and 3 get none. For file 0 the input map is
  // used from model 4 up, and for model 3 when the map is flagged complete; otherwise inputs enter
  // the table through scanInputReads.
  const bool whole = scIsWholeRegisterForm(s);
  if (file == 1) {
    if (!(s->programFlags & kFlagsEntryCondition)) return kScOk;
    return addEntry(s, whole ? kScEntryConditionCodeWhole : kScEntryConditionCode, scOutsideProgram(), 0, 0, 15);
  }
  if (file != 0) return kScOk;
  const uint32_t model = majorModel(s);
  const bool complete = (s->programFlags & kFlagsInputMapComplete) != 0;
  if (model < 3 || (model == 3 && !complete)) return kScOk;
  const ScInputMap& map = s->inputMap;
  uint32_t p = 0;
  while (complete ? scNextWrittenRegister(&map.header, map.entries, &p) : scNextRegister(&map.header, map.entries, &p)) {
    if (whole) {
      // Copies of one input register lie 32 codes apart: register 2 with a multiplier of 3 gives
      // base + 2, base + 34 and base + 66.
      for (uint32_t v = 0; v < s->inputMultiplier; ++v)
        ZT_VALUE_TRY(addEntry(s, kScInputMapBase + p + 32 * v, scOutsideProgram(), 0, kScValueInterface, 15));
    } else {
      for (uint32_t c = 0; c < 4; ++c)
        ZT_VALUE_TRY(addEntry(s, scInputMapCode(p, c), scOutsideProgram(), c, kScValueInterface, 15));
    }
    ++p;
  }
  return kScOk;
}

// The entry flags of component `code` of an instruction's result.
uint32_t resultFlags(ScCompileState* s, uint32_t file, const ScMachineInstr* m, uint32_t code, uint32_t enabled) {
  // Bits 4 and 5 of the flags hold a component, and bits 9 to 24 hold either an array slot or a
  // group number, depending on the kind of entry. Interface and array codes return early, so they
  // take no group number even when the instruction writes several components.
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t extra = m->scalarComponent;
  const uint32_t extraBit = extra ? kScValueExtraComponents : 0;
  if (file == 0) {
    if (scIsOutputMapCode(code)) return (whole ? kScValueInterface : kScValueInterface | (code & 3) << 4) | extraBit;
    if (scIsInputMapCode(code)) return kScValueInterface | extraBit;
    if (scIsIndexableArrayCode(code)) {
      // Both forms count arrays from code 0x3F4A00, with 64 codes per array in the whole form and
      // 256 otherwise. Adding 728 modulo 65536 equals subtracting 0xFD28: code 0x3F4A40 gives
      // 0xFD29 + 728 = 0x10001, so slot 1, just as 0x3F4B00 does in the other form.
      const uint32_t array = whole ? ((code >> 6) + 728) & 0xFFFF : (code >> 8) - 0x3F4A;
      return kScValueArray | (array & 0xFFFF) << 9 | extraBit;
    }
  }
  if (!extra || m->opcodeWord == kOpMultiComponentCopy) return 0;
  // With component enables, a result with fewer than two enabled components has nothing to be kept
  // adjacent to, so it stays ungrouped.
  const bool enableForm = !whole && (m->opcodeWord & kScOpComponentEnable);
  if (enableForm && enabled < 2) return 0;
  return kScValueGrouped | kScValueGroupWidth | (code & 3) << 4 | (s->workspace->groupCounter & 0xFFFF) << 9 |
         (enableForm ? kScValueMultiWrite : 0);
}

// Adds one entry per component written. scalarComponent counts the components after the first, so
// 0 means a single one, and the loops run up to and including it.
int32_t scanResult(ScCompileState* s, uint32_t file, ScMachineInstr* m) {
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t extra = m->scalarComponent;
  const uint32_t field = m->opcodeWord & 0x3FFF;
  const bool pixel = s->version >> 16 == kScKindPixel;
  uint32_t enabled = 0;
  for (uint32_t i = 0; i <= extra && i < 4; ++i) enabled += m->flags3 >> (25 + i) & 1;
  for (uint32_t i = 0; i <= extra; ++i) {
    if (!whole) {
      // Outside the whole form, components that are not written get no entry. Which bits decide
      // depends on the opcode: the enable bits from bit 25 of flags3, or the write mask for fields
      // 4153 and 4154. In a pixel program, the first three components of a texture result get
      // entries even when not enabled.
      const bool enable = (m->flags3 >> (25 + (i & 3)) & 1) != 0;
      if ((m->opcodeWord & kScOpComponentEnable) && !enable) continue;
      if ((field == 4153 || field == 4154) && !(m->result.writeMask >> (i & 3) & 1)) continue;
      if (scIsTextureField(field) && !enable && !(pixel && i < 3)) continue;
    }
    const uint32_t code = scAdvanceCode(m->result.registerCode, i);
    ZT_VALUE_TRY(addEntry(s, code, m, i, resultFlags(s, file, m, code, enabled), m->result.writeMask));
  }
  // Advanced after the loop, so that the components of one instruction carry the same group number
  // and the next instruction gets another.
  if (extra) ++s->workspace->groupCounter;
  return kScOk;
}

// An indexed write into the output block or an array.
int32_t scanIndexedWrite(ScCompileState* s, ScMachineInstr* m) {
  // The index is not known here, so the write counts as a possible definition of every register it
  // could reach: the written registers of the output map, or the elements of the array. An array
  // of size 8 gives eight entries with the same defining instruction.
  const bool whole = scIsWholeRegisterForm(s);
  const uint32_t c = m->result.registerCode & 3;
  if (m->flags2 & kScMachineMapOperand) {
    const ScOutputMap& map = s->outputMap;
    uint32_t p = 0;
    for (; scNextWrittenRegister(&map.header, map.entries, &p); ++p) {
      const uint32_t code = whole ? kScOutputMapBase + p + c : scOutputMapCode(p, c);
      ZT_VALUE_TRY(addEntry(s, code, m, c, whole ? kScValueInterface : kScValueInterface | c << 4,
                            m->result.writeMask));
    }
    return kScOk;
  }
  const ScIndexableArray* array = scFindIndexableArray(s, static_cast<int32_t>(m->arrayRecordId));
  if (!array) return kScOk;
  for (uint32_t j = 0; j < array->size; ++j) {
    const uint32_t code = scIndexableArrayCode(whole, array->slot, j, c);
    ZT_VALUE_TRY(addEntry(s, code, m, c, kScValueArray | (array->slot & 0xFFFF) << 9, m->result.writeMask));
  }
  return kScOk;
}

// Input registers read before any definition of them.
int32_t scanInputReads(ScCompileState* s, ScMachineInstr* m) {
  const uint32_t extra = m->scalarComponent;
  for (uint32_t i = 0; i < 3; ++i) {
    const ScMachineOperand& src = m->sources[i];
    if (!scHasSource(m, i) || src.kind != 0 || !scIsInputMapCode(src.registerCode)) continue;
    for (uint32_t j = 0; j <= extra; ++j) {
      const uint32_t code = scAdvanceCode(src.registerCode, j);
      // The lookup is for the outside definition of this code, so repeated reads of one input
      // share one entry. A later read with extra components still has to mark that existing entry.
      const int32_t e = outsideEntry(s, code);
      if (e == -1) {
        ZT_VALUE_TRY(addEntry(s, code, scOutsideProgram(), j,
                              kScValueInterface | (extra ? kScValueExtraComponents : 0), 15));
      } else if (extra) {
        tables(s).entries[e].flags |= kScValueExtraComponents;
      }
    }
  }
  return kScOk;
}

// Models the output copies as outside definitions: one for the output component, plus the four
// codes of the source register. Record 6 is component 2, with code base + 6, or base + 1 in the
// whole form.
int32_t scanOutputCopies(ScCompileState* s) {
  const ScOutputCopyTable* copies = s->workspace->outputCopies;
  if (!copies || !copies->flag) return kScOk;
  const bool whole = scIsWholeRegisterForm(s);
  for (uint32_t i = 0; i < kScOutputCopies; ++i) {
    const ScOutputCopy& r = copies->records[i];
    if (!r.used) continue;
    ZT_VALUE_TRY(addEntry(s, kScOutputMapBase + (whole ? i / 4 : i), scOutsideProgram(), i & 3,
                          kScValueInterface | (i & 3) << 4, 15));
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t code = (r.source & ~3u) + c;
      int32_t e = outsideEntry(s, code);
      if (e == -1) {
        ZT_VALUE_TRY(addEntry(s, code, scOutsideProgram(), c, kScValueInterface, 15));
        // addEntry returns a status, not an index; the new entry is the last one, so its index is
        // the count less one.
        e = static_cast<int32_t>(tables(s).entryCount) - 1;
      }
      tables(s).entries[e].valueFlags |= 4;
    }
  }
  return kScOk;
}

int32_t scanDefinitions(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  const uint32_t file = s->workspace->currentFile & 3;
  const uint32_t kind = kScFileResultKind[file];
  // Stale hash heads would lead into entries of the previous build, so they are cleared before the
  // first entry is added.
  for (int32_t& h : t.heads) h = -1;
  scResetValueTables(s);
  ZT_VALUE_TRY(scanInterface(s, file));
  const uint32_t wsFlags = s->workspace->flags;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    for (ScMachineInstr* m = s->functions[f].firstMachine; m; m = m == s->functions[f].lastMachine ? nullptr : m->next) {
      if (file == 0 && (wsFlags & kWsRegisterAssignment) && (wsFlags & kScWsCrossBlocks))
        m->flags = (m->flags & ~0x10u) | 0x40000;
      const uint32_t word = m->opcodeWord;
      if (file == 2) {
        // File 2 definitions are recognised by pattern rather than by result kind: an input-map
        // result whose first source is the address register defines that register, and the two
        // loop opcodes define the loop register.
        if (m->result.kind == 0 && scIsInputMapCode(m->result.registerCode) &&
            m->sources[0].registerCode == kScAddressRegisterCode && m->sources[0].kind == 2)
          ZT_VALUE_TRY(addEntry(s, kScAddressRegisterCode, m, 0, 0, 15));
        if (word == kOpLoopA || word == kOpLoopB) ZT_VALUE_TRY(addEntry(s, kScLoopRegisterCode, m, 0, 0, 15));
      }
      if (file == 3 && word == kOpFile3Definition) ZT_VALUE_TRY(addEntry(s, 0, m, 0, 0, 15));
      if ((word & kScOpHasResult) && m->result.kind == kind) {
        ZT_VALUE_TRY(scanResult(s, file, m));
      } else if (file == 0 && scIsIndexedWrite(m)) {
        ZT_VALUE_TRY(scanIndexedWrite(s, m));
      }
      if (file == 0) ZT_VALUE_TRY(scanInputReads(s, m));
    }
  }
  if (file == 0) ZT_VALUE_TRY(scanOutputCopies(s));
  return kScOk;
}

// ---- grouping ----

bool shareARead(const ScRegFileState& t, int32_t a, int32_t b) {
  // Compares every link of one entry with every link of the other. A common reader means both
  // definitions reach the same instruction, which can read just one register for them.
  for (int32_t la = t.entries[a].firstLink; la != -1; la = t.links[la].nextOfEntry)
    for (int32_t lb = t.entries[b].firstLink; lb != -1; lb = t.links[lb].nextOfEntry)
      if (t.links[la].reader == t.links[lb].reader) return true;
  return false;
}

bool grouped(const ScValueEntry& v) { return (v.flags & kScValueGrouped) != 0; }

// After a common read: r's first entry and v share one group.
void unifyGroups(ScRegFileState& t, ScValueEntry& first, ScValueEntry& v) {
  // When one side has no group, it takes over the other's complete flag word, component bits
  // included.
  if (grouped(first) != grouped(v)) {
    if (grouped(first))
      v.flags = first.flags;
    else
      first.flags = v.flags;
    return;
  }
  if (!grouped(first)) return;
  const uint32_t keep = scValueGroup(first.flags), other = scValueGroup(v.flags);
  if (keep == other) return;
  const uint32_t width = std::max(first.flags & 0x1C0, v.flags & 0x1C0);
  const uint32_t extra = (first.flags | v.flags) & (kScValueMultiWrite | kScValueExtraComponents);
  // The whole table is searched because the sibling components of both groups sit under other
  // codes and must keep the same number. Merging 5 and 8 turns every 8 into 5, keeps the larger
  // width field and gives all members the combined flags; their component bits stay.
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    ScValueEntry& g = t.entries[e];
    if (!grouped(g) || (scValueGroup(g.flags) != keep && scValueGroup(g.flags) != other)) continue;
    g.flags = (g.flags & ~(0xFFFFu << 9 | 0x1C0u)) | keep << 9 | width | extra;
  }
}

// Decides whether v belongs in range r; the caller has already checked that the codes are equal.
// This is not a pure test: a common read also merges the two groups and passes v's bit 0 on to the
// range.
bool joins(ScCompileState* s, uint32_t file, int32_t r, int32_t v) {
  ScRegFileState& t = tables(s);
  ScValueEntry& cand = t.entries[v];
  if (file == 1 && cand.code >= 0x5000 && cand.code <= 0xCFFF) return true;
  // Outside the whole form, definitions of an output component are never joined, not even by a
  // common read.
  if (scIsOutputMapCode(cand.code) && !scIsWholeRegisterForm(s)) return false;
  ScValueEntry& first = t.entries[t.ranges[r].first];
  for (int32_t e = t.ranges[r].first; e != -1; e = t.entries[e].rangeNext) {
    const ScValueEntry& in = t.entries[e];
    // Both definitions must be real instructions before groupWord is read, and -1 means no group
    // word, so two such instructions do not match.
    if (scIsRealInstr(in.def) && scIsRealInstr(cand.def) && in.def->groupWord != -1 &&
        in.def->groupWord == cand.def->groupWord)
      return true;
    if (grouped(first) && grouped(cand) && scValueGroup(first.flags) == scValueGroup(cand.flags)) return true;
    if (shareARead(t, e, v)) {
      unifyGroups(t, first, cand);
      if (cand.valueFlags & 1) t.ranges[r].flags |= 1;
      return true;
    }
  }
  return false;
}

void appendToRange(ScRegFileState& t, int32_t r, int32_t e) {
  // Overwrites rangeNext without taking the entry out of its former range, so a caller that moves
  // entries has to read the successor first.
  ScValueRange& g = t.ranges[r];
  t.entries[e].range = r;
  t.entries[e].rangeNext = -1;
  if (g.last == -1)
    g.first = e;
  else
    t.entries[g.last].rangeNext = e;
  g.last = e;
  ++g.count;
}

int32_t groupRanges(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  const uint32_t file = s->workspace->currentFile & 3;
  void* listBlock = nullptr;
  uint32_t capacity = 0, listed = 0, liveIn = 0;
  int32_t rc = kScOk;
  for (uint32_t i = 0; i < t.entryCount && rc == kScOk; ++i) {
    const int32_t e = static_cast<int32_t>(i);
    if (t.entries[e].range != -1) continue;
    // The range is built in the slot at rangeCount and counts as allocated only after
    // scAllocValueRange, which lets a merged range be dropped by reusing its slot.
    const int32_t r = static_cast<int32_t>(t.rangeCount);
    ScValueRange& g = t.ranges[r];
    g = {};
    g.first = g.last = -1;
    g.firstUse = g.node = -1;
    g.flags = t.entries[e].valueFlags & 1;
    appendToRange(t, r, e);
    for (int32_t v = t.entries[e].hashNext; v != -1;) {
      if (t.entries[v].code == t.entries[e].code && t.entries[v].range == -1 && joins(s, file, r, v)) {
        appendToRange(t, r, v);
        // Starts the chain again, since the new member can connect entries refused before. If B
        // shares no read with A but C shares one with both, B is refused, C joins, and the second
        // pass takes B. Each restart uses up one entry, so the loop ends.
        v = t.entries[e].hashNext;
      } else {
        v = t.entries[v].hashNext;
      }
    }
    scCollectRangeUses(s, r);
    const ScValueEntry& first = t.entries[e];
    auto* list = static_cast<int32_t*>(listBlock);
    int32_t into = -1;
    if (grouped(first))
      for (uint32_t k = 0; k < listed && into == -1; ++k) {
        // Merging groups can give this range the number of an earlier one with the same code,
        // although they were separate when the earlier one was built. They are then joined into
        // the earlier range.
        const ScValueEntry& other = t.entries[t.ranges[list[k]].first];
        if (other.code == first.code && scValueGroup(other.flags) == scValueGroup(first.flags)) into = list[k];
      }
    if (into != -1) {
      for (int32_t m = g.first; m != -1;) {
        const int32_t next = t.entries[m].rangeNext;
        appendToRange(t, into, m);
        m = next;
      }
      t.ranges[into].flags |= g.flags;
      // The earlier range has gained entries, so its uses must be collected again.
      scCollectRangeUses(s, into);
      g = {};  // the number is taken by the next range
      continue;
    }
    rc = scAllocValueRange(s);
    if (rc != kScOk) break;
    // An interface range is counted as live-in and kept off the list, so it is no target for the
    // merge above.
    if (first.flags & kScValueInterface) {
      ++liveIn;
    } else if (grouped(first)) {
      if (listed == capacity) {
        rc = scResizeMemory(sizeof(int32_t), kGroupListStep, s->options, &listBlock, &capacity);
        if (rc != kScOk) break;
      }
      static_cast<int32_t*>(listBlock)[listed++] = r;
    }
  }
  // Reached on failure too, since the loop is left by break and not by return.
  scFreeMemory(&listBlock, s->options);
  t.groupedRangeCount = listed;
  t.liveInRangeCount = liveIn;
  return rc;
}

void setComponentMasks(ScCompileState* s) {
  ScRegFileState& t = tables(s);
  const bool whole = scIsWholeRegisterForm(s);
  for (uint32_t r = 0; r < t.rangeCount; ++r) {
    uint32_t mask = 0;
    for (int32_t e = t.ranges[r].first; e != -1; e = t.entries[e].rangeNext) mask |= t.entries[e].writtenMask;
    // In the whole form the mask is the union of the writes: 1 and 12 give 13. Otherwise it is
    // fixed at 15.
    t.ranges[r].componentMask = whole ? mask : 15;
  }
}

int32_t newLink(ScCompileState* s, ScMachineInstr* reader, uint8_t position, uint8_t component) {
  ScRegFileState& t = tables(s);
  const int32_t l = static_cast<int32_t>(t.linkCount);
  // The link starts outside both of its lists; the caller has to attach it to an entry and to a
  // range's uses.
  t.links[l] = {reader, -1, -1, position, component, {0, 0}};
  return scAllocValueLink(s) == kScOk ? l : -1;
}

}  // namespace

// A file without definitions succeeds early, before any links or ranges are built.
int32_t scBuildValueTable(ScCompileState* s) {
  ZT_VALUE_TRY(scanDefinitions(s));
  if (tables(s).entryCount == 0) return kScOk;
  ZT_VALUE_TRY(scComputeReachingDefs(s));
  ZT_VALUE_TRY(groupRanges(s));
  setComponentMasks(s);
  return kScOk;
}

// Records that the copy reads the given range, then creates the value the copy defines. Returns
// the range of that new value, or -1 on failure.
int32_t scAddCopyValue(ScCompileState* s, int32_t range, ScMachineInstr* copy) {
  const int32_t l = newLink(s, copy, 0, 0);
  if (l == -1) return -1;
  ScRegFileState& t = tables(s);
  // The shared tail of every entry's links.
  for (int32_t e = t.ranges[range].first; e != -1; e = t.entries[e].rangeNext) {
    // Entries can share the end of their link lists, so a later entry may reach l through an
    // earlier one. Stopping at l matters: going past it would set l's own successor to l and make
    // the list circular.
    int32_t* tail = &t.entries[e].firstLink;
    while (*tail != -1 && *tail != l) tail = &t.links[*tail].nextOfEntry;
    *tail = l;
  }
  scPushRangeUse(s, range, l);
  int32_t entry = -1;
  return scNewValueForInstr(s, copy, -1, &entry);
}

// With makeCopy, a copy value is created and its range stored in copyRange; without it, the range
// from an earlier call is used. The read then attached to the copy is a new link for newReader if
// newReaderFlag is set, otherwise the existing link of oldReader. With neither flag set, nothing
// changes.
void scRedirectUseToCopy(ScCompileState* s, uint32_t makeCopy, ScMachineInstr* copy, ScMachineInstr* oldReader,
                         ScMachineInstr* newReader, uint32_t newReaderFlag, int32_t* copyRange, int32_t entry) {
  if (makeCopy) {
    if (entry == -1) return;
    *copyRange = scAddCopyValue(s, tables(s).entries[entry].range, copy);
  }
  if (*copyRange == -1) return;
  ScRegFileState& t = tables(s);
  int32_t l = -1;
  if (newReaderFlag) {
    l = newLink(s, newReader, 0, 0);
  } else if (makeCopy) {
    for (int32_t k = t.entries[entry].firstLink; k != -1 && l == -1; k = t.links[k].nextOfEntry)
      if (t.links[k].reader == oldReader) l = k;
    if (l == -1) return;
    const int32_t oldRange = t.entries[entry].range;
    // A link has one successor per list, so it must leave the old entry and the old range's uses
    // before it is appended to the copy's.
    scRemoveValueLink(s, oldRange, entry, l);
    scUnlinkFromChain(s, oldRange, l);
  }
  if (l == -1) return;
  // The copy's range takes the link through its first entry, so the range must not be empty here.
  scAppendValueLink(s, t.ranges[*copyRange].first, l);
  scPushRangeUse(s, *copyRange, l);
}

}  // namespace zticd
