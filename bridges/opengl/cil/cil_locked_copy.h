// A CPU copy into a CPU-visible GPU allocation through a lock.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct CilAllocRecord;

// Locks the record's allocation for writing (discarding its contents, and
// without the existing-reference promise when no command buffer refers to
// it), copies `size` bytes of `data` to its start followed by an 8-byte
// terminator of all one bits, and unlocks it. The lock's or unlock's code.
HRESULT cilCopyTerminatedThroughLock(CilDevice* device, CilAllocRecord* record, const void* data, uint32_t size);

}  // namespace zticd
