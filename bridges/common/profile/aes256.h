// AES-256 block cipher (FIPS-197). The profile files encrypt every 16-byte
// block on its own, so only single-block operations are offered. Decryption
// uses the equivalent inverse cipher over a decryption schedule whose middle
// round keys carry the inverse column mix.
#pragma once

#include <cstdint>

namespace ztprofile {

// 15 round keys of 16 bytes each (240 bytes).
struct Aes256Schedule {
  uint8_t roundKeys[240];
};
static_assert(sizeof(Aes256Schedule) == 240);

void aes256ExpandEncryptKey(const uint8_t key[32], Aes256Schedule* out);
// The schedule of the equivalent inverse cipher: round keys 1 to 13 with the
// inverse column mix applied, 0 and 14 as in the encryption schedule.
void aes256ExpandDecryptKey(const uint8_t key[32], Aes256Schedule* out);

void aes256EncryptBlock(const Aes256Schedule* encryptSchedule, uint8_t block[16]);
void aes256DecryptBlock(const Aes256Schedule* decryptSchedule, uint8_t block[16]);

}  // namespace ztprofile
