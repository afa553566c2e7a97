#include "d3dkmt_boot_fixture.h"

#include "dxgkrnl_control.h"
#include "gpu/kmd_gpu.h"
#include "ntos_control.h"
#include "registry_store.h"

bool d3dkmtBootDriver() {
  ztplat::dxgkUnloadDriver();
  ztplat::regReset();
  if (ztplat::dxgkLoadDriver("libZtKmd.so") != STATUS_SUCCESS) return false;
  ztplat::DxgkAdapter* a = nullptr;
  return ztplat::dxgkAddAdapter(nullptr, &a) == STATUS_SUCCESS && ztplat::dxgkStartAdapter(a) == STATUS_SUCCESS;
}

uint32_t d3dkmtLiveHandles() { return ztplat::dxgkLiveHandles(); }

D3dkmtLeftovers d3dkmtShutDownDriver() {
  D3dkmtLeftovers left{ztplat::dxgkLiveHandles(), 0};
  ztplat::dxgkUnloadDriver();
  left.poolBlocks = ztplat::ntosPoolBlocks(0x745A);
  return left;
}

bool d3dkmtAllocationView(uint32_t hAllocation, D3dkmtAllocationView* view) {
  ztplat::DxgkPlacement placement;
  if (!ztplat::dxgkAllocationPlacement(hAllocation, &placement)) return false;
  const auto* record = static_cast<const KmdAllocation*>(ztplat::dxgkDriverHandle(hAllocation));
  if (!record) return false;
  view->segmentId = placement.segmentId;
  view->size = static_cast<uint32_t>(placement.info.Size);
  view->alignment = static_cast<uint32_t>(placement.info.Alignment);
  view->preferredSegment = placement.info.PreferredSegment;
  view->readSegmentSet = placement.info.SupportedReadSegmentSet;
  view->writeSegmentSet = placement.info.SupportedWriteSegmentSet;
  view->flags = placement.info.Flags;
  view->priority = placement.priority;
  view->format = record->format;
  view->width = record->width;
  view->height = record->height;
  view->pitch = record->pitch;
  return true;
}
