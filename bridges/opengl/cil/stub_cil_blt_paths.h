// Calls of the blit entries whose code lands separately: the fill of a
// fast-clear companion. stub_cil_blt_paths.cpp stands in for it and records
// the calls.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_blt.h"

namespace zticd {

struct CilAllocRecord;

// Writes the fast-clear companion's memory of a subresource (depth slices).
void cilFillClearState(CilDevice* device, CilAllocRecord* companion, uint32_t subresource, uint32_t depth);

struct CilBltPathCalls {
  std::vector<uint32_t> clearStateFills;  // subresource of each fill
};

extern CilBltPathCalls cilBltPathCalls;

}  // namespace zticd
