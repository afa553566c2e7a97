// The output-component table of pixel programs: which state-variant output
// entries are used and with which components.
#include <cstring>

#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kTableEntries = 256;
constexpr uint32_t kComponentWordValid = 0x1;

}  // namespace

int32_t scFillOutputComponentTable(ScCompileState* s) {
  if (!s->outputRecords || !s->workspace) return kScOk;
  for (uint32_t k = 0; k < kScWorkspaceOutputRecords; ++k) {
    uint32_t inUse = 0;
    std::memcpy(&inUse, s->outputRecords + k * kScOutputRecordBytes, 4);
    if (!inUse) continue;
    if (!s->outputComponentTable) {
      void* block = nullptr;
      if (scAllocMemory(kTableEntries * sizeof(uint16_t), &block, s->options) != kScOk) return kScOutOfMemory;
      std::memset(block, 0, kTableEntries * sizeof(uint16_t));
      s->outputComponentTable = static_cast<uint16_t*>(block);
    }
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t word = s->workspace->variantComponents[4 * k + c];
      if (!(word & kComponentWordValid)) break;
      // Bits 5-12 name the entry, bits 1-4 its components (kept at 11-14).
      uint16_t& entry = s->outputComponentTable[word >> 5 & 0xFF];
      entry = static_cast<uint16_t>(entry | 1u | (word & 0x1Eu) << 10);
    }
  }
  return kScOk;
}

}  // namespace zticd
