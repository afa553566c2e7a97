// ztsim info: starts the default adapter under the kernel driver, brings the
// client driver up and down through the runtime stand-in over it and shows
// what it reports: its exports, pixel formats, a context
// made current on two threads, its WGL extensions, the GL functions an
// application reaches through wglGetProcAddress, and the context's adapter,
// GL strings, extensions and limits.
//
// The answer comes first: a summary (adapter, renderer, version, whether a
// context was made, the extension counts), then the details in the order the
// steps ran, then a last line that says whether every step succeeded (exit
// code 0) or which failed (exit code 1). The pixel-format table is listed
// only with --formats.
#include <unistd.h>
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gpu_client.h"
#include "dispatch/gl_dispatch.h"
#include "dispatch/gl_extension_table.h"
#include "opengl32_control.h"
#include "machine_control.h"
#include "win32/user32_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

// What the run found, for the summary, and the steps that failed.
struct InfoOutcome {
  GlInfoSummary gl;
  bool contextCreated = false;
  int pixelFormats = -1;
  int wglExtensions = -1;
  std::vector<std::string> failed;
};

InfoOutcome outcome;

void stepFailed(const char* step) { outcome.failed.push_back(step); }

int countWords(const char* list) {
  int count = 0;
  for (const char* p = list; *p; ++p)
    if (*p != ' ' && (p == list || p[-1] == ' ')) ++count;
  return count;
}

// The details are written to a temporary file while the steps run (standard
// output itself is redirected, so that what the shared start-up code prints
// lands there too) and shown below the summary.
struct DetailCapture {
  FILE* file = nullptr;
  int savedOutput = -1;
};

void beginDetails(DetailCapture* capture) {
  fflush(stdout);
  capture->file = tmpfile();
  if (!capture->file) return;  // the details then come first, as they run
  capture->savedOutput = dup(STDOUT_FILENO);
  if (capture->savedOutput < 0 || dup2(fileno(capture->file), STDOUT_FILENO) < 0) {
    if (capture->savedOutput >= 0) close(capture->savedOutput);
    fclose(capture->file);
    *capture = DetailCapture{};
  }
}

std::string endDetails(DetailCapture* capture) {
  fflush(stdout);
  std::string text;
  if (!capture->file) return text;
  dup2(capture->savedOutput, STDOUT_FILENO);
  close(capture->savedOutput);
  rewind(capture->file);
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, capture->file)) > 0) text.append(buffer, got);
  fclose(capture->file);
  *capture = DetailCapture{};
  return text;
}

void printSummary() {
  const GlInfoSummary& gl = outcome.gl;
  printf("summary:\n");
  printf("  adapter: %s\n", gl.adapter.empty() ? "unknown" : gl.adapter.c_str());
  printf("  renderer: %s\n", gl.queried ? (gl.renderer + " (" + gl.vendor + ")").c_str() : "unknown (no context)");
  printf("  version: %s\n", gl.queried ? gl.version.c_str() : "unknown (no context)");
  printf("  context: %s\n", !outcome.contextCreated ? "not created"
                            : gl.queried             ? "created and made current"
                                                     : "created, but could not be made current");
  if (gl.queried) printf("  extensions: %d GL", gl.extensionCount);
  else printf("  extensions: GL unknown");
  if (outcome.wglExtensions >= 0) printf(", %d WGL\n", outcome.wglExtensions);
  else printf(", WGL unknown\n");
  if (outcome.pixelFormats >= 0) printf("  pixel formats: %d\n", outcome.pixelFormats);
}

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
    printf("%s: make-current failed (error %s)\n", name, errorText(turn.error).c_str());
    stepFailed(name);
    return;
  }
  if (!turn.reportsContext || !turn.driverTable || turn.glError != 0 || !turn.released) stepFailed(name);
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
    printf("wgl: make-current failed (error %s)\n", errorText(GetLastError()).c_str());
    stepFailed("WGL extensions");
    return;
  }
  using GetExtensionsString = const char*(WINAPI*)(HDC hdc);
  auto getExtensions = ztplat::runtimeProcAs<GetExtensionsString>(wglGetProcAddress("wglGetExtensionsStringARB"));
  const char* extensions = getExtensions ? getExtensions(hdc) : nullptr;
  if (extensions) {
    printf("WGL extensions: %s\n", extensions);
    outcome.wglExtensions = countWords(extensions);
  } else {
    printf("WGL extensions: %s\n", getExtensions ? "(none)" : "wglGetExtensionsStringARB not given out");
    if (!getExtensions) stepFailed("WGL extensions");
  }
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
    stepFailed("window");
    if (window) DestroyWindow(window);
    return false;
  }
  HGLRC context = wglCreateContext(hdc);
  if (!context) {
    printf("context: wglCreateContext failed (error %s)\n", errorText(GetLastError()).c_str());
    printDeviceProfileProblem();
    stepFailed("context creation");
    ReleaseDC(window, hdc);
    DestroyWindow(window);
    return false;
  }
  outcome.contextCreated = true;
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
  printf("thread 2 while thread 1 holds it: %s (error %s)\n", refused.made ? "made current" : "refused",
         errorText(refused.error).c_str());
  if (refused.made) stepFailed("second thread kept out");
  printTurn("thread 2", second);
  CloseHandle(release);
  CloseHandle(made);
  printProcAddresses(hdc, context);
  printGlInfo(hdc, context, &outcome.gl);
  if (!outcome.gl.queried) stepFailed("GL strings");
  if (outcome.gl.errorAfterQueries) stepFailed("GL queries");

  const bool deleted = wglDeleteContext(context);
  printf("context: deleted: %s\n", deleted ? "yes" : "no");
  if (!deleted) stepFailed("context deletion");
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
      stepFailed("kernel driver start");
      break;
  }
}

// The steps, printing their details as they go.
void runInfoSteps(bool listFormats) {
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
    printf("driver: \"%s\" failed to load (error %s)\n", name, errorText(ztplat::runtimeLastLoadError()).c_str());
    stepFailed("client driver load");
    return;
  }
  printf("driver: \"%s\" loaded, DllMain process attach succeeded\n", driver->name);
  printf("driver: DllMain export %s\n", driver->dllMain != nullptr ? "present" : "missing");
  printDrvExports(driver);

  ThreadReport report = {false, GL_INVALID_OPERATION};
  HANDLE thread = CreateThread(nullptr, 0, secondThread, &report, 0, nullptr);
  if (thread == nullptr) {
    printf("thread: CreateThread failed (error %s)\n", errorText(GetLastError()).c_str());
    stepFailed("second thread");
    ztplat::runtimeUnloadDriver();
    return;
  }
  WaitForSingleObject(thread, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  printf("thread: second thread ran with thread attach and detach, GL context slot set by the driver: %s, exit code %u\n",
         report.contextSlotSet ? "yes" : "no", static_cast<unsigned>(exitCode));
  if (!report.contextSlotSet || exitCode != 0) stepFailed("second thread");

  bool noopInForce = ztplat::runtimeClientTableInForce() == ztplat::runtimeNoopTable();
  GLenum error = glGetError();
  GLboolean enabled = glIsEnabled(GL_DEPTH_TEST);
  GLuint lists = glGenLists(1);
  printf("no context: no-op table in force: %s; glGetError() = %u, glIsEnabled(GL_DEPTH_TEST) = %u, glGenLists(1) = %u\n",
         noopInForce ? "yes" : "no", static_cast<unsigned>(error), static_cast<unsigned>(enabled),
         static_cast<unsigned>(lists));
  if (!noopInForce || error != GL_NO_ERROR || enabled || lists) stepFailed("GL without a context");

  outcome.pixelFormats = printPixelFormats(listFormats);
  if (outcome.pixelFormats <= 0) stepFailed("pixel formats");
  printMakeCurrent();
  ztplat::runtimeUnloadDriver();
  printf("driver: unloaded, DllMain process detach done\n");
}

}  // namespace

int cmdInfo(int argc, char** argv) {
  bool listFormats = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--formats") == 0) {
      listFormats = true;
    } else {
      fprintf(stderr, "ztsim %s: unknown argument %s (use --formats to list the pixel formats)\n", argv[0], argv[i]);
      return 2;
    }
  }
  DetailCapture capture;
  beginDetails(&capture);
  runInfoSteps(listFormats);
  const std::string details = endDetails(&capture);
  printSummary();
  printf("details:\n%s", details.c_str());
  if (outcome.failed.empty()) {
    printf("ztsim info: succeeded\n");
    return 0;
  }
  std::string steps;
  for (const std::string& step : outcome.failed) steps += (steps.empty() ? "" : ", ") + step;
  printf("ztsim info: failed (%s)\n", steps.c_str());
  return 1;
}

}  // namespace ztsim
