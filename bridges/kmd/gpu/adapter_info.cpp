// What the adapter is, for the graphics kernel and the client driver: the
// user-mode driver's private adapter record, the driver capabilities, the
// memory segments with the paging-buffer size, and the patch-slot table.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "gpu/kmd_gpu.h"

namespace {

// Answers the graphics kernel's adapter queries by turning fields of the adapter context into the
// record each query type expects. ZtgQueryAdapterInfo_mrd checks its pointers and picks a helper
// by type, and each helper checks the output buffer itself. The segment query has a lasting effect
// besides its answer: it stores the segment numbers in the adapter, and the allocation code builds
// its segment sets from them. The patch-slot table serves two uses, as its total goes into the
// capabilities and its bases give each kind its own range.
constexpr uint32_t kDriverCapsBytes = 520;
// The two extra words of the capability answer, just past the capability
// record: the linked set's adapter count, and the Windows 7 word.
constexpr uint32_t kCapsLinkCountByte = sizeof(DXGK_DRIVERCAPS);
// The offset moves with the record's size: each byte the record has beyond 68 pushes the word one
// byte further, so it keeps its distance from the record's end.
constexpr uint32_t kCapsWin7WordByte = 328 + (sizeof(DXGK_DRIVERCAPS) - 68);
constexpr uint32_t kWin7PresentationCaps = 0x814B804;
constexpr uint32_t kGammaRgb256x3x16 = 2;
constexpr uint32_t kPagingBufferSize = 0x10000;
constexpr uint32_t kPagingBufferPrivateDataSize = 0x400;

// Number of consecutive slots one kind takes. Changing a count moves the base of every later kind
// and the reported total.
uint32_t patchSlotCount(uint32_t kind) {
  switch (kind) {
    case 14: case 15: return 32;
    case 19: case 25: case 34: case 46: case 48: case 49: return 8;
    case 20: case 26: case 35: return 128;
    case 21: case 22: case 23: case 27: case 28: case 29: case 36: case 37: case 38: case 44: case 45: return 16;
    case 30: case 31: case 76: case 77: case 78: case 79: return 4;
    case 57: case 58: case 59: return 48;
    case 60: return 36;
    default: return 1;
  }
}

// Converts megabytes to 4 KB pages, takes off the reserved ones and returns bytes. With 256 MB and
// 1024 reserved pages, 65536 - 1024 = 64512 pages, or 264241152 bytes. If the reserve covers
// everything the result is 0 rather than a wrapped value.
uint32_t apertureCommitLimit(AdapterContext* adapter) {
  const uint32_t pages = adapter->gartMemoryMb * 256u;
  const uint32_t reserved = adapter->gartPagesInUse;  // the aperture pages the driver keeps
  return pages > reserved ? (pages - reserved) * 4096u : 0;
}

// The flag's place is given in bytes and shareInfo is indexed in 32-bit words, hence the division.
// Without a shared block the answer is off.
bool surroundOn(AdapterContext* adapter) {
  return adapter->shareInfo && adapter->shareInfo[kStatusSurroundFlagByte / 4] != 0;
}

NTSTATUS queryUmdPrivate(AdapterContext* adapter, const DXGKARG_QUERYADAPTERINFO* args) {
  if (!args->pOutputData || args->OutputDataSize < sizeof(UmdPrivateAdapterInfo)) return STATUS_INVALID_PARAMETER;
  auto* out = static_cast<UmdPrivateAdapterInfo*>(args->pOutputData);
  // Built in a zeroed local record, so any chip field not set below reaches the client as 0.
  UmdPrivateAdapterInfo chip{};
  chip.ownsVgaRanges = adapter->primaryAdapter ? 1 : 0;
  chip.vendorId = adapter->vendorId;
  chip.deviceId = adapter->deviceId;
  chip.command = adapter->pciCommand;
  chip.status = adapter->pciStatus;
  chip.revisionId = adapter->revisionByte;
  chip.progIf = adapter->progIf;
  chip.subClass = adapter->subClass;
  chip.baseClass = adapter->baseClass;
  chip.cacheLineSize = adapter->cacheLineSize;
  chip.latencyTimer = adapter->latencyTimer;
  chip.headerType = adapter->headerType;
  chip.bist = adapter->bist;
  std::memcpy(chip.baseAddresses, adapter->baseAddresses, sizeof(chip.baseAddresses));
  chip.subsystemVendorId = adapter->subsystemVendorId;
  chip.subsystemId = adapter->subsystemId;
  chip.busNumber = adapter->busNumber;
  chip.deviceNumber = adapter->pciDeviceNumber;
  chip.pcieLinkCaps = adapter->pcieLinkCaps;
  chip.pcieLinkStatus = adapter->pcieLinkStatus;
  chip.localMemorySize = adapter->videoMemorySize;
  // Words 28-42 are the caller's.
  std::memcpy(out, &chip, kUmdChipBlockBytes);
  // The linked-set word is written just for a buffer of exactly this size; a larger buffer is
  // accepted and gets the rest.
  if (args->OutputDataSize == sizeof(UmdPrivateAdapterInfo)) {
    const uint32_t count = ZtgmLinkedAdapterCount(adapter);
    // A single adapter reports a plain 1 and never carries the surround flag. Two linked adapters
    // report 2, with the flag added when surround is on.
    out->linkedSetWord = count <= 1 ? 1u : count | (surroundOn(adapter) ? kUmdLinkedSetSurround : 0u);
  }
  out->osVersion = adapter->osVersion;
  return STATUS_SUCCESS;
}

NTSTATUS queryDriverCaps(AdapterContext* adapter, const DXGKARG_QUERYADAPTERINFO* args) {
  // A null output is accepted together with size 0, in which case nothing is copied at the end.
  if (!args->pOutputData && args->OutputDataSize) return STATUS_INVALID_PARAMETER;
  // The bytes are viewed as a DXGK_DRIVERCAPS, which has 64-bit members, so the array needs their
  // alignment. Zeroing it makes every capability not named below read as absent.
  alignas(8) uint8_t buffer[kDriverCapsBytes] = {};
  auto* caps = reinterpret_cast<DXGK_DRIVERCAPS*>(buffer);
  const bool win7 = adapter->osVersion >= 0x601;
  const bool softwareCursor = adapter->softwareCursorEnabled != 0;
  caps->HighestAcceptableAddress.QuadPart = 0xFFFFFFFFLL;
  // A null table asks for the total alone, so this limit follows the slot counts by itself.
  caps->MaxAllocationListSlotId = ZtgmBuildPatchSlotTable(nullptr);
  caps->ApertureSegmentCommitLimit = apertureCommitLimit(adapter);
  caps->MaxPointerWidth = 64;
  caps->MaxPointerHeight = 64;
  // The software cursor leaves out bit 2 of the pointer capabilities.
  caps->PointerCaps = softwareCursor ? 3 : 7;
  caps->InterruptMessageNumber = 0;
  caps->NumberOfSwizzlingRanges = kSwizzlingRanges;
  caps->MaxOverlays = 2;
  caps->GammaRampCaps = kGammaRgb256x3x16;
  caps->PresentationCaps = win7 ? kWin7PresentationCaps : 0;
  caps->MaxQueuedFlipOnVSync = 1;
  // FlipOnVSyncWithNoWait (bit 1) and FlipOnVSyncMmIo (bit 2); FlipImmediateMmIo (bit 4).
  caps->FlipCaps = 0x2 | 0x4;
  // Any one of the three conditions adds the immediate flip, turning the value 0x6 into 0x16.
  if (softwareCursor || adapter->genericChipId == 14 || surroundOn(adapter)) caps->FlipCaps |= 0x10;
  // MultiEngineAware (bit 0) and VSyncPowerSaveAware (bit 1).
  caps->SchedulingCaps = 0x3;
  const uint32_t count = ZtgmLinkedAdapterCount(adapter);
  std::memcpy(buffer + kCapsLinkCountByte, &count, sizeof(count));
  if (win7) {
    const uint32_t word = 0x1000;
    std::memcpy(buffer + kCapsWin7WordByte, &word, sizeof(word));
  }
  // A short buffer gets the leading part of the answer. A buffer of 600 bytes gets 520 and keeps
  // its last 80 bytes as they were.
  const uint32_t n = args->OutputDataSize < kDriverCapsBytes ? args->OutputDataSize : kDriverCapsBytes;
  if (n) std::memcpy(args->pOutputData, buffer, n);
  return STATUS_SUCCESS;
}

// Serves both passes of the segment query. With a null descriptor pointer it returns the count
// alone; with an array, which must hold that many entries, it fills in the descriptors and the
// paging-buffer values.
NTSTATUS querySegments(AdapterContext* adapter, const DXGKARG_QUERYADAPTERINFO* args) {
  if (!args->pOutputData || args->OutputDataSize != sizeof(DXGK_QUERYSEGMENTOUT)) return STATUS_INVALID_PARAMETER;
  auto* out = static_cast<DXGK_QUERYSEGMENTOUT*>(args->pOutputData);
  GpuAdapterState& gpu = adapter->gpu;

  const bool aperture = adapter->gartMemoryMb != 0;
  const bool invisible = adapter->invisibleSize != 0;
  const bool system = gpu.systemSegmentSize != 0;
  // Segment numbers start at 1 and leave no gaps, and 0 means the segment is absent. With an
  // aperture and a system segment but no invisible memory, the ids are 1, 2, 0 and 3 and the count
  // is 3.
  uint32_t count = 1;
  const uint32_t apertureId = aperture ? ++count : 0;
  const uint32_t invisibleId = invisible ? ++count : 0;
  const uint32_t systemId = system ? ++count : 0;

  const uint32_t members = ZtgmLinkedAdapterCount(adapter);
  // Each member of a linked set gets the same numbers, so an allocation's segment bits mean the
  // same on whichever member handles it.
  for (uint32_t k = 0; k < members; ++k) {
    AdapterContext* member = members > 1 ? ZtgmFindAdapter(adapter, k) : adapter;
    member->gpu.localSegmentId = 1;
    member->gpu.apertureSegmentId = apertureId;
    member->gpu.invisibleSegmentId = invisibleId;
    if (system) member->gpu.systemSegmentId = systemId;
  }

  out->NbSegment = count;
  if (out->pSegmentDescriptor) {
    DXGK_SEGMENTDESCRIPTOR* d = out->pSegmentDescriptor;
    std::memset(d, 0, count * sizeof(DXGK_SEGMENTDESCRIPTOR));
    d[0].BaseAddress.QuadPart = 0;
    d[0].CpuTranslatedAddress.QuadPart = static_cast<LONGLONG>(adapter->apertureAddress);
    // Sizes are rounded down to whole 4 KB pages: 0x1234567 becomes 0x1234000.
    d[0].Size = adapter->cpuVisibleSize & ~0xFFFu;
    d[0].Flags.CpuVisible = 1;
    if (aperture) {
      // Descriptors sit at id - 1, since the array starts at 0 and the ids at 1.
      DXGK_SEGMENTDESCRIPTOR& s = d[apertureId - 1];
      // The aperture's GPU addresses begin where video memory ends, so the two ranges don't
      // overlap.
      s.BaseAddress.QuadPart = adapter->videoMemorySize;
      s.Size = apertureCommitLimit(adapter);
      s.CommitLimit = s.Size;
      s.Flags.Aperture = 1;
      s.Flags.CacheCoherent = 1;
    }
    if (invisible) {
      DXGK_SEGMENTDESCRIPTOR& s = d[invisibleId - 1];
      // Invisible memory follows directly on the CPU-visible part. It gets neither a CPU address
      // nor the CpuVisible flag.
      s.BaseAddress.QuadPart = adapter->cpuVisibleSize;
      s.Size = adapter->invisibleSize & ~0xFFFu;
      s.CommitLimit = s.Size;
    }
    if (system) {
      DXGK_SEGMENTDESCRIPTOR& s = d[systemId - 1];
      s.BaseAddress.QuadPart = static_cast<LONGLONG>(gpu.systemSegmentGpuAddress);
      s.CpuTranslatedAddress.QuadPart = static_cast<LONGLONG>(gpu.systemSegmentPhysical);
      s.Size = gpu.systemSegmentSize;
      s.CommitLimit = s.Size;
      s.Flags.CpuVisible = 1;
      s.Flags.PopulatedFromSystemMemory = 1;
    }
  } else {
    // The counting pass ends here and leaves the paging-buffer fields untouched.
    return STATUS_SUCCESS;
  }
  if (aperture) {
    out->PagingBufferSegmentId = apertureId;
  } else {
    ZTG_PRINT(0, "ZtGQueryAdapterInfo_mrd() FAILED TO CREATE APERTURE SEGMENT.\n");
  }
  out->PagingBufferSize = kPagingBufferSize;
  out->PagingBufferPrivateDataSize = kPagingBufferPrivateDataSize;
  return STATUS_SUCCESS;
}

}  // namespace

// Writes a running sum: each kind's base is the total of the counts before it. Kinds 0 to 13 take
// one slot each, so kind 14 starts at 14, kind 15 at 46 and kind 16 at 78. A non-null array must
// have room for kPatchSlotKinds entries.
uint32_t ZtgmBuildPatchSlotTable(uint32_t* bases) {
  uint32_t total = 0;
  for (uint32_t kind = 0; kind < kPatchSlotKinds; ++kind) {
    if (bases) bases[kind] = total;
    total += patchSlotCount(kind);
  }
  return total;
}

NTSTATUS ZtgQueryAdapterInfo_mrd(const HANDLE hAdapter, const DXGKARG_QUERYADAPTERINFO* args) {
  ZTG_PRINT(2, "ZtgQueryAdapterInfo_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  switch (args->Type) {
    case DXGKQAITYPE_UMDRIVERPRIVATE: return queryUmdPrivate(adapter, args);
    case DXGKQAITYPE_DRIVERCAPS: return queryDriverCaps(adapter, args);
    case DXGKQAITYPE_QUERYSEGMENT: return querySegments(adapter, args);
    default: return STATUS_INVALID_PARAMETER;
  }
}
