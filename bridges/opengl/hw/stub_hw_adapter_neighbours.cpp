// STAND-INS for the neighbour steps of adapter opening and closing; see the
// header. Each definition goes when its owner lands.
#include "hw/stub_hw_adapter_neighbours.h"

#include <cstring>

#include "cil/cil_device_create.h"
#include "cil/os_memory.h"
#include "hw/hw_profiles.h"
#include "umd_private_adapter_info.h"

namespace zticd {

HwAdapterNeighbourCalls hwAdapterNeighbourCalls;
HwAdapterNeighbourFailures hwAdapterNeighbourFailures;

namespace {

// Counts an armed failure down; true on the call it names.
bool injected(uint32_t* countdown) {
  if (*countdown == 0) return false;
  return --*countdown == 0;
}

// No opening or closing packets of the back end yet.
uint32_t standInBufferCallback(CmContext*, CmBufferEvent* event) {
  event->dwords = 0;
  return 1;
}

CmContext** adapterPairTable(CmContext* context) {
  auto* adapter = reinterpret_cast<AdapterRecord*>(context->adapter);
  return &adapter->info->contextPairs[0][0];
}

}  // namespace

BOOL cmCreateContext(uint32_t index, AdapterRecord* adapter, CmContext** slot) {
  hwAdapterNeighbourCalls.cmCreates.push_back(index);
  if (injected(&hwAdapterNeighbourFailures.cmCreate)) return FALSE;
  void* block = nullptr;
  if (osAllocMem(sizeof(CmContext), 0, &block) != kOsMemOk) return FALSE;
  auto* cm = static_cast<CmContext*>(block);
  *slot = cm;
  cm->contextIndex = index;
  cm->isDefault = index == 0 ? 1 : 0;
  cm->adapter = &adapter->kernel;
  cm->engineCount = 1;
  cm->bufferCallback = standInBufferCallback;
  cm->contextTable = adapterPairTable;
  cm->dumpEnabled = hwSettings.ZTGDW_Dump_Command_Data;
  static_assert(sizeof(cm->dumpPath) <= sizeof(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path));
  std::memcpy(cm->dumpPath, hwSettings.ZTGSZ_ChipImage_Command_Dump_Path, sizeof(cm->dumpPath) - 1);
  for (uint32_t i = 0; i < 2; ++i) {
    void* staging = nullptr;
    if (osAllocMem(kCmStagingBytes, 0, &staging) != kOsMemOk) return FALSE;
    cm->engines[i].staging = static_cast<uint8_t*>(staging);
  }
  if (!cmCreateKernelContexts(cm)) return FALSE;
  adapter->info->contextPairs[index][0] = cm;
  adapter->info->contextPairs[index][1] = cm;
  return TRUE;
}

uint32_t cmDestroyContext(CmContext** slot) {
  CmContext* cm = *slot;
  if (!cm) return 0;
  const uint32_t index = cm->contextIndex;
  hwAdapterNeighbourCalls.cmDestroys.push_back(index);
  cmDestroyKernelContexts(cm);
  for (CmEngine& engine : cm->engines) osFreeMem(engine.staging);
  auto* adapter = reinterpret_cast<AdapterRecord*>(cm->adapter);
  if (adapter->info && index < kMaxCommandContexts) {
    adapter->info->contextPairs[index][0] = nullptr;
    adapter->info->contextPairs[index][1] = nullptr;
  }
  osFreeMem(cm);
  *slot = nullptr;
  return index;
}

void cmInstallTimestampCallbacks(CmContext* context) { hwAdapterNeighbourCalls.timestampInstalls.push_back(context); }
void cmRemoveTimestampQueries(CmContext* context) { hwAdapterNeighbourCalls.timestampRemovals.push_back(context); }

BOOL hwSetupContextDevice(GlContext* gc, HwContextHead* hw) {
  hwAdapterNeighbourCalls.deviceSetups.push_back(hw);
  if (injected(&hwAdapterNeighbourFailures.deviceSetup)) return FALSE;
  if (gc) return FALSE;  // only the adapter's own context so far
  AdapterInfo* info = hw->adapter->info;
  hw->cmContext = info->adapterCmContext;
  hw->services = icdServiceTableTemplate;
  const auto* kernelInfo = reinterpret_cast<const UmdPrivateAdapterInfo*>(info->umdPrivateAdapterInfo);
  CilCreateRequest request = {kCilClientKindGl, {kernelInfo->osVersion, 0, 0}, hw->cmContext, 1,
                              &info->cilAdapterInfo, &hw->device, {0, 0}};
  if (cilCreateDevice(&request) < 0) return FALSE;
  void* features = nullptr;
  if (osAllocMem(sizeof(HwAppFeatures), 0, &features) != kOsMemOk) return FALSE;
  hw->appFeatures = static_cast<HwAppFeatures*>(features);
  hw->appFeatures->profile = hw->device.profile;
  hw->engineCount = 1;
  hw->engineMask = 1;
  return TRUE;
}

void hwFreeContextMemory(HwContextHead* hw) {
  hwAdapterNeighbourCalls.memoryFrees.push_back(hw);
  // A device whose creation failed half way still holds what it made.
  if (hw->device.clientKind) cilDestroyDevice(nullptr, &hw->device);
  hw->device = {};
  osFreeMem(hw->appFeatures);
  hw->appFeatures = nullptr;
}

void hwDecideAppFeatures(HwContextHead* hw) { hwAdapterNeighbourCalls.featureDecisions.push_back(hw); }

BOOL hwStartPageTracking(HwContextHead* adapterContext) {
  hwAdapterNeighbourCalls.pageTrackingStarts.push_back(adapterContext);
  return TRUE;
}
void hwStopPageTracking(HwContextHead* adapterContext) {
  hwAdapterNeighbourCalls.pageTrackingStops.push_back(adapterContext);
}
void hwRefreshPageTracking(AdapterRecord*) {}

void hwReleaseStreamBuffers(AdapterRecord*, int32_t threadSlot) {
  hwAdapterNeighbourCalls.streamBufferReleases.push_back(threadSlot);
}

void hwCreateContext(GlContext*) {}
void hwGetCapabilities(GlContext*, GlLimits*) {}
uint32_t hwChooseTextureFormat(GlContext*, uint32_t, uint32_t, uint32_t) { return 0; }
BOOL hwCreateDrawableSurfaces(GlContext*, DrawableDevice*) { return FALSE; }

}  // namespace zticd
