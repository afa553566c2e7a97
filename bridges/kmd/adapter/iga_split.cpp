// The split of a device set over the two display controllers: the device
// already on a controller stays there, the rest goes to the other one, and
// a set that is new to both starts with its first device by priority on
// IGA1.
#include "adapter_context.h"
#include "device_context.h"
#include "device_detection.h"
#include "display_neighbours.h"

BOOLEAN ZtgmSplitDevicesToIgas(AdapterContext* adapter, uint32_t set, uint32_t* pair) {
  if (!adapter || ZtgmCountDeviceBits(set) > 2) return FALSE;
  if (!ZtgmBiosCheckDeviceCombination(adapter, set)) return FALSE;
  const uint32_t i1 = adapter->igaCurrentDevices[0], i2 = adapter->igaCurrentDevices[1];
  uint32_t iga1 = 0, iga2 = 0;
  const bool crowded = ZtgmCountDeviceBits(i1) > 1 || ZtgmCountDeviceBits(i2) > 1;
  if (!crowded && (set & i1)) {
    iga1 = set & i1;
    iga2 = set & ~iga1;
  } else if (!crowded && (set & i2)) {
    iga2 = set & i2;
    iga1 = set & ~iga2;
  } else {
    const uint32_t first = ZtgmFirstDeviceByPriority(set);
    if (!first) return FALSE;
    iga1 = first;
    iga2 = set & ~first;
  }
  if (pair) {
    pair[0] = iga1;
    pair[1] = iga2;
  }
  return TRUE;
}
