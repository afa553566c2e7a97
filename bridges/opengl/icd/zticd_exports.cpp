// The client driver's exported interface: DllMain and the Drv* entry points.
// Everything else in the library stays hidden.
#include <windows.h>

// C linkage keeps the names unmangled, so the runtime can find the entry points by name.
#define ZTICD_EXPORT extern "C" __attribute__((visibility("default")))

#include "icd/icd_process.h"
#include "icd/pixel_format.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_registry.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_swap.h"

// Windows calls this with the loader lock held, so work added behind it must not load libraries or
// wait for other threads. Returning FALSE on process attach makes the load fail.
ZTICD_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return zticd::icdDllMain(module, reason, reserved);
}

ZTICD_EXPORT FARPROC WINAPI DrvGetProcAddress(LPCSTR name) { return zticd::icdGetProcAddress(name); }

ZTICD_EXPORT LONG WINAPI DrvDescribePixelFormat(HDC hdc, LONG iPixelFormat, ULONG nBytes, PIXELFORMATDESCRIPTOR* ppfd) {
  return zticd::icdDescribePixelFormat(hdc, iPixelFormat, nBytes, ppfd);
}

ZTICD_EXPORT BOOL WINAPI DrvSetPixelFormat(HDC hdc, LONG iPixelFormat) { return zticd::icdSetPixelFormat(hdc, iPixelFormat); }

// The driver's context handles are small numbers carried in a pointer-sized
// word; the runtime's set-proc-table callback installs a client table for
// the calling thread.
ZTICD_EXPORT const zticd::GlDispatchTable* WINAPI DrvSetContext(HDC hdc, ULONG_PTR context,
                                                              zticd::IcdSetProcTableCallback setProcTable) {
  return zticd::icdDrvSetContext(hdc, static_cast<uint32_t>(context), setProcTable);
}

ZTICD_EXPORT BOOL WINAPI DrvReleaseContext(ULONG_PTR context) {
  return zticd::icdDrvReleaseContext(static_cast<uint32_t>(context));
}

namespace {

// A runtime handle beyond the driver's 32-bit handles names no context.
uint32_t contextHandle(DHGLRC handle) { return handle > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(handle); }

}  // namespace

// The layer plane goes through unchanged; DrvCreateContext takes the same path with plane 0, the
// main plane.
ZTICD_EXPORT DHGLRC WINAPI DrvCreateLayerContext(HDC hdc, INT layerPlane) {
  return zticd::icdCreateLayerContext(hdc, layerPlane);
}

ZTICD_EXPORT DHGLRC WINAPI DrvCreateContext(HDC hdc) { return zticd::icdCreateLayerContext(hdc, 0); }

// contextHandle turns an oversized handle into 0 instead of cutting it short: 0x100000005 becomes
// 0, where plain truncation would give 5 and could delete an unrelated context.
ZTICD_EXPORT BOOL WINAPI DrvDeleteContext(DHGLRC context) { return zticd::icdDeleteContext(contextHandle(context)); }

// Each handle is converted on its own, so one oversized handle arrives as 0 while the other keeps
// its value.
ZTICD_EXPORT BOOL WINAPI DrvShareLists(DHGLRC first, DHGLRC second) {
  return zticd::icdShareLists(contextHandle(first), contextHandle(second));
}

ZTICD_EXPORT BOOL WINAPI DrvCopyContext(DHGLRC source, DHGLRC target, UINT mask) {
  return zticd::icdCopyContext(contextHandle(source), contextHandle(target), mask);
}

// Only interface version 2 is accepted; 1 or 3 returns FALSE.
ZTICD_EXPORT BOOL WINAPI DrvValidateVersion(ULONG version) { return version == 2; }

ZTICD_EXPORT void WINAPI DrvSetCallbackProcs(INT count, PROC* procs) { zticd::icdSetCallbackProcs(count, procs); }

// Swap, present and layer planes.
ZTICD_EXPORT BOOL WINAPI DrvSwapBuffers(HDC hdc) { return zticd::icdSwapLayerBuffers(hdc, zticd::kSwapMainPlane); }

// Both planes can go in one call: 0x3 asks for the main plane and overlay plane 1. DrvSwapBuffers
// is the same call with 0x1.
ZTICD_EXPORT BOOL WINAPI DrvSwapLayerBuffers(HDC hdc, UINT planes) { return zticd::icdSwapLayerBuffers(hdc, planes); }

// Completes the round trip begun by a present request. The tokenId in data leads back to a
// PresentToken on the presenting thread's stack, so this has to be called while that thread is
// still inside the runtime's callback.
ZTICD_EXPORT BOOL WINAPI DrvPresentBuffers(HDC hdc, const zticd::PresentData* data) {
  return zticd::icdPresentBuffers(hdc, data);
}

ZTICD_EXPORT BOOL WINAPI DrvDescribeLayerPlane(HDC hdc, INT pixelFormat, INT layerPlane, UINT bytes,
                                               LAYERPLANEDESCRIPTOR* descriptor) {
  return zticd::icdDescribeLayerPlane(hdc, pixelFormat, layerPlane, bytes, descriptor);
}

// Here colours is the output array and needs room for count entries; in DrvSetLayerPaletteEntries
// it is read-only input.
ZTICD_EXPORT INT WINAPI DrvGetLayerPaletteEntries(HDC hdc, INT layerPlane, INT start, INT count, COLORREF* colours) {
  return zticd::icdGetLayerPaletteEntries(hdc, layerPlane, start, count, colours);
}

ZTICD_EXPORT INT WINAPI DrvSetLayerPaletteEntries(HDC hdc, INT layerPlane, INT start, INT count,
                                                  const COLORREF* colours) {
  return zticd::icdSetLayerPaletteEntries(hdc, layerPlane, start, count, colours);
}

ZTICD_EXPORT BOOL WINAPI DrvRealizeLayerPalette(HDC hdc, INT layerPlane, BOOL realize) {
  return zticd::icdRealizeLayerPalette(hdc, layerPlane, realize);
}
