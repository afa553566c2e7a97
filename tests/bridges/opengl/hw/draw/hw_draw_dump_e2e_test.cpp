// The chip-image dump of a GL context on the adapter the process opened over
// the built kernel driver: with the device setting on, each dumped draw flushes
// and writes the first 12,288 bytes of the context-state buffer (16,896 on
// chip class 14) into its numbered file; with it off nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cil/alloc_manager.h"
#include "cil/cil_device.h"
#include "cil/os/os_memory.h"
#include "hw/buffers/hw_buffers.h"
#include "cil/cil_resource.h"
#include "hw/draw/hw_draw_dump.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

class HwDrawDumpTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
    // The image in plain memory: word i = 0x5EED0000 + i, so that a file
    // shows which bytes of it were written.
    image_.resize(0x4200 / 4);
    for (uint32_t i = 0; i < image_.size(); ++i) image_[i] = 0x5EED0000u + i;
    plain_.size = 0x4200;
    plain_.mapped = image_.data();
    kept_ = hw_->stateBuffer;
  }
  void TearDown() override {
    hw_->stateBuffer = kept_;
    if (keptClass_) hw_->device.chipClass = keptClass_;
    HwDrawTest::TearDown();
  }
  void usePlainImage() { hw_->stateBuffer = &plain_; }
  void useChipClass(uint32_t chipClass) {
    if (!keptClass_) keptClass_ = hw_->device.chipClass;
    chip_ = *keptClass_;
    chip_.chipClass = chipClass;
    hw_->device.chipClass = &chip_;
  }
  std::vector<uint32_t> readWords(const char* windowsPath) {
    std::ifstream in(sandbox_.hostPath(windowsPath), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    EXPECT_EQ(bytes.size() % 4, 0u);
    return words;
  }
  void setDirectory(const char* directory) {
    char* field = hw_->device.settings.ZTGSZ_ChipImage_Command_Dump_Path;
    std::memset(field, 0, kCilDumpPathSize);
    std::strncpy(field, directory, kCilDumpPathSize - 1);
  }
  size_t dumpFiles() {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.hostPath("c:\\")))
      if (entry.path().filename().string().find("DRAW") != std::string::npos) ++files;
    return files;
  }

  std::vector<uint32_t> image_;
  CilAllocRecord plain_ = {};
  CilAllocRecord* kept_ = nullptr;
  CilChipClassRecord chip_ = {};
  CilChipClassRecord* keptClass_ = nullptr;
};

TEST_F(HwDrawDumpTest, TwoDumpedDrawsWriteTwoNumberedImagesOfTheStateBuffer) {
  struct Case {
    uint32_t chipClass;
    uint32_t first, second;
    const char* firstName;
    const char* secondName;
    uint32_t bytes;
  } const cases[] = {
      {13, 42, 43, "c:\\DRAW0042.IMG", "c:\\DRAW0043.IMG", 12288},
      {16, 9999, 10000, "c:\\DRAW9999.IMG", "c:\\DRAW10000.IMG", 12288},
      {14, 1, 2, "c:\\DRAW0001.IMG", "c:\\DRAW0002.IMG", 16896},
  };
  usePlainImage();
  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 1;
  setDirectory("c:\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chipClass);
    useChipClass(c.chipClass);
    const auto before = probeSubmissions().size();
    padBufferStart();  // a pending command the dump's flush must submit
    hwDumpCommandBuffer(c.first, hw_);
    EXPECT_GT(probeSubmissions().size(), before);
    hwDumpCommandBuffer(c.second, hw_);
    for (const char* name : {c.firstName, c.secondName}) {
      SCOPED_TRACE(name);
      const std::vector<uint32_t> words = readWords(name);
      ASSERT_EQ(words.size() * 4, c.bytes);
      EXPECT_EQ(words[0], 0x5EED0000u);
      EXPECT_EQ(words[1], 0x5EED0001u);
      EXPECT_EQ(words.back(), c.bytes == 16896 ? 0x5EED107Fu : 0x5EED0BFFu);
      bool all = true;
      for (uint32_t i = 0; i < words.size(); ++i) all = all && words[i] == 0x5EED0000u + i;
      EXPECT_TRUE(all);
    }
  }
  EXPECT_EQ(dumpFiles(), 6u);
  // A directory without its separator is still a prefix.
  setDirectory("c:\\dumps");
  hwDumpCommandBuffer(1, hw_);
  EXPECT_EQ(readWords("c:\\dumpsDRAW0001.IMG").size(), 16896u / 4);
}

// A state buffer in video memory the CPU may lock: the image is read
// through the lock, which is released after the file is written.
TEST_F(HwDrawDumpTest, AnImageInLockableVideoMemoryIsReadThroughTheLock) {
  void* block = nullptr;
  ASSERT_EQ(osAllocMem(sizeof(HwBuffer), 0, &block), kOsMemOk);
  auto* b = static_cast<HwBuffer*>(block);
  std::memset(b, 0, sizeof(HwBuffer));
  b->storageSize = 0x4200;
  b->bindKind = 1;
  b->placementCode = 1;
  ASSERT_TRUE(hwCreateBufferResource(hw_, &b));
  CilAllocRecord* record = hwBufferResource(b)->allocations;
  MmLockRequest lock = {};
  lock.allocation = record->allocation;
  ASSERT_GE(mmLock(hw_->cmContext, &lock), 0);
  ASSERT_NE(lock.cpuAddress, nullptr);
  auto* words = static_cast<uint32_t*>(lock.cpuAddress);
  for (uint32_t i = 0; i < 0x3000 / 4; ++i) words[i] = 0xC0DE0000u + i;
  SvcAllocation* allocation = record->allocation;
  MmUnlockRequest unlock = {1, &allocation};
  ASSERT_GE(mmUnlock(hw_->cmContext, &unlock), 0);

  hw_->stateBuffer = record;
  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 1;
  setDirectory("c:\\");
  hwDumpCommandBuffer(7, hw_);
  hwDumpCommandBuffer(8, hw_);
  EXPECT_EQ(hw_->stateBufferCpu, nullptr);
  for (const char* name : {"c:\\DRAW0007.IMG", "c:\\DRAW0008.IMG"}) {
    SCOPED_TRACE(name);
    const std::vector<uint32_t> image = readWords(name);
    ASSERT_EQ(image.size(), 3072u);
    EXPECT_EQ(image[0], 0xC0DE0000u);
    EXPECT_EQ(image[3071], 0xC0DE0BFFu);
  }
  hw_->stateBuffer = kept_;
  hwDestroyBuffer(hw_, &b);
}

TEST_F(HwDrawDumpTest, NothingIsWrittenWithTheSettingOffALockRefusedOrAPathRefused) {
  setDirectory("c:\\");
  usePlainImage();
  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 0;
  padBufferStart();
  const auto before = probeSubmissions().size();
  hwDumpCommandBuffer(42, hw_);
  EXPECT_EQ(probeSubmissions().size(), before);  // not even a flush
  EXPECT_EQ(dumpFiles(), 0u);

  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 1;
  // The context's own buffer lies in video memory the kernel does not let
  // the CPU lock: the dump ends without a file.
  hw_->stateBuffer = kept_;
  ASSERT_NE(kept_, nullptr);
  ASSERT_NE(kept_->allocation, nullptr);
  hwDumpCommandBuffer(3, hw_);
  EXPECT_EQ(dumpFiles(), 0u);
  EXPECT_EQ(hw_->stateBufferCpu, nullptr);
  // No buffer of ours (the kernel keeps it): nothing either.
  hw_->stateBuffer = nullptr;
  hwDumpCommandBuffer(4, hw_);
  EXPECT_EQ(dumpFiles(), 0u);

  usePlainImage();
  // A link at the path: not followed, and the file it names keeps its bytes.
  const std::filesystem::path target = sandbox_.hostPath("c:\\keep.bin");
  { std::ofstream(target, std::ios::binary) << "keep"; }
  std::filesystem::create_symlink(target, sandbox_.hostPath("c:\\DRAW0005.IMG"));
  hwDumpCommandBuffer(5, hw_);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "keep");
  // A directory so long that the name would be cut writes nothing.
  const std::string longDirectory = "c:\\" + std::string(245, 'd');  // 248 characters
  setDirectory(longDirectory.c_str());
  hwDumpCommandBuffer(6, hw_);
  EXPECT_EQ(dumpFiles(), 1u);  // only the link
}

}  // namespace
}  // namespace zticd_test
