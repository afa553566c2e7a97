// Moving a resource into allocations shared by every GPU of a linked
// adapter: new allocations are created beside the old ones, the old contents
// are copied over, the command buffer's allocation list is pointed at the new
// handles and the old allocations are released.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil_resource.h"

namespace zticd {

struct CilDevice;

// Creates one new allocation per allocation of the resource (its main
// allocations and the companions a linked adapter shares). newRecords
// receives a copy of each old record with the new allocation filled in;
// oldRecords names the old record of each. The number of records in count.
HRESULT cilCreateLinkedAllocations(CilDevice* device, CilResource* resource, CilAllocRecord* newRecords,
                                   CilAllocRecord** oldRecords, uint32_t* count);
HRESULT cilPromoteToLinkedAllocations(CilDevice* device, CilResource* resource);

// Private-data word 13 of an allocation shared by the GPUs of a linked adapter.
constexpr uint32_t kCilLinkedAllocationFlag = 0x40000;
// Command room reserved per allocation while the records are swapped.
constexpr uint32_t kCilLinkedSwapDwords = 5;

}  // namespace zticd
