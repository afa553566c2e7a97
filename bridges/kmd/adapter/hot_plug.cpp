// Hot plug: the chain from a latched hot-plug interrupt through the notify
// DPC, the delay timer and the hot-plug DPC to the examination of the port's
// outputs, the graphics kernel's child-status indication and the control
// utility's plug-in and plug-out events; and the ignore window after a mode
// set.
#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "child_devices.h"
#include "device_context.h"
#include "gpu/gpu_neighbours.h"

namespace {

// Finds out which outputs changed at a port by comparing a fresh query with the adapter's
// connectedDevices, and reports each change once per output. ZtKHotPlugNotifyDpc only arms the
// timer; ZtKHotPlugDpc then turns the latched interrupt bits into a port and has
// ZtKHPDDeviceDetect examine it. When that finds no change and a plug-in event is registered, the
// port is kept in pendingHpdPort and examined again one second later by
// ZtKHotPlugNotifyUtilityDpc. Both timed steps share one timer object.
constexpr uint32_t kPlugInBit = 0x80000000u, kPlugOutBit = 0x40000000u;
constexpr uint32_t kDpPortA = 8, kDpPortB = 9;
constexpr uint32_t kHpdTypeEdidRead = 1, kHpdTypeTestPattern = 4;
constexpr LONGLONG kUtilityDelay = 10000000;  // 1 s in 100 ns

// While this holds, no output is compared or reported and connectedDevices is not updated here;
// the query of a DisplayPort port still runs and its type is still recorded.
bool hotPlugOff(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

bool plugInRegistered(const AdapterContext* adapter) {
  return adapter->utilityEvents[0][0] || adapter->utilityEvents[1][0];
}


}  // namespace

// A plug-in sets bit 31 of the hot-plug status and signals the plug-in event
// of each registered pair (the D pair first); a plug-out bit 30 and the
// plug-out events.
void ZtgmSignalUtilityPlugEvent(AdapterContext* adapter, BOOLEAN plugIn) {
  if (plugIn) {
    InterlockedOr(&adapter->hotPlugStatus, static_cast<LONG>(kPlugInBit));
  } else {
    InterlockedOr(&adapter->hotPlugStatus, static_cast<LONG>(kPlugOutBit));
  }
  // The status bit is set before the events, so a waiter that wakes up finds it. In each pair,
  // entry 0 is the plug-in event and entry 1 the plug-out event; either may be null.
  for (PKEVENT* pair : adapter->utilityEvents) {
    PKEVENT event = pair[plugIn ? 0 : 1];
    if (event) KeSetEvent(event, 0, FALSE);
  }
}

// Returns 1 when the examination was carried out, even if nothing changed, and 0 when the query
// failed or the event is to be skipped. The callers need that difference: only a 1 with both masks
// empty leads to the second look or to the general notification.
UCHAR ZtKHPDDeviceDetect(AdapterContext* adapter, ULONG port, PULONG pluggedIn, PULONG pluggedOut) {
  *pluggedIn = 0;
  *pluggedOut = 0;
  UCHAR result = 1;
  ZTG_PRINT(2, "ZtKHPDDeviceDetect: enterred!\n");
  uint32_t examined = 0, oldSet = 0, newSet = 0;
  if (port == kDpPortA || port == kDpPortB) {
    CBiosHpdStatus query = {sizeof(CBiosHpdStatus), port, 0, 0, 0, {0, 0}};
    PVOID fpState = nullptr;
    // The library call is bracketed by a save and restore of the floating-point state, and the
    // restore is made only if the save succeeded.
    const NTSTATUS saved = ZtgmSaveFloatingPointState(&fpState);
    const CBIOS_STATUS st = CBiosHpdQueryDeviceStatus(adapter->cbiosExtension, &query);
    if (NT_SUCCESS(saved)) ZtgmRestoreFloatingPointState(fpState);
    if (st != CBIOS_STATUS_SUCCESS) {
      ZTG_PRINT(0, "ZtKHPDDeviceDetect: CBiosHpdQueryDeviceStatus return error!\n");
      result = 0;
    } else {
      // Stored before the type is judged, so the type of a skipped event is kept as well. Types 1
      // to 4 all end with result 0, which leaves connectedDevices alone and sends no report.
      adapter->lastHpdType = query.HpdType;
      if (query.HpdType == kHpdTypeEdidRead) {
        ZTG_PRINT(0, "ZtKHPDDeviceDetect: HpdType = CBIOS_TEST_EDID_READ, need to reconstruct mode list and set "
                     "device preferred mode.\n");
        result = 0;
      } else if (query.HpdType == 2 || query.HpdType == 3) {
        ZTG_PRINT(0, "ZtKHPDDeviceDetect: HpdType = %d, need to skip this HPD event.\n", query.HpdType);
        result = 0;
      } else if (query.HpdType == kHpdTypeTestPattern) {
        ZTG_PRINT(0, "ZtKHPDDeviceDetect: HpdType = CBIOS_TEST_PATTERN, need to reconstruct mode list and set "
                     "specified mode.\n");
        result = 0;
      } else if (!hotPlugOff(adapter)) {
        examined = (kDevDp5 | kDevDp6) & adapter->supportedDeviceMask;
        oldSet = adapter->connectedDevices & examined;
        newSet = query.Devices & examined;
        // Replaces the examined bits only. With 0x5 connected, 0x6 examined and 0x2 found, the
        // result is 0x1 | 0x2 = 0x3.
        adapter->connectedDevices = (adapter->connectedDevices & ~examined) | newSet;
      }
    }
  } else if (!hotPlugOff(adapter)) {
    examined = ZtgmDevicesOfHpdPort(adapter, port);
    // Read before the query, so that the comparison below is against the state from before it.
    oldSet = adapter->connectedDevices & examined;
    ULONG found = 0;
    if (ZtgmBiosGetDevicesStatusDefault(adapter, examined, &found, 0) != 0) {
      result = 0;  // the library failed: nothing changes
      examined = 0;
    }
    newSet = found & examined;
  }
  if (result && !hotPlugOff(adapter)) {
    // Goes bit by bit so that each output gets its own indication. With 0xC examined, 0x4 before
    // and 0x8 now, 0x4 is reported as plugged out and 0x8 as plugged in.
    for (uint32_t bit = 1; bit <= kDevDp6; bit <<= 1) {
      if (!(examined & bit)) continue;
      const bool nowIn = (newSet & bit) != 0, wasIn = (oldSet & bit) != 0;
      if (nowIn == wasIn) continue;
      if (nowIn) {
        *pluggedIn |= bit;
        ZTG_PRINT(0, "ZtKHPDDeviceDetect: Detection found device 0x%08x pluged in\n", bit);
      } else {
        *pluggedOut |= bit;
        ZTG_PRINT(0, "ZtKHPDDeviceDetect: Detection found device 0x%08x pluged out\n", bit);
      }
      // The bypass silences the reports only; the masks for the caller are filled all the same.
      if (!adapter->bypassHpdNotification) {
        ZtgmIndicateConnection(adapter, bit, nowIn ? TRUE : FALSE);
        ZtgmSignalUtilityPlugEvent(adapter, nowIn ? TRUE : FALSE);
      }
    }
  }
  ZTG_PRINT(2, "ZtKHPDDeviceDetect: left!\n");
  return result;
}

void ZtKHotPlugNotifyDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  ZTG_PRINT(2, "ZtKHotPlugNotifyDpc() entered.\n");
  LONGLONG delay = 5000000;  // 500 ms
  const uint32_t family = adapter->familyDeviceId;
  // The later assignments win: these two families take the configured delay, 0x110F takes 50 ms,
  // and 0x6122 goes back to 500 ms if the latched bits include the CRT's.
  if (family == 0x900F || family == 0x6122) delay = adapter->hotplugDelayDuration;
  if (family == 0x110F) delay = 500000;
  if (family == 0x6122 &&
      (adapter->gpu.engine.hotPlugInterrupt & ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt)->hpdInterruptBit))
    delay = 5000000;
  // A negative due time is relative to now, in units of 100 ns.
  ZtgmSetTimer(adapter->hotPlugTimer, -delay, adapter->hotPlugDpc);
  ZTG_PRINT(2, "ZtKHotPlugNotifyDpc() left.\n");
}

void ZtKHotPlugDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  const uint32_t latched = adapter->gpu.engine.hotPlugInterrupt;
  const uint32_t port = ZtgmHpdInterruptToPortNumber(latched);
  if (port == 0xFFFFFFFFu) {
    ZTG_PRINT(0, "ZtKHotPlugDpc: Bad GpioMask: hAdapter->HotPlugInterrupt == 0x%08x!!\n", latched);
    return;
  }
  // Cleared before the examination, which takes time; clearing afterwards would wipe out bits
  // latched while it ran.
  adapter->gpu.engine.hotPlugInterrupt = 0;
  adapter->pendingHpdPort = port;
  ULONG in = 0, out = 0;
  if (ZtKHPDDeviceDetect(adapter, port, &in, &out)) {
    // A change has already been signalled by ZtKHPDDeviceDetect, so the second look is only for an
    // interrupt that showed none.
    if (!adapter->bypassHpdNotification && !in && !out && plugInRegistered(adapter))
      ZtgmSetTimer(adapter->hotPlugTimer, -kUtilityDelay, adapter->hotPlugNotifyUtilityDpc);
    ZTG_PRINT(2, "ZtKHotPlugDpc left\n");
  } else {
    ZTG_PRINT(0, "ZtKHotPlugDpc: ZtKHPDDeviceDetect call failed, or this hpd event need skipped.\n");
  }
}

void ZtKHotPlugNotifyUtilityDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  ULONG in = 0, out = 0;
  // If the change shows up this time, this call reports it and the block for empty masks is not
  // entered.
  const UCHAR result = ZtKHPDDeviceDetect(adapter, adapter->pendingHpdPort, &in, &out);
  adapter->pendingHpdPort = 0;
  if (!result) {
    ZTG_PRINT(0, "ZtKHotPlugNotifyUtilityDpc: ZtKHPDDeviceDetect call failed.\n");
    return;
  }
  if (!in && !out) {
    // Both plug bits are dropped before the plug-in events are set: the event then stands for no
    // particular change, and the utility is to enumerate all outputs.
    InterlockedAnd(&adapter->hotPlugStatus, static_cast<LONG>(~(kPlugInBit | kPlugOutBit)));
    for (PKEVENT* pair : adapter->utilityEvents)
      if (pair[0]) KeSetEvent(pair[0], 0, FALSE);
    ZTG_PRINT(0, "ZtKHotPlugNotifyUtilityDpc: HPD device missed, notify utility to enumarate all connect status.\n");
  }
  ZTG_PRINT(2, "ZtKHotPlugNotifyUtilityDpc: left.\n");
}

// Starts the window for the outputs now in use: its length in milliseconds (5 seconds become 5000)
// and the start time at each output's port.
void ZtgmSetHotPlugIgnoreWindow(AdapterContext* adapter, ULONG, ULONG seconds) {
  GpuEngineState& e = adapter->gpu.engine;
  e.hotPlugIgnoreMs = seconds * 1000;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  for (uint32_t bit = 1; bit <= kDevDp6; bit <<= 1) {
    if (!(adapter->currentDevices & bit) || !(adapter->supportedDeviceMask & bit)) continue;
    const uint32_t interrupt = ZtgmGetDeviceContextFromDeviceType(adapter, bit)->hpdInterruptBit;
    // An output without an interrupt bit has no port to stamp.
    if (interrupt) e.hotPlugStamp[ZtgmHpdInterruptToPortIndex(interrupt)] = now.QuadPart;
  }
}

// The interrupt routine's port index of the latched bits.
uint32_t ZtgmHotPlugPortIndex(AdapterContext*, uint32_t hotPlugBits) { return ZtgmHpdInterruptToPortIndex(hotPlugBits); }
