// The adapter information the kernel driver hands to the client driver when
// it opens the adapter (the graphics kernel's user-mode-driver private query).
// 180 bytes, little-endian; both deliverables read and write this record.
#pragma once

#include <cstddef>
#include <cstdint>

struct UmdPrivateAdapterInfo {
  uint8_t ownsVgaRanges;        // 0: 1 when the adapter claimed the legacy VGA ranges
  uint8_t reserved1;            // 1
  uint16_t vendorId;            // 2
  uint16_t deviceId;            // 4
  uint16_t command;             // 6
  uint16_t status;              // 8
  uint8_t revisionId;           // 10
  uint8_t progIf;               // 11
  uint8_t subClass;             // 12
  uint8_t baseClass;            // 13
  uint8_t cacheLineSize;        // 14
  uint8_t latencyTimer;         // 15
  uint8_t headerType;           // 16
  uint8_t bist;                 // 17
  uint16_t reserved18;          // 18
  uint32_t baseAddresses[6];    // 20
  uint32_t reserved44;          // 44
  uint16_t subsystemVendorId;   // 48
  uint16_t subsystemId;         // 50
  uint32_t reserved52[7];       // 52-79
  uint32_t busNumber;           // 80
  uint32_t deviceNumber;        // 84
  uint32_t pcieLinkCaps;        // 88
  uint16_t pcieLinkStatus;      // 92
  uint16_t reserved94;          // 94
  uint32_t reserved96[3];       // 96-107
  uint32_t localMemorySize;     // 108 (word 27)
  uint32_t clientWords[15];     // 112-171 (words 28-42): never written by the kernel driver
  uint32_t linkedSetWord;       // 172 (word 43): adapters in the set, 0x10000 while surround view is on
  uint32_t osVersion;           // 176 (word 44): 0x600 or 0x601
};
static_assert(sizeof(UmdPrivateAdapterInfo) == 180, "UmdPrivateAdapterInfo is 180 bytes");
static_assert(offsetof(UmdPrivateAdapterInfo, baseAddresses) == 20, "BARs at byte 20");
static_assert(offsetof(UmdPrivateAdapterInfo, subsystemVendorId) == 48, "subsystem ids at byte 48");
static_assert(offsetof(UmdPrivateAdapterInfo, busNumber) == 80, "bus number at byte 80");
static_assert(offsetof(UmdPrivateAdapterInfo, localMemorySize) == 108, "memory size at byte 108");
static_assert(offsetof(UmdPrivateAdapterInfo, linkedSetWord) == 172, "linked-set word at byte 172");

// Bytes 0-111: the chip block the kernel driver copies; bytes 112-171 stay
// the caller's.
constexpr uint32_t kUmdChipBlockBytes = 112;
constexpr uint32_t kUmdLinkedSetSurround = 0x10000;
