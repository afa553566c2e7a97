// The platform's AGP interface and the probe that sizes the AGP memory the
// platform can reserve.
#include "agp_gart.h"

#include <cstring>

#include "adapter_lifecycle.h"
#include "vram_layout.h"

namespace {

constexpr DXGK_SERVICES kServiceAgp = static_cast<DXGK_SERVICES>(1);
constexpr ULONG kPagesPerMb = 256;
constexpr ULONG kLastProbePages = 512;  // the last probe is the first count below this

NTSTATUS queryInterface(AdapterContext* adapter, USHORT size, USHORT version, ZtgmAgpInterface* record) {
  std::memset(record, 0, sizeof(*record));
  record->Size = size;
  record->Version = version;
  return ZtgmQueryServices(adapter, kServiceAgp, reinterpret_cast<PINTERFACE>(record));
}

// Reserves and commits pages of AGP memory and a system virtual range over
// them; on failure everything taken so far is given back.
bool probe(AdapterContext* adapter, ZtgmAgpProbe* p, ULONG pages) {
  std::memset(p, 0, sizeof(*p));
  p->pages = pages;
  if (!adapter->gart.agpInterfaceValid && !ZtgmInitAgpService(adapter)) return false;
  const ZtgmAgpInterface& agp = adapter->gart.agp;
  if (!agp.ReservePhysical || !agp.ReleasePhysical || !agp.CommitPhysical || !agp.FreePhysical ||
      !agp.ReserveVirtual || !agp.ReleaseVirtual || !agp.CommitVirtual || !agp.FreeVirtual)
    return false;
  p->physical = agp.ReservePhysical(agp.Context, pages, kAgpWriteCombined, &p->physicalContext);
  if (p->physical.QuadPart == 0) return false;
  if (!agp.CommitPhysical(agp.Context, p->physicalContext, pages, 0)) {
    agp.ReleasePhysical(agp.Context, p->physicalContext);
    return false;
  }
  if (!agp.ReserveVirtual(agp.Context, nullptr, p->physicalContext, &p->virtualContext)) {
    agp.FreePhysical(agp.Context, p->physicalContext, pages, 0);
    agp.ReleasePhysical(agp.Context, p->physicalContext);
    return false;
  }
  p->virtualAddress = agp.CommitVirtual(agp.Context, p->virtualContext, pages, 0);
  if (!p->virtualAddress) {
    agp.ReleaseVirtual(agp.Context, p->virtualContext);
    agp.FreePhysical(agp.Context, p->physicalContext, pages, 0);
    agp.ReleasePhysical(agp.Context, p->physicalContext);
    return false;
  }
  return true;
}

}  // namespace

BOOLEAN ZtgmInitAgpService(AdapterContext* adapter) {
  ZtgmAgpInterface record;
  if (!NT_SUCCESS(queryInterface(adapter, kAgpInterfaceSizeV2, 2, &record)) &&
      !NT_SUCCESS(queryInterface(adapter, kAgpInterfaceSizeV1, 1, &record))) {
    ZTG_PRINT(0, "ZtgmInitAgpService: ZtgmQueryServices failed!\n");
    return FALSE;
  }
  adapter->gart.agp = record;
  if (record.Version < 2) adapter->gart.agp.SetRate = nullptr;
  adapter->gart.agpInterfaceValid = 1;
  return TRUE;
}

BOOLEAN ZtgmReleaseAgpProbe(AdapterContext* adapter, ZtgmAgpProbe* p) {
  const ZtgmAgpInterface& agp = adapter->gart.agp;
  agp.FreeVirtual(agp.Context, p->virtualContext, p->pages, 0);
  agp.ReleaseVirtual(agp.Context, p->virtualContext);
  agp.FreePhysical(agp.Context, p->physicalContext, p->pages, 0);
  agp.ReleasePhysical(agp.Context, p->physicalContext);
  return TRUE;
}

void ZtgmGetAGPMemorySize(AdapterContext* adapter) {
  adapter->gart.maxAgpMemoryMb = 0;
  const ULONG mb = ZtgmComputeGartMemorySize(adapter);
  if ((mb & 0xFFF) == 0) return;
  ULONG pages = mb * kPagesPerMb;
  for (;;) {
    ZtgmAgpProbe p;
    if (probe(adapter, &p, pages)) {
      adapter->gart.maxAgpMemoryMb = (pages / kPagesPerMb) & 0xFFF;
      ZTG_PRINT(0, "ZtgmGetAGPMemorySize: Max AGP Mem set to %d MB.\n", static_cast<int>(adapter->gart.maxAgpMemoryMb));
      ZtgmReleaseAgpProbe(adapter, &p);
      return;
    }
    if (pages < kLastProbePages) return;
    pages /= 2;
  }
}
