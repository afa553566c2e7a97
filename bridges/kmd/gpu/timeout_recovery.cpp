// Timeout detection and recovery: the current-fence query, the engine reset
// and restart after a time-out, the debug information, the report file per
// time-out and the two engine reset sequences.
#include "gpu/timeout_recovery.h"

#include "adapter/adapter_lifecycle.h"
#include "adapter/chip_id.h"
#include "adapter/tdr_dump.h"
#include "gpu/gpu_neighbours.h"

namespace {

// Further fence reports and idle waits after the first one times out.
constexpr uint32_t kFenceQueryRetries = 5;

void spin(uint32_t iterations) {
  for (volatile uint32_t i = 0; i < iterations; i = i + 1) {
  }
}

void writeResetSequence(AdapterContext* adapter, uint32_t high) {
  if (!adapter->mmioBase) return;  // no register block mapped: nothing to reset
  auto* reg = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + kEngineResetRegister);
  WRITE_REGISTER_ULONG(reg, high | 0x8020u);
  spin(kEngineResetSpin);
  WRITE_REGISTER_ULONG(reg, high | 0x8000u);
  spin(kEngineResetSpin);
  WRITE_REGISTER_ULONG(reg, 0);
  spin(kEngineResetSettleSpin);
}

BOOLEAN notifyFenceProgress(PVOID context) {
  return ZtgmNotifyFenceProgress(static_cast<AdapterContext*>(context));
}

void reportFences(AdapterContext* adapter) {
  const DXGKRNL_INTERFACE* dxgk = adapter->dxgkInterface;
  BOOLEAN reported = FALSE;
  if (dxgk && dxgk->DxgkCbSynchronizeExecution)
    dxgk->DxgkCbSynchronizeExecution(dxgk->DeviceHandle, notifyFenceProgress, adapter, 0, &reported);
}

// Creates (or opens) a directory of the report path and closes it.
NTSTATUS makeDirectory(PCWSTR path) {
  HANDLE directory = nullptr;
  const NTSTATUS status = ZtgmCreateFileForWrite(&directory, path, FALSE, TRUE);
  if (NT_SUCCESS(status)) ZtgmCloseFile(directory);
  return status;
}

}  // namespace

void ZtgmResetEngine(AdapterContext* adapter) {
  writeResetSequence(adapter, 0x1000000u);
  adapter->engineStateWord |= kEngineStateReinitPending;
}

void ZtgmSoftResetEngine(AdapterContext* adapter) { writeResetSequence(adapter, 0); }

NTSTATUS ZtgmGetSystemRootPath(PWSTR buffer, ULONG bufferChars, PULONG length) {
  return ZtgmGetSystemDirPath(buffer, bufferChars, length);
}

NTSTATUS ZtgmWriteTdrFile(AdapterContext* adapter) {
  ZtgmFreeRetiredEntries(adapter);
  WCHAR path[kTdrPathChars];
  const SIZE_T bytes = sizeof(path);
  NTSTATUS status = ZtgmStringCopyW(path, bytes, ZT_WSTR("\\??\\"));
  ULONG rootChars = 0;
  // Reports go only under the system directory: without it nothing is
  // created.
  const NTSTATUS rootStatus = ZtgmGetSystemRootPath(path + 4, kTdrPathChars - 4, &rootChars);
  if (!NT_SUCCESS(status) || !NT_SUCCESS(rootStatus)) return NT_SUCCESS(status) ? rootStatus : status;
  ZtgmStringCatW(path, bytes, ZT_WSTR("ZtDump"));
  status = makeDirectory(path);

  ZtgmStringCatPrintfW(path, bytes, ZT_WSTR("\\ZtDump-Bus%04X-Dev%04X-Fun%04X"), adapter->busNumber,
                       adapter->pciDeviceNumber, 0u);
  status = makeDirectory(path);

  ZtgmStringCatPrintfW(path, bytes, ZT_WSTR("\\%d.txt"), static_cast<int>(adapter->tdrCount % kTdrReportFiles));
  HANDLE file = nullptr;
  status = ZtgmCreateFileForWrite(&file, path, TRUE, FALSE);
  if (NT_SUCCESS(status)) {
    ZtgmTdrDumpSink sink{nullptr, 0, file, 0};
    ZtgmWriteTdrDump(adapter, &sink);
    ZtgmDumpDmaBuffers(adapter, &sink);
    status = ZtgmCloseFile(file);
  }
  return status;
}

NTSTATUS ZtgQueryCurrentFence_mrd(const HANDLE hAdapter, DXGKARG_QUERYCURRENTFENCE* args) {
  ZTG_PRINT(0, "ZtgQueryCurrentFence_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (args->NodeOrdinal != 0) adapter = ZtgmFindAdapter(adapter, args->NodeOrdinal);
  reportFences(adapter);
  for (uint32_t retry = 0; !ZtgmWaitForEngineIdle(adapter) && retry < kFenceQueryRetries; ++retry)
    reportFences(adapter);
  KeFlushQueuedDpcs();
  args->CurrentFence = adapter->currentFenceId;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGResetFromTimeout_mrd(const HANDLE hAdapter) {
  ZTG_PRINT(0, "ZtGResetFromTimeout_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  ZtgmWriteTdrFile(adapter);
  if (!ZtgmWaitForEngineIdle(adapter)) {
    ZtgmDisableAllInterrupts(adapter);
    ZtgmSoftResetEngine(adapter);
  }
  ++adapter->tdrCount;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGRestartFromTimeout_mrd(const HANDLE hAdapter) {
  ZTG_PRINT(0, "ZtGRestartFromTimeout_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  NTSTATUS status = ZtgmEmitEngineInitTable(adapter);
  if (adapter->genericChipId == kChipKorvu) {
    ZtgmInitEngine2Context(adapter);
    status = ZtgmEmitEngineInitTable(adapter);
  }
  adapter->engineStateWord |= kEngineStateReinitPending;
  return status;
}

NTSTATUS ZtGCollectDbgInfo_mrd(const HANDLE hAdapter, const DXGKARG_COLLECTDBGINFO* args) {
  ZTG_PRINT(0, "ZtGCollectDbgInfo_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (args->pBuffer && args->BufferSize) {
    // The report is appended behind the buffer's text: start it empty.
    static_cast<char*>(args->pBuffer)[0] = 0;
    ZtgmTdrDumpSink sink{static_cast<char*>(args->pBuffer), static_cast<uint32_t>(args->BufferSize), nullptr, 0};
    ZtgmWriteTdrDump(adapter, &sink);
  }
  ZtgmCollectDbgInfoNoOp(adapter);
  return STATUS_SUCCESS;
}
