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

// The stand-ins that run beside a program (the graphics kernel's adapters)
// are given the time a program's thread spends polling the clock: the user
// side's performance counter reports each poll here, and once per virtual
// millisecond that passes the hook installed for it runs on the polling
// thread (never inside itself). Null removes the hook.
using ClockPassageHook = void (*)();
ZTPLAT_API void clockSetPassageHook(ClockPassageHook hook);
// A poll that read `before`; the clock is now one tick on.
ZTPLAT_API void clockProgramPolled(uint64_t before);

}  // namespace ztplat
