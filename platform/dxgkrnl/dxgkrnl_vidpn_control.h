// Control interface of the graphics kernel's video present networks: the
// VidPN objects the driver's VidPN DDIs receive, read and change through the
// four VidPN interfaces, and the graphics kernel's own use of them: the
// modes a display source can take and a mode change through the driver
// (EnumVidPnCofuncModality, IsSupportedVidPn, CommitVidPn,
// SetVidPnSourceAddress).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dxgk/dxgk_monitor.h>
#include <dxgk/dxgk_vidpn.h>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

struct DxgkAdapter;

// DxgkCbQueryVidPnInterface: the one interface (version 1) of a live VidPN.
ZTPLAT_API NTSTATUS dxgkQueryVidPnInterface(const void* vidPn, ULONG version, const DXGK_VIDPN_INTERFACE** out);
// A new, empty VidPN; destroyed with everything it holds by dxgkVidPnDestroy.
ZTPLAT_API D3DKMDT_HVIDPN dxgkVidPnCreate();
ZTPLAT_API void dxgkVidPnDestroy(D3DKMDT_HVIDPN vidPn);
// Adds a path with unpinned scaling and rotation, as the graphics kernel
// does for a topology it asks the driver about.
ZTPLAT_API NTSTATUS dxgkVidPnAddPath(D3DKMDT_HVIDPN vidPn, uint32_t source, uint32_t target);
ZTPLAT_API std::vector<D3DKMDT_VIDPN_PRESENT_PATH> dxgkVidPnPaths(D3DKMDT_HVIDPN vidPn);
// The modes of the source's (target's) mode set and the pinned mode's id
// (D3DDDI_ID_UNINITIALIZED: none); empty when the VidPN has no set for it.
ZTPLAT_API std::vector<D3DKMDT_VIDPN_SOURCE_MODE> dxgkVidPnSourceModes(D3DKMDT_HVIDPN vidPn, uint32_t source,
                                                                      uint32_t* pinnedId = nullptr);
ZTPLAT_API std::vector<D3DKMDT_VIDPN_TARGET_MODE> dxgkVidPnTargetModes(D3DKMDT_HVIDPN vidPn, uint32_t target,
                                                                      uint32_t* pinnedId = nullptr);
ZTPLAT_API NTSTATUS dxgkVidPnPinSourceMode(D3DKMDT_HVIDPN vidPn, uint32_t source, uint32_t modeId);
ZTPLAT_API NTSTATUS dxgkVidPnPinTargetMode(D3DKMDT_HVIDPN vidPn, uint32_t target, uint32_t modeId);
// Mode infos, paths and mode sets the driver acquired or created and has
// not released, added or assigned (a driver that returns from a DDI with
// any of these leaks them).
ZTPLAT_API uint32_t dxgkVidPnOutstanding(D3DKMDT_HVIDPN vidPn);
// Calls of the interfaces the stand-in refused (a wrong handle, a mode
// info of another set, a release of what was never acquired), with the
// interface function's name.
ZTPLAT_API std::vector<std::string> dxgkVidPnMisuse();
ZTPLAT_API void dxgkVidPnClearMisuse();

// Sets the scaling and rotation of a path, as the graphics kernel pins
// them before a commit.
ZTPLAT_API NTSTATUS dxgkVidPnSetPathTransformation(D3DKMDT_HVIDPN vidPn, uint32_t source, uint32_t target,
                                                   D3DKMDT_VIDPN_PRESENT_PATH_SCALING scaling,
                                                   D3DKMDT_VIDPN_PRESENT_PATH_ROTATION rotation);

// ---------------------------------------------------------------- display modes through the driver
struct DxgkDisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t frequency = 0;  // hertz
};
inline bool operator==(const DxgkDisplayMode& a, const DxgkDisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.frequency == b.frequency;
}
// The target a source shows: the one of its last committed path, else the
// first connected child the driver reported (0: none).
ZTPLAT_API uint32_t dxgkSourceTarget(DxgkAdapter* adapter, uint32_t source);
// The modes a source can take on its target: a VidPN of that one path is
// enumerated by the driver (EnumVidPnCofuncModality, no pivot) and each
// source mode is paired with the target modes of its size (shown 1:1).
// Sorted by size, depth and frequency.
ZTPLAT_API NTSTATUS dxgkListDisplayModes(DxgkAdapter* adapter, uint32_t source, std::vector<DxgkDisplayMode>* out);
// A mode change as the graphics kernel makes it: the source mode, then the
// target mode, are pinned between enumerations, the driver is asked whether
// it supports the VidPN, and (unless `test`) a primary surface of the new
// size is committed (CommitVidPn) and shown (SetVidPnSourceAddress). A
// frequency of 0 or 1 takes the first of the size. A mode the driver does
// not offer is STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE_MODE or
// _TARGET_MODE and changes nothing; only 32 bits per pixel are shown.
ZTPLAT_API NTSTATUS dxgkSetDisplayMode(DxgkAdapter* adapter, uint32_t source, const DxgkDisplayMode& mode, bool test);
// The frequency of the mode a source was last set to (0: the start-up mode).
ZTPLAT_API uint32_t dxgkSourceModeFrequency(const DxgkAdapter* adapter, uint32_t source);
// The DDIs the last mode change called, in order ("EnumVidPnCofuncModality",
// "IsSupportedVidPn", "CommitVidPn", "SetVidPnSourceAddress").
ZTPLAT_API std::vector<std::string> dxgkModeChangeLog(const DxgkAdapter* adapter);

// Monitors. The monitor source mode set of a target after the driver's
// recommendation (the kernel asks when a monitor arrives); the kernel asking
// again; an EDID override of the registry the monitor's descriptor set then
// holds instead of the monitor's own; the additional timings of the
// operating system (interface version 2); and the set infos, descriptors and
// timings the driver acquired or created and has not released.
ZTPLAT_API std::vector<D3DKMDT_MONITOR_SOURCE_MODE> dxgkMonitorSourceModes(DxgkAdapter* adapter, uint32_t target);
ZTPLAT_API NTSTATUS dxgkRecommendMonitorModes(DxgkAdapter* adapter, uint32_t target);
ZTPLAT_API void dxgkSetMonitorEdidOverride(DxgkAdapter* adapter, uint32_t target, std::vector<uint8_t> edid);
ZTPLAT_API void dxgkSetAdditionalMonitorModes(DxgkAdapter* adapter, uint32_t target,
                                              std::vector<DXGK_TARGETMODE_DETAIL_TIMING> modes);
ZTPLAT_API uint32_t dxgkMonitorOutstanding(DxgkAdapter* adapter);

}  // namespace ztplat
