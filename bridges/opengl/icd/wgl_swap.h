// How a frame leaves the driver: swaps from the runtime, the present request
// handed to the runtime and its answer, the swap queued to a render thread,
// the GL core's own present, swap-hint rectangles, the print-screen capture,
// and the layer-plane description and palettes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace zticd {

struct DrawableDevice;
struct GlContext;
struct IcdContext;
struct IcdDrawable;

// Plane bits of a layer swap.
constexpr uint32_t kSwapMainPlane = 0x1;
constexpr uint32_t kSwapOverlayPlane1 = 0x2;

constexpr uint32_t kPresentRequestVersion = 2;

// The request handed to the runtime's present-buffers callback. It crosses to
// the runtime, so every field is a fixed 32-bit word. The runtime gives
// `tokenId` back in the present data of its answer; the token itself stays
// in the driver (see icdResolvePresentToken).
struct PresentRequest {
  uint32_t version;  // kPresentRequestVersion
  uint32_t reserved0;
  uint32_t luidLow;  // adapter LUID of the draw drawable's adapter
  uint32_t luidHigh;
  uint32_t tokenId;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t width;  // the draw window's size, from its window rectangle
  uint32_t height;
};
static_assert(sizeof(PresentRequest) == 36);
static_assert(offsetof(PresentRequest, tokenId) == 16);
static_assert(offsetof(PresentRequest, width) == 28);

// Which drawables a present covers; lives on the presenting thread's stack
// for the duration of the runtime's callback.
struct PresentToken {
  IcdDrawable* draw;
  IcdDrawable* second;  // the overlay plane's drawable; 0 when only one plane takes part
  uint8_t mainPresented;
  uint8_t overlayPresented;
  uint8_t presentFlag;  // 0 from swaps, 1 from the GL core's own present
  uint8_t reserved;
};

// What the runtime hands to DrvPresentBuffers.
struct PresentData {
  uint32_t target;  // composition target, 0 when there is none
  uint32_t targetId0;  // the target's identity
  uint32_t targetId1;
  uint32_t reserved3;
  uint32_t backEnd0;  // passed on to the back end's present unchanged
  uint32_t backEnd1;
  uint32_t tokenId;  // PresentRequest::tokenId
};
static_assert(sizeof(PresentData) == 28);

// The back end's present operations (device operation slots `present` and
// `presentPair`), with their argument lists.
using DevicePresentOp = uint8_t (*)(GlContext* gc, DrawableDevice* device, HWND window, uint32_t presentFlag,
                                    uint32_t target, uint32_t hasTarget, uint32_t backEnd0, uint32_t backEnd1);
using DevicePresentPairOp = uint8_t (*)(GlContext* gc, DrawableDevice* drawDevice, DrawableDevice* secondDevice,
                                        HWND window, uint32_t target, uint32_t hasTarget, uint32_t backEnd0,
                                        uint32_t backEnd1);

// Swap of the runtime: bit 0 main plane, bit 1 overlay plane 1.
BOOL icdSwapLayerBuffers(HDC hdc, UINT planes);
// The runtime's answer to a present request.
BOOL icdPresentBuffers(HDC hdc, const PresentData* data);
// The common present step: a pbuffer presents itself, a window goes through
// the runtime's present-buffers callback. The callback's (or the pbuffer's)
// result.
BOOL icdPresentDrawable(IcdDrawable* draw, HDC hdc, IcdDrawable* second, uint8_t mainPlane, uint8_t overlayPlane,
                        uint8_t presentFlag);
// The swap a multithreaded context queued, run on its render thread.
void icdSwapOnRenderThread(IcdContext* context);
// The token a present request in flight stands for; 0 for an id that is
// not (or no longer) in flight.
PresentToken* icdResolvePresentToken(uint32_t tokenId);

// Queues the swap of a context to its render thread; the render thread then
// runs icdSwapOnRenderThread.
void mtqQueueSwapBuffers(IcdContext* context);

// Drawable services: the swap-hint region of a drawable.
void addSwapHintRect(DrawableDevice* device, int32_t x, int32_t y, int32_t width, int32_t height);
void resetSwapHintRects(DrawableDevice* device);

// The swap-hint region's header, followed by `count` RECTs.
struct SwapHintHeader {
  uint32_t size;  // 32
  uint32_t type;  // left 0
  uint32_t count;
  uint32_t rectBytes;
  RECT bound;
};
static_assert(sizeof(SwapHintHeader) == 32);
constexpr uint32_t kSwapHintFirstBlockBytes = 100;
constexpr int32_t kSwapHintFirstCapacity = 4;

// Print Screen: copies the whole virtual screen to the clipboard as a bitmap
// when the drawable's capture operation asks for it (returns 1).
void icdCaptureScreen(DrawableDevice* device);

// Layer planes and their per-window palettes.
BOOL icdDescribeLayerPlane(HDC hdc, int format, int plane, UINT bytes, LAYERPLANEDESCRIPTOR* descriptor);
int icdGetLayerPaletteEntries(HDC hdc, int plane, int start, int count, COLORREF* colours);
int icdSetLayerPaletteEntries(HDC hdc, int plane, int start, int count, const COLORREF* colours);
BOOL icdRealizeLayerPalette(HDC hdc, int plane, BOOL realize);

// The drawable of a window's layer plane; 0 for no window or no drawable.
IcdDrawable* icdFindWindowDrawable(int32_t layerPlane, HWND window);

}  // namespace zticd
