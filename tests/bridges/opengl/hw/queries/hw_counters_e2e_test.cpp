// Performance counters on a GL context of the adapter the process opened
// over the built kernel driver: the offered-counter table, query counters
// read back after the chip ran, the adapter's video memory, the sampled
// counters with their guarded ratios, and the draw-count value.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "chip/cil_query_slots.h"
#include "cil/cil_slot_pool.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/name_table.h"
#include "glcore/perf_counters.h"
#include "hw/queries/hw_counters.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

class HwCountersTest : public HwDrawTest {
 protected:
  // The error latched since the last call, cleared.
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  void SetUp() override {
    HwDrawTest::SetUp();
    hwResetStateStubs();
  }
  void TearDown() override {
    probeSetChipSamples(0);
    hwResetStateStubs();
    HwDrawTest::TearDown();
  }
  GLuint counter() {
    GLuint id = 0;
    imGenCounters(1, &id);
    return id;
  }
  CounterObject* object(GLuint id) {
    return static_cast<CounterObject*>(gcNameTableLookup(gc_->names[kNamesCounters], id));
  }
  uint64_t read(GLuint id) {
    uint64_t value = 0xDEADBEEFDEADBEEFull;
    imGetCounter(id, GL_QUERY_RESULT, &value);
    return value;
  }
  // Writes 64-bit counters into a sample's 512-byte area as the chip would.
  void writeSample(const CilQuerySlot& s, uint32_t at, uint64_t value) {
    const CilSlotPool* pool = hw_->device.counterPool;
    const CilAllocRecord& a = pool->blocks[s.entryIndex]->allocation;
    const uint64_t base = probeAllocationAddress(a.allocation->kernelHandle) + a.allocation->baseOffset;
    ASSERT_TRUE(probeChipWrite(base + uint64_t{pool->slotBytes} * s.dataIndex + at, &value, 8));
  }
};

// The 25 offered counters in their order, as glGetCounterInfo returns them.
TEST_F(HwCountersTest, TheTableOffersTwentyFiveCountersInOrder) {
  struct Row {
    uint32_t id;
    const char* name;
    const char* description;
    int64_t range;
    float scale;
    uint32_t type;
  };
  const Row rows[] = {
      {1, "Occlusion", "Number of pixels that pass z-testing", -1, -1.0f, 2},
      {2, "Time stamp", "Ticks  have elapsed", -1, -1.0f, 3},
      {3, "Time stamp disjoint", "The frequency of the processor ", -1, -1.0f, 2},
      {8, "VertexIA", "Number of vertices read by input assembler", -1, -1.0f, 2},
      {9, "PrimitiveIA", "Number of primitives read by the input assembler", -1, -1.0f, 2},
      {10, "VS invocation", "Number of times a vertex shader was invoked", -1, -1.0f, 2},
      {11, "GS invocation", "Number of times a geometry shader was invoked", -1, -1.0f, 2},
      {12, "GS Primitive", "Number of primitives output by a geometry shader", -1, -1.0f, 2},
      {13, "Primitives2Raster", "Number of primitives that were sent to the rasterizer", -1, -1.0f, 2},
      {14, "Primitives2Render", "Number of primitives that were rendered", -1, -1.0f, 2},
      {15, "PS invocation", "Number of times a pixel shader was invoked", -1, -1.0f, 2},
      {4, "Occlusion pass", "Whether or not any samples passed the z-testing ", 1, 1.0f, 1},
      {6, "SO writtern", "Number of primitives written to the stream-output buffers", -1, -1.0f, 2},
      {7, "SO need writtern",
       "Number of primitives that would have been written to the stream-output buffers if there had been enough "
       "space for them all. ",
       -1, -1.0f, 2},
      {5, "SO overflow", "Determines whether or not any of the streaming output buffers overflowed ", -1, -1.0f, 1},
      {16, "Video memory", "Total video memory [byte]", -1, -1.0f, 2},
      {25, "%GPU busy", "Percentage of GPU busy", 100, 1.0f, 0},
      {26, "%vs busy", "Percentage of vertex processing", 100, 1.0f, 0},
      {27, "%gs busy", "Percentage of geometry processing", 100, 1.0f, 0},
      {28, "%ps busy", "Percentage of pixel processing", 100, 1.0f, 0},
      {29, "%rop busy", "Percentage of rop processing", 100, 1.0f, 0},
      {30, "%texture busy", "Percentage of texture processing", 100, 1.0f, 0},
      {31, "%rasterizer busy", "Percentage of rasterizer processing", 100, 1.0f, 0},
      {32, "%depth unit busy", "Percentage of Z processing", 100, 1.0f, 0},
      {33, "%memory busy", "Percentage of memory processing 1", 100, 1.0f, 0},
  };
  ASSERT_EQ(imGetNumOfCounters(), 25);
  for (uint32_t i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const auto* info = static_cast<const CounterInfo*>(imGetCounterInfo(i));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->id, rows[i].id);
    EXPECT_EQ(std::string(info->name), rows[i].name);
    EXPECT_EQ(std::string(info->description), rows[i].description);
    EXPECT_EQ(info->range, rows[i].range);
    EXPECT_EQ(info->scale, rows[i].scale);
    EXPECT_EQ(info->type, rows[i].type);
    EXPECT_EQ(info->reserved0[0] | info->reserved0[1] | info->reserved0[2] | info->reserved1 | info->reserved2, 0u);
  }
  // Positions outside the table have no record, whoever asks.
  for (uint32_t index : {25u, 26u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(hwGetCounterInfo(index), nullptr);
    EXPECT_EQ(imGetCounterInfo(index), nullptr);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  }
}

// Query counters over a stretch in which the chip closes an occlusion
// query that passes `samples`: counter 1 sees the chip's counter advance,
// 3 always reads the timestamp frequency, 4 and 5 say whether anything
// passed, 16 the adapter's video memory and 17-19 0, with no work of their own.
TEST_F(HwCountersTest, QueryCountersReadTheirValuesAfterTheChipRan) {
  struct Case {
    uint32_t counter;
    uint64_t samples;
    uint64_t value;
  };
  const Case cases[] = {
      {1, 5, 5}, {1, 0, 0}, {3, 5, 625000000}, {4, 0, 0}, {4, 5, 1}, {5, 0, 0}, {5, 3, 1}, {17, 5, 0}, {19, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    SCOPED_TRACE(c.samples);
    probeSetChipSamples(c.samples);
    const GLuint id = counter();
    GLuint query = 0;
    imGenQueries(1, &query);
    imBeginCounter(c.counter, id, 0);
    imBeginQuery(GL_SAMPLES_PASSED, query);
    imEndQuery(GL_SAMPLES_PASSED);
    imEndCounter(c.counter);
    gc_->hw.flush(gc_);
    probeRunChip();
    EXPECT_EQ(read(id), c.value);
    EXPECT_EQ(object(id)->available, 1);
    EXPECT_EQ(takeError(), 0u);
  }
  ASSERT_NE(hw_->adapter->videoMemorySize, 0u);
  const GLuint id = counter();
  const size_t before = probeSubmissions().size();
  imBeginCounter(16, id, 0);
  imEndCounter(16);
  EXPECT_EQ(probeSubmissions().size(), before);
  EXPECT_EQ(read(id), uint64_t{hw_->adapter->videoMemorySize});
  EXPECT_EQ(object(id)->hwObject, nullptr);
}

// An object measured with one identifier and then another gets the record
// of the new one; deleting it frees the record.
TEST_F(HwCountersTest, ACounterObjectTakesTheRecordOfItsNewIdentifier) {
  const GLuint id = counter();
  imBeginCounter(4, id, 0);
  imEndCounter(4);
  const auto* query = static_cast<const CounterQueryRecord*>(object(id)->hwObject);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->id, 4u);
  EXPECT_EQ(query->query.type, 4u);
  imBeginCounter(26, id, 0);
  imEndCounter(26);
  const auto* sampled = static_cast<const CounterSampleRecord*>(object(id)->hwObject);
  ASSERT_NE(sampled, nullptr);
  EXPECT_EQ(sampled->id, 26u);
  EXPECT_EQ(sampled->samples[0].mode, 0xA5u);
  EXPECT_EQ(sampled->samples[1].mode, 0xA5u);
  EXPECT_EQ(sampled->timestamp.type, 2u);
  EXPECT_EQ(sampled->state, 2u);
  imBeginCounter(2, id, 0);
  imEndCounter(2);
  EXPECT_EQ(static_cast<const CounterQueryRecord*>(object(id)->hwObject)->query.type, 2u);
  imDeleteCounters(1, &id);
  EXPECT_EQ(takeError(), 0u);
}

// A sampled counter brackets the work with the timestamp words and two
// samples; its value comes from the chip's counters in the samples over
// the timestamp's elapsed ticks (the chip's counter advances 10 across the
// occlusion query inside). With the samples unchanged, %GPU busy divides by
// a zero idle count and reads 0.
TEST_F(HwCountersTest, SampledCountersDivideByTheElapsedTimeAndGuardZero) {
  probeSetChipSamples(10);
  const GLuint vs = counter(), gpu = counter();
  GLuint query = 0;
  imGenQueries(1, &query);
  imBeginCounter(26, vs, 0);
  imBeginCounter(25, gpu, 0);
  imBeginQuery(GL_SAMPLES_PASSED, query);
  imEndQuery(GL_SAMPLES_PASSED);
  imEndCounter(26);
  imEndCounter(25);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  EXPECT_NE(find(words, {0x25087400}), words.size()) << "the counter selection";
  EXPECT_GE(std::count(words.begin(), words.end(), 0x51005800u), 4) << "two timestamp begins and ends";
  probeRunChip();
  const auto* r = static_cast<const CounterSampleRecord*>(object(vs)->hwObject);
  writeSample(r->samples[0], 0x00, 100);
  writeSample(r->samples[1], 0x00, 103);
  writeSample(r->samples[0], 0x10, 7);
  writeSample(r->samples[1], 0x10, 14);
  EXPECT_EQ(read(vs), 69u) << "max(3, 7) / 10 in single precision, times 100, truncated";
  EXPECT_EQ(read(gpu), 0u);
  EXPECT_EQ(object(gpu)->available, 1);
  EXPECT_EQ(takeError(), 0u);
}

// A counter whose record cannot be made measures nothing: its read ends in
// GL_INVALID_OPERATION, for a query counter and a sampled one alike.
TEST_F(HwCountersTest, ACounterWithoutItsRecordReportsTheReadAsFailed) {
  for (uint32_t k : {4u, 26u}) {
    SCOPED_TRACE(k);
    const GLuint id = counter();
    auto* const calloc = gc_->services.calloc;
    // The GL side's object is made; the back end's record is refused.
    gc_->services.calloc = +[](GlContext* g, uint32_t n, uint32_t size) -> void* {
      const bool record = size == sizeof(CounterQueryRecord) || size == sizeof(CounterSampleRecord);
      return record ? nullptr : countingCalloc(g, n, size);
    };
    imBeginCounter(k, id, 0);
    gc_->services.calloc = calloc;
    ASSERT_NE(object(id), nullptr);
    EXPECT_EQ(object(id)->hwObject, nullptr);
    imEndCounter(k);
    EXPECT_EQ(takeError(), 0u);
    read(id);
    EXPECT_EQ(object(id)->available, 0);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  }
}

// A deferred counter takes its first sample at the next draw, not at begin.
TEST_F(HwCountersTest, ADeferredCounterTakesItsFirstSampleAtTheNextDraw) {
  const GLuint id = counter();
  imBeginCounter(25, id, 1);
  const auto* r = static_cast<const CounterSampleRecord*>(object(id)->hwObject);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(hw_->queryBeginSlot, &r->samples[0]);
  EXPECT_EQ(r->timestampBegun, 0);
  gc_->hw.flush(gc_);
  EXPECT_EQ(find(submittedWords(), {0x25087400}), submittedWords().size()) << "no sample at begin";
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  EXPECT_EQ(hw_->queryBeginSlot, nullptr);
  gc_->hw.flush(gc_);
  // Select word 0xA5: table A row 1 for both halves, then the dumps of
  // lists 3 and 4, the first two being (10,10,0) and (3,3,6).
  const std::vector<uint32_t> words = submittedWords();
  const size_t selection = find(words, {0x25087400, 0x010600a0, 0x01cc0169, 0x0292022f, 0x03f802f5, 0x01030040,
                                        0x01cc0169, 0x0000028f, 0x000003f5, 0xA5});
  ASSERT_LT(selection, words.size());
  const size_t dump = find(words, {0x4d002940}, selection);
  ASSERT_LT(dump, words.size());
  EXPECT_EQ(words[dump + 2], 0x4d000c60u);
  imEndCounter(25);
  EXPECT_EQ(r->state, 2u);
  // The timestamp query never began: no time elapsed, whatever the idle count did.
  gc_->hw.flush(gc_);
  probeRunChip();
  writeSample(r->samples[0], 0x1F8, 0);
  writeSample(r->samples[1], 0x1F8, 2);
  EXPECT_EQ(read(id), 0u);
  EXPECT_EQ(object(id)->available, 1);
  imDeleteCounters(1, &id);
  EXPECT_EQ(hw_->queryBeginSlot, nullptr);
}

// An end-side sample parked for the next draw dumps the register block in
// front of it: the snapshot kind's word, then the block dump.
TEST_F(HwCountersTest, AParkedEndSideSampleDumpsTheRegisterBlockAtTheNextDraw) {
  struct Case {
    uint32_t kind;
    uint32_t kindWord;
  };
  for (const Case& c : {Case{0x41, 0x4800a800}, Case{66, 0x4810a800}}) {
    SCOPED_TRACE(c.kind);
    CilQuerySlot slot = {};
    ASSERT_GE(cilAllocQuerySlot(&slot, &hw_->device, c.kind), 0);
    hw_->queryEndSlot = &slot;
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    describeDraw(positions, 3, 3);
    drawThroughSlots(kGlTriangles);
    EXPECT_EQ(hw_->queryEndSlot, nullptr);
    gc_->hw.flush(gc_);
    const std::vector<uint32_t> words = submittedWords();
    const size_t kind = find(words, {c.kindWord, 0x4d012800});
    EXPECT_LT(kind, words.size());
    EXPECT_EQ(slot.resultReady, 0u);
    cilFreeQuerySlot(&hw_->device, &slot);
  }
}

// Counters 34-38, whose sampling is not built, never report a value: the
// read fails as a measurement that never finishes does, and the result
// stays untouched. Keys 42 and 43 (the current vertex and pixel shader's
// code) give code word 0: no shader code exists.
TEST_F(HwCountersTest, CountersNotBuiltNeverReportAValue) {
  for (uint32_t k : {34u, 35u, 36u, 37u, 38u}) {
    SCOPED_TRACE(k);
    const GLuint id = counter();
    imBeginCounter(k, id, 0);
    imEndCounter(k);
    EXPECT_EQ(takeError(), 0u);
    uint64_t value = 0xEEEEEEEEEEEEEEEEu;
    imGetCounter(id, GL_QUERY_RESULT, &value);
    EXPECT_EQ(object(id)->available, 0);
    EXPECT_EQ(value, 0xEEEEEEEEEEEEEEEEu);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  }
  for (uint32_t key : {42u, 43u}) {
    SCOPED_TRACE(key);
    uint32_t code = 0xEEEEEEEE;
    imGetCounter(0, key, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(takeError(), 0u);
  }
}

// Key 41 gives the vertex count of the latest draw.
TEST_F(HwCountersTest, TheDrawCountValueIsTheLatestDrawsVertexCount) {
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 6);
  drawThroughSlots(kGlTriangles);
  uint32_t count = 0;
  imGetCounter(0, 41, &count);
  EXPECT_EQ(count, 6u);
}

// The ratios of the sampled counters: each busy counter takes the largest
// difference of its chip counters (7 at the named offset, 3 at the others)
// over the elapsed ticks, in single precision, times 100, truncated; every
// divisor that is 0 gives 0.
TEST(HwCounterValues, RatiosTakeTheBusiestUnitAndNeverDivideByZero) {
  struct Busy {
    uint32_t id;
    std::vector<uint32_t> offsets;
  };
  const Busy busy[] = {
      {26, {0x00, 0x10}},         {27, {0x18, 0x28}},         {28, {0x1C0, 0x1D0}},
      {29, {0xA8, 0xB8}},         {30, {0x170, 0x188, 0x1A0}}, {31, {0x70, 0x128, 0x140}},
      {32, {0x90, 0x88, 0xA0}},   {33, {0xC0, 0xD8, 0xD0, 0xE8}},
  };
  uint8_t first[512] = {}, second[512] = {};
  auto put = [](uint8_t* area, uint32_t at, uint64_t v) { std::memcpy(area + at, &v, 8); };
  for (const Busy& b : busy) {
    for (uint32_t chosen : b.offsets) {
      SCOPED_TRACE(b.id);
      SCOPED_TRACE(chosen);
      std::memset(first, 0, sizeof(first));
      std::memset(second, 0, sizeof(second));
      for (uint32_t at : b.offsets) {
        put(first, at, 1000);
        put(second, at, at == chosen ? 1007 : 1003);
      }
      EXPECT_EQ(hwSampledCounterValue(b.id, first, second, 10, 0, 0, 0), 69u) << "0.7f x 100 truncated";
      EXPECT_EQ(hwSampledCounterValue(b.id, first, second, 14, 0, 0, 0), 50u);
      EXPECT_EQ(hwSampledCounterValue(b.id, first, second, 0, 0, 0, 0), 0u) << "no elapsed time";
    }
  }
  std::memset(first, 0, sizeof(first));
  std::memset(second, 0, sizeof(second));
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t idleDelta;  // at 0x1F8
    uint64_t elapsed;
    uint64_t ticks;
    uint64_t frequency;
    uint32_t clock;
    uint64_t value;
  };
  const Case cases[] = {
      {"GPU busy: elapsed over idle", 25, 200, 50, 0, 0, 0, 25},
      {"GPU busy: no idle count", 25, 0, 50, 0, 0, 0, 0},
      {"busy: half a second idle of one", 20, 1u << 19, 0, 1000, 1000, 1, 50},
      {"busy: an eighth idle at clock 2", 20, 1u << 19, 0, 2000, 1000, 2, 87},
      {"busy: no clock word", 20, 1u << 19, 0, 1000, 1000, 0, 0},
      {"busy: no processor ticks", 20, 1u << 19, 0, 0, 1000, 1, 0},
      {"busy: no processor frequency", 20, 1u << 19, 0, 1000, 0, 1, 0},
      {"busy: idle longer than the stretch", 20, 4u << 20, 0, 1000, 1000, 1, 0},
      {"counters 21-24 read 0", 22, 200, 50, 1000, 1000, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(first, 0x1F8, 5000);
    put(second, 0x1F8, 5000 + c.idleDelta);
    EXPECT_EQ(hwSampledCounterValue(c.id, first, second, c.elapsed, c.ticks, c.frequency, c.clock), c.value);
  }
}

}  // namespace
}  // namespace zticd_test
