// Render and Patch: checking a client command buffer, recording what its
// submission needs in the DMA buffer's private data, and writing the
// allocations' addresses into it in the encoding each patch entry's driver id
// names.
#include <cstring>
#include <initializer_list>

#include <dxgk/dxgk_submit.h>

#include "adapter/adapter_lifecycle.h"
#include "gpu/kmd_gpu.h"
#include "gpu/render_patch.h"

namespace {

constexpr uint32_t kHeaderMarker = 0xFFFFFFFFu;
constexpr uint32_t kFormatCheck = 0x10032009u;
constexpr uint32_t kNeverWritten = 0xFFFFFFFFu;
constexpr uint32_t kHwContextDriverId = 99;
constexpr uint32_t kPrivateStreamFlag = 0x20000;  // allocation holds a command stream
constexpr uint32_t kShrinkFlag = 0x10000000;
constexpr uint32_t kShrinkSecondFlags = 0x60000000;

// How each driver id encodes the address it patches.
enum class Encoding : uint8_t {
  Plain,
  ScanOut,
  Div32x8,
  High14Kept,
  Low8Kept,
  Low16Kept,
  Align64,
  OrLow14,
  Shift14,
  Shift5,
  Chip14Base,
  Low12Kept,
  GartEntry,
  SplitBase,
  AddressMask,
  ScanOutRecord,
  Relocated,
  RelocatedAlign64,
  RelocatedShift14,
  Mirror,
};

struct EncodingTable {
  Encoding kind[kPatchSlotKinds];
};

constexpr EncodingTable buildEncodings() {
  EncodingTable t{};
  auto set = [&t](std::initializer_list<uint32_t> ids, Encoding e) {
    for (uint32_t id : ids) t.kind[id] = e;
  };
  set({4, 5}, Encoding::ScanOut);
  set({6, 7, 8, 9, 10, 11, 12, 13}, Encoding::Div32x8);
  set({20, 26, 35, 72}, Encoding::High14Kept);
  set({44, 45}, Encoding::Low8Kept);
  set({47}, Encoding::Low16Kept);
  set({48, 74, 95}, Encoding::Align64);
  set({49, 51, 53, 67, 69, 75}, Encoding::OrLow14);
  set({50, 52, 54, 65, 66, 68}, Encoding::Shift14);
  set({55, 80}, Encoding::Shift5);
  set({57}, Encoding::Chip14Base);
  set({58}, Encoding::Low12Kept);
  set({60}, Encoding::GartEntry);
  set({62}, Encoding::SplitBase);
  set({63}, Encoding::AddressMask);
  set({82}, Encoding::ScanOutRecord);
  for (uint32_t id = 112; id < 128; ++id) t.kind[id] = Encoding::Relocated;
  for (uint32_t id = 128; id < 144; ++id) t.kind[id] = Encoding::RelocatedAlign64;
  for (uint32_t id = 144; id < 160; ++id) t.kind[id] = Encoding::RelocatedShift14;
  set({164}, Encoding::Mirror);
  return t;
}

constexpr EncodingTable kEncodings = buildEncodings();

bool hasSegment(const DXGK_ALLOCATIONLIST& entry) { return DXGK_ALLOCATIONLIST_SEGMENT(&entry) != 0; }

KmdAllocation* allocationOf(const DXGK_ALLOCATIONLIST& entry) {
  return static_cast<KmdAllocation*>(entry.hDeviceSpecificAllocation);
}

// The dword at byte offset `offset` lies wholly inside `size` bytes.
bool dwordFits(uint32_t offset, uint32_t size) { return size >= 4 && offset <= size - 4; }

// The command stream of a private-DMA submission: an allocation list of more
// than two entries whose third allocation carries the stream flag.
KmdAllocation* privateStreamAllocation(const DXGK_ALLOCATIONLIST* list, uint32_t size) {
  if (!list || size <= 2) return nullptr;
  KmdAllocation* a = allocationOf(list[2]);
  return a && (a->flags & kPrivateStreamFlag) ? a : nullptr;
}

// Reads `count` patch entries that user mode can still write, each word
// once, into kernel memory; only the copy is checked and used afterwards.
void capturePatchList(D3DDDI_PATCHLOCATIONLIST* to, const D3DDDI_PATCHLOCATIONLIST* from, uint32_t count) {
  static_assert(sizeof(D3DDDI_PATCHLOCATIONLIST) % 4 == 0, "patch entries are whole words");
  const auto* src = reinterpret_cast<const uint32_t*>(from);
  auto* dst = reinterpret_cast<uint32_t*>(to);
  const size_t words = static_cast<size_t>(count) * (sizeof(D3DDDI_PATCHLOCATIONLIST) / 4);
  for (size_t i = 0; i < words; ++i) dst[i] = __atomic_load_n(src + i, __ATOMIC_RELAXED);
}

AdapterContext* renderTarget(KmdContext* context) {
  AdapterContext* adapter = context->device->adapter;
  if (context->engineAffinity == 1) return adapter;
  return ZtgmFindAdapter(adapter, context->engineAffinity - 1);
}

bool commandCheckOn(const AdapterContext* adapter) {
  return (adapter->flags & kAdapterFlagCreated) && !(adapter->flags & kAdapterFlagBit3);
}

void trackSurface(SurfaceReference* ref, const KmdAllocation* a, uint32_t address, const char* message) {
  if (ref->allocation != a || ref->companion == address) return;
  if (ref->companion != 0) ZTG_PRINT(0, "%s", message);
  ref->companion = address;
}

void pushScanOut(GpuAdapterState& gpu, uint32_t controller, uint32_t address) {
  uint32_t* history = gpu.patchedScanOut[controller];
  std::memmove(history + 1, history, 3 * sizeof(uint32_t));
  history[0] = address;
  std::memcpy(gpu.lastRequestedFlip[controller], history, 4 * sizeof(uint32_t));
}

uint32_t relocate(const AdapterContext* adapter, uint32_t v) {
  const uint32_t local = adapter->videoMemorySize;
  if (v < local - adapter->invisibleSize) return v + local + (adapter->gpu.apertureMirrorKb / 4) * 4096;
  return v;
}

uint32_t addressMask(GpuAdapterState& gpu, uint32_t p, uint32_t l) {
  const uint32_t b = gpu.splitBaseOffset;
  gpu.splitBaseOffset = 0;
  uint32_t start = p;
  uint32_t length = l;
  if (b < l) {
    start = p + b;
    length = l - b;
  }
  const uint32_t diff = (start + length) ^ (start & ~0xFFu);
  for (int n = 31; n >= 8; --n) {
    if (diff & (1u << n)) return n == 31 ? 0 : ~0u << (n + 1);
  }
  return 0xFFFFFF00u;
}

}  // namespace

HwContextBuffer* ZtgmFindHwContextBuffer(KmdContext* context, uint32_t id) {
  if (id == 0) return &context->ownBuffer;
  for (HwContextBuffer* b = context->device->hwContextBuffers; b; b = b->next) {
    if (b->id == id && b->ownerNode == context->nodeOrdinal && b->ownerAffinity == context->engineAffinity) return b;
  }
  return nullptr;
}

uint32_t ZtgmLookupScanoutRecord(AdapterContext* adapter, KmdAllocation* allocation, uint32_t addressLow,
                                 uint32_t addressHigh, uint32_t source, BOOLEAN assign) {
  GpuAdapterState& gpu = adapter->gpu;
  source &= 3;
  const uint32_t* reserved = gpu.reservedScanOut[source];
  if (!assign) {
    for (const ScanOutRecord& r : gpu.scanOut)
      if (r.allocation && r.words[0] == addressLow && r.sourceIndex == source) return r.words[2];
    return reserved[0];
  }
  ScanOutRecord* free = nullptr;
  for (ScanOutRecord& r : gpu.scanOut) {
    if (r.allocation == allocation && r.sourceIndex == source) {
      r.words[0] = addressLow;
      r.words[1] = addressHigh;
      return r.words[2];
    }
    if (!r.allocation && !free) free = &r;
  }
  if (!free) return reserved[0];
  for (uint32_t i = 0; i < 2; ++i) {
    bool taken = false;
    for (const ScanOutRecord& r : gpu.scanOut)
      if (r.allocation && r.sourceIndex == source && r.words[2] == reserved[i]) taken = true;
    if (taken) continue;
    gpu.sourceHasScanOut[source] = 1;
    free->allocation = allocation;
    free->sourceIndex = source;
    free->words[0] = addressLow;
    free->words[1] = addressHigh;
    free->words[2] = reserved[i];
    free->words[3] = 0;
    return reserved[i];
  }
  return reserved[0];
}

void PatchDmaBuffer_st(AdapterContext* adapter, uint8_t* buffer, const D3DDDI_PATCHLOCATIONLIST* entry,
                       const DXGK_ALLOCATIONLIST* listEntry) {
  KmdAllocation* a = allocationOf(*listEntry);
  if (a && (a->flags & kPrivateStreamFlag)) return;
  GpuAdapterState& gpu = adapter->gpu;
  const uint32_t p = static_cast<uint32_t>(listEntry->PhysicalAddress.QuadPart);
  if (a) {
    trackSurface(&gpu.leftEye, a, p, "PatchDmaBuffer_st Left Allocation's physical address has been changed!!!!\n");
    trackSurface(&gpu.rightEye, a, p, "PatchDmaBuffer_st Right Allocation's physical address has been changed!!!!\n");
    // The same slot as its creation chose: the second when bit 29 or 30 is set.
    if (a->flags & kShrinkFlag) gpu.shrinkScanOut[(a->flags & kShrinkSecondFlags) ? 1 : 0].allocation = a;
    for (SurfaceReference& shrink : gpu.shrinkScanOut)
      trackSurface(&shrink, a, p, "PatchDmaBuffer_st Shrink Allocation's physical address has been changed!!!!\n");
  }
  if (entry->AllocationOffset == kNeverWritten) return;
  const uint32_t v = p + entry->AllocationOffset;
  uint32_t t;
  std::memcpy(&t, buffer + entry->PatchOffset, 4);
  const uint32_t id = entry->DriverId;
  // Ids past the encoding table write the address as it is.
  const Encoding encoding = id < kPatchSlotKinds ? kEncodings.kind[id] : Encoding::Plain;
  uint32_t out = v;
  switch (encoding) {
    case Encoding::Plain: break;
    case Encoding::ScanOut:
      out = (v >> 2) | 0x80000000u;
      pushScanOut(gpu, id - 4, v);
      break;
    case Encoding::Div32x8: out = (v >> 2) & 0x3FFFFFF8u; break;
    case Encoding::High14Kept: out = (t & 0xFFFC0000u) | (v >> 14); break;
    case Encoding::Low8Kept: out = (v & ~0xFFu) | (t & 0xFFu); break;
    case Encoding::Low16Kept: out = (v & ~0xFFFFu) | (t & 0xFFFFu); break;
    case Encoding::Align64: out = v & ~0x3Fu; break;
    case Encoding::OrLow14: out = v | (t & 0x3FFFu); break;
    case Encoding::Shift14: out = v >> 14; break;
    case Encoding::Shift5: out = v >> 5; break;
    case Encoding::Chip14Base:
      out = adapter->genericChipId == 14 ? static_cast<uint32_t>((v + gpu.localSystemBase) >> 4) : v;
      break;
    case Encoding::Low12Kept: out = (v & ~0xFFFu) | (t & 0xFFFu); break;
    case Encoding::GartEntry: {
      const uint32_t segment = DXGK_ALLOCATIONLIST_SEGMENT(listEntry);
      if (segment && (segment == gpu.localSegmentId || segment == gpu.invisibleSegmentId)) {
        out = static_cast<uint32_t>(((v + gpu.localSystemBase) >> 12) * 16 + 4) | (t & 0xBu);
      } else {
        out = t & ~0x4u;
      }
      break;
    }
    case Encoding::SplitBase:
      out = v & ~0xFFu;
      gpu.splitBaseOffset = entry->AllocationOffset;
      break;
    case Encoding::AddressMask: out = addressMask(gpu, p, entry->AllocationOffset); break;
    case Encoding::ScanOutRecord:
      out = ZtgmLookupScanoutRecord(adapter, a, p, static_cast<uint32_t>(listEntry->PhysicalAddress.QuadPart >> 32),
                                    entry->AllocationOffset & 0xF, TRUE) +
            (entry->AllocationOffset & ~0xFu);
      break;
    case Encoding::Relocated: out = relocate(adapter, v); break;
    case Encoding::RelocatedAlign64: out = relocate(adapter, v) & ~0x3Fu; break;
    case Encoding::RelocatedShift14: out = relocate(adapter, v) >> 14; break;
    case Encoding::Mirror:
      out = (gpu.apertureMirrorKb * 1024 + adapter->videoMemorySize + entry->AllocationOffset) & ~0x3Fu;
      break;
  }
  std::memcpy(buffer + entry->PatchOffset, &out, 4);
}

void ZtgmPatchEntriesNow(AdapterContext* adapter, uint8_t* buffer, D3DDDI_PATCHLOCATIONLIST* first,
                         const D3DDDI_PATCHLOCATIONLIST* end, uint32_t index, const DXGK_ALLOCATIONLIST* listEntry) {
  for (D3DDDI_PATCHLOCATIONLIST* e = first; e && e < end; ++e) {
    if (e->AllocationIndex != index) continue;
    PatchDmaBuffer_st(adapter, buffer, e, listEntry);
    e->AllocationOffset = kNeverWritten;
  }
}

PresentArgsKept ZtgmKeepPresentArgs(const DXGKARG_PRESENT* p) {
  return {p->pAllocationList[1], p->pAllocationList[2], p->DstRect, p->SrcRect, p->SubRectCnt, p->Flags,
          p->MultipassOffset, p->pDstSubRects};
}

void ZtgmRestorePresentArgs(DXGKARG_PRESENT* p, const PresentArgsKept& kept) {
  p->pAllocationList[1] = kept.source;
  p->pAllocationList[2] = kept.target;
  p->DstRect = kept.dst;
  p->SrcRect = kept.src;
  p->SubRectCnt = kept.subCount;
  p->Flags = kept.flags;
  p->MultipassOffset = kept.multipass;
  p->pDstSubRects = kept.subs;
}

// ---------------------------------------------------------------- Render
NTSTATUS ZtGRender_mrd_Share(DXGKARG_RENDER* args, HANDLE hContext) {
  auto* context = static_cast<KmdContext*>(hContext);
  AdapterContext* adapter = context->device->adapter;
  if (args->DmaBufferPrivateDataSize < sizeof(DmaBufferPrivateData) || !args->pDmaBufferPrivateData)
    return STATUS_INVALID_PARAMETER;
  const D3DDDI_PATCHLOCATIONLIST* user = args->pPatchLocationListIn;
  const uint32_t inCount = user ? args->PatchLocationListInSize : 0;
  const DXGK_ALLOCATIONLIST* list = args->pAllocationList;
  const uint32_t listSize = list ? args->AllocationListSize : 0;
  const auto* command = static_cast<const uint8_t*>(args->pCommand);

  // The input list lies in memory that user mode can still write: it is
  // captured once, into the output list when that has room (the graphics
  // kernel's own memory, which takes the list anyway), else only the two
  // leading entries that Render reads without patching.
  const bool outRoom = args->pPatchLocationListOut && args->PatchLocationListOutSize >= inCount;
  D3DDDI_PATCHLOCATIONLIST lead[2] = {};
  const D3DDDI_PATCHLOCATIONLIST* in = lead;
  if (outRoom) {
    capturePatchList(args->pPatchLocationListOut, user, inCount);
    in = args->pPatchLocationListOut;
  } else {
    capturePatchList(lead, user, inCount < 2 ? inCount : 2);
  }

  // 1. Where the stream lies.
  KmdAllocation* stream = privateStreamAllocation(list, listSize);
  const bool privateMode = stream != nullptr;
  uint8_t* target = const_cast<uint8_t*>(command);
  uint32_t streamLength = args->CommandLength;
  uint32_t streamOffset = 0;
  const bool mapped = privateMode && stream->privateStreamAddress;
  if (privateMode) {
    // The second patch entry describes the stream; it must lie inside the
    // private allocation.
    if (inCount < 2) return STATUS_INVALID_PARAMETER;
    streamOffset = in[1].AllocationOffset & ~3u;
    streamLength = in[1].DriverId;
    if (streamOffset > stream->size || streamLength > stream->size - streamOffset) return STATUS_INVALID_PARAMETER;
    if (mapped) target = static_cast<uint8_t*>(stream->privateStreamAddress) + streamOffset;
  }
  AdapterContext* patchAdapter = renderTarget(context);

  // 3. Format check.
  uint32_t words[4] = {};
  if (args->CommandLength >= 16) std::memcpy(words, command, sizeof(words));
  if (args->CommandLength < 16 || (commandCheckOn(adapter) && words[2] != kFormatCheck)) {
    ZTG_PRINT(0, "ZtGRender_mrd_Share() Command buffer mismatch.\n");
    return STATUS_GRAPHICS_DRIVER_MISMATCH;
  }
  // 4-5. Header and the HW context buffer it names.
  const bool header = words[0] == kHeaderMarker;
  const uint32_t bufferId = header ? words[1] : 0;
  if (bufferId != 0 && (adapter->flags2 & 0x1)) return STATUS_ILLEGAL_INSTRUCTION;
  ZTG_PRINT(2, "ZtGRender_mrd_Share() HWCtxBuffer: %d\n", bufferId);
  HwContextBuffer* hw = ZtgmFindHwContextBuffer(context, bufferId);
  if (!hw) return STATUS_ILLEGAL_INSTRUCTION;

  // Every check before anything changes: a refused buffer leaves the
  // command buffer, the context and the adapter as they were.
  const bool namesHwBuffer = !hw->hwContextId && inCount > 0 && in[0].DriverId == kHwContextDriverId;
  if (namesHwBuffer && in[0].AllocationIndex >= listSize) return STATUS_ILLEGAL_INSTRUCTION;
  const bool patching = !privateMode || mapped;
  const uint32_t patchLimit = streamLength < args->DmaSize ? streamLength : args->DmaSize;
  if (patching) {
    if (!outRoom) return STATUS_ILLEGAL_INSTRUCTION;
    for (uint32_t i = 0; i < inCount; ++i) {
      if (in[i].AllocationIndex >= listSize) return STATUS_ILLEGAL_INSTRUCTION;
      if (!hasSegment(list[in[i].AllocationIndex]) || in[i].AllocationOffset == kNeverWritten) continue;
      if (in[i].PatchOffset >= args->DmaSize) return STATUS_ILLEGAL_INSTRUCTION;
      if (!dwordFits(in[i].PatchOffset, patchLimit)) return STATUS_INVALID_PARAMETER;
    }
  }
  const uint32_t n = mapped ? streamLength : args->CommandLength;
  if (n == 0) {
    ZTG_PRINT(0, "ZtGRender_mrd_Share() command buffer zero size.\n");
    return STATUS_ILLEGAL_INSTRUCTION;
  }
  if (args->DmaSize < n || (!privateMode && !args->pDmaBuffer)) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;

  auto* record = static_cast<DmaBufferPrivateData*>(args->pDmaBufferPrivateData);
  std::memset(record, 0, sizeof(*record));
  if (mapped) {
    record->privateDma = 1;
    record->privateStream = target;
    record->privateAddress = static_cast<uint64_t>(list[2].PhysicalAddress.QuadPart);
    record->commandLength = streamLength;
    record->commandOffset = in[1].AllocationOffset;
  } else if (privateMode) {
    record->privateDma = 1;
  }
  if (header) std::memset(const_cast<uint8_t*>(command), 0, 16);
  record->context = context;

  // 6-7. Known-address flag and the record.
  bool known = hw->hwContextId != 0;
  if (namesHwBuffer) {
    const DXGK_ALLOCATIONLIST& e = list[in[0].AllocationIndex];
    if (hasSegment(e)) {
      hw->address = static_cast<uint32_t>(e.PhysicalAddress.QuadPart);
      record->hwContextAddress = hw->address;
    }
    known = true;
  }
  record->flags = 1u | (known ? 0x10u : 0u);
  record->buffer = args->pDmaBuffer;
  record->hwContextBufferId = bufferId;
  record->submission = ++context->submissions;

  // 8. Patching.
  if (patching) {
    for (uint32_t i = 0; i < inCount; ++i) {
      uint32_t& f = record->flags;
      switch (in[i].DriverId) {
        case 8: f = (f & ~0x40u) | 0x120u; break;
        case 9: f = (f & ~0x140u) | 0x20u; break;
        case 10: f = (f & ~0x20u) | 0x140u; break;
        case 11: f = (f & ~0x120u) | 0x40u; break;
        case 12: f = (f & ~0x20u) | 0x1C0u; break;
        case 13: f = (f & ~0x120u) | 0xC0u; break;
        default: break;
      }
      const DXGK_ALLOCATIONLIST& e = list[in[i].AllocationIndex];
      if (hasSegment(e)) PatchDmaBuffer_st(patchAdapter, target, &in[i], &e);
    }
  }
  // 9-10. The output list, the copy and the pointers.
  if (inCount > 0 && outRoom) args->pPatchLocationListOut += inCount;
  if (!privateMode) std::memcpy(args->pDmaBuffer, command, n);
  args->pDmaBuffer = static_cast<uint8_t*>(args->pDmaBuffer) + args->CommandLength;
  args->pDmaBufferPrivateData = static_cast<uint8_t*>(args->pDmaBufferPrivateData) + sizeof(DmaBufferPrivateData);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgRender(const HANDLE hContext, DXGKARG_RENDER* args) {
  ZTG_PRINT(2, "ZtgRender() entered.\n");
  auto* context = static_cast<KmdContext*>(hContext);
  if (!context || !args) return STATUS_INVALID_PARAMETER;
  if (args->CommandLength >= 16 && !args->pCommand) {
    ZTG_PRINT(0, "ZtGRender_mrd() command buffer access error.\n");
    return STATUS_PRIVILEGED_INSTRUCTION;
  }
  AdapterContext* adapter = context->device->adapter;
  GpuAdapterState& gpu = adapter->gpu;
  if (!gpu.multiAdapterKeyWritten) {
    ULONG value = (adapter->linked && adapter->linkedCount > 1 && ZtgmLinkedAdapterCount(adapter) > 1) ? 1 : 0;
    static wchar_t root[] = L"\\Registry\\Machine\\Software\\Zt Graphics";
    static wchar_t key[] = L"\\Registry\\Machine\\Software\\Zt Graphics\\MultiBrisma";
    NTSTATUS st = ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(root));
    if (st != STATUS_SUCCESS) st = ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(root));
    if (st == STATUS_SUCCESS) st = ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(key));
    if (st == STATUS_SUCCESS &&
        ZtgmWriteRegistryDword(reinterpret_cast<PCWSTR>(key), reinterpret_cast<PCWSTR>(L"Enabled"), &value) ==
            STATUS_SUCCESS)
      gpu.multiAdapterKeyWritten = 1;
  }
  return ZtGRender_mrd_Share(args, hContext);
}

// ---------------------------------------------------------------- Patch
NTSTATUS ZtGPatch_mrd(const HANDLE hAdapter, const DXGKARG_PATCH* args) {
  ZTG_PRINT(2, "ZtGPatch_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args || !args->pDmaBufferPrivateData) return STATUS_SUCCESS;
  if (args->DmaBufferPrivateDataSubmissionStartOffset > args->DmaBufferPrivateDataSize ||
      args->DmaBufferPrivateDataSize - args->DmaBufferPrivateDataSubmissionStartOffset < sizeof(DmaBufferPrivateData))
    return STATUS_SUCCESS;
  auto* record = reinterpret_cast<DmaBufferPrivateData*>(static_cast<uint8_t*>(args->pDmaBufferPrivateData) +
                                                         args->DmaBufferPrivateDataSubmissionStartOffset);
  const DXGK_ALLOCATIONLIST* list = args->pAllocationList;
  const uint32_t listSize = list ? args->AllocationListSize : 0;
  const D3DDDI_PATCHLOCATIONLIST* patches = args->pPatchLocationList;
  const uint32_t patchCount = patches ? args->PatchLocationListSize : 0;

  auto* buffer = static_cast<uint8_t*>(args->pDmaBuffer);
  uint32_t bufferSize = args->DmaBufferSize;
  if (record->privateDma) {
    KmdAllocation* stream = privateStreamAllocation(list, listSize);
    if (!stream || !stream->privateStreamAddress || patchCount < 2) {
      ZTG_PRINT(0, "Private DMA Buffer still not paged in when Patch()!!!!\n");
      return STATUS_SUCCESS;
    }
    const uint32_t offset = patches[1].AllocationOffset & ~3u;
    if (offset > stream->size || patches[1].DriverId > stream->size - offset) return STATUS_SUCCESS;
    record->privateStream = static_cast<uint8_t*>(stream->privateStreamAddress) + offset;
    record->commandLength = patches[1].DriverId;
    record->commandOffset = patches[1].AllocationOffset;
    record->privateAddress = static_cast<uint64_t>(list[2].PhysicalAddress.QuadPart);
    buffer = static_cast<uint8_t*>(record->privateStream);
    bufferSize = patches[1].DriverId;
  }
  AdapterContext* target = args->EngineOrdinal ? ZtgmFindAdapter(adapter, args->EngineOrdinal) : adapter;
  record->buffer = buffer;
  if (args->Flags & DXGK_PATCHFLAGS_PAGING) return STATUS_SUCCESS;

  if (record->flags & 0x10u) {
    ZTG_PRINT(2, "Patch HWCtxBuffer: %d\n", record->hwContextBufferId);
    auto* context = static_cast<KmdContext*>(record->context);
    HwContextBuffer* hw = context ? ZtgmFindHwContextBuffer(context, record->hwContextBufferId) : nullptr;
    if (hw && !hw->hwContextId && patchCount > 0 && patches[0].AllocationIndex < listSize) {
      hw->address = static_cast<uint32_t>(list[patches[0].AllocationIndex].PhysicalAddress.QuadPart);
      record->hwContextAddress = hw->address;
      ++record->patchCount;
    }
  }
  const uint32_t start = args->PatchLocationListSubmissionStart;
  const uint32_t length = args->PatchLocationListSubmissionLength;
  if (start > patchCount || length > patchCount - start) return STATUS_SUCCESS;
  for (uint32_t i = start; i < start + length; ++i) {
    const D3DDDI_PATCHLOCATIONLIST& e = patches[i];
    if (e.AllocationIndex >= listSize || !hasSegment(list[e.AllocationIndex])) continue;
    if (e.AllocationOffset != kNeverWritten && !dwordFits(e.PatchOffset, bufferSize)) continue;
    PatchDmaBuffer_st(target, buffer, &e, &list[e.AllocationIndex]);
  }
  return STATUS_SUCCESS;
}
