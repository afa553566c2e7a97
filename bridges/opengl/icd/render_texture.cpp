// Render texture: binding a pbuffer's colour buffer as the image of the
// texture bound on the current context's active unit, releasing it, the
// pbuffer attributes that change while it is bound, and the render-texture
// record that the back end reads from a pbuffer drawable.
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/pbuffer.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

#include <win/teb.h>

namespace zticd {

namespace {

constexpr uint32_t kGlTexture1D = 0x0DE0;
constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlTextureCubeMap = 0x8513;
constexpr uint32_t kGlTextureCubeMapPositiveX = 0x8515;
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlRgba = 0x1908;
// Change bits of the notification a new mip level or cube face sends.
constexpr uint32_t kRenderTextureChange = 1;

// The exact types of the context's bind and release procedures.
using GcBindTexImageProc = BOOL (*)(GlContext* gc, DrawableDevice* device, HANDLE pbuffer, int32_t index);
using GcReleaseTexImageProc = BOOL (*)(GlContext* gc, DrawableDevice* device, int32_t index);

void reportRenderTextureError(uint32_t code) { icdSystemError(code, kRenderTextureErrorName); }

uint32_t glTargetOf(int32_t wglTarget) {
  switch (wglTarget) {
    case kWglTextureCubeMap:
      return kGlTextureCubeMap;
    case kWglTexture1D:
      return kGlTexture1D;
    case kWglTexture2D:
      return kGlTexture2D;
    default:
      return 0;
  }
}

uint32_t glInternalFormatOf(int32_t wglFormat) {
  switch (wglFormat) {
    case kWglTextureRgb:
      return kGlRgb;
    case kWglTextureRgba:
      return kGlRgba;
    default:
      return 0;
  }
}

uint32_t glFaceOf(int32_t wglFace) {
  return kGlTextureCubeMapPositiveX + static_cast<uint32_t>(wglFace - kWglCubeMapPositiveX);
}

IcdDrawable* pbufferDrawable(PbufferRecord* pbuffer) {
  return pbuffer->window ? icdFindDrawable(0, nullptr, pbuffer->window) : nullptr;
}

// Drains the context's command queue when its worker threads run, so that
// the render thread has finished with the texture before it changes.
void drainQueue(IcdContext* context) {
  if (context && context->commandQueue && context->commandQueue->threadsRunning) mtqFinish(context);
}

// Drops the reference a binding held on a pbuffer drawable. The pbuffer
// keeps its own reference while it exists, so this never frees the drawable
// under a caller that goes on using it; should it be the last, the lock goes
// with it.
void dropBindingReference(IcdDrawable* drawable) {
  IcdLock* lock = icdDrawableLock(drawable);
  icdLockDrawable(drawable);
  if (icdReleaseDrawable(drawable)) {
    icdUnlock(&lock->cs);
    icdDestroyLock(lock);
    return;
  }
  icdUnlockDrawable(drawable);
}

void addBindingReference(IcdDrawable* drawable) {
  icdLockDrawable(drawable);
  drawableAdjustRefCount(&drawable->device, 1);
  icdUnlockDrawable(drawable);
}

// Under the drawable's lock: applies a change to its render-texture record
// and tells every context that draws to it.
void changeRenderTexture(IcdDrawable* drawable, void (*apply)(RenderTextureRecord* record, int32_t value),
                         int32_t value) {
  icdLockDrawable(drawable);
  if (RenderTextureRecord* record = icdRenderTextureOf(&drawable->device)) apply(record, value);
  for (IcdContext* context = drawable->drawContexts; context; context = context->drawLink) {
    GlContext* gc = context->glContext;
    if (gc && gc->procs.notify) gc->procs.notify(gc, kRenderTextureChange, 0);
  }
  icdUnlockDrawable(drawable);
}

void applyLevel(RenderTextureRecord* record, int32_t level) { record->level = level; }
void applyFace(RenderTextureRecord* record, int32_t face) { record->face = glFaceOf(face); }

bool validImageBuffer(int buffer) { return buffer >= kWglFrontLeft && buffer <= kWglAux4; }

// The drawable of a pbuffer handle (and the pbuffer, when asked for), for a
// call on one of its image buffers; null, with the error reported, when the
// handle, the drawable or the buffer is not usable.
IcdDrawable* imageBufferDrawable(HANDLE handle, int buffer, PbufferRecord** pbufferOut) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportRenderTextureError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  IcdDrawable* drawable = pbufferDrawable(pbuffer);
  if (!drawable) {
    reportRenderTextureError(kErrorInvalidOperation);
    return nullptr;
  }
  if (!validImageBuffer(buffer)) {
    reportRenderTextureError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (pbufferOut) *pbufferOut = pbuffer;
  return drawable;
}

}  // namespace

RenderTextureRecord* icdRenderTextureOf(DrawableDevice* device) {
  if (!device || device->kind != kDrawablePbuffer) return nullptr;
  return static_cast<RenderTextureRecord*>(device->backEndBlock);
}

void icdAttachRenderTexture(HDC hdc, DrawableDevice* device) {
  PbufferRecord* pbuffer = icdFindPbufferOfDC(hdc);
  if (!pbuffer || !device || device->backEndBlock) return;
  RenderTextureRecord* record = static_cast<RenderTextureRecord*>(icdAlloc(nullptr, sizeof(RenderTextureRecord)));
  if (!record) {
    icdSystemError(ERROR_NOT_ENOUGH_MEMORY, "DrvSetContext");
    return;
  }
  if (pbuffer->textureFormat != kWglNoTexture) {
    record->enabled = 1;
    record->target = glTargetOf(pbuffer->textureTarget);
    record->mipmap = pbuffer->mipmapTexture;
    record->internalFormat = glInternalFormatOf(pbuffer->textureFormat);
    record->face = glFaceOf(pbuffer->cubeMapFace);
    record->level = pbuffer->mipmapLevel;
  }
  device->backEndBlock = record;
}

BOOL wglBindTexImageARB(HANDLE handle, int buffer) {
  PbufferRecord* pbuffer = nullptr;
  IcdDrawable* drawable = imageBufferDrawable(handle, buffer, &pbuffer);
  if (!drawable) return FALSE;
  if (pbuffer->textureFormat == kWglNoTexture) {
    reportRenderTextureError(kErrorInvalidOperation);
    return FALSE;
  }
  GlContext* gc = static_cast<GlContext*>(ztCurrentTeb.glContext);
  if (!gc || gc == dummyGlContext) return TRUE;

  drainQueue(gc->services.icdContext);
  const int32_t index = buffer - kWglFrontLeft;
  DrawableBuffer& record = drawable->device.buffers[index];
  const bool wasBound = record.boundContext != 0;
  auto bind = reinterpret_cast<GcBindTexImageProc>(gc->procs.bindTexImage);
  if (!bind || !bind(gc, &drawable->device, handle, index)) {
    reportRenderTextureError(kErrorInvalidOperation);
    return FALSE;
  }
  // The binding holds one reference until it is released; a buffer that was
  // bound already holds it.
  if (!wasBound && record.boundContext != 0) addBindingReference(drawable);
  return TRUE;
}

BOOL wglReleaseTexImageARB(HANDLE handle, int buffer) {
  IcdDrawable* drawable = imageBufferDrawable(handle, buffer, nullptr);
  if (!drawable) return FALSE;
  return icdReleasePbufferImage(drawable, buffer - kWglFrontLeft);
}

BOOL icdReleasePbufferImage(IcdDrawable* drawable, int32_t index) {
  DrawableBuffer& record = drawable->device.buffers[index];
  GlContext* gc = reinterpret_cast<GlContext*>(record.boundContext);
  if (!gc) return TRUE;
  IcdContext* context = icdFindContextByGlContext(gc);
  if (!context) {
    // The context that bound it is gone, and the binding with it: the
    // reference that the binding held goes too, or the drawable would
    // never be freed.
    record.boundContext = 0;
    dropBindingReference(drawable);
    return TRUE;
  }
  drainQueue(context);
  auto release = reinterpret_cast<GcReleaseTexImageProc>(gc->procs.releaseTexImage);
  if (!release || !release(gc, &drawable->device, index)) {
    reportRenderTextureError(kErrorInvalidOperation);
    return FALSE;
  }
  dropBindingReference(drawable);
  return TRUE;
}

void icdReleasePbufferImages(PbufferRecord* pbuffer, IcdDrawable* drawable) {
  if (pbuffer->textureFormat == kWglNoTexture) return;
  for (int32_t index = 0; index < kPbufferImageCount; ++index) {
    if (drawable->device.buffers[index].boundContext) icdReleasePbufferImage(drawable, index);
  }
}

BOOL wglSetPbufferAttribARB(HANDLE handle, const int* attributes) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportRenderTextureError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  IcdDrawable* drawable = pbufferDrawable(pbuffer);
  for (const int* pair = attributes; pair && pair[0] != 0; pair += 2) {
    switch (pair[0]) {
      case kWglMipmapLevel:
        if (pbuffer->textureFormat == kWglNoTexture) {
          reportRenderTextureError(kErrorInvalidOperation);
          return FALSE;
        }
        pbuffer->mipmapLevel = pair[1];
        if (drawable) changeRenderTexture(drawable, applyLevel, pair[1]);
        break;
      case kWglCubeMapFace:
        if (pbuffer->textureFormat == kWglNoTexture) {
          reportRenderTextureError(kErrorInvalidOperation);
          return FALSE;
        }
        if (pair[1] < kWglCubeMapPositiveX || pair[1] > kWglCubeMapNegativeZ) {
          reportRenderTextureError(ERROR_INVALID_DATA);
          return FALSE;
        }
        pbuffer->cubeMapFace = pair[1];
        if (drawable) changeRenderTexture(drawable, applyFace, pair[1]);
        break;
      default:
        reportRenderTextureError(ERROR_INVALID_DATA);
        return FALSE;
    }
  }
  return TRUE;
}

DrawableBuffer* icdGetDrawableBuffer(HANDLE handle, int32_t index) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer || pbuffer->textureFormat == kWglNoTexture) return nullptr;
  // Only the drawable's own records can be asked for.
  if (index < 0 || index >= kDrawableBufferCount) return nullptr;
  IcdDrawable* drawable = pbufferDrawable(pbuffer);
  if (!drawable) return nullptr;
  DrawableBuffer* record = &drawable->device.buffers[index];
  // A record the drawable set up for one of its buffers has a size per
  // element; the others have no storage behind them.
  return record->bitsPerElement ? record : nullptr;
}

}  // namespace zticd
