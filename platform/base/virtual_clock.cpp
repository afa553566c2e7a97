/*
 * Keeps virtual time in one atomic tick counter that callers read, step or advance, and runs the
 * installed hook on a polling thread when a poll crosses into another millisecond.
 */
#include "virtual_clock.h"

#include <atomic>

namespace ztplat {

namespace {
std::atomic<uint64_t> gClockTicks{kClockStartTicks};
std::atomic<ClockPassageHook> gPassageHook{nullptr};
thread_local bool tInPassage = false;
constexpr uint64_t kTicksPerMs = kClockTicksPerSecond / 1000;
}

uint64_t clockNow() { return gClockTicks.load(std::memory_order_acquire); }

uint64_t clockReadAndStep() { return gClockTicks.fetch_add(1, std::memory_order_acq_rel); }

void clockAdvance(uint64_t ticks) { gClockTicks.fetch_add(ticks, std::memory_order_acq_rel); }

void clockReset() { gClockTicks.store(kClockStartTicks, std::memory_order_release); }

void clockSetPassageHook(ClockPassageHook hook) { gPassageHook.store(hook, std::memory_order_release); }

void clockProgramPolled(uint64_t before) {
  const uint64_t now = clockNow();
  // Compares whole milliseconds, not elapsed ticks: at 10000 ticks each, a poll from 19999 to
  // 20000 runs the hook, one from 20000 to 20001 does not.
  if (now / kTicksPerMs == before / kTicksPerMs || tInPassage) return;
  const ClockPassageHook hook = gPassageHook.load(std::memory_order_acquire);
  if (!hook) return;
  tInPassage = true;
  hook();
  tInPassage = false;
}

}  // namespace ztplat
