// Boots the built driver behind the graphics-kernel stand-in for the
// Windows-style tests (which see only Windows headers), and reports what is
// left when it is shut down again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct D3dkmtLeftovers {
  uint32_t liveHandles;  // the graphics kernel's handles still open
  uint32_t poolBlocks;   // the driver's pool blocks still allocated
};

// Loads libZtKmd.so and starts the default adapter; false on any failure.
bool d3dkmtBootDriver();
// The graphics kernel's live handles now.
uint32_t d3dkmtLiveHandles();
// Stops and removes the adapter and unloads the driver.
D3dkmtLeftovers d3dkmtShutDownDriver();

// What the graphics kernel and the kernel driver made of an allocation.
struct D3dkmtAllocationView {
  uint32_t segmentId;  // where the graphics kernel placed it (0: none)
  uint64_t offset;     // and at which offset of the segment
  // The allocation information the driver answered.
  uint32_t size;
  uint32_t alignment;
  uint32_t preferredSegment;
  uint32_t readSegmentSet;
  uint32_t writeSegmentSet;
  uint32_t flags;
  uint32_t priority;
  // The driver's own record.
  uint32_t format;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
};
// False when the handle names no allocation.
bool d3dkmtAllocationView(uint32_t hAllocation, D3dkmtAllocationView* view);

// What the environment does around a program: the process the calls are
// made for (0: this one), the virtual clock, the graphics kernel's watchdog
// and what tests read of the chip and the drivers.
void d3dkmtSetProcess(uint32_t processId);
void d3dkmtAdvanceClock(uint32_t ms);
int64_t d3dkmtClockMs();
bool d3dkmtWatchdog();                   // true when a recovery ran
bool d3dkmtContextGuilty(uint32_t hContext);
// The booted board's 2D rate: dwords of work per millisecond of virtual
// time (0: the chip's own rate).
void d3dkmtSetChipThroughput(uint64_t dwordsPerMs);
uint32_t d3dkmtEngineStatus();           // 0 while the engine runs
uint64_t d3dkmtGpuAddress(uint32_t hAllocation);  // 0 when not resident
size_t d3dkmtRecordBytes();              // the graphics kernel's submission and interrupt records
// Empties the chip's command, draw and command-window logs (their storage stays).
void d3dkmtClearChipLogs();
uint32_t d3dkmtPoolBlocks();             // the driver's pool blocks now
// The driver's record behind an allocation handle, and whether the adapter
// still refers to a record (stereo, shrink and scan-out references).
uintptr_t d3dkmtDriverRecord(uint32_t hAllocation);
bool d3dkmtAdapterRefersTo(uintptr_t record);

// Present and scan-out: what display source `source` shows (its mode's
// pixels through the controller's scan-out), the GPU address controller
// `controller` scans out now, the RenderKm calls made for GDI, the graphics
// kernel's submissions, a limit on the DMA buffer Present sees, and a wait
// until the engine finished everything submitted.
bool d3dkmtReadDisplay(uint32_t source, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);
uint64_t d3dkmtScanoutAddress(uint32_t controller);
// The desktop's pointer of source 0 (DxgkDdiSetPointerShape with flags 1
// mono, 2 colour, 4 masked colour; DxgkDdiSetPointerPosition); the driver's
// status.
int32_t d3dkmtSetPointerShape(uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, const void* pixels);
int32_t d3dkmtSetPointerPosition(int32_t x, int32_t y, bool visible);
uint32_t d3dkmtRenderKmCalls();
// GDI's AlphaBlend on source 0's primary, through RenderKm.
bool d3dkmtGdiAlphaBlend(const int32_t from[4], const int32_t to[4], uint8_t constantAlpha, uint8_t alphaFormat);
// StretchBlt of the primary onto itself (a copy whatever the mode).
bool d3dkmtGdiStretchBlt(const int32_t from[4], const int32_t to[4]);
// TransparentBlt of the primary onto itself: pixels equal to `key` stay
// as the target has them; `honorAlpha` compares the alpha channel too.
bool d3dkmtGdiTransparentBlt(const int32_t from[4], const int32_t to[4], uint32_t key, bool honorAlpha);
// ClearTypeBlend onto `target` (an allocation handle; 0: the primary) in
// `to`, its coverage read from the surface `alpha` at `to` moved by
// `alphaOffset`, of pitch `alphaPitch`; `gamma` 0xFFFFFFFF for no gamma
// table, else the index of the 512-byte table pair in the surface
// `gammaSurface`.
struct D3dkmtClearType {
  int32_t to[4];
  uint32_t target;
  uint32_t alpha;
  int32_t alphaOffset[2];
  uint32_t alphaPitch;
  uint32_t colour, blendColour;
  uint32_t gamma, gammaSurface;
};
bool d3dkmtGdiClearTypeBlend(const D3dkmtClearType& blend);
uint32_t d3dkmtSubmittedFence();
bool d3dkmtLimitPresentDma(uint32_t hContext, uint32_t bytes);
bool d3dkmtWaitIdle();
uint32_t d3dkmtPrimarySurface(uint32_t source);
// The 3D draws the chip ran: the vertex count of each and the GPU address of
// its first colour target (0: none), which lies in local memory or not.
struct D3dkmtDraw {
  uint32_t vertices;
  uint64_t colourTarget;
  bool colourTargetLocal;
  uint64_t fragments;  // written into the targets
  std::string stop;    // what stopped the draw; empty when it ran
};
std::vector<D3dkmtDraw> d3dkmtDraws();
