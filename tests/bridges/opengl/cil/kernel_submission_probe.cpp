#include "kernel_submission_probe.h"

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {
ztplat::DxgkAdapter* bootedAdapter = nullptr;
}

bool probeBootDriver() {
  ztplat::dxgkUnloadDriver();
  ztplat::regReset();
  bootedAdapter = nullptr;
  // A fresh boot finds the chip with nothing queued from an earlier one.
  ztplat::adapterResetEngine(ztplat::adapterDefault());
  ztplat::adapterClearExecutedCommands(ztplat::adapterDefault());
  ztplat::adapterSetQuerySamples(ztplat::adapterDefault(), 0);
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

void probePointChipAtGart() {
  using namespace ztplat;
  auto* adapter = static_cast<AdapterContext*>(ztplat::dxgkMiniportContext(bootedAdapter));
  const AdapterGartState& gart = adapter->gart;
  const uint64_t table = gart.useFrameBufferLocation ? adapter->apertureAddress + gart.frameBufferOffset : gart.tablePhysical;
  adapterSetGart(adapterDefault(), table, gart.entryCount, 0, adapter->videoMemorySize);
}

uint32_t probeRunChip() {
  using namespace ztplat;
  const uint32_t commands = adapterRunCommands(adapterDefault());
  ntosRunDpcs();
  return commands;
}

void probeSetChipSamples(uint64_t samples) { ztplat::adapterSetQuerySamples(ztplat::adapterDefault(), samples); }

uint32_t probeCompletedFence() { return ztplat::dxgkCompletedFence(bootedAdapter); }
