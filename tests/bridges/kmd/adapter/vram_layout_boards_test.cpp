// The top-down layout of video memory on a table of boards: every offset and
// size, the mapped chip-14 regions and the four printed lines, worked out by
// hand from the layout rules. The GART memory is 768 MB throughout (2 GB of
// system memory).
#include <cstdio>
#include <string>

#include "adapter/bios_services.h"
#include "adapter/vram_layout.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// One row: the inputs the test writes into the adapter, then the values the layout must produce.
// Sizes and offsets are in bytes, and offsets count from the start of video memory.
struct Board {
  const char* name;
  uint32_t videoMemory, reservedTop, aperture;
  uint32_t chip;
  bool packedPixel, emulation, ringInSystemMemory;
  uint32_t flags;  // feature flags 0x2, 0x100, 0x200, 0x400
  // Results.
  uint32_t invisible, gartSize, pageTables, gartOffset;
  // The ring lies directly below the GART table: 0x40000 bytes lower, or 0x1000 lower when the
  // ring itself is in system memory. For 512 MB that is 0x1FDC0000 or 0x1FDFF000.
  uint32_t ringOffset;     // chip 14 only
  bool ringWindow;         // the window at 0x1FF00000 is mapped
  uint32_t emulationPage;  // 0 when none
  // The pointer buffer takes 0x40000 bytes and its base is rounded down to 16 KB: below the
  // emulation page, 0xFDBF000 - 0x40000 = 0xFD7F000 becomes 0xFD7C000. Rows without flags 0x2,
  // 0x100 and 0x200 expect {0, base, base, 0}; the row with them expects base plus 0x20000,
  // 0x8000, 0x10000 and 0x30000.
  uint32_t cursor, cursors[4];
  // The 1 MB region starts 0x100000 below the cursor base. Flag 0x400 on the 64 MB board adds 20
  // MB under it, 0x3D00000 - 0x1400000 = 0x2900000. The 32 MB board gets no such region and has
  // the option bit set instead.
  uint32_t region1M, region20M, optionBit400;
  // These continue downwards from the lowest region above: 0xD000 bytes, twice 2 MB, then 4 KB.
  // The available size ends 0x2000 below the last one.
  uint32_t regionC9C4, region2M[2], region4K, available;
  // Placed from the top of memory below the reserved part, as 20, 20 and 16 MB, twice over:
  // 0x1FFC0000 - 0x1400000 = 0x1EBC0000, and so on down to 0x18FC0000. The invisible size is then
  // what remains between the aperture and the lowest buffer, 0x8FC0000.
  uint32_t packed[6];
  uint32_t lastBeforeCursor;  // t - 1 in the cursor line
};

// 768 MB of GART memory need a 0xC0000-byte table, 1 KB for each MB. The chip-14 sizes also
// include the page tables, so 512 MB gives 0xC0000 + 0x80000 = 0x140000; the chip-16 rows keep the
// two apart. Packed pixels raise the page tables from 0x40100 to 0x5C100, which is 1 KB for each
// of the 112 MB in the six buffers.
const Board kBoards[] = {
    {"256 MB chip 16", 0x10000000, 0x40000, 0x10000000, 16, false, false, false, 0,
     0, 0xC0000, 0x40000, 0xFE40000, 0, false, 0, 0xFE00000, {0, 0xFE00000, 0xFE00000, 0},
     0xFD00000, 0, 0, 0xFCF3000, {0xFAF3000, 0xF8F3000}, 0xF8F2000, 0xF8F0000, {}, 0xFE3FFFF},
    {"512 MB chip 16, 256 MB aperture, packed pixels", 0x20000000, 0x40000, 0x10000000, 16, true, false, false, 0,
     0x8FC0000, 0xC0000, 0x5C100, 0xFE40000, 0, false, 0, 0xFE00000, {0, 0xFE00000, 0xFE00000, 0},
     0xFD00000, 0, 0, 0xFCF3000, {0xFAF3000, 0xF8F3000}, 0xF8F2000, 0xF8F0000,
     {0x1EBC0000, 0x1D7C0000, 0x1C7C0000, 0x1B3C0000, 0x19FC0000, 0x18FC0000}, 0xFE3FFFF},
    // The same board without packed pixels: everything above the aperture
    // stays invisible and no packed-pixel buffer is placed.
    {"512 MB chip 16, 256 MB aperture", 0x20000000, 0x40000, 0x10000000, 16, false, false, false, 0,
     0xFFC0000, 0xC0000, 0x40100, 0xFE40000, 0, false, 0, 0xFE00000, {0, 0xFE00000, 0xFE00000, 0},
     0xFD00000, 0, 0, 0xFCF3000, {0xFAF3000, 0xF8F3000}, 0xF8F2000, 0xF8F0000, {0, 0, 0, 0, 0, 0}, 0xFE3FFFF},
    {"512 MB chip 14", 0x20000000, 0, 0x20000000, 14, false, false, false, 0,
     0, 0x140000, 0x80000, 0x1FE00000, 0x1FDC0000, false, 0, 0x1FD80000, {0, 0x1FD80000, 0x1FD80000, 0},
     0x1FC80000, 0, 0, 0x1FC73000, {0x1FA73000, 0x1F873000}, 0x1F872000, 0x1F870000, {}, 0x1FDBFFFF},
    {"512 MB chip 14, ring in system memory", 0x20000000, 0, 0x20000000, 14, false, false, true, 0,
     0, 0x140000, 0x80000, 0x1FE00000, 0x1FDFF000, false, 0, 0x1FDBC000, {0, 0x1FDBC000, 0x1FDBC000, 0},
     0x1FCBC000, 0, 0, 0x1FCAF000, {0x1FAAF000, 0x1F8AF000}, 0x1F8AE000, 0x1F8AC000, {}, 0x1FDFEFFF},
    {"1 GB chip 14", 0x40000000, 0, 0x40000000, 14, false, false, false, 0,
     0, 0x1C0000, 0x100000, 0x3FC40000, 0x3FC00000, true, 0, 0x3FBC0000, {0, 0x3FBC0000, 0x3FBC0000, 0},
     0x3FAC0000, 0, 0, 0x3FAB3000, {0x3F8B3000, 0x3F6B3000}, 0x3F6B2000, 0x3F6B0000, {}, 0x3FBFFFFF},
    {"1 GB chip 14, ring in system memory", 0x40000000, 0, 0x40000000, 14, false, false, true, 0,
     0, 0x1C0000, 0x100000, 0x3FC40000, 0x3FC3F000, true, 0, 0x3FBFC000, {0, 0x3FBFC000, 0x3FBFC000, 0},
     0x3FAFC000, 0, 0, 0x3FAEF000, {0x3F8EF000, 0x3F6EF000}, 0x3F6EE000, 0x3F6EC000, {}, 0x3FC3EFFF},
    {"256 MB chip 14 on the emulation platform", 0x10000000, 0, 0x10000000, 14, false, true, false, 0,
     0, 0x100000, 0x40000, 0xFE00000, 0xFDC0000, false, 0xFDBF000, 0xFD7C000, {0, 0xFD7C000, 0xFD7C000, 0},
     0xFC7C000, 0, 0, 0xFC6F000, {0xFA6F000, 0xF86F000}, 0xF86E000, 0xF86C000, {}, 0xFDBEFFF},
    {"32 MB chip 16, flags 0x2 0x100 0x200 0x400", 0x2000000, 0x40000, 0x10000000, 16, false, false, false, 0x702,
     0, 0xC0000, 0x8000, 0x1EC0000, 0, false, 0, 0x1E80000, {0x1EA0000, 0x1E88000, 0x1E90000, 0x1EB0000},
     0x1D80000, 0, 1, 0x1D73000, {0x1B73000, 0x1973000}, 0x1972000, 0x1970000, {}, 0x1EBFFFF},
    {"64 MB chip 16, flag 0x400", 0x4000000, 0x40000, 0x10000000, 16, false, false, false, 0x400,
     0, 0xC0000, 0x10000, 0x3E40000, 0, false, 0, 0x3E00000, {0, 0x3E00000, 0x3E00000, 0},
     0x3D00000, 0x2900000, 0, 0x28F3000, {0x26F3000, 0x24F3000}, 0x24F2000, 0x24F0000, {}, 0x3E3FFFF},
};

class VramBoards : public BareAdapter {};

// Formats with a single conversion ignore the second argument, so one helper serves the one-number
// and the two-number lines.
std::string hex(const char* format, uint32_t a, uint32_t b = 0) {
  char line[128];
  std::snprintf(line, sizeof(line), format, a, b);
  return line;
}

TEST_F(VramBoards, LayoutOfEveryBoard) {
  for (const Board& b : kBoards) {
    SCOPED_TRACE(b.name);
    ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
    board.memorySize = b.aperture;
    board.videoMemoryBase = 0x80000000u;
    Build(board);
    // The memory sizes, chip and flags are written directly into the built adapter, so the layout
    // runs on the row's numbers and not on values queried from the board.
    adapter->systemMemorySize = 0x80000000u;
    adapter->genericChipId = b.chip;
    adapter->videoMemorySize = b.videoMemory;
    adapter->reservedTop = b.reservedTop;
    adapter->featureByte = b.packedPixel ? kFeaturePackedPixel : 0;
    adapter->featureFlags = b.flags | (b.emulation ? kFeatureFlagEmulation : 0);
    adapter->ringInPcieMemory = b.ringInSystemMemory ? 1 : 0;
    adapter->pciCommand = 0x6;
    // Messages printed while the board was built are dropped, so the search below covers the
    // layout alone.
    ClearPrinted();
    ASSERT_EQ(ZtgmLayoutVideoMemory(adapter), 1u);

    EXPECT_EQ(adapter->cpuVisibleSize, b.aperture);
    EXPECT_EQ(adapter->invisibleSize, b.invisible);
    EXPECT_EQ(adapter->gartTableSize, b.gartSize);
    EXPECT_EQ(adapter->pageTableSize, b.pageTables);
    EXPECT_EQ(adapter->gartTableOffset, b.gartOffset);
    EXPECT_EQ(adapter->gartTablePhysical, 0x80000000ull + b.gartOffset);
    EXPECT_EQ(adapter->cursorBase, b.cursor);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(adapter->cursorAddresses[i], b.cursors[i]) << "cursor address " << i;
    EXPECT_EQ(adapter->region1MOffset, b.region1M);
    EXPECT_EQ(adapter->region20MOffset, b.region20M);
    EXPECT_EQ(adapter->displayOptionWord & 0x400, b.optionBit400 ? 0x400u : 0u);
    EXPECT_EQ(adapter->regionC9C4Offset, b.regionC9C4);
    EXPECT_EQ(adapter->region2MOffsets[0], b.region2M[0]);
    EXPECT_EQ(adapter->region2MOffsets[1], b.region2M[1]);
    EXPECT_EQ(adapter->region4KOffset, b.region4K);
    EXPECT_EQ(adapter->availableMemory, b.available);
    EXPECT_EQ(adapter->availableMemory2, b.available);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(adapter->packedPixelOffsets[i], b.packed[i]) << "packed-pixel buffer " << i;
    if (b.packedPixel) {
      EXPECT_EQ(adapter->packedPixelSizes[0], 0x1400000u);
      EXPECT_EQ(adapter->packedPixelSizes[1], 0x1400000u);
      EXPECT_EQ(adapter->packedPixelSizes[2], 0x1000000u);
    }

    // The chip-14 regions are mapped where the layout put them.
    auto hostOf = [&](uint32_t offset) {
      PHYSICAL_ADDRESS at;
      at.QuadPart = static_cast<LONGLONG>(0x80000000ull + offset);
      void* host = MmMapIoSpace(at, 1, MmNonCached);
      MmUnmapIoSpace(host, 1);
      return host;
    };
    if (b.chip == 14) {
      EXPECT_EQ(adapter->ringSize, b.ringInSystemMemory ? 0x1000u : 0x40000u);
      EXPECT_EQ(adapter->ringOffset, b.ringOffset);
      // With the window mapped, a ring in system memory leaves ringMapped null. Without the
      // window, ringMapped points at the ring offset in both cases.
      if (b.ringWindow) {
        EXPECT_EQ(adapter->ringWindowMapped, hostOf(0x1FF00000));
        EXPECT_EQ(adapter->ringMapped, b.ringInSystemMemory ? nullptr : hostOf(b.ringOffset));
      } else {
        EXPECT_EQ(adapter->ringWindowMapped, nullptr);
        EXPECT_EQ(adapter->ringMapped, hostOf(b.ringOffset));
      }
    }
    if (b.emulationPage) {
      EXPECT_EQ(adapter->emulationPageOffset, b.emulationPage);
      const uint32_t* page = static_cast<const uint32_t*>(hostOf(b.emulationPage));
      // The pointer is checked fatally before the page is read. Four marker words are expected at
      // its start, and the zero in the fifth shows that the fill stops there.
      ASSERT_EQ(adapter->emulationPage, page);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(page[i], 0xDEADBEEFu) << i;
      EXPECT_EQ(page[4], 0u);
    }

    const std::string printed = Printed();
    // The GART range ends at the lower of two tops: 0x10000000 - 0x40000 - 1 = 0xFFBFFFF when the
    // aperture covers the memory, or the last aperture byte, 0xFFFFFFF, when it does not.
    const std::string lines[] = {
        hex("Miniport assumes GART Table size to be: 0x%08x.\n", b.gartSize),
        hex("Miniport reserved GART Table from 0x%x to 0x%x\n", b.gartOffset,
            (b.videoMemory <= b.aperture ? b.videoMemory - b.reservedTop : b.aperture) - 1),
        hex("Miniport reserved HW pointer buffer from 0x%x to 0x%x\n", b.cursor, b.lastBeforeCursor),
        hex("Miniport defined AvailAdapterMemorySize as 0x%x\n", b.available),
    };
    // The search resumes after each match, so the lines must come in this order. A missing line
    // leaves the position alone and the later ones are still looked for.
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = printed.find(line, at);
      EXPECT_NE(found, std::string::npos) << line;
      if (found != std::string::npos) at = found + line.size();
    }
    // The fixture is recycled by hand because one test builds many boards. It ends in the set-up
    // state, which the framework's own TearDown then finds, and the pointers to the finished board
    // are cleared.
    TearDown();
    SetUp();
    adapter = nullptr;
    hardware = nullptr;
  }
}

// About 1 GB of system memory: the non-local budget (word 13) is the smaller
// of the GART word and b, b being the system memory above 512 MB, halved when
// it is above 0x8000001 and 0x4000000 otherwise.
TEST_F(VramBoards, ShareInformationWithAGigabyteOfSystemMemory) {
  // The order of the steps for b matters in the chip-14 case: 0x20000000 is halved to 0x10000000
  // first and then lowered by 0x4000000, giving 0xC000000. Subtracting before halving would give
  // 0xE000000.
  struct Case {
    uint32_t systemMemory;
    uint32_t chip, videoMemory;
    uint32_t gartWord, budgetWord;
  } cases[] = {
      // b = 0x3FF00000 - 0x20000000 = 0x1FF00000 is above 0x8000001: halved.
      {0x3FF00000, 16, 0x10000000, (512u * 256 - 16) * 4096, 0x0FF80000},
      // b = 0x28000000 - 0x20000000 = 0x8000000 is not above 0x8000001: 0x4000000.
      {0x28000000, 16, 0x10000000, (512u * 256 - 16) * 4096, 0x4000000},
      // Chip 14 lowers b by the video memory.
      {0x40000000, 14, 0x4000000, (512u * 256 - 16) * 4096, 0xC000000},
  };
  ASSERT_TRUE(Bind());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemMemory);
    // Needed between cases: a block whose word 12 is set is not filled again, so the first case's
    // words would otherwise stay.
    std::memset(shareInfo, 0, sizeof(shareInfo));
    adapter->systemMemorySize = c.systemMemory;
    adapter->genericChipId = c.chip;
    adapter->videoMemorySize = c.videoMemory;
    adapter->gartMemoryMb = 512;
    adapter->gartPagesInUse = 16;
    adapter->availableMemory = 0x1234000;
    adapter->invisibleSize = 0x5000;
    adapter->featureByte = kFeaturePackedPixel;
    ZtgmFillShareInfo(adapter);
    EXPECT_EQ(shareInfo[11], c.systemMemory);
    EXPECT_EQ(shareInfo[12], c.gartWord);
    // The GART word is (131072 - 16) pages of 4 KB, 0x1FFF0000. It is above the budget in these
    // three cases, so the budget is what appears.
    EXPECT_EQ(shareInfo[13], c.budgetWord < c.gartWord ? c.budgetWord : c.gartWord);
    EXPECT_EQ(shareInfo[14], 0x1234000u);
    EXPECT_EQ(shareInfo[15], 0x5000u);
    EXPECT_EQ(shareInfo[18], 1u);
    // A second fill leaves the block as it is once word 12 is set.
    adapter->availableMemory = 0;
    ZtgmFillShareInfo(adapter);
    EXPECT_EQ(shareInfo[14], 0x1234000u);
  }
}

}  // namespace
}  // namespace k3_test
