// Engine waits and flushes, fence comparison, the prepared control words, the
// pending sync, the pipeline flush and flush-and-submit, word for word.
#include <gtest/gtest.h>

#include <vector>

#include "cil/os/os_kernel.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Adds nothing to the base fixture. In these tests emit passes a command cursor to the lambda and
// returns the words written through it, and useClass switches the device to another chip class.
class CilPackets : public CilDeviceTest {};

TEST_F(CilPackets, RegisterWriteHeader) {
  struct Row {
    uint32_t f, count, group, index, header, group2;
  };
  // The fields are f in bit 24, count - 1 from bit 16, group from bit 10 and index from bit 2. For
  // count 4, group 22 and index 3 that is 0x30000 + 0x5800 + 0xC on top of 0x24000000. In the last
  // row 33 keeps five bits and becomes group 1, and the returned group is the masked one as well.
  const Row rows[] = {
      {0, 1, 0, 0, 0x24000000, 0},
      {1, 1, 0, 0, 0x25000000, 0},
      {0, 4, 22, 3, 0x2403580C, 22},
      {1, 256, 31, 255, 0x25FF7FFC, 31},
      {3, 257, 33, 256, 0x25000400, 1},  // every field masked to its width
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.header);
    const CmRegWriteHeader h = cmMakeRegWriteHeader24(r.f, r.count, r.group, r.index);
    EXPECT_EQ(h.header, r.header);
    EXPECT_EQ(h.group, r.group2);
  }
}

TEST_F(CilPackets, ControlWordsByChipClass) {
  const Words common = {0x56002820, 0x56002808, 0x56002805, 0x56002818, 0x56002805, 0x56002848, 0x56003840,
                        0x56002805, 0x54002806, 0x5400280A, 0x56003408, 0x56003405, 0x56003418, 0x56003405,
                        0x56003448, 0x56003405, 0x54003406, 0x54005C01, 0x54002401, 0x55004802, 0x54004801,
                        0x54001408, 0x54001804, 0x54001802, 0x54001803, 0x54001808, 0x54001C04, 0x54001C02,
                        0x54001C03, 0,          0x54005803, 0,          0x54000802, 0x54000801, 0x56002804,
                        0x56003404};
  // Classes 13 and 16 share one table.
  for (uint32_t chipClass : {13u, 14u, 16u}) {
    SCOPED_TRACE(chipClass);
    useClass(chipClass);
    Words expected = common;
    // Class 14 replaces word 18 and fills words 29 and 31, which are 0 on the others. Those two
    // are the words its pending sync emits, so changing them here also changes PendingSync.
    if (chipClass == 14) {
      expected[18] = 0x54002001;
      expected[29] = 0x54001C40;
      expected[31] = 0x54005808;
    }
    EXPECT_EQ(Words(device->controlWords, device->controlWords + 36), expected);
  }
}

TEST_F(CilPackets, EngineWaitsAndFlushes) {
  // Engines 0, 1, 2 and 4 wait and flush on memory: the wait address is engine * 0x40 and the
  // flush address 0x20 above it, so engine 2 uses 0x80 and 0xA0. Engine 4's wait address also
  // carries bit 31. Engines 5 to 9 wait on a mask instead, 1 << (engine - 5), and share one flush
  // word.
  struct Row {
    uint32_t engine;
    Words wait;
    Words flush;
  };
  // Fence value 0x100 + e, flush value 0x200 + e.
  const Row rows[] = {
      {0, {0x43000000, 0x00, 0x100, 0}, {0x43000000, 0x20, 0x200, 0}},
      {1, {0x43005800, 0x40, 0x101, 0}, {0x54001408, 0x54001802, 0x43005800, 0x60, 0x201, 0, 0x54001804}},
      {2, {0x43002C00, 0x80, 0x102, 0}, {0x54001408, 0x54001802, 0x43002C00, 0xA0, 0x202, 0, 0x54001804}},
      {3, {0x43001C00, 0xC0, 0x103, 0}, {}},
      {4, {0x43005800, 0x80000100, 0x104, 0}, {0x54001408, 0x54001802, 0x43005800, 0x120, 0x204, 0, 0x54001804}},
      {5, {0x55000008, 1, 0x55360004, 1}, {0x18040000}},
      {6, {0x55000008, 2, 0x552B0004, 2}, {0x18040000}},
      {7, {0x55000008, 4, 0x55250004, 4}, {0x18040000}},
      {8, {0x55000008, 8, 0x55220004, 8}, {0x18040000}},
      {9, {0x55000008, 16, 0x553D0004, 16}, {0x18040000}},
      {10, {0x55000008, 0, 0x553B0004, 0}, {0x18000080}},
      {11, {0x55000008, 0, 0x553E0004, 0}, {0x18000100}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.engine);
    // A different value per engine makes a wrong index visible in the emitted words.
    for (uint32_t e = 0; e < 12; ++e) device->fenceValue[e] = 0x100 + e, device->flushValue[e] = 0x200 + e;
    // All twelve bits start set, so the checks show that a call clears its own engine's bit and
    // leaves the other eleven alone.
    device->waitPending = device->flushPending = 0xFFF;
    EXPECT_EQ(emit([&](uint32_t** c) { cilEmitEngineWait(device.get(), r.engine, c); }), r.wait);
    EXPECT_EQ(device->waitPending, 0xFFFu & ~(1u << r.engine));
    EXPECT_EQ(emit([&](uint32_t** c) { cilEmitEngineFlush(device.get(), r.engine, c); }), r.flush);
    EXPECT_EQ(device->flushPending, 0xFFFu & ~(1u << r.engine));  // engine 3 too, with nothing written
  }
}

TEST_F(CilPackets, Class14EngineWaitsAndFlushes) {
  useClass(14);
  struct Row {
    uint32_t engine;
    uint32_t wait;
    Words flush;
  };
  // One word carries the whole wait: a selector in bits 16 to 23 and the low 16 bits of the fence
  // value. Engine 5 with 0xA0001235 gives 0x44021235. Engines 1 and 5 share selector 2, and 2 and
  // 6 share 8. For engines 0 to 9 the flush selector is one higher than the wait's.
  const Row rows[] = {
      {0, 0x44001230, {0x44014560}},  {1, 0x44021231, {0x44034561}},  {2, 0x44081232, {0x44094562}},
      {3, 0x44041233, {0x44054563}},  {4, 0x44061234, {0x44074564}},  {5, 0x44021235, {0x44034565}},
      {6, 0x44081236, {0x44094566}},  {7, 0x44001237, {0x44014567}},  {8, 0x440C1238, {0x440D4568}},
      {9, 0x440A1239, {0x440B4569}},  {10, 0x4400123A, {0x18000080}}, {11, 0x4400123B, {0x18000100}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.engine);
    // The values are set again for each row because a class 14 wait can itself raise fence values,
    // which would carry over into the next row. The high halves 0xA000 and 0xB000 must not appear
    // in the output.
    for (uint32_t e = 0; e < 12; ++e) device->fenceValue[e] = 0xA0001230 + e, device->flushValue[e] = 0xB0004560 + e;
    device->flushPending = 0xFFF;
    EXPECT_EQ(emit([&](uint32_t** c) { cilEmitEngineWaitClass14(device.get(), r.engine, c); }), Words{r.wait});
    EXPECT_EQ(emit([&](uint32_t** c) { cilEmitEngineFlushClass14(device.get(), r.engine, c); }), r.flush);
    EXPECT_EQ(device->flushPending, 0xFFFu & ~(1u << r.engine));
  }
  // An engine number past the last one writes no words.
  EXPECT_TRUE(emit([&](uint32_t** c) { cilEmitEngineFlushClass14(device.get(), 12, c); }).empty());
}

TEST_F(CilPackets, Class14WaitBringsSharedEnginesIntoStep) {
  useClass(14);
  device->fenceValue[1] = 0x0005;
  device->fenceValue[5] = 0x0009;
  device->fenceValue[2] = 0x4001;  // a later epoch than engine 6
  device->fenceValue[6] = 0x3FFF;
  // The wait is for engine 0, yet the pairs that share a selector, 1 with 5 and 2 with 6, are both
  // levelled to the newer value. Either member of a pair may be the one ahead.
  emit([&](uint32_t** c) { cilEmitEngineWaitClass14(device.get(), 0, c); });
  EXPECT_EQ(device->fenceValue[1], 0x0009u);
  EXPECT_EQ(device->fenceValue[5], 0x0009u);
  EXPECT_EQ(device->fenceValue[2], 0x4001u);
  EXPECT_EQ(device->fenceValue[6], 0x4001u);
}

TEST_F(CilPackets, FenceComparison) {
  struct Row {
    uint32_t chipClass, x, y;
    bool newer;
  };
  // The question is whether y comes after x. On class 14 the top two of 16 bits are an epoch: y is
  // newer one epoch on, modulo 4, or with a higher count in the same epoch. The other classes
  // compare 32 bits, and a smaller y counts as wrapped only when x is near the top, as 0xFFFFFFF0
  // to 5 does; 0xC0000000 to 0x40000000 does not.
  const Row rows[] = {
      {14, 0x3FFF, 0x4000, true},  // epoch step
      {14, 0xFFFF, 0x0000, true},  // epoch 3 to 0
      {14, 0x0010, 0x0011, true},
      {14, 0x0011, 0x0010, false},
      {14, 0x4000, 0x3FFF, false},
      {14, 0x0000, 0x8000, false},  // two epochs ahead
      {14, 0x0005, 0x0005, false},
      {16, 0xFFFFFFF0, 5, true},  // wrapped
      {16, 4, 5, true},
      {16, 5, 4, false},
      {16, 0x80000000, 5, false},  // only bit 31 set: no wrap
      {16, 0xC0000000, 0x40000000, false},
      {13, 7, 7, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.chipClass << ": " << std::hex << r.x << " -> " << r.y);
    useClass(r.chipClass);
    EXPECT_EQ(cilFenceIsNewer(device.get(), r.x, r.y), r.newer);
  }
}

TEST_F(CilPackets, PendingSync) {
  device->fenceValue[1] = 7;
  EXPECT_TRUE(emit([&](uint32_t** c) { cilEmitPendingSync(device.get(), c); }).empty());
  // The sync advances engine 1's fence from 7 to 8, then writes a wait for 8 at 0x40 and a flush
  // of 8 at 0x60. The flag is cleared, so a second call would write nothing.
  device->syncPending = 1;
  EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPendingSync(device.get(), c); }),
            (Words{0x43005800, 0x40, 8, 0, 0x54001408, 0x54001802, 0x43005800, 0x60, 8, 0, 0x54001804}));
  EXPECT_EQ(device->syncPending, 0u);
  EXPECT_EQ(device->fenceValue[1], 8u);
  EXPECT_EQ(device->flushValue[1], 8u);

  useClass(14);
  device->syncPending = 1;
  // Class 14 needs only control words 31 and 29, in that order, and leaves the fence value at 8.
  EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPendingSync(device.get(), c); }), (Words{0x54005808, 0x54001C40}));
  EXPECT_EQ(device->syncPending, 0u);
  EXPECT_EQ(device->fenceValue[1], 8u);
}

TEST_F(CilPackets, PipelineFlushWithNothingPending) {
  const Words other = {0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04, 0x54005803,
                       0x55000008, 1,          0x55360004, 1,          0x18040000, 0x54000802, 0x54000801,
                       0x55000008, 8,          0x55220004, 8,          0x18040000};
  device->flushPending = 0xFFF;
  EXPECT_EQ(emit([&](uint32_t** c) { EXPECT_EQ(cilEmitPipelineFlush(device.get(), c), 0); }), other);
  // The flush waits for and flushes engines 5 and 8, so bits 0x20 and 0x100 go and the others stay
  // pending.
  EXPECT_EQ(device->flushPending, 0xFFFu & ~0x120u);

  useClass(14);
  // Engine 5 is synchronised twice, with values 1 and 2, so its fence ends at 2, while engines 3,
  // 4 and 8 step once. The sequence is 19 words long, as on the other classes; the slot tests
  // below count on that length.
  const Words class14 = {0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04,
                         0x44040001, 0x44050001, 0x44060001, 0x44070001, 0x54005803, 0x44020001,
                         0x44030001, 0x54000802, 0x54000801, 0x44020002, 0x44030002, 0x440C0001,
                         0x440D0001};
  EXPECT_EQ(emit([&](uint32_t** c) { EXPECT_EQ(cilEmitPipelineFlush(device.get(), c), 0); }), class14);
  EXPECT_EQ(device->fenceValue[5], 2u);
  EXPECT_EQ(device->flushValue[8], 1u);
  EXPECT_EQ(device->fenceValue[1], 2u);  // kept in step with engine 5
}

// Without a caller's cursor the flush reserves and commits its own room; a
// bound slot whose resource is idle is retired with its fence patches.
TEST_F(CilPackets, PipelineFlushRetiresIdleQuerySlots) {
  // Each instance is a state and a device index. Only the second one belongs to device 2, so only
  // it is released, to state 0xFF and index -1; the entries of devices 4 and 3 must survive.
  CilAllocInstance instances[3] = {{0, 4}, {1, 2}, {1, 3}};
  CilAllocRecord idle = {};
  idle.instanceCount = 3;
  idle.instances = instances;
  CilAllocRecord busy = {};
  device->deviceIndex = 2;
  device->boundSlots[5] = {&idle, 0};
  device->boundSlots[40] = {&busy, 1};
  // Slot 5 is idle, slot 40 is in use and slot 41 has no record. Only the first can retire, and
  // the other two keep their bits.
  device->pendingSlotMask = (uint64_t{1} << 5) | (uint64_t{1} << 40) | (uint64_t{1} << 41);  // 41: nothing bound

  ASSERT_EQ(cilEmitPipelineFlush(device.get(), nullptr), 0);
  EXPECT_EQ(device->pendingSlotMask, (uint64_t{1} << 40) | (uint64_t{1} << 41));
  EXPECT_EQ(device->boundSlots[5].allocation, nullptr);
  EXPECT_EQ(device->boundSlots[40].allocation, &busy);
  EXPECT_EQ(instances[1].state, 0xFF);
  EXPECT_EQ(instances[1].value, -1);
  EXPECT_EQ(instances[0].state, 0);
  EXPECT_EQ(instances[2].state, 1);

  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const Words words = submitted();
  // These are the 19 fixed words and the two that retire slot 5, a register header and a zero.
  ASSERT_EQ(words.size(), 21u);
  EXPECT_EQ(words[19], 0x2500085Cu);  // slot 5: (5 x 16 + 12) & 0x3FC
  EXPECT_EQ(words[20], 0u);
  const RenderCall& r = kernel.renders.back();
  ASSERT_EQ(r.patchCount, 4u);
  // All four patches point at byte 76, the header of the retiring write, and their order is part
  // of the check. Each value is the base for its id plus the slot number, cut to 24 bits.
  const uint32_t ids[4] = {58, 59, 57, 60};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(r.patches[i].PatchOffset, 19u * 4);
    EXPECT_EQ(r.patches[i].AllocationIndex, 0u);
    EXPECT_EQ(r.patches[i].Value, (cmSlotBase(ids[i]) + 5) & 0xFFFFFF);
    EXPECT_EQ(r.patches[i].DriverId, ids[i]);
  }
}

// More idle slots than the reservation holds: what does not fit keeps its
// bit and retires at the next flush, and nothing is written past the room.
TEST_F(CilPackets, PipelineFlushRetiresNoMoreThanItsRoom) {
  // Retiring a slot takes four patches, so 62 slots need 248. The larger patch list leaves the
  // word reservation as the limit, and the contexts are created again so that they pick up the new
  // size.
  kernel.patchEntries = 1024;
  cmDestroyKernelContexts(&context);
  ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
  std::vector<CilAllocRecord> records(64);
  for (uint32_t s = 0; s < 64; ++s) device->boundSlots[s] = {&records[s], 0};
  device->pendingSlotMask = ~uint64_t{0};
  ASSERT_EQ(cilEmitPipelineFlush(device.get(), nullptr), 0);
  // Of 143 reserved words 19 are fixed, and 124 / 2 leaves room for 62 slots. Slots retire from
  // the lowest upwards, so bits 62 and 63 remain for the second flush.
  const uint32_t retired = (143 - 19) / 2;
  EXPECT_EQ(device->pendingSlotMask, ~uint64_t{0} << retired);
  ASSERT_EQ(cilEmitPipelineFlush(device.get(), nullptr), 0);
  EXPECT_EQ(device->pendingSlotMask, 0u);
}

// A plain function pointer cannot capture anything, so the hook leaves its argument in a global.
// It is called with 1, which lets the test tell a call from no call by comparing with hookCalls;
// it is not a running count.
uint32_t hookArgument = 0;
uint32_t hook(uint32_t argument) {
  hookArgument = argument;
  return 0x1234;
}

TEST_F(CilPackets, FlushAndSubmit) {
  struct Row {
    const char* name;
    uint32_t gpus;
    uint32_t waitIdle;
    bool withHook;
    uint32_t hookSkip;
    HRESULT result;
    uint32_t escapes;  // escapes of code 3 sent
    uint32_t hookCalls;
  };
  // An installed hook takes the place of the idle wait: in the third row the setting is on, yet no
  // escape is sent and the hook's 0x1234 becomes the result. With hookSkip set the hook is passed
  // over.
  const Row rows[] = {
      {"plain", 1, 0, false, 0, 0, 0, 0},
      {"wait for idle per draw", 1, 1, false, 0, 0, 1, 0},
      {"alternative hook", 1, 1, true, 0, 0x1234, 0, 1},
      {"alternative hook skipped", 1, 0, true, 1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    kernel.renders.clear();
    kernel.escapes.clear();
    hookArgument = 0;
    device->gpuCount = r.gpus;
    readSettings({{"ZTGDW_WaitChipIdlePerDraw", r.waitIdle}});
    device->adapterHookSkip = r.hookSkip;
    osAlternativeHook = r.withHook ? hook : nullptr;
    kernel.escapeAnswer[3] = {0xD0E};
    EXPECT_EQ(cilFlushAndSubmit(device.get()), r.result);
    // The hook pointer is global and is cleared before the first assertion that could leave the
    // test, so no later test runs with it.
    osAlternativeHook = nullptr;
    ASSERT_EQ(kernel.renders.size(), 1u);
    // The full pipeline drain.
    EXPECT_EQ(submitted(), Words({0x54001808, 0x54001C03, 0x54001C04, 0x54005803, 0x55000008, 1, 0x55360004, 1,
                                  0x18040000, 0x18040000, 0x55000008, 8, 0x55220004, 8, 0x18040000, 0x54000802,
                                  0x54000801, 0x55000008, 8, 0x55220004, 8, 0x18040000}));
    EXPECT_EQ(context.engineMask, 1u);
    EXPECT_EQ(static_cast<uint32_t>(std::count(kernel.escapes.begin(), kernel.escapes.end(), 3u)), r.escapes);
    EXPECT_EQ(hookArgument, r.hookCalls);
  }
}

TEST_F(CilPackets, WaitChipIdleSendsEscapeTwoThree) {
  kernel.escapeAnswer[3] = {0xAB, 0xCD};
  uint32_t word = 0;
  EXPECT_EQ(cilWaitChipIdle(device.get(), &word), 0);
  // Only the first word of the answer is handed back; 0xCD is not.
  EXPECT_EQ(word, 0xABu);
  ASSERT_EQ(kernel.escapes.size(), 1u);
  EXPECT_EQ(kernel.escapes[0], 3u);
  EXPECT_EQ(kernel.escapeContexts[0], context.engines[0].kernelContext);
  // A failing status from the kernel must reach the caller unchanged.
  kernel.escapeStatus[3] = static_cast<NTSTATUS>(0xC0000001u);
  EXPECT_EQ(cilWaitChipIdle(device.get(), &word), static_cast<NTSTATUS>(0xC0000001u));
}

}  // namespace
}  // namespace zticd
