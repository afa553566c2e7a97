// Per-combination mode history. Each record is a subkey "Mode%x" of the
// adapter's "ModeHistory" key holding the display type, the device set,
// both monitors' EDIDs and both modes; records match when the set is the
// same and each EDID agrees in at least 250 of its 256 bytes.
#include "mode_history.h"

#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "combination_modes.h"
#include "device_context.h"
#include "device_detection.h"
#include "mode_list.h"
#include "ztgm_os.h"

namespace {

// Stores the modes used with a set of monitors and finds them again when the same monitors return.
// ZtgmUpdateDeviceCombinationModeInfo writes a record and notes the combination in the adapter's
// lastCombination; ZtgmGetLastCombinationMode compares its request with that note, looks up a
// stored mode and, failing that, has one chosen. The lookups walk the subkeys by index and reject
// a record at the first value that is missing or differs. Of the records for one set of monitors,
// "LastStatus" marks the one whose display type was used last.
constexpr uint32_t kPathChars = 360;

// Owns the four pool blocks and frees them on each way out of a function. It must not be copied,
// since both copies would free the same blocks; pass it by reference.
struct Buffers {
  uint8_t* edid1 = nullptr;
  uint8_t* edid2 = nullptr;
  uint8_t* value = nullptr;
  WCHAR* path = nullptr;
  bool ok() const { return edid1 && edid2 && value && path; }
  ~Buffers() {
    for (void* p : {static_cast<void*>(edid1), static_cast<void*>(edid2), static_cast<void*>(value),
                    static_cast<void*>(path)})
      if (p) ZtgmFreePoolBlock(p);
  }
};

// Zeroes each block. After a partial failure it returns false and leaves the blocks it did get to
// the destructor of Buffers. The path block holds 720 wide characters, twice the history key's
// limit, which leaves room for the subkey name.
bool allocate(Buffers& b) {
  auto get = [](SIZE_T n) {
    void* p = ZtgmAllocPool(ZTGM_POOL_PAGED, n, ZTGM_POOL_TAG);
    if (p) std::memset(p, 0, n);
    return p;
  };
  b.edid1 = static_cast<uint8_t*>(get(kHistoryEdidBytes));
  b.edid2 = static_cast<uint8_t*>(get(kHistoryEdidBytes));
  b.value = static_cast<uint8_t*>(get(kHistoryValueBytes));
  b.path = static_cast<WCHAR*>(get(kPathChars * sizeof(WCHAR) * 2));
  return b.ok();
}

// The path buffer must hold kPathChars characters; subkeyPath builds on this result and appends
// under the doubled limit, so it needs the larger block from Buffers.
void historyKey(AdapterContext* a, WCHAR* path) {
  path[0] = 0;
  ZtgmAppendWide(path, kPathChars, reinterpret_cast<const char16_t*>(a->adapterKeyPath));
  ZtgmAppendWide(path, kPathChars, u"\\ModeHistory");
}

void subkeyPath(AdapterContext* a, WCHAR* path, const WCHAR* name) {
  historyKey(a, path);
  ZtgmAppendWide(path, kPathChars * 2, u"\\");
  ZtgmAppendWide(path, kPathChars * 2, reinterpret_cast<const char16_t*>(name));
}

// These texts are what the records store and what the lookups compare, so changing one orphans the
// existing records. Any value other than 2 and 3 reads as "Single".
const char* typeText(uint32_t type) { return type == 3 ? "SAMM" : type == 2 ? "Bivista" : "Single"; }

// Gives up to four hex digits padded with zero bytes: set 0x28 becomes '2', '8', 0, 0. The padding
// matters because records store and compare exactly four bytes.
void combinationText(uint32_t devices, char out[5]) {
  char full[16] = {};
  ZtgmStringPrintfA(full, sizeof(full), "%x", devices);
  std::memset(out, 0, 5);
  std::memcpy(out, full, strnlen(full, 4));
}

// A value of the record read into `buffer`; false when missing, of another
// length than `expected` (0: any) or longer than the value buffer.
bool readValue(const WCHAR* keyPath, const char16_t* name, uint8_t* buffer, uint32_t expected) {
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, keyPath);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &keyName);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return false;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, reinterpret_cast<PCWSTR>(name));
  alignas(8) uint8_t info[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + kHistoryValueBytes];
  ULONG got = 0;
  // The buffer has room for the header plus the longest value accepted, so a longer value makes
  // the query fail and the function return false.
  const NTSTATUS st = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, info, sizeof(info), &got);
  ZwClose(key);
  if (!NT_SUCCESS(st)) return false;
  const auto* p = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(info);
  // The length is checked before the copy; `buffer` has to hold `expected` bytes, or
  // kHistoryValueBytes when `expected` is 0.
  if (p->DataLength > kHistoryValueBytes || (expected && p->DataLength != expected)) return false;
  std::memcpy(buffer, p->Data, p->DataLength);
  return true;
}

void writeValue(const WCHAR* keyPath, const char16_t* name, const void* data, uint32_t length) {
  ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, keyPath, reinterpret_cast<PCWSTR>(name), REG_BINARY,
                         const_cast<void*>(data), length);
}

// Leaves zeroes for device 0. The absent second monitor of a single-output set is thus stored as a
// zero block and matches one later; the callers use the block and not the result.
bool edidOf(AdapterContext* a, uint32_t device, uint8_t* out) {
  std::memset(out, 0, kHistoryEdidBytes);
  return device && ZtgmCopyDeviceEdid(a, device, out, kHistoryEdidBytes) == STATUS_SUCCESS;
}

// Up to six differing bytes are tolerated, so 250 equal bytes match and 249 do not.
bool matches(const uint8_t* a, const uint8_t* b) {
  return ZtgmCountEqualBytes(a, b, kHistoryEdidBytes) >= kHistoryMatchBytes;
}

}  // namespace

NTSTATUS ZtgmUpdateDeviceCombinationModeInfo(AdapterContext* adapter, uint32_t devices, const ZtMode* primaryMode,
                                             const ZtMode* secondaryMode) {
  if (!adapter || !primaryMode) return STATUS_UNSUCCESSFUL;
  WCHAR history[kPathChars];
  historyKey(adapter, history);
  // The key has to exist before its subkeys can be listed or created.
  if (!NT_SUCCESS(ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, history)) &&
      !NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, history)))
    return STATUS_UNSUCCESSFUL;
  Buffers b;
  if (!allocate(b)) {
    ZTG_PRINT(0, "ZtgmUpdateDeviceCombinationModeInfo: fail to allocate memory. \n");
    return STATUS_UNSUCCESSFUL;
  }
  // SAMM takes precedence: with both flags set the type is 3, and 2 needs the multi-path flag
  // alone.
  const uint32_t samm = adapter->gpu.sammFlag, bivista = adapter->gpu.multiPathFlag && !samm;
  const uint32_t type = samm ? 3 : bivista ? 2 : 1;
  char text[10] = {};
  // The array starts zeroed and is stored whole, so ten-byte comparisons see the same padding
  // after "SAMM" as after "Bivista".
  std::strncpy(text, typeText(type), sizeof(text) - 1);
  char combination[5];
  combinationText(devices, combination);
  const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, 0);
  const uint32_t secondary = devices & ~primary;
  edidOf(adapter, primary, b.edid1);
  edidOf(adapter, secondary, b.edid2);
  const ZtMode noMode{};
  const ZtMode* second = secondaryMode ? secondaryMode : &noMode;

  bool updated = false;
  ULONG index = 0;
  WCHAR name[64];
  // The loop runs to the end even after an update, because other records of the same monitors must
  // lose their mark. Its final index is also the number for a new subkey: with three records
  // present it stops at 3 and the new one is "Mode3".
  for (; ZtgmSubkeyName(history, index, name, 64); ++index) {
    subkeyPath(adapter, b.path, name);
    if (!readValue(b.path, u"DevicesCombination", b.value, 4) || std::memcmp(b.value, combination, 4) != 0) continue;
    if (!readValue(b.path, u"PrimaryDeviceEDID", b.value, kHistoryEdidBytes)) continue;
    // Remembers which way round the monitors matched, since b.value is about to be overwritten by
    // the second EDID. The second must then match the other monitor, so a record with the roles
    // exchanged is found too.
    bool direct = false;
    if (matches(b.value, b.edid1)) direct = true;
    else if (!matches(b.value, b.edid2)) continue;
    if (!readValue(b.path, u"SecondaryDeviceEDID", b.value, kHistoryEdidBytes)) continue;
    if (!matches(b.value, direct ? b.edid2 : b.edid1)) continue;
    const uint32_t zero = 0, one = 1;
    // Each record of these monitors is unmarked first, and only the one with the current display
    // type is marked again. A "Single" record and a "Bivista" record of the same pair can
    // therefore coexist with one of them marked as current.
    writeValue(b.path, u"LastStatus", &zero, 4);
    if (readValue(b.path, u"DisplayType", b.value, 10) && std::memcmp(b.value, text, 10) == 0) {
      writeValue(b.path, u"PriModeInformation", primaryMode, sizeof(ZtMode));
      writeValue(b.path, u"SecModeInformation", second, sizeof(ZtMode));
      // The EDIDs are rewritten along with the modes because the match may have been with
      // exchanged roles; afterwards the record's primary mode and primary EDID belong together
      // again.
      writeValue(b.path, u"PrimaryDeviceEDID", b.edid1, kHistoryEdidBytes);
      writeValue(b.path, u"SecondaryDeviceEDID", b.edid2, kHistoryEdidBytes);
      writeValue(b.path, u"LastStatus", &one, 4);
      updated = true;
    }
  }
  if (!updated) {
    ZtgmStringPrintfW(name, sizeof(name), ZT_WSTR("Mode%x"), index);
    subkeyPath(adapter, b.path, name);
    if (!NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, b.path))) return STATUS_UNSUCCESSFUL;
    const uint32_t one = 1;
    writeValue(b.path, u"DisplayType", text, 10);
    writeValue(b.path, u"DevicesCombination", combination, 4);
    writeValue(b.path, u"PrimaryDeviceEDID", b.edid1, kHistoryEdidBytes);
    writeValue(b.path, u"SecondaryDeviceEDID", b.edid2, kHistoryEdidBytes);
    writeValue(b.path, u"PriModeInformation", primaryMode, sizeof(ZtMode));
    writeValue(b.path, u"SecModeInformation", second, sizeof(ZtMode));
    // Written last: ZtgmGetDeviceCombinationDisplayType ignores a record without this mark, so it
    // does not pick one that is still being filled.
    writeValue(b.path, u"LastStatus", &one, 4);
  }
  // ZtgmGetLastCombinationMode reads these three back as the whole set, its primary and the
  // display type.
  adapter->lastCombination[0] = adapter->activeDevices;
  adapter->lastCombination[1] = adapter->primaryDevices;
  adapter->lastCombination[2] = type;
  return STATUS_SUCCESS;
}

// Looks for a record with exactly these roles; unlike the update, it does not accept exchanged
// monitors. primaryFlag selects which of the two stored modes is returned. `out` is written only
// on success.
NTSTATUS ZtgmGetDeviceCombinationMode(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                                      uint32_t primaryFlag, uint32_t displayType, ZtMode* out) {
  if (!adapter || !out) return STATUS_UNSUCCESSFUL;
  Buffers b;
  if (!allocate(b)) {
    ZTG_PRINT(0, "ZtgmUpdateDeviceCombinationModeInfo: fail to allocate memory. \n");
    return STATUS_UNSUCCESSFUL;
  }
  char combination[5];
  combinationText(primary | secondary, combination);
  edidOf(adapter, primary, b.edid1);
  edidOf(adapter, secondary, b.edid2);
  char text[10] = {};
  std::strncpy(text, typeText(displayType), sizeof(text) - 1);
  WCHAR history[kPathChars];
  historyKey(adapter, history);
  WCHAR name[64];
  for (ULONG index = 0; ZtgmSubkeyName(history, index, name, 64); ++index) {
    subkeyPath(adapter, b.path, name);
    if (!readValue(b.path, u"DevicesCombination", b.value, 4) || std::memcmp(b.value, combination, 4) != 0) continue;
    if (!readValue(b.path, u"PrimaryDeviceEDID", b.value, kHistoryEdidBytes) || !matches(b.value, b.edid1)) continue;
    if (!readValue(b.path, u"SecondaryDeviceEDID", b.value, kHistoryEdidBytes) || !matches(b.value, b.edid2)) continue;
    if (!readValue(b.path, u"DisplayType", b.value, 10) || std::memcmp(b.value, text, 10) != 0) continue;
    if (!readValue(b.path, primaryFlag ? u"PriModeInformation" : u"SecModeInformation", b.value, sizeof(ZtMode)))
      continue;
    std::memcpy(out, b.value, sizeof(ZtMode));
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS ZtgmGetDeviceCombinationDisplayType(AdapterContext* adapter, uint32_t devices, uint32_t skipSamm,
                                             uint32_t* displayType, uint32_t* primaryOut) {
  // Cleared before any check, so a caller that ignores the status still reads 0 for "not known".
  if (displayType) *displayType = 0;
  if (primaryOut) *primaryOut = 0;
  if (!adapter) return STATUS_UNSUCCESSFUL;
  Buffers b;
  if (!allocate(b)) {
    ZTG_PRINT(0, "ZtgmUpdateDeviceCombinationModeInfo: fail to allocate memory. \n");
    return STATUS_UNSUCCESSFUL;
  }
  // Splits off the lowest set bit: 0x28 gives 0x8 and 0x20. This is only a working order; which of
  // the two was primary comes from the EDID comparison below. For a single device the rest is 0,
  // with a zero EDID.
  const uint32_t first = devices & (0u - devices), rest = devices & ~first;
  edidOf(adapter, first, b.edid1);
  edidOf(adapter, rest, b.edid2);
  char combination[5];
  combinationText(devices, combination);
  WCHAR history[kPathChars];
  historyKey(adapter, history);
  WCHAR name[64];
  for (ULONG index = 0; ZtgmSubkeyName(history, index, name, 64); ++index) {
    subkeyPath(adapter, b.path, name);
    if (!readValue(b.path, u"DevicesCombination", b.value, 4) || std::memcmp(b.value, combination, 4) != 0) continue;
    char text[10] = {};
    if (!readValue(b.path, u"DisplayType", b.value, 10)) continue;
    std::memcpy(text, b.value, 10);
    // The text is kept in its own array because b.value is reused for the EDIDs.
    if (skipSamm && std::strncmp(text, "SAMM", 10) == 0) continue;
    if (!readValue(b.path, u"PrimaryDeviceEDID", b.value, kHistoryEdidBytes)) continue;
    uint32_t primary = 0;
    if (matches(b.value, b.edid1)) primary = first;
    else if (matches(b.value, b.edid2)) primary = rest;
    else continue;
    if (!readValue(b.path, u"SecondaryDeviceEDID", b.value, kHistoryEdidBytes) ||
        !matches(b.value, primary == first ? b.edid2 : b.edid1))
      continue;
    // A zero mark means that these monitors were last used with another display type, so the
    // search goes on to the next record.
    if (!readValue(b.path, u"LastStatus", b.value, 0) || b.value[0] == 0) continue;
    const uint32_t type = std::strncmp(text, "SAMM", 10) == 0 ? 3 : std::strncmp(text, "Bivista", 10) == 0 ? 2 : 1;
    if (displayType) *displayType = type;
    if (primaryOut) *primaryOut = primary;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

// ---------------------------------------------------------------- the mode of a combination

namespace {

// Width and height must both fit: against a native 1920x1080, a 1920x1200 mode fails on its
// height. A device without a context fits nothing.
bool fitsNativeSize(AdapterContext* adapter, uint32_t device, const ZtMode& mode) {
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  return c && mode.width <= (c->nativeSize >> 16) && mode.height <= (c->nativeSize & 0xFFFF);
}

}  // namespace

// Delivers A's mode if aIsPrimary is set and B's otherwise, except that outside SAMM a newly
// chosen mode is the A mode in either case. The sources are tried in order: the last stored
// combination, a record with A as primary, then a fresh choice.
NTSTATUS ZtgmGetLastCombinationMode(AdapterContext* adapter, ViewInfo* views, uint32_t valid, ZtMode* out,
                                    uint32_t deviceA, uint32_t deviceB, uint32_t aIsPrimary, uint32_t displayType) {
  if (!valid) return STATUS_INVALID_PARAMETER;
  if (!adapter || !out) return STATUS_UNSUCCESSFUL;
  const uint32_t* last = adapter->lastCombination;
  // The last stored combination with B as its primary and A as the rest:
  // read under those roles.
  const bool lastRoles = displayType == last[2] && deviceB == last[1] && deviceA == (last[0] & ~last[1]);
  // In the last combination B is the primary, so the flag is inverted: A's mode is found there as
  // the secondary one.
  const uint32_t flagUnderLast = aIsPrimary ? 0 : 1;
  bool choose = false;
  if (adapter->gpu.sammFlag && lastRoles) {
    if (ZtgmGetDeviceCombinationMode(adapter, deviceB, deviceA, flagUnderLast, displayType, out) == STATUS_SUCCESS)
      return STATUS_SUCCESS;
  } else if (adapter->gpu.multiPathFlag && !adapter->gpu.sammFlag && lastRoles) {
    *out = ZtMode{};
    const bool read =
        ZtgmGetDeviceCombinationMode(adapter, deviceB, deviceA, flagUnderLast, displayType, out) == STATUS_SUCCESS;
    const uint32_t listed = aIsPrimary ? deviceA : deviceB;
    // The mode has to be in the view list and within the native size of both outputs. If it is
    // not, the stored records are skipped and a mode is chosen; if it fits but nothing was read,
    // the lookup with A as primary still gets its turn.
    const bool fits = ZtgmIsModeInDeviceViewList(adapter, views, listed, out, TRUE, FALSE) &&
                      fitsNativeSize(adapter, deviceA, *out) && fitsNativeSize(adapter, deviceB, *out);
    if (!fits) choose = true;
    else if (read) return STATUS_SUCCESS;
  }
  if (!choose) {
    ZtMode stored{};
    if (ZtgmGetDeviceCombinationMode(adapter, deviceA, deviceB, aIsPrimary ? 1 : 0, displayType, &stored) ==
        STATUS_SUCCESS) {
      // Outside SAMM, B's stored mode is accepted as it stands; the other cases go through the
      // check below.
      if (!aIsPrimary && displayType != kDisplayTypeSamm) {
        *out = stored;
        return STATUS_SUCCESS;
      }
      const uint32_t checked = aIsPrimary ? deviceA : deviceB;
      // An output whose policy includes its own timing takes the stored mode without a view-list
      // match. A mode that fails both tests falls through to the choice.
      if ((ZtgmGetTargetTimingPolicy(adapter, checked, 0) & kPolicyOwnTiming) ||
          ZtgmIsModeInDeviceViewList(adapter, views, checked, &stored, TRUE, FALSE)) {
        *out = stored;
        return STATUS_SUCCESS;
      }
    }
  }
  ZtMode modeA{}, modeB{};
  if (ZtgmChooseCombinationModes(adapter, views, deviceA, deviceB, displayType, 0, &adapter->bandwidth, &modeA,
                                 &modeB) != STATUS_SUCCESS)
    return STATUS_UNSUCCESSFUL;
  *out = displayType == kDisplayTypeSamm && !aIsPrimary ? modeB : modeA;
  return STATUS_SUCCESS;
}

uint32_t ZtgmGetCombinationPrimaryDevice(AdapterContext* adapter, uint32_t set) {
  // The records know one adapter's devices only: an adapter of a linked set,
  // where another adapter may show the primary, does not take it from them.
  if (!adapter || adapter->linkedCount > 1) return 0;
  uint32_t type = 0, primary = 0;
  // SAMM records count as well, since skipSamm is 0. A result of 0 means that no marked record
  // knows this set.
  if (!NT_SUCCESS(ZtgmGetDeviceCombinationDisplayType(adapter, set, 0, &type, &primary))) return 0;
  return primary;
}
