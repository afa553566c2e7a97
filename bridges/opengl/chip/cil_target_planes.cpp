// Attaching and detaching the second (multisample) planes of colour and
// depth-stencil targets, and keeping the targets of a clear in agreement:
// either every target has its second plane or none has.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "allocation_private_data.h"
#include "cil/alloc_manager.h"
#include "cil/alloc_thunks.h"
#include "chip/cil_msaa_planes.h"
#include "chip/cil_resolve.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_layout.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "chip/cil_fast_clear.h"
#include "chip/cil_clear_views.h"

namespace zticd {

namespace {

// Also returned when a resource has no colour or depth group to hang a plane on.
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);

constexpr uint32_t kPaired = 0x2;               // layout
constexpr uint32_t kPlaneSurface = 0x1000;      // layout of a plane
constexpr uint32_t kPackedLayout = 0x800;       // layout
constexpr uint32_t kCompanionKeepsOut = 0x10;   // layout (family 0x40000)
constexpr uint32_t kDepthWide = 0x40000;        // layout, cleared on a first-level companion
constexpr uint32_t kUsageRecorded = 0x8;        // usage: writes are recorded
constexpr uint32_t kUsagePerGpu = 0x100;
constexpr uint32_t kUsageCopies = 0x4000;
constexpr uint32_t kStateShareable = 0x80;
// Set, like the owns-plane bit, when an attach creates the plane. Detach reads this bit to decide
// whether to mark the surface as detached, and the owns-plane bit to decide whether to free the
// plane. A plane that existed before the attach is kept for the next one.
constexpr uint32_t kStateAttachedHere = 0x800000;
constexpr uint32_t kStateDetached = 0x1000000;
constexpr uint32_t kStateWantsPlane = 0x4000000;
constexpr uint32_t kStateOwnsPlane = 0x8000000;
constexpr uint32_t kStateDetachClears = 0x10000000;
constexpr uint32_t kStateWritten = 0x20000000;
constexpr uint32_t kSubFastClearable = 0x2;
constexpr uint32_t kSubTiled = 0x100;
constexpr uint32_t kSubShadowState = 0x200000;
constexpr uint32_t kModeAttached = 1;
constexpr uint32_t kModeNone = 7;
constexpr uint32_t kSummaryFormat = 93;
// The largest attach is depth with a separate stencil: plane, summary and companion for depth,
// plane and companion for stencil, which makes 5. A colour attach needs at most 3.
constexpr uint32_t kMaxPlaneAllocations = 8;

bool paired(const CilResource* r) { return r && (r->layout & kPaired); }

// Two-bit state of a subresource's contents. The move code resolves states 2 and 3 for colour; for
// depth it repeats state 2 as a clear and resolves state 3. State 1 matters only for a pending
// auxiliary reset on colour detach, and 0 moves nothing.
uint32_t subState(const CilSubresource* s) { return (s->flags >> kCilSubCpuAccessShift) & 3; }

// Returns the subresource's first slice record, or null for a null resource or an index out of
// range, so callers can pass a missing plane or partner.
CilSliceRecord* sliceOf(CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? r->subresources[n].slices : nullptr;
}
CilSubresource* subOf(CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}

// The resource's twelve binding-mask words go into the device's accumulators.
void recordWrites(CilDevice* device, const CilResource* r) {
  if (!r || !(r->usage & kUsageRecorded)) return;
  for (uint32_t i = 0; i < 12; ++i) device->staleBindingMasks[i] |= r->bindingMasks[i];
}

// A volume needs one record per depth slice of each level, with at least one per level: depth 16
// with 5 levels gives 16 + 8 + 4 + 2 + 1 = 31. The level < 32 test keeps the shift within its
// defined range.
uint32_t sliceRecords(const CilResource* r) {
  if (r->dimension != kCilDimVolume) return r->subresourceCount;
  uint32_t count = 0;
  for (uint32_t level = 0; level < r->subresourceCount; ++level) {
    const uint32_t d = level < 32 ? r->depth >> level : 0;
    count += d ? d : 1;
  }
  return count;
}

// One heap block holds a plane's records: the resource, its subresource and
// slice records, its allocation record, its companion group and, as asked,
// the auxiliary-data memory, the fast-clear companion memory and a
// first-level companion resource.
using Carver = CilBlockWalker;

// A summary may be asked for only with colour false, because carvePlane links it through the
// plane's depth group.
struct PlaneParts {
  bool colour;
  bool auxData;
  bool companion;
  bool summary;
};

// These pointers all lead into one heap block. The plane is carved first and therefore sits at the
// block's start, which is what lets the detach functions release everything with osFreeMem(plane).
struct Plane {
  CilResource* plane;
  CilAllocRecord* auxData;
  CilAllocRecord* companion;
  CilResource* summary;
};

// Every take comes before the null test, so that the sizing pass, which has no memory behind it,
// still counts all four pieces.
CilResource* carveSurface(Carver* c, const CilResource* like) {
  auto* r = c->take<CilResource>();
  auto* subs = c->take<CilSubresource>(like->subresourceCount);
  auto* slices = c->take<CilSliceRecord>(sliceRecords(like));
  auto* allocation = c->take<CilAllocRecord>();
  if (!r) return nullptr;
  r->subresources = subs;
  r->allocations = allocation;
  r->allocationRecordCount = 1;
  allocation->resource = r;
  // Hands each subresource its run of slice records. The step must match sliceRecords, or the last
  // runs would reach past the records taken: for a volume of depth 4 with 3 levels the runs start
  // at 0, 4 and 6, out of 7 records.
  uint32_t next = 0;
  for (uint32_t i = 0; i < like->subresourceCount; ++i) {
    subs[i].slices = slices + next;
    const uint32_t d = like->dimension == kCilDimVolume && i < 32 ? like->depth >> i : 0;
    next += d ? d : 1;
  }
  return r;
}

CilAllocRecord* carveTable(Carver* c, const CilResource* like) {
  auto* table = c->take<CilAllocRecord>();
  auto* entries = c->take<CilTableEntry>(like->subresourceCount);
  if (table) table->entries = entries;
  return table;
}

// Runs twice, first to measure and then to place. What it takes, and in which order, may depend
// only on like and parts; a choice based on the pointers would make the two passes disagree on the
// size.
Plane carvePlane(Carver* c, const CilResource* like, const PlaneParts& parts) {
  Plane p = {};
  p.plane = carveSurface(c, like);
  if (parts.colour) {
    auto* group = c->take<CilColourGroup>();
    if (p.plane) p.plane->colourGroup = group;
  } else {
    auto* group = c->take<CilDepthGroup>();
    if (p.plane) p.plane->depthGroup = group;
  }
  if (parts.auxData) p.auxData = carveTable(c, like);
  if (parts.companion) p.companion = carveTable(c, like);
  if (parts.summary) p.summary = carveSurface(c, like);
  if (p.plane && p.companion) {
    if (parts.colour) p.plane->colourGroup->autoClear = p.companion;
    else p.plane->depthGroup->autoClear = p.companion;
  }
  if (p.plane && p.summary) p.plane->depthGroup->summary = p.summary;
  return p;
}

// Heap block of a plane's records; null when the heap has no room.
Plane allocatePlane(const CilResource* like, const PlaneParts& parts) {
  Carver size = {nullptr, 0};
  carvePlane(&size, like, parts);
  void* block = nullptr;
  if (osAllocMem(static_cast<uint32_t>(size.offset), kOsTagPool, &block) != kOsMemOk || !block) return {};
  // The zeroed block matters beyond the descriptors: freeAllocation takes a null allocation
  // pointer as a sign that there is nothing to give back, so a half-built plane can be torn down.
  std::memset(block, 0, size.offset);
  Carver c = {static_cast<uint8_t*>(block), 0};
  return carvePlane(&c, like, parts);
}

// The descriptor fields (owner to format) of a plane, taken from the
// resource with the plane's flags and size.
void describePlane(CilResource* plane, const CilResource* r) {
  // The copied range ends where the subresources field starts. The plane's own record pointers are
  // saved and put back, so that it doesn't end up sharing the resource's records.
  CilSubresource* subs = plane->subresources;
  CilAllocRecord* allocations = plane->allocations;
  std::memcpy(plane, r, offsetof(CilResource, subresources));
  plane->subresources = subs;
  plane->allocations = allocations;
  plane->allocationRecordCount = 1;
  plane->usage &= ~kUsagePerGpu;
  // The attach functions set the paired bit on the resource before they get here, so it has to be
  // taken out of the copy: the plane has no second plane of its own.
  plane->layout = (plane->layout & ~kPaired) | kPlaneSurface;
  if (r->usage & kCilUsageColour) {
    // Room for 4 samples per pixel. A colour surface of 800x600 becomes 1600x1200, a depth or
    // stencil one becomes 800x2400, and a packed one becomes 100x300, both sides being divided by
    // 8 and rounded up after the height is multiplied by 4.
    plane->width = r->width * 2;
    plane->height = r->height * 2;
  } else if (r->usage & (kCilUsageDepth | kCilUsageStencil)) {
    plane->height = r->height * 4;
  } else if (r->layout & kPackedLayout) {
    plane->width = (r->width + 7) / 8;
    plane->height = (4 * r->height + 7) / 8;
  }
  if (r->usage & kUsageCopies) {
    plane->usage &= ~kUsageCopies;
    plane->arraySize = r->subresourceCount;
  }
}

// The allocations of one attach: the private data of each and the records
// they fill, made in one allocation-manager call.
struct PlaneAllocations {
  AllocationPrivateData data[kMaxPlaneAllocations];
  MmAllocationEntry entries[kMaxPlaneAllocations];
  CilAllocRecord* records[kMaxPlaneAllocations];
  uint32_t count;
};

void addAllocation(PlaneAllocations* a, CilAllocRecord* record) { a->records[a->count++] = record; }

void fillRecord(CilAllocRecord* record, const AllocationPrivateData& data, SvcAllocation* allocation) {
  record->addressWord = data.addressWord;
  record->size = data.size;
  record->alignmentClass = data.alignment;
  record->firstSegment = data.readSegmentSet;
  record->secondSegment = data.writeSegmentSet;
  record->flagsWord = data.flags;
  record->allocation = allocation;
  // The aperture flag needs bit 2 in both segment sets: read 2 with write 6 sets it, read 2 with
  // write 4 does not.
  record->flags = (data.readSegmentSet & 2) && (data.writeSegmentSet & 2) ? kCilAllocRecordAperture : 0;
}

// Every record gets its per-device entries (slot 0xFF, identity -2); then
// the allocations are made in one call and the records filled.
HRESULT makeAllocations(CilDevice* device, CilResource* r, PlaneAllocations* a) {
  if (!a->count) return 0;
  // A resource without per-device instances still gets one entry.
  const uint32_t entries = r->instanceCount ? r->instanceCount : 1;
  for (uint32_t i = 0; i < a->count; ++i) {
    void* table = nullptr;
    // Tables made before a failure stay on their records. The attach functions answer a failure
    // with a detach that discards, and freeAllocation releases the tables there.
    if (osAllocMem(entries * sizeof(CilAllocInstance), kOsTagPool, &table) != kOsMemOk || !table)
      return kOutOfMemory;
    CilAllocRecord* record = a->records[i];
    record->instances = static_cast<CilAllocInstance*>(table);
    record->instanceCount = entries;
    // An identity of -2 marks the entry as belonging to no device, so holdsSlot finds nothing
    // until a slot has been given.
    for (uint32_t k = 0; k < entries; ++k) record->instances[k] = {kCilInstanceFree, -2};
    a->entries[i] = {};
    a->entries[i].privateData = &a->data[i];
    a->entries[i].privateDataSize = sizeof(AllocationPrivateData);
  }
  CilSharedResourceData shared = {};
  shared.marker = kResourcePrivateMarker;
  // The descriptor words travel along only for a shareable resource; otherwise the manager is told
  // of the first 8 bytes alone.
  uint32_t sharedSize = 8;
  if (r->state & kStateShareable) {
    cilResourceDescriptorWords(r, shared.descriptor);
    sharedSize = sizeof(shared);
  }
  MmAllocRequest request = {nullptr, &shared, sharedSize, a->count, a->entries, 0, 1};
  const HRESULT status = mmAlloc(device->cmContext, &request);
  if (status < 0) return status;
  for (uint32_t i = 0; i < a->count; ++i) fillRecord(a->records[i], a->data[i], a->entries[i].allocation);
  // Counted on the resource, not on the plane, and only after the single call has succeeded.
  // freeAllocation takes the count back one allocation at a time.
  r->allocationCount += a->count;
  return 0;
}

// Frees one allocation of a plane: its entry table, then the allocation.
void freeAllocation(CilDevice* device, CilResource* r, CilAllocRecord* record) {
  if (!record) return;
  osFreeMem(record->instances);
  record->instances = nullptr;
  record->instanceCount = 0;
  if (record->allocation) {
    SvcAllocation* allocation = record->allocation;
    MmFreeRequest request = {nullptr, 1, &allocation};
    mmFree(device->cmContext, &request);
    record->allocation = nullptr;
    if (r->allocationCount) --r->allocationCount;
  }
}

// True when the plane's allocation holds a hardware surface slot of this
// device.
bool holdsSlot(const CilDevice* device, const CilResource* plane) {
  const CilAllocRecord* record = plane && plane->allocations ? &plane->allocations[0] : nullptr;
  if (!record || !record->instances) return false;
  for (uint32_t i = 0; i < record->instanceCount; ++i) {
    const CilAllocInstance& e = record->instances[i];
    // The first entry with this device's index decides; entries of other devices are passed over.
    if (e.value == static_cast<int32_t>(device->deviceIndex)) return e.state != kCilInstanceFree;
  }
  return false;
}

// Fast-clear companion memory for a colour plane needs the setting and a resource that is not
// shareable. Its usage must also be recorded, a demand that chip class 16 drops. With two or more
// GPUs, a resource with per-GPU usage gets none.
bool colourCompanionWanted(const CilDevice* device, const CilResource* r) {
  if (!device->settings.ZTGDW_DAutoClear || (r->state & kStateShareable)) return false;
  if ((r->layout & kCompanionKeepsOut) && device->clientKind == 0x40000) return false;
  if (!((r->usage & kUsageRecorded) || cilChipClassOf(device) == kCilChipClass16)) return false;
  return !(device->gpuCount >= 2 && (r->usage & kUsagePerGpu));
}

HRESULT createColourPlane(CilDevice* device, CilResource* r) {
  CilColourGroup* group = r->colourGroup;
  const bool wanted = colourCompanionWanted(device, r);
  Plane p = allocatePlane(r, {true, true, wanted, false});
  if (!p.plane) return kOutOfMemory;
  // The plane is linked into the group, and the ownership bits are set, before the first step that
  // can fail with memory already held. The detach that follows a failure finds the plane through
  // these links and frees it only if the owns-plane bit is set.
  group->samples = p.plane;
  group->msaaTable = p.auxData;
  describePlane(p.plane, r);
  r->state |= kStateAttachedHere | kStateOwnsPlane;

  PlaneAllocations a = {};
  uint32_t status = cilComputeResourceLayout(p.plane, device, &a.data[a.count]);
  if (static_cast<HRESULT>(status) < 0) return static_cast<HRESULT>(status);
  addAllocation(&a, p.plane->allocations);
  if (cilBuildMsaaTable(p.plane, device, p.auxData, &a.data[a.count]) < 0) {
    group->msaaTable = nullptr;  // no auxiliary data: not an error
  } else {
    addAllocation(&a, p.auxData);
  }
  if (p.companion) {
    p.plane->colourGroup->autoClearWanted = 1;
    p.plane->colourGroup->samplePattern = kModeAttached;
    // A companion that can't be laid out, or comes out with size 0, is not an error. Its link is
    // cut so that later code doesn't use it, while its record stays in the plane's block until
    // that is freed.
    if (cilLayoutAutoClearTable(p.plane, p.companion, device, &a.data[a.count]) < 0 || !p.companion->size) {
      p.plane->colourGroup->autoClear = nullptr;
      p.plane->colourGroup->autoClearWanted = 0;
    } else {
      addAllocation(&a, p.companion);
    }
  }
  const HRESULT made = makeAllocations(device, r, &a);
  if (made < 0) return made;
  // The auxiliary data can be initialised only now, because its memory did not exist before
  // makeAllocations.
  if (group->msaaTable) {
    const HRESULT reset = cilClearAuxSubresource(device, group->msaaTable, 0, 1);
    if (reset < 0) return reset;
  }
  group->doubledTable = 0;  // word 5 of the colour record
  return 0;
}

// The resource's fast clears move into the plane, its written subresources
// are resolved into the plane.
HRESULT moveIntoColourPlane(CilDevice* device, CilResource* r) {
  CilResource* plane = r->colourGroup->samples;
  CilAllocRecord* companion = plane->colourGroup ? plane->colourGroup->autoClear : nullptr;
  if (companion) {
    bool copied = false;
    for (uint32_t n = 0; n < r->subresourceCount; ++n) {
      CilSliceRecord* own = sliceOf(r, n);
      CilSliceRecord* second = sliceOf(plane, n);
      CilSubresource* ps = subOf(plane, n);
      if (!own || !second || !ps) continue;
      second->clearFlags &= ~kCilSliceExpanded;
      // A clear is carried over only where the plane's subresource can hold one; elsewhere the
      // plane's mark is removed, so it can't claim a clear that its memory doesn't show.
      if ((own->clearFlags & kCilSliceFastClear) && (ps->flags & kSubFastClearable)) {
        std::memcpy(second->clearValues, own->clearValues, sizeof(own->clearValues));
        second->clearFlags |= kCilSliceFastClear;
        copied = true;
      } else {
        second->clearFlags &= ~kCilSliceFastClear;
      }
    }
    // The whole companion memory.
    if (copied) {
      CilClearStateFill whole = {device, companion, 0, 0, 0, 1, nullptr};
      cilFillClearState(0, 0, 0, &whole);
    }
  }
  for (uint32_t n = 0; n < r->subresourceCount; ++n) {
    CilSubresource* s = subOf(r, n);
    // These contents already live in the second plane, so resolving the first plane over them
    // would overwrite the newer pixels.
    if (!s || (s->flags & kCilSubSecondPlaneOnly)) continue;
    const uint32_t state = subState(s);
    if (state == 2 || state == 3) {
      CilResolveRequest request = {0x81, r, n, nullptr};
      const HRESULT status = cilResolveColorSubresource(device, &request, nullptr);
      if (status < 0) return status;
    }
    if (CilSliceRecord* own = sliceOf(r, n)) own->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
  }
  return 0;
}

}  // namespace

// The pairing marks are set before the plane is made, and a plane left from an earlier attach is
// reused. Contents move only if the resource was ever marked as written. On failure the discarding
// detach undoes the marks and frees what this attach created.
HRESULT cilAttachColorPlane(CilDevice* device, CilResource* r, uint32_t s) {
  CilColourGroup* group = r->colourGroup;
  if (!group) return kOutOfMemory;
  r->layout |= kPaired;
  r->sampleCount = 4;
  r->sampleQuality = s;
  group->samplePattern = kModeAttached;
  r->state &= ~kStateDetached;
  HRESULT status = 0;
  if (!group->samples) status = createColourPlane(device, r);
  if (status >= 0 && (r->state & kStateWritten)) status = moveIntoColourPlane(device, r);
  if (status < 0) cilDetachColorPlane(device, r, 1);
  return status;
}

// A nonzero discard skips the whole transfer back to the first plane and only undoes the pairing.
// Contents are brought back while the resource is still marked paired and its plane still exists;
// the marks and the memory go afterwards.
void cilDetachColorPlane(CilDevice* device, CilResource* r, uint32_t discard) {
  CilColourGroup* group = r->colourGroup;
  r->state &= ~(kStateWantsPlane | kStateDetachClears);
  if (!group) return;
  CilResource* plane = group->samples;
  for (uint32_t n = 0; n < r->subresourceCount && !discard; ++n) {
    CilSubresource* s = subOf(r, n);
    if (!s) break;
    if (r->state & kStateWritten) {
      const uint32_t state = subState(s);
      // The contents are in the second plane alone and the auxiliary data still waits for its
      // reset. A resolve then carries the extra bit 0x200 (0x241 instead of 0x41); in state 1,
      // with nothing to resolve, the auxiliary data is cleared directly, and the flag goes only if
      // that worked.
      const bool pending = (s->flags & kCilSubSecondPlaneOnly) && (s->flags & kCilSubAuxPendingReset);
      if (state == 2 || state == 3) {
        CilResolveRequest request = {pending ? 0x241u : 0x41u, r, n, nullptr};
        cilResolveColorSubresource(device, &request, nullptr);
      } else if (state == 1 && pending) {
        if (cilClearAuxSubresource(device, group->msaaTable, n, 0) >= 0) s->flags &= ~kCilSubAuxPendingReset;
      }
      CilSubresource* ps = subOf(plane, n);
      CilSliceRecord* second = sliceOf(plane, n);
      if (ps && second && (ps->flags & kSubFastClearable)) second->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
    }
    s->flags = (s->flags | kCilSubFirstPlaneResolved) & ~kCilSubSecondPlaneResolved;
  }
  r->layout &= ~kPaired;
  r->sampleCount = 1;
  r->sampleQuality = 0;
  group->samplePattern = kModeNone;
  if (!(r->state & kStateAttachedHere)) r->state |= kStateDetached;
  if (!(r->state & kStateOwnsPlane)) return;
  // Surface slots name the plane's address range, so they must be given up before its memory is
  // freed. The submit sends the commands that took them away ahead of the frees below.
  if (plane && holdsSlot(device, plane) && cilReleaseSurfaceSlots(device, plane) >= 0) cmSubmitBuffer(device->cmContext);
  if (plane) {
    // The allocation records lie inside the plane's own block, so osFreeMem(plane) has to come
    // last.
    freeAllocation(device, r, plane->allocations);
    freeAllocation(device, r, group->msaaTable);
    if (plane->colourGroup) freeAllocation(device, r, plane->colourGroup->autoClear);
    osFreeMem(plane);
  }
  group->samples = nullptr;
  group->msaaTable = nullptr;
  r->state &= ~(kStateAttachedHere | kStateOwnsPlane);
  for (uint32_t n = 0; n < r->subresourceCount; ++n) {
    if (CilSubresource* s = subOf(r, n))
      s->flags &= ~(kCilSubAuxData | kCilSubSecondPlaneOnly | kCilSubFirstPlaneResolved | kCilSubSecondPlaneResolved);
  }
}

namespace {

struct DepthPair {
  CilResource* d;  // the depth resource, or none
  CilResource* t;  // the stencil resource (the resource itself or its partner), or none
};

DepthPair depthPairOf(CilResource* r) {
  DepthPair p = {};
  p.d = (r->usage & kCilUsageDepth) ? r : nullptr;
  p.t = (r->usage & kCilUsageStencil) ? r : (r->depthGroup ? r->depthGroup->stencil : nullptr);
  return p;
}

CilResource* planeOf(const CilResource* x) { return x && x->depthGroup ? x->depthGroup->samples : nullptr; }
CilResource* summaryOf(const CilResource* x) { return x && x->depthGroup ? x->depthGroup->summary : nullptr; }

bool unexpanded(const CilSliceRecord* c) {
  return c && (c->clearFlags & kCilSliceFastClear) && !(c->clearFlags & kCilSliceExpanded);
}

uint32_t clearValue(CilResource* x, uint32_t n) {
  const CilSliceRecord* c = sliceOf(x, n);
  return c ? c->clearValues[0] : 0;
}

void setDepthPaired(CilResource* x, uint32_t s) {
  if (!x) return;
  x->layout |= kPaired;
  x->sampleCount = 4;
  x->sampleQuality = s;
  if (x->depthGroup) x->depthGroup->samplePattern = kModeAttached;
  x->state &= ~kStateDetached;
}

void setDepthUnpaired(CilResource* x) {
  if (!x) return;
  x->layout &= ~kPaired;
  x->sampleCount = 1;
  x->sampleQuality = 0;
  if (x->depthGroup) x->depthGroup->samplePattern = kModeNone;
  if (!(x->state & kStateAttachedHere)) x->state |= kStateDetached;
}

// Lays a depth or stencil plane out and lists its allocations.
HRESULT layDepthPlane(CilDevice* device, const Plane& p, PlaneAllocations* a) {
  uint32_t status = cilComputeResourceLayout(p.plane, device, &a->data[a->count]);
  if (static_cast<HRESULT>(status) < 0) return static_cast<HRESULT>(status);
  addAllocation(a, p.plane->allocations);
  if (p.summary) {
    status = cilComputeResourceLayout(p.summary, device, &a->data[a->count]);
    if (static_cast<HRESULT>(status) < 0) return static_cast<HRESULT>(status);
    addAllocation(a, p.summary->allocations);
  }
  if (p.companion) {
    p.plane->depthGroup->autoClearWanted = 1;
    if (cilLayoutAutoClearTable(p.plane, p.companion, device, &a->data[a->count]) < 0 || !p.companion->size) {
      p.plane->depthGroup->autoClear = nullptr;
      p.plane->depthGroup->autoClearWanted = 0;
    } else {
      addAllocation(a, p.companion);
    }
  }
  return 0;
}

HRESULT createDepthPlanes(CilDevice* device, CilResource* r, const DepthPair& x) {
  const CilSettings& set = device->settings;
  PlaneAllocations a = {};
  Plane pd = {}, pt = {};
  if (x.d) {
    if (!x.d->depthGroup) return kOutOfMemory;
    pd = allocatePlane(x.d, {false, false, set.ZTGDW_ZAutoClear || set.ZTGDW_ZCompression, true});
    if (!pd.plane) return kOutOfMemory;
    x.d->depthGroup->samples = pd.plane;
    describePlane(pd.plane, x.d);
    // The summary takes the resource's descriptor at its original size, not the plane's enlarged
    // one, and keeps its own record pointers. It then drops the depth usage and becomes a packed
    // surface of format 93.
    CilSubresource* subs = pd.summary->subresources;
    CilAllocRecord* allocations = pd.summary->allocations;
    std::memcpy(pd.summary, x.d, offsetof(CilResource, subresources));
    pd.summary->subresources = subs;
    pd.summary->allocations = allocations;
    pd.summary->allocationRecordCount = 1;
    pd.summary->usage &= ~(kCilUsageDepth | kUsageRecorded | kUsagePerGpu);
    pd.summary->layout = (pd.summary->layout & ~kDepthWide) | kPackedLayout;
    pd.summary->format = kSummaryFormat;
  }
  if (x.t && x.t != x.d) {
    if (!x.t->depthGroup) return kOutOfMemory;
    pt = allocatePlane(x.t, {false, false, set.ZTGDW_SAutoClear != 0, false});
    if (!pt.plane) return kOutOfMemory;
    x.t->depthGroup->samples = pt.plane;
    describePlane(pt.plane, x.t);
  }
  // Ownership goes on the resource the attach was called with, and it must be there before the
  // layouts and allocations, because detach frees nothing without it.
  r->state |= kStateOwnsPlane;
  if (pd.plane) {
    const HRESULT status = layDepthPlane(device, pd, &a);
    if (status < 0) return status;
    x.d->state |= kStateAttachedHere;
  }
  if (pt.plane) {
    const HRESULT status = layDepthPlane(device, pt, &a);
    if (status < 0) return status;
    x.t->state |= kStateAttachedHere;
  }
  const HRESULT made = makeAllocations(device, r, &a);
  if (made < 0) return made;

  // Tiled levels of the depth plane start with a fast clear of depth 1.0.
  CilResource* d = x.d;
  const uint32_t family = device->clientKind;
  const CilSubresource* first = subOf(d, 0);
  const CilSubresource* planeFirst = subOf(pd.plane, 0);
  if (d && d->depthGroup && ((first && (first->flags & kSubTiled)) || (planeFirst && (planeFirst->flags & kSubTiled))) &&
      family != 0x20000 && family != 0x90000) {
    for (uint32_t level = 0; level < d->mipLevels && level < d->subresourceCount; ++level) {
      const CilSubresource* s = subOf(d, level);
      const CilSubresource* ps = subOf(pd.plane, level);
      // The loop ends at the first level that is tiled in neither the resource nor the plane, so
      // later levels are not examined.
      if (!((s && (s->flags & kSubTiled)) || (ps && (ps->flags & kSubTiled)))) break;
      CilViewDesc view;
      cilBuildTemporaryDepthView(device, d, level, d->arraySize ? d->arraySize : 1, &view);
      CilClearDesc clear = {};
      clear.depthView = &view;
      clear.flags = 0x62;
      clear.depth = 1.0f;
      const HRESULT status = cilClearViews(device, &clear);
      if (status < 0) return status;
    }
  }
  return 0;
}

void dropDepthClears(const DepthPair& planes, uint32_t n, CilResource* companion) {
  for (CilResource* x : {planes.d, planes.t})
    if (CilSliceRecord* c = sliceOf(x, n)) c->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
  if (CilSubresource* s = subOf(companion, n)) s->flags &= ~kSubShadowState;
}

// Moves the written subresources of D and T between their own pixels and
// their planes: whole-surface clears are repeated, other writes resolved.
// `from` holds the surfaces read (the resources on attach, the planes on
// detach); resolveBase is 0x180 into the planes, 0x140 out of them.
HRESULT moveDepth(CilDevice* device, CilResource* r, const DepthPair& from, uint32_t resolveBase, bool unpairForClear) {
  // The summary is that of the surface read, so it differs between attach and detach. Where there
  // is none, clearValue yields 0 and the depth below becomes 0.0.
  CilResource* companion = summaryOf(from.d);
  for (uint32_t n = 0; n < r->subresourceCount; ++n) {
    const CilSubresource* ds = subOf(from.d, n);
    const CilSubresource* ts = subOf(from.t, n);
    const uint32_t dState = ds ? subState(ds) : 0;
    const uint32_t tState = ts ? subState(ts) : 0;
    HRESULT status = 0;
    if (dState == 2 || tState == 2) {
      CilClearDesc clear = {};
      clear.flags = 0x40020;
      if (dState == 2) {
        clear.flags |= 0x2;
        clear.depthBits = clearValue(from.d, n);
        const uint32_t firstLevel = clearValue(companion, n);
        // The companion's clear value is a float kept as an integer, so its bits are copied and
        // not converted: 0x3F800000 becomes 1.0.
        std::memcpy(&clear.depth, &firstLevel, sizeof(clear.depth));
      }
      if (tState == 2) {
        clear.flags |= 0x4;
        clear.stencilByte = clearValue(from.t, n);
      }
      // On detach the clear has to land in the resource's own pixels, so the resource poses as
      // unpaired while the view is built and cleared. The bit is put back at once because the next
      // subresource may still need a resolve out of the plane.
      if (unpairForClear) r->layout &= ~kPaired;
      CilViewDesc view;
      cilBuildTemporaryDepthView(device, r, n, 1, &view);
      clear.depthView = &view;
      status = cilClearViews(device, &clear);
      if (unpairForClear) r->layout |= kPaired;
    } else if (dState == 3 || tState == 3) {
      // Depth adds 0x2 and stencil 0x4, plus 0x10 or 0x20 for a fast clear not yet expanded. On
      // attach, depth with such a clear and stencil without one give 0x180 | 0x12 | 0x4 = 0x196.
      uint32_t code = resolveBase;
      if (dState == 3) code |= unexpanded(sliceOf(from.d, n)) ? 0x12 : 0x2;
      if (tState == 3) code |= unexpanded(sliceOf(from.t, n)) ? 0x24 : 0x4;
      CilResolveRequest request = {code, r, n, nullptr};
      status = cilResolveDepthSubresource(device, &request, nullptr);
    }
    dropDepthClears(from, n, companion);
    if (status < 0) return status;
  }
  return 0;
}

bool depthWritten(const DepthPair& x) {
  return (x.d && (x.d->state & kStateWritten)) || (x.t && (x.t->state & kStateWritten));
}

}  // namespace

// Both halves of the pair are marked before the planes are made, since the descriptors are copied
// from them. Existing planes are reused, and a failure at either step ends in a discarding detach.
HRESULT cilAttachDepthPlane(CilDevice* device, CilResource* r, uint32_t s) {
  if (!r->depthGroup) return kOutOfMemory;
  const DepthPair x = depthPairOf(r);
  setDepthPaired(x.d, s);
  if (x.t != x.d) setDepthPaired(x.t, s);
  HRESULT status = 0;
  if (!r->depthGroup->samples) status = createDepthPlanes(device, r, x);
  if (status >= 0 && depthWritten(x)) status = moveDepth(device, r, x, 0x180, false);
  if (status < 0) cilDetachDepthPlane(device, r, 1);
  return status;
}

void cilDetachDepthPlane(CilDevice* device, CilResource* r, uint32_t discard) {
  const DepthPair x = depthPairOf(r);
  const DepthPair planes = {planeOf(x.d), x.t != x.d ? planeOf(x.t) : planeOf(x.d)};
  // If the contents can't be brought back, the function returns with the pairing and the planes
  // intact, so a caller can't take the resource to be unpaired after every call.
  if (!discard && depthWritten(planes) && moveDepth(device, r, planes, 0x140, true) < 0) return;
  setDepthUnpaired(x.d);
  if (x.t != x.d) setDepthUnpaired(x.t);
  if (!(r->state & kStateOwnsPlane)) return;
  CilResource* pd = planeOf(x.d);
  // Null for a combined resource, whose one plane is already pd; otherwise it would be freed
  // twice.
  CilResource* pt = x.t != x.d ? planeOf(x.t) : nullptr;
  bool released = false;
  // Both planes give up their slots first, so that one submit covers the two releases before
  // memory is freed.
  for (CilResource* p : {pd, pt})
    if (p && holdsSlot(device, p)) released |= cilReleaseSurfaceSlots(device, p) >= 0;
  if (released) cmSubmitBuffer(device->cmContext);
  if (pd) {
    freeAllocation(device, r, pd->allocations);
    // The summary's records are part of the plane's block; only its allocation and entry table
    // need freeing separately.
    if (CilResource* summary = summaryOf(pd)) freeAllocation(device, r, summary->allocations);
    freeAllocation(device, r, pd->depthGroup ? pd->depthGroup->autoClear : nullptr);
    osFreeMem(pd);
    x.d->depthGroup->samples = nullptr;
  }
  if (pt) {
    freeAllocation(device, r, pt->allocations);
    freeAllocation(device, r, pt->depthGroup ? pt->depthGroup->autoClear : nullptr);
    osFreeMem(pt);
    x.t->depthGroup->samples = nullptr;
  }
  r->state &= ~(kStateAttachedHere | kStateOwnsPlane);
}

// Decides on one answer for the whole set, converts the targets that differ, then rebuilds the
// views that no longer match. Without colour targets nothing is converted and only the depth view
// is checked.
void cilSyncTargetPlanes(CilDevice* device, CilRenderTargetSet* set) {
  CilViewDesc* v = set->depthView;
  CilResource* d = v ? v->resource : nullptr;
  const uint32_t count = set->colourCount < kCilMaxColourTargets ? set->colourCount : kCilMaxColourTargets;
  if (count) {
    bool want = false, failed = false;
    uint32_t s = 0;
    // The depth target decides first: if paired, the colours follow it and take its sample
    // quality. An unpaired depth target with recorded usage, or planesDisabled, forces pairing
    // off. Otherwise one colour target that is paired or wants a plane is enough to turn it on.
    if (d && paired(d)) {
      want = true;
      s = d->sampleQuality;
    } else if ((d && (d->usage & kUsageRecorded)) || device->planesDisabled) {
      want = false;
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        CilResource* c = set->colourViews[i] ? set->colourViews[i]->resource : nullptr;
        if (!c) continue;
        if (paired(c) || (c->state & kStateWantsPlane)) want = true;
        // The sample quality comes from the first paired colour target whose plane was not created
        // by an attach here; without one it stays 0.
        if (paired(c) && !(c->state & kStateAttachedHere)) {
          s = c->sampleQuality;
          break;
        }
      }
    }
    // Flips the goal in the middle of the conversion, so targets still to come are brought to
    // unpaired. planesDisabled stays set on the device, and later calls then choose unpaired
    // unless the depth target is already paired.
    auto fail = [&]() {
      device->planesDisabled = 1;
      want = false;
      s = 0;
      failed = true;
    };
    if (d && paired(d) != want) {
      if (!want) cilDetachDepthPlane(device, d, 0);
      else if (cilAttachDepthPlane(device, d, s) < 0) fail();
      recordWrites(device, d);
    }
    for (uint32_t i = 0; i < count; ++i) {
      CilResource* c = set->colourViews[i] ? set->colourViews[i]->resource : nullptr;
      if (!c || paired(c) == want) continue;
      if (!want) cilDetachColorPlane(device, c, 0);
      else if (cilAttachColorPlane(device, c, s) < 0) fail();
      recordWrites(device, c);
    }
    if (failed) {
      // Targets converted before the failure still have their planes. With c0 attached and c1
      // failing, c0 is detached here, without moving its contents back.
      if (d && paired(d) != want) cilDetachDepthPlane(device, d, 1);
      for (uint32_t i = 0; i < count; ++i) {
        CilResource* c = set->colourViews[i] ? set->colourViews[i]->resource : nullptr;
        if (c && paired(c) != want) cilDetachColorPlane(device, c, 1);
      }
    }
  }
  // Bit 0 of a view's first word records whether it was built for a paired resource; a mismatch
  // means the view describes the wrong plane layout and must be rebuilt.
  if (v && d && paired(d) != ((v->words[0] & 1) != 0)) {
    CilViewRequest request = {device->clientKind, 0, v};
    cilBuildDepthStencilView(device, &request);
  }
  for (uint32_t i = 0; i < count; ++i) {
    CilViewDesc* c = set->colourViews[i];
    if (c && c->resource && paired(c->resource) != ((c->words[0] & 1) != 0)) {
      CilViewRequest request = {device->clientKind, 0, c};
      cilBuildRenderTargetView(device, &request);
    }
  }
  // Comes last so that it works on views that already match their resources.
  cilSetTargetCompression(device, set->colourViews, count);
}

}  // namespace zticd
