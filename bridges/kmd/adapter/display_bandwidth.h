// Display memory bandwidth: what a mode on a device needs, the share of the
// adapter's bandwidth each display controller has, and the target-timing
// policy of a device.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "mode_records.h"

struct AdapterContext;

// The pinned source format and target signal of one path of a VidPN.
struct PathModeInfo {
  uint32_t source;
  uint32_t target;
  D3DKMDT_GRAPHICS_RENDERING_FORMAT sourceFormat;  // zero when no source mode is pinned
  D3DKMDT_VIDEO_SIGNAL_INFO targetSignal;          // zero when no target mode is pinned
};

constexpr uint32_t kDisplayTypeSingle = 1, kDisplayTypeBivista = 2, kDisplayTypeSamm = 3;

struct DisplayBandwidthRecord {
  uint32_t total;
  uint32_t primary;
  uint32_t shares[2];      // IGA1, IGA2
  uint32_t keep;           // the shares are not recomputed; every check passes
  uint32_t displayType;    // kDisplayType*
  const PathModeInfo* paths;  // the last cofunctional enumeration's, while it runs
  uint32_t pathCount;
  uint8_t useStoredModes;
};

constexpr uint32_t kPolicyOwnTiming = 0x1, kPolicyFixedNative = 0x4;

uint32_t ZtgmGetTargetTimingPolicy(AdapterContext* adapter, uint32_t device, uint32_t primary);
uint32_t ZtgmGetModeBandwidth(AdapterContext* adapter, uint32_t device, const ZtMode* mode);
uint32_t ZtgmCheckModeBandwidth(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t arrangement,
                                const DisplayBandwidthRecord* record);
uint32_t ZtgmCheckPairBandwidth(AdapterContext* adapter, uint32_t deviceA, const ZtMode* modeA, uint32_t deviceB,
                                const ZtMode* modeB, const DisplayBandwidthRecord* record);
uint32_t ZtgmFindModeWithinBandwidth(AdapterContext* adapter, uint32_t device, uint32_t share, uint32_t bytesPerPixel,
                                     ZtMode* out);
void ZtgmMakeTargetModeRecord(const ZtMode* mode, uint32_t bytesPerPixel, uint32_t scanMask, ZtMode* out);
void ZtgmSplitDisplayBandwidth(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                               DisplayBandwidthRecord* record);
