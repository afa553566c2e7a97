// The loader: Windows module names map to shared objects, which are
// reference counted and receive the DllMain notifications that Windows'
// loader would send.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win32_internal.h"

namespace ztwin {

namespace {

struct Module {
  std::string base;         // module name without directory and ".dll"
  std::string windowsPath;  // what GetModuleFileNameA reports
  void* dl = nullptr;       // also the HMODULE
  int refs = 0;
  PDLLMAIN dllMain = nullptr;
  bool notifiable = false;  // attached and not detaching: gets thread notifications
  int inFlight = 0;         // thread notifications running now
};

struct Loader {
  // Serialises loading and unloading, including process attach and detach;
  // recursive because DllMain may load other modules.
  std::recursive_mutex loadLock;
  // Guards the module list; never held while DllMain runs.
  std::mutex listLock;
  std::condition_variable idle;  // a module's inFlight reached 0
  std::vector<Module*> modules;  // in load order
  std::vector<void*> foreign;    // handles of objects loaded without us (GetModuleHandleA)
};

Loader& loader() {
  static Loader* l = new Loader;  // never destroyed: threads may outlive main
  return *l;
}

// "C:\dir\ZtIcd.dll" -> "ZtIcd". Only a plain file name can pick a shared
// object, so a name from outside cannot point the loader at another path.
bool moduleBaseName(LPCSTR name, std::string* base) {
  if (!name) return false;
  std::string s(name);
  size_t cut = s.find_last_of("\\/");
  if (cut != std::string::npos) s.erase(0, cut + 1);
  if (s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".dll") == 0) s.resize(s.size() - 4);
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' && c != '+') return false;
  }
  *base = s;
  return true;
}

std::string ownDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) && info.dli_fname) {
    std::string path(info.dli_fname);
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash);
  }
  return std::string();
}

void* openSharedObject(const std::string& base, int extraFlags) {
  std::string file = "lib" + base + ".so";
  int flags = RTLD_NOW | RTLD_LOCAL | extraFlags;
  const char* libDir = std::getenv("ZT_LIB_DIR");
  std::string dirs[2] = {libDir && *libDir ? libDir : "", ownDirectory()};
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    std::string path = dir + "/" + file;
    if (access(path.c_str(), F_OK) != 0) continue;
    if (void* dl = dlopen(path.c_str(), flags)) return dl;
    if (debugEcho()) std::fprintf(stderr, "LoadLibraryA: %s\n", dlerror());
  }
  void* dl = dlopen(file.c_str(), flags);
  if (!dl && debugEcho()) std::fprintf(stderr, "LoadLibraryA: %s\n", dlerror());
  return dl;
}

Module* findByBase(Loader& l, const std::string& base) {
  for (Module* m : l.modules) {
    if (strcasecmp(m->base.c_str(), base.c_str()) == 0) return m;
  }
  return nullptr;
}

Module* findByHandle(Loader& l, HMODULE handle) {
  for (Module* m : l.modules) {
    if (m->dl == static_cast<void*>(handle)) return m;
  }
  return nullptr;
}

void* mainProgramHandle() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

bool isForeign(Loader& l, void* handle) {
  if (handle == mainProgramHandle()) return true;
  for (void* f : l.foreign) {
    if (f == handle) return true;
  }
  return false;
}

}  // namespace

void loaderNotifyThread(DWORD reason) {
  Loader& l = loader();
  std::vector<Module*> targets;
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    for (Module* m : l.modules) {
      if (m->notifiable && m->dllMain) {
        ++m->inFlight;  // keeps the module mapped until the call returns
        targets.push_back(m);
      }
    }
  }
  if (reason == DLL_THREAD_DETACH) {
    // Windows detaches in the reverse order of loading.
    for (size_t i = 0, j = targets.size(); i + 1 < j; ++i, --j) std::swap(targets[i], targets[j - 1]);
  }
  for (Module* m : targets) {
    m->dllMain(static_cast<HINSTANCE>(m->dl), reason, nullptr);
    std::lock_guard<std::mutex> guard(l.listLock);
    if (--m->inFlight == 0) l.idle.notify_all();
  }
}

bool loaderModulePath(HMODULE module, std::string* path) {
  Loader& l = loader();
  std::lock_guard<std::mutex> guard(l.listLock);
  Module* m = findByHandle(l, module);
  if (!m) return false;
  *path = m->windowsPath;
  return true;
}

}  // namespace ztwin

using namespace ztwin;

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  std::string base;
  if (!moduleBaseName(name, &base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> loadGuard(l.loadLock);
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    if (Module* m = findByBase(l, base)) {
      ++m->refs;
      return static_cast<HMODULE>(m->dl);
    }
  }
  void* dl = openSharedObject(base, 0);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto* module = new Module;
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    if (Module* same = findByHandle(l, static_cast<HMODULE>(dl))) {  // another name of a loaded module
      delete module;
      ++same->refs;
      dlclose(dl);
      return static_cast<HMODULE>(same->dl);
    }
    module->base = base;
    module->windowsPath = "C:\\Windows\\System32\\" + base + ".dll";
    module->dl = dl;
    module->refs = 1;
    module->dllMain = reinterpret_cast<PDLLMAIN>(dlsym(dl, "DllMain"));
    l.modules.push_back(module);
  }
  BOOL ok = module->dllMain ? module->dllMain(static_cast<HINSTANCE>(dl), DLL_PROCESS_ATTACH, nullptr) : TRUE;
  std::lock_guard<std::mutex> guard(l.listLock);
  if (!ok) {
    for (size_t i = 0; i < l.modules.size(); ++i) {
      if (l.modules[i] == module) l.modules.erase(l.modules.begin() + static_cast<std::ptrdiff_t>(i));
    }
    delete module;
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  module->notifiable = true;
  return static_cast<HMODULE>(dl);
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  Loader& l = loader();
  std::lock_guard<std::recursive_mutex> loadGuard(l.loadLock);
  Module* module = nullptr;
  {
    std::unique_lock<std::mutex> guard(l.listLock);
    module = findByHandle(l, handle);
    if (!module) {
      if (handle && isForeign(l, handle)) return TRUE;  // not ours to unload
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--module->refs > 0) return TRUE;
    // No new thread notifications; wait for running ones to finish.
    module->notifiable = false;
    l.idle.wait(guard, [&] { return module->inFlight == 0; });
  }
  if (module->dllMain) module->dllMain(static_cast<HINSTANCE>(module->dl), DLL_PROCESS_DETACH, nullptr);
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    for (size_t i = 0; i < l.modules.size(); ++i) {
      if (l.modules[i] == module) l.modules.erase(l.modules.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  dlclose(module->dl);
  delete module;
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR name) {
  // Names below 0x10000 are ordinals, which shared objects do not have.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(name ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Loader& l = loader();
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    if (!handle) dl = mainProgramHandle();
    else if (findByHandle(l, handle) || isForeign(l, handle)) dl = handle;
  }
  if (!dl) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(dl, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return static_cast<HMODULE>(mainProgramHandle());
  std::string base;
  if (!moduleBaseName(name, &base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Loader& l = loader();
  {
    std::lock_guard<std::mutex> guard(l.listLock);
    if (Module* m = findByBase(l, base)) return static_cast<HMODULE>(m->dl);
  }
  // A shared object that the program linked or loaded by other means.
  void* dl = openSharedObject(base, RTLD_NOLOAD);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(l.listLock);
  if (!isForeign(l, dl)) l.foreign.push_back(dl);
  dlclose(dl);  // drops the reference the probe took; the object stays loaded
  return static_cast<HMODULE>(dl);
}

}  // extern "C"
