// Recording stand-ins for the drawable code and the OS layer's monitor
// callback. The surface stand-ins move no pixels: a resolve or a temporary
// copy is a record, the shared primary is the surface the caller had.
#include "hw/stub_hw_surface_neighbours.h"

#include <cstring>
#include <mutex>

#include "cil/os/os_monitor.h"
#include "hw/hw_driver.h"
#include "hw/hw_drawables.h"

namespace zticd {

std::vector<HwSurfaceNeighbourCall> hwSurfaceNeighbourCalls;
HwSurfaceStubControl hwSurfaceStubs;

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
  hwSurfaceStubs = {};
}

std::vector<std::string> hwSurfaceNeighbourNames() {
  std::vector<std::string> names;
  for (const HwSurfaceNeighbourCall& c : hwSurfaceNeighbourCalls) names.push_back(c.name);
  return names;
}

CilViewDesc* hwPrepareAccumulationSurface(GlContext*) {
  record("hwPrepareAccumulationSurface");
  return hwSurfaceStubs.accumulation;
}

void hwResolveDrawableBuffer(DrawableDevice* drawable, HwContext*, uint32_t front) {
  record("hwResolveDrawableBuffer", drawable, nullptr, front);
}

HwSurface* hwOpenPrimarySurface(HwSurface* surface, DrawableDevice* drawable, SurfaceBufferDesc*) {
  record("hwOpenPrimarySurface", drawable, surface);
  return surface;
}

HwResource* hwCopyToTemporary(const HwSurface* surface, HwContext*, HwResource** out, DrawableDevice*) {
  record("hwCopyToTemporary", surface);
  if (out) *out = nullptr;
  return nullptr;
}

BOOL CALLBACK osEnumMonitorProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* list = reinterpret_cast<OsMonitorList*>(data);
  MONITORINFOEXA info = {};
  info.cbSize = sizeof info;
  if (!list || !GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) return TRUE;
  if (list->count >= kOsMaxMonitors) return TRUE;
  const RECT& r = info.rcMonitor;
  for (uint32_t i = 0; i < list->count; ++i)
    if (std::memcmp(&list->rects[i], &r, sizeof r) == 0) return TRUE;
  HDC dc = CreateDCA(nullptr, info.szDevice, nullptr, nullptr);
  if (!dc) return TRUE;
  int32_t adapterIndex = -1, source = -1;
  osQueryHdcAdapter(dc, &adapterIndex, &source);
  DeleteDC(dc);
  if (adapterIndex < 0 || source < 0) return TRUE;
  list->rects[list->count] = r;
  list->adapterIndex[list->count] = static_cast<uint8_t>(adapterIndex);
  list->sourceId[list->count] = static_cast<uint8_t>(source);
  ++list->count;
  return TRUE;
}

}  // namespace zticd
