// Calls of the blit entries whose code lands separately: the fill of a
// fast-clear companion and the clear of a subresource's auxiliary data.
// stub_cil_blt_paths.cpp stands in for them and records the calls.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_blt.h"

namespace zticd {

struct CilAllocRecord;

// Writes the fast-clear companion's memory of a subresource (depth slices).
void cilFillClearState(CilDevice* device, CilAllocRecord* companion, uint32_t subresource, uint32_t depth);
// Clears the auxiliary data of one subresource.
HRESULT cilClearAuxSubresource(CilDevice* device, CilAllocRecord* auxData, uint32_t subresource);

struct CilBltPathCalls {
  std::vector<uint32_t> clearStateFills;  // subresource of each fill
  std::vector<uint32_t> auxClears;        // subresource of each clear
};

extern CilBltPathCalls cilBltPathCalls;

}  // namespace zticd
