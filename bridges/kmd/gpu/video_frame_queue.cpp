// The video frame queue: video playback submits each overlay frame as a DMA
// buffer whose private data marks it; submission appends the frame's two
// overlay register values and its fence to the flip queue instead of running
// the buffer, and once the queue holds the configured delay the interrupt
// routine starts queueing the video flip DPC, which shows the frames paced
// to the refresh rate. A full ring drops its oldest frame, which moves the
// read index the DPC also moves, and a reset clears the whole queue: both
// run under the queue's spin lock, which the DPC holds while it shows.
#include <atomic>
#include <cstring>

#include <dxgk/dxgk_submit.h>

#include "adapter/adapter_context.h"
#include "gpu/engine_2d.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"

namespace {

void storeRelease(volatile uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).store(value, std::memory_order_release);
}

uint32_t loadAcquire(const volatile uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
}

// Head, tail, the started word, its bookmarks and every entry.
void clearQueue(VideoFlipPacing& p) {
  storeRelease(p.enabled, 0);
  std::memset(p.queue, 0, sizeof(p.queue));
  p.readIndex = 0;
  storeRelease(p.writeIndex, 0);
  p.queued = 0;
  p.lastWrite = 0;
  p.arrivals = 0;
}

void append(AdapterContext* adapter, const DmaBufferPrivateData* pd, uint32_t fence) {
  VideoFlipPacing& p = adapter->control.flip;
  const uint32_t size = p.size;
  if (size < 2 || size > kVideoFlipEntries) return;  // no queue set up yet
  const auto* words = static_cast<const uint32_t*>(pd->buffer);
  const uint32_t write = p.writeIndex % size;
  const uint32_t next = (write + 1) % size;
  if (next == p.readIndex % size) {
    // Full: the oldest frame gives way to the newest.
    p.queue[p.readIndex % size] = VideoFlipEntry{};
    p.readIndex = (p.readIndex + 1) % size;
  } else {
    p.queued = p.queued + 1;
  }
  VideoFlipEntry& e = p.queue[write];
  e.overlayAddress = words ? words[4] : 0;
  e.fence = fence;
  e.second = words ? words[5] : 0;
  e.ready = (pd->flags & kPrivateVideoFrame) && p.not24 ? 1 : 0;
  storeRelease(p.writeIndex, next);
  const uint32_t held = (next + size - p.readIndex % size) % size;
  if (!loadAcquire(p.enabled) && held >= p.delay) {
    p.lastWrite = next;
    p.arrivals = 0;
    storeRelease(p.enabled, 1);
  }
}

}  // namespace

void ZtgmQueueVideoFrame(AdapterContext* adapter, DXGKARG_SUBMITCOMMAND* args, const DmaBufferPrivateData* pd) {
  if (!pd || !(pd->flags & (kPrivateVideoReset | kPrivateVideoQueue))) return;
  VideoFlipPacing& p = adapter->control.flip;
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(&p.lock, &old);
  if (pd->flags & kPrivateVideoReset) clearQueue(p);
  if (pd->flags & kPrivateVideoQueue) {
    args->Flags |= kSubmitRedirectedPresent;  // the ring runs only the fence, not the buffer
    append(adapter, pd, args->SubmissionFenceId);
  }
  KeReleaseSpinLock(&p.lock, old);
}

BOOLEAN ZtgmVideoFrameQueueStarted(AdapterContext* adapter, uint32_t status) {
  const VideoFlipPacing& p = adapter->control.flip;
  if (!loadAcquire(p.enabled)) return FALSE;
  return (status & (p.overlayIga == 0 ? kVblank1 : kVblank2)) ? TRUE : FALSE;
}

void ZtgmResetVideoFrameQueue(AdapterContext* adapter) {
  VideoFlipPacing& p = adapter->control.flip;
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(&p.lock, &old);
  storeRelease(p.enabled, 0);
  p.lastWrite = 0;
  p.arrivals = 0;
  KeReleaseSpinLock(&p.lock, old);
}
