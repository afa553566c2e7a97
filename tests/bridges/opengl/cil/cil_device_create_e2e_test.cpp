// Creating and destroying chip-interface devices over the built kernel
// driver: one per supported chip class, the refused class 2, the shared
// process-wide records, a failed heap allocation at every step, the
// adapter's named options, and post-open's default-state buffers with the
// register defaults submitted to the kernel.
#include <gtest/gtest.h>

#include <algorithm>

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
#include "cil/cil_device_open.h"
#include "cil/cil_slot_pool.h"
#include "cil/cil_neighbours.h"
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
    CilCreateRequest request = {0x40000, {7, 8, 9}, cm, 1, &adapter_, device, {0, 0}, nullptr};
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
    // The class's limits record and the device's packet templates: the
    // prepared register-write headers with their value dwords still 0.
    EXPECT_EQ(device.caps->limits[5], 320u);
    EXPECT_EQ(device.caps->word26, c.chipClass == 14 ? 31u : c.chipClass == 13 ? 48u : 47u);
    const std::pair<uint32_t, uint32_t> templates[] = {
        {0, 0x2400587c}, {1, 0}, {40, 0x24001400}, {41, 0}, {42, 0x24001800}, {43, 0}, {63, 0xd4401001},
        {64, 0x54401001}};
    for (const auto& [index, word] : templates) EXPECT_EQ(device.packetTemplates[index], word) << index;
    EXPECT_GT(liveHandles(), baseHandles);  // the query pool's block
    cilDestroyDevice(nullptr, &device);
    EXPECT_EQ(device.profile, nullptr);
    EXPECT_EQ(device.queryPool, nullptr);
    expectNothingLeft();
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

// The dwords of the last submission (or the one `back` before it) behind the
// four opening dwords.
std::vector<uint32_t> lastSubmittedWords(size_t back = 0) {
  const std::vector<KernelSubmission> all = probeSubmissions();
  if (all.size() <= back) return {};
  const std::vector<uint8_t>& dma = all[all.size() - 1 - back].dma;
  if (dma.size() < 16) return {};
  std::vector<uint32_t> words((dma.size() - 16) / 4);
  std::memcpy(words.data(), dma.data() + 16, words.size() * 4);
  return words;
}

TEST_F(CilDeviceCreateTest, PostOpenLoadsTheRegisterDefaultsIntoTheDefaultStateBufferAndPointsTheChipAtThem) {
  struct Block {
    uint32_t offset, size, flags;
  };
  struct Case {
    uint32_t deviceId, chipClass;
    std::vector<Block> blocks;
  } const cases[] = {
      {0x6122, 14, {{512, 24, 0x10D}, {1280, 48, 0x10D}, {12800, 56, 0x10D}, {12544, 88, 0x10D},
                    {768, 280, 0x10D}, {13056, 48, 0x10D}, {13312, 240, 0x10D}, {2048, 416, 0x10D},
                    {10752, 384, 0x10D}, {256, 16, 0x10A}, {4608, 160, 0x10A}}},
      {0x9040, 13, {{512, 16, 0x10D}, {12800, 48, 0x10D}, {12544, 80, 0x10D}, {768, 272, 0x10D},
                    {13056, 32, 0x10D}, {13312, 232, 0x10D}, {2048, 416, 0x10D}, {10752, 384, 0x10D},
                    {256, 16, 0x10A}, {4608, 160, 0x10A}}},
      {0x9070, 16, {{512, 16, 0x10D}, {12800, 48, 0x10D}, {12544, 80, 0x10D}, {768, 272, 0x10D},
                    {13056, 32, 0x10D}, {13312, 232, 0x10D}, {2048, 416, 0x10D}, {10752, 384, 0x10D},
                    {256, 16, 0x10A}, {4608, 160, 0x10A}}},
  };
  openCommandBuffer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    CilDevice device;
    ASSERT_EQ(create(&device, c.deviceId, &context), 0);
    EXPECT_EQ(device.registerDefaultsOn, 1u);
    // Local memory starts at GPU address 0: a buffer in front keeps the
    // patched addresses apart from the offsets written.
    CilAllocRecord front = {};
    CilAllocDesc frontDesc = {65536, 0x13, 2, 81, nullptr, &front, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&frontDesc, &device), 0);
    const size_t submissions = probeSubmissions().size();
    const uint32_t createsBefore = kernelCalls.create;
    ASSERT_EQ(cilDevicePostOpen(&device), 0);
    ASSERT_NE(device.defaultBuffers, nullptr);
    CilAllocRecord& state = device.defaultBuffers->defaultState;
    ASSERT_NE(state.allocation, nullptr);
    EXPECT_EQ(kernelSize(state.allocation->kernelHandle), 20480u);
    EXPECT_EQ(state.classCode, 81u);
    for (const CilAllocRecord& buffer : device.defaultBuffers->constants) {
      ASSERT_NE(buffer.allocation, nullptr);
      EXPECT_EQ(kernelSize(buffer.allocation->kernelHandle), 65536u);
      EXPECT_EQ(buffer.classCode, 81u);
    }
    // The default state image of the class, with the closing engine mode
    // of family 0x40000 (60) and dword 301 untouched on that family.
    EXPECT_EQ(device.defaultStateImage[0], 0x54005803u);
    EXPECT_EQ(device.defaultStateImage[5], c.chipClass == 14 ? 0u : 0x55000008u);
    EXPECT_EQ(device.defaultStateImage[362], 0x24000000u);
    EXPECT_EQ(device.defaultStateImage[363], 60u);
    EXPECT_EQ(device.defaultStateImage[301], 4u);

    // Every register block goes inline at the cursor into the default-state
    // buffer; the 64 KB constant block into the first 64 KB buffer in room
    // of its own, through a staging allocation.
    EXPECT_EQ(kernelCalls.create - createsBefore, 5u + 1);
    // Two submissions: the blocks, the two pointers into the buffer with the
    // kernel's address patched in and the flush's pipeline drain; then the
    // constant block's copy from its staging allocation.
    ASSERT_EQ(probeSubmissions().size(), submissions + 2);
    EXPECT_EQ(lastSubmittedWords()[0], 0x25000424u) << "the 2D copy of the constant block";
    EXPECT_EQ(probeSubmissions().back().patchStatus, 0);
    const uint64_t address = probeAllocationAddress(state.allocation->kernelHandle);
    ASSERT_NE(address, 0u);
    ASSERT_LT(address + 20480, 0x100000000ull);
    const uint32_t base = static_cast<uint32_t>(address);
    const std::vector<uint32_t> words = lastSubmittedWords(1);
    ASSERT_GE(words.size(), 7u);
    // Blocks of update kind 13 go as 2D host data (their line address
    // first), the others as inline memory writes.
    size_t twoD = 0;
    for (const auto& b : c.blocks) {
      if ((b.flags & 0xFF) == 13) {
        ++twoD;
        continue;
      }
      const uint32_t header = 0x41440001u | ((b.size / 8 - 1) & 0x1FF) << 1;
      EXPECT_NE(std::find(words.begin(), words.end(), header), words.end()) << b.offset;
    }
    EXPECT_EQ(static_cast<size_t>(std::count(words.begin(), words.end(), 0x25016830u)), twoD);
    const auto pointers = std::find(words.begin(), words.end(), 0x56003418u);
    ASSERT_LE(pointers + 7, words.end());
    EXPECT_EQ(std::vector<uint32_t>(pointers, pointers + 7),
              (std::vector<uint32_t>{0x56003418, base + 512, 0xFFFF0000, 0x56002818, base + 256, 0xFFFFFF00,
                                     // then the pipeline drain, its pending sync first
                                     c.chipClass == 14 ? 0x54005808u : 0x43005800u}));

    // A second post-open finds everything in place.
    const uint32_t creates = kernelCalls.create;
    ASSERT_EQ(cilDevicePostOpen(&device), 0);
    EXPECT_EQ(kernelCalls.create, creates);
    EXPECT_EQ(probeSubmissions().size(), submissions + 2);

    EXPECT_EQ(cilFreeGpuMemory(&front, &device), 0);
    cilDestroyDevice(nullptr, &device);
    EXPECT_EQ(device.defaultBuffers, nullptr);
    expectNothingLeft();
  }
}

TEST_F(CilDeviceCreateTest, PostOpenWithTheRegisterDefaultsSwitchOffOnlyAllocatesTheBuffers) {
  openCommandBuffer();
  CilDevice device;
  ASSERT_EQ(create(&device, 0x9040, &context), 0);
  device.registerDefaultsOn = 0;
  const size_t submissions = probeSubmissions().size();
  const uint32_t creates = kernelCalls.create;
  ASSERT_EQ(cilDevicePostOpen(&device), 0);
  // The five buffers and the constant block's staging allocation only.
  EXPECT_EQ(kernelCalls.create, creates + 5 + 1);
  EXPECT_EQ(device.defaultStateImage[0], 0x54005803u);
  EXPECT_EQ(probeSubmissions().size(), submissions + 1) << "the constant block's copy";
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
}

// Lets `pass` creates through, then refuses `refuse` (a create is retried
// once after a refusal).
struct CreateRefusal {
  uint32_t pass, refuse;
};
CreateRefusal createRefusal;
NTSTATUS refusingCreate(D3DKMT_CREATEALLOCATION* args) {
  if (createRefusal.pass > 0) {
    --createRefusal.pass;
  } else if (createRefusal.refuse > 0) {
    --createRefusal.refuse;
    return static_cast<NTSTATUS>(0xC0000017);
  }
  return countedCreate(args);
}

// A 64 KB buffer the kernel refuses: those made before it are given back,
// and the next post-open makes all four.
TEST_F(CilDeviceCreateTest, PostOpenGivesBackTheLargeBuffersWhenOneCannotBeMadeAndTriesAgainNextTime) {
  openCommandBuffer();
  CilDevice device;
  ASSERT_EQ(create(&device, 0x9070, &context), 0);
  createRefusal = {2, 2};  // the second 64 KB buffer and its retry
  osKernelThunks.D3DKMTCreateAllocation = refusingCreate;
  EXPECT_LT(cilDevicePostOpen(&device), 0);
  EXPECT_EQ(createRefusal.refuse, 0u);
  ASSERT_NE(device.defaultBuffers, nullptr);
  EXPECT_NE(device.defaultBuffers->defaultState.allocation, nullptr);
  for (const CilAllocRecord& buffer : device.defaultBuffers->constants) EXPECT_EQ(buffer.allocation, nullptr);
  const uint32_t creates = kernelCalls.create;
  device.defaultStateImage[0] = 0xABCD;
  ASSERT_EQ(cilDevicePostOpen(&device), 0);
  EXPECT_EQ(kernelCalls.create, creates + 4 + 1) << "the four buffers and the constant block's staging";
  EXPECT_EQ(device.defaultStateImage[0], 0xABCDu) << "the image is built once";
  for (const CilAllocRecord& buffer : device.defaultBuffers->constants) EXPECT_NE(buffer.allocation, nullptr);
  cilDestroyDevice(nullptr, &device);
  expectNothingLeft();
}

// Every heap allocation of post-open fails once in turn (the buffers'
// block, the records' instance arrays, the allocation manager's records);
// post-open reports it, and destruction gives back what was made.
TEST_F(CilDeviceCreateTest, AFailedAllocationAtAnyStepOfPostOpenLeavesNothingAfterDestruction) {
  openCommandBuffer();
  uint32_t failures = 0, successes = 0;
  for (uint32_t n = 1; n < 200; ++n) {
    SCOPED_TRACE(n);
    CilDevice device;
    ASSERT_EQ(create(&device, 0x9040, &context), 0);
    ztplat::win32FailHeapAlloc(n);
    const HRESULT status = cilDevicePostOpen(&device);
    ztplat::win32FailHeapAlloc(0);
    cilDestroyDevice(nullptr, &device);
    expectNothingLeft();
    // A few successes in a row: past the last allocation (a refused
    // bookkeeping block of a staged upload only frees its allocation sooner).
    if (status == 0) {
      if (++successes == 8) break;
      continue;
    }
    successes = 0;
    EXPECT_LT(status, 0);
    ++failures;
  }
  EXPECT_GE(failures, 6u);
}

TEST_F(CilDeviceCreateTest, PostOpenOnADeviceWithoutKernelAccessMakesNothing) {
  CilDevice device;
  ASSERT_EQ(create(&device, 0x9040, nullptr), 0);
  EXPECT_EQ(device.registerDefaultsOn, 0u);
  EXPECT_EQ(cilDevicePostOpen(&device), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(device.defaultBuffers, nullptr);
  EXPECT_EQ(device.defaultStateImage[0], 0u) << "no image without a default-state buffer";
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
