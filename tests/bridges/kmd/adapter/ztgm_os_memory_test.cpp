// User-mode shared buffers, graphics-kernel mappings, bus data, access ranges
// and files of the OS service layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace {

using namespace ztgm_test;

// Requests carry the physical address in a 32-bit word. The range ends at 0xE0010000, below 4 GB,
// so the uint32_t casts in the cases lose nothing.
constexpr uint64_t kBar0 = 0xE0000000ull;
constexpr uint32_t kBar0Size = 0x10000;

// Ties real memory to a fake BAR: backing_ is registered as the physical range at kBar0, and the
// adapter's resource list names the same range. A mapping request can then pass the adapter's
// range check and also reach bytes the test owns.
class UserBufferTest : public OsLayerTest {
 protected:
  // The base SetUp comes first because setResources works on the adapter record it prepares. The
  // port entry gives the list a descriptor that is not memory.
  void SetUp() override {
    OsLayerTest::SetUp();
    ASSERT_TRUE(ztplat::ntosRegisterPhysicalRange(kBar0, kBar0Size, backing_.data(), nullptr, nullptr));
    setResources({{CmResourceTypeMemory, CM_RESOURCE_MEMORY_BAR, static_cast<int64_t>(kBar0), kBar0Size},
                  {CmResourceTypePort, 0, 0x3C0, 0x20}});
  }
  // Buffers a test leaves open, such as the one in FreeTrustsOnlyItsOwnRecord, are released while
  // their adapter and physical range still exist. The range goes next, and the base fixture last.
  void TearDown() override {
    ZtgmReleaseUserModeBuffers(adapter);
    ztplat::ntosUnregisterPhysicalRange(kBar0);
    OsLayerTest::TearDown();
  }
  // Builds the input form: tag in word 0, kind in word 1, size in word 2 and physical address in
  // word 4. A successful allocation rewrites the record with the handle in word 0, the rounded
  // size in word 1, the tag in word 3, the kind in word 4 and the user address in word 5. The free
  // call looks for handle and tag in those output places, so an allocated record can be handed
  // back as it stands.
  static ZtgmUserBufferRequest request(uint32_t tag, uint32_t kind, uint32_t size, uint32_t physical) {
    return ZtgmUserBufferRequest{{tag, kind, size, 0, physical, 0}};
  }
  // As a member it outlives TearDown, so the range is unregistered before this memory is unmapped.
  SharedMemory backing_{kBar0Size};
};

// A request for 100 bytes takes one whole page: word 1 reports 4096 and the contiguous total grows
// by the same amount.
TEST_F(UserBufferTest, AllocateMapsAPageRoundedBufferAndFreeReleasesIt) {
  const uint64_t before = ztplat::ntosContiguousBytes();
  ZtgmUserBufferRequest r = request(0x1234, ZTGM_USER_BUFFER_ALLOCATE, 100, 0);
  ASSERT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_SUCCESS);
  EXPECT_EQ(r.Words[1], 4096u);
  EXPECT_EQ(r.Words[3], 0x1234u);
  EXPECT_EQ(r.Words[4], ZTGM_USER_BUFFER_ALLOCATE);
  EXPECT_NE(r.Words[5], 0u);
  const ZtgmUserBuffer* b = ZtgmFindUserModeBuffer(r.Words[0]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ztplat::ntosContiguousBytes() - before, 4096u);
  // Fills the page through the user view and reads its last byte through the kernel view. This
  // shows that both alias one buffer over the full rounded size, not just the 100 bytes asked for.
  memset(b->UserAddress, 0xA5, 4096);
  EXPECT_EQ(static_cast<uint8_t*>(b->KernelAddress)[4095], 0xA5) << "one buffer, two views";

  // Freeing through a copy keeps r.Words[0] available for the lookup that must now find nothing.
  ZtgmUserBufferRequest freeRequest = r;
  EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &freeRequest), STATUS_SUCCESS);
  EXPECT_EQ(ztplat::ntosContiguousBytes(), before);
  EXPECT_EQ(ZtgmFindUserModeBuffer(r.Words[0]), nullptr);
  EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &freeRequest), 87) << "a second free finds nothing";
}

// A free must match a live handle, the tag given at allocation and the owning adapter. Each case
// spoils one of these, for example tag 0x56 against 0x55, and must return 87 with the contiguous
// total unchanged.
TEST_F(UserBufferTest, FreeTrustsOnlyItsOwnRecord) {
  ZtgmUserBufferRequest r = request(0x55, ZTGM_USER_BUFFER_ALLOCATE, 4096, 0);
  ASSERT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_SUCCESS);
  const uint64_t held = ztplat::ntosContiguousBytes();
  struct Case {
    const char* what;
    uint32_t handle, tag;
  } cases[] = {{"zero caller tag", r.Words[0], 0},
               {"wrong caller tag", r.Words[0], 0x56},
               {"forged handle", r.Words[0] ^ 0x100, 0x55},
               {"handle of no slot", 0, 0x55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Word 0 carries the handle and word 3 the caller's tag, as in the output of an allocation.
    ZtgmUserBufferRequest f{{c.handle, 0, 0, c.tag, 0, 0}};
    EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &f), 87);
    EXPECT_EQ(ztplat::ntosContiguousBytes(), held) << "nothing was freed";
  }
  EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, nullptr), 87);
  ZtgmUserBufferRequest other = r;
  // This pointer differs from the owner but points at a request record, not at an adapter. The
  // refusal therefore has to come from comparing the pointer, not from reading adapter fields
  // through it.
  AdapterContext* stranger = reinterpret_cast<AdapterContext*>(&other);
  EXPECT_EQ(ZtgmFreeUserModeBuffer(stranger, &other), 87) << "another adapter's buffer";
}

// The kind decides which fields are legal: a mapping needs a physical range lying wholly in a BAR,
// while an allocation must leave the address 0. "Runs past the BAR" starts at 0xE000F000 and ends
// at 0xE0011000, one page beyond the end. "Wraps around" adds 0xFFFFFFFF to 0xE0000010; cut to 32
// bits the end would be 0xE000000F, which looks as if it were inside the BAR.
TEST_F(UserBufferTest, MappingRequestsMustStayInsideTheAdaptersOwnRanges) {
  struct Case {
    const char* what;
    uint32_t kind, size, physical;
    NTSTATUS status;
  } cases[] = {
      {"whole BAR uncached", ZTGM_USER_BUFFER_MAP_UNCACHED, kBar0Size, uint32_t(kBar0), STATUS_SUCCESS},
      {"inner page write-combined", ZTGM_USER_BUFFER_MAP_WRITE_COMBINED, 4096, uint32_t(kBar0 + 0x8000), STATUS_SUCCESS},
      {"runs past the BAR", ZTGM_USER_BUFFER_MAP_UNCACHED, 0x2000, uint32_t(kBar0 + kBar0Size - 0x1000), 87},
      {"system memory", ZTGM_USER_BUFFER_MAP_UNCACHED, 4096, 0x00100000u, 87},
      {"wraps around", ZTGM_USER_BUFFER_MAP_UNCACHED, 0xFFFFFFFFu, uint32_t(kBar0 + 0x10), 87},
      {"no physical address", ZTGM_USER_BUFFER_MAP_UNCACHED, 4096, 0, 87},
      {"allocation naming an address", ZTGM_USER_BUFFER_ALLOCATE, 4096, uint32_t(kBar0), 87},
      {"unknown kind", 3, 4096, uint32_t(kBar0), 87},
      {"zero size", ZTGM_USER_BUFFER_ALLOCATE, 0, 0, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken afresh for each case, so the final check covers both paths: a refused request maps
    // nothing, and an accepted one is back to this count after its free.
    const uint32_t mappedBefore = ztplat::ntosMappedIoCount();
    ZtgmUserBufferRequest r = request(7, c.kind, c.size, c.physical);
    EXPECT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), c.status);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(ztplat::ntosMappedIoCount(), mappedBefore + 1);
      EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &r), STATUS_SUCCESS);
    }
    EXPECT_EQ(ztplat::ntosMappedIoCount(), mappedBefore);
  }
  ZtgmUserBufferRequest zeroTag = request(0, ZTGM_USER_BUFFER_ALLOCATE, 4096, 0);
  EXPECT_EQ(ZtgmAllocUserModeBuffer(adapter, &zeroTag), 87) << "a buffer with tag 0 could never be freed";
}

// The failure is armed for the next contiguous allocation. The request itself is valid, so the
// result is 8 and not the 87 used for bad requests.
TEST_F(UserBufferTest, FailedAllocationReportsNotEnoughMemory) {
  ztplat::ntosFailContiguousAllocation(1);
  ZtgmUserBufferRequest r = request(9, ZTGM_USER_BUFFER_ALLOCATE, 4096, 0);
  EXPECT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), 8);
}

// Bit 0x01 selects I/O space and 0x02 a user mapping. Bit 0x08 asks for write combining and 0x80
// for caching; with neither, the range is uncached. The 0x88 row fixes the precedence: write
// combining wins over cached.
TEST_F(OsLayerTest, MapMemoryPassesFlagsAsSpaceModeAndCaching) {
  struct Case {
    UCHAR flags;
    BOOLEAN io, user;
    MEMORY_CACHING_TYPE cache;
  } cases[] = {{0x00, FALSE, FALSE, MmNonCached}, {0x01, TRUE, FALSE, MmNonCached}, {0x02, FALSE, TRUE, MmNonCached},
               {0x08, FALSE, FALSE, MmWriteCombined}, {0x80, FALSE, FALSE, MmCached}, {0x88, FALSE, FALSE, MmWriteCombined}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    // The fake appends to this list, so it is emptied to let index 0 be this case's call.
    fakeDxgk().maps.clear();
    EXPECT_NE(ZtgmMapPhysicalRange(adapter, 0xD0000000, 0x1000, c.flags), nullptr);
    ASSERT_EQ(fakeDxgk().maps.size(), 1u);
    EXPECT_EQ(fakeDxgk().maps[0].inIoSpace, c.io);
    EXPECT_EQ(fakeDxgk().maps[0].toUser, c.user);
    EXPECT_EQ(fakeDxgk().maps[0].cache, c.cache);
  }
  // A refused mapping becomes a null pointer, and the ROM window check turns that into
  // STATUS_INVALID_PARAMETER.
  fakeDxgk().mapResult = STATUS_INSUFFICIENT_RESOURCES;
  EXPECT_EQ(ZtgmMapPhysicalRange(adapter, 0xD0000000, 0x1000, 0), nullptr);
  EXPECT_EQ(ZtgmVerifyLegacyRomWindow(adapter, 0, 0), STATUS_INVALID_PARAMETER);
  fakeDxgk().mapResult = STATUS_SUCCESS;
  EXPECT_EQ(ZtgmVerifyLegacyRomWindow(adapter, 0, 0), STATUS_SUCCESS);
  EXPECT_EQ(fakeDxgk().maps.back().physical, 0xC0000);
  EXPECT_EQ(fakeDxgk().maps.back().length, 0x10000u);
  // The single unmap belongs to the successful window check, which drops its own view. The
  // mappings made in the loop are not unmapped, and the failed attempts have nothing to unmap.
  EXPECT_EQ(fakeDxgk().unmaps.size(), 1u);
}

// Bus types 0 and 4 both read configuration space, and 0x80000000 is handed on unchanged as the
// space number. Type 1 is unsupported and yields 0 bytes.
TEST_F(OsLayerTest, BusDataAndRomReadsUseTheRightSpaces) {
  UCHAR buffer[16];
  struct Case {
    ULONG type;
    ULONG bytes;
    ULONG space;
  } cases[] = {{0, 16, DXGK_WHICHSPACE_CONFIG}, {4, 16, DXGK_WHICHSPACE_CONFIG}, {0x80000000u, 16, 0x80000000u}, {1, 0, 0}};
  for (const Case& c : cases) {
    fakeDxgk().readSpaces.clear();
    EXPECT_EQ(ZtgmGetBusData(adapter, c.type, 0, buffer, 0, sizeof(buffer)), c.bytes) << c.type;
    if (c.bytes) {
      EXPECT_EQ(fakeDxgk().readSpaces.at(0), c.space);
    }
  }
  fakeDxgk().romBytes = 0;
  EXPECT_FALSE(ZtgmGetRomImage(adapter, buffer, sizeof(buffer)));
  fakeDxgk().romBytes = 16;
  EXPECT_TRUE(ZtgmGetRomImage(adapter, buffer, sizeof(buffer)));
}

// Two of the five descriptors qualify. The port, the interrupt and the memory at 0xA0000 without
// the BAR flag are skipped without leaving gaps, so the fifth descriptor lands in ranges[1].
TEST_F(OsLayerTest, AccessRangesTakeOnlyBarMemoryAndStopAtTheListEnd) {
  setResources({{CmResourceTypeMemory, CM_RESOURCE_MEMORY_BAR, 0xE0000000, 0x1000000},
                {CmResourceTypePort, 0, 0x3C0, 0x20},
                {CmResourceTypeInterrupt, 0, 0, 0},
                {CmResourceTypeMemory, 0, 0xA0000, 0x20000},
                {CmResourceTypeMemory, CM_RESOURCE_MEMORY_BAR, 0xD0000000, 0x10000000}});
  ZtgmAccessRange ranges[8];
  // The fill makes untouched entries recognisable: a length nobody wrote reads back as 0xEEEEEEEE.
  memset(ranges, 0xEE, sizeof(ranges));
  ranges[0].RangeVisible = 1;
  ULONG slot = 77;
  EXPECT_EQ(ZtgmGetAccessRanges(adapter, 0, nullptr, 8, ranges, nullptr, nullptr, &slot), STATUS_SUCCESS);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(ranges[0].RangeStart, 0xE0000000);
  EXPECT_EQ(ranges[0].RangeInIoSpace, 0);
  EXPECT_EQ(ranges[0].RangeVisible, 1) << "left as the caller set it";
  EXPECT_EQ(ranges[1].RangeStart, 0xD0000000);
  EXPECT_EQ(ranges[1].RangeLength, 0x10000000u);
  EXPECT_EQ(ranges[2].RangeLength, 0xEEEEEEEEu) << "nothing beyond the list";
  memset(ranges, 0xEE, sizeof(ranges));
  // With room for one range, the second BAR must not be stored although the list still holds it.
  ZtgmGetAccessRanges(adapter, 0, nullptr, 1, ranges, nullptr, nullptr, &slot);
  EXPECT_EQ(ranges[1].RangeLength, 0xEEEEEEEEu) << "no more than wanted";
}

// The offset passed in never picks the position. The call replaces it with low part 0xFFFFFFFF and
// high part -1, the Windows form for "write to end of file", so offsets 0 and 3 do not overwrite
// the digits. Three passes turn 10 characters into 16.
TEST_F(OsLayerTest, WriteFileWithAnOffsetRecordAlwaysAppends) {
  writeFile("C:\\log.txt", "0123456789");
  std::u16string path = wide("\\??\\C:\\log.txt");
  LONGLONG offsets[] = {0, 3, 0x7FFFFFFF};
  std::string expected = "0123456789";
  for (LONGLONG at : offsets) {
    HANDLE file = nullptr;
    ASSERT_EQ(ZtgmOpenFile(&file, w(path)), STATUS_SUCCESS);
    LARGE_INTEGER offset;
    // Set again on each pass because the write changes the record.
    offset.QuadPart = at;
    ULONG written = 0;
    EXPECT_EQ(ZtgmWriteFile(file, "ab", 2, &offset, &written), STATUS_SUCCESS);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(offset.u.LowPart, 0xFFFFFFFFu);
    EXPECT_EQ(offset.u.HighPart, -1);
    ZtgmCloseFile(file);
    expected += "ab";
  }
  EXPECT_EQ(readFile("C:\\log.txt"), expected);
  HANDLE none = nullptr;
  EXPECT_EQ(ZtgmCreateFile(nullptr, w(path), TRUE, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgmWriteFileEx(none, "x", 1, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgmReadFileEx(none, nullptr, 0, 1, nullptr), STATUS_INVALID_PARAMETER);
}

// Without overwrite the old text stays and the handle stands at its end, so a write with no offset
// gives "oldnew". With overwrite the old text is dropped first.
TEST_F(OsLayerTest, CreateFileOverwritesOrKeepsAndPositionsAtTheEnd) {
  std::u16string path = wide("\\??\\C:\\f.txt");
  struct Case {
    BOOLEAN overwrite;
    const char* expected;
  } cases[] = {{FALSE, "oldnew"}, {TRUE, "new"}};
  for (const Case& c : cases) {
    writeFile("C:\\f.txt", "old");
    HANDLE file = nullptr;
    // NT_SUCCESS is used because a create may return a success status other than STATUS_SUCCESS.
    ASSERT_TRUE(NT_SUCCESS(ZtgmCreateFileForWrite(&file, w(path), c.overwrite, FALSE)));
    EXPECT_EQ(ZtgmWriteFileEx(file, "new", 3, nullptr), STATUS_SUCCESS);
    ZtgmCloseFile(file);
    EXPECT_EQ(readFile("C:\\f.txt"), c.expected);
  }
}

}  // namespace
