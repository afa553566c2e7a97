// Finding, loading and unloading the client driver. The driver's module name
// comes from the registry; the Win32 loader maps it to a shared object, runs
// its DllMain (process attach now, thread attach and detach for the threads
// CreateThread starts, process detach at FreeLibrary).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime_internal.h"

namespace ztplat {

const char* const runtimeDrvExportNames[runtimeDrvExportCount] = {
    "DrvCopyContext",         "DrvCreateContext",          "DrvCreateLayerContext",    "DrvDeleteContext",
    "DrvDescribeLayerPlane",  "DrvDescribePixelFormat",    "DrvGetLayerPaletteEntries", "DrvGetProcAddress",
    "DrvPresentBuffers",      "DrvRealizeLayerPalette",    "DrvReleaseContext",        "DrvSetCallbackProcs",
    "DrvSetContext",          "DrvSetLayerPaletteEntries", "DrvSetPixelFormat",        "DrvShareLists",
    "DrvSwapBuffers",         "DrvSwapLayerBuffers",       "DrvValidateVersion",
};

const char* const runtimeDriverKey = "Software\\Generic\\OpenGL";
const char* const runtimeDriverValue = "Driver";
const char* const runtimeDefaultDriverName = "ZtIcd";

namespace {

struct LoaderState {
  std::recursive_mutex lock;  // a driver's DllMain may call back into the runtime
  RuntimeDriver driver;
  DWORD lastError;
  bool exitHookRegistered;
};

LoaderState loader;

// Reads the driver name from the registry; false when the value is absent or
// unusable, leaving the caller's default in place.
bool readDriverName(char (&name)[MAX_PATH]) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, runtimeDriverKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char data[MAX_PATH + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = MAX_PATH;  // leaves room for a terminator the value may lack
  LSTATUS status = RegQueryValueExA(key, runtimeDriverValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ || size > MAX_PATH) return false;
  data[size] = '\0';
  size_t length = strlen(data);
  if (length == 0 || length >= MAX_PATH) return false;
  memcpy(name, data, length + 1);
  return true;
}

void unloadAtExit() { runtimeUnloadDriver(); }

}  // namespace

size_t runtimeDriverName(char* out, size_t size) {
  char name[MAX_PATH];
  if (!readDriverName(name)) strcpy(name, runtimeDefaultDriverName);
  size_t length = strlen(name);
  if (out == nullptr || size == 0) return length;
  size_t copied = length < size ? length : size - 1;
  memcpy(out, name, copied);
  out[copied] = '\0';
  return length;
}

const RuntimeDriver* runtimeLoadDriver() {
  std::lock_guard<std::recursive_mutex> guard(loader.lock);
  if (loader.driver.module != nullptr) return &loader.driver;

  char name[MAX_PATH];
  runtimeDriverName(name, sizeof name);
  HMODULE module = LoadLibraryA(name);
  if (module == nullptr) {
    loader.lastError = GetLastError();
    if (loader.lastError == 0) loader.lastError = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }

  RuntimeDriver driver = {};
  driver.module = module;
  driver.dllMain = runtimeProcAs<PDLLMAIN>(GetProcAddress(module, "DllMain"));
  for (int i = 0; i < runtimeDrvExportCount; ++i) driver.drv[i] = GetProcAddress(module, runtimeDrvExportNames[i]);
  memcpy(driver.name, name, sizeof name);
  loader.driver = driver;
  // The driver has the runtime's callbacks before anything else reaches it:
  // a context created with attributes asks for callback 2 at once.
  runtimeSendCallbacks(&loader.driver);
  loader.lastError = 0;
  SetLastError(0);

  // Process end unloads the driver (process detach) while the Win32 stand-in
  // is still intact: handlers registered later run earlier.
  if (!loader.exitHookRegistered) {
    loader.exitHookRegistered = std::atexit(unloadAtExit) == 0;
    // The hook lives in this library: keep it mapped until process end even
    // when whoever loaded it frees it earlier.
    Dl_info self = {};
    if (loader.exitHookRegistered && dladdr(reinterpret_cast<void*>(&unloadAtExit), &self) && self.dli_fname)
      dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return &loader.driver;
}

bool runtimeUnloadDriver() {
  std::lock_guard<std::recursive_mutex> guard(loader.lock);
  if (loader.driver.module == nullptr) return false;
  HMODULE module = loader.driver.module;
  // No thread may keep entries into the module once it is gone.
  runtimeClearAllClientTables();
  loader.driver = RuntimeDriver{};
  FreeLibrary(module);
  return true;
}

const RuntimeDriver* runtimeDriver() { return &loader.driver; }

DWORD runtimeLastLoadError() {
  std::lock_guard<std::recursive_mutex> guard(loader.lock);
  return loader.lastError;
}

int runtimeDriverExportCount() {
  std::lock_guard<std::recursive_mutex> guard(loader.lock);
  int present = 0;
  for (FARPROC entry : loader.driver.drv) present += entry != nullptr;
  return present;
}

void runtimeReset() {
  std::lock_guard<std::recursive_mutex> guard(loader.lock);
  runtimeUnloadDriver();
  runtimeClearAllClientTables();
  ztCurrentTeb.glTable = nullptr;
  loader.lastError = 0;
}

}  // namespace ztplat
