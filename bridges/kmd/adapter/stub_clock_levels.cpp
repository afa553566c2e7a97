// Stand-in of the clock-level services that the thermal code calls: the
// level change records its call and returns what a test chooses (1: done);
// the power-table record conversion reads the library's 8-byte record. The
// clock-level code replaces this file.
#include <cstring>

#include "adapter_lifecycle.h"
#include "thermal_fan.h"

ULONG ZtgmSetClockLevel(AdapterContext*, const ClockLevel*, const ClockLevel*, const ClockLevel*, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmSetClockLevel");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmSetClockLevel", 1));
}

// Record: MCLK, ECLK, ICLK (16 bits each), voltage step, lanes (8 bits each).
void ZtgmConvertBiosClockRecord(const uint8_t* record, ClockLevel* level) {
  ZtgmStubRecord("ZtgmConvertBiosClockRecord");
  uint16_t clocks[3];
  std::memcpy(clocks, record, sizeof(clocks));
  level->mclk = clocks[0];
  level->eclk = clocks[1];
  level->iclk = clocks[2];
  level->voltage = record[6];
  level->lanes = record[7];
}
