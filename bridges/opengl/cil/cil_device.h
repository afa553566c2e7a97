// The chip-interface device (`CilDevice`): the per-context device the back
// end draws through, and the process-wide chip-class records it points at.
// Groups that later work fills in are appended in their place.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_settings.h"

namespace zticd {

struct CmContext;
struct ProfileRecord;

// Chip classes of the adapters this driver knows. Class 2 (device ids whose
// low byte is below 0x10) has no chip-class record and no device.
enum : uint32_t {
  kCilChipClass2 = 2,
  kCilChipClass13 = 13,
  kCilChipClass14 = 14,
  kCilChipClass16 = 16,
};

constexpr uint32_t kCilAdapterDescriptionSize = 84;
constexpr uint32_t kCilSamplerDefaultCount = 4;

struct CilSamplerDefault {
  const void* value;
  float first;
  float second;
};

// One per chip class and process. The clock, segment and flag words are the
// kernel driver's answers to its chip-class escapes.
struct CilChipClassRecord {
  uint32_t chipClass;
  uint32_t two;        // always 2
  uint32_t unitSize;   // the class's unit, shifted by the adapter's shift byte
  uint32_t memorySize; // the adapter information's memory-size word
  uint32_t clock0;     // escape {2, 1}, dword 4
  uint32_t escape21Word6;
  uint32_t segmentMode;  // escape {2, 2}
  uint32_t clock1;       // escape {2, 4}, dword 4
  uint32_t partnerSegmentB;  // escape {2, 5}: four results
  uint32_t extraSegmentA;
  uint32_t flagWord;
  uint32_t escape25Word7;
  uint8_t adapterDescription[kCilAdapterDescriptionSize];
  CilSamplerDefault samplerDefaults[kCilSamplerDefaultCount];
  uint16_t contextStateSizes[3];
};

// One per chip class and process, filled by the chip rendering layer; the
// settings reader changes the two fields below.
struct CilChipCaps {
  uint32_t flags;               // kCilCapsSuperThreading, ...
  uint32_t texelPrefetchCount;  // 0: the chip has no texel prefetch
};

struct CilDevice {
  // Identity.
  uint32_t clientKind;  // kCilClientKindGl
  uint32_t requestWords[3];
  CmContext* cmContext;  // null for a device without kernel access
  uint32_t osVersion;    // 0x600 or 0x601
  // Profile and chip records in force.
  ProfileRecord* profile;
  CilChipClassRecord* chipClass;
  CilChipCaps* caps;
  const CilSamplerDefault* samplerDefaults;
  // Settings.
  CilSettings settings;
  // Multi-GPU state.
  uint32_t gpuCount;
};

}  // namespace zticd
