#include "d3dkmt_boot_fixture.h"

#include "dxgkrnl_control.h"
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
