// The control utility's HDMI requests through the I/O-request road, on a
// board whose HDMI1 output has a connected HDMI sink taking RGB and YCbCr
// 4:4:4: the format count, the signal count, bits and choice, and a new
// signal where it lands (the video BIOS, the output's "HDMI1Signal" value
// and a display set of the view); the HDMI settings each mode set reads.
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "control_fixture.h"
#include "ztbios_control.h"
#include "adapter/mode_set.h"
#include "adapter/view_mode_lists.h"

namespace {

constexpr uint32_t kNoError = 0, kInvalidFunction = 1, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;
constexpr uint32_t kHdmi1 = 0x1000, kUtilityHdmi1 = 0x800;

class MultiHdmi : public ControlTest {
 protected:
  void Configure() override {
    ztplat::BiosOutput* o = ztplat::biosOutput(kHdmi1);
    o->connected = true;
    o->attributes = 0x1 | 0x2 | 0x8;  // an HDMI sink: RGB and YCbCr 4:4:4
    o->hdmiSignal = 0x4;
  }
  struct Result {
    uint32_t status;
    uint64_t information;
    uint32_t out;
  };
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes = 4, int inBytes = -1) {
    std::vector<uint32_t> input(in.size() + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(4, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    EXPECT_EQ(output[1], kFill);
    return {a.status, a.information, output[0]};
  }
  int64_t stored(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
};

TEST_F(MultiHdmi, CountsAndSignals) {
  AdapterContext* a = adapter();
  g_gpuPrintedErrors.clear();
  ASSERT_NE(a->connectedDevices & kHdmi1, 0u);
  ASSERT_EQ(ZtgmDeviceCapabilityFlags(a, kHdmi1), 0xBu);
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, kHdmi1);
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t status, answer;
  };
  const Row rows[] = {
      {0x232C20, {0, kUtilityHdmi1}, kNoError, 2},        // RGB and 4:4:4
      {0x232C24, {0, kUtilityHdmi1}, kNoError, 0xA},      // bits 1 and 3
      {0x232C28, {0, kUtilityHdmi1, 0}, kNoError, 1},     // RGB preferred
      {0x232C28, {0, kUtilityHdmi1, 1}, kNoError, 4},     // what the video BIOS sends
      {0x232C28, {0, kUtilityHdmi1, 2}, kInvalidParameter, kFill},
      {0x232C1C, {0, kUtilityHdmi1}, kInvalidFunction, kFill},
      {0x232C20, {0, 0x1}, kInvalidParameter, kFill},     // the CRT is no HDMI sink
      {0x232C20, {0, kUtilityHdmi1 | 0x1}, kInvalidParameter, kFill},
      {0x232C20, {0, 0x2}, kInvalidParameter, kFill},     // not connected
      {0x232C20, {0}, kInsufficient, kFill},
      {0x232C28, {0, kUtilityHdmi1}, kInsufficient, kFill},
  };
  for (const Row& r : rows) {
    const Result got = send(r.code, r.in);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code << " " << r.in.size();
    EXPECT_EQ(got.out, r.answer) << std::hex << r.code;
    EXPECT_EQ(got.information, r.status == kNoError ? 4u : 0u);
  }
  EXPECT_EQ(send(0x232C20, {0, kUtilityHdmi1}, 2).status, kInsufficient);
  EXPECT_EQ(g_gpuPrintedErrors.find("Invalid IOCTL code was"), std::string::npos) << "every code is the group's";
  // A monitor that takes HDMI signals but is no HDMI sink is refused.
  ZtgmGetDeviceContextFromDeviceType(a, kHdmi1)->monitorAttributes = 0xA;
  EXPECT_EQ(send(0x232C20, {0, kUtilityHdmi1}).status, kInvalidParameter);
  ZtgmGetDeviceContextFromDeviceType(a, kHdmi1)->monitorAttributes = 0xB;
  // Unplugged, the sink is refused too.
  a->connectedDevices &= ~kHdmi1;
  EXPECT_EQ(send(0x232C20, {0, kUtilityHdmi1}).status, kInvalidParameter);
  a->connectedDevices |= kHdmi1;
  // The format count: the output's CEA-861 and PC formats while the
  // adapter's format list is on.
  a->hdmiFormatListEnable = 1;
  EXPECT_EQ(send(0x232C10, {0, kUtilityHdmi1}).out, c->tail.hdmiCeaFormatCount + c->tail.hdmiPcFormatCount);
  EXPECT_NE(c->tail.hdmiCeaFormatCount + c->tail.hdmiPcFormatCount, 0u);
  a->hdmiFormatListEnable = 0;
  EXPECT_EQ(send(0x232C10, {0, kUtilityHdmi1}).out, 0u);
}

// A new signal goes to the video BIOS (0x4FA2), is kept under
// "HDMI1Signal" and the view's displays are set again; a refused one
// changes nothing.
TEST_F(MultiHdmi, NewSignalIsKeptAndApplied) {
  AdapterContext* a = adapter();
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, kHdmi1);
  g_gpuPrinted.clear();
  ASSERT_EQ(stored("HDMI1Signal"), 1) << "RGB, written at the start";
  ztplat::biosOutput(kHdmi1)->hdmiSignal = 0x1;
  const Result got = send(0x232C2C, {0, kUtilityHdmi1, 0x4}, 0);
  EXPECT_EQ(ztplat::biosOutput(kHdmi1)->hdmiSignal, 0x4u);
  EXPECT_EQ(stored("HDMI1Signal"), 4);
  EXPECT_EQ(c->tail.hdmiSignal, 0x4u);
  EXPECT_NE(c->stateWord & 0x200000u, 0u);
  EXPECT_NE(g_gpuPrinted.find("ZT: >> ZtSetDisplayDevices"), std::string::npos);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(send(0x232C2C, {0, kUtilityHdmi1}, 0).status, kInsufficient);
  EXPECT_EQ(send(0x232C2C, {0, 0x1, 0x2}, 0).status, kInvalidParameter);
  EXPECT_EQ(stored("HDMI1Signal"), 4);
  // Without the scratch block the request fails before it reads anything.
  ztplat::ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  EXPECT_EQ(send(0x232C20, {0, kUtilityHdmi1}).status, kInvalidFunction);
}

// The HDMI output shown on view 0 at 1280 x 720, 60 Hz, through the mode
// set road, with the view's mode list built for it.
class MultiHdmiShown : public MultiHdmi {
 protected:
  // scan: the path's scan flags (0x2 interlaced).
  void show(uint32_t w, uint32_t h, uint32_t refresh, uint32_t scan = 0) {
    AdapterContext* a = adapter();
    a->currentDevices = kHdmi1;
    uint32_t r[24] = {};
    r[0] = 32, r[2] = w, r[3] = h, r[5] = refresh;
    r[10] = kHdmi1, r[11] = w << 16 | h, r[12] = refresh, r[13] = scan;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(a, 0, r));
    ZtgmRebuildViewModeList(a, 0);
  }
  struct Listed {
    uint32_t status;
    uint64_t information;
    std::vector<uint8_t> out;
  };
  Listed raw(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes) {
    std::vector<uint8_t> out(outBytes + 64, 0xA5);
    const auto a = ioctl(code, in.data(), static_cast<uint32_t>(4 * in.size()), out.data(), outBytes);
    return {a.status, a.information, out};
  }
};

struct FormatRecord {
  uint32_t number;
  uint16_t width, height, interlaced, refresh, reserved, wide;
  uint32_t pcMode;
};
static_assert(sizeof(FormatRecord) == 20);

FormatRecord recordAt(const std::vector<uint8_t>& out, size_t i) {
  FormatRecord r;
  std::memcpy(&r, out.data() + 20 * i, 20);
  return r;
}

// The format list: the output's PC formats as 20-byte records, each printed,
// those the view's mode list lacks zeroed, zeros past the list's end.
TEST_F(MultiHdmiShown, FormatListKeepsWhatTheViewShows) {
  show(1280, 720, 6000);
  AdapterContext* a = adapter();
  ASSERT_EQ(a->views[0].modes.count, 10u);
  ASSERT_EQ(a->views[0].modes.modes[9].width, 1920u) << "the list's last mode";
  a->views[0].modes.count = 9;  // the view cannot show 1920 x 1080
  g_gpuPrinted.clear();
  const Listed got = raw(0x232C14, {0, kUtilityHdmi1, 5}, 100);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 100u);
  const FormatRecord expected[] = {{0x100, 640, 480, 0, 6000, 0, 0, 1}, {0x101, 1280, 720, 0, 6000, 0, 0, 1}};
  for (size_t i = 0; i < 2; ++i) {
    const FormatRecord r = recordAt(got.out, i);
    EXPECT_EQ(std::memcmp(&r, &expected[i], 20), 0) << i;
  }
  for (size_t byte = 40; byte < 100; ++byte) EXPECT_EQ(got.out[byte], 0) << byte;
  for (size_t byte = 100; byte < got.out.size(); ++byte) ASSERT_EQ(got.out[byte], 0xA5) << byte;
  for (const char* line :
       {"HDMIFlags = 00000001,Number = 00000100,X =  640, Y =  480, RefreshRate =  6000\n",
        "HDMIFlags = 00000001,Number = 00000102,X = 1920, Y = 1080, RefreshRate =  6000\n\n",
        "Utility passed down mode, 1920 x 1080 x 60Hz * 32bpp are not supported!!\n"})
    EXPECT_NE(g_gpuPrinted.find(line), std::string::npos) << line << g_gpuPrinted;
  EXPECT_EQ(g_gpuPrinted.find("Utility passed down mode, 640 x 480"), std::string::npos);

  // A count below the list's length gets the first records only.
  Listed one = raw(0x232C14, {0, kUtilityHdmi1, 1}, 20);
  EXPECT_EQ(one.information, 20u);
  EXPECT_EQ(recordAt(one.out, 0).number, 0x100u);
  EXPECT_EQ(one.out[20], 0xA5);
  // Without a block for the list the output keeps its zeros.
  ztplat::ntosFailPoolAllocation(3, ZTGM_POOL_TAG);
  Listed none = raw(0x232C14, {0, kUtilityHdmi1, 3}, 60);
  EXPECT_EQ(none.status, kNoError);
  EXPECT_EQ(none.information, 60u);
  for (size_t byte = 0; byte < 60; ++byte) ASSERT_EQ(none.out[byte], 0) << byte;
  EXPECT_EQ(none.out[60], 0xA5);
  // Refusals write nothing.
  struct Bad {
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
  };
  const Bad bad[] = {{{0, kUtilityHdmi1, 5}, 99, kInsufficient},
                     {{0, kUtilityHdmi1, 0x0CCCCCCD}, 100, kInsufficient},
                     {{0, kUtilityHdmi1}, 100, kInsufficient},
                     {{0, 0x1, 1}, 20, kInvalidParameter}};
  for (const Bad& b : bad) {
    const Listed r = raw(0x232C14, b.in, b.outBytes);
    EXPECT_EQ(r.status, b.status) << b.in.size() << " " << b.outBytes;
    EXPECT_EQ(r.information, 0u);
    for (uint8_t byte : r.out) ASSERT_EQ(byte, 0xA5);
  }
}

// Each mode set of the shown HDMI sink reads its settings again: "AutoMode"
// is created as 1, "Format" is read and its scan byte (1 progressive, 2
// interlaced) becomes the output's interlace word, unless the output keeps
// a fixed native timing, where the committed mode's scan flags decide; the
// set-up writes the format back with the scan bit and the monitor's aspect
// and the number cleared; the signal is read again from "Signal".
TEST_F(MultiHdmiShown, AModeSetReadsTheSinksHdmiSettingsAgain) {
  AdapterContext* a = adapter();
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, kHdmi1);
  show(1280, 720, 6000);
  ASSERT_EQ(c->preferredMode.aspect, 0x2u) << "the monitor's 1920 x 1080 is 16:9";
  struct Row {
    uint32_t storedFormat, fixedTiming, scan, interlaced, writtenFormat;
  };
  const Row rows[] = {
      {0x20201, 0, 0, 1, 0x20200},    // interlaced 16:9
      {0x20102, 0, 0, 0, 0x20100},    // progressive 16:9
      {0x10101, 0, 0, 0, 0x20100},    // 4:3, which the 16:9 monitor lacks
      {0x00202, 0, 0, 1, 0x20200},    // no aspect: the monitor's
      {0x20102, 1, 0x2, 1, 0x20200},  // fixed timing: the interlaced commit
      {0x20201, 1, 0, 0, 0x20100},    // fixed timing: the progressive commit
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.storedFormat);
    SCOPED_TRACE(k.fixedTiming);
    ztplat::regDeleteValue(key(), "HDMI1AutoMode");
    ztplat::regSetDword(key(), "HDMI1Format", k.storedFormat);
    ztplat::regSetDword(key(), "HDMI1Signal", 0x4);
    c->tail.hdmiAutoMode = 0;
    c->tvInterlaced = 7;
    c->tail.hdmiSignal = 0;
    // The board's option for outputs of fixed timing, read at the start.
    c->fixedNativeTiming = k.fixedTiming;
    show(1280, 720, 6000, k.scan);
    EXPECT_EQ(stored("HDMI1AutoMode"), 1);
    EXPECT_EQ(c->tail.hdmiAutoMode, 1u);
    EXPECT_EQ(c->tvInterlaced, k.interlaced);
    EXPECT_EQ(c->tvFormat, k.writtenFormat);
    EXPECT_EQ(stored("HDMI1Format"), k.writtenFormat);
    EXPECT_EQ(c->tail.hdmiSignal, 0x4u) << "YCbCr 4:4:4, which the monitor takes";
  }
  // A stored signal the monitor does not take becomes RGB again.
  ztplat::regSetDword(key(), "HDMI1Signal", 0x2);
  show(1280, 720, 6000);
  EXPECT_EQ(c->tail.hdmiSignal, 0x1u);
  EXPECT_EQ(stored("HDMI1Signal"), 1);
}

// An HDMI monitor that does not report itself an HDMI sink but names the
// signals it takes: its signal is read again at each mode set, but neither
// its auto mode and format nor the rest of the HDMI settings are.
class MultiHdmiNoSink : public MultiHdmiShown {
 protected:
  void Configure() override {
    MultiHdmiShown::Configure();
    ztplat::biosOutput(kHdmi1)->attributes = 0x2 | 0x8;  // RGB and YCbCr 4:4:4, no sink bit
  }
};

TEST_F(MultiHdmiNoSink, AModeSetReadsOnlyTheSignalOfAMonitorThatIsNoSink) {
  AdapterContext* a = adapter();
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, kHdmi1);
  show(1280, 720, 6000);
  ztplat::regSetDword(key(), "HDMI1Format", 0x20201);
  ztplat::regSetDword(key(), "HDMI1Signal", 0x4);
  const uint32_t format = c->tvFormat;
  c->tail.hdmiSignal = 0;
  show(1280, 720, 6000);
  EXPECT_EQ(c->tail.hdmiSignal, 0x4u);
  EXPECT_EQ(c->tvFormat, format);
  EXPECT_EQ(stored("HDMI1AutoMode"), -1);
  EXPECT_EQ(stored("HDMI1AudioEnabled"), -1);
  EXPECT_EQ(stored("HDMI1Format"), 0x20201);
}

// The current format: the view's record of the output, or the list's last
// entry, as a 20-byte record; byte 16 is 1 for a mode that is no CEA-861
// mode; a mode the adapter's list lacks, or an output no view shows, is
// refused.
TEST_F(MultiHdmiShown, CurrentFormatOfTheOutput) {
  AdapterContext* a = adapter();
  EXPECT_EQ(raw(0x232C18, {0, kUtilityHdmi1, 0}, 20).status, kInvalidParameter) << "no view shows it yet";
  show(1280, 720, 6000);
  ZtgmGetDeviceContextFromDeviceType(a, kHdmi1)->tail.hdmiFormat = 0x101;
  Listed got = raw(0x232C18, {0, kUtilityHdmi1, 0}, 20);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 20u);
  FormatRecord expected{0x101, 1280, 720, 0, 6000, 0, 0, 1};
  FormatRecord r = recordAt(got.out, 0);
  EXPECT_EQ(std::memcmp(&r, &expected, 20), 0);
  EXPECT_EQ(got.out[20], 0xA5);

  got = raw(0x232C18, {0, kUtilityHdmi1, 0xFFFFFFFCu}, 24);
  EXPECT_EQ(got.status, kNoError);
  expected = {0x102, 1920, 1080, 0, 6000, 0, 0, 1};
  r = recordAt(got.out, 0);
  EXPECT_EQ(std::memcmp(&r, &expected, 20), 0);
  EXPECT_EQ(got.out[20], 0xA5);

  // A CEA-861 mode of the adapter's list clears byte 16.
  for (uint32_t i = 0; i < a->adapterModes.count; ++i)
    if (a->adapterModes.modes[i].width == 1280 && a->adapterModes.modes[i].height == 720)
      a->adapterModes.modes[i].modeFlags |= 0x1;
  EXPECT_EQ(recordAt(raw(0x232C18, {0, kUtilityHdmi1, 0}, 20).out, 0).pcMode, 0u);

  EXPECT_EQ(raw(0x232C18, {0, kUtilityHdmi1, 0}, 19).status, kInsufficient);
  EXPECT_EQ(raw(0x232C18, {0, kUtilityHdmi1}, 20).status, kInsufficient);
  show(1280, 720, 5000);
  got = raw(0x232C18, {0, kUtilityHdmi1, 0}, 20);
  EXPECT_EQ(got.status, kInvalidParameter) << "50 Hz is not in the adapter's list";
  for (uint8_t byte : got.out) ASSERT_EQ(byte, 0xA5);
}

}  // namespace
