// Seeded random corruption of profile images: the readers must refuse or
// parse them without crashing or reading outside the image (each image sits
// in a heap block of exactly its length, so ASan sees any overread).
#include <chrono>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "aes256.h"
#include "profile_fixture.h"

using namespace ztprofile;
using namespace zttest;

namespace {

void mutate(std::mt19937& rng, std::vector<uint8_t>& image) {
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits && !image.empty(); ++e) {
    const size_t at = rng() % image.size();
    switch (rng() % 5) {
      case 0: image[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: image[at] = static_cast<uint8_t>(rng()); break;
      case 2:  // plant a plausible offset or count
        if (at + 4 <= image.size()) profileWriteU32(image.data() + at, static_cast<uint32_t>(rng() % (image.size() + 64)));
        break;
      case 3:
        if (at + 4 <= image.size()) profileWriteU32(image.data() + at, rng());
        break;
      case 4: image.resize(at); break;  // truncate
    }
  }
}

// A copy in a block of exactly its size.
std::unique_ptr<uint8_t[]> exactCopy(const std::vector<uint8_t>& image) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size() ? image.size() : 1]);
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  return copy;
}

std::vector<uint8_t> sampleUserImage() {
  Block table = parseTable(plainImageFromText(kSampleText));
  std::vector<uint8_t> spare;
  Block db = buildDatabase(table.as<ProfileDriverTable>(), {}, &spare);
  auto* d = db.as<ProfileDatabase>();
  int32_t id = 0;
  EXPECT_EQ(profileAddUserApp(d, u"Tool", u"C:\\tool.exe", &id), kProfileOk);
  EXPECT_EQ(profileSetValue(d, 5, 2, 4, nullptr), kProfileOk);
  EXPECT_EQ(profileSetValue(d, 0, 3, 5, nullptr), kProfileOk);
  std::vector<uint8_t> image(profileSaveUserFile(nullptr, d));
  profileSaveUserFile(image.data(), d);
  return image;
}

}  // namespace

TEST(ProfileFuzz, CorruptAndTruncatedImagesNeverCrashOrOverread) {
  std::mt19937 rng(0x5EED1234u);
  const std::vector<uint8_t> driver = plainImageFromText(kSampleText);
  const std::vector<uint8_t> user = sampleUserImage();
  Block table = parseTable(driver);
  ASSERT_NE(table.size, 0u);
  Aes256Schedule schedule;
  aes256ExpandDecryptKey(kTestKey, &schedule);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0, driverParsed = 0, userAccepted = 0;
  for (; rounds < 200000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    // Driver file: the parser directly (as if the checks had passed).
    std::vector<uint8_t> d = driver;
    mutate(rng, d);
    auto dCopy = exactCopy(d);
    const uint32_t size = profileParseDriverFile(nullptr, dCopy.get(), static_cast<uint32_t>(d.size()), nullptr);
    if (size != 0) {
      Block b = makeBlock(size);
      if (profileParseDriverFile(b.as<ProfileDriverTable>(), dCopy.get(), static_cast<uint32_t>(d.size()), nullptr) == size) {
        ++driverParsed;
        // Merging what parsed must be safe too.
        std::vector<uint8_t> spare;
        Block db = buildDatabase(b.as<ProfileDriverTable>(), {}, &spare);
        ASSERT_GE(db.as<ProfileDatabase>()->profileCount, 1u);
      }
    }
    // The decrypting reader on the corrupt bytes.
    if (rounds % 16 == 0) profileDecryptFile(&schedule, static_cast<uint32_t>(d.size()), dCopy.get());

    // User file: with its check word fixed, so the structure checks run.
    std::vector<uint8_t> u = user;
    mutate(rng, u);
    if (u.size() >= kUserFileHeaderSize) {
      if (rng() % 2) profileWriteU32(u.data(), static_cast<uint32_t>(u.size()));
      profileWriteU32(u.data() + 8, profileUserCheckWord(static_cast<uint32_t>(u.size()), u.data()));
    }
    auto uCopy = exactCopy(u);
    if (profileCheckHeader(static_cast<uint32_t>(u.size()), uCopy.get(), kUserFileVersion) == kProfileOk) {
      ++userAccepted;
      std::vector<uint8_t> spare;
      Block db = buildDatabase(table.as<ProfileDriverTable>(), u, &spare);
      auto* database = db.as<ProfileDatabase>();
      std::vector<uint8_t> saved(profileSaveUserFile(nullptr, database));
      profileSaveUserFile(saved.data(), database);
      ASSERT_EQ(profileCheckHeader(static_cast<uint32_t>(saved.size()), saved.data(), kUserFileVersion), kProfileOk);
    }
  }
  EXPECT_GT(rounds, 100);
  EXPECT_GT(driverParsed, 0) << "some mutations keep the file readable";
  EXPECT_GT(userAccepted, 0);
}
