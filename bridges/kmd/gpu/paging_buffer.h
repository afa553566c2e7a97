// Paging buffers: the commands that move, fill and map allocations for the
// graphics kernel, and the adapter's paging statistics.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_paging.h>

#include "gpu/kmd_gpu.h"

// Bytes of the paging-buffer private-data record.
constexpr uint32_t kPagingPrivateDataBytes = 112;
// Bytes of the cache flush and invalidate sequence written before the first
// copy of an allocation (the room it needs on every chip).
constexpr uint32_t kPagingFlushBytes = 152;

// Paging statistics: byte offsets of the 64-bit counters in the adapter's
// statistics block.
constexpr uint32_t kPagingStatCalls = 0x00;
constexpr uint32_t kPagingStatApertureOps = 0x08;
constexpr uint32_t kPagingStatFills = 0x10;
constexpr uint32_t kPagingStatFillBytes = 0x18;
constexpr uint32_t kPagingStatTransfers = 0x40;
constexpr uint32_t kPagingStatTransferBytes = 0x48;
constexpr uint32_t kPagingStatInvisibleTransfers = 0x50;
constexpr uint32_t kPagingStatInvisibleTransferBytes = 0x58;

// The mask of the address bits that stay equal over [a, a + size), at
// 256-byte granularity at least.
uint32_t ZtgmRangeMask(uint32_t a, uint32_t size);
// Writes the flush and invalidate sequence for the target range [a, a + size)
// and returns the end (38 dwords, 35 on generic chip 14).
uint32_t* ZtgmEmitPagingFlush(AdapterContext* adapter, uint32_t* cursor, uint32_t a, uint32_t size);

// The driver-wide engine code and the adapter's synchronisation counter
// that the chip-14 wait words carry (kept by submission).
extern uint32_t g_ztEngineCode;
