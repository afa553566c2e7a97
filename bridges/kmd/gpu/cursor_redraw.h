// The software cursor's redraw state and its vertical-blank side: the
// command ring and the flip queue of each source, the blank counts of the
// two display controllers, and the DPC that wakes the redraw thread.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_present.h>
#include <dxgk/dxgk_submit.h>

#include "gpu/cursor_queues.h"
#include "gpu/render_patch.h"

struct CursorRedraw {
  CursorCommandRing ring;
  CursorFlipQueue queues[3];
  uint32_t blankCount[2];       // display controllers 1 and 2
  uint32_t lastRedrawBlank[3];  // the controller's count at each source's last redraw
  uint32_t fourPart[3];         // the source shows four-part pictures
  volatile LONG redrawRequest;  // bit i: source i needs a redraw
  KDPC dpc;
  KEVENT wake;
  // From the start of the software cursor: the ring's 0x28000-byte buffer
  // (ten 16 KB slots), the command workspace, the mode mutex, the redraw
  // thread and its stop request, and the started word.
  uint8_t* ringCpu;
  uint64_t ringGpu;
  PMDL ringMdl;
  struct CursorWorkspace* workspace;
  KMUTEX modeMutex;
  KSPIN_LOCK spinLock;
  PKTHREAD thread;
  volatile LONG stopRequest;
  uint32_t started;
};

constexpr uint32_t kCursorRingBytes = 0x28000;

// What the redraw builds a conversion with: a present's allocation list,
// patch list, private data and arguments, a submission's arguments, a
// proxy context and device that lead to the adapter, the proxy primary and
// the flip entry being built.
struct CursorWorkspace {
  DXGK_ALLOCATIONLIST allocations[3];
  D3DDDI_PATCHLOCATIONLIST patches[20];
  // The redraw's private data, whole: the submission reads the record only
  // when the block holds all of it (a shorter block sent the redraw's fence
  // to the graphics kernel's fence word).
  alignas(8) uint8_t privateData[sizeof(DmaBufferPrivateData)];
  DXGKARG_PRESENT present;
  DXGKARG_SUBMITCOMMAND submit;
  KmdContext context;
  KmdDevice device;
  KmdAllocation primary;
  CursorFlipEntry entry;
};

// The command ring's buffer (1) or nothing (0: whatever was made is freed).
uint32_t ZtgmAllocCursorCommandRing(AdapterContext* adapter);
void ZtgmFreeCursorCommandRing(AdapterContext* adapter);
uint32_t ZtgmAllocCursorWorkspace(AdapterContext* adapter);
// The redraw: for each packed-pixel source whose pointer moved, a
// conversion of the unchanged primary with the cursor at its new place,
// written into a free command slot and straight into the ring, its output
// buffer queued for the vertical blank.
void ZtgmRedrawSoftwareCursor(AdapterContext* adapter);
void ZtgmSoftwareCursorThread(PVOID context);

// Makes the flip queues and the redraw state (1), or nothing (0).
uint32_t ZtgmAllocCursorFlipQueues(AdapterContext* adapter);
void ZtgmFreeCursorFlipQueues(AdapterContext* adapter);
// The DPC the vertical-blank hook queues: it wakes the redraw thread.
void ZtgmSoftwareCursorDpc(KDPC* dpc, PVOID context, PVOID, PVOID);
