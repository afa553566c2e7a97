// A bare adapter for the video-BIOS, memory-layout and PCI-link code: the
// adapter stand-in on its PCI bus, a graphics-kernel callback interface that
// reaches its configuration space, ROM and memory, a registry key of its own
// and (optionally) the video-BIOS library bound through the driver's own
// binding. Header-only: only the programs that include it link the adapter
// stand-in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/debug_print.h"
#include "adapter_control.h"
#include "ztbios_control.h"

namespace k3_test {

class BareAdapter : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the hardware and the context for a board (default board when
  // not called before the test body uses `adapter`).
  void Build(const ztplat::AdapterBoard& board);
  // Binds the library through ZtgmInitCBios; true when it returned 1.
  bool Bind();
  void SetDword(const char16_t* name, uint32_t value);
  std::string Printed() const;
  void ClearPrinted();

  ztplat::ZtAdapter* hardware = nullptr;
  AdapterContext* adapter = nullptr;
  DXGKRNL_INTERFACE callbacks{};
  DXGK_DEVICE_INFO deviceInfo{};
  std::u16string keyPath;
  uint32_t shareInfo[68] = {};
};

}  // namespace k3_test


#include <cstdlib>
#include <cstring>

#include "adapter/bios_binding.h"
#include "ntos_control.h"
#include "adapter/ztgm_os.h"

namespace k3_test {

namespace detail {

inline ztplat::ZtAdapter* g_hardware = nullptr;
// Every message the driver prints reaches the trace provider; a controller
// attached for the whole test collects the texts.
inline std::string g_printed;
inline bool g_romFails = false;
inline void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
inline const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

inline NTSTATUS ReadSpace(HANDLE, ULONG type, PVOID buffer, ULONG offset, ULONG length, PULONG done) {
  uint32_t n = 0;
  if (type == DXGK_WHICHSPACE_CONFIG) n = ztplat::adapterPciConfigRead(g_hardware, offset, buffer, length);
  else if (type == 0x80000000u) n = ztplat::adapterBridgeConfigRead(g_hardware, offset, buffer, length);
  else if (type == DXGK_WHICHSPACE_ROM) n = ztplat::adapterRomRead(g_hardware, offset, buffer, length);
  if (done) *done = n;
  // A ROM read that fails after having filled the buffer.
  if (type == DXGK_WHICHSPACE_ROM && g_romFails) return STATUS_UNSUCCESSFUL;
  return n ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

inline NTSTATUS WriteSpace(HANDLE, ULONG type, PVOID buffer, ULONG offset, ULONG length, PULONG done) {
  uint32_t n = 0;
  if (type == DXGK_WHICHSPACE_CONFIG) n = ztplat::adapterPciConfigWrite(g_hardware, offset, buffer, length);
  else if (type == 0x80000000u) n = ztplat::adapterBridgeConfigWrite(g_hardware, offset, buffer, length);
  if (done) *done = n;
  return n ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

inline NTSTATUS MapMemory(HANDLE, PHYSICAL_ADDRESS address, ULONG length, BOOLEAN, BOOLEAN, MEMORY_CACHING_TYPE caching,
                   PVOID* out) {
  *out = MmMapIoSpace(address, length, caching);
  return *out ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

inline NTSTATUS UnmapMemory(HANDLE, PVOID address) {
  MmUnmapIoSpace(address, 0);
  return STATUS_SUCCESS;
}

}  // namespace detail
using namespace detail;

inline void BareAdapter::SetUp() {
  // No board is left from an earlier case of the process.
  while (ztplat::adapterCount() != 0) ztplat::adapterDestroy(ztplat::adapterAt(0));
  ztplat::ntosReset();
  ztplat::biosResetBoard();
  ztplat::ntosClearDebugText();
  g_printed.clear();
  g_romFails = false;
  ZtgmWppStart();
  ZtgmWppAttachController(&g_controller);
}

inline void BareAdapter::Build(const ztplat::AdapterBoard& board) {
  hardware = ztplat::adapterCreate(board);
  ASSERT_NE(hardware, nullptr);
  g_hardware = hardware;
  adapter = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  callbacks.Size = sizeof(callbacks);
  callbacks.DxgkCbReadDeviceSpace = ReadSpace;
  callbacks.DxgkCbWriteDeviceSpace = WriteSpace;
  callbacks.DxgkCbMapMemory = MapMemory;
  callbacks.DxgkCbUnmapMemory = UnmapMemory;
  adapter->dxgkInterface = &callbacks;
  keyPath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{K3TEST}\\0000";
  deviceInfo.DeviceRegistryPath.Buffer = reinterpret_cast<PWSTR>(keyPath.data());
  deviceInfo.DeviceRegistryPath.Length = static_cast<USHORT>(keyPath.size() * 2);
  deviceInfo.DeviceRegistryPath.MaximumLength = deviceInfo.DeviceRegistryPath.Length;
  adapter->deviceInfo = &deviceInfo;
  // A fresh registry key of the adapter, created level by level: values of
  // an earlier test in the same process are gone.
  {
    UNICODE_STRING name;
    name.Buffer = reinterpret_cast<PWSTR>(keyPath.data());
    name.Length = name.MaximumLength = static_cast<USHORT>(keyPath.size() * 2);
    OBJECT_ATTRIBUTES attributes;
    ZtgmInitObjectAttributes(&attributes, &name);
    HANDLE key = nullptr;
    if (NT_SUCCESS(ZwOpenKey(&key, KEY_ALL_ACCESS, &attributes))) {
      ZtgmDeleteRegistryTree(key);
      ZwClose(key);
    }
  }
  // The registry key of the adapter, created level by level.
  for (size_t at = 1; at <= keyPath.size(); ++at) {
    if (at != keyPath.size() && keyPath[at] != u'\\') continue;
    std::u16string part = keyPath.substr(0, at);
    UNICODE_STRING name;
    name.Buffer = reinterpret_cast<PWSTR>(part.data());
    name.Length = name.MaximumLength = static_cast<USHORT>(part.size() * 2);
    OBJECT_ATTRIBUTES attributes;
    ZtgmInitObjectAttributes(&attributes, &name);
    HANDLE key = nullptr;
    if (NT_SUCCESS(ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr))) ZwClose(key);
  }
  adapter->busNumber = board.bus;
  adapter->pciDeviceNumber = board.device;
  adapter->deviceId = board.deviceId;
  adapter->revisionByte = board.revision;
  adapter->primaryAdapter = board.primary ? 1 : 0;
  adapter->familyDeviceId = 0x900F;
  adapter->genericChipId = 13;
  adapter->mmioLength = board.mmioSize;
  PHYSICAL_ADDRESS mmio;
  mmio.QuadPart = static_cast<LONGLONG>(ztplat::adapterMmioPhysical(hardware));
  adapter->mmioBase = static_cast<uint8_t*>(MmMapIoSpace(mmio, board.mmioSize, MmNonCached));
  adapter->apertureAddress = ztplat::adapterVideoMemoryPhysical(hardware);
  adapter->apertureLength = ztplat::adapterVideoMemorySize(hardware);
  adapter->shareInfo = shareInfo;
}

inline bool BareAdapter::Bind() {
  if (!adapter) Build(ztplat::adapterDefaultBoard());
  return ZtgmInitCBios(adapter) == 1;
}

inline void BareAdapter::SetDword(const char16_t* name, uint32_t value) {
  ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(name), &value, sizeof(value)), STATUS_SUCCESS);
}

inline std::string BareAdapter::Printed() const { return g_printed; }
inline void BareAdapter::ClearPrinted() { g_printed.clear(); }

inline void BareAdapter::TearDown() {
  if (adapter) {
    if (adapter->cbiosExtension) {
      CBiosUnload(adapter->cbiosExtension);
      ZtgmFreePoolBlock(adapter->cbiosExtension);
    }
    ZtgmFreePoolBlock(adapter->cbiosSpinLock);
    if (adapter->mmioBase) MmUnmapIoSpace(adapter->mmioBase, adapter->mmioLength);
    std::free(adapter);
  }
  if (hardware) ztplat::adapterDestroy(hardware);
  ZtgmWppAttachController(nullptr);
  ZtgmWppStop();
  g_hardware = nullptr;
}

}  // namespace k3_test
