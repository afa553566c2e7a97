// The HDMI utility escape 0x4004 through the escape DDI: its sub-commands'
// answers in the reply words, the register reads of the HDMI engines, the
// HD-audio switch read back through the state sub-command and the chip,
// and requests or replies too short for a sub-command refused with nothing
// written.
#include "adapter/hdmi_module.h"
#include "control_fixture.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kDone = 0x40000000u, kSucceeded = 0x40000001u;

class HdmiEscape : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    hw_ = ztplat::adapterAt(0);
  }
  // Sends sub-command words `words` (the rest of the request zero) with a
  // reply of `replyBytes`; the result word.
  uint32_t send(std::initializer_list<uint32_t> words, uint32_t requestBytes, uint32_t replyBytes) {
    uint32_t i = 0;
    std::memset(in_.bytes(), 0, 256);
    for (uint32_t w : words) in_.words()[i++] = w;
    UtilEscape h = header(0x4004, in_, requestBytes, replyBytes ? &out_ : nullptr, replyBytes);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    return h.code;
  }
  uint32_t reply(uint32_t word) const { return out_.words()[word]; }
  uint8_t seq(uint8_t index) { return static_cast<uint8_t>(ztplat::adapterRegPeek(hw_, ztplat::kAdapterVgaSeq, index, 1)); }
  void setSeq(uint8_t index, uint8_t value) { ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, index, 1, value); }
  // A register-read request: kind, offset word (its low byte the index), bank.
  uint32_t registerRead(uint32_t kind, uint32_t offset, uint8_t bank, uint32_t requestBytes = 42,
                        uint32_t replyBytes = 100) {
    std::memset(in_.bytes(), 0, 256);
    in_.words()[0] = 9;
    in_.words()[8] = kind;
    in_.words()[9] = offset;
    in_.bytes()[41] = bank;
    UtilEscape h = header(0x4004, in_, requestBytes, &out_, replyBytes);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    return h.code;
  }
  ztplat::ZtAdapter* hw_ = nullptr;
  LowBuffer in_{256, 0}, out_{256};
};

// Sub-commands 2-6 succeed and write nothing; 16 gives the module kind and
// the canonical chip id, 18 the audio-on flag; 20, 0, 7, 19 and 99 fail.
TEST_F(HdmiEscape, SubCommandAnswers) {
  ASSERT_EQ(adapter()->familyDeviceId, 0x900Fu) << "the default board is a Meridal chip";
  ASSERT_NE(adapter()->hdmiModule, nullptr);
  struct Row {
    uint32_t sub;
    uint32_t result;
  };
  const Row rows[] = {{2, kSucceeded}, {3, kSucceeded}, {4, kSucceeded}, {5, kSucceeded}, {6, kSucceeded},
                      {20, kDone},     {0, kDone},      {7, kDone},      {19, kDone},     {99, kDone}};
  for (const Row& r : rows) {
    std::memset(out_.bytes(), 0xA5, 256);
    EXPECT_EQ(send({r.sub}, 4, 104), r.result) << r.sub;
    EXPECT_TRUE(out_.untouchedFrom(0)) << r.sub;
  }
  std::memset(out_.bytes(), 0xA5, 256);
  EXPECT_EQ(send({16}, 4, 104), kSucceeded);
  EXPECT_EQ(out_.bytes()[16], 2);
  EXPECT_EQ(out_.bytes()[17], 0xA5) << "one byte";
  EXPECT_EQ(reply(25), 0x900Fu);
  EXPECT_EQ(reply(24), 0xA5A5A5A5u);
  EXPECT_TRUE(out_.untouchedFrom(104));

  adapter()->hdmiModule->audioOn = 1;
  std::memset(out_.bytes(), 0xA5, 256);
  EXPECT_EQ(send({18}, 4, 28), kSucceeded);
  EXPECT_EQ(reply(6), 1u);
  EXPECT_EQ(reply(5), 0xA5A5A5A5u);
  EXPECT_TRUE(out_.untouchedFrom(28));

  // Replies one byte short and requests under one word are refused whole.
  std::memset(out_.bytes(), 0xA5, 256);
  EXPECT_EQ(send({16}, 4, 103), kDone);
  EXPECT_EQ(send({18}, 4, 27), kDone);
  EXPECT_EQ(send({2}, 3, 8), kDone);
  EXPECT_TRUE(out_.untouchedFrom(0));
}

// Sub-command 9: kind 0 an MMIO word inside the 0x80000-byte aperture,
// kind 1 a CRTC register after sequencer 0x26 bit 0 selects the bank, kind 2
// a sequencer register after 0x8F bit 7 and 0xA8 bit 3, kind 3 the module's
// register blocks (zero) in reply words 7-24.
TEST_F(HdmiEscape, RegisterReads) {
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterMmio, 0x7FFFC, 4, 0x13572468u);
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterMmio, 0x200, 4, 0xCAFEF00Du);
  struct MmioRow {
    uint32_t offset;
    uint32_t result;
    uint32_t word3;
  };
  const MmioRow mmio[] = {{0x200, kSucceeded, 0xCAFEF00Du}, {0x7FFFC, kSucceeded, 0x13572468u},
                          {0x7FFFD, kDone, 0xA5A5A5A5u},    {0x80000, kDone, 0xA5A5A5A5u},
                          {0xFFFFFFFCu, kDone, 0xA5A5A5A5u}};
  for (const MmioRow& r : mmio) {
    std::memset(out_.bytes(), 0xA5, 256);
    EXPECT_EQ(registerRead(0, r.offset, 1), r.result) << std::hex << r.offset;
    EXPECT_EQ(reply(3), r.word3) << std::hex << r.offset;
    EXPECT_TRUE(out_.untouchedFrom(16));
  }

  // Kind 1: CRTC 0x13 read after sequencer 0x26 bit 0 is set for bank 2
  // and cleared for bank 1, the other bits kept.
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaCrtc, 0x13, 1, 0x5C);
  setSeq(0x26, 0x40);
  EXPECT_EQ(registerRead(1, 0x13, 2), kSucceeded);
  EXPECT_EQ(reply(3), 0x5Cu);
  EXPECT_EQ(seq(0x26), 0x41);
  EXPECT_EQ(registerRead(1, 0x13, 1), kSucceeded);
  EXPECT_EQ(seq(0x26), 0x40);

  // Kind 2: sequencer 0x8F gains bit 7; 0xA8 bit 3 set for bank 2, cleared
  // for bank 1; the word's low byte names the register read.
  setSeq(0x8F, 0x02);
  setSeq(0xA8, 0x21);
  setSeq(0x3A, 0x77);
  EXPECT_EQ(registerRead(2, 0xFFFFFF3Au, 2), kSucceeded);
  EXPECT_EQ(reply(3), 0x77u);
  EXPECT_EQ(seq(0x8F), 0x82);
  EXPECT_EQ(seq(0xA8), 0x29);
  EXPECT_EQ(registerRead(2, 0xA8, 1), kSucceeded);
  EXPECT_EQ(reply(3), 0x21u);

  std::memset(out_.bytes(), 0xA5, 256);
  EXPECT_EQ(registerRead(3, 0, 2), kSucceeded);
  for (uint32_t w = 0; w < 26; ++w) EXPECT_EQ(reply(w), w >= 7 && w <= 24 ? 0u : 0xA5A5A5A5u) << w;

  // Refused before anything is read or written: banks 0 and 3, kind 4, a
  // request without byte 41, a reply without word 3 (word 24 for kind 3).
  struct BadRow {
    uint32_t kind;
    uint8_t bank;
    uint32_t requestBytes, replyBytes;
  };
  const BadRow bad[] = {{0, 0, 42, 100}, {0, 3, 42, 100}, {4, 1, 42, 100}, {0, 1, 41, 100},
                        {2, 1, 42, 15},  {3, 1, 42, 99}};
  for (const BadRow& r : bad) {
    std::memset(out_.bytes(), 0xA5, 256);
    setSeq(0x8F, 0x01);
    EXPECT_EQ(registerRead(r.kind, 0x200, r.bank, r.requestBytes, r.replyBytes), kDone) << r.kind << " " << +r.bank;
    EXPECT_TRUE(out_.untouchedFrom(0));
    EXPECT_EQ(seq(0x8F), 0x01) << "the chip is not touched";
  }
}

// Sub-command 17 switches HD audio: request word 12 non-zero on. The state
// sub-command 18 answers from the same flag; the codec-control registers
// and the feature bit 0x800 follow.
TEST_F(HdmiEscape, AudioSwitchIsReadBackThroughTheStateSubCommand) {
  AdapterContext* a = adapter();
  struct Row {
    uint32_t on;
    uint32_t flag, control, feature;
    const char* message;
  };
  const Row rows[] = {{0, 0, 0, 0, "HD audio controller is disable !!! \n"},
                      {5, 1, 0x11, 0x800, "HD audio is enabled,you should refresh the Device manager !!! \n"},
                      {0, 0, 0, 0, "HD audio controller is disable !!! \n"}};
  for (const Row& r : rows) {
    g_gpuPrinted.clear();
    std::memset(in_.bytes(), 0, 256);
    in_.words()[0] = 17;
    in_.words()[12] = r.on;
    UtilEscape h = header(0x4004, in_, 52, &out_, 28);
    utility(&h);
    EXPECT_EQ(h.code, kSucceeded) << r.on;
    EXPECT_NE(g_gpuPrinted.find(r.message), std::string::npos) << r.on;
    EXPECT_EQ(send({18}, 4, 28), kSucceeded);
    EXPECT_EQ(reply(6), r.flag) << r.on;
    EXPECT_EQ(ztplat::adapterRegPeek(hw_, ztplat::kAdapterMmio, 0x82A0, 4), r.control) << r.on;
    EXPECT_EQ(ztplat::adapterRegPeek(hw_, ztplat::kAdapterMmio, 0x33040, 4), r.control) << r.on;
    EXPECT_EQ(a->featureFlags & 0x800, r.feature) << r.on;
  }
  in_.words()[0] = 17;
  in_.words()[12] = 1;
  UtilEscape h = header(0x4004, in_, 52, &out_, 28);
  utility(&h);

  // The disable reads back the bit it cleared (type 8, index 0xF1), not a
  // neighbouring register that has bit 6 set.
  ztplat::biosSetRegister(8, 0xF2, 0x40);
  g_gpuPrinted.clear();
  in_.words()[12] = 0;
  h = header(0x4004, in_, 52, &out_, 28);
  utility(&h);
  EXPECT_EQ(h.code, kSucceeded);
  EXPECT_NE(g_gpuPrinted.find("HD audio controller is disable !!! \n"), std::string::npos) << g_gpuPrinted;
  EXPECT_EQ(ztplat::biosRegister(8, 0xF1) & 0x40, 0);
  ztplat::biosSetRegister(8, 0xF2, 0);
  in_.words()[12] = 1;
  h = header(0x4004, in_, 52, &out_, 28);
  utility(&h);

  // A request without word 12 changes nothing.
  in_.words()[0] = 17;
  in_.words()[12] = 0;
  h = header(0x4004, in_, 51, &out_, 28);
  utility(&h);
  EXPECT_EQ(h.code, kDone);
  EXPECT_EQ(send({18}, 4, 28), kSucceeded);
  EXPECT_EQ(reply(6), 1u);
}

// Sub-command 23 refreshes the status of the lit outputs among HDMI3,
// HDMI4, DVI3 and DVI4 (0x200, 0x4000, 0x400, 0x800) from the library.
class HdmiEscapeDvi3 : public HdmiEscape {
 protected:
  void Configure() override {
    ztplat::BiosOutput dvi3;
    dvi3.device = 0x400;
    dvi3.connected = true;
    ztplat::biosBoard().outputs.push_back(dvi3);
    ztplat::biosBoard().supportedDevices |= 0x400;
  }
  // The DVI3 output goes with the case: later cases start on the default board.
  void TearDown() override {
    HdmiEscape::TearDown();
    ztplat::biosResetBoard();
  }
};

TEST_F(HdmiEscapeDvi3, StatusRefreshOfTheSecondEngineOutputs) {
  AdapterContext* a = adapter();
  ASSERT_EQ(a->supportedDeviceMask & 0x400, 0x400u);
  const uint32_t lit = a->activeDevices & ~0x400u;
  struct Row {
    uint32_t active;
    uint32_t connected;
  };
  const Row rows[] = {{lit, 0}, {lit | 0x400, 0x400}};
  for (const Row& r : rows) {
    a->activeDevices = r.active;
    a->connectedDevices &= ~0x400u;
    EXPECT_EQ(send({23}, 4, 0), kSucceeded);
    EXPECT_EQ(a->connectedDevices & 0x400, r.connected) << std::hex << r.active;
  }
  a->activeDevices = lit;
}

// The first HDMI engine's output HDMI3 carries an HDMI sink; its
// mode set through the set-mode request enables the engine as the
// configuration after a mode set does: with HD audio on, the codec and
// audio clock of its 148.5 MHz format, the engine started and the audio
// switched as "HDMI3AudioEnabled" says; an HDMI monitor that is no sink
// gets its engine enabled with the audio off.
class HdmiEscapeHdmi3 : public HdmiEscape {
 protected:
  static constexpr uint32_t kHdmi3 = 0x200;
  void Configure() override {
    ztplat::BiosOutput o = *ztplat::biosOutput(0x1000);
    o.device = kHdmi3;
    o.connected = true;
    o.attributes = sinkAttributes();
    o.hpdPort = 4;
    for (CBiosModeEntry& m : o.modes) m.Devices = kHdmi3;
    for (CBiosModeEntry& m : ztplat::biosBoard().adapterModes) m.Devices |= kHdmi3;
    ztplat::biosBoard().outputs.push_back(o);
    ztplat::biosBoard().supportedDevices |= kHdmi3;
  }
  void TearDown() override {
    HdmiEscape::TearDown();
    ztplat::biosResetBoard();
  }
  virtual uint32_t sinkAttributes() const { return 0x1; }
  void audioOn() {
    std::memset(in_.bytes(), 0, 256);
    in_.words()[0] = 17;
    in_.words()[12] = 1;
    UtilEscape h = header(0x4004, in_, 52, &out_, 28);
    ASSERT_EQ(utility(&h), STATUS_SUCCESS);
    ASSERT_EQ(h.code, kSucceeded);
  }
  void setMode(uint32_t w, uint32_t h) {
    uint32_t r[24] = {};
    r[0] = 32, r[2] = w, r[3] = h, r[5] = 6000;
    r[10] = kHdmi3, r[11] = w << 16 | h, r[12] = 6000;
    adapter()->currentDevices = kHdmi3;
    ASSERT_EQ(ioctl(0x23040C, r, sizeof(r), nullptr, 0).status, 0u);
  }
  uint32_t mmio(uint32_t offset) { return ztplat::adapterRegPeek(hw_, ztplat::kAdapterMmio, offset, 4); }
  void poke(uint32_t offset, uint32_t value) { ztplat::adapterRegPoke(hw_, ztplat::kAdapterMmio, offset, 4, value); }
};

TEST_F(HdmiEscapeHdmi3, AModeSetEnablesTheSinksEngineWithItsAudio) {
  AdapterContext* a = adapter();
  ASSERT_EQ(a->connectedDevices & kHdmi3, kHdmi3);
  audioOn();
  struct Row {
    uint32_t audioEnabled;
    uint32_t power;  // 0x829C: bit 29 set = audio off
  };
  const Row rows[] = {{1, 0xD2441300u}, {0, 0xF2441300u}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.audioEnabled);
    ztplat::regSetDword(key(), "HDMI3AudioEnabled", k.audioEnabled);
    poke(0x8284, 0);
    poke(0x8298, 0);
    poke(0x829C, 0xFFFFFFFFu);
    a->hdmiModule->ports[0].boundDevice = 0;
    setMode(1280, 720);
    EXPECT_EQ(a->hdmiModule->ports[0].boundDevice, kHdmi3);
    EXPECT_EQ(mmio(0x8284) & 0x2, 0x2u) << "the engine started";
    EXPECT_EQ(mmio(0x8298), 0x152EF041u);
    EXPECT_EQ(mmio(0x83A8), 0x41401800u) << "N 6144";
    EXPECT_EQ(mmio(0x83AC), 0x40000024u);
    EXPECT_EQ(mmio(0x829C), k.power);
  }
}

class HdmiEscapeHdmi3NoSink : public HdmiEscapeHdmi3 {
 protected:
  uint32_t sinkAttributes() const override { return 0x2; }
};

TEST_F(HdmiEscapeHdmi3NoSink, AModeSetEnablesTheEngineOfAMonitorThatIsNoSinkWithTheAudioOff) {
  AdapterContext* a = adapter();
  audioOn();
  ztplat::regSetDword(key(), "HDMI3AudioEnabled", 1);
  poke(0x8284, 0);
  poke(0x829C, 0xFFFFFFFFu);
  setMode(1280, 720);
  EXPECT_EQ(a->hdmiModule->ports[0].boundDevice, kHdmi3);
  EXPECT_EQ(mmio(0x8284) & 0x2, 0x2u);
  EXPECT_EQ(mmio(0x829C) & 0x20000000u, 0x20000000u) << "audio off";
}

// On chip 0x110F the switch fails with its message and the register read
// fails; the module kind is 1.
class HdmiEscapeGavrel : public HdmiEscape {
 protected:
  void SetUp() override {
    board_ = plugOwnBoard(0x110F);
    ASSERT_NE(board_, nullptr);
    HdmiEscape::SetUp();
  }
  void TearDown() override {
    HdmiEscape::TearDown();
    ztplat::adapterDestroy(board_);
  }
  ztplat::ZtAdapter* board_ = nullptr;
};

TEST_F(HdmiEscapeGavrel, SwitchAndRegisterReadsFailOffTheHdmiChips) {
  ASSERT_EQ(adapter()->familyDeviceId, 0x110Fu);
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send({17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 52, 28), kDone);
  EXPECT_NE(g_gpuPrintedErrors.find("We can only enable HD audio on Meridal2 or Meridal3 or Tessik!!! \n"),
            std::string::npos);
  std::memset(out_.bytes(), 0xA5, 256);
  EXPECT_EQ(registerRead(0, 0x200, 1), kDone);
  EXPECT_TRUE(out_.untouchedFrom(0));
  EXPECT_EQ(send({16}, 4, 104), kSucceeded);
  EXPECT_EQ(out_.bytes()[16], 1);
  EXPECT_EQ(reply(25), 0x110Fu);
}

}  // namespace
