// The ring: reservation with its wrap rule, padding and flush packets.
#pragma once

#include <cstdint>

#include "gpu/kmd_gpu.h"

// How long a reservation waits for the chip's read offset to move, in
// 100 ns units of the system time (the idle wait's bound).
constexpr int64_t kRingReadWaitLimit = 15000000;

inline uint32_t ZtgmSkipWord(uint32_t dwords) { return 0x400000u | ((dwords - 1) & 0x3FFFFFu); }

// The write pointer with at least n free dwords behind it, or null when the
// chip's read offset did not move within kRingReadWaitLimit (reported).
uint32_t* ZtgmReserveRingSpace(AdapterContext* adapter, uint32_t n);
// Fills a sequence that started at `start` and ends at `cursor` up to a
// multiple of eight dwords; returns the new end.
uint32_t* ZtgmPadRingSequence(AdapterContext* adapter, uint32_t* start, uint32_t* cursor);
// Writes a five-word flush packet of `type` with the next flush counter value.
uint32_t* ZtgmEmitFlushPacket(AdapterContext* adapter, uint32_t* cursor, uint32_t type);
