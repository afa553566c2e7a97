// The services the GL core and the back end reach the WGL layer and the
// operating system through: the first words of every GL context.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct GlContext;
struct GlDispatchTable;
struct IcdContext;
struct AdapterRecord;
struct DrawableBuffer;

// A reference-counted lock: initialised when the count goes 0 -> 1,
// deleted when it goes 1 -> 0.
struct IcdLock {
  CRITICAL_SECTION cs;
  int32_t refCount;
};

struct IcdServiceTable {
  void* (*alloc)(GlContext* gc, uint32_t bytes);                          // icdAlloc
  void* (*calloc)(GlContext* gc, uint32_t count, uint32_t size);          // icdCalloc
  void* (*realloc)(GlContext* gc, void* block, uint32_t bytes);           // icdRealloc
  void (*free)(GlContext* gc, void* block);                               // icdFree
  uint32_t (*queryMemoryStatus)(int kind);                                // icdQueryMemoryStatus
  void (*warning)(GlContext* gc, const char* format, ...);                // icdWarning
  void (*fatalError)(GlContext* gc, const char* format, ...);             // icdFatalError
  void (*setProcTable)(GlContext* gc, const GlDispatchTable* table);      // icdSetProcTable
  IcdLock* (*initLock)(IcdLock* lock);                                    // icdInitLock
  IcdLock* (*deleteLock)(IcdLock* lock);                                  // icdDeleteLock
  void (*lock)(CRITICAL_SECTION* cs);                                     // icdLock
  void (*unlock)(CRITICAL_SECTION* cs);                                   // icdUnlock
  HWND (*getDrawWindow)(GlContext* gc);                                   // icdGetDrawWindow
  HDC (*getDC)(IcdContext* context);                                      // icdGetDC
  void (*releaseDC)(IcdContext* context, HDC hdc);                        // icdReleaseDC
  void (*swapDrawable)(GlContext* gc, uint8_t presentMode);               // icdSwapDrawable
  DrawableBuffer* (*getDrawableBuffer)(HANDLE pbuffer, int32_t index);    // icdGetDrawableBuffer
  void (*handleDisplayModeChange)(AdapterRecord* adapter, int32_t source);  // icdHandleDisplayModeChange
  uint32_t (*getWindowData)(int32_t layerPlane, IcdContext* context, int32_t entry);  // icdGetWindowData
  int32_t (*getPixelFormatCount)(HDC hdc);                                // icdGetPixelFormatCount
  // data words
  AdapterRecord* adapter;
  int32_t adapterIndex;
  int32_t displaySource;
  IcdContext* icdContext;  // 0 marks the dummy context
};

}  // namespace zticd
