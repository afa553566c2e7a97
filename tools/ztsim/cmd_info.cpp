// ztsim info: starts the default adapter under the kernel driver, brings the
// client driver up and down through the runtime stand-in over it and shows
// what it reports: its exports, pixel formats, a context
// made current on two threads, its WGL extensions, the GL functions an
// application reaches through wglGetProcAddress, and the context's adapter,
// GL strings, extensions and limits.
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gpu_client.h"
#include "icd/gl_dispatch.h"
#include "icd/gl_extension_table.h"
#include "opengl32_control.h"
#include "machine_control.h"
#include "win32/user32_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

struct ThreadReport {
  bool contextSlotSet;  // the driver's thread attach filled the TEB GL-context slot
  GLenum error;
};

DWORD WINAPI secondThread(LPVOID parameter) {
  auto* report = static_cast<ThreadReport*>(parameter);
  report->contextSlotSet = ztCurrentTeb.glContext != nullptr;
  report->error = glGetError();
  return 0;
}

// One count line; while exports are missing, their names follow, a few a line.
void printDrvExports(const ztplat::RuntimeDriver* driver) {
  int present = ztplat::runtimeDriverExportCount();
  printf("driver: Drv* exports %d of %d present%s\n", present, static_cast<int>(ztplat::runtimeDrvExportCount),
         present < ztplat::runtimeDrvExportCount ? "; missing:" : "");
  int onLine = 0;
  for (int i = 0; i < ztplat::runtimeDrvExportCount; ++i) {
    if (driver->drv[i] != nullptr) continue;
    printf("%s%s", onLine == 0 ? "  " : " ", ztplat::runtimeDrvExportNames[i]);
    if (++onLine == 5) {
      printf("\n");
      onLine = 0;
    }
  }
  if (onLine != 0) printf("\n");
}

// ---- a context made current on two threads in turn ----

// One thread's turn with the context: make it current, note what the runtime
// then reports, and (unless told to keep it) release it again.
struct CurrentTurn {
  HDC hdc;
  HGLRC context;
  HANDLE holdUntil;  // when set, the context stays current until this event
  HANDLE madeCurrent;  // set once the make-current was tried
  BOOL made;
  DWORD error;
  bool reportsContext;  // wglGetCurrentContext and wglGetCurrentDC name it
  bool driverTable;     // a client table of the driver is installed
  GLenum glError;
  BOOL released;
};

DWORD WINAPI currentTurn(LPVOID parameter) {
  auto* turn = static_cast<CurrentTurn*>(parameter);
  SetLastError(0);
  turn->made = wglMakeCurrent(turn->hdc, turn->context);
  turn->error = GetLastError();
  turn->reportsContext = wglGetCurrentContext() == turn->context && wglGetCurrentDC() == turn->hdc;
  turn->driverTable = ztplat::runtimeInstalledClientTable() != nullptr;
  turn->glError = glGetError();
  if (turn->madeCurrent) SetEvent(turn->madeCurrent);
  if (turn->holdUntil) WaitForSingleObject(turn->holdUntil, INFINITE);
  turn->released = wglMakeCurrent(nullptr, nullptr) && wglGetCurrentContext() == nullptr;
  return 0;
}

HANDLE startTurn(CurrentTurn* turn) { return CreateThread(nullptr, 0, currentTurn, turn, 0, nullptr); }

void finishTurn(HANDLE thread) {
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

void printTurn(const char* name, const CurrentTurn& turn) {
  if (!turn.made) {
    printf("%s: make-current failed (error 0x%08X)\n", name, static_cast<unsigned>(turn.error));
    return;
  }
  printf("%s: made current: yes, current context and DC reported: %s, driver client table installed: %s, "
         "glGetError() = %u, released: %s\n",
         name, turn.reportsContext ? "yes" : "no", turn.driverTable ? "yes" : "no",
         static_cast<unsigned>(turn.glError), turn.released ? "yes" : "no");
}

// ---- what wglGetProcAddress gives out ----

// Each GL name of the list and each alias an extension gives it, once.
std::vector<std::string> glProcNames() {
  std::set<std::string> seen;
  std::vector<std::string> names;
  auto add = [&](const char* rest) {
    std::string name = std::string("gl") + rest;
    if (seen.insert(name).second) names.push_back(std::move(name));
  };
  for (const char* name : zticd::GlNameTable) add(name);
  for (const zticd::GlAliasRecord* a = zticd::gcAliasTable; a->extensionId < zticd::kGlExtensionCount; ++a)
    add(a->alias);
  return names;
}

// With the context current on this thread: the WGL extension string and how
// many of the GL names and aliases give a function.
void printProcAddresses(HDC hdc, HGLRC context) {
  if (!wglMakeCurrent(hdc, context)) {
    printf("wgl: make-current failed (error 0x%08X)\n", static_cast<unsigned>(GetLastError()));
    return;
  }
  using GetExtensionsString = const char*(WINAPI*)(HDC hdc);
  auto getExtensions = ztplat::runtimeProcAs<GetExtensionsString>(wglGetProcAddress("wglGetExtensionsStringARB"));
  const char* extensions = getExtensions ? getExtensions(hdc) : nullptr;
  if (extensions)
    printf("WGL extensions: %s\n", extensions);
  else
    printf("WGL extensions: %s\n", getExtensions ? "(none)" : "wglGetExtensionsStringARB not given out");
  const std::vector<std::string> names = glProcNames();
  size_t reachable = 0;
  for (const std::string& name : names) reachable += wglGetProcAddress(name.c_str()) != nullptr;
  printf("GL functions reachable through wglGetProcAddress: %zu\n", reachable);
  wglMakeCurrent(nullptr, nullptr);
}

// A window with the first pixel format, a context on it, and the context
// made current on two threads in turn; while the first holds it, the second
// is refused. False when no context could be made.
bool printMakeCurrent() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtsimInfo";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "ZtsimInfo", "ztsim info", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                nullptr, nullptr, nullptr, nullptr);
  HDC hdc = window ? GetDC(window) : nullptr;
  if (!hdc || !ztplat::gdiSetDcPixelFormat(hdc, 1)) {
    printf("context: no window with pixel format 1\n");
    if (window) DestroyWindow(window);
    return false;
  }
  HGLRC context = wglCreateContext(hdc);
  if (!context) {
    printf("context: wglCreateContext failed (error 0x%08X)\n", static_cast<unsigned>(GetLastError()));
    printDeviceProfileProblem();
    ReleaseDC(window, hdc);
    DestroyWindow(window);
    return false;
  }
  printf("context: handle %u on a 640x480 window with pixel format 1\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(context)));

  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CurrentTurn first = {hdc, context, release, made, FALSE, 0, false, false, 0, FALSE};
  CurrentTurn refused = {hdc, context, nullptr, nullptr, FALSE, 0, false, false, 0, FALSE};
  CurrentTurn second = {hdc, context, nullptr, nullptr, FALSE, 0, false, false, 0, FALSE};
  HANDLE firstThread = startTurn(&first);
  if (firstThread) WaitForSingleObject(made, INFINITE);
  finishTurn(startTurn(&refused));  // while the first thread holds the context
  SetEvent(release);
  finishTurn(firstThread);
  finishTurn(startTurn(&second));
  printTurn("thread 1", first);
  printf("thread 2 while thread 1 holds it: %s (error 0x%08X)\n", refused.made ? "made current" : "refused",
         static_cast<unsigned>(refused.error));
  printTurn("thread 2", second);
  CloseHandle(release);
  CloseHandle(made);
  printProcAddresses(hdc, context);
  printGlInfo(hdc, context);

  printf("context: deleted: %s\n", wglDeleteContext(context) ? "yes" : "no");
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  return true;
}

// One line on how the machine came up; a failed step has printed its own.
void printMachine() {
  switch (ztplat::machineEnsureStarted()) {
    case ztplat::MachineState::Running:
      printf("kernel: %s loaded, default adapter started: status 0x00000000\n", ztplat::machineDriverLibrary().c_str());
      break;
    case ztplat::MachineState::NoDriver:
      printf("kernel: the registry names no display driver; no adapter\n");
      break;
    case ztplat::MachineState::Disabled:
      printf("kernel: the display driver service \"%s\" is disabled; no adapter\n",
             ztplat::machineServiceName().c_str());
      break;
    default:
      printf("kernel: the machine did not start; no adapter\n");
      break;
  }
}

}  // namespace

int cmdInfo(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr, "ztsim %s: takes no arguments\n", argv[0]);
    return 2;
  }
  printf("runtime: GL name table %d slots, %d client entries\n", ztplat::runtimeGlSlotCount,
         ztplat::runtimeGlClientEntryCount);

  // The installed machine runs the default adapter (started here, at the
  // process's first use of the display system), so that the client driver
  // opens it at its process attach and the context lives on it.
  printMachine();
  char name[MAX_PATH];
  ztplat::runtimeDriverName(name, sizeof name);
  const ztplat::RuntimeDriver* driver = ztplat::runtimeLoadDriver();
  if (driver == nullptr) {
    printf("driver: \"%s\" failed to load (error %u)\n", name, static_cast<unsigned>(ztplat::runtimeLastLoadError()));
    return 1;
  }
  printf("driver: \"%s\" loaded, DllMain process attach succeeded\n", driver->name);
  printf("driver: DllMain export %s\n", driver->dllMain != nullptr ? "present" : "missing");
  printDrvExports(driver);

  ThreadReport report = {false, GL_INVALID_OPERATION};
  HANDLE thread = CreateThread(nullptr, 0, secondThread, &report, 0, nullptr);
  if (thread == nullptr) {
    printf("thread: CreateThread failed (error %u)\n", static_cast<unsigned>(GetLastError()));
    ztplat::runtimeUnloadDriver();
    return 1;
  }
  WaitForSingleObject(thread, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  printf("thread: second thread ran with thread attach and detach, GL context slot set by the driver: %s, exit code %u\n",
         report.contextSlotSet ? "yes" : "no", static_cast<unsigned>(exitCode));

  bool noopInForce = ztplat::runtimeClientTableInForce() == ztplat::runtimeNoopTable();
  GLenum error = glGetError();
  GLboolean enabled = glIsEnabled(GL_DEPTH_TEST);
  GLuint lists = glGenLists(1);
  printf("no context: no-op table in force: %s; glGetError() = %u, glIsEnabled(GL_DEPTH_TEST) = %u, glGenLists(1) = %u\n",
         noopInForce ? "yes" : "no", static_cast<unsigned>(error), static_cast<unsigned>(enabled),
         static_cast<unsigned>(lists));

  printPixelFormats();
  const bool contextMade = printMakeCurrent();
  ztplat::runtimeUnloadDriver();
  printf("driver: unloaded, DllMain process detach done\n");
  return contextMade ? 0 : 1;
}

}  // namespace ztsim
