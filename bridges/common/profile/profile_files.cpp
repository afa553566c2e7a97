#include "profile_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crc32.h"

namespace ztprofile {
namespace {

// Bytes of data and number of strings each condition type carries.
struct ConditionTypeInfo {
  uint32_t dataLength;
  uint32_t stringCount;
};
constexpr ConditionTypeInfo kConditionTypes[kConditionTypeCount] = {{0, 1}, {0, 1}};

constexpr uint64_t align8(uint64_t v) { return (v + 7) & ~uint64_t{7}; }

// A byte range of a file image that every read is held against.
struct ImageView {
  const uint8_t* bytes;
  uint32_t limit;

  bool holds(uint64_t offset, uint64_t length) const { return offset <= limit && length <= limit - offset; }
  // Bytes of `count` consecutive UTF-16 strings at `offset`, NULs included;
  // 0 when one of them has no NUL inside the view.
  uint64_t stringRun(uint32_t offset, uint32_t count) const {
    uint64_t at = offset;
    for (uint32_t s = 0; s < count; ++s) {
      for (;;) {
        if (!holds(at, 2)) return 0;
        const bool nul = bytes[at] == 0 && bytes[at + 1] == 0;
        at += 2;
        if (nul) break;
      }
    }
    return at - offset;
  }
};

struct ParseCounts {
  uint64_t groups = 0;
  uint64_t conditions = 0;
  uint64_t bytes = 0;
};

// Where the second pass puts records and copies.
struct ParseFill {
  ProfileApplication* applications;
  ProfileGroup* groups;
  ProfileCondition* conditions;
  uint8_t* bytes;
};

const uint8_t* copyBytes(ParseFill* fill, const uint8_t* source, uint64_t length, uint64_t reserved) {
  uint8_t* target = fill->bytes;
  std::memcpy(target, source, length);
  fill->bytes += reserved;
  return target;
}

// Walks the application records once. With `fill` null it only counts and
// checks; with `fill` it also builds the records (the image was checked by
// the counting walk first).
bool walkApplications(const ImageView& view, uint32_t applicationCount, uint32_t blockSize, ParseCounts* counts,
                      ParseFill* fill) {
  uint64_t at = kDriverFileHeaderSize;
  for (uint32_t i = 0; i < applicationCount; ++i) {
    if (!view.holds(at, kApplicationHeaderSize)) return false;
    const uint8_t* head = view.bytes + at;
    at += kApplicationHeaderSize;
    const uint32_t nameOffset = profileReadU32(head + 4);
    const uint32_t secondOffset = profileReadU32(head + 8);
    const uint32_t blockOffset = profileReadU32(head + 12);
    const uint32_t groupCount = profileReadU32(head + 16);
    ProfileApplication* app = fill ? &fill->applications[i] : nullptr;
    if (app) {
      app->id = profileReadU32(head);
      app->groupCount = groupCount;
      app->groups = groupCount ? fill->groups : nullptr;
    }

    const uint32_t nameOffsets[2] = {nameOffset, secondOffset};
    for (int n = 0; n < 2; ++n) {
      if (nameOffsets[n] == 0) continue;
      const uint64_t length = view.stringRun(nameOffsets[n], 1);
      if (length == 0) return false;
      counts->bytes += align8(length);
      if (app) {
        const auto* copy = reinterpret_cast<const char16_t*>(
            copyBytes(fill, view.bytes + nameOffsets[n], length, align8(length)));
        (n == 0 ? app->name : app->secondName) = copy;
      }
    }

    if (blockOffset != 0) {
      if (!view.holds(blockOffset, blockSize)) return false;
      const uint64_t reserved = align8(blockSize < kMinSettingsCopy ? kMinSettingsCopy : blockSize);
      counts->bytes += reserved;
      if (app) app->settingsBlock = copyBytes(fill, view.bytes + blockOffset, blockSize, reserved);
    }

    for (uint32_t g = 0; g < groupCount; ++g) {
      if (!view.holds(at, 4)) return false;
      const uint32_t conditionCount = profileReadU32(view.bytes + at);
      at += 4;
      if (!view.holds(at, uint64_t{conditionCount} * kConditionSize)) return false;
      ++counts->groups;
      ProfileGroup* group = nullptr;
      if (fill) {
        group = fill->groups++;
        group->conditionCount = conditionCount;
        group->conditions = conditionCount ? fill->conditions : nullptr;
      }
      for (uint32_t c = 0; c < conditionCount; ++c, at += kConditionSize) {
        const uint8_t* cond = view.bytes + at;
        const uint32_t type = profileReadU32(cond);
        if (type >= kConditionTypeCount) return false;
        const ConditionTypeInfo& info = kConditionTypes[type];
        const uint32_t dataOffset = profileReadU32(cond + 4);
        const uint32_t stringOffset = profileReadU32(cond + 8);
        ++counts->conditions;
        ProfileCondition* out = fill ? fill->conditions++ : nullptr;
        if (out) out->type = type;
        if (info.dataLength != 0) {
          if (dataOffset == 0 || !view.holds(dataOffset, info.dataLength)) return false;
          counts->bytes += align8(info.dataLength);
          if (out) out->data = copyBytes(fill, view.bytes + dataOffset, info.dataLength, align8(info.dataLength));
        }
        if (info.stringCount != 0) {
          if (stringOffset == 0) return false;
          const uint64_t length = view.stringRun(stringOffset, info.stringCount);
          if (length == 0) return false;
          counts->bytes += align8(length);
          if (out)
            out->strings = reinterpret_cast<const char16_t*>(
                copyBytes(fill, view.bytes + stringOffset, length, align8(length)));
        }
      }
    }
  }
  return true;
}

// The table's records come first, then the byte copies (all 8-aligned).
uint64_t tableSize(uint32_t applicationCount, const ParseCounts& counts) {
  return sizeof(ProfileDriverTable) + uint64_t{applicationCount} * sizeof(ProfileApplication) +
         counts.groups * sizeof(ProfileGroup) + counts.conditions * sizeof(ProfileCondition) + counts.bytes;
}

uint32_t crcWord(uint32_t crc, uint32_t value) {
  uint8_t bytes[4];
  profileWriteU32(bytes, value);
  return crc32Update(crc, 4, bytes);
}

}  // namespace

void profileDecryptBlock(const Aes256Schedule* decryptSchedule, uint8_t block[16]) {
  aes256DecryptBlock(decryptSchedule, block);
}

int32_t profileDecryptFile(const Aes256Schedule* decryptSchedule, uint32_t length, uint8_t* image) {
  if (length == 0 || length % 16 != 0 || image == nullptr || length > kMaxProfileFileSize) return kProfileFail;
  // The header lies in the first block: check it before decrypting the rest.
  profileDecryptBlock(decryptSchedule, image);
  const uint32_t plainSize = profileReadU32(image + 8);
  const uint64_t rounded = (uint64_t{plainSize} + 15) & ~uint64_t{15};
  if (rounded != length) return kProfileFail;
  if (profileReadU32(image) != kProfileMagic) return kProfileFail;
  if (profileReadU32(image + 4) != kDriverFileVersion) return kProfileFail;
  for (uint32_t at = 16; at < length; at += 16) profileDecryptBlock(decryptSchedule, image + at);
  if (osCrc32(plainSize, image) != 0) return kProfileFail;
  return kProfileOk;
}

uint32_t profileSignature(const ProfileApplication* application) {
  // The byte string is fed to the CRC piece by piece, in the order it is
  // defined, so no working buffer is needed.
  uint32_t crc = crcWord(0, application->groupCount);
  for (uint32_t g = 0; g < application->groupCount; ++g) crc = crcWord(crc, application->groups[g].conditionCount);
  for (uint32_t g = 0; g < application->groupCount; ++g) {
    const ProfileGroup& group = application->groups[g];
    for (uint32_t c = 0; c < group.conditionCount; ++c) crc = crcWord(crc, group.conditions[c].type);
  }
  for (uint32_t g = 0; g < application->groupCount; ++g) {
    const ProfileGroup& group = application->groups[g];
    for (uint32_t c = 0; c < group.conditionCount; ++c) {
      const ProfileCondition& cond = group.conditions[c];
      const ConditionTypeInfo& info = kConditionTypes[cond.type < kConditionTypeCount ? cond.type : 0];
      if (cond.data) crc = crc32Update(crc, info.dataLength, cond.data);
      const char16_t* s = cond.strings;
      for (uint32_t n = 0; s && n < info.stringCount; ++n) {
        const size_t chars = profileWideLength(s) + 1;
        crc = crc32Update(crc, chars * 2, s);
        s += chars;
      }
    }
  }
  return crc;
}

uint32_t profileParseDriverFile(ProfileDriverTable* table, const uint8_t* image, uint32_t length,
                                const ProfileLog* log) {
  if (image == nullptr || length < kDriverFileHeaderSize) return 0;
  const uint32_t plainSize = profileReadU32(image + 8);
  ImageView view{image, plainSize < length ? plainSize : length};
  if (view.limit < kDriverFileHeaderSize) return 0;
  const uint32_t blockSize = profileReadU32(image + 20);
  const uint32_t applicationCount = profileReadU32(image + 24);
  // The block size sizes every program's profile record, whether or not an
  // application has a block: it must fit the image and the limit.
  if (blockSize > view.limit || blockSize > kMaxSettingsBlockSize) return 0;
  // Every application record takes at least its 20-byte head.
  if (uint64_t{applicationCount} * kApplicationHeaderSize > view.limit) return 0;

  ParseCounts counts;
  if (!walkApplications(view, applicationCount, blockSize, &counts, nullptr)) return 0;
  const uint64_t size = tableSize(applicationCount, counts);
  if (size > UINT32_MAX) return 0;
  if (table == nullptr) return static_cast<uint32_t>(size);

  auto* base = reinterpret_cast<uint8_t*>(table);
  std::memset(base, 0, size);
  table->tableWord = profileReadU32(image + 16);
  table->blockSize = blockSize;
  table->applicationCount = applicationCount;
  ParseFill fill;
  fill.applications = reinterpret_cast<ProfileApplication*>(base + sizeof(ProfileDriverTable));
  fill.groups = reinterpret_cast<ProfileGroup*>(fill.applications + applicationCount);
  fill.conditions = reinterpret_cast<ProfileCondition*>(fill.groups + counts.groups);
  fill.bytes = reinterpret_cast<uint8_t*>(fill.conditions + counts.conditions);
  table->applications = applicationCount ? fill.applications : nullptr;
  ParseCounts again;
  if (!walkApplications(view, applicationCount, blockSize, &again, &fill)) return 0;

  for (uint32_t i = 0; i < applicationCount; ++i) {
    ProfileApplication& app = table->applications[i];
    app.signature = profileSignature(&app);
    for (uint32_t k = 0; k < i; ++k) {
      if (table->applications[k].signature == app.signature) {
        profileLogPrintf(log, "ZOZ error : duplicate application signature (#%d, #%d)\r\n", static_cast<int>(k),
                         static_cast<int>(i));
        return 0;
      }
    }
  }
  return static_cast<uint32_t>(size);
}

uint32_t profileUserCheckWord(uint32_t length, const uint8_t* image) {
  uint32_t crc = crc32Update(0, 8, image);
  crc = crcWord(crc, kCheckWordPlaceholder);
  crc = crc32Update(crc, length - 12, image + 12);
  return crc ^ kUserFileMask;
}

int32_t profileCheckHeader(uint32_t length, const uint8_t* image, uint32_t expectedVersion) {
  return profileCheckHeaderCounting(length, image, expectedVersion, nullptr);
}

int32_t profileCheckHeaderCounting(uint32_t length, const uint8_t* image, uint32_t expectedVersion,
                                   uint64_t* steps) {
  uint64_t unused = 0;
  uint64_t& work = steps ? *steps : unused;
  if (image == nullptr || length < kUserFileHeaderSize || length > kMaxProfileFileSize) return kProfileFail;
  if (profileReadU32(image) != length) return kProfileFail;
  if (profileUserCheckWord(length, image) != profileReadU32(image + 8)) return kProfileFail;
  if (profileReadU32(image + 4) != expectedVersion) return kProfileFail;

  // Every table, value list and string must lie inside the file, and
  // together they must fit in it: the writer stores each list and string
  // once, so a file whose entries share them (every load would walk and
  // copy them again for each entry) is refused. Every user entry and every
  // override entry counts one value list, as the database gives each one.
  ImageView view{image, length};
  uint64_t budget = length - kUserFileHeaderSize;
  auto spend = [&budget](uint64_t bytes) {
    if (bytes > budget) return false;
    budget -= bytes;
    return true;
  };
  const uint32_t featureCount = profileReadU32(image + 12);
  const uint64_t listBytes = uint64_t{featureCount} * 4;
  auto listOk = [&](uint32_t offset) {
    ++work;
    return spend(listBytes) && (offset == 0 || view.holds(offset, listBytes));
  };
  // Walks at most what is left of the budget.
  auto stringOk = [&](uint32_t offset) {
    if (offset == 0) return true;
    const ImageView bounded{image, static_cast<uint32_t>(std::min<uint64_t>(length, uint64_t{offset} + budget))};
    const uint64_t bytes = bounded.stringRun(offset, 1);
    work += bytes;
    return bytes != 0 && spend(bytes);
  };
  if (!view.holds(profileReadU32(image + 16), listBytes) || !spend(listBytes)) return kProfileFail;
  const uint32_t userCount = profileReadU32(image + 20);
  const uint32_t userOffset = profileReadU32(image + 24);
  const uint32_t overrideCount = profileReadU32(image + 28);
  const uint32_t overrideOffset = profileReadU32(image + 32);
  if (!view.holds(userOffset, uint64_t{userCount} * kUserAppEntrySize) ||
      !spend(uint64_t{userCount} * kUserAppEntrySize))
    return kProfileFail;
  if (!view.holds(overrideOffset, uint64_t{overrideCount} * kOverrideEntrySize) ||
      !spend(uint64_t{overrideCount} * kOverrideEntrySize))
    return kProfileFail;
  for (uint32_t i = 0; i < userCount; ++i) {
    const uint8_t* entry = image + userOffset + uint64_t{i} * kUserAppEntrySize;
    ++work;
    if (!stringOk(profileReadU32(entry + 4)) || !stringOk(profileReadU32(entry + 8)) ||
        !listOk(profileReadU32(entry + 12)))
      return kProfileFail;
  }
  for (uint32_t i = 0; i < overrideCount; ++i) {
    const uint8_t* entry = image + overrideOffset + uint64_t{i} * kOverrideEntrySize;
    if (!listOk(profileReadU32(entry + 8))) return kProfileFail;
  }
  return kProfileOk;
}

uint32_t profileSealDriverImage(uint8_t* image, uint32_t plainSize, uint32_t capacity) {
  if (image == nullptr || plainSize < kDriverFileHeaderSize) return 0;
  const uint64_t length = (uint64_t{plainSize} + 15) & ~uint64_t{15};
  if (length > capacity) return 0;
  std::memset(image + plainSize, 0, length - plainSize);
  profileWriteU32(image + 8, plainSize);
  profileWriteU32(image + 12, 0);

  // The CRC over a fixed length is affine in the data, so the word at offset
  // 12 that brings it to 0 solves a 32 x 32 linear system over GF(2): column
  // j is the change of the CRC when bit j of that word is set.
  const uint32_t target = osCrc32(plainSize, image);
  uint32_t columns[32];
  for (int j = 0; j < 32; ++j) {
    profileWriteU32(image + 12, 1u << j);
    columns[j] = osCrc32(plainSize, image) ^ target;
  }
  // Gaussian elimination: rows are CRC bits, each row a mask of word bits.
  uint32_t rows[32];
  uint32_t rhs = target;
  for (int r = 0; r < 32; ++r) {
    rows[r] = 0;
    for (int j = 0; j < 32; ++j) rows[r] |= ((columns[j] >> r) & 1u) << j;
  }
  uint32_t rhsBits[32];
  for (int r = 0; r < 32; ++r) rhsBits[r] = (rhs >> r) & 1u;
  int pivotRowOf[32];
  int row = 0;
  for (int col = 0; col < 32 && row < 32; ++col) {
    int pick = -1;
    for (int r = row; r < 32; ++r)
      if ((rows[r] >> col) & 1u) { pick = r; break; }
    if (pick < 0) { pivotRowOf[col] = -1; continue; }
    std::swap(rows[pick], rows[row]);
    std::swap(rhsBits[pick], rhsBits[row]);
    for (int r = 0; r < 32; ++r)
      if (r != row && ((rows[r] >> col) & 1u)) { rows[r] ^= rows[row]; rhsBits[r] ^= rhsBits[row]; }
    pivotRowOf[col] = row++;
  }
  uint32_t word = 0;
  for (int col = 0; col < 32; ++col)
    if (pivotRowOf[col] >= 0 && rhsBits[pivotRowOf[col]]) word |= 1u << col;
  profileWriteU32(image + 12, word);
  if (osCrc32(plainSize, image) != 0) return 0;
  return static_cast<uint32_t>(length);
}

void profileEncryptImage(const Aes256Schedule* encryptSchedule, uint32_t length, uint8_t* image) {
  for (uint32_t at = 0; at + 16 <= length; at += 16) aes256EncryptBlock(encryptSchedule, image + at);
}

}  // namespace ztprofile
