// The packed-pixel monitor file ("kasmo_xyz.ini"): an index section naming
// entry sections, each naming a monitor section with its modes; and the
// lookups on the monitor configuration table both monitor files fill.
#include "monitor_config.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "ztgm_os.h"

namespace {

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001);

bool blank(char c) { return c == ' ' || c == '\t'; }

struct Span {
  const char* text;
  ULONG length;
};

Span trim(const char* text, ULONG length) {
  while (length && blank(*text)) ++text, --length;
  while (length && blank(text[length - 1])) --length;
  return {text, length};
}

// The value of the first key line of the section [begin, end) whose key
// begins with `key`. The header line (up to the first CR LF) is never one.
bool sectionValue(const char* text, ULONG begin, ULONG end, const char* key, Span* value) {
  const ULONG keyLength = static_cast<ULONG>(std::strlen(key));
  ULONG line = begin;
  // Skip the header line.
  while (line + 1 < end && !(text[line] == '\r' && text[line + 1] == '\n')) ++line;
  if (line + 1 >= end) return false;
  line += 2;
  while (line < end) {
    ULONG stop = line;
    while (stop + 1 < end && !(text[stop] == '\r' && text[stop + 1] == '\n')) ++stop;
    if (stop + 1 >= end) stop = end;  // the last line of the section
    const ULONG lineLength = stop - line;
    const void* equal = lineLength >= 2 ? std::memchr(text + line, '=', lineLength) : nullptr;
    if (equal) {
      const ULONG at = static_cast<ULONG>(static_cast<const char*>(equal) - text);
      const Span lineKey = trim(text + line, at - line);
      if (lineKey.length >= keyLength && std::memcmp(lineKey.text, key, keyLength) == 0) {
        *value = trim(text + at + 1, stop - at - 1);
        return true;
      }
    }
    line = stop + 2;
  }
  return false;
}

// Keyword tables select by the value's leading part: the first keyword whose
// first n characters are the value's n. An empty value selects none.
int32_t keywordIndex(Span value, const char* const* keywords, uint32_t count) {
  if (!value.length) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const ULONG keywordLength = static_cast<ULONG>(std::strlen(keywords[i]));
    if (value.length <= keywordLength && std::memcmp(value.text, keywords[i], value.length) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// The kernel's string-to-integer conversion with automatic base: blanks,
// a sign, then decimal, or "0x", "0o", "0b" digits.
uint32_t toNumber(Span value) {
  const char* p = value.text;
  const char* end = value.text + value.length;
  while (p < end && blank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint32_t base = 10;
  if (end - p >= 2 && p[0] == '0') {
    if (p[1] == 'x') base = 16, p += 2;
    else if (p[1] == 'o') base = 8, p += 2;
    else if (p[1] == 'b') base = 2, p += 2;
  }
  uint32_t result = 0;
  for (; p < end; ++p) {
    uint32_t digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<uint32_t>(*p - '0');
    else if (*p >= 'a' && *p <= 'f') digit = static_cast<uint32_t>(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') digit = static_cast<uint32_t>(*p - 'A' + 10);
    else break;
    if (digit >= base) break;
    result = result * base + digit;
  }
  return negative ? 0u - result : result;
}

// "a, b": each side converted on its own; without a comma both are 0.
void toPair(Span value, uint32_t* first, uint32_t* second) {
  const void* comma = std::memchr(value.text, ',', value.length);
  if (!comma) {
    *first = *second = 0;
    return;
  }
  const ULONG at = static_cast<ULONG>(static_cast<const char*>(comma) - value.text);
  *first = toNumber({value.text, at});
  *second = toNumber({value.text + at + 1, value.length - at - 1});
}

// Copies at most 255 characters and a NUL into a 256-byte field.
void copyText(char* field, const char* text, ULONG length) {
  if (length > kMonitorConfigTextBytes - 1) length = kMonitorConfigTextBytes - 1;
  std::memcpy(field, text, length);
  field[length] = 0;
}

bool findSection(const char* text, ULONG length, const char* name, ULONG nameLength, ULONG* begin, ULONG* end) {
  return ZtgmFindMonitorFileSection(text, length, name, nameLength, begin, end) != 0;
}

const char* const kSignalKeywords[] = {
    "COLOR24",           "DUALLINK_2X_COLOR24",         "DUALDVI_2CH_COLOR24",
    "GRAYSCALE10",       "GRAYSCALE12",                 "GRAYSCALE8_SUBPIX",
    "PACKEDPIX_2CH_GRAYSCALE10", "PACKEDPIX_2CH_GRAYSCALE12", "PACKEDPIX_DUALDVI_4CH_GRAYSCALE10",
    "PACKEDPIX_DUALDVI_4CH_GRAYSCALE12",
};
// Stored type per keyword; 0 rejects the mode.
const uint32_t kSignalTypes[] = {3, 0, 3, 1, 2, 4, 1, 2, 1, 2};
const char* const kCompositions[] = {"MONOLITHIC",    "2PART_LENGTHWAYS", "2PART_SIDEWAYS", "2PART_OPPOSED_LENGTHWAYS",
                                     "2PART_OPPOSED_SIDEWAYS", "4PART_TILED", "4PART_SIDEWAYS", "4PART_LENGTHWAYS"};
const char* const kDirections[] = {"RIGHT_DOWN", "DOWN_LEFT", "LEFT_UP", "UP_RIGHT"};
const char* const kTimingTypes[] = {"CUSTOM", "STANDARD"};
const char* const kTimingKeys[kMonitorTimingWords] = {
    "DotClock", "HActive", "HBlanking", "HBorder", "HSyncOffset", "HSyncPulseWidth", "HSyncPolarity",
    "VActive",  "VBlanking", "VBorder", "VSyncOffset", "VSyncPulseWidth", "VSyncPolarity", "DEPolarity"};

// The boards that take only the single-link colour and plain grey-scale signals.
bool restrictedSignals(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == 0x12EA && adapter->subsystemId == 1;
}

void emptyTable(AdapterContext* adapter) {
  adapter->monitorConfigCount = 0;
  adapter->monitorConfigTable = nullptr;
}

}  // namespace

ULONG ZtgmFindMonitorFileSection(const char* text, ULONG length, const char* name, ULONG nameLength, ULONG* begin,
                                 ULONG* end) {
  if (!text || !length) return 0;
  for (ULONG at = 0; at + nameLength + 2 <= length; ++at) {
    if (text[at] != '[' || text[at + nameLength + 1] != ']' || std::memcmp(text + at + 1, name, nameLength) != 0)
      continue;
    ULONG stop = at + 1;
    while (stop < length && text[stop] != '[') ++stop;
    *begin = at;
    *end = stop;
    return 1;
  }
  return 0;
}

NTSTATUS ZtgmParseMonitorConfigMode(AdapterContext* adapter, const char* text, ULONG length, const char* sectionName,
                                    ULONG nameLength, MonitorConfigMode* mode, uint32_t k) {
  ULONG begin = 0, end = 0;
  if (!mode || !findSection(text, length, sectionName, nameLength, &begin, &end)) return kUnsuccessful;
  char key[64];
  Span value{};
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_InputSignal", k);
  if (!sectionValue(text, begin, end, key, &value)) return kUnsuccessful;
  const int32_t signal = keywordIndex(value, kSignalKeywords, 10);
  if (restrictedSignals(adapter) && (signal < 0 || signal == 1 || signal > 5)) return kUnsuccessful;
  const uint32_t type = signal < 0 ? kSignalColor24 : kSignalTypes[signal];
  if (!type) return kUnsuccessful;
  mode->inputSignalType = type;

  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_Name", k);
  if (sectionValue(text, begin, end, key, &value)) {
    const void* comma = std::memchr(value.text, ',', value.length);
    copyText(mode->name, value.text, comma ? static_cast<ULONG>(static_cast<const char*>(comma) - value.text)
                                           : value.length);
  }
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_DispPartComposition", k);
  if (sectionValue(text, begin, end, key, &value)) {
    const int32_t index = keywordIndex(value, kCompositions, 8);
    mode->displayPartComposition = index < 0 ? -1 : index + 1;
  }
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_ScanLineDirection", k);
  if (sectionValue(text, begin, end, key, &value)) mode->scanlineDirection = keywordIndex(value, kDirections, 4);
  for (uint32_t channel = 0; channel < 4; ++channel) {
    ZtgmStringPrintfA(key, sizeof(key), "Mode%u_InputCh%u_DispPartPos", k, channel);
    if (!sectionValue(text, begin, end, key, &value)) continue;
    uint32_t x = 0, y = 0;
    toPair(value, &x, &y);
    mode->inputChPartPos[channel] = x * 65536u + y;
  }
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_DispTmgType", k);
  if (sectionValue(text, begin, end, key, &value)) {
    const int32_t index = keywordIndex(value, kTimingTypes, 2);
    mode->dispTmgType = index < 0 ? -1 : index + 1;
  }
  uint32_t timing = 0;
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_DispTmgIndex", k);
  if (sectionValue(text, begin, end, key, &value)) timing = toNumber(value);
  for (uint32_t i = 0; i < kMonitorTimingWords; ++i) {
    ZtgmStringPrintfA(key, sizeof(key), "DispTmg%u_%s", timing, kTimingKeys[i]);
    if (sectionValue(text, begin, end, key, &value)) mode->deviceTmg[i] = toNumber(value);
  }
  ZtgmStringPrintfA(key, sizeof(key), "Mode%u_DispAreaSize", k);
  if (sectionValue(text, begin, end, key, &value)) {
    uint32_t width = 0, height = 0;
    toPair(value, &width, &height);
    mode->dispAreaSize = width * 65536u + (height & 0xFFFFu);
  }
  return 0;
}

NTSTATUS ZtgmParseMonitorConfigEntry(AdapterContext* adapter, const char* text, ULONG length, const char* sectionName,
                                     ULONG nameLength, MonitorConfigEntry* entry) {
  ULONG begin = 0, end = 0;
  if (!entry || !findSection(text, length, sectionName, nameLength, &begin, &end)) return kUnsuccessful;
  Span monitor{}, value{};
  if (!sectionValue(text, begin, end, "Monitor", &monitor) || !monitor.length) return kUnsuccessful;
  uint32_t mask = 0;
  if (sectionValue(text, begin, end, "AvailableMonitorModes", &value)) mask = toNumber(value);
  Span suffix{"", 0};
  if (sectionValue(text, begin, end, "MonitorNameSuffix", &value)) suffix = value;
  if (suffix.length > kMonitorConfigTextBytes - 1) suffix.length = kMonitorConfigTextBytes - 1;

  ULONG monitorBegin = 0, monitorEnd = 0;
  if (!findSection(text, length, monitor.text, monitor.length, &monitorBegin, &monitorEnd)) return kUnsuccessful;
  Span name{};
  if (!sectionValue(text, monitorBegin, monitorEnd, "Name", &name)) return kUnsuccessful;
  copyText(entry->name, name.text, name.length);
  if (suffix.length) {
    // name(suffix), cut to the field.
    char joined[3 * kMonitorConfigTextBytes];
    ULONG used = 0;
    std::memcpy(joined, entry->name, std::strlen(entry->name));
    used += static_cast<ULONG>(std::strlen(entry->name));
    joined[used++] = '(';
    std::memcpy(joined + used, suffix.text, suffix.length);
    used += suffix.length;
    joined[used++] = ')';
    copyText(entry->name, joined, used);
  }

  // The mode numbers: the mask's bits, or the digits before each "_InputSignal".
  uint32_t numbers[32];
  uint32_t count = 0;
  uint32_t* list = numbers;
  uint32_t* allocated = nullptr;
  if (mask) {
    for (uint32_t k = 0; k < 32; ++k)
      if (mask & (1u << k)) numbers[count++] = k;
  } else {
    static const char kSignal[] = "_InputSignal";
    const ULONG signalLength = sizeof(kSignal) - 1;
    ULONG at = monitorBegin, found = 0;
    while (ZtgmFindStringInBuffer(text, monitorEnd, at, kSignal, signalLength, &found)) {
      ++count;
      at = found + signalLength;
    }
    if (count > 32) {
      allocated = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, count * sizeof(uint32_t), ZTGM_POOL_TAG));
      if (!allocated) return kUnsuccessful;
      list = allocated;
    }
    at = monitorBegin;
    for (uint32_t i = 0; i < count && ZtgmFindStringInBuffer(text, monitorEnd, at, kSignal, signalLength, &found);
         ++i) {
      ULONG digits = found;
      while (digits > monitorBegin && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
      uint32_t k = 0;
      for (ULONG d = digits; d < found; ++d) k = k * 10 + static_cast<uint32_t>(text[d] - '0');
      list[i] = k;
      at = found + signalLength;
    }
  }
  // An entry without modes offers nothing to choose.
  if (!count) return kUnsuccessful;
  auto* modes = static_cast<MonitorConfigMode*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, count * sizeof(MonitorConfigMode), ZTGM_POOL_TAG));
  if (!modes) {
    if (allocated) ZtgmFreePool(allocated);
    return kUnsuccessful;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const NTSTATUS status =
        ZtgmParseMonitorConfigMode(adapter, text, length, monitor.text, monitor.length, &modes[i], list[i]);
    if (status != 0) {
      ZtgmFreePool(modes);
      if (allocated) ZtgmFreePool(allocated);
      entry->modes = nullptr;
      entry->modeCount = 0;
      return status;
    }
  }
  if (allocated) ZtgmFreePool(allocated);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      if (modes[j].dispAreaSize < modes[i].dispAreaSize) {
        const MonitorConfigMode swap = modes[i];
        modes[i] = modes[j];
        modes[j] = swap;
      }
    }
  }
  entry->modes = modes;
  entry->modeCount = count;
  return 0;
}

NTSTATUS ZtgmParsePackedPixelMonitorConfigurationFile(AdapterContext* adapter, const char* text, ULONG length) {
  if (!adapter || !text || !length) return kUnsuccessful;
  ULONG nameStart = 0, nameEnd = 0;
  bool open = false, closed = false;
  for (ULONG at = 0; at < length; ++at) {
    if (text[at] == '[') {
      nameStart = at + 1;
      open = true;
    } else if (text[at] == ']') {
      nameEnd = at;
      closed = true;
      break;
    }
  }
  if (!closed || !open || nameEnd <= nameStart) return kUnsuccessful;
  ULONG begin = 0, end = 0;
  if (!findSection(text, length, text + nameStart, nameEnd - nameStart, &begin, &end)) return kUnsuccessful;
  uint32_t lines = 0;
  for (ULONG at = begin; at < end; ++at) lines += text[at] == '=' ? 1 : 0;
  if (!lines) {
    emptyTable(adapter);
    ZTG_PRINT(0, "ZtgmParseMonitorConfigurationFile: there is no one monitor setting \n");
    return kUnsuccessful;
  }
  auto* entries = static_cast<MonitorConfigEntry*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, lines * sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
  if (!entries) {
    emptyTable(adapter);
    ZTG_PRINT(0, "ZtgmParseMonitorConfigurationFile: allocate buffer failed! \n");
    return kUnsuccessful;
  }
  adapter->monitorConfigTable = entries;
  adapter->monitorConfigCount = lines;

  uint32_t kept = 0;
  for (ULONG at = begin; at < end; ++at) {
    if (text[at] != '=') continue;
    ULONG valueBegin = at + 1;
    while (valueBegin < end && blank(text[valueBegin])) ++valueBegin;
    ULONG valueEnd = valueBegin;
    while (valueEnd < end && !(valueEnd + 1 < end && text[valueEnd] == '\r' && text[valueEnd + 1] == '\n'))
      ++valueEnd;
    MonitorConfigEntry* entry = &entries[kept];
    uint32_t commas = 0;
    for (ULONG c = valueBegin; c < valueEnd; ++c) commas += text[c] == ',' ? 1 : 0;
    ULONG nameLength = valueEnd - valueBegin;
    if (commas) {
      entry->monitorIds = static_cast<char(*)[kMonitorIdBytes]>(
          ZtgmAllocPool(ZTGM_POOL_PAGED, commas * kMonitorIdBytes, ZTGM_POOL_TAG));
      if (!entry->monitorIds) continue;
      entry->monitorIdCount = commas;
      uint32_t id = 0;
      bool first = true;
      for (ULONG c = valueBegin; c < valueEnd; ++c) {
        if (text[c] != ',') continue;
        if (first) nameLength = c - valueBegin, first = false;
        ULONG from = c + 1;
        while (from < valueEnd && blank(text[from])) ++from;
        const ULONG take = valueEnd - from < 7 ? valueEnd - from : 7;
        std::memcpy(entry->monitorIds[id], text + from, take);
        ++id;
      }
    }
    if (ZtgmParseMonitorConfigEntry(adapter, text, length, text + valueBegin, nameLength, entry) == 0) {
      ++kept;
    } else {
      if (entry->monitorIds) ZtgmFreePool(entry->monitorIds);
      std::memset(entry, 0, sizeof(*entry));
    }
  }
  if (!kept) {
    ZtgmFreePool(entries);
    emptyTable(adapter);
    return kUnsuccessful;
  }
  auto* exact = static_cast<MonitorConfigEntry*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, kept * sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
  if (!exact) {
    // The first array holds the kept entries at its front: keep it.
    adapter->monitorConfigCount = kept;
    return 0;
  }
  std::memcpy(exact, entries, kept * sizeof(MonitorConfigEntry));
  adapter->monitorConfigTable = exact;
  adapter->monitorConfigCount = kept;
  ZtgmFreePool(entries);
  return 0;
}

// ---------------------------------------------------------------- lookups
ULONG ZtgmFindMonitorConfigByName(AdapterContext* adapter, const char* key256, MonitorConfigEntry* out) {
  if (!adapter || !key256) return 0;
  for (uint32_t i = 0; i < adapter->monitorConfigCount; ++i) {
    const MonitorConfigEntry& entry = adapter->monitorConfigTable[i];
    if (std::memcmp(entry.name, key256, kMonitorConfigTextBytes) != 0) continue;
    if (out) *out = entry;
    return 1;
  }
  return 0;
}

ULONG ZtgmFindMonitorConfigByMonitorId(AdapterContext* adapter, const char* id, MonitorConfigEntry* out) {
  if (!adapter || !id) return 0;
  for (uint32_t i = 0; i < adapter->monitorConfigCount; ++i) {
    const MonitorConfigEntry& entry = adapter->monitorConfigTable[i];
    for (uint32_t n = 0; n < entry.monitorIdCount; ++n) {
      if (std::memcmp(entry.monitorIds[n], id, 7) != 0) continue;
      if (out) *out = entry;
      return 1;
    }
  }
  return 0;
}

ULONG ZtgmFindMonitorConfigByEdidId(AdapterContext* adapter, const char* id, uint32_t* composition) {
  if (composition) *composition = 0;
  if (!adapter || !id || !composition) return 0;
  for (uint32_t i = 0; i < adapter->monitorConfigCount; ++i) {
    const MonitorConfigEntry& entry = adapter->monitorConfigTable[i];
    bool listed = false;
    for (uint32_t n = 0; n < entry.monitorIdCount && !listed; ++n)
      listed = std::memcmp(entry.monitorIds[n], id, 7) == 0;
    if (!listed) continue;
    for (uint32_t m = 0; m < entry.modeCount; ++m) {
      const MonitorConfigMode& mode = entry.modes[m];
      const int32_t parts = mode.displayPartComposition;
      const int32_t direction = mode.scanlineDirection;
      if (parts >= 6 && parts <= 8) continue;
      if (direction == 0 || direction == 2) {
        *composition = static_cast<uint32_t>(parts);
        return 1;
      }
      if (direction != 1 && direction != 3) continue;
      // A quarter turn exchanges lengthways and sideways.
      static const int32_t kTurned[6] = {0, 0, 3, 2, 5, 4};
      if (parts < 2 || parts > 5) continue;
      *composition = static_cast<uint32_t>(kTurned[parts]);
      return 1;
    }
  }
  return 0;
}

ULONG ZtgmFindMonitorModeByName(const MonitorConfigEntry* entry, const char* name, MonitorConfigMode* out,
                                uint32_t* index) {
  if (!entry || !name) return 0;
  for (uint32_t back = 0; back < entry->modeCount; ++back) {
    const MonitorConfigMode& mode = entry->modes[entry->modeCount - 1 - back];
    if (std::strncmp(mode.name, name, kMonitorConfigTextBytes) != 0) continue;
    if (out) *out = mode;
    if (index) *index = back;
    return 1;
  }
  return 0;
}

NTSTATUS ZtgmFindMonitorModeBySize(AdapterContext*, const MonitorConfigEntry* entry, uint32_t areaSize,
                                   int32_t directionA, int32_t directionB, uint32_t signalType,
                                   MonitorConfigMode* out, uint32_t* index) {
  if (!entry || !out || (!directionA && !directionB && !signalType)) return kUnsuccessful;
  if (!entry->modeCount || !entry->modes) return kUnsuccessful;
  *out = entry->modes[0];
  bool seen = false;
  for (uint32_t i = 0; i < entry->modeCount; ++i) {
    const MonitorConfigMode& mode = entry->modes[i];
    if (mode.dispAreaSize != areaSize) continue;
    seen = true;
    if (mode.scanlineDirection != directionA && mode.scanlineDirection != directionB) continue;
    if (index) *index = i;
    *out = mode;
    if (mode.inputSignalType == signalType) return 0;
  }
  return seen ? 0 : kUnsuccessful;
}

void ZtgmFreeMonitorConfigTable(AdapterContext* adapter) {
  if (!adapter || !adapter->monitorConfigTable) {
    if (adapter) adapter->monitorConfigCount = 0;
    return;
  }
  for (uint32_t i = 0; i < adapter->monitorConfigCount; ++i) {
    MonitorConfigEntry& entry = adapter->monitorConfigTable[i];
    if (entry.monitorIds) ZtgmFreePool(entry.monitorIds);
    if (entry.modes) ZtgmFreePool(entry.modes);
    if (entry.edid) ZtgmFreePool(entry.edid);
  }
  ZtgmFreePool(adapter->monitorConfigTable);
  emptyTable(adapter);
}
