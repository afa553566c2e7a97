// PLACEHOLDERS. The WGL extension functions whose modules have not landed
// yet: swap interval, buffer regions, pixel-format attributes and choice,
// pbuffers and render texture, make-current-read, context creation with
// attributes and the compute-sharing interface. Each one fails: the thread's
// last error becomes ERROR_INVALID_FUNCTION and the result is FALSE, 0 or
// null, so that a caller sees a refusal and nothing is half done. A module
// that implements one of these deletes its placeholder here.
#include "icd/wgl_ext_entries.h"

namespace zticd {

namespace {

void refusePendingCall() { SetLastError(ERROR_INVALID_FUNCTION); }

}  // namespace

BOOL wglSwapIntervalEXT(int) {
  refusePendingCall();
  return FALSE;
}

int wglGetSwapIntervalEXT() {
  refusePendingCall();
  return 0;
}

HANDLE wglCreateBufferRegionARB(HDC, int, UINT) {
  refusePendingCall();
  return nullptr;
}

void wglDeleteBufferRegionARB(HANDLE) { refusePendingCall(); }

BOOL wglSaveBufferRegionARB(HANDLE, int, int, int, int) {
  refusePendingCall();
  return FALSE;
}

BOOL wglRestoreBufferRegionARB(HANDLE, int, int, int, int, int, int) {
  refusePendingCall();
  return FALSE;
}

BOOL wglGetPixelFormatAttribivARB(HDC, int, int, UINT, const int*, int*) {
  refusePendingCall();
  return FALSE;
}

BOOL wglGetPixelFormatAttribfvARB(HDC, int, int, UINT, const int*, FLOAT*) {
  refusePendingCall();
  return FALSE;
}

BOOL wglChoosePixelFormatARB(HDC, const int*, const FLOAT*, UINT, int*, UINT* formatCount) {
  if (formatCount) *formatCount = 0;
  refusePendingCall();
  return FALSE;
}

HANDLE wglCreatePbufferARB(HDC, int, int, int, const int*) {
  refusePendingCall();
  return nullptr;
}

HDC wglGetPbufferDCARB(HANDLE) {
  refusePendingCall();
  return nullptr;
}

int wglReleasePbufferDCARB(HANDLE, HDC) {
  refusePendingCall();
  return 0;
}

BOOL wglDestroyPbufferARB(HANDLE) {
  refusePendingCall();
  return FALSE;
}

BOOL wglQueryPbufferARB(HANDLE, int, int*) {
  refusePendingCall();
  return FALSE;
}

BOOL wglMakeContextCurrentARB(HDC, HDC, HGLRC) {
  refusePendingCall();
  return FALSE;
}

HDC wglGetCurrentReadDCARB() {
  refusePendingCall();
  return nullptr;
}

BOOL wglBindTexImageARB(HANDLE, int) {
  refusePendingCall();
  return FALSE;
}

BOOL wglReleaseTexImageARB(HANDLE, int) {
  refusePendingCall();
  return FALSE;
}

BOOL wglSetPbufferAttribARB(HANDLE, const int*) {
  refusePendingCall();
  return FALSE;
}

HGLRC wglCreateContextAttribsARB(HDC, HGLRC, const int*) {
  refusePendingCall();
  return nullptr;
}

// The interface is left untouched; a non-zero result tells the runtime that
// sharing is not available.
int32_t wglInitializeInterfaceForCL(void*) {
  refusePendingCall();
  return 1;
}

}  // namespace zticd
