// The back end's application profiles at process attach.
#include "hw/device/hw_profiles.h"

#include <cstring>

#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/profile_host.h"
#include "profile_loader.h"

namespace zticd {

ProfileRecord* hwDriverProfile = nullptr;
GlOptionBlock hwGlOptionBlock = {};
uint32_t hwMultiEngineQuery = 0;

namespace {

// Matches the running program against the rule set; null when its path is
// unavailable or memory runs out.
ProfileRecord* matchProgram(const ProfileRuleSet* rules) {
  const uint32_t size = profileMatchRecordSize(rules);
  if (size == 0) return nullptr;
  void* block = nullptr;
  if (osAllocMem(size, kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* record = static_cast<ProfileRecord*>(block);
  if (profileMatchRules(rules, record) != 0) {
    osFreeMem(record);
    return nullptr;
  }
  return record;
}

// Fills the option words from the database: the program's own entry (or the
// one its profile selects) with the default entry behind every word it
// leaves 0; without a record, the default entry alone.
void fillOptions(const ztprofile::ProfileHost* host, const ztprofile::ProfileDatabase* db,
                 const ProfileRecord* record) {
  const uint32_t size = profileBuildTable(nullptr, db);
  if (size == 0) return;
  auto* table = static_cast<ProfileTable*>(host->allocate(host->context, size));
  if (!table) return;
  profileBuildTable(table, db);
  int32_t* words = hwGlOptionBlock.words;
  if (record) {
    profileFillOptions(record, words, table);
  } else {
    for (uint32_t i = 0; i < kProfileOptionCount; ++i) {
      ProfileQuery query{0, kProfileOptionColumns[i], &words[i]};
      if (profileFindById(table, &query) != 0) words[i] = 0;
    }
  }
  host->release(host->context, table);
}

}  // namespace

void hwLoadProfilesWithHost(const ztprofile::ProfileHost* host) {
  hwFreeProfiles();

  ztprofile::ProfileDriverTable* rules =
      ztprofile::profileLoadDriverTable(host, ztprofile::kDriverProfileFileName, nullptr);
  // Without a driver profile the program still gets its record (no rule
  // matches), so the user's entry for it can be found by its path.
  const ProfileRuleSet noRules = {};
  hwDriverProfile = matchProgram(rules ? rules : &noRules);
  hwMultiEngineQuery = hwDriverProfile && profileWantsMultiEngineQuery(hwDriverProfile->ruleId) ? 1 : 0;

  uint32_t userLength = 0;
  uint8_t* userImage = ztprofile::profileLoadUserFile(host, &userLength);
  ztprofile::ProfileDatabase* db = ztprofile::profileBuildDatabase(host, rules, userImage, userLength, 0);
  if (db) fillOptions(host, db, hwDriverProfile);

  if (db) host->release(host->context, db);
  if (userImage) host->release(host->context, userImage);
  if (rules) host->release(host->context, rules);
}

void hwLoadProfiles() {
  ztprofile::ProfileHost host;
  osFillProfileHost(&host);
  hwLoadProfilesWithHost(&host);
}

void hwFreeProfiles() {
  osFreeMem(hwDriverProfile);
  hwDriverProfile = nullptr;
  hwGlOptionBlock = {};
  hwMultiEngineQuery = 0;
}

}  // namespace zticd
