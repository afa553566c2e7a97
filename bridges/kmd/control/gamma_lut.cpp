// The display controllers' colour look-up tables: loading a controller's
// ramp into the DAC, the sequencer bits that select and enable each
// controller's table and its LUT mode, switching gamma correction on and
// off, and saving, restoring and refreshing the loaded table.
//
// Port traffic goes through the VGA register block (sequencer +0x04/+0x05,
// DAC read/write index +0x07/+0x08, DAC data +0x09, CRTC +0x14/+0x15); the
// register writes that keep bits go through the video-BIOS library.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/device_context.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "gpu/kmd_gpu.h"

namespace {

// Loads each display controller's 256-entry ramp into the DAC and sets or clears the sequencer
// bits that put the table to use. An enable request first refreshes the ramps from the registry,
// picks a path by chip family, and decides per controller whether its depth and devices call for a
// load. The load folds in the device's correction, computes the selection bits, writes them, and
// then streams the entries through the shared DAC data port, so the selection has to come before
// the data. Disabling clears the same bits and leaves the ramps in memory alone. The ramps in
// control.gamma and the adapter's gammaLutMode are the state these steps share.
constexpr uint32_t kEntries = kGammaEntries;
constexpr uint32_t kSeqIndex = 0x04, kDacReadIndex = 0x07, kDacWriteIndex = 0x08, kDacData = 0x09,
                   kCrtcIndex = 0x14;
constexpr uint32_t kCapsNoDacPoll = 0x40000, kCapsTenBitDac = 0x800, kCapsExtraDevices = 0x8000000,
                   kCapsPrimaryCrt = 0x10000000, kCapsGamma = 0x100000;
constexpr uint32_t kCrtClass = kDevCrt | kDevCrt2;
// Bounds the polling in ZtgmWaitDacReady. When the ready bit does not come up within this many
// reads the wait simply ends, and the callers carry on with their writes.
constexpr uint32_t kDacPollReads = 377410;
constexpr UCHAR kBiosSeq = 1, kBiosIga1Crtc = 0, kBiosIga2Crtc = 10;

volatile UCHAR* window(AdapterContext* a) { return a->vgaRegWindow; }

// Without a mapped window writes are dropped and inByte answers 0, so read-modify-write sequences
// run through without touching hardware.
void outByte(AdapterContext* a, uint32_t offset, UCHAR v) {
  if (window(a)) WRITE_REGISTER_UCHAR(window(a) + offset, v);
}
UCHAR inByte(AdapterContext* a, uint32_t offset) { return window(a) ? READ_REGISTER_UCHAR(window(a) + offset) : 0; }
// One 16-bit write covers two neighbouring ports: the index goes in the low byte and the value in
// the high byte, at offset + 1. Index 0x1B with value 0x20 goes out as 0x201B.
void outWord(AdapterContext* a, uint32_t offset, UCHAR index, UCHAR v) {
  if (window(a)) {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(window(a) + offset),
                          static_cast<USHORT>(index | (v << 8)));
  }
}
// Moves the sequencer index register as a side effect, so no caller may rely on an index it
// selected earlier.
UCHAR seqRead(AdapterContext* a, UCHAR index) {
  outByte(a, kSeqIndex, index);
  return inByte(a, kSeqIndex + 1);
}
UCHAR crtcRead(AdapterContext* a, UCHAR index) {
  outByte(a, kCrtcIndex, index);
  return inByte(a, kCrtcIndex + 1);
}

bool family2(uint32_t family) { return family == 0x900F || family == 0x6122; }
bool packedPixel(const AdapterContext* a) { return (a->featureByte & kFeaturePackedPixel) != 0; }
bool tenBit(uint32_t mode) { return mode == 2 || mode == 3; }
// A view past the third counts as depth 0, which enable() takes as nothing to program and
// colourDepthCode() maps to 0.
uint32_t depthOf(AdapterContext* a, uint32_t view) { return view < 3 ? a->sources[view].colourDepth : 0; }

// The lowest device bit of a set (0 for an empty set).
uint32_t firstDevice(uint32_t set) { return set & (~set + 1); }

// The sequencer bits of a table load, read and written through the library.
struct LutSelect {
  // In-memory images of sequencer registers 0x19, 0x1A, 0x1B, 0x1C and 0x47. The order matters,
  // because programIga fills them with a positional initialiser.
  UCHAR sr19, sr1a, sr1b, sr1c, sr47;
};

void writeSelect(AdapterContext* a, const LutSelect& s, bool withSr47) {
  ZtgmCBiosWriteReg(a, kBiosSeq, 0x19, s.sr19, 0);
  ZtgmCBiosWriteReg(a, kBiosSeq, 0x1A, s.sr1a, 0);
  ZtgmCBiosWriteReg(a, kBiosSeq, 0x1B, s.sr1b, 0);
  ZtgmCBiosWriteReg(a, kBiosSeq, 0x1C, s.sr1c, 0);
  // Left out on the second call after a ten-bit load, so register 0x47 keeps the table selection
  // written by the first call.
  if (withSr47) ZtgmCBiosWriteReg(a, kBiosSeq, 0x47, s.sr47, 0);
}

// The selection bits of IGA `iga` for device set `e`, options `o` and LUT
// mode `m`; with `both` a set of CRT-class and other devices enables both
// kinds of output, else a set enables one kind (CRT-class first).
void selectTable(LutSelect& s, uint32_t iga, uint32_t e, uint32_t o, uint32_t m, bool both) {
  // In `o`, bits 1 and 2 stand for the CRT-class and other outputs of IGA 0, and bits 4 and 8 for
  // those of IGA 1; 0x1000 and 0x2000 choose which enable bits each kind gets. Starting from
  // zeroed images, IGA 0 with a CRT-class set, options 0x1000 and mode 2 ends with sr1b 0x48, sr19
  // 0x04 and sr47 0x01. An empty set with `both` off counts as the other kind.
  const bool crt = (e & kCrtClass) != 0, other = (e & ~kCrtClass) != 0;
  if (iga == 0) {
    if (both) {
      o |= (crt ? 1 : 0) | (other ? 2 : 0);
    } else {
      o |= crt ? 1 : 2;
    }
    // The old enable bits go before new ones are added, otherwise an output kind enabled by an
    // earlier load would stay on. The 0x87 mask also drops both mode bits of sr1b (0x20 and 0x40),
    // of which the switch sets one again.
    s.sr19 &= 0x3F;
    s.sr47 |= 0x01;
    s.sr1b &= 0x87;
    if (o & 1) s.sr1b |= (o & 0x1000 ? 0x08 : 0) | (o & 0x2000 ? 0x10 : 0);
    if (o & 2) s.sr19 |= (o & 0x1000 ? 0x40 : 0) | (o & 0x2000 ? 0x80 : 0);
    // Ten-bit modes 2 and 3 set 0x04 in sr19 and 0x40 in sr1b, the 8-bit modes 0x20 in sr1b
    // instead. The split modes 1 and 3 add 0x80 in sr1a. An unknown mode is treated as 8-bit but
    // leaves sr19's 0x04 and sr1a's 0x80 as they were read.
    switch (m) {
      case 0: s.sr19 &= 0xFB, s.sr1a &= 0x7F, s.sr1b |= 0x20; break;
      case 1: s.sr19 &= 0xFB, s.sr1a |= 0x80, s.sr1b |= 0x20; break;
      case 2: s.sr19 |= 0x04, s.sr1a &= 0x7F, s.sr1b |= 0x40; break;
      case 3: s.sr19 |= 0x04, s.sr1a |= 0x80, s.sr1b |= 0x40; break;
      default: s.sr1b |= 0x20; break;
    }
    return;
  }
  if (both) {
    o |= (crt ? 4 : 0) | (other ? 8 : 0);
  } else {
    o |= crt ? 4 : 8;
  }
  s.sr1a &= 0x9F;
  // Keeps bits 0x24 and rebuilds the rest, so the enable bits of an earlier load vanish and the
  // low two bits become 2, where IGA 0 uses 1.
  s.sr47 = static_cast<UCHAR>((s.sr47 & 0x24) | 0x02);
  if (o & 4) s.sr47 |= (o & 0x1000 ? 0x08 : 0) | (o & 0x2000 ? 0x10 : 0);
  if (o & 8) s.sr47 |= (o & 0x1000 ? 0x40 : 0) | (o & 0x2000 ? 0x80 : 0);
  s.sr1c &= 0xFC;
  switch (m) {
    case 0: s.sr1a |= 0x20; break;
    case 1: s.sr1c |= 0x10, s.sr1a |= 0x20; break;
    case 2: s.sr1c |= 0x01, s.sr1a |= 0x40; break;
    case 3: s.sr1c |= 0x11, s.sr1a |= 0x40; break;
    default: s.sr1a |= 0x20; break;
  }
}

// The codes occupy the high nibble alone. Depths 32 and 64 share one; 8 and unknown depths give 0.
UCHAR colourDepthCode(AdapterContext* a, uint32_t view) {
  switch (depthOf(a, view)) {
    case 32: return 0xE0;  // the surface depth is the view's own 16 or 32
    case 16: return 0x50;
    case 64: return 0xE0;
    default: return 0x00;
  }
}

// Returns 0 before any register is touched when the controller number is above 1 or the allocation
// fails, else 1. `fam2` brings three differences: packed-pixel adapters skip the device
// correction, extra devices can widen the output set, and both output kinds may be enabled
// together.
uint32_t programIga(AdapterContext* a, uint32_t view, uint32_t iga, uint32_t options, uint32_t mode, bool fam2) {
  if (iga > 1) return 0;
  // Holds the combined table of the split modes. Allocating it in every mode, ahead of the
  // hardware work, means a failure cannot leave a half-programmed controller; the single exit
  // below frees it.
  auto* block = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kEntries * 4, ZTGM_POOL_TAG));
  if (!block) return 0;
  const uint32_t devices = a->igaCurrentDevices[iga];
  // One device, the lowest bit of the controller's set, supplies the correction for everything the
  // controller drives.
  if ((!fam2 || !packedPixel(a)) && devices) {
    ZtgmApplyDeviceGammaRamp(a, ZtgmGetDeviceContextFromDeviceType(a, firstDevice(devices)), depthOf(a, view) == 16);
  }
  // `e` matters to the output-kind bits alone. For instance, a panel's controller that also drives
  // the primary devices gains the CRT bit here, and selectTable then enables both kinds.
  uint32_t e = devices;
  if (fam2 && (a->supportedCaps & kCapsExtraDevices)) {
    if (a->supportedCaps & kCapsPrimaryCrt) {
      if (ZtgmGetIgaOfDevices(a, a->primaryDevices) == iga) e |= kDevCrt;
    } else {
      e |= a->igaSimulDevices[iga];
    }
  }
  // The low two bits of 0x47 are masked off because selectTable puts the controller's own
  // selection there.
  LutSelect s{ZtgmCBiosReadReg(a, kBiosSeq, 0x19), ZtgmCBiosReadReg(a, kBiosSeq, 0x1A),
              ZtgmCBiosReadReg(a, kBiosSeq, 0x1B), ZtgmCBiosReadReg(a, kBiosSeq, 0x1C),
              static_cast<UCHAR>(ZtgmCBiosReadReg(a, kBiosSeq, 0x47) & 0xFC)};
  selectTable(s, iga, e, options, mode, fam2);
  GammaState& g = a->control.gamma;
  const uint32_t* table = g.igaRamps[iga];
  // The split modes load half of the normal ramp and half of the split ramp in one table; the
  // other modes send the controller's ramp directly.
  if (mode == 1 || mode == 3) {
    ZtgmBuildSplitLut(a, g.igaRamps[iga], g.igaSplitRamps[iga], block);
    table = block;
  }
  // Both controllers' tables are reached through the same DAC ports, so this write has to precede
  // the data or the entries could land in the other table.
  writeSelect(a, s, true);
  ZtgmCBiosWriteReg(a, iga ? kBiosIga2Crtc : kBiosIga1Crtc, 0x67, colourDepthCode(a, view), 0x0F);
  ZtgmCBiosWriteReg(a, kBiosIga1Crtc, 0x33, 0, 0xE0);
  UCHAR old = 0;
  ZtgmSelectDacPage(a, iga ? 0x0C : 0x40, &old);
  if (tenBit(mode)) {
    ZtgmWaitDacReady(a);
    // The index is set once; the DAC advances by itself after each complete entry, so every entry
    // has to be sent in full and in order.
    outByte(a, kDacWriteIndex, 0);
    for (uint32_t i = 0; i < kEntries; ++i) ZtgmWriteDac10(a, table[i]);
    ZtgmSelectDacPage(a, 0x40, &old);
    // The ten-bit selection is needed during the transfer. Afterwards the images return to the
    // 8-bit mode bits while enable and split bits stay: sr1b 0x48 becomes (0x48 & 0xBF) | 0x20 =
    // 0x28.
    if (iga == 0) {
      s.sr1b = static_cast<UCHAR>((s.sr1b & 0xBF) | 0x20);
      s.sr19 &= 0xFB;
    } else {
      s.sr1c &= 0xFE;
      s.sr1a = static_cast<UCHAR>((s.sr1a & 0xBF) | 0x20);
    }
    writeSelect(a, s, false);
  } else {
    outByte(a, kCrtcIndex, 0x34);
    ZtgmWaitDacReady(a);
    outByte(a, kDacWriteIndex, 0);
    for (uint32_t i = 0; i < kEntries; ++i) {
      // Red, green, blue is the order the DAC expects, so entry 0x00102030 goes out as 0x10, 0x20,
      // 0x30.
      outByte(a, kDacData, static_cast<UCHAR>(table[i] >> 16));
      outByte(a, kDacData, static_cast<UCHAR>(table[i] >> 8));
      outByte(a, kDacData, static_cast<UCHAR>(table[i]));
    }
    ZtgmSelectDacPage(a, 0x40, &old);
  }
  ZtgmFreePool(block);
  return 1;
}

// The view shown by an IGA: its device's view in SAMM mode, else `view`.
uint32_t igaView(AdapterContext* a, uint32_t iga, uint32_t view) {
  const uint32_t devices = a->igaCurrentDevices[iga];
  // Outside SAMM mode both controllers resolve to the caller's view, so enable() then sees equal
  // depths for the two.
  if (!a->gpu.sammFlag || !devices) return view;
  return ZtgmGetDeviceContextFromDeviceType(a, firstDevice(devices))->viewIndex;
}

uint32_t disable(AdapterContext* a, uint32_t view, bool fam2) {
  UCHAR sr1a = seqRead(a, 0x1A), sr1b = seqRead(a, 0x1B), sr1c = seqRead(a, 0x1C), sr19 = seqRead(a, 0x19),
        sr47 = seqRead(a, 0x47);
  // With SAMM on and osVersion at least 0x501, each view gives up its own controller's bits, so
  // the other view keeps its correction. In every other case both controllers are cleared: sr1a's
  // mask 0x1F is the two single masks 0x7F and 0x9F combined.
  if (a->gpu.sammFlag && a->osVersion >= 0x501 && ZtgmViewIga(a, view) == 0) {
    sr1b &= 0x87, sr19 &= 0x3B, sr1a &= 0x7F;
  } else if (a->gpu.sammFlag && a->osVersion >= 0x501) {
    sr1a &= 0x9F, sr47 &= 0x27, sr1c &= 0xFC;
  } else {
    sr1b &= 0x87, sr19 &= 0x3B, sr1a &= 0x1F, sr47 &= 0x27, sr1c &= 0xFC;
  }
  outWord(a, kSeqIndex, 0x1B, sr1b);
  outWord(a, kSeqIndex, 0x1A, sr1a);
  outWord(a, kSeqIndex, 0x1C, sr1c);
  outWord(a, kSeqIndex, 0x19, sr19);
  outWord(a, kSeqIndex, 0x47, sr47);
  // Drives bit 0 of CRTC register 0x3D low and then high, so it ends set whatever its earlier
  // value.
  if (fam2 && (a->activeDevices & kDevTv)) {
    const UCHAR cr3d = crtcRead(a, 0x3D);
    outWord(a, kCrtcIndex, 0x3D, cr3d & 0xFE);
    outWord(a, kCrtcIndex, 0x3D, cr3d | 0x01);
  }
  return 1;
}

// Returns 0 when gamma is inactive or a family 2 adapter runs packed pixels, after clearing the
// enable bits, and also when both depths are 8, where nothing is written. Otherwise it returns 1,
// even if neither controller qualified for a load.
uint32_t enable(AdapterContext* a, uint32_t view, bool fam2) {
  if (!(a->activatedCaps & kCapsGamma) || (fam2 && packedPixel(a))) {
    disable(a, view, fam2);
    return 0;
  }
  const uint32_t view1 = igaView(a, 0, view), view2 = igaView(a, 1, view);
  const uint32_t depth1 = depthOf(a, view1), depth2 = depthOf(a, view2);
  if (depth1 == 8 && depth2 == 8) return 0;
  const bool present1 = a->igaCurrentDevices[0] != 0, present2 = a->igaCurrentDevices[1] != 0;
  if (fam2) {
    // In SAMM mode the view comparison limits the load to the controller showing the requested
    // view; outside it the comparison holds for both.
    if (depth1 != 0 && depth1 != 8 && present1 && view1 == view) {
      ZtgmProgramIgaGammaFamily2(a, view1, 0, 0x1000, a->gammaLutMode);
    }
    if (depth2 != 0 && depth2 != 8 && present2 && view2 == view) {
      ZtgmProgramIgaGammaFamily2(a, view2, 1, 0x1000, a->gammaLutMode);
    }
  } else {
    // This family loads controller 0 without checking for devices, and controller 1 when both
    // controllers have some.
    if (depth1 != 0 && depth1 != 8) ZtgmProgramIgaGammaFamily5(a, view1, 0, 0x1000, a->gammaLutMode);
    if (depth2 != 0 && depth2 != 8 && present1 && present2) {
      ZtgmProgramIgaGammaFamily5(a, view2, 1, 0x1000, a->gammaLutMode);
    }
  }
  return 1;
}

}  // namespace

// In SAMM mode the answer is the first controller whose lowest device belongs to the view, or 0
// when none matches. Otherwise the view plays no part: the result is 1 when controller 1 alone has
// devices.
uint32_t ZtgmViewIga(AdapterContext* adapter, uint32_t view) {
  if (adapter->gpu.sammFlag) {
    for (uint32_t iga = 0; iga < 2; ++iga) {
      const uint32_t devices = adapter->igaCurrentDevices[iga];
      if (devices && ZtgmGetDeviceContextFromDeviceType(adapter, firstDevice(devices))->viewIndex == view) return iga;
    }
    return 0;
  }
  return adapter->igaCurrentDevices[0] || !adapter->igaCurrentDevices[1] ? 0 : 1;
}

// Waits for bit 0x08 of CRTC register 0x34 and leaves the CRTC index there. Adapters with
// kCapsNoDacPoll return without any port access.
void ZtgmWaitDacReady(AdapterContext* adapter) {
  if (adapter->supportedCaps & kCapsNoDacPoll) return;
  outByte(adapter, kCrtcIndex, 0x34);
  for (uint32_t i = 0; i < kDacPollReads; ++i) {
    if (inByte(adapter, kCrtcIndex + 1) & 0x08) return;
  }
}

// Replaces the low nibble of sequencer register 0x26 and ORs `value` over the kept high nibble.
// From 0x25, value 0x0C gives 0x2C and 0x40 gives 0x60. Passing 0x40 thus also zeroes a low nibble
// set earlier, which is how programIga leaves page 0x0C.
void ZtgmSelectDacPage(AdapterContext* adapter, UCHAR value, UCHAR* oldLowNibble) {
  const UCHAR old = seqRead(adapter, 0x26);
  if (oldLowNibble) *oldLowNibble = old & 0x0F;
  outWord(adapter, kSeqIndex, 0x26, static_cast<UCHAR>((old & 0xF0) | value));
}

void ZtgmReadDac10(AdapterContext* adapter, uint32_t* entry) {
  // The declarators are evaluated left to right, which matters because each read takes the next
  // byte from the port. The first byte is the highest, matching ZtgmWriteDac10.
  const uint32_t a = inByte(adapter, kDacData), b = inByte(adapter, kDacData), c = inByte(adapter, kDacData),
                 d = inByte(adapter, kDacData);
  *entry = ((a & 0x3F) << 24) | (b << 16) | (c << 8) | d;
}

// Does nothing without the ten-bit capability. Entry 0x3FF00000, full red, goes out as 0x3F, 0xF0,
// 0x00, 0x00.
void ZtgmWriteDac10(AdapterContext* adapter, uint32_t entry) {
  if (!(adapter->supportedCaps & kCapsTenBitDac)) return;
  outByte(adapter, kDacData, static_cast<UCHAR>((entry >> 24) & 0x3F));
  outByte(adapter, kDacData, static_cast<UCHAR>(entry >> 16));
  outByte(adapter, kDacData, static_cast<UCHAR>(entry >> 8));
  outByte(adapter, kDacData, static_cast<UCHAR>(entry));
}

uint32_t ZtgmProgramIgaGammaFamily2(AdapterContext* adapter, uint32_t view, uint32_t iga, uint32_t options,
                                    uint32_t mode) {
  return programIga(adapter, view, iga, options, mode, true);
}

uint32_t ZtgmProgramIgaGammaFamily5(AdapterContext* adapter, uint32_t view, uint32_t iga, uint32_t options,
                                    uint32_t mode) {
  return programIga(adapter, view, iga, options, mode, false);
}

uint32_t ZtgmEnableGammaFamily2(AdapterContext* adapter, uint32_t view) { return enable(adapter, view, true); }
uint32_t ZtgmEnableGammaFamily5(AdapterContext* adapter, uint32_t view) { return enable(adapter, view, false); }
uint32_t ZtgmDisableGammaFamily2(AdapterContext* adapter, uint32_t view) { return disable(adapter, view, true); }
uint32_t ZtgmDisableGammaFamily5(AdapterContext* adapter, uint32_t view) { return disable(adapter, view, false); }

BOOLEAN ZtgmbDisableGamma(AdapterContext* adapter, uint32_t view) {
  const uint32_t family = adapter->familyDeviceId;
  if (family == 0x110F) return ZtgmDisableGammaFamily5(adapter, view) != 0;
  if (family2(family)) return ZtgmDisableGammaFamily2(adapter, view) != 0;
  ZTG_PRINT(0, "ZtgmbDisableGamma: unrecognized ulGenericChipID!\n");
  return FALSE;
}

// The ramps already in memory are reused when the adapter is powered down and they are marked
// loaded. Otherwise they are read again first, since programming a controller writes the device
// correction into those same ramps.
BOOLEAN ZtgmbEnableGamma(AdapterContext* adapter, uint32_t view) {
  if (!(adapter->poweredDown && adapter->control.gamma.rampsLoaded)) ZtgmLoadGammaFromRegistry(adapter, view);
  const uint32_t family = adapter->familyDeviceId;
  if (family == 0x110F) return ZtgmEnableGammaFamily5(adapter, view) != 0;
  if (family2(family)) return ZtgmEnableGammaFamily2(adapter, view) != 0;
  ZTG_PRINT(0, "ZtgmbEnableGamma: unrecognized ulGenericChipID!\n");
  return FALSE;
}

// Fills 256 words in the form 0x00RRGGBB. From osVersion 0x501 on, controller 1's table is
// selected through register 0x47 and the old value is put back at the end; in the other cases
// whatever table is currently selected gets read.
void ZtgmSaveGammaLut(AdapterContext* adapter, uint32_t iga, uint32_t* buffer) {
  const bool select = adapter->osVersion >= 0x501;
  const UCHAR sr47 = select ? seqRead(adapter, 0x47) : 0;
  if (select && iga == 1) outWord(adapter, kSeqIndex, 0x47, static_cast<UCHAR>((sr47 & 0xFE) | 0x02));
  outByte(adapter, kDacReadIndex, 0);
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t r = inByte(adapter, kDacData), g = inByte(adapter, kDacData), b = inByte(adapter, kDacData);
    buffer[i] = (r << 16) | (g << 8) | b;
  }
  if (select) outWord(adapter, kSeqIndex, 0x47, sr47);
}

// Mirror of ZtgmSaveGammaLut: it takes the same 256 words and uses the same temporary table
// selection, so both need the same `iga`.
void ZtgmRestoreGammaLut(AdapterContext* adapter, uint32_t iga, const uint32_t* buffer) {
  const bool select = adapter->osVersion >= 0x501;
  const UCHAR sr47 = select ? seqRead(adapter, 0x47) : 0;
  if (select && iga == 1) outWord(adapter, kSeqIndex, 0x47, static_cast<UCHAR>((sr47 & 0xFE) | 0x02));
  outByte(adapter, kDacWriteIndex, 0);
  for (uint32_t i = 0; i < kEntries; ++i) {
    outByte(adapter, kDacData, static_cast<UCHAR>(buffer[i] >> 16));
    outByte(adapter, kDacData, static_cast<UCHAR>(buffer[i] >> 8));
    outByte(adapter, kDacData, static_cast<UCHAR>(buffer[i]));
  }
  if (select) outWord(adapter, kSeqIndex, 0x47, sr47);
}

// Refreshes the loaded table in place, writing back values read from the DAC itself; the ramps in
// memory are not involved.
void ZtgmProgramGammaLut(AdapterContext* adapter) {
  outWord(adapter, kCrtcIndex, 0x33, crtcRead(adapter, 0x33) & 0xEF);
  ZtgmCBiosWriteReg(adapter, kBiosSeq, 0x47, 0, 0xFC);
  const bool wide = tenBit(adapter->gammaLutMode);
  for (uint32_t i = 0; i < kEntries; ++i) {
    if (wide) {
      uint32_t entry = 0;
      outByte(adapter, kDacReadIndex, static_cast<UCHAR>(i));
      ZtgmReadDac10(adapter, &entry);
      outByte(adapter, kDacWriteIndex, static_cast<UCHAR>(i));
      ZtgmWriteDac10(adapter, entry);
    } else {
      outByte(adapter, kDacReadIndex, static_cast<UCHAR>(i));
    }
    const UCHAR r = inByte(adapter, kDacData), g = inByte(adapter, kDacData), b = inByte(adapter, kDacData);
    // Set again for every entry, because the index has to return to the entry that was just read.
    outByte(adapter, kDacWriteIndex, static_cast<UCHAR>(i));
    outByte(adapter, kDacData, r);
    outByte(adapter, kDacData, g);
    outByte(adapter, kDacData, b);
  }
  ZtgmCBiosWriteReg(adapter, kBiosSeq, 0x47, 1, 0xFC);
}

uint32_t ZtgmResetGammaLut(AdapterContext* adapter, uint32_t view) {
  const uint32_t iga = ZtgmViewIga(adapter, view);
  GammaState& g = adapter->control.gamma;
  // The default curve is built in the ten-bit layout, so the mode has to change with it; the
  // adapter stays in mode 2 afterwards.
  adapter->gammaLutMode = 2;
  ZtgmDefaultGammaCurve(g.igaRamps[iga]);
  ZtgmProgramIgaGammaFamily2(adapter, view, iga, 0x1000, 2);
  // Outside SAMM mode two active controllers show the same view, so the other one (1 - iga) gets
  // the same curve.
  if (adapter->igaCurrentDevices[0] && adapter->igaCurrentDevices[1] && !adapter->gpu.sammFlag) {
    ZtgmDefaultGammaCurve(g.igaRamps[1 - iga]);
    ZtgmProgramIgaGammaFamily2(adapter, view, 1 - iga, 0x1000, 2);
  }
  return 1;
}
