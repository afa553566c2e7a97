// Creating and destroying the back end's HwContext: its chip-interface
// device, the per-engine tables, the context-state buffer and the
// application feature flags.
#include "hw/device/hw_context.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/draw/hw_vertex_streams.h"

#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/cil_device_create.h"
#include "hw/state/hw_output_state.h"
#include "cil/cil_packets.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_hash_table.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/profile_lookup.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_function_table.h"
#include "hw/device/hw_profiles.h"
#include "hw/draw/hw_capture_flush.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/draw/hw_vertex_capture.h"
#include "hw/draw/hw_vertex_numbers.h"
#include "hw/state/hw_split_state.h"
#include "hw/textures/hw_textures.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "ffshader/ffe_context_state.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_program_select.h"
#include "ffshader/ffe_shader_cache.h"
#include "ffshader/ffe_vertex_program.h"
#include "context/gl_context.h"
#include "umd_private_adapter_info.h"

namespace zticd {

uint32_t hwStateBufferCounter = 1;
uint32_t hwMultiGpuSwitch = 0;

namespace {

constexpr char kAllocFailed[] = "osAlloc - Could not allocate memory \r\n";
constexpr uint32_t kChipFamilyGl = 0x40000;
constexpr uint32_t kKernelBufferIdBit = 0x80000000u;
constexpr uint32_t kStateBufferKind = 99;
constexpr uint32_t kStateBufferFlags = 0x10;
constexpr uint32_t kStateBufferBytesClass14 = 0x4200;
constexpr uint32_t kStateBufferBytes = 0x3000;
constexpr uint32_t kDrawEncodersAll = 31;

struct FeatureRow {
  uint16_t profileId;
  uint32_t flags;
  uint32_t secondWord;
};

constexpr FeatureRow kFeatureRows[] = {
    {81, 0x8000, 0},          {82, 0x10000, 0},         {89, 0x200, 0},           {94, 0x4000, 0},
    {101, 0x20000090, 0},     {103, 0x2, 0},            {140, 0x2, 0},            {263, 0x2, 0},
    {296, 0x2, 0},            {353, 0x2, 0},            {117, 0x4000000, 0},      {118, 0x4000000, 0},
    {252, 0x4000000, 0},      {131, 0x80, 0},           {212, 0x80, 0},           {239, 0x80, 0},
    {246, 0x80, 0},           {273, 0x80, 0},           {136, 0x601000, 2},       {155, 0x8, 0},
    {160, 0x8, 0},            {203, 0x8, 0},            {157, 0x10, 0},           {300, 0x10, 0},
    {348, 0x10, 0},           {358, 0x10, 0},           {161, 0x4080, 0},         {178, 0x800180, 0},
    {179, 0x2000002, 0},      {181, 0x82, 0},           {182, 0x82, 0},           {228, 0x82, 0},
    {301, 0x82, 0},           {217, 0x12, 2},           {235, 0x20000, 0},        {236, 0x601000, 0},
    {237, 0x92, 0},           {251, 0x880, 0},          {261, 0x40, 0},           {275, 0x6, 0},
    {276, 0x4, 0},            {293, 0x8000000, 0},      {357, 0x8000000, 0},      {295, 0x10000000, 0},
    {302, 0x480, 0},          {303, 0x20, 0},           {305, 0x180000, 0},       {308, 0x2000000, 0},
    {345, 0x1000000, 0},      {346, 0x80000000u, 0},    {347, 0x100000, 0},       {351, 0x821C0002, 0},
    {354, 0x80000, 0},        {355, 0x40040000, 0},
};

const UmdPrivateAdapterInfo* umdInfoOf(const AdapterRecord* adapter) {
  return adapter && adapter->info ? reinterpret_cast<const UmdPrivateAdapterInfo*>(adapter->info->umdPrivateAdapterInfo)
                                  : nullptr;
}

// The adapter's description as the chip-interface layer takes it: the PCI
// device id from the kernel's adapter information, the rest unset.
void fillCilAdapterInfo(const AdapterRecord* adapter, CilAdapterDescription* description, CilAdapterInfo* info) {
  *description = {};
  *info = {};
  if (const UmdPrivateAdapterInfo* umd = umdInfoOf(adapter)) {
    description->deviceId = umd->deviceId;
    info->memorySize = umd->localMemorySize;
  }
  info->description = description;
}

uint32_t osVersionOf(const AdapterRecord* adapter) {
  const UmdPrivateAdapterInfo* umd = umdInfoOf(adapter);
  return umd ? umd->osVersion : 0;
}

void freeEngineTables(HwContextHead* hw) {
  for (HwEngineBlock& t : hw->engineBlocks) {
    osFreeMem(t.entries);
    t = {};
  }
}

// cilCreateDevice fills the client kind first; a device that never saw it
// has nothing to destroy.
bool deviceCreated(const CilDevice* device) { return device->clientKind != 0; }

}  // namespace

void hwFeatureFlagsOf(uint32_t profileId, uint32_t* flags, uint32_t* secondWord) {
  *flags = 0;
  *secondWord = 0;
  for (const FeatureRow& row : kFeatureRows) {
    if (row.profileId != profileId) continue;
    *flags = row.flags;
    *secondWord = row.secondWord;
    return;
  }
}

void hwDecideAppFeatures(HwContextHead* hw) {
  if (!hw->appFeatures) return;
  const ProfileRecord* profile = hw->device.profile;
  uint32_t flags = 0;
  uint32_t second = 0;
  hwFeatureFlagsOf(profile ? profile->ruleId : 0, &flags, &second);
  const CilChipClassRecord* chip = hw->device.chipClass;
  if (!chip || (chip->flagWord & kHwChipFlagsFeatureBuffer) != kHwChipFlagsFeatureBuffer)
    flags &= ~kHwFeatureFeatureBuffer;
  hw->appFeatures->flags = flags;
  hw->appFeatures->flags2 = second;
}

BOOL hwInitContextMemory(HwContextHead* hw) {
  const uint32_t id = hwStateBufferCounter | kKernelBufferIdBit;
  uint32_t descriptor[4] = {id, 0, 0, 0};
  if (hw->cmContext && cmQueryContextBufferInfo(hw->cmContext, descriptor)) {
    // The kernel keeps the buffer: only its id and size word are ours.
    hw->stateBufferKernelSize = descriptor[2];
    if (hw->stateBufferKernelSize == 0) return FALSE;
    hw->stateBufferId = static_cast<int32_t>(id);
    ++hwStateBufferCounter;
    return TRUE;
  }
  void* block = nullptr;
  if (osAllocMem(sizeof(CilAllocRecord), kOsTagPool, &block) != kOsMemOk) {
    osDebugPrint(1, kAllocFailed);
    return FALSE;
  }
  hw->stateBuffer = static_cast<CilAllocRecord*>(block);
  const uint32_t bytes =
      cilChipClassOf(&hw->device) == kCilChipClass14 ? kStateBufferBytesClass14 : kStateBufferBytes;
  // The per-draw chip-image dump locks this buffer to copy it out; the
  // kernel refuses a lock of memory the CPU cannot see, so with the dump on
  // the buffer is made CPU-visible.
  const uint32_t flags =
      kStateBufferFlags | (hw->device.settings.ZTGDW_DumpChipImagePerDraw ? kCilAllocCpuVisible : 0u);
  CilAllocDesc desc = {bytes, flags, 0, kStateBufferKind, nullptr, hw->stateBuffer, 1, 0};
  if (cilAllocGpuMemory(&desc, &hw->device) < 0 || !hw->stateBuffer->allocation) return FALSE;
  hw->stateBufferId = static_cast<int32_t>(hwStateBufferCounter & ~kKernelBufferIdBit);
  ++hwStateBufferCounter;
  return TRUE;
}

namespace {

void freeStateBuffer(HwContextHead* hw, bool registered) {
  if (!hw->stateBuffer) return;
  if (hw->stateBuffer->allocation) {
    cilTouchAllocations(&hw->device, hw->stateBuffer, 1);
    AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
    if (registered && info && info->adapterCmContext) {
      cmRemoveHwContextBuffers(info->adapterCmContext, static_cast<D3DKMT_HANDLE>(hw->stateBufferId));
    }
  }
  cilFreeGpuMemory(hw->stateBuffer, &hw->device);
  osFreeMem(hw->stateBuffer);
  hw->stateBuffer = nullptr;
}

void freeAllocation(HwContextHead* hw, CilAllocRecord** record) {
  if (!*record) return;
  cilFreeGpuMemory(*record, &hw->device);
  osFreeMem(*record);
  *record = nullptr;
}

}  // namespace

void hwFreeContextMemory(HwContextHead* hw) {
  // A state buffer that exists was registered with the kernel: set-up
  // frees one whose registration failed.
  freeStateBuffer(hw, true);
  hw->stateBufferId = -1;
  hw->stateBufferKernelSize = 0;
  freeAllocation(hw, &hw->featureBuffer);
  if (deviceCreated(&hw->device)) {
    cilDestroyDevice(nullptr, &hw->device);
    hw->device.clientKind = 0;
  }
  osFreeMem(hw->appFeatures);
  hw->appFeatures = nullptr;
  // A command context still bound to this context must not keep its tables.
  CmContext* cm = hw->cmContext;
  if (cm && cm->boundHwContext == reinterpret_cast<HwContext*>(hw)) {
    cm->boundHwContext = nullptr;
    cm->bound = 0;
    for (CmEngine& e : cm->engines) e.slotTable = nullptr;
  }
  freeEngineTables(hw);
}

BOOL hwSetupContextDevice(GlContext* gc, HwContextHead* hw) {
  AdapterInfo* info = hw->adapter ? hw->adapter->info : nullptr;
  if (!info || !info->adapterCmContext) return FALSE;
  if (!gc) {
    cmBindAdapterContext(hw);
    hw->services = icdServiceTableTemplate;
  } else {
    hw->cmContext = info->adapterCmContext;
    hw->services = gc->services;
  }
  CmContext* cm = hw->cmContext;
  hwInitSplitState(hw);

  // The adapter's description as opening filled it; built from the kernel's
  // adapter information when opening left it empty.
  CilAdapterDescription description;
  CilAdapterInfo cilInfo;
  if (info->cilAdapterInfo.description) {
    cilInfo = info->cilAdapterInfo;
  } else {
    fillCilAdapterInfo(hw->adapter, &description, &cilInfo);
  }
  const uint32_t engines = cm->engineCount ? cm->engineCount : 1;
  const CilCreateRequest request = {kChipFamilyGl, {osVersionOf(hw->adapter), 0, 0}, cm, engines, &cilInfo,
                                    &hw->device, {0, 0}, &hwGlOptionBlock};
  if (cilCreateDevice(&request) < 0) return FALSE;
  hw->device.cmContext = cm;

  void* block = nullptr;
  if (osAllocMem(sizeof(HwAppFeatures), kOsTagPool, &block) != kOsMemOk) {
    osDebugPrint(1, kAllocFailed);
    return FALSE;
  }
  hw->appFeatures = static_cast<HwAppFeatures*>(block);
  hw->appFeatures->profile = hw->device.profile;
  hw->engineCount = cmQueryEngineCount(cm);
  if (hw->engineCount > kHwMaxEngines) hw->engineCount = kHwMaxEngines;

  CmBufferEvent sizeRequest = {kCmBufferQuery, 0, nullptr, 0};
  cmRefillBuffer(cm, &sizeRequest);
  for (uint32_t i = 0; i < hw->engineCount; ++i) {
    void* table = nullptr;
    const uint32_t bytes = sizeRequest.dwords * static_cast<uint32_t>(sizeof(CmSlotEntry));
    if (osAllocMem(bytes, kOsTagPool, &table) != kOsMemOk) {
      osDebugPrint(1, kAllocFailed);
      return FALSE;
    }
    hw->engineBlocks[i].entries = static_cast<CmSlotEntry*>(table);
    hw->engineBlocks[i].count = sizeRequest.dwords;
  }

  if (!gc) {
    // The adapter context keeps the context-state buffer the kernel saves
    // the chip state in; without it the set-up fails.
    if (!hwInitContextMemory(hw)) return FALSE;
    if (hw->stateBufferId >= 0 &&
        !cmAddHwContextBuffers(info->adapterCmContext, static_cast<D3DKMT_HANDLE>(hw->stateBufferId))) {
      freeStateBuffer(hw, false);
      hw->stateBufferId = -1;
      return FALSE;
    }
    cmResetEngines(hw->cmContext);
  }
  return TRUE;
}

// The process-wide lock around state shared by all contexts; counted: the
// first context sets it up, the last deletes it.
IcdLock HwSharedStateLock = {};

int32_t hwCreateContext(GlContext* gc) {
  auto* hw = static_cast<HwContext*>(gc->services.calloc(gc, 1, sizeof(HwContext)));
  if (!hw) return FALSE;
  gc->hw.device.hwContext = hw;
  hw->services = gc->services;
  hw->adapterIndex = gc->services.adapterIndex;
  hw->adapter = gc->services.adapter;
  // stateBufferId stays 0: the buffers of a GL context name the kernel
  // context's own state buffer.

  // A context whose device did not set up never exists: its first
  // make-current would otherwise run on an uninitialised device.
  if (!hwSetupContextDevice(gc, hwHeadOf(hw))) {
    hwFreeContextMemory(hwHeadOf(hw));
    gc->services.free(gc, hw);
    gc->hw.device.hwContext = nullptr;
    return FALSE;
  }
  // The stage records come before the function table: a stage without its
  // constant memory cannot draw, and the context fails with nothing filled in.
  if (!hwInitShaderStates(hw, gc)) {
    hwFreeShaderStates(hw);
    hwFreeContextMemory(hwHeadOf(hw));
    gc->services.free(gc, hw);
    gc->hw.device.hwContext = nullptr;
    return FALSE;
  }
  hwInitFunctionTable(gc);

  for (float& h : hw->half) h = 0.5f;
  hw->one = 1.0f;
  hw->chipReady = 0;
  hw->drawEncoderDirty = kDrawEncodersAll;

  hw->vertexPipelineMode = kHwPipelineFixed;
  hw->geometryShaderBinding = nullptr;
  hw->fragmentPipelineMode = kHwPipelineFixed;
  std::memset(hw->pipelineFlags, 0, sizeof(hw->pipelineFlags));
  hw->previousPipelineModes = {};
  for (int32_t& w : hw->pipelineWords) w = -1;
  std::memset(hw->pipelineBytes, 0, sizeof(hw->pipelineBytes));
  for (HwRegWriteTemplate& t : hw->regWriteTemplates) t = {3, 0x25002C01, 0, 0x7FFFFFFF};

  hwInitBatchCapture(hw);
  ffeLightingGenerator = ffeGenerateLighting;
  ffeInitContext(gc, hw);
  // The pixel program cache and the pixel constants. A context whose cache
  // could not be had draws without generated pixel programs.
  ffeInitFragmentState(gc, hw);
  ffeClearStateBlock(gc);
  ffeInitProgramState(gc);

  hwCreateOutputStateCache(hw);
  hwDecideAppFeatures(hwHeadOf(hw));
  hwEnableGlExtensions(gc);

  // The eight default texture objects get their back-end records now; one
  // that cannot be had is made at the texture's first use.
  for (TextureObject& t : gc->defaultTextures) hwBindTexture(gc, &t);
  // The vertex format table of every context's streams, built by the first.
  hwInitVertexFormatTable();
  std::memset(hw->drawState, 0, sizeof(hw->drawState));
  hwCreateStreamOutCounters(hw);

  gc->services.initLock(&HwSharedStateLock);
  hw->sharedLockHeld = 1;
  if (hw->adapter && hw->adapter->info) ++hw->adapter->info->liveContexts;
  return TRUE;
}

int32_t hwDestroyContext(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return TRUE;
  if (hw->sharedLockHeld) gc->services.deleteLock(&HwSharedStateLock);
  hwReleaseQueryLists(gc, hw);
  hwDestroyStreamOutCounters(hw);
  hwReleaseBatchCapture(hw);
  hwReleaseVertexNumbers(hw);
  hwFreeContextTextures(gc, hw);
  hwReleaseSoftwareInput(gc);
  ffeFreeFragmentState(gc, hw);
  hwDestroyOutputStateCache(hw);
  osHashDestroy(hw->linkageCache);
  hw->linkageCache = nullptr;
  ffeFreeContext(gc, hw);
  ffeFreeProgramState(gc);
  hwFreeShaderStates(hw);
  hwReleaseAdjacencyGeometryShaders(hw, gc);
  hwFreeDrawBindingTable(gc, hw);
  if (hw->stateImage.allocation) cilFreeGpuMemory(&hw->stateImage, &hw->device);
  hwFreeContextMemory(hwHeadOf(hw));
  if (hw->adapter && hw->adapter->info && hw->adapter->info->liveContexts > 0) --hw->adapter->info->liveContexts;
  gc->services.free(gc, hw);
  gc->hw.device.hwContext = nullptr;
  return TRUE;
}

void hwSubmitAndFlush(HwContextHead* hw) {
  cmSubmitBuffer(hw->cmContext);
  if (hwMultiGpuSwitch) cilFlushAndSubmit(&hw->device);
}

uint32_t cmMakeRegWriteHeader25(uint32_t count, uint32_t group, uint32_t index) {
  return 0x25000001u | ((count - 1) << 16 & 0xFFFFFF) | (group << 10 & 0x7FFF) | (index * 4 & 0x3FF);
}

}  // namespace zticd
