// CPU access to one subresource of a CIL resource: its allocation mapped
// directly, or a staging copy (copied in on lock, written back on unlock), or
// a shadow copy in heap memory. A lock names a region only through the box's
// left, top and front; a region or subresource outside the resource is
// refused before anything is mapped or counted.
#pragma once
#include <cstdint>

#include <windows.h>

#include "cil_resource.h"

namespace zticd {

struct CilDevice;

// Lock flags.
constexpr uint32_t kCilLockReadOnly = 0x1;
constexpr uint32_t kCilLockWriteOnly = 0x2;  // passed to the allocation manager
constexpr uint32_t kCilLockNoOverwrite = 0x4;
constexpr uint32_t kCilLockDiscard = 0x8;
constexpr uint32_t kCilLockByteOffset = 0x10;
constexpr uint32_t kCilLock2D = 0x20;
constexpr uint32_t kCilLock3D = 0x40;
constexpr uint32_t kCilLockNoCpuMark = 0x80;
constexpr uint32_t kCilLockDoNotWait = 0x200;
constexpr uint32_t kCilLockThroughCopy = 0x400;
constexpr uint32_t kCilLockSelf = 0x1000;
constexpr uint32_t kCilLockCopyPitch = 0x2000;

// Unlock flags.
constexpr uint32_t kCilUnlockAlwaysUnmap = 0x800;
constexpr uint32_t kCilUnlockSelf = 0x1000;

// A do-not-wait lock of an allocation the GPU still uses.
constexpr HRESULT kCilLockStillDrawing = static_cast<HRESULT>(0x8876021Cu);
// No such subresource, a region outside it, or no place for the address.
constexpr HRESULT kCilLockInvalidRegion = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kCilLockOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
// What the graphics kernel answers when an allocation has no CPU mapping.
constexpr HRESULT kCilLockNoDirectMapping = static_cast<HRESULT>(0xC000000Du);

// Mode of the CPU-access bits (22-23) of a locked subresource.
constexpr uint32_t kCilCpuAccessLocked = 3;

struct CilLockBox {
  uint32_t left, top, right, bottom, front, back;
};

struct CilLockRequest {
  CilResource* resource;
  uint32_t subresource;
  uint32_t flags;
  const CilLockBox* box;
  void** address;
  uint32_t* rowPitch;    // optional
  uint32_t* slicePitch;  // optional
};

struct CilUnlockRequest {
  CilResource* resource;
  uint32_t subresource;
  uint32_t flags;
};

HRESULT cilLockSubresource(CilDevice* device, CilLockRequest* request);
HRESULT cilUnlockSubresource(CilDevice* device, CilUnlockRequest* request);
// The two copy paths; called by cilLockSubresource only.
HRESULT cilLockThroughShadow(CilDevice* device, CilLockRequest* request);
HRESULT cilLockThroughStaging(CilDevice* device, CilLockRequest* request);

}  // namespace zticd
