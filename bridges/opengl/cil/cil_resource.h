// The CIL resource record and its sub-records: the resource, one record per
// subresource (mip level of an array slice, or mip level of a volume), one
// slice record per slice of a subresource, the allocation record with its
// instance array, the companion groups and the create and size requests.
// The creator fills the descriptor fields (owner to format); creation carves
// every sub-record inside the creator's one block and the layout fills them.
#pragma once
#include <atomic>
#include <cstdint>

#include "cil_format.h"

struct AllocationPrivateData;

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
constexpr uint32_t kCilUsageBuffer80 = 0x80;
constexpr uint32_t kCilUsagePerGpu = 0x100;
constexpr uint32_t kCilUsageVideoTiled = 0x200;
constexpr uint32_t kCilUsageSizeWxHxA = 0x400;
constexpr uint32_t kCilUsagePerSubresource = 0x1000;
constexpr uint32_t kCilUsageCopiesOfFirst = 0x4000;
constexpr uint32_t kCilUsageStereoA = 0x8000;
constexpr uint32_t kCilUsageStereoB = 0x10000;
constexpr uint32_t kCilUsageExtensions = 0x40000;

// Layout flags beyond those of the format tables (tiled 0x8, block-compressed
// 0x40, packed 4:2:2 0x80).
constexpr uint32_t kCilLayoutKeepMultisample = 0x1;
constexpr uint32_t kCilLayoutAntiAliased = 0x2;
constexpr uint32_t kCilLayoutPitchAligned = 0x4;
constexpr uint32_t kCilLayoutOpened = 0x10;
constexpr uint32_t kCilLayoutUserMemory = 0x20;
constexpr uint32_t kCilLayoutVideo = 0x100;
constexpr uint32_t kCilLayout96Bit = 0x200;
constexpr uint32_t kCilLayoutSrgb = 0x400;
constexpr uint32_t kCilLayoutBlockSummary = 0x800;
constexpr uint32_t kCilLayoutSampleStorage = 0x1000;
constexpr uint32_t kCilLayoutMinLevelSize = 0x2000;
constexpr uint32_t kCilLayoutSmallTail = 0x4000;
constexpr uint32_t kCilLayoutWide64 = 0x40000;
constexpr uint32_t kCilLayoutStaging1 = 0x1000000;
constexpr uint32_t kCilLayoutStaging2 = 0x2000000;
constexpr uint32_t kCilLayoutStagingMask = 0x3000000;
constexpr uint32_t kCilLayoutCompressionOff = 0x8000;

// Creation flags.
constexpr uint32_t kCilCreateNoTiling = 0x4;
constexpr uint32_t kCilCreateKeepPitchAligned = 0x8;

constexpr uint32_t kCilCreateMultiGpu = 0x200;
constexpr uint32_t kCilCreateStereo = 0x1000;
constexpr uint32_t kCilCreateNoAllocations = 0x8000;

// State flags.
constexpr uint32_t kCilStateCreated = 0x4;  // also: the CPU-side copy is stale
constexpr uint32_t kCilStateNoWait = 0x8;
constexpr uint32_t kCilStateSwizzledAperture = 0x20;
constexpr uint32_t kCilStateTakenOver = 0x40;
constexpr uint32_t kCilStateShareable = 0x80;
constexpr uint32_t kCilStateStaging = 0x200;
constexpr uint32_t kCilStateStagingCopy = 0x800;
constexpr uint32_t kCilStateNoOwnAllocation = 0x1000;
constexpr uint32_t kCilStateWideTile16 = 0x2000;
constexpr uint32_t kCilStateBlockLinearDone = 0x8000;
constexpr uint32_t kCilStateForceAutoClear = 0x40000;
constexpr uint32_t kCilStateShadow = 0x100000;
constexpr uint32_t kCilStateAntiAliasedCompanions = 0x800000;
constexpr uint32_t kCilStateMultisampleDropped = 0x1000000;
constexpr uint32_t kCilStateSampleCountForced = 0x2000000;
constexpr uint32_t kCilStateGroupsOwnBlocks = 0x8000000;
constexpr uint32_t kCilStateBusy = 0x20000000;
constexpr uint32_t kCilStateOpenedShared = 0x80000000;

// Subresource flags.
constexpr uint32_t kCilSubSmallSlice = 0x1;
constexpr uint32_t kCilSubCompanion = 0x2;
constexpr uint32_t kCilSubMsaaTable = 0x4 | 0x8 | 0x20;
constexpr uint32_t kCilSubNoAutoClear = 0x40;
constexpr uint32_t kCilSubOddSize = 0x80;
constexpr uint32_t kCilSubCompressed = 0x100;
constexpr uint32_t kCilSubAllocationShift = 9;   // bits 9-20: allocation record index
constexpr uint32_t kCilSubAllocationMask = 0xFFF;
constexpr uint32_t kCilSubCpuAccessShift = 22;   // bits 22-23

// Request flags of CilResourceCreateRequest::flags.
constexpr uint16_t kCilRequestTiled = 0x1;
constexpr uint16_t kCilRequestPitchAligned = 0x2;
constexpr uint16_t kCilRequestCopyLayout4 = 0x4;
constexpr uint16_t kCilRequestCopyLayout8 = 0x8;
constexpr uint16_t kCilRequestKeepSubresourceState = 0x20;
constexpr uint16_t kCilRequestColourTarget = 0x80;
constexpr uint16_t kCilRequestState2000 = 0x100;
constexpr uint16_t kCilRequestStaging200 = 0x200;
constexpr uint16_t kCilRequestStaging400 = 0x400;
constexpr uint16_t kCilRequestOpenedShared = 0x800;
constexpr uint16_t kCilRequestReuseRecordSize = 0x1000;

// Companion mask bits (last dword of the first allocation's private data).
constexpr uint32_t kCilMaskColourSamples = 0x20;
constexpr uint32_t kCilMaskColourSamplesTable = 0x40;
constexpr uint32_t kCilMaskColourSamplesAutoClear = 0x80;
constexpr uint32_t kCilMaskColourAutoClear = 0x100;
constexpr uint32_t kCilMaskDepthSummary = 0x200;
constexpr uint32_t kCilMaskDepthSamples = 0x400;
constexpr uint32_t kCilMaskDepthAutoClear = 0x800;
constexpr uint32_t kCilMaskStencil = 0x1000;
constexpr uint32_t kCilMaskStencilSamples = 0x2000;
constexpr uint32_t kCilMaskStencilAutoClear = 0x4000;
constexpr uint32_t kCilMaskSideBuffer = 0x10000;

constexpr uint32_t kCilSideBufferSize = 8128;
constexpr uint32_t kCilSideBufferClass = 32;
constexpr uint32_t kCilMaxAllocations = 51;
// The descriptor the shareable resource private data carries: the fields
// owner to format as 32-bit words (the owner pointer as 0), then zero words.
constexpr uint32_t kCilDescriptorWords = 33;

struct CilResource;

struct CilSliceRecord {
  uint32_t sliceIndex;
  uint32_t x;  // inside a packed mip tail, elements
  uint32_t y;  // rows (inside the tile, or inside the 16 KB page)
  uint32_t log2Width;
  uint32_t log2Height;
  uint32_t byteOffset;  // inside the allocation
  void* cpuAddress;     // user-memory and alias resources
  uint32_t formatOverride;  // non-zero: the format the slice is bound as a colour target with
  // Fast clear: the clear colour words and the clear flags (bit 0 the slice
  // holds a fast clear, bit 1 it has been expanded into the pixels).
  uint32_t clearValues[4];
  uint32_t clearFlags;
  uint32_t clearFormat = 0;  // the view format of the last fast clear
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
  // GPU-write marks of the back end: what last wrote the subresource and the
  // context's write sequence at that mark.
  uint16_t writeFlags;
  uint32_t writeSequence;
};

// One entry of an allocation record's instance array per device that uses
// the allocation: state 0xFF and value -2 at creation, -1 when free.
struct CilAllocInstance {
  uint8_t state;
  int32_t value;  // the device index
};
constexpr uint8_t kCilInstanceFree = 0xFF;

// An {offset, size} entry per subresource of an auto-clear or anti-aliasing
// table.
struct CilTableEntry {
  uint32_t offset;
  uint32_t size;
};

// One GPU allocation of the chip-interface layer, fields in order.
struct CilAllocRecord {
  uint32_t addressWord;     // private-data word 0; the kernel patches it
  uint32_t size;
  uint32_t alignmentClass;  // private-data word 4
  uint32_t firstSegment;    // word 9: the read segment set
  uint32_t secondSegment;   // word 10: the write segment set
  uint32_t flagsWord;       // word 13: the allocation flags
  struct SvcAllocation* allocation;  // the allocation handle (the allocation manager's record)
  uint32_t classCode;       // allocation class (resource) or buffer kind
  uint32_t allocationIndex;
  uint16_t flags;  // kCilAllocRecord* bits
  void* mapped;
  uint8_t lockCount;
  CilResource* resource;  // the owning resource, or null
  uint32_t instanceCount;
  CilAllocInstance* instances;
  CilTableEntry* entries;  // tables only: one per subresource
  uint8_t slotFlags;       // kCilAllocSlotsLow: hardware surface slots 0 and 1 allowed
};
constexpr uint8_t kCilAllocSlotsLow = 0x1;
using CilAllocationRecord = CilAllocRecord;

constexpr uint16_t kCilAllocRecordAperture = 0x1;
constexpr uint16_t kCilAllocRecordApertureBuffer = 0x2;
constexpr uint16_t kCilAllocRecordPersistent = 0x4;
constexpr uint16_t kCilAllocRecordMapped = 0x8;
constexpr uint16_t kCilAllocRecordLockWaited = 0x10;
constexpr uint16_t kCilAllocRecordCompressed = 0x20;
constexpr uint16_t kCilAllocRecordWriteBack = 0x40;
// A lock of the mapping not made for reading only: the processor may have
// changed the memory, so the unmapping unlock makes the chip's caches
// forget it.
constexpr uint16_t kCilAllocRecordCpuWrites = 0x80;

// Companion group of a colour target.
struct CilColourGroup {
  CilAllocRecord* autoClear;  // null when absent
  CilResource* samples;       // sample storage of an anti-aliased target
  CilAllocRecord* msaaTable;
  uint32_t samplePattern;     // 1 with four samples, else 7
  uint32_t autoClearWanted;
  uint32_t doubledTable;
  uint32_t autoClearCoverage;  // bytes of the surface the auto-clear table covers
};

// Companion group of a depth buffer; a stencil resource (or a stencil-only
// resource) keeps its stencil group in the same slot.
struct CilDepthGroup {
  CilResource* summary;  // block-summary resource
  CilResource* stencil;  // separate stencil resource
  CilAllocRecord* autoClear;
  CilResource* samples;
  uint32_t samplePattern;
  uint32_t autoClearWanted;
  uint32_t autoClearCoverage;
};

// Side buffer of a buffer resource.
struct CilSideBuffer {
  CilAllocRecord allocation;
};

// Per-GPU record of a subresource on an adapter with more than one GPU.
struct CilPerGpuRecord {
  uint32_t flags;  // bit 1: holds a slot in the device's per-GPU list
  uint32_t listIndex;
  uint8_t* payload;  // GPU count x the device's per-GPU stride bytes
  uint16_t staleMask;  // GPUs whose copy misses the last GPU write
  uint32_t trackFlags;  // bit 0: staleMask is meaningful (split rendering)
};

struct CilResource {
  // Descriptor (the creator fills these).
  struct SvcResource* owner;
  uint32_t placement;
  uint32_t dimension;
  uint32_t width;  // texels; bytes for a buffer
  uint32_t height;
  uint32_t depth;
  uint32_t mipLevels;
  uint32_t arraySize;
  uint32_t subresourceCount;
  uint32_t sampleCount;
  uint32_t sampleQuality;
  uint32_t instanceCount;
  uint32_t usage;
  uint32_t creation;
  uint32_t layout;
  uint32_t state;
  uint32_t format;
  // Carved and filled by creation and the layout.
  CilSubresource* subresources;
  uint32_t bitsPerElement;
  CilAllocRecord* allocations;
  uint32_t allocationRecordCount;
  uint32_t allocationCount;
  CilColourGroup* colourGroup;
  CilDepthGroup* depthGroup;
  void* textureGroup;  // never filled
  CilSideBuffer* sideBuffer;
  void* extensions;    // zeroed heap array, one record per subresource
  uint32_t recordSize;
  // Linked resources.
  CilResource* linked;  // staging or shadow copy
  CilResource* owned[3];
  void* userCopy;
  void* extraBlock;
  // Per-GPU arrays.
  CilPerGpuRecord* perGpu;
  // Counters of the chip rendering layer and of locks.
  uint32_t useCount;
  uint32_t lockCount;
  // Bindings a GPU write of the resource makes stale: a byte of binding bits
  // and twelve mask words (three rows of four).
  uint8_t bindingByte;
  uint32_t bindingMasks[12];
  // Presentation: the orientation word (bit 4 the surface is rotated, bit 5
  // a rotated target takes its source's rotation) and the rotation code
  // (2-4), and the two fill words a pending-sync blit writes.
  uint32_t orientation;
  uint32_t rotation;
  uint32_t fillWords[2];
  // Split rendering: bit 0 set while some level's stale mask is tracked.
  uint32_t splitFlags;
  // The whole-resource write record of a buffer: write flags (0x1 colour,
  // 0x20 stream output) and the write sequence of the last mark.
  uint32_t bufferWriteFlags;
  uint32_t bufferWriteSequence;
};

// A resource's use count: contexts on several threads bind and unbind one
// resource (a shared window's surfaces, a shared texture), so the count
// changes as one atomic word. It is a busy mark only, never below zero
// (a count that wrapped would keep the resource's slot forever).
inline void cilAddUse(CilResource* r) {
  std::atomic_ref<uint32_t>(r->useCount).fetch_add(1, std::memory_order_relaxed);
}
inline void cilDropUse(CilResource* r) {
  std::atomic_ref<uint32_t> count(r->useCount);
  uint32_t n = count.load(std::memory_order_relaxed);
  while (n != 0 && !count.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
}
inline bool cilInUse(CilResource* r) {
  return std::atomic_ref<uint32_t>(r->useCount).load(std::memory_order_relaxed) != 0;
}

// Per-subresource extension record (written by the back end).
struct CilExtensionRecord {
  uint32_t words[4];
};

// An existing allocation a create request opens.
struct CilExistingAllocation {
  struct SvcAllocation* allocation;  // the allocation manager's record
  AllocationPrivateData* privateData;
  uint32_t word;
};

// One per subresource of a user-memory resource.
struct CilUserMemory {
  uint32_t width;
  uint32_t height;
  uint32_t sliceCount;
  void* address;
  uint32_t rowPitch;
  uint32_t slicePitch;
};

struct CilResourceCreateRequest {
  CilResource* resource;
  CilResource* source;             // layout copy and staging
  const CilUserMemory* userMemory;  // user-memory path
  uint32_t existingCount;
  CilExistingAllocation* existing;
  uint16_t flags;  // kCilRequest*
  uint32_t instanceCount;  // 0 means 1
  uint32_t stagingKind;
};

struct CilSizeRequest {
  uint32_t usage;
  uint32_t creation;
  uint32_t layout;
  uint32_t state;
  uint32_t dimension;
  uint32_t subresourceCount;
  uint32_t depth;
  uint32_t existingCount;
  const CilExistingAllocation* existing;
};

}  // namespace zticd
