// The interrupt routine and its DPC: fence progress and vertical blanks are
// reported to the graphics kernel, hot plug, thermal, audio and video-frame
// events go to the DPCs of their owners; the interrupt-enable masks and the
// routines that switch interrupts around engine start, power and clock
// changes.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/debug_print.h"
#include "adapter/hdmi_module.h"
#include "adapter/power_management.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/submission.h"

namespace {

constexpr uint32_t kEnable1 = 0x8508;
constexpr uint32_t kEnable2 = 0x854C;
constexpr uint32_t kStatus1 = 0x8574;
constexpr uint32_t kStatus2 = 0x8578;
constexpr uint32_t kMasterClear = 0x8504;
constexpr uint32_t kMaster = 0x80C0;
constexpr uint32_t kMasterAllowed = 0x80C4;
constexpr uint32_t kMasterBit = 0x10000;
constexpr uint32_t kAllOff = 0x8AA0;
constexpr uint32_t kRetrain = 0x8A44;
constexpr uint32_t kScanOut1 = 0x81C0;
constexpr uint32_t kScanOut2 = 0x81B0;
constexpr uint32_t kDp5Status = 0x8330;
constexpr uint32_t kHardwareFence = 0x300B0;
constexpr uint32_t kEngineProgress = 0x30098;
constexpr uint32_t kQtDriverBit = 0x40000;
constexpr uint32_t kPcieErrors = 0x7800;
constexpr uint32_t kDp5Bit = 0x1000000;
constexpr uint32_t kHdAudio = 0x4000000;
constexpr uint32_t kThermalAlert = 0x40000000;
// Time in milliseconds that must pass on a port after an accepted hot plug, on top of the one-time
// hotPlugIgnoreMs.
constexpr int64_t kHotPlugDebounceMs = 80;

uint32_t rd(AdapterContext* adapter, uint32_t offset) {
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset));
}
void wr(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

// The interface of the linked set's first adapter for adapters past it.
DXGKRNL_INTERFACE* interfaceOf(AdapterContext* adapter) {
  // Adapters further down the chain report through the adapter at index 0; their own interface is
  // the fallback when that one holds none.
  AdapterContext* lead = adapter->chainIndex ? ZtgmFindAdapter(adapter, 0) : adapter;
  return lead->dxgkInterface ? lead->dxgkInterface : adapter->dxgkInterface;
}

// A missing interface or callback drops the report silently, although callers have already
// advanced their fence state by then.
void notify(AdapterContext* adapter, const DXGKARGCB_NOTIFY_INTERRUPT_DATA& data) {
  DXGKRNL_INTERFACE* i = interfaceOf(adapter);
  if (i && i->DxgkCbNotifyInterrupt) i->DxgkCbNotifyInterrupt(i->DeviceHandle, &data);
}

void queueDpc(AdapterContext* adapter) {
  DXGKRNL_INTERFACE* i = interfaceOf(adapter);
  if (i && i->DxgkCbQueueDpc) i->DxgkCbQueueDpc(i->DeviceHandle);
}

// Inside (low, high] modulo 2^32.
bool within(uint32_t value, uint32_t low, uint32_t high) {
  // A value equal to low means no new progress. With low 0xFFFFFFFE and high 3, the values
  // 0xFFFFFFFF and 1 pass and 10 fails; with low equal to high nothing is outstanding and no value
  // passes.
  if (value == low) return false;
  return low > high ? (value > low || value <= high) : (value > low && value <= high);
}

bool allFencesDone(const GpuEngineState& e) {
  return e.lastSentDma == e.lastCompletedDma && e.lastSentPreempt == e.lastCompletedPreempt;
}

// Does nothing when the allowed register reads zero or the master bit is already set. The all-ones
// write to the clear register therefore happens just on the change from off to on, before the bit
// goes in.
void setMasterEnable(AdapterContext* adapter) {
  if (rd(adapter, kMasterAllowed) && !(rd(adapter, kMaster) & kMasterBit)) {
    wr(adapter, kMasterClear, 0xFFFFFFFFu);
    wr(adapter, kMaster, rd(adapter, kMaster) | kMasterBit);
  }
}

void clearMasterEnable(AdapterContext* adapter) { wr(adapter, kMaster, rd(adapter, kMaster) & ~kMasterBit); }

// Sends the current engineInterruptWord through the FIFO as the second of four dwords, so callers
// must change the field before calling.
void sendEngineInterruptWord(AdapterContext* adapter) {
  const uint32_t words[] = {0x25000090u, adapter->gpu.engine.engineInterruptWord, 0, 0};
  ZtgmWriteFifo(adapter, words, 4);
}

void applyMasks(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  // ZtgmEnableVSyncInterrupt takes these bits out of mask1 and puts them back; while its state
  // says enabled they must be in the mask before it reaches the register.
  if (e.interruptsEnabled) e.mask1 |= (adapter->featureFlags & kQtDriverBit) ? 1 : 5;
  wr(adapter, kEnable1, e.mask1);
  wr(adapter, kEnable2, e.mask2);
  ZtgmCBiosWriteReg(adapter, 8, 0xA0, 1, 0xFE);
  wr(adapter, kStatus1, 0);
}

// Zeroes the registers but leaves mask1 and mask2 in the engine state, so applyMasks can later
// restore the same sources.
void disableRegisters(AdapterContext* adapter) {
  wr(adapter, kStatus1, 0);
  wr(adapter, kEnable1, 0);
  wr(adapter, kEnable2, 0);
  wr(adapter, kAllOff, rd(adapter, kAllOff) & ~1u);
}

void disableEngineInterrupt(AdapterContext* adapter) {
  // Clears bit 24 alone; bit 25, which ZtgmSetupEngineInterrupts sets along with it, stays in the
  // word.
  adapter->gpu.engine.engineInterruptWord &= ~0x1000000u;
  sendEngineInterruptWord(adapter);
  (void)rd(adapter, kEngineProgress);
}

// Vertical-blank reports of the two controllers (steps 4 and 6).
bool reportVblanks(AdapterContext* adapter, uint32_t status) {
  GpuEngineState& e = adapter->gpu.engine;
  GpuAdapterState& g = adapter->gpu;
  bool reported = false;
  if (!(status & (kVblank1 | kVblank2))) return false;
  // The trace's time stamp names the controller (1 or 2) and the adapter's
  // place in its linked set.
  if (status & kVblank1) ZtgmTraceInterruptTime(adapter->chainIndex, 1);
  if (status & kVblank2) ZtgmTraceInterruptTime(adapter->chainIndex, 2);
  // The software cursor and the packed-pixel flips exclude each other. Both come before the
  // vblankRequested test, so they run even while the graphics kernel wants no vertical-blank
  // reports.
  if (adapter->softwareCursorEnabled) ZtgmSoftwareCursorVblank(adapter, status & (kVblank1 | kVblank2));
  if (adapter->featureByte & 0x4 && !adapter->softwareCursorEnabled)
    ZtgmFlipPackedPixelOutputs(adapter, status & (kVblank1 | kVblank2), FALSE);
  if (!e.vblankRequested) return false;
  // Read after the flips above, so the reported addresses are what the registers hold now. A set
  // bit 31 counts as an address not latched yet.
  const uint32_t scan[2] = {rd(adapter, kScanOut1), rd(adapter, kScanOut2)};
  bool fire[2] = {(status & kVblank1) != 0, (status & kVblank2) != 0};
  if (g.multiPathFlag && !g.sammFlag) {
    // Clone: both controllers once the other one latched its address.
    const bool latched1 = !(scan[0] & 0x80000000u), latched2 = !(scan[1] & 0x80000000u);
    const bool any = fire[0] || fire[1];
    const bool ready = (fire[0] && latched2) || (fire[1] && latched1);
    // If controller 1 fires and scan[1] has bit 31 clear, both controllers are reported; if the
    // bit is still set, neither is reported for this interrupt.
    fire[0] = fire[1] = any && ready;
  }
  for (uint32_t k = 0; k < 2; ++k) {
    if (!fire[k]) continue;
    const uint32_t devices = adapter->igaCurrentDevices[k];
    // A controller without devices is skipped, except that the second one is still reported when
    // multiPathFlag is set.
    if (k == 0 ? devices == 0 : (devices == 0 && !g.multiPathFlag)) continue;
    DXGKARGCB_NOTIFY_INTERRUPT_DATA data{};
    data.InterruptType = DXGK_INTERRUPT_CRTC_VSYNC;
    data.CrtcVsync.VidPnTargetId = ZtgmTranslateDviDeviceBit(adapter, devices);
    // The register counts in units of 4 bytes: 0x100000 in it is reported as address 0x400000.
    data.CrtcVsync.PhysicalAddress.QuadPart = static_cast<LONGLONG>(scan[k]) << 2;
    notify(adapter, data);
    ++e.vblankReports[k];
    reported = true;
  }
  return reported;
}

// Points the scan-out registers at the eye buffers, and needs both allocations to be present. The
// address goes in shifted right by 2 with bit 31 set, the same bit reportVblanks tests for
// latching.
void stereoFlip(AdapterContext* adapter, uint32_t status) {
  GpuAdapterState& g = adapter->gpu;
  if (!g.stereoEnabled || !g.leftEye.allocation || !g.rightEye.allocation) return;
  const uint32_t left = static_cast<uint32_t>(g.leftEye.allocation->rangeAddress);
  const uint32_t right = static_cast<uint32_t>(g.rightEye.allocation->rangeAddress);
  // Type 15 shows one eye per controller, left on the second and right on the first, and rewrites
  // both on each call whatever the status bits say.
  if (g.stereoType == 15) {
    wr(adapter, kScanOut2, (left >> 2) | 0x80000000u);
    wr(adapter, kScanOut1, (right >> 2) | 0x80000000u);
    return;
  }
  if (g.stereoType != 16) return;
  const uint32_t controllers = (g.sammFlag || g.multiPathFlag) ? 2 : 1;
  for (uint32_t k = 0; k < controllers; ++k) {
    if (!(status & (k == 0 ? kVblank1 : kVblank2)) || !adapter->igaCurrentDevices[k]) continue;
    // Type 16 alternates the eyes on one controller: an even counter shows the left buffer, an odd
    // one the right. The counter advances only when a flip is made, and the port's eye bit is set
    // in the same step so that it matches the picture.
    const bool rightEye = (g.vblankCounters[k] & 1) != 0;
    wr(adapter, k == 0 ? kScanOut1 : kScanOut2, ((rightEye ? right : left) >> 2) | 0x80000000u);
    ZtgmSetStereoEye(adapter, g.stereoPorts[k], rightEye);
    ++g.vblankCounters[k];
  }
}

void hotPlug(AdapterContext* adapter, uint32_t status) {
  GpuEngineState& e = adapter->gpu.engine;
  const uint32_t h = status & adapter->hotPlugMask;
  if (!h) return;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  const uint32_t port = ZtgmHotPlugPortIndex(adapter, h);
  // Ports 4 and 5 have their own DPC and skip the time check below.
  if (port == 4 || port == 5) {
    e.hotPlugInterrupt = h;
    if (adapter->hotPlugDpc) ZtgmInsertQueueDpc(adapter->hotPlugDpc, nullptr, nullptr);
    return;
  }
  // Keeps the index inside hotPlugStamp; a status that matches no port gives 6 or more and ends
  // here.
  if (port >= kHotPlugPorts) return;
  // System time runs in 100 ns units, so 10000 of them make a millisecond. With hotPlugIgnoreMs at
  // 200 an event 280 ms after the stamp is dropped and one at 281 ms is accepted. Dropped events
  // leave the stamp alone, so steady bouncing cannot push acceptance back for good.
  const int64_t elapsedMs = (now.QuadPart - e.hotPlugStamp[port]) / 10000;
  if (elapsedMs <= static_cast<int64_t>(e.hotPlugIgnoreMs) + kHotPlugDebounceMs) return;
  ZTG_PRINT(0, "ZtgInterruptRoutine(): Hot Plug event detected.\n");
  e.hotPlugStamp[port] = now.QuadPart;
  e.hotPlugInterrupt = h;
  if (adapter->hotPlugNotifyDpc) ZtgmInsertQueueDpc(adapter->hotPlugNotifyDpc, nullptr, nullptr);
  // The extra ignore time serves once; after an accepted event the plain debounce time applies
  // again.
  e.hotPlugIgnoreMs = 0;
}

}  // namespace

// Compares the fence words with the last sent and completed ids and reports what is new. The
// result is TRUE only for a DMA completion; a preemption alone queues the DPC but returns FALSE.
BOOLEAN ZtgmNotifyFenceProgress(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  const uint32_t* page = ZtgmFencePage(adapter);
  uint32_t f = ZtgmReadChipWord(page);
  // keptStatus2 is nonzero only while ZtgInterruptRoutine runs, so calls from elsewhere use the
  // fence page. The hardware register replaces the memory value only when all these conditions
  // hold.
  if ((e.keptStatus2 & 0x400) && adapter->genericChipId != 14 && adapter->currentClockLevel.eclk > 450 &&
      adapter->shareInfo && reinterpret_cast<const uint8_t*>(adapter->shareInfo)[36] == 1)
    f = rd(adapter, kHardwareFence);
  bool reported = false;
  // One report covers all fences up to f: with 5 completed, 9 sent and 8 read, a single
  // notification carries 8.
  if (within(f, e.lastCompletedDma, e.lastSentDma)) {
    e.lastCompletedDma = f;
    DXGKARGCB_NOTIFY_INTERRUPT_DATA data{};
    data.InterruptType = DXGK_INTERRUPT_DMA_COMPLETED;
    data.DmaCompleted.SubmissionFenceId = f;
    data.DmaCompleted.EngineOrdinal = adapter->chainIndex;
    notify(adapter, data);
    if (adapter->userEventDpc) ZtgmInsertQueueDpc(adapter->userEventDpc, nullptr, nullptr);
    reported = true;
  }
  // The preemption fence sits in dword 1 of the page on chip 14 and in dword 2 on the others.
  const uint32_t p = ZtgmReadChipWord(page + (adapter->genericChipId == 14 ? 1 : 2));
  // A preemption is held back until every sent DMA fence is completed, so the completion reaches
  // the graphics kernel first. When both happen in one call, one DPC serves the two reports.
  if (e.lastCompletedDma == e.lastSentDma && within(p, e.lastCompletedPreempt, e.lastSentPreempt)) {
    e.lastCompletedPreempt = p;
    DXGKARGCB_NOTIFY_INTERRUPT_DATA data{};
    data.InterruptType = DXGK_INTERRUPT_DMA_PREEMPTED;
    data.DmaPreempted.PreemptionFenceId = p;
    data.DmaPreempted.LastCompletedFenceId = f;
    data.DmaPreempted.EngineOrdinal = adapter->chainIndex;
    notify(adapter, data);
    queueDpc(adapter);
  } else if (reported) {
    queueDpc(adapter);
  }
  if (f == e.lastSentDma && e.busy) {
    ZtgmLogEngineActivity(adapter, 0);
    e.busy = 0;
  }
  // Finishes a switch-off that ZtgmEnableVSyncInterrupt refused because fences were still
  // outstanding; that routine tests the fences again itself.
  if (!e.vblankRequested && !e.keepEnabled && e.interruptsEnabled) ZtgmEnableVSyncInterrupt(adapter, FALSE);
  return reported ? TRUE : FALSE;
}

// The audio clock of each HDMI port whose audio is on (bit 4 of its audio
// enable register): the port's control register selects the clock status
// (0x22 in bits 24-31), the status is read and the control word restored;
// when the status's two low nibbles differ, the first goes (doubled into
// both nibbles) into bits 8-15 of the port's audio register and bit 1 of
// the control register is pulsed.
void ZtgmCheckHdmiAudioClock(AdapterContext* adapter) {
  struct Port {
    uint32_t enable, control, status, audio;
    const char* message;
  };
  static constexpr Port kPorts[2] = {{0x82A0, 0x8380, 0x8384, 0x8330, "mm8330:0x%x \n"},
                                     {0x33040, 0x33120, 0x33124, 0x330D0, "mm330d0:0x%x \n"}};
  for (const Port& p : kPorts) {
    if (!(rd(adapter, p.enable) & 0x10u)) continue;
    const uint32_t control = rd(adapter, p.control);
    wr(adapter, p.control, (control & 0x00FFFFFFu) | 0x22000000u);
    const uint32_t status = rd(adapter, p.status);
    wr(adapter, p.control, control);
    const uint32_t low = status & 0xFu;
    if (low == ((status >> 4) & 0xFu)) continue;
    // Multiplying by 0x1100 copies the nibble into bits 8-11 and 12-15: 5 becomes 0x5500.
    const uint32_t audio = (rd(adapter, p.audio) & ~0xFF00u) | ((low * 0x1100u) & 0xFF00u);
    wr(adapter, p.audio, audio);
    wr(adapter, p.control, control | 0x2u);
    wr(adapter, p.control, control & ~0x2u);
    ZTG_PRINT(0, p.message, audio);
  }
}

BOOLEAN ZtgInterruptRoutine(const PVOID miniportContext, ULONG) {
  auto* adapter = static_cast<AdapterContext*>(miniportContext);
  if (!adapter) return FALSE;
  GpuEngineState& e = adapter->gpu.engine;
  // With any other power state no register is touched, and the interrupt is still claimed.
  if (adapter->adapterPowerState != 1) return TRUE;
  ZTG_PRINT(2, "ZtgInterruptRoutine entered \n");
  wr(adapter, kStatus1, 0);
  // Masking with mask1 hides sources that are switched off, even if their status bits are set.
  uint32_t status = rd(adapter, kStatus1) & e.mask1;
  const uint32_t status2 = rd(adapter, kStatus2) & e.mask2;
  // Kept for ZtgmNotifyFenceProgress, which picks the source of the fence value by bit 0x400.
  e.keptStatus2 = status2;
  BOOLEAN result = FALSE;
  if (status || status2) {
    const bool progress = ZtgmNotifyFenceProgress(adapter) != FALSE;
    const bool reported = reportVblanks(adapter, status);
    // On a vertical blank reportVblanks has already done the flips, so the fence-only variant is
    // for interrupts that brought fence progress alone.
    if (!(status & (kVblank1 | kVblank2)) && progress && (adapter->featureByte & 0x4) &&
        !adapter->softwareCursorEnabled)
      ZtgmFlipPackedPixelOutputs(adapter, 0, TRUE);
    // Must follow reportVblanks, which reports the address in the registers before this flip
    // replaces it.
    stereoFlip(adapter, status);
    if (reported) queueDpc(adapter);
    if (adapter->genericChipId == 16 && (status & kDp5Bit)) {
      // The top two bits give the event. For 0 the DP5 bit is removed from status so that hotPlug
      // does not take it for an event; the other values are just logged and passed on.
      switch (rd(adapter, kDp5Status) >> 30) {
        case 0:
          ZTG_PRINT(0, "ZtgInterruptRoutine(): DP5 Interrupts for nothing!!!\n");
          status &= ~kDp5Bit;
          break;
        case 3:
          ZTG_PRINT(0, "ZtgInterruptRoutine(): DP5 hot IRQ!!!\n");
          break;
        case 2:
          ZTG_PRINT(0, "ZtgInterruptRoutine(): DP5 hot plug OUT!!!\n");
          break;
        default:
          ZTG_PRINT(0, "ZtgInterruptRoutine(): DP5 hot plug IN!!!\n");
          break;
      }
    }
    hotPlug(adapter, status);
    result = TRUE;
  }
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) {
    if (status & kThermalAlert) ZtgmHandleThermalInterrupt(adapter);
    if (status & kHdAudio) ZtgmQueueHdAudioStreamDpc(adapter);
    if (status & 0x20000000u) ZtgmCheckHdmiAudioClock(adapter);
  }
  if (status & kPcieErrors) {
    // A pulse of 1 then 0 requests the retrain. ZtgmComputeInterruptMasks lets these error bits
    // into mask1 when the registry value is nonzero.
    wr(adapter, kRetrain, 1);
    wr(adapter, kRetrain, 0);
  }
  if (ZtgmVideoFrameQueueStarted(adapter, status) && adapter->videoFlipDpc)
    ZtgmInsertQueueDpc(adapter->videoFlipDpc, nullptr, nullptr);
  // Reset so that a later fence check outside the interrupt does not act on an old status.
  e.keptStatus2 = 0;
  return result;
}

// Runs after queueDpc and hands control to the graphics kernel, which then completes the
// notifications made at interrupt level.
void ZtgDpcRoutine(const PVOID miniportContext) {
  auto* adapter = static_cast<AdapterContext*>(miniportContext);
  if (!adapter) return;
  DXGKRNL_INTERFACE* i = interfaceOf(adapter);
  if (i && i->DxgkCbNotifyDpc) i->DxgkCbNotifyDpc(i->DeviceHandle);
}

// Switching on takes effect at once. Switching off is silently ignored while a DMA or preemption
// fence is outstanding, so callers cannot assume the interrupt is off afterwards. Changing mask1
// also changes what the interrupt routine lets through.
void ZtgmEnableVSyncInterrupt(AdapterContext* adapter, BOOLEAN on) {
  GpuEngineState& e = adapter->gpu.engine;
  const uint32_t bits = (adapter->featureFlags & kQtDriverBit) ? 1 : 5;
  if (on) {
    if (e.interruptsEnabled) return;
    e.mask1 |= bits;
    wr(adapter, kEnable1, e.mask1);
    e.interruptsEnabled = 1;
    return;
  }
  if (!allFencesDone(e) || !e.interruptsEnabled) return;
  e.mask1 &= ~bits;
  wr(adapter, kEnable1, e.mask1);
  e.interruptsEnabled = 0;
}

NTSTATUS ZtgControlInterrupt(const HANDLE hAdapter, ULONG interruptType, BOOLEAN enable) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || interruptType != DXGK_INTERRUPT_CRTC_VSYNC) return STATUS_NOT_IMPLEMENTED;
  GpuEngineState& e = adapter->gpu.engine;
  // While stereo is enabled, a request to switch off is treated as a request to switch on, since
  // the eye flips depend on the vertical blanks.
  if (enable || adapter->gpu.stereoEnabled) {
    e.vblankRequested = 1;
    ZtgmEnableVSyncInterrupt(adapter, TRUE);
  } else {
    // This may be refused because of open fences. Clearing vblankRequested stops the reports
    // anyway and lets ZtgmNotifyFenceProgress complete the switch-off later.
    if (!e.keepEnabled) ZtgmEnableVSyncInterrupt(adapter, FALSE);
    e.vblankRequested = 0;
  }
  return STATUS_SUCCESS;
}

// Fills the mask fields without touching the registers; applyMasks writes them. hotPlugMask and
// the thermal sensor state must be set before, as mask1 is built from them.
void ZtgmComputeInterruptMasks(AdapterContext* adapter) {
  GpuEngineState& e = adapter->gpu.engine;
  if (adapter->featureFlags & kQtDriverBit) {
    e.mask1 = 1;
  } else {
    e.mask1 = adapter->hotPlugMask | 5;
    if (adapter->thermal.sensorReady == kThermalSensorReadyMarker) e.mask1 |= kThermalAlert;
    if (adapter->chipFamily != 5) {
      // Starts at zero, so a value the query does not fill in leaves the PCIe error bits out.
      ULONG retrain = 0;
      ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGDW_Force_Retrain_From_Correctable_Error"), &retrain);
      if (retrain) e.mask1 |= kPcieErrors;
    }
  }
  // The two masks differ in bit 1, which is added for chip 14 outside family 5.
  e.mask2 = (adapter->chipFamily != 5 && adapter->genericChipId == 14) ? 0x40E : 0x40C;
}

void ZtgmInitInterruptMasks(AdapterContext* adapter) { ZtgmComputeInterruptMasks(adapter); }

void ZtgmSetupEngineInterrupts(AdapterContext* adapter) {
  if (!adapter->mmioBase) return;
  // Chip 14 gets its master bit before the masks and no engine word; other chips get masks, engine
  // word and master bit in that order, so the master bit comes on when the sources are set.
  if (adapter->genericChipId == 14) setMasterEnable(adapter);
  applyMasks(adapter);
  if (adapter->genericChipId != 14) {
    adapter->gpu.engine.engineInterruptWord |= 0x3000000u;
    sendEngineInterruptWord(adapter);
    setMasterEnable(adapter);
  }
}

void ZtgmEnableInterrupts(AdapterContext* adapter) {
  if (!adapter->mmioBase) return;
  // Family 5 is set up through registers alone, without the engine word in the FIFO;
  // ZtgmDisableInterrupts makes the same distinction.
  if (adapter->chipFamily == 5) {
    applyMasks(adapter);
    setMasterEnable(adapter);
  } else {
    ZtgmSetupEngineInterrupts(adapter);
  }
  adapter->gpu.engine.engineFlags |= kEngineFlagInterruptsOn;
}

void ZtgmDisableInterrupts(AdapterContext* adapter) {
  // Cleared before the mapping test, so the flag goes off even when no registers are mapped.
  adapter->gpu.engine.engineFlags &= ~kEngineFlagInterruptsOn;
  if (!adapter->mmioBase) return;
  disableRegisters(adapter);
  if (adapter->chipFamily != 5) disableEngineInterrupt(adapter);
  clearMasterEnable(adapter);
}

// Unlike ZtgmDisableInterrupts, this sends the engine word for every chip family, does so before
// the registers are cleared, and leaves kEngineFlagInterruptsOn as it was.
void ZtgmDisableAllInterrupts(AdapterContext* adapter) {
  if (!adapter->mmioBase) return;
  disableEngineInterrupt(adapter);
  disableRegisters(adapter);
  clearMasterEnable(adapter);
}
