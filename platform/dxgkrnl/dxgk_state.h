// Internal state of the graphics-kernel stand-in, shared by its files.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dxgkrnl_control.h"

namespace ztplat {

struct DxgkAdapter {
  ZtAdapter* hardware = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PVOID miniportContext = nullptr;
  DxgkPnpState state = DxgkPnpState::Added;
  DXGKRNL_INTERFACE iface{};
  std::vector<uint64_t> resourceList;  // 8-byte aligned storage of the CM_RESOURCE_LIST
  std::u16string registryPath;
  GUID guid{};
  PKINTERRUPT interrupt = nullptr;
  KDPC dpc{};
  ULONG sources = 0;
  ULONG children = 0;
  std::mutex logLock;  // the callbacks may run at interrupt level on the pump thread
  std::vector<DXGK_CHILD_STATUS> childStatus;
  std::vector<DXGKARGCB_NOTIFY_INTERRUPT_DATA> interrupts;
  uint32_t notifyDpcs = 0;
  std::map<void*, ULONG> mappings;  // memory mappings made through the callback, with their length
  std::vector<DxgkPowerRequest> powerLog;  // SetPowerState requests sent to the driver
};

struct DxgkState {
  std::recursive_mutex pnpLock;  // serialises driver load and the lifecycle DDIs
  void* library = nullptr;
  bool registered = false;
  uint32_t initializeCount = 0;
  DRIVER_INITIALIZATION_DATA table{};
  DRIVER_OBJECT driverObject{};
  std::u16string driverName;
  std::u16string servicePath;
  UNICODE_STRING servicePathString{};
  std::vector<std::unique_ptr<DxgkAdapter>> adapters;
  std::vector<std::string> pnpLog;
};

DxgkState& dxgkState();
// The adapter behind a callback's device handle, or null for a handle that
// names no live adapter.
DxgkAdapter* dxgkFromHandle(HANDLE handle);
void dxgkFillInterface(DxgkAdapter* adapter, DXGKRNL_INTERFACE* iface);

}  // namespace ztplat
