// Submission of DMA buffers into the ring, fences, the HW context slots, the
// buffers in flight, the idle wait and the interrupt routines that complete
// the fences.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_submit.h>

#include "gpu/kmd_gpu.h"
#include "gpu/render_patch.h"

// Command words of the ring.
constexpr uint32_t kFenceHeaderGeneric = 0x43008001;
constexpr uint32_t kFenceHeaderKorvu = 0x4300D801;
constexpr uint32_t kFenceInterruptBit = 0x8000;
constexpr uint32_t kFenceIdWrite = 0x250000B0;
constexpr uint32_t kBufferStart = 0x34000000;
constexpr uint32_t kBufferEnd = 0x34000002;

// Submission flags of the graphics kernel.
constexpr uint32_t kSubmitNull = 0x1;
constexpr uint32_t kSubmitPaging = 0x2;
constexpr uint32_t kSubmitRedirectedPresent = 0x8;
constexpr uint32_t kSubmitNullRendering = 0x10;
constexpr uint32_t kSubmitFlip = 0x20;

// Private-data flags read by submission.
constexpr uint32_t kPrivateHwContext = 0x10;
constexpr uint32_t kPrivateVideoReset = 0x20;
constexpr uint32_t kPrivateVideoQueue = 0x40;
constexpr uint32_t kPrivateVideoFrame = 0x80;  // the queued frame may be shown without pacing
constexpr uint32_t kPrivateCursorPresent = 0x200;

// The vertical-blank bits of the two display controllers in the interrupt
// status word.
constexpr uint32_t kVblank1 = 0x1;
constexpr uint32_t kVblank2 = 0x4;

inline uint32_t ZtgmCallWord(uint32_t dwords) { return 0x20000000u | (((dwords - 1) & 0x1FFFFFu) << 2); }

// The fence page as the CPU sees it (word 0 DMA fence, word 1 the chip's
// read offset, word 2 the preemption fence).
uint32_t* ZtgmFencePage(AdapterContext* adapter);

NTSTATUS ZtgSubmitCommand(const HANDLE hAdapter, const DXGKARG_SUBMITCOMMAND* args);
NTSTATUS ZtGPreemptCommand_mrd(const HANDLE hAdapter, const DXGKARG_PREEMPTCOMMAND* args);
NTSTATUS ZtGSubmitCommand(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args);
NTSTATUS ZtGSubmitCommandKorvu(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args);
// Writes one buffer (or, with args null, only the preemption fence) into the
// ring; false when the ring had no room (the chip stopped reading).
BOOLEAN ZtgmWriteRingSubmission(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args, uint32_t preemptFence);
BOOLEAN ZtgmWriteRingSubmissionKorvu(AdapterContext* adapter, const DXGKARG_SUBMITCOMMAND* args,
                                     uint32_t preemptFence);
void ZtgmAdvanceRing(AdapterContext* adapter, uint32_t dwords);
void ZtgmBuildHwContextSlots(AdapterContext* adapter);
void ZtgmAdvanceHwContextSlot(AdapterContext* adapter);
BOOLEAN ZtgmWaitForEngineIdle(AdapterContext* adapter);
void ZtgmEmitFlushSequence(AdapterContext* adapter);
void ZtgmRestartRing(AdapterContext* adapter);
NTSTATUS ZtgmQueryEngineBusyRate(AdapterContext* adapter, uint32_t* percent);
void ZtgmInsertListEntryAfter(PendingBufferRecord** head, PendingBufferRecord* record);
void ZtgmFreeRetiredEntries(AdapterContext* adapter);
// Waits for n free command-FIFO entries (gives up when the engine stalls).
void ZtgmWaitFifoSpace(AdapterContext* adapter, uint32_t dwords);
void ZtgmWriteFifo(AdapterContext* adapter, const uint32_t* words, uint32_t count);
// Appends {busy, now} to the engine activity log.
void ZtgmLogEngineActivity(AdapterContext* adapter, uint8_t busy);
// Fences, buffers in flight and the engine words as a fresh start leaves them.
void ZtgmResetSubmissionState(AdapterContext* adapter);

// Interrupts.
BOOLEAN ZtgInterruptRoutine(const PVOID miniportContext, ULONG messageNumber);
void ZtgDpcRoutine(const PVOID miniportContext);
NTSTATUS ZtgControlInterrupt(const HANDLE hAdapter, ULONG interruptType, BOOLEAN enable);
BOOLEAN ZtgmNotifyFenceProgress(AdapterContext* adapter);
void ZtgmEnableVSyncInterrupt(AdapterContext* adapter, BOOLEAN on);
void ZtgmSetupEngineInterrupts(AdapterContext* adapter);
void ZtgmComputeInterruptMasks(AdapterContext* adapter);
void ZtgmEnableInterrupts(AdapterContext* adapter);
void ZtgmDisableInterrupts(AdapterContext* adapter);
