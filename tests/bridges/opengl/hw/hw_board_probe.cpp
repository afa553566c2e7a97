/*
 * Sets up a second adapter for the tests and reads back the kernel driver's context buffer ids,
 * using plain integers and vectors at its interface.
 */
#include "hw_board_probe.h"

#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "gpu/kmd_gpu.h"

bool hwProbeAddSecondBoard(uint16_t deviceId) {
  ztplat::AdapterBoard board = ztplat::adapterDefaultBoard();
  board.bus = 2;
  board.rootPortDevice = 2;
  board.deviceId = deviceId;
  board.mmioBase = 0xFC000000u;
  board.videoMemoryBase = 0xA0000000u;
  board.memorySize = 128ull << 20;
  board.primary = false;
  ztplat::ZtAdapter* hardware = ztplat::adapterCreate(board);
  if (!hardware) return false;
  ztplat::DxgkAdapter* adapter = nullptr;
  // The adapter is started only if adding it succeeded, since the add call supplies the pointer.
  return ztplat::dxgkAddAdapter(hardware, &adapter) == STATUS_SUCCESS &&
         ztplat::dxgkStartAdapter(adapter) == STATUS_SUCCESS;
}

std::vector<uint32_t> hwProbeHwContextBuffers(uint32_t hContext) {
  std::vector<uint32_t> ids;
  const auto* context = static_cast<const KmdContext*>(ztplat::dxgkDriverHandle(hContext));
  if (!context) return ids;
  // The list belongs to the device, so buffers of its other contexts are filtered out.
  for (const HwContextBuffer* b = context->device->hwContextBuffers; b; b = b->next) {
    if (b->ownerNode == context->nodeOrdinal && b->ownerAffinity == context->engineAffinity) ids.push_back(b->id);
  }
  return ids;
}
