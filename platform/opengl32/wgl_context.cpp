// Contexts of the runtime: wglCreateContext, wglCreateLayerContext,
// wglDeleteContext, wglShareLists and wglCopyContext over the driver's Drv*
// entry points. The runtime hands out its own context handles (1, 2, ...,
// never reused) and maps each to the driver's handle; the driver reaches
// the map through the exported runtimeDriverContextHandle (its callback 2).
#include <mutex>
#include <vector>

#include "runtime_internal.h"

namespace ztplat {

namespace {

using DrvCreateLayerContextFn = DHGLRC(WINAPI*)(HDC hdc, INT layerPlane);
using DrvCreateContextFn = DHGLRC(WINAPI*)(HDC hdc);
using DrvDeleteContextFn = BOOL(WINAPI*)(DHGLRC context);
using DrvShareListsFn = BOOL(WINAPI*)(DHGLRC first, DHGLRC second);
using DrvCopyContextFn = BOOL(WINAPI*)(DHGLRC source, DHGLRC target, UINT mask);
using DrvValidateVersionFn = BOOL(WINAPI*)(ULONG version);

constexpr ULONG kDriverInterfaceVersion = 2;

struct ContextEntry {
  uintptr_t runtimeHandle;
  DHGLRC driverHandle;
  HMODULE module;  // the driver that made it; entries of an unloaded driver are dead
  bool deleting;   // a deletion is under way: the handle resolves only as a thread's current context
};

struct ContextMap {
  std::mutex lock;
  uintptr_t nextHandle = 1;
  std::vector<ContextEntry> entries;
};

ContextMap& contextMap() {
  static ContextMap* map = new ContextMap;  // threads may outlive static destruction
  return *map;
}

// The loaded driver when it accepts this runtime's interface version.
const RuntimeDriver* checkedDriver() {
  const RuntimeDriver* driver = runtimeLoadDriver();
  if (!driver) return nullptr;
  auto validate = runtimeProcAs<DrvValidateVersionFn>(driver->drv[runtimeDrvValidateVersion]);
  if (validate && !validate(kDriverInterfaceVersion)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return driver;
}

// The driver handle of a runtime context of the loaded driver; false when
// the context is unknown, or being deleted unless `deleting` says to take it.
bool findDriverHandle(HGLRC context, DHGLRC* handle, bool deleting = false) {
  const RuntimeDriver* driver = runtimeDriver();
  ContextMap& map = contextMap();
  std::lock_guard<std::mutex> guard(map.lock);
  for (const ContextEntry& e : map.entries) {
    if (e.runtimeHandle == reinterpret_cast<uintptr_t>(context) && driver->module && e.module == driver->module &&
        (deleting || !e.deleting)) {
      *handle = e.driverHandle;
      return true;
    }
  }
  return false;
}

template <typename Fn>
Fn loadedEntry(RuntimeDrvExport which) {
  const RuntimeDriver* driver = runtimeDriver();
  return driver->module ? runtimeProcAs<Fn>(driver->drv[which]) : nullptr;
}

}  // namespace

extern "C" DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context) {
  DHGLRC handle = 0;
  return findDriverHandle(context, &handle) ? handle : 0;
}

DHGLRC runtimeCurrentContextHandle(HGLRC context) {
  DHGLRC handle = 0;
  return findDriverHandle(context, &handle, true) ? handle : 0;
}

}  // namespace ztplat

using namespace ztplat;

extern "C" {

HGLRC WINAPI wglCreateLayerContext(HDC hdc, int layerPlane) {
  const RuntimeDriver* driver = checkedDriver();
  if (!driver) return nullptr;
  DHGLRC handle = 0;
  if (auto create = runtimeProcAs<DrvCreateLayerContextFn>(driver->drv[runtimeDrvCreateLayerContext])) {
    handle = create(hdc, layerPlane);
  } else if (auto plain = runtimeProcAs<DrvCreateContextFn>(driver->drv[runtimeDrvCreateContext]);
             plain && layerPlane == 0) {
    handle = plain(hdc);
  } else {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!handle) return nullptr;  // the driver set the last error
  ContextMap& map = contextMap();
  std::lock_guard<std::mutex> guard(map.lock);
  const uintptr_t runtimeHandle = map.nextHandle++;
  map.entries.push_back({runtimeHandle, handle, driver->module, false});
  return reinterpret_cast<HGLRC>(runtimeHandle);
}

HGLRC WINAPI wglCreateContext(HDC hdc) { return wglCreateLayerContext(hdc, 0); }

BOOL WINAPI wglDeleteContext(HGLRC context) {
  DHGLRC handle = 0;
  auto drvDelete = loadedEntry<DrvDeleteContextFn>(runtimeDrvDeleteContext);
  if (!drvDelete || !findDriverHandle(context, &handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The calling thread's current context is made not current first, so
  // that the thread keeps no client table of a context that is gone.
  if (!runtimeReleaseIfCurrent(context)) return FALSE;
  // The handle stops resolving before the driver frees the context (only a
  // thread that has it current still sees it, until the driver decides);
  // two threads deleting it at once find it only once.
  ContextMap& map = contextMap();
  auto mark = [&map, context](bool from, bool to) {
    std::lock_guard<std::mutex> guard(map.lock);
    for (ContextEntry& e : map.entries) {
      if (e.runtimeHandle != reinterpret_cast<uintptr_t>(context) || e.deleting != from) continue;
      e.deleting = to;
      return true;
    }
    return false;
  };
  if (!mark(false, true)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!drvDelete(handle)) {
    // Refused (current on another thread): the context lives on.
    mark(true, false);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(map.lock);
  for (size_t i = 0; i < map.entries.size(); ++i) {
    if (map.entries[i].runtimeHandle == reinterpret_cast<uintptr_t>(context)) {
      map.entries.erase(map.entries.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return TRUE;
}

BOOL WINAPI wglShareLists(HGLRC source, HGLRC target) {
  DHGLRC first = 0, second = 0;
  auto share = loadedEntry<DrvShareListsFn>(runtimeDrvShareLists);
  if (!share || !findDriverHandle(source, &first) || !findDriverHandle(target, &second)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return share(first, second);
}

BOOL WINAPI wglCopyContext(HGLRC source, HGLRC target, UINT mask) {
  DHGLRC from = 0, to = 0;
  auto copy = loadedEntry<DrvCopyContextFn>(runtimeDrvCopyContext);
  if (!copy || !findDriverHandle(source, &from) || !findDriverHandle(target, &to)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return copy(from, to, mask);
}

}  // extern "C"
