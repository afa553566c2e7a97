// The software cursor's pointer DDIs: on adapters whose monitors show
// converted copies of the primary the pointer is not a hardware cursor but
// a 64x64 image per source, kept in two image buffers (the new shape goes
// to the one not shown) with a save area beside them, and a record per
// source in the shared status block (position, hot spot, image type and
// flags) that the conversion's draw step reads.
#include <dxgk/dxgk_present.h>

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/ztgm_os.h"
#include "gpu/engine_2d.h"
#include "gpu/pointer.h"
#include "gpu/software_cursor.h"

namespace {

constexpr uint32_t kSide = 64;
constexpr uint32_t kImageBytes = 0x4000;
constexpr uint32_t kSourceBytes = 0xC000;  // two image buffers and the save area
constexpr uint32_t kSaveOffset = 0x8000;
constexpr ULONG kShapeTag = 0x70616873u;  // 's','h','a','p' in memory order

uint32_t* recordOf(AdapterContext* adapter, uint32_t source) {
  return adapter->shareInfo ? adapter->shareInfo + kSoftwareCursorRecordWord + source * kSoftwareCursorRecordWords
                            : nullptr;
}

// The CPU view of a source's image buffer (the record keeps the low 32 bits
// of the address for the client driver).
uint8_t* imageOf(AdapterContext* adapter, uint32_t source, uint32_t index) {
  uint8_t* area = adapter->gpu.pointer.areaCpu;
  return area ? area + source * kSourceBytes + index * kImageBytes : nullptr;
}

// The software-cursor lock: the adapter's lock callback when one is
// installed, else the cursor's spin lock.
struct CursorLock {
  AdapterContext* adapter;
  KIRQL old = 0;
  explicit CursorLock(AdapterContext* a) : adapter(a) {
    if (adapter->gpu.cursorSpinLock) KeAcquireSpinLock(adapter->gpu.cursorSpinLock, &old);
  }
  ~CursorLock() {
    if (adapter->gpu.cursorSpinLock) KeReleaseSpinLock(adapter->gpu.cursorSpinLock, old);
  }
};

// A mono pointer as 32-bit pixels: transparent, inverting, black, white.
uint32_t monoPixel(bool andBit, bool xorBit) {
  if (andBit) return xorBit ? 0x80000000u : 0x00000000u;
  return xorBit ? 0xFFFFFFFFu : 0xFF000000u;
}

bool bitAt(const uint8_t* row, uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

void ZtgmInitSoftwareCursorSlots(AdapterContext* adapter) {
  GpuPointerState& p = adapter->gpu.pointer;
  if (!ZtgmMapCursorArea(adapter)) return;
  for (uint32_t s = 0; s < kSoftwareCursorSources; ++s) {
    uint32_t* r = recordOf(adapter, s);
    if (!r) return;
    const uint32_t gpu = p.areaGpu + s * kSourceBytes;
    const auto cpu = reinterpret_cast<uintptr_t>(p.areaCpu) + s * kSourceBytes;
    r[8] = static_cast<uint32_t>(cpu);
    r[9] = static_cast<uint32_t>(cpu + kImageBytes);
    r[10] = gpu;
    r[11] = gpu + kImageBytes;
    r[12] = gpu + kSaveOffset;
  }
}

NTSTATUS ZtgmSoftwareCursorSetShape(AdapterContext* adapter, const DXGKARG_SETPOINTERSHAPE* args) {
  const uint32_t s = args->VidPnSourceId;
  if (s >= kSoftwareCursorSources) return STATUS_UNSUCCESSFUL;
  uint32_t* r = recordOf(adapter, s);
  if (!r || !ZtgmMapCursorArea(adapter)) return STATUS_UNSUCCESSFUL;
  const PresentViewWords& view = adapter->gpu.present.views[s];
  NTSTATUS refusal = STATUS_SUCCESS;
  if (ZtgmPointerLowModeActive(adapter, 0) || ZtgmPointerLowModeActive(adapter, 1))
    refusal = STATUS_UNSUCCESSFUL;
  else if (args->Width > kSide || args->Height > kSide)
    refusal = STATUS_NO_MEMORY;
  else if (ZtgmCloneMode(adapter->gpu) || ZtgmLinkedAdapterCount(adapter) > 2 ||
           (view.bitsPerPixel != 16 && view.bitsPerPixel != 32) || (args->Height && !args->pPixels))
    refusal = STATUS_UNSUCCESSFUL;
  if (refusal != STATUS_SUCCESS) {
    r[13] &= ~kCursorShapeValid;
    return refusal;
  }
  uint32_t* mono = nullptr;
  if (args->Flags & DXGK_POINTERSHAPE_MONOCHROME) {
    mono = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kImageBytes, kShapeTag));
    if (!mono) return STATUS_NO_MEMORY;
  }
  CursorLock lock(adapter);
  const uint32_t rotation = ZtgmPackedPixelOrientation(adapter, s);
  r[3] = args->XHot;
  r[4] = args->YHot;
  const uint32_t next = r[0] ? 0 : 1;
  uint8_t* buffer = imageOf(adapter, s, next);
  std::memset(buffer, 0, kImageBytes);
  const auto* pixels = static_cast<const uint8_t*>(args->pPixels);
  if (mono) {
    r[7] = kCursorImageBlend;
    const uint8_t* xorRows = pixels + size_t{args->Height} * args->Pitch;
    for (uint32_t y = 0; y < args->Height; ++y)
      for (uint32_t x = 0; x < args->Width; ++x)
        mono[y * args->Width + x] =
            monoPixel(bitAt(pixels + size_t{y} * args->Pitch, x), bitAt(xorRows + size_t{y} * args->Pitch, x));
  } else {
    r[7] = (args->Flags & DXGK_POINTERSHAPE_COLOR) ? kCursorImageCopy : kCursorImageMasked;
  }
  PointerRotationSteps steps;
  ZtgmPointerRotationSteps(&steps, buffer, rotation);
  for (uint32_t y = 0; y < args->Height; ++y) {
    uint8_t* at = steps.start + static_cast<ptrdiff_t>(y) * steps.rowStep;
    for (uint32_t x = 0; x < args->Width; ++x, at += steps.pixelStep) {
      uint32_t p;
      if (mono)
        p = mono[y * args->Width + x];
      else
        std::memcpy(&p, pixels + size_t{y} * args->Pitch + size_t{x} * 4, 4);
      std::memcpy(at, &p, 4);
    }
  }
  r[0] = next;
  r[13] |= kCursorShapeValid;
  adapter->gpu.pointer.shapeChanged = 1;
  adapter->gpu.pointer.shapeValid[s] = 1;
  if (mono) ZtgmFreePool(mono);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmSoftwareCursorSetPosition(AdapterContext* adapter, const DXGKARG_SETPOINTERPOSITION* args) {
  const uint32_t s = args->VidPnSourceId;
  if (s >= kSoftwareCursorSources) return STATUS_UNSUCCESSFUL;
  uint32_t* r = recordOf(adapter, s);
  if (!r) return STATUS_UNSUCCESSFUL;
  GpuAdapterState& g = adapter->gpu;
  const bool asked = (args->Flags & DXGK_POINTERPOSITION_VISIBLE) != 0;
  bool visible = asked && (r[13] & kCursorShapeValid);
  NTSTATUS result = adapter->softwareCursorEnabled ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  if (visible) {
    const bool powered = adapter->childD0Request <= static_cast<uint32_t>(PowerDeviceD0);
    if (!powered) {
      result = STATUS_UNSUCCESSFUL;
    } else {
      if (!g.pointer.shapeValid[s]) return STATUS_UNSUCCESSFUL;
      const PresentViewWords& view = g.present.views[s];
      if (ZtgmSpanningDesktop(adapter->gpu) || ZtgmCloneMode(adapter->gpu) ||
          adapter->control.utilityEscapeInProgress || ZtgmPointerLowMode(view.modeWidth, view.modeHeight))
        result = STATUS_UNSUCCESSFUL;
    }
  } else if (asked) {
    result = STATUS_UNSUCCESSFUL;
  }
  ZtgmRecordPointerActivity(adapter);
  if (result != STATUS_SUCCESS) visible = false;
  CursorLock lock(adapter);
  r[13] = visible ? (r[13] | kCursorVisible) : (r[13] & ~kCursorVisible);
  if (visible) {
    r[1] = static_cast<uint32_t>(args->X);
    r[2] = static_cast<uint32_t>(args->Y);
    g.cursorMovedFlags[s] |= kCursorMoved;
    r[13] &= ~kCursorTakenOff;
  }
  for (uint32_t other = 0; other < kSoftwareCursorSources; ++other) {
    if (other == s || !((g.present.packedPixelSourceMask >> other) & 1)) continue;
    uint32_t* o = recordOf(adapter, other);
    if (o[13] & kCursorTakenOff) continue;
    o[13] &= ~kCursorVisible;
    g.cursorMovedFlags[other] |= kCursorMoved;
  }
  return result;
}
