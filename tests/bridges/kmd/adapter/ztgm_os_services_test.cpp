// The GART lock on the virtual clock, the power-state callback, the OS
// version report, ROM reads, and the user mapping of shared buffers: the
// caching of each kind and every way the mapping can fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/debug_print.h"
#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace {

using namespace ztgm_test;

// Collects the text the debug print hands to the trace provider.
std::string g_printed;
// Messages may come without text, and those are skipped. The rest are joined in order, so a test
// can compare a whole report as one string.
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
// Attached by address, so it has static lifetime and outlasts each test.
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

// Adds text capture to the base fixture. The old text is cleared and tracing started before the
// collector is attached; teardown detaches the collector before stopping tracing and leaves the
// base fixture until last.
class PrintedTest : public OsLayerTest {
 protected:
  void SetUp() override {
    OsLayerTest::SetUp();
    g_printed.clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
  }
  void TearDown() override {
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    OsLayerTest::TearDown();
  }
};

// Lets a test fail the MDL allocation alone, leaving pool blocks with other tags unaffected.
constexpr uint32_t kMdlTag = 0x206C644D;  // 'Mdl '

// Shared by the test and the system thread it starts. It lives on the test's stack, so the thread
// must be done with it before the test returns.
struct GartWaiter {
  AdapterContext* adapter;
  LONG volatile* word;
  LONG volatile taken;
};

// The flag is set only after the acquire returns, so a value of 0 means the thread is still
// waiting for the lock.
void takeGartLock(PVOID context) {
  GartWaiter* w = static_cast<GartWaiter*>(context);
  ZtgmAcquireGartLock(w->adapter, w->word);
  InterlockedExchange(&w->taken, 1);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// One active processor and PowerChangePlan 2: a contended acquire sleeps
// 50 ms of the virtual clock between attempts instead of spinning.
TEST_F(OsLayerTest, ContendedGartLockOnOneProcessorRetriesEvery50Ms) {
  ztplat::ntosSetActiveProcessorCount(1);
  adapter->PowerChangePlan = 2;
  LONG volatile word = 0;
  // Nobody holds the lock yet, so this acquire returns at once and leaves the word at 1. The
  // thread started below then has to wait.
  ZtgmAcquireGartLock(adapter, &word);
  EXPECT_EQ(word, 1);
  GartWaiter waiter{adapter, &word, 0};
  HANDLE thread = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, takeGartLock, &waiter),
            STATUS_SUCCESS);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());  // asleep after its first attempt
  EXPECT_EQ(waiter.taken, 0);
  // Freeing the word does not wake the waiter. It notices at its next attempt, which is why the
  // flag is still 0 after 49 ms and becomes 1 with the 50th.
  ZtgmReleaseGartLock(&word);
  EXPECT_EQ(word, 0);
  ztplat::ntosAdvanceClock(49);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_EQ(waiter.taken, 0) << "the next attempt comes 50 ms after the last";
  ztplat::ntosAdvanceClock(1);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_EQ(waiter.taken, 1);
  EXPECT_EQ(word, 1);
  // The waiter took the lock and ended without releasing it. Release needs just the word, not the
  // owner, so the test can do it here.
  ZtgmReleaseGartLock(&word);
  EXPECT_EQ(word, 0);
  ZtgmReleaseGartLock(&word);  // releasing a free lock leaves it free
  EXPECT_EQ(word, 0);
  ZwClose(thread);
  // The processor count is not part of the fixture, so it is set back by hand for the tests that
  // follow.
  ztplat::ntosSetActiveProcessorCount(2);
}

// The first argument selects the notification, and only 1 is acted on. The second is nonzero on AC
// power, so OnBattery holds its inverse: 0 gives 1, and 1 gives 0.
TEST_F(OsLayerTest, PowerStateCallbackKeepsTheBatteryAndChangedBytes) {
  // 7 is a value the callback does not store, so the first case can tell "ignored" from "set to 0
  // or 1". The record must outlive the registration, since the callback writes to it.
  ZtgmPowerSourceState state{7, 0};
  PVOID registration = nullptr;
  ASSERT_TRUE(ZtgmRegisterPowerStateCallback(&registration, &state));
  ASSERT_NE(registration, nullptr);
  struct Case {
    uintptr_t argument1, argument2;
    UCHAR onBattery, changed;
  } cases[] = {
      {2, 0, 7, 0},  // not the AC-status notification: ignored
      {1, 0, 1, 1},  // on battery
      {1, 1, 0, 1},  // back on AC power
  };
  for (const Case& c : cases) {
    ztplat::ntosNotifyPowerState(reinterpret_cast<void*>(c.argument1), reinterpret_cast<void*>(c.argument2));
    EXPECT_EQ(state.OnBattery, c.onBattery) << c.argument1 << "/" << c.argument2;
    EXPECT_EQ(state.Changed, c.changed) << c.argument1 << "/" << c.argument2;
  }
  ZtgmUnregisterPowerStateCallback(registration);
  // Cleared first, because the earlier notifications left it at 1 and a late callback could not be
  // seen otherwise.
  state.Changed = 0;
  ztplat::ntosNotifyPowerState(reinterpret_cast<void*>(1), nullptr);
  EXPECT_EQ(state.Changed, 0) << "unregistered";
}

// The comparison is exact, including the indentation, the column spacing and the wording of each
// label. Numbers are printed in decimal, so the suite mask 0x110 appears as 272.
TEST_F(PrintedTest, OsVersionReportPrintsEveryField) {
  ztplat::NtosOsVersion version;
  version.major = 10;
  version.minor = 2;
  version.build = 19045;
  version.platformId = 2;
  version.servicePackMajor = 3;
  version.servicePackMinor = 4;
  version.suiteMask = 0x110;
  version.productType = 3;
  ztplat::ntosSetOsVersion(version);
  ZtgmReportOsVersion(adapter);
  EXPECT_EQ(g_printed,
            "    Current OS version information as following:\n"
            "      MajorVersion:     10\n"
            "      MinorVersion:     2\n"
            "      BuildNumber:      19045\n"
            "      PlatformId:       2\n"
            "      ServicePackMajor: 3\n"
            "      ServicePackMinor: 4\n"
            "      Suit Mask:        272\n"
            "      Product Type:     3\n");
}

// A successful status is not enough: a read that succeeds with 0 bytes counts as a failure and
// prints the same message as a failed one. A good read prints nothing.
TEST_F(PrintedTest, RomReadNeedsSuccessAndBytes) {
  UCHAR buffer[16];
  const char kMessage[] = "ZtgmGetRomImage: can not get Rom Image!!!!!\n";
  struct Case {
    const char* what;
    ULONG bytes;
    bool emptySucceeds;
    BOOLEAN result;
  } cases[] = {
      {"read fails", 0, false, FALSE},
      {"read succeeds with 0 bytes", 0, true, FALSE},
      {"read gives bytes", 16, false, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeDxgk().romBytes = c.bytes;
    fakeDxgk().romEmptySucceeds = c.emptySucceeds;
    // The collector appends, so text from the previous case has to go before the exact comparison.
    g_printed.clear();
    EXPECT_EQ(ZtgmGetRomImage(adapter, buffer, sizeof(buffer)), c.result);
    EXPECT_EQ(g_printed, c.result ? "" : kMessage);
    EXPECT_EQ(fakeDxgk().readSpaces.back(), 0x52696350u) << "'PciR'";
  }
}

// Below 4 GB, because the requests carry the physical address in one 32-bit word.
constexpr uint64_t kBar0 = 0xE0000000ull;
constexpr uint32_t kBar0Size = 0x10000;

// Backs the adapter's single BAR with shared memory, so a test can compare what a user view writes
// with the bytes behind the device range.
class UserMappingTest : public OsLayerTest {
 protected:
  void SetUp() override {
    OsLayerTest::SetUp();
    ASSERT_TRUE(ztplat::ntosRegisterPhysicalRange(kBar0, kBar0Size, backing_.data(), nullptr, nullptr));
    setResources({{CmResourceTypeMemory, CM_RESOURCE_MEMORY_BAR, static_cast<int64_t>(kBar0), kBar0Size}});
  }
  // Open buffers go first, while the range they map and the adapter that owns them are still
  // there.
  void TearDown() override {
    ZtgmReleaseUserModeBuffers(adapter);
    ztplat::ntosUnregisterPhysicalRange(kBar0);
    OsLayerTest::TearDown();
  }
  SharedMemory backing_{kBar0Size};
};

TEST_F(UserMappingTest, MapKindsUseTheirOwnCaching) {
  struct Case {
    uint32_t kind;
    uint32_t cache;
  } cases[] = {{ZTGM_USER_BUFFER_MAP_UNCACHED, MmNonCached}, {ZTGM_USER_BUFFER_MAP_WRITE_COMBINED, MmWriteCombined}};
  for (const Case& c : cases) {
    ZtgmUserBufferRequest r{{5, c.kind, 0x1000, 0, uint32_t(kBar0 + 0x2000), 0}};
    ASSERT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_SUCCESS) << c.kind;
    // Reads the cache type of the latest mapping, so it has to be checked before another request
    // maps something.
    EXPECT_EQ(ztplat::ntosLastIoSpaceCacheType(), c.cache) << c.kind;
    EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &r), STATUS_SUCCESS);
  }
}

// The user address travels in 32-bit word 5: every user view lies below
// 4 GB, word 5 holds it whole, it shows the kernel buffer, and a free takes
// the view away again.
TEST_F(UserMappingTest, UserViewsLieBelow4GbAndWord5HoldsThemWhole) {
  struct Case {
    uint32_t kind, physical;
    uint8_t* device;  // the memory behind a mapped kind
  } cases[] = {
      {ZTGM_USER_BUFFER_ALLOCATE, 0, nullptr},
      {ZTGM_USER_BUFFER_MAP_UNCACHED, uint32_t(kBar0 + 0x1000), backing_.data() + 0x1000},
      {ZTGM_USER_BUFFER_MAP_WRITE_COMBINED, uint32_t(kBar0 + 0x4000), backing_.data() + 0x4000},
  };
  // Each view spans two pages, and bytes 0 and 0x1FFF are its first and last, so a view that stops
  // after one page or joins the wrong second page is caught.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ZtgmUserBufferRequest r{{0x77, c.kind, 0x2000, 0, c.physical, 0}};
    ASSERT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_SUCCESS);
    const ZtgmUserBuffer* b = ZtgmFindUserModeBuffer(r.Words[0]);
    ASSERT_NE(b, nullptr);
    const uintptr_t user = reinterpret_cast<uintptr_t>(b->UserAddress);
    EXPECT_NE(user, 0u);
    EXPECT_LT(user, uintptr_t{1} << 32);
    EXPECT_EQ(r.Words[5], user);
    // Rebuilt from word 5 alone, as a 32-bit caller would do it. If upper address bits had been
    // lost, the writes below would miss the buffer.
    uint8_t* view = reinterpret_cast<uint8_t*>(uintptr_t{r.Words[5]});
    view[0] = 0x3C;
    view[0x1FFF] = 0xC3;
    // For the mapped kinds the check goes to the backing memory itself, at the same offset as the
    // physical address. That proves the right part of the BAR was mapped, not just that two views
    // agree.
    const uint8_t* kernel = c.device ? c.device : static_cast<const uint8_t*>(b->KernelAddress);
    EXPECT_EQ(kernel[0], 0x3C);
    EXPECT_EQ(kernel[0x1FFF], 0xC3);
    ASSERT_EQ(ZtgmFreeUserModeBuffer(adapter, &r), STATUS_SUCCESS);
    // msync fails with -1 on an address range that is not mapped, so it can test the view without
    // touching it, which would crash the test.
    EXPECT_EQ(msync(view, 0x1000, MS_ASYNC), -1) << "the view is unmapped";
  }
}

// Each step of the user mapping can fail: the MDL allocation, the probe and
// lock, and the user-mode mapping itself. Every failure gives
// STATUS_INSUFFICIENT_RESOURCES, output word 5 is 0, and nothing stays
// allocated, locked or mapped.
TEST_F(UserMappingTest, EveryFailureOfTheUserMappingLeavesNothingBehind) {
  // The three failing steps are each tried for an allocated and for a mapped buffer, since the two
  // undo different things: contiguous memory or an I/O mapping. The user-map rows inject nothing
  // and make the step fail by asking for address 0x10000. Only a failed MDL allocation prints a
  // message.
  struct Case {
    const char* what;
    uint32_t kind;
    void (*inject)();
    uint32_t requestedUser;
    const char* message;
  } cases[] = {
      {"MDL, allocation", ZTGM_USER_BUFFER_ALLOCATE, [] { ztplat::ntosFailPoolAllocation(1, kMdlTag); }, 0,
       "ZtgmMapBufferToUserSpace failed to allocate MDL!\n"},
      {"probe, allocation", ZTGM_USER_BUFFER_ALLOCATE, [] { ztplat::ntosFailProbeAndLock(1); }, 0, ""},
      {"user map, allocation", ZTGM_USER_BUFFER_ALLOCATE, [] {}, 0x10000, ""},
      {"MDL, mapping", ZTGM_USER_BUFFER_MAP_UNCACHED, [] { ztplat::ntosFailPoolAllocation(1, kMdlTag); }, 0,
       "ZtgmMapBufferToUserSpace failed to allocate MDL!\n"},
      {"probe, mapping", ZTGM_USER_BUFFER_MAP_WRITE_COMBINED, [] { ztplat::ntosFailProbeAndLock(1); }, 0, ""},
      {"user map, mapping", ZTGM_USER_BUFFER_MAP_UNCACHED, [] {}, 0x10000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The baselines are taken before the failure is armed, so anything the request leaves behind
    // shows up as a difference.
    const uint64_t contiguous = ztplat::ntosContiguousBytes();
    const uint32_t mapped = ztplat::ntosMappedIoCount();
    const uint32_t blocks = ztplat::ntosPoolTotalBlocks();
    const uint32_t physical = c.kind == ZTGM_USER_BUFFER_ALLOCATE ? 0 : uint32_t(kBar0);
    // On input word 3 is the requested user address, where 0 leaves the choice open. Words 0 and 5
    // start as 5 and 0xFFFFFFFF, so the zeros expected later must have been written by the failing
    // call.
    ZtgmUserBufferRequest r{{5, c.kind, 0x1000, c.requestedUser, physical, 0xFFFFFFFF}};
    c.inject();
    ztplat::ntosClearDebugText();
    EXPECT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(r.Words[0], 0u) << "no handle";
    EXPECT_EQ(r.Words[5], 0u) << "no user address";
    EXPECT_EQ(ztplat::ntosDebugText(), c.message);
    EXPECT_EQ(ztplat::ntosContiguousBytes(), contiguous);
    EXPECT_EQ(ztplat::ntosMappedIoCount(), mapped);
    // Counts the blocks of all tags, so an MDL left behind by a failed probe or user mapping would
    // be seen too.
    EXPECT_EQ(ztplat::ntosPoolTotalBlocks(), blocks);
    EXPECT_EQ(ztplat::ntosViolationCount(), 0u);
    // Disarms both injections, so that one which was not used up cannot hit the next case or the
    // final request.
    ztplat::ntosFailPoolAllocation(0);
    ztplat::ntosFailProbeAndLock(0);
  }
  // With nothing injected the same request succeeds.
  ZtgmUserBufferRequest r{{5, ZTGM_USER_BUFFER_ALLOCATE, 0x1000, 0, 0, 0}};
  ASSERT_EQ(ZtgmAllocUserModeBuffer(adapter, &r), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmFreeUserModeBuffer(adapter, &r), STATUS_SUCCESS);
}

}  // namespace
