// Kernel allocation thunks and allocation private data.
#include "alloc_thunks.h"

#include <cstring>
#include <initializer_list>

#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "profile_lookup.h"

namespace zticd {

namespace {

// The application profile in force, 0 for none.
uint32_t profileId(const CilDevice* device) { return device->profile ? device->profile->ruleId : 0; }

constexpr uint32_t kPriorityLow = 0x28000000u;
constexpr uint32_t kPriorityMiddle = 0x78000000u;
constexpr uint32_t kPriorityHigh = 0xA0000000u;
constexpr uint32_t kPriorityHighest = 0xA0001000u;

// Allocation flag bits.
constexpr uint32_t kFlagCpuVisible = 1u << 0;
constexpr uint32_t kFlagCached = 1u << 2;
constexpr uint32_t kFlagLinkMirrored = 1u << 12;
constexpr uint32_t kFlagLinkInstanced = 1u << 13;
constexpr uint32_t kFlagBit18 = 1u << 18;
// The create calls read this bit back as (flags >> 24) & 1 and hand it to the kernel as bit 0 of
// the allocation info flags, so its position is fixed by those two places as well.
constexpr uint32_t kFlagPrimary = 1u << 24;

// Driver flag bits.
constexpr uint32_t kDriverResource = 1u << 0;
// Bits 7 and 8 are also where the two request bits of kCilAllocDriverBits land when the private
// data is built, so these positions must change together with that shift.
constexpr uint32_t kDriverBit7 = 1u << 7;
constexpr uint32_t kDriverBit8 = 1u << 8;
constexpr uint32_t kDriverClass35 = 1u << 10;
constexpr uint32_t kDriverProfileBit = 1u << 11;

// A preferred-segment word is a row of five 6-bit entries, first choice lowest. Bits 0 to 4 of an
// entry are the segment number (0 for none) and bit 5 is its direction. Segment sets are
// different: there, segment n is bit n - 1.
constexpr uint32_t kDirectionBit = 0x20;
constexpr uint32_t kSecondShift = 6;

const ResourcePrivateData kResourceData = {kResourcePrivateMarker, 0};

bool in(uint32_t v, std::initializer_list<uint32_t> set) {
  for (uint32_t s : set) {
    if (s == v) return true;
  }
  return false;
}

// Sorts a resource-less allocation. Kinds 85 to 92 depend on the requested placement, not on the
// one chosen later: 6 gives class 26, the rest 25. An unlisted kind becomes class 0, which means
// 0x4000 alignment, low priority and a dedicated allocation.
uint32_t classOfKind(uint32_t kind, uint32_t placement) {
  if (kind >= 1 && kind <= 3) return 34;
  if (kind >= 85 && kind <= 92) return placement == 6 ? 26 : 25;
  switch (kind) {
    case 6: case 7: return 31;
    case 14: return 1;
    case 16: return 2;
    case 18: case 24: return 17;
    case 19: case 25: case 34: return 20;
    case 20: case 26: case 35: return 4;
    case 21: case 27: case 36: case 44: return 19;
    case 22: case 28: case 37: case 45: return 3;
    case 23: case 29: case 38: return 22;
    case 30: return 13;
    case 32: return 14;
    case 33: return 18;
    case 46: case 48: return 7;
    case 47: return 38;
    case 49: return 8;
    case 50: return 9;
    case 51: return 10;
    case 52: return 11;
    case 53: return 12;
    case 54: return 15;
    case 55: return 16;
    case 56: return 23;
    case 57: return 24;
    case 81: return 37;
    case 83: case 84: return 36;
    case 99: case 160: return 32;
    case 100: return 33;
    case 101: return 35;
    default: return 0;
  }
}

// The order of the tests is the rule, because several usage bits may be set at once and the first
// match wins. Usage 0x9 gives class 5 although 0x8 alone gives 4, and 0x30 gives class 1 because
// 0x20 is tested before 0x10.
uint32_t classOfResource(const CilResource* r) {
  const uint32_t u = r->usage;
  const uint32_t layout = r->layout;
  if (u & 0x100) return 30;
  if (u & 0x1000) return 31;
  if (u & 0x1) {
    if (u & 0x8) return 5;
    return (layout & 0x1000) ? 8 : 7;
  }
  if (u & 0x6) {
    if (u & 0x8) return 6;
    if (u & 0x2) return (layout & 0x1000) ? 10 : 9;
    return (layout & 0x1000) ? 12 : 11;
  }
  // Bits 0x1 and 0x6 have returned by now, so 0x8 stands without them here; combined with them it
  // gave class 5 or 6.
  if (u & 0x8) return 4;
  if (layout & 0x800) return 15;
  if (u & 0x200) return 27;
  if (u & 0x400) return 28;
  if (u & 0x40) return 2;
  if (u & 0x80) return 3;
  if (u & 0x20) return 1;
  if (u & 0x10) return 13;
  return 0;
}

uint32_t alignmentOf(uint32_t usage) {
  if (in(usage, {1, 14, 16, 32})) return 64;
  if (in(usage, {2, 3, 17, 18, 19})) return 256;
  if (in(usage, {13, 33})) return 4;
  if (usage == 20) return 2048;
  if (usage == 24) return 32;
  if (in(usage, {25, 26, 37})) return 4096;
  if (usage == 38) return 65536;
  return 0x4000;
}

// Resource state can lift an allocation to the top whatever its class. Both bits of 0xC0 must be
// set, together with usage bit 0x1, or usage bit 0x40000 alone is enough. A class missing from the
// lists, such as 6 or 16, also ends at the highest priority, so a new class needs an entry here if
// that is not wanted.
uint32_t priorityOf(uint32_t usage, const CilResource* r) {
  if (r && ((r->usage & 0x40000) || ((r->state & 0xC0) == 0xC0 && (r->usage & 0x1)))) {
    return kPriorityHighest;
  }
  if (in(usage, {0, 1, 2, 13, 21, 22, 29, 33, 34, 36})) return kPriorityLow;
  if (in(usage, {3, 5, 7, 8, 17, 18, 19, 26})) return kPriorityHigh;
  if (in(usage, {4, 14, 20})) return kPriorityMiddle;
  return kPriorityHighest;
}

// Returns 2, 4 or another value for both segments, by rules that override one another from top to
// bottom, so their order matters. A forced choice skips the widening and the settings further
// down, but a few rules still replace it. It may also clear a bit in desc->flags, so the caller
// has to run it before reading those flags.
uint32_t choosePlacement(const CilDevice* device, CilAllocDesc* desc, uint32_t usage) {
  const CilResource* r = desc->resource;
  const uint32_t profile = profileId(device);
  uint32_t p = 2;
  bool forced = r && (r->state & 0x400);
  bool pinned = r && (r->state & 0x40);
  const bool prefers2 = r && (r->creation & 0x4);
  bool skipFixed = false;
  // These classes ignore desc->placement and keep the initial 2. The exception for class 24 drops
  // only the pin: it stays forced, yet state bit 0x80 may now move it to placement 4.
  if (in(usage, {16, 23, 24})) {
    forced = pinned = true;
    if (usage == 24 && profile == 342 && device->settings.ZTGDW_VIDEO_HDTexUploadWithCPU) {
      pinned = false;
      skipFixed = true;
    }
  } else {
    p = desc->placement;
  }
  if (!skipFixed) {
    if (usage == 30 || (usage == 31 && r && (r->state & 0x200))) {
      p = 2;
      forced = true;
    }
    if (in(usage, {25, 27, 28})) {
      // With at least 0x8000000 of memory a request for both segments narrows to segment 1 and an
      // explicit 4 stands. Below that, these classes go to segment 2, and class 25 also loses its
      // CPU-visible request, which the private data builder tests later.
      if (device->chipClass->memorySize > 0x7FFFFFF) {
        if (p == 6) p = 2;
      } else {
        p = 4;
        if (usage == 25) desc->flags &= ~kCilAllocCpuVisible;
      }
      forced = true;
    }
  }
  if (r && (r->state & 0x80) && !pinned) {
    p = 4;
    forced = true;
  }
  // Creation bit 0x4 selects segment 2, which is placement 4, even over a forced choice. Usage bit
  // 0x8 exempts a resource from this, except under profile 218.
  if ((prefers2 && !(r->usage & 0x8)) || (prefers2 && profile == 218)) p = 4;
  if (device->gpuCount > 1) {
    if ((usage == 17 || usage == 18) && profile != 121) p = 4;
    if (device->linkedAdapter && profile == 163 && usage == 1) p = 4;
  }
  if (profile == 342 && r && (r->usage & 0x8)) {
    p = 2;
    forced = true;
  }
  // An unforced, unpinned 2 is only a preference, so it widens to both segments with segment 1
  // first. Class 35 is kept out and stays in segment 1 alone.
  if (p == 2 && !forced && !pinned && usage != 35) p = 6;
  if (!forced) {
    // This has to follow the widening: a 2 set here would otherwise turn into 6 at once.
    // keepPlacement comes last of the three, so it beats the pool setting and brings back the
    // caller's exact value.
    if (device->settings.ZTGDW_DefaultPoolSettings == 1) p = 2;
    if (device->settings.ZTGDW_DefaultPoolSettings == 2) p = 4;
    if (desc->keepPlacement) p = desc->placement;
  }
  // Has the final word for these classes, over forced choices, settings and keepPlacement alike.
  if ((device->chipClass->segmentMode == 1 || device->chipClass->segmentMode == 4) && in(usage, {3, 17, 18, 19, 37})) {
    p = 2;
  }
  return p;
}

uint32_t renamingLength(const CilDevice* device, const CilAllocDesc* desc, uint32_t usage) {
  const uint32_t profile = profileId(device);
  uint32_t length = device->gpuCount > 1 ? 32 : 16;
  if (profile >= 74 && profile <= 76) length = 32;
  if (profile == 194 || profile == 294) length = 0;
  if (device->gpuCount > 1 && profile == 100) length = 0;
  // Classes 25 and 26 take their length from the kind and discard what the GPU count and profile
  // gave, including a 0. Kind 90 gives 10 in each case, while kind 85 has no case of its own and
  // gets 3.
  if (usage == 25 || usage == 26) {
    switch (desc->kind) {
      case 86: case 88: length = 4; break;
      case 89: length = 3; break;
      case 90: length = 10; break;
      case 87: case 91: case 92: length = 6; break;
      default: length = 3; break;
    }
  }
  return length;
}

// Takes the raw buffer kind, not the usage class. The two number ranges overlap without agreeing:
// kind 19, for example, is class 20.
bool instancedKind(uint32_t kind) {
  return in(kind, {19, 21, 22, 25, 27, 28, 30, 32, 34, 36, 37, 44, 45, 55, 56, 57, 81, 99});
}

// Narrows the allocation to its first preferred segment and names that segment twice. A preference
// of 0x8A1 (segment 1, then 2) becomes 0x861 (segment 1, then 1), and both sets become 1. Later
// preferences are lost, so this must run before the extra segment is put in front.
void makeInstanced(AllocationPrivateData* p, CilResource* r, uint32_t instancedFlag, uint32_t creationFlag) {
  p->flags |= instancedFlag;
  if (r) r->creation |= creationFlag;
  const uint32_t first = p->preferredSegment & 0x3F;
  const uint32_t firstId = first & 0x1F;
  // Segment number 0 means no preference; the test keeps the shift count from becoming -1 and
  // leaves both sets empty.
  p->readSegmentSet = p->writeSegmentSet = firstId ? 1u << (firstId - 1) : 0;
  p->preferredSegment = first | (first << kSecondShift);
}

// Moves the preference list down one place and puts the extra segment first.
void substituteSegment(AllocationPrivateData* p, uint32_t extra, uint32_t partner) {
  // With extra 3 and partner 1, a preference of 0x21 becomes 0x863: segment 3 first, with the
  // direction bit copied from the old first entry, then segment 1. Sets of 1 become 5. Both
  // segment numbers must be 1 to 31, which the caller checks.
  const uint32_t pref = p->preferredSegment;
  const uint32_t fifth = (pref >> 24) & 0x1F;
  // Moving down pushes the fifth entry out of the word, so its segment also leaves the sets unless
  // one of the first four entries still names it. The builder below fills at most two entries, so
  // on that path nothing is dropped.
  if (fifth) {
    bool repeated = false;
    for (uint32_t i = 0; i < 4; ++i) repeated |= ((pref >> (6 * i)) & 0x1F) == fifth;
    if (!repeated) {
      p->readSegmentSet &= ~(1u << (fifth - 1));
      p->writeSegmentSet &= ~(1u << (fifth - 1));
    }
  }
  const uint32_t partnerBit = 1u << (partner - 1);
  const uint32_t extraBit = 1u << (extra - 1);
  p->preferredSegment = ((pref << kSecondShift) & 0x3FFFFFC0u) | extra | (pref & kDirectionBit);
  // The extra segment joins a set only where its partner is already a member, so it never gains
  // read or write use that the partner lacks.
  if (p->readSegmentSet & partnerBit) p->readSegmentSet |= extraBit;
  if (p->writeSegmentSet & partnerBit) p->writeSegmentSet |= extraBit;
}

// Before the one retry of a failed create or Discard lock: every engine of
// the context is submitted, so the kernel may give back what it used.
void submitForRetry(CmContext* context) { cmSubmitBuffer(context); }

D3DKMT_HANDLE kernelDevice(const CmContext* context) { return context->adapter->hDevice; }

}  // namespace

// A resource decides its class by itself; kind and placement count only when there is none.
uint32_t cilUsageClass(const CilAllocDesc* desc) {
  return desc->resource ? classOfResource(desc->resource) : classOfKind(desc->kind, desc->placement);
}

void cilResourceDescriptorWords(const CilResource* r, uint32_t words[kCilDescriptorWords]) {
  // Geometry first, the four flag words and the format last; the words
  // between are reserved (zero), so the copy in every allocation's private
  // data (words 13 to 23) names no display source.
  const uint32_t head[] = {0,           r->placement, r->dimension,          r->width,
                           r->height,   r->depth,     r->mipLevels,          r->arraySize,
                           r->subresourceCount, r->sampleCount, r->sampleQuality, r->instanceCount};
  const uint32_t tail[] = {r->usage, r->creation, r->layout, r->state, r->format};
  // Clearing comes first because the two copies leave a gap between them. The tail is placed from
  // the end of the array, so the format is the last word whatever the array's length.
  std::memset(words, 0, kCilDescriptorWords * sizeof(uint32_t));
  std::memcpy(words, head, sizeof(head));
  std::memcpy(words + kCilDescriptorWords - 5, tail, sizeof(tail));
}

// Needs desc->privateData to point at a writable AllocationPrivateData, whose old content is
// wiped. It is more than a pure conversion: it can clear a bit in desc->flags and it updates the
// resource's placement and creation words, so calling it has lasting effects on both.
void cilBuildAllocationPrivateData(CilDevice* device, CilAllocDesc* desc) {
  auto* p = static_cast<AllocationPrivateData*>(desc->privateData);
  CilResource* r = desc->resource;
  const uint32_t usage = cilUsageClass(desc);
  const uint32_t placement = choosePlacement(device, desc, usage);
  const uint32_t d = desc->flags & kCilAllocDirection;
  const bool usage100 = r && (r->usage & 0x100);

  std::memset(p, 0, sizeof(*p));
  p->size = desc->size;
  p->alignment = alignmentOf(usage);
  p->priority = priorityOf(usage, r);
  p->kind = usage;
  // Moves request bits 1 and 2 to driver bits 7 and 8: flags of 0x2 give 0x80, and 0x6 gives
  // 0x180. For a resource both bits are replaced further down from its state.
  p->driverFlags = ((desc->flags & kCilAllocDriverBits) >> 1) << 7;

  if (placement == 2) {
    // Segment 1 carries the direction bit unless usage bit 0x100 is set, regardless of the
    // request. The requested direction goes only into the bank hint, at bit 7 for the first entry;
    // segment 2 below uses bit 15 and does honour the request in its preference.
    p->readSegmentSet = p->writeSegmentSet = 1;
    p->preferredSegment = 1 | (usage100 ? 0 : kDirectionBit);
    p->hintedBank = d << 7;
  } else if (placement == 4) {
    p->readSegmentSet = p->writeSegmentSet = 2;
    p->preferredSegment = 2 | (d << 5);
    p->hintedBank = d << 15;
    if (device->cacheOff == 0 && ((r && (r->creation & 0x10)) || (desc->flags & kCilAllocCached))) {
      p->flags |= kFlagCached;
    }
  } else {
    p->readSegmentSet = p->writeSegmentSet = 3;
    p->preferredSegment = 1 | (usage100 ? 0 : kDirectionBit);
    // Classes 5 to 8 may live in either segment but name only segment 1 as preferred. Others add
    // segment 2 as second choice: with the direction requested and usage bit 0x100 clear the word
    // is 0x21 | (0x22 << 6) = 0x8A1.
    if (!(usage >= 5 && usage <= 8)) p->preferredSegment |= (2 | (d << 5)) << kSecondShift;
    p->hintedBank = (d << 7) | (d << 15);
  }
  p->evictionSegmentSet = 2;
  p->maxRenamingListLength = renamingLength(device, desc, usage);

  if (r) {
    uint32_t words[kCilDescriptorWords];
    cilResourceDescriptorWords(r, words);
    std::memcpy(p->descriptor, words + 13, sizeof(p->descriptor));
    p->format = r->format;
    p->width = r->width;
    p->height = r->height;
    p->pitch = r->subresources ? r->subresources[0].rowPitch : 0;
    p->bitsPerElement = r->bitsPerElement;
    p->driverFlags |= kDriverResource;
    p->driverFlags = (p->driverFlags & ~(kDriverBit7 | kDriverBit8)) | ((r->state & 0x200) ? kDriverBit7 : 0) |
                     ((r->state & 0x800) ? kDriverBit8 : 0);
    const uint32_t s = r->state;
    const uint32_t u = r->usage;
    if (s & 0x80) p->flags |= 1u << 23;
    if (r->creation & 0x20) p->flags |= 1u << 21;
    if (r->layout & 0x8) p->flags |= 1u << 7;
    if (!(s & 0x40)) p->flags |= kFlagCpuVisible;
    if (u & 0x100) p->flags |= kFlagPrimary;
    if (s & 0x4000) p->flags |= 1u << 19;
    if ((u & 0x1000) && !(s & 0x200)) p->flags |= 1u << 8;
    if (u & 0x2000) p->flags |= 1u << 9;
    if (s & 0x100) p->flags |= 1u << 27;
  } else if (usage == 16 || usage == 24) {
    // Resource-less classes 16 and 24 ignore the CPU-visible request bit; apart from this case
    // only the CPU blit setting below makes them visible.
    if (usage == 24 && profileId(device) == 342 && device->settings.ZTGDW_VIDEO_HDTexUploadWithCPU) p->flags |= kFlagCpuVisible;
  } else {
    if (desc->flags & kCilAllocCpuVisible) p->flags |= kFlagCpuVisible;
    if (usage == 35) p->driverFlags |= kDriverClass35;
    p->driverFlags |= kDriverBit7;
  }
  if (profileId(device) == 152 || profileId(device) == 336) p->driverFlags |= kDriverProfileBit;
  if (device->settings.ZTGDW_UseCPUBlt) p->flags |= kFlagCpuVisible;

  if (device->gpuCount > 1) {
    bool instanced = false;
    // Only an allocation whose first choice is segment 1 can be instanced per GPU. The rest are
    // mirrored, and their resource is marked with creation bit 0x400 in place of 0x800.
    if ((p->preferredSegment & 0x1F) == 1) {
      instanced = r ? ((r->usage & 0x100) || (r->usage & 0x17) || (r->layout & 0x1800))
                    : instancedKind(desc->kind);
    }
    if (instanced) {
      makeInstanced(p, r, kFlagLinkInstanced, 0x800);
    } else {
      p->flags |= kFlagLinkMirrored;
      if (r) r->creation = (r->creation | 0x400) & ~0x800u;
    }
  } else if (device->linkedGpuCount > 1 && device->settings.ZTGDW_SurroundingModes &&
             device->settings.ZTGDW_NumberOfSurroundingView > 2 && usage100) {
    // Reached when the device itself drives one GPU but belongs to a larger link; here just
    // resources with usage bit 0x100 are instanced.
    makeInstanced(p, r, kFlagLinkInstanced, 0x800);
  }
  // The resource records a single home, so a placement in both segments is stored as 2.
  if (r) r->placement = placement == 4 ? 4 : 2;

  // On chips with this flag the listed classes move to segment 2 after all other placement rules.
  // Only the number in the first entry changes, so 0x8A1 becomes 0x8A2 with its direction kept.
  // The extra segment below then applies only if its partner is segment 2.
  if ((device->chipClass->flagWord & 0x40000) && (in(usage, {1, 2, 3, 4, 13, 14}) || (usage >= 17 && usage <= 20))) {
    p->preferredSegment = (p->preferredSegment & ~0x1Fu) | 2;
    p->readSegmentSet = p->writeSegmentSet = 2;
  }
  // The range checks protect the 5-bit segment fields and the shifts by number minus one.
  // CPU-visible and primary allocations never get the extra segment, so the flags must be complete
  // by this point.
  const uint32_t extra = device->chipClass->extraSegmentA;
  const uint32_t partner = device->chipClass->partnerSegmentB;
  if (extra && extra < 32 && partner && partner < 32 && !(p->flags & (kFlagCpuVisible | kFlagPrimary | kFlagBit18)) &&
      (p->preferredSegment & 0x1F) == partner) {
    substituteSegment(p, extra, partner);
  }
  // Runs last because it replaces the preference and both sets whatever was decided above; the
  // bank hint and the flags keep their values.
  if (osAlternativeHook) {
    p->preferredSegment = (partner & 0x1F) | (d << 5);
    p->readSegmentSet = p->writeSegmentSet = 1;
  }
}

// Fixed variants of the same record for pool blocks: kind 0 is segment 2, kinds 1 and 2 segment 1,
// kinds 3 and 4 both with segment 1 first. Kinds 2 and 4 differ from 1 and 3 only in their higher
// priority. Another kind leaves the segment sets empty.
void amiKMInitPoolAllocationData(CmContext*, uint32_t kind, uint32_t size, AllocationPrivateData* data) {
  std::memset(data, 0, sizeof(*data));
  data->alignment = 0x4000;
  data->size = size;
  data->priority = (kind == 2 || kind == 4) ? kPriorityHigh : kPriorityMiddle;
  data->evictionSegmentSet = 2;
  data->maxRenamingListLength = 16;
  switch (kind) {
    case 0:
      data->readSegmentSet = data->writeSegmentSet = 2;
      data->hintedBank = 0x8000;
      data->preferredSegment = 0x22;
      data->flags = kFlagCpuVisible;
      break;
    case 1:
    case 2:
      data->readSegmentSet = data->writeSegmentSet = 1;
      data->hintedBank = 0x80;
      data->preferredSegment = 0x21;
      break;
    case 3:
    case 4:
      data->readSegmentSet = data->writeSegmentSet = 3;
      data->hintedBank = 0x8080;
      data->preferredSegment = 0x8A1;
      data->flags = kFlagCpuVisible;
      break;
    default:
      break;
  }
}

// Creates one allocation outside any resource. The handle is written on failure too, so callers
// must go by the status.
NTSTATUS amiKMCreateAllocation(CmContext* context, AllocationPrivateData* data, D3DKMT_HANDLE* handle) {
  D3DDDI_ALLOCATIONINFO info = {};
  info.pPrivateDriverData = data;
  info.PrivateDriverDataSize = sizeof(AllocationPrivateData);
  info.VidPnSourceId = data->descriptor[kDescriptorSourceId];
  info.Flags = (data->flags >> 24) & 1;
  D3DKMT_CREATEALLOCATION create = {};
  create.hDevice = kernelDevice(context);
  create.pPrivateDriverData = &kResourceData;
  create.PrivateDriverDataSize = sizeof(kResourceData);
  create.NumAllocations = 1;
  create.pAllocationInfo = &info;
  NTSTATUS status = osKernelThunks.D3DKMTCreateAllocation(&create);
  if (status < 0) {
    submitForRetry(context);
    // The handle field is an output of the first attempt; it is cleared so that the retry starts
    // from the same input.
    info.hAllocation = 0;
    status = osKernelThunks.D3DKMTCreateAllocation(&create);
    if (status < 0) {
      osDebugPrint(1, "amiKMCreateAllocation: create allocation failed ! RetStatus = 0x%x\n",
                   static_cast<uint32_t>(status));
    }
  }
  *handle = info.hAllocation;
  return status;
}

NTSTATUS amiKMCreateAllocations(CmContext* context, MmAllocRequest* request, MmCreateResult* result) {
  D3DDDI_ALLOCATIONINFO infos[kMmMaxEntries] = {};
  const uint32_t count = request->count;
  // The bound protects the fixed array on the stack and the equally long arrays in the result;
  // nothing is written to the result when it fails. Each entry must have private data, since the
  // loop reads through it.
  if (count == 0 || count > kMmMaxEntries) return STATUS_INVALID_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    const MmAllocationEntry& e = request->entries[i];
    infos[i].pSystemMem = e.systemMemory;
    infos[i].pPrivateDriverData = e.privateData;
    infos[i].PrivateDriverDataSize = e.privateDataSize;
    infos[i].VidPnSourceId = e.privateData->descriptor[kDescriptorSourceId];
    infos[i].Flags = (e.privateData->flags >> 24) & 1;
  }
  D3DKMT_CREATEALLOCATION create = {};
  create.hDevice = kernelDevice(context);
  create.hResource = request->resource ? request->resource->handle : 0;
  create.pPrivateDriverData = request->resourceData;
  create.PrivateDriverDataSize = request->resourceDataSize;
  create.NumAllocations = count;
  create.pAllocationInfo = infos;
  // A resource record whose handle is still 0 asks the kernel to create the resource with its
  // allocations; a non-zero handle adds them to the existing one. The new handle comes back in
  // create.hResource and is passed on through the result, not stored in the record here.
  if (request->resource && request->resource->handle == 0) create.Flags = D3DKMT_CREATEALLOCATION_CREATE_RESOURCE;
  NTSTATUS status = osKernelThunks.D3DKMTCreateAllocation(&create);
  if (status < 0) {
    submitForRetry(context);
    status = osKernelThunks.D3DKMTCreateAllocation(&create);
  }
  result->resourceHandle = create.hResource;
  for (uint32_t i = 0; i < count; ++i) result->allocationIds[i] = infos[i].hAllocation;
  return status;
}

NTSTATUS amiKMDestroyAllocation(CmContext* context, D3DKMT_HANDLE handle) {
  // The 0 is the resource handle: without one, the kernel destroys the listed allocations, here
  // exactly one.
  D3DKMT_DESTROYALLOCATION destroy = {kernelDevice(context), 0, &handle, 1};
  const NTSTATUS status = osKernelThunks.D3DKMTDestroyAllocation(&destroy);
  if (status < 0) {
    osDebugPrint(1, "amiKMDestroyAllocation: destroy allocation failed ! RetStatus = 0x%x\n",
                 static_cast<uint32_t>(status));
  }
  return status;
}

namespace {

// One D3DKMTLock, and after a failed Discard lock one submission and one
// more try with NoExistingReference.
NTSTATUS lockWithRetry(CmContext* context, D3DKMT_LOCK* lock, uint32_t privateWord) {
  lock->hDevice = kernelDevice(context);
  // An aperture lock carries the fixed tag, and the caller's private word is dropped.
  lock->PrivateDriverData = (lock->Flags & kLockAcquireAperture) ? kAmApertureLockTag : privateWord;
  NTSTATUS status = osKernelThunks.D3DKMTLock(lock);
  // A failed lock without Discard is returned at once. The extra flag for the second try goes into
  // the caller's local lock structure, so the flags in the original request stay as they were.
  if (status < 0 && (lock->Flags & kLockDiscard)) {
    submitForRetry(context);
    lock->Flags |= kLockNoExistingReference;
    status = osKernelThunks.D3DKMTLock(lock);
  }
  return status;
}

}  // namespace

NTSTATUS amiKMLockAllocation(CmContext* context, AmLockRequest* request) {
  D3DKMT_LOCK lock = {};
  lock.hAllocation = request->handle;
  lock.Flags = request->flags;
  const NTSTATUS status = lockWithRetry(context, &lock, 0);
  if (status < 0) {
    osDebugPrint(1, "amiKMLockAllocation: lock allocation failed ! RetStatus = 0x%x\n",
                 static_cast<uint32_t>(status));
  }
  request->cpuAddress = lock.pData;
  // A Discard lock may be answered with another allocation handle, so the request is updated and
  // the later unlock must use this value.
  request->handle = lock.hAllocation;
  return status;
}

// Leaves the allocation record and the request untouched. The possibly changed handle and the
// address go out through the result, and the caller has to store them.
NTSTATUS amiKMLockAllocationEx(CmContext* context, MmLockRequest* request, AmLockResult* result) {
  D3DKMT_LOCK lock = {};
  lock.hAllocation = request->allocation->allocationId;
  lock.NumPages = request->pageCount;
  lock.pPages = request->pages;
  lock.Flags = request->flags;
  const NTSTATUS status = lockWithRetry(context, &lock, request->privateWord);
  result->handle = lock.hAllocation;
  result->cpuAddress = lock.pData;
  return status;
}

NTSTATUS amiKMUnlockAllocation(CmContext* context, D3DKMT_HANDLE handle) {
  D3DKMT_UNLOCK unlock = {kernelDevice(context), 1, &handle};
  const NTSTATUS status = osKernelThunks.D3DKMTUnlock(&unlock);
  if (status < 0) {
    osDebugPrint(1, "amiKMUnlockAllocation: unlock allocation failed ! RetStatus = 0x%x\n",
                 static_cast<uint32_t>(status));
  }
  return status;
}

NTSTATUS amiKMUnlockAllocationEx(CmContext* context, MmUnlockRequest* request) {
  // Reads the handle from the record at this moment, so a handle changed by a Discard lock must
  // already have been stored there. At least one entry must be present.
  const D3DKMT_HANDLE handle = request->allocations[0]->allocationId;
  D3DKMT_UNLOCK unlock = {kernelDevice(context), 1, &handle};
  return osKernelThunks.D3DKMTUnlock(&unlock);
}

HRESULT cilAllocGpuMemory(CilAllocDesc* desc, CilDevice* device) {
  CilResource* r = desc->resource;
  auto* record = static_cast<CilAllocRecord*>(desc->privateData);
  // Without an explicit record the resource's own is used; with neither there is nowhere to put
  // the outcome.
  if (!record && r) record = r->allocations;
  if (!record) return kMmInvalidArgument;
  AllocationPrivateData data;
  // The field is borrowed: the builder expects the private data there, while callers keep their
  // record in it. It is put back straight after, since the local structure dies with this call.
  desc->privateData = &data;
  cilBuildAllocationPrivateData(device, desc);
  desc->privateData = record;

  const uint32_t usage = data.kind;
  // Classes outside this list, class 0 among them, always get a dedicated allocation, even if the
  // caller did not ask for one.
  const bool poolable = (usage >= 1 && usage <= 19) || usage == 24 || usage == 35;
  MmAllocationEntry entry = {};
  entry.privateData = &data;
  entry.privateDataSize = sizeof(data);
  MmAllocRequest request = {};
  request.resource = r ? r->owner : nullptr;
  request.resourceData = &kResourceData;
  request.resourceDataSize = sizeof(kResourceData);
  request.count = 1;
  request.entries = &entry;
  request.useReserved = (desc->flags & kCilAllocReserved) ? 1 : 0;
  request.dedicated = ((desc->flags & kCilAllocDedicated) || !poolable) ? 1 : 0;
  // The instance array comes first so that a failure leaves no allocation.
  const uint32_t instances = desc->instanceCount ? desc->instanceCount : 1;
  void* array = nullptr;
  if (osAllocMem(instances * sizeof(CilAllocInstance), kOsTagPool, &array) != kOsMemOk) return kMmOutOfMemory;
  const HRESULT status = mmAlloc(device->cmContext, &request);
  if (status < 0) {
    osFreeMem(array);
    return status;
  }
  record->allocation = entry.allocation;
  // The builder leaves this word at zero, so a value here can only have been written during
  // mmAlloc, which reaches the data through the entry. It must therefore be read after that call.
  record->addressWord = data.addressWord;
  record->size = data.size;
  record->alignmentClass = data.alignment;
  record->firstSegment = data.readSegmentSet;
  record->secondSegment = data.writeSegmentSet;
  record->flagsWord = data.flags;
  record->classCode = desc->kind;
  record->resource = r;
  // True only when segment 2 is in both sets: sets of 2 or 3 give flags 0x3, sets of 1 give 0.
  const bool both2 = (data.readSegmentSet & 2) && (data.writeSegmentSet & 2);
  record->flags = both2 ? 0x3 : 0;
  record->instanceCount = instances;
  record->instances = static_cast<CilAllocInstance*>(array);
  for (uint32_t i = 0; i < instances; ++i) record->instances[i] = {0xFF, -2};
  return status;
}

HRESULT cilFreeGpuMemory(CilAllocRecord* record, CilDevice* device) {
  osFreeMem(record->instances);
  record->instances = nullptr;
  record->instanceCount = 0;
  HRESULT status = 0;
  // A resource without an owner got a lone allocation: it goes alone.
  if (record->resource && record->resource->owner) {
    // Naming the owner with count 0 and no list frees by resource instead of by allocation.
    MmFreeRequest request = {record->resource->owner, 0, nullptr};
    status = mmFree(device->cmContext, &request);
  } else if (record->allocation) {
    SvcAllocation* one = record->allocation;
    MmFreeRequest request = {nullptr, 1, &one};
    status = mmFree(device->cmContext, &request);
  }
  // Cleared even when mmFree reports failure, so the record no longer refers to the allocation
  // either way.
  record->allocation = nullptr;
  return status;
}

}  // namespace zticd
