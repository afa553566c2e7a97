// The CIL resource record and its sub-records, as far as the layout needs
// them: the resource, one record per subresource (mip level of an array slice,
// or mip level of a volume), one slice record per slice of a subresource, and
// the allocation record. Creation fills the descriptor fields and carves the
// arrays; the layout fills the rest.
#pragma once
#include <cstdint>

namespace zticd {

// Dimensions.
constexpr uint32_t kCilDimBuffer = 1;
constexpr uint32_t kCilDimTex1D = 2;
constexpr uint32_t kCilDimTex2D = 3;
constexpr uint32_t kCilDimVolume = 4;
constexpr uint32_t kCilDimCube = 5;

// Usage flags.
constexpr uint32_t kCilUsageColour = 0x1;
constexpr uint32_t kCilUsageDepth = 0x2;
constexpr uint32_t kCilUsageStencil = 0x4;
constexpr uint32_t kCilUsageTexture = 0x8;
constexpr uint32_t kCilUsageSideBuffer = 0x10;
constexpr uint32_t kCilUsageBuffer20 = 0x20;
constexpr uint32_t kCilUsageBuffer40 = 0x40;
constexpr uint32_t kCilUsagePerGpu = 0x100;
constexpr uint32_t kCilUsageVideoTiled = 0x200;
constexpr uint32_t kCilUsageSizeWxHxA = 0x400;
constexpr uint32_t kCilUsagePerSubresource = 0x1000;
constexpr uint32_t kCilUsageCopiesOfFirst = 0x4000;

// Layout flags beyond those of the format tables.
constexpr uint32_t kCilLayoutAntiAliased = 0x2;
constexpr uint32_t kCilLayoutPitchAligned = 0x4;
constexpr uint32_t kCilLayoutUserMemory = 0x20;
constexpr uint32_t kCilLayoutVideo = 0x100;
constexpr uint32_t kCilLayout96Bit = 0x200;
constexpr uint32_t kCilLayoutSrgb = 0x400;
constexpr uint32_t kCilLayoutBlockSummary = 0x800;
constexpr uint32_t kCilLayoutSampleStorage = 0x1000;
constexpr uint32_t kCilLayoutMinLevelSize = 0x2000;
constexpr uint32_t kCilLayoutSmallTail = 0x4000;
constexpr uint32_t kCilLayoutWide64 = 0x40000;
constexpr uint32_t kCilLayoutStagingMask = 0x3000000;
constexpr uint32_t kCilLayoutCompressionOff = 0x8000;

// Creation flags.
constexpr uint32_t kCilCreateNoTiling = 0x4;
constexpr uint32_t kCilCreateKeepPitchAligned = 0x8;

// State flags.
constexpr uint32_t kCilStateTakenOver = 0x40;
constexpr uint32_t kCilStateWideTile16 = 0x2000;
constexpr uint32_t kCilStateBlockLinearDone = 0x8000;
constexpr uint32_t kCilStateAutoClearForced = 0x40000;

// Subresource flags.
constexpr uint32_t kCilSubSmallSlice = 0x1;
constexpr uint32_t kCilSubOddSize = 0x80;
constexpr uint32_t kCilSubCompanionState = 0x2;
constexpr uint32_t kCilSubMsaaTable = 0x4 | 0x8 | 0x20;
constexpr uint32_t kCilSubNoAutoClear = 0x40;
constexpr uint32_t kCilSubCompressed = 0x100;
constexpr uint32_t kCilSubAllocationShift = 9;  // bits 9-20: allocation record index
constexpr uint32_t kCilSubAllocationMask = 0xFFFu << 9;

// Allocation record flags.
constexpr uint16_t kCilAllocCompressedInside = 0x20;

struct CilResource;
struct CilAllocationRecord;

// One entry of an auto-clear or anti-aliasing table per subresource.
struct CilTableEntry {
  uint32_t offset;
  uint32_t size;
};

// A companion group (colour, depth, or the stencil group kept in the depth
// slot): the companions the chip needs beside the visible surface.
struct CilCompanionGroup {
  CilAllocationRecord* autoClearTable;
  CilResource* sampleStorage;
  CilAllocationRecord* msaaTable;  // colour group
  CilResource* blockSummary;       // depth group
  CilResource* stencil;            // depth group: the separate stencil resource
  uint32_t samplePattern;          // 1 for four samples, else 7
  uint32_t autoClearWanted;
  uint32_t doubledTable;
  uint32_t autoClearCoverage;      // bytes of the surface the auto-clear table covers
};

struct CilSliceRecord {
  uint32_t sliceIndex;
  uint32_t x;  // inside a packed mip tail, elements
  uint32_t y;  // rows (inside the tile, or inside the 16 KB page)
  uint32_t log2Width;
  uint32_t log2Height;
  uint32_t byteOffset;  // inside the allocation
  void* cpuAddress;
};

struct CilSubresource {
  uint32_t width;  // elements (blocks once converted)
  uint32_t height;
  uint32_t sliceCount;
  uint32_t mipLevel;
  uint32_t packedRowBytes;
  uint32_t rowPitch;
  uint32_t sliceSize;
  uint32_t pitchInTiles;
  uint32_t pitchInElements;
  uint32_t alignedHeight;
  uint32_t sizeInUnits;  // 64-byte units; 16 KB units when tiled
  CilSliceRecord* slices;
  uint32_t flags;
  uint8_t lockRedirect;
};

struct CilAllocationRecord {
  uint32_t privateDword0;
  uint32_t size;
  uint32_t classCode;
  uint32_t allocationIndex;
  uint16_t flags;
  CilResource* owner;
  CilTableEntry* entries;  // auto-clear and anti-aliasing tables: one per subresource
};

struct CilResource {
  uint32_t placement;
  uint32_t dimension;
  uint32_t width;  // texels; bytes for a buffer
  uint32_t height;
  uint32_t depth;
  uint32_t mipLevels;
  uint32_t arraySize;
  uint32_t subresourceCount;
  uint32_t sampleCount;
  uint32_t usage;
  uint32_t creation;
  uint32_t layout;
  uint32_t state;
  uint32_t format;
  CilSubresource* subresources;
  uint32_t bitsPerElement;
  CilAllocationRecord* allocations;
  uint32_t allocationRecordCount;
  CilCompanionGroup* colourGroup;
  CilCompanionGroup* depthGroup;
};

}  // namespace zticd
