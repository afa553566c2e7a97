// The back end's process start-up, its settings and process-wide driver
// block, and its open adapters: the adapter record with its kernel part,
// operations, information block, command contexts and display records.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/cil_device_create.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/profile_lookup.h"
#include "hw/surfaces/hw_pixel_formats.h"
#include "context/icd_services.h"

namespace zticd {

struct AdapterRecord;
struct AdapterInfo;
struct BlockPool;
struct HwContext;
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
// The back end's name for the record: multisampled (0 or 1), sample count,
// variant byte and the 1-based format number behind the descriptor.
using HwPixelFormat = ExtendedPixelFormat;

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

// ---------------------------------------------------------------- adapters

constexpr int kMaxThreadSlots = 256;
constexpr int kMaxCommandContexts = 256;
constexpr uint32_t kDisplayRecordBlockBytes = 44;
constexpr uint32_t kUmdPrivateAdapterInfoBytes = 180;

// The operations every opened adapter installs, in this order. The WGL layer
// reaches the ones it shares through the groups of the record below, which
// adapter opening fills from the same functions.
struct AdapterOps {
  uint32_t (*alwaysTrueA)();
  uint32_t (*alwaysTrueB)();
  BOOL (*setPixelFormat)(HDC hdc, int32_t format);
  void (*releaseThreadSlot)(AdapterRecord* adapter, int32_t threadSlot);
  int32_t (*createContext)(GlContext* gc);                    // hwCreateContext; 0: failed
  void (*fillDrawableOps)(DrawableDevice* device, HWND window);  // hwFillDrawableOps
  void (*getCapabilities)(GlContext* gc, GlLimits* limits);   // hwGetCapabilities
  void (*buildPixelFormats)(AdapterRecord* adapter, int32_t source);
  BOOL (*alwaysTrueC)(void* ignored);
  // The number of formats the caller may enumerate (|A| in the GDI view,
  // else |A| + |B|); 0 for a number that names no format.
  int32_t (*describePixelFormat)(AdapterRecord* adapter, int32_t source, int32_t format, uint32_t bytes,
                                 HwPixelFormat* out, int32_t gdiView);
  BOOL (*describeLayerPlane)(int32_t format, int32_t layerPlane, uint32_t bytes, LAYERPLANEDESCRIPTOR* out);
  void (*refreshPageTracking)(AdapterRecord* adapter);
  // hwChooseTextureFormat; chip classes 13, 14 and 16 only, else null.
  uint32_t (*chooseTextureFormat)(GlContext* gc, uint32_t internalFormat, uint32_t format, uint32_t type);
  BOOL (*createDrawableSurfaces)(GlContext* gc, DrawableDevice* device);  // hwCreateDrawableSurfaces
};
static_assert(sizeof(AdapterOps) == 14 * sizeof(void*), "fourteen adapter operations");

// What the adapter keeps of one display output (VidPn source).
struct DisplayRecord {
  CRITICAL_SECTION lock;
  HwPixelFormat* pixelFormats;  // on-screen list then off-screen list; null until built
  int32_t onScreenCount;        // A
  int32_t offScreenCount;       // B
  int32_t extraCount;           // what the operating system lists beyond A
  int32_t totalCount;
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t refreshRate;
  uint32_t displayFlags;
  uint32_t interlaced;  // 1 when displayFlags is non-zero
  int32_t virtualWidth;   // system metric 78
  int32_t virtualHeight;  // system metric 79
  uint8_t* block;         // zeroed 44-byte block
  uint32_t monitorChange;  // read and cleared by hwEnumWindowMonitors
  char deviceName[32];
};

// One engine's cursor block of a hardware context: {table, entry count, two
// flag words the command manager reads}.
using HwEngineBlock = CmSlotTable;

// The application profile and the two feature words of a hardware context.
struct HwAppFeatures {
  ProfileRecord* profile;  // the device's
  uint32_t flags;
  uint32_t flags2;
  uint32_t spare;
};

// The multi-GPU split state of a hardware context beside the head's engine
// count, all-engine mask (engineMask) and split mode (splitWord).
struct HwSplitState {
  uint8_t multiEngine;    // the engine count is at least 2
  uint8_t noWait;         // cross-GPU copies are not followed by a wait
  uint8_t pad[2];
  int32_t frameCounter;   // advanced by the drawable code at present
  uint32_t presentSync;   // bit 0: multi-GPU present synchronisation is on
  uint32_t drawWords[2];  // 1 at set-up; kept by the draw paths
  uint32_t policy;        // 0: the only policy there is
  uint32_t spare;
  uint32_t refreshAnswer; // the kernel's answer to escape 24
};

// The first fields of every hardware context, in order; the adapter's own
// context is only this head.
struct HwContextHead {
  CmContext* cmContext;  // the command context in use
  CilDevice device;      // its cmContext always equals cmContext above
  IcdServiceTable services;
  int32_t stateBufferId;  // negative: none
  CilAllocRecord* stateBuffer;
  uint32_t stateBufferKernelSize;
  HwAppFeatures* appFeatures;
  uint32_t engineCount;
  uint32_t engineMask;
  uint32_t splitWord;
  HwEngineBlock engineBlocks[2];
  CilAllocRecord* featureBuffer;  // only with feature flag 0x400000
  uint32_t featureBufferTag;      // 0x510c2400
  int32_t adapterIndex;
  AdapterRecord* adapter;
  HwSplitState split;  // multi-GPU split rendering (hw_split_state.cpp)
};

// One per opened adapter, zeroed, reached from every hardware context.
struct AdapterInfo {
  // The kernel driver's adapter information; word 1 holds the PCI device id
  // in its low half.
  uint8_t umdPrivateAdapterInfo[kUmdPrivateAdapterInfoBytes];
  HwContextHead adapterContext;
  IcdLock adapterLock;  // presents and all work on the adapter context
  CmContext* threadContexts[kMaxThreadSlots];  // by thread slot
  CmContext* adapterCmContext;                 // command-context index 0
  uint8_t contextInUse[kMaxCommandContexts];   // by command-context index; 0 never marked
  CmContext* contextPairs[kMaxCommandContexts][2];
  uint32_t surfaceResourceKind;     // 1
  uint32_t textureMode;             // 4
  uint32_t colorTableResourceKind;  // 1
  uint32_t chipClass;
  const void* textureFormatTable;  // chip classes 13, 14 and 16 only
  const void* drawEncoderTable;
  const void* quadTriangleTable;
  int32_t liveContexts;  // HwContexts alive on the adapter
  // The adapter as the chip-interface layer's device creation takes it.
  CilAdapterDescription cilDescription;
  CilAdapterInfo cilAdapterInfo;
  // Non-zero when the device's overlay-plane setting is on: the pixel
  // formats then offer one overlay plane where they can.
  uint32_t overlayPlanes;
  // The stream buffers of each thread slot (null: none yet).
  struct HwStreamBufferPair* streamBuffers[kMaxThreadSlots];
};

struct AdapterRecord {
  // Kernel part, filled by osOpenKernelDevice, then three words set by
  // hwOpenAdapter (callerValue, one2 and minusOne of the head).
  AdapterRecordHead kernel;
  AdapterOps ops;
  AdapterInfo* info;
  uint32_t kernelInfoWord;  // word 27 of the kernel's adapter information
  uint32_t kernelCopy;      // copy of the kernel part's OS-version word
  DisplayRecord* displays[kMaxDisplaySources];
  // The WGL layer's view of the adapter.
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
// Set when an adapter is opened, from the device-word switches of
// hwSettings: 1 when the chip-interface device's error-report word (option
// word 4) holds 2 (glGetError then reports errors; otherwise it discards
// them), and 1 when its extension-string word (option word 6) holds 2 (the
// GL_EXTENSIONS string is then cut short). Both 0 at load.
extern uint8_t hwErrorReportSwitch;
extern uint8_t hwShortExtensionSwitch;
// Test hook: a non-zero value makes the block pool of the next
// hwInitializeDriver fail.
extern int32_t hwInitializeDriverFailure;

// ---------------------------------------------------------------- driver block

struct PageTrackingState;

// The process-wide driver block, zeroed at start-up.
struct HwDriverBlock {
  uint32_t processId;
  PageTrackingState* pageTracking;
  ProfileRecord* profile;  // the running program's (hwDriverProfile), or null
};
extern HwDriverBlock hwDriverBlock;
// Guards the monitor list; created when an adapter is opened.
extern IcdLock HwDriverLock;
// The machine's total physical memory in bytes.
extern uint64_t hwTotalPhysicalMemory;
// Set when more than one display device of ours is accepted: every adapter's
// video-memory heap stays off.
extern uint32_t hwMultiDisplay;

// The settings, in the order they are read, with their defaults.
struct HwSettings {
  uint32_t ZTGDW_OGL_FORCEBLT;                        // 0
  uint32_t texCacheAll;                               // 1 (ZTGDW_OGL_ENABLETEXCACHEALL)
  uint32_t texCacheAllSecond;                         // 0
  uint8_t ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE;       // 1
  uint8_t ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK;   // 1
  uint32_t ZTGDW_OGL_VMI;                             // 0
  uint32_t ZTGDW_Dump_Command_Data;                   // 0
  char ZTGSZ_ChipImage_Command_Dump_Path[261];        // "C:\"
  uint8_t ZTGDW_OGL_ENABLEFFSHADERCACHE;              // 0
  uint8_t ZTGDW_OGL_DISABLEVERTEXCACHING;             // 0
  uint8_t ZTGDW_OGL_ENABLEWINDOWMTON;                 // 0
  uint8_t ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW;          // 0
  // Set by adapter opening (which also sets the process's multithreading
  // switch). Each 1 when its word of the adapter device's option words (4, 5, 6)
  // holds 2: error reporting, one kept for its readers, short extensions.
  uint32_t deviceWordSwitches[3];
  uint32_t featureSwitch100000;    // feature flag 0x100000
  uint32_t featureSwitch4000000;   // feature flag 0x4000000
  uint32_t featureSwitch800000;    // feature flag 0x800000
};
extern HwSettings hwSettings;

// Process-attach start-up of the back end. TRUE on success; only a failed
// block pool fails it.
BOOL hwInitializeDriver(DWORD processId);
// Reads the back end's registry values into hwSettings, in order.
void hwReadSettings();

// Enumerates the display devices and opens each adapter of ours once. TRUE
// when every accepted adapter opened; otherwise everything is closed.
BOOL hwFindAdapters();
// TRUE when the slot already holds an adapter or the adapter opened; on
// failure the slot keeps the partly built adapter for hwCloseAdapter.
BOOL hwOpenAdapter(const char* deviceName, const char* secondName, int32_t slot, int32_t adapterIndex);
void hwCloseAdapter(int32_t slot);
// Closes every open adapter; TRUE.
BOOL hwCloseAllAdapters();
// Creates the display record of one output once; FALSE only when an
// allocation fails.
BOOL hwAddDisplayRecord(const char* deviceName, AdapterRecord* adapter, int32_t source);
// The chip class of a PCI device id: 0x61xx 14; 0x90xx by bits 4-7: 2 for
// 0, 13 for 4 and 5, 16 for 6 and 7, else 12; any other id 12.
uint32_t hwChipClassFromDeviceId(uint32_t deviceId);

// Adapter operations.
uint32_t hwAlwaysTrue();
BOOL hwAlwaysTrueWithArgument(void* ignored);
void hwReleaseThreadSlot(AdapterRecord* adapter, int32_t threadSlot);
void hwBuildPixelFormats(AdapterRecord* adapter, int32_t source);
int32_t hwDescribePixelFormat(AdapterRecord* adapter, int32_t source, int32_t format, uint32_t bytes,
                              HwPixelFormat* out, int32_t gdiView);
BOOL hwDescribeLayerPlane(int32_t format, int32_t layerPlane, uint32_t bytes, LAYERPLANEDESCRIPTOR* out);
// Builds the two lists of one display's formats for a chip class and display
// depth into `formats` (null: only counts). The off-screen formats are
// numbered from onScreen + extra + 1. Returns the number of records.
int32_t hwGeneratePixelFormats(uint32_t chipClass, uint32_t bitsPerPixel, int32_t extra, uint32_t overlayPlanes,
                               HwPixelFormat* formats, int32_t* onScreen, int32_t* offScreen);

// The adapter index and display output (VidPn source) that a DC shows, as
// the kernel driver answers, or -1 and -1 for a DC on no open adapter.
// Leaves the last error alone.
void osQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource);

// Unloads the kernel thunks (OS layer); 1.
uint32_t osUnloadKernelThunks();

}  // namespace zticd
