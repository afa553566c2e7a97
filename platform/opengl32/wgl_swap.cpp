// Swaps and layer planes of the runtime: SwapBuffers, wglSwapLayerBuffers,
// wglDescribeLayerPlane and the layer-palette calls go to the driver's Drv*
// entry points. On a swap the driver hands a present request back through
// the runtime's present-buffers callback; the runtime logs it and answers
// with DrvPresentBuffers, as the composited desktop's present protocol does.
// The callbacks go to the driver when it is loaded (runtimeSendCallbacks).
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime_internal.h"

namespace ztplat {

namespace {

using DrvSetCallbackProcsFn = void(WINAPI*)(INT count, PROC* procs);
using DrvSwapLayerBuffersFn = BOOL(WINAPI*)(HDC hdc, UINT planes);
using DrvSwapBuffersFn = BOOL(WINAPI*)(HDC hdc);
using DrvPresentBuffersFn = BOOL(WINAPI*)(HDC hdc, const void* data);
using DrvDescribeLayerPlaneFn = BOOL(WINAPI*)(HDC, INT, INT, UINT, LAYERPLANEDESCRIPTOR*);
using DrvGetLayerPaletteEntriesFn = INT(WINAPI*)(HDC, INT, INT, INT, COLORREF*);
using DrvSetLayerPaletteEntriesFn = INT(WINAPI*)(HDC, INT, INT, INT, const COLORREF*);
using DrvRealizeLayerPaletteFn = BOOL(WINAPI*)(HDC, INT, BOOL);

constexpr int kCallbackCount = 5;
constexpr int kCallbackContextHandle = 2;
constexpr int kCallbackPresentBuffers = 4;
constexpr size_t kPresentRequestBytes = 36;
constexpr size_t kTokenWord = 4;  // word of the request that names the driver's token

struct PresentState {
  std::mutex lock;
  std::vector<RuntimePresentRecord> log;
  uint32_t target[3];
};

PresentState& presentState() {
  static PresentState state;
  return state;
}

// The runtime's present-buffers callback: the driver's request goes into the
// log and is answered with DrvPresentBuffers. The present data carries the
// composition target and the request's token.
BOOL WINAPI presentBuffersCallback(HDC hdc, const void* request) {
  RuntimePresentRecord record = {};
  record.hdc = hdc;
  record.threadId = GetCurrentThreadId();
  if (request) memcpy(record.request, request, kPresentRequestBytes);

  uint32_t data[7] = {};
  {
    std::lock_guard<std::mutex> guard(presentState().lock);
    memcpy(data, presentState().target, sizeof presentState().target);
  }
  uint32_t token = 0;
  memcpy(&token, record.request + kTokenWord * 4, sizeof token);
  data[6] = token;

  const RuntimeDriver* driver = runtimeDriver();
  auto present = driver->module ? runtimeProcAs<DrvPresentBuffersFn>(driver->drv[runtimeDrvPresentBuffers]) : nullptr;
  record.result = present && request ? present(hdc, data) : FALSE;

  std::lock_guard<std::mutex> guard(presentState().lock);
  presentState().log.push_back(record);
  return record.result;
}

template <typename Fn>
Fn driverEntry(RuntimeDrvExport which) {
  const RuntimeDriver* driver = runtimeLoadDriver();
  return driver ? runtimeProcAs<Fn>(driver->drv[which]) : nullptr;
}

}  // namespace

void runtimeSendCallbacks(const RuntimeDriver* driver) {
  {
    std::lock_guard<std::mutex> guard(presentState().lock);
    presentState().log.clear();
  }
  auto setCallbacks = runtimeProcAs<DrvSetCallbackProcsFn>(driver->drv[runtimeDrvSetCallbackProcs]);
  if (!setCallbacks) return;
  PROC procs[kCallbackCount] = {};
  procs[kCallbackContextHandle] = reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(&runtimeDriverContextHandle));
  procs[kCallbackPresentBuffers] = reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(&presentBuffersCallback));
  setCallbacks(kCallbackCount, procs);
}

size_t runtimePresentLog(RuntimePresentRecord* out, size_t count) {
  std::lock_guard<std::mutex> guard(presentState().lock);
  const std::vector<RuntimePresentRecord>& log = presentState().log;
  for (size_t i = 0; out && i < count && i < log.size(); ++i) out[i] = log[i];
  return log.size();
}

void runtimeClearPresentLog() {
  std::lock_guard<std::mutex> guard(presentState().lock);
  presentState().log.clear();
}

void runtimeSetPresentTarget(uint32_t target, uint32_t id0, uint32_t id1) {
  std::lock_guard<std::mutex> guard(presentState().lock);
  presentState().target[0] = target;
  presentState().target[1] = id0;
  presentState().target[2] = id1;
}

}  // namespace ztplat

using namespace ztplat;

BOOL WINAPI SwapBuffers(HDC hdc) {
  auto swap = driverEntry<DrvSwapBuffersFn>(runtimeDrvSwapBuffers);
  return swap ? swap(hdc) : FALSE;
}

BOOL WINAPI wglSwapLayerBuffers(HDC hdc, UINT planes) {
  auto swap = driverEntry<DrvSwapLayerBuffersFn>(runtimeDrvSwapLayerBuffers);
  return swap ? swap(hdc, planes) : FALSE;
}

BOOL WINAPI wglDescribeLayerPlane(HDC hdc, int pixelFormat, int layerPlane, UINT bytes,
                                  LPLAYERPLANEDESCRIPTOR descriptor) {
  auto describe = driverEntry<DrvDescribeLayerPlaneFn>(runtimeDrvDescribeLayerPlane);
  return describe ? describe(hdc, pixelFormat, layerPlane, bytes, descriptor) : FALSE;
}

int WINAPI wglSetLayerPaletteEntries(HDC hdc, int layerPlane, int start, int count, const COLORREF* colours) {
  auto set = driverEntry<DrvSetLayerPaletteEntriesFn>(runtimeDrvSetLayerPaletteEntries);
  return set ? set(hdc, layerPlane, start, count, colours) : 0;
}

int WINAPI wglGetLayerPaletteEntries(HDC hdc, int layerPlane, int start, int count, COLORREF* colours) {
  auto get = driverEntry<DrvGetLayerPaletteEntriesFn>(runtimeDrvGetLayerPaletteEntries);
  return get ? get(hdc, layerPlane, start, count, colours) : 0;
}

BOOL WINAPI wglRealizeLayerPalette(HDC hdc, int layerPlane, BOOL realize) {
  auto realizePalette = driverEntry<DrvRealizeLayerPaletteFn>(runtimeDrvRealizeLayerPalette);
  return realizePalette ? realizePalette(hdc, layerPlane, realize) : FALSE;
}
