// The HDMI module: port records per chip, the engine that serves each
// output, and the order in which Enable, Start and SetPower program the
// engines (AV mute, the audio paths to the two codecs, the engine
// configuration, the audio switch).
#include "hdmi_module.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "device_context.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kChipMeridal = 0x900F;
constexpr uint32_t kChipKorvu = 0x6122;
constexpr uint32_t kChipGavrel = 0x110F;
constexpr uint32_t kCapsHdAudio = 0x800;
constexpr uint32_t kCapsHotPlugSwitch = 0x4000;
// Codec 8's registers repeat codec 4's this far on.
constexpr uint32_t kCodecBlock2 = 0x2ADA0;
constexpr uint32_t kInterruptEnable = 0x8508;
constexpr uint32_t kAudioInterrupt = 0x4000000;
constexpr uint32_t kVgaPortWindow = 0x8000;

uint32_t rd(AdapterContext* a, uint32_t offset) {
  return a->mmioBase ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset)) : 0;
}
void wr(AdapterContext* a, uint32_t offset, uint32_t value) {
  if (a->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset), value);
}
// These helpers read, change and write back without a lock of their own, so callers must not run
// against each other on the same register.
void setBits(AdapterContext* a, uint32_t offset, uint32_t bits) { wr(a, offset, rd(a, offset) | bits); }
void clearBits(AdapterContext* a, uint32_t offset, uint32_t bits) { wr(a, offset, rd(a, offset) & ~bits); }
// The keep mask names the bits that survive, not those being cleared, which is why most callers
// pass a complemented mask.
void replace(AdapterContext* a, uint32_t offset, uint32_t keep, uint32_t set) {
  wr(a, offset, (rd(a, offset) & keep) | set);
}

// A codec register of the port's codec.
uint32_t codecReg(const HdmiPortOps* port, uint32_t offset) { return port->codec == 8 ? offset + kCodecBlock2 : offset; }

HdmiModule* moduleOf(AdapterContext* a) { return a ? a->hdmiModule : nullptr; }
uint32_t chipOf(const AdapterContext* a) { return a->familyDeviceId; }

void commonInit(HdmiPortOps* port, uint32_t device) {
  port->optionFlags &= ~1u;
  // The low byte is the channel count that the audio InfoFrame code reads; the byte above it holds
  // 16.
  port->audioFormat = 2 | 16u << 8;
  port->sampleRate = 48000;
  port->boundDevice = device;
}

ULONG readSetting(AdapterContext* a, PCWSTR name, ULONG fallback) {
  ULONG value = 0;
  return ZtgmRegQueryDword(a, name, &value) == 0 ? value : fallback;
}

// The sample-rate setting is read and checked; the port keeps 48000.
void readSampleRate(AdapterContext* a) {
  const ULONG rate = readSetting(a, ZT_WSTR("HDMIAudioSampleFre"), 48000);
  (void)(rate == 44100 || rate == 48000);
}

ULONG hdmiInitMeridal(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  commonInit(port, device);
  ULONG subPackets = readSetting(a, ZT_WSTR("HDMISubPacketNum"), 1);
  // Values other than 1 and 2 fall back to 1. The choice matters later, when 2 halves the audio
  // ratio in ZtgmHdmiProgramAudioClock.
  if (subPackets != 1 && subPackets != 2) subPackets = 1;
  port->subPackets = subPackets;
  ZTG_PRINT(1, "HDMI initialization: subpakcet num per audio sample packet = %x \n", subPackets);
  readSampleRate(a);
  port->pixelRepetition = 2;
  // Engine 1 is paired with codec 4 and engine 2 with codec 8. The InfoFrame select ends up in the
  // low three bits of sequencer register 0x47. Returning 0 for other engines makes
  // ZtgmInitHdmiPortOps strip the port of its operations.
  if (port->engine == 1) {
    port->codec = 4;
    port->infoFrameSelect = 4;
    return 1;
  }
  if (port->engine == 2) {
    port->codec = 8;
    port->infoFrameSelect = 5;
    return 1;
  }
  return 0;
}

ULONG hdmiInitKorvu(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  commonInit(port, device);
  ULONG subPackets = readSetting(a, ZT_WSTR("HDMISubPacketNum"), 1);
  if (subPackets != 1 && subPackets != 2) subPackets = 1;
  port->subPackets = subPackets;
  ZTG_PRINT(1, "HDMI initialization: subpakcet num per audio sample packet = %x \n", subPackets);
  readSampleRate(a);
  port->pixelRepetition = 2;
  if (port->engine != 1) {
    ZTG_PRINT(0, "Error,Tessik has only one HDMI");
    return 0;
  }
  port->codec = 4;
  port->infoFrameSelect = 4;
  return 1;
}

ULONG dpInit(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  commonInit(port, device);
  port->codec = 4;
  port->infoFrameSelect = port->engine == 6 ? 7 : 6;
  port->dpAudioWord = 0;
  // The setting is reduced to 0 or 1 and kept in the module, not in the port, so all DisplayPort
  // records share it.
  moduleOf(a)->forceAudioOnDp = readSetting(a, ZT_WSTR("ZTGDW_ForceAudioOnForDP"), 0) ? 1 : 0;
  return 1;
}

void unbind(AdapterContext*, HdmiPortOps* port, uint32_t) { port->boundDevice = 0; }

// The codec's pulse after its audio path changed.
void codecPulse(AdapterContext* a, const HdmiPortOps* port) {
  clearBits(a, codecReg(port, 0x830C), 0x40);
  const uint32_t reg = codecReg(port, 0x837C);
  // Clearing before setting guarantees a low-high-low pulse even if bit 0x40 was already high. For
  // codec 8 the register is 0x837C + 0x2ADA0 = 0x3311C.
  clearBits(a, reg, 0x40);
  setBits(a, reg, 0x40);
  clearBits(a, reg, 0x40);
}

void audioInterruptOn(AdapterContext* a) {
  setBits(a, kInterruptEnable, kAudioInterrupt);
  // The same bit is recorded in the engine's mask as well as in the hardware enable register, and
  // the two must stay in step.
  a->gpu.engine.mask1 |= kAudioInterrupt;
}

void codecsOn(AdapterContext* a) {
  // Both codecs are switched on whichever port is being enabled. These are the registers the audio
  // switch of the escape writes too.
  setBits(a, 0x82A0, 1);
  setBits(a, 0x33040, 1);
}

uint32_t audioEnabledSetting(AdapterContext* a, uint32_t device) {
  return ZtgmGetDeviceContextFromDeviceType(a, device)->tail.hdmiAudioEnabled;
}

// What every HDMI Enable ends with once its chip's own bits are set: the
// codec pulse, the audio reference ratio, the two audio control words, the
// audio interrupt, Start and the power the "AudioEnabled" setting gives.
void finishHdmiEnable(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  codecPulse(a, port);
  ZtgmHdmiSetAudioReferenceRatio(a, device);
  // Clearing 0xD0D and setting 0x202 forces the low four bits of each of the two lower bytes to 2
  // and leaves the rest alone. Both codecs' words get the same value.
  replace(a, 0x82DC, ~0xD0Du, 0x202);
  replace(a, 0x3307C, ~0xD0Du, 0x202);
  audioInterruptOn(a);
  // Start runs before power, and it runs even when the audio setting is 0: the setting decides the
  // power state alone. Both calls go through the port's pointers, so each chip gets its own power
  // routine.
  port->start(a, port, device, 1);
  port->setPower(a, port, device, audioEnabledSetting(a, device));
}

// What every DisplayPort Enable ends with: the codec pulse, the audio
// interrupt, Start and power on.
void finishDpEnable(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  codecPulse(a, port);
  audioInterruptOn(a);
  port->start(a, port, device, 1);
  port->setPower(a, port, device, 1);
}

void hdmiEnableMeridal(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  port->boundDevice = device;
  // The device is bound even with audio off, but nothing else happens: Start is not reached, so
  // the engine stays unprogrammed by this call.
  if (!moduleOf(a)->audioOn) return;
  codecsOn(a);
  const uint32_t chip = a->genericChipId;
  // Chip 13 at revision 0 gets extra settings in both codec blocks, not just the port's. The top
  // two bits of each first register are replaced by 01.
  if (chip == 13 && a->revisionByte == 0) {
    replace(a, 0x3304C, 0x3FFFFFFF, 0x40000000);
    wr(a, 0x33058, 0x2000000);
    replace(a, 0x82AC, 0x3FFFFFFF, 0x40000000);
    wr(a, 0x8390, 0x2000000);
  }
  // The masks 0x38E0 and 0xC71C together cover bits 2 to 15, so that whole field is fixed while
  // the other bits survive.
  if (chip == 13 || chip == 16) replace(a, 0x8380, ~0x38E0u, 0xC71C);
  if (chip == 16) setBits(a, codecReg(port, 0x82AC), 0x800);
  finishHdmiEnable(a, port, device);
}

void hdmiEnableKorvu(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  port->boundDevice = device;
  if (!moduleOf(a)->audioOn) return;
  codecsOn(a);
  replace(a, 0x8380, ~0x38E0u, 0xC71C);
  // HDMI clears both path bits 0x2000 and 0x4000. dpEnableKorvu sets one of them instead, so an
  // output that changes from DisplayPort to HDMI has to drop them here.
  clearBits(a, codecReg(port, 0x82AC), 0x6000);
  setBits(a, 0x8294, 0x2);
  finishHdmiEnable(a, port, device);
}

void dpEnableMeridal(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  port->boundDevice = device;
  if (!moduleOf(a)->audioOn) return;
  codecsOn(a);
  if (port->codec == 8) {
    setBits(a, 0x8218, 0x10000);
    clearBits(a, 0x3304C, 0x800);
  } else {
    clearBits(a, 0x8218, 0x10000);
    clearBits(a, 0x82AC, 0x800);
  }
  if (a->genericChipId == 16) setBits(a, 0x8380, 0xFFFC);
  finishDpEnable(a, port, device);
}

void dpEnableKorvu(AdapterContext* a, HdmiPortOps* port, uint32_t device) {
  port->boundDevice = device;
  if (!moduleOf(a)->audioOn) return;
  codecsOn(a);
  replace(a, 0x8380, ~0x38E0u, 0xC71C);
  // Engine 6 has its own source register, and the select register follows the codec. Engine 6 then
  // sets 0x4000 and clears 0x2000, while the other engine does the reverse, so one path bit is set
  // at a time.
  const uint32_t source = port->engine == 6 ? 0x330B8 : 0x8218;
  const uint32_t select = port->codec == 8 ? 0x3304C : 0x82AC;
  if (port->codec == 8) setBits(a, source, 0x10000);
  else clearBits(a, source, 0x10000);
  if (port->engine == 6) replace(a, select, ~0x2000u, 0x4000);
  else replace(a, select, ~0x4000u, 0x2000);
  finishDpEnable(a, port, device);
}

HdAudioCodecState* codecState(AdapterContext* a, const HdmiPortOps* port) {
  HdmiModule* m = moduleOf(a);
  return port->codec == 8 ? &m->codec8 : &m->codec4;
}

uint32_t engineControl(const HdmiPortOps* port) { return port->engine == 2 ? 0x33024 : 0x8284; }

void hdmiStart(AdapterContext* a, HdmiPortOps* port, uint32_t device, uint32_t on) {
  const uint32_t control = engineControl(port);
  // Switching off clears the run bit and leaves the rest of the configuration and the codec record
  // untouched.
  if (!on) {
    clearBits(a, control, 0x2);
    return;
  }
  codecState(a, port)->dpActive = 0;
  // Mute goes on before the engine stops and comes off as the last step, so the output stays muted
  // while clocks, InfoFrames and configuration change.
  ZtgmHdmiSetAvMute(a, port, 1);
  clearBits(a, control, 0x2);
  ZtgmHdmiProgramAudioClock(a, port, device);
  // This must precede the control word below, because it sets pixelRepetition from the video mode.
  // The audio clock call above likewise fills the tables that ZtgmHdmiWriteAudioClock reads
  // further down.
  ZtgmHdmiSendAviInfoFrame(a, port, device);
  const bool adjust = chipOf(a) == kChipKorvu && moduleOf(a)->engineConfigAdjust;
  // The kept bits include run bit 0x2, which was cleared above, so the engine is still stopped
  // when its new configuration lands. With a pixelRepetition of 2 and no adjustment, the bits set
  // are 0x20000100.
  replace(a, control, 0x01FFE00E, (adjust ? 0x10u : 0x100u) | port->pixelRepetition << 28);
  setBits(a, control, 0x2);
  if (adjust) setBits(a, codecReg(port, 0x82AC), 0x2000000);
  ZtgmHdmiWriteAudioClock(a, codecState(a, port));
  ZtgmHdmiSetAvMute(a, port, 0);
}

uint32_t dpAudioWordReg(AdapterContext* a, const HdmiPortOps* port) {
  return chipOf(a) == kChipKorvu && port->engine == 6 ? 0x33020 : 0x8240;
}

void dpStart(AdapterContext* a, HdmiPortOps* port, uint32_t device, uint32_t on) {
  const uint32_t audio = dpAudioWordReg(a, port);
  if (!on) {
    clearBits(a, audio, 0x10);
    return;
  }
  codecState(a, port)->dpActive = 1;
  // Bit 0x10 is dropped before the clocks and InfoFrames change. The last write of this function
  // sets it again together with the final configuration, so that write has to stay last.
  clearBits(a, audio, 0x10);
  ZtgmDpProgramAudio(a, port, device);
  ZtgmDpSendAviInfoFrame(a, port, device);
  clearBits(a, 0x8338, 0x1000000);
  ZtgmDpWriteAudioClock(a, codecState(a, port));
  // The top byte is replaced after ZtgmDpWriteAudioClock, which fills the low 24 bits of the same
  // register and keeps whatever the top byte held.
  replace(a, 0x833C, 0x00FFFFFF, (port->dpAudioWord & 0xFF) << 24);
  replace(a, audio, ~0x787D0u, 0x8010);
}

void hdmiPowerMeridal(AdapterContext* a, HdmiPortOps* port, uint32_t, uint32_t on) {
  const uint32_t reg = port->engine == 2 ? 0x3303C : 0x829C;
  // The bit works in reverse: clearing it powers the audio up. ZtgmHdmiWriteAudioClock shares this
  // register and preserves the bit.
  if (on) clearBits(a, reg, 0x20000000);
  else setBits(a, reg, 0x20000000);
}

void hdmiPowerKorvu(AdapterContext* a, HdmiPortOps* port, uint32_t, uint32_t on) {
  if (on) {
    clearBits(a, codecReg(port, 0x829C), 0x20000000);
    setBits(a, codecReg(port, 0x82AC), 0x200);
    return;
  }
  setBits(a, codecReg(port, 0x829C), 0x20000000);
  clearBits(a, codecReg(port, 0x82AC), 0x200);
  const uint32_t reg = codecReg(port, 0x837C);
  // The value is read once and written around the pulse, so bit 0x40 goes high and then back to
  // its earlier level, and the other bits are rewritten as read.
  const uint32_t value = rd(a, reg);
  wr(a, reg, value);
  wr(a, reg, value | 0x40);
  wr(a, reg, value);
}

void dpPower(AdapterContext* a, HdmiPortOps* port, uint32_t, uint32_t on) {
  const bool second = chipOf(a) == kChipKorvu && port->engine == 6;
  const uint32_t power = second ? 0x33134 : 0x8338;
  const uint32_t audio = second ? 0x33020 : 0x8240;
  // Unlike the HDMI power bit, this one is set for on. The audio register's bit 0x1000000 is set
  // in both directions.
  if (on) setBits(a, power, 0x2000000);
  else clearBits(a, power, 0x2000000);
  setBits(a, audio, 0x1000000);
}

// One row describes one port of a chip: the output first bound to it, the engine id that lookups
// match, and the operations copied into the record.
struct PortRow {
  uint32_t device;
  int32_t engine;
  HdmiInitOp init;
  HdmiEnableOp enable;
  HdmiStartOp start;
  HdmiSetPowerOp setPower;
};

const PortRow kMeridalPorts[3] = {
    {kDevHdmi3, 1, hdmiInitMeridal, hdmiEnableMeridal, hdmiStart, hdmiPowerMeridal},
    {kDevHdmi4, 2, hdmiInitMeridal, hdmiEnableMeridal, hdmiStart, hdmiPowerMeridal},
    {kDevDp5, 3, dpInit, dpEnableMeridal, dpStart, dpPower},
};
const PortRow kKorvuPorts[3] = {
    {kDevHdmi3, 1, hdmiInitKorvu, hdmiEnableKorvu, hdmiStart, hdmiPowerKorvu},
    {kDevDp5, 3, dpInit, dpEnableKorvu, dpStart, dpPower},
    {kDevDp6, 6, dpInit, dpEnableKorvu, dpStart, dpPower},
};
// Engine -1 cannot match, since ZtgmGetHdmiEngineId returns 0 for this chip. The null operations
// also make ZtgmInitHdmiPortOps skip the init call.
const PortRow kGavrelPorts[3] = {
    {kDevHdmi3, -1, nullptr, nullptr, nullptr, nullptr},
    {kDevHdmi4, -1, nullptr, nullptr, nullptr, nullptr},
    {kDevDp5, -1, nullptr, nullptr, nullptr, nullptr},
};

void clearOps(HdmiPortOps* port) {
  port->init = nullptr;
  port->unbind = nullptr;
  port->enable = nullptr;
  port->start = nullptr;
  port->setPower = nullptr;
}

void initCodec(HdAudioCodecState* codec, uint32_t number) {
  codec->codecNumber = number;
  codec->sampleRate = 48000;
  // Index 4 is 48000 Hz in the order the clock tables use, so it must agree with the sampleRate
  // set above.
  codec->rateIndex = 4;
}

}  // namespace

ULONG ZtgmInitHdmiModule(AdapterContext* adapter) {
  if (!adapter) return kHdmiModuleNoMemory;
  auto* m = static_cast<HdmiModule*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(HdmiModule), ZTGM_POOL_TAG));
  if (!m) {
    adapter->hdmiModule = nullptr;
    return kHdmiModuleNoMemory;
  }
  // The zeroed record leaves audio off, the port operations null and both codec records empty
  // until later steps fill them. ZtgmInitHdmiPortOps has to follow before an output can be found.
  std::memset(m, 0, sizeof(*m));
  adapter->hdmiModule = m;
  const uint32_t chip = chipOf(adapter);
  if (chip == kChipMeridal || chip == kChipKorvu) {
    m->savedCodecControl1 = rd(adapter, 0x82A0);
    m->savedCodecControl2 = rd(adapter, 0x33040);
    m->audioOn = (adapter->supportedCaps & kCapsHdAudio) ? 1 : 0;
    // When the chip has the HD-audio capability, bit 0 is forced on in the saved control words, so
    // they describe codecs switched on even if the registers read otherwise.
    if (m->audioOn) {
      m->savedCodecControl1 |= 1;
      m->savedCodecControl2 |= 1;
    }
    if (chip == kChipKorvu && adapter->osVersion > 0x501) m->engineConfigAdjust = 1;
  }
  // The DPC gets the adapter as its context and lives inside the module, so the module must
  // outlive any queued run.
  KeInitializeDpc(&m->streamDpc, ZtKHdAudioStreamDpc, adapter);
  m->initialised = 1;
  return 0;
}

void ZtgmQueueHdAudioStreamDpc(AdapterContext* adapter) {
  HdmiModule* m = moduleOf(adapter);
  // Nothing is queued without a module or while audio is switched off.
  if (m && m->audioOn) ZtgmInsertQueueDpc(&m->streamDpc, nullptr, nullptr);
}

void ZtgmInitHdmiPortOps(AdapterContext* adapter) {
  HdmiModule* m = moduleOf(adapter);
  if (!m) return;
  const uint32_t chip = chipOf(adapter);
  const PortRow* rows = chip == kChipMeridal ? kMeridalPorts
                        : chip == kChipKorvu ? kKorvuPorts
                        : chip == kChipGavrel ? kGavrelPorts
                                              : nullptr;
  for (uint32_t i = 0; i < 3; ++i) {
    HdmiPortOps* port = &m->ports[i];
    std::memset(port, 0, sizeof(*port));
    // On an unknown chip all three records stay zeroed. Engine 0 is never looked up, so those
    // outputs simply have no port.
    if (!rows) continue;
    port->boundDevice = rows[i].device;
    port->engine = rows[i].engine;
    port->init = rows[i].init;
    port->unbind = rows[i].init ? unbind : nullptr;
    port->enable = rows[i].enable;
    port->start = rows[i].start;
    port->setPower = rows[i].setPower;
    // A port whose init returns 0 loses its binding and operations but keeps its engine id.
    // Lookups can still return it, which is why callers test the operation pointer before using
    // it.
    if (port->init && !port->init(adapter, port, port->boundDevice)) {
      port->unbind(adapter, port, port->boundDevice);
      clearOps(port);
    }
  }
  initCodec(&m->codec4, 4);
  initCodec(&m->codec8, 8);
}

void ZtgmFreeHdmiModule(AdapterContext* adapter) {
  HdmiModule* m = moduleOf(adapter);
  if (!m) return;
  // The DPC is taken off the queue before its memory is freed. Unbinding also comes first, since
  // it writes to the port records inside the same allocation.
  KeRemoveQueueDpc(&m->streamDpc);
  for (HdmiPortOps& port : m->ports) {
    if (port.unbind) port.unbind(adapter, &port, 0);
    clearOps(&port);
  }
  ZtgmFreePool(m);
  adapter->hdmiModule = nullptr;
}

uint32_t ZtgmGetHdmiEngineId(AdapterContext* adapter, uint32_t device) {
  if (!adapter) return 0;
  const uint32_t chip = chipOf(adapter);
  if (chip != kChipMeridal && chip != kChipKorvu) return 0;
  uint32_t a = 0, b = 0;
  auto query = reinterpret_cast<PFN_CBiosQueryConnectedMonitorAttribute>(
      ZtgmCBiosGetProc("CBiosQueryConnectedMonitorAttribute"));
  if (query && adapter->cbiosExtension) {
    CBiosMonitorAttribute block;
    std::memset(&block, 0, sizeof(block));
    block.Size = sizeof(block);
    block.Device = device;
    if (query(adapter->cbiosExtension, &block) == CBIOS_STATUS_SUCCESS) {
      uint8_t bytes[sizeof(block)];
      std::memcpy(bytes, &block, sizeof(bytes));
      std::memcpy(&a, bytes + 8, 4);
      std::memcpy(&b, bytes + 16, 4);
    }
  }
  // If the query gave no monitor attribute, both values come from the device context, so a second
  // value the query may have returned is replaced too.
  if (!a) {
    const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, device);
    a = context->monitorType;
    b = context->tvFormat;
  }
  const bool dvi = device == kDevDvi || device == kDevDvi2 || device == kDevDvi3 || device == kDevDvi4;
  const bool hdmi = device == kDevHdmi1 || device == kDevHdmi2 || device == kDevHdmi3 || device == kDevHdmi4;
  const bool dp = device == kDevDp5 || device == kDevDp6;
  if (chip == kChipMeridal) {
    const uint32_t asDvi = b == 1 ? 4 : b == 2 ? 5 : 0;
    const uint32_t asHdmi = b == 1 ? 1 : b == 2 ? 2 : 0;
    if (dvi) return asDvi;
    if (hdmi) return asHdmi;
    // A DisplayPort output is routed by its attribute: 0x20 is served as HDMI and 0x10 as DVI,
    // with b choosing between the engines. So 0x20 with b = 2 gives engine 2, 0x10 with b = 1
    // gives 4, and other attributes give 3.
    if (dp) return a == 0x20 ? asHdmi : a == 0x10 ? asDvi : 3;
    return 0;
  }
  if (dvi) return 4;
  if (hdmi) return b ? 1 : 0;
  if (dp) return a == 0x20 ? 1 : a == 0x10 ? 4 : (device == kDevDp5 ? 3 : 6);
  return 0;
}

HdmiPortOps* ZtgmGetHdmiPortOps(AdapterContext* adapter, uint32_t device) {
  HdmiModule* m = moduleOf(adapter);
  if (!m) return nullptr;
  const uint32_t engine = ZtgmGetHdmiEngineId(adapter, device);
  // Engine 0 has to stop here, because a zeroed port record also has engine 0 and would match.
  // Engines 4 and 5, used for DVI, are in no port table and end in a null result.
  if (!engine) return nullptr;
  for (HdmiPortOps& port : m->ports)
    if (port.engine == static_cast<int32_t>(engine)) return &port;
  return nullptr;
}

HdAudioCodecState* ZtgmGetHdmiCodecRecord(AdapterContext* adapter, uint32_t device) {
  HdmiModule* m = moduleOf(adapter);
  if (!m) return nullptr;
  const HdmiPortOps* port = ZtgmGetHdmiPortOps(adapter, device);
  if (port && port->codec == 8) return &m->codec8;
  // Without a port Korvu gives no record, while other chips fall back to codec 4, so callers must
  // be ready for null.
  if (!port && chipOf(adapter) == kChipKorvu) return nullptr;
  return &m->codec4;
}

void ZtgmHdmiEnableOutput(AdapterContext* adapter, uint32_t device) {
  // The port is looked up on every call because the engine depends on the attached monitor as well
  // as on the output.
  HdmiPortOps* port = ZtgmGetHdmiPortOps(adapter, device);
  if (port && port->enable) port->enable(adapter, port, device);
}

void ZtgmHdmiSetOutputPower(AdapterContext* adapter, ULONG device, ULONG on) {
  HdmiPortOps* port = ZtgmGetHdmiPortOps(adapter, device);
  if (port && port->setPower) port->setPower(adapter, port, device, on);
}

void ZtgmHdmiSetAvMute(AdapterContext* adapter, HdmiPortOps* port, uint32_t on) {
  if (!adapter || !port) return;
  const uint32_t reg = port->engine == 2 ? 0x33034 : 0x8294;
  if (on) {
    replace(adapter, reg, ~0x8u, 0x4);
    return;
  }
  const uint32_t value = rd(adapter, reg);
  // Unmuting takes two steps: bit 0x8 is raised as 0x4 drops, held for 30000 microseconds, and
  // then both are cleared. The stall is a busy wait of 30 ms, so every unmute costs that much
  // processor time.
  wr(adapter, reg, (value & ~0x4u) | 0x8);
  KeStallExecutionProcessor(30000);
  wr(adapter, reg, value & ~0xCu);
}

ULONG ZtgmBiosHpdEnableDisable(AdapterContext* adapter) {
  if (!adapter || !(adapter->supportedCaps & kCapsHotPlugSwitch)) return 0;
  auto hpd = reinterpret_cast<PFN_CBiosHpdEnableDisable>(ZtgmCBiosGetProc("CBiosHpdEnableDisable"));
  CBIOS_STATUS status = CBIOS_STATUS_NOT_FOUND;
  if (hpd && adapter->cbiosExtension) {
    CBiosSimpleRequest8 request = {};
    request.Size = sizeof(request);
    request.Value = 1;
    status = hpd(adapter->cbiosExtension, &request);
  }
  // This write happens whether or not the BIOS call was found or succeeded; the return value
  // reports the BIOS status alone.
  wr(adapter, 0x8504, 0xFF);
  return status == CBIOS_STATUS_SUCCESS ? 1 : 0;
}

void ZtgmResetCursorColorStack(AdapterContext* adapter, uint32_t unlock) {
  if (!adapter || !adapter->mmioBase) return;
  volatile UCHAR* ports = adapter->mmioBase + kVgaPortWindow;
  auto out8 = [ports](uint32_t port, uint8_t v) { WRITE_REGISTER_UCHAR(ports + port, v); };
  auto out16 = [ports](uint32_t port, uint16_t v) {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(ports + port), v);
  };
  auto in8 = [ports](uint32_t port) { return READ_REGISTER_UCHAR(ports + port); };
  // The CRTC ports at 0x3D4/0x3D5 (base 0x3C0 + 0x14, + 0x15).
  constexpr uint32_t kSequencer = 0x3C4, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
  // A 16-bit write covers the index port and the data port above it: the low byte 0x26 is the
  // index and 0x4F the data. The closing write puts 0x40 into the same register.
  if (unlock == 1) out16(kSequencer, 0x4F26);
  // Register 0x45 is read for the effect of the access, and its value is dropped. The read is
  // repeated before the second group of writes, so neither should be removed as unused.
  out8(kCrtcIndex, 0x45);
  (void)in8(kCrtcData);
  out8(kCrtcIndex, 0x4A);
  // Four bytes go to the same index without selecting it again. Register 0x4A receives four times
  // 0xFF here, and 0x4B four zeros below.
  for (int i = 0; i < 4; ++i) out8(kCrtcData, 0xFF);
  out8(kCrtcIndex, 0x45);
  (void)in8(kCrtcData);
  out8(kCrtcIndex, 0x4B);
  for (int i = 0; i < 4; ++i) out8(kCrtcData, 0x00);
  if (unlock == 1) out16(kSequencer, 0x4026);
}
