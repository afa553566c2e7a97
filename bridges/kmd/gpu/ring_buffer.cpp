// The ring: reserving space behind the chip's read offset with the wrap to
// the start of the commands, padding sequences to eight dwords, and the
// flush packet.
#include "gpu/ring_buffer.h"

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/submission.h"

namespace {

constexpr uint32_t kControlBlockBytes = 64;
constexpr uint32_t kPollMicroseconds = 10;

// The chip's read offset in bytes from the ring base: chip 14 reports it in
// a register, the others in the fence page (word 21 behind the fourth fence
// copy, else word 1).
uint32_t readOffset(AdapterContext* adapter) {
  if (adapter->genericChipId == 14 && adapter->mmioBase)
    return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + 0x30048));
  const bool secondCopy = (g_ztOsVersion == 0x600 || g_ztOsVersion == 0x601) && adapter->dxgkInterface;
  return ZtgmReadChipWord(ZtgmFencePage(adapter) + (secondCopy ? 21 : 1));
}

// Polls until `ready` holds for the read offset; false after the limit.
template <typename Ready>
bool waitForReadOffset(AdapterContext* adapter, Ready ready) {
  LARGE_INTEGER start, now;
  ZtgmQuerySystemTime(&start);
  for (;;) {
    if (ready(readOffset(adapter))) return true;
    ZtgmQuerySystemTime(&now);
    if (now.QuadPart - start.QuadPart >= kRingReadWaitLimit) return false;
    KeStallExecutionProcessor(kPollMicroseconds);
  }
}

uint32_t* readTimedOut(AdapterContext* adapter, uint32_t writeOffset) {
  GpuRing& ring = adapter->gpu.ring;
  ++ring.readTimeouts;
  ZTG_PRINT(0, "ZtgmReserveRingSpace() ring read offset %x stands still, write offset %x\n", readOffset(adapter),
            writeOffset);
  return nullptr;
}

}  // namespace

uint32_t* ZtgmReserveRingSpace(AdapterContext* adapter, uint32_t n) {
  GpuRing& ring = adapter->gpu.ring;
  if (!ring.base || !ring.write) return nullptr;  // the engine has no ring
  if (n < ring.freeDwords) return ring.write;
  const uint32_t writeOffset = static_cast<uint32_t>(ring.write - ring.base) * 4;
  if (ring.write + n < ring.base + ring.sizeDwords) {
    if (!waitForReadOffset(adapter, [&](uint32_t r) { return r <= writeOffset; }))
      return readTimedOut(adapter, writeOffset);
    ring.freeDwords = ring.sizeDwords - writeOffset / 4;
    return ring.write;
  }
  // Wrap: the chip must have read past the first n dwords of the commands.
  if (!waitForReadOffset(adapter, [&](uint32_t r) { return r >= kControlBlockBytes && (r - kControlBlockBytes) / 4 > n; }))
    return readTimedOut(adapter, writeOffset);
  const uint32_t rest = ring.sizeDwords - writeOffset / 4;
  if (rest && adapter->genericChipId == 14) {
    std::memset(ring.write, 0, rest * 4);
  } else if (rest) {
    *ring.write = ZtgmSkipWord(rest);
  }
  ring.write = ring.base + kControlBlockBytes / 4;
  ring.freeDwords = (readOffset(adapter) - kControlBlockBytes) / 4;
  return ring.write;
}

uint32_t* ZtgmPadRingSequence(AdapterContext* adapter, uint32_t* start, uint32_t* cursor) {
  const uint32_t used = static_cast<uint32_t>(cursor - start);
  const uint32_t rest = (8 - used % 8) % 8;
  if (!rest) return cursor;
  if (adapter->genericChipId == 14) {
    std::memset(cursor, 0, rest * 4);
  } else {
    cursor[0] = ZtgmSkipWord(rest);
  }
  return cursor + rest;
}

uint32_t* ZtgmEmitFlushPacket(AdapterContext* adapter, uint32_t* cursor, uint32_t type) {
  GpuRing& ring = adapter->gpu.ring;
  if (ring.flushCounter == 0) ring.flushCounter = 1;
  const uint32_t v = ring.flushCounter++;
  if (ring.flushCounter == 0) ring.flushCounter = 1;
  uint32_t third = 0x55000004u | ((type & 0x1F) << 16);
  if (type == 2 || type == 22) third += 0x200000u;
  cursor[0] = 0x55000008u;
  cursor[1] = v;
  cursor[2] = third;
  cursor[3] = v;
  cursor[4] = 0x18040000u;
  return cursor + 5;
}
