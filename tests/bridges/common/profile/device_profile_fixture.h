// Puts a device profile in place the way a board's installation does: the
// test key under the adapter's registry key and "ZtDApp.cfg", sealed and
// encrypted with it, in the system directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "profile_fixture.h"

namespace zttest {

// `systemDirectory` is the host path of "C:\Windows\System32".
inline void installDeviceProfile(const std::string& adapterKey, const std::filesystem::path& systemDirectory) {
  ztplat::regCreateKey(adapterKey);
  ztplat::regSetValue(adapterKey, "ZTGBIN_ProfileKey", REG_BINARY, kTestKey, 32);
  const std::vector<uint8_t> image = packedImageFromText(kSampleText);
  std::filesystem::create_directories(systemDirectory);
  std::ofstream(systemDirectory / "ZtDApp.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace zttest
