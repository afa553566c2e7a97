// Performance counters: the offered-counter table, query counters, sampled
// counters and the analyzer's driver values.
#include "hw/queries/hw_counters.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "context/gl_context.h"
#include "glcore/perf_counters.h"
#include "hw/device/hw_context.h"
#include "hw/queries/hw_queries.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

// Lists the performance counters and runs them through begin, end and read. Identifiers 1-15 each
// use one chip-layer query; 20-33 take two snapshots of a counter block, with a timestamp query
// for the elapsed time unless the begin is deferred; 16-19 get their answer at read time without a
// record. recordFor makes the record at begin and notes its kind in the counter's group field, by
// which end and release choose the cast. The record's state is 1 after begin and 2 after end. A
// read that finds no result yet returns without marking the counter available, so it can be
// repeated.
CounterInfo hwCounterInfoTable[kHwCounterCount];
uint8_t hwCounterTableBuilt = 0;
uint32_t hwCounterTableCount = 0;

namespace {

constexpr uint32_t kLastQueryCounter = 15;
constexpr uint32_t kVideoMemoryCounter = 16;
constexpr uint32_t kBusyCounter = 20;
constexpr uint32_t kLastSampledCounter = 33;
// Passed when the sample slots of the sampled counters other than 20 are allocated; counter 20
// itself passes 0.
constexpr uint32_t kBusySelect = 0xA5;
constexpr uint32_t kTimestampType = 2;
// Byte offset of a 64-bit count in a sample, read for counters 20 and 25. 0x1F8 + 8 = 512, so it
// is the last value a 512-byte sample holds.
constexpr uint32_t kIdleCounterAt = 0x1F8;
// A double, so that the product with the 32-bit clock word cannot wrap: a word of 4096 already
// gives 2^32.
constexpr double kClockScale = 1048576.0;  // 2^20

// The fields of a CounterInfo that differ between counters; buildTable adds the reserved ones as
// zeros.
struct Row {
  uint32_t id;
  const char* name;
  const char* description;
  int64_t range;
  float scale;
  uint32_t type;
};
// The row order is the enumeration order of hwGetCounterInfo, and a position is not an identifier:
// position 11 holds identifier 4. Identifier 20 has no row although the functions below handle it.
constexpr Row kRows[kHwCounterCount] = {
    {1, "Occlusion", "Number of pixels that pass z-testing", -1, -1.0f, kCounterTypeCount},
    {2, "Time stamp", "Ticks  have elapsed", -1, -1.0f, kCounterTypeTimestamp},
    {3, "Time stamp disjoint", "The frequency of the processor ", -1, -1.0f, kCounterTypeCount},
    {8, "VertexIA", "Number of vertices read by input assembler", -1, -1.0f, kCounterTypeCount},
    {9, "PrimitiveIA", "Number of primitives read by the input assembler", -1, -1.0f, kCounterTypeCount},
    {10, "VS invocation", "Number of times a vertex shader was invoked", -1, -1.0f, kCounterTypeCount},
    {11, "GS invocation", "Number of times a geometry shader was invoked", -1, -1.0f, kCounterTypeCount},
    {12, "GS Primitive", "Number of primitives output by a geometry shader", -1, -1.0f, kCounterTypeCount},
    {13, "Primitives2Raster", "Number of primitives that were sent to the rasterizer", -1, -1.0f,
     kCounterTypeCount},
    {14, "Primitives2Render", "Number of primitives that were rendered", -1, -1.0f, kCounterTypeCount},
    {15, "PS invocation", "Number of times a pixel shader was invoked", -1, -1.0f, kCounterTypeCount},
    {4, "Occlusion pass", "Whether or not any samples passed the z-testing ", 1, 1.0f, kCounterTypeBoolean},
    {6, "SO writtern", "Number of primitives written to the stream-output buffers", -1, -1.0f, kCounterTypeCount},
    {7, "SO need writtern",
     "Number of primitives that would have been written to the stream-output buffers if there had been enough "
     "space for them all. ",
     -1, -1.0f, kCounterTypeCount},
    {5, "SO overflow", "Determines whether or not any of the streaming output buffers overflowed ", -1, -1.0f,
     kCounterTypeBoolean},
    {16, "Video memory", "Total video memory [byte]", -1, -1.0f, kCounterTypeCount},
    {25, "%GPU busy", "Percentage of GPU busy", 100, 1.0f, kCounterTypePercentage},
    {26, "%vs busy", "Percentage of vertex processing", 100, 1.0f, kCounterTypePercentage},
    {27, "%gs busy", "Percentage of geometry processing", 100, 1.0f, kCounterTypePercentage},
    {28, "%ps busy", "Percentage of pixel processing", 100, 1.0f, kCounterTypePercentage},
    {29, "%rop busy", "Percentage of rop processing", 100, 1.0f, kCounterTypePercentage},
    {30, "%texture busy", "Percentage of texture processing", 100, 1.0f, kCounterTypePercentage},
    {31, "%rasterizer busy", "Percentage of rasterizer processing", 100, 1.0f, kCounterTypePercentage},
    {32, "%depth unit busy", "Percentage of Z processing", 100, 1.0f, kCounterTypePercentage},
    {33, "%memory busy", "Percentage of memory processing 1", 100, 1.0f, kCounterTypePercentage},
};

// Both table queries call this first; until one of them has run, the extern table and its count
// are zero.
void buildTable() {
  if (hwCounterTableBuilt) return;
  for (uint32_t i = 0; i < kHwCounterCount; ++i) {
    const Row& r = kRows[i];
    hwCounterInfoTable[i] = {r.id, r.name, r.description, {0, 0, 0}, r.range, r.scale, 0, r.type, 0};
  }
  hwCounterTableCount = kHwCounterCount;
  hwCounterTableBuilt = 1;
}

inline HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }
// The performance-monitor counters whose sampling is not built yet.
constexpr uint32_t kFirstUnbuiltCounter = 34;
constexpr uint32_t kLastUnbuiltCounter = 38;

inline bool isQueryCounter(uint32_t id) { return id >= 1 && id <= kLastQueryCounter; }
// The range includes 21-24, which are sampled like the others but whose value is 0.
inline bool isSampledCounter(uint32_t id) { return id >= kBusyCounter && id <= kLastSampledCounter; }

// Copies the bytes because a sample is a plain byte array, which promises neither the alignment
// nor the type of a 64-bit load.
uint64_t read64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}

// 100 x a / b in single precision; a zero divisor reads 0.
uint64_t percentOf(uint64_t a, uint64_t b) {
  // Example: a = 1, b = 4 gives 0.25 x 100 = 25. The result is not capped at 100, but a quotient
  // near or above 2^64 becomes all ones, because converting such a double to uint64_t is
  // undefined.
  if (b == 0) return 0;
  const double r = static_cast<double>(static_cast<float>(a) / static_cast<float>(b)) * 100.0;
  return r >= 1.8e19 ? ~0ull : static_cast<uint64_t>(r);
}

int64_t processorCounter() {
  LARGE_INTEGER v = {};
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

// Ticks per second of processorCounter. The zero initialiser matters if the call fails: counter 20
// takes a frequency of 0 as "no value" and reads 0.
uint64_t processorFrequency() {
  LARGE_INTEGER v = {};
  QueryPerformanceFrequency(&v);
  return static_cast<uint64_t>(v.QuadPart);
}

// Sum over the GPUs the query counts on of end - begin.
uint64_t queryDelta(const CilQuery& q) {
  uint64_t total = 0;
  // Entries of GPUs outside the mask are left out of the sum; a mask of 1 adds entry 0 alone.
  for (uint32_t i = 0; i < kCilMaxGpus; ++i)
    if (q.gpuMask & (1u << i)) total += hwCounterDelta(q.results[i].begin, q.results[i].end);
  return total;
}

// Writes 8 bytes whatever the counter's type, so the result pointer needs room for a 64-bit value
// even for a Boolean. With a null pointer the counter still becomes available.
void writeValue(CounterObject* c, uint64_t value) {
  if (c->result) std::memcpy(c->result, &value, sizeof(value));
  c->available = 1;
}

}  // namespace

uint64_t hwSampledCounterValue(uint32_t id, const uint8_t* first, const uint8_t* second, uint64_t elapsed,
                               uint64_t processorTicks, uint64_t processorFrequencyValue, uint32_t clockWord) {
  auto delta = [&](uint32_t at) { return hwCounterDelta(read64(first + at), read64(second + at)); };
  // A unit's load is that of its busiest counter, not the sum: deltas of 200 and 500 over 1000
  // elapsed ticks give 50. An elapsed time of 0 gives 0.
  auto busiest = [&](std::initializer_list<uint32_t> at) {
    uint64_t m = 0;
    for (uint32_t a : at) m = std::max(m, delta(a));
    return percentOf(m, elapsed);
  };
  switch (id) {
    case 20: {
      // Each of these is a divisor, directly or through seconds, so a zero ends the calculation
      // here.
      if (clockWord == 0 || processorTicks == 0 || processorFrequencyValue == 0) return 0;
      // Idle time in seconds, set against the processor's wall time. Example: clock word 600 and
      // an idle delta of 314572800 give 0.5 s; 10000000 ticks at a frequency of 10000000 give 1 s,
      // so the result is (1 - 0.5) x 100 = 50.
      const float idle = static_cast<float>(delta(kIdleCounterAt)) / static_cast<float>(clockWord * kClockScale);
      const float seconds = static_cast<float>(processorTicks) / static_cast<float>(processorFrequencyValue);
      const double r = (1.0 - static_cast<double>(idle / seconds)) * 100.0;
      // The two clocks are independent, so idle can come out longer than the wall time; a negative
      // double must not reach the unsigned conversion.
      return r <= 0.0 ? 0 : static_cast<uint64_t>(r);
    }
    case 25:
      return percentOf(elapsed, delta(kIdleCounterAt));
    case 26:
      return busiest({0x00, 0x10});
    case 27:
      return busiest({0x18, 0x28});
    case 28:
      return busiest({0x1C0, 0x1D0});
    case 29:
      return busiest({0xA8, 0xB8});
    case 30:
      return busiest({0x170, 0x188, 0x1A0});
    case 31:
      return busiest({0x70, 0x128, 0x140});
    case 32:
      return busiest({0x90, 0x88, 0xA0});
    case 33:
      return busiest({0xC0, 0xD8, 0xD0, 0xE8});
    default:
      return 0;  // 21-24
  }
}

uint32_t hwGetNumOfCounters() {
  buildTable();
  return hwCounterTableCount;
}

// The pointer leads into the static table, so the caller must not free it.
const void* hwGetCounterInfo(uint32_t index) {
  buildTable();
  return index < hwCounterTableCount ? &hwCounterInfoTable[index] : nullptr;
}

void hwReleaseCounter(GlContext* gc, CounterObject* c) {
  HwContext* hw = hwOf(gc);
  if (!c->hwObject || !hw) return;
  if (c->group) {
    auto* r = static_cast<CounterSampleRecord*>(c->hwObject);
    // A deferred begin may have parked a pointer to one of these samples in the context; it must
    // go before the record's memory is freed, or the next register emission would write through
    // it.
    if (hw->queryBeginSlot == &r->samples[0] || hw->queryBeginSlot == &r->samples[1]) hw->queryBeginSlot = nullptr;
    for (CilQuerySlot& s : r->samples) cilFreeQuerySlot(&hw->device, &s);
    cilReleaseQuerySlot(&hw->device, &r->timestamp);
  } else {
    cilReleaseQuerySlot(&hw->device, &static_cast<CounterQueryRecord*>(c->hwObject)->query);
  }
  // The slots and queries live inside the record, so they are given back before its memory is.
  gc->services.free(gc, c->hwObject);
  c->hwObject = nullptr;
}

namespace {

// The record of the counter's identifier, made on first use; null when it
// could not be made or the identifier has none.
void* recordFor(GlContext* gc, HwContext* hw, CounterObject* c) {
  const uint32_t id = c->counter;
  // A counter may be begun again under another identifier. The record is reused when the
  // identifiers match; otherwise it is released first, while group still describes the old record,
  // since the release picks its cast by it.
  if (c->hwObject) {
    const uint32_t made = c->group ? static_cast<CounterSampleRecord*>(c->hwObject)->id
                                   : static_cast<CounterQueryRecord*>(c->hwObject)->id;
    if (made == id) return c->hwObject;
    hwReleaseCounter(gc, c);
  }
  if (isQueryCounter(id)) {
    auto* r = static_cast<CounterQueryRecord*>(gc->services.calloc(gc, 1, sizeof(CounterQueryRecord)));
    if (!r) return nullptr;
    if (cilInitQuery(&hw->device, id, 0, &r->query) < 0) {
      gc->services.free(gc, r);
      return nullptr;
    }
    r->id = id;
    c->group = 0;
    return c->hwObject = r;
  }
  if (!isSampledCounter(id)) return nullptr;
  auto* r = static_cast<CounterSampleRecord*>(gc->services.calloc(gc, 1, sizeof(CounterSampleRecord)));
  if (!r) return nullptr;
  r->id = id;
  const uint32_t select = id == kBusyCounter ? 0 : kBusySelect;
  // Marked before either allocation because the failure path frees both slots, even one whose
  // allocation was never tried; the zeroed record would leave index 0 there.
  for (CilQuerySlot& s : r->samples) s.entryIndex = -1;
  bool ok = true;
  // After a failure the && skips the remaining allocations, and the timestamp query below is not
  // initialised either.
  for (CilQuerySlot& s : r->samples) ok = ok && cilAllocQuerySlot(&s, &hw->device, select) >= 0;
  const bool timestamp = ok && cilInitQuery(&hw->device, kTimestampType, 0, &r->timestamp) >= 0;
  if (!timestamp) {
    for (CilQuerySlot& s : r->samples) cilFreeQuerySlot(&hw->device, &s);
    gc->services.free(gc, r);
    return nullptr;
  }
  c->group = 1;
  return c->hwObject = r;
}

}  // namespace

void hwBeginCounter(GlContext* gc, CounterObject* c) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  const uint32_t id = c->counter;
  void* record = recordFor(gc, hw, c);
  // A failed begin reports nothing; the counter then has no record, so a following end does
  // nothing.
  if (!record) return;
  if (isQueryCounter(id)) {
    auto* r = static_cast<CounterQueryRecord*>(record);
    cilBeginQuery(&hw->device, &r->query);
    r->state = 1;
    return;
  }
  auto* r = static_cast<CounterSampleRecord*>(record);
  if (id == kBusyCounter) r->startTime = processorCounter();
  // Reset because a reused record keeps the flag of its previous run. While it is 0, the end
  // leaves the timestamp query alone and the read takes an elapsed time of 0.
  r->timestampBegun = 0;
  if (c->mode) {
    // Deferred: the next register emission writes the first sample in
    // front of the next draw.
    hw->queryBeginSlot = &r->samples[0];
  } else {
    // The timestamp begins before the first sample, and hwEndCounter ends it before the second.
    cilBeginQuery(&hw->device, &r->timestamp);
    r->timestampBegun = 1;
    cilEmitCounterSnapshot(&hw->device, &r->samples[0], nullptr);
  }
  r->sampled = 1;
  r->state = 1;
}

void hwEndCounter(GlContext* gc, CounterObject* c) {
  HwContext* hw = hwOf(gc);
  if (!hw || !c->hwObject) return;
  if (!c->group) {
    auto* r = static_cast<CounterQueryRecord*>(c->hwObject);
    // Only a begun record can end, so a second end neither issues the query's end again nor
    // changes the state.
    if (r->state != 1) return;
    cilEndQuery(&hw->device, &r->query);
    r->state = 2;
    return;
  }
  auto* r = static_cast<CounterSampleRecord*>(c->hwObject);
  if (r->state != 1) return;
  // Tested by the record's own identifier, the one the start time was taken for.
  if (r->id == kBusyCounter) r->endTime = processorCounter();
  if (r->timestampBegun) cilEndQuery(&hw->device, &r->timestamp);
  cilEmitCounterSnapshot(&hw->device, &r->samples[1], nullptr);
  r->state = 2;
}

void hwGetCounter(GlContext* gc, CounterObject* c) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // Submitted first, since commands still waiting in the buffer could not produce the result asked
  // for below.
  hwSubmitAndFlush(hwHeadOf(hw));
  const uint32_t id = c->counter;
  if (isQueryCounter(id)) {
    auto* r = static_cast<CounterQueryRecord*>(c->hwObject);
    if (!r) return;
    cilGetQueryData(&hw->device, &r->query);
    // Not read yet: available stays as it was and a later call asks again.
    if ((r->query.flags & kCilQueryStateMask) != kCilQueryRead) return;
    r->state = 3;
    const uint64_t delta = queryDelta(r->query);
    // Counter 3 reports the fixed frequency and ignores the delta; 4 and 5 reduce it to 0 or 1, so
    // a delta of 37 reads 1.
    if (id == 3)
      writeValue(c, kHwTimestampFrequency);
    else if (id == 4 || id == 5)
      writeValue(c, delta != 0 ? 1 : 0);
    else
      writeValue(c, delta);
    return;
  }
  if (isSampledCounter(id)) {
    auto* r = static_cast<CounterSampleRecord*>(c->hwObject);
    if (!r || r->state != 2) return;
    for (CilQuerySlot& s : r->samples) cilReadQuerySlot(&hw->device, &s);
    if (!r->samples[0].resultReady) return;
    uint64_t elapsed = 0;
    if (r->timestampBegun) {
      // Any answer but 0 leaves the counter without a value for this call; the state stays 2, so
      // the read can be tried again.
      if (cilGetQueryData(&hw->device, &r->timestamp) != 0) return;
      elapsed = hwCounterDelta(r->timestamp.results[0].begin, r->timestamp.results[0].end);
    }
    // Only counter 20 sets the two times; for the others both are 0 from the zeroed record. The
    // comparison keeps a negative difference from turning into a huge unsigned one.
    const uint64_t ticks = r->endTime > r->startTime ? static_cast<uint64_t>(r->endTime - r->startTime) : 0;
    const uint32_t clock = hw->device.chipClass ? hw->device.chipClass->clock0 : 0;
    writeValue(c, hwSampledCounterValue(id, r->samples[0].results[0], r->samples[1].results[0], elapsed, ticks,
                                        processorFrequency(), clock));
    return;
  }
  // From here on no record is needed: recordFor makes none for these identifiers, so they can be
  // read without a begin.
  if (id == kVideoMemoryCounter)
    writeValue(c, hw->adapter ? uint64_t{hw->adapter->videoMemorySize} : 0);
  else if (id >= 17 && id <= 19)
    writeValue(c, 0);
  else if (id < kFirstUnbuiltCounter || id > kLastUnbuiltCounter)
    c->available = 1;  // no value
  // The counters whose sampling is not built never become available: the
  // GL side's read gives up with GL_INVALID_OPERATION.
}

// Writes 32 bits for the keys 41 to 43; for another key, or without a hardware context, the output
// is left untouched.
void hwGetCounterValue(GlContext* gc, uint32_t key, void* out) {
  HwContext* hw = hwOf(gc);
  if (!hw || !out) return;
  if (key == 41) *static_cast<uint32_t*>(out) = hw->drawParameters.drawCount;
  // No shader of the chip is built yet, so the current vertex (42) and
  // pixel (43) shader have no code: code word 0.
  if (key == 42 || key == 43) *static_cast<uint32_t*>(out) = 0;
}

void hwBeginTransformFeedback(GlContext* gc) { hwStartTransformFeedback(gc); }
void hwEndTransformFeedback(GlContext* gc) { hwStopTransformFeedback(gc); }

}  // namespace zticd
