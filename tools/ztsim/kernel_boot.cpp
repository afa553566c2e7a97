/*
 * Loads the kernel driver, adds and starts the default adapter, and later takes these steps back
 * in reverse order. The registry and the board are prepared before the driver loads. Start and
 * stop share one static record, so only one boot can be held at a time.
 */
#include "kernel_boot.h"

#include <cstdio>

#include "dxgkrnl_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace ztsim {

struct KernelBoot {
  ztplat::DxgkAdapter* adapter;
};

namespace {
KernelBoot booted = {nullptr};
}

KernelBoot* kernelBootStart() {
  ztplat::regEnsureLoaded();
  ztplat::biosResetBoard();
  NTSTATUS st = ztplat::dxgkLoadDriver("libZtKmd.so");
  if (st < 0) {
    printf("kernel: loading libZtKmd.so failed, status 0x%08x\n", static_cast<unsigned>(st));
    return nullptr;
  }
  ztplat::DxgkAdapter* adapter = nullptr;
  st = ztplat::dxgkAddAdapter(nullptr, &adapter);
  if (st >= 0) st = ztplat::dxgkStartAdapter(adapter);
  printf("kernel: libZtKmd.so loaded, default adapter started: status 0x%08x\n", static_cast<unsigned>(st));
  if (st < 0) {
    // After a failed add the adapter may be null; after a failed start it must be removed before
    // the driver is unloaded.
    if (adapter) ztplat::dxgkRemoveAdapter(adapter);
    ztplat::dxgkUnloadDriver();
    return nullptr;
  }
  booted.adapter = adapter;
  return &booted;
}

void kernelBootStop(KernelBoot* boot) {
  if (!boot) return;
  ztplat::dxgkStopAdapter(boot->adapter);
  ztplat::dxgkRemoveAdapter(boot->adapter);
  ztplat::dxgkUnloadDriver();
  boot->adapter = nullptr;
}

}  // namespace ztsim
