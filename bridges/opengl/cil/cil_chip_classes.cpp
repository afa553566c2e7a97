// Chip classes: device-id classification, per-class fixed data and the
// chip-class fixes of the device profile.
#include "cil/cil_chip_classes.h"

#include <cstring>

#include "cil/os/os_debug.h"
#include "cil/profile_lookup.h"

namespace zticd {

namespace {

struct ChipClassData {
  uint32_t chipClass;
  uint32_t unitBase;
  uint16_t contextStateSizes[3];
  uint16_t alternativeContextStateSizes[3];
};

// In the order of the process-wide chip-class block.
constexpr ChipClassData kChipClassData[kCilChipClassCount] = {
    {kCilChipClass13, 0x100, {0x32C, 0x8E8, 0x3000}, {0x340, 0x878, 0x3000}},
    {kCilChipClass14, 0x1000000, {0x34C, 0x894, 0x4200}, {0x34C, 0x894, 0x4200}},
    {kCilChipClass16, 0x10000, {0x32C, 0x8E8, 0x3000}, {0x340, 0x878, 0x3000}},
};

// Byte offset of profile switch word n (1 to 5) in the value bytes.
constexpr uint32_t switchWordOffset(uint32_t n) { return 4 + 8 * (n - 1); }

void clearSwitchWord(ProfileRecord* profile, uint32_t n) {
  const uint32_t offset = switchWordOffset(n);
  // A value area too short for the word has nothing to clear.
  if (profile->valueByteCount < offset + 8) return;
  std::memset(profileRecordValues(profile) + offset, 0, 8);
}

// Tile width in bytes and height in rows for 8, 16, 32, 64 and 128 bits per
// pixel, and the narrowest of the tiles in pixels (128 bits: 32).
constexpr CilTileGeometry kTileGeometry[kCilTileClassCount] = {{128, 128}, {256, 64}, {256, 64}, {512, 32}, {512, 32}};
constexpr uint32_t kTileMinimumWidth = 32;

}  // namespace

uint32_t cilClassifyChip(uint32_t deviceId) {
  if (((deviceId >> 8) & 0xFF) == 0x61) return kCilChipClass14;
  switch ((deviceId >> 4) & 0xF) {
    case 0: return kCilChipClass2;
    case 6:
    case 7: return kCilChipClass16;
    default: return kCilChipClass13;
  }
}

int32_t cilChipClassRecordIndex(uint32_t chipClass) {
  switch (chipClass) {
    case kCilChipClass13: return 0;
    case kCilChipClass14: return 1;
    case kCilChipClass16: return 2;
    default: return -1;
  }
}

int32_t cilChipCapsIndex(uint32_t chipClass) {
  switch (chipClass) {
    case kCilChipClass13: return 0;
    case kCilChipClass16: return 1;
    case kCilChipClass14: return 2;
    default: return -1;
  }
}

uint32_t cilChipClassUnitBase(uint32_t chipClass) {
  const int32_t index = cilChipClassRecordIndex(chipClass);
  return index < 0 ? 0 : kChipClassData[index].unitBase;
}


HRESULT cilInitChipClassRecord(CilChipClassRecord* record, uint32_t chipClass, uint8_t shift,
                               bool alternativeLibrary) {
  const int32_t index = cilChipClassRecordIndex(chipClass);
  if (index < 0 || !record) return kCilChipClassUnsupported;
  const ChipClassData& data = kChipClassData[index];
  record->chipClass = data.chipClass;
  record->two = 2;
  // A shift of 32 or more leaves no unit at all.
  record->unitSize = shift < 32 ? data.unitBase << shift : 0;
  const uint16_t* sizes = alternativeLibrary ? data.alternativeContextStateSizes : data.contextStateSizes;
  std::memcpy(record->contextStateSizes, sizes, sizeof(record->contextStateSizes));
  std::memcpy(record->tileGeometry, kTileGeometry, sizeof(record->tileGeometry));
  record->tileMinimumWidth = kTileMinimumWidth;
  return 0;
}

HRESULT cilSelectChipClass(CilDevice* device, CilChipClassRecord* records, CilChipCaps* caps, uint32_t chipClass) {
  const int32_t recordIndex = cilChipClassRecordIndex(chipClass);
  const int32_t capsIndex = cilChipCapsIndex(chipClass);
  if (recordIndex < 0 || capsIndex < 0 || !records || !caps) {
    osDebugPrint(1, "chip class %u has no chip-class record; no device for it\n", chipClass);
    return kCilChipClassUnsupported;
  }
  device->chipClass = &records[recordIndex];
  device->caps = &caps[capsIndex];
  device->samplerDefaults = device->chipClass->samplerDefaults;
  return 0;
}

HRESULT cilApplyChipClassFixes(ProfileRecord* profile, uint32_t chipClass) {
  if (!profile) return static_cast<HRESULT>(0x80004003);
  switch (chipClass) {
    case kCilChipClass13:
      clearSwitchWord(profile, 3);
      clearSwitchWord(profile, 4);
      break;
    case kCilChipClass14:
      clearSwitchWord(profile, 2);
      clearSwitchWord(profile, 3);
      break;
    case kCilChipClass16:
      clearSwitchWord(profile, 2);
      clearSwitchWord(profile, 4);
      break;
    default:
      return kCilChipClassUnsupported;
  }
  if (profile->ruleId == kCilProfileRuleRenamed) profile->ruleId = kCilProfileRuleRenamedTo;
  return 0;
}

}  // namespace zticd
