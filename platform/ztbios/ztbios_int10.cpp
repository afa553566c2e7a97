// The Int10-style BIOS functions of the video-BIOS library stand-in,
// answered from the virtual board. A function the board does not know
// returns AX 0x014F (call ran, function failed).
#include "ztbios_state.h"

namespace ztplat::bios {

namespace {

constexpr uint32_t kOk = 0x004F;
constexpr uint32_t kFailed = 0x014F;

void setDevicesPower(State& s, uint32_t devices, uint32_t power) {
  for (BiosOutput& o : s.board.outputs)
    if (devices & o.device) o.powerState = power;
}

// One TV function (BX 0xNN07); false when the encoder does not answer it.
bool tvFunction(BiosTvEncoder& tv, uint32_t function, CBiosInt10Regs* r) {
  if (function < 32 && (tv.failing & (1u << function))) return false;
  const uint32_t op = r->Edx & 0xFF;
  auto pick = [op](uint32_t current, uint32_t maximum, uint32_t fallback) {
    return op == 2 ? maximum : op == 3 ? fallback : current;
  };
  switch (function) {
    case 0x00:  // set the configuration
      tv.configSet[0] = r->Ecx, tv.configSet[1] = r->Edx, tv.configSet[2] = r->Esi;
      ++tv.configSets;
      return true;
    case 0x01: r->Ecx = tv.configEcx; return true;
    case 0x02: r->Ecx = tv.standardsEcx; return true;
    case 0x03: case 0x04: case 0x05: case 0x06: {
      const uint32_t i = function - 3;
      if (op == 0) {
        if (r->Ecx > tv.controlMax[i]) return false;
        tv.control[i] = r->Ecx;
        return true;
      }
      if (op == 3) tv.control[i] = tv.controlDefault[i];
      r->Ecx = (r->Ecx & ~0xFFu) | (pick(tv.control[i], tv.controlMax[i], tv.controlDefault[i]) & 0xFF);
      return true;
    }
    case 0x07:  // flicker filter: DH on, CL level
      if (op == 0) {
        if (r->Ecx > tv.flickerMax) return false;
        tv.flickerLevel = r->Ecx, tv.flickerOn = (r->Edx >> 8) & 0xFF;
        return true;
      }
      if (op == 3) tv.flickerOn = tv.flickerDefaultOn, tv.flickerLevel = tv.flickerDefaultLevel;
      r->Ecx = (r->Ecx & ~0xFFu) | (pick(tv.flickerLevel, tv.flickerMax, tv.flickerLevel) & 0xFF);
      r->Edx = (r->Edx & ~0xFF00u) | (tv.flickerOn & 0xFF) << 8;
      return true;
    case 0x08:  // sharpness: DX bit 8 on, CL level
      if (op == 0) {
        if (r->Ecx > tv.sharpnessMax) return false;
        tv.sharpnessLevel = r->Ecx, tv.sharpnessOn = (r->Edx >> 8) & 1;
        return true;
      }
      if (op == 3) tv.sharpnessOn = tv.sharpnessDefaultOn, tv.sharpnessLevel = tv.sharpnessDefaultLevel;
      r->Ecx = (r->Ecx & ~0xFFu) | (pick(tv.sharpnessLevel, tv.sharpnessMax, tv.sharpnessLevel) & 0xFF);
      r->Edx = (r->Edx & ~0x100u) | (tv.sharpnessOn & 1) << 8;
      return true;
    case 0x0A:  // contraction: CL X, CH Y, DX bit 8 the ratio lock
      if (op == 0) {
        const uint32_t x = r->Ecx & 0xFF, y = (r->Ecx >> 8) & 0xFF;
        if (x > tv.contractionMaxX || y > tv.contractionMaxY) return false;
        tv.contractionX = x, tv.contractionY = y, tv.contractionStatus = (r->Edx >> 8) & 1;
        return true;
      }
      if (op == 3)
        tv.contractionX = tv.contractionDefaultX, tv.contractionY = tv.contractionDefaultY,
        tv.contractionStatus = tv.contractionDefaultStatus;
      r->Ecx = op == 2 ? (tv.contractionMaxY & 0xFF) << 8 | (tv.contractionMaxX & 0xFF)
                       : (tv.contractionY & 0xFF) << 8 | (tv.contractionX & 0xFF);
      r->Edx = (r->Edx & ~0x100u) | (tv.contractionStatus & 1) << 8;
      return true;
    case 0x0C: tv.filters = r->Ecx & 0x3; return true;
    default: return false;
  }
}

}  // namespace

CBIOS_STATUS int10(State& s, Extension& ext, CBiosInt10Regs* r) {
  BiosBoard& b = s.board;
  uint32_t ax = r->Eax & 0xFFFF;
  uint32_t bx = r->Ebx & 0xFFFF;
  auto ok = [&] { r->Eax = (r->Eax & 0xFFFF0000u) | kOk; };
  switch (ax) {
    case 0x4F14:
      switch (bx) {
        case 0x0000:  // BIOS information
          r->Ebx = b.versionWord;
          r->Edx = b.capabilityEdx;
          r->Esi = (b.supportedDevices & 0xFFFF) << 16 | (b.videoMemory64k & 0xFFFF);
          ok();
          return 0;
        case 0x0004: {  // device detection
          uint32_t requested = r->Ecx;
          uint32_t connected = 0;
          for (const BiosOutput& o : b.outputs)
            if (monitorSensed(s, o) && (b.supportedDevices & o.device)) connected |= o.device;
          r->Ecx = connected & requested;
          ok();
          return 0;
        }
        case 0x0005: {  // set clock: value in DX, or in DI as the clock helper passes it
          uint32_t value = r->Edx ? r->Edx : r->Edi;
          if (value == 0) break;
          if (!b.setClockResults.empty()) {
            const uint32_t failure = b.setClockResults.front();
            b.setClockResults.erase(b.setClockResults.begin());
            if (failure) break;
          }
          b.clocks[r->Ecx] = value;
          if (s.callbacks.StallMicroseconds) s.callbacks.StallMicroseconds(10);
          ok();
          return 0;
        }
        case 0x0105: {  // get clock
          auto it = b.clocks.find(r->Ecx);
          if (it == b.clocks.end()) break;
          r->Edi = it->second;
          ok();
          return 0;
        }
        case 0x0506:  // flat-panel refresh
          s.panelRefresh = r->Ecx & 0xFF;
          ok();
          return 0;
        case 0x0706:  // flat-panel refresh support
          r->Ebx = (r->Ebx & 0xFFFFFF00u) | (b.panelRefreshSupport & 0xFF);
          r->Ecx = (r->Ecx & 0xFFFFFF00u) | ((b.panelRefreshSupport >> 8) & 0xFF);
          ok();
          return 0;
        default:
          if ((bx & 0xFF) == 0x07) {  // TV functions of the encoder
            if (!tvFunction(b.tv, bx >> 8, r)) break;
            ok();
            return 0;
          }
          break;
      }
      break;
    case 0x4F10:  // VBE display power
      ok();
      return 0;
    case 0x4F82:  // refresh rates per IGA
      r->Ecx = b.activeIga1;
      r->Edx = b.iga1Refresh & 0xFFFF;
      r->Edi = b.activeIga2;
      r->Esi = b.iga2Refresh & 0xFFFF;
      ok();
      return 0;
    case 0x4F90:  // set active devices
      b.activeIga1 = r->Ecx;
      b.activeIga2 = r->Edx;
      ok();
      return 0;
    case 0x4F91:  // get active devices
      r->Ecx = b.activeIga1;
      r->Edx = b.activeIga2;
      ok();
      return 0;
    case 0x4F60:  // devices on
      setDevicesPower(s, r->Ecx, 0);
      ok();
      return 0;
    case 0x4F61:  // devices off
      setDevicesPower(s, r->Ecx, 4);
      ok();
      return 0;
    case 0x4F92: {  // one device's power: BH state
      uint32_t device = deviceFromNumber(r->Ecx);
      if (!device) break;
      setDevicesPower(s, device, (bx >> 8) & 0xFF);
      ok();
      return 0;
    }
    case 0x4F98: {  // device information: BX device bit, CL connected, DL I2C bus,
                    // SI native width, DI native height, the spare word the hot-plug port
      uint32_t device = deviceFromNumber(r->Ecx & 0xFF);
      BiosOutput* o = device ? outputOf(s, device) : nullptr;
      if (!o) break;
      r->Ebx = o->device;
      r->Ecx = monitorSensed(s, *o) ? 1 : 0;
      r->Edx = o->i2cPort & 0xFF;
      r->Esi = o->nativeWidth & 0xFFFF;
      r->Edi = o->nativeHeight & 0xFFFF;
      r->Spare = o->hpdPort;
      ok();
      return 0;
    }
    case 0x4FA2: {  // HDMI signal: BX 1 get (CX device), BX 0 set (CX signal, SI device)
      BiosOutput* o = outputOf(s, bx == 1 ? r->Ecx : r->Esi);
      if (!o) break;
      if (bx == 1)
        r->Ecx = o->hdmiSignal;
      else
        o->hdmiSignal = r->Ecx;
      ok();
      return 0;
    }
    default:
      break;
  }
  (void)ext;
  r->Eax = (r->Eax & 0xFFFF0000u) | kFailed;
  return 0;
}

}  // namespace ztplat::bios
