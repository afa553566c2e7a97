#include "profile_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

namespace zttest {

using namespace ztprofile;

const uint8_t kTestKey[32] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45,
                              0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5,
                              0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};

// flags: bit 0 enabled; feature 0 field (bits 1-2) = 2 -> 3; feature 7 field
// (bits 17-19) = 2 -> 9.
const char* const kSampleText = R"(# sample driver profile
table 0x1234
blocksize 16
app 5
name Game
name2 Retail
flags 0x40005
group
exe Apps\Game.exe
group
exe Other.exe
file ..\data\x.pak

app 7
name Viewer
flags 0x1
group
exe viewer.exe

app 9
name Disabled
flags 0x0
group
exe off.exe

app 11
group
exe noblock.exe
)";

std::vector<uint8_t> plainImageFromText(const std::string& text) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(profileTextToImage(text, &image, &error)) << error;
  const uint32_t plainSize = static_cast<uint32_t>(image.size());
  image.resize((image.size() + 15) & ~size_t{15});
  EXPECT_NE(profileSealDriverImage(image.data(), plainSize, static_cast<uint32_t>(image.size())), 0u);
  return image;
}

std::vector<uint8_t> packedImageFromText(const std::string& text) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(profileTextToImage(text, &image, &error)) << error;
  return profilePackImage(image, kTestKey);
}

Block makeBlock(uint32_t size) {
  Block b;
  b.bytes.reset(new uint8_t[size ? size : 1]);
  b.size = size;
  return b;
}

Block parseTable(const std::vector<uint8_t>& plain) {
  const uint32_t size = profileParseDriverFile(nullptr, plain.data(), static_cast<uint32_t>(plain.size()), nullptr);
  if (size == 0) return {};
  Block b = makeBlock(size);
  if (profileParseDriverFile(b.as<ProfileDriverTable>(), plain.data(), static_cast<uint32_t>(plain.size()), nullptr) !=
      size)
    return {};
  return b;
}

Block buildDatabase(const ProfileDriverTable* table, const std::vector<uint8_t>& user, std::vector<uint8_t>* spare) {
  ProfileLoadParams params;
  profileInitParams(&params);
  params.driverTable = table;
  params.userImage = user.empty() ? nullptr : user.data();
  params.userImageLength = static_cast<uint32_t>(user.size());
  if (spare) {
    spare->assign(kKernelSpareAreaSize, 0xCC);
    params.spare = spare->data();
    params.spareSize = kKernelSpareAreaSize;
  }
  const uint32_t size = profileLoadRecords(nullptr, &params);
  Block b = makeBlock(size);
  EXPECT_EQ(profileLoadRecords(b.as<ProfileDatabase>(), &params), size);
  return b;
}

namespace {

void* hostAllocate(void* context, size_t bytes) {
  ++static_cast<MemoryHost*>(context)->liveBlocks;
  return calloc(1, bytes ? bytes : 1);
}
void hostRelease(void* context, void* block) {
  if (!block) return;
  --static_cast<MemoryHost*>(context)->liveBlocks;
  free(block);
}
int32_t hostReadFile(void* context, const char* name, uint8_t** image, uint32_t* length) {
  auto* self = static_cast<MemoryHost*>(context);
  auto it = self->files.find(name);
  if (it == self->files.end()) return 2;
  *image = static_cast<uint8_t*>(hostAllocate(context, it->second.size()));
  std::memcpy(*image, it->second.data(), it->second.size());
  *length = static_cast<uint32_t>(it->second.size());
  return 0;
}
int32_t hostReadSetting(void* context, const char* name, void* buffer, uint32_t capacity, uint32_t* length) {
  auto* self = static_cast<MemoryHost*>(context);
  auto it = self->settings.find(name);
  if (it == self->settings.end()) return 2;
  *length = static_cast<uint32_t>(it->second.size());
  std::memcpy(buffer, it->second.data(), std::min<size_t>(capacity, it->second.size()));
  return 0;
}
void hostLog(void* context, const char* message) { static_cast<MemoryHost*>(context)->log.push_back(message); }

}  // namespace

ProfileHost MemoryHost::host() {
  return ProfileHost{this, hostAllocate, hostRelease, hostReadFile, hostReadSetting, ProfileLog{this, hostLog}};
}

}  // namespace zttest
