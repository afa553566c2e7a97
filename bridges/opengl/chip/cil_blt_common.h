// What the blit entries and their paths read of a resource: a subresource,
// its allocation record, its first slice, and the tests shared by several
// paths.
#pragma once

#include <cstdint>

#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/profile_lookup.h"
#include "cil/svc_allocation.h"

namespace zticd {

constexpr HRESULT kCilBltNoPath = static_cast<HRESULT>(0x80004005u);

// Resource placement of a system-memory resource and of a staged source.
constexpr uint32_t kCilPlacementSystem = 1;
constexpr uint32_t kCilPlacementStaged = 4;

// Layout bits the blit reads.
constexpr uint32_t kCilBltPaired = 0x2;
constexpr uint32_t kCilBltLinear = 0x4;
constexpr uint32_t kCilBltTiled = 0x8;
constexpr uint32_t kCilBltBlocks = 0x40;
constexpr uint32_t kCilBltPairs = 0x80;
constexpr uint32_t kCilBlt96Bit = 0x200;
constexpr uint32_t kCilBltLockOut = 0x40000;  // state

// Descriptor flags.
constexpr uint64_t kCilBltNoClip = 0x2;
constexpr uint64_t kCilBltConvert = 0x10;
constexpr uint64_t kCilBltColourFill = 0x800;
constexpr uint64_t kCilBltAuxDouble = 0x1000;
constexpr uint64_t kCilBltDiscardTarget = 0x2000;

inline CilSubresource* cilBltSub(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
inline CilSliceRecord* cilBltSlice(const CilResource* r, uint32_t n) {
  CilSubresource* s = cilBltSub(r, n);
  return s ? s->slices : nullptr;
}
// The allocation record named by bits 9-20 of the subresource flags.
inline CilAllocRecord* cilBltAlloc(const CilResource* r, uint32_t n) {
  const CilSubresource* s = cilBltSub(r, n);
  if (!s || !r->allocations) return nullptr;
  const uint32_t index = (s->flags >> kCilSubAllocationShift) & kCilSubAllocationMask;
  const uint32_t count = r->allocationRecordCount ? r->allocationRecordCount : 1;
  return index < count ? &r->allocations[index] : nullptr;
}
inline bool cilBltHasKernel(const CilAllocRecord* a) { return a && a->allocation && a->allocation->kernelHandle; }
inline uint32_t cilBltProfileId(const CilDevice* device) { return device->profile ? device->profile->ruleId : 0; }

// The byte offset of (left, top) of a box in its subresource's first slice.
inline uint32_t cilBltByteOffset(const CilResource* r, uint32_t n, int32_t left, int32_t top) {
  const CilSubresource* s = cilBltSub(r, n);
  if (!s) return 0;
  return (s->slices ? s->slices[0].byteOffset : 0) + static_cast<uint32_t>(top) * s->rowPitch +
         r->bitsPerElement * static_cast<uint32_t>(left) / 8;
}

}  // namespace zticd
