// The display adapter stand-in: PCI configuration space (identity, BARs,
// capabilities, expansion ROM), an MMIO register file with byte, 16- and
// 32-bit access and per-register hooks, the VGA registers (also reached at
// MMIO 0x8000 + port), local video memory and an interrupt line. An adapter
// joins the kernel stand-in when it is created: its BARs enter the physical
// address space, its configuration space the PCI bus, its VGA ports the port
// space (primary adapter only), and its ROM the legacy window at 0xC0000
// (primary adapter only).
#pragma once

#include <cstdint>
#include <vector>

#include "ntddk/ntddk.h"

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// What a test or the simulator chooses about a board. The default is one
// discrete adapter of the first chip family, behind a root port on bus 0.
struct AdapterBoard {
  uint16_t vendorId = 0x5A74;
  uint16_t deviceId = 0x9045;
  uint16_t subsystemVendorId = 0x5A74;
  uint16_t subsystemId = 0x0001;
  uint8_t revision = 0x01;
  uint32_t classCode = 0x030000;  // display controller, VGA compatible
  uint64_t memorySize = 256ull << 20;  // local video memory in bytes
  // BAR layout: BAR0 the MMIO register file, BAR1 the video memory
  // (prefetchable; its size is the memory size rounded up to a power of two).
  uint32_t mmioBase = 0xFD000000u;
  uint32_t mmioSize = 0x80000u;
  uint32_t videoMemoryBase = 0xC0000000u;
  uint32_t romSize = 0x10000u;  // expansion ROM size (power of two)
  // PCI location; with a root port the adapter sits on its secondary bus.
  uint8_t bus = 1;
  uint8_t device = 0;
  bool behindRootPort = true;
  uint8_t rootPortDevice = 1;  // on bus 0, function 0
  // The host bridge at bus 0, device 0.
  uint16_t hostBridgeVendorId = 0x7A5A;
  uint16_t hostBridgeDeviceId = 0x0001;
  uint16_t hostBridgeSubsystemVendorId = 0x7A5A;
  uint16_t hostBridgeSubsystemId = 0x0001;
  // PCI Express link: lanes and speeds (1 = 2.5 GT/s, 2 = 5 GT/s).
  uint8_t linkWidth = 16;
  uint8_t linkSpeed = 1;
  uint8_t maxLinkSpeed = 2;
  uint8_t rootPortMaxLinkSpeed = 2;
  uint32_t interruptVector = 16;
  uint8_t interruptIrql = 8;
  bool primary = true;  // owns the legacy VGA ports and ROM window
};

struct ZtAdapter;

// Register spaces. MMIO offsets are bytes into BAR0; the VGA spaces are
// indexed by register index (sequencer 0x3C4/0x3C5, CRTC 0x3D4/0x3D5 or
// 0x3B4/0x3B5, graphics controller 0x3CE/0x3CF); kAdapterVgaPort is the plain
// port space 0x3B0-0x3DF (misc output, DAC and the index ports).
enum AdapterRegSpace : uint32_t {
  kAdapterMmio = 0,
  kAdapterVgaSeq = 1,
  kAdapterVgaCrtc = 2,
  kAdapterVgaGfx = 3,
  kAdapterVgaPort = 4,
};

// Hooks run on every access that overlaps their range, with the access's
// offset and size (1, 2 or 4). A read hook gets the stored value and returns
// what the access reads; a write hook gets the stored and the written value
// and returns what is stored (return newValue to store it unchanged).
typedef uint32_t (*AdapterReadHook)(void* context, ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset,
                                    uint32_t size, uint32_t stored);
typedef uint32_t (*AdapterWriteHook)(void* context, ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset,
                                     uint32_t size, uint32_t stored, uint32_t newValue);

ZTPLAT_API AdapterBoard adapterDefaultBoard();
// Creates an adapter and joins it to the kernel stand-in; null when its
// ranges, ports or PCI location conflict with an existing adapter or the
// board is unusable (zero memory, BARs above 4 GB).
ZTPLAT_API ZtAdapter* adapterCreate(const AdapterBoard& board);
ZTPLAT_API void adapterDestroy(ZtAdapter* adapter);
// The first adapter, created with the default board when none exists.
ZTPLAT_API ZtAdapter* adapterDefault();
ZTPLAT_API uint32_t adapterCount();
ZTPLAT_API ZtAdapter* adapterAt(uint32_t index);
ZTPLAT_API const AdapterBoard& adapterBoard(const ZtAdapter* adapter);

// PCI configuration space (256 bytes) as software sees it: reads and
// writes follow the registers' writable bits and BAR sizing. The bridge form
// reaches the bridge above the adapter (its root port, else the host bridge).
// Results are byte counts.
ZTPLAT_API uint32_t adapterPciConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterPciConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterBridgeConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterBridgeConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length);
// Sets configuration bytes regardless of writable bits (what the hardware
// itself changes, e.g. the link status).
ZTPLAT_API void adapterPciConfigPoke(ZtAdapter* adapter, uint32_t offset, const void* data, uint32_t length);
// Capability offsets in the adapter's configuration space.
constexpr uint32_t kAdapterPcieCapOffset = 0x40;
constexpr uint32_t kAdapterPmCapOffset = 0x80;
constexpr uint32_t kAdapterMsiCapOffset = 0xC0;

// The expansion ROM image (the default one has the ROM signature, the
// identity and an empty body). Reads beyond the image read zero bytes.
ZTPLAT_API uint32_t adapterRomRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API void adapterSetRomImage(ZtAdapter* adapter, const void* image, uint32_t length);

// Register access as the driver sees it (hooks run) and raw access to the
// stored values (no hooks). Sizes 1, 2 or 4; offsets out of range read 0 and
// drop writes.
ZTPLAT_API uint32_t adapterRegRead(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size);
ZTPLAT_API void adapterRegWrite(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value);
ZTPLAT_API uint32_t adapterRegPeek(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size);
ZTPLAT_API void adapterRegPoke(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value);
// Returns a hook id (> 0), 0 when the arguments are unusable.
ZTPLAT_API uint32_t adapterAddHook(ZtAdapter* adapter, AdapterRegSpace space, uint32_t first, uint32_t count,
                                   AdapterReadHook readHook, AdapterWriteHook writeHook, void* context);
ZTPLAT_API void adapterRemoveHook(ZtAdapter* adapter, uint32_t hookId);
// The 256-entry DAC palette, 3 bytes (red, green, blue; 6 or 8 bits as
// written) per entry.
ZTPLAT_API const uint8_t* adapterPalette(ZtAdapter* adapter);

// Local video memory and the physical addresses of the BARs.
ZTPLAT_API uint8_t* adapterVideoMemory(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterVideoMemorySize(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterMmioPhysical(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterVideoMemoryPhysical(ZtAdapter* adapter);

// The interrupt line: requests an interrupt on the adapter's vector; the
// service routine runs at the next pump of the kernel stand-in.
ZTPLAT_API void adapterRaiseInterrupt(ZtAdapter* adapter);

// Writes the translated resource list of the adapter (BAR0 and BAR1 as
// memory descriptors with the BAR flag, the VGA ports of a primary adapter,
// the interrupt) into the buffer. Returns the bytes needed; writes nothing
// when the buffer is too small.
ZTPLAT_API uint32_t adapterBuildResourceList(ZtAdapter* adapter, CM_RESOURCE_LIST* buffer, uint32_t bytes);

}  // namespace ztplat
