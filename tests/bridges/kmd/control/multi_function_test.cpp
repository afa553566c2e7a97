// The multi-function utility escape (0x3000) through the escape DDI: the
// sub-codes answered inline, those forwarded to the private IOCTLs, and the
// requests refused for short buffers or wrong words with nothing written.
#include <registry_store.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "dxgkrnl_vidpn_control.h"
#include "sandbox.h"
#include "ztbios_control.h"

#include "adapter/mode_history.h"
#include "control_fixture.h"

namespace {

constexpr uint32_t kDone = 0x40000001u;
constexpr uint32_t kRefused = 0x40000000u;
constexpr uint32_t kInvalidVidpn = 0x40000801u;

int64_t registryDword(const std::string& key, const char* name) {
  ztplat::RegValue v;
  if (!ztplat::regGetValue(key, name, &v) || v.data.size() != 4) return -1;
  uint32_t value;
  std::memcpy(&value, v.data.data(), 4);
  return value;
}

class MultiFunction : public ControlTest {
 protected:
  struct Sent {
    uint32_t result;
    uint32_t outputLength;
  };
  Sent send(std::vector<uint32_t> words, uint32_t outBytes, uint32_t inBytes = 0, uint32_t flags = 0) {
    in_ = std::make_unique<LowBuffer>(4096, 0);
    if (!keepOutput_) out_ = std::make_unique<LowBuffer>(4096);
    std::memcpy(in_->bytes(), words.data(), words.size() * 4);
    UtilEscape h = header(0x3000, *in_, inBytes ? inBytes : static_cast<uint32_t>(words.size() * 4),
                          outBytes ? out_.get() : nullptr, outBytes);
    h.view = view_;
    EXPECT_EQ(utility(&h, flags), STATUS_SUCCESS);
    return {h.code, h.outputLength};
  }
  uint32_t* out() const { return out_->words(); }
  std::u16string wide(size_t charOffset) const {
    const auto* p = reinterpret_cast<const char16_t*>(out_->bytes()) + charOffset;
    std::u16string text;
    for (size_t i = 0; i < 64 && p[i]; ++i) text += p[i];
    return text;
  }
  std::unique_ptr<LowBuffer> in_, out_;
  bool keepOutput_ = false;
  uint32_t view_ = 0;  // header word 7
};

TEST_F(MultiFunction, InlineAnswers) {
  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t result;
    std::vector<uint32_t> reply;
  };
  const Row rows[] = {
      {{37}, 4, kDone, {}},
      {{61}, 24, kDone, {0}},
      {{152}, 4, kDone, {0x138844}},
      {{191}, 4, kDone, {0}},
      {{200}, 4, kInvalidVidpn, {}},
      {{126}, 4, kRefused, {}},
      {{263, 128}, 1028, kDone, {1, 0x8D3000, 0, 0}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send(r.in, r.outBytes).result, r.result) << r.in[0];
    for (size_t i = 0; i < r.reply.size(); ++i) EXPECT_EQ(out()[i], r.reply[i]) << r.in[0] << " word " << i;
    EXPECT_EQ(adapter()->control.multiFunctionSubCode, r.in[0]);
  }
  EXPECT_TRUE(out_->untouchedFrom(1028)) << "the version block ends at byte 1028";
  // SAMM reports 2.
  adapter()->gpu.sammFlag = 1;
  send({61}, 24);
  EXPECT_EQ(out()[0], 2u);
}

TEST_F(MultiFunction, NamesOfTheDriverFilesAndTheComponent) {
  const uint32_t family = adapter()->chipFamily;
  EXPECT_EQ(send({103}, 600).result, kDone);
  if (family == 2) {
    EXPECT_EQ(wide(0), u"ZtDx9.DLL");
    EXPECT_EQ(wide(128), u"ZtKmd.SYS");
    EXPECT_EQ(wide(192), u"ZtIcd.DLL");
    EXPECT_EQ(wide(256), u"ZtDx10.DLL");
  }
  adapter()->chipFamily = 5;
  send({103}, 600);
  EXPECT_EQ(wide(0), u"ZtAltDx9.DLL");
  EXPECT_EQ(wide(256), u"ZtAltDx10.DLL");
  EXPECT_TRUE(out_->untouchedFrom(2 * (256 + 14)));
  // An output that ends inside the last name gets the names that fit.
  send({103}, 420);
  EXPECT_EQ(wide(192), u"ZtAltIcd.DLL");
  EXPECT_TRUE(out_->untouchedFrom(2 * 256));
  adapter()->chipFamily = 2;
  const uint32_t chip = adapter()->genericChipId;
  adapter()->genericChipId = 14;
  EXPECT_EQ(send({105}, 32).result, kDone);
  EXPECT_EQ(wide(0), u"ZTGIGP");
  adapter()->genericChipId = 13;
  send({105}, 32);
  EXPECT_EQ(wide(0), u"ZTDDX");
  adapter()->genericChipId = chip;
  adapter()->chipFamily = family;
}

TEST_F(MultiFunction, CinematicModeAndHdmiAudioPortAreStored) {
  EXPECT_EQ(send({154, 0x800, 3}, 0).result, kDone);
  EXPECT_EQ(registryDword(key(), "ZTGDW_CinematicMode"), 3);
  EXPECT_EQ(send({153, 0x100000}, 4).result, kDone);
  EXPECT_EQ(out()[0], 3u);
  send({153, 0x1}, 4);
  EXPECT_EQ(out()[0], 0u);
  // 0x100000 is reported but cannot be set.
  EXPECT_EQ(send({154, 0x100000, 5}, 0).result, kDone);
  EXPECT_EQ(adapter()->control.tintra.cinematicMode, 3u);

  EXPECT_EQ(send({247, 1, 0x11, 0x22}, 0).result, kDone);
  EXPECT_EQ(adapter()->control.hdmiAudioPortId[0], 0x11u);
  EXPECT_EQ(adapter()->control.hdmiAudioPortId[1], 0x22u);
  EXPECT_EQ(send({247, 1, 0, 0}, 0).result, kRefused);
  EXPECT_EQ(send({247, 2, 5, 5}, 0).result, kRefused);
  EXPECT_EQ(adapter()->control.hdmiAudioPortId[0], 0x11u);
  EXPECT_EQ(send({498, 0, 0}, 0).result, kDone);
  EXPECT_EQ(adapter()->control.hdmiAudioPortId[0], 0u);
  EXPECT_EQ(adapter()->control.hdmiAudioPortId[1], 0u);
}

TEST_F(MultiFunction, ClockRangesFollowTheRegistryAndTheFlags) {
  g_gpuPrinted.clear();
  EXPECT_EQ(send({136, 1}, 8).result, kRefused);
  EXPECT_NE(g_gpuPrinted.find("Disable ZtTurbo page"), std::string::npos);
  ztplat::regSetDword(key(), "EnableZtTurbo", 1);
  EXPECT_EQ(send({136, 2}, 8).result, kDone);
  EXPECT_EQ(out()[0], 166u);
  EXPECT_EQ(out()[1], 200u);
  EXPECT_EQ(send({136, 4}, 8).result, kDone);
  EXPECT_EQ(out()[0], 0u);
  EXPECT_EQ(send({136, 3}, 8).result, kRefused);

  adapter()->ulMaxEclk = 500;
  adapter()->thermal.savingEngineClocks[1] = 420;
  adapter()->thermal.savingEngineClocks[2] = 350;
  struct Row {
    uint32_t flags;
    uint32_t words[3];
  };
  const Row rows[] = {
      {2, {65, 95, 5}},          {2 | 0x20000, {400, 500, 10}}, {4, {70, 100, 5}},
      {4 | 0x20000, {300, 420, 10}}, {8, {85, 120, 5}},        {8 | 0x20000, {200, 350, 10}},
      {0x100000, {1000, 60000, 1000}}, {0x20000, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    const auto s = send({157, r.flags}, 12);
    EXPECT_EQ(s.result, kDone) << std::hex << r.flags;
    EXPECT_EQ(s.outputLength, 12u);
    EXPECT_EQ(std::vector<uint32_t>(out(), out() + 3), std::vector<uint32_t>(r.words, r.words + 3))
        << std::hex << r.flags;
  }
  adapter()->thermal.savingEngineClocks[1] = 380;
  send({157, 4 | 0x20000}, 12);
  EXPECT_EQ(out()[1], 400u) << "E - 100 when the second level is not above it";
}

// Item 128 reads the thermal history whole; other items ask the thermal
// IOCTL and answer {1, value}.
TEST_F(MultiFunction, ThermalValuesAndTheirHistory) {
  AdapterThermalState& t = adapter()->thermal;
  for (uint32_t i = 0; i < 360; ++i) t.controlHistory[i] = i;
  t.controlHistoryIndex = 7;
  t.controlHistoryCount = 8;
  t.currentTemperature = 55;
  EXPECT_EQ(send({158, 128}, 1456).result, kDone);
  EXPECT_EQ(std::vector<uint32_t>(out(), out() + 5), (std::vector<uint32_t>{363, 8, 7, 55, 0}));
  EXPECT_EQ(out()[4 + 359], 359u);
  EXPECT_TRUE(out_->untouchedFrom(1456));
  EXPECT_EQ(send({158, 128}, 1452).result, kRefused);
  EXPECT_TRUE(out_->untouchedFrom(0));

  EXPECT_EQ(send({158, 0x80000}, 8).result, kDone);
  EXPECT_EQ(out()[0], 1u);
  EXPECT_EQ(out()[1], 360u) << "the history length, from the thermal IOCTL";
  EXPECT_TRUE(out_->untouchedFrom(8));
  EXPECT_EQ(send({158, 3}, 8).result, kDone);
  EXPECT_EQ(out()[1], 0u) << "an unknown item";
}

// With the internal sensor on, each periodic check with hardware access
// records the temperature: slot 0 first, then one slot further each time;
// past slot 359 it wraps to 0 and the oldest index follows the write index.
TEST_F(MultiFunction, PeriodicCheckRecordsTheTemperatureHistory) {
  AdapterThermalState& t = adapter()->thermal;
  t.controlOn = 1;
  t.sensorReady = kThermalSensorReadyMarker;
  t.savingClockSwitch = 0;
  adapter()->gpu.sammFlag = 0;
  adapter()->hotPlugStatus = 0;
  uint32_t clear[4] = {159, 128, 0, 0};
  ASSERT_EQ(ioctl(0x232C60, clear, 16, nullptr, 0).status, 0u);
  struct Row {
    uint32_t samples;  // checks sent so far
    uint32_t write, oldest;
  };
  const Row rows[] = {{1, 0, 0}, {2, 1, 0}, {360, 359, 0}, {361, 0, 1}, {362, 1, 2}, {720, 359, 0}, {721, 0, 1}};
  uint32_t sent = 0;
  for (const Row& r : rows) {
    for (; sent < r.samples; ++sent) ASSERT_EQ(send({107}, 4, 0, 1).result, kDone);
    EXPECT_EQ(t.controlHistoryIndex, r.write) << r.samples;
    EXPECT_EQ(t.controlHistoryCount, r.oldest) << r.samples;
    // The sample is the sensor's reading, as the thermal IOCTL answers it.
    EXPECT_EQ(t.controlHistory[r.write], ZtgmGetThermalThreshold(adapter(), 0x400)) << r.samples;
    if (r.samples < 360) EXPECT_EQ(t.controlHistory[r.samples], 0xFFFFFFFFu) << r.samples;
  }
}

TEST_F(MultiFunction, PeriodicCheckReportsHotPlugOnce) {
  adapter()->hotPlugStatus = 1;
  EXPECT_EQ(send({107}, 4, 0, 1).result, kInvalidVidpn);
  EXPECT_EQ(out()[0], 0x400000u);
  EXPECT_EQ(adapter()->hotPlugStatus, 0);
  EXPECT_EQ(send({107}, 4, 0, 1).result, kDone);
  EXPECT_EQ(out()[0], 0u);
  EXPECT_EQ(send({107}, 0, 0, 1).result, kRefused);
}

// Forwarded sub-codes reach their IOCTL: the capability list, the handle
// table; a forward's own rule on the status.
TEST_F(MultiFunction, ForwardedSubCodesReachTheirRequests) {
  EXPECT_EQ(send({193}, 1024).result, kDone);
  EXPECT_EQ(out()[2] & 4u, 4u) << "bit 66 of the capability list";
  EXPECT_EQ(send({203, 0}, 8).result, kDone);
  const uint32_t handle = out()[0];
  ASSERT_GE(handle, 1u);
  EXPECT_EQ(adapter()->control.handleTable[handle], 1);
  EXPECT_EQ(send({193}, 1020).result, kRefused) << "the table's minimum output";

  // 66: a successful forward (the lit DVI's preferred refresh, asking for a
  // mode change) answers STATUS_GRAPHICS_INVALID_VIDPN; the LCD, not lit,
  // is refused.
  ASSERT_EQ(adapter()->currentDevices, 0x20u);
  adapter()->control.pendingChange = 0;
  EXPECT_EQ(send({66, 0x10, 60}, 4).result, kInvalidVidpn);
  EXPECT_EQ(adapter()->control.pendingChange, 4u);
  EXPECT_EQ(send({66, 0x2, 60}, 4).result, kRefused);
  // 172 and 173 refuse word 2 = 2 before the IOCTL.
  ZtgmStubLogReset();
  EXPECT_EQ(send({173, 1, 2, 0, 0}, 0).result, kRefused);
  EXPECT_FALSE(stubCalled("ZtgmDeviceAudioThermalIoctl"));
}

// Every forwarded sub-code reaches the bridge (and its IOCTL), never the
// "can't support" answer; sub-codes that need words the adapter does not
// keep are refused as not implemented.
TEST_F(MultiFunction, ForwardedSubCodesAreNotRefused) {
  const uint32_t forwarded[] = {
      0,   1,   15,  16,  17,  18,  21,  22,  24,  29,  34,  38,  44,  45,  60,  65,  67,  69,  70,  71,
      72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  91,  92,  93,  95,  98,  99,  100,
      106, 108, 117, 128, 129, 130, 131, 132, 133, 134, 135, 137, 138, 140, 141, 142, 159, 163, 164, 165,
      166, 167, 168, 169, 170, 171, 175, 176, 178, 179, 180, 181, 183, 184, 190, 193, 195, 196, 198, 199,
      201, 203, 204, 215, 224, 225, 226, 238, 239, 293, 320, 322, 323, 497, 499, 7, 8, 202, 23};
  std::vector<uint32_t> in(96, 0);
  for (uint32_t sub : forwarded) {
    in[0] = sub;
    g_gpuPrinted.clear();
    send(in, 2048);
    EXPECT_EQ(g_gpuPrinted.find("can't support"), std::string::npos) << sub;
  }
  // The memory size of chips that add an increment is refused: the adapter
  // keeps no increment.
  adapter()->genericChipId = 13;
  in[1] = 5;
  for (uint32_t sub : {36u}) {
    in[0] = sub;
    g_gpuPrinted.clear();
    EXPECT_EQ(send(in, 2048).result, 0xFFFFFFFFu) << sub;
    EXPECT_EQ(g_gpuPrinted.find("can't support"), std::string::npos) << sub;
    EXPECT_TRUE(out_->untouchedFrom(0)) << sub;
  }
}

// The DDC/CI requests report their own code in output word 0: non-zero
// turns a successful forward into status 87.
TEST_F(MultiFunction, DdcCiRequestsAnswerWithTheirOwnCode) {
  const uint32_t set = adapter()->activeDevices & ~(kDevTv | kDevHdtv);
  const uint32_t device = set & (~set + 1);
  ASSERT_NE(device, 0u);
  keepOutput_ = true;
  out_ = std::make_unique<LowBuffer>(4096, 0);
  // Sub-code 187 closes: a channel not open answers 1 (a bad handle).
  EXPECT_EQ(send({187, device}, 4).result, kRefused);
  EXPECT_EQ(out()[0], 1u);
  const uint32_t id[4] = {0xB3C5A406u, 0x44FF6FF9u, 0x9F22FA85u, 0x689B7286u};
  ASSERT_EQ(DDCCII2COpen(adapter(), device, 0, id), 0u);
  EXPECT_EQ(send({187, device}, 4).result, kDone);
  EXPECT_EQ(out()[0], 0u);
}

// The recommended mode of a combination, stored when the CRT alone (utility
// bit 0x1) last ran, reaches the utility rewritten into its 128-byte record.
TEST_F(MultiFunction, RecommendedMonitorModeIsRewrittenForTheUtility) {
  AdapterContext* a = adapter();
  a->bandwidth.useStoredModes = 1;
  keepOutput_ = true;
  out_ = std::make_unique<LowBuffer>(4096, 0);
  std::vector<uint32_t> in(12, 0);
  in[0] = 192, in[1] = 0x1, in[7] = 0x1;
  struct Row {
    uint32_t width, height, refresh, scan, bytesPerPixel;
    uint32_t flags, requested;  // input words 3 and 9
    uint32_t bits, hz;          // record words 27 and 31
  };
  const Row rows[] = {
      {1280, 1024, 8499, 0x2, 4, 0, 0, 32, 42},      // 85 Hz, halved for an interlaced mode
      {1280, 1024, 8499, 0x1, 4, 0, 0, 32, 85},      // 8499 is reported as 85 Hz
      {1024, 768, 7500, 0x1, 2, 0x20, 6000, 16, 60},  // the refresh the utility asks for
  };
  for (const Row& k : rows) {
    ZtMode mode{};
    mode.width = k.width, mode.height = k.height, mode.refresh = k.refresh, mode.scan = k.scan;
    mode.bytesPerPixel = k.bytesPerPixel;
    a->activeDevices = a->primaryDevices = kDevCrt;
    ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(a, kDevCrt, &mode, &mode), STATUS_SUCCESS);
    in[3] = k.flags, in[9] = k.requested;
    EXPECT_EQ(send(in, 128).result, kDone) << k.refresh;
    EXPECT_EQ(out()[0], 2u);
    EXPECT_EQ(out()[11], 0x7C0000u);
    EXPECT_EQ(out()[27], k.bits) << k.refresh;
    EXPECT_EQ(out()[28], k.width);
    EXPECT_EQ(out()[29], k.height);
    EXPECT_EQ(out()[30], 0u);
    EXPECT_EQ(out()[31], k.hz) << k.refresh << " scan " << k.scan;
  }

  g_gpuPrintedErrors.clear();
  keepOutput_ = false;
  EXPECT_EQ(send(in, 59).result, kRefused);
  EXPECT_EQ(g_gpuPrintedErrors, "ZtgEscGetRecommendMonitorMode: Invalid input parameter!!!!!!\n");
  EXPECT_EQ(send(in, 128, 43).result, kRefused);
  EXPECT_TRUE(out_->untouchedFrom(0));
  // A combination with no connected device is refused by the IOCTL.
  in[1] = in[7] = 0;
  EXPECT_EQ(send(in, 128).result, kRefused);
  EXPECT_TRUE(out_->untouchedFrom(0));
}

TEST_F(MultiFunction, ClockCheckNeedsThePlanAndHardwareAccess) {
  adapter()->PowerChangePlan = 0;
  EXPECT_EQ(send({207}, 4, 0, 1).result, kRefused);
  adapter()->PowerChangePlan = 2;
  EXPECT_EQ(send({207}, 4, 0, 0).result, 0x44000001u);
  EXPECT_TRUE(out_->untouchedFrom(0));
  const auto s = send({207}, 8, 0, 1);
  EXPECT_EQ(s.result, kDone);
  EXPECT_EQ(s.outputLength, 4u);
  EXPECT_EQ(out()[0], 1u);
}

// Malformed requests: the Part's refusal and nothing written.
TEST_F(MultiFunction, MalformedRequestsWriteNothing) {
  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t inBytes;  // 0: the words given
    uint32_t result;
  };
  const Row rows[] = {
      {{61}, 28, 0, kRefused},          {{61}, 20, 0, kRefused},         {{103}, 224, 0, kRefused},
      {{105}, 31, 0, kRefused},         {{124, 0}, 4, 4, kRefused},      {{124, 0}, 3, 0, kRefused},
      {{136, 1}, 8, 4, kRefused},       {{152}, 3, 0, kRefused},         {{153, 1}, 0, 0, kRefused},
      {{154, 0x800}, 0, 0, kRefused},   {{157, 2}, 8, 0, kRefused},      {{158, 1}, 4, 0, kRefused},
      {{191}, 3, 0, kRefused},          {{263, 127}, 1028, 0, kRefused}, {{263, 128}, 1024, 0, kRefused},
      {{498, 1}, 0, 0, kRefused},       {{96, 0}, 3, 0, kRefused},       {{96, 2}, 4, 0, kRefused},
      {{500}, 4, 0, kRefused},          {{0xFFFFFFFFu}, 4, 0, kRefused}, {{35}, 4, 0, kRefused},
      {{102}, 8, 0, kRefused},          {{156}, 3, 0, kRefused},         {{37}, 4, 3, kRefused},
      {{36}, 3, 0, kRefused},           {{110}, 3, 0, kRefused},         {{111, 1}, 0, 0, kRefused},
      {{111}, 4, 0, kRefused},          {{122, 1}, 4, 4, kRefused},      {{122, 1}, 3, 0, kRefused},
      {{123, 0, 3}, 0, 8, kRefused},    {{139, 0x2}, 11, 0, kRefused},   {{139, 0x2}, 12, 4, kRefused},
      {{139, 0}, 12, 0, kRefused},      {{139, 0x12}, 12, 0, kRefused},  {{127, 1}, 4, 0, kRefused},
  };
  ztplat::regSetDword(key(), "EnableAmbrelByRegistry", 0);
  for (const Row& r : rows) {
    ZtgmStubLogReset();
    EXPECT_EQ(send(r.in, r.outBytes, r.inBytes).result, r.result) << r.in[0];
    EXPECT_TRUE(out_->untouchedFrom(0)) << r.in[0];
  }
  g_gpuPrinted.clear();
  send({500}, 4);
  EXPECT_NE(g_gpuPrinted.find("We currently can't support escape call 0x500 in ZTESC_MULTI_FUNCTION\n"),
            std::string::npos);
  g_gpuPrintedErrors.clear();
  send({102}, 8);
  EXPECT_EQ(g_gpuPrintedErrors, "GET_BIOS_DATE Escape not yet implemented! No need to implement it.\n");
}

// The power policy needs Ambrel support and a policy word that is set.
TEST_F(MultiFunction, PowerPolicyNeedsAmbrelAndASetPolicy) {
  ztplat::regSetDword(key(), "EnableAmbrelByRegistry", 0);
  EXPECT_EQ(send({125}, 12).result, 0xFFFFFFFFu) << "without Ambrel support";
  ztplat::regSetDword(key(), "EnableAmbrelByRegistry", 1);
  ZtgmClearPowerPolicyFlags(adapter());
  EXPECT_EQ(adapter()->currentPowerPolicy, 0x0F0Fu);
  EXPECT_EQ(send({125}, 12).result, kRefused) << "the policy is unset";
  EXPECT_TRUE(out_->untouchedFrom(0));
  adapter()->currentPowerPolicy = 1;
  EXPECT_EQ(send({125}, 8).result, kRefused);
  EXPECT_EQ(send({125}, 12).result, kDone);
  EXPECT_EQ(out()[1], 1u);
  if (adapter()->deviceId != 0x900F && adapter()->deviceId != 0x6122) {
    EXPECT_EQ(out()[0], 0u);
    EXPECT_EQ(out()[2], 0u);
  }
}

// Rotation capabilities come from the registry values read at start.
class MultiFunctionRotation : public MultiFunction {
 protected:
  void Configure() override {
    ztplat::regSetDword(key(), "SupportRotation_90", 1);
    ztplat::regSetDword(key(), "SupportRotation_270", 1);
  }
};

TEST_F(MultiFunctionRotation, CapabilitiesFollowTheSupportedRotations) {
  EXPECT_EQ(send({124, 0}, 4).result, kDone);
  EXPECT_EQ(out()[0], 0x8050u);
}

// Half a turn alone: the clone controller keeps it.
class MultiFunctionHalfTurn : public MultiFunction {
 protected:
  void Configure() override { ztplat::regSetDword(key(), "SupportRotation_180", 1); }
};

TEST_F(MultiFunctionHalfTurn, CapabilitiesOfHalfATurnStayForTheCloneController) {
  EXPECT_EQ(send({124, 1}, 4).result, kDone);
  EXPECT_EQ(out()[0], 0x8020u);
  adapter()->views[0].litDevices[1] = kDevDvi;
  adapter()->views[0].litIgas[1] = 1;
  adapter()->gpu.multiPathFlag = 1;
  adapter()->gpu.sammFlag = 0;
  adapter()->featureFlags |= 0x20000000u;
  EXPECT_EQ(send({124, 1}, 4).result, kDone);
  EXPECT_EQ(out()[0], 0x8020u);
}

TEST_F(MultiFunction, WithoutRotationSupportNothingIsOffered) {
  EXPECT_EQ(send({124, 0}, 4).result, kDone);
  EXPECT_EQ(out()[0], 0u);
}

// Device sets of the two display controllers in utility bits.
TEST_F(MultiFunction, DeviceSetOfAView) {
  adapter()->featureByte &= static_cast<uint8_t>(~kFeaturePackedPixel);
  for (uint32_t view : {0u, 1u}) {
    EXPECT_EQ(send({96, view}, 4).result, kDone) << view;
    EXPECT_EQ(out()[0], ZtgmToUtilityDeviceBits(adapter()->igaCurrentDevices[view])) << view;
  }
}

// A packed-pixel adapter (its monitor files present) whose DVI output can
// carry a split monitor with both channels sensed.
class MultiFunctionChannels : public MultiFunction {
 protected:
  static constexpr const char* kFiles[] = {"\\SystemRoot\\System32\\kasmo_xyz.ini",
                                           "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini"};
  void Configure() override {
    for (const char* file : kFiles) {
      const std::string host = ztplat::sandboxMapPath(file);
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream(host, std::ios::binary)
          << "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n";
    }
    ztplat::regSetDword(key(), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    ztplat::regSetDword(key(), "ZTGDW_ForcePackedPixelSupport", 1);
    if (split_) {
      ztplat::biosBoard().packedPixelDevices = kDevDvi;
      ztplat::biosOutput(kDevDvi)->splitResult = 3;
    }
  }
  void TearDown() override {
    MultiFunction::TearDown();
    for (const char* file : kFiles) std::filesystem::remove(ztplat::sandboxMapPath(file));
  }
  // Commits every source of a VidPN of the given paths (source, target id),
  // each with the first mode of its source and a 60 Hz progressive target
  // mode pinned.
  void CommitPaths(std::initializer_list<std::pair<uint32_t, uint32_t>> paths) {
    D3DKMDT_HVIDPN vidPn = ztplat::dxgkVidPnCreate();
    auto enumerate = [&](D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE pivot) {
      DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
      args.hConstrainingVidPn = vidPn;
      args.EnumPivotType = pivot;
      return ztplat::dxgkDriverTable()->DxgkDdiEnumVidPnCofuncModality(adapter(), &args);
    };
    for (const auto& [source, target] : paths)
      ASSERT_EQ(ztplat::dxgkVidPnAddPath(vidPn, source, target), STATUS_SUCCESS);
    ASSERT_EQ(enumerate(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (const auto& [source, target] : paths) {
      const auto modes = ztplat::dxgkVidPnSourceModes(vidPn, source);
      ASSERT_FALSE(modes.empty()) << source;
      ztplat::dxgkVidPnPinSourceMode(vidPn, source, modes.front().Id);
    }
    ASSERT_EQ(enumerate(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (const auto& [source, target] : paths)
      for (const auto& t : ztplat::dxgkVidPnTargetModes(vidPn, target))
        if (t.VideoSignalInfo.VSyncFreq.Numerator == 60000 && t.VideoSignalInfo.ScanLineOrdering == 1) {
          ASSERT_EQ(ztplat::dxgkVidPnPinTargetMode(vidPn, target, t.Id), STATUS_SUCCESS);
          break;
        }
    DXGKARG_COMMITVIDPN args{};
    args.hFunctionalVidPn = vidPn;
    args.AffectedVidPnSourceId = D3DDDI_ID_ALL;
    args.MonitorConnectivityChecks = D3DKMDT_MCC_IGNORE;
    EXPECT_EQ(ztplat::dxgkDriverTable()->DxgkDdiCommitVidPn(adapter(), &args), STATUS_SUCCESS);
    ztplat::dxgkVidPnDestroy(vidPn);
  }
  bool split_ = false;
};

// Each view answers the target of the output channel its source was
// committed on, in utility bits; a view without a source answers 0, one
// above 2 succeeds with nothing written.
TEST_F(MultiFunctionChannels, DeviceSetOfAViewIsItsCommittedChannel) {
  ASSERT_TRUE(adapter()->featureByte & kFeaturePackedPixel);
  CommitPaths({{0, kDevCrt}, {1, 0x10}});  // 0x10: the DVI output's child id
  EXPECT_EQ(adapter()->gpu.packedRecords[1].view, 1u);  // its own controller
  const std::pair<uint32_t, uint32_t> rows[] = {{0, 0x1}, {1, 0x10}, {2, 0}};
  for (const auto& [view, bits] : rows) {
    EXPECT_EQ(send({96, view}, 4).result, kDone) << view;
    EXPECT_EQ(out()[0], bits) << view;
  }
  EXPECT_EQ(send({96, 3}, 4).result, kDone);
  EXPECT_TRUE(out_->untouchedFrom(0));
}

// The memory size, the kind of a view and the format test.
TEST_F(MultiFunction, MemoryViewKindAndFormatTest) {
  adapter()->genericChipId = 14;
  const Sent memory = send({36}, 8);
  EXPECT_EQ(memory.result, kDone);
  EXPECT_EQ(memory.outputLength, 4u);
  EXPECT_EQ(out()[0], adapter()->videoMemorySize);
  EXPECT_NE(out()[0], 0u);
  EXPECT_TRUE(out_->untouchedFrom(4));

  struct KindRow {
    uint32_t samm, multiPath, packed, view;
    uint32_t result, kind;
  };
  const KindRow kinds[] = {
      {0, 0, 0, 0, kDone, 1},     {0, 0, 0, 1, kDone, 2},     {1, 1, 0, 1, kDone, 2},  {0, 1, 0, 0, kDone, 3},
      {0, 1, 1, 2, kDone, 3},     {0, 0, 1, 2, kDone, 3},     {1, 0, 1, 0, kDone, 1},  {0, 0, 0, 2, kRefused, 0},
  };
  // A packed-pixel adapter has three sources; the escape keeps a view the
  // adapter has.
  const uint32_t sources = adapter()->sourceCount;
  adapter()->sourceCount = 3;
  for (const KindRow& r : kinds) {
    adapter()->gpu.sammFlag = r.samm;
    adapter()->gpu.multiPathFlag = r.multiPath;
    if (r.packed) {
      adapter()->featureByte |= kFeaturePackedPixel;
    } else {
      adapter()->featureByte &= static_cast<uint8_t>(~kFeaturePackedPixel);
    }
    view_ = r.view;
    EXPECT_EQ(send({110}, 4).result, r.result) << r.samm << r.multiPath << r.packed << r.view;
    if (r.result == kDone) {
      EXPECT_EQ(out()[0], r.kind) << r.samm << r.multiPath << r.packed << r.view;
    } else {
      EXPECT_TRUE(out_->untouchedFrom(0));
    }
  }
  adapter()->sourceCount = sources;
  view_ = 0;

  struct FormatRow {
    uint32_t format, result;
  };
  const FormatRow formats[] = {{1, kDone},     {3, kDone},     {0x13, kDone},  {0, kRefused},
                               {8, kRefused},  {9, kRefused},  {0xB, kRefused}, {0xF, kRefused},
                               {0x10, kRefused}};
  for (const FormatRow& r : formats) EXPECT_EQ(send({111, r.format}, 4).result, r.result) << r.format;
  // The TV formats 4-7 follow the TV (0x4) in the supported devices.
  const uint32_t supported = adapter()->supportedDeviceMask;
  for (uint32_t tv : {0x4u, 0u}) {
    adapter()->supportedDeviceMask = tv ? (supported | tv) : (supported & ~0x4u);
    for (uint32_t format : {4u, 5u, 7u, 0x16u})
      EXPECT_EQ(send({111, format}, 4).result, tv ? kDone : kRefused) << format << " tv " << tv;
    EXPECT_EQ(send({111, 0xC}, 4).result, kRefused) << "bit 3 fails first";
  }
  adapter()->supportedDeviceMask = supported;
}

// A view's rotation in the utility's codes; the clone controller reports
// the stored clone rotation and turns only by half a turn.
TEST_F(MultiFunctionRotation, RotationOfAViewAndOfTheCloneController) {
  const uint32_t codes[][2] = {{1, 0}, {2, 19}, {3, 3}, {4, 16}, {0, 0}};
  for (const auto& row : codes) {
    adapter()->views[1].lastRequest[6] = row[0];
    view_ = 1;
    EXPECT_EQ(send({122, 0}, 4).result, kDone);
    EXPECT_EQ(out()[0], row[1]) << row[0];
  }
  view_ = 0;
  adapter()->views[0].lastRequest[6] = 2;
  adapter()->views[0].litDevices[1] = kDevDvi;
  adapter()->views[0].litIgas[1] = 1;
  adapter()->cloneRotationDegree = 3;
  adapter()->gpu.multiPathFlag = 1;
  adapter()->gpu.sammFlag = 0;
  adapter()->featureFlags &= ~0x20000000u;
  EXPECT_EQ(send({122, 1}, 4).result, kDone);
  EXPECT_EQ(out()[0], 19u) << "without the clone-rotation feature";
  adapter()->featureFlags |= 0x20000000u;
  struct CloneRow {
    uint32_t samm, multiPath, iga;
    uint32_t rotation, caps;
  };
  const CloneRow rows[] = {
      {0, 1, 1, 3, 0x8000}, {0, 1, 0, 19, 0x8050}, {1, 1, 1, 19, 0x8050}, {0, 0, 1, 19, 0x8050}};
  for (const CloneRow& r : rows) {
    adapter()->gpu.sammFlag = r.samm;
    adapter()->gpu.multiPathFlag = r.multiPath;
    EXPECT_EQ(send({122, r.iga}, 4).result, kDone);
    EXPECT_EQ(out()[0], r.rotation) << r.samm << r.multiPath << r.iga;
    EXPECT_EQ(send({124, r.iga}, 4).result, kDone);
    EXPECT_EQ(out()[0], r.caps) << r.samm << r.multiPath << r.iga;
  }

  // Outside the clone condition the shared block reports no clone rotation;
  // inside it the rotation buffer is needed and the request is refused.
  uint32_t* share = adapter()->shareInfo;
  ASSERT_NE(share, nullptr);
  share[19] = 7, share[20] = 7;
  adapter()->gpu.sammFlag = 0;
  adapter()->gpu.multiPathFlag = 1;
  EXPECT_EQ(send({123, 1, 16}, 0).result, 0xFFFFFFFFu);
  EXPECT_EQ(share[19], 7u);
  EXPECT_EQ(share[20], 7u);
  EXPECT_EQ(adapter()->cloneRotationDegree, 3u);
  EXPECT_EQ(send({123, 0, 16}, 0).result, kDone);
  EXPECT_EQ(share[19], 0u);
  EXPECT_EQ(share[20], 1u);
  share[19] = 7;
  EXPECT_EQ(send({123, 0}, 0).result, kRefused) << "8 bytes";
  EXPECT_EQ(share[19], 7u);
  const uint32_t sources = adapter()->sourceCount;
  adapter()->sourceCount = 3;
  view_ = 2;
  EXPECT_EQ(send({122, 1}, 4).result, kRefused);
  EXPECT_TRUE(out_->untouchedFrom(0));
  adapter()->sourceCount = sources;
}

// The timing summary of an output: its size, kind, capability bits and
// refresh in hertz as 16-bit fields.
TEST_F(MultiFunction, TimingSummaryOfAnOutput) {
  struct Row {
    uint32_t utility, device;
    uint32_t tiled, adapterBit31;
    std::vector<uint16_t> fields;  // 0xA5A5: untouched
  };
  const Row rows[] = {
      {0x2, kDevLcd, 0, 0, {1280, 800, 1, 0, 0xA5A5, 59}},
      {0x400, kDevLcd2, 1, 1, {1280, 800, 1, 0x103, 0xA5A5, 59}},
      {0x10, kDevDvi, 1, 0, {1280, 800, 2, 0, 0xA5A5, 59}},
      {0x200000, kDevDp6, 1, 1, {1280, 800, 2, 0x103, 0xA5A5, 59}},
      {0x1, kDevCrt, 0, 0, {0xA5A5, 0xA5A5, 0xA5A5, 0, 0xA5A5, 0xA5A5}},
      {0x4, kDevTv, 1, 1, {0xA5A5, 0xA5A5, 0xA5A5, 0x103, 0xA5A5, 0xA5A5}},
  };
  const uint32_t flags = adapter()->flags;
  for (const Row& r : rows) {
    DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(adapter(), r.device);
    d->width = 1280, d->height = 800, d->refreshRate = 5995, d->fourPartTiled = r.tiled;
    adapter()->flags = r.adapterBit31 ? flags | 0x80000000u : flags & ~0x80000000u;
    EXPECT_EQ(send({139, r.utility}, 12).result, kDone) << std::hex << r.utility;
    const auto* f = reinterpret_cast<const uint16_t*>(out_->bytes());
    for (size_t i = 0; i < r.fields.size(); ++i) EXPECT_EQ(f[i], r.fields[i]) << std::hex << r.utility << " field " << i;
    EXPECT_TRUE(out_->untouchedFrom(12));
    d->fourPartTiled = 0;
  }
  adapter()->flags = flags;
}

// Ambrel requests need Ambrel support; the default request (0xFFFF) goes on
// only while the power policy reported dynamic clocks on.
TEST_F(MultiFunction, AmbrelRequestsFollowTheReportedState) {
  // The power-save request they go on to stores the choice as the
  // requested policy and the "PowerSaveSelection" value.
  adapter()->dynamicClockSupported = 1;
  adapter()->powerState.powerSaveFeatureAvail = 1;
  adapter()->requestedPowerPolicy = 0;
  const int64_t selection = registryDword(key(), "PowerSaveSelection");
  ztplat::regSetDword(key(), "EnableAmbrelByRegistry", 0);
  EXPECT_EQ(send({127, 1}, 4).result, kRefused);
  EXPECT_EQ(adapter()->requestedPowerPolicy, 0u);
  ztplat::regSetDword(key(), "EnableAmbrelByRegistry", 1);
  adapter()->control.ambrelState = 0;
  EXPECT_EQ(send({127, 0xFFFF}, 4).result, kRefused);
  EXPECT_EQ(adapter()->requestedPowerPolicy, 0u);
  EXPECT_EQ(registryDword(key(), "PowerSaveSelection"), selection);
  EXPECT_EQ(send({127, 1}, 4).result, kDone) << "a policy other than the default goes on";
  EXPECT_EQ(adapter()->requestedPowerPolicy, 1u);
  EXPECT_EQ(registryDword(key(), "PowerSaveSelection"), 1);
  // The power policy report of a thermal chip sets the state word.
  const uint16_t id = adapter()->deviceId;
  adapter()->deviceId = 0x900F;
  adapter()->currentPowerPolicy = 1;
  adapter()->dynamicClockOn = 1;
  adapter()->ulMaxMclk = 200;
  EXPECT_EQ(send({125}, 12).result, kDone);
  EXPECT_EQ(out()[0], 1u);
  EXPECT_EQ(out()[2], 1u);
  EXPECT_EQ(adapter()->control.ambrelState, 1u);
  EXPECT_EQ(send({127, 0xFFFF}, 4).result, kDone);
  EXPECT_EQ(adapter()->requestedPowerPolicy, 0xFFFFu);
  EXPECT_EQ(registryDword(key(), "PowerSaveSelection"), 0xFFFF);
  adapter()->dynamicClockOn = 0;
  send({125}, 12);
  EXPECT_EQ(out()[0], 1u);
  EXPECT_EQ(out()[2], 0u);
  EXPECT_EQ(adapter()->control.ambrelState, 0u);
  adapter()->deviceId = id;
}

// Setting an output's timing: with fast switching and the size already
// shown, the view is lit again and the scan-out address and stride stay;
// otherwise the request goes on and the view's mode list is rebuilt.
TEST_F(MultiFunction, SettingAnOutputTimingKeepsTheScanOutWhenFastSwitching) {
  DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt);
  d->igaIndex = 0;
  d->viewIndex = 0;
  IgaModeRecord& g = adapter()->modeSet.igas[0];
  g.targetWidth = 1024, g.targetHeight = 768;
  auto reg = [&](uint32_t offset) -> volatile uint32_t& {
    return *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + offset);
  };
  adapter()->featureFlags |= 0x400;
  ViewInfo& v = adapter()->views[0];
  v.genPrimary = 5;
  reg(0x81C8) = 0x1400;
  reg(0x81C0) = 0x80012340u;
  ZtgmStubLogReset();
  g_gpuPrinted.clear();
  EXPECT_EQ(send({182, 0x1, 0, 1024u << 16 | 768}, 4).result, kDone);
  EXPECT_NE(g_gpuPrinted.find("ZtSetDisplayDevices"), std::string::npos);
  EXPECT_EQ(reg(0x81C8), 0x1400u);
  EXPECT_EQ(reg(0x81C0), 0x80012340u);
  EXPECT_EQ(v.genPrimary, 5u) << "the mode list stays";

  // Another size: forwarded, and the mode list is to be rebuilt.
  g_gpuPrinted.clear();
  send({182, 0x1, 0, 800u << 16 | 600}, 4);
  EXPECT_EQ(g_gpuPrinted.find("ZtSetDisplayDevices"), std::string::npos);
  EXPECT_EQ(v.genPrimary, 0u);
  v.genPrimary = 5;
  adapter()->featureFlags &= ~0x400u;
  send({182, 0x1, 0, 1024u << 16 | 768}, 4);
  EXPECT_EQ(v.genPrimary, 0u) << "without fast switching";
}

}  // namespace

namespace {
class MultiFunctionSplit : public MultiFunctionChannels {
 protected:
  void Configure() override {
    split_ = true;
    MultiFunctionChannels::Configure();
  }
};
// Both channels of the split DVI output, one per source: the two sources
// share the output's controller, and each view answers its own channel's
// target (the first channel 0x20, the second 0x10, in utility bits).
TEST_F(MultiFunctionSplit, EachViewAnswersItsChannelOfTheSplitOutput) {
  ASSERT_EQ(adapter()->packedPixelDeviceMask, kDevDvi);
  // Child ids 0x10 and 0x20: the DVI output's first and second channel.
  CommitPaths({{0, 0x10}, {1, 0x20}});
  struct Row {
    uint32_t view, device, channel, bits;
  } rows[] = {{0, 0x20, 1, 0x10}, {1, 0x20, 2, 0x200}, {2, 0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.view);
    EXPECT_EQ(adapter()->channelRecords[r.view].device, r.device);
    EXPECT_EQ(adapter()->channelRecords[r.view].channel, r.channel);
    EXPECT_EQ(send({96, r.view}, 4).result, kDone);
    EXPECT_EQ(out()[0], r.bits);
  }
  // The packed-pixel query names each source's channel of the output (its
  // monitor is not configured: nothing found).
  const std::pair<uint32_t, std::vector<uint32_t>> queries[] = {{0, {0, 0, 0, 0, 0, 0, 0x20, 1, 0, 0}},
                                                                {1, {0, 0, 0, 0, 0, 0, 0x20, 2, 1, 0}}};
  for (const auto& [source, answer] : queries) {
    uint32_t in[4] = {source, 640u << 16 | 480, 0, 0};
    std::vector<uint32_t> words(10, 0xAAAAAAAAu);
    const IoAnswer a = ioctl(0x232D20, in, sizeof(in), words.data(), 40);
    EXPECT_EQ(a.status, 0u) << source;
    EXPECT_EQ(a.information, 40u) << source;
    EXPECT_EQ(words, answer) << source;
  }
  // The second channel's source shows through the first controller too.
  EXPECT_EQ(adapter()->gpu.packedRecords[0].view, 0u);
  EXPECT_EQ(adapter()->gpu.packedRecords[1].view, 0u);
  EXPECT_EQ(adapter()->channelSourceMask, 0x3u);
}
}  // namespace
