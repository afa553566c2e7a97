// Pbuffers: creation with their hidden window and drawable, their DCs,
// queries and destruction, and the hidden window class they share.
#include "icd/pbuffer.h"

#include "hw/device/hw_driver.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/pixel_format.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_registry.h"

namespace zticd {

int32_t icdPbufferClassUses = 0;

namespace {

constexpr int32_t kIconWinLogo = 32517;
constexpr int32_t kCursorArrow = 32512;

constexpr uint32_t kErrorNoSystemResources = 1450;  // ERROR_NO_SYSTEM_RESOURCES

void reportPbufferError(uint32_t code) { icdSystemError(code, kPbufferErrorName); }

HINSTANCE dllInstance() { return reinterpret_cast<HINSTANCE>(processAttached); }

// Frees every DC entry of a pbuffer, releasing the DCs when asked.
void dropPbufferDCs(PbufferRecord* pbuffer, bool releaseDCs) {
  icdLock(&pbufferListLock.cs);
  PbufferDC* entry = pbuffer->dcList;
  pbuffer->dcList = nullptr;
  icdUnlock(&pbufferListLock.cs);
  while (entry) {
    PbufferDC* next = entry->next;
    if (releaseDCs) ReleaseDC(pbuffer->window, entry->hdc);
    icdFree(nullptr, entry);
    entry = next;
  }
}

// Records a DC in the pbuffer's DC list unless it is there. An entry that
// cannot be allocated is left out: the DC still works, but a later release
// of it reports that it is not the pbuffer's.
void rememberPbufferDC(PbufferRecord* pbuffer, HDC hdc) {
  icdLock(&pbufferListLock.cs);
  if (!icdFindPbufferDCEntry(pbuffer->dcList, hdc)) {
    if (PbufferDC* entry = static_cast<PbufferDC*>(icdAlloc(nullptr, sizeof(PbufferDC)))) {
      entry->hdc = hdc;
      icdAddPbufferDC(pbuffer, entry);
    }
  }
  icdUnlock(&pbufferListLock.cs);
}

// Undoes a creation that got as far as registering the record.
// The error is reported last, so that the clean-up leaves it as the
// thread's last error.
HANDLE failRegisteredPbuffer(PbufferRecord* pbuffer, uint32_t code) {
  dropPbufferDCs(pbuffer, false);
  DestroyWindow(pbuffer->window);
  icdUnregisterPbufferClass();
  icdUnregisterPbuffer(pbuffer);
  icdFree(nullptr, pbuffer);
  reportPbufferError(code);
  return nullptr;
}

// The drawable built for the pbuffer's window; 0 when there is none.
IcdDrawable* pbufferDrawable(PbufferRecord* pbuffer) {
  return pbuffer->window ? icdFindDrawable(0, nullptr, pbuffer->window) : nullptr;
}

}  // namespace

int32_t icdRegisterPbufferClass() {
  int32_t result = 0;
  icdLock(&pbufferClassLock.cs);
  if (icdPbufferClassUses == 0) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = icdPbufferWindowProc;
    windowClass.hInstance = dllInstance();
    windowClass.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(kIconWinLogo));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(kCursorArrow));
    windowClass.lpszClassName = kPbufferClassName;
    if (!RegisterClassA(&windowClass)) {
      reportPbufferError(ERROR_NOT_ENOUGH_MEMORY);
      result = -1;
    }
  }
  if (result == 0) ++icdPbufferClassUses;
  icdUnlock(&pbufferClassLock.cs);
  return result;
}

int32_t icdUnregisterPbufferClass() {
  int32_t result = 0;
  icdLock(&pbufferClassLock.cs);
  // A count that is already 0 has no use to drop; it never goes negative.
  if (icdPbufferClassUses > 0 && --icdPbufferClassUses == 0) {
    if (!UnregisterClassA(kPbufferClassName, dllInstance())) result = -1;
  }
  icdUnlock(&pbufferClassLock.cs);
  return result;
}

HANDLE wglCreatePbufferARB(HDC, int pixelFormat, int width, int height, const int* attributes) {
  if (pixelFormat == 0) {
    reportPbufferError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  if (width < 1 || height < 1) {
    reportPbufferError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The request is checked whole before anything is made: an attribute or
  // texture format this driver does not know fails the creation.
  int32_t textureFormat = kWglNoTexture;
  int32_t textureTarget = kWglNoTexture;
  int32_t mipmapTexture = 0;
  bool largest = false;
  for (const int* pair = attributes; pair && pair[0] != 0; pair += 2) {
    switch (pair[0]) {
      case kWglPbufferLargest: largest = pair[1] != 0; break;
      case kWglTextureFormat: textureFormat = pair[1]; break;
      case kWglTextureTarget: textureTarget = pair[1]; break;
      case kWglMipmapTexture: mipmapTexture = pair[1] != 0; break;
      default:
        reportPbufferError(ERROR_INVALID_DATA);
        return nullptr;
    }
  }
  if (textureFormat == kWglTextureRgb || textureFormat == kWglTextureRgba) {
    if (textureTarget < kWglTextureCubeMap || textureTarget > kWglTexture2D) {
      reportPbufferError(ERROR_INVALID_DATA);
      return nullptr;
    }
  } else if (textureFormat == kWglNoTexture) {
    textureTarget = kWglNoTexture;
    mipmapTexture = 0;
  } else {
    reportPbufferError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Beyond the advertised maximum: the largest pbuffer when asked for it,
  // else no pbuffer.
  if (width > kPixelFormatMaxPbufferSize || height > kPixelFormatMaxPbufferSize ||
      int64_t{width} * height > kPixelFormatMaxPbufferPixels) {
    if (!largest) {
      reportPbufferError(kErrorNoSystemResources);
      return nullptr;
    }
    if (width > kPixelFormatMaxPbufferSize) width = kPixelFormatMaxPbufferSize;
    if (height > kPixelFormatMaxPbufferSize) height = kPixelFormatMaxPbufferSize;
    if (int64_t{width} * height > kPixelFormatMaxPbufferPixels) height = kPixelFormatMaxPbufferPixels / width;
  }

  PbufferRecord* pbuffer = static_cast<PbufferRecord*>(icdAlloc(nullptr, sizeof(PbufferRecord)));
  if (!pbuffer) {
    reportPbufferError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (icdRegisterPbufferClass() != 0) {
    icdFree(nullptr, pbuffer);
    return nullptr;
  }
  HWND window = CreateWindowExA(0, kPbufferClassName, nullptr, kPbufferWindowStyle, 0, 0, width, height, nullptr,
                                nullptr, dllInstance(), nullptr);
  if (!window) {
    icdUnregisterPbufferClass();
    icdFree(nullptr, pbuffer);
    reportPbufferError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  pbuffer->handle = pbuffer;
  pbuffer->window = window;
  pbuffer->pixelFormat = pixelFormat;
  pbuffer->width = width;
  pbuffer->height = height;
  pbuffer->lost = 0;
  pbuffer->textureFormat = textureFormat;
  pbuffer->textureTarget = textureTarget;
  pbuffer->mipmapLevel = 0;
  pbuffer->cubeMapFace = kWglCubeMapPositiveX;
  pbuffer->mipmapTexture = mipmapTexture;

  icdRegisterPbuffer(pbuffer);
  return icdCreatePbufferDrawable(pbuffer);
}

HANDLE icdCreatePbufferDrawable(PbufferRecord* pbuffer) {
  HWND window = pbuffer->window;
  HDC hdc = GetDC(window);
  if (!hdc) return failRegisteredPbuffer(pbuffer, 0);

  int32_t adapterIndex = -1;
  int32_t source = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, &source);
  AdapterRecord* adapter =
      adapterIndex >= 0 && adapterIndex < kMaxOpenAdapters && source >= 0 ? hwOpenAdapters[adapterIndex] : nullptr;
  if (!adapter) return failRegisteredPbuffer(pbuffer, 0);

  auto describe = adapter->wglOps.describePixelFormat;
  ExtendedPixelFormat record = {};
  if (!describe || !describe(adapter, source, pbuffer->pixelFormat, sizeof(PIXELFORMATDESCRIPTOR), &record, 0))
    return failRegisteredPbuffer(pbuffer, ERROR_INVALID_PIXEL_FORMAT);
  // A format beyond those GDI sees cannot be set on the window: it gets
  // format 1 there, and the drawable still draws with the pbuffer's own.
  // The window is new, so the format is set here once (GDI goes through the
  // runtime, which announces it to this driver).
  int32_t gdiFormats = describe(adapter, source, 1, 0, nullptr, 1);
  SetPixelFormat(hdc, pbuffer->pixelFormat > gdiFormats ? 1 : pbuffer->pixelFormat, &record.descriptor);

  rememberPbufferDC(pbuffer, hdc);

  IcdDrawable* drawable = icdFindDrawable(0, hdc, window);
  if (!drawable) {
    icdCollectDeadDrawables();
    drawable = icdCreateDrawable(hdc, window, nullptr, kDrawablePbuffer);
    if (!drawable) return failRegisteredPbuffer(pbuffer, ERROR_NOT_ENOUGH_MEMORY);
  }
  pbuffer->drawable = drawable;
  icdUpdateDrawable(drawable);
  if (adapter->wglOps.pbufferSetup) adapter->wglOps.pbufferSetup(&drawable->device);
  return pbuffer->handle;
}

HDC wglGetPbufferDCARB(HANDLE handle) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportPbufferError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HDC hdc = GetDC(pbuffer->window);
  if (!hdc) {
    reportPbufferError(0);
    return nullptr;
  }
  rememberPbufferDC(pbuffer, hdc);
  return hdc;
}

int wglReleasePbufferDCARB(HANDLE handle, HDC hdc) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportPbufferError(ERROR_INVALID_HANDLE);
    return 0;
  }
  icdLock(&pbufferListLock.cs);
  PbufferDC* entry = icdFindPbufferDCEntry(pbuffer->dcList, hdc);
  if (entry) icdRemovePbufferDC(entry, pbuffer);
  icdUnlock(&pbufferListLock.cs);
  if (!entry) {
    reportPbufferError(kErrorDcNotFound);
    return 0;
  }
  ReleaseDC(pbuffer->window, hdc);
  icdFree(nullptr, entry);
  return 1;
}

BOOL wglDestroyPbufferARB(HANDLE handle) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportPbufferError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pbuffer->window) return FALSE;
  // The drawable is normally there for the pbuffer's whole life; when it is
  // gone (its window was destroyed behind the pbuffer's back) the rest is
  // still taken down, so that the pbuffer does not stay for ever.
  IcdDrawable* drawable = pbufferDrawable(pbuffer);
  icdLock(&pbufferListLock.cs);
  pbuffer->drawable = nullptr;
  icdUnlock(&pbufferListLock.cs);
  if (drawable) {
    icdReleasePbufferImages(pbuffer, drawable);
    icdWindowDestroyed(pbuffer->window, drawable);
  }
  dropPbufferDCs(pbuffer, true);
  if (IsWindow(pbuffer->window) && !DestroyWindow(pbuffer->window)) return FALSE;
  // The window and its class use are gone from here on, whatever follows.
  pbuffer->window = nullptr;
  if (icdUnregisterPbufferClass() == -1) return FALSE;
  icdUnregisterPbuffer(pbuffer);
  icdFree(nullptr, pbuffer);
  return TRUE;
}

void icdDestroyAllPbuffers() {
  icdLock(&globalLock.cs);
  while (PbufferRecord* pbuffer = icdPbufferListHead()) {
    if (wglDestroyPbufferARB(pbuffer->handle)) continue;
    // The process is going away: what could not be taken down in order
    // (a window of another thread, say) is dropped from the registry so
    // that the walk ends and the record is not lost.
    dropPbufferDCs(pbuffer, false);
    if (pbuffer->window) icdUnregisterPbufferClass();
    icdUnregisterPbuffer(pbuffer);
    icdFree(nullptr, pbuffer);
  }
  icdUnlock(&globalLock.cs);
}

BOOL wglQueryPbufferARB(HANDLE handle, int attribute, int* value) {
  PbufferRecord* pbuffer = icdFindPbuffer(handle);
  if (!pbuffer) {
    reportPbufferError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int32_t result = 0;
  switch (attribute) {
    case kWglPbufferWidth:
      result = pbuffer->width;
      break;
    case kWglPbufferHeight:
      result = pbuffer->height;
      break;
    case kWglPbufferLost:
      result = pbuffer->lost;
      break;
    case kWglTextureFormat:
      result = pbuffer->textureFormat;
      break;
    case kWglTextureTarget:
      result = pbuffer->textureTarget;
      break;
    case kWglMipmapTexture:
      result = pbuffer->mipmapTexture;
      break;
    case kWglMipmapLevel:
      result = pbuffer->mipmapLevel;
      break;
    case kWglCubeMapFace:
      result = pbuffer->cubeMapFace;
      break;
    default:
      reportPbufferError(ERROR_INVALID_DATA);
      return FALSE;
  }
  // Nowhere to store the value: refused rather than written through null.
  if (!value) {
    reportPbufferError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *value = result;
  return TRUE;
}

}  // namespace zticd
