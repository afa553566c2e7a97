// The profile sub-commands of the 3D-settings escape: the control utility
// reads and edits the per-program profiles through the kernel driver's
// profile database, built on first use from "ZtApp.cfg" and "ZtUserApp.cfg"
// in the system directory, and every change is written back to
// "ZtUserApp.cfg", which the client driver reads when a program starts. The
// database is shared by all adapters and lives until the driver unloads;
// the sub-commands run one at a time under a driver-wide lock.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "aes256.h"
#include "profile_database.h"
#include "profile_files.h"
#include "profile_types.h"

namespace {

using namespace ztprofile;

constexpr uint32_t kNameChars = 256;
constexpr uint32_t kPathChars = 1024;
constexpr uint32_t kNameRecordBytes = 2 * (kNameChars + kPathChars);  // 2,560
static_assert(kNameRecordBytes == 2560, "a program name record is 2,560 bytes");
constexpr uint32_t kAddUserAppInputBytes = 4 + kNameRecordBytes;  // 2,564: the sub-command word, then the record
constexpr uint32_t kFirstDataProfileValue = 0;
constexpr uint32_t kLastDataProfileValue = 30;

// What the utility is told each driver feature may take, by position.
struct FeatureValues {
  uint32_t count;
  uint32_t values[7];
};
constexpr FeatureValues kAllowedValues[kDriverFeatureCount] = {
    {4, {0, 1, 3, 2}}, {4, {0, 1, 3, 2}}, {4, {0, 1, 3, 5}}, {7, {0, 1, 3, 4, 5, 6, 7}},
    {3, {0, 3, 2}},    {3, {0, 3, 2}},    {3, {0, 3, 2}},    {6, {0, 3, 9, 10, 11, 12}},
};

struct ProfileStore {
  ProfileDatabase* database;
  uint8_t* spare;
  LONG volatile lock;
};
ProfileStore g_profiles = {nullptr, nullptr, 0};

void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }
uint32_t inLength(const UtilEscape* h) { return h->input ? h->inputLength : 0; }
uint32_t outLength(const UtilEscape* h) { return h->output ? h->outputLength : 0; }
uint32_t inWord(const UtilEscape* h, uint32_t i) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(userAddress(h->input)) + 4 * i, sizeof(v));
  return v;
}
void outWord(const UtilEscape* h, uint32_t i, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(userAddress(h->output)) + 4 * i, &v, sizeof(v));
}

void* allocZeroed(uint32_t bytes) {
  void* block = ZtgmAllocPool(ZTGM_POOL_PAGED, bytes, ZTGM_POOL_TAG);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void report(const char* message) {
  ZTG_PRINT(0, "%s", message);
  ZtgmKmdDebugPrint(0, "%s", message);
}

void logLine(void*, const char* message) { ZTG_PRINT(1, "%s", message); }
const ProfileLog kLog = {nullptr, logLine};

int featurePosition(uint32_t code) {
  for (uint32_t i = 0; i < kDriverFeatureCount; ++i)
    if (kDriverFeatureCodes[i] == code) return static_cast<int>(i);
  return -1;
}

// The file key is a setting under the adapter's key, as the client reads it.
bool loadKey(AdapterContext* adapter, Aes256Schedule* schedule) {
  uint8_t key[kProfileKeySize] = {};
  ULONG length = 0;
  const bool ok = ZtgmRegQueryBuffer(adapter, ZT_WSTR("ZTGBIN_ProfileKey"), REG_BINARY, key, sizeof key, &length) == 0 &&
                  length == kProfileKeySize;
  if (ok) aes256ExpandDecryptKey(key, schedule);
  std::memset(key, 0, sizeof key);
  return ok;
}

// Builds the database from the two files; false (with nothing left
// allocated) when the driver file cannot be read, checked or parsed, or
// memory runs out. A user file that fails its check is dropped.
bool buildDatabase(AdapterContext* adapter) {
  PVOID image = nullptr;
  ULONG length = 0;
  if (!NT_SUCCESS(ZtgmReadSystemFile(ZT_WSTR("ZtApp.cfg"), &image, &length))) {
    report("Escape config3D : Fail to read driver config data!\r\n");
    return false;
  }
  Aes256Schedule schedule;
  const bool keyed = loadKey(adapter, &schedule);
  if (!keyed || profileDecryptFile(&schedule, length, static_cast<uint8_t*>(image)) != kProfileOk) {
    std::memset(&schedule, 0, sizeof schedule);
    ZtgmFreePoolBlock(image);
    report("Escape config3D : Fail to verify driver config data!\r\n");
    return false;
  }
  std::memset(&schedule, 0, sizeof schedule);
  const auto* bytes = static_cast<const uint8_t*>(image);
  const uint32_t tableSize = profileParseDriverFile(nullptr, bytes, length, &kLog);
  ProfileDriverTable* table = tableSize ? static_cast<ProfileDriverTable*>(allocZeroed(tableSize)) : nullptr;
  const bool parsed = table && profileParseDriverFile(table, bytes, length, &kLog) == tableSize;
  ZtgmFreePoolBlock(image);
  if (!parsed) {
    ZtgmFreePoolBlock(table);
    report("Escape config3D : Fail to load driver config data!\r\n");
    return false;
  }

  PVOID user = nullptr;
  ULONG userLength = 0;
  if (NT_SUCCESS(ZtgmReadSystemFile(ZT_WSTR("ZtUserApp.cfg"), &user, &userLength)) &&
      profileCheckHeader(userLength, static_cast<const uint8_t*>(user), kUserFileVersion) != kProfileOk) {
    report("Escape config3D : Fail to verify user data, assume user data not exist\r\n");
    ZtgmFreePoolBlock(user);
    user = nullptr;
    userLength = 0;
  }
  ProfileLoadParams params;
  profileInitParams(&params);
  params.driverTable = table;
  params.userImage = static_cast<const uint8_t*>(user);
  params.userImageLength = userLength;
  params.spareSize = kKernelSpareAreaSize;
  const uint32_t size = profileLoadRecords(nullptr, &params);
  auto* database = size ? static_cast<ProfileDatabase*>(allocZeroed(size)) : nullptr;
  auto* spare = static_cast<uint8_t*>(allocZeroed(kKernelSpareAreaSize));
  bool built = false;
  if (database && spare) {
    params.spare = spare;
    built = profileLoadRecords(database, &params) != 0;
  }
  ZtgmFreePoolBlock(user);
  ZtgmFreePoolBlock(table);
  if (!built) {
    ZtgmFreePoolBlock(database);
    ZtgmFreePoolBlock(spare);
    return false;
  }
  g_profiles.database = database;
  g_profiles.spare = spare;
  return true;
}

// Moves the database into a block sized for what it holds, with a new
// spare area; the old one stays when memory runs out.
bool rebuildDatabase() {
  ProfileDatabase* old = g_profiles.database;
  const uint32_t size = profileCompact(nullptr, old);
  void* block = size ? allocZeroed(size) : nullptr;
  auto* spare = static_cast<uint8_t*>(allocZeroed(kKernelSpareAreaSize));
  if (!block || !spare || profileRebuild(block, spare, size, old) != kProfileOk) {
    ZtgmFreePoolBlock(block);
    ZtgmFreePoolBlock(spare);
    return false;
  }
  ZtgmFreePoolBlock(old);
  ZtgmFreePoolBlock(g_profiles.spare);
  g_profiles.database = static_cast<ProfileDatabase*>(block);
  g_profiles.spare = spare;
  return true;
}

void saveUserFile() {
  ProfileDatabase* db = g_profiles.database;
  if (!db || !db->changed) return;
  const uint32_t size = profileSaveUserFile(nullptr, db);
  auto* image = size ? static_cast<uint8_t*>(allocZeroed(size)) : nullptr;
  bool saved = image && profileSaveUserFile(image, db) == size &&
               NT_SUCCESS(ZtgmWriteSystemFile(image, size, ZT_WSTR("ZtUserApp.cfg")));
  ZtgmFreePoolBlock(image);
  if (!saved) {
    report("Escape config3D : Fail to save user config data!\r\n");
    return;
  }
  db->changed = 0;
}

// A value answer of sub-commands 77 and 78.
NTSTATUS valueAnswer(UtilEscape* h, int32_t hr, int32_t value) {
  if (hr != kProfileOk) value = -1;
  outWord(h, 0, static_cast<uint32_t>(value));
  h->outputLength = 4;
  return value >= static_cast<int32_t>(kFirstDataProfileValue) && value <= static_cast<int32_t>(kLastDataProfileValue)
             ? STATUS_SUCCESS
             : STATUS_INVALID_PARAMETER;
}

NTSTATUS runProfileCommand(UtilEscape* h, uint32_t sub) {
  ProfileDatabase* db = g_profiles.database;
  const uint32_t in = inLength(h);
  const uint32_t out = outLength(h);
  switch (sub) {
    case 71:
      if (out < 4) return STATUS_BUFFER_TOO_SMALL;
      outWord(h, 0, kDriverFeatureCount);
      h->outputLength = 4;
      return STATUS_SUCCESS;
    case 72:
      if (out < 4 * kDriverFeatureCount) return STATUS_BUFFER_TOO_SMALL;
      for (uint32_t i = 0; i < kDriverFeatureCount; ++i) outWord(h, i, kDriverFeatureCodes[i]);
      h->outputLength = 4 * kDriverFeatureCount;
      return STATUS_SUCCESS;
    case 73:
    case 74: {
      if (in < 8) return STATUS_INVALID_PARAMETER;
      const int position = featurePosition(inWord(h, 1));
      if (position < 0) return STATUS_INVALID_PARAMETER;
      const FeatureValues& allowed = kAllowedValues[position];
      if (sub == 73) {
        if (out < 4) return STATUS_BUFFER_TOO_SMALL;
        outWord(h, 0, allowed.count);
        h->outputLength = 4;
        return STATUS_SUCCESS;
      }
      if (out < 4 * allowed.count) return STATUS_BUFFER_TOO_SMALL;
      for (uint32_t i = 0; i < allowed.count; ++i) outWord(h, i, allowed.values[i]);
      h->outputLength = 4 * allowed.count;
      return STATUS_SUCCESS;
    }
    case 75:
      if (out < 4) return STATUS_BUFFER_TOO_SMALL;
      outWord(h, 0, db->profileCount + db->userAppCount);
      h->outputLength = 4;
      return STATUS_SUCCESS;
    case 76: {
      const uint32_t count = db->profileCount + db->userAppCount;
      if (out < 4ull * count) return STATUS_BUFFER_TOO_SMALL;
      profileListIds(db, static_cast<int32_t*>(userAddress(h->output)));
      h->outputLength = 4 * count;
      return STATUS_SUCCESS;
    }
    case 77:
    case 78: {
      if (in < 12) return STATUS_INVALID_PARAMETER;
      if (out < 4) return STATUS_BUFFER_TOO_SMALL;
      int32_t value = -1;
      const auto id = static_cast<int32_t>(inWord(h, 1));
      const int32_t hr = sub == 77 ? profileGetDefaultValue(db, id, inWord(h, 2), &value, &kLog)
                                   : profileGetValue(db, id, inWord(h, 2), &value, &kLog);
      return valueAnswer(h, hr, value);
    }
    case 79: {
      if (in < 16) return STATUS_INVALID_PARAMETER;
      const auto id = static_cast<int32_t>(inWord(h, 1));
      const uint32_t code = inWord(h, 2);
      const auto value = static_cast<int32_t>(inWord(h, 3));
      int32_t hr = profileSetValue(db, id, code, value, &kLog);
      if (hr == kProfileOutOfMemory && rebuildDatabase()) hr = profileSetValue(g_profiles.database, id, code, value, &kLog);
      h->outputLength = 0;
      return hr == kProfileOk ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    }
    case 80: {
      if (in < kAddUserAppInputBytes) return STATUS_INVALID_PARAMETER;
      if (out < 4) return STATUS_BUFFER_TOO_SMALL;
      // Copies with their last character forced to NUL: the caller's
      // strings need not end inside their fields.
      auto* name = static_cast<char16_t*>(allocZeroed(kNameRecordBytes));
      if (!name) return STATUS_INSUFFICIENT_RESOURCES;
      char16_t* path = name + kNameChars;
      const auto* source = static_cast<const uint8_t*>(userAddress(h->input));
      std::memcpy(name, source + 4, 2 * kNameChars);
      std::memcpy(path, source + 4 + 2 * kNameChars, 2 * kPathChars);
      name[kNameChars - 1] = 0;
      path[kPathChars - 1] = 0;
      int32_t newId = 0;
      int32_t hr = profileAddUserApp(db, name, path, &newId);
      if (hr == kProfileOutOfMemory && rebuildDatabase()) hr = profileAddUserApp(g_profiles.database, name, path, &newId);
      ZtgmFreePoolBlock(name);
      if (hr != kProfileOk) return STATUS_INVALID_PARAMETER;
      outWord(h, 0, static_cast<uint32_t>(newId));
      h->outputLength = 4;
      return STATUS_SUCCESS;
    }
    case 81:
      if (in < 8) return STATUS_INVALID_PARAMETER;
      h->outputLength = 0;
      return profileRemoveUserApp(db, static_cast<int32_t>(inWord(h, 1))) == kProfileOk ? STATUS_SUCCESS
                                                                                          : STATUS_INVALID_PARAMETER;
    case 82: {
      if (in < 8) return STATUS_INVALID_PARAMETER;
      const uint64_t count = inWord(h, 1);
      if (in < 8 + 4 * count) return STATUS_INVALID_PARAMETER;
      if (out < kNameRecordBytes * count) return STATUS_BUFFER_TOO_SMALL;
      NTSTATUS status = STATUS_SUCCESS;
      auto* records = static_cast<uint8_t*>(userAddress(h->output));
      for (uint32_t i = 0; i < count; ++i) {
        auto* name = reinterpret_cast<char16_t*>(records + kNameRecordBytes * i);
        uint32_t nameCapacity = kNameChars;
        uint32_t pathCapacity = kPathChars;
        if (profileGetNames(db, static_cast<int32_t>(inWord(h, 2 + i)), name, &nameCapacity, name + kNameChars,
                            &pathCapacity) != kProfileOk)
          status = STATUS_UNSUCCESSFUL;
      }
      h->outputLength = static_cast<uint32_t>(kNameRecordBytes * count);
      return status;
    }
    default: return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS ZtgEscConfig3DProfile(AdapterContext* adapter, UtilEscape* header) {
  ZtgmAcquireGartLock(adapter, &g_profiles.lock);
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  if (g_profiles.database || buildDatabase(adapter)) {
    status = runProfileCommand(header, header->input && header->inputLength >= 4 ? inWord(header, 0) : 0);
    saveUserFile();
  }
  ZtgmReleaseGartLock(&g_profiles.lock);
  return status;
}

void ZtgmFreeProfileDatabase(void) {
  ZtgmFreePoolBlock(g_profiles.database);
  ZtgmFreePoolBlock(g_profiles.spare);
  g_profiles.database = nullptr;
  g_profiles.spare = nullptr;
}
