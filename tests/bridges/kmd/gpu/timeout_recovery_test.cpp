// Timeout detection and recovery: the two engine reset sequences, the reset
// and restart after a time-out with their report files, the current-fence
// query with its retries, the debug information and the system directory.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_control.h"
#include "base/sandbox.h"
#include "gpu/timeout_recovery.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

std::vector<uint32_t> g_resetWrites;
uint32_t recordReset(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_resetWrites.push_back(value);
  return value;
}

class Recovery : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    char pattern[] = "/tmp/zt_tdr_XXXXXX";
    root_ = mkdtemp(pattern);
    sandboxSetRoot(root_);
    std::filesystem::create_directories(root_ + "/C/Windows/System32");
    regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\Windows");
    adapter()->busNumber = 1;
    adapter()->pciDeviceNumber = 0;
    g_resetWrites.clear();
    hook_ = adapterAddHook(dxgkAdapterHardware(dxgk_), kAdapterMmio, 0x8524, 4, nullptr, recordReset, nullptr);
    ZtgmStubLogReset();
  }
  void TearDown() override {
    adapterRemoveHook(dxgkAdapterHardware(dxgk_), hook_);
    GpuAdapterTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string report(uint32_t n) {
    std::ifstream in(sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000\\" +
                                    std::to_string(n) + ".txt"),
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> stubLog() {
    std::vector<std::string> log;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) log.push_back(ZtgmStubLogEntry(i));
    return log;
  }

  std::string root_;
  uint32_t hook_ = 0;
};

TEST_F(Recovery, EngineResetSequences) {
  adapter()->engineStateWord = 0;
  ZtgmResetEngine(adapter());
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x1008020, 0x1008000, 0}));
  EXPECT_EQ(adapter()->engineStateWord, 0x2u) << "re-initialisation pending";
  g_resetWrites.clear();
  adapter()->engineStateWord = 0x4;
  ZtgmSoftResetEngine(adapter());
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x8020, 0x8000, 0}));
  EXPECT_EQ(adapter()->engineStateWord, 0x4u) << "the soft reset leaves the state word";
}

TEST_F(Recovery, ResetResetsOnlyAnEngineThatStaysBusy) {
  struct Row {
    const char* name;
    int64_t idle;
    std::vector<std::string> log;
    std::vector<uint32_t> writes;
  } rows[] = {
      {"idle engine", TRUE, {"ZtgmFreeRetiredEntries", "ZtgmWaitForEngineIdle"}, {}},
      {"hung engine",
       FALSE,
       {"ZtgmFreeRetiredEntries", "ZtgmWaitForEngineIdle", "ZtgmDisableAllInterrupts"},
       {0x8020, 0x8000, 0}},
  };
  uint32_t count = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZtgmStubLogReset();
    ZtgmStubSetResult("ZtgmWaitForEngineIdle", r.idle);
    g_resetWrites.clear();
    g_gpuPrinted.clear();
    EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
    EXPECT_EQ(stubLog(), r.log);
    EXPECT_EQ(g_resetWrites, r.writes);
    EXPECT_EQ(adapter()->tdrCount, ++count);
    EXPECT_EQ(g_gpuPrinted.rfind("ZtGResetFromTimeout_mrd() entered.\n", 0), 0u);
  }
}

TEST_F(Recovery, FiveReportFilesPerAdapter) {
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 6u);
  for (uint32_t n = 1; n < 5; ++n) {
    EXPECT_NE(report(n).find("TDR Count: 0x" + std::to_string(n) + " \r\n"), std::string::npos) << n;
  }
  const std::string first = report(0);
  EXPECT_EQ(first.rfind("*******************ZTG TDR Dump Info************************************\r\n", 0), 0u);
  EXPECT_NE(first.find("TDR Count: 0x5 \r\n"), std::string::npos) << "the sixth overwrites 0.txt";
  EXPECT_EQ(first.find("TDR Count: 0x0 \r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(
      sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000\\5.txt")));

  // Without a system directory nothing is written, and the reset goes on.
  regReset();
  ZtgmStubLogReset();
  EXPECT_NE(ZtgmWriteTdrFile(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 7u);
  EXPECT_NE(report(0).find("TDR Count: 0x5 \r\n"), std::string::npos);
}

TEST_F(Recovery, ReportIsNotWrittenThroughALink) {
  const std::string dir = sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000");
  std::filesystem::create_directories(dir);
  const std::string outside = root_ + "/outside.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, dir + "/0.txt");
  EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 1u);
  std::ifstream in(outside);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(Recovery, RestartReinitialisesTheEngine) {
  struct Row {
    uint32_t chip;
    std::vector<std::string> log;
  } rows[] = {
      {13, {"ZtgmEmitEngineInitTable"}},
      {14, {"ZtgmEmitEngineInitTable", "ZtgmInitEngine2Context", "ZtgmEmitEngineInitTable"}},
  };
  const uint32_t chip = adapter()->genericChipId;
  for (const Row& r : rows) {
    ZtgmStubLogReset();
    ZtgmStubSetResult("ZtgmEmitEngineInitTable", static_cast<int64_t>(STATUS_UNSUCCESSFUL));
    adapter()->genericChipId = r.chip;
    adapter()->engineStateWord = 0;
    EXPECT_EQ(ZtGRestartFromTimeout_mrd(adapter()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(stubLog(), r.log);
    EXPECT_EQ(adapter()->engineStateWord, 0x2u);
  }
  adapter()->genericChipId = chip;
}

TEST_F(Recovery, CurrentFenceAfterFenceReports) {
  struct Row {
    const char* name;
    int64_t idle;
    uint32_t reports;
  } rows[] = {{"idle at once", TRUE, 1}, {"never idle: five more tries", FALSE, 6}};
  adapter()->currentFenceId = 0x1234;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZtgmStubLogReset();
    ZtgmStubSetResult("ZtgmWaitForEngineIdle", r.idle);
    DXGKARG_QUERYCURRENTFENCE q{};
    EXPECT_EQ(ZtgQueryCurrentFence_mrd(adapter(), &q), STATUS_SUCCESS);
    EXPECT_EQ(q.CurrentFence, 0x1234u);
    std::vector<std::string> log = stubLog();
    std::vector<std::string> expect;
    for (uint32_t i = 0; i < r.reports; ++i) {
      expect.push_back("ZtgmNotifyFenceProgress");
      expect.push_back("ZtgmWaitForEngineIdle");
    }
    EXPECT_EQ(log, expect);
  }
}

TEST_F(Recovery, DebugInformationIsTheReportText) {
  std::vector<char> buffer(64 * 1024, 'x');
  DXGKARG_COLLECTDBGINFO args{};
  args.pBuffer = buffer.data();
  args.BufferSize = buffer.size();
  g_gpuPrinted.clear();
  EXPECT_EQ(ZtGCollectDbgInfo_mrd(adapter(), &args), STATUS_SUCCESS);
  const std::string text(buffer.data());
  EXPECT_EQ(text.rfind("*******************ZTG TDR Dump Info************************************\r\n", 0), 0u);
  EXPECT_NE(text.find("*********TSensor History Information*****\r\n"), std::string::npos);
  EXPECT_EQ(text.find("DMA Buffer:"), std::string::npos) << "no DMA buffers in the debug information";
  EXPECT_EQ(g_gpuPrinted.rfind("ZtGCollectDbgInfo_mrd() entered.\n", 0), 0u);

  // A small buffer keeps the lines that fit, whole and terminated, and no
  // line after the first that did not fit.
  std::vector<char> small(101, 'x');
  args.pBuffer = small.data();
  args.BufferSize = small.size();
  EXPECT_EQ(ZtGCollectDbgInfo_mrd(adapter(), &args), STATUS_SUCCESS);
  EXPECT_EQ(std::string(small.data()),
            "*******************ZTG TDR Dump Info************************************\r\n"
            "Driver Version:19.03.19h\r\n");
}

TEST_F(Recovery, SystemRootPath) {
  ULONG length = 0;
  WCHAR path[64];
  ASSERT_EQ(ZtgmGetSystemRootPath(path, 64, &length), STATUS_SUCCESS);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(path)), u"C:\\Windows\\System32\\");
  EXPECT_EQ(ZtgmGetSystemRootPath(path, 20, &length), STATUS_BUFFER_OVERFLOW) << "no room for the terminator";
}

}  // namespace
