// Stand-in of the control interface's escape dispatcher: a small table
// answers the client driver's private escapes with fixed values, the HW
// context buffers a client adds and removes are kept in its device's list,
// and every call is recorded. The control-interface code replaces this file.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/ddi_table.h"
#include "adapter/ztgm_os.h"
#include "gpu/kmd_gpu.h"

#include <dxgk/dxgk_memory.h>

namespace {

struct StubEscapeAnswer {
  uint32_t type;
  uint32_t code;
  NTSTATUS status;
  bool answerAdapterSlot;  // word 4 = the adapter's slot in the adapter list
  uint32_t word4;
  uint32_t word6;
};

constexpr StubEscapeAnswer kStubEscapes[] = {
    {1, 12, STATUS_SUCCESS, false, 1, 0},                 // one engine
    {1, 13, STATUS_SUCCESS, false, 0, 0},                 // kernel context value
    {1, 16, STATUS_SUCCESS, false, 0, 0},                 // one more client
    {1, 17, STATUS_SUCCESS, false, 0, 0},                 // one client less
    {1, 20, STATUS_SUCCESS, false, 0, 0},                 // context's shared block (none yet)
    {1, 24, STATUS_SUCCESS, false, 0, 0},                 // no second memory segment
    {1, 28, STATUS_SUCCESS, true, 0, 0},                  // adapter index
    {1, 0x8000000, STATUS_INVALID_PARAMETER, false, 0, 0},  // unknown to this driver
};

constexpr ULONG kEscapeShort = 24;
constexpr ULONG kEscapeLong = 40;
constexpr uint32_t kEscapeTypeGeneral = 1;
constexpr uint32_t kCodeAddHwContextBuffer = 6;
constexpr uint32_t kCodeRemoveHwContextBuffer = 7;
// A device keeps at most as many HW context buffers as the largest slot table
// the submission path rotates through; a client asking for more is refused.
constexpr uint32_t kMaxHwContextBuffersPerDevice = kMaxHwContextSlots;

// The HW context buffers a client registers are kept in its device's list,
// owned by the node ordinal and engine affinity of the context the escape
// names: Render finds the buffer a command buffer's header names there.
NTSTATUS addHwContextBuffer(const DXGKARG_ESCAPE* args, uint32_t id) {
  auto* context = static_cast<KmdContext*>(args->hContext);
  if (!args->hDevice || !context || context->device != args->hDevice || id == 0) return STATUS_INVALID_PARAMETER;
  KmdDevice* device = context->device;
  uint32_t count = 0;
  for (HwContextBuffer* b = device->hwContextBuffers; b; b = b->next, ++count) {
    if (b->id == id && b->ownerNode == context->nodeOrdinal && b->ownerAffinity == context->engineAffinity) {
      return STATUS_SUCCESS;
    }
  }
  if (count >= kMaxHwContextBuffersPerDevice) return STATUS_INSUFFICIENT_RESOURCES;
  auto* node = static_cast<HwContextBuffer*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(HwContextBuffer), ZTGM_POOL_TAG));
  if (!node) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(node, 0, sizeof(*node));
  node->id = id;
  node->ownerNode = context->nodeOrdinal;
  node->ownerAffinity = context->engineAffinity;
  node->next = device->hwContextBuffers;
  device->hwContextBuffers = node;
  return STATUS_SUCCESS;
}

NTSTATUS removeHwContextBuffer(const DXGKARG_ESCAPE* args, uint32_t id) {
  auto* context = static_cast<KmdContext*>(args->hContext);
  if (!args->hDevice || !context || context->device != args->hDevice) return STATUS_INVALID_PARAMETER;
  KmdDevice* device = context->device;
  for (HwContextBuffer** link = &device->hwContextBuffers; *link; link = &(*link)->next) {
    HwContextBuffer* b = *link;
    if (b->id != id || b->ownerNode != context->nodeOrdinal || b->ownerAffinity != context->engineAffinity) continue;
    *link = b->next;
    GpuAdapterState& gpu = device->adapter->gpu;
    if (b->hwContextId != 0 && b->hwContextId == gpu.currentHwContextId) {
      gpu.currentHwContextId = 0;
      gpu.currentHwContextAddress = 0;
    }
    ZtgmFreePool(b);
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

}  // namespace

NTSTATUS ZtgEscape(const HANDLE hAdapter, const struct _DXGKARG_ESCAPE* args) {
  ZTG_PRINT(2, "ZtgEscape() entered.\n");
  ZtgmStubRecord("ZtgEscape");
  if (!args || !args->pPrivateDriverData || (args->PrivateDriverDataSize != kEscapeShort &&
                                            args->PrivateDriverDataSize != kEscapeLong)) {
    return STATUS_INVALID_PARAMETER;
  }
  uint32_t words[10] = {};
  std::memcpy(words, args->pPrivateDriverData, args->PrivateDriverDataSize);
  if (words[0] == kEscapeTypeGeneral && words[1] == kCodeAddHwContextBuffer) return addHwContextBuffer(args, words[2]);
  if (words[0] == kEscapeTypeGeneral && words[1] == kCodeRemoveHwContextBuffer) {
    return removeHwContextBuffer(args, words[2]);
  }
  for (const StubEscapeAnswer& answer : kStubEscapes) {
    if (answer.type != words[0] || answer.code != words[1]) continue;
    if (answer.status == STATUS_SUCCESS && args->PrivateDriverDataSize == kEscapeLong) {
      const auto* adapter = static_cast<const AdapterContext*>(hAdapter);
      words[4] = answer.answerAdapterSlot ? adapter->listSlot : answer.word4;
      words[6] = answer.word6;
      std::memcpy(args->pPrivateDriverData, words, kEscapeLong);
    }
    return answer.status;
  }
  return STATUS_NOT_IMPLEMENTED;
}
