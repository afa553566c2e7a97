// The graphics kernel's watchdog: a submission not completed two seconds
// (virtual) after SubmitCommand leads to the driver's fence query, debug
// information, reset and restart in that order, with the report file
// written; the pending work counts as done and later submissions go on.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter_control.h"
#include "base/sandbox.h"
#include "base/virtual_clock.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

class Watchdog : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    char pattern[] = "/tmp/zt_watchdog_XXXXXX";
    root_ = mkdtemp(pattern);
    sandboxSetRoot(root_);
    std::filesystem::create_directories(root_ + "/C/Windows/System32");
    regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\Windows");
    dev_ = device();
  }
  void TearDown() override {
    GpuAdapterTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // One submission that hangs: an allocation moved to the aperture while
  // the engine fetches nothing. The paging wait gives up after a second of
  // virtual time and leaves the fence pending for the watchdog.
  void submit() {
    AllocationPrivateData p{};
    p.alignment = 0x1000;
    p.size = 0x4000;
    p.preferredSegment = 1;
    p.readSegmentSet = p.writeSegmentSet = 0x3;
    p.flags = 0x1;
    p.kind = 7;
    DxgkAllocationRequest request;
    request.privateData = &p;
    request.privateDataSize = sizeof(p);
    const ResourcePrivateData rd = {kResourcePrivateMarker, 0};
    D3DKMT_HANDLE r = 0;
    ASSERT_EQ(dxgkCreateAllocations(dev_, &rd, sizeof(rd), false, false, &request, 1, &r, nullptr), STATUS_SUCCESS);
    ztplat::adapterSetEngineStall(ztplat::adapterDefault(), true);
    ASSERT_EQ(dxgkMoveAllocation(request.handle, 2), STATUS_TIMEOUT);
  }

  std::string root_;
  D3DKMT_HANDLE dev_ = 0;
};

TEST_F(Watchdog, HungSubmissionIsRecoveredAfterTwoSeconds) {
  submit();
  const uint32_t fence = dxgkSubmittedFence(dxgk_);
  ASSERT_GT(fence, dxgkCompletedFence(dxgk_)) << "nothing completes the fence";
  ntosAdvanceClock(999);  // with the second the paging wait took
  EXPECT_FALSE(dxgkCheckTimeouts(dxgk_));
  ntosAdvanceClock(1);
  g_gpuPrinted.clear();
  EXPECT_TRUE(dxgkCheckTimeouts(dxgk_));
  EXPECT_EQ(dxgkRecoveryLog(dxgk_),
            (std::vector<std::string>{"QueryCurrentFence=0x0", "CollectDbgInfo=0x0", "ResetFromTimeout=0x0",
                                      "RestartFromTimeout=0x0"}));
  EXPECT_EQ(adapter()->tdrCount, 1u);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), fence);
  const std::string report = sandboxMapPath("C:\\Windows\\System32\\ZtDump");
  EXPECT_TRUE(std::filesystem::exists(report));
  EXPECT_NE(g_gpuPrinted.find("ZtGRestartFromTimeout_mrd() entered.\n"), std::string::npos);

  // Nothing pending: no second recovery; a later submission is watched anew.
  ntosAdvanceClock(5000);
  EXPECT_FALSE(dxgkCheckTimeouts(dxgk_));
  submit();
  EXPECT_GT(dxgkSubmittedFence(dxgk_), fence);
  ntosAdvanceClock(2000);
  EXPECT_TRUE(dxgkCheckTimeouts(dxgk_));
  EXPECT_EQ(dxgkRecoveryCount(dxgk_), 2u);
  EXPECT_EQ(adapter()->tdrCount, 2u);
}

// The watchdog runs on the virtual clock, not only inside the graphics
// kernel's own calls: a program that only polls the clock for the fence
// (as a client waiting on memory the chip writes does) sees the hung
// submission recovered two seconds after it was made, and nothing before.
TEST_F(Watchdog, AProgramPollingTheClockHasTheHungSubmissionRecovered) {
  submit();
  const uint32_t fence = dxgkSubmittedFence(dxgk_);
  ASSERT_GT(fence, dxgkCompletedFence(dxgk_));
  constexpr uint64_t kTicksPerMs = kClockTicksPerSecond / 1000;
  uint32_t polledMs = 0;
  while (dxgkCompletedFence(dxgk_) != fence && polledMs < 30000) {
    // One poll of the performance counter after a millisecond's wait.
    const uint64_t before = clockNow();
    clockAdvance(kTicksPerMs);
    clockProgramPolled(before);
    ++polledMs;
  }
  EXPECT_EQ(polledMs, 1000u) << "the paging wait took the first second";
  EXPECT_EQ(dxgkCompletedFence(dxgk_), fence);
  EXPECT_EQ(dxgkRecoveryCount(dxgk_), 1u);
  EXPECT_EQ(dxgkRecoveryLog(dxgk_),
            (std::vector<std::string>{"QueryCurrentFence=0x0", "CollectDbgInfo=0x0", "ResetFromTimeout=0x0",
                                      "RestartFromTimeout=0x0"}));
  EXPECT_EQ(adapter()->tdrCount, 1u);
}

}  // namespace
