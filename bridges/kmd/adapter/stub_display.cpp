// Stand-in of the hot-plug, simultaneous-device, HDMI, faked
// EDID and monitor-file code: the least that the adapter code calls.
// Services record their call. The code of those parts replaces this file.
#include "adapter_lifecycle.h"

// The polling routine ends at once: the stand-in polls nothing. (It runs on
// its own thread, so it leaves the call log alone.)
void ZtgmNonInterruptDevicePollingThread(PVOID) {}
// Waits for the polling thread to end and drops the start's reference.
void ZtgmStopDevicePollingThread(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmStopDevicePollingThread");
  if (adapter && adapter->pollingThread) {
    KeWaitForSingleObject(adapter->pollingThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(adapter->pollingThread);
    adapter->pollingThread = nullptr;
  }
  if (adapter) adapter->pollingThreadRunning = 0;
}
void ZtgmReadDisplayOptions(AdapterContext*) { ZtgmStubRecord("ZtgmReadDisplayOptions"); }
void ZtgmEnableHdAudioController(AdapterContext*) { ZtgmStubRecord("ZtgmEnableHdAudioController"); }
void ZtgmInitSurroundingViewCount(AdapterContext*) { ZtgmStubRecord("ZtgmInitSurroundingViewCount"); }

void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmReadHdAudioDriverInstalled");
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}

