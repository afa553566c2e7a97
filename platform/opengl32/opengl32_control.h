// Control interface of the OpenGL-runtime stand-in (libopengl32.so), for the
// tools and the tests: loading and unloading the client driver, the record of
// the driver's entry points, and the client table in force on each thread.
//
// A GL 1.1 call of an application (glBegin, glGetError, ...) enters one of the
// runtime's exported entry points, which jumps through slot k of the client
// table installed for the calling thread (the TEB's glTable). A thread with no
// table installed runs the runtime's own no-op table: every entry returns 0
// and does nothing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// Slots of the GL name table, and how many of them (the OpenGL 1.1 set) a
// client table hands to the runtime.
constexpr int runtimeGlSlotCount = 810;
constexpr int runtimeGlClientEntryCount = 336;

using RuntimeGlProc = void (*)();

// An exported procedure as the function type it has (through the untyped
// procedure type, which converts to and from every function pointer type).
template <typename Fn>
inline Fn runtimeProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// The form of every client table: a signed 32-bit count of the entries the
// runtime may take, then one entry per slot of the GL name table.
struct RuntimeClientTable {
  int32_t count;
  RuntimeGlProc slots[runtimeGlSlotCount];
};
static_assert(offsetof(RuntimeClientTable, slots) == 8, "slot 0 follows the count at pointer alignment");
static_assert(sizeof(RuntimeClientTable) == 8 + 810 * sizeof(void*), "count plus 810 entries");

// The client driver's exports besides DllMain, in the order of this enum.
enum RuntimeDrvExport : int {
  runtimeDrvCopyContext,
  runtimeDrvCreateContext,
  runtimeDrvCreateLayerContext,
  runtimeDrvDeleteContext,
  runtimeDrvDescribeLayerPlane,
  runtimeDrvDescribePixelFormat,
  runtimeDrvGetLayerPaletteEntries,
  runtimeDrvGetProcAddress,
  runtimeDrvPresentBuffers,
  runtimeDrvRealizeLayerPalette,
  runtimeDrvReleaseContext,
  runtimeDrvSetCallbackProcs,
  runtimeDrvSetContext,
  runtimeDrvSetLayerPaletteEntries,
  runtimeDrvSetPixelFormat,
  runtimeDrvShareLists,
  runtimeDrvSwapBuffers,
  runtimeDrvSwapLayerBuffers,
  runtimeDrvValidateVersion,
  runtimeDrvExportCount
};

// Export names, indexed by RuntimeDrvExport ("DrvCopyContext", ...).
ZTPLAT_API extern const char* const runtimeDrvExportNames[runtimeDrvExportCount];

// Registry location of the driver's module name, and the name used when the
// value is absent or unusable.
ZTPLAT_API extern const char* const runtimeDriverKey;        // "Software\Generic\OpenGL" under HKEY_LOCAL_MACHINE
ZTPLAT_API extern const char* const runtimeDriverValue;      // "Driver"
ZTPLAT_API extern const char* const runtimeDefaultDriverName;  // "ZtIcd"

// The loaded client driver. All fields are zero while no driver is loaded.
// An export the module lacks is recorded as null.
struct RuntimeDriver {
  HMODULE module;
  PDLLMAIN dllMain;
  FARPROC drv[runtimeDrvExportCount];
  char name[MAX_PATH];  // the module name it was loaded by
};

// The module name the registry selects: the REG_SZ "Driver" value under
// HKEY_LOCAL_MACHINE\Software\Generic\OpenGL, or "ZtIcd" when that value is
// absent, empty, of another type or longer than MAX_PATH - 1 characters.
// Writes the NUL-terminated name (truncated to size - 1) and returns the
// name's full length, so that a result >= size means it was truncated.
ZTPLAT_API size_t runtimeDriverName(char* out, size_t size);

// Loads the client driver on demand: LoadLibraryA (which runs its DllMain
// with DLL_PROCESS_ATTACH) and GetProcAddress of DllMain and the Drv*
// exports. Returns the driver record; a driver already loaded is returned as
// it is. On failure (module not found, DllMain returned FALSE) nothing stays
// loaded, the result is null and runtimeLastLoadError() says why.
ZTPLAT_API const RuntimeDriver* runtimeLoadDriver();
// Unloads the driver (FreeLibrary: DllMain with DLL_PROCESS_DETACH). Every
// client table installed on any thread is replaced by the no-op table first,
// so that no thread keeps entries into the unloaded module. Returns false
// when no driver was loaded. The runtime also unloads at process exit.
ZTPLAT_API bool runtimeUnloadDriver();
// The driver record (module null while no driver is loaded).
ZTPLAT_API const RuntimeDriver* runtimeDriver();
// The Win32 error of the last failed load; 0 after a successful one.
ZTPLAT_API DWORD runtimeLastLoadError();
// Number of Drv* exports the loaded driver has.
ZTPLAT_API int runtimeDriverExportCount();

// Installs a client table for the calling thread, as the runtime does with the
// table a driver returns from make-current. The runtime takes the first
// min(count, 336) entries of the table into the thread's own copy; entries
// beyond the count, and null entries, run the no-op entry of their slot.
// Null uninstalls: the thread runs the no-op table again.
ZTPLAT_API void runtimeInstallClientTable(const RuntimeClientTable* table);
// The table the caller last installed on this thread (null: none).
ZTPLAT_API const RuntimeClientTable* runtimeInstalledClientTable();
// The table the GL entry points of this thread jump through: the thread's
// copy, or the no-op table when none is installed. Never null.
ZTPLAT_API const RuntimeClientTable* runtimeClientTableInForce();
// The runtime's no-op table: count 336, every entry returns 0 and does nothing.
ZTPLAT_API const RuntimeClientTable* runtimeNoopTable();

// Unloads the driver, uninstalls every thread's client table and clears the
// last load error (test fixtures).
ZTPLAT_API void runtimeReset();

// ---- swap and present ----

// One present request the driver handed to the runtime's present-buffers
// callback (callback 4 of DrvSetCallbackProcs), as the runtime saw it, and
// what the driver's DrvPresentBuffers answered.
struct RuntimePresentRecord {
  HDC hdc;
  uint8_t request[36];  // the request's bytes, as the driver laid them out
  BOOL result;          // DrvPresentBuffers' result (FALSE when it was missing)
  DWORD threadId;       // the thread that presented
};
// Every present request since the driver was loaded or the log was cleared,
// oldest first; `count` records at most are copied to `out`. Returns the
// number of records in the log.
ZTPLAT_API size_t runtimePresentLog(RuntimePresentRecord* out, size_t count);
ZTPLAT_API void runtimeClearPresentLog();
// The composition target the runtime names in its answers (words 0 to 2 of
// the present data); 0, 0, 0 (the default) is no target.
ZTPLAT_API void runtimeSetPresentTarget(uint32_t target, uint32_t id0, uint32_t id1);

}  // namespace ztplat
