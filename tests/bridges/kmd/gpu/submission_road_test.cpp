// The road of a command buffer: Render and Patch through the graphics
// kernel, SubmitCommand's ring words, the adapter's command processor running
// them, the fence write, the interrupt, the DPC and the completed fence; the
// chip-14 ring words; hostile streams that stop the engine.
#include <dxgk/dxgk_submit.h>

#include "adapter_control.h"
#include "command_window_control.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "win/d3dkmthk.h"

namespace {

using namespace ztplat;

class SubmissionRoad : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    // The chip finds the GART where the driver laid it out.
    const AdapterGartState& gart = adapter()->gart;
    const uint64_t table =
        gart.useFrameBufferLocation ? adapter()->apertureAddress + gart.frameBufferOffset : gart.tablePhysical;
    adapterSetGart(hw_, table, gart.entryCount, 0, adapter()->videoMemorySize);
    adapterClearExecutedCommands(hw_);
    dev_ = device();
    ASSERT_EQ(dxgkCreateContext(dev_, DxgkContextRequest{}, &ctx_, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(dxgkContextBuffers(ctx_, &b_), STATUS_SUCCESS);
    AllocationPrivateData data[2] = {localData(0x4000), localData(0x4000)};
    DxgkAllocationRequest list[2];
    for (int i = 0; i < 2; ++i) {
      list[i].privateData = &data[i];
      list[i].privateDataSize = sizeof(data[i]);
    }
    D3DKMT_HANDLE r = 0;
    ASSERT_EQ(dxgkCreateAllocations(dev_, &kResourceData, sizeof(kResourceData), false, false, list, 2, &r, nullptr),
              STATUS_SUCCESS);
    alloc_[0] = list[0].handle;
    alloc_[1] = list[1].handle;
  }
  uint32_t* words() const { return static_cast<uint32_t*>(b_.commandBuffer); }
  // A header that the driver clears, two register writes, and three
  // registers loaded with addresses: allocation 0, allocation 1, and
  // allocation 0 again at 0x40.
  void fillRegisterWrites() {
    const uint32_t cmd[] = {0xFFFFFFFF, 0,    0x10032009, 0, 0x24000100, 0x11, 0x24000104,
                            0x22,       0x24010108, 0,    0, 0x24000110, 0};
    std::memcpy(words(), cmd, sizeof(cmd));
    b_.allocationList[0] = {alloc_[0], 0};
    b_.allocationList[1] = {alloc_[1], 0};
    b_.patchList[0] = {0, 0, 21, 0x0, 36, 0};
    b_.patchList[1] = {1, 0, 21, 0x0, 40, 0};
    b_.patchList[2] = {0, 0, 21, 0x40, 48, 0};
  }
  // A buffer whose body (after the cleared header) is the given words.
  void fillBody(std::initializer_list<uint32_t> body) {
    const uint32_t head[] = {0xFFFFFFFF, 0, 0x10032009, 0};
    std::memcpy(words(), head, sizeof(head));
    uint32_t i = 4;
    for (uint32_t w : body) words()[i++] = w;
  }
  uint32_t* ring() const { return adapter()->gpu.ring.base; }
  const GpuEngineState& engine() const { return adapter()->gpu.engine; }

  ZtAdapter* hw_ = nullptr;
  D3DKMT_HANDLE dev_ = 0, ctx_ = 0;
  D3DKMT_HANDLE alloc_[2] = {};
  DxgkContextBuffers b_;
};

TEST_F(SubmissionRoad, CommandBufferReachesTheChipAndItsFenceCompletes) {
  const uint64_t a0 = dxgkAllocationAddress(alloc_[0]);
  const uint64_t a1 = dxgkAllocationAddress(alloc_[1]);
  ASSERT_NE(a0, a1);
  fillRegisterWrites();
  D3DKMT_RENDER render{};
  render.hContext = ctx_;
  render.CommandLength = 52;
  render.AllocationCount = 2;
  render.PatchLocationCount = 3;
  ASSERT_EQ(D3DKMTRender(&render), STATUS_SUCCESS);
  const auto subs = dxgkSubmissions(dxgk_);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].submitStatus, STATUS_SUCCESS);
  uint32_t dma[13];
  std::memcpy(dma, subs[0].dma.data(), sizeof(dma));
  EXPECT_EQ(dma[0], 0u) << "the header is cleared";
  EXPECT_EQ(dma[9], static_cast<uint32_t>(a0));
  EXPECT_EQ(dma[10], static_cast<uint32_t>(a1));
  EXPECT_EQ(dma[12], static_cast<uint32_t>(a0 + 0x40));

  // The ring: restarted (commands from dword 32), the flush sequence for the
  // GART the start filled, then the buffer.
  const GpuEngineState& e = engine();
  EXPECT_EQ(e.historyWrite[30], 32u);
  EXPECT_EQ(e.historyDwords[30], 52u);
  const uint32_t flush[] = {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55000008, 2, 0x55220004, 2, 0x18040000,
                           0x54000808, 0x55000008, 3, 0x55220004, 3, 0x18040000, 0};
  for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(ring()[32 + i], flush[i]) << "flush sequence dword " << i;
  const uint32_t s = e.historyWrite[31];
  EXPECT_EQ(s, 84u);
  EXPECT_EQ(e.historyDwords[31], 32u);
  EXPECT_EQ(e.historyFence[31], 1u);
  const uint32_t fencePage = e.fencePageGpu;
  const uint32_t dmaGpu = static_cast<uint32_t>(adapter()->gpu.engine.pendingHead->gpuAddress);
  const uint32_t expected[32] = {0x34000000, 0, 0, 0x20000030, dmaGpu, 0x200000A4, e.slotBufferGpu, 0x250000B0, 1,
                                 0x34000002,
                                 // three fence writes and the second copy, each with the ring offset past it
                                 0x43000001, fencePage, 1, (s + 14) * 4, 0x43008001, fencePage, 1, (s + 18) * 4,
                                 0x43008001, fencePage, 1, (s + 22) * 4, 0x43000001, fencePage + 0x50, 1, (s + 26) * 4,
                                 0x400005, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 27; ++i) EXPECT_EQ(ring()[s + i], expected[i]) << "ring dword " << i;
  EXPECT_EQ(adapterRingTail(hw_), (s + 32) * 4) << "the tail kick names the end of the sequence";

  // The chip runs the ring: the fence lands in the fence page, but the
  // graphics kernel learns it only from the interrupt and the DPC.
  EXPECT_GT(adapterRunCommands(hw_), 0u);
  EXPECT_EQ(adapterEngineStatus(hw_), 0u);
  EXPECT_EQ(ZtgmFencePage(adapter())[0], 1u);
  EXPECT_EQ(ZtgmFencePage(adapter())[20], 1u);
  EXPECT_EQ(ZtgmFencePage(adapter())[21], (s + 26) * 4) << "the read offset the ring reserve reads";
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 0u);
  EXPECT_EQ(dxgkNotifyDpcCount(dxgk_), 0u);
  ASSERT_TRUE(ntosInterruptPending(adapterBoard(hw_).interruptVector));
  ntosRunDpcs();
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 1u);
  EXPECT_EQ(dxgkNotifyDpcCount(dxgk_), 1u);
  EXPECT_EQ(e.lastCompletedDma, 1u);

  // The registers the buffer wrote.
  const uint32_t registers[][2] = {{0x40, 0x11}, {0x41, 0x22}, {0x42, static_cast<uint32_t>(a0)},
                                   {0x43, static_cast<uint32_t>(a1)}, {0x44, static_cast<uint32_t>(a0 + 0x40)}};
  for (const auto& r : registers) EXPECT_EQ(adapterEngineRegister(hw_, 0, r[0]), r[1]) << "register " << r[0];
  EXPECT_EQ(adapterEngineRegister(hw_, 0, 0x2C), 1u) << "the fence-id write";

  // The record of the buffer in flight goes at the next submission.
  ASSERT_NE(e.pendingHead, nullptr);
  EXPECT_EQ(e.pendingHead->fenceId, 1u);
  EXPECT_EQ(e.pendingHead->lengthDwords, 13u);
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  ASSERT_NE(e.pendingHead, nullptr);
  EXPECT_EQ(e.pendingHead->fenceId, 2u);
  EXPECT_EQ(e.pendingHead->next, nullptr) << "fence 1 was retired";
  EXPECT_EQ(dxgkWaitForFence(dxgk_, 2, 10), STATUS_SUCCESS);
}

TEST_F(SubmissionRoad, FenceObjectWaitsUntilTheChipFinished) {
  D3DKMT_CREATESYNCHRONIZATIONOBJECT create{};
  create.hDevice = dev_;
  create.Info.Type = D3DDDI_SEMAPHORE;
  EXPECT_EQ(D3DKMTCreateSynchronizationObject(&create), STATUS_NOT_SUPPORTED);
  create.Info.Type = D3DDDI_FENCE;
  ASSERT_EQ(D3DKMTCreateSynchronizationObject(&create), STATUS_SUCCESS);
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  D3DKMT_SIGNALSYNCHRONIZATIONOBJECT signal{};
  signal.hContext = ctx_;
  signal.ObjectCount = 1;
  signal.ObjectHandleArray[0] = create.hSyncObject;
  ASSERT_EQ(D3DKMTSignalSynchronizationObject(&signal), STATUS_SUCCESS);
  D3DKMT_WAITFORSYNCHRONIZATIONOBJECT wait{};
  wait.hContext = ctx_;
  wait.ObjectCount = 1;
  wait.ObjectHandleArray[0] = create.hSyncObject;
  // A stalled engine: the wait gives up after its two seconds of virtual time.
  adapterSetEngineStall(hw_, true);
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&wait), STATUS_TIMEOUT);
  KeQuerySystemTime(&after);
  EXPECT_EQ(after.QuadPart - before.QuadPart, 20000000);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 0u);
  adapterSetEngineStall(hw_, false);
  EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&wait), STATUS_SUCCESS);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 1u);
  wait.ObjectCount = 33;
  EXPECT_EQ(D3DKMTWaitForSynchronizationObject(&wait), STATUS_INVALID_PARAMETER);
  D3DKMT_DESTROYSYNCHRONIZATIONOBJECT destroy{create.hSyncObject};
  EXPECT_EQ(D3DKMTDestroySynchronizationObject(&destroy), STATUS_SUCCESS);
  EXPECT_EQ(D3DKMTDestroySynchronizationObject(&destroy), STATUS_INVALID_HANDLE);
}

TEST_F(SubmissionRoad, StalledEngineTimesOutTheIdleWait) {
  fillRegisterWrites();
  adapterSetEngineStall(hw_, true);
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  g_gpuPrinted.clear();
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  EXPECT_FALSE(ZtgmWaitForEngineIdle(adapter()));
  KeQuerySystemTime(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 15000000);
  EXPECT_LT(after.QuadPart - before.QuadPart, 15000000 + 10000);
  EXPECT_NE(g_gpuPrinted.find("LastSentDMAFenceID[0] = 0x1, LastDMAFenceID[0] = 0x0\n"), std::string::npos);
  EXPECT_NE(g_gpuPrinted.find("Engine status(3009c): "), std::string::npos);
  adapterSetEngineStall(hw_, false);
  EXPECT_EQ(dxgkWaitForIdle(dxgk_, 10), STATUS_SUCCESS);
  EXPECT_TRUE(ZtgmWaitForEngineIdle(adapter()));
}

// With the boards' recovery option the idle wait's time-out resets the
// engine and replays what followed the current fence; a replay that cannot
// reach the last fence in 1.5 s is reported, and the replayed buffer
// completes once the engine fetches again.
TEST_F(SubmissionRoad, IdleWaitTimeOutReplaysTheUnfinishedBuffer) {
  GpuEngineState& e = adapter()->gpu.engine;
  fillRegisterWrites();
  adapterSetEngineStall(hw_, true);
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  ASSERT_EQ(e.historyFence[31], 1u);
  e.debugResetOnTimeout = 1;
  g_gpuPrinted.clear();
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  EXPECT_FALSE(ZtgmWaitForEngineIdle(adapter()));
  KeQuerySystemTime(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 2 * 15000000) << "the idle wait, then the replay's own bound";
  EXPECT_NE(g_gpuPrinted.find("!!!Try to recover Fence 1\n"), std::string::npos);
  EXPECT_NE(g_gpuPrinted.find("!!!Failed to Reset \n"), std::string::npos);
  EXPECT_EQ(g_gpuPrinted.find("!!!Reset HW is done  \n"), std::string::npos);
  // The buffer's ring sequence was copied behind the restarted ring's start.
  const uint32_t s = e.historyWrite[31];
  EXPECT_EQ(ring()[s], 0x34000000u);
  EXPECT_EQ(ring()[s + 10], 0x43000001u);

  adapterSetEngineStall(hw_, false);
  EXPECT_EQ(dxgkWaitForIdle(dxgk_, 10), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmFencePage(adapter())[0], 1u);
  EXPECT_TRUE(ZtgmWaitForEngineIdle(adapter()));
  e.debugResetOnTimeout = 0;
}

// The hang switch: the graphics kernel times the submission out after two
// seconds of virtual time and runs the driver's recovery in its order; the
// driver turns the interrupts off before it resets the engine, the restart
// writes the engine initialisation again, and the next buffer completes on
// the chip. No record or block is left behind.
std::vector<std::pair<uint32_t, uint32_t>> g_hangWrites;
uint32_t recordHangWrite(void*, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
  g_hangWrites.emplace_back(offset, value);
  return value;
}

TEST_F(SubmissionRoad, HungEngineIsResetAndTheNextBufferCompletes) {
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  ASSERT_EQ(dxgkWaitForFence(dxgk_, 1, 10), STATUS_SUCCESS);
  const int32_t blocks = extraBlocks();

  adapterSetEngineStall(hw_, true);
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  ASSERT_EQ(dxgkSubmittedFence(dxgk_), 2u);
  ntosAdvanceClock(1999);
  EXPECT_FALSE(dxgkCheckTimeouts(dxgk_));
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 1u);

  g_hangWrites.clear();
  const uint32_t hook = adapterAddHook(hw_, kAdapterMmio, 0x8524, 4, nullptr, recordHangWrite, nullptr);
  adapterCommandWindowClear(hw_);
  ntosAdvanceClock(1);
  EXPECT_TRUE(dxgkCheckTimeouts(dxgk_));
  adapterRemoveHook(hw_, hook);
  EXPECT_EQ(dxgkRecoveryLog(dxgk_),
            (std::vector<std::string>{"QueryCurrentFence=0x0", "CollectDbgInfo=0x0", "ResetFromTimeout=0x0",
                                      "RestartFromTimeout=0x0"}));
  EXPECT_EQ(adapter()->tdrCount, 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> reset = {{0x8524, 0x8020}, {0x8524, 0x8000}, {0x8524, 0}};
  EXPECT_EQ(g_hangWrites, reset) << "the soft reset";
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4), 0u) << "interrupt sources off";
  // Through the command window: the engine interrupt (bit 24) off, then the
  // restart's engine initialisation.
  const std::vector<uint32_t> window = adapterCommandWindowValues(hw_);
  ASSERT_GE(window.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(window.begin(), window.begin() + 5),
            (std::vector<uint32_t>{0x25000090, 0x2000000, 0, 0, 0x241700F4}));
  EXPECT_NE(adapter()->gpu.engine.engineState & 0x2u, 0u) << "re-initialisation at the next submission";

  // The chip fetches again; the next buffer goes through a restarted ring.
  adapterSetEngineStall(hw_, false);
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  EXPECT_EQ(dxgkWaitForFence(dxgk_, 3, 10), STATUS_SUCCESS);
  EXPECT_EQ(adapterEngineStatus(hw_), 0u);
  EXPECT_EQ(ZtgmFencePage(adapter())[0], 3u);
  EXPECT_EQ(adapter()->gpu.engine.engineState & 0x2u, 0u);
  // The hung buffer's record goes with the first submission that follows a
  // completed fence beyond it.
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  EXPECT_EQ(dxgkWaitForFence(dxgk_, 4, 10), STATUS_SUCCESS);
  ASSERT_NE(adapter()->gpu.engine.pendingHead, nullptr);
  EXPECT_EQ(adapter()->gpu.engine.pendingHead->fenceId, 4u);
  EXPECT_EQ(adapter()->gpu.engine.pendingHead->next, nullptr);
  EXPECT_EQ(extraBlocks(), blocks);
}

// Renders queued before the chip runs: each is written into a DMA buffer of
// its own, so the chip runs every buffer's own register write. Render does
// not run the chip while the context has a free buffer (8 of them); the
// ninth queued render waits for the oldest to complete.
TEST_F(SubmissionRoad, QueuedRendersEachRunTheirOwnWords) {
  struct Row {
    const char* name;
    uint32_t renders;
    uint32_t firstRegister, firstValue;
    uint32_t completedAfterLast;  // the completed fence once the last render returned
  } rows[] = {
      {"two renders before the chip runs", 2, 0x50, 0xA000, 0},
      {"eight renders, every buffer queued", 8, 0x60, 0xB000, 2},
      {"eleven renders, the ninth waits for a buffer", 11, 0x70, 0xC000, 18},
  };
  uint32_t fence = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t before = dxgkCompletedFence(dxgk_);
    for (uint32_t i = 0; i < r.renders; ++i) {
      fillBody({0x24000000u | ((r.firstRegister + i) << 2), r.firstValue + i});
      ASSERT_EQ(dxgkRender(ctx_, 0, 24, 0, 0), STATUS_SUCCESS) << "render " << i;
      ++fence;
      if (i < 8) EXPECT_EQ(dxgkCompletedFence(dxgk_), before) << "render " << i << " ran the chip";
    }
    EXPECT_EQ(dxgkCompletedFence(dxgk_), r.completedAfterLast);
    EXPECT_EQ(dxgkWaitForFence(dxgk_, fence, 10), STATUS_SUCCESS);
    EXPECT_EQ(adapterEngineStatus(hw_), 0u);
    for (uint32_t i = 0; i < r.renders; ++i)
      EXPECT_EQ(adapterEngineRegister(hw_, 0, r.firstRegister + i), r.firstValue + i) << "render " << i;
  }
  EXPECT_EQ(dxgkRecoveryCount(dxgk_), 0u);
}

// A chip that stops fetching with every buffer queued: the render that
// needs a buffer waits the two seconds in which the watchdog resets the
// engine, then goes through; its words run once the chip fetches again.
TEST_F(SubmissionRoad, RenderWaitingOnAStalledChipRecovers) {
  adapterSetEngineStall(hw_, true);
  for (uint32_t i = 0; i < 8; ++i) {
    fillBody({0x24000000u | ((0x50 + i) << 2), 0xD000 + i});
    ASSERT_EQ(dxgkRender(ctx_, 0, 24, 0, 0), STATUS_SUCCESS) << "render " << i;
  }
  EXPECT_EQ(dxgkRecoveryCount(dxgk_), 0u);
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  fillBody({0x24000160, 0xD0D0});
  ASSERT_EQ(dxgkRender(ctx_, 0, 24, 0, 0), STATUS_SUCCESS);
  KeQuerySystemTime(&after);
  EXPECT_GE(after.QuadPart - before.QuadPart, 20000000) << "the two seconds of the watchdog, then its recovery";
  EXPECT_EQ(dxgkRecoveryCount(dxgk_), 1u);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 8u) << "the queued work was given up";
  adapterSetEngineStall(hw_, false);
  EXPECT_EQ(dxgkWaitForFence(dxgk_, 9, 10), STATUS_SUCCESS);
  EXPECT_EQ(adapterEngineRegister(hw_, 0, 0x58), 0xD0D0u);
}

// Streams the chip refuses: each stops the engine with a readable status,
// and after an engine reset the next good buffer completes.
TEST_F(SubmissionRoad, HostileStreamsStopTheEngine) {
  struct Row {
    const char* name;
    std::initializer_list<uint32_t> body;
    uint32_t stop;
  } rows[] = {
      {"call of an unmapped GPU address", {0x20000000, 0xFFFFF000}, kEngineCallUnmapped},
      {"register values past the buffer", {0x24030100, 1}, kEngineLengthPastBuffer},
      {"skip past the buffer", {0x400010, 0}, kEngineLengthPastBuffer},
      {"unknown word claiming more than the buffer", {0x7F200000, 0}, kEngineLengthPastBuffer},
  };
  uint32_t fence = 0;
  const int32_t blocks = extraBlocks();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fillBody(r.body);
    ASSERT_EQ(dxgkRender(ctx_, 0, 16 + 4 * static_cast<uint32_t>(r.body.size()), 0, 0), STATUS_SUCCESS);
    ++fence;
    adapterRunCommands(hw_);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(hw_, &text), r.stop);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x3009C, 4), 0x80000000u | r.stop);
    EXPECT_EQ(dxgkWaitForFence(dxgk_, fence, 5), STATUS_TIMEOUT);
    adapterResetEngine(hw_);
    fillRegisterWrites();
    ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
    ++fence;
    EXPECT_EQ(dxgkWaitForFence(dxgk_, fence, 5), STATUS_SUCCESS);
    EXPECT_EQ(adapterEngineStatus(hw_), 0u);
  }
  // An unknown word that fits is recorded with its position and skipped by
  // its length; the register write after it runs.
  adapterClearExecutedCommands(hw_);
  fillBody({0x7F010000, 0xAAAA, 0x24000140, 0x5A});
  ASSERT_EQ(dxgkRender(ctx_, 0, 32, 0, 0), STATUS_SUCCESS);
  EXPECT_EQ(dxgkWaitForFence(dxgk_, fence + 1, 5), STATUS_SUCCESS);
  bool unknown = false;
  for (const AdapterCommand& c : adapterExecutedCommands(hw_)) {
    if (c.kind != kCmdUnknown) continue;
    unknown = true;
    EXPECT_EQ(c.word, 0x7F010000u);
    EXPECT_EQ(c.source, kFromBuffer);
    EXPECT_EQ(c.a, 2u);
  }
  EXPECT_TRUE(unknown);
  EXPECT_EQ(adapterEngineRegister(hw_, 0, 0x50), 0x5Au);
  EXPECT_EQ(extraBlocks(), blocks) << "stopped streams leave no driver memory behind";
}

// A preemption request of the graphics kernel: the driver's fence-only
// sequence, the chip's write into word 2 of the fence page, and the
// preemption reported once the DMA fences are complete.
TEST_F(SubmissionRoad, PreemptionFenceIsReportedAfterTheDmaFences) {
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);
  uint32_t preemption = 0;
  ASSERT_EQ(dxgkPreempt(dxgk_, &preemption), STATUS_SUCCESS);
  EXPECT_EQ(preemption, 1u);
  EXPECT_EQ(engine().lastSentPreempt, 1u);
  EXPECT_EQ(engine().lastKind, 0u);
  EXPECT_EQ(dxgkWaitForFence(dxgk_, 1, 10), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmFencePage(adapter())[2], 1u);
  EXPECT_EQ(engine().lastCompletedPreempt, 1u);
  uint32_t preempted = 0;
  for (const auto& i : dxgkInterruptLog(dxgk_)) {
    if (i.InterruptType != DXGK_INTERRUPT_DMA_PREEMPTED) continue;
    ++preempted;
    EXPECT_EQ(i.DmaPreempted.PreemptionFenceId, 1u);
    EXPECT_EQ(i.DmaPreempted.LastCompletedFenceId, 1u);
  }
  EXPECT_EQ(preempted, 1u);
  EXPECT_TRUE(ZtgmWaitForEngineIdle(adapter()));
}

// The busy rate: the busy share of the time since the last sample, from
// the engine activity log.
TEST_F(SubmissionRoad, BusyRateFromTheActivityLog) {
  AdapterContext* a = adapter();
  ZtgmResetSubmissionState(a);
  uint32_t percent = 0;
  ntosAdvanceClock(10);
  ZtgmLogEngineActivity(a, 1);
  ntosAdvanceClock(30);
  ZtgmLogEngineActivity(a, 0);
  ntosAdvanceClock(60);
  ASSERT_EQ(ZtgmQueryEngineBusyRate(a, &percent), STATUS_SUCCESS);
  EXPECT_EQ(percent, 30u);
  // No new entry: the busy word decides.
  ntosAdvanceClock(10);
  ASSERT_EQ(ZtgmQueryEngineBusyRate(a, &percent), STATUS_SUCCESS);
  EXPECT_EQ(percent, 0u);
  a->gpu.engine.busy = 1;
  ASSERT_EQ(ZtgmQueryEngineBusyRate(a, &percent), STATUS_SUCCESS);
  EXPECT_EQ(percent, 100u);
  // A new entry but no time since the last sample.
  ZtgmLogEngineActivity(a, 1);
  a->gpu.engine.busySampleTime = a->engineActivityLog[a->engineActivityIndex].time;
  EXPECT_EQ(ZtgmQueryEngineBusyRate(a, &percent), static_cast<NTSTATUS>(0x80004005));
}

// Chip 14 writes its context lists inline between sync pairs and ends with
// the fence writes of its own form.
TEST_F(SubmissionRoad, KorvuRingWords) {
  AdapterContext* a = adapter();
  uint32_t words[256] = {};
  GpuRing saved = a->gpu.ring;
  a->genericChipId = 14;
  a->revision16 = 0;
  a->gpu.ring = GpuRing{};
  a->gpu.ring.base = words;
  a->gpu.ring.sizeDwords = 256;
  a->gpu.ring.write = words + 16;
  a->gpu.ring.freeDwords = 240;
  a->gpu.engine.fencePageGpu = 0x10000000;
  a->gpu.engine.secondFenceGpu = 0x20000000;
  DmaBufferPrivateData pd{};
  DXGKARG_SUBMITCOMMAND args{};
  args.DmaBufferPhysicalAddress.QuadPart = 0x300000;
  args.DmaBufferSubmissionEndOffset = 64;
  args.pDmaBufferPrivateData = &pd;
  args.DmaBufferPrivateDataSize = sizeof(pd);
  args.SubmissionFenceId = 7;
  ASSERT_TRUE(ZtgmWriteRingSubmissionKorvu(a, &args, 0));
  const uint32_t expected[] = {
      0x2000003C, 0x300000,
      // save list without a context buffer
      0x54005803, 0x441C0001, 0x441D0001, 0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04,
      0x54002C01, 0x441C0002, 0x441D0002, 0x4408FFFF, 0x4409FFFF, 0x441E0001, 0x441F0001, 0x54000802, 0x54000801,
      0x441C0003, 0x441D0003, 0x441E0002, 0x441F0002, 0x18000080, 0x18000100, 0x44180001, 0x44190001, 0, 0, 0, 0,
      0x54000810, 0x441E0003, 0x441F0003, 0x441E0004, 0x441F0004, 0x441C0004, 0x441D0004, 0x441E0005, 0x441F0005,
      0x250059A5, 0, 0x40000, 0x250059A9, 0, 0x40000, 0x250000B0, 7,
      // fences
      0x43005801, 0x10000000, 7, 0, 0x441C0005, 0x441D0005, 0x441E0006, 0x441F0006, 0x4300D801, 0x10000000, 7, 0,
      0x441C0006, 0x441D0006, 0x441E0007, 0x441F0007, 0x43005801, 0x20000000, 7, 0};
  const uint32_t n = sizeof(expected) / 4;
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(words[16 + i], expected[i]) << "dword " << i;
  const uint32_t padded = (n + 7) / 8 * 8;
  for (uint32_t i = n; i < padded; ++i) EXPECT_EQ(words[16 + i], 0u) << "padding dword " << i;
  EXPECT_EQ(a->gpu.ring.write, words + 16 + padded);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x3004C, 4), (16 + padded) * 4) << "the tail register";
  EXPECT_EQ(a->gpu.engine.lastSentDma, 7u);

  // A preemption fence alone: word 1 of the fence page.
  a->gpu.ring.write = words + 16;
  a->revision16 = 1;
  std::memset(words, 0, sizeof(words));
  ASSERT_TRUE(ZtgmWriteRingSubmissionKorvu(a, nullptr, 3));
  const uint32_t preempt[] = {0x43005801, 0x10000004, 3, 0, 0x441C0007, 0x441D0007, 0x441E0008, 0x441F0008,
                              0x4300D801, 0x10000004, 3, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(words[16 + i], preempt[i]) << "dword " << i;
  EXPECT_EQ(a->gpu.engine.lastSentPreempt, 3u);
  EXPECT_EQ(a->gpu.engine.lastKind, 0u);
  a->genericChipId = 0;
  a->gpu.ring = saved;
}

// Generic sequences without a call: a 0-length buffer and a preemption
// fence write only the fence sequence.
TEST_F(SubmissionRoad, FenceOnlySequences) {
  AdapterContext* a = adapter();
  fillRegisterWrites();
  ASSERT_EQ(dxgkRender(ctx_, 0, 52, 2, 3), STATUS_SUCCESS);  // starts the engine
  ASSERT_EQ(dxgkWaitForFence(dxgk_, 1, 5), STATUS_SUCCESS);
  struct Row {
    const char* name;
    uint32_t length;
    uint32_t preempt;
    uint32_t addressOffset;
  } rows[] = {{"0-length buffer", 0, 0, 0}, {"preemption fence", 0, 9, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t s = static_cast<uint32_t>(a->gpu.ring.write - a->gpu.ring.base);
    DmaBufferPrivateData pd{};
    DXGKARG_SUBMITCOMMAND args{};
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.DmaBufferSubmissionEndOffset = r.length;
    args.SubmissionFenceId = 2;
    ASSERT_TRUE(ZtgmWriteRingSubmission(a, r.preempt ? nullptr : &args, r.preempt));
    const uint32_t f = r.preempt ? r.preempt : 2;
    const uint32_t page = a->gpu.engine.fencePageGpu;
    const uint32_t expected[] = {0x43000001, page + r.addressOffset, f, (s + 4) * 4, 0x43008001, page + r.addressOffset,
                                 f, (s + 8) * 4, 0x43008001, page + r.addressOffset, f, (s + 12) * 4, 0x43000001,
                                 page + 0x50, f, (s + 16) * 4};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(a->gpu.ring.base[s + i], expected[i]) << "dword " << i;
    EXPECT_EQ(a->gpu.ring.write, a->gpu.ring.base + s + 16);
  }
  EXPECT_EQ(a->gpu.engine.lastSentPreempt, 9u);
  EXPECT_EQ(a->gpu.engine.lastKind, 0u);
}

}  // namespace
