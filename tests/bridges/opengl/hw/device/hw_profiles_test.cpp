// Application profiles at process attach: the driver profile matched for the
// running program, the user's option words, and start-up going on without a
// key or with files that are missing or refused. Each case attaches the
// process through the DLL entry and detaches it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridges/opengl/icd/lifecycle_support.h"
#include "cil/os/os_debug.h"
#include "hw/device/hw_profiles.h"
#include "profile_database.h"
#include "profile_files.h"
#include "profile_text.h"
#include "win32/user32_control.h"

namespace zticd {
namespace {

using namespace ztprofile;

constexpr char kGamePath[] = "C:\\Games\\Apps\\GAME.EXE";
// Rule 0x3C: enabled (bit 0), feature 0 field 2 (option 3), feature 13 field
// 2 (option 9); the rule id also asks for the multi-engine query.
constexpr char kDriverProfileText[] =
    "table 0x77\nblocksize 16\n"
    "app 0x10\nflags 0x1\ngroup\nexe Other.exe\n"
    "app 0x3C\nflags 0x40005\nblock 0A 0B\ngroup\nexe Apps\\Game.exe\n";
constexpr int32_t kDefaultOptions[8] = {1, 1, 1, 1, 2, 2, 3, 3};
constexpr int32_t kRuleOptions[8] = {3, 1, 1, 1, 2, 2, 3, 9};

std::vector<uint8_t> testKey(uint8_t seed) {
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + 7 * i);
  return key;
}

std::vector<uint8_t> packDriverProfile(const std::vector<uint8_t>& key) {
  std::vector<uint8_t> plain;
  std::string error;
  EXPECT_TRUE(profileTextToImage(kDriverProfileText, &plain, &error)) << error;
  return profilePackImage(plain, key.data());
}

// A user file with an entry for the game that sets option 1 to 3 and leaves
// the rest 0, and the default profile's option 13 changed to 2.
std::vector<uint8_t> userFileForGame() {
  std::vector<uint8_t> spare(kKernelSpareAreaSize);
  ProfileLoadParams params;
  profileInitParams(&params);
  params.spare = spare.data();
  params.spareSize = kKernelSpareAreaSize;
  std::vector<uint64_t> block((profileLoadRecords(nullptr, &params) + 7) / 8);
  auto* db = reinterpret_cast<ProfileDatabase*>(block.data());
  EXPECT_NE(profileLoadRecords(db, &params), 0u);
  int32_t id = 0;
  EXPECT_EQ(profileAddUserApp(db, u"Game", u"c:\\games\\apps\\game.exe", &id), kProfileOk);
  EXPECT_EQ(profileSetValue(db, id, 1, 3, nullptr), kProfileOk);
  EXPECT_EQ(profileSetValue(db, 0, 13, 2, nullptr), kProfileOk);
  std::vector<uint8_t> image(profileSaveUserFile(nullptr, db));
  profileSaveUserFile(image.data(), db);
  return image;
}

class ProfileStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zticd_test::resetProcessEnvironment();
    ztplat::user32Reset();
    ztplat::win32SetModuleFileName(kGamePath);
    adapterKey_ = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(adapterKey_);
    // The library's log lines reach the debugger only while debug output is on.
    osDebugOutputEnabled = 1;
    ztplat::win32TakeDebugOutput();
  }
  void TearDown() override {
    if (attached_) EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    osDebugOutputEnabled = 0;
    osLogFirstWrite = 1;
    ztplat::win32SetModuleFileName("");
    zticd_test::closeErrorLog();
  }

  void setKey(uint32_t type, const std::vector<uint8_t>& bytes) {
    ztplat::regSetValue(adapterKey_, kProfileKeyValueName, type, bytes.data(), bytes.size());
  }
  void writeSystemFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = sandbox_.hostPath((std::string("C:\\Windows\\System32\\") + name).c_str());
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // Attaches the process; the attach must succeed whatever the profiles hold.
  std::string attach() {
    EXPECT_TRUE(icdDllMain(zticd_test::fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    attached_ = true;
    return ztplat::win32TakeDebugOutput();
  }
  static void expectOptions(const int32_t (&expected)[8]) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(hwGlOptionBlock.words[i], expected[i]) << "option word " << i;
  }

  zticd_test::SandboxDirectory sandbox_;
  std::string adapterKey_;
  bool attached_ = false;
};

TEST_F(ProfileStartupTest, DriverProfileIsMatchedForTheRunningProgram) {
  struct Case {
    const char* exePath;
    uint32_t ruleId;
    const int32_t (&options)[8];
    uint32_t multiEngine;
  } cases[] = {
      {kGamePath, 0x3C, kRuleOptions, 1},
      {"C:\\games\\apps\\game.exe", 0x3C, kRuleOptions, 1},
      {"C:\\Other\\Other.exe", 0x10, kDefaultOptions, 0},  // matched, but its flags leave the options alone
      {"C:\\Games\\Game.exe", 0, kDefaultOptions, 0},       // file name alone does not satisfy Apps\Game.exe
      {"C:\\Tools\\Tool.exe", 0, kDefaultOptions, 0},
  };
  const std::vector<uint8_t> key = testKey(1);
  setKey(REG_BINARY, key);
  writeSystemFile("ZtApp.cfg", packDriverProfile(key));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exePath);
    ztplat::win32SetModuleFileName(c.exePath);
    const std::string log = attach();
    EXPECT_EQ(log.find("Profile:"), std::string::npos) << log;
    ASSERT_NE(hwDriverProfile, nullptr);
    EXPECT_EQ(hwDriverProfile->ruleId, c.ruleId);
    EXPECT_EQ(hwDriverProfile->tableWord, 0x77u);
    EXPECT_EQ(hwDriverProfile->valueByteCount, 16u);
    const uint8_t* values = profileRecordValues(hwDriverProfile);
    if (c.ruleId == 0x3C) {
      const uint8_t expected[16] = {0x0A, 0x0B, 0, 0, 0x05, 0, 0x04, 0};
      for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], expected[i]) << "value byte " << i;
    } else if (c.ruleId == 0) {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], 0) << "value byte " << i;
    }
    expectOptions(c.options);
    EXPECT_EQ(hwMultiEngineQuery, c.multiEngine);

    ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    attached_ = false;
    EXPECT_EQ(hwDriverProfile, nullptr) << "the profile goes with process detach";
    for (int32_t word : hwGlOptionBlock.words) EXPECT_EQ(word, 0);
    EXPECT_EQ(hwMultiEngineQuery, 0u);
  }
}

// Without a usable key or with a file that does not hold together, the
// driver profile is skipped with the library's log line and the attach goes
// on: the program matches no rule and the options are the defaults.
TEST_F(ProfileStartupTest, SkippedOrRefusedDriverProfileNeverFailsTheAttach) {
  const std::vector<uint8_t> key = testKey(1);
  const std::vector<uint8_t> packed = packDriverProfile(key);
  std::vector<uint8_t> flipped = packed;
  flipped[20] ^= 0x40;
  std::vector<uint8_t> truncated(packed.begin(), packed.end() - 3);
  const std::vector<uint8_t> keyDword = {1, 0, 0, 0};
  const std::vector<uint8_t> shortKey(key.begin(), key.begin() + 16);

  struct Case {
    const char* what;
    uint32_t keyType;  // 0: no key value
    std::vector<uint8_t> keyBytes;
    std::vector<uint8_t> file;
    const char* logLine;  // null: nothing logged
  } cases[] = {
      {"no key", 0, {}, packed,
       "Profile: no key setting \"ZTGBIN_ProfileKey\"; encrypted profile files are skipped\n"
       "Profile: \"ZtApp.cfg\" skipped: no key\n"},
      {"key of another type", REG_DWORD, keyDword, packed, "Profile: no key setting \"ZTGBIN_ProfileKey\""},
      {"key as a 32-byte string", REG_SZ, key, packed, "Profile: no key setting \"ZTGBIN_ProfileKey\""},
      {"key of 16 bytes", REG_BINARY, shortKey, packed,
       "Profile: key setting \"ZTGBIN_ProfileKey\" holds 16 bytes, not 32; encrypted profile files are skipped\n"},
      {"another key", REG_BINARY, testKey(2), packed,
       "Profile: \"ZtApp.cfg\" refused: bad size, magic, version or checksum\n"},
      {"corrupt byte", REG_BINARY, key, flipped,
       "Profile: \"ZtApp.cfg\" refused: bad size, magic, version or checksum\n"},
      {"truncated file", REG_BINARY, key, truncated,
       "Profile: \"ZtApp.cfg\" refused: bad size, magic, version or checksum\n"},
      {"empty file", REG_BINARY, key, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::regReset();
    ztplat::regCreateKey(adapterKey_);
    if (c.keyType) setKey(c.keyType, c.keyBytes);
    writeSystemFile("ZtApp.cfg", c.file);
    const std::string log = attach();
    if (c.logLine) EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    else EXPECT_EQ(log.find("Profile:"), std::string::npos) << log;
    ASSERT_NE(hwDriverProfile, nullptr);
    EXPECT_EQ(hwDriverProfile->ruleId, 0u);
    EXPECT_EQ(hwDriverProfile->valueByteCount, 0u);
    expectOptions(kDefaultOptions);
    ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    attached_ = false;
  }
  // And with no profile files at all.
  std::filesystem::remove(sandbox_.hostPath("C:\\Windows\\System32\\ZtApp.cfg"));
  EXPECT_EQ(attach().find("Profile:"), std::string::npos);
  ASSERT_NE(hwDriverProfile, nullptr);
  EXPECT_EQ(hwDriverProfile->ruleId, 0u);
  expectOptions(kDefaultOptions);
}

TEST_F(ProfileStartupTest, UserFileOptionsLandInTheOptionWords) {
  const std::vector<uint8_t> key = testKey(1);
  setKey(REG_BINARY, key);
  writeSystemFile("ZtApp.cfg", packDriverProfile(key));
  writeSystemFile("ZtUserApp.cfg", userFileForGame());

  // The game's own entry wins over its rule; words it leaves 0 take the
  // default profile's values (option 13 changed to 2 there).
  attach();
  ASSERT_NE(hwDriverProfile, nullptr);
  EXPECT_EQ(hwDriverProfile->ruleId, 0x3Cu);
  expectOptions({1, 3, 1, 1, 2, 2, 3, 2});
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  attached_ = false;

  // Another program: the default profile with the user's change.
  ztplat::win32SetModuleFileName("C:\\Tools\\Tool.exe");
  attach();
  expectOptions({1, 1, 1, 1, 2, 2, 3, 2});
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  attached_ = false;

  // Without the driver profile the game is still found by its path.
  ztplat::win32SetModuleFileName(kGamePath);
  std::filesystem::remove(sandbox_.hostPath("C:\\Windows\\System32\\ZtApp.cfg"));
  attach();
  ASSERT_NE(hwDriverProfile, nullptr);
  EXPECT_EQ(hwDriverProfile->ruleId, 0u);
  expectOptions({1, 3, 1, 1, 2, 2, 3, 2});
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  attached_ = false;

  // A user file whose check word is wrong is refused; the driver profile's
  // options apply again.
  writeSystemFile("ZtApp.cfg", packDriverProfile(key));
  std::vector<uint8_t> bad = userFileForGame();
  bad[8] ^= 1;
  writeSystemFile("ZtUserApp.cfg", bad);
  const std::string log = attach();
  EXPECT_NE(log.find("Profile: \"ZtUserApp.cfg\" refused: bad size, version or check word\n"), std::string::npos)
      << log;
  EXPECT_EQ(hwDriverProfile->ruleId, 0x3Cu);
  expectOptions(kRuleOptions);
}

// Running out of memory anywhere in the profile loading (the two file
// images, the rule set, the program's record, the database, the option table)
// loses at most the profiles, never the attach, and leaks nothing.
TEST_F(ProfileStartupTest, AllocationFailureWhileLoadingNeverFailsTheAttach) {
  const std::vector<uint8_t> key = testKey(1);
  setKey(REG_BINARY, key);
  writeSystemFile("ZtApp.cfg", packDriverProfile(key));
  writeSystemFile("ZtUserApp.cfg", userFileForGame());
  constexpr uint32_t kProfileBlocks = 6;
  for (uint32_t n = 1; n <= kProfileBlocks; ++n) {
    SCOPED_TRACE("failing block " + std::to_string(n));
    ztplat::win32FailHeapAlloc(n);
    attach();
    if (hwDriverProfile) EXPECT_TRUE(hwDriverProfile->ruleId == 0 || hwDriverProfile->ruleId == 0x3C);
    for (int32_t word : hwGlOptionBlock.words) EXPECT_TRUE(word >= 0 && word <= 9) << word;
    ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    attached_ = false;
  }
  // The block after them is the dummy context: the loop covered every block
  // the profiles take.
  ztplat::win32FailHeapAlloc(kProfileBlocks + 1);
  EXPECT_FALSE(icdDllMain(zticd_test::fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  ztplat::win32FailHeapAlloc(0);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// Under the alternative-kernel switch the application file is still read from
// the system folder only: a file in the program's own folder (which anybody
// who can write there controls) is never taken.
TEST_F(ProfileStartupTest, AlternativeKernelSwitchStillReadsTheSystemFolderOnly) {
  const std::vector<uint8_t> key = testKey(1);
  setKey(REG_BINARY, key);
  const uint32_t vmi = 1;
  ztplat::regSetValue(adapterKey_, "ZTGDW_OGL_VMI", REG_DWORD, &vmi, sizeof(vmi));
  const std::filesystem::path beside = sandbox_.hostPath("C:\\Games\\Apps\\ZtApp.cfg");
  std::filesystem::create_directories(beside.parent_path());
  const std::vector<uint8_t> packed = packDriverProfile(key);
  std::ofstream(beside, std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));

  attach();
  EXPECT_EQ(hwSettings.ZTGDW_OGL_VMI, 1u);
  ASSERT_NE(hwDriverProfile, nullptr);
  EXPECT_EQ(hwDriverProfile->ruleId, 0u);
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  attached_ = false;

  writeSystemFile("ZtApp.cfg", packed);
  attach();
  ASSERT_NE(hwDriverProfile, nullptr);
  EXPECT_EQ(hwDriverProfile->ruleId, 0x3Cu);
}

}  // namespace
}  // namespace zticd
