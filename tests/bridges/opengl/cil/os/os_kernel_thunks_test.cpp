// Binding the kernel thunks: every name is looked up in the system folder's
// library, the two optional thunks may be missing, and any other gap leaves
// nothing loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cil/os/os_kernel.h"

namespace zticd {
namespace {

const char* const kNames[51] = {
    "D3DKMTCreateAllocation", "D3DKMTDestroyAllocation", "D3DKMTSetAllocationPriority",
    "D3DKMTQueryAllocationResidency", "D3DKMTQueryResourceInfo", "D3DKMTOpenResource", "D3DKMTCreateDevice",
    "D3DKMTDestroyDevice", "D3DKMTQueryAdapterInfo", "D3DKMTLock", "D3DKMTUnlock", "D3DKMTGetDisplayModeList",
    "D3DKMTSetDisplayMode", "D3DKMTGetMultisampleMethodList", "D3DKMTPresent", "D3DKMTRender",
    "D3DKMTOpenAdapterFromHdc", "D3DKMTOpenAdapterFromDeviceName", "D3DKMTCloseAdapter",
    "D3DKMTGetSharedPrimaryHandle", "D3DKMTEscape", "D3DKMTSetVidPnSourceOwner", "D3DKMTCreateOverlay",
    "D3DKMTUpdateOverlay", "D3DKMTFlipOverlay", "D3DKMTDestroyOverlay", "D3DKMTWaitForVerticalBlankEvent",
    "D3DKMTSetGammaRamp", "D3DKMTGetDeviceState", "D3DKMTCreateDCFromMemory", "D3DKMTDestroyDCFromMemory",
    "D3DKMTSetContextSchedulingPriority", "D3DKMTGetContextSchedulingPriority",
    "D3DKMTSetProcessSchedulingPriorityClass", "D3DKMTGetProcessSchedulingPriorityClass",
    "D3DKMTReleaseProcessVidPnSourceOwners", "D3DKMTGetScanLine", "D3DKMTPollDisplayChildren",
    "D3DKMTChangeSurfacePointer", "D3DKMTSetQueuedLimit", "D3DKMTInvalidateActiveVidPn", "D3DKMTCheckOcclusion",
    "D3DKMTWaitForIdle", "D3DKMTCheckExclusiveOwnership", "D3DKMTSetDisplayPrivateDriverFormat",
    "D3DKMTCreateContext", "D3DKMTDestroyContext", "D3DKMTCreateSynchronizationObject",
    "D3DKMTDestroySynchronizationObject", "D3DKMTWaitForSynchronizationObject",
    "D3DKMTSignalSynchronizationObject"};

// A loader double: two fake modules, every lookup recorded, one name missing.
struct FakeLoader {
  std::vector<std::string> loaded;
  std::vector<std::string> lookups;
  std::string missing;
  bool noThunkLibrary = false;
  int liveModules = 0;
};
FakeLoader* fake = nullptr;
HMODULE const kThunkModule = reinterpret_cast<HMODULE>(0x1000);
HMODULE const kOpenglModule = reinterpret_cast<HMODULE>(0x2000);

void dummyProc() {}

HMODULE fakeLoad(LPCSTR path) {
  fake->loaded.push_back(path);
  std::string p(path);
  if (p.find("opengl32.dll") != std::string::npos) {
    ++fake->liveModules;
    return kOpenglModule;
  }
  if (fake->noThunkLibrary) return nullptr;
  ++fake->liveModules;
  return kThunkModule;
}
FARPROC fakeGetProc(HMODULE module, LPCSTR name) {
  if (module == kThunkModule) fake->lookups.push_back(name);
  if (fake->missing == name) return nullptr;
  return reinterpret_cast<FARPROC>(&dummyProc);
}
BOOL fakeFree(HMODULE) {
  --fake->liveModules;
  return TRUE;
}
const KernelLoaderCalls kFakeCalls = {fakeLoad, fakeGetProc, fakeFree};

class KernelThunks : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &loader;
    osSetKernelLoaderCalls(&kFakeCalls);
  }
  void TearDown() override {
    osUnloadKernelThunks();
    osVmiFlag = 0;
    osSetKernelLoaderCalls(nullptr);
    fake = nullptr;
  }
  bool everyThunkNull() {
    const void* const* slots = reinterpret_cast<const void* const*>(&osKernelThunks);
    for (int i = 0; i < 51; ++i) {
      if (slots[i]) return false;
    }
    return osWglCreateLayerContext == nullptr;
  }
  FakeLoader loader;
};

TEST_F(KernelThunks, LooksUpAll51NamesInOrderFromTheSystemFolder) {
  ASSERT_EQ(osLoadKernelThunks(), 1u);
  ASSERT_EQ(loader.lookups.size(), 51u);
  for (int i = 0; i < 51; ++i) EXPECT_EQ(loader.lookups[i], kNames[i]) << i;
  ASSERT_EQ(loader.loaded.size(), 2u);
  EXPECT_EQ(loader.loaded[0], "C:\\Windows\\System32\\gdi32.dll");
  EXPECT_EQ(loader.loaded[1], "C:\\Windows\\System32\\opengl32.dll");
  EXPECT_NE(osKernelThunks.D3DKMTEscape, nullptr);
  EXPECT_NE(osKernelThunks.D3DKMTSignalSynchronizationObject, nullptr);
  EXPECT_NE(osWglCreateLayerContext, nullptr);
  EXPECT_EQ(osUnloadKernelThunks(), 1u);
  EXPECT_TRUE(everyThunkNull());
  EXPECT_EQ(loader.liveModules, 0);
}

struct MissingCase {
  const char* name;
  uint32_t loads;
};

TEST_F(KernelThunks, OnlyTheTwoOptionalThunksMayBeMissing) {
  const MissingCase cases[] = {
      {"D3DKMTWaitForIdle", 1},
      {"D3DKMTChangeSurfacePointer", 1},
      {"D3DKMTSignalSynchronizationObject", 0},
      {"D3DKMTCreateAllocation", 0},
      {"D3DKMTRender", 0},
      {"D3DKMTEscape", 0},
      {"wglCreateLayerContext", 0},
  };
  for (const MissingCase& c : cases) {
    loader = FakeLoader{};
    loader.missing = c.name;
    EXPECT_EQ(osLoadKernelThunks(), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(loader.liveModules, 2) << c.name;
      osUnloadKernelThunks();
    } else {
      EXPECT_EQ(loader.liveModules, 0) << c.name << ": a failed load keeps nothing loaded";
      EXPECT_TRUE(everyThunkNull()) << c.name;
    }
  }
}

TEST_F(KernelThunks, AlternativeLibraryIsAbsentAndFailsCleanly) {
  osVmiFlag = 1;
  loader.noThunkLibrary = true;
  EXPECT_EQ(osLoadKernelThunks(), 0u);
  ASSERT_GE(loader.loaded.size(), 1u);
  EXPECT_EQ(loader.loaded[0], "C:\\Windows\\System32\\ztkmtalt.dll");
  EXPECT_EQ(loader.liveModules, 0);
  EXPECT_TRUE(everyThunkNull());
}

TEST(KernelThunksWin32, RealLoaderRefusesTheMissingAlternativeLibrary) {
  osVmiFlag = 1;
  EXPECT_EQ(osLoadKernelThunks(), 0u);
  EXPECT_EQ(osKernelThunks.D3DKMTEscape, nullptr);
  osVmiFlag = 0;
}

}  // namespace
}  // namespace zticd
