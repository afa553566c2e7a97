// Records, constants and the host interface of the application-profile
// library. The library is built into both drivers; everything it needs from
// its host (memory, files, settings, logging) comes through `ProfileHost`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ztprofile {

// Status values (HRESULT-style; 111 is the Win32 buffer-overflow code).
constexpr int32_t kProfileOk = 0;
constexpr int32_t kProfileFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kProfileInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kProfileOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kProfileBufferOverflow = 111;

// Driver profile files ("ZtApp.cfg", "ZtDApp.cfg").
constexpr uint32_t kProfileMagic = 0x4347745Au;  // the bytes 'Z' 't' 'G' 'C'
constexpr uint32_t kDriverFileVersion = 0x10000u;
constexpr uint32_t kDriverFileHeaderSize = 28;
constexpr uint32_t kApplicationHeaderSize = 20;
constexpr uint32_t kConditionSize = 12;

// User profile file ("ZtUserApp.cfg").
constexpr uint32_t kUserFileVersion = 0x10100u;
constexpr uint32_t kUserFileHeaderSize = 36;
constexpr uint32_t kUserAppEntrySize = 16;
constexpr uint32_t kOverrideEntrySize = 12;
constexpr uint32_t kCheckWordPlaceholder = 0xDEADBEEFu;
// Mask XORed into the user file's check word; the same in both drivers.
constexpr uint32_t kUserFileMask = 0x5A7C3E91u;
constexpr uint32_t kOverrideKindDefault = 0;
constexpr uint32_t kOverrideKindApplication = 0xFFFFFFFFu;

constexpr const char* kDriverProfileFileName = "ZtApp.cfg";
constexpr const char* kDeviceProfileFileName = "ZtDApp.cfg";
constexpr const char* kUserProfileFileName = "ZtUserApp.cfg";

// Binary registry value (32 bytes) under the driver's key that holds the
// AES-256 key of the driver profile files.
constexpr const char* kProfileKeyValueName = "ZTGBIN_ProfileKey";
constexpr uint32_t kProfileKeySize = 32;

// Condition types of a driver profile file.
constexpr uint32_t kConditionExePath = 0;
constexpr uint32_t kConditionRelativeFile = 1;
constexpr uint32_t kConditionTypeCount = 2;

// Every settings-block copy made by the library is at least this long (zero
// filled behind the file's block) so that the 64-bit flag word at offset 4
// can always be read.
constexpr uint32_t kMinSettingsCopy = 12;

// Limits on what the readers accept: a profile file is read only up to
// kMaxProfileFileSize bytes (a longer one is refused unread), and a driver
// file's settings blocks are at most kMaxSettingsBlockSize bytes (every
// program that loads a driver copies one).
constexpr uint32_t kMaxProfileFileSize = 0x1000000u;
constexpr uint32_t kMaxSettingsBlockSize = 0x10000u;

// Driver profile table: the parsed form of a driver profile file, one block
// that owns copies of every block, data run and string.
struct ProfileCondition {
  uint32_t type;
  const uint8_t* data;        // null when the type has no data
  const char16_t* strings;    // the type's strings back to back, each with its NUL
};

struct ProfileGroup {
  uint32_t conditionCount;
  ProfileCondition* conditions;
};

struct ProfileApplication {
  uint32_t id;
  uint32_t signature;
  const char16_t* name;        // null when absent
  const char16_t* secondName;  // null when absent
  const uint8_t* settingsBlock;  // null when absent; else at least kMinSettingsCopy bytes
  uint32_t groupCount;
  ProfileGroup* groups;
};

struct ProfileDriverTable {
  uint32_t tableWord;
  uint32_t blockSize;
  uint32_t applicationCount;
  ProfileApplication* applications;
};

// Logging sink; a null sink or a null `write` means silence.
struct ProfileLog {
  void* context;
  void (*write)(void* context, const char* message);
};

// What a driver gives the library to reach its files, settings and heap.
// Each driver fills one with its own services.
struct ProfileHost {
  void* context;
  // Zero-filled block of `bytes`, or null when memory runs out.
  void* (*allocate)(void* context, size_t bytes);
  void (*release)(void* context, void* block);
  // Reads a whole profile file by its name ("ZtApp.cfg"...). On success
  // returns 0 with an image from `allocate` and its length; else nonzero
  // with nothing allocated.
  int32_t (*readFile)(void* context, const char* name, uint8_t** image, uint32_t* length);
  // Reads a REG_BINARY setting under the driver's key into `buffer`.
  // Returns 0 and the stored length, or nonzero when it is absent.
  int32_t (*readBinarySetting)(void* context, const char* valueName, void* buffer, uint32_t capacity,
                               uint32_t* length);
  ProfileLog log;
};

void profileLogWrite(const ProfileLog* log, const char* message);
void profileLogPrintf(const ProfileLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads a little-endian 32-bit word (any alignment).
inline uint32_t profileReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void profileWriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Length in characters of a NUL-terminated wide string.
size_t profileWideLength(const char16_t* s);

}  // namespace ztprofile
