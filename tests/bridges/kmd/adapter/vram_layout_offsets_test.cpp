// Video memory size and the top-down reservation layout.
#include "adapter/bios_services.h"
#include "adapter/vram_layout.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// Binds the adapter in SetUp and leaves the board's memory size to the simulated BIOS, unlike a
// test that writes the sizes itself.
class VramLayout : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    ASSERT_TRUE(Bind());
    adapter->systemMemorySize = 0x80000000u;  // 2 GB: 768 MB of GART memory
    adapter->genericChipId = 16;              // reserved top 0x40000
  }
  // Stores the queried size and the reserved top, the two inputs the layout starts from. A test
  // that changes the BIOS size has to call it again before the next layout.
  void Measure() {
    adapter->videoMemorySize = ZtgmQueryVideoMemorySize(adapter);
    adapter->reservedTop = ZtgmComputeReservedTop(adapter);
  }
};

TEST_F(VramLayout, OffsetsOfA256MegabyteBoard) {
  Measure();
  ASSERT_EQ(adapter->videoMemorySize, 0x10000000u);
  ASSERT_EQ(adapter->reservedTop, 0x40000u);
  ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
  EXPECT_EQ(adapter->invisibleSize, 0u);
  EXPECT_EQ(adapter->gartTableSize, 768u * 1024);
  EXPECT_EQ(adapter->pageTableSize, 0x40000u);
  EXPECT_EQ(adapter->gartTableOffset, 0xFE40000u);
  // From here each offset is the one before less a region: 0x40000 for the cursor, then 0x100000,
  // 0xD000, 0x200000 twice and 0x1000. The available size is another 0x2000 lower.
  EXPECT_EQ(adapter->cursorBase, 0xFE00000u);
  EXPECT_EQ(adapter->region1MOffset, 0xFD00000u);
  EXPECT_EQ(adapter->regionC9C4Offset, 0xFCF3000u);
  EXPECT_EQ(adapter->region2MOffsets[0], 0xFAF3000u);
  EXPECT_EQ(adapter->region2MOffsets[1], 0xF8F3000u);
  EXPECT_EQ(adapter->region4KOffset, 0xF8F2000u);
  EXPECT_EQ(adapter->availableMemory, 0xF8F0000u);
}

TEST_F(VramLayout, SeveralSizesStayOrderedAndInside) {
  // The BIOS reports units of 64 KB, so 1024 units are 0x4000000 bytes. The 4 MB and 0 cases
  // cannot hold the regions, yet the layout must still succeed.
  struct Case {
    uint32_t units64k;
    uint32_t size;
  } cases[] = {{1024, 0x4000000}, {2048, 0x8000000}, {4096, 0x10000000}, {64, 0x400000}, {0, 0}};
  for (const Case& c : cases) {
    ztplat::biosBoard().videoMemory64k = c.units64k;
    Measure();
    ASSERT_EQ(adapter->videoMemorySize, c.size);
    ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
    const uint32_t offsets[] = {adapter->gartTableOffset,   adapter->cursorBase,         adapter->region1MOffset,
                                adapter->regionC9C4Offset,  adapter->region2MOffsets[0], adapter->region2MOffsets[1],
                                adapter->region4KOffset,    adapter->availableMemory};
    for (size_t i = 0; i < sizeof(offsets) / sizeof(offsets[0]); ++i) {
      // Offsets are unsigned, so a subtraction past zero would show up as a value near 4 GB and
      // fail this bound. For size 0 the bound forces each offset to 0.
      EXPECT_LE(offsets[i], c.size) << "size " << c.size << " region " << i << ": no wrap below zero";
      if (i) {
        EXPECT_LE(offsets[i], offsets[i - 1]) << "size " << c.size << " region " << i;
      }
    }
    if (c.size >= 0x4000000) {
      EXPECT_GT(adapter->availableMemory, 0u);
    }
  }
}

TEST_F(VramLayout, SizeQueryFailureAndOverride) {
  // With the BIOS call removed the query fails and falls back to 64 MB, with a message.
  ztplat::biosRemoveFunction("CBiosInt10");
  ClearPrinted();
  EXPECT_EQ(ZtgmQueryVideoMemorySize(adapter), 0x4000000u);
  EXPECT_NE(Printed().find("Query memory size failed, assume 64MB memory size!!!!\n"), std::string::npos);
  ztplat::biosRestoreFunctions();
  ztplat::biosBoard().videoMemory64k = 2048;  // 128 MB
  // An override counts from 64 MB up to the size the BIOS reports, here 128 MB. Values of 48 and
  // 144 MB fall outside and leave the reported size in place.
  SetDword(u"ZTGDW_VideoMemorySizeOverride", 0x3000000);
  EXPECT_EQ(ZtgmQueryVideoMemorySize(adapter), 0x8000000u) << "48 MB is below the floor";
  SetDword(u"ZTGDW_VideoMemorySizeOverride", 0x4000000);
  EXPECT_EQ(ZtgmQueryVideoMemorySize(adapter), 0x4000000u) << "exactly 64 MB is taken";
  SetDword(u"ZTGDW_VideoMemorySizeOverride", 0x6000000);
  EXPECT_EQ(ZtgmQueryVideoMemorySize(adapter), 0x6000000u);
  SetDword(u"ZTGDW_VideoMemorySizeOverride", 0x9000000);
  EXPECT_EQ(ZtgmQueryVideoMemorySize(adapter), 0x8000000u) << "only lowers";
}

TEST_F(VramLayout, ForcedVisibleSizeIsNormalisedAndWrittenBack) {
  // Non-zero values are brought into the range 32 to 256, so 8 becomes 32 and 4096 becomes 256,
  // while 0 stays 0. The value is set anew each round because the layout overwrites it.
  struct Case {
    uint32_t value, written;
  } cases[] = {{8, 32}, {4096, 256}, {0, 0}, {64, 64}};
  Measure();
  for (const Case& c : cases) {
    SetDword(u"ZTGDW_ForcedFBCPUVisibleSize", c.value);
    ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
    ULONG back = 0;
    ASSERT_EQ(ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(u"ZTGDW_ForcedFBCPUVisibleSize"), &back), 0u);
    EXPECT_EQ(back, c.written);
    EXPECT_EQ(adapter->cpuVisibleSize, 0x10000000u);
  }
}

// Only ZTGDW_CModelNPHOnOLM = 5 places the C model's 2048-byte scratch area,
// 2048-aligned below the GART table; the hardware pointer buffer goes below it.
TEST_F(VramLayout, CModelScratchAreaOnlyForFive) {
  // For 5 the scratch area starts at 0xFE40000 - 2048 = 0xFE3F800. The cursor is then 0xFE3F800 -
  // 0x40000 = 0xFDFF800, rounded down to 16 KB: 0xFDFC000.
  struct Case {
    uint32_t value;
    uint32_t scratchOffset, scratchSize, cursor;
  } cases[] = {{1, 0, 0, 0xFE00000}, {5, 0xFE3F800, 2048, 0xFDFC000}, {0, 0, 0, 0xFE00000}};
  Measure();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetDword(u"ZTGDW_CModelNPHOnOLM", c.value);
    // The fields are cleared so that the case after 5 cannot pass or fail on the area left by it.
    adapter->cmodelScratchOffset = 0;
    adapter->cmodelScratchSize = 0;
    ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
    EXPECT_EQ(adapter->gartTableOffset, 0xFE40000u);
    EXPECT_EQ(adapter->cmodelScratchOffset, c.scratchOffset);
    EXPECT_EQ(adapter->cmodelScratchSize, c.scratchSize);
    EXPECT_EQ(adapter->cursorBase, c.cursor);
  }
}

TEST_F(VramLayout, LinkedAdaptersShareTheGartLimit) {
  adapter->systemMemorySize = 0xFFFFFFFFu;  // 1792 MB of GART memory
  adapter->linkedCount = 3;                 // 3 x 1792 MB is over the 4096 MB limit
  Measure();
  ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
  // The 4096 MB limit is divided by three in whole megabytes, 1365 MB for each adapter, and the
  // table takes 1 KB for each MB.
  EXPECT_EQ(adapter->gartTableSize, (4096u / 3) * 1024);
  EXPECT_EQ(adapter->pageTableSize, 2 * 0x40000u) << "times n - 1";
}

TEST_F(VramLayout, ShareInfoWords) {
  Measure();
  ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);
  // Set after the layout, so the words follow from these numbers: (65536 - 16) pages of 4 KB are
  // 0xFFF0000. That is below the 0x30000000 budget and therefore also becomes word 13.
  adapter->gartMemoryMb = 256;
  adapter->gartPagesInUse = 16;
  ZtgmFillShareInfo(adapter);
  EXPECT_EQ(shareInfo[11], 0x80000000u);
  EXPECT_EQ(shareInfo[12], (256u * 256 - 16) * 4096);
  EXPECT_EQ(shareInfo[13], 0x30000000u < shareInfo[12] ? 0x30000000u : shareInfo[12]);
  EXPECT_EQ(shareInfo[14], adapter->availableMemory);
  EXPECT_EQ(shareInfo[15], 0u);
}

}  // namespace
}  // namespace k3_test
