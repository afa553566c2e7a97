// The adapter's display connectors: a monitor attached to an output is
// sensed and answers DDC reads with its EDID; attaching and removing it on
// a connector wired to a hot-plug port latches that port's status-1 bit and
// raises the interrupt when the bit is enabled; analogue connectors have no
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t CRT = 0x1, DVI = 0x20, HDMI1 = 0x1000, DP5 = 0x8000;

class DisplayConnectors : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
  }
  void TearDown() override { adapterDestroy(a_); }
  // The pending status-1 bits, latched as the driver latches them.
  uint32_t latchStatus() {
    adapterRegWrite(a_, kAdapterMmio, 0x8574, 4, 0);
    return adapterRegRead(a_, kAdapterMmio, 0x8574, 4);
  }
  ZtAdapter* a_ = nullptr;
};

// Each hot-plug port's line, both edges; ports without a line and the
// analogue connector latch nothing.
TEST_F(DisplayConnectors, AttachAndRemovalLatchTheHotPlugLine) {
  struct Row {
    uint32_t output, kind, port, bit;
  };
  const Row rows[] = {{HDMI1, kAdapterConnectorHdmi, 0, 0x40000},        {HDMI1, kAdapterConnectorHdmi, 1, 0x200000},
                      {DVI, kAdapterConnectorDvi, 3, 0x100000},          {DVI, kAdapterConnectorDvi, 4, 0x80000},
                      {DP5, kAdapterConnectorDisplayPort, 8, 0x1000000}, {DP5, kAdapterConnectorDisplayPort, 9, 0x2000000},
                      {DVI, kAdapterConnectorDvi, 2, 0},                 {CRT, kAdapterConnectorCrt, kAdapterNoHotPlugPort, 0}};
  const std::vector<uint8_t> edid(128, 0x11);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    ASSERT_TRUE(adapterSetConnector(a_, r.output, r.kind, r.port));
    EXPECT_EQ(adapterConnectorHotPlugLine(a_, r.output), r.bit);
    latchStatus();
    EXPECT_TRUE(adapterPlugMonitor(a_, r.output, edid.data(), 128));
    EXPECT_EQ(latchStatus(), r.bit);
    EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x8578, 4), 0u) << "status 2 untouched";
    EXPECT_TRUE(adapterMonitorSensed(a_, r.output));
    EXPECT_TRUE(adapterUnplugMonitor(a_, r.output));
    EXPECT_EQ(latchStatus(), r.bit);
    EXPECT_FALSE(adapterMonitorSensed(a_, r.output));
  }
  // A monitor there at power-on is sensed without an edge.
  EXPECT_TRUE(adapterPowerOnMonitor(a_, HDMI1, edid.data(), 128));
  EXPECT_TRUE(adapterMonitorSensed(a_, HDMI1));
  EXPECT_EQ(latchStatus(), 0u);
  // An output without a connector, and values that are not one output.
  EXPECT_FALSE(adapterPlugMonitor(a_, 0x200, edid.data(), 128));
  EXPECT_FALSE(adapterMonitorSensed(a_, 0x200));
  EXPECT_EQ(latchStatus(), 0u);
  EXPECT_FALSE(adapterSetConnector(a_, HDMI1 | DVI, kAdapterConnectorHdmi, 0));
  EXPECT_FALSE(adapterSetConnector(a_, 0, kAdapterConnectorHdmi, 0));
  EXPECT_FALSE(adapterSetConnector(a_, HDMI1, 6, 0));
}

// The line raises the interrupt only with its bit and the master enable set.
TEST_F(DisplayConnectors, HotPlugLineRaisesTheEnabledInterrupt) {
  const uint32_t vector = adapterDefaultBoard().interruptVector;
  ASSERT_TRUE(adapterSetConnector(a_, HDMI1, kAdapterConnectorHdmi, 3));
  adapterRegWrite(a_, kAdapterMmio, 0x80C0, 4, 0x10000);
  adapterRegWrite(a_, kAdapterMmio, 0x8508, 4, 0x1);  // vertical blank only
  adapterPlugMonitor(a_, HDMI1, nullptr, 0);
  EXPECT_FALSE(ntosInterruptPending(vector));
  adapterRegWrite(a_, kAdapterMmio, 0x8508, 4, 0x100000);
  EXPECT_TRUE(ntosInterruptPending(vector)) << "the pending bit is released by its enable";
  EXPECT_EQ(latchStatus(), 0x100000u);
}

// DDC reads answer the attached monitor's bytes from the offset on, stop
// at the EDID's end, and get no answer without a monitor or an EDID.
TEST_F(DisplayConnectors, DdcReadsTheAttachedMonitorsEdid) {
  ASSERT_TRUE(adapterSetConnector(a_, DVI, kAdapterConnectorDvi, 4));
  std::vector<uint8_t> edid(256);
  for (uint32_t i = 0; i < 256; ++i) edid[i] = static_cast<uint8_t>(i ^ 0x5A);
  uint8_t buffer[300];
  EXPECT_EQ(adapterDdcRead(a_, DVI, 0, buffer, 128), 0u) << "no monitor";
  adapterPlugMonitor(a_, DVI, edid.data(), 256);
  struct Row {
    uint32_t offset, length, read;
  };
  const Row rows[] = {{0, 128, 128}, {128, 128, 128}, {200, 100, 56}, {256, 8, 0}, {0xFFFFFFF0u, 32, 0}};
  for (const Row& r : rows) {
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(adapterDdcRead(a_, DVI, r.offset, buffer, r.length), r.read) << r.offset;
    for (uint32_t i = 0; i < r.read; ++i) ASSERT_EQ(buffer[i], static_cast<uint8_t>((r.offset + i) ^ 0x5A));
    EXPECT_EQ(buffer[r.read], 0xEE) << "nothing past the bytes read";
  }
  EXPECT_EQ(adapterDdcRead(a_, DVI, 0, nullptr, 128), 0u) << "no buffer";
  adapterUnplugMonitor(a_, DVI);
  EXPECT_EQ(adapterDdcRead(a_, DVI, 0, buffer, 128), 0u);
  adapterPlugMonitor(a_, DVI, nullptr, 0);
  EXPECT_TRUE(adapterMonitorSensed(a_, DVI));
  EXPECT_EQ(adapterDdcRead(a_, DVI, 0, buffer, 128), 0u) << "a monitor without an EDID";
}

}  // namespace
