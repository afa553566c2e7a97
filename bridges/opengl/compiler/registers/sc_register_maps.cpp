// Register-map walkers and register numbering.
#include "compiler/registers/sc_register_maps.h"

#include <cstring>
#include <initializer_list>

#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_sample_inputs.h"

namespace zticd {

namespace {

// The search starts at *position itself and leaves *position on the hit, so a caller has to step
// past it before asking again or it gets the same entry. When nothing matches, it returns 0 and
// *position keeps its old value. An entry counts when its presence bit is set, its pointer is not
// null and at least one component carries the flag.
uint32_t nextWith(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position, uint16_t bit) {
  for (uint32_t p = *position; p < kScInputMapEntries; ++p) {
    if (!(header->presence >> p & 1) || !entries[p]) continue;
    for (const ScMapComponent& c : entries[p]->component)
      if (c.flags & bit) {
        *position = p;
        return 1;
      }
  }
  return 0;
}

constexpr uint32_t kFlagsInputMapComplete = 0x40;   // compile-state flag word
constexpr uint32_t kFlagsGeometryAllComponents = 0x200;
constexpr uint32_t kFlagsNoInputs = 0x4000;
constexpr uint32_t kFlagsOutputWindow = 0x10000;
constexpr uint32_t kUsagePosition = 0, kUsageTexCoord = 5, kUsageColor = 10;
constexpr uint32_t kPixelInputEntry = 48;
constexpr uint32_t kFirstRecordEntry = 32;

bool whole(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }
uint32_t numbersPerEntry(const ScCompileState* s) { return whole(s) ? 1 : 4; }
// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8.
uint16_t rounded(uint32_t count) { return static_cast<uint16_t>((count + 3) & ~3u); }

// The first and last written entries of a map; false when none is.
bool writtenSpan(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* first, uint32_t* last) {
  uint32_t p = 0;
  if (!scNextWrittenRegister(header, entries, &p)) return false;
  *first = *last = p;
  // The step before the search is needed because the search is inclusive; `last` ends on the final
  // hit, so the span includes both ends.
  for (++p; scNextWrittenRegister(header, entries, &p); ++p) *last = p;
  return true;
}

void markUsed(ScMapEntry* e, uint32_t components) {
  for (uint32_t k = 0; k < components; ++k) e->component[k].flags |= kScComponentUsed;
}

// Gives the entry's components consecutive numbers from *next.
void number(ScMapEntry* e, uint32_t perEntry, uint32_t* next) {
  // With perEntry 4 and *next 8 the components get 8 to 11 and *next becomes 12. With perEntry 1
  // only component 0 gets a number, and the other links stay as they were.
  for (uint32_t k = 0; k < perEntry; ++k) e->component[k].link = static_cast<int32_t>(*next + k);
  *next += perEntry;
}

ScSampleInputRecord* records(ScCompileState* s) { return scSampleInputRecords(s); }

const ScSampleInputRecord* findInputRecord(ScCompileState* s, uint32_t usage, uint32_t index) {
  uint32_t i = 0;
  // The pointer names a place in the record array, not a fixed record: after sortInputRecords the
  // same place may hold another one.
  return scFindInputRecord(s, usage, &i, index) ? &records(s)[i] : nullptr;
}

// A used component of the usage; mark: 1 marked 0x20, 0 unmarked, -1 any.
bool hasUsage(const ScMapEntry* e, uint32_t usage, int mark) {
  if (!e) return false;
  for (const ScMapComponent& c : e->component) {
    if (!(c.flags & kScComponentUsed) || c.usage != usage) continue;
    const bool marked = (c.flags & kScComponentInputMark) != 0;
    if (mark < 0 || marked == (mark == 1)) return true;
  }
  return false;
}
bool hasMarked(const ScMapEntry* e) {
  if (!e) return false;
  for (const ScMapComponent& c : e->component)
    if ((c.flags & kScComponentUsed) && (c.flags & kScComponentInputMark)) return true;
  return false;
}
bool hasAnyOfUsage(const ScMapEntry* e, uint32_t usage) {
  // Unlike hasUsage, this ignores the used flag and does not accept a null entry, so test the
  // entry first, as the usage-28 pass does.
  for (const ScMapComponent& c : e->component)
    if (c.usage == usage) return true;
  return false;
}

// Marks the records read whose coordinate or colour the program reads.
void markReadRecords(ScCompileState* s) {
  // True when the upper half of the version is 0xFFFF and the major model is at least 4. A
  // coordinate that is read then marks the records of its slot whatever their usage.
  const bool anyUsage = s->version >= 0xFFFF0400;
  for (uint32_t j = 0; j < 32; ++j) {
    for (uint32_t usage : {kUsageTexCoord, kUsageColor}) {
      if (usage == kUsageColor && j > 1) continue;
      const ScSampleInputRecord* first = findInputRecord(s, usage, j);
      if (!first || first->mapEntry >= kScInputMapEntries) continue;
      const ScMapEntry* e = s->inputMap.entries[first->mapEntry];
      bool read = false;
      for (uint32_t k = 0; e && k < 4; ++k) read |= (e->component[k].flags & kScComponentUsed) != 0;
      if (!read) continue;
      for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
        ScSampleInputRecord& r = records(s)[i];
        if (r.slot == j && (r.usage == usage || (usage == kUsageTexCoord && anyUsage))) r.flags |= 0x20;
      }
    }
  }
}

// Sorts the records in place: those without flag 0x20 come first, then by rising slot, and at
// equal slots a coordinate goes before a colour. The flag therefore has to be set before the sort.
int32_t sortInputRecords(ScCompileState* s) {
  void* one = nullptr;
  void* all = nullptr;
  // Both scratch buffers are taken before the first exchange, so a failed allocation leaves the
  // records in their old order.
  if (scAllocMemory(sizeof(ScSampleInputRecord), &one, s->options) != kScOk) return kScOutOfMemory;
  if (scAllocMemory(sizeof(ScInputSampleList), &all, s->options) != kScOk) {
    scFreeMemory(&one, s->options);
    return kScOutOfMemory;
  }
  ScSampleInputRecord* r = records(s);
  ScInputSampleList* lists = s->workspace->sampleLists;
  const uint32_t count = s->inputRecordCount < kScMaxSampleInputRecords ? s->inputRecordCount : kScMaxSampleInputRecords;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t j = i + 1; j < count; ++j) {
      const bool ri = (r[i].flags & 0x20) != 0, rj = (r[j].flags & 0x20) != 0;
      const bool swap =
          (ri && !rj) || (ri == rj && ((r[i].usage == kUsageColor && r[j].usage == kUsageTexCoord && r[i].slot == r[j].slot) ||
                                       r[j].slot < r[i].slot));
      if (!swap) continue;
      std::memcpy(one, &r[i], sizeof r[i]);
      r[i] = r[j];
      std::memcpy(&r[j], one, sizeof r[j]);
      // The sample lists run parallel to the workspace's own record array, so they are exchanged
      // with it to keep index i meaning the same input in both. Records held elsewhere leave the
      // lists alone.
      if (r == reinterpret_cast<ScSampleInputRecord*>(s->workspace->sampleRecords)) {
        std::memcpy(all, &lists[i], sizeof lists[i]);
        lists[i] = lists[j];
        std::memcpy(&lists[j], all, sizeof lists[j]);
      }
    }
  scFreeMemory(&one, s->options);
  scFreeMemory(&all, s->options);
  return kScOk;
}

// Hands out register numbers to pixel inputs in a series of passes that share `next` and
// `numbered`. The order of the passes is the register layout: an entry takes its numbers in the
// first pass that accepts it, and later passes skip it unless they ask to number again.
struct PixelNumbering {
  ScCompileState* s;
  uint32_t next = 0;
  uint32_t numbered = 0;  // by entry number modulo 32

  ScMapEntry* entry(uint32_t p) {
    const ScInputMap& map = s->inputMap;
    return p < kScInputMapEntries && (map.header.presence >> p & 1) ? map.entries[p] : nullptr;
  }
  // Entries 32 apart share a bit: once entry 16 is numbered, entry 48 counts as seen too.
  bool seen(uint32_t p) const { return numbered >> (p % 32) & 1; }
  // With `again` set, an entry already numbered gets four new numbers. Its old ones are not handed
  // out a second time, so `next` still counts them.
  void give(uint32_t p, bool again) {
    ScMapEntry* e = entry(p);
    if (!e || (!again && seen(p))) return;
    number(e, 4, &next);
    numbered |= 1u << (p % 32);
  }
  template <typename Test>
  void pass(uint32_t from, Test test) {
    const ScInputMap& map = s->inputMap;
    for (uint32_t p = from; scNextRegister(&map.header, map.entries, &p); ++p)
      if (!seen(p) && test(entry(p))) give(p, false);
  }
  // Entries from 32 of a marked usage-31 component, by the flag of their record.
  void recordPass(bool recordMarked, bool again) {
    const ScInputMap& map = s->inputMap;
    for (uint32_t p = kFirstRecordEntry; scNextRegister(&map.header, map.entries, &p); ++p) {
      if (!hasUsage(entry(p), 31, 1)) continue;
      // Entry 32 + i stands for record i of the sorted array, so entry 35 looks at record 3. The
      // numbers go to the map entry which that record names, not to entry 35.
      const uint32_t i = p - kFirstRecordEntry;
      if (i >= s->inputRecordCount) continue;
      const ScSampleInputRecord& r = records(s)[i];
      if (((r.flags & 0x20) != 0) == recordMarked) give(r.mapEntry, again);
    }
  }
  void run() {
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 20, 1) || hasUsage(e, 21, 1); });
    recordPass(true, false);
    pass(0, [](const ScMapEntry* e) {
      return hasMarked(e) && !hasUsage(e, 29, 1) && !hasUsage(e, 0, 1) && !hasUsage(e, 32, 1) &&
             !hasUsage(e, 21, 0) && !hasUsage(e, 31, 1);
    });
    bool position = false;
    const ScInputMap& map = s->inputMap;
    // Looked up over the whole map beforehand, because the usage-32 pass below depends on there
    // being no position input at all.
    for (uint32_t p = 0; scNextRegister(&map.header, map.entries, &p); ++p)
      position |= hasUsage(entry(p), kUsagePosition, -1);
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, kUsagePosition, -1); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 35, 0); });
    bool pixelInput = false;
    if (ScMapEntry* e = entry(kPixelInputEntry)) {
      for (uint32_t k = 0; k < 3; ++k) pixelInput |= (e->component[k].flags & kScComponentUsed) != 0;
      if (pixelInput) give(kPixelInputEntry, false);
    }
    if (!position && !pixelInput) pass(0, [](const ScMapEntry* e) { return hasUsage(e, 32, -1); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 21, 0); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 22, -1); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 23, -1); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 26, -1); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 28, 0) && !hasAnyOfUsage(e, 29); });
    pass(0, [](const ScMapEntry* e) { return hasUsage(e, 29, -1); });
    // These two passes number again, so the entries of marked records end up after those of
    // unmarked ones, and the links from the first record pass are replaced.
    recordPass(false, true);
    recordPass(true, true);
  }
};

}  // namespace

int32_t scAssignMapRegisters(ScCompileState* s) {
  ScInputMap& map = s->inputMap;
  const bool pixel = s->version >> 16 == kScKindPixel;
  void* probe = nullptr;
  if (pixel) {
    // The sort's scratch records are taken before anything is numbered.
    if (scAllocMemory(68 + 1044, &probe, s->options) != kScOk) return kScOutOfMemory;
    scFreeMemory(&probe, s->options);
  }
  uint32_t first = 0, last = 0;
  // Fills the gaps in the written span: with entries 2 and 5 written, entries 3 and 4 are marked
  // used as well if present, and so receive numbers.
  if (majorModel(s) >= 3 && (s->programFlags & kFlagsInputMapComplete) &&
      writtenSpan(&map.header, map.entries, &first, &last)) {
    for (uint32_t p = first; p <= last; ++p) {
      ScMapEntry* e = (map.header.presence >> p & 1) ? map.entries[p] : nullptr;
      if (!e) continue;
      // In this form an entry in a gap stays unmarked; a written one has just component 0 marked,
      // which is enough for scNextRegister to find it.
      if (whole(s) && !(s->programFlags & kFlagsGeometryAllComponents)) {
        bool written = false;
        for (const ScMapComponent& c : e->component) written |= (c.flags & kScComponentWritten) != 0;
        if (written) markUsed(e, 1);
      } else {
        markUsed(e, numbersPerEntry(s));
      }
    }
  }
  uint32_t count = 0;
  if (!pixel) {
    for (uint32_t p = 0; scNextRegister(&map.header, map.entries, &p); ++p)
      number(map.entries[p], numbersPerEntry(s), &count);
  } else {
    // The order matters: marking sets the flag the sort uses as its key, and the numbering finds
    // records by their sorted position.
    markReadRecords(s);
    if (sortInputRecords(s) != kScOk) return kScOutOfMemory;
    PixelNumbering n{s};
    n.run();
    count = n.next;
  }
  map.header.componentCount = static_cast<uint16_t>(count);
  map.header.roundedComponentCount = rounded(count);
  if (count == 0)
    s->programFlags |= kFlagsNoInputs;
  else
    s->programFlags &= ~kFlagsNoInputs;
  return kScOk;
}

// Output numbers continue after the inputs. In the whole-register form the base comes from the
// input map's rounded count, so scAssignMapRegisters has to run first.
void scAssignOutputRegisters(ScCompileState* s) {
  ScOutputMap& map = s->outputMap;
  uint32_t from = 0, to = 0;
  bool window = false;
  if (majorModel(s) < 4 || !(s->programFlags & kFlagsOutputWindow)) {
    uint32_t last = 0;
    window = writtenSpan(&map.header, map.entries, &from, &last);
    to = last + 1;
  } else {
    // The low byte is the first entry and the next byte the end, which is excluded: 0x0602 covers
    // entries 2 to 5.
    from = map.header.outputFields[0] & 0xFF;
    to = map.header.outputFields[0] >> 8 & 0xFF;
    window = true;
  }
  // Marking comes before numbering because scNextRegister passes over entries with no used
  // component.
  for (uint32_t p = from; window && p < to && p < kScOutputMapEntries; ++p)
    if ((map.header.presence >> p & 1) && map.entries[p]) markUsed(map.entries[p], 4);
  uint32_t base = 0;
  if (whole(s)) {
    base = uint32_t{s->inputMultiplier} * s->inputMap.header.roundedComponentCount;
  } else {
    uint32_t first = 0, last = 0;
    // Room for the whole span of written inputs, gaps included: entries 1 to 3 give 4 * 2 + 4 =
    // 12. With none written the base stays 0.
    if (writtenSpan(&s->inputMap.header, s->inputMap.entries, &first, &last)) base = 4 * (last - first) + 4;
  }
  uint32_t next = base;
  for (uint32_t p = 0; scNextRegister(&map.header, map.entries, &p); ++p) number(map.entries[p], numbersPerEntry(s), &next);
  // This is the end of the numbering and includes the base: base 12 and two outputs of four
  // components store 20, not 8.
  map.header.componentCount = static_cast<uint16_t>(next);
  map.header.roundedComponentCount = rounded(next);
}

uint32_t scNextRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position) {
  return nextWith(header, entries, position, kScComponentUsed);
}

uint32_t scNextWrittenRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position) {
  // Tests the written flag, so markUsed does not change which entries it finds.
  return nextWith(header, entries, position, kScComponentWritten);
}

}  // namespace zticd
