// The TV and HDTV requests through the I/O-request road: picture controls
// kept per output in the registry and sent to the board's TV encoder, the
// flicker filter under its per-standard value name, sharpness, aperture,
// the standard and HDTV format codes and their configuration, the feature
// states of the filters, the maxima, and malformed requests refused with
// nothing written.
#include <registry_store.h>
#include <ztbios_control.h>

#include "control/tv_settings.h"
#include "control_fixture.h"

namespace {

using ztplat::biosBoard;

class TvIoctl : public ControlTest {
 protected:
  void Configure() override {
    biosBoard().supportedDevices |= CBIOS_DEVICE_TV | CBIOS_DEVICE_HDTV;
    for (uint32_t bit : {CBIOS_DEVICE_TV, CBIOS_DEVICE_HDTV}) {
      ztplat::BiosOutput o;
      o.device = bit;
      o.connected = true;
      o.monitorType = bit == CBIOS_DEVICE_TV ? 0x2 : 0x4;  // a TV and an HDTV set
      biosBoard().outputs.push_back(o);
    }
    // The CRT and the TV lit at start.
    ztplat::regSetDword(key(), "BootPreference", 0x5);
  }
  void TearDown() override {
    ControlTest::TearDown();
    ztplat::biosResetBoard();
  }
  IoAnswer send(uint32_t code, std::vector<uint32_t> in, uint32_t* out = nullptr, uint32_t outLength = 0) {
    return ioctl(code, in.empty() ? nullptr : in.data(), uint32_t(in.size() * 4), out, outLength);
  }
  bool value(const char* name, uint32_t* out) const {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return false;
    std::memcpy(out, v.data.data(), 4);
    return true;
  }
  uint32_t value(const char* name) const {
    uint32_t v = 0xBADu;
    EXPECT_TRUE(value(name, &v)) << name;
    return v;
  }
  void store(const char* name, uint32_t v) { ztplat::regSetDword(key(), name, v); }
  bool printed(const char* text) const { return g_gpuPrinted.find(text) != std::string::npos; }
  // The height of the TV's current mode, which its value names carry.
  uint32_t height() const { return ZtgmTvDeviceResolution(adapter(), &adapter()->deviceContexts[0]) & 0xFFFF; }
  ztplat::BiosTvEncoder& tv() { return biosBoard().tv; }
};

// Each picture control: a set lands in the encoder and under the output's
// value name; a get answers the stored value without asking the encoder;
// the default request restores the encoder's default and stores it.
TEST_F(TvIoctl, PictureControlsReachTheEncoderAndTheRegistry) {
  struct Row {
    uint32_t get, set, def, index;
    const char* name;
    const char* message;
  } rows[] = {
      {0x232450, 0x232454, 0x232458, 0, "TVContrast", "ZtStartIO - SetTvContrast\n"},
      {0x23245C, 0x232460, 0x232464, 1, "TVSaturation", "ZtStartIO - SetTvSaturation\n"},
      {0x232480, 0x232484, 0x232488, 2, "TVHue", "ZtStartIO - SetTvHue\n"},
      {0x23248C, 0x232490, 0x232494, 3, "TVBrightness", "ZtStartIO - SetTvBrightness\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_gpuPrinted.clear();
    EXPECT_EQ(send(r.set, {77}).status, 0u);
    EXPECT_EQ(tv().control[r.index], 77u);
    EXPECT_EQ(value(r.name), 77u);
    EXPECT_TRUE(printed(r.message));
    EXPECT_TRUE(printed("Zt: Setting Tv Control 0x"));
    // The registry answers; the encoder's own value is not asked for.
    tv().control[r.index] = 12;
    uint32_t out = 0;
    IoAnswer a = send(r.get, {}, &out, 4);
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.information, 4u);
    EXPECT_EQ(out, 77u);
    // Before the first display set the encoder's default is answered but
    // not stored.
    tv().controlDefault[r.index] = 41;
    a = send(r.def, {}, &out, 4);
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(out, 41u);
    EXPECT_EQ(tv().control[r.index], 41u);
    EXPECT_EQ(value(r.name), 77u);
  }
  // A value the encoder refuses is not stored.
  EXPECT_EQ(send(0x232454, {101}).status, 87u);
  EXPECT_EQ(value("TVContrast"), 77u);
  EXPECT_TRUE(printed("Zt: ZtgmBiosSetTvControlValue: FAILED\n"));
}

// Without a stored value the encoder's value is answered; the maxima of
// the four controls come back in the order brightness, contrast,
// saturation, hue.
TEST_F(TvIoctl, AbsentValuesComeFromTheEncoderAndMaximaInOrder) {
  tv().control[0] = 63;
  uint32_t out = 0;
  IoAnswer a = send(0x232450, {}, &out, 4);
  EXPECT_EQ(out, 63u);
  uint32_t stored = 0;
  if (value("TVContrast", &stored)) EXPECT_EQ(stored, 63u);
  tv().controlMax[0] = 90, tv().controlMax[1] = 91, tv().controlMax[2] = 92, tv().controlMax[3] = 93;
  uint32_t maxima[4] = {};
  a = send(0x232568, {}, maxima, 16);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 16u);
  EXPECT_EQ(maxima[0], 93u);
  EXPECT_EQ(maxima[1], 90u);
  EXPECT_EQ(maxima[2], 91u);
  EXPECT_EQ(maxima[3], 92u);
}

// The flicker filter: set stores the level under "FlickerFilter" with the
// output, the standard family and the mode height, and the on flag under
// "FlickerFilterStatus"; a refused set puts the previous settings back.
TEST_F(TvIoctl, FlickerFilterIsStoredPerStandardAndRestoredOnFailure) {
  uint32_t out[2] = {};
  const uint32_t lines = height();
  ASSERT_EQ(send(0x232448, {0x0001}, out, 4).status, 0xC01E0303u);
  const std::string ntsc = "FlickerFilterTVNTSC." + std::to_string(lines);
  EXPECT_EQ(send(0x232420, {1, 5}).status, 0u);
  EXPECT_EQ(tv().flickerLevel, 5u);
  EXPECT_EQ(tv().flickerOn, 1u);
  EXPECT_EQ(value(ntsc.c_str()), 5u);
  EXPECT_EQ(value("FlickerFilterStatus"), 1u);
  IoAnswer a = send(0x23241C, {}, out, 8);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 5u);
  // Level 9 is past the encoder's maximum of 7: refused, nothing kept.
  EXPECT_EQ(send(0x232420, {0, 9}).status, 87u);
  EXPECT_EQ(value(ntsc.c_str()), 5u);
  a = send(0x23241C, {}, out, 8);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 5u);
  // The default request restores the encoder's default (on, level 4).
  tv().flickerOn = 0, tv().flickerLevel = 0;
  a = send(0x232498, {}, out, 8);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 4u);
  // A PAL standard keeps its own level.
  ASSERT_EQ(send(0x232448, {0x0002}, out, 4).status, 0xC01E0303u);
  EXPECT_EQ(send(0x232420, {1, 2}).status, 0u);
  EXPECT_EQ(value(("FlickerFilterTVPAL." + std::to_string(lines)).c_str()), 2u);
  EXPECT_EQ(value(ntsc.c_str()), 5u);
}

// Flicker maxima: a maximum of 1 reads 0xFFFFFFFF, then the sharpness
// maximum and the adaptive filter's 256; sharpness and aperture round trips.
TEST_F(TvIoctl, SharpnessApertureAndMaxima) {
  tv().flickerMax = 1;
  tv().sharpnessMax = 6;
  uint32_t out[5] = {};
  IoAnswer a = send(0x23256C, {}, out, 12);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 12u);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 6u);
  EXPECT_EQ(out[2], 256u);

  EXPECT_EQ(send(0x2324A0, {1, 4}).status, 0u);
  EXPECT_EQ(tv().sharpnessOn, 1u);
  EXPECT_EQ(tv().sharpnessLevel, 4u);
  EXPECT_EQ(value("TvSharpness"), 4u);
  EXPECT_EQ(value("TvSharpnessStatus"), 1u);
  a = send(0x23249C, {}, out, 8);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 4u);
  // The default request answers the encoder's default (on, level 3).
  a = send(0x2324A4, {}, out, 8);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 3u);

  EXPECT_EQ(send(0x2324AC, {0x11, 0x22, 0x33, 0x144, 3}).status, 0u);
  EXPECT_EQ(value("TvAperture"), 0x44332211u);
  EXPECT_EQ(value("TvApertureType"), 3u);
  a = send(0x2324A8, {}, out, 20);
  EXPECT_EQ(a.information, 20u);
  EXPECT_EQ(out[0], 0x11u);
  EXPECT_EQ(out[3], 0x44u);
  EXPECT_EQ(out[4], 3u);
}

// Feature states: the luma and chroma filters share the encoder's word and
// each keeps the other's stored value; nonlinear scaling is a value only.
TEST_F(TvIoctl, FilterFeatureStatesKeepEachOther) {
  EXPECT_EQ(send(0x23269C, {0, 0, 0x2000, 1, 0}).status, 0u);
  EXPECT_EQ(tv().filters, 2u);
  store("TVLumaFilterStatus", 1);
  EXPECT_EQ(send(0x23269C, {0, 0, 0x2000, 1, 0}).status, 0u);
  EXPECT_EQ(tv().filters, 3u);
  EXPECT_EQ(value("TVChromaFilterStatus"), 1u);
  EXPECT_EQ(send(0x2326A4, {0, 0, 0x1000, 0}).status, 0u);
  EXPECT_EQ(tv().filters, 2u);
  EXPECT_EQ(value("TVLumaFilterStatus"), 0u);
  EXPECT_EQ(send(0x23269C, {0, 0, 0x10000, 7, 0}).status, 0u);
  EXPECT_EQ(value("ZTGDW_NonlinearScaling"), 7u);
  uint32_t out = 0;
  IoAnswer a = send(0x232698, {0, 0, 0x2000}, &out, 4);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out, 1u);
  a = send(0x232698, {0, 0, 0x10000}, &out, 4);
  EXPECT_EQ(out, 7u);
  a = send(0x232698, {0, 0, 0x8}, &out, 4);
  EXPECT_EQ(a.status, 1u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(a.information, 4u);
  // The encoder refusing the filters leaves the stored value alone.
  tv().failing = 1u << 0x0C;
  EXPECT_EQ(send(0x23269C, {0, 0, 0x1000, 1, 0}).status, 87u);
  EXPECT_EQ(value("TVLumaFilterStatus"), 0u);
}

// The standard and HDTV format codes of the utility; a change goes to the
// encoder and the registry and asks for the mode to be set again.
TEST_F(TvIoctl, StandardCodesAndTheirConfiguration) {
  AdapterContext* a = adapter();
  ASSERT_NE(a->currentDevices & 0x4, 0u);
  uint32_t out = 0;
  IoAnswer r = send(0x232448, {0x0502}, &out, 4);
  EXPECT_EQ(r.status, 0xC01E0303u);
  EXPECT_EQ(out, 0x201u);
  EXPECT_EQ(a->deviceContexts[0].tvFormat, 8u);
  EXPECT_EQ(value("TvTechnology"), 8u);
  EXPECT_EQ(tv().configSet[0] & 0xFF, 8u);
  EXPECT_EQ(tv().configSet[1], 15u);
  r = send(0x232448, {0x0500}, &out, 4);
  EXPECT_EQ(a->deviceContexts[1].tvFormat, 64u);
  EXPECT_EQ(value("HDTVTechnology"), 64u);
  EXPECT_EQ(value("ZTGDW_HDTV_1080P"), 0u);
  EXPECT_EQ(tv().configSet[0], 0x440u);
  r = send(0x232448, {0x0100}, &out, 4);
  EXPECT_EQ(value("ZTGDW_HDTV_1080P"), 1u);
  EXPECT_NE(a->supportedCaps & 0x20000000u, 0u);
  for (uint32_t bad : {0x0B00u, 0x0005u}) {
    out = 0xAB;
    EXPECT_EQ(send(0x232448, {bad}, &out, 4).status, 87u) << bad;
    EXPECT_EQ(out, 0xABu);
  }
  a->deviceContexts[1].tvFormat = 32;
  r = send(0x232444, {}, &out, 4);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(out, 0x302u);
}

// Every TV standard of the utility becomes its technology and is answered
// back as the same code.
TEST_F(TvIoctl, EachTvStandardCodeHasItsTechnology) {
  AdapterContext* a = adapter();
  const uint32_t rows[][2] = {{3, 0}, {1, 4}, {2, 8}, {4, 9}, {13, 10}, {15, 15}};
  for (const auto& k : rows) {
    uint32_t out = 0;
    EXPECT_EQ(send(0x232448, {k[0]}, &out, 4).status, 0xC01E0303u) << k[0];
    EXPECT_EQ(a->deviceContexts[0].tvFormat, k[1]) << k[0];
    EXPECT_EQ(value("TvTechnology"), k[1]) << k[0];
    ASSERT_EQ(send(0x232444, {}, &out, 4).status, 0u);
    EXPECT_EQ(out & 0xFF, k[0]);
  }
}

// Malformed requests: too short, TV not served, an unknown code; each
// answers its status and changes neither the encoder nor the registry.
TEST_F(TvIoctl, MalformedRequestsChangeNothing) {
  struct Row {
    uint32_t code;
    uint32_t inWords, outBytes, status;
  } rows[] = {
      {0x23241C, 0, 4, 122},  {0x232420, 1, 0, 122},  {0x232430, 0, 0, 122}, {0x232448, 1, 0, 122},
      {0x232454, 0, 0, 122},  {0x232450, 0, 2, 122},  {0x2324A0, 1, 0, 122}, {0x2324AC, 4, 0, 122},
      {0x2324A8, 0, 16, 122}, {0x232568, 0, 12, 122}, {0x23256C, 0, 8, 122}, {0x232680, 2, 36, 122},
      {0x232680, 3, 32, 122}, {0x232684, 1, 4, 122},  {0x232688, 2, 0, 122}, {0x23269C, 4, 0, 122},
      {0x2326A4, 3, 0, 122},  {0x232698, 2, 4, 122},  {0x232698, 3, 0, 122}, {0x23268C, 0, 0, 122},
      {0x232430, 1, 0, 87},
  };
  auto encoder = [&] { return std::vector<uint32_t>(reinterpret_cast<uint32_t*>(&tv()),
                                                    reinterpret_cast<uint32_t*>(&tv() + 1)); };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.code << " in " << r.inWords << " out " << r.outBytes);
    const std::vector<uint32_t> before = encoder();
    const std::string registry = ztplat::regSerialize();
    std::vector<uint32_t> in(r.inWords, 9);
    LowBuffer out(64);
    const IoAnswer a = ioctl(r.code, in.empty() ? nullptr : in.data(), uint32_t(in.size() * 4),
                             r.outBytes ? out.bytes() : nullptr, r.outBytes);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.information, 0u);
    EXPECT_TRUE(out.untouchedFrom(0));
    EXPECT_EQ(encoder(), before);
    EXPECT_EQ(ztplat::regSerialize(), registry);
  }
}

}  // namespace

// Without TV support the flicker and support-list requests are not served.
class TvUnsupported : public ControlTest {};
TEST_F(TvUnsupported, RequestsNeedTvSupport) {
  for (uint32_t code : {0x23241Cu, 0x232420u, 0x23256Cu, 0x232680u, 0x232690u}) {
    uint32_t out[9] = {7, 7, 7};
    uint32_t in[3] = {1, 1, 4};
    STATUS_BLOCK st{};
    VIDEO_REQUEST_PACKET p{};
    p.IoControlCode = code;
    p.StatusBlock = &st;
    p.InputBuffer = in;
    p.InputBufferLength = 12;
    p.OutputBuffer = out;
    p.OutputBufferLength = 36;
    ztplat::dxgkDispatchIoRequest(hAdapter_, 0, &p);
    EXPECT_EQ(static_cast<uint32_t>(st.Status), 1u) << std::hex << code;
    EXPECT_EQ(out[0], 7u);
  }
}

namespace {

class TvGeometry : public TvIoctl {
 protected:
  std::string suffix() const { return "TVNTSC." + std::to_string(height()); }
  uint32_t factor() const { return value(("ContractionFactor" + suffix()).c_str()); }
  // A mode set of view 0 through the legacy set-mode request, showing the TV.
  void setTvMode(uint32_t width, uint32_t height) {
    uint32_t r[24] = {};
    r[0] = 32, r[2] = width, r[3] = height, r[5] = 6000, r[7] = 0;
    r[10] = 0x4, r[11] = width << 16 | height, r[12] = 6000;
    ioctl(0x23040C, r, sizeof(r), nullptr, 0);
  }
};

// The HDTV shown: a standard request reads its stored format and signal
// again ("HDTVTechnology", "HDTVSignal"); without a stored format the
// encoder's configuration answers.
TEST_F(TvGeometry, TheShownHdtvsStoredFormatAndSignalAreReadAgain) {
  uint32_t r[24] = {};
  r[0] = 32, r[2] = 1280, r[3] = 720, r[5] = 6000;
  r[10] = kDevHdtv, r[11] = 1280u << 16 | 720, r[12] = 6000;
  ASSERT_EQ(ioctl(0x23040C, r, sizeof(r), nullptr, 0).status, 0u);
  store("HDTVTechnology", 160);
  store("HDTVSignal", 32);
  uint32_t out = 0;
  ASSERT_EQ(send(0x232444, {}, &out, 4).status, 0u);
  EXPECT_EQ(out >> 8, 8u) << "720P_50HZ";
  EXPECT_EQ(adapter()->deviceContexts[1].tvFormat, 160u);
  ASSERT_EQ(send(0x232684, {0, 64}, &out, 4).status, 0u);
  EXPECT_EQ(out, 32u);
}

// Contraction: the encoder's maxima, a set with the ratio free and then
// locked (the horizontal level follows the vertical one), the levels and
// the status stored under the output's standard and mode height, and the
// default request taking the encoder's defaults.
TEST_F(TvGeometry, ContractionLevelsAndTheRatioLock) {
  uint32_t out[4] = {};
  IoAnswer a = send(0x2324CC, {}, out, 8);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(out[0], 5u);
  EXPECT_EQ(out[1], 5u);

  EXPECT_EQ(send(0x2324C4, {3, 0, 4}).status, 0u);
  EXPECT_EQ(tv().contractionX, 4u);
  EXPECT_EQ(tv().contractionY, 3u);
  EXPECT_EQ(tv().contractionStatus, 0u);
  EXPECT_EQ(factor(), 0x30004u);
  a = send(0x2324C0, {}, out, 12);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 12u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], 4u);

  // The status changes to locked: stored, and X takes Y's level.
  EXPECT_EQ(send(0x2324C4, {2, 1, 5}).status, 0u);
  EXPECT_EQ(value(("ContractionStatus" + suffix()).c_str()), 1u);
  EXPECT_EQ(tv().contractionX, 2u);
  EXPECT_EQ(tv().contractionY, 2u);
  EXPECT_EQ(tv().contractionStatus, 1u);
  EXPECT_EQ(factor(), 0x20002u);
  // Locked stays locked: X follows again.
  EXPECT_EQ(send(0x2324C4, {4, 1, 1}).status, 0u);
  EXPECT_EQ(factor(), 0x40004u);
  // Levels past the encoder's maxima are refused and not stored.
  EXPECT_EQ(send(0x2324C4, {6, 1, 6}).status, 87u);
  EXPECT_EQ(factor(), 0x40004u);

  a = send(0x2324C8, {}, out, 12);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 1u);
  EXPECT_EQ(out[2], 3u);
  EXPECT_EQ(factor(), 0x30003u);
}

// Positions: the encoder's range made symmetric around its default, the
// utility's offsets turned into the position the library gets and the
// registry keeps, and offsets past the range refused with nothing changed.
TEST_F(TvGeometry, PositionRangeAndOffsets) {
  biosBoard().tvPosition = CBiosTvPosition{36, 2, 8, 16, 0, 8, 12, 6, 8};
  // X: min(16 - 8, 8 - 2) = 6 gives 2..14; Y: min(4, 8) = 4 gives 4..12.
  EXPECT_EQ(send(0x232574, {1, 3, 1, 5}).status, 0u);
  // X = 2 + 3 = 5 and Y = 12 - 5 = 7: the encoder's offsets from its own
  // minima 2 and 0.
  EXPECT_EQ(biosBoard().tvPosition.XOffset, 3u);
  EXPECT_EQ(biosBoard().tvPosition.YOffset, 7u);
  EXPECT_EQ(value(("Position" + suffix()).c_str()), 0x50007u);
  uint32_t out[4] = {};
  IoAnswer a = send(0x232570, {}, out, 16);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 16u);
  EXPECT_EQ(out[0], 13u);
  EXPECT_EQ(out[1], 3u);
  EXPECT_EQ(out[2], 9u);
  EXPECT_EQ(out[3], 5u);
  EXPECT_TRUE(printed("Get-X1:3\n"));
  // Offsets at the ends of the ranges (12 and 8) reach the maxima 14 and
  // Y's minimum 4.
  EXPECT_EQ(send(0x232574, {1, 12, 1, 8}).status, 0u);
  EXPECT_EQ(value(("Position" + suffix()).c_str()), 0xE0004u);
  EXPECT_EQ(send(0x232574, {1, 3, 1, 5}).status, 0u);
  // X 13 is past the range of 12: refused.
  const std::string registry = ztplat::regSerialize();
  EXPECT_EQ(send(0x232574, {1, 13, 1, 0}).status, 1u);
  EXPECT_EQ(ztplat::regSerialize(), registry);
  EXPECT_EQ(biosBoard().tvPosition.XOffset, 3u);
  // Both flags clear: the default position (8, 8).
  EXPECT_EQ(send(0x232574, {0, 0, 0, 0}).status, 0u);
  a = send(0x232570, {}, out, 16);
  EXPECT_EQ(out[1], 6u);
  EXPECT_EQ(out[3], 4u);
}

// Settings made through the requests outlive a power cycle of the adapter:
// the encoder, back at its own defaults after the chip's POST, gets the
// stored contraction, position and ratio lock again at the next mode set.
TEST_F(TvGeometry, SettingsOutliveAPowerCycleAndReturnWithTheNextModeSet) {
  setTvMode(640, 480);
  ASSERT_EQ(height(), 480u);
  ASSERT_EQ(send(0x2324C4, {3, 0, 4}).status, 0u);
  biosBoard().tvPosition = CBiosTvPosition{36, 2, 8, 16, 0, 8, 12, 6, 8};
  ASSERT_EQ(send(0x232574, {1, 3, 1, 5}).status, 0u);
  ASSERT_EQ(value("PositionTVNTSC.480"), 0x50007u);
  ASSERT_EQ(tv().contractionStatus, 0u);
  for (DEVICE_POWER_STATE state : {PowerDeviceD3, PowerDeviceD0})
    ASSERT_EQ(ztplat::dxgkSetPowerState(dxgk_, 0xFFFFFFFFu, state, PowerActionNone), STATUS_SUCCESS);
  ASSERT_EQ(tv().contractionX, 3u);
  ASSERT_EQ(tv().contractionStatus, 1u);
  ASSERT_EQ(biosBoard().tvPosition.XOffset, 8u);
  setTvMode(640, 480);
  EXPECT_EQ(tv().contractionX, 4u);
  EXPECT_EQ(tv().contractionY, 3u);
  EXPECT_EQ(tv().contractionStatus, 0u);
  EXPECT_EQ(biosBoard().tvPosition.XOffset, 3u);
  EXPECT_EQ(biosBoard().tvPosition.YOffset, 7u);
}

// The contraction ratio lock: a stored lock is taken again when the TV's
// controller is set; without one the encoder's default lock (1) is taken
// and stored.
TEST_F(TvGeometry, TheStoredRatioLockIsTakenAgainAtEachModeSet) {
  setTvMode(640, 480);
  ASSERT_EQ(height(), 480u);
  const std::string name = "ContractionStatus" + suffix();
  EXPECT_EQ(value(name.c_str()), 1u) << "the encoder's default lock, stored";
  struct Row {
    uint32_t stored, status;
  };
  for (const Row& k : {Row{0, 0}, Row{1, 1}, Row{0, 0}}) {
    store(name.c_str(), k.stored);
    tv().contractionStatus = 1 - k.status;
    setTvMode(640, 480);
    uint32_t out[3] = {};
    ASSERT_EQ(send(0x2324C0, {}, out, 12).status, 0u);
    EXPECT_EQ(out[1], k.status) << k.stored;
    EXPECT_EQ(value(name.c_str()), k.stored);
  }
}

// After a mode set the TV's stored contraction and position go to the
// encoder again; a stored position outside the range gives the defaults.
TEST_F(TvGeometry, StoredSettingsAreAppliedAgainAfterAModeSet) {
  setTvMode(640, 480);
  ASSERT_EQ(height(), 480u) << g_gpuPrinted;
  store("ContractionFactorTVNTSC.480", 0x10004);
  store("PositionTVNTSC.480", 0x0A0006);
  tv().contractionX = tv().contractionY = 0;
  setTvMode(640, 480);
  EXPECT_EQ(tv().contractionX, 4u);
  EXPECT_EQ(tv().contractionY, 1u);
  EXPECT_EQ(biosBoard().tvPosition.XOffset, 10u);
  EXPECT_EQ(biosBoard().tvPosition.YOffset, 6u);
  // One level past its maximum (X 9 of 5) gives both defaults, the levels
  // the encoder had at the first mode set: its own defaults (3, 3), which
  // the default ratio lock restored there, no lock being stored.
  store("ContractionFactorTVNTSC.480", 0x10009);
  setTvMode(640, 480);
  EXPECT_EQ(tv().contractionX, 3u);
  EXPECT_EQ(tv().contractionY, 3u);
  // Levels at the maxima the encoder reports (5, 5) are kept.
  uint32_t maxima[2] = {};
  ASSERT_EQ(send(0x2324CC, {}, maxima, 8).status, 0u);
  ASSERT_EQ(maxima[0], 5u);
  ASSERT_EQ(maxima[1], 5u);
  store("ContractionFactorTVNTSC.480", 0x50005);
  setTvMode(640, 480);
  EXPECT_EQ(tv().contractionX, 5u);
  EXPECT_EQ(tv().contractionY, 5u);
  // Levels above the encoder's maxima and a position outside the range
  // give the defaults.
  store("ContractionFactorTVNTSC.480", 0x90009);
  store("PositionTVNTSC.480", 0x200003);
  setTvMode(640, 480);
  EXPECT_EQ(biosBoard().tvPosition.XOffset, 8u);
  EXPECT_EQ(biosBoard().tvPosition.YOffset, 8u);
}

}  // namespace

namespace {

constexpr uint8_t kVideoParametersGuid[16] = {0x61, 0x20, 0xC6, 0x02, 0x97, 0x10, 0xD1, 0x11,
                                              0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E};

class TvVideoParameters : public TvIoctl {
 protected:
  // The 356-byte structure with the command and the words from dwFlags on.
  IoAnswer parameters(uint32_t command, std::vector<uint32_t> fromFlags, uint32_t* out) {
    uint32_t in[89] = {};
    std::memcpy(in, kVideoParametersGuid, sizeof(kVideoParametersGuid));
    in[5] = command;
    for (size_t i = 0; i < fromFlags.size(); ++i) in[6 + i] = fromFlags[i];
    return ioctl(0x230020, in, sizeof(in), out, 356);
  }
};

// The get on a lit NTSC TV: mode, standards, the largest unscaled size, the
// fixed brightness and contrast of the 0x900F family, the flicker level in
// per mille of the encoder's range, the contraction levels as overscans and
// the position; on PAL the standard and the unscaled size follow.
TEST_F(TvVideoParameters, GetReportsTheTvSettings) {
  uint32_t maxima[3] = {};
  send(0x23256C, {}, maxima, 12);  // the flicker maximum, 7
  ASSERT_EQ(send(0x232420, {1, 3}).status, 0u);
  uint32_t out[89] = {};
  ASSERT_EQ(send(0x232448, {0x0001}, out, 4).status, 0xC01E0303u);  // NTSC, technology 4
  IoAnswer a = parameters(1, {}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 356u);
  EXPECT_EQ(out[6], 0xFFu);        // dwFlags
  EXPECT_EQ(out[7], 1u);           // dwMode: graphics with the flicker filter on
  EXPECT_EQ(out[8], 0x1u);         // dwTVStandard: NTSC-M for technology 4
  EXPECT_EQ(out[9], 3u);           // dwAvailableModes
  EXPECT_EQ(out[10], 0x107u);      // dwAvailableTVStandard
  EXPECT_EQ(out[11], 500u);        // 3 * 1000 / (7 - 1)
  EXPECT_EQ(out[12], 875u);        // the encoder's levels 2 and 2
  EXPECT_EQ(out[13], 875u);
  EXPECT_EQ(out[14], 640u);
  EXPECT_EQ(out[15], 480u);
  EXPECT_EQ(out[18], 0u);
  EXPECT_EQ(out[19], 28u);
  ASSERT_EQ(send(0x232448, {0x0002}, out, 4).status, 0xC01E0303u);  // PAL, technology 8
  a = parameters(1, {}, out);
  EXPECT_EQ(out[8], 0x4u);
  EXPECT_EQ(out[14], 800u);
  EXPECT_EQ(out[15], 600u);
}

// The set applies the flagged fields: standard, flicker filter, overscans
// as contraction levels (875 -> 2, 917 -> 5), brightness in per cent of the
// encoder's range; a position outside the range changes nothing.
TEST_F(TvVideoParameters, SetAppliesTheFlaggedFields) {
  uint32_t out[89] = {};
  send(0x23256C, {}, out, 12);  // the flicker maximum, 7
  //                         flags  mode std    avail avStd ff    osX  osY  muX muY posX posY bright contrast
  IoAnswer a = parameters(2, {0x6E, 0,   0x4,   0,    0,    1000, 875, 917, 0,  0,  99,  99,  50,    0}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(adapter()->deviceContexts[0].tvFormat, 8u);
  EXPECT_EQ(value("TvTechnology"), 8u);
  EXPECT_EQ(tv().flickerOn, 1u);
  EXPECT_EQ(tv().flickerLevel, 7u);
  EXPECT_EQ(tv().contractionX, 2u);
  EXPECT_EQ(tv().contractionY, 5u);
  EXPECT_EQ(tv().contractionStatus, 0u);
  EXPECT_EQ(tv().control[3], 50u);
  EXPECT_EQ(value("TVBrightness"), 50u);
  // Only a position outside the range: nothing changes, and success.
  const std::string registry = ztplat::regSerialize();
  const CBiosTvPosition before = biosBoard().tvPosition;
  a = parameters(2, {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 99}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(ztplat::regSerialize(), registry);
  EXPECT_EQ(biosBoard().tvPosition.XOffset, before.XOffset);
}

// The standard and HDTV format tables of the utility and the HDTV formats'
// sizes, scan and rates.
TEST(TvFormats, ConversionTables) {
  struct Format {
    uint32_t format, resolution;
    BOOLEAN interlaced;
    uint32_t refresh;
  } formats[] = {{0, 0x7800438, 0, 60},   {16, 0x7800438, 1, 60},  {32, 0x50002D0, 0, 60}, {48, 0x2D001E0, 0, 60},
                 {64, 0x2D001E0, 1, 60},  {128, 0x7800438, 0, 50}, {144, 0x7800438, 1, 50}, {160, 0x50002D0, 0, 50},
                 {176, 0x2D00240, 0, 50}, {192, 0x2D00240, 1, 50}, {200, 0x2D001E0, 0, 60}};
  for (const Format& f : formats) {
    EXPECT_EQ(ZtgmGetHdtvResolution(nullptr, f.format), f.resolution) << f.format;
    EXPECT_EQ(ZtgmIsHdtvInterlaced(nullptr, f.format), f.interlaced) << f.format;
    EXPECT_EQ(ZtgmGetHdtvRefreshRate(nullptr, f.format), f.refresh) << f.format;
  }
  const uint32_t moves[][2] = {{0x40, 0x800000},  {0x80, 0x80000},  {0x100, 0x100000}, {0x200, 0x200000},
                               {0x400, 0x400000}, {0x800, 0x40000}, {0x1000, 0x4000},  {0x2000, 0x8000},
                               {0x4000, 0x10000}, {0x8000, 0x20000}, {0x3F, 0}};
  for (const auto& m : moves) EXPECT_EQ(ZtgmHdtvFormatsToUtilityBits(nullptr, m[0]), m[1]) << std::hex << m[0];
  struct Size {
    uint32_t device, width, height, packed;
  } sizes[] = {{0x8, 1281, 720, 0x7800438}, {0x8, 1280, 721, 0x7800438}, {0x8, 1280, 720, 0x50002D0},
               {0x8, 721, 480, 0x50002D0},  {0x8, 720, 480, 0x2D001E0},  {0x8, 720, 481, 0x2D00240},
               {0x4, 1024, 768, 0x4000300}, {0x4, 1024, 767, 0x3200258}, {0x4, 800, 601, 0x3200258},  {0x4, 800, 600, 0x3200258},
               {0x4, 720, 480, 0x28001E0},  {0x4, 640, 480, 0x28001E0},  {0x4, 320, 240, 0x14000F0},
               {0x1, 640, 480, 0}};
  for (const Size& s : sizes)
    EXPECT_EQ(ZtgmGetTvOutputResolution(nullptr, s.device, s.width, s.height), s.packed)
        << s.device << " " << s.width << "x" << s.height;
}

// A partly stored sharpness asks the encoder; a stored luma value of 0
// leaves the luma bit clear.
TEST_F(TvIoctl, PartialValuesAndAZeroFilterValue) {
  uint32_t out[9] = {};
  IoAnswer a{};

  store("TvSharpness", 1);
  tv().sharpnessLevel = 4, tv().sharpnessOn = 1;
  a = send(0x23249C, {}, out, 8);
  EXPECT_EQ(out[1], 4u) << "the encoder's level, the status value being absent";

  store("TVLumaFilterStatus", 0);
  EXPECT_EQ(send(0x23269C, {0, 0, 0x2000, 1, 0}).status, 0u);
  EXPECT_EQ(tv().filters, 2u);
}

}  // namespace

namespace {

// The output type (the connector's signal) of the TV and, by the utility's
// device bits 4 and 64, of the TV or the HDTV: sent to the encoder with the
// standard and stored as "TvSignal".
TEST_F(TvIoctl, OutputTypesReachTheEncoderAndTheRegistry) {
  struct Row {
    uint32_t type, signal;
  } rows[] = {{2, 1}, {4, 3}, {5, 2}, {3, 0}};
  uint32_t out = 0;
  ASSERT_EQ(send(0x232448, {0x0001}, &out, 4).status, 0xC01E0303u);  // technology 4
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(send(0x232430, {r.type}).status, 0u);
    EXPECT_EQ(tv().configSet[0], r.signal << 8 | 4u);
    EXPECT_EQ(value("TvSignal"), r.signal);
    out = 0xAB;
    IoAnswer a = send(0x23242C, {}, &out, 4);
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.information, 4u);
    EXPECT_EQ(out, r.signal);
    a = send(0x232684, {0, 4}, &out, 4);
    EXPECT_EQ(out, r.signal);
  }
  const std::string registry = ztplat::regSerialize();
  EXPECT_EQ(send(0x232430, {6}).status, 87u);
  EXPECT_EQ(ztplat::regSerialize(), registry);
  // The HDTV's signal by its utility bit 64.
  EXPECT_EQ(send(0x232688, {0, 2, 64}).status, 0u);
  IoAnswer a = send(0x232684, {0, 64}, &out, 4);
  EXPECT_EQ(out, 2u);
  a = send(0x232684, {0, 4}, &out, 4);
  EXPECT_EQ(out, 0u) << "the TV's signal stays";
  a = send(0x232684, {0, 5}, &out, 4);
  EXPECT_EQ(out, 0u);
}

// An HDTV output lit with the CRT: after a mode set on it its stored picture
// controls go to the encoder again.
class HdtvOutput : public TvIoctl {
 protected:
  void Configure() override {
    TvIoctl::Configure();
    ztplat::regSetDword(key(), "BootPreference", 0x9);
  }
};
TEST_F(HdtvOutput, StoredControlsAreAppliedAgainAfterAModeSet) {
  ASSERT_NE(adapter()->currentDevices & 0x8, 0u);
  store("HDTVContrast", 33);
  store("HDTVHue", 21);
  uint32_t r[24] = {};
  r[0] = 32, r[2] = 720, r[3] = 480, r[5] = 6000, r[7] = 0;
  r[10] = 0x8, r[11] = 720u << 16 | 480u, r[12] = 6000;
  ioctl(0x23040C, r, sizeof(r), nullptr, 0);
  EXPECT_EQ(tv().control[0], 33u);
  EXPECT_EQ(tv().control[2], 21u);
  EXPECT_TRUE(printed("Zt: Entering ZtgmRestoreTvControlValue.\n"));
}

}  // namespace

namespace {

// The mode flag: graphics turns the flicker filter on at level 7 with the
// deepest locked contraction, playback turns both off; a full brightness
// stops one below the encoder's maximum; switching the lit TV off goes to
// the display-control request, which keeps the other lit devices as the
// ones to light, and answers its status.
TEST_F(TvVideoParameters, ModeFlagAndBrightnessLimit) {
  uint32_t out[89] = {};
  IoAnswer a = parameters(2, {0x1, 1}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(tv().flickerOn, 1u);
  EXPECT_EQ(tv().flickerLevel, 7u);
  EXPECT_EQ(tv().contractionX, 5u);
  EXPECT_EQ(tv().contractionY, 5u);
  EXPECT_EQ(tv().contractionStatus, 1u);
  a = parameters(2, {0x1, 2}, out);
  EXPECT_EQ(tv().flickerOn, 0u);
  EXPECT_EQ(tv().flickerLevel, 0u);
  EXPECT_EQ(tv().contractionX, 0u);
  EXPECT_EQ(tv().contractionY, 0u);
  //                   flags mode std avail avStd ff osX osY muX muY posX posY bright
  a = parameters(2, {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}, out);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(tv().control[3], 99u);
  const uint32_t lit = adapter()->currentDevices;
  ASSERT_NE(lit & kDevTv, 0u);
  adapter()->control.requestedDevices = 0;
  a = parameters(2, {0x1, 0}, out);
  EXPECT_EQ(a.status, 0u) << "the display-control request's answer";
  EXPECT_EQ(adapter()->control.requestedDevices, lit & ~kDevTv);
}

// Stored sharpness values answer the get without the encoder.
TEST_F(TvIoctl, StoredSharpnessAnswersTheGet) {
  store("TvSharpness", 2);
  store("TvSharpnessStatus", 1);
  tv().sharpnessLevel = 5, tv().sharpnessOn = 0;
  uint32_t out[2] = {};
  EXPECT_EQ(send(0x23249C, {}, out, 8).status, 0u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 2u);
}

}  // namespace

namespace {

// Feature support words of the TV on this chip (generic id 13), and the
// adaptive flicker filter requests that answer success and change nothing.
TEST_F(TvIoctl, FeatureSupportAndTheAdaptiveFilter) {
  ASSERT_EQ(adapter()->genericChipId, 13u);
  uint32_t out[2] = {0xAB, 0xAB};
  IoAnswer a = send(0x23268C, {}, out, 4);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 4u);
  EXPECT_EQ(out[0], 0x31C3u);
  EXPECT_EQ(ZtgmGetTvFeatureSupport(adapter(), 0x8), 0x740C0u);
  EXPECT_EQ(ZtgmGetTvFeatureSupport(adapter(), 0x1), 0u);
  adapter()->genericChipId = 14;
  EXPECT_EQ(ZtgmGetTvFeatureSupport(adapter(), 0x4), 0x1C1u);
  EXPECT_EQ(ZtgmGetTvFeatureSupport(adapter(), 0x8), 0x24080u);
  adapter()->genericChipId = 13;
  const std::string registry = ztplat::regSerialize();
  out[0] = out[1] = 0xAB;
  a = send(0x232690, {}, out, 8);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(out[0], 0xABu);
  EXPECT_EQ(send(0x232694, {1, 2, 3}).status, 0u);
  EXPECT_EQ(ztplat::regSerialize(), registry);
}

}  // namespace

namespace {

// The TV-format request (0x232C54) answers the scale factors x 1000 of the
// HDTV's shrink steps, which its mode set leaves (it takes custom modes):
// 8 over the horizontal step, and with the contraction ratio locked the
// view's height over width in eighths (integer) over the vertical step, else 1; without
// the adapter's shrink support (0x400) each multiplied by its step. Eight
// bytes; a device without steps, no device or two, and short buffers are
// refused with nothing written.
constexpr uint32_t kFill = 0xA5A5A5A5u;

TEST_F(TvGeometry, TvFormatScaleFactorsOfTheShrinkSteps) {
  AdapterContext* a = adapter();
  const uint32_t features = a->featureFlags;
  ASSERT_NE(features & 0x400u, 0u);
  struct Row {
    uint32_t width, height;
    bool fixedStep, shrinkSupport, locked;
    uint32_t x, y;
  };
  const Row rows[] = {
      {1280, 720, true, true, false, 4000, 1000},  // steps 2 and 2
      {1280, 720, true, true, true, 4000, 2000},   // 8 x 720 / 1280 = 4
      {1024, 768, true, true, true, 4000, 3000},   // 6
      {1280, 720, true, false, true, 8000, 4000},
      {1280, 720, false, true, false, 400, 1000},  // steps 20 and 11.25
      {1280, 720, false, true, true, 400, 355},
      {640, 480, false, true, true, 800, 800},     // steps 10 and 7.5
      {640, 480, false, false, true, 8000, 6000},
      {720, 480, false, true, true, 500, 468},     // steps 16 and 10.67: 5 / 10.67
      {1024, 768, false, false, false, 8000, 12000},  // steps 16 and 12
  };
  DeviceContext* hdtv = ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv);
  for (const Row& k : rows) {
    a->featureFlags = k.fixedStep ? (features | 0x1000u) : (features & ~0x1000u);
    uint32_t r[24] = {};
    r[0] = 32, r[2] = k.width, r[3] = k.height, r[5] = 6000;
    r[10] = kDevHdtv, r[11] = k.width << 16 | k.height, r[12] = 6000;
    ASSERT_EQ(ioctl(0x23040C, r, sizeof(r), nullptr, 0).status, 0u);
    if (!k.shrinkSupport) a->featureFlags &= ~0x400u;
    // The ratio lock as the contraction status request leaves it.
    ZtgmTvSettingsOf(a, hdtv)->contraction.status = k.locked ? 1 : 0;
    uint32_t out[3] = {kFill, kFill, kFill};
    const IoAnswer got = send(0x232C54, {0, 0x40, 0}, out, 8);
    EXPECT_EQ(got.status, 0u) << k.width << (k.fixedStep ? " fixed" : "");
    EXPECT_EQ(got.information, 8u);
    EXPECT_EQ(out[0], k.x) << k.width << (k.fixedStep ? " fixed" : "") << (k.locked ? " locked" : "");
    EXPECT_EQ(out[1], k.y) << k.width << (k.fixedStep ? " fixed" : "") << (k.locked ? " locked" : "");
    EXPECT_EQ(out[2], kFill);
  }
  a->featureFlags = features;

  struct Refused {
    const char* what;
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
  };
  const Refused refused[] = {
      {"no device", {0, 0, 0}, 8, 87},
      {"two devices", {0, 0x40 | 0x1, 0}, 8, 87},
      {"the TV, without shrink steps", {0, 0x4, 0}, 8, 87},
      {"a bit of no device", {0, 0x80000000u, 0}, 8, 87},
      {"short input", {0, 0x40}, 8, 122},
      {"short output", {0, 0x40, 0}, 4, 122},
  };
  for (const Refused& k : refused) {
    uint32_t out[3] = {kFill, kFill, kFill};
    const IoAnswer got = send(0x232C54, k.in, out, k.outBytes);
    EXPECT_EQ(got.status, k.status) << k.what;
    EXPECT_EQ(got.information, 0u) << k.what;
    EXPECT_EQ(out[0], kFill) << k.what;
    EXPECT_EQ(out[1], kFill) << k.what;
  }
}

}  // namespace
