// The HDMI module: port records per chip, the engine of each output, the
// register order of Enable, Start and SetPower, the hot-plug switch and the
// cursor colour-stack reset, read back from the adapter's registers.
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/hdmi_module.h"
#include "bios_binding_fixture.h"
#include "ntos_control.h"

namespace k3_test {
namespace {

constexpr uint32_t CRT = 0x1, DVI = 0x20, HDMI3 = 0x200, HDMI1 = 0x1000, HDMI4 = 0x4000, DP5 = 0x8000,
                   DP6 = 0x10000;

class Hdmi : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.supportedDevices = CRT | DVI | HDMI1;
    // Outputs of the engines, each showing 1080p at 148.5 MHz (CEA format 16).
    for (uint32_t device : {HDMI3, HDMI4, DP5, DP6}) {
      ztplat::BiosOutput o;
      o.device = device;
      o.format.CeaVic = 16;
      o.format.PixelClock = 1485000;
      board.outputs.push_back(o);
    }
    Build(ztplat::adapterDefaultBoard());
    ASSERT_TRUE(Bind());
    adapter->supportedDeviceMask = CRT | DVI | HDMI1 | HDMI3 | HDMI4 | DP5 | DP6;
    ZtgmInitSupportedDeviceContexts(adapter);
  }
  void TearDown() override {
    if (adapter) ZtgmFreeHdmiModule(adapter);
    BareAdapter::TearDown();
  }
  // A module on a chip, with or without the adapter's HD-audio bit.
  void Module(uint32_t chip, bool audio = true, uint32_t osVersion = 0x601) {
    ZtgmFreeHdmiModule(adapter);
    adapter->familyDeviceId = chip;
    adapter->osVersion = osVersion;
    adapter->supportedCaps = audio ? 0x800 : 0;
    ASSERT_EQ(ZtgmInitHdmiModule(adapter), 0u);
    ZtgmInitHdmiPortOps(adapter);
  }
  HdmiModule* M() { return adapter->hdmiModule; }
  uint32_t Reg(uint32_t offset) { return ztplat::adapterRegPeek(hardware, ztplat::kAdapterMmio, offset, 4); }
  void Poke(uint32_t offset, uint32_t value) { ztplat::adapterRegPoke(hardware, ztplat::kAdapterMmio, offset, 4, value); }
  DeviceContext* Ctx(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  std::vector<std::string> Stubs() {
    std::vector<std::string> log;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) log.push_back(ZtgmStubLogEntry(i));
    return log;
  }
};

TEST_F(Hdmi, PortTablePerChip) {
  struct Port {
    uint32_t device;
    int32_t engine;
    bool ops;
    uint32_t codec, select;
  };
  struct Case {
    uint32_t chip;
    Port ports[3];
  };
  const Case cases[] = {
      {0x900F, {{HDMI3, 1, true, 4, 4}, {HDMI4, 2, true, 8, 5}, {DP5, 3, true, 4, 6}}},
      {0x6122, {{HDMI3, 1, true, 4, 4}, {DP5, 3, true, 4, 6}, {DP6, 6, true, 4, 7}}},
      {0x110F, {{HDMI3, -1, false, 0, 0}, {HDMI4, -1, false, 0, 0}, {DP5, -1, false, 0, 0}}},
      {0x7122, {{0, 0, false, 0, 0}, {0, 0, false, 0, 0}, {0, 0, false, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    Module(c.chip);
    for (int i = 0; i < 3; ++i) {
      const HdmiPortOps& p = M()->ports[i];
      EXPECT_EQ(p.boundDevice, c.ports[i].device) << i;
      EXPECT_EQ(p.engine, c.ports[i].engine) << i;
      EXPECT_EQ(p.init != nullptr, c.ports[i].ops) << i;
      EXPECT_EQ(p.enable != nullptr && p.start && p.setPower && p.unbind, c.ports[i].ops) << i;
      EXPECT_EQ(p.codec, c.ports[i].codec) << i;
      EXPECT_EQ(p.infoFrameSelect, c.ports[i].select) << i;
      if (c.ports[i].ops) {
        EXPECT_EQ(p.sampleRate, 48000u);
        EXPECT_EQ(p.audioFormat, 0x1002u);  // 2 channels, 16 bits
      }
    }
    EXPECT_EQ(M()->codec4.codecNumber, 4u);
    EXPECT_EQ(M()->codec8.codecNumber, 8u);
    EXPECT_EQ(M()->codec8.sampleRate, 48000u);
    EXPECT_EQ(M()->codec8.rateIndex, 4u);
    EXPECT_EQ(M()->initialised, 1u);
  }
  // HDMI ports: pixel repetition 2, sub-packets from "HDMISubPacketNum" (1 or 2).
  for (uint32_t value : {2u, 3u}) {
    SetDword(u"HDMISubPacketNum", value);
    ClearPrinted();
    Module(0x900F);
    EXPECT_EQ(M()->ports[0].subPackets, value == 2 ? 2u : 1u);
    EXPECT_EQ(M()->ports[0].pixelRepetition, 2u);
    EXPECT_TRUE(Has("HDMI initialization: subpakcet num per audio sample packet = " + std::to_string(value == 2 ? 2 : 1) +
                    " \n"));
  }
  // The DisplayPort Init reads the forced audio.
  EXPECT_EQ(M()->forceAudioOnDp, 0u);
  SetDword(u"ZTGDW_ForceAudioOnForDP", 5);
  Module(0x900F);
  EXPECT_EQ(M()->forceAudioOnDp, 1u);
  // The chip-0x6122 HDMI Init serves engine 1 only: elsewhere it fails.
  Module(0x6122);
  HdmiPortOps& korvu = M()->ports[0];
  korvu.engine = 2;
  ClearPrinted();
  EXPECT_EQ(korvu.init(adapter, &korvu, HDMI3), 0u);
  EXPECT_TRUE(Has("Error,Tessik has only one HDMI"));
}

TEST_F(Hdmi, SetUpSavesTheCodecControlsAndTheAdjust) {
  Poke(0x82A0, 0x10);
  Poke(0x33040, 0x12);
  Module(0x900F, true);
  EXPECT_EQ(M()->audioOn, 1u);
  EXPECT_EQ(M()->savedCodecControl1, 0x11u);
  EXPECT_EQ(M()->savedCodecControl2, 0x13u);
  EXPECT_EQ(M()->engineConfigAdjust, 0u);
  Module(0x900F, false);
  EXPECT_EQ(M()->audioOn, 0u);
  EXPECT_EQ(M()->savedCodecControl1, 0x10u);
  struct Adjust {
    uint32_t chip, os, adjust;
  };
  for (const Adjust& a : {Adjust{0x6122, 0x600, 1}, Adjust{0x6122, 0x501, 0}, Adjust{0x900F, 0x601, 0}}) {
    Module(a.chip, true, a.os);
    EXPECT_EQ(M()->engineConfigAdjust, a.adjust) << a.chip << " " << a.os;
  }
  // Other chips keep audio off.
  Module(0x110F, true);
  EXPECT_EQ(M()->audioOn, 0u);
  // No pool: 55 and no module; every entry point then returns.
  ZtgmFreeHdmiModule(adapter);
  ztplat::ntosFailPoolAllocation(1);
  EXPECT_EQ(ZtgmInitHdmiModule(adapter), 55u);
  EXPECT_EQ(adapter->hdmiModule, nullptr);
  ZtgmInitHdmiPortOps(adapter);
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  ZtgmHdmiSetOutputPower(adapter, HDMI3, 1);
  EXPECT_EQ(ZtgmGetHdmiCodecRecord(adapter, HDMI3), nullptr);
}

TEST_F(Hdmi, EngineOfEachOutput) {
  ztplat::biosRemoveFunction("CBiosQueryConnectedMonitorAttribute");
  struct Case {
    uint32_t chip, device, a, b, engine;
  };
  const Case cases[] = {
      {0x900F, DVI, 0x10, 1, 4},   {0x900F, DVI, 0x10, 2, 5},   {0x900F, DVI, 0x10, 3, 0},
      {0x900F, HDMI3, 0x20, 1, 1}, {0x900F, HDMI4, 0x20, 2, 2}, {0x900F, HDMI1, 0x20, 0, 0},
      {0x900F, DP5, 0x20, 2, 2},   {0x900F, DP5, 0x10, 1, 4},   {0x900F, DP6, 0x40, 1, 3},
      {0x900F, CRT, 0x1, 1, 0},    {0x6122, DVI, 0x10, 0, 4},   {0x6122, HDMI1, 0x20, 7, 1},
      {0x6122, HDMI1, 0x20, 0, 0}, {0x6122, DP5, 0x20, 0, 1},   {0x6122, DP6, 0x10, 0, 4},
      {0x6122, DP5, 0x40, 0, 3},   {0x6122, DP6, 0x40, 0, 6},   {0x110F, HDMI3, 0x20, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chip) + " " + std::to_string(c.device) + " " + std::to_string(c.a) + "/" +
                 std::to_string(c.b));
    adapter->familyDeviceId = c.chip;
    Ctx(c.device)->monitorType = c.a;
    Ctx(c.device)->tvFormat = c.b;
    EXPECT_EQ(ZtgmGetHdmiEngineId(adapter, c.device), c.engine);
  }
  // The library's monitor attribute (words 2 and 4) comes first: HDMI1's
  // monitor is on the first engine.
  ztplat::biosRestoreFunctions();
  ztplat::BiosOutput* hdmi = ztplat::biosOutput(HDMI1);
  hdmi->connected = true;
  hdmi->monitorType = 0x20;
  adapter->familyDeviceId = 0x900F;
  Ctx(HDMI1)->tvFormat = 2;
  EXPECT_EQ(ZtgmGetHdmiEngineId(adapter, HDMI1), 1u);
  // A monitor of class 0 falls back to the context.
  hdmi->monitorType = 0;
  EXPECT_EQ(ZtgmGetHdmiEngineId(adapter, HDMI1), 2u);
  // Codec records: the port's codec, none on 0x6122 without a port.
  Module(0x900F);
  hdmi->connected = false;
  Ctx(HDMI4)->monitorType = 0x20;
  Ctx(HDMI4)->tvFormat = 2;
  EXPECT_EQ(ZtgmGetHdmiCodecRecord(adapter, HDMI4), &M()->codec8);
  EXPECT_EQ(ZtgmGetHdmiCodecRecord(adapter, CRT), &M()->codec4);
  Module(0x6122);
  EXPECT_EQ(ZtgmGetHdmiCodecRecord(adapter, CRT), nullptr);
}

// Enable on the first HDMI engine of chip 0x900F (generic chip 13).
TEST_F(Hdmi, EnableAndStartOfAnHdmiEngine) {
  adapter->revisionByte = 1;
  Module(0x900F);
  Ctx(HDMI3)->monitorType = 0x20;
  Ctx(HDMI3)->tvFormat = 1;
  Ctx(HDMI3)->tail.hdmiAudioEnabled = 1;
  Poke(0x8380, 0xFFFFFFFF);
  Poke(0x830C, 0xFF);
  Poke(0x837C, 0xFF);
  Poke(0x82DC, 0xFFFF);
  Poke(0x8284, 0xFFFFFFFF);
  Poke(0x8294, 0x4D);
  Poke(0x829C, 0xFFFFFFFF);
  ZtgmStubLogReset();
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  EXPECT_EQ(Reg(0x82A0) & 1, 1u);
  EXPECT_EQ(Reg(0x33040) & 1, 1u);
  EXPECT_EQ(Reg(0x8380), (0xFFFFFFFFu & ~0x38E0u) | 0xC71C);
  EXPECT_EQ(Reg(0x830C), 0xBFu);
  EXPECT_EQ(Reg(0x837C), 0xBFu);
  EXPECT_EQ(Reg(0x82DC), (0xFFFFu & ~0xD0Du) | 0x202);
  EXPECT_EQ(Reg(0x3307C), 0x202u);
  EXPECT_EQ(Reg(0x8508) & 0x4000000, 0x4000000u);
  EXPECT_EQ(adapter->gpu.engine.mask1 & 0x4000000, 0x4000000u);
  // Engine word: kept bits, the field, pixel repetition 2 in bits 28-31, bit 1.
  EXPECT_EQ(Reg(0x8284), (0xFFFFFFFFu & 0x01FFE00E) | 0x100 | 0x20000000 | 0x2);
  EXPECT_EQ(Reg(0x8294), 0x41u);  // AV mute off at the end; other bits kept
  // The audio clock of 148.5 MHz at 48 kHz: N 6144, CTS 148500; bit 29 clear: audio on.
  EXPECT_EQ(Reg(0x8298), 0x152EF041u);
  EXPECT_EQ(Reg(0x83A8), 0x41401800u);
  EXPECT_EQ(Reg(0x83AC), 0x40000024u);
  EXPECT_EQ(Reg(0x829C), 0xD2441300u);
  EXPECT_EQ(M()->codec4.dpActive, 0u);
  EXPECT_EQ(M()->ports[0].boundDevice, HDMI3);
  EXPECT_EQ(M()->ports[0].audioN, 6144u);
  // Audio off in the settings: the port's audio is switched off.
  Ctx(HDMI3)->tail.hdmiAudioEnabled = 0;
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  EXPECT_EQ(Reg(0x829C), 0xF2441300u);
  // Start off clears the engine's bit 1 only.
  HdmiPortOps& port = M()->ports[0];
  const uint32_t engineWord = Reg(0x8284);
  port.start(adapter, &port, HDMI3, 0);
  EXPECT_EQ(Reg(0x8284), engineWord & ~2u);
  // Without audio, Enable binds the device and writes nothing.
  Module(0x900F, false);
  Poke(0x8284, 0);
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  EXPECT_EQ(M()->ports[0].boundDevice, HDMI3);
  EXPECT_EQ(Reg(0x8284), 0u);
}

// Generic chip 16 also sets bit 11 of the codec's 0x82AC; revision 0 of
// chip 13 writes the four extra words.
TEST_F(Hdmi, ChipVariantsOfTheHdmiEnable) {
  struct Case {
    uint32_t generic, revision;
    uint32_t reg82AC, reg8390;
  };
  const Case cases[] = {{16, 1, 0x800, 0}, {13, 0, 0x40000000, 0x2000000}, {13, 1, 0, 0}, {14, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.generic) + "/" + std::to_string(c.revision));
    adapter->genericChipId = c.generic;
    adapter->revisionByte = static_cast<uint8_t>(c.revision);
    Module(0x900F);
    Ctx(HDMI3)->monitorType = 0x20;
    Ctx(HDMI3)->tvFormat = 1;
    Poke(0x82AC, 0);
    Poke(0x8390, 0);
    Poke(0x8380, 0);
    ZtgmHdmiEnableOutput(adapter, HDMI3);
    EXPECT_EQ(Reg(0x82AC), c.reg82AC);
    EXPECT_EQ(Reg(0x8390), c.reg8390);
    EXPECT_EQ(Reg(0x8380), c.generic == 14 ? 0u : 0xC71Cu);
  }
}

TEST_F(Hdmi, SecondEngineUsesTheSecondBlock) {
  Module(0x900F);
  Ctx(HDMI4)->monitorType = 0x20;
  Ctx(HDMI4)->tvFormat = 2;
  Ctx(HDMI4)->tail.hdmiAudioEnabled = 1;
  Poke(0x33024, 0);
  Poke(0x3303C, 0x20000000);
  Poke(0x8284, 0);
  ZtgmHdmiEnableOutput(adapter, HDMI4);
  EXPECT_EQ(Reg(0x33024), 0x100u | 0x20000000 | 0x2);
  EXPECT_EQ(Reg(0x8284), 0u);
  EXPECT_EQ(Reg(0x33038), 0x152EF041u);
  EXPECT_EQ(Reg(0x33050), 0x41401800u);
  EXPECT_EQ(Reg(0x33054), 0x40000024u);
  EXPECT_EQ(Reg(0x3303C), 0x12441300u);
  ZtgmHdmiSetOutputPower(adapter, HDMI4, 0);
  EXPECT_EQ(Reg(0x3303C), 0x32441300u);
}

TEST_F(Hdmi, DisplayPortEngines) {
  Module(0x900F);
  Ctx(DP5)->monitorType = 0x40;
  Poke(0x8218, 0x10000);
  Poke(0x82AC, 0x800);
  Poke(0x8240, 0xFFFFFFFF);
  Poke(0x8338, 0x1000000);
  Poke(0x833C, 0xFF123456);
  ZtgmStubLogReset();
  ZtgmHdmiEnableOutput(adapter, DP5);
  EXPECT_EQ(Reg(0x8218), 0u);
  EXPECT_EQ(Reg(0x82AC), 0u);
  EXPECT_EQ(M()->codec4.dpActive, 1u);
  EXPECT_EQ(Reg(0x8240), (0xFFFFFFEFu & ~0x787D0u) | 0x8010);  // then bit 24 set by SetPower
  // Bit 24 cleared by Start, Naud of link-rate select 1 at 48 kHz, bit 25 set by SetPower.
  EXPECT_EQ(Reg(0x8338), 0x2000000u | 0x8000);
  EXPECT_EQ(Reg(0x833C), 4971u);  // Maud, then the audio word 0 in bits 24-31
  EXPECT_EQ(M()->codec4.linkRateSelect, 1u);
  ZtgmHdmiSetOutputPower(adapter, DP5, 0);
  EXPECT_EQ(Reg(0x8338), 0x8000u);
  // Chip 0x6122: DP6 on engine 6 selects its source in 0x330B8 and 0x82AC.
  Module(0x6122);
  Ctx(DP6)->monitorType = 0x40;
  Poke(0x330B8, 0x10000);
  Poke(0x82AC, 0x2000);
  Poke(0x33020, 0);
  Poke(0x33134, 0);
  ZtgmHdmiEnableOutput(adapter, DP6);
  EXPECT_EQ(Reg(0x330B8), 0u);
  EXPECT_EQ(Reg(0x82AC), 0x4000u);
  EXPECT_EQ(Reg(0x33020), 0x8010u | 0x1000000);
  EXPECT_EQ(Reg(0x33134), 0x2000000u | 0x8000);
  EXPECT_EQ(Reg(0x33138), 4971u);
  EXPECT_EQ(M()->ports[2].infoFrameSelect, 7u);
}

TEST_F(Hdmi, KorvuHdmiEngine) {
  Module(0x6122, true, 0x600);  // with the engine-configuration adjust
  Ctx(HDMI3)->monitorType = 0x20;
  Ctx(HDMI3)->tvFormat = 9;
  Ctx(HDMI3)->tail.hdmiAudioEnabled = 1;
  Poke(0x82AC, 0x6001);
  Poke(0x8294, 0);
  Poke(0x8284, 0);
  Poke(0x829C, 0x20000000);
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  // Bits 13-14 cleared, 24 by the InfoFrame writes, 25 by Start, 9 by SetPower.
  EXPECT_EQ(Reg(0x82AC), 0x2000000u | 0x1000000 | 0x200 | 0x1);
  EXPECT_EQ(Reg(0x83AC), 0x24u);  // no bit 30 on this chip
  EXPECT_EQ(Reg(0x8294) & 2, 2u);
  EXPECT_EQ(Reg(0x8284), 0x10u | 0x20000000 | 0x2);
  EXPECT_EQ(Reg(0x829C), 0x12441300u);
  ZtgmHdmiSetOutputPower(adapter, HDMI3, 0);
  EXPECT_EQ(Reg(0x829C), 0x32441300u);
  EXPECT_EQ(Reg(0x82AC) & 0x200, 0u);
  EXPECT_EQ(Reg(0x837C) & 0x40, 0u);  // the pulse ends with the register's own value
  // Chip 0x110F: nothing happens.
  Module(0x110F);
  Poke(0x8284, 0);
  ZtgmHdmiEnableOutput(adapter, HDMI3);
  EXPECT_EQ(Reg(0x8284), 0u);
}

TEST_F(Hdmi, HotPlugSwitchAndCursorColourStack) {
  struct Case {
    const char* label;
    uint32_t caps;
    bool library;
    ULONG result;
    uint32_t reg;
  };
  const Case cases[] = {{"bit 0x4000 clear", 0, true, 0, 0}, {"every other bit", 0xFFFFBFFF, true, 0, 0},
                        {"library", 0x4000, true, 1, 0xFF},
                        {"no library call", 0x4000, false, 0, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    adapter->supportedCaps = c.caps;
    Poke(0x8504, 0);
    ztplat::biosRestoreFunctions();
    if (!c.library) ztplat::biosRemoveFunction("CBiosHpdEnableDisable");
    ztplat::biosClearCallLog();
    EXPECT_EQ(ZtgmBiosHpdEnableDisable(adapter), c.result);
    EXPECT_EQ(Reg(0x8504), c.reg);
    EXPECT_EQ(ztplat::biosCallCount("CBiosHpdEnableDisable"), c.result);
    if (c.result) EXPECT_TRUE(ztplat::biosHpdEnabled());
  }
  for (uint32_t unlock : {0u, 1u}) {
    SCOPED_TRACE(unlock);
    ztplat::adapterRegPoke(hardware, ztplat::kAdapterVgaSeq, 0x26, 1, 0x11);
    ztplat::adapterRegPoke(hardware, ztplat::kAdapterVgaCrtc, 0x4A, 1, 0);
    ztplat::adapterRegPoke(hardware, ztplat::kAdapterVgaCrtc, 0x4B, 1, 0x77);
    ZtgmResetCursorColorStack(adapter, unlock);
    // Sequencer 0x26 = 0x4F selects the second controller's cursor registers.
    EXPECT_EQ(ztplat::adapterCursorRegister(hardware, unlock, 0x4A), 0xFFu);
    EXPECT_EQ(ztplat::adapterCursorRegister(hardware, unlock, 0x4B), 0u);
    EXPECT_EQ(ztplat::adapterRegPeek(hardware, ztplat::kAdapterVgaSeq, 0x26, 1), unlock ? 0x40u : 0x11u);
  }
}

TEST_F(Hdmi, FreeUnbindsThePorts) {
  Module(0x900F);
  ZtgmFreeHdmiModule(adapter);
  EXPECT_EQ(adapter->hdmiModule, nullptr);
  ZtgmFreeHdmiModule(adapter);  // nothing to free
}

}  // namespace
}  // namespace k3_test
