// InfoFrames and audio clocks of the HDMI and DisplayPort engines: the
// audio clock regeneration values per pixel clock and sample rate, the
// audio reference ratio, the AVI and audio InfoFrames in each chip's packet
// form, and their write into an engine's InfoFrame buffer.
#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "hdmi_module.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kChipMeridal = 0x900F;
constexpr uint32_t kChipKorvu = 0x6122;
constexpr uint32_t kVgaPortWindow = 0x8000;
constexpr uint32_t kVgaBase = 0x3C0;

// Without a mapping reads give 0 and wr does nothing, so the read-modify-write sequences below
// turn into no-ops instead of faulting.
uint32_t rd(AdapterContext* a, uint32_t offset) {
  return a->mmioBase ? READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset)) : 0;
}
void wr(AdapterContext* a, uint32_t offset, uint32_t value) {
  if (a->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset), value);
}

// Tabled pixel clocks (kHz) and their exact values as a fraction of hertz.
struct TabledClock {
  // clockIndex matches this key exactly, and it need not be the rounded fraction: the row keyed
  // 74174 stands for 74250000000 / 1001, about 74175824 Hz.
  uint32_t kHz;
  uint64_t numerator, denominator;  // exact clock in Hz = numerator / denominator
  uint32_t ratioHz;                 // the clock the ratio column is taken at
};
constexpr TabledClock kClocks[10] = {
    {25175, 25200000000ull, 1001, 25175000}, {25200, 25200000, 1, 25200000},     {27000, 27000000, 1, 27000000},
    {27027, 27027000, 1, 27027000},          {54000, 54000000, 1, 54000000},     {54054, 54054000, 1, 54054000},
    {74174, 74250000000ull, 1001, 74175000}, {74250, 74250000, 1, 74250000},     {148350, 148500000000ull, 1001, 148350000},
    {148500, 148500000, 1, 148500000},
};
// The position in this list is the rateIndex used by every per-rate array here: each base rate of
// 44100 and 48000 is followed by its double and quadruple. Index 4, 48000 Hz, is the fallback for
// an index out of range.
constexpr uint32_t kRates[7] = {32000, 44100, 88200, 176400, 48000, 96000, 192000};
constexpr uint32_t kDefaultN[7] = {4096, 6272, 12544, 25088, 6144, 12288, 24576};
// Recommended N and CTS at 32, 44.1 and 48 kHz per tabled clock; the higher
// rates use 2x and 4x the N of their base with the same CTS.
constexpr uint32_t kN32[10] = {4576, 4096, 4096, 4096, 4096, 4096, 11648, 4096, 11648, 4096};
// Each pair satisfies CTS = clock * N / (128 * rate). At 25200 kHz and 32000 Hz that is 25200000 *
// 4096 / 4096000 = 25200.
constexpr uint32_t kCts32[10] = {28125, 25200, 27000, 27027, 54000, 54054, 210937, 74250, 421875, 148500};
constexpr uint32_t kN44[10] = {7007, 6272, 6272, 6272, 6272, 6272, 17836, 6272, 8918, 6272};
constexpr uint32_t kCts44[10] = {31250, 28000, 30000, 30030, 60000, 60060, 234375, 82500, 234375, 165000};
constexpr uint32_t kN48[10] = {6864, 6144, 6144, 6144, 6144, 6144, 11648, 6144, 5824, 6144};
constexpr uint32_t kCts48[10] = {28125, 25200, 27000, 27027, 54000, 54054, 140625, 74250, 140625, 148500};

uint32_t ratioOf(uint32_t rate, uint64_t clockHz) {
  // The ratio is rate / clock as a binary fraction scaled by 2^40; 48000 Hz at 148500000 Hz gives
  // 355397697. A 32-bit rate shifted by 40 can need 72 bits, hence the wide type. A zero clock
  // gives 0 instead of a division by zero.
  return clockHz ? static_cast<uint32_t>((static_cast<unsigned __int128>(rate) << 40) / clockHz) : 0;
}

// One entry of the clock table.
void tabled(uint32_t clock, uint32_t rateIndex, uint32_t* n, uint32_t* cts, uint32_t* ratio) {
  const uint32_t hz = kClocks[clock].ratioHz;
  switch (rateIndex) {
    case 0: *n = kN32[clock], *cts = kCts32[clock], *ratio = ratioOf(32000, hz); break;
    case 1: *n = kN44[clock], *cts = kCts44[clock], *ratio = ratioOf(44100, hz); break;
    // Doubling the rate and N together leaves CTS unchanged: at 27000 kHz, 44100 Hz uses 6272 and
    // 30000, and 88200 Hz uses 12544 and 30000.
    case 2: *n = 2 * kN44[clock], *cts = kCts44[clock], *ratio = ratioOf(88200, hz); break;
    case 3: *n = 4 * kN44[clock], *cts = kCts44[clock], *ratio = 3u * ratioOf(44100, hz); break;
    case 4: *n = kN48[clock], *cts = kCts48[clock], *ratio = ratioOf(48000, hz); break;
    case 5: *n = 2 * kN48[clock], *cts = kCts48[clock], *ratio = ratioOf(96000, hz); break;
    default: *n = 4 * kN48[clock], *cts = kCts48[clock], *ratio = 3u * ratioOf(48000, hz); break;
  }
}

int clockIndex(uint32_t kHz) {
  // There is no tolerance: 27000 gives index 2, while 27001 gives -1 and sends the callers to
  // their computed values.
  for (int i = 0; i < 10; ++i)
    if (kClocks[i].kHz == kHz) return i;
  return -1;
}

HdAudioCodecState* stateOf(AdapterContext* a, const HdmiPortOps* port) {
  // A codec number other than 8 falls to codec 4. The module pointer is not checked here, so
  // callers must have done so.
  return port->codec == 8 ? &a->hdmiModule->codec8 : &a->hdmiModule->codec4;
}

bool currentFormat(AdapterContext* a, uint32_t device, CBiosCurrentFormatAttrib* format) {
  // The record is cleared first, so fields the query leaves alone read as zero. The callers here
  // ignore the result, and the two that compute clocks take a zero PixelClock as no clock.
  std::memset(format, 0, sizeof(*format));
  return ZtgmGetCurrentFormatAttrib(a, device, 0, format) == 0;
}

// BCH ECC of the data-island packets: generator 1 + x^6 + x^7 + x^8,
// least significant bit first.
uint8_t bchParity(const uint8_t* bytes, uint32_t count) {
  uint8_t parity = 0;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint8_t feedback = static_cast<uint8_t>(((bytes[i] >> bit) ^ parity) & 1);
      parity = static_cast<uint8_t>(parity >> 1);
      // 0x83 is the generator's 1, x^6 and x^7 terms mirrored for a register that shifts right,
      // with x^8 being the bit shifted out. A single byte 0x80 feeds back on its last bit alone
      // and yields 0x83.
      if (feedback) parity ^= 0x83;
    }
  }
  return parity;
}

uint8_t checksum(const uint8_t header[3], const uint8_t* data, uint32_t count) {
  uint32_t sum = header[0] + header[1] + header[2];
  for (uint32_t i = 0; i < count; ++i) sum += data[i];
  // Header, data and checksum add up to 0 modulo 256. For header 0x84, 1, 10 and one data byte of
  // 1 the sum is 0x90, so the result is 0x70. A sum of 0 gives 0x100, which the cast brings back
  // to 0.
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// The chip's HDMI packet of an InfoFrame; its length.
uint32_t packHdmi(AdapterContext* a, uint8_t type, uint8_t version, uint8_t length, const uint8_t* data,
                  uint8_t* out) {
  const uint8_t header[3] = {type, version, length};
  // The checksum reads length bytes from data before the copies below clip them, so the caller's
  // array must really hold that many.
  const uint8_t sum = checksum(header, data, length);
  // Korvu takes a flat 32-byte form: three header bytes, the checksum and up to 28 data bytes,
  // with no parity bytes added here.
  if (a->familyDeviceId == kChipKorvu) {
    std::memset(out, 0, 32);
    std::memcpy(out, header, 3);
    out[3] = sum;
    std::memcpy(out + 4, data, length < 28 ? length : 28);
    return 32;
  }
  std::memset(out, 0, 36);
  std::memcpy(out, header, 3);
  out[3] = bchParity(out, 3);
  uint8_t body[28] = {};
  body[0] = sum;
  std::memcpy(body + 1, data, length < 27 ? length : 27);
  // The 28 body bytes, checksum first, are split into four groups of seven, each followed by its
  // own parity byte. Group 1 puts body bytes 7 to 13 at out 12 to 18 and its parity at 19, and the
  // last parity lands at 35.
  for (uint32_t s = 0; s < 4; ++s) {
    std::memcpy(out + 4 + 8 * s, body + 7 * s, 7);
    out[4 + 8 * s + 7] = bchParity(out + 4 + 8 * s, 7);
  }
  return 36;
}

uint32_t packDp(uint8_t type, const uint8_t* data, uint32_t count, uint8_t* out) {
  // The DisplayPort form is four header bytes and up to 32 data bytes, with neither checksum nor
  // parity. The out buffer must hold 36 bytes whatever the count.
  std::memset(out, 0, 36);
  out[1] = type;
  out[2] = 0x1B;
  out[3] = 0x44;
  std::memcpy(out + 4, data, count < 32 ? count : 32);
  return 36;
}

void korvuInfoFrameGate(AdapterContext* a, bool open) {
  // The gate exists on Korvu alone. It is closed before a packet is written and opened afterwards,
  // so the buffer is not changed while open. Both registers are switched together, whichever
  // engine the packet is for.
  if (a->familyDeviceId != kChipKorvu) return;
  for (uint32_t reg : {0x82ACu, 0x3304Cu}) wr(a, reg, open ? (rd(a, reg) | 0x1000000) : (rd(a, reg) & ~0x1000000u));
}

}  // namespace

void ZtgmWriteInfoFrame(AdapterContext* adapter, const uint8_t* bytes, uint32_t count, uint32_t select, uint32_t slot) {
  if (!adapter || !adapter->mmioBase || !bytes) return;
  volatile UCHAR* ports = adapter->mmioBase + kVgaPortWindow + kVgaBase;
  WRITE_REGISTER_UCHAR(ports + 4, 0x47);
  // The old value is kept because the low three bits of register 0x47 are borrowed to select the
  // target buffer. It is put back once the bytes are out.
  const UCHAR kept = READ_REGISTER_UCHAR(ports + 5);
  WRITE_REGISTER_UCHAR(ports + 5, static_cast<UCHAR>((kept & ~7u) | (select & 7)));
  WRITE_REGISTER_UCHAR(ports + 8, static_cast<UCHAR>(slot));
  // The bytes go out last first through a single data port: a 36-byte packet starts with bytes[35]
  // and ends with bytes[0]. Changing the direction would reverse the packet.
  for (uint32_t i = count; i > 0; --i) WRITE_REGISTER_UCHAR(ports + 9, bytes[i - 1]);
  WRITE_REGISTER_UCHAR(ports + 4, 0x47);
  WRITE_REGISTER_UCHAR(ports + 5, kept);
}

void ZtgmHdmiProgramAudioClock(AdapterContext* adapter, HdmiPortOps* port, uint32_t device) {
  if (!adapter || !adapter->hdmiModule || !port) return;
  CBiosCurrentFormatAttrib format;
  currentFormat(adapter, device, &format);
  // PixelClock counts units of 100 Hz, so times 100 gives hertz and divided by 10 gives kHz. A
  // value of 1485000 is 148500000 Hz and finds row 9 of the clock table.
  const uint64_t clockHz = uint64_t{format.PixelClock} * 100;
  const int clock = format.PixelClock ? clockIndex(format.PixelClock / 10) : -1;
  HdAudioCodecState* state = stateOf(adapter, port);
  for (uint32_t r = 0; r < 7; ++r) {
    uint32_t n, cts, ratio;
    // The table applies when the mode has a CEA code and its clock is listed; otherwise the values
    // are computed. At 65 MHz and 48000 Hz, N is 6144 and CTS is 65000000 * 6144 / 6144000 =
    // 65000.
    if (format.CeaVic && clock >= 0) {
      tabled(static_cast<uint32_t>(clock), r, &n, &cts, &ratio);
    } else {
      n = kDefaultN[r];
      ratio = ratioOf(kRates[r], clockHz);
      cts = static_cast<uint32_t>(clockHz * n / (128ull * kRates[r]));
      ZTG_PRINT(1, "HDMI::now HDMI be set on PC mode!!! \n");
    }
    // With two sub-packets per audio packet the ratio is halved, while N and CTS stay as they are.
    if (port->subPackets == 2) ratio /= 2;
    // All seven rates are stored, so ZtgmHdmiWriteAudioClock can later pick one by rateIndex
    // without asking for the format again.
    state->hdmiRatio[r] = ratio;
    state->hdmiN[r] = n;
    state->hdmiCts[r] = cts;
  }
  const uint32_t current = state->rateIndex < 7 ? state->rateIndex : 4;
  port->audioRatio = state->hdmiRatio[current];
  port->audioN = state->hdmiN[current];
  port->audioCts = state->hdmiCts[current];
  const uint32_t channels = port->audioFormat & 0xFF;
  // The first data byte is the channel count less one, so the default of 2 channels gives 1. A
  // count of 0 is sent as 0 rather than wrapping to 255.
  const uint8_t data[10] = {static_cast<uint8_t>(channels ? channels - 1 : 0), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t packet[36];
  const uint32_t bytes = packHdmi(adapter, 0x84, 1, 10, data, packet);
  korvuInfoFrameGate(adapter, false);
  ZtgmWriteInfoFrame(adapter, packet, bytes, port->infoFrameSelect, 0);
  korvuInfoFrameGate(adapter, true);
}

void ZtgmHdmiWriteAudioClock(AdapterContext* adapter, HdAudioCodecState* state) {
  if (!adapter || !state) return;
  const uint32_t chip = adapter->familyDeviceId;
  if (chip != kChipMeridal && chip != kChipKorvu) return;
  const uint32_t r = state->rateIndex < 7 ? state->rateIndex : 4;
  const uint32_t n = state->hdmiN[r], cts = state->hdmiCts[r];
  const bool second = state->codecNumber == 8;
  wr(adapter, second ? 0x33038 : 0x8298, state->hdmiRatio[r]);
  // For codec 8 on Korvu the ratio is all that gets written; the N, CTS and power words below are
  // skipped.
  if (second && chip == kChipKorvu) return;
  // The 20-bit CTS is split over two registers: its low 12 bits sit above N here, and its upper 8
  // bits go to the next register. CTS 148500 is 0x24414, so with N 6144 this word is 0x41401800
  // and the next carries 0x24.
  wr(adapter, second ? 0x33050 : 0x83A8, cts << 20 | (n & 0xFFFFF));
  wr(adapter, second ? 0x33054 : 0x83AC, ((cts >> 12) & 0xFF) | (chip == kChipMeridal ? 0x40000000u : 0));
  const uint32_t power = second ? 0x3303C : 0x829C;
  // The top four bits are kept because bit 0x20000000 of this register is the one the HDMI power
  // operations switch. CTS - 1 goes in from bit 8 with bit 28 set above it: 148500 gives
  // 0x12441300.
  wr(adapter, power, (rd(adapter, power) & 0xF0000000) | (((cts - 1) | 0x100000) << 8));
}

void ZtgmHdmiSetAudioReferenceRatio(AdapterContext* adapter, uint32_t device) {
  HdmiPortOps* port = ZtgmGetHdmiPortOps(adapter, device);
  // This applies to engines 1 and 2, which the port tables give to the HDMI outputs. Other engines
  // and outputs without a record are left alone.
  if (!port || (port->engine != 1 && port->engine != 2)) return;
  CBiosCurrentFormatAttrib format;
  currentFormat(adapter, device, &format);
  const uint32_t kHz = format.PixelClock / 10;
  uint64_t ratio = 0;
  if (format.PixelClock) {
    // The ratio is 6144000000 over the clock in hertz with 32 fraction bits. The scaled numerator
    // already exceeds 64 bits, so it needs the 128-bit type. At 148500 kHz the quotient is about
    // 41.37, so the integer part is 41.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(6144000000ull) << 32;
    const int clock = clockIndex(kHz);
    // Listed clocks are divided by their exact fraction, so the 1001-based rates lose nothing to
    // rounding of the kHz value.
    if (clock >= 0) ratio = static_cast<uint64_t>(scaled * kClocks[clock].denominator / kClocks[clock].numerator);
    else ratio = static_cast<uint64_t>(scaled / (uint64_t{format.PixelClock} * 100));
    ratio &= 0xFFFFFFFFFFull;
  }
  wr(adapter, 0x8388, static_cast<uint32_t>(ratio));
  // The integer part of the ratio goes into the low byte here and the fraction into 0x8388 above.
  // Without a pixel clock both are written as 0, still with bit 0x100 set.
  wr(adapter, 0x838C, (rd(adapter, 0x838C) & ~0xFFu) | static_cast<uint32_t>((ratio >> 32) & 0xFF) | 0x100);
  if (adapter->familyDeviceId == kChipKorvu)
    wr(adapter, 0x8380, (rd(adapter, 0x8380) & 0xFFCFFFFF) | 0x80000 | (kHz <= 50000 ? 0x1000000u : 0x100000u));
}

namespace {

// The AVI InfoFrame's data bytes DB1 to DB13; the VIC's pixel repetition.
void aviData(AdapterContext* a, HdmiPortOps* port, uint32_t device, uint8_t data[13], bool* repeated) {
  CBiosCurrentFormatAttrib format;
  currentFormat(a, device, &format);
  const uint32_t signal = ZtgmGetDeviceContextFromDeviceType(a, device)->tail.hdmiSignal;
  port->colourFormat = signal;
  // The lowest set bit among 1, 2 and 4 decides, giving 0, 1 or 2, and none set gives 0. For
  // signal 2 the first data byte becomes 0x20.
  const uint8_t y = (signal & 1) ? 0 : (signal & 2) ? 1 : (signal & 4) ? 2 : 0;
  const bool wide = (format.Aspect & 2) != 0;
  const uint8_t vic = format.CeaVic;
  *repeated = (vic >= 6 && vic <= 9) || (vic >= 21 && vic <= 24);
  std::memset(data, 0, 13);
  data[0] = static_cast<uint8_t>(y << 5);
  // Wide modes give 0x2A and others 0x19. Array index 0 is DB1, because the packer puts the
  // checksum in front.
  data[1] = static_cast<uint8_t>((wide ? 2 : 1) << 4 | (wide ? 10 : 9));
  data[3] = vic;
  data[4] = *repeated ? 1 : 0;
}

}  // namespace

void ZtgmHdmiSendAviInfoFrame(AdapterContext* adapter, HdmiPortOps* port, uint32_t device) {
  if (!adapter || !port) return;
  uint8_t data[13];
  bool repeated = false;
  aviData(adapter, port, device, data, &repeated);
  // hdmiStart shifts this value into the top four bits of the engine control word, so the AVI
  // InfoFrame has to be sent before that word is written.
  port->pixelRepetition = repeated ? 4 : 2;
  uint8_t packet[36];
  const uint32_t bytes = packHdmi(adapter, 0x82, 2, 13, data, packet);
  korvuInfoFrameGate(adapter, false);
  ZtgmWriteInfoFrame(adapter, packet, bytes, port->infoFrameSelect, 1);
  korvuInfoFrameGate(adapter, true);
}

void ZtgmDpSendAviInfoFrame(AdapterContext* adapter, HdmiPortOps* port, uint32_t device) {
  if (!adapter || !port) return;
  uint8_t data[13];
  bool repeated = false;
  aviData(adapter, port, device, data, &repeated);
  uint8_t packet[36];
  // The packet is filled while the arguments are evaluated. That works in either order, since the
  // first argument passes just its address and the write begins after packDp has returned.
  ZtgmWriteInfoFrame(adapter, packet, packDp(0x82, data, 13, packet), port->infoFrameSelect, 1);
}

void ZtgmDpProgramAudio(AdapterContext* adapter, HdmiPortOps* port, uint32_t) {
  if (!adapter || !adapter->hdmiModule || !port) return;
  HdAudioCodecState* state = stateOf(adapter, port);
  if (adapter->familyDeviceId == kChipKorvu)
    state->linkRateSelect = (ZtgmCBiosReadReg(adapter, 0, 0x3C) & 0x10) ? 0 : 1;
  else
    state->linkRateSelect = (rd(adapter, 0x33128) & 0x10000) ? 0 : 1;
  struct Row {
    uint32_t index, ratio, naud, maud;
  };
  // The index is linkRateSelect * 7 + rateIndex, so the rows cover rate indexes 1 and 4, that is
  // 44100 and 48000 Hz, for both link rates. Select 1 at 48000 Hz is entry 11.
  static const Row kRows[4] = {{0 * 7 + 1, 0x0BA69DBD, 0x8000, 2983},
                               {0 * 7 + 4, 0x0BA69DBD, 0x8000, 2983},
                               {1 * 7 + 1, 0x11D7218A, 0x8000, 4567},
                               {1 * 7 + 4, 0x136B06E7, 0x8000, 4971}};
  for (const Row& row : kRows) {
    state->dpRatio[row.index] = row.ratio;
    state->dpNaud[row.index] = row.naud;
    state->dpMaud[row.index] = row.maud;
  }
  const uint32_t channels = port->audioFormat & 0xFF;
  const uint8_t data[5] = {static_cast<uint8_t>(channels ? channels - 1 : 0), 0, 0, 0, 0};
  uint8_t packet[36];
  ZtgmWriteInfoFrame(adapter, packet, packDp(0x84, data, 5, packet), port->infoFrameSelect, 0);
}

void ZtgmDpWriteAudioClock(AdapterContext* adapter, HdAudioCodecState* state) {
  if (!adapter || !state) return;
  const uint32_t index = (state->linkRateSelect ? 7u : 0u) + (state->rateIndex < 7 ? state->rateIndex : 4);
  const bool second = state->codecNumber == 8;
  wr(adapter, second ? 0x33038 : 0x8298, state->dpRatio[index]);
  const uint32_t power = second ? 0x3303C : 0x829C;
  wr(adapter, power, rd(adapter, power) & ~0xFFu);
  // The top byte is kept because other code owns it: dpStart and dpPower switch single bits there
  // in 0x8338, and dpStart puts the port's audio word there in 0x833C. The table values fit in the
  // lower 24 bits.
  wr(adapter, 0x8338, (rd(adapter, 0x8338) & 0xFF000000) | state->dpNaud[index]);
  wr(adapter, 0x833C, (rd(adapter, 0x833C) & 0xFF000000) | state->dpMaud[index]);
  if (adapter->familyDeviceId == kChipKorvu) {
    wr(adapter, 0x33134, (rd(adapter, 0x33134) & 0xFF000000) | state->dpNaud[index]);
    wr(adapter, 0x33138, (rd(adapter, 0x33138) & 0xFF000000) | state->dpMaud[index]);
  }
}
