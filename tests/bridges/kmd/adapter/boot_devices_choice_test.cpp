// Boot display devices: which outputs the adapter lights at start for the
// board's outputs and monitors, and the per-source activated capabilities.
#include "adapter/adapter_lifecycle.h"
#include "adapter/boot_devices.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// Checks which outputs an adapter lights at boot, and which capabilities it then activates for a
// source. A test describes the board, lets Build create the adapter, binds it where the boot path
// is exercised, calls the function under test and reads the results from the adapter's fields or
// from shareInfo. The first two tests rebuild the whole fixture after each row, so a row cannot
// lean on state from an earlier one. The rotation test keeps one booted adapter for all its rows.
class BootDevices : public BareAdapter {
 protected:
  void TearDown() override {
    // Runs before the base teardown, while the adapter can still be used; the check skips a
    // fixture that holds no adapter.
    if (adapter) ZtgmFreeAcpiChildIdTable(adapter);
    BareAdapter::TearDown();
  }
};

ztplat::BiosOutput Output(uint32_t device, bool connected) {
  ztplat::BiosOutput o;
  o.device = device;
  o.connected = connected;
  return o;
}

TEST_F(BootDevices, ChoiceFollowsTheBoardsOutputsAndMonitors) {
  constexpr uint32_t CRT = CBIOS_DEVICE_CRT, LCD = CBIOS_DEVICE_LCD, TV = CBIOS_DEVICE_TV, DVI = CBIOS_DEVICE_DVI;
  struct Case {
    const char* what;
    bool primary;
    uint32_t supported;
    uint32_t connected;
    uint32_t active1, active2;  // what the BIOS lit on the two controllers
    uint32_t lit;
    // Expected independently of what is lit: the third row lights the CRT while the panel stays
    // the default primary, and the last row expects the CRT although the board supports a DVI
    // alone.
    uint32_t defaultPrimary;
  } cases[] = {
      {"BIOS lit the CRT of two monitors", true, CRT | DVI | CBIOS_DEVICE_HDMI1, CRT | DVI, CRT, 0, CRT, CRT},
      {"no monitor, panel board, nothing lit: the panel", true, LCD | CRT, 0, 0, 0, LCD, LCD},
      {"no monitor, BIOS lit the CRT: kept", true, LCD | CRT, 0, CRT, 0, CRT, LCD},
      {"no monitor, BIOS lit a DVI: the default primary", true, DVI | CRT, 0, DVI, 0, CRT, CRT},
      {"both controllers lit", true, CRT | TV | DVI, CRT | TV, CRT, TV, CRT | TV, CRT},
      {"secondary with CRT and DVI: first by priority", false, CRT | DVI, CRT | DVI, DVI, 0, DVI, CRT},
      {"secondary without monitor: the default primary", false, DVI, 0, DVI, 0, CRT, CRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::biosResetBoard();
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.supportedDevices = c.supported;
    board.outputs.clear();
    // One output per supported bit, with or without a monitor. The first row gives three outputs,
    // of which CRT and DVI are connected and HDMI1 is not.
    for (uint32_t bit = 1; bit <= CBIOS_DEVICE_ALL; bit <<= 1) {
      if (c.supported & bit) board.outputs.push_back(Output(bit, (c.connected & bit) != 0));
    }
    board.activeIga1 = c.active1;
    board.activeIga2 = c.active2;
    ztplat::AdapterBoard hw = ztplat::adapterDefaultBoard();
    hw.primary = c.primary;
    Build(hw);
    adapter->osVersion = 0x601;  // a panel is the default primary without a request from Windows 7 on
    ASSERT_TRUE(Bind());
    EXPECT_EQ(ZtgmBootDisplayDevices(adapter), 1u);
    EXPECT_EQ(adapter->supportedDeviceMask, c.supported);
    EXPECT_EQ(adapter->connectedDevices, c.connected);
    EXPECT_EQ(adapter->defaultPrimaryDevice, c.defaultPrimary);
    EXPECT_EQ(adapter->litDevices, c.lit);
    EXPECT_EQ(adapter->tvLit, (c.lit & TV) ? 1u : 0u);
    // A panel that boots without a monitor gets its device context set up.
    if (!c.connected && (c.lit & LCD)) {
      // Just the second row gets here, with the panel lit and nothing connected.
      const DeviceContext* panel = ZtgmGetDeviceContextFromDeviceType(adapter, LCD);
      EXPECT_NE(adapter->initialisedDevices & LCD, 0u);
      EXPECT_EQ(panel->deviceType, LCD);
    }
    // Any of the HDMI-capable outputs reports the HDMI capability.
    EXPECT_EQ((adapter->supportedCaps & kCapsHdmi) != 0, (c.supported & kCapsHdmiDevices) != 0);
    // The pointers are cleared between teardown and set-up so that no row sees the old adapter.
    // The set-up after the last row leaves a fixture for the framework's own TearDown.
    TearDown();
    adapter = nullptr;
    hardware = nullptr;
    SetUp();
  }
}

TEST_F(BootDevices, ActivatedCapsFollowTheSourcesMode) {
  struct Case {
    const char* what;
    uint32_t width;
    uint8_t rotation;
    bool softwareCursor;
    // Rotation drops 0x40000, while a narrow source or a software cursor drops 0x10000; 0x8 stays
    // in every row.
    uint32_t expected;
  } cases[] = {
      {"wide, not rotated", 1024, 0, false, 0x40000 | 0x10000 | 0x8},
      {"rotated by 90 degrees", 1024, 2, false, 0x10000 | 0x8},
      {"400 pixels wide: no hardware cursor", 400, 0, false, 0x40000 | 0x8},
      {"software cursor asked for", 1024, 0, true, 0x40000 | 0x8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(ztplat::adapterDefaultBoard());
    // All three bits are offered, so one missing from the result was withheld because of the row's
    // settings.
    adapter->supportedCaps = 0x40000 | 0x10000 | 0x8;
    adapter->sources[1].width = c.width;
    adapter->sources[1].colourDepth = 32;
    adapter->sources[1].rotation = c.rotation;
    if (c.softwareCursor) SetDword(u"UseSoftwareCursor", 1);
    ZtgmUpdateActivatedCaps(adapter, 1);
    EXPECT_EQ(adapter->activatedCaps, c.expected);
    TearDown();
    adapter = nullptr;
    hardware = nullptr;
    SetUp();
  }
}

TEST_F(BootDevices, CloneViewRotationCodes) {
  struct Case {
    uint32_t degree;
    // The registry value is no plain angle: 3, 16 and 19 have codes of their own, and 0 and 90
    // both fall back to 1.
    uint32_t code;
  } cases[] = {{3, 3}, {16, 4}, {19, 2}, {0, 1}, {90, 1}};
  Build(ztplat::adapterDefaultBoard());
  ASSERT_TRUE(Bind());
  ASSERT_EQ(ZtgmBootDisplayDevices(adapter), 1u);
  adapter->featureFlags |= 0x20000000;
  DeviceContext* target = ZtgmGetDeviceContextFromDeviceType(adapter, CBIOS_DEVICE_DVI);
  ASSERT_NE(target, nullptr);
  target->width = 1280;
  target->height = 1024;
  // Names the same device whose context was sized above, which is how 1280 and 1024 reach
  // shareInfo[21] and shareInfo[22].
  adapter->sources[0].cloneTarget = CBIOS_DEVICE_DVI;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degree);
    SetDword(u"ZTGDW_CLONEVIEW_ROTATION_DEGREE", c.degree);
    ZtgmUpdateActivatedCaps(adapter, 0);
    EXPECT_EQ(shareInfo[19], 1u);
    EXPECT_EQ(shareInfo[20], c.code);
    EXPECT_EQ(shareInfo[21], 1280u);
    EXPECT_EQ(shareInfo[22], 1024u);
  }
  // Without a clone target the rotation is off.
  adapter->sources[0].cloneTarget = 0;
  ZtgmUpdateActivatedCaps(adapter, 0);
  // This word shows the change, from 1 to 0; the code in the next one was already 1 after the 90
  // row.
  EXPECT_EQ(shareInfo[19], 0u);
  EXPECT_EQ(shareInfo[20], 1u);
  // A source index beyond the three sources changes nothing.
  const uint32_t before = adapter->activatedCaps;
  ZtgmUpdateActivatedCaps(adapter, 3);
  EXPECT_EQ(adapter->activatedCaps, before);
}

}  // namespace
}  // namespace k3_test
