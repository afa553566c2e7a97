// The process-wide virtual clock. Time in the stand-ins never follows the host
// clock: it starts at a fixed value, moves forward only when something
// advances it (a test, Sleep, a timed-out wait), and steps by one tick each
// time the performance counter is read so that polling loops always see
// time pass. One tick is 100 ns.
#pragma once

#include <cstdint>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

constexpr uint64_t kClockTicksPerSecond = 10000000;
// The clock value after start-up and after clockReset (100 seconds).
constexpr uint64_t kClockStartTicks = 100 * kClockTicksPerSecond;

// The current time in ticks, without stepping.
ZTPLAT_API uint64_t clockNow();
// The current time in ticks; the clock then moves on by one tick.
ZTPLAT_API uint64_t clockReadAndStep();
ZTPLAT_API void clockAdvance(uint64_t ticks);
ZTPLAT_API void clockReset();

}  // namespace ztplat
