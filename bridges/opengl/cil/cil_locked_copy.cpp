// A CPU copy into a CPU-visible GPU allocation through a lock.
#include "cil/cil_locked_copy.h"

#include <cstring>

#include "cil/alloc_manager.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "cil/vidmem_suballoc.h"

namespace zticd {

// Fills an allocation from the CPU between mmLock and mmUnlock. It must hold size + 8 bytes,
// because the terminator follows the data directly: 16 data bytes put it at bytes 16 to 23. A
// failed lock returns before anything is written or unlocked.
HRESULT cilCopyTerminatedThroughLock(CilDevice* device, CilAllocRecord* record, const void* data, uint32_t size) {
  SvcAllocation* allocation = record->allocation;
  MmLockRequest lock = {};
  lock.allocation = allocation;
  lock.flags = kLockDiscard | kLockWriteOnly;
  if (svcReferenceState(allocation) == 0) lock.flags |= kLockNoExistingReference;
  HRESULT status = mmLock(device->cmContext, &lock);
  if (status < 0) return status;
  auto* target = static_cast<uint8_t*>(lock.cpuAddress);
  if (size) std::memcpy(target, data, size);
  std::memset(target + size, 0xFF, 8);
  MmUnlockRequest unlock = {1, &allocation};
  return mmUnlock(device->cmContext, &unlock);
}

}  // namespace zticd
