// The device-property, thermal and adapter-identity IOCTLs through the
// I/O-request road: device capabilities, property reads and writes (HD
// audio, the CRT-as-LCD switch, the HDTV option) with their registry
// values, the thermal values, and the identity record.
#include <registry_store.h>

#include "control_fixture.h"

namespace {

class DeviceAudioThermal : public ControlTest {
 protected:
  // Requests name outputs in the utility's bit layout while the adapter's masks use the driver's,
  // so a driver bit has to pass through here before it goes into a request.
  static uint32_t util(uint32_t deviceBit) { return ZtgmToUtilityDeviceBits(deviceBit); }
  // The lowest connected device of `candidates`, 0 when none.
  uint32_t connected(uint32_t candidates) const {
    const uint32_t set = adapter()->connectedDevices & candidates;
    return set & (~set + 1);
  }
  // The 64-bit result keeps "missing or not four bytes" (-1) apart from every stored value: a
  // stored 0xFFFFFFFF reads as 4294967295.
  int64_t registryDword(const char* name) const {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t value;
    std::memcpy(&value, v.data.data(), 4);
    return value;
  }
};

TEST_F(DeviceAudioThermal, DeviceCapsByKindOfOutput) {
  struct Row {
    uint32_t device;
    int audio;          // stand-in answers
    uint32_t capFlags;  // the monitor's attributes
    int monitorSwitch;
    uint32_t caps;
  };
  // Bit 1 follows the audio answer. Monitor attribute 0x10 adds bit 0 for HDMI with audio, giving
  // 2 + 1 = 3, but gives nothing for the DVI output without audio. The HDTV reports 0x80 with
  // neither.
  const Row rows[] = {
      {kDevHdmi1, 1, 0, 0, 2},     {kDevHdmi1, 1, 0x10, 0, 3}, {kDevDvi, 0, 0x10, 0, 0},
      {kDevHdtv, 0, 0, 0, 0x80},   {kDevCrt, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    ZtgmStubSetResult("ZtgmDeviceHasHdAudio", r.audio);
    // The monitor attributes the detection found.
    ZtgmGetDeviceContextFromDeviceType(adapter(), r.device)->monitorAttributes = r.capFlags;
    ZtgmStubSetResult("ZtgmDeviceHasMonitorSwitch", r.monitorSwitch);
    uint32_t in[2] = {171, util(r.device)};
    uint32_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The buffer holds 16 bytes but only 8 are offered, so out[2] shows whether the driver writes
    // past the length it was given.
    const auto a = ioctl(0x232C34, in, 8, out, 8);
    EXPECT_EQ(a.status, 0u) << std::hex << r.device;
    EXPECT_EQ(a.information, 8u);
    EXPECT_EQ(out[0], r.caps) << std::hex << r.device;
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0xEEu);
  }
  // A CRT with a monitor-switch record adds 0x10 with two display controllers.
  ZtgmStubSetResult("ZtgmDeviceHasHdAudio", 0);
  ZtgmStubSetResult("ZtgmDeviceHasMonitorSwitch", 1);
  uint32_t in[2] = {171, util(kDevCrt2)};
  uint32_t out[2] = {};
  ioctl(0x232C34, in, 8, out, 8);
  // The expected value follows the adapter's own controller count, so the test holds on a board
  // with one controller as well.
  EXPECT_EQ(out[0], adapter()->sourceCount >= 2 ? 0x10u : 0u);

  // Two devices, none, or a short output: 122 with nothing written.
  struct Bad {
    uint32_t devices;
    uint32_t outBytes;
  };
  // The two-device mask and the empty mask come with a large enough output, so their refusal is
  // due to the mask alone; the last entry names one device but offers 4 bytes.
  for (const Bad& b : {Bad{util(kDevCrt) | util(kDevDvi), 8}, Bad{0, 8}, Bad{util(kDevCrt), 4}}) {
    uint32_t bin[2] = {171, b.devices};
    uint32_t bout[2] = {0xEE, 0xEE};
    EXPECT_EQ(ioctl(0x232C34, bin, 8, bout, b.outBytes).status, 122u);
    EXPECT_EQ(bout[0], 0xEEu);
  }
}

TEST_F(DeviceAudioThermal, GetPropertyByDeviceAndProperty) {
  // The read checks the supported mask, not whether anything is plugged in. Without these bits the
  // rows would be answered like the unsupported device at the end.
  adapter()->supportedDeviceMask |= kDevHdtv | kDevCrt | kDevHdmi1;
  adapter()->crtLcdMonitorEnable = 1;
  adapter()->displayOptionWord |= 1u << 29;
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevHdtv)->tvFormat = 0x1234;
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevHdmi1)->tail.hdmiAudioEnabled = 1;
  struct Row {
    uint32_t device, property;
    int audio;
    uint32_t status, value;
  };
  // A property can be accepted yet have no particular value, which reads as 0xFFFFFFFF with status
  // 0. A property the device does not have gives 87 and value 0, as property 1 does on HDMI once
  // the audio answer is 0.
  const Row rows[] = {
      {kDevHdmi1, 1, 1, 0, 1},           {kDevHdmi1, 2, 1, 0, 0xFFFFFFFFu}, {kDevHdmi1, 32, 1, 0, 0xFFFFFFFFu},
      {kDevHdmi1, 1, 0, 87, 0},          {kDevCrt, 16, 0, 0, 1},            {kDevCrt, 1, 0, 87, 0},
      {kDevHdtv, 4, 0, 0, 0xFFFFFFFFu},  {kDevHdtv, 1024, 0, 0, 0x1234},    {kDevHdtv, 128, 0, 0, 1},
      {kDevHdtv, 16, 0, 87, 0},
  };
  for (const Row& r : rows) {
    ZtgmStubSetResult("ZtgmDeviceHasHdAudio", r.audio);
    uint32_t in[3] = {172, util(r.device), r.property};
    uint32_t out[3] = {0xEE, 0xEE, 0xEE};
    const auto a = ioctl(0x232C38, in, 12, out, 8);
    EXPECT_EQ(a.status, r.status) << std::hex << r.device << " " << r.property;
    EXPECT_EQ(out[0], r.value) << std::hex << r.device << " " << r.property;
    // Holds for the rows answered 87 too: a refused property still returns two words, unlike an
    // unsupported device, which returns none.
    EXPECT_EQ(a.information, 8u);
    EXPECT_EQ(out[2], 0xEEu);
  }
  // The HDTV option read back after it is cleared.
  adapter()->displayOptionWord &= ~(1u << 29);
  {
    uint32_t in[3] = {172, util(kDevHdtv), 128};
    uint32_t out[2] = {0xEE, 0xEE};
    // The status matters here, because a refused property also writes 0 as its value.
    EXPECT_EQ(ioctl(0x232C38, in, 12, out, 8).status, 0u);
    EXPECT_EQ(out[0], 0u);
  }
  // A device the adapter does not support: 87, information 0, nothing written.
  adapter()->supportedDeviceMask &= ~kDevHdtv;
  uint32_t in[3] = {172, util(kDevHdtv), 128};
  uint32_t out[2] = {0xEE, 0xEE};
  const auto a = ioctl(0x232C38, in, 12, out, 8);
  EXPECT_EQ(a.status, 87u);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(out[0], 0xEEu);
  // The device is still unsupported, so 122 instead of 87 shows that the lengths are checked
  // before the device.
  EXPECT_EQ(ioctl(0x232C38, in, 12, out, 4).status, 122u);
  EXPECT_EQ(ioctl(0x232C38, in, 8, out, 8).status, 122u);
}

TEST_F(DeviceAudioThermal, HdAudioIsStoredInTheDeviceAndTheRegistry) {
  const uint32_t device = connected(kDeviceBitsAll);
  ASSERT_NE(device, 0u);
  ZtgmStubSetResult("ZtgmDeviceHasHdAudio", 1);
  adapter()->hostVendorId = 0x1234;
  // The value 3 has bits 0 and 1 set, so the stored result 1 shows the reduction. The array is
  // sent again further down, by then holding 1.
  uint32_t in[4] = {173, util(device), 1, 3};
  EXPECT_EQ(ioctl(0x232C3C, in, 16, nullptr, 0).status, 0u);
  EXPECT_EQ(in[3], 1u) << "the value is reduced to bit 0 in place";
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), device)->tail.hdmiAudioEnabled, 1u);
  std::string valueName;
  // The name varies with the output, so it is found by its 12-character ending. The size test also
  // keeps the subtraction from wrapping on shorter names.
  for (const std::string& n : ztplat::regValueNames(key()))
    if (n.size() > 12 && n.compare(n.size() - 12, 12, "AudioEnabled") == 0) valueName = n;
  ASSERT_FALSE(valueName.empty());
  EXPECT_EQ(registryDword(valueName.c_str()), 1);
  // With another host vendor the set stores the property but leaves the driver-installed value
  // unwritten.
  EXPECT_EQ(registryDword("HDAudioDriverInstalled"), -1);

  // Behind a host bridge of vendor 0x1D0B the first set installs the
  // audio driver and asks for enumeration again.
  adapter()->hostVendorId = 0x1D0B;
  adapter()->hdAudioDriverInstalled = 0;
  ZtgmStubLogReset();
  ZtgmStubSetResult("ZtgmDeviceHasHdAudio", 1);
  uint32_t off[4] = {173, util(device), 1, 0};
  // The status is an error code, yet the set has been carried out: the property's registry value
  // is 0 afterwards.
  EXPECT_EQ(ioctl(0x232C3C, off, 16, nullptr, 0).status, 0xC00002CEu);
  // (The codec refresh acts on the HD-audio chips 0x900F and 0x6122 only;
  // the display code's codec tests follow it.)
  EXPECT_EQ(registryDword("HDAudioDriverInstalled"), 1);
  EXPECT_EQ(adapter()->hdAudioDriverInstalled, 1u);
  EXPECT_EQ(registryDword(valueName.c_str()), 0);
  // The installed flag is now 1, so the same kind of request completes with plain success.
  EXPECT_EQ(ioctl(0x232C3C, in, 16, nullptr, 0).status, 0u);
  for (uint32_t property : {2u, 4u, 32u}) {
    uint32_t p[4] = {173, util(device), property, 1};
    // These properties answer 1 even with the audio answer on, unlike the 87 for a property that
    // does not belong to the device.
    EXPECT_EQ(ioctl(0x232C3C, p, 16, nullptr, 0).status, 1u) << property;
  }
}

TEST_F(DeviceAudioThermal, CrtMonitorSwitchAsksForANewVidPn) {
  const uint32_t crt = connected(kDevCrt | kDevCrt2);
  ASSERT_NE(crt, 0u) << "the default board has a CRT";
  ZtgmStubSetResult("ZtgmDeviceHasHdAudio", 0);
  // Starts from a known 0, so that the first request asks for the value already in force and the
  // second is a real change.
  adapter()->crtLcdMonitorEnable = 0;
  uint32_t same[4] = {173, util(crt), 16, 0};
  EXPECT_EQ(ioctl(0x232C3C, same, 16, nullptr, 0).status, 0u);
  EXPECT_EQ(registryDword("ZTGDW_CRT_LCD_MonitorEnable"), -1) << "no change, nothing written";
  EXPECT_EQ(adapter()->control.pendingChange, 0u);

  uint32_t on[4] = {173, util(crt), 16, 1};
  // A nonzero status does not mean the switch was refused: the registry value, the adapter field
  // and the pending change are all updated.
  EXPECT_EQ(ioctl(0x232C3C, on, 16, nullptr, 0).status, 0xC01E0303u);
  EXPECT_EQ(registryDword("ZTGDW_CRT_LCD_MonitorEnable"), 1);
  EXPECT_EQ(adapter()->crtLcdMonitorEnable, 1u);
  EXPECT_EQ(adapter()->control.pendingChange, 8u);
  uint32_t other[4] = {173, util(crt), 1, 1};
  EXPECT_EQ(ioctl(0x232C3C, other, 16, nullptr, 0).status, 87u);

  // A device that is not attached, or a short input: refused, nothing changed.
  const uint32_t absent = kDeviceBitsAll & ~adapter()->connectedDevices & (kDevCrt | kDevCrt2 | kDevDvi | kDevLcd);
  // Skipped when each of these outputs is attached; an empty mask would test a different refusal.
  if (absent) {
    uint32_t off[4] = {173, util(absent & (~absent + 1)), 16, 0};
    EXPECT_EQ(ioctl(0x232C3C, off, 16, nullptr, 0).status, 87u);
  }
  uint32_t shortIn[4] = {173, util(crt), 16, 0};
  // Twelve bytes end just before word 3, the value. Had the 0 there been used, the switch would
  // have gone back off.
  EXPECT_EQ(ioctl(0x232C3C, shortIn, 12, nullptr, 0).status, 122u);
  EXPECT_EQ(adapter()->crtLcdMonitorEnable, 1u);
}

TEST_F(DeviceAudioThermal, HdtvOptionBit) {
  // Setting a property needs the device connected, where reading it needs only the supported bit.
  adapter()->connectedDevices |= kDevHdtv;  // an HDTV plugged in
  ZtgmStubSetResult("ZtgmDeviceHasHdAudio", 0);
  adapter()->displayOptionWord &= ~(1u << 29);
  uint32_t set[4] = {173, util(kDevHdtv), 128, 1};
  EXPECT_EQ(ioctl(0x232C3C, set, 16, nullptr, 0).status, 0u);
  EXPECT_NE(adapter()->displayOptionWord & (1u << 29), 0u);
  // Only bit 0 of the value counts: 2 & 1 is 0, so this clears the option that the request above
  // set.
  uint32_t clear[4] = {173, util(kDevHdtv), 128, 2};
  EXPECT_EQ(ioctl(0x232C3C, clear, 16, nullptr, 0).status, 0u);
  EXPECT_EQ(adapter()->displayOptionWord & (1u << 29), 0u) << "2 is reduced to 0";
  uint32_t four[4] = {173, util(kDevHdtv), 4, 1};
  EXPECT_EQ(ioctl(0x232C3C, four, 16, nullptr, 0).status, 1u);
  // Property 1024 can be read on this device but not set, and so answers 87 rather than the 1 of
  // property 4.
  uint32_t bad[4] = {173, util(kDevHdtv), 1024, 1};
  EXPECT_EQ(ioctl(0x232C3C, bad, 16, nullptr, 0).status, 87u);
}

TEST_F(DeviceAudioThermal, ThermalValuesAndHistoryClear) {
  uint32_t item = 0x80000;
  uint32_t out[2] = {0xEE, 0xEE};
  auto a = ioctl(0x232C5C, &item, 4, out, 4);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 4u);
  EXPECT_EQ(out[0], 360u);
  EXPECT_EQ(out[1], 0xEEu);
  item = 3;  // no such item
  out[0] = 0xEE;
  a = ioctl(0x232C5C, &item, 4, out, 4);
  EXPECT_EQ(a.status, 0u);
  // An unknown item is not an error; the caller can tell it from a real reading only by the zero
  // length.
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(out[0], 0xEEu);
  // The length check comes first, so even the unknown item answers 122 when the output is under
  // four bytes.
  EXPECT_EQ(ioctl(0x232C5C, &item, 4, out, 2).status, 122u);

  // Item 128 of the set request clears the history the utility reads.
  AdapterThermalState& t = adapter()->thermal;
  // Any reading other than 0xFFFFFFFF will do, since that is the value a cleared entry holds. The
  // index is moved off 0 for the same reason.
  t.controlHistory[5] = 40;
  t.controlHistoryIndex = 5;
  uint32_t clear[4] = {159, 128, 0, 0};
  EXPECT_EQ(ioctl(0x232C60, clear, 16, nullptr, 0).status, 0u);
  EXPECT_EQ(t.controlHistory[5], 0xFFFFFFFFu);
  EXPECT_EQ(t.controlHistoryIndex, 0u);
  // Filled again so that a clear wrongly done by the short request below would show.
  t.controlHistory[5] = 40;
  EXPECT_EQ(ioctl(0x232C60, clear, 12, nullptr, 0).status, 122u) << "the value word lies past the input";
  EXPECT_EQ(t.controlHistory[5], 40u);
}

// Without the internal sensor the saving mode and thermal clock requests
// answer 1; short inputs 122.
TEST_F(DeviceAudioThermal, SavingModeAndThermalClockNeedTheSensor) {
  adapter()->thermal.controlOn = 0;
  uint32_t word = 1;
  EXPECT_EQ(ioctl(0x232C64, &word, 4, nullptr, 0).status, 1u);
  EXPECT_EQ(ioctl(0x232CAC, &word, 4, nullptr, 0).status, 1u);
  // Two bytes are too few for the word, and this is found before the sensor is looked at: the
  // answer is 122, not 1.
  EXPECT_EQ(ioctl(0x232C64, &word, 2, nullptr, 0).status, 122u);
  EXPECT_EQ(ioctl(0x232CAC, nullptr, 0, nullptr, 0).status, 122u);
  g_gpuPrinted.clear();
  // The trace line is printed even though the request ends in a refusal.
  ioctl(0x232CAC, &word, 4, nullptr, 0);
  EXPECT_NE(g_gpuPrinted.find("ZtStartIO - Set Thermal Clock\n"), std::string::npos);
}

TEST_F(DeviceAudioThermal, AdapterIdentityRecord) {
  // Larger than the longest answer asked for, 28 bytes, so the 0xEE fill shows where each one
  // stops.
  uint8_t out[40];
  std::memset(out, 0xEE, sizeof(out));
  uint32_t in[2] = {106, 0};
  auto a = ioctl(0x232CB0, in, 8, out, 16);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 16u);
  uint16_t id;
  std::memcpy(&id, out, 2);
  EXPECT_EQ(id, adapter()->deviceId);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(out[3], 0u);
  uint16_t words[8];
  std::memcpy(words, out, 16);
  // The record is read as 16-bit words, so index 2 is bytes 4 and 5.
  EXPECT_EQ(words[2], adapter()->subsystemVendorId);
  EXPECT_EQ(words[3], adapter()->subsystemId);
  EXPECT_EQ(words[5], adapter()->revisionByte);
  const uint16_t status = adapter()->pcieLinkStatus;
  // The two low hex digits come from the link status: 0x1011 gives (0x101 & 0xF) << 4 = 0x10 and
  // 0x1011 & 0xF = 1, so the word is 0x8111.
  EXPECT_EQ(words[6], 0x8100u | (((status >> 4) & 0xF) << 4) | (status & 0xF)) << "a PCI Express link";
  EXPECT_EQ(words[7], 0u);
  EXPECT_EQ(out[16], 0xEE) << "16 bytes only";
  // The answer's size follows the output length: the same request yields 16 or 28 bytes.
  a = ioctl(0x232CB0, in, 8, out, 28);
  EXPECT_EQ(a.information, 28u);
  EXPECT_EQ(out[24], 0u);
  EXPECT_EQ(out[28], 0xEE);
  // The earlier answers left data in the buffer; without a fresh fill, the check that the 12-byte
  // request writes nothing would prove nothing.
  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(ioctl(0x232CB0, in, 8, out, 12).status, 122u);
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
