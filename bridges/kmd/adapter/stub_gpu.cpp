// Stand-in of the execution core: the least that the adapter code calls.
// Each service records its call and returns a result that tests can choose;
// each DDI refuses its request with STATUS_NOT_IMPLEMENTED. The execution
// core replaces this file. Also holds the call record that every neighbour
// stand-in writes to.
#include <cstring>

#include "adapter_lifecycle.h"
#include "agp_gart.h"
#include "vram_layout.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr uint32_t kStubLogCapacity = 512;
constexpr uint32_t kStubResultSlots = 16;

struct StubResultSlot {
  const char* name;
  int64_t result;
};

const char* g_stubLog[kStubLogCapacity];
uint32_t g_stubLogCount;
StubResultSlot g_stubResults[kStubResultSlots];

}  // namespace

void ZtgmStubRecord(const char* name) {
  if (g_stubLogCount < kStubLogCapacity) g_stubLog[g_stubLogCount] = name;
  ++g_stubLogCount;
}

uint32_t ZtgmStubLogCount(void) { return g_stubLogCount < kStubLogCapacity ? g_stubLogCount : kStubLogCapacity; }

const char* ZtgmStubLogEntry(uint32_t index) { return index < ZtgmStubLogCount() ? g_stubLog[index] : nullptr; }

void ZtgmStubLogReset(void) {
  g_stubLogCount = 0;
  std::memset(g_stubResults, 0, sizeof(g_stubResults));
}

void ZtgmStubSetResult(const char* name, int64_t result) {
  for (StubResultSlot& slot : g_stubResults) {
    if (!slot.name || std::strcmp(slot.name, name) == 0) {
      slot.name = name;
      slot.result = result;
      return;
    }
  }
}

int64_t ZtgmStubResult(const char* name, int64_t defaultResult) {
  for (const StubResultSlot& slot : g_stubResults) {
    if (slot.name && std::strcmp(slot.name, name) == 0) return slot.result;
  }
  return defaultResult;
}

// ---------------------------------------------------------------- services
void ZtgmProgramOverlay(AdapterContext*, void*) { ZtgmStubRecord("ZtgmProgramOverlay"); }

ULONG ZtgmMapRegisterApertures(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmMapRegisterApertures");
  ULONG ok = static_cast<ULONG>(ZtgmStubResult("ZtgmMapRegisterApertures", adapter->mmioBase ? 1 : 0));
  if (ok) adapter->flags |= kAdapterFlagAperturesMapped;
  return ok;
}



NTSTATUS ZtgmFillChainGartEntries(AdapterContext*) {
  ZtgmStubRecord("ZtgmFillChainGartEntries");
  return static_cast<NTSTATUS>(ZtgmStubResult("ZtgmFillChainGartEntries", STATUS_SUCCESS));
}

void ZtgmTestPeerApertureAccess(AdapterContext*) { ZtgmStubRecord("ZtgmTestPeerApertureAccess"); }
