// DDC/CI channels over an output's DDC bus: open and close rules, the I2C
// addresses each direction accepts, and the transfers the video-BIOS
// library sees.
#include "control_fixture.h"
#include "ztbios_control.h"

namespace {

// Passed to the open call as four 32-bit words. An open with it succeeds, while a change of one
// bit in word 2 is answered with 6.
constexpr uint32_t kId[4] = {0xB3C5A406u, 0x44FF6FF9u, 0x9F22FA85u, 0x689B7286u};
// Used only for an open while the channel is already taken, so the busy answer cannot come from
// repeating the same identifier.
constexpr uint32_t kId2[4] = {0x1956DD85u, 0x42A208E3u, 0x21A6F8A1u, 0xA01630A0u};

class DdcCi : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // TV and HDTV are masked out because opening a channel on a lit TV answers 0xFFFFFFFF, which
    // would fail the tests that need a successful open.
    const uint32_t set = adapter()->activeDevices & ~(kDevTv | kDevHdtv);
    // Keeps the lowest set bit, since the calls take a single output: for 0x21, ~0x21 + 1 ends in
    // 0xDF, and the AND leaves 0x01.
    device_ = set & (~set + 1);
    ASSERT_NE(device_, 0u) << "the default board lights an output";
  }
  uint32_t device_ = 0;
};

TEST_F(DdcCi, OpenTwiceIsBusyCloseWithoutOpenIsABadHandle) {
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(DDCCII2CClose(adapter(), device_, 0), 1u);
  EXPECT_NE(g_gpuPrintedErrors.find("DDCCII2CClose - ERROR_I2C_BUS_BADHANDLE"), std::string::npos);
  EXPECT_EQ(DDCCII2COpen(adapter(), device_, 0, kId), 0u);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), device_)->ddcCiOpen, 1u);
  g_gpuPrintedErrors.clear();
  // The refused second open must leave the first one standing: the close below still answers 0,
  // and only the close after that is a bad handle again. Opens are not counted.
  EXPECT_EQ(DDCCII2COpen(adapter(), device_, 0, kId2), 2u);
  EXPECT_NE(g_gpuPrintedErrors.find("device I2C busy!!\n"), std::string::npos);
  EXPECT_EQ(DDCCII2CClose(adapter(), device_, 0), 0u);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), device_)->ddcCiOpen, 0u);
  EXPECT_EQ(DDCCII2CClose(adapter(), device_, 0), 1u);
}

TEST_F(DdcCi, OpenRefusals) {
  // One byte of the identifier differs.
  uint32_t id[4];
  std::memcpy(id, kId, sizeof(id));
  // Bit 8 lies in the second byte of the word, so 0x9F22FA85 becomes 0x9F22FB85.
  id[2] ^= 0x100;
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(DDCCII2COpen(adapter(), device_, 0, id), 6u);
  EXPECT_NE(g_gpuPrintedErrors.find("DDCCII2COpen - invalid GUID!!\n"), std::string::npos);
  // An output that is not lit, several bits, none.
  const uint32_t off = kDeviceBitsAll & ~adapter()->activeDevices & ~(kDevTv | kDevHdtv);
  // With no unlit output the second mask below would shrink to device_ alone, and that open would
  // succeed instead of answering 7.
  ASSERT_NE(off, 0u);
  for (uint32_t device : {off & (~off + 1), device_ | (off & (~off + 1)), 0u, 0x80u}) {
    EXPECT_EQ(DDCCII2COpen(adapter(), device, 0, kId), 7u) << std::hex << device;
  }
  // A lit TV output.
  adapter()->activeDevices |= kDevTv;
  // The identifier is valid and the output is lit, so this answer is distinct from the 7 for an
  // unlit or ambiguous mask.
  EXPECT_EQ(DDCCII2COpen(adapter(), kDevTv, 0, kId), 0xFFFFFFFFu);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), kDevTv)->ddcCiOpen, 0u);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), device_)->ddcCiOpen, 0u);
}

TEST_F(DdcCi, TransmitAndReceiveAddresses) {
  uint8_t message[4] = {0x51, 0x82, 0x01, 0x10};
  // Not open: bad handle, the library sees nothing.
  ztplat::biosClearCallLog();
  // Both addresses are ones their direction accepts once the channel is open, so the 1 can only
  // come from the missing open.
  EXPECT_EQ(DDCCII2CTransmit(adapter(), device_, 0, 0x6E, 4, message), 1u);
  EXPECT_EQ(DDCCII2CReceive(adapter(), device_, 0, 0x6F, 0, 4, message), 1u);
  EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataWrite") + ztplat::biosCallCount("CBiosI2CDataRead"), 0u);

  ASSERT_EQ(DDCCII2COpen(adapter(), device_, 0, kId), 0u);
  struct Row {
    uint32_t address;
    uint32_t transmit, receive;
  };
  // 0x6E and 0x6F are one I2C device address with the read bit clear and set, and each direction
  // takes only its own form. Transmit also takes 0xA0.
  const Row rows[] = {{0x6E, 0, 3}, {0x6F, 3, 0}, {0x74, 3, 3}, {0x75, 3, 3}, {0x76, 3, 3}, {0x77, 3, 3}, {0xA0, 0, 3}};
  ztplat::biosBoard().i2cReadData = {0x6E, 0x88, 0x02};
  for (const Row& r : rows) {
    ztplat::biosClearCallLog();
    EXPECT_EQ(DDCCII2CTransmit(adapter(), device_, 0, r.address, 4, message), r.transmit) << std::hex << r.address;
    // A refused address must be stopped before the library is called, so the count is 0 and not
    // merely a failed transfer.
    EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataWrite"), r.transmit == 0 ? 1u : 0u);
    uint8_t reply[8] = {};
    EXPECT_EQ(DDCCII2CReceive(adapter(), device_, 0, r.address, 0, 8, reply), r.receive) << std::hex << r.address;
    EXPECT_EQ(ztplat::biosCallCount("CBiosI2CDataRead"), r.receive == 0 ? 1u : 0u);
    if (r.receive == 0) EXPECT_EQ(reply[1], 0x88);
  }
  // The last accepted transmit is the one to 0xA0; its bytes arrive unchanged and without the
  // address in front.
  EXPECT_EQ(ztplat::biosLastI2CWrite(), std::vector<uint8_t>(message, message + 4));

  // A reply longer than the buffer: 5 with the length-first flag, a failed
  // transfer without it.
  ztplat::biosBoard().i2cReadData = std::vector<uint8_t>(16, 0x33);
  uint8_t small[4] = {};
  // The 16-byte reply cannot fit in 4 bytes. Even so, the first reply byte is stored in the buffer
  // along with the error.
  EXPECT_EQ(DDCCII2CReceive(adapter(), device_, 0, 0x6F, 1, 4, small), 5u);
  EXPECT_EQ(small[0], 0x33);
  EXPECT_EQ(DDCCII2CReceive(adapter(), device_, 0, 0x6F, 0, 4, small), 4u);
}

TEST_F(DdcCi, OverrideCapableOutputs) {
  const uint32_t saved = adapter()->activeDevices;
  struct Row {
    uint32_t active;
    BOOLEAN capable;
  };
  // One capable output is enough, as the DVI4 and LCD pair shows, and an empty mask has none.
  const Row rows[] = {{kDevCrt, TRUE},  {kDevLcd, FALSE}, {kDevTv | kDevHdtv, FALSE}, {kDevDp6, TRUE},
                      {kDevHdmi1, FALSE}, {kDevDvi4 | kDevLcd, TRUE}, {0, FALSE}};
  for (const Row& r : rows) {
    adapter()->activeDevices = r.active;
    EXPECT_EQ(ZtgmHasOverrideCapableDevice(adapter()), r.capable) << std::hex << r.active;
  }
  adapter()->activeDevices = saved;
}

}  // namespace
