// Performance counters: counter objects in the context's counter name table,
// one active slot per counter number, measurements by the back end.
// The records the GL context holds; the functions are declared in
// "glcore/perf_counters.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

struct CounterObject {
  uint32_t counter;      // low 16 bits of the counter argument of the last begin
  uint32_t name;
  uint32_t subSelector;  // high 16 bits of that argument
  uint32_t mode;
  void* result;          // params of the last read; the back end writes through it
  uint32_t state;        // 0 never begun, 1 active, 2 ended
  uint8_t available;
  uint8_t group;         // 1 when created with a counter number above 15
  void* hwObject;        // set and released by the back end
};

constexpr int kGcCounterSlots = 39;  // counter numbers 0 to 38
// Times a read asks the back end before it gives up on a measurement the
// back end never finishes.
constexpr int32_t kGcCounterReadAttempts = 1024;

struct CounterState {
  CounterObject* active[kGcCounterSlots];
};

}  // namespace zticd
