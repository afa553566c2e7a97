// Mode setting on the two display controllers: a view's mode request is
// split over IGA1 and IGA2, each controller gets its parameter block
// (source, target and viewport, refresh, scaling, specific timing) through
// the video-BIOS library, and the devices are turned off around it.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

#include "mode_records.h"

struct AdapterContext;
struct DeviceContext;

// The parameters of one controller's mode set (57 dwords).
struct ZtSetModeParam {
  uint32_t sourceWidth, sourceHeight;
  uint32_t colorDepth;  // bits per pixel, + the colour-format offset
  uint32_t sourceFlags;
  uint32_t targetWidth, targetHeight;
  uint32_t refresh;     // hertz x 100
  uint32_t interlace;
  uint32_t aspect;
  uint32_t tvTechnology;
  uint32_t reserved10, reserved11;
  uint32_t targetFlags;
  uint32_t viewportWidth, viewportHeight;
  uint32_t viewportFlags;
  uint32_t igaIndex;
  uint32_t memberFlags;
  uint32_t timingSize;          // 96 when a specific timing follows
  uint32_t specificTimingFlag;  // 1: use `timing`
  SpecificTiming timing;
  uint32_t monitorTimingFlag;   // 1: use `monitor`
  // Pixel clock (kHz), then horizontal active, blanking, border, sync
  // offset, sync width, polarity, the vertical six, data-enable polarity.
  uint32_t monitor[14];
};
static_assert(sizeof(ZtSetModeParam) == 228, "57 dwords");

constexpr uint32_t kMonClock = 0, kMonHActive = 1, kMonHBlank = 2, kMonHBorder = 3, kMonHSyncOffset = 4,
                   kMonHSyncWidth = 5, kMonHPolarity = 6, kMonVActive = 7, kMonVBlank = 8, kMonVBorder = 9,
                   kMonVSyncOffset = 10, kMonVSyncWidth = 11, kMonVPolarity = 12;

constexpr uint32_t kHdmiSlots = 10;

// What the driver keeps of a display controller between mode sets.
struct IgaModeRecord {
  uint32_t scalingState;  // 1 no up-scaling, 2 up-scaled
  uint32_t device;
  uint32_t flagWord;      // the device's centre/expand word, bits 22-27 and 31 of its scaling state
  uint32_t code;          // 0x40 IGA1, 0x4F IGA2
  uint32_t inUse;
  uint32_t primary;
  uint32_t targetWidth, targetHeight;
  uint32_t viewportWidth, viewportHeight;
  uint32_t needsScaling;
  const uint32_t* shrinkState;  // the shown device's shrink state, null when none
  uint32_t shrinkBlock[36];
  ZtSetModeParam lastSet;       // the parameters last handed to the library
};

struct ModeSetState {
  IgaModeRecord igas[2];
  ZtMode currentTargets[2][2];  // by view and request slot
  uint32_t deferredPowerOn;     // devices are lit after the gamma reload
  uint32_t pendingPowerOn;      // devices waiting to be lit
  uint32_t fourKDesktop;        // a 4095 x 1536 desktop is shown as 2048 x 1536
  uint8_t miuTimeout[2];
  uint32_t refreshOverride;     // bit 0 or 1: refreshes are forced; bit 17: to `forcedRefresh`
  uint32_t forcedRefresh;       // hertz x 100
  uint32_t ioctlModeSet;        // the last set came through the set-mode request
  uint32_t driverFirstSet;
  uint32_t attempts;            // controller mode sets handed to the library
  uint32_t lastLibraryStatus;
  uint32_t combinationStoreOff; // the per-combination mode store is suppressed
  uint32_t igaI2cPorts[2];
  // The topology recommendation: done once, and a settings write it leaves
  // pending for the next commit; clone mode entered from SAMM by the utility.
  uint32_t topologyRecommended;
  uint32_t settingsWritePending;
  uint32_t cloneFromSamm;
  uint32_t customTimingRequest;  // a recommendation of a mode built from a timing runs
  // The functional-VidPN recommendation: the utility request the escape path
  // leaves for it (1, 2 or 8), the sync-token bytes by index (1 waiting, 2
  // handed out) and the clone assignment remembered between clone requests
  // as two (device, view) pairs.
  uint32_t pendingRequest;
  uint8_t syncTokenState[256];
  uint32_t cloneAssignment[4];
  // Custom modes: one table per DeviceIndex, and the monitor slots of the
  // HDMI outputs (the slot used last, -1 for none, and each slot's EDID).
  CustomModeTable customModes[16];
  int32_t hdmiRecentSlot;
  uint8_t hdmiSlotEdid[kHdmiSlots][256];
};

// The mode-set-suppressed bit of the hot-plug status word.
constexpr LONG kHotPlugModeSetSuppressed = 0x400;

// The set-mode request: the view's request, the refresh override, the mode
// set, and the bookkeeping of the first mode set.
BOOLEAN ZtgmApplyForcedRefreshRate(AdapterContext* adapter, uint32_t view, const void* modeRequest);
ULONG ZtSetDisplayDevices(AdapterContext* adapter, const uint32_t* request, uint32_t view);
ULONG ZtgmNewSetMode(AdapterContext* adapter, uint32_t view, const uint32_t* request, uint32_t devices);
void ZtgmBuildSetModeParam(AdapterContext* adapter, uint32_t device, const uint32_t* request, uint32_t slot,
                           ZtSetModeParam* out);
ULONG ZtgmBiosSetModeToIGA(AdapterContext* adapter, void* library, const ZtSetModeParam* param);
void ZtSetIgaInfo_OLM(AdapterContext* adapter, uint32_t view);
void ZtgmAssignViewDevices(AdapterContext* adapter, uint32_t view, const uint32_t* request);
void ZtgmUpdateIgaFlags(AdapterContext* adapter);
void ZtgmRefreshDeviceIgaIndices(AdapterContext* adapter, uint32_t devices);
uint32_t ZtgmColourFormatOffset(AdapterContext* adapter, uint32_t bitsPerPixel, uint32_t depthBit);
uint32_t ZtgmDecideTechnologyFromMode(AdapterContext* adapter, uint32_t device, const uint32_t* request);
void ZtgmSpecificTimingToLibraryTiming(const SpecificTiming* timing, void* libraryTiming);
// Stores the modes the last mode set left in the device-combination
// history of the active devices: the first view's, with the second view's
// in SAMM or the first view's second target in Bivista.
NTSTATUS ZtgmSaveCurrentCombinationModes(AdapterContext* adapter);
// The record of the device's list of that size that carries a custom size; null when none.
const ZtMode* ZtgmFindCustomTimingMode(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height);
