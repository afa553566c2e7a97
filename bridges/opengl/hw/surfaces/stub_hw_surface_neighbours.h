// Stand-in for what the present calls and nothing defines yet: the
// drawable code's opening of the shared primary (a render surface over an
// existing allocation, which the surface code cannot make until the chip
// layer gets an opened allocation's private data). It records its call;
// the code that defines it deletes it here.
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
