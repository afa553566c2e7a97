/*
 * Forwards test calls to the simulated graphics kernel and its chip, and copies their records into
 * plain structs, so callers need neither control header. Kernel-side calls that take an adapter
 * use the one pointer that booting sets, while chip-side calls address the default adapter. Boot
 * first, then point the chip at the GART, and only then run it. Submissions, draws and fences can
 * be read after that.
 */
#include "kernel_submission_probe.h"

#include "adapter/adapter_context.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {
// Null until a boot adds an adapter, and replaced by each later boot.
ztplat::DxgkAdapter* bootedAdapter = nullptr;
}

bool probeBootDriver() {
  ztplat::dxgkUnloadDriver();
  ztplat::regReset();
  bootedAdapter = nullptr;
  // A fresh boot finds the board as it is at power-on, also after an
  // earlier boot of the same process: its registers, memory and logs hold
  // nothing of that one.
  // Boards an earlier case added go too.
  while (ztplat::adapterCount() != 0) ztplat::adapterDestroy(ztplat::adapterAt(0));
  if (ztplat::dxgkLoadDriver("libZtKmd.so") != STATUS_SUCCESS) return false;
  // The && keeps an adapter that could not be added from being started.
  return ztplat::dxgkAddAdapter(nullptr, &bootedAdapter) == STATUS_SUCCESS &&
         ztplat::dxgkStartAdapter(bootedAdapter) == STATUS_SUCCESS;
}

std::vector<KernelSubmission> probeSubmissions() {
  std::vector<KernelSubmission> out;
  for (const ztplat::DxgkSubmissionRecord& r : ztplat::dxgkSubmissions(bootedAdapter)) {
    // Copies the DMA bytes, so the result stays valid after another boot.
    out.push_back({r.context, r.fence, r.renderStatus, r.patchStatus, r.submitStatus, r.dma});
  }
  return out;
}

uint32_t probeSubmittedFence() { return ztplat::dxgkSubmittedFence(bootedAdapter); }

uint64_t probeAllocationAddress(uint32_t hAllocation) { return ztplat::dxgkAllocationAddress(hAllocation); }

void probePointChipAtGart() {
  using namespace ztplat;
  // The cast is unchecked, so the boot must have succeeded before this runs.
  auto* adapter = static_cast<AdapterContext*>(ztplat::dxgkMiniportContext(bootedAdapter));
  const AdapterGartState& gart = adapter->gart;
  // A table in video memory is given as an offset and needs the aperture base: 0xE0000000 plus
  // 0x10000 gives 0xE0010000. Otherwise the physical address is used as it stands.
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

std::vector<ProbeDraw> probeDraws() {
  std::vector<ProbeDraw> out;
  for (const ztplat::AdapterDraw& d : ztplat::adapterDrawLog(ztplat::adapterDefault())) {
    // Filled by position, so the order must follow ProbeDraw's members; the empty braces leave the
    // references for the loop below.
    ProbeDraw p{d.word, d.start, d.count, d.instances, d.registers, {}, d.indices, d.fragments, d.stop};
    for (const ztplat::AdapterGpuReference& r : d.references) p.references.push_back({r.role, r.gpuAddress, r.place});
    out.push_back(std::move(p));
  }
  return out;
}

// Takes apart what ProbeDraw packs: its register entry 0x203 is group 2, index 3 here.
uint32_t probeChipRegister(uint32_t group, uint32_t index) {
  return ztplat::adapterEngineRegister(ztplat::adapterDefault(), group, index);
}

void probeClearChipLogs() {
  // probeCountCommandWords reads this log and probeDraws the other, so both start again from
  // nothing.
  ztplat::adapterClearExecutedCommands(ztplat::adapterDefault());
  ztplat::adapterClearDrawLog(ztplat::adapterDefault());
}

uint32_t probeChipStatus(std::string* text) { return ztplat::adapterEngineStatus(ztplat::adapterDefault(), text); }

bool probeChipRead(uint64_t gpuAddress, void* buffer, uint32_t length) {
  return ztplat::adapterGpuRead(ztplat::adapterDefault(), gpuAddress, buffer, length);
}

bool probeChipWrite(uint64_t gpuAddress, const void* buffer, uint32_t length) {
  return ztplat::adapterGpuWrite(ztplat::adapterDefault(), gpuAddress, buffer, length);
}

void probeCountCommandWords(uint32_t* commandWords, uint32_t* unknown) {
  *commandWords = *unknown = 0;
  for (const ztplat::AdapterCommand& c : ztplat::adapterExecutedCommands(ztplat::adapterDefault())) {
    // Commands from other sources, such as the ring, count towards neither total.
    if (c.source != ztplat::kFromBuffer) continue;
    *commandWords += c.kind == ztplat::kCmdCommandWord;
    *unknown += c.kind == ztplat::kCmdUnknown;
  }
}

uint32_t probePresentCount() { return ztplat::dxgkPresents(bootedAdapter); }
uint32_t probeShownSurface(uint32_t source) { return ztplat::dxgkShownSurface(bootedAdapter, source); }
bool probeReadDisplay(uint32_t source, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  return ztplat::dxgkReadDisplaySource(bootedAdapter, source, width, height, pixels);
}
uint32_t probeLiveAllocations() { return ztplat::dxgkLiveAllocations(); }
