// Surround view across the two adapters of a linked set: decided once at
// initialisation from the requested view count and the outputs connected on
// both adapters.
#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "device_context.h"

namespace {

// A null adapter is ignored, so callers can pass the result of a failed lookup of the second
// adapter unchecked. The flag in gpu.present is kept equal to the adapter's own.
void setSurround(AdapterContext* adapter, uint32_t on, uint32_t views) {
  if (!adapter) return;
  adapter->surroundingViewOn = on;
  adapter->surroundingViewCount = views;
  adapter->gpu.present.surround = on;
}

}  // namespace

uint32_t ZtgmInitSurroundingViewCount(AdapterContext* adapter) {
  if (!adapter || !(adapter->featureFlags & kFeatureSurroundModes)) return 0;
  // An adapter further down the chain gets 1 without any evaluation; the decision is made on index
  // 0 and written to both.
  if (adapter->chainIndex != 0) return 1;
  AdapterContext* first = ZtgmFindAdapterByIndex(adapter, 0);
  if (!first) first = adapter;
  AdapterContext* second = ZtgmFindAdapterByIndex(adapter, 1);
  adapter->surroundingViewOn = 1;
  ULONG requested = 0;
  if (ZtgmRegQueryDword(first, ZT_WSTR("ZTGDW_NumberOfSurroundingView"), &requested) != 0) requested = 0;
  adapter->surroundingViewCount = requested;
  if (requested <= 1) {
    adapter->surroundingViewOn = 0;
    return 0;
  }
  const uint32_t c0 = ZtgmCountDeviceBits(first->connectedDevices);
  const uint32_t c1 = second ? ZtgmCountDeviceBits(second->connectedDevices) : 0;
  // With 3 views requested, two outputs on the first adapter and one on the second pass. The
  // stored count is the connected total: a request of 2 with 2 + 2 outputs stores 4.
  if (second && c0 > 1 && c1 >= 1 && c0 + c1 >= requested && adapter->linkedCount > 1) {
    setSurround(first, 1, c0 + c1);
    setSurround(second, 1, c0 + c1);
    return 1;
  }
  setSurround(first, 0, 0);
  setSurround(second, 0, 0);
  setSurround(adapter, 0, 0);
  return 0;
}
