// Counter slots: the dump lists each mode word selects, the selection words,
// the class-14 dumps, register snapshots, the read-back and the counter
// escape, against the recording kernel.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "chip/cil_query_slots.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_kernel.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Dumps = std::vector<std::pair<uint32_t, uint32_t>>;  // header, address word
// E_FAIL, which both snapshot emitters return when no command space can be reserved for them. The
// cast is needed because the constant does not fit the signed HRESULT.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// Fixture that runs the emitters against a caller's buffer and picks the dump packets out of what
// they wrote. Slots come from a pool that the first allocation creates on the device.
class CilQuerySlots : public CilDeviceTest {
 protected:
  void TearDown() override {
    // The pool goes first, while the device and its context still exist. A test that allocated no
    // slot has no pool, hence the check.
    if (device->counterPool) cilSlotPoolDestroy(device.get(), &device->counterPool);
    CilDeviceTest::TearDown();
  }
  // Hands the emitter a cursor, so the words land in the local buffer and not in the context's
  // command buffer. The emitter moves the cursor, and the distance moved is the length returned. A
  // caller's sequence must stay within 256 dwords.
  Words emit(uint32_t (*fn)(CilDevice*, CilQuerySlot*, uint32_t**), CilQuerySlot* slot) {
    uint32_t buffer[256] = {};
    uint32_t* cursor = buffer;
    EXPECT_EQ(fn(device.get(), slot, &cursor), 0u);
    return Words(buffer, cursor);
  }
  // This wrapper and the next bring the HRESULT emitters to the one function pointer type that
  // emit() takes. They have to be static to convert to it.
  static uint32_t counter(CilDevice* d, CilQuerySlot* s, uint32_t** c) {
    return static_cast<uint32_t>(cilEmitCounterSnapshot(d, s, c));
  }
  static uint32_t snapshot(CilDevice* d, CilQuerySlot* s, uint32_t** c) {
    return static_cast<uint32_t>(cilEmitRegisterSnapshot(d, s, c));
  }
  // Returns each dump header with the word behind it. In this stream the address word is still the
  // plain offset, since nothing has patched it.
  static Dumps dumpsOf(const Words& w) {
    Dumps d;
    // Stopping one word early keeps the address read in range. Stepping over the address means an
    // offset is never taken for a header itself.
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if ((w[i] >> 24) == 0x4d) d.push_back({w[i], w[i + 1]}), ++i;
    return d;
  }
  // CPU view of a slot's area, used to play the chip's part by writing results. The offset scales
  // with the GPU count: index 1 starts at byte 512 with one GPU and at byte 1024 with two.
  uint8_t* areaOf(const CilQuerySlot& s) {
    CilSlotPool* pool = device->counterPool;
    return memoryOf(&pool->blocks[s.entryIndex]->allocation) + s.dataIndex * pool->slotBytes;
  }
  CilQuerySlot slot = {};
};

// Checks the slot size, the index order and the reuse of a freed area, once for each GPU count.
TEST_F(CilQuerySlots, SlotsTakeFiveHundredTwelveBytesPerGpuOfTheirOwnPool) {
  for (uint32_t gpus : {1u, 2u}) {
    SCOPED_TRACE(gpus);
    // The slot size is settled when the pool is made, so the old pool must go before the GPU count
    // changes. The next allocation then builds one with the new size.
    if (device->counterPool) cilSlotPoolDestroy(device.get(), &device->counterPool);
    device->gpuCount = gpus;
    CilQuerySlot a = {}, b = {};
    // A stale ready flag is planted here to show that allocation clears it. Otherwise a reused
    // slot would hand out old results.
    a.resultReady = 1;
    ASSERT_EQ(cilAllocQuerySlot(&a, device.get(), 0x21), 0);
    ASSERT_EQ(cilAllocQuerySlot(&b, device.get(), 36), 0);
    EXPECT_EQ(device->counterPool->slotBytes, 512u * gpus);
    EXPECT_NE(device->counterPool, device->queryPool);
    EXPECT_EQ(a.mode, 0x21u);
    EXPECT_EQ(a.resultReady, 0u);
    EXPECT_EQ(a.entryIndex, 0);
    EXPECT_EQ(a.dataIndex, 0u);
    EXPECT_EQ(b.dataIndex, 1u);
    cilFreeQuerySlot(device.get(), &a);
    // An entry index of -1 marks a slot that owns no area.
    EXPECT_EQ(a.entryIndex, -1);
    CilQuerySlot c = {};
    ASSERT_EQ(cilAllocQuerySlot(&c, device.get(), 0), 0);
    EXPECT_EQ(c.dataIndex, 0u);  // the freed area is handed out again
    cilFreeQuerySlot(device.get(), &b);
    cilFreeQuerySlot(device.get(), &c);
  }
}

// The row for the first half is in bits 0-1 and for the second half in bits 5-6. With bit 10 clear
// the set is 1. With it set, bits 2-4 and 7-9 name the sets: 0x76e gives set 3 row 2, then set 6
// row 3. First-half dumps lie below offset 256, second-half dumps from 256 on.
TEST_F(CilQuerySlots, ModeWordsSelectTheDumpLists) {
  struct Row {
    uint32_t mode;
    Dumps dumps;
  };
  const Row rows[] = {
      // Set 1, rows 0 and 0: L1 and L2.
      {0x000,
       {{0x4d002940, 0},   {0x4d000c60, 16},  {0x4d001080, 40},  {0x4d0014a0, 48},  {0x4d0018c0, 104},
        {0x4d001ce0, 144}, {0x4d005ac0, 176}, {0x4d000840, 208}, {0x4d002680, 256}, {0x4d002520, 272},
        {0x4d004620, 288}, {0x4d0056a0, 320}, {0x4d004a40, 384}, {0x4d0059a0, 480}}},
      // Row 3 first: nothing; row 1 second: L4.
      {0x023,
       {{0x4d002680, 256},
        {0x4d002520, 280},
        {0x4d0056a0, 328},
        {0x4d004620, 352},
        {0x4d004a40, 376},
        {0x4d0035a0, 424}}},
      // Row 2 of set 1: L5 and L6.
      {0x042,
       {{0x4d002940, 0},
        {0x4d000c60, 64},
        {0x4d001080, 80},
        {0x4d001ce0, 96},
        {0x4d0018c0, 112},
        {0x4d005ac0, 144},
        {0x4d002520, 256},
        {0x4d004a40, 320},
        {0x4d0056a0, 464},
        {0x4d005800, 480}}},
      // Bit 10: set 3 row 2 (L8), set 6 row 3 ((21,0,0)).
      {0x76e, {{0x4d000c60, 0}, {0x4d000c80, 48}, {0x4d001460, 96}, {0x4d005400, 256}}},
      // Bit 10: set 2 row 0 on both sides.
      {0x508, {{0x4d002940, 0}, {0x4d002680, 256}, {0x4d002520, 296}}},
      // Bit 10: set 7 has no second list; set 4 row 1 has no first.
      {0x400 | 7 << 2 | 1, {{0x4d000840, 0}}},
      {0x400 | 4 << 7 | 1 << 5 | 4 << 2 | 1, {{0x4d004a40, 256}}},
      // Bit 10: set 3 row 0 on both sides (L7 and L9).
      {0x58c,
       {{0x4d000c60, 0}, {0x4d001080, 72}, {0x4d001460, 88}, {0x4d0056a0, 256}, {0x4d004620, 320}}},
      // Bit 10 with set 0 on both sides: nothing.
      {0x400, {}},
  };
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 0), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    slot.mode = r.mode;
    // The complement can never equal the mode, so each row takes the path that writes the
    // selection as well. The selection words are then filtered out by dumpsOf().
    device->counterMode = ~r.mode;
    EXPECT_EQ(dumpsOf(emit(counter, &slot)), r.dumps);
  }
}

// Pins the full word sequence: the selection with its waits, the dumps, then the closing waits.
// With bit 10 clear, bit 2 of 0x27 has no say, so the lists are those of 0x23.
TEST_F(CilQuerySlots, CounterSnapshotWordsOnOtherClasses) {
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 0x27), 0);
  CilQuerySlot second = {};
  ASSERT_EQ(cilAllocQuerySlot(&second, device.get(), 0x27), 0);
  // Setting twelve bits in both masks shows exactly which ones a snapshot clears: 0xFFF without
  // 0x320 leaves 0xCDF.
  device->flushPending = device->waitPending = 0xFFF;
  slot.resultReady = 1;
  // Mode 0x27: first row 3 (nothing), second row 1 (L4); second slot at 512.
  const Words selection = {0x25087400, 0,          0,          0,          0,          0x01030040, 0x01cc0169,
                           0x0000028f, 0x000003f5, 0x27,       0x55000008, 1,          0x55360004, 1,
                           0x18040000, 0x55000008, 16,         0x553d0004, 16,         0x18040000, 0x55000008,
                           8,          0x55220004, 8,          0x18040000};
  // The closing sequence repeats the selection's waits except the middle group, the one with the
  // value 16.
  const Words closing = {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55000008, 8, 0x55220004, 8, 0x18040000};
  Words first = selection;
  const Words l4 = {0x4d002680, 256, 0x4d002520, 280, 0x4d0056a0, 328,
                    0x4d004620, 352, 0x4d004a40, 376, 0x4d0035a0, 424};
  first.insert(first.end(), l4.begin(), l4.end());
  first.insert(first.end(), closing.begin(), closing.end());
  EXPECT_EQ(emit(counter, &slot), first);
  EXPECT_EQ(device->counterMode, 0x27u);
  EXPECT_EQ(slot.resultReady, 0u);
  EXPECT_EQ(device->flushPending, 0xFFFu & ~0x320u);
  EXPECT_EQ(device->waitPending, 0xFFFu & ~0x320u);
  // The same mode again: no selection, addresses 512 on.
  Words again;
  // Odd positions hold the address words, so only those move. The second slot has index 1 and its
  // area starts at 512, which turns 256 into 768.
  for (size_t i = 0; i < l4.size(); ++i) again.push_back(l4[i] + (i % 2 ? 512 : 0));
  again.insert(again.end(), closing.begin(), closing.end());
  EXPECT_EQ(emit(counter, &second), again);
}

// The first four table words follow the first half of the mode and the last four the second half.
// So 0x460 shares its first four words with 0x400, and 0x403 shares its last four.
TEST_F(CilQuerySlots, SelectionWords) {
  struct Row {
    uint32_t mode;
    Words words;  // the eight table words, then the mode
  };
  const Row rows[] = {
      {0x00, {0x00820020, 0x018600a5, 0x02b2022d, 0x03fa0336, 0x00620020, 0x00e401e8, 0x00000370, 0x000003fc, 0}},
      {0x21, {0x010600a0, 0x01cc0169, 0x0292022f, 0x03f802f5, 0x01030040, 0x01cc0169, 0x0000028f, 0x000003f5, 0x21}},
      {0x42, {0x012800e0, 0x0000016a, 0x01ac022e, 0x000003f2, 0x00e00000, 0x0000037a, 0x00000328, 0x03fc0000, 0x42}},
      {0x400, {0x010003e0, 0x03eb0149, 0x03e003e0, 0x03e003c0, 0x03e50080, 0x03e800e0, 0x000003e0, 0x03e00320, 0x400}},
      {0x421, {0, 0, 0, 0x03e00000, 0, 0, 0x000003e0, 0, 0x421}},
      {0x442, {0x00a003e0, 0x03ec0166, 0x03e003e0, 0x03e003e0, 0x01a800e0, 0x03f001e0, 0x000003e0, 0x03e003e0, 0x442}},
      {0x403, {0, 0, 0, 0x03e00000, 0x03e50080, 0x03e800e0, 0x000003e0, 0x03e00320, 0x403}},
      {0x460, {0x010003e0, 0x03eb0149, 0x03e003e0, 0x03e003c0, 0, 0, 0, 0x03e00000, 0x460}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    // A marker that the bare selection must leave in place. Recording the mode is up to
    // cilEmitCounterSnapshot, which compares against it to decide whether a selection is needed.
    device->counterMode = 0x1234;
    uint32_t buffer[64] = {};
    uint32_t* cursor = buffer;
    cilEmitCounterSelection(&cursor, device.get(), r.mode);
    // The 25 words are one header, eight table words, the mode and fifteen words of waits. The
    // check is fatal because the reads below rely on that length.
    ASSERT_EQ(cursor - buffer, 25);
    EXPECT_EQ(buffer[0], 0x25087400u);
    EXPECT_EQ(Words(buffer + 1, buffer + 10), r.words);
    EXPECT_EQ(device->counterMode, 0x1234u);  // left alone
  }
}

// Class 14 reads the mode as two five-bit fields, one per half: 0x344 is field 4 and field 26. The
// word written equals the mode, except that first-half fields 20 and 22 add bit 10, so 0x014
// becomes 0x414. Dumps of the same half share one address word, unlike the advancing offsets of
// the other class.
TEST_F(CilQuerySlots, Class14SelectionAndDumps) {
  useClass(14);
  struct Row {
    uint32_t mode, selected;
    Dumps dumps;
  };
  const Row rows[] = {
      {0x000, 0x000, {{0x4d140c00, 0}, {0x4d141000, 0}, {0x4d145005, 256}, {0x4d142005, 256}}},
      {0x001, 0x001, {{0x4d145005, 256}, {0x4d142005, 256}}},  // field 1 has no half-0 entry
      {0x344, 0x344, {{0x4d141400, 0}, {0x4d149405, 256}}},
      {0x196, 0x596, {{0x4d140800, 0}}},  // half-1 field 12 names no register
      {0x014, 0x414, {{0x4d140800, 0}, {0x4d145005, 256}, {0x4d142005, 256}}},
      {0x034, 0x434, {{0x4d140800, 0}}},  // half-1 field 1 has no entry
      {0x114, 0x514, {{0x4d140800, 0}, {0x4d144805, 256}}},
      {0x018, 0x018, {{0x4d145005, 256}, {0x4d142005, 256}}},  // half-0 field 24 has no entry
      {0x3e8, 0x3e8, {{0x4d141800, 0}, {0x4d141c00, 0}}},  // half-1 field 31: none
      {0x042, 0x042, {{0x4d140c00, 0}, {0x4d141000, 0}, {0x4d145005, 256}, {0x4d142005, 256}}},
      {0x286, 0x286, {{0x4d141400, 0}, {0x4d149005, 256}}},
      {0x2ca, 0x2ca, {{0x4d141800, 0}, {0x4d141c00, 0}, {0x4d149005, 256}}},
      {0x210, 0x210, {{0x4d145800, 0}, {0x4d148c05, 256}}},
  };
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 0), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    slot.mode = r.mode;
    device->counterMode = ~r.mode;
    const Words w = emit(counter, &slot);
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[0], 0x25007480u);
    EXPECT_EQ(w[1], r.selected);
    EXPECT_EQ(dumpsOf(w), r.dumps);
  }
}

// Each synchronisation raises six fence counters by one and writes the new value into the low half
// of its words. A snapshot with a selection synchronises twice, before and after the dumps, so the
// values read 1 and then 2. A repeat in the same mode synchronises once and reaches 3.
TEST_F(CilQuerySlots, Class14SynchronisationBumpsTheFences) {
  useClass(14);
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 0x344), 0);
  EXPECT_EQ(emit(counter, &slot), (Words{0x25007480, 0x344,      0x44020001, 0x44030001, 0x440A0001, 0x440B0001,
                                         0x440C0001, 0x440D0001, 0x4d141400, 0,          0x4d149405, 256,
                                         0x44020002, 0x44030002, 0x440A0002, 0x440B0002, 0x440C0002, 0x440D0002}));
  EXPECT_EQ(device->fenceValue[5], 2u);
  EXPECT_EQ(device->fenceValue[9], 2u);
  EXPECT_EQ(device->fenceValue[8], 2u);
  // Same mode: only the dumps and the closing fences.
  EXPECT_EQ(emit(counter, &slot), (Words{0x4d141400, 0, 0x4d149405, 256, 0x44020003, 0x44030003, 0x440A0003,
                                         0x440B0003, 0x440C0003, 0x440D0003}));
}

// A register snapshot is a kind word, one dump and two waits. Class 14 ends each wait with a fence
// word in place of 0x18040000, and those words stay the same on the second emit, so this path does
// not raise the counters.
TEST_F(CilQuerySlots, RegisterSnapshots) {
  struct Row {
    uint32_t chipClass, kind;
    Words words;
  };
  const Row rows[] = {
      {16, 36, {0x4800a800, 0x4d012800, 0, 0x55000008, 2, 0x552b0004, 2, 0x18040000, 0x55000008, 8, 0x55220004, 8,
                0x18040000}},
      {16, 66, {0x4810a800, 0x4d012800, 0, 0x55000008, 2, 0x552b0004, 2, 0x18040000, 0x55000008, 8, 0x55220004, 8,
                0x18040000}},
      {14, 37, {0x4800a800, 0x4d012800, 0, 0x55000008, 2, 0x552b0004, 2, 0x44090000, 0x55000008, 8, 0x55220004, 8,
                0x440D0000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    useClass(r.chipClass);
    CilQuerySlot s = {};
    ASSERT_EQ(cilAllocQuerySlot(&s, device.get(), r.kind), 0);
    // Kind 0 differs from every row's kind, which forces the kind word out. The flush mask then
    // loses only 0x140, leaving 0xEBF.
    device->snapshotKind = 0;
    device->flushPending = 0xFFF;
    s.resultReady = 1;
    EXPECT_EQ(emit(snapshot, &s), r.words);
    EXPECT_EQ(device->snapshotKind, r.kind);
    EXPECT_EQ(device->flushPending, 0xFFFu & ~0x140u);
    EXPECT_EQ(s.resultReady, 0u);
    // The same kind again: no kind word.
    EXPECT_EQ(emit(snapshot, &s), Words(r.words.begin() + 1, r.words.end()));
    // Giving the area back keeps the next row at offset 0, which its expected words depend on.
    cilFreeQuerySlot(device.get(), &s);
  }
}

// A null cursor makes the emitters reserve and commit space in the context's command buffer
// themselves. The second part checks that a failed reservation changes neither the stream nor the
// recorded mode.
TEST_F(CilQuerySlots, OwnSpaceIsCommittedOrNothingIsWritten) {
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 36), 0);
  // With the kind already current no kind word is written, so the dump header is dword 0 of the
  // buffer.
  device->snapshotKind = 36;
  ASSERT_EQ(cilEmitRegisterSnapshot(device.get(), &slot, nullptr), 0);
  cmSubmitBuffer(&context);
  const Words w = submitted();
  ASSERT_GE(w.size(), 12u);
  EXPECT_EQ(Words(w.begin(), w.begin() + 12),
            (Words{0x4d012800, 0, 0x55000008, 2, 0x552b0004, 2, 0x18040000, 0x55000008, 8, 0x55220004, 8, 0x18040000}));
  // The dump's address is referenced for a write at the slot's offset.
  ASSERT_FALSE(kernel.renders.back().patches.empty());
  // Patch offsets count bytes: the address is dword 1, right behind the header, hence 4.
  EXPECT_EQ(kernel.renders.back().patches[0].PatchOffset, 4u);
  EXPECT_EQ(kernel.renders.back().patches[0].AllocationOffset, 0u);

  const uint32_t size = context.engines[0].bufferSize;
  context.engines[0].bufferSize = 40;  // far below 50 or 160 dwords
  kernel.renders.clear();
  // Were the new mode recorded despite the failure, the next snapshot would skip a selection that
  // never reached the chip.
  const uint32_t mode = device->counterMode;
  EXPECT_EQ(cilEmitCounterSnapshot(device.get(), &slot, nullptr), kFail);
  EXPECT_EQ(cilEmitRegisterSnapshot(device.get(), &slot, nullptr), kFail);
  EXPECT_EQ(device->counterMode, mode);
  context.engines[0].bufferSize = size;
  // Submitting with the normal size restored would bring out any words that the failed calls had
  // left committed.
  cmSubmitBuffer(&context);
  EXPECT_TRUE(submitted().empty());
}

// Shows that the ready flag is set only after a successful copy, and that it then stops further
// copies.
TEST_F(CilQuerySlots, ReadBackCopiesOnceAndRetriesAfterALockFailure) {
  for (uint32_t gpus : {1u, 2u}) {
    SCOPED_TRACE(gpus);
    if (device->counterPool) cilSlotPoolDestroy(device.get(), &device->counterPool);
    device->gpuCount = gpus;
    context.engineMask = gpus == 2 ? 0x3 : 0x1;
    CilQuerySlot s = {};
    CilQuerySlot other = {};
    // Occupies index 0 so that the slot under test sits at a non-zero offset. A read that ignored
    // the index would miss the pattern.
    ASSERT_EQ(cilAllocQuerySlot(&other, device.get(), 0), 0);
    ASSERT_EQ(cilAllocQuerySlot(&s, device.get(), 0), 0);
    uint8_t* area = areaOf(s);
    for (uint32_t i = 0; i < 512 * gpus; ++i) area[i] = static_cast<uint8_t>(i * 7 + 1);
    // Queues one failing status, which the first lock consumes. The second read finds the kernel
    // working again.
    kernel.lockStatuses.push_back(static_cast<NTSTATUS>(0xC0000017));
    EXPECT_LT(cilReadQuerySlot(device.get(), &s), 0);
    EXPECT_EQ(s.resultReady, 0u);
    ASSERT_EQ(cilReadQuerySlot(device.get(), &s), 0);
    EXPECT_EQ(s.resultReady, 1u);
    for (uint32_t g = 0; g < gpus; ++g) EXPECT_EQ(std::memcmp(s.results[g], area + g * 512, 512), 0) << g;
    // Changes the source after the copy. Seeing the old bytes, 1 at the start and 250 at the end,
    // proves the second read used the stored results.
    std::memset(area, 0xEE, 512);
    ASSERT_EQ(cilReadQuerySlot(device.get(), &s), 0);
    EXPECT_EQ(s.results[0][0], 1u);  // not copied again
    EXPECT_EQ(s.results[0][511], static_cast<uint8_t>(511 * 7 + 1));
    cilFreeQuerySlot(device.get(), &s);
    cilFreeQuerySlot(device.get(), &other);
  }
  context.engineMask = 1;
}

// Each GPU writes at 512 times its index inside the slot's area. The engine mask picks the GPU:
// 0x2 moves the dump to 512, 0x1 leaves it at 0.
TEST_F(CilQuerySlots, SecondGpuDumpsGoToItsHalfOfTheArea) {
  if (device->counterPool) cilSlotPoolDestroy(device.get(), &device->counterPool);
  device->gpuCount = 2;
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 0x400 | 7 << 2), 0);
  context.engineMask = 0x2;
  EXPECT_EQ(dumpsOf(emit(counter, &slot)), (Dumps{{0x4d000840, 512}}));
  context.engineMask = 0x1;
  EXPECT_EQ(dumpsOf(emit(counter, &slot)), (Dumps{{0x4d000840, 0}}));
}

// What the replaced thunk saw. The all-ones defaults cannot be confused with the zeros that the
// test expects in both words.
struct EscapeSeen {
  uint32_t size = 0, request = ~0u, zero = ~0u;
  NTSTATUS answer = 0;
};
// Lives at namespace scope because the thunk is a plain function pointer and cannot carry a
// reference to the test.
EscapeSeen escapeSeen;
NTSTATUS counterEscape(const D3DKMT_ESCAPE* args) {
  auto* words = static_cast<uint32_t*>(args->pPrivateDriverData);
  escapeSeen.size = args->PrivateDriverDataSize;
  escapeSeen.request = words[0];
  escapeSeen.zero = words[1];
  auto* bytes = static_cast<uint8_t*>(args->pPrivateDriverData);
  // Fills everything behind the two request words with the low byte of its own offset. Sample 0
  // therefore reads 8, and sample 511 comes from byte 519, which is 7 after truncation.
  for (uint32_t i = 8; i < args->PrivateDriverDataSize; ++i) bytes[i] = static_cast<uint8_t>(i);
  return escapeSeen.answer;
}

TEST_F(CilQuerySlots, CounterEscapeSubmitsFirstAndReturnsTheKernelSamples) {
  ASSERT_EQ(cilAllocQuerySlot(&slot, device.get(), 36), 0);
  device->snapshotKind = 36;
  uint32_t* position = nullptr;
  // Leaves four committed but unsubmitted words in the buffer, so there is something for the
  // escape to send ahead of itself.
  CmSpaceRequest request = {0, 4, 0, 0, &position, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  for (uint32_t i = 0; i < 4; ++i) position[i] = 0x18040000;
  CmSpaceRequest commit = {0, 4, 0, 0, nullptr, {0, 0}};
  cmCommitSpace(&context, &commit);
  auto saved = osKernelThunks.D3DKMTEscape;
  osKernelThunks.D3DKMTEscape = counterEscape;
  for (uint32_t req : {0u, 1u}) {
    SCOPED_TRACE(req);
    escapeSeen = {};
    // Request 1 is answered with a failure. The status must come back unchanged, and the samples
    // are copied out all the same.
    escapeSeen.answer = req ? static_cast<NTSTATUS>(0xC0000001) : 0;
    uint8_t results[512] = {};
    EXPECT_EQ(cilPerfCounterEscape(device.get(), results, req), escapeSeen.answer);
    // Two request words of 8 bytes together plus 512 bytes of samples.
    EXPECT_EQ(escapeSeen.size, 520u);
    EXPECT_EQ(escapeSeen.request, req);
    EXPECT_EQ(escapeSeen.zero, 0u);
    EXPECT_EQ(results[0], 8u);
    EXPECT_EQ(results[511], static_cast<uint8_t>(519));
  }
  // The table is shared by the whole process, so the real thunk must return. The loop above uses
  // only non-fatal checks, which means a failed one cannot skip this line.
  osKernelThunks.D3DKMTEscape = saved;
  ASSERT_FALSE(kernel.renders.empty());  // the pending words went out first
  EXPECT_EQ(submitted(), (Words{0x18040000, 0x18040000, 0x18040000, 0x18040000}));
}

}  // namespace
}  // namespace zticd
