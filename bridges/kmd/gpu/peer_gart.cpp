// GART entries through which the adapters of a linked set reach each
// other's local memory: each member's peer area, right behind its GART
// table, maps every other member's local-memory aperture page by page.
#include "adapter/adapter_lifecycle.h"
#include "gpu/gart_buffers.h"

namespace {

// Fills the peer area of members[self] with the pages of every other member
// in index order; never past the area the table mapping holds.
void fillPeerArea(AdapterContext* const* members, uint32_t count, uint32_t self) {
  AdapterContext* member = members[self];
  AdapterGartState& gart = member->gart;
  if (!gart.table || gart.useFrameBufferLocation) return;  // no peer area mapped
  volatile uint32_t* area = gart.table + gart.tableSize / 4;
  const uint32_t capacity = gart.extraAreaSize / 4;
  uint32_t n = 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (j == self) continue;
    const AdapterContext* peer = members[j];
    const uint32_t pages = peer->videoMemorySize > peer->reservedTop
                               ? (peer->videoMemorySize - peer->reservedTop) / kGartPageBytes
                               : 0;
    const uint32_t base = static_cast<uint32_t>(peer->apertureAddress >> 12);
    for (uint32_t k = 0; k < pages && n < capacity; ++k) area[n++] = (base + k) * 16 + kGartEntryValid;
  }
}

}  // namespace

NTSTATUS ZtgmFillPeerGartEntries(AdapterContext* adapter) {
  const uint32_t count = ZtgmLinkedAdapterCount(adapter);
  AdapterContext* members[kMaxLinkedAdapters];
  for (uint32_t c = 0; c < count; ++c) members[c] = ZtgmFindAdapter(adapter, c);
  for (uint32_t c = 0; c < count; ++c) fillPeerArea(members, count, c);
  return STATUS_SUCCESS;
}
