// Stand-ins for what the clears and the present call and nothing defines
// yet: the drawable code's shared primary and temporary copy (these open or
// copy existing allocations, which the chip layer cannot do until it gets
// an opened allocation's private data). Each records its
// call; the code that defines them deletes its stand-ins here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "context/records/hw_surface_records.h"

namespace zticd {

struct HwContext;

// One recorded call: its name, the surfaces it named (source, target), the
// kind or flag word, and the two rectangles of a copy (target, source).
struct HwSurfaceNeighbourCall {
  std::string name;
  const void* first;
  const void* second;
  uint32_t word;
  RECT target;
  RECT source;
};
extern std::vector<HwSurfaceNeighbourCall> hwSurfaceNeighbourCalls;

void hwResetSurfaceStubs();
// The names of the recorded calls, in order.
std::vector<std::string> hwSurfaceNeighbourNames();


}  // namespace zticd
