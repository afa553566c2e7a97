// The adapter's engine: the command FIFO restarting the ring and kicking its
// tail, the ring with a call into a DMA buffer, register writes, a flush
// packet, a fence write and the wrap at the ring's end; GPU addresses through
// the GART; the interrupt controller's latch, enables and vertical blanks.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
