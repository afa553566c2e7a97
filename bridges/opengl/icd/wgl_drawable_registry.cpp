// The drawable list and the life of a drawable: creation with its pixel
// format, visual and buffer records, binding to contexts, geometry
// tracking, window destruction, release and dead-drawable collection.
#include <cstring>

#include "context/gl_context.h"
#include "icd/icd_process.h"
#include "icd/pbuffer.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_registry.h"
#include "icd/wgl_swap.h"

namespace zticd {

IcdDrawable nullDrawable = {};

namespace {

struct DrawableListGuard {
  DrawableListGuard() { icdLock(&drawableListLock.cs); }
  ~DrawableListGuard() { icdUnlock(&drawableListLock.cs); }
};

// The buffer records a drawable prepares, with their element sizes.
bool bufferIsPrepared(const Visual& v, int index) {
  switch (index) {
    case kBufferFront:
    case kBufferFurtherColor: return true;
    case kBufferLayerPlane: return v.layerPlane != 0;
    case kBufferBack: return v.doubleBuffer != 0;
    case kBufferExtraColor: return v.extraColorBuffer != 0;
    case kBufferDepth: return v.haveDepth != 0;
    case kBufferStencil: return v.haveStencil != 0;
    case kBufferAccum: return v.haveAccum != 0;
    default: return false;
  }
}

// Set-up order of the records after the front and spare colour buffers.
constexpr int kSetupOrder[] = {kBufferLayerPlane, kBufferFurtherColor, kBufferBack, kBufferExtraColor,
                               kBufferDepth,      kBufferStencil,      kBufferAccum};
// Release order of the prepared records (the spare colour buffer last).
constexpr int kReleaseOrder[] = {kBufferFront, kBufferBack,  kBufferExtraColor, kBufferFurtherColor,
                                 kBufferLayerPlane, kBufferDepth, kBufferStencil, kBufferAccum};

void setupBuffer(DrawableDevice* device, DrawableBuffer* buffer, int32_t bits, int32_t bytes) {
  buffer->bitsPerElement = static_cast<uint32_t>(bits);
  buffer->bytesPerElement = static_cast<uint32_t>(bytes);
  buffer->height = 0;
  buffer->cleared7 = 0;
  buffer->boundContext = 0;
  if (device->ops.bufferSetup) device->ops.bufferSetup(device, buffer);
}

int32_t bytesFor(int32_t bits) { return (bits - 1) / 8 + 1; }

void setupBuffers(DrawableDevice* device) {
  const Visual& v = device->visual;
  const int32_t color = static_cast<int32_t>(v.colorBits);
  setupBuffer(device, &device->buffers[kBufferFront], color, bytesFor(color));
  setupBuffer(device, &device->spareColorBuffer, color, bytesFor(color));
  for (int index : kSetupOrder) {
    if (!bufferIsPrepared(v, index)) continue;
    DrawableBuffer* buffer = &device->buffers[index];
    switch (index) {
      case kBufferDepth:
        if (v.depthBits == 24)
          setupBuffer(device, buffer, 32, 4);
        else
          setupBuffer(device, buffer, 16, 2);
        break;
      case kBufferStencil: setupBuffer(device, buffer, 8, 1); break;
      case kBufferAccum: {
        const int32_t accum = static_cast<int32_t>(v.accumBits);
        setupBuffer(device, buffer, accum, bytesFor(accum));
        break;
      }
      default: setupBuffer(device, buffer, color, bytesFor(color)); break;
    }
  }
}

void releaseBuffers(DrawableDevice* device) {
  if (device->ops.buffersReleased) device->ops.buffersReleased(device);
  if (device->ops.buffersReleased2) device->ops.buffersReleased2(device);
  if (!device->ops.bufferRelease) return;
  for (int index : kReleaseOrder)
    if (bufferIsPrepared(device->visual, index)) device->ops.bufferRelease(device, &device->buffers[index]);
  device->ops.bufferRelease(device, &device->spareColorBuffer);
}

void destroyRegionList(DrawableDevice* device) {
  BufferRegionList* list = device->regionList;
  if (!list) return;
  for (BufferRegion* region = list->first; region;) {
    BufferRegion* next = region->next;
    if (device->ops.regionRelease) device->ops.regionRelease(nullptr, region);
    icdFree(nullptr, region);
    region = next;
  }
  icdFree(nullptr, list);
  device->regionList = nullptr;
}

void serviceLock(DrawableDevice* device, uint32_t) {
  if (device && device->lock) icdLock(&device->lock->cs);
}
void serviceUnlock(DrawableDevice* device) {
  if (device && device->lock) icdUnlock(&device->lock->cs);
}
IcdDrawable* serviceGetOwner(DrawableDevice* device) { return device ? device->owner : nullptr; }

void fillServices(DrawableServices* services) {
  services->alloc = icdDrawableAlloc;
  services->calloc = icdDrawableCalloc;
  services->realloc = icdDrawableRealloc;
  services->free = icdDrawableFree;
  services->getOwner = serviceGetOwner;
  services->lock = serviceLock;
  services->unlock = serviceUnlock;
  services->addSwapHintRect = addSwapHintRect;
  services->resetSwapHintRects = resetSwapHintRects;
}

AdapterRecord* adapterAt(int32_t index) {
  return (index >= 0 && index < kMaxOpenAdapters) ? hwOpenAdapters[index] : nullptr;
}

bool isChildWindow(HWND window) {
  return window && (static_cast<uint32_t>(GetWindowLongPtrA(window, GWL_STYLE)) & WS_CHILD) != 0;
}

void leaveFullScreenIfExclusive(DrawableDevice* device) {
  if (device->exclusive && device->adapterRecord && device->adapterRecord->exclusiveMode) {
    if (device->ops.leaveFullScreen) device->ops.leaveFullScreen(device);
    device->exclusive = 0;
  }
}

// Builds a drawable's pixel-format record from a layer plane's descriptor.
bool describeLayerPlaneRecord(AdapterRecord* adapter, int32_t source, int32_t format, int32_t plane,
                              ExtendedPixelFormat* record) {
  LAYERPLANEDESCRIPTOR lpd = {};
  if (!adapter || !adapter->wglOps.describeLayerPlane ||
      !adapter->wglOps.describeLayerPlane(adapter, source, format, plane, sizeof(lpd), &lpd))
    return false;
  icdRecordFromLayerPlane(&lpd, plane, record);
  return true;
}

}  // namespace

void icdRecordFromLayerPlane(const LAYERPLANEDESCRIPTOR* plane, int32_t layerPlane, ExtendedPixelFormat* record) {
  PIXELFORMATDESCRIPTOR& pfd = record->descriptor;
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = plane->dwFlags | 0xA4;
  // Pixel type through auxiliary-buffer count have the same layout in both.
  memcpy(&pfd.iPixelType, &plane->iPixelType, offsetof(LAYERPLANEDESCRIPTOR, iLayerPlane) -
                                                   offsetof(LAYERPLANEDESCRIPTOR, iPixelType));
  pfd.iLayerType = static_cast<BYTE>(layerPlane);
  pfd.bReserved = layerPlane != 0 ? 1 : 0;
  pfd.dwVisibleMask = plane->crTransparent;
}

IcdLock* icdDrawableLock(IcdDrawable* drawable) { return drawable ? drawable->device.lock : nullptr; }

void icdLockDrawable(IcdDrawable* drawable) {
  if (drawable && drawable->device.lock) icdLock(&drawable->device.lock->cs);
}

void icdUnlockDrawable(IcdDrawable* drawable) {
  if (drawable && drawable->device.lock) icdUnlock(&drawable->device.lock->cs);
}

IcdDrawable* icdFindDrawable(int32_t layerPlane, HDC hdc, HWND window) {
  DrawableListGuard guard;
  for (IcdDrawable* d = &nullDrawable; d; d = d->next) {
    if (d->pixelFormatRecord.descriptor.iLayerType != static_cast<BYTE>(layerPlane)) continue;
    if (d->window ? d->window == window : (!window && d->hdc == hdc)) return d;
  }
  return nullptr;
}

IcdDrawable* icdCreateDrawable(HDC hdc, HWND window, const Visual* visualSource, int32_t kind) {
  const int32_t format = icdDcPixelFormat(hdc);
  int32_t adapterIndex = -1;
  int32_t source = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, &source);
  AdapterRecord* adapter = adapterAt(adapterIndex);
  if (!adapter) return nullptr;

  auto* drawable = static_cast<IcdDrawable*>(icdAlloc(nullptr, sizeof(IcdDrawable)));
  if (!drawable) return nullptr;
  DrawableDevice* device = &drawable->device;

  bool described;
  if (visualSource && visualSource->layerPlane != 0) {
    described = describeLayerPlaneRecord(adapter, source, format, static_cast<int32_t>(visualSource->layerPlane),
                                         &drawable->pixelFormatRecord);
  } else {
    described = adapter->wglOps.describePixelFormat &&
                adapter->wglOps.describePixelFormat(adapter, source, format, sizeof(ExtendedPixelFormat),
                                                    &drawable->pixelFormatRecord, 0) != 0;
  }
  device->lock = described ? icdCreateLock() : nullptr;
  if (!device->lock) {
    // No usable format or no lock: nothing of the drawable exists yet.
    icdFree(nullptr, drawable);
    return nullptr;
  }
  drawable->hdc = hdc;
  drawable->window = window;
  drawable->pixelFormat = 0;
  device->owner = drawable;
  device->adapterIndex = adapterIndex;
  device->displaySource = source;
  device->adapterRecord = adapter;

  icdBuildVisual(&drawable->pixelFormatRecord, &device->visual);
  icdSetBufferFormats(device);
  fillServices(&device->services);
  device->selfDevice = device->currentDevice = device;

  if (kind == kDrawablePbuffer) {
    // A pbuffer's own part: its render-texture record, which the back end
    // reads when the pbuffer code prepares the storage once the drawable
    // exists (the adapter's pbuffer set-up runs there, once, not here).
    const bool renderTexture = icdWglExtensionTable[kWglExt_ARB_render_texture].enabled != 0;
    if (renderTexture) icdAttachRenderTexture(hdc, device);
    device->yInverted = renderTexture ? 0 : 1;
  } else {
    device->yInverted = 1;
    device->hasFocus = (window && GetFocus() == window) ? 1 : 0;
  }
  device->kind = kind;
  device->initialised = 1;
  if (!device->regionList)
    device->regionList = static_cast<BufferRegionList*>(icdAlloc(nullptr, sizeof(BufferRegionList)));

  drawable->swapHintRegion = nullptr;
  drawable->swapHintCapacity = 0;
  if (adapter->wglOps.fillDrawableOps) adapter->wglOps.fillDrawableOps(device, window);
  setupBuffers(device);

  {
    DrawableListGuard guard;
    drawable->prev = &nullDrawable;
    drawable->next = nullDrawable.next;
    if (nullDrawable.next) nullDrawable.next->prev = drawable;
    nullDrawable.next = drawable;
  }
  device->refCount = 1;
  return drawable;
}

IcdDrawable* icdFindOrCreateDrawable(const Visual* contextVisual, HDC hdc, HWND window, int32_t kind) {
  const int32_t layerPlane = contextVisual ? static_cast<int32_t>(contextVisual->layerPlane) : 0;
  IcdDrawable* drawable = icdFindDrawable(layerPlane, hdc, window);
  if (drawable) return drawable;
  icdCollectDeadDrawables();
  return icdCreateDrawable(hdc, window, contextVisual, kind);
}

BOOL icdReleaseDrawable(IcdDrawable* drawable) {
  if (!drawable) return FALSE;
  DrawableDevice* device = &drawable->device;
  if (drawableAdjustRefCount(device, -1) > 0) {
    if (!drawable->drawContexts && device->kind != kDrawablePbuffer && device->ops.idle) device->ops.idle(device);
    return FALSE;
  }
  if (drawable == &nullDrawable) return TRUE;

  {
    DrawableListGuard guard;
    if (drawable->prev) drawable->prev->next = drawable->next;
    if (drawable->next) drawable->next->prev = drawable->prev;
    drawable->prev = drawable->next = nullptr;
  }
  leaveFullScreenIfExclusive(device);
  destroyRegionList(device);
  releaseBuffers(device);
  icdFree(nullptr, device->backEndBlock);
  device->backEndBlock = nullptr;
  if (device->ops.destroy) device->ops.destroy(device);
  if (device->ops.release) device->ops.release(device);
  if (device->swRelease) device->swRelease(device);
  DrawableDevice* replacement = device->currentDevice;
  if (replacement && replacement != device) {
    if (replacement->ops.buffersReleased) replacement->ops.buffersReleased(replacement);
    if (replacement->ops.destroy) replacement->ops.destroy(replacement);
  }
  icdFree(nullptr, drawable->swapHintRegion);
  if (drawable->hookCallWndProc) UnhookWindowsHookEx(drawable->hookCallWndProc);
  if (drawable->hookGetMessage) UnhookWindowsHookEx(drawable->hookGetMessage);
  icdFree(nullptr, drawable);
  return TRUE;
}

namespace {

// Releases a drawable under its own lock; deletes the lock when that freed
// it. TRUE when freed.
bool releaseLocked(IcdDrawable* drawable) {
  IcdLock* lock = drawable->device.lock;
  if (lock) icdLock(&lock->cs);
  const bool freed = icdReleaseDrawable(drawable) != FALSE;
  if (lock) {
    icdUnlock(&lock->cs);
    if (freed) icdDestroyLock(lock);
  }
  return freed;
}

IcdDrawable* previousOf(IcdDrawable* drawable) {
  DrawableListGuard guard;
  return drawable->prev;
}

// The first drawable after `after` that `pick` selects, taken from the list
// walk so that the release runs outside drawableListLock.
IcdDrawable* nextDrawable(IcdDrawable* after, bool (*pick)(IcdDrawable*)) {
  DrawableListGuard guard;
  for (IcdDrawable* d = after->next; d; d = d->next)
    if (pick(d)) return d;
  return nullptr;
}

bool isDead(IcdDrawable* d) {
  // A memory DC never had a window; a drawable still read from keeps its
  // reader's pointer valid.
  return d->window && !IsWindow(d->window) && !d->drawContexts && !d->readContexts;
}

}  // namespace

void icdReleaseAllDrawables() {
  // A release may free the drawable: the walk then goes on after its
  // predecessor, else after the drawable itself.
  IcdDrawable* cursor = &nullDrawable;
  while (IcdDrawable* d = nextDrawable(cursor, [](IcdDrawable*) { return true; })) {
    IcdDrawable* before = previousOf(d);
    cursor = releaseLocked(d) ? before : d;
  }
}

void icdCollectDeadDrawables() {
  IcdDrawable* cursor = &nullDrawable;
  while (IcdDrawable* d = nextDrawable(cursor, isDead)) {
    IcdDrawable* before = previousOf(d);
    DrawableDevice* device = d->device.currentDevice ? d->device.currentDevice : &d->device;
    if (device->ops.windowGone) device->ops.windowGone(device);
    cursor = releaseLocked(d) ? before : d;
  }
}

void icdBindContextDrawables(IcdDrawable* draw, IcdDrawable* read, IcdContext* context) {
  if (draw) {
    icdLockDrawable(draw);
    context->drawLink = draw->drawContexts;
    draw->drawContexts = context;
    icdUnlockDrawable(draw);
  }
  if (read) {
    icdLockDrawable(read);
    context->readLink = read->readContexts;
    read->readContexts = context;
    icdUnlockDrawable(read);
  }
  GlContext* gc = context->glContext;
  if (gc && gc->procs.setDrawables) {
    DrawableDevice* drawDevice = draw ? draw->device.currentDevice : nullptr;
    DrawableDevice* readDevice = read ? read->device.currentDevice : drawDevice;
    gc->procs.setDrawables(gc, drawDevice, readDevice);
  }
}

namespace {

void removeFromList(IcdContext** head, IcdContext* context, IcdContext* IcdContext::*link) {
  for (IcdContext** p = head; *p; p = &((*p)->*link)) {
    if (*p == context) {
      *p = context->*link;
      context->*link = nullptr;
      return;
    }
  }
}

}  // namespace

void icdUnbindContextDrawables(IcdDrawable* draw, IcdDrawable* read, IcdContext* context) {
  if (!context) return;
  if (draw) {
    icdLockDrawable(draw);
    removeFromList(&draw->drawContexts, context, &IcdContext::drawLink);
    removeFromList(&draw->readContexts, context, &IcdContext::readLink);
    icdUnlockDrawable(draw);
  }
  if (read && read != draw) {
    icdLockDrawable(read);
    removeFromList(&read->drawContexts, context, &IcdContext::drawLink);
    removeFromList(&read->readContexts, context, &IcdContext::readLink);
    icdUnlockDrawable(read);
  }
  GlContext* gc = context->glContext;
  if (gc && gc->procs.releaseDrawables) gc->procs.releaseDrawables(gc);
}

void icdUpdateDrawable(IcdDrawable* drawable) {
  if (!drawable) return;
  DrawableDevice* self = &drawable->device;
  if (!drawable->drawContexts && self->kind != kDrawablePbuffer) return;
  icdLockDrawable(drawable);
  const int32_t oldX = drawable->originX, oldY = drawable->originY;
  const int32_t oldWidth = drawable->width, oldHeight = drawable->height;
  HWND window = drawable->window;
  POINT origin = {0, 0};
  RECT client = {0, 0, 0, 0};
  if (window) {
    ClientToScreen(window, &origin);
    GetClientRect(window, &client);
  } else {
    origin = POINT{0, 0};
  }
  drawable->originX = window ? origin.x : 0;
  drawable->originY = window ? origin.y : 0;
  drawable->clientRect = RECT{client.left + drawable->originX, client.top + drawable->originY,
                              client.right + drawable->originX, client.bottom + drawable->originY};
  drawable->width = window ? client.right - client.left : 0;
  drawable->height = window ? client.bottom - client.top : 0;
  if (drawable->width == 0 && drawable->height == 0) {
    drawable->clientRect = RECT{0, 0, 0, 0};
  } else if (window) {
    drawable->windowInfo.cbSize = sizeof(WINDOWINFO);
    GetWindowInfo(window, &drawable->windowInfo);
  }

  DrawableDevice* device = self->currentDevice ? self->currentDevice : self;
  const RECT& frame = drawable->windowInfo.rcWindow;
  const bool changed = oldX != drawable->originX || oldY != drawable->originY || oldWidth != drawable->width ||
                       oldHeight != drawable->height;
  uint32_t bits = 0;
  if (changed) {
    ++self->geometrySerial;
    if (device->lastOriginX != drawable->originX || device->lastOriginY != drawable->originY) bits |= 2;
    if (device->lastWidth != drawable->width || device->lastHeight != drawable->height) bits |= 1;
  }
  if (bits) {
    drawableSetGeometryWord(device->lastOriginX, drawable->originX);
    drawableSetGeometryWord(device->lastOriginY, drawable->originY);
    drawableSetGeometryWord(device->lastWidth, drawable->width);
    drawableSetGeometryWord(device->lastHeight, drawable->height);
    drawableSetGeometryWord(device->clientOffsetX, drawable->clientRect.left - frame.left);
    drawableSetGeometryWord(device->clientOffsetY, drawable->clientRect.top - frame.top);
    drawableSetGeometryWord(device->windowWidth, frame.right - frame.left);
    drawableSetGeometryWord(device->windowHeight, frame.bottom - frame.top);
    uint8_t verdict = device->ops.coversOutput ? device->ops.coversOutput(device) : 0;
    if (isChildWindow(window)) verdict = 0;
    if (verdict != device->fullScreen) {
      if (device->exclusive && device->adapterRecord && device->adapterRecord->exclusiveMode) {
        if (device->ops.leaveFullScreen) device->ops.leaveFullScreen(device);
        device->exclusive = 0;
        device->needsUpdate = 0;
      } else {
        device->needsUpdate = 1;
      }
    }
    device->fullScreen = verdict;
    AdapterRecord* adapter = device->adapterRecord;
    if (adapter && device->displaySource >= 0 && device->displaySource < kMaxDisplaySources)
      drawable->displayBitsPerPixel = static_cast<int32_t>(adapter->sources[device->displaySource].bitsPerPixel);
    if (device->ops.geometryChange2) device->ops.geometryChange2(device);
    if (device->ops.geometryChange1) device->ops.geometryChange1(device);
    for (IcdContext* c = drawable->drawContexts; c; c = c->drawLink)
      if (c->glContext && c->glContext->procs.notify) c->glContext->procs.notify(c->glContext, bits, 0);
  }
  icdUnlockDrawable(drawable);
}

void icdInitNullDrawable(IcdContext* context) {
  DrawableDevice* device = &nullDrawable.device;
  if (!device->lock) device->lock = icdCreateLock();
  if (device->refCount < 1) device->refCount = 1;
  device->owner = &nullDrawable;
  if (context) {
    nullDrawable.pixelFormatRecord = context->pixelFormatRecord;
    device->adapterRecord = context->glContext ? context->glContext->services.adapter : nullptr;
    device->adapterIndex = context->glContext ? context->glContext->services.adapterIndex : -1;
    device->displaySource = context->glContext ? context->glContext->services.displaySource : -1;
  }
  // Without a drawable there is no default framebuffer: the visual says RGBA
  // and nothing else, whatever an earlier context left in the static record.
  device->visual = Visual{};
  device->visual.rgbaMode = 1;
  icdSetBufferFormats(device);
  fillServices(&device->services);
  device->selfDevice = device->currentDevice = device;
  device->yInverted = 1;
  device->initialised = 1;
  AdapterRecord* adapter = device->adapterRecord;
  if (adapter && adapter->wglOps.fillDrawableOps) adapter->wglOps.fillDrawableOps(device, nullptr);
}

void icdForEachChildDrawable(HWND parentWindow, void (*callback)(IcdDrawable* drawable)) {
  DrawableListGuard guard;
  for (IcdDrawable* d = nullDrawable.next; d;) {
    IcdDrawable* next = d->next;
    for (HWND w = d->window ? GetParent(d->window) : nullptr; w; w = GetParent(w)) {
      if (w == parentWindow) {
        callback(d);
        break;
      }
    }
    d = next;
  }
}

void icdWindowDestroyed(HWND window, IcdDrawable* drawable) {
  if (!drawable) return;
  IcdLock* lock = drawable->device.lock;
  if (lock) icdLock(&lock->cs);
  for (IcdContext* c = icdFindContextByWindow(nullptr, window); c; c = icdFindContextByWindow(c, window))
    if (c->glContext && c->glContext->procs.notify) c->glContext->procs.notify(c->glContext, 4, 0);
  if (icdReleaseDrawable(drawable)) {
    if (lock) {
      icdUnlock(&lock->cs);
      icdDestroyLock(lock);
    }
    return;
  }
  drawable->originX = drawable->originY = 0;
  drawable->width = drawable->height = 0;
  DrawableDevice* device = drawable->device.currentDevice ? drawable->device.currentDevice : &drawable->device;
  if (device->ops.windowGone) device->ops.windowGone(device);
  drawable->window = nullptr;
  drawable->hdc = nullptr;
  if (lock) icdUnlock(&lock->cs);
}

}  // namespace zticd
