// Pixel formats of a DC: the driver's GDI-visible formats (numbers 1 to A,
// described by DrvDescribePixelFormat), then the system's generic formats
// (A + 1 to A + ZT_GENERIC_PIXEL_FORMAT_COUNT), which every DC has. A window
// DC's format belongs to its window and is set once.
#include <cstring>

#include "runtime_internal.h"
#include "win32/user32_control.h"

namespace ztplat {
namespace {

using DrvDescribePixelFormatFn = LONG(WINAPI*)(HDC, LONG, ULONG, PIXELFORMATDESCRIPTOR*);
using DrvSetPixelFormatFn = BOOL(WINAPI*)(HDC, LONG);

constexpr DWORD kGenericSingle =
    PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
constexpr DWORD kGenericDouble =
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;

PIXELFORMATDESCRIPTOR genericFormat(DWORD flags, BYTE pixelType, BYTE alphaBits) {
  PIXELFORMATDESCRIPTOR d = {};
  d.nSize = sizeof d;
  d.nVersion = 1;
  d.dwFlags = flags;
  d.iPixelType = pixelType;
  d.cColorBits = 32;
  if (pixelType == PFD_TYPE_RGBA) {
    d.cRedBits = d.cGreenBits = d.cBlueBits = 8;
    d.cRedShift = 16;
    d.cGreenShift = 8;
    d.cBlueShift = 0;
    d.cAlphaBits = alphaBits;
    d.cAlphaShift = alphaBits ? 24 : 0;
    d.cAccumBits = 64;
    d.cAccumRedBits = d.cAccumGreenBits = d.cAccumBlueBits = 16;
    d.cAccumAlphaBits = alphaBits ? 16 : 0;
  }
  d.cDepthBits = 32;
  d.cStencilBits = 8;
  d.iLayerType = PFD_MAIN_PLANE;
  return d;
}

const PIXELFORMATDESCRIPTOR kGenericFormats[ZT_GENERIC_PIXEL_FORMAT_COUNT] = {
    genericFormat(kGenericSingle, PFD_TYPE_RGBA, 0),
    genericFormat(kGenericSingle, PFD_TYPE_RGBA, 8),
    genericFormat(kGenericDouble, PFD_TYPE_RGBA, 8),
    genericFormat(kGenericSingle, PFD_TYPE_COLORINDEX, 0),
};

bool isDc(HDC hdc) {
  DWORD type = hdc ? GetObjectType(hdc) : 0;
  return type == OBJ_DC || type == OBJ_MEMDC || type == OBJ_ENHMETADC || type == OBJ_METADC;
}

DrvDescribePixelFormatFn driverDescribe() {
  const RuntimeDriver* driver = runtimeLoadDriver();
  if (!driver) return nullptr;
  return runtimeProcAs<DrvDescribePixelFormatFn>(driver->drv[runtimeDrvDescribePixelFormat]);
}

// The number of the driver's GDI-visible formats on the DC; 0 without a
// driver or when the DC is not on one of its adapters.
int32_t driverFormatCount(HDC hdc, DrvDescribePixelFormatFn describe) {
  if (!describe) return 0;
  LONG count = describe(hdc, 0, 0, nullptr);
  return count > 0 ? count : 0;
}

// Shortfall against the request first, then a generic format, then excess:
// smaller is better.
struct ChoiceCost {
  uint32_t shortfall;
  uint32_t generic;
  uint32_t excess;
};

bool cheaper(const ChoiceCost& a, const ChoiceCost& b) {
  if (a.shortfall != b.shortfall) return a.shortfall < b.shortfall;
  if (a.generic != b.generic) return a.generic < b.generic;
  return a.excess < b.excess;
}

void addDifference(ChoiceCost* cost, uint32_t requested, uint32_t offered) {
  if (offered < requested)
    cost->shortfall += requested - offered;
  else
    cost->excess += offered - requested;
}

// Whether a format has every flag and the pixel type that the request needs.
bool satisfies(const PIXELFORMATDESCRIPTOR& request, const PIXELFORMATDESCRIPTOR& format) {
  constexpr DWORD kRequired = PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
  DWORD required = request.dwFlags & kRequired;
  if ((format.dwFlags & required) != required) return false;
  if (!(request.dwFlags & PFD_DOUBLEBUFFER_DONTCARE) &&
      (format.dwFlags & PFD_DOUBLEBUFFER) != (request.dwFlags & PFD_DOUBLEBUFFER))
    return false;
  if (!(request.dwFlags & PFD_STEREO_DONTCARE) && (format.dwFlags & PFD_STEREO) != (request.dwFlags & PFD_STEREO))
    return false;
  return format.iPixelType == request.iPixelType;
}

ChoiceCost choiceCost(const PIXELFORMATDESCRIPTOR& request, const PIXELFORMATDESCRIPTOR& format) {
  ChoiceCost cost = {0, (format.dwFlags & PFD_GENERIC_FORMAT) ? 1u : 0u, 0};
  addDifference(&cost, request.cColorBits, format.cColorBits);
  addDifference(&cost, request.cAlphaBits, format.cAlphaBits);
  addDifference(&cost, request.cAccumBits, format.cAccumBits);
  if (!(request.dwFlags & PFD_DEPTH_DONTCARE)) addDifference(&cost, request.cDepthBits, format.cDepthBits);
  addDifference(&cost, request.cStencilBits, format.cStencilBits);
  addDifference(&cost, request.cAuxBuffers, format.cAuxBuffers);
  return cost;
}

}  // namespace
}  // namespace ztplat

using namespace ztplat;

extern "C" {

int WINAPI DescribePixelFormat(HDC hdc, int format, UINT bytes, LPPIXELFORMATDESCRIPTOR descriptor) {
  if (!isDc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DrvDescribePixelFormatFn describe = driverDescribe();
  const int32_t driverCount = driverFormatCount(hdc, describe);
  const int32_t total = driverCount + ZT_GENERIC_PIXEL_FORMAT_COUNT;
  if (!descriptor) return total;
  if (format < 1 || format > total) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Never more than a descriptor: the driver's records are longer.
  if (bytes > sizeof(PIXELFORMATDESCRIPTOR)) bytes = sizeof(PIXELFORMATDESCRIPTOR);
  if (format <= driverCount) {
    if (describe(hdc, format, bytes, descriptor) <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return total;
  }
  memcpy(descriptor, &kGenericFormats[format - driverCount - 1], bytes);
  return total;
}

int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* request) {
  if (!request) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int total = DescribePixelFormat(hdc, 1, 0, nullptr);
  int best = 0;
  ChoiceCost bestCost = {};
  for (int format = 1; format <= total; ++format) {
    PIXELFORMATDESCRIPTOR candidate = {};
    if (!DescribePixelFormat(hdc, format, sizeof candidate, &candidate)) continue;
    if (!satisfies(*request, candidate)) continue;
    ChoiceCost cost = choiceCost(*request, candidate);
    if (best == 0 || cheaper(cost, bestCost)) {
      best = format;
      bestCost = cost;
    }
  }
  if (best == 0 && total > 0) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return best;
}

// GDI's SetPixelFormat asks the runtime first: the number must be one of
// the DC's formats, and a driver format is announced to the driver. GDI
// records the format when this answers TRUE.
BOOL WINAPI wglSetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  if (!isDc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DrvDescribePixelFormatFn describe = driverDescribe();
  const int32_t driverCount = driverFormatCount(hdc, describe);
  if (format < 1 || format > driverCount + ZT_GENERIC_PIXEL_FORMAT_COUNT) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  if (format <= driverCount) {
    auto setFormat = runtimeProcAs<DrvSetPixelFormatFn>(runtimeDriver()->drv[runtimeDrvSetPixelFormat]);
    if (setFormat && !setFormat(hdc, format)) return FALSE;
  }
  return TRUE;
}

}  // extern "C"
