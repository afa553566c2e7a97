// Calls of the blit entries whose code lands separately: the clear of a
// subresource's auxiliary data.
// stub_cil_blt_paths.cpp stands in for them and records the calls.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_blt.h"

namespace zticd {

struct CilAllocRecord;

// Clears the auxiliary data of one subresource.
HRESULT cilClearAuxSubresource(CilDevice* device, CilAllocRecord* auxData, uint32_t subresource);

struct CilBltPathCalls {
  std::vector<uint32_t> auxClears;        // subresource of each clear
};

extern CilBltPathCalls cilBltPathCalls;

}  // namespace zticd
