// Constant buffers and their upload.
#include "cil/cil_constants.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_locked_copy.h"
#include "cil/cil_slot_pool.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"

namespace zticd {

namespace {

constexpr uint32_t kSmallConstants = 16 * 1024;

struct StageInfo {
  uint32_t kind;        // buffer kind and driver id of the reference
  uint32_t updateCode;  // resource-update stage code
  uint32_t packetCode;  // constant-packet stage code
  uint32_t header;      // one-register write of the constant address
};

StageInfo stageOf(const CilConstantBlock* block) {
  if (block->typeWord == kCilPixelShaderType) return {33, 0xD, 12, 0x25000000u | 13u << 10 | 14u << 2};
  if (block->typeWord == kCilVertexShaderType) return {18, 0xA, 3, 0x25000000u | 10u << 10 | 82u << 2};
  return {24, 0xA, 3, 0x25000000u | 10u << 10 | 158u << 2};
}

uint32_t allGpus(const CilDevice* device) { return (1u << device->gpuCount) - 1; }

}  // namespace

HRESULT cilAllocConstantBuffer(CilConstantBlock* block, CilDevice* device) {
  // CPU-visible (0x40): large constants are copied in through a lock, which
  // the kernel grants only on CPU-visible allocations.
  const uint32_t flags = 0x46u | (block->size > kSmallConstants ? 0x10u : 0u);
  CilAllocDesc desc = {block->size + 8, flags, 0, stageOf(block).kind, nullptr, &block->allocation, 1, 0};
  return cilAllocGpuMemory(&desc, device);
}

HRESULT cilUploadConstants(CilDevice* device, CilConstantBlock* block, uint32_t** cursor) {
  if (block->allocation.allocation && !block->dirty) return 0;
  HRESULT status = 0;
  if (!block->allocation.allocation) {
    status = cilAllocConstantBuffer(block, device);
    if (status < 0) return status;
  }
  const StageInfo stage = stageOf(block);
  if (device->gpuCount == 1 && block->size <= kSmallConstants && !osAlternativeHook) {
    CilUpdateRequest update = {};
    update.target = &block->allocation;
    update.flags = 0x100u | stage.updateCode;
    update.source = block->data;
    update.byteCount = block->size;
    status = cilUpdateResourceData(&update, device, cursor);
  } else {
    status = cilCopyTerminatedThroughLock(device, &block->allocation, block->data, block->size);
  }
  if (status < 0) return status;
  block->dirty = 0;

  CmContext* context = device->cmContext;
  const bool linked = device->linkedGpuCount > 1;
  if (!cursor) {
    const uint32_t mask = context->engineMask;
    if (linked) context->engineMask = allGpus(device);
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, 28 + 3 * ((block->size + 256) / 256), 1, 4, &position, {0, 0}};
    if (cmReserveSpace(context, &request) < 0) {
      context->engineMask = mask;
      return kCilFail;
    }
    uint32_t* p = position;
    scEmitConstantPackets(device, stage.packetCode, &block->allocation, block->size, 0, &p);
    block->gpuPendingMask = 0;
    CmSpaceRequest commit = {0, static_cast<uint32_t>(p - position), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
    context->engineMask = mask;
    return 0;
  }
  scEmitConstantPackets(device, stage.packetCode, &block->allocation, block->size, 0, cursor);
  if (linked) block->gpuPendingMask = allGpus(device) & ~context->engineMask;
  uint32_t* p = *cursor;
  cmAddAllocationRef(context, stage.kind, p, block->allocation.allocation, 0, 0, 0, 1);
  p[0] = stage.header;
  p[1] = block->allocation.addressWord;
  *cursor = p + 2;
  return 0;
}

}  // namespace zticd
