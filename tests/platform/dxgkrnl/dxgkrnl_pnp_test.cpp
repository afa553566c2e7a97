// Driver registration and the PnP driving of an adapter.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "acpi_control.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

const char* kFake = "libzt_fake_miniport.so";

struct Fake {
  void* lib = nullptr;
  std::vector<std::string>* (*log)() = nullptr;
  void (*setStartStatus)(NTSTATUS) = nullptr;
  ULONG (*lid)() = nullptr;
  std::string (*registryPath)(PVOID) = nullptr;
  ULONG (*resources)(PVOID) = nullptr;
};

// The driver library as dxgkrnl loaded it (same handle, same globals).
Fake fake() {
  Fake f;
  f.lib = dlopen(dxgkFindLibrary(kFake).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!f.lib) return f;
  f.log = reinterpret_cast<decltype(f.log)>(dlsym(f.lib, "FakeMiniportLog"));
  f.setStartStatus = reinterpret_cast<decltype(f.setStartStatus)>(dlsym(f.lib, "FakeMiniportSetStartStatus"));
  f.lid = reinterpret_cast<decltype(f.lid)>(dlsym(f.lib, "FakeMiniportLid"));
  f.registryPath = reinterpret_cast<decltype(f.registryPath)>(dlsym(f.lib, "FakeMiniportRegistryPath"));
  f.resources = reinterpret_cast<decltype(f.resources)>(dlsym(f.lib, "FakeMiniportResourceCount"));
  dlclose(f.lib);  // drop the extra reference; dxgkrnl keeps it loaded
  return f;
}

class DxgkPnp : public ::testing::Test {
 protected:
  void SetUp() override {
    acpiReset();
    // The graphics kernel's log and its count of registrations cover the
    // whole process; a case sees what its own load adds.
    dxgkClearPnpLog();
    registrationsBefore_ = dxgkInitializeCount();
    ASSERT_FALSE(dxgkFindLibrary(kFake).empty()) << "ZT_LIB_DIR or the library directory holds the fake driver";
    ASSERT_EQ(dxgkLoadDriver(kFake), STATUS_SUCCESS);
    f = fake();
    ASSERT_NE(f.log, nullptr);
  }
  void TearDown() override { dxgkUnloadDriver(); }
  Fake f;
  uint32_t registrationsBefore_ = 0;
};

}  // namespace

TEST_F(DxgkPnp, DriverEntryRegistersAKeptTable) {
  const DRIVER_INITIALIZATION_DATA* t = dxgkDriverTable();
  ASSERT_NE(t, nullptr) << "the table outlives DriverEntry's stack";
  EXPECT_EQ(t->Version, 0x2005u);
  EXPECT_NE(t->DxgkDdiAddDevice, nullptr);
  EXPECT_NE(t->DxgkDdiNotifyAcpiEvent, nullptr);
  EXPECT_EQ(t->DxgkDdiEscape, nullptr);
  EXPECT_EQ(dxgkInitializeCount() - registrationsBefore_, 1u);
  EXPECT_EQ(f.log()->front(), "DriverEntry");

  // A second registration and malformed tables are refused.
  DRIVER_INITIALIZATION_DATA copy = *t;
  UNICODE_STRING path{};
  WCHAR text[] = {'x', 0};
  path.Buffer = text;
  path.Length = 2;
  EXPECT_EQ(DxgkInitialize(dxgkDriverObject(), &path, &copy), STATUS_OBJECT_NAME_COLLISION);
  copy.Version = 0x2004;
  EXPECT_EQ(DxgkInitialize(dxgkDriverObject(), &path, &copy), STATUS_NOT_SUPPORTED);
  copy.Version = 0x2005;
  copy.DxgkDdiStartDevice = nullptr;
  EXPECT_EQ(DxgkInitialize(dxgkDriverObject(), &path, &copy), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(DxgkInitialize(nullptr, &path, &copy), STATUS_INVALID_PARAMETER);
}

TEST_F(DxgkPnp, LifecycleRunsInOrderAndRefusesOutOfOrderCalls) {
  DxgkAdapter* a = nullptr;
  ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
  EXPECT_EQ(dxgkStopAdapter(a), STATUS_INVALID_DEVICE_STATE) << "stop before start";
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(dxgkStartAdapter(a), STATUS_INVALID_DEVICE_STATE) << "second start";
  EXPECT_EQ(dxgkSourceCount(a), 1u);
  EXPECT_EQ(dxgkChildCount(a), 2u);
  EXPECT_EQ(f.registryPath(dxgkMiniportContext(a)), dxgkRegistryPath(a));
  EXPECT_NE(dxgkRegistryPath(a).find("\\Control\\Video\\{"), std::string::npos);
  EXPECT_GE(f.resources(dxgkMiniportContext(a)), 3u) << "two BARs and the interrupt at least";
  EXPECT_EQ(f.lid(), 1u) << "the ACPI callback reached the firmware stand-in";
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS) << "a stopped adapter starts again";
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS) << "remove stops a started adapter first";
  EXPECT_EQ(dxgkRemoveAdapter(a), STATUS_INVALID_PARAMETER) << "the record is gone";

  std::vector<std::string> expected = {"AddDevice", "StartDevice", "StopDevice", "StartDevice", "StopDevice",
                                       "RemoveDevice"};
  EXPECT_EQ(dxgkPnpLog(), expected);
  std::vector<std::string> driverSaw(f.log()->begin() + 1, f.log()->end());
  EXPECT_EQ(driverSaw, expected);
}

TEST_F(DxgkPnp, FailedStartLeavesOnlyRemove) {
  f.setStartStatus(STATUS_INSUFFICIENT_RESOURCES);
  DxgkAdapter* a = nullptr;
  ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
  EXPECT_EQ(dxgkStartAdapter(a), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(dxgkAdapterState(a), DxgkPnpState::StartFailed);
  EXPECT_EQ(dxgkStopAdapter(a), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(dxgkStartAdapter(a), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  std::vector<std::string> expected = {"AddDevice", "StartDevice", "RemoveDevice"};
  EXPECT_EQ(dxgkPnpLog(), expected);
  f.setStartStatus(STATUS_SUCCESS);
}

TEST_F(DxgkPnp, InterruptAndDpcReachTheDriverThroughThePump) {
  DxgkAdapter* a = nullptr;
  ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  adapterRaiseInterrupt(dxgkAdapterHardware(a));
  ntosRunDpcs();
  auto ints = dxgkInterruptLog(a);
  ASSERT_EQ(ints.size(), 1u);
  EXPECT_EQ(ints[0].InterruptType, DXGK_INTERRUPT_DMA_COMPLETED);
  EXPECT_EQ(ints[0].DmaCompleted.SubmissionFenceId, 7u);
  EXPECT_EQ(dxgkNotifyDpcCount(a), 1u) << "QueueDpc ran the driver's DpcRoutine";

  ULONG flags = 0;
  EXPECT_EQ(dxgkNotifyAcpiEvent(a, DxgkAcpiEvent, 0x80, nullptr, &flags), STATUS_SUCCESS);
  EXPECT_EQ(flags, ULONG{DXGK_ACPI_POLL_DISPLAY_CHILDREN});

  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  adapterRaiseInterrupt(dxgkAdapterHardware(a));
  ntosRunDpcs();
  EXPECT_EQ(dxgkInterruptLog(a).size(), 1u) << "no interrupt routine after StopDevice";
  dxgkRemoveAdapter(a);
}

TEST_F(DxgkPnp, CallbacksCheckTheirArguments) {
  DxgkAdapter* a = nullptr;
  ASSERT_EQ(dxgkAddAdapter(nullptr, &a), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  const DXGKRNL_INTERFACE* i = dxgkAdapterInterface(a);
  EXPECT_EQ(i->Size, sizeof(DXGKRNL_INTERFACE));
  HANDLE h = i->DeviceHandle;
  DXGK_DEVICE_INFO info{};
  EXPECT_EQ(i->DxgkCbGetDeviceInformation(reinterpret_cast<HANDLE>(0x1234), &info), STATUS_INVALID_HANDLE);

  // ACPI input with a wrong signature is refused.
  ACPI_EVAL_INPUT_BUFFER_COMPLEX in{};
  in.Signature = 0x11111111;
  in.MethodNameAsUlong = ACPI_METHOD_NAME('Z', 't', 'D', 'K');
  uint8_t out[148] = {};
  EXPECT_EQ(i->DxgkCbEvalAcpiMethod(h, DXGK_ACPI_DEVICE_ADAPTER, &in, 24, out, sizeof(out)),
            STATUS_INVALID_PARAMETER);

  // Device space: the ROM starts with its signature; the ROM cannot be written.
  uint8_t rom[2] = {};
  ULONG n = 0;
  ASSERT_EQ(i->DxgkCbReadDeviceSpace(h, DXGK_WHICHSPACE_ROM, rom, 0, 2, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(rom[0] | rom[1] << 8, 0xAA55);
  EXPECT_EQ(i->DxgkCbWriteDeviceSpace(h, DXGK_WHICHSPACE_ROM, rom, 0, 2, &n), STATUS_INVALID_PARAMETER);
  uint16_t vendor = 0;
  ASSERT_EQ(i->DxgkCbReadDeviceSpace(h, DXGK_WHICHSPACE_CONFIG, &vendor, 0, 2, &n), STATUS_SUCCESS);
  EXPECT_EQ(vendor, adapterBoard(dxgkAdapterHardware(a)).vendorId);
  EXPECT_EQ(i->DxgkCbReadDeviceSpace(h, DXGK_WHICHSPACE_CONFIG, &vendor, 255, 2, &n), STATUS_INVALID_PARAMETER);

  // Memory mapping of BAR0 and its release.
  PHYSICAL_ADDRESS bar0;
  bar0.QuadPart = static_cast<LONGLONG>(adapterMmioPhysical(dxgkAdapterHardware(a)));
  PVOID va = nullptr;
  ASSERT_EQ(i->DxgkCbMapMemory(h, bar0, 0x1000, FALSE, FALSE, MmNonCached, &va), STATUS_SUCCESS);
  EXPECT_NE(va, nullptr);
  EXPECT_EQ(dxgkLiveMappings(a), 1u);
  EXPECT_EQ(i->DxgkCbMapMemory(h, bar0, 0, FALSE, FALSE, MmNonCached, &va), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(i->DxgkCbUnmapMemory(h, va), STATUS_SUCCESS);
  EXPECT_EQ(dxgkLiveMappings(a), 0u);
  EXPECT_EQ(i->DxgkCbUnmapMemory(h, reinterpret_cast<PVOID>(0x12345678)), STATUS_INVALID_PARAMETER);

  // Child status records.
  DXGK_CHILD_STATUS cs{};
  cs.Type = StatusConnection;
  cs.ChildUid = 0x20;
  cs.HotPlug.Connected = TRUE;
  EXPECT_EQ(i->DxgkCbIndicateChildStatus(h, &cs), STATUS_SUCCESS);
  cs.Type = StatusUninitialized;
  EXPECT_EQ(i->DxgkCbIndicateChildStatus(h, &cs), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(dxgkChildStatusLog(a).size(), 1u);
  EXPECT_EQ(dxgkChildStatusLog(a)[0].ChildUid, 0x20u);
  dxgkRemoveAdapter(a);
}
