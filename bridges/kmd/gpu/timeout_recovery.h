// Timeout detection and recovery: the engine resets, the recovery DDIs, the
// per-timeout report file and the system-directory lookup.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_paging.h>

#include "gpu/kmd_gpu.h"

// Engine reset register and the busy waits between its writes.
constexpr uint32_t kEngineResetRegister = 0x8524;
constexpr uint32_t kEngineResetSpin = 65536;
constexpr uint32_t kEngineResetSettleSpin = 1048576;
// Report files kept per adapter (the count of timeouts modulo this).
constexpr uint32_t kTdrReportFiles = 5;
// Characters of the report path buffer.
constexpr uint32_t kTdrPathChars = 256;

void ZtgmSoftResetEngine(AdapterContext* adapter);
// SystemRoot + "\System32\": its length in characters without the NUL;
// with a buffer of bufferChars characters also the path.
NTSTATUS ZtgmGetSystemRootPath(PWSTR buffer, ULONG bufferChars, PULONG length);
// Writes the report of this timeout; the status of the last file operation.
NTSTATUS ZtgmWriteTdrFile(AdapterContext* adapter);
// Resets a hung engine and replays the submissions of the ring history that
// follow the current fence; the idle wait calls it after its time-out when
// the board asks for it.
void ZtgmRecoverHungEngine(AdapterContext* adapter);
// Commits n dwords written at the ring's write pointer without a history
// entry (the replayed submissions keep theirs).
void ZtgmReplayCommit(AdapterContext* adapter, uint32_t n);
// How long the replay may take to reach the last sent fence (100 ns units).
constexpr int64_t kReplayFenceLimit = 15000000;
