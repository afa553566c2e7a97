// The escape DDI: tells the three senders apart by the private data's size
// (the control utility's 36-byte "UTIL" header, the client driver's 24- and
// 40-byte records and 520-byte counter read, the 32-byte video escapes),
// checks the utility header and its buffers, runs the handler and turns its
// status into the utility's result word, all under an exception guard.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/hd_audio_codecs.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

#include <dxgk/dxgk_memory.h>

namespace {

constexpr UCHAR kPort80EscapeEntry = 0x20;
constexpr UCHAR kPort80EscapeExit = 0x21;
constexpr uint32_t kResultDone = 0x40000000u;
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
constexpr NTSTATUS kStatusNotCommitted = static_cast<NTSTATUS>(0xC000002Du);
constexpr NTSTATUS kStatusStaleModeset = static_cast<NTSTATUS>(0xC01E0320u);
constexpr NTSTATUS kStatusModeAlreadyInModeset = static_cast<NTSTATUS>(0xC01E0314u);
constexpr NTSTATUS kStatusInvalidVidpn = static_cast<NTSTATUS>(0xC01E0303u);
constexpr NTSTATUS kStatusPnpRestartEnumeration = static_cast<NTSTATUS>(0xC00002CEu);
constexpr NTSTATUS kStatus80000000 = static_cast<NTSTATUS>(0x80000000u);
constexpr uint32_t kSubCodeHardwareAccessA = 107;
constexpr uint32_t kSubCodeHardwareAccessB = 207;

void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

typedef NTSTATUS (*UtilHandlerFn)(AdapterContext* adapter, UtilEscape* header);
struct UtilHandlerRow {
  uint32_t code;
  UtilHandlerFn handler;
};
constexpr UtilHandlerRow kUtilHandlers[] = {
    {0x0008, ZtgEscQueryCaps},
    {0x2884, ZtgEscOverlayColor},
    {0x3000, ZtgEscMultiFunction},
    {0x3002, ZtgEscGammaDispatch},
    {0x3003, ZtgEscSupportFunction},
    {0x300C, ZtgEscCRTCalDispatch},
    {0x303D, ZtgEscConfig3D},
    {0x304D, ZtgEscStereo},
    {0x3100, ZtgEscPerfStamp},
    {0x3200, ZtgEscTintraDispatch},
    {0x5000, ZtgEscGrayScaleDispatch},
};

NTSTATUS runUtilHandler(AdapterContext* adapter, UtilEscape* header) {
  switch (header->code) {
    case 0x3110: return STATUS_UNSUCCESSFUL;  // reserved
    case 0x4004:
      return ZtgEscHdmiDispatch(adapter, userAddress(header->input), header->inputLength,
                                userAddress(header->output), header->outputLength)
                 ? STATUS_SUCCESS
                 : static_cast<NTSTATUS>(0x57);
    default: break;
  }
  for (const UtilHandlerRow& row : kUtilHandlers) {
    if (row.code != header->code) continue;
    return row.handler(adapter, header);
  }
  return STATUS_INVALID_PARAMETER;
}

}  // namespace

uint32_t ZtgmUtilityResultWord(NTSTATUS status) {
  switch (status) {
    case STATUS_SUCCESS: return 1;
    case kStatusNotImplemented: return 0xFFFFFFFFu;
    case STATUS_BUFFER_TOO_SMALL: return 8;
    case kStatusStaleModeset: return 0x101;
    case kStatusModeAlreadyInModeset: return 0x201;
    case kStatus80000000: return 0x80000000u;
    case kStatusInvalidVidpn: return 0x801;
    case kStatusPnpRestartEnumeration: return 0x1001;
    default: return 0;
  }
}

namespace {

// A utility escape always answers STATUS_SUCCESS; its outcome is the result
// word. The buffers are checked for the calling process's user space before
// anything reads them; a failed check raises and ends the escape.
NTSTATUS utilityEscape(AdapterContext* adapter, const DXGKARG_ESCAPE* args) {
  auto* header = static_cast<UtilEscape*>(args->pPrivateDriverData);
  if (adapter->sourceCount == 0 || header->view > adapter->sourceCount - 1) header->view = 0;
  if (header->input == 0 || header->inputLength == 0 || (header->output == 0 && header->outputLength != 0)) {
    header->code = kResultDone;
    return STATUS_SUCCESS;
  }
  ProbeForRead(userAddress(header->input), header->inputLength, 1);
  if (header->outputLength != 0) ProbeForWrite(userAddress(header->output), header->outputLength, 1);
  uint32_t subCode = 0;
  if (header->inputLength >= 4) std::memcpy(&subCode, userAddress(header->input), sizeof(subCode));
  ControlAdapterState& control = adapter->control;
  control.utilityEscapeInProgress = 1;
  // The handler's status block is the DDI's own, zeroed (the header's
  // 32-bit word cannot name a kernel address: the word is cleared).
  control.utilityStatus = {};
  header->statusBlock = 0;
  const bool hardwareAccessForm = subCode == kSubCodeHardwareAccessA || subCode == kSubCodeHardwareAccessB;
  if (hardwareAccessForm) header->flags = args->Flags;
  NTSTATUS status;
  try {
    status = runUtilHandler(adapter, header);
  } catch (...) {
    control.utilityEscapeInProgress = 0;
    throw;
  }
  control.utilityEscapeInProgress = 0;
  uint32_t result = ZtgmUtilityResultWord(status);
  if (hardwareAccessForm && status == kStatusNotCommitted) result = 0x4000001u;
  header->code = result | kResultDone;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ZtgEscape(const HANDLE hAdapter, const struct _DXGKARG_ESCAPE* args) {
  ZTG_PRINT(2, "ZtgEscape() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!args || !adapter) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, kPort80EscapeEntry);
  NTSTATUS status = STATUS_SUCCESS;
  try {
    const uint32_t size = args->pPrivateDriverData ? args->PrivateDriverDataSize : 0;
    const auto* words = static_cast<const uint32_t*>(args->pPrivateDriverData);
    if (size >= 4) adapter->control.lastEscapeCode = words[0];
    adapter->control.multiFunctionSubCode = 0;
    if (size == kUtilEscapeBytes && words[6] == kUtilEscapeTag) {
      status = utilityEscape(adapter, args);
    } else if (size == 24 || size == 40) {
      status = ZtgmUmdEscape(adapter, args);
    } else if (size == 32) {
      // The video escapes' early returns skip the exit code.
      status = ZtgmVideoEscape(adapter, args);
      if (status == STATUS_GRAPHICS_DRIVER_MISMATCH || status == STATUS_UNSUCCESSFUL) return status;
    } else if (size == 520 && adapter->chipFamily == 2) {
      status = ZtgmPerfCounterEscape(adapter, args);
    }
  } catch (const NtosRaisedStatus&) {
    ZTG_PRINT(0, "ZtgEscape() error.\n");
    status = STATUS_INVALID_PARAMETER;
  }
  ZtgmWritePort80Code(adapter, kPort80EscapeExit);
  return status;
}
