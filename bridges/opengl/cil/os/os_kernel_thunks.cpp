// Binding the graphics kernel's thunks at run time.
#include <cstring>

#include "os_kernel.h"

namespace zticd {

KernelThunkTable osKernelThunks = {};
WglCreateLayerContextFn osWglCreateLayerContext = nullptr;
uint32_t osVmiFlag = 0;
AlternativeHookFn osAlternativeHook = nullptr;

namespace {

const char* const kThunkNames[kKernelThunkCount] = {
#define ZT_THUNK_NAME(name, type) #name,
    ZT_KERNEL_THUNKS(ZT_THUNK_NAME)
#undef ZT_THUNK_NAME
};

HMODULE winLoadLibrary(LPCSTR path) { return LoadLibraryA(path); }
FARPROC winGetProcAddress(HMODULE module, LPCSTR name) { return GetProcAddress(module, name); }
BOOL winFreeLibrary(HMODULE module) { return FreeLibrary(module); }

const KernelLoaderCalls kWinLoader = {winLoadLibrary, winGetProcAddress, winFreeLibrary};
const KernelLoaderCalls* loaderCalls = &kWinLoader;

HMODULE thunkLibrary = nullptr;
HMODULE openglLibrary = nullptr;

// Loads a library by its full path in the system folder only: never from the
// program's folder or by a search.
HMODULE loadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  const UINT dirLength = GetSystemDirectoryA(path, sizeof(path));
  const size_t nameLength = std::strlen(name);
  if (dirLength == 0 || dirLength + 1 + nameLength >= sizeof(path)) return nullptr;
  path[dirLength] = '\\';
  std::memcpy(path + dirLength + 1, name, nameLength + 1);
  return loaderCalls->loadLibrary(path);
}

// Every field of the table is one function pointer, in name order.
void storeThunk(uint32_t index, FARPROC proc) {
  std::memcpy(reinterpret_cast<char*>(&osKernelThunks) + index * sizeof(proc), &proc, sizeof(proc));
}

bool isOptional(const char* name) {
  return std::strcmp(name, "D3DKMTChangeSurfacePointer") == 0 || std::strcmp(name, "D3DKMTWaitForIdle") == 0;
}

}  // namespace

void osSetKernelLoaderCalls(const KernelLoaderCalls* calls) { loaderCalls = calls ? calls : &kWinLoader; }

uint32_t osLoadKernelThunks() {
  osUnloadKernelThunks();
  thunkLibrary = loadSystemLibrary(osVmiFlag ? "ztkmtalt.dll" : "gdi32.dll");
  if (!thunkLibrary) return 0;
  bool complete = true;
  for (uint32_t i = 0; i < kKernelThunkCount; ++i) {
    const FARPROC proc = loaderCalls->getProcAddress(thunkLibrary, kThunkNames[i]);
    storeThunk(i, proc);
    if (!proc && !isOptional(kThunkNames[i])) complete = false;
  }
  openglLibrary = loadSystemLibrary("opengl32.dll");
  if (openglLibrary) {
    void* proc = reinterpret_cast<void*>(loaderCalls->getProcAddress(openglLibrary, "wglCreateLayerContext"));
    osWglCreateLayerContext = reinterpret_cast<WglCreateLayerContextFn>(proc);
  }
  if (!complete || !osWglCreateLayerContext) {
    // A start-up that fails keeps nothing loaded and no thunk callable.
    osUnloadKernelThunks();
    return 0;
  }
  return 1;
}

uint32_t osUnloadKernelThunks() {
  if (thunkLibrary) loaderCalls->freeLibrary(thunkLibrary);
  if (openglLibrary) loaderCalls->freeLibrary(openglLibrary);
  thunkLibrary = nullptr;
  openglLibrary = nullptr;
  osKernelThunks = {};
  osWglCreateLayerContext = nullptr;
  osAlternativeHook = nullptr;
  return 1;
}

}  // namespace zticd
