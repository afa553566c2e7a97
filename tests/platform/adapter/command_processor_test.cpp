// The adapter's engine: the command FIFO restarting the ring and kicking its
// tail, the ring with a call into a DMA buffer, register writes, a flush
// packet, a fence write and the wrap at the ring's end; GPU addresses through
// the GART; the interrupt controller's latch, enables and vertical blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kFence = 0x300000;

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
  }
  void TearDown() override { adapterDestroy(a_); }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(a_) + offset); }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      *local(offset) = w;
      offset += 4;
    }
  }
  // One burst through the command FIFO window.
  void fifo(std::initializer_list<uint32_t> words) {
    uint32_t at = 0x10000;
    for (uint32_t w : words) {
      adapterRegWrite(a_, kAdapterMmio, at, 4, w);
      at += 4;
    }
  }
  void mmio(uint32_t offset, uint32_t value) { adapterRegWrite(a_, kAdapterMmio, offset, 4, value); }
  // Writes `words` at kBuffer, calls them from the ring word at kRing + 128,
  // moves the ring's write offset past that call and runs the engine.
  void runCalledBuffer(const std::vector<uint32_t>& words) {
    uint32_t at = kBuffer;
    for (uint32_t w : words) {
      *local(at) = w;
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(words.size()) - 1) << 2), kBuffer});
    fifo({0x240000C8, 136, 0, 0});
    adapterRunCommands(a_);
  }
  // The executed commands without the no-ops.
  std::vector<AdapterCommand> commands() {
    std::vector<AdapterCommand> log;
    for (const AdapterCommand& c : adapterExecutedCommands(a_))
      if (c.kind != kCmdNop) log.push_back(c);
    return log;
  }
  std::vector<AdapterCommandKind> kinds() {
    std::vector<AdapterCommandKind> k;
    for (const AdapterCommand& c : commands()) k.push_back(c.kind);
    return k;
  }
  ZtAdapter* a_ = nullptr;
};

TEST_F(Engine, RingCallsBufferWritesFenceAndWraps) {
  put(kRing, {128, 64, 0x1000});  // control block of a 4 KB ring
  fifo({0x2C000000, kRing, 0, 0});
  EXPECT_EQ(adapterRingReadOffset(a_), 128u);
  put(kBuffer, {0x24010040, 7, 8, 0x55000008, 5, 0x55360004, 5, 0x18040000});
  put(kRing + 128, {0x2000001C, kBuffer, 0x43008001, kFence, 9, 0xABC});
  mmio(0x854C, 0x4);
  mmio(0x80C0, 0x10000);
  fifo({0x240000C8, 152, 0, 0});
  EXPECT_EQ(adapterRingTail(a_), 152u);
  EXPECT_EQ(adapterRunCommands(a_), 2u);
  EXPECT_EQ(kinds(), (std::vector<AdapterCommandKind>{kCmdRingBase, kCmdTail, kCmdCall, kCmdRegisterWrite, kCmdFlush,
                                                      kCmdFence}));
  const std::vector<AdapterCommand> log = commands();
  EXPECT_EQ(log[2].source, kFromRing);
  EXPECT_EQ(log[2].position, 128u);
  EXPECT_EQ(log[2].b, 8u) << "dwords called";
  EXPECT_EQ(log[3].source, kFromBuffer);
  EXPECT_EQ(log[3].position, kBuffer);
  EXPECT_EQ(log[4].a, 22u) << "flush type";
  EXPECT_EQ(log[4].b, 5u) << "flush value";
  EXPECT_EQ(adapterEngineRegister(a_, 0, 0x10), 7u);
  EXPECT_EQ(adapterEngineRegister(a_, 0, 0x11), 8u);
  EXPECT_EQ(*local(kFence), 9u);
  EXPECT_EQ(*local(kFence + 4), 0xABCu) << "the ring offset lands in the next word";
  EXPECT_EQ(adapterRingReadOffset(a_), 152u);
  // The fence write's interrupt bit: status 2 bit 0x4, latched by the write of status 1.
  EXPECT_TRUE(ntosInterruptPending(adapterBoard(a_).interruptVector));
  mmio(0x8574, 0);
  EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x8578, 4), 0x4u);
  mmio(0x8574, 0);
  EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x8578, 4), 0u) << "acknowledged";

  // A skip to the ring's end wraps to the first command after the control block.
  put(kRing + 152, {0x400000u | ((0x1000 - 152) / 4 - 1)});
  put(kRing + 64, {0x441C0001, 0x441D0001});
  adapterClearExecutedCommands(a_);
  fifo({0x240000C8, 72, 0, 0});
  EXPECT_EQ(adapterRunCommands(a_), 3u);
  EXPECT_EQ(kinds(), (std::vector<AdapterCommandKind>{kCmdTail, kCmdSkip, kCmdSync, kCmdSync}));
  EXPECT_EQ(adapterRingReadOffset(a_), 72u);
}


// The engine wait alone (0x55000008, 1, 0x55360004, 1) is two packets of
// two dwords: the register write after it runs (it was swallowed as the
// last dword of a five-dword flush), and a flush after a wait is still one
// flush.
TEST_F(Engine, AnEngineWaitWithoutItsFlushLeavesTheNextPacketToRun) {
  put(kRing, {128, 64, 0x1000});
  fifo({0x2C000000, kRing, 0, 0});
  adapterClearExecutedCommands(a_);
  runCalledBuffer({0x55000008, 1, 0x55360004, 1, 0x24000040, 7, 0x55000008, 5, 0x55360004, 5, 0x18040000, 0x24000044,
                   9});
  EXPECT_EQ(adapterEngineRegister(a_, 0, 0x10), 7u);
  EXPECT_EQ(adapterEngineRegister(a_, 0, 0x11), 9u);
  const std::vector<AdapterCommandKind> k = kinds();
  EXPECT_EQ(std::count(k.begin(), k.end(), kCmdFlush), 1) << "the flush after the wait";
  EXPECT_EQ(std::count(k.begin(), k.end(), kCmdRegisterWrite), 2);
}
TEST_F(Engine, StallHoldsTheRingAndCallsNestOnlySoDeep) {
  put(kRing, {128, 64, 0x1000});
  fifo({0x2C000000, kRing, 0, 0});
  // Each buffer calls itself.
  put(kBuffer, {0x20000004, kBuffer});
  put(kRing + 128, {0x20000004, kBuffer});
  adapterSetEngineStall(a_, true);
  fifo({0x240000C8, 136, 0, 0});
  EXPECT_EQ(adapterRunCommands(a_), 0u);
  adapterSetEngineStall(a_, false);
  adapterRunCommands(a_);
  std::string text;
  EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineNestedTooDeep);
  EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x3009C, 4), 0x80000003u);
  EXPECT_EQ(text, "calls nested too deep");
  adapterResetEngine(a_);
  EXPECT_EQ(adapterEngineStatus(a_), kEngineRunning);
  EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x3009C, 4), 0u);
  EXPECT_EQ(adapterRingReadOffset(a_), 136u) << "the reset drops what was queued";
}

TEST_F(Engine, GartTranslatesSystemPages) {
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = 0xFFFFFFFF;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 2 * 4096);
  ASSERT_NE(mdl, nullptr);
  const PFN_NUMBER* pages = MmGetMdlPfnArray(mdl);
  const uint64_t memory = adapterVideoMemorySize(a_);
  constexpr uint32_t kTable = 0x400000;
  put(kTable, {static_cast<uint32_t>(pages[0]) * 16 + 4, static_cast<uint32_t>(pages[1]) * 16 + 0xC,
               static_cast<uint32_t>(pages[1]) * 16});
  adapterSetGart(a_, adapterVideoMemoryPhysical(a_) + kTable, 3, 0, memory);
  const uint32_t value = 0x12345678;
  EXPECT_TRUE(adapterGpuWrite(a_, memory + 0x1000 + 8, &value, 4));
  uint32_t back = 0;
  ASSERT_TRUE(ntosPhysicalRead((uint64_t{pages[1]} << 12) + 8, &back, 4));
  EXPECT_EQ(back, value);
  EXPECT_TRUE(adapterGpuRead(a_, memory + 8, &back, 4));
  EXPECT_FALSE(adapterGpuRead(a_, memory + 0x2000, &back, 4)) << "entry without the valid bit";
  EXPECT_FALSE(adapterGpuRead(a_, memory + 0x3000, &back, 4)) << "past the table";
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

// The engine's GART registers, as the engine initialisation writes them
// (block 2 from 196, seven values): the fourth holds the table's offset in
// local memory (>> 5, << 6), the fifth the entry count less two (<< 12)
// with bit 0 as its enable.
TEST_F(Engine, GartRegistersPlaceTheTableInLocalMemory) {
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = 0xFFFFFFFF;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 2 * 4096);
  ASSERT_NE(mdl, nullptr);
  const PFN_NUMBER* pages = MmGetMdlPfnArray(mdl);
  const uint64_t memory = adapterVideoMemorySize(a_);
  constexpr uint32_t kTable = 0x400000;
  put(kTable, {static_cast<uint32_t>(pages[0]) * 16 + 4, static_cast<uint32_t>(pages[1]) * 16 + 0xC,
               static_cast<uint32_t>(pages[1]) * 16, static_cast<uint32_t>(pages[0]) * 16 + 4});
  uint32_t back = 0;
  fifo({0x24060B10, 0xFFFFF201, 0, 0, 0x800000, 0x00002000, 0, 0});
  EXPECT_FALSE(adapterGpuRead(a_, memory + 8, &back, 4)) << "without the enable bit";
  fifo({0x24060B10, 0xFFFFF201, 0, 0, 0x800000, 0x00001001, 0, 0});
  const uint32_t value = 0x12345678;
  EXPECT_TRUE(adapterGpuWrite(a_, memory + 0x1000 + 8, &value, 4));
  ASSERT_TRUE(ntosPhysicalRead((uint64_t{pages[1]} << 12) + 8, &back, 4));
  EXPECT_EQ(back, value);
  EXPECT_TRUE(adapterGpuRead(a_, memory + 8, &back, 4));
  EXPECT_FALSE(adapterGpuRead(a_, memory + 0x2000, &back, 4)) << "entry without the valid bit";
  EXPECT_FALSE(adapterGpuRead(a_, memory + 0x3000, &back, 4)) << "past the three entries";
  adapterSetGart(a_, 0, 0, 0, memory);
  EXPECT_FALSE(adapterGpuRead(a_, memory + 8, &back, 4)) << "the control interface takes over";
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

TEST_F(Engine, VerticalBlanksNeedTheirEnableAndTheMasterEnable) {
  const uint32_t vector = adapterBoard(a_).interruptVector;
  adapterSetVblankPeriod(a_, 1, 10);
  ntosAdvanceClock(10);
  EXPECT_FALSE(ntosInterruptPending(vector)) << "nothing enabled";
  mmio(0x8508, 0x4);
  EXPECT_FALSE(ntosInterruptPending(vector)) << "master enable off";
  mmio(0x80C0, 0x10000);
  EXPECT_TRUE(ntosInterruptPending(vector)) << "the pending blank is released by the master enable";
  EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x80C4, 4), 1u);
  mmio(0x8574, 0);
  EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x8574, 4), 0x4u) << "controller 2's bit";
  adapterSetVblankPeriod(a_, 1, 0);
}

// A command buffer's header reaches the chip as four zero words: each is a
// no-op of one dword, and the first command behind them runs.
TEST_F(Engine, ZeroedHeaderWordsAreFourNoOpsBeforeTheFirstCommand) {
  put(kRing, {128, 64, 0x1000});
  fifo({0x2C000000, kRing, 0, 0});
  adapterClearExecutedCommands(a_);
  runCalledBuffer({0, 0, 0, 0, 0x24010040, 7, 8});
  ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
  std::vector<AdapterCommand> buffer;
  for (const AdapterCommand& c : adapterExecutedCommands(a_))
    if (c.source == kFromBuffer) buffer.push_back(c);
  ASSERT_EQ(buffer.size(), 5u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(buffer[i].kind, kCmdNop);
    EXPECT_EQ(buffer[i].position, kBuffer + 4 * i);
  }
  EXPECT_EQ(buffer[4].kind, kCmdRegisterWrite);
  EXPECT_EQ(buffer[4].position, kBuffer + 16);
  EXPECT_EQ(adapterEngineRegister(a_, 0, 16), 7u);
  EXPECT_EQ(adapterEngineRegister(a_, 0, 17), 8u);
}

// Chip 14 keeps its ring in registers: base (MMIO 0x30054, low 12 bits
// dropped), size (0x30050, bits 25-12), tail (0x3004C) and read offset
// (0x30048, which the engine also publishes as it moves on).
TEST(EngineKorvu, RingRegistersPlaceTheRingAndItsReadOffsetFollows) {
  ntosReset();
  AdapterBoard board = adapterDefaultBoard();
  board.deviceId = 0x6122;
  ZtAdapter* a = adapterCreate(board);
  ASSERT_NE(a, nullptr);
  auto* memory = reinterpret_cast<uint32_t*>(adapterVideoMemory(a));
  const uint32_t words[] = {0x24010040, 7, 8, 0x54005803};
  std::memcpy(memory + (kRing + 64) / 4, words, sizeof(words));
  adapterRegWrite(a, kAdapterMmio, 0x30054, 4, kRing | 0x123);
  adapterRegWrite(a, kAdapterMmio, 0x30050, 4, 0x1FFF);  // below a page: no ring
  adapterRegWrite(a, kAdapterMmio, 0x30048, 4, 64);
  adapterRegWrite(a, kAdapterMmio, 0x3004C, 4, 64 + 16);
  EXPECT_EQ(adapterRunCommands(a, 1), 1u) << "a ring of 0x1000 bytes";
  EXPECT_EQ(adapterRingReadOffset(a), 64u + 12);
  EXPECT_EQ(adapterRegPeek(a, kAdapterMmio, 0x30048, 4), 64u + 12);
  EXPECT_EQ(adapterEngineRegister(a, 0, 17), 8u);
  EXPECT_EQ(adapterRunCommands(a), 1u);
  EXPECT_EQ(adapterRingReadOffset(a), 64u + 16);
  adapterDestroy(a);
}

}  // namespace

// The paging words: DMA copies and 2D fills and copies through local memory
// and the GART. Each row's buffer is called from the ring; the probes read
// GPU addresses afterwards (source words are 0xC0DE0000 + index, target
// words start as 0xEEEEEEEE). A stopped engine has moved nothing.
TEST_F(Engine, PagingWordsMoveBytesOrStopBeforeTouchingMemory) {
  constexpr uint32_t kSrc = 0x500000;
  constexpr uint32_t kDst = 0x600000;
  constexpr uint32_t kTable = 0x400000;
  constexpr uint32_t kSentinel = 0xEEEEEEEE;
  const auto memory = static_cast<uint32_t>(adapterVideoMemorySize(a_));
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = 0xFFFFFFFF;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 2 * 4096);
  ASSERT_NE(mdl, nullptr);
  const PFN_NUMBER* pages = MmGetMdlPfnArray(mdl);
  put(kTable, {static_cast<uint32_t>(pages[0]) * 16 + 4, static_cast<uint32_t>(pages[1]) * 16 + 4, 0});
  adapterSetGart(a_, adapterVideoMemoryPhysical(a_) + kTable, 3, 0, memory);

  struct Probe {
    uint32_t address;
    uint32_t value;
  };
  struct Case {
    const char* name;
    std::vector<uint32_t> buffer;
    uint32_t status;
    std::vector<Probe> probes;
  };
  const uint32_t g = memory;  // first GART page
  const std::vector<Case> cases = {
      {"copy in local memory",
       {0x30000004u | 0x80u << 4, kSrc, kDst},
       kEngineRunning,
       {{kDst, 0xC0DE0000}, {kDst + 0x7C, 0xC0DE001F}, {kDst + 0x80, kSentinel}}},
      {"copy into two GART pages",
       {0x30000004u | 0x1800u << 4, kSrc, g},
       kEngineRunning,
       {{g, 0xC0DE0000}, {g + 0xFFC, 0xC0DE03FF}, {g + 0x1000, 0xC0DE0400}, {g + 0x17FC, 0xC0DE05FF},
        {g + 0x1800, kSentinel}}},
      {"copy back out of the GART",
       {0x30000004u | 0x20u << 4, kSrc, g + 0x1000, 0x30000004u | 0x20u << 4, g + 0x1000, kDst + 0x20},
       kEngineRunning,
       {{kDst + 0x1C, kSentinel}, {kDst + 0x20, 0xC0DE0000}, {kDst + 0x3C, 0xC0DE0007}, {kDst + 0x40, kSentinel}}},
      {"2D fill of three rows of a page",
       {0x25006810, 0xA5A5A5A5, 0x25006804, 0xFFFFFFFF, 0x25016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x11F0A780, kDst,
        0x501000, 0, (3u << 13) | 0x400},
       kEngineRunning,
       {{kDst, 0xA5A5A5A5}, {kDst + 0x2FFC, 0xA5A5A5A5}, {kDst + 0x3000, kSentinel}}},
      {"2D copy of two rows of 16 bytes at pitch 64",
       {0x25006804, 0xFFFFFFFF, 0x11CCB100, kDst, 0x500040, kSrc, 0x500040, 0, 0, (2u << 13) | 4},
       kEngineRunning,
       {{kDst, 0xC0DE0000}, {kDst + 0xC, 0xC0DE0003}, {kDst + 0x10, kSentinel}, {kDst + 0x40, 0xC0DE0010},
        {kDst + 0x4C, 0xC0DE0013}, {kDst + 0x50, kSentinel}}},
      {"byte-form copy of 6 bytes between odd addresses",
       {0x30000000u | 6u << 4, kSrc + 1, kDst + 3},
       kEngineRunning,
       {{kDst, 0x00EEEEEE}, {kDst + 4, 0x0001C0DE}, {kDst + 8, 0xEEEEEEDE}}},
      {"byte-form copy into a GART page",
       {0x30000000u | 5u << 4, kSrc + 2, g + 1},
       kEngineRunning,
       {{g, 0x01C0DEEE}, {g + 4, 0xEEEEDE00}}},
      {"2D copy between surfaces the registers name",
       {0x25006804, 0xFFFFFFFF, 0x25036830, kDst, 0x500040, kSrc, 0x500040, 0x11CC2100, 0, 0, (2u << 13) | 4},
       kEngineRunning,
       {{kDst, 0xC0DE0000}, {kDst + 0xC, 0xC0DE0003}, {kDst + 0x10, kSentinel}, {kDst + 0x40, 0xC0DE0010},
        {kDst + 0x4C, 0xC0DE0013}, {kDst + 0x50, kSentinel}}},
      {"wide 2D copy of host data from memory",
       {0x25006804, 0xFFFFFFFF, 0x25016830, kDst, 0x500040, 0x59CC2E00, 0, (1u << 16) | 3, 0x80000001, kSrc + 8,
        12u | 64u << 16},
       kEngineRunning,
       {{kDst, 0xC0DE0002}, {kDst + 8, 0xC0DE0004}, {kDst + 0xC, kSentinel}, {kDst + 0x40, kSentinel}}},
      {"wide 2D copy of host data under the clip rectangle",
       {0x25006804, 0xFFFFFFFF, 0x25016830, kDst, 0x500040, 0x59CC2E60, 1, (1u << 16) | 2, 0, (2u << 16) | 4,
        0x80000002, kSrc, 16u | 64u << 16},
       kEngineRunning,
       {{kDst, kSentinel}, {kDst + 4, 0xC0DE0001}, {kDst + 8, 0xC0DE0002}, {kDst + 0xC, kSentinel},
        {kDst + 0x40, kSentinel}, {kDst + 0x44, 0xC0DE0011}, {kDst + 0x48, 0xC0DE0012}, {kDst + 0x4C, kSentinel}}},
      {"copy running into an invalid GART entry",
       {0x30000004u | 0x2000u << 4, kSrc, g + 0x1000},
       kEngineTransferUnmapped,
       {{g + 0x1000, kSentinel}}},
      {"copy from past all memory",
       {0x30000004u | 0x40u << 4, 0xFFFFF000u, kDst},
       kEngineTransferUnmapped,
       {{kDst, kSentinel}}},
      {"copy of a size that is not whole dwords",
       {0x30000004u | 0x22u << 4, kSrc, kDst},
       kEngineTransferUnmapped,
       {{kDst, kSentinel}}},
      {"2D fill from local memory over the GART into an invalid entry",
       {0x25006810, 0xA5A5A5A5, 0x11F0A780, memory - 0x1000, 0x501000, 0, (4u << 13) | 0x400},
       kEngineTransferUnmapped,
       {{memory - 0x1000, kSentinel}, {g, kSentinel}}},
      // A tiled 32-bit target one tile across: rows 0-63 are the last tile of
      // local memory, row 64 the tile at the GART's start, of which only the
      // first two pages are mapped; nothing is drawn.
      {"2D fill of a tiled target whose second band of tiles is not all mapped",
       {0x25006810, 0xA5A5A5A5, 0x11F0A780, memory - 0x4000, 0x1500100, 0, (65u << 13) | 1},
       kEngineTransferUnmapped,
       {{g, kSentinel}}},
  };
  put(kRing, {128, 64, 0x1000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapterResetEngine(a_);
    fifo({0x2C000000, kRing, 0, 0});
    for (uint32_t i = 0; i < 0x4000 / 4; ++i) {
      const uint32_t word = 0xC0DE0000 + i;
      const uint32_t sentinel = kSentinel;
      ASSERT_TRUE(adapterGpuWrite(a_, kSrc + 4 * i, &word, 4));
      ASSERT_TRUE(adapterGpuWrite(a_, kDst + 4 * i, &sentinel, 4));
      if (i < 0x2000 / 4) ASSERT_TRUE(adapterGpuWrite(a_, g + 4 * i, &sentinel, 4));
      if (i < 0x1000 / 4) ASSERT_TRUE(adapterGpuWrite(a_, memory - 0x1000 + 4 * i, &sentinel, 4));
    }
    runCalledBuffer(c.buffer);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), c.status) << text;
    if (c.status) {
      EXPECT_EQ(adapterRegPeek(a_, kAdapterMmio, 0x3009C, 4), 0x80000000u | c.status);
      EXPECT_NE(text.find("0x"), std::string::npos) << "the status names the addresses: " << text;
    }
    for (const Probe& p : c.probes) {
      uint32_t v = 0;
      ASSERT_TRUE(adapterGpuRead(a_, p.address, &v, 4));
      EXPECT_EQ(v, p.value) << std::hex << "at 0x" << p.address;
    }
  }
  adapterSetGart(a_, 0, 0, 0, memory);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

// Counter words: each row's buffer is called from the ring and ends with a
// fence write of the row's number, which lands only when the stream ran past
// the counter words. Counted queries add 5 samples each; slot words start as
// 0xEEEEEEEE.
TEST_F(Engine, CounterWordsStoreTheSampleCountAndTheCompletionWord) {
  constexpr uint32_t kSlot = 0x700000;
  constexpr uint32_t kSentinel = 0xEEEEEEEE;
  struct Probe {
    uint32_t address;
    uint32_t value;
  };
  struct Case {
    const char* name;
    std::vector<uint32_t> buffer;
    uint32_t status;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {"an occlusion query opened and closed",
       {0x512B5803, kSlot, 0x516B5803, kSlot},
       kEngineRunning,
       {{kSlot, 0}, {kSlot + 4, 0}, {kSlot + 8, 0}, {kSlot + 16, 5}, {kSlot + 20, 0}, {kSlot + 24, 0},
        {kSlot + 28, 1}}},
      {"the second query starts where the first ended",
       {0x512B5800, kSlot, 0x516B5800, kSlot, 0x512B5801, kSlot + 32, 0x516B5801, kSlot + 32},
       kEngineRunning,
       {{kSlot + 16, 5}, {kSlot + 28, 1}, {kSlot + 32, 5}, {kSlot + 48, 10}, {kSlot + 60, 1}}},
      {"a close pairs with the open of its own sequence",
       {0x512B5807, kSlot, 0x512B5808, kSlot + 32, 0x516B5808, kSlot + 32, 0x516B5807, kSlot},
       kEngineRunning,
       {{kSlot, 0}, {kSlot + 16, 10}, {kSlot + 32, 0}, {kSlot + 48, 5}}},
      {"an open alone leaves the completion word",
       {0x512B5803, kSlot},
       kEngineRunning,
       {{kSlot, 0}, {kSlot + 16, kSentinel}, {kSlot + 28, kSentinel}}},
      {"a plain counter stores at the start and 16 bytes on",
       {0x51005800, kSlot, 0x51005800, kSlot + 16},
       kEngineRunning,
       {{kSlot, 0}, {kSlot + 8, 0}, {kSlot + 12, 1}, {kSlot + 16, 0}, {kSlot + 24, 0}, {kSlot + 28, 1}}},
      {"predicates write nothing",
       {0x518B1403, 0, 0x51CB1403, 0},
       kEngineRunning,
       {{kSlot, kSentinel}, {kSlot + 28, kSentinel}}},
      {"a counter store to an unmapped address stops the engine",
       {0x51005800, 0xFFFFF000},
       kEngineCallUnmapped,
       {}},
  };
  adapterSetQuerySamples(a_, 5);
  put(kRing, {128, 64, 0x1000});
  for (uint32_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    adapterResetEngine(a_);
    fifo({0x2C000000, kRing, 0, 0});
    for (uint32_t i = 0; i < 16; ++i) *local(kSlot + 4 * i) = kSentinel;
    *local(kFence) = kSentinel;
    std::vector<uint32_t> buffer = c.buffer;
    buffer.insert(buffer.end(), {0x43000001, kFence, n + 1, 0});
    runCalledBuffer(buffer);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), c.status) << text;
    EXPECT_EQ(*local(kFence), c.status ? kSentinel : n + 1) << "the stream after the counter words";
    for (const Probe& p : c.probes) EXPECT_EQ(*local(p.address), p.value) << std::hex << "at 0x" << p.address;
  }
  adapterSetQuerySamples(a_, 0);
}

// Register writes from a DMA buffer and through the command FIFO. Every row
// first sets block 22 indices 7 and 105-107 to 0x11111111 with plain writes;
// a header with bit 0 set carries (value, mask) pairs, and only the mask's
// bits change. A DMA buffer ends with a fence write, which lands only when
// the register-write packets were sized right.
TEST_F(Engine, MaskedRegisterWritesChangeOnlyTheMaskedBits) {
  struct Reg {
    uint32_t index;
    uint32_t value;
  };
  struct Case {
    const char* name;
    bool throughFifo;
    std::vector<uint32_t> words;
    std::vector<Reg> registers;  // block 22
  };
  const std::vector<Case> cases = {
      {"one masked register after sixteen plain ones",
       false,
       {0x250F5820, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x2500581D, 3,
        0x1F0007},
       {{7, 0x11001113}, {8, 0xFFFFFFFF}, {23, 0xFFFFFFFF}}},
      {"two masked registers take a value and a mask each",
       false,
       {0x250159A5, 0xFFFFFFFF, 0x40000, 0, 0xFFFF0000},
       {{105, 0x11151111}, {106, 0x00001111}, {107, 0x11111111}}},
      {"a mask of 0 changes nothing",
       false,
       {0x250259A5, 0, 0, 0, 0, 0, 0},
       {{105, 0x11111111}, {106, 0x11111111}, {107, 0x11111111}}},
      {"the 0x24 form has the same layout",
       false,
       {0x240159A5, 0xABCD0000, 0xFFFF0000, 0x0000ABCD, 0x0000FFFF},
       {{105, 0xABCD1111}, {106, 0x1111ABCD}, {107, 0x11111111}}},
      {"plain values replace the whole register",
       false,
       {0x240159A4, 0, 0xFFFFFFFF},
       {{105, 0}, {106, 0xFFFFFFFF}, {107, 0x11111111}}},
      {"masked pairs through the FIFO",
       true,
       {0x250159A5, 0x00000022, 0x000000FF, 0x33000000, 0xFF000000},
       {{105, 0x11111122}, {106, 0x33111111}, {107, 0x11111111}}},
  };
  constexpr uint32_t kPreset[] = {0x2400581C, 0x11111111, 0x240259A4, 0x11111111, 0x11111111, 0x11111111};
  put(kRing, {128, 64, 0x1000});
  for (uint32_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    adapterResetEngine(a_);
    fifo({0x2C000000, kRing, 0, 0});
    *local(kFence) = 0;
    std::vector<uint32_t> buffer(std::begin(kPreset), std::end(kPreset));
    if (c.throughFifo) {
      std::vector<uint32_t> burst = buffer;
      burst.insert(burst.end(), c.words.begin(), c.words.end());
      uint32_t at = 0x10000;
      for (uint32_t w : burst) {
        adapterRegWrite(a_, kAdapterMmio, at, 4, w);
        at += 4;
      }
    } else {
      buffer.insert(buffer.end(), c.words.begin(), c.words.end());
      buffer.insert(buffer.end(), {0x43000001, kFence, n + 1, 0});
      runCalledBuffer(buffer);
      std::string text;
      EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
      EXPECT_EQ(*local(kFence), n + 1) << "the stream after the register writes";
    }
    for (const Reg& r : c.registers)
      EXPECT_EQ(adapterEngineRegister(a_, 22, r.index), r.value) << std::hex << "index 0x" << r.index;
  }
}

// The kernel's context-switch lists save the register file into a
// context's image and load it back at the context's next submission; what
// the save list writes after the save (the colour targets' format words
// cleared) does not outlast the load. A load of an image no save wrote (the
// default image of a first submission) leaves the file as it is.
TEST_F(Engine, AContextLoadBringsBackTheRegistersItsSaveLeft) {
  constexpr uint32_t kImageA = 0x320000, kImageB = 0x330000, kImageC = 0x340000;
  struct Step {
    const char* what;
    std::vector<uint32_t> words;
    uint32_t target0, target1;  // 22:105, 22:106 after the step
  };
  const Step steps[] = {
      {"bound targets, saved, then cleared",
       {0x240159A4, 0x303CA1, 0x3C01, 0x28008000, kImageA, 0x240159A4, 0, 0},
       0,
       0},
      {"a load of an image never saved", {0x25000003, kImageB, 0, 0}, 0, 0},
      {"the load of the saved image", {0x25000003, kImageA, 0, 0}, 0x303CA1, 0x3C01},
      {"the other chip's save and load words",
       {0x240059A4, 5, 0x29000000, kImageC, 0x240059A4, 6, 0x29800000, kImageC},
       5,
       0x3C01},
  };
  put(kRing, {128, 64, 0x1000});
  fifo({0x2C000000, kRing, 0, 0});
  for (uint32_t n = 0; n < std::size(steps); ++n) {
    const Step& step = steps[n];
    SCOPED_TRACE(step.what);
    *local(kFence) = 0;
    std::vector<uint32_t> buffer = step.words;
    buffer.insert(buffer.end(), {0x43000001, kFence, n + 1, 0});
    adapterResetEngine(a_);
    fifo({0x2C000000, kRing, 0, 0});
    runCalledBuffer(buffer);
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineRunning) << text;
    EXPECT_EQ(*local(kFence), n + 1) << "the stream after the words";
    EXPECT_EQ(adapterEngineRegister(a_, 22, 105), step.target0);
    EXPECT_EQ(adapterEngineRegister(a_, 22, 106), step.target1);
  }
}

// Words of top byte 0x48 are one dword each: the counter snapshot's kind
// select (0x4800A800, 0x4810A800) and the word after the three stage states
// (0x4880F400). The register write and the fence right behind each must run,
// which they would not if bits 16-23 were taken for a data count.
TEST_F(Engine, StateSelectWordsOfTopByte0x48AreOneDwordEach) {
  put(kRing, {128, 64, 0x1000});
  for (uint32_t word : {0x4880F400u, 0x4800A800u, 0x4810A800u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << word);
    adapterResetEngine(a_);
    fifo({0x2C000000, kRing, 0, 0});
    adapterClearExecutedCommands(a_);
    *local(kFence) = 0;
    runCalledBuffer({word, 0x24005800, 0x1234, 0x43000001, kFence, 77, 0});
    std::string text;
    EXPECT_EQ(adapterEngineStatus(a_, &text), 0u) << text;
    EXPECT_EQ(adapterEngineRegister(a_, 22, 0), 0x1234u);
    EXPECT_EQ(*local(kFence), 77u);
    const std::vector<AdapterCommand> log = commands();
    auto state = std::find_if(log.begin(), log.end(), [&](const AdapterCommand& c) { return c.word == word; });
    ASSERT_NE(state, log.end());
    EXPECT_EQ(state->kind, kCmdState);
    ASSERT_NE(state + 1, log.end());
    EXPECT_EQ(state[1].kind, kCmdRegisterWrite);
    EXPECT_EQ(state[1].position, kBuffer + 4u) << "the write is the very next dword";
  }
}
