// The client's services for the profile library: the fixed-size binary
// registry read behind the file key, and system-directory files read into
// blocks of the DLL heap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "cil/profile_host.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

class ProfileHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ztplat::regReset();
    ztplat::user32Reset();
    char pattern[] = "/tmp/zt_profile_host_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ztplat::sandboxSetRoot(root_);
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    adapterKey_ = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(adapterKey_);
    osFillProfileHost(&host_);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::regReset();
    std::filesystem::remove_all(root_);
  }
  void set(uint32_t type, const std::vector<uint8_t>& bytes) {
    ztplat::regSetValue(adapterKey_, "ZTGBIN_ProfileKey", type, bytes.data(), bytes.size());
  }

  std::string root_;
  std::string adapterKey_;
  ztprofile::ProfileHost host_;
};

TEST_F(ProfileHostTest, BinaryReadTakesOnlyTheExactSizeAndType) {
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  struct Case {
    const char* what;
    uint32_t type;  // 0: value absent
    std::vector<uint8_t> bytes;
    uint32_t result;
    uint32_t storedSize;
  } cases[] = {
      {"exact REG_BINARY", REG_BINARY, key, 1, 32},
      {"absent", 0, {}, 0, 0},
      {"shorter", REG_BINARY, std::vector<uint8_t>(key.begin(), key.begin() + 31), 0, 31},
      {"longer", REG_BINARY, std::vector<uint8_t>(300, 1), 0, 300},
      {"string of the right size", REG_SZ, key, 0, 0},
      {"dword", REG_DWORD, {1, 2, 3, 4}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::regReset();
    ztplat::regCreateKey(adapterKey_);
    if (c.type) set(c.type, c.bytes);
    uint8_t out[33];
    std::memset(out, 0xEE, sizeof out);
    uint32_t stored = 99;
    EXPECT_EQ(osReadRegistryBinary("ZTGBIN_ProfileKey", out, 32, &stored), c.result);
    EXPECT_EQ(stored, c.storedSize);
    if (c.result) EXPECT_EQ(std::memcmp(out, key.data(), 32), 0);
    for (size_t i = c.result ? 32 : 0; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written";

    // The host hands the library the key, or the size that is wrong, or nothing.
    uint32_t length = 99;
    const int32_t hr = host_.readBinarySetting(host_.context, "ZTGBIN_ProfileKey", out, sizeof out, &length);
    EXPECT_EQ(hr, c.storedSize ? 0 : 1);
    EXPECT_EQ(length, c.storedSize);
  }
  // Sizes the read cannot hold and missing arguments are refused.
  set(REG_BINARY, key);
  uint8_t big[261];
  EXPECT_EQ(osReadRegistryBinary("ZTGBIN_ProfileKey", big, 261, nullptr), 0u);
  EXPECT_EQ(osReadRegistryBinary("ZTGBIN_ProfileKey", big, 0, nullptr), 0u);
  EXPECT_EQ(osReadRegistryBinary(nullptr, big, 32, nullptr), 0u);
  EXPECT_EQ(osReadRegistryBinary("ZTGBIN_ProfileKey", big, 32, nullptr), 1u);
  // A primary display device without a key gives no adapter key to read under.
  ztplat::DisplayDevice device = ztplat::user32DefaultDisplay();
  device.deviceKey = "";
  ASSERT_TRUE(ztplat::user32SetDisplays({device}));
  EXPECT_EQ(osReadRegistryBinary("ZTGBIN_ProfileKey", big, 32, nullptr), 0u);
}

TEST_F(ProfileHostTest, FilesComeFromTheSystemDirectoryIntoHeapBlocks) {
  const std::filesystem::path dir = ztplat::sandboxMapPath("C:\\Windows\\System32");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ZtUserApp.cfg", std::ios::binary) << "abc";
  uint8_t* image = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(host_.readFile(host_.context, "ZtUserApp.cfg", &image, &length), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(image, "abc", 3), 0);
  EXPECT_EQ(HeapSize(osDllHeap, 0, image), 3u) << "the library releases it through the same heap";
  host_.release(host_.context, image);

  image = reinterpret_cast<uint8_t*>(&length);
  EXPECT_NE(host_.readFile(host_.context, "ZtApp.cfg", &image, &length), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(length, 0u);

  void* block = host_.allocate(host_.context, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(block)[63], 0);
  host_.release(host_.context, block);
  EXPECT_EQ(host_.allocate(host_.context, 0), nullptr);
  EXPECT_EQ(host_.allocate(host_.context, size_t{1} << 33), nullptr);
}

}  // namespace
