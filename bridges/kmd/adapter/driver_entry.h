// The driver's entry: records the driver object and a copy of the service
// registry path, fills the driver-initialisation table and registers it with
// the graphics kernel, or hands it to the multi-adapter bridge when the
// bridge switch is on.
#pragma once

#include <dxgk/dxgkrnl.h>

// The bridge switch: DWORD `bMAMM` under this key; on when it holds 1929.
#define ZT_MAMM_KEY_PATH "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MAMMControl"
constexpr ULONG kMammEnabledValue = 1929;  // 0x789
// The bridge device and its hand-over request (video, function 0xC02,
// buffered, any access).
#define ZT_MAMM_BRIDGE_DEVICE "\\Device\\NTPNP_PCI0023"
constexpr ULONG kMammBridgeIoctl = CTL_CODE(FILE_DEVICE_VIDEO, 0xC02, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(kMammBridgeIoctl == 0x233008, "bridge hand-over request code");
// How long DriverEntry waits for a bridge that answered STATUS_PENDING
// (100 ns units, relative).
constexpr LONGLONG kMammBridgeWait100ns = -30LL * 10 * 1000 * 1000;

// The body of the exported DriverEntry.
NTSTATUS ZtgDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
// TRUE when the bridge switch reads 1929 (the key must exist and the value
// must be a DWORD).
BOOLEAN ZtgmIsMammEnabled(void);
// The driver-wide state kept by DriverEntry.
PDRIVER_OBJECT ZtgmDriverObject(void);
const UNICODE_STRING* ZtgmDriverRegistryPath(void);
// Releases the registry-path copy (Unload).
void ZtgmReleaseDriverRegistryPath(void);
