// Recording stand-ins for the drawable code, the render surfaces and the OS
// layer's monitor callback. The surface stand-ins move no pixels: a created
// surface is a zeroed HwSurface of its own, a copy or resolve is a record.
#include "hw/stub_hw_surface_neighbours.h"

#include <cstring>
#include <new>

#include "cil/os_monitor.h"
#include "hw/hw_driver.h"
#include "hw/hw_drawables.h"
#include "hw/hw_render_surfaces.h"

namespace zticd {

std::vector<HwSurfaceNeighbourCall> hwSurfaceNeighbourCalls;
HwSurfaceStubControl hwSurfaceStubs;

namespace {
void record(const char* name, const void* first = nullptr, const void* second = nullptr, uint32_t word = 0,
            const RECT* target = nullptr, const RECT* source = nullptr) {
  hwSurfaceNeighbourCalls.push_back(
      {name, first, second, word, target ? *target : RECT{}, source ? *source : RECT{}});
}
}  // namespace

void hwResetSurfaceStubs() {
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

void hwCopySurfaceRect(const RECT* target, const RECT* source, HwContext*, const HwSurface* sourceSurface,
                       const HwSurface* targetSurface) {
  record("hwCopySurfaceRect", sourceSurface, targetSurface, 0, target, source);
}

void hwResolveDrawableBuffer(DrawableDevice* drawable, HwContext*, uint32_t front) {
  record("hwResolveDrawableBuffer", drawable, nullptr, front);
}

void hwExchangeBuffers(HwContext*, DrawableDevice* drawable) { record("hwExchangeBuffers", drawable); }

void hwRefreshDepthValid(HwContext* hw) { record("hwRefreshDepthValid", hw); }

HwSurface* hwOpenPrimarySurface(HwSurface* surface, DrawableDevice* drawable, SurfaceBufferDesc*) {
  record("hwOpenPrimarySurface", drawable, surface);
  return surface;
}

HwResource* hwCopyToTemporary(const HwSurface* surface, HwContext*, HwResource** out, DrawableDevice*) {
  record("hwCopyToTemporary", surface);
  if (out) *out = nullptr;
  return nullptr;
}

uint8_t hwCreateRenderSurface(GlContext*, RenderSurfaceRequest* request, uint32_t) {
  ++hwSurfaceStubs.createCalls;
  record("hwCreateRenderSurface", request->buffer, nullptr, request->kind);
  if (hwSurfaceStubs.createFailsAt == hwSurfaceStubs.createCalls) return 0;
  request->buffer->surface = new (std::nothrow) HwSurface{};
  if (!request->buffer->surface) return 0;
  ++hwSurfaceStubs.liveSurfaces;
  return 1;
}

void hwDestroyRenderSurface(GlContext*, RenderSurfaceRequest* request) {
  if (!request->buffer->surface) return;
  record("hwDestroyRenderSurface", request->buffer, request->buffer->surface, request->kind);
  delete request->buffer->surface;
  request->buffer->surface = nullptr;
  --hwSurfaceStubs.liveSurfaces;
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
