// The HD-audio codecs: the ELD built from the library's record (or the
// default one) and written into the codec's ELD memory, the pin sense and
// unsolicited response read back from the codec, which lit output uses a
// codec, the stream interrupt's format decoding, the controller set-up and
// the power-up restore, read back from the adapter's registers.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/hd_audio_codecs.h"
#include "adapter/hdmi_module.h"
#include "bios_binding_fixture.h"
#include "ntos_control.h"

namespace k3_test {
namespace {

constexpr uint32_t CRT = 0x1, DVI = 0x20, HDMI3 = 0x200, HDMI1 = 0x1000, HDMI4 = 0x4000, DP5 = 0x8000;

// The default record's ELD: version 2, 8 words of baseline block, MNL 10
// with CEA version 3, one short audio descriptor, the port ids, maker 0x4DD9,
// product 0x5201, "SONY TV XV" and the descriptor 09 04 10.
const std::vector<uint8_t> kDefaultEld = {0x10, 0x00, 0x08, 0x00, 0x6A, 0x11, 0x00, 0x01, 0x78, 0x56, 0x34, 0x12,
                                          0x21, 0x43, 0x65, 0x87, 0x4D, 0xD9, 0x01, 0x52, 'S',  'O',  'N',  'Y',
                                          ' ',  'T',  'V',  ' ',  'X',  'V',  0x09, 0x04, 0x10, 0x00, 0x00, 0x00};

class HdAudio : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    ztplat::BiosBoard& board = ztplat::biosBoard();
    for (uint32_t device : {HDMI3, HDMI4, DP5}) {
      ztplat::BiosOutput o;
      o.device = device;
      o.connected = true;
      board.outputs.push_back(o);
    }
    Build(ztplat::adapterDefaultBoard());
    ASSERT_TRUE(Bind());
    adapter->supportedDeviceMask = CRT | DVI | HDMI1 | HDMI3 | HDMI4 | DP5;
    ZtgmInitSupportedDeviceContexts(adapter);
    // HDMI3 on the first engine, HDMI4 on the second (codec 8).
    Ctx(HDMI3)->monitorType = Ctx(HDMI4)->monitorType = 0x20;
    Ctx(HDMI3)->tvFormat = 1;
    Ctx(HDMI4)->tvFormat = 2;
    adapter->control.hdmiAudioPortId[0] = 0x12345678;
    adapter->control.hdmiAudioPortId[1] = 0x87654321;
  }
  void TearDown() override {
    if (adapter) ZtgmFreeHdmiModule(adapter);
    BareAdapter::TearDown();
  }
  void Module(uint32_t chip) {
    ZtgmFreeHdmiModule(adapter);
    adapter->familyDeviceId = chip;
    adapter->osVersion = 0x601;
    adapter->supportedCaps = 0x800;
    ASSERT_EQ(ZtgmInitHdmiModule(adapter), 0u);
    ZtgmInitHdmiPortOps(adapter);
  }
  HdmiModule* M() { return adapter->hdmiModule; }
  uint32_t Reg(uint32_t offset) { return ztplat::adapterRegPeek(hardware, ztplat::kAdapterMmio, offset, 4); }
  void Poke(uint32_t offset, uint32_t value) { ztplat::adapterRegPoke(hardware, ztplat::kAdapterMmio, offset, 4, value); }
  DeviceContext* Ctx(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  // The ELD memory as the codec received it: each 32-byte block last byte
  // first, so the buffer (read in the order the writes filled it) is
  // reversed block by block here.
  std::vector<uint8_t> EldMemory() {
    const std::vector<uint8_t> raw = ztplat::adapterPacketBuffer(hardware, 4, 0);
    std::vector<uint8_t> written(raw.rbegin(), raw.rend());  // in write order
    std::vector<uint8_t> eld;
    for (size_t start = 0; start + 32 <= written.size(); start += 32)
      for (size_t i = 32; i > 0; --i) eld.push_back(written[start + i - 1]);
    return eld;
  }
};

TEST_F(HdAudio, EldFromTheLibraryRecordOrTheDefault) {
  Module(0x900F);
  adapter->activeDevices = HDMI3;
  // No record from the library: the default one, 36 bytes in the codec.
  ztplat::adapterRegPoke(hardware, ztplat::kAdapterVgaSeq, 0x47, 1, 0x13);
  ZtgmUpdateEldMemory(adapter, HDMI3, 1, 1, 0);
  HdmiPortOps* port = ZtgmGetHdmiPortOps(adapter, HDMI3);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->eldSize, 36u);
  EXPECT_EQ(std::vector<uint8_t>(port->eld, port->eld + 36), kDefaultEld);
  EXPECT_NE(Printed().find("cbios GetEld Failed!\n "), std::string::npos);
  std::vector<uint8_t> memory = EldMemory();
  ASSERT_EQ(memory.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 36), kDefaultEld);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 36, memory.end()), std::vector<uint8_t>(28, 0));
  EXPECT_EQ(Reg(0x834C) >> 16 & 0xFF, 36u);
  EXPECT_NE(Reg(0x83AC) & 0x10000000, 0u);
  EXPECT_EQ(ztplat::adapterRegPeek(hardware, ztplat::kAdapterVgaSeq, 0x47, 1), 0x13u);  // put back

  // A record of 15 descriptors and a 31-byte name: 23 words, 96 bytes.
  std::vector<uint8_t> record(132, 0);
  record[0] = 132;
  record[8] = 0x60 | 31;
  record[9] = 0xF4;
  record[10] = 0x22;
  record[11] = 0xFF;
  for (int i = 0; i < 4; ++i) record[20 + i] = static_cast<uint8_t>(0xA0 + i);
  for (int i = 0; i < 31; ++i) record[24 + i] = static_cast<uint8_t>('a' + i % 26);
  for (int i = 0; i < 45; ++i) record[40 + i] = static_cast<uint8_t>(i + 1);
  ztplat::biosOutput(HDMI4)->eld = record;
  ClearPrinted();
  ZtgmUpdateEldMemory(adapter, HDMI4, 1, 1, 0);
  port = ZtgmGetHdmiPortOps(adapter, HDMI4);
  EXPECT_EQ(port->codec, 8u);
  EXPECT_EQ(port->eldSize, 96u);
  EXPECT_EQ(port->eld[2], 23u);
  EXPECT_EQ(port->eld[5], 0xF1u);
  EXPECT_EQ(port->eld[7], 0x7Fu);
  EXPECT_EQ(port->eld[20], record[24]);
  EXPECT_EQ(port->eld[20 + 31], record[40]);
  EXPECT_EQ(port->eld[95], record[40 + 44]);
  EXPECT_EQ(Printed().find("cbios GetEld Failed"), std::string::npos);
  EXPECT_EQ(Reg(0x330EC) >> 16 & 0xFF, 96u);
  EXPECT_NE(Reg(0x3304C) & 0x10000000, 0u);
  EXPECT_EQ(Reg(0x83AC) & 0x10000000, 0u);
  memory = EldMemory();
  ASSERT_EQ(memory.size(), 96u);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), std::vector<uint8_t>(port->eld, port->eld + 96));

  // An output without a port: nothing is written.
  ClearPrinted();
  ZtgmUpdateEldMemory(adapter, CRT, 1, 1, 1);
  EXPECT_NE(Printed().find("ZtgmUpdateEldMemory error, can't set correct ELD data!\n "), std::string::npos);
}

TEST_F(HdAudio, PinSenseAndTheUnsolicitedResponse) {
  Module(0x900F);
  struct Case {
    uint32_t codec, present, eld, unsolicited;
    uint32_t sense, response;
    uint32_t senseReg, responseReg, controlReg;
  } cases[] = {
      {4, 1, 1, 0x85, 0xC0000000u, 5u << 26 | 3, 0x8308, 0x82A8, 0x82A0},
      {4, 0, 1, 0x85, 0x40000000u, 5u << 26 | 2, 0x8308, 0x82A8, 0x82A0},
      {4, 1, 0, 0x05, 0x80000000u, 1, 0x8308, 0x82A8, 0x82A0},
      {8, 0, 0, 0xBF, 0x00000000u, 0x3Fu << 26, 0x330A8, 0x33048, 0x33040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec * 1000 + c.present * 10 + c.eld);
    Poke(c.responseReg, 0xEEEEEEEE);
    Poke(c.controlReg, 0);
    ztplat::adapterSetCodecUnsolicited(hardware, c.codec, c.unsolicited);
    ClearPrinted();
    ZtgmWriteCodecPinSense(adapter, c.codec, c.present, c.eld, 1);
    EXPECT_EQ(Reg(c.senseReg), c.sense);
    EXPECT_EQ(Reg(c.responseReg), c.response);
    EXPECT_EQ(Reg(c.controlReg), 0x8u);
    EXPECT_EQ(Reg(c.codec == 8 ? 0x33120 : 0x8380) >> 24, 0u);
    char line[96];
    std::snprintf(line, sizeof(line), "Write Codec %u PinSense 0x%x Unsol 0x%x UnSolCtl %u\n", c.codec == 8 ? 2 : 1,
                  c.sense, c.response, c.unsolicited >> 7 & 1);
    EXPECT_NE(Printed().find(line), std::string::npos) << Printed();
  }
  // Without notify nothing goes to the audio driver.
  Poke(0x82A8, 0xEEEEEEEE);
  ZtgmWriteCodecPinSense(adapter, 4, 1, 1, 0);
  EXPECT_EQ(Reg(0x82A8), 0xEEEEEEEEu);
  // A pin sense that does not read back: said, and no response.
  const uint32_t hook = ztplat::adapterAddHook(
      hardware, ztplat::kAdapterMmio, 0x8308, 4, nullptr,
      [](void*, ztplat::ZtAdapter*, ztplat::AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t v) { return v ^ 1; },
      nullptr);
  ClearPrinted();
  ZtgmWriteCodecPinSense(adapter, 4, 1, 1, 1);
  ztplat::adapterRemoveHook(hardware, hook);
  EXPECT_NE(Printed().find("Write Codec 1 PinSense Failed!\n "), std::string::npos);
  EXPECT_EQ(Reg(0x82A8), 0xEEEEEEEEu);
}

TEST_F(HdAudio, TheLitOutputOfEachCodec) {
  struct Case {
    uint32_t chip, active, codec4, codec8;
  } cases[] = {
      {0x900F, HDMI3 | HDMI4, HDMI3, HDMI4}, {0x900F, HDMI4, 0, HDMI4}, {0x900F, CRT | DVI, 0, 0},
      {0x900F, DP5, DP5, 0},                 {0x900F, HDMI1, HDMI1, 0},  {0x6122, HDMI1, 0, 0},
      {0x6122, HDMI4 | HDMI3, HDMI3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chip) + " " + std::to_string(c.active));
    Module(c.chip);
    adapter->activeDevices = c.active;
    EXPECT_EQ(ZtgmGetDeviceOfAudioCodec(adapter, 4), c.codec4);
    EXPECT_EQ(ZtgmGetDeviceOfAudioCodec(adapter, 8), c.codec8);
  }
  // Without a module every audio output counts as codec 4's.
  ZtgmFreeHdmiModule(adapter);
  adapter->familyDeviceId = 0x900F;
  adapter->activeDevices = HDMI4;
  EXPECT_EQ(ZtgmGetDeviceOfAudioCodec(adapter, 4), HDMI4);
}

// On chip 0x6122 a sink that goes is told once; the next refresh of an
// awake adapter writes nothing.
TEST_F(HdAudio, KorvuRefreshTellsAGoneSinkOnce) {
  Module(0x6122);
  adapter->adapterPowerState = 1;
  adapter->activeDevices = 0;
  ZtgmUpdateHdmiAudioCodecs(adapter);  // whatever an earlier adapter left
  adapter->activeDevices = HDMI3;
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0xC0000000u);
  EXPECT_EQ(ZtgmGetHdmiPortOps(adapter, HDMI3)->eldSize, 36u);
  adapter->activeDevices = 0;
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0u);
  Poke(0x8308, 0x5A5A5A5A);
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0x5A5A5A5Au);
  // Asleep, codec 4 is told absent without a response.
  adapter->adapterPowerState = 4;
  Poke(0x82A8, 0xEEEEEEEE);
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0u);
  EXPECT_EQ(Reg(0x82A8), 0xEEEEEEEEu);
}

// The output power switch: a channel switched on (state 1) on chip 0x6122
// tells the codec of its lit output the sink is there with an ELD
// (0xC0000000; HDMI3 and HDMI4 both use codec 4 there); other states,
// unlit outputs and other chips write nothing.
TEST_F(HdAudio, ChannelSwitchedOnRefreshesItsCodecsPinSense) {
  struct Row {
    uint32_t chip, state, channel, reg, value;
  };
  const Row rows[] = {{0x6122, 1, 8, 0x8308, 0xC0000000u},   {0x6122, 1, 13, 0x8308, 0xC0000000u},
                      {0x6122, 2, 8, 0x8308, 0x5A5A5A5Au},   {0x6122, 1, 11, 0x8308, 0x5A5A5A5Au},
                      {0x6122, 1, 11, 0x330A8, 0x5A5A5A5Au}, {0x900F, 1, 8, 0x8308, 0x5A5A5A5Au}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.chip) + " " + std::to_string(r.state) + " " + std::to_string(r.channel));
    Module(r.chip);
    adapter->activeDevices = HDMI3 | HDMI4;
    Poke(0x8308, 0x5A5A5A5A);
    Poke(0x330A8, 0x5A5A5A5A);
    ZtgmBiosSetDevicePower(adapter, r.state, r.channel, 0);
    EXPECT_EQ(Reg(r.reg), r.value);
  }
}

// Lighting a set with bit 0x4200 reports I2S audio when HD audio is off.
TEST_F(HdAudio, LightingTheI2sOutputsReportsTheirAudioSupport) {
  Module(0x900F);
  struct Row {
    uint32_t on, devices, audioOn;
    bool printed;
  };
  const Row rows[] = {{1, 0x200, 0, true},  {1, 0x4000, 0, true}, {1, 0x2000, 0, false},
                      {0, 0x200, 0, false}, {1, 0x200, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.on) + " " + std::to_string(r.devices) + " " + std::to_string(r.audioOn));
    M()->audioOn = r.audioOn;
    ClearPrinted();
    ZtgmSetDevicePowerState(adapter, r.on, 0, r.devices, 0);
    EXPECT_EQ(Printed().find("I2S Audio is not supported\r\n") != std::string::npos, r.printed);
  }
}

// 0x900F: the sense value and compare mask by the codec configuration, only
// for a codec whose saved control word has bit 4.
TEST_F(HdAudio, MeridalRefreshFollowsTheCodecConfiguration) {
  Poke(0x82A0, 0x10);
  Poke(0x33040, 0x00);
  Module(0x900F);
  ztplat::adapterSetCodecUnsolicited(hardware, 4, 0x82);
  adapter->activeDevices = HDMI3 | HDMI4;
  Poke(0x82F8, 0x00100000);
  Poke(0x8308, 0x00000001);
  Poke(0x330A8, 0x12345678);
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0x80778867u);
  EXPECT_EQ(Reg(0x82A8), 2u << 26 | 1);
  EXPECT_EQ(Reg(0x330A8), 0x12345678u) << "codec 8 may not be driven";
  Poke(0x82F8, 0);
  adapter->activeDevices = HDMI4;
  Poke(0x8308, 0x80778866);
  ZtgmUpdateHdmiAudioCodecs(adapter);
  EXPECT_EQ(Reg(0x8308), 0x00778866u);
}

TEST_F(HdAudio, StreamInterruptFollowsTheStreamFormat) {
  struct Case {
    uint32_t format, rate, index;
  } formats[] = {{0x5800, 176400, 3}, {0x0A00, 32000, 0}, {0x0100, 48000, 4}, {0x4000, 44100, 1},
                 {0x0800, 96000, 5},  {0x1800, 192000, 6}, {0x4800, 88200, 2}, {0x0000, 48000, 4}};
  for (const Case& f : formats) {
    uint32_t index = 9;
    EXPECT_EQ(ZtgmDecodeStreamFormat(f.format, &index), f.rate) << f.format;
    EXPECT_EQ(index, f.index) << f.format;
  }
  Module(0x900F);
  adapter->activeDevices = 0;
  M()->codec4.idleRatio = 0x12345678;
  M()->codec8.idleRatio = 0x9ABCDEF0;
  Poke(0x82FC, 3u << 24 | 0x5800);
  Poke(0x3309C, 7u << 24 | 0x0A00);
  Poke(0x8288, 0x6000001);
  ClearPrinted();
  ZtKHdAudioStreamDpc(&M()->streamDpc, adapter, nullptr, nullptr);
  EXPECT_EQ(Reg(0x8288), 1u);
  EXPECT_EQ(M()->codec4.channelStreamId, 3u);
  EXPECT_EQ(M()->codec4.streamFormat, 0x5800u);
  EXPECT_EQ(M()->codec4.sampleRate, 176400u);
  EXPECT_EQ(M()->codec4.rateIndex, 3u);
  EXPECT_EQ(M()->codec8.channelStreamId, 7u);
  EXPECT_EQ(M()->codec8.rateIndex, 0u);
  EXPECT_EQ(Reg(0x8298), 0x12345678u);
  EXPECT_EQ(Reg(0x33038), 0x9ABCDEF0u);
  const std::string lines = Printed();
  for (const char* line : {"HDMI:Codec1 Stream interrupt !!\n", "HDMI:Codec1 : ChannelStreamID 3 !!\n",
                           "HDMI:Codec1 : StreamFormat 5800 !!\n", "HDMI:Codec2 Stream interrupt !!\n",
                           "HDMI:Codec2 : ChannelStreamID 7 !!\n", "HDMI:Codec2 : StreamFormat A00 !!\n"})
    EXPECT_NE(lines.find(line), std::string::npos) << line;
  // A lit output of the codec: its audio clock takes the new rate's values.
  adapter->activeDevices = HDMI3;
  M()->codec4.hdmiRatio[3] = 0xCAFE0003;
  M()->codec4.hdmiN[3] = 0x5800;
  M()->codec4.hdmiCts[3] = 0x12;
  Poke(0x8288, 0x2000000);
  ZtKHdAudioStreamDpc(&M()->streamDpc, adapter, nullptr, nullptr);
  EXPECT_EQ(Reg(0x8298), 0xCAFE0003u);
  EXPECT_EQ(Reg(0x83A8), 0x12u << 20 | 0x5800);
}

TEST_F(HdAudio, ControllerSetUpAndPowerUpRestore) {
  // Chip 0x6122: both blocks' configuration, the saved control words.
  Poke(0x82A0, 0x13);
  Poke(0x33040, 0x02);
  Module(0x6122);
  adapter->featureFlags = 0;
  ZtgmEnableHdAudioController(adapter);
  EXPECT_EQ(adapter->featureFlags & 0x800, 0x800u);
  EXPECT_EQ(M()->savedCodecControl1, 0x13u);
  EXPECT_EQ(M()->savedCodecControl2, 0x02u);
  const struct {
    uint32_t offset, value;
  } blocks[] = {{0x82E0, 0x20060},    {0x82EC, 0x201},      {0x82F0, 0x400381},  {0x82F4, 0x9000094},
                {0x82F8, 0x185650F0}, {0x82DC, 0x80800202}, {0x82E8, 0x1090707}, {0x33080, 0x20060},
                {0x3308C, 0x201},     {0x33090, 0x400381},  {0x33094, 0x9000094}, {0x33098, 0x185650F0},
                {0x3307C, 0x80800202}, {0x33088, 0x1090707}};
  for (const auto& b : blocks) EXPECT_EQ(Reg(b.offset), b.value) << std::hex << b.offset;
  EXPECT_EQ(Reg(0x834C) >> 24, 0xA7u);
  EXPECT_EQ(Reg(0x330EC) >> 24, 0xA7u);
  // The restore: bits 0 and 4 of the saved words, the sinks present, the
  // stream of each codec.
  Poke(0x82A0, 0xE0);
  Poke(0x33040, 0xF1);
  Poke(0x8308, 0);
  M()->codec4.channelStreamId = 2;
  M()->codec4.streamFormat = 0x4011;
  M()->codec8.channelStreamId = 5;
  M()->codec8.streamFormat = 0x0A00;
  Poke(0x82FC, 0xFFFFFFFF);
  ZtgmRestoreHdmiEngineRegisters(adapter);
  EXPECT_EQ(Reg(0x82A0), 0xF1u);
  EXPECT_EQ(Reg(0x33040), 0xE0u);
  EXPECT_EQ(Reg(0x8308), 0xC0000000u);
  EXPECT_EQ(Reg(0x330A8), 0xC0000000u);
  EXPECT_EQ(Reg(0x82FC), 0x02FF4011u);
  EXPECT_EQ(Reg(0x3309C), 0x05000A00u);

  // Chip 0x900F: the feature bit, the control words and chip 13's steps.
  ZtgmFreeHdmiModule(adapter);
  adapter->familyDeviceId = 0x900F;
  adapter->genericChipId = 13;
  Poke(0x82A0, 0);
  Poke(0x82DC, 0xFFFF);
  Poke(0x8380, 0xFFFF);
  ZtgmEnableHdAudioController(adapter);
  EXPECT_EQ(Reg(0x82A0), 1u);
  EXPECT_EQ(Reg(0x33040) & 1, 1u);
  EXPECT_EQ(Reg(0x82DC), 0xF2F2u);
  EXPECT_EQ(Reg(0x8380), 0xC71Fu);
  adapter->familyDeviceId = 0x110F;
  ZtgmEnableHdAudioController(adapter);
  EXPECT_EQ(adapter->featureFlags & 0x800, 0u);
}

// After a mode set on 0x900F, a codec no lit output uses keeps the audio
// clock of the first lit output's pixel clock as its idle ratio:
// 2 x 12,288,000 x 2^32 / 148,500,000 Hz modulo 2^32 = 0x2A5DE082.
TEST_F(HdAudio, AfterAModeSetTheIdleCodecFollowsThePixelClock) {
  Poke(0x82A0, 0x10);
  Poke(0x33040, 0x00);
  Module(0x900F);
  adapter->activeDevices = DVI;  // 148.5 MHz on the default board
  Poke(0x8280, 0x1);
  Poke(0x8284, 0x0);
  ztplat::biosSetRegister(1, 0xA8, 0x0C);
  ztplat::biosSetRegister(1, 0x8F, 0x01);
  ZtgmProgramHdmiAudioAfterModeSet(adapter);
  EXPECT_EQ(Reg(0x8280), 0x2u);
  EXPECT_EQ(Reg(0x8298), 0x2A5DE082u);
  EXPECT_EQ(M()->codec4.idleRatio, 0x2A5DE082u);
  EXPECT_EQ(Reg(0x8284), 0x40000000u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x8F), 0x81u);
  EXPECT_EQ(ztplat::biosRegister(1, 0xA8), 0x0Cu);
  EXPECT_EQ(Reg(0x33020), 0u) << "codec 8 may not be driven";
  // An output of the codec lit: the ratio register stays; 0 becomes all ones.
  adapter->activeDevices = HDMI3;
  Poke(0x8298, 0);
  Poke(0x8284, 0x10000000);
  ZtgmProgramHdmiAudioAfterModeSet(adapter);
  EXPECT_EQ(Reg(0x8298), 0xFFFFFFFFu);
  EXPECT_EQ(M()->codec4.idleRatio, 0xFFFFFFFFu);
  EXPECT_EQ(Reg(0x8284), 0x10000000u);
  // No lit output with a clock: 0xBBBBBBBB.
  adapter->activeDevices = 0;
  ZtgmProgramHdmiAudioAfterModeSet(adapter);
  EXPECT_EQ(Reg(0x8298), 0xBBBBBBBBu);
}

}  // namespace
}  // namespace k3_test
