// Inputs filled by the chip's per-input texture fetch.
#include "compiler/translate/sc_fetched_inputs.h"

#include "compiler/registers/sc_register_maps.h"

namespace zticd {

namespace {

constexpr uint32_t kFirstFetchedEntry = 32;

bool present(const ScInputMap& map, uint32_t e) { return (map.header.presence >> e & 1) != 0; }

// Component 0 speaks for the whole entry, as scAddFetchedInput gives all four the same flags and
// usage. All three bits of 0x13 must be set, and link must hold a register.
bool isFetched(const ScInputMap& map, uint32_t e) {
  const ScMapEntry* entry = map.entries[e];
  if (!entry || !present(map, e)) return false;
  const ScMapComponent& c = entry->component[0];
  return c.usage == kScUsageFetchedInput && (c.flags & kScFetchedInputFlags) == kScFetchedInputFlags && c.link >= 0;
}

}  // namespace

int32_t scAddFetchedInput(ScCompileState* s, uint32_t reg, bool marked) {
  ScInputMap& map = s->inputMap;
  for (uint32_t e = kFirstFetchedEntry; e < kScInputMapEntries; ++e) {
    if (present(map, e)) continue;
    // The presence bit, not the pointer, says whether an entry is in use: a free entry that
    // already has a record reuses it.
    if (!map.entries[e]) {
      void* item = s->options ? scTakeMapItem(s->options->registerMapPool) : nullptr;
      if (!item) return -1;
      map.entries[e] = static_cast<ScMapEntry*>(item);
    }
    // The usage index sits from bit 10 up: entry 35, marked, gives 0x13 | 0x20 | 3 << 10 = 0xC33.
    const uint16_t flags = static_cast<uint16_t>(kScFetchedInputFlags | (marked ? kScFetchedInputMarked : 0) |
                                                 ((e - kFirstFetchedEntry) & 63) << 10);
    for (uint32_t c = 0; c < 4; ++c)
      map.entries[e]->component[c] = {flags, 0, kScUsageFetchedInput, -1, -1, static_cast<int32_t>(reg + c)};
    // Set last, so a failed allocation leaves the entry free. The shift needs 64 bits because e is
    // at least 32.
    map.header.presence |= uint64_t{1} << e;
    return static_cast<int32_t>(e);
  }
  return -1;
}

uint32_t scFetchedInputRecords(const ScCompileState* ps, ScSampleInputRecord* out, uint32_t room) {
  uint32_t n = 0;
  // A null ps yields 0. Inputs beyond room are left out, and the count does not show it.
  for (uint32_t e = 0; ps && e < kScInputMapEntries && n < room; ++e) {
    if (!isFetched(ps->inputMap, e)) continue;
    const ScMapComponent& c = ps->inputMap.entries[e]->component[0];
    ScSampleInputRecord& r = out[n++];
    r = ScSampleInputRecord{};
    r.flags = kScRecordRegisterIndex | (c.flags & kScFetchedInputMarked);
    r.sampleWord = kScWordSample;
    // link counts components, four to a register, so link 12 names register 3.
    r.texture = static_cast<uint32_t>(c.link) / 4;
    r.sampler = kScFetchedInputSampler;
    r.slot = kScFetchedInputSampler;
    r.usage = kScUsageFetchedInput;
    r.mapEntry = e;
    r.coordinateCount = 2;
    for (uint32_t k = 0; k < 4; ++k) r.selectors[k] = k;
  }
  return n;
}

}  // namespace zticd
