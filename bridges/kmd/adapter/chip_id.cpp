// The chip-identification table and its lookup.
#include "chip_id.h"

#include "adapter_lifecycle.h"

namespace {

// Rows of one family are consecutive: the known chips first, then the
// family's "unknown" row (chipMask 0 matches nothing).
const ChipIdRule kChipRules[] = {
    {0xFF00, 0x9000, 2, 0x900F, 0x00F0, {0x40, 0x50}, kChipMeridal904x,
     "ZtgmInitChipID: Meridal 904X/905X product\n"},
    {0xFF00, 0x9000, 2, 0x900F, 0x00F0, {0x60, 0x70}, kChipMeridal906x,
     "ZtgmInitChipID: Meridal 906X/907X product\n"},
    {0xFF00, 0x9000, 2, 0x900F, 0, {0, 0}, 0, "ZtgmInitChipID: !!!!Unknown Meridal Chip\n"},
    {0xFF00, 0x6100, 2, 0x6122, 0x00FF, {0x22, 0x22}, kChipKorvu, "ZtgmInitChipID: Meridal Korvu product\n"},
    {0xFF00, 0x6100, 2, 0x6122, 0, {0, 0}, 0, "ZtgmInitChipID: !!!!Unknown Korvu Chip\n"},
    {0xFF00, 0x1100, 5, 0x110F, 0x00FF, {0x0F, 0x0F}, kChipGavrel, "ZtgmInitChipID: Gavrel1 1100-111F product\n"},
    {0xFF00, 0x1100, 5, 0x110F, 0, {0, 0}, 0, "ZtgmInitChipID: !!!!Unknown Gavrel Chip\n"},
    {0xFF00, 0x8100, 5, 0x110F, 0x00FF, {0x2F, 0x2F}, kChipTessik2, "ZtgmInitChipID: Tessik2 #8122 product\n"},
    {0xFF00, 0x8100, 5, 0x110F, 0, {0, 0}, 0, "ZtgmInitChipID: !!!!Unknown Tessik2 Chip\n"},
};

}  // namespace

// The first row that settles the question ends the search, so the order of kChipRules is part of
// the logic. Device id 0x9065 fails the 0x40/0x50 row, because 0x9065 & 0x00F0 is 0x60, then
// matches the 0x60/0x70 row and gets generic id 16.
uint32_t ZtgmInitChipID(AdapterContext* adapter) {
  const uint16_t id = adapter->deviceId;
  for (const ChipIdRule& rule : kChipRules) {
    if ((id & rule.familyMask) != rule.familyMatch) continue;
    const uint16_t chipBits = static_cast<uint16_t>(id & rule.chipMask);
    const bool known = rule.chipMask != 0 && (chipBits == rule.chipValues[0] || chipBits == rule.chipValues[1]);
    // Only the row with chipMask 0 gets past this line without a chip match, so it has to close
    // its family: 0x9010 stops there as unknown, and a row of the same family placed after it
    // would not be reached.
    if (!known && rule.chipMask != 0) continue;  // try the family's next row
    adapter->chipFamily = rule.chipFamily;
    adapter->familyDeviceId = rule.familyDeviceId;
    ZTG_PRINT(0, "%s", rule.message);
    // genericChipId keeps its earlier value on this path.
    if (!known) return 0;
    adapter->genericChipId = rule.genericChipId;
    return 1;
  }
  // No adapter field has been written when the search ends here.
  ZTG_PRINT(0, "ZtgmInitChipID: !!!!Unknown Chip Family\n");
  return 0;
}
