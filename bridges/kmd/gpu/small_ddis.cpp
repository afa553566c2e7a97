// Adapter DDIs with little state: the scan-line query, linking adapters into
// a set, the reset before the system halts, and the trace switches of the
// event-logging DDI.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/device_context.h"
#include "adapter/power_management.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr uint32_t kResetRegister = 0x8524;
constexpr uint32_t kEngineStatus = 0x3009C;
constexpr uint32_t kEngineStatusChip14 = 0x3005C;
constexpr uint32_t kCrtcIndex = 0x83D4;
constexpr uint32_t kCrtcData = 0x83D5;
constexpr uint32_t kDriverKeyNameBytes = 200;

// Chain ids of stand-alone adapters, process-wide.
volatile LONG g_chainIdCounter;

// The trace switches the graphics kernel last gave.
struct EtwSwitches {
  BOOLEAN enable;
  ULONG flags;
  UCHAR level;
} g_etw;

void writeMmio32(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

uint32_t readMmio32(AdapterContext* adapter, uint32_t offset) {
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset));
}

// A spin that does not wait on anything (ResetDevice may not).
void spin(uint32_t iterations) {
  volatile uint32_t count = 0;
  for (uint32_t i = 0; i < iterations; ++i) count = i;
  (void)count;
}

NTSTATUS readChainValue(PDEVICE_OBJECT pdo, ULONG* value) {
  WCHAR keyName[kDriverKeyNameBytes / sizeof(WCHAR)] = {};
  ULONG length = 0;
  NTSTATUS st = IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, sizeof(keyName) - sizeof(WCHAR), keyName, &length);
  if (st != STATUS_SUCCESS) return st;
  WCHAR path[6 + kDriverKeyNameBytes / sizeof(WCHAR)] = {'C', 'l', 'a', 's', 's', '\\'};
  std::memcpy(path + 6, keyName, sizeof(keyName) - sizeof(WCHAR));
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED | RTL_QUERY_REGISTRY_TYPECHECK;
  table[0].Name = const_cast<PWSTR>(ZT_WSTR("ZTGDW_VISTA_CHAIN_INFO"));
  table[0].EntryContext = value;
  table[0].DefaultType = REG_DWORD << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT;
  return RtlQueryRegistryValues(RTL_REGISTRY_CONTROL, path, table, nullptr, nullptr);
}

}  // namespace

void ZtgmDecodeChainInfo(AdapterContext* adapter, ULONG value, DXGKARG_LINKDEVICE* linked) {
  const bool lead = (value & 0x1) != 0;
  const uint32_t chainId = (value >> 1) & 0x7FFF;
  const uint32_t count = (value >> 16) & 0xFF;
  linked->ChainUid = chainId;
  linked->NumberOfLinksInChain = count;
  linked->LeadLink = lead ? TRUE : FALSE;
  adapter->chainGroupId = chainId;
  adapter->gpu.chainLead = lead ? 1 : 0;
  adapter->chainIndex = lead ? 0 : (value >> 24) & 0xFF;
  adapter->linkedCount = count;
  adapter->linked = count > 1 ? 1 : 0;
}

// The scan line of the controller that drives a target: CRTC 0x3E holds
// bits 3-10, 0x3A bits 0-2 and, in its bit 6, bit 11. 0x3E is read before
// and after 0x3A, up to five times, until both reads agree.
NTSTATUS ZtgGetScanLine(const HANDLE hAdapter, DXGKARG_GETSCANLINE* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  uint32_t device = ZtgmTranslateDviDeviceBit(adapter, args->VidPnTargetId);
  if (adapter->featureByte & kFeaturePackedPixel) device = ZtgmTargetBitToDeviceChannel(adapter, device, nullptr);
  const DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  const UCHAR type = context->igaIndex ? CBIOS_REG_CRTC_IGA2 : CBIOS_REG_CRTC_IGA1;
  UCHAR first = 0, low = 0, second = 0;
  for (int i = 0; i < 5; ++i) {
    first = ZtgmCBiosReadReg(adapter, type, 0x3E);
    low = ZtgmCBiosReadReg(adapter, type, 0x3A);
    second = ZtgmCBiosReadReg(adapter, type, 0x3E);
    if (first == second) break;
  }
  const uint32_t line = ((low >> 6) & 1u) << 11 | static_cast<uint32_t>(second) << 3 | (low & 7u);
  // The active height of the target's committed mode on its view.
  uint32_t height = 0;
  if (context->viewIndex < kViewCount) {
    const ViewInfo& view = adapter->views[context->viewIndex];
    height = view.committedTargets[view.pathDevices[1] == device ? 1 : 0].height;
  }
  args->ScanLine = line;
  args->InVerticalBlank = line >= height ? TRUE : FALSE;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGLinkDevice_mrd(const PDEVICE_OBJECT PhysicalDeviceObject, const PVOID MiniportDeviceContext,
                           DXGKARG_LINKDEVICE* LinkedDevice) {
  ZTG_PRINT(2, "ZtGLinkDevice_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  if (!adapter || !LinkedDevice) return STATUS_SUCCESS;
  LinkedDevice->ChainUid = static_cast<ULONG>(ZtgmAtomicIncrement(&g_chainIdCounter));
  LinkedDevice->NumberOfLinksInChain = 1;
  LinkedDevice->LeadLink = TRUE;
  adapter->chainGroupId = LinkedDevice->ChainUid;
  adapter->gpu.chainLead = 1;
  adapter->linkedCount = 1;
  adapter->linked = 0;
  adapter->chainIndex = 0;

  ULONG value = 0;
  if (readChainValue(PhysicalDeviceObject, &value) == STATUS_SUCCESS && value != 0) {
    ZtgmDecodeChainInfo(adapter, value, LinkedDevice);
  }
  return STATUS_SUCCESS;
}

void ZtGResetDevice_mrd(const PVOID MiniportDeviceContext) {
  ZTG_PRINT(0, "ZtGResetDevice_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(MiniportDeviceContext);
  if (!adapter || !adapter->mmioBase) return;
  ZtgmDisableAllInterrupts(adapter);
  writeMmio32(adapter, kResetRegister, 0x20);
  spin(0x10000);
  writeMmio32(adapter, kResetRegister, 0);
  spin(0x100000);
  writeMmio32(adapter, kResetRegister, 0x800);
  spin(0x10000);
  writeMmio32(adapter, kResetRegister, 0);
  spin(0x100000);
  const uint32_t status = adapter->genericChipId == 14 ? kEngineStatusChip14 : kEngineStatus;
  ZTG_PRINT(0, "Engine status(%x): %x  \n", status, readMmio32(adapter, status));
  for (uint32_t i = 0; i < 0x100000 && readMmio32(adapter, status) != 0; ++i) {
  }
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) {
    writeMmio32(adapter, 0x81B8, 0);
    writeMmio32(adapter, 0x81C8, 0);
  }
  WRITE_REGISTER_UCHAR(adapter->mmioBase + kCrtcIndex, 0x67);
  const UCHAR data = READ_REGISTER_UCHAR(adapter->mmioBase + kCrtcData);
  WRITE_REGISTER_UCHAR(adapter->mmioBase + kCrtcData, data & 0x07);
}

void ZtGControlEtwLogging_mrd(BOOLEAN Enable, ULONG Flags, UCHAR Level) {
  ZTG_PRINT(2, "ZtGControlEtwLogging_mrd() entered.\n");
  g_etw.enable = Enable;
  g_etw.flags = Flags;
  g_etw.level = Level;
}

void ZtgmEtwSwitches(BOOLEAN* enable, ULONG* flags, UCHAR* level) {
  *enable = g_etw.enable;
  *flags = g_etw.flags;
  *level = g_etw.level;
}
