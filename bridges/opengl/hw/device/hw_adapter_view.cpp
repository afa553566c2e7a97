// The adapter as a GL context sees it: the few fields and operations of the
// adapter record the context layer reads at creation and make-current, which
// reaches them through these calls and not through the record's definition.
#include "context/gc_layer_calls.h"
#include "hw/device/hw_driver.h"

namespace zticd {

uint32_t hwAdapterVideoMemorySize(const AdapterRecord* adapter) { return adapter ? adapter->videoMemorySize : 0; }

void hwSetAdapterVertexCacheBudget(AdapterRecord* adapter, uint32_t bytes) {
  if (adapter) adapter->vertexCacheBudget = bytes;
}

uint32_t hwAdapterExclusiveMode(const AdapterRecord* adapter) { return adapter ? adapter->exclusiveMode : 0; }

void hwAdapterGetCapabilities(AdapterRecord* adapter, GlContext* gc, GlLimits* limits) {
  if (adapter && adapter->contextOps.getCapabilities) adapter->contextOps.getCapabilities(gc, limits);
}

int32_t hwAdapterCreateContext(AdapterRecord* adapter, GlContext* gc) {
  if (!adapter || !adapter->contextOps.createContext) return 1;
  return adapter->contextOps.createContext(gc) ? 1 : 0;
}

}  // namespace zticd
