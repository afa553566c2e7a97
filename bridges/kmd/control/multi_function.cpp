// The multi-function utility escape: the first input word is a sub-code.
// About forty sub-codes are answered here; the others become private IOCTLs
// through the escape-to-IOCTL bridge. Every handler checks the lengths of
// the buffers it reads or writes before it touches them, and writes nothing
// past the output's end.
#include <cstring>

#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/dynamic_clocking.h"
#include "adapter/power_management.h"
#include "adapter/mode_set.h"
#include "adapter/packed_pixel_history.h"
#include "adapter/thermal_fan.h"
#include "adapter/vidpn_commit.h"
#include "adapter/view_mode_lists.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

namespace {

constexpr NTSTATUS kFails = STATUS_UNSUCCESSFUL;
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
constexpr NTSTATUS kStatusNotCommitted = static_cast<NTSTATUS>(0xC000002Du);
constexpr NTSTATUS kStatusInvalidVidpn = static_cast<NTSTATUS>(0xC01E0303u);
constexpr NTSTATUS kStatusMinusOne = static_cast<NTSTATUS>(0xFFFFFFFFu);
constexpr NTSTATUS kStatus122 = static_cast<NTSTATUS>(122);
constexpr NTSTATUS kStatus87 = static_cast<NTSTATUS>(87);
constexpr uint32_t kPolicyUnset = 0x0F0F;
constexpr uint32_t kCinematicDevices = 0x138844;
constexpr uint32_t kCinematicSetDevices = 0x38844;
constexpr uint32_t kGenericChip14 = 14;
constexpr ULONG kIoctlThermalValues = 0x232C5C;
constexpr ULONG kIoctlThermalSavingMode = 0x232C64;
constexpr ULONG kIoctlRecommendMonitorMode = 0x232CC0;
constexpr uint32_t kHistorySlots = kThermalHistory;  // 360
constexpr uint32_t kEmptySample = 0xFFFFFFFFu;
// Utility device bits of the two kinds the timing summary reports: the
// panels, and the digital outputs.
constexpr uint32_t kTimingKindPanels = 0x2 | 0x400;
constexpr uint32_t kTimingKindDigital = 0x10 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x100000 | 0x200000;

// Sub-codes the bridge answers without a handler of their own.
constexpr uint16_t kForwarded[] = {
    0,   1,   15,  16,  17,  18,  21,  22,  24,  29,  34,  38,  44,  45,  60,  65,  67,  69,  70,  71,
    72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  91,  92,  93,  95,  98,  99,  100,
    106, 108, 117, 128, 129, 130, 131, 132, 133, 134, 135, 137, 138, 140, 141, 142, 159, 163, 164, 165,
    166, 167, 168, 169, 170, 171, 175, 176, 178, 179, 180, 181, 183, 184, 190, 193, 195, 196, 198, 199,
    201, 203, 204, 215, 224, 225, 226, 238, 239, 293, 320, 322, 323, 497, 499,
};

void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

struct Call {
  AdapterContext* adapter;
  UtilEscape* header;
  uint32_t inBytes;
  uint32_t outBytes;
  const uint32_t* in;
  uint32_t* out;
  // Word i of the input, 0 when the input does not hold it.
  uint32_t word(uint32_t i) const { return inBytes >= 4 * (i + 1) ? in[i] : 0; }
  bool hasWord(uint32_t i) const { return inBytes >= 4 * (i + 1); }
};

bool isThermalChip(const AdapterContext* adapter) {
  return adapter->deviceId == 0x900F || adapter->deviceId == 0x6122;
}

bool thermalSensorPresent(AdapterContext* adapter) { return ZtgmIsThermalSensorReady(adapter) != FALSE; }

NTSTATUS forward(const Call& c) { return ZtgEscStartIO(c.adapter, c.header); }

uint32_t sendIoctl(AdapterContext* adapter, ULONG code, void* input, uint32_t inputLength, void* output,
                   uint32_t outputLength, uint32_t view) {
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = code;
  packet.StatusBlock = &status;
  packet.InputBuffer = input;
  packet.InputBufferLength = inputLength;
  packet.OutputBuffer = output;
  packet.OutputBufferLength = outputLength;
  ZtgmStartIO(adapter, &packet, view);
  return static_cast<uint32_t>(status.Status);
}

void writeWideString(void* target, const char* text) {
  auto* chars = static_cast<uint16_t*>(target);
  size_t i = 0;
  for (; text[i]; ++i) chars[i] = static_cast<uint8_t>(text[i]);
  chars[i] = 0;
}

// The thermal history: a new sample goes to slot 0 while the history is
// empty, else to the slot after the write index; once the last slot has
// held a sample, the oldest index follows the write index round.
void recordThermalSample(AdapterContext* adapter, uint32_t sample) {
  AdapterThermalState& t = adapter->thermal;
  uint32_t* history = t.controlHistory;
  const bool empty = t.controlHistoryIndex == 0 && history[0] == kEmptySample && history[kHistorySlots - 1] == kEmptySample;
  const bool lastSlotHeld = history[kHistorySlots - 1] != kEmptySample;
  uint32_t slot = 0;
  if (!empty) {
    slot = t.controlHistoryIndex + 1;
    if (slot >= kHistorySlots) {
      slot = 0;
      t.controlHistoryCount = 1;
    }
  }
  history[slot] = sample;
  t.controlHistoryIndex = slot;
  if (lastSlotHeld) t.controlHistoryCount = slot + 1 >= kHistorySlots ? 0 : slot + 1;
}

uint32_t readTemperature(AdapterContext* adapter, uint32_t view) {
  uint32_t item = kThermalItemTemperature;
  uint32_t reply = 0;
  sendIoctl(adapter, kIoctlThermalValues, &item, sizeof(item), &reply, sizeof(reply), view);
  return reply;
}

// The periodic thermal check; STATUS_NOT_COMMITTED asks the utility to send
// the request again with hardware access.
NTSTATUS thermalCheck(AdapterContext* adapter, bool hardwareAccess, uint32_t view) {
  if (adapter->gpu.sammFlag || !thermalSensorPresent(adapter)) return STATUS_SUCCESS;
  AdapterThermalState& t = adapter->thermal;
  if (isThermalChip(adapter)) {
    recordThermalSample(adapter, readTemperature(adapter, view));
    return STATUS_SUCCESS;
  }
  if (t.pollingTime != 0 && !hardwareAccess) return STATUS_SUCCESS;
  const uint32_t value = readTemperature(adapter, view);
  recordThermalSample(adapter, value);
  if (value == t.savingLevel || !t.savingClockSwitch) return STATUS_SUCCESS;
  if (!hardwareAccess) return kStatusNotCommitted;
  ZtgmWaitForEngineIdle(adapter);
  t.savingLevel = value;
  uint32_t words[2] = {t.savingLevel, t.peakTemperature};
  sendIoctl(adapter, kIoctlThermalSavingMode, words, sizeof(words), nullptr, 0, view);
  return STATUS_SUCCESS;
}

bool hardwareAccess(const Call& c) { return (c.header->flags & 1) != 0; }

NTSTATUS periodicCheck(const Call& c) {
  if (c.outBytes < 4) return kFails;
  if (c.adapter->hotPlugStatus == 1) {
    c.out[0] = 0x400000;
    c.adapter->hotPlugStatus = 0;
    return kStatusInvalidVidpn;
  }
  c.out[0] = 0;
  return thermalCheck(c.adapter, hardwareAccess(c), c.header->view) == kStatusNotCommitted ? kStatusNotCommitted
                                                                                           : STATUS_SUCCESS;
}

NTSTATUS thermalValues(const Call& c) {
  const uint32_t item = c.word(1);
  AdapterThermalState& t = c.adapter->thermal;
  if (item == 128) {
    // Four words and the 360 samples.
    if (c.outBytes < 16 + 4 * kHistorySlots) return kFails;
    c.out[0] = 363;
    c.out[1] = t.controlHistoryCount;
    c.out[2] = t.controlHistoryIndex;
    c.out[3] = t.currentTemperature;
    std::memcpy(c.out + 4, t.controlHistory, 4 * kHistorySlots);
    c.header->outputLength = 16 + 4 * kHistorySlots;
    return STATUS_SUCCESS;
  }
  if (c.outBytes < 8) return kFails;
  uint32_t query = item;
  uint32_t reply = 0;
  sendIoctl(c.adapter, kIoctlThermalValues, &query, sizeof(query), &reply, sizeof(reply), c.header->view);
  c.out[0] = 1;
  c.out[1] = reply;
  return STATUS_SUCCESS;
}

NTSTATUS driverFileNames(const Call& c) {
  if (c.outBytes <= 224) return kFails;
  static const char* const kFamily2[4] = {"ZtDx9.DLL", "ZtKmd.SYS", "ZtIcd.DLL", "ZtDx10.DLL"};
  static const char* const kFamily5[4] = {"ZtAltDx9.DLL", "ZtAltKmd.SYS", "ZtAltIcd.DLL", "ZtAltDx10.DLL"};
  const char* const* names = c.adapter->chipFamily == 2 ? kFamily2 : c.adapter->chipFamily == 5 ? kFamily5 : nullptr;
  if (!names) return STATUS_SUCCESS;
  static const uint32_t kOffsets[4] = {0, 128, 192, 256};
  // Each name ends with its NUL inside the output, or is left out.
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t end = 2 * (kOffsets[i] + static_cast<uint32_t>(std::strlen(names[i])) + 1);
    if (end > c.outBytes) break;
    writeWideString(reinterpret_cast<uint8_t*>(c.out) + 2 * kOffsets[i], names[i]);
  }
  return STATUS_SUCCESS;
}

NTSTATUS clockRange(const Call& c) {
  if (c.inBytes < 8 || c.outBytes < 8) return kFails;
  ULONG turbo = 0;
  if (ZtgmRegQueryDword(c.adapter, ZT_WSTR("EnableZtTurbo"), &turbo) != 0 || turbo != 1) {
    ZTG_PRINT(1, "Disable ZtTurbo page");
    return kFails;
  }
  const uint32_t type = c.in[1];
  ZTG_PRINT(2, "ZTESC_MULTI_GET_CLOCK_RANGE ClockType = %d", type);
  if (type == 1 || type == 2) {
    c.out[0] = 166;
    c.out[1] = 200;
  } else if (type == 4) {
    c.out[0] = 0;
    c.out[1] = 0;
  } else {
    return kFails;
  }
  return STATUS_SUCCESS;
}

NTSTATUS clockRangeTable(const Call& c) {
  if (c.outBytes < 12) return kFails;
  const uint32_t flags = c.word(1);
  const uint32_t e = c.adapter->ulMaxEclk;
  const uint32_t l2 = c.adapter->thermal.savingEngineClocks[1];
  const uint32_t l3 = c.adapter->thermal.savingEngineClocks[2];
  const bool x = (flags & 0x20000) != 0;
  uint32_t words[3] = {0, 0, 0};
  if (flags & 2) {
    if (x) {
      words[0] = e - 100, words[1] = e, words[2] = 10;
    } else {
      words[0] = 65, words[1] = 95, words[2] = 5;
    }
  } else if (flags & 4) {
    if (x) {
      // The middle word is the second thermal level when that lies above E - 100.
      words[0] = e - 200, words[1] = l2 > e - 100 ? l2 : e - 100, words[2] = 10;
    } else {
      words[0] = 70, words[1] = 100, words[2] = 5;
    }
  } else if (flags & 8) {
    if (x) {
      words[0] = e - 300, words[1] = e - 200 > l3 ? e - 200 : l3, words[2] = 10;
    } else {
      words[0] = 85, words[1] = 120, words[2] = 5;
    }
  } else if (flags & 0x100000) {
    words[0] = 1000, words[1] = 60000, words[2] = 1000;
  }
  std::memcpy(c.out, words, sizeof(words));
  c.header->outputLength = 12;
  return STATUS_SUCCESS;
}

NTSTATUS powerPolicy(const Call& c) {
  if (c.outBytes < 12) return kFails;
  AdapterContext* a = c.adapter;
  if (!ZtgmIsAmbrelSupported(a)) return kStatusNotImplemented;
  if (a->currentPowerPolicy == kPolicyUnset) return kFails;
  uint32_t mode = 0;
  if (isThermalChip(a)) {
    a->control.ambrelState = a->dynamicClockOn ? 1 : 0;
    mode = a->dynamicClockOn && a->ulMaxMclk != 200 ? 2 : 1;
  }
  c.out[0] = mode;
  c.out[1] = a->currentPowerPolicy;
  c.out[2] = a->control.ambrelState;
  return STATUS_SUCCESS;
}

// The second display controller of view 0 when it shows view 0 a second
// time, else 2.
uint32_t cloneIgaOfView0(const AdapterContext* a) {
  const ViewInfo& v = a->views[0];
  return v.litDevices[1] != 0 && v.litIgas[1] < 2 ? v.litIgas[1] : 2;
}

// Clone rotation applies to IGA `iga`: the feature is on, SAMM off, both
// controllers show the desktop and `iga` is the one that repeats view 0.
bool cloneRotationOn(const AdapterContext* a, uint32_t iga) {
  return (a->featureFlags & kFeatureCloneViewRotation) && !a->gpu.sammFlag && a->gpu.multiPathFlag &&
         iga == cloneIgaOfView0(a);
}

NTSTATUS rotationCapabilities(const Call& c) {
  if (c.inBytes < 8 || c.outBytes < 4) return kFails;
  const uint32_t support = c.adapter->rotationSupport;
  uint32_t result = 0;
  if (c.adapter->deviceId != 0x10CF && support != 0) {
    result = 0x8000;
    if (support & 2) result |= 0x10;
    if (support & 1) result |= 0x20;
    if (support & 4) result |= 0x40;
    // A clone controller turns only by half a turn.
    if (cloneRotationOn(c.adapter, c.in[1])) result &= ~0x50u;
  }
  c.out[0] = result;
  return STATUS_SUCCESS;
}

NTSTATUS recommendMonitorMode(const Call& c) {
  if (c.inBytes <= 43 || c.outBytes < 60) {
    ZTG_PRINT(0, "ZtgEscGetRecommendMonitorMode: Invalid input parameter!!!!!!\n");
    return kFails;
  }
  // The 128-byte record is written only into an output that holds it.
  if (c.outBytes < 128) return kFails;
  const NTSTATUS status = forward(c);
  if (status != STATUS_SUCCESS) return kFails;
  uint32_t old[15];
  std::memcpy(old, c.out, sizeof(old));
  std::memset(c.out, 0, 128);
  c.out[0] = 2;
  c.out[27] = 8 * old[8];
  c.out[28] = old[0];
  c.out[29] = old[1];
  c.out[30] = 0;
  uint32_t hz = old[2] == 8499 ? 85 : old[2] / 100;
  if (old[4] == 2) hz /= 2;
  c.out[31] = hz;
  c.out[11] = 0x7C0000;
  return STATUS_SUCCESS;
}

NTSTATUS clockCheck(const Call& c) {
  AdapterContext* a = c.adapter;
  if (a->PowerChangePlan != 2) return STATUS_INVALID_PARAMETER;
  if (!hardwareAccess(c)) return kStatusNotCommitted;
  if (c.outBytes < 4) return kFails;
  c.header->outputLength = 4;
  if (ZtgmThermalPeriodicCheck(a)) {
    ZtgmCheckThermalAlert(a);
  } else if (ZtgmUpdateClockPolicy(a, 0)) {
    ZtgmApplyDefaultClockLevel(a, a->defaultLevelIndex);
  }
  c.out[0] = 1;
  return STATUS_SUCCESS;
}

NTSTATUS versionBlock(const Call& c) {
  if (c.word(1) != 128) return STATUS_INVALID_PARAMETER;
  if (c.outBytes < 1028) return kFails;
  c.out[0] = 1;
  std::memset(c.out + 1, 0, 1024);
  c.out[1] = 0x8D3000;
  return STATUS_SUCCESS;
}

NTSTATUS viewDeviceSet(const Call& c) {
  if (c.outBytes < 4 || !c.hasWord(1)) return kFails;
  const uint32_t view = c.in[1];
  if (c.adapter->featureByte & kFeaturePackedPixel) {
    if (view > 2) return STATUS_SUCCESS;
    // The target slot of the output channel the last commit gave the view.
    const AdapterContext::ChannelRecord& rec = c.adapter->channelRecords[view];
    c.out[0] = ZtgmToUtilityDeviceBits(ZtgmDeviceChannelToTargetBit(c.adapter, rec.device, rec.channel));
    return STATUS_SUCCESS;
  }
  if (view > 1) return kFails;
  c.out[0] = ZtgmToUtilityDeviceBits(c.adapter->igaCurrentDevices[view]);
  return STATUS_SUCCESS;
}

// The local video memory; the other chips add an increment this driver
// does not know, so they are refused.
NTSTATUS memorySize(const Call& c) {
  if (c.outBytes < 4) return kFails;
  if (c.adapter->genericChipId != kGenericChip14) return kStatusNotImplemented;
  c.out[0] = c.adapter->videoMemorySize;
  c.header->outputLength = 4;
  return STATUS_SUCCESS;
}

// The kind of the header's view: 1 for the first source, 2 for the second
// (3 for the third on a packed-pixel adapter), and 3 while both display
// controllers show one desktop.
NTSTATUS viewKind(const Call& c) {
  if (c.outBytes < 4) return kFails;
  AdapterContext* a = c.adapter;
  const uint32_t view = c.header->view;
  uint32_t kind = 3;
  if (a->gpu.sammFlag || !a->gpu.multiPathFlag) {
    const uint32_t views = (a->featureByte & kFeaturePackedPixel) ? 3 : kViewCount;
    if (view >= views) return kFails;
    kind = view + 1;
  }
  c.out[0] = kind;
  return STATUS_SUCCESS;
}

// Whether the utility's format code can be shown: 1 to 3 always; the TV
// formats 4 to 7 depend on a TV capability bit the adapter does not keep.
NTSTATUS formatTest(const Call& c) {
  if (!c.out) return kFails;
  const uint32_t format = c.word(1);
  if (format & 0x8) return kFails;
  const uint32_t nibble = format & 0xF;
  if (nibble >= 1 && nibble <= 3) return STATUS_SUCCESS;
  // The TV formats need an adapter that supports the TV.
  if (nibble >= 4 && nibble <= 7) return (c.adapter->supportedDeviceMask & CBIOS_DEVICE_TV) ? STATUS_SUCCESS : kFails;
  return kFails;
}

// The rotation of the header's view in the utility's codes.
uint32_t utilityRotation(uint32_t pathRotation) {
  switch (pathRotation) {
    case 2: return 19;
    case 3: return 3;
    case 4: return 16;
    default: return 0;
  }
}

NTSTATUS viewRotation(const Call& c) {
  if (c.inBytes < 8 || c.outBytes < 4) return kFails;
  AdapterContext* a = c.adapter;
  const uint32_t view = c.header->view;
  if (view >= kViewCount) return kFails;
  c.out[0] = cloneRotationOn(a, c.in[1]) ? a->cloneRotationDegree
                                         : utilityRotation(a->views[view].lastRequest[kRequestRotation]);
  return STATUS_SUCCESS;
}

// Setting the clone rotation programs the clone controller's scan-out from
// the rotation buffer, whose address this driver does not keep: refused.
// Without the clone condition the shared block reports no clone rotation.
NTSTATUS setCloneRotation(const Call& c) {
  if (c.inBytes < 12) return kFails;
  AdapterContext* a = c.adapter;
  if (cloneRotationOn(a, c.in[1])) return kStatusNotImplemented;
  if (a->shareInfo) {
    a->shareInfo[19] = 0;
    a->shareInfo[20] = 1;
  }
  return STATUS_SUCCESS;
}

// The timing summary of one output, as six 16-bit fields.
NTSTATUS deviceTiming(const Call& c) {
  if (c.inBytes < 8 || c.outBytes < 12) return kFails;
  AdapterContext* a = c.adapter;
  const uint32_t utility = c.in[1];
  const uint32_t device = ZtgmFromUtilityDeviceBits(utility);
  if (device == 0 || (device & (device - 1)) != 0) return kFails;
  uint32_t kind = 0;
  if (utility & kTimingKindPanels) {
    kind = 1;
  } else if (utility & kTimingKindDigital) {
    kind = 2;
  }
  const DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(a, device);
  auto* fields = reinterpret_cast<uint16_t*>(c.out);
  fields[3] = d->fourPartTiled && (a->flags & 0x80000000u) ? 0x103 : 0;
  if (kind == 0) return STATUS_SUCCESS;
  fields[0] = static_cast<uint16_t>(d->width);
  fields[1] = static_cast<uint16_t>(d->height);
  fields[2] = static_cast<uint16_t>(kind);
  fields[5] = static_cast<uint16_t>(d->refreshRate / 100);
  return STATUS_SUCCESS;
}

// Setting an output's timing: when fast switching is on and the output's
// display controller already runs that size, the view's devices are lit
// again and the controller keeps its scan-out address and stride; otherwise
// the request goes on and the output's view mode list is rebuilt.
NTSTATUS setDeviceTiming(const Call& c) {
  if (c.inBytes < 16) return forward(c);
  AdapterContext* a = c.adapter;
  const uint32_t device = ZtgmFromUtilityDeviceBits(c.in[1]);
  if (device == 0 || (device & (device - 1)) != 0) return forward(c);
  const DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(a, device);
  const uint32_t iga = d->igaIndex ? 1 : 0;
  const IgaModeRecord& g = a->modeSet.igas[iga];
  const uint32_t view = c.header->view;
  if ((a->featureFlags & 0x400) && view < kViewCount && c.in[3] == (g.targetWidth << 16 | (g.targetHeight & 0xFFFF))) {
    const uint32_t stride = iga ? 0x81B8 : 0x81C8;
    const uint32_t address = iga ? 0x81B0 : 0x81C0;
    uint32_t kept[2] = {0, 0};
    if (a->mmioBase) {
      kept[0] = *reinterpret_cast<volatile uint32_t*>(a->mmioBase + stride);
      kept[1] = *reinterpret_cast<volatile uint32_t*>(a->mmioBase + address);
    }
    ZtSetDisplayDevices(a, a->views[view].lastRequest, view);
    if (a->mmioBase && a->regAccess.write32) {
      a->regAccess.write32(a, stride, kept[0]);
      a->regAccess.write32(a, address, kept[1]);
    }
    return STATUS_SUCCESS;
  }
  const NTSTATUS status = forward(c);
  if (d->viewIndex < kViewCount) ZtgmInvalidateViewModeList(a, d->viewIndex);
  return status;
}

// Ambrel requests go on unless they ask for the default (0xFFFF) while the
// dynamic clocks are off.
NTSTATUS ambrelRequest(const Call& c) {
  if (!ZtgmIsAmbrelSupported(c.adapter)) return kStatusMinusOne;
  if (c.word(1) != 0xFFFF || c.adapter->control.ambrelState != 0) return forward(c);
  return kFails;
}

bool forwardedUnchanged(uint32_t sub) {
  for (uint16_t code : kForwarded)
    if (code == sub) return true;
  return false;
}

NTSTATUS dispatch(const Call& c, uint32_t sub) {
  AdapterContext* a = c.adapter;
  if (forwardedUnchanged(sub)) return forward(c);
  switch (sub) {
    case 7:
    case 8:
    case 202: forward(c); return STATUS_SUCCESS;
    case 23: return forward(c);
    case 35: return c.inBytes >= 8 ? forward(c) : kStatus122;
    case 37: return STATUS_SUCCESS;
    case 61:
      if (c.outBytes != 24) return kFails;
      c.out[0] = a->gpu.sammFlag ? 2 : 0;
      return STATUS_SUCCESS;
    case 66: return forward(c) != STATUS_SUCCESS ? kFails : kStatusInvalidVidpn;
    case 94: {
      const NTSTATUS status = forward(c);
      a->control.utilityStatus.information = 8;
      return status;
    }
    case 96: return viewDeviceSet(c);
    case 102:
      if (c.outBytes >= 8) ZTG_PRINT(0, "GET_BIOS_DATE Escape not yet implemented! No need to implement it.\n");
      return kFails;
    case 103: return driverFileNames(c);
    case 105:
      if (c.outBytes < 32) return kFails;
      if (a->chipFamily == 2) writeWideString(c.out, a->genericChipId == kGenericChip14 ? "ZTGIGP" : "ZTDDX");
      return STATUS_SUCCESS;
    case 107: return periodicCheck(c);
    case 124: return rotationCapabilities(c);
    case 125: return powerPolicy(c);
    case 126: return kStatusMinusOne;
    case 136: return clockRange(c);
    case 150: return a->genericChipId == kGenericChip14 ? kStatusMinusOne : kFails;
    case 151:
      if (a->genericChipId == kGenericChip14) return kStatusMinusOne;
      ZTG_PRINT(1, "ZTESC Set Refresh rate OverRide.");
      a->control.refreshOverride = 0;
      return forward(c);
    case 152:
      if (c.outBytes < 4) return kFails;
      c.out[0] = kCinematicDevices;
      c.header->outputLength = 4;
      return STATUS_SUCCESS;
    case 153:
      if (c.outBytes < 4) return kFails;
      c.out[0] = (c.word(1) & kCinematicDevices) ? a->control.tintra.cinematicMode : 0;
      c.header->outputLength = 4;
      return STATUS_SUCCESS;
    case 154: {
      if (c.inBytes < 12) return kFails;
      if (c.in[1] & kCinematicSetDevices) {
        a->control.tintra.cinematicMode = c.in[2];
        ULONG value = c.in[2];
        ZtgmRegSetValue(a, ZT_WSTR("ZTGDW_CinematicMode"), &value, sizeof(value));
      } else {
        a->control.utilityStatus.information = 0;
      }
      return STATUS_SUCCESS;
    }
    case 156:
      if (c.outBytes < 4 || !thermalSensorPresent(a)) return kFails;
      c.out[0] = 0;
      return isThermalChip(a) ? kFails : STATUS_SUCCESS;
    case 157: return clockRangeTable(c);
    case 158: return thermalValues(c);
    case 172:
    case 173: return c.word(2) == 2 ? kFails : forward(c);
    case 186:
    case 187:
    case 188:
    case 189: {
      forward(c);
      return c.outBytes >= 4 && c.out[0] != 0 ? kStatus87 : STATUS_SUCCESS;
    }
    case 191:
      if (c.outBytes < 4) return kStatus122;
      c.out[0] = c.header->view;
      return STATUS_SUCCESS;
    case 192: return recommendMonitorMode(c);
    case 200: return kStatusInvalidVidpn;
    case 207: return clockCheck(c);
    case 247:
      if (c.word(1) != 1 || (c.word(2) == 0 && c.word(3) == 0) || c.inBytes < 16) return kFails;
      a->control.hdmiAudioPortId[0] = c.in[2];
      a->control.hdmiAudioPortId[1] = c.in[3];
      return STATUS_SUCCESS;
    case 263: return versionBlock(c);
    case 36: return memorySize(c);
    case 110: return viewKind(c);
    case 111: return formatTest(c);
    case 122: return viewRotation(c);
    case 123: return setCloneRotation(c);
    case 127: return ambrelRequest(c);
    case 139: return deviceTiming(c);
    case 182: return setDeviceTiming(c);
    case 498:
      if (c.inBytes < 12) return kFails;
      a->control.hdmiAudioPortId[0] = c.in[1];
      a->control.hdmiAudioPortId[1] = c.in[2];
      return STATUS_SUCCESS;
    default:
      ZTG_PRINT(1, "We currently can't support escape call 0x%d in ZTESC_MULTI_FUNCTION\n", sub);
      return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

void ZtgmClearPowerPolicyFlags(AdapterContext* adapter) {
  if (adapter) adapter->currentPowerPolicy = kPolicyUnset;
}

NTSTATUS ZtgEscMultiFunction(AdapterContext* adapter, UtilEscape* header) {
  const uint32_t inBytes = header->input ? header->inputLength : 0;
  if (inBytes < 4) return STATUS_INVALID_PARAMETER;
  Call c{adapter,
         header,
         inBytes,
         header->output ? header->outputLength : 0,
         static_cast<const uint32_t*>(userAddress(header->input)),
         static_cast<uint32_t*>(userAddress(header->output))};
  const uint32_t sub = c.in[0];
  adapter->control.multiFunctionSubCode = sub;
  return dispatch(c, sub);
}
