/*
 * Fetches profile files through the host's callbacks and turns them into blocks that the caller
 * owns. A driver file passes through key loading, decryption with its checks, a measuring parse
 * and a filling parse; the image is then wiped and released whatever the outcome. A user file
 * needs no key and is handed over as read once its check passes. Both results can feed the
 * database build, which measures and fills in the same way.
 */
#include "profile_loader.h"

#include <cstring>

#include "profile_files.h"

namespace ztprofile {
namespace {

// Clears key material so that it does not linger in freed stack or heap.
void wipe(void* p, size_t n) {
  // Volatile stores must be carried out, even though the memory is not read again.
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

}  // namespace

bool profileLoadKey(const ProfileHost* host, Aes256Schedule* decryptSchedule) {
  // The extra byte lets a 33-byte setting fit and fail the length test below.
  uint8_t key[kProfileKeySize + 1];
  uint32_t length = 0;
  if (!host->readBinarySetting ||
      host->readBinarySetting(host->context, kProfileKeyValueName, key, sizeof key, &length) != 0) {
    profileLogPrintf(&host->log, "Profile: no key setting \"%s\"; encrypted profile files are skipped\n",
                     kProfileKeyValueName);
    return false;
  }
  // Bytes of a wrong length may still be key material, so they are wiped too.
  if (length != kProfileKeySize) {
    wipe(key, sizeof key);
    profileLogPrintf(&host->log,
                     "Profile: key setting \"%s\" holds %u bytes, not 32; encrypted profile files are skipped\n",
                     kProfileKeyValueName, length);
    return false;
  }
  // From here the schedule is as secret as the key, and wiping it is left to the caller.
  aes256ExpandDecryptKey(key, decryptSchedule);
  wipe(key, sizeof key);
  return true;
}

ProfileDriverTable* profileLoadDriverTable(const ProfileHost* host, const char* fileName,
                                           const ProfileLog* duplicateLog) {
  uint8_t* image = nullptr;
  uint32_t length = 0;
  if (host->readFile(host->context, fileName, &image, &length) != 0 || image == nullptr) return nullptr;
  Aes256Schedule schedule;
  ProfileDriverTable* table = nullptr;
  if (!profileLoadKey(host, &schedule)) {
    profileLogPrintf(&host->log, "Profile: \"%s\" skipped: no key\n", fileName);
  } else if (profileDecryptFile(&schedule, length, image) != kProfileOk) {
    profileLogPrintf(&host->log, "Profile: \"%s\" refused: bad size, magic, version or checksum\n", fileName);
  } else {
    // The first parse only measures; the second fills a block of that size. A failed allocation
    // leaves the table null and falls through to the cleanup.
    const uint32_t size = profileParseDriverFile(nullptr, image, length, duplicateLog);
    if (size == 0) {
      profileLogPrintf(&host->log, "Profile: \"%s\" refused: malformed records\n", fileName);
    } else if ((table = static_cast<ProfileDriverTable*>(host->allocate(host->context, size))) != nullptr &&
               profileParseDriverFile(table, image, length, duplicateLog) != size) {
      profileLogPrintf(&host->log, "Profile: \"%s\" refused: duplicate applications\n", fileName);
      host->release(host->context, table);
      table = nullptr;
    }
  }
  // Every path after a successful read comes through here. The table holds its own copies, so the
  // image can go.
  wipe(&schedule, sizeof schedule);
  wipe(image, length);  // the decrypted image is as secret as the key protects
  host->release(host->context, image);
  return table;
}

uint8_t* profileLoadUserFile(const ProfileHost* host, uint32_t* length) {
  uint8_t* image = nullptr;
  *length = 0;
  if (host->readFile(host->context, kUserProfileFileName, &image, length) != 0 || image == nullptr) return nullptr;
  if (profileCheckHeader(*length, image, kUserFileVersion) != kProfileOk) {
    profileLogPrintf(&host->log, "Profile: \"%s\" refused: bad size, version or check word\n", kUserProfileFileName);
    host->release(host->context, image);
    *length = 0;
    return nullptr;
  }
  return image;
}

ProfileDatabase* profileBuildDatabase(const ProfileHost* host, const ProfileDriverTable* table,
                                      const uint8_t* userImage, uint32_t userLength, uint32_t spareSize) {
  ProfileLoadParams params;
  profileInitParams(&params);
  params.driverTable = table;
  params.userImage = userImage;
  params.userImageLength = userLength;
  const uint32_t size = profileLoadRecords(nullptr, &params);
  if (size == 0) return nullptr;
  // The sum is formed in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32.
  auto* block = static_cast<uint8_t*>(host->allocate(host->context, size + uint64_t{spareSize}));
  if (!block) return nullptr;
  // The spare area starts right behind the database, so releasing the database pointer frees both.
  params.spare = spareSize ? block + size : nullptr;
  params.spareSize = spareSize;
  auto* db = reinterpret_cast<ProfileDatabase*>(block);
  // Both passes must agree on the size; otherwise the block is given back.
  if (profileLoadRecords(db, &params) != size) {
    host->release(host->context, block);
    return nullptr;
  }
  return db;
}

}  // namespace ztprofile
