// Kernel devices and contexts: the records behind the graphics kernel's
// device and context handles, the blocks mapped into every process that
// opens the adapter, the stereo switches read at device creation, and the
// lookup of one adapter of a linked set.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/kmd_gpu.h"
#include "gpu/submission.h"

namespace {

// Only this exact value of ZTGDW_StereoDisplayEnable turns stereo on; 1 or any other non-zero
// value leaves it off.
constexpr uint32_t kStereoEnableValue = 12;
constexpr uint32_t kStereoTypeRegister = 16;
constexpr uint32_t kForceVsyncOff = 0x80000000u;
constexpr UCHAR kStereoBit = 0x10;
// 0xED is 1110 1101 in binary, so bits 1 and 4 are the two left out of the mask; kStereoBit (0x10)
// is the bit 4 value written with it.
constexpr UCHAR kStereoKeepMask = 0xED;
constexpr uint32_t kContextDmaBufferSize = 0x5000;
constexpr uint32_t kContextDmaPrivateSize = 256;
constexpr uint32_t kContextAllocationList = 1280;
constexpr uint32_t kGdiContextAllocationList = 256;
constexpr uint32_t kContextPatchList = 2560;
constexpr uint16_t kNoClockRestoreVendor = 0x10CF;

struct StereoRegister {
  UCHAR type;
  UCHAR index;
};
// Indexed by stereo port; every user checks that the port is below 4 first. Port 2, for example,
// selects type 7, index 0xC5.
constexpr StereoRegister kStereoRegisters[4] = {{0, 0xA0}, {0, 0xAA}, {7, 0xC5}, {7, 0xC6}};

// The value starts as the fallback and the query callback gets its address, so the fallback is
// returned when nothing is written to it.
ULONG queryDword(AdapterContext* adapter, PCWSTR name, ULONG fallback) {
  ULONG value = fallback;
  ZtgmRegQueryValue(adapter, name, FALSE, ZtgmRegCopyDwordCallback, &value);
  return value;
}

void readStereoSwitches(AdapterContext* adapter) {
  GpuAdapterState& gpu = adapter->gpu;
  gpu.stereoEnabled = queryDword(adapter, ZT_WSTR("ZTGDW_StereoDisplayEnable"), 0) == kStereoEnableValue ? 1 : 0;
  gpu.stereoType = queryDword(adapter, ZT_WSTR("ZTGDW_StereoDisplayType"), 0);
  // The default depends on stereoEnabled, so that switch has to be read first: without a registry
  // value, forceVsync is 1 with stereo on and 0x80000000 with it off.
  gpu.forceVsync = queryDword(adapter, ZT_WSTR("ZTGDW_ForceVSyncOn"), gpu.stereoEnabled ? 1u : kForceVsyncOff);
}

bool stereoRegisterInUse(AdapterContext* adapter) {
  return adapter->gpu.stereoEnabled && adapter->gpu.stereoType == kStereoTypeRegister;
}

void mapBlock(PVOID block, ULONG length, PVOID* user, PMDL* mdl) {
  *user = block ? ZtgmMapBufferToUserSpace(block, nullptr, length, mdl) : nullptr;
  // A missing block or a failed mapping leaves both fields null, so the pair never holds an MDL
  // without an address.
  if (!*user) *mdl = nullptr;
}

void unmapBlock(PVOID* user, PMDL* mdl) {
  ZtgmUnmapBufferFromUserSpace(*user, *mdl);
  *user = nullptr;
  *mdl = nullptr;
}

// Clears the adapter's current hardware context when it is the one going away, so that a freed
// context's id is not still taken for the loaded one. Id 0 means none and matches nothing.
void forgetCurrentContext(AdapterContext* adapter, uint32_t hwContextId) {
  GpuAdapterState& gpu = adapter->gpu;
  if (hwContextId != 0 && hwContextId == gpu.currentHwContextId) {
    gpu.currentHwContextId = 0;
    gpu.currentHwContextAddress = 0;
  }
}

void releasePlaybackSlots(AdapterContext* adapter, KmdDevice* device) {
  GpuAdapterState& gpu = adapter->gpu;
  bool cleared = false;
  // The loop variable is a reference to the table entry, so the assignment below clears the slot
  // itself. One device may hold several slots, so the scan does not stop at the first match.
  for (KmdDevice*& slot : gpu.playbackSlots) {
    if (slot != device) continue;
    slot = nullptr;
    if (gpu.playbackCount) --gpu.playbackCount;
    cleared = true;
  }
  // The clock level changes only if this call freed a slot and no playback is left. With a count
  // of 3 and two slots held by this device, the count drops to 1 and the clock stays as it is.
  if (cleared && gpu.playbackCount == 0 && gpu.videoClockCapable &&
      adapter->subsystemVendorId != kNoClockRestoreVendor) {
    ZtgmSetVideoClockLevel(adapter, 0);
  }
}

}  // namespace

GpuAdapterState* ZtgmGpuState(AdapterContext* adapter) { return &adapter->gpu; }

// Matches both index and group id, since an index alone does not identify a member of this
// adapter's group. Without a match the adapter passed in is returned, so callers get no null to
// test for.
AdapterContext* ZtgmFindAdapter(AdapterContext* adapter, uint32_t index) {
  for (AdapterContext* member = adapter->chainHead; member; member = member->chainNext) {
    if (member->chainIndex == index && member->chainGroupId == adapter->chainGroupId) return member;
  }
  return adapter;
}

// The result is kept between 1 and 4 because callers index arrays of kMaxLinkedAdapters entries
// with it: an unlinked adapter gives 1, a linked count of 0 gives 1, and 6 gives 4.
uint32_t ZtgmLinkedAdapterCount(AdapterContext* adapter) {
  const uint32_t n = adapter->linked ? adapter->linkedCount : 1;
  if (n == 0) return 1;
  return n > kMaxLinkedAdapters ? kMaxLinkedAdapters : n;
}

NTSTATUS ZtGCreateDevice_mrd(const HANDLE hAdapter, DXGKARG_CREATEDEVICE* args) {
  ZTG_PRINT(2, "ZtGCreateDevice_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  readStereoSwitches(adapter);
  auto* device = static_cast<KmdDevice*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KmdDevice), ZTGM_POOL_TAG));
  if (!device) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(device, 0, sizeof(*device));
  device->ownerProcessId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PsGetCurrentProcessId()));
  // hDevice carries the graphics kernel's handle in and the driver's record out, so it must be
  // saved before it is overwritten below.
  device->dxgkDevice = args->hDevice;
  device->adapter = adapter;
  device->lastPresentedSource = 0xFFFFFFFFu;
  args->hDevice = device;

  const uint32_t members = ZtgmLinkedAdapterCount(adapter);
  // A mapping that fails does not fail the creation; its entry stays null. Entries past the member
  // count stay null from the memset.
  for (uint32_t k = 0; k < members; ++k) {
    AdapterContext* member = ZtgmFindAdapter(adapter, k);
    // The page the chip writes its fences to (the share page itself when
    // the engine has no fence buffer).
    mapBlock(reinterpret_cast<uint8_t*>(ZtgmFencePage(member)), kSharePageBytes, &device->sharePageUser[k],
             &device->sharePageMdl[k]);
  }
  mapBlock(adapter->gpu.statisticsBlock, kStatisticsBlockBytes, &device->statisticsUser, &device->statisticsMdl);
  mapBlock(adapter->shareInfo, kStatusBlockBytes, &device->statusUser, &device->statusMdl);

  if (adapter->gpu.stereoEnabled) {
    GpuAdapterState& gpu = adapter->gpu;
    if (gpu.stereoType == kStereoTypeRegister) {
      const uint32_t port = gpu.stereoPorts[0];
      if (port < 4) {
        const StereoRegister& r = kStereoRegisters[port];
        // The register is read before it is changed, so that ZtGDestroyDevice_mrd has a byte to
        // write back.
        gpu.stereoSavedBytes[port] = ZtgmCBiosReadReg(adapter, r.type, r.index);
        ZtgmCBiosWriteReg(adapter, r.type, r.index, kStereoBit, kStereoKeepMask);
      }
      gpu.vblankCounters[0] = 0;
      gpu.vblankCounters[1] = 0;
    }
  }
  return STATUS_SUCCESS;
}

// The eye a stereo port's glasses see: bit 4 of its stereo register set for
// the right eye, clear for the left (bit 1 is cleared either way).
void ZtgmSetStereoEye(AdapterContext* adapter, uint32_t port, BOOLEAN right) {
  if (port >= 4) return;
  const StereoRegister& r = kStereoRegisters[port];
  ZtgmCBiosWriteReg(adapter, r.type, r.index, right ? kStereoBit : 0, kStereoKeepMask);
}

// Takes the device out of everything in the adapter that refers to it, then frees the record last,
// because the steps before it still use its fields.
NTSTATUS ZtGDestroyDevice_mrd(const HANDLE hDevice) {
  ZTG_PRINT(2, "ZtGDestroyDevice_mrd() entered.\n");
  auto* device = static_cast<KmdDevice*>(hDevice);
  if (!device) return STATUS_SUCCESS;
  AdapterContext* adapter = device->adapter;
  GpuAdapterState& gpu = adapter->gpu;

  if (stereoRegisterInUse(adapter)) {
    const uint32_t port = gpu.stereoPorts[0];
    if (port < 4) {
      const StereoRegister& r = kStereoRegisters[port];
      ZtgmCBiosWriteReg(adapter, r.type, r.index, gpu.stereoSavedBytes[port], kStereoKeepMask);
    }
  }
  releasePlaybackSlots(adapter, device);
  // Runs over all four entries rather than the current member count, so a change in the linked set
  // since creation leaves no page mapped.
  for (uint32_t k = 0; k < kMaxLinkedAdapters; ++k) unmapBlock(&device->sharePageUser[k], &device->sharePageMdl[k]);
  while (HwContextBuffer* node = device->hwContextBuffers) {
    // The list head moves on before the node is freed, as the next pointer lives inside the node.
    device->hwContextBuffers = node->next;
    forgetCurrentContext(adapter, node->hwContextId);
    ZtgmFreePool(node);
  }
  ZtgmUnregisterDeviceEvent(device, nullptr, nullptr);
  ZtgmReleaseVideoStreams(adapter, device);
  unmapBlock(&device->statisticsUser, &device->statisticsMdl);
  unmapBlock(&device->statusUser, &device->statusMdl);
  // The index is checked against the two windows the adapter has. The slot is marked free even
  // when it has no mapping to undo.
  if (device->windowSlotHeld && device->windowSlotIndex < 2) {
    const uint32_t slot = device->windowSlotIndex;
    if (gpu.windowMappings[slot]) {
      ZtgmUnmapMemory(adapter, gpu.windowMappings[slot]);
      gpu.windowMappings[slot] = nullptr;
    }
    gpu.windowInUse[slot] = 0;
  }
  ZtgmFreePool(device);
  return STATUS_SUCCESS;
}

NTSTATUS ZtGStopCapture_mrd(const HANDLE, const DXGKARG_STOPCAPTURE*) {
  ZTG_PRINT(2, "ZtGStopCapture_mrd() entered.\n");
  return STATUS_SUCCESS;
}

NTSTATUS ZtgCreateContext(const HANDLE hDevice, DXGKARG_CREATECONTEXT* args) {
  ZTG_PRINT(2, "ZtgCreateContext() entered.\n");
  auto* device = static_cast<KmdDevice*>(hDevice);
  if (!device || !args) return STATUS_INVALID_PARAMETER;
  AdapterContext* adapter = device->adapter;
  auto* context = static_cast<KmdContext*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KmdContext), ZTGM_POOL_TAG));
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(context, 0, sizeof(*context));

  DXGK_CONTEXTINFO& info = args->ContextInfo;
  info.DmaBufferSize = kContextDmaBufferSize;
  info.DmaBufferPrivateDataSize = kContextDmaPrivateSize;
  info.AllocationListSize = (args->Flags & DXGK_CREATECONTEXT_GDI) ? kGdiContextAllocationList : kContextAllocationList;
  info.PatchLocationListSize = kContextPatchList;
  const uint32_t aperture = adapter->gpu.apertureSegmentId;
  if (aperture) {
    // Segment ids start at 1 and the set is a bit mask, so id 1 gives 0x1 and id 3 gives 0x4. Id 0
    // means no segment and must not reach the shift; the segment set is then left untouched.
    info.DmaBufferSegmentSet = 1u << (aperture - 1);
  } else {
    ZTG_PRINT(0, "ZtgCreateContext(): NO APERTURE SEGMENT FOR UMD DMA BUFFERS.\n");
  }

  context->device = device;
  context->nodeOrdinal = args->NodeOrdinal;
  context->engineAffinity = args->EngineAffinity;
  // The context's own image lives inside the record, not on the device's list, and is freed with
  // it. Its hwContextId is still 0 from the memset, meaning none yet.
  context->ownBuffer.id = 0;
  context->ownBuffer.ownerNode = args->NodeOrdinal;
  context->ownBuffer.ownerAffinity = args->EngineAffinity;
  args->hContext = context;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgDestroyContext(const HANDLE hContext) {
  ZTG_PRINT(2, "ZtgDestroyContext() entered.\n");
  auto* context = static_cast<KmdContext*>(hContext);
  if (!context) return STATUS_SUCCESS;
  // Reads the adapter through the device record, so a context must be destroyed before its device
  // is.
  forgetCurrentContext(context->device->adapter, context->ownBuffer.hwContextId);
  ZtgmFreePool(context);
  return STATUS_SUCCESS;
}
