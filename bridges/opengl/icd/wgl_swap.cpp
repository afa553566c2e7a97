// Swap and present: DrvSwapLayerBuffers' choice of drawables, the draining
// and notification of the contexts that draw to them, the present request
// handed to the runtime, the runtime's answer (DrvPresentBuffers), the swap
// a render thread runs and the GL core's own present request.
#include "icd/wgl_swap.h"

#include <mutex>

#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

namespace {

// Present requests in flight: the runtime hands the request's token id back
// in its answer, and only ids found here are turned into tokens again, so a
// stale or made-up id from the runtime reaches no memory.
constexpr int kTokenSlots = 64;
struct TokenSlot {
  uint32_t id;  // 0 when free
  PresentToken* token;
};
struct TokenTable {
  std::mutex lock;
  uint32_t lastId;
  TokenSlot slots[kTokenSlots];
};
TokenTable tokenTable;

uint32_t registerToken(PresentToken* token) {
  std::lock_guard<std::mutex> guard(tokenTable.lock);
  for (TokenSlot& slot : tokenTable.slots) {
    if (slot.id != 0) continue;
    if (++tokenTable.lastId == 0) tokenTable.lastId = 1;
    slot.id = tokenTable.lastId;
    slot.token = token;
    return slot.id;
  }
  return 0;
}

void unregisterToken(uint32_t id) {
  std::lock_guard<std::mutex> guard(tokenTable.lock);
  for (TokenSlot& slot : tokenTable.slots) {
    if (slot.id != id) continue;
    slot.id = 0;
    slot.token = nullptr;
    return;
  }
}

// The calling thread's GL context, 0 for the dummy one.
GlContext* realCurrentContext() {
  GlContext* gc = gcCurrent();
  return gc == dummyGlContext ? nullptr : gc;
}

bool queueRuns(const IcdContext* context) {
  return context->commandQueue && context->commandQueue->threadsRunning;
}

// Event 8 to every context drawing to the drawable (flag 1 for the current
// one), and 0x80 after it when the drawable asks for it.
void notifySwap(IcdDrawable* drawable, GlContext* current) {
  icdLockDrawable(drawable);
  for (IcdContext* context = drawable->drawContexts; context; context = context->drawLink) {
    GlContext* gc = context->glContext;
    if (!gc) continue;
    gc->procs.notify(gc, kGcChangeSwap, gc == current ? 1 : 0);
    if (drawable->device.notifyAfterSwap) gc->procs.notify(gc, kGcChangeDrawableAfterSwap, 0);
  }
  icdUnlockDrawable(drawable);
}

// The needs-update step of a present, under the drawable's lock: a queued
// swap runs it on a render thread while another thread's make-current may
// update the same drawable.
void runPendingUpdate(IcdDrawable* drawable) {
  icdLockDrawable(drawable);
  DrawableDevice& device = drawable->device;
  if (device.needsUpdate) {
    if (device.ops.update) device.ops.update(device.currentDevice);
    device.needsUpdate = 0;
  }
  icdUnlockDrawable(drawable);
}

// The composition target of a present: none for target word 0; a new one is
// stored in the drawable and the device's target-seen byte cleared.
uint32_t takeTarget(IcdDrawable* drawable, const PresentData* data) {
  if (data->target == 0) return 0;
  uint32_t* stored = drawable->presentTarget;
  if (stored[0] != data->target || stored[1] != data->targetId0 || stored[2] != data->targetId1) {
    stored[0] = data->target;
    stored[1] = data->targetId0;
    stored[2] = data->targetId1;
    drawable->device.currentDevice->targetSeen = 0;
  }
  return 1;
}

bool hasWindow(const IcdDrawable* drawable) { return drawable && drawable->window; }

}  // namespace

IcdDrawable* icdFindWindowDrawable(int32_t layerPlane, HWND window) {
  if (!window) return nullptr;
  IcdDrawable* drawable = icdFindDrawable(layerPlane, nullptr, window);
  // A lookup without a DC may match a windowless drawable; only the
  // window's own drawable counts.
  return drawable && drawable->window == window ? drawable : nullptr;
}

PresentToken* icdResolvePresentToken(uint32_t tokenId) {
  if (tokenId == 0) return nullptr;
  std::lock_guard<std::mutex> guard(tokenTable.lock);
  for (const TokenSlot& slot : tokenTable.slots)
    if (slot.id == tokenId) return slot.token;
  return nullptr;
}

BOOL icdSwapLayerBuffers(HDC hdc, UINT planes) {
  HWND window = WindowFromDC(hdc);
  IcdDrawable* mainDrawable = icdFindWindowDrawable(0, window);
  IcdDrawable* overlayDrawable = icdFindWindowDrawable(1, window);
  bool mainPlane = planes & kSwapMainPlane;
  bool overlayPlane = planes & kSwapOverlayPlane1;
  if (mainPlane && !(mainDrawable && mainDrawable->device.visual.doubleBuffer)) return FALSE;
  if (overlayPlane && !(overlayDrawable && overlayDrawable->device.visual.doubleBuffer)) return FALSE;

  // A current context on another adapter or display source counts as none.
  GlContext* current = realCurrentContext();
  if (current) {
    int32_t adapterIndex = -1;
    int32_t displaySource = -1;
    osQueryHdcAdapter(hdc, &adapterIndex, &displaySource);
    if (current->services.adapterIndex != adapterIndex || current->services.displaySource != displaySource)
      current = nullptr;
  }

  if (mainPlane) {
    icdLockDrawable(mainDrawable);
    IcdContext* first = mainDrawable->drawContexts;
    if (first && !first->drawLink && current && first->glContext == current && queueRuns(first)) {
      icdUnlockDrawable(mainDrawable);
      // Queued outside the lock: a full buffer waits for the render thread.
      mtqQueueSwapBuffers(first);
      return TRUE;
    }
    // Only the thread a context is current on queues into it, so only the
    // calling thread's own context is drained here: the queue of a context
    // current on another thread is that thread's (a second producer would
    // write into the same buffer), and one current nowhere was drained when
    // it was released.
    // The wait happens outside the drawable's lock, which a swap the render
    // thread runs takes too.
    IcdContext* own = current ? current->services.icdContext : nullptr;
    IcdContext* drain = nullptr;
    for (IcdContext* context = first; context; context = context->drawLink) {
      if (context == own && queueRuns(context) && context->commandQueue->mode != kMtqModeSynchronous)
        drain = context;
    }
    icdUnlockDrawable(mainDrawable);
    if (drain) mtqFinish(drain);
    drawableSetPresentMode(&mainDrawable->device, 0);
  }
  if (overlayPlane) drawableSetPresentMode(&overlayDrawable->device, 0);

  // A swap flushes the calling thread's context as glFlush does: primitives
  // still held in its batch are drawn before the back buffer is shown.
  if (current) gcFlushDeferred(current);
  icdPresentDrawable(mainDrawable, hdc, overlayDrawable, mainPlane, overlayPlane, 0);

  if (mainPlane) notifySwap(mainDrawable, current);
  if (overlayPlane) notifySwap(overlayDrawable, current);
  if (mainDrawable && mainDrawable->swapHintRegion) resetSwapHintRects(&mainDrawable->device);
  if (overlayDrawable && overlayDrawable->swapHintRegion) resetSwapHintRects(&overlayDrawable->device);
  return TRUE;
}

BOOL icdPresentDrawable(IcdDrawable* draw, HDC hdc, IcdDrawable* second, uint8_t mainPlane, uint8_t overlayPlane,
                        uint8_t presentFlag) {
  GlContext* current = realCurrentContext();
  if (draw && draw->device.kind == kDrawablePbuffer) {
    auto present = reinterpret_cast<DevicePresentOp>(draw->device.ops.present);
    if (!present) return FALSE;
    return present(current, draw->device.currentDevice, draw->window, presentFlag, 0, 0, 0, 0);
  }

  if (!icdRuntimePresentBuffers) return FALSE;
  PresentToken token = {draw, second, mainPlane, overlayPlane, presentFlag, 0};
  uint32_t tokenId = registerToken(&token);
  if (tokenId == 0) return FALSE;

  PresentRequest request = {};
  request.version = kPresentRequestVersion;
  IcdDrawable* sized = draw ? draw : second;
  if (sized && sized->device.adapterRecord) {
    request.luidLow = sized->device.adapterRecord->luid[0];
    request.luidHigh = sized->device.adapterRecord->luid[1];
  }
  request.tokenId = tokenId;
  if (sized) {
    // Another thread's make-current may be updating the window's size.
    request.width = static_cast<uint32_t>(drawableGeometryWord(sized->device.windowWidth));
    request.height = static_cast<uint32_t>(drawableGeometryWord(sized->device.windowHeight));
  }
  BOOL result = icdRuntimePresentBuffers(hdc, &request);
  unregisterToken(tokenId);
  return result;
}

BOOL icdPresentBuffers(HDC, const PresentData* data) {
  if (!data) return FALSE;
  PresentToken* token = icdResolvePresentToken(data->tokenId);
  if (!token) return FALSE;
  GlContext* current = realCurrentContext();
  IcdDrawable* draw = token->draw;
  IcdDrawable* second = token->second;

  if (!second) {
    if (!hasWindow(draw)) return FALSE;
    runPendingUpdate(draw);
    uint32_t hasTarget = takeTarget(draw, data);
    auto present = reinterpret_cast<DevicePresentOp>(draw->device.ops.present);
    if (!present) return FALSE;
    return present(current, draw->device.currentDevice, draw->window, token->presentFlag, data->target, hasTarget,
                   data->backEnd0, data->backEnd1);
  }

  if (token->mainPresented && !hasWindow(draw)) return FALSE;
  if (token->overlayPresented && !hasWindow(second)) return FALSE;
  if (token->mainPresented) runPendingUpdate(draw);
  if (token->overlayPresented) runPendingUpdate(second);
  uint32_t hasTarget = takeTarget(second, data);
  auto presentPair = reinterpret_cast<DevicePresentPairOp>(second->device.ops.presentPair);
  if (!presentPair) return FALSE;
  return presentPair(current, draw ? draw->device.currentDevice : nullptr, second->device.currentDevice,
                     draw ? draw->window : nullptr, data->target, hasTarget, data->backEnd0, data->backEnd1);
}

void icdSwapOnRenderThread(IcdContext* context) {
  GlContext* gc = context->glContext;
  IcdDrawable* draw = context->drawDrawable;
  // The render thread's context is flushed before the swap ends its frame.
  if (gc && draw) gcFlushDeferred(gc);
  if (gc) gc->procs.notify(gc, kGcChangeSwap, 1);
  if (!draw) return;
  drawableSetPresentMode(&draw->device, 0);
  icdPresentDrawable(draw, context->hdc, nullptr, 1, 0, 0);
  if (draw->swapHintRegion) resetSwapHintRects(&draw->device);
}

void icdSwapDrawable(GlContext* gc, uint8_t presentMode) {
  IcdContext* context = gc ? gc->services.icdContext : nullptr;
  IcdDrawable* drawable = context ? context->drawDrawable : nullptr;
  if (!drawable || !drawable->window) return;
  IcdDrawable* mainDrawable = icdFindWindowDrawable(0, drawable->window);
  IcdDrawable* overlayDrawable = icdFindWindowDrawable(1, drawable->window);
  uint8_t mainPlane = 0;
  uint8_t overlayPlane = 0;
  if (drawable == mainDrawable) {
    drawableSetPresentMode(&drawable->device, presentMode);
    mainPlane = 1;
  } else if (drawable == overlayDrawable) {
    drawableSetPresentMode(&drawable->device, presentMode);
    overlayPlane = 1;
  }
  icdPresentDrawable(mainDrawable, context->hdc, overlayDrawable, mainPlane, overlayPlane, 1);
}

}  // namespace zticd
