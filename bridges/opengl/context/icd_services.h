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
struct DrawableDevice;
struct IcdDrawable;
struct RenderTextureRecord;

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

// The nine services every drawable's device part carries, for the back
// end's drawable code. The memory services are those of the table above
// without the GL context.
struct DrawableServices {
  void* (*alloc)(uint32_t bytes);
  void* (*calloc)(uint32_t count, uint32_t size);
  void* (*realloc)(void* block, uint32_t bytes);
  void (*free)(void* block);
  void (*addSwapHintRect)(DrawableDevice* device, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*resetSwapHintRects)(DrawableDevice* device);
  IcdDrawable* (*getOwner)(DrawableDevice* device);
  void (*lock)(DrawableDevice* device, uint32_t ignored);
  void (*unlock)(DrawableDevice* device);
};

// What the GL state, object and immediate-mode layers need of the WGL layer
// above them, reached through this table so that their includes run
// downward. The WGL layer defines the one table.
struct IcdLayerServices {
  // The swap-hint rectangles of the drawable a device part belongs to: 1
  // with their bound and count, 0 before the drawable's first hint.
  int32_t (*swapHintOf)(DrawableDevice* device, const RECT** bound, uint32_t* count);
  // The render-texture record of a pbuffer drawable's device part; 0 for
  // any other drawable.
  RenderTextureRecord* (*renderTextureOf)(DrawableDevice* device);
  // Contexts bound in the process (the WGL layer's make-current count).
  int32_t (*makeCurrentCount)();
};
extern const IcdLayerServices icdLayerServices;

// The one service-table template: context creation writes its four data
// words, then gcCreate copies the whole table into the new context.
extern IcdServiceTable icdServiceTableTemplate;

// Memory: zero-filled blocks of the DLL heap.
void* icdAlloc(GlContext* gc, uint32_t bytes);
void* icdCalloc(GlContext* gc, uint32_t count, uint32_t size);
void* icdRealloc(GlContext* gc, void* block, uint32_t bytes);
void icdFree(GlContext* gc, void* block);
uint32_t icdQueryMemoryStatus(int kind);
void* icdDrawableAlloc(uint32_t bytes);
void* icdDrawableCalloc(uint32_t count, uint32_t size);
void* icdDrawableRealloc(void* block, uint32_t bytes);
void icdDrawableFree(void* block);

void icdSetProcTable(GlContext* gc, const GlDispatchTable* table);

// Reference-counted locks.
IcdLock* icdInitLock(IcdLock* lock);
IcdLock* icdDeleteLock(IcdLock* lock);
void icdLock(CRITICAL_SECTION* cs);
void icdUnlock(CRITICAL_SECTION* cs);
// A drawable's lock: a heap record with count 1; 0 when out of memory.
IcdLock* icdCreateLock();
void icdDestroyLock(IcdLock* lock);

// Window, DC and drawable services.
HWND icdGetDrawWindow(GlContext* gc);
HDC icdGetDC(IcdContext* context);
void icdReleaseDC(IcdContext* context, HDC hdc);
void icdSwapDrawable(GlContext* gc, uint8_t presentMode);
DrawableBuffer* icdGetDrawableBuffer(HANDLE pbuffer, int32_t index);
void icdHandleDisplayModeChange(AdapterRecord* adapter, int32_t source);
uint32_t icdGetWindowData(int32_t layerPlane, IcdContext* context, int32_t entry);
int32_t icdGetPixelFormatCount(HDC hdc);

}  // namespace zticd
