// The kernel services of the client driver's escapes: 24- and 40-byte
// records of 32-bit words {type, code, arguments...}, answered in place, and
// the 520-byte performance-counter read. Nothing is written beyond the
// record's own size; a code whose results need the 40-byte form is refused
// in a 24-byte record.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"
#include "gpu/kmd_gpu.h"

#include <dxgk/dxgk_memory.h>

namespace {

constexpr uint32_t kTypeGeneral = 1;
constexpr uint32_t kTypeDeviceSetup = 2;
constexpr uint32_t kShortWords = 6;
constexpr uint32_t kLongWords = 10;
// The chip whose clocks are accounted per process (code 22).
constexpr uint16_t kDevicePerProcessClocks = 0x10CF;
// A device keeps at most as many HW context buffer nodes as the largest slot
// table the submission path rotates through: a client cannot grow the
// non-paged pool without bound.
constexpr uint32_t kMaxHwContextBuffersPerDevice = kMaxHwContextSlots;

struct Escape {
  AdapterContext* adapter;
  const DXGKARG_ESCAPE* args;
  uint32_t* words;
  uint32_t count;  // 6 or 10
};


KmdDevice* callingDevice(const Escape& e) { return static_cast<KmdDevice*>(e.args->hDevice); }
KmdContext* callingContext(const Escape& e) { return static_cast<KmdContext*>(e.args->hContext); }

NTSTATUS addHwContextBuffer(const Escape& e) {
  const uint32_t id = e.words[2];
  ZTG_PRINT(2, "Add HWCtxBuffer: %d\n", id);
  KmdDevice* device = callingDevice(e);
  KmdContext* context = callingContext(e);
  if (!device || !context) return STATUS_SUCCESS;
  if (context->device != device) return STATUS_INVALID_PARAMETER;
  uint32_t count = 0;
  for (HwContextBuffer* b = device->hwContextBuffers; b; b = b->next) ++count;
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

NTSTATUS removeHwContextBuffer(const Escape& e) {
  const uint32_t id = e.words[2];
  ZTG_PRINT(2, "Remove HWCtxBuffer: %d\n", id);
  KmdDevice* device = callingDevice(e);
  KmdContext* context = callingContext(e);
  if (!device || !context) return STATUS_SUCCESS;
  if (context->device != device) return STATUS_INVALID_PARAMETER;
  for (HwContextBuffer** link = &device->hwContextBuffers; *link; link = &(*link)->next) {
    HwContextBuffer* b = *link;
    if (b->id != id || b->ownerNode != context->nodeOrdinal || b->ownerAffinity != context->engineAffinity) continue;
    *link = b->next;
    GpuAdapterState& gpu = e.adapter->gpu;
    if (b->hwContextId != 0 && b->hwContextId == gpu.currentHwContextId) {
      gpu.currentHwContextId = 0;
      gpu.currentHwContextAddress = 0;
    }
    ZtgmFreePool(b);
    return STATUS_SUCCESS;
  }
  return STATUS_SUCCESS;
}

uint32_t chainedAdapters(const AdapterContext* adapter) {
  uint32_t n = 0;
  for (const AdapterContext* a = adapter->chainHead; a; a = a->chainNext) ++n;
  return n == 0 ? 1 : n;
}

// The codes that answer in words 6 and beyond.
bool needsLongForm(uint32_t type, uint32_t code) {
  if (type == kTypeGeneral) return code == 8 || code == 9 || code == 18 || code == 19 || code == 25;
  return code == 1 || code == 5;
}

NTSTATUS generalEscape(const Escape& e) {
  AdapterContext* a = e.adapter;
  uint32_t* w = e.words;
  ControlAdapterState& control = a->control;
  switch (w[1]) {
    case 5: {
      const uint32_t gpu = a->gpu.engine.fencePageGpu;
      if (gpu == 0) return STATUS_UNSUCCESSFUL;
      w[4] = gpu;
      w[5] = 0;
      return STATUS_SUCCESS;
    }
    case 6: return addHwContextBuffer(e);
    case 7: return removeHwContextBuffer(e);
    case 10: return ZtgmRegisterDeviceEvent(a, e.args->hDevice, w[2]);
    case 11: ZtgmDeactivateDeviceEvent(a, e.args->hDevice, w[2]); return STATUS_SUCCESS;
    case 12: w[4] = chainedAdapters(a); return STATUS_SUCCESS;
    // The shared blocks live above 4 GB here: no 32-bit word can name them,
    // and the client reads 0 as "none".
    case 13:
    case 20: w[4] = 0; return STATUS_SUCCESS;
    case 14:
    case 16: ++control.activityCounts[w[1] == 14 ? 0 : 1]; return STATUS_SUCCESS;
    case 15:
    case 17: {
      uint32_t& count = control.activityCounts[w[1] == 15 ? 0 : 1];
      if (count != 0) --count;
      return STATUS_SUCCESS;
    }
    case 22:
      if (a->deviceId == kDevicePerProcessClocks) ZtgmPerProcessClockAccount(a);
      return STATUS_SUCCESS;
    case 24: w[4] = a->gpu.apertureSegmentId != 0 ? 1 : 0; return STATUS_SUCCESS;
    // The client names its adapter by this word.
    case 28: w[4] = a->listSlot; return STATUS_SUCCESS;
    // Mapped areas, fence slots, page tracking and regions: not
    // served yet.
    case 0: case 1: case 2: case 3: case 4: case 8: case 9:
    case 18: case 19: case 21: case 25: case 26: case 27:
      return static_cast<NTSTATUS>(0xC0000002u);
    default: return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS deviceSetupEscape(const Escape& e) {
  AdapterContext* a = e.adapter;
  uint32_t* w = e.words;
  switch (w[1]) {
    case 0:
      if (a->mmioBase) {
        auto* reg = reinterpret_cast<volatile ULONG*>(a->mmioBase + 0x8540);
        WRITE_REGISTER_ULONG(reg, READ_REGISTER_ULONG(reg) | 0x4);
      }
      return STATUS_SUCCESS;
    case 4: {
      ULONG clock = 0;
      ZtgmGetClock(a, 4, &clock);
      w[4] = clock;
      return STATUS_SUCCESS;
    }
    // Code 5 (segment ids and feature words) stays unanswered: with the
    // segment ids the client moves its local allocations to the aperture.
    case 1: case 2: case 3: case 5: case 44: case 45:
      return static_cast<NTSTATUS>(0xC0000002u);
    default: return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS ZtgmUmdEscape(AdapterContext* adapter, const DXGKARG_ESCAPE* args) {
  const uint32_t count = args->PrivateDriverDataSize / 4;
  auto* device = static_cast<KmdDevice*>(args->hDevice);
  // A device of another process is not the caller's to act on.
  if (device && device->ownerProcessId != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PsGetCurrentProcessId()))) {
    return STATUS_INVALID_PARAMETER;
  }
  uint32_t words[kLongWords] = {};
  std::memcpy(words, args->pPrivateDriverData, count * 4);
  const uint32_t type = words[0];
  if (type != kTypeGeneral && type != kTypeDeviceSetup) return STATUS_INVALID_PARAMETER;
  if (count == kShortWords && needsLongForm(type, words[1])) return STATUS_INVALID_PARAMETER;
  Escape e = {adapter, args, words, count};
  const NTSTATUS status = type == kTypeGeneral ? generalEscape(e) : deviceSetupEscape(e);
  std::memcpy(args->pPrivateDriverData, words, count * 4);
  return status;
}

NTSTATUS ZtgmPerfCounterEscape(AdapterContext* adapter, const DXGKARG_ESCAPE* args) {
  auto* record = static_cast<uint8_t*>(args->pPrivateDriverData);
  ZtgmWaitForEngineIdle(adapter);
  if (!adapter->mmioBase) return STATUS_SUCCESS;
  auto reg = [adapter](uint32_t offset) { return reinterpret_cast<volatile UCHAR*>(adapter->mmioBase + offset); };
  uint32_t request = 0;
  std::memcpy(&request, record, sizeof(request));
  WRITE_REGISTER_UCHAR(reg(0x862A), 0x42);
  if (request == 0) {
    WRITE_REGISTER_UCHAR(reg(0x8B6C), 0x80);
    return STATUS_SUCCESS;
  }
  WRITE_REGISTER_UCHAR(reg(0x8B6C), 0);
  constexpr uint32_t kCounterRegisters[11] = {0x8B6D, 0x8B6E, 0x8B6F, 0x8B70, 0x8B71, 0x8B72,
                                              0x8B73, 0x8B74, 0x8B75, 0x8B76, 0x8B7F};
  for (uint32_t g = 0; g < 4; ++g) {
    // The group number does not reach the register: every group reads the
    // counters of selection 2.
    WRITE_REGISTER_UCHAR(reg(0x862A), 2);
    for (uint32_t j = 0; j < 8; ++j) {
      WRITE_REGISTER_UCHAR(reg(0x8B6C), static_cast<UCHAR>(j));
      for (uint32_t k = 0; k < 11; ++k) record[8 + 128 * g + 8 * k + j] = READ_REGISTER_UCHAR(reg(kCounterRegisters[k]));
    }
  }
  return STATUS_SUCCESS;
}
