// InfoFrames and audio clocks: the clock table and the PC-mode values, the
// packets each chip's engine receives through its InfoFrame buffer, the
// audio reference ratio and the DisplayPort audio clock.
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/hdmi_module.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

constexpr uint32_t HDMI3 = 0x200, DP5 = 0x8000;

class InfoFrames : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    ztplat::BiosBoard& board = ztplat::biosBoard();
    for (uint32_t device : {HDMI3, DP5}) {
      ztplat::BiosOutput o;
      o.device = device;
      board.outputs.push_back(o);
    }
    Build(ztplat::adapterDefaultBoard());
    ASSERT_TRUE(Bind());
    adapter->supportedDeviceMask = HDMI3 | DP5;
    ZtgmInitSupportedDeviceContexts(adapter);
    ZtgmGetDeviceContextFromDeviceType(adapter, HDMI3)->monitorType = 0x20;
    ZtgmGetDeviceContextFromDeviceType(adapter, HDMI3)->tvFormat = 1;
    ZtgmGetDeviceContextFromDeviceType(adapter, DP5)->monitorType = 0x40;
  }
  void TearDown() override {
    if (adapter) ZtgmFreeHdmiModule(adapter);
    BareAdapter::TearDown();
  }
  void Module(uint32_t chip) {
    ZtgmFreeHdmiModule(adapter);
    adapter->familyDeviceId = chip;
    adapter->supportedCaps = 0x800;
    ASSERT_EQ(ZtgmInitHdmiModule(adapter), 0u);
    ZtgmInitHdmiPortOps(adapter);
  }
  void Format(uint32_t device, uint8_t vic, uint32_t kHz, uint32_t aspect = 0) {
    ztplat::BiosOutput* o = ztplat::biosOutput(device);
    o->format.CeaVic = vic;
    o->format.PixelClock = kHz * 10;
    o->format.Aspect = aspect;
  }
  HdmiPortOps* Port(uint32_t device) { return ZtgmGetHdmiPortOps(adapter, device); }
  uint32_t Reg(uint32_t offset) { return ztplat::adapterRegPeek(hardware, ztplat::kAdapterMmio, offset, 4); }
  void Poke(uint32_t offset, uint32_t value) { ztplat::adapterRegPoke(hardware, ztplat::kAdapterMmio, offset, 4, value); }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  // The packet in an engine's buffer, in packet order.
  std::vector<uint8_t> Packet(uint32_t select, uint32_t slot) {
    return ztplat::adapterPacketBuffer(hardware, select, slot);
  }
};

// Remainder of a codeword (data bits least significant first, then the
// parity byte) over 1 + x^6 + x^7 + x^8: 0 for a correct parity.
uint32_t Syndrome(const std::vector<uint8_t>& bytes) {
  std::vector<int> bits;
  for (uint8_t b : bytes)
    for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
  // The parity's bit 7 is the highest coefficient the data leaves; the
  // codeword read from its first bit is a polynomial with that bit highest.
  std::vector<int> poly(bits.begin(), bits.end());
  const size_t n = poly.size();
  for (size_t i = 0; i + 8 < n; ++i) {
    if (!poly[i]) continue;
    const int g[9] = {1, 1, 1, 0, 0, 0, 0, 0, 1};  // x^8 + x^7 + x^6 + 1, highest first
    for (int k = 0; k < 9; ++k) poly[i + k] ^= g[k];
  }
  uint32_t rest = 0;
  for (size_t i = n - 8; i < n; ++i) rest = rest << 1 | static_cast<uint32_t>(poly[i]);
  return rest;
}

TEST_F(InfoFrames, ClockTableAndPcMode) {
  Module(0x900F);
  struct Case {
    uint8_t vic;
    uint32_t kHz, rateIndex, n, cts, ratio;  // ratio 0: not checked
  };
  const Case cases[] = {
      {1, 25200, 4, 6144, 25200, 0x7CD49A16},   {2, 27000, 1, 6272, 30000, 0x6B0AC940},
      {4, 74174, 0, 11648, 210937, 0x1C45E54B}, {16, 148350, 1, 8918, 234375, 0x137B5CCC},
      {4, 74174, 4, 11648, 140625, 0},          {2, 27000, 3, 25088, 30000, 0x41205BC0},
      {5, 74250, 6, 24576, 74250, 0},           {1, 25175, 2, 14014, 31250, 0},
      {3, 27000, 6, 24576, 27000, 0x5D867C3E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kHz) + " kHz, rate index " + std::to_string(c.rateIndex));
    Format(HDMI3, c.vic, c.kHz);
    ClearPrinted();
    ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
    const HdAudioCodecState& s = adapter->hdmiModule->codec4;
    EXPECT_EQ(s.hdmiN[c.rateIndex], c.n);
    EXPECT_EQ(s.hdmiCts[c.rateIndex], c.cts);
    if (c.ratio) EXPECT_EQ(s.hdmiRatio[c.rateIndex], c.ratio);
    EXPECT_FALSE(Has("HDMI::now HDMI be set on PC mode!!! \n"));
  }
  // Every tabled clock at the three base rates (N, CTS), with the higher rates
  // at 2x and 4x N.
  struct Row {
    uint32_t kHz, n32, cts32, n44, cts44, n48, cts48;
  };
  const Row table[10] = {
      {25175, 4576, 28125, 7007, 31250, 6864, 28125},     {25200, 4096, 25200, 6272, 28000, 6144, 25200},
      {27000, 4096, 27000, 6272, 30000, 6144, 27000},     {27027, 4096, 27027, 6272, 30030, 6144, 27027},
      {54000, 4096, 54000, 6272, 60000, 6144, 54000},     {54054, 4096, 54054, 6272, 60060, 6144, 54054},
      {74174, 11648, 210937, 17836, 234375, 11648, 140625}, {74250, 4096, 74250, 6272, 82500, 6144, 74250},
      {148350, 11648, 421875, 8918, 234375, 5824, 140625}, {148500, 4096, 148500, 6272, 165000, 6144, 148500},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.kHz);
    Format(HDMI3, 16, r.kHz);
    ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
    const HdAudioCodecState& s = adapter->hdmiModule->codec4;
    const uint32_t n[7] = {r.n32, r.n44, 2 * r.n44, 4 * r.n44, r.n48, 2 * r.n48, 4 * r.n48};
    const uint32_t cts[7] = {r.cts32, r.cts44, r.cts44, r.cts44, r.cts48, r.cts48, r.cts48};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(s.hdmiN[i], n[i]) << i;
      EXPECT_EQ(s.hdmiCts[i], cts[i]) << i;
    }
  }
  Format(HDMI3, 1, 25175);
  ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
  // The current rate (48 kHz) goes to the port: 25.175 MHz's N and CTS.
  EXPECT_EQ(Port(HDMI3)->audioN, 6864u);
  EXPECT_EQ(Port(HDMI3)->audioCts, 28125u);
  // A tabled clock without a CEA format, and an untabled clock: PC mode.
  for (uint32_t kHz : {74174u, 65000u}) {
    Format(HDMI3, kHz == 74174 ? 0 : 3, kHz);
    ClearPrinted();
    ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
    const HdAudioCodecState& s = adapter->hdmiModule->codec4;
    EXPECT_TRUE(Has("HDMI::now HDMI be set on PC mode!!! \n"));
    EXPECT_EQ(s.hdmiN[4], 6144u);
    EXPECT_EQ(s.hdmiN[3], 25088u);
    if (kHz == 74174) {
      EXPECT_EQ(s.hdmiCts[4], 74174u);
      EXPECT_EQ(s.hdmiRatio[4], 0x2A68FD69u);
    }
  }
  // Two sub-packets per sample halve the ratio; a clock of 0 gives none.
  Format(HDMI3, 1, 25200);
  Port(HDMI3)->subPackets = 2;
  ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
  EXPECT_EQ(adapter->hdmiModule->codec4.hdmiRatio[4], 0x7CD49A16u / 2);
  ZtgmHdmiWriteAudioClock(adapter, &adapter->hdmiModule->codec4);
  EXPECT_EQ(Reg(0x8298), 0x7CD49A16u / 2);
  Format(HDMI3, 0, 0);
  ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
  EXPECT_EQ(adapter->hdmiModule->codec4.hdmiRatio[4], 0u);
  EXPECT_EQ(adapter->hdmiModule->codec4.hdmiCts[4], 0u);
}

TEST_F(InfoFrames, AudioAndAviPacketsPerChip) {
  // Chip 0x6122: the 32-byte packet, checksum after the header.
  Module(0x6122);
  Format(HDMI3, 6, 27000, 2);
  ztplat::adapterRegPoke(hardware, ztplat::kAdapterVgaSeq, 0x47, 1, 0xA8);
  ZtgmHdmiProgramAudioClock(adapter, Port(HDMI3), HDMI3);
  std::vector<uint8_t> audio(32, 0);
  audio[0] = 0x84, audio[1] = 0x01, audio[2] = 0x0A, audio[3] = 0x70, audio[4] = 0x01;
  EXPECT_EQ(Packet(4, 0), audio);
  EXPECT_EQ(ztplat::adapterRegPeek(hardware, ztplat::kAdapterVgaSeq, 0x47, 1), 0xA8u);  // restored
  // The AVI InfoFrame: YCbCr 4:2:2, 16:9, format 6 with pixel repetition.
  ZtgmGetDeviceContextFromDeviceType(adapter, HDMI3)->tail.hdmiSignal = 2;
  ZtgmHdmiSendAviInfoFrame(adapter, Port(HDMI3), HDMI3);
  std::vector<uint8_t> avi(32, 0);
  const uint8_t head[9] = {0x82, 0x02, 0x0D, 0, 0x20, 0x2A, 0x00, 0x06, 0x01};
  for (int i = 0; i < 9; ++i) avi[i] = head[i];
  avi[3] = static_cast<uint8_t>(0x100 - ((0x82 + 0x02 + 0x0D + 0x20 + 0x2A + 0x06 + 0x01) & 0xFF));
  EXPECT_EQ(Packet(4, 1), avi);
  EXPECT_EQ(Port(HDMI3)->pixelRepetition, 4u);
  EXPECT_EQ(Port(HDMI3)->colourFormat, 2u);
  EXPECT_EQ(Reg(0x82AC) & 0x1000000, 0x1000000u);  // the gate open again

  // Chip 0x900F: 36 bytes, header and four sub-packets each with its parity.
  Module(0x900F);
  Format(HDMI3, 16, 148500);
  ZtgmGetDeviceContextFromDeviceType(adapter, HDMI3)->tail.hdmiSignal = 1;
  ZtgmHdmiSendAviInfoFrame(adapter, Port(HDMI3), HDMI3);
  const std::vector<uint8_t> p = Packet(4, 1);
  ASSERT_EQ(p.size(), 36u);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3), (std::vector<uint8_t>{0x82, 0x02, 0x0D}));
  const uint8_t sum = static_cast<uint8_t>(0x100 - ((0x82 + 0x02 + 0x0D + 0x19 + 16) & 0xFF));
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 4, p.begin() + 11),
            (std::vector<uint8_t>{sum, 0x00, 0x19, 0x00, 16, 0x00, 0x00}));
  EXPECT_EQ(Syndrome({p[0], p[1], p[2], p[3]}), 0u);
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(Syndrome(std::vector<uint8_t>(p.begin() + 4 + 8 * s, p.begin() + 12 + 8 * s)), 0u) << s;
  EXPECT_NE(p[3], 0u);
  EXPECT_EQ(Port(HDMI3)->pixelRepetition, 2u);
  // The port's select (sequencer 0x47 bits 0-2): the first buffer.
  EXPECT_EQ(Port(HDMI3)->infoFrameSelect, 4u);

  // DisplayPort: the secondary-data packet without checksum.
  Format(DP5, 16, 148500);
  ZtgmDpSendAviInfoFrame(adapter, Port(DP5), DP5);
  std::vector<uint8_t> dp(36, 0);
  const uint8_t dpHead[8] = {0, 0x82, 0x1B, 0x44, 0x00, 0x19, 0x00, 16};
  for (int i = 0; i < 8; ++i) dp[i] = dpHead[i];
  EXPECT_EQ(Packet(6, 1), dp);
}

TEST_F(InfoFrames, AudioReferenceRatio) {
  struct Case {
    uint32_t chip, kHz;
    uint64_t ratio;
    uint32_t mode;  // bits of 0x8380 on chip 0x6122
  };
  const Case cases[] = {
      {0x900F, 148500, 0x295FAD40A5ull, 0}, {0x900F, 74174, 0x52D489718Cull, 0},
      {0x900F, 0, 0, 0},                    {0x6122, 27000, 0xE38E38E38Eull, 0x1080000},
      {0x6122, 148500, 0x295FAD40A5ull, 0x180000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chip) + " " + std::to_string(c.kHz));
    Module(c.chip);
    Format(HDMI3, 16, c.kHz);
    Poke(0x838C, 0xABCDEF77);
    Poke(0x8380, 0xFFFFFFFF);
    ZtgmHdmiSetAudioReferenceRatio(adapter, HDMI3);
    EXPECT_EQ(Reg(0x8388), static_cast<uint32_t>(c.ratio));
    EXPECT_EQ(Reg(0x838C), 0xABCDEF00u | static_cast<uint32_t>(c.ratio >> 32) | 0x100);
    if (c.chip == 0x6122) EXPECT_EQ(Reg(0x8380), (0xFFFFFFFFu & 0xFFCFFFFF) | c.mode);
  }
  // DisplayPort engines get none.
  Module(0x900F);
  Poke(0x8388, 7);
  ZtgmHdmiSetAudioReferenceRatio(adapter, DP5);
  EXPECT_EQ(Reg(0x8388), 7u);
}

TEST_F(InfoFrames, DisplayPortAudio) {
  Module(0x900F);
  struct Case {
    uint32_t linkBit;  // bit 16 of 0x33128
    uint32_t rateIndex;
    uint32_t ratio, naud, maud;
  };
  const Case cases[] = {{0x10000, 1, 0x0BA69DBD, 0x8000, 2983},
                        {0x10000, 4, 0x0BA69DBD, 0x8000, 2983},
                        {0, 1, 0x11D7218A, 0x8000, 4567},
                        {0, 4, 0x136B06E7, 0x8000, 4971},
                        {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.linkBit) + " " + std::to_string(c.rateIndex));
    Poke(0x33128, c.linkBit);
    ZtgmDpProgramAudio(adapter, Port(DP5), DP5);
    HdAudioCodecState& s = adapter->hdmiModule->codec4;
    EXPECT_EQ(s.linkRateSelect, c.linkBit ? 0u : 1u);
    std::vector<uint8_t> audio(36, 0);
    audio[1] = 0x84, audio[2] = 0x1B, audio[3] = 0x44, audio[4] = 0x01;
    EXPECT_EQ(Packet(6, 0), audio);
    s.rateIndex = c.rateIndex;
    Poke(0x829C, 0x123456FF);
    Poke(0x8338, 0xAB000001);
    Poke(0x833C, 0xCD000001);
    ZtgmDpWriteAudioClock(adapter, &s);
    EXPECT_EQ(Reg(0x8298), c.ratio);
    EXPECT_EQ(Reg(0x829C), 0x12345600u);
    EXPECT_EQ(Reg(0x8338), 0xAB000000u | c.naud);
    EXPECT_EQ(Reg(0x833C), 0xCD000000u | c.maud);
  }
}

}  // namespace
}  // namespace k3_test
