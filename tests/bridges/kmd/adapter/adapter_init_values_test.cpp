// The adapter initialisation by value: the feature flags, the feature byte
// and the switch messages, the supported and activated capabilities, the
// chip-14 register steps, a secondary adapter's POST, and the host bridge's
// identity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/debug_print.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

// Registry values FeatureFlagsByteAndMessages deletes before each of its cases, so a switch set by
// one row cannot leak into the next. A row that uses a new switch needs its name here too.
const char* const kSwitches[] = {"ZTGDW_CModelNPHOnOLM",
                                 "ZTGDW_QTDriverEnable",
                                 "EnableTimeMeasure",
                                 "ZTGDW_DEVICE_POLLING_SUPPORT",
                                 "ZTGDW_SHRINK_ARLOCK",
                                 "ZTGDW_EDIDMODE_ONLY_IDENTITY",
                                 "ZTGDW_REPORT_SCALING_SUPPORT",
                                 "ZTGDW_CLONEVIEW_ROTATION_SUPPORT",
                                 "ZTGDW_SW_SHRINK_FOR_CUSTOM_MODE",
                                 "ZTGDW_PACKED_PIXEL_SUPPORT",
                                 "ZTGDW_Simultaneous_Enable",
                                 "ZTGDW_HDTV_1080P"};

// The message texts are matched whole, odd spacing and newlines included. The leading newline
// matters: it keeps kScalingOnMessage from being found inside kEdidMessage, which ends in nearly
// the same words.
const char* const kShrinkMessage = "\nWhen do software shrink,driver will shrink to keep aspect ratio!\n\n";
const char* const kEdidMessage = "\nFor EDID modes, driver only support Disable scaling!\n\n";
const char* const kScalingOnMessage = "\nDriver only support Disable scaling!\n\n";
const char* const kScalingOffMessage = "\nDriver will not  report support display scaling caps to Utility!\n\n";
const char* const kKorvuScalingMessage =
    "\nFor Korvu, Driver will not  report support display scaling caps to Utility by default!\n\n";
const char* const kRotationMessage = "\nRotation on 2nd device in Clone view is Enabled!!!!!\n\n";
const char* const kPackedMessage = "\nPacked Pixel Support!!!!!\n\n";

// Collects the text messages of the debug print (those of level 0 also
// apart: the switch messages are printed at level 0).
std::string g_messages;
std::string g_levelZeroMessages;
// The callback's first parameter goes unused and the text is gathered in globals, which a test
// clears just before the step whose output it wants to count. Messages without text are dropped.
void collect(PVOID, const ZtgmWppMessage* message) {
  if (!message->Text) return;
  g_messages += message->Text;
  if (message->Level == 0) g_levelZeroMessages += message->Text;
}
// Attached by address, so it has static lifetime; it stays attached from SetUp until TearDown.
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

// Gives each test a newly loaded driver on a reset registry, kernel and video BIOS, with no board
// plugged in. A test changes the board or registers first, then calls add() and dxgkStartAdapter,
// and reads the result from the context that ctx() returns.
class AdapterInitValues : public ::testing::Test {
 protected:
  // The order counts: the old driver is unloaded before its boards are destroyed, and the stores
  // are reset before ZtgDriverEntry runs, so the entry starts from reset state. The collector is
  // attached before all that.
  void SetUp() override {
    g_messages.clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
    dxgkUnloadDriver();
    // No board is left from an earlier case (the default one stays until
    // it is destroyed): each case plugs in its own.
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    biosResetBoard();
    ZtgmStubLogReset();
    // RtlInitUnicodeString stores only a pointer to the characters, so the buffer is static to
    // outlive SetUp.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
  }
  // The driver is unloaded first, while its boards still exist and the collector is still
  // attached; the boards go last.
  void TearDown() override {
    dxgkUnloadDriver();
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    for (ZtAdapter* b : boards_) adapterDestroy(b);
  }
  // googletest's ASSERT macros need a function that returns void, so a failed add is only reported
  // here and the test goes on with the pointer it got, null if none was stored.
  DxgkAdapter* add(ZtAdapter* hw = nullptr) {
    DxgkAdapter* a = nullptr;
    EXPECT_EQ(dxgkAddAdapter(hw, &a), STATUS_SUCCESS);
    return a;
  }
  static AdapterContext* ctx(DxgkAdapter* a) { return static_cast<AdapterContext*>(dxgkMiniportContext(a)); }
  // Creates a board that TearDown will destroy. The result is recorded unchecked, so callers
  // assert that it is not null before using it.
  ZtAdapter* board(const AdapterBoard& b) {
    boards_.push_back(adapterCreate(b));
    return boards_.back();
  }

  DRIVER_OBJECT driver_{};
  // Boards TearDown still has to destroy. A test that destroys one itself must also take it out of
  // this list.
  std::vector<ZtAdapter*> boards_;
};

// Counts overlapping matches too, as the search resumes one character after the last hit: "aa" is
// found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The feature switches, read again on a started adapter's record with the
// chip identity and the registry of each case.
TEST_F(AdapterInitValues, FeatureFlagsByteAndMessages) {
  struct Case {
    const char* name;
    uint32_t chip;
    uint16_t deviceId;
    uint16_t subsystemVendor;
    uint16_t hostSubsystemVendor;
    std::vector<std::pair<const char*, uint32_t>> values;
    // The whole expected word. For the row with switches at 2, 0x8201FF88 gains 0x40000 and
    // 0x8000000 and loses 0x80000000, 0x4000 and 0x2000000, which gives 0x0805BF88. Polling at 2
    // does not set 0x4000000, while polling at 1 in the row above does.
    uint32_t flags;
    uint8_t byte;
    // The messages expected exactly once; the others in the list named all must not appear.
    std::vector<const char*> messages;
  };
  // Most rows differ from the plain 0x8201FF88 by a few bits. Subsystem vendor 0x10CF, on the
  // adapter or on the host bridge, adds 0x4200000 and gives 0x8621FF88. With polling switched off
  // in the registry only 0x200000 of that stays: 0x8221FF88. In the last row packed pixel wins
  // over a polling switch of 1, so 0x4000000 stays clear.
  const Case cases[] = {
      {"chip 13", 13, 0x9045, 0x5A74, 0x7A5A, {}, 0x8201FF88, 0, {}},
      {"chip 16", 16, 0x9065, 0x5A74, 0x7A5A, {}, 0x8201FF88, 0, {}},
      {"chip 13, subsystem vendor 0x10CF", 13, 0x9045, 0x10CF, 0x7A5A, {}, 0x8621FF88, 0, {}},
      {"chip 13, host bridge subsystem vendor 0x10CF", 13, 0x9045, 0x5A74, 0x10CF, {}, 0x8621FF88, 0, {}},
      {"chip 14", 14, 0x6122, 0x5A74, 0x7A5A, {}, 0x0201FF88, 0, {kKorvuScalingMessage}},
      {"chip 17 (emulation platform)", 17, 0x110F, 0x5A74, 0x7A5A, {}, 0x8005BF88, 0, {}},
      {"chip 18 (emulation platform)", 18, 0x812F, 0x5A74, 0x7A5A, {}, 0x8005BF88, 0, {}},
      {"unknown chip on the C-model", 0, 0x9035, 0x5A74, 0x7A5A, {{"ZTGDW_CModelNPHOnOLM", 1}}, 0x8000B788, 0, {}},
      {"chip 13 on the C-model", 13, 0x9045, 0x5A74, 0x7A5A, {{"ZTGDW_CModelNPHOnOLM", 1}}, 0x8201FF88, 0, {}},
      {"chip 13, switches on",
       13,
       0x9045,
       0x5A74,
       0x7A5A,
       {{"ZTGDW_QTDriverEnable", 1},
        {"EnableTimeMeasure", 1},
        {"ZTGDW_DEVICE_POLLING_SUPPORT", 1},
        {"ZTGDW_Simultaneous_Enable", 3},
        {"ZTGDW_CLONEVIEW_ROTATION_SUPPORT", 1},
        {"ZTGDW_SHRINK_ARLOCK", 1},
        {"ZTGDW_REPORT_SCALING_SUPPORT", 1},
        {"ZTGDW_EDIDMODE_ONLY_IDENTITY", 1},
        {"ZTGDW_SW_SHRINK_FOR_CUSTOM_MODE", 1}},
       0xFC45BF88,
       0x03,
       {kShrinkMessage, kEdidMessage, kScalingOnMessage, kRotationMessage}},
      {"chip 13, switches at 2 (only non-zero counts for some)",
       13,
       0x9045,
       0x5A74,
       0x7A5A,
       {{"ZTGDW_QTDriverEnable", 2},
        {"EnableTimeMeasure", 2},
        {"ZTGDW_DEVICE_POLLING_SUPPORT", 2},
        {"ZTGDW_Simultaneous_Enable", 1},
        {"ZTGDW_CLONEVIEW_ROTATION_SUPPORT", 2},
        {"ZTGDW_SHRINK_ARLOCK", 2},
        {"ZTGDW_REPORT_SCALING_SUPPORT", 2},
        {"ZTGDW_EDIDMODE_ONLY_IDENTITY", 2},
        {"ZTGDW_SW_SHRINK_FOR_CUSTOM_MODE", 2}},
       // emulation on, simultaneous devices (without mode 3), no scaling report
       (0x8201FF88 | 0x40000 | 0x8000000) & ~0x80000000u & ~(0x4000u | 0x2000000u),
       0,
       {kScalingOffMessage}},
      {"chip 13, polling subsystem vendor but polling switched off", 13, 0x9045, 0x10CF, 0x7A5A,
       {{"ZTGDW_DEVICE_POLLING_SUPPORT", 0}}, 0x8221FF88, 0, {}},
      {"chip 13, packed pixel clears polling", 13, 0x9045, 0x5A74, 0x7A5A,
       {{"ZTGDW_PACKED_PIXEL_SUPPORT", 1}, {"ZTGDW_DEVICE_POLLING_SUPPORT", 1}}, 0x8201FF88, 0x04, {kPackedMessage}},
  };
  // One start serves all rows; only the context fields and registry values are replaced between
  // calls.
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  const std::string key = dxgkRegistryPath(a);
  const std::vector<const char*> all = {kShrinkMessage,    kEdidMessage,     kScalingOnMessage, kScalingOffMessage,
                                        kKorvuScalingMessage, kRotationMessage, kPackedMessage};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* name : kSwitches) regDeleteValue(key, name);
    for (const auto& [name, value] : k.values) regSetDword(key, name, value);
    c->genericChipId = k.chip;
    c->deviceId = k.deviceId;
    c->subsystemVendorId = k.subsystemVendor;
    c->hostSubsystemVendorId = k.hostSubsystemVendor;
    // Cleared so that the values checked come from this call alone and not from the start or the
    // previous row.
    c->featureByte = 0;
    c->featureFlags = 0;
    // The start and earlier rows may have printed the same messages, which would spoil the exact
    // counts below.
    g_levelZeroMessages.clear();
    EXPECT_EQ(ZtgmReadFeatureSwitches(c), 1u);
    EXPECT_EQ(c->featureFlags, k.flags) << std::hex << c->featureFlags;
    EXPECT_EQ(c->featureByte, k.byte);
    EXPECT_EQ(c->flag20Word, 8u);  // flag 0x20 is never set here
    const std::string text = g_levelZeroMessages;
    for (const char* message : all) {
      // This compares pointers, not text. It works because the rows and the full list name the
      // same constants; a literal with equal text in a row might not match.
      const bool expected = std::find(k.messages.begin(), k.messages.end(), message) != k.messages.end();
      EXPECT_EQ(occurrences(text, message), expected ? 1u : 0u) << message;
    }
  }
}

// Supported = 0x550000 (bit 0x100000 off with packed-pixel support) with
// 0x10000000; activated = supported & 0x8700000; then 0x100 for the family
// 2 and integrated chips, every bit but 0x100 for family 5; the 1080p switch
// sets or clears 0x20000000.
TEST_F(AdapterInitValues, CapabilityWords) {
  struct Case {
    const char* name;
    uint32_t family;
    uint32_t chip;
    bool packed;
    int hdtv;  // -1 absent
    uint32_t supported;
    uint32_t activated;
    // The default lacks 0x20000; only the first row overrides it, and loses 0x10000 from the
    // supported word for it.
    uint32_t flags = 0x8201FF88;
  };
  // Family 2 traced: 0x550000 with 0x10000000 and 0x100 is 0x10550100, and masking with 0x8700000
  // leaves 0x500000 activated. Family 5 still activates 0x500000, since its wide supported word is
  // filled in after the mask. The 1080p off row uses family 5 because 0x20000000 is already set
  // there, so clearing it shows: 0xFFFFFEFF becomes 0xDFFFFEFF.
  const Case cases[] = {
      {"feature flag 0x20000", 0x900F, 13, false, -1, 0x10540100, 0x500000, 0x8203FF88},
      {"family 2", 0x900F, 13, false, -1, 0x10550100, 0x500000},
      {"integrated", 0x6122, 14, false, -1, 0x10550100, 0x500000},
      {"family 5", 0x110F, 17, false, -1, 0xFFFFFEFF, 0x500000},
      {"packed pixel", 0x900F, 13, true, -1, 0x10450100, 0x400000},
      {"1080p on", 0x900F, 13, false, 1, 0x30550100, 0x500000},
      {"1080p off", 0x110F, 17, false, 0, 0xDFFFFEFF, 0x500000},
  };
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  const std::string key = dxgkRegistryPath(a);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    regDeleteValue(key, "ZTGDW_HDTV_1080P");
    if (k.hdtv >= 0) regSetDword(key, "ZTGDW_HDTV_1080P", static_cast<uint32_t>(k.hdtv));
    c->familyDeviceId = k.family;
    c->genericChipId = k.chip;
    c->featureFlags = k.flags;
    // Packed-pixel support is handed over through the feature byte, so no registry switch is
    // needed for it here.
    c->featureByte = k.packed ? kFeaturePackedPixel : 0;
    // Zeroed so that a 1 afterwards, expected for chip 14 only, was set by this call.
    c->useShadowVbios = 0;
    ZtgmReadCapabilitySwitches(c);
    EXPECT_EQ(c->supportedCaps, k.supported) << std::hex << c->supportedCaps;
    EXPECT_EQ(c->activatedCaps, k.activated) << std::hex << c->activatedCaps;
    EXPECT_EQ(c->useShadowVbios, k.chip == 14 ? 1 : 0);
  }
}

// Chip 14: the revision is the low byte of MMIO 0x8A82; video-BIOS registers
// (8, 0x70) keep 0xFB and (1, 0x1F) keep 0xFE; the shared frame buffer is
// MMIO 0x8440 megabytes.
TEST_F(AdapterInitValues, Chip14RegisterSteps) {
  AdapterBoard b = adapterDefaultBoard();
  b.deviceId = 0x6122;
  ZtAdapter* hw = board(b);
  ASSERT_NE(hw, nullptr);
  adapterRegPoke(hw, kAdapterMmio, 0x8A82, 1, 0x5C);
  adapterRegPoke(hw, kAdapterMmio, 0x8440, 4, 64);
  // Both registers start with all bits set, so the cleared ones show: 0xFF becomes 0xFB (bit 2)
  // and 0xFE (bit 0).
  biosSetRegister(8, 0x70, 0xFF);
  biosSetRegister(1, 0x1F, 0xFF);
  DxgkAdapter* a = add(hw);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  EXPECT_EQ(c->genericChipId, 14u);
  EXPECT_EQ(c->familyDeviceId, 0x6122u);
  EXPECT_EQ(c->chipFamily, 2u);
  // The same revision is kept in three widths; all must agree with the byte poked above.
  EXPECT_EQ(c->revisionByte, 0x5C);
  EXPECT_EQ(c->revision16, 0x5C);
  EXPECT_EQ(c->revision32, 0x5Cu);
  EXPECT_EQ(biosRegister(8, 0x70), 0xFB);
  EXPECT_EQ(biosRegister(1, 0x1F), 0xFE);
  EXPECT_EQ(c->sharedFrameBufferSize, 64u << 20);
  EXPECT_EQ(c->useShadowVbios, 1);
}

// A secondary adapter gets no port-I/O mapping, is POSTed with the 52-byte
// block {52, 1} and then has bit 0 of register (0, 0x67) cleared.
TEST_F(AdapterInitValues, SecondaryAdapterIsPosted) {
  AdapterBoard b = adapterDefaultBoard();
  b.primary = false;
  ZtAdapter* hw = board(b);
  ASSERT_NE(hw, nullptr);
  biosSetRegister(0, 0x67, 0xFF);
  DxgkAdapter* a = add(hw);
  // Cleared after the add, so the banner counts cover the start alone.
  g_messages.clear();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  EXPECT_EQ(c->primaryAdapter, 0u);
  EXPECT_EQ(c->mappedIoAddress, nullptr);
  EXPECT_EQ(biosCallCount("CBiosPost"), 1u);
  EXPECT_EQ(biosRegister(0, 0x67) & 0x01, 0);
  const std::string text = g_messages;
  EXPECT_EQ(occurrences(text, "Mamm Secondary Adapter\n"), 2u);  // identity and initialisation banners
  EXPECT_EQ(occurrences(text, "  ZtgmInitialize: CBiosPost for Secondary Adapter!\n"), 1u);
  EXPECT_EQ(occurrences(text, "Mamm Primary Adapter\n"), 0u);
}

// The counterpart of the test above: a primary adapter keeps its port-I/O mapping and is not
// POSTed.
TEST_F(AdapterInitValues, PrimaryAdapterIsNotPosted) {
  DxgkAdapter* a = add();
  g_messages.clear();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(ctx(a)->primaryAdapter, 1u);
  EXPECT_NE(ctx(a)->mappedIoAddress, nullptr);
  EXPECT_EQ(biosCallCount("CBiosPost"), 0u);
  // The function name in the text limits the count to the identity banner; other banners with the
  // same ending are not counted.
  EXPECT_EQ(occurrences(g_messages, "ZtgmGetPciCfgInfo: Mamm Primary Adapter\n"), 1u);
}

// The host bridge: vendor and device from its offset 0, subsystem vendor and
// subsystem from offset 44; the flag for an 0x8086 device 0x2500-0x2EFF.
TEST_F(AdapterInitValues, HostBridgeIdentity) {
  struct Case {
    uint16_t vendor, device;
    uint32_t flag;
  };
  // The rows sit on both edges of the range, just inside and just outside. The last has a device
  // inside it but another vendor, so both conditions are needed for the flag.
  const Case cases[] = {{0x8086, 0x2500, 1}, {0x8086, 0x2EFF, 1}, {0x8086, 0x24FF, 0}, {0x8086, 0x2F00, 0},
                        {0x1D0B, 0x2A00, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.device);
    AdapterBoard b = adapterDefaultBoard();
    b.hostBridgeVendorId = k.vendor;
    b.hostBridgeDeviceId = k.device;
    // Two different values, so that swapped subsystem fields would be noticed.
    b.hostBridgeSubsystemVendorId = 0x1234;
    b.hostBridgeSubsystemId = 0x5678;
    ZtAdapter* hw = board(b);
    ASSERT_NE(hw, nullptr);
    DxgkAdapter* a = add(hw);
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    AdapterContext* c = ctx(a);
    EXPECT_EQ(c->hostVendorId, k.vendor);
    EXPECT_EQ(c->hostDeviceId, k.device);
    EXPECT_EQ(c->hostSubsystemVendorId, 0x1234);
    EXPECT_EQ(c->hostSubsystemId, 0x5678);
    EXPECT_EQ(c->hostBridgeIs8086Range, k.flag);
    // The adapter is removed before its board is destroyed.
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    adapterDestroy(hw);
    // board() put this one last in the list; dropping it keeps TearDown from destroying it a
    // second time.
    boards_.pop_back();
  }
}

}  // namespace
