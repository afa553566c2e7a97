// The graphics kernel's memory side: adapter handles, devices, contexts,
// allocations and shared resources made through the driver's DDIs, with the
// argument checks the graphics kernel makes before the driver sees a call,
// the segments learnt from the driver, and a first-fit placement per segment.
#include <algorithm>
#include <cstring>

#include "dxgk_state.h"
#include "identity.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

// Larger blocks are refused by privateDataOk and by the entry points that test sizes directly, so
// the temporary copies made for the driver stay bounded at 64 KiB each.
constexpr uint32_t kMaxPrivateDataBytes = 0x10000;  // the largest private data block a caller may pass
// Bounds the lists taken by create, destroy, unlock, priority and residency calls, and with them
// the vectors sized from a caller's count.
constexpr uint32_t kMaxAllocationsPerCall = 0x1000;
// Limits what a driver may ask for in a context. dxgkCreateContext tests it after the driver has
// answered, because the size is part of the answer.
constexpr uint32_t kMaxContextBufferBytes = 0x100000;
constexpr uint32_t kMaxContextListEntries = 0x10000;

// Zero means that no process was set on this thread, and dxgkCallingProcess then falls back to
// identityProcessId.
thread_local uint32_t t_callingProcess = 0;

// Finds an object only if handle, type and owning process all agree; a mismatch gives the same
// null as an unknown handle. Code that works across processes, such as sharing and teardown,
// therefore goes to s.objects directly.
DxgkObject* lookup(DxgkState& s, D3DKMT_HANDLE handle, DxgkObjectType type) {
  auto it = s.objects.find(handle);
  if (it == s.objects.end() || it->second.type != type || it->second.process != dxgkCallingProcess()) return nullptr;
  return &it->second;
}

// An object that belongs to the device (and so to the process).
DxgkObject* lookupOnDevice(DxgkState& s, D3DKMT_HANDLE handle, DxgkObjectType type, D3DKMT_HANDLE device) {
  // A null from lookup passes through, so callers need one test for an unknown handle, a foreign
  // process and a wrong device.
  DxgkObject* o = lookup(s, handle, type);
  return o && o->device == device ? o : nullptr;
}

// Handles rise by 4 and are not handed out again here. Share numbers in dxgkCreateAllocations come
// from the same counter, so a share never equals an object handle. A process already set in the
// object is kept; otherwise the calling process becomes the owner.
D3DKMT_HANDLE newHandle(DxgkState& s, DxgkObject object) {
  D3DKMT_HANDLE h = s.nextHandle;
  s.nextHandle += 4;
  object.process = object.process ? object.process : dxgkCallingProcess();
  s.objects.emplace(h, std::move(object));
  return h;
}

// A null pointer is accepted only with size 0. A non-null pointer with size 0 passes too and
// yields an empty copy later.
bool privateDataOk(const void* data, uint32_t size) {
  return size <= kMaxPrivateDataBytes && (size == 0 || data != nullptr);
}

bool adapterRunning(const DxgkAdapter* a) { return a && a->state == DxgkPnpState::Started; }

// ---------------------------------------------------------------- placement
uint32_t segmentBit(uint32_t id) { return id >= 1 && id <= 32 ? 1u << (id - 1) : 0; }

// First fit over a map from start to length, which iterates in address order. With alignment
// 0x1000, ranges 0..0x3000 and 0x8000..0x9000 in use and a size of 0x4000, the first gap is empty,
// then 0x3000 + 0x4000 ends below 0x8000, so the offset is 0x3000. The alignment is a divisor and
// must not be zero.
bool place(DxgkAdapter* a, uint32_t id, uint64_t size, uint64_t alignment, uint64_t* offset) {
  // Segment ids start at 1 while the vectors start at 0, hence the id - 1 throughout. Id 0 stands
  // for no segment.
  if (id == 0 || id > a->segments.size()) return false;
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
  std::map<uint64_t, uint64_t>& use = a->segmentUse[id - 1];
  uint64_t cursor = 0;
  for (const auto& [start, length] : use) {
    const uint64_t candidate = (cursor + alignment - 1) / alignment * alignment;
    // The gap before this range is large enough. The cursor stays at the gap's beginning, and the
    // same candidate is worked out again after the loop.
    if (candidate + size <= start) break;
    cursor = start + length;
  }
  const uint64_t candidate = (cursor + alignment - 1) / alignment * alignment;
  // Needed for the tail behind the last range, which the loop does not compare with anything.
  // Nothing has been recorded yet when this fails.
  if (candidate + size > d.Size) return false;
  use.emplace(candidate, size);
  *offset = candidate;
  return true;
}

// The driver's answer must name existing segments; the allocation goes into
// the preferred segment, the second choice, or any of its sets, in that order.
void releaseRetired(DxgkState& s, const DxgkAdapter* only, bool all);

// Gives the allocation its memory in three stages: system memory if the driver's flag asks for it,
// then a free range in each candidate segment, then the same candidates with eviction. On success
// in a segment, segmentId and offset name an entry in segmentUse that unplace must later remove.
NTSTATUS placeAllocation(DxgkAdapter* a, DxgkObject* o) {
  const DXGK_ALLOCATIONINFO& info = o->info;
  if (info.Size == 0) return STATUS_INVALID_PARAMETER;
  // Ranges of destroyed allocations that the chip has finished with are returned first, so they
  // count as free space before anything is evicted for lack of room.
  releaseRetired(dxgkState(), nullptr, false);
  o->size = info.Size;
  // No segment is chosen on this path and the driver's segment sets are not looked at. The memory
  // is a zero-filled buffer in the object itself.
  if (info.Flags & DXGK_ALLOC_EXISTING_SYS_MEM) {
    o->backing.assign(info.Size, 0);
    return STATUS_SUCCESS;
  }
  const uint32_t count = static_cast<uint32_t>(a->segments.size());
  // One bit for each segment, so 3 segments give 0b111. The count of 32 is handled apart because
  // shifting a 32-bit value by 32 is undefined.
  const uint32_t valid = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
  // A segment is a candidate only if the allocation can be both read and written there.
  const uint32_t sets = info.SupportedReadSegmentSet & info.SupportedWriteSegmentSet;
  // The preferences are packed as 5-bit ids that start 6 bits apart, and bit 5 between them is not
  // read. A value of 0x42 gives preferred segment 2 and second choice 1; an id of 0 means no
  // preference.
  const uint32_t preferred = info.PreferredSegment & 0x1F;
  const uint32_t second = (info.PreferredSegment >> 6) & 0x1F;
  // The sets may name only segments that exist, and a preference must be in both sets. With sets
  // of 0b011, a preferred segment 3 has the bit 0b100 and the whole answer is refused instead of
  // the preference being ignored.
  if (sets == 0 || (info.SupportedReadSegmentSet & ~valid) || (info.SupportedWriteSegmentSet & ~valid) ||
      (preferred && !(segmentBit(preferred) & sets)) || (second && !(segmentBit(second) & sets))) {
    return STATUS_INVALID_PARAMETER;
  }
  const uint64_t alignment = dxgkPlacementAlignment(info);
  // Room for two preferences and 32 segments, the largest count dxgkLearnSegments accepts. A
  // preferred segment shows up again in the general loop; this only costs a repeated try.
  uint32_t order[34];
  uint32_t n = 0;
  if (preferred) order[n++] = preferred;
  if (second) order[n++] = second;
  for (uint32_t id = 1; id <= count; ++id)
    if (segmentBit(id) & sets) order[n++] = id;
  for (uint32_t i = 0; i < n; ++i) {
    // The segment id is stored only after place has recorded the range, so an object that found no
    // room keeps no id that unplace would act on.
    if (place(a, order[i], info.Size, alignment, &o->offset)) {
      o->segmentId = order[i];
      return dxgkBackAllocation(o);
    }
  }
  // A full segment: move unlocked allocations out of the candidates, in the
  // same order, and try again; never for a size the segment cannot hold.
  for (uint32_t i = 0; i < n; ++i) {
    // Evicting could never make room here, so other allocations are left where they are.
    if (info.Size > a->segments[order[i] - 1].Size) continue;
    // Each successful eviction is followed by a new try, because the freed range may be too small
    // or may not join a neighbouring gap. The loop moves to the next candidate when nothing more
    // can be evicted.
    while (dxgkEvictFrom(a, order[i], o)) {
      if (place(a, order[i], info.Size, alignment, &o->offset)) {
        o->segmentId = order[i];
        return dxgkBackAllocation(o);
      }
    }
  }
  return STATUS_NO_MEMORY;
}

}  // namespace

namespace {

// From the segment's top down, so that allocations keep the places they get
// without a context: the highest free page-aligned range of `bytes`.
bool placeFromTop(DxgkAdapter* a, uint32_t id, uint64_t bytes, uint64_t* offset) {
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
  // Rounded up to whole pages, so 1 byte takes 4096 and 4097 bytes take 8192.
  const uint64_t size = (bytes + 4095) & ~uint64_t{4095};
  if (d.Size < size) return false;
  std::map<uint64_t, uint64_t>& use = a->segmentUse[id - 1];
  for (uint64_t candidate = (d.Size - size) & ~uint64_t{4095};; candidate -= size) {
    bool clear = true;
    // Two half-open ranges overlap exactly when each starts before the other ends. Ranges that
    // only touch do not collide.
    for (const auto& [start, length] : use)
      if (start < candidate + size && candidate < start + length) clear = false;
    if (clear) {
      use.emplace(candidate, size);
      *offset = candidate;
      return true;
    }
    // The offset is unsigned, so stepping below zero would wrap to a huge value. The search ends
    // before that step.
    if (candidate < size) return false;
  }
}

}  // namespace

// A DMA buffer as the chip reads it: a range of the first CPU-visible local
// segment that has room at its top, filled at each submission made from it.
bool dxgkPlaceDmaBuffer(DxgkAdapter* a, DxgkDmaBuffer* buffer) {
  if (!a || buffer->bytes.empty()) return false;
  for (uint32_t id = 1; id <= a->segments.size(); ++id) {
    const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
    // Aperture segments are skipped, as are segments that the CPU cannot reach or that have no
    // translated address.
    if (d.Flags.Aperture || !d.Flags.CpuVisible || !d.CpuTranslatedAddress.QuadPart) continue;
    uint64_t offset = 0;
    // A full segment does not end the search; a later one may still have room.
    if (!placeFromTop(a, id, buffer->bytes.size(), &offset)) continue;
    buffer->offset = offset;
    buffer->segmentId = id;
    return true;
  }
  return false;
}

// The paging buffer as the chip reads it: placed like a context's DMA
// buffer, once, when the segments are known.
static void placePagingBuffer(DxgkAdapter* a) {
  // A driver that reports a paging buffer size of 0 gets 64 KiB.
  const uint64_t size = a->pagingBufferSize ? a->pagingBufferSize : 64 * 1024;
  for (uint32_t id = 1; id <= a->segments.size(); ++id) {
    const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
    if (d.Flags.Aperture || !d.Flags.CpuVisible || !d.CpuTranslatedAddress.QuadPart) continue;
    // If no segment takes the buffer, pagingSegmentId keeps the 0 that dxgkLearnSegments gave it.
    if (placeFromTop(a, id, size, &a->pagingOffset)) {
      a->pagingSegmentId = id;
      return;
    }
  }
}

// Returns the segment ranges of a context's DMA buffers but not their bytes. The segment id is set
// to 0 afterwards, so a second call erases nothing. Callers first wait until the context is idle,
// because the chip reads from these ranges.
void dxgkUnplaceDmaBuffer(DxgkObject* context) {
  DxgkAdapter* a = context->adapter;
  for (DxgkDmaBuffer& b : context->dmaBuffers) {
    // The size test covers an adapter whose segment list was cleared or became shorter after the
    // buffer was placed.
    if (b.segmentId && a && b.segmentId <= a->segmentUse.size()) a->segmentUse[b.segmentId - 1].erase(b.offset);
    b.segmentId = 0;
  }
}

namespace {

// Gives back everything the allocation holds: its backing, its range in the segment and its system
// memory. The backing goes first, while segmentId and offset still describe the placement. With
// segmentId at 0, as for opened allocations, no range is erased.
void unplace(DxgkObject* o) {
  dxgkReleaseBacking(o);
  if (o->segmentId && o->adapter && o->segmentId <= o->adapter->segmentUse.size())
    o->adapter->segmentUse[o->segmentId - 1].erase(o->offset);
  o->segmentId = 0;
  o->backing.clear();
  // clear alone keeps a vector's capacity; this asks for the memory itself to be returned.
  o->backing.shrink_to_fit();
}

}  // namespace

// Rounds the driver's alignment up to whole pages: 0 becomes 4096, and 5000 becomes 8192. The
// result is never 0 for ordinary alignments, as the division in place requires.
uint64_t dxgkPlacementAlignment(const DXGK_ALLOCATIONINFO& info) {
  const uint64_t alignment = info.Alignment ? info.Alignment : 1;
  return (alignment + 4095) & ~uint64_t{4095};
}

bool dxgkPlaceInSegment(DxgkAdapter* a, uint32_t id, uint64_t size, uint64_t alignment, uint64_t* offset) {
  return place(a, id, size, alignment, offset);
}

namespace {

// ---------------------------------------------------------------- destruction
// Memory of destroyed allocations that the chip has passed (every one with
// `all`, or of one adapter's only when `only` is given) goes back.
void releaseRetired(DxgkState& s, const DxgkAdapter* only, bool all) {
  for (size_t i = 0; i < s.retired.size();) {
    DxgkState::Retired& r = s.retired[i];
    const DxgkAdapter* a = r.allocation.adapter;
    // The signed difference keeps the order right when the 32-bit fence wraps. Fence 0xFFFFFFFE
    // against completed fence 1 gives -3, so it has passed; fence 5 against 0xFFFFFFFE gives 7 and
    // still waits. A record without an adapter counts as passed.
    const bool passed = static_cast<int32_t>(r.fence - (a ? a->completedFence : r.fence)) <= 0;
    if ((only && a != only) || (!all && !passed)) {
      ++i;
      continue;
    }
    unplace(&r.allocation);
    s.retired.erase(s.retired.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// A destroyed allocation's memory stays where it is while submissions made
// before the destruction are still queued for the chip: the chip may still
// read or write it, as the real graphics kernel allows.
void forgetAllocation(DxgkState& s, D3DKMT_HANDLE h) {
  auto it = s.objects.find(h);
  if (it == s.objects.end()) return;
  DxgkObject& o = it->second;
  const DxgkAdapter* a = o.adapter;
  // Memory is held back only on a hardware adapter, for an allocation in a segment, while some
  // submission is unfinished. Otherwise the chip has no use left for it and it is released
  // directly.
  if (a && a->hardware && o.segmentId && static_cast<int32_t>(a->submittedFence - a->completedFence) > 0) {
    // The entry waits for the last fence submitted so far, whether or not that submission used the
    // allocation.
    s.retired.push_back({a->submittedFence, std::move(o)});
    // A move copies plain fields such as segmentId and leaves the source as it was. Blanking them
    // makes the retired record the only one that stands for this memory.
    o.apertureBlock = nullptr;
    o.apertureMdls.clear();
    o.segmentId = 0;
  } else {
    unplace(&o);
  }
  s.objects.erase(it);
  releaseRetired(s, nullptr, false);
}

// Calls DestroyAllocation for records the driver made, then drops the handles.
void destroyAllocationHandles(DxgkState& s, DxgkAdapter* a, const std::vector<D3DKMT_HANDLE>& handles) {
  std::vector<HANDLE> driver;
  std::vector<HANDLE> opened;
  HANDLE openingDevice = nullptr;
  for (D3DKMT_HANDLE h : handles) {
    auto it = s.objects.find(h);
    // Without a driver handle there is nothing to tell the driver, but the record is still dropped
    // in the last loop.
    if (it == s.objects.end() || !it->second.driverHandle) continue;
    if (it->second.opened) {
      opened.push_back(it->second.driverHandle);
      auto dev = s.objects.find(it->second.device);
      // One device is enough, because callers pass allocations that belong to a single device.
      if (dev != s.objects.end()) openingDevice = dev->second.driverHandle;
    } else {
      driver.push_back(it->second.driverHandle);
    }
  }
  if (!opened.empty() && openingDevice && s.table.DxgkDdiCloseAllocation) {
    DXGKARG_CLOSEALLOCATION c{};
    c.NumAllocations = static_cast<UINT>(opened.size());
    c.pOpenHandleList = opened.data();
    s.table.DxgkDdiCloseAllocation(openingDevice, &c);
  }
  if (!driver.empty() && s.table.DxgkDdiDestroyAllocation) {
    DXGKARG_DESTROYALLOCATION d{};
    d.NumAllocations = static_cast<UINT>(driver.size());
    d.pAllocationList = driver.data();
    s.table.DxgkDdiDestroyAllocation(a->miniportContext, &d);
  }
  for (D3DKMT_HANDLE h : handles) forgetAllocation(s, h);
}

void dropResourceMember(DxgkState& s, D3DKMT_HANDLE resource, D3DKMT_HANDLE member) {
  auto it = s.objects.find(resource);
  if (it == s.objects.end()) return;
  auto& m = it->second.members;
  m.erase(std::remove(m.begin(), m.end(), member), m.end());
}

void destroyResource(DxgkState& s, D3DKMT_HANDLE resource);

// An opened resource has gone: its owner loses an opener, and an owner that
// was destroyed while open goes now.
void releaseShareReference(DxgkState& s, D3DKMT_HANDLE owner) {
  auto it = s.objects.find(owner);
  if (!owner || it == s.objects.end()) return;
  if (it->second.openers) --it->second.openers;
  if (it->second.orphaned && it->second.openers == 0) destroyResource(s, owner);
}

// Has two outcomes. While other devices have the resource open, it is only hidden and marked
// orphaned; otherwise the driver's objects, the members, the share entry and the record go. Opened
// resources take the second way and then release their owner.
void destroyResource(DxgkState& s, D3DKMT_HANDLE resource) {
  auto it = s.objects.find(resource);
  if (it == s.objects.end()) return;
  DxgkObject& r = it->second;
  DxgkAdapter* a = r.adapter;
  if (r.openers) {
    // Still open on other devices: the owner's handles go, the records stay.
    r.orphaned = true;
    // With the device cleared, neither lookupOnDevice nor a later destroyDeviceObjects matches
    // these records, while the openers can still rely on the owner's placement.
    r.device = 0;
    r.process = 0;
    for (D3DKMT_HANDLE m : r.members) {
      auto member = s.objects.find(m);
      if (member == s.objects.end()) continue;
      member->second.device = 0;
      member->second.process = 0;
    }
    // Taking the share number away keeps anyone new from opening a resource that is waiting to go.
    if (r.globalShare) s.shares.erase(r.globalShare);
    r.globalShare = 0;
    return;
  }
  // Copied now because r refers to a record that is erased before the owner is released.
  const D3DKMT_HANDLE owner = r.sharedFrom;
  // A resource with a driver handle goes in one call that names the resource and lists no
  // allocations, so its members are then only forgotten. Opened resources have no such handle, and
  // their members are closed one by one in the other branch.
  if (r.driverHandle && s.table.DxgkDdiDestroyAllocation) {
    DXGKARG_DESTROYALLOCATION d{};
    d.hResource = r.driverHandle;
    d.Flags = DXGK_DESTROYALLOCATION_DESTROY_RESOURCE;
    s.table.DxgkDdiDestroyAllocation(a->miniportContext, &d);
    for (D3DKMT_HANDLE m : r.members) forgetAllocation(s, m);
  } else {
    destroyAllocationHandles(s, a, r.members);
  }
  if (r.globalShare) s.shares.erase(r.globalShare);
  s.objects.erase(resource);
  releaseShareReference(s, owner);
}

// Handles are gathered before anything is destroyed, because destruction erases from the map being
// walked. Contexts go first, so that their queued work is finished before the memory it may use is
// released.
void destroyDeviceObjects(DxgkState& s, D3DKMT_HANDLE device) {
  std::vector<D3DKMT_HANDLE> contexts, resources, allocations;
  for (auto& [h, o] : s.objects) {
    if (o.device != device) continue;
    if (o.type == DxgkObjectType::Context) contexts.push_back(h);
    if (o.type == DxgkObjectType::Resource) resources.push_back(h);
    // Members of a resource are left out here, since destroyResource takes care of them.
    if (o.type == DxgkObjectType::Allocation && !o.resource) allocations.push_back(h);
  }
  for (D3DKMT_HANDLE h : contexts) {
    DxgkObject& o = s.objects[h];
    // The driver's context and the DMA buffer's range must stay until the work submitted from them
    // is done.
    dxgkWaitForContextIdle(&o);
    if (s.table.DxgkDdiDestroyContext) s.table.DxgkDdiDestroyContext(o.driverHandle);
    dxgkUnplaceDmaBuffer(&o);
    s.objects.erase(h);
  }
  for (D3DKMT_HANDLE h : resources) destroyResource(s, h);
  if (!allocations.empty()) destroyAllocationHandles(s, s.objects[device].adapter, allocations);
}

void destroyDevice(DxgkState& s, D3DKMT_HANDLE device) {
  // The device record must outlive its objects: closing opened allocations looks up the device's
  // driver handle through it.
  destroyDeviceObjects(s, device);
  DxgkObject& d = s.objects[device];
  if (s.table.DxgkDdiDestroyDevice) s.table.DxgkDdiDestroyDevice(d.driverHandle);
  s.objects.erase(device);
}

// The allocation records and handles made for one CreateAllocation call.
NTSTATUS recordAllocations(DxgkState& s, DxgkObject* dev, D3DKMT_HANDLE device, std::vector<DXGK_ALLOCATIONINFO>& infos,
                           D3DKMT_HANDLE resource, std::vector<D3DKMT_HANDLE>* made) {
  for (DXGK_ALLOCATIONINFO& info : infos) {
    DxgkObject o;
    o.type = DxgkObjectType::Allocation;
    o.adapter = dev->adapter;
    o.device = device;
    o.resource = resource;
    o.driverHandle = info.hAllocation;
    o.info = info;
    o.priority = info.AllocationPriority;
    const auto* data = static_cast<const uint8_t*>(info.pPrivateDriverData);
    // The record keeps its own bytes, because the driver data pointed to here lives only as long
    // as the creating call.
    if (data) o.privateData.assign(data, data + info.PrivateDriverDataSize);
    NTSTATUS st = placeAllocation(dev->adapter, &o);
    if (st != STATUS_SUCCESS) return st;
    // Done after the placement, so a handle never names an allocation that has no memory.
    made->push_back(newHandle(s, std::move(o)));
  }
  return STATUS_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- start and stop
void dxgkLearnSegments(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  a->segments.clear();
  a->segmentUse.clear();
  a->pagingSegmentId = 0;
  a->capsKnown = false;
  if (!s.table.DxgkDdiQueryAdapterInfo) return;
  DXGKARG_QUERYADAPTERINFO q{};
  q.Type = DXGKQAITYPE_DRIVERCAPS;
  q.pOutputData = &a->caps;
  q.OutputDataSize = sizeof(a->caps);
  a->capsKnown = s.table.DxgkDdiQueryAdapterInfo(a->miniportContext, &q) == STATUS_SUCCESS;

  // Asked twice: without a descriptor array the driver reports the number of segments, and with
  // one it fills in the descriptors.
  DXGK_QUERYSEGMENTOUT out{};
  q.Type = DXGKQAITYPE_QUERYSEGMENT;
  q.pOutputData = &out;
  q.OutputDataSize = sizeof(out);
  // More than 32 segments could not be expressed in the 32-bit segment sets that placeAllocation
  // works with.
  if (s.table.DxgkDdiQueryAdapterInfo(a->miniportContext, &q) != STATUS_SUCCESS || out.NbSegment == 0 ||
      out.NbSegment > 32) {
    return;
  }
  std::vector<DXGK_SEGMENTDESCRIPTOR> descriptors(out.NbSegment);
  out.pSegmentDescriptor = descriptors.data();
  if (s.table.DxgkDdiQueryAdapterInfo(a->miniportContext, &q) != STATUS_SUCCESS) return;
  a->pagingBufferSize = out.PagingBufferSize;
  a->segments = descriptors;
  // Kept parallel to the segments: entry id - 1 holds the used ranges of segment id.
  a->segmentUse.assign(descriptors.size(), {});
  // Comes after both vectors are filled, since it reads the descriptors and enters its range in
  // segmentUse.
  placePagingBuffer(a);
}

// Tears down in order of dependence: devices with all they own, adapter handles, resources kept
// alive for openers, and last the memory that waited for the chip.
void dxgkReleaseAdapterObjects(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::vector<D3DKMT_HANDLE> devices, adapters;
  for (auto& [h, o] : s.objects) {
    if (o.adapter != a) continue;
    if (o.type == DxgkObjectType::Device) devices.push_back(h);
    if (o.type == DxgkObjectType::Adapter) adapters.push_back(h);
  }
  for (D3DKMT_HANDLE h : devices) destroyDevice(s, h);
  for (D3DKMT_HANDLE h : adapters) s.objects.erase(h);
  a->kernelDevice = a->kernelContext = 0;
  for (uint32_t k = 0; k < 4; ++k) a->primary[k] = a->shown[k] = 0;
  // Owners kept for openers of another adapter's devices cannot outlive it.
  std::vector<D3DKMT_HANDLE> orphans;
  for (auto& [h, o] : s.objects)
    if (o.adapter == a && o.type == DxgkObjectType::Resource && o.orphaned) orphans.push_back(h);
  for (D3DKMT_HANDLE h : orphans) {
    // With openers still counted, destroyResource would only mark the resource as orphaned again.
    s.objects[h].openers = 0;
    destroyResource(s, h);
  }
  // With `all` set, the fences are not consulted. This is last because the steps above may have
  // added entries for this adapter; entries of other adapters stay.
  releaseRetired(s, a, true);
}

// Returns the driver's own handle if the requested type fits the object, and null otherwise.
// Unlike lookup, it does not compare the process.
PVOID dxgkHandleData(D3DKMT_HANDLE handle, uint32_t type) {
  DxgkState& s = dxgkState();
  auto it = s.objects.find(handle);
  if (it == s.objects.end()) return nullptr;
  const DxgkObject& o = it->second;
  if (type == DXGK_HANDLE_ALLOCATION && o.type == DxgkObjectType::Allocation) return o.driverHandle;
  if (type == DXGK_HANDLE_RESOURCE && o.type == DxgkObjectType::Resource) return o.driverHandle;
  return nullptr;
}

// ---------------------------------------------------------------- processes and adapters
uint32_t dxgkCallingProcess() { return t_callingProcess ? t_callingProcess : identityProcessId(); }
void dxgkSetCallingProcess(uint32_t processId) { t_callingProcess = processId; }
// Returns the raw previous value, which may be 0 for not set, so a caller can restore exactly that
// state instead of fixing the fallback process in place.
uint32_t dxgkSwapCallingProcess(uint32_t processId) {
  const uint32_t before = t_callingProcess;
  t_callingProcess = processId;
  return before;
}

NTSTATUS dxgkOpenAdapter(DxgkAdapter* a, D3DKMT_HANDLE* hAdapter) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!hAdapter) return STATUS_INVALID_PARAMETER;
  *hAdapter = 0;
  bool live = false;
  // Only addresses are compared here. The adapter is read by adapterRunning after it has been
  // found in the list, so a stale pointer is rejected without being followed.
  for (const auto& p : s.adapters) live |= p.get() == a;
  if (!live || !adapterRunning(a)) return STATUS_INVALID_PARAMETER;
  DxgkObject o;
  o.type = DxgkObjectType::Adapter;
  o.adapter = a;
  *hAdapter = newHandle(s, std::move(o));
  return STATUS_SUCCESS;
}

NTSTATUS dxgkCloseAdapter(D3DKMT_HANDLE hAdapter) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!lookup(s, hAdapter, DxgkObjectType::Adapter)) return STATUS_INVALID_HANDLE;
  // Only this handle goes. Devices made through it refer to the adapter itself and stay usable.
  s.objects.erase(hAdapter);
  return STATUS_SUCCESS;
}

DxgkAdapter* dxgkAdapterByRegistryPath(const std::string& path) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  for (const auto& a : s.adapters) {
    const std::string own = dxgkRegistryPath(a.get());
    // The comparison ignores case, as registry paths do. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    if (own.size() == path.size() && std::equal(own.begin(), own.end(), path.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        })) {
      // A matching adapter that is not started ends the search with null.
      return adapterRunning(a.get()) ? a.get() : nullptr;
    }
  }
  return nullptr;
}

// Derived from the low 16 bits of the GUID's first field, so it is the same on each call: a Data1
// of 0x12345678 gives 0x5678 + 0x1000 = 0x6678.
LUID dxgkAdapterLuid(const DxgkAdapter* a) { return LUID{static_cast<ULONG>(0x1000 + (a->guid.Data1 & 0xFFFF)), 0}; }

NTSTATUS dxgkQueryUmdPrivate(D3DKMT_HANDLE hAdapter, void* data, uint32_t size) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* o = lookup(s, hAdapter, DxgkObjectType::Adapter);
  if (!o) return STATUS_INVALID_HANDLE;
  if (!data || size == 0 || size > kMaxPrivateDataBytes) return STATUS_INVALID_PARAMETER;
  if (!adapterRunning(o->adapter)) return STATUS_INVALID_DEVICE_STATE;
  DXGKARG_QUERYADAPTERINFO q{};
  q.Type = DXGKQAITYPE_UMDRIVERPRIVATE;
  q.pOutputData = data;
  q.OutputDataSize = size;
  return s.table.DxgkDdiQueryAdapterInfo(o->adapter->miniportContext, &q);
}

std::vector<DXGK_SEGMENTDESCRIPTOR> dxgkSegments(const DxgkAdapter* a) { return a->segments; }
// Null tells the caller that the driver did not answer the last capability query, so leftover data
// is not taken for real capabilities.
const DXGK_DRIVERCAPS* dxgkDriverCaps(const DxgkAdapter* a) { return a->capsKnown ? &a->caps : nullptr; }

// ---------------------------------------------------------------- devices and contexts
NTSTATUS dxgkCreateDevice(D3DKMT_HANDLE hAdapter, uint32_t flags, D3DKMT_HANDLE* hDevice) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!hDevice) return STATUS_INVALID_PARAMETER;
  *hDevice = 0;
  DxgkObject* ad = lookup(s, hAdapter, DxgkObjectType::Adapter);
  if (!ad) return STATUS_INVALID_HANDLE;
  if (!adapterRunning(ad->adapter)) return STATUS_INVALID_DEVICE_STATE;
  DxgkAdapter* a = ad->adapter;
  // Only read here; newHandle takes the number after the driver has agreed. Both are equal as long
  // as no other handle is made during the driver's call.
  const D3DKMT_HANDLE h = s.nextHandle;  // the graphics kernel's handle the driver receives
  DXGK_DEVICEINFO info{};
  DXGKARG_CREATEDEVICE args{};
  // This field goes both ways: the driver receives the kernel's handle in it and leaves its own
  // there, which is stored below as driverHandle.
  args.hDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h));
  args.Flags = flags & 0x3;
  args.pInfo = &info;
  NTSTATUS st = s.table.DxgkDdiCreateDevice(a->miniportContext, &args);
  if (st != STATUS_SUCCESS) return st;
  DxgkObject o;
  o.type = DxgkObjectType::Device;
  o.adapter = a;
  o.driverHandle = args.hDevice;
  *hDevice = newHandle(s, std::move(o));
  // A device is its own device. destroyDeviceObjects matches on this field but collects only
  // contexts, resources and allocations, so the device does not pick up itself.
  s.objects[*hDevice].device = *hDevice;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkDestroyDevice(D3DKMT_HANDLE hDevice) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!lookup(s, hDevice, DxgkObjectType::Device)) return STATUS_INVALID_HANDLE;
  destroyDevice(s, hDevice);
  return STATUS_SUCCESS;
}

NTSTATUS dxgkCheckDevice(D3DKMT_HANDLE hDevice) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  return lookup(s, hDevice, DxgkObjectType::Device) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

NTSTATUS dxgkCreateContext(D3DKMT_HANDLE hDevice, const DxgkContextRequest& r, D3DKMT_HANDLE* hContext,
                           DXGK_CONTEXTINFO* info) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!hContext) return STATUS_INVALID_PARAMETER;
  *hContext = 0;
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  // One node, one engine: ordinal 0 and affinity 1.
  if (r.nodeOrdinal != 0 || r.engineAffinity != 1 || !privateDataOk(r.privateData, r.privateDataSize))
    return STATUS_INVALID_PARAMETER;
  DXGKARG_CREATECONTEXT args{};
  args.NodeOrdinal = r.nodeOrdinal;
  args.EngineAffinity = r.engineAffinity;
  args.Flags = r.flags & 0x3;
  args.pPrivateDriverData = r.privateData;
  args.PrivateDriverDataSize = r.privateDataSize;
  NTSTATUS st = s.table.DxgkDdiCreateContext(dev->driverHandle, &args);
  if (st != STATUS_SUCCESS) return st;
  DxgkObject o;
  o.type = DxgkObjectType::Context;
  o.adapter = dev->adapter;
  o.device = hDevice;
  o.driverHandle = args.hContext;
  // The buffers of the sizes the driver asked for (bounded as the graphics
  // kernel bounds them).
  const DXGK_CONTEXTINFO& ci = args.ContextInfo;
  // The sizes are known only once the driver has made its context, so a refusal at this point must
  // also destroy that context.
  if (ci.DmaBufferSize > kMaxContextBufferBytes || ci.DmaBufferPrivateDataSize > kMaxPrivateDataBytes ||
      ci.AllocationListSize > kMaxContextListEntries || ci.PatchLocationListSize > kMaxContextListEntries) {
    s.table.DxgkDdiDestroyContext(args.hContext);
    return STATUS_INVALID_PARAMETER;
  }
  o.contextInfo = ci;
  o.commandBuffer.assign(ci.DmaBufferSize, 0);
  o.dmaBuffers.resize(1);
  o.dmaBuffers[0].bytes.assign(ci.DmaBufferSize, 0);
  o.dmaBuffers[0].privateData.assign(ci.DmaBufferPrivateDataSize, 0);
  o.allocationList.assign(ci.AllocationListSize, D3DDDI_ALLOCATIONLIST{});
  o.driverList.assign(ci.AllocationListSize, DXGK_ALLOCATIONLIST{});
  o.patchList.assign(ci.PatchLocationListSize, D3DDDI_PATCHLOCATIONLIST{});
  o.patchOut.assign(ci.PatchLocationListSize, D3DDDI_PATCHLOCATIONLIST{});
  // The result is not tested: a context whose buffer finds no room in a segment is still created,
  // with the buffer in ordinary memory only.
  dxgkPlaceDmaBuffer(o.adapter, &o.dmaBuffers[0]);
  *hContext = newHandle(s, std::move(o));
  if (info) *info = args.ContextInfo;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkDestroyContext(D3DKMT_HANDLE hContext) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* o = lookup(s, hContext, DxgkObjectType::Context);
  if (!o) return STATUS_INVALID_HANDLE;
  // The driver's context is destroyed and the buffer's range given back only after the chip is
  // done with both.
  dxgkWaitForContextIdle(o);
  s.table.DxgkDdiDestroyContext(o->driverHandle);
  dxgkUnplaceDmaBuffer(o);
  s.objects.erase(hContext);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- allocations
NTSTATUS dxgkCreateAllocations(D3DKMT_HANDLE hDevice, const void* resourceData, uint32_t resourceDataSize,
                               bool createResource, bool shared, DxgkAllocationRequest* list, uint32_t count,
                               D3DKMT_HANDLE* hResource, D3DKMT_HANDLE* hGlobalShare) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  // Sharing works only for a resource, and each requested kind of handle needs a place to be
  // returned in.
  if (count == 0 || count > kMaxAllocationsPerCall || !list || !privateDataOk(resourceData, resourceDataSize) ||
      (shared && !createResource) || ((createResource || shared) && !hResource) || (shared && !hGlobalShare)) {
    return STATUS_INVALID_PARAMETER;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!privateDataOk(list[i].privateData, list[i].privateDataSize)) return STATUS_INVALID_PARAMETER;
  }
  DxgkAdapter* a = dev->adapter;
  if (!adapterRunning(a)) return STATUS_INVALID_DEVICE_STATE;

  // The driver sees its private data in the graphics kernel's own copies.
  std::vector<std::vector<uint8_t>> copies(count);
  std::vector<DXGK_ALLOCATIONINFO> infos(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto* p = static_cast<const uint8_t*>(list[i].privateData);
    if (p) copies[i].assign(p, p + list[i].privateDataSize);
    infos[i].pPrivateDriverData = copies[i].empty() ? nullptr : copies[i].data();
    infos[i].PrivateDriverDataSize = list[i].privateDataSize;
  }
  std::vector<uint8_t> resourceCopy;
  if (resourceData) resourceCopy.assign(static_cast<const uint8_t*>(resourceData),
                                        static_cast<const uint8_t*>(resourceData) + resourceDataSize);
  DXGKARG_CREATEALLOCATION args{};
  args.pPrivateDriverData = resourceCopy.empty() ? nullptr : resourceCopy.data();
  args.PrivateDriverDataSize = resourceDataSize;
  args.NumAllocations = count;
  args.pAllocationInfo = infos.data();
  args.Flags = createResource ? DXGK_CREATEALLOCATION_RESOURCE : 0;
  NTSTATUS st = s.table.DxgkDdiCreateAllocation(a->miniportContext, &args);
  if (st != STATUS_SUCCESS) return st;

  D3DKMT_HANDLE resource = 0;
  if (createResource) {
    DxgkObject r;
    r.type = DxgkObjectType::Resource;
    r.adapter = a;
    r.device = hDevice;
    // May be null if the driver keeps no record of its own for the resource; the undo below and
    // destroyResource both choose their way by it.
    r.driverHandle = args.hResource;
    r.privateData = resourceCopy;
    resource = newHandle(s, std::move(r));
  }
  std::vector<D3DKMT_HANDLE> made;
  st = recordAllocations(s, dev, hDevice, infos, resource, &made);
  if (st != STATUS_SUCCESS) {
    // Undo everything: the driver's records, the placements and the handles.
    if (resource && args.hResource) {
      // The members are normally entered only on success. Here destroyResource needs them to
      // release the allocations already placed.
      s.objects[resource].members = made;
      destroyResource(s, resource);
    } else {
      std::vector<HANDLE> driver;
      // Taken from the driver's answers and not from `made`, since the allocation that failed to
      // be placed and those after it have no kernel handle.
      for (const DXGK_ALLOCATIONINFO& info : infos)
        if (info.hAllocation) driver.push_back(info.hAllocation);
      DXGKARG_DESTROYALLOCATION d{};
      d.NumAllocations = static_cast<UINT>(driver.size());
      d.pAllocationList = driver.data();
      s.table.DxgkDdiDestroyAllocation(a->miniportContext, &d);
      for (D3DKMT_HANDLE h : made) forgetAllocation(s, h);
      if (resource) s.objects.erase(resource);
    }
    return st;
  }
  for (uint32_t i = 0; i < count; ++i) list[i].handle = made[i];
  if (resource) {
    s.objects[resource].members = made;
    *hResource = resource;
    if (shared) {
      // Drawn from the handle counter but not entered in s.objects, so a share number cannot be
      // used as an object handle. Only s.shares leads from it to the resource.
      const D3DKMT_HANDLE share = s.nextHandle;
      s.nextHandle += 4;
      s.objects[resource].globalShare = share;
      s.shares[share] = resource;
      *hGlobalShare = share;
    }
  }
  return STATUS_SUCCESS;
}

// Lets the driver supply the private data that a caller would otherwise bring, then creates one
// allocation from it without a resource.
NTSTATUS dxgkCreateStandardAllocation(D3DKMT_HANDLE hDevice, D3DKMDT_STANDARDALLOCATION_TYPE type, void* typeData,
                                      D3DKMT_HANDLE* hAllocation) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!hAllocation || !typeData) return STATUS_INVALID_PARAMETER;
  *hAllocation = 0;
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  DxgkAdapter* a = dev->adapter;
  DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA q{};
  q.StandardAllocationType = type;
  q.pCreateSharedPrimarySurfaceData = static_cast<D3DKMDT_SHAREDPRIMARYSURFACEDATA*>(typeData);
  // The first call has no buffers and returns only sizes. They are checked, and the second call
  // fills buffers of those sizes.
  NTSTATUS st = s.table.DxgkDdiGetStandardAllocationDriverData(a->miniportContext, &q);
  if (st != STATUS_SUCCESS) return st;
  if (q.AllocationPrivateDriverDataSize == 0 || q.AllocationPrivateDriverDataSize > kMaxPrivateDataBytes ||
      q.ResourcePrivateDriverDataSize > kMaxPrivateDataBytes) {
    return STATUS_INVALID_PARAMETER;
  }
  std::vector<uint8_t> data(q.AllocationPrivateDriverDataSize);
  std::vector<uint8_t> resourceData(q.ResourcePrivateDriverDataSize);
  q.pAllocationPrivateDriverData = data.data();
  q.pResourcePrivateDriverData = resourceData.empty() ? nullptr : resourceData.data();
  st = s.table.DxgkDdiGetStandardAllocationDriverData(a->miniportContext, &q);
  if (st != STATUS_SUCCESS) return st;
  std::vector<DXGK_ALLOCATIONINFO> infos(1);
  infos[0].pPrivateDriverData = data.data();
  infos[0].PrivateDriverDataSize = static_cast<UINT>(data.size());
  DXGKARG_CREATEALLOCATION args{};
  args.pPrivateDriverData = resourceData.empty() ? nullptr : resourceData.data();
  args.PrivateDriverDataSize = static_cast<UINT>(resourceData.size());
  args.NumAllocations = 1;
  args.pAllocationInfo = infos.data();
  args.Flags = DXGK_CREATEALLOCATION_STANDARD;
  st = s.table.DxgkDdiCreateAllocation(a->miniportContext, &args);
  if (st != STATUS_SUCCESS) return st;
  std::vector<D3DKMT_HANDLE> made;
  st = recordAllocations(s, dev, hDevice, infos, 0, &made);
  if (st != STATUS_SUCCESS) {
    // The driver's allocation exists although no handle was made for it, so it is destroyed
    // directly from the driver's answer.
    DXGKARG_DESTROYALLOCATION d{};
    d.NumAllocations = 1;
    d.pAllocationList = &infos[0].hAllocation;
    s.table.DxgkDdiDestroyAllocation(a->miniportContext, &d);
    return st;
  }
  *hAllocation = made[0];
  return STATUS_SUCCESS;
}

// With a resource and a count of 0 the whole resource goes; otherwise the listed allocations go.
// All checks come before the first change, so a refused call destroys nothing.
NTSTATUS dxgkDestroyAllocations(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hResource, const D3DKMT_HANDLE* list,
                                uint32_t count) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  if ((count && !list) || count > kMaxAllocationsPerCall || (!hResource && count == 0)) return STATUS_INVALID_PARAMETER;
  if (hResource && !lookupOnDevice(s, hResource, DxgkObjectType::Resource, hDevice)) return STATUS_INVALID_HANDLE;
  // Allocations of a resource that other devices have open go only with
  // the whole resource.
  if (hResource && count && s.objects[hResource].openers) return STATUS_INVALID_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    DxgkObject* o = lookupOnDevice(s, list[i], DxgkObjectType::Allocation, hDevice);
    // Also separates the two kinds: with hResource at 0 only allocations outside a resource pass,
    // and with a resource only its own members do.
    if (!o || o->resource != hResource) return STATUS_INVALID_HANDLE;
    // A locked allocation still has a pointer to its bytes in use, so it must be unlocked first.
    if (o->lockCount) return STATUS_INVALID_PARAMETER;
  }
  if (hResource && count == 0) {
    for (D3DKMT_HANDLE m : s.objects[hResource].members)
      if (s.objects[m].lockCount) return STATUS_INVALID_PARAMETER;
    destroyResource(s, hResource);
    return STATUS_SUCCESS;
  }
  std::vector<D3DKMT_HANDLE> handles(list, list + count);
  destroyAllocationHandles(s, dev->adapter, handles);
  if (hResource) {
    for (D3DKMT_HANDLE h : handles) dropResourceMember(s, hResource, h);
    DxgkObject& r = s.objects[hResource];
    if (r.members.empty()) {
      // The driver freed its resource with its last allocation.
      if (r.globalShare) s.shares.erase(r.globalShare);
      // Read before the erase, as r no longer exists after it. It is 0 for a resource that was
      // created and not opened, and the release then does nothing.
      const D3DKMT_HANDLE owner = r.sharedFrom;
      s.objects.erase(hResource);
      releaseShareReference(s, owner);
    }
  }
  return STATUS_SUCCESS;
}

// Makes the allocation's bytes reachable for the CPU and counts the lock. Only the first lock
// pages in and sets up a range; nested locks reuse what the first one arranged, and dxgkUnlock
// undoes it with the last.
NTSTATUS dxgkLock(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hAllocation, void** data, uint32_t flags,
                  uint32_t privateData) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!data) return STATUS_INVALID_PARAMETER;
  *data = nullptr;
  if (!lookup(s, hDevice, DxgkObjectType::Device)) return STATUS_INVALID_HANDLE;
  DxgkObject* o = lookupOnDevice(s, hAllocation, DxgkObjectType::Allocation, hDevice);
  if (!o) return STATUS_INVALID_HANDLE;
  if (!(o->info.Flags & DXGK_ALLOC_CPU_VISIBLE)) return STATUS_INVALID_PARAMETER;
  // Runs for nested locks too, because work may have been submitted since the first lock.
  const NTSTATUS synced = dxgkSyncForLock(o, flags);
  if (synced != STATUS_SUCCESS) return synced;
  if (o->lockCount == 0) {
    const NTSTATUS paged = dxgkPageInForLock(o);
    if (paged != STATUS_SUCCESS) return paged;
    if (dxgkWantsRange(o, flags)) {
      const NTSTATUS ranged = dxgkLockThroughRange(o, privateData);
      if (ranged != STATUS_SUCCESS) {
        // The page-in has already happened but no lock has been counted, so no later unlock would
        // reverse it.
        dxgkPageBackAfterUnlock(o);
        return ranged;
      }
    }
  }
  // A range number of 0 is valid; a negative one means that no range is in use. With a range the
  // caller gets the range's view instead of the allocation's own bytes.
  void* p = o->swizzlingRange >= 0 ? o->rangeView.data() : dxgkAllocationBytes(o);
  if (!p) return STATUS_INVALID_PARAMETER;
  ++o->lockCount;
  *data = p;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkUnlock(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!lookup(s, hDevice, DxgkObjectType::Device)) return STATUS_INVALID_HANDLE;
  if (count == 0 || !list || count > kMaxAllocationsPerCall) return STATUS_INVALID_PARAMETER;
  // Each handle may appear as often as it is locked, no more.
  std::map<D3DKMT_HANDLE, uint32_t> unlocks;
  for (uint32_t i = 0; i < count; ++i) {
    DxgkObject* o = lookupOnDevice(s, list[i], DxgkObjectType::Allocation, hDevice);
    if (!o) return STATUS_INVALID_HANDLE;
    // For an allocation locked twice, a list naming it twice passes. A third mention makes 3 > 2
    // and the call is refused before any count has changed.
    if (++unlocks[list[i]] > o->lockCount) return STATUS_INVALID_PARAMETER;
  }
  for (uint32_t i = 0; i < count; ++i) {
    DxgkObject& o = s.objects[list[i]];
    if (--o.lockCount == 0) {
      // The reverse of the order in dxgkLock: the range is undone while the allocation is still
      // where the lock put it, and only then is it paged back.
      dxgkUnlockThroughRange(&o);
      dxgkPageBackAfterUnlock(&o);
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS dxgkDescribeAllocation(D3DKMT_HANDLE hAllocation, DXGKARG_DESCRIBEALLOCATION* description) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* o = lookup(s, hAllocation, DxgkObjectType::Allocation);
  if (!o || !description) return STATUS_INVALID_PARAMETER;
  *description = DXGKARG_DESCRIBEALLOCATION{};
  description->hAllocation = o->driverHandle;
  return s.table.DxgkDdiDescribeAllocation(o->adapter->miniportContext, description);
}

// ---------------------------------------------------------------- shared resources
NTSTATUS dxgkQueryResourceInfo(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hGlobalShare, DxgkResourceInfo* info) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  auto share = s.shares.find(hGlobalShare);
  if (share == s.shares.end() || !info) return STATUS_INVALID_PARAMETER;
  const DxgkObject& r = s.objects[share->second];
  if (r.adapter != dev->adapter) return STATUS_INVALID_PARAMETER;
  info->numAllocations = static_cast<uint32_t>(r.members.size());
  info->resourceDataSize = static_cast<uint32_t>(r.privateData.size());
  info->totalDriverDataSize = 0;
  for (D3DKMT_HANDLE m : r.members) info->totalDriverDataSize += static_cast<uint32_t>(s.objects[m].privateData.size());
  return STATUS_SUCCESS;
}

// Makes a second resource with its own handles on the opening device, while the memory stays with
// the owner. The opened resource remembers its owner in sharedFrom, and the owner counts it in
// openers until releaseShareReference.
NTSTATUS dxgkOpenResource(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hGlobalShare, D3DKMT_HANDLE* allocations,
                          uint32_t count, void* resourceData, uint32_t resourceDataSize, void* driverData,
                          uint32_t driverDataSize, D3DKMT_HANDLE* hResource) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
  if (!dev) return STATUS_INVALID_HANDLE;
  auto share = s.shares.find(hGlobalShare);
  if (share == s.shares.end() || !allocations || !hResource) return STATUS_INVALID_PARAMETER;
  // A copy, so new records can be added to s.objects below without touching what is read here.
  const DxgkObject owner = s.objects[share->second];
  // The count must match exactly, since one handle is returned for each member.
  if (owner.adapter != dev->adapter || count != owner.members.size()) return STATUS_INVALID_PARAMETER;
  uint32_t total = 0;
  for (D3DKMT_HANDLE m : owner.members) total += static_cast<uint32_t>(s.objects[m].privateData.size());
  if (resourceDataSize < owner.privateData.size() || (owner.privateData.size() && !resourceData) ||
      driverDataSize < total || (total && !driverData)) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  std::vector<DXGK_OPENALLOCATIONINFO> open(count);
  std::vector<D3DKMT_HANDLE> made;
  DxgkObject r;
  r.type = DxgkObjectType::Resource;
  r.adapter = dev->adapter;
  r.device = hDevice;
  const D3DKMT_HANDLE resource = newHandle(s, std::move(r));
  uint8_t* out = static_cast<uint8_t*>(driverData);
  for (uint32_t i = 0; i < count; ++i) {
    const DxgkObject& source = s.objects[owner.members[i]];
    DxgkObject o;
    o.type = DxgkObjectType::Allocation;
    o.adapter = dev->adapter;
    o.device = hDevice;
    o.resource = resource;
    o.driverHandle = source.driverHandle;
    o.info = source.info;
    o.privateData = source.privateData;
    o.segmentId = 0;  // the placement stays the owner's
    o.opened = true;
    if (!source.privateData.empty()) {
      // The members' data is packed without gaps in member order. The total checked above
      // guarantees the room.
      std::memcpy(out, source.privateData.data(), source.privateData.size());
      out += source.privateData.size();
    }
    const D3DKMT_HANDLE h = newHandle(s, std::move(o));
    made.push_back(h);
    open[i].hAllocation = h;
    // Points to the bytes in the stored record, because the local object has been moved from by
    // now.
    open[i].pPrivateDriverData = const_cast<uint8_t*>(s.objects[h].privateData.data());
    open[i].PrivateDriverDataSize = static_cast<UINT>(s.objects[h].privateData.size());
  }
  if (!owner.privateData.empty()) std::memcpy(resourceData, owner.privateData.data(), owner.privateData.size());
  DXGKARG_OPENALLOCATION args{};
  args.NumAllocations = count;
  args.pOpenAllocation = open.data();
  NTSTATUS st = s.table.DxgkDdiOpenAllocation(dev->driverHandle, &args);
  if (st != STATUS_SUCCESS) {
    // The records can simply be erased: they hold no placement, and the owner's opener count has
    // not been raised yet.
    for (D3DKMT_HANDLE h : made) s.objects.erase(h);
    s.objects.erase(resource);
    return st;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The owner's handle, copied in above, gives way to the one the driver made for this device.
    // destroyAllocationHandles later passes it to DxgkDdiCloseAllocation.
    s.objects[made[i]].driverHandle = open[i].hDeviceSpecificAllocation;
    allocations[i] = made[i];
  }
  s.objects[resource].members = made;
  s.objects[resource].sharedFrom = share->second;
  ++s.objects[share->second].openers;
  *hResource = resource;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- escape, priority, residency
NTSTATUS dxgkEscape(D3DKMT_HANDLE hAdapter, D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hContext, uint32_t flags, void* data,
                    uint32_t size) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* ad = lookup(s, hAdapter, DxgkObjectType::Adapter);
  if (!ad) return STATUS_INVALID_HANDLE;
  DXGKARG_ESCAPE args{};
  if (hDevice) {
    DxgkObject* dev = lookup(s, hDevice, DxgkObjectType::Device);
    // Device and context must belong together and to this adapter, so the driver never receives
    // handles from two adapters in one call. A context without its device is refused.
    if (!dev || dev->adapter != ad->adapter) return STATUS_INVALID_HANDLE;
    args.hDevice = dev->driverHandle;
  }
  if (hContext) {
    DxgkObject* ctx = lookup(s, hContext, DxgkObjectType::Context);
    if (!ctx || !hDevice || ctx->device != hDevice) return STATUS_INVALID_HANDLE;
    args.hContext = ctx->driverHandle;
  }
  if (!data || size == 0 || size > kMaxPrivateDataBytes) return STATUS_INVALID_PARAMETER;
  if (!adapterRunning(ad->adapter)) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiEscape) return STATUS_NOT_SUPPORTED;
  // The driver works on the kernel's copy; the answer is copied back.
  std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  args.Flags = flags & 0x1;
  args.pPrivateDriverData = copy.data();
  args.PrivateDriverDataSize = size;
  NTSTATUS st = s.table.DxgkDdiEscape(ad->adapter->miniportContext, &args);
  // Copied back whatever the status, so a caller can also read what the driver wrote before it
  // reported a failure.
  std::memcpy(data, copy.data(), size);
  return st;
}

NTSTATUS dxgkDispatchIoRequest(D3DKMT_HANDLE hAdapter, ULONG vidPnSourceId, VIDEO_REQUEST_PACKET* packet) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* ad = lookup(s, hAdapter, DxgkObjectType::Adapter);
  if (!ad) return STATUS_INVALID_HANDLE;
  if (!packet || !packet->StatusBlock) return STATUS_INVALID_PARAMETER;
  if (!adapterRunning(ad->adapter)) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiDispatchIoRequest) return STATUS_NOT_SUPPORTED;
  return s.table.DxgkDdiDispatchIoRequest(ad->adapter->miniportContext, vidPnSourceId, packet);
}

NTSTATUS dxgkSetAllocationPriority(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count,
                                   const uint32_t* priorities) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!lookup(s, hDevice, DxgkObjectType::Device)) return STATUS_INVALID_HANDLE;
  if (!list || !priorities || count == 0 || count > kMaxAllocationsPerCall) return STATUS_INVALID_PARAMETER;
  // The whole list is checked first, so one bad handle leaves all priorities unchanged.
  for (uint32_t i = 0; i < count; ++i)
    if (!lookupOnDevice(s, list[i], DxgkObjectType::Allocation, hDevice)) return STATUS_INVALID_HANDLE;
  for (uint32_t i = 0; i < count; ++i) s.objects[list[i]].priority = priorities[i];
  return STATUS_SUCCESS;
}

NTSTATUS dxgkQueryResidency(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count, uint32_t* status) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!lookup(s, hDevice, DxgkObjectType::Device)) return STATUS_INVALID_HANDLE;
  if (!list || !status || count == 0 || count > kMaxAllocationsPerCall) return STATUS_INVALID_PARAMETER;
  for (uint32_t i = 0; i < count; ++i)
    if (!lookupOnDevice(s, list[i], DxgkObjectType::Allocation, hDevice)) return STATUS_INVALID_HANDLE;
  // Nothing is evicted yet: an allocation in a segment is resident there.
  for (uint32_t i = 0; i < count; ++i) {
    const DxgkObject& o = s.objects[list[i]];
    // An opened allocation has segmentId 0 because its placement stays with the owner, so it gets
    // the same answer as system memory and aperture segments: 2. Only a segment that is not an
    // aperture gives 1.
    const bool local = o.segmentId && !(o.adapter->segments[o.segmentId - 1].Flags.Aperture);
    status[i] = local ? 1u : 2u;
  }
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- inspection
bool dxgkAllocationPlacement(D3DKMT_HANDLE hAllocation, DxgkPlacement* placement) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hAllocation);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Allocation || !placement) return false;
  placement->segmentId = it->second.segmentId;
  placement->offset = it->second.offset;
  placement->size = it->second.size;
  placement->info = it->second.info;
  placement->priority = it->second.priority;
  return true;
}

// Works for each object type without a process check. For an opened allocation this is the handle
// the driver made for the opening device, not the owner's.
HANDLE dxgkDriverHandle(D3DKMT_HANDLE handle) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(handle);
  return it == s.objects.end() ? nullptr : it->second.driverHandle;
}

// Counts objects of all types and processes, orphaned resources included. Share numbers and
// retired memory are kept elsewhere and do not count.
uint32_t dxgkLiveHandles() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  return static_cast<uint32_t>(s.objects.size());
}

// An allocation opened on another device counts once more for each opening. A destroyed one no
// longer counts, even while its memory still waits for the chip.
uint32_t dxgkLiveAllocations() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  return static_cast<uint32_t>(std::count_if(s.objects.begin(), s.objects.end(), [](const auto& p) {
    return p.second.type == DxgkObjectType::Allocation;
  }));
}

}  // namespace ztplat
