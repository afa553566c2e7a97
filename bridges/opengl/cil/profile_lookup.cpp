/*
 * Matches the running program against a rule set and reads the user's option values from a flat
 * table. profileMatchRecordSize gives the bytes to allocate, then profileMatchRules fills that
 * block with the path strings, the rule id and the value bytes. profileBuildTable is likewise
 * called twice, first with a null table to get the size. profileFillOptions joins both results: it
 * takes the program's row through profileFindByExeName and replaces zeros by way of
 * profileFindById.
 */
#include "profile_lookup.h"

#include <cstring>

#include "cil/os/os_files.h"

namespace zticd {
namespace {

constexpr HRESULT kProfileFailHr = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kProfileInvalidArgHr = static_cast<HRESULT>(0x80070057u);

// Value area behind the head: at least 12 bytes (the predicate reads the
// word at 4-7 and the flag word runs to 11), 8-aligned. Rule sets whose
// block size is over the library's limit are refused, so the record size
// stays far below 32 bits.
bool valueAreaSize(uint32_t valueBytes, uint32_t* size) {
  if (valueBytes > ztprofile::kMaxSettingsBlockSize) return false;
  const uint64_t n = valueBytes < ztprofile::kMinSettingsCopy ? ztprofile::kMinSettingsCopy : valueBytes;
  *size = static_cast<uint32_t>((n + 7) & ~uint64_t{7});
  return true;
}

uint32_t foldCase(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The cast to uint8_t keeps a byte such as 0xE9 from sign-extending where char is signed; it would
// then never equal the wide 0x00E9. Case folds for a to z only.
bool sameChar(char narrow, char16_t wide) {
  return foldCase(static_cast<uint8_t>(narrow)) == foldCase(wide);
}

size_t narrowLength(const char* s) { return s ? std::strlen(s) : 0; }

// Wide to ANSI for a file path; false when a character has no single byte.
bool narrowPath(const char16_t* in, size_t length, char* out, size_t capacity) {
  if (length + 1 > capacity) return false;
  for (size_t i = 0; i < length; ++i) {
    if (in[i] > 0xFF) return false;
    out[i] = static_cast<char>(in[i]);
  }
  out[length] = 0;
  return true;
}

const ProfileNumberedEntry* numberedById(const ProfileTable* table, int32_t id) {
  for (uint32_t i = 0; i < table->numberedCount; ++i)
    if (table->numbered[i].id == id) return &table->numbered[i];
  return nullptr;
}

// The choice is between whole rows: an entry with values takes no single column from its fallback.
// A null entry gives null, so a failed numberedById can be passed straight in.
const int32_t* numberedValues(const ProfileNumberedEntry* entry) {
  if (!entry) return nullptr;
  return entry->values ? entry->values : entry->fallback;
}

}  // namespace

const ProfileConditionFn kProfileConditionCallbacks[2] = {profileMatchExePath, profileMatchRelativeFile};
// These are column ids, which profileFindById compares with the table's columnIds, not positions
// in a row.
const uint32_t kProfileOptionColumns[kProfileOptionCount] = {0, 1, 2, 3, 7, 10, 11, 13};

uint32_t profileMatchExePath(const ProfileRecord* record, const char16_t* s, const void*) {
  const char* f = record->fileName;
  if (!f || !s) return 0;
  const size_t lf = narrowLength(f);
  const size_t ls = ztprofile::profileWideLength(s);
  if (lf == ls) {
    for (size_t i = 0; i < lf; ++i)
      if (!sameChar(f[i], s[i])) return 0;
    return 1;
  }
  if (lf > ls) return 0;
  // s is a path tail: a separator right before its file-name part, then the
  // tail of the directory followed by the file name.
  const size_t lead = ls - lf;
  if (s[lead - 1] != u'\\' && s[lead - 1] != u'/') return 0;
  const char* d = record->directory;
  const size_t ld = narrowLength(d);
  // When the argument is longer than the whole path, ld - lead would wrap below zero in the loop
  // that follows.
  if (!d || ld + lf < ls) return 0;
  for (size_t i = 0; i < lead; ++i)
    if (!sameChar(d[ld - lead + i], s[i])) return 0;
  for (size_t i = 0; i < lf; ++i)
    if (!sameChar(f[i], s[lead + i])) return 0;
  return 1;
}

uint32_t profileMatchRelativeFile(const ProfileRecord* record, const char16_t* p, const void*) {
  const char* d = record->directory;
  if (!d || !p) return 0;
  size_t climbs = 0;
  while (p[0] == u'.' && p[1] == u'.' && (p[2] == u'\\' || p[2] == u'/')) {
    ++climbs;
    p += 3;
  }
  // Walk back over climbs + 1 separators; the first is d's final backslash.
  size_t ld = narrowLength(d);
  size_t keep = 0;  // characters of d kept, up to and including the separator
  size_t seen = 0;
  for (size_t i = ld; i > 0; --i) {
    if (d[i - 1] == '\\' || d[i - 1] == '/') {
      if (++seen == climbs + 1) {
        keep = i;
        break;
      }
    }
  }
  // More climbs than the directory has levels is no match, not an error.
  if (seen < climbs + 1) return 0;
  char path[kOsMaxModulePath + 1];
  const size_t lp = ztprofile::profileWideLength(p);
  if (keep + lp + 1 > sizeof path) return 0;
  std::memcpy(path, d, keep);
  if (!narrowPath(p, lp, path + keep, sizeof path - keep)) return 0;
  uint32_t found = 0;
  osSearchPath(path, &found);
  return found ? 1 : 0;
}

uint32_t profileMatchRecordSize(const ProfileRuleSet* rules) {
  uint32_t area = 0;
  if (!valueAreaSize(rules->blockSize, &area)) return 0;
  // offset goes in as the place where the strings start, 64 for an area of 24, and comes back as
  // the total size. A result of 0 means failure.
  uint32_t offset = kProfileRecordHeadSize + area;
  if (osGetModulePath(&offset, nullptr, nullptr, nullptr) != 0) return 0;
  return offset;
}

// Rules are tried in order and the first alternative whose conditions all hold wins; one without
// conditions holds at once. No match also returns 0, and then ruleId and the value bytes are not
// written here.
HRESULT profileMatchRules(const ProfileRuleSet* rules, ProfileRecord* record) {
  uint32_t area = 0;
  if (!valueAreaSize(rules->blockSize, &area)) return kProfileInvalidArgHr;
  // This start must equal the one in profileMatchRecordSize, or the strings would not fit the
  // block the caller allocated.
  uint32_t offset = kProfileRecordHeadSize + area;
  const HRESULT hr = osGetModulePath(&offset, record, &record->fileName, &record->directory);
  if (hr != 0) return hr;
  record->totalSize = offset;
  record->tableWord = rules->tableWord;
  record->valueByteCount = rules->blockSize;
  for (uint32_t r = 0; r < rules->applicationCount; ++r) {
    const ztprofile::ProfileApplication& rule = rules->applications[r];
    for (uint32_t a = 0; a < rule.groupCount; ++a) {
      const ztprofile::ProfileGroup& alternative = rule.groups[a];
      bool holds = true;
      for (uint32_t c = 0; c < alternative.conditionCount && holds; ++c) {
        const ztprofile::ProfileCondition& cond = alternative.conditions[c];
        // A type of 2 or more fails the alternative; testing it first keeps the array index in
        // range.
        holds = cond.type < 2 && kProfileConditionCallbacks[cond.type](record, cond.strings, cond.data) != 0;
      }
      if (!holds) continue;
      record->ruleId = rule.id;
      if (rule.settingsBlock) std::memcpy(profileRecordValues(record), rule.settingsBlock, rules->blockSize);
      return 0;
    }
  }
  return 0;
}

// The table, the named entries and the numbered entries lie in one block in that order. With
// 8-byte pointers, two applications and three profiles take 56 + 48 + 72 = 176 bytes. A result of
// 0 means the size does not fit 32 bits.
uint32_t profileBuildTable(ProfileTable* table, const ztprofile::ProfileDatabase* db) {
  const uint64_t size = sizeof(ProfileTable) + uint64_t{db->userAppCount} * sizeof(ProfileNamedEntry) +
                        uint64_t{db->profileCount} * sizeof(ProfileNumberedEntry);
  if (size > UINT32_MAX) return 0;
  if (!table) return static_cast<uint32_t>(size);
  auto* named = reinterpret_cast<ProfileNamedEntry*>(table + 1);
  auto* numbered = reinterpret_cast<ProfileNumberedEntry*>(named + db->userAppCount);
  for (uint32_t i = 0; i < db->userAppCount; ++i)
    named[i] = {db->userApps[i]->id, db->userApps[i]->path, db->userApps[i]->values};
  for (uint32_t i = 0; i < db->profileCount; ++i)
    numbered[i] = {db->profiles[i]->id, db->profiles[i]->overrideValues, db->profiles[i]->baseValues};
  table->columnCount = db->driverFeatureCount;
  table->columnIds = db->featureCodes;
  table->namedCount = db->userAppCount;
  table->named = named;
  table->numberedCount = db->profileCount;
  table->numbered = numbered;
  table->predicate = db->isEnabled;
  return static_cast<uint32_t>(size);
}

// Negative ids are looked up among the named entries, the others among the numbered ones. An
// unknown id fails and leaves *query->value alone; an unknown column succeeds with -1.
HRESULT profileFindById(const ProfileTable* table, const ProfileQuery* query) {
  const int32_t* values = nullptr;
  if (query->id < 0) {
    for (uint32_t i = 0; i < table->namedCount && !values; ++i)
      if (table->named[i].id == query->id) values = table->named[i].values;
  } else {
    values = numberedValues(numberedById(table, query->id));
  }
  if (!values) return kProfileInvalidArgHr;
  *query->value = -1;
  for (uint32_t c = 0; c < table->columnCount; ++c) {
    if (table->columnIds[c] == query->columnId) {
      *query->value = values[c];
      break;
    }
  }
  return 0;
}

// A named entry with the program's full path comes first, then the numbered entry of the matched
// rule if the predicate accepts the value bytes, else numbered entry 0.
HRESULT profileFindByExeName(const ProfileTable* table, const ProfileRecord* record, int32_t* out,
                             uint32_t capacity) {
  const int32_t* values = nullptr;
  const char* d = record->directory ? record->directory : "";
  const char* f = record->fileName ? record->fileName : "";
  const size_t ld = std::strlen(d), lf = std::strlen(f);
  for (uint32_t i = 0; i < table->namedCount && !values; ++i) {
    const char16_t* path = table->named[i].path;
    if (!path || ztprofile::profileWideLength(path) != ld + lf) continue;
    bool same = true;
    // Directory and file name are compared as one string without joining them: with an
    // 11-character directory, k = 11 reads f[0].
    for (size_t k = 0; k < ld + lf && same; ++k) same = sameChar(k < ld ? d[k] : f[k - ld], path[k]);
    if (same) values = table->named[i].values;
  }
  if (!values) {
    const bool byRule = table->predicate && table->predicate(profileRecordValues(record));
    values = numberedValues(numberedById(table, byRule ? static_cast<int32_t>(record->ruleId) : 0));
  }
  if (!values) return kProfileFailHr;
  // When the table has fewer columns than capacity, the rest of out keeps its contents.
  const uint32_t n = table->columnCount < capacity ? table->columnCount : capacity;
  std::memcpy(out, values, n * sizeof(int32_t));
  return 0;
}

// The first pass copies by position and the second looks up by column id, so the table's first
// eight columns have to be in the order of kProfileOptionColumns.
HRESULT profileFillOptions(const ProfileRecord* record, int32_t options[kProfileOptionCount],
                           const ProfileTable* table) {
  const HRESULT hr = profileFindByExeName(table, record, options, kProfileOptionCount);
  if (hr != 0) return hr;
  for (uint32_t i = 0; i < kProfileOptionCount; ++i) {
    // A zero in the program's row defers to numbered entry 0. The option becomes -1 if that entry
    // has no row or the column is unknown.
    if (options[i] != 0) continue;
    ProfileQuery query{0, kProfileOptionColumns[i], &options[i]};
    if (profileFindById(table, &query) != 0) options[i] = -1;
  }
  return 0;
}

bool profileWantsMultiEngineQuery(uint32_t ruleId) { return ruleId == 0x0F || ruleId == 0x3C || ruleId == 0x7D; }

}  // namespace zticd
