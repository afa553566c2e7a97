// The installed machine (see machine_control.h): the display driver named by
// the adapter's video key is loaded and the board's adapter started at the
// process's first use of the display system, and stopped at its exit.
#include "machine_control.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "adapter_control.h"
#include "dxgk_state.h"
#include "registry_store.h"

namespace ztplat {

namespace {

constexpr uint32_t kServiceDisabled = 4;  // the service's Start value that keeps it from loading
const char* const kServicesKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";

struct Machine {
  std::mutex lock;
  MachineState state = MachineState::NotStarted;
  bool autoStart = true;
  bool exitHook = false;
  uint32_t driverRegistration = 0;  // the graphics kernel's registration count after our load
  std::string failure;
  std::string service;
  std::string library;
};

Machine& machine() {
  static Machine* m = new Machine;  // never destroyed: the exit hook may run after static destructors
  return *m;
}

bool readString(const std::string& key, const char* name, std::string* out) {
  RegValue value;
  if (!regGetValue(key, name, &value) || (value.type != 1 && value.type != 2)) return false;  // REG_SZ, REG_EXPAND_SZ
  out->assign(value.data.begin(), value.data.end());
  out->resize(out->find('\0') == std::string::npos ? out->size() : out->find('\0'));
  return !out->empty();
}

bool readDword(const std::string& key, const char* name, uint32_t* out) {
  RegValue value;
  if (!regGetValue(key, name, &value) || value.type != 4 || value.data.size() != 4) return false;  // REG_DWORD
  *out = uint32_t{value.data[0]} | uint32_t{value.data[1]} << 8 | uint32_t{value.data[2]} << 16 |
         uint32_t{value.data[3]} << 24;
  return true;
}

// "\SystemRoot\System32\drivers\ZtKmd.sys" -> "libZtKmd.so"; the service's
// own name when the image path is absent. Only a plain file name is used.
std::string driverLibrary(const std::string& serviceKey, const std::string& service) {
  std::string image;
  std::string base = service;
  if (readString(serviceKey, "ImagePath", &image)) {
    size_t cut = image.find_last_of("\\/");
    base = cut == std::string::npos ? image : image.substr(cut + 1);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".sys") == 0) base.resize(base.size() - 4);
  }
  for (char c : base)
    if (c == '/' || c == '\0') return std::string();
  return base.empty() ? std::string() : "lib" + base + ".so";
}

void fail(Machine& m, const std::string& line) {
  m.failure = line;
  m.state = MachineState::Failed;
  std::fprintf(stderr, "%s\n", line.c_str());
}

void stopAtExit() { machineStop(); }

// The exit hook lives in this library: keep it mapped until process end even
// when gdi32.dll, which brought it in, is freed earlier.
void registerExitHook(Machine& m) {
  if (m.exitHook) return;
  m.exitHook = std::atexit(stopAtExit) == 0;
  Dl_info self = {};
  if (m.exitHook && dladdr(reinterpret_cast<void*>(&stopAtExit), &self) && self.dli_fname)
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void startLocked(Machine& m) {
  if (!m.autoStart || dxgkDriverLoaded()) {
    m.state = MachineState::ByCaller;
    return;
  }
  ZtAdapter* hardware = adapterDefault();
  if (!hardware) {
    fail(m, "machine: start failed at the adapter: the board has none");
    return;
  }
  regEnsureLoaded();
  const std::string videoKey = dxgkVideoKeyOf(hardware) + "\\Video";
  if (!readString(videoKey, "Service", &m.service)) {
    m.state = MachineState::NoDriver;
    return;
  }
  const std::string serviceKey = kServicesKey + m.service;
  if (!regKeyExists(serviceKey)) {
    fail(m, "machine: start failed at the display driver: service \"" + m.service + "\" is not installed");
    return;
  }
  uint32_t start = 0;
  if (readDword(serviceKey, "Start", &start) && start == kServiceDisabled) {
    m.state = MachineState::Disabled;
    return;
  }
  const std::string library = driverLibrary(serviceKey, m.service);
  if (library.empty()) {
    fail(m, "machine: start failed at the display driver: service \"" + m.service + "\" has no usable image path");
    return;
  }
  char status[16];
  NTSTATUS st = dxgkLoadDriver(library);
  if (st < 0) {
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(st));
    fail(m, "machine: start failed at loading the display driver " + library + ": status " + status);
    return;
  }
  DxgkAdapter* adapter = nullptr;
  st = dxgkAddAdapter(hardware, &adapter);
  const char* step = "adding the adapter (AddDevice)";
  if (st >= 0) {
    st = dxgkStartAdapter(adapter);
    step = "starting the adapter (StartDevice)";
  }
  if (st < 0) {
    dxgkUnloadDriver();  // removes the adapter and unloads the driver again
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(st));
    fail(m, std::string("machine: start failed at ") + step + ": status " + status);
    return;
  }
  // The monitors' vertical blanks come 60 times a second, as on a booted
  // system: a flip the driver latches at a blank, or a picture it puts on
  // a controller from its interrupt routine, reaches the screen.
  for (uint32_t controller = 0; controller < 2; ++controller) adapterSetVblankPeriod(hardware, controller, 16);
  // What start-up left queued (interrupts, DPCs) runs, as it would have long
  // before a program starts on a booted system.
  dxgkPump(adapter);
  // The driver's image stays mapped after its Unload at process end: what
  // its static storage still points to is then not lost to the leak check.
  dlopen(dxgkFindLibrary(library).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  m.driverRegistration = dxgkInitializeCount();
  m.library = library;
  m.state = MachineState::Running;
  registerExitHook(m);
}

}  // namespace

void machineSetAutoStart(bool start) {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  m.autoStart = start;
}

MachineState machineEnsureStarted() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  if (m.state == MachineState::NotStarted) startLocked(m);
  return m.state;
}

MachineState machineState() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.state;
}

std::string machineFailure() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.failure;
}

std::string machineServiceName() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.service;
}

std::string machineDriverLibrary() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.library;
}

void machineStop() {
  Machine& m = machine();
  std::lock_guard<std::mutex> guard(m.lock);
  if (m.state != MachineState::Running) return;
  m.state = MachineState::Stopped;
  // Only the driver this machine loaded: a caller may have unloaded it and
  // loaded another through the control interface since.
  if (dxgkDriverLoaded() && dxgkInitializeCount() == m.driverRegistration) dxgkUnloadDriver();
}

}  // namespace ztplat
