// The HD-audio codecs 4 and 8 of the HDMI and DisplayPort outputs: the
// controller's set-up, which lit output uses a codec, the sink's pin sense
// and unsolicited response, the ELD built from the library's record and
// written into the codec, the stream interrupt that follows the audio
// driver's stream format, and the codec registers put back after power-up.
#include "hd_audio_codecs.h"

#include <cstring>
#include <initializer_list>

#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "hdmi_module.h"
#include "power_management.h"

namespace {

constexpr uint32_t kChipMeridal = 0x900F, kChipKorvu = 0x6122, kChipGavrel = 0x110F;
constexpr uint32_t kOptionHdAudio = 0x800;
constexpr uint32_t kCodecBlock2 = 0x2ADA0;  // codec 8's registers repeat codec 4's this far on
constexpr uint32_t kCommand = 0x8380, kResponse = 0x8384, kPinSense = 0x8308, kCodecPulse = 0x837C;
constexpr uint32_t kEldControl = 0x834C, kCodecControl1 = 0x82A0, kCodecControl2 = 0x33040;
constexpr uint32_t kUnsolicited1 = 0x82A8, kUnsolicited2 = 0x33048;
constexpr uint32_t kStreamStatus = 0x8288;
constexpr uint32_t kParamStreamFormat = 0x01, kParamChannelStream = 0x02, kParamUnsolicited = 0x04,
                   kParamPinSense = 0x06;
constexpr uint32_t kVgaPorts = 0x8000 + 0x3C0;  // the VGA ports in the MMIO window
constexpr uint32_t kEldRecordBytes = 132;
constexpr uint32_t kUnsolicitedWaitPolls = 1000;  // 1 us each

// The record used when the library gives none.
constexpr uint8_t kDefaultEldRecord[kEldRecordBytes] = {
    132, 0, 0, 0,                                        // size
    0x10, 0x00, 0x08, 0x00,                              // 4-7
    0x6A, 0x11, 0x00, 0x01,                              // 8-11
    0, 0, 0, 0, 0, 0, 0, 0,                              // 12-19
    0x4D, 0xD9, 0x01, 0x52,                              // 20-23 maker and product
    'S', 'O', 'N', 'Y', ' ', 'T', 'V', ' ', 'X', 'V',    // 24-33
    0, 0, 0, 0, 0, 0,                                    // 34-39
    0x09, 0x04, 0x10};                                   // 40-42 the first short audio descriptor

// Whether codec 4 and codec 8 were last told present by the refresh on
// chip 0x6122 (one pair for every adapter).
uint32_t g_korvuCodecPresent[2] = {0, 0};

uint32_t rd(AdapterContext* a, uint32_t offset) {
  return a->mmioBase ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset)) : 0;
}
void wr(AdapterContext* a, uint32_t offset, uint32_t value) {
  if (a->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset), value);
}
void setBits(AdapterContext* a, uint32_t offset, uint32_t bits) { wr(a, offset, rd(a, offset) | bits); }
void clearBits(AdapterContext* a, uint32_t offset, uint32_t bits) { wr(a, offset, rd(a, offset) & ~bits); }
// bit set then cleared, or with `clearFirst` cleared, set and cleared.
void pulse(AdapterContext* a, uint32_t offset, uint32_t bits, bool clearFirst) {
  if (clearFirst) clearBits(a, offset, bits);
  setBits(a, offset, bits);
  clearBits(a, offset, bits);
}

uint32_t block(uint32_t codec, uint32_t offset) { return codec == 8 ? offset + kCodecBlock2 : offset; }

void selectParameter(AdapterContext* a, uint32_t codec, uint32_t code) {
  const uint32_t command = block(codec, kCommand);
  wr(a, command, (rd(a, command) & 0x00FFFFFFu) | code << 24);
}
void clearParameter(AdapterContext* a, uint32_t codec) { clearBits(a, block(codec, kCommand), 0xFF000000u); }
uint32_t readParameter(AdapterContext* a, uint32_t codec, uint32_t code) {
  selectParameter(a, codec, code);
  const uint32_t value = rd(a, block(codec, kResponse));
  clearParameter(a, codec);
  return value;
}

HdAudioCodecState* stateOf(AdapterContext* a, uint32_t codec) {
  HdmiModule* m = a->hdmiModule;
  if (!m) return nullptr;
  return codec == 8 ? &m->codec8 : &m->codec4;
}

uint32_t savedControl(const AdapterContext* a, uint32_t codec) {
  const HdmiModule* m = a->hdmiModule;
  if (!m) return 0;
  return codec == 8 ? m->savedCodecControl2 : m->savedCodecControl1;
}

// The codec configuration of chip 0x6122 for one block; `pinSense` also
// marks the sink present with an ELD right after 0x82DC (the restore).
void korvuCodecConfiguration(AdapterContext* a, uint32_t codec, bool pinSense) {
  wr(a, block(codec, 0x82E0), 0x20060);
  wr(a, block(codec, 0x82EC), 0x201);
  wr(a, block(codec, 0x82F0), 0x400381);
  wr(a, block(codec, 0x82F4), 0x9000094);
  wr(a, block(codec, 0x82F8), 0x185650F0);
  pulse(a, block(codec, kCodecPulse), 0x80, true);
  wr(a, block(codec, 0x82DC), 0x80800202);
  if (pinSense) wr(a, block(codec, kPinSense), 0xC0000000u);
  wr(a, block(codec, kEldControl), (rd(a, block(codec, kEldControl)) & 0x00FFFFFFu) | 0xA7000000u);
  wr(a, block(codec, 0x82E8), 0x1090707);
  pulse(a, block(codec, kCommand), 0x1, false);
}

// Hands the unsolicited response to the codec once the codec 4 one is gone.
void sendUnsolicited(AdapterContext* a, uint32_t codec, uint32_t word) {
  if (codec == 8) {
    wr(a, kUnsolicited2, word);
    KeStallExecutionProcessor(30);
    for (uint32_t i = 0; i < kUnsolicitedWaitPolls && (rd(a, kUnsolicited1) & 0x8); ++i) KeStallExecutionProcessor(1);
    setBits(a, kCodecControl2, 0x8);
  } else {
    wr(a, kUnsolicited1, word);
    setBits(a, kCodecControl1, 0x8);
  }
}

// The pin sense of chip 0x900F's codec refresh.
void meridalPinSense(AdapterContext* a, uint32_t codec, bool used) {
  if (!(savedControl(a, codec) & 0x10)) return;
  const uint32_t configuration = rd(a, block(codec, 0x82F8));
  const uint32_t old = rd(a, block(codec, kPinSense));
  const bool tiled = (configuration >> 20 & 0xF) == 1;
  const uint32_t sense = tiled ? 0x80778866u : 0x80000000u;
  const uint32_t mask = tiled ? 0xFFFFFFFEu : 0x80000000u;
  const uint32_t value = used ? sense : 0;
  wr(a, block(codec, kPinSense), value | (old & ~mask));
  pulse(a, block(codec, kCodecPulse), 0x20, false);
  selectParameter(a, codec, kParamPinSense);
  if ((rd(a, block(codec, kResponse)) & mask) == value) {
    selectParameter(a, codec, kParamUnsolicited);
    const uint32_t control = rd(a, block(codec, kResponse));
    if (control & 0x80) {
      if (codec == 8) ZTG_PRINT(1, "HDAUDIO count:%d\n", 2);
      sendUnsolicited(a, codec, (control & 0x3F) << 26 | (codec == 8 ? 2u : 1u));
    }
  }
  clearParameter(a, codec);
}

void writeEldMemory(AdapterContext* a, uint32_t codec, const uint8_t* eld, uint32_t size) {
  if (codec == 8) {
    clearBits(a, 0x83AC, 1u << 28);
    setBits(a, 0x3304C, 1u << 28);
  } else {
    setBits(a, 0x83AC, 1u << 28);
    clearBits(a, 0x3304C, 1u << 28);
  }
  const uint32_t control = block(codec, kEldControl);
  wr(a, control, (rd(a, control) & ~0xFF00u & ~0xFF0000u) | (size & 0xFF) << 16);
  if (!a->mmioBase) return;
  volatile UCHAR* ports = a->mmioBase + kVgaPorts;
  const UCHAR index = READ_REGISTER_UCHAR(ports + 4);
  WRITE_REGISTER_UCHAR(ports + 4, 0x47);
  const UCHAR kept = READ_REGISTER_UCHAR(ports + 5);
  WRITE_REGISTER_UCHAR(ports + 5, static_cast<UCHAR>((kept & 0xFC) | 4));
  WRITE_REGISTER_UCHAR(ports + 8, 0);
  const uint32_t rounded = (size + 31) / 32 * 32;
  for (uint32_t start = 0; start < rounded; start += 32)
    for (uint32_t i = 32; i > 0; --i) {
      const uint32_t at = start + i - 1;
      WRITE_REGISTER_UCHAR(ports + 9, at < size ? eld[at] : 0);
    }
  WRITE_REGISTER_UCHAR(ports + 4, 0x47);
  WRITE_REGISTER_UCHAR(ports + 5, kept);
  WRITE_REGISTER_UCHAR(ports + 4, index);
}

bool lit(const AdapterContext* a, uint32_t device) { return (a->activeDevices & device) != 0; }

}  // namespace

uint32_t ZtgmDecodeStreamFormat(uint32_t format, uint32_t* rateIndex) {
  static const uint32_t kRates[7] = {32000, 44100, 88200, 176400, 48000, 96000, 192000};
  const uint32_t base = (format & 0x4000) ? 44100 : 48000;
  const uint32_t rate = base * ((format >> 11 & 7) + 1) / ((format >> 8 & 7) + 1);
  for (uint32_t i = 0; i < 7; ++i) {
    if (kRates[i] != rate) continue;
    if (rateIndex) *rateIndex = i;
    return rate;
  }
  if (rateIndex) *rateIndex = 4;
  return 48000;
}

uint32_t ZtgmBuildEld(const uint8_t* record, const uint32_t portIds[2], uint8_t* eld) {
  std::memset(eld, 0, kEldBytes);
  const uint32_t mnl = record[8] & 0x1F;
  const uint32_t sads = record[9] >> 4;
  eld[0] = 0x10;
  eld[2] = static_cast<uint8_t>((3 * sads + mnl + 19) / 4);
  eld[4] = record[8];
  eld[5] = static_cast<uint8_t>((record[9] & 0xF0) | 0x01);
  eld[6] = record[10];
  eld[7] = record[11] & 0x7F;
  std::memcpy(eld + 8, &portIds[0], 4);
  std::memcpy(eld + 12, &portIds[1], 4);
  std::memcpy(eld + 16, record + 20, 4);
  std::memcpy(eld + 20, record + 24, mnl);
  for (uint32_t i = 0; i < sads; ++i) std::memcpy(eld + 20 + mnl + 3 * i, record + 40 + 3 * i, 3);
  return eld[2] * 4u + 4u;
}

void ZtgmEnableHdAudioController(AdapterContext* adapter) {
  if (!adapter) return;
  HdmiModule* m = adapter->hdmiModule;
  switch (adapter->familyDeviceId) {
    case kChipMeridal:
      adapter->featureFlags |= kOptionHdAudio;
      if (m) {
        m->savedCodecControl1 = rd(adapter, kCodecControl1);
        m->savedCodecControl2 = rd(adapter, kCodecControl2);
      }
      setBits(adapter, kCodecControl1, 1);
      setBits(adapter, kCodecControl2, 1);
      if (adapter->genericChipId == 13 || adapter->genericChipId == 16) {
        wr(adapter, 0x82DC, (rd(adapter, 0x82DC) & ~0xD0Du) | 0x202);
        wr(adapter, 0x3307C, (rd(adapter, 0x3307C) & ~0xD0Du) | 0x202);
        wr(adapter, kCommand, (rd(adapter, kCommand) & ~0x38E0u) | 0xC71C);
      }
      break;
    case kChipKorvu:
      if (m) {
        m->savedCodecControl1 = rd(adapter, kCodecControl1);
        m->savedCodecControl2 = rd(adapter, kCodecControl2);
      }
      adapter->featureFlags |= kOptionHdAudio;
      korvuCodecConfiguration(adapter, 4, false);
      korvuCodecConfiguration(adapter, 8, false);
      break;
    case kChipGavrel: adapter->featureFlags &= ~kOptionHdAudio; break;
    default: break;
  }
}

ULONG ZtgmGetDeviceOfAudioCodec(AdapterContext* adapter, ULONG codec) {
  if (!adapter) return 0;
  static const uint32_t kAudioOutputs = kDevHdmi1 | kDevHdmi2 | kDevHdmi3 | kDevHdmi4 | kDevDp5 | kDevDp6;
  for (uint32_t bit = 1; bit && bit <= kDevDp6; bit <<= 1) {
    if (!(adapter->activeDevices & bit & kAudioOutputs)) continue;
    const HdmiPortOps* port = adapter->hdmiModule ? ZtgmGetHdmiPortOps(adapter, bit) : nullptr;
    uint32_t used = port ? port->codec : 4;
    if (!port && adapter->familyDeviceId == kChipKorvu) used = 0;
    if (used == codec) return bit;
  }
  return 0;
}

void ZtgmWriteCodecPinSense(AdapterContext* adapter, ULONG codec, ULONG present, ULONG eld, ULONG notify) {
  if (!adapter) return;
  const uint32_t number = codec == 8 ? 2 : 1;
  const uint32_t value = (present ? 0x80000000u : 0) | (eld ? 0x40000000u : 0);
  uint32_t response = eld ? (present ? 3 : 2) : (present ? 1 : 0);
  wr(adapter, block(codec, kPinSense), value);
  pulse(adapter, block(codec, kCodecPulse), 0x20, false);
  selectParameter(adapter, codec, kParamPinSense);
  uint32_t enabled = 0;
  if (rd(adapter, block(codec, kResponse)) != value) {
    ZTG_PRINT(0, "Write Codec %u PinSense Failed!\n ", number);
  } else if (notify) {
    selectParameter(adapter, codec, kParamUnsolicited);
    const uint32_t control = rd(adapter, block(codec, kResponse));
    enabled = (control >> 7) & 1;
    if (enabled) response |= (control & 0x3F) << 26;
    sendUnsolicited(adapter, codec, response);
  }
  clearParameter(adapter, codec);
  ZTG_PRINT(1, "Write Codec %u PinSense 0x%x Unsol 0x%x UnSolCtl %d\n", number, value, response, enabled);
}

void ZtgmUpdateEldMemory(AdapterContext* adapter, ULONG device, ULONG present, ULONG eld, ULONG notify) {
  if (!adapter) return;
  HdmiPortOps* port = adapter->hdmiModule ? ZtgmGetHdmiPortOps(adapter, device) : nullptr;
  if (!port) {
    ZTG_PRINT(0, "ZtgmUpdateEldMemory error, can't set correct ELD data!\n ");
    return;
  }
  if (eld) {
    const uint8_t* record = kDefaultEldRecord;
    auto* buffer = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kEldRecordBytes, ZTGM_POOL_TAG));
    auto get = reinterpret_cast<PFN_CBiosGetDeviceELD>(ZtgmCBiosGetProc("CBiosGetDeviceELD"));
    if (buffer && get && adapter->cbiosExtension) {
      std::memset(buffer, 0, kEldRecordBytes);
      const uint32_t size = kEldRecordBytes;
      std::memcpy(buffer, &size, 4);
      CBiosEldRequest request = {};
      request.Size = sizeof(request);
      request.Device = device;
      request.Buffer = buffer;
      if (get(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) {
        ZTG_PRINT(0, "cbios GetEld Failed!\n ");
      } else {
        record = buffer;
      }
    }
    port->eldSize = ZtgmBuildEld(record, adapter->control.hdmiAudioPortId, port->eld);
    writeEldMemory(adapter, port->codec, port->eld, port->eldSize);
    if (buffer) ZtgmFreePool(buffer);
  }
  ZtgmWriteCodecPinSense(adapter, port->codec, present, eld, notify);
}

void ZtgmUpdateHdmiAudioCodecs(AdapterContext* adapter) {
  if (!adapter) return;
  if (adapter->familyDeviceId == kChipMeridal) {
    meridalPinSense(adapter, 4, ZtgmGetDeviceOfAudioCodec(adapter, 4) != 0);
    meridalPinSense(adapter, 8, ZtgmGetDeviceOfAudioCodec(adapter, 8) != 0);
    return;
  }
  if (adapter->familyDeviceId != kChipKorvu) return;
  const uint32_t codecs[2] = {4, 8};
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t device = ZtgmGetDeviceOfAudioCodec(adapter, codecs[i]);
    if (device) {
      ZtgmUpdateEldMemory(adapter, device, 1, 1, 1);
      g_korvuCodecPresent[i] = 1;
    } else if (g_korvuCodecPresent[i]) {
      ZtgmWriteCodecPinSense(adapter, codecs[i], 0, 0, 1);
      g_korvuCodecPresent[i] = 0;
    } else if (i == 0 && adapter->adapterPowerState != kPowerStateOn) {
      ZtgmWriteCodecPinSense(adapter, codecs[i], 0, 0, 0);
    }
  }
}

void ZtgmSetCodecPinSenseForChannel(AdapterContext* adapter, ULONG channel, ULONG present, ULONG eld) {
  if (!adapter || adapter->familyDeviceId != kChipKorvu) return;
  static const struct {
    uint32_t channel, device;
  } kChannels[] = {{13, kDevHdmi4}, {8, kDevHdmi3}, {12, kDevHdmi2}, {11, kDevHdmi1}, {14, kDevDp5},
                   {15, kDevDp6},   {10, kDevDvi4}, {9, kDevDvi3},   {4, kDevDvi2},   {1, kDevDvi}};
  for (const auto& c : kChannels) {
    if (c.channel != channel || !lit(adapter, c.device)) continue;
    const HdAudioCodecState* state = ZtgmGetHdmiCodecRecord(adapter, c.device);
    if (state) ZtgmWriteCodecPinSense(adapter, state->codecNumber, present, eld, 1);
    return;
  }
}

void ZtgmRestoreHdmiEngineRegisters(AdapterContext* adapter) {
  if (!adapter || !adapter->hdmiModule) return;
  const HdmiModule* m = adapter->hdmiModule;
  wr(adapter, kCodecControl2, (rd(adapter, kCodecControl2) & ~0x11u) | (m->savedCodecControl2 & 0x11));
  wr(adapter, kCodecControl1, (rd(adapter, kCodecControl1) & ~0x11u) | (m->savedCodecControl1 & 0x11));
  if (adapter->familyDeviceId == kChipKorvu) {
    korvuCodecConfiguration(adapter, 4, true);
    korvuCodecConfiguration(adapter, 8, true);
  }
  for (const HdAudioCodecState* s : {&m->codec4, &m->codec8}) {
    const uint32_t codec = s == &m->codec8 ? 8 : 4;
    const uint32_t format = block(codec, 0x82FC);
    wr(adapter, format, s->channelStreamId << 24 | s->streamFormat | (rd(adapter, format) & 0x00FF0000u));
    pulse(adapter, block(codec, kCodecPulse), 0x3, true);
  }
}

void ZtgmProgramHdmiAudioAfterModeSet(AdapterContext* adapter) {
  if (!adapter || adapter->familyDeviceId != kChipMeridal || !adapter->hdmiModule) return;
  static const uint32_t kClockOrder[] = {kDevHdmi4, kDevHdmi3, kDevHdmi2, kDevHdmi1, kDevDvi4, kDevDvi3,
                                         kDevDvi2,  kDevDvi,   kDevCrt,   kDevHdtv,  kDevCrt2};
  for (uint32_t codec : {4u, 8u}) {
    if (!(savedControl(adapter, codec) & 0x10)) continue;
    const uint32_t base = codec == 8 ? kCodecBlock2 : 0;
    const uint32_t control = codec == 8 ? 0x33020 : 0x8280, ratioReg = codec == 8 ? 0x33038 : 0x8298;
    const uint32_t clockReg = codec == 8 ? 0x33024 : 0x8284;
    wr(adapter, control, (rd(adapter, control) & ~1u) | 2);
    if (!ZtgmGetDeviceOfAudioCodec(adapter, codec)) {
      uint64_t clockHz = 0;
      for (uint32_t device : kClockOrder) {
        if (!lit(adapter, device)) continue;
        CBiosCurrentFormatAttrib format;
        std::memset(&format, 0, sizeof(format));
        if (ZtgmGetCurrentFormatAttrib(adapter, device, 0, &format) == 0) clockHz = uint64_t{format.PixelClock} * 100;
        break;
      }
      const uint32_t ratio =
          clockHz ? static_cast<uint32_t>(2 * ((12288000ull << 32) / clockHz)) : 0;  // modulo 2^32
      if (adapter->genericChipId == 16) setBits(adapter, 0x82AC + base, 0x800);
      wr(adapter, ratioReg, ratio ? ratio : 0xBBBBBBBBu);
    }
    if (rd(adapter, ratioReg) == 0) wr(adapter, ratioReg, 0xFFFFFFFFu);
    stateOf(adapter, codec)->idleRatio = rd(adapter, ratioReg);
    if (!(rd(adapter, clockReg) & 0x70000000u))
      wr(adapter, clockReg, (rd(adapter, clockReg) & 0xCFFFFFFFu) | 0x40000000u);
    if (codec == 4) {
      const uint32_t hdtvFormat = ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdtv)->tvFormat & 0xFF;
      const bool interlaced =
          lit(adapter, kDevHdtv) && (hdtvFormat == 16 || hdtvFormat == 64 || hdtvFormat == 144 || hdtvFormat == 192);
      if (interlaced) continue;
      const UCHAR saved = ZtgmCBiosReadReg(adapter, 1, 0xA8);
      ZtgmCBiosWriteReg(adapter, 1, 0xA8, 0, 0xF7);
      ZtgmCBiosWriteReg(adapter, 1, 0x8F, 0x80, 0x7F);
      ZtgmCBiosWriteReg(adapter, 1, 0xA8, static_cast<UCHAR>(saved & 0x08), 0xF7);
    } else {
      const UCHAR saved = ZtgmCBiosReadReg(adapter, 1, 0xA8);
      ZtgmCBiosWriteReg(adapter, 1, 0xA8, 0x08, 0xF7);
      ZtgmCBiosWriteReg(adapter, 12, 0x8F, 0x80, 0x7F);
      ZtgmCBiosWriteReg(adapter, 1, 0xA8, static_cast<UCHAR>(saved & 0x08), 0xF7);
    }
  }
}

void ZtgmReportI2SAudioSupport(AdapterContext* adapter) {
  if (adapter && (!adapter->hdmiModule || !adapter->hdmiModule->audioOn))
    ZTG_PRINT(0, "I2S Audio is not supported\r\n");
}

void ZtKHdAudioStreamDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  if (!adapter || !adapter->hdmiModule) return;
  const uint32_t status = rd(adapter, kStreamStatus);
  wr(adapter, kStreamStatus, status & ~0x6000000u);
  const uint32_t codecs[2] = {4, 8};
  const uint32_t bits[2] = {0x2000000, 0x4000000};
  for (uint32_t i = 0; i < 2; ++i) {
    if (!(status & bits[i])) continue;
    const uint32_t codec = codecs[i];
    HdAudioCodecState* state = stateOf(adapter, codec);
    ZTGM_PRINT_BOTH(1, "HDMI:Codec%u Stream interrupt !!\n", i + 1);
    state->channelStreamId = readParameter(adapter, codec, kParamChannelStream);
    ZTGM_PRINT_BOTH(1, "HDMI:Codec%u : ChannelStreamID %X !!\n", i + 1, state->channelStreamId);
    state->streamFormat = readParameter(adapter, codec, kParamStreamFormat);
    ZTGM_PRINT_BOTH(1, "HDMI:Codec%u : StreamFormat %X !!\n", i + 1, state->streamFormat);
    state->sampleRate = ZtgmDecodeStreamFormat(state->streamFormat, &state->rateIndex);
    if (ZtgmGetDeviceOfAudioCodec(adapter, codec)) {
      if (codec == 4 && state->dpActive && (adapter->activeDevices & (kDevDp5 | kDevDp6))) {
        ZtgmDpWriteAudioClock(adapter, state);
      } else {
        ZtgmHdmiWriteAudioClock(adapter, state);
      }
    } else {
      wr(adapter, codec == 8 ? 0x33038 : 0x8298, state->idleRatio);
    }
  }
}

// Whether the HD-audio driver was installed, as the control interface last
// recorded it; an absent value leaves the adapter's word as it is.
void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}
