// Present and swap: the monitor list and the flip test, exclusive ownership
// of the display for full-screen drawables, the swap, the present into a
// window and through another drawable, and the WGL layer's present
// operations that reach them.
#include "hw/present/hw_present.h"

#include <cstring>

#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_monitor.h"
#include "cil/svc_allocation.h"
#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/surfaces/stub_hw_surface_neighbours.h"
#include "icd/icd_drawable.h"

namespace zticd {

// Shared by the whole driver and rewritten in place by hwRebuildMonitorList; hwCanFlip holds
// HwDriverLock from the rebuild until it has read the last entry, so another thread's rebuild
// cannot clear the list under its loop.
OsMonitorList hwMonitorList = {};

namespace {

// Sizes the stack arrays handed to a drawable's rectangleProvider and caps the count it returns,
// so the request cannot describe entries beyond the array.
constexpr uint32_t kMaxPresentRects = 16;

// The back-end record a present works on: the GL context's HwContext, or
// the adapter's own context under the adapter lock.
struct PresentScope {
  // Stays null when there is neither a GL context record nor an adapter with info; each user of
  // the scope tests it before doing any work.
  HwContext* hw = nullptr;
  // Set only on the adapter path. Null tells the destructor that no critical section was entered.
  IcdLock* lock = nullptr;
  PresentScope(GlContext* gc, DrawableDevice* drawable) {
    if (gc && gc->hw.device.hwContext) {
      hw = gc->hw.device.hwContext;
      return;
    }
    AdapterRecord* adapter = drawable->adapterRecord;
    if (!adapter || !adapter->info) return;
    lock = &adapter->info->adapterLock;
    // Held for the life of the scope, so a present without a GL context keeps the adapter's
    // context to itself until the function that opened the scope returns.
    EnterCriticalSection(&lock->cs);
    // The adapter context is a head only; the present touches no more of it.
    hw = reinterpret_cast<HwContext*>(&adapter->info->adapterContext);
  }
  ~PresentScope() {
    if (lock) LeaveCriticalSection(&lock->cs);
  }
  // A copy would leave the same critical section a second time.
  PresentScope(const PresentScope&) = delete;
  PresentScope& operator=(const PresentScope&) = delete;
};

bool singleBuffered(const DrawableDevice* d) { return !d->visual.doubleBuffer; }
bool isPbuffer(const DrawableDevice* d) { return d->kind == kDrawablePbuffer; }

// The state's pointer wins because it may name a descriptor other than the drawable's own array
// entry. The result is not null for a valid drawable, but its surface can be.
SurfaceBufferDesc* frontDesc(DrawableDevice* d) {
  return d->hwState && d->hwState->frontLeft ? d->hwState->frontLeft : &d->surfaceBuffers[kSurfFrontLeft];
}
SurfaceBufferDesc* backDesc(DrawableDevice* d) {
  return d->hwState && d->hwState->colour[1] ? d->hwState->colour[1] : &d->surfaceBuffers[kSurfBackLeft];
}
// The surface a present shows: the front of a single-buffered drawable,
// else the back.
HwSurface* presentedSurface(DrawableDevice* d) {
  return (singleBuffered(d) ? frontDesc(d) : backDesc(d))->surface;
}

// Any missing link in the chain yields 0 rather than a fault; hwQueryFullScreenModes takes 0 as
// "no front buffer" and gives up.
D3DKMT_HANDLE allocationOf(const HwResource* header) {
  const CilResource* r = header ? header->resource : nullptr;
  return r && r->allocations && r->allocations->allocation ? r->allocations->allocation->kernelHandle : 0;
}
D3DKMT_HANDLE allocationOf(const HwSurface* s) { return s ? allocationOf(s->resource) : 0; }

D3DKMT_HANDLE presentingContext(const HwContext* hw) {
  const CmContext* cm = hw->cmContext;
  if (!cm) return 0;
  // An out-of-range index falls back to the first engine: currentEngine 3 with engineCount 2
  // selects engine 0.
  const uint32_t engine = cm->currentEngine < cm->engineCount ? cm->currentEngine : 0;
  return cm->engines[engine].kernelContext;
}

HWND windowOf(const DrawableDevice* d) { return d->owner ? d->owner->window : nullptr; }

const DisplayRecord* displayOf(const DrawableDevice* d) {
  const AdapterRecord* a = d->adapterRecord;
  // A negative source means no display is assigned. It and an index past the table both give null,
  // which interlacedOutput reports as not interlaced.
  if (!a || d->displaySource < 0 || d->displaySource >= kMaxDisplaySources) return nullptr;
  return a->displays[d->displaySource];
}
bool interlacedOutput(const DrawableDevice* d) {
  const DisplayRecord* r = displayOf(d);
  return r && r->interlaced;
}

// The window's geometry is read word by word: another thread's
// make-current may be updating it.
RECT windowRect(const DrawableDevice* d) {
  // Screen coordinates with exclusive right and bottom edges: origin (100, 50) and size 800 by 600
  // give {100, 50, 900, 650}. The primary copies use this as their target, while clientRect gives
  // {0, 0, 800, 600} as the matching source.
  const int32_t x = drawableGeometryWord(d->lastOriginX), y = drawableGeometryWord(d->lastOriginY);
  return RECT{x, y, x + drawableGeometryWord(d->lastWidth), y + drawableGeometryWord(d->lastHeight)};
}
// The client area in the presented surface's own coordinates.
RECT clientRect(const DrawableDevice* d) {
  return RECT{0, 0, drawableGeometryWord(d->lastWidth), drawableGeometryWord(d->lastHeight)};
}

// The kernel's answer to a swap's present: the refusals that mean the
// drawable must be made again mark it; any other failure is ignored.
void notePresentResult(DrawableDevice* d, NTSTATUS status) {
  // An invalid result sets both marks, a failed one only presentFailed, so presentFailed alone
  // covers both refusals. Neither mark is cleared here.
  if (status == kHwPresentResultInvalid) {
    d->presentInvalid = 1;
    d->presentFailed = 1;
  } else if (status == kHwPresentResultFailed) {
    d->presentFailed = 1;
  }
}

// The swap rectangle (x, y, width, height) as a rectangle of the surface.
bool swapRect(const DrawableDevice* d, RECT* out) {
  const HwDrawableState* s = d->hwState;
  // On false, out is left untouched and the caller keeps the rectangle it had. A stored (10, 20,
  // 100, 50) comes out as {10, 20, 110, 70}.
  if (!s || !s->swapRectValid) return false;
  *out = RECT{s->swapRect[0], s->swapRect[1], s->swapRect[0] + s->swapRect[2], s->swapRect[1] + s->swapRect[3]};
  return true;
}

}  // namespace

// ---------------------------------------------------------------- monitors

void hwRebuildMonitorList() {
  // Clearing first drops the entries of the previous enumeration. EnumDisplayMonitors runs its
  // callbacks before it returns, so the list is complete on exit. The caller must hold
  // HwDriverLock.
  std::memset(&hwMonitorList, 0, sizeof hwMonitorList);
  EnumDisplayMonitors(nullptr, nullptr, osEnumMonitorProc, reinterpret_cast<LPARAM>(&hwMonitorList));
}

// Classifies monitor m against window w, and the order of tests matters: equal rectangles also
// pass the containment test, and a contained monitor also overlaps. Edges are exclusive, so a
// window {0, 0, 1920, 1080} beside a monitor {1920, 0, 3840, 1080} fails 1920 < 1920 and is apart.
uint32_t hwMonitorRelation(const RECT& w, const RECT& m) {
  if (m.left >= m.right || m.top >= m.bottom) return kHwMonitorEmpty;
  if (w.left == m.left && w.top == m.top && w.right == m.right && w.bottom == m.bottom) return kHwMonitorEqual;
  if (w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom) return kHwMonitorContained;
  if (w.left < m.right && m.left < w.right && w.top < m.bottom && m.top < w.bottom) return kHwMonitorOverlaps;
  return kHwMonitorApart;
}

// Answers 1 when every non-empty monitor rectangle equals the window's and belongs to the
// drawable's adapter. One monitor that is apart, overlapping or contained is enough to refuse. The
// relations are recorded in the drawable whatever the answer.
uint8_t hwCanFlip(DrawableDevice* d) {
  EnterCriticalSection(&HwDriverLock.cs);
  hwRebuildMonitorList();
  const RECT w = windowRect(d);
  // Must be zeroed before the loop, which only ORs bits in.
  d->monitorRelations = 0;
  bool flip = true;
  for (uint32_t i = 0; i < hwMonitorList.count && i < kOsMaxMonitors; ++i) {
    const uint32_t code = hwMonitorRelation(w, hwMonitorList.rects[i]);
    // Each monitor gets four bits at its index: the code of monitor 2 lands in bits 8 to 11.
    d->monitorRelations |= code << (4 * i);
    if (code == kHwMonitorApart || code == kHwMonitorOverlaps || code == kHwMonitorContained) flip = false;
    if (code == kHwMonitorEqual && hwMonitorList.adapterIndex[i] != static_cast<uint8_t>(d->adapterIndex))
      flip = false;
  }
  LeaveCriticalSection(&HwDriverLock.cs);
  // The force-blt setting overrides the geometry, but only after monitorRelations has been brought
  // up to date.
  return flip && !hwSettings.ZTGDW_OGL_FORCEBLT ? 1 : 0;
}

void hwEnumWindowMonitors(GlContext* gc) {
  EnterCriticalSection(&HwDriverLock.cs);
  hwRebuildMonitorList();
  LeaveCriticalSection(&HwDriverLock.cs);
  // The list is refreshed even without a context; what follows needs a display record and stops
  // when there is none.
  AdapterRecord* a = gc ? gc->services.adapter : nullptr;
  const int32_t source = gc ? gc->services.displaySource : -1;
  if (!a || source < 0 || source >= kMaxDisplaySources || !a->displays[source]) return;
  // Taken by reference so the reset reaches the display record. Values other than 4 and 7 are left
  // as they are.
  uint32_t& change = a->displays[source]->monitorChange;
  if (change == 4 || change == 7) change = 0;
}

// ---------------------------------------------------------------- exclusive ownership

uint8_t hwSetExclusiveOwnership(DrawableDevice* d, uint32_t take) {
  AdapterRecord* a = d->adapterRecord;
  // Ownership is taken through the adapter's own kernel context, so without one the answer is 0.
  // The drawable's exclusive flag is not touched here; callers change it after seeing success.
  if (!a || !a->info || !a->info->adapterCmContext) return 0;
  return osSetExclusiveOwnership(a->info->adapterCmContext, take ? 1 : 0) == 0 ? 1 : 0;
}

uint8_t hwQueryFullScreenModes(DrawableDevice* d) {
  const SurfaceBufferDesc* front = frontDesc(d);
  const D3DKMT_HANDLE allocation = allocationOf(front->surface);
  AdapterRecord* a = d->adapterRecord;
  if (!allocation || !a || !a->info || !a->info->adapterCmContext) return 0;
  if (osGetDisplayModes(a->info->adapterCmContext, allocation, front->width, front->height) != 0) return 0;
  // Set only once the mode query for the front allocation has succeeded; the earlier exits leave
  // the flag at its former value.
  d->exclusive = 1;
  return 1;
}

void hwUpdateFullScreenState(DrawableDevice* d) {
  if (!d->fullScreen || isPbuffer(d) || !d->exclusiveAllowed || interlacedOutput(d)) {
    // The flag is cleared only if the release succeeded, so after a refusal the drawable still
    // counts as exclusive.
    if (hwSetExclusiveOwnership(d, 0)) d->exclusive = 0;
    return;
  }
  // Ownership comes first, and only a successful take goes on to the mode query that sets the
  // exclusive flag.
  if (hwSetExclusiveOwnership(d, 1)) hwQueryFullScreenModes(d);
}

uint8_t hwPresentExclusive(DrawableDevice* d) {
  if (!d->exclusive) return 0;
  AdapterRecord* a = d->adapterRecord;
  if (!a || !a->info) return 0;
  // This path works on the adapter's shared context even if a GL context exists, so the lock
  // covers everything from building the request to the present.
  EnterCriticalSection(&a->info->adapterLock.cs);
  HwContextHead* head = &a->info->adapterContext;
  OsPresentRequest request = {};
  request.window = windowOf(d);
  request.sourceAllocation = allocationOf(frontDesc(d)->surface);
  request.context = presentingContext(reinterpret_cast<HwContext*>(head));
  request.flags = (kHwPresentFlip & 0x3FFF) | kHwPresentExclusive;
  // Queued commands must reach the kernel before the present, or the front buffer could be shown
  // without them.
  hwSubmitAndFlush(head);
  osPresent(&request);
  LeaveCriticalSection(&a->info->adapterLock.cs);
  // Reports that a present was issued; the kernel's status is not examined.
  return 1;
}

// ---------------------------------------------------------------- swap and present

uint8_t hwSwapBuffers(GlContext* gc, DrawableDevice* d, uint32_t, uint32_t keepBuffers, uint32_t, uint32_t toPrimary,
                      uint32_t intervalLow, uint32_t) {
  // A drawable without state or with an empty area has nothing to show, and that counts as a
  // successful swap. Testing before the scope opens avoids taking the adapter lock for nothing.
  if (!d->hwState || d->hwState->width == 0 || d->hwState->height == 0) return 1;
  PresentScope scope(gc, d);
  HwContext* hw = scope.hw;
  if (!hw) return 1;
  // Must precede the copies and the present below, which read the resolved buffer.
  hwResolveDrawableBuffer(d, hw, singleBuffered(d) ? 1 : 0);
  // The front buffer holds what the swap shows, on every double-buffered
  // format: a flip makes the shown surface the front by the exchange below;
  // every other swap copies the frame into the front.
  if (hw->device.settings.ZTGDW_OGL_COPYTOFRONTBUFFER && !singleBuffered(d) && !d->exclusive) {
    const RECT all = clientRect(d);
    hwCopySurfaceRect(&all, &all, hw, backDesc(d)->surface, frontDesc(d)->surface);
  }

  if (toPrimary && !d->exclusive) {
    // Picked before the exchange, because afterwards the back descriptor may lead to the other
    // surface and the wrong frame would be shown.
    HwSurface* surface = presentedSurface(d);
    if (!keepBuffers) hwExchangeBuffers(hw, d);
    SurfaceBufferDesc* primary = &d->surfaceBuffers[kSurfPrimary];
    // If the primary cannot be opened the copy is skipped, yet the queued work is still submitted
    // and the swap reports success.
    if (HwSurface* target = hwOpenPrimarySurface(primary->surface, d, primary)) {
      const RECT source = clientRect(d);
      const RECT at = windowRect(d);
      hwCopySurfaceRect(&at, &source, hw, surface, target);
    }
    hwSubmitAndFlush(hwHeadOf(hw));
    return 1;
  }

  HwSurface* surface = presentedSurface(d);
  if (!keepBuffers) hwExchangeBuffers(hw, d);
  OsPresentRequest request = {};
  request.window = windowOf(d);
  request.sourceAllocation = allocationOf(surface);
  request.context = presentingContext(hw);
  RECT rect = clientRect(d);
  if (d->exclusive) {
    // A flip shows the whole surface, so it carries an interval and no rectangles; the swap
    // rectangle applies to the blt branch alone.
    request.flags = kHwPresentFlip;
    request.flipInterval = intervalLow;
  } else {
    request.flags = kHwPresentBlt;
    RECT partial;
    // Copied into the outer rect because the request keeps a pointer, and partial ends with this
    // block, before osPresent runs.
    if (swapRect(d, &partial)) rect = partial;
    request.subRectCount = 1;
    request.subRects = &rect;
  }
  hwSubmitAndFlush(hwHeadOf(hw));
  // A kernel refusal is recorded on the drawable, not returned: the swap still answers 1.
  notePresentResult(d, osPresent(&request));
  return 1;
}

uint8_t hwPresentToWindow(GlContext* gc, DrawableDevice* d, uint32_t, uint32_t keepBuffers) {
  // Unlike the swap, an empty drawable or a missing surface is reported as failure.
  if (!d->hwState || d->hwState->width == 0 || d->hwState->height == 0 || !presentedSurface(d)) return 0;
  PresentScope scope(gc, d);
  HwContext* hw = scope.hw;
  if (!hw) return 0;
  hwResolveDrawableBuffer(d, hw, singleBuffered(d) ? 1 : 0);

  // A pbuffer has no window to present into, so its frame is finished by copying back to front; a
  // single-buffered one needs just the resolve above.
  if (isPbuffer(d)) {
    if (!singleBuffered(d)) {
      const RECT all = clientRect(d);
      hwCopySurfaceRect(&all, &all, hw, backDesc(d)->surface, frontDesc(d)->surface);
      hwSubmitAndFlush(hwHeadOf(hw));
    }
    return 1;
  }

  const bool exclusive = d->fullScreen && d->exclusiveAllowed && !singleBuffered(d);
  // Rewritten on every window present, so a drawable that is no longer full-screen drops back to
  // blt here without a call to updateFullScreenState.
  d->exclusive = exclusive ? 1 : 0;
  HwSurface* surface = presentedSurface(d);
  HwResource* temporary = nullptr;
  if (hwSettings.ZTGDW_OGL_VMI) hwCopyToTemporary(surface, hw, &temporary, d);

  OsPresentRequest request = {};
  request.window = windowOf(d);
  request.sourceAllocation = temporary ? allocationOf(temporary) : allocationOf(surface);
  request.context = presentingContext(hw);
  RECT rects[kMaxPresentRects];
  uint32_t count = 0;
  if (d->rectangleProvider) count = d->rectangleProvider(d, rects, kMaxPresentRects);
  if (count > kMaxPresentRects) count = kMaxPresentRects;
  RECT partial;
  if (swapRect(d, &partial)) {
    // The swap rectangle is the part of the surface the present shows.
    rects[0] = partial;
    // Replaces whatever the provider supplied, even several rectangles.
    count = 1;
    request.flags |= kHwPresentSourceRect;
  }
  request.flags |= exclusive ? kHwPresentFlip : kHwPresentBlt;
  if (d->kind == kDrawableWindow && interlacedOutput(d)) request.flags |= kHwPresentInterlaced;
  // With no provider and no swap rectangle, count is 0 and the request goes out without
  // sub-rectangles.
  if (!exclusive && count) {
    request.subRectCount = count;
    request.subRects = rects;
  }

  hwSubmitAndFlush(hwHeadOf(hw));
  // The two hooks bracket blt presents only, and tightly: the flush is already done when the first
  // one runs.
  if (!exclusive && d->beforePresent) d->beforePresent(d);
  const NTSTATUS status = osPresent(&request);
  if (!exclusive && d->afterPresent) d->afterPresent(d);
  // Here the exchange follows the present, whose source was fixed earlier. devicePresent passes
  // keepBuffers as 1, so its front-buffer present leaves the buffers in place.
  if (!keepBuffers) hwExchangeBuffers(hw, d);
  if (temporary) {
    // The temporary was the present's source, so it lives until osPresent has returned. Its
    // resource goes first because the pointer to it is read from the record freed next.
    cilDestroyResource(&hw->device, temporary->resource);
    hw->services.free(nullptr, temporary);
  }
  return status == 0 ? 1 : 0;
}

uint8_t hwPresentThroughDrawable(GlContext* gc, DrawableDevice* source, DrawableDevice* target, const int32_t*,
                                 uint32_t toPrimary) {
  // Everything is shown by way of the target's front surface, so a target without one fails before
  // any lock is taken.
  HwSurface* window = frontDesc(target)->surface;
  if (!window) return 0;
  PresentScope scope(gc, source);
  HwContext* hw = scope.hw;
  if (!hw) return 0;
  hwResolveDrawableBuffer(source, hw, singleBuffered(source) ? 1 : 0);
  hwResolveDrawableBuffer(target, hw, singleBuffered(target) ? 1 : 0);
  const RECT from = clientRect(source);
  const RECT to = clientRect(target);
  // Each rectangle has its own drawable's size, so the two can differ when source and target do.
  hwCopySurfaceRect(&to, &from, hw, presentedSurface(source), window);
  if (toPrimary) {
    SurfaceBufferDesc* primary = &target->surfaceBuffers[kSurfPrimary];
    if (HwSurface* p = hwOpenPrimarySurface(primary->surface, target, primary)) {
      const RECT at = windowRect(target);
      hwCopySurfaceRect(&at, &to, hw, window, p);
    }
    hwSubmitAndFlush(hwHeadOf(hw));
    return 1;
  }
  OsPresentRequest request = {};
  request.window = windowOf(target);
  request.sourceAllocation = allocationOf(window);
  request.context = presentingContext(hw);
  request.flags = kHwPresentBlt | (interlacedOutput(target) ? kHwPresentInterlaced : 0u);
  // Starts as one rectangle covering the target's client area, which stands when there is no
  // provider or it returns 0. A provider returning 20 is cut to 16.
  RECT rects[kMaxPresentRects] = {to};
  uint32_t count = 1;
  if (target->rectangleProvider) {
    const uint32_t provided = target->rectangleProvider(target, rects, kMaxPresentRects);
    if (provided) count = provided < kMaxPresentRects ? provided : kMaxPresentRects;
  }
  request.subRectCount = count;
  request.subRects = rects;
  hwSubmitAndFlush(hwHeadOf(hw));
  const NTSTATUS status = osPresent(&request);
  // The refusal is marked on the target, whose window and allocation the request named, not on the
  // source.
  notePresentResult(target, status);
  return status == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- operations

void hwFillPresentOps(DrawableDevice* d) {
  // The device-level operations below reach the back end through this table and test the slots
  // they use for null before calling.
  HwDrawableOps& ops = d->hwOps;
  ops.queryFullScreenModes = hwQueryFullScreenModes;
  ops.setExclusiveOwnership = hwSetExclusiveOwnership;
  ops.updateFullScreenState = hwUpdateFullScreenState;
  ops.swapBuffers = hwSwapBuffers;
  ops.presentToWindow = hwPresentToWindow;
  ops.presentThroughDrawable = hwPresentThroughDrawable;
  ops.canFlip = hwCanFlip;
  ops.presentExclusive = hwPresentExclusive;
}

namespace {

// A swap (flag 0) exchanges the buffers and shows the new front; the GL
// core's own present after front-buffer rendering (flag 1) shows the
// drawable as it is.
uint8_t devicePresent(GlContext* gc, DrawableDevice* d, HWND, uint32_t presentFlag, uint32_t, uint32_t, uint32_t,
                      uint32_t) {
  if (!d) return 0;
  // The drawable's surfaces and state are read under the shared-object
  // lock: another thread's context of the window re-makes them under it.
  SharedObjectsGuard shared(gc);
  // The final 1 is keepBuffers, which stops presentToWindow from exchanging the buffers.
  if (presentFlag) return d->hwOps.presentToWindow ? d->hwOps.presentToWindow(gc, d, 0, 1) : 0;
  // The interval comes from the adapter, and is 0 for a drawable without an adapter record.
  const uint32_t interval = d->adapterRecord ? d->adapterRecord->swapInterval : 0;
  return d->hwOps.swapBuffers ? d->hwOps.swapBuffers(gc, d, 0, 0, 0, 0, interval, 0) : 0;
}

uint8_t devicePresentPair(GlContext* gc, DrawableDevice* draw, DrawableDevice* second, HWND window, uint32_t target,
                          uint32_t hasTarget, uint32_t backEnd0, uint32_t backEnd1) {
  uint8_t result = 1;
  if (draw) result = devicePresent(gc, draw, window, 0, target, hasTarget, backEnd0, backEnd1);
  // The second drawable is presented even if the first failed; one failure makes the pair fail,
  // while a null drawable is skipped and counts as success.
  if (second && !devicePresent(gc, second, window, 0, target, hasTarget, backEnd0, backEnd1)) result = 0;
  return result;
}

void deviceUpdate(DrawableDevice* d) {
  if (d->hwOps.updateFullScreenState) d->hwOps.updateFullScreenState(d);
}
uint8_t deviceCoversOutput(DrawableDevice* d) { return d->hwOps.canFlip ? d->hwOps.canFlip(d) : 0; }
void deviceLeaveFullScreen(DrawableDevice* d) {
  // The flag follows the release: if ownership could not be given up, the drawable stays marked
  // exclusive.
  if (d->hwOps.setExclusiveOwnership && d->hwOps.setExclusiveOwnership(d, 0)) d->exclusive = 0;
}
// The driver does not capture the screen itself: the WGL layer's capture runs.
int32_t deviceCapture(DrawableDevice*) { return 1; }
void deviceRegionReset(DrawableDevice*) {}

}  // namespace

void hwFillDevicePresentOps(DrawableDevice* device) {
  // The slot has a generic procedure type, so the caller must cast it back to devicePresent's
  // exact signature before calling.
  device->ops.present = reinterpret_cast<DeviceProc>(&devicePresent);
  device->ops.presentPair = reinterpret_cast<DeviceProc>(&devicePresentPair);
  device->ops.update = deviceUpdate;
  device->ops.coversOutput = deviceCoversOutput;
  device->ops.leaveFullScreen = deviceLeaveFullScreen;
  device->ops.capture = deviceCapture;
  device->ops.regionReset = deviceRegionReset;
}

void hwFillWindowPresentOps(DrawableDevice* device, HWND) {
  // Both tables are needed: the device operations filled next do their work through the hwOps
  // slots set here.
  hwFillPresentOps(device);
  hwFillDevicePresentOps(device);
}

}  // namespace zticd
