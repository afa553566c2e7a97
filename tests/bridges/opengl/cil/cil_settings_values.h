// Settings of a chip-interface device as its creation reads them: values
// written under the primary display device's key, where the installed
// driver's settings live, then the device's own settings reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/registry_store.h"
#include "cil/cil_device.h"
#include "cil/cil_settings.h"
#include "win32/user32_control.h"

namespace zticd {

struct SettingValue {
  const char* name;
  uint32_t value;
};

// Values this header wrote under the key, with what the machine held there
// before, so the next read and the end of a test start from the key as the
// machine had it.
struct WrittenSetting {
  std::string name;
  bool existed;
  ztplat::RegValue before;
};
inline std::vector<WrittenSetting>& writtenSettings() {
  static std::vector<WrittenSetting> written;
  return written;
}

inline void clearSettingValues() {
  const std::string key = ztplat::user32DefaultDisplay().deviceKey;
  auto& written = writtenSettings();
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (it->existed)
      ztplat::regSetValue(key, it->name, it->before.type, it->before.data.data(), it->before.data.size());
    else
      ztplat::regDeleteValue(key, it->name);
  }
  written.clear();
}

// The key holds exactly `values` (beside what the machine had) and the
// device reads its settings from it.
inline void readSettingsFromKey(CilDevice* device, const std::vector<SettingValue>& values) {
  clearSettingValues();
  const std::string key = ztplat::user32DefaultDisplay().deviceKey;
  for (const SettingValue& v : values) {
    WrittenSetting w = {v.name, false, {}};
    w.existed = ztplat::regGetValue(key, v.name, &w.before);
    writtenSettings().push_back(std::move(w));
    ztplat::regSetDword(key, v.name, v.value);
  }
  cilReadSettings(device);
  // The device read each value as it was written.
  for (const SettingValue& v : values) {
    const CilSettingEntry* entry = nullptr;
    for (const CilSettingEntry& e : kCilSettingTable)
      if (std::strcmp(e.name, v.name) == 0) entry = &e;
    if (!entry) {
      ADD_FAILURE() << "no setting " << v.name;
      continue;
    }
    uint32_t read = 0;
    std::memcpy(&read, reinterpret_cast<const uint8_t*>(&device->settings) + entry->offset, 4);
    EXPECT_EQ(read, v.value) << v.name << " as the device read it";
  }
}

}  // namespace zticd
