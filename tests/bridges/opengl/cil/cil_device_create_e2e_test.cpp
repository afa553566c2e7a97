// Creating and destroying chip-interface devices over the built kernel
// driver: one per supported chip class, the refused class 2, the shared
// process-wide records, a failed heap allocation at every step, and the
// adapter's named options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_kernel_fixture.h"
#include "base/registry_store.h"
#include "base/sandbox.h"
#include "cil/cil_device_create.h"
#include "cil/cil_slot_pool.h"
#include "cil/stub_cil_device_neighbours.h"
#include "profile_fixture.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

namespace fs = std::filesystem;

class CilDeviceCreateTest : public AllocKernelTest {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("cil_device_create_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "C/Windows/System32");
    ztplat::sandboxSetRoot(root_.string());
    AllocKernelTest::SetUp();
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetValue(key, "ZTGBIN_ProfileKey", REG_BINARY, zttest::kTestKey, 32);
    writeProfile(zttest::packedImageFromText(zttest::kSampleText));
    cilDeviceNeighbourCalls = {};
  }
  void TearDown() override {
    ztplat::win32FailHeapAlloc(0);
    AllocKernelTest::TearDown();
    fs::remove_all(root_);
  }
  void writeProfile(const std::vector<uint8_t>& bytes) {
    std::ofstream(root_ / "C/Windows/System32/ZtDApp.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  HRESULT create(CilDevice* device, uint32_t deviceId, CmContext* cm) {
    description_ = {};
    description_.deviceId = deviceId;
    adapter_ = {0x12345678, &description_, optionCallback_, this};
    CilCreateRequest request = {0x40000, {7, 8, 9}, cm, 1, &adapter_, device, {0, 0}};
    return cilCreateDevice(&request);
  }
  void expectNothingLeft() {
    EXPECT_EQ(cilProcess.chipClasses, nullptr);
    EXPECT_EQ(cilProcess.caps, nullptr);
    EXPECT_EQ(cilProcess.gpuSlotPool, nullptr);
    EXPECT_EQ(cilProcess.deviceCount, 0);
    EXPECT_EQ(cilProcess.gpuSlotPoolUsers, 0);
    EXPECT_EQ(liveHandles(), baseHandles);
  }

  fs::path root_;
  CilAdapterDescription description_ = {};
  CilAdapterInfo adapter_ = {};
  CilOptionCallback optionCallback_ = nullptr;
};

TEST_F(CilDeviceCreateTest, EachSupportedChipClassGetsADeviceOverTheKernelAndDestructionFreesEverything) {
  struct Case {
    uint32_t deviceId, chipClass, unitSize;
    uint16_t sizes[3];
  } const cases[] = {
      {0x9040, 13, 0x100, {0x32C, 0x8E8, 0x3000}},
      {0x6122, 14, 0x1000000, {0x34C, 0x894, 0x4200}},
      {0x9070, 16, 0x10000, {0x32C, 0x8E8, 0x3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    CilDevice device;
    ASSERT_EQ(create(&device, c.deviceId, &context), 0);
    ASSERT_NE(device.chipClass, nullptr);
    EXPECT_EQ(device.chipClass->chipClass, c.chipClass);
    EXPECT_EQ(device.chipClass->two, 2u);
    EXPECT_EQ(device.chipClass->unitSize, c.unitSize);
    EXPECT_EQ(device.chipClass->memorySize, 0x12345678u);
    EXPECT_EQ(std::memcmp(device.chipClass->contextStateSizes, c.sizes, sizeof(c.sizes)), 0);
    EXPECT_EQ(std::memcmp(device.chipClass->adapterDescription, &description_, 84), 0);
    EXPECT_EQ(device.clientKind, 0x40000u);
    EXPECT_EQ(device.requestWords[2], 9u);
    EXPECT_NE(device.profile, nullptr);
    EXPECT_EQ(device.syncPending, 1u);
    const uint32_t engineWords[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(std::memcmp(device.engineWords, engineWords, sizeof(engineWords)), 0);
    EXPECT_EQ(device.postCreateWords[0], -1);
    EXPECT_EQ(device.postCreateWords[1], -1);
    ASSERT_NE(device.queryPool, nullptr);
    EXPECT_NE(device.deviceSlotAddress, nullptr);
    EXPECT_NE(cilProcess.gpuSlotPool, nullptr);
    EXPECT_EQ(device.gpuSlotPool, cilProcess.gpuSlotPool);
    EXPECT_EQ(cilProcess.gpuSlotPool->blockBytes, 512u);
    EXPECT_EQ(cilProcess.deviceCount, 1);
    EXPECT_EQ(device.class14SlotFlags[33], c.chipClass == 14 ? 1u : 0u);
    EXPECT_EQ(device.multiGpuList, nullptr);
    ASSERT_EQ(cilDeviceNeighbourCalls.renderSetups.size(), 1u);
    ASSERT_EQ(cilDeviceNeighbourCalls.capsFills.size(), 1u);
    EXPECT_EQ(cilDeviceNeighbourCalls.capsFills[0].first, device.caps);
    EXPECT_GT(liveHandles(), baseHandles);  // the query pool's block
    cilDestroyDevice(nullptr, &device);
    EXPECT_EQ(device.profile, nullptr);
    EXPECT_EQ(device.queryPool, nullptr);
    expectNothingLeft();
    cilDeviceNeighbourCalls = {};
  }
}

TEST_F(CilDeviceCreateTest, ChipClass2IsRefusedWithoutARecord) {
  CilDevice device;
  EXPECT_EQ(create(&device, 0x9005, &context), static_cast<HRESULT>(0x80070032));
  EXPECT_EQ(device.chipClass, nullptr);
  EXPECT_EQ(device.caps, nullptr);
  EXPECT_EQ(device.profile, nullptr);
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
}

TEST_F(CilDeviceCreateTest, TwoDevicesShareTheChipClassRecordUntilTheLastIsDestroyed) {
  CilDevice first, second;
  ASSERT_EQ(create(&first, 0x9040, &context), 0);
  ASSERT_EQ(create(&second, 0x9041, &context), 0);
  EXPECT_EQ(first.chipClass, second.chipClass);
  EXPECT_EQ(second.deviceIndex, first.deviceIndex + 1);
  EXPECT_EQ(cilProcess.deviceCount, 2);
  EXPECT_EQ(cilProcess.gpuSlotPoolUsers, 2);
  cilDestroyDevice(nullptr, &first);
  EXPECT_NE(cilProcess.chipClasses, nullptr);
  EXPECT_EQ(second.chipClass->chipClass, 13u);
  EXPECT_NE(cilProcess.gpuSlotPool, nullptr);
  cilDestroyDevice(nullptr, &second);
  expectNothingLeft();
}

TEST_F(CilDeviceCreateTest, AProfileFileThatIsMissingOrRefusedEndsCreation) {
  CilDevice device;
  std::vector<uint8_t> garbage(64, 0x5A);
  writeProfile(garbage);
  EXPECT_EQ(create(&device, 0x9040, &context), static_cast<HRESULT>(0x80004005));
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
  fs::remove(root_ / "C/Windows/System32/ZtDApp.cfg");
  EXPECT_EQ(create(&device, 0x9040, &context), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(device.profile, nullptr);
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
}

// Every heap allocation of creation fails once in turn (the process-wide
// blocks, the pools, the file buffer, the rule set, the profile record, ...);
// creation reports it and destruction gives back what was made.
TEST_F(CilDeviceCreateTest, AFailedAllocationAtAnyStepLeavesNothingAfterDestruction) {
  uint32_t failures = 0, outOfMemory = 0;
  for (uint32_t n = 1; n < 200; ++n) {
    SCOPED_TRACE(n);
    CilDevice device;
    ztplat::win32FailHeapAlloc(n);
    const HRESULT status = create(&device, 0x6122, &context);
    ztplat::win32FailHeapAlloc(0);
    cilDestroyDevice(nullptr, &device);
    expectNothingLeft();
    if (status == 0) break;
    ++failures;
    if (status == static_cast<HRESULT>(0x8007000E)) ++outOfMemory;
  }
  EXPECT_GE(failures, 5u);
  EXPECT_GE(outOfMemory, 4u);
}

struct OptionAnswers {
  static uint32_t answer(void*, const char* name, const void** value) {
    static const uint32_t sync = 7;
    if (std::strcmp(name, "DWORD_HWCHIPTYPE") == 0) {
      *value = reinterpret_cast<const void*>(uintptr_t{0x1234});
      return 1;
    }
    if (std::strcmp(name, "@BOOL_ENABLESYNC") == 0) {
      *value = &sync;
      return 1;
    }
    return 0;
  }
};

TEST_F(CilDeviceCreateTest, NamedOptionsTakeTheAdaptersAnswersOrTheirDefaults) {
  CilDevice device;
  ASSERT_EQ(create(&device, 0x9040, nullptr), 0);  // no callback
  EXPECT_EQ(device.namedOptionsPresent, 0u);
  for (const void* slot : device.namedOptions) EXPECT_EQ(slot, nullptr);
  cilDestroyDevice(nullptr, &device);

  optionCallback_ = OptionAnswers::answer;
  ASSERT_EQ(create(&device, 0x9040, nullptr), 0);
  EXPECT_EQ(device.namedOptionsPresent, 1u);
  struct Row {
    uint32_t index;
    const char* name;
    uint32_t value;
  } const rows[] = {
      {3, "@BOOL_ENABLEEUOPT", 1},      {4, "@BOOL_ENABLESYNC", 7},           {5, "@BOOL_DCOMPRESSOFF", 0},
      {15, "@BOOL_3DDCLEAREABLE", 1},   {20, "@BOOL_3DSTENCILFASTCLEAREABLE", 1},
      {21, "@BOOL_ZCOMPRESSIONEABLE", 1}, {22, "@BOOL_ENABLEZL1", 1},        {23, "@BOOL_FORCEZL3", 0},
      {25, "@BOOL_SURFACE_CREATED_AS_XRGB_PACKING", 1}, {26, "@BOOL_DISABLEHWCONTEXTSWITCH", 1},
      {36, "@BOOL_SPPENABLE", 0},        {48, "@FORCECPUCLEARVIEWS", 0},
  };
  EXPECT_EQ(reinterpret_cast<uintptr_t>(device.namedOptions[0]), 0x1234u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(kCilNamedOptionNames[r.index], r.name);
    ASSERT_NE(device.namedOptions[r.index], nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(device.namedOptions[r.index]), r.value);
  }
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
}

TEST(CilCopyOptionName, ANameThatDoesNotFitIsCut) {
  char buffer[256];
  const std::string fits(255, 'a');
  EXPECT_EQ(cilCopyOptionName(fits.c_str(), buffer), 0);
  EXPECT_EQ(fits, buffer);
  const std::string tooLong(256, 'b');
  EXPECT_EQ(cilCopyOptionName(tooLong.c_str(), buffer), static_cast<HRESULT>(0x8007007A));
  EXPECT_EQ(std::string(buffer), std::string(255, 'b'));
}

}  // namespace
}  // namespace zticd
