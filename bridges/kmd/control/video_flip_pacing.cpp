// Overlay flip pacing: while the video path plays through the overlay, its
// flips wait in a queue and the vertical-blank DPC writes at most the due
// ones to the overlay address register, so that 24, 30, 50 or 60 frames a
// second show evenly on a display of another refresh rate. The submission
// path may drop the oldest frame or clear the queue while the DPC runs on
// another processor, so the DPC holds the queue's spin lock for its step.
#include <atomic>

#include "adapter/adapter_lifecycle.h"
#include "control/control_state.h"

namespace {

constexpr uint32_t kOverlayAddressIga1 = 0x81D0;
constexpr uint32_t kOverlayAddressIga2 = 0x81BC;

uint32_t loadAcquire(const volatile uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
}

void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (!adapter->mmioBase) return;
  *reinterpret_cast<volatile uint32_t*>(adapter->mmioBase + offset) = value;
}

// Both display controllers show the desktop and SAMM is off.
bool bivista(const AdapterContext* adapter) {
  return adapter->igaCurrentDevices[0] && adapter->igaCurrentDevices[1] && !adapter->gpu.sammFlag;
}

struct Tick {
  AdapterContext* adapter;
  VideoFlipPacing& p;
  uint32_t size;
  uint32_t completed;  // the last completed DMA fence
  uint32_t queued() const { return (loadAcquire(p.writeIndex) + size - p.readIndex) % size; }
  VideoFlipEntry& head() const { return p.queue[p.readIndex % size]; }
  bool showable() const { return queued() > 0 && completed >= head().fence; }
  void show() {
    VideoFlipEntry& e = head();
    const uint32_t primary = p.overlayIga == 0 ? kOverlayAddressIga1 : kOverlayAddressIga2;
    const uint32_t mirror = p.overlayIga == 0 ? kOverlayAddressIga2 : kOverlayAddressIga1;
    writeMmio(adapter, primary, e.overlayAddress);
    if (bivista(adapter)) writeMmio(adapter, mirror, e.overlayAddress);
    e = VideoFlipEntry{};
    p.readIndex = (p.readIndex + 1) % size;
    if (p.queued) p.queued = p.queued - 1;
  }
};

uint32_t measuredRate(uint32_t arrivals) {
  if (arrivals < 27) return 24;
  if (arrivals < 35) return 30;
  if (arrivals < 55) return 50;
  return 60;
}

}  // namespace

void ZtgmSetupVideoFlipPacing(AdapterContext* adapter, const uint32_t words[4]) {
  VideoFlipPacing& p = adapter->control.flip;
  // A new queue size must not change under a DPC step that works modulo it.
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(&p.lock, &old);
  p.delay = words[0];
  p.fps = words[1];
  p.not24 = words[1] != 24 ? 1 : 0;
  p.refresh = adapter->gpu.viewRefresh[p.overlayIga < 2 ? p.overlayIga : 0];
  const uint32_t size = words[0] > 21 ? 24 : words[0] + 3;
  p.size = size < 6 ? 6 : size;
  p.validation = words[2];
  p.fixedRate = words[3] != 0 ? 1 : 0;
  p.vblanks = 0;
  p.shown = 0;
  p.pending = 0;
  // The DPC's rate measurement may change the rate once the lock is given
  // back: the line prints the values set here.
  const uint32_t shown[6] = {p.refresh, p.delay, p.size, p.fps, p.fixedRate, p.validation};
  KeReleaseSpinLock(&p.lock, old);
  ZTG_PRINT(0,
            "ZtgEscape: VideoMMIOFlip ZtRefreshRate=%d, DelayDisplayNum=%d, DisplayQueueSize=%d, Fps=%d, "
            "bBluRayDXVA=%d, CheckEscOverlayValidation=%d.\n",
            shown[0], shown[1], shown[2], shown[3], shown[4], shown[5]);
}

namespace {

// One vertical blank's step, under the queue's lock.
void pace(AdapterContext* adapter, VideoFlipPacing& p) {
  if (!loadAcquire(p.enabled) || p.size == 0 || p.size > kVideoFlipEntries) return;
  Tick t{adapter, p, p.size, adapter->gpu.engine.lastCompletedDma};
  const uint32_t write = loadAcquire(p.writeIndex) % t.size;
  p.arrivals += (write + t.size - p.lastWrite % t.size) % t.size;
  p.lastWrite = write;

  if (p.pending) {
    const bool held = p.fps == 60 && p.refresh == 6000 && t.queued() < t.size - 2;
    if (t.showable() && !held) t.show();
    p.pending = 0;
  } else if (t.showable() && t.head().ready) {
    t.show();
  }

  // The rate rule: a flip is due whenever the frames shown fall behind
  // the frame rate over the vertical blanks counted.
  if (static_cast<uint64_t>(p.vblanks) * p.fps * 100 >= static_cast<uint64_t>(p.shown) * p.refresh) {
    if (t.showable()) {
      t.show();
    } else {
      p.pending = 1;
    }
    ++p.shown;
  } else if (t.queued() > p.delay && t.queued() >= t.size - 2 && t.showable()) {
    t.show();  // the queue runs full: drain one without counting it
  }
  ++p.vblanks;

  // Without a real refresh rate there is no second to measure over.
  if (p.refresh < 100) return;
  if (!p.fixedRate && ++p.measureTicks >= p.refresh / 100) {
    const uint32_t rate = measuredRate(p.arrivals);
    if (rate != p.fps) {
      p.fps = rate;
      p.vblanks = 0;
      p.shown = 0;
    }
    p.arrivals = 0;
    p.measureTicks = 0;
  }
  if (p.vblanks >= p.refresh) {
    p.vblanks = 0;
    p.shown = 0;
  }
}

}  // namespace

void ZtgmVideoFlipDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  if (!adapter) return;
  VideoFlipPacing& p = adapter->control.flip;
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(&p.lock, &old);
  pace(adapter, p);
  KeReleaseSpinLock(&p.lock, old);
}
