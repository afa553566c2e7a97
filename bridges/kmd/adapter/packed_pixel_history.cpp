// The packed-pixel monitor selection history: per output a subkey of the
// history key, per channel (Y plain, Z with "Z" appended) the chosen
// configuration, mode, orientation texts, LUT state and LUTs.
#include "packed_pixel_history.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "device_context.h"
#include "monitor_config.h"
#include "ztgm_os.h"

namespace {

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001);
// Size of every stored text field. Callers' name and mode name buffers must hold this many bytes,
// because whole fields are copied into them.
constexpr ULONG kTextBytes = 256;
// Holds the registry's value header and a full 256-byte text, the largest value read through it.
// LUTs are larger and get a buffer of their own.
constexpr ULONG kValueBufferBytes = 512;
// The history key has 132 characters; the longest subkey adds 5 and the terminator 1, so a full
// path takes 138 of these.
constexpr ULONG kPathChars = 256;

// A fixed path: the adapter passed to the functions below plays no part in it.
const char16_t kHistoryKey[] =
    u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
    u"\\0000\\PackedPixelMonitorSelectHistory";

// Returns null for an output that keeps no history, which callers use as the test for one. kDevDp5
// and kDevDp6 share a subkey and so read and overwrite the same values.
const char16_t* subkeyOf(uint32_t bit) {
  switch (bit) {
    case kDevCrt: return u"\\CRT";
    case kDevDvi: return u"\\DVI1";
    case kDevDvi2: return u"\\DVI2";
    case kDevDvi3: return u"\\DVI3";
    case kDevDvi4: return u"\\DVI4";
    case kDevDp5: case kDevDp6: return u"\\DP";
    default: return nullptr;
  }
}

size_t length16(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The subkey's full path; false for an output without history.
bool subkeyPath(uint32_t bit, char16_t* path) {
  const char16_t* sub = subkeyOf(bit);
  // The path buffer is left unwritten in this case and must not be used.
  if (!sub) return false;
  const size_t base = length16(kHistoryKey), tail = length16(sub);
  std::memcpy(path, kHistoryKey, base * sizeof(char16_t));
  // One character more than the length is copied, which brings the terminator along.
  std::memcpy(path + base, sub, (tail + 1) * sizeof(char16_t));
  return true;
}

// A value name, with "Z" appended for the second channel.
void valueName(const char16_t* name, uint32_t channel, char16_t* out) {
  // Channel 1 turns "LUTState" into "LUTStateZ". The longest name used,
  // "MonitorConfigurationName", needs 26 characters with suffix and terminator, well within the
  // callers' 64.
  const size_t n = length16(name);
  std::memcpy(out, name, n * sizeof(char16_t));
  size_t at = n;
  if (channel) out[at++] = u'Z';
  out[at] = 0;
}

PCWSTR wide(const char16_t* s) { return reinterpret_cast<PCWSTR>(s); }

// Reads a value of at most `size` bytes into `out` through the value buffer.
NTSTATUS readValue(HANDLE key, const char16_t* name, uint32_t channel, void* out, ULONG size, uint8_t* buffer,
                   ULONG bufferBytes) {
  char16_t full[64];
  valueName(name, channel, full);
  UNICODE_STRING unicode;
  RtlInitUnicodeString(&unicode, wide(full));
  ULONG got = 0;
  const NTSTATUS status = ZtgmQueryValueKey(key, &unicode, KeyValuePartialInformation, buffer, bufferBytes, &got);
  // On failure out is not touched, so the caller's initial value stands.
  if (!NT_SUCCESS(status)) return status;
  const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  // Cuts an oversized value to the caller's field. A shorter one fills only its own length, and
  // the bytes behind it keep what out held before.
  const ULONG data = info->DataLength < size ? info->DataLength : size;
  if (out) std::memcpy(out, info->Data, data);
  return STATUS_SUCCESS;
}

// Opens but never creates, so an output whose history was never written fails here. On success the
// caller must close the key.
NTSTATUS openSubkey(uint32_t bit, HANDLE* key) {
  char16_t path[kPathChars];
  if (!subkeyPath(bit, path)) return kUnsuccessful;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, wide(path));
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &name);
  // The open helper answers true or false, which is turned into a status here.
  return ZtgmOpenKey(key, &attributes) ? STATUS_SUCCESS : kUnsuccessful;
}

// Creates the history key and the output's subkey when missing.
bool createSubkey(uint32_t bit, char16_t* path) {
  if (!subkeyPath(bit, path)) return false;
  char16_t key[kPathChars];
  // The check and create calls take a writable string, hence the copy of the constant; sizeof
  // includes its terminator.
  std::memcpy(key, kHistoryKey, sizeof(kHistoryKey));
  // The parent key comes before the output's subkey. A negative status from the check means the
  // key is missing, and only then is it created.
  if (ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(key)) < 0 &&
      ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(key)) < 0)
    return false;
  if (ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(path)) < 0 &&
      ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PWSTR>(path)) < 0)
    return false;
  return true;
}

// Everything is stored as binary, texts included. The write's status is dropped, so callers cannot
// learn of a failed write.
void writeValue(const char16_t* path, const char16_t* name, uint32_t channel, const void* data, ULONG size) {
  char16_t full[64];
  valueName(name, channel, full);
  ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, wide(path), wide(full), REG_BINARY, const_cast<void*>(data), size);
}

// The status is dropped, so deleting a value that does not exist passes silently.
void deleteValue(const char16_t* path, const char16_t* name, uint32_t channel) {
  char16_t full[64];
  valueName(name, channel, full);
  ZtgmDeleteRegistryValue(RTL_REGISTRY_ABSOLUTE, wide(path), wide(full));
}

// Null for an unknown code; both LUT functions use that to refuse the call. The codes are single
// bits from 1 to 16, not bit depths.
const char16_t* lutName(uint32_t code) {
  switch (code) {
    case 1: return u"_8bppLUT";
    case 2: return u"_10bppLUT";
    case 4: return u"_12bppLUT";
    case 8: return u"_24bppLUT";
    case 16: return u"_30bppLUT";
    default: return nullptr;
  }
}

// The stored text, cut to its field and terminated.
void terminate(char* text) { text[kTextBytes - 1] = 0; }

}  // namespace

// Reads the parts asked for, each into its own optional outputs. With several parts the status is
// that of the last one read, in the order name, mode, LUT, so a caller that must know about each
// part should ask for one at a time.
NTSTATUS ZtgmReadPackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t bit, uint32_t channel, ULONG parts,
                                                 char* name, uint32_t* monitorType, char* modeName,
                                                 uint32_t* lutState) {
  if (!adapter) return kUnsuccessful;
  HANDLE key = nullptr;
  if (openSubkey(bit, &key) != STATUS_SUCCESS) return kUnsuccessful;
  auto* buffer = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kValueBufferBytes, ZTGM_POOL_TAG));
  if (!buffer) {
    ZtgmCloseKey(key);
    return kUnsuccessful;
  }
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
  // Any non-zero channel means the second one, both for the value names and as an index.
  const uint32_t z = channel ? 1 : 0;
  NTSTATUS result = STATUS_SUCCESS;
  if (parts & kHistoryReadName) {
    char text[kTextBytes];
    if (name && NT_SUCCESS(readValue(key, u"MonitorConfigurationName", z, text, kTextBytes, buffer,
                                     kValueBufferBytes))) {
      std::memcpy(name, text, kTextBytes);
      terminate(name);
    }
    uint32_t type = 0;
    // The type decides the status of this part; a missing configuration name alone is no failure.
    result = readValue(key, u"MonitorType", z, &type, sizeof(type), buffer, kValueBufferBytes);
    if (NT_SUCCESS(result) && monitorType) *monitorType = type;
    // When kDevDp5 has a monitor with the kMonitorDp flag, the stored choice is not used: name and
    // type are emptied, while the status stays that of the read.
    if (bit == kDevDp5 && (context->monitorType & kMonitorDp)) {
      if (name) name[0] = 0;
      if (monitorType) *monitorType = 0;
    }
  }
  if (parts & kHistoryReadMode) {
    char text[kTextBytes] = {};
    if (NT_SUCCESS(readValue(key, u"LandscapeDegree", z, text, kTextBytes, buffer, kValueBufferBytes))) {
      terminate(text);
      // The context holds two orientation entries per channel, landscape then portrait, so the
      // second channel uses 2 and 3. Landscape is 0 for the plain text and 2 for any other;
      // without a stored value the entry keeps its old content.
      context->orientation[z * 2] = std::strcmp(text, "Landscape") == 0 ? 0 : 2;
      if (modeName) std::memcpy(modeName, text, kTextBytes);
    }
    // Cleared before each read, since a shorter value would otherwise keep the tail of the
    // previous text.
    std::memset(text, 0, sizeof(text));
    if (NT_SUCCESS(readValue(key, u"PortraitDegree", z, text, kTextBytes, buffer, kValueBufferBytes))) {
      terminate(text);
      // The comparison is exact, including the two spaces inside the text. A match gives 1, any
      // other text 3.
      context->orientation[z * 2 + 1] = std::strcmp(text, "Portrait(90  degree)") == 0 ? 1 : 3;
      if (modeName) std::memcpy(modeName, text, kTextBytes);
    }
    std::memset(text, 0, sizeof(text));
    // The mode name alone decides this part's status. All three texts go to the same modeName
    // buffer in turn, so a stored mode name replaces the orientation texts copied before it.
    result = readValue(key, u"MonitorModeName", z, text, kTextBytes, buffer, kValueBufferBytes);
    if (NT_SUCCESS(result)) {
      terminate(text);
      if (modeName) std::memcpy(modeName, text, kTextBytes);
    } else {
      result = kUnsuccessful;
    }
  }
  if (parts & kHistoryReadLut) {
    uint32_t state = 0;
    // Unlike the name part, a failed read is reported as the general failure and not with the
    // registry's own status.
    result = readValue(key, u"LUTState", z, &state, sizeof(state), buffer, kValueBufferBytes);
    if (NT_SUCCESS(result)) {
      if (lutState) *lutState = state;
    } else {
      result = kUnsuccessful;
    }
  }
  // Everything after the buffer's allocation runs through here, so buffer and key are released
  // exactly once.
  ZtgmFreePool(buffer);
  ZtgmCloseKey(key);
  return result;
}

// Writes the chosen parts under the output's subkey, creating the keys when needed. Mode name,
// landscape and portrait all take the same text argument, so different texts need separate calls.
NTSTATUS ZtgmWritePackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t bit, uint32_t channel,
                                                  const char* name, const char* text, uint32_t monitorType,
                                                  ULONG parts) {
  // Outputs without a history are refused before a context is looked up or a key created.
  if (!adapter || !subkeyOf(bit)) return kUnsuccessful;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
  // A monitor type of 0 stands for the one the context holds.
  uint32_t type = monitorType ? monitorType : context->monitorType;
  // The second DVI output takes its type from the kDevDvi context, whatever the caller passed. The
  // context is switched as well, so the LUT state written below also comes from kDevDvi.
  if (bit == kDevDvi2) {
    context = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
    type = context->secondChannelMonitorType;
  } else if (bit == kDevDvi) {
    // For kDevDvi the context's split type likewise replaces the caller's value.
    type = context->splitMonitorType;
  }
  char16_t path[kPathChars];
  if (!createSubkey(bit, path)) return kUnsuccessful;
  const uint32_t z = channel ? 1 : 0;
  // Texts are written as whole 256-byte fields.
  char block[kTextBytes];
  // Clears the shared block and copies at most 255 bytes, so the field always ends in zero; a null
  // text gives an empty field. The block is reused by each call and is what the traces print, so
  // each trace must follow its own write.
  auto field = [&block](const char* from) {
    std::memset(block, 0, sizeof(block));
    if (from) std::memcpy(block, from, strnlen(from, kTextBytes - 1));
    return block;
  };
  if (parts & kHistoryWriteName) {
    writeValue(path, u"MonitorConfigurationName", z, field(name), kTextBytes);
    writeValue(path, u"MonitorType", z, &type, sizeof(type));
    if (z) {
      ZTG_PRINT(1, "    Write Z channel monitor setting name: %s\n", block);
      ZTG_PRINT(1, "    Write Z channel monitor type: 0x%x\n", type);
    } else {
      ZTG_PRINT(1, "    Write monitor setting name: %s\n", block);
      ZTG_PRINT(1, "    Write  monitor type: %x\n", type);
    }
  }
  if (parts & kHistoryWriteMode) {
    writeValue(path, u"MonitorModeName", z, field(text), kTextBytes);
    if (z) ZTG_PRINT(1, "    Write Z channel monitor mode name: %s\n", block);
    else ZTG_PRINT(1, "    Write monitor mode name: %s\n", block);
  }
  if (parts & kHistoryWriteLandscape) {
    writeValue(path, u"LandscapeDegree", z, field(text), kTextBytes);
    if (z) ZTG_PRINT(1, "    Write LandscapeDegreeZ: %s\n", block);
    else ZTG_PRINT(1, "    Write LandscapeDegree: %s\n", block);
  }
  if (parts & kHistoryWritePortrait) {
    writeValue(path, u"PortraitDegree", z, field(text), kTextBytes);
    if (z) ZTG_PRINT(1, "    Write PortraitDegreeZ: %s\n", block);
    else ZTG_PRINT(1, "    Write PortraitDegree: %s\n", block);
  }
  if (parts & kHistoryWriteLut) {
    // The state comes from the context and not from an argument, so the context must be up to date
    // before the call.
    uint32_t state = context->lutEnabled[z];
    writeValue(path, u"LUTState", z, &state, sizeof(state));
    if (z) ZTG_PRINT(1, "    Write Z channel device LUT state: %d\n", static_cast<int>(state));
    else ZTG_PRINT(1, "    Write LUT state: %d\n", static_cast<int>(state));
  }
  // Reports success once the keys exist; the single writes are not checked.
  return STATUS_SUCCESS;
}

// Takes the channel before the output bit, the reverse of the read and write functions; both are
// uint32_t, so a swap would compile without complaint.
NTSTATUS ZtgmDeletePackedPixelMonitorSelectHistory(AdapterContext* adapter, uint32_t channel, uint32_t bit,
                                                   ULONG parts) {
  if (!adapter) return kUnsuccessful;
  HANDLE key = nullptr;
  if (openSubkey(bit, &key) != STATUS_SUCCESS) return kUnsuccessful;
  // The key was opened only to prove that the history exists. The deletions go by path and need no
  // handle.
  ZtgmCloseKey(key);
  char16_t path[kPathChars];
  // Cannot fail here, because the open above built its path from the same bit.
  subkeyPath(bit, path);
  const uint32_t z = channel ? 1 : 0;
  if (parts & 1) {
    deleteValue(path, u"MonitorConfigurationName", z);
    deleteValue(path, u"MonitorType", z);
  }
  // The orientation texts go together with the mode name. The LUT state and the LUTs are not
  // deleted by either part.
  if (parts & 2) {
    deleteValue(path, u"MonitorModeName", z);
    deleteValue(path, u"PortraitDegree", z);
    deleteValue(path, u"LandscapeDegree", z);
  }
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmGetChannelHistory(AdapterContext* adapter, uint32_t bit, uint32_t channel, uint32_t* monitorType,
                              char* name) {
  char local[kTextBytes];
  // A caller that does not want the name still gets a 256-byte buffer behind the read. One that
  // passes its own must provide that size.
  char* target = name ? name : local;
  // Cleared first, so that a missing configuration name comes back as an empty string.
  std::memset(target, 0, kTextBytes);
  uint32_t type = 0;
  // The name part's status is that of the monitor type, so the answer is TRUE when a type could be
  // read, with or without a name.
  if (ZtgmReadPackedPixelMonitorSelectHistory(adapter, bit, channel, kHistoryReadName, target, &type, nullptr,
                                              nullptr) != STATUS_SUCCESS)
    return FALSE;
  if (monitorType) *monitorType = type;
  return TRUE;
}

// Sizes in bytes. Codes 1, 2 and 4 use one 32-bit word per entry, so 256, 1024 and 4096 entries
// give 1024, 4096 and 16384 bytes. Code 8 uses four words for each of 256 entries, again 4096.
ULONG ZtgmPackedPixelLutBytes(uint32_t code) {
  switch (code) {
    case 1: return 1024;
    case 2: return 4096;
    case 4: return 16384;
    case 8: return 4096;
    case 16: return 16384;
    default: return 0;
  }
}

NTSTATUS ZtgmWritePackedPixelLut(AdapterContext* adapter, uint32_t bit, uint32_t channel, uint32_t code,
                                 const void* lut) {
  const char16_t* name = lutName(code);
  char16_t path[kPathChars];
  // The key is created last in this chain, so a bad argument leaves the registry unchanged. The
  // path is filled by the same call.
  if (!adapter || !name || !lut || !createSubkey(bit, path)) return kUnsuccessful;
  char16_t full[64];
  valueName(name, channel ? 1 : 0, full);
  // The caller's table must hold the full size for its code, as that many bytes are read from it.
  // Here, unlike in the history writes, a failed write is reported.
  return NT_SUCCESS(ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, wide(path), wide(full), REG_BINARY,
                                           const_cast<void*>(lut), ZtgmPackedPixelLutBytes(code)))
             ? STATUS_SUCCESS
             : kUnsuccessful;
}

// The caller's buffer must hold ZtgmPackedPixelLutBytes(code) bytes. A stored table shorter than
// that fills only its own length.
NTSTATUS ZtgmReadPackedPixelLut(AdapterContext* adapter, uint32_t bit, uint32_t channel, uint32_t code,
                                void* buffer) {
  const char16_t* name = lutName(code);
  if (!adapter || !name || !buffer) return kUnsuccessful;
  HANDLE key = nullptr;
  if (openSubkey(bit, &key) != STATUS_SUCCESS) return kUnsuccessful;
  const ULONG size = ZtgmPackedPixelLutBytes(code);
  // The registry puts its header in front of the data, so the work buffer is larger than the table
  // itself.
  const ULONG bytes = size + sizeof(KEY_VALUE_PARTIAL_INFORMATION);
  auto* work = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes, ZTGM_POOL_TAG));
  // Stays in force when the allocation fails; the key is then still closed below.
  NTSTATUS status = kUnsuccessful;
  if (work) {
    status = readValue(key, name, channel ? 1 : 0, buffer, size, work, bytes);
    ZtgmFreePool(work);
  }
  ZtgmCloseKey(key);
  return NT_SUCCESS(status) ? STATUS_SUCCESS : kUnsuccessful;
}

// Writes a table that maps each input to itself. An unknown code or a null buffer changes nothing.
void ZtgmFillIdentityLut(AdapterContext*, uint32_t code, void* buffer) {
  auto* words = static_cast<uint32_t*>(buffer);
  if (!words) return;
  if (code == 1 || code == 2 || code == 4) {
    // One word per entry: code 2 has 4096 / 4 = 1024 entries, the last holding 1023.
    const uint32_t entries = ZtgmPackedPixelLutBytes(code) / 4;
    for (uint32_t i = 0; i < entries; ++i) words[i] = i;
  } else if (code == 8 || code == 16) {
    for (uint32_t i = 0; i < 256; ++i) {
      // Three equal components and a zero fourth word, so entry 5 reads 5, 5, 5, 0.
      words[4 * i] = words[4 * i + 1] = words[4 * i + 2] = i;
      words[4 * i + 3] = 0;
    }
  }
}

// Asks the video-BIOS library for the attached monitor's attributes and keeps its id in the device
// context. On a failure the id already there is left unchanged.
NTSTATUS ZtgmQueryConnectedMonitorId(AdapterContext* adapter, uint32_t bit) {
  // The entry point is looked up by name at run time and may come back null, which the test below
  // turns into a failure.
  auto query = reinterpret_cast<PFN_CBiosQueryConnectedMonitorAttribute>(
      ZtgmCBiosGetProc("CBiosQueryConnectedMonitorAttribute"));
  if (!adapter || !query || !adapter->cbiosExtension) return kUnsuccessful;
  CBiosMonitorAttribute block;
  std::memset(&block, 0, sizeof(block));
  // The block carries its own size and has to be filled in before the query.
  block.Size = sizeof(block);
  block.Device = bit;
  if (query(adapter->cbiosExtension, &block) != CBIOS_STATUS_SUCCESS) return kUnsuccessful;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
  uint8_t bytes[sizeof(block)];
  std::memcpy(bytes, &block, sizeof(bytes));
  std::memcpy(context->monitorId, bytes + 28, 8);
  // Eight bytes were copied and the last is given up for the terminator, so an id has at most
  // seven characters.
  context->monitorId[7] = 0;
  // Three leading zero bytes count as no id. That changes only the trace; the result is still
  // success.
  if (!context->monitorId[0] && !context->monitorId[1] && !context->monitorId[2]) {
    ZTG_PRINT(1, "****Device 0x%08x's MonitorID is NULL!\n", bit);
  } else {
    ZTG_PRINT(1, "****Device 0x%08x's MonitorID is %s!\n", bit, reinterpret_cast<const char*>(context->monitorId));
  }
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- split pictures
namespace {

// One pair of input channels: which comes first and the layout code.
void channelPair(uint32_t first, uint32_t second, int32_t composition, uint32_t* flag, uint32_t* code) {
  // A position packs x into the upper 16 bits and y into the lower, so 0x00010000 is x 1, y 0.
  const uint32_t x1 = first >> 16, y1 = first & 0xFFFF, x2 = second >> 16, y2 = second & 0xFFFF;
  *code = 0;
  // Parts with the same x are ordered by y, others by x; the flag is 1 when the second channel
  // comes first. A composition without a matching case keeps layout code 0.
  if (x1 == x2) {
    *flag = y1 > y2 ? 1 : 0;
    // Composition 6 with both parts at x 0 gives 9, at any other x 10.
    if (composition == 6) *code = x1 == 0 ? 9 : 10;
    else if (composition == 8 && y1 <= 1) *code = 21;
    else if (composition == 8 && y1 <= 3) *code = 22;
  } else {
    *flag = x1 > x2 ? 1 : 0;
    // Side by side in composition 6, a first part at y 0 gives 11 and any other 12.
    if (composition == 6) *code = y1 == 0 ? 11 : 12;
    else if (composition == 7 && x1 <= 1) *code = 17;
    else if (composition == 7 && x1 <= 3) *code = 18;
  }
}

}  // namespace

// Works out from the configured part positions which input channel comes first. Without a mode, or
// with a composition not handled here, both answers are 0.
void ZtgmGetRedChannelFirstInfo(AdapterContext*, uint32_t, const MonitorConfigMode* mode, uint32_t* red,
                                uint32_t* layout) {
  uint32_t r = 0, l = 0;
  if (mode) {
    const int32_t c = mode->displayPartComposition;
    const uint32_t* pos = mode->inputChPartPos;
    if (c == 2 || c == 3 || c == 4) {
      // Compares the packed words directly: x decides, and y only when both x are equal.
      r = pos[0] > pos[1] ? 1 : 0;
    } else if (c >= 6 && c <= 8) {
      uint32_t f1, c1, f2, c2;
      channelPair(pos[0], pos[1], c, &f1, &c1);
      channelPair(pos[2], pos[3], c, &f2, &c2);
      // Two pairs share one word, the first in the lower half. In composition 6, positions (0,0),
      // (0,1) give flag 0 and code 9, and (1,1), (1,0) give flag 1 and code 10, so r is 0x00010000
      // and l is 0x000A0009.
      r = f1 + 65536 * f2;
      l = c1 + 65536 * c2;
    }
  }
  if (red) *red = r;
  if (layout) *layout = l;
}

// Traces a mode answer. Each value is tested against its table before it is used as an index, and
// one outside is printed as a number.
void ZtgmDumpMonitorConfigMode(const PackedPixelModeAnswer* a) {
  if (!a) return;
  static const char* const kDirections[4] = {"RIGHT_DOWN", "DOWN_LEFT", "LEFT_UP", "UP_RIGHT"};
  if (a->scanlineDirection < 4) ZTG_PRINT(1, "        ScanlineDirection:  %s\n", kDirections[a->scanlineDirection]);
  else ZTG_PRINT(1, "        ScanlineDirection is %d \n", static_cast<int>(a->scanlineDirection));
  // Signal types count from 1; entry 0 is null, and the range test below keeps it from being
  // printed.
  static const char* const kSignals[6] = {nullptr, "GRAY_SCALE_10BIT", "GRAY_SCALE_12BIT", "GENERIC_COLOR_24BIT",
                                          "GRAY_SCALE_8BIT", "GENERIC_COLOR_30BIT"};
  if (a->inputSignalType >= 1 && a->inputSignalType <= 5)
    ZTG_PRINT(1, "        InputSignalType:  %s\n", kSignals[a->inputSignalType]);
  else
    ZTG_PRINT(1, "        InputSignalType is %d \n", static_cast<int>(a->inputSignalType));
  static const char* const kParts[9] = {nullptr,        "MONOLITHIC",         "2PART_LENGTHWAYS",
                                        "2PART_SIDEWAYS", "2PART_OPPOSED_LENGTHWAYS", "2PART_OPPOSED_SIDEWAYS",
                                        "4PART_TILE",     "4PART_SIDEWAYS",    "4PART_LENGTHWAYS"};
  const uint32_t c = a->displayPartComposition;
  if (c >= 1 && c <= 8) {
    ZTG_PRINT(1, "        DisplayPartComposition:  %s\n", kParts[c]);
    // Only compositions from 6 up carry layout codes, so they are left out for the others.
    if (c >= 6) ZTG_PRINT(1, "        DisplayPartComposition:   %d  \n", static_cast<int>(a->layoutCodes));
  } else {
    ZTG_PRINT(1, "        DisplayPartComposition is %d  \n", static_cast<int>(c));
  }
  ZTG_PRINT(1, "      RedChannelFirstInformation: 0x%08x\n", a->redChannelFirstInformation);
  if (a->found) ZTG_PRINT(1, "      Found Monitor Information in configuration file!\n");
}

namespace {

// The order in which outputs claim slots. Both conversions below must walk it alike, or they would
// no longer undo each other.
constexpr uint32_t kDviOrder[4] = {kDevDvi, kDevDvi2, kDevDvi3, kDevDvi4};
// Target bits by slot. Eight are enough for four outputs that are all split in two.
constexpr uint32_t kSlots[8] = {0x20, 0x10, 0x400, 0x800, 0x20000, 0x40000, 0x80000, 0x100000};

// A split output owns two consecutive slots, any other DVI output one, so changing the mask shifts
// the target bits of all outputs behind it.
bool split(const AdapterContext* adapter, uint32_t bit) { return (adapter->packedPixelDeviceMask & bit) != 0; }

}  // namespace

// Finds the output's first slot by adding up the slots of those before it. With only kDevDvi
// split, its channel 2 is slot 1, 0x10, and kDevDvi2 is slot 2, 0x400.
uint32_t ZtgmDeviceChannelToTargetBit(AdapterContext* adapter, uint32_t bit, uint32_t channel) {
  if (!adapter) return bit;
  uint32_t slot = 0;
  for (uint32_t output : kDviOrder) {
    // Channels count from 1 here, whereas the history functions use 0 and 1.
    if (output == bit) return kSlots[slot + (channel == 2 ? 1 : 0)];
    slot += split(adapter, output) ? 2 : 1;
  }
  // Outputs outside the DVI order have a single target and keep their own bit.
  return bit;
}

// The reverse walk: finds the output that owns the slot holding the target bit. With only kDevDvi
// split, 0x10 gives kDevDvi with channel 2, and 0x400 gives kDevDvi2 with channel 0.
ULONG ZtgmTargetBitToDeviceChannel(AdapterContext* adapter, ULONG target, PULONG channel) {
  if (channel) *channel = 0;
  if (!adapter) return target;
  uint32_t slot = 0;
  for (uint32_t output : kDviOrder) {
    const uint32_t owned = split(adapter, output) ? 2 : 1;
    for (uint32_t i = 0; i < owned; ++i) {
      if (kSlots[slot + i] != target) continue;
      // 1 or 2 on a split output; 0 says that the output is not split.
      if (channel) *channel = owned == 2 ? i + 1 : 0;
      return output;
    }
    slot += owned;
  }
  // A bit that no DVI output owns comes back unchanged, with channel 0.
  return target;
}
