// The control utility's smaller escapes through the escape DDI: the
// capability query, the handshake, the overlay colour settings (kept in the
// registry), the performance stamp, the gamma, gray-scale and CRT
// calibration forwarders, and the colour enhancement settings.
#include <registry_store.h>

#include "control_fixture.h"

namespace {

using UtilityEscapes = ControlTest;

constexpr uint32_t kSupported = 0x40000001u;
constexpr uint32_t kRefused = 0x40000000u;
constexpr uint32_t kNotImplemented = 0xFFFFFFFFu;

// The DWORD value `name` under the adapter's key; -1 when it is absent.
int64_t registryDword(const std::string& key, const char* name) {
  ztplat::RegValue v;
  if (!ztplat::regGetValue(key, name, &v) || v.data.size() != 4) return -1;
  uint32_t value;
  std::memcpy(&value, v.data.data(), 4);
  return value;
}

// Sends utility escape `code` with the given input words; the output is
// `outBytes` long (0: none). Returns the result word.
struct Sent {
  uint32_t result;
  uint32_t outputLength;
};

class UtilitySender : public ControlTest {
 protected:
  Sent send(uint32_t code, std::vector<uint32_t> words, uint32_t outBytes, uint32_t inBytes = 0) {
    in_ = std::make_unique<LowBuffer>(4096, 0);
    out_ = std::make_unique<LowBuffer>(4096);
    std::memcpy(in_->bytes(), words.data(), words.size() * 4);
    UtilEscape h = header(code, *in_, inBytes ? inBytes : static_cast<uint32_t>(words.size() * 4),
                          outBytes ? out_.get() : nullptr, outBytes);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    return {h.code, h.outputLength};
  }
  uint32_t* out() const { return out_->words(); }
  std::unique_ptr<LowBuffer> in_, out_;
};

using CapsQuery = UtilitySender;

TEST_F(CapsQuery, EachQueriedCodeAnswersSupportedOrNot) {
  adapter()->osVersion = 0x600;
  struct Row {
    uint32_t code;
    uint32_t result;
  };
  const Row rows[] = {
      {0x3000, kSupported}, {0x303D, kSupported}, {0x3100, kSupported}, {0x3110, kSupported},
      {0x3003, kSupported}, {0x2884, kSupported}, {0x3200, kSupported}, {0x304D, kSupported},
      {0x300C, kRefused},   {0x0008, kRefused},   {0x4004, kRefused},   {0x1234, kRefused},
  };
  for (const Row& r : rows) EXPECT_EQ(send(0x0008, {r.code}, 4).result, r.result) << std::hex << r.code;
  // Packed-pixel support decides the gray-scale code.
  adapter()->featureByte |= kFeaturePackedPixel;
  EXPECT_EQ(send(0x0008, {0x5000}, 4).result, kSupported);
  adapter()->featureByte &= static_cast<uint8_t>(~kFeaturePackedPixel);
  EXPECT_EQ(send(0x0008, {0x5000}, 4).result, kRefused);
  // A query without its code word is refused.
  EXPECT_EQ(send(0x0008, {0x3000}, 4, 2).result, kRefused);
  EXPECT_TRUE(out_->untouchedFrom(0));
}

// Registry values that switch codes on and off.
TEST_F(CapsQuery, RegistryValuesDecideCalibrationAndStereo) {
  adapter()->osVersion = 0x600;
  struct Row {
    const char* name;
    int64_t value;  // -1: absent
    uint32_t code;
    uint32_t result;
  };
  const Row rows[] = {
      {"bSupportCRTCalibration", 1, 0x300C, kSupported}, {"bSupportCRTCalibration", 2, 0x300C, kRefused},
      {"bSupportCRTCalibration", 0, 0x300C, kRefused},   {"ZTGDW_StereoSupport", -1, 0x304D, kSupported},
      {"ZTGDW_StereoSupport", 1, 0x304D, kSupported},    {"ZTGDW_StereoSupport", 0, 0x304D, kRefused},
      {"ZTGDW_StereoSupport", 2, 0x304D, kRefused},
  };
  for (const Row& r : rows) {
    if (r.value < 0) {
      ztplat::regDeleteValue(key(), r.name);
    } else {
      ztplat::regSetDword(key(), r.name, static_cast<uint32_t>(r.value));
    }
    EXPECT_EQ(send(0x0008, {r.code}, 4).result, r.result) << r.name << " " << r.value;
  }
  // Stereo is never offered on 0x601.
  adapter()->osVersion = 0x601;
  ztplat::regSetDword(key(), "ZTGDW_StereoSupport", 1);
  EXPECT_EQ(send(0x0008, {0x304D}, 4).result, kRefused);
}

// On 0x601 the multi-function escape is offered once the utility said it
// knows 0x601; a handshake with another word falls back to 0x600.
TEST_F(CapsQuery, HandshakeDecidesTheMultiFunctionEscape) {
  adapter()->osVersion = 0x601;
  EXPECT_EQ(send(0x0008, {0x3000}, 4).result, kRefused);
  EXPECT_EQ(send(0x3003, {1, 0x60001, 0}, 0).result, kSupported);
  EXPECT_EQ(adapter()->control.utilityOsVersion, 0x601u);
  EXPECT_EQ(send(0x0008, {0x3000}, 4).result, kSupported);

  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x3003, {1, 0x70000, 0x1234}, 0).result, kSupported);
  EXPECT_EQ(adapter()->control.utilityOsVersion, 0x600u);
  EXPECT_NE(g_gpuPrintedErrors.find("ulUtilSupportedOSVer = 70000, ulUtilSupportedWDDMVer = 1234.\n"),
            std::string::npos);
  EXPECT_EQ(send(0x0008, {0x3000}, 4).result, kRefused);
  EXPECT_EQ(send(0x3003, {1, 0x60000, 0}, 0).result, kSupported);
  EXPECT_EQ(adapter()->control.utilityOsVersion, 0x600u);

  // Another sub-command changes nothing; a short input is refused.
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x3003, {2, 0x60001, 0}, 0).result, kSupported);
  EXPECT_EQ(g_gpuPrintedErrors, "ZtgEscSupportFunction, not supported sub ID.\n");
  EXPECT_EQ(send(0x3003, {1, 0x60001}, 0).result, kRefused);
  EXPECT_EQ(adapter()->control.utilityOsVersion, 0x600u);
}

// The gamma code is offered once gamma support was initialised: the query
// asks the gamma IOCTL, and only its success sets the bit.
TEST_F(CapsQuery, GammaIsOfferedOnlyAfterItsInitialisationSucceeds) {
  adapter()->activatedCaps &= ~0x100000u;
  adapter()->supportedCaps |= 0x100000u;
  const char* kInit = "ZtStartIO - Init Gamma Support\n";
  g_gpuPrinted.clear();
  EXPECT_EQ(send(0x0008, {0x3002}, 4).result, kRefused);
  EXPECT_NE(g_gpuPrinted.find(kInit), std::string::npos);
  EXPECT_EQ(adapter()->activatedCaps & 0x100000u, 0u);
  adapter()->activatedCaps |= 0x100000u;
  g_gpuPrinted.clear();
  EXPECT_EQ(send(0x0008, {0x3002}, 4).result, kSupported);
  EXPECT_EQ(g_gpuPrinted.find(kInit), std::string::npos);
}

using OverlayColour = UtilitySender;

TEST_F(OverlayColour, SubFunctionsAnswerAndStoreTheirValues) {
  // Defaults read at start.
  EXPECT_EQ(send(0x2884, {3}, 16).result, kSupported);
  EXPECT_EQ(std::vector<uint32_t>(out(), out() + 4), (std::vector<uint32_t>{750, 10000, 0, 10000}));

  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t result;
    std::vector<uint32_t> reply;  // the output words written
    uint32_t outputLength;
  };
  const Row rows[] = {
      {{0}, 4, kSupported, {1}, 4},
      {{1}, 4, kSupported, {2}, 4},
      {{4, 0, 100, 200, 300, 400}, 0, kSupported, {}, 0},
      {{3}, 16, kSupported, {100, 200, 300, 400}, 16},
      {{6, 0}, 4, kSupported, {0}, 4},
      {{8, 0x10 | 0x40 | 0x2}, 0, kSupported, {}, 0},
      {{7, 0}, 4, kSupported, {0x52}, 4},
      {{11}, 24, kSupported, {0, 60, 195, 255, 0xFFFFFFFFu, 0xFFFFFFFFu}, 24},
      {{13, 1, 0x1FF, 0x2FF, 0x3FF}, 0, kSupported, {}, 0},
      {{12}, 12, kSupported, {0xFF, 0xFF, 0xFFFFFFFFu}, 12},
      {{8, 0x10 | 0x1}, 0, kSupported, {}, 0},
      {{7, 0}, 4, kSupported, {0x11}, 4},
      {{8, 0x10 | 0x40 | 0x2}, 0, kSupported, {}, 0},
  };
  for (const Row& r : rows) {
    const Sent s = send(0x2884, r.in, r.outBytes);
    EXPECT_EQ(s.result, r.result) << r.in[0];
    for (size_t i = 0; i < r.reply.size(); ++i) EXPECT_EQ(out()[i], r.reply[i]) << r.in[0] << " word " << i;
    EXPECT_TRUE(out_->untouchedFrom(r.reply.size() * 4)) << r.in[0];
    if (r.outBytes) EXPECT_EQ(s.outputLength, r.outputLength) << r.in[0];
  }
  EXPECT_EQ(registryDword(key(), "ZTGDW_OverlayBrightness"), 100);
  EXPECT_EQ(registryDword(key(), "ZTGDW_OverlayContrast"), 200);
  EXPECT_EQ(registryDword(key(), "ZTGDW_OverlayHue"), 300);
  EXPECT_EQ(registryDword(key(), "ZTGDW_OverlaySaturation"), 400);
  // Utility bits 0x10 and 0x40 are stored as 0x20 and 0x08.
  EXPECT_EQ(registryDword(key(), "ZTGDW_OverlayDisplayDevice"), 0x2A);
  EXPECT_EQ(registryDword(key(), "ZTGDW_TonalAdjustment"), 0xFFFFFF);
}

// Overlay kinds of the video path show in the active-overlay mask.
TEST_F(OverlayColour, ActiveOverlayMaskFollowsTheVideoKinds) {
  const uint32_t kinds[][2] = {{0x80A, 0}, {0, 0x102A}, {0x80B, 0x1027}, {0x80C, 0x1026}};
  const uint32_t masks[] = {1, 2, 3, 0};
  for (size_t i = 0; i < 4; ++i) {
    adapter()->control.overlayVideoKinds[0] = kinds[i][0];
    adapter()->control.overlayVideoKinds[1] = kinds[i][1];
    EXPECT_EQ(send(0x2884, {2}, 4).result, kSupported);
    EXPECT_EQ(out()[0], masks[i]) << i;
  }
}

// Short buffers, an overlay index of 2 or more and unlisted sub-functions
// are refused with 0xFFFFFFFF; nothing is written, nothing stored.
TEST_F(OverlayColour, MalformedRequestsAreRefusedWithNothingWritten) {
  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t inBytes;  // 0: the words given
  };
  const Row rows[] = {
      {{3}, 12, 0},
      {{0}, 3, 0},
      {{11}, 20, 0},
      {{12}, 8, 0},
      {{4, 0, 1, 2, 3, 4}, 0, 20},
      {{4, 2, 1, 2, 3, 4}, 0, 0},
      {{13, 5, 1, 2, 3}, 0, 0},
      {{13, 0, 1, 2, 3}, 0, 16},
      {{8, 0x10}, 0, 4},
      {{7}, 0, 0},
      {{5}, 4, 0},
      {{9}, 4, 0},
      {{0xFFFFFFFFu}, 4, 0},
      {{3}, 16, 2},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(send(0x2884, r.in, r.outBytes, r.inBytes).result, kNotImplemented) << r.in[0];
    EXPECT_TRUE(out_->untouchedFrom(0)) << r.in[0];
  }
  for (const char* name : {"ZTGDW_OverlayBrightness", "ZTGDW_TonalAdjustment", "ZTGDW_OverlayDisplayDevice"})
    EXPECT_EQ(registryDword(key(), name), -1) << name;
  EXPECT_EQ(adapter()->control.overlay.brightness, 750u);
  EXPECT_EQ(adapter()->control.overlay.tonalAdjustment, 0x1EE11Eu);
}

using PerfStamp = UtilitySender;

TEST_F(PerfStamp, SizeFourStampsOtherSizesAreRefused) {
  const Sent s = send(0x3100, {0, 4}, 4);
  EXPECT_EQ(s.result, kSupported);
  EXPECT_EQ(adapter()->control.perfStampSize, 4u);
  EXPECT_EQ(std::memcmp(adapter()->control.perfStamp, out(), 4), 0);
  EXPECT_TRUE(out_->untouchedFrom(4));
  // Stamps are squares of the counter's low word: two stamps differ.
  const uint32_t first = out()[0];
  send(0x3100, {0, 4}, 4);
  EXPECT_NE(out()[0], first);

  struct Row {
    std::vector<uint32_t> in;
    uint32_t outBytes;
    uint32_t inBytes;
    uint32_t result;
  };
  const Row rows[] = {
      {{0, 8}, 8, 0, 0xC0000000u},   {{0, 256}, 256, 0, 0xC0000000u}, {{0, 12}, 12, 0, kRefused},
      {{0, 4}, 8, 0, kRefused},      {{0, 4, 0}, 4, 0, kRefused},     {{0, 4}, 4, 4, kRefused},
  };
  for (const Row& r : rows) {
    adapter()->control.perfStampSize = 0;
    EXPECT_EQ(send(0x3100, r.in, r.outBytes, r.inBytes).result, r.result) << r.in[1];
    EXPECT_TRUE(out_->untouchedFrom(0)) << r.in[1];
    EXPECT_EQ(adapter()->control.perfStampSize, 0u);
  }
}

using Forwarders = UtilitySender;

// The gamma escape hands one buffer to the gamma IOCTL: the output (with
// the input copied in) or the input, with the device word converted from
// utility bits; too short a request never reaches it.
TEST_F(Forwarders, GammaEscapePreparesTheBufferTheIoctlWorksOn) {
  adapter()->supportedCaps |= 0x100000u;
  struct Row {
    uint32_t sub;
    uint32_t inBytes;
    uint32_t outBytes;
    uint32_t result;
    bool reached;
  };
  const Row rows[] = {
      {0, 8, 8, kSupported, true},         {0, 8, 4, kRefused, false},    {1, 8, 0, kSupported, true},
      {5, 16, 16, kSupported, true},       {5, 16, 12, kRefused, false},  {6, 1044, 0, kSupported, true},
      {6, 1043, 0, kRefused, false},       {100, 1044, 0, kSupported, true}, {7, 8, 8, kRefused, false},
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> words(r.inBytes / 4 + 1, 0x5A5A5A5Au);
    words[0] = r.sub;
    words[1] = 0x77;
    if (words.size() > 4) words[3] = 0x10;  // utility bit of the DVI-class device at byte 12
    if (words.size() > 5) words[4] = 0x40;  // at byte 16
    g_gpuPrinted.clear();
    EXPECT_EQ(send(0x3002, words, r.outBytes, r.inBytes).result, r.result) << r.sub << " " << r.inBytes;
    EXPECT_EQ(g_gpuPrinted.find("ZtStartIO - Process Gamma function\n") != std::string::npos, r.reached)
        << r.sub << " " << r.inBytes;
    if (r.sub == 0 && r.reached) EXPECT_EQ(out()[1], 0x77u);
    if (r.sub == 5 && r.reached) {
      EXPECT_EQ(out()[3], ZtgmFromUtilityDeviceBits(0x10));
      EXPECT_EQ(in_->words()[3], 0x10u) << "the input is left as sent";
    }
    if (r.sub == 6 && r.reached) EXPECT_EQ(in_->words()[4], ZtgmFromUtilityDeviceBits(0x40));
    if (!r.reached) EXPECT_TRUE(out_->untouchedFrom(0)) << r.sub;
  }
}

TEST_F(Forwarders, GrayScaleAndCalibrationReachTheirRequests) {
  // A CRT's mode name set through the forwarder lands on the output.
  std::vector<uint32_t> modeName(66, 0);
  modeName[0] = 13, modeName[1] = 1;
  std::memcpy(&modeName[2], "Portrait(270 degree)", 21);
  EXPECT_EQ(send(0x5000, modeName, 8).result, kSupported);
  EXPECT_STREQ(reinterpret_cast<const char*>(ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1)->channelMode[0]),
               "Portrait(270 degree)");

  // The calibration request is answered by its own code (the default board
  // lights no CRT, so each is not applicable there and answers nothing).
  for (uint32_t sub : {1u, 2u, 10u, 11u, 12u, 13u}) {
    EXPECT_EQ(send(0x300C, {sub, 0, 0, 0, 0}, 16).result, kSupported) << sub;
    EXPECT_TRUE(out_->untouchedFrom(0)) << sub;
  }
  for (uint32_t sub : {0u, 3u, 9u, 14u}) {
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(send(0x300C, {sub, 0, 0, 0, 0}, 8).result, kRefused) << sub;
    EXPECT_EQ(g_gpuPrintedErrors, "ZtgEscCRTCalDispatch() not supported.\n");
  }
}

}  // namespace
