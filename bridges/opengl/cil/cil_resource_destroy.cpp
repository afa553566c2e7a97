// Destruction of CIL resources, staging and shadow copies, device-use
// registration and the CPU-access bits of subresources.
#include "cil_resource_destroy.h"

#include <cstddef>
#include <cstring>

#include "alloc_manager.h"
#include "chip/cil_surface_slots.h"
#include "cil_device.h"
#include "cil_queries.h"
#include "cil_packets.h"
#include "cil_resource_create.h"
#include "cil_resource_neighbours.h"
#include "cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "vidmem_suballoc.h"

namespace zticd {

namespace {

constexpr uint32_t kOsTagShadow = 0x30745A44;  // "DZt0"
constexpr uint32_t kPerSubresourceUsage = kCilUsageVideoTiled | kCilUsagePerSubresource | kCilUsageCopiesOfFirst;

using RecordList = CilRecordList;
// Command-context indices of an adapter (its context table's pairs).
constexpr uint32_t kContextIndices = 256;

void collectRecords(CilResource* r, RecordList* list) { cilCollectAllocationRecords(r, list); }

bool fenceReachedOn(CmContext* c, const CilRetiredAllocations* e) {
  if (!c || !c->fenceCompleted || !c->fenceObjects[e->engine]) return true;
  return c->fenceCompleted(c, c->fenceObjects[e->engine]) >= e->fence;
}

// An entry another context parked (the device was bound to it then): that
// context may since have gone with its thread, so it is read only while it
// still stands at its index in the adapter's context table, under the
// sub-allocator's lock, under which a context leaves the table before it
// is freed.
bool fenceReached(CilDevice* device, const CilRetiredAllocations* e) {
  CmContext* current = device->cmContext;
  if (e->context == current) return fenceReachedOn(current, e);
  MmHeap* heap = current && current->adapter ? current->adapter->subAllocator : nullptr;
  if (heap) EnterCriticalSection(heap->lock);
  CmContext** table = current && current->contextTable ? current->contextTable(current) : nullptr;
  const bool standing = table && e->contextIndex < kContextIndices && table[2 * e->contextIndex] == e->context;
  const bool reached = !standing || fenceReachedOn(e->context, e);
  if (heap) LeaveCriticalSection(heap->lock);
  return reached;
}

// Freed through the device's own context: the one that parked the entry may
// be gone.
void releaseEntry(CilDevice* device, CilRetiredAllocations* e) {
  if (e->resource) {
    MmFreeRequest free = {e->resource, 0, nullptr};
    mmFree(device->cmContext, &free);
    osFreeMem(e->resource);
  }
  if (e->count) {
    MmFreeRequest free = {nullptr, e->count, e->allocations};
    mmFree(device->cmContext, &free);
  }
  osFreeMem(e);
}

// The GPU's last use of the resource: the engine of the buffer that used its
// main allocation and that buffer's fence; -1 when none is known.
int32_t lastUseEngine(const CilDevice* device, const CilResource* r) {
  if (!device->cmContext || !r->allocations || !r->allocations[0].allocation) return -1;
  return mmReferencingEngine(device->cmContext, r->allocations[0].allocation);
}

// A resource owns its first allocation unless it was opened on existing
// allocations or took the allocation over from a source. The state bit of
// a taken-over allocation is also the creator's usage bit of a texture that
// is only sampled: only with the no-own-allocation bit beside it does it
// mean the allocation is another resource's (a sampled texture's
// allocation is its own and goes with it).
bool ownsMainAllocation(const CilResource* r) {
  const bool takenOver = (r->state & kCilStateTakenOver) && (r->state & kCilStateNoOwnAllocation);
  return !(r->layout & kCilLayoutOpened) && !takenOver && r->allocations && r->allocations[0].allocation;
}

// Parks what would be released now on the device's retire list; false when
// it could not (the caller then releases at once).
bool park(CilDevice* device, int32_t engine, uint64_t fence, SvcResource* owner, SvcAllocation** list,
          uint32_t count) {
  void* memory = nullptr;
  if (osAllocMem(sizeof(CilRetiredAllocations), kOsTagPool, &memory) != kOsMemOk) return false;
  auto* e = static_cast<CilRetiredAllocations*>(memory);
  e->context = device->cmContext;
  e->contextIndex = device->cmContext ? device->cmContext->contextIndex : 0;
  e->engine = static_cast<uint32_t>(engine);
  e->fence = fence;
  if (owner) {
    void* copy = nullptr;
    if (osAllocMem(sizeof(SvcResource), kOsTagPool, &copy) != kOsMemOk) {
      osFreeMem(e);
      return false;
    }
    auto* resource = static_cast<SvcResource*>(copy);
    *resource = *owner;
    for (SvcAllocation* a = resource->allocations; a; a = a->next) a->resource = resource;
    std::memset(owner, 0, sizeof(*owner));
    e->resource = resource;
  }
  for (uint32_t i = 0; i < count; ++i) e->allocations[e->count++] = list[i];
  e->next = device->retired;
  device->retired = e;
  return true;
}

HRESULT releaseAllocations(CilDevice* device, CilResource* r, int32_t engine, uint64_t fence) {
  const bool wait = engine >= 0 && device->cmContext;
  if (r->owner) {
    if (wait) {
      CilRetiredAllocations probe = {nullptr, device->cmContext, static_cast<uint32_t>(engine), fence, nullptr, 0, {}, 0};
      if (!fenceReachedOn(device->cmContext, &probe) && park(device, engine, fence, r->owner, nullptr, 0)) {
        r->owner = nullptr;
        return 0;
      }
    }
    MmFreeRequest free = {r->owner, 0, nullptr};
    const HRESULT status = mmFree(device->cmContext, &free);
    r->owner = nullptr;
    return status;
  }
  if (!ownsMainAllocation(r)) return 0;
  RecordList list;
  collectRecords(r, &list);
  SvcAllocation* handles[kCilMaxAllocations];
  uint32_t count = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    CilAllocRecord* record = list.records[i];
    if (!record->allocation) continue;
    if (count < kCilMaxAllocations) handles[count++] = record->allocation;
    record->allocation = nullptr;
  }
  if (count == 0) return 0;
  if (wait) {
    CilRetiredAllocations probe = {nullptr, device->cmContext, static_cast<uint32_t>(engine), fence, nullptr, 0, {}, 0};
    if (!fenceReachedOn(device->cmContext, &probe) && park(device, engine, fence, nullptr, handles, count)) return 0;
  }
  MmFreeRequest free = {nullptr, count, handles};
  return mmFree(device->cmContext, &free);
}

// Staging and shadow resources share the descriptor copy and creation.
HRESULT createCopy(CilDevice* device, CilResource* source, const CilSizeRequest& size, uint32_t tag, uint32_t placement,
                   uint16_t createFlags, uint32_t extraState, uint32_t creation, uint32_t instances,
                   CilResource** out) {
  const uint32_t bytes = cilGetResourceSize(device, &size);
  void* memory = nullptr;
  if (osAllocMem(bytes, tag, &memory) != kOsMemOk) return kCilOutOfMemory;
  auto* r = static_cast<CilResource*>(memory);
  std::memcpy(r, source, offsetof(CilResource, subresources));
  r->usage = size.usage;
  r->creation = size.creation | creation;
  r->layout = size.layout;
  r->state = size.state | extraState;
  r->owner = nullptr;
  r->placement = placement;
  r->instanceCount = instances;
  CilResourceCreateRequest request = {};
  request.resource = r;
  request.source = source;
  request.flags = createFlags;
  request.instanceCount = instances;
  request.stagingKind = (size.layout >> 24) & 3;
  const HRESULT status = cilCreateResource(device, &request);
  if (status < 0) {
    cilFreeInstanceArrays(r);
    osFreeMem(r->extensions);
    osFreeMem(r);
    return status;
  }
  *out = r;
  return status;
}

uint32_t stagingKindOf(const CilResource* r) { return (r->layout & kCilLayoutStagingMask) >> 24; }

}  // namespace

// Every allocation record of a resource and its companions, in the order the
// destructor and the device-use registration walk them.
void cilCollectAllocationRecords(CilResource* r, CilRecordList* list) {
  list->count = 0;
  if ((r->usage & kPerSubresourceUsage) && r->allocations) {
    for (uint32_t i = 0; i < r->allocationCount && i < r->subresourceCount; ++i) list->add(&r->allocations[i]);
    if (r->allocationCount == 0) list->add(r->allocations);
  } else if (r->allocations) {
    list->add(r->allocations);
  }
  if (CilColourGroup* c = r->colourGroup) {
    if (c->samples) {
      list->addResource(c->samples);
      list->add(c->msaaTable);
      if (c->samples->colourGroup) list->add(c->samples->colourGroup->autoClear);
    }
    list->add(c->autoClear);
  }
  if (CilDepthGroup* d = r->depthGroup) {
    const bool depth = (r->usage & kCilUsageDepth) != 0 || d->summary || d->stencil;
    if (depth) {
      if (d->samples) {
        if (d->samples->depthGroup) list->addResource(d->samples->depthGroup->summary);
        list->addResource(d->samples);
      }
      list->addResource(d->summary);
      list->add(d->autoClear);
      if (CilResource* s = d->stencil) {
        list->addResource(s);
        if (CilDepthGroup* g = s->depthGroup) {
          list->add(g->autoClear);
          if (g->samples) list->addResource(g->samples);
        }
      }
    } else {
      // A stencil-only resource keeps its stencil group in the same slot.
      list->add(d->autoClear);
      if (d->samples) list->addResource(d->samples);
    }
  }
  if (r->sideBuffer) list->add(&r->sideBuffer->allocation);
}

void cilFreeInstanceArrays(CilResource* resource) {
  RecordList list;
  collectRecords(resource, &list);
  for (uint32_t i = 0; i < list.count; ++i) {
    osFreeMem(list.records[i]->instances);
    list.records[i]->instances = nullptr;
    list.records[i]->instanceCount = 0;
  }
}

uint32_t cilRetireResources(CilDevice* device, uint32_t force) {
  uint32_t waiting = 0;
  CilRetiredAllocations** link = &device->retired;
  while (CilRetiredAllocations* e = *link) {
    if (force || fenceReached(device, e)) {
      *link = e->next;
      releaseEntry(device, e);
    } else {
      ++waiting;
      link = &e->next;
    }
  }
  return waiting;
}

HRESULT cilReleaseAfterBuffer(CilDevice* device, SvcAllocation* allocation) {
  CmContext* context = device->cmContext;
  if (!allocation || !context) return 0;
  const int32_t engine = mmReferencingEngine(context, allocation);
  if (engine >= 0 && context->fenceObjects[engine & 1] && context->fenceCompleted) {
    // The buffer takes the next fence of its engine when it is submitted.
    const uint64_t fence = context->fenceValues[engine] + 1;
    if (park(device, engine, fence, nullptr, &allocation, 1)) return 0;
  }
  // Without a fence to wait for, the free waits for the buffer's submission.
  MmFreeRequest free = {nullptr, 1, &allocation};
  return mmFree(context, &free);
}

HRESULT cilDestroyResource(CilDevice* device, CilResource* r) {
  cilRetireResources(device, 0);
  if (device->settings.ZTGDW_DumpTimeStamp && device->timestamps) cilDumpTimestamps(device);
  CilAllocRecord* main = r->allocations;
  if (main && (main->flags & kCilAllocRecordMapped) && main->allocation && device->cmContext) {
    SvcAllocation* mapped = main->allocation;
    MmUnlockRequest unlock = {1, &mapped};
    const HRESULT status = mmUnlock(device->cmContext, &unlock);
    if (status < 0) return status;
    main->flags &= ~kCilAllocRecordMapped;
    main->mapped = nullptr;
  }
  osFreeMem(r->extensions);
  r->extensions = nullptr;
  osFreeMem(r->extraBlock);
  r->extraBlock = nullptr;
  if (CilResource* linked = r->linked) {
    r->linked = nullptr;
    cilDestroyLinkedResource(device, linked);
  }
  osFreeUserMem(r->userCopy);
  r->userCopy = nullptr;
  if (r->layout & kCilLayoutUserMemory) return 0;

  int32_t engine = -1;
  if (r->usage != kCilUsageSideBuffer && device->cmContext) {
    if (!osAlternativeHook) {
      engine = ownsMainAllocation(r) ? lastUseEngine(device, r) : -1;
      if (engine >= 0) cmSubmitBuffer(device->cmContext);
    } else {
      cilFlushAndSubmit(device);
    }
  }
  if (r->colourGroup || r->depthGroup) {
    if (cilReleaseResourceSlots(device, r) == 0 && device->cmContext) {
      cmSubmitBuffer(device->cmContext);
      if (engine < 0) engine = 0;
    }
  }
  const uint64_t fence = engine >= 0 && device->cmContext ? device->cmContext->fenceValues[engine] : 0;

  cilFreeInstanceArrays(r);
  const HRESULT status = device->cmContext ? releaseAllocations(device, r, engine, fence) : 0;

  if (r->perGpu && (r->perGpu[0].flags & kCilPerGpuListed) && device->multiGpuList) {
    const auto index = static_cast<int32_t>(r->perGpu[0].listIndex);
    OsIndexList* list = device->multiGpuList;
    if (index >= 0 && static_cast<uint32_t>(index) < list->capacity &&
        static_cast<CilPerGpuListEntry*>(osIndexListEntry(list, index))->resource == r) {
      static_cast<CilPerGpuListEntry*>(osIndexListEntry(list, index))->resource = nullptr;
      osIndexListUnlink(index, list);
    }
    r->perGpu[0].flags &= ~kCilPerGpuListed;
  }
  if (r->state & kCilStateGroupsOwnBlocks) {
    if (r->colourGroup) {
      osFreeMem(r->colourGroup->samples);
      r->colourGroup->samples = nullptr;
    }
    if (r->depthGroup) {
      osFreeMem(r->depthGroup->samples);
      r->depthGroup->samples = nullptr;
    }
  }
  for (CilResource*& owned : r->owned) {
    if (!owned) continue;
    cilDestroyResource(device, owned);
    osFreeMem(owned);
    owned = nullptr;
  }
  return status;
}

HRESULT cilEnterPerGpuList(CilDevice* device, CilResource* r) {
  OsIndexList* list = device->multiGpuList;
  if (!list || !r->perGpu || (r->perGpu[0].flags & kCilPerGpuListed)) return 0;
  const int32_t index = osIndexListTake(list);
  if (index < 0) return kCilOutOfMemory;
  static_cast<CilPerGpuListEntry*>(osIndexListEntry(list, index))->resource = r;
  osIndexListInsert(list, index);
  r->perGpu[0].listIndex = static_cast<uint32_t>(index);
  r->perGpu[0].flags |= kCilPerGpuListed;
  return 0;
}

HRESULT cilCreateStagingResource(CilDevice* device, CilStagingRequest* request, uint32_t copy) {
  CilResource* source = request->source;
  CilResource* linked = source->linked;
  const uint32_t sub = request->subresource;
  const bool reuseAllowed = (request->flags & kCilStagingReuse) ||
                            (sub < source->subresourceCount && source->subresources[sub].lockRedirect == 0);
  if (linked && reuseAllowed && stagingKindOf(linked) == request->kind &&
      ((request->flags & kCilStagingReuse) || request->kind == 2 || (linked->layout & kCilLayoutPitchAligned))) {
    request->staging = linked;
  } else {
    CilSizeRequest size = {};
    size.usage = source->usage & kCilUsageCopiesOfFirst;
    if (source->state & 0x10000) size.usage |= kCilUsageTexture;
    if (request->kind == 2) {
      const uint32_t depthClass = (source->layout >> 19) & 0xF;
      if (depthClass > 1) size.usage |= kCilUsageDepth;
      if (depthClass & 1) size.usage |= kCilUsageStencil;
    }
    size.layout = request->kind << 24;
    size.dimension = source->dimension;
    size.subresourceCount = source->subresourceCount;
    size.depth = source->depth;
    uint32_t placement;
    uint16_t flags = 0;
    if (request->kind == 2) {
      placement = (size.usage & (kCilUsageDepth | kCilUsageStencil)) ? 2 : 4;
      flags |= kCilRequestTiled;
    } else {
      placement = 4;
      if (!((request->flags & kCilStagingCopyLayout) && !(source->state & kCilStateForceAutoClear))) {
        flags |= kCilRequestPitchAligned;
      }
    }
    flags |= request->flags & kCilStagingCopyLayout;
    if (request->flags & kCilStagingForceVideo) {
      placement = 2;
      flags = (flags & ~kCilRequestTiled) | kCilRequestPitchAligned;
    }
    const uint32_t state = ((request->flags & kCilStagingReuse) ? 0 : kCilStateStaging) | kCilStateStagingCopy;
    const uint32_t creation = (request->flags & kCilStagingCached) ? 0x10 : 0;
    CilResource* staging = nullptr;
    const HRESULT status = createCopy(device, source, size, kOsTagPool, placement, flags, state, creation,
                                      request->instanceCount, &staging);
    if (status < 0) return status;
    staging->state &= ~kCilStateShadow;
    request->staging = staging;
  }
  if (!copy) return 0;
  CilResource* staging = request->staging;
  if (sub >= source->subresourceCount) return static_cast<HRESULT>(0x80070057);
  const CilSubresource& s = source->subresources[sub];
  CilBltDesc blt = {};
  blt.source = source;
  blt.sourceSubresource = sub;
  blt.target = staging;
  blt.targetSubresource = (request->flags & kCilStagingIntoFirst) ? 0 : sub;
  blt.sourceBox = {0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height), 0,
                   static_cast<int32_t>(s.sliceCount)};
  blt.targetBox = blt.sourceBox;
  return cilBltDispatch(device, &blt);
}

HRESULT cilCreateShadowResource(CilDevice* device, CilStagingRequest* request) {
  CilResource* source = request->source;
  if (source->linked) {
    request->staging = source->linked;
    return 0;
  }
  CilSizeRequest size = {};
  size.layout = (request->kind & 3) << 24;
  size.dimension = source->dimension;
  size.subresourceCount = source->subresourceCount;
  size.depth = source->depth;
  uint16_t flags = request->flags & kCilStagingCopyLayout;
  if (!((request->flags & kCilStagingCopyLayout) && !(source->state & kCilStateForceAutoClear))) {
    flags |= kCilRequestPitchAligned;
  }
  const uint32_t state = ((request->flags & kCilStagingReuse) ? 0 : kCilStateStaging) | kCilStateStagingCopy;
  CilResource* shadow = nullptr;
  const HRESULT status =
      createCopy(device, source, size, kOsTagShadow, 1, flags, state, 0, request->instanceCount, &shadow);
  if (status < 0) return status;
  shadow->state |= kCilStateShadow;
  source->linked = shadow;
  request->staging = shadow;
  return status;
}

HRESULT cilBindSurfaceAsTexture(CilDevice* device, CilResource* resource) {
  RecordList list;
  collectRecords(resource, &list);
  const auto index = static_cast<int32_t>(device->deviceIndex);
  for (uint32_t i = 0; i < list.count; ++i) {
    CilAllocRecord* record = list.records[i];
    uint32_t slot = record->instanceCount;
    for (uint32_t k = 0; k < record->instanceCount; ++k) {
      if (record->instances[k].value == -1) {
        slot = k;
        break;
      }
    }
    if (slot == record->instanceCount) {
      void* grown = nullptr;
      if (osAllocMem((record->instanceCount + 1) * sizeof(CilAllocInstance), kOsTagPool, &grown) != kOsMemOk) {
        return kCilBindFailed;
      }
      if (record->instanceCount) {
        std::memcpy(grown, record->instances, record->instanceCount * sizeof(CilAllocInstance));
      }
      osFreeMem(record->instances);
      record->instances = static_cast<CilAllocInstance*>(grown);
      ++record->instanceCount;
    }
    record->instances[slot] = {kCilInstanceFree, index};
  }
  return 0;
}

HRESULT cilUnbindSurfaceAsTexture(CilDevice* device, CilResource* resource) {
  RecordList list;
  collectRecords(resource, &list);
  const auto index = static_cast<int32_t>(device->deviceIndex);
  for (uint32_t i = 0; i < list.count; ++i) {
    CilAllocRecord* record = list.records[i];
    for (uint32_t k = 0; k < record->instanceCount; ++k) {
      if (record->instances[k].value == index) record->instances[k] = {kCilInstanceFree, -1};
    }
  }
  return 0;
}

void cilSetSubresourceBits(CilResource* r, uint32_t mode, uint32_t first, uint32_t count) {
  if (r->dimension == kCilDimVolume) count = 1;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  const uint32_t bits = (mode & 3) << kCilSubCpuAccessShift;
  const uint32_t clear = ~(3u << kCilSubCpuAccessShift);
  auto mark = [&](CilResource* target) {
    if (!target) return;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t index = uint64_t{first} + uint64_t{i} * levels;
      if (index >= target->subresourceCount) break;
      CilSubresource& s = target->subresources[index];
      s.flags = (s.flags & clear) | bits;
    }
  };
  if (!r->depthGroup) {
    CilResource* samples = r->colourGroup ? r->colourGroup->samples : nullptr;
    const bool antiAliased = (r->layout & kCilLayoutAntiAliased) && samples;
    if (mode > 1) {
      r->state |= kCilStateBusy;
      if (antiAliased) samples->state |= kCilStateBusy;
    }
    mark(r);
    if (antiAliased) mark(samples);
    return;
  }
  CilResource* target = ((r->layout & kCilLayoutAntiAliased) && r->depthGroup->samples) ? r->depthGroup->samples : r;
  if (mode > 1) {
    r->state |= kCilStateBusy;
    target->state |= kCilStateBusy;
  }
  mark(target);
}

HRESULT cilCreateDummyTexture(CilDevice* device, CilResource** out) {
  CilSizeRequest size = {};
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  const uint32_t bytes = cilGetResourceSize(device, &size);
  void* memory = nullptr;
  if (osAllocMem(bytes, kOsTagPool, &memory) != kOsMemOk) return kCilOutOfMemory;
  auto* r = static_cast<CilResource*>(memory);
  r->placement = 6;
  r->dimension = kCilDimTex2D;
  r->width = r->height = kCilDummyTextureSize;
  r->depth = 1;
  r->mipLevels = 1;
  r->arraySize = 1;
  r->subresourceCount = 1;
  r->sampleCount = 1;
  r->instanceCount = 1;
  r->format = kCilDummyTextureFormat;
  CilResourceCreateRequest request = {};
  request.resource = r;
  const HRESULT status = cilCreateResource(device, &request);
  if (status < 0) {
    cilFreeInstanceArrays(r);
    osFreeMem(r);
    return status;
  }
  *out = r;
  return status;
}

}  // namespace zticd
