// Adapter lifecycle: AddDevice, StartDevice, StopDevice, RemoveDevice, the
// adapter's kernel resources, the adapter list and the multi-adapter chain,
// the per-process table and its process-exit notification, and the small
// DDIs Unload, QueryInterface and DispatchIoRequest.
#include "adapter_lifecycle.h"
#include "custom_modes.h"
#include "mode_list.h"
#include "view_mode_lists.h"

#include <cstddef>
#include <cstring>

#include "adapter_init.h"
#include "adapter_steps.h"
#include "bios_interface.h"
#include "driver_entry.h"
#include "dynamic_clocking.h"
#include "edid_synthesis.h"
#include "hdmi_module.h"
#include "monitor_config.h"
#include "power_management.h"
#include "pci_config.h"

// Holds each adapter from AddDevice to RemoveDevice, started or not. StartDevice reads the count
// to decide whether there are peers to map.
AdapterListTable AdapterList;
// Holds adapters between start and stop, in start order, singly linked through chainNext. Each
// member also keeps a copy of the head in chainHead, which has to be refreshed when the head
// leaves.
AdapterChainTable AdapterChain;
// The adapter whose process table the process-exit notification edits. It is cleared when that
// adapter stops, because the notification can stay registered for another adapter.
AdapterContext* g_ztCurrentAdapter;
uint32_t g_ztOsVersion;

namespace {

// {2564AA4F-DDDB-4495-B497-6AD4A84163D7}
const GUID kGuidDevInterfaceI2c = {0x2564AA4F, 0xDDDB, 0x4495, {0xB4, 0x97, 0x6A, 0xD4, 0xA8, 0x41, 0x63, 0xD7}};

// Port-80 progress codes of the lifecycle.
constexpr UCHAR kPort80StartHardwareDone = 16;
constexpr UCHAR kPort80EngineInitFailed = 17;
constexpr UCHAR kPort80StartDone = 18;
constexpr UCHAR kPort80StopEnter = 19;
constexpr UCHAR kPort80StopDone = 20;
constexpr UCHAR kPort80IoRequest = 21;
constexpr UCHAR kPort80IoRequestFailed = 22;
constexpr UCHAR kPort80IoRequestDone = 23;

constexpr uint32_t kHostVendorSelfBridge = 0x1D0B;
// All bits set is negative as an NTSTATUS, so the usual sign test for success treats it as a
// failure.
constexpr NTSTATUS kStartMappingFailed = static_cast<NTSTATUS>(0xFFFFFFFFu);
constexpr uint32_t kFeatureFlagSimultaneous = 0x8000000;

// Adapters whose start registered the process-exit notification; the
// routine is registered once for all of them.
uint32_t g_processNotifyUsers;

// Nonpaged because timers, DPC objects and what the DPCs read are touched at DISPATCH_LEVEL, where
// a page fault cannot be served. Returns null on failure, which the callers test.
void* allocNonPaged(SIZE_T bytes) { return ZtgmAllocPool(ZTGM_POOL_NONPAGED, bytes, ZTGM_POOL_TAG); }

// Takes the pointer by reference so that the owner's field itself becomes null. Teardown can run
// over the same field twice or over one that was never filled, so ZtgmFreePool has to accept null.
template <typename T>
void freeBlock(T*& block) {
  ZtgmFreePool(block);
  block = nullptr;
}

// The per-adapter flag makes a repeated call harmless to the count. If the kernel refuses the
// routine, neither flag nor count changes, so the later removal does nothing for this adapter.
void registerProcessNotify(AdapterContext* adapter) {
  if (adapter->processNotifyRegistered) return;
  if (g_processNotifyUsers == 0 && PsSetCreateProcessNotifyRoutine(ZtgmProcessNotifyRoutine, FALSE) < 0) return;
  ++g_processNotifyUsers;
  adapter->processNotifyRegistered = 1;
}

void removeProcessNotify(AdapterContext* adapter) {
  if (!adapter->processNotifyRegistered) return;
  adapter->processNotifyRegistered = 0;
  // The routine goes away with its last user. With two started adapters the count goes 2, 1, 0,
  // and the first stop leaves the notification in place for the other.
  if (--g_processNotifyUsers == 0) PsSetCreateProcessNotifyRoutine(ZtgmProcessNotifyRoutine, TRUE);
}

// Cancels the adapter's timers and takes its DPCs off the queue, so that
// nothing deferred runs against blocks that are about to be freed.
void cancelDeferredWork(AdapterContext* adapter) {
  // Timers are cancelled before the DPCs are dequeued, since a timer that is still running could
  // queue its DPC again after the removal. The null tests are needed because a failed start may
  // get here before these objects exist.
  if (adapter->clockPolicyTimer) KeCancelTimer(adapter->clockPolicyTimer);
  if (adapter->hotPlugTimer) KeCancelTimer(adapter->hotPlugTimer);
  PKDPC dpcs[] = {adapter->hotPlugNotifyDpc, adapter->hotPlugNotifyUtilityDpc, adapter->hotPlugDpc,
                  adapter->clockPolicyDpc,   adapter->clockLevelDpc,           adapter->userEventDpc,
                  adapter->videoFlipDpc};
  for (PKDPC dpc : dpcs) {
    if (dpc) ZtgmRemoveQueueDpc(dpc);
  }
  // The power-state callback writes into the record.
  ZtgmUnregisterPowerStateCallback(adapter->powerStateRegistration);
  // StopDevice runs this function directly and once more through ZtgmFreeAdapterResources;
  // clearing the field keeps the second pass from unregistering the same registration again.
  adapter->powerStateRegistration = nullptr;
}

// Each round clears the lowest set bit, so the loop runs once per set bit: 0x16 becomes 0x14,
// 0x10, 0 and the result is 3. Zero gives 0.
uint32_t popCount(uint32_t bits) {
  uint32_t n = 0;
  for (; bits; bits &= bits - 1) ++n;
  return n;
}

// What a start allocated before it stopped short of an allocation: released
// so that a failed start leaves only the record of AddDevice.
void releaseStartState(AdapterContext* adapter) {
  ZtgmFreeAcpiOutputList(adapter);
  removeProcessNotify(adapter);
  // Does nothing for an adapter that was not linked yet, so this function serves failures both
  // before and after the chain step.
  ZtgmUnlinkAdapterFromChain(adapter);
  if (g_ztCurrentAdapter == adapter) g_ztCurrentAdapter = nullptr;
  if (adapter->shareInfo) {
    ZtgmFreeContiguousMemory(adapter, adapter->shareInfo, kShareInfoBytes, MmNonCached);
    adapter->shareInfo = nullptr;
  }
  // ZtgmFreeAdapterResources does not release this mutex, so both callers of that function, here
  // and StopDevice, have to do it themselves.
  freeBlock(adapter->adapterMutex);
  freeBlock(adapter->spinLockBlock);
  // Also frees and clears dxgkInterface and cbiosExtension, the two fields RemoveDevice tests.
  // After this release it therefore skips StopDevice and goes straight to freeing the record.
  ZtgmFreeAdapterResources(adapter);
}

}  // namespace

// ---------------------------------------------------------------- chain
void ZtgmLinkAdapterToChain(AdapterContext* adapter) {
  // Linking a member again would clear its chainNext, cut off the adapters behind it and then make
  // it point to itself, so that each walk over the chain would never end.
  if (adapter->flags2 & kAdapterFlag2Chained) return;
  adapter->chainNext = nullptr;
  if (!AdapterChain.head) {
    AdapterChain.head = adapter;
  } else {
    // Appending at the tail leaves the head unchanged, so the chainHead copies of the existing
    // members stay valid without an update.
    AdapterContext* tail = AdapterChain.head;
    while (tail->chainNext) tail = tail->chainNext;
    tail->chainNext = adapter;
  }
  adapter->chainHead = AdapterChain.head;
  adapter->flags2 |= kAdapterFlag2Chained;
}

void ZtgmUnlinkAdapterFromChain(AdapterContext* adapter) {
  if (!(adapter->flags2 & kAdapterFlag2Chained)) return;
  // Walks the links rather than the adapters, so that removing the head and removing a later
  // member are the same store. For A, B, C, removing A writes B into AdapterChain.head, removing B
  // writes C into A's chainNext.
  AdapterContext** link = &AdapterChain.head;
  while (*link && *link != adapter) link = &(*link)->chainNext;
  if (*link) *link = adapter->chainNext;
  // The head may just have changed, and ZtgmFindAdapterByIndex starts from the member's own copy,
  // which would otherwise still name the adapter that left.
  for (AdapterContext* member = AdapterChain.head; member; member = member->chainNext) member->chainHead = AdapterChain.head;
  adapter->chainNext = nullptr;
  adapter->chainHead = nullptr;
  // Clearing the flag lets a later start of the same record link it again.
  adapter->flags2 &= ~kAdapterFlag2Chained;
}

// Falls back to the adapter passed in when nothing matches, also when it is not chained and
// chainHead is null. Callers get a usable pointer but cannot tell a miss from a match with itself.
AdapterContext* ZtgmFindAdapterByIndex(AdapterContext* adapter, uint32_t index) {
  for (AdapterContext* member = adapter->chainHead; member; member = member->chainNext) {
    // The index counts within a group, so the group id has to match as well.
    if (member->chainGroupId == adapter->chainGroupId && member->chainIndex == index) return member;
  }
  return adapter;
}

// ---------------------------------------------------------------- AddDevice
NTSTATUS ZtGAddDevice_mrd(const PDEVICE_OBJECT PhysicalDeviceObject, PVOID* MiniportDeviceContext) {
  ZTG_PRINT(0, "ZtGAddDevice_mrd() entered.\n");
  g_ztOsVersion = 0x600;
  if (!MiniportDeviceContext) return STATUS_INVALID_PARAMETER;
  *MiniportDeviceContext = nullptr;

  // The driver serves five adapters; a sixth is refused before anything is
  // allocated for it.
  uint32_t slot = 0;
  while (slot < kMaxAdapters && AdapterList.slots[slot]) ++slot;
  // The search stops at the first empty slot, so a slot freed by RemoveDevice is used again;
  // reaching kMaxAdapters means that all slots are taken.
  if (slot == kMaxAdapters) {
    ZTG_PRINT(0, "ZtGAddDevice_mrd: no free adapter slot, the driver serves at most %u adapters\n", kMaxAdapters);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  // Flags are updated below with read-modify-write, and later steps test pointers that nothing
  // here sets, so the record relies on the pool block arriving zeroed.
  auto* adapter = static_cast<AdapterContext*>(allocNonPaged(kAdapterContextBytes));
  if (!adapter) return STATUS_INSUFFICIENT_RESOURCES;
  *MiniportDeviceContext = adapter;

  RTL_OSVERSIONINFOEXW version;
  std::memset(&version, 0, sizeof(version));
  // The size tells RtlGetVersion that this is the extended structure; the service pack fields
  // printed below are filled only for that size.
  version.dwOSVersionInfoSize = sizeof(version);
  RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&version));
  ZTG_PRINT(0, "OSVersion %d.%d:%d sp%d.%d\n", static_cast<int>(version.dwMajorVersion),
            static_cast<int>(version.dwMinorVersion), static_cast<int>(version.dwBuildNumber),
            static_cast<int>(version.wServicePackMajor), static_cast<int>(version.wServicePackMinor));
  // Two values are kept: 6.0 gives 0x600 and any other version gives 0x601, so 6.1 and 10.0 look
  // the same to code that reads this field.
  adapter->osVersion = (version.dwMajorVersion == 6 && version.dwMinorVersion == 0) ? 0x600 : 0x601;

  adapter->flags |= kAdapterFlagCreated;
  adapter->flags &= ~kAdapterFlagBit3;
  adapter->self = adapter;
  adapter->physicalDeviceObject = PhysicalDeviceObject;
  adapter->callbacks.setMode = ZtgmSetModeCallback;
  adapter->callbacks.waitForEngineIdle = ZtgmWaitForEngineIdle;
  adapter->callbacks.enableOverlay = ZtgmEnableOverlayCallback;
  adapter->callbacks.disableOverlay = ZtgmDisableOverlayCallback;
  adapter->callbacks.programOverlay = ZtgmProgramOverlay;
  adapter->callbacks.reserved = nullptr;

  // The record enters the list after its fields are set, and listSlot lets RemoveDevice find the
  // same slot without a search.
  AdapterList.slots[slot] = adapter;
  ++AdapterList.count;
  adapter->listSlot = slot;
  ZtgmRegisterPowerSettingCallback(adapter, PhysicalDeviceObject);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- resources
NTSTATUS ZtgmAllocAdapterResources(AdapterContext* adapter) {
  // A failure anywhere in this function returns at once and leaves the earlier blocks in their
  // fields. The caller answers with releaseStartState, which frees what is there and passes over
  // the rest.
  if (!(adapter->block80 = allocNonPaged(80))) return STATUS_INSUFFICIENT_RESOURCES;
  if (!(adapter->block104 = allocNonPaged(104))) return STATUS_INSUFFICIENT_RESOURCES;
  // The loop variable is a reference to the array element; a plain pointer would receive the block
  // and lose it at the end of the round.
  for (void*& block : adapter->blocks40) {
    if (!(block = allocNonPaged(40))) return STATUS_INSUFFICIENT_RESOURCES;
  }
  for (void*& block : adapter->blocks52) {
    if (!(block = allocNonPaged(52))) return STATUS_INSUFFICIENT_RESOURCES;
  }
  // Paged pool, unlike the blocks around it, so the table must not be touched at DISPATCH_LEVEL or
  // above.
  adapter->escapeIoctlTable = ZtgmAllocPool(ZTGM_POOL_PAGED, kEscapeIoctlTableBytes, ZTGM_POOL_TAG);
  if (!adapter->escapeIoctlTable) return STATUS_INSUFFICIENT_RESOURCES;
  ZtgmInitEscapeIoctlTable(adapter);
  for (void*& block : adapter->controllerBlocks) {
    if (!(block = allocNonPaged(kControllerBlockBytes))) return STATUS_INSUFFICIENT_RESOURCES;
  }
  ULONG supportSamm = 1;
  ZtgmRegSetValue(adapter, ZT_WSTR("SupportSAMM"), &supportSamm, sizeof(supportSamm));

  // Pairs the field that receives a DPC object with its routine, so that one loop can allocate and
  // initialise them. Each routine gets the adapter as its context.
  struct DpcSetup {
    PKDPC* slot;
    PKDEFERRED_ROUTINE routine;
  };
  const DpcSetup hotPlugDpcs[] = {{&adapter->hotPlugNotifyDpc, ZtKHotPlugNotifyDpc},
                                 {&adapter->hotPlugNotifyUtilityDpc, ZtKHotPlugNotifyUtilityDpc},
                                 {&adapter->hotPlugDpc, ZtKHotPlugDpc}};
  for (const DpcSetup& setup : hotPlugDpcs) {
    if (!(*setup.slot = static_cast<PKDPC>(allocNonPaged(sizeof(KDPC))))) return STATUS_INSUFFICIENT_RESOURCES;
    ZtgmInitializeDpc(*setup.slot, setup.routine, adapter);
  }
  if (!(adapter->hotPlugTimer = static_cast<PKTIMER>(allocNonPaged(sizeof(KTIMER))))) return STATUS_INSUFFICIENT_RESOURCES;
  // A notification timer stays signalled until it is set again, while the synchronization timer
  // below resets itself once it has released one waiter.
  KeInitializeTimerEx(adapter->hotPlugTimer, NotificationTimer);
  if (!(adapter->clockPolicyTimer = static_cast<PKTIMER>(allocNonPaged(sizeof(KTIMER)))))
    return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeTimerEx(adapter->clockPolicyTimer, SynchronizationTimer);
  if (!(adapter->clockPolicyDpc = static_cast<PKDPC>(allocNonPaged(sizeof(KDPC))))) return STATUS_INSUFFICIENT_RESOURCES;
  ZtgmInitializeDpc(adapter->clockPolicyDpc, ZtgmClockPolicyDpc, adapter);
  if (!(adapter->clockLevelDpc = static_cast<PKDPC>(allocNonPaged(sizeof(KDPC))))) return STATUS_INSUFFICIENT_RESOURCES;
  if (!(adapter->clockLevelArg = static_cast<AdapterClockLevelArg*>(allocNonPaged(sizeof(AdapterClockLevelArg)))))
    return STATUS_INSUFFICIENT_RESOURCES;
  // ZtgmApplyClockLevelDpc reads its level from this block when it runs, not from the DPC
  // arguments, so the block has a valid level before the DPC is initialised.
  adapter->clockLevelArg->level = 0;
  ZtgmInitializeDpc(adapter->clockLevelDpc, ZtgmApplyClockLevelDpc, adapter);
  const DpcSetup controlDpcs[] = {{&adapter->userEventDpc, ZtgmSignalDeviceEventsDpc},
                                 {&adapter->videoFlipDpc, ZtgmVideoFlipDpc}};
  for (const DpcSetup& setup : controlDpcs) {
    if (!(*setup.slot = static_cast<PKDPC>(allocNonPaged(sizeof(KDPC))))) return STATUS_INSUFFICIENT_RESOURCES;
    ZtgmInitializeDpc(*setup.slot, setup.routine, adapter);
  }
  // Kernel logging is optional: its absence does not stop the start.
  ZtgmInitKmdLogging(adapter);
  return STATUS_SUCCESS;
}

ULONG ZtgmUnmapAdapterApertures(AdapterContext* adapter) {
  // Without the flag nothing is undone here, even if mmioBase is set: the mapping made by the
  // hardware discovery is then left to ZtgmFreeAdapterResources.
  if (!(adapter->flags & kAdapterFlagAperturesMapped)) return 1;
  if (adapter->mmioBase) {
    ZtgmUnmapMemory(adapter, adapter->mmioBase);
    // The two window pointers get no unmap call of their own; they are dropped together with the
    // base so that no stale register pointer remains.
    adapter->mmioBase = nullptr;
    adapter->vgaRegWindow = nullptr;
    adapter->secondWindow = nullptr;
  }
  // The start switched a secondary adapter's memory decoding on.
  if (!adapter->primaryAdapter) ZtgmSetPciMemoryDecode(adapter, 0);
  adapter->flags &= ~kAdapterFlagAperturesMapped;
  return 1;
}

// Frees what a start created, in an order set by use: deferred work and threads end first, then
// tables, then the display library, then the register mappings, then plain memory. Fields are
// cleared on the way, so the function can follow a start that ended at any allocation.
void ZtgmFreeAdapterResources(AdapterContext* adapter) {
  cancelDeferredWork(adapter);
  // A polling thread that no stop has ended yet (a start that failed after
  // the initialisation) ends before the blocks it reads go away.
  if (adapter->pollingThread) ZtgmStopDevicePollingThread(adapter);
  // The control utility's events still registered: each slot holds a
  // reference, given back here as an unregistration would.
  PKEVENT* eventSlots[] = {&adapter->utilityEvents[0][0], &adapter->utilityEvents[0][1],
                           &adapter->utilityEvents[1][0], &adapter->utilityEvents[1][1],
                           &adapter->clockServiceEvent,   &adapter->control.utilitySlot4Event,
                           &adapter->control.handshakeEvent, &adapter->control.chip14Event};
  // The array holds the addresses of the fields, so clearing through the slot clears the adapter's
  // own pointer and the reference cannot be given back twice.
  for (PKEVENT* slot : eventSlots) {
    if (*slot) ObDereferenceObject(*slot);
    *slot = nullptr;
  }
  // The save has to come first, since the next call frees the table.
  if (adapter->featureFlags & kFeatureFlagSimultaneous) ZtgmSaveSimulDeviceTable(adapter, 0);
  ZtgmFreeSimulDeviceTable(adapter);
  ZtgmFreeMonitorConfigTable(adapter);
  ZtgmFreeEdidTimingTables(adapter);
  ZtgmFreeAcpiChildIdTable(adapter);
  ZtgmFreeAdapterModeList(adapter);
  ZtgmFreeDeviceModeLists(adapter);
  ZtgmFreeCustomModeTables(adapter);
  ZtgmFreeModeLists(adapter->views, kViewCount);
  // The library lets go of the adapter before its registers are unmapped;
  // its extension block is freed after them.
  void* extension = adapter->cbiosExtension;
  ZtgmStopDisplayOutputs(adapter);
  // The unload uses the local copy taken before the outputs were stopped. The same copy is freed
  // further down, after the field has been cleared.
  if (extension) CBiosUnload(extension);
  // The chip-14 ring and the emulation marker page of the memory layout.
  void** layoutMappings[] = {&adapter->ringMapped, &adapter->ringWindowMapped, &adapter->emulationPage};
  for (void** mapping : layoutMappings) {
    if (*mapping) ZtgmUnmapPhysicalRange(adapter, *mapping);
    *mapping = nullptr;
  }
  ZtgmUnmapAdapterApertures(adapter);
  // The GART table mapping and its per-entry arrays.
  ZtgmFreeGartService(adapter);
  // The register mapping made by the hardware discovery.
  if (adapter->mmioBase) {
    // Reached when ZtgmUnmapAdapterApertures returned early because its flag was not set. If it
    // did unmap the registers, mmioBase is already null and they are not unmapped twice.
    ZtgmUnmapMemory(adapter, adapter->mmioBase);
    adapter->mmioBase = nullptr;
    adapter->vgaRegWindow = nullptr;
    adapter->secondWindow = nullptr;
  }
  if (adapter->mappedIoAddress) {
    ZtgmUnmapMemory(adapter, adapter->mappedIoAddress);
    adapter->mappedIoAddress = nullptr;
  }
  adapter->cbiosExtension = nullptr;
  ZtgmFreePool(extension);
  freeBlock(adapter->cbiosSpinLock);
  ZtgmFreeHdmiModule(adapter);
  freeBlock(adapter->block80);
  freeBlock(adapter->block104);
  for (void*& block : adapter->blocks40) freeBlock(block);
  for (void*& block : adapter->blocks52) freeBlock(block);
  freeBlock(adapter->escapeIoctlTable);
  for (void*& block : adapter->controllerBlocks) freeBlock(block);
  freeBlock(adapter->hotPlugNotifyDpc);
  freeBlock(adapter->hotPlugNotifyUtilityDpc);
  freeBlock(adapter->hotPlugDpc);
  freeBlock(adapter->hotPlugTimer);
  freeBlock(adapter->clockPolicyTimer);
  freeBlock(adapter->clockPolicyDpc);
  freeBlock(adapter->clockLevelDpc);
  freeBlock(adapter->clockLevelArg);
  freeBlock(adapter->userEventDpc);
  freeBlock(adapter->videoFlipDpc);
  // This mutex, like the polling event, the GART save table and some others here, does not come
  // from ZtgmAllocAdapterResources, yet it is released here as well.
  freeBlock(adapter->outputSwitchMutex);
  freeBlock(adapter->spinLockBlock);
  freeBlock(adapter->pollingEvent);
  freeBlock(adapter->gartSaveTable);
  freeBlock(adapter->deviceInfo);
  // A non-null interface copy marks a start that still has to be undone; RemoveDevice tests it to
  // decide whether StopDevice must run.
  freeBlock(adapter->dxgkInterface);
  ZtgmFreeKmdLogging(adapter);
}

// ---------------------------------------------------------------- StartDevice
NTSTATUS ZtGStartDevice_mrd(const PVOID MiniportDeviceContext, PDXGK_START_INFO DxgkStartInfo,
                            PDXGKRNL_INTERFACE DxgkInterface, PULONG NumberOfVideoPresentSources,
                            PULONG NumberOfChildren) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZTG_PRINT(2, "ZtGStartDevice_mrd() entered.\n");
  // The start information is the one pointer that may be null; without it the adapter GUID is left
  // as it was.
  if (!adapter || !DxgkInterface || !NumberOfVideoPresentSources || !NumberOfChildren) return STATUS_INVALID_PARAMETER;
  if (DxgkStartInfo) adapter->adapterGuid = DxgkStartInfo->AdapterGuid;
  // A driver that the bridge registered hands the interface to the display
  // library itself: the library's own registration did not run.
  if (ZtgmIsMammEnabled()) std::memcpy(&DlDxgkrnlInterface, DxgkInterface, sizeof(DXGKRNL_INTERFACE));

  // Provisional counts. They stand if the initialisation or the aperture mapping fails, and are
  // replaced by the real ones after ZtgmCountChildDevices.
  adapter->sourceCount = 1;
  adapter->childCount = 3;
  *NumberOfVideoPresentSources = adapter->sourceCount;
  *NumberOfChildren = adapter->childCount;

  adapter->dxgkInterface = static_cast<DXGKRNL_INTERFACE*>(allocNonPaged(sizeof(DXGKRNL_INTERFACE)));
  if (!adapter->dxgkInterface) {
    releaseStartState(adapter);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  adapter->self = adapter;
  // The adapter works with its own copy, which lives until ZtgmFreeAdapterResources, and so does
  // not depend on the caller's structure.
  std::memcpy(adapter->dxgkInterface, DxgkInterface, sizeof(DXGKRNL_INTERFACE));
  adapter->deviceInfo = static_cast<DXGK_DEVICE_INFO*>(allocNonPaged(sizeof(DXGK_DEVICE_INFO)));
  if (!adapter->deviceInfo) {
    releaseStartState(adapter);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (DxgkInterface->DxgkCbGetDeviceInformation) {
    DxgkInterface->DxgkCbGetDeviceInformation(DxgkInterface->DeviceHandle, adapter->deviceInfo);
  }
  adapter->systemMemorySize = static_cast<uint32_t>(adapter->deviceInfo->SystemMemorySize.QuadPart);
  adapter->systemMemorySizeHigh = 0;
  // Lid, dock and AC status from the platform firmware.
  ZtgmUpdateACPIStatus(adapter);

  adapter->rotationSupport = ZtgmReadRotationSupport(adapter);
  if (ZtgmAllocAdapterResources(adapter) < 0) {
    releaseStartState(adapter);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  // The upper limit 0xFFFFFFFF keeps the block below 4 GB of physical address space. Size and
  // cache type must be repeated when it is freed, as StopDevice and releaseStartState do.
  adapter->shareInfo = static_cast<uint32_t*>(
      ZtgmAllocateContiguousMemory(adapter, kShareInfoBytes, 0, 0xFFFFFFFFLL, 0x4000, MmNonCached));
  if (!adapter->shareInfo) {
    releaseStartState(adapter);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memset(adapter->shareInfo, 0, kShareInfoBytes);

  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  std::memset(adapter->timeTables, 0, sizeof(adapter->timeTables));
  adapter->timeTableCursors[0] = adapter->timeTableCursors[1] = 0;
  // The start time becomes the first entry of table 0 and the last time of both tables, so that
  // later differences are measured from the start and not from zero.
  adapter->timeTables[0][0].time = static_cast<uint64_t>(now.QuadPart);
  adapter->timeTableLastTimes[0] = adapter->timeTableLastTimes[1] = now.QuadPart;

  // Hardware discovery; a failure shows later as missing registers and a
  // missing video-BIOS library.
  ZtgmInitAdapterHardware(adapter);
  ZtgmWritePort80Code(adapter, kPort80StartHardwareDone);
  adapter->systemMemorySizeHigh = 0;

  adapter->adapterMutex = static_cast<PKMUTEX>(allocNonPaged(sizeof(KMUTEX)));
  if (!adapter->adapterMutex) {
    releaseStartState(adapter);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // The mutex starts out free: the first wait on it succeeds without a release before it.
  KeInitializeMutex(adapter->adapterMutex, 0);

  ZtgmLinkAdapterToChain(adapter);
  // The platform's display-output list; an adapter without the methods
  // starts without it.
  ZtgmEvaluateDodDos(adapter);
  adapter->vidPnTopologyWord = 0;
  // The result is not used. If the registry path has no video id, adapterKeyPath is simply not
  // written and the start goes on.
  ZtgmBuildAdapterKeyPath(adapter);

  NTSTATUS result = STATUS_SUCCESS;
  // The apertures are mapped only once the initialisation has succeeded. On failure the start does
  // not release its state here: it runs on to the end, reports the error, and the blocks stay
  // until ZtgRemoveDevice_mrd finds dxgkInterface set and calls StopDevice.
  if (!ZtgmInitialize(adapter) || !ZtgmMapRegisterApertures(adapter)) {
    result = kStartMappingFailed;
  } else {
    ZtgmInitColourSettings(adapter);
    NTSTATUS status = ZtgmInitGartBuffers(adapter);
    if (status != STATUS_SUCCESS) {
      releaseStartState(adapter);
      return status;
    }
    // Comes before the peer and chain fills below, which write their own entries; run after them,
    // a fill of the whole table could replace those.
    ZtgmFillGartWithDummyPage(adapter);
    ZtgmResetEngine(adapter);
    // Chip 14: table, warm-up blit, table again.
    status = ZtgmReinitializeEngine(adapter);
    // This return, like the two for the GART fills below, keeps what the start built.
    // dxgkInterface is still set, so RemoveDevice stops the adapter before it frees the record.
    if (status != STATUS_SUCCESS) {
      ZtgmWritePort80Code(adapter, kPort80EngineInitFailed);
      return status;
    }
    // Packed-pixel monitors cannot show the controller's cursor, so the
    // software cursor stays on (set by the adapter initialisation) unless
    // the registry value is there to say otherwise.
    if (adapter->featureByte & kFeaturePackedPixel) {
      ULONG fakeCursor = 0;
      // Zero means that the value was read. A missing value leaves softwareCursorEnabled alone,
      // whereas a value of 0 that is present turns the cursor off.
      if (ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGDW_EnableFakeHwCursor"), &fakeCursor) == 0)
        adapter->softwareCursorEnabled = fakeCursor;
    }
    if (adapter->softwareCursorEnabled) {
      ZtgmInitSoftwareCursorSlots(adapter);
      ZtgmStartSoftwareCursor(adapter);
    }
    if (adapter->linked && adapter->linkedCount > 1) {
      status = ZtgmFillPeerGartEntries(adapter);
      if (status != STATUS_SUCCESS) return status;
    }
    // Complements the linked case above: it applies to adapters that are not linked in a group,
    // when more than one is in the list. Chip 14 is left out here but not from the aperture test
    // at the end, which has the same other conditions.
    if (adapter->hostVendorId != kHostVendorSelfBridge && adapter->linkedCount < 2 && AdapterList.count > 1 &&
        adapter->genericChipId != 14) {
      status = ZtgmFillChainGartEntries(adapter);
      if (status != STATUS_SUCCESS) return status;
    }
    // Fails only on null arguments, and both were checked on entry, so a start that gets this far
    // returns success.
    result = ZtgmCountChildDevices(adapter, NumberOfChildren);
    // No child or one child gives one source. With more children it is two, or three when
    // packed-pixel monitors are supported.
    adapter->sourceCount = *NumberOfChildren <= 1 ? 1 : ((adapter->featureByte & kFeaturePackedPixel) ? 3 : 2);
    *NumberOfVideoPresentSources = adapter->sourceCount;
    adapter->fenceProgress = 0;
    for (AdapterFenceRecord& fence : adapter->fenceRecords) fence.words[0] = 0xDEADBEEF;
    adapter->execWords[0] = adapter->execWords[1] = 0;
    ZtgmResetSubmissionState(adapter);
  }

  // Also reached when the initialisation failed; the adapter's flag makes sure that StopDevice
  // takes back exactly what was registered.
  registerProcessNotify(adapter);
  if (adapter->hostVendorId != kHostVendorSelfBridge && adapter->linkedCount < 2 && AdapterList.count > 1) {
    ZtgmTestPeerApertureAccess(adapter);
  }
  ZtgmWritePort80Code(adapter, kPort80StartDone);
  return result;
}

// ---------------------------------------------------------------- StopDevice
NTSTATUS ZtGStopDevice_mrd(const PVOID MiniportDeviceContext) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZTG_PRINT(2, "ZtGStopDevice_mrd() entered.\n");
  if (!adapter) return STATUS_SUCCESS;
  ZtgmWritePort80Code(adapter, kPort80StopEnter);
  // The clock-policy timer and the DPCs go first: they read the blocks that
  // the following steps free.
  cancelDeferredWork(adapter);

  // The engine has to be idle before the buffers and GART entries it may still be reading are
  // released.
  ZtgmWaitForEngineIdle(adapter);
  ZtgmStopSoftwareCursor(adapter);
  // This asks whether the thread is running, while ZtgmFreeAdapterResources tests the thread
  // pointer and so ends a thread that was missed here.
  if (adapter->pollingThreadRunning) ZtgmStopDevicePollingThread(adapter);
  ZtgmStopFanLogThread(adapter);
  if (adapter->featureByte & kFeaturePackedPixel) {
    ZtgmFreeSoftwareCursorBuffers(adapter);
    adapter->softwareCursorEnabled = 0;
  }
  // Clocks to the top level for stopping.
  if ((adapter->dynamicClockSupported || adapter->thermalControlOn) && adapter->clockLevelCount) {
    const ClockLevel* top = &adapter->clockLevels[adapter->clockLevelCount - 1];
    ZtgmSetClockLevel(adapter, top, &adapter->currentClockLevel, top, kReasonStopDevice, ZtgmGetClockMask(adapter));
  }

  if (adapter->shareInfo) {
    ZtgmFreeContiguousMemory(adapter, adapter->shareInfo, kShareInfoBytes, MmNonCached);
    adapter->shareInfo = nullptr;
  }
  freeBlock(adapter->adapterMutex);
  freeBlock(adapter->spinLockBlock);
  // Has to happen while the library is still loaded; ZtgmFreeAdapterResources unloads it and
  // clears the pointer.
  if ((adapter->featureByte & kFeaturePackedPixel) && adapter->cbiosExtension) {
    const CBiosSyncData sync = {sizeof(CBiosSyncData), 1};
    CBiosSyncDataWithVbios(adapter->cbiosExtension, &sync);
  }

  // Interrupts go off before the outputs and the memory, so that no new deferred work starts while
  // its blocks are being freed.
  ZtgmDisableAllInterrupts(adapter);
  // Outputs and display controllers off, in this order (type, index, value,
  // keep-mask), with the four MMIO words between the last two.
  struct RegisterWrite {
    UCHAR type, index, value, keepMask;
  };
  // Each write sets to zero the bits that the mask does not keep: 0xFC clears bits 0 and 1, 0xF1
  // clears bits 1 to 3, and 0x3F clears bits 6 and 7. The other bits keep their value.
  const RegisterWrite outputsOff[] = {{0, 0x65, 0, 0xFC}, {0, 0x67, 0, 0xF1}, {0x0A, 0x67, 0, 0xF1}, {1, 0x19, 0, 0x3F}};
  for (const RegisterWrite& w : outputsOff) ZtgmCBiosWriteReg(adapter, w.type, w.index, w.value, w.keepMask);
  // After a start without a register mapping the base is null and the four words are skipped.
  if (adapter->mmioBase) {
    const uint32_t offsets[] = {0x81C0, 0x81C8, 0x81B0, 0x81B8};
    for (uint32_t offset : offsets) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), 0);
  }
  ZtgmCBiosWriteReg(adapter, 0, 0xC3, 0, 0x7F);
  if (adapter->cbiosExtension) {
    for (uint32_t iga = 0; iga < 2; ++iga) CBiosD2D3LinebufferSharing(adapter->cbiosExtension, iga, 0);
  }

  removeProcessNotify(adapter);
  // The GART buffers go while the register mapping and the GART service still exist; the next call
  // takes both away.
  ZtgmFreeGartBuffers(adapter);
  ZtgmFreeAdapterResources(adapter);

  // The process routine may still be registered for another adapter. With the pointer null it
  // returns at once and does not touch this record.
  if (g_ztCurrentAdapter == adapter) g_ztCurrentAdapter = nullptr;
  ZtgmUnlinkAdapterFromChain(adapter);
  ZtgmWritePort80Code(adapter, kPort80StopDone);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- RemoveDevice
NTSTATUS ZtgRemoveDevice_mrd(const PVOID MiniportDeviceContext) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZTG_PRINT(2, "ZtgRemoveDevice_mrd() entered.\n");
  if (!adapter) return STATUS_INVALID_PARAMETER;
  // An adapter that still holds what its start created is stopped first,
  // also when the start ended early.
  if (adapter->cbiosExtension || adapter->dxgkInterface) ZtGStopDevice_mrd(adapter);
  // The slot is cleared only if it really holds this adapter, so a stale or out-of-range listSlot
  // cannot remove another adapter from the list.
  if (adapter->listSlot < kMaxAdapters && AdapterList.slots[adapter->listSlot] == adapter) {
    AdapterList.slots[adapter->listSlot] = nullptr;
    if (AdapterList.count) --AdapterList.count;
  }
  return ZtgRemoveDevice(adapter);
}

NTSTATUS ZtgRemoveDevice(AdapterContext* adapter) {
  ZTG_PRINT(0, "ZtgRemoveDevice() entered.\n");
  // The registration was made with this record, so it has to end before the record is freed.
  ZtgmUnregisterPowerSettingCallback(adapter);
  // StopDevice leaves the platform's output list in place, so for an adapter that was stopped
  // normally this is where it is released.
  ZtgmFreeAcpiOutputList(adapter);
  ZtgmFreePool(adapter);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- small DDIs
void ZtGUnload_mrd(void) {
  ZTG_PRINT(2, "ZtGUnload_mrd() entered.\n");
  ZtgmReleaseDriverRegistryPath();
  ZtgmStopTracing();
  ZtgmFreeFanLog();
  ZtgmFreeProfileDatabase();
}

NTSTATUS ZtGQueryInterface(const PVOID, PQUERY_INTERFACE QueryInterface) {
  ZTG_PRINT(2, "ZtGQueryInterface() entered.\n");
  if (!QueryInterface || !QueryInterface->InterfaceType) return STATUS_INVALID_PARAMETER;
  // Compares all 16 bytes of the identifier. The I2C interface is the one served; any other
  // request is answered with STATUS_NOT_SUPPORTED.
  if (std::memcmp(QueryInterface->InterfaceType, &kGuidDevInterfaceI2c, sizeof(GUID)) == 0) {
    return ZtgQueryI2CInterface(QueryInterface);
  }
  return STATUS_NOT_SUPPORTED;
}

NTSTATUS ZtGDispatchIoRequest(const PVOID MiniportDeviceContext, ULONG, PVIDEO_REQUEST_PACKET VideoRequestPacket) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZtgmWritePort80Code(adapter, kPort80IoRequest);
  ZTG_PRINT(2, "ZtGDispatchIoRequest() entered.\n");
  // ZtgmStartIO reports success as non-zero; a null adapter or packet takes the same failure exit
  // as a refused request.
  if (adapter && VideoRequestPacket && ZtgmStartIO(adapter, VideoRequestPacket, 0)) {
    ZtgmWritePort80Code(adapter, kPort80IoRequestDone);
    return STATUS_SUCCESS;
  }
  ZtgmWritePort80Code(adapter, kPort80IoRequestFailed);
  return static_cast<NTSTATUS>(0xFFFFFFFFu);
}

// ---------------------------------------------------------------- counts and settings
NTSTATUS ZtgmCountChildDevices(AdapterContext* adapter, PULONG count) {
  if (!adapter || !count) return STATUS_INVALID_PARAMETER;
  uint32_t children = 0;
  const auto* outputs = static_cast<const ZtgmAcpiOutput*>(adapter->acpiOutputList);
  // Three bounds: a missing list counts no outputs, and the count is also capped by the size of
  // the results array so that a larger reported number cannot read past it.
  for (uint32_t i = 0; outputs && i < adapter->acpiOutputCount && i < kAcpiOutputMaxResults; ++i) {
    if (outputs->results[i].Argument & 0x20000) ++children;
  }
  // One child per supported device bit, and a second one for each device that can also carry a
  // packed-pixel monitor. For a supported mask of 0x16 and a packed-pixel mask of 0x02 that is 3 +
  // 1 = 4, plus the platform outputs counted above.
  children += popCount(adapter->supportedDeviceMask);
  if (adapter->featureByte & kFeaturePackedPixel) {
    children += popCount(adapter->supportedDeviceMask & adapter->packedPixelDeviceMask);
  }
  adapter->childCount = children;
  *count = children;
  return STATUS_SUCCESS;
}

// Builds a bit set from three registry values. With 180 and 270 degrees enabled the result is 1 |
// 4 = 5.
uint32_t ZtgmReadRotationSupport(AdapterContext* adapter) {
  struct RotationValue {
    PCWSTR name;
    uint32_t bit;
  };
  const RotationValue values[] = {{ZT_WSTR("SupportRotation_180"), 1},
                                  {ZT_WSTR("SupportRotation_90"), 2},
                                  {ZT_WSTR("SupportRotation_270"), 4}};
  uint32_t bits = 0;
  for (const RotationValue& v : values) {
    ULONG value = 0;
    // Only a value of exactly 1 enables a rotation; a missing value, 0 or 2 leaves the bit clear.
    if (ZtgmRegQueryDword(adapter, v.name, &value) == 0 && value == 1) bits |= v.bit;
  }
  return bits;
}

NTSTATUS ZtgmBuildAdapterKeyPath(AdapterContext* adapter) {
  // 152 bytes hold 76 characters, which is an id of at most 75 characters and its terminator.
  constexpr ULONG kBufferBytes = 152;
  auto* videoId = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_PAGED, kBufferBytes, ZTGM_POOL_TAG));
  if (!videoId) return STATUS_UNSUCCESSFUL;
  // The video id is the key name under the video key that the graphics
  // kernel gave as the device's registry path.
  NTSTATUS status = STATUS_OBJECT_NAME_NOT_FOUND;
  const UNICODE_STRING* devicePath = adapter->deviceInfo ? &adapter->deviceInfo->DeviceRegistryPath : nullptr;
  if (devicePath && devicePath->Buffer) {
    static const char kVideoMarker[] = "\\video\\";
    // Length is in bytes and the string need not end in a null, so each read below is bounded by
    // this character count.
    const uint32_t chars = devicePath->Length / sizeof(WCHAR);
    const WCHAR* text = devicePath->Buffer;
    // Written as i + 7 <= chars because chars - 7 would wrap for a path shorter than the marker.
    for (uint32_t i = 0; i + 7 <= chars; ++i) {
      uint32_t k = 0;
      while (k < 7) {
        WCHAR c = text[i + k];
        // Only the path is folded to lower case; the marker is already written that way. The id
        // itself is copied below with its case unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
        if (c != static_cast<WCHAR>(kVideoMarker[k])) break;
        ++k;
      }
      if (k != 7) continue;
      uint32_t start = i + 7;
      uint32_t n = 0;
      // The id ends at the next backslash, at the end of the path or when one place is left for
      // the terminator. From a path ending in \Video\{ID}\0001 this takes {ID}.
      while (start + n < chars && text[start + n] != '\\' && n + 1 < kBufferBytes / sizeof(WCHAR)) {
        videoId[n] = text[start + n];
        ++n;
      }
      videoId[n] = 0;
      // A path that ends right after the marker gives an empty id, and the status stays
      // STATUS_OBJECT_NAME_NOT_FOUND.
      if (n) status = STATUS_SUCCESS;
      break;
    }
  }
  if (status == STATUS_SUCCESS) {
    PWSTR path = adapter->adapterKeyPath;
    // The string helpers take the size of the whole destination in bytes, on the appends too, not
    // the room that is left.
    const SIZE_T bytes = sizeof(adapter->adapterKeyPath);
    ZtgmStringCopyW(path, bytes, ZT_WSTR("\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Video\\"));
    ZtgmStringCatW(path, bytes, videoId);
    // The instance is fixed: a device path ending in \0001 still yields a key path ending in
    // \0000.
    ZtgmStringCatW(path, bytes, ZT_WSTR("\\0000"));
  }
  ZtgmFreePool(videoId);
  return status;
}

// ---------------------------------------------------------------- processes
LONG ZtgmAddProcessId(AdapterContext* adapter, const uint32_t* processId) {
  LONG freeSlot = -1;
  for (uint32_t i = 0; i < kProcessTableSlots; ++i) {
    // The whole table is searched before a slot is used, because removals leave holes and the id
    // may sit behind one. With 0, 40, 0 adding 40 returns -1, and adding 52 returns slot 0. A full
    // table also gives -1.
    if (adapter->processTable.ids[i] == *processId) return -1;
    if (freeSlot < 0 && adapter->processTable.ids[i] == 0) freeSlot = static_cast<LONG>(i);
  }
  if (freeSlot >= 0) adapter->processTable.ids[freeSlot] = *processId;
  return freeSlot;
}

LONG ZtgmRemoveProcessId(AdapterContext* adapter, uint32_t processId) {
  // Zero marks an empty slot, so searching for it would report a free slot as a removed process.
  if (processId == 0) return -1;
  for (uint32_t i = 0; i < kProcessTableSlots; ++i) {
    if (adapter->processTable.ids[i] == processId) {
      adapter->processTable.ids[i] = 0;
      return static_cast<LONG>(i);
    }
  }
  return -1;
}

void ZtgmPerProcessClockAccount(AdapterContext* adapter) {
  const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PsGetCurrentProcessId()));
  if (id == 0) return;
  // Only a newly stored id raises the count, so a process that comes here repeatedly is counted
  // once until it is removed.
  if (ZtgmAddProcessId(adapter, &id) >= 0) ++adapter->processTable.count;
}

void ZtgmProcessNotifyRoutine(HANDLE ParentId, HANDLE ProcessId, BOOLEAN Create) {
  // The kernel calls the routine for process creation as well; table entries are dropped only at
  // exit.
  if (Create) return;
  AdapterContext* adapter = g_ztCurrentAdapter;
  if (!adapter) return;
  const uint32_t ids[] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ProcessId)),
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ParentId))};
  for (uint32_t id : ids) {
    // The count drops only for an id that was in the table, and stops at zero instead of wrapping.
    if (ZtgmRemoveProcessId(adapter, id) >= 0 && adapter->processTable.count) --adapter->processTable.count;
  }
}

// ---------------------------------------------------------------- threads and time
BOOLEAN ZtgmCreateSystemThread(AdapterContext* adapter, PKSTART_ROUTINE startRoutine, PKTHREAD* threadObject) {
  if (!threadObject) return FALSE;
  *threadObject = nullptr;
  HANDLE handle = nullptr;
  if (PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, startRoutine, adapter) < 0) {
    return FALSE;
  }
  PVOID object = nullptr;
  // Exchanges the handle for a counted reference to the thread object. The handle is then closed
  // on success and failure alike, and on success the caller owns the reference and has to give it
  // back.
  NTSTATUS status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &object, nullptr);
  ZwClose(handle);
  if (status < 0) return FALSE;
  *threadObject = static_cast<PKTHREAD>(object);
  return TRUE;
}

// System time counts in 100 ns units, 10,000,000 to the second. The division drops the fraction,
// so 599,999,999 units are 59 seconds; the result is negative if t1 is the earlier time.
int64_t ZtgmTimeDiffToSeconds(AdapterContext*, int64_t t1, int64_t t2) { return (t1 - t2) / 10000000; }

// ---------------------------------------------------------------- clock DPCs
void ZtgmClockPolicyDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  // Before the first mode set there is no policy to run, and the DPC leaves the clocks alone.
  if (!adapter || !adapter->firstModeSetDone) return;
  if (adapter->modeSetHoldArmed) {
    LARGE_INTEGER now;
    ZtgmQuerySystemTimeFast(&now);
    // For 60 seconds from modeSetHoldStart the policy does nothing. The first run after that
    // disarms the hold, and later runs skip the time query until it is armed again.
    if (ZtgmTimeDiffToSeconds(adapter, now.QuadPart, adapter->modeSetHoldStart) < 60) return;
    adapter->modeSetHoldArmed = 0;
  }
  if (adapter->powerTransitionInProgress || adapter->modeSetInProgress || adapter->poweredDown) return;
  // Changes are made here, or by the clock service's thread in plan 2.
  const bool byService = adapter->PowerChangePlan == 2;
  // The thermal check goes first: when it reports something, the normal clock policy is not
  // evaluated in this run. In plan 2 both cases only wake the service, which KeSetEvent may do
  // from a DPC as long as its last argument is FALSE.
  if (ZtgmThermalPeriodicCheck(adapter)) {
    if (!byService)
      ZtgmCheckThermalAlert(adapter);
    else if (adapter->clockServiceEvent)
      KeSetEvent(adapter->clockServiceEvent, 0, FALSE);
  } else if (ZtgmUpdateClockPolicy(adapter, 0)) {
    if (!byService)
      ZtgmApplyDefaultClockLevel(adapter, adapter->defaultLevelIndex);
    else if (adapter->clockServiceEvent)
      KeSetEvent(adapter->clockServiceEvent, 0, FALSE);
  }
}

// Applies the default clock level of the argument block. A clock change
// waits for the engine and the polling thread, which a DPC must not do: the
// level goes to the clock service (passive level) and the DPC never
// programs it itself.
void ZtgmApplyClockLevelDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  if (!adapter || !adapter->clockLevelArg) return;
  // Read once into a local, so that the index checked against clockLevelCount is the same one that
  // selects the level below, even if the block changes in between.
  const uint32_t index = adapter->clockLevelArg->level;
  // The level is dropped, not kept for later, when clock switching is unsupported, switched off or
  // frozen, and likewise below for an index out of range or a powered-down adapter.
  if (!adapter->dynamicClockSupported || !adapter->dynamicClockOn || adapter->clockFrozen) return;
  if (index >= adapter->clockLevelCount || adapter->poweredDown) return;
  ZtgmRequestClockLevel(adapter, &adapter->clockLevels[index], kReasonAmbrel, 0, adapter->dynamicClockMask);
}
