// The per-allocation record the client driver writes for every allocation it
// creates and the kernel driver reads at CreateAllocation (152 bytes), and the
// resource-level private data both deliverables share (8 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

struct AllocationPrivateData {
  uint32_t addressWord;         // 0: a reserved-range block's GPU address (low word)
  uint32_t reserved1[3];        // words 1-3
  uint32_t alignment;           // 4
  uint32_t size;                // 5: bytes, never 0
  uint32_t pitchAlignedSize;    // 6
  uint32_t hintedBank;          // 7
  uint32_t preferredSegment;    // 8: bits 0-4 segment id, bit 5 direction
  uint32_t readSegmentSet;      // 9
  uint32_t writeSegmentSet;     // 10
  uint32_t evictionSegmentSet;  // 11
  uint32_t maxRenamingListLength;  // 12
  uint32_t flags;               // 13: kAllocFlag*
  uint32_t driverFlags;         // 14: the client driver's own flags
  uint32_t format;              // 15: the driver's format code (0-153)
  uint32_t reserved16[2];       // 16-17
  uint32_t width;               // 18
  uint32_t height;              // 19
  uint32_t pitch;               // 20
  uint32_t reserved21[2];       // 21-22
  uint32_t bitsPerElement;      // 23: 0 = no geometry
  uint32_t priority;            // 24
  uint32_t kind;                // 25
  uint32_t descriptor[11];      // 26-36: the subresource descriptor
  uint32_t reserved37;          // 37
};
static_assert(sizeof(AllocationPrivateData) == 152, "AllocationPrivateData is 152 bytes");
static_assert(offsetof(AllocationPrivateData, flags) == 13 * 4, "flags are word 13");
static_assert(offsetof(AllocationPrivateData, bitsPerElement) == 23 * 4, "bits per element are word 23");
static_assert(offsetof(AllocationPrivateData, descriptor) == 26 * 4, "descriptor starts at word 26");

// Flag word bits the kernel driver reads; bits 0-13 are the graphics kernel's
// allocation flags and pass through.
constexpr uint32_t kAllocFlagGraphicsKernelMask = 0x3FFF;
constexpr uint32_t kAllocFlagSwizzled = 0x80;
constexpr uint32_t kAllocFlagPrivateStream = 0x20000;
constexpr uint32_t kAllocFlagVideoSource = 0x400000;
constexpr uint32_t kAllocFlagBudget = 0x1000000;
constexpr uint32_t kAllocFlagStereoEyes = 0x6000000;
constexpr uint32_t kAllocFlagShrinkScanOut = 0x10000000;
constexpr uint32_t kAllocFlagShrinkSecond = 0x60000000;

// Descriptor words.
constexpr uint32_t kDescriptorSourceId = 1;
constexpr uint32_t kDescriptorRotatedWidth = 2;
constexpr uint32_t kDescriptorRotatedHeight = 3;
constexpr uint32_t kDescriptorRefreshNumerator = 5;
constexpr uint32_t kDescriptorRefreshDenominator = 6;
constexpr uint32_t kDescriptorRotation = 8;

// The highest format code of the driver's format tables.
constexpr uint32_t kMaxFormatCode = 153;

// Resource-level private data: the shared marker ("ZTRS") and a zero word.
struct ResourcePrivateData {
  uint32_t marker;
  uint32_t zero;
};
static_assert(sizeof(ResourcePrivateData) == 8, "resource private data is 8 bytes");
constexpr uint32_t kResourcePrivateMarker = 0x5352545Au;
