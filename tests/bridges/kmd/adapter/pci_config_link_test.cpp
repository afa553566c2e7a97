// PCI configuration access classes, the capability walk, configuration
// restore and the link width and speed switches against the adapter stand-in.
#include <cstring>

#include "bios_binding_fixture.h"
#include "adapter/pci_config.h"

namespace k3_test {
namespace {

class PciConfig : public BareAdapter {
 protected:
  // An override hides the base version, so the base SetUp has to be called by hand, ahead of
  // Build. GoogleTest makes a new fixture object per test, so register and configuration pokes are
  // made on a board built for that test.
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
  }
};

// In this table the high nibble gives the width only when the low nibble is 1 or 2: 0x41 and 0x42
// both mean 4 lanes. 0x80 gives 0 because its low nibble is 0, and 0x21 gives 0 because 2 in the
// high nibble is no known width.
TEST(PciLinkWidth, DecodesTheWidthByte) {
  struct Case {
    UCHAR code;
    ULONG lanes;
  } cases[] = {{0x01, 16}, {0x11, 1}, {0x41, 4}, {0x81, 8}, {0x02, 16}, {0x12, 1}, {0x42, 4}, {0x82, 8},
               {0x03, 0},  {0x21, 0}, {0x80, 0}, {0x00, 0}, {0x10, 0}, {0x31, 0}};
  for (const Case& c : cases) EXPECT_EQ(ZtgmDecodePcieLinkWidth(c.code), c.lanes) << "code " << int(c.code);
}

TEST_F(PciConfig, LinkWidthIsReadFromTheRegister) {
  ztplat::adapterRegPoke(hardware, ztplat::kAdapterMmio, kPciLinkWidthRegister, 1, 0x41);
  EXPECT_EQ(ZtgmGetPcieLinkWidth(adapter), 4u);
}

TEST_F(PciConfig, TargetsOutsideTheAccessClassesAreRefused) {
  // {0, 1, 0} is refused only while no root port is recorded: RootPortIsFoundAndRecorded reads the
  // same address successfully after ZtgmSaveRootPortConfig.
  struct Case {
    ULONG bus, device, function;
  } refused[] = {{adapter->busNumber, adapter->pciDeviceNumber, 1}, {5, 0, 0}, {0, 1, 0}, {0, 0, 2}};
  for (const Case& c : refused) {
    ClearPrinted();
    // The pattern shows that a refused read leaves the caller's buffer untouched, so a caller that
    // ignores the FALSE would go on with its old contents.
    uint32_t value = 0xA5A5A5A5u;
    EXPECT_FALSE(ZtgmReadPciCfgSpace(adapter, c.bus, c.device, c.function, 0, 4, &value));
    EXPECT_EQ(value, 0xA5A5A5A5u);
    EXPECT_NE(Printed().find("ZtgmReadPciCfgSpace: This call is not valid in Vista O/S.  Returning FALSE;\n"),
              std::string::npos);
    EXPECT_FALSE(ZtgmWritePciCfgSpace(adapter, c.bus, c.device, c.function, 0x40, 4, &value));
    EXPECT_NE(Printed().find("ZtgmWritePciCfgSpace: This call is not valid in Vista O/S.  Returning FALSE;\n"),
              std::string::npos);
  }
  ClearPrinted();
  ULONG dword = 0;
  EXPECT_FALSE(ZtgmbReadPciConfig(adapter, 7, 0, &dword));
  EXPECT_NE(Printed().find("ZtgmbReadPciConfig: This call is not valid in Vista O/S.  Returning FALSE;\n"),
            std::string::npos);
}

TEST_F(PciConfig, AdapterAndBridgeClassesRead) {
  // Four bytes at offset 0 fill the vendor id first and the device id second.
  uint16_t ids[2] = {};
  ASSERT_TRUE(ZtgmReadPciCfgSpace(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 0, 4, ids));
  EXPECT_EQ(ids[0], 0x5A74);
  EXPECT_EQ(ids[1], 0x9045);
  // The dword at 0x0C carries the header type in bits 16-23. The mask 0x7F drops the
  // multi-function bit, and 1 is the PCI-to-PCI bridge layout.
  ULONG bridge = 0;
  ASSERT_TRUE(ZtgmbReadPciConfig(adapter, 0, 0x0C, &bridge));
  EXPECT_EQ((bridge >> 16) & 0x7F, 1u) << "the bridge above the adapter has a bridge header";
  // The byte reader has no separate failure result: this target is in the refused list of the test
  // above, and the caller sees a plain 0.
  EXPECT_EQ(ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 1, 0), 0)
      << "function 1 reads as 0";
}

TEST_F(PciConfig, RootPortIsFoundAndRecorded) {
  ASSERT_TRUE(ZtgmSaveRootPortConfig(adapter));
  EXPECT_TRUE(adapter->rootPortKnown);
  EXPECT_EQ(adapter->rootPortBus, 0u);
  EXPECT_EQ(adapter->rootPortDevice, 1u);
  EXPECT_EQ(adapter->rootPortFunction, 0u);
  EXPECT_NE(adapter->rootPortPcieCap, 0u);
  // Byte 0x19 of a bridge header is the secondary bus number. Its match with the adapter's bus
  // shows that the recorded port is the one leading to this adapter.
  EXPECT_EQ(adapter->rootPortConfig[0x19], adapter->busNumber) << "secondary bus of the copy";
  uint8_t header = 0;
  ASSERT_TRUE(ZtgmReadPciCfgSpace(adapter, 0, 1, 0, 0x0E, 1, &header)) << "the HAL class now reaches it";
  EXPECT_EQ(header & 0x7F, 1);
}

TEST_F(PciConfig, RootPortWithoutDeviceFailsSilently) {
  // Setting the root port fields by hand lets 0:9.0 pass the access check, so the read gets as far
  // as the HAL. Two bytes for a 256-byte request then count as failure, but without the message
  // that a refused target prints.
  adapter->rootPortKnown = 1;
  adapter->rootPortBus = 0;
  adapter->rootPortDevice = 9;  // empty slot: the HAL answers 2 bytes
  uint8_t block[256];
  ClearPrinted();
  EXPECT_FALSE(ZtgmReadPciCfgSpace(adapter, 0, 9, 0, 0, sizeof(block), block));
  EXPECT_EQ(Printed(), "");
}

TEST_F(PciConfig, LinkInfoComesFromTheExpressCapability) {
  ASSERT_TRUE(ZtgmGetPcieLinkInfo(adapter));
  // Bits 0-3 of the link status are the speed and bits 4-9 the width, so Gen1 with 16 lanes reads
  // as 0x101 in these bits: 0x101 & 0xF is 1, and (0x101 >> 4) & 0x3F is 16.
  EXPECT_EQ(adapter->pcieLinkStatus & 0xF, 1) << "Gen1 speed";
  EXPECT_EQ((adapter->pcieLinkStatus >> 4) & 0x3F, 16) << "16 lanes";
  // A capability list without the express capability.
  uint8_t none = 0;
  // Offset 0x34 points to the first capability; 0 there means an empty list.
  ztplat::adapterPciConfigPoke(hardware, 0x34, &none, 1);
  ClearPrinted();
  EXPECT_FALSE(ZtgmGetPcieLinkInfo(adapter));
  EXPECT_NE(Printed().find("ERROR! PCI Express caps pointer does not point to PCI Express registers.\n"),
            std::string::npos);
}

TEST_F(PciConfig, CapabilityWalkEndsOnALoopingList) {
  // Two capabilities that point at each other and are not the express one.
  uint8_t a[2] = {0x05, 0xE0};
  uint8_t b[2] = {0x05, 0xD0};
  uint8_t start = 0xD0;
  ztplat::adapterPciConfigPoke(hardware, 0xD0, a, 2);
  ztplat::adapterPciConfigPoke(hardware, 0xE0, b, 2);
  ztplat::adapterPciConfigPoke(hardware, 0x34, &start, 1);
  // The second byte of each entry is the next pointer, so the walk goes 0xD0, 0xE0, 0xD0 and so
  // on. It can return only if it limits its steps or notices the repeat; without that this test
  // would hang instead of failing.
  EXPECT_FALSE(ZtgmGetPcieLinkInfo(adapter));
}

TEST_F(PciConfig, MemoryDecodeFollowsTheArgument) {
  // The repeated 1 covers a call that finds decode already enabled. Bit 1 of the command register
  // at offset 4 is the memory space enable.
  for (ULONG enable : {0u, 1u, 1u, 0u}) {
    EXPECT_TRUE(ZtgmSetPciMemoryDecode(adapter, enable));
    uint16_t command = 0;
    ztplat::adapterPciConfigRead(hardware, 4, &command, 2);
    EXPECT_EQ((command >> 1) & 1, enable);
  }
}

TEST_F(PciConfig, RestoreWithEmptyMaskOnlyAnnouncesItself) {
  uint8_t saved[256] = {};
  uint8_t mask[256] = {};
  ClearPrinted();
  EXPECT_TRUE(ZtgmRestorePciCfgSpace(adapter, saved, mask));
  std::string text = Printed();
  EXPECT_NE(text.find("ZtgmRestorePciCfgSpace Called!\n"), std::string::npos);
  EXPECT_EQ(text.find("Write PCI"), std::string::npos);
}

TEST_F(PciConfig, RestoreConvertsA64BitBarBlockTo32Bit) {
  uint8_t current = ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 0x14);
  ASSERT_EQ(current & 0x6, 0) << "the stand-in's BAR1 is a 32-bit BAR";
  uint8_t saved[256];
  ztplat::adapterPciConfigRead(hardware, 0, saved, 256);
  // Value 0x4 in the BAR type bits means 64-bit, while the device reports a 32-bit BAR1. This
  // disagreement between the saved block and the device is what starts the conversion.
  saved[0x14] = static_cast<uint8_t>((current & ~0x6) | 0x4);
  saved[0xC2] = 0x80;
  saved[0xCC] = 0x34;
  saved[0xCD] = 0x12;
  uint8_t mask[256] = {};
  // A nonzero mask byte selects an offset for writing. After the conversion 0x34 and 0x12 move
  // from 0xCC and 0xCD down to 0xC8 and 0xC9, their old places become 0, and 0x80 at 0xC2 is
  // cleared.
  for (int offset : {0x14, 0xC2, 0xC8, 0xC9, 0xCC, 0xCD}) mask[offset] = 1;
  ClearPrinted();
  EXPECT_TRUE(ZtgmRestorePciCfgSpace(adapter, saved, mask));
  std::string text = Printed();
  EXPECT_NE(text.find("ZtgmRestorePciCfgSpace: Convert 64-bit PCI cfg to 32-bit PCI cfg!\n"), std::string::npos);
  char line[96];
  std::snprintf(line, sizeof(line), "Write PCI %x.%x.0 offset 14 to 0x%02x!", adapter->busNumber,
                adapter->pciDeviceNumber, current & ~0x6 & 0xFF);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find("offset c2 to 0x00!"), std::string::npos);
  EXPECT_NE(text.find("offset c8 to 0x34!"), std::string::npos);
  EXPECT_NE(text.find("offset c9 to 0x12!"), std::string::npos);
  EXPECT_NE(text.find("offset cc to 0x00!"), std::string::npos);
  EXPECT_NE(text.find("offset cd to 0x00!"), std::string::npos);
  EXPECT_EQ(saved[0xCC], 0x34) << "the caller's block is not changed";
}

TEST_F(PciConfig, SpeedSwitches) {
  ASSERT_TRUE(Bind());
  // Already at the wanted speed.
  ClearPrinted();
  EXPECT_TRUE(ZtgmSwitchToPcieGen1(adapter));
  EXPECT_NE(Printed().find("Grapics already works on Gen1 Speed\n"), std::string::npos);
  // A Gen1-only chip refuses Gen2 without touching the link.
  ztplat::biosSetRegister(8, 0xF0, 1);
  ztplat::biosClearCallLog();
  ClearPrinted();
  EXPECT_FALSE(ZtgmSwitchToPcieGen2(adapter));
  EXPECT_NE(Printed().find("  Graphics Only Supports Gen1"), std::string::npos);
  EXPECT_EQ(ztplat::biosCallCount("CBiosWriteReg"), 0u);
  // At Gen2 with the Gen1-only bit set, Gen1 is reported as reached.
  uint8_t status = 0x02;
  // Only the low status byte is replaced. The speed becomes 2, while the 1 that stands for 16
  // lanes sits in bit 8 and survives.
  ztplat::adapterPciConfigPoke(hardware, kPciLinkStatusOffset, &status, 1);
  ztplat::biosClearCallLog();
  EXPECT_TRUE(ZtgmSwitchToPcieGen1(adapter));
  EXPECT_EQ(ztplat::biosCallCount("CBiosWriteReg"), 0u);
  // An unknown speed is an error.
  status = 0x03;
  ztplat::adapterPciConfigPoke(hardware, kPciLinkStatusOffset, &status, 1);
  ClearPrinted();
  EXPECT_FALSE(ZtgmSwitchToPcieGen2(adapter));
  EXPECT_NE(Printed().find("  PCIE Gen Speed Error: Gen Speed = 0x0003\n"), std::string::npos);
}

TEST_F(PciConfig, Gen2NeedsTheRootPort) {
  ASSERT_TRUE(Bind());
  ClearPrinted();
  // The Gen1-only bit is not set here, so the refusal comes from the host side.
  // ZtgmSaveRootPortConfig has to run before a Gen2 switch can get past this point.
  EXPECT_FALSE(ZtgmSwitchToPcieGen2(adapter)) << "root port not recorded yet";
  EXPECT_NE(Printed().find("  Host Bridge doesn't support Gen2\n"), std::string::npos);
}

}  // namespace
}  // namespace k3_test
