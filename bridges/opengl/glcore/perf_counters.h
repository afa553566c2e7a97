// Performance counters: counter objects in the context's counter name table,
// one active slot per counter number, measurements by the back end.
#pragma once

#include <cstdint>

#include "context/records/perf_counters.h"

namespace zticd {

struct GlContext;

int32_t gcInitCounterState(GlContext* gc);
void gcReleaseCounterState(GlContext* gc);

// The GL-side values read with counter name 0.
void gcGetContextCounter(GlContext* gc, uint32_t pname, void* params);

}  // namespace zticd
