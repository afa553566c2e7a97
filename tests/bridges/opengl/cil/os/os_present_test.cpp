// Present, full-screen mode setting and exclusive ownership of a display
// source, against recording present, mode and ownership thunks and the
// desktop-composition switch.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "cil/cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

struct Recorded {
  std::vector<uint32_t> presentWords;  // the first words of the present record
  std::vector<std::vector<uint32_t>> modes;  // width, height, scan ordering per mode
  NTSTATUS modeListStatus = 0;
  std::vector<uint32_t> setMode;  // device, primary, scan ordering, orientation
  std::vector<uint32_t> ownerCalls;  // source count of each ownership call
  NTSTATUS ownerStatus = 0;
};
Recorded rec;

NTSTATUS present(const VOID* p) {
  const auto* words = static_cast<const uint32_t*>(p);
  rec.presentWords.assign(words, words + 24);
  return 0;
}

struct ModeListArgs {
  D3DKMT_HANDLE hAdapter;
  uint32_t source;
  void* list;
  uint32_t count;
};
NTSTATUS getModeList(const VOID* p) {
  auto* args = static_cast<ModeListArgs*>(const_cast<VOID*>(p));
  if (rec.modeListStatus) return rec.modeListStatus;
  if (args->list) {
    for (uint32_t i = 0; i < args->count && i < rec.modes.size(); ++i) {
      uint8_t* mode = static_cast<uint8_t*>(args->list) + i * 44;
      std::memcpy(mode, &rec.modes[i][0], 4);
      std::memcpy(mode + 4, &rec.modes[i][1], 4);
      std::memcpy(mode + 24, &rec.modes[i][2], 4);
    }
  }
  args->count = static_cast<uint32_t>(rec.modes.size());
  return 0;
}

NTSTATUS setMode(const VOID* p) {
  const auto* words = static_cast<const uint32_t*>(p);
  rec.setMode.assign(words, words + 4);
  return 0;
}

struct OwnerArgs {
  D3DKMT_HANDLE hDevice;
  const uint32_t* types;
  const uint32_t* sources;
  uint32_t count;
};
NTSTATUS setOwner(const VOID* p) {
  const auto* args = static_cast<const OwnerArgs*>(p);
  rec.ownerCalls.push_back(args->count);
  if (args->count) {
    EXPECT_EQ(args->types[0], 2u);  // exclusive
    EXPECT_EQ(args->sources[0], 1u);
  }
  return rec.ownerStatus;
}

// Whether another thread (standing for another process) can take the mutex
// of that name at once.
bool takenElsewhere(const char* name) {
  bool taken = false;
  std::thread other([&] {
    HANDLE mutex = OpenMutexA(0x100001, FALSE, name);
    const DWORD r = WaitForSingleObject(mutex, 0);
    taken = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (taken) ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  other.join();
  return taken;
}

class PresentAndOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ztplat::user32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    rec = Recorded{};
    osKernelThunks.D3DKMTPresent = present;
    osKernelThunks.D3DKMTGetDisplayModeList = getModeList;
    osKernelThunks.D3DKMTSetDisplayMode = setMode;
    osKernelThunks.D3DKMTSetVidPnSourceOwner = setOwner;
    record.hAdapter = 0x40000001;
    record.hDevice = 0x40000002;
    record.sourceId = 1;
    record.compositionUnchanged = 1;
    ASSERT_EQ(osOpenExclusiveModeMutexes(&record), 0);
    context.adapter = &record;
    osDebugOutputEnabled = 1;
  }
  void TearDown() override {
    CloseHandle(record.checkExclusiveMutex);
    CloseHandle(record.exclusiveMutex);
    osKernelThunks = {};
    osDebugOutputEnabled = 0;
    osExclusiveModeWaitMs = 5000;
    osDestroyHeap();
  }
  AdapterRecordHead record = {};
  CmContext context = {};
};

TEST_F(PresentAndOwnership, PresentPassesOnlyTheBltFlipAndRotateBits) {
  RECT rects[2] = {};
  const OsPresentRequest request = {reinterpret_cast<HWND>(0x1234), 0x40000050, 0x40000060, 1, 2, rects, 0xFFFF};
  EXPECT_EQ(osPresent(&request), 0);
  // The context at word 0, the source allocation behind the window, the
  // flags 0xFFFF cut to 0x2005.
  EXPECT_EQ(rec.presentWords[0], 0x40000060u);
  bool sawFlags = false;
  for (uint32_t w : rec.presentWords) sawFlags |= w == 0x2005u;
  EXPECT_TRUE(sawFlags);
  for (uint32_t w : rec.presentWords) EXPECT_NE(w, 0xFFFFu);
}

TEST_F(PresentAndOwnership, DisplayModeScanOrdering) {
  struct Row {
    const char* name;
    std::vector<std::vector<uint32_t>> modes;
    NTSTATUS listStatus;
    uint32_t ordering;
    const char* message;
  };
  const Row rows[] = {
      {"a large enough progressive mode", {{800, 600, 1}, {1920, 1080, 1}}, 0, 1, ""},
      {"only interlaced modes are large enough", {{800, 600, 1}, {1920, 1080, 2}}, 0, 2, ""},
      {"no modes at all",
       {},
       0,
       1,
       "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\nAllocate memory fail for displaymode list\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rec.modes = row.modes;
    rec.modeListStatus = row.listStatus;
    ztplat::win32TakeDebugOutput();
    EXPECT_EQ(osGetDisplayModes(&context, 0x40000070, 1280, 1024), 0);
    ASSERT_EQ(rec.setMode.size(), 4u);
    EXPECT_EQ(rec.setMode[0], 0x40000002u);
    EXPECT_EQ(rec.setMode[1], 0x40000070u);
    EXPECT_EQ(rec.setMode[2], row.ordering);
    EXPECT_EQ(rec.setMode[3], 1u);
    EXPECT_EQ(ztplat::win32TakeDebugOutput(), row.message);
  }
}

TEST_F(PresentAndOwnership, AcquiringAndReleasingOnWindows7SwitchesCompositionOffAndOn) {
  record.osVersion = 0x601;
  ztplat::dwmSetCompositionEnabled(true);
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), 0);
  EXPECT_EQ(record.exclusive, 1u);
  EXPECT_FALSE(ztplat::dwmCompositionEnabled());
  EXPECT_EQ(rec.ownerCalls, std::vector<uint32_t>({1}));
  EXPECT_EQ(osSetExclusiveOwnership(&context, 0), 0);
  EXPECT_EQ(record.exclusive, 0u);
  EXPECT_TRUE(ztplat::dwmCompositionEnabled());
  EXPECT_EQ(ztplat::dwmOrdinal102Log(), std::vector<UINT>({0, 1}));
  EXPECT_EQ(rec.ownerCalls, std::vector<uint32_t>({1, 0}));
  // Releasing what is not owned is a failure.
  EXPECT_EQ(osSetExclusiveOwnership(&context, 0), static_cast<HRESULT>(0x80004005));
}

TEST_F(PresentAndOwnership, VistaNeverTouchesComposition) {
  record.osVersion = 0x600;
  ztplat::dwmSetCompositionEnabled(true);
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), 0);
  EXPECT_EQ(osSetExclusiveOwnership(&context, 0), 0);
  EXPECT_TRUE(ztplat::dwmOrdinal102Log().empty());
}

TEST_F(PresentAndOwnership, AcquisitionsThatDoNotOwnTheSourceFail) {
  constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
  record.osVersion = 0x601;
  ztplat::dwmSetCompositionEnabled(true);
  // The composition switch refuses: nothing owned, a failure.
  ztplat::dwmFailOrdinal102();
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), kFail);
  EXPECT_EQ(record.exclusive, 0u);
  EXPECT_EQ(record.compositionUnchanged, 1u);
  EXPECT_TRUE(rec.ownerCalls.empty());

  // Another thread holds the exclusive mutex (as a second process would):
  // composition was switched off, yet the result is a failure.
  std::atomic<int> stage{0};
  std::thread owner([&] {
    HANDLE exclusive = OpenMutexA(0x100001, FALSE, "Local\\__DDrawExclMode__");
    WaitForSingleObject(exclusive, INFINITE);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    ReleaseMutex(exclusive);
    CloseHandle(exclusive);
  });
  while (stage != 1) std::this_thread::yield();
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), kFail);
  EXPECT_EQ(record.exclusive, 0u);
  EXPECT_TRUE(rec.ownerCalls.empty());
  stage = 2;
  owner.join();

  // Another thread keeps checking exclusive mode past the bound: a timeout.
  osExclusiveModeWaitMs = 50;
  std::thread checker([&] {
    HANDLE check = OpenMutexA(0x100001, FALSE, "Local\\__DDrawCheckExclMode__");
    WaitForSingleObject(check, INFINITE);
    stage = 3;
    while (stage != 4) std::this_thread::yield();
    ReleaseMutex(check);
    CloseHandle(check);
  });
  while (stage != 3) std::this_thread::yield();
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), kFail);
  EXPECT_EQ(record.exclusive, 0u);
  stage = 4;
  checker.join();

  // The kernel refusing ownership releases both mutexes and reports it.
  rec.ownerStatus = static_cast<NTSTATUS>(0xC01E0300);
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), static_cast<HRESULT>(0xC01E0300));
  EXPECT_TRUE(takenElsewhere("Local\\__DDrawExclMode__"));
  EXPECT_TRUE(takenElsewhere("Local\\__DDrawCheckExclMode__"));
  // Owned: only the exclusive mutex stays held, until the release.
  rec.ownerStatus = 0;
  EXPECT_EQ(osSetExclusiveOwnership(&context, 1), 0);
  EXPECT_EQ(record.exclusive, 1u);
  EXPECT_FALSE(takenElsewhere("Local\\__DDrawExclMode__"));
  EXPECT_TRUE(takenElsewhere("Local\\__DDrawCheckExclMode__"));
  EXPECT_EQ(osSetExclusiveOwnership(&context, 0), 0);
  EXPECT_TRUE(takenElsewhere("Local\\__DDrawExclMode__"));
}

}  // namespace
}  // namespace zticd
