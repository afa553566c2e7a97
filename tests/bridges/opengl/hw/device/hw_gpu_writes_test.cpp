// Write marks of chip resources and the flushes the reads after them ask
// for: a texture read of a level the chip wrote (colour, depth or stencil)
// flushes once, a read of another level does not, and a kept depth or
// stencil plane asks for nothing.
#include "hw/device/hw_gpu_writes.h"

#include <gtest/gtest.h>

#include <memory>

#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "hw/device/hw_context.h"

namespace zticd {
namespace {

struct Resource {
  CilResource r{};
  CilSubresource subs[4]{};
  Resource(uint32_t usage, uint32_t levels) {
    r.usage = usage;
    r.dimension = kCilDimTex2D;
    r.mipLevels = levels;
    r.arraySize = 1;
    r.subresourceCount = levels;
    r.subresources = subs;
  }
};

TEST(HwGpuWrites, ATextureReadAfterAWriteFlushesOnceAndOnlyForTheLevelsItReads) {
  struct Row {
    const char* name;
    uint32_t usage;
    uint32_t markFlags, markLevel;
    uint32_t readLevel;
    uint16_t flagsAfterMark;
    uint32_t flushPending, lastFlushed;
  };
  const Row rows[] = {
      {"stencil-only resource written: stencil written 0x10, the read flushes", 0x4, 0x4, 0, 0, 0x10, 0x20, 1},
      {"depth resource written: depth written 0x4, the read flushes", 0x2, 0x4, 0, 0, 0x4, 0x20, 1},
      {"depth kept (mark 0x2): no flush", 0x2, 0x2, 0, 0, 0x2, 0, 0},
      {"stencil kept (mark 0x8): no flush", 0x4, 0x8, 0, 0, 0x8, 0, 0},
      {"colour written on level 0: the read of level 0 flushes", 0x1, 0x1, 0, 0, 0x1, 0x20, 1},
      {"colour written on level 1, level 0 read: no flush", 0x1, 0x1, 1, 0, 0x1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto hw = std::make_unique<HwContext>();
    Resource res(row.usage, 2);
    const HwResourceRange marked = {&res.r, row.markLevel, 1, 1};
    hwMarkResourceWritten(&marked, hw.get(), row.markFlags);
    EXPECT_EQ(res.subs[row.markLevel].writeFlags, row.flagsAfterMark);
    EXPECT_EQ(res.subs[row.markLevel].writeSequence, 1u);
    EXPECT_EQ(hw->device.waitPending, 0x20u);
    const HwResourceRange read = {&res.r, row.readLevel, 1, 1};
    hwCheckResourceReads(hw.get(), &read, 0x20);
    EXPECT_EQ(hw->device.flushPending, row.flushPending);
    EXPECT_EQ(hw->lastFlushedSequence, row.lastFlushed);
    // The level read gives up its marks; another keeps them.
    EXPECT_EQ(res.subs[row.readLevel].writeFlags, 0u);
    if (row.readLevel != row.markLevel) EXPECT_EQ(res.subs[row.markLevel].writeFlags, row.flagsAfterMark);
    // A second read of the same level asks for nothing more.
    hw->device.flushPending = 0;
    hwCheckResourceReads(hw.get(), &read, 0x20);
    EXPECT_EQ(hw->device.flushPending, 0u);
  }
}

// The wait and the flush the requests turn into: on generic chips the
// engine-wait pair {0x55000008, 1, 0x55360004, 1} and the flush word
// 0x18040000; on chip class 14 the class's own forms for engine 5. Each
// clears its request.
TEST(HwGpuWrites, TheWaitAndTheFlushEmitTheirWordsAndClearTheirRequests) {
  for (const uint32_t chipClass : {16u, 14u}) {
    SCOPED_TRACE(chipClass);
    auto hw = std::make_unique<HwContext>();
    CilChipClassRecord chip = {};
    chip.chipClass = chipClass;
    hw->device.chipClass = &chip;
    uint32_t words[32] = {}, expected[32] = {};
    uint32_t* cursor = expected;
    if (chipClass == 14) {
      CilDevice reference = {};
      reference.chipClass = &chip;
      cilEmitEngineWaitClass14(&reference, 5, &cursor);
      cilEmitEngineFlushClass14(&reference, 5, &cursor);
    } else {
      for (uint32_t w : {0x55000008u, 1u, 0x55360004u, 1u, 0x18040000u}) *cursor++ = w;
    }
    hw->cmdCursor = words;
    hw->device.waitPending = 0x20;
    hw->device.flushPending = 0x20;
    hwEmitEngineWait(hw.get());
    EXPECT_EQ(hw->device.waitPending, 0u);
    EXPECT_EQ(hw->device.flushPending, 0x20u);
    hwEmitEngineFlush(hw.get());
    EXPECT_EQ(hw->device.flushPending, 0u);
    ASSERT_EQ(hw->cmdCursor - words, cursor - expected);
    for (ptrdiff_t i = 0; i < cursor - expected; ++i) EXPECT_EQ(words[i], expected[i]) << i;
  }
}

}  // namespace
}  // namespace zticd
