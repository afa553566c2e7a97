// Display-settings records under the views' keys of the current hardware
// profile: the profile's "Control\VIDEO" key followed by the part of the
// adapter's key after "Video", views 1 and 2 with the last character
// replaced by "1" and "2".
#include "display_settings.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "ztgm_os.h"

namespace {

// Builds desktop-settings records and stores them as registry values for views 0 to 2. A record is
// filled from a device's preferred mode or from a commit's mode request, and its selection word
// decides which fields ZtgmWriteRegmodeKey writes to a key. viewKey turns the adapter's key path
// into the view's key, and the tree writer repeats the values in the subkeys it finds there or
// creates a missing key after its parent. Records and path buffers come from pool and are freed
// before the entry point that needed them returns. The void entry points report no registry or
// allocation failure to their callers.
constexpr uint32_t kPathChars = 360;
// What a commit's record writes: Attach.ToDesktop, DefaultSettings.BitsPerPel,
// .VRefresh, .XResolution and .YResolution.
constexpr uint32_t kSettingsCommitted = 0xA8C;
// newRecord allocates and clears by kRecordBytes, so it has to follow
// sizeof(MonitorSettingsRecord). The mode block is 15 words, of which fillFromDevice reads the
// first three.
constexpr ULONG kRecordBytes = 80, kModeBytes = 60;
constexpr char16_t kProfileVideo[] =
    u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control"
    u"\\VIDEO";

// Ties a selection bit to a registry value name and to the record word that supplies its data.
// `reported` picks the values whose successful write is logged.
struct Value {
  uint32_t bit;
  const char16_t* name;  // null: no value
  uint32_t MonitorSettingsRecord::*word;
  bool reported;
};
// Bits 0x100 and 0x400 stand for the reserved words and have no name. kSettingsAll (0xFFF)
// includes them, so the writer has to skip null names.
const Value kValues[] = {
    {0x1, u"Attach.RelativeX", &MonitorSettingsRecord::relativeX, false},
    {0x2, u"Attach.RelativeY", &MonitorSettingsRecord::relativeY, false},
    {0x4, u"Attach.ToDesktop", &MonitorSettingsRecord::toDesktop, false},
    {0x8, u"DefaultSettings.BitsPerPel", &MonitorSettingsRecord::bitsPerPel, true},
    {0x10, u"DefaultSettings.FixedOutput", &MonitorSettingsRecord::fixedOutput, false},
    {0x20, u"DefaultSettings.Flags", &MonitorSettingsRecord::flags, false},
    {0x40, u"DefaultSettings.Orientation", &MonitorSettingsRecord::orientation, false},
    {0x80, u"DefaultSettings.VRefresh", &MonitorSettingsRecord::refresh, true},
    {0x100, nullptr, &MonitorSettingsRecord::reserved16, false},
    {0x200, u"DefaultSettings.XResolution", &MonitorSettingsRecord::xResolution, true},
    {0x400, nullptr, &MonitorSettingsRecord::reserved18, false},
    {0x800, u"DefaultSettings.YResolution", &MonitorSettingsRecord::yResolution, true},
};

// The limit keeps the scan inside a fixed-size buffer; text without a terminator counts as `limit`
// characters long.
size_t lengthW(const WCHAR* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

const char16_t* asChar16(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }

// Where "what" first starts in the path, or -1.
long find(const WCHAR* path, const char16_t* what) {
  const size_t n = lengthW(path, kPathChars);
  size_t w = 0;
  while (what[w]) ++w;
  // Comparing i + w with n, rather than i with n - w, avoids an unsigned wrap when the path is
  // shorter than the text sought.
  for (size_t i = 0; i + w <= n; ++i) {
    size_t k = 0;
    while (k < w && path[i + k] == what[k]) ++k;
    if (k == w) return static_cast<long>(i);
  }
  return -1;
}

// A probe for existence: the handle is closed at once, and a key that denies read access counts as
// missing too.
bool keyOpens(const WCHAR* path) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &name);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return false;
  ZwClose(key);
  return true;
}

// The view's key, or false when the adapter's path holds no "Video".
bool viewKey(const AdapterContext* adapter, uint32_t view, WCHAR* path) {
  path[0] = 0;
  const long at = find(adapter->adapterKeyPath, u"Video");
  if (at < 0) return false;
  ZtgmAppendWide(path, kPathChars, kProfileVideo);
  // The 5 skips "Video" itself, since kProfileVideo already ends in "VIDEO"; what follows is the
  // rest of the adapter's path with its instance number.
  ZtgmAppendWide(path, kPathChars, asChar16(adapter->adapterKeyPath) + at + 5);
  const size_t n = lengthW(path, kPathChars);
  // For view 1 a path ending in "\0000" becomes "\0001". View 0 keeps the adapter's own last
  // character.
  if (view && n) path[n - 1] = static_cast<WCHAR>(u'0' + view);
  return true;
}

// The record of a device's preferred mode; false when its blocks cannot be had.
bool fillFromDevice(AdapterContext* adapter, uint32_t deviceBit, MonitorSettingsRecord* record) {
  auto* mode = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kModeBytes, ZTGM_POOL_TAG));
  if (!mode) return false;
  std::memset(mode, 0, kModeBytes);
  ZtgmGetDevicePreferredMode(adapter, deviceBit, mode);
  record->xResolution = mode[0];
  record->yResolution = mode[1];
  // The mode block gives the refresh in hundredths of a hertz, and the division drops the
  // fraction: 6000 gives 60, 5994 gives 59.
  record->refresh = mode[2] / 100;
  record->bitsPerPel = 32;
  record->toDesktop = 1;
  // View, monitor key and selection are left as they were; the caller sets them before the record
  // is written.
  record->relativeX = record->relativeY = record->fixedOutput = record->flags = record->orientation = 0;
  record->reserved16 = record->reserved18 = 0;
  ZtgmFreePool(mode);
  return true;
}

// The caller owns the zeroed record and releases it with ZtgmFreePool; null means the allocation
// failed.
MonitorSettingsRecord* newRecord() {
  auto* record = static_cast<MonitorSettingsRecord*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kRecordBytes, ZTGM_POOL_TAG));
  if (record) std::memset(record, 0, kRecordBytes);
  return record;
}

void writeForDevice(AdapterContext* adapter, uint32_t deviceBit, uint32_t view) {
  MonitorSettingsRecord* record = newRecord();
  if (!record) return;
  if (fillFromDevice(adapter, deviceBit, record)) {
    record->view = view;
    record->selection = kSettingsAll;
    ZtgmFormatMonitorKeyName(adapter, deviceBit, record->monitorKey);
    ZtgmWriteMonitorRegistryRecord(adapter, record);
  }
  ZtgmFreePool(record);
}

}  // namespace

// Stops at the first value that cannot be set and returns 0, but values written before it stay in
// the key. A selection without named bits writes nothing and returns 1.
uint32_t ZtgmWriteRegmodeKey(PCWSTR keyPath, const MonitorSettingsRecord* record) {
  if (!keyPath || !record) return 0;
  for (const Value& v : kValues) {
    if (!(record->selection & v.bit) || !v.name) continue;
    ULONG value = record->*v.word;
    if (!ZtgmSetRegistryDword(keyPath, reinterpret_cast<PCWSTR>(v.name), &value)) {
      ZTG_PRINT(0, "ZtgmWriteRegmodeKey: failed\n");
      return 0;
    }
    if (!v.reported) continue;
    char name[32] = {};
    // The log takes narrow text, so the ASCII name is copied by character. The longest reported
    // name has 27 characters and fits with its terminator.
    for (uint32_t i = 0; v.name[i] && i + 1 < sizeof(name); ++i) name[i] = static_cast<char>(v.name[i]);
    ZTG_PRINT(1, "ZtgmWriteRegmodeKey: %s = %d successed.\n", name, static_cast<int>(value));
  }
  return 1;
}

void ZtgmWriteRegmodeKeyTree(AdapterContext*, const MonitorSettingsRecord* record, PCWSTR keyPath) {
  if (!record || !keyPath) return;
  // One block holds two path buffers: the key itself in the first half, a parent or subkey path in
  // the second.
  auto* work = static_cast<WCHAR*>(ZtgmAllocPool(ZTGM_POOL_PAGED, 2 * kPathChars * sizeof(WCHAR), ZTGM_POOL_TAG));
  if (!work) return;
  WCHAR* path = work;
  WCHAR* sub = work + kPathChars;
  path[0] = 0;
  ZtgmAppendWide(path, kPathChars, asChar16(keyPath));
  if (!keyOpens(path)) {
    // The parent ends before the monitor part if there is one, otherwise before the instance part:
    // "...\0001\Mon00000001" is cut to "...\0001", and "...\0001" loses "\0001".
    long cut = find(path, u"\\Mon");
    if (cut < 0) cut = find(path, u"\\000");
    if (cut >= 0) {
      std::memcpy(sub, path, static_cast<size_t>(cut) * sizeof(WCHAR));
      sub[cut] = 0;
      ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, sub);
      // A key created here has no subkeys yet, so writing the key alone is enough.
      if (NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, path))) ZtgmWriteRegmodeKey(path, record);
    }
    ZtgmFreePool(work);
    return;
  }
  ZtgmWriteRegmodeKey(path, record);
  WCHAR name[64];
  // Goes one level down only. `sub` is rebuilt from `path` for each name, because appending to the
  // previous result would chain the names.
  for (ULONG index = 0; ZtgmSubkeyName(path, index, name, 64); ++index) {
    sub[0] = 0;
    ZtgmAppendWide(sub, kPathChars, asChar16(path));
    ZtgmAppendWide(sub, kPathChars, u"\\");
    ZtgmAppendWide(sub, kPathChars, asChar16(name));
    ZtgmWriteRegmodeKey(sub, record);
  }
  ZtgmFreePool(work);
}

void ZtgmWriteMonitorRegistryRecord(AdapterContext* adapter, const MonitorSettingsRecord* record) {
  if (!adapter || !record || record->view > 2) return;
  auto* path = static_cast<WCHAR*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kPathChars * sizeof(WCHAR), ZTGM_POOL_TAG));
  if (!path) return;
  if (viewKey(adapter, record->view, path)) {
    ZtgmWriteRegmodeKeyTree(adapter, record, path);
    if (adapter->osVersion <= 0x501) {
      // monitorKey has 12 characters; the thirteenth stays zero, so the name ends even if the
      // record's field is completely filled.
      WCHAR name[13] = {};
      std::memcpy(name, record->monitorKey, sizeof(record->monitorKey));
      ZtgmAppendWide(path, kPathChars, u"\\");
      ZtgmAppendWide(path, kPathChars, asChar16(name));
      ZtgmWriteRegmodeKeyTree(adapter, record, path);
    }
  }
  ZtgmFreePool(path);
}

// Reads words 0, 2, 3 and 5 of the request. View and monitor key stay zero, and the selection
// limits the write to the five values filled here.
void ZtgmFillRegmodeRecord(const uint32_t* request, MonitorSettingsRecord* record) {
  if (!request || !record) return;
  std::memset(record, 0, sizeof(*record));
  record->selection = kSettingsCommitted;
  record->toDesktop = 1;
  record->bitsPerPel = request[0];
  record->refresh = request[5] / 100;
  record->xResolution = request[2];
  record->yResolution = request[3];
}

void ZtgmWriteRegmodeValues(AdapterContext* adapter, const MonitorSettingsRecord* record, uint32_t activeDevices) {
  if (!adapter || !record) return;
  constexpr uint32_t kBuffers = 5;
  WCHAR* buffers[kBuffers] = {};
  // The writes need the whole set of buffers; after a partial failure they are skipped and the
  // last loop frees the blocks that were obtained.
  bool all = true;
  for (WCHAR*& b : buffers) {
    b = static_cast<WCHAR*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kPathChars * sizeof(WCHAR), ZTGM_POOL_TAG));
    if (b) b[0] = 0;
    else all = false;
  }
  WCHAR* key = buffers[0];
  WCHAR* parent = buffers[1];
  WCHAR* sub = buffers[2];
  if (all && viewKey(adapter, 0, key)) {
    bool open = keyOpens(key);
    if (!open) {
      // The "\0000" instance is new: its parent first.
      const size_t n = lengthW(key, kPathChars);
      if (n > 5) {
        std::memcpy(parent, key, (n - 5) * sizeof(WCHAR));
        parent[n - 5] = 0;
        open = NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, parent)) &&
               NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, key));
      }
    }
    if (open) {
      ZtgmWriteRegmodeKey(key, record);
      // The `bit &&` test ends the loop when the shift pushes bit 31 out; without it a set with
      // the top bit would loop forever at 0. For 0x5 the subkeys are Mon00000001 and Mon00000004,
      // named by device bit and not by the ACPI id that ZtgmFormatMonitorKeyName uses.
      for (uint32_t bit = 1; bit && bit <= activeDevices; bit <<= 1) {
        if (!(activeDevices & bit)) continue;
        char name[16] = {};
        ZtgmStringPrintfA(name, sizeof(name), "\\Mon%08x", bit);
        char16_t wide[16] = {};
        for (uint32_t i = 0; i < 15 && name[i]; ++i) wide[i] = static_cast<char16_t>(name[i]);
        sub[0] = 0;
        ZtgmAppendWide(sub, kPathChars, asChar16(key));
        ZtgmAppendWide(sub, kPathChars, wide);
        if (!NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, sub))) break;
        ZtgmWriteRegmodeKey(sub, record);
      }
    }
  }
  for (WCHAR* b : buffers)
    if (b) ZtgmFreePool(b);
}

void ZtgmFormatMonitorKeyName(AdapterContext* adapter, uint32_t deviceBit, WCHAR name[12]) {
  char text[16] = {};
  ZtgmStringPrintfA(text, sizeof(text), "Mon%08x", adapter ? ZtgmLookupAcpiIdOfDevice(adapter, deviceBit) : 0);
  // "Mon" and eight hex digits make 11 characters, and the twelfth is the terminator. A null
  // adapter gives "Mon00000000".
  for (uint32_t i = 0; i < 12; ++i) name[i] = static_cast<WCHAR>(i < 11 ? text[i] : 0);
}

void ZtgmWriteViewMonitorDefaults(AdapterContext* adapter, uint32_t deviceBit, uint32_t view) {
  if (adapter && deviceBit) writeForDevice(adapter, deviceBit, view);
}

void ZtgmWriteMonitorRegistryDefaults(AdapterContext* adapter, uint32_t deviceBit, uint32_t view, uint32_t x,
                                      uint32_t y) {
  if (!adapter) return;
  MonitorSettingsRecord* record = newRecord();
  if (!record) return;
  if (fillFromDevice(adapter, deviceBit, record)) {
    record->view = view;
    // Refresh comes from the preferred mode, while the caller's x and y replace its size. The
    // other filled fields are not selected and stay out of the registry.
    record->selection = kSettingsRefreshAndSize;
    record->xResolution = x;
    record->yResolution = y;
    ZtgmFormatMonitorKeyName(adapter, deviceBit, record->monitorKey);
    ZtgmWriteMonitorRegistryRecord(adapter, record);
  }
  ZtgmFreePool(record);
}

void ZtgmWriteBootMonitorDefaults(AdapterContext* adapter, uint32_t devices) {
  if (!adapter) return;
  const uint32_t current = adapter->currentDevices;
  const uint32_t primary = ZtgmGetDefaultDeviceIfNone(adapter, current);
  const uint32_t secondary = current & ~primary;
  uint32_t samm = 0;
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("SAMMEnabled"), &value) == 0) {
    // With SAMMEnabled at 1 but fewer than two current devices, view 1 is recorded as detached and
    // the single-view path is taken. Another value is kept as read, so a non-zero one selects the
    // multi-view path.
    if (value == 1 && ZtgmCountDeviceBits(current) < 2) {
      MonitorSettingsRecord* detach = newRecord();
      if (detach) {
        detach->view = 1;
        detach->selection = kSettingsAttachment;
        detach->toDesktop = 0;
        ZtgmWriteMonitorRegistryRecord(adapter, detach);
        ZtgmFreePool(detach);
      }
      samm = 0;
    } else {
      samm = value;
    }
  }
  uint32_t viewDevices[3] = {primary, secondary, 0};
  const bool packed = (adapter->featureByte & kFeaturePackedPixel) != 0;
  if (packed) {
    for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
      DeviceHistoryRecord rebuilt{};
      ZtgmBuildDeviceHistoryRecord(&rebuilt, adapter, slot, FALSE);
      // A connected history slot replaces the device chosen from the current set; an unconnected
      // slot leaves that choice standing.
      if (rebuilt.connected) viewDevices[slot] = rebuilt.device;
    }
    if (ZtgmCountDeviceBits(viewDevices[0] | viewDevices[1] | viewDevices[2]) > 1) samm = 1;
  }
  if (samm) {
    for (uint32_t view = 0; view < (packed ? 3u : 2u); ++view)
      if (viewDevices[view] && (devices & viewDevices[view]) == viewDevices[view])
        writeForDevice(adapter, viewDevices[view], view);
    return;
  }
  writeForDevice(adapter, primary, 0);
  if (packed && secondary && (devices & secondary) == secondary) writeForDevice(adapter, primary, 1);
}
