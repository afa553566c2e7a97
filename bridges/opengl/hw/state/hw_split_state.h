// Multi-GPU split rendering: the split state of a hardware context, the
// per-level tracking of stale GPU copies of a resource, the copies that make
// them current and the engine mask of copies and uploads.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct HwContext;
struct HwContextHead;

// Resource memory kinds: system memory, and the GPU-local bits.
constexpr uint32_t kHwMemorySystem = 1;
constexpr uint32_t kHwMemoryGpuLocalMask = 0x6;
// hwSyncResourceSlices flags.
constexpr uint32_t kHwSyncAllLevels = 0x1;
constexpr uint32_t kHwSyncNoWait = 0x2;
// hwPrepareResourceAccess modes.
constexpr uint32_t kHwAccessLevelCopy = 0;
constexpr uint32_t kHwAccessTextureUpload = 2;
constexpr uint32_t kHwAccessVolumeUpload = 3;
constexpr uint32_t kHwAccessSurfaceCopy = 4;

struct HwStaleMarkRequest {
  CilResource* resource;
  uint32_t level;
  uint32_t staleMask;
  uint32_t allLevels;
};

struct HwSyncRequest {
  CilResource* resource;
  uint32_t level;
  uint32_t flags;  // kHwSyncAllLevels, kHwSyncNoWait
};

struct HwAccessRequest {
  CilResource* source;
  CilResource* target;
  uint32_t targetLevel;
  uint32_t sourceLevel;
  uint32_t mode;        // kHwAccess*
  uint32_t engineMask;  // out: the mask to put in force for the copy
};

// Engine count (the kernel's when the multi-GPU mode is on, else 1), the
// all-engine mask, split mode 1 (alternate frames) with two or more engines,
// and the rest of the split state at rest.
void hwInitSplitState(HwContextHead* hw);
// In split mode 1 the command context renders the frame on engine
// (frame counter mod engine count); otherwise on every engine. Returns the
// frame counter, divided by the engine count in split mode 1.
int32_t hwSelectFrameEngine(HwContext* hw);
// The lowest engine whose copy of the level is current (the engine count
// when every copy is stale).
uint32_t hwFirstValidEngine(uint32_t level, const CilResource* resource, const HwContext* hw);
void hwMarkStaleEngines(const HwStaleMarkRequest* request);
void hwClearStaleEngines(CilResource* resource, uint32_t level, uint32_t allLevels);
// Copies every tracked level (or the request's level) from a current engine
// to each stale one, then ends the tracking.
void hwSyncResourceSlices(HwContext* hw, const HwSyncRequest* request);
// Makes the copies a copy from source to target reads current and returns
// the engine mask for it (also in request->engineMask).
uint32_t hwPrepareResourceAccess(HwContext* hw, HwAccessRequest* request);

}  // namespace zticd
