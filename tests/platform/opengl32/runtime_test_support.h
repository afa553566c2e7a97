// Shared helpers of the runtime tests: the registry value that names the
// client driver, and a fixture that leaves the runtime as it found it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "opengl32_control.h"

inline void setDriverValue(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ztplat::runtimeDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, ztplat::runtimeDriverValue, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void setDriverName(const std::string& name) {
  setDriverValue(REG_SZ, name.c_str(), static_cast<DWORD>(name.size() + 1));
}

inline void clearDriverName() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ztplat::runtimeDriverKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, ztplat::runtimeDriverValue);
  RegCloseKey(key);
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::runtimeReset();
    clearDriverName();
  }
  void TearDown() override {
    ztplat::runtimeReset();
    clearDriverName();
  }
};
