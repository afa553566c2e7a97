// Start-up through the DLL entry over the built kernel driver: the default
// adapter (and a second one) opened through the kernel, failure at each step
// of start-up, and a detach that leaves no kernel object behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridges/opengl/icd/lifecycle_support.h"
#include "cil/cil_device_create.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_debug.h"
#include "d3dkmt_boot_fixture.h"
#include "cil/cil_device_open.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_page_tracking.h"
#include "hw/textures/hw_texture_formats.h"
#include "bridges/opengl/hw/hw_board_probe.h"
#include "kernel_submission_probe.h"
#include "device_profile_fixture.h"
#include "profile_database.h"
#include "profile_fixture.h"
#include "user32_control.h"
#include "win32_control.h"

namespace zticd {
namespace {

constexpr NTSTATUS kRefused = static_cast<NTSTATUS>(0xC0000001u);

// Thunks that the kernel refuses, by name; the escape only for one code of
// the general escapes.
const char* refusedThunk = nullptr;
uint32_t refusedEscapeCode = 0;
NTSTATUS (*realEscape)(const D3DKMT_ESCAPE*) = nullptr;
// The PCI device id the adapter information reports instead of the board's
// (the kernel driver starts only on chips it knows).
uint16_t reportedDeviceId = 0;
NTSTATUS (*realQueryAdapterInfo)(const D3DKMT_QUERYADAPTERINFO*) = nullptr;

NTSTATUS reportOtherDeviceId(const D3DKMT_QUERYADAPTERINFO* args) {
  const NTSTATUS status = realQueryAdapterInfo(args);
  if (status >= 0 && args->Type == KMTQAITYPE_UMDRIVERPRIVATE && args->PrivateDriverDataSize >= 8)
    std::memcpy(static_cast<uint8_t*>(args->pPrivateDriverData) + 4, &reportedDeviceId, 2);
  return status;
}

NTSTATUS refuseCreateDevice(D3DKMT_CREATEDEVICE*) { return kRefused; }
NTSTATUS refuseCreateContext(D3DKMT_CREATECONTEXT*) { return kRefused; }
NTSTATUS refuseOneEscape(const D3DKMT_ESCAPE* args) {
  const auto* escape = static_cast<const UmdEscape40*>(args->pPrivateDriverData);
  if (args->PrivateDriverDataSize == sizeof(UmdEscape40) && escape->type == kEscapeGeneral &&
      escape->code == refusedEscapeCode)
    return kRefused;
  return realEscape(args);
}

// Function pointers change type through void (*)(), the one function type
// every other converts to.
template <typename To, typename From>
To functionAs(From function) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}

FARPROC refusingGetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC real = GetProcAddress(module, name);
  if (!refusedThunk || std::strcmp(name, refusedThunk) != 0) return real;
  if (std::strcmp(name, "D3DKMTCreateDevice") == 0) return functionAs<FARPROC>(refuseCreateDevice);
  if (std::strcmp(name, "D3DKMTCreateContext") == 0) return functionAs<FARPROC>(refuseCreateContext);
  if (std::strcmp(name, "D3DKMTQueryAdapterInfo") == 0) {
    realQueryAdapterInfo = functionAs<NTSTATUS (*)(const D3DKMT_QUERYADAPTERINFO*)>(real);
    return functionAs<FARPROC>(reportOtherDeviceId);
  }
  realEscape = functionAs<NTSTATUS (*)(const D3DKMT_ESCAPE*)>(real);
  return functionAs<FARPROC>(refuseOneEscape);
}

const KernelLoaderCalls kRefusingLoader = {LoadLibraryA, refusingGetProcAddress, FreeLibrary};

// A system library that lacks one export, by name.
const char* missingExport = nullptr;
FARPROC lackingGetProcAddress(HMODULE module, LPCSTR name) {
  return missingExport && std::strcmp(name, missingExport) == 0 ? nullptr : GetProcAddress(module, name);
}
const KernelLoaderCalls kLackingLoader = {LoadLibraryA, lackingGetProcAddress, FreeLibrary};

class AdapterStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    zticd_test::resetProcessEnvironment();
    ztplat::user32SetDisplays({ztplat::user32DefaultDisplay()});
    ASSERT_TRUE(probeBootDriver());
    baseHandles_ = d3dkmtLiveHandles();
    installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey);
    osDebugOutputEnabled = 1;
    ztplat::win32TakeDebugOutput();
  }
  void TearDown() override {
    if (attached_) EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    osDebugOutputEnabled = 0;
    osLogFirstWrite = 1;
    d3dkmtShutDownDriver();
    ztplat::user32SetDisplays({ztplat::user32DefaultDisplay()});
    zticd_test::closeErrorLog();
  }
  // The chip-interface device reads its encrypted profile with the key under
  // the adapter's registry key.
  void installDeviceProfile(const std::string& key) {
    zttest::installDeviceProfile(key, sandbox_.hostPath("C:\\Windows\\System32"));
  }
  // A device profile whose only rule, `rule`, matches the running program.
  void installDeviceProfileForProgram(const std::string& key, uint32_t rule) {
    ztplat::win32SetModuleFileName("C:\\Games\\Apps\\GAME.EXE");
    const std::string text = "table 0x1234\nblocksize 16\napp " + std::to_string(rule) +
                             "\nname Game\nflags 0x1\ngroup\nexe Apps\\Game.exe\n";
    ztplat::regSetValue(key, "ZTGBIN_ProfileKey", REG_BINARY, zttest::kTestKey, 32);
    const std::vector<uint8_t> image = zttest::packedImageFromText(text);
    std::ofstream(sandbox_.hostPath("C:\\Windows\\System32") / "ZtDApp.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  bool attach() {
    attached_ = icdDllMain(zticd_test::fakeModule(), DLL_PROCESS_ATTACH, nullptr) != FALSE;
    return attached_;
  }
  void detach() {
    ASSERT_TRUE(attached_);
    EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    attached_ = false;
  }
  static int openCount() {
    int n = 0;
    for (AdapterRecord* a : hwOpenAdapters) n += a ? 1 : 0;
    return n;
  }

  zticd_test::SandboxDirectory sandbox_;
  uint32_t baseHandles_ = 0;
  bool attached_ = false;
};

TEST_F(AdapterStartup, AttachOpensTheDefaultAdapterThroughTheKernelAndDetachClosesEverything) {
  ASSERT_TRUE(attach());
  ASSERT_EQ(openCount(), 1);
  AdapterRecord* adapter = hwOpenAdapters[0];
  ASSERT_NE(adapter, nullptr);
  AdapterInfo* info = adapter->info;
  ASSERT_NE(info, nullptr);
  // Kernel part: adapter and device handles the graphics kernel gave out.
  EXPECT_NE(adapter->kernel.hAdapter, 0u);
  EXPECT_NE(adapter->kernel.hDevice, 0u);
  EXPECT_EQ(adapter->kernel.callerValue2, 4096u);
  EXPECT_EQ(adapter->kernel.callerValue, 0u);  // the adapter index
  // The board's device id 0x9045 is chip class 13.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(info->umdPrivateAdapterInfo)[2], 0x9045);
  EXPECT_EQ(info->chipClass, 13u);
  EXPECT_EQ(adapter->kernelInfoWord, 256u << 20);  // the board's local memory
  EXPECT_EQ(info->surfaceResourceKind, 1u);
  EXPECT_EQ(info->textureMode, 4u);
  EXPECT_EQ(info->colorTableResourceKind, 1u);
  // The adapter's command context (index 0) with its kernel context, and its
  // chip-interface device on it.
  ASSERT_NE(info->adapterCmContext, nullptr);
  EXPECT_EQ(info->adapterCmContext->contextIndex, 0u);
  EXPECT_EQ(info->adapterCmContext->isDefault, 1u);
  EXPECT_NE(info->adapterCmContext->engines[0].kernelContext, 0u);
  EXPECT_EQ(info->contextPairs[0][0], info->adapterCmContext);
  EXPECT_EQ(info->contextPairs[0][1], info->adapterCmContext);
  EXPECT_EQ(info->adapterContext.adapter, adapter);
  EXPECT_EQ(info->adapterContext.adapterIndex, 0);
  EXPECT_EQ(info->adapterContext.device.cmContext, info->adapterCmContext);
  ASSERT_NE(info->adapterContext.device.chipClass, nullptr);
  EXPECT_EQ(info->adapterContext.device.chipClass->chipClass, 13u);
  EXPECT_EQ(cilProcess.deviceCount, 1);
  EXPECT_EQ(info->adapterLock.refCount, 1);
  EXPECT_EQ(HwDriverLock.refCount, 1);
  // The steps of later work were asked in order.
  EXPECT_EQ(info->adapterCmContext->contextIndex, 0u);
  EXPECT_EQ(info->adapterCmContext->isDefault, 1u);
  // Post-open made the device's default-state buffer.
  ASSERT_NE(info->adapterContext.device.defaultBuffers, nullptr);
  EXPECT_NE(info->adapterContext.device.defaultBuffers->defaultState.allocation, nullptr);
  // ... and, once the register defaults went through, the four 64 KB buffers.
  CilDefaultBuffers* buffers = info->adapterContext.device.defaultBuffers;
  for (const CilAllocRecord& constants : buffers->constants) EXPECT_NE(constants.allocation, nullptr);
  // The adapter context's state buffer is registered for both ends of the
  // command context's engine 0, so Render accepts the buffers naming it.
  const int32_t stateBufferId = info->adapterContext.stateBufferId;
  ASSERT_GE(stateBufferId, 1);
  EXPECT_EQ(hwProbeHwContextBuffers(info->adapterCmContext->engines[0].kernelContext),
            std::vector<uint32_t>{static_cast<uint32_t>(stateBufferId)});
  // The register defaults reached the chip's ring as one buffer: the header
  // {-1, id, 0x10032009, 0} zeroed by Render, then the two pointers into the
  // default-state buffer (offsets 512 and 256) with its address patched in.
  // (The second buffer is the copy of the placeholder constant block.)
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), 2u);
  const KernelSubmission& defaults = submissions[0];
  EXPECT_EQ(defaults.context, info->adapterCmContext->engines[0].kernelContext);
  EXPECT_EQ(defaults.renderStatus, 0);
  EXPECT_EQ(defaults.patchStatus, 0);
  EXPECT_EQ(defaults.submitStatus, 0);
  EXPECT_EQ(defaults.fence, 1u);
  EXPECT_EQ(probeSubmittedFence(), 2u);
  const uint32_t base =
      static_cast<uint32_t>(probeAllocationAddress(buffers->defaultState.allocation->kernelHandle)) +
      buffers->defaultState.allocation->baseOffset;
  ASSERT_NE(base, 0u);
  // The opening words, the register blocks' copies, then the two pointers.
  const std::vector<uint32_t> expected = {0x56003418, base + 512, 0xFFFF0000u, 0x56002818, base + 256, 0xFFFFFF00u};
  std::vector<uint32_t> words(defaults.dma.size() / 4);
  std::memcpy(words.data(), defaults.dma.data(), words.size() * 4);
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 4), std::vector<uint32_t>(4, 0));
  const auto pointers = std::find(words.begin(), words.end(), 0x56003418u);
  ASSERT_LE(pointers + 6, words.end());
  EXPECT_EQ(std::vector<uint32_t>(pointers, pointers + 6), expected);
  // The kernel driver keeps no page-write tracking: tracking stays off.
  EXPECT_EQ(hwDriverBlock.pageTracking, &hwPageTracking);
  EXPECT_EQ(hwPageTracking.pageSize, 4096u);
  EXPECT_EQ(hwPageTracking.available, 0u);
  EXPECT_EQ(hwPageTracking.service, nullptr);
  // Operations: both always-true ones, the describe and the texture format
  // choice of a chip class with tables.
  EXPECT_EQ(adapter->ops.alwaysTrueA(), 1u);
  EXPECT_EQ(adapter->ops.alwaysTrueB(), 1u);
  EXPECT_TRUE(adapter->ops.alwaysTrueC(nullptr));
  EXPECT_NE(adapter->ops.chooseTextureFormat, nullptr);
  // Chip class 13 carries both draw-encoder tables.
  EXPECT_EQ(info->drawEncoderTable, static_cast<const void*>(hwDrawEncoderTable));
  EXPECT_EQ(info->quadTriangleTable, static_cast<const void*>(hwQuadTriangleTable));
  EXPECT_EQ(adapter->ops.describePixelFormat, adapter->wglOps.describePixelFormat);
  // The WGL layer's layer-plane view: 1 only for a plane some format has
  // (format 49 is the first overlay format once overlay planes are offered).
  std::vector<HwPixelFormat> overlayFormats(724);
  int32_t onScreen = 0;
  int32_t offScreen = 0;
  ASSERT_EQ(hwGeneratePixelFormats(13, 32, 4, 1, overlayFormats.data(), &onScreen, &offScreen), 720);
  struct PlaneCase {
    int32_t format, plane;
    uint8_t found;
  } const planeCases[] = {{49, 1, 1}, {49, 2, 0}, {1, 1, 0}};
  for (const PlaneCase& c : planeCases) {
    LAYERPLANEDESCRIPTOR plane = {};
    EXPECT_EQ(adapter->wglOps.describeLayerPlane(adapter, 0, c.format, c.plane, sizeof(plane), &plane), c.found)
        << c.format << "/" << c.plane;
    EXPECT_EQ(plane.cAccumBits, c.found ? 64 : 0);
  }
  // One display record for DISPLAY1 (output 0) with the current mode.
  DisplayRecord* display = adapter->displays[0];
  ASSERT_NE(display, nullptr);
  EXPECT_STREQ(display->deviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(display->width, 1024u);
  EXPECT_EQ(display->height, 768u);
  EXPECT_EQ(display->bitsPerPixel, 32u);
  EXPECT_EQ(display->refreshRate, 60u);
  EXPECT_NE(display->block, nullptr);
  EXPECT_EQ(adapter->displays[1], nullptr);
  EXPECT_NE(hwBlockPool, nullptr);
  EXPECT_GT(d3dkmtLiveHandles(), baseHandles_);

  detach();
  EXPECT_EQ(openCount(), 0);
  EXPECT_EQ(cilProcess.deviceCount, 0);
  EXPECT_EQ(HwDriverLock.refCount, 0);
  EXPECT_EQ(hwPageTracking.available, 0u);
  EXPECT_EQ(hwPageTracking.service, nullptr);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

TEST_F(AdapterStartup, ASecondBoardIsOpenedIntoItsOwnSlot) {
  ASSERT_TRUE(hwProbeAddSecondBoard(0x9070));
  ztplat::DisplayDevice other = ztplat::user32DefaultDisplay();
  other.name = "\\\\.\\DISPLAY2";
  other.deviceId = "PCI\\VEN_5A74&DEV_9070&SUBSYS_00015A74&REV_01";
  other.deviceKey = ztplat::user32AdapterDeviceKey(2, 0);
  other.primary = false;
  other.x = 1024;
  ASSERT_TRUE(ztplat::user32SetDisplays({ztplat::user32DefaultDisplay(), other}));
  installDeviceProfile(other.deviceKey);
  baseHandles_ = d3dkmtLiveHandles();

  ASSERT_TRUE(attach());
  ASSERT_EQ(openCount(), 2);
  EXPECT_EQ(hwMultiDisplay, 1u);
  EXPECT_EQ(hwOpenAdapters[0]->info->chipClass, 13u);
  EXPECT_EQ(hwOpenAdapters[1]->info->chipClass, 16u);
  EXPECT_EQ(hwOpenAdapters[1]->info->drawEncoderTable, static_cast<const void*>(hwDrawEncoderTable));
  EXPECT_NE(hwOpenAdapters[0]->kernel.hAdapter, hwOpenAdapters[1]->kernel.hAdapter);
  ASSERT_NE(hwOpenAdapters[1]->displays[0], nullptr);
  EXPECT_STREQ(hwOpenAdapters[1]->displays[0]->deviceName, "\\\\.\\DISPLAY2");
  // Two displays: the video-memory heap stays off on every adapter.
  EXPECT_EQ(hwOpenAdapters[0]->kernel.subAllocator, nullptr);
  EXPECT_EQ(hwOpenAdapters[1]->kernel.subAllocator, nullptr);
  EXPECT_EQ(HwDriverLock.refCount, 2);
  detach();
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

// A failure at any step of opening fails the adapter search, which closes
// everything; the attach itself still succeeds and leaves no kernel object.
TEST_F(AdapterStartup, FailureAtEachStepOfAdapterOpeningLeavesNothingBehind) {
  struct Step {
    const char* name;
    const char* thunk;
    uint32_t escapeCode;
  } const steps[] = {
      {"kernel device", "D3DKMTCreateDevice", 0},
      {"kernel context", "D3DKMTCreateContext", 0},
      {"command context (its shared block)", "D3DKMTEscape", 20},
      {"device set-up (its state buffer's registration)", "D3DKMTEscape", 6},
      {"adapter-open escape", "D3DKMTEscape", 16},
  };
  osSetKernelLoaderCalls(&kRefusingLoader);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    refusedThunk = step.thunk;
    refusedEscapeCode = step.escapeCode;
    ASSERT_TRUE(attach());
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(cilProcess.deviceCount, 0);
    EXPECT_EQ(HwDriverLock.refCount, 0);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
    detach();
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  }
  refusedThunk = nullptr;
  osSetKernelLoaderCalls(nullptr);
}

// Thunks that cannot all be bound leave none callable: the adapter search
// then finds no kernel adapter (the display device is still ours) instead of
// calling a thunk that is not there, and no adapter is opened.
TEST_F(AdapterStartup, ThunksThatFailToLoadNameNoKernelAdapter) {
  const char* const missing[] = {"D3DKMTEscape", "wglCreateLayerContext"};
  osSetKernelLoaderCalls(&kLackingLoader);
  for (const char* name : missing) {
    SCOPED_TRACE(name);
    missingExport = name;
    ASSERT_TRUE(attach());
    EXPECT_EQ(osKernelThunks.D3DKMTOpenAdapterFromHdc, nullptr);
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(cilProcess.deviceCount, 0);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
    detach();
  }
  missingExport = nullptr;
  osSetKernelLoaderCalls(nullptr);
}

// The adapter's own feature flags (by the program's rule) set the
// process-wide switches at opening, over the registry settings.
TEST_F(AdapterStartup, FeatureFlagsOfTheProgramsRuleSetTheProcessSwitches) {
  struct Row {
    uint32_t rule;  // its feature flags and second word
    uint32_t multithread, windowMt, forceBlt;
    uint8_t redundantCheck, syncToFront;
    uint32_t switch100000, switch4000000, switch800000;
    bool heap;
  } const rows[] = {
      {5, 1, 0, 0, 1, 0, 0, 0, 0, true},      // no feature flags
      {101, 0, 0, 1, 1, 0, 0, 0, 0, true},    // 0x20000090
      {136, 1, 1, 0, 1, 0, 0, 0, 0, true},    // 0x601000, second word 2
      {81, 0, 0, 0, 0, 0, 0, 0, 0, true},     // 0x8000; rule 0x51 also turns overlay planes on
      {355, 1, 0, 0, 1, 1, 0, 0, 0, true},    // 0x40040000
      {347, 1, 0, 0, 1, 0, 1, 0, 0, true},    // 0x100000
      {117, 1, 0, 0, 1, 0, 0, 1, 0, true},    // 0x4000000
      {178, 0, 0, 0, 1, 0, 0, 0, 1, true},    // 0x800180
      {346, 1, 0, 0, 1, 0, 0, 0, 0, false},   // 0x80000000: no video-memory heap
  };
  const std::string key = ztplat::user32DefaultDisplay().deviceKey;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    installDeviceProfileForProgram(key, r.rule);
    ASSERT_TRUE(attach());
    ASSERT_EQ(openCount(), 1);
    const HwSettings& s = hwSettings;
    EXPECT_EQ(multithreadAllowed, r.multithread);  // four processors: the machine allows it
    EXPECT_EQ(s.ZTGDW_OGL_ENABLEWINDOWMTON, r.windowMt);
    EXPECT_EQ(s.ZTGDW_OGL_FORCEBLT, r.forceBlt);
    EXPECT_EQ(s.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK, r.redundantCheck);
    EXPECT_EQ(s.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW, r.syncToFront);
    EXPECT_EQ(s.featureSwitch100000, r.switch100000);
    EXPECT_EQ(s.featureSwitch4000000, r.switch4000000);
    EXPECT_EQ(s.featureSwitch800000, r.switch800000);
    EXPECT_EQ(hwOpenAdapters[0]->kernel.subAllocator != nullptr, r.heap);
    detach();
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  }
}

// The process's multithreading switch after adapter opening: the machine's
// rule, replaced by the device's multithreading word unless that word holds
// 0x80000000 (no setting chose), and cleared when the device offers overlay
// planes. The word comes from "ZTGDW_MultiCoreEnable" under the adapter key
// (through option word 1: 0 gives 0, any other value 1) or from the
// program's rule (0x147 turns it off).
TEST_F(AdapterStartup, TheDeviceMultithreadingWordReplacesTheMachinesRule) {
  struct Row {
    const char* what;
    DWORD processors, activeMask;
    int64_t multiCore, overlay;  // -1: no value under the key
    uint32_t rule;               // 0: no rule for the program
    uint32_t word, allowed;
  } const rows[] = {
      {"four processors, no setting", 4, 0xF, -1, -1, 0, 0x80000000u, 1},
      {"one processor, no setting", 1, 0x1, -1, -1, 0, 0x80000000u, 0},
      {"processor 1 inactive, no setting", 4, 0xD, -1, -1, 0, 0x80000000u, 0},
      {"one processor, the setting on", 1, 0x1, 1, -1, 0, 1, 1},
      {"one processor, the setting 7", 1, 0x1, 7, -1, 0, 1, 1},
      {"four processors, the setting off", 4, 0xF, 0, -1, 0, 0, 0},
      {"the setting on, overlay planes", 4, 0xF, 1, 1, 0, 1, 0},
      {"no setting, overlay planes", 4, 0xF, -1, 1, 0, 0x80000000u, 0},
      {"the setting on, overlay 0", 1, 0x1, 1, 0, 0, 1, 1},
      {"the setting on, rule 0x147", 4, 0xF, 1, -1, 0x147, 0, 0},
  };
  const std::string key = ztplat::user32DefaultDisplay().deviceKey;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ztplat::win32SetProcessors(r.processors, r.activeMask);
    ztplat::regDeleteValue(key, "ZTGDW_MultiCoreEnable");
    ztplat::regDeleteValue(key, "ZTGDW_OGL_ENABLEOVERLAY");
    if (r.multiCore >= 0) ztplat::regSetDword(key, "ZTGDW_MultiCoreEnable", static_cast<uint32_t>(r.multiCore));
    if (r.overlay >= 0) ztplat::regSetDword(key, "ZTGDW_OGL_ENABLEOVERLAY", static_cast<uint32_t>(r.overlay));
    if (r.rule != 0) installDeviceProfileForProgram(key, r.rule);
    ASSERT_TRUE(attach());
    ASSERT_EQ(openCount(), 1);
    EXPECT_EQ(hwOpenAdapters[0]->info->adapterContext.device.settings.ZTGDW_MultiCoreEnable, r.word);
    EXPECT_EQ(multithreadAllowed, r.allowed);
    detach();
  }
}

// The three switches that adapter opening takes from the device's option
// words 4, 5 and 6 (the user file's columns 7, 10 and 11, defaults 2, 2 and
// 3): each is on exactly when its word holds 2. The first lets glGetError
// report errors, the third cuts the extension string short.
TEST_F(AdapterStartup, DeviceWordsThatHold2TurnTheirSwitchesOn) {
  struct Row {
    const char* what;
    int32_t column7, column10, column11;  // 0: the default stays
    uint32_t errors, second, shortExtensions;
  } const rows[] = {
      {"no user file: the defaults 2, 2, 3", -1, -1, -1, 1, 1, 0},
      {"the defaults kept", 0, 0, 0, 1, 1, 0},
      {"errors off (1)", 1, 0, 0, 0, 1, 0},
      {"errors off (3)", 3, 0, 0, 0, 1, 0},
      {"second off", 0, 3, 0, 1, 0, 0},
      {"short extensions on", 0, 0, 2, 1, 1, 1},
      {"all three inverted", 3, 1, 2, 0, 0, 1},
  };
  const std::filesystem::path userFile = sandbox_.hostPath("C:\\Windows\\System32") / "ZtUserApp.cfg";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove(userFile);
    if (r.column7 >= 0) {
      std::vector<uint8_t> spare(ztprofile::kKernelSpareAreaSize);
      ztprofile::ProfileLoadParams params;
      ztprofile::profileInitParams(&params);
      params.spare = spare.data();
      params.spareSize = ztprofile::kKernelSpareAreaSize;
      std::vector<uint64_t> block((ztprofile::profileLoadRecords(nullptr, &params) + 7) / 8);
      auto* db = reinterpret_cast<ztprofile::ProfileDatabase*>(block.data());
      ASSERT_NE(ztprofile::profileLoadRecords(db, &params), 0u);
      const int32_t values[3][2] = {{7, r.column7}, {10, r.column10}, {11, r.column11}};
      for (const auto& v : values)
        if (v[1] != 0) ASSERT_EQ(ztprofile::profileSetValue(db, 0, v[0], v[1], nullptr), ztprofile::kProfileOk);
      std::vector<uint8_t> image(ztprofile::profileSaveUserFile(nullptr, db));
      ztprofile::profileSaveUserFile(image.data(), db);
      std::ofstream(userFile, std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ASSERT_TRUE(attach());
    ASSERT_EQ(openCount(), 1);
    EXPECT_EQ(hwSettings.deviceWordSwitches[0], r.errors);
    EXPECT_EQ(hwSettings.deviceWordSwitches[1], r.second);
    EXPECT_EQ(hwSettings.deviceWordSwitches[2], r.shortExtensions);
    EXPECT_EQ(hwErrorReportSwitch, r.errors);
    EXPECT_EQ(hwShortExtensionSwitch, r.shortExtensions);
    detach();
  }
  std::filesystem::remove(userFile);
}

TEST_F(AdapterStartup, FailedBlockPoolFailsTheAttachAndClosesTheAdapters) {
  hwInitializeDriverFailure = 1;
  EXPECT_FALSE(attach());
  EXPECT_EQ(openCount(), 0);
  EXPECT_EQ(cilProcess.deviceCount, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  hwInitializeDriverFailure = 0;
}

TEST_F(AdapterStartup, AChipWithoutEncodersIsNotOpenedAndSaysWhy) {
  struct Case {
    uint16_t deviceId;
    const char* line;
  } const cases[] = {
      {0x9005, "hwOpenAdapter: device id 0x9005 (chip class 2) is not supported; adapter 0 not opened\n"},
      {0x9080, "hwOpenAdapter: device id 0x9080 (chip class 12) is not supported; adapter 0 not opened\n"},
  };
  osSetKernelLoaderCalls(&kRefusingLoader);
  refusedThunk = "D3DKMTQueryAdapterInfo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceId);
    reportedDeviceId = c.deviceId;
    ztplat::win32TakeDebugOutput();
    ASSERT_TRUE(attach());
    const std::string log = ztplat::win32TakeDebugOutput();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
    detach();
  }
  refusedThunk = nullptr;
  osSetKernelLoaderCalls(nullptr);
}

}  // namespace
}  // namespace zticd
