// The WGL layer's registries: contexts, drawables, window data and pbuffers,
// the drawables' life (creation, binding, geometry, release) and the
// reaction to display-mode changes; and the context creation, deletion,
// sharing and copy that the Drv* entry points run.
//
// Lock order: globalLock before any list lock; list locks one at a time,
// each for one walk, insertion or removal; a drawable's own lock guards its
// context lists, its geometry and its release.
#pragma once

#include <cstdint>

#include <windows.h>

#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "context/icd_services.h"

namespace zticd {

struct IcdThreadRecord;
struct GcContextAttributes;

// ---- the visual ----

// Zeroes the visual and fills it from a pixel-format record. The adapter's
// requests at open (extra colour buffer, copy swaps) come from the two flags.
void icdBuildVisual(const ExtendedPixelFormat* record, Visual* visual);
// Adapter requests at open that every visual follows.
extern uint32_t icdVisualExtraColorBuffer;
extern uint32_t icdVisualForceSwapCopy;
// A pixel-format record from a layer plane's descriptor.
void icdRecordFromLayerPlane(const LAYERPLANEDESCRIPTOR* plane, int32_t layerPlane, ExtendedPixelFormat* record);
// Internal formats of a drawable's buffers from its visual.
void icdSetBufferFormats(DrawableDevice* device);

// ---- context list (contextListLock) ----

void icdLinkContext(IcdContext* context);
void icdUnlinkContext(IcdContext* context);
// Handle 0 finds dummyContext.
IcdContext* icdFindContext(uint32_t handle);
IcdContext* icdFindContextByGlContext(GlContext* glContext);
// The next context after `after` (0: from the head) whose window is `window`.
IcdContext* icdFindContextByWindow(IcdContext* after, HWND window);

// ---- drawable list (drawableListLock) ----

// The static drawable that heads the list and serves contexts made current
// without a drawable; never freed.
extern IcdDrawable nullDrawable;

IcdDrawable* icdFindDrawable(int32_t layerPlane, HDC hdc, HWND window);
IcdDrawable* icdCreateDrawable(HDC hdc, HWND window, const Visual* visualSource, int32_t kind);
IcdDrawable* icdFindOrCreateDrawable(const Visual* contextVisual, HDC hdc, HWND window, int32_t kind);
// Releases one reference, with the drawable's lock held by the caller; TRUE
// when that freed the drawable (its lock is then the caller's to delete).
BOOL icdReleaseDrawable(IcdDrawable* drawable);
// Process detach: one reference of every drawable is released.
void icdReleaseAllDrawables();
// Frees the drawables whose window is gone and that no context draws to.
void icdCollectDeadDrawables();
// The lock record of a drawable.
IcdLock* icdDrawableLock(IcdDrawable* drawable);
void icdLockDrawable(IcdDrawable* drawable);
void icdUnlockDrawable(IcdDrawable* drawable);

void icdBindContextDrawables(IcdDrawable* draw, IcdDrawable* read, IcdContext* context);
void icdUnbindContextDrawables(IcdDrawable* draw, IcdDrawable* read, IcdContext* context);
void icdUpdateDrawable(IcdDrawable* drawable);
void icdInitNullDrawable(IcdContext* context);
void icdForEachChildDrawable(HWND parentWindow, void (*callback)(IcdDrawable* drawable));
// WM_DESTROY of a drawable's window, with globalLock held.
void icdWindowDestroyed(HWND window, IcdDrawable* drawable);
// A display-mode change on an adapter's source, with globalLock held.
void icdHandleDisplayModeChange(AdapterRecord* adapter, int32_t source);

// ---- window data (windowDataLock) ----

void icdLinkWindowData(WindowData* record);
WindowData* icdFindWindowData(HWND window, int32_t layerPlane);
// Process detach: frees every window-data record.
void icdFreeWindowData();

// ---- pbuffer registry (pbufferListLock) ----

void icdRegisterPbuffer(PbufferRecord* record);
void icdUnregisterPbuffer(PbufferRecord* record);
PbufferRecord* icdFindPbuffer(HANDLE handle);
void icdAddPbufferDC(PbufferRecord* record, PbufferDC* entry);
void icdRemovePbufferDC(PbufferDC* entry, PbufferRecord* record);
PbufferDC* icdFindPbufferDCEntry(PbufferDC* first, HDC hdc);
PbufferRecord* icdFindPbufferOfDC(HDC hdc);
LRESULT CALLBACK icdPbufferWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Head of the pbuffer list (walk it under pbufferListLock).
PbufferRecord* icdPbufferListHead();
// The pixel format GDI keeps for a DC; 0 when none is set.
int32_t icdGdiPixelFormat(HDC hdc);
// Process detach: every registered pbuffer is destroyed.
void icdDestroyAllPbuffers();
// The pixel format of a DC: its pbuffer's when it belongs to one, else
// GetPixelFormat's.
int32_t icdDcPixelFormat(HDC hdc);

// ---- contexts: creation, deletion, sharing, copy ----

// Live contexts (created minus deleted).
extern int32_t icdContextCount;
// Lowest and highest layer plane that any context was created for.
extern int32_t icdLowestLayerPlane;
extern int32_t icdHighestLayerPlane;

uint32_t icdCreateLayerContext(HDC hdc, int32_t layerPlane);
BOOL icdDeleteContext(uint32_t handle);
BOOL icdShareLists(uint32_t handle1, uint32_t handle2);
BOOL icdCopyContext(uint32_t source, uint32_t target, uint32_t mask);
BOOL icdCreateGlContext(IcdContext* context);
BOOL icdDestroyGlContext(IcdContext* context);
// Process detach: every context but the dummy one is made not current and
// destroyed; FALSE when one could not be.
BOOL icdDeleteAllContexts();

// Context attributes of wglCreateContextAttribsARB.
constexpr int32_t kWglContextMajorVersion = 0x2091;
constexpr int32_t kWglContextMinorVersion = 0x2092;
constexpr int32_t kWglContextLayerPlane = 0x2093;
constexpr int32_t kWglContextFlags = 0x2094;
constexpr int32_t kWglContextProfileMask = 0x9126;
constexpr uint32_t kErrorInvalidVersion = 0x2095;
constexpr int32_t kWglContextDebugBit = 0x1;
constexpr int32_t kWglContextForwardCompatibleBit = 0x2;

// FALSE for an unknown attribute; the layer plane goes to *layerPlane.
BOOL icdParseContextAttribs(const int* attribList, GcContextAttributes* block, int32_t* layerPlane);
// Raises 1.x and 2.x to 3.1; FALSE for another version or a forward-
// compatible request below 3.0.
BOOL icdValidateContextVersion(GcContextAttributes* block);
BOOL icdShareWithContext(IcdContext* context, IcdContext* share);

// Runtime callbacks of DrvSetCallbackProcs: 2 maps a runtime context to the
// driver's handle, 4 is the runtime's present-buffers call.
using IcdRuntimeContextToHandle = DWORD_PTR(WINAPI*)(HGLRC context);
using IcdRuntimePresentBuffers = BOOL(WINAPI*)(HDC hdc, void* data);
extern IcdRuntimeContextToHandle icdRuntimeContextHandle;
extern IcdRuntimePresentBuffers icdRuntimePresentBuffers;
void icdSetCallbackProcs(int32_t count, const PROC* procs);
// The driver's handle of a runtime context: through the runtime's callback
// (the runtime hands its callbacks over when it loads the driver), or the
// value itself when no runtime handed one (the driver used directly); 0 for
// null or a context the runtime does not know.
uint32_t icdHandleOfRuntimeContext(HGLRC context);

// Frees the WGL extension string and clears its pointer.
void icdFreeWglExtensionString();

// ---- message hooks (make-current and hooks) ----

// The calling thread's message hooks.
BOOL attachMessageHook(IcdThreadRecord* record);
BOOL detachMessageHook(IcdThreadRecord* record);

}  // namespace zticd
