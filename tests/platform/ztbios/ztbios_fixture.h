// A minimal driver side for the video-BIOS library: callbacks that count
// what the library asks of them, and a bound extension.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ztbios_control.h"

namespace ztbios_test {

struct DriverSide {
  int prints = 0;
  int allocs = 0;
  int frees = 0;
  int lockAcquires = 0;
  int lockReleases = 0;
  int stalls = 0;
  uint32_t lockWord = 0;
};

DriverSide& driverSide();
CBiosCallbacks makeCallbacks();

class BoundLibrary : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<uint8_t> rom;
  std::vector<uint8_t> extension;
  CBiosInitParams params{};
  void* ext() { return extension.data(); }
};

}  // namespace ztbios_test
