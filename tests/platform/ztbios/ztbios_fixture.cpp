/*
 * Plays the driver around the library and gives each test a freshly bound extension. SetUp resets
 * the board and the counters, registers the callbacks, asks how large the extension must be, and
 * only then allocates it and initializes the library. The callbacks count into one shared record,
 * which also holds the word used as the spin lock. TearDown unloads and then compares allocations
 * with frees.
 */
#include "ztbios_fixture.h"

namespace ztbios_test {

DriverSide& driverSide() {
  // The record is static because the callbacks are lambdas without captures, turned into plain
  // function pointers, and cannot carry a pointer to a test.
  static DriverSide d;
  return d;
}

CBiosCallbacks makeCallbacks() {
  CBiosCallbacks cb{};
  cb.Size = sizeof(cb);
  cb.DebugPrint = [](uint32_t, const char*) { ++driverSide().prints; };
  cb.StallMicroseconds = [](uint32_t) { ++driverSide().stalls; };
  cb.AllocPool = [](uint32_t size) -> void* {
    ++driverSide().allocs;
    return std::calloc(1, size);
  };
  cb.FreePool = [](void* p) {
    ++driverSide().frees;
    std::free(p);
  };
  cb.AcquireSpinLock = [](void* lock, uint8_t* old) {
    ++driverSide().lockAcquires;
    // A word that is already 1 means the library took the lock again without releasing it.
    EXPECT_EQ(*static_cast<uint32_t*>(lock), 0u) << "lock taken twice";
    *static_cast<uint32_t*>(lock) = 1;
    *old = 0;
  };
  cb.ReleaseSpinLock = [](void* lock, uint8_t) {
    ++driverSide().lockReleases;
    *static_cast<uint32_t*>(lock) = 0;
  };
  return cb;
}

void BoundLibrary::SetUp() {
  ztplat::biosResetBoard();
  driverSide() = DriverSide{};
  CBiosCallbacks cb = makeCallbacks();
  ASSERT_EQ(CBiosSetCallBackFunctions(&cb), CBIOS_STATUS_SUCCESS);
  CBiosExtensionSizeRequest req{12, 0x900F, 13};
  uint32_t size = 0;
  ASSERT_EQ(CBiosGetExtensionSize(&req, &size), CBIOS_STATUS_SUCCESS);
  ASSERT_GT(size, 0u);
  extension.assign(size, 0);
  rom.assign(0x10000, 0);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  params.Size = sizeof(params);
  params.RomImage = rom.data();
  params.RomImageSize = 0x10000;
  params.SpinLock = &driverSide().lockWord;
  params.FamilyDeviceId = 0x900F;
  params.GenericChipId = 13;
  ASSERT_EQ(CBiosInit(ext(), &params), CBIOS_STATUS_SUCCESS);
}

void BoundLibrary::TearDown() {
  // A test may have unloaded the library itself, so the unload depends on the extension still
  // being bound.
  if (ztplat::biosInitParams(ext())) CBiosUnload(ext());
  EXPECT_EQ(driverSide().allocs, driverSide().frees) << "library pool leaked";
}

}  // namespace ztbios_test
