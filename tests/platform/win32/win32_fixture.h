// Fixture for the Win32 stand-in tests: a fresh sandbox root with a C:
// drive, the default controls, an empty registry.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <win32/win32_control.h>

#include <string>

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Host path of a file below the sandbox root ("C/dir/f").
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  std::string root_;
};
