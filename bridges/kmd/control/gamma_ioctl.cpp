// The gamma request of the control utility: reading the loaded table and
// the ramps of a display controller or device, setting them (kept in memory,
// loaded into the table and, when asked, saved), and the capability and
// device queries. Statuses: 0 success, 87 invalid parameter, 122 buffer too
// small.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/device_context.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr uint32_t kOk = 0, kInvalid = 87, kTooSmall = 122, kNoMemory = 8;
constexpr uint32_t kEntries = kGammaEntries;
constexpr uint32_t kRampBytes = kEntries * 4;
constexpr uint32_t kViewDepth = 0xFFFFFFFF;
constexpr uint32_t kSeqIndex = 0x04, kDacReadIndex = 0x07, kDacWriteIndex = 0x08, kDacData = 0x09,
                   kCrtcIndex = 0x14;

bool family2(uint32_t family) { return family == 0x900F || family == 0x6122; }
bool tenBit(uint32_t mode) { return mode == 2 || mode == 3; }
uint32_t depthOf(AdapterContext* a, uint32_t view) { return view < 3 ? a->sources[view].colourDepth : 0; }
uint32_t firstDevice(uint32_t set) { return set & (~set + 1); }
bool oneBit(uint32_t set) { return set && !(set & (set - 1)); }
bool bothShown(AdapterContext* a) { return a->igaCurrentDevices[0] && a->igaCurrentDevices[1] && !a->gpu.sammFlag; }

uint32_t lutMode(uint32_t width, uint32_t split) {
  if (width == 4) return (split & 3) ? 3 : 2;
  return (split & 3) ? 1 : 0;
}

void outByte(AdapterContext* a, uint32_t offset, UCHAR v) {
  if (a->vgaRegWindow) WRITE_REGISTER_UCHAR(a->vgaRegWindow + offset, v);
}
UCHAR inByte(AdapterContext* a, uint32_t offset) {
  return a->vgaRegWindow ? READ_REGISTER_UCHAR(a->vgaRegWindow + offset) : 0;
}
UCHAR seqRead(AdapterContext* a, UCHAR index) {
  outByte(a, kSeqIndex, index);
  return inByte(a, kSeqIndex + 1);
}
void seqWrite(AdapterContext* a, UCHAR index, UCHAR v) {
  if (a->vgaRegWindow) {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(a->vgaRegWindow + kSeqIndex),
                          static_cast<USHORT>(index | (v << 8)));
  }
}

// The 256 entries of the table selected for reading, from index 0.
void readTable(AdapterContext* a, uint32_t* out) {
  outByte(a, kDacReadIndex, 0);
  for (uint32_t i = 0; i < kEntries; ++i) {
    if (tenBit(a->gammaLutMode)) {
      ZtgmReadDac10(a, &out[i]);
    } else {
      const uint32_t r = inByte(a, kDacData), g = inByte(a, kDacData), b = inByte(a, kDacData);
      out[i] = (r << 16) | (g << 8) | b;
    }
  }
}

struct Call {
  AdapterContext* a;
  uint32_t view, iga;
  const uint32_t* in;
  uint32_t inLength;
  uint32_t* out;
  uint32_t outLength;
  uint32_t* block;
  uint32_t viewDepth() const { return depthOf(a, view); }
  bool depthMatches() const { return in[2] == kViewDepth || in[2] == viewDepth(); }
  bool outHolds(uint32_t bytes) const { return out && outLength >= bytes; }
};

uint32_t readHardware(Call& c) {
  if (!c.outHolds(kRampBytes)) return kTooSmall;
  readTable(c.a, c.block);
  std::memcpy(c.out, c.block, kRampBytes);
  return kOk;
}

uint32_t writeIga1Table(Call& c) {
  if (c.viewDepth() == 8) return kInvalid;
  if (c.inLength < 1032) return kTooSmall;
  PCWSTR name = nullptr;
  if (c.viewDepth() == 16) name = ZT_WSTR("GammaIGA1For16BppModes");
  if (c.viewDepth() == 32) name = ZT_WSTR("GammaIGA1For32BppModes");
  if (!name) {
    ZTG_PRINT(0, "Zt: Process Gamma IOCTL - Called in unsupported bpp\n");
    return kInvalid;
  }
  const uint32_t* entries = c.in + 2;
  std::memcpy(c.block, entries, kRampBytes);
  if (c.in[1] == 1) ZtgmRegSetValue(c.a, name, c.block, kRampBytes);
  uint32_t* ramp = c.a->control.gamma.igaRamps[0];
  outByte(c.a, kDacWriteIndex, 0);
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t e = c.block[i];
    if (tenBit(c.a->gammaLutMode)) {
      ZtgmWriteDac10(c.a, e);
    } else {
      outByte(c.a, kDacData, static_cast<UCHAR>(e >> 16));
      outByte(c.a, kDacData, static_cast<UCHAR>(e >> 8));
      outByte(c.a, kDacData, static_cast<UCHAR>(e));
    }
    ramp[i] = e;
  }
  return kOk;
}

uint32_t readIgaTable(Call& c) {
  if (!c.outHolds(kRampBytes)) return kTooSmall;
  if (c.inLength < 20) return kInvalid;
  const uint32_t table = family2(c.a->familyDeviceId) ? c.in[4] : 0;
  GammaState& g = c.a->control.gamma;
  if (!c.depthMatches() || table != 0) {
    if (table == 1) std::memcpy(c.out, g.igaRamps[c.iga], kRampBytes);
    if (table == 2) std::memcpy(c.out, g.igaSplitRamps[c.iga], kRampBytes);
    return kOk;
  }
  UCHAR old = 0;
  ZtgmSelectDacPage(c.a, c.iga ? 0x0F : 0x40, &old);
  const UCHAR sr47 = static_cast<UCHAR>((seqRead(c.a, 0x47) & 0xF8) | (c.iga ? 2 : 1));
  seqWrite(c.a, 0x47, sr47);
  outByte(c.a, kCrtcIndex, 0x34);
  ZtgmWaitDacReady(c.a);
  readTable(c.a, c.block);
  std::memcpy(c.out, c.block, kRampBytes);
  UCHAR ignored = 0;
  ZtgmSelectDacPage(c.a, old, &ignored);
  seqWrite(c.a, 0x47, sr47 & 0xF8);
  return kOk;
}

uint32_t setIgaRamps(Call& c) {
  if (c.inLength < 2076) return kTooSmall;
  const bool fam2 = family2(c.a->familyDeviceId);
  const uint32_t split = fam2 ? c.in[517] : 0, width = fam2 ? c.in[518] : 2;
  if (c.viewDepth() == 8) return kInvalid;
  GammaState& g = c.a->control.gamma;
  c.a->gammaLutMode = fam2 ? lutMode(width, split) : 0;
  g.splitFlags = split;
  if (c.depthMatches()) {
    if (std::memcmp(c.in + 5, g.igaRamps[c.iga], kRampBytes) == 0) return kOk;
    std::memcpy(g.igaRamps[c.iga], c.in + 5, kRampBytes);
    std::memcpy(g.igaSplitRamps[c.iga], c.in + 5 + kEntries, kRampBytes);
    if (fam2) ZtgmProgramIgaGammaFamily2(c.a, c.view, c.iga, 0x1000, c.a->gammaLutMode);
  }
  if (c.in[3] == 1) ZtgmSaveIgaGammaRamps(c.a, c.iga, c.in[2] == kViewDepth ? c.viewDepth() : c.in[2], c.in + 5);
  return kOk;
}

// Sub-functions 5 and 10: a device's ramp for the view's depth, after
// `widthWords` words of header.
uint32_t readDeviceRamp(Call& c, uint32_t widthWords) {
  ZTG_PRINT(1, "Zt_GAMMA_GetDevLUT\n");
  if (!c.outHolds(kRampBytes + widthWords * 4)) return kTooSmall;
  if (c.inLength < 16 || !oneBit(c.in[3])) return kInvalid;
  if (!c.depthMatches()) return kOk;
  const DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(c.a, c.in[3]);
  if (widthWords) c.out[0] = tenBit(c.a->gammaLutMode) ? 4 : 2;
  std::memcpy(c.out + widthWords, c.viewDepth() == 16 ? d->gammaRamp16 : d->gammaRamp32, kRampBytes);
  return kOk;
}

uint32_t setDeviceRamp(Call& c, uint32_t sub) {
  ZTG_PRINT(1, "Zt_GAMMA_SetDevLUT\n");
  const bool withMode = sub == 11;
  if (c.inLength < (withMode ? 1052u : 1044u)) return kTooSmall;
  if ((c.viewDepth() == 8 && c.in[2] == kViewDepth) || c.in[4] == 0) return kInvalid;
  DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(c.a, firstDevice(c.in[4]));
  ZtgmStoreDeviceGammaRamp(c.a, d, c.in + (withMode ? 7 : 5), c.viewDepth() == 16, c.in[3] == 1, sub == 100);
  GammaState& g = c.a->control.gamma;
  if (sub == 6) c.a->gammaLutMode = 0;
  if (withMode) c.a->gammaLutMode = lutMode(c.in[6], c.in[5]);
  g.splitFlags = withMode ? c.in[5] : 0;
  ZtgmProgramIgaGammaFamily2(c.a, c.view, c.iga, 0x1000, c.a->gammaLutMode);
  return kOk;
}

}  // namespace

void ZtgmGetGammaCaps(AdapterContext* adapter, uint32_t* out) {
  out[0] = 39;
  out[1] = 0;
  out[2] = tenBit(adapter->gammaLutMode) ? 4 : 2;
  out[3] = 0;
}

uint32_t ZtgmGammaSubFunction(AdapterContext* adapter, uint32_t view, uint32_t iga, const void* input,
                              uint32_t inputLength, void* output, uint32_t outputLength) {
  if (!input || inputLength < 4) return kInvalid;
  auto* block = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kRampBytes, ZTGM_POOL_TAG));
  if (!block) return kNoMemory;
  Call c{adapter, view, iga, static_cast<const uint32_t*>(input), inputLength, static_cast<uint32_t*>(output),
         outputLength, block};
  uint32_t status = kInvalid;
  const uint32_t sub = c.in[0];
  switch (sub) {
    case 0: status = readHardware(c); break;
    case 1: status = writeIga1Table(c); break;
    case 2:
      status = c.outHolds(4) ? kOk : kTooSmall;
      if (status == kOk) c.out[0] = bothShown(adapter) ? 2 : 1;
      break;
    case 3: status = readIgaTable(c); break;
    case 4: status = setIgaRamps(c); break;
    case 5: status = readDeviceRamp(c, 0); break;
    case 10: status = readDeviceRamp(c, 1); break;
    case 6:
    case 11:
    case 100: status = setDeviceRamp(c, sub); break;
    case 8:
      status = c.outHolds(16) ? kOk : kTooSmall;
      if (status == kOk) ZtgmGetGammaCaps(adapter, c.out);
      break;
    case 9:
      ZTG_PRINT(1, "Zt_GAMMA_QuerySupportedDevice\n");
      status = c.outHolds(4) ? kOk : kTooSmall;
      if (status == kOk) c.out[0] = ZtgmToUtilityDeviceBits(adapter->activeDevices);
      break;
    default: break;
  }
  ZtgmFreePool(block);
  return status;
}

uint32_t ZtgmProcessGammaIoctl(AdapterContext* adapter, uint32_t view, void* input, uint32_t inputLength,
                               void* output, uint32_t outputLength) {
  if (!input || inputLength < 4) return kInvalid;
  const auto* in = static_cast<const uint32_t*>(input);
  uint32_t iga = ZtgmViewIga(adapter, view);
  switch (in[0]) {
    case 3:
      if (inputLength < 20 || (in[3] != 1 && in[3] != 2)) return kInvalid;
      iga = in[3] - 1;
      break;
    case 4:
      if (inputLength < 2076) return kTooSmall;
      if (in[4] != 1 && in[4] != 2) return kInvalid;
      iga = in[4] - 1;
      break;
    case 6:
    case 11:
    case 100:
      if (inputLength < 1044) return kTooSmall;
      if (in[4] == adapter->igaCurrentDevices[0]) {
        iga = 0;
      } else if (in[4] == adapter->igaCurrentDevices[1]) {
        iga = 1;
      } else {
        return kInvalid;
      }
      break;
    default: break;
  }
  if (iga != ZtgmViewIga(adapter, view) && !bothShown(adapter)) return kInvalid;
  return ZtgmGammaSubFunction(adapter, view, iga, input, inputLength, output, outputLength);
}
