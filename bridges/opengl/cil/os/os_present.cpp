// Present, full-screen mode setting and exclusive ownership of a display
// source: thin wrappers over the graphics kernel's thunks.
#include <cstring>

#include "cil/cm_context.h"
#include "os_debug.h"
#include "os_kernel.h"
#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

// Presents through a context, sets a display mode, and takes or gives up exclusive ownership of
// the adapter's display source, by filling argument records for the kernel thunks. Ownership is a
// small state machine kept in the adapter record: two mutexes, the exclusive flag and the saved
// desktop composition state. Acquiring turns composition off, passes both mutexes and then asks
// the kernel; releasing undoes this. A Win32 mutex belongs to a thread, so the thread that
// acquired has to be the one that releases. This variable limits the wait for the first mutex, in
// milliseconds.
uint32_t osExclusiveModeWaitMs = 5000;

namespace {

constexpr uint32_t kPresentFlagsPassed = 0x2005;  // Blt, Flip, Rotate
constexpr uint32_t kModeBytes = 44;
constexpr uint32_t kScanProgressive = 1;
constexpr uint32_t kScanInterlaced = 2;
constexpr uint32_t kOrientationIdentity = 1;
constexpr uint32_t kSourceOwnerExclusive = 2;
constexpr uint32_t kWindows7 = 0x601;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// The shapes the present, mode and ownership thunks take.
struct PresentArgs {
  // Device and context share this first slot; osPresent fills it as a context. The thunk reads the
  // record by layout, so the order and width of the fields must stay as they are.
  union {
    D3DKMT_HANDLE hDevice;
    D3DKMT_HANDLE hContext;
  };
  HWND hWindow;
  uint32_t vidPnSourceId;
  D3DKMT_HANDLE hSource;
  D3DKMT_HANDLE hDestination;
  uint32_t color;
  RECT dstRect;
  RECT srcRect;
  uint32_t subRectCount;
  const RECT* subRects;
  uint32_t presentCount;
  uint32_t flipInterval;
  uint32_t flags;
  uint32_t broadcastContextCount;
  D3DKMT_HANDLE broadcastContext[64];
  HANDLE presentLimitSemaphore;
  uint64_t presentHistoryToken;
};

struct GetDisplayModeListArgs {
  D3DKMT_HANDLE hAdapter;
  uint32_t vidPnSourceId;
  void* modeList;  // 44-byte entries; null asks for the count
  uint32_t modeCount;
};

struct SetDisplayModeArgs {
  D3DKMT_HANDLE hDevice;
  D3DKMT_HANDLE hPrimaryAllocation;
  uint32_t scanLineOrdering;
  uint32_t displayOrientation;
};

struct SetSourceOwnerArgs {
  D3DKMT_HANDLE hDevice;
  const uint32_t* types;
  const uint32_t* sourceIds;
  uint32_t sourceCount;
};

// Asks for the mode count, allocates that many entries, then asks again for the entries
// themselves. The answer is progressive as soon as one mode of at least the minimum size is
// progressive. It is interlaced when no mode qualifies or the second query fails, and progressive
// when the buffer cannot be allocated.
uint32_t chooseScanLineOrdering(const AdapterRecordHead* adapter, uint32_t minWidth, uint32_t minHeight) {
  GetDisplayModeListArgs list = {adapter->hAdapter, adapter->sourceId, nullptr, 0};
  osKernelThunks.D3DKMTGetDisplayModeList(&list);
  void* modes = nullptr;
  // Computed in 64 bits so that a huge count cannot wrap before the range check; 100 modes need
  // 4,400 bytes.
  const uint64_t bytes = static_cast<uint64_t>(list.modeCount) * kModeBytes;
  if (bytes > UINT32_MAX || osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &modes) != kOsMemOk) {
    osDebugPrint(1, "Allocate memory fail for displaymode list\r\n");
    return kScanProgressive;
  }
  list.modeList = modes;
  uint32_t ordering = kScanInterlaced;
  const uint32_t asked = list.modeCount;
  if (osKernelThunks.D3DKMTGetDisplayModeList(&list) >= 0) {
    // A list that grew in between is read only as far as was allocated.
    const uint32_t count = list.modeCount < asked ? list.modeCount : asked;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* mode = static_cast<const uint8_t*>(modes) + i * kModeBytes;
      uint32_t width, height, scan;
      std::memcpy(&width, mode, 4);
      std::memcpy(&height, mode + 4, 4);
      std::memcpy(&scan, mode + 24, 4);
      // Both dimensions must reach the minimum: for 1920 by 1080, a progressive 2560 by 1024 mode
      // does not count.
      if (width >= minWidth && height >= minHeight && scan == kScanProgressive) ordering = kScanProgressive;
    }
  }
  osFreeMem(modes);
  return ordering;
}

// Giving up ownership is the same call with null arrays and a count of zero. The arrays are single
// locals, which live until the thunk returns.
NTSTATUS setSourceOwner(AdapterRecordHead* adapter, bool exclusive) {
  const uint32_t type = kSourceOwnerExclusive;
  const uint32_t source = adapter->sourceId;
  SetSourceOwnerArgs args = {adapter->hDevice, exclusive ? &type : nullptr, exclusive ? &source : nullptr,
                             exclusive ? 1u : 0u};
  return osKernelThunks.D3DKMTSetVidPnSourceOwner(&args);
}

HRESULT acquire(AdapterRecordHead* adapter) {
  if (adapter->osVersion >= kWindows7) {
    BOOL composition = FALSE;
    DwmIsCompositionEnabled(&composition);
    // The state is saved only on the first acquire since the last restore. A repeated attempt
    // would otherwise record the composition that an earlier one had already turned off, and
    // release would never turn it back on.
    if (adapter->compositionUnchanged) {
      adapter->compositionUnchanged = 0;
      adapter->savedComposition = composition ? 1 : 0;
    }
    if (composition && DwmEnableCompositionOrdinal102(0) < 0) {
      // Nothing is owned: that is a failure for the caller.
      adapter->exclusive = 0;
      adapter->compositionUnchanged = 1;
      return kFail;
    }
  }
  // Another process checking exclusive mode is waited for, but not forever:
  // a check that does not end in time is a failure, never ownership.
  const DWORD check = WaitForSingleObject(adapter->checkExclusiveMutex, osExclusiveModeWaitMs);
  // An abandoned mutex is still handed to the waiter, so it counts as acquired and must be
  // released like any other.
  if (check != WAIT_OBJECT_0 && check != WAIT_ABANDONED) {
    adapter->exclusive = 0;
    return kFail;
  }
  // Polled with no wait: if another holder has it, the attempt fails at once. The check mutex is
  // held meanwhile and released on every path from here on.
  const DWORD exclusive = WaitForSingleObject(adapter->exclusiveMutex, 0);
  if (exclusive != WAIT_OBJECT_0 && exclusive != WAIT_ABANDONED) {
    adapter->exclusive = 0;
    ReleaseMutex(adapter->checkExclusiveMutex);
    return kFail;
  }
  const NTSTATUS status = setSourceOwner(adapter, true);
  if (status < 0) {
    adapter->exclusive = 0;
    ReleaseMutex(adapter->exclusiveMutex);
    ReleaseMutex(adapter->checkExclusiveMutex);
    return status;
  }
  // The exclusive mutex stays held after success; release gives it back.
  adapter->exclusive = 1;
  ReleaseMutex(adapter->checkExclusiveMutex);
  return 0;
}

HRESULT release(AdapterRecordHead* adapter) {
  HRESULT result = kFail;
  if (adapter->exclusive) {
    result = setSourceOwner(adapter, false);
    // If the kernel refuses, the mutex and the flag are kept, so the state still says owned and
    // release can be called again.
    if (result >= 0) {
      ReleaseMutex(adapter->exclusiveMutex);
      adapter->exclusive = 0;
    }
  }
  // Runs even when nothing was owned, so a release after a failed acquire still turns composition
  // back on, although the result is then a failure.
  if (adapter->osVersion >= kWindows7 && !adapter->compositionUnchanged) {
    adapter->compositionUnchanged = 1;
    if (adapter->savedComposition) DwmEnableCompositionOrdinal102(1);
  }
  return result;
}

}  // namespace

NTSTATUS osPresent(const OsPresentRequest* request) {
  PresentArgs args = {};
  args.hContext = request->context;
  args.hWindow = request->window;
  args.hSource = request->sourceAllocation;
  args.flipInterval = request->flipInterval;
  args.subRectCount = request->subRectCount;
  args.subRects = request->subRects;
  // Only three flag bits get through: 0x2007 becomes 0x2005. Fields not assigned here stay zero.
  args.flags = request->flags & kPresentFlagsPassed;
  return osKernelThunks.D3DKMTPresent(&args);
}

// Sets a mode on the primary allocation with the chosen scan-line ordering and identity
// orientation; no list is returned, and the status is that of the set call.
NTSTATUS osGetDisplayModes(CmContext* context, D3DKMT_HANDLE primaryAllocation, uint32_t minWidth,
                           uint32_t minHeight) {
  AdapterRecordHead* adapter = context->adapter;
  SetDisplayModeArgs args = {adapter->hDevice, primaryAllocation,
                             chooseScanLineOrdering(adapter, minWidth, minHeight), kOrientationIdentity};
  return osKernelThunks.D3DKMTSetDisplayMode(&args);
}

// Any nonzero flag acquires; zero releases.
HRESULT osSetExclusiveOwnership(CmContext* context, uint32_t acquireFlag) {
  return acquireFlag ? acquire(context->adapter) : release(context->adapter);
}

}  // namespace zticd
