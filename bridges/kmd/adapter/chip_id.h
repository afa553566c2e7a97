// Chip identification: the PCI device id decides the chip family, the
// family device id and the generic chip id.
#pragma once

#include <cstdint>

#include "adapter_context.h"

// One row of the identification table: device ids d with
// (d & familyMask) == familyMatch belong to the family; the chip is known
// when (d & chipMask) is one of the chip values.
struct ChipIdRule {
  uint16_t familyMask;
  uint16_t familyMatch;
  uint32_t chipFamily;
  uint32_t familyDeviceId;
  uint16_t chipMask;
  uint16_t chipValues[2];
  uint32_t genericChipId;
  const char* message;
};

// Generic chip ids.
constexpr uint32_t kChipMeridal904x = 13;
constexpr uint32_t kChipKorvu = 14;
constexpr uint32_t kChipMeridal906x = 16;
constexpr uint32_t kChipGavrel = 17;
constexpr uint32_t kChipTessik2 = 18;

// Identifies the adapter's chip from its device id: sets the family, family
// device id and generic chip id and prints the chip's message at level 0.
// Returns 1 when identified; an unknown chip of a known family keeps the
// family and family device id and returns 0.
uint32_t ZtgmInitChipID(AdapterContext* adapter);
