// The profile database: the merge of a driver profile table and the user
// profile file, with the queries and edits the kernel driver answers for the
// control utility and the writer of the user file.
#pragma once

#include <cstdint>

#include "profile_types.h"

namespace ztprofile {

constexpr uint32_t kDriverFeatureCount = 8;
constexpr uint32_t kKernelSpareAreaSize = 3072;
extern const uint32_t kDriverFeatureCodes[kDriverFeatureCount];    // {0, 1, 2, 3, 7, 10, 11, 13}
extern const int32_t kDefaultProfileValues[kDriverFeatureCount];   // {1, 1, 1, 1, 2, 2, 3, 3}

using ProfileEnabledFn = bool (*)(const uint8_t* settingsBlock);
using ProfileConvertFn = void (*)(const uint8_t* settingsBlock, int32_t values[kDriverFeatureCount]);

// The default profile (id 0) and one record for every enabled driver
// application.
struct ProfileEntry {
  int32_t id;
  uint32_t signature;
  const char16_t* displayName;  // null for the default profile
  int32_t* overrideValues;      // null when the user overrides nothing
  int32_t* baseValues;
};

struct ProfileUserApp {
  int32_t id;  // negative
  const char16_t* name;
  const char16_t* path;
  int32_t* values;
};

struct ProfileDatabase {
  uint32_t changed;
  uint32_t version;
  uint32_t featureCount;
  uint32_t driverFeatureCount;
  uint32_t* featureCodes;
  uint32_t userAppCount;
  ProfileUserApp** userApps;
  uint32_t profileCount;
  ProfileEntry** profiles;
  uint8_t* spare;
  uint32_t spareSize;
  uint32_t spareUsed;
  ProfileEnabledFn isEnabled;
  ProfileConvertFn convertFlags;
};

struct ProfileLoadParams {
  uint32_t driverFeatureCount;
  const uint32_t* featureCodes;
  const int32_t* defaultValues;
  const ProfileDriverTable* driverTable;  // may be null: no driver applications
  const uint8_t* userImage;               // null, or an image that passed profileCheckHeader
  uint32_t userVersion;
  ProfileEnabledFn isEnabled;
  ProfileConvertFn convertFlags;
  uint32_t spareSize;
  uint8_t* spare;
  uint32_t userImageLength;  // length of userImage
  // Null, or counts the steps of the load: the check of the user file (see
  // profileCheckHeaderCounting) and, while building, one for every entry,
  // value word, string byte and comparison the merge takes.
  uint64_t* workSteps;
};

bool profileIsEnabled(const uint8_t* settingsBlock);
void profileConvertFlags(const uint8_t* settingsBlock, int32_t values[kDriverFeatureCount]);

// Fills the parameter block with the driver features, their defaults, the
// user-file version and the two callbacks; returns the user file's name.
const char* profileInitParams(ProfileLoadParams* params);

// Sizes (database null) or builds the database in a block of that size.
uint32_t profileLoadRecords(ProfileDatabase* database, const ProfileLoadParams* params);

// Queries and edits. `log` (may be null) receives the unknown-feature warning.
uint32_t profileListIds(const ProfileDatabase* db, int32_t* ids);
int32_t profileGetNames(const ProfileDatabase* db, int32_t id, char16_t* name, uint32_t* nameCapacity, char16_t* path,
                        uint32_t* pathCapacity);
int32_t profileGetDefaultValue(const ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t* value,
                               const ProfileLog* log);
int32_t profileGetValue(const ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t* value,
                        const ProfileLog* log);
int32_t profileSetValue(ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t value, const ProfileLog* log);
int32_t profileAddUserApp(ProfileDatabase* db, const char16_t* name, const char16_t* path, int32_t* newId);
int32_t profileRemoveUserApp(ProfileDatabase* db, int32_t id);

// Copies the database without its spare area into `block` (null: size only).
uint32_t profileCompact(void* block, const ProfileDatabase* db);
// Compacts `db` into `block` (exactly `size` bytes) and attaches `spare`
// (kKernelSpareAreaSize bytes, or null for none) with nothing in use.
int32_t profileRebuild(void* block, uint8_t* spare, uint32_t size, const ProfileDatabase* db);
// Writes the user file image (null: size only); returns its size.
uint32_t profileSaveUserFile(uint8_t* image, const ProfileDatabase* db);

}  // namespace ztprofile
