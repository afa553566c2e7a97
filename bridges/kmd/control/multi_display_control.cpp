// Multi-function requests through which the control utility switches the
// displays: the devices to light with their display type and primary device
// (two forms), and the simultaneous devices (companions that show the same
// picture as an output the operating system sees). Device sets arrive in
// the utility's bits and are checked against the connected and
// simultaneous-capable devices before anything is stored.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/simul_devices.h"
#include "adapter/view_mode_lists.h"
#include "control/control_state.h"
#include "control/multi_request_io.h"

namespace {

constexpr uint32_t kSetDisplayControl = 0x232404;
constexpr uint32_t kSetDisplayControlEx = 0x232CE4;
constexpr uint32_t kSetSimultaneousDevice = 0x232D08;
constexpr uint32_t kGetSimultaneousDevice = 0x232D0C;

constexpr uint32_t kDisplayTypeSingle = 1, kDisplayTypeBivista = 2, kDisplayTypeSamm = 3;
constexpr uint32_t kSwitchAccepted = 0x101;
constexpr uint32_t kSwitchRefused = 0;

using Io = MultiRequestIo;

bool splitChannels(const AdapterContext* a) { return (a->featureByte & kFeaturePackedPixel) != 0; }

// The devices that may be a simultaneous companion: every output the
// adapter supports.
uint32_t simultaneousCapable(const AdapterContext* a) { return a->supportedDeviceMask; }

// Both forms of the device switch. The request is marked as the utility's
// before it is checked; a refused one answers 0 and stores nothing else.
uint32_t setDisplayControl(Io& r, bool ex, ULONG_PTR* information) {
  ZTG_PRINT(1, ex ? "ZtStartIO - SetDisplayControlEx\n" : "ZtStartIO - SetDisplayControl\n");
  AdapterContext* a = r.a;
  if (splitChannels(a)) return kIoInsufficientBuffer;
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  uint32_t devices = 0, type = 0, primary = 0;
  if (ex) {
    if (r.inBytes() < 24) return kIoInsufficientBuffer;
    devices = ZtgmFromUtilityDeviceBits(r.word(1));
    type = r.word(3);
    primary = ZtgmFromUtilityDeviceBits(r.word(4));
  } else {
    if (r.inBytes() == 4) {
      devices = ZtgmFromUtilityDeviceBits(r.word(0));
    } else {
      if (r.inBytes() < 12) return kIoInsufficientBuffer;
      devices = ZtgmFromUtilityDeviceBits(r.word(1));
    }
    type = ZtgmCountDeviceBits(devices) > 1 ? kDisplayTypeBivista : kDisplayTypeSingle;
    primary = ZtgmDecidePrimaryDevice(a, devices);
  }
  ControlAdapterState& c = a->control;
  c.utilitySwitch = 1;
  if (!(devices & kDeviceBitsAll) || (devices & ~a->connectedDevices) || !(devices & primary)) {
    r.put(0, kSwitchRefused);
    return kIoInvalidParameter;
  }
  if (ex) ZtgmSetPrimaryDevices(a, primary);
  c.requestedDevices = devices;
  c.sammRequest = (ex ? type == kDisplayTypeSamm : type == kDisplayTypeBivista) ? 1 : 0;
  c.bivistaRequest = type == kDisplayTypeBivista || type == kDisplayTypeSamm ? 1 : 0;
  r.put(0, kSwitchAccepted);
  *information = 4;
  return kIoNoError;
}

// P the output and R its companion on the first controller, Q the output
// of the second: stored as a table entry, and P+R become the devices to
// light.
uint32_t setSimultaneousDevice(Io& r) {
  AdapterContext* a = r.a;
  if (!(a->featureFlags & kFeatureSimultaneousDevices)) {
    ZTG_PRINT(0, "Utility Calls Set_Simultaneous_Device 228 in Simultaneous disable state\n");
    return kIoInvalidParameter;
  }
  if (r.inBytes() < 16) return kIoInsufficientBuffer;
  const uint32_t p = r.word(1), q = r.word(2), rr = r.word(3);
  a->featureFlags &= ~kFeatureSimultaneousMode3;
  if (!p || !q || p == rr) return kIoInvalidParameter;
  const uint32_t capable = simultaneousCapable(a);
  if ((p | q | rr) & ~capable) {
    ZTG_PRINT(0, "Utility Sends invalid(not connected) device to driver in Set_Simultaneous_Device 228 \n");
    return kIoInvalidParameter;
  }
  const SimulDeviceEntry entry = {{p | q | rr, p | rr, q, p | q, p, q, rr, rr, 0}};
  if (!ZtgmUpdateSimulDeviceEntry(a, &entry, TRUE)) return kIoInvalidParameter;
  a->control.requestedDevices = p | rr;
  return kIoNoError;
}

uint32_t getSimultaneousDevice(Io& r, ULONG_PTR* information) {
  AdapterContext* a = r.a;
  if (!(a->featureFlags & kFeatureSimultaneousDevices)) {
    ZTG_PRINT(0, "Utility Calls Get_Simultaneous_Device 229 in Simultaneous disable state\n");
    return kIoInvalidParameter;
  }
  if (r.outBytes() < 12) return kIoInsufficientBuffer;
  uint32_t words[3] = {0, simultaneousCapable(a) & ~a->connectedDevices, 0};
  if (a->igaSimulDevices[0]) {
    words[0] = a->igaOsDevices[0];
    words[1] = a->igaSimulDevices[0];
    words[2] = a->igaOsDevices[1];
  } else if (a->igaSimulDevices[1]) {
    words[0] = a->igaOsDevices[1];
    words[1] = a->igaSimulDevices[1];
    words[2] = a->igaOsDevices[0];
  }
  for (uint32_t i = 0; i < 3; ++i) r.put(i, words[i]);
  *information = 12;
  return kIoNoError;
}

}  // namespace

BOOLEAN ZtgmIoMultiDisplayControl(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG_PTR* information,
                                  uint32_t* status) {
  Io r = {adapter, packet, 0, information};
  switch (packet->IoControlCode) {
    case kSetDisplayControl: *status = setDisplayControl(r, false, information); return TRUE;
    case kSetDisplayControlEx: *status = setDisplayControl(r, true, information); return TRUE;
    case kSetSimultaneousDevice: *status = setSimultaneousDevice(r); return TRUE;
    case kGetSimultaneousDevice: *status = getSimultaneousDevice(r, information); return TRUE;
    default: return FALSE;
  }
}
