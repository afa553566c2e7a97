// File calls of the OS layer.
#include "os_files.h"

#include <cstring>

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

// Reads a whole file of at most `maxSize` bytes into a fresh DLL-heap block
// of exactly its size.
HRESULT readWholeFile(const char* path, void** buffer, uint32_t* size, uint32_t maxSize = UINT32_MAX) {
  *buffer = nullptr;
  *size = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return kOsFileFail;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  void* block = nullptr;
  // A size that needs more than 32 bits cannot be held; an empty file has
  // nothing to read (the zero-size allocation is refused).
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low > maxSize ||
      osAllocMem(low, kOsTagFile, &block) != kOsMemOk) {
    CloseHandle(file);
    return kOsFileFail;
  }
  DWORD read = 0;
  const BOOL ok = ReadFile(file, block, low, &read, nullptr);
  CloseHandle(file);
  if (!ok || read != low) {
    osFreeMem(block);
    return kOsFileFail;
  }
  *buffer = block;
  *size = low;
  return 0;
}

// The running program's full path; false when unavailable or too long.
bool modulePath(char (&path)[kOsMaxModulePath + 1], uint32_t* length) {
  SetLastError(NO_ERROR);
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  // A result that fills the buffer means the path was cut.
  if (n == 0 || n >= sizeof(path)) return false;
  path[n] = '\0';
  *length = n;
  return true;
}

}  // namespace

HRESULT osReadModuleDirFile(const char* fileName, void** buffer, uint32_t* size) {
  *buffer = nullptr;
  *size = 0;
  if (!fileName) return kOsFileFail;
  char path[kOsMaxModulePath + 1];
  uint32_t length = 0;
  if (!modulePath(path, &length)) return kOsFileFail;
  const char* slash = std::strrchr(path, '\\');
  const size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  const size_t nameLength = std::strlen(fileName);
  if (dirLength + nameLength > kOsMaxModulePath) return kOsFileFail;
  std::memcpy(path + dirLength, fileName, nameLength + 1);
  return readWholeFile(path, buffer, size);
}

HRESULT osReadSystemDirFile(const char* fileName, uint32_t* size, void** buffer) {
  return osReadSystemDirFileAtMost(fileName, UINT32_MAX, size, buffer);
}

HRESULT osReadSystemDirFileAtMost(const char* fileName, uint32_t maxSize, uint32_t* size, void** buffer) {
  *buffer = nullptr;
  *size = 0;
  if (!fileName) return kOsFileFail;
  char path[kOsMaxSystemFilePath];
  const UINT dirLength = GetSystemDirectoryA(path, sizeof(path));
  if (dirLength == 0 || dirLength >= sizeof(path)) return kOsFileFail;
  const size_t nameLength = std::strlen(fileName);
  // Directory, separator and name together stay below the buffer size.
  if (dirLength + 1 + nameLength >= sizeof(path)) return kOsFileFail;
  path[dirLength] = '\\';
  std::memcpy(path + dirLength + 1, fileName, nameLength + 1);
  return readWholeFile(path, buffer, size, maxSize);
}

HRESULT osGetModulePath(uint32_t* offset, void* record, char** fileNameField, char** directoryField) {
  char path[kOsMaxModulePath + 1];
  uint32_t length = 0;
  if (!modulePath(path, &length)) return kOsFileFail;
  const uint32_t oldOffset = *offset;
  *offset = oldOffset + length + 2;
  if (!record) return 0;
  const char* slash = std::strrchr(path, '\\');
  const uint32_t dirLength = slash ? static_cast<uint32_t>(slash - path) + 1 : 0;
  char* bytes = static_cast<char*>(record);
  std::memset(bytes, 0, *offset);
  char* directory = bytes + oldOffset;
  std::memcpy(directory, path, dirLength);  // terminated by the zeroing
  char* name = directory + dirLength + 1;
  std::memcpy(name, path + dirLength, length - dirLength);
  if (fileNameField) *fileNameField = name;
  if (directoryField) *directoryField = directory;
  return 0;
}

HRESULT osSearchPath(const char* path, uint32_t* found) {
  *found = 0;
  if (!path) return 0;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) *found = 1;
  return 0;
}

uint32_t osGetFileSize(const char* fileName) {
  if (!fileName) return 0;
  HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

uint32_t osAppendToFile(uint32_t append, const char* fileName, const char* text) {
  if (!fileName || !text) return 0;
  HANDLE file = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return 0;
  const size_t length = std::strlen(text);
  bool ok = length <= 0xFFFFFFFFu;
  if (ok && append) ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
  DWORD written = 0;
  if (ok && length) ok = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == length;
  CloseHandle(file);
  return ok ? 1 : 0;
}

}  // namespace zticd
