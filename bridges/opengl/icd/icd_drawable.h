// The WGL layer's drawable, window-data and pbuffer records.
#pragma once

#include <cstdint>

#include <windows.h>

#include "hw/device/hw_driver.h"
#include "context/drawable_device.h"
#include "globjects/buffer_regions.h"

namespace zticd {

struct IcdContext;

// Buffer regions (wglCreateBufferRegionARB, globjects/buffer_regions.h):
// the region code owns the records; the drawable keeps the list and
// releases what is left in it.

struct IcdDrawable {
  IcdDrawable* prev;
  IcdDrawable* next;
  IcdContext* drawContexts;  // linked through IcdContext::drawLink
  HDC hdc;
  HWND window;  // 0 for a memory DC
  IcdContext* readContexts;  // linked through IcdContext::readLink
  int32_t originX;  // screen position of the client area's top-left corner
  int32_t originY;
  RECT clientRect;  // in screen coordinates
  int32_t width;
  int32_t height;
  int32_t displayBitsPerPixel;
  void* swapHintRegion;  // swap-hint rectangles in region-data form; 0 until the first hint
  int32_t swapHintCapacity;
  int32_t pixelFormat;  // set by the first make-current that finds it 0
  ExtendedPixelFormat pixelFormatRecord;
  DrawableDevice device;
  WINDOWINFO windowInfo;
  HHOOK hookCallWndProc;  // hooks on the window's own thread
  HHOOK hookGetMessage;
  uint32_t hookedThread;
  uint32_t presentTarget[3];
  // make-current and hooks
};

// A layer plane's palette for one window.
struct WindowData {
  WindowData* prev;
  WindowData* next;
  int32_t layerPlane;
  HWND window;
  uint32_t* palette;  // 2^colour-bits entries
  // swap and buffer regions
  uint32_t paletteEntries;  // entries `palette` holds
};

// A DC handed out for a pbuffer.
struct PbufferDC {
  PbufferDC* next;
  HDC hdc;
};

// A pbuffer: the fields the registry uses; the pbuffer code adds its own
// after them.
struct PbufferRecord {
  PbufferRecord* next;
  HANDLE handle;
  int32_t pixelFormat;
  PbufferDC* dcList;
  IcdDrawable* drawable;
  uint8_t lost;  // a display-mode change lost the contents
  // pbuffers
  HWND window;            // the hidden window that backs the pbuffer
  int32_t width;          // requested size
  int32_t height;
  int32_t textureFormat;  // WGL_TEXTURE_FORMAT_ARB value
  int32_t textureTarget;  // WGL_TEXTURE_TARGET_ARB value
  int32_t mipmapLevel;    // WGL_MIPMAP_LEVEL_ARB
  int32_t cubeMapFace;    // WGL_CUBE_MAP_FACE_ARB
  uint8_t mipmapTexture;  // WGL_MIPMAP_TEXTURE_ARB as 0 or 1
};

}  // namespace zticd
