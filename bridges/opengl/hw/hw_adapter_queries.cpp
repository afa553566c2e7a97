// The adapter lookups of a context, answered from its hardware context and
// adapter.
#include "hw/hw_adapter_queries.h"

#include "hw/hw_context.h"
#include "context/gl_context.h"
#include "icd/wgl_ext_misc.h"

namespace zticd {

namespace {

// The adapter of the hardware context comes first. The one in the context's services stands in
// when there is no hardware context or it names no adapter. That one may be null too, so both
// callers test the result.
AdapterRecord* adapterOf(GlContext* gc) {
  const HwContext* hw = gc->hw.device.hwContext;
  return hw && hw->adapter ? hw->adapter : gc->services.adapter;
}

}  // namespace

void hwGetAdapterInfo(GlContext* gc, uint32_t* out) {
  const HwContext* hw = gc->hw.device.hwContext;
  const HwAppFeatures* features = hw ? hw->appFeatures : nullptr;
  out[0] = features ? features->flags : 0;
  out[1] = features ? features->flags2 : 0;
}

// A non-zero `set` is answered with 1 and stores nothing. Otherwise the low byte of the adapter's
// value is returned, or 1 when there is no adapter or the value is unset.
uint8_t hwQueryAdapterValue(GlContext* gc, uint32_t, int32_t set) {
  if (set) return 1;
  const AdapterRecord* adapter = adapterOf(gc);
  const uint32_t value = adapter ? adapter->kernel.callerValue : kHwAdapterValueUnset;
  return value == kHwAdapterValueUnset ? 1 : static_cast<uint8_t>(value);
}

void hwGetSharingAdapter(GlContext* gc, void* out) {
  auto* request = static_cast<ClShareRequest*>(out);
  AdapterRecord* adapter = adapterOf(gc);
  request->adapterRecord = adapter;
  request->adapterInfo = adapter ? adapter->info : nullptr;
}

}  // namespace zticd
