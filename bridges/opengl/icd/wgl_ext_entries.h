// The WGL extension functions that DrvGetProcAddress gives out, besides the
// two extension-string functions. Each is defined by the module it belongs to
// (pixel formats, pbuffers, render texture, swap, buffer regions, contexts).
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

BOOL wglSwapIntervalEXT(int interval);
int wglGetSwapIntervalEXT();

HANDLE wglCreateBufferRegionARB(HDC hdc, int layerPlane, UINT type);
void wglDeleteBufferRegionARB(HANDLE region);
BOOL wglSaveBufferRegionARB(HANDLE region, int x, int y, int width, int height);
BOOL wglRestoreBufferRegionARB(HANDLE region, int x, int y, int width, int height, int xSource, int ySource);

// The EXT names of these three are the same functions.
BOOL wglGetPixelFormatAttribivARB(HDC hdc, int pixelFormat, int layerPlane, UINT count, const int* attributes,
                                  int* values);
BOOL wglGetPixelFormatAttribfvARB(HDC hdc, int pixelFormat, int layerPlane, UINT count, const int* attributes,
                                  FLOAT* values);
BOOL wglChoosePixelFormatARB(HDC hdc, const int* intAttributes, const FLOAT* floatAttributes, UINT maxFormats,
                             int* formats, UINT* formatCount);

HANDLE wglCreatePbufferARB(HDC hdc, int pixelFormat, int width, int height, const int* attributes);
HDC wglGetPbufferDCARB(HANDLE pbuffer);
int wglReleasePbufferDCARB(HANDLE pbuffer, HDC hdc);
BOOL wglDestroyPbufferARB(HANDLE pbuffer);
BOOL wglQueryPbufferARB(HANDLE pbuffer, int attribute, int* value);

BOOL wglMakeContextCurrentARB(HDC drawDc, HDC readDc, HGLRC context);
HDC wglGetCurrentReadDCARB();

BOOL wglBindTexImageARB(HANDLE pbuffer, int buffer);
BOOL wglReleaseTexImageARB(HANDLE pbuffer, int buffer);
BOOL wglSetPbufferAttribARB(HANDLE pbuffer, const int* attributes);

HGLRC wglCreateContextAttribsARB(HDC hdc, HGLRC shareContext, const int* attributes);

// Fills the compute runtime's sharing interface; 0 on success.
int32_t wglInitializeInterfaceForCL(void* interface);

}  // namespace zticd
