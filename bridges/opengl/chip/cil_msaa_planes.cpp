// Second planes of paired targets: the auxiliary-data reset, the
// second-plane-only mode of a single paired colour target and the resolved
// marks of a view's subresources.
#include "chip/cil_msaa_planes.h"

#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_resolve.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Keeps the subresource flag bits that say which plane of a paired target is current, and emits
// the packets that reset auxiliary data. cilInvalidateResolveMarks drops the resolved bits after
// new contents and may mark a reset as pending. A later cilSetTargetCompression call reads those
// bits, runs the resolves still owed and performs pending resets through cilClearAuxSubresource.
// The flags are the only link between the two calls, so each bit must change together with the
// work it stands for.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr uint32_t kAuxClearDwords = 167;
constexpr uint32_t kAuxDataSlotKind = 80;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

uint32_t fillMode(const CilDevice* device) {
  const uint32_t f = device->clientKind;
  return (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53;
}

// Bits 22-23 of the subresource flags: 2 after a whole-surface clear, 3
// after other writes.
bool written(const CilSubresource* s) {
  const uint32_t state = (s->flags >> kCilSubCpuAccessShift) & 3;
  return state == 2 || state == 3;
}

// Distance between the same mip in neighbouring array slices. With 5 mips, a view starting at
// subresource 2 walks 2, 7, 12. A count of 0 is taken as 1 so that the walks still advance.
uint32_t mipStep(const CilResource* r) { return r->mipLevels ? r->mipLevels : 1; }

CilSubresource* subAt(CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}

}  // namespace

HRESULT cilClearAuxSubresource(CilDevice* device, CilAllocRecord* m, uint32_t n, uint32_t whole) {
  uint32_t* at = nullptr;
  CmSpaceRequest request = {0, kAuxClearDwords, 1, 0, &at, {0, 0}};
  // Failure returns before a word is written, so a caller can leave its pending flag set and try
  // again.
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !at) return kFail;
  uint32_t* const start = at;
  if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, &at);
  put(&at, 0x24000000);
  put(&at, fillMode(device));

  uint32_t address = m ? m->addressWord : 0;
  uint32_t bytes = m ? m->size : 0;
  uint32_t offset = 0;
  // With whole set, or without an entry table, the range is the entire record; otherwise n must be
  // a valid index into entries. A null record gives address and size 0.
  if (!whole && m && m->entries) {
    offset = m->entries[n].offset;
    address += offset;
    bytes = m->entries[n].size;
  }
  // Must come before the header is written: the last argument counts dwords from the cursor, and 1
  // names the address value after the 0x2400591C header.
  if (m && m->allocation) cmAddAllocationRef(device->cmContext, kAuxDataSlotKind, at, m->allocation, 0, 1, offset, 1);
  put(&at, 0x2400591C);
  put(&at, address >> 5);
  put(&at, 0x24005920);
  // The size goes out in units of 8 and is cut to 18 bits: 4096 becomes 512.
  put(&at, (bytes >> 3) & 0x3FFFF);

  // The device's words that start the reset.
  put(&at, 0x54005840);
  put(&at, device->caps && (device->caps->flags & 0x300) ? 0x2400581C : 0);
  put(&at, 0);

  cilEmitRestoreDefaultMode(device, &at);
  // Commits just the dwords written, which may be fewer than the 167 reserved.
  CmSpaceRequest done = {0, static_cast<uint32_t>(at - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
  cilSubmitPerDraw(device);
  return 0;
}

int cilSetTargetCompression(CilDevice* device, CilViewDesc* const* views, uint32_t count) {
  if (!count || !views[0] || !(views[0]->words[0] & 1)) return 0;
  int result = 0;
  for (uint32_t v = 0; v < count; ++v) {
    CilViewDesc* view = views[v];
    CilResource* r = view ? view->resource : nullptr;
    CilSubresource* first = subAt(r, view ? view->subresource : 0);
    if (!first || !(first->flags & kCilSubAuxData)) continue;
    CilResolveRequest request = {0x1, r, 0, nullptr};
    for (uint32_t i = 0, n = view->subresource; i < view->sliceCount; ++i, n += mipStep(r)) {
      CilSubresource* s = subAt(r, n);
      if (!s) break;
      // A subresource already in the wanted mode matches neither branch, so repeated calls leave
      // it alone. On leaving the mode, a second plane that was written and not yet resolved is
      // resolved first; a pending reset turns the code 0x81 into 0x281.
      if (count > 1 && (s->flags & kCilSubSecondPlaneOnly)) {
        if (written(s) && !(s->flags & kCilSubSecondPlaneResolved)) {
          request.code = 0x81 | ((s->flags & kCilSubAuxPendingReset) ? 0x200u : 0u);
          request.subresource = n;
          result = cilResolveColorSubresource(device, &request, nullptr);
        } else if (s->flags & kCilSubAuxPendingReset) {
          // A reset that found no command space stays pending.
          if (cilClearAuxSubresource(device, r->colourGroup ? r->colourGroup->msaaTable : nullptr, n, 0) >= 0)
            s->flags &= ~kCilSubAuxPendingReset;
        }
        s->flags &= ~kCilSubSecondPlaneOnly;
        view->words[kCilRtv5804Value] |= kCilRtv5804FirstPlaneValid;
      } else if (count == 1 && !(s->flags & kCilSubSecondPlaneOnly)) {
        // The first plane is resolved before the flag below declares it stale.
        if (written(s) && !(s->flags & kCilSubFirstPlaneResolved)) {
          request.code = 0x41;
          request.subresource = n;
          result = cilResolveColorSubresource(device, &request, nullptr);
        }
        // The flag and bit 3 of the view word are opposites and must change together.
        s->flags |= kCilSubSecondPlaneOnly;
        view->words[kCilRtv5804Value] &= ~kCilRtv5804FirstPlaneValid;
      }
    }
  }
  return result;
}

void cilInvalidateResolveMarks(const CilViewDesc* view) {
  CilResource* r = view ? view->resource : nullptr;
  if (!r) return;
  for (uint32_t i = 0, n = view->subresource; i < view->sliceCount; ++i, n += mipStep(r)) {
    CilSubresource* s = subAt(r, n);
    if (!s) break;
    // Without this the next mode switch would skip the resolve and lose what was written since the
    // last one.
    s->flags &= ~(kCilSubFirstPlaneResolved | kCilSubSecondPlaneResolved);
    if (s->flags & kCilSubSecondPlaneOnly) s->flags |= kCilSubAuxPendingReset;
  }
}

}  // namespace zticd
