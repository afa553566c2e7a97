// The back end's process start-up: settings, the DLL heap, the driver block,
// the application profile, the kernel thunks, the adapters, the block pool
// and the memory size, in that order.
#include "hw/device/hw_driver.h"

#include <cstring>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "hw/device/hw_profiles.h"

namespace zticd {

AdapterRecord* hwOpenAdapters[kMaxOpenAdapters] = {};
HANDLE hwHeapHandle = nullptr;
DWORD hwProcessId = 0;
BlockPool* hwBlockPool = nullptr;
int32_t hwInitializeDriverFailure = 0;
uint32_t hwDisableVertexCaching = 0;
uint32_t hwContextFlagAllowance = 1;
uint8_t hwErrorReportSwitch = 0;
uint8_t hwShortExtensionSwitch = 0;

HwDriverBlock hwDriverBlock = {};
IcdLock HwDriverLock = {};
uint64_t hwTotalPhysicalMemory = 0;
uint32_t hwMultiDisplay = 0;

namespace {

constexpr uint32_t kDllHeapInitialSize = 0x40000;

}  // namespace

BOOL hwInitializeDriver(DWORD processId) {
  hwReadSettings();
  // The heap holds data only: it is never created executable.
  OsHeapRequest request = {0, kDllHeapInitialSize, 0, &hwHeapHandle};
  osCreateHeap(&request);
  hwDriverBlock = {};
  hwDriverBlock.processId = processId;
  hwProcessId = processId;
  hwLoadProfiles();
  hwDriverBlock.profile = hwDriverProfile;
  osLoadKernelThunks();
  hwFindAdapters();
  hwBlockPool = hwInitializeDriverFailure ? nullptr : osBlockPoolCreate();
  if (!hwBlockPool) {
    // The attach fails and no detach follows: take back what start-up made.
    hwCloseAllAdapters();
    osUnloadKernelThunks();
    hwDriverBlock = {};
    return FALSE;
  }
  hwTotalPhysicalMemory = icdQueryMemoryStatus(0);
  return TRUE;
}

void osQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource) {
  *adapterIndex = -1;
  *displaySource = -1;
  // Like the kernel query it wraps, the WGL layer's lookup leaves the last
  // error alone.
  const DWORD savedError = GetLastError();
  if (!hdc || GetObjectType(hdc) == 0 || !osKernelThunks.D3DKMTOpenAdapterFromHdc) {
    SetLastError(savedError);
    return;
  }
  KernelAdapterQuery query = {hdc, -1, -1};
  const uint32_t found = osQueryHdcAdapter(&query);
  SetLastError(savedError);
  if (!found || query.adapterIndex < 0 || query.adapterIndex >= kMaxOpenAdapters) return;
  if (query.sourceId < 0 || query.sourceId >= kMaxDisplaySources) return;
  if (!hwOpenAdapters[query.adapterIndex]) return;
  *adapterIndex = query.adapterIndex;
  *displaySource = query.sourceId;
}

}  // namespace zticd
