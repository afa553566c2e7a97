#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "aes256.h"
#include "crc32.h"
#include "profile_fixture.h"

using namespace ztprofile;
using namespace zttest;

namespace {

Aes256Schedule testDecryptSchedule() {
  Aes256Schedule s;
  aes256ExpandDecryptKey(kTestKey, &s);
  return s;
}

std::u16string wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

TEST(ProfileDriverFile, PackDecryptParseRoundTrip) {
  const std::vector<uint8_t> plain = plainImageFromText(kSampleText);
  std::vector<uint8_t> packed = packedImageFromText(kSampleText);
  ASSERT_EQ(packed.size() % 16, 0u);
  ASSERT_EQ(packed.size(), plain.size());
  EXPECT_NE(packed, plain);
  const Aes256Schedule schedule = testDecryptSchedule();
  ASSERT_EQ(profileDecryptFile(&schedule, static_cast<uint32_t>(packed.size()), packed.data()), kProfileOk);
  EXPECT_EQ(packed, plain);
  EXPECT_EQ(osCrc32(profileReadU32(plain.data() + 8), plain.data()), 0u);

  Block table = parseTable(packed);
  ASSERT_NE(table.size, 0u);
  const ProfileDriverTable* t = table.as<ProfileDriverTable>();
  EXPECT_EQ(t->tableWord, 0x1234u);
  EXPECT_EQ(t->blockSize, 16u);
  ASSERT_EQ(t->applicationCount, 4u);
  const ProfileApplication& game = t->applications[0];
  EXPECT_EQ(game.id, 5u);
  EXPECT_EQ(wide(game.name), u"Game");
  EXPECT_EQ(wide(game.secondName), u"Retail");
  ASSERT_NE(game.settingsBlock, nullptr);
  EXPECT_EQ(game.settingsBlock[4], 0x05);
  EXPECT_EQ(game.settingsBlock[6], 0x04);
  ASSERT_EQ(game.groupCount, 2u);
  EXPECT_EQ(game.groups[0].conditionCount, 1u);
  EXPECT_EQ(game.groups[1].conditionCount, 2u);
  EXPECT_EQ(game.groups[1].conditions[1].type, kConditionRelativeFile);
  EXPECT_EQ(wide(game.groups[1].conditions[1].strings), u"..\\data\\x.pak");
  EXPECT_EQ(game.groups[1].conditions[1].data, nullptr);
  EXPECT_EQ(t->applications[3].settingsBlock, nullptr);
  EXPECT_EQ(t->applications[3].name, nullptr);

  // The text form written back from the table builds the same image.
  EXPECT_EQ(plainImageFromText(profileTableToText(t)), plain);
}

TEST(ProfileDriverFile, SignatureIsCrcOfGroupsConditionsAndStrings) {
  Block table = parseTable(plainImageFromText("blocksize 0\napp 1\ngroup\nexe a\nfile b\ngroup\nexe c\n"));
  ASSERT_NE(table.size, 0u);
  const ProfileApplication& app = table.as<ProfileDriverTable>()->applications[0];
  const uint32_t words[] = {2, 2, 1, 0, 1, 0};
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + sizeof words);
  for (char16_t c : std::u16string(u"a\0b\0c\0", 6)) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  EXPECT_EQ(app.signature, osCrc32(static_cast<uint32_t>(bytes.size()), bytes.data()));
  EXPECT_EQ(profileSignature(&app), app.signature);
}

TEST(ProfileDriverFile, RefusalRulesFailAndKeepTheImageLength) {
  const Aes256Schedule schedule = testDecryptSchedule();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> corruptPlain;  // applied before encryption
    int truncateBy;
  };
  const Case cases[] = {
      {"length not a multiple of 16", nullptr, 5},
      {"plainSize rounds up to less than the length",
       [](std::vector<uint8_t>& p) { p.resize(p.size() + 16); }, 0},
      {"plainSize rounds up to more than the length",
       [](std::vector<uint8_t>& p) { profileWriteU32(p.data() + 8, static_cast<uint32_t>(p.size()) + 1); }, 0},
      {"version 0x10001", [](std::vector<uint8_t>& p) { profileWriteU32(p.data() + 4, 0x10001); }, 0},
      {"magic in the other byte order", [](std::vector<uint8_t>& p) { profileWriteU32(p.data(), 0x5A744743); }, 0},
      {"checksum", [](std::vector<uint8_t>& p) { p[30] ^= 1; }, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> plain = plainImageFromText(kSampleText);
    if (c.corruptPlain) c.corruptPlain(plain);
    Aes256Schedule enc;
    aes256ExpandEncryptKey(kTestKey, &enc);
    const size_t whole = plain.size() & ~size_t{15};
    profileEncryptImage(&enc, static_cast<uint32_t>(whole), plain.data());
    plain.resize(plain.size() - c.truncateBy);
    const std::vector<uint8_t> before = plain;
    EXPECT_EQ(profileDecryptFile(&schedule, static_cast<uint32_t>(plain.size()), plain.data()), kProfileFail)
        << c.what;
    if (c.truncateBy) {
      EXPECT_EQ(plain, before) << c.what << ": refused before decrypting";
    }
  }
  uint8_t nothing[16] = {};
  EXPECT_EQ(profileDecryptFile(&schedule, 0, nothing), kProfileFail);
}

TEST(ProfileDriverFile, EmptyTableAndMalformedRecords) {
  Block empty = parseTable(plainImageFromText("table 7\nblocksize 4\n"));
  EXPECT_EQ(empty.size, sizeof(ProfileDriverTable));
  EXPECT_EQ(empty.as<ProfileDriverTable>()->tableWord, 7u);
  EXPECT_EQ(empty.as<ProfileDriverTable>()->applications, nullptr);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> corrupt;
  };
  const std::vector<uint8_t> good = plainImageFromText("blocksize 16\napp 3\nname N\nflags 1\ngroup\nexe x.exe\n");
  const uint32_t plainSize = profileReadU32(good.data() + 8);
  const Case cases[] = {
      {"application count past the image", [](auto& p) { profileWriteU32(p.data() + 24, 100); }},
      {"name offset past plainSize", [&](auto& p) { profileWriteU32(p.data() + 28 + 4, plainSize); }},
      {"settings block past plainSize", [&](auto& p) { profileWriteU32(p.data() + 28 + 12, plainSize - 8); }},
      {"group count too large", [](auto& p) { profileWriteU32(p.data() + 28 + 16, 0x40000000); }},
      {"condition count too large", [](auto& p) { profileWriteU32(p.data() + 48, 0xFFFFFFFF); }},
      {"unknown condition type", [](auto& p) { profileWriteU32(p.data() + 52, 2); }},
      {"condition without its string", [](auto& p) { profileWriteU32(p.data() + 60, 0); }},
      {"string without NUL inside plainSize",
       [&](auto& p) { profileWriteU32(p.data() + 8, plainSize - 1); }},
      {"header shorter than 28 bytes", [](auto& p) { profileWriteU32(p.data() + 8, 27); }},
  };
  ASSERT_NE(parseTable(good).size, 0u);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.corrupt(bad);
    EXPECT_EQ(profileParseDriverFile(nullptr, bad.data(), static_cast<uint32_t>(bad.size()), nullptr), 0u) << c.what;
  }
}

TEST(ProfileDriverFile, DuplicateSignaturesRefuseTheFileWithTheirIndices) {
  std::vector<std::string> messages;
  ProfileLog log{&messages, [](void* ctx, const char* m) { static_cast<std::vector<std::string>*>(ctx)->push_back(m); }};
  const std::vector<uint8_t> dup = plainImageFromText(
      "blocksize 0\napp 1\nname A\ngroup\nexe a.exe\nexe b.exe\napp 2\ngroup\nexe c.exe\napp 3\nname B\ngroup\nexe a.exe\nexe b.exe\n");
  const uint32_t size = profileParseDriverFile(nullptr, dup.data(), static_cast<uint32_t>(dup.size()), &log);
  ASSERT_NE(size, 0u);
  Block b = makeBlock(size);
  EXPECT_EQ(profileParseDriverFile(b.as<ProfileDriverTable>(), dup.data(), static_cast<uint32_t>(dup.size()), &log), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "ZOZ error : duplicate application signature (#0, #2)\r\n");

  // The same conditions in another group order are different applications.
  EXPECT_NE(parseTable(plainImageFromText(
                "blocksize 0\napp 1\ngroup\nexe a.exe\ngroup\nexe b.exe\napp 2\ngroup\nexe b.exe\ngroup\nexe a.exe\n"))
                .size,
            0u);
}

namespace {

// A user file image written through the database writer.
std::vector<uint8_t> sampleUserFile() {
  Block db = buildDatabase(nullptr, {});
  std::vector<uint8_t> spare(kKernelSpareAreaSize);
  auto* d = db.as<ProfileDatabase>();
  d->spare = spare.data();
  d->spareSize = kKernelSpareAreaSize;
  int32_t id = 0;
  EXPECT_EQ(profileAddUserApp(d, u"Tool", u"C:\\Tools\\tool.exe", &id), kProfileOk);
  EXPECT_EQ(profileSetValue(d, 0, 7, 4, nullptr), kProfileOk);
  std::vector<uint8_t> image(profileSaveUserFile(nullptr, d));
  EXPECT_EQ(profileSaveUserFile(image.data(), d), image.size());
  return image;
}

void reseal(std::vector<uint8_t>& image) {
  profileWriteU32(image.data() + 8, profileUserCheckWord(static_cast<uint32_t>(image.size()), image.data()));
}

}  // namespace

TEST(ProfileUserFile, CheckHeaderRules) {
  std::vector<uint8_t> minimal(36, 0);
  profileWriteU32(minimal.data(), 36);
  profileWriteU32(minimal.data() + 4, kUserFileVersion);
  reseal(minimal);
  EXPECT_EQ(profileCheckHeader(36, minimal.data(), kUserFileVersion), kProfileOk);
  const std::vector<uint8_t> unchanged = minimal;
  EXPECT_EQ(profileCheckHeader(36, minimal.data(), kUserFileVersion), kProfileOk) << "a second check still passes";
  EXPECT_EQ(minimal, unchanged) << "the check leaves the image as it was";
  EXPECT_EQ(profileCheckHeader(36, minimal.data(), 0x10000), kProfileFail) << "other expected version";

  std::vector<uint8_t> short35(minimal.begin(), minimal.begin() + 35);
  profileWriteU32(short35.data(), 35);
  reseal(short35);
  EXPECT_EQ(profileCheckHeader(35, short35.data(), kUserFileVersion), kProfileFail);

  const std::vector<uint8_t> user = sampleUserFile();
  ASSERT_EQ(profileCheckHeader(static_cast<uint32_t>(user.size()), user.data(), kUserFileVersion), kProfileOk);
  EXPECT_EQ(profileCheckHeader(static_cast<uint32_t>(user.size()) - 1, user.data(), kUserFileVersion), kProfileFail)
      << "fileSize must equal the length";
  for (size_t i = 0; i < user.size(); ++i) {
    std::vector<uint8_t> changed = user;
    changed[i] ^= 0x41;
    EXPECT_EQ(profileCheckHeader(static_cast<uint32_t>(changed.size()), changed.data(), kUserFileVersion), kProfileFail)
        << "byte " << i;
  }
}

TEST(ProfileUserFile, TablesAndStringsOutsideTheFileAreRefusedEvenWithARightCheckWord) {
  const std::vector<uint8_t> user = sampleUserFile();
  const uint32_t size = static_cast<uint32_t>(user.size());
  const uint32_t userTable = profileReadU32(user.data() + 24);
  const uint32_t overrideTable = profileReadU32(user.data() + 32);
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"feature count", 12, 0x40000000},
      {"feature list offset", 16, size - 4},
      {"user application count", 20, 1000},
      {"override table offset", 32, size},
      {"user name offset", userTable + 4, size - 1},
      {"user path without NUL", userTable + 8, size - 2},
      {"user value list", userTable + 12, size - 8},
      {"override value list", overrideTable + 8, size - 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = user;
    if (c.offset == 16 || c.value == size - 2) {
      // keep the last bytes non-zero so that no NUL or list fits there
      bad[size - 1] = bad[size - 2] = 0x41;
    }
    profileWriteU32(bad.data() + c.offset, c.value);
    reseal(bad);
    EXPECT_EQ(profileCheckHeader(size, bad.data(), kUserFileVersion), kProfileFail) << c.what;
  }
}

// Two user files sealed outside the library: the check word is the CRC-32 of
// the file with 0xDEADBEEF in its place, XORed with the mask 0x5A7C3E91.
TEST(ProfileUserFile, GoldenFilesWithPrecomputedCheckWords) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"header only", {36, 0x10100, 0xE5765D87, 0, 0, 0, 0, 0, 0}},
      {"one feature code", {40, 0x10100, 0x31D8B5C2, 1, 36, 0, 0, 0, 0, 0x11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image(c.words.size() * 4);
    for (size_t i = 0; i < c.words.size(); ++i) profileWriteU32(image.data() + 4 * i, c.words[i]);
    const std::vector<uint8_t> before = image;
    const uint32_t length = static_cast<uint32_t>(image.size());
    EXPECT_EQ(profileUserCheckWord(length, image.data()), c.words[2]);
    EXPECT_EQ(profileCheckHeader(length, image.data(), 0x10100), kProfileOk);
    // The check word in the image is left as stored, not replaced by the
    // placeholder the CRC was computed with.
    EXPECT_EQ(image, before);
    EXPECT_EQ(profileReadU32(image.data() + 8), c.words[2]);
  }
}

// The CRC-32 of zero bytes is 0, so a well-formed header claiming plainSize 0
// passes every check but the length rule.
TEST(ProfileDriverFile, PlainSizeZeroIsRefusedByTheLengthRule) {
  const Aes256Schedule schedule = testDecryptSchedule();
  Aes256Schedule enc;
  aes256ExpandEncryptKey(kTestKey, &enc);
  uint8_t image[16] = {};
  profileWriteU32(image, 0x4347745A);
  profileWriteU32(image + 4, 0x10000);
  profileWriteU32(image + 8, 0);
  profileEncryptImage(&enc, 16, image);
  EXPECT_EQ(profileDecryptFile(&schedule, 16, image), kProfileFail);
  EXPECT_EQ(profileDecryptFile(&schedule, 0, image), kProfileFail);
}
