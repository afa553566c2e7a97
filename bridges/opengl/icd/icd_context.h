// The WGL context record: what the runtime's context handle stands for.
#pragma once

#include <cstdint>

#include <windows.h>

#include "hw/device/hw_driver.h"
#include "dispatch/gl_dispatch.h"
#include "context/visual.h"

namespace zticd {

struct GlContext;
struct IcdDrawable;
struct MtCommandQueue;

// The runtime's callback that installs a client table for the calling thread.
using IcdSetProcTableCallback = void (*)(const GlDispatchTable* table);

constexpr uint32_t kNoOwnerThread = 0xFFFFFFFFu;

struct IcdContext {
  IcdContext* prev;
  IcdContext* next;
  IcdContext* drawLink;  // next context drawing to the same drawable
  IcdContext* readLink;  // next context reading from the same drawable
  GlContext* glContext;  // 0 once destroyed
  Visual visual;
  int32_t majorVersion;  // from wglCreateContextAttribsARB, after adjustment; else 0
  int32_t minorVersion;
  int32_t contextFlags;
  int32_t sharedAtCreation;
  uint8_t isCurrent;
  uint32_t ownerThread;  // thread id while current, kNoOwnerThread otherwise
  uint32_t handle;       // 1, 2, ... in creation order; never reused
  HWND window;           // draw window at the last make-current
  HDC hdc;               // the context's own DC
  ExtendedPixelFormat pixelFormatRecord;
  int32_t pixelFormat;
  IcdSetProcTableCallback setProcTable;
  IcdDrawable* readDrawable;
  IcdDrawable* drawDrawable;
  MtCommandQueue* commandQueue;
  const GlDispatchTable* clientTable;
  // make-current and hooks
};

}  // namespace zticd
