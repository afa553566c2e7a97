// The engine's system-memory buffers reached through the GART (fence
// buffer, ring, HW context slot buffer, coherent page, dummy page and the
// contiguous block), the default-state slots and shader area carved from the
// top of local memory, the packed-pixel outputs' scan-out buffers, and the
// single-adapter GART map and unmap operations.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

constexpr uint32_t kGartPageBytes = 4096;
// Driver buffer sizes in bytes.
constexpr uint32_t kContiguousBlockBytes = 0x4000000;
constexpr uint32_t kCoherentPageBytes = 0x1000;
constexpr uint32_t kFenceBufferBytes = 0x4000;
constexpr uint32_t kHwContextSlotBufferBytes = 0x3000;
constexpr uint32_t kSystemRingBytes = 0x40000;
constexpr uint32_t kDummyPageBytes = 0x1000;
// Local-memory carve: shader area and default-state slots below the top.
constexpr uint32_t kShaderCarveBytes = 0x46000;
constexpr uint32_t kShaderAreaOffset = 0x10000;  // from the shader base
constexpr uint32_t kShaderAreaBytes = 0x36000;
constexpr uint32_t kDefaultStateSlots = 16;
constexpr uint32_t kDefaultStateSlotBytes = 0x3000;
constexpr uint32_t kDefaultStateSlotBytesChip14 = 0x4200;
// The two scan-out buffers of each packed-pixel output 0-2, each as large
// as the output's largest converted picture (2560 x 2048 or, for output 2,
// 2048 x 2048 pixels of 32 bits).
constexpr uint32_t kPackedPixelScanOutOutputs = 3;
constexpr uint32_t kPackedPixelScanOutBytes[kPackedPixelScanOutOutputs] = {0x1400000, 0x1400000, 0x1000000};
constexpr uint32_t kPackedPixelScanOutAlign = 0x4000;
// Byte offset of the fence buffer's GPU address in the user-mode share buffer.
constexpr uint32_t kShareFenceGpuAddressByte = 312;
// First dwords of a fresh fence buffer.
constexpr uint32_t kFenceFillWord = 0xDEADBEEF;
// PCI device whose GART table the driver sets up itself.
constexpr uint32_t kFamilyOwnGartTable = 0x110F;

// One buffer of the driver: GPU address (high word 0), CPU mapping and
// its pages (MDL) or, for the contiguous block, its physical address.
struct ZtgmGartBuffer {
  uint32_t size;
  uint64_t gpuAddress;
  void* cpu;
  PMDL mdl;
  uint64_t physical;
};

struct ZtgmGartBufferSet {
  ZtgmGartBuffer contiguous;
  ZtgmGartBuffer coherentPage;
  ZtgmGartBuffer fence;
  ZtgmGartBuffer hwContextSlots;
  ZtgmGartBuffer ring;
  ZtgmGartBuffer dummy;
  ZtgmGartBuffer display;  // programmed into the display hardware by the adapter code
  uint64_t fencePage3Physical;
  uint64_t fencePage4Physical;
  // Local-memory carve (offsets in local memory = GPU addresses).
  uint32_t slotBytes;
  uint32_t defaultStateOffset;
  uint32_t shaderBase;
  uint8_t* defaultStateCpu;  // 16 slots + 64 KB above the shader base
  uint8_t* shaderArea;       // kShaderAreaBytes from shader base + 64 KB
};

// With packed-pixel support, the two reserved scan-out addresses of each
// output 0-2: the places the memory layout kept for them beyond the
// aperture (buffer b of output o at the layout's place 3 b + o) or, when all
// of local memory is visible and the layout kept none, the same six buffers
// taken from the top of the available memory. Without packed-pixel support,
// or when the available memory cannot hold them, every address is 0.
void ZtgmReservePackedPixelScanOut(AdapterContext* adapter);

// Entry ending (bits 3-0) of a mapping: coherent or not, by chip.
uint32_t ZtgmGartEntryEnding(const AdapterContext* adapter, bool coherent);
// Entries in front of the system-memory entries (chip 14: local memory).
uint32_t ZtgmGartLocalOffset(const AdapterContext* adapter);

NTSTATUS ZtgmAllocGartPages(uint32_t pages, AdapterContext* adapter, uint64_t* gpuAddress, void** cpuAddress,
                            PMDL* mdl, ULONG cacheType, BOOLEAN coherent);
NTSTATUS ZtgmAllocContiguousGart(AdapterContext* adapter, uint32_t pages, uint64_t lowest, uint64_t highest);
// Single-adapter map and unmap. A range outside the table writes nothing
// and returns FALSE.
BOOLEAN ZtgmGartMapMdlPages(AdapterContext* adapter, PMDL mdl, uint32_t pages, uint32_t* firstEntry, BOOLEAN coherent);
BOOLEAN ZtgmMapApertureSegmentPages(AdapterContext* adapter, PMDL mdl, uint32_t pages, uint32_t firstEntry,
                                    uint32_t firstMdlPage, BOOLEAN coherent);
BOOLEAN ZtgmUnmapApertureSegmentPages(AdapterContext* adapter, uint32_t pages, uint32_t firstEntry,
                                      uint64_t dummyPhysical, uint32_t highBits);
BOOLEAN ZtgmInitGartTable(AdapterContext* adapter);
BOOLEAN ZtgmGetGartEntryAddress(AdapterContext* adapter, uint32_t entry, uint64_t* address);
