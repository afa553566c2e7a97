// Subresource lock and unlock: the direct mapping, the staging and shadow
// copy paths, and the write-back on unlock.
#include "cil_resource_lock.h"

#include <cstring>

#include "alloc_manager.h"
#include "cil_device.h"
#include "cil_packets.h"
#include "cil_resource_destroy.h"
#include "cil_resource_neighbours.h"
#include "cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "profile_lookup.h"

namespace zticd {
namespace {

// Lock flags of the allocation manager's lock.
constexpr uint32_t kMmLockReadWriteBits = 0x3;
constexpr uint32_t kMmLockDoNotWait = 0x4;
constexpr uint32_t kMmLockPromoted = 0x8;
constexpr uint32_t kMmLockEntire = 0x10;
constexpr uint32_t kMmLockSwizzled = 0x40;
constexpr uint32_t kMmLockDiscard = 0x80;
constexpr uint32_t kMmLockNoWaitNeeded = 0x100;

constexpr uint32_t kPlacementCpu = 1;
constexpr uint32_t kProfileDiscardBuffers = 73;
constexpr uint32_t kProfileKeepWaiting = 350;

uint32_t profileOf(const CilDevice* device) { return device->profile ? device->profile->ruleId : 0; }

CilAllocRecord* allocationOf(CilResource* r, const CilSubresource* sub) {
  if (!r->allocations) return nullptr;
  const uint32_t index = (sub->flags >> kCilSubAllocationShift) & kCilSubAllocationMask;
  return &r->allocations[index < r->allocationRecordCount ? index : 0];
}

bool isBlock(const CilResource* r) { return (r->layout & kCilLayoutBlockCompressed) != 0; }
bool isShadow(const CilResource* r) { return (r->state & kCilStateShadow) != 0; }

// The box's used corner (and its far corner, where given) inside the
// subresource.
bool regionInside(const CilResource* r, const CilSubresource* sub, uint32_t flags, const CilLockBox* box) {
  if (!(flags & (kCilLockByteOffset | kCilLock2D | kCilLock3D))) return true;
  if (!box) return false;
  if (flags & kCilLockByteOffset) {
    const uint64_t bytes = static_cast<uint64_t>(sub->sliceSize) * sub->sliceCount;
    return box->left < bytes && box->right <= bytes;
  }
  // Widths and heights in texels (block formats keep block counts).
  const uint64_t texelsPerUnit = isBlock(r) ? 4 : 1;
  const uint64_t w = sub->width * texelsPerUnit, h = sub->height * texelsPerUnit;
  if (box->left >= w || box->top >= h || box->right > w || box->bottom > h) return false;
  if (flags & kCilLock3D) return box->front < sub->sliceCount && box->back <= sub->sliceCount;
  return true;
}

// The address of the locked region from the slice base and the pitches.
void writeAddress(const CilResource* r, uint8_t* base, uint32_t rowPitch, uint32_t slicePitch, uint32_t flags,
                  const CilLockRequest* request) {
  const CilLockBox* box = request->box;
  uint8_t* address = base;
  if (box && (flags & kCilLockByteOffset)) {
    address = base + box->left;
  } else if (box && (flags & (kCilLock2D | kCilLock3D))) {
    const uint64_t bytes = (r->bitsPerElement + 7) / 8;
    const uint64_t x = isBlock(r) ? box->left / 4 : box->left;
    const uint64_t y = isBlock(r) ? box->top / 4 : box->top;
    address = base + x * bytes + y * rowPitch;
    if (flags & kCilLock3D) address += static_cast<uint64_t>(box->front) * slicePitch;
  }
  *request->address = address;
  if (request->rowPitch) *request->rowPitch = rowPitch;
  if (request->slicePitch) *request->slicePitch = slicePitch;
}

bool antiAliasedGroups(const CilResource* r) {
  return (r->colourGroup && r->colourGroup->samples) || (r->depthGroup && r->depthGroup->samples);
}

CilBltDesc wholeSubresource(CilResource* source, CilResource* target, uint32_t index, const CilSubresource* sub) {
  CilBltDesc blt = {};
  blt.source = source;
  blt.sourceSubresource = index;
  blt.target = target;
  blt.targetSubresource = index;
  blt.sourceBox = {0, 0, static_cast<int32_t>(sub->width), static_cast<int32_t>(sub->height), 0,
                   static_cast<int32_t>(sub->sliceCount)};
  blt.targetBox = blt.sourceBox;
  return blt;
}

// The subresources whose copy (staging or shadow, in or back) is being made
// on this thread, innermost first. The copy locks the subresource itself;
// that lock cannot go through a copy of the same subresource again, which
// would start the same copy without end.
struct CopyInProgress {
  const CilResource* resource;
  uint32_t subresource;
  const CopyInProgress* outer;
};
thread_local const CopyInProgress* copiesInProgress = nullptr;

bool copyInProgress(const CilResource* r, uint32_t index) {
  for (const CopyInProgress* c = copiesInProgress; c; c = c->outer)
    if (c->resource == r && c->subresource == index) return true;
  return false;
}

// A stencil buffer of its own (not the stencil part of a depth buffer). The
// 3D engine copies such a plane only as the extra pass of a depth copy and
// refuses it alone, so its copy to and from a lock's copy is made by the
// processor.
bool standaloneStencil(const CilResource* r) {
  return (r->usage & kCilUsageStencil) && !(r->usage & kCilUsageDepth);
}

// The copy between a subresource and its copy, marked in progress.
HRESULT copySubresource(CilDevice* device, CilResource* r, uint32_t index, const CilBltDesc* blt) {
  const CopyInProgress mark = {r, index, copiesInProgress};
  copiesInProgress = &mark;
  HRESULT status = cilBltDispatch(device, blt);
  if (status == E_FAIL && (standaloneStencil(blt->source) || standaloneStencil(blt->target)))
    status = cilCpuBlt(device, blt);
  copiesInProgress = mark.outer;
  return status;
}

HRESULT lockCopy(CilDevice* device, CilLockRequest* request, uint32_t flags) {
  CilLockRequest copy = *request;
  copy.flags = flags;
  CilResource* r = request->resource;
  if ((r->creation & kCilCreateNoTiling) && !(r->layout & kCilLayoutPacked422)) {
    return cilLockThroughShadow(device, &copy);
  }
  copy.flags &= ~(kCilLockNoOverwrite | kCilLockDiscard);
  return cilLockThroughStaging(device, &copy);
}

}  // namespace

HRESULT cilLockSubresource(CilDevice* device, CilLockRequest* request) {
  if (!request || !request->resource || !request->address) return kCilLockInvalidRegion;
  CilResource* r = request->resource;
  const uint32_t index = request->subresource;
  if (!r->subresources || index >= r->subresourceCount) return kCilLockInvalidRegion;
  CilSubresource* sub = &r->subresources[index];
  uint32_t flags = request->flags;
  if (!regionInside(r, sub, flags, request->box)) return kCilLockInvalidRegion;
  CilAllocRecord* a = allocationOf(r, sub);

  const bool shadowMemory = isShadow(r) && sub->slices[0].cpuAddress;
  const bool noAllocation = !a || !a->allocation;
  if (shadowMemory || noAllocation || (a->lockCount && a->mapped)) {
    uint8_t* base = (shadowMemory || noAllocation) ? static_cast<uint8_t*>(sub->slices[0].cpuAddress)
                                                   : static_cast<uint8_t*>(a->mapped) + sub->slices[0].byteOffset;
    writeAddress(r, base, sub->rowPitch, sub->sliceSize, flags, request);
    if (a) ++a->lockCount;
    if (a && !(flags & kCilLockReadOnly)) a->flags |= kCilAllocRecordCpuWrites;
    ++r->lockCount;
    return 0;
  }

  if (osAlternativeHook) cilFlushAndSubmit(device);
  if (!(flags & (kCilLockReadOnly | kCilLockNoCpuMark))) {
    cilSetSubresourceBits(r, kCilCpuAccessLocked, index, 1);
    if (r->depthGroup && r->depthGroup->stencil) cilSetSubresourceBits(r->depthGroup->stencil, kCilCpuAccessLocked, index, 1);
  }
  if ((r->layout & kCilLayoutAntiAliased) || antiAliasedGroups(r) || (sub->flags & kCilSubCompanion)) {
    const HRESULT status = cilResolveSubresource(device, r, index, (flags & kCilLockReadOnly) ? 0 : 1);
    if (status < 0) return status;
  }

  // An outstanding shadow lock: this lock goes to the linked resource.
  CilSubresource* counted = nullptr;
  if (sub->lockRedirect && !(flags & kCilLockSelf) && r->linked && index < r->linked->subresourceCount) {
    counted = sub;
    ++sub->lockRedirect;
    r = r->linked;
    sub = &r->subresources[index];
    a = allocationOf(r, sub);
    if (!a || !a->allocation) {
      writeAddress(r, static_cast<uint8_t*>(sub->slices[0].cpuAddress), sub->rowPitch, sub->sliceSize, flags, request);
      ++request->resource->lockCount;
      return 0;
    }
  }
  const auto undo = [&](HRESULT status) {
    if (counted) --counted->lockRedirect;
    return status;
  };

  // Copy path or direct mapping.
  const bool multiGpu = device->gpuCount > 1;
  if (!(flags & kCilLockSelf)) {
    if (sub->flags & kCilSubCompressed) {
      flags = (flags | kCilLockThroughCopy) & ~(kCilLockNoOverwrite | kCilLockDiscard);
    } else if (((r->layout & kCilLayoutTiled) && !(r->state & kCilStateSwizzledAperture)) ||
               (multiGpu && (r->creation & 0x800))) {
      flags |= kCilLockThroughCopy;
    } else if ((r->layout & kCilLayoutPitchAligned) && (flags & kCilLockCopyPitch) &&
               sub->rowPitch != sub->packedRowBytes) {
      flags = (flags | kCilLockThroughCopy) & ~(kCilLockNoOverwrite | kCilLockDiscard);
    }
  } else if (multiGpu && (r->creation & 0x800)) {
    flags |= kCilLockThroughCopy;
  }

  bool promoted = false;
  if (!(r->creation & kCilCreateNoTiling)) {
    flags &= ~(kCilLockNoOverwrite | kCilLockDiscard);
  } else {
    if (profileOf(device) == kProfileDiscardBuffers && (r->usage & (kCilUsageBuffer20 | kCilUsageBuffer40)) &&
        r->placement != kPlacementCpu) {
      flags |= kCilLockDiscard;
    }
    if (a->flags & kCilAllocRecordPersistent) {
      if ((flags & kCilLockReadOnly) || ((flags & kCilLockNoOverwrite) && !(flags & kCilLockDiscard))) {
        writeAddress(r, static_cast<uint8_t*>(a->mapped) + sub->slices[0].byteOffset, sub->rowPitch, sub->sliceSize,
                     flags, request);
        ++a->lockCount;
        ++request->resource->lockCount;
        return 0;
      }
      MmUnlockRequest unlock = {1, &a->allocation};
      const HRESULT status = mmUnlock(device->cmContext, &unlock);
      if (status < 0) return undo(status);
      a->flags &= ~(kCilAllocRecordPersistent | kCilAllocRecordMapped | kCilAllocRecordLockWaited);
      a->mapped = nullptr;
    } else if ((flags & kCilLockNoOverwrite) && (a->flags & kCilAllocRecordAperture) &&
               profileOf(device) != kProfileKeepWaiting) {
      flags |= kCilLockDoNotWait;
      promoted = true;
    }
  }

  // The lock a copy of this subresource makes of it maps it directly.
  const bool copying = copyInProgress(request->resource, index);
  if (copying) flags &= ~kCilLockThroughCopy;
  for (uint32_t attempt = 0;; ++attempt) {
    if (flags & kCilLockThroughCopy) {
      a->flags = (flags & kCilLockDiscard) ? (a->flags | kCilAllocRecordWriteBack)
                                           : (a->flags & ~kCilAllocRecordWriteBack);
      const HRESULT status = lockCopy(device, request, flags);
      return status < 0 ? undo(status) : status;
    }
    uint32_t mmFlags = kMmLockEntire | (flags & kMmLockReadWriteBits);
    if (svcReferenceState(a->allocation) != 0) {
      if (!(flags & kCilLockDiscard)) cmSubmitBuffer(device->cmContext);
    } else if (flags & kCilLockDiscard) {
      mmFlags |= kMmLockNoWaitNeeded;
    }
    if (flags & kCilLockDiscard) mmFlags |= kMmLockDiscard;
    if (flags & kCilLockDoNotWait) mmFlags |= kMmLockDoNotWait;
    // The CPU sees a tiled resource's rows linear through an unswizzling
    // range; a lock of the resource itself wants its stored (tiled) bytes,
    // which its callers address by the tiled layout.
    if ((r->state & kCilStateSwizzledAperture) && !(flags & kCilLockSelf)) mmFlags |= kMmLockSwizzled;
    if (promoted) mmFlags |= kMmLockPromoted;
    MmLockRequest lock = {};
    lock.allocation = a->allocation;
    lock.flags = mmFlags;
    const HRESULT status = mmLock(device->cmContext, &lock);
    if (status < 0) {
      if (status == kCilLockStillDrawing) return undo(kCilLockStillDrawing);
      if (status == kCilLockNoDirectMapping && attempt == 0 && !copying) {
        flags |= kCilLockThroughCopy;
        continue;
      }
      return undo(status);
    }
    a->flags |= kCilAllocRecordMapped;
    a->mapped = lock.cpuAddress;
    if ((flags & kCilLockNoOverwrite) && (a->flags & kCilAllocRecordApertureBuffer) &&
        (r->creation & kCilCreateNoTiling)) {
      a->flags |= kCilAllocRecordPersistent;
    }
    writeAddress(r, static_cast<uint8_t*>(a->mapped) + sub->slices[0].byteOffset, sub->rowPitch, sub->sliceSize, flags,
                 request);
    request->resource->state = lock.storageChanged ? (request->resource->state | kCilStateNoWait)
                                                   : (request->resource->state & ~kCilStateNoWait);
    ++a->lockCount;
    a->flags = (mmFlags & kMmLockDoNotWait) ? (a->flags & ~kCilAllocRecordLockWaited)
                                            : (a->flags | kCilAllocRecordLockWaited);
    if (!(flags & kCilLockReadOnly)) a->flags |= kCilAllocRecordCpuWrites;
    ++request->resource->lockCount;
    return 0;
  }
}

HRESULT cilLockThroughShadow(CilDevice* device, CilLockRequest* request) {
  CilResource* r = request->resource;
  const uint32_t index = request->subresource;
  CilStagingRequest create = {};
  create.source = r;
  create.subresource = index;
  create.kind = 1;
  create.flags = kCilStagingReuse | ((request->flags & kCilLockCopyPitch) ? kCilRequestCopyLayout4 : 0);
  create.instanceCount = r->instanceCount;
  HRESULT status = cilCreateShadowResource(device, &create);
  if (status < 0) return status;
  CilResource* shadow = r->linked;
  if (!shadow || index >= shadow->subresourceCount) return kCilLockInvalidRegion;
  CilSubresource* target = &shadow->subresources[index];
  if (!target->slices[0].cpuAddress) {
    const uint64_t size = 8ull * (shadow->allocations ? shadow->allocations[0].size : 0);
    if (size == 0 || size > 0xFFFFFFFFull) {
      osDebugPrint(1, "CIL_OS: Invalid SizeInBytes passed to osAllocUserMem\r\n");
      return kCilLockOutOfMemory;
    }
    void* block = nullptr;
    if (osAllocMem(static_cast<uint32_t>(size), kOsTagPool, &block) != kOsMemOk) return kCilLockOutOfMemory;
    std::memset(block, 0, static_cast<size_t>(size));
    for (uint32_t z = 0; z < target->sliceCount; ++z) {
      target->slices[z].cpuAddress = static_cast<uint8_t*>(block) + static_cast<uint64_t>(z) * target->sliceSize;
    }
    r->state |= kCilStateCreated;
  }
  if (!(request->flags & kCilLockDiscard) && (r->state & kCilStateCreated)) {
    const CilBltDesc blt = wholeSubresource(r, shadow, index, &r->subresources[index]);
    status = copySubresource(device, r, index, &blt);
    if (status < 0) return status;
    r->state &= ~kCilStateCreated;
  }
  ++r->subresources[index].lockRedirect;
  writeAddress(r, static_cast<uint8_t*>(target->slices[0].cpuAddress), target->rowPitch, target->sliceSize,
               request->flags, request);
  ++r->lockCount;
  return 0;
}

HRESULT cilLockThroughStaging(CilDevice* device, CilLockRequest* request) {
  CilResource* r = request->resource;
  const uint32_t index = request->subresource;
  CilStagingRequest create = {};
  create.source = r;
  create.subresource = index;
  create.kind = 1;
  create.flags = kCilStagingReuse | ((request->flags & kCilLockCopyPitch) ? kCilRequestCopyLayout4 : 0);
  create.instanceCount = r->instanceCount;
  HRESULT status = cilCreateStagingResource(device, &create, 0);
  if (status < 0) return status;
  CilResource* staging = create.staging;
  if (!staging || index >= staging->subresourceCount) return kCilLockInvalidRegion;
  // The unlock writes back from the linked resource: a new staging copy
  // becomes it.
  if (!r->linked) r->linked = staging;
  const CilBltDesc blt = wholeSubresource(r, staging, index, &r->subresources[index]);
  status = copySubresource(device, r, index, &blt);
  if (status < 0) return status;
  CilSubresource* sub = &r->subresources[index];
  if (r->userCopy) {
    writeAddress(r, static_cast<uint8_t*>(r->userCopy) + sub->slices[0].byteOffset, sub->rowPitch, sub->sliceSize,
                 request->flags, request);
    ++sub->lockRedirect;
    ++r->lockCount;
    return 0;
  }
  CilSubresource* target = &staging->subresources[index];
  CilAllocRecord* a = allocationOf(staging, target);
  if (!a || !a->allocation) return kCilLockInvalidRegion;
  if (svcReferenceState(a->allocation) != 0) cmSubmitBuffer(device->cmContext);
  const bool waited = !(request->flags & kCilLockDoNotWait);
  if (!a->lockCount || !a->mapped) {
    MmLockRequest lock = {};
    lock.allocation = a->allocation;
    lock.flags = kMmLockEntire | (waited ? 0 : kMmLockDoNotWait) | (request->flags & kMmLockReadWriteBits);
    status = mmLock(device->cmContext, &lock);
    if (status < 0) return status;
    a->flags |= kCilAllocRecordMapped;
    a->mapped = lock.cpuAddress;
  }
  ++sub->lockRedirect;
  writeAddress(staging, static_cast<uint8_t*>(a->mapped) + target->slices[0].byteOffset, target->rowPitch,
               target->sliceSize, request->flags, request);
  ++a->lockCount;
  a->flags = waited ? (a->flags | kCilAllocRecordLockWaited) : (a->flags & ~kCilAllocRecordLockWaited);
  if (!(request->flags & kCilLockReadOnly)) a->flags |= kCilAllocRecordCpuWrites;
  ++r->lockCount;
  return 0;
}

HRESULT cilUnlockSubresource(CilDevice* device, CilUnlockRequest* request) {
  if (!request || !request->resource) return kCilLockInvalidRegion;
  CilResource* r = request->resource;
  const uint32_t index = request->subresource;
  if (!r->subresources || index >= r->subresourceCount) return kCilLockInvalidRegion;
  CilSubresource* sub = &r->subresources[index];
  CilAllocRecord* a = allocationOf(r, sub);
  // Unmapped after locks that only read: the memory is as the chip left
  // it, and its caches need no sync.
  bool unmapped = false, wroteBack = false, readOnly = false;

  if (r->userCopy && sub->lockRedirect) {
    const HRESULT status = cilWriteBackStagingCopy(device, r, index);
    if (status < 0) return status;
    --sub->lockRedirect;
    wroteBack = true;
  } else if (!r->userCopy && sub->lockRedirect && !(request->flags & kCilUnlockSelf)) {
    CilResource* linked = r->linked;
    if (linked && !isShadow(linked)) {
      CilUnlockRequest staged = {linked, index, 0};
      const HRESULT status = cilUnlockSubresource(device, &staged);
      if (status < 0) return status;
    }
    if (linked) {
      CilBltDesc blt = wholeSubresource(linked, r, index, sub);
      if (a && (a->flags & kCilAllocRecordWriteBack)) blt.flags |= kCilBltWriteBack;
      const HRESULT status = copySubresource(device, r, index, &blt);
      if (a) a->flags &= ~kCilAllocRecordWriteBack;
      if (status < 0) return status;
    }
    --sub->lockRedirect;
    wroteBack = true;
  } else {
    if (!a || a->lockCount == 0) return 0;
    if (a->lockCount == 1) {
      if (r->placement == kPlacementCpu) r->state |= kCilStateCreated;
      const bool keep = !a->allocation || isShadow(r);
      if (!keep && (!(a->flags & kCilAllocRecordPersistent) || (request->flags & kCilUnlockAlwaysUnmap) ||
                    (a->flags & kCilAllocRecordLockWaited))) {
        MmUnlockRequest unlock = {1, &a->allocation};
        const HRESULT status = mmUnlock(device->cmContext, &unlock);
        if (status < 0) return status;
        readOnly = !(a->flags & kCilAllocRecordCpuWrites);
        a->flags &= ~(kCilAllocRecordMapped | kCilAllocRecordCpuWrites);
        unmapped = true;
      }
    }
    --a->lockCount;
    if (!(a->flags & kCilAllocRecordMapped)) {
      a->mapped = nullptr;
      a->flags &= ~(kCilAllocRecordPersistent | kCilAllocRecordLockWaited);
    }
  }
  if (r->lockCount) --r->lockCount;
  if ((unmapped && !readOnly) || wroteBack) cilEmitSurfaceSync(device, r, nullptr, 0);
  if (wroteBack) r->state &= ~kCilStateCreated;
  return 0;
}

}  // namespace zticd
