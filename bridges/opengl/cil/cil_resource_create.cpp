// Creation of CIL resources. One walk over the companion plan both sizes the
// record block (cilGetResourceSize) and carves it (cilCarveResourceRecord), so
// the two can never disagree; the layout then fills the surfaces, and every
// allocation is made with at most two allocation-manager calls.
#include "cil_resource_create.h"

#include <cstddef>
#include <cstring>

#include "alloc_manager.h"
#include "alloc_thunks.h"
#include "allocation_private_data.h"
#include "cil_device.h"
#include "chip/cil_clear_views.h"
#include "chip/cil_msaa_planes.h"
#include "cil_resource_layout.h"
#include "cil_resource_neighbours.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "profile_lookup.h"

namespace zticd {

namespace {

// A resource with one of these usage bits gets an allocation record per subresource in makePlan,
// and cilCreateResourceMain later fills one slot for each. Both places read this constant so that
// the number of records carved covers the number filled.
constexpr uint32_t kPerSubresourceUsage = kCilUsageVideoTiled | kCilUsagePerSubresource | kCilUsageCopiesOfFirst;
constexpr uint32_t kBlockSummaryFormatClass14 = 27;
constexpr uint32_t kBlockSummaryFormat = 93;
constexpr uint32_t kStencilFormat = 132;
constexpr uint32_t kSideBufferKind = 99;  // allocation class 32
// The low bits of the mask word that slot 0 carries in its private data; they hold the allocation
// count of the main surface, and the companion bits are ORed in beside it.
constexpr uint32_t kMaskCountBits = 0x1F;

// Switch word n of the device profile (words 1 to 5), 0 when the profile's
// value area does not hold it.
uint64_t profileSwitchWord(const CilDevice* device, uint32_t n) {
  const ProfileRecord* p = device->profile;
  if (!p) return 0;
  // Words count from 1 and follow a four-byte lead: word 1 sits at byte 4, word 2 at 12, word 3 at
  // 20. Word 3 therefore needs a value area of at least 28 bytes, or the result is 0. Passing n =
  // 0 would wrap the offset.
  const uint32_t offset = 4 + 8 * (n - 1);
  if (p->valueByteCount < offset + 8) return 0;
  uint64_t word = 0;
  // Copied bytewise because the words start at offsets that are not multiples of eight from the
  // value area, so a direct 64-bit load could be misaligned.
  std::memcpy(&word, profileRecordValues(p) + offset, 8);
  return word;
}

uint32_t profileId(const CilDevice* device) { return device->profile ? device->profile->ruleId : 0; }

// User memory counts here too, whatever its usage, since each of its subresources is described by
// an entry of its own.
bool perSubresourceAllocations(uint32_t usage, uint32_t layout) {
  return (usage & kPerSubresourceUsage) || (layout & kCilLayoutUserMemory);
}

// Outside volumes each subresource has one slice record. A volume level has its depth halved per
// level but never below one: depth 8 with four levels gives 8 + 4 + 2 + 1 = 15. carveSurfaces
// steps through the records with the same arithmetic, so the two must change together.
uint32_t sliceRecordCount(uint32_t dimension, uint32_t subresourceCount, uint32_t depth) {
  if (dimension != kCilDimVolume) return subresourceCount;
  uint32_t count = 0;
  for (uint32_t level = 0; level < subresourceCount; ++level) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so deeper levels are given depth
    // 0 here and then count as one slice.
    const uint32_t d = level < 32 ? depth >> level : 0;
    count += d ? d : 1;
  }
  return count;
}

// Which companions a resource carries.
struct Plan {
  uint32_t dimension;
  uint32_t subresourceCount;
  uint32_t depth;
  uint32_t allocationRecords;
  bool colour, colourAutoClear, colourSamples, colourSamplesTable, colourSamplesAutoClear;
  bool depthGroup, depthAutoClear, depthSummary, depthSamples;
  bool stencilResource, stencilGroup, stencilAutoClear, stencilSamples;
  bool sideBuffer;
  bool perGpu;
  uint32_t gpuCount, perGpuStride;
};

// The companion mask stored in the last word of the first existing
// allocation's private data.
uint32_t existingMask(uint32_t count, const CilExistingAllocation* existing) {
  // A single existing allocation is not treated as opening, so it yields no mask. The word read
  // here is the one cilCreateResourceMain stores in slot 0: a count in the low bits and a bit for
  // each companion that was laid out.
  if (count <= 1 || !existing || !existing[0].privateData) return 0;
  return existing[0].privateData->reserved37;
}

// Decides the companions in one of two ways. A new resource derives them from usage, layout, state
// and device settings; an opened one takes them from the creator's mask, because its slots must
// line up with allocations that already exist and local settings may differ from those in force at
// creation.
Plan makePlan(const CilDevice* device, uint32_t usage, uint32_t layout, uint32_t state, uint32_t dimension,
              uint32_t subresourceCount, uint32_t depth, uint32_t existingCount,
              const CilExistingAllocation* existing) {
  Plan plan = {};
  plan.dimension = dimension;
  plan.subresourceCount = subresourceCount;
  plan.depth = depth;
  plan.gpuCount = device->gpuCount;
  plan.perGpuStride = device->perGpuStride;
  plan.perGpu = device->gpuCount > 1;
  const bool opened = existingCount > 1;
  const uint32_t mask = existingMask(existingCount, existing);
  // Changes the local copy of usage alone. cilCarveOpenedResource sets the same bit in the
  // resource itself, which the later layout steps rely on.
  if (opened && (mask & kCilMaskStencil)) usage |= kCilUsageStencil;
  plan.allocationRecords = (opened || perSubresourceAllocations(usage, layout)) ? subresourceCount : 1;
  // laySurface writes the first allocation record unconditionally, so there has to be one even
  // with no subresources.
  if (plan.allocationRecords == 0) plan.allocationRecords = 1;

  const bool staging = (layout & kCilLayoutStagingMask) != 0;
  // User memory carries no companions. The per-GPU flag was set above, so per-GPU records are
  // still carved for it on a device with several GPUs.
  if (layout & kCilLayoutUserMemory) return plan;
  // Staging resources get no tables, sample storage or summary. Depth with stencil still needs the
  // depth group, as it holds the pointer to the separate stencil resource; that stencil resource
  // then has no group of its own.
  if (staging) {
    if (usage & kCilUsageDepth) {
      plan.depthGroup = true;
      plan.stencilResource = (usage & kCilUsageStencil) != 0;
    }
    return plan;
  }
  const CilSettings& s = device->settings;
  // Colour accepts either the layout bit or the state bit, so colour companions can exist after
  // the layout bit has been cleared. Depth and stencil below test the layout bit alone.
  const bool antiAliased = (layout & kCilLayoutAntiAliased) || (state & kCilStateAntiAliasedCompanions);
  if (usage & kCilUsageColour) {
    plan.colour = true;
    if (opened) {
      plan.colourSamples = mask & kCilMaskColourSamples;
      plan.colourSamplesTable = mask & kCilMaskColourSamplesTable;
      plan.colourSamplesAutoClear = mask & kCilMaskColourSamplesAutoClear;
      plan.colourAutoClear = mask & kCilMaskColourAutoClear;
    } else {
      bool wanted = cilColourAutoClearWanted(device, dimension, usage, layout, state);
      // A per-GPU resource on a multi-GPU device goes without the colour auto-clear table, and as
      // the sample storage's table depends on the same value, it loses that one as well.
      if ((usage & kCilUsagePerGpu) && device->gpuCount > 1) wanted = false;
      plan.colourAutoClear = wanted;
      plan.colourSamples = antiAliased;
      plan.colourSamplesTable = antiAliased && s.ZTGDW_MsaaSsfOptimization;
      plan.colourSamplesAutoClear = antiAliased && wanted;
    }
  }
  if (usage & kCilUsageDepth) {
    plan.depthGroup = true;
    if (opened) {
      plan.depthAutoClear = mask & kCilMaskDepthAutoClear;
      plan.depthSummary = mask & kCilMaskDepthSummary;
      plan.depthSamples = mask & kCilMaskDepthSamples;
    } else {
      plan.depthAutoClear = s.ZTGDW_ZAutoClear || s.ZTGDW_ZCompression;
      plan.depthSummary = true;
      plan.depthSamples = (layout & kCilLayoutAntiAliased) != 0;
    }
  }
  if (usage & kCilUsageStencil) {
    // Stencil becomes a resource of its own only beside depth. A stencil-only resource is itself
    // the stencil surface and just needs the group, which walkBlock then hangs on the main
    // resource.
    plan.stencilResource = (usage & kCilUsageDepth) != 0;
    plan.stencilGroup = true;
    if (opened) {
      plan.stencilAutoClear = mask & kCilMaskStencilAutoClear;
      plan.stencilSamples = mask & kCilMaskStencilSamples;
    } else {
      plan.stencilAutoClear = s.ZTGDW_SAutoClear != 0;
      plan.stencilSamples = (layout & kCilLayoutAntiAliased) != 0;
    }
  }
  plan.sideBuffer = opened ? (mask & kCilMaskSideBuffer) != 0 : (usage & kCilUsageSideBuffer) != 0;
  return plan;
}


// Subresource and slice records of a resource; its subresources point at
// their first slice record.
void carveSurfaces(CilBlockWalker* w, CilResource* r, const Plan& plan) {
  auto* subs = w->take<CilSubresource>(plan.subresourceCount);
  const uint32_t sliceCount = sliceRecordCount(plan.dimension, plan.subresourceCount, plan.depth);
  auto* slices = w->take<CilSliceRecord>(sliceCount);
  // With no resource the walk is only sizing. Both takes stand before this return so that the
  // offset advances equally in either pass; the same holds for the other carve functions.
  if (!r) return;
  r->subresources = subs;
  uint32_t next = 0;
  for (uint32_t i = 0; i < plan.subresourceCount; ++i) {
    // For a volume of depth 4 with three levels the first-slice positions are 0, 4 and 6, and the
    // last level ends at 7, the count taken above.
    subs[i].slices = slices + next;
    if (plan.dimension == kCilDimVolume) {
      const uint32_t d = i < 32 ? plan.depth >> i : 0;
      next += d ? d : 1;
    } else {
      next += 1;
    }
  }
}

// A companion resource: the record, its surfaces and one allocation record.
CilResource* carveCompanion(CilBlockWalker* w, const Plan& plan) {
  // A companion has as many subresources and slices as the main resource but a single allocation
  // record, even where the main resource has one per subresource. The result is null while sizing,
  // so callers test it before linking.
  auto* r = w->take<CilResource>();
  carveSurfaces(w, r, plan);
  auto* allocation = w->take<CilAllocRecord>();
  if (r) {
    r->allocations = allocation;
    r->allocationRecordCount = 1;
    allocation->resource = r;
  }
  return r;
}

// An auto-clear or anti-aliasing table: a record and an entry per subresource.
CilAllocRecord* carveTable(CilBlockWalker* w, const Plan& plan) {
  auto* table = w->take<CilAllocRecord>();
  auto* entries = w->take<CilTableEntry>(plan.subresourceCount);
  if (table) table->entries = entries;
  return table;
}

// The stencil group with its auto-clear table and sample storage, placed in
// the depth-group slot of `holder` (null while only sizing).
void carveStencilGroup(CilBlockWalker* w, CilResource* holder, const Plan& plan) {
  auto* group = w->take<CilDepthGroup>();
  if (holder) holder->depthGroup = group;
  if (plan.stencilAutoClear) {
    CilAllocRecord* t = carveTable(w, plan);
    if (group) group->autoClear = t;
  }
  if (plan.stencilSamples) {
    CilResource* samples = carveCompanion(w, plan);
    // Taken outside the null test so that the sizing pass counts it too. Moving it inside would
    // make the computed size too small for the real walk.
    auto* own = w->take<CilDepthGroup>();
    if (samples) {
      group->samples = samples;
      samples->depthGroup = own;
    }
  }
}

void carvePerGpu(CilBlockWalker* w, CilResource* r, const Plan& plan) {
  auto* records = w->take<CilPerGpuRecord>(plan.subresourceCount);
  // The payload is one run indexed by subresource first and GPU second. With two GPUs and a stride
  // of 64 bytes, subresource 3 starts at 3 * 2 * 64 = 384. Widening the first factor makes the
  // whole product size_t arithmetic.
  auto* payload = w->take<uint8_t>(size_t{plan.subresourceCount} * plan.gpuCount * plan.perGpuStride);
  if (!r) return;
  r->perGpu = records;
  for (uint32_t i = 0; i < plan.subresourceCount; ++i) {
    records[i].payload = payload + size_t{i} * plan.gpuCount * plan.perGpuStride;
  }
}

// Carves (or, with a null resource, sizes) the whole block in its fixed order.
size_t walkBlock(CilResource* r, const Plan& plan) {
  CilBlockWalker w = {reinterpret_cast<uint8_t*>(r), 0};
  // Accounts for the resource record itself, which sits at offset 0 of the block, so every later
  // part lands behind it. The order of the takes below is the block's layout.
  w.take<CilResource>();
  carveSurfaces(&w, r, plan);
  auto* allocations = w.take<CilAllocRecord>(plan.allocationRecords);
  if (r) {
    r->allocations = allocations;
    // Each allocation record of the main surface points back at the resource; companions set their
    // own back pointer in carveCompanion, while records made by carveTable are left without one.
    for (uint32_t i = 0; i < plan.allocationRecords; ++i) allocations[i].resource = r;
  }
  if (plan.colour) {
    auto* group = w.take<CilColourGroup>();
    if (r) r->colourGroup = group;
    if (plan.colourAutoClear) {
      CilAllocRecord* t = carveTable(&w, plan);
      if (group) group->autoClear = t;
    }
    // The table for the samples and the samples' own colour group are nested here, so a plan that
    // names them without the sample storage carves neither.
    if (plan.colourSamples) {
      CilResource* samples = carveCompanion(&w, plan);
      if (group) group->samples = samples;
      if (plan.colourSamplesTable) {
        CilAllocRecord* t = carveTable(&w, plan);
        if (group) group->msaaTable = t;
      }
      auto* own = w.take<CilColourGroup>();
      if (samples) samples->colourGroup = own;
      if (plan.colourSamplesAutoClear) {
        CilAllocRecord* t = carveTable(&w, plan);
        if (own) own->autoClear = t;
      }
    }
  }
  CilDepthGroup* depthGroup = nullptr;
  if (plan.depthGroup) {
    depthGroup = w.take<CilDepthGroup>();
    if (r) r->depthGroup = depthGroup;
    if (plan.depthAutoClear) {
      CilAllocRecord* t = carveTable(&w, plan);
      if (depthGroup) depthGroup->autoClear = t;
    }
    if (plan.depthSummary) {
      CilResource* summary = carveCompanion(&w, plan);
      if (depthGroup) depthGroup->summary = summary;
    }
    if (plan.depthSamples) {
      CilResource* samples = carveCompanion(&w, plan);
      auto* own = w.take<CilDepthGroup>();
      if (samples) {
        // depthGroup needs no test of its own: samples is non-null only in the carving pass, and
        // in that pass the group above has been carved as well.
        depthGroup->samples = samples;
        samples->depthGroup = own;
        // The sample storage's group takes the block summary over.
        own->summary = depthGroup->summary;
        depthGroup->summary = nullptr;
      }
    }
  }
  if (plan.stencilResource) {
    CilResource* stencil = carveCompanion(&w, plan);
    // makePlan sets stencilResource only together with depthGroup, so the group exists whenever a
    // stencil resource was carved.
    if (stencil) depthGroup->stencil = stencil;
    // The stencil group sits in the depth-group slot of the stencil resource.
    if (plan.stencilGroup) carveStencilGroup(&w, stencil, plan);
    if (plan.perGpu) carvePerGpu(&w, stencil, plan);
  } else if (plan.stencilGroup) {
    carveStencilGroup(&w, r, plan);
  }
  if (plan.sideBuffer) {
    auto* side = w.take<CilSideBuffer>();
    if (r) {
      r->sideBuffer = side;
      side->allocation.resource = r;
    }
  }
  if (plan.perGpu) carvePerGpu(&w, r, plan);
  return w.offset;
}

// The descriptor fields owner to format.
void copyDescriptor(CilResource* to, const CilResource* from) {
  // Relies on the member order of CilResource: everything before subresources is descriptor,
  // everything from there on belongs to the individual record. A new pointer to a carved part must
  // be declared after subresources, or a companion would end up sharing it with its source.
  std::memcpy(to, from, offsetof(CilResource, subresources));
}

// The work area of one creation: a private-data slot and a list entry per
// allocation, and the allocation record each slot fills.
struct WorkArea {
  AllocationPrivateData data[kCilMaxAllocations];
  MmAllocationEntry entries[kCilMaxAllocations];
  CilAllocRecord* records[kCilMaxAllocations];
  CilResource* owners[kCilMaxAllocations];  // null for tables and the side buffer
  uint32_t count;
};

// Writes a slot's private data for a surface or a resource-less allocation.
bool takeSlot(CilDevice* device, WorkArea* work, CilAllocRecord* record, CilResource* owner, uint32_t size,
              uint32_t placement, uint32_t kind) {
  if (work->count >= kCilMaxAllocations) return false;
  const uint32_t slot = work->count++;
  CilAllocDesc desc = {size, 0, placement, kind, owner, &work->data[slot], 1, 0};
  cilBuildAllocationPrivateData(device, &desc);
  work->records[slot] = record;
  work->owners[slot] = owner;
  record->allocationIndex = slot;
  return true;
}

// Lays a surface out and gives it the next slot.
HRESULT laySurface(CilDevice* device, WorkArea* work, CilResource* r) {
  // The layout has to run first, because the size passed to takeSlot below is read from the
  // allocation record afterwards. Failure codes have the top bit set, hence the test on the signed
  // value; a failed layout takes no slot.
  const uint32_t status = cilComputeResourceLayout(r, device, nullptr);
  if (static_cast<HRESULT>(status) < 0) return static_cast<HRESULT>(status);
  if (!takeSlot(device, work, r->allocations, r, r->allocations[0].size, r->placement, 0)) return kCilOutOfMemory;
  r->allocationCount = 1;
  return 0;
}

// A companion surface with a copy of the descriptor.
void prepareCompanion(CilResource* companion, const CilResource* from) {
  CilSubresource* subs = companion->subresources;
  CilAllocRecord* allocations = companion->allocations;
  CilColourGroup* colour = companion->colourGroup;
  CilDepthGroup* depth = companion->depthGroup;
  copyDescriptor(companion, from);
  companion->owner = from->owner;
  companion->subresources = subs;
  companion->allocations = allocations;
  companion->colourGroup = colour;
  companion->depthGroup = depth;
}

// Turns the companion into a larger single-sample surface with room for four samples per pixel.
// Colour doubles both sides, 800x600 becoming 1600x1200; depth and stencil quadruple the height,
// giving 800x2400. The source's usage picks the case, and colour is tested first.
void scaleSamples(CilResource* samples, const CilResource* from) {
  prepareCompanion(samples, from);
  if (from->usage & kCilUsageColour) {
    samples->width *= 2;
    samples->height *= 2;
  } else if (from->usage & (kCilUsageDepth | kCilUsageStencil)) {
    samples->height *= 4;
  } else if (from->layout & kCilLayoutBlockSummary) {
    // Both sides are rounded up to multiples of 8, the height after its factor of 4: 801x601
    // becomes 808 wide, and 2404 rows become 2408.
    samples->width = (samples->width + 7) & ~7u;
    samples->height = (samples->height * 4 + 7) & ~7u;
  }
  samples->usage &= ~kCilUsagePerGpu;
  // Clearing the anti-aliased bit matters because the extra samples are already in the enlarged
  // dimensions; the sample-storage bit marks the surface for the layout code instead.
  samples->layout = (samples->layout & ~kCilLayoutAntiAliased) | kCilLayoutSampleStorage;
}

// Size and class of the table are read from its record after the layout call. The slot gets a null
// owner, which makes makeAllocations fall back to the main resource where it needs usage or
// layout.
HRESULT layTable(CilDevice* device, WorkArea* work, CilAllocRecord* table, CilResource* of, uint32_t placement) {
  const HRESULT status = cilLayoutAutoClearTable(of, table, device, nullptr);
  if (status < 0) return status;
  return takeSlot(device, work, table, nullptr, table->size, placement, table->classCode) ? 0 : kCilOutOfMemory;
}

// Sample storage of a depth or stencil group, and its tables (step 7/8).
HRESULT layDepthSamples(CilDevice* device, WorkArea* work, CilResource* from, CilDepthGroup* group, uint32_t* mask,
                        uint32_t samplesBit) {
  // No sample storage is a normal case: it succeeds, takes no slot and leaves the mask bit clear.
  // Depth and stencil share this function and differ in the bit they pass.
  if (!group->samples) return 0;
  scaleSamples(group->samples, from);
  const HRESULT status = laySurface(device, work, group->samples);
  if (status < 0) return status;
  *mask |= samplesBit;
  return 0;
}

// Every allocation record from its private data and list entry, with its
// instance array. The arrays come before any allocation is made, so that a
// failure leaves no allocation behind.
HRESULT allocateInstances(WorkArea* work, uint32_t instances) {
  for (uint32_t i = 0; i < work->count; ++i) {
    void* array = nullptr;
    if (osAllocMem(instances * sizeof(CilAllocInstance), kOsTagPool, &array) != kOsMemOk) {
      // Undoes records 0 to i - 1; record i never received an array. The caller therefore has
      // nothing to release when this function fails.
      for (uint32_t k = 0; k < i; ++k) {
        osFreeMem(work->records[k]->instances);
        work->records[k]->instances = nullptr;
        work->records[k]->instanceCount = 0;
      }
      return kCilOutOfMemory;
    }
    CilAllocRecord* record = work->records[i];
    record->instances = static_cast<CilAllocInstance*>(array);
    record->instanceCount = instances;
    for (uint32_t k = 0; k < instances; ++k) record->instances[k] = {kCilInstanceFree, -2};
  }
  return 0;
}

// Expects allocateInstances to have succeeded. The pointers and counts are reset because the
// allocation records live on in the resource block after the work area is gone.
void releaseInstances(WorkArea* work) {
  for (uint32_t i = 0; i < work->count; ++i) {
    osFreeMem(work->records[i]->instances);
    work->records[i]->instances = nullptr;
    work->records[i]->instanceCount = 0;
  }
}

// Returns false only for plain textures and buffers that pass every test below; one slot of
// another kind is enough to make the request dedicated. It reads the private data, so it must run
// after makeAllocations has copied in the data of opened allocations.
bool dedicatedRequest(const CilDevice* device, const CilResource* r, const WorkArea* work) {
  for (uint32_t i = 0; i < work->count; ++i) {
    const uint32_t c = work->data[i].kind;
    if (!((c >= 1 && c <= 19) || c == 24 || c == 35)) return true;
  }
  const uint32_t u = r->usage;
  if (!(u & (kCilUsageTexture | kCilUsageBuffer20 | kCilUsageBuffer40 | kCilUsageBuffer80))) return true;
  if ((r->state & kCilStateShareable) || (u & kCilUsagePerGpu) ||
      (u & (kCilUsageColour | kCilUsageDepth | kCilUsageStencil))) {
    return true;
  }
  if (profileId(device) == 342) return true;
  // Nearly the same conditions decide kCilStateSwizzledAperture at the end of
  // cilCreateResourceMain, which adds a 96-bit layout and a segment test. A change to one should
  // be weighed against the other.
  if (!osAlternativeHook && (r->layout & kCilLayoutTiled) &&
      (r->subresourceCount == 1 || (u & kCilUsageCopiesOfFirst)) && r->depth < 2 && r->bitsPerElement >= 16 &&
      !(r->layout & kCilLayoutBlockCompressed) && !(r->state & kCilStateForceAutoClear)) {
    return true;
  }
  return false;
}

void fillRecord(CilAllocRecord* record, const AllocationPrivateData& data, SvcAllocation* allocation,
                uint32_t usage) {
  record->addressWord = data.addressWord;
  record->size = data.size;
  record->alignmentClass = data.alignment;
  record->firstSegment = data.readSegmentSet;
  record->secondSegment = data.writeSegmentSet;
  record->flagsWord = data.flags;
  record->allocation = allocation;
  uint16_t flags = 0;
  // Bit 1 must be present in both sets: read 2 with write 6 sets the aperture flag, read 2 with
  // write 4 does not.
  if ((data.readSegmentSet & 2) && (data.writeSegmentSet & 2)) {
    flags |= kCilAllocRecordAperture;
    if (usage & 0xE0) flags |= kCilAllocRecordApertureBuffer;
  }
  record->flags = flags;
}

// Leading compressed levels of a depth buffer start cleared to depth 0: a
// depth-stencil view of each level over all its slices, and a whole-level
// depth clear that is only recorded in the level's clear-state records.
void clearCompressedDepth(CilDevice* device, CilResource* r) {
  CilResource* target = r;
  // The main surface is preferred; the sample storage is examined when the main surface's first
  // level is uncompressed. If neither has a compressed first level, nothing is cleared.
  if (!(r->subresources[0].flags & kCilSubCompressed) && r->depthGroup && r->depthGroup->samples &&
      (r->depthGroup->samples->subresources[0].flags & kCilSubCompressed)) {
    target = r->depthGroup->samples;
  }
  if (!(target->subresources[0].flags & kCilSubCompressed)) return;
  for (uint32_t level = 0; level < target->mipLevels && level < target->subresourceCount; ++level) {
    // Stops at the first uncompressed level, so a compressed level behind it is left alone.
    if (!(target->subresources[level].flags & kCilSubCompressed)) break;
    CilViewDesc view;
    cilBuildTemporaryDepthView(device, r, level, r->arraySize ? r->arraySize : 1, &view);
    CilClearDesc clear = {};
    clear.depthView = &view;
    clear.flags = kCilClearDepth | kCilClearWhole | kCilClearRecordOnly;
    clear.depth = 0.0f;
    cilClearViews(device, &clear);
  }
}

// Splits the slots into a leading run backed by allocations that already exist and a fresh
// remainder, and passes each run to mmAlloc at most once. Private data must be final before these
// calls, because the list entries point straight at it.
HRESULT makeAllocations(CilDevice* device, CilResourceCreateRequest* request, WorkArea* work) {
  CilResource* r = request->resource;
  uint32_t existing = 0;
  if (r->layout & kCilLayoutOpened) {
    // Opening uses no more allocations than there are slots. If fewer were supplied, the remaining
    // slots are created fresh.
    existing = request->existingCount < work->count ? request->existingCount : work->count;
    for (uint32_t i = 0; i < existing; ++i) {
      const CilExistingAllocation& e = request->existing[i];
      CilAllocRecord* record = work->records[i];
      const AllocationPrivateData* d = e.privateData;
      if (d) {
        // The creator's private data replaces what the local layout computed, and the record's
        // size follows it. An entry without private data keeps the computed values.
        work->data[i] = *d;
      }
      record->size = work->data[i].size;
      work->entries[i].allocation = e.allocation;
    }
    if (request->flags & kCilRequestOpenedShared) r->state |= kCilStateOpenedShared;
  } else if ((r->state & kCilStateNoOwnAllocation) && request->source && request->source->allocations &&
             request->source->allocations[0].allocation) {
    work->entries[0].allocation = request->source->allocations[0].allocation;
    existing = 1;
    r->state |= kCilStateTakenOver;
  }
  for (uint32_t i = 0; i < work->count; ++i) {
    work->entries[i].privateData = &work->data[i];
    work->entries[i].privateDataSize = sizeof(AllocationPrivateData);
  }
  const uint32_t dedicated = dedicatedRequest(device, r, work) ? 1 : 0;

  CilSharedResourceData shared = {};
  shared.marker = kResourcePrivateMarker;
  // The descriptor words are filled in and counted in the size only for shareable resources;
  // others hand over just the leading ResourcePrivateData part.
  uint32_t sharedSize = sizeof(ResourcePrivateData);
  if (r->state & kCilStateShareable) {
    cilResourceDescriptorWords(r, shared.descriptor);
    sharedSize = sizeof(shared);
  }

  const uint32_t instances = r->instanceCount ? r->instanceCount : 1;
  HRESULT status = allocateInstances(work, instances);
  if (status < 0) return status;

  if (existing) {
    MmAllocRequest open = {r->owner, &shared, sharedSize, existing, work->entries, 0, dedicated};
    status = mmAlloc(device->cmContext, &open);
    if (status < 0) {
      // The handles are cleared so that no entry still names an allocation that was not opened,
      // and the instance arrays go back as well.
      for (uint32_t i = 0; i < existing; ++i) work->entries[i].allocation = nullptr;
      releaseInstances(work);
      return status;
    }
  }
  const uint32_t fresh = work->count - existing;
  if (fresh) {
    if (device->linkedAdapter) {
      for (uint32_t i = existing; i < work->count; ++i) {
        const CilResource* owner = work->owners[i] ? work->owners[i] : r;
        // Placement is rewritten for per-GPU resources and for those that are not block
        // compressed. Slots without an owner, such as tables, are judged by the main resource.
        if (!((owner->usage & kCilUsagePerGpu) || !(owner->layout & kCilLayoutBlockCompressed))) continue;
        AllocationPrivateData& d = work->data[i];
        d.flags |= 0x40000;
        // Read and write sets both narrow to the low five bits of the preferred segment, and the
        // next line repeats those bits at bits 6 to 10: a preferred value of 0x02 becomes 0x82.
        // Only fresh slots are touched, as the opened ones have already been passed to the
        // manager.
        d.readSegmentSet = d.writeSegmentSet = d.preferredSegment & 0x1F;
        d.preferredSegment = (d.preferredSegment & ~(0x1Fu << 6)) | ((d.preferredSegment & 0x1F) << 6);
      }
    }
    MmAllocRequest create = {r->owner, &shared, sharedSize, fresh, work->entries + existing, 0, dedicated};
    status = mmAlloc(device->cmContext, &create);
    if (status < 0) {
      // Without an owner nothing would release what was opened: give the
      // records back. With one, the creator frees the owner.
      if (!r->owner) {
        for (uint32_t i = 0; i < existing; ++i) {
          if (work->entries[i].allocation) osFreeMem(work->entries[i].allocation);
          work->entries[i].allocation = nullptr;
        }
      }
      releaseInstances(work);
      return status;
    }
  }
  // Records are filled once both calls have succeeded, so a failed creation never leaves a handle
  // in the resource. Flags depend on the usage of the surface that owns the slot, or of the main
  // resource for tables.
  for (uint32_t i = 0; i < work->count; ++i) {
    const CilResource* owner = work->owners[i] ? work->owners[i] : r;
    fillRecord(work->records[i], work->data[i], work->entries[i].allocation, owner->usage);
  }
  return 0;
}

}  // namespace

// Applied to copies by cilGetResourceSize and to the resource itself by cilCarveResourceRecord.
// Both must go through it, since it can clear the anti-aliased bit and with it companions that
// would change the block size. The count and quality pointers may be null, as they are while
// sizing.
void cilApplyMultisampleRule(const CilDevice* device, uint32_t* layout, uint32_t* state, uint32_t* sampleCount,
                             uint32_t* quality) {
  const uint32_t setting = device->settings.ZTGDW_D3D_MultiSampleCount;
  // A zero setting or either profile bit turns anti-aliasing off. The dropped state is recorded
  // only if the resource had asked for it, while count and quality are reset in any case.
  if (setting == 0 || (profileSwitchWord(device, 2) & 0x40) || (profileSwitchWord(device, 3) & 0x10)) {
    if (*layout & kCilLayoutAntiAliased) {
      *layout &= ~kCilLayoutAntiAliased;
      *state |= kCilStateMultisampleDropped;
    }
    if (sampleCount) *sampleCount = 1;
    if (quality) *quality = 0;
    return;
  }
  // These two settings leave the request exactly as the caller made it, without even marking the
  // count as forced.
  if (setting == 0x80000000u || setting == 0x40000000u) return;
  // Any other setting forces anti-aliased resources to four samples, the number scaleSamples makes
  // room for, unless the state bit for companions is present. The forced state is set even when
  // the count was not changed.
  if ((*layout & kCilLayoutAntiAliased) && !(*state & kCilStateAntiAliasedCompanions)) {
    if (sampleCount) *sampleCount = 4;
    if (quality) *quality = 0;
  }
  *state |= kCilStateSampleCountForced;
}

// The force state wins over every other condition, including the device setting. Otherwise
// shareable resources, buffers, opened resources and those with extensions are refused, and what
// remains must be a texture unless the chip class is one of the two named.
bool cilColourAutoClearWanted(const CilDevice* device, uint32_t dimension, uint32_t usage, uint32_t layout,
                              uint32_t state) {
  if (state & kCilStateForceAutoClear) return true;
  const uint32_t chip = device->chipClass ? device->chipClass->chipClass : 0;
  return device->settings.ZTGDW_DAutoClear && !(state & kCilStateShareable) && dimension != kCilDimBuffer &&
         !(layout & kCilLayoutOpened) && ((usage & kCilUsageTexture) || chip == kCilChipClass14 || chip == kCilChipClass16) &&
         !(usage & kCilUsageExtensions);
}

// Gives the number of bytes the caller must provide for the record before creation. The request
// stays unchanged because the multisample rule works on local copies.
uint32_t cilGetResourceSize(const CilDevice* device, const CilSizeRequest* request) {
  uint32_t layout = request->layout;
  uint32_t state = request->state;
  cilApplyMultisampleRule(device, &layout, &state, nullptr, nullptr);
  const Plan plan = makePlan(device, request->usage, layout, state, request->dimension, request->subresourceCount,
                             request->depth, request->existingCount, request->existing);
  return static_cast<uint32_t>(walkBlock(nullptr, plan));
}

// Runs the plan twice: first without a resource to learn the size, then over the real block to set
// the pointers. The descriptor must be filled in beforehand, as the plan is derived from it.
HRESULT cilCarveResourceRecord(CilDevice* device, CilResourceCreateRequest* request) {
  if (request->existingCount > 1) return cilCarveOpenedResource(device, request);
  CilResource* r = request->resource;
  cilApplyMultisampleRule(device, &r->layout, &r->state, &r->sampleCount, &r->sampleQuality);
  const Plan plan = makePlan(device, r->usage, r->layout, r->state, r->dimension, r->subresourceCount, r->depth, 0,
                             nullptr);
  const size_t computed = walkBlock(nullptr, plan);
  // With the reuse flag the caller states the size of its block in recordSize, which may exceed
  // what is needed but not fall short. It is read before the block is cleared and written back
  // afterwards.
  const uint32_t size = (request->flags & kCilRequestReuseRecordSize) ? r->recordSize : static_cast<uint32_t>(computed);
  if (size < computed) return kCilOutOfMemory;  // the block cannot hold the parts
  auto* bytes = reinterpret_cast<uint8_t*>(r);
  // Clears everything behind the descriptor, including spare room at the end, so that parts a plan
  // does not carve stay null. Later steps test those pointers to see which companions exist.
  std::memset(bytes + offsetof(CilResource, subresources), 0, size - offsetof(CilResource, subresources));
  if (walkBlock(r, plan) != computed) return kCilOutOfMemory;
  r->recordSize = size;
  // Extension records are a separate pool allocation outside the block, so they do not count in
  // recordSize.
  if (r->usage & kCilUsageExtensions) {
    void* extensions = nullptr;
    if (osAllocMem(r->subresourceCount * sizeof(CilExtensionRecord), kOsTagPool, &extensions) != kOsMemOk) {
      return kCilOutOfMemory;
    }
    r->extensions = extensions;
  }
  return 0;
}

// Skips the multisample rule that cilGetResourceSize applies. The sizes still agree, because an
// opened plan takes its companions from the mask and not from the anti-aliased bits.
HRESULT cilCarveOpenedResource(CilDevice* device, CilResourceCreateRequest* request) {
  CilResource* r = request->resource;
  // Stored in the resource because cilCreateResourceMain decides from its usage whether to lay out
  // the stencil surface that the mask implies.
  if (existingMask(request->existingCount, request->existing) & kCilMaskStencil) r->usage |= kCilUsageStencil;
  const Plan plan = makePlan(device, r->usage, r->layout, r->state, r->dimension, r->subresourceCount, r->depth,
                             request->existingCount, request->existing);
  const size_t computed = walkBlock(nullptr, plan);
  const uint32_t size = (request->flags & kCilRequestReuseRecordSize) ? r->recordSize : static_cast<uint32_t>(computed);
  if (size < computed) return kCilOutOfMemory;
  auto* bytes = reinterpret_cast<uint8_t*>(r);
  std::memset(bytes + offsetof(CilResource, subresources), 0, size - offsetof(CilResource, subresources));
  walkBlock(r, plan);
  r->recordSize = size;
  return 0;
}

// Prepares the flags, carves the block and then picks one of three ways to finish: user memory, a
// layout copied from a source, or the full path with companions and allocations.
HRESULT cilCreateResource(CilDevice* device, CilResourceCreateRequest* request) {
  CilResource* r = request->resource;
  if (device->gpuCount > 1 && device->linkedAdapter && (r->placement & 0x6) &&
      ((r->usage & (kCilUsagePerGpu | kCilUsageColour | kCilUsageDepth | kCilUsageStencil)) ||
       (r->layout & (kCilLayoutBlockSummary | kCilLayoutSampleStorage)))) {
    r->creation |= kCilCreateMultiGpu;
    r->placement = 2;
  }
  r->state |= kCilStateCreated;
  // Has to happen before carving, since the colour group and its companions are planned from this
  // usage bit.
  if (request->flags & kCilRequestColourTarget) r->usage |= kCilUsageColour;
  HRESULT status = cilCarveResourceRecord(device, request);
  if (status < 0) return status;
  if (r->layout & kCilLayoutUserMemory) return cilCreateUserMemoryResource(device, request);
  // Pitch alignment takes precedence when a request carries both flags.
  if (request->flags & kCilRequestPitchAligned) {
    r->layout |= kCilLayoutPitchAligned;
  } else if (request->flags & kCilRequestTiled) {
    r->layout |= kCilLayoutTiled;
  }
  const CilResource* source = request->source;
  // Copying needs a source and an untiled staging resource, plus either an explicit copy flag or
  // pitch alignment on both sides. Everything else is laid out from scratch.
  if ((r->layout & kCilLayoutStagingMask) && !(r->layout & kCilLayoutTiled) && source &&
      ((request->flags & (kCilRequestCopyLayout4 | kCilRequestCopyLayout8)) ||
       ((r->layout & kCilLayoutPitchAligned) && (source->layout & kCilLayoutPitchAligned)))) {
    return cilCreateLayoutCopyResource(device, request);
  }
  return cilCreateResourceMain(device, request);
}

// Lays out the main surface and then its companions, each taking the next slot, gathers the mask
// on the way, and allocates at the end. All layout failures thus occur before any GPU memory
// exists.
HRESULT cilCreateResourceMain(CilDevice* device, CilResourceCreateRequest* request) {
  CilResource* r = request->resource;
  // Kept because the depth step removes the stencil bit from the resource, while the stencil step
  // further down must still know it was requested.
  const uint32_t usageIn = r->usage;
  if (r->state & kCilStateWideTile16) request->flags |= kCilRequestState2000;
  if (request->instanceCount) r->instanceCount = request->instanceCount;
  if (r->instanceCount == 0) r->instanceCount = 1;

  void* memory = nullptr;
  if (osAllocMem(sizeof(WorkArea), kOsTagPool, &memory) != kOsMemOk) return kCilOutOfMemory;
  auto* work = static_cast<WorkArea*>(memory);
  uint32_t mask = 0;
  HRESULT status = 0;

  // The loop body runs once; it exists so that each failure can break out to the single place that
  // frees the work area.
  do {
    // The main surface must come first: slot 0 carries the mask word, and a borrowed source
    // allocation is placed in slot 0 too.
    status = laySurface(device, work, r);
    if (status < 0) break;
    uint32_t perSubresource = 1;
    if ((r->usage & kPerSubresourceUsage) && r->subresourceCount > 1) {
      perSubresource = r->subresourceCount;
      // Checked before the copy loop, which writes the work arrays directly without the limit test
      // in takeSlot.
      if (perSubresource > kCilMaxAllocations) {
        status = kCilOutOfMemory;
        break;
      }
      // The surface is laid out once and slot 0 copied for each further subresource. Only the
      // index differs, and each subresource's flags record which allocation it lives in, so
      // subresource 3 points to allocation 3.
      for (uint32_t i = 1; i < perSubresource; ++i) {
        r->allocations[i] = r->allocations[0];
        r->allocations[i].allocationIndex = i;
        work->data[i] = work->data[0];
        work->records[i] = &r->allocations[i];
        work->owners[i] = r;
        const uint32_t sub = r->subresources[i].flags & ~(kCilSubAllocationMask << kCilSubAllocationShift);
        r->subresources[i].flags = sub | (i << kCilSubAllocationShift);
      }
      work->count = perSubresource;
    }
    r->allocationCount = perSubresource;
    r->allocationRecordCount = perSubresource;
    if (r->usage & (kCilUsageStereoA | kCilUsageStereoB)) {
      // Moves usage bits 15 and 16 to flag bits 25 and 26; usage bit 16 alone gives 2 << 25 =
      // 0x04000000. Only the main surface's slots exist at this point, so companions do not
      // receive these bits.
      const uint32_t bits = ((r->usage >> 15) & 3) << 25;
      for (uint32_t i = 0; i < work->count; ++i) work->data[i].flags = (work->data[i].flags & ~(3u << 25)) | bits;
    }
    if (r->creation & kCilCreateStereo) {
      // Creation bits 13 and 14 move to flag bits 29 and 30, and bit 28 is set whatever their
      // value.
      const uint32_t bits = ((r->creation >> 13) & 3) << 29;
      for (uint32_t i = 0; i < work->count; ++i) {
        work->data[i].flags = (work->data[i].flags & ~(3u << 29)) | 0x10000000 | bits;
      }
    }

    if (CilColourGroup* colour = r->colourGroup) {
      bool dropAutoClear = false;
      colour->samplePattern = r->sampleCount == 4 ? 1 : 7;
      colour->autoClearWanted = colour->autoClear != nullptr;
      if (CilResource* samples = colour->samples) {
        scaleSamples(samples, r);
        status = laySurface(device, work, samples);
        if (status < 0) break;
        mask |= kCilMaskColourSamples;
        if (colour->msaaTable) {
          // A table that cannot be built does not fail the creation. The resource goes on without
          // it, auto-clear is disabled on each subresource, and unless the companions came from
          // the state bit the main auto-clear table is given up too.
          if (cilBuildMsaaTable(samples, device, colour->msaaTable, nullptr) < 0) {
            colour->msaaTable = nullptr;
            for (uint32_t i = 0; i < r->subresourceCount; ++i) r->subresources[i].flags |= kCilSubNoAutoClear;
            if (!(r->state & kCilStateAntiAliasedCompanions)) dropAutoClear = true;
          } else {
            if (!takeSlot(device, work, colour->msaaTable, nullptr, colour->msaaTable->size, r->placement,
                          colour->msaaTable->classCode)) {
              status = kCilOutOfMemory;
              break;
            }
            mask |= kCilMaskColourSamplesTable;
          }
        }
        if (samples->colourGroup && samples->colourGroup->autoClear) {
          samples->colourGroup->autoClearWanted = 1;
          samples->colourGroup->samplePattern = colour->samplePattern;
          status = layTable(device, work, samples->colourGroup->autoClear, samples, r->placement);
          if (status < 0) break;
          mask |= kCilMaskColourSamplesAutoClear;
        }
      }
      // Laid out after the sample storage and its tables because only then is it known whether the
      // table is to be dropped. Dropping resets the pointer, the subresource flags and the force
      // state together, so no later test sees half of it.
      if (colour->autoClear && !dropAutoClear) {
        status = layTable(device, work, colour->autoClear, r, r->placement);
        if (status < 0) break;
        mask |= kCilMaskColourAutoClear;
      } else if (dropAutoClear) {
        colour->autoClearWanted = 0;
        colour->autoClear = nullptr;
        for (uint32_t i = 0; i < r->subresourceCount; ++i) r->subresources[i].flags &= ~kCilSubCompanion;
        r->state &= ~kCilStateForceAutoClear;
      }
    }

    if ((usageIn & kCilUsageDepth) && r->depthGroup) {
      CilDepthGroup* depth = r->depthGroup;
      // With depth present, stencil lives in its own resource, so the bit is taken off here before
      // any companion copies the descriptor. The stencil companion gets it back below.
      r->usage &= ~kCilUsageStencil;
      depth->samplePattern = r->sampleCount == 4 ? 1 : 7;
      // walkBlock moves the summary to the sample storage's group when there is one, so it has to
      // be looked for in both places.
      CilResource* summary = depth->summary ? depth->summary : (depth->samples && depth->samples->depthGroup
                                                                     ? depth->samples->depthGroup->summary
                                                                     : nullptr);
      if (summary) {
        prepareCompanion(summary, r);
        // The summary starts as a copy of the depth descriptor. Usage, layout and format are
        // changed before laySurface, as the layout is computed from them.
        summary->usage &= ~(kCilUsageColour | kCilUsageDepth | kCilUsagePerGpu);
        summary->layout = (summary->layout & ~kCilLayoutWide64) | kCilLayoutBlockSummary;
        const uint32_t chip = device->chipClass ? device->chipClass->chipClass : 0;
        summary->format = chip == kCilChipClass14 ? kBlockSummaryFormatClass14 : kBlockSummaryFormat;
        status = laySurface(device, work, summary);
        if (status < 0) break;
        mask |= kCilMaskDepthSummary;
      }
      status = layDepthSamples(device, work, r, depth, &mask, kCilMaskDepthSamples);
      if (status < 0) break;
      depth->autoClearWanted = depth->autoClear != nullptr;
      if (depth->autoClear) {
        status = layTable(device, work, depth->autoClear, r, r->placement);
        if (status < 0) break;
        mask |= kCilMaskDepthAutoClear;
      }
    }

    if (usageIn & kCilUsageStencil) {
      CilResource* stencil = nullptr;
      CilDepthGroup* group = nullptr;
      if ((usageIn & kCilUsageDepth) && r->depthGroup && r->depthGroup->stencil) {
        stencil = r->depthGroup->stencil;
        CilDepthGroup* own = stencil->depthGroup;
        prepareCompanion(stencil, r);
        stencil->usage = (stencil->usage & ~kCilUsageDepth) | kCilUsageStencil;
        stencil->layout &= ~kCilLayoutWide64;
        stencil->format = kStencilFormat;
        stencil->depthGroup = own;
        status = laySurface(device, work, stencil);
        if (status < 0) break;
        mask |= kCilMaskStencil;
        group = own;
      } else if (!(usageIn & kCilUsageDepth)) {
        stencil = r;
        group = r->depthGroup;
      }
      // The group is null for staging depth-stencil resources, which have a stencil surface but
      // neither tables nor sample storage.
      if (group && stencil) {
        group->samplePattern = r->sampleCount == 4 ? 1 : 7;
        status = layDepthSamples(device, work, stencil, group, &mask, kCilMaskStencilSamples);
        if (status < 0) break;
        group->autoClearWanted = group->autoClear != nullptr;
        if (group->autoClear) {
          status = layTable(device, work, group->autoClear, stencil, r->placement);
          if (status < 0) break;
          mask |= kCilMaskStencilAutoClear;
        }
      }
    }

    if ((r->usage & kCilUsageSideBuffer) && r->sideBuffer) {
      if (!takeSlot(device, work, &r->sideBuffer->allocation, nullptr, kCilSideBufferSize, r->placement,
                    kSideBufferKind)) {
        status = kCilOutOfMemory;
        break;
      }
      r->sideBuffer->allocation.classCode = kCilSideBufferClass;
      mask |= kCilMaskSideBuffer;
    }

    // Must precede makeAllocations, so that the word travels with the first allocation's private
    // data. existingMask reads it back when the resource is opened elsewhere.
    work->data[0].reserved37 = (perSubresource & kMaskCountBits) | mask;

    // Without allocations the resource keeps its computed layout and sizes, but its records hold
    // no allocation handles.
    if (!(r->creation & kCilCreateNoAllocations)) {
      status = makeAllocations(device, request, work);
      if (status < 0) break;
    }

    // The table can only be cleared once it has memory behind it. The pointer is null if building
    // it failed above, and then this is skipped.
    if (r->colourGroup && r->colourGroup->samples && r->colourGroup->msaaTable) {
      cilClearAuxSubresource(device, r->colourGroup->msaaTable, 0, 1);
    }
    if ((usageIn & kCilUsageDepth) && r->subresourceCount) clearCompressedDepth(device, r);

    if (!osAlternativeHook && (r->layout & kCilLayoutTiled) &&
        (r->subresourceCount == 1 || (r->usage & kCilUsageCopiesOfFirst)) && r->depth < 2 &&
        r->bitsPerElement >= 16 && !(r->layout & (kCilLayoutBlockCompressed | kCilLayout96Bit)) &&
        r->allocations[0].firstSegment != 2 && !(r->state & kCilStateForceAutoClear)) {
      r->state |= kCilStateSwizzledAperture;
      if (device->linkedGpuCount > 1 && (r->usage & kCilUsagePerGpu)) r->state &= ~kCilStateSwizzledAperture;
    }
  } while (false);

  osFreeMem(work);
  return status;
}

// Describes memory the caller already owns: pitches and addresses are taken over and nothing is
// allocated. The request needs one entry per subresource.
HRESULT cilCreateUserMemoryResource(CilDevice*, CilResourceCreateRequest* request) {
  CilResource* r = request->resource;
  cilDeriveResourceFlags(r);
  const CilUserMemory* user = request->userMemory;
  if (!user) return static_cast<HRESULT>(kCilLayoutInvalid);
  const uint32_t bits = cilBitsPerElement(r->format);
  bool packedFromHere = false;
  for (uint32_t i = 0; i < r->subresourceCount; ++i) {
    const CilUserMemory& u = user[i];
    CilSubresource& s = r->subresources[i];
    s.width = s.pitchInElements = u.width;
    s.height = s.alignedHeight = u.height;
    s.sliceCount = u.sliceCount ? u.sliceCount : 1;
    // Subresources run through all levels of one array element before the next: with three levels,
    // subresource 5 is level 2.
    s.mipLevel = r->mipLevels ? i % r->mipLevels : 0;
    s.rowPitch = u.rowPitch;
    uint64_t packed;
    // Bytes of one row without padding. Compressed formats count 4-pixel blocks, so width 10 is 3
    // blocks, or 24 bytes at 64 bits each. The packed 4:2:2 case rounds up to whole pixel pairs:
    // width 5 at 16 bits counts as 6 pixels, 12 bytes.
    if (r->layout & kCilLayoutBlockCompressed) {
      packed = uint64_t{(u.width + 3) / 4} * bits / 8;
    } else if (r->layout & kCilLayoutPacked422) {
      packed = (uint64_t{(u.width + 1) & ~1u} * bits + 7) / 8;
    } else {
      packed = (uint64_t{u.width} * bits + 7) / 8;
    }
    s.packedRowBytes = static_cast<uint32_t>(packed);
    const uint32_t rows = (r->layout & kCilLayoutBlockCompressed) ? (u.height + 3) / 4 : u.height;
    const uint64_t tight = uint64_t{u.rowPitch} * rows;
    uint64_t slicePitch = u.slicePitch;
    if (s.sliceCount > 1 || r->dimension == kCilDimVolume) {
      // Checks the given slice pitch against the next subresource's address. With 4 slices of
      // pitch 4096 and the next level 8192 bytes on, the slices would overlap it, as 8192 is less
      // than 16384, so the tight pitch is used. The flag stays set for the subresources that
      // follow.
      if (!packedFromHere && i + 1 < r->subresourceCount && user[i + 1].address) {
        const auto here = reinterpret_cast<uintptr_t>(u.address);
        const auto next = reinterpret_cast<uintptr_t>(user[i + 1].address);
        if (next > here && next - here < uint64_t{s.sliceCount} * slicePitch) packedFromHere = true;
      }
      if (slicePitch < tight || packedFromHere) slicePitch = tight;
    }
    s.sliceSize = static_cast<uint32_t>(slicePitch);
    // The slice records this subresource has (one unless a volume level).
    const uint32_t records = r->dimension == kCilDimVolume ? s.sliceCount : 1;
    for (uint32_t j = 0; j < records && s.slices; ++j) {
      s.slices[j].sliceIndex = j;
      s.slices[j].cpuAddress = static_cast<uint8_t*>(u.address) + j * slicePitch;
    }
  }
  return 0;
}

// Mirrors the source's subresources so that both can be addressed alike, and places all slices one
// after another in a single allocation.
HRESULT cilCreateLayoutCopyResource(CilDevice* device, CilResourceCreateRequest* request) {
  CilResource* r = request->resource;
  const CilResource* source = request->source;
  cilDeriveResourceFlags(r);
  const bool bothPitchAligned = (r->layout & kCilLayoutPitchAligned) && (source->layout & kCilLayoutPitchAligned);
  const bool sourcePitch = (request->flags & kCilRequestCopyLayout8) || bothPitchAligned;
  uint64_t offset = 0;
  // Stops at the shorter of the two resources, so neither subresource array is read past its end.
  const uint32_t count = r->subresourceCount < source->subresourceCount ? r->subresourceCount : source->subresourceCount;
  for (uint32_t i = 0; i < count; ++i) {
    const CilSubresource& from = source->subresources[i];
    CilSubresource& s = r->subresources[i];
    CilSliceRecord* slices = s.slices;
    s.width = from.width;
    s.height = from.height;
    s.sliceCount = from.sliceCount;
    s.mipLevel = from.mipLevel;
    s.packedRowBytes = from.packedRowBytes;
    s.pitchInElements = from.pitchInElements;
    s.alignedHeight = from.alignedHeight;
    // The source's padded pitch is kept when requested by flag or when both sides are pitch
    // aligned; otherwise rows are packed. The slice size follows the source only in the
    // pitch-aligned case.
    s.rowPitch = sourcePitch ? from.rowPitch : from.packedRowBytes;
    s.sliceSize = bothPitchAligned ? from.sliceSize : s.rowPitch * s.height;
    const uint32_t records = r->dimension == kCilDimVolume ? s.sliceCount : 1;
    for (uint32_t j = 0; j < records && slices; ++j) {
      slices[j].sliceIndex = j;
      slices[j].byteOffset = static_cast<uint32_t>(offset);
      slices[j].cpuAddress = from.slices ? from.slices[j].cpuAddress : nullptr;
      offset += s.sliceSize;
    }
    if (records == 0) offset += s.sliceSize;
    // The running offset is 64 bits wide so that a total above 4 GiB shows up here, before the
    // truncated 32-bit offsets could be used.
    if (offset > 0xFFFFFFFFull) return static_cast<HRESULT>(kCilLayoutTooLarge);
  }
  // Nothing to copy, for instance when the source has no subresources, is refused instead of
  // requesting an empty allocation.
  if (offset == 0) return static_cast<HRESULT>(kCilLayoutInvalid);
  r->allocationRecordCount = 1;
  r->allocationCount = 1;
  // After the loop the offset equals the total size, so it serves as the size of the one
  // allocation that backs every slice.
  CilAllocDesc desc = {static_cast<uint32_t>(offset), 0, r->placement, 0, r, r->allocations,
                       r->instanceCount ? r->instanceCount : 1, 0};
  return cilAllocGpuMemory(&desc, device);
}

}  // namespace zticd
