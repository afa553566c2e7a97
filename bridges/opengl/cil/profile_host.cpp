// The client driver's services for the application-profile library.
#include "profile_host.h"

#include <cstdint>

#include "cil/os/os_debug.h"
#include "cil/os/os_files.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "cil/os/os_tags.h"

namespace zticd {
namespace {

void* hostAllocate(void*, size_t bytes) {
  // The OS layer's sizes are 32-bit and a zero-byte block is refused.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  void* block = nullptr;
  if (osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &block) != kOsMemOk) return nullptr;
  return block;
}

void hostRelease(void*, void* block) { osFreeMem(block); }

int32_t hostReadFile(void*, const char* name, uint8_t** image, uint32_t* length) {
  void* buffer = nullptr;
  uint32_t size = 0;
  *image = nullptr;
  *length = 0;
  if (osReadSystemDirFileAtMost(name, ztprofile::kMaxProfileFileSize, &size, &buffer) != 0 || !buffer) return 1;
  // The OS layer's file blocks come from the same heap as hostAllocate's.
  *image = static_cast<uint8_t*>(buffer);
  *length = size;
  return 0;
}

// The library's only binary setting is the 32-byte file key: a REG_BINARY
// value of exactly that size is read. One of another size reports its size
// without its bytes, so the library can name the fault; a value of any other
// type reads as absent.
int32_t hostReadBinarySetting(void*, const char* valueName, void* buffer, uint32_t capacity, uint32_t* length) {
  *length = 0;
  if (capacity < ztprofile::kProfileKeySize) return 1;
  uint32_t stored = 0;
  if (osReadRegistryBinary(valueName, buffer, ztprofile::kProfileKeySize, &stored)) {
    *length = ztprofile::kProfileKeySize;
    return 0;
  }
  if (stored == 0) return 1;
  *length = stored;
  return 0;
}

void hostLog(void*, const char* message) { osDebugPrint(1, "%s", message); }

}  // namespace

void osFillProfileHost(ztprofile::ProfileHost* host) {
  host->context = nullptr;
  host->allocate = hostAllocate;
  host->release = hostRelease;
  host->readFile = hostReadFile;
  host->readBinarySetting = hostReadBinarySetting;
  host->log = {nullptr, hostLog};
}

}  // namespace zticd
