// Video-BIOS service wrappers: the version string, device-status filtering,
// clocks and the pure encodings of the firmware words and timings.
#include "adapter/bios_services.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// Stops at the terminator, so the text must have one. The cast loses nothing for the digits,
// letters, dots and spaces compared here.
std::string Narrow(const WCHAR* text) {
  std::string out;
  while (*text) out += static_cast<char>(*text++);
  return out;
}

TEST(BiosVersionString, FormatsPairsAndPadsOnTheLeft) {
  // The length counts the terminator: the text has 11 characters, so 12 just fits, 14 leaves two
  // spaces in front, and 11 is refused.
  struct Case {
    ULONG word;
    ULONG length;
    ULONG status;
    const char* text;
  } cases[] = {{0x12AB34CD, 12, 0, "12.AB.34.CD"},
               {0x12AB34CD, 14, 0, "  12.AB.34.CD"},
               {0x0000000F, 12, 0, "00.00.00.0F"},
               {0x12AB34CD, 11, 87, nullptr},
               {0x12AB34CD, 0, 87, nullptr}};
  for (const Case& c : cases) {
    WCHAR buffer[32];
    // The filler makes any write visible, which is how the refused lengths are shown to leave the
    // buffer alone.
    for (WCHAR& w : buffer) w = 'x';
    EXPECT_EQ(MakeBiosVersionString(c.word, buffer, c.length), c.status);
    if (c.text) {
      EXPECT_EQ(Narrow(buffer), c.text);
    } else {
      EXPECT_EQ(buffer[0], 'x') << "nothing written to a short buffer";
    }
  }
}

TEST(BiosFirmwareWords, DeviceCombinationAndTvCodes) {
  // The input sets bits 0 to 16 except bit 7. The low six bits keep their places, while others
  // move or merge.
  EXPECT_EQ(ZtgmDevicesToFirmware(0x1FF7F), 0x3Fu | 0x80 | 0x100 | 0x200 | 0x8000 | 0x10000);
  // 0x40 moves to 0x80, and 0x1000 and 0x2000 together give the single bit 0x200.
  EXPECT_EQ(ZtgmDevicesToFirmware(0x40 | 0x1000 | 0x2000), 0x80u | 0x200);
  // On the way back 0x200 becomes 0x1000 only, so the mapping does not round-trip for 0x2000.
  EXPECT_EQ(ZtgmDevicesFromFirmware(0x80 | 0x200 | 0x1), 0x40u | 0x1000 | 0x1);
  for (ULONG standard : {0u, 8u, 9u, 10u, 11u, 12u, 13u})
    EXPECT_EQ(ZtgmTvCodeToStandard(ZtgmTvStandardToCode(standard)), standard);
  // 5 is not among the standards that round-trip above; it yields code 0.
  EXPECT_EQ(ZtgmTvStandardToCode(5), 0u);
}

TEST(BiosTiming, RoundTripsThroughTheLibraryBlock) {
  ZtgmTiming t = {1485000, 1920, 280, 0, 88, 44, 1, 1080, 45, 0, 4, 5, 0, 0};
  CBiosTiming block;
  ZtgmTimingToBios(&t, &block);
  // Totals are the active size plus the blanking: 1920 + 280 = 2200 across and 1080 + 45 = 1125
  // down.
  EXPECT_EQ(block.HTotal, 2200);
  EXPECT_EQ(block.VTotal, 1125);
  EXPECT_EQ(block.Flags, 0x80);
  ZtgmTiming back;
  ZtgmTimingFromBios(&block, &back);
  // The block is compared byte for byte and back starts uninitialised, so the conversion has to
  // write the zero fields too.
  EXPECT_EQ(0, std::memcmp(&t, &back, sizeof(t)));
  ZtgmTiming empty = {};
  ZtgmTimingToBios(&empty, &block);
  // An empty timing has totals of 0, from which no rate can be worked out; Refresh then comes out
  // as 6000.
  EXPECT_EQ(block.Refresh, 6000u);
}

class BiosServices : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    // A failed assertion in SetUp keeps the test body from running, so each test can rely on a
    // bound library.
    ASSERT_TRUE(Bind());
  }
};

TEST_F(BiosServices, VbeInfoKeepsVersionAndSupportedSet) {
  // With this function gone, the query has to get the version and the supported set another way.
  ztplat::biosRemoveFunction("CBiosGetVBiosInfo");
  ztplat::biosBoard().versionWord = 0x12AB34CD;
  ASSERT_EQ(ZtgmBiosQueryVBEInfo(adapter), 0u);
  EXPECT_EQ(adapter->biosVersionWord, 0x12AB34CDu);
  EXPECT_EQ(adapter->supportedDeviceMask, ztplat::biosBoard().supportedDevices);
  EXPECT_EQ(Narrow(adapter->biosVersionString), "12.AB.34.CD");
  EXPECT_EQ(adapter->biosType, 0u) << "type 3 is not kept";
}

TEST_F(BiosServices, DeviceStatusFiltersToRequestedAndSupported) {
  adapter->supportedDeviceMask = CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1;
  ULONG connected = 0xFFFF;
  size_t calls = ztplat::biosCallCount("CBiosInt10");
  ClearPrinted();
  EXPECT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, CBIOS_DEVICE_TV, &connected, 0), 87u);
  EXPECT_EQ(ztplat::biosCallCount("CBiosInt10"), calls) << "no BIOS call for an unsupported device";
  EXPECT_NE(Printed().find("ZtgmBiosGetDevicesStatus: Detected Device is not supported!\n"), std::string::npos);

  // Asking for no device is a success with an empty result, unlike asking for an unsupported one,
  // which returns 87.
  EXPECT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, 0, &connected, 0), 0u);
  EXPECT_EQ(connected, 0u);

  // DVI is marked connected but not asked about below. The call must replace only the requested
  // bits: CRT is added and DVI survives.
  adapter->connectedDevices = CBIOS_DEVICE_DVI;
  EXPECT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, CBIOS_DEVICE_CRT | CBIOS_DEVICE_HDMI1, &connected, 0), 0u);
  EXPECT_EQ(connected, CBIOS_DEVICE_CRT);
  EXPECT_EQ(adapter->connectedDevices, CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI) << "bits not asked about stay";

  // TV_HDTVAlwaysOn adds the TV, but only within the supported set.
  adapter->supportedDeviceMask |= CBIOS_DEVICE_TV;
  SetDword(u"TV_HDTVAlwaysOn", 2);
  EXPECT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, CBIOS_DEVICE_TV | CBIOS_DEVICE_CRT, &connected, 0), 0u);
  EXPECT_EQ(connected, CBIOS_DEVICE_TV | CBIOS_DEVICE_CRT);
  // With value 1 the HDTV is reported as well. It lies outside the supported set, so it is masked
  // off and the warning is printed.
  SetDword(u"TV_HDTVAlwaysOn", 1);
  EXPECT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, CBIOS_DEVICE_TV, &connected, 0), 0u);
  EXPECT_EQ(connected, CBIOS_DEVICE_TV) << "HDTV is unsupported and dropped";
  EXPECT_NE(Printed().find("BIOS report unsupported device connected"), std::string::npos);
}

TEST_F(BiosServices, ClockIsRoundedToWholeHertz) {
  // The library value is divided by 10000 and rounded half up: 400000.4999 gives 400000, and
  // 400000.5 gives 400001.
  ztplat::biosBoard().clocks[0] = 4000004999u;
  ULONG hz = 0;
  ASSERT_EQ(ZtgmBiosGetClock(adapter, 0, &hz), 0u);
  EXPECT_EQ(hz, 400000u);
  ztplat::biosBoard().clocks[0] = 4000005000u;
  ASSERT_EQ(ZtgmBiosGetClock(adapter, 0, &hz), 0u);
  EXPECT_EQ(hz, 400001u);
  ASSERT_EQ(ZtgmBiosSetClock(adapter, 4, 1234), 0u);
  // Clock number 4 is remembered in slot 1, so the number is not the array index.
  EXPECT_EQ(adapter->currentClocks[1], 1234u);
}

TEST_F(BiosServices, CmosServicesNeedAnEmbeddedBoard) {
  ULONG devices = 0x55;
  EXPECT_EQ(ZtgmGetDeviceCombinationFromCmos(adapter, &devices), STATUS_SUCCESS);
  EXPECT_EQ(devices, 0x55u) << "nothing evaluated without ForEmbeddedCustomer";
  // The setting takes effect without binding again. Now the query is really tried, and its failure
  // is returned and printed.
  SetDword(u"ForEmbeddedCustomer", 1);
  ClearPrinted();
  EXPECT_EQ(ZtgmGetDeviceCombinationFromCmos(adapter, &devices), STATUS_UNSUCCESSFUL);
  EXPECT_NE(Printed().find("Zt:Query Device Combination From CMOS fail\n"), std::string::npos);
}

}  // namespace
}  // namespace k3_test
