// ACPI methods of the graphics device: the evaluation and its answer checks,
// the status refresh, the display-output list, the hot-key preferred device,
// the HD-audio method and the notifications, against the ACPI stand-in.
#include <gtest/gtest.h>

#include "acpi_control.h"
#include "adapter/acpi_methods.h"
#include "adapter/adapter_lifecycle.h"
#include "bios_binding_fixture.h"

namespace {

using namespace ztplat;

// Packs the first four characters of a name such as "ZtLD" into the 32-bit form in which a method
// name travels in the input record. It reads n[0] to n[3] without a length check, so the string
// needs at least four characters.
uint32_t Name(const char* n) { return ACPI_METHOD_NAME(n[0], n[1], n[2], n[3]); }

NTSTATUS EvalThroughStandIn(HANDLE, ULONG uid, PVOID in, ULONG inSize, PVOID out, ULONG outSize) {
  return acpiEvaluate(uid, in, inSize, out, outSize);
}

// A platform that claims more results than its record holds.
NTSTATUS EvalOverclaimingDod(HANDLE, ULONG, PVOID in, ULONG, PVOID out, ULONG outSize) {
  if (!out) return STATUS_SUCCESS;
  // Filling the record with ones makes each argument read as 0xFFFFFFFF. The child count in the
  // overclaiming case relies on this, since such an id has bit 17 set. The header fields are
  // written afterwards, over the fill.
  std::memset(out, 0xFF, outSize);
  auto* o = static_cast<ACPI_EVAL_OUTPUT_BUFFER*>(out);
  o->Signature = ACPI_EVAL_OUTPUT_BUFFER_SIGNATURE;
  // The length is a 12-byte header plus 8 bytes for each result: 12 + 8 * 40 = 332. A 148-byte
  // record has room for (148 - 12) / 8 = 17 results, so both the length and the count claim more
  // than was written.
  o->Length = 12 + 8 * 40;
  o->Count = 40;
  (void)in;
  return STATUS_SUCCESS;
}

class AcpiMethods : public k3_test::BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    acpiReset();
    ZtgmStubLogReset();
    Build(adapterDefaultBoard());
    callbacks.DxgkCbEvalAcpiMethod = EvalThroughStandIn;
    // Windows 7 is the default here; a test that depends on the version sets its own value.
    adapter->osVersion = 0x601;
  }
  // The output list hangs off the adapter, so it is freed before the base class tears the adapter
  // down.
  void TearDown() override {
    ZtgmFreeAcpiOutputList(adapter);
    BareAdapter::TearDown();
  }
  // Returns 1 when the answer was accepted and 0 when it was refused. With the default arguments
  // the method is evaluated without input values.
  ULONG Query(const char* method, ULONG* value, ULONG count = 0, ULONG* args = nullptr) {
    return ZtgmQueryACPIMethodStatus(adapter, Name(method), value, count, args);
  }
};

TEST_F(AcpiMethods, InputSignatureFollowsTheOsVersion) {
  struct Case {
    uint32_t osVersion, signature;
  } cases[] = {{0x600, 0x43696541}, {0x601, 0x61726150}};
  for (const Case& c : cases) {
    adapter->osVersion = c.osVersion;
    // The log is cleared in each round, so that entry 0 is the call of this round and a size of 1
    // proves that the query evaluated the method once.
    acpiClearCallLog();
    ULONG value = 0;
    ASSERT_EQ(Query("ZtLD", &value), 1u);
    ASSERT_EQ(acpiCallLog().size(), 1u);
    EXPECT_EQ(acpiCallLog()[0].signature, c.signature);
    // The uid 0xFFFFFFFF addresses the adapter itself and not one of its child devices.
    EXPECT_EQ(acpiCallLog()[0].deviceUid, 0xFFFFFFFFu);
  }
}

// Each row scripts one answer and states the status and the value it must give. ZtDK accepts a
// single result whatever the signature, while GDEV needs the right signature as well. The first
// row shows that a result of 0 is still a success: the status is 1 and the value 0.
TEST_F(AcpiMethods, AnswerChecksPerMethodKind) {
  struct Case {
    const char* method;
    std::vector<uint32_t> results;
    uint32_t signature;
    ULONG expected;
    ULONG value;  // 0x77 when it must stay untouched
  } cases[] = {
      {"ZtLD", {0}, 0x426F6541, 1, 0},
      {"ZtDK", {5}, 0x426F6541, 1, 5},
      {"ZtDK", {1, 2}, 0x426F6541, 0, 0x77},  // two results
      {"ZtDK", {}, 0x426F6541, 0, 0x77},      // none
      {"ZtDK", {3}, 0x12345678, 1, 3},        // other methods ignore the signature
      {"GDEV", {9}, 0x426F6541, 1, 9},
      {"GDEV", {9}, 0x12345678, 0, 0x77},
      {"GETV", {1, 2}, 0x426F6541, 0, 0x77},
      {"GMMS", {4}, 0x426F6541, 1, 4},
  };
  for (const Case& c : cases) {
    AcpiMethodResult r;
    r.integers = c.results;
    r.outputSignature = c.signature;
    acpiSetMethod(c.method, r);
    // 0x77 is a marker that no row uses as a result, so finding it afterwards proves that a
    // refused answer did not write to the caller's variable.
    ULONG value = 0x77;
    EXPECT_EQ(Query(c.method, &value), c.expected) << c.method << " " << c.results.size();
    EXPECT_EQ(value, c.value) << c.method;
  }
  // The set methods succeed with no result and a signed record only.
  ULONG word = 3, answer = 0;
  EXPECT_EQ(Query("SDEV", &answer, 1, &word), 1u);
  // One signed integer would satisfy a query method, but for a set method it is one result too
  // many, and the call reports 0.
  acpiSetIntegers("SETV", {1});
  EXPECT_EQ(Query("SETV", &answer, 1, &word), 0u);
  // Failures: the method is missing, or an argument without values.
  acpiRemoveMethod("ZtPR");
  ULONG value = 0x77;
  EXPECT_EQ(Query("ZtPR", &value), 0u);
  EXPECT_EQ(value, 0x77u);
  // With a count of 1 and no values the query has to fail before it reaches the platform, which
  // the empty log shows.
  acpiClearCallLog();
  EXPECT_EQ(Query("SDEV", &answer, 1, nullptr), 0u);
  EXPECT_TRUE(acpiCallLog().empty());
}

// The printed length follows from the record layout: 12 bytes of header and 2 * 8 bytes of results
// make 28.
TEST_F(AcpiMethods, TwoResultsPrintLengthAndCount) {
  acpiSetIntegers("ZtLD", {1, 0});
  ULONG value = 0;
  EXPECT_EQ(Query("ZtLD", &value), 0u);
  EXPECT_NE(Printed().find("ZtgmQueryACPIMethodStatus: output length = 28, count = 2\n"), std::string::npos);
}

TEST_F(AcpiMethods, StatusRefreshStoresDockAndLidAndKeepsThemOnFailure) {
  acpiSetIntegers("ZtDK", {1});
  acpiSetIntegers("ZtLD", {0});
  // The lid starts as 1, the opposite of the scripted 0, so that the store is visible.
  adapter->lidState = 1;
  EXPECT_EQ(ZtgmUpdateACPIStatus(adapter), 0u);
  EXPECT_EQ(adapter->acpi.dockingStatus, 1u);
  EXPECT_EQ(adapter->lidState, 0u);
  EXPECT_EQ(adapter->acpi.statusMask, 0x7u);
  const std::string printed = Printed();
  for (const char* line : {"ZtgmUpdateACPIStatus start/resume case ACPI status as following:.\n",
                           "ZtgNotifyAcpiEvent: docking status = 1 \n", "ZtgNotifyAcpiEvent: Lid power status = 0 \n",
                           "ZtgNotifyAcpiEvent: AC Power status = 1 \n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  }
  // The refresh asks for dock, lid and power in this order, and evaluates nothing else.
  std::vector<std::string> order;
  for (const AcpiCall& call : acpiCallLog()) order.push_back(call.method);
  EXPECT_EQ(order, (std::vector<std::string>{"ZtDK", "ZtLD", "ZtPR"}));

  // The lid method fails: its bit goes, the stored status stays.
  acpiRemoveMethod("ZtLD");
  // The docking answer changes together with the loss of the lid method, so the test sees that one
  // failure does not stop the other updates. The mask goes from 0x7 to 0x5, which makes 0x2 the
  // bit of the lid.
  acpiSetIntegers("ZtDK", {0});
  ZtgmUpdateACPIStatus(adapter);
  EXPECT_EQ(adapter->acpi.statusMask, 0x5u);
  EXPECT_EQ(adapter->lidState, 0u);
  EXPECT_EQ(adapter->acpi.dockingStatus, 0u);
}

// Any non-zero status counts as docked, so 2 is reported as 1. Unlike the plain query, a failure
// here does write the output: the marker 0x77 becomes 0.
TEST_F(AcpiMethods, DockingQuery) {
  struct Case {
    bool present;
    uint32_t status;
    BOOLEAN result;
    ULONG docked;
  } cases[] = {{true, 2, TRUE, 1}, {true, 0, TRUE, 0}, {false, 0, FALSE, 0}};
  for (const Case& c : cases) {
    if (c.present) acpiSetIntegers("ZtDK", {c.status});
    else acpiRemoveMethod("ZtDK");
    ULONG docked = 0x77;
    EXPECT_EQ(ZtgmQueryDockingStatus(adapter, &docked), c.result);
    EXPECT_EQ(docked, c.docked);
  }
}

TEST_F(AcpiMethods, OutputListIsKeptWholeAndBoundedByTheRecord) {
  std::vector<uint32_t> ids;
  // Seventeen ids fill the record exactly, 12 + 17 * 8 = 148 bytes. The last one is 0x80000100 +
  // 16 = 0x80000110, checked below at index 16.
  for (uint32_t i = 0; i < 17; ++i) ids.push_back(0x80000100u + i);
  acpiSetIntegers("_DOD", ids);
  ASSERT_EQ(ZtgmEvaluateDodDos(adapter), STATUS_SUCCESS);
  ASSERT_NE(adapter->acpiOutputList, nullptr);
  EXPECT_EQ(adapter->acpiOutputCount, 17u);
  const auto* copy = static_cast<const ZtgmAcpiOutput*>(adapter->acpiOutputList);
  EXPECT_EQ(copy->signature, 0x426F6541u);
  EXPECT_EQ(copy->results[16].Argument, 0x80000110u);
  EXPECT_EQ(adapter->acpi.displaySwitching, 1u);
  const std::vector<AcpiCall> log = acpiCallLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "_DOD");
  EXPECT_EQ(log[1].method, "_DOS");
  // The argument 0 of _DOS tells the firmware not to switch outputs by itself but to notify the
  // system.
  EXPECT_EQ(log[1].arguments, std::vector<uint32_t>{0});

  // A second evaluation frees the first copy.
  const uint32_t blocks = ntosPoolBlocks(ZTGM_POOL_TAG);
  ASSERT_EQ(ZtgmEvaluateDodDos(adapter), STATUS_SUCCESS);
  EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks);

  // Eighteen outputs do not fit the record: the platform refuses, no list.
  ids.push_back(0x80000200u);
  // Eighteen ids would need 12 + 18 * 8 = 156 bytes. The refusal also removes the list kept from
  // the earlier success, so a stale list cannot be mistaken for the current one.
  acpiSetIntegers("_DOD", ids);
  EXPECT_EQ(ZtgmEvaluateDodDos(adapter), static_cast<NTSTATUS>(0x80000005u));
  EXPECT_EQ(adapter->acpiOutputList, nullptr);
  EXPECT_EQ(adapter->acpiOutputCount, 0u);

  // A platform that claims 40 results in a 148-byte record: 17 are kept.
  callbacks.DxgkCbEvalAcpiMethod = EvalOverclaimingDod;
  ASSERT_EQ(ZtgmEvaluateDodDos(adapter), STATUS_SUCCESS);
  EXPECT_EQ(adapter->acpiOutputCount, 17u);
  ULONG children = 0;
  // With no supported devices in the mask, the children counted below come from the output list.
  adapter->supportedDeviceMask = 0;
  EXPECT_EQ(ZtgmCountChildDevices(adapter, &children), STATUS_SUCCESS);
  EXPECT_EQ(children, 17u);  // every id has bit 17; nothing read past the record
}

TEST_F(AcpiMethods, OutputListFailures) {
  // _DOD still succeeds here, yet a failing _DOS makes the whole evaluation fail and leaves no
  // list behind.
  acpiRemoveMethod("_DOS");
  EXPECT_EQ(ZtgmEvaluateDodDos(adapter), static_cast<NTSTATUS>(0xC0000034u));
  EXPECT_EQ(adapter->acpiOutputList, nullptr);
  acpiReset();
  // Fails the first allocation with the driver's tag, which is the copy of the list; 0 switches
  // the failure off again.
  ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  EXPECT_EQ(ZtgmEvaluateDodDos(adapter), STATUS_INSUFFICIENT_RESOURCES);
  ntosFailPoolAllocation(0);
  EXPECT_EQ(adapter->acpiOutputList, nullptr);
  EXPECT_EQ(adapter->acpi.displaySwitching, 0u);
}

// Walks the supported outputs, asks _DGS for each one and keeps the wanted ones that are
// connected. The output list has to exist first, hence the evaluation at the start.
TEST_F(AcpiMethods, PreferredDeviceFromDgs) {
  ASSERT_EQ(ZtgmEvaluateDodDos(adapter), STATUS_SUCCESS);
  adapter->childCount = 3;
  adapter->supportedDeviceMask = 0x1 | 0x2 | 0x1000 | 0x20 | 0x40;
  // 0x40 is supported but not connected. It is still asked, as the list of uids below shows, but
  // it cannot become part of the result.
  adapter->connectedDevices = 0x1 | 0x2 | 0x1000 | 0x20;

  // No child wants the switch.
  ULONG devices = 0x77;
  EXPECT_EQ(ZtGetPreferDevice(adapter, &devices), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(devices, 0u);
  std::vector<uint32_t> asked;
  for (const AcpiCall& call : acpiCallLog()) {
    if (call.method == "_DGS") asked.push_back(call.deviceUid);
  }
  // The uid of each question is the device bit itself, and the bits are asked from low to high.
  EXPECT_EQ(asked, (std::vector<uint32_t>{0x1, 0x2, 0x20, 0x40, 0x1000}));

  // The companion rule applies to vendor 0x1B35 or to board word 0x1100, and in these rows only
  // when 0x1000 is wanted: 0x1000 | 0x20 = 0x1020. The last row has the same vendor but wants 0x2,
  // and gets 0x2 alone.
  struct Case {
    uint16_t vendor;
    uint32_t board;
    std::vector<uint32_t> wanted;
    ULONG expected;
  } cases[] = {
      {0x1234, 0, {0x2, 0x40}, 0x2},            // 0x40 is not connected
      {0x1234, 0, {0x1000}, 0x1000},
      {0x1B35, 0, {0x1000}, 0x1000 | 0x20},     // HDMI1 brings its connected companions
      {0x1234, 0x1100, {0x1000}, 0x1000 | 0x20},
      {0x1B35, 0, {0x2}, 0x2},
  };
  for (const Case& c : cases) {
    // Drops the _DGS answers of the row before, which would otherwise add their outputs to this
    // one. The output list is kept in the adapter and survives the reset.
    acpiReset();
    adapter->subsystemVendorId = c.vendor;
    adapter->acpi.boardIdWord = c.board;
    for (uint32_t bit : c.wanted) acpiSetIntegers("_DGS", {1}, bit);
    EXPECT_EQ(ZtGetPreferDevice(adapter, &devices), STATUS_SUCCESS);
    EXPECT_EQ(devices, c.expected);
  }
  EXPECT_NE(Printed().find("ZtGetPreferDevice: The prefer device of hotkey is 00001020\n"), std::string::npos);

  // The highest available output is asked too.
  acpiReset();
  adapter->subsystemVendorId = 0x1234;
  adapter->acpi.boardIdWord = 0;
  // With 0x1000 as the sole supported bit, a walk that stopped one short of the highest output
  // would find nothing.
  adapter->supportedDeviceMask = 0x1000;
  acpiSetIntegers("_DGS", {1}, 0x1000);
  EXPECT_EQ(ZtGetPreferDevice(adapter, &devices), STATUS_SUCCESS);
  EXPECT_EQ(devices, 0x1000u);

  // No output list, or no children: not supported.
  adapter->childCount = 0;
  EXPECT_EQ(ZtGetPreferDevice(adapter, &devices), STATUS_NOT_SUPPORTED);
}

TEST_F(AcpiMethods, OutputTechnologyAsksTheAcpiIndex) {
  // CRT has ACPI output index 4; 0x80 names no output and has none.
  EXPECT_TRUE(ZtgmHasOutputTechnology(adapter, 0x1));
  EXPECT_FALSE(ZtgmHasOutputTechnology(adapter, 0x80));
  // Split-channel mode asks for the output of a target bit: with DVI split,
  // 0x20000 (the fifth slot) is DVI4's.
  adapter->packedPixelDeviceMask = 0x20;
  // The same bit is asked before and after the mode is switched on, so the change of answer comes
  // from the mode alone.
  EXPECT_FALSE(ZtgmHasOutputTechnology(adapter, 0x20000));
  adapter->displayOptionWord = 0x4;  // split-channel mode
  EXPECT_TRUE(ZtgmHasOutputTechnology(adapter, 0x20000));
  EXPECT_TRUE(ZtgmHasOutputTechnology(adapter, 0x10));
}

TEST_F(AcpiMethods, AudioMethodTwoCallsStoppingAtAFailure) {
  ASSERT_TRUE(Bind());
  // Clears whatever was logged so far, so that the comparison sees the calls of the audio method
  // alone.
  acpiClearCallLog();
  EXPECT_EQ(ZtgmEvalAcpiAudioMethod(adapter, 3), STATUS_SUCCESS);
  std::vector<std::vector<uint32_t>> args;
  for (const AcpiCall& call : acpiCallLog()) args.push_back(call.arguments);
  EXPECT_EQ(args, (std::vector<std::vector<uint32_t>>{{0, 1}, {1, 2}}));
  // Then the audio switch: bit 6 of the library's register 0xF1 of type 8.
  EXPECT_EQ(ztplat::biosRegister(8, 0xF1) & 0x40, 0x40);

  acpiRemoveMethod("ZtAS");
  acpiClearCallLog();
  EXPECT_EQ(ZtgmEvalAcpiAudioMethod(adapter, 2), static_cast<NTSTATUS>(0xC0000034u));
  // The failed attempt is logged too, so one entry means that the second call was never made.
  EXPECT_EQ(acpiCallLog().size(), 1u);
}

// ---------------------------------------------------------------- notifications
class AcpiNotify : public AcpiMethods {
 protected:
  // Sends one event and returns the flags it left. They start as 0x77, so a return of 0x77 means
  // that the handler did not write them, which is different from a written 0.
  ULONG Notify(DXGK_EVENT_TYPE type, ULONG event, NTSTATUS expected = STATUS_SUCCESS) {
    ULONG flags = 0x77;
    EXPECT_EQ(ZtgNotifyAcpiEvent(adapter, type, event, nullptr, &flags), expected);
    return flags;
  }
};

TEST_F(AcpiNotify, DockEventsRefreshTheDockingStatus) {
  acpiSetIntegers("ZtDK", {1});
  for (DXGK_EVENT_TYPE type : {DxgkAcpiEvent, DxgkDockingEvent}) {
    adapter->acpi.dockingStatus = 0;
    // The two 0x77 are unrelated: the first is the event number, the second the untouched flags
    // marker.
    EXPECT_EQ(Notify(type, 0x77), 0x77u);
    EXPECT_EQ(adapter->acpi.dockingStatus, 1u);
  }
  // A failing method leaves it; other events do nothing.
  acpiRemoveMethod("ZtDK");
  EXPECT_EQ(Notify(DxgkDockingEvent, 0x77), 0x77u);
  EXPECT_EQ(adapter->acpi.dockingStatus, 1u);
  // Neither a power event numbered 0x77 nor an ACPI event numbered 0x81 may evaluate a method;
  // both the type and the number select the action.
  acpiClearCallLog();
  Notify(DxgkPowerStateEvent, 0x77);
  Notify(DxgkAcpiEvent, 0x81);
  EXPECT_TRUE(acpiCallLog().empty());
  EXPECT_EQ(ZtgNotifyAcpiEvent(nullptr, DxgkAcpiEvent, 0x77, nullptr, nullptr), STATUS_INVALID_PARAMETER);
}

// The limit is strict: 2000 ms after the update the flags are still 0, at 2001 ms they are set.
// Past the limit Vista (0x600) gets 2 and Windows 7 (0x601) gets 3.
TEST_F(AcpiNotify, DisplaySwitchWaitsTwoSecondsAfterAPresentPathUpdate) {
  struct Case {
    uint32_t osVersion;
    uint32_t afterMs;
    ULONG flags;
  } cases[] = {{0x600, 1500, 0}, {0x601, 1500, 0}, {0x600, 3000, 2}, {0x601, 3000, 3}, {0x601, 2000, 0}, {0x601, 2001, 3}};
  for (const Case& c : cases) {
    adapter->osVersion = c.osVersion;
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    adapter->acpi.lastPresentPathTime = now.QuadPart;
    ntosAdvanceClock(c.afterMs);
    EXPECT_EQ(Notify(DxgkAcpiEvent, 0x80), c.flags) << c.osVersion << " " << c.afterMs;
  }
}

TEST_F(AcpiNotify, AcEventIsLoggedOnly) {
  acpiSetIntegers("ZtPR", {0});
  EXPECT_EQ(Notify(DxgkPowerStateEvent, 1), 0x77u);
  EXPECT_NE(Printed().find("ZtgNotifyAcpiEvent: AC Power status = 0 \n"), std::string::npos);
}

// The steps build on each other, since the marker and the lid state carry over from one to the
// next; reordering them changes the expected values. The flags depend on the version alone: 1 on
// 0x601 for opening as well as closing, untouched on 0x600.
TEST_F(AcpiNotify, LidCloseMarksTheRunningAdapter) {
  adapter->lidFollow = 1;
  adapter->lidState = 1;
  struct Step {
    uint32_t lid;
    uint32_t poweredDown;
    uint32_t osVersion;
    uint32_t marker;
    ULONG flags;
  } steps[] = {
      {0, 0, 0x601, 1, 1},     // closes while running: marked, children polled
      {0, 0, 0x601, 0, 1},     // closes again without an open: cleared
      {1, 0, 0x600, 0, 0x77},  // opens (Vista: no flags)
      {0, 1, 0x601, 0, 1},     // closes while powered down
      {1, 0, 0x601, 0, 1},
      {0, 0, 0x600, 1, 0x77},
  };
  for (const Step& s : steps) {
    acpiSetIntegers("ZtLD", {s.lid});
    adapter->poweredDown = s.poweredDown;
    adapter->osVersion = s.osVersion;
    // Moves the clock so that each step has its own time. A close time equal to now was therefore
    // stored by this step and is not left from an earlier one.
    ntosAdvanceClock(10);
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    EXPECT_EQ(Notify(DxgkPowerStateEvent, 4), s.flags);
    EXPECT_EQ(adapter->lidState, s.lid);
    // The comparison is limited to bit 0 of the marker word.
    EXPECT_EQ(adapter->acpi.childPowerMarker & 1, s.marker);
    if (s.marker) EXPECT_EQ(adapter->acpi.lidCloseTime, now.QuadPart);
  }
  EXPECT_NE(Printed().find("ZtgNotifyAcpiEvent:TimeBeginLidClose0x"), std::string::npos);

  // Without the lid-handling option only the status changes.
  adapter->lidFollow = 0;
  // The marker is set by hand before the lid opens, so that a handler that touched it would be
  // noticed.
  adapter->acpi.childPowerMarker = 1;
  acpiSetIntegers("ZtLD", {1});
  EXPECT_EQ(Notify(DxgkPowerStateEvent, 4), 0x77u);
  EXPECT_EQ(adapter->lidState, 1u);
  EXPECT_EQ(adapter->acpi.childPowerMarker, 1u);
}

}  // namespace
