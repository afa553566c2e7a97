// Driver loading and registration: finds and loads the miniport library,
// calls its DriverEntry and keeps the table it registers through
// DxgkInitialize.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "dxgk_state.h"

namespace ztplat {

namespace {

// Directories and devices do not count as a library, while a symbolic link to a regular file does,
// because stat follows it.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The string points into storage, which must outlive it and must not be changed afterwards. The 13
// characters of the driver name give Length 26 and MaximumLength 28.
void setUnicode(UNICODE_STRING* s, std::u16string& storage) {
  s->Buffer = reinterpret_cast<PWSTR>(storage.data());
  s->Length = static_cast<USHORT>(storage.size() * sizeof(WCHAR));
  s->MaximumLength = static_cast<USHORT>(s->Length + sizeof(WCHAR));
}

// The lifecycle DDIs the graphics kernel cannot run an adapter without.
bool hasRequiredDdis(const DRIVER_INITIALIZATION_DATA* t) {
  return t->DxgkDdiAddDevice && t->DxgkDdiStartDevice && t->DxgkDdiStopDevice && t->DxgkDdiRemoveDevice &&
         t->DxgkDdiInterruptRoutine && t->DxgkDdiDpcRoutine;
}

}  // namespace

DxgkState& dxgkState() {
  // Created on first use and never deleted, so code that runs while the process exits can still
  // reach it.
  static DxgkState* s = new DxgkState;
  return *s;
}

std::string dxgkFindLibrary(const std::string& name) {
  if (name.empty()) return {};
  // A name with a slash is taken as a path and not searched for. A bare name is tried in
  // ZT_LIB_DIR, then beside the binary that holds DxgkInitialize.
  if (name.find('/') != std::string::npos) return fileExists(name) ? name : std::string{};
  if (const char* dir = std::getenv("ZT_LIB_DIR"); dir && *dir) {
    std::string p = std::string(dir) + "/" + name;
    if (fileExists(p)) return p;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DxgkInitialize), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
      std::string p = self.substr(0, slash + 1) + name;
      if (fileExists(p)) return p;
    }
  }
  return {};
}

NTSTATUS dxgkLoadDriver(const std::string& name) {
  DxgkState& s = dxgkState();
  // Held while DriverEntry runs, and DxgkInitialize takes it again on the same thread, so pnpLock
  // has to be recursive.
  std::lock_guard g(s.pnpLock);
  if (s.library) return STATUS_INVALID_DEVICE_STATE;
  std::string path = dxgkFindLibrary(name);
  if (path.empty()) return STATUS_NO_SUCH_FILE;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return STATUS_NOT_SUPPORTED;
  auto entry = reinterpret_cast<PDRIVER_ENTRY>(dlsym(lib, "DriverEntry"));
  if (!entry) {
    dlclose(lib);
    return STATUS_NOT_SUPPORTED;
  }
  s.library = lib;
  // The registration state is reset before DriverEntry is called, because DxgkInitialize fills it
  // during that call and a later reset would wipe the driver's table.
  s.registered = false;
  s.table = DRIVER_INITIALIZATION_DATA{};
  s.driverObject = DRIVER_OBJECT{};
  s.driverName = u"\\Driver\\ZtKmd";
  s.servicePath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
  s.driverObject.Type = 4;
  s.driverObject.Size = sizeof(DRIVER_OBJECT);
  setUnicode(&s.driverObject.DriverName, s.driverName);
  setUnicode(&s.servicePathString, s.servicePath);
  NTSTATUS st = entry(&s.driverObject, &s.servicePathString);
  // A driver may register and still fail. The registration is withdrawn then, since its table
  // points into the library about to be closed.
  if (st < 0) {
    s.registered = false;
    s.library = nullptr;
    dlclose(lib);
  }
  return st;
}

void dxgkUnloadDriver() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!s.library && !s.registered) return;
  while (!s.adapters.empty()) dxgkRemoveAdapter(s.adapters.back().get());
  // The adapters are gone by now, as their removal still needs the table. The driver's unload
  // routines come next and dlclose last, because their code lives in the library.
  if (s.registered && s.table.DxgkDdiUnload) {
    s.pnpLog.push_back("Unload");
    s.table.DxgkDdiUnload();
  }
  if (s.driverObject.DriverUnload) s.driverObject.DriverUnload(&s.driverObject);
  if (s.library) dlclose(s.library);
  s.library = nullptr;
  s.registered = false;
  s.table = DRIVER_INITIALIZATION_DATA{};
  DlDxgkrnlInterface = DXGKRNL_INTERFACE{};
}

bool dxgkDriverLoaded() { return dxgkState().library != nullptr; }

const DRIVER_INITIALIZATION_DATA* dxgkDriverTable() {
  DxgkState& s = dxgkState();
  // Null until DxgkInitialize has accepted a table, even if the library is already loaded.
  return s.registered ? &s.table : nullptr;
}

PDRIVER_OBJECT dxgkDriverObject() {
  DxgkState& s = dxgkState();
  return s.library ? &s.driverObject : nullptr;
}

uint32_t dxgkInitializeCount() { return dxgkState().initializeCount; }

std::vector<std::string> dxgkPnpLog() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  return s.pnpLog;
}

void dxgkClearPnpLog() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  s.pnpLog.clear();
}

}  // namespace ztplat

using namespace ztplat;

DXGKRNL_INTERFACE DlDxgkrnlInterface;

// Keeps a copy of the driver's table (the driver builds it on its stack).
// Only interface version 0x2005 is served; the table must hold the lifecycle
// DDIs, and one driver registers once.
NTSTATUS DxgkInitialize(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath,
                        PDRIVER_INITIALIZATION_DATA data) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  // Every check comes before the first write, so a refused call leaves an existing registration as
  // it was.
  if (!driverObject || !registryPath || !registryPath->Buffer || !data) return STATUS_INVALID_PARAMETER;
  if (data->Version != DXGKDDI_INTERFACE_VERSION_WIN7) return STATUS_NOT_SUPPORTED;
  if (!hasRequiredDdis(data)) return STATUS_INVALID_PARAMETER;
  if (s.registered) return STATUS_OBJECT_NAME_COLLISION;
  s.table = *data;
  s.registered = true;
  // Counts accepted registrations; loading and unloading a driver do not reset it.
  ++s.initializeCount;
  return STATUS_SUCCESS;
}
