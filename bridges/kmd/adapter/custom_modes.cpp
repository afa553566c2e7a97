// Custom modes. Each output's table holds at most 200 entries ordered by
// format code; within a format the default entry (index 0) comes first and
// the user's sizes follow by ascending packed size. Every add and removal
// rewrites the output's table in the registry as text; the tables are read
// back at boot, and the modes of an output's list whose size is a custom
// entry's timing size carry the custom size.
#include "custom_modes.h"

#include <cstdio>
#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "display_neighbours.h"
#include "hdmi_settings.h"
#include "mode_set.h"
#include "mode_list.h"
#include "trace_log.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kOutputEntryBytes = 57, kSlotEntryBytes = 55;
constexpr uint32_t kEntryTextMax = 64;
constexpr uint32_t kCapsHdmiFormats = 0x200;
constexpr uint32_t kNameChars = 64;

struct FormatName {
  uint32_t code;
  const char* name;
};
constexpr FormatName kHdtvNames[] = {{0, "1080P_60HZ"},  {16, "1080I_60HZ"}, {32, "720P_60HZ"},
                                     {48, "480P_60HZ"},  {64, "480I_60HZ"},  {128, "1080P_50HZ"},
                                     {144, "1080I_50HZ"}, {160, "720P_50HZ"}, {176, "576P_50HZ"}};
constexpr uint32_t kHdtvOtherCode = 192;  // "576I_50HZ"

bool enabled(const AdapterContext* a) { return a && (a->featureFlags & kOptionCustomModes); }

DeviceContext* contextOf(AdapterContext* a, uint32_t device) {
  return device && (device & kDeviceBitsAll) == device && !(device & (device - 1))
             ? ZtgmGetDeviceContextFromDeviceType(a, device)
             : nullptr;
}

bool hdmiFormats(AdapterContext* a, uint32_t device) {
  const DeviceContext* c = contextOf(a, device);
  return c && (c->scalingCaps & kCapsHdmiFormats);
}

CustomModeTable* tableOf(AdapterContext* a, uint32_t device) {
  const DeviceContext* c = contextOf(a, device);
  return c ? &a->modeSet.customModes[c->deviceIndex & 15] : nullptr;
}

void outputName(AdapterContext* a, const DeviceContext* c, const char16_t* suffix, WCHAR* name) {
  name[0] = 0;
  ZtgmBuildDeviceValueName(a, c, name, kNameChars);
  ZtgmStringCatW(name, kNameChars * sizeof(WCHAR), reinterpret_cast<PCWSTR>(suffix));
}

void slotName(uint32_t slot, const char* suffix, WCHAR* name) {
  char narrow[kNameChars];
  std::snprintf(narrow, sizeof narrow, "HDMI_USED_%u%s", slot, suffix);
  uint32_t i = 0;
  for (; narrow[i] && i + 1 < kNameChars; ++i) name[i] = static_cast<WCHAR>(narrow[i]);
  name[i] = 0;
}

CustomMode* allocTable() {
  const SIZE_T bytes = kCustomModeCapacity * sizeof(CustomMode);
  auto* t = static_cast<CustomMode*>(ZtgmAllocPool(PagedPool, bytes, ZTGM_POOL_TAG));
  if (t) std::memset(t, 0, bytes);
  return t;
}

void freeTable(CustomModeTable* t) {
  if (t->entries) ZtgmFreePool(t->entries);
  t->entries = nullptr;
  t->count = 0;
}

// A decimal number ended by `stop`; false on a missing separator or a value
// past the 32-bit range.
bool number(const char*& p, const char* stop, uint32_t* out) {
  uint64_t v = 0;
  const char* q = p;
  while (*q >= '0' && *q <= '9') {
    v = v * 10 + static_cast<uint32_t>(*q - '0');
    if (v > 0x7FFFFFFFu) return false;
    ++q;
  }
  if (q == p || std::strncmp(q, stop, std::strlen(stop)) != 0) return false;
  *out = static_cast<uint32_t>(v);
  p = q + std::strlen(stop);
  return true;
}

uint32_t formatOfName(AdapterContext* a, uint32_t device, const char* name, size_t length) {
  if (device == kDevHdtv) {
    for (const FormatName& f : kHdtvNames) {
      const size_t n = std::strlen(f.name);
      if (length >= n && std::strncmp(name, f.name, n) == 0) return f.code;
    }
    return kHdtvOtherCode;
  }
  if (hdmiFormats(a, device)) return ZtgmHexStringToValue(name, length < 8 ? static_cast<uint32_t>(length) : 8);
  return 0;
}

void insertAt(CustomModeTable* t, uint32_t i, const CustomMode& e, uint32_t index) {
  std::memmove(&t->entries[i + 1], &t->entries[i], (t->count - i) * sizeof(CustomMode));
  t->entries[i] = e;
  t->entries[i].index = index;
  ++t->count;
}

void removeAt(CustomModeTable* t, uint32_t i) {
  std::memmove(&t->entries[i], &t->entries[i + 1], (t->count - i - 1) * sizeof(CustomMode));
  --t->count;
  t->entries[t->count] = CustomMode{};
}

bool sameCustom(const CustomMode& x, const CustomMode& e) {
  return x.index != 0 && x.format == e.format && x.reserved == e.reserved && x.size == e.size &&
         x.bytesPerPixel == e.bytesPerPixel && x.refresh == e.refresh;
}

void persist(AdapterContext* a, DeviceContext* c, const CustomModeTable* t) {
  if (c->scalingCaps & kCapsHdmiFormats)
    ZtgmWriteCustomModeToRegistry(a, t, c, c->tail.customModeSlot);
  else
    ZtgmWriteDeviceCustomModes(a, c->deviceType);
}

ULONG writeTable(AdapterContext* a, const CustomModeTable* t, const DeviceContext* c, const WCHAR* numberName,
                 const WCHAR* tableName, uint32_t entryBytes) {
  ULONG count = t->count;
  ZtgmRegSetValue(a, const_cast<PWSTR>(numberName), &count, sizeof(count));
  if (count == 0) {
    uint8_t empty[2] = {0, 0};
    ZtgmRegSetValue(a, const_cast<PWSTR>(tableName), empty, sizeof(empty));
    return 1;
  }
  const ULONG bytes = count * entryBytes;
  auto* text = static_cast<char*>(ZtgmAllocPool(PagedPool, bytes, ZTGM_POOL_TAG));
  if (!text) {
    char narrow[kNameChars] = {};
    for (uint32_t i = 0; numberName[i] && numberName[i] != '.' && i + 1 < kNameChars; ++i)
      narrow[i] = static_cast<char>(numberName[i]);
    ZTG_PRINT(0, "ZtgmWriteCustomModeToRegistry: Alloc error for device %s", narrow);
    return 0;
  }
  std::memset(text, 0, bytes);
  uint32_t at = 0;
  for (uint32_t i = 0; i < count && t->entries; ++i) {
    const uint32_t n = ZtgmFormatCustomModeText(a, &t->entries[i], c->deviceType, text + at, bytes - at);
    if (!n) break;
    at += n;
  }
  ZtgmRegSetValue(a, const_cast<PWSTR>(tableName), text, bytes);
  ZtgmFreePool(text);
  return 1;
}

// Reads one table's Number and Table values into t; false when the Number
// value is absent.
bool loadTable(AdapterContext* a, CustomModeTable* t, const WCHAR* numberName, const WCHAR* tableName,
               uint32_t device, const char* deviceName) {
  ULONG count = 0;
  if (ZtgmRegQueryDword(a, const_cast<PWSTR>(numberName), &count) != 0) return false;
  if (count > kCustomModeCapacity) {
    ZTG_PRINT(0, "ZtgmInitCustomModeTable: custom mode number too large");
    t->count = 0;
    return true;
  }
  auto* text = static_cast<char*>(ZtgmAllocPool(PagedPool, kCustomModeTextBytes + 1, ZTGM_POOL_TAG));
  if (!text) {
    ZTG_PRINT(0, "ZtgmInitCustomModeTable: Alloc error for device %s", deviceName);
    t->count = 0;
    return true;
  }
  std::memset(text, 0, kCustomModeTextBytes + 1);
  ULONG length = 0;
  if (ZtgmRegQueryBuffer(a, const_cast<PWSTR>(tableName), REG_BINARY, text, kCustomModeTextBytes, &length) != 0) {
    t->count = 0;
    ZtgmFreePool(text);
    return true;
  }
  freeTable(t);
  t->entries = allocTable();
  if (!t->entries) {
    ZTG_PRINT(0, "ZtgmInitCustomModeTable: Alloc error for device %s", deviceName);
  } else {
    t->count = ZtgmReadCustomModeDataFromString(a, text, t->entries, count, device);
  }
  ZtgmFreePool(text);
  return true;
}

void narrowName(AdapterContext* a, const DeviceContext* c, char* out) {
  WCHAR wide[kNameChars];
  wide[0] = 0;
  ZtgmBuildDeviceValueName(a, c, wide, kNameChars);
  uint32_t i = 0;
  for (; wide[i] && i + 1 < kNameChars; ++i) out[i] = static_cast<char>(wide[i]);
  out[i] = 0;
}

}  // namespace

// ---------------------------------------------------------------- text form
uint32_t ZtgmFormatCustomModeText(AdapterContext* a, const CustomMode* e, uint32_t device, char* out, uint32_t size) {
  if (!e || !out || !size) return 0;
  char name[16] = "";
  if (device == kDevHdtv) {
    const char* n = "576I_50HZ";
    for (const FormatName& f : kHdtvNames)
      if (f.code == e->format) n = f.name;
    std::snprintf(name, sizeof name, "%s", n);
  } else if (hdmiFormats(a, device)) {
    std::snprintf(name, sizeof name, "%08X", e->format);
  }
  char text[kEntryTextMax];
  const int n = std::snprintf(text, sizeof text, "%s.%02u.%u.%u.%02uBPP.%05uHZ%u.%u.;", name, e->index, e->size >> 16,
                              e->size & 0xFFFF, e->bytesPerPixel * 8, e->refresh, e->timingSize >> 16,
                              e->timingSize & 0xFFFF);
  if (n <= 0 || static_cast<uint32_t>(n) >= size || n >= static_cast<int>(sizeof text)) return 0;
  std::memcpy(out, text, static_cast<size_t>(n) + 1);
  return static_cast<uint32_t>(n);
}

uint32_t ZtgmReadCustomModeDataFromString(AdapterContext* a, const char* text, CustomMode* table, uint32_t expected,
                                          uint32_t device) {
  if (!a || !text || !table || expected == 0) return 0;
  if (expected > kCustomModeCapacity) expected = kCustomModeCapacity;
  DeviceContext* c = contextOf(a, device);
  const char* p = text;
  uint32_t stored = 0, timing = 0;
  while (stored < expected) {
    const char* dot = std::strchr(p, '.');
    if (!dot) break;
    const uint32_t format = formatOfName(a, device, p, static_cast<size_t>(dot - p));
    p = dot + 1;
    uint32_t index = 0, w = 0, h = 0, bits = 0, refresh = 0;
    if (!number(p, ".", &index) || !number(p, ".", &w) || !number(p, ".", &h) || !number(p, "BPP.", &bits) ||
        !number(p, "HZ", &refresh))
      break;
    if (*p == ';') {
      ++p;
    } else {
      uint32_t tw = 0, th = 0;
      if (!number(p, ".", &tw) || !number(p, ".", &th) || *p != ';') break;
      ++p;
      timing = tw << 16 | (th & 0xFFFF);
    }
    table[stored++] = CustomMode{device, format, index, 0, w << 16 | (h & 0xFFFF), bits / 8, refresh, timing};
    if (c && c->deviceType) ZtgmSetModeCustomFlags(a, c, w, h, timing >> 16, timing & 0xFFFF);
  }
  if (stored < expected) ZTG_PRINT(0, "ZtgmReadCustomModeDataFromString: custom mode number less!");
  return stored;
}

// ---------------------------------------------------------------- registry
ULONG ZtgmWriteCustomModeToRegistry(AdapterContext* a, const CustomModeTable* t, DeviceContext* c, uint32_t slot) {
  if (!a || !t || !c) return 0;
  WCHAR number[kNameChars], table[kNameChars];
  slotName(slot, ".CustomModes.Number", number);
  slotName(slot, ".CustomModes.Table", table);
  return writeTable(a, t, c, number, table, kSlotEntryBytes);
}

ULONG ZtgmWriteDeviceCustomModes(AdapterContext* a, uint32_t device) {
  DeviceContext* c = contextOf(a, device);
  if (!c) return 0;
  WCHAR number[kNameChars], table[kNameChars];
  outputName(a, c, u".CustomModes.Number", number);
  outputName(a, c, u".CustomModes.Table", table);
  return writeTable(a, tableOf(a, device), c, number, table, kOutputEntryBytes);
}

ULONG ZtgmInitCustomModeTable(AdapterContext* a) {
  if (!a) return 0;
  for (uint32_t index = 0; index < kDeviceContextCount; ++index) {
    const uint32_t device = ZtgmDeviceIndexToDeviceBit(index);
    if (!(device & a->supportedDeviceMask)) continue;
    DeviceContext* c = contextOf(a, device);
    if (!c) continue;
    WCHAR number[kNameChars], table[kNameChars];
    outputName(a, c, u".CustomModes.Number", number);
    outputName(a, c, u".CustomModes.Table", table);
    char name[kNameChars];
    narrowName(a, c, name);
    loadTable(a, &a->modeSet.customModes[c->deviceIndex & 15], number, table, device, name);
  }
  ModeSetState& ms = a->modeSet;
  ULONG recent = 0;
  ms.hdmiRecentSlot = ZtgmRegQueryDword(a, ZT_WSTR("HDMI_USED_RECENTLY"), &recent) == 0 && recent <= 9
                          ? static_cast<int32_t>(recent)
                          : -1;
  for (uint32_t slot = 0; slot < kHdmiSlots; ++slot) {
    std::memset(ms.hdmiSlotEdid[slot], 0, sizeof(ms.hdmiSlotEdid[slot]));
    WCHAR name[kNameChars];
    slotName(slot, ".EDID", name);
    ULONG length = 0;
    const bool found =
        ZtgmRegQueryBuffer(a, name, REG_BINARY, ms.hdmiSlotEdid[slot], sizeof(ms.hdmiSlotEdid[slot]), &length) == 0;
    if (!found && static_cast<int32_t>(slot) == ms.hdmiRecentSlot) ms.hdmiRecentSlot = -1;
  }
  return 1;
}

// An HDMI output takes the monitor slot whose EDID is its own; a monitor
// seen for the first time takes the slot after the one used last (the
// oldest in turn), and the output's own table is copied into it.
void ZtgmInitHdmiUsedSlot(AdapterContext* a, uint32_t deviceBit) {
  DeviceContext* c = contextOf(a, deviceBit);
  if (!c) return;
  ModeSetState& ms = a->modeSet;
  uint32_t slot = 0;
  bool match = false;
  if (ms.hdmiRecentSlot >= 0) {
    for (uint32_t s = 0; s < kHdmiSlots && !match; ++s)
      if (std::memcmp(c->edid, ms.hdmiSlotEdid[s], sizeof(ms.hdmiSlotEdid[s])) == 0) {
        slot = s;
        match = true;
      }
    if (!match) slot = (static_cast<uint32_t>(ms.hdmiRecentSlot) + 1) % kHdmiSlots;
  }
  c->tail.customModeSlot = slot;
  CustomModeTable* t = &ms.customModes[c->deviceIndex & 15];
  char name[kNameChars];
  narrowName(a, c, name);
  WCHAR number[kNameChars], table[kNameChars];
  if (match) {
    slotName(slot, ".CustomModes.Number", number);
    slotName(slot, ".CustomModes.Table", table);
    if (!loadTable(a, t, number, table, deviceBit, name)) t->count = 0;
    return;
  }
  ms.hdmiRecentSlot = static_cast<int32_t>(slot);
  std::memcpy(ms.hdmiSlotEdid[slot], c->edid, sizeof(ms.hdmiSlotEdid[slot]));
  ULONG recent = slot;
  ZtgmRegSetValue(a, ZT_WSTR("HDMI_USED_RECENTLY"), &recent, sizeof(recent));
  WCHAR edidName[kNameChars];
  slotName(slot, ".EDID", edidName);
  ZtgmRegSetValue(a, edidName, ms.hdmiSlotEdid[slot], sizeof(ms.hdmiSlotEdid[slot]));
  outputName(a, c, u".CustomModes.Number", number);
  outputName(a, c, u".CustomModes.Table", table);
  if (!loadTable(a, t, number, table, deviceBit, name)) t->count = 0;
  ZtgmWriteCustomModeToRegistry(a, t, c, slot);
}

void ZtgmFreeCustomModeTables(AdapterContext* a) {
  if (!a) return;
  for (CustomModeTable& t : a->modeSet.customModes) freeTable(&t);
}

// ---------------------------------------------------------------- add and remove
ULONG ZtgmAddOneCustomMode(AdapterContext* a, DeviceContext* c, const CustomMode* e, uint32_t kind) {
  if (!enabled(a) || !c || !e) return 0;
  if (e->size == (c->width << 16 | (c->height & 0xFFFF)) && c->width) return 1;
  if (e->size == c->nativeSize) return 0;
  CustomModeTable* t = tableOf(a, e->device);
  if (!t) return 0;
  bool formatPresent = false;
  for (uint32_t i = 0; t->entries && i < t->count; ++i) formatPresent |= t->entries[i].format == e->format;
  const uint32_t needed = (kind != 1 && !formatPresent) ? 2 : 1;
  if (t->count + needed > kCustomModeCapacity) {
    ZTG_PRINT(0, "ZtgmAddOneCustomMode: overflow!");
    return 0;
  }
  if (!t->entries) {
    t->entries = allocTable();
    if (!t->entries) {
      char name[kNameChars];
      narrowName(a, c, name);
      ZTG_PRINT(0, "ZtgmAddOneCustomMode: Alloc error for device %s", name);
      t->count = 0;
      return 0;
    }
  }
  for (uint32_t i = 0; i < t->count; ++i)
    if (sameCustom(t->entries[i], *e)) {
      ZTG_PRINT(0, "ZtgmAddOneCustomMode: mode already added!");
      return 1;
    }
  uint32_t i = 0;
  while (i < t->count && t->entries[i].format < e->format) ++i;
  if (kind == 1) {
    if (i < t->count && t->entries[i].format == e->format && t->entries[i].index == 0) {
      t->entries[i] = *e;
      t->entries[i].index = 0;
    } else {
      insertAt(t, i, *e, 0);
    }
  } else if (i == t->count || t->entries[i].format != e->format) {
    insertAt(t, i, *e, 0);
    insertAt(t, i + 1, *e, 1);
  } else {
    while (i < t->count && t->entries[i].format == e->format &&
           (t->entries[i].index == 0 || t->entries[i].size <= e->size))
      ++i;
    const uint32_t index = i > 0 && t->entries[i - 1].format == e->format ? t->entries[i - 1].index + 1 : 1;
    insertAt(t, i, *e, index);
    for (uint32_t j = i + 1; j < t->count && t->entries[j].format == e->format; ++j) ++t->entries[j].index;
  }
  persist(a, c, t);
  return 1;
}

ULONG ZtgmRemoveOneCustomMode(AdapterContext* a, DeviceContext* c, const CustomMode* e) {
  if (!enabled(a) || !c || !e) return 0;
  CustomModeTable* t = tableOf(a, e->device);
  if (!t) return 0;
  if (!t->entries || t->count == 0) {
    ZTG_PRINT(0, "ZtgmRemoveOneCustomMode: overflow!");
    return 0;
  }
  uint32_t i = 0;
  while (i < t->count && !sameCustom(t->entries[i], *e)) ++i;
  if (i == t->count) {
    ZTG_PRINT(0, "ZtgmRemoveOneCustomMode: mode not found!");
    return 0;
  }
  const bool nextSame = i + 1 < t->count && t->entries[i + 1].format == e->format;
  const bool previousCustom = i > 0 && t->entries[i - 1].index != 0;
  if (nextSame || previousCustom) {
    removeAt(t, i);
    for (uint32_t j = i; j < t->count && t->entries[j].format == e->format; ++j) --t->entries[j].index;
    if (t->count == 1) freeTable(t);
  } else if (i > 0) {
    removeAt(t, i);
    removeAt(t, i - 1);
  } else {
    removeAt(t, i);
  }
  persist(a, c, t);
  return 1;
}

ULONG ZtgmAddCustomModeForDevice(AdapterContext* a, uint32_t device, uint32_t format, uint32_t size,
                                 uint32_t timingSize) {
  const CustomMode e{device, format, 0, 0, size, 0, 0, timingSize};
  return ZtgmAddOneCustomMode(a, contextOf(a, device), &e, 1);
}

// ---------------------------------------------------------------- lookups and the device mode list
uint32_t ZtgmEnumCustomModes(AdapterContext* a, uint32_t device, uint32_t format, uint16_t* out) {
  if (!enabled(a)) return 0;
  const CustomModeTable* t = tableOf(a, device);
  if (!t || !t->entries) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < t->count; ++i) {
    const CustomMode& m = t->entries[i];
    if (m.format != format || m.index == 0) continue;
    if (out) {
      out[4 * n] = static_cast<uint16_t>(m.size >> 16);
      out[4 * n + 1] = static_cast<uint16_t>(m.size & 0xFFFF);
      out[4 * n + 2] = static_cast<uint16_t>(m.bytesPerPixel * 8);
      out[4 * n + 3] = static_cast<uint16_t>(m.refresh);
    }
    ++n;
  }
  return n;
}

ULONG ZtgmFindCustomModeForFormat(AdapterContext* a, DeviceContext* c, uint32_t format, uint32_t* size) {
  if (!a || !c) return 0;
  const CustomModeTable& t = a->modeSet.customModes[c->deviceIndex & 15];
  for (uint32_t i = 0; t.entries && i < t.count; ++i)
    if (t.entries[i].format == format && t.entries[i].index == 0) {
      if (size) *size = t.entries[i].size;
      return 1;
    }
  return 0;
}

namespace {
ULONG markModes(AdapterContext* a, DeviceContext* c, uint32_t tw, uint32_t th, uint32_t cw, uint32_t ch) {
  if (!a || !c) return 0;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmGetDeviceModeList(a, c->deviceType, &modes, &count) != STATUS_SUCCESS || !modes) return 0;
  ULONG any = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (modes[i].width == tw && modes[i].height == th) {
      modes[i].customWidth = cw;
      modes[i].customHeight = ch;
      any = 1;
    }
  return any;
}
}  // namespace

ULONG ZtgmSetModeCustomFlags(AdapterContext* a, DeviceContext* c, uint32_t width, uint32_t height,
                             uint32_t timingWidth, uint32_t timingHeight) {
  return markModes(a, c, timingWidth, timingHeight, width, height);
}

ULONG ZtgmClearModeCustomFlags(AdapterContext* a, DeviceContext* c, uint32_t, uint32_t, uint32_t timingWidth,
                               uint32_t timingHeight) {
  return markModes(a, c, timingWidth, timingHeight, 0, 0);
}

ULONG ZtgmIsSurroundingModesEnabled(AdapterContext* a) {
  if (!a) return 0;
  // An adapter still starting is not in the chain yet: the chain it is
  // about to join counts, with it (its first adapter holds the value).
  const bool joining = !a->chainHead && AdapterChain.head;
  AdapterContext* head = a->chainHead ? a->chainHead : (joining ? AdapterChain.head : a);
  uint32_t chained = joining ? 1 : 0;
  for (AdapterContext* p = head; p && chained < 8; p = p->chainNext) ++chained;
  if (chained < 2) return 0;
  ULONG value = 0;
  return ZtgmRegQueryDword(head, ZT_WSTR("ZTGDW_SurroundingModes"), &value) == 0 && value == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- the current mode against the format
ULONG ZtgmIsCurrentModeDefaultForFormat(AdapterContext* a, DeviceContext* c) {
  if (!a || !c) return 0;
  // HDMI-class sinks always count as shown at their format's size.
  if ((c->monitorType & (0x10 | 0x20 | 0x40)) && (c->monitorAttributes & 1)) return 1;
  const ViewInfo& v = a->views[c->viewIndex < kViewCount ? c->viewIndex : 0];
  const uint32_t current = v.lastRequest[2] << 16 | (v.lastRequest[3] & 0xFFFF);
  uint32_t custom = 0;
  if (ZtgmFindCustomModeForFormat(a, c, c->tvFormat, &custom) && custom == current) return 1;
  return current == ZtgmGetFormatDefaultSize(a, c, c->tvFormat) ? 1 : 0;
}

ULONG ZtgmToggleIgaCustomTiming(AdapterContext* a, DeviceContext* c, uint32_t device, uint32_t on) {
  if (!enabled(a) || !c) return 0;
  const uint32_t view = c->viewIndex < kViewCount ? c->viewIndex : 0;
  ViewInfo& v = a->views[view];
  if (v.lastRequest[2] != c->width || v.lastRequest[3] != c->height) return 0;
  if (on) {
    a->modeSet.igas[c->igaIndex ? 1 : 0].flagWord |= kIgaCustomTiming;
    ZtSetDisplayDevices(a, v.lastRequest, view);
    // The set rebuilds the flag word from the output's centre/expand word
    // (and may move the output to the other controller); the custom timing
    // stays on until it is switched off.
    a->modeSet.igas[c->igaIndex ? 1 : 0].flagWord |= kIgaCustomTiming;
  } else {
    a->modeSet.igas[c->igaIndex ? 1 : 0].flagWord &= ~kIgaCustomTiming;
  }
  (void)device;
  return 0;
}
