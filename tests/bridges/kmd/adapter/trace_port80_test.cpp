// Port-80 progress codes, the kernel log record and the fan log.
#include <gtest/gtest.h>

#include "adapter/bios_binding.h"
#include "adapter/bios_interface.h"
#include "adapter/trace_log.h"
#include "base/registry_store.h"
#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace {

using namespace ztgm_test;

TEST_F(OsLayerTest, Port80CodesNeedTheOptionAndAreNeverZero) {
  struct Case {
    uint32_t option;
    UCHAR code;
    bool written;
  } cases[] = {{1, 0x10, true}, {1, 0, false}, {0, 0x12, false}, {1, 0xA0, true}};
  for (const Case& c : cases) {
    // Empties the list of recorded codes, so each case counts only its own write.
    ztplat::ntosReset();
    adapter->port80Output = c.option;
    ZtgmWritePort80Code(adapter, c.code);
    const auto codes = ztplat::ntosPort80Codes();
    EXPECT_EQ(codes.size(), c.written ? 1u : 0u) << int(c.code);
    // EXPECT_EQ does not stop the test on failure, so the empty check guards codes[0].
    if (c.written && !codes.empty()) {
      EXPECT_EQ(codes[0], c.code);
    }
  }
}

TEST_F(OsLayerTest, KernelLogRecordFollowsTheEnableValue) {
  // With no enable value the call returns FALSE and leaves the record pointer null.
  EXPECT_FALSE(ZtgmInitKmdLogging(adapter));
  EXPECT_EQ(adapter->kmdLogRecord, nullptr);
  ztplat::regSetDword(kAdapterKey, "ZTGDW_EnableKmdLogging", 1);
  ASSERT_TRUE(ZtgmInitKmdLogging(adapter));
  auto* record = static_cast<ZtgmKmdLogRecord*>(adapter->kmdLogRecord);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Capacity, 16u);
  EXPECT_EQ(record->EntrySize, 16u);
  // The entry pointer refers to the area inside the record itself, so the entries need no block of
  // their own.
  EXPECT_EQ(record->Entries, record->EntryArea);
  EXPECT_TRUE(ZtgmFreeKmdLogging(adapter));
  EXPECT_EQ(adapter->kmdLogRecord, nullptr);
  EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), 0u);
}

class FanLogTest : public OsLayerTest {
 protected:
  void TearDown() override {
    // The writer thread uses the log, so it must stop before the log is freed. A test may have
    // stopped it already, so this call must also work with a null thread.
    ZtgmStopFanLogThread(adapter);
    ZtgmFreeFanLog();
    OsLayerTest::TearDown();
  }
};

const char kFanLog[] = "C:\\Windows\\System32\\ZtTracing\\GPUFanStatusInfo.txt";

TEST_F(FanLogTest, WriterThreadWritesAPendingLineWithin50Ms) {
  ztplat::regSetDword(kAdapterKey, "LogFanOnOffInfo", 1);
  ASSERT_TRUE(ZtgmInitFanLog(adapter));
  ASSERT_NE(adapter->fanLogThread, nullptr);
  // The writer sleeps on the virtual clock: let it reach its first 50 ms
  // wait before a line is pending, so nothing depends on host scheduling.
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_NE(readFile(kFanLog).find("GPU Fan status log start from "), std::string::npos);
  ZtgmFanLogPrint(FALSE, "Turn on GPU Fan: %04d\n", 2026);
  // This flag hands the line to the writer thread, which clears it after writing. The exchange is
  // interlocked because two threads use the flag.
  InterlockedExchange(&adapter->fanLinePending, 1);
  // 49 ms falls one short of the writer's 50 ms wait; the single millisecond added later completes
  // it.
  ztplat::ntosAdvanceClock(49);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_EQ(readFile(kFanLog).find("Turn on"), std::string::npos) << "not written by the caller, nor before 50 ms";
  ztplat::ntosAdvanceClock(1);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_NE(readFile(kFanLog).find("Turn on GPU Fan: 2026\n\r\n"), std::string::npos);
  EXPECT_EQ(adapter->fanLinePending, 0);
  ZtgmStopFanLogThread(adapter);
  EXPECT_EQ(adapter->fanLogThread, nullptr);
}

TEST_F(FanLogTest, ZeroValueRunsTheThreadWithoutAFile) {
  ztplat::regSetDword(kAdapterKey, "LogFanOnOffInfo", 0);
  ASSERT_TRUE(ZtgmInitFanLog(adapter));
  // A value of 0 turns off the file but not the thread, so the thread must cope with a pending
  // line that has nowhere to go.
  EXPECT_NE(adapter->fanLogThread, nullptr);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  ZtgmFanLogPrint(FALSE, "Turn off GPU Fan\n");
  InterlockedExchange(&adapter->fanLinePending, 1);
  ztplat::ntosAdvanceClock(50);
  ASSERT_TRUE(ztplat::ntosWaitSystemThreadsIdle());
  EXPECT_TRUE(readFile(kFanLog).empty());
}

// The library's debug text is outside text: printed as it is.
TEST_F(OsLayerTest, LibraryDebugTextIsNeverAFormat) {
  CBiosCallbacks callbacks;
  ZtgmFillCBiosCallbacks(&callbacks);
  EXPECT_EQ(callbacks.Size, sizeof(CBiosCallbacks));
  ztplat::ntosClearDebugText();
  // No arguments follow the text. If it were used as a format, %s and %n would take pointers that
  // were never passed.
  callbacks.DebugPrint(0, "value %s %n %x\n");
  EXPECT_EQ(ztplat::ntosDebugText(), "value %s %n %x\n");
  // Without a library a read still returns a value, all bits set, while a write reports its
  // failure through the status.
  EXPECT_EQ(ZtgmCBiosReadReg(adapter, 0, 0x10), 0xFF) << "no library bound";
  EXPECT_EQ(ZtgmCBiosWriteReg(adapter, 0, 0x10, 1, 0), CBIOS_STATUS_NOT_READY);
  EXPECT_EQ(ZtgmCBiosGetProc("NoSuchFunction"), nullptr);
  // Starts at 0, so the 3 checked below can only come from the query.
  ULONG value = 0;
  ztplat::regSetDword(kAdapterKey, "LibValue", 3);
  std::u16string name = wide("LibValue");
  EXPECT_EQ(callbacks.RegQueryValue(adapter, reinterpret_cast<const uint16_t*>(w(name)), 0, &value), 0);
  EXPECT_EQ(value, 3u);
}

}  // namespace
