// Submission rules read word by word: the HW context restore and save
// around each buffer with the slot lists and their wrap, the chip-14 inline
// lists with a context buffer, the start state of the fence page, the ring
// restart, the interrupt enable of the first submission, the command-FIFO
// wait's give-up rule, the software-cursor rectangles merged at submission
// and the submission lock, and the engine code of the chip-14 paging wait.
#include <dxgk/dxgk_submit.h>

#include "adapter_control.h"
#include "command_window_control.h"
#include "gpu/paging_buffer.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// The flush packets of the slot lists (value 1): types 22, 29 and 2.
#define F22 0x55000008, 1, 0x55360004, 1, 0x18040000
#define F29 0x55000008, 1, 0x551D0004, 1, 0x18040000
#define F2 0x55000008, 1, 0x55220004, 1, 0x18040000

const uint32_t kDefaultList[42] = {0x54005803, F22, 0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03,
                                   0x54001C04, 0x54002C01, F22, 0x54000802, 0x54000801, 0x18000080, 0x18000100,
                                   F29, 0, 0, 0, 0, 0x54000810, F2, F2};
// Word 7 is the context image to restore.
const uint32_t kRestoreList[14] = {0x5400280E, 0x54003406, 0x54001408, 0x54001802, 0x54001808,
                                   0x54001C02, 0x25000003, 0, 0, 0, 0x54001804, 0x54001C04, 0x55220004,
                                   0xFFFFFFFF};
// Words 40 and 47 are the context image to save into.
const uint32_t kSaveList[56] = {0x54005803, F22, 0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03,
                                0x54001C04, 0x54002C01, F22, 0x54000802, 0x54000801, 0x18000080, 0x18000100,
                                0x4C977400, 0, F29, 0, 0, 0, 0, 0x54000810, F2, 0x28008000, 0, F2, 0x4D010000, 0,
                                F2, 0x250159A4, 0, 0};

constexpr uint32_t kImageAddress = 0x1234000;
// The default-state slots of the default board: 16 slots of 0x3000 bytes
// right below the shader area at the top of local memory.
constexpr uint32_t kDefaultImage = 0x0E47A000;
constexpr uint32_t kBufferId = 5;

class SubmissionRules : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    saved_ = adapter()->gpu.ring;
    buffer_ = HwContextBuffer{kBufferId, 0, 0, kImageAddress, 0, 0, nullptr};
    device_.hwContextBuffers = &buffer_;
    context_.device = &device_;
    pd_ = DmaBufferPrivateData{};
    pd_.flags = kPrivateHwContext;
    pd_.hwContextBufferId = kBufferId;
    pd_.context = &context_;
    args_ = DXGKARG_SUBMITCOMMAND{};
    args_.hContext = &context_;
    args_.DmaBufferPhysicalAddress.QuadPart = 0x300000;
    args_.DmaBufferSubmissionEndOffset = 64;
    args_.pDmaBufferPrivateData = &pd_;
    args_.DmaBufferPrivateDataSize = sizeof(pd_);
  }
  void TearDown() override {
    adapter()->gpu.ring = saved_;
    adapter()->genericChipId = 0;
    GpuAdapterTest::TearDown();
  }
  // A ring of the test's own with the commands starting at dword 16.
  void privateRing() {
    GpuRing& r = adapter()->gpu.ring;
    r = GpuRing{};
    r.base = words_;
    r.sizeDwords = 512;
    r.write = words_ + 16;
    r.freeDwords = 496;
    r.flushCounter = 1;
  }
  uint32_t slotGpu(uint32_t slot, bool save) const {
    return adapter()->gpu.engine.slotBufferGpu + 4 * (42 + 70 * slot + (save ? 14 : 0));
  }
  const uint32_t* slotCpu(uint32_t slot, bool save) const {
    return adapter()->gpu.engine.slotBuffer + 42 + 70 * slot + (save ? 14 : 0);
  }

  ZtAdapter* hw_ = nullptr;
  GpuRing saved_{};
  uint32_t words_[512] = {};
  HwContextBuffer buffer_{};
  KmdDevice device_{};
  KmdContext context_{};
  DmaBufferPrivateData pd_{};
  DXGKARG_SUBMITCOMMAND args_{};
};

TEST_F(SubmissionRules, SlotListsAreTheFixedTables) {
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  ASSERT_NE(e.slotBuffer, nullptr);
  for (uint32_t slots : {8u, 32u}) {
    SCOPED_TRACE(slots);
    e.slotCount = slots;
    std::memset(e.slotBuffer, 0xEE, 4 * (42 + 70 * slots + 1));
    e.currentSlot = 3;
    ZtgmBuildHwContextSlots(a);
    EXPECT_EQ(e.currentSlot, 0u);
    for (uint32_t i = 0; i < 42; ++i) EXPECT_EQ(e.slotBuffer[i], kDefaultList[i]) << "default dword " << i;
    for (uint32_t slot : {0u, slots - 1}) {
      for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(slotCpu(slot, false)[i], kRestoreList[i]) << slot << " restore " << i;
      for (uint32_t i = 0; i < 56; ++i) EXPECT_EQ(slotCpu(slot, true)[i], kSaveList[i]) << slot << " save " << i;
    }
    EXPECT_EQ(e.slotBuffer[42 + 70 * slots], 0xEEEEEEEEu) << "nothing past the last slot";
  }
}

// A buffer with a HW context buffer: restore list call, the buffer's call,
// save list call, the fence id, the end word. The first use restores the
// default image, later ones the buffer's own; the slot advances and wraps.
TEST_F(SubmissionRules, HwContextBufferIsRestoredAndSavedThroughTheSlots) {
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  ASSERT_NE(e.slotBuffer, nullptr);
  e.slotCount = 8;
  ZtgmBuildHwContextSlots(a);
  privateRing();
  struct Row {
    const char* name;
    uint32_t slots, slot;  // slot count and the current slot before the submission
    uint32_t image;        // restored image
    uint32_t nextSlot;
  } rows[] = {
      {"first use: the default image", 8, 0, kDefaultImage, 1},
      {"second use: the buffer's image", 8, 1, kImageAddress, 2},
      {"last of 8 slots wraps to 0", 8, 7, kImageAddress, 0},
      {"last of 32 slots wraps to 0", 32, 31, kImageAddress, 0},
  };
  uint32_t fence = 0x40;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    e.slotCount = r.slots;
    e.currentSlot = r.slot;
    a->gpu.ring.write = words_ + 16;
    args_.SubmissionFenceId = ++fence;
    ASSERT_TRUE(ZtgmWriteRingSubmission(a, &args_, 0));
    const uint32_t expected[] = {0x34000000, 0x20000034, slotGpu(r.slot, false), 0x2000003C, 0x300000,
                                 0x200000DC, slotGpu(r.slot, true), 0x250000B0, fence, 0x34000002};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(words_[16 + i], expected[i]) << "ring dword " << i;
    EXPECT_EQ(slotCpu(r.slot, false)[7], r.image);
    EXPECT_EQ(slotCpu(r.slot, true)[40], kImageAddress);
    EXPECT_EQ(slotCpu(r.slot, true)[47], kImageAddress);
    EXPECT_EQ(e.currentSlot, r.nextSlot);
    EXPECT_EQ(buffer_.used, 1u);
    EXPECT_EQ(a->gpu.currentContext, &context_);
    EXPECT_EQ(a->gpu.currentBufferId, kBufferId);
    EXPECT_EQ(a->gpu.currentHwContextAddress, kImageAddress);
  }

  // Null and NullRendering save nothing and keep the slot; a buffer without
  // a HW context buffer calls the default list.
  struct Plain {
    const char* name;
    uint32_t submitFlags, privateFlags;
    uint32_t restore[2], save[2];
  } plain[] = {
      {"Null", kSubmitNull, kPrivateHwContext, {0x20000034, slotGpu(2, false)}, {0, 0}},
      {"NullRendering", kSubmitNullRendering, kPrivateHwContext, {0x20000034, slotGpu(2, false)}, {0, 0}},
      {"no HW context buffer", 0, 0, {0, 0}, {0x200000A4, e.slotBufferGpu}},
  };
  e.slotCount = 8;
  for (const Plain& p : plain) {
    SCOPED_TRACE(p.name);
    e.currentSlot = 2;
    a->gpu.ring.write = words_ + 16;
    args_.Flags = p.submitFlags;
    pd_.flags = p.privateFlags;
    ASSERT_TRUE(ZtgmWriteRingSubmission(a, &args_, 0));
    const uint32_t expected[] = {0x34000000, p.restore[0], p.restore[1], 0x2000003C, 0x300000, p.save[0], p.save[1]};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(words_[16 + i], expected[i]) << "ring dword " << i;
    EXPECT_EQ(e.currentSlot, 2u);
  }
}

// A record of another context that Patch never reached brings its HW context
// address into the buffer; a patched record or one of the submitting context
// leaves the buffer's address alone.
TEST_F(SubmissionRules, UnpatchedRecordOfAnotherContextCarriesTheAddress) {
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  e.slotCount = 8;
  ZtgmBuildHwContextSlots(a);
  KmdContext other{};
  struct Row {
    const char* name;
    bool chip14;
    void* submitting;
    uint32_t patchCount;
    uint32_t address;
  } rows[] = {
      {"same context, never patched", false, &context_, 0, kImageAddress},
      {"another context, patched", false, &other, 1, kImageAddress},
      {"another context, never patched", false, &other, 0, 0x5550000},
      {"chip 14, another context, never patched", true, &other, 0, 0x5550000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    privateRing();
    a->genericChipId = r.chip14 ? 14 : 0;
    buffer_.address = kImageAddress;
    buffer_.used = 1;
    e.currentSlot = 0;
    pd_.hwContextAddress = 0x5550000;
    pd_.patchCount = r.patchCount;
    args_.hContext = r.submitting;
    if (r.chip14) {
      ASSERT_TRUE(ZtgmWriteRingSubmissionKorvu(a, &args_, 0));
      EXPECT_EQ(words_[16 + 7], r.address) << "the inline restore's image";
    } else {
      ASSERT_TRUE(ZtgmWriteRingSubmission(a, &args_, 0));
      EXPECT_EQ(slotCpu(0, false)[7], r.address);
      EXPECT_EQ(slotCpu(0, true)[40], r.address);
    }
    EXPECT_EQ(buffer_.address, r.address);
  }
}

// Chip 14 writes the lists inline between sync pairs; with a context buffer
// the restore and the buffer's parts of the save are there.
TEST_F(SubmissionRules, Chip14InlineListsWithAContextBuffer) {
  AdapterContext* a = adapter();
  privateRing();
  a->genericChipId = 14;
  a->revision16 = 1;
  a->gpu.engine.fencePageGpu = 0x10000000;
  a->gpu.engine.imageLayout = 0;
  args_.SubmissionFenceId = 7;
  ASSERT_TRUE(ZtgmWriteRingSubmissionKorvu(a, &args_, 0));
  const uint32_t expected[] = {
      // restore of the default image (first use), rounded address 0xE47E000
      0x5400280E, 0x54003406, 0x54001408, 0x54001802, 0x54001808, 0x54001C02, 0x29800000, 0xE47A000, 0x24207402,
      0xE47E000, 0x54001804, 0x54001C04,
      // the buffer
      0x2000003C, 0x300000,
      // save into the buffer's image (rounded 0x1238000)
      0x54005803, 0x441C0001, 0x441D0001, 0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04,
      0x54002C01, 0x441C0002, 0x441D0002, 0x4408FFFF, 0x4409FFFF, 0x441E0001, 0x441F0001, 0x54000802, 0x54000801,
      0x441C0003, 0x441D0003, 0x441E0002, 0x441F0002, 0x18000080, 0x18000100, 0x4D837404, 0x1238000, 0x44180001,
      0x44190001, 0, 0, 0, 0, 0x54000810, 0x441E0003, 0x441F0003, 0x29000000, 0x1234000, 0x29000000, 0xE47E200,
      0x441E0004, 0x441F0004, 0x4D010000, 0x1234000, 0x441E0005, 0x441F0005, 0x441C0004, 0x441D0004, 0x441E0006,
      0x441F0006, 0x250059A5, 0, 0x40000, 0x250059A9, 0, 0x40000, 0x250000B0, 7,
      // fences (revision 1: no second fence address)
      0x43005801, 0x10000000, 7, 0, 0x441C0005, 0x441D0005, 0x441E0007, 0x441F0007, 0x4300D801, 0x10000000, 7, 0};
  const uint32_t n = sizeof(expected) / 4;
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(words_[16 + i], expected[i]) << "dword " << i;
  EXPECT_EQ(buffer_.used, 1u);

  // Used now: the buffer's own image; image-layout bits 0-2 move the rounded
  // address by 0x10.
  a->gpu.ring.write = words_ + 16;
  a->gpu.engine.imageLayout = 0x4;
  ASSERT_TRUE(ZtgmWriteRingSubmissionKorvu(a, &args_, 0));
  EXPECT_EQ(words_[16 + 7], 0x1234000u);
  EXPECT_EQ(words_[16 + 9], 0x1238010u);
  EXPECT_EQ(words_[16 + 14 + 24 + 1], 0x1238010u) << "the save's rounded address";
  a->gpu.engine.imageLayout = 0;
}

// The first submission after start writes the fence page's start words even
// when the engine then stalls.
TEST_F(SubmissionRules, FirstSubmissionWritesTheFencePageStartWords) {
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  adapterSetEngineStall(hw_, true);
  struct Row {
    const char* name;
    uint32_t suspend, completed;
    uint32_t word0;
  } rows[] = {{"fresh start", 0, 0, 0xDEADBEEF}, {"resume from a power-down", 1, 0x55, 0x55}};
  uint32_t fence = 0x55;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    e.engineState |= kEngineFirstSubmission;
    e.suspendInProgress = r.suspend;
    e.lastKind = 1;
    e.lastCompletedDma = e.lastSentDma = r.completed ? r.completed : fence;
    e.lastCompletedPreempt = e.lastSentPreempt = 0x77;
    DmaBufferPrivateData pd{};
    DXGKARG_SUBMITCOMMAND args{};
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.SubmissionFenceId = ++fence;
    ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
    EXPECT_EQ(ZtgmFencePage(a)[0], r.word0);
    EXPECT_EQ(ZtgmFencePage(a)[2], 0x77u);
    EXPECT_EQ(e.engineState & kEngineFirstSubmission, 0u);
    EXPECT_EQ(e.currentSubmissionFence, fence);
  }
  e.suspendInProgress = 0;
  adapterSetEngineStall(hw_, false);
}

// The first submission after a start re-initialises the engine, which
// writes the 45 context-switch words; word 18 is left for the submission
// path.
TEST_F(SubmissionRules, EngineReinitialisationWritesTheContextSwitchWords) {
  AdapterContext* a = adapter();
  ASSERT_NE(a->gpu.engine.engineState & kEngineFirstSubmission, 0u);
  uint32_t* w = a->engineInit.contextSwitchWords;
  for (uint32_t i = 0; i < 45; ++i) w[i] = 0xEEEEEEEE;
  DmaBufferPrivateData pd{};
  DXGKARG_SUBMITCOMMAND args{};
  args.pDmaBufferPrivateData = &pd;
  args.DmaBufferPrivateDataSize = sizeof(pd);
  args.SubmissionFenceId = 1;
  ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
  const struct {
    uint32_t index, value;
  } rows[] = {{0, 0x5400280E},  {3, 0x54001804},  {13, 0x54002C01}, {14, 0x34000002}, {15, 0x34000000},
              {16, 0x28008000}, {17, 0x25000003}, {18, 0xEEEEEEEE}, {19, 0x4C977400}, {20, 0},
              {21, 0x4D010000}, {22, 0x54000810}, {23, 0x18000080}, {24, 0x18000100}, {25, 0x55000008},
              {27, 0x55360004}, {32, 0x55220004}, {37, 0x553D0004}, {40, 0x43205800}, {41, 0},
              {44, 0x43008001}};
  for (const auto& r : rows) EXPECT_EQ(w[r.index], r.value) << "word " << r.index;
  EXPECT_EQ(a->gpu.engine.engineState & kEngineReinitPending, 0u);
}

// Ring restart: the control block, the write pointer behind the restart's
// zeroed block, the free count and the restart words to the command FIFO.
// Chip 14 takes its ring from the adapter's mapped ring at the start.
TEST_F(SubmissionRules, RingRestartAndTheChip14Ring) {
  AdapterContext* a = adapter();
  GpuRing& ring = a->gpu.ring;
  ASSERT_NE(ring.base, nullptr);
  const uint32_t size = ring.sizeDwords;
  ASSERT_GT(size, 64u);
  for (uint32_t i = 0; i < 40; ++i) ring.base[i] = 0xAAAAAAAA;
  adapterCommandWindowClear(hw_);
  ZtgmRestartRing(a);
  EXPECT_EQ(ring.base[0], 128u);
  EXPECT_EQ(ring.base[1], 64u);
  EXPECT_EQ(ring.base[2], (size * 4) & 0x03FFF000u);
  for (uint32_t i = 16; i < 32; ++i) EXPECT_EQ(ring.base[i], 0u) << i;
  EXPECT_EQ(ring.base[32], 0xAAAAAAAAu);
  EXPECT_EQ(ring.write, ring.base + 32);
  EXPECT_EQ(ring.freeDwords, size - 32);
  EXPECT_EQ(adapterCommandWindowValues(hw_), (std::vector<uint32_t>{0x2C000000, ring.gpuAddress, 0, 0}));

  uint32_t chip14Ring[64] = {};
  a->genericChipId = 14;
  a->gpu.ring = GpuRing{};
  void* mapped = a->ringMapped;
  const uint32_t offset = a->ringOffset, bytes = a->ringSize;
  a->ringMapped = chip14Ring;
  a->ringOffset = 0x123000;
  a->ringSize = 0x10000;
  ZtgmResetSubmissionState(a);
  EXPECT_EQ(a->gpu.ring.base, chip14Ring);
  EXPECT_EQ(a->gpu.ring.gpuAddress, 0x123000u);
  EXPECT_EQ(a->gpu.ring.sizeDwords, 0x4000u);
  a->ringMapped = mapped;
  a->ringOffset = offset;
  a->ringSize = bytes;
}

// 0x8508 gets the fence and vertical-blank bits once, after the first
// submission; they stay in the mask that later mask writes use.
TEST_F(SubmissionRules, FirstSubmissionEnablesTheFenceInterruptOnce) {
  struct Row {
    const char* name;
    bool qt;
    uint32_t bits;
  } rows[] = {{"fence and both vertical blanks", false, 5}, {"QT-driver mode: controller 1 only", true, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AdapterContext* a = adapter();
    GpuEngineState& e = a->gpu.engine;
    ZtgmResetSubmissionState(a);
    if (r.qt) a->featureFlags |= 0x40000;
    e.mask1 = 0x40000;
    e.interruptsEnabled = 0;
    adapterRegPoke(hw_, kAdapterMmio, 0x8508, 4, 0);
    DmaBufferPrivateData pd{};
    DXGKARG_SUBMITCOMMAND args{};
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.SubmissionFenceId = 1;
    ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4), 0x40000u | r.bits);
    EXPECT_EQ(e.mask1, 0x40000u | r.bits);
    adapterRegPoke(hw_, kAdapterMmio, 0x8508, 4, 0);
    args.SubmissionFenceId = 2;
    ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4), 0u) << "only after the first submission";
    // A later mask write keeps the bits.
    ZtgmEnableInterrupts(a);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4) & r.bits, r.bits);
    a->featureFlags &= ~0x40000u;
  }
}

// The command-FIFO wait gives up only when one reading repeated 0xFFFF
// times while the engine status stood still.
struct FifoScript {
  uint32_t fifoReads = 0, statusReads = 0;
  uint32_t mode = 0;
};
uint32_t fifoReading(void* context, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t) {
  auto* s = static_cast<FifoScript*>(context);
  ++s->fifoReads;
  if (s->mode == 2) return s->fifoReads > 0x30000 ? 0 : (s->fifoReads & 1 ? 0x81000000u : 0x82000000u);
  return 0x81000000u;  // full
}
uint32_t statusReading(void* context, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t) {
  auto* s = static_cast<FifoScript*>(context);
  ++s->statusReads;
  return s->mode == 1 && s->statusReads >= 2 ? 0x22 : 0x11;  // mode 1: moves once
}

TEST_F(SubmissionRules, FifoWaitGivesUpOnlyWhenTheEngineStandsStill) {
  struct Row {
    const char* name;
    uint32_t mode;
    uint32_t fifoReads, statusReads, freeAfter;
  } rows[] = {
      {"one reading 0x10000 times, status unchanged", 0, 0x10000, 2, 0},
      {"status moved once: another 0xFFFF readings", 1, 0x1FFFF, 3, 0},
      {"readings change: no give-up until there is room", 2, 0x30001, 1, 512},
  };
  AdapterContext* a = adapter();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FifoScript script;
    script.mode = r.mode;
    const uint32_t h1 = adapterAddHook(hw_, kAdapterMmio, 0x48D1C, 4, fifoReading, nullptr, &script);
    const uint32_t h2 = adapterAddHook(hw_, kAdapterMmio, 0x3009C, 4, statusReading, nullptr, &script);
    a->gpu.engine.engineFlags &= ~kEngineFlagNoFifoWait;
    a->gpu.ring.fifoFree = 0;
    ZtgmWaitFifoSpace(a, 4);
    adapterRemoveHook(hw_, h1);
    adapterRemoveHook(hw_, h2);
    EXPECT_EQ(script.fifoReads, r.fifoReads);
    EXPECT_EQ(script.statusReads, r.statusReads);
    EXPECT_EQ(a->gpu.ring.fifoFree, r.freeAfter);
  }
}

// Under the software cursor (Windows Vista or 7, hook installed) submission
// runs the redraw hook and merges the present rectangles of the flagged
// sources into both dirty boxes.
uint32_t g_redraws = 0;
bool g_lockHeld = false;
KSPIN_LOCK g_cursorLock = 0;
void countRedraw(AdapterContext*) {
  ++g_redraws;
  g_lockHeld = g_cursorLock != 0;
}
uint32_t g_pairEnters = 0;
void pairEnter(AdapterContext*, KIRQL* old) {
  ++g_pairEnters;
  *old = 0;
}
void pairLeave(AdapterContext*, KIRQL) {}

TEST_F(SubmissionRules, CursorRectanglesAreMergedIntoTheDirtyBoxes) {
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  // The engine is started by a first plain submission.
  DmaBufferPrivateData first{};
  DXGKARG_SUBMITCOMMAND start{};
  start.pDmaBufferPrivateData = &first;
  start.DmaBufferPrivateDataSize = sizeof(first);
  start.SubmissionFenceId = 1;
  ASSERT_EQ(ZtgSubmitCommand(a, &start), STATUS_SUCCESS);

  struct Row {
    const char* name;
    uint32_t cursor, os;
    bool hook, disabled;
    uint32_t redraws;
    bool merged;
  } rows[] = {
      {"cursor, Windows 7, hook", 1, 0x601, true, false, 1, true},
      {"cursor, Windows Vista, hook", 1, 0x600, true, false, 1, true},
      {"redraw turned off: still merged", 1, 0x601, true, true, 0, true},
      {"no hook", 1, 0x601, false, false, 0, false},
      {"cursor off", 0, 0x601, true, false, 0, false},
      {"another OS version", 1, 0x602, true, false, 0, false},
  };
  const uint32_t osVersion = g_ztOsVersion;
  uint32_t fence = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t boxes[4][2][4] = {{{50, 10, 200, 500}, {50, 10, 200, 500}},
                                     {{100, 100, 200, 200}, {100, 100, 200, 200}},
                                     {{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, {20, 30, 40, 50}},
                                     {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    std::memcpy(g.dirtyBoxes, boxes, sizeof(boxes));
    std::memset(g.cursorMovedFlags, 0, sizeof(g.cursorMovedFlags));
    DmaBufferPrivateData pd{};
    const uint32_t rects[3][4] = {{10, 20, 300, 400}, {1, 1, 2, 2}, {5, 6, 7, 8}};
    std::memcpy(pd.presentRects, rects, sizeof(rects));
    pd.sourceMask = 0x5;
    DXGKARG_SUBMITCOMMAND args{};
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.SubmissionFenceId = ++fence;
    a->softwareCursorEnabled = r.cursor;
    g_ztOsVersion = r.os;
    g.cursorRedrawHook = r.hook ? countRedraw : nullptr;
    g.cursorRedrawDisabled = r.disabled;
    g_redraws = 0;
    ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
    a->softwareCursorEnabled = 0;
    g_ztOsVersion = osVersion;
    EXPECT_EQ(g_redraws, r.redraws);
    if (!r.merged) {
      EXPECT_EQ(std::memcmp(g.dirtyBoxes, boxes, sizeof(boxes)), 0);
      EXPECT_EQ(pd.sourceMask, 0x5u);
      EXPECT_EQ(pd.presentRects[0][2], 300u);
      continue;
    }
    const uint32_t merged[4][2][4] = {{{10, 10, 300, 500}, {10, 10, 300, 500}},
                                      {{100, 100, 200, 200}, {100, 100, 200, 200}},
                                      {{5, 6, 7, 8}, {5, 6, 40, 50}},
                                      {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    for (uint32_t s = 0; s < 4; ++s)
      for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t k = 0; k < 4; ++k)
          EXPECT_EQ(g.dirtyBoxes[s][b][k], merged[s][b][k]) << "source " << s << " box " << b << " word " << k;
    EXPECT_EQ(g.cursorMovedFlags[0], 0xAu);
    EXPECT_EQ(g.cursorMovedFlags[1], 0u);
    EXPECT_EQ(g.cursorMovedFlags[2], 0xAu);
    EXPECT_EQ(pd.sourceMask, 0u);
    for (uint32_t s = 0; s < 3; ++s) {
      const uint32_t empty[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
      EXPECT_EQ(std::memcmp(pd.presentRects[s], empty, sizeof(empty)), 0) << "source " << s;
    }
  }
  g.cursorRedrawHook = nullptr;
  g.cursorRedrawDisabled = 0;
}

// The submission lock: the clock-control pair when installed, else the
// software cursor's spin lock, held while the redraw hook runs.
TEST_F(SubmissionRules, CursorSpinLockIsTheFallBackLock) {
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  auto* savedEnter = a->clockChangeEnter;
  auto* savedLeave = a->clockChangeLeave;
  const uint32_t osVersion = g_ztOsVersion;
  struct Row {
    const char* name;
    bool pair;
    uint32_t pairEnters;
    bool spinLockHeld;
  } rows[] = {{"clock-control pair", true, 1, false}, {"cursor spin lock", false, 0, true}};
  uint32_t fence = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->clockChangeEnter = r.pair ? pairEnter : nullptr;
    a->clockChangeLeave = r.pair ? pairLeave : nullptr;
    g_cursorLock = 0;
    g.cursorSpinLock = &g_cursorLock;
    g.cursorRedrawHook = countRedraw;
    a->softwareCursorEnabled = 1;
    g_ztOsVersion = 0x601;
    g_pairEnters = 0;
    g_lockHeld = false;
    DmaBufferPrivateData pd{};
    DXGKARG_SUBMITCOMMAND args{};
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.SubmissionFenceId = ++fence;
    // The first submission starts the engine outside the test's lock.
    if (fence == 1) {
      g.cursorSpinLock = nullptr;
      a->clockChangeEnter = nullptr;
      ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
      g.cursorSpinLock = &g_cursorLock;
      a->clockChangeEnter = r.pair ? pairEnter : nullptr;
      args.SubmissionFenceId = ++fence;
      g_lockHeld = false;
    }
    ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
    EXPECT_EQ(g_pairEnters, r.pairEnters);
    EXPECT_EQ(g_lockHeld, r.spinLockHeld);
    EXPECT_EQ(g_cursorLock, 0u) << "released";
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  }
  a->clockChangeEnter = savedEnter;
  a->clockChangeLeave = savedLeave;
  g.cursorSpinLock = nullptr;
  g.cursorRedrawHook = nullptr;
  a->softwareCursorEnabled = 0;
  g_ztOsVersion = osVersion;
}

// The engine code is set with the submission state: the chip-14 paging
// wait carries its low four bits (22 & 0xF = 6).
TEST_F(SubmissionRules, EngineCodeOfTheChip14PagingWait) {
  AdapterContext* a = adapter();
  EXPECT_EQ(g_ztEngineCode, 22u);
  a->genericChipId = 14;
  a->gpu.syncCounter = 0x12344;
  uint32_t words[38] = {};
  ZtgmEmitPagingFlush(a, words, 0x10000000, 0x1000);
  EXPECT_EQ(words[3], 0x440C2345u);
  EXPECT_EQ(words[4], 0x440D2345u);
}

}  // namespace
