// Control interface of the graphics-kernel stand-in: loads the miniport
// driver, keeps the table it registers through DxgkInitialize, and drives
// adapters through AddDevice, StartDevice, StopDevice and RemoveDevice.
// PnP calls are serialised on one lock, as the graphics kernel serialises the
// lifecycle DDIs; calls out of order are refused with
// STATUS_INVALID_DEVICE_STATE and never reach the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dxgk/dxgkrnl.h>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

struct ZtAdapter;
struct DxgkAdapter;

// Finds a driver library: a name with a '/' is used as given; otherwise the
// directory in ZT_LIB_DIR, then the directory of libdxgkrnl.so itself.
// Empty when no candidate exists.
ZTPLAT_API std::string dxgkFindLibrary(const std::string& name);
// Loads the driver (default "libZtKmd.so") and calls its DriverEntry with a
// driver object and the service key
// "\Registry\Machine\System\CurrentControlSet\Services\ZtKmd".
// Returns DriverEntry's status; STATUS_NO_SUCH_FILE when the library is not
// found, STATUS_NOT_SUPPORTED when it cannot be loaded or has no
// DriverEntry. A failed DriverEntry unloads the library again.
ZTPLAT_API NTSTATUS dxgkLoadDriver(const std::string& name = "libZtKmd.so");
// Removes every adapter (stopping started ones), calls the Unload DDI and
// unloads the library. Nothing when no driver is loaded.
ZTPLAT_API void dxgkUnloadDriver();
ZTPLAT_API bool dxgkDriverLoaded();
// The table DxgkInitialize kept (a copy), or null before registration.
ZTPLAT_API const DRIVER_INITIALIZATION_DATA* dxgkDriverTable();
ZTPLAT_API PDRIVER_OBJECT dxgkDriverObject();
ZTPLAT_API uint32_t dxgkInitializeCount();  // successful DxgkInitialize calls

// ------------------------------------------------------------------ PnP
// AddDevice for an adapter stand-in (null: the default adapter). The
// physical device object, the resource list and the adapter's registry key
// (the device registry path) are made here.
ZTPLAT_API NTSTATUS dxgkAddAdapter(ZtAdapter* hardware, DxgkAdapter** out);
// Connects the interrupt, then StartDevice with a fresh callback interface.
// A failed start disconnects the interrupt again; the adapter can then only
// be removed.
ZTPLAT_API NTSTATUS dxgkStartAdapter(DxgkAdapter* adapter);
// StopDevice, then disconnects the interrupt.
ZTPLAT_API NTSTATUS dxgkStopAdapter(DxgkAdapter* adapter);
// RemoveDevice (after StopDevice when still started); frees the record.
ZTPLAT_API NTSTATUS dxgkRemoveAdapter(DxgkAdapter* adapter);
// Every PnP action that reached the driver, as "AddDevice", "StartDevice",
// "StopDevice", "RemoveDevice", "Unload", in order.
ZTPLAT_API std::vector<std::string> dxgkPnpLog();
ZTPLAT_API void dxgkClearPnpLog();

// ------------------------------------------------------------------ adapter state
enum class DxgkPnpState { Added, Started, StartFailed, Stopped };
ZTPLAT_API DxgkPnpState dxgkAdapterState(const DxgkAdapter* adapter);
ZTPLAT_API PVOID dxgkMiniportContext(const DxgkAdapter* adapter);
ZTPLAT_API ZtAdapter* dxgkAdapterHardware(const DxgkAdapter* adapter);
ZTPLAT_API const DXGKRNL_INTERFACE* dxgkAdapterInterface(const DxgkAdapter* adapter);
ZTPLAT_API ULONG dxgkSourceCount(const DxgkAdapter* adapter);
ZTPLAT_API ULONG dxgkChildCount(const DxgkAdapter* adapter);
// The device registry path given in the device information, narrow.
ZTPLAT_API std::string dxgkRegistryPath(const DxgkAdapter* adapter);
// What the driver reported through the callbacks.
ZTPLAT_API std::vector<DXGK_CHILD_STATUS> dxgkChildStatusLog(const DxgkAdapter* adapter);
ZTPLAT_API std::vector<DXGKARGCB_NOTIFY_INTERRUPT_DATA> dxgkInterruptLog(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkNotifyDpcCount(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkLiveMappings(const DxgkAdapter* adapter);

// Sends an ACPI notification to the driver's NotifyAcpiEvent DDI.
ZTPLAT_API NTSTATUS dxgkNotifyAcpiEvent(DxgkAdapter* adapter, DXGK_EVENT_TYPE type, ULONG event, PVOID argument,
                                        PULONG acpiFlags);

// ------------------------------------------------------------------ power
// One SetPowerState request as sent to the driver.
struct DxgkPowerRequest {
  ULONG deviceUid;  // 0xFFFFFFFF: the adapter, else a child's id
  DEVICE_POWER_STATE state;
  POWER_ACTION action;
};
// Sends SetPowerState for the adapter (deviceUid 0xFFFFFFFF) or a child of
// a started adapter. STATUS_INVALID_DEVICE_STATE when the adapter is not
// started, STATUS_INVALID_PARAMETER for a state outside D0-D3.
ZTPLAT_API NTSTATUS dxgkSetPowerState(DxgkAdapter* adapter, ULONG deviceUid, DEVICE_POWER_STATE state,
                                      POWER_ACTION action);
ZTPLAT_API std::vector<DxgkPowerRequest> dxgkPowerLog(const DxgkAdapter* adapter);
// The power manager's notification of a changed power setting, sent to
// every registered power-setting callback of that setting.
ZTPLAT_API void dxgkNotifyPowerSetting(const GUID& setting, const void* value, uint32_t length);

}  // namespace ztplat
