// The control utility's timing and custom-mode requests through the
// I/O-request road: an output's timing in the 37-word record (from the
// video-BIOS library's timing of the CRT's preferred 1280 x 1024 mode) and
// programmed back, the controller size and overlay state of a device, and
// custom modes where they land (the output's table, its registry values and
// the marks in its mode list).
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/custom_modes.h"
#include "adapter/device_context.h"
#include "adapter/mode_set.h"
#include "control_fixture.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kNoError = 0, kInvalidFunction = 1, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;

class MultiModes : public ControlTest {
 protected:
  struct Result {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes, uint32_t words = 4, int inBytes = -1) {
    std::vector<uint32_t> input(in.size() + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(300, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    for (size_t i = (outBytes + 3) / 4; i < output.size(); ++i)
      EXPECT_EQ(output[i], kFill) << "written past the output, word " << i;
    return {a.status, a.information, std::vector<uint32_t>(output.begin(), output.begin() + words)};
  }
  // The DVI alone on the first view at 1024 x 768, 60 Hz.
  void showDvi() {
    AdapterContext* a = adapter();
    a->currentDevices = kDevDvi;
    uint32_t r[24] = {};
    r[0] = 32, r[2] = 1024, r[3] = 768, r[5] = 6000;
    r[10] = kDevDvi, r[11] = 1024u << 16 | 768, r[12] = 6000;
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(a, 0, r));
  }
  // A custom-mode request: h2-h3 the device, h4-h5 the format, then size,
  // depth and refresh.
  static std::vector<uint32_t> custom(uint32_t device, uint32_t w, uint32_t h, uint32_t bits, uint32_t hz) {
    return {0, device, 0, w | h << 16, bits | hz << 16};
  }
  int64_t stored(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
};

// The library times the CRT's 1280 x 1024 as: clock 914976, active 1280,
// blanking 160, front porch 48, sync 32, positive; 1024, 35, 3, 5,
// negative. The record: totals active + blanking + 2 x front porch, sync
// start and end from the active size, and 1 for a library flag of 0.
TEST_F(MultiModes, OutputTimingRecord) {
  const Result got = send(0x232D24, {0, 0x1}, 148, 18);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 148u);
  const std::vector<uint32_t> expected = {148,  1536, 1280, 1328, 160, 1360, 1,      1065, 1024,
                                          1027, 35,   1032, 0,    914976, 0, 0,  1,      0};
  EXPECT_EQ(got.out, expected);

  // Programmed back two words further on: the library is called for the
  // device with the flag inverted (w18 = 0 passes 1).
  struct Row {
    uint32_t w18;
    uint32_t flag;
  };
  for (const Row& r : {Row{0, 1}, Row{1, 0}}) {
    ztplat::biosClearCallLog();
    std::vector<uint32_t> in = {0, 0x1, 0, 0, 1280, 1328, 160, 1360, 1, 0, 1024, 1027, 35, 1032, 0, 914976, 0, 0, r.w18};
    EXPECT_EQ(send(0x232D28, in, 0).status, kNoError);
    ASSERT_EQ(ztplat::biosCallCount("CBiosSetOutputTiming"), 1u);
    for (const auto& c : ztplat::biosCallLog())
      if (c.name == "CBiosSetOutputTiming") {
        EXPECT_EQ(c.arg0, 0x1u);
        EXPECT_EQ(c.arg1, r.flag);
      }
  }
  // Refused: a sync start before the active end, a sync end before its
  // start, two devices, a short record; nothing reaches the library.
  struct Refused {
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t status;
  };
  const std::vector<uint32_t> good = {0, 0x1, 0, 0, 1280, 1328, 160, 1360, 1, 0, 1024, 1027, 35, 1032, 0, 914976, 0, 0, 0};
  auto with = [&](uint32_t word, uint32_t value) {
    std::vector<uint32_t> in = good;
    in[word] = value;
    return in;
  };
  const Refused refused[] = {
      {with(5, 1279), -1, kInvalidParameter}, {with(7, 1327), -1, kInvalidParameter},
      {with(11, 1000), -1, kInvalidParameter}, {with(13, 1026), -1, kInvalidParameter},
      {with(1, 0x11), -1, kInvalidParameter},  {good, 72, kInsufficient},
  };
  ztplat::biosClearCallLog();
  for (const Refused& r : refused) EXPECT_EQ(send(0x232D28, r.in, 0, 0, r.inBytes).status, r.status);
  EXPECT_EQ(ztplat::biosCallCount("CBiosSetOutputTiming"), 0u);

  // Without the library's timing call: the record is zeroed and 1 answered.
  ztplat::biosRemoveFunction("CBiosGetOutputTiming");
  ztplat::biosRemoveFunction("CBiosSetOutputTiming");
  const Result failed = send(0x232D24, {0, 0x1}, 148, 2);
  EXPECT_EQ(failed.status, kInvalidFunction);
  EXPECT_EQ(failed.out, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(send(0x232D28, good, 0).status, kInvalidFunction);
  ztplat::biosRestoreFunctions();
  EXPECT_EQ(send(0x232D24, {0, 0x1}, 144, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232D24, {0, 0x3}, 148, 1).status, kInvalidParameter);
}

// The size of the controller that shows a device, and whether an overlay
// runs on it (word 3 = 0x30 of a zeroed 1,024-byte answer).
TEST_F(MultiModes, ControllerSizeAndOverlayState) {
  showDvi();
  AdapterContext* a = adapter();
  Result got = send(0x232C58, {0, 0x10, 0}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out[0], 0x04000300u);
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(send(0x232C58, {0, 0x11, 0}, 4).status, kInvalidParameter);
  EXPECT_EQ(send(0x232C58, {0, 0x10, 0}, 2).status, kInsufficient);

  got = send(0x232D1C, {0, 0x10, 0, 0}, 1024, 4);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(got.information, 1024u);
  const uint32_t iga = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi)->igaIndex ? 1 : 0;
  a->gpu.overlays.count[iga] = 1;  // the video path runs an overlay there
  EXPECT_EQ(send(0x232D1C, {0, 0x10, 0, 0}, 1024, 4).out, (std::vector<uint32_t>{0, 0, 0, 0x30}));
  EXPECT_EQ(send(0x232D1C, {0, 0x1, 0, 0}, 1024, 4).out[3], 0u) << "the CRT is not shown";
  // In SAMM the device must be a controller's first device.
  a->gpu.sammFlag = 1;
  EXPECT_EQ(send(0x232D1C, {0, 0x2, 0, 0}, 1024, 4).status, kInvalidParameter);
  EXPECT_EQ(send(0x232D1C, {0, 0x1, 0, 0}, 1024, 4).status, kNoError);
  a->gpu.sammFlag = 0;
  EXPECT_EQ(send(0x232D1C, {0, 0x10, 0, 0}, 1020, 1).status, kInsufficient);
}

// A custom 1000 x 700 mode on the DVI showing 1024 x 768: stored in its
// table and registry values, the 1024 x 768 mode of its list marked with
// it; counted, listed as {1000, 700, 32, 60}; removed again, its mark only
// while it still names it.
TEST_F(MultiModes, CustomModesLandInTheOutputsTable) {
  showDvi();
  AdapterContext* a = adapter();
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(a, kDevDvi);
  auto marked = [&]() {
    for (uint32_t i = 0; i < dvi->modeCount; ++i)
      if (dvi->modes[i].width == 1024 && dvi->modes[i].height == 768)
        return dvi->modes[i].customWidth << 16 | dvi->modes[i].customHeight;
    return 0u;
  };
  Result got = send(0x232C40, custom(0x10, 1000, 700, 32, 60), 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.information, 4u);
  EXPECT_EQ(marked(), 1000u << 16 | 700);
  EXPECT_GE(stored("DVI.CustomModes.Number"), 1);
  got = send(0x232C48, {0, 0x10, 0}, 4, 1);
  EXPECT_EQ(got.out[0], 1u);
  got = send(0x232C4C, {0, 0x10, 0, 1}, 8, 3);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{700u << 16 | 1000, 60u << 16 | 32, kFill}));
  // A list shorter than the modes is refused with nothing written.
  got = send(0x232C4C, {0, 0x10, 0, 0}, 8, 2);
  EXPECT_EQ(got.status, kInsufficient);
  EXPECT_EQ(got.out, (std::vector<uint32_t>{kFill, kFill}));
  EXPECT_EQ(send(0x232C4C, {0, 0x10, 0, 1}, 4, 1).status, kInsufficient);
  EXPECT_EQ(send(0x232C4C, {0, 0x10, 0, 2}, 8, 1).status, kInsufficient) << "a count past the output";

  // A refresh of 0 takes the view's refresh for the device's path.
  EXPECT_EQ(send(0x232C40, custom(0x10, 900, 600, 32, 0), 4, 1).status, kNoError);
  got = send(0x232C4C, {0, 0x10, 0, 2}, 16, 4);
  EXPECT_EQ(got.out[3], 60u << 16 | 32);

  // The mode's mark now names 900 x 600: removing 1000 x 700 keeps it,
  // removing 900 x 600 clears it.
  EXPECT_EQ(marked(), 900u << 16 | 600);
  EXPECT_EQ(send(0x232C44, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kNoError);
  EXPECT_EQ(marked(), 900u << 16 | 600);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);
  EXPECT_EQ(send(0x232C44, custom(0x10, 900, 600, 32, 60), 4, 1).status, kNoError);
  EXPECT_EQ(marked(), 0u);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 0u);
  EXPECT_EQ(send(0x232C44, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kInvalidParameter) << "not found";
  EXPECT_EQ(send(0x232C40, custom(0x10, 1000, 700, 32, 60), 4, 1).status, kNoError);
  struct Refused {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t outBytes, status;
  };
  const Refused refused[] = {
      {0x232C40, custom(0x11, 1000, 700, 32, 60), 4, kInvalidParameter},
      {0x232C40, custom(0, 1000, 700, 32, 60), 4, kInvalidParameter},
      {0x232C40, {0, 0x10, 0, 1000}, 4, kInsufficient},
      {0x232C48, {0, 0x10, 0}, 2, kInsufficient},
      {0x232C48, {0, 0x30, 0}, 4, kInvalidParameter},
  };
  for (const Refused& r : refused) {
    got = send(r.code, r.in, r.outBytes, 1);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code;
    EXPECT_EQ(got.out[0], kFill);
  }
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);

  // Added for the output's format: it replaces the format's default entry
  // (not one of the listed custom modes) with 800 x 600 in the view's
  // 1024 x 768.
  CustomModeTable& table = a->modeSet.customModes[ZtgmDeviceBitToDeviceIndex(kDevDvi)];
  const uint32_t entries = table.count;
  got = send(0x232C50, {0, 0x10, 0, 800u << 16 | 600}, 4, 1);
  EXPECT_EQ(got.status, kNoError);
  EXPECT_EQ(table.count, entries);
  bool found = false;
  for (uint32_t i = 0; i < table.count; ++i)
    found |= table.entries[i].index == 0 && table.entries[i].size == (800u << 16 | 600) &&
             table.entries[i].timingSize == (1024u << 16 | 768);
  EXPECT_TRUE(found);
  EXPECT_EQ(send(0x232C48, {0, 0x10, 0}, 4, 1).out[0], 1u);
  EXPECT_EQ(send(0x232C50, {0, 0x10, 0, 640u << 16 | 480}, 4, 1, 12).status, kInsufficient);
  EXPECT_EQ(table.count, entries);
}

}  // namespace
