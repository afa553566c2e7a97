// CPU locks of tiled allocations: the graphics kernel takes one of the
// driver's unswizzling ranges (AcquireSwizzlingRange), through which the
// chip shows the allocation's bytes in linear rows, and releases it after
// the last unlock. The CPU's accesses cannot pass through the chip here, so
// the lock hands out the range's view read through the adapter, and the
// unlock writes back the bytes the CPU changed.
#include <algorithm>

#include "adapter_control.h"
#include "dxgk_state.h"

namespace ztplat {

namespace {

const DXGK_SEGMENTDESCRIPTOR* localSegment(const DxgkObject* o) {
  const DxgkAdapter* a = o->adapter;
  if (!a || o->segmentId == 0 || o->segmentId > a->segments.size()) return nullptr;
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[o->segmentId - 1];
  if (d.Flags.Aperture || !d.Flags.CpuVisible || !d.CpuTranslatedAddress.QuadPart) return nullptr;
  return &d;
}

uint64_t cpuAddress(const DxgkObject* o) {
  return static_cast<uint64_t>(localSegment(o)->CpuTranslatedAddress.QuadPart) + o->offset;
}

}  // namespace

bool dxgkWantsRange(const DxgkObject* o, uint32_t lockFlags) {
  return (lockFlags & kDxgkLockAcquireAperture) && (o->info.Flags & DXGK_ALLOC_SWIZZLED) && o->adapter &&
         o->adapter->hardware && localSegment(o);
}

NTSTATUS dxgkLockThroughRange(DxgkObject* o, uint32_t privateData) {
  DxgkState& s = dxgkState();
  DxgkAdapter* a = o->adapter;
  const uint32_t ranges = a->capsKnown ? std::min<uint32_t>(a->caps.NumberOfSwizzlingRanges, 32) : 0;
  uint32_t id = 0;
  while (id < ranges && ((a->rangesTaken >> id) & 1)) ++id;
  if (id == ranges || !s.table.DxgkDdiAcquireSwizzlingRange) return STATUS_INVALID_PARAMETER;
  DXGKARG_ACQUIRESWIZZLINGRANGE args{};
  args.hAllocation = o->driverHandle;
  args.PrivateDriverData = privateData;
  args.RangeId = id;
  args.SegmentId = o->segmentId;
  args.RangeSize = static_cast<SIZE_T>(o->size);
  args.CPUTranslatedAddress.QuadPart = static_cast<LONGLONG>(cpuAddress(o));
  if (s.table.DxgkDdiAcquireSwizzlingRange(a->miniportContext, &args) != STATUS_SUCCESS)
    return STATUS_INVALID_PARAMETER;
  const uint64_t offset = cpuAddress(o) - adapterVideoMemoryPhysical(a->hardware);
  o->rangeView.assign(o->size, 0);
  if (!adapterApertureRead(a->hardware, offset, o->rangeView.data(), o->size)) {
    DXGKARG_RELEASESWIZZLINGRANGE release{o->driverHandle, privateData, id};
    if (s.table.DxgkDdiReleaseSwizzlingRange) s.table.DxgkDdiReleaseSwizzlingRange(a->miniportContext, &release);
    o->rangeView.clear();
    return STATUS_INVALID_PARAMETER;
  }
  o->rangeShown = o->rangeView;
  o->swizzlingRange = static_cast<int32_t>(id);
  a->rangesTaken |= 1u << id;
  return STATUS_SUCCESS;
}

void dxgkUnlockThroughRange(DxgkObject* o) {
  if (o->swizzlingRange < 0) return;
  DxgkState& s = dxgkState();
  DxgkAdapter* a = o->adapter;
  const auto id = static_cast<uint32_t>(o->swizzlingRange);
  // Only what the CPU changed goes back: the chip may have written the rest
  // while the allocation was locked.
  const uint64_t offset = cpuAddress(o) - adapterVideoMemoryPhysical(a->hardware);
  for (uint64_t at = 0; at < o->rangeView.size();) {
    if (o->rangeView[at] == o->rangeShown[at]) {
      ++at;
      continue;
    }
    uint64_t end = at + 1;
    while (end < o->rangeView.size() && o->rangeView[end] != o->rangeShown[end]) ++end;
    adapterApertureWrite(a->hardware, offset + at, o->rangeView.data() + at, end - at);
    at = end;
  }
  DXGKARG_RELEASESWIZZLINGRANGE release{o->driverHandle, 0, id};
  if (s.table.DxgkDdiReleaseSwizzlingRange) s.table.DxgkDdiReleaseSwizzlingRange(a->miniportContext, &release);
  a->rangesTaken &= ~(1u << id);
  o->swizzlingRange = -1;
  o->rangeView.clear();
  o->rangeView.shrink_to_fit();
  o->rangeShown.clear();
  o->rangeShown.shrink_to_fit();
}

}  // namespace ztplat
