// The software cursor at the vertical blank: once the fence has passed a
// conversion's sequence number its buffer is put on the packed-pixel
// output, slots whose commands are done are retired, shown buffers are
// released, and a source whose pointer moved is asked for a redraw, which
// the DPC hands to the redraw thread.
#include "gpu/cursor_redraw.h"

#include "adapter/adapter_context.h"
#include "adapter/ztgm_os.h"
#include "gpu/engine_2d.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/submission.h"

namespace {

constexpr ULONG kRedrawTag = 0x72647263u;  // 'c','r','d','r' in memory order
constexpr uint32_t kFenceWord = 0x30 / 4;  // the software cursor's fence in the fence page
constexpr uint32_t kFourPartRetry = 0x10;   // moved-flags bit 4
constexpr uint32_t kScanOutLatch = 0x80000000u;

// Drops the write when the registers are not mapped or the offset is 0.
void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase && offset)
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

void showOn(AdapterContext* adapter, uint32_t output, uint32_t address) {
  // Zeroed first, so an output whose address register is not filled in leaves offset 0 and
  // writeMmio does nothing.
  PackedPixelOutputRegs regs{};
  ZtgmPackedPixelOutput(adapter, output, &regs);
  // The register takes the address in dwords with the top bit set: 0x01000000 is written as
  // 0x80400000.
  writeMmio(adapter, regs.addressRegister, (address >> 2) | kScanOutLatch);
}

}  // namespace

// Safe to call again: an existing state is kept and 1 returned.
uint32_t ZtgmAllocCursorFlipQueues(AdapterContext* adapter) {
  if (adapter->gpu.cursorRedraw) return 1;
  auto* r = static_cast<CursorRedraw*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(CursorRedraw), kRedrawTag));
  if (!r) return 0;
  *r = CursorRedraw{};
  for (CursorFlipQueue& q : r->queues) ZtgmCursorFlipQueueReset(&q);
  KeInitializeEvent(&r->wake, NotificationEvent, FALSE);
  KeInitializeDpc(&r->dpc, ZtgmSoftwareCursorDpc, adapter);
  // Stored last, because the vertical-blank hook and the DPC take a non-null pointer to mean that
  // queues, event and DPC are ready.
  adapter->gpu.cursorRedraw = r;
  return 1;
}

void ZtgmFreeCursorFlipQueues(AdapterContext* adapter) {
  if (!adapter->gpu.cursorRedraw) return;
  KeRemoveQueueDpc(&adapter->gpu.cursorRedraw->dpc);
  ZtgmFreePool(adapter->gpu.cursorRedraw);
  adapter->gpu.cursorRedraw = nullptr;
}

void ZtgmSoftwareCursorDpc(KDPC*, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  if (adapter && adapter->gpu.cursorRedraw) KeSetEvent(&adapter->gpu.cursorRedraw->wake, 0, FALSE);
}

// Runs in a fixed order: count blanks, retire command slots, then for each packed-pixel source
// show a finished buffer, release old ones and decide on a redraw.
void ZtgmSoftwareCursorVblank(AdapterContext* adapter, uint32_t vblankBits) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r) return;
  GpuAdapterState& g = adapter->gpu;
  const bool blanked[2] = {(vblankBits & kVblank1) != 0, (vblankBits & kVblank2) != 0};
  // Counted before the queues are looked at, so an entry taken below is stamped with the current
  // blank.
  for (uint32_t k = 0; k < 2; ++k)
    if (blanked[k]) ++r->blankCount[k];
  CursorCommandRing& ring = r->ring;
  const uint32_t* page = ZtgmFencePage(adapter);
  // The acquire load keeps later reads from moving ahead of the fence read. Without a fence page
  // the last value stands and no slot retires in this call.
  const uint32_t f = page ? __atomic_load_n(page + kFenceWord, __ATOMIC_ACQUIRE) : ring.lastFenceSeen;
  // A fence value outside the sequences handed out since the last one seen is not accepted; with
  // last seen 5 and last assigned 8, just 6 to 8 count.
  if (f != ring.lastFenceSeen && ZtgmCursorInWindow(f, ring.lastFenceSeen, ring.lastAssigned)) {
    ring.lastFenceSeen = f;
    while (ZtgmRetireCursorCommandSlot(&ring)) {
    }
  }
  uint32_t collected = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!(g.present.packedPixelSourceMask & (1u << i))) continue;
    const uint32_t k = g.present.views[i].igaWord & 1;
    const uint32_t c = r->blankCount[k];
    const bool fourPart = r->fourPart[i] != 0;
    CursorFlipQueue& q = r->queues[i];
    // Takes at most one entry per source and call, even when this source's controller did not
    // blank. A four-part source takes its next entry without the fence test.
    const CursorFlipEntry* taken = ZtgmCursorFlipQueueTakeNext(&q, f, c, fourPart);
    bool firstQuarter = false;
    if (taken) {
      showOn(adapter, i, taken->address);
      if (ZtgmPackedPixelSecondOutput(adapter, i)) showOn(adapter, kPackedPixelSecondOutput, taken->secondAddress);
      firstQuarter = fourPart && taken->quarter == 1;
    }
    if (!blanked[k]) continue;
    // Stops at the latest when one entry is left, so the buffer on screen is never released.
    while (ZtgmCursorFlipQueueReleaseShown(&q, c)) {
    }
    if (!fourPart) {
      // At most one request per blank: the count must have moved on since this source's last
      // redraw.
      if (ZtgmCursorElapsed(c, r->lastRedrawBlank[i]) > 0) {
        InterlockedOr(&r->redrawRequest, static_cast<LONG>(1u << i));
        collected |= g.cursorMovedFlags[i];
      }
    } else {
      // A quarter after the first ends the retry. After the first quarter, or with nothing taken,
      // the retry bit is set, which also makes collected non-zero so that the DPC runs.
      if (taken && !firstQuarter) {
        g.cursorMovedFlags[i] &= ~kFourPartRetry;
      } else {
        InterlockedOr(&r->redrawRequest, static_cast<LONG>(1u << i));
        g.cursorMovedFlags[i] |= kFourPartRetry;
      }
      collected |= g.cursorMovedFlags[i];
    }
  }
  // The request bits alone do not wake the thread; some source must also have a moved flag.
  // Queuing a DPC that is already queued has no effect.
  if (collected) KeInsertQueueDpc(&r->dpc, nullptr, nullptr);
}
