// The kernel synchronisation objects of the command manager: the records
// the graphics kernel's synchronisation thunks take.
#pragma once

#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

namespace zticd {

constexpr uint32_t kSyncMutexType = 1;  // a synchronisation mutex
constexpr uint32_t kSyncMaxObjects = 32;

struct SyncObjectInfo {
  uint32_t type;
  union {
    struct {
      BOOL initialState;
    } synchronizationMutex;
    struct {
      uint32_t maxCount;
      uint32_t initialCount;
    } semaphore;
    uint32_t reserved[16];
  };
};

struct CreateSyncObjectArgs {
  D3DKMT_HANDLE hDevice;
  SyncObjectInfo info;
  D3DKMT_HANDLE hSyncObject;  // out
};

struct DestroySyncObjectArgs {
  D3DKMT_HANDLE hSyncObject;
};

struct WaitSyncObjectArgs {
  D3DKMT_HANDLE hContext;
  uint32_t objectCount;
  D3DKMT_HANDLE objects[kSyncMaxObjects];
};

struct SignalSyncObjectArgs {
  D3DKMT_HANDLE hContext;
  uint32_t objectCount;
  D3DKMT_HANDLE objects[kSyncMaxObjects];
  uint32_t flags;
};

}  // namespace zticd
