// The back end's registry settings: defaults when nothing is stored, the
// values read in their order and width, and the dump directory kept within
// its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/registry_store.h"
#include "hw/device/hw_driver.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// Each test writes values under the default display's device key, calls hwReadSettings and checks
// the global hwSettings. That global outlives a test, so the fixture has to restore it as well as
// the registry.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ztplat::regReset();
    key_ = ztplat::user32DefaultDisplay().deviceKey;
    // The key is created after the reset and before any test stores a value, so every test starts
    // with a device key that holds no settings.
    ztplat::regCreateKey(key_);
  }
  void TearDown() override {
    // The registry is emptied before the re-read, so hwSettings goes back to its defaults and no
    // stored value carries over into later tests of the same process.
    ztplat::regReset();
    hwSettings = {};
    hwReadSettings();
  }
  void setDword(const char* name, uint32_t value) {
    ztplat::regSetValue(key_, name, REG_DWORD, &value, sizeof(value));
  }
  std::string key_;
};

TEST_F(SettingsTest, NothingStoredGivesTheDefaults) {
  // Zeroing first means the non-zero defaults checked below, such as texCacheAll at 1 and the
  // "C:\" path, must come from the read itself.
  hwSettings = {};
  hwReadSettings();
  const HwSettings& s = hwSettings;
  EXPECT_EQ(s.ZTGDW_OGL_FORCEBLT, 0u);
  EXPECT_EQ(s.texCacheAll, 1u);
  // The two texture cache switches differ only while nothing is stored; a stored value goes to
  // both.
  EXPECT_EQ(s.texCacheAllSecond, 0u);
  EXPECT_EQ(s.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE, 1);
  EXPECT_EQ(s.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK, 1);
  EXPECT_EQ(s.ZTGDW_OGL_VMI, 0u);
  EXPECT_EQ(s.ZTGDW_Dump_Command_Data, 0u);
  EXPECT_STREQ(s.ZTGSZ_ChipImage_Command_Dump_Path, "C:\\");
  EXPECT_EQ(s.ZTGDW_OGL_ENABLEFFSHADERCACHE, 0);
  EXPECT_EQ(s.ZTGDW_OGL_DISABLEVERTEXCACHING, 0);
  EXPECT_EQ(s.ZTGDW_OGL_ENABLEWINDOWMTON, 0);
  EXPECT_EQ(s.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW, 0);
}

TEST_F(SettingsTest, StoredValuesAreTakenAtTheirWidth) {
  struct Row {
    const char* name;
    uint32_t stored;
    // Each row sets one of these two member pointers and leaves the other null, which tells the
    // check whether to read a 32-bit or an 8-bit field.
    uint32_t HwSettings::*word;
    uint8_t HwSettings::*byte;
    uint32_t expected;
  } const rows[] = {
      {"ZTGDW_OGL_FORCEBLT", 0x12345, &HwSettings::ZTGDW_OGL_FORCEBLT, nullptr, 0x12345},
      {"ZTGDW_OGL_VMI", 7, &HwSettings::ZTGDW_OGL_VMI, nullptr, 7},
      {"ZTGDW_Dump_Command_Data", 0x101, &HwSettings::ZTGDW_Dump_Command_Data, nullptr, 0x101},
      // Byte settings keep only the low byte: 0x100 reads as 0.
      {"ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE", 0x100, nullptr, &HwSettings::ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE, 0},
      {"ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK", 0x200, nullptr,
       &HwSettings::ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK, 0},
      {"ZTGDW_OGL_ENABLEFFSHADERCACHE", 0x1FF, nullptr, &HwSettings::ZTGDW_OGL_ENABLEFFSHADERCACHE, 0xFF},
      {"ZTGDW_OGL_DISABLEVERTEXCACHING", 0x301, nullptr, &HwSettings::ZTGDW_OGL_DISABLEVERTEXCACHING, 1},
      {"ZTGDW_OGL_ENABLEWINDOWMTON", 2, nullptr, &HwSettings::ZTGDW_OGL_ENABLEWINDOWMTON, 2},
      {"ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW", 1, nullptr, &HwSettings::ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from an empty key leaves the row's own value as the only one stored.
    ztplat::regReset();
    ztplat::regCreateKey(key_);
    setDword(row.name, row.stored);
    hwReadSettings();
    const uint32_t got = row.word ? hwSettings.*row.word : hwSettings.*row.byte;
    EXPECT_EQ(got, row.expected);
  }
  // The vertex-cache switch of the contexts follows its setting.
  setDword("ZTGDW_OGL_DISABLEVERTEXCACHING", 0x301);
  // 0x301 is cut to its low byte, so the switch reads 1.
  hwReadSettings();
  EXPECT_EQ(hwDisableVertexCaching, 1u);
}

TEST_F(SettingsTest, TextureCacheValueSetsBothSwitches) {
  // The default is 1, so reading 0 here shows that a stored zero counts as a value and is not
  // taken for a missing one.
  setDword("ZTGDW_OGL_ENABLETEXCACHEALL", 0);
  hwReadSettings();
  EXPECT_EQ(hwSettings.texCacheAll, 0u);
  EXPECT_EQ(hwSettings.texCacheAllSecond, 0u);
  // 3 must arrive unchanged in both fields; a read that reduced it to an on/off flag would give 1.
  setDword("ZTGDW_OGL_ENABLETEXCACHEALL", 3);
  hwReadSettings();
  EXPECT_EQ(hwSettings.texCacheAll, 3u);
  EXPECT_EQ(hwSettings.texCacheAllSecond, 3u);
}

TEST_F(SettingsTest, DumpDirectoryIsTakenAndKeptTerminated) {
  char path[260];
  std::memset(path, 0, sizeof(path));
  std::strcpy(path, "D:\\dumps\\");
  ztplat::regSetValue(key_, "ZTGSZ_ChipImage_Command_Dump_Path", REG_SZ, path, sizeof(path));
  hwReadSettings();
  EXPECT_STREQ(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path, "D:\\dumps\\");
  // A value that fills all 260 bytes with no terminator stays a string of
  // at most 260 characters.
  std::memset(path, 'x', sizeof(path));
  ztplat::regSetValue(key_, "ZTGSZ_ChipImage_Command_Dump_Path", REG_SZ, path, sizeof(path));
  hwReadSettings();
  // A length of 260 needs a zero byte directly after the last copied character, so the terminator
  // may not overwrite any of the 260.
  EXPECT_EQ(std::strlen(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path), 260u);
}

}  // namespace
}  // namespace zticd
