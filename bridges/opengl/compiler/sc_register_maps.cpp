// Register-map walkers and register numbering.
#include "compiler/sc_register_maps.h"

namespace zticd {

namespace {

// *position is both the start and the answer, and it stays unchanged when 0 is returned. The
// search includes the start itself, so a caller must step past a found entry before asking again,
// or it gets the same one.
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

}  // namespace

uint32_t scNextRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position) {
  return nextWith(header, entries, position, kScComponentUsed);
}

uint32_t scNextWrittenRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position) {
  return nextWith(header, entries, position, kScComponentWritten);
}

}  // namespace zticd
