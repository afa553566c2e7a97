// The polling thread of the analogue outputs: CRT and CRT2 have no hot-plug
// line, so a system thread looks at one of them every 500 ms, tells the
// graphics kernel and the control utility of a change, and stays off the
// video-BIOS library while a caller holds it paused.
#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "child_devices.h"
#include "device_context.h"
#include "device_detection.h"
#include "power_management.h"

namespace {

constexpr LONGLONG kTickInterval = -5000000;        // 500 ms, relative, in 100 ns
constexpr LONGLONG kSuspendTickInterval = -100000;  // 10 ms while a chip-14 adapter is suspending
constexpr ULONG kPollingBlockBytes = 256;
constexpr uint32_t kKorvuChipId = 14;

LONG load(const volatile LONG* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

bool pollingRunning(AdapterContext* adapter) {
  return load(reinterpret_cast<volatile LONG*>(&adapter->pollingThreadRunning)) && adapter->pollingThread &&
         adapter->pollingEvent;
}

void waitOneTick(const AdapterContext* adapter) {
  LARGE_INTEGER interval;
  interval.QuadPart = adapter->poweredDown && adapter->genericChipId == kKorvuChipId ? kSuspendTickInterval
                                                                                    : kTickInterval;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// Adds the output to the connected set or takes it out; the DDIs share the
// set, so the change is one interlocked operation.
void setConnected(AdapterContext* adapter, uint32_t output, bool connected) {
  auto* set = reinterpret_cast<volatile LONG*>(&adapter->connectedDevices);
  if (connected) {
    InterlockedOr(set, static_cast<LONG>(output));
  } else {
    InterlockedAnd(set, static_cast<LONG>(~output));
  }
}

// One detection of the output: true when it answered; `answer` is the set
// the change test compares with the connected set before.
bool detect(AdapterContext* adapter, uint32_t output, uint32_t before, uint32_t* answer) {
  if (adapter->genericChipId == kKorvuChipId) {
    uint32_t found = 0;
    if (CBiosNonDestructiveDeviceDetect(adapter->cbiosExtension, output, &found) != CBIOS_STATUS_SUCCESS) return false;
    bool connected = (found & output) != 0;
    // A monitor without a valid EDID cannot always be seen by the load test:
    // the output stays as it was when it was connected.
    const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, output);
    if (!connected && !context->edidValid && (before & output)) connected = true;
    setConnected(adapter, output, connected);
    *answer = connected ? output : 0;
    return true;
  }
  ULONG found = 0;
  if (ZtgmBiosGetDevicesStatusDefault(adapter, output, &found, 0) != 0) return false;
  *answer = (found & output) == output ? output : 0;
  return true;
}


void pollOnce(AdapterContext* adapter, uint32_t output) {
  const uint32_t before = static_cast<uint32_t>(load(reinterpret_cast<volatile LONG*>(&adapter->connectedDevices)));
  uint32_t answer = 0;
  if (!detect(adapter, output, before, &answer)) return;  // a failed detection is no change
  uint32_t changed = 0;
  if (ZtgmIsDeviceChanged(adapter, output, before, answer, &changed) != 0 || !changed) return;
  const BOOLEAN connected = (answer & output) ? TRUE : FALSE;
  // Another monitor in place of the one before: the graphics kernel first
  // loses the old one.
  if ((before & output) && connected) ZtgmIndicateConnection(adapter, output, FALSE);
  ZtgmIndicateConnection(adapter, output, connected);
  ZTG_PRINT(0, "ZtgQueryNonInterruptDeviceStatus(): Device  = 0x%x Connected status changed to %d .\n", output,
            connected);
  ZtgmSignalUtilityPlugEvent(adapter, connected);
}

// The thread is over: nobody may wait for a pause acknowledgement that will
// never come.
void endThread(AdapterContext* adapter) {
  InterlockedExchange(&adapter->pollingStopRequest, 0);
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&adapter->pollingThreadRunning), 0);
  if (adapter->pollingEvent) KeSetEvent(adapter->pollingEvent, 0, FALSE);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace

void ZtgmNonInterruptDevicePollingThread(PVOID context) {
  auto* adapter = static_cast<AdapterContext*>(context);
  void* block = ZtgmAllocPool(ZTGM_POOL_PAGED, kPollingBlockBytes, ZTGM_POOL_TAG);
  if (!block) {
    ZTG_PRINT(0, "ZtgmNonInterruptDevicePollingThread: fail to allocate memory. \n");
    endThread(adapter);
  }
  for (;;) {
    waitOneTick(adapter);
    if (load(&adapter->pollingStopRequest)) break;
    if (load(&adapter->pollingPauseCount) > 0) {
      KeSetEvent(adapter->pollingEvent, 0, FALSE);
      continue;
    }
    adapter->pollingToggle ^= 1;
    const uint32_t output = adapter->pollingToggle ? kDevCrt2 : kDevCrt;
    if (!(adapter->supportedDeviceMask & output)) continue;
    if (ZtgmGetDeviceContextFromDeviceType(adapter, output)->hpdAwareness != kHpdPolled) continue;
    pollOnce(adapter, output);
  }
  ZtgmFreePool(block);
  endThread(adapter);
}

void ZtgmStopDevicePollingThread(AdapterContext* adapter) {
  if (!adapter || !adapter->pollingThread) return;
  InterlockedExchange(&adapter->pollingStopRequest, 1);
  KeWaitForSingleObject(adapter->pollingThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(adapter->pollingThread);
  adapter->pollingThread = nullptr;
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&adapter->pollingThreadRunning), 0);
  InterlockedExchange(&adapter->pollingStopRequest, 0);
}

void ZtgmPauseDevicePollingThread(AdapterContext* adapter) {
  if (!adapter || !pollingRunning(adapter)) return;
  KeResetEvent(adapter->pollingEvent);
  InterlockedIncrement(&adapter->pollingPauseCount);
  // A thread that ends signals the event on its way out; one that ended
  // between the test above and the reset has had its signal cleared, so the
  // wait looks again at whether the thread still runs every 10 ms.
  for (;;) {
    LARGE_INTEGER step;
    step.QuadPart = -100000;
    if (KeWaitForSingleObject(adapter->pollingEvent, Executive, KernelMode, FALSE, &step) == STATUS_SUCCESS) return;
    if (!pollingRunning(adapter)) return;
  }
}

void ZtgmResumeDevicePollingThread(AdapterContext* adapter) {
  if (!adapter || !pollingRunning(adapter)) return;
  // A resume that no pause went before (the power path resumes on return to
  // D0 twice) leaves the count at 0: below it a later pause would wait for
  // an acknowledgement the thread never gives.
  for (;;) {
    const LONG count = load(&adapter->pollingPauseCount);
    if (count <= 0) return;
    if (InterlockedCompareExchange(&adapter->pollingPauseCount, count - 1, count) == count) return;
  }
}
