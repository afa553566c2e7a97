// The simultaneous-device table: which hidden output accompanies each output
// the operating system sees, as the control utility recorded it, with its
// registry form, its lookup and its update, and the switch of simultaneous
// mode.
#include "simul_devices.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "device_detection.h"

namespace {

constexpr uint32_t kGrowBy = 20;
constexpr ULONG kIndexTextBytes = 100;
constexpr ULONG kNameChars = 64;
constexpr uint32_t kAskHidden = 0xFFFFFFFFu;
constexpr uint32_t kOptionCrtCompanion = 0x10000000;
constexpr uint32_t kDevCrtBit = 0x1;

const char16_t kNumbers[] = u"ZTGDW_Simul_Numbers";
const char16_t kIndex[] = u"ZTGDW_Simul_Index";
const char16_t kEnable[] = u"ZTGDW_Simultaneous_Enable";

// A value name with the docking prefix rule applied; `index` >= 0 appends
// it in decimal.
void valueName(AdapterContext* adapter, const char16_t* base, int64_t index, WCHAR* out) {
  ULONG n = 0;
  for (; base[n] && n < kNameChars - 12; ++n) out[n] = static_cast<WCHAR>(base[n]);
  if (index >= 0) {
    char digits[12];
    int d = 0;
    uint64_t v = static_cast<uint64_t>(index);
    do {
      digits[d++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v && d < 11);
    while (d) out[n++] = static_cast<WCHAR>(digits[--d]);
  }
  out[n] = 0;
  ZtgmApplyDockingPrefix(adapter, out, kNameChars);
}

void fillEntry(SimulDeviceEntry* e, uint32_t os1, uint32_t simul1, uint32_t os2, uint32_t simul2) {
  e->words[0] = os1 | simul1 | os2 | simul2;
  e->words[1] = os1 | os2;
  e->words[2] = simul1 | simul2;
  e->words[3] = os1 | simul1;
  e->words[4] = os1;
  e->words[5] = simul1;
  e->words[6] = os2 | simul2;
  e->words[7] = os2;
  e->words[8] = simul2;
}

// Reads the hexadecimal number after `key` in `text` (at most `length`
// bytes); false when the key is missing.
bool hexAfter(const char* text, ULONG length, ULONG* from, const char* key, uint32_t* value) {
  const ULONG keyLength = static_cast<ULONG>(std::strlen(key));
  for (ULONG i = *from; i + keyLength <= length; ++i) {
    if (std::memcmp(text + i, key, keyLength) != 0) continue;
    ULONG at = i + keyLength;
    while (at < length && text[at] == ' ') ++at;
    uint32_t v = 0;
    for (; at < length; ++at) {
      const char c = text[at];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      v = v << 4 | digit;
    }
    *value = v;
    *from = at;
    return true;
  }
  return false;
}

// "%8x": eight hexadecimal digits, blanks on the left.
void putHex8(char* out, uint32_t v) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i) {
    out[i] = (v || i == 7) ? kHex[v & 0xF] : ' ';
    v >>= 4;
  }
}

void formatEntry(const SimulDeviceEntry* e, char* text) {
  std::memset(text, 0, kIndexTextBytes);
  const char* keys[4] = {"OsDev1:0x", ",SimulDev1:0x", ",OsDev2:0x", ",SimulDev2:0x"};
  const uint32_t values[4] = {e->words[4], e->words[5], e->words[7], e->words[8]};
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t n = std::strlen(keys[k]);
    std::memcpy(text + at, keys[k], n);
    at += n;
    putHex8(text + at, values[k]);
    at += 8;
  }
  text[at] = ';';
}

}  // namespace

BOOLEAN ZtgmParseSimulDeviceEntry(AdapterContext*, SimulDeviceEntry* entry, const char* text, ULONG length) {
  uint32_t sets[4] = {};
  const char* keys[4] = {"OsDev1:0x", "SimulDev1:0x", "OsDev2:0x", "SimulDev2:0x"};
  ULONG from = 0;
  for (int k = 0; k < 4; ++k)
    if (!hexAfter(text, length, &from, keys[k], &sets[k])) return FALSE;
  fillEntry(entry, sets[0], sets[1], sets[2], sets[3]);
  return TRUE;
}

ULONG ZtgmLoadSimulDeviceTable(AdapterContext* adapter) {
  SimulDeviceTable& t = adapter->simulTable;
  WCHAR name[kNameChars];
  ULONG count = 0;
  valueName(adapter, kNumbers, -1, name);
  if (ZtgmRegQueryDword(adapter, name, &count) != 0) count = 0;
  if (count > 0xFFFF) count = 0;  // a value no utility writes
  ZtgmFreeSimulDeviceTable(adapter);
  t.dirty = 0;
  const uint32_t capacity = count + kGrowBy;
  auto* entries = static_cast<SimulDeviceEntry*>(
      ZtgmAllocPool(ZTGM_POOL_NONPAGED, capacity * sizeof(SimulDeviceEntry), ZTGM_POOL_TAG));
  if (!entries) return 0;
  RtlZeroMemory(entries, capacity * sizeof(SimulDeviceEntry));
  t.entries = entries;
  t.capacity = capacity;
  t.count = count;
  for (ULONG i = 0; i < count; ++i) {
    char text[kIndexTextBytes] = {};
    ULONG length = 0;
    valueName(adapter, kIndex, i, name);
    if (ZtgmRegQueryBuffer(adapter, name, REG_BINARY, text, sizeof(text), &length) != 0) return 0;
    ZtgmParseSimulDeviceEntry(adapter, &entries[i], text, length < sizeof(text) ? length : sizeof(text));
  }
  return 1;
}

ULONG ZtgmSaveSimulDeviceTable(AdapterContext* adapter, ULONG first) {
  SimulDeviceTable& t = adapter->simulTable;
  if (!t.dirty) return 1;
  WCHAR name[kNameChars];
  ULONG count = t.count;
  valueName(adapter, kNumbers, -1, name);
  ZtgmRegSetValue(adapter, name, &count, sizeof(count));
  for (ULONG i = first; i < t.count; ++i) {
    char text[kIndexTextBytes];
    formatEntry(&t.entries[i], text);
    valueName(adapter, kIndex, i, name);
    ZtgmRegSetValue(adapter, name, text, kIndexTextBytes);
  }
  t.dirty = 0;
  return 1;
}

ULONG ZtgmFindSimulEntryIndex(AdapterContext* adapter, const SimulDeviceEntry* entry) {
  const SimulDeviceTable& t = adapter->simulTable;
  for (uint32_t i = t.count; i-- > 0;)
    if (std::memcmp(&t.entries[i], entry, sizeof(*entry)) == 0) return i;
  return t.count;
}

ULONG ZtgmUpdateSimulDeviceEntry(AdapterContext* adapter, const SimulDeviceEntry* entry, BOOLEAN save) {
  SimulDeviceTable& t = adapter->simulTable;
  t.dirty = 1;
  const SimulDeviceEntry copy = *entry;
  const uint32_t k = ZtgmFindSimulEntryIndex(adapter, &copy);
  uint32_t first = k;
  if (k < t.count) {
    for (uint32_t i = k; i + 1 < t.count; ++i) t.entries[i] = t.entries[i + 1];
    t.entries[t.count - 1] = copy;
  } else {
    if (t.count == t.capacity) {
      const uint32_t capacity = t.count + kGrowBy;
      auto* grown = static_cast<SimulDeviceEntry*>(
          ZtgmAllocPool(ZTGM_POOL_NONPAGED, capacity * sizeof(SimulDeviceEntry), ZTGM_POOL_TAG));
      if (!grown) return 1;  // the table stays as it was
      RtlZeroMemory(grown, capacity * sizeof(SimulDeviceEntry));
      if (t.count) std::memcpy(grown, t.entries, t.count * sizeof(SimulDeviceEntry));
      if (t.entries) ZtgmFreePool(t.entries);
      t.entries = grown;
      t.capacity = capacity;
    }
    first = t.count;
    t.entries[t.count++] = copy;
  }
  if (save) ZtgmSaveSimulDeviceTable(adapter, first);
  return 1;
}

ULONG ZtgmFindSimulDeviceEntry(AdapterContext* adapter, ULONG devices, uint32_t* request36) {
  auto* request = reinterpret_cast<SimulDeviceEntry*>(request36);
  if (adapter->featureFlags & kOptionCrtCompanion) {
    if (devices == kDevCrtBit || request->words[1] != kAskHidden) return 0;
    request->words[2] = kDevCrtBit;
    return 1;
  }
  const SimulDeviceTable& t = adapter->simulTable;
  for (uint32_t i = t.count; i-- > 0;) {
    const SimulDeviceEntry& e = t.entries[i];
    if ((e.words[1] | e.words[2]) & ~devices) continue;
    if (request->words[1] == kAskHidden) {
      request->words[2] = e.words[2];
      return 1;
    }
    if (request->words[1] == e.words[1]) {
      request->words[4] = e.words[4];
      request->words[5] = e.words[5];
      request->words[7] = e.words[7];
      request->words[8] = e.words[8];
      request->words[2] = e.words[5] | e.words[8];
      return 1;
    }
  }
  return 0;
}

ULONG ZtgmSetSimultaneousEnable(AdapterContext* adapter, BOOLEAN enable, BOOLEAN persist) {
  const uint32_t before = adapter->featureFlags;
  if (enable) {
    adapter->featureFlags |= kFeatureSimultaneousDevices;
  } else {
    adapter->featureFlags &= ~kFeatureSimultaneousDevices;
  }
  if (persist && before != adapter->featureFlags) {
    ULONG value = enable ? 1 : 0;
    WCHAR name[kNameChars];
    valueName(adapter, kEnable, -1, name);
    ZtgmRegSetValue(adapter, name, &value, sizeof(value));
  }
  return 1;
}

void ZtgmFreeSimulDeviceTable(AdapterContext* adapter) {
  SimulDeviceTable& t = adapter->simulTable;
  if (t.entries) ZtgmFreePool(t.entries);
  t.entries = nullptr;
  t.count = 0;
  t.capacity = 0;
}
