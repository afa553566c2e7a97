// The adapter stand-in: identity and BARs in configuration space, registers
// reached through mapped MMIO with hooks, the VGA window, the PCI bus around
// the adapter and the interrupt line.
#include <gtest/gtest.h>

#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    adapter_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(adapter_, nullptr);
  }
  void TearDown() override { adapterDestroy(adapter_); }
  ZtAdapter* adapter_ = nullptr;
};

uint32_t read32(ZtAdapter* a, uint32_t offset) {
  uint32_t v = 0;
  EXPECT_EQ(adapterPciConfigRead(a, offset, &v, 4), 4u);
  return v;
}

TEST_F(Adapter, ConfigurationSpaceCarriesIdentityAndSizesBars) {
  const AdapterBoard& b = adapterBoard(adapter_);
  EXPECT_EQ(read32(adapter_, 0x00), (uint32_t(b.deviceId) << 16) | b.vendorId);
  EXPECT_EQ(read32(adapter_, 0x08) >> 8, 0x030000u);
  EXPECT_EQ(read32(adapter_, 0x2C), (uint32_t(b.subsystemId) << 16) | b.subsystemVendorId);
  // BAR sizing: all ones reads back the size mask; restoring the base decodes again.
  const uint32_t ones = 0xFFFFFFFFu;
  adapterPciConfigWrite(adapter_, 0x10, &ones, 4);
  EXPECT_EQ(read32(adapter_, 0x10), ~(b.mmioSize - 1));
  adapterPciConfigWrite(adapter_, 0x14, &ones, 4);
  EXPECT_EQ(read32(adapter_, 0x14), ~((256u << 20) - 1) | 0x8u);
  adapterPciConfigWrite(adapter_, 0x10, &b.mmioBase, 4);
  const uint32_t vram = b.videoMemoryBase;
  adapterPciConfigWrite(adapter_, 0x14, &vram, 4);
  EXPECT_EQ(read32(adapter_, 0x10), b.mmioBase);
  EXPECT_NE(ntosPhysicalToHost(b.mmioBase, 4), nullptr);
  // The identity is read-only.
  const uint32_t junk = 0x12345678;
  adapterPciConfigWrite(adapter_, 0x00, &junk, 4);
  EXPECT_EQ(read32(adapter_, 0x00) & 0xFFFF, b.vendorId);
  // Memory decode off: the BARs leave the physical address space.
  uint16_t command = 0x0005;
  adapterPciConfigWrite(adapter_, 0x04, &command, 2);
  EXPECT_EQ(ntosPhysicalToHost(b.mmioBase, 4), nullptr);
  command = 0x0007;
  adapterPciConfigWrite(adapter_, 0x04, &command, 2);
  EXPECT_NE(ntosPhysicalToHost(b.videoMemoryBase + 4096, 4), nullptr);
  // Capability list: PCI Express first, link status with the board's width.
  uint8_t next = 0;
  adapterPciConfigRead(adapter_, 0x34, &next, 1);
  EXPECT_EQ(next, kAdapterPcieCapOffset);
  EXPECT_EQ((read32(adapter_, kAdapterPcieCapOffset + 0x10) >> 16 >> 4) & 0x3F, b.linkWidth);
}

struct HookLog {
  uint32_t reads = 0;
  std::vector<uint32_t> writes;
};

uint32_t statusRead(void* context, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored) {
  ++static_cast<HookLog*>(context)->reads;
  return stored | 0x80000000u;
}

uint32_t clearOnWrite(void* context, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored, uint32_t value) {
  static_cast<HookLog*>(context)->writes.push_back(value);
  return stored & ~value;  // write-one-to-clear
}

TEST_F(Adapter, MappedRegistersRunHooksAtEveryWidth) {
  const AdapterBoard& b = adapterBoard(adapter_);
  PHYSICAL_ADDRESS phys;
  phys.QuadPart = b.mmioBase;
  volatile UCHAR* mmio = static_cast<volatile UCHAR*>(MmMapIoSpace(phys, b.mmioSize, MmNonCached));
  ASSERT_NE(mmio, nullptr);
  HookLog log;
  ASSERT_NE(adapterAddHook(adapter_, kAdapterMmio, 0x8504, 4, statusRead, clearOnWrite, &log), 0u);
  adapterRegPoke(adapter_, kAdapterMmio, 0x8504, 4, 0x0000000F);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(mmio + 0x8504)), 0x8000000Fu);
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(mmio + 0x8504), 0x3);
  EXPECT_EQ(adapterRegPeek(adapter_, kAdapterMmio, 0x8504, 4), 0xCu);
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x8506), 0x00u);  // the hook sees a byte access inside its range
  EXPECT_EQ(log.reads, 2u);
  EXPECT_EQ(log.writes, std::vector<uint32_t>{0x3});
  // Plain registers without hooks, 8/16/32 bits, little-endian.
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(mmio + 0x30000), 0xBEEF);
  WRITE_REGISTER_UCHAR(mmio + 0x30002, 0x12);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(mmio + 0x30000)), 0x0012BEEFu);
  MmUnmapIoSpace(const_cast<UCHAR*>(mmio), b.mmioSize);
  EXPECT_EQ(ntosMappedIoCount(), 0u);
}

TEST_F(Adapter, VgaIndexedRegistersThroughPortsAndTheMmioWindow) {
  const AdapterBoard& b = adapterBoard(adapter_);
  PHYSICAL_ADDRESS phys;
  phys.QuadPart = b.mmioBase;
  volatile UCHAR* mmio = static_cast<volatile UCHAR*>(MmMapIoSpace(phys, b.mmioSize, MmNonCached));
  ASSERT_NE(mmio, nullptr);
  // Sequencer 0x47 written through a 16-bit index/data write on the window...
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(mmio + 0x83C4), 0x5A47);
  EXPECT_EQ(adapterRegPeek(adapter_, kAdapterVgaSeq, 0x47, 1), 0x5Au);
  // ...and read back through the ports.
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C4), 0x47);
  EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C5)), 0x5A);
  // CRTC through the ports, read through the window.
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D4), 0x67);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3D5), 0x06);
  WRITE_REGISTER_UCHAR(mmio + 0x83D4, 0x67);
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x83D5), 0x06);
  // DAC palette with auto-increment, into IGA2's table (SR47 0x5A selects
  // it), then with SR47 bits 0-1 at 1 into IGA1's.
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C8), 1);
  for (UCHAR v : {10, 20, 30, 40}) WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C9), v);
  EXPECT_EQ(adapterLut(adapter_, 1)[3], 10);
  EXPECT_EQ(adapterLut(adapter_, 1)[6], 40);
  EXPECT_EQ(adapterPalette(adapter_)[3], 0);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(mmio + 0x83C4), 0x5947);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C8), 1);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C9), 50);
  EXPECT_EQ(adapterPalette(adapter_)[3], 50);
  EXPECT_EQ(adapterLut(adapter_, 1)[3], 10);
  // Select 3 (and 0) reach IGA1's table too.
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(mmio + 0x83C4), 0x5B47);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C8), 1);
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x3C9), 60);
  EXPECT_EQ(adapterPalette(adapter_)[3], 60);
  EXPECT_EQ(adapterLut(adapter_, 1)[3], 10);
  EXPECT_EQ(adapterLut(adapter_, 2), nullptr);
  // Port 0x80 is logged; unclaimed ports read all ones.
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x80), 0x10);
  EXPECT_EQ(ntosPort80Codes(), std::vector<uint8_t>{0x10});
  EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x2F8)), 0xFF);
  MmUnmapIoSpace(const_cast<UCHAR*>(mmio), b.mmioSize);
}

TEST_F(Adapter, BusAroundTheAdapterAndLegacyRomWindow) {
  const AdapterBoard& b = adapterBoard(adapter_);
  // The root port reports the adapter's bus as its secondary bus.
  uint32_t dword = 0;
  EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, 0, b.rootPortDevice, &dword, 0x18, 4), 4u);
  EXPECT_EQ((dword >> 8) & 0xFF, b.bus);
  EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, 0, b.rootPortDevice, &dword, 0x0C, 4), 4u);
  EXPECT_EQ((dword >> 16) & 0x7F, 0x01u);
  // An empty slot reads 2 bytes of all ones; a bus nobody uses reads nothing.
  uint16_t vendor = 0;
  EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, 0, 9, &vendor, 0, 2), 2u);
  EXPECT_EQ(vendor, 0xFFFF);
  EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, 77, 0, &vendor, 0, 2), 0u);
  // Configuration mechanism 1 reaches the adapter.
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(0xCF8), 0x80000000u | (uint32_t(b.bus) << 16) | (uint32_t(b.device) << 11));
  EXPECT_EQ(READ_PORT_ULONG(reinterpret_cast<PULONG>(0xCFC)), (uint32_t(b.deviceId) << 16) | b.vendorId);
  // The host bridge answers at 0:0.0 through the adapter's bridge access when the adapter is on bus 0 only;
  // here the bridge above is the root port.
  EXPECT_EQ(adapterBridgeConfigRead(adapter_, 0x19, &vendor, 1), 1u);
  EXPECT_EQ(vendor & 0xFF, b.bus);
  // The ROM shows at 0xC0000 with its signature.
  PHYSICAL_ADDRESS rom;
  rom.QuadPart = 0xC0000;
  UCHAR* window = static_cast<UCHAR*>(MmMapIoSpace(rom, 0x10000, MmNonCached));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window[0], 0x55);
  EXPECT_EQ(window[1], 0xAA);
  MmUnmapIoSpace(window, 0x10000);
  // A second adapter at the same place is refused.
  EXPECT_EQ(adapterCreate(b), nullptr);
}

BOOLEAN isr(PKINTERRUPT, PVOID context) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  adapterRegPoke(a, kAdapterMmio, 0x8540, 4, adapterRegPeek(a, kAdapterMmio, 0x8540, 4) + 1);
  return TRUE;
}

TEST_F(Adapter, InterruptLineReachesTheServiceRoutineThroughThePump) {
  std::vector<uint8_t> list(adapterBuildResourceList(adapter_, nullptr, 0));
  CM_RESOURCE_LIST* resources = reinterpret_cast<CM_RESOURCE_LIST*>(list.data());
  ASSERT_EQ(adapterBuildResourceList(adapter_, resources, static_cast<uint32_t>(list.size())), list.size());
  const CM_PARTIAL_RESOURCE_LIST& partial = resources->List[0].PartialResourceList;
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* d = partial.PartialDescriptors;
  EXPECT_EQ(d[0].Type, CmResourceTypeMemory);
  EXPECT_TRUE(d[0].Flags & CM_RESOURCE_MEMORY_BAR);
  EXPECT_EQ(static_cast<uint64_t>(d[1].u.Memory.Start.QuadPart), adapterVideoMemoryPhysical(adapter_));
  const CM_PARTIAL_RESOURCE_DESCRIPTOR& irq = d[partial.Count - 1];
  ASSERT_EQ(irq.Type, CmResourceTypeInterrupt);
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&interrupt, isr, adapter_, nullptr, irq.u.Interrupt.Vector,
                               static_cast<KIRQL>(irq.u.Interrupt.Level), static_cast<KIRQL>(irq.u.Interrupt.Level),
                               LevelSensitive, TRUE, 1, FALSE),
            STATUS_SUCCESS);
  adapterRaiseInterrupt(adapter_);
  EXPECT_EQ(adapterRegPeek(adapter_, kAdapterMmio, 0x8540, 4), 0u);
  ntosRunDpcs();
  EXPECT_EQ(adapterRegPeek(adapter_, kAdapterMmio, 0x8540, 4), 1u);
  IoDisconnectInterrupt(interrupt);
}

}  // namespace
