// The child DDIs: which outputs the graphics kernel sees as children, whether
// a monitor is on each, and the EDID it reads of it.
#include "child_devices.h"

#include <cstring>
#include <initializer_list>

#include <dxgk/dxgkrnl.h>

#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "device_context.h"
#include "device_detection.h"
#include "mode_records.h"
#include "display_neighbours.h"
#include "power_management.h"
#include "trace_log.h"
#include "ztgm_os.h"

namespace {

// Tells the graphics kernel which outputs exist as children, whether a monitor is on each, and
// what EDID describes it. A child id is a translated device or channel bit; status and descriptor
// queries turn it back into one device bit and refuse it unless the adapter supports that output.
// Status queries can update the adapter's connected and detected sets, while descriptor queries
// refresh the EDID held in the device context. The second EDID block is served from that cached
// copy, so it depends on an earlier request for the first block. The hot-plug helpers map
// interrupt bits to ports and ports to devices, and a connection change is indicated with the same
// id translation.
constexpr uint32_t kEdidBlock = 128;
constexpr uint32_t kAcpiAlwaysConnected = 0x20000;  // bit 17 of a _DOD entry
constexpr uint32_t kHdmiOutputs = kDevHdmi1 | kDevHdmi2 | kDevHdmi3 | kDevHdmi4;
constexpr uint32_t kLidGraceMs = 4000;
constexpr uint32_t kOptionQtDriver = 0x40000;
constexpr uint32_t kOptionSimultaneous = 0x8000000;
constexpr uint32_t kOptionCrtCompanion = 0x10000000;

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

uint32_t technologyOf(const AdapterContext* adapter, uint32_t bit) {
  switch (bit) {
    case kDevLcd:
    case kDevLcd2: return 0x80000000u;
    case kDevTv: return D3DKMDT_VOT_SVIDEO;
    case kDevHdtv: return D3DKMDT_VOT_COMPONENT_VIDEO;
    case kDevDvi:
    case kDevDvi2:
    case kDevDvi3:
    case kDevDvi4: return D3DKMDT_VOT_DVI;
    case kDevCrt:
    case kDevCrt2: return packedPixel(adapter) ? D3DKMDT_VOT_HDMI : D3DKMDT_VOT_HD15;
    default: return D3DKMDT_VOT_HDMI;  // HDMI1-4, DP5, DP6
  }
}

// Fills only the members a video output needs and leaves the rest to the caller's zeroing. The bit
// selects the context and technology, while childUid is separate because two channels of one
// output share the bit but need different ids.
void fillVideoOutput(AdapterContext* adapter, DXGK_CHILD_DESCRIPTOR* d, uint32_t bit, uint32_t acpiUid,
                     uint32_t childUid) {
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
  d->ChildDeviceType = TypeVideoOutput;
  auto& v = d->ChildCapabilities.Type.VideoOutput;
  v.InterfaceTechnology = static_cast<D3DKMDT_VIDEO_OUTPUT_TECHNOLOGY>(technologyOf(adapter, bit));
  v.MonitorOrientationAwareness = D3DKMDT_MOA_NONE;
  v.SupportsSdtvModes = (bit == kDevTv || bit == kDevHdtv) ? TRUE : FALSE;
  // Outputs polled by the driver's own thread are reported as interruptible too, since the driver
  // announces their changes itself. Other outputs are left for the system to poll.
  d->ChildCapabilities.HpdAwareness =
      (context->hpdAwareness == kHpdPolled || context->hpdAwareness == kHpdInterrupt) ? HpdAwarenessInterruptible
                                                                                        : HpdAwarenessPolled;
  d->AcpiUid = acpiUid;
  d->ChildUid = childUid;
}

// Packed-pixel adapters report their children in the order the outputs are
// picked by priority.
void reorderByPriority(AdapterContext* adapter, DXGK_CHILD_DESCRIPTOR* d, uint32_t count) {
  // The picks accumulate in taken so that each call moves on to the next device, and a pick of 0
  // ends the walk. The first j descriptors are already in their final place.
  uint32_t taken = 0;
  uint32_t j = 0;
  for (;;) {
    const uint32_t device = ZtgmPickDeviceByPriority(adapter, adapter->supportedDeviceMask, taken);
    if (!device) return;
    taken |= device;
    const uint32_t uid = ZtgmTranslateDviDeviceBit(adapter, device);
    for (uint32_t i = 0; i < count && j < count; ++i) {
      // Swapping instead of shifting can reorder the rest. With ids A, B, C and priority C then A,
      // the list becomes C, B, A and then C, A, B. A pick without a matching descriptor leaves the
      // list and j alone.
      if (d[i].ChildUid != uid) continue;
      const DXGK_CHILD_DESCRIPTOR t = d[i];
      d[i] = d[j];
      d[j] = t;
      ++j;
      break;
    }
  }
}

// The output a child id names: the translated DVI bit, and on packed-pixel
// adapters the device of a channel's target bit.
uint32_t deviceOfChild(AdapterContext* adapter, uint32_t uid) {
  // The child list applies the DVI translation last when it builds an id, so it is undone first
  // here. This relies on the translation being its own inverse.
  uint32_t d = ZtgmTranslateDviDeviceBit(adapter, uid);
  if (packedPixel(adapter)) d = ZtgmTargetBitToDeviceChannel(adapter, d, nullptr);
  return d;
}

bool isSupportedOutput(const AdapterContext* adapter, uint32_t bit) {
  // Clearing the lowest set bit leaves 0 only for a single bit: 0x60 leaves 0x40 and is refused.
  // Zero is refused by the first test. Later context lookups count on exactly one supported
  // device.
  return bit && !(bit & (bit - 1)) && (adapter->supportedDeviceMask & bit);
}

// Writes a wide text at `offset` when it fits whole, terminator included,
// inside `length` bytes.
void putWideText(uint8_t* buffer, uint32_t length, uint32_t offset, const char* text) {
  const uint32_t chars = static_cast<uint32_t>(std::strlen(text)) + 1;
  // The offset is checked first so that the unsigned subtraction cannot wrap. A text that does not
  // fit is dropped whole, never cut short.
  if (offset > length || chars * 2 > length - offset) return;
  for (uint32_t i = 0; i < chars; ++i) {
    buffer[offset + 2 * i] = static_cast<uint8_t>(text[i]);
    buffer[offset + 2 * i + 1] = 0;
  }
}

// The first detailed timing's active sizes, swapped when the picture is
// taller than wide (a portrait monitor of an EDID-list board).
bool swapPortraitSizes(uint8_t* edid) {
  uint8_t* t = edid + 54;
  // An EDID detailed timing starts with a nonzero pixel clock; two zero bytes mark another kind of
  // descriptor, which has no sizes to swap.
  if (!t[0] && !t[1]) return false;
  // The upper four bits of each size sit in the high nibble of a shared byte. With t[2] = 0x38 and
  // t[4] = 0x40 the width is 0x438, or 1080; with t[5] = 0x80 and t[7] = 0x70 the height is 0x780,
  // or 1920, so the two are swapped.
  const uint32_t h = t[2] | (t[4] >> 4) << 8;
  const uint32_t v = t[5] | (t[7] >> 4) << 8;
  if (h >= v) return false;
  t[2] = static_cast<uint8_t>(v);
  t[5] = static_cast<uint8_t>(h);
  // The low nibbles belong to the blanking sizes and must survive the swap. The checksum is redone
  // afterwards because the block's bytes have changed.
  t[4] = static_cast<uint8_t>((t[4] & 0x0F) | ((v >> 8) & 0xF) << 4);
  t[7] = static_cast<uint8_t>((t[7] & 0x0F) | ((h >> 8) & 0xF) << 4);
  ZtgmFixEdidChecksum(edid);
  return true;
}

// Kind 2 covers three boards of one subsystem vendor. They skip the EDID built from the
// configuration file and try the portrait swap instead; every other board is kind 1.
uint32_t monitorFileKind(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == 0x5A74 &&
                 (adapter->subsystemId == 0x6F6 || adapter->subsystemId == 0x6F7 || adapter->subsystemId == 0x6F8)
             ? 2
             : 1;
}

void setFixedNativeTiming(AdapterContext* adapter, DeviceContext* context, uint32_t bit) {
  const uint32_t word = adapter->displayOptionWord2;
  if (bit == kDevLcd || bit == kDevLcd2) {
    const bool small = context->nativeSize == (800u << 16 | 480u) || context->nativeSize == (1024u << 16 | 600u);
    // The defaults are opposite. A panel of 800x480 or 1024x600 has fixed timing unless bit
    // 0x200000 is set, while any other size has it only when bit 0x400000 is set. Outputs that
    // match no branch keep their previous value.
    context->fixedNativeTiming = small ? ((word & 0x200000) ? 0 : 1) : ((word & 0x400000) ? 1 : 0);
  } else if (bit == kDevTv) {
    context->fixedNativeTiming = 1;
  } else if (bit == kDevHdtv) {
    context->fixedNativeTiming = (word & 0x800000) ? 1 : 0;
  } else if (bit & kHdmiOutputs) {
    context->fixedNativeTiming = (adapter->displayOptionByte >> 3) & 1;
  }
}

// The packed-pixel monitor of one channel: TRUE when its configuration's
// first mode lays the picture out in four parts.
bool fourPartMonitor(AdapterContext* adapter, DeviceContext* context, uint32_t bit, uint32_t channel) {
  uint32_t type = 0;
  char name[kMonitorConfigNameBytes];
  MonitorConfigEntry entry{};
  bool found = false;
  // Channel history takes precedence, and the connected monitor's id is queried only when there is
  // none. A history name without a configuration entry is not retried by id. Finding history also
  // sets lutEnabled for the channel, whatever the result.
  if (ZtgmGetChannelHistory(adapter, bit, channel, &type, name)) {
    context->lutEnabled[channel] = 1;
    found = ZtgmFindMonitorConfigByName(adapter, name, &entry) != 0;
  } else if (ZtgmQueryConnectedMonitorId(adapter, bit) == 0) {
    found = ZtgmFindMonitorConfigByMonitorId(adapter, context->monitorId, &entry) != 0;
  }
  // The first mode is read only when an entry was found and has modes; otherwise layout 0 makes
  // the answer false.
  const int32_t layout = found && entry.modeCount ? entry.modes[0].displayPartComposition : 0;
  return layout == 6 || layout == 7 || layout == 8;
}

}  // namespace

// ---------------------------------------------------------------- child relations
NTSTATUS ZtgQueryChildRelations(const PVOID MiniportDeviceContext, struct _DXGK_CHILD_DESCRIPTOR* ChildRelations,
                                ULONG ChildRelationsSize) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZtgmWritePort80Code(adapter, kPort80ChildRelations);
  ZTG_PRINT(2, "ZtgQueryChildRelations() entered.\n");
  if (!adapter || !ChildRelations) return STATUS_INVALID_PARAMETER;
  // One descriptor more than the child count is required, so four children need room for five. The
  // sum is done in 64 bits to keep it from wrapping.
  const uint64_t needed = (static_cast<uint64_t>(adapter->childCount) + 1) * sizeof(DXGK_CHILD_DESCRIPTOR);
  if (ChildRelationsSize < needed) return STATUS_BUFFER_TOO_SMALL;
  // The whole buffer is cleared, since the empty last descriptor and the members fillVideoOutput
  // skips must read as zero.
  RtlZeroMemory(ChildRelations, ChildRelationsSize);
  // Room for the children; the last descriptor stays empty.
  const uint32_t capacity = ChildRelationsSize / sizeof(DXGK_CHILD_DESCRIPTOR) - 1;
  uint32_t count = 0;

  uint32_t acpiIds[kDeviceContextCount] = {};
  uint32_t acpiKnown = 0;
  const auto* outputs = static_cast<const ZtgmAcpiOutput*>(adapter->acpiOutputList);
  for (uint32_t i = 0; outputs && i < adapter->acpiOutputCount && i < kAcpiOutputMaxResults; ++i) {
    const uint32_t entry = outputs->results[i].Argument;
    const uint32_t id = entry & 0xFFFF;
    const uint32_t device = ZtgmLookupAcpiChildId(adapter, id);
    const uint32_t uid = ZtgmTranslateDviDeviceBit(adapter, device);
    if (entry & kAcpiAlwaysConnected) {
      // A full list skips only this child. The scan goes on because later entries may still supply
      // ACPI ids for video outputs.
      if (count >= capacity) continue;
      DXGK_CHILD_DESCRIPTOR* d = &ChildRelations[count++];
      d->ChildDeviceType = TypeOther;
      d->ChildCapabilities.HpdAwareness = HpdAwarenessAlwaysConnected;
      d->AcpiUid = id;
      d->ChildUid = uid;
    } else if (isSupportedOutput(adapter, device)) {
      // Video outputs are not added yet; only their ACPI id is noted for the loop below. If two
      // entries name the same device, the later id wins.
      acpiKnown |= device;
      acpiIds[ZtgmDeviceBitToDeviceIndex(device)] = id;
    }
  }

  for (uint32_t bit = 1; bit <= kDevDp6; bit <<= 1) {
    if (!(adapter->supportedDeviceMask & bit) || !(bit & kDeviceBitsAll)) continue;
    const uint32_t acpiUid = (acpiKnown & bit) ? acpiIds[ZtgmDeviceBitToDeviceIndex(bit)] : 0;
    if (packedPixel(adapter) && (adapter->packedPixelDeviceMask & bit)) {
      // A packed-pixel output yields two children, one per channel, with the same ACPI id and
      // context but different target bits as ids. Channels count from 1 here, whereas the history
      // lookups use 0 and 1.
      for (uint32_t channel = 1; channel <= 2 && count < capacity; ++channel) {
        const uint32_t target = ZtgmDeviceChannelToTargetBit(adapter, bit, channel);
        fillVideoOutput(adapter, &ChildRelations[count++], bit, acpiUid, ZtgmTranslateDviDeviceBit(adapter, target));
      }
    } else if (count < capacity) {
      fillVideoOutput(adapter, &ChildRelations[count++], bit, acpiUid, ZtgmTranslateDviDeviceBit(adapter, bit));
    }
  }
  // Ordering has to wait until the list is complete, because it finds the descriptors by their
  // ids.
  if (packedPixel(adapter)) reorderByPriority(adapter, ChildRelations, count);
  ZtgmWritePort80Code(adapter, kPort80ChildRelationsDone);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- child status
BOOLEAN ZtgmIsPanelConnected(AdapterContext* adapter, uint32_t deviceBit, uint32_t set) {
  if (deviceBit != kDevLcd && deviceBit != kDevLcd2) return FALSE;
  const BOOLEAN inSet = (set & deviceBit) ? TRUE : FALSE;
  // Without lid following, or without the lid marker, the detection result stands as it is.
  if (!adapter->lidFollow || !(adapter->acpi.childPowerMarker & kLidCloseMarker)) return inSet;
  const bool closedWithOthers = adapter->lidState == 0 && (set & ~kDevLcd);
  // Above version 0x600 the detected set matters only for finding other outputs: the panel is
  // connected unless the lid is closed while another output is present.
  if (adapter->osVersion > 0x600) return closedWithOthers ? FALSE : TRUE;
  if (!closedWithOthers) return inSet;
  // Older systems allow a grace period after the lid closes. A time of 0 means that it is over or
  // was never started.
  if (!adapter->acpi.lidCloseTime) return FALSE;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  // System time counts 100 ns units, so 4000 ms becomes 40,000,000. Within that span the detection
  // result still holds; afterwards the time is cleared, and later queries with the lid closed
  // answer FALSE at once.
  if (now.QuadPart - adapter->acpi.lidCloseTime < static_cast<int64_t>(kLidGraceMs) * 10000) return inSet;
  adapter->acpi.lidCloseTime = 0;
  return FALSE;
}

// Replays the priority order over the targets and answers whether childUid is picked before a
// limit ends the walk. The match is tested before the limits, so the output that completes a
// limiting combination is itself still reachable. With picks CRT, DVI, DVI2, HDMI1, DVI2 gives
// TRUE and HDMI1 gives FALSE.
BOOLEAN ZtgmIsChildReachableByPriority(AdapterContext* adapter, uint32_t targets, uint32_t childUid) {
  uint32_t taken = 0;
  for (;;) {
    const uint32_t pick = ZtgmPickDeviceByPriority(adapter, targets, taken);
    if (!pick) return FALSE;
    if (pick == childUid) return TRUE;
    taken |= pick;
    const bool analogue = (taken & (kDevCrt | kDevCrt2)) != 0;
    // The limits apply only once a CRT output is among the picks; without one the walk runs until
    // the picker returns 0.
    if (!analogue) continue;
    for (uint32_t dp : {kDevDp5, kDevDp6}) {
      if ((taken & dp) && (ZtgmGetDeviceContextFromDeviceType(adapter, dp)->monitorType & kMonitorDp)) return FALSE;
    }
    if ((taken & kDevDvi) && (taken & kDevDvi2)) return FALSE;
  }
}

BOOLEAN ZtgmIsDeviceAllowedOnPort(AdapterContext* adapter, uint32_t set, uint32_t deviceBit, uint32_t splitCapable) {
  // The restriction needs all three: this subsystem vendor, no split capability and a CRT in the
  // set. Board 0x6F6 then refuses DVI and board 0x6F4 refuses DVI2.
  if (adapter->subsystemVendorId != 0x5A74 || splitCapable || !(set & kDevCrt)) return TRUE;
  const uint32_t id = adapter->subsystemId;
  if ((id == 0x6F6 || id == 0x6F3) && deviceBit == kDevDvi) return FALSE;
  if ((id == 0x6F4 || id == 0x6F5 || id == 0x6F7 || id == 0x6F8) && deviceBit == kDevDvi2) return FALSE;
  return TRUE;
}

NTSTATUS ZtgQueryChildStatus(const PVOID MiniportDeviceContext, PDXGK_CHILD_STATUS ChildStatus,
                             BOOLEAN NonDestructiveOnly) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZtgmWritePort80Code(adapter, kPort80ChildStatus);
  ZTG_PRINT(2, "ZtgQueryChildStatus() entered.\n");
  if (!adapter || !ChildStatus) return STATUS_INVALID_PARAMETER;
  // Other status types succeed with the structure unchanged.
  if (ChildStatus->Type != StatusConnection) {
    ZtgmWritePort80Code(adapter, kPort80ChildStatusDone);
    return STATUS_SUCCESS;
  }
  const uint32_t uid = ChildStatus->ChildUid;
  const uint32_t d = deviceOfChild(adapter, uid);
  ZTG_PRINT(2, "ZtgQueryChildStatus(): Device-0x%x, Method-0x%x.\n", uid, static_cast<unsigned>(NonDestructiveOnly));
  if (!isSupportedOutput(adapter, d)) {
    ZTG_PRINT(0, "ZtgQueryChildStatus(): Device-0x%x is not a child of this adapter!\n", uid);
    return STATUS_INVALID_PARAMETER;
  }
  // This snapshot is taken before any branch changes connectedDevices, because the change check at
  // the end compares the old set with the new result.
  const uint32_t conn = adapter->connectedDevices;
  uint32_t found = 0;
  BOOLEAN connected = ChildStatus->HotPlug.Connected;

  if (adapter->featureFlags & kOptionQtDriver) {
    adapter->connectedDevices = kDevCrt;
    if (d == kDevCrt) ChildStatus->HotPlug.Connected = TRUE;
    ZtgmWritePort80Code(adapter, kPort80ChildStatusDone);
    return STATUS_SUCCESS;
  }
  // In simultaneous mode a device that is detected but not in the connected set is reported as
  // unplugged without probing the hardware.
  if ((adapter->featureFlags & kOptionSimultaneous) && (adapter->detectedDevices & d) && !(conn & d)) {
    ChildStatus->HotPlug.Connected = FALSE;
    ZtgmWritePort80Code(adapter, kPort80ChildStatusDone);
    return STATUS_SUCCESS;
  }

  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, d);
  bool detected = true;
  if (d == kDevLcd || d == kDevLcd2) {
    ZtgmPauseDevicePollingThread(adapter);
    // A panel query probes all supported outputs, not just d, because the lid rule must know
    // whether another output is present. Polling is paused around the call and resumed before the
    // status is looked at, so a failure cannot leave the thread paused.
    const ULONG st = ZtgmBiosGetDevicesStatus(adapter, adapter->supportedDeviceMask, reinterpret_cast<PULONG>(&found), 0,
                                              nullptr, nullptr, nullptr);
    ZtgmResumeDevicePollingThread(adapter);
    if (st != 0) {
      detected = false;
    } else {
      connected = ZtgmIsPanelConnected(adapter, d, found);
      if (connected) {
        adapter->connectedDevices |= d;
      } else {
        adapter->connectedDevices &= ~d;
      }
      adapter->detectedDevices = adapter->connectedDevices;
    }
  } else if ((d == kDevTv || d == kDevHdtv) && NonDestructiveOnly) {
    found = conn;
    connected = (conn & d) ? TRUE : FALSE;
  } else {
    const bool pause = context->hpdAwareness == kHpdPolled;
    if (pause) ZtgmPauseDevicePollingThread(adapter);
    const ULONG st = ZtgmBiosGetDevicesStatusDefault(adapter, d, reinterpret_cast<PULONG>(&found), NonDestructiveOnly);
    if (pause) ZtgmResumeDevicePollingThread(adapter);
    if (st != 0) {
      detected = false;
    } else if ((found & d) != d) {
      connected = FALSE;
    } else if (!packedPixel(adapter)) {
      connected = TRUE;
    } else {
      // The second channel is examined only when the first is not four-part. The call also has
      // side effects on the context, so its place and order matter.
      const bool fourPart = fourPartMonitor(adapter, context, d, 0) || fourPartMonitor(adapter, context, d, 1);
      ULONG perPort = 0;
      if (NT_SUCCESS(ZtgmBiosGetDetectResultPerPort(adapter, d, &perPort))) {
        // Unless both port bits are set, splitPresent is dropped. A four-part monitor on either
        // port sets it again: a result of 1 clears it and then, with such a monitor, restores it
        // with splitChannels at 1.
        if (!(perPort & 1) || !(perPort & 2)) context->splitPresent = 0;
        if ((perPort & 3) && fourPart) {
          context->splitPresent = 1;
          context->splitChannels = 1;
        }
      }
      // The comparison uses the kernel's uid, not d, because the target set is extended with split
      // channels and two children of one device can get different answers.
      connected = ZtgmIsChildReachableByPriority(adapter, ZtgmAddSplitChannelTargets(adapter, adapter->connectedDevices),
                                                 uid);
    }
  }
  // A failed detection still returns success and leaves the Connected value the caller passed in.
  if (!detected) {
    ZtgmWritePort80Code(adapter, kPort80ChildStatusDone);
    return STATUS_SUCCESS;
  }
  // With the CRT as the hidden companion of simultaneous mode, the CRT is
  // only a monitor of its own while it is the one connected output.
  if ((adapter->featureFlags & kOptionSimultaneous) && (adapter->featureFlags & kOptionCrtCompanion) &&
      adapter->connectedDevices != kDevCrt) {
    // The CRT is removed from the found set as well as from the answer, so that the change check
    // below agrees with what is reported.
    found &= ~kDevCrt;
    if (d == kDevCrt) connected = FALSE;
  }
  ChildStatus->HotPlug.Connected = connected;
  uint32_t changed = 0;
  if (ZtgmIsDeviceChanged(adapter, d, conn, found, &changed) == 0 && changed) {
    if (connected) {
      ZTG_PRINT(0, "ZtgQueryChildStatus(): Device 0x%x is plug-in! \n", uid);
    } else {
      ZTG_PRINT(0, "ZtgQueryChildStatus(): Device 0x%x is plug-out! \n", uid);
    }
  }
  ZtgmWritePort80Code(adapter, kPort80ChildStatusDone);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- device descriptor
ULONG ZtgmGetChildDescriptorByDevice(AdapterContext* adapter, const ChildDescriptorRequest* request,
                                     ChildDescriptorRecord* out, uint32_t deviceBit) {
  if (!isSupportedOutput(adapter, deviceBit)) return kChildDescriptorNotSupported;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  // The cached EDID is read again on each call, and edidValid decides below whether it can be
  // reported. Consumers of the cached copy see this result.
  context->edidValid = GETEDID_OLM(adapter, context->edid, kDeviceEdidBytes, deviceBit) ? 1 : 0;
  RtlZeroMemory(out, sizeof(*out));
  out->kind = kChildDescriptorEdid;
  const bool byIndex = request->acpiIndex != 0;
  // A request without an index gets its display id back, and a request by index gets the device
  // bit. One subsystem vendor gets the display id in both cases until the first mode set is done.
  out->id = (!byIndex || (adapter->subsystemVendorId == 0x10CF && !adapter->firstModeSetDone)) ? request->acpiDisplayId
                                                                                                 : deviceBit;

  bool reported = false;
  if (packedPixel(adapter)) {
    uint32_t type = 0;
    char name[kMonitorConfigNameBytes];
    MonitorConfigEntry entry{};
    bool found = false;
    if (ZtgmGetChannelHistory(adapter, deviceBit, 0, &type, name)) {
      ZTG_PRINT(0, "ZtgmGetChildDescriptorByDevice: device 0x%04x has monitor setting in the configuration file!!\n",
                deviceBit);
      found = ZtgmFindMonitorConfigByName(adapter, name, &entry) != 0;
    } else if (ZtgmQueryConnectedMonitorId(adapter, deviceBit) == 0) {
      found = ZtgmFindMonitorConfigByMonitorId(adapter, context->monitorId, &entry) != 0;
    }
    const bool dpMonitorOnDp = (deviceBit == kDevDp5 || deviceBit == kDevDp6) && (context->monitorType & kMonitorDp);
    // A configuration entry replaces the monitor's own EDID only on kind 1 boards, and not for a
    // DisplayPort monitor on a DP output.
    if (found && !dpMonitorOnDp && monitorFileKind(adapter) == 1) {
      ZTG_PRINT(0, "Device: 0x%02x exists in the monitor configuration file!!\n", deviceBit);
      ZtgmCopyMonitorConfigToDevice(adapter, context, &entry, 1);
      // The synthesis works on a local copy, so the cached EDID stays as it was read. If it fails,
      // reported remains false and the monitor's own EDID is tried next, although the entry has
      // already been copied to the context.
      uint8_t block[kDeviceEdidBytes];
      RtlCopyMemory(block, context->edid, sizeof(block));
      auto* table = static_cast<EdidTimingTable*>(context->edidTimingTable);
      ZtgmClearEdidTimingTable(adapter, deviceBit);
      if (ZtgmSynthesizeMonitorEdid(adapter, block, table, sizeof(block), deviceBit, &entry)) {
        RtlCopyMemory(out->edid, block, sizeof(out->edid));
        reported = true;
      }
    }
  }
  if (!reported && context->edidValid) {
    RtlCopyMemory(out->edid, context->edid, kDeviceEdidBytes);
    // A successful swap ends the adjustments. A kind 2 board whose timing is not portrait falls
    // through to the panel and DVI cases. All these edits touch the outgoing record, not the
    // cached EDID.
    if (monitorFileKind(adapter) == 2 && swapPortraitSizes(out->edid)) {
      // The portrait copy goes out as it is.
    } else if (deviceBit == kDevLcd || deviceBit == kDevLcd2) {
      ZtgmAddEstablishedTimingToEdid(adapter, deviceBit, context->edidTimingTable, out->edid, 800u << 16 | 600u, 60);
      ZtgmAddEstablishedTimingToEdid(adapter, deviceBit, context->edidTimingTable, out->edid, 1024u << 16 | 768u, 60);
    } else if ((deviceBit == kDevDp5 || deviceBit == kDevDp6) && (context->monitorType & kMonitorDvi)) {
      ZtgmAddDviMonitorNameToEdid(adapter, out->edid, context->monitorType);
    }
  } else if (!reported) {
    ZTG_PRINT(0, "ZtgmGetChildDescriptorByDevice: device 0x%04x has no EDID!!\n", deviceBit);
    // With neither a configuration entry nor a valid EDID, the output still gets a generic block
    // and the request counts as built.
    ZtgmBuildGenericEdid(adapter, out->edid, static_cast<EdidTimingTable*>(context->edidTimingTable),
                         sizeof(out->edid), deviceBit, 1);
  }
  setFixedNativeTiming(adapter, context, deviceBit);
  return kChildDescriptorBuilt;
}

ULONG ZtgmGetChildDescriptor(AdapterContext* adapter, const ChildDescriptorRequest* request,
                             ChildDescriptorRecord* out) {
  ZTG_PRINT(1, "ZT: GetChildDescriptor.. Index :%d \n ", request->acpiIndex);
  uint32_t device = 0;
  // Index 0 means that the output is named by its ACPI display id instead. That path also sets
  // acpiIdSwitch, even when the lookup finds nothing.
  if (request->acpiIndex) {
    device = ZtgmAcpiIndexToDeviceBit(request->acpiIndex);
  } else {
    adapter->acpiIdSwitch = 1;
    device = ZtgmLookupAcpiChildId(adapter, request->acpiDisplayId);
    if (device) {
      ZTG_PRINT(1, "ACPI device: 0x%02x\n", device);
    } else {
      ZTG_PRINT(1, "ACPI device: INVALID\n");
    }
  }
  // This code is kept apart from the unsupported one: ZtgQueryDeviceDescriptor answers it with a
  // text descriptor, but turns the unsupported code into an error.
  if (!device) return kChildDescriptorNoOutput;
  return ZtgmGetChildDescriptorByDevice(adapter, request, out, device);
}

NTSTATUS ZtgQueryDeviceDescriptor(const PVOID MiniportDeviceContext, ULONG ChildUid,
                                  struct _DXGK_DEVICE_DESCRIPTOR* DeviceDescriptor) {
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  ZtgmWritePort80Code(adapter, kPort80DeviceDescriptor);
  ZTG_PRINT(2, "ZtgQueryDeviceDescriptor() entered.\n");
  if (!adapter || !DeviceDescriptor || !DeviceDescriptor->DescriptorBuffer) return STATUS_INVALID_PARAMETER;
  const ULONG offset = DeviceDescriptor->DescriptorOffset;
  const ULONG length = DeviceDescriptor->DescriptorLength;
  ZTG_PRINT(2, "ZtgQueryDeviceDescriptor(): Device-0x%x  DescriptorOffset-0x%x  DescriptorLength-0x%x\n", ChildUid,
            offset, length);
  const uint32_t d = deviceOfChild(adapter, ChildUid);
  if (!isSupportedOutput(adapter, d)) return STATUS_INVALID_PARAMETER;
  auto* buffer = static_cast<uint8_t*>(DeviceDescriptor->DescriptorBuffer);
  if (offset == kEdidBlock) {
    // Only children whose id has an HDMI bit offer a second block, and it must be asked for in
    // full, 128 bytes at offset 128. It is copied from the context without reading the monitor
    // again.
    if (!(ChildUid & kHdmiOutputs) || length != kEdidBlock) return STATUS_MONITOR_NO_MORE_DESCRIPTOR_DATA;
    RtlCopyMemory(buffer, ZtgmGetDeviceContextFromDeviceType(adapter, d)->edid + kEdidBlock, kEdidBlock);
    ZtgmWritePort80Code(adapter, kPort80DeviceDescriptorDone);
    return STATUS_SUCCESS;
  }
  if (offset != 0) return STATUS_MONITOR_NO_MORE_DESCRIPTOR_DATA;

  auto* record = static_cast<ChildDescriptorRecord*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(ChildDescriptorRecord), ZTGM_POOL_TAG));
  // Past this point every path runs down to the single free at the end, so an early return added
  // in between would leak the record.
  if (!record) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(record, sizeof(*record));
  ChildDescriptorRequest request = {sizeof(ChildDescriptorRequest), kDeviceEdidBytes, ZtgmDeviceBitToAcpiIndex(d), 0,
                                    0};
  const ULONG result = ZtgmGetChildDescriptor(adapter, &request, record);
  NTSTATUS status = STATUS_SUCCESS;
  if (result == kChildDescriptorNotSupported) {
    status = STATUS_INVALID_PARAMETER;
  } else if (result == kChildDescriptorBuilt && record->kind == kChildDescriptorEdid) {
    // The copy is limited by both the caller's length and the EDID size, so a short buffer gets
    // just the first part.
    RtlCopyMemory(buffer, record->edid, length < kDeviceEdidBytes ? length : kDeviceEdidBytes);
  } else {
    char uid[16];
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t n = 0;
    char digits[8];
    uint32_t v = ChildUid;
    // Digits come out lowest first and are reversed below: 0x200 collects 0, 0, 2 and becomes
    // "200". The loop body runs once even for 0, giving "0", and eight digits at most leave room
    // for the terminator.
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v && n < 8);
    for (uint32_t i = 0; i < n; ++i) uid[i] = digits[n - 1 - i];
    uid[n] = 0;
    putWideText(buffer, length, 0, "");
    // Each text is dropped if it does not fit. With a 128-byte buffer 26 bytes remain here, enough
    // for eight digits and the terminator, while the text at 306 is skipped.
    putWideText(buffer, length, 102, uid);
    putWideText(buffer, length, 306, "Display Child Device");
  }
  ZtgmFreePool(record);
  if (NT_SUCCESS(status)) ZtgmWritePort80Code(adapter, kPort80DeviceDescriptorDone);
  return status;
}

// ---------------------------------------------------------------- hot-plug ports
namespace {
// Each row ties an interrupt bit to a consecutive index and to a port number, which has gaps: 2,
// 5, 6 and 7 do not occur. Row order matters when several bits are set, because the first matching
// row wins.
const struct {
  uint32_t bit, index, port;
} kHpdPorts[] = {{0x40000, 0, 0}, {0x200000, 1, 1}, {0x100000, 2, 3}, {0x80000, 3, 4}, {0x1000000, 4, 8}, {0x2000000, 5, 9}};
}  // namespace

// For bits 0x300000 the row of 0x200000 comes first and gives index 1. No match gives 0, which is
// also the index of the first row.
uint32_t ZtgmHpdInterruptToPortIndex(uint32_t interruptBits) {
  for (const auto& p : kHpdPorts)
    if (interruptBits & p.bit) return p.index;
  return 0;
}

// Port 0 is a real port, so no match is reported as 0xFFFFFFFF here.
uint32_t ZtgmHpdInterruptToPortNumber(uint32_t interruptBits) {
  for (const auto& p : kHpdPorts)
    if (interruptBits & p.bit) return p.port;
  return 0xFFFFFFFFu;
}

uint32_t ZtgmHpdPortToInterruptBit(uint32_t port) {
  for (const auto& p : kHpdPorts)
    if (p.port == port) return p.bit;
  return 0;
}

// Returns a set because several outputs may share one port. Outputs that are not interrupt-driven
// are left out even if their port number matches.
uint32_t ZtgmDevicesOfHpdPort(AdapterContext* adapter, uint32_t port) {
  uint32_t set = 0;
  for (uint32_t bit = 1; bit <= kDevDp6; bit <<= 1) {
    if (!isSupportedOutput(adapter, bit)) continue;
    const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (context->hpdAwareness == kHpdInterrupt && context->hpdPort == port) set |= bit;
  }
  return set;
}

void ZtgmIndicateConnection(AdapterContext* adapter, uint32_t deviceBit, BOOLEAN connected) {
  DXGK_CHILD_STATUS status{};
  status.Type = StatusConnection;
  // The kernel knows the output by its translated id, so the raw device bit must not be sent for
  // DVI.
  status.ChildUid = ZtgmTranslateDviDeviceBit(adapter, deviceBit);
  status.HotPlug.Connected = connected;
  ZtgmIndicateChildStatus(adapter, &status);
}
