// The EDID-list monitor file ("ZtPelmarMoniorEdid.ini"): one raw EDID per
// "[Monitor%d]" section, each a monitor configuration entry whose name, id
// and grey-scale modes come from the EDID itself; monitors detection meets
// that the file does not list are added to the table and appended.
#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "monitor_config.h"
#include "ztgm_os.h"

namespace {

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001);
constexpr ULONG kEdidBytes = 128;
const PCWSTR kEdidFilePath = ZT_WSTR("\\systemroot\\System32\\ZtPelmarMoniorEdid.ini");

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool occurs(const char* text, ULONG length, const char* string) {
  ULONG at = 0;
  return ZtgmFindStringInBuffer(text, length, 0, string, static_cast<ULONG>(std::strlen(string)), &at) != 0;
}

// The first n for which "Monitor%d" occurs nowhere in the text.
uint32_t firstFreeNumber(const char* text, ULONG length) {
  char name[32];
  uint32_t n = 0;
  for (;; ++n) {
    ZtgmStringPrintfA(name, sizeof(name), "Monitor%u", n);
    if (!text || !length || !occurs(text, length, name)) return n;
  }
}

void addMode(MonitorConfigMode* mode, const char* name, uint32_t type) {
  std::memset(mode, 0, sizeof(*mode));
  ZtgmStringCopyA(mode->name, sizeof(mode->name), name);
  mode->inputSignalType = type;
}

// The modes an EDID offers: colour always, then the grey-scale depths its
// colour-depth byte (0x25) names; 10 and 12 bits only on a grey-scale display.
uint32_t edidModes(const uint8_t* edid, MonitorConfigMode* modes) {
  const uint8_t depths = edid[0x25];
  const bool grey = (edid[0x18] & 0x18) == 0;
  uint32_t count = 0;
  addMode(&modes[count++], "Color24", kSignalColor24);
  if (depths & 0x10) addMode(&modes[count++], "Grayscale  8 bit", kSignalGray8);
  if (grey && (depths & 0x20)) addMode(&modes[count++], "Grayscale 10 bit", kSignalGray10);
  if (grey && (depths & 0x40)) addMode(&modes[count++], "Grayscale 12 bit", kSignalGray12);
  return count;
}

// Gives an entry its monitor id and modes from the EDID; FALSE when the pool
// is short (the entry then holds none).
bool fillFromEdid(const uint8_t* edid, MonitorConfigEntry* entry) {
  MonitorConfigMode modes[4];
  const uint32_t count = edidModes(edid, modes);
  auto* ids = static_cast<char(*)[kMonitorIdBytes]>(ZtgmAllocPool(ZTGM_POOL_PAGED, kMonitorIdBytes, ZTGM_POOL_TAG));
  auto* array = static_cast<MonitorConfigMode*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, count * sizeof(MonitorConfigMode), ZTGM_POOL_TAG));
  if (!ids || !array) {
    if (ids) ZtgmFreePool(ids);
    if (array) ZtgmFreePool(array);
    return false;
  }
  ZtgmEdidToMonitorId(edid + 8, ids[0]);
  std::memcpy(array, modes, count * sizeof(MonitorConfigMode));
  entry->monitorIdCount = 1;
  entry->monitorIds = ids;
  entry->modeCount = count;
  entry->modes = array;
  return true;
}

}  // namespace

ULONG ZtgmFindStringInBuffer(const char* buffer, ULONG length, ULONG start, const char* string, ULONG stringLength,
                             ULONG* offset) {
  if (!buffer || !string || !length || start >= length || length < stringLength) return 0;
  for (ULONG at = start; at + stringLength <= length; ++at) {
    if (std::memcmp(buffer + at, string, stringLength) != 0) continue;
    if (offset) *offset = at;
    return 1;
  }
  return 0;
}

ULONG ZtgmEdidToMonitorId(const uint8_t* bytes, char* id) {
  if (!bytes || !id) return 0;
  // Letter codes above 26 name no letter; they read as '?'.
  static const char kAlphabet[] = "0ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char kHex[] = "0123456789ABCDEF";
  std::memset(id, 0, kMonitorIdBytes);
  const uint32_t maker = static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
  const uint32_t codes[3] = {(maker >> 10) & 0x1F, (maker >> 5) & 0x1F, maker & 0x1F};
  for (uint32_t i = 0; i < 3; ++i) id[i] = codes[i] < 27 ? kAlphabet[codes[i]] : '?';
  id[3] = kHex[bytes[3] >> 4];
  id[4] = kHex[bytes[3] & 0xF];
  id[5] = kHex[bytes[2] >> 4];
  id[6] = kHex[bytes[2] & 0xF];
  return 1;
}

void ZtgmGetEdidMonitorName(const uint8_t* edid, ULONG length, char* name) {
  if (!edid || !name) return;
  uint8_t work[256] = {};
  std::memcpy(work, edid, length < sizeof(work) ? length : sizeof(work));
  const uint8_t* block = nullptr;
  for (uint32_t offset : {54u, 72u, 90u, 108u}) {
    const uint8_t* d = work + offset;
    if (!d[0] && !d[1] && !d[2] && d[3] == 0xFC && !d[4]) {
      block = d;
      break;
    }
  }
  if (!block) return;
  uint32_t s = 5;
  while (s <= 15 && !block[s]) ++s;
  uint32_t e = 15;
  for (uint32_t k = 17; k >= s + 2 && k >= 1; --k) {
    if (block[k - 1] == 0x0A && block[k] == 0x20) {
      e = k - 2;
      break;
    }
  }
  while (e > s && !block[e]) --e;
  uint32_t used = 0;
  // An all-zero text (s = 16) or a line feed at its start gives no characters.
  for (uint32_t i = s; i <= e && i < 18 && used < kMonitorConfigTextBytes - 1; ++i) name[used++] = static_cast<char>(block[i]);
  static const char kSuffix[] = " Monitor";
  for (uint32_t i = 0; kSuffix[i] && used < kMonitorConfigTextBytes - 1; ++i) name[used++] = kSuffix[i];
  name[used] = 0;
}

void ZtgmBuildMonitorConfigFromEdid(AdapterContext*, const uint8_t* edid, ULONG length, MonitorConfigEntry* entry) {
  if (!edid || !entry) return;
  ZtgmGetEdidMonitorName(edid, length, entry->name);
  fillFromEdid(edid, entry);
}

NTSTATUS ZtgmParseMonitorConfigurationFile(AdapterContext* adapter, const char* text, ULONG length) {
  if (!adapter) return kUnsuccessful;
  if (!text || !occurs(text, length, "Monitor0")) {
    adapter->monitorConfigCount = 0;
    adapter->monitorConfigTable = nullptr;
    ZTG_PRINT(0, "ZtgmParseMonitorConfigurationFile: there is no one monitor setting \n");
    return kUnsuccessful;
  }
  const uint32_t count = firstFreeNumber(text, length);
  auto* entries = static_cast<MonitorConfigEntry*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, count * sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
  if (!entries) {
    adapter->monitorConfigCount = 0;
    adapter->monitorConfigTable = nullptr;
    ZTG_PRINT(0, "ZtgmParseMonitorConfigurationFile: allocate buffer failed! \n");
    return kUnsuccessful;
  }
  adapter->monitorConfigTable = entries;
  adapter->monitorConfigCount = count;
  uint32_t filled = 0;
  for (uint32_t n = 0; n < count; ++n) {
    char header[32];
    ZtgmStringPrintfA(header, sizeof(header), "Monitor%u", n);
    ULONG begin = 0, end = 0;
    if (!ZtgmFindMonitorFileSection(text, length, header, static_cast<ULONG>(std::strlen(header)), &begin, &end))
      continue;
    auto* edid = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kEdidBytes, ZTGM_POOL_TAG));
    if (!edid) continue;
    // Runs of hex digits after the "]", each one byte (its last two digits).
    ULONG at = begin;
    while (at < end && text[at] != ']') ++at;
    uint32_t bytes = 0;
    for (++at; at < end && bytes < kEdidBytes;) {
      if (hexDigit(text[at]) < 0) {
        ++at;
        continue;
      }
      uint32_t value = 0;
      while (at < end && hexDigit(text[at]) >= 0) value = (value << 4 | static_cast<uint32_t>(hexDigit(text[at++]))) & 0xFF;
      edid[bytes++] = static_cast<uint8_t>(value);
    }
    MonitorConfigEntry* entry = &entries[filled];
    entry->edid = edid;
    ZtgmBuildMonitorConfigFromEdid(adapter, edid, kEdidBytes, entry);
    ++filled;
  }
  if (!filled) {
    ZtgmFreePool(entries);
    adapter->monitorConfigCount = 0;
    adapter->monitorConfigTable = nullptr;
    ZTG_PRINT(0, "ZtgmParseMonitorConfigurationFile: there is no one monitor setting \n");
    return kUnsuccessful;
  }
  if (filled < count) {
    auto* exact = static_cast<MonitorConfigEntry*>(
        ZtgmAllocPool(ZTGM_POOL_PAGED, filled * sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
    if (exact) {
      std::memcpy(exact, entries, filled * sizeof(MonitorConfigEntry));
      ZtgmFreePool(entries);
      adapter->monitorConfigTable = exact;
    }
    adapter->monitorConfigCount = filled;
  }
  return 0;
}

NTSTATUS ZtgmAppendMonitorEdidSection(AdapterContext* adapter, const uint8_t* edid, ULONG length) {
  if (!edid || length < kEdidBytes) return kUnsuccessful;
  HANDLE file = nullptr;
  NTSTATUS status = ZtgmCreateFileForWrite(&file, kEdidFilePath, FALSE, FALSE);
  if (!NT_SUCCESS(status) || !file) return NT_SUCCESS(status) ? kUnsuccessful : status;
  // The section number is the first one the file does not hold yet; a file
  // that cannot be read would risk a number it holds, so nothing is written.
  char* text = nullptr;
  ULONG size = 0;
  HANDLE reader = nullptr;
  if (NT_SUCCESS(ZtgmOpenFileForRead(adapter, kEdidFilePath, &reader, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     GENERIC_READ)) && reader) {
    FILE_STANDARD_INFORMATION info;
    std::memset(&info, 0, sizeof(info));
    status = ZtgmQueryFileStandardInfo(adapter, reader, &info);
    size = NT_SUCCESS(status) ? static_cast<ULONG>(info.EndOfFile.QuadPart) : 0;
    if (NT_SUCCESS(status) && size) {
      text = static_cast<char*>(ZtgmAllocPool(ZTGM_POOL_PAGED, size, ZTGM_POOL_TAG));
      ULONG read = 0;
      if (!text || !NT_SUCCESS(ZtgmReadFileEx(reader, text, 0, size, &read)) || read != size) status = kUnsuccessful;
    }
    ZtgmCloseFileHandle(adapter, reader);
  } else {
    status = kUnsuccessful;
  }
  if (!NT_SUCCESS(status)) {
    if (text) ZtgmFreePool(text);
    ZtgmCloseFileHandle(adapter, file);
    return kUnsuccessful;
  }
  const uint32_t n = firstFreeNumber(text, size);
  if (text) ZtgmFreePool(text);

  char out[32 + 8 * (16 * 3 + 3)];
  ULONG used = 0;
  ZtgmStringPrintfA(out, sizeof(out), "[Monitor%u]\n\r\n\n", n);
  used = static_cast<ULONG>(std::strlen(out));
  static const char kHex[] = "0123456789abcdef";
  for (uint32_t line = 0; line < 8; ++line) {
    for (uint32_t i = 0; i < 16; ++i) {
      const uint8_t byte = edid[line * 16 + i];
      if (i) out[used++] = ' ';
      out[used++] = kHex[byte >> 4];
      out[used++] = kHex[byte & 0xF];
    }
    out[used++] = '\n';
    out[used++] = '\r';
    out[used++] = '\n';
  }
  ULONG written = 0;
  ZtgmWriteFileEx(file, out, used, &written);
  ZtgmCloseFileHandle(adapter, file);
  return 0;
}

NTSTATUS ZtgmAddMonitorConfigFromEdid(AdapterContext* adapter, const uint8_t* edid, uint32_t length) {
  if (!adapter || !edid) return kUnsuccessful;
  const uint32_t count = adapter->monitorConfigCount;
  auto* entries = static_cast<MonitorConfigEntry*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, (count + 1) * sizeof(MonitorConfigEntry), ZTGM_POOL_TAG));
  if (!entries) return kUnsuccessful;
  if (count) std::memcpy(entries, adapter->monitorConfigTable, count * sizeof(MonitorConfigEntry));
  MonitorConfigEntry* added = &entries[count];
  ZtgmGetEdidMonitorName(edid, length, added->name);
  if (ZtgmFindMonitorConfigByName(adapter, added->name, nullptr) || !fillFromEdid(edid, added)) {
    ZtgmFreePool(entries);
    return kUnsuccessful;
  }
  if (adapter->monitorConfigTable) ZtgmFreePool(adapter->monitorConfigTable);
  adapter->monitorConfigTable = entries;
  adapter->monitorConfigCount = count + 1;
  return 0;
}
