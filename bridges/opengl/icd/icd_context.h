// The WGL context record: what the runtime's context handle stands for.
// The pixel-format record (between `hdc` and `pixelFormat`) joins this record
// with the pixel-format code.
#pragma once

#include <cstdint>

#include <windows.h>

#include "icd/gl_dispatch.h"
#include "icd/visual.h"

namespace zticd {

struct GlContext;
struct IcdDrawable;
struct MtCommandQueue;

// The runtime's callback that installs a client table for the calling thread.
using IcdSetProcTableCallback = void (*)(const GlDispatchTable* table);

struct IcdContext {
  IcdContext* prev;
  IcdContext* next;
  IcdContext* drawLink;  // next context drawing to the same drawable
  IcdContext* readLink;  // next context reading from the same drawable
  GlContext* glContext;
  Visual visual;
  int32_t majorVersion;
  int32_t minorVersion;
  int32_t contextFlags;
  int32_t sharedAtCreation;
  uint8_t isCurrent;
  uint32_t ownerThread;  // thread id while current, 0xFFFFFFFF otherwise
  uint32_t handle;
  HWND window;
  HDC hdc;
  int32_t pixelFormat;
  IcdSetProcTableCallback setProcTable;
  IcdDrawable* readDrawable;
  IcdDrawable* drawDrawable;
  MtCommandQueue* commandQueue;
  const GlDispatchTable* clientTable;
};

}  // namespace zticd
