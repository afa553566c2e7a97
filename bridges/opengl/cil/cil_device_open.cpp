// Post-open set-up of a chip-interface device: the default-state buffer, the
// chip's register defaults loaded into it, and the four 64 KB buffers.
#include "cil/cil_device_open.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "chip/cil_state_image.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

HRESULT allocBuffer(CilDevice* device, CilAllocRecord* record, uint32_t size) {
  CilAllocDesc desc = {size, kCilDefaultBufferFlags, 0, kCilDeviceBufferKind, nullptr, record, 1, 0};
  return cilAllocGpuMemory(&desc, device);
}

void freeBuffer(CilDevice* device, CilAllocRecord* record) {
  if (record->allocation || record->instances) cilFreeGpuMemory(record, device);
}

// One pointer to the default-state buffer: a control word, the buffer
// address plus the offset (patched by the kernel) and a mask.
void pointAt(CmContext* context, CilAllocRecord* buffer, uint32_t controlWord, uint32_t offset, uint32_t mask,
             uint32_t** cursor) {
  uint32_t* p = *cursor;
  cmAddAllocationRef(context, kCilDefaultStateDriverId, p, buffer->allocation, 0, 1, offset, 1);
  p[0] = controlWord;
  p[1] = buffer->addressWord + offset;
  p[2] = mask;
  *cursor = p + 3;
}

}  // namespace

HRESULT cilLoadRegisterDefaults(CilDevice* device) {
  if (!device->registerDefaultsOn) return 0;
  if (!device->defaultBuffers || !device->defaultBuffers->defaultState.allocation) return kFail;
  CmContext* context = device->cmContext;
  CilAllocRecord* buffer = &device->defaultBuffers->defaultState;
  uint32_t count = 0;
  const CilRegisterDefaultBlock* blocks = cilRegisterDefaultBlocks(cilChipClassOf(device), &count);

  const uint32_t mask = context->engineMask;
  if (device->linkedGpuCount > 1) context->engineMask = (1u << device->gpuCount) - 1;
  uint32_t* position = nullptr;
  // One allocation (the buffer); a patch per block update and per pointer.
  CmSpaceRequest request = {0, kCilRegisterDefaultsReserve, 1, count + 2, &position, {0, 0}};
  if (cmReserveSpace(context, &request) < 0) {
    context->engineMask = mask;
    return kFail;
  }
  uint32_t* p = position;
  HRESULT status = 0;
  for (uint32_t i = 0; i < count && status >= 0; ++i) {
    CilUpdateRequest update = {};
    update.target = buffer;
    update.targetOffset = blocks[i].offset;
    update.flags = blocks[i].updateFlags;
    update.source = blocks[i].source;
    update.byteCount = blocks[i].size;
    status = cilUpdateResourceData(&update, device, &p);
  }
  if (status >= 0) {
    pointAt(context, buffer, device->controlWords[12], 512, 0xFFFF0000u, &p);
    pointAt(context, buffer, device->controlWords[3], 256, 0xFFFFFF00u, &p);
  }
  CmSpaceRequest commit = {0, static_cast<uint32_t>(p - position), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(context, &commit);
  if (status >= 0) status = cilFlushAndSubmit(device);
  context->engineMask = mask;
  return status;
}

HRESULT cilDevicePostOpen(CilDevice* device) {
  if (!device->cmContext) return kFail;
  if (!device->defaultBuffers) {
    void* block = nullptr;
    if (osAllocMem(sizeof(CilDefaultBuffers), kOsTagPool, &block) != kOsMemOk) return kOutOfMemory;
    device->defaultBuffers = static_cast<CilDefaultBuffers*>(block);
  }
  CilDefaultBuffers* buffers = device->defaultBuffers;
  if (!buffers->defaultState.allocation) {
    HRESULT status = allocBuffer(device, &buffers->defaultState, kCilDefaultStateBufferSize);
    if (status < 0) return status;
    // The default-state buffer is the device's blit buffer: the 3D-engine
    // blits write their vertices into it and run the programs it holds.
    device->blitBuffer = &buffers->defaultState;
    cilBuildDefaultStateImage(device->defaultStateImage, cilChipClassOf(device));
    cilApplyImageFamilyFixes(device->defaultStateImage, device->clientKind);
    status = cilLoadRegisterDefaults(device);
    if (status < 0) return status;
  }
  if (!buffers->constants[0].allocation) {
    for (uint32_t i = 0; i < kCilConstantBufferCount; ++i) {
      const HRESULT status = allocBuffer(device, &buffers->constants[i], kCilConstantBufferSize);
      if (status >= 0) continue;
      for (uint32_t j = 0; j < i; ++j) freeBuffer(device, &buffers->constants[j]);
      return status;
    }
    CilUpdateRequest update = {};
    update.target = &buffers->constants[0];
    update.flags = kCilConstantBlockUpdateFlags;
    update.source = kCilPlaceholderConstantBlock;
    update.byteCount = kCilConstantBufferSize;
    const HRESULT status = cilUpdateResourceData(&update, device, nullptr);
    if (status < 0) return status;
    // The block is larger than an inline upload: its copy goes out now, so
    // that its staging allocation does not wait for the next submission.
    cmSubmitBuffer(device->cmContext);
  }
  return 0;
}

void cilFreeDefaultBuffers(CilDevice* device) {
  CilDefaultBuffers* buffers = device->defaultBuffers;
  if (!buffers) return;
  if (device->blitBuffer == &buffers->defaultState) device->blitBuffer = nullptr;
  freeBuffer(device, &buffers->defaultState);
  for (CilAllocRecord& record : buffers->constants) freeBuffer(device, &record);
  osFreeMem(buffers);
  device->defaultBuffers = nullptr;
}

}  // namespace zticd
