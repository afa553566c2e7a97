// The GART entries of one adapter (format, map, unmap, bounds), the driver's
// system-memory buffers taken from the top of the table, the GART memory
// size, and the buffers of a started adapter with the local-memory carve.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "adapter/power_management.h"
#include "adapter/vram_layout.h"
#include "bridges/kmd/adapter/bios_binding_fixture.h"
#include "gpu/gart_buffers.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// An MDL with its page-number array behind it.
struct TestMdl {
  MDL mdl;
  PFN_NUMBER pages[16];
};

TestMdl MakeMdl(std::initializer_list<PFN_NUMBER> pages) {
  TestMdl m{};
  size_t i = 0;
  for (PFN_NUMBER p : pages) m.pages[i++] = p;
  m.mdl.ByteCount = static_cast<ULONG>(i * 4096);
  return m;
}

class GartEntries : public k3_test::BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(adapterDefaultBoard());
    adapter->videoMemorySize = 64u << 20;
    adapter->gartTablePhysical = adapter->apertureAddress + (128u << 20);
    adapter->gartTableSize = 4096;  // 1,024 entries
    dummy_ = MakeMdl({0x12345});
    adapter->gart.dummyPage = &dummy_.mdl;
    adapter->gart.dummyPagePhysical = 0x12345000;
  }
  void TearDown() override {
    ZtgmFreeGartService(adapter);
    BareAdapter::TearDown();
  }
  void Init(uint32_t family, uint32_t chip) {
    adapter->familyDeviceId = family;
    adapter->genericChipId = chip;
    ZtgmInitGartAperture(adapter);
    ASSERT_EQ(adapter->gart.ready, 1);
  }
  // Table entry as the chip reads it.
  uint32_t Entry(uint32_t index) {
    uint32_t v = 0;
    EXPECT_TRUE(ntosPhysicalRead(adapter->gart.tablePhysical + 4ull * index, &v, 4));
    return v;
  }

  TestMdl dummy_;
};

// A page at physical 0x12345000: its entry ends by chip and coherency.
TEST_F(GartEntries, MapEncodesTheEndingByChipAndCoherency) {
  struct Row {
    const char* name;
    uint32_t family, chip, options;
    BOOLEAN coherent;
    uint32_t tableIndex, entry;
  } rows[] = {
      {"chip 13 coherent", 0x900F, 13, 0, TRUE, 5, 0x00123454},
      {"chip 13 non-coherent", 0x900F, 13, 0, FALSE, 5, 0x0012345C},
      {"chip 14 coherent", 0x6122, 14, 0, TRUE, 16384 + 5, 0x0012345C},
      {"chip 14 non-coherent", 0x6122, 14, 0, FALSE, 16384 + 5, 0x00123454},
      {"chip 14 with the QT-driver bit", 0x6122, 14, 0x40000, FALSE, 16384 + 5, 0x0012345C},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter->featureFlags = r.options;
    adapter->gartTableSize = r.chip == 14 ? 4096 + 65536 : 4096;  // chip 14: local prefix first
    Init(r.family, r.chip);
    adapter->flags &= ~kAdapterFlagGartChanged;
    TestMdl page = MakeMdl({0x12345, 0x00001});
    uint32_t first = 5;
    ASSERT_TRUE(ZtgmGartMapMdlPages(adapter, &page.mdl, 2, &first, r.coherent));
    EXPECT_EQ(Entry(r.tableIndex), r.entry);
    EXPECT_EQ(Entry(r.tableIndex + 1), (r.entry & 0xF) | 0x10);
    EXPECT_EQ(adapter->gart.inUse[5], 1u);
    EXPECT_EQ(adapter->gart.usedCount, 2u);
    EXPECT_EQ(adapter->gart.freeCount, 1022u);
    EXPECT_NE(adapter->flags & kAdapterFlagGartChanged, 0u);
  }
}

// Map and unmap stay inside the table and inside the MDL.
TEST_F(GartEntries, RangesOutsideTheTableOrTheMdlAreRefused) {
  Init(0x900F, 13);
  TestMdl pages = MakeMdl({0x100, 0x101});
  struct Row {
    uint32_t first, count, mdlPage;
  } rows[] = {{1023, 2, 0}, {1024, 1, 0}, {0xFFFFFFFF, 2, 0}, {0, 3, 0}, {0, 1, 2}, {0, 2, 1}};
  for (const Row& r : rows) {
    EXPECT_FALSE(ZtgmMapApertureSegmentPages(adapter, &pages.mdl, r.count, r.first, r.mdlPage, FALSE))
        << r.first << " " << r.count << " " << r.mdlPage;
  }
  EXPECT_FALSE(ZtgmUnmapApertureSegmentPages(adapter, 2, 1023, 0, 0));
  EXPECT_EQ(Entry(1023), 0x123454u) << "nothing written";
  EXPECT_EQ(adapter->gart.usedCount, 0u);
  // The second page of the MDL alone.
  ASSERT_TRUE(ZtgmMapApertureSegmentPages(adapter, &pages.mdl, 1, 1023, 1, FALSE));
  EXPECT_EQ(Entry(1023), 0x000101Cu);
}

// Maps take the GART lock word that a clock change holds: a map waits
// until the change gives its locks back.
TEST_F(GartEntries, MapWaitsWhileAClockChangeHoldsTheGartLock) {
  Init(0x900F, 13);
  ASSERT_EQ(ZtgmTakeClockChangeLocks(adapter), 1u);
  std::atomic<bool> done{false};
  TestMdl page = MakeMdl({0x300});
  std::thread mapper([&] {
    uint32_t first = 3;
    ZtgmGartMapMdlPages(adapter, &page.mdl, 1, &first, FALSE);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(Entry(3), 0x123454u);
  ZtgmReleaseClockChangeLocks(adapter);
  mapper.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(Entry(3), 0x300Cu);
  EXPECT_EQ(adapter->gartLockWord, 0);
}

TEST_F(GartEntries, UnmapPointsAtTheGivenOrTheDriversDummyPage) {
  Init(0x900F, 13);
  TestMdl pages = MakeMdl({0x200, 0x201});
  uint32_t first = 10;
  ASSERT_TRUE(ZtgmGartMapMdlPages(adapter, &pages.mdl, 2, &first, TRUE));
  ASSERT_TRUE(ZtgmUnmapApertureSegmentPages(adapter, 1, 10, 0x0ABCD000, 0x3));
  EXPECT_EQ(Entry(10), 0x030ABCD4u);
  EXPECT_EQ(adapter->gart.shadow[10], 0x030ABCD4u);
  ASSERT_TRUE(ZtgmUnmapApertureSegmentPages(adapter, 1, 11, 0, 0x3));
  EXPECT_EQ(Entry(11), 0x00123454u) << "the driver's own dummy page";
  EXPECT_EQ(adapter->gart.inUse[10], 0u);
  EXPECT_EQ(adapter->gart.usedCount, 0u);
  EXPECT_EQ(adapter->gart.freeCount, 1024u);
}

// The first buffer takes the last entry; later ones go below it; a buffer
// that does not fit any more is refused and takes nothing.
TEST_F(GartEntries, BuffersTakeEntriesFromTheTop) {
  Init(0x900F, 13);
  const uint64_t pagesBefore = ntosContiguousBytes();
  uint64_t gpu = 0;
  void* cpu = nullptr;
  PMDL one = nullptr, four = nullptr, none = nullptr;
  ASSERT_EQ(ZtgmAllocGartPages(1, adapter, &gpu, &cpu, &one, MmWriteCombined, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(gpu, (64ull << 20) + 1023 * 4096);
  EXPECT_NE(cpu, nullptr);
  EXPECT_EQ(Entry(1023), ((MmGetMdlPfnArray(one)[0] << 4) & 0xFFFFF0) | 0xC);
  ASSERT_EQ(ZtgmAllocGartPages(4, adapter, &gpu, nullptr, &four, MmWriteCombined, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(gpu, (64ull << 20) + 1019 * 4096);
  EXPECT_EQ(Entry(1019) & 0xF, 0x4u);
  EXPECT_EQ(adapter->gart.takenFromTop, 5u);

  EXPECT_EQ(ZtgmAllocGartPages(1020, adapter, &gpu, nullptr, &none, MmWriteCombined, FALSE),
            STATUS_INSUFFICIENT_RESOURCES);
  ntosFailContiguousAllocation(1);
  EXPECT_EQ(ZtgmAllocGartPages(1, adapter, &gpu, nullptr, &none, MmWriteCombined, FALSE), STATUS_INSUFFICIENT_RESOURCES);
  ntosFailContiguousAllocation(0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(adapter->gart.takenFromTop, 5u);

  // Without a GART the pages are only mapped for the CPU.
  adapter->gart.entryCount = 0;
  PMDL plain = nullptr;
  ASSERT_EQ(ZtgmAllocGartPages(1, adapter, &gpu, &cpu, &plain, MmWriteCombined, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(gpu, 0u);
  EXPECT_NE(cpu, nullptr);
  MmUnmapLockedPages(cpu, plain);
  ZtgmFreePagesFromMdl(plain);
  ZtgmFreePagesFromMdl(four);
  MmUnmapLockedPages(MmGetSystemAddressForMdlSafe(one, NormalPagePriority), one);
  ZtgmFreePagesFromMdl(one);
  EXPECT_EQ(ntosContiguousBytes(), pagesBefore);
}

// The contiguous block: entries 0xC-ended and consecutive from its
// physical address, taken from the top behind chip 14's local prefix.
TEST_F(GartEntries, ContiguousBlockOnChip14) {
  adapter->gartTableSize = 4096 + 65536;
  Init(0x6122, 14);
  ASSERT_EQ(ZtgmAllocContiguousGart(adapter, 2, 0, 0xBFFFFFFF), STATUS_SUCCESS);
  const ZtgmGartBuffer& block = adapter->gartBuffers.contiguous;
  ASSERT_NE(block.cpu, nullptr);
  EXPECT_EQ(block.size, 0x2000u);
  EXPECT_EQ(block.gpuAddress, (64ull << 20) + 1022 * 4096);
  const uint32_t entry = static_cast<uint32_t>(block.physical >> 8) | 0xC;
  EXPECT_EQ(Entry(16384 + 1022), entry);
  EXPECT_EQ(Entry(16384 + 1023), entry + 16);
  EXPECT_EQ(adapter->gart.takenFromTop, 2u);
  EXPECT_EQ(ZtgmAllocContiguousGart(adapter, 1023, 0, 0xBFFFFFFF), STATUS_INSUFFICIENT_RESOURCES) << "past entry 0";
  ZtgmFreeContiguousMemory(adapter, block.cpu, block.size, MmCached);
}

TEST_F(GartEntries, MemorySizeFromTheSystemMemory) {
  struct Row {
    uint64_t systemBytes;
    uint32_t mb;
  } rows[] = {{4ull << 30, 1792}, {1ull << 30, 256}, {512ull << 20, 64}, {256ull << 20, 64},
              {639ull << 20, 64}, {700ull << 20, 96}, {8ull << 30, 3072}, {0xFFFFFFFFull, 1792}};
  for (const Row& r : rows) {
    adapter->systemMemorySize = static_cast<uint32_t>(r.systemBytes);
    deviceInfo.SystemMemorySize.QuadPart = static_cast<LONGLONG>(r.systemBytes);
    EXPECT_EQ(ZtgmComputeGartMemorySize(adapter), r.mb) << r.systemBytes;
  }
}

// The device that owns its table starts with every entry 0 and its AGP
// memory limit from the entry count; the entry address lookup answers on
// two devices only.
TEST_F(GartEntries, OwnTableAndEntryAddress) {
  SetDword(u"MaxAGPPages", 768);
  Init(0x110F, 17);
  EXPECT_EQ(adapter->gart.entryCount, 768u);
  EXPECT_EQ(adapter->gart.maxAgpMemoryMb, 3u);
  EXPECT_EQ(Entry(0), 0u);
  EXPECT_EQ(Entry(767), 0u);
  EXPECT_EQ(adapter->gart.freeCount, 768u);

  ASSERT_TRUE(ZtgmGartUnmapPages(adapter, 1, 7, 0x2345678000ull, 0));  // chain-wide: writes the shadow
  struct Row {
    uint32_t family, entry;
    bool ok;
  } rows[] = {{0x900F, 7, true}, {0x6122, 7, true}, {0x110F, 7, false}, {0x900F, 768, false}};
  for (const Row& r : rows) {
    adapter->familyDeviceId = r.family;
    uint64_t address = 0;
    EXPECT_EQ(ZtgmGetGartEntryAddress(adapter, r.entry, &address) != FALSE, r.ok) << r.family << " " << r.entry;
    if (r.ok) EXPECT_EQ(address, 0x45678000ull);
  }
}

// ---------------------------------------------------------------- started adapter
class GartBuffers : public GpuAdapterTest {
 protected:
  uint32_t Entry(uint32_t index) {
    uint32_t v = 0;
    EXPECT_TRUE(ntosPhysicalRead(adapter()->gart.tablePhysical + 4ull * index, &v, 4));
    return v;
  }
  static uint32_t PageEntry(PMDL mdl, uint32_t page, uint32_t ending) {
    return static_cast<uint32_t>((MmGetMdlPfnArray(mdl)[page] << 4) & 0xFFFFF0) | ending;
  }
};

TEST_F(GartBuffers, StartMapsTheBuffersFromTheTopAndCarvesLocalMemory) {
  AdapterContext* a = adapter();
  const ZtgmGartBufferSet& set = a->gartBuffers;
  const uint32_t n = a->gart.entryCount;
  ASSERT_GT(n, 100u);
  const uint64_t vram = a->videoMemorySize;
  // In order from the last entry down: coherent page, fence buffer, HW
  // context slots, ring, dummy page. Chip 13: coherent entries end in 4.
  struct Row {
    const char* name;
    const ZtgmGartBuffer* buffer;
    uint32_t size, firstEntry, ending;
  } rows[] = {
      {"coherent page", &set.coherentPage, 0x1000, n - 1, 0x4},
      {"fence buffer", &set.fence, 0x4000, n - 5, 0xC},
      {"HW context slots", &set.hwContextSlots, 0x3000, n - 8, 0xC},
      {"ring", &set.ring, 0x40000, n - 72, 0xC},
      {"dummy page", &set.dummy, 0x1000, n - 73, 0xC},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.buffer->size, r.size);
    EXPECT_EQ(r.buffer->gpuAddress, vram + uint64_t{r.firstEntry} * 4096);
    ASSERT_NE(r.buffer->mdl, nullptr);
    ASSERT_NE(r.buffer->cpu, nullptr);
    for (uint32_t p = 0; p < r.size / 4096; ++p) EXPECT_EQ(Entry(r.firstEntry + p), PageEntry(r.buffer->mdl, p, r.ending));
  }
  EXPECT_EQ(set.contiguous.cpu, nullptr);
  EXPECT_EQ(a->gart.takenFromTop, 73u);
  // The live table that a power transition saves and restores.
  EXPECT_EQ(a->gartEntries, a->gart.table);
  EXPECT_EQ(a->gartPageCount, n);
  // Every other entry maps the dummy page.
  const uint32_t dummy = PageEntry(set.dummy.mdl, 0, 0x4);
  EXPECT_EQ(Entry(0), dummy);
  EXPECT_EQ(Entry(n - 74), dummy);
  EXPECT_EQ(a->gart.dummyPagePhysical, uint64_t{MmGetMdlPfnArray(set.dummy.mdl)[0]} * 4096);

  // The fence buffer: zeroed, four marker words, pages 3 and 4 kept.
  const uint32_t* fence = static_cast<const uint32_t*>(set.fence.cpu);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(fence[i], 0xDEADBEEFu);
  EXPECT_EQ(fence[4], 0u);
  EXPECT_EQ(fence[0x3FFF / 4], 0u);
  EXPECT_EQ(set.fencePage3Physical, uint64_t{MmGetMdlPfnArray(set.fence.mdl)[2]} * 4096);
  EXPECT_EQ(set.fencePage4Physical, uint64_t{MmGetMdlPfnArray(set.fence.mdl)[3]} * 4096);
  // The ring is the command ring of the submission code.
  EXPECT_EQ(a->gpu.ring.base, set.ring.cpu);
  EXPECT_EQ(a->gpu.ring.gpuAddress, set.ring.gpuAddress);
  EXPECT_EQ(a->gpu.ring.sizeDwords, 0x10000u);

  // Shader base 0x46000 below the top, sixteen 0x3000-byte slots below it.
  EXPECT_EQ(set.slotBytes, 0x3000u);
  EXPECT_EQ(set.shaderBase - set.defaultStateOffset, 0x30000u);
  EXPECT_EQ(a->availableMemory, set.defaultStateOffset);
  EXPECT_EQ(a->shareInfo[14], set.shaderBase + 0x46000u) << "the top before the carve";
  ASSERT_NE(set.defaultStateCpu, nullptr);
  ASSERT_NE(set.shaderArea, nullptr);
  // The mappings reach local memory at their offsets.
  ZtAdapter* hw = adapterDefault();
  set.shaderArea[0] = 0x5A;
  set.defaultStateCpu[0] = 0xA5;
  EXPECT_EQ(adapterVideoMemory(hw)[set.shaderBase + 0x10000], 0x5A);
  EXPECT_EQ(adapterVideoMemory(hw)[set.defaultStateOffset], 0xA5);
}

// The scan-out buffers of the packed-pixel outputs: the memory layout's
// places beyond the aperture when it kept them (buffer b of output o at
// place 3 b + o), else six buffers (20, 20 and 16 MB, twice) from the top of
// the available memory, each on a 16 KB boundary; none without packed-pixel
// support or when they do not fit, and the available memory then stays.
TEST_F(GartBuffers, PackedPixelScanOutBuffersComeFromTheLayoutOrTheTopOfTheAvailableMemory) {
  AdapterContext* a = adapter();
  struct Row {
    const char* what;
    bool packed;
    uint32_t layout[6];
    uint32_t available;
    uint32_t reserved[3][2];
    uint32_t availableAfter;
  } const rows[] = {
      {"512 MB board, 256 MB aperture", true,
       {0x1EBC0000, 0x1D7C0000, 0x1C7C0000, 0x1B3C0000, 0x19FC0000, 0x18FC0000}, 0xF8F0000,
       {{0x1EBC0000, 0x1B3C0000}, {0x1D7C0000, 0x19FC0000}, {0x1C7C0000, 0x18FC0000}}, 0xF8F0000},
      {"all memory visible", true, {}, 0x8000000,
       {{0x6C00000, 0x3400000}, {0x5800000, 0x2000000}, {0x4800000, 0x1000000}}, 0x1000000},
      {"an unaligned top", true, {}, 0x7123457,
       {{0x5D20000, 0x2520000}, {0x4920000, 0x1120000}, {0x3920000, 0x120000}}, 0x120000},
      {"one buffer too many", true, {}, 0x6FFFFFF, {}, 0x6FFFFFF},
      {"no packed-pixel support", false,
       {0x1EBC0000, 0x1D7C0000, 0x1C7C0000, 0x1B3C0000, 0x19FC0000, 0x18FC0000}, 0xF8F0000, {}, 0xF8F0000},
  };
  const uint8_t feature = a->featureByte;
  const uint32_t available = a->availableMemory;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    a->featureByte = r.packed ? (feature | kFeaturePackedPixel) : (feature & ~kFeaturePackedPixel);
    for (uint32_t i = 0; i < 6; ++i) a->packedPixelOffsets[i] = r.layout[i];
    a->availableMemory = r.available;
    for (auto& pair : a->gpu.reservedScanOut) pair[0] = pair[1] = 0xEEEEEEEEu;
    ZtgmReservePackedPixelScanOut(a);
    for (uint32_t o = 0; o < 3; ++o) {
      EXPECT_EQ(a->gpu.reservedScanOut[o][0], r.reserved[o][0]) << "output " << o;
      EXPECT_EQ(a->gpu.reservedScanOut[o][1], r.reserved[o][1]) << "output " << o;
    }
    EXPECT_EQ(a->gpu.reservedScanOut[3][0], 0u);
    EXPECT_EQ(a->gpu.reservedScanOut[3][1], 0u);
    EXPECT_EQ(a->availableMemory, r.availableAfter);
  }
  a->featureByte = feature;
  a->availableMemory = available;
  for (uint32_t& offset : a->packedPixelOffsets) offset = 0;
  // The default board without packed-pixel support: its start reserved none.
  ZtgmReservePackedPixelScanOut(a);
  EXPECT_EQ(a->availableMemory, available);
}

TEST_F(GartBuffers, StopGivesEverythingBackAndPointsTheEntriesAtTheDummyPage) {
  AdapterContext* a = adapter();
  const uint32_t n = a->gart.entryCount;
  const uint64_t dummyPhysical = a->gart.dummyPagePhysical;
  const uint64_t before = ntosContiguousBytes();
  ASSERT_EQ(dxgkStopAdapter(dxgk_), STATUS_SUCCESS);
  // The five buffers and the share-information page.
  EXPECT_EQ(before - ntosContiguousBytes(), 0x1000u + 0x4000 + 0x3000 + 0x40000 + 0x1000 + 0x1000);
  const uint32_t dummy = static_cast<uint32_t>(dummyPhysical / 4096) * 16 + 4;
  EXPECT_EQ(a->gartBuffers.fence.mdl, nullptr);
  EXPECT_EQ(a->gartBuffers.shaderArea, nullptr);
  EXPECT_EQ(a->gpu.ring.base, nullptr);
  EXPECT_EQ(a->gart.takenFromTop, 0u);
  EXPECT_EQ(a->gart.usedCount, 0u);
  EXPECT_EQ(a->gartEntries, nullptr) << "the table is unmapped";
  for (uint32_t e : {n - 1, n - 5, n - 72, n - 73}) EXPECT_EQ(Entry(e), dummy) << e;
}

// A buffer that cannot be allocated fails the start with its status; what
// the start took before is given back, and the adapter is removed cleanly.
class GartStartFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
  }
  void TearDown() override {
    ntosFailContiguousAllocation(0);
    dxgkUnloadDriver();
  }
  DRIVER_OBJECT driver_{};
};

TEST_F(GartStartFailure, EachBufferFailsTheStartAndLeavesNothing) {
  uint32_t gartFailures = 0;
  for (uint32_t nth = 1; nth <= 8; ++nth) {
    DxgkAdapter* a = nullptr;
    ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
    ntosFailContiguousAllocation(nth);
    const NTSTATUS status = dxgkStartAdapter(a);
    ntosFailContiguousAllocation(0);
    auto* c = static_cast<AdapterContext*>(dxgkMiniportContext(a));
    if (status == STATUS_INSUFFICIENT_RESOURCES) {
      ++gartFailures;
      EXPECT_EQ(c->gartBuffers.coherentPage.mdl, nullptr) << nth;
      EXPECT_EQ(c->gartBuffers.dummy.mdl, nullptr) << nth;
      EXPECT_EQ(c->gart.takenFromTop, 0u) << nth;
    }
    if (status == STATUS_SUCCESS) ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ntosContiguousBytes(), 0u) << nth;
  }
  // The share-information block, then coherent page, fence buffer, HW
  // context slots, ring and dummy page.
  EXPECT_EQ(gartFailures, 6u);
}

}  // namespace

namespace {

// Three linked adapters: each one's peer area (behind its four-entry table)
// maps the other two's local memory below their reserved top, in index
// order; an area too small for all of it is filled and not overrun.
TEST(PeerGart, EachMemberMapsTheOthersLocalMemory) {
  struct Member {
    AdapterContext* context;
    uint32_t words[4 + 12 + 1];  // table, peer area, sentinel
  };
  Member members[3];
  const uint64_t apertures[3] = {0xC0000000ull, 0xD0000000ull, 0xE0000000ull};
  const uint32_t areaEntries[3] = {12, 12, 8};
  for (uint32_t i = 0; i < 3; ++i) {
    Member& m = members[i];
    m.context = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
    std::fill(std::begin(m.words), std::end(m.words), 0xEEEEEEEEu);
    AdapterContext* c = m.context;
    c->chainIndex = i;
    c->chainGroupId = 7;
    c->linked = 1;
    c->linkedCount = 3;
    c->videoMemorySize = 0x8000;  // eight pages, two of them reserved at the top
    c->reservedTop = 0x2000;
    c->apertureAddress = apertures[i];
    c->gart.table = m.words;
    c->gart.tableSize = 16;
    c->gart.extraAreaSize = areaEntries[i] * 4;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    members[i].context->chainHead = members[0].context;
    members[i].context->chainNext = i < 2 ? members[i + 1].context : nullptr;
  }
  ASSERT_EQ(ZtgmFillPeerGartEntries(members[1].context), STATUS_SUCCESS);

  auto pages = [](uint32_t high) {
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < 6; ++k) v.push_back(high + 16 * k + 4);
    return v;
  };
  const std::vector<uint32_t> c = pages(0x00C00000), d = pages(0x00D00000), e = pages(0x00E00000);
  std::vector<std::vector<uint32_t>> expected = {d, c, c};
  expected[0].insert(expected[0].end(), e.begin(), e.end());
  expected[1].insert(expected[1].end(), e.begin(), e.end());
  expected[2].insert(expected[2].end(), d.begin(), d.begin() + 2);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint32_t* w = members[i].words;
    EXPECT_EQ(std::vector<uint32_t>(w + 4, w + 4 + areaEntries[i]), expected[i]);
    EXPECT_EQ(w[0], 0xEEEEEEEEu) << "the table itself is left alone";
    EXPECT_EQ(w[4 + areaEntries[i]], 0xEEEEEEEEu) << "nothing past the area";
  }

  // An adapter alone writes nothing.
  Member& alone = members[0];
  std::fill(std::begin(alone.words), std::end(alone.words), 0xEEEEEEEEu);
  alone.context->linked = 0;
  ASSERT_EQ(ZtgmFillPeerGartEntries(alone.context), STATUS_SUCCESS);
  EXPECT_EQ(alone.words[4], 0xEEEEEEEEu);
  for (Member& m : members) std::free(m.context);
}

}  // namespace
