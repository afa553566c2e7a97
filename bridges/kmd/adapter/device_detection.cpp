// Detection of the outputs into their records: split status, the monitor
// attribute, the set-up by monitor class, the EDID reads and the binding to
// a monitor configuration; the EDID helpers detection uses and the test of
// whether an output's monitor changed.
#include "device_detection.h"

#include <initializer_list>

#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "display_neighbours.h"
#include "edid_synthesis.h"
#include "mode_records.h"

namespace {

// The size of one EDID block, whose last byte is the checksum. The scratch copies for panels and
// generic EDIDs hold one block, while the record holds kDeviceEdidBytes.
constexpr uint32_t kEdidBlock = 128;
// An absolute number of matching bytes, not a share, so it has to be reconsidered if
// kDeviceEdidBytes changes.
constexpr uint32_t kEqualBytesForSameMonitor = 250;

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

// 2 on the boards that keep an EDID-list monitor file, else 1.
uint32_t monitorFileKind(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == 0x5A74 &&
                 (adapter->subsystemId == 0x6F6 || adapter->subsystemId == 0x6F7 || adapter->subsystemId == 0x6F8)
             ? 2
             : 1;
}

// Tests the adapter's mask for this output. The channel handling in splitStatus and
// bindMonitorConfig depends on it.
bool splitCapable(const AdapterContext* adapter, uint32_t bit) { return (adapter->packedPixelDeviceMask & bit) != 0; }

void splitStatus(AdapterContext* adapter, DeviceContext* context, uint32_t bit) {
  // The entry point is looked up by name at run time and may be absent. In that case the split
  // fields keep their values and the channel history is not consulted either.
  auto fetch = reinterpret_cast<PFN_CBiosGetDetectResultPerPort>(ZtgmCBiosGetProc("CBiosGetDetectResultPerPort"));
  if (!fetch) {
    ZTG_PRINT(0, "ZtgmInitDisplayDevices: CBios NON CBiosGetDetectResultPerPort interface!\n");
    return;
  }
  CBiosDetectPerPort request = {sizeof(CBiosDetectPerPort), bit, 0};
  if (!adapter->cbiosExtension || fetch(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) {
    ZTG_PRINT(0, "ZtgmInitDisplayDevices: CBios query device 0x%08x detect result per port fail!\n", bit);
    // When the query fails, both channels are assumed to be present, so neither is ruled out for
    // lack of an answer.
    context->splitChannels = 3;
    context->splitPresent = 1;
  } else {
    context->splitChannels = 0;
    if (!request.Result) {
      context->splitPresent = 0;
    } else {
      context->splitChannels = request.Result & 3;
      if ((request.Result & 3) == 3) context->splitPresent = 1;
      ZTG_PRINT(1, "  ZtgmInitDisplayDevices: Device 0x%08x split status 0x%08x!\n", bit, request.Result);
    }
  }
  // A channel with a monitor in its stored history counts as present even if the library reported
  // nothing on it. The bits are added to the result and never remove one.
  for (uint32_t channel = 0; channel < 2; ++channel) {
    uint32_t type = 0;
    char name[kMonitorConfigNameBytes];
    if (!ZtgmGetChannelHistory(adapter, bit, channel, &type, name)) continue;
    context->splitChannels |= 1u << channel;
    if (channel == 0) {
      ZTG_PRINT(1, "  ZtgmInitDisplayDevices: Device 0x%08x has Y channel device history in the registry!!\n", bit);
    } else {
      ZTG_PRINT(1, "  ZtgmInitDisplayDevices: Device 0x%08x has Z channel device history in the registry!!\n", bit);
    }
  }
  // One channel is enough. This also covers a result of 1 or 2 above, where splitPresent is not
  // set directly.
  if (context->splitChannels & 3) context->splitPresent = 1;
}

void monitorAttribute(AdapterContext* adapter, DeviceContext* context, uint32_t bit) {
  auto query = reinterpret_cast<PFN_CBiosQueryConnectedMonitorAttribute>(
      ZtgmCBiosGetProc("CBiosQueryConnectedMonitorAttribute"));
  if (!query) {
    ZTG_PRINT(0, "ZtgmInitDisplayDevices: CBios NON query monitor interface!\n");
    return;
  }
  CBiosMonitorAttribute answer = {};
  answer.Size = sizeof(answer);
  answer.Device = bit;
  // On failure monitorType is not touched. ZtgmInitDisplayDevices then falls back to the
  // connector's default if the field is still zero.
  if (!adapter->cbiosExtension || query(adapter->cbiosExtension, &answer) != CBIOS_STATUS_SUCCESS) {
    ZTG_PRINT(0, "ZtgmInitDisplayDevices: CBios query device 0x%08x fail!\n", bit);
    return;
  }
  context->monitorType = answer.MonitorType;
  // A nonzero Word5 is folded into the attributes as bit 0x10. Bit 0 matters later, as
  // setUpByClass uses it to choose the HDMI path.
  context->monitorAttributes = answer.Attributes | (answer.Word5 ? 0x10u : 0u);
  // A 10-bit depth is recorded as 5, and other depths as 3. On packed-pixel adapters the value is
  // 3 whatever the depth.
  const uint32_t tenBits = packedPixel(adapter) ? 3 : 5;
  context->inputSignalType[0] = answer.ColorDepth1 == 10 ? tenBits : 3;
  context->inputSignalType[1] = answer.ColorDepth2 == 10 ? tenBits : 3;
  RtlCopyMemory(context->monitorId, answer.MonitorId, sizeof(context->monitorId));
  // Ends the copied id after at most seven characters, even if the answer fills the whole field.
  context->monitorId[7] = 0;
  // When both channels are present, the second assignment wins and splitMonitorType describes the
  // second monitor.
  if (context->splitPresent) {
    if (context->splitChannels & 1) context->splitMonitorType = answer.MonitorType;
    if (context->splitChannels & 2) context->splitMonitorType = answer.SecondMonitorType;
  }
  // What follows lets the stored history override the type just detected. Boards with an EDID-list
  // file skip it and keep the library's answer.
  if (monitorFileKind(adapter) != 1) return;
  uint32_t type = 0;
  char name[kMonitorConfigNameBytes];
  if (!(context->monitorType & kMonitorTypeKeep) && ZtgmGetChannelHistory(adapter, bit, 0, &type, name))
    context->monitorType = type;
  // The second channel's type becomes the main one only when the first channel is absent;
  // otherwise it goes into its own field alone.
  if ((context->splitChannels & 2) && ZtgmGetChannelHistory(adapter, bit, 1, &type, name)) {
    context->secondChannelMonitorType = type;
    if (!(context->splitChannels & 1)) context->monitorType = type;
  }
}

// The EDID-list boards learn a DVI monitor of their own make from its EDID.
void learnMonitorFromEdid(AdapterContext* adapter, DeviceContext* context) {
  // Bytes 8 and 9 of an EDID hold the manufacturer id, so other makes are left out here, as are
  // monitors not classed as DVI.
  if (context->monitorType != kMonitorDvi || context->edid[8] != 0x41 || context->edid[9] != 0xD2) return;
  // A monitor already listed is not added again, which keeps repeated detection from growing the
  // file.
  if (ZtgmFindMonitorConfigByMonitorId(adapter, context->monitorId, nullptr)) return;
  // Zero means that the entry was added; only then is the EDID section appended, so no section is
  // left without its entry.
  if (ZtgmAddMonitorConfigFromEdid(adapter, context->edid, kDeviceEdidBytes) == 0)
    ZtgmAppendMonitorEdidSection(adapter, context->edid, kEdidBlock);
}

// Goes by the monitor's class, not the connector: a CRT monitor behind a DisplayPort output gets
// the CRT set-up. Digital classes are tested first and win if several bits are set. With no known
// class nothing is set up.
void setUpByClass(AdapterContext* adapter, DeviceContext* context, uint32_t bit) {
  const uint32_t type = context->monitorType;
  if (type & (kMonitorDvi | kMonitorHdmi | kMonitorDp)) {
    if (context->monitorAttributes & 1) {
      ZtgmInitHdmiDeviceContext(adapter, context, bit);
    } else {
      ZtgmInitDigitalDeviceContext(adapter, context, bit);
    }
  } else if (type & kMonitorCrt) {
    ZtgmReadCrtRefreshRates(adapter, context, bit);
  } else if (type & kMonitorPanel) {
    ZtgmInitDeviceContext(adapter, context, bit);
  } else if (type & (kMonitorTv | kMonitorHdtv)) {
    ZtgmInitTV(adapter, bit);
  }
}

// The DDC address of an output, then its port number.
bool edidPort(AdapterContext* adapter, uint32_t bit, uint32_t* port) {
  uint32_t address = 0xA0;
  bool known = true;
  // With one of these flags set, the bus comes from i2cPort in the output's record; otherwise it
  // is fixed by the kind of output. The single-bit test keeps the lookup from falling back to the
  // CRT record.
  if (adapter->biosMobile || adapter->biosEmbedded || adapter->biosDesktop) {
    if (!bit || (bit & (bit - 1)) || !(bit & kDeviceBitsAll)) {
      ZTG_PRINT(0, "GETEDID_OLM unknown device!!!\n");
      return false;
    }
    const uint32_t bus = ZtgmGetDeviceContextFromDeviceType(adapter, bit)->i2cPort;
    static const uint32_t kAddresses[4] = {0xA0, 0xAA, 0xC5, 0xC6};
    // Buses 0 to 3 are turned into an address here and back into the same number below, so bus 2
    // becomes 0xC5 and then port 2. Higher numbers pass through, so bus 7 ends as port 7.
    address = bus < 4 ? kAddresses[bus] : bus;
  } else {
    switch (bit) {
      case kDevCrt: case kDevDvi: address = 0xA0; break;
      case kDevDvi2: case kDevCrt2: case kDevHdmi1: case kDevHdmi2: case kDevHdmi3: case kDevHdmi4:
      case kDevDvi3: case kDevDvi4: case kDevDp5: case kDevDp6: address = 0xAA; break;
      default: known = false; break;
    }
    if (!known) ZTG_PRINT(0, "GETEDID_OLM unknown device!!!\n");
  }
  // A lasting side effect: the adapter keeps the address of the output asked for last.
  adapter->ddcAddress = address;
  switch (address) {
    case 0xA0: *port = 0; break;
    case 0xAA: *port = 1; break;
    case 0xC5: *port = 2; break;
    case 0xC6: *port = 3; break;
    default: *port = address & 0xFF; break;
  }
  return true;
}

// Binds a packed-pixel adapter's output to its monitor configuration.
void bindMonitorConfig(AdapterContext* adapter, DeviceContext* context, uint32_t bit) {
  uint32_t type = 0;
  char name[kMonitorConfigNameBytes];
  bool history = false;
  // When the second channel alone is in use, its history is tried first. The usual order is the
  // first channel, then the second on split-capable outputs.
  if (splitCapable(adapter, bit) && (context->splitChannels & 3) == 2)
    history = ZtgmGetChannelHistory(adapter, bit, 1, &type, name);
  if (!history) history = ZtgmGetChannelHistory(adapter, bit, 0, &type, name);
  if (!history && splitCapable(adapter, bit)) history = ZtgmGetChannelHistory(adapter, bit, 1, &type, name);

  MonitorConfigEntry entry{};
  bool listed = false;
  // A name from the history has to be found in the configuration file as well; if not, the monitor
  // is asked for its id and looked up by that.
  if (history && ZtgmFindMonitorConfigByName(adapter, name, &entry)) {
    RtlCopyMemory(context->monitorConfigName, name, kMonitorConfigNameBytes);
    listed = true;
  } else if (ZtgmQueryConnectedMonitorId(adapter, bit) == 0) {
    listed = ZtgmFindMonitorConfigByMonitorId(adapter, context->monitorId, &entry) != 0;
  }
  // A real DisplayPort monitor on a DisplayPort output keeps its own EDID and gets no synthesized
  // one.
  const bool dpMonitorOnDp = (bit == kDevDp5 || bit == kDevDp6) && (context->monitorType & kMonitorDp);
  if (listed && !dpMonitorOnDp && monitorFileKind(adapter) == 1) {
    ZtgmCopyMonitorConfigToDevice(adapter, context, &entry, 1);
    // The synthesis works on a copy, so the record keeps the bytes read from the monitor, which
    // ZtgmIsDeviceChanged compares against later.
    uint8_t scratch[kDeviceEdidBytes];
    RtlCopyMemory(scratch, context->edid, sizeof(scratch));
    // The table has to be emptied before the synthesis, or timings of an earlier monitor would
    // stay beside the new ones.
    ZtgmClearEdidTimingTable(adapter, bit);
    ZtgmSynthesizeMonitorEdid(adapter, scratch, static_cast<EdidTimingTable*>(context->edidTimingTable),
                              sizeof(scratch), bit, &entry);
  }
}

}  // namespace

// ---------------------------------------------------------------- EDID helpers
void ZtgmFixEdidChecksum(uint8_t* block) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kEdidBlock - 1; ++i) sum += block[i];
  // Makes the 128 bytes add up to 0 modulo 256. A sum of 0x1234 gives 0x100 - 0x34 = 0xCC; a low
  // byte of 0 gives 0x100, which the cast turns into 0. It has to run after any change to the
  // block.
  block[kEdidBlock - 1] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// Compares position by position, so content shifted by one byte counts as mostly different. Both
// buffers must hold length bytes.
uint32_t ZtgmCountEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t length) {
  uint32_t equal = 0;
  for (uint32_t i = 0; i < length; ++i) equal += a[i] == b[i] ? 1 : 0;
  return equal;
}

// The buffer must hold length bytes and belongs to the caller. FALSE covers a null buffer, an
// output without a port, an adapter without the library's extension and a failed read. The port
// lookup also updates ddcAddress.
BOOLEAN GETEDID_OLM(AdapterContext* adapter, uint8_t* buffer, uint32_t length, uint32_t deviceBit) {
  uint32_t port = 0;
  if (!buffer || !edidPort(adapter, deviceBit, &port) || !adapter->cbiosExtension) return FALSE;
  CBiosEdidRequest request = {};
  request.Size = sizeof(request);
  request.Port = port & 0xFF;
  request.Buffer = buffer;
  request.Length = length;
  request.Device = deviceBit;
  return CBiosGetEdid(adapter->cbiosExtension, &request) == CBIOS_STATUS_SUCCESS ? TRUE : FALSE;
}

uint32_t ZtgmAddEstablishedTimingToEdid(AdapterContext* adapter, uint32_t deviceBit, void* timingTable, uint8_t* edid,
                                        uint32_t packedSize, uint32_t refresh) {
  // Needs edidValid to be set already, which is why ZtgmInitDeviceMonitorInfo stores the result of
  // the read before it calls this.
  if (!edid || !ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit)->edidValid) return 0;
  if (!ZtgmEdidAddEstablishedTiming(deviceBit, edid, packedSize, refresh, static_cast<EdidTimingTable*>(timingTable))) {
    ZTG_PRINT(0, "Can not Add mode into Established block: failed\n");
    return 0;
  }
  // Done only after a successful change, because the added timing alters bytes that the checksum
  // covers.
  ZtgmFixEdidChecksum(edid);
  return 1;
}

uint32_t ZtgmAddDetailedTimingToEdid(AdapterContext* adapter, uint32_t deviceBit, void* timingTable, uint8_t* edid,
                                     uint32_t packedSize, uint32_t refresh) {
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  // On packed-pixel adapters a monitor found in the configuration file is accepted in place of a
  // valid EDID.
  const bool listed = packedPixel(adapter) && context->monitorConfigListed;
  if (!edid || (!context->edidValid && !listed)) return 0;
  if (!ZtgmEdidAddDetailedTiming(adapter, deviceBit, edid, packedSize, refresh,
                                 static_cast<EdidTimingTable*>(timingTable))) {
    ZTG_PRINT(0, "Can not Add mode into DetailedTiming block: failed\n");
    return 0;
  }
  ZtgmFixEdidChecksum(edid);
  return 1;
}

uint32_t ZtgmAddDviMonitorNameToEdid(AdapterContext*, uint8_t* edid, uint32_t monitorType) {
  static const uint8_t kNameHeader[5] = {0, 0, 0, 0xFC, 0};
  // The offsets of the four 18-byte descriptors in the base block. A descriptor starting with 0,
  // 0, 0, 0xFC, 0 already carries a monitor name, and the EDID is then left as it is.
  for (uint32_t offset : {54u, 72u, 90u, 108u}) {
    bool name = true;
    for (uint32_t i = 0; i < 5; ++i) name = name && edid[offset + i] == kNameHeader[i];
    if (name) return 1;
  }
  // Overwrites the third descriptor, whatever it held: five header bytes at 90 to 94 and 13 text
  // bytes at 95 to 107, just short of the next one at 108. Other monitor types get no name, yet
  // the result is still 1.
  if (monitorType == kMonitorDvi) {
    static const uint8_t kText[13] = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'D', 'V', 'I', 0x0A, 0x20};
    for (uint32_t i = 0; i < 5; ++i) edid[90 + i] = kNameHeader[i];
    for (uint32_t i = 0; i < 13; ++i) edid[95 + i] = kText[i];
    ZtgmFixEdidChecksum(edid);
  }
  return 1;
}

void ZtgmCopyMonitorConfigToDevice(AdapterContext*, DeviceContext* context, const MonitorConfigEntry* entry,
                                   uint32_t listed) {
  // A null entry leaves the record unchanged, including the listed flag from an earlier call.
  if (!entry) return;
  RtlCopyMemory(context->monitorConfigName, entry->name, kMonitorConfigNameBytes);
  context->monitorConfigModeCount = entry->modeCount;
  if (listed) {
    context->monitorConfigListed = 1;
    ZTG_PRINT(1, "    Device 0x%04x monitor setting is in the monitor configuration file!\n", context->deviceType);
    char name[kMonitorConfigNameBytes];
    RtlCopyMemory(name, context->monitorConfigName, sizeof(name));
    // The printed copy is terminated by force, since the name field may be filled to its last
    // byte; the record itself is not altered.
    name[sizeof(name) - 1] = 0;
    ZTG_PRINT(1, "    Device 0x%04x monitor setting name %s\n", context->deviceType, name);
  } else {
    context->monitorConfigListed = 0;
  }
}

void ZtgmDumpDeviceInfo(AdapterContext* adapter, uint32_t deviceBit) {
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  ZTG_PRINT(1, "  ZtgmInitDisplayDevices: Device 0x%08x initialized information as following:\n", deviceBit);
  ZTG_PRINT(1, "    MonitorType 0x%08x, split present %u, channels 0x%x, split monitor type 0x%08x\n", c->monitorType,
            c->splitPresent, c->splitChannels, c->splitMonitorType);
  ZTG_PRINT(1, "    Input signal types %u %u, monitor listed %u\n", c->inputSignalType[0], c->inputSignalType[1],
            c->monitorConfigListed);
}

// ---------------------------------------------------------------- detection
void ZtgmInitDisplayDevices(AdapterContext* adapter, uint32_t devices) {
  // The shift drops the bit to zero after the top position, and the first test ends the loop
  // there. Bits in gaps of kDeviceBitsAll are skipped inside.
  for (uint32_t bit = 1; bit && bit <= kDeviceBitsAll; bit <<= 1) {
    if (!(devices & bit) || !(bit & kDeviceBitsAll)) continue;
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (splitCapable(adapter, bit)) splitStatus(adapter, context, bit);
    monitorAttribute(adapter, context, bit);
    if (!context->monitorType) {
      // ZtgmSetDefaultMonitorType reads deviceType, and on a first pass the set-up that normally
      // writes it has not run yet.
      context->deviceType = bit;
      ZtgmSetDefaultMonitorType(context);
    }
    if (monitorFileKind(adapter) == 2) learnMonitorFromEdid(adapter, context);
    // Needs monitorType and the attributes settled by the steps above, since they decide which
    // set-up runs.
    setUpByClass(adapter, context, bit);
    if (packedPixel(adapter)) ZtgmDumpDeviceInfo(adapter, bit);
    ZtgmInitDeviceGammaNames(adapter, bit);
    ZtgmInitDevicePreferredMode(adapter, bit);
  }
  // Runs once for the whole set after the loop, so the binding to a configuration finds each
  // output's record already set up.
  ZtgmInitDeviceMonitorInfo(adapter, devices);
}

void ZtgmInitDeviceMonitorInfo(AdapterContext* adapter, uint32_t devices) {
  for (uint32_t bit = 1; bit && bit <= kDeviceBitsAll; bit <<= 1) {
    if (!(devices & bit) || !(bit & kDeviceBitsAll)) continue;
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    // Cleared before the read so that a failed one leaves no bytes of an earlier monitor behind.
    RtlZeroMemory(context->edid, sizeof(context->edid));
    context->edidValid = GETEDID_OLM(adapter, context->edid, kDeviceEdidBytes, bit) ? 1 : 0;
    uint8_t scratch[kEdidBlock];
    if (context->edidValid && (bit == kDevLcd || bit == kDevLcd2)) {
      // The added timings alter a copy of the first block and not the EDID in the record. The
      // timing table is emptied first so that repeated detection does not pile up entries.
      RtlCopyMemory(scratch, context->edid, sizeof(scratch));
      ZtgmClearEdidTimingTable(adapter, bit);
      // Sizes are packed as width and height, and the rate is in whole hertz, 60 and not 6000.
      ZtgmAddEstablishedTimingToEdid(adapter, bit, context->edidTimingTable, scratch, 800u << 16 | 600u, 60);
      ZtgmAddEstablishedTimingToEdid(adapter, bit, context->edidTimingTable, scratch, 1024u << 16 | 768u, 60);
    } else if (!context->edidValid) {
      ZtgmBuildGenericEdid(adapter, scratch, static_cast<EdidTimingTable*>(context->edidTimingTable),
                           sizeof(scratch), bit, 1);
    }
    // Comes last because it builds on the EDID just read, and because it may clear and refill the
    // timing table that the steps above have filled.
    if (packedPixel(adapter)) bindMonitorConfig(adapter, context, bit);
  }
}

NTSTATUS ZtgmIsDeviceChanged(AdapterContext* adapter, uint32_t deviceBit, uint32_t oldConnected, uint32_t newConnected,
                             uint32_t* changed) {
  // Exactly one supported bit is required: zero fails the first test and a mask of several the
  // second. *changed is not written on this path, so the caller has to look at the status first.
  if (!(adapter->supportedDeviceMask & deviceBit) || (deviceBit & (deviceBit - 1))) {
    ZTG_PRINT(0, "ZtgmIsDeviceChanged: ulDeviceType = 0x%x is not supported device!\n", deviceBit);
    return 87;
  }
  const bool n = (newConnected & deviceBit) != 0;
  const bool o = (oldConnected & deviceBit) != 0;
  // A plug or unplug is decided from the two masks alone; the EDID is read only if the output was
  // connected before and still is.
  if (n != o) {
    *changed = 1;
    return 0;
  }
  if (!n) {
    *changed = 0;
    return 0;
  }
  // The fresh EDID goes into a pool buffer and not into the record, whose bytes are the reference
  // for the comparison. It is released on the one path that follows.
  auto* buffer = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kDeviceEdidBytes, ZTGM_POOL_TAG));
  if (!buffer) {
    ZTG_PRINT(0, "ZtgmIsDeviceChanged: fail to allocate memory. \n");
    return STATUS_UNSUCCESSFUL;
  }
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  const bool read = GETEDID_OLM(adapter, buffer, kDeviceEdidBytes, deviceBit) != FALSE;
  // With no earlier EDID, one that can now be read means a new monitor, except on TV and HDTV.
  // With an earlier one, a failed read or fewer than 250 matching bytes counts as a change, so a
  // few differing bytes are tolerated.
  if (!context->edidValid) {
    *changed = (deviceBit != kDevTv && deviceBit != kDevHdtv && read) ? 1 : 0;
  } else {
    *changed = (!read || ZtgmCountEqualBytes(buffer, context->edid, kDeviceEdidBytes) < kEqualBytesForSameMonitor) ? 1 : 0;
  }
  ZtgmFreePool(buffer);
  return 0;
}
