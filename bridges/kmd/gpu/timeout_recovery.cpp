// Timeout detection and recovery: the current-fence query, the engine reset
// and restart after a time-out, the debug information, the report file per
// time-out and the two engine reset sequences.
#include "gpu/timeout_recovery.h"

#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/chip_id.h"
#include "adapter/tdr_dump.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/engine_init.h"
#include "gpu/ring_buffer.h"
#include "gpu/submission.h"

namespace {

// Further fence reports and idle waits after the first one times out.
constexpr uint32_t kFenceQueryRetries = 5;

// The volatile counter keeps the compiler from dropping the loop; how long the wait lasts depends
// on the processor.
void spin(uint32_t iterations) {
  volatile uint32_t i = 0;
  while (i < iterations) i = i + 1;
}

void writeResetSequence(AdapterContext* adapter, uint32_t high) {
  if (!adapter->mmioBase) return;  // no register block mapped: nothing to reset
  auto* reg = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + kEngineResetRegister);
  // Bit 0x20 is raised and dropped while 0x8000 stays set, then the whole register is cleared.
  // With high = 0x1000000 it receives 0x1008020, 0x1008000 and 0; the last wait is sixteen times
  // as long as the other two.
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

// DxgkCbSynchronizeExecution runs the callback synchronized with the interrupt routine, so the two
// cannot work on the fence state at the same time. Without the interface nothing is reported.
void reportFences(AdapterContext* adapter) {
  const DXGKRNL_INTERFACE* dxgk = adapter->dxgkInterface;
  BOOLEAN reported = FALSE;
  if (dxgk && dxgk->DxgkCbSynchronizeExecution)
    dxgk->DxgkCbSynchronizeExecution(dxgk->DeviceHandle, notifyFenceProgress, adapter, 0, &reported);
}

// Where the ring's commands start after a restart: the control block and
// the restart's zeroed block.
constexpr uint32_t kReplayStartDwords = 32;
constexpr uint32_t kReplayPollMicroseconds = 10;

// Creates (or opens) a directory of the report path and closes it.
NTSTATUS makeDirectory(PCWSTR path) {
  HANDLE directory = nullptr;
  const NTSTATUS status = ZtgmCreateFileForWrite(&directory, path, FALSE, TRUE);
  if (NT_SUCCESS(status)) ZtgmCloseFile(directory);
  return status;
}

}  // namespace

// The reinit flag is set even when no registers are mapped. ZtgmSoftResetEngine leaves engineState
// alone; its caller ZtgmRecoverHungEngine emits the init table again itself.
void ZtgmResetEngine(AdapterContext* adapter) {
  writeResetSequence(adapter, 0x1000000u);
  adapter->gpu.engine.engineState |= kEngineReinitPending;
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
  // The directory results are overwritten, so a directory that could not be made shows up as a
  // failed file creation.
  status = makeDirectory(path);

  ZtgmStringCatPrintfW(path, bytes, ZT_WSTR("\\ZtDump-Bus%04X-Dev%04X-Fun%04X"), adapter->busNumber,
                       adapter->pciDeviceNumber, 0u);
  status = makeDirectory(path);

  // The count modulo five picks the file, so a count of 7 writes 2.txt. ZtGResetFromTimeout_mrd
  // raises the count only after this report.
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
  // At most six reports and six waits take place, one report before the loop and five inside it. A
  // fence is returned even if the engine did not become idle.
  for (uint32_t retry = 0; !ZtgmWaitForEngineIdle(adapter) && retry < kFenceQueryRetries; ++retry)
    reportFences(adapter);
  // Waits until the queued DPCs have run, so that any fence progress they record is in
  // lastCompletedDma before it is read.
  KeFlushQueuedDpcs();
  args->CurrentFence = adapter->gpu.engine.lastCompletedDma;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGResetFromTimeout_mrd(const HANDLE hAdapter) {
  ZTG_PRINT(0, "ZtGResetFromTimeout_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  // The report comes before the reset, which would disturb the engine state it describes; a failed
  // report does not stop the recovery.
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
  // On this chip the init table is emitted twice with the engine 2 context set up in between, and
  // the second status replaces the first.
  if (adapter->genericChipId == kChipKorvu) {
    ZtgmInitEngine2Context(adapter);
    status = ZtgmEmitEngineInitTable(adapter);
  }
  adapter->gpu.engine.engineState |= kEngineReinitPending;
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

void ZtgmReplayCommit(AdapterContext* adapter, uint32_t n) {
  GpuRing& ring = adapter->gpu.ring;
  ring.freeDwords = ring.freeDwords > n ? ring.freeDwords - n : 0;
  ring.write += n;
  // The kick carries the new write position in bytes: 100 dwords past base give 400. The n dwords
  // must already be in the ring when this is called.
  const uint32_t kick[] = {0x240000C8u, static_cast<uint32_t>(ring.write - ring.base) * 4 & ~3u, 0, 0};
  ZtgmWriteFifo(adapter, kick, 4);
}

void ZtgmRecoverHungEngine(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  GpuRing& ring = adapter->gpu.ring;
  if (!ring.base) return;
  uint32_t match = kRingHistoryEntries;
  // Entries after the one holding the last completed fence count as unfinished. With four entries
  // fenced 10 to 13 and 11 completed, first becomes 2. The last entry is not searched, since a
  // match there would leave nothing to replay.
  for (uint32_t i = 0; i + 1 < kRingHistoryEntries; ++i) {
    if (e.historyFence[i] == e.lastCompletedDma) {
      match = i;
      break;
    }
  }
  if (match == kRingHistoryEntries) return;
  const uint32_t first = match + 1;

  const uint32_t start = e.historyWrite[first];
  uint64_t total = 0;
  // Each entry is checked before anything is moved or reset, so a bad one ends the recovery with
  // the ring untouched. Comparing against the remaining space avoids a sum that could overflow.
  for (uint32_t k = first; k < kRingHistoryEntries; ++k) {
    // An entry outside the ring cannot be replayed.
    if (e.historyWrite[k] > ring.sizeDwords || e.historyDwords[k] > ring.sizeDwords - e.historyWrite[k]) {
      ZtgmDebugPrint(0, "!!!Failed to Reset \n");
      return;
    }
    total += e.historyDwords[k];
  }
  // The replay starts behind the restarted ring's first block; the
  // unfinished submissions are moved out of its way first when they lie in
  // that space (the restart clears the block, the replay writes behind it).
  if (total + kReplayStartDwords > start || ring.sizeDwords < start + total) {
    ZtgmDebugPrint(0, "!!!Backup RingBuffers \n");
    if (2 * total + kReplayStartDwords > ring.sizeDwords) {
      ZtgmDebugPrint(0, "!!!Failed to Reset \n");
      return;
    }
    // Moved up as one block: the last submission first.
    uint32_t to = static_cast<uint32_t>(2 * total) + kReplayStartDwords;
    // With entries of 60 and 40 dwords, to starts at 232: the 40 go to 192 and the 60 to 132,
    // leaving 32 to 131 for the replay. The stored positions change too, so that the replay reads
    // the moved copies.
    for (uint32_t k = kRingHistoryEntries; k-- > first;) {
      to -= e.historyDwords[k];
      std::memmove(ring.base + to, ring.base + e.historyWrite[k], e.historyDwords[k] * 4u);
      e.historyWrite[k] = to;
    }
  }

  ZtgmSoftResetEngine(adapter);
  ZtgmEmitEngineInitTable(adapter);
  const bool korvu = adapter->genericChipId == kChipKorvu;
  if (korvu) {
    ZtgmInitEngine2Context(adapter);
    ZtgmEmitEngineInitTable(adapter);
  }
  ZtgmSetupEngineInterrupts(adapter);
  if (!korvu) ZtgmRestartRing(adapter);

  ZtgmDebugPrint(0, "!!!Try to recover Fence %x\n", e.lastCompletedDma + 1);
  for (uint32_t k = first; k < kRingHistoryEntries; ++k) {
    const uint32_t n = e.historyDwords[k];
    uint32_t* to = ZtgmReserveRingSpace(adapter, n);
    if (!to) {
      ZtgmDebugPrint(0, "!!!Failed to Reset \n");
      return;
    }
    std::memmove(to, ring.base + e.historyWrite[k], n * 4u);
    ZtgmReplayCommit(adapter, n);
  }

  const volatile uint32_t* fence = ZtgmFencePage(adapter);
  LARGE_INTEGER begin, now;
  ZtgmQuerySystemTime(&begin);
  while (ZtgmReadChipWord(fence) != e.lastSentDma) {
    ZtgmQuerySystemTime(&now);
    // 15000000 units of 100 ns are 1.5 seconds. The wait ends early only on exactly the last sent
    // fence.
    if (now.QuadPart - begin.QuadPart >= kReplayFenceLimit) {
      ZtgmDebugPrint(0, "!!!Failed to Reset \n");
      return;
    }
    KeStallExecutionProcessor(kReplayPollMicroseconds);
  }
  ZTG_PRINT(0, "!!!Reset HW is done  \n");
  // Only a completed replay gets here; the failure returns leave lastKind unchanged.
  e.lastKind = 1;
}
