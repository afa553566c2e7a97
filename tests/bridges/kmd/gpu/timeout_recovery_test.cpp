// Timeout detection and recovery: the two engine reset sequences, the reset
// and restart after a time-out with their report files, the current-fence
// query with its retries, the debug information and the system directory.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_control.h"
#include "command_window_control.h"
#include "base/sandbox.h"
#include "gpu/timeout_recovery.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// Holds the values written to register 0x8524, in order. It sits at file scope because the hook is
// a plain function without access to the fixture. SetUp empties it, and a test with several steps
// empties it again before each one it compares.
std::vector<uint32_t> g_resetWrites;
// Hands the value back unchanged after noting it, so the hook itself does not alter what was
// written.
uint32_t recordReset(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_resetWrites.push_back(value);
  return value;
}

// Gives each test its own sandbox root, a SystemRoot value in the registry and a hook on the reset
// register, so report files and reset writes can be checked from outside the driver.
class Recovery : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zt_tdr_XXXXXX";
    root_ = mkdtemp(pattern);
    sandboxSetRoot(root_);
    std::filesystem::create_directories(root_ + "/C/Windows/System32");
    regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\Windows");
    // Bus 1 and device 0 give the folder name ZtDump-Bus0001-Dev0000-Fun0000 that report() reads
    // from.
    adapter()->busNumber = 1;
    adapter()->pciDeviceNumber = 0;
    g_resetWrites.clear();
    hook_ = adapterAddHook(dxgkAdapterHardware(dxgk_), kAdapterMmio, 0x8524, 4, nullptr, recordReset, nullptr);
    ZtgmStubLogReset();
  }
  void TearDown() override {
    // The hook is removed by way of dxgk_, so this comes before the base class takes its own part
    // down.
    adapterRemoveHook(dxgkAdapterHardware(dxgk_), hook_);
    GpuAdapterTest::TearDown();
    // With an error_code, remove_all reports a failure instead of throwing, so a failed cleanup
    // does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Reads report n in binary, so the \r\n line ends stay as written. A file that cannot be opened
  // gives an empty string: searches that expect a text then fail, but a check that a text is
  // absent would pass.
  std::string report(uint32_t n) {
    std::ifstream in(sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000\\" +
                                    std::to_string(n) + ".txt"),
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Copies the stub log into a vector, so a mismatch prints the entries themselves. The tests
  // expect it to be empty.
  std::vector<std::string> stubLog() {
    std::vector<std::string> log;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) log.push_back(ZtgmStubLogEntry(i));
    return log;
  }

  std::string root_;
  uint32_t hook_ = 0;
};

TEST_F(Recovery, EngineResetSequences) {
  uint32_t& state = adapter()->gpu.engine.engineState;
  state = 0;
  ZtgmResetEngine(adapter());
  // The first value carries bit 0x20, the second drops it and the third clears the rest. The soft
  // reset below takes the same three steps without bit 0x1000000.
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x1008020, 0x1008000, 0}));
  EXPECT_EQ(state, 0x2u) << "re-initialisation pending";
  g_resetWrites.clear();
  // Starts from a value other than 0 and 0x2, so that either clearing the word or marking the
  // re-initialisation pending would show.
  state = 0x4;
  ZtgmSoftResetEngine(adapter());
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x8020, 0x8000, 0}));
  EXPECT_EQ(state, 0x4u) << "the soft reset leaves the state word";
}

// The engine counts as busy while a sent DMA fence has not completed; the
// idle wait gives up after 1.5 s of virtual time.
TEST_F(Recovery, ResetResetsOnlyAnEngineThatStaysBusy) {
  // minWait is in the 100 ns units of KeQuerySystemTime: 15000000 is 1.5 s.
  struct Row {
    const char* name;
    uint32_t sent, completed;
    std::vector<uint32_t> writes;
    bool interruptsOff;
    int64_t minWait;
  } rows[] = {
      {"idle engine", 7, 7, {}, false, 0},
      {"hung engine", 8, 7, {0x8020, 0x8000, 0}, true, 15000000},
  };
  ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
  uint32_t count = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GpuEngineState& e = adapter()->gpu.engine;
    e.debugResetOnTimeout = 0;
    e.lastKind = 1;
    e.lastSentDma = r.sent;
    e.lastCompletedDma = r.completed;
    // The fence buffer and the driver's own record get the same completed value, so reading the
    // buffer again cannot turn the hung row idle.
    static_cast<uint32_t*>(adapter()->gartBuffers.fence.cpu)[0] = r.completed;
    // The three registers start with bits set, so the hung row can show them cleared and the idle
    // row can show them untouched.
    adapterRegPoke(hw, kAdapterMmio, 0x8508, 4, 0x5);
    adapterRegPoke(hw, kAdapterMmio, 0x854C, 4, 0x40C);
    adapterRegPoke(hw, kAdapterMmio, 0x80C0, 4, 0x10000);
    ZtgmStubLogReset();
    g_resetWrites.clear();
    g_gpuPrinted.clear();
    LARGE_INTEGER before, after;
    KeQuerySystemTime(&before);
    EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
    KeQuerySystemTime(&after);
    EXPECT_EQ(stubLog(), std::vector<std::string>{}) << "every step is the driver's own";
    EXPECT_EQ(g_resetWrites, r.writes);
    EXPECT_GE(after.QuadPart - before.QuadPart, r.minWait);
    // A hung engine has every interrupt source and the master enable off.
    const uint32_t off = r.interruptsOff ? 0 : 1;
    // The factor is 1 for the idle row, which expects the seeded 0x5 back, and 0 for the hung row,
    // which expects 0.
    EXPECT_EQ(adapterRegPeek(hw, kAdapterMmio, 0x8508, 4), off * 0x5);
    EXPECT_EQ(adapterRegPeek(hw, kAdapterMmio, 0x854C, 4), off * 0x40C);
    EXPECT_EQ(adapterRegPeek(hw, kAdapterMmio, 0x80C0, 4) & 0x10000, off * 0x10000);
    // The count goes up for the idle engine too: 1 after the first row, 2 after the second.
    EXPECT_EQ(adapter()->tdrCount, ++count);
    // rfind with position 0 returns 0 only if the text starts with the line, so the entry line has
    // to come first.
    EXPECT_EQ(g_gpuPrinted.rfind("ZtGResetFromTimeout_mrd() entered.\n", 0), 0u);
  }
}

TEST_F(Recovery, FiveReportFilesPerAdapter) {
  // The file number is the count before the reset, modulo 5. Calls one to five write 0.txt to
  // 4.txt with counts 0 to 4; the sixth has count 5, and 5 % 5 picks 0.txt again.
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 6u);
  for (uint32_t n = 1; n < 5; ++n) {
    EXPECT_NE(report(n).find("TDR Count: 0x" + std::to_string(n) + " \r\n"), std::string::npos) << n;
  }
  const std::string first = report(0);
  EXPECT_EQ(first.rfind("*******************ZTG TDR Dump Info************************************\r\n", 0), 0u);
  EXPECT_NE(first.find("TDR Count: 0x5 \r\n"), std::string::npos) << "the sixth overwrites 0.txt";
  // The old count must be gone, which shows that the file is replaced and not appended to.
  EXPECT_EQ(first.find("TDR Count: 0x0 \r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(
      sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000\\5.txt")));

  // Without a system directory nothing is written, and the reset goes on.
  regReset();
  ZtgmStubLogReset();
  // The direct call reports the failure, while the reset below ignores it. Only the reset advances
  // the count, from 6 to 7.
  EXPECT_NE(ZtgmWriteTdrFile(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 7u);
  EXPECT_NE(report(0).find("TDR Count: 0x5 \r\n"), std::string::npos);
}

TEST_F(Recovery, ReportIsNotWrittenThroughALink) {
  const std::string dir = sandboxMapPath("C:\\Windows\\System32\\ZtDump\\ZtDump-Bus0001-Dev0000-Fun0000");
  std::filesystem::create_directories(dir);
  const std::string outside = root_ + "/outside.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // driver runs.
  std::ofstream(outside) << "keep";
  // The adapter's count is still 0, so 0.txt is the name the first reset picks.
  std::filesystem::create_symlink(outside, dir + "/0.txt");
  EXPECT_EQ(ZtGResetFromTimeout_mrd(adapter()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->tdrCount, 1u);
  std::ifstream in(outside);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

// The restart runs the engine initialisation through the command window and
// leaves the re-initialisation pending for the next submission.
TEST_F(Recovery, RestartReinitialisesTheEngine) {
  ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
  AdapterContext* a = adapter();
  a->gpu.engine.engineState = 0;
  // Emptied first, so that words[0] is the first word the restart itself sends.
  adapterCommandWindowClear(hw);
  ZtgmStubLogReset();
  EXPECT_EQ(ZtGRestartFromTimeout_mrd(a), STATUS_SUCCESS);
  EXPECT_EQ(stubLog(), std::vector<std::string>{});
  const std::vector<uint32_t> words = adapterCommandWindowValues(hw);
  // Must be an ASSERT: the checks below index words[0] and step back four from the end.
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(words[0], 0x241700F4u) << "the state-block layout opens the sequence";
  // Compares the first two of the last four words; the final two are left unchecked.
  EXPECT_EQ(std::vector<uint32_t>(words.end() - 4, words.end() - 2), (std::vector<uint32_t>{0x25000003, a->gartBuffers.defaultStateOffset}))
      << "the default-state load closes it";
  EXPECT_EQ(a->gpu.engine.engineState, 0x2u);
}

// The fence progress is reported before every idle wait: the current fence
// is what the engine wrote into the fence buffer, and an engine that never
// goes idle is waited for six times.
TEST_F(Recovery, CurrentFenceAfterFenceReports) {
  struct Row {
    const char* name;
    uint32_t sent, written;
    uint32_t timeouts;
  } rows[] = {{"idle at once", 0x1234, 0x1234, 0}, {"never idle: five more tries", 0x1236, 0x1234, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GpuEngineState& e = adapter()->gpu.engine;
    e.debugResetOnTimeout = 0;
    e.lastKind = 1;
    e.lastSentDma = r.sent;
    // A stale value that differs from the expected 0x1234, so the answer can only come from the
    // fence buffer.
    e.lastCompletedDma = 0x1230;
    e.lastSentPreempt = e.lastCompletedPreempt = 0;
    static_cast<uint32_t*>(adapter()->gartBuffers.fence.cpu)[0] = r.written;
    // The counter runs on across rows, so only its increase is compared.
    const uint32_t timeouts = e.idleTimeouts;
    LARGE_INTEGER before, after;
    KeQuerySystemTime(&before);
    DXGKARG_QUERYCURRENTFENCE q{};
    EXPECT_EQ(ZtgQueryCurrentFence_mrd(adapter(), &q), STATUS_SUCCESS);
    KeQuerySystemTime(&after);
    EXPECT_EQ(q.CurrentFence, 0x1234u);
    EXPECT_EQ(e.idleTimeouts - timeouts, r.timeouts);
    // Six time-outs of 1.5 s take at least 9 s, and the next line keeps the total below 10.5 s,
    // which rules out a seventh wait. The idle row has to finish within 1.5 s.
    EXPECT_GE(after.QuadPart - before.QuadPart, static_cast<int64_t>(r.timeouts) * 15000000);
    EXPECT_LT(after.QuadPart - before.QuadPart, static_cast<int64_t>(r.timeouts + 1) * 15000000);
  }
}

// A query with node ordinal 1 works on the linked set's adapter with chain
// index 1 (the DDI's own adapter when there is none).
TEST_F(Recovery, CurrentFenceOfTheLinkedAdapter) {
  AdapterContext* a = adapter();
  // A zeroed block serves as the second adapter, with only the fields set below. Its fence buffer
  // stays unset, so 0x77 comes from its engine record. It is released with free, to match calloc.
  auto* peer = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  peer->chainGroupId = a->chainGroupId;
  peer->chainIndex = 1;
  peer->gpu.engine.lastKind = 1;
  peer->gpu.engine.lastCompletedDma = peer->gpu.engine.lastSentDma = 0x77;
  GpuEngineState& e = a->gpu.engine;
  e.lastKind = 1;
  e.lastCompletedDma = e.lastSentDma = 0x1234;
  static_cast<uint32_t*>(a->gartBuffers.fence.cpu)[0] = 0x1234;
  AdapterContext* savedNext = a->chainNext;
  AdapterContext* savedHead = a->chainHead;
  struct Row {
    const char* name;
    bool linked;
    uint32_t node, fence;
  } rows[] = {{"node 0", true, 0, 0x1234}, {"node 1", true, 1, 0x77}, {"node 1, not linked", false, 1, 0x1234}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->chainHead = a;
    a->chainNext = r.linked ? peer : nullptr;
    DXGKARG_QUERYCURRENTFENCE q{};
    q.NodeOrdinal = r.node;
    EXPECT_EQ(ZtgQueryCurrentFence_mrd(a, &q), STATUS_SUCCESS);
    EXPECT_EQ(q.CurrentFence, r.fence);
  }
  // The links are put back before the peer is freed; otherwise the adapter would still point at
  // released memory.
  a->chainNext = savedNext;
  a->chainHead = savedHead;
  e.lastCompletedDma = e.lastSentDma = 0;
  std::free(peer);
}

// The hang recovery replays what follows the current fence in the ring
// history: three submissions of eight dwords with fences 0x20, 0x21, 0x22
// behind older entries without a fence.
TEST_F(Recovery, HangRecoveryReplaysTheUnfinishedSubmissions) {
  // Each row fixes the last completed fence, where the submissions lie in the ring, and how many
  // of them must be replayed. The replay starts at dword 32: submissions at 200 are clear of it,
  // but from 30 the two to replay fill dwords 38 to 53 and overlap the target, 32 to 47.
  struct Row {
    const char* name;
    uint32_t current;
    uint32_t where;         // dword offset of the first of the three submissions
    uint32_t replayed;      // submissions replayed
    bool backup, reached;   // moved out of the replay's way; fence reached
  } rows[] = {
      {"newest entry completed: nothing to do", 0x22, 200, 0, false, true},
      {"no entry with the current fence", 0x30, 200, 0, false, true},
      {"second-newest completed: one replayed", 0x21, 200, 1, false, true},
      {"two replayed in order", 0x20, 200, 2, false, true},
      {"in the replay's way: moved first", 0x20, 30, 2, true, true},
      {"the fence is never reached", 0x20, 200, 2, false, false},
  };
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  GpuRing& ring = a->gpu.ring;
  ASSERT_NE(ring.base, nullptr);
  // The submissions reach dword 200 + 24 = 224, which has to lie inside the ring.
  ASSERT_GT(ring.sizeDwords, 256u);
  uint32_t* fence = static_cast<uint32_t*>(a->gartBuffers.fence.cpu);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::memset(e.historyWrite, 0, sizeof(e.historyWrite));
    std::memset(e.historyDwords, 0, sizeof(e.historyDwords));
    std::memset(e.historyFence, 0, sizeof(e.historyFence));
    std::vector<uint32_t> words(24);
    for (uint32_t k = 0; k < 3; ++k) {
      // The three submissions take the last history slots, 29 to 31. The zeroed slots before them
      // are the older entries without a fence.
      e.historyWrite[29 + k] = r.where + 8 * k;
      e.historyDwords[29 + k] = 8;
      e.historyFence[29 + k] = 0x20 + k;
      for (uint32_t i = 0; i < 8; ++i) words[8 * k + i] = 0x54000808;
      words[8 * k + 7] = 0x1000 + k;  // tells the submissions apart
    }
    std::memcpy(ring.base + r.where, words.data(), words.size() * 4);
    e.lastCompletedDma = r.current;
    e.lastSentDma = 0x22;
    e.lastKind = 0;
    // Set before the call: 0x22 lets the wait after the replay succeed, while the current fence
    // makes it fail. The search goes by lastCompletedDma, since rows with 0x22 here still replay.
    fence[0] = r.reached ? 0x22 : r.current;
    const uint32_t* writeBefore = ring.write;
    // The dword behind the replayed block is not the replay's.
    uint32_t* behind = ring.base + 32 + 8 * r.replayed;
    // Left out of the backup row, where dword 48 still belongs to the third submission (46 to 53)
    // and the marker would damage the source.
    if (r.replayed && !r.backup) *behind = 0xC0FFEE01;
    g_resetWrites.clear();
    g_gpuPrinted.clear();
    ZtgmRecoverHungEngine(a);
    if (r.replayed && !r.backup) EXPECT_EQ(*behind, 0xC0FFEE01u) << "exactly the submissions' dwords are copied";
    if (!r.replayed) {
      EXPECT_TRUE(g_resetWrites.empty()) << "no reset";
      EXPECT_EQ(ring.write, writeBefore) << "no replay";
      EXPECT_EQ(e.lastKind, 0u);
      continue;
    }
    EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x8020, 0x8000, 0}));
    // The message names the first replayed fence in hex, one past the current: 0x20 gives 21 and
    // 0x21 gives 22.
    EXPECT_EQ(g_gpuPrinted.find("!!!Try to recover Fence " + std::string(r.current == 0x20 ? "21" : "22") + "\n") !=
                  std::string::npos,
              true);
    EXPECT_EQ(g_gpuPrinted.find("!!!Backup RingBuffers \n") != std::string::npos, r.backup);
    // The restarted ring's commands start 32 dwords in: the replay is there.
    EXPECT_EQ(ring.write, ring.base + 32 + 8 * r.replayed);
    for (uint32_t k = 0; k < r.replayed; ++k) {
      // Picks the newest submissions, oldest of them first: one replayed gives index 2, two give 1
      // and then 2.
      const uint32_t from = 3 - r.replayed + k;
      // Compares with the copy in words, not with the ring, because in the backup row the replay
      // overwrites part of the original place.
      EXPECT_EQ(std::vector<uint32_t>(ring.base + 32 + 8 * k, ring.base + 40 + 8 * k),
                std::vector<uint32_t>(words.begin() + 8 * from, words.begin() + 8 * from + 8))
          << k;
    }
    EXPECT_EQ(g_gpuPrinted.find("!!!Reset HW is done  \n") != std::string::npos, r.reached);
    EXPECT_EQ(g_gpuPrinted.find("!!!Failed to Reset \n") != std::string::npos, !r.reached);
    // lastKind was set to 0 above and becomes 1 only when the fence is reached.
    EXPECT_EQ(e.lastKind, r.reached ? 1u : 0u);
  }
  e.lastCompletedDma = e.lastSentDma = 0;
  e.lastKind = 1;
}

TEST_F(Recovery, DebugInformationIsTheReportText) {
  // Filled with 'x', so the text ends where the driver put a terminator and not at a zero that was
  // already there.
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
  // The two lines take 74 + 26 = 100 characters with their line ends, and the terminator fills the
  // last of the 101 bytes.
  EXPECT_EQ(std::string(small.data()),
            "*******************ZTG TDR Dump Info************************************\r\n"
            "Driver Version:19.03.19h\r\n");
}

TEST_F(Recovery, SystemRootPath) {
  ULONG length = 0;
  WCHAR path[64];
  ASSERT_EQ(ZtgmGetSystemRootPath(path, 64, &length), STATUS_SUCCESS);
  // "C:\" is 3 characters, "Windows\" 8 and "System32\" 9, so the length is 20 without the
  // terminator. A buffer of 20 is therefore one short.
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(path)), u"C:\\Windows\\System32\\");
  EXPECT_EQ(ZtgmGetSystemRootPath(path, 20, &length), STATUS_BUFFER_OVERFLOW) << "no room for the terminator";
}

// Each timeout DDI prints its entry line at level 0.
std::vector<std::string> g_levelZero;
// Keeps level 0 messages only and skips those without text, which could not be made into a string.
void collectLevelZero(PVOID, const ZtgmWppMessage* message) {
  if (message->Text && message->Level == 0) g_levelZero.push_back(message->Text);
}

TEST_F(Recovery, EntryLinesAtLevelZero) {
  const ZtgmWppController levelZero = {collectLevelZero, nullptr, 0xFFFFFFFFu, 2};
  ZtgmWppAttachController(&levelZero);
  g_levelZero.clear();
  AdapterContext* a = adapter();
  DXGKARG_QUERYCURRENTFENCE q{};
  ZtgQueryCurrentFence_mrd(a, &q);
  ZtGResetFromTimeout_mrd(a);
  ZtGRestartFromTimeout_mrd(a);
  // No buffer and size 0: only the entry line matters here, so the status is not looked at.
  DXGKARG_COLLECTDBGINFO info{};
  ZtGCollectDbgInfo_mrd(a, &info);
  // The attached controller is a local of this test, so the fixture's is put back before it goes
  // out of scope.
  ZtgmWppAttachController(&g_gpuController);
  for (const char* line : {"ZtgQueryCurrentFence_mrd() entered.\n", "ZtGResetFromTimeout_mrd() entered.\n",
                           "ZtGRestartFromTimeout_mrd() entered.\n", "ZtGCollectDbgInfo_mrd() entered.\n"}) {
    uint32_t n = 0;
    // Adds 1 for each equal line; the total must be exactly 1, so a line printed twice fails as
    // well as a missing one.
    for (const std::string& s : g_levelZero) n += s == line;
    EXPECT_EQ(n, 1u) << line;
  }
}

// The history search starts at the oldest entry: a current fence there
// replays what follows it.
TEST_F(Recovery, HangRecoveryFindsTheOldestEntry) {
  AdapterContext* a = adapter();
  GpuEngineState& e = a->gpu.engine;
  GpuRing& ring = a->gpu.ring;
  ASSERT_GT(ring.sizeDwords, 320u);
  // Slots 0 to 30 hold empty entries without a fence. Slot 0 then gets the current fence 0x20, and
  // slot 31 holds the one submission to replay, so a search that stopped before slot 0 would find
  // nothing.
  for (uint32_t k = 0; k < 31; ++k) {
    e.historyWrite[k] = 300;
    e.historyDwords[k] = 0;
    e.historyFence[k] = 0;
  }
  e.historyFence[0] = 0x20;
  e.historyWrite[31] = 200;
  e.historyDwords[31] = 8;
  e.historyFence[31] = 0x21;
  for (uint32_t i = 0; i < 8; ++i) ring.base[200 + i] = 0x54000808;
  // Marks the last of the eight dwords at 200 to 207. After the replay to dword 32 it must appear
  // at 39, with the write pointer at 32 + 8 = 40.
  ring.base[207] = 0x1001;
  e.lastCompletedDma = 0x20;
  e.lastSentDma = 0x21;
  e.lastKind = 0;
  // The fence of the replayed submission is already in the buffer, so the wait for it succeeds and
  // lastKind becomes 1.
  static_cast<uint32_t*>(a->gartBuffers.fence.cpu)[0] = 0x21;
  ZtgmRecoverHungEngine(a);
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x8020, 0x8000, 0}));
  EXPECT_EQ(ring.write, ring.base + 40);
  EXPECT_EQ(ring.base[39], 0x1001u);
  EXPECT_EQ(e.lastKind, 1u);
  e.lastCompletedDma = e.lastSentDma = 0;
}

}  // namespace
