// The performance counters of the GL_Zt_performance_analyzer extension: the
// table of offered counters, counters run on the chip layer's queries
// (identifiers 1-15), counters sampled from the chip's counter block with a
// timestamp query for the elapsed time (20-33), the driver values of the
// analyzer queries and the transform-feedback hooks of the same slot table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cil/cil_queries.h"
#include "chip/cil_query_slots.h"

namespace zticd {

struct GlContext;
struct CounterObject;

// One offered counter.
struct CounterInfo {
  uint32_t id;
  const char* name;
  const char* description;
  uint32_t reserved0[3];
  int64_t range;  // -1 no range, 1 Boolean, 100 percentage
  float scale;    // -1.0, or 1.0 for Boolean and percentage counters
  uint32_t reserved1;
  uint32_t type;  // kCounterTypePercentage ...
  uint32_t reserved2;
};
static_assert(offsetof(CounterInfo, name) < offsetof(CounterInfo, description) &&
                  offsetof(CounterInfo, description) < offsetof(CounterInfo, reserved0) &&
                  offsetof(CounterInfo, reserved0) < offsetof(CounterInfo, range) &&
                  offsetof(CounterInfo, range) < offsetof(CounterInfo, scale) &&
                  offsetof(CounterInfo, scale) < offsetof(CounterInfo, reserved1) &&
                  offsetof(CounterInfo, reserved1) < offsetof(CounterInfo, type) &&
                  offsetof(CounterInfo, type) < offsetof(CounterInfo, reserved2),
              "the fields keep their order");

constexpr uint32_t kCounterTypePercentage = 0;
constexpr uint32_t kCounterTypeBoolean = 1;
constexpr uint32_t kCounterTypeCount = 2;
constexpr uint32_t kCounterTypeTimestamp = 3;

constexpr uint32_t kHwCounterCount = 25;
// What counter 3 (the timestamp frequency) reads.
constexpr uint64_t kHwTimestampFrequency = 625000000;

// The process-wide table (built on first use) and whether it is built.
extern CounterInfo hwCounterInfoTable[kHwCounterCount];
extern uint8_t hwCounterTableBuilt;
extern uint32_t hwCounterTableCount;

// The record of a sampled counter: two counter samples and, with the first
// one, the identifier, the state, the sampled flag and the timestamp query.
struct CounterSampleRecord {
  CilQuerySlot samples[2];
  uint32_t id;
  uint32_t state;           // 1 after begin, 2 after end
  uint8_t sampled;          // the first sample is written (or parked for the next draw)
  uint8_t timestampBegun;
  uint8_t pad[2];
  CilQuery timestamp;       // type 2
  int64_t startTime;        // counter 20: the processor's performance counter
  int64_t endTime;
};

// The hardware record of a query counter.
struct CounterQueryRecord {
  CilQuery query;
  uint32_t id;
  uint32_t state;  // 1 begun, 2 ended, 3 result read
};

// Slots 195-204 of the HwFunctionTable.
uint32_t hwGetNumOfCounters();
// The CounterInfo at table position index (0-24); null for any other index.
const void* hwGetCounterInfo(uint32_t index);
void hwReleaseCounter(GlContext* gc, CounterObject* counter);
void hwBeginCounter(GlContext* gc, CounterObject* counter);
void hwEndCounter(GlContext* gc, CounterObject* counter);
// Submits, then asks the hardware once; sets the available byte and writes
// the 64-bit value through the counter's result pointer when it is in.
void hwGetCounter(GlContext* gc, CounterObject* counter);
// Key 41: the vertex or index count of the latest draw (32 bits).
void hwGetCounterValue(GlContext* gc, uint32_t key, void* out);
void hwBeginTransformFeedback(GlContext* gc);
void hwEndTransformFeedback(GlContext* gc);

// The value of a sampled counter from its two 512-byte samples, the
// elapsed timestamp ticks and (counter 20) the processor-counter ticks, the
// processor-counter frequency and the chip's clock word. Every ratio whose
// divisor is 0 reads 0.
uint64_t hwSampledCounterValue(uint32_t id, const uint8_t* first, const uint8_t* second, uint64_t elapsed,
                               uint64_t processorTicks, uint64_t processorFrequency, uint32_t clockWord);

}  // namespace zticd
