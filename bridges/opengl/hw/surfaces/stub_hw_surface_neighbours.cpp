// Recording stand-in for the drawable code: opening the shared primary is a
// record, and answers the surface the caller had.
#include "hw/surfaces/stub_hw_surface_neighbours.h"

#include <mutex>

#include "hw/present/hw_drawables.h"

namespace zticd {

std::vector<HwSurfaceNeighbourCall> hwSurfaceNeighbourCalls;

namespace {
// Contexts on two threads present at the same time: the record is kept
// under a lock of its own.
std::mutex recordLock;
void record(const char* name, const void* first = nullptr, const void* second = nullptr, uint32_t word = 0,
            const RECT* target = nullptr, const RECT* source = nullptr) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (hwSurfaceNeighbourCalls.size() < 4096) {
    hwSurfaceNeighbourCalls.reserve(4096);
    hwSurfaceNeighbourCalls.push_back({name, first, second, word, target ? *target : RECT{}, source ? *source : RECT{}});
  }
}
}  // namespace

void hwResetSurfaceStubs() {
  const std::lock_guard<std::mutex> hold(recordLock);
  hwSurfaceNeighbourCalls.clear();
}

std::vector<std::string> hwSurfaceNeighbourNames() {
  std::vector<std::string> names;
  for (const HwSurfaceNeighbourCall& c : hwSurfaceNeighbourCalls) names.push_back(c.name);
  return names;
}


HwSurface* hwOpenPrimarySurface(HwSurface* surface, DrawableDevice* drawable, SurfaceBufferDesc*) {
  record("hwOpenPrimarySurface", drawable, surface);
  return surface;
}

}  // namespace zticd
