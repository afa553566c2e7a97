// Finding our adapters among the display devices and opening the kernel
// adapter and device of an adapter record.
#include <cstring>

#include "os_escape.h"
#include "os_kernel.h"
#include "os_monitor.h"
#include "os_registry.h"

namespace zticd {

namespace {

constexpr uint32_t kEscapeAdapterIndex = 28;
constexpr uint32_t kEscapeFlagHardwareAccess = 1;
constexpr DWORD kMutexAccess = SYNCHRONIZE | 0x0001;  // SYNCHRONIZE | MUTEX_MODIFY_STATE
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// The shape D3DKMTSetQueuedLimit takes.
struct SetQueuedLimitArgs {
  D3DKMT_HANDLE hDevice;
  uint32_t type;  // 1: the queue of pending presents
  uint32_t limit;
};
constexpr uint32_t kQueuedLimitPresent = 1;

bool isOurDevice(const char* deviceId) {
  return std::strstr(deviceId, "VEN_5A74") != nullptr || std::strstr(deviceId, "VEN_1D0B") != nullptr;
}

// At most kOsDeviceNameChars characters, the rest of the field zeroed.
void copyDeviceName(char* to, const char* from) {
  std::memset(to, 0, kOsDeviceNameChars + 1);
  std::memcpy(to, from, strnlen(from, kOsDeviceNameChars));
}

void closeAdapter(D3DKMT_HANDLE hAdapter) {
  D3DKMT_CLOSEADAPTER close = {hAdapter};
  osKernelThunks.D3DKMTCloseAdapter(&close);
}

}  // namespace

uint32_t osEnumAdapters(AdapterEnumRecord* record, uint32_t displayIndex) {
  record->adapterIndex = -1;
  record->sourceId = -1;
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof(device);
  if (!EnumDisplayDevicesA(nullptr, displayIndex, &device, 0)) return 0;
  HDC dc = CreateDCA(nullptr, device.DeviceName, nullptr, nullptr);
  if (!dc) return 1;
  device.DeviceID[sizeof(device.DeviceID) - 1] = '\0';
  if (!isOurDevice(device.DeviceID)) {
    DeleteDC(dc);
    return 1;
  }
  KernelAdapterQuery query = {dc, -1, -1};
  osQueryHdcAdapter(&query);
  record->adapterIndex = query.adapterIndex;
  record->sourceId = query.sourceId;
  copyDeviceName(record->deviceName, device.DeviceName);
  DeleteDC(dc);
  return 1;
}

uint32_t osQueryHdcAdapter(KernelAdapterQuery* query) {
  // Thunks that failed to load name no adapter: there is no kernel to ask.
  if (!osKernelThunks.D3DKMTOpenAdapterFromHdc || !osKernelThunks.D3DKMTEscape) {
    query->adapterIndex = -1;
    query->sourceId = -1;
    return 0;
  }
  if (osVmiFlag) {
    query->adapterIndex = 0;
    query->sourceId = 0;
    return 1;
  }
  query->adapterIndex = -1;
  query->sourceId = -1;
  D3DKMT_OPENADAPTERFROMHDC open = {};
  open.hDc = query->hdc;
  if (osKernelThunks.D3DKMTOpenAdapterFromHdc(&open) < 0) {
    HDC monitorDc = osFindWindowMonitor(query->hdc);
    if (!monitorDc) return 0;
    open = {};
    open.hDc = monitorDc;
    const NTSTATUS status = osKernelThunks.D3DKMTOpenAdapterFromHdc(&open);
    DeleteDC(monitorDc);
    if (status < 0) return 0;
  }
  UmdEscape40 escape = {};
  escape.type = kEscapeGeneral;
  escape.code = kEscapeAdapterIndex;
  D3DKMT_ESCAPE args = {};
  args.hAdapter = open.hAdapter;
  args.Type = D3DKMT_ESCAPE_DRIVERPRIVATE;
  args.Flags = kEscapeFlagHardwareAccess;
  args.pPrivateDriverData = &escape;
  args.PrivateDriverDataSize = sizeof(escape);
  if (osKernelThunks.D3DKMTEscape(&args) < 0) {
    closeAdapter(open.hAdapter);
    return 0;
  }
  query->adapterIndex = static_cast<int32_t>(escape.answer[0]);
  query->sourceId = static_cast<int32_t>(open.VidPnSourceId);
  closeAdapter(open.hAdapter);
  return 1;
}

uint32_t osOpenKernelDevice(const KernelDeviceOpenRequest* request) {
  AdapterRecordHead* record = request->record;
  *record = {};
  char name[kOsDeviceNameChars + 1];
  std::memcpy(name, request->deviceName, kOsDeviceNameChars);
  name[kOsDeviceNameChars] = '\0';
  HDC dc = CreateDCA(nullptr, name, nullptr, nullptr);
  if (!dc) return 0;
  D3DKMT_OPENADAPTERFROMHDC open = {};
  open.hDc = dc;
  if (osKernelThunks.D3DKMTOpenAdapterFromHdc(&open) < 0) {
    DeleteDC(dc);
    return 0;
  }
  record->hAdapter = open.hAdapter;
  record->luidLow = open.AdapterLuid.LowPart;
  record->luidHigh = open.AdapterLuid.HighPart;
  D3DKMT_QUERYADAPTERINFO info = {};
  info.hAdapter = open.hAdapter;
  info.Type = KMTQAITYPE_UMDRIVERPRIVATE;
  info.pPrivateDriverData = request->adapterInfo;
  info.PrivateDriverDataSize = kOsAdapterInfoBytes;
  D3DKMT_CREATEDEVICE device = {};
  device.hAdapter = open.hAdapter;
  if (osKernelThunks.D3DKMTQueryAdapterInfo(&info) < 0 || osKernelThunks.D3DKMTCreateDevice(&device) < 0) {
    closeAdapter(open.hAdapter);
    record->hAdapter = 0;
    DeleteDC(dc);
    return 0;
  }
  record->hDevice = device.hDevice;
  record->minusOne = -1;
  record->callerValue = request->callerValue;
  record->callerValue2 = request->callerValue2;
  copyDeviceName(record->deviceName, name);
  record->one = 1;
  record->one2 = 1;
  std::memcpy(&record->osVersion, static_cast<const uint8_t*>(request->adapterInfo) + 176, sizeof(uint32_t));
  record->compositionUnchanged = 1;
  osSetPresentQueueLimit(record, 1);
  osOpenExclusiveModeMutexes(record);
  char serviceName[260];
  if (osReadIcdServiceName(serviceName) == 0) record->uma = 1;
  DeleteDC(dc);
  return 1;
}

HRESULT osOpenExclusiveModeMutexes(AdapterRecordHead* record) {
  const char* const names[2] = {"Local\\__DDrawCheckExclMode__", "Local\\__DDrawExclMode__"};
  HANDLE* slots[2] = {&record->checkExclusiveMutex, &record->exclusiveMutex};
  for (int i = 0; i < 2; ++i) {
    HANDLE mutex = OpenMutexA(kMutexAccess, FALSE, names[i]);
    if (!mutex && GetLastError() == ERROR_FILE_NOT_FOUND) mutex = CreateMutexA(nullptr, FALSE, names[i]);
    *slots[i] = mutex;
  }
  return record->checkExclusiveMutex && record->exclusiveMutex ? 0 : kFail;
}

NTSTATUS osSetPresentQueueLimit(AdapterRecordHead* record, uint32_t limit) {
  SetQueuedLimitArgs args = {record->hDevice, kQueuedLimitPresent, limit};
  return osKernelThunks.D3DKMTSetQueuedLimit(&args);
}

}  // namespace zticd
