// Driver and user profile files: decryption and checks of a driver file, its
// parsing into a driver profile table, application signatures, the check of
// a user file, and the producer side (sealing and encrypting a driver file).
#pragma once

#include <cstdint>

#include "aes256.h"
#include "profile_types.h"

namespace ztprofile {

// Decrypts one 16-byte block in place.
void profileDecryptBlock(const Aes256Schedule* decryptSchedule, uint8_t block[16]);

// Decrypts a driver file image in place (every 16-byte block on its own) and
// checks it: the length is plainSize rounded up to 16, the magic, the version
// and a CRC-32 of 0 over the first plainSize bytes. kProfileOk or kProfileFail;
// a length of 0, over kMaxProfileFileSize or not a multiple of 16 fails before
// anything is decrypted, and a first block with a wrong size, magic or
// version fails before the rest is decrypted.
int32_t profileDecryptFile(const Aes256Schedule* decryptSchedule, uint32_t length, uint8_t* image);

// Signature of an application of a driver profile table.
uint32_t profileSignature(const ProfileApplication* application);

// Sizes (table null) or builds (table of exactly that size) the driver profile
// table of a decrypted, checked image. Returns the size, or 0 when the image is
// malformed (anything outside plainSize or the length, a block size over the
// image or kMaxSettingsBlockSize, unknown condition types, strings without
// their NUL) or two applications share a signature;
// the latter is reported through `log` with the duplicate's indices.
uint32_t profileParseDriverFile(ProfileDriverTable* table, const uint8_t* image, uint32_t length,
                                const ProfileLog* log);

// Checks a user file image: fileSize equals the length, the length is at
// least 36 and at most kMaxProfileFileSize, the version is the expected one
// and the check word is right, every table, value list and string lies inside
// the image, and the tables, strings and one value list per entry add up to
// no more than the image (entries do not share strings or lists). The image
// is not changed. kProfileOk or kProfileFail.
int32_t profileCheckHeader(uint32_t length, const uint8_t* image, uint32_t expectedVersion);
// The same check, adding to *steps (when not null) one for every entry and
// list it checks and for every string byte it walks: the work a load does
// grows with the file, which tests compare for two sizes of file.
int32_t profileCheckHeaderCounting(uint32_t length, const uint8_t* image, uint32_t expectedVersion,
                                   uint64_t* steps);

// The check word of a user file image as stored (the image's own check word
// is not read).
uint32_t profileUserCheckWord(uint32_t length, const uint8_t* image);

// Producer side. Pads a plain driver image to a multiple of 16, stores
// plainSize and the word at offset 12 so that the CRC-32 of the first plainSize
// bytes is 0. `capacity` must be at least plainSize rounded up to 16; returns
// the sealed length, or 0 when the image is too short or does not fit.
uint32_t profileSealDriverImage(uint8_t* image, uint32_t plainSize, uint32_t capacity);
// Encrypts every 16-byte block in place; length must be a multiple of 16.
void profileEncryptImage(const Aes256Schedule* encryptSchedule, uint32_t length, uint8_t* image);

}  // namespace ztprofile
