// The client driver's use of the application profiles: matching the running
// program against the rules of a rule set into its `ProfileRecord`, and the
// option lookup of the user's profile table.
#pragma once

#include <cstdint>

#include <windows.h>

#include "profile_database.h"
#include "profile_types.h"

namespace zticd {

// A rule set is a driver profile table: rules are its applications,
// alternatives its groups, conditions carry the callback index as their type.
using ProfileRuleSet = ztprofile::ProfileDriverTable;

// The running program's profile. The value bytes follow the head at
// kProfileRecordHeadSize; the directory and file name follow the value area.
struct ProfileRecord {
  uint32_t totalSize;
  uint32_t tableWord;
  uint32_t valueByteCount;
  uint32_t spare;
  char* fileName;
  char* directory;  // ends with its backslash
  uint32_t ruleId;
  uint32_t reserved;  // keeps the value bytes 8-aligned
};
constexpr uint32_t kProfileRecordHeadSize = sizeof(ProfileRecord);
static_assert(kProfileRecordHeadSize == 40);

inline uint8_t* profileRecordValues(ProfileRecord* record) {
  return reinterpret_cast<uint8_t*>(record) + kProfileRecordHeadSize;
}
inline const uint8_t* profileRecordValues(const ProfileRecord* record) {
  return reinterpret_cast<const uint8_t*>(record) + kProfileRecordHeadSize;
}

// Condition callbacks by index: 0 program name or path tail, 1 relative file.
using ProfileConditionFn = uint32_t (*)(const ProfileRecord* record, const char16_t* argument, const void* second);
uint32_t profileMatchExePath(const ProfileRecord* record, const char16_t* argument, const void* second);
uint32_t profileMatchRelativeFile(const ProfileRecord* record, const char16_t* argument, const void* second);
extern const ProfileConditionFn kProfileConditionCallbacks[2];

uint32_t profileMatchRecordSize(const ProfileRuleSet* rules);
HRESULT profileMatchRules(const ProfileRuleSet* rules, ProfileRecord* record);

// The user's option table.
struct ProfileNamedEntry {
  int32_t id;
  const char16_t* path;
  const int32_t* values;
};
struct ProfileNumberedEntry {
  int32_t id;
  const int32_t* values;
  const int32_t* fallback;
};
struct ProfileTable {
  uint32_t columnCount;
  const uint32_t* columnIds;
  uint32_t namedCount;
  const ProfileNamedEntry* named;
  uint32_t numberedCount;
  const ProfileNumberedEntry* numbered;
  bool (*predicate)(const uint8_t* valueBytes);
};

// Sizes (table null) or builds a table over a profile database: the user
// applications are the named entries, the profiles the numbered entries
// (override values, base values as fallback), the driver features the
// columns. The table points into the database, which must outlive it.
uint32_t profileBuildTable(ProfileTable* table, const ztprofile::ProfileDatabase* db);

struct ProfileQuery {
  int32_t id;
  uint32_t columnId;
  int32_t* value;
};

constexpr uint32_t kProfileOptionCount = 8;
extern const uint32_t kProfileOptionColumns[kProfileOptionCount];  // {0, 1, 2, 3, 7, 10, 11, 13}

HRESULT profileFindById(const ProfileTable* table, const ProfileQuery* query);
// Copies at most `capacity` column values (the table's column count) to `out`.
HRESULT profileFindByExeName(const ProfileTable* table, const ProfileRecord* record, int32_t* out, uint32_t capacity);
HRESULT profileFillOptions(const ProfileRecord* record, int32_t options[kProfileOptionCount], const ProfileTable* table);

// Rule ids of the driver profile that turn the multi-engine query on.
bool profileWantsMultiEngineQuery(uint32_t ruleId);

}  // namespace zticd
