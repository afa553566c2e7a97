// The software cursor's redraw state and its vertical-blank side: the
// command ring and the flip queue of each source, the blank counts of the
// two display controllers, and the DPC that wakes the redraw thread.
#pragma once

#include <cstdint>

#include "gpu/cursor_queues.h"

struct CursorRedraw {
  CursorCommandRing ring;
  CursorFlipQueue queues[3];
  uint32_t blankCount[2];       // display controllers 1 and 2
  uint32_t lastRedrawBlank[3];  // the controller's count at each source's last redraw
  uint32_t fourPart[3];         // the source shows four-part pictures
  volatile LONG redrawRequest;  // bit i: source i needs a redraw
  KDPC dpc;
  KEVENT wake;
};

// Makes the flip queues and the redraw state (1), or nothing (0).
uint32_t ZtgmAllocCursorFlipQueues(AdapterContext* adapter);
void ZtgmFreeCursorFlipQueues(AdapterContext* adapter);
// The DPC the vertical-blank hook queues: it wakes the redraw thread.
void ZtgmSoftwareCursorDpc(KDPC* dpc, PVOID context, PVOID, PVOID);
