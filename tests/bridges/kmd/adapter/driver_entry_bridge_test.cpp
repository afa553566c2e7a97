// The multi-adapter bridge hand-over of DriverEntry: the switch value, the
// request the bridge receives, asynchronous completion, and the fall-backs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter/driver_entry.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

const char* const kMammKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MAMMControl";

enum class BridgeMode {
  kSucceed,
  kFail,
  kRefuseForLackOfResources,  // answers STATUS_INSUFFICIENT_RESOURCES at once
  kPendThenSucceed,
  kPendThenRefuseForLackOfResources,
  kPendForever,
  kAnswerLateHonouringCancel,  // would register after the wait's bound; a cancellation stops it
  kAnswerLateIgnoringCancel,   // registers after the wait's bound whatever happens
};

struct BridgeRecord {
  BridgeMode mode = BridgeMode::kSucceed;
  NTSTATUS lateAnswer = STATUS_SUCCESS;
  int calls = 0;
  int cancels = 0;
  // A bridge that answers success has registered the table with the
  // graphics kernel on the driver's behalf.
  int registered = 0;
  UCHAR major = 0;
  ULONG code = 0;
  ULONG inputLength = 0;
  ULONG outputLength = 0;
  std::vector<uint8_t> input;
  PIRP pending = nullptr;
  KTIMER timer;
  KDPC dpc;
};
BridgeRecord g_bridge;

void answer(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  if (NT_SUCCESS(status)) ++g_bridge.registered;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

void completeLater(PKDPC, PVOID, PVOID, PVOID) {
  PIRP irp = g_bridge.pending;
  if (!irp) return;
  // A request whose cancel routine already ran belongs to that routine.
  if (g_bridge.mode == BridgeMode::kAnswerLateHonouringCancel && !IoSetCancelRoutine(irp, nullptr)) return;
  g_bridge.pending = nullptr;
  answer(irp, g_bridge.lateAnswer);
}

void cancelRequest(PDEVICE_OBJECT, PIRP irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  ++g_bridge.cancels;
  g_bridge.pending = nullptr;
  answer(irp, STATUS_CANCELLED);
}

void answerAfter(int64_t milliseconds) {
  KeInitializeTimer(&g_bridge.timer);
  KeInitializeDpc(&g_bridge.dpc, completeLater, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -milliseconds * 10000;
  KeSetTimer(&g_bridge.timer, due, &g_bridge.dpc);
}

NTSTATUS bridgeDispatch(PDEVICE_OBJECT, PIRP irp) {
  ++g_bridge.calls;
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  g_bridge.major = s->MajorFunction;
  g_bridge.code = s->Parameters.DeviceIoControl.IoControlCode;
  g_bridge.inputLength = s->Parameters.DeviceIoControl.InputBufferLength;
  g_bridge.outputLength = s->Parameters.DeviceIoControl.OutputBufferLength;
  const auto* in = static_cast<const uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  g_bridge.input.assign(in, in + g_bridge.inputLength);
  switch (g_bridge.mode) {
    case BridgeMode::kSucceed:
    case BridgeMode::kFail:
    case BridgeMode::kRefuseForLackOfResources: {
      const NTSTATUS st = g_bridge.mode == BridgeMode::kSucceed ? STATUS_SUCCESS
                          : g_bridge.mode == BridgeMode::kFail  ? STATUS_UNSUCCESSFUL
                                                                : STATUS_INSUFFICIENT_RESOURCES;
      answer(irp, st);
      return st;
    }
    case BridgeMode::kPendThenSucceed:
    case BridgeMode::kPendThenRefuseForLackOfResources:
    case BridgeMode::kPendForever:
    case BridgeMode::kAnswerLateHonouringCancel:
    case BridgeMode::kAnswerLateIgnoringCancel:
      IoMarkIrpPending(irp);
      g_bridge.pending = irp;
      if (g_bridge.mode == BridgeMode::kPendThenSucceed) answerAfter(10);
      if (g_bridge.mode == BridgeMode::kPendThenRefuseForLackOfResources) {
        g_bridge.lateAnswer = STATUS_INSUFFICIENT_RESOURCES;
        answerAfter(10);
      }
      if (g_bridge.mode == BridgeMode::kAnswerLateHonouringCancel) {
        IoSetCancelRoutine(irp, cancelRequest);
        answerAfter(40 * 1000);  // the driver waits 30 s
      }
      if (g_bridge.mode == BridgeMode::kAnswerLateIgnoringCancel) answerAfter(40 * 1000);
      return STATUS_PENDING;
  }
  return STATUS_UNSUCCESSFUL;
}

class DriverEntryBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    g_bridge = BridgeRecord{};
  }
  void TearDown() override {
    completeLater(nullptr, nullptr, nullptr, nullptr);
    if (bridge_) ntosDeleteDevice(bridge_);
    dxgkUnloadDriver();
  }

  void makeBridge(ULONG deviceType = FILE_DEVICE_VIDEO) {
    bridge_ = ntosCreateNamedDevice("\\Device\\NTPNP_PCI0023", bridgeDispatch, nullptr);
    ASSERT_NE(bridge_, nullptr);
    bridge_->DeviceType = deviceType;
  }

  // Registrations made by this test's DriverEntry calls (the stand-in's count
  // is process-wide).
  uint32_t registrations() const { return dxgkInitializeCount() - baseline_; }

  NTSTATUS enter() {
    baseline_ = dxgkInitializeCount();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    return ZtgDriverEntry(&driver_, &registryPath);
  }

  DRIVER_OBJECT driver_{};
  PDEVICE_OBJECT bridge_ = nullptr;
  uint32_t baseline_ = 0;
};

// The switch: only a DWORD of exactly 1929 under an existing key turns the
// bridge on.
TEST_F(DriverEntryBridge, SwitchValues) {
  struct Case {
    const char* name;
    bool createKey;
    int type;  // 0 none, 1 DWORD, 2 string, 3 binary of 4 bytes
    uint32_t value;
    bool contacted;
  };
  const Case cases[] = {
      {"key missing", false, 0, 0, false},   {"value missing", true, 0, 0, false},
      {"1928", true, 1, 1928, false},        {"1929", true, 1, 1929, true},
      {"1930", true, 1, 1930, false},        {"6758", true, 1, 6758, false},
      {"string 1929", true, 2, 1929, false}, {"binary 1929", true, 3, 1929, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dxgkUnloadDriver();
    regReset();
    g_bridge = BridgeRecord{};
    if (!bridge_) makeBridge();
    if (c.createKey) regCreateKey(kMammKey);
    if (c.type == 1) regSetDword(kMammKey, "bMAMM", c.value);
    if (c.type == 2) regSetString(kMammKey, "bMAMM", "1929");
    if (c.type == 3) regSetValue(kMammKey, "bMAMM", REG_BINARY, &c.value, sizeof(c.value));
    EXPECT_EQ(ZtgmIsMammEnabled(), c.contacted ? TRUE : FALSE);
    EXPECT_EQ(enter(), STATUS_SUCCESS);
    EXPECT_EQ(g_bridge.calls, c.contacted ? 1 : 0);
    EXPECT_EQ(registrations(), c.contacted ? 0u : 1u);
  }
}

TEST_F(DriverEntryBridge, BridgeReceivesTheWholeTable) {
  makeBridge();
  regSetDword(kMammKey, "bMAMM", 1929);
  ASSERT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(g_bridge.major, IRP_MJ_INTERNAL_DEVICE_CONTROL);
  EXPECT_EQ(g_bridge.code, 0x233008u);
  EXPECT_EQ(g_bridge.outputLength, 0u);
  DRIVER_INITIALIZATION_DATA expected;
  ZtgmFillDdiTable(&expected);
  ASSERT_EQ(g_bridge.inputLength, sizeof(expected));
  EXPECT_EQ(std::memcmp(g_bridge.input.data(), &expected, sizeof(expected)), 0);
  EXPECT_EQ(registrations(), 0u);
}

TEST_F(DriverEntryBridge, FallsBackToDxgkInitialize) {
  struct Case {
    const char* name;
    bool bridgePresent;
    ULONG deviceType;
    BridgeMode mode;
    int expectedCalls;
  };
  const Case cases[] = {
      {"no bridge device", false, FILE_DEVICE_VIDEO, BridgeMode::kSucceed, 0},
      {"bridge refuses", true, FILE_DEVICE_VIDEO, BridgeMode::kFail, 1},
      // A bridge short of resources refuses like any other: only a request
      // that the driver could not build keeps it from registering.
      {"bridge refuses for lack of resources", true, FILE_DEVICE_VIDEO, BridgeMode::kRefuseForLackOfResources, 1},
      {"bridge refuses later for lack of resources", true, FILE_DEVICE_VIDEO,
       BridgeMode::kPendThenRefuseForLackOfResources, 1},
      {"not a video device", true, 0x22, BridgeMode::kSucceed, 0},
      {"bridge never answers", true, FILE_DEVICE_VIDEO, BridgeMode::kPendForever, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dxgkUnloadDriver();
    completeLater(nullptr, nullptr, nullptr, nullptr);
    g_bridge = BridgeRecord{};
    g_bridge.mode = c.mode;
    if (bridge_) {
      ntosDeleteDevice(bridge_);
      bridge_ = nullptr;
    }
    if (c.bridgePresent) makeBridge(c.deviceType);
    regSetDword(kMammKey, "bMAMM", 1929);
    EXPECT_EQ(enter(), STATUS_SUCCESS);
    EXPECT_EQ(g_bridge.calls, c.expectedCalls);
    EXPECT_EQ(registrations(), 1u);
    EXPECT_EQ(g_bridge.registered, 0);
  }
}

// A bridge that would answer after the wait's bound: its request is
// cancelled before the driver registers itself, so the bridge never
// registers the table a second time.
TEST_F(DriverEntryBridge, RequestPastTheBoundIsCancelledBeforeTheDriverRegisters) {
  makeBridge();
  g_bridge.mode = BridgeMode::kAnswerLateHonouringCancel;
  regSetDword(kMammKey, "bMAMM", 1929);
  EXPECT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(g_bridge.cancels, 1);
  EXPECT_EQ(registrations(), 1u);
  ntosAdvanceClock(60 * 1000);  // past the bridge's own answer
  EXPECT_EQ(g_bridge.registered, 0);
  EXPECT_EQ(registrations(), 1u);
  ASSERT_NE(dxgkDriverTable(), nullptr);
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiStartDevice, ZtGStartDevice_mrd);
}

// A bridge that ignores the cancellation and answers later still: the
// driver, registered already, ignores the answer (nothing of DriverEntry is
// written after it returned but its own status block and event).
TEST_F(DriverEntryBridge, LateAnswerAfterTheDriverRegisteredIsIgnored) {
  makeBridge();
  g_bridge.mode = BridgeMode::kAnswerLateIgnoringCancel;
  regSetDword(kMammKey, "bMAMM", 1929);
  EXPECT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(registrations(), 1u);
  EXPECT_NE(g_bridge.pending, nullptr);
  g_bridge.lateAnswer = STATUS_UNSUCCESSFUL;
  ntosAdvanceClock(60 * 1000);
  EXPECT_EQ(g_bridge.pending, nullptr);
  EXPECT_EQ(registrations(), 1u);
}

TEST_F(DriverEntryBridge, AsynchronousCompletionIsAwaited) {
  makeBridge();
  g_bridge.mode = BridgeMode::kPendThenSucceed;
  regSetDword(kMammKey, "bMAMM", 1929);
  EXPECT_EQ(enter(), STATUS_SUCCESS);
  EXPECT_EQ(g_bridge.calls, 1);
  EXPECT_EQ(g_bridge.pending, nullptr);
  EXPECT_EQ(registrations(), 0u);
  EXPECT_EQ(g_bridge.registered, 1);
}

TEST_F(DriverEntryBridge, RequestThatCannotBeBuiltFails) {
  makeBridge();
  regSetDword(kMammKey, "bMAMM", 1929);
  // The request record is the first allocation with the I/O manager's tag.
  ntosFailPoolAllocation(1, 0x20707249u);
  NTSTATUS st = enter();
  ntosFailPoolAllocation(0);
  EXPECT_EQ(st, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(g_bridge.calls, 0);
  EXPECT_EQ(registrations(), 0u);
}

}  // namespace
