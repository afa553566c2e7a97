#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "profile_fixture.h"

using namespace ztprofile;
using namespace zttest;

namespace {

struct Loaded {
  Block table;
  Block db;
  std::vector<uint8_t> spare;
  ProfileDatabase* operator->() const { return db.as<ProfileDatabase>(); }
  ProfileDatabase* get() const { return db.as<ProfileDatabase>(); }
};

Loaded load(const std::vector<uint8_t>& user = {}) {
  Loaded l;
  l.table = parseTable(plainImageFromText(kSampleText));
  l.db = buildDatabase(l.table.as<ProfileDriverTable>(), user, &l.spare);
  return l;
}

std::vector<uint8_t> save(const ProfileDatabase* db) {
  std::vector<uint8_t> image(profileSaveUserFile(nullptr, db));
  EXPECT_EQ(profileSaveUserFile(image.data(), db), image.size());
  return image;
}

int32_t value(const ProfileDatabase* db, int32_t id, uint32_t code) {
  int32_t v = 12345;
  EXPECT_EQ(profileGetValue(db, id, code, &v, nullptr), kProfileOk);
  return v;
}

}  // namespace

TEST(ProfileDatabase, FlagConversionTable) {
  struct Case {
    uint64_t flags;
    int32_t expect[8];
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {(1u << 1) | (2u << 3) | (3u << 5) | (6u << 8), {1, 3, 4, 7, 0, 0, 0, 0}},
      {(3u << 1) | (1u << 3) | (1u << 11) | (2u << 13) | (5u << 17), {2, 1, 0, 0, 3, 2, 0, 12}},
      // Fields outside their mapping leave the values (here 99) as they were.
      {(7u << 5) | (7u << 8) | (3u << 11) | (3u << 13) | (3u << 15) | (6u << 17), {0, 0, 99, 99, 99, 99, 99, 99}},
  };
  for (const Case& c : cases) {
    uint8_t block[12] = {};
    for (int b = 0; b < 8; ++b) block[4 + b] = static_cast<uint8_t>(c.flags >> (8 * b));
    int32_t values[8];
    for (auto& v : values) v = 99;
    profileConvertFlags(block, values);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], c.expect[i]) << "flags " << c.flags << " position " << i;
  }
  int32_t values[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  profileConvertFlags(nullptr, values);
  for (int32_t v : values) EXPECT_EQ(v, 0);
  const uint8_t on[12] = {0, 0, 0, 0, 1};
  EXPECT_TRUE(profileIsEnabled(on));
  EXPECT_FALSE(profileIsEnabled(nullptr));
}

TEST(ProfileDatabase, WithoutUserFileHoldsDefaultAndEnabledApplicationsOnly) {
  Loaded l = load();
  int32_t ids[16];
  ASSERT_EQ(profileListIds(l.get(), ids), 3u);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 5);
  EXPECT_EQ(ids[2], 7);
  for (uint32_t i = 0; i < l->profileCount; ++i) EXPECT_EQ(l->profiles[i]->overrideValues, nullptr);
  EXPECT_EQ(l->version, kUserFileVersion);
  EXPECT_EQ(l->featureCount, 8u);
  EXPECT_EQ(value(l.get(), 0, 11), 3);
  EXPECT_EQ(value(l.get(), 5, 0), 3);   // flag field 2 -> 3
  EXPECT_EQ(value(l.get(), 5, 13), 9);  // flag field 2 -> 9
  int32_t v;
  EXPECT_EQ(profileGetValue(l.get(), 9, 0, &v, nullptr), kProfileInvalidArg) << "disabled application";
  EXPECT_EQ(profileGetValue(l.get(), 11, 0, &v, nullptr), kProfileInvalidArg) << "application without a block";
  EXPECT_EQ(profileGetDefaultValue(l.get(), -5, 7, &v, nullptr), kProfileOk);
  EXPECT_EQ(v, 2) << "a negative id asks for the default profile";

  std::vector<std::string> messages;
  ProfileLog log{&messages, [](void* c, const char* m) { static_cast<std::vector<std::string>*>(c)->push_back(m); }};
  EXPECT_EQ(profileGetValue(l.get(), 0, 4, &v, &log), kProfileOk);
  EXPECT_EQ(v, -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "RIR warning : unknown feature code 4\r\n");
}

TEST(ProfileDatabase, NamesAndTheirCapacities) {
  Loaded l = load();
  char16_t name[32];
  char16_t path[32];
  uint32_t nameCap = 32, pathCap = 77;
  ASSERT_EQ(profileGetNames(l.get(), 5, name, &nameCap, path, &pathCap), kProfileOk);
  EXPECT_EQ(std::u16string(name), u"Game (Retail)");
  EXPECT_EQ(nameCap, 13u);
  EXPECT_EQ(pathCap, 77u) << "a profile leaves the path capacity alone";
  nameCap = 13;
  EXPECT_EQ(profileGetNames(l.get(), 5, name, &nameCap, path, &pathCap), kProfileBufferOverflow);
  nameCap = 0;
  ASSERT_EQ(profileGetNames(l.get(), 0, name, &nameCap, path, &pathCap), kProfileOk);
  EXPECT_EQ(nameCap, 0u) << "the default profile has no display name";
  nameCap = 32;
  EXPECT_EQ(profileGetNames(l.get(), 9, name, &nameCap, path, &pathCap), kProfileInvalidArg);

  int32_t id = 0;
  ASSERT_EQ(profileAddUserApp(l.get(), u"Tool", u"C:\\T\\tool.exe", &id), kProfileOk);
  nameCap = 5;
  pathCap = 13;
  EXPECT_EQ(profileGetNames(l.get(), id, name, &nameCap, path, &pathCap), kProfileBufferOverflow);
  pathCap = 14;
  ASSERT_EQ(profileGetNames(l.get(), id, name, &nameCap, path, &pathCap), kProfileOk);
  EXPECT_EQ(std::u16string(path), u"C:\\T\\tool.exe");
  EXPECT_EQ(nameCap, 4u);
  EXPECT_EQ(pathCap, 13u);
}

TEST(ProfileDatabase, UserApplicationIdsAndSpareExhaustionWithRebuild) {
  Loaded l = load();
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(profileAddUserApp(l.get(), u"A", u"a.exe", &a), kProfileOk);
  ASSERT_EQ(profileAddUserApp(l.get(), u"B", u"b.exe", &b), kProfileOk);
  EXPECT_EQ(a, INT32_MIN);
  EXPECT_EQ(b, INT32_MIN + 1);
  EXPECT_EQ(value(l.get(), a, 0), 0) << "a new user application follows the default profile";
  ASSERT_EQ(profileRemoveUserApp(l.get(), a), kProfileOk);
  EXPECT_EQ(profileRemoveUserApp(l.get(), a), kProfileInvalidArg);
  ASSERT_EQ(profileAddUserApp(l.get(), u"C", u"c.exe", &c), kProfileOk);
  EXPECT_EQ(c, INT32_MIN);
  ASSERT_EQ(profileSetValue(l.get(), c, 10, 3, nullptr), kProfileOk);
  ASSERT_EQ(profileSetValue(l.get(), 7, 1, 2, nullptr), kProfileOk);

  // Fill the spare area.
  int32_t id = 0;
  int32_t result = kProfileOk;
  int added = 0;
  while ((result = profileAddUserApp(l.get(), u"Filler", u"C:\\filler.exe", &id)) == kProfileOk) ++added;
  EXPECT_EQ(result, kProfileOutOfMemory);
  EXPECT_GT(added, 3);
  const std::vector<uint8_t> before = save(l.get());

  // Rebuild into a fresh block with a fresh spare area; the addition succeeds.
  const uint32_t size = profileCompact(nullptr, l.get());
  Block rebuilt = makeBlock(size);
  std::vector<uint8_t> spare(kKernelSpareAreaSize, 0xEE);
  EXPECT_EQ(profileRebuild(rebuilt.bytes.get(), spare.data(), size + 8, l.get()), kProfileFail);
  ASSERT_EQ(profileRebuild(rebuilt.bytes.get(), spare.data(), size, l.get()), kProfileOk);
  auto* db = rebuilt.as<ProfileDatabase>();
  EXPECT_EQ(db->spareUsed, 0u);
  EXPECT_EQ(save(db), before) << "a rebuild keeps every value";
  EXPECT_EQ(value(db, c, 10), 3);
  EXPECT_EQ(value(db, 7, 1), 2);
  EXPECT_EQ(profileAddUserApp(db, u"Filler", u"C:\\filler.exe", &id), kProfileOk);
}

TEST(ProfileDatabase, OverridesAreWrittenOnlyWhileTheyDiffer) {
  Loaded l = load();
  EXPECT_EQ(profileSetValue(l.get(), 5, 0, 3, nullptr), kProfileOk);
  EXPECT_EQ(l->changed, 0u) << "setting the value it already has changes nothing";
  const std::vector<uint8_t> empty = save(l.get());
  EXPECT_EQ(profileReadU32(empty.data() + 28), 0u);

  ASSERT_EQ(profileSetValue(l.get(), 5, 0, 1, nullptr), kProfileOk);
  ASSERT_EQ(profileSetValue(l.get(), 0, 13, 9, nullptr), kProfileOk);
  EXPECT_EQ(l->changed, 1u);
  EXPECT_EQ(profileReadU32(save(l.get()).data() + 28), 2u);

  ASSERT_EQ(profileSetValue(l.get(), 5, 0, 3, nullptr), kProfileOk);
  const std::vector<uint8_t> one = save(l.get());
  ASSERT_EQ(profileReadU32(one.data() + 28), 1u) << "the value back at its base drops that override";
  EXPECT_EQ(profileReadU32(one.data() + profileReadU32(one.data() + 32)), kOverrideKindDefault);

  // Unknown feature codes change no value; a value other than -1 marks the
  // database changed and repeats the warning.
  Loaded m = load();
  std::vector<std::string> messages;
  ProfileLog log{&messages, [](void* c, const char* s) { static_cast<std::vector<std::string>*>(c)->push_back(s); }};
  EXPECT_EQ(profileSetValue(m.get(), 7, 99, -1, &log), kProfileOk);
  EXPECT_EQ(m->changed, 0u);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(profileSetValue(m.get(), 7, 99, 4, &log), kProfileOk);
  EXPECT_EQ(m->changed, 1u);
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(profileReadU32(save(m.get()).data() + 28), 0u);
}

TEST(ProfileDatabase, ParseMergeEditSaveReloadGivesTheSameDatabase) {
  Loaded l = load();
  int32_t id = 0;
  ASSERT_EQ(profileAddUserApp(l.get(), u"Editor", u"C:\\Apps\\editor.exe", &id), kProfileOk);
  ASSERT_EQ(profileSetValue(l.get(), id, 3, 6, nullptr), kProfileOk);
  ASSERT_EQ(profileSetValue(l.get(), 0, 2, 5, nullptr), kProfileOk);
  ASSERT_EQ(profileSetValue(l.get(), 7, 11, 2, nullptr), kProfileOk);
  const std::vector<uint8_t> first = save(l.get());
  ASSERT_EQ(profileCheckHeader(static_cast<uint32_t>(first.size()), first.data(), kUserFileVersion), kProfileOk);

  Loaded r = load(first);
  EXPECT_EQ(save(r.get()), first);
  int32_t ids[16], ids2[16];
  const uint32_t n = profileListIds(l.get(), ids);
  ASSERT_EQ(profileListIds(r.get(), ids2), n);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(ids[i], ids2[i]);
    for (uint32_t code : kDriverFeatureCodes) {
      EXPECT_EQ(value(r.get(), ids[i], code), value(l.get(), ids[i], code)) << ids[i] << "/" << code;
      int32_t a = 0, b = 0;
      EXPECT_EQ(profileGetDefaultValue(r.get(), ids[i], code, &a, nullptr), profileGetDefaultValue(l.get(), ids[i], code, &b, nullptr));
      EXPECT_EQ(a, b);
    }
  }
  EXPECT_EQ(value(r.get(), 7, 11), 2);
  EXPECT_EQ(value(r.get(), id, 3), 6);
}

TEST(ProfileDatabase, UserFileExtrasAndStaleOverrides) {
  // A user file with an extra feature code 42 and an override for a
  // signature that no enabled application has.
  Loaded l = load();
  ASSERT_EQ(profileSetValue(l.get(), 5, 1, 2, nullptr), kProfileOk);
  std::vector<uint8_t> user = save(l.get());
  const uint32_t overrides = profileReadU32(user.data() + 32);
  profileWriteU32(user.data() + overrides + 4, 0xBADBAD);  // no such signature
  // Rename feature code 13 (last in the list) to 42: an extra code.
  const uint32_t codes = profileReadU32(user.data() + 16);
  profileWriteU32(user.data() + codes + 7 * 4, 42);
  profileWriteU32(user.data() + 8, profileUserCheckWord(static_cast<uint32_t>(user.size()), user.data()));

  Loaded r = load(user);
  EXPECT_EQ(r->featureCount, 9u);
  EXPECT_EQ(r->featureCodes[8], 42u);
  EXPECT_EQ(r->profiles[1]->overrideValues, nullptr) << "the stale override is dropped";
  const std::vector<uint8_t> again = save(r.get());
  EXPECT_EQ(profileReadU32(again.data() + 28), 0u) << "and not written back";
  EXPECT_EQ(profileReadU32(again.data() + 12), 9u) << "the extra code is carried";
}
