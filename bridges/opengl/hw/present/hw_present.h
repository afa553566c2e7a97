// Present and swap: a drawable's image reaches the screen through the
// kernel's present, as a copy (blit) into its window or, for an exclusive
// full-screen drawable, as a flip; exclusive ownership of the display, the
// process-wide monitor list and the monitor test that decides whether a
// window may flip.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/os/os_monitor.h"
#include "context/records/hw_surface_records.h"

namespace zticd {

struct AdapterRecord;
struct HwContext;

// Present flags of the requests this module builds. Bit 0x2000 asks the
// kernel for a rotated present: it is set only for a window on an
// interlaced output, never for an ordinary windowed copy, which the kernel
// would otherwise rotate out of the window.
constexpr uint32_t kHwPresentBlt = 0x1;
constexpr uint32_t kHwPresentFlip = 0x4;
constexpr uint32_t kHwPresentSourceRect = 0x40;
constexpr uint32_t kHwPresentInterlaced = 0x2000;
constexpr uint32_t kHwPresentExclusive = 0x10000;

// Kernel present results that mark the drawable.
constexpr NTSTATUS kHwPresentResultInvalid = static_cast<NTSTATUS>(0xC01E0106);
constexpr NTSTATUS kHwPresentResultFailed = static_cast<NTSTATUS>(0xC01E0005);

// Monitor relation codes (4 bits per monitor of the list).
constexpr uint32_t kHwMonitorEmpty = 0;
constexpr uint32_t kHwMonitorApart = 1;
constexpr uint32_t kHwMonitorOverlaps = 2;
constexpr uint32_t kHwMonitorContained = 3;
constexpr uint32_t kHwMonitorEqual = 15;

// The process-wide monitor list, guarded by HwDriverLock.
extern OsMonitorList hwMonitorList;

// Clears the monitor list and fills it again from the desktop's monitors;
// the caller holds HwDriverLock.
void hwRebuildMonitorList();
// The relation code of a window rectangle and a monitor rectangle.
uint32_t hwMonitorRelation(const RECT& window, const RECT& monitor);

// The drawable operations of a present.
uint8_t hwCanFlip(DrawableDevice* drawable);
uint8_t hwPresentExclusive(DrawableDevice* drawable);
uint8_t hwQueryFullScreenModes(DrawableDevice* drawable);
uint8_t hwSetExclusiveOwnership(DrawableDevice* drawable, uint32_t take);
void hwUpdateFullScreenState(DrawableDevice* drawable);
uint8_t hwSwapBuffers(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers,
                      uint32_t primarySource, uint32_t toPrimary, uint32_t intervalLow, uint32_t intervalHigh);
uint8_t hwPresentToWindow(GlContext* gc, DrawableDevice* drawable, uint32_t presentSource, uint32_t keepBuffers);
uint8_t hwPresentThroughDrawable(GlContext* gc, DrawableDevice* source, DrawableDevice* target,
                                 const int32_t* rectangles, uint32_t toPrimary);
// Slot enumWindowMonitors: rebuilds the monitor list and clears the
// context's display record's monitor-change word when it is 4 or 7.
void hwEnumWindowMonitors(GlContext* gc);

// Installs the present operations into a drawable's back-end operations.
void hwFillPresentOps(DrawableDevice* drawable);
// The WGL layer's device operations of a present (present, present pair,
// update, covers output, leave full screen, capture, region reset), and both
// groups at once for a window drawable, after its other operations.
void hwFillDevicePresentOps(DrawableDevice* device);
void hwFillWindowPresentOps(DrawableDevice* device, HWND window);

}  // namespace zticd
