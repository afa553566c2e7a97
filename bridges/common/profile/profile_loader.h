// Reading profile files through a driver's `ProfileHost`: the file key from
// the driver's settings, a driver file decrypted, checked and parsed into a
// driver profile table, a user file checked, and the database built from both.
// Every block handed out comes from the host's allocator; release it there.
#pragma once

#include <cstdint>

#include "aes256.h"
#include "profile_database.h"
#include "profile_types.h"

namespace ztprofile {

// Reads the 32-byte key setting and expands its decryption schedule. Returns
// false (and logs why) when the setting is absent or not 32 bytes long.
bool profileLoadKey(const ProfileHost* host, Aes256Schedule* decryptSchedule);

// Reads, decrypts, checks and parses a driver profile file. Null when the
// file is missing or refused, or no key is set (each logged); the image is
// freed before returning either way. `duplicateLog` receives the duplicate
// signature message (the kernel driver passes its log, the client null).
ProfileDriverTable* profileLoadDriverTable(const ProfileHost* host, const char* fileName,
                                           const ProfileLog* duplicateLog);

// Reads and checks the user profile file; null when it is missing or refused.
uint8_t* profileLoadUserFile(const ProfileHost* host, uint32_t* length);

// Builds the database from a driver table (may be null) and a user file
// image (may be null); `spareSize` bytes of spare area are allocated behind
// the database in the same block when non-zero. Null when memory runs out.
ProfileDatabase* profileBuildDatabase(const ProfileHost* host, const ProfileDriverTable* table,
                                      const uint8_t* userImage, uint32_t userLength, uint32_t spareSize);

}  // namespace ztprofile
