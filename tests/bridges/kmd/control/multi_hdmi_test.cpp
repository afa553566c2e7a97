// The control utility's HDMI requests through the I/O-request road, on a
// board whose HDMI1 output has a connected HDMI sink taking RGB and YCbCr
// 4:4:4: the format count, the signal count, bits and choice, and a new
// signal where it lands (the video BIOS, the output's "HDMI1Signal" value
// and a display set of the view).
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "control_fixture.h"
#include "ztbios_control.h"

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

}  // namespace
