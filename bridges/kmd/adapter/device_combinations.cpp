// Device combinations: which outputs go to which display controller, which
// combinations the control utility may offer, the ids and topology it asks
// for, and the light-on records ("LightOnSelectionHistory\Mode%x", each with
// "ConnectDevicesCombination" and "LightOnDevicesCombination").
#include "device_combinations.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "packed_pixel_history.h"
#include "ztgm_os.h"

namespace {

// Upper bound of the bit walks, not itself a single bit: 0x10000 is the last bit visited and
// 0x20000 ends the walk. The walks also pass 0x80, which names no device, so they rely on the set
// not containing it.
constexpr uint32_t kHighestDeviceBit = 0x1FF7F;
constexpr uint32_t kDviClass[] = {kDevDvi, kDevDvi2, kDevDvi3, kDevDvi4};
constexpr ULONG kWorkBytes = 720;

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }
bool splitCapable(const AdapterContext* adapter, uint32_t bit) { return (adapter->packedPixelDeviceMask & bit) != 0; }

// Channel 0 asks for the output as a whole, 1 and 2 for the first and second channel of a split
// output.
uint32_t target(AdapterContext* adapter, uint32_t bit, uint32_t channel) {
  return ZtgmDeviceChannelToTargetBit(adapter, bit, channel);
}

// The combination list with its capacity: add() answers whether the entry
// was new; a full list stops the walk.
struct CombinationList {
  uint32_t* list;
  uint32_t capacity;
  uint32_t count = 0;
  bool full = false;
  // Duplicates are found by their utility bits, after conversion. False means either a duplicate
  // or no room, and only full tells the two apart. A list holding exactly capacity entries is not
  // yet full; the next new entry makes it so.
  bool add(uint32_t targets) {
    const uint32_t entry = ZtgmToUtilityDeviceBits(targets);
    for (uint32_t i = 0; i < count; ++i)
      if (list[i] == entry) return false;
    if (count >= capacity) {
      full = true;
      return false;
    }
    list[count++] = entry;
    return true;
  }
};

// A split output e with a plain d: e's first channel with d, then, when that
// was new, e's second channel with d.
void addSplitPair(AdapterContext* adapter, CombinationList& l, uint32_t e, uint32_t d) {
  if (l.add(target(adapter, e, 1) | target(adapter, d, 0)) && !l.full) l.add(target(adapter, e, 2) | target(adapter, d, 0));
}

// The 720-byte work buffer holds the path of one record's key.
constexpr uint32_t kRecordPathChars = kWorkBytes / sizeof(WCHAR);

// A 4-byte REG_BINARY value of a record; false when missing or of another length.
bool readSet(const WCHAR* keyPath, const char16_t* name, uint32_t* set) {
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, keyPath);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &keyName);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return false;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, reinterpret_cast<PCWSTR>(name));
  // Leaves room for a little more than four data bytes. A much longer value makes the query itself
  // fail, a slightly longer one is turned away by the length test below.
  alignas(8) uint8_t info[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 8];
  ULONG got = 0;
  const NTSTATUS st = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, info, sizeof(info), &got);
  // Closed before the status is looked at, so that the handle is released on both outcomes.
  ZwClose(key);
  if (!NT_SUCCESS(st)) return false;
  const auto* p = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(info);
  if (p->DataLength != sizeof(uint32_t)) return false;
  std::memcpy(set, p->Data, sizeof(uint32_t));
  return true;
}

NTSTATUS writeSet(const WCHAR* keyPath, const char16_t* name, uint32_t set) {
  return ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, keyPath, reinterpret_cast<PCWSTR>(name), REG_BINARY, &set,
                                sizeof(set));
}

// Builds history\name, for instance a path ending in \Mode3. The buffer is reused for record after
// record, so it must be cut to an empty string before anything is appended.
void recordPath(WCHAR* path, const WCHAR* history, const WCHAR* name) {
  path[0] = 0;
  ZtgmAppendWide(path, kRecordPathChars, reinterpret_cast<const char16_t*>(history));
  ZtgmAppendWide(path, kRecordPathChars, u"\\");
  ZtgmAppendWide(path, kRecordPathChars, reinterpret_cast<const char16_t*>(name));
}

// Returns a zeroed block that the caller must give back with ZtgmFreePool, or null when the pool
// has none. The block is paged, so it may not be touched at raised interrupt level.
WCHAR* takeWork() {
  auto* block = static_cast<WCHAR*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kWorkBytes, ZTGM_POOL_TAG));
  if (block) std::memset(block, 0, kWorkBytes);
  return block;
}

}  // namespace

// Keeps a device on the controller that already drives it where possible, so that a switch
// disturbs less. Either half may come out as 0 when the set holds one device. With a null igas the
// call serves as a plain test, as in the pair walk of ZtgmGetDeviceCombination.
BOOLEAN ZtgmSplitDevicesToIgas(AdapterContext* adapter, uint32_t set, uint32_t* igas) {
  if (!adapter || ZtgmCountDeviceBits(set) > 2) return FALSE;
  if (!ZtgmBiosCheckDeviceCombination(adapter, set)) return FALSE;
  const uint32_t i1 = adapter->igaCurrentDevices[0], i2 = adapter->igaCurrentDevices[1];
  const uint32_t first = ZtgmFirstDeviceByPriority(set);
  uint32_t iga1 = 0, iga2 = 0;
  // The present assignment is no guide when a controller drives several devices or when none of
  // the set is lit. The device first in priority then goes to IGA1 and the rest to IGA2.
  if (ZtgmCountDeviceBits(i1) > 1 || ZtgmCountDeviceBits(i2) > 1 || !(set & (i1 | i2))) {
    if (!first) return FALSE;
    iga1 = first;
    iga2 = set & ~first;
  } else if (set & i1) {
    // With CRT (0x1) on IGA1 and LCD (0x2) on IGA2, the set 0x21 keeps 0x1 on IGA1 and puts DVI
    // (0x20) on IGA2.
    iga1 = i1;
    iga2 = set & ~i1;
  } else {
    // Reached only when the set meets IGA2's device and not IGA1's. With the same assignment, the
    // set 0x22 keeps 0x2 on IGA2 and gives 0x20 to IGA1.
    iga2 = i2;
    iga1 = set & ~i2;
  }
  if (igas) {
    igas[0] = iga1;
    igas[1] = iga2;
  }
  return TRUE;
}

// Works in up to three walks: single outputs, pairs, and, with packed pixel only, a plain output
// together with both channels of a split one. Each walk stops as soon as the list reports full.
uint32_t ZtgmGetDeviceCombination(AdapterContext* adapter, uint32_t capacity, uint32_t* list) {
  if (!adapter || !list) return 0;
  CombinationList l{list, capacity};
  const uint32_t supported = adapter->supportedDeviceMask;
  const bool packed = packedPixel(adapter);
  // One more than capacity can never be a real count, so the caller can tell a short buffer from a
  // full list.
  auto overflow = [&]() {
    ZTG_PRINT(0, "ZtgmGetDeviceCombination: Buffer too small!\n");
    return capacity + 1;
  };
  for (uint32_t e = 1; e && e <= kHighestDeviceBit; e <<= 1) {
    if (!(supported & e)) continue;
    if (packed && splitCapable(adapter, e)) {
      // A split output offers its first channel, its second, and both together. The chain stops at
      // the first entry that is not added.
      if (l.add(target(adapter, e, 1)) && l.add(target(adapter, e, 2))) l.add(target(adapter, e, 1) | target(adapter, e, 2));
    } else {
      l.add(packed ? target(adapter, e, 0) : e);
    }
    if (l.full) return overflow();
  }
  for (uint32_t e = 1; e && e <= kHighestDeviceBit; e <<= 1) {
    if (!(supported & e)) continue;
    // The inner walk starts from the lowest bit again, so each pair comes up in both orders.
    // Without packed pixel both orders give the same bits, and add() drops the second.
    for (uint32_t d = 1; d && d <= kHighestDeviceBit; d <<= 1) {
      if (d == e || !(supported & d)) continue;
      if (!packed) {
        if (ZtgmSplitDevicesToIgas(adapter, d | e)) l.add(d | e);
      } else if (splitCapable(adapter, e)) {
        addSplitPair(adapter, l, e, d);
      } else if (splitCapable(adapter, d)) {
        addSplitPair(adapter, l, d, e);
      } else {
        l.add(target(adapter, e, 0) | target(adapter, d, 0));
      }
      if (l.full) return overflow();
    }
  }
  if (packed) {
    for (uint32_t o = 1; o && o <= kHighestDeviceBit; o <<= 1) {
      if (!(supported & o) || splitCapable(adapter, o)) continue;
      for (uint32_t s = 1; s && s <= kHighestDeviceBit; s <<= 1) {
        if (!(supported & s) || !splitCapable(adapter, s)) continue;
        // One plain output plus two channels makes three targets in a single entry.
        l.add(target(adapter, o, 0) | target(adapter, s, 1) | target(adapter, s, 2));
        if (l.full) return overflow();
      }
    }
  }
  return l.count;
}

// The cursor starts at 1 and holds the next bit to try. For the set 0x22 the calls return 0x2
// (cursor 0x4), 0x20 (cursor 0x40), then 0 with the cursor at 0. A cursor of 0 keeps answering 0,
// so a new walk must set it to 1 again.
uint32_t ZtgmNextDeviceBit(AdapterContext*, uint32_t set, uint32_t* cursor) {
  if (!cursor) return 0;
  for (uint32_t bit = *cursor; bit && bit <= kHighestDeviceBit; bit <<= 1) {
    if (!(set & bit)) continue;
    *cursor = bit << 1;
    return bit;
  }
  *cursor = 0;
  return 0;
}

// Returns 1 on success and 0 on failure. A buffer size of exactly 4 is a question for the count
// alone: ids is not touched and may be null.
uint32_t ZtMGetConnectedID(AdapterContext* adapter, uint32_t set, uint32_t kind, uint32_t bufferBytes, uint32_t* ids,
                           uint32_t* count) {
  if (!adapter || !count) return 0;
  if (kind == kGetIdTarget) {
    const uint32_t n = ZtgmCountDeviceBits(set);
    if (bufferBytes == 4) {
      *count = n;
      return 1;
    }
    // A size of 4 has already been taken as the count question, so even a single id needs a larger
    // buffer.
    if (!ids || bufferBytes < n * 4 + 1) {
      ZTG_PRINT(0, "ZtMGetConnectedID: GETID_TARGET: buffer too small. \n");
      return 0;
    }
    uint32_t cursor = 1;
    for (uint32_t i = 0; i < n; ++i) ids[i] = ZtgmNextDeviceBit(adapter, set, &cursor);
    *count = n;
    return 1;
  }
  if (kind == kGetIdSource) {
    uint32_t n = 2;
    if (packedPixel(adapter))
      n = (adapter->screenBits & 1) + (adapter->screenBits >> 1 & 1) + (adapter->screenBits >> 2 & 1);
    if (bufferBytes == 4) {
      *count = n;
      return 1;
    }
    if (!ids || bufferBytes < n * 4 + 4) {
      ZTG_PRINT(0, "ZtMGetConnectedID: GETID_SOURCE: buffer too small. \n");
      return 0;
    }
    for (uint32_t i = 0; i < n; ++i) ids[i] = i;
    *count = n;
    return 1;
  }
  return 1;
}

// Collects the targets into a local array first, so that the count question and the copy share one
// result. A source that drives nothing is no error: it succeeds with a count of 0.
uint32_t GetActiveTopology(AdapterContext* adapter, uint32_t source, uint32_t bufferBytes, uint32_t* targets,
                           uint32_t* count) {
  if (!adapter || !count) return 0;
  uint32_t words[2] = {0, 0};
  uint32_t n = 0;
  if (packedPixel(adapter)) {
    // The bound on source is tested before it indexes the history. A record whose device is 0
    // counts as unused.
    if (source < kHistorySlots && adapter->deviceHistory[source].device) {
      const DeviceHistoryRecord& h = adapter->deviceHistory[source];
      words[n++] = ZtgmTranslateDviDeviceBit(adapter, target(adapter, h.device, h.location));
    }
  } else if (source < kViewCount && (source == 0 || adapter->twoIndependentViews)) {
    for (uint32_t word : adapter->views[source].pathDevices)
      if (word) words[n++] = word;
  }
  if (bufferBytes == 4) {
    *count = n;
    return 1;
  }
  if (!targets || bufferBytes < n * 4 + 4) {
    ZTG_PRINT(0, "GetActiveTopology: buffer too small. \n");
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) targets[i] = words[i];
  *count = n;
  return 1;
}

// Any kind other than kLitDevicesSaved also takes a new snapshot of the active devices, which
// later kLitDevicesSaved calls return. The snapshot is the raw active set, which can differ from
// the answer given here.
uint32_t ZtgmGetLitDevicesForUtility(AdapterContext* adapter, uint32_t kind) {
  if (!adapter) return 0;
  if (kind == kLitDevicesSaved) return adapter->litDevicesSaved ? adapter->litDevicesForUtility : adapter->activeDevices;
  adapter->litDevicesForUtility = adapter->activeDevices;
  adapter->litDevicesSaved = 1;
  if (adapter->bivistaInVga) return adapter->activeDevices;
  if (adapter->twoIndependentViews) return adapter->views[0].pathDevices[0];
  return ZtgmGetDefaultDeviceIfNone(adapter, adapter->currentDevices);
}

// Keeps one record for each set of connected outputs: a matching record gets the new lit set,
// otherwise a new one is created.
NTSTATUS ZtgmSaveLightOnDevicesForConnection(AdapterContext* adapter, uint32_t connected, uint32_t lit) {
  if (!adapter) return STATUS_UNSUCCESSFUL;
  WCHAR* record = takeWork();
  if (!record) return STATUS_UNSUCCESSFUL;
  WCHAR* history = adapter->historyKeyPaths[1];
  NTSTATUS result = STATUS_SUCCESS;
  if (!NT_SUCCESS(ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, history)) &&
      !NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, history))) {
    ZTG_PRINT(0, "Create registry path fail\n");
    result = STATUS_UNSUCCESSFUL;
  } else {
    WCHAR name[64];
    ULONG index = 0;
    bool matched = false;
    // Runs on after a match, so every record with this connected set is updated. When nothing
    // matched, index ends as the number of existing records and names the new one.
    for (; ZtgmSubkeyName(history, index, name, 64); ++index) {
      recordPath(record, history, name);
      uint32_t set = 0;
      // The read must succeed before the comparison counts; otherwise a record without the value
      // would pass for a connected set of 0.
      if (readSet(record, u"ConnectDevicesCombination", &set) && set == connected) {
        writeSet(record, u"LightOnDevicesCombination", lit);
        matched = true;
      }
    }
    if (!matched) {
      char narrow[16] = {};
      // The number is hexadecimal: after ten records the next is Modea. Even eight digits fit in
      // the 16 bytes, terminator included.
      ZtgmStringPrintfA(narrow, sizeof(narrow), "Mode%x", static_cast<unsigned>(index));
      // Widens the whole buffer, whose unused bytes are 0, so the terminator is copied along.
      for (uint32_t i = 0; i < sizeof(narrow); ++i) name[i] = static_cast<WCHAR>(narrow[i]);
      recordPath(record, history, name);
      if (!NT_SUCCESS(ZtgmCreateRegistryKey(RTL_REGISTRY_ABSOLUTE, record))) {
        ZTG_PRINT(0, "Create registry path fail\n");
        result = STATUS_UNSUCCESSFUL;
      } else {
        writeSet(record, u"ConnectDevicesCombination", connected);
        writeSet(record, u"LightOnDevicesCombination", lit);
      }
    }
  }
  ZtgmFreePool(record);
  return result;
}

// Clears *lit before any other check, so that it reads 0 on every failure. Unlike saving, it does
// not create the history key.
NTSTATUS ZtgmGetLightOnDevicesForConnection(AdapterContext* adapter, uint32_t connected, uint32_t* lit) {
  if (lit) *lit = 0;
  if (!adapter || !lit) return STATUS_UNSUCCESSFUL;
  WCHAR* record = takeWork();
  if (!record) return STATUS_UNSUCCESSFUL;
  const WCHAR* history = adapter->historyKeyPaths[1];
  NTSTATUS result = STATUS_UNSUCCESSFUL;
  WCHAR name[64];
  for (ULONG index = 0; ZtgmSubkeyName(history, index, name, 64); ++index) {
    recordPath(record, history, name);
    uint32_t set = 0, chosen = 0;
    // A record counts only when both values can be read. The walk goes on after a match, so the
    // last matching record decides.
    if (readSet(record, u"ConnectDevicesCombination", &set) && set == connected &&
        readSet(record, u"LightOnDevicesCombination", &chosen)) {
      *lit = chosen;
      result = STATUS_SUCCESS;
    }
  }
  ZtgmFreePool(record);
  return result;
}

// The connected outputs, not the DVI bits passed in, decide which targets are added; all other
// bits of the set pass through unchanged.
uint32_t ZtgmAddSplitChannelTargets(AdapterContext* adapter, uint32_t set) {
  if (!adapter) return set;
  // Clearing is finished before anything is added, so a target bit set for one output cannot be
  // wiped while a later one is handled.
  for (uint32_t dvi : kDviClass) set &= ~dvi;
  for (uint32_t dvi : kDviClass) {
    if (!(adapter->connectedDevices & dvi)) continue;
    if (!splitCapable(adapter, dvi)) {
      set |= target(adapter, dvi, 0);
      continue;
    }
    // The lookup never returns null, so it is used directly. A splitChannels of 3 adds both
    // targets, 2 only the second, and 0 leaves the output out of the result.
    const uint32_t channels = ZtgmGetDeviceContextFromDeviceType(adapter, dvi)->splitChannels;
    if (channels & 1) set |= target(adapter, dvi, 1);
    if (channels & 2) set |= target(adapter, dvi, 2);
  }
  return set;
}
