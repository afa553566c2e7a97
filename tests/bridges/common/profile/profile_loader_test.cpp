#include <string>

#include <gtest/gtest.h>

#include "profile_fixture.h"
#include "profile_loader.h"

using namespace ztprofile;
using namespace zttest;

TEST(ProfileLoader, PackedFileLoadsWithTheConfiguredKeyOnly) {
  MemoryHost m;
  m.files[kDriverProfileFileName] = packedImageFromText(kSampleText);
  ProfileHost host = m.host();

  // No key: the file is skipped with a clear line and nothing stays allocated.
  EXPECT_EQ(profileLoadDriverTable(&host, kDriverProfileFileName, nullptr), nullptr);
  ASSERT_FALSE(m.log.empty());
  EXPECT_NE(m.log[0].find("ZTGBIN_ProfileKey"), std::string::npos);
  EXPECT_EQ(m.liveBlocks, 0);

  // A key of the wrong length is refused the same way.
  m.log.clear();
  m.settings[kProfileKeyValueName] = std::vector<uint8_t>(16, 1);
  EXPECT_EQ(profileLoadDriverTable(&host, kDriverProfileFileName, nullptr), nullptr);
  EXPECT_NE(m.log.at(0).find("not 32"), std::string::npos);
  EXPECT_EQ(m.liveBlocks, 0);

  // Another 32-byte key decrypts to garbage: refused, logged.
  m.log.clear();
  m.settings[kProfileKeyValueName] = std::vector<uint8_t>(32, 7);
  EXPECT_EQ(profileLoadDriverTable(&host, kDriverProfileFileName, nullptr), nullptr);
  EXPECT_NE(m.log.at(0).find("refused"), std::string::npos);
  EXPECT_EQ(m.liveBlocks, 0);

  // The right key.
  m.settings[kProfileKeyValueName].assign(kTestKey, kTestKey + 32);
  ProfileDriverTable* table = profileLoadDriverTable(&host, kDriverProfileFileName, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->applicationCount, 4u);
  EXPECT_EQ(table->applications[0].id, 5u);
  EXPECT_EQ(m.liveBlocks, 1) << "only the table remains; the image was freed";

  // The database over it, with and without a user file.
  uint32_t userLength = 0;
  EXPECT_EQ(profileLoadUserFile(&host, &userLength), nullptr);
  ProfileDatabase* db = profileBuildDatabase(&host, table, nullptr, 0, kKernelSpareAreaSize);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->profileCount, 3u);
  int32_t id = 0;
  ASSERT_EQ(profileAddUserApp(db, u"T", u"C:\\t.exe", &id), kProfileOk);
  std::vector<uint8_t> user(profileSaveUserFile(nullptr, db));
  profileSaveUserFile(user.data(), db);
  m.files[kUserProfileFileName] = user;
  uint8_t* image = profileLoadUserFile(&host, &userLength);
  ASSERT_NE(image, nullptr);
  ProfileDatabase* again = profileBuildDatabase(&host, table, image, userLength, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->userAppCount, 1u);
  EXPECT_EQ(again->userApps[0]->id, id);

  // A user file with a wrong check word is treated as absent.
  m.files[kUserProfileFileName][20] ^= 1;
  EXPECT_EQ(profileLoadUserFile(&host, &userLength), nullptr);

  host.release(host.context, again);
  host.release(host.context, image);
  host.release(host.context, db);
  host.release(host.context, table);
  EXPECT_EQ(m.liveBlocks, 0);
}
