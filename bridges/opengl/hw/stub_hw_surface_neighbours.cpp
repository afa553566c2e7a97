// Recording stand-ins for the drawable code's accumulation surface: it
// answers the view a test put in hwSurfaceStubs (none after a reset).
#include "hw/stub_hw_surface_neighbours.h"

namespace zticd {

std::vector<std::string> hwSurfaceNeighbourCalls;
HwSurfaceStubControl hwSurfaceStubs;

void hwResetSurfaceStubs() {
  hwSurfaceNeighbourCalls.clear();
  hwSurfaceStubs = {};
}

CilViewDesc* hwPrepareAccumulationSurface(GlContext*) {
  hwSurfaceNeighbourCalls.push_back("hwPrepareAccumulationSurface");
  return hwSurfaceStubs.accumulation;
}

}  // namespace zticd
