// The output records: lookup from a device bit, the fixed number tables,
// the ACPI display ids, the two priority orders, the first-time set-up of a
// context for each class of output and the per-device registry values.
#include "device_context.h"

#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "display_neighbours.h"
#include "hdmi_settings.h"

namespace {

// Pairs one device bit with a name. In kDeviceNames the position matters, because it is also the
// index into the adapter's deviceContexts; kCenterExpandNames is searched by bit, so its order is
// free.
struct NamedDevice {
  uint32_t bit;
  const char16_t* name;
};

// By DeviceIndex; the names are the prefixes of the per-device values.
const NamedDevice kDeviceNames[kDeviceContextCount] = {
    {kDevTv, u"TV"},       {kDevHdtv, u"HDTV"},   {kDevHdmi1, u"HDMI1"}, {kDevHdmi2, u"HDMI2"},
    {kDevHdmi3, u"HDMI3"}, {kDevHdmi4, u"HDMI4"}, {kDevLcd, u"LCD"},     {kDevLcd2, u"LCD2"},
    {kDevCrt, u"CRT"},     {kDevCrt2, u"CRT2"},   {kDevDvi, u"DVI"},     {kDevDvi2, u"DVI2"},
    {kDevDvi3, u"DVI3"},   {kDevDvi4, u"DVI4"},   {kDevDp5, u"DP5"},     {kDevDp6, u"DP6"}};

// By the library's device number.
const uint32_t kBiosDeviceOrder[kDeviceContextCount] = {kDevCrt,   kDevDvi,   kDevLcd,   kDevCrt2,
                                                        kDevDvi2,  kDevTv,    kDevHdtv,  kDevLcd2,
                                                        kDevHdmi3, kDevDvi3,  kDevDvi4,  kDevHdmi1,
                                                        kDevHdmi2, kDevHdmi4, kDevDp5,   kDevDp6};

// The columns change meaning from table to table: the device bit sits in b in the ACPI tables and
// kUtilityBits, but in a in kOlderUtilityBits. A lookup has to compare the side that fits its
// table.
struct BitPair {
  uint32_t a;
  uint32_t b;
};

// ACPI output index, device bit.
const BitPair kAcpiIndices[] = {{1, kDevLcd},    {2, kDevDvi2},   {3, kDevDvi},    {4, kDevCrt},
                                {5, kDevTv},     {6, kDevHdtv},   {7, kDevHdmi3},  {8, kDevDvi3},
                                {9, kDevHdmi4},  {10, kDevDvi4},  {11, kDevCrt2},  {15, kDevHdmi2},
                                {16, kDevHdmi1}, {17, kDevLcd2},  {18, kDevDp5},   {19, kDevDp6}};

// The utility's older numbering.
const BitPair kOlderUtilityBits[] = {{kDevLcd, 1}, {kDevCrt, 2},   {kDevDvi2, 4}, {kDevDvi, 8},
                                     {kDevCrt2, 16}, {kDevTv, 32}, {kDevHdtv, 64}};

// Utility bit, device bit.
const BitPair kUtilityBits[] = {{0x1, kDevCrt},       {0x2, kDevLcd},      {0x4, kDevTv},      {0x10, kDevDvi},
                                {0x20, kDevCrt2},     {0x40, kDevHdtv},    {0x200, kDevDvi2},  {0x400, kDevLcd2},
                                {0x800, kDevHdmi1},   {0x1000, kDevDvi3},  {0x2000, kDevDvi4}, {0x8000, kDevHdmi2},
                                {0x10000, kDevHdmi3}, {0x20000, kDevHdmi4}, {0x100000, kDevDp5}, {0x200000, kDevDp6}};

// (ACPI display id, device bit) tables of the boards.
const BitPair kAcpiIdsDefault[] = {{0x100, kDevCrt},   {0x140, kDevCrt2},  {0x110, kDevLcd},   {0x220, kDevLcd2},
                                   {0x200, kDevTv},    {0x210, kDevHdtv},  {0x120, kDevDvi},   {0x160, kDevDvi2},
                                   {0x180, kDevDvi3},  {0x300, kDevDvi3},  {0x260, kDevHdmi1}, {0x280, kDevHdmi2},
                                   {0x240, kDevHdmi3}, {0x310, kDevHdmi4}, {0x320, kDevDp5},   {0x340, kDevDp6}};
// The same id can stand for another output than in the default table: 0x240 is HDMI1 here but
// HDMI3 there, and 0x280 is DP5 here but HDMI2 there. An id therefore means something only
// together with the table chosen for the board.
const BitPair kAcpiIds6122[] = {{0x100, kDevCrt},   {0x110, kDevLcd}, {0x120, kDevDvi},   {0x240, kDevHdmi1},
                                {0x200, kDevTv},    {0x210, kDevHdtv}, {0x280, kDevDp5},  {0x2A0, kDevDp6}};
// Three outputs only. Id 0x310 gives HDMI1 here, while the default table gives HDMI4 for it.
const BitPair kAcpiIdsSmallBoards[] = {{0x100, kDevCrt}, {0x110, kDevLcd}, {0x310, kDevHdmi1}};

// Panels first, then DVI, CRT, TV, HDMI and DisplayPort. ZtgmFirstDeviceByPriority uses this order
// on any adapter, ZtgmPickDeviceByPriority only where the packed-pixel feature is off.
const uint32_t kOrderA[kDeviceContextCount] = {kDevLcd,  kDevLcd2, kDevDvi,   kDevDvi2,  kDevDvi3,  kDevDvi4,
                                               kDevCrt,  kDevCrt2, kDevTv,    kDevHdtv,  kDevHdmi3, kDevHdmi1,
                                               kDevHdmi2, kDevHdmi4, kDevDp5, kDevDp6};
// The order for packed-pixel adapters: CRT and DisplayPort come ahead of DVI and the panels. The
// position of an entry is its priority, so moving one changes which output is picked.
const uint32_t kOrderB[kDeviceContextCount] = {kDevCrt,  kDevCrt2, kDevDp5,   kDevDp6,   kDevDvi,   kDevDvi2,
                                               kDevDvi3, kDevDvi4, kDevLcd,   kDevLcd2,  kDevTv,    kDevHdtv,
                                               kDevHdmi3, kDevHdmi1, kDevHdmi2, kDevHdmi4};

// Centre/expand value names; CRT and CRT2 have none.
const NamedDevice kCenterExpandNames[] = {
    {kDevLcd, u"PanelCenterExpandMode"},  {kDevLcd2, u"Panel2CenterExpandMode"}, {kDevTv, u"TVCenterExpandMode"},
    {kDevHdtv, u"HDTVCenterExpandMode"},  {kDevDvi, u"DVICenterExpandMode"},     {kDevDvi2, u"DVI2CenterExpandMode"},
    {kDevDvi3, u"DVI3CenterExpandMode"},  {kDevDvi4, u"DVI4CenterExpandMode"},   {kDevHdmi1, u"HDMI1CenterExpandMode"},
    {kDevHdmi2, u"HDMI2CenterExpandMode"}, {kDevHdmi3, u"HDMI3CenterExpandMode"}, {kDevHdmi4, u"HDMI4CenterExpandMode"},
    {kDevDp5, u"DP5CenterExpandMode"},    {kDevDp6, u"DP6CenterExpandMode"}};

// Bits of CenterExpandMode that the per-device value sets.
constexpr uint32_t kCenterExpandValueBits = 0xB7;
constexpr uint32_t kCustomModesOption = kFeatureFlagCustomModes;
// In hundredths of a hertz, so 6000 is 60 Hz. ZtgmCalRefreshrateFromTmg and the EDID helpers work
// in whole hertz instead, and the two must not be mixed.
constexpr uint32_t kRefresh60 = 6000;

// True for exactly one known bit. Taking 1 away and masking clears the lowest set bit, so a mask
// such as 0x6 leaves 0x4 and is refused; zero and bits outside kDeviceBitsAll are refused as well.
bool singleDevice(uint32_t bit) { return bit && !(bit & (bit - 1)) && (bit & kDeviceBitsAll); }

// The position found here is used directly as an index into deviceContexts. It compares whole
// values, so a mask of several devices gives -1 just as an unknown bit does.
int contextIndexOf(uint32_t bit) {
  for (uint32_t i = 0; i < kDeviceContextCount; ++i)
    if (kDeviceNames[i].bit == bit) return static_cast<int>(i);
  return -1;
}

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

// The set-up methods read this at their start and set the bit in initialisedDevices at their end.
// Defaults guarded by it are thus written once, and a later detection keeps what has been changed
// since.
bool firstTime(const AdapterContext* adapter, uint32_t bit) { return !(adapter->initialisedDevices & bit); }

// Both fields must describe the same output: deviceType is the bit other methods switch on, and
// deviceIndex later selects the name prefix in ZtgmBuildDeviceValueName.
void setIdentity(DeviceContext* context, uint32_t bit) {
  context->deviceType = bit;
  context->deviceIndex = ZtgmDeviceBitToDeviceIndex(bit);
}

// Returns null when no entry has exactly this bit. Callers pass 0 for a mask of several devices,
// which matches no entry and so takes the same path.
const char16_t* lookupName(const NamedDevice* table, uint32_t count, uint32_t bit) {
  for (uint32_t i = 0; i < count; ++i)
    if (table[i].bit == bit) return table[i].name;
  return nullptr;
}

// Only the pointer type changes. Windows wide characters are 16 bits, the same width as char16_t,
// so the text needs no conversion.
PCWSTR wide(const char16_t* text) { return reinterpret_cast<PCWSTR>(text); }

// TV and HDTV standards the output supports.
void queryTvStandards(AdapterContext* adapter, uint32_t bit) { ZtgmBiosQueryTvStandardSupport(adapter, bit); }

}  // namespace

// Packs width into the high half and height into the low half, the layout nativeSize and
// defaultSize use: 1280x720 is 0x050002D0. Several codes share one size, and an unknown code is
// logged and treated as 720x480.
uint32_t ZtgmHdtvFormatSize(uint32_t code) {
  switch (code) {
    case 0: case 16: case 128: case 144: return 1920u << 16 | 1080u;
    case 32: case 160: return 1280u << 16 | 720u;
    case 48: case 64: return 720u << 16 | 480u;
    case 176: case 192: return 720u << 16 | 576u;
    default:
      ZTG_PRINT(0, "ZT: Wrong HDTV Technology.\n");
      return 720u << 16 | 480u;
  }
}

// ---------------------------------------------------------------- lookup and counting
DeviceContext* ZtgmGetDeviceContextFromDeviceType(AdapterContext* adapter, uint32_t deviceBit) {
  // The single-bit test comes first, so a mask of several devices or a bit outside the known set
  // goes to the fallback below instead of the table search.
  const int index = singleDevice(deviceBit) ? contextIndexOf(deviceBit) : -1;
  if (index >= 0) return &adapter->deviceContexts[index];
  ZTG_PRINT(0, "ZtgmGetDeviceContextFromDeviceType: could not find corresponding DeviceContext \n");
  // The result is never null: a bit that cannot be resolved yields the CRT record. A caller that
  // writes through the pointer must therefore check its bit first, or it changes the CRT settings.
  return &adapter->deviceContexts[contextIndexOf(kDevCrt)];
}

// Counts set bits without testing them against the known devices, so stray bits count too.
uint32_t ZtgmCountDeviceBits(uint32_t set) { return static_cast<uint32_t>(__builtin_popcount(set)); }

// Overlap is enough, and the first display path is tested before the second. A set with devices on
// both paths gives 0, and 2 means that none of them is on either path.
uint32_t ZtgmGetIgaOfDevices(AdapterContext* adapter, uint32_t set) {
  if (set & adapter->igaCurrentDevices[0]) return 0;
  if (set & adapter->igaCurrentDevices[1]) return 1;
  return 2;
}

// Bits are numbered through the array from bit 0 of word 0: bit 37 is bit 5 of word 1, mask 0x20.
// A null array or a bit past the end returns 0 and writes nothing.
uint32_t ZtgmSetBitInArray(uint32_t* words, uint32_t wordCount, uint32_t bit, uint32_t value) {
  if (!words || bit / 32 >= wordCount) return 0;
  const uint32_t mask = 1u << (bit % 32);
  // Values other than 0 and 1 leave the word as it was, yet the method still returns 1, because
  // the return value reports only that the position was valid.
  if (value == 1) {
    words[bit / 32] |= mask;
  } else if (value == 0) {
    words[bit / 32] &= ~mask;
  }
  return 1;
}

// Reads exactly length characters and does not stop at a terminator. \"1A\" with length 2 becomes
// 0x1 and then 0x1A. A null text gives 0.
uint32_t ZtgmHexStringToValue(const char* text, uint32_t length) {
  uint32_t value = 0;
  for (uint32_t i = 0; text && i < length; ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    }
    // Four bits are shifted in per character, so with more than eight of them only the last eight
    // remain in the 32-bit result.
    value = value << 4 | digit;
  }
  return value;
}

// A null list is treated as an empty one and gives 0.
uint32_t ZtgmIsValueInList(uint32_t value, uint32_t count, const uint32_t* list) {
  for (uint32_t i = 0; list && i < count; ++i)
    if (list[i] == value) return 1;
  return 0;
}

// ---------------------------------------------------------------- number conversions
uint32_t ZtgmDeviceBitToDeviceIndex(uint32_t deviceBit) {
  const int index = contextIndexOf(deviceBit);
  // An unknown bit gives 0, which is also the index of TV. The result alone does not tell the two
  // apart.
  return index < 0 ? 0 : static_cast<uint32_t>(index);
}

// The inverse of ZtgmDeviceBitToDeviceIndex for valid indices. Past the end it gives 0, which is
// no device bit.
uint32_t ZtgmDeviceIndexToDeviceBit(uint32_t index) {
  return index < kDeviceContextCount ? kDeviceNames[index].bit : 0;
}

ULONG ZtgmDeviceBitToBiosDeviceId(ULONG deviceBit) {
  // The all-ones value is handed through unchanged rather than looked up, since it matches no
  // entry and would otherwise turn into 0, the number of CRT.
  if (deviceBit == 0xFFFFFFFFu) return 0xFFFFFFFFu;
  for (uint32_t i = 0; i < kDeviceContextCount; ++i)
    if (kBiosDeviceOrder[i] == deviceBit) return i;
  // Zero is also the number of CRT, so the caller has to pass a known single bit for the answer to
  // mean anything.
  return 0;
}

// The indices start at 1, which leaves 0 free to mean that there is none. The numbers have a gap
// from 12 to 14, so they cannot be worked out from a position in the table.
ULONG ZtgmDeviceBitToAcpiIndex(ULONG deviceBit) {
  for (const BitPair& p : kAcpiIndices)
    if (p.b == deviceBit) return p.a;
  return 0;
}

uint32_t ZtgmAcpiIndexToDeviceBit(uint32_t index) {
  for (const BitPair& p : kAcpiIndices)
    if (p.a == index) return p.b;
  return 0;
}

// Uses the older numbering, which covers seven outputs and gives 0 for the others. It does not
// agree with kUtilityBits: LCD is 1 here but 0x2 there, so the two numberings must not be mixed.
uint32_t ZtgmDeviceBitToUtilityBit(uint32_t deviceBit) {
  for (const BitPair& p : kOlderUtilityBits)
    if (p.a == deviceBit) return p.b;
  return 0;
}

// On packed-pixel adapters DVI and DVI2 trade places. Applying the method twice gives the first
// value back. It compares whole values, so a mask holding both bits, or one of them with others,
// passes unchanged.
ULONG ZtgmTranslateDviDeviceBit(AdapterContext* adapter, ULONG deviceBit) {
  if (!adapter || !packedPixel(adapter)) return deviceBit;
  if (deviceBit == kDevDvi) return kDevDvi2;
  if (deviceBit == kDevDvi2) return kDevDvi;
  return deviceBit;
}

// Translates a whole mask bit by bit: 0x11 becomes kDevCrt | kDevDvi. Utility bits without an
// entry, such as 0x8, are dropped.
uint32_t ZtgmFromUtilityDeviceBits(uint32_t utilityBits) {
  uint32_t devices = 0;
  for (const BitPair& p : kUtilityBits)
    if (utilityBits & p.a) devices |= p.b;
  return devices;
}

// The reverse of ZtgmFromUtilityDeviceBits over the same table. Device bits without an entry are
// dropped without a message.
uint32_t ZtgmToUtilityDeviceBits(uint32_t deviceBits) {
  uint32_t utility = 0;
  for (const BitPair& p : kUtilityBits)
    if (deviceBits & p.b) utility |= p.a;
  return utility;
}

// ---------------------------------------------------------------- ACPI display ids
uint32_t ZtgmInitAcpiChildIdTable(AdapterContext* adapter) {
  const BitPair* table = kAcpiIdsDefault;
  uint32_t count = sizeof(kAcpiIdsDefault) / sizeof(kAcpiIdsDefault[0]);
  // The device id is tested first, so a 0x6122 adapter keeps its own table whatever its subsystem
  // vendor is.
  if (adapter->deviceId == 0x6122) {
    table = kAcpiIds6122;
    count = sizeof(kAcpiIds6122) / sizeof(kAcpiIds6122[0]);
  } else if (adapter->subsystemVendorId == 0x1B35 || adapter->subsystemVendorId == 0x1100) {
    table = kAcpiIdsSmallBoards;
    count = sizeof(kAcpiIdsSmallBoards) / sizeof(kAcpiIdsSmallBoards[0]);
  }
  // The old table goes first, which also clears the pointer and the count. If the allocation below
  // fails, the adapter is left with an empty table and the lookups return 0 rather than read freed
  // memory.
  ZtgmFreeAcpiChildIdTable(adapter);
  // A flat block of two words per entry, with the id at 2 * i and the device bit at 2 * i + 1. The
  // 16 default entries take 128 bytes. Both lookups depend on this layout.
  auto* block = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, count * 2 * sizeof(uint32_t), ZTGM_POOL_TAG));
  if (!block) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    block[2 * i] = table[i].a;
    block[2 * i + 1] = table[i].b;
  }
  adapter->acpiIdTable = block;
  adapter->acpiIdCount = count;
  return 1;
}

// Clearing the pointer and count with the release keeps later lookups off the old block and lets
// ZtgmInitAcpiChildIdTable call this before each build.
void ZtgmFreeAcpiChildIdTable(AdapterContext* adapter) {
  ZtgmFreePool(adapter->acpiIdTable);
  adapter->acpiIdTable = nullptr;
  adapter->acpiIdCount = 0;
}

// Zero covers three cases: no table, acpiIdSwitch off, or an id the board's table does not hold.
uint32_t ZtgmLookupAcpiChildId(AdapterContext* adapter, uint32_t acpiId) {
  if (!adapter->acpiIdTable || !adapter->acpiIdSwitch) return 0;
  for (uint32_t i = 0; i < adapter->acpiIdCount; ++i)
    if (adapter->acpiIdTable[2 * i] == acpiId) return adapter->acpiIdTable[2 * i + 1];
  return 0;
}

// The first match wins, which matters for DVI3: the default table lists it under 0x180 and 0x300,
// and this direction gives 0x180, although ZtgmLookupAcpiChildId accepts both.
uint32_t ZtgmLookupAcpiIdOfDevice(AdapterContext* adapter, uint32_t deviceBit) {
  if (!adapter->acpiIdTable || !adapter->acpiIdSwitch) return 0;
  for (uint32_t i = 0; i < adapter->acpiIdCount; ++i)
    if (adapter->acpiIdTable[2 * i + 1] == deviceBit) return adapter->acpiIdTable[2 * i];
  return 0;
}

// ---------------------------------------------------------------- priority orders
uint32_t ZtgmFirstDeviceByPriority(uint32_t set) {
  // Walks the priority list rather than the set, so the answer follows kOrderA and not the bit
  // values: CRT together with LCD gives LCD. Bits outside the list are ignored, and an empty set
  // gives 0.
  for (uint32_t bit : kOrderA)
    if (set & bit) return bit;
  return 0;
}

uint32_t ZtgmPickDeviceByPriority(AdapterContext* adapter, uint32_t set, uint32_t excluded) {
  // Without the packed-pixel feature the exclusion is the only extra condition on kOrderA.
  if (!packedPixel(adapter)) {
    for (uint32_t bit : kOrderA)
      if ((set & bit) && !(excluded & bit)) return bit;
    return 0;
  }
  // For example, with DP5 and DVI in the set, CRT excluded and an HDMI monitor on DP5, DP5 is
  // passed over and DVI is returned. If DP5 were the only candidate it would be returned after
  // all.
  for (uint32_t bit : kOrderB) {
    if (!(set & bit) || (excluded & bit)) continue;
    // A DisplayPort output carrying another kind of monitor gives way to the
    // rest of the set while an analogue output is excluded.
    if ((bit == kDevDp5 || bit == kDevDp6) && (excluded & (kDevCrt | kDevCrt2)) &&
        !(ZtgmGetDeviceContextFromDeviceType(adapter, bit)->monitorType & kMonitorDp) &&
        (set & ~bit & ~excluded))
      continue;
    // With CRT excluded, CRT2 is not offered either, even when nothing else is left; the result is
    // then 0, and the caller has to expect that.
    if (bit == kDevCrt2 && (excluded & kDevCrt)) continue;
    return bit;
  }
  return 0;
}

// ---------------------------------------------------------------- set-up
void ZtgmInitSupportedDeviceContexts(AdapterContext* adapter) {
  for (uint32_t i = 0; i < kDeviceContextCount; ++i) {
    const uint32_t bit = kDeviceNames[i].bit;
    if (!(adapter->supportedDeviceMask & bit)) continue;
    DeviceContext* context = &adapter->deviceContexts[i];
    // The identity is written for supported outputs even before detection, so deviceType and
    // deviceIndex can be relied on for them from here on.
    setIdentity(context, bit);
    // Zero means that nothing has been recorded yet. A value already present is kept together with
    // its port; otherwise the output is marked as having no hot-plug source, with an all-ones
    // port.
    if (!context->hpdAwareness) {
      context->hpdAwareness = kHpdNone;
      context->hpdPort = 0xFFFFFFFFu;
    }
  }
}

// Derives the monitor kind from the connector alone, so deviceType must be set beforehand. An
// unknown type leaves monitorType as it was.
void ZtgmSetDefaultMonitorType(DeviceContext* context) {
  switch (context->deviceType) {
    case kDevCrt: case kDevCrt2: context->monitorType = kMonitorCrt; break;
    case kDevLcd: case kDevLcd2: context->monitorType = kMonitorPanel; break;
    case kDevTv: context->monitorType = kMonitorTv; break;
    case kDevHdtv: context->monitorType = kMonitorHdtv; break;
    case kDevDvi: case kDevDvi2: case kDevDvi3: case kDevDvi4: context->monitorType = kMonitorDvi; break;
    case kDevHdmi1: case kDevHdmi2: case kDevHdmi3: case kDevHdmi4: context->monitorType = kMonitorHdmi; break;
    case kDevDp5: case kDevDp6: context->monitorType = kMonitorDp; break;
    default: break;
  }
}

// The two states swap opposing bits: expanding sets 0x444 and clears 0x8, the other way does the
// reverse, and the remaining bits stay. Caps of 0x64 become 0x464 when expanded and then 0x28 when
// switched back. centerExpandMode is replaced as a whole.
void ZtgmSetDeviceExpandState(AdapterContext*, DeviceContext* context, uint32_t expand) {
  if (expand) {
    context->centerExpandMode = 2;
    context->scalingCaps = (context->scalingCaps | 0x444) & ~0x8u;
  } else {
    context->centerExpandMode = 0;
    context->scalingCaps = (context->scalingCaps | 0x8) & ~0x444u;
  }
}

void ZtgmInitDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit) {
  // Taken before any work, because the last line sets the bit that firstTime tests.
  const bool first = firstTime(adapter, deviceBit);
  if (first) {
    setIdentity(context, deviceBit);
    context->refreshRate = kRefresh60;
    context->registryRefresh = kRefresh60;
    context->scalingCaps = 0x64;
  }
  ULONG info[7] = {};
  // The query gets the library's device number, not the device bit, and the same number stands in
  // the first word of the buffer.
  info[0] = ZtgmDeviceBitToBiosDeviceId(deviceBit);
  // Zero means success here. On failure the sizes and the i2cPort keep their former values and
  // set-up carries on.
  if (ZtgmBiosQueryDeviceInfo(adapter, info[0], info) == 0) {
    // Width goes in the high half and height in the low half: 1366 and 768 give 0x05560300.
    context->nativeSize = (info[4] & 0xFFFF) << 16 | (info[5] & 0xFFFF);
    context->defaultSize = context->nativeSize;
    context->i2cPort = info[3] & 0xFF;
  } else {
    ZTG_PRINT(0, "ZtgmInitDeviceContext: device 0x%x information not read\n", deviceBit);
  }
  ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
  // Comes after the defaults so that a stored value has the last word, and runs on the first pass
  // only so that a later detection does not undo a change made at run time.
  if (first) ZtgmReadCenterExpandMode(adapter, deviceBit);
  adapter->initialisedDevices |= deviceBit;
}

void ZtgmReadCrtRefreshRates(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit) {
  const bool first = firstTime(adapter, deviceBit);
  if (first) {
    setIdentity(context, deviceBit);
    context->scalingCaps = (adapter->analogOptionByte & 0x4) ? 9 : 12;
  }
  // Expansion is switched on when there is a valid EDID, the adapter option is set and the library
  // version is at least 2. It has to follow the first-time caps, which would otherwise overwrite
  // the bits it sets.
  if (context->edidValid && adapter->crtLcdMonitorEnable && adapter->cbiosVersion >= 2)
    ZtgmSetDeviceExpandState(adapter, context, 1);
  ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
  if (!context->edidValid) {
    context->refreshRate = kRefresh60;
    // After the first mode set, registryRefresh is left alone, so losing the EDID does not reset a
    // rate already in use.
    if (!adapter->firstModeSetDone) context->registryRefresh = kRefresh60;
  }
  if (first) {
    PCWSTR name = deviceBit == kDevCrt2 ? ZT_WSTR("Crt2Refresh") : ZT_WSTR("CrtRefresh");
    // Three outcomes: a value in the registry replaces the one in the record; if there is none, a
    // nonzero rate from the record is written out; with neither, pendingRefreshFlag is cleared.
    ULONG stored = context->storedRefresh;
    if (ZtgmRegQueryDword(adapter, name, &stored) == 0) {
      context->storedRefresh = stored;
    } else if (context->storedRefresh) {
      ULONG value = context->storedRefresh;
      ZtgmRegSetValue(adapter, name, &value, sizeof(value));
    } else {
      adapter->pendingRefreshFlag = 0;
    }
  }
  // Runs on later passes too, so a stored rate also overrides the 60 Hz given above to an output
  // without an EDID.
  if (context->storedRefresh) context->registryRefresh = context->storedRefresh;
  adapter->initialisedDevices |= deviceBit;
}

void ZtgmInitDigitalDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit) {
  const bool first = firstTime(adapter, deviceBit);
  if (first) {
    setIdentity(context, deviceBit);
    context->scalingCaps = 0x44;
  }
  // Tested on each pass because the monitor may have changed since the first. The bit is only
  // added here, never taken away.
  if (context->monitorType & kMonitorDp) context->scalingCaps |= 0x800;
  ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
  if (!context->edidValid) context->refreshRate = kRefresh60;
  // The order matters: storedRefresh starts from the current rate, ZtgmUpdateDVIMonitorInfo then
  // runs, and registryRefresh is copied last so that it picks up whatever storedRefresh holds
  // after that call.
  context->storedRefresh = context->refreshRate;
  ZtgmUpdateDVIMonitorInfo(adapter, deviceBit);
  context->registryRefresh = context->storedRefresh;
  if (first) ZtgmReadCenterExpandMode(adapter, deviceBit);
  adapter->initialisedDevices |= deviceBit;
}

// Chosen by setUpByClass for digital monitors whose attribute bit 0 is set, so the output itself
// need not be an HDMI connector. Unlike the plain digital set-up, it reads the centre/expand value
// on each pass.
void ZtgmInitHdmiDeviceContext(AdapterContext* adapter, DeviceContext* context, uint32_t deviceBit) {
  const bool first = firstTime(adapter, deviceBit);
  if (first) {
    setIdentity(context, deviceBit);
    context->scalingCaps = 0x2C4;
  }
  if (context->monitorType & kMonitorDp) context->scalingCaps |= 0x800;
  ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
  // Custom modes are switched on once, and only if the adapter has the feature, so a later
  // detection does not enable them again or repeat the slot set-up.
  if (first && (adapter->featureFlags & kCustomModesOption)) {
    context->customModesEnabled = 1;
    ZtgmInitHdmiUsedSlot(adapter, deviceBit);
  }
  ZtgmReadCenterExpandMode(adapter, deviceBit);
  ZtgmInitHdmiDeviceSettings(adapter, context);
  ZtgmCountHdmiFormatListModes(adapter, context);
  adapter->initialisedDevices |= deviceBit;
}

void ZtgmInitTV(AdapterContext* adapter, uint32_t deviceBit) {
  // Other bits must stop here: the lookup below would hand back another output's record, and TV
  // defaults would be written into it.
  if (deviceBit != kDevTv && deviceBit != kDevHdtv) return;
  ZTG_PRINT(1, "ZT: Entering ZtgmInitTV.\n");
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  const bool first = firstTime(adapter, deviceBit);
  if (deviceBit == kDevTv) {
    if (first) {
      // Index 0 is the place of TV in kDeviceNames, and HDTV uses 1 further down. Reordering that
      // table would break both constants.
      context->deviceIndex = 0;
      context->deviceType = kDevTv;
      // 1024x768 in the packed form, with 0x400 in the high half and 0x300 in the low half.
      context->nativeSize = 0x4000300;
      context->defaultSize = 0x4000300;
      context->refreshRate = kRefresh60;
      context->tvWords[0] = kRefresh60;
      context->storedRefresh = 0;
      context->tvFormat = 4;
      context->tvWords[2] = 0;
      const uint32_t defaults[5] = {0x103, 3, 1, 0x8007, 0x8007};
      for (uint32_t i = 0; i < 5; ++i) context->tail.tvDefaults[i] = defaults[i];
      // Starts as the identity mapping, each entry holding its own position.
      for (uint32_t i = 0; i < kTvByteTableEntries; ++i) context->tail.tvByteTable[i] = static_cast<uint8_t>(i);
      context->scalingCaps = 0x32;
    }
    queryTvStandards(adapter, deviceBit);
    ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
    adapter->initialisedDevices |= deviceBit;
    return;
  }
  if (first) {
    context->deviceIndex = 1;
    context->deviceType = kDevHdtv;
  }
  ULONG format = 32;
  // Read on each pass, so a changed registry value takes effect at the next detection. If the read
  // fails, code 32 gives 1280x720.
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDTVTechnology"), &format) != 0) format = 32;
  context->tvFormat = format;
  context->nativeSize = ZtgmHdtvFormatSize(format);
  context->defaultSize = context->nativeSize;
  if (first) {
    context->tvWords[1] = kRefresh60;
    context->storedRefresh = 0;
    context->tail.hdtvWords[3] = 1;
  }
  queryTvStandards(adapter, deviceBit);
  if (first) {
    if (adapter->featureFlags & kCustomModesOption) context->customModesEnabled = 1;
    context->scalingCaps = 0x44;
    context->monitorAttributes = 1;
  }
  ZtgmInitMonitorModesAndLuts(adapter, deviceBit);
  ZtgmReadCenterExpandMode(adapter, deviceBit);
  adapter->initialisedDevices |= deviceBit;
}

// ---------------------------------------------------------------- per-device values
uint32_t ZtgmReadCenterExpandMode(AdapterContext* adapter, uint32_t deviceBit) {
  // From version 0x601 on, the registry value is not consulted and the mode in the record stands.
  if (adapter->osVersion >= 0x601) return 1;
  const char16_t* name = lookupName(kCenterExpandNames, sizeof(kCenterExpandNames) / sizeof(kCenterExpandNames[0]),
                                    singleDevice(deviceBit) ? deviceBit : 0);
  if (!name) return 1;
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapter, wide(name), &value) != 0) return 1;
  const uint32_t v = value & kCenterExpandValueBits;
  // Both low bits set together is not accepted as a mode, so the whole value is ignored and the
  // record stays as it was.
  if ((v & 0x3) == 0x3) return 1;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit);
  // Only the bits in 0xB7 are replaced; bits 3 and 6 of the old mode survive. An old mode of 0x48
  // with a stored 0x02 becomes 0x4A.
  context->centerExpandMode = (context->centerExpandMode & ~kCenterExpandValueBits) | v;
  return 1;
}

// Writes the whole mode, including the bits that ZtgmReadCenterExpandMode masks off when it reads
// the value back. CRT, CRT2 and masks of several devices have no name and return
// STATUS_UNSUCCESSFUL.
NTSTATUS ZtgmWriteCenterExpandMode(AdapterContext* adapter, uint32_t deviceBit) {
  const char16_t* name = lookupName(kCenterExpandNames, sizeof(kCenterExpandNames) / sizeof(kCenterExpandNames[0]),
                                    singleDevice(deviceBit) ? deviceBit : 0);
  if (!name) return STATUS_UNSUCCESSFUL;
  ULONG value = ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit)->centerExpandMode;
  return ZtgmRegSetValue(adapter, wide(name), &value, sizeof(value));
}

void ZtgmBuildDeviceValueName(AdapterContext*, const DeviceContext* context, PWSTR buffer, uint32_t chars) {
  // The index is checked because it selects from kDeviceNames. The buffer size comes in as
  // characters and is converted to bytes for the call below.
  if (!buffer || !chars || context->deviceIndex >= kDeviceContextCount) return;
  ZtgmStringCatW(buffer, chars * sizeof(WCHAR), wide(kDeviceNames[context->deviceIndex].name));
}

// ---------------------------------------------------------------- preferred mode and refresh
void ZtgmGetDevicePreferredMode(AdapterContext* adapter, uint32_t set, uint32_t* out) {
  if (!set || !out) return;
  // Several outputs at once share a modest 800x600 at 60 Hz rather than the preference of one of
  // them.
  if (ZtgmCountDeviceBits(set) >= 2) {
    out[0] = 800, out[1] = 600, out[2] = kRefresh60;
    return;
  }
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, set);
  // Without a valid EDID the native size decides: 0x05560300 gives 1366x768. A size of zero means
  // unknown and gives 1024x768.
  if (context->edidValid != 1) {
    if (context->nativeSize) {
      out[0] = context->nativeSize >> 16, out[1] = context->nativeSize & 0xFFFF, out[2] = kRefresh60;
    } else {
      out[0] = 1024, out[1] = 768, out[2] = kRefresh60;
    }
    return;
  }
  ZtgmModeSummary modes[kPreferredModeScan];
  uint32_t count = 0;
  // On failure out is left untouched, so a caller that needs a usable mode has to fill it
  // beforehand.
  if (!ZtgmGetDeviceModeSummaries(adapter, set, modes, kPreferredModeScan, &count)) return;
  // Scans from the end, so the last of several preferred modes wins. The test lowers i before the
  // body runs, which also copes with a count of zero.
  for (uint32_t i = count; i-- > 0;) {
    if (modes[i].preferred == 1) {
      out[0] = modes[i].width, out[1] = modes[i].height, out[2] = modes[i].refresh;
      return;
    }
  }
  // With no mode marked as preferred, packed-pixel adapters take the last one in the list; others,
  // or an empty list, get 1024x768.
  if (packedPixel(adapter) && count) {
    out[0] = modes[count - 1].width, out[1] = modes[count - 1].height, out[2] = modes[count - 1].refresh;
    return;
  }
  out[0] = 1024, out[1] = 768, out[2] = kRefresh60;
}

uint32_t ZtgmCalRefreshrateFromTmg(AdapterContext*, uint32_t, const MonitorConfigTiming* timing, uint32_t* out) {
  if (!timing || !out) return 0;
  if (timing->dispTmgType == 2) {
    *out = 60;
    return 1;
  }
  const uint32_t total = (timing->hActive + timing->hBlanking) * (timing->vActive + timing->vBlanking);
  // A total below 100 would make total / 100 zero and the second division below divide by zero.
  // The same test catches an empty timing.
  if (total < 100) {
    ZTG_PRINT(0, "ZtgmCalRefreshrateFromTmg: Input DeviceTmg is wrong!\n");
    return 0;
  }
  const uint32_t r = timing->dotClock * 1000 / total;
  // Rounds to the nearest hertz in integers, f being the hundredths. A dot clock of 148352 with a
  // total of 2200 x 1125 gives r = 59 and f = 5994 - 5900 = 94, so the result is 60.
  const uint32_t f = timing->dotClock * 1000 / (total / 100) - r * 100;
  *out = f >= 50 ? r + 1 : r;
  return 1;
}

uint32_t ZtgmMapTvStandardIndex(AdapterContext* adapter, uint32_t code) {
  // Below version 0x600 the code passes unchanged. From there on 2, 3 and 4 become 1, 2 and 3, and
  // anything else becomes 0.
  if (adapter->osVersion < 0x600) return code;
  switch (code) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

void ZtgmIncSuspendCount(AdapterContext* adapter) { ++adapter->suspendCount; }

void ZtgmDecSuspendCount(AdapterContext* adapter) {
  // Stops at zero, since an unmatched call would otherwise wrap the unsigned count to a huge
  // value.
  if (adapter->suspendCount) --adapter->suspendCount;
}
