// Stand-in of the monitor-file, EDID-synthesis, packed-pixel history,
// mode-list, HDMI-settings, display-settings and device-combination code
// that the output records and the detection call (display_neighbours.h).
// Each records its call; a lookup finds nothing, a check refuses and a
// builder builds nothing, unless a test chose another result. The code of
// those parts replaces this file.
#include "adapter_lifecycle.h"
#include "display_neighbours.h"






uint32_t ZtgmGetCombinationPrimaryDevice(AdapterContext*, uint32_t) {
  ZtgmStubRecord("ZtgmGetCombinationPrimaryDevice");
  return 0;
}
