// The packed-pixel outputs' side of the conversions: the completion packet
// a conversion queues, the interrupt routine's flip of a converted buffer
// onto its output once the fence has passed it, and the words present asks
// before it converts (the output busy, a conversion of another source due).
#include <algorithm>

#include "adapter/adapter_context.h"
#include "adapter/ztgm_os.h"
#include "gpu/engine_2d.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/submission.h"

namespace {

constexpr uint32_t kFenceWord = 0x30 / 4;  // the conversions' fence in the fence page
constexpr uint32_t kScanOutLatch = 0x80000000u;
constexpr uint32_t kFenceWriteChip14 = 0x4300D801u;
constexpr uint32_t kFenceWrite = 0x43008001u;
// A source converted by present alone is converted for another present no
// sooner than this (and no sooner than two of its frames).
constexpr int64_t kMinimumIntervalMs = 80;
constexpr int64_t kTicksPerMs = 10000;

bool onController1(uint32_t reg) { return reg == 0x81C0 || reg == 0x81D0; }
bool onController2(uint32_t reg) { return reg == 0x81B0 || reg == 0x81BC; }

uint32_t fenceValue(AdapterContext* adapter) {
  const uint32_t* page = ZtgmFencePage(adapter);
  return __atomic_load_n(page + kFenceWord, __ATOMIC_ACQUIRE);
}

// Puts output `output`'s converted buffer on screen when the fence has
// reached its conversion.
void flipWhenDone(AdapterContext* adapter, uint32_t output, uint32_t reg, uint32_t fence) {
  PackedPixelOutputState& o = adapter->gpu.packedOutputs[output];
  if (o.inFlight == 0 || fence < o.sequence || o.nextIndex < 0) return;
  const uint32_t address = adapter->gpu.reservedScanOut[output][o.nextIndex & 1];
  if (adapter->mmioBase && reg)
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + reg), (address >> 2) | kScanOutLatch);
  InterlockedDecrement(&o.inFlight);
  o.shownIndex = o.nextIndex;
  o.nextIndex = -1;
  o.justFlipped = 1;
}

bool anyFullRefresh(const GpuAdapterState& g) {
  for (uint32_t s = 0; s < kPresentSources; ++s)
    if (g.fullRefresh[s]) return true;
  return false;
}

// The output that a source's picture leaves through: the source itself,
// except output 2, which carries the second half of the first source that
// drives two outputs, on that source's second controller.
struct OutputPlace {
  uint32_t source;
  uint32_t iga;
  bool secondHalf;
};

bool placeOf(AdapterContext* adapter, uint32_t output, OutputPlace* place) {
  const GpuPresentState& ps = adapter->gpu.present;
  if (output == kPackedPixelSecondOutput) {
    for (uint32_t s = 0; s < kPackedPixelSecondOutput; ++s) {
      if (!(ps.packedPixelSourceMask & (1u << s)) || !ZtgmPackedPixelSecondOutput(adapter, s)) continue;
      *place = {s, ps.views[s].secondIgaWord, true};
      return true;
    }
  }
  if (output > kPackedPixelSecondOutput || !(ps.packedPixelSourceMask & (1u << output))) return false;
  *place = {output, ps.views[output].igaWord, false};
  return true;
}

}  // namespace

// A packed-pixel output scans out through its controller's start-address
// and stride registers; a source committed as the second channel of its
// output leaves through the controller's second-channel address register
// instead (0x81D0 on IGA1, 0x81BC on IGA2), for which no stride register
// and no window words are known: none is written, and the window words
// are 0. An output no packed-pixel source uses has no registers.
void ZtgmPackedPixelOutput(AdapterContext* adapter, uint32_t output, PackedPixelOutputRegs* regs) {
  *regs = PackedPixelOutputRegs{};
  OutputPlace place{};
  if (!adapter || !placeOf(adapter, output, &place) || place.iga > 1) return;
  const bool secondChannel = !place.secondHalf && adapter->channelRecords[place.source].inUse &&
                             adapter->channelRecords[place.source].channel == 2;
  if (secondChannel) {
    regs->addressRegister = place.iga == 0 ? kRegSecondChannelIga1 : kRegSecondChannelIga2;
    return;
  }
  regs->addressRegister = place.iga == 0 ? kRegStartIga1 : kRegStartIga2;
  regs->strideRegister = place.iga == 0 ? kRegStrideIga1 : kRegStrideIga2;
}

uint32_t* ZtgmQueuePackedPixelDone(AdapterContext* adapter, uint32_t output, uint32_t* dma, uint32_t bufferIndex) {
  if (adapter->softwareCursorEnabled || output >= kPackedPixelSources) return dma;
  GpuAdapterState& g = adapter->gpu;
  PackedPixelOutputState& o = g.packedOutputs[output];
  const uint32_t sequence = ++g.packedSequence;
  InterlockedIncrement(&o.inFlight);
  o.sequence = sequence;
  o.nextIndex = static_cast<int32_t>(bufferIndex & 1);
  *dma++ = adapter->genericChipId == 14 ? kFenceWriteChip14 : kFenceWrite;
  *dma++ = g.engine.fencePageGpu + kFenceWord * 4;
  *dma++ = sequence;
  *dma++ = 0;
  return dma;
}

void ZtgmFlipPackedPixelOutputs(AdapterContext* adapter, uint32_t vblankBits, BOOLEAN fenceOnly) {
  const uint32_t fence = fenceValue(adapter);
  for (uint32_t i = 0; i < kPackedPixelSources; ++i) {
    PackedPixelOutputRegs regs{};
    ZtgmPackedPixelOutput(adapter, i, &regs);
    PackedPixelOutputState& o = adapter->gpu.packedOutputs[i];
    if (fenceOnly) {
      if (o.shownIndex == -1) flipWhenDone(adapter, i, regs.addressRegister, fence);
      continue;
    }
    const bool blanked = ((vblankBits & kVblank1) && onController1(regs.addressRegister)) ||
                         ((vblankBits & kVblank2) && onController2(regs.addressRegister));
    if (!blanked) continue;
    o.shownIndex = -1;
    o.justFlipped = 0;
    flipWhenDone(adapter, i, regs.addressRegister, fence);
  }
}

BOOLEAN ZtgmPackedPixelOutputBusy(AdapterContext* adapter, uint32_t source) {
  if (source >= kPackedPixelSources) return FALSE;
  const PackedPixelOutputState& o = adapter->gpu.packedOutputs[source];
  return o.inFlight != 0 || o.justFlipped != 0;
}

BOOLEAN ZtgmPackedPixelConversionDue(AdapterContext* adapter, uint32_t source) {
  GpuAdapterState& g = adapter->gpu;
  if (source >= kPackedPixelSources || !(g.present.packedPixelSourceMask & (1u << source))) return FALSE;
  const bool refresh = anyFullRefresh(g);
  if (!g.present.conversionPending[source] && !refresh) return FALSE;
  if (refresh) return TRUE;
  // Two frames of the source's refresh (hundredths of a hertz), at least
  // the minimum interval.
  const uint32_t hertz = g.viewRefresh[source] / 100;
  int64_t interval = kMinimumIntervalMs;
  if (hertz) interval = std::max<int64_t>(interval, 2 * (1000 / hertz));
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  return (now.QuadPart - g.present.conversionTime[source]) / kTicksPerMs > interval ? TRUE : FALSE;
}
