#include "kernel_submission_probe.h"

#include "dxgkrnl_control.h"
#include "registry_store.h"

namespace {
ztplat::DxgkAdapter* bootedAdapter = nullptr;
}

bool probeBootDriver() {
  ztplat::dxgkUnloadDriver();
  ztplat::regReset();
  bootedAdapter = nullptr;
  if (ztplat::dxgkLoadDriver("libZtKmd.so") != STATUS_SUCCESS) return false;
  return ztplat::dxgkAddAdapter(nullptr, &bootedAdapter) == STATUS_SUCCESS &&
         ztplat::dxgkStartAdapter(bootedAdapter) == STATUS_SUCCESS;
}

std::vector<KernelSubmission> probeSubmissions() {
  std::vector<KernelSubmission> out;
  for (const ztplat::DxgkSubmissionRecord& r : ztplat::dxgkSubmissions(bootedAdapter)) {
    out.push_back({r.context, r.fence, r.renderStatus, r.patchStatus, r.submitStatus, r.dma});
  }
  return out;
}

uint32_t probeSubmittedFence() { return ztplat::dxgkSubmittedFence(bootedAdapter); }

uint64_t probeAllocationAddress(uint32_t hAllocation) { return ztplat::dxgkAllocationAddress(hAllocation); }
