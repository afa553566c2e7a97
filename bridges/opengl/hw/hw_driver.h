// The back end's process start-up and its open adapters, as far as the WGL
// layer's process and thread life calls them. The adapter record holds only
// the operations the thread life calls until the back end's adapters land.
#pragma once

#include <cstdint>

#include <windows.h>

#include "hw/hw_pixel_formats.h"
#include "umd_private_adapter_info.h"

namespace zticd {

struct AdapterRecord;
struct AdapterRecordHead;
struct HwAdapterContexts;
struct BlockPool;
struct DrawableDevice;
struct GlContext;
struct GlLimits;

// A pixel format as the back end describes it: the descriptor, then the
// multisample and sRGB properties and the format's number (56 bytes).
struct ExtendedPixelFormat {
  PIXELFORMATDESCRIPTOR descriptor;
  uint32_t sampleBuffers;  // bit 0
  uint32_t samples;
  uint8_t srgbCapable;
  uint8_t reserved[3];
  int32_t formatNumber;
};
static_assert(sizeof(ExtendedPixelFormat) == 56);

// What the adapter keeps of one display source (an output of the adapter).
struct DisplaySourceRecord {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t frequency;
  uint32_t positionSet;  // DM_POSITION was among the mode's fields
  uint32_t power;
  char deviceName[32];  // "\\.\DISPLAY1"
};

constexpr int kMaxDisplaySources = 4;

// Operations of the adapter that the WGL layer's contexts and drawables call;
// null when not installed.
struct AdapterWglOps {
  // Copies at most `bytes` (and at most 56) bytes of the format's record to
  // `out` when given; 0 when the format does not exist, else the number of
  // formats (the GDI-visible ones with fromGdi set).
  int32_t (*describePixelFormat)(AdapterRecord* adapter, int32_t source, int32_t format, uint32_t bytes,
                                 ExtendedPixelFormat* out, int32_t fromGdi);
  // Describes layer plane `plane` of a format; 0 when it has no such plane.
  uint8_t (*describeLayerPlane)(AdapterRecord* adapter, int32_t source, int32_t format, int32_t plane,
                                uint32_t bytes, LAYERPLANEDESCRIPTOR* out);
  // Fills a new drawable's device operations.
  void (*fillDrawableOps)(DrawableDevice* device, HWND window);
  void (*rebuildModeList)(AdapterRecord* adapter, int32_t source);
  int32_t (*modeChange)(AdapterRecord* adapter, uint32_t bitsPerPixel);
  int32_t (*modeChangeDone)(AdapterRecord* adapter);
  // Prepares a pbuffer's storage for its drawable.
  void (*pbufferSetup)(DrawableDevice* device);
};

// Operations an adapter may install for thread life; null when not installed.
struct AdapterThreadOps {
  BOOL (*threadAttach)(AdapterRecord* adapter, DWORD threadId);
  // Releases the slot's per-adapter state; free is the drawable services' heap free.
  uint8_t (*threadDetach)(AdapterRecord* adapter, int32_t threadSlot, void (*free)(void* block));
};

// Operations an adapter offers the GL context; null when not installed.
struct AdapterContextOps {
  // Creates the back end's part of a new GL context; 0 fails the creation
  // (nothing of the back end's part is then left).
  int32_t (*createContext)(GlContext* gc);
  // Fills the context's strings and implementation limits.
  void (*getCapabilities)(GlContext* gc, GlLimits* limits);
};

struct AdapterRecord {
  AdapterThreadOps threadOps;
  AdapterContextOps contextOps;
  uint32_t exclusiveMode;      // non-zero while the adapter is in its full-screen mode
  uint32_t videoMemorySize;    // bytes of video memory
  uint32_t vertexCacheBudget;  // bytes the vertex cache may use; written by gcCreate
  // WGL layer: contexts, drawables and display-mode changes.
  AdapterWglOps wglOps;
  uint32_t luid[2];
  DisplaySourceRecord sources[kMaxDisplaySources];
  // swap and buffer regions
  uint32_t swapInterval;  // frames per swap, at most 4 (wglSwapIntervalEXT)
  // Per display source, built by the describe operation on first use.
  PixelFormatList pixelFormatLists[kMaxDisplaySources];
  // Hardware contexts: the kernel-side part the adapter opening fills, the
  // kernel's adapter information (180 bytes) and the adapter's command and
  // hardware contexts (hw_context.h). Null until the adapter is opened.
  AdapterRecordHead* kernelPart;
  UmdPrivateAdapterInfo* umdInfo;
  HwAdapterContexts* contexts;
};

constexpr int kMaxOpenAdapters = 4;

// The open adapters; null entries are free.
extern AdapterRecord* hwOpenAdapters[kMaxOpenAdapters];
// The driver's heap handle, as the heap creation stores it.
extern HANDLE hwHeapHandle;
// The process id recorded at start-up.
extern DWORD hwProcessId;
// The driver's block pool; null while none exists.
extern BlockPool* hwBlockPool;
// The setting ZTGDW_OGL_DISABLEVERTEXCACHING: non-zero keeps the vertex
// cache off in every context.
extern uint32_t hwDisableVertexCaching;
// The back end's process-wide allowance word: while it is 0 every GL context
// keeps its flag 0x2 set.
extern uint32_t hwContextFlagAllowance;
// Set when an adapter is opened: 1 when the adapter information's
// error-report field holds 2 (glGetError then reports errors; otherwise it
// discards them), and 1 when its extension-string field holds 2 (the
// GL_EXTENSIONS string is then cut short). Both 0 at load.
extern uint8_t hwErrorReportSwitch;
extern uint8_t hwShortExtensionSwitch;
// Test hook: a non-zero value makes the next hwInitializeDriver fail.
extern int32_t hwInitializeDriverFailure;

// Process-attach start-up of the back end: creates the DLL heap. TRUE on success.
BOOL hwInitializeDriver(DWORD processId);
// Closes every open adapter; TRUE.
BOOL hwCloseAllAdapters();

// OS layer (stand-in until the kernel-thunk loader lands): the adapter
// index and display source that a DC shows, -1 and -1 for a DC on no open
// adapter. The adapter is identified by its registry key, the source by the
// display device's place among that adapter's devices.
void osQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource);

// Unloads the kernel thunks (OS layer); 1.
uint32_t osUnloadKernelThunks();

}  // namespace zticd
