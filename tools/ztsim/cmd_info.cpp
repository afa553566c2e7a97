// ztsim info: brings the client driver up and down through the runtime
// stand-in and shows what it reports so far.
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>

#include "opengl32_control.h"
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

}  // namespace

int cmdInfo(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr, "ztsim %s: takes no arguments\n", argv[0]);
    return 2;
  }
  printf("runtime: GL name table %d slots, %d client entries\n", ztplat::runtimeGlSlotCount,
         ztplat::runtimeGlClientEntryCount);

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

  ztplat::runtimeUnloadDriver();
  printf("driver: unloaded, DllMain process detach done\n");
  return 0;
}

}  // namespace ztsim
