// The context procedures through which the WGL layer drives a GL context:
// make-current and lose-current, drawable binding, notifications and the
// pending changes they leave, the multithread switch, mode changes, list
// sharing and the back-end queries.
#include <GL/gl.h>

#include <atomic>
#include <initializer_list>

#include "context/drawable_device.h"
#include "context/gc_layer_calls.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

uint32_t gcFastEntryAllowance = 1;

namespace {

constexpr char kThreadTransferWarning[] =
    "The GC is transfering among different threads, \n If you meet hang or corruption on \"VISTA\", please enable "
    "KMD render/patch/submit tracing. \n If found command queue is disorder, add mmSync_mrd before dpMadeCurrent \n";
constexpr char kMtCacheOffWarning[] = "Disable vertex cache for multithreading safe\n";
constexpr uint32_t kLastFrame = 0xFFFFFFFFu;
constexpr uint32_t kFramesBeforeVerdict = 3;

void lockDevice(DrawableDevice* device) {
  if (device && device->services.lock) device->services.lock(device, 0);
}
void unlockDevice(DrawableDevice* device) {
  if (device && device->services.unlock) device->services.unlock(device);
}

void adjustDeviceCount(DrawableDevice* device, int32_t delta) {
  if (!device) return;
  lockDevice(device);
  drawableAdjustRefCount(device, delta);
  unlockDevice(device);
}

// The bound-context counts of the draw device and, when it is another one,
// of the read device.
void adjustBoundCounts(GlContext* gc, int32_t delta) {
  adjustDeviceCount(gc->drawDevice, delta);
  if (gc->readDevice != gc->drawDevice) adjustDeviceCount(gc->readDevice, delta);
}

void clearCacheBytes(GlContext* gc) {
  gc->batch.vertexCacheOn = 0;
  gc->batch.vertexCacheAllowed = 0;
  gc->batch.vertexCacheMtByte = 0;
}

// The cache turned off because it does not pay off, or for the safety of
// another thread: the validating draw entries go into copy A as well.
void turnCacheOffForGood(GlContext* gc, bool detach) {
  gcInstallCacheOffDispatch(gc);
  if (detach) vcDetachCache(gc);
  clearCacheBytes(gc);
  gc->clientArraysChanged = 1;
  gcInstallValidatingDrawEntries(gc);
}

void freeScratch(GlContext* gc) {
  for (void*& buffer : gc->scratch) {
    gc->services.free(gc, buffer);
    buffer = nullptr;
  }
}

void applyDrawableChange(GlContext* gc) {
  DrawableDevice* draw = gc->drawDevice;
  if (gc->hw.device.attachDrawable) {
    if (draw && draw->exclusive && hwAdapterExclusiveMode(draw->adapterRecord) &&
        draw->ops.leaveFullScreen)
      draw->ops.leaveFullScreen(draw);
    gc->hw.device.attachDrawable(gc);
  }
  if (gc->swHooks.attachDrawable) gc->swHooks.attachDrawable(gc);
  gc->yFlipOffset =
      (draw && gc->drawFramebufferName == 0 && draw->yInverted) ? static_cast<float>(draw->lastHeight) : 0.0f;
  // The raster position's window y goes back to 0, in its stored form.
  gc->rasterPos.windowPosition[1] = gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) : 0.0f;
  gcUpdateScissorRect(gc);
}

// The pending-change word: a swap on another thread notifies every context
// drawing to the window, so bits are set and taken as one atomic word (a
// plain read-modify-write would lose the other thread's bits).
std::atomic_ref<uint32_t> pendingWord(GlContext* gc) { return std::atomic_ref<uint32_t>(gc->pendingChanges); }

// A swap seen on a thread where the context is not current asked for the
// cache to go off; the context's own thread does it here.
void disableVertexCacheForMt(GlContext* gc) {
  std::atomic_ref<uint32_t> pending = pendingWord(gc);
  if ((pending.load(std::memory_order_acquire) & kGcChangeCacheOffRequest) && gc->batch.vertexCacheOn) {
    gc->services.warning(gc, "%s", kMtCacheOffWarning);
    pending.fetch_and(~kGcChangeCacheOffRequest, std::memory_order_acq_rel);
    turnCacheOffForGood(gc, false);
  }
  if (gc->hw.device.updateDrawReadBuffers) gc->hw.device.updateDrawReadBuffers(gc);
  if (gc->swHooks.updateDrawReadBuffers) gc->swHooks.updateDrawReadBuffers(gc);
}

// The vertex cache's frame end at a swap on the context's own thread: a
// cache that found no hit in more than three frames with batches is given
// up; a frame without batches empties it.
void endCacheFrame(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.frameBatches != 0) {
    if (b.vertexCacheAllowed && b.frameNumber - b.lastReplayFrame > kFramesBeforeVerdict &&
        !(b.statusFlags & kVcStatusReplayed))
      turnCacheOffForGood(gc, true);
  } else {
    b.lastReplayFrame = b.frameNumber;
    if (b.cacheBytes) gcResetVertexCache(gc);
  }
  ++b.frameNumber;
  b.statusFlags |= b.frameFlags;
  b.frameFlags = 0;
  b.frameBatches = 0;
  b.drawCount = 0;
  if (b.frameNumber == kLastFrame) {
    for (VcCacheBlock* block = b.firstCacheBlock; block; block = block->next)
      for (VcCacheEntry& entry : block->entries) entry.frame = 0;
    b.frameNumber = 1;
    b.lastReplayFrame = 1;
  }
  b.cacheCursor = b.firstCacheBlock;
  b.cacheEntry = b.firstCacheBlock ? &b.firstCacheBlock->entries[0] : nullptr;
  vcStartBatch(gc, b.vertexCacheAllowed);
}

}  // namespace

int32_t gcMakeCurrent(GlContext* gc, int32_t threadSlot, void**) {
  DrawableDevice* draw = gc->drawDevice;
  if (draw) gc->visual = draw->visual;
  vcAllocSlotBuffers(threadSlot, gc);
  vcBindSlotBuffers(threadSlot, gc);
  // What the pipeline consumes is known from here on; state changes mark it
  // stale again.
  vcComputeConsumedAttributes(gc);
  // A make-current without a lose-current before it still holds its
  // buffers: free them rather than lose them.
  freeScratch(gc);

  uint32_t info[2] = {0, 0};
  gc->hw.getAdapterInfo(gc, info);
  if (info[0] & kHwInfoResetDrawReadBuffers) {
    uint32_t buffer = gc->visual.doubleBuffer ? GL_BACK : GL_FRONT;
    gc->drawBuffer = gc->readBuffer = buffer;
    gc->drawBufferAttrib = gc->readBufferAttrib = buffer;
    if (!gc->visual.rgbaMode) gc->colorIndexWriteMask = gc->visual.redMask;
  }

  if (gc->flags & kGcFlagNoMakeCurrentYet) {
    int32_t width = draw ? draw->lastWidth : 0;
    int32_t height = draw ? draw->lastHeight : 0;
    gcSetInitialViewport(gc, width, height);
    gc->scissor = GcRect{0, 0, width, height};
    // The initial raster position's window y 0, in its stored form.
    gc->rasterPos.windowPosition[1] = gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) : 0.0f;
    gcMarkAllStateDirty(gc->dirty, gc->limits.maxClipPlanes, gc->limits.maxLights);
    gcDirtyMark(gc->dirty.gl, 1, kGcDirty1Viewport | kGcDirty1Scissor);
    gc->flags &= ~kGcFlagNoMakeCurrentYet;
  } else if (threadSlot != gc->lastOwnerSlot[0]) {
    gc->services.warning(gc, "%s", kThreadTransferWarning);
  }
  gc->lastOwnerSlot[0] = threadSlot;
  gc->lastOwnerSlot[1] = threadSlot;

  if (!gc->hw.device.makeCurrent(gc)) return 0;
  int32_t result = gc->swHooks.makeCurrent ? gc->swHooks.makeCurrent(gc) : 1;
  if (!result) {
    // The back end's side is current already: it lets go again as a release
    // does, handing over what it emitted, so that the thread's command
    // buffer keeps no reference to the drawable's surfaces.
    if (gc->hw.device.loseCurrent) gc->hw.device.loseCurrent(gc, 1);
    return 0;
  }

  gcSetActiveDispatch(gc, kDispatchA);
  gcApplyPendingChanges(gc);
  if (draw && gc->surfaceSerial != draw->geometrySerial) gcUpdateScissorRect(gc);
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);

  if (icdMakeCurrentCount > 1) {
    gc->batch.vertexCacheAllowed = 0;
    gc->batch.vertexCacheOn = 0;
    gcInstallCacheOffDispatch(gc);
    vcDetachCache(gc);
    if (gcFastEntryAllowance) {
      vcRestoreFastEntries();
      gcFastEntryAllowance = 0;
    }
  }

  vcStartBatch(gc, gc->batch.vertexCacheOn);

  if (!hwContextFlagAllowance || !(info[0] & kHwInfoClearFlag2))
    gc->flags |= kGcFlagAdapterFlag2;
  else
    gc->flags &= ~kGcFlagAdapterFlag2;
  return result;
}

int32_t gcLoseCurrent(GlContext* gc, int32_t flush) {
  if (flush) gcFlushDeferred(gc);
  if (gc->batch.pendingStateFlags) vcApplyPendingCurrentValues(gc);
  gcApplyPendingChanges(gc);
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);

  dlLoseCurrentLists(gc);
  dlLoseCurrentBatchCleanup(gc);
  vcUnbindSlotBuffers(gc);
  freeScratch(gc);

  if (!gc->hw.device.loseCurrent(gc, flush != 0)) return 0;
  if (gc->swHooks.loseCurrent && !gc->swHooks.loseCurrent(gc, flush != 0)) return 0;
  gc->lastOwnerSlot[1] = -1;
  return 1;
}

void gcSetDrawables(GlContext* gc, DrawableDevice* draw, DrawableDevice* read) {
  gc->drawDevice = draw ? draw->currentDevice : nullptr;
  gc->readDevice = read ? read->currentDevice : nullptr;
  adjustBoundCounts(gc, 1);
}

void gcReleaseDrawables(GlContext* gc) {
  if (gc->hw.detachDrawables) gc->hw.detachDrawables(gc);
  adjustBoundCounts(gc, -1);
  gc->drawDevice = nullptr;
  gc->readDevice = nullptr;
}

void gcNotify(GlContext* gc, uint32_t events, int32_t flag) {
  pendingWord(gc).fetch_or(events, std::memory_order_release);
  if (!(events & kGcChangeSwap)) return;
  if (!flag) {
    pendingWord(gc).fetch_or(kGcChangeCacheOffRequest, std::memory_order_release);
    return;
  }
  endCacheFrame(gc);
}

void gcApplyPendingChanges(GlContext* gc) {
  std::atomic_ref<uint32_t> pending = pendingWord(gc);
  if (pending.load(std::memory_order_acquire) == 0) return;
  // A bit is taken before its work, so that a notice arriving meanwhile
  // stays for the next pass.
  auto take = [&pending](uint32_t bit) { return (pending.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0; };
  // Re-making the window's surfaces takes the shared-object lock, and draws
  // hold it while they come here: it is taken before the device's, always
  // in that order.
  SharedObjectsGuard shared(gc);
  DrawableDevice* draw = gc->drawDevice;
  lockDevice(draw);
  for (uint32_t bit : {kGcChangeDrawableAfterSwap, kGcChangeDrawable}) {
    if (take(bit)) applyDrawableChange(gc);
  }
  take(kGcChangeMoved);
  if (take(kGcChangeDevice)) {
    if (gc->hw.device.drawableNotify) gc->hw.device.drawableNotify(gc);
    if (gc->swHooks.drawableNotify) gc->swHooks.drawableNotify(gc);
  }
  if (take(kGcChangeSwap)) disableVertexCacheForMt(gc);
  unlockDevice(draw);
}

void gcSetMultithreadState(GlContext* gc, int32_t running) {
  gc->multithreadRunning = static_cast<uint32_t>(running);
  gcFastEntryAllowance = 0;
  if (!running) return;
  clearCacheBytes(gc);
  gc->batch.vertexCacheReplay = 0;
  gcInstallCacheOffDispatch(gc);
  vcDetachCache(gc);
  gcInstallValidatingDrawEntries(gc);
}

void gcHandleModeChange(GlContext* gc) {
  if (gc->drawDevice) gc->visual = gc->drawDevice->visual;
  if (gc->hw.device.enumWindowMonitors) gc->hw.device.enumWindowMonitors(gc);
  if (gc->swHooks.enumWindowMonitors) gc->swHooks.enumWindowMonitors(gc);
  gcMarkAllStateDirty(gc->dirty, gc->limits.maxClipPlanes, gc->limits.maxLights);
  gcBumpFramebufferChanges(gc);
}

int32_t gcShareLists(GlContext* gc, GlContext* source) {
  // A context that already named objects of its own keeps them: giving up
  // its tables would free objects the program still uses, so the sharing is
  // refused as the window system refuses it.
  for (int ns = 0; ns <= kNamesRenderbuffers; ++ns) {
    const NameTable* own = gc->names[ns];
    if (own && own != source->names[ns] && gcNameTableHoldsNames(own)) return 0;
  }
  for (int ns = 0; ns < kGcSharedListNameSpaces; ++ns) {
    if (gc->names[ns] == source->names[ns]) continue;
    gcNameTableRelease(gc->names[ns], gc);
    gc->names[ns] = source->names[ns];
    gcNameTableRetain(gc->names[ns]);
  }
  gcShareFramebufferNames(gc, source);
  if (gc->hw.device.shareLists) gc->hw.device.shareLists(gc);
  return 1;
}

uint8_t gcQueryAdapterValue(GlContext* gc, uint32_t value, int32_t set) {
  return gc->hw.queryAdapterValue ? gc->hw.queryAdapterValue(gc, value, set) : 0;
}

void gcGetAdapterInfo(GlContext* gc, void* out) {
  if (gc->hw.getAdapterInfo) gc->hw.getAdapterInfo(gc, static_cast<uint32_t*>(out));
}

void gcGetSharingAdapter(GlContext* gc, void* out) {
  if (gc->hw.getSharingAdapter) gc->hw.getSharingAdapter(gc, out);
}
int32_t gcLookupSharedBuffer(GlContext* gc, void* out) {
  return gc->hw.lookupSharedBuffer ? gc->hw.lookupSharedBuffer(gc, out) : kGcLookupNotFound;
}
int32_t gcLookupSharedTexture(GlContext* gc, void* out) {
  return gc->hw.lookupSharedTexture ? gc->hw.lookupSharedTexture(gc, out) : kGcLookupNotFound;
}
int32_t gcLookupSharedRenderbuffer(GlContext* gc, void* out) {
  return gc->hw.lookupSharedRenderbuffer ? gc->hw.lookupSharedRenderbuffer(gc, out) : kGcLookupNotFound;
}

}  // namespace zticd
