// The graphics kernel's callbacks, bus and ROM access, adapter registry
// values, the power-state callback and the OS version report.
#include "adapter_context.h"
#include "debug_print.h"
#include "trace_log.h"
#include "ztgm_os.h"

namespace {

const DXGKRNL_INTERFACE* dxgk(AdapterContext* adapter) { return adapter ? adapter->dxgkInterface : nullptr; }

HANDLE deviceHandle(AdapterContext* adapter) { return dxgk(adapter) ? dxgk(adapter)->DeviceHandle : nullptr; }

// Splits "Sub\Key\Value" at the last backslash and opens (or creates) the
// key under the adapter's registry key. *valueStart points at the value part.
NTSTATUS openAdapterKey(AdapterContext* adapter, PCWSTR valueName, bool create, PHANDLE key, PCWSTR* valueStart) {
  *key = nullptr;
  if (!adapter || !adapter->deviceInfo || !adapter->deviceInfo->DeviceRegistryPath.Buffer || !valueName) {
    return STATUS_INVALID_PARAMETER;
  }
  const UNICODE_STRING& base = adapter->deviceInfo->DeviceRegistryPath;
  SIZE_T nameChars = 0, lastSlash = SIZE_T(-1);
  while (valueName[nameChars]) {
    if (valueName[nameChars] == '\\') lastSlash = nameChars;
    if (++nameChars > 1024) return STATUS_INVALID_PARAMETER;
  }
  const SIZE_T subChars = lastSlash == SIZE_T(-1) ? 0 : lastSlash;
  *valueStart = lastSlash == SIZE_T(-1) ? valueName : valueName + lastSlash + 1;
  const SIZE_T bytes = base.Length + sizeof(WCHAR) + subChars * sizeof(WCHAR);
  if (bytes > 0xFFFE) return STATUS_INVALID_PARAMETER;
  PWSTR path = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes + sizeof(WCHAR), ZTGM_POOL_TAG));
  if (!path) return STATUS_INSUFFICIENT_RESOURCES;
  RtlCopyMemory(path, base.Buffer, base.Length);
  SIZE_T at = base.Length / sizeof(WCHAR);
  if (subChars) {
    path[at++] = '\\';
    RtlCopyMemory(path + at, valueName, subChars * sizeof(WCHAR));
    at += subChars;
  }
  path[at] = 0;
  UNICODE_STRING name;
  name.Buffer = path;
  name.Length = static_cast<USHORT>(at * sizeof(WCHAR));
  name.MaximumLength = static_cast<USHORT>(name.Length + sizeof(WCHAR));
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &name);
  NTSTATUS status = create ? ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr)
                           : ZwOpenKey(key, KEY_READ, &attributes);
  ZtgmFreePoolBlock(path);
  if (!NT_SUCCESS(status)) *key = nullptr;
  return status;
}

// Reads one value under the adapter's key into a pool block (partial
// information). The caller frees *block.
NTSTATUS readAdapterValue(AdapterContext* adapter, PCWSTR valueName, KEY_VALUE_PARTIAL_INFORMATION** block,
                          PCWSTR* valueStart) {
  *block = nullptr;
  HANDLE key = nullptr;
  NTSTATUS status = openAdapterKey(adapter, valueName, false, &key, valueStart);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, *valueStart);
  ULONG needed = 0;
  status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, nullptr, 0, &needed);
  if ((status == STATUS_BUFFER_TOO_SMALL || status == STATUS_BUFFER_OVERFLOW) && needed) {
    auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(ZtgmAllocPool(ZTGM_POOL_PAGED, needed, ZTGM_POOL_TAG));
    if (!info) {
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
      ULONG got = 0;
      status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, needed, &got);
      if (NT_SUCCESS(status) && info->DataLength > needed - offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data)) {
        status = STATUS_INFO_LENGTH_MISMATCH;
      }
      if (NT_SUCCESS(status)) {
        *block = info;
      } else {
        ZtgmFreePoolBlock(info);
      }
    }
  } else if (NT_SUCCESS(status)) {
    status = STATUS_UNSUCCESSFUL;
  }
  ZwClose(key);
  return status;
}

MEMORY_CACHING_TYPE cachingOfFlags(UCHAR flags) {
  if (flags & ZTGM_MAP_WRITE_COMBINED) return MmWriteCombined;
  if (flags & ZTGM_MAP_CACHED) return MmCached;
  return MmNonCached;
}

bool busSpace(ULONG type, ULONG* space) {
  if (type == ZTGM_BUS_DATA_CONFIG || type == ZTGM_BUS_DATA_PCI) {
    *space = DXGK_WHICHSPACE_CONFIG;
    return true;
  }
  if (type == ZTGM_BUS_DATA_BRIDGE) {
    *space = ZTGM_BUS_DATA_BRIDGE;
    return true;
  }
  return false;
}

void powerStateCallback(PVOID context, PVOID argument1, PVOID argument2) {
  if (argument1 != PO_CB_AC_STATUS || !context) return;
  ZtgmPowerSourceState* state = static_cast<ZtgmPowerSourceState*>(context);
  // The second argument is TRUE on AC power.
  state->OnBattery = argument2 ? 0 : 1;
  state->Changed = 1;
}

}  // namespace

ULONG ZtgmRegQueryValue(AdapterContext* adapter, PCWSTR valueName, BOOLEAN, ZtgmRegQueryCallback callback,
                        PVOID context) {
  if (!callback) return 1;
  KEY_VALUE_PARTIAL_INFORMATION* info = nullptr;
  PCWSTR value = nullptr;
  if (!NT_SUCCESS(readAdapterValue(adapter, valueName, &info, &value))) return 1;
  const NTSTATUS accepted = callback(deviceHandle(adapter), context, value, info->Data, info->DataLength);
  ZtgmFreePoolBlock(info);
  return accepted == STATUS_SUCCESS ? 0 : 1;
}

NTSTATUS ZtgmRegCopyDwordCallback(HANDLE, PVOID context, PCWSTR, PVOID data, ULONG length) {
  if (!context || !data || length != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  RtlCopyMemory(context, data, sizeof(ULONG));
  return STATUS_SUCCESS;
}

ULONG ZtgmRegQueryBuffer(AdapterContext* adapter, PCWSTR valueName, ULONG expectedType, PVOID buffer, ULONG size,
                         PULONG length) {
  if (length) *length = 0;
  if (!buffer && size) return 1;
  KEY_VALUE_PARTIAL_INFORMATION* info = nullptr;
  PCWSTR value = nullptr;
  if (!NT_SUCCESS(readAdapterValue(adapter, valueName, &info, &value))) return 1;
  ULONG result = 1;
  if (info->Type == expectedType && info->DataLength <= size) {
    if (info->DataLength) RtlCopyMemory(buffer, info->Data, info->DataLength);
    if (length) *length = info->DataLength;
    result = 0;
  }
  ZtgmFreePoolBlock(info);
  return result;
}

ULONG ZtgmRegQueryDword(AdapterContext* adapter, PCWSTR valueName, PULONG value) {
  if (!value) return 1;
  KEY_VALUE_PARTIAL_INFORMATION* info = nullptr;
  PCWSTR name = nullptr;
  if (!NT_SUCCESS(readAdapterValue(adapter, valueName, &info, &name))) return 1;
  ULONG result = 1;
  if ((info->Type == REG_DWORD || info->Type == REG_BINARY) && info->DataLength == sizeof(ULONG)) {
    RtlCopyMemory(value, info->Data, sizeof(ULONG));
    result = 0;
  }
  ZtgmFreePoolBlock(info);
  return result;
}

NTSTATUS ZtgmRegSetValue(AdapterContext* adapter, PCWSTR valueName, PVOID data, ULONG length) {
  if (!data && length) return STATUS_INVALID_PARAMETER;
  HANDLE key = nullptr;
  PCWSTR value = nullptr;
  NTSTATUS status = openAdapterKey(adapter, valueName, true, &key, &value);
  if (!NT_SUCCESS(status)) return status == STATUS_INSUFFICIENT_RESOURCES ? status : STATUS_INVALID_PARAMETER;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, value);
  status = ZwSetValueKey(key, &name, 0, REG_BINARY, data, length);
  ZwClose(key);
  return status;
}

NTSTATUS ZtgmMapMemory(AdapterContext* adapter, LONGLONG physical, PULONG length, PUCHAR flags, PVOID* virtualAddress) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  if (!i || !i->DxgkCbMapMemory || !length || !flags || !virtualAddress) return STATUS_INVALID_PARAMETER;
  PHYSICAL_ADDRESS address;
  address.QuadPart = physical;
  return i->DxgkCbMapMemory(i->DeviceHandle, address, *length, (*flags & ZTGM_MAP_IO_SPACE) ? TRUE : FALSE,
                            (*flags & ZTGM_MAP_USER_MODE) ? TRUE : FALSE, cachingOfFlags(*flags), virtualAddress);
}

PVOID ZtgmMapPhysicalRange(AdapterContext* adapter, LONGLONG physical, ULONG length, UCHAR flags) {
  PVOID address = nullptr;
  if (!NT_SUCCESS(ZtgmMapMemory(adapter, physical, &length, &flags, &address))) return nullptr;
  return address;
}

NTSTATUS ZtgmUnmapMemory(AdapterContext* adapter, PVOID virtualAddress) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  if (!i || !i->DxgkCbUnmapMemory) return STATUS_INVALID_PARAMETER;
  return i->DxgkCbUnmapMemory(i->DeviceHandle, virtualAddress);
}

NTSTATUS ZtgmUnmapPhysicalRange(AdapterContext* adapter, PVOID virtualAddress) {
  return ZtgmUnmapMemory(adapter, virtualAddress);
}

NTSTATUS ZtgmIndicateChildStatus(AdapterContext* adapter, PDXGK_CHILD_STATUS status) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  if (!i || !i->DxgkCbIndicateChildStatus) return STATUS_INVALID_PARAMETER;
  return i->DxgkCbIndicateChildStatus(i->DeviceHandle, status);
}

NTSTATUS ZtgmQueryServices(AdapterContext* adapter, DXGK_SERVICES type, PINTERFACE interfaceRecord) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  if (!i || !i->DxgkCbQueryServices) return STATUS_INVALID_PARAMETER;
  return i->DxgkCbQueryServices(i->DeviceHandle, type, interfaceRecord);
}

BOOLEAN ZtgmQueueDpc(AdapterContext* adapter, ULONG, ULONG) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  if (!i || !i->DxgkCbQueueDpc) return FALSE;
  return i->DxgkCbQueueDpc(i->DeviceHandle);
}

ULONG ZtgmGetBusData(AdapterContext* adapter, ULONG type, ULONG, PVOID buffer, ULONG offset, ULONG length) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  ULONG space = 0;
  if (!i || !i->DxgkCbReadDeviceSpace || !buffer || !busSpace(type, &space)) return 0;
  ULONG done = 0;
  if (!NT_SUCCESS(i->DxgkCbReadDeviceSpace(i->DeviceHandle, space, buffer, offset, length, &done))) return 0;
  return done;
}

ULONG ZtgmSetBusData(AdapterContext* adapter, ULONG type, ULONG, PVOID buffer, ULONG offset, ULONG length) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  ULONG space = 0;
  if (!i || !i->DxgkCbWriteDeviceSpace || !buffer || !busSpace(type, &space)) return 0;
  ULONG done = 0;
  if (!NT_SUCCESS(i->DxgkCbWriteDeviceSpace(i->DeviceHandle, space, buffer, offset, length, &done))) return 0;
  return done;
}

BOOLEAN ZtgmGetRomImage(AdapterContext* adapter, PVOID buffer, ULONG length) {
  const DXGKRNL_INTERFACE* i = dxgk(adapter);
  ULONG done = 0;
  if (i && i->DxgkCbReadDeviceSpace && buffer &&
      NT_SUCCESS(i->DxgkCbReadDeviceSpace(i->DeviceHandle, DXGK_WHICHSPACE_ROM, buffer, 0, length, &done)) && done) {
    return TRUE;
  }
  ZtgmTracePrint(ZTGM_LEVEL_ERROR, "ZtgmGetRomImage: can not get Rom Image!!!!!\n");
  ZtgmDebugPrint(ZTGM_LEVEL_ERROR, "ZtgmGetRomImage: can not get Rom Image!!!!!\n");
  return FALSE;
}

NTSTATUS ZtgmGetAccessRanges(AdapterContext* adapter, ULONG, PVOID, ULONG wanted, ZtgmAccessRange* ranges, PVOID, PVOID,
                             PULONG slot) {
  if (slot) *slot = 0;
  if (!adapter || !adapter->deviceInfo || !adapter->deviceInfo->TranslatedResourceList || !ranges) {
    return STATUS_SUCCESS;
  }
  const CM_RESOURCE_LIST* list = adapter->deviceInfo->TranslatedResourceList;
  if (list->Count == 0) return STATUS_SUCCESS;
  const CM_PARTIAL_RESOURCE_LIST& partial = list->List[0].PartialResourceList;
  ULONG written = 0;
  for (ULONG n = 0; n < wanted && n < partial.Count; ++n) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[n];
    if (d.Type != CmResourceTypeMemory || !(d.Flags & CM_RESOURCE_MEMORY_BAR)) continue;
    ZtgmAccessRange& r = ranges[written++];
    r.RangeStart = d.u.Memory.Start.QuadPart;
    r.RangeLength = d.u.Memory.Length;
    r.RangeInIoSpace = 0;
  }
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmVerifyLegacyRomWindow(AdapterContext* adapter, ULONG, ULONG) {
  ULONG length = 0x10000;
  UCHAR flags = 0;
  PVOID address = nullptr;
  ZtgmMapMemory(adapter, 0xC0000, &length, &flags, &address);
  if (!address) return STATUS_INVALID_PARAMETER;
  ZtgmUnmapMemory(adapter, address);
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmRegisterPowerStateCallback(PVOID* registration, ZtgmPowerSourceState* context) {
  if (!registration) return FALSE;
  *registration = nullptr;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, ZT_WSTR("\\Callback\\PowerState"));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  PCALLBACK_OBJECT object = nullptr;
  if (!NT_SUCCESS(ExCreateCallback(&object, &attributes, FALSE, FALSE)) || !object) return FALSE;
  *registration = ExRegisterCallback(object, powerStateCallback, context);
  ObDereferenceObject(object);
  return *registration ? TRUE : FALSE;
}

void ZtgmUnregisterPowerStateCallback(PVOID registration) {
  if (registration) ExUnregisterCallback(registration);
}

void ZtgmReportOsVersion(AdapterContext*) {
  RTL_OSVERSIONINFOEXW info;
  RtlZeroMemory(&info, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  if (!NT_SUCCESS(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)))) return;
  static const char* const kLines[] = {
      "      MajorVersion:     %d\n",     "      MinorVersion:     %d\n", "      BuildNumber:      %d\n",
      "      PlatformId:       %d\n",     "      ServicePackMajor: %d\n", "      ServicePackMinor: %d\n",
      "      Suit Mask:        %d\n",     "      Product Type:     %d\n"};
  const int values[] = {static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
                        static_cast<int>(info.dwBuildNumber),  static_cast<int>(info.dwPlatformId),
                        info.wServicePackMajor,                info.wServicePackMinor,
                        info.wSuiteMask,                       info.wProductType};
  ZtgmTracePrint(ZTGM_LEVEL_ERROR, "    Current OS version information as following:\n");
  ZtgmDebugPrint(ZTGM_LEVEL_ERROR, "    Current OS version information as following:\n");
  for (unsigned n = 0; n < sizeof(values) / sizeof(values[0]); ++n) {
    ZtgmTracePrint(ZTGM_LEVEL_ERROR, kLines[n], values[n]);
    ZtgmDebugPrint(ZTGM_LEVEL_ERROR, kLines[n], values[n]);
  }
}
