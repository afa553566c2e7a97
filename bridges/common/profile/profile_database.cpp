/*
 * Builds an in-memory database of feature values per application, reads and edits it, and writes
 * it back as a user file image. A database is one block laid out by an arena: with a null base the
 * code only measures, and a second run fills a block of that size. Value lists are indexed by
 * position in the merged feature-code list, driver codes first. Later additions draw on a separate
 * spare area, and compacting copies what is still reachable into a fresh block. The lookups treat
 * negative ids as user applications and id 0 as the default profile.
 */
#include "profile_database.h"

#include <algorithm>
#include <cstring>

#include "profile_files.h"

namespace ztprofile {

// The two arrays are parallel: a feature's index here is its position in every value list, and
// kFields in profileConvertFlags follows the same order. Code 7, for instance, sits at position 4
// and defaults to 2.
const uint32_t kDriverFeatureCodes[kDriverFeatureCount] = {0, 1, 2, 3, 7, 10, 11, 13};
const int32_t kDefaultProfileValues[kDriverFeatureCount] = {1, 1, 1, 1, 2, 2, 3, 3};

namespace {

constexpr uint64_t align8(uint64_t v) { return (v + 7) & ~uint64_t{7}; }

// Carves a block in order. With a null base it only measures, and every
// pointer it hands out is null.
struct Arena {
  uint8_t* base;
  uint64_t used;

  // Blocks handed out are zero filled.
  void* take(uint64_t bytes, uint64_t alignment = 8) {
    // The alignment must be a power of two. It is the offset that gets aligned, not the address,
    // so the block itself must start suitably aligned. `used` advances with a null base too, which
    // makes the measured size match the filled one.
    used = (used + alignment - 1) & ~(alignment - 1);
    void* at = base ? base + used : nullptr;
    if (at) std::memset(at, 0, bytes);
    used += bytes;
    return at;
  }
  template <typename T>
  T* takeArray(uint64_t count) {
    return static_cast<T*>(take(count * sizeof(T), alignof(T) < 8 ? 8 : alignof(T)));
  }
};

// Reads of a user file image; the image has passed the structure check.
struct UserFile {
  const uint8_t* image;
  uint32_t length;
  uint32_t featureCount;
  uint32_t featureOffset;
  uint32_t userCount;
  uint32_t userOffset;
  uint32_t overrideCount;
  uint32_t overrideOffset;
  uint64_t* steps;  // null, or counts the merge's steps

  void step(uint64_t n = 1) const {
    if (steps) *steps += n;
  }
  uint32_t word(uint64_t offset) const { return profileReadU32(image + offset); }
  uint32_t code(uint32_t i) const { return word(featureOffset + uint64_t{i} * 4); }
  const uint8_t* user(uint32_t i) const { return image + userOffset + uint64_t{i} * kUserAppEntrySize; }
  const uint8_t* override_(uint32_t i) const { return image + overrideOffset + uint64_t{i} * kOverrideEntrySize; }
  // Bytes of the string at `offset` with its NUL (0 for offset 0).
  uint64_t stringBytes(uint32_t offset) const {
    // A two-character string at a non-zero offset gives 6: four bytes of text and the two-byte
    // NUL. The scan has no bound of its own and relies on the structure check.
    if (offset == 0) return 0;
    uint64_t at = offset;
    while (image[at] != 0 || image[at + 1] != 0) at += 2;
    step(at + 2 - offset);
    return at + 2 - offset;
  }
};

// A header whose counts are zero leaves the loops over features, users and overrides with nothing
// to do, so its offsets are not followed.
void openUserFile(UserFile* u, const uint8_t* image, uint32_t length, uint64_t* steps) {
  u->steps = steps;
  u->image = image;
  u->length = length;
  u->featureCount = u->word(12);
  u->featureOffset = u->word(16);
  u->userCount = u->word(20);
  u->userOffset = u->word(24);
  u->overrideCount = u->word(28);
  u->overrideOffset = u->word(32);
}

int positionIn(const uint32_t* codes, uint32_t count, uint32_t code, const UserFile* counted = nullptr) {
  for (uint32_t i = 0; i < count; ++i) {
    if (counted) counted->step();
    if (codes[i] == code) return static_cast<int>(i);
  }
  return -1;
}

// Stores the values of a user-file value list by feature code;
// `positions` gives each user-file feature's place in the merged list.
void applyUserValues(const UserFile& u, uint32_t listOffset, const uint32_t* positions, int32_t* list) {
  // Offset 0 means the entry has no list, so the values already in `list` stand.
  if (listOffset == 0) return;
  u.step(u.featureCount);
  // When a code occurs twice in the file, both features map to the same position and the later
  // value wins.
  for (uint32_t i = 0; i < u.featureCount; ++i)
    list[positions[i]] = static_cast<int32_t>(u.word(listOffset + uint64_t{i} * 4));
}

// Merges the user file's feature codes behind the driver's (already in
// `codes`): each new code once, in the order of its first appearance.
// Fills `positions` (one per user-file feature) and returns the merged
// count. `order` has room for one index per user-file feature.
uint32_t mergeFeatureCodes(const UserFile& u, const uint32_t* driverCodes, uint32_t driverCount, uint32_t* codes,
                           uint32_t* positions, uint32_t* order) {
  const uint32_t count = u.featureCount;
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  u.step(count);
  // Sorting indices by code, with ties by file position, puts the first appearance at the head of
  // each run of equal codes.
  std::sort(order, order + count, [&u](uint32_t a, uint32_t b) {
    u.step();
    const uint32_t ca = u.code(a), cb = u.code(b);
    return ca < cb || (ca == cb && a < b);
  });
  // First every feature points at the first feature with its code...
  for (uint32_t k = 0; k < count;) {
    const uint32_t leader = order[k];
    const uint32_t code = u.code(leader);
    for (; k < count && u.code(order[k]) == code; ++k) {
      u.step();
      positions[order[k]] = leader;
    }
  }
  // ...then, in file order, first appearances take their place and the
  // others follow their first (which comes earlier, so is already placed).
  uint32_t n = driverCount;
  // Suppose the driver has the eight codes of kDriverFeatureCodes and the file lists 7, 50, 50,
  // 60. The grouping above leaves positions at 0, 1, 1, 3. Here 7 is found at driver position 4,
  // the first 50 takes 8, the second 50 copies that 8, and 60 takes 9, so 10 is returned.
  for (uint32_t i = 0; i < count; ++i) {
    // positions[i] still holds a leader's index at this point, since only smaller i have been
    // rewritten. Walking in another order would mix leader indices with merged positions.
    if (positions[i] != i) {
      positions[i] = positions[positions[i]];
      continue;
    }
    const int pos = positionIn(driverCodes, driverCount, u.code(i), &u);
    if (pos >= 0) {
      positions[i] = static_cast<uint32_t>(pos);
    } else {
      codes[n] = u.code(i);
      positions[i] = n++;
    }
  }
  return n;
}

// Override entries of applications, sorted by (signature, file position), so
// that the first entry of a signature is found by a binary search.
struct OverrideIndex {
  const UserFile* u;
  uint32_t* order;
  uint32_t count;

  uint32_t signature(uint32_t i) const { return profileReadU32(u->override_(i) + 4); }

  void build(const UserFile& file, uint32_t* room) {
    u = &file;
    order = room;
    count = 0;
    file.step(file.overrideCount);
    for (uint32_t i = 0; i < file.overrideCount; ++i)
      if (profileReadU32(file.override_(i)) == kOverrideKindApplication) order[count++] = i;
    std::sort(order, order + count, [this](uint32_t a, uint32_t b) {
      u->step();
      const uint32_t sa = signature(a), sb = signature(b);
      return sa < sb || (sa == sb && a < b);
    });
  }
  // The list offset of the first application entry with `sig`, or 0.
  uint32_t find(uint32_t sig) const {
    // The search stops at the first entry not below `sig`. If file entries 2 and 5 share a
    // signature, 2 sorts first and is the one used.
    const uint32_t* at = std::lower_bound(order, order + count, sig,
                                          [this](uint32_t i, uint32_t s) {
                                            u->step();
                                            return signature(i) < s;
                                          });
    if (at == order + count || signature(*at) != sig) return 0;
    return profileReadU32(u->override_(*at) + 8);
  }
};

// The first override entry of the default kind; its list offset, or 0.
uint32_t findDefaultOverride(const UserFile& u) {
  for (uint32_t i = 0; i < u.overrideCount; ++i) {
    u.step();
    const uint8_t* e = u.override_(i);
    if (profileReadU32(e) == kOverrideKindDefault) return profileReadU32(e + 8);
  }
  return 0;
}

// Counts UTF-16 units with the NUL, exactly as composeDisplayName writes them: "Foo" with the
// second name "Bar" gives 3 + 3 + 3 + 1 = 10 for "Foo (Bar)". 0 means there is no display name at
// all. The two functions must stay in step, because the writer checks no bounds.
uint64_t displayNameChars(const ProfileApplication& app) {
  if (!app.name && !app.secondName) return 0;
  uint64_t n = profileWideLength(app.name);
  if (app.secondName) n += 3 + profileWideLength(app.secondName);
  return n + 1;
}

void composeDisplayName(const ProfileApplication& app, char16_t* out) {
  const size_t n1 = profileWideLength(app.name);
  std::memcpy(out, app.name ? app.name : u"", n1 * 2);
  out += n1;
  if (app.secondName) {
    const size_t n2 = profileWideLength(app.secondName);
    *out++ = u' ';
    *out++ = u'(';
    std::memcpy(out, app.secondName, n2 * 2);
    out += n2;
    *out++ = u')';
  }
  *out = 0;
}

char16_t* copyWide(Arena* arena, const char16_t* s) {
  // A null string takes no room and stays null, so it remains distinct from an empty one, which
  // takes two bytes for its NUL.
  if (!s) return nullptr;
  const uint64_t bytes = (profileWideLength(s) + 1) * 2;
  auto* out = static_cast<char16_t*>(arena->take(bytes, 2));
  if (out) std::memcpy(out, s, bytes);
  return out;
}

int32_t* copyList(Arena* arena, const int32_t* list, uint32_t count) {
  if (!list) return nullptr;
  auto* out = static_cast<int32_t*>(arena->take(uint64_t{count} * 4, 4));
  if (out) std::memcpy(out, list, uint64_t{count} * 4);
  return out;
}

ProfileEntry* findProfile(const ProfileDatabase* db, int32_t id) {
  for (uint32_t i = 0; i < db->profileCount; ++i)
    if (db->profiles[i]->id == id) return db->profiles[i];
  return nullptr;
}

ProfileUserApp* findUserApp(const ProfileDatabase* db, int32_t id) {
  for (uint32_t i = 0; i < db->userAppCount; ++i)
    if (db->userApps[i]->id == id) return db->userApps[i];
  return nullptr;
}

// Position of a driver feature, or -1 with the warning.
int driverFeaturePosition(const ProfileDatabase* db, uint32_t code, const ProfileLog* log) {
  // Only the driver's own codes are searched. Codes that came from the user file alone sit behind
  // them: they are kept and saved, but the getters and the setter cannot reach them.
  const int pos = positionIn(db->featureCodes, db->driverFeatureCount, code);
  if (pos < 0) profileLogPrintf(log, "RIR warning : unknown feature code %d\r\n", static_cast<int>(code));
  return pos;
}

// Hands out room in order, with no way to give it back. With spareUsed at 13, a request for 20
// bytes starts at 16 and leaves spareUsed at 36. Returns null and changes nothing when there is no
// spare area or the request does not fit.
void* spareTake(ProfileDatabase* db, uint64_t bytes) {
  const uint64_t at = align8(db->spareUsed);
  if (db->spare == nullptr || at + bytes > db->spareSize) return nullptr;
  db->spareUsed = static_cast<uint32_t>(at + bytes);
  return db->spare + at;
}

// A profile without an override list counts as not differing. So does an override edited back to
// its base values, which is therefore left out of the saved file.
bool listsDiffer(const ProfileEntry* p, uint32_t count) {
  return p->overrideValues && p->baseValues &&
         std::memcmp(p->overrideValues, p->baseValues, uint64_t{count} * 4) != 0;
}

// Lays out a whole database (load and compact share this shape): header,
// feature codes, the two pointer arrays, the records, the value lists, the
// strings.
struct Layout {
  ProfileDatabase* header;
  uint32_t* codes;
  ProfileUserApp** userPtrs;
  ProfileEntry** profilePtrs;
  ProfileUserApp* users;
  ProfileEntry* profiles;
};

// The order of these takes is the block's layout, and the measuring and filling passes both go
// through it. The pointer arrays are wired up only for a real block, because the records have no
// addresses while measuring.
void layoutHead(Arena* arena, Layout* l, uint32_t featureCount, uint32_t userCount, uint32_t profileCount) {
  l->header = arena->takeArray<ProfileDatabase>(1);
  l->codes = arena->takeArray<uint32_t>(featureCount);
  l->userPtrs = arena->takeArray<ProfileUserApp*>(userCount);
  l->profilePtrs = arena->takeArray<ProfileEntry*>(profileCount);
  l->users = arena->takeArray<ProfileUserApp>(userCount);
  l->profiles = arena->takeArray<ProfileEntry>(profileCount);
  if (arena->base) {
    for (uint32_t i = 0; i < userCount; ++i) l->userPtrs[i] = &l->users[i];
    for (uint32_t i = 0; i < profileCount; ++i) l->profilePtrs[i] = &l->profiles[i];
  }
}

bool appTakesPart(const ProfileLoadParams* params, const ProfileApplication& app) {
  // A callback in the parameters replaces the built-in test. Loading asks in several loops and
  // needs the same answer each time, or the profile count and the records filled would disagree.
  return params->isEnabled ? params->isEnabled(app.settingsBlock) : profileIsEnabled(app.settingsBlock);
}

}  // namespace

bool profileIsEnabled(const uint8_t* settingsBlock) {
  return settingsBlock != nullptr && (settingsBlock[4] & 1u) != 0;
}

void profileConvertFlags(const uint8_t* settingsBlock, int32_t values[kDriverFeatureCount]) {
  // Without a settings block every value becomes 0; profileAddUserApp gets its starting values
  // this way when this function is the installed converter.
  if (settingsBlock == nullptr) {
    for (uint32_t i = 0; i < kDriverFeatureCount; ++i) values[i] = 0;
    return;
  }
  uint64_t flags = 0;
  // Assembles bytes 4 to 11 as a little-endian number, whatever the host's byte order.
  for (int b = 7; b >= 0; --b) flags = (flags << 8) | settingsBlock[4 + b];
  // Field width, first bit and mapping (-1: leave the value unchanged).
  struct Field {
    uint32_t bits;
    uint32_t shift;
    int32_t map[8];
  };
  static constexpr Field kFields[kDriverFeatureCount] = {
      {2, 1, {0, 1, 3, 2, -1, -1, -1, -1}},   {2, 3, {0, 1, 3, 2, -1, -1, -1, -1}},
      {3, 5, {0, 1, 3, 4, 5, 6, 7, -1}},      {3, 8, {0, 1, 3, 4, 5, 6, 7, -1}},
      {2, 11, {0, 3, 2, -1, -1, -1, -1, -1}}, {2, 13, {0, 3, 2, -1, -1, -1, -1, -1}},
      {2, 15, {0, 3, 2, -1, -1, -1, -1, -1}}, {3, 17, {0, 3, 9, 10, 11, 12, -1, -1}},
  };
  // With flags 0x05, bit 0 is the enable bit. Field 0 is (5 >> 1) & 3 = 2, which maps to 3, and
  // field 1 is (5 >> 3) & 3 = 0, which maps to 0.
  for (uint32_t i = 0; i < kDriverFeatureCount; ++i) {
    const Field& f = kFields[i];
    const uint32_t field = static_cast<uint32_t>(flags >> f.shift) & ((1u << f.bits) - 1);
    // An unmapped field keeps what the caller put there, so `values` must be initialised
    // beforehand.
    if (f.map[field] >= 0) values[i] = f.map[field];
  }
}

const char* profileInitParams(ProfileLoadParams* params) {
  // Zeroing leaves the user image, driver table and spare area null, so parameters used just as
  // they are load the default profile alone.
  std::memset(params, 0, sizeof *params);
  params->driverFeatureCount = kDriverFeatureCount;
  params->featureCodes = kDriverFeatureCodes;
  params->defaultValues = kDefaultProfileValues;
  params->userVersion = kUserFileVersion;
  params->isEnabled = profileIsEnabled;
  params->convertFlags = profileConvertFlags;
  return kUserProfileFileName;
}

// A null `database` only measures; the same parameters are then passed again with a block of the
// returned size. Both passes must make the same takes in the same order, which is why each `if
// (!fill) continue` comes after the take. Returns 0 when the size or the number of feature codes
// is too large.
uint32_t profileLoadRecords(ProfileDatabase* database, const ProfileLoadParams* params) {
  // Without a user file (or with one that does not hold together) the merge
  // runs against an empty 36-byte header.
  uint8_t empty[kUserFileHeaderSize] = {};
  profileWriteU32(empty, kUserFileHeaderSize);
  profileWriteU32(empty + 4, params->userVersion);
  UserFile u;
  if (params->userImage && params->userImageLength >= kUserFileHeaderSize &&
      profileCheckHeaderCounting(params->userImageLength, params->userImage, profileReadU32(params->userImage + 4),
                                 params->workSteps) == kProfileOk)
    openUserFile(&u, params->userImage, params->userImageLength, params->workSteps);
  else
    openUserFile(&u, empty, kUserFileHeaderSize, params->workSteps);
  const bool hasUserFile = u.image != empty;

  const uint32_t driverCount = params->driverFeatureCount;
  const ProfileDriverTable* table = params->driverTable;
  const uint32_t appCount = table ? table->applicationCount : 0;

  // Feature codes: the driver's, then the user file's others in its order.
  // Room is laid out for every user-file code; duplicates and codes the
  // driver has are dropped when filling, which leaves the tail unused.
  const uint64_t featureRoom = uint64_t{driverCount} + u.featureCount;
  if (featureRoom > UINT32_MAX / 4) return 0;
  // Starts at 1 for the default profile, which is present even without a driver table.
  uint32_t profileCount = 1;
  for (uint32_t a = 0; a < appCount; ++a)
    if (appTakesPart(params, table->applications[a])) ++profileCount;

  Arena arena{reinterpret_cast<uint8_t*>(database), 0};
  Layout l;
  layoutHead(&arena, &l, static_cast<uint32_t>(featureRoom), u.userCount, profileCount);
  // Work areas of the merge, left behind in the block.
  uint32_t* positions = arena.takeArray<uint32_t>(u.featureCount);
  // One buffer serves twice: mergeFeatureCodes is done with it before the override index takes it
  // over, hence the larger of the two counts.
  uint32_t* order = arena.takeArray<uint32_t>(std::max(u.featureCount, u.overrideCount));
  const bool fill = database != nullptr;
  uint32_t featureCount = driverCount;
  OverrideIndex overrides{};
  if (fill) {
    for (uint32_t n = 0; n < driverCount; ++n) l.codes[n] = params->featureCodes[n];
    featureCount = mergeFeatureCodes(u, params->featureCodes, driverCount, l.codes, positions, order);
    overrides.build(u, order);
    ProfileDatabase* db = l.header;
    db->version = hasUserFile ? profileReadU32(u.image + 4) : params->userVersion;
    db->featureCount = featureCount;
    db->driverFeatureCount = driverCount;
    db->featureCodes = l.codes;
    db->userAppCount = u.userCount;
    db->userApps = l.userPtrs;
    db->profileCount = profileCount;
    db->profiles = l.profilePtrs;
    db->isEnabled = params->isEnabled ? params->isEnabled : profileIsEnabled;
    db->convertFlags = params->convertFlags ? params->convertFlags : profileConvertFlags;
  }

  // Value lists: user applications, then every profile's base and override.
  const uint64_t listRoom = featureRoom * 4;
  const uint64_t listBytes = uint64_t{featureCount} * 4;
  for (uint32_t i = 0; i < u.userCount; ++i) {
    auto* list = static_cast<int32_t*>(arena.take(listRoom, 4));
    if (!fill) continue;
    ProfileUserApp& rec = l.users[i];
    const uint8_t* e = u.user(i);
    u.step();
    rec.id = static_cast<int32_t>(profileReadU32(e));
    rec.values = list;
    // The defaults go in first and the file's values on top, so a driver feature the file lacks
    // keeps its default. Positions that get neither stay 0 from the arena's zero fill.
    for (uint32_t k = 0; k < driverCount; ++k) list[k] = params->defaultValues[k];
    applyUserValues(u, profileReadU32(e + 12), positions, list);
  }
  uint32_t p = 0;
  // The value -1 selects the default profile, which so becomes profiles[0] and keeps id 0 from the
  // zero fill.
  for (int32_t a = -1; a < static_cast<int32_t>(appCount); ++a) {
    const ProfileApplication* app = a >= 0 ? &table->applications[a] : nullptr;
    if (app && !appTakesPart(params, *app)) continue;
    auto* base = static_cast<int32_t*>(arena.take(listRoom, 4));
    // Room for an override is taken even when none turns up, because the index is not built while
    // measuring.
    auto* over = static_cast<int32_t*>(arena.take(listRoom, 4));
    if (!fill) continue;
    const uint32_t overrideList = app ? overrides.find(app->signature) : findDefaultOverride(u);
    ProfileEntry& rec = l.profiles[p++];
    rec.baseValues = base;
    if (app) {
      rec.id = static_cast<int32_t>(app->id);
      rec.signature = app->signature;
      // The converter works on kDriverFeatureCount values, so it gets a local array, and no more
      // than the driver's count is copied out. The zeroing matters because unmapped fields are
      // left unwritten.
      int32_t eight[kDriverFeatureCount] = {};
      (params->convertFlags ? params->convertFlags : profileConvertFlags)(app->settingsBlock, eight);
      for (uint32_t k = 0; k < driverCount && k < kDriverFeatureCount; ++k) base[k] = eight[k];
    } else {
      for (uint32_t k = 0; k < driverCount; ++k) base[k] = params->defaultValues[k];
    }
    // An override list is a full copy of the base with the file's values on top; overrideValues
    // stays null when there is none.
    if (overrideList) {
      u.step(featureCount);  // the copy of the base values
      rec.overrideValues = over;
      std::memcpy(over, base, listBytes);
      applyUserValues(u, overrideList, positions, over);
    }
  }

  // Strings: user names and paths, then display names.
  for (uint32_t i = 0; i < u.userCount; ++i) {
    const uint8_t* e = u.user(i);
    for (int s = 0; s < 2; ++s) {
      const uint32_t offset = profileReadU32(e + 4 + 4 * s);
      const uint64_t bytes = u.stringBytes(offset);
      if (bytes == 0) continue;
      auto* out = static_cast<char16_t*>(arena.take(bytes, 2));
      if (!fill) continue;
      std::memcpy(out, u.image + offset, bytes);
      (s == 0 ? l.users[i].name : l.users[i].path) = out;
    }
  }
  // Starts at 1 to step over the default profile, which gets no display name.
  p = 1;
  for (uint32_t a = 0; a < appCount; ++a) {
    const ProfileApplication& app = table->applications[a];
    if (!appTakesPart(params, app)) continue;
    const uint64_t chars = displayNameChars(app);
    // The index advances before the name is tested, so an application without names still uses up
    // its record and later names stay aligned.
    ProfileEntry* rec = fill ? &l.profiles[p++] : nullptr;
    if (chars == 0) continue;
    auto* out = static_cast<char16_t*>(arena.take(chars * 2, 2));
    if (!fill) continue;
    composeDisplayName(app, out);
    rec->displayName = out;
  }

  if (fill && params->spare && params->spareSize) {
    std::memset(params->spare, 0, params->spareSize);
    l.header->spare = params->spare;
    l.header->spareSize = params->spareSize;
  }
  const uint64_t size = align8(arena.used);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

uint32_t profileListIds(const ProfileDatabase* db, int32_t* ids) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < db->profileCount; ++i) ids[n++] = db->profiles[i]->id;
  for (uint32_t i = 0; i < db->userAppCount; ++i) ids[n++] = db->userApps[i]->id;
  return n;
}

int32_t profileGetNames(const ProfileDatabase* db, int32_t id, char16_t* name, uint32_t* nameCapacity, char16_t* path,
                        uint32_t* pathCapacity) {
  const char16_t* nameText = nullptr;
  const char16_t* pathText = nullptr;
  const bool user = id < 0;
  if (user) {
    const ProfileUserApp* app = findUserApp(db, id);
    if (!app) return kProfileInvalidArg;
    nameText = app->name;
    pathText = app->path;
  } else {
    const ProfileEntry* entry = findProfile(db, id);
    if (!entry) return kProfileInvalidArg;
    nameText = entry->displayName;
  }
  const size_t nameLength = profileWideLength(nameText);
  const size_t pathLength = profileWideLength(pathText);
  // The `>=` leaves room for the NUL: a name of 5 characters needs a capacity of 6. On success the
  // capacities come back as lengths without the NUL; on overflow neither is changed.
  if (nameText && nameLength >= *nameCapacity) return kProfileBufferOverflow;
  if (user && pathText && pathLength >= *pathCapacity) return kProfileBufferOverflow;
  *nameCapacity = static_cast<uint32_t>(nameLength);
  if (nameText) std::memcpy(name, nameText, (nameLength + 1) * 2);
  if (user) {
    *pathCapacity = static_cast<uint32_t>(pathLength);
    if (pathText) std::memcpy(path, pathText, (pathLength + 1) * 2);
  }
  return kProfileOk;
}

int32_t profileGetDefaultValue(const ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t* value,
                               const ProfileLog* log) {
  // User applications have no base list of their own, so they report the default profile's base
  // value.
  const ProfileEntry* entry = findProfile(db, id < 0 ? 0 : id);
  if (!entry || !entry->baseValues) return kProfileInvalidArg;
  const int pos = driverFeaturePosition(db, featureCode, log);
  *value = pos < 0 ? -1 : entry->baseValues[pos];
  return kProfileOk;
}

int32_t profileGetValue(const ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t* value,
                        const ProfileLog* log) {
  const int32_t* list = nullptr;
  if (id < 0) {
    const ProfileUserApp* app = findUserApp(db, id);
    if (!app) return kProfileInvalidArg;
    list = app->values;
  } else {
    const ProfileEntry* entry = findProfile(db, id);
    if (!entry) return kProfileInvalidArg;
    list = entry->overrideValues ? entry->overrideValues : entry->baseValues;
  }
  if (!list) return kProfileInvalidArg;
  const int pos = driverFeaturePosition(db, featureCode, log);
  *value = pos < 0 ? -1 : list[pos];
  return kProfileOk;
}

int32_t profileSetValue(ProfileDatabase* db, int32_t id, uint32_t featureCode, int32_t value, const ProfileLog* log) {
  int32_t* list = nullptr;
  if (id < 0) {
    ProfileUserApp* app = findUserApp(db, id);
    if (!app || !app->values) return kProfileInvalidArg;
    list = app->values;
  } else {
    ProfileEntry* entry = findProfile(db, id);
    if (!entry || !entry->baseValues) return kProfileInvalidArg;
    // The first write gives the profile an override list, copied from the base into the spare
    // area. The base stays as loaded, so the default can still be read and compared when saving.
    if (!entry->overrideValues) {
      auto* over = static_cast<int32_t*>(spareTake(db, uint64_t{db->featureCount} * 4));
      if (!over) return kProfileOutOfMemory;
      std::memcpy(over, entry->baseValues, uint64_t{db->featureCount} * 4);
      entry->overrideValues = over;
    }
    list = entry->overrideValues;
  }
  const int pos = driverFeaturePosition(db, featureCode, log);
  if (pos < 0) {
    if (value != -1) {
      driverFeaturePosition(db, featureCode, log);
      db->changed = 1;
    }
    return kProfileOk;
  }
  // Storing the value already there does not mark the database as changed.
  if (list[pos] == value) return kProfileOk;
  list[pos] = value;
  db->changed = 1;
  return kProfileOk;
}

int32_t profileAddUserApp(ProfileDatabase* db, const char16_t* name, const char16_t* path, int32_t* newId) {
  if (!name) name = u"";
  if (!path) path = u"";
  const uint64_t nameBytes = (profileWideLength(name) + 1) * 2;
  const uint64_t pathBytes = (profileWideLength(path) + 1) * 2;
  const uint64_t pointerBytes = uint64_t{db->userAppCount + 1} * sizeof(ProfileUserApp*);
  const uint64_t listBytes = uint64_t{db->featureCount} * 4;
  // The pointer array, record, values and both strings come from one request, so running out of
  // room leaves the database as it was.
  auto* room = static_cast<uint8_t*>(
      spareTake(db, pointerBytes + sizeof(ProfileUserApp) + listBytes + nameBytes + pathBytes));
  if (!room) return kProfileOutOfMemory;

  // Searches upward from INT32_MIN for the first unused id. New ids are therefore negative, and
  // the id of a removed application can be handed out again.
  int32_t id = INT32_MIN;
  while (findUserApp(db, id)) ++id;

  auto** pointers = reinterpret_cast<ProfileUserApp**>(room);
  auto* record = reinterpret_cast<ProfileUserApp*>(room + pointerBytes);
  auto* values = reinterpret_cast<int32_t*>(room + pointerBytes + sizeof(ProfileUserApp));
  auto* nameCopy = reinterpret_cast<char16_t*>(room + pointerBytes + sizeof(ProfileUserApp) + listBytes);
  auto* pathCopy = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(nameCopy) + nameBytes);
  // The pointer array cannot grow in place, so a longer copy replaces it; the old array stays
  // behind, unused, until a compaction.
  if (db->userAppCount) std::memcpy(pointers, db->userApps, db->userAppCount * sizeof(ProfileUserApp*));
  pointers[db->userAppCount] = record;
  int32_t eight[kDriverFeatureCount];
  db->convertFlags(nullptr, eight);
  for (uint32_t k = 0; k < db->featureCount; ++k) values[k] = k < kDriverFeatureCount ? eight[k] : 0;
  std::memcpy(nameCopy, name, nameBytes);
  std::memcpy(pathCopy, path, pathBytes);
  record->id = id;
  record->name = nameCopy;
  record->path = pathCopy;
  record->values = values;
  db->userApps = pointers;
  ++db->userAppCount;
  db->changed = 1;
  *newId = id;
  return kProfileOk;
}

int32_t profileRemoveUserApp(ProfileDatabase* db, int32_t id) {
  for (uint32_t i = 0; i < db->userAppCount; ++i) {
    if (db->userApps[i]->id != id) continue;
    // Closes the gap in the pointer array and keeps the order. The record, its list and its
    // strings stay in memory until a compaction.
    for (uint32_t k = i + 1; k < db->userAppCount; ++k) db->userApps[k - 1] = db->userApps[k];
    --db->userAppCount;
    db->changed = 1;
    return kProfileOk;
  }
  return kProfileInvalidArg;
}

// A null block only measures. Otherwise `block` must not overlap `db`, since it is cleared before
// anything is copied. The merge's work areas, unused list tails and removed records are not
// reached from `db`, so they drop out of the copy.
uint32_t profileCompact(void* block, const ProfileDatabase* db) {
  Arena arena{static_cast<uint8_t*>(block), 0};
  if (block) std::memset(block, 0, profileCompact(nullptr, db));
  Layout l;
  layoutHead(&arena, &l, db->featureCount, db->userAppCount, db->profileCount);
  const bool fill = block != nullptr;
  if (fill) {
    *l.header = *db;
    // The header copy brought over pointers into the old block; these are redirected to the new
    // one.
    l.header->featureCodes = l.codes;
    l.header->userApps = l.userPtrs;
    l.header->profiles = l.profilePtrs;
    // The copy starts without a spare area, so adding an application or a first override fails
    // until one is attached, as profileRebuild does.
    l.header->spare = nullptr;
    l.header->spareSize = 0;
    l.header->spareUsed = 0;
    std::memcpy(l.codes, db->featureCodes, uint64_t{db->featureCount} * 4);
  }
  for (uint32_t i = 0; i < db->userAppCount; ++i) {
    int32_t* values = copyList(&arena, db->userApps[i]->values, db->featureCount);
    if (fill) {
      l.users[i] = *db->userApps[i];
      l.users[i].values = values;
    }
  }
  for (uint32_t i = 0; i < db->profileCount; ++i) {
    int32_t* base = copyList(&arena, db->profiles[i]->baseValues, db->featureCount);
    int32_t* over = copyList(&arena, db->profiles[i]->overrideValues, db->featureCount);
    if (fill) {
      l.profiles[i] = *db->profiles[i];
      l.profiles[i].baseValues = base;
      l.profiles[i].overrideValues = over;
    }
  }
  for (uint32_t i = 0; i < db->userAppCount; ++i) {
    char16_t* name = copyWide(&arena, db->userApps[i]->name);
    char16_t* path = copyWide(&arena, db->userApps[i]->path);
    if (fill) {
      l.users[i].name = name;
      l.users[i].path = path;
    }
  }
  for (uint32_t i = 0; i < db->profileCount; ++i) {
    char16_t* display = copyWide(&arena, db->profiles[i]->displayName);
    if (fill) l.profiles[i].displayName = display;
  }
  const uint64_t size = align8(arena.used);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

int32_t profileRebuild(void* block, uint8_t* spare, uint32_t size, const ProfileDatabase* db) {
  // A size that no longer matches, for instance because an application was added after measuring,
  // is refused before the block is touched.
  if (!block || profileCompact(nullptr, db) != size) return kProfileFail;
  if (profileCompact(block, db) != size) return kProfileFail;
  auto* rebuilt = static_cast<ProfileDatabase*>(block);
  if (spare) {
    // `spare` carries no length of its own and must hold at least kKernelSpareAreaSize bytes.
    std::memset(spare, 0, kKernelSpareAreaSize);
    rebuilt->spare = spare;
    rebuilt->spareSize = kKernelSpareAreaSize;
  }
  rebuilt->spareUsed = 0;
  return kProfileOk;
}

uint32_t profileSaveUserFile(uint8_t* image, const ProfileDatabase* db) {
  const uint32_t count = db->featureCount;
  const uint64_t listBytes = uint64_t{count} * 4;
  uint32_t overrideCount = 0;
  for (uint32_t i = 0; i < db->profileCount; ++i)
    if (listsDiffer(db->profiles[i], count)) ++overrideCount;

  // The regions follow one another: header, codes, user entries, override entries, lists, strings.
  // With a 36-byte header and 8 codes, the user entries start at 36 + 32 = 68.
  const uint64_t featureOffset = kUserFileHeaderSize;
  const uint64_t userOffset = featureOffset + listBytes;
  const uint64_t overrideOffset = userOffset + uint64_t{db->userAppCount} * kUserAppEntrySize;
  const uint64_t listsOffset = overrideOffset + uint64_t{overrideCount} * kOverrideEntrySize;
  const uint64_t stringsOffset = listsOffset + (uint64_t{db->userAppCount} + overrideCount) * listBytes;
  uint64_t size = stringsOffset;
  for (uint32_t i = 0; i < db->userAppCount; ++i) {
    const ProfileUserApp* app = db->userApps[i];
    if (app->name) size += (profileWideLength(app->name) + 1) * 2;
    if (app->path) size += (profileWideLength(app->path) + 1) * 2;
  }
  if (size > UINT32_MAX) return 0;
  if (!image) return static_cast<uint32_t>(size);

  // The clearing matters: a string offset left at 0 marks a missing string, and the check word's
  // own field is 0 while the check word is computed.
  std::memset(image, 0, size);
  profileWriteU32(image, static_cast<uint32_t>(size));
  profileWriteU32(image + 4, db->version);
  profileWriteU32(image + 12, count);
  profileWriteU32(image + 16, static_cast<uint32_t>(featureOffset));
  profileWriteU32(image + 20, db->userAppCount);
  profileWriteU32(image + 24, static_cast<uint32_t>(userOffset));
  profileWriteU32(image + 28, overrideCount);
  profileWriteU32(image + 32, static_cast<uint32_t>(overrideOffset));
  for (uint32_t k = 0; k < count; ++k) profileWriteU32(image + featureOffset + 4 * k, db->featureCodes[k]);

  auto writeList = [&](uint64_t at, const int32_t* list) {
    for (uint32_t k = 0; k < count; ++k)
      profileWriteU32(image + at + 4 * k, list ? static_cast<uint32_t>(list[k]) : 0u);
  };
  // Both cursors run on through the loops: the override lists follow the user applications' lists,
  // matching the room counted in stringsOffset.
  uint64_t listAt = listsOffset;
  uint64_t stringAt = stringsOffset;
  for (uint32_t i = 0; i < db->userAppCount; ++i, listAt += listBytes) {
    const ProfileUserApp* app = db->userApps[i];
    uint8_t* entry = image + userOffset + uint64_t{i} * kUserAppEntrySize;
    profileWriteU32(entry, static_cast<uint32_t>(app->id));
    profileWriteU32(entry + 12, static_cast<uint32_t>(listAt));
    writeList(listAt, app->values);
    const char16_t* strings[2] = {app->name, app->path};
    for (int s = 0; s < 2; ++s) {
      if (!strings[s]) continue;
      const uint64_t bytes = (profileWideLength(strings[s]) + 1) * 2;
      profileWriteU32(entry + 4 + 4 * s, static_cast<uint32_t>(stringAt));
      std::memcpy(image + stringAt, strings[s], bytes);
      stringAt += bytes;
    }
  }
  uint32_t o = 0;
  for (uint32_t i = 0; i < db->profileCount; ++i) {
    const ProfileEntry* p = db->profiles[i];
    if (!listsDiffer(p, count)) continue;
    // `o` counts saved overrides rather than profiles, so the entries stay dense when a profile is
    // skipped.
    uint8_t* entry = image + overrideOffset + uint64_t{o++} * kOverrideEntrySize;
    profileWriteU32(entry, p->id == 0 ? kOverrideKindDefault : kOverrideKindApplication);
    profileWriteU32(entry + 4, p->id == 0 ? 0 : p->signature);
    profileWriteU32(entry + 8, static_cast<uint32_t>(listAt));
    writeList(listAt, p->overrideValues);
    listAt += listBytes;
  }
  profileWriteU32(image + 8, profileUserCheckWord(static_cast<uint32_t>(size), image));
  return static_cast<uint32_t>(size);
}

}  // namespace ztprofile
