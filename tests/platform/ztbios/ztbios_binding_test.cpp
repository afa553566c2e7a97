// Binding the library and the calls that reach back into the driver.
#include <cstring>

#include "ztbios_fixture.h"

using namespace ztbios_test;

TEST(ZtBiosBinding, InitNeedsCallbacksAndAValidImage) {
  ztplat::biosResetBoard();
  // This case does not use the BoundLibrary fixture, so it clears the board and the driver's
  // counters itself.
  driverSide() = DriverSide{};
  std::vector<uint8_t> ext(0x1000), rom(0x10000);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  CBiosInitParams p{};
  p.Size = sizeof(p);
  p.RomImage = rom.data();
  // Must match the length of the rom buffer, since the library gets only a pointer and this size.
  p.RomImageSize = 0x10000;
  EXPECT_EQ(CBiosInit(ext.data(), &p), CBIOS_STATUS_NOT_READY) << "before the callback table";

  CBiosCallbacks cb = makeCallbacks();
  CBiosCallbacks shortTable = cb;
  shortTable.Size = 96;  // the 32-bit size cannot describe this build's table
  EXPECT_EQ(CBiosSetCallBackFunctions(&shortTable), CBIOS_STATUS_INVALID_PARAMETER);
  ASSERT_EQ(CBiosSetCallBackFunctions(&cb), CBIOS_STATUS_SUCCESS);

  // Spoiling the first of the two signature bytes is enough for the image to be refused.
  rom[0] = 0;
  EXPECT_EQ(CBiosInit(ext.data(), &p), CBIOS_STATUS_FAILED) << "image without the ROM signature";
  CBiosVersion v{};
  // A failed init leaves the extension unbound, which is why the same ext can be used for the
  // successful init below.
  EXPECT_EQ(CBiosGetVersion(ext.data(), &v), CBIOS_STATUS_NOT_READY) << "version shows the library is unbound";

  rom[0] = 0x55;
  ASSERT_EQ(CBiosInit(ext.data(), &p), CBIOS_STATUS_SUCCESS);
  // The counter has run since the start of the case, so a total of 1 also shows that the two
  // failed attempts left no allocation behind.
  EXPECT_EQ(driverSide().allocs, 1) << "work area taken from the driver's pool";
  EXPECT_GE(driverSide().prints, 1);
  EXPECT_EQ(CBiosInit(ext.data(), &p), CBIOS_STATUS_INVALID_PARAMETER) << "second init of one extension";
  ASSERT_EQ(CBiosGetVersion(ext.data(), &v), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(v.Major, ztplat::biosBoard().versionMajor);
  EXPECT_EQ(v.Minor, ztplat::biosBoard().versionMinor);

  EXPECT_EQ(CBiosUnload(ext.data()), CBIOS_STATUS_SUCCESS);
  // One free matches the one allocation, so neither the refused second init nor the unload leaks
  // or frees twice.
  EXPECT_EQ(driverSide().frees, 1) << "work area returned through the driver's free callback";
  EXPECT_EQ(CBiosGetVersion(ext.data(), &v), CBIOS_STATUS_NOT_READY);
}

TEST(ZtBiosBinding, ExtensionSizeFollowsTheBoard) {
  ztplat::biosResetBoard();
  CBiosExtensionSizeRequest req{12, 0x900F, 0x90};
  uint32_t size = 0;
  EXPECT_EQ(CBiosGetExtensionSize(&req, &size), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(size, 0x1000u);
  ztplat::biosBoard().extensionSize = 0;
  EXPECT_NE(CBiosGetExtensionSize(&req, &size), CBIOS_STATUS_SUCCESS);
  // A failed call also overwrites the output: size held 0x1000 from the call before.
  EXPECT_EQ(size, 0u);
}

TEST_F(BoundLibrary, RegisterAccessHoldsTheDriversSpinLock) {
  struct Case {
    // The result is (old & keep) | (value & ~keep). In the last row 0x5A & 0xFF gives 0x5A and
    // 0xFF & 0x00 gives 0, so value bits under the keep mask are dropped and not merged in.
    uint8_t old, value, keep, expected;
  } cases[] = {
      {0xFF, 0x00, 0xFC, 0xFC},  // clear the low two bits
      {0x00, 0x20, 0xDF, 0x20},  // set bit 5
      {0xA5, 0x3C, 0x00, 0x3C},  // keep mask 0 replaces the byte
      {0x5A, 0xFF, 0xFF, 0x5A},  // keep everything
  };
  for (const Case& c : cases) {
    ztplat::biosSetRegister(CBIOS_REG_CRTC_IGA2, 0x67, c.old);
    int before = driverSide().lockAcquires;
    EXPECT_EQ(CBiosWriteReg(ext(), CBIOS_REG_CRTC_IGA2, 0x67, c.value, c.keep), CBIOS_STATUS_SUCCESS);
    uint8_t read = 0;
    EXPECT_EQ(CBiosReadReg(ext(), CBIOS_REG_CRTC_IGA2, 0x67, &read), CBIOS_STATUS_SUCCESS);
    EXPECT_EQ(read, c.expected) << std::hex << int(c.old) << " " << int(c.value) << " " << int(c.keep);
    // One acquire for the write and one for the read. The write reads, merges and stores under a
    // single lock.
    EXPECT_EQ(driverSide().lockAcquires, before + 2);
  }
  EXPECT_EQ(driverSide().lockAcquires, driverSide().lockReleases);
  // Balanced counts and a zero lock word together show that the lock is free again after the last
  // call.
  EXPECT_EQ(driverSide().lockWord, 0u);
  // Other register types are separate.
  EXPECT_EQ(ztplat::biosRegister(CBIOS_REG_CRTC_IGA1, 0x67), 0);
}

TEST_F(BoundLibrary, PostAndStrapResultsComeFromTheBoardInOrder) {
  // A queue of results: each POST takes the next one, and with the queue empty the third call
  // returns success.
  ztplat::biosBoard().postResults = {CBIOS_POST_MEMORY_SIZE_REPAIRED, CBIOS_POST_LINK_WIDTH_WRONG};
  CBiosPostRequest req{};
  req.Size = sizeof(req);
  EXPECT_EQ(CBiosPost(ext(), &req, nullptr), CBIOS_POST_MEMORY_SIZE_REPAIRED);
  EXPECT_EQ(CBiosPost(ext(), &req, nullptr), CBIOS_POST_LINK_WIDTH_WRONG);
  EXPECT_EQ(CBiosPost(ext(), &req, nullptr), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(driverSide().stalls, 3) << "the POST waits through the driver's stall callback";
  // The TV encoder comes up from a POST at its own defaults: contraction
  // 3 x 3, ratio lock 1, the position at the middle of its range.
  ztplat::BiosTvEncoder& tv = ztplat::biosBoard().tv;
  // Values away from the defaults, so that the checks after the POST can tell a reset from fields
  // left alone.
  tv.contractionX = 5, tv.contractionY = 1, tv.contractionStatus = 0;
  ztplat::biosBoard().tvPosition = CBiosTvPosition{36, 2, 8, 16, 0, 6, 12, 3, 11};
  EXPECT_EQ(CBiosPost(ext(), &req, nullptr), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(tv.contractionX, 3u);
  EXPECT_EQ(tv.contractionY, 3u);
  EXPECT_EQ(tv.contractionStatus, 1u);
  // The middle of the range: with XMax at 16 the X offset becomes 8.
  EXPECT_EQ(ztplat::biosBoard().tvPosition.XOffset, 8u);
  EXPECT_EQ(ztplat::biosBoard().tvPosition.YOffset, 6u);
  EXPECT_EQ(ztplat::biosBoard().tvPosition.XMax, 16u) << "the range is the library's, not the encoder's";

  ztplat::biosBoard().strapResults = {CBIOS_POST_ACCEPTED};
  void* fn = nullptr;
  ASSERT_EQ(CBiosGetProcAddress("CBiosCheckAndRestoreStrapReg", &fn), CBIOS_STATUS_SUCCESS);
  // The lookup returns an untyped pointer, so the cast must name the exact function type belonging
  // to that name.
  auto strap = reinterpret_cast<PFN_CBiosCheckAndRestoreStrapReg>(fn);
  uint32_t list[64] = {};
  // Strap results have their own queue, used up in the same way: one queued code, then success.
  EXPECT_EQ(strap(ext(), list), CBIOS_POST_ACCEPTED);
  EXPECT_EQ(strap(ext(), list), CBIOS_STATUS_SUCCESS);
}

TEST_F(BoundLibrary, FetchedFunctionsCanBeRemoved) {
  for (const std::string& name : ztplat::biosFetchableNames()) {
    void* fn = nullptr;
    EXPECT_EQ(CBiosGetProcAddress(name.c_str(), &fn), CBIOS_STATUS_SUCCESS) << name;
    EXPECT_NE(fn, nullptr) << name;
  }
  // Starts as a non-null value so that the null check proves a failed lookup clears the output.
  void* fn = reinterpret_cast<void*>(1);
  EXPECT_EQ(CBiosGetProcAddress("CBiosNoSuchFunction", &fn), CBIOS_STATUS_NOT_FOUND);
  EXPECT_EQ(fn, nullptr);

  ztplat::biosRemoveFunction("CBiosGetTunnelToVBIOS");
  EXPECT_EQ(CBiosGetProcAddress("CBiosGetTunnelToVBIOS", &fn), CBIOS_STATUS_NOT_FOUND);
  EXPECT_EQ(fn, nullptr);
  ztplat::biosRemoveFunction("CBiosSyncDataWithVbios");
  CBiosSyncData sync{8, 1};
  // Removal also affects functions called directly, not just lookups by name.
  EXPECT_EQ(CBiosSyncDataWithVbios(ext(), &sync), CBIOS_STATUS_NOT_FOUND) << "a removed import";
  // No sync mode has been recorded: the removed function returned before noting the 1 in the
  // request. After the restore the same request is noted.
  EXPECT_EQ(ztplat::biosLastSyncMode(), 0xFFFFFFFFu);
  ztplat::biosRestoreFunctions();
  EXPECT_EQ(CBiosSyncDataWithVbios(ext(), &sync), CBIOS_STATUS_SUCCESS);
  EXPECT_EQ(ztplat::biosLastSyncMode(), 1u);
}

TEST_F(BoundLibrary, TunnelInformationIsCopiedWhenTheBoardHasSome) {
  void* fn = nullptr;
  ASSERT_EQ(CBiosGetProcAddress("CBiosGetTunnelToVBIOS", &fn), CBIOS_STATUS_SUCCESS);
  auto tunnel = reinterpret_cast<PFN_CBiosGetTunnelToVBIOS>(fn);
  uint8_t buffer[256] = {};
  CBiosTunnelRequest req{0, buffer, sizeof(buffer)};
  // A board without tunnel data makes the call itself fail, even though the lookup of the function
  // succeeded.
  EXPECT_EQ(tunnel(ext(), &req), CBIOS_STATUS_FAILED) << "default board has no tunnel";
  ztplat::biosBoard().tunnelInfo.assign(68, 0x5A);
  EXPECT_EQ(tunnel(ext(), &req), CBIOS_STATUS_SUCCESS);
  // 68 bytes are copied, so index 67 is the last one filled and index 68 keeps its initial 0
  // although the buffer has room for 256.
  EXPECT_EQ(buffer[67], 0x5A);
  EXPECT_EQ(buffer[68], 0);
}

TEST_F(BoundLibrary, CallsAreLogged) {
  // Drops calls logged earlier, so the size and the indexes below cover just the two calls made
  // here.
  ztplat::biosClearCallLog();
  CBiosInt10Regs r{0x4F14, 0, 0, 0, 0, 0, 0};
  CBiosInt10(ext(), &r);
  CBiosD2D3LinebufferSharing(ext(), 1, 0);
  ASSERT_EQ(ztplat::biosCallLog().size(), 2u);
  EXPECT_EQ(ztplat::biosCallLog()[0].name, "CBiosInt10");
  // The log keeps the first register value as arg0 for CBiosInt10, and for the sharing call the
  // first argument after the extension.
  EXPECT_EQ(ztplat::biosCallLog()[0].arg0, 0x4F14u);
  EXPECT_EQ(ztplat::biosCallLog()[1].name, "CBiosD2D3LinebufferSharing");
  EXPECT_EQ(ztplat::biosCallLog()[1].arg0, 1u);
  EXPECT_EQ(ztplat::biosCallCount("CBiosInt10"), 1u);
}
