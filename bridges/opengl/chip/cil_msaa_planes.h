// Second (multisample) planes of colour and depth-stencil targets: the
// auxiliary-data reset of a subresource, the switch of a paired colour
// target into and out of the mode where only its second plane holds valid
// data, and the dropping of a view's resolved marks.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

struct CilViewDesc;

// Subresource flags of a paired target.
constexpr uint32_t kCilSubAuxData = 0x4;         // has auxiliary (compression) data
constexpr uint32_t kCilSubSecondPlaneOnly = 0x8;  // the first plane is stale
constexpr uint32_t kCilSubAuxPendingReset = 0x10;
constexpr uint32_t kCilSubFirstPlaneResolved = 0x20;
constexpr uint32_t kCilSubSecondPlaneResolved = 0x40;

// The dword of a render-target view that holds the value of its 0x5804
// register write; bit 3 is set while the view's subresource is not in
// second-plane-only mode.
constexpr uint32_t kCilRtv5804Value = 46;
constexpr uint32_t kCilRtv5804FirstPlaneValid = 0x8;

// Resets the auxiliary data of subresource n of an auxiliary-data memory
// record (the whole memory when whole is set): 0, or 0x80004005 when no
// command space can be reserved.
HRESULT cilClearAuxSubresource(CilDevice* device, CilAllocRecord* auxData, uint32_t n, uint32_t whole);

// Moves the colour views' subresources into second-plane-only mode (one
// paired view) or out of it (more than one); the result of the last resolve
// run, or 0.
int cilSetTargetCompression(CilDevice* device, CilViewDesc* const* views, uint32_t count);

// Drops the resolved marks of the view's subresources; second-plane-only
// subresources get their auxiliary data marked for reset.
void cilInvalidateResolveMarks(const CilViewDesc* view);

// The targets a clear is about to write: 0 to 8 colour views in order and
// the depth-stencil view (or none).
constexpr uint32_t kCilMaxColourTargets = 8;
struct CilRenderTargetSet {
  uint32_t colourCount;
  CilViewDesc* colourViews[kCilMaxColourTargets];
  CilViewDesc* depthView;
};

// Makes every target of the set agree on having a second plane (attaching
// or detaching planes as needed), rebuilds the views whose paired bit no
// longer matches their resource and sets the colour views' compression
// mode. An attach failure is not reported: the device's planes are
// disabled and the set goes on without second planes.
void cilSyncTargetPlanes(CilDevice* device, CilRenderTargetSet* set);

// Attach: 0, 0x8007000E when a record cannot be allocated, else the first
// failure of layout, allocation, reset or clear (the resource is then left
// detached). Detach with discard drops the second plane's contents instead
// of moving them into the resource.
HRESULT cilAttachColorPlane(CilDevice* device, CilResource* resource, uint32_t sampleSetting);
void cilDetachColorPlane(CilDevice* device, CilResource* resource, uint32_t discard);
HRESULT cilAttachDepthPlane(CilDevice* device, CilResource* resource, uint32_t sampleSetting);
void cilDetachDepthPlane(CilDevice* device, CilResource* resource, uint32_t discard);

}  // namespace zticd
