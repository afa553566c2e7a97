// The video overlay engines of the two display controllers: the overlay
// DDIs and the escape interface's enable and disable entries switch a
// controller's engine on and off (after the engine went idle and the
// controller's busy bit reads 0), reset its control word and count its
// users; the descriptor tells the client driver how the display is laid
// out so that it can place the overlay.
#include <dxgk/dxgk_present.h>

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/ddi_table.h"
#include "adapter/debug_print.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "gpu/engine_2d.h"
#include "gpu/kmd_gpu.h"
#include "gpu/submission.h"

namespace {

constexpr uint32_t kSequencerPort = 0x83C4, kCrtcPort = 0x83D4;
constexpr uint8_t kBankSelect = 0x26, kOverlayEngine = 0x67, kBusy = 0x33, kCursorControl = 0x45;
constexpr uint8_t kEngineOn = 0x04;
constexpr uint32_t kOverlayControl = 0x8190, kOverlayStatus = 0x81DC;
constexpr uint32_t kOverlayWordRegister[2] = {0x81A8, 0x81AC};
constexpr uint32_t kCinematicOutputs = 0x720C;  // TV, HDTV, HDMI1-4
constexpr uint16_t kNotifyingDevice = 0x6122;
constexpr uint32_t kReadRetries = 100;

struct OverlayRecord {
  AdapterContext* adapter;
  uint32_t controller;
  uint32_t source;
};

// ---------------------------------------------------------------- registers

// An indexed register is written as one 16-bit store of (value << 8) | index.
void writeIndexed(AdapterContext* adapter, uint32_t port, uint8_t index, uint8_t value) {
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(adapter->mmioBase + port),
                        static_cast<USHORT>(value << 8 | index));
}

// Read back by writing the index and reading 16 bits until the low byte
// echoes it; the value is the high byte.
uint8_t readIndexed(AdapterContext* adapter, uint32_t port, uint8_t index) {
  USHORT v = 0;
  for (uint32_t i = 0; i < kReadRetries; ++i) {
    WRITE_REGISTER_UCHAR(adapter->mmioBase + port, index);
    v = READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(adapter->mmioBase + port));
    if ((v & 0xFF) == index) break;
  }
  return static_cast<uint8_t>(v >> 8);
}

uint32_t readMmio(AdapterContext* adapter, uint32_t offset) {
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset));
}
void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

void selectBank(AdapterContext* adapter, uint32_t controller) {
  const uint8_t v = readIndexed(adapter, kSequencerPort, kBankSelect);
  writeIndexed(adapter, kSequencerPort, kBankSelect, static_cast<uint8_t>(controller ? v | 0x0F : v & 0xF0));
}

// The controller's engine may change state only while CRTC 0x33 bit 2 reads 0.
bool engineBusy(AdapterContext* adapter, uint32_t controller) {
  writeIndexed(adapter, kSequencerPort, kBankSelect, controller ? 0x4F : 0x40);
  const uint8_t busy = readIndexed(adapter, kCrtcPort, kBusy);
  if (controller) writeIndexed(adapter, kSequencerPort, kBankSelect, 0x40);
  return (busy & 0x04) != 0;
}

void waitUntilSwitchable(AdapterContext* adapter, uint32_t controller) {
  ZtgmWaitForEngineIdle(adapter);
  while (engineBusy(adapter, controller)) {
  }
}

void engineOn(AdapterContext* adapter, uint32_t controller) {
  selectBank(adapter, controller);
  if (!(readIndexed(adapter, kCrtcPort, kOverlayEngine) & kEngineOn)) {
    waitUntilSwitchable(adapter, controller);
    selectBank(adapter, controller);
    writeIndexed(adapter, kCrtcPort, kOverlayEngine,
                 static_cast<uint8_t>(readIndexed(adapter, kCrtcPort, kOverlayEngine) | kEngineOn));
  }
  selectBank(adapter, 0);
}

// Off, and the hardware cursor back on where the escape interface's overlay
// had kept it off.
void engineOff(AdapterContext* adapter, uint32_t controller) {
  GpuOverlayEngines& o = adapter->gpu.overlays;
  selectBank(adapter, controller);
  if (readIndexed(adapter, kCrtcPort, kOverlayEngine) & kEngineOn) {
    waitUntilSwitchable(adapter, controller);
    selectBank(adapter, controller);
    writeIndexed(adapter, kCrtcPort, kOverlayEngine,
                 static_cast<uint8_t>(readIndexed(adapter, kCrtcPort, kOverlayEngine) & 0xFB));
  }
  if (o.stateByte == 1 && o.controllerByte == controller) {
    writeIndexed(adapter, kCrtcPort, kCursorControl,
                 static_cast<uint8_t>(readIndexed(adapter, kCrtcPort, kCursorControl) | 0x01));
    o.stateByte = 2;
  }
  selectBank(adapter, 0);
}

void controlReset(AdapterContext* adapter, uint32_t controller) {
  const uint32_t v = readMmio(adapter, kOverlayControl);
  writeMmio(adapter, kOverlayControl, controller ? (v & 0xF180FFFFu) | 0x1800000u : (v & 0xFFFFF180u) | 0x180u);
  writeMmio(adapter, kOverlayWordRegister[controller], 0);
}

void notify(AdapterContext* adapter) {
  const GpuOverlayEngines& o = adapter->gpu.overlays;
  if (adapter->deviceId == kNotifyingDevice && o.notifyEvent)
    KeSetEvent(reinterpret_cast<PRKEVENT>(static_cast<uintptr_t>(o.notifyEvent)), 0, FALSE);
}

// The video frame queue paces its flips on the vertical blank of the
// controller that carries the overlay: the one switched on last, or the
// other once this one's overlay goes off while that one's stays on.
void carryOverlay(AdapterContext* adapter, uint32_t controller) { adapter->control.flip.overlayIga = controller; }

void addUser(AdapterContext* adapter, uint32_t controller) {
  adapter->gpu.overlays.count[controller]++;
  carryOverlay(adapter, controller);
}

void releaseUsers(AdapterContext* adapter, uint32_t controller) {
  GpuOverlayEngines& o = adapter->gpu.overlays;
  o.count[controller]--;
  o.word[controller] = 0;
  o.ownerProcessId = 0;
  if (!o.count[controller] && o.count[controller ^ 1]) carryOverlay(adapter, controller ^ 1);
}

// ---------------------------------------------------------------- descriptor

void put32(uint8_t* d, uint32_t offset, uint32_t value) { std::memcpy(d + offset, &value, 4); }
uint32_t get32(const uint8_t* d, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, d + offset, 4);
  return v;
}

void putTriple(AdapterContext* adapter, uint8_t* d, uint32_t controller, uint32_t view) {
  const PresentViewWords& w = adapter->gpu.present.views[view];
  put32(d, 12 * controller + 0, w.modeWidth);
  put32(d, 12 * controller + 4, w.modeHeight);
  put32(d, 12 * controller + 8, w.bitsPerPixel);
}

void putBlock(uint8_t* d, uint32_t controller, uint32_t device, const OverlayIgaLayout& r) {
  const uint32_t b = 44 * controller;
  put32(d, b + 0x18, device);
  put32(d, b + 0x1C, r.viewportWidth);
  put32(d, b + 0x20, r.viewportHeight);
  put32(d, b + 0x2C, r.sourceWidth);
  put32(d, b + 0x30, r.sourceHeight);
  const bool scaled = (r.scalerState & 0x2) != 0;
  put32(d, b + 0x3C, scaled ? 1 : 0);
  uint32_t x = 0, y = 0;
  if (!scaled) {
    x = r.targetWidth > r.sourceWidth ? ((r.targetWidth - r.sourceWidth) / 2) & 0xFFF8 : 0;
    y = r.targetHeight > r.sourceHeight ? (r.targetHeight - r.sourceHeight) / 2 : 0;
  }
  if (r.windowEnable[0] && r.windowEnable[1]) {
    put32(d, b + 0x40, 1);
    x = r.windowX;
    y = r.windowY;
    if (r.scaledWindow[0] && r.scaledWindow[1]) {
      x = ((r.outerWidth - r.windowWidth) / 2) & 0xFFF8;
      y = (r.outerHeight - r.windowHeight) / 2;
    }
    put32(d, b + 0x34, r.windowWidth);
    put32(d, b + 0x38, r.windowHeight);
  }
  put32(d, b + 0x24, x);
  put32(d, b + 0x28, y);
}

// Where a descriptor the client driver named may be written: inside the
// share buffer, or a user address that passes the write probe.
bool descriptorWritable(AdapterContext* adapter, uintptr_t address) {
  if (!address) return false;
  const auto share = reinterpret_cast<uintptr_t>(adapter->shareBuffer);
  if (share && address >= share && address - share <= kShareSaveBytes - kOverlayDescriptorBytes) return true;
  try {
    ProbeForWrite(reinterpret_cast<void*>(address), kOverlayDescriptorBytes, 1);
  } catch (const NtosRaisedStatus&) {
    return false;
  }
  return true;
}

}  // namespace

uint32_t ZtgmFillOverlayDescriptor(AdapterContext* adapter, uint8_t* d, uint32_t source) {
  if (!d || source >= kViewCount) return 0;
  const GpuAdapterState& g = adapter->gpu;
  OverlayIgaLayout layout;
  uint32_t v = source;
  if (g.sammFlag) {
    const uint32_t c = adapter->views[v].litIgas[0];
    put32(d, 0x70 + 4 * v, c);
    put32(d, 0x70 + 4 * (v ^ 1), c ^ 1);
    if (c <= 1) {
      putTriple(adapter, d, c, v);
      std::memset(&layout, 0, sizeof layout);
      ZtgmOverlayIgaLayout(adapter, c, &layout);
      putBlock(d, c, adapter->views[v].litDevices[0], layout);
    }
    d[0x78] = static_cast<uint8_t>(g.sammFlag);
  } else {
    v = g.multiPathFlag ? 0 : source;
    for (uint32_t c = 0; c < 2; ++c) {
      put32(d, 44 * c + 0x40, 0);
      std::memset(&layout, 0, sizeof layout);
      if (!ZtgmOverlayIgaLayout(adapter, c, &layout)) continue;
      putTriple(adapter, d, c, v);
      putBlock(d, c, adapter->views[v].litDevices[c], layout);
    }
    const uint32_t c = adapter->views[v].litIgas[0];
    put32(d, 0x70 + 4 * v, c);
    put32(d, 0x70 + 4 * (v ^ 1), c ^ 1);
    d[0x79] = static_cast<uint8_t>(g.multiPathFlag);
    if (g.multiPathFlag) {
      uint32_t controller = 1;
      if (adapter->views[v].litDevices[1] & kCinematicOutputs)
        controller = adapter->views[v].litIgas[1];
      else if (adapter->views[v].litDevices[0] & kCinematicOutputs)
        controller = adapter->views[v].litIgas[0];
      put32(d, 0x80, controller);
      adapter->gpu.overlays.controllerByte = static_cast<uint8_t>(controller);
    }
  }
  d[0x7A] = 1;
  put32(d, 0x7C, g.present.views[v].rotation);
  return 0;
}

NTSTATUS ZtgCreateOverlay(const HANDLE hAdapter, DXGKARG_CREATEOVERLAY* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  ZTG_PRINT(2, "ZtgCreateOverlay() entered.\n");
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  const DXGK_OVERLAYINFO& info = args->OverlayInfo;
  if (!info.pPrivateDriverData || info.PrivateDriverDataSize < 4) return STATUS_GRAPHICS_DRIVER_MISMATCH;
  uint32_t address;
  std::memcpy(&address, info.pPrivateDriverData, 4);
  if (!descriptorWritable(adapter, address)) return STATUS_GRAPHICS_DRIVER_MISMATCH;
  auto* d = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
  const uint32_t source = args->VidPnSourceId;
  if (source >= kViewCount) return STATUS_INVALID_PARAMETER;
  uint32_t controller;
  try {
    if (d[0x7A] == 0) ZtgmFillOverlayDescriptor(adapter, d, source);
    controller = get32(d, 0x70 + 4 * source);
  } catch (const NtosRaisedStatus&) {
    return STATUS_GRAPHICS_DRIVER_MISMATCH;
  }
  // The controller word comes back from the client's memory.
  if (controller > 1) return STATUS_GRAPHICS_DRIVER_MISMATCH;
  GpuOverlayEngines& o = adapter->gpu.overlays;
  if (o.count[controller]) return STATUS_INSUFFICIENT_RESOURCES;
  auto* record = static_cast<OverlayRecord*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(OverlayRecord), ZTGM_POOL_TAG));
  if (!record) return STATUS_INSUFFICIENT_RESOURCES;
  *record = {adapter, controller, source};
  controlReset(adapter, controller);
  engineOn(adapter, controller);
  args->hOverlay = record;
  addUser(adapter, controller);
  notify(adapter);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgUpdateOverlay(const HANDLE hOverlay, const DXGKARG_UPDATEOVERLAY* args) {
  ZTG_PRINT(2, "ZtgUpdateOverlay() entered.\n");
  const auto* record = static_cast<const OverlayRecord*>(hOverlay);
  if (!record || !args) return STATUS_SUCCESS;
  const DXGK_OVERLAYINFO& info = args->OverlayInfo;
  if (!info.pPrivateDriverData || info.PrivateDriverDataSize < kOverlayDescriptorBytes) return STATUS_SUCCESS;
  auto* d = static_cast<uint8_t*>(info.pPrivateDriverData);
  ZtgmFillOverlayDescriptor(record->adapter, d, record->source);
  put32(d, 0x84, readMmio(record->adapter, kOverlayControl));
  put32(d, 0x88, readMmio(record->adapter, kOverlayStatus));
  return STATUS_SUCCESS;
}

// Flipping an overlay does nothing and succeeds.
NTSTATUS ZtgFlipOverlay(const HANDLE, const DXGKARG_FLIPOVERLAY*) {
  ZTG_PRINT(2, "ZtgFlipOverlay() entered.\n");
  return STATUS_SUCCESS;
}

NTSTATUS ZtgDestroyOverlay(const HANDLE hOverlay) {
  ZTG_PRINT(2, "ZtgDestroyOverlay() entered.\n");
  auto* record = static_cast<OverlayRecord*>(hOverlay);
  if (!record) return STATUS_SUCCESS;
  AdapterContext* adapter = record->adapter;
  const uint32_t c = record->controller;
  if (adapter->gpu.overlays.count[c]) {
    engineOff(adapter, c);
    controlReset(adapter, c);
    releaseUsers(adapter, c);
  }
  ZtgmFreePool(record);
  ZtgmResetVideoFrameQueue(adapter);
  notify(adapter);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmEnableOverlayCallback(AdapterContext* adapter, uint32_t controller) {
  if (!adapter || controller > 1) return STATUS_INVALID_PARAMETER;
  GpuOverlayEngines& o = adapter->gpu.overlays;
  if (o.count[controller]) return STATUS_INSUFFICIENT_RESOURCES;
  engineOn(adapter, controller);
  addUser(adapter, controller);
  notify(adapter);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmDisableOverlayCallback(AdapterContext* adapter, uint32_t controller) {
  if (!adapter || controller > 1) return STATUS_INVALID_PARAMETER;
  if (!adapter->gpu.overlays.count[controller]) return STATUS_SUCCESS;
  engineOff(adapter, controller);
  controlReset(adapter, controller);
  releaseUsers(adapter, controller);
  notify(adapter);
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmOverlayInUseOnIga(AdapterContext* adapter, uint32_t iga) {
  return adapter && iga <= 1 && adapter->gpu.overlays.count[iga] != 0;
}

BOOLEAN ZtgmOverlayIgaLayout(AdapterContext* adapter, uint32_t controller, OverlayIgaLayout* layout) {
  if (controller > 1 || !layout) return FALSE;
  const IgaModeRecord& r = adapter->modeSet.igas[controller];
  if (!r.inUse) return FALSE;
  *layout = OverlayIgaLayout{};
  layout->viewportWidth = r.viewportWidth;
  layout->viewportHeight = r.viewportHeight;
  layout->sourceWidth = r.lastSet.sourceWidth;
  layout->sourceHeight = r.lastSet.sourceHeight;
  layout->targetWidth = r.targetWidth;
  layout->targetHeight = r.targetHeight;
  layout->scalerState = r.scalingState;
  return TRUE;
}
