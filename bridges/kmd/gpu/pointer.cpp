// The mouse pointer on the hardware cursor: DxgkDdiSetPointerShape fills a
// 64x64 image buffer of the source's cursor slot (mono, colour or masked
// colour, turned to the source's rotation) and DxgkDdiSetPointerPosition
// places and shows it through the display controllers' cursor registers.
// While the software cursor is in force both hand the request to it.
#include <dxgk/dxgk_present.h>

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/ddi_table.h"
#include "adapter/debug_print.h"
#include "adapter/ztgm_os.h"
#include "gpu/engine_2d.h"
#include "gpu/pointer.h"
#include "gpu/software_cursor.h"

namespace {

constexpr uint32_t kCursorSide = 64;
// One 32-bit image, 64 rows of 64 four-byte pixels: 64 * 64 * 4 = 0x4000 bytes. A mono image uses
// only the first 64 * 16 = 1024 of them.
constexpr uint32_t kBufferBytes = 0x4000;
constexpr uint32_t kColourPitch = 256;
// Offsets of a slot's three buffers in the cursor area.
constexpr uint32_t kSlotBytes = 0xC000;
// Added to slot * kSlotBytes: the colour buffer of slot 1 starts at 0xC000 + 0x8000 = 0x14000. The
// offsets lie one kBufferBytes apart, so a larger buffer needs them and kSlotBytes moved with it.
constexpr uint32_t kMonoOffset = 0;
constexpr uint32_t kMaskedOffset = 0x4000;
constexpr uint32_t kColourOffset = 0x8000;

// Bit 0 of igaWord tells which controller a view runs on. One low-mode view on the controller is
// enough to rule it out.
bool controllerInLowMode(const GpuPresentState& ps, uint32_t controller) {
  for (const PresentViewWords& v : ps.views)
    if ((v.igaWord & 1) == controller && ZtgmPointerLowMode(v.modeWidth, v.modeHeight)) return true;
  return false;
}

// An unset or out-of-range rotation becomes 1, the identity. The source is used as an index
// unchecked, so callers bound it first.
uint32_t rotationOf(const GpuPresentState& ps, uint32_t source) {
  const uint32_t r = ps.views[source].rotation;
  return r == 0 || r > 4 ? 1 : r;
}

void fillWords(uint8_t* buffer, uint32_t word) {
  for (uint32_t i = 0; i < kBufferBytes; i += 4) std::memcpy(buffer + i, &word, 4);
}

void storeWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

uint16_t loadHalf(const uint8_t* at) {
  uint16_t h;
  std::memcpy(&h, at, 2);
  return h;
}

// A pixel of a one-bit plane (eight pixels per byte, most significant first).
bool planeBit(const uint8_t* plane, uint32_t row, uint32_t column) {
  // A plane row is 64 pixels in 8 bytes: column 10 is byte 1, bit 7 - 2 = 5.
  return (plane[row * 8 + column / 8] >> (7 - column % 8)) & 1;
}
void setPlaneBit(uint8_t* plane, uint32_t row, uint32_t column, bool on) {
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (column % 8));
  if (on)
    plane[row * 8 + column / 8] |= bit;
  else
    plane[row * 8 + column / 8] &= static_cast<uint8_t>(~bit);
}

// Where the pixel at (row, column) lands in the 64x64 field by rotation.
void rotatePixel(uint32_t rotation, uint32_t row, uint32_t column, uint32_t* outRow, uint32_t* outColumn) {
  // Must turn the same way as ZtgmPointerRotationSteps, or mono and colour pointers would face
  // differently. In rotation 2 the pixel at row 1, column 2 goes to row 61, column 1 in both.
  switch (rotation) {
    case 2: *outRow = 63 - column; *outColumn = row; break;
    case 3: *outRow = 63 - row; *outColumn = 63 - column; break;
    case 4: *outRow = column; *outColumn = 63 - row; break;
    default: *outRow = row; *outColumn = column; break;
  }
}

// Takes the AND rows and, Height * Pitch bytes further on, the XOR rows, and interleaves them.
// Each 32-bit word of the buffer holds 16 pixels, the AND bits in its low half and the XOR bits in
// its high half, so a row is 16 bytes.
void fillMono(uint8_t* buffer, const DXGKARG_SETPOINTERSHAPE* args, uint32_t rotation) {
  // AND bits of one with XOR bits of zero leave the screen as it is, so what a shape smaller than
  // 64x64 does not cover stays transparent.
  fillWords(buffer, 0x0000FFFFu);
  const auto* pixels = static_cast<const uint8_t*>(args->pPixels);
  const uint8_t* andRows = pixels;
  const uint8_t* xorRows = pixels + size_t{args->Height} * args->Pitch;
  if (rotation == 1) {
    // Whole groups of 16 pixels: a width of 32 writes two words a row, and the row's other two
    // keep the transparent fill.
    const uint32_t pairs = args->Width / 16;
    for (uint32_t y = 0; y < args->Height; ++y)
      for (uint32_t j = 0; j < pairs; ++j) {
        const uint32_t word = loadHalf(andRows + size_t{y} * args->Pitch + j * 2) |
                              static_cast<uint32_t>(loadHalf(xorRows + size_t{y} * args->Pitch + j * 2)) << 16;
        storeWord(buffer + y * 16 + j * 4, word);
      }
    return;
  }
  // A turned image has to be moved bit by bit, so the shape is first padded to full 64x64 planes
  // with the same transparent background.
  uint8_t andPlane[kCursorSide * 8], xorPlane[kCursorSide * 8];
  std::memset(andPlane, 0xFF, sizeof andPlane);
  std::memset(xorPlane, 0, sizeof xorPlane);
  const uint32_t rowBytes = args->Width / 8;
  for (uint32_t y = 0; y < args->Height; ++y) {
    std::memcpy(andPlane + y * 8, andRows + size_t{y} * args->Pitch, rowBytes);
    std::memcpy(xorPlane + y * 8, xorRows + size_t{y} * args->Pitch, rowBytes);
  }
  uint8_t andTurned[kCursorSide * 8], xorTurned[kCursorSide * 8];
  std::memset(andTurned, 0xFF, sizeof andTurned);
  std::memset(xorTurned, 0, sizeof xorTurned);
  for (uint32_t r = 0; r < kCursorSide; ++r)
    for (uint32_t c = 0; c < kCursorSide; ++c) {
      uint32_t tr, tc;
      rotatePixel(rotation, r, c, &tr, &tc);
      // The turned planes start transparent, so only the bits that differ from that need carrying
      // over: cleared AND bits and set XOR bits.
      if (!planeBit(andPlane, r, c)) setPlaneBit(andTurned, tr, tc, false);
      if (planeBit(xorPlane, r, c)) setPlaneBit(xorTurned, tr, tc, true);
    }
  for (uint32_t y = 0; y < kCursorSide; ++y)
    for (uint32_t j = 0; j < 4; ++j)
      storeWord(buffer + y * 16 + j * 4,
                loadHalf(andTurned + y * 8 + j * 2) | static_cast<uint32_t>(loadHalf(xorTurned + y * 8 + j * 2)) << 16);
}

// The top byte of a masked-colour pixel is its mask: 0xFF combines the colour with the screen by
// XOR, another value replaces the screen. 0xFF000000 becomes 0x02000000, the word fillColour uses
// as background, since XOR with black changes nothing; white has a code of its own.
uint32_t maskedPixel(uint32_t p) {
  if ((p >> 24) != 0xFF) return p & 0xFFFFFFu;
  return p == 0xFFFFFFFFu ? 0x03FFFFFFu : (p & 0xFFFFFFu) | 0x02000000u;
}

// Turns the image while copying: source pixels are read in order and the steps say where each
// lands, so no second buffer is needed. Width and Height must already be within 64, or the writes
// would leave the buffer.
void fillColour(uint8_t* buffer, const DXGKARG_SETPOINTERSHAPE* args, uint32_t rotation, bool masked) {
  fillWords(buffer, masked ? 0x02000000u : 0u);
  PointerRotationSteps steps;
  ZtgmPointerRotationSteps(&steps, buffer, rotation);
  const auto* pixels = static_cast<const uint8_t*>(args->pPixels);
  for (uint32_t y = 0; y < args->Height; ++y) {
    // The row step is negative for rotations 3 and 4. Multiplied by a plain uint32_t it would wrap
    // to a large positive offset, hence the signed cast.
    uint8_t* at = steps.start + static_cast<ptrdiff_t>(y) * steps.rowStep;
    for (uint32_t x = 0; x < args->Width; ++x, at += steps.pixelStep) {
      uint32_t p;
      std::memcpy(&p, pixels + size_t{y} * args->Pitch + size_t{x} * 4, 4);
      storeWord(at, masked ? maskedPixel(p) : p);
    }
  }
}

// The cursor area's CPU view, mapped at the first shape.
bool mapCursorArea(AdapterContext* adapter, GpuPointerState& pointer) {
  // After a failure areaCpu is still null, so the next call tries again. areaGpu is the offset
  // within local memory, which the cursor registers take; the CPU mapping adds the aperture's
  // address to it.
  if (pointer.areaCpu) return true;
  pointer.areaGpu = adapter->cursorBase;
  pointer.areaCpu = static_cast<uint8_t*>(ZtgmMapPhysicalRange(
      adapter, static_cast<LONGLONG>(adapter->apertureAddress + adapter->cursorBase), kCursorAreaBytes, 0));
  return pointer.areaCpu != nullptr;
}

// Needs the area mapped and cursorShapeLock held. A shape with neither the mono nor the colour
// flag is taken as masked colour. The format code kept here (1, 2 or 4) is what the position call
// later turns into the cursor mode.
void fillSlot(AdapterContext* adapter, const DXGKARG_SETPOINTERSHAPE* args, uint32_t slot, uint32_t rotation) {
  GpuPointerState& pointer = adapter->gpu.pointer;
  uint32_t offset, format;
  if (args->Flags & DXGK_POINTERSHAPE_MONOCHROME) {
    offset = kMonoOffset;
    format = 1;
  } else if (args->Flags & DXGK_POINTERSHAPE_COLOR) {
    offset = kColourOffset;
    format = 4;
  } else {
    offset = kMaskedOffset;
    format = 2;
  }
  offset += slot * kSlotBytes;
  uint8_t* buffer = pointer.areaCpu + offset;
  pointer.slotGpu[slot] = pointer.areaGpu + offset;
  pointer.slotCpu[slot] = buffer;
  pointer.slotFormat[slot] = format;
  if (format == 1)
    fillMono(buffer, args, rotation);
  else
    fillColour(buffer, args, rotation, format == 2);
}

// Only the low byte is written, so callers pass an address or coordinate merely shifted. keepMask
// covers the bits a caller must leave alone, such as 0xFE when it sets bit 0 only.
void writeCrtc(AdapterContext* adapter, uint32_t controller, UCHAR index, uint32_t value, UCHAR keepMask = 0) {
  ZtgmCBiosWriteReg(adapter, controller ? CBIOS_REG_CRTC_IGA2 : CBIOS_REG_CRTC_IGA1, index,
                    static_cast<UCHAR>(value & 0xFF), keepMask);
}

}  // namespace

// A display controller runs one of the modes the cursor cannot serve.
bool ZtgmPointerLowMode(uint32_t width, uint32_t height) {
  return (width == 320 && (height == 200 || height == 240)) || (width == 400 && height == 300) ||
         (width == 512 && height == 384);
}

bool ZtgmPointerLowModeActive(AdapterContext* adapter, uint32_t controller) {
  return controllerInLowMode(adapter->gpu.present, controller);
}

BOOLEAN ZtgmMapCursorArea(AdapterContext* adapter) { return mapCursorArea(adapter, adapter->gpu.pointer); }

// Start and steps place pixel (y, x) at start + y * rowStep + x * pixelStep. In rotation 2, y = 1
// and x = 2 give 63 * 256 + 4 - 512 = 15620, which is row 61, column 1. The buffer must be a full
// 64x64 image, as the start may lie in its last row.
void ZtgmPointerRotationSteps(PointerRotationSteps* steps, uint8_t* buffer, uint32_t rotation) {
  switch (rotation) {
    case 2:
      steps->start = buffer + 63 * kColourPitch;
      steps->pixelStep = -static_cast<int32_t>(kCursorSide * 4);
      steps->rowStep = 4;
      break;
    case 3:
      steps->start = buffer + 63 * kColourPitch + 63 * 4;
      steps->pixelStep = -4;
      steps->rowStep = -static_cast<int32_t>(kColourPitch);
      break;
    case 4:
      steps->start = buffer + 63 * 4;
      steps->pixelStep = static_cast<int32_t>(kCursorSide * 4);
      steps->rowStep = -4;
      break;
    default:
      steps->start = buffer;
      steps->pixelStep = 4;
      steps->rowStep = static_cast<int32_t>(kColourPitch);
      break;
  }
}

void ZtgmRecordPointerActivity(AdapterContext* adapter) {
  if (!adapter->dynamicClockSupported || !adapter->dynamicClockOn || adapter->clockFrozen) return;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  adapter->lastPointerActivity = now.QuadPart;
  if (adapter->currentLevelIndex == 0) ZtgmClearPowerPolicyFlags(adapter);
}

// The result is the top left corner of the turned 64x64 image, hence the 64 taken off each
// mirrored axis. With a 1920x1080 scan-out in rotation 2, (100, 50) becomes x = 50, y = 1080 - 100
// - 64 = 916. Results may be negative; the position call turns that into offsets.
void ZtgmTransformPointerPosition(uint32_t, AdapterContext* adapter, uint32_t source, int32_t* x, int32_t* y) {
  const GpuPresentState& ps = adapter->gpu.present;
  const int32_t w = static_cast<int32_t>(ps.views[source].modeWidth);
  const int32_t h = static_cast<int32_t>(ps.views[source].modeHeight);
  // Copies, because *x is overwritten before *y is worked out from the old x.
  const int32_t px = *x, py = *y;
  switch (rotationOf(ps, source)) {
    case 2: *x = py; *y = h - px - 64; break;
    case 3: *x = w - px - 64; *y = h - py - 64; break;
    case 4: *x = w - py - 64; *y = px; break;
    default: break;
  }
}

// Only fills memory and marks the slot; no cursor register is touched until the next position
// call. The source's rotation at this moment is baked into the pixels.
NTSTATUS ZtGSetPointerShape_mrd(const HANDLE hAdapter, const DXGKARG_SETPOINTERSHAPE* args) {
  ZTG_PRINT(2, "ZtGSetPointerShape_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_UNSUCCESSFUL;
  if (ZtgmSoftwareCursorActive(adapter)) return ZtgmSoftwareCursorSetShape(adapter, args);
  GpuAdapterState& gpu = adapter->gpu;
  if (controllerInLowMode(gpu.present, 0) || controllerInLowMode(gpu.present, 1) ||
      (adapter->featureByte & kFeaturePackedPixel))
    return STATUS_UNSUCCESSFUL;
  if (args->Width > kCursorSide || args->Height > kCursorSide) return STATUS_NO_MEMORY;
  const uint32_t source = args->VidPnSourceId;
  // The source doubles as slot number and view index, so it is bounded before either use. A height
  // of 0 passes without pixels and gives a fully transparent image.
  if (source >= kCursorSlots || (args->Height && !args->pPixels)) return STATUS_UNSUCCESSFUL;
  if (!mapCursorArea(adapter, gpu.pointer)) return STATUS_NO_MEMORY;
  ZtgmAcquireGartLock(adapter, &adapter->cursorShapeLock);
  fillSlot(adapter, args, source, rotationOf(gpu.present, source));
  ZtgmReleaseGartLock(&adapter->cursorShapeLock);
  gpu.pointer.shapeChanged = 1;
  // Set only after the fill, as a visible position request is refused until the slot holds a
  // shape.
  gpu.pointer.shapeValid[source] = 1;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGSetPointerPosition_mrd(const HANDLE hAdapter, const DXGKARG_SETPOINTERPOSITION* args) {
  ZTG_PRINT(2, "ZtGSetPointerPosition_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_UNSUCCESSFUL;
  if (ZtgmSoftwareCursorActive(adapter)) return ZtgmSoftwareCursorSetPosition(adapter, args);
  GpuAdapterState& gpu = adapter->gpu;
  const uint32_t source = args->VidPnSourceId;
  if (source >= kCursorSlots) return STATUS_UNSUCCESSFUL;
  const bool visible = (args->Flags & DXGK_POINTERPOSITION_VISIBLE) != 0;
  // The outputs stay powered from the start until the power DDI turns them down.
  const bool powered = adapter->childD0Request <= static_cast<uint32_t>(PowerDeviceD0);
  // Hiding needs neither power nor a shape; only showing does.
  if (visible && (!powered || !gpu.pointer.shapeValid[source])) return STATUS_UNSUCCESSFUL;
  if (adapter->featureByte & kFeaturePackedPixel) return STATUS_UNSUCCESSFUL;

  const uint32_t controller = gpu.present.views[source].igaWord & 1;
  if (controllerInLowMode(gpu.present, controller)) return STATUS_UNSUCCESSFUL;
  const uint32_t slot = source;
  int32_t x = args->X, y = args->Y;
  ZtgmTransformPointerPosition(controller, adapter, source, &x, &y);
  // The position registers take no negative value. A pointer at x = -10 is placed at 0 with an
  // offset of 10, which cuts its first ten columns.
  uint32_t xOffset = 0, yOffset = 0;
  if (x < 0) {
    xOffset = static_cast<uint32_t>(-x);
    x = 0;
  }
  if (y < 0) {
    yOffset = static_cast<uint32_t>(-y);
    y = 0;
  }
  // At -64 or beyond nothing of the image is left on screen, so the cursor is switched off; at -63
  // one column still shows.
  if (xOffset >= kCursorSide || yOffset >= kCursorSide) {
    writeCrtc(adapter, controller, 0x45, 0);
    return STATUS_SUCCESS;
  }
  const uint32_t a = gpu.pointer.slotGpu[slot];
  const uint32_t format = gpu.pointer.slotFormat[slot];
  gpu.pointer.shapeChanged = 0;
  // A hidden pointer is parked at column 4095 with its enable bit still following the rule below,
  // rather than switched off.
  if (!visible) x = 4095;
  const uint32_t mode = format == 2 ? 4 : format == 4 ? 8 : 0;
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  // The address is spread over four registers: bits 13 to 20, 5 to 12, 21 to 28, and bit 29 alone.
  // The low five bits are dropped, so a buffer must start on a 32-byte boundary.
  writeCrtc(adapter, controller, 0x4C, a >> 13);
  writeCrtc(adapter, controller, 0x4D, a >> 5);
  writeCrtc(adapter, controller, 0x54, a >> 21);
  writeCrtc(adapter, controller, 0x57, (a >> 29) & 1, 0xFE);
  writeCrtc(adapter, controller, 0x46, ux >> 8);
  writeCrtc(adapter, controller, 0x47, ux);
  writeCrtc(adapter, controller, 0x49, uy);
  writeCrtc(adapter, controller, 0x4E, xOffset);
  writeCrtc(adapter, controller, 0x4F, yOffset);
  writeCrtc(adapter, controller, 0x48, uy >> 8);
  // The controller that shows the escape interface's full-screen overlay
  // keeps its cursor off.
  const GpuOverlayEngines& overlay = gpu.overlays;
  const bool overlayHere = overlay.stateByte == 1 && overlay.controllerByte == controller;
  // Bit 0 enables the cursor: masked colour gives 5, colour 9 and mono 1. Under the overlay the
  // mode goes in without that bit, while address and position are kept current.
  writeCrtc(adapter, controller, 0x45, overlayHere ? mode : mode | 1);
  ZtgmRecordPointerActivity(adapter);
  return STATUS_SUCCESS;
}
