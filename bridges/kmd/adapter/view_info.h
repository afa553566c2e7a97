// The driver's record of a video present source (a view): its mode list and
// the parameters it was generated with, the committed source and target
// modes, the last mode request and the devices lit on it. The adapter keeps
// two; the VidPN code also builds temporary pairs.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "mode_records.h"

constexpr uint32_t kViewCount = 2;
constexpr uint32_t kModeRequestWords = 24;
constexpr uint32_t kModeRequestBytes = 4 * kModeRequestWords;

struct ViewInfo {
  ZtModeList modes;             // the view mode list
  // The parameters the list was generated with (all 0: not generated).
  uint32_t genClone;
  uint32_t genSamm;
  uint32_t genPrimary;
  uint32_t genSecondary;
  uint32_t bytesPerLine;        // of the current mode (the mode setter)
  uint64_t sourceAddress;       // last recorded by SetVidPnSourceAddress
  uint32_t sourceSegment;
  HANDLE primaryAllocation;     // last committed for this source
  uint32_t strideWord;
  uint32_t pathDevices[2];      // target device of path 0 and path 1 (the commit)
  uint32_t committedValid;      // the two copies below hold a commit
  D3DKMDT_VIDPN_SOURCE_MODE committedSource;
  D3DKMDT_VIDPN_TARGET_MODE committedTarget;
  uint32_t lastRequest[kModeRequestWords];  // the view's last VidPnModeRequest
  // The devices the list was made for: primary, and secondary for a clone.
  uint32_t primaryDevices;
  uint32_t secondaryDevices;
  uint32_t litDevices[2];       // first and second lit device
  uint32_t litIgas[2];          // their display controllers (0 IGA1, 1 IGA2, 2 neither)
  // The committed mode of each path: the requested mode and the target's
  // active size.
  ZtMode committedModes[2];
  ZtMode committedTargets[2];
  uint32_t largeSurface;        // the committed source is wider or taller than 4096
};
