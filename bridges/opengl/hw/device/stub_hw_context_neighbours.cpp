// The stand-in of the refill callback's engine wait; it counts its calls.
#include "hw/device/stub_hw_context_neighbours.h"

#include "hw/device/hw_context.h"
#include "hw/device/hw_function_table.h"
#include "context/gl_context.h"

namespace zticd {

std::atomic<uint32_t> hwEngineWaitCalls{0};

void cilWaitEngineMask(CilDevice*, uint32_t) { hwEngineWaitCalls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace zticd
