// The control utility's display switch and simultaneous devices through the
// I/O-request road: what an accepted switch leaves for the display code
// (the devices to light, the SAMM request, the two-path flag, the primary
// device in the registry), the switches refused with nothing stored, and
// the simultaneous-device entry where it lands (the table and its registry
// values).
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "control_fixture.h"

namespace {

constexpr uint32_t kNoError = 0, kInvalidParameter = 87, kInsufficient = 122;
constexpr uint32_t kFill = 0xA5A5A5A5u;

class DisplayControl : public ControlTest {
 protected:
  struct Result {
    uint32_t status;
    uint64_t information;
    std::vector<uint32_t> out;
  };
  Result send(uint32_t code, std::vector<uint32_t> in, uint32_t outBytes, int inBytes = -1) {
    std::vector<uint32_t> input(in.size() + 4, 0);
    std::copy(in.begin(), in.end(), input.begin());
    std::vector<uint32_t> output(8, kFill);
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * in.size()) : static_cast<uint32_t>(inBytes);
    const auto a = ioctl(code, inLength ? input.data() : nullptr, inLength, outBytes ? output.data() : nullptr, outBytes);
    EXPECT_EQ(a.request, STATUS_SUCCESS);
    return {a.status, a.information, std::vector<uint32_t>(output.begin(), output.begin() + 4)};
  }
  std::string storedText(const std::string& name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v)) return "";
    return std::string(v.data.begin(), v.data.end()).c_str();
  }
  int64_t storedWord(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
};

// The default board has the CRT (utility 0x1) and the DVI (DeviceType 0x20,
// utility 0x10) connected. Both forms answer 0x101 and leave the devices,
// the SAMM request and the two-path flag for the next commit; only the Ex
// form stores the primary device it names.
TEST_F(DisplayControl, AcceptedSwitchesLeaveTheRequestForTheDisplayCode) {
  AdapterContext* a = adapter();
  ASSERT_EQ(a->connectedDevices, 0x21u);
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    uint32_t devices, samm, bivista;
    int64_t primary;  // "ZTGDW_PrimaryDevices" afterwards; -1 not written
  };
  const Row rows[] = {
      {0x232404, {0x1}, 0x1, 0, 0, -1},
      {0x232404, {0, 0x11, 0}, 0x21, 1, 1, -1},
      {0x232CE4, {0, 0x11, 0, 3, 0x10, 0}, 0x21, 1, 1, 0x20},
      {0x232CE4, {0, 0x11, 0, 2, 0x1, 0}, 0x21, 0, 1, 0x1},
      {0x232CE4, {0, 0x10, 0, 1, 0x10, 0}, 0x20, 0, 0, 0x20},
  };
  for (const Row& r : rows) {
    ztplat::regDeleteValue(key(), "ZTGDW_PrimaryDevices");
    a->control.utilitySwitch = 0;
    const Result got = send(r.code, r.in, 4);
    EXPECT_EQ(got.status, kNoError) << std::hex << r.code << " " << r.in[1];
    EXPECT_EQ(got.out[0], 0x101u);
    EXPECT_EQ(got.information, 4u);
    EXPECT_EQ(a->control.requestedDevices, r.devices);
    EXPECT_EQ(a->control.sammRequest, r.samm) << std::hex << r.code << " " << r.in[1];
    EXPECT_EQ(a->control.bivistaRequest, r.bivista) << std::hex << r.code << " " << r.in[1];
    EXPECT_EQ(a->control.utilitySwitch, 1u);
    EXPECT_EQ(storedWord("ZTGDW_PrimaryDevices"), r.primary) << std::hex << r.code;
  }
}

// Refused switches answer 0 with 87 (a device not connected, no primary
// among the devices, no device at all) or 122 (short buffers, split
// channels), and the request of the last accepted switch stays.
TEST_F(DisplayControl, RefusedSwitchesChangeNothing) {
  AdapterContext* a = adapter();
  ASSERT_EQ(send(0x232CE4, {0, 0x11, 0, 3, 0x10, 0}, 4).status, kNoError);
  struct Row {
    uint32_t code;
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t outBytes;
    uint32_t status;
    uint32_t answer;
  };
  const Row rows[] = {
      {0x232404, {0x2}, -1, 4, kInvalidParameter, 0},              // the LCD is not connected
      {0x232404, {0x0}, -1, 4, kInvalidParameter, 0},              // no device
      {0x232404, {0, 0x3, 0}, -1, 4, kInvalidParameter, 0},        // CRT and LCD
      {0x232CE4, {0, 0x1, 0, 1, 0x10, 0}, -1, 4, kInvalidParameter, 0},  // the primary is not among them
      {0x232CE4, {0, 0x1, 0, 1, 0x2, 0}, -1, 4, kInvalidParameter, 0},
      {0x232404, {0, 0x1, 0}, 8, 4, kInsufficient, kFill},
      {0x232404, {0x1}, -1, 3, kInsufficient, kFill},
      {0x232CE4, {0, 0x1, 0, 1, 0x1, 0}, 20, 4, kInsufficient, kFill},
      {0x232CE4, {0, 0x1, 0, 1, 0x1, 0}, -1, 0, kInsufficient, kFill},
  };
  for (const Row& r : rows) {
    const Result got = send(r.code, r.in, r.outBytes, r.inBytes);
    EXPECT_EQ(got.status, r.status) << std::hex << r.code << " " << r.in.size();
    EXPECT_EQ(got.information, 0u);
    EXPECT_EQ(got.out[0], r.answer) << std::hex << r.code;
    EXPECT_EQ(a->control.requestedDevices, 0x21u);
    EXPECT_EQ(a->control.sammRequest, 1u);
    EXPECT_EQ(storedWord("ZTGDW_PrimaryDevices"), 0x20);
  }
  // With the DVI outputs split into channels neither form is served.
  a->featureByte |= kFeaturePackedPixel;
  for (uint32_t code : {0x232404u, 0x232CE4u}) {
    const Result got = send(code, {0, 0x1, 0, 1, 0x1, 0}, 4);
    EXPECT_EQ(got.status, kInsufficient) << std::hex << code;
    EXPECT_EQ(got.out[0], kFill);
  }
  EXPECT_EQ(a->control.requestedDevices, 0x21u);
}

// Simultaneous devices: refused while simultaneous mode is off; with it on
// the entry {P+Q+R, P+R, Q, P+Q, P, Q, R, R, 0} is stored in the table and
// its registry values, P+R become the devices to light and the applied bit
// is cleared. The answer names each controller's output and companion.
TEST_F(DisplayControl, SimultaneousDevicesAreStoredAndAnswered) {
  AdapterContext* a = adapter();
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(send(0x232D08, {0, 0x1, 0x20, 0x1000}, 0).status, kInvalidParameter);
  EXPECT_EQ(send(0x232D0C, {}, 12).status, kInvalidParameter);
  EXPECT_NE(g_gpuPrintedErrors.find("Utility Calls Set_Simultaneous_Device 228 in Simultaneous disable state\n"),
            std::string::npos);
  EXPECT_NE(g_gpuPrintedErrors.find("Utility Calls Get_Simultaneous_Device 229 in Simultaneous disable state\n"),
            std::string::npos);
  ASSERT_EQ(send(0x232D04, {0, 1}, 0).status, kNoError);
  const uint32_t entries = a->simulTable.count;

  a->featureFlags |= 0x10000000u;
  ASSERT_EQ(send(0x232D08, {0, 0x1, 0x20, 0x1000}, 0).status, kNoError);
  ASSERT_EQ(a->simulTable.count, entries + 1);
  const uint32_t expected[9] = {0x1021, 0x1001, 0x20, 0x21, 0x1, 0x20, 0x1000, 0x1000, 0};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(a->simulTable.entries[entries].words[i], expected[i]) << i;
  EXPECT_EQ(a->control.requestedDevices, 0x1001u);
  EXPECT_EQ(a->featureFlags & 0x10000000u, 0u);
  EXPECT_EQ(storedWord("ZTGDW_Simul_Numbers"), static_cast<int64_t>(entries + 1));
  EXPECT_NE(storedText("ZTGDW_Simul_Index" + std::to_string(entries)), "");

  // Refused: an empty P or Q, P equal to R, a device the adapter lacks.
  struct Row {
    std::vector<uint32_t> in;
    const char* message;
  };
  const Row refused[] = {
      {{0, 0, 0x20, 0x1000}, nullptr},
      {{0, 0x1, 0, 0x1000}, nullptr},
      {{0, 0x1, 0x20, 0x1}, nullptr},
      {{0, 0x1, 0x20, 0x2}, "Utility Sends invalid(not connected) device to driver in Set_Simultaneous_Device 228 \n"},
      {{0, 0x4, 0x20, 0x1000}, "Utility Sends invalid(not connected) device to driver in Set_Simultaneous_Device 228 \n"},
  };
  for (const Row& r : refused) {
    g_gpuPrintedErrors.clear();
    EXPECT_EQ(send(0x232D08, r.in, 0).status, kInvalidParameter) << std::hex << r.in[1] << r.in[2] << r.in[3];
    if (r.message) EXPECT_NE(g_gpuPrintedErrors.find(r.message), std::string::npos);
    EXPECT_EQ(a->simulTable.count, entries + 1);
    EXPECT_EQ(a->control.requestedDevices, 0x1001u);
  }
  EXPECT_EQ(send(0x232D08, {0, 0x1, 0x20}, 0).status, kInsufficient);

  // The answer, from the two controllers' output and companion sets.
  struct Answer {
    uint32_t os[2], simul[2];
    std::vector<uint32_t> words;
  };
  const Answer answers[] = {
      {{0x1, 0x20}, {0x1000, 0}, {0x1, 0x1000, 0x20}},
      {{0x1, 0x20}, {0, 0x1000}, {0x20, 0x1000, 0x1}},
      {{0x1, 0x20}, {0, 0}, {0, 0x1000, 0}},  // no companion: the capable devices not connected
  };
  for (const Answer& r : answers) {
    for (int i = 0; i < 2; ++i) a->igaOsDevices[i] = r.os[i], a->igaSimulDevices[i] = r.simul[i];
    const Result got = send(0x232D0C, {}, 12);
    EXPECT_EQ(got.status, kNoError);
    EXPECT_EQ(got.information, 12u);
    EXPECT_EQ(std::vector<uint32_t>(got.out.begin(), got.out.begin() + 3), r.words);
    EXPECT_EQ(got.out[3], kFill);
  }
  EXPECT_EQ(send(0x232D0C, {}, 8).status, kInsufficient);
}

}  // namespace
