// The gray-scale monitor request: the gray-scale mode of an output's
// channel, its LUT per input depth (read, written, saved to the registry
// and handed to the present path through the slot's LUT-updated flag), the
// LUT state, the four-part-tiled query, the board's capabilities, the
// monitor types and mode names of the configuration table, an output's
// monitor type, mode name and history state, the packed-pixel slot of an
// output and the mode a slot shows, the deletion of an output's monitor
// setting, and the choice of an output's monitor type and mode name (kept
// in the output's history). The mode name of a four-part tiled panel goes
// to its own handler.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/display_settings.h"
#include "adapter/ztgm_os.h"
#include "adapter/bios_services.h"
#include "adapter/edid_synthesis.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_history.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

namespace {

constexpr uint32_t kSplitClassMask = 0x1E0C30;
enum : uint32_t {
  kGetMode = 0,
  kSetMode = 1,
  kGetLut = 2,
  kSetLut = 3,
  kGetLutState = 4,
  kSetLutState = 5,
  kTypeCount = 6,
  kTypeNames = 7,
  kModeCount = 8,
  kModeNames = 9,
  kGetMonitorType = 10,
  kSetMonitorType = 11,
  kDeleteMonitorSetting = 12,
  kSetModeName = 13,
  kGetModeName = 14,
  kSlotOfDevice = 15,
  kHistoryState = 16,
  kGetDispTypeTech = 17,
  kCapabilities = 18,
  kCurrentViewMode = 19,
};

struct DepthRow {
  uint32_t code;
  uint32_t mode;
  uint32_t entries;  // words, or 256 colour records
  bool colour;
  const char* getName;  // as the get messages name it
  const char* setName;  // as the set messages name it
  const char* storedName;
};
constexpr DepthRow kDepths[] = {
    {1, kGrayMode8, 256, false, "8bpp", "8bpp", "8BPP"},
    {2, kGrayMode10, 1024, false, "10bpp", "10bpp", "10BPP"},
    {4, kGrayMode12, 4096, false, "12bpp", "12bpp", "12BPP"},
    {8, kGrayModeColor24, 256, true, "COLOR24", "color24", "COLOR24"},
    {16, kGrayModeColor30, 256, true, "COLOR32", "color32", "COLOR32"},
};

const DepthRow* depthRow(uint32_t code) {
  for (const DepthRow& row : kDepths)
    if (row.code == code) return &row;
  return nullptr;
}
// Bytes of a table on the wire: words, or three planes of 256 words.
uint32_t wireBytes(const DepthRow& row) { return row.colour ? 3 * 256 * 4 : row.entries * 4; }

uint32_t* grayTable(GrayscaleChannel* channel, uint32_t code) { return ZtgmGrayscaleTable(channel, code); }

struct Request {
  AdapterContext* adapter;
  uint32_t view;
  const uint32_t* in;
  uint32_t inLength;
  uint32_t* out;
  uint32_t outLength;
  uint32_t device;   // DeviceType bit
  uint32_t channel;  // 0 not split, 1 first, 2 second channel
  uint32_t word(uint32_t i) const { return in[i]; }
  bool outHolds(uint32_t bytes) const { return out && outLength >= bytes; }
  uint32_t z() const { return channel == 2 ? 1 : 0; }
};

GrayscaleOutput* outputOf(Request& r, bool create) { return ZtgmGrayscaleOutputOf(r.adapter, r.device, create); }
GrayscaleChannel* channelOf(Request& r, bool create) {
  GrayscaleOutput* o = outputOf(r, create);
  return o ? &o->channels[r.z()] : nullptr;
}

// The slot location of the request's channel: 2 the second channel, 1 the
// first of an output that carries packed pixels, else 0.
uint32_t locationOf(const Request& r) {
  return r.channel == 2 ? 2 : ((r.adapter->packedPixelDeviceMask & r.device) ? 1 : 0);
}

uint32_t slotOf(const Request& r) {
  const uint32_t want = locationOf(r);
  for (uint32_t i = 0; i < kHistorySlots; ++i) {
    const DeviceHistoryRecord& s = r.adapter->deviceHistory[i];
    if (s.device == r.device && s.location == want) return i;
  }
  return r.view;
}

// The three slot records: rebuilt from the present devices when forced
// reboots are off (changes apply at once), else the adapter's table.
void slotRecords(AdapterContext* a, DeviceHistoryRecord* records) {
  for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
    if (a->featureByte & kFeatureForcedRebootDisabled)
      ZtgmBuildDeviceHistoryRecord(&records[slot], a, slot, TRUE);
    else
      records[slot] = a->deviceHistoryCopy[slot];
  }
}
void markSlot(const Request& r, bool dirty) {
  const uint32_t slot = slotOf(r);
  if (slot >= kGrayscaleSlots) return;
  GrayscaleState& g = r.adapter->control.grayscale;
  if (dirty) g.slotLutDirty[slot] = 1;
  g.slotFlags[slot] |= kGraySlotLutUpdated;
}

uint32_t getMode(Request& r) {
  if (r.inLength < 8 || !r.outHolds(4)) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Get device  0x%04x mode(Zt_GRAYSCALE_Sub_GetMode): ", r.device);
  const GrayscaleChannel* c = channelOf(r, false);
  r.out[0] = c ? c->mode : 0;
  ZTG_PRINT(1, "      -->Device mode is %04d\n", static_cast<int>(r.out[0]));
  return kIoNoError;
}

uint32_t setMode(Request& r) {
  if (r.inLength < 12) return kIoInvalidParameter;
  GrayscaleChannel* c = channelOf(r, true);
  if (!c) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Set device 0x%04x mode(Zt_GRAYSCALE_Sub_SetMode):", r.device);
  c->mode = r.word(2);
  ZTG_PRINT(1, "      -->Device mode is%04d\n", static_cast<int>(c->mode));
  return kIoNoError;
}

uint32_t getLut(Request& r) {
  if (r.inLength < 12) return kIoInvalidParameter;
  const DepthRow* row = depthRow(r.word(2));
  if (!row) return kIoInvalidParameter;
  GrayscaleChannel* c = channelOf(r, false);
  const uint32_t mode = c ? c->mode : 0;
  if (mode != row->mode) {
    ZTG_PRINT(1, "!!!Get %s LUT, but device input signal type:%d\n", row->getName, static_cast<int>(mode));
    return kIoInvalidParameter;
  }
  if (!r.outHolds(wireBytes(*row))) {
    ZTG_PRINT(1, "!!!Get %s LUT, but LUT size not large enough!\n", row->getName);
    return kIoInvalidParameter;
  }
  const uint32_t* table = grayTable(c, row->code);
  if (!row->colour) {
    std::memcpy(r.out, table, wireBytes(*row));
    return kIoNoError;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t plane = 0; plane < 3; ++plane) r.out[plane * 256 + i] = table[i * 4 + plane];
  return kIoNoError;
}

void dumpTable(const uint32_t* words, uint32_t bytes) {
  ZTG_PRINT(2, "      **LUT as following: \n");
  for (uint32_t i = 0; i + 8 <= bytes / 4; i += 8)
    ZTG_PRINT(2, "      0x%8x ,0x%8x, 0x%8x,0x%8x,0x%8x,0x%8x,0x%8x,0x%8x\n", words[i], words[i + 1], words[i + 2],
              words[i + 3], words[i + 4], words[i + 5], words[i + 6], words[i + 7]);
}

uint32_t setLut(Request& r) {
  if (r.inLength < 16) return kIoInvalidParameter;
  const uint32_t save = r.word(2);
  const DepthRow* row = depthRow(r.word(3));
  if (!row) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Set device 0x%04x LUT: ", r.device);
  GrayscaleChannel* c = channelOf(r, false);
  const uint32_t mode = c ? c->mode : 0;
  if (mode != row->mode) {
    ZTG_PRINT(1, "!!!Input Signal Type %s, but device input signal type:%d\n", row->setName, static_cast<int>(mode));
    return kIoInvalidParameter;
  }
  if (r.inLength < 16 + wireBytes(*row)) {
    ZTG_PRINT(1, "!!!Input Signal Type %s, but LUT size not large enough!\n", row->setName);
    return kIoInvalidParameter;
  }
  ZTG_PRINT(1, "      -->set %s LUT, write to registry: %04d\n", row->storedName, static_cast<int>(save));
  uint32_t* table = grayTable(c, row->code);
  const uint32_t* data = r.in + 4;
  if (row->colour) {
    for (uint32_t i = 0; i < 256; ++i) {
      for (uint32_t plane = 0; plane < 3; ++plane) table[i * 4 + plane] = data[plane * 256 + i];
      table[i * 4 + 3] = 0;
    }
  } else {
    std::memcpy(table, data, wireBytes(*row));
  }
  if (save) ZtgmWritePackedPixelLut(r.adapter, r.device, r.channel == 2 ? 1 : 0, row->code, table);
  outputOf(r, false)->loadedCodes[r.z()] |= row->code;
  c->lutChanged = 1;
  markSlot(r, true);
  dumpTable(data, wireBytes(*row));
  return kIoNoError;
}

uint32_t getLutState(Request& r, DeviceContext* context) {
  if (r.inLength < 8 || !r.outHolds(4)) return kIoInvalidParameter;
  r.out[0] = context->lutEnabled[r.z()];
  return kIoNoError;
}

uint32_t setLutState(Request& r, DeviceContext* context) {
  if (r.inLength < 12) return kIoInvalidParameter;
  const uint32_t state = r.word(2);
  ZTG_PRINT(1, "    Set device: %04x LUT state: \n", r.device);
  if (state != context->lutEnabled[r.z()]) markSlot(r, true);
  context->lutEnabled[r.z()] = state;
  ZTG_PRINT(1, "      Set device LUT state to 0x%04d\n", static_cast<int>(state));
  ZtgmWritePackedPixelMonitorSelectHistory(r.adapter, r.device, r.z(), nullptr, nullptr, 0, kHistoryWriteLut);
  return kIoNoError;
}

uint32_t getDispTypeTech(Request& r, DeviceContext* context) {
  if (r.inLength < 8 || !r.outHolds(4)) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Get device  0x%04x display type tech(Zt_GRAYSCALE_Sub_GetDevDispTypeTech): ", r.device);
  r.out[0] = r.channel == 2 ? 0 : context->fourPartTiled;
  ZTG_PRINT(1, "      -->Device is 4PartTiled case:  is %04d\n", static_cast<int>(r.out[0]));
  return kIoNoError;
}

uint32_t capabilities(Request& r) {
  if (!r.outHolds(8)) return kIoInvalidParameter;
  const AdapterContext* a = r.adapter;
  const uint16_t vendor = a->subsystemVendorId, id = a->subsystemId;
  const bool medicalBoard = vendor == 0x12EA && (id == 1 || id == 2);
  uint32_t caps = (a->featureByte & kFeatureForcedRebootDisabled) ? 0x1 : 0;
  caps |= medicalBoard ? 0x2 : 0x4;
  if (a->boardClass == 2) caps |= 0x8;
  r.out[0] = caps;
  r.out[1] = (!medicalBoard && vendor == 0x5A74 && (id == 0x06F3 || id == 0x06F6)) ? 2 : 3;
  return kIoNoError;
}

// ---------------------------------------------------------------- monitor types
constexpr uint32_t kName = kMonitorConfigTextBytes;
const char* const kGenericModes[3] = {"Landscape", "Portrait(90  degree)", "Portrait(270 degree)"};

bool isGeneric(const char* name) {
  return strncmp(name, "generic_native_DP", kName) == 0 || strncmp(name, "generic_CRT", kName) == 0;
}
const MonitorConfigEntry* entryNamed(const AdapterContext* a, const char* name) {
  if (!a->monitorConfigTable) return nullptr;
  for (uint32_t i = 0; i < a->monitorConfigCount; ++i)
    if (std::memcmp(a->monitorConfigTable[i].name, name, kName) == 0) return &a->monitorConfigTable[i];
  return nullptr;
}
bool nameSeenBefore(const MonitorConfigEntry& e, uint32_t index) {
  for (uint32_t j = 0; j < index; ++j)
    if (std::memcmp(e.modes[j].name, e.modes[index].name, kName) == 0) return true;
  return false;
}
// The type name of a request, copied and terminated so a name filling its
// field cannot run past it.
void requestName(const Request& r, uint32_t word, char* name) {
  std::memcpy(name, r.in + word, kName);
  name[kName - 1] = 0;
}

uint32_t typeCount(Request& r) {
  if (!r.outHolds(4)) return kIoInvalidParameter;
  r.out[0] = r.adapter->monitorConfigTable ? r.adapter->monitorConfigCount : 0;
  return kIoNoError;
}

uint32_t typeNames(Request& r) {
  if (r.inLength < 8) return kIoInvalidParameter;
  const uint32_t n = r.word(1);
  const uint32_t count = r.adapter->monitorConfigTable ? r.adapter->monitorConfigCount : 0;
  if (n != count || (n && (!r.out || uint64_t(r.outLength) < uint64_t(n) * kName))) return kIoInvalidParameter;
  auto* out = reinterpret_cast<char*>(r.out);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(out + i * kName, r.adapter->monitorConfigTable[i].name, kName);
  return kIoNoError;
}

uint32_t modeCount(Request& r) {
  if (r.inLength < 4 + kName || !r.outHolds(4)) return kIoInvalidParameter;
  char name[kName];
  requestName(r, 1, name);
  r.out[0] = 0;
  if (isGeneric(name)) {
    r.out[0] = 3;
    return kIoNoError;
  }
  if (const MonitorConfigEntry* e = entryNamed(r.adapter, name)) {
    for (uint32_t i = 0; i < e->modeCount; ++i)
      if (!nameSeenBefore(*e, i)) ++r.out[0];
  }
  return kIoNoError;
}

uint32_t modeNames(Request& r) {
  if (r.inLength < 8 + kName) return kIoInvalidParameter;
  const uint32_t n = r.word(1);
  if (!r.out || uint64_t(r.outLength) < uint64_t(n) * kName) return kIoInvalidParameter;
  char name[kName];
  requestName(r, 2, name);
  auto* out = reinterpret_cast<char*>(r.out);
  if (isGeneric(name)) {
    if (r.outLength < 3 * kName) return kIoInsufficientBuffer;
    for (uint32_t i = 0; i < 3; ++i) {
      std::memset(out + i * kName, 0, kName);
      std::memcpy(out + i * kName, kGenericModes[i], std::strlen(kGenericModes[i]));
    }
    return kIoNoError;
  }
  const MonitorConfigEntry* e = entryNamed(r.adapter, name);
  if (!e) return kIoNoError;
  uint32_t written = 0;
  for (uint32_t i = 0; i < e->modeCount && written < n; ++i)
    if (!nameSeenBefore(*e, i)) std::memcpy(out + kName * written++, e->modes[i].name, kName);
  return kIoNoError;
}

uint32_t getModeName(Request& r, DeviceContext* context) {
  if (r.inLength < 8 || !r.outHolds(kName)) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Get device 0x%04x mode name\n", r.device);
  std::memcpy(r.out, context->channelMode[r.z()], kName);
  auto* text = reinterpret_cast<char*>(r.out);
  ZTG_PRINT(1, "    -->Device mode name is %.*s\n", static_cast<int>(strnlen(text, kName)), text);
  return kIoNoError;
}

// The output's monitor type name; a channel with no history takes the name
// of the entry that lists the monitor's id, or none.
uint32_t getMonitorType(Request& r, DeviceContext* context) {
  if (r.inLength < 8 || !r.outHolds(kName)) return kIoInvalidParameter;
  ZTG_PRINT(1, "  Get device: %04x monitor type:", r.device);
  auto* out = reinterpret_cast<char*>(r.out);
  if (r.channel != 0 && !(context->splitChannels & (1u << (r.channel - 1))))
    std::memset(out, 0, kName);
  else
    std::memcpy(out, context->monitorConfigName, kName);
  char name[kName] = {};
  uint32_t type = 0;
  if (!NT_SUCCESS(ZtgmReadPackedPixelMonitorSelectHistory(r.adapter, r.device, r.z(), kHistoryReadName, name, &type,
                                                          nullptr, nullptr))) {
    MonitorConfigEntry entry{};
    if (ZtgmFindMonitorConfigByMonitorId(r.adapter, context->monitorId, &entry))
      std::memcpy(out, entry.name, kName);
    else
      std::memset(out, 0, kName);
  }
  if (out[0])
    ZTG_PRINT(1, "  -->Current monitor type is %.*s\n", static_cast<int>(strnlen(out, kName)), out);
  else
    ZTG_PRINT(1, "  -->Current monitor type not exists!!\n");
  return kIoNoError;
}

// The slot of the output's channel: the first enabled one that holds it,
// else one the adapter's table still holds enabled while it is off now,
// else the first slot not enabled; none of these leaves the output alone.
uint32_t slotOfDevice(Request& r) {
  if (r.inLength < 8 || !r.outHolds(4)) return kIoInvalidParameter;
  DeviceHistoryRecord now[kHistorySlots];
  slotRecords(r.adapter, now);
  const DeviceHistoryRecord* table = r.adapter->deviceHistoryCopy;
  const uint32_t want = locationOf(r);
  auto holds = [&](const DeviceHistoryRecord& s) { return s.device == r.device && s.location == want; };
  for (uint32_t i = 0; i < kHistorySlots; ++i)
    if (holds(now[i]) && now[i].connected) return r.out[0] = i, kIoNoError;
  for (uint32_t i = 0; i < kHistorySlots; ++i)
    if (holds(table[i]) && table[i].connected && !now[i].connected) return r.out[0] = i, kIoNoError;
  for (uint32_t i = 0; i < kHistorySlots; ++i)
    if (!now[i].connected) return r.out[0] = i, kIoNoError;
  return kIoNoError;
}

constexpr char kLandscape[] = "Landscape", kPortrait90[] = "Portrait(90  degree)", kPortrait270[] = "Portrait(270 degree)";
bool portrait(const char* name) { return std::strcmp(name, kPortrait90) == 0 || std::strcmp(name, kPortrait270) == 0; }

// The tiled panel's record of a size in either order, among all four.
const ZtMode* tiledSizeOf(const DeviceContext* c, uint32_t width, uint32_t height) {
  for (const ZtMode& m : c->tiledModes)
    if ((m.width == width && m.height == height) || (m.width == height && m.height == width)) return &m;
  return nullptr;
}

// The mode a slot shows: {1, width, height, refresh in hundredths of a
// hertz, bits per pixel}, or all 0 for a slot that is not enabled. The CRT
// and the four-part tiled panels report their view's mode (a tiled panel
// showing one of its tiled sizes turned as its orientation has it); other
// outputs the mode their monitor type and mode name choose, else their
// preferred mode.
uint32_t currentViewMode(Request& r) {
  if (r.inLength < 8 || !r.outHolds(20)) return kIoInvalidParameter;
  const uint32_t slot = r.word(1);
  if (slot >= kHistorySlots) return kIoInvalidParameter;
  AdapterContext* a = r.adapter;
  std::memset(r.out, 0, 20);
  DeviceHistoryRecord now[kHistorySlots];
  slotRecords(a, now);
  const DeviceHistoryRecord& s = now[slot];
  if (!s.connected) {
    ZTG_PRINT(1, "      Escape function(Zt_GRAYSCALE_Sub_GetCurrentViewMode) Source %04d disabled\n", static_cast<int>(slot));
    return kIoNoError;
  }
  ZTG_PRINT(1, "      Escape function(Zt_GRAYSCALE_Sub_GetCurrentViewMode) Source %04d enabled\n", static_cast<int>(slot));
  r.out[0] = 1;
  const uint32_t device = s.device;
  DeviceContext* c = ZtgmCountDeviceBits(device) == 1 ? ZtgmGetDeviceContextFromDeviceType(a, device) : nullptr;
  const bool tiled = (device & (kDevDp5 | kDevDp6)) && c && c->fourPartTiled;
  if ((device & (kDevCrt | kDevCrt2)) || tiled) {
    // The slot's view; the third slot has none.
    if (slot >= kViewCount) return kIoNoError;
    const uint32_t* request = a->views[slot].lastRequest;
    r.out[1] = request[2], r.out[2] = request[3], r.out[3] = request[5], r.out[4] = request[0];
    // A tiled panel showing one of its tiled sizes reports it as its
    // orientation has it.
    const ZtMode* m = tiled ? tiledSizeOf(c, request[2], request[3]) : nullptr;
    if (m && std::strcmp(c->orientationName, kLandscape) == 0) {
      r.out[1] = m->width, r.out[2] = m->height;
    } else if (m && portrait(c->orientationName)) {
      r.out[1] = m->height, r.out[2] = m->width;
    }
    return kIoNoError;
  }
  r.out[4] = 32;
  MonitorConfigEntry entry{};
  MonitorConfigMode mode{};
  uint32_t index = 0;
  const uint32_t z = s.location == 2 ? 1 : 0;
  char modeName[kName] = {};
  if (c) std::memcpy(modeName, c->channelMode[z], kName);
  if (c && ZtgmFindMonitorConfigByName(a, c->monitorConfigName, &entry) &&
      ZtgmFindMonitorModeByName(&entry, modeName, &mode, &index)) {
    const MonitorConfigTiming timing{static_cast<uint32_t>(mode.dispTmgType), mode.deviceTmg[kTmgDotClock],
                                     mode.deviceTmg[kTmgHActive], mode.deviceTmg[kTmgHBlanking],
                                     mode.deviceTmg[kTmgVActive], mode.deviceTmg[kTmgVBlanking]};
    uint32_t hertz = 0;
    ZtgmCalRefreshrateFromTmg(a, device, &timing, &hertz);
    r.out[1] = mode.deviceTmg[kTmgHActive], r.out[2] = mode.deviceTmg[kTmgVActive], r.out[3] = hertz * 100;
    return kIoNoError;
  }
  uint32_t preferred[3] = {};
  ZtgmGetDevicePreferredMode(a, device, preferred);
  r.out[1] = preferred[0], r.out[2] = preferred[1], r.out[3] = preferred[2];
  return kIoNoError;
}

// True when the entry of that name is a four-part monitor (its first mode's
// composition is 6, 7 or 8).
bool fourPartEntry(AdapterContext* a, const char* name) {
  MonitorConfigEntry entry{};
  if (!ZtgmFindMonitorConfigByName(a, name, &entry) || !entry.modeCount || !entry.modes) return false;
  const int32_t composition = entry.modes[0].displayPartComposition;
  return composition >= 6 && composition <= 8;
}

// Forgets the monitor type and mode chosen for the output's channel (and
// the other channel's, when that names a four-part monitor, which spans
// both). With forced reboots off the output is set up again at once;
// otherwise the utility is told a restart is due.
uint32_t deleteMonitorSetting(Request& r) {
  if (r.inLength < 8) return kIoInvalidParameter;
  AdapterContext* a = r.adapter;
  ZTG_PRINT(1, "    Delete device 0x%04x monitor setting!!\n", r.device);
  constexpr ULONG kNamesAndModes = kHistoryWriteName | kHistoryWriteMode;
  const uint32_t other = r.z() ? 0 : 1;
  char name[kName] = {};
  uint32_t type = 0;
  if (NT_SUCCESS(ZtgmReadPackedPixelMonitorSelectHistory(a, r.device, other, kHistoryReadName, name, &type, nullptr,
                                                         nullptr)) &&
      fourPartEntry(a, name))
    ZtgmDeletePackedPixelMonitorSelectHistory(a, other, r.device, kNamesAndModes);
  ZtgmDeletePackedPixelMonitorSelectHistory(a, r.z(), r.device, kNamesAndModes);
  if (a->boardClass == 2) ZtgmSetEdid_OLM(a, nullptr, 0, r.device, r.z() + 1, 0, 0);
  if (a->featureByte & kFeatureForcedRebootDisabled) {
    ULONG found = 0;
    ZtgmBiosGetDevicesStatusDefault(a, r.device, &found, 0);
    ZtgmInitDisplayDevices(a, r.device);
  } else {
    a->control.grayscale.rebootRequired = 1;
  }
  return kIoNoError;
}

// ---------------------------------------------------------------- choosing a monitor type and mode
constexpr ULONG kHistoryGroups = kHistoryWriteName | kHistoryWriteMode;

bool fourPartMode(const MonitorConfigMode& m) {
  return m.displayPartComposition >= 6 && m.displayPartComposition <= 8;
}
// Input signal types 1, 2 and 4: COLOR24, DUALLINK_2X_COLOR24, GRAYSCALE10.
bool colourOrDeepGraySignal(uint32_t type) { return type == 1 || type == 2 || type == 4; }
bool crtClass(uint32_t device) { return (device & (kDevCrt | kDevCrt2)) != 0; }
// The history's monitor type: 0 for an output the adapter supports, else 16.
uint32_t historyType(const AdapterContext* a, uint32_t device) {
  return (a->supportedDeviceMask & device) ? 0 : 16;
}
bool otherChannelHasHistory(const Request& r, uint32_t other) {
  char name[kName] = {};
  uint32_t type = 0;
  return NT_SUCCESS(ZtgmReadPackedPixelMonitorSelectHistory(r.adapter, r.device, other, kHistoryReadName, name, &type,
                                                            nullptr, nullptr));
}

// The slot whose record a new monitor type replaces: the first of this
// output at the request's location; the CRT and DP5 take the last slot that
// holds them; else the request's view.
uint32_t replacedSlot(const Request& r, uint32_t z) {
  const DeviceHistoryRecord* slots = r.adapter->deviceHistory;
  const uint32_t want = z ? 2 : 1;
  for (uint32_t i = 0; i < kHistorySlots; ++i)
    if (slots[i].device == r.device && slots[i].location == want) return i;
  if (r.device & (kDevCrt | kDevDp5))
    for (uint32_t i = kHistorySlots; i-- > 0;)
      if (slots[i].device == r.device) return i;
  return r.view;
}

// Keeps the record of the slot the old monitor type showed on as
// "DeviceOld<slot>Info", so the boot-time device choice can find it.
void saveOldSlot(AdapterContext* a, uint32_t slot) {
  if (slot >= kHistorySlots) return;
  ULONG size = 0;
  auto* name = static_cast<PWSTR>(ZtgmAllocateNameBuffer(&size));
  if (!name) return;
  ZtgmStringPrintfW(name, size, ZT_WSTR("DeviceOld%xInfo"), slot);
  DeviceHistoryRecord record = a->deviceHistory[slot];
  ZtgmRegSetValue(a, name, &record, sizeof(record));
  ZtgmFreePool(name);
}

// Sets the output's monitor type to the named configuration entry. The
// entry's first mode must suit the output: a CRT takes no colour or 10-bit
// gray input, a DP panel the adapter does not drive natively no four-part
// monitor. A new type clears both channels' LUT states; a split output's
// other channel follows, except that a four-part monitor spans both and
// takes the first channel's history only.
uint32_t setMonitorType(Request& r, DeviceContext* context) {
  if (r.inLength < 8 + kName) return kIoInvalidParameter;
  AdapterContext* a = r.adapter;
  char name[kName];
  requestName(r, 2, name);
  MonitorConfigEntry entry{};
  const bool found = ZtgmFindMonitorConfigByName(a, name, &entry) != 0;
  const MonitorConfigMode* first = found && entry.modeCount && entry.modes ? &entry.modes[0] : nullptr;
  uint32_t type = historyType(a, r.device);
  if (first) {
    if (crtClass(r.device) && colourOrDeepGraySignal(first->inputSignalType)) return kIoInvalidParameter;
    if (r.device & (kDevDp5 | kDevDp6)) {
      if (!(a->supportedDeviceMask & r.device)) {
        if (fourPartMode(*first)) return kIoInvalidParameter;
        type = 16;
      } else if (colourOrDeepGraySignal(first->inputSignalType)) {
        return kIoInvalidParameter;
      }
    }
  }
  if (GrayscaleOutput* output = outputOf(r, true)) std::memcpy(output->pendingTypeName, name, kName);
  const bool fourPart = first && fourPartMode(*first);
  const uint32_t z = fourPart ? 0 : r.z();
  ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, name, nullptr, type, kHistoryWriteName);
  const bool boardEdid = a->boardClass == 2 && found && entry.edid;
  if (boardEdid) ZtgmSetEdid_OLM(a, entry.edid, 128, r.device, z + 1, 0, 0);
  if (std::memcmp(name, context->monitorConfigName, kName) != 0) {
    context->lutEnabled[0] = context->lutEnabled[1] = 0;
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, 0, nullptr, nullptr, 0, kHistoryWriteLut);
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, 1, nullptr, nullptr, 0, kHistoryWriteLut);
    saveOldSlot(a, replacedSlot(r, z));
  }
  const uint32_t other = z ? 0 : 1;
  if (otherChannelHasHistory(r, other) || (a->boardClass == 2 && (context->splitChannels & (1u << other)))) {
    if (fourPart) {
      ZtgmDeletePackedPixelMonitorSelectHistory(a, 1, r.device, kHistoryGroups);
    } else {
      ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, other, name, nullptr, type, kHistoryWriteName);
      if (boardEdid) ZtgmSetEdid_OLM(a, entry.edid, 128, r.device, other + 1, 0, 0);
    }
  }
  std::memcpy(context->monitorConfigName, name, kName);
  bool empty = true;
  for (uint32_t i = 0; i < kName && empty; ++i) empty = name[i] == 0;
  if (!found && empty) {
    std::memset(context->monitorConfigName, 0, kName);
    ZtgmDeletePackedPixelMonitorSelectHistory(a, z, r.device, kHistoryGroups);
  }
  if (a->featureByte & kFeatureForcedRebootDisabled) {
    ULONG present = 0;
    ZtgmBiosGetDevicesStatusDefault(a, r.device, &present, 0);
    ZtgmInitDisplayDevices(a, r.device);
  }
  return kIoNoError;
}

// A four-part tiled panel's orientation: the view's size turns when the
// orientation asks for the other shape (a landscape of a portrait size, a
// portrait of a landscape one); the name goes to the history as a
// landscape or portrait degree, and a turned size that is one of the
// panel's tiled sizes becomes the first channel's mode and the slot's
// registry default.
uint32_t setTiledModeName(Request& r, DeviceContext* context) {
  AdapterContext* a = r.adapter;
  char name[kName];
  requestName(r, 2, name);
  const uint32_t slot = slotOf(r);
  // The slot's view; the third slot shows the request's.
  const uint32_t view = slot < kViewCount ? slot : r.view < kViewCount ? r.view : 0;
  const uint32_t* request = a->views[view].lastRequest;
  const uint32_t w = request[2], h = request[3];
  bool matched = false;
  for (const ZtMode& m : context->tiledModes) matched |= m.width == h && m.height == w;
  const bool wantsPortrait = portrait(name);
  const bool swap = wantsPortrait ? !matched : matched;
  bool degreeWritten = false;
  if (!wantsPortrait) {
    context->orientation[0] = std::strcmp(name, kLandscape) == 0 ? 0 : 2;
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, 0, nullptr, name, 0, kHistoryWriteLandscape);
  } else {
    const bool ninety = std::strcmp(name, kPortrait90) == 0;
    context->orientation[1] = ninety ? 1 : 3;
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, 0, nullptr, name, 0, kHistoryWritePortrait);
    if (std::strcmp(context->orientationName, ninety ? kPortrait270 : kPortrait90) == 0) {
      std::memcpy(context->orientationName, name, kName);
      degreeWritten = true;
    }
  }
  if (!swap && !degreeWritten) return kIoNoError;
  const uint32_t tw = swap ? h : w, th = swap ? w : h;
  const uint32_t count = context->tiledModeCount < 4 ? context->tiledModeCount : 4;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = context->tiledModes[i];
    if (!((m.width == tw && m.height == th) || (m.width == th && m.height == tw))) continue;
    std::memcpy(context->channelMode[0], name, kName);
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, 0, nullptr, name, 0, kHistoryWriteMode);
    ZtgmWriteMonitorRegistryDefaults(a, r.device, slot, tw, th);
    break;
  }
  return kIoNoError;
}

// Sets the mode of the output's monitor type by name. A CRT keeps any name
// (its modes are the generic orientations). Other outputs take a mode of
// their stored monitor type: its scan-line direction becomes the channel's
// portrait degree (directions 1 and 3) or landscape degree (0 and 2), and
// its size the monitor's registry default for the slot. The name becomes
// the channel's mode name at once only when forced reboots are off.
uint32_t setModeName(Request& r, DeviceContext* context) {
  if (r.inLength < 8 + kName) return kIoInvalidParameter;
  AdapterContext* a = r.adapter;
  ZTG_PRINT(1, "    Set device 0x%04x mode name\n", r.device);
  if ((r.device & (kDevDp5 | kDevDp6)) && context->fourPartTiled) return setTiledModeName(r, context);
  char name[kName];
  requestName(r, 2, name);
  uint32_t z = r.z();
  if (crtClass(r.device)) {
    std::memcpy(context->channelMode[z], name, kName);
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, nullptr, name, 0, kHistoryWriteMode);
  } else {
    MonitorConfigEntry entry{};
    MonitorConfigMode mode{};
    uint32_t index = 0;
    if (!ZtgmFindMonitorConfigByName(a, context->monitorConfigName, &entry) ||
        !ZtgmFindMonitorModeByName(&entry, name, &mode, &index))
      return kIoInvalidParameter;
    const bool fourPart = entry.modeCount && entry.modes && fourPartMode(entry.modes[0]);
    if (fourPart) z = 0;
    // The degree values of the history hold the mode's name.
    const int32_t direction = mode.scanlineDirection;
    if (direction != 0 && direction != 2) {
      context->orientation[z * 2 + 1] = static_cast<uint32_t>(direction);
      ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, nullptr, name, 0, kHistoryWritePortrait);
    } else {
      context->orientation[z * 2] = static_cast<uint32_t>(direction);
      ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, nullptr, name, 0, kHistoryWriteLandscape);
    }
    const uint32_t type = historyType(a, r.device);
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, nullptr, name, 0, kHistoryWriteMode);
    ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, z, context->monitorConfigName, nullptr, type,
                                             kHistoryWriteName);
    const uint32_t other = z ? 0 : 1;
    if (otherChannelHasHistory(r, other)) {
      if (fourPart)
        ZtgmDeletePackedPixelMonitorSelectHistory(a, 1, r.device, kHistoryGroups);
      else
        ZtgmWritePackedPixelMonitorSelectHistory(a, r.device, other, context->monitorConfigName, nullptr, type,
                                                 kHistoryWriteName);
    }
    const uint32_t slot = slotOf(r);
    ZtgmWriteMonitorRegistryDefaults(a, r.device, slot, mode.deviceTmg[kTmgHActive], mode.deviceTmg[kTmgVActive]);
  }
  if (a->featureByte & kFeatureForcedRebootDisabled) std::memcpy(context->channelMode[z], name, kName);
  return kIoNoError;
}

uint32_t historyState(Request& r) {
  if (r.inLength < 8 || !r.outHolds(4)) return kIoInvalidParameter;
  ZTG_PRINT(1, "    Get device: 0x%04x history state", r.device);
  char name[kName] = {};
  uint32_t type = 0;
  const bool exists = NT_SUCCESS(ZtgmReadPackedPixelMonitorSelectHistory(r.adapter, r.device, r.z(), kHistoryReadName,
                                                                         name, &type, nullptr, nullptr));
  r.out[0] = exists ? 1 : 0;
  ZTG_PRINT(1, exists ? "    -->Device history exists in the registry\n"
                      : "    -->Device history not exists in the registry\n");
  return kIoNoError;
}

}  // namespace

static_assert(kGrayscaleOutputs >= kDeviceContextCount, "a record for every device");

// The record of the device's channels; created on first use while a free
// one is left (null when none is).
GrayscaleOutput* ZtgmGrayscaleOutputOf(AdapterContext* adapter, uint32_t device, BOOLEAN create) {
  if (!adapter || !device) return nullptr;
  GrayscaleState& g = adapter->control.grayscale;
  for (GrayscaleOutput& o : g.outputs)
    if (o.device == device) return &o;
  if (!create) return nullptr;
  for (GrayscaleOutput& o : g.outputs) {
    if (o.device) continue;
    std::memset(&o, 0, sizeof(o));
    o.device = device;
    return &o;
  }
  return nullptr;
}

uint32_t* ZtgmGrayscaleTable(GrayscaleChannel* channel, uint32_t code) {
  if (!channel) return nullptr;
  switch (code) {
    case 1: return channel->lut8;
    case 2: return channel->lut10;
    case 4: return channel->lut12;
    case 8: return &channel->color24[0][0];
    case 16: return &channel->color32[0][0];
    default: return nullptr;
  }
}

uint32_t ZtgmGrayscaleIoctl(AdapterContext* adapter, uint32_t view, void* input, uint32_t inputLength, void* output,
                            uint32_t outputLength) {
  if (!adapter || !input || inputLength < 4) return kIoInvalidParameter;
  Request r{adapter, view, static_cast<const uint32_t*>(input), inputLength, static_cast<uint32_t*>(output),
            outputLength, 0, 0};
  const uint32_t function = r.word(0);
  if (function == kCapabilities) return capabilities(r);
  if (function == kTypeCount) return typeCount(r);
  if (function == kTypeNames) return typeNames(r);
  if (function == kModeCount) return modeCount(r);
  if (function == kModeNames) return modeNames(r);
  if (function == kCurrentViewMode) return currentViewMode(r);
  if (function > kSetLutState && function != kGetDispTypeTech && function != kGetModeName &&
      function != kHistoryState && function != kGetMonitorType && function != kSlotOfDevice &&
      function != kDeleteMonitorSetting && function != kSetMonitorType && function != kSetModeName)
    return kIoInvalidParameter;
  if (inputLength < 8) return kIoInvalidParameter;
  r.device = ZtgmFromUtilityDeviceBits(r.word(1));
  if (r.device & kSplitClassMask) {
    ULONG channel = 0;
    r.device = ZtgmTargetBitToDeviceChannel(adapter, r.device, &channel);
    r.channel = channel;
  }
  // One existing output: a set of several or an unknown bit has no context.
  if (ZtgmCountDeviceBits(r.device) != 1 || !(r.device & kDeviceBitsAll)) return kIoInvalidParameter;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, r.device);
  switch (function) {
    case kGetMode: return getMode(r);
    case kSetMode: return setMode(r);
    case kGetLut: return getLut(r);
    case kSetLut: return setLut(r);
    case kGetLutState: return getLutState(r, context);
    case kSetLutState: return setLutState(r, context);
    case kGetModeName: return getModeName(r, context);
    case kGetMonitorType: return getMonitorType(r, context);
    case kHistoryState: return historyState(r);
    case kSlotOfDevice: return slotOfDevice(r);
    case kDeleteMonitorSetting: return deleteMonitorSetting(r);
    case kSetMonitorType: return setMonitorType(r, context);
    case kSetModeName: return setModeName(r, context);
    default: return getDispTypeTech(r, context);
  }
}
