// Stand-in of the execution core: the least that the adapter code calls.
// Each service records its call and returns a result that tests can choose;
// each DDI refuses its request with STATUS_NOT_IMPLEMENTED. The execution
// core replaces this file. Also holds the call record that every neighbour
// stand-in writes to.
#include <cstring>

#include "adapter_lifecycle.h"
#include "agp_gart.h"
#include "vram_layout.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr uint32_t kStubLogCapacity = 512;
constexpr uint32_t kStubResultSlots = 16;

struct StubResultSlot {
  const char* name;
  int64_t result;
};

const char* g_stubLog[kStubLogCapacity];
uint32_t g_stubLogCount;
StubResultSlot g_stubResults[kStubResultSlots];

}  // namespace

void ZtgmStubRecord(const char* name) {
  if (g_stubLogCount < kStubLogCapacity) g_stubLog[g_stubLogCount] = name;
  ++g_stubLogCount;
}

uint32_t ZtgmStubLogCount(void) { return g_stubLogCount < kStubLogCapacity ? g_stubLogCount : kStubLogCapacity; }

const char* ZtgmStubLogEntry(uint32_t index) { return index < ZtgmStubLogCount() ? g_stubLog[index] : nullptr; }

void ZtgmStubLogReset(void) {
  g_stubLogCount = 0;
  std::memset(g_stubResults, 0, sizeof(g_stubResults));
}

void ZtgmStubSetResult(const char* name, int64_t result) {
  for (StubResultSlot& slot : g_stubResults) {
    if (!slot.name || std::strcmp(slot.name, name) == 0) {
      slot.name = name;
      slot.result = result;
      return;
    }
  }
}

int64_t ZtgmStubResult(const char* name, int64_t defaultResult) {
  for (const StubResultSlot& slot : g_stubResults) {
    if (slot.name && std::strcmp(slot.name, name) == 0) return slot.result;
  }
  return defaultResult;
}

// ---------------------------------------------------------------- services
void ZtgmSetModeCallback(AdapterContext*, void*) { ZtgmStubRecord("ZtgmSetModeCallback"); }
void ZtgmEnableOverlayCallback(AdapterContext*, void*) { ZtgmStubRecord("ZtgmEnableOverlayCallback"); }
void ZtgmDisableOverlayCallback(AdapterContext*, void*) { ZtgmStubRecord("ZtgmDisableOverlayCallback"); }
void ZtgmProgramOverlay(AdapterContext*, void*) { ZtgmStubRecord("ZtgmProgramOverlay"); }

ULONG ZtgmMapRegisterApertures(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmMapRegisterApertures");
  ULONG ok = static_cast<ULONG>(ZtgmStubResult("ZtgmMapRegisterApertures", adapter->mmioBase ? 1 : 0));
  if (ok) adapter->flags |= kAdapterFlagAperturesMapped;
  return ok;
}

// The engine's buffers (fence buffer, HW context slot lists and, on every
// chip but 14, the ring) as system pages mapped through the GART from its
// top, so that submission has somewhere to write and the chip something to
// read; the GART code replaces this with the full set. Like the other
// stand-ins it succeeds unless a test chooses its result: without memory
// or GART entries the engine is left without buffers.
NTSTATUS ZtgmInitGartBuffers(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmInitGartBuffers");
  const NTSTATUS forced = static_cast<NTSTATUS>(ZtgmStubResult("ZtgmInitGartBuffers", STATUS_SUCCESS));
  if (forced != STATUS_SUCCESS) return forced;
  GpuEngineState& e = adapter->gpu.engine;
  AdapterGartState& gart = adapter->gart;
  if (!gart.ready || !gart.entryCount) return STATUS_SUCCESS;
  struct Buffer {
    uint32_t bytes;
    bool wanted;
  } const buffers[3] = {{0x4000, true}, {0x3000, true}, {0x40000, adapter->genericChipId != 14}};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!buffers[k].wanted) continue;
    const uint32_t pages = buffers[k].bytes / 0x1000;
    PMDL mdl = e.gartTopTaken + pages <= gart.entryCount ? ZtgmAllocatePagesForMdl(0, 0xFFFFFFFF, 0, buffers[k].bytes)
                                                         : nullptr;
    if (!mdl) {
      ZtgmFreeGartBuffers(adapter);
      return STATUS_SUCCESS;
    }
    ULONG first = gart.entryCount - e.gartTopTaken - pages;
    PVOID cpu = ZtgmMapLockedPages(mdl, nullptr, KernelMode, 2);
    if (!cpu || !ZtgmGartMapPages(adapter, mdl, pages, &first, 0)) {
      if (cpu) MmUnmapLockedPages(cpu, mdl);
      ZtgmFreePagesFromMdl(mdl);
      ZtgmFreeGartBuffers(adapter);
      return STATUS_SUCCESS;
    }
    e.gartTopTaken += pages;
    e.bufferMdls[k] = mdl;
    e.bufferCpu[k] = cpu;
    e.bufferFirstEntry[k] = first;
    const uint32_t gpu = adapter->videoMemorySize + first * 0x1000;
    if (k == 0) {
      e.fencePage = static_cast<uint8_t*>(cpu);
      e.fencePageGpu = gpu;
      for (uint32_t i = 0; i < 4; ++i) reinterpret_cast<uint32_t*>(cpu)[i] = 0xDEADBEEF;
    } else if (k == 1) {
      e.slotBuffer = static_cast<uint32_t*>(cpu);
      e.slotBufferGpu = gpu;
    } else {
      adapter->gpu.ring.base = static_cast<uint32_t*>(cpu);
      adapter->gpu.ring.gpuAddress = gpu;
      adapter->gpu.ring.sizeDwords = 0x40000 / 4;
    }
  }
  return STATUS_SUCCESS;
}

void ZtgmFreeGartBuffers(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmFreeGartBuffers");
  GpuEngineState& e = adapter->gpu.engine;
  for (uint32_t k = 0; k < 3; ++k) {
    PMDL mdl = e.bufferMdls[k];
    if (!mdl) continue;
    ZtgmGartUnmapPages(adapter, MmGetMdlByteCount(mdl) / 0x1000, e.bufferFirstEntry[k], adapter->gart.dummyPagePhysical, 0);
    MmUnmapLockedPages(e.bufferCpu[k], mdl);
    ZtgmFreePagesFromMdl(mdl);
    e.bufferMdls[k] = nullptr;
    e.bufferCpu[k] = nullptr;
  }
  e.fencePage = nullptr;
  e.slotBuffer = nullptr;
  e.gartTopTaken = 0;
  if (adapter->genericChipId != 14) adapter->gpu.ring = GpuRing{};
}
void ZtgmFillGartWithDummyPage(AdapterContext*) { ZtgmStubRecord("ZtgmFillGartWithDummyPage"); }

NTSTATUS ZtgmEmitEngineInitTable(AdapterContext*) {
  ZtgmStubRecord("ZtgmEmitEngineInitTable");
  return static_cast<NTSTATUS>(ZtgmStubResult("ZtgmEmitEngineInitTable", STATUS_SUCCESS));
}

void ZtgmInitEngine2Context(AdapterContext*) { ZtgmStubRecord("ZtgmInitEngine2Context"); }
void ZtgmInitSoftwareCursorSlots(AdapterContext*) { ZtgmStubRecord("ZtgmInitSoftwareCursorSlots"); }
void ZtgmStartSoftwareCursor(AdapterContext*) { ZtgmStubRecord("ZtgmStartSoftwareCursor"); }
void ZtgmStopSoftwareCursor(AdapterContext*) { ZtgmStubRecord("ZtgmStopSoftwareCursor"); }
void ZtgmFreeSoftwareCursorBuffers(AdapterContext*) { ZtgmStubRecord("ZtgmFreeSoftwareCursorBuffers"); }

NTSTATUS ZtgmFillPeerGartEntries(AdapterContext*) {
  ZtgmStubRecord("ZtgmFillPeerGartEntries");
  return static_cast<NTSTATUS>(ZtgmStubResult("ZtgmFillPeerGartEntries", STATUS_SUCCESS));
}

NTSTATUS ZtgmFillChainGartEntries(AdapterContext*) {
  ZtgmStubRecord("ZtgmFillChainGartEntries");
  return static_cast<NTSTATUS>(ZtgmStubResult("ZtgmFillChainGartEntries", STATUS_SUCCESS));
}

void ZtgmTestPeerApertureAccess(AdapterContext*) { ZtgmStubRecord("ZtgmTestPeerApertureAccess"); }
// The aperture's size in MB is what the GART code later reserves for it.
// The aperture set-up places the GART table where the memory layout put it
// and has the GART service set it up (not on the 0x110F family, whose own
// table set-up belongs to the execution core).
void ZtgmInitGartAperture(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmInitGartAperture");
  adapter->gartMemoryMb = ZtgmComputeGartMemorySize(adapter);
  if (adapter->familyDeviceId == 0x110F) return;
  adapter->gart.tablePhysical = adapter->gartTablePhysical;
  adapter->gart.tableSize = adapter->gartTableSize;
  ZtgmInitGartService(adapter);
}

// The GART (AGP) memory size in MB from the system memory size:
// ((bytes >> 20) - 512) / 2 in unsigned arithmetic, at least 64, rounded up
// to a multiple of 4, at most 3072.
ULONG ZtgmComputeGartMemorySize(AdapterContext* adapter) {
  uint32_t mb = (static_cast<uint32_t>(adapter->systemMemorySize >> 20) - 512u) / 2u;
  if (mb < 64) mb = 64;
  mb = (mb + 3) & ~3u;
  if (mb > 3072) mb = 3072;
  return mb;
}

NTSTATUS ZtgQueryI2CInterface(PQUERY_INTERFACE) {
  ZtgmStubRecord("ZtgQueryI2CInterface");
  return static_cast<NTSTATUS>(ZtgmStubResult("ZtgQueryI2CInterface", STATUS_NOT_IMPLEMENTED));
}

// ---------------------------------------------------------------- DDIs

#define ZT_PENDING_DDI(name, ...)                  \
  NTSTATUS name(__VA_ARGS__) {                     \
    ZTG_PRINT(2, #name "() entered.\n");           \
    return STATUS_NOT_IMPLEMENTED;                 \
  }

ZT_PENDING_DDI(ZtGSetPalette_mrd, const HANDLE, const struct _DXGKARG_SETPALETTE*)
ZT_PENDING_DDI(ZtGSetPointerPosition_mrd, const HANDLE, const struct _DXGKARG_SETPOINTERPOSITION*)
ZT_PENDING_DDI(ZtGSetPointerShape_mrd, const HANDLE, const struct _DXGKARG_SETPOINTERSHAPE*)
ZT_PENDING_DDI(ZtGSetVidPnSourceAddress_mrd, const HANDLE, const struct _DXGKARG_SETVIDPNSOURCEADDRESS*)
ZT_PENDING_DDI(ZtgGetScanLine, const HANDLE, struct _DXGKARG_GETSCANLINE*)
ZT_PENDING_DDI(ZtgCreateOverlay, const HANDLE, struct _DXGKARG_CREATEOVERLAY*)
ZT_PENDING_DDI(ZtGPresent_mrd, const HANDLE, struct _DXGKARG_PRESENT*)
ZT_PENDING_DDI(ZtgUpdateOverlay, const HANDLE, const struct _DXGKARG_UPDATEOVERLAY*)
ZT_PENDING_DDI(ZtgDestroyOverlay, const HANDLE)
ZT_PENDING_DDI(ZtGRenderKM_mrd, const HANDLE, struct _DXGKARG_RENDER*)

// Flipping an overlay does nothing and succeeds.
NTSTATUS ZtgFlipOverlay(const HANDLE, const struct _DXGKARG_FLIPOVERLAY*) {
  ZTG_PRINT(2, "ZtgFlipOverlay() entered.\n");
  return STATUS_SUCCESS;
}
