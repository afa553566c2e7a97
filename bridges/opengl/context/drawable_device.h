// The part of a drawable that the GL context binds as its draw or read
// drawable and that the back end's drawable operations receive, with its
// buffer records and device operations. The whole drawable record is in
// icd_drawable.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "context/icd_services.h"
#include "context/records/hw_surface_records.h"
#include "context/visual.h"

namespace zticd {

struct AdapterRecord;
struct IcdDrawable;
struct BufferRegionList;

// One buffer of a drawable (ten words); the words marked back end are the
// back end's own. The back end writes a colour buffer's width and height
// when it makes the drawable's surfaces (the set-up clears the height).
struct DrawableBuffer {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerElement;
  uint32_t backEnd3;
  uint32_t bytesPerElement;  // (bits - 1) / 8 + 1
  uint32_t backEnd5;
  uint32_t backEnd6;
  uint32_t cleared7;         // cleared at set-up
  uint32_t boundTexture;     // texture the buffer is bound to as an image (wglBindTexImageARB)
  uintptr_t boundContext;    // GL context that made that binding, 0 when unbound
};

// Buffer indices of a drawable.
enum DrawableBufferIndex : int {
  kBufferFront = 0,
  kBufferBack = 2,
  kBufferExtraColor = 3,
  kBufferFurtherColor = 8,
  kBufferLayerPlane = 9,
  kBufferAccum = 10,
  kBufferDepth = 11,
  kBufferStencil = 12,
  kDrawableBufferCount = 13,
};

// Operations the back end specifies elsewhere and the WGL layer only stores.
using DeviceProc = void (*)();

// The device operations, in slot order; the back end fills them and every
// one is called only when set.
struct DrawableDeviceOps {
  void (*release)(DrawableDevice* device);
  void (*geometryChange1)(DrawableDevice* device);
  void (*buffersReleased2)(DrawableDevice* device);
  void* backEndRecord;
  void (*destroy)(DrawableDevice* device);
  void (*geometryChange2)(DrawableDevice* device);
  void (*buffersReleased)(DrawableDevice* device);
  DeviceProc backEndOp7;
  void (*windowMessage)(DrawableDevice* device);
  void (*windowGone)(DrawableDevice* device);
  DeviceProc backEndOp10;
  void (*regionReset)(DrawableDevice* device);
  void (*bufferSetup)(DrawableDevice* device, DrawableBuffer* buffer);
  void (*bufferRelease)(DrawableDevice* device, DrawableBuffer* buffer);
  void (*regionRelease)(void* zero, void* region);
  void (*idle)(DrawableDevice* device);
  DeviceProc backEndOp16;
  // Gives the output back from full-screen mode (the second argument, always
  // 0, is left out).
  void (*leaveFullScreen)(DrawableDevice* device);
  void (*update)(DrawableDevice* device);
  DeviceProc present;
  DeviceProc backEndOp20;
  DeviceProc presentPair;
  uint8_t (*coversOutput)(DrawableDevice* device);
  int32_t (*capture)(DrawableDevice* device);
};

// Drawable kinds.
constexpr int32_t kDrawableWindow = 0;  // a window or a memory DC
constexpr int32_t kDrawablePbuffer = 1;

struct DrawableDevice {
  int32_t refCount;  // 1 at creation, +1 per context binding, -1 per release
  BufferRegionList* regionList;
  IcdLock* lock;
  IcdDrawable* owner;
  void* backEndBlock;  // freed with the drawable when set
  Visual visual;
  int32_t lastOriginX;
  int32_t lastOriginY;
  int32_t clientOffsetX;  // client area relative to the window rectangle
  int32_t clientOffsetY;
  int32_t lastWidth;
  int32_t lastHeight;
  int32_t windowWidth;
  int32_t windowHeight;
  int32_t geometrySerial;  // +1 at every geometry change
  int32_t yInverted;       // GL window coordinates run against the surface rows
  int32_t kind;            // kDrawableWindow or kDrawablePbuffer
  uint8_t fullScreen;      // the window covers its output (never a child window)
  uint8_t exclusive;       // the device holds its output in full-screen mode
  uint8_t hasFocus;
  uint8_t needsUpdate;     // the next present first runs the update operation
  uint8_t modeChanged;
  uint8_t presentMode;
  uint8_t initialised;
  uint8_t notifyAfterSwap;
  DrawableBuffer buffers[kDrawableBufferCount];
  uint32_t backEndWords[4];
  DrawableBuffer spareColorBuffer;
  DrawableServices services;
  DrawableDeviceOps ops;
  uint32_t colorFormat;
  uint32_t depthFormat;
  uint32_t stencilFormat;
  uint32_t accumFormat;
  int32_t adapterIndex;
  int32_t displaySource;
  AdapterRecord* adapterRecord;
  DrawableDevice* selfDevice;
  DrawableDevice* currentDevice;  // a replacement part the back end may install
  // swap and buffer regions
  uint8_t targetSeen;  // the back end has presented to presentTarget; cleared when the target changes
  // drawables and window surfaces (back end, hw/hw_surface_records.h)
  SurfaceBufferDesc surfaceBuffers[kSurfBufferCount];  // by HwSurfaceBufferIndex
  HwDrawableState* hwState;  // null until hwFillDrawableOps
  HwDrawableOps hwOps;
  DrawableDevice* chainFirst;  // spawned copies of a drawable share one chain
  DrawableDevice* chainLatest;
  DrawableDevice* chainPrev;
  DrawableDevice* chainNext;
  uint32_t sharedHandle;   // the allocation the front surface is opened on, else 0
  uint32_t twinFormat;     // the pixel format's texture-twin format word, 0: no twin
  uint8_t backRightWanted;
  uint8_t recreate;        // the next attach re-creates the surfaces
  uint8_t primaryOpen;
  uint8_t modeFlag;
  // present and swap (back end, hw/present/hw_present.h)
  uint8_t exclusiveAllowed;  // a full-screen drawable may take its output exclusively
  uint8_t presentFailed;     // the kernel refused a present: the WGL layer re-creates the drawable
  uint8_t presentInvalid;    // ... and the refusal said the drawable is no longer valid
  uint8_t writtenSincePresent;  // GL drew, copied or put a bitmap into it since the last present
  uint32_t presentCounter;
  uint32_t monitorRelations;  // 4 bits per monitor of the monitor list, in list order
  // Optional callbacks of the WGL layer: the rectangles of the next present
  // (up to `capacity`; their count), and hooks around a windowed present.
  uint32_t (*rectangleProvider)(DrawableDevice* device, RECT* rects, uint32_t capacity);
  void (*beforePresent)(DrawableDevice* device);
  void (*afterPresent)(DrawableDevice* device);
  // Counts the times the drawable's surfaces were destroyed: every context
  // drawing to the window may hold views of them, and one whose views came
  // from an earlier count lets them go without touching them.
  uint32_t surfaceGeneration;
  // The software rasteriser's access objects (swrast/sw_buffers.h): the
  // marker whose presence says they were made, the objects by buffer
  // number, and the callback that frees the marker after the release.
  uint32_t* swMarker;
  void* swObjects[14];
  void (*swRelease)(DrawableDevice* device);
  // The contexts holding views of the current surfaces (draw and read sides
  // count apart), and the surfaces re-made while some were held.
  uint32_t surfaceHolders;
  HwRetiredSurfaces* retiredSurfaces;
};

// The count of contexts bound to a device: each thread's make-current and
// release changes it, and a present on another thread reads it, so it is
// one atomic word. The adjustments return the new count; a drop stops at 0.
inline int32_t drawableRefCount(DrawableDevice* d) {
  return std::atomic_ref<int32_t>(d->refCount).load(std::memory_order_relaxed);
}
inline int32_t drawableAdjustRefCount(DrawableDevice* d, int32_t delta) {
  return std::atomic_ref<int32_t>(d->refCount).fetch_add(delta, std::memory_order_acq_rel) + delta;
}
// The present mode a swap sets on the drawable for its present; a context
// of another thread that binds the window's buffers meanwhile reads it as
// it stands. One byte, read and written whole.
inline uint8_t drawablePresentMode(DrawableDevice* d) {
  return std::atomic_ref<uint8_t>(d->presentMode).load(std::memory_order_relaxed);
}
inline void drawableSetPresentMode(DrawableDevice* d, uint8_t mode) {
  std::atomic_ref<uint8_t>(d->presentMode).store(mode, std::memory_order_relaxed);
}
// The window's position and size as the device last saw them: a
// make-current or resize on one thread writes them under the device's lock
// while a present on another reads them without it, so each is one atomic
// word (read and written whole).
inline int32_t drawableGeometryWord(const int32_t& word) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(word)).load(std::memory_order_relaxed);
}
inline void drawableSetGeometryWord(int32_t& word, int32_t value) {
  std::atomic_ref<int32_t>(word).store(value, std::memory_order_relaxed);
}
inline int32_t drawableDropRef(DrawableDevice* d) {
  std::atomic_ref<int32_t> count(d->refCount);
  int32_t n = count.load(std::memory_order_relaxed);
  while (n > 0 && !count.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
  return n > 0 ? n - 1 : n;
}

}  // namespace zticd
