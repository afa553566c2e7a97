#include "virtual_clock.h"

#include <atomic>

namespace ztplat {

namespace {
std::atomic<uint64_t> gClockTicks{kClockStartTicks};
}

uint64_t clockNow() { return gClockTicks.load(std::memory_order_acquire); }

uint64_t clockReadAndStep() { return gClockTicks.fetch_add(1, std::memory_order_acq_rel); }

void clockAdvance(uint64_t ticks) { gClockTicks.fetch_add(ticks, std::memory_order_acq_rel); }

void clockReset() { gClockTicks.store(kClockStartTicks, std::memory_order_release); }

}  // namespace ztplat
