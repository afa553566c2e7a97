// Hostile and oversized profile files: sizes that would wrap or exhaust
// memory, files that make every load walk the same bytes again, and the
// packer refusing what the driver refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aes256.h"
#include "profile_fixture.h"

using namespace ztprofile;
using namespace zttest;

namespace {

const char* const kNoBlocks = "blocksize 16\napp 3\nname N\ngroup\nexe x.exe\n";

void reseal(std::vector<uint8_t>& image) {
  profileWriteU32(image.data() + 8, profileUserCheckWord(static_cast<uint32_t>(image.size()), image.data()));
}

// A user file laid out as the writer lays it out: features, user entries,
// override entries (all of the application kind, signatures 1..), one list
// per entry, then for every user a name and a path of `nameChars`
// characters. `shared`: one string of `nameChars` characters only, which
// every user's name and path point at.
std::vector<uint8_t> userImage(uint32_t features, uint32_t users, uint32_t overrides, uint32_t nameChars,
                               bool shared = false) {
  const uint64_t listBytes = uint64_t{features} * 4;
  const uint64_t featureAt = 36;
  const uint64_t userAt = featureAt + listBytes;
  const uint64_t overrideAt = userAt + uint64_t{users} * 16;
  const uint64_t listsAt = overrideAt + uint64_t{overrides} * 12;
  const uint64_t stringsAt = listsAt + (uint64_t{users} + overrides) * listBytes;
  const uint64_t stringBytes = (uint64_t{nameChars} + 1) * 2;
  std::vector<uint8_t> image(stringsAt + (shared ? 1 : uint64_t{users} * 2) * stringBytes, 0);
  uint8_t* p = image.data();
  profileWriteU32(p, static_cast<uint32_t>(image.size()));
  profileWriteU32(p + 4, kUserFileVersion);
  profileWriteU32(p + 12, features);
  profileWriteU32(p + 16, static_cast<uint32_t>(featureAt));
  profileWriteU32(p + 20, users);
  profileWriteU32(p + 24, static_cast<uint32_t>(userAt));
  profileWriteU32(p + 28, overrides);
  profileWriteU32(p + 32, static_cast<uint32_t>(overrideAt));
  // Codes 100, 101, ... with the driver's code 7 among them.
  for (uint32_t f = 0; f < features; ++f) profileWriteU32(p + featureAt + 4 * f, f == 1 ? 7 : 100 + f);
  uint64_t list = listsAt;
  uint64_t string = stringsAt;
  for (uint32_t u = 0; u < users; ++u, list += listBytes) {
    uint8_t* e = p + userAt + 16 * u;
    profileWriteU32(e, static_cast<uint32_t>(-1 - static_cast<int32_t>(u)));
    const uint64_t name = shared ? stringsAt : string, path = shared ? stringsAt : string + stringBytes;
    for (uint32_t c = 0; c < nameChars && (!shared || u == 0); ++c) p[name + 2 * c] = p[path + 2 * c] = 'a' + c % 26;
    if (!shared) string += 2 * stringBytes;
    profileWriteU32(e + 4, static_cast<uint32_t>(name));
    profileWriteU32(e + 8, static_cast<uint32_t>(path));
    profileWriteU32(e + 12, static_cast<uint32_t>(list));
    for (uint32_t f = 0; f < features; ++f) profileWriteU32(p + list + 4 * f, u + f);
  }
  for (uint32_t o = 0; o < overrides; ++o, list += listBytes) {
    uint8_t* e = p + overrideAt + 12 * o;
    profileWriteU32(e, kOverrideKindApplication);
    profileWriteU32(e + 4, o + 1);
    profileWriteU32(e + 8, static_cast<uint32_t>(list));
  }
  reseal(image);
  return image;
}

// The steps the check and the two passes of the load count (see
// profileCheckHeaderCounting and ProfileLoadParams::workSteps); `db` gets
// the database, size 0 when the file is refused.
uint64_t stepsToLoad(const std::vector<uint8_t>& image, Block* db) {
  uint64_t steps = 0;
  const auto length = static_cast<uint32_t>(image.size());
  if (profileCheckHeaderCounting(length, image.data(), kUserFileVersion, &steps) != kProfileOk) return steps;
  ProfileLoadParams params;
  profileInitParams(&params);
  params.userImage = image.data();
  params.userImageLength = length;
  params.workSteps = &steps;
  const uint32_t size = profileLoadRecords(nullptr, &params);
  *db = makeBlock(size);
  EXPECT_EQ(profileLoadRecords(db->as<ProfileDatabase>(), &params), size);
  return steps;
}

}  // namespace

// The block size sizes every program's profile record at attach, whether or
// not any application has a block: a size past the image or the limit
// refuses the file.
TEST(ProfileLimits, BlockSizeOverTheImageOrTheLimitRefusesTheFile) {
  const std::vector<uint8_t> good = plainImageFromText(kNoBlocks);
  ASSERT_NE(parseTable(good).size, 0u);
  const uint32_t plainSize = profileReadU32(good.data() + 8);
  for (uint32_t blockSize : {0xFFFFFFF0u, 0x7FFFFFF0u, 0x10001u, plainSize + 1}) {
    std::vector<uint8_t> bad = good;
    profileWriteU32(bad.data() + 20, blockSize);
    EXPECT_EQ(profileParseDriverFile(nullptr, bad.data(), static_cast<uint32_t>(bad.size()), nullptr), 0u)
        << std::hex << blockSize;
  }
  std::vector<uint8_t> fits = good;
  profileWriteU32(fits.data() + 20, plainSize);
  EXPECT_NE(profileParseDriverFile(nullptr, fits.data(), static_cast<uint32_t>(fits.size()), nullptr), 0u);

  // A block size of exactly the limit is taken when the image holds it.
  std::vector<uint8_t> big = plainImageFromText("blocksize 65536\napp 3\nflags 1\ngroup\nexe x.exe\n");
  Block table = parseTable(big);
  ASSERT_NE(table.size, 0u);
  EXPECT_EQ(table.as<ProfileDriverTable>()->blockSize, 65536u);
}

// The header is in the first block: a file whose first block is wrong is
// refused with the rest still encrypted, and an oversized one untouched.
TEST(ProfileLimits, DriverFileHeaderIsCheckedBeforeTheRestIsDecrypted) {
  Aes256Schedule dec, enc;
  aes256ExpandDecryptKey(kTestKey, &dec);
  aes256ExpandEncryptKey(kTestKey, &enc);
  std::vector<uint8_t> plain = plainImageFromText(kSampleText);
  profileWriteU32(plain.data(), 0x5A744743);  // magic in the other byte order
  profileEncryptImage(&enc, static_cast<uint32_t>(plain.size()), plain.data());
  const std::vector<uint8_t> before = plain;
  EXPECT_EQ(profileDecryptFile(&dec, static_cast<uint32_t>(plain.size()), plain.data()), kProfileFail);
  EXPECT_TRUE(std::equal(plain.begin() + 16, plain.end(), before.begin() + 16));

  std::vector<uint8_t> huge(kMaxProfileFileSize + 16, 0x5A);
  EXPECT_EQ(profileDecryptFile(&dec, static_cast<uint32_t>(huge.size()), huge.data()), kProfileFail);
  EXPECT_EQ(huge[0], 0x5A);
}

// Entries that share a string or a list count it each time; a file whose
// entries add up to more than the file is refused (a writer never makes one).
TEST(ProfileLimits, UserFileEntriesMustFitTheFileTogether) {
  ASSERT_EQ(profileCheckHeader(static_cast<uint32_t>(userImage(4, 3, 2, 8).size()), userImage(4, 3, 2, 8).data(),
                               kUserFileVersion),
            kProfileOk);
  const std::vector<uint8_t> shared = userImage(4, 3, 2, 8, true);
  EXPECT_EQ(profileCheckHeader(static_cast<uint32_t>(shared.size()), shared.data(), kUserFileVersion), kProfileFail);

  std::vector<uint8_t> sharedList = userImage(4, 3, 2, 0);
  const uint32_t firstList = profileReadU32(sharedList.data() + 36 + 16 + 12);
  const uint32_t overrideAt = profileReadU32(sharedList.data() + 32);
  // Without strings, every list is spent exactly once: a file with the two
  // override lists dropped from its end (both pointing at a user list) holds
  // less than its entries count.
  profileWriteU32(sharedList.data() + overrideAt + 8, firstList);
  profileWriteU32(sharedList.data() + overrideAt + 12 + 8, firstList);
  sharedList.resize(sharedList.size() - 2 * 16);
  profileWriteU32(sharedList.data(), static_cast<uint32_t>(sharedList.size()));
  reseal(sharedList);
  EXPECT_EQ(profileCheckHeader(static_cast<uint32_t>(sharedList.size()), sharedList.data(), kUserFileVersion),
            kProfileFail);
}

// Large user files load in work linear (or n log n) in their size, not
// quadratic: the steps the load counts for a file of about a megabyte are
// at most 2.5 times those for the same file with half the entries (a square
// would give four times), and at most 8 per byte of the file. The refused
// file of shared strings is walked no further than its own bytes. Speed
// itself is measured by bench/bench_limits.cpp.
TEST(ProfileLimits, UserFileLoadWorkGrowsLinearlyWithTheFile) {
  struct Case {
    const char* what;
    uint32_t features, users, overrides, nameChars;
    bool shared;
    bool accepted;
    uint32_t halfFeatures, halfUsers, halfOverrides;
  };
  const Case cases[] = {
      {"80000 features", 80000, 1, 1, 4, false, true, 40000, 1, 1},
      {"2000 users, 120 features", 120, 2000, 0, 8, false, true, 120, 1000, 0},
      {"30000 overrides", 8, 1, 30000, 4, false, true, 8, 1, 15000},
      {"30000 users naming one 200000-character string", 1, 30000, 0, 200000, true, false, 1, 15000, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image = userImage(c.features, c.users, c.overrides, c.nameChars, c.shared);
    const std::vector<uint8_t> half = userImage(c.halfFeatures, c.halfUsers, c.halfOverrides, c.nameChars, c.shared);
    EXPECT_GE(image.size(), 900000u) << c.what;
    Block db, halfDb;
    const uint64_t steps = stepsToLoad(image, &db);
    const uint64_t halfSteps = stepsToLoad(half, &halfDb);
    ASSERT_EQ(db.size != 0, c.accepted) << c.what;
    ASSERT_EQ(halfDb.size != 0, c.accepted) << c.what;
    EXPECT_GT(halfSteps, 0u) << c.what;
    EXPECT_LE(steps * 2, halfSteps * 5) << c.what << ": " << steps << " steps against " << halfSteps;
    EXPECT_LE(steps, uint64_t{8} * image.size()) << c.what << ": " << steps << " steps";
    if (!c.accepted) {
      EXPECT_LE(steps, image.size()) << c.what << ": " << steps << " steps";
      continue;
    }
    const ProfileDatabase* d = db.as<ProfileDatabase>();
    // Every user code is new except 7, which the driver has.
    EXPECT_EQ(d->featureCount, 8 + c.features - (c.features > 1 ? 1 : 0)) << c.what;
    EXPECT_EQ(d->userAppCount, c.users);
    int32_t value = 0;
    // The first user's value for code 7 is its list's second word (0 + 1),
    // or the default 2 when the file does not name code 7.
    EXPECT_EQ(profileGetValue(d, -1, 7, &value, nullptr), kProfileOk);
    EXPECT_EQ(value, c.features > 1 ? 1 : 2) << c.what;
  }
}

// Duplicate codes in the user file: one column, the last list value wins,
// new codes keep their first order behind the driver's.
TEST(ProfileLimits, DuplicateUserCodesMergeIntoOneColumn) {
  std::vector<uint8_t> image = userImage(5, 1, 0, 2);
  const uint32_t codes[5] = {300, 7, 200, 300, 7};
  for (uint32_t f = 0; f < 5; ++f) profileWriteU32(image.data() + 36 + 4 * f, codes[f]);
  const uint32_t list = profileReadU32(image.data() + 36 + 20 + 12);
  const int32_t values[5] = {11, 12, 13, 14, 15};
  for (uint32_t f = 0; f < 5; ++f) profileWriteU32(image.data() + list + 4 * f, static_cast<uint32_t>(values[f]));
  reseal(image);
  Block db = buildDatabase(nullptr, image);
  ASSERT_NE(db.size, 0u);
  const ProfileDatabase* d = db.as<ProfileDatabase>();
  ASSERT_EQ(d->featureCount, 10u);
  EXPECT_EQ(d->featureCodes[8], 300u);
  EXPECT_EQ(d->featureCodes[9], 200u);
  const int32_t* v = d->userApps[0]->values;
  EXPECT_EQ(v[4], 15) << "code 7 (driver column 4): the last value";
  EXPECT_EQ(v[8], 14) << "code 300: the last value";
  EXPECT_EQ(v[9], 13);
}

// The packer refuses what the driver would refuse.
TEST(ProfileLimits, PackRefusesWhatTheDriverRefuses) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"blocksize 65537\napp 1\ngroup\nexe a.exe\n", "blocksize 65537 is over the limit of 65536"},
      {"blocksize 0\napp 1\ngroup\nexe a.exe\napp 2\ngroup\nexe a.exe\n",
       "ZOZ error : duplicate application signature (#0, #1)"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(profileTextToImage(c.text, &image, &error)) << c.text;
    EXPECT_FALSE(profileCheckPackable(image, &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
  std::vector<uint8_t> good;
  ASSERT_TRUE(profileTextToImage(kSampleText, &good, nullptr));
  EXPECT_TRUE(profileCheckPackable(good, nullptr));
  // Names that would take the file past the size limit.
  std::string big = "blocksize 0\n";
  const std::string name(40000, 'n');
  for (int a = 0; a < 220; ++a) big += "app " + std::to_string(a) + "\nname " + name + "\ngroup\nexe " + std::to_string(a) + "\n";
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(profileTextToImage(big, &image, &error));
  EXPECT_FALSE(profileCheckPackable(image, &error));
  EXPECT_EQ(error, "the file would be over the limit of 16777216 bytes");
}
