#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cil/profile_lookup.h"
#include "profile_database.h"
#include "profile_files.h"
#include "profile_text.h"
#include "sandbox.h"
#include "win32/win32_control.h"

using namespace zticd;
using ztplat::win32SetModuleFileName;
using namespace ztprofile;

namespace {

// Runs with the program at C:\Games\Apps\GAME.EXE inside a fresh sandbox.
class ProfileLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zt_profile_lookup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ztplat::sandboxSetRoot(root_);
    win32SetModuleFileName("C:\\Games\\Apps\\GAME.EXE");
  }
  void TearDown() override {
    win32SetModuleFileName("");
    std::filesystem::remove_all(root_);
  }
  void createFile(const std::string& relative) {
    const std::filesystem::path p = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  // Parses a rule set from text and matches the program against it.
  ProfileRecord* match(const std::string& text) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(profileTextToImage(text, &image, &error)) << error;
    const uint32_t plain = static_cast<uint32_t>(image.size());
    image.resize((image.size() + 15) & ~size_t{15});
    EXPECT_NE(profileSealDriverImage(image.data(), plain, static_cast<uint32_t>(image.size())), 0u);
    const uint32_t size = profileParseDriverFile(nullptr, image.data(), static_cast<uint32_t>(image.size()), nullptr);
    EXPECT_NE(size, 0u);
    rules_.assign((size + 7) / 8, 0);
    auto* rules = reinterpret_cast<ProfileRuleSet*>(rules_.data());
    EXPECT_EQ(profileParseDriverFile(rules, image.data(), static_cast<uint32_t>(image.size()), nullptr), size);
    const uint32_t recordSize = profileMatchRecordSize(rules);
    EXPECT_NE(recordSize, 0u);
    record_.assign((recordSize + 7) / 8, 0xABABABABABABABABull);
    auto* record = reinterpret_cast<ProfileRecord*>(record_.data());
    EXPECT_EQ(profileMatchRules(rules, record), 0);
    EXPECT_EQ(record->totalSize, recordSize);
    return record;
  }

  std::string root_;
  std::vector<uint64_t> rules_;
  std::vector<uint64_t> record_;
};

}  // namespace

TEST_F(ProfileLookup, ExePathConditions) {
  struct Case {
    const char* argument;
    uint32_t matches;
  };
  const Case cases[] = {
      {"Game.exe", 1},           {"game.EXE", 1},        {"Apps\\Game.exe", 1},     {"apps\\game.exe", 1},
      {"Apps/Game.exe", 0},      {"Games\\Apps\\Game.exe", 1}, {"C:\\Games\\Apps\\Game.exe", 1},
      {"X:\\Games\\Apps\\Game.exe", 0}, {"pps\\Game.exe", 1}, {"Other\\Game.exe", 0}, {"AGame.exe", 0},
      {"Game.ex", 0},            {"D:\\C:\\Games\\Apps\\Game.exe", 0},
  };
  for (const Case& c : cases) {
    ProfileRecord* r = match(std::string("blocksize 0\napp 3\ngroup\nexe ") + c.argument + "\n");
    EXPECT_EQ(r->ruleId, c.matches ? 3u : 0u) << c.argument;
    EXPECT_STREQ(r->fileName, "GAME.EXE");
    EXPECT_STREQ(r->directory, "C:\\Games\\Apps\\");
  }
}

TEST_F(ProfileLookup, RelativeFileConditions) {
  createFile("C/Games/data/x.pak");
  createFile("C/Games/Apps/local.dat");
  struct Case {
    const char* argument;
    uint32_t matches;
  };
  const Case cases[] = {
      {"..\\data\\x.pak", 1}, {"../data/x.pak", 1}, {"local.dat", 1},   {"..\\local.dat", 0},
      {"data\\x.pak", 0},     {"..\\..\\..\\..\\x.pak", 0},             {"..\\..\\Games\\data\\x.pak", 1},
  };
  for (const Case& c : cases) {
    ProfileRecord* r = match(std::string("blocksize 0\napp 4\ngroup\nfile ") + c.argument + "\n");
    EXPECT_EQ(r->ruleId, c.matches ? 4u : 0u) << c.argument;
  }
}

TEST_F(ProfileLookup, FirstMatchingRuleAndAlternativeWin) {
  ProfileRecord* r = match(
      "table 0x77\nblocksize 16\n"
      "app 1\nflags 0x1\ngroup\nexe Other.exe\n"
      "app 2\nblock 01 02 03 04 05\ngroup\nexe Other.exe\ngroup\nexe Game.exe\nexe Apps\\Game.exe\n"
      "app 3\nflags 0x3\ngroup\nexe Game.exe\n");
  EXPECT_EQ(r->ruleId, 2u) << "second alternative of rule 2 holds; rule 3 comes later";
  EXPECT_EQ(r->tableWord, 0x77u);
  EXPECT_EQ(r->valueByteCount, 16u);
  const uint8_t* values = profileRecordValues(r);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[4], 5);
  EXPECT_EQ(values[15], 0);

  ProfileRecord* none = match("blocksize 16\napp 1\nflags 0x1\ngroup\nexe Game.exe\nexe missing.txt\n");
  EXPECT_EQ(none->ruleId, 0u) << "every condition of an alternative must hold";
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(profileRecordValues(none)[i], 0);
}

namespace {

// A database from a sample driver table and edits, and the option table over it.
struct OptionFixture {
  std::vector<uint64_t> tableBlock, dbBlock, optionBlock;
  std::vector<uint8_t> spare = std::vector<uint8_t>(kKernelSpareAreaSize);
  ProfileDatabase* db = nullptr;
  ProfileTable* table = nullptr;

  OptionFixture() {
    std::vector<uint8_t> image;
    std::string error;
    // App 5 enabled: feature 0 field 2 -> 3, feature 7 field 2 -> 9.
    EXPECT_TRUE(profileTextToImage("blocksize 16\napp 5\nflags 0x40005\ngroup\nexe Game.exe\n"
                                   "app 6\nflags 0x0\ngroup\nexe Off.exe\n",
                                   &image, &error));
    const uint32_t size = profileParseDriverFile(nullptr, image.data(), static_cast<uint32_t>(image.size()), nullptr);
    tableBlock.assign((size + 7) / 8, 0);
    auto* driver = reinterpret_cast<ProfileDriverTable*>(tableBlock.data());
    profileParseDriverFile(driver, image.data(), static_cast<uint32_t>(image.size()), nullptr);
    ProfileLoadParams params;
    profileInitParams(&params);
    params.driverTable = driver;
    params.spare = spare.data();
    params.spareSize = kKernelSpareAreaSize;
    const uint32_t dbSize = profileLoadRecords(nullptr, &params);
    dbBlock.assign((dbSize + 7) / 8, 0);
    db = reinterpret_cast<ProfileDatabase*>(dbBlock.data());
    EXPECT_EQ(profileLoadRecords(db, &params), dbSize);
  }
  void buildTable() {
    const uint32_t size = profileBuildTable(nullptr, db);
    optionBlock.assign((size + 7) / 8, 0);
    table = reinterpret_cast<ProfileTable*>(optionBlock.data());
    EXPECT_EQ(profileBuildTable(table, db), size);
  }
};

}  // namespace

TEST_F(ProfileLookup, FindByIdAndOptions) {
  OptionFixture f;
  int32_t userId = 0;
  ASSERT_EQ(profileAddUserApp(f.db, u"Game", u"c:\\games\\apps\\game.exe", &userId), kProfileOk);
  ASSERT_EQ(profileSetValue(f.db, userId, 1, 3, nullptr), kProfileOk);
  ASSERT_EQ(profileSetValue(f.db, 0, 13, 2, nullptr), kProfileOk);  // default profile override
  f.buildTable();

  int32_t value = 0;
  ProfileQuery q{userId, 1, &value};
  EXPECT_EQ(profileFindById(f.table, &q), 0);
  EXPECT_EQ(value, 3);
  q = {5, 13, &value};
  EXPECT_EQ(profileFindById(f.table, &q), 0);
  EXPECT_EQ(value, 9) << "numbered entry without override uses its fallback";
  q = {5, 4, &value};
  EXPECT_EQ(profileFindById(f.table, &q), 0);
  EXPECT_EQ(value, -1) << "absent column";
  q = {-5, 0, &value};
  EXPECT_EQ(profileFindById(f.table, &q), static_cast<HRESULT>(0x80070057u)) << "negative ids search named entries";
  q = {6, 0, &value};
  EXPECT_EQ(profileFindById(f.table, &q), static_cast<HRESULT>(0x80070057u));

  // The named entry (full path, any case) wins; zero options take the
  // default entry's value for their column.
  ProfileRecord* r = match("blocksize 16\napp 5\nflags 0x40005\ngroup\nexe Game.exe\n");
  int32_t options[8];
  ASSERT_EQ(profileFillOptions(r, options, f.table), 0);
  const int32_t expectNamed[8] = {1, 3, 1, 1, 2, 2, 3, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(options[i], expectNamed[i]) << i;

  // Without the named entry the rule's profile applies (predicate true).
  ASSERT_EQ(profileRemoveUserApp(f.db, userId), kProfileOk);
  f.buildTable();
  ASSERT_EQ(profileFillOptions(r, options, f.table), 0);
  const int32_t expectRule[8] = {3, 1, 1, 1, 2, 2, 3, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(options[i], expectRule[i]) << i;

  // A rule whose value bytes fail the predicate falls back to entry 0.
  ProfileRecord* off = match("blocksize 16\napp 5\nflags 0x40004\ngroup\nexe Game.exe\n");
  ASSERT_EQ(profileFillOptions(off, options, f.table), 0);
  const int32_t expectDefault[8] = {1, 1, 1, 1, 2, 2, 3, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(options[i], expectDefault[i]) << i;

  // No entry at all: failure and nothing copied.
  ProfileTable empty = *f.table;
  empty.numberedCount = 0;
  empty.namedCount = 0;
  int32_t untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(profileFindByExeName(&empty, r, untouched, 8), static_cast<HRESULT>(0x80004005u));
  for (int32_t v : untouched) EXPECT_EQ(v, 7);
  EXPECT_TRUE(profileWantsMultiEngineQuery(0x3C));
  EXPECT_FALSE(profileWantsMultiEngineQuery(0x3D));
}
